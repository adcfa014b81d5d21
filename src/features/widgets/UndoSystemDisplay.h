#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Preset/IPresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <string>

namespace Norvane::JuceNorvaneLib {

class Button;

// The undo and redo buttons of the editor ("undosystemdisplay"): a group whose child buttons
// "Undo", "Redo" and "ShowHistory" move through the instance's undo history. Undo and Redo are
// enabled from the history's state and their tooltips name the transaction they would undo or
// redo. Message thread only.
class UndoSystemDisplay : public DeclarativeUI::SmartComponent,
                          public DeclarativeUI::ISmartComponentListener,
                          public IPresetManager::IUndoSystem::Listener
{
public:
    // Tooltips of this many characters or more are cut to kTooltipKeptChars followed by "...".
    static constexpr std::size_t kTooltipMaxChars = 150;
    static constexpr std::size_t kTooltipKeptChars = 147;

    // Without a preset manager (or without its undo history) both buttons stay disabled.
    UndoSystemDisplay(const std::string& inName, IPresetManager* inPresets);
    ~UndoSystemDisplay() override;

    // Finds the three child buttons (throws when one is missing or not a button), listens to them
    // and to the history, and shows the history's state.
    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void OnUndoSystemChanged() override;

    // A text of kTooltipMaxChars characters or more cut to its first kTooltipKeptChars characters
    // and "..."; characters are counted in code points, so a UTF-8 sequence is never split.
    static std::string FitTooltip(const std::string& inText);

    Button* GetUndoButton() const { return mUndoButton; }
    Button* GetRedoButton() const { return mRedoButton; }
    Button* GetShowHistoryButton() const { return mShowHistoryButton; }

private:
    Button* FindButton(const std::string& inName);
    void StopListeningToButtons();

    IPresetManager::IUndoSystem* mUndoSystem = nullptr; // not owned
    Button* mUndoButton = nullptr;
    Button* mRedoButton = nullptr;
    Button* mShowHistoryButton = nullptr;
};

} // namespace Norvane::JuceNorvaneLib
