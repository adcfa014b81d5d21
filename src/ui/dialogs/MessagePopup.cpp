/*
 * Drives a message box whose parts come from the GUI layout and are found by name once the
 * children are loaded. Reset gives the default state, the setters fill it in, and a new message
 * resizes the popup around its text. Mouse clicks and key presses meet in onSmartComponentClicked,
 * which runs the button's callback, then the checkbox's if it applies, then the close. The setters
 * have no effect on parts not yet bound, and the resizing depends on mExtraHeight, the popup's
 * height without the message, matching the current layout.
 */
#include "dialogs/MessagePopup.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "widgets/Button.h"
#include "widgets/KeyboardFocusRing.h"

#include <algorithm>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

// The info glyph of the icon font.
constexpr const char* kInfoIcon = "\xEE\xA4\x8E";

// Default callback: a click calls the button's callback without testing it, and an empty
// std::function would throw std::bad_function_call. The returned value is not looked at there.
bool ReturnTrue()
{
    return true;
}

} // namespace

MessagePopup::MessagePopup(const std::string& inName, bool inDarkeningParent)
    : NTopLevelComponent(inName, true, false, inDarkeningParent, true, true)
{
    // "Save MessagePopup" gives the prefix "Save ", so the title is then looked up as "Save
    // MessagePopup Title". The bare name gives an empty prefix.
    const std::size_t position = inName.rfind(kMessagePopupName);
    if (position == std::string::npos)
        throw CException("Popup title must have the format \"<some optional string> MessagePopup\"",
                         "Norvane::JuceNorvaneLib::MessagePopup::MessagePopup", __LINE__);
    mNamePrefix = inName.substr(0, position);
}

// Asks for the bare name, without a prefix. A null builder, a missing root and a component of that
// name but of another type end in the same exception, so the result is not null.
MessagePopup* MessagePopup::FindMandatory(DeclarativeUI::UIBuilder* inBuilder, const std::string& inAskedBy)
{
    DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    auto* popup = root ? dynamic_cast<MessagePopup*>(root->GetChildComponent(kMessagePopupName, true)) : nullptr;
    if (!popup)
        throw std::runtime_error(std::string("Mandatory component ") + kMessagePopupName + " not found" +
                                 (inAskedBy.empty() ? std::string() : "  in " + inAskedBy));
    return popup;
}

// Undoes the AddListener of UpdateAfterChildrenLoading, so that no button is left with a listener
// that is gone.
MessagePopup::~MessagePopup()
{
    for (ButtonEntry& entry : mButtons)
        if (entry.button)
            entry.button->RemoveListener(this);
}

void MessagePopup::UpdateAfterChildrenLoading()
{
    NTopLevelComponent::UpdateAfterChildrenLoading();
    const auto find = [this](const char* inSuffix) {
        return GetChildComponent(mNamePrefix + kMessagePopupName + inSuffix, true);
    };
    mTitle = dynamic_cast<Button*>(find(" Title"));
    mMessage = find(" Message");
    if (!mTitle || !mMessage)
        throw CException("Missing mandatory button in MessagePopup",
                         "Norvane::JuceNorvaneLib::MessagePopup::UpdateAfterChildrenLoading", __LINE__);
    // A popup 200 high with a message of 80 gives 120. It has to be known before Reset, whose
    // ResizeToMessage computes the new height from it.
    mExtraHeight = getHeight() - mMessage->getHeight();
    mCheckbox.checkbox = dynamic_cast<Button*>(find(" Checkbox"));
    mCheckbox.checkboxText = find(" Checkbox Text");
    const char* const buttonNames[kNbButtons] = {" Buttons 1", " Buttons 2", " Buttons 3"};
    for (int i = 0; i < kNbButtons; ++i)
        mButtons[static_cast<std::size_t>(i)].button = dynamic_cast<Button*>(find(buttonNames[i]));
    for (ButtonEntry& entry : mButtons)
        if (entry.button)
            entry.button->AddListener(this);
    Reset();
}

