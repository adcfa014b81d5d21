/*
 * Shows the undo history on two buttons and turns clicks on them into undo and redo steps.
 * UpdateAfterChildrenLoading has to run first: it finds the buttons, subscribes to them and to the
 * history, and draws the first state. After that, clicks go to the history, and
 * OnUndoSystemChanged recomputes enabling and tooltips from it. The button pointers are shared by
 * these paths and are not owned; a button's deletion sets its pointer to null, so later uses test
 * it.
 */
#include "widgets/UndoSystemDisplay.h"

#include "CException.h"
#include "widgets/Button.h"

namespace Norvane::JuceNorvaneLib {

namespace {

bool IsContinuationByte(char inByte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 masks to 0x80 and matches, while the
    // lead byte 0xC3 gives 0xC0 and does not.
    return (static_cast<unsigned char>(inByte) & 0xc0u) == 0x80u;
}

// The tooltip of one button: its word alone, or followed by the transaction's name in quotes.
std::string MakeTooltip(const char* inWord, bool inPossible, IPresetManager::IUndoSystem* inUndo, int32_t inIndex)
{
    std::string text = inWord;
    // The name is asked for only when the step is possible, so with nothing to redo an index past
    // the last transaction is not passed on.
    if (inPossible && inUndo)
        text += " \"" + inUndo->GetTransactionName(inIndex) + "\"";
    return UndoSystemDisplay::FitTooltip(text);
}

} // namespace

UndoSystemDisplay::UndoSystemDisplay(const std::string& inName, IPresetManager* inPresets)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mUndoSystem(inPresets ? inPresets->GetUndoSystem() : nullptr)
{
}

UndoSystemDisplay::~UndoSystemDisplay()
{
    // The history forgets this listener in the listener's own destructor.
    StopListeningToButtons();
}

void UndoSystemDisplay::StopListeningToButtons()
{
    for (Button* button : {mUndoButton, mRedoButton, mShowHistoryButton})
        if (button)
            button->RemoveListener(this);
    mUndoButton = mRedoButton = mShowHistoryButton = nullptr;
}

Button* UndoSystemDisplay::FindButton(const std::string& inName)
{
    auto* button = dynamic_cast<Button*>(GetChildComponent(inName));
    if (!button)
        NTHROW("Undo system display " + GetName() + " needs a child button named \"" + inName + "\"");
    return button;
}

void UndoSystemDisplay::UpdateAfterChildrenLoading()
{
    StopListeningToButtons();
    // All three lookups finish before anything is stored or subscribed, so a missing button throws
    // with the pointers still null and no listener added here.
    Button* undo = FindButton("Undo");
    Button* redo = FindButton("Redo");
    Button* history = FindButton("ShowHistory");
    if (mUndoSystem)
        mUndoSystem->AddListener(this);
    mUndoButton = undo;
    mRedoButton = redo;
    mShowHistoryButton = history;
    for (Button* button : {mUndoButton, mRedoButton, mShowHistoryButton})
        button->AddListener(this);
    OnUndoSystemChanged();
}

void UndoSystemDisplay::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentClicked", [&] {
        if (!inComponent || !mUndoSystem || (inComponent != mUndoButton && inComponent != mRedoButton))
            return;
        const bool undo = inComponent == mUndoButton;
        if (undo)
            mUndoSystem->Undo();
        else
            mUndoSystem->Redo();
        // Replaying the history may delete the button; it is only touched while still known.
        if (Button* button = undo ? mUndoButton : mRedoButton)
            button->SetToggleState(false);
    });
}

void UndoSystemDisplay::onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent)
{
    if (inComponent == mUndoButton)
        mUndoButton = nullptr;
    if (inComponent == mRedoButton)
        mRedoButton = nullptr;
    if (inComponent == mShowHistoryButton)
        mShowHistoryButton = nullptr;
}

void UndoSystemDisplay::OnUndoSystemChanged()
{
    Guard("OnUndoSystemChanged", [this] {
        const bool canUndo = mUndoSystem && mUndoSystem->CanUndo();
        const bool canRedo = mUndoSystem && mUndoSystem->CanRedo();
        // The undo tooltip names the current transaction and the redo tooltip the one after it,
        // hence current and current + 1 below.
        const int32_t current = mUndoSystem ? mUndoSystem->GetCurrentTransactionIdx() : 0;
        if (mUndoButton)
        {
            mUndoButton->setEnabled(canUndo);
            mUndoButton->mTooltip = MakeTooltip("Undo", canUndo, mUndoSystem, current);
        }
        if (mRedoButton)
        {
            mRedoButton->setEnabled(canRedo);
            mRedoButton->mTooltip = MakeTooltip("Redo", canRedo, mUndoSystem, current + 1);
        }
    });
}

std::string UndoSystemDisplay::FitTooltip(const std::string& inText)
{
    std::size_t characters = 0;
    std::size_t keptBytes = inText.size();
    for (std::size_t byte = 0; byte < inText.size(); ++byte)
    {
        if (IsContinuationByte(inText[byte]))
            continue;
        // Remembers the byte where character 148 starts. For 200 ASCII characters keptBytes
        // becomes 147, and the result has 147 + 3 = 150 characters.
        if (characters == kTooltipKeptChars)
            keptBytes = byte;
        ++characters;
    }
    // A text of 148 or 149 characters has set keptBytes by now but still fits, so it is returned
    // whole.
    if (characters < kTooltipMaxChars)
        return inText;
    return inText.substr(0, keptBytes) + "...";
}

} // namespace Norvane::JuceNorvaneLib
