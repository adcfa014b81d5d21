/*
 * Shows a dialog with a description, text fields and a row of buttons in a window of its own, with
 * a panel covering the parent meanwhile. Open either blocks in ShowModal until the modal state
 * ends, or returns at once from ShowNonModal. A modal run is cleaned up by ShowModal itself; a
 * non-modal one ends when its window is hidden, which posts a message that destroys the window
 * later. Both ways store the field texts in mValues before the window goes. Callbacks and signal
 * listeners may delete the dialog, so code that goes on after them checks a SafePointer first.
 */
#include "dialogs/NorvaneDialog.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "widgets/KeyboardFocusRing.h"
#include "widgets/NTopLevelComponent.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr int kDefaultButtonWidth = 80;
constexpr int kFieldHeight = 25;
constexpr int kErrorHeight = 30;
constexpr juce::uint32 kModalBackground = 0xff27272du;

// Posted to a non-modal dialog whose window was hidden: the window goes outside its own callbacks.
struct CloseNonModalMessage : juce::Message
{
};

// A whole decimal number of an attribute of the element, or the default.
int ReadInt(rapidxml::xml_node<char>* inNode, const char* inName, int inDefault)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    if (!attribute)
        return inDefault;
    // The default covers just a missing attribute: a value that does not start with a number reads
    // as 0, and "12px" as 12.
    return juce::String::fromUTF8(attribute->value()).getIntValue();
}

} // namespace

// ---- The window ----

NorvaneDialog::TempDialog::TempDialog(const juce::String& inTitle, juce::Colour inBackground, NorvaneDialog* inOwner,
                                      bool inAlwaysOnTop)
    : juce::DialogWindow(inTitle, inBackground, true, true), mOwner(inOwner)
{
    setUsingNativeTitleBar(false);
    setResizable(false, false);
    setAlwaysOnTop(inAlwaysOnTop);
}

void NorvaneDialog::TempDialog::paint(juce::Graphics& g)
{
    g.fillAll(getBackgroundColour());
    const juce::Rectangle<int> bar = getTitleBarArea();
    if (bar.isEmpty())
        return;
    juce::Graphics::ScopedSaveState state(g);
    // Moves the origin to the bar's corner and clips to the bar, since the look and feel draws
    // from 0, 0. The title gets 6 pixels of margin on both sides: a bar of 300 leaves 288.
    g.setOrigin(bar.getPosition());
    g.reduceClipRegion(0, 0, bar.getWidth(), bar.getHeight());
    getLookAndFeel().drawDocumentWindowTitleBar(*this, g, bar.getWidth(), bar.getHeight(), 6,
                                                std::max(1, bar.getWidth() - 12), nullptr, false);
}

void NorvaneDialog::TempDialog::resized()
{
    // The base class registers Escape on the close button here, so the shortcut has to be cleared
    // after it and again at each resize.
    juce::DialogWindow::resized();
    // Escape is the window's own (a result of its own), not a click of its close button.
    if (auto* close = getCloseButton())
        close->clearShortcuts();
}

void NorvaneDialog::TempDialog::closeButtonPressed()
{
    if (mOwner)
        mOwner->Close("");
}

bool NorvaneDialog::TempDialog::escapeKeyPressed()
{
    // The result is set before the base class handles Escape, so that a modal run ends with
    // kResultEscape and not as a plain close.
    if (isCurrentlyModal())
        exitModalState(kResultEscape);
    return juce::DialogWindow::escapeKeyPressed();
}

bool NorvaneDialog::TempDialog::keyPressed(const juce::KeyPress& inKey)
{
    // The dialog gets the key first, for Tab, Return and Space. What it leaves unused, Escape
    // among them, goes on to the window.
    if (mOwner && getContentComponent() == mOwner && mOwner->keyPressed(inKey))
        return true;
    return juce::DialogWindow::keyPressed(inKey);
}

// ---- The dialog ----

