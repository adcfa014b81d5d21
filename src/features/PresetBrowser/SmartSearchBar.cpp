/*
 * Turns typing into delayed search signals and, for the preset browser's field, drives a popup of
 * matching filters from the keyboard. Text edits and key presses restart one timer; when it fires,
 * both signals go out with the text as it then stands. The browser's field finds its dialog after
 * the whole GUI has loaded, so the pointer is null until then and is tested before each use.
 * Applying a result changes the filters, empties the field and sends the signals at once instead
 * of waiting for the delay.
 */
#include "PresetBrowser/SmartSearchBar.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartFilledController.h"
#include "widgets/Button.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

const char* const kSearchBarCategory = "gui";
const char* const kResultListName = "PRL Body";
const char* const kDialogName = "SearchResultDialog";

} // namespace

// ---- The search field ----

int SmartSearchBar::ReadRefreshDelay(rapidxml::xml_node<char>* inNode)
{
    // A null node gives the default, as a missing attribute does. "300ms" reads as 300; "fast"
    // reads as 0, which RestartDelay later raises to 1 ms.
    const rapidxml::xml_attribute<char>* attribute = inNode ? inNode->first_attribute("refresh-delay") : nullptr;
    if (!attribute)
        return kDefaultRefreshDelay;
    // The number at the start of the text; none reads as 0.
    return static_cast<int>(std::strtol(attribute->value(), nullptr, 10));
}

SmartSearchBar* SmartSearchBar::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DUI::UIBuilderContext& ioContext)
{
    // Held by a unique_ptr until the end, so an exception while the element is read frees the bar;
    // release() then hands ownership to the caller.
    auto bar = std::make_unique<SmartSearchBar>(inName, GetTextBoxAttribute(inNode, ioContext));
    bar->mRefreshDelay = ReadRefreshDelay(inNode);
    return bar.release();
}

SmartSearchBar::SmartSearchBar(const std::string& inName, const TextBoxAttributes& inAttributes)
    : TextBox(inName, inAttributes)
{
    RegisterSignal("SearchChanged", &mSearchChanged);
    RegisterSignal("SearchChangedString", &mSearchChangedString);
    // A clear asked from outside searches again once the delay has passed, even when the text was
    // already empty (no text change restarts the delay then).
    RegisterSlot("ClearSearchBar", std::function<void()>([this] {
        Clear();
        RestartDelay();
    }));
    SetInputRestrictions(kMaximumLength, kAllowedNameCharacters);
    // A search field is typed into whatever its element says about "editable".
    SetEditMode(true);
    mEditor.addKeyListener(this);
}

SmartSearchBar::~SmartSearchBar()
{
    // The timer, the editor's key listener and the slot's lambda all refer to this object, so they
    // are cut off before its members are destroyed.
    stopTimer();
    mEditor.removeKeyListener(this);
    ExpireSlotConnections();
}

void SmartSearchBar::Clear()
{
    SetText(std::string());
    mEditor.setCaretPosition(0);
}

void SmartSearchBar::RestartDelay()
{
    stopTimer();
    // Each restart moves the deadline: with a delay of 250 ms, keys at 0, 100 and 200 ms give one
    // search at 450 ms. Delays of 0 or less become 1 ms.
    startTimer(std::max(mRefreshDelay, 1));
}

void SmartSearchBar::timerCallback()
{
    try
    {
        // JUCE timers repeat until stopped, so this makes the delay fire once. It also cancels a
        // pending delay when ApplyResult calls this method directly.
        stopTimer();
        mSearchChanged();
        mSearchChangedString(GetText());
    }
    catch (const std::exception& e)
    {
        NLOG(kSearchBarCategory, kLogError, "The search could not be sent: ", e.what());
    }
    catch (...)
    {
        NLOG(kSearchBarCategory, kLogError, "The search could not be sent");
    }
}

bool SmartSearchBar::keyPressed(const juce::KeyPress&, juce::Component*)
{
    // Keys that leave the text as it is, such as an arrow, also lead to a new search once the
    // delay has passed.
    RestartDelay();
    return false;
}

void SmartSearchBar::OnTextChanged()
{
    // The delayed signals replace the listeners' notification.
    RestartDelay();
}

// ---- The browser's search field ----

SmartSearchBarPresetBrowser* SmartSearchBarPresetBrowser::Create(rapidxml::xml_node<char>* inNode,
                                                                 const std::string& inName,
                                                                 DUI::UIBuilderContext& ioContext,
                                                                 IPresetManager* inPresets)
{
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    auto bar = std::make_unique<SmartSearchBarPresetBrowser>(inName, GetTextBoxAttribute(inNode, ioContext),
                                                             &inPresets->GetPresetBrowserController(),
                                                             ioContext.mRootComponent);
    bar->SetRefreshDelay(ReadRefreshDelay(inNode));
    return bar.release();
}

