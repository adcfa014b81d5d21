#pragma once

#include "Preset/PresetData.h"
#include "Preset/SavePopupListener.h"
#include "widgets/PendingWidget.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;
class PresetBrowserController;
class PlaylistController;
class PresetSavePopup;

// The playlist view of the preset browser: its entries are those of the browser's playlist
// controller, which knows it as its view while it exists. Its own drawing and editing are not
// built yet: the editing operations keep what they were asked. The browser's keyboard shortcuts
// for playlists reach the browser controller through its key handling.
class PlaylistComponent : public PendingWidget, public SavePopupListener, public juce::DragAndDropTarget
{
public:
    PlaylistComponent(const std::string& inTitle, PresetBrowserController* inController, int32_t inSlot = 0);
    ~PlaylistComponent() override;

    // Whether the view is on screen, and whether an entry's row shows in it (the view has no
    // scrolling of its own yet: every entry of the list shows while the view does).
    virtual bool IsViewShowing() const { return isShowing(); }
    virtual bool IsRowShowing(int32_t inIndex) const;

    // The selected entries (indices of the controller's flat list).
    const std::set<int32_t>& GetSelection() const { return mSelection; }
    void SetSelection(std::set<int32_t> inIndices) { mSelection = std::move(inIndices); }
    // The copy buffer of Ctrl+C: a set of entry indices and its filled mark.
    std::set<int32_t> mCopyBuffer;
    bool mCopyBufferFilled = false;

    // Asks for confirmation and deletes the selected songs or playlists.
    virtual void DeleteCurrentSelection() { ++mDeleteRequests; }
    // Pastes the copied entries after an entry.
    virtual void PasteSelection(int32_t inAfter, const std::set<int32_t>& inEntries, bool inFilled, bool /*inCopy*/)
    {
        mPasteRequests.push_back({inAfter, inEntries, inFilled});
    }
    // Duplicates the selected songs or playlists.
    virtual void DuplicateSelection() { ++mDuplicateRequests; }
    struct PasteRequest
    {
        int32_t mAfter;
        std::set<int32_t> mEntries;
        bool mFilled;
    };
    int32_t mDeleteRequests = 0;
    int32_t mDuplicateRequests = 0;
    std::vector<PasteRequest> mPasteRequests;

    // Scrolls the view so that the entry shows (-1: nothing).
    virtual void ScrollToIndex(int32_t inIndex) { mScrolledIndex = inIndex; }
    int32_t GetScrolledIndex() const { return mScrolledIndex; }

    // What the playlist controller tells its view. The items are the controller's entries; the view
    // keeps the marks until it draws them.
    virtual void RemoveAllItems() { mSelection.clear(); }
    virtual void RebuildItems() { ++mRebuilds; }
    virtual void SetCurrentEntry(int32_t inIndex, bool /*inScroll*/) { mCurrentEntry = inIndex; }
    // Marks the entry selected (-1 clears).
    virtual void SetSelectedIndex(int32_t inIndex)
    {
        SetSelection(inIndex >= 0 ? std::set<int32_t>{inIndex} : std::set<int32_t>{});
    }
    // Scrolls to the entry; answers the entry's top in the view.
    virtual int32_t GetItemY(int32_t inIndex)
    {
        ScrollToIndex(inIndex);
        return 0;
    }
    // The view's message popup with an "Ok" button.
    virtual void ShowMessage(const std::string& inTitle, const std::string& inText)
    {
        mMessages.emplace_back(inTitle, inText);
    }
    // The "Fold Playlists Filter" button stays disabled until the controller has started.
    virtual void EnableFoldPlaylistsFilter() { mFoldEnabled = true; }
    int32_t mRebuilds = 0;
    int32_t mCurrentEntry = -1;
    bool mFoldEnabled = false;
    std::vector<std::pair<std::string, std::string>> mMessages;

    bool keyPressed(const juce::KeyPress& inKey) override;

    // Finds the save popup and the message popup of the GUI (either may be absent).
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    // Saves the first selected song's preset as an ordinary preset: posts SaveEntryAsPreset, which
    // opens the save popup for it (nothing when the first selected entry is no song).
    virtual void SaveSelectedAsPreset();
    // The posted step: the current song's edited preset, or the song's playlist copy read from its
    // file, goes into the save popup; a preset without a name or bank is an error.
    void SaveEntryAsPreset(int32_t inEntry);
    // The save popup's confirmation: the preset is saved under that identity as a user preset that
    // is no playlist copy.
    void PopupSaveOk(const PresetDataId& inIdentity) override;
    const PresetData& GetPresetToSave() const { return mPresetToSave; }

    // Presets dragged from the browser's result list ("ROW_PRESET_DRAG") become songs (AddDroppedPresets).
    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDropped(const SourceDetails& inDetails) override;
    // Adds preset files as songs: before the selected song, at the end of the selected playlist, else at
    // the end of the last playlist. False when there is no such playlist or it is full.
    bool AddDroppedPresets(const std::vector<std::string>& inPaths);

    // A header row's rename box was validated with Return: the playlist takes the typed name, in a
    // task posted to run after the key's callback (the rename rebuilds the rows).
    virtual void PlaylistButtonTextValidated(int32_t inPlaylistNumber);

    template <typename... Inputs>
    static PlaylistComponent* Create(rapidxml::xml_node<char>*, const std::string& inTitle, Inputs&&...)
    {
        return new PlaylistComponent(inTitle, nullptr);
    }

private:
    PresetBrowserController* mController; // not owned
    PresetSavePopup* mSavePopup = nullptr;   // not owned
    MessagePopup* mMessagePopup = nullptr;   // not owned
    PresetData mPresetToSave;
    std::set<int32_t> mSelection;
    int32_t mScrolledIndex = -1;
};

} // namespace Norvane::JuceNorvaneLib
