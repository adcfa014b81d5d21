#pragma once

// The "Validation" page: the findings of the last validation, errors and warnings, one collapsible
// group per kind, one line per finding, with the fixes of the kinds that have one.
#include "SoundDesignManager/ContentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

class GroupPresetToValidate;
class TabPresetValidator;

// The text of a line: selects its row, and a double click loads the finding's preset.
class CustomLabelListener : public juce::Label
{
public:
    CustomLabelListener(GroupPresetToValidate* inGroup, int inRow, const std::string& inFilePath);
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void Set(int inRow, const std::string& inFilePath)
    {
        mRow = inRow;
        mFilePath = inFilePath;
    }

private:
    GroupPresetToValidate* mGroup;
    int mRow;
    std::string mFilePath;
};

// One finding: its text and, for a fixable kind, a "Fix" button.
class LinePresetToValidate : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int kFixWidth = 30;
    LinePresetToValidate(const PresetToValidate& inRecord, GroupPresetToValidate* inGroup, bool inFixable, int inRow);
    ~LinePresetToValidate() override;

    void resized() override;
    void buttonClicked(juce::Button* inButton) override;
    void SetRecord(const PresetToValidate& inRecord, int inRow);
    CustomLabelListener& GetLabel() { return mLabel; }
    juce::TextButton& GetFixButton() { return mFixButton; }
    // The "Fix" button's work: true when the finding was fixed; a failure says so on the status line.
    bool Fix();

private:
    PresetToValidate mRecord;
    GroupPresetToValidate* mGroup;
    bool mFixable;
    CustomLabelListener mLabel;
    juce::TextButton mFixButton;
    SDLookAndFeel mLookAndFeel;
};

// The findings of one kind: a header (fold triangle, title with the count, "Fix All") over a list.
class GroupPresetToValidate : public juce::Component, public juce::ListBoxModel, public juce::Button::Listener
{
public:
    static constexpr int kHeaderHeight = 20;
    static constexpr int kRowHeight = 25;
    static constexpr int kIndent = 12;
    static constexpr int kFixAllWidth = 40;
    static constexpr int kBottomMargin = 5;

    GroupPresetToValidate(const std::string& inTitle, const std::vector<PresetToValidate>& inRecords, bool inFixable,
                          SoundDesignController* inController, int inWidth, int inHeight, TabPresetValidator* inPage);
    ~GroupPresetToValidate() override;

    int getNumRows() override { return static_cast<int>(mRecords.size()); }
    void paintListBoxItem(int inRow, juce::Graphics& g, int inWidth, int inHeight, bool inSelected) override;
    juce::Component* refreshComponentForRow(int inRow, bool inSelected, juce::Component* inExisting) override;
    void buttonClicked(juce::Button* inButton) override;
    void resized() override;

    // Fixes every finding of the group; the status line counts those that were fixed. Answers that
    // count. The page is rebuilt afterwards: the group is gone when this returns.
    int FixAll();
    void ToggleCollapsed();

    SoundDesignController* GetController() const { return mController; }
    TabPresetValidator* GetPage() const { return mPage; }
    juce::ListBox& GetListBox() { return mListBox; }
    juce::TextButton& GetFixAllButton() { return mFixAllButton; }
    juce::ToggleButton& GetToggle() { return mToggle; }
    const juce::Label& GetTitle() const { return mTitle; }
    bool IsFixable() const { return mFixable; }

    std::function<void()> mOnSizeChanged;

private:
    TabPresetValidator* mPage;
    bool mFixable;
    SoundDesignController* mController;
    std::vector<PresetToValidate> mRecords;
    juce::ListBox mListBox;
    int mSavedHeight = 0;
    juce::ToggleButton mToggle;
    juce::TextButton mFixAllButton;
    juce::Label mTitle;
    SDLookAndFeel mLookAndFeel;
};

class TabPresetValidator : public juce::Component, public ObserverSoundDesigner
{
public:
    TabPresetValidator(SoundDesignController* inController, int inWidth, int inHeight);
    ~TabPresetValidator() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void Update(int& ioTabIndex) override;
    void DeselectOtherGroups(GroupPresetToValidate* inGroup);

    std::vector<GroupPresetToValidate*> GetGroups(bool inErrors) const;
    const juce::GroupComponent& GetErrorsBox() const { return mErrorsBox; }
    const juce::GroupComponent& GetWarningsBox() const { return mWarningsBox; }

private:
    void BuildGroups(juce::Component& ioContainer, const ValidationResults& inResults);
    void ClearGroups(juce::Component& ioContainer);
    void LayOutList(juce::GroupComponent& ioBox, juce::Viewport& ioViewport, juce::Component& ioContainer,
                    juce::Rectangle<int> inArea);

    juce::GroupComponent mWarningsBox{"Warnings", "Warnings "};
    juce::GroupComponent mErrorsBox{"Errors", "Errors "};
    juce::Viewport mWarningsViewport;
    juce::Viewport mErrorsViewport;
    juce::Component mWarningsContainer;
    juce::Component mErrorsContainer;
    SoundDesignController* mController;
    SDLookAndFeel mLookAndFeel;
};

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