NorvaneDialog::NorvaneDialog(const std::string& inName, int inWidth, int inHeight, juce::Component* inOwner,
                             bool inAlwaysOnTop)
    : SmartComponent(inName)
    , mTitle(inName)
    , mWidth(inWidth)
    , mHeight(inHeight)
    , mDescription("DialogDescription", juce::String())
    , mOwner(inOwner)
    , mTransparentPanel(inName + "_TransparentPanel")
    , mAlwaysOnTop(inAlwaysOnTop)
{
    setSize(inWidth, inHeight);
    // The keys of a dialog without fields come to it; its buttons leave the focus where it is.
    setWantsKeyboardFocus(true);
    addAndMakeVisible(mDescription);
    mTransparentPanel.setVisible(false);
    mButtonClosePressed = std::make_unique<DeclarativeUI::SignalVoid>();
    RegisterSignal("ButtonClosePressed", mButtonClosePressed.get());
}

NorvaneDialog::~NorvaneDialog()
{
    for (ButtonEntry& entry : mButtons)
        entry.mButton->removeListener(this);
    for (FieldEntry& entry : mTextEditors)
        entry.mEditor->removeListener(this);
    // A modal run under way ends as closed; its loop touches nothing of the dialog afterwards.
    if (mWindow && mWindow->isCurrentlyModal())
        mWindow->exitModalState(kResultClosed);
    DestroyWindow();
    // The labels go before the editors they are attached to.
    mLabels.clear();
    mTextEditors.clear();
    mButtons.clear();
}

NorvaneDialog* NorvaneDialog::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    // Owned here until the release at the end, so that an exception while reading the attributes
    // frees it; after that the caller owns it. The window stays on top unless the program runs
    // standalone.
    auto dialog = std::make_unique<NorvaneDialog>(inName, 0, 0, ioContext.mRootComponent, !ioContext.mStandalone);
    dialog->mTitle =
        Utils::GetRequiredStringAttribute("window-title", inNode, nullptr, ioContext.mStringConstants, inName);
    dialog->mPaddingW = ReadInt(inNode, "padding-w", dialog->mPaddingW);
    dialog->mEditLength = ReadInt(inNode, "edit-length", dialog->mEditLength);
    // Without the attribute the panel keeps its own colour. True gives black at about half opacity
    // (alpha 0x7f), false a fully transparent panel.
    if (inNode->first_attribute("darkening-parent"))
        dialog->mTransparentPanel.mBgColour = Utils::GetBoolAttribute("darkening-parent", inNode, nullptr, false, ioContext)
                                                  ? juce::Colour(0x7f000000u)
                                                  : juce::Colour(0x00ffffffu);
    dialog->mModal = Utils::GetBoolAttribute("modal", inNode, nullptr, true, ioContext);
    return dialog.release();
}

void NorvaneDialog::SetDescription(const std::string& inText, int inHeight)
{
    mDescription.setText(juce::String::fromUTF8(inText.c_str()), juce::dontSendNotification);
    // Without text the label takes no room. A height of -1 fills the space above the button bar: a
    // dialog of 200 with a bar of 40 and a spacing of 5 gives 155.
    if (inText.empty())
        mDescription.setBounds(mMargin, mSpacing, 0, 0);
    else
        mDescription.setBounds(mMargin, mSpacing, std::max(0, getWidth() - 2 * mMargin),
                               std::max(0, inHeight == -1 ? getHeight() - mButtonBarHeight - mSpacing : inHeight));
    UpdateRelativeChildBounds();
}

void NorvaneDialog::SetErrorText(const std::string& inText, bool)
{
    // Goes through SetDescription, so the fields are moved below the error line.
    SetDescription(inText, kErrorHeight);
    mDescription.setFont(mDescription.getFont().boldened());
    mDescription.setColour(juce::Label::textColourId, juce::Colour(0xffff0000u));
    mDescription.setVisible(true);
}

void NorvaneDialog::OnTextEditorEvent(juce::TextEditor& inEditor)
{
    // A copy: a callback may add fields.
    std::vector<FieldCallback> callbacks;
    for (FieldEntry& entry : mTextEditors)
        if (entry.mEditor.get() == &inEditor && entry.mCallback)
            callbacks.push_back(entry.mCallback);
    for (FieldCallback& callback : callbacks)
        callback(*this);
}