void MessagePopup::Reset()
{
    if (mTitle)
    {
        mTitle->SetDisplayedText("Info");
        mTitle->SetIconText(kInfoIcon);
    }
    if (mMessage)
    {
        mMessage->mTextMultiline = true;
        mMessage->mTextFitted = false;
        mMessage->SetDisplayedText("");
        // An empty text has height 0, so the message shrinks to 15% of mExtraHeight: with 120 that
        // is 18, and the popup becomes 138 high.
        ResizeToMessage("");
    }
    SetButton(0, "Ok", ReturnTrue, true);
    SetButton(1, "", ReturnTrue, true);
    SetButton(2, "", ReturnTrue, true);
    mCheckbox.inUse = false;
    if (mCheckbox.checkbox)
        mCheckbox.checkbox->setVisible(false);
    if (mCheckbox.checkboxText)
    {
        mCheckbox.checkboxText->setVisible(false);
        mCheckbox.checkboxText->SetDisplayedText("");
    }
    mCheckbox.callback = ReturnTrue;
    mCheckbox.triggerButtons.clear();
    SetFocusedButton(-1);
    // The first button the layout has stays open and the later ones are closed. This comes after
    // the SetButton calls, which open them.
    bool first = true;
    for (ButtonEntry& entry : mButtons)
        if (entry.button)
        {
            if (!first)
                entry.button->Close("");
            first = false;
        }
}

void MessagePopup::SetTitle(const std::string& inText)
{
    if (mTitle)
        mTitle->SetDisplayedText(inText);
}

void MessagePopup::SetMessage(const std::string& inText)
{
    if (!mMessage)
        return;
    mMessage->mTextMultiline = true;
    mMessage->mTextFitted = false;
    mMessage->SetDisplayedText(inText);
    ResizeToMessage(inText);
}

void MessagePopup::SetButton(int inIndex, const std::string& inText, std::function<bool()> inCallback, bool inVisible)
{
    if (inIndex < 0 || inIndex >= kNbButtons)
        throw std::out_of_range("MessagePopup::SetButton: no button " + std::to_string(inIndex));
    ButtonEntry& entry = mButtons[static_cast<std::size_t>(inIndex)];
    if (!entry.button)
        return;
    entry.button->SetDisplayedText(inText);
    entry.button->Open("");
    // After Open, so that inVisible has the last word on visibility.
    entry.button->setVisible(inVisible);
    entry.callback = std::move(inCallback);
    entry.closesPopup = true;
}

void MessagePopup::SetCheckbox(const std::string& inText, std::function<bool()> inCallback,
                               const std::vector<int32_t>& inTriggerButtons)
{
    if (!mCheckbox.checkbox || !mCheckbox.checkboxText)
    {
        NLOG("gui", kLogWarning, "Trying to use a checkbox in a popup that does not have it.");
        return;
    }
    mCheckbox.inUse = true;
    mCheckbox.checkboxText->SetDisplayedText(inText);
    mCheckbox.callback = std::move(inCallback);
    // Indices of the buttons that also run the checkbox's callback when it is ticked: {0} means
    // the first button. A click that hits no button counts as index kNbButtons.
    mCheckbox.triggerButtons = inTriggerButtons;
    mCheckbox.checkbox->setVisible(true);
    mCheckbox.checkboxText->setVisible(true);
    mCheckbox.checkbox->SetToggleState(false);
}

// Lays the text out, wrapped at the message's current width and in its current font, and measures
// the box around the glyphs. Nothing is drawn or changed.
float MessagePopup::GetMessageTextHeight(const std::string& inText) const
{
    if (!mMessage || inText.empty())
        return 0.0f;
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText(mMessage->GetEffectiveFont(), juce::String::fromUTF8(inText.c_str()), 0.0f, 0.0f,
                            static_cast<float>(mMessage->getWidth()), juce::Justification(mMessage->mJustification));
    return glyphs.getBoundingBox(0, -1, true).getHeight();
}