SmartSearchBarPresetBrowser::SmartSearchBarPresetBrowser(const std::string& inName,
                                                         const TextBoxAttributes& inAttributes,
                                                         PresetBrowserController* inController,
                                                         juce::Component* inDialogParent)
    : SmartSearchBar(inName, inAttributes), mController(inController), mDialogParent(inDialogParent)
{
}

SmartSearchBarPresetBrowser::~SmartSearchBarPresetBrowser()
{
    // The dialog belongs to the component tree and can outlive this bar, so it must forget the bar
    // and the selection list, which are both destroyed here.
    if (mDialog)
        mDialog->SetSearchBar(nullptr, nullptr);
}

void SmartSearchBarPresetBrowser::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    SmartSearchBar::InitAfterAllGUILoaded(inBuilder);
    // Created before SetSearchBar below, which hands the dialog a raw pointer to it.
    mSelectionList = std::make_unique<SearchSelectionList>(mController);
    if (!mDialogParent && inBuilder)
        mDialogParent = inBuilder->GetRootComponent();
    auto* parent = dynamic_cast<DUI::SmartComponent*>(mDialogParent);
    mDialog = parent ? dynamic_cast<SearchResultDialog*>(parent->GetChildComponent(kDialogName, true)) : nullptr;
    if (!mDialog)
        throw std::runtime_error(std::string("Mandatory component ") + kDialogName + " not found.");
    // JUCE takes the dialog out of its former parent here. As a direct child of the dialog parent,
    // brought to the front, it can lie over the other components; false keeps the keyboard focus
    // where it is.
    mDialogParent->addChildComponent(mDialog);
    mDialog->toFront(false);
    mDialog->SetSearchBar(this, mSelectionList.get());
    UpdateEditorBounds();
}

void SmartSearchBarPresetBrowser::ShowResultsBelow()
{
    if (!mDialog || !mDialogParent)
        return;
    // The field's bottom left corner in the dialog parent's coordinates: a field 30 high placed at
    // (100, 40) directly in an unscaled parent gives (100, 70).
    const juce::Point<int> below =
        mDialogParent->getLocalPoint(this, juce::Point<int>(0, getHeight()));
    mDialog->ShowResults(GetText(), below.x, below.y, getWidth());
}

// The popup follows each edit at once, while the search signals still wait for the delay.
void SmartSearchBarPresetBrowser::OnTextChanged()
{
    if (mDialog)
    {
        if (!GetText().empty())
            ShowResultsBelow();
        else
            mDialog->Hide();
    }
    RestartDelay();
}

void SmartSearchBarPresetBrowser::FoldPlaylists()
{
    auto* parent = dynamic_cast<DUI::SmartComponent*>(mDialogParent);
    if (!parent)
        return;
    if (auto* fold = dynamic_cast<Button*>(parent->GetChildComponent("Fold Playlists Filter", true)))
        fold->SetToggleState(false);
    if (DUI::SmartComponent* playlists = parent->GetChildComponent("Playlists Zoomable", true))
        playlists->setVisible(false);
}

juce::Component* SmartSearchBarPresetBrowser::FindResultList() const
{
    auto* parent = dynamic_cast<DUI::SmartComponent*>(mDialogParent);
    return parent ? parent->GetChildComponent(kResultListName, true) : nullptr;
}

void SmartSearchBarPresetBrowser::mouseDown(const juce::MouseEvent& inEvent)
{
    // A click on a field that already holds text brings the popup back without an edit. The base
    // handler runs after this block, so the click still reaches the normal text field handling.
    Guard("mouseDown", [this] {
        FoldPlaylists();
        if (!GetText().empty())
            ShowResultsBelow();
    });
    SmartSearchBar::mouseDown(inEvent);
}

void SmartSearchBarPresetBrowser::FocusSearchText(bool inFoldPlaylists)
{
    if (inFoldPlaylists)
        FoldPlaylists();
    SetFocused(inFoldPlaylists);
    Focus();
    MoveCaretToEnd();
}

bool SmartSearchBarPresetBrowser::ApplyResultAt(int inIndex)
{
    // An index of -1, meaning that no result is highlighted, ends here, so Return on an open popup
    // without a highlight applies nothing.
    if (!mDialog || inIndex < 0 || inIndex >= static_cast<int>(mDialog->GetItems().size()))
        return false;
    SearchResultComponent* item = mDialog->GetItems()[static_cast<size_t>(inIndex)];
    if (!item)
        return false;
    ApplyResult(*item);
    return true;
}