// The order of the calls matters: a button's index is the modal result when its callback accepts,
// and the last button is the default for Return.
void NorvaneDialog::AddButton(const std::string& inText, ButtonCallback inCallback)
{
    auto button = std::make_unique<juce::TextButton>(juce::String::fromUTF8(inText.c_str()));
    button->addListener(this);
    button->setWantsKeyboardFocus(false);
    addAndMakeVisible(*button);
    mButtons.push_back({std::move(button), std::move(inCallback)});
    UpdateRelativeChildBounds();
}

void NorvaneDialog::AddTextEditor(const std::string& inFieldName, const std::string& inLabel,
                                  const std::string& inText, FieldCallback inCallback)
{
    // The field name becomes the editor's name, which is the key for GetTextEditor and for the
    // values gathered at the end.
    auto editor = std::make_unique<NTextEditor>(juce::String::fromUTF8(inFieldName.c_str()));
    addAndMakeVisible(*editor);
    editor->setWantsKeyboardFocus(true);
    // Names typed into dialogs are short, whatever the element said.
    mEditLength = kFieldLength;
    editor->setInputRestrictions(kFieldLength);
    // Added before setText, which is asked to notify, so that the starting text is announced as a
    // change too.
    editor->addListener(this);
    editor->setText(juce::String::fromUTF8(inText.c_str()), true);
    editor->setSize(std::max(0, getWidth() - 2 * mPaddingW), kFieldHeight);
    editor->setSelectAllWhenFocused(true);

    const juce::String labelText = juce::String::fromUTF8(inLabel.c_str());
    auto label = std::make_unique<juce::Label>(labelText, labelText);
    // The label sits to the left of the editor and follows it, in the room that mPaddingW leaves.
    label->attachToComponent(editor.get(), true);
    addAndMakeVisible(*label);
    mLabels.push_back(std::move(label));

    // The plain pointer is taken before the move below; moving the unique_ptr does not change the
    // editor's address.
    mRows.push_back(editor.get());
    mTextEditors.push_back({std::move(editor), std::move(inCallback)});
    mSkipValidation.push_back(false);
    UpdateRelativeChildBounds();
}

juce::TextButton* NorvaneDialog::GetButton(int inIndex) const
{
    // The index -1 of "no focused button" gives null, which the keyboard and painting code relies
    // on.
    if (inIndex < 0 || inIndex >= static_cast<int>(mButtons.size()))
        return nullptr;
    return mButtons[static_cast<std::size_t>(inIndex)].mButton.get();
}

juce::TextEditor* NorvaneDialog::GetTextEditor(const std::string& inFieldName) const
{
    for (const FieldEntry& entry : mTextEditors)
        if (entry.mEditor->getName().toStdString() == inFieldName)
            return entry.mEditor.get();
    return nullptr;
}

// Reads the values stored by GatherValues when the dialog ended, not the live text of the fields.
// An unknown name is logged and gives an empty string.
std::string NorvaneDialog::GetAttributeValue(const std::string& inName) const
{
    const auto found = mValues.find(inName);
    if (found != mValues.end())
        return found->second;
    NLOG("gui", kLogError, "NorvaneDialog.cpp:", __LINE__,
         " [ Norvane::JuceNorvaneLib::NorvaneDialog::GetAttributeValue ] Attribute ", inName, " not found for dialog ",
         getName().toStdString());
    return std::string();
}