void MessagePopup::ResizeToMessage(const std::string& inText)
{
    if (!mMessage)
        return;
    // While this is set, UpdateSizeFromParent returns at once; otherwise a call during the changes
    // below could measure mExtraHeight from a half-finished layout.
    mResizing = true;
    const float textHeight = GetMessageTextHeight(inText);
    // The 15% is added room around the text: a text 40 high with mExtraHeight 120 gives 40 + 18 =
    // 58, and a popup of 58 + 120 = 178.
    const int messageHeight = static_cast<int>(textHeight + 0.15f * static_cast<float>(mExtraHeight));
    // The message keeps its font: its new height must not rescale the text.
    const juce::Font font = mMessage->GetEffectiveFont();
    mMessage->setBounds(mMessage->getX(), mMessage->getY(), mMessage->getWidth(), messageHeight);
    mMessage->SetFont(font);

    // What stays at the bottom keeps its distance from the bottom edge: the buttons and the checkbox.
    struct Anchored
    {
        DeclarativeUI::SmartComponent* mComponent;
        int mDistance;
    };
    std::vector<Anchored> anchored;
    // The distances must be taken before the popup's own setBounds. A button at y 160 in a popup
    // 200 high has distance 40, so in one of 178 it moves to y 138.
    const int oldHeight = getHeight();
    for (ButtonEntry& entry : mButtons)
        if (entry.button)
            anchored.push_back({entry.button, oldHeight - entry.button->getY()});
    for (DeclarativeUI::SmartComponent* component : {static_cast<DeclarativeUI::SmartComponent*>(mCheckbox.checkbox),
                                                     mCheckbox.checkboxText})
        if (component)
            anchored.push_back({component, oldHeight - component->getY()});

    setBounds(getX(), getY(), getWidth(), messageHeight + mExtraHeight);
    if (auto* parent = dynamic_cast<DeclarativeUI::SmartComponent*>(getParentComponent()))
        parent->UpdateChildRelativeBounds(this, getX(), getY(), getWidth(), getHeight());
    UpdateDrawablesSize();
    for (const Anchored& item : anchored)
    {
        juce::Component& component = *item.mComponent;
        component.setBounds(component.getX(), getHeight() - item.mDistance, component.getWidth(),
                            component.getHeight());
    }
    // Every child keeps its place relative to the new size when the parent's size changes later.
    UpdateBoundsInParent(mMessage);
    for (const Anchored& item : anchored)
        UpdateBoundsInParent(item.mComponent);
    for (const ChildEntry& entry : mChildren)
        UpdateBoundsInParent(entry.mChild.get());
    if (getWidth() > 0)
        mAspectRatio = static_cast<float>(getHeight()) / static_cast<float>(getWidth());
    mResizing = false;
    repaint();
}

// Measures mExtraHeight again after the base class has resized the popup, so that the next message
// is fitted to the current size and not to the one at loading.
void MessagePopup::UpdateSizeFromParent()
{
    if (mResizing)
        return;
    NTopLevelComponent::UpdateSizeFromParent();
    mExtraHeight = getHeight() - (mMessage ? mMessage->getHeight() : 0);
}

void MessagePopup::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    // A callback may refill, reopen or close this popup, or take the editor away.
    const juce::Component::SafePointer<MessagePopup> alive(this);
    // Stays kNbButtons when the click hit none of the buttons; the popup then closes without a
    // button callback.
    int index = kNbButtons;
    bool close = true;
    for (int i = 0; i < kNbButtons; ++i)
    {
        // A copy, because the callback may call Reset or SetButton on this popup and so replace
        // the std::function that is running. Whether to close is read from the copy too.
        const ButtonEntry entry = mButtons[static_cast<std::size_t>(i)];
        if (entry.button == nullptr || inComponent != entry.button)
            continue;
        entry.callback();
        close = entry.closesPopup;
        index = i;
        break;
    }
    if (!alive)
        return;
    // Read after the button's callback: if that one called Reset, the checkbox is no longer in use
    // and its callback is skipped.
    if (mCheckbox.inUse && mCheckbox.checkbox && mCheckbox.checkbox->GetToggleState() &&
        std::find(mCheckbox.triggerButtons.begin(), mCheckbox.triggerButtons.end(), index) !=
            mCheckbox.triggerButtons.end())
    {
        const std::function<bool()> callback = mCheckbox.callback;
        callback();
        if (!alive)
            return;
    }
    if (!close)
        return;
    if (inComponent == &mTransparentPanel)
        NTopLevelComponent::onSmartComponentClicked(inComponent, inEvent);
    else
        Close("");
}

