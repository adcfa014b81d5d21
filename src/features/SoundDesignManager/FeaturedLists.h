#pragma once

// The featured tab: the draggable preset lists with their counts panel, the featured list panels
// with their XML files, and the tab that puts the source list and two panels side by side.
#include "NTextEditor.h"
#include "SoundDesignManager/ContentWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

// How many presets of each type and of each sound designer a list holds.
class InfoFeatured : public juce::Component
{
public:
    explicit InfoFeatured(SoundDesignController* inController);
    void Reset();
    void AddType(const std::string& inType);
    void RemoveType(const std::string& inType);
    void AddSoundDesigner(const std::string& inName);
    void RemoveSoundDesigner(const std::string& inName);
    void RefreshTypes();
    void RefreshSoundDesigners();
    void paint(juce::Graphics& g) override;
    void resized() override;

    int GetUsefulHeight() const { return mTypeLabel.getHeight() + mDesignerLabel.getHeight(); }
    const std::map<std::string, int>& GetTypeCounts() const { return mTypes; }
    const std::map<std::string, int>& GetDesignerCounts() const { return mDesigners; }
    juce::String GetTypeText() const { return mTypeLabel.getText(); }
    juce::String GetDesignerText() const { return mDesignerLabel.getText(); }

private:
    std::map<std::string, int> mTypes;
    std::map<std::string, int> mDesigners;
    juce::Label mTypeLabel;
    juce::Label mDesignerLabel;
    SoundDesignController* mController;
};

class DraggableListBox;

// Serves a list box the presets of a vector its owner holds.
class DraggableListBoxModel : public juce::ListBoxModel, public juce::Timer
{
public:
    DraggableListBoxModel(DraggableListBox& inList, std::vector<PresetDataId>& inPresets);
    ~DraggableListBoxModel() override;
    int getNumRows() override;
    void paintListBoxItem(int inRow, juce::Graphics& g, int inWidth, int inHeight, bool inSelected) override;
    juce::Component* refreshComponentForRow(int inRow, bool inSelected, juce::Component* inExisting) override;
    void returnKeyPressed(int inLastRowSelected) override;
    void timerCallback() override;

private:
    DraggableListBox& mList;
    std::vector<PresetDataId>& mPresets;
};

// A list of presets that takes drops from the other lists of its tab (copies) and reorders its own.
class DraggableListBox : public juce::ListBox, public juce::DragAndDropTarget, public juce::AsyncUpdater
{
public:
    DraggableListBox(SoundDesignController* inController, InfoFeatured* inInfo);
    ~DraggableListBox() override;

    void SetPresets(std::vector<PresetDataId>* inPresets) { mPresets = inPresets; }
    std::vector<PresetDataId>* GetPresets() const { return mPresets; }
    SoundDesignController* GetController() const { return mController; }
    InfoFeatured* GetInfo() const { return mInfo; }

    void paint(juce::Graphics& g) override;
    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDragMove(const SourceDetails& inDetails) override;
    void itemDragExit(const SourceDetails& inDetails) override;
    void itemDropped(const SourceDetails& inDetails) override;
    void handleAsyncUpdate() override;
    void OnPresetRemoved(const PresetDataId& inPreset);

    // Moves a preset to an insertion index: it ends right before the preset that was at that row.
    static void MovePreset(std::vector<PresetDataId>& ioPresets, int inFrom, int inInsertionIndex);
    // The row boundary a drop at the pointer height lands on.
    int InsertionIndexAt(int inPointerY);
    bool IsInsertionBarShown() const { return mInsertionBar; }
    // Loads a preset into the instrument through the browser.
    void LoadPresetOfRow(int inRow);

private:
    void OnDragMove(const SourceDetails& inDetails);

    bool mDragEntryPending = true;
    bool mInsertionBar = false;
    int mEntryHeight = 0;
    int mPointerHeight = 0;
    SoundDesignController* mController;
    InfoFeatured* mInfo;
    std::vector<PresetDataId>* mPresets = nullptr;
};

// One row: the preset's name and type, a remove button, the start of a drag.
class DraggableListBoxItem : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr const char* kDragDescription = "DraggableListBoxItem";
    DraggableListBoxItem(DraggableListBox& inList, std::vector<PresetDataId>& inPresets, int inRow);
    ~DraggableListBoxItem() override;

    void SetRow(int inRow) { mRow = inRow; }
    int GetRow() const { return mRow; }
    DraggableListBox& GetList() const { return mList; }
    const PresetDataId* GetPreset() const;
    juce::TextButton& GetRemoveButton() { return mRemoveButton; }

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* inButton) override;

private:
    DraggableListBox& mList;
    std::vector<PresetDataId>& mPresets;
    int mRow;
    juce::MouseCursor mCursor;
    juce::TextButton mRemoveButton{"x"};
    SDLookAndFeel mLookAndFeel;
};

// One featured list: title, the list, its counts panel, and its XML file.
class FeaturedPresetList : public juce::Component, public juce::Button::Listener
{
public:
    FeaturedPresetList(SoundDesignController* inController, const std::string& inTitle);
    ~FeaturedPresetList() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* inButton) override;
    // Reads a featured list file: the list and the counts are replaced. False when the file cannot
    // be read.
    bool ImportFeatured(const std::string& inPath);
    // Writes the list as a featured list file, replacing the file; false when it cannot be written.
    bool ExportFeatured(const std::string& inPath);

    std::vector<PresetDataId>& GetPresetList() { return mPresets; }
    DraggableListBox& GetList() { return mList; }
    InfoFeatured& GetInfo() { return mInfo; }
    juce::TextEditor& GetTitle() { return mTitle; }
    juce::TextButton& GetInfosButton() { return mInfosButton; }

private:
    std::unique_ptr<juce::FileChooser> mChooser;
    SoundDesignController* mController;
    InfoFeatured mInfo;
    juce::TextButton mImportButton{"Import"};
    juce::TextButton mExportButton{"Export"};
    NTextEditor mTitle;
    std::vector<PresetDataId> mPresets;
    std::unique_ptr<DraggableListBoxModel> mModel;
    DraggableListBox mList;
    SDLookAndFeel mLookAndFeel;
    juce::TextButton mInfosButton{"Infos"};
};

// The "Featured" page: the pack's selection on the left, "Candidate" and "Featured" on the right.
class TabOrganize : public juce::Component, public ObserverSoundDesigner, public juce::DragAndDropContainer
{
public:
    explicit TabOrganize(SoundDesignController* inController);
    ~TabOrganize() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void Update(int& ioTabIndex) override;

    DraggableListBox& GetSourceList() { return mSourceList; }
    FeaturedPresetList& GetFeatured() { return mFeatured; }
    FeaturedPresetList& GetCandidate() { return mCandidate; }

private:
    SoundDesignController* mController;
    juce::DropShadow mShadow{juce::Colour(0xff808080u), 3, {0, 0}};
    FeaturedPresetList mFeatured;
    FeaturedPresetList mCandidate;
    // The controller's selection as of the last notification for this page (the job that fills
    // the selection runs on the worker: the list works on this copy).
    std::vector<PresetDataId> mSourcePresets;
    std::vector<PresetDataId> mLoadedSelection;
    DraggableListBox mSourceList;
    std::unique_ptr<DraggableListBoxModel> mSourceModel;
};

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