void NorvaneDialog::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    const int width = getWidth();
    const int count = static_cast<int>(mButtons.size());
    if (count > 0)
    {
        // Buttons keep their width while the row fits, else share the width (never below 0).
        int buttonWidth = kDefaultButtonWidth;
        // With a width of 200, three buttons and a spacing of 10, the row needs 270, so each gets
        // 200 / 3 - 10 = 56 pixels. Counted from the right edge they start at 2, 68 and 134, and
        // the last ends 10 pixels before the edge.
        if (width < (mButtonSpacing + kDefaultButtonWidth) * count)
            buttonWidth = std::max(0, width / count - mButtonSpacing);
        for (int i = 0; i < count; ++i)
            mButtons[static_cast<std::size_t>(i)].mButton->setBounds(
                width - (count - i) * (buttonWidth + mButtonSpacing), getHeight() - mButtonBarHeight + mSpacing,
                buttonWidth, mButtonBarHeight - 2 * mSpacing);
    }
    // The fields are stacked below the description and keep their heights, so a change of the
    // description's bounds needs this layout again.
    int y = mDescription.getBottom() + mSpacing;
    for (juce::Component* row : mRows)
    {
        row->setBounds(mPaddingW, y, std::max(0, width - 2 * mPaddingW), row->getHeight());
        y += row->getHeight() + mSpacing;
    }
}

void NorvaneDialog::visibilityChanged()
{
    repaint();
}

void NorvaneDialog::UpdateAfterChildrenLoading()
{
    mParent = &AttachCoveringPanel(*this, mTransparentPanel,
                                   "Norvane::JuceNorvaneLib::NorvaneDialog::UpdateAfterChildrenLoading");
}

void NorvaneDialog::CoverParent()
{
    if (!mParent)
        return;
    // Sized at each opening, since the parent may have changed size since the last one.
    mTransparentPanel.setSize(mParent->getWidth(), mParent->getHeight());
    mTransparentPanel.setVisible(true);
    mTransparentPanel.toFront(false);
}

void NorvaneDialog::MakeWindow(juce::Colour inBackground)
{
    DestroyWindow();
    mWindow = std::make_unique<TempDialog>(juce::String(), inBackground, this, mAlwaysOnTop);
    mWindow->addComponentListener(this);
    // The window takes the dialog as its content without owning it and fits its size to it. The
    // centring below needs that size.
    mWindow->setContentNonOwned(this, true);
    mWindow->setName(juce::String::fromUTF8(mTitle.c_str()));
    mWindow->centreAroundComponent(mOwner.getComponent(), mWindow->getWidth(), mWindow->getHeight());
    if (!mWindow->isOnDesktop())
        mWindow->addToDesktop();
}

void NorvaneDialog::DestroyWindow()
{
    if (!mWindow)
        return;
    // Taken out of the member first: nothing reaches a window being deleted through it.
    std::unique_ptr<TempDialog> window = std::move(mWindow);
    // Before the window is taken down, so that its disappearance does not reach
    // componentVisibilityChanged.
    window->removeComponentListener(this);
    if (window->isOnDesktop())
        window->removeFromDesktop();
    window->clearContentComponent();
}

// Blocks until the modal state ends, then returns the index of the accepted button, kResultEscape
// or kResultClosed. If the dialog was deleted meanwhile, no values are gathered and no signal is
// sent.
int NorvaneDialog::ShowModal()
{
    CoverParent();
    MakeWindow(juce::Colour(kModalBackground));
    setVisible(true);
    mWindow->setVisible(true);
    mWindow->enterModalState(true);
    Emit(mSignalIsVisible);
    TakeKeyboardFocus();

    // The loop may outlive the dialog (the editor closed or rebuilt meanwhile): then the result is
    // all that is left, and nothing of the dialog is touched.
    const juce::Component::SafePointer<NorvaneDialog> alive(this);
    // Tells componentVisibilityChanged that a hidden window is not the end of a non-modal showing.
    // The window is tested again because a listener of the signal above may have removed it.
    mRunningModal = true;
    const int result = mWindow ? mWindow->runModalLoop() : kResultClosed;
    if (alive == nullptr)
        return result;
    mRunningModal = false;

    // Before the signal, so that its listeners already find the values.
    GatherValues();
    DestroyWindow();
    mTransparentPanel.setVisible(false);
    setVisible(false);
    Emit(mSignalIsNotVisible);
    return result;
}