void MessagePopup::Close(const std::string& inName)
{
    // The next showing starts without a focus ring.
    SetFocusedButton(-1);
    NTopLevelComponent::Close(inName);
}

std::vector<int> MessagePopup::ShownButtonsInTabOrder() const
{
    std::vector<int> shown;
    for (int i = 0; i < kNbButtons; ++i)
    {
        const Button* button = mButtons[static_cast<std::size_t>(i)].button;
        if (button && button->isVisible())
            shown.push_back(i);
    }
    // Buttons at x 300, 100 and 200 give the order 1, 2, 0; at equal x the lower index comes
    // first.
    std::stable_sort(shown.begin(), shown.end(), [this](int inA, int inB) {
        return mButtons[static_cast<std::size_t>(inA)].button->getX() <
               mButtons[static_cast<std::size_t>(inB)].button->getX();
    });
    return shown;
}

void MessagePopup::SetFocusedButton(int inIndex)
{
    if (inIndex == mFocusedButton)
        return;
    mFocusedButton = inIndex;
    repaint();
}

// Builds a single click at the component's centre and hands it straight to
// onSmartComponentClicked. The callback may delete the popup, so callers must not touch it
// afterwards.
void MessagePopup::PressFromKeyboard(DeclarativeUI::SmartComponent& inComponent)
{
    const juce::Point<float> centre = inComponent.getLocalBounds().getCentre().toFloat();
    const juce::Time now = juce::Time::getCurrentTime();
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &inComponent, &inComponent, now, centre, now, 1,
                                 false);
    onSmartComponentClicked(&inComponent, click);
}

bool MessagePopup::keyPressed(const juce::KeyPress& inKey)
{
    if (!isVisible())
        return false;
    // The returns inside the lambda leave just the lambda, so a key that does nothing is still
    // reported as used.
    Guard("keyPressed", [&] {
        const int code = inKey.getKeyCode();
        if (KeyboardFocusRing::IsTab(inKey))
        {
            const std::vector<int> order = ShownButtonsInTabOrder();
            // No focused button, or one that has been hidden since, counts as position -1.
            const auto at = std::find(order.begin(), order.end(), mFocusedButton);
            const int next = KeyboardFocusRing::Next(static_cast<int>(order.size()),
                                                     at == order.end() ? -1 : static_cast<int>(at - order.begin()),
                                                     inKey.getModifiers().isShiftDown());
            if (next >= 0)
                SetFocusedButton(order[static_cast<std::size_t>(next)]);
            return;
        }
        if (!KeyboardFocusRing::IsPlain(inKey))
            return;
        if (code == juce::KeyPress::returnKey || code == juce::KeyPress::spaceKey)
        {
            // The focused button, else (Return only) the default one: the first shown.
            int index = mFocusedButton;
            if (index < 0 && code == juce::KeyPress::returnKey)
                for (int i = 0; i < kNbButtons && index < 0; ++i)
                    if (mButtons[static_cast<std::size_t>(i)].button &&
                        mButtons[static_cast<std::size_t>(i)].button->isVisible())
                        index = i;
            if (index >= 0)
                PressFromKeyboard(*mButtons[static_cast<std::size_t>(index)].button);
            return;
        }
        if (code == juce::KeyPress::escapeKey)
            PressFromKeyboard(mTransparentPanel);
    });
    // Nothing behind the popup takes a key while it shows.
    return true;
}

void MessagePopup::paintOverChildren(juce::Graphics& g)
{
    NTopLevelComponent::paintOverChildren(g);
    // The index can outlast the button's visibility, so the button is tested again before the ring
    // is drawn.
    if (mFocusedButton < 0 || !isVisible())
        return;
    const Button* button = mButtons[static_cast<std::size_t>(mFocusedButton)].button;
    if (!button || !button->isVisible())
        return;
    KeyboardFocusRing::Draw(g, button->getBounds());
}

} // namespace Norvane::JuceNorvaneLib