void SmartSearchBarPresetBrowser::ApplyResult(SearchResultComponent& ioItem)
{
    // The item goes with the dialog's next results: keep what it says first.
    const SearchFilterEntry entry = ioItem.GetEntry();
    if (mDialog)
    {
        mDialog->SetHighlighted(-1);
        mDialog->UpdateHighlight();
        mDialog->Hide();
    }
    entry.Apply();
    if (mSelectionList)
        mSelectionList->Toggle(entry);
    // Emptying the text can restart the delay through OnTextChanged. The direct call below stops
    // that timer and sends the signals now, with an empty text, so the change leads to one search
    // and not two.
    Clear();
    timerCallback();
}

// Returning true consumes the key, so the editor never gets it and the delay is not restarted.
// Keys that fall through to the end restart the delay and go on to the editor.
bool SmartSearchBarPresetBrowser::keyPressed(const juce::KeyPress& inKey, juce::Component*)
{
    try
    {
        juce::Component* resultList = FindResultList();
        if (!mController || !resultList || !mDialog)
        {
            NLOG(kSearchBarCategory, kLogError, "Missing components in SmartSearchBarPresetBrowser::keyPressed.");
            return false;
        }
        const juce::ModifierKeys modifiers = inKey.getModifiers();
        // Combinations such as Shift with an arrow are not plain, so they stay with the editor for
        // selecting text.
        const bool plain = !modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown() &&
                           !modifiers.isCommandDown();
        const int code = inKey.getKeyCode();
        const bool open = mDialog->IsOpen();
        const bool highlighted = mDialog->GetHighlighted() >= 0;
        if (plain && code == juce::KeyPress::downKey)
        {
            mDialog->SelectNextZone();
            return true;
        }
        // Left and Right walk the results only while one is highlighted; otherwise they move the
        // caret as usual.
        if (plain && code == juce::KeyPress::rightKey && highlighted)
        {
            if (open)
                mDialog->SelectNext();
            return true;
        }
        if (plain && code == juce::KeyPress::leftKey && highlighted)
        {
            if (open)
                mDialog->SelectPrevious();
            return true;
        }
        if (plain && code == juce::KeyPress::upKey)
        {
            if (open)
            {
                mDialog->SelectPreviousZone();
                // Going up past the first zone leaves nothing highlighted, and the focus then
                // returns to the text.
                if (mDialog->GetHighlighted() < 0)
                    FocusSearchText(true);
            }
            return true;
        }
        if (plain && code == juce::KeyPress::escapeKey)
        {
            // Escape works in two steps: the first press closes the popup, the next one moves the
            // focus to the result list.
            if (open)
            {
                mDialog->Hide();
                FocusSearchText(true);
            }
            else
                resultList->grabKeyboardFocus();
            return true;
        }
        const bool onlyShift = modifiers.isShiftDown() && !modifiers.isCtrlDown() && !modifiers.isAltDown() &&
                               !modifiers.isCommandDown();
        if (code == juce::KeyPress::tabKey && (plain || onlyShift))
        {
            resultList->grabKeyboardFocus();
            mDialog->Hide();
            return true;
        }
        if (plain && code == juce::KeyPress::returnKey)
        {
            // With the popup open Return applies the highlighted result; with it closed it selects
            // the first row of the browser's results, if there is one. Return is not consumed, so
            // it continues to the restart below and to the editor.
            if (open)
                ApplyResultAt(mDialog->GetHighlighted());
            else if (!mController->GetResultRows().empty())
                mController->SelectRow(0);
        }
        RestartDelay();
        return false;
    }
    catch (const std::exception& e)
    {
        NLOG(kSearchBarCategory, kLogError, "A key of the search bar failed: ", e.what());
    }
    catch (...)
    {
        NLOG(kSearchBarCategory, kLogError, "A key of the search bar failed");
    }
    return false;
}

void SmartSearchBarPresetBrowser::textEditorEscapeKeyPressed(juce::TextEditor& inEditor)
{
    if (mDialog)
        mDialog->Hide();
    SmartSearchBar::textEditorEscapeKeyPressed(inEditor);
}

void SmartSearchBarPresetBrowser::textEditorFocusLost(juce::TextEditor& inEditor)
{
    // The popup goes with the focus, whichever component receives it.
    if (mDialog)
        mDialog->Hide();
    SmartSearchBar::textEditorFocusLost(inEditor);
}

} // namespace Norvane::JuceNorvaneLib