void NorvaneDialog::ShowNonModal()
{
    CoverParent();
    MakeWindow(NColour::GetInstance()->GetColour("window-bg"));
    setVisible(true);
    mWindow->setVisible(true);
    mWindow->toFront(true);
    // A non-modal window stays on top whatever mAlwaysOnTop says.
    mWindow->setAlwaysOnTop(true);
    Emit(mSignalIsVisible);
    TakeKeyboardFocus();
}

void NorvaneDialog::TakeKeyboardFocus()
{
    SetFocusedButton(-1);
    // Without fields the dialog itself takes the focus, so that the keys reach its keyPressed.
    if (!mTextEditors.empty())
        mTextEditors.front().mEditor->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

std::vector<juce::Component*> NorvaneDialog::TabOrder() const
{
    std::vector<juce::Component*> order;
    for (const FieldEntry& entry : mTextEditors)
        if (entry.mEditor->isVisible())
            order.push_back(entry.mEditor.get());
    for (const ButtonEntry& entry : mButtons)
        if (entry.mButton->isVisible())
            order.push_back(entry.mButton.get());
    return order;
}

void NorvaneDialog::SetFocusedButton(int inIndex)
{
    if (inIndex == mFocusedButton)
        return;
    mFocusedButton = inIndex;
    repaint();
}

// Takes the same path as a mouse click. Null is accepted, and a hidden or disabled button is not
// pressed.
void NorvaneDialog::PressFromKeyboard(juce::TextButton* inButton)
{
    if (inButton && inButton->isVisible() && inButton->isEnabled())
        buttonClicked(inButton);
}

bool NorvaneDialog::keyPressed(const juce::KeyPress& inKey)
{
    bool used = false;
    Guard("keyPressed", [&] {
        const int code = inKey.getKeyCode();
        if (KeyboardFocusRing::IsTab(inKey))
        {
            const std::vector<juce::Component*> order = TabOrder();
            // A field that has the keyboard (clicked into) is where Tab starts, else the ringed button.
            int current = -1;
            for (std::size_t i = 0; i < order.size() && current < 0; ++i)
                if (order[i]->hasKeyboardFocus(true) && order[i] != this)
                    current = static_cast<int>(i);
            for (std::size_t i = 0; i < order.size() && current < 0; ++i)
                if (order[i] == GetButton(mFocusedButton))
                    current = static_cast<int>(i);
            const int next =
                KeyboardFocusRing::Next(static_cast<int>(order.size()), current, inKey.getModifiers().isShiftDown());
            // With nothing to tab to, the key stays unused and is passed on.
            used = next >= 0;
            if (!used)
                return;
            juce::Component* target = order[static_cast<std::size_t>(next)];
            int button = -1;
            for (std::size_t i = 0; i < mButtons.size(); ++i)
                if (mButtons[i].mButton.get() == target)
                    button = static_cast<int>(i);
            SetFocusedButton(button);
            // The buttons refuse the keyboard focus, so the dialog takes it in their place. This
            // also takes it away from a field, and Return and Space then go to the ringed button.
            if (button >= 0)
                grabKeyboardFocus();
            else
                target->grabKeyboardFocus();
            return;
        }
        if (!KeyboardFocusRing::IsPlain(inKey) ||
            (code != juce::KeyPress::returnKey && code != juce::KeyPress::spaceKey))
            return;
        used = true;
        if (mFocusedButton >= 0)
        {
            PressFromKeyboard(GetButton(mFocusedButton));
            return;
        }
        if (code != juce::KeyPress::returnKey)
            return;
        // Without a ring Return presses the last button that is visible and enabled. The loop must
        // stop after the press, because the callback may have changed mButtons or deleted the
        // dialog.
        for (auto entry = mButtons.rbegin(); entry != mButtons.rend(); ++entry)
            if (entry->mButton->isVisible() && entry->mButton->isEnabled())
            {
                PressFromKeyboard(entry->mButton.get());
                return;
            }
    });
    return used;
}

void NorvaneDialog::paintOverChildren(juce::Graphics& g)
{
    const juce::TextButton* button = GetButton(mFocusedButton);
    if (button && button->isVisible())
        KeyboardFocusRing::Draw(g, button->getBounds());
}

void NorvaneDialog::Open(const std::string&)
{
    if (mModal)
        ShowModal();
    else
        ShowNonModal();
}

void NorvaneDialog::Close(const std::string&)
{
    const juce::Component::SafePointer<NorvaneDialog> alive(this);
    setVisible(false);
    // A listener may delete the dialog or its window, hence the test that follows.
    Emit(mButtonClosePressed);
    if (alive == nullptr || !mWindow)
        return;
    if (mWindow->isCurrentlyModal())
    {
        // Ends the loop in ShowModal, which does the rest of the cleaning up.
        mWindow->exitModalState(kResultClosed);
        return;
    }
    // Hiding the window is what starts the cleaning up, through componentVisibilityChanged.
    mWindow->setVisible(false);
    setVisible(false);
}

void NorvaneDialog::GatherValues()
{
    // Of two fields with the same name the later one's text is kept.
    for (const FieldEntry& entry : mTextEditors)
        mValues[entry.mEditor->getName().toStdString()] = entry.mEditor->getText().toStdString();
}

void NorvaneDialog::RunButton(juce::Button* inButton)
{
    for (std::size_t i = 0; i < mButtons.size(); ++i)
    {
        if (mButtons[i].mButton.get() != inButton)
            continue;
        // A copy, because the callback may add buttons and so move the entries of mButtons.
        const ButtonCallback callback = mButtons[i].mCallback;
        const juce::Component::SafePointer<NorvaneDialog> alive(this);
        // No callback counts as accepted, while one that returns false keeps the dialog open.
        // Accepting ends a modal run with the button's index; a non-modal window is not closed
        // here.
        const bool accepted = !callback || callback(*this);
        // The callback may have closed the editor, and the dialog with it.
        if (accepted && alive != nullptr && mWindow && mWindow->isCurrentlyModal())
            mWindow->exitModalState(static_cast<int>(i));
        return;
    }
}

void NorvaneDialog::comboBoxChanged(juce::ComboBox*) {}

// A change, Return and Escape in a field run the same field callback, which is not told which of
// them happened.
void NorvaneDialog::textEditorTextChanged(juce::TextEditor& inEditor)
{
    Guard("textEditorTextChanged", [&] { OnTextEditorEvent(inEditor); });
}

void NorvaneDialog::textEditorReturnKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorReturnKeyPressed", [&] { OnTextEditorEvent(inEditor); });
}

void NorvaneDialog::textEditorEscapeKeyPressed(juce::TextEditor& inEditor)
{
    Guard("textEditorEscapeKeyPressed", [&] { OnTextEditorEvent(inEditor); });
}

void NorvaneDialog::buttonClicked(juce::Button* inButton)
{
    Guard("buttonClicked", [&] { RunButton(inButton); });
}

void NorvaneDialog::componentVisibilityChanged(juce::Component& inComponent)
{
    Guard("componentVisibilityChanged", [&] {
        // Goes on just for the dialog's own window, now hidden, outside a modal run. The window is
        // the one calling, so its destruction is left to a posted message.
        if (mRunningModal || !mWindow || &inComponent != mWindow.get() || mWindow->isVisible())
            return;
        GatherValues();
        postMessage(new CloseNonModalMessage());
    });
}

void NorvaneDialog::handleMessage(const juce::Message& inMessage)
{
    Guard("handleMessage", [&] {
        // The dialog may have been opened again before the message arrived; a visible window is
        // then left alone.
        if (!dynamic_cast<const CloseNonModalMessage*>(&inMessage) || !mWindow || mWindow->isVisible())
            return;
        DestroyWindow();
        mTransparentPanel.setVisible(false);
        setVisible(false);
        // Sent last, when the values are stored and the window is gone.
        Emit(mSignalIsNotVisible);
    });
}

} // namespace Norvane::JuceNorvaneLib
