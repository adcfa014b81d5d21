#pragma once

#include "Preset/PresetData.h"
#include "Preset/SavePopupListener.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/PlaylistViews.h"
#include "widgets/SCList.h"
#include "widgets/playlists/PlaylistDetailButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;
class PresetBrowserController;
class PlaylistController;
class PresetBrowserResultList;
class PresetSavePopup;
class ZoomableComponent;
class PlaylistComponent;

// The playlists panel of the preset browser: every playlist of the browser's playlist controller
// as a header line followed by a line per song, foldable per playlist, with its own multiple
// selection, the current song marked, in-place renames, a context menu (copy, paste, delete,
// duplicate, save as preset, export), import, and drag and drop of songs, playlists and of rows
// of the browser's result list. It never edits the playlists itself: every change goes to the
// playlist controller, which rebuilds the lines afterwards (RebuildItems). Edits started by a
// menu, a popup button or a drop are posted and run once that event has returned; they carry
// paths and names, never lines, and look the entries up again when they run. Message thread only.
class PlaylistComponent : public SCList, public SavePopupListener, public juce::DragAndDropTarget, public PlaylistView
{
public:
    static constexpr int32_t kMaxSongsPerPlaylist = 128;
    static constexpr const char* kDragSongs = "DRAG_PRESETS";
    static constexpr const char* kDragPlaylists = "DRAG_PLAYLIST";
    static constexpr const char* kWarnDuplicationPreference = "Pref_WarnAboutPresetDuplication";

    PlaylistComponent(const std::string& inName, PresetBrowserController* inController, int32_t inSkipInit = 0);
    ~PlaylistComponent() override;

    // The creator of "playlistcomponent": colours and the lines' button attributes.
    static PlaylistComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext,
                                     PresetBrowserController* inController, int32_t inSkipInit);

    // ---- What the playlist controller and the browser ask of the view ----

    // Whether the view is on screen, and whether an entry's line shows in it (not folded away).
    bool IsViewShowing() const override { return isShowing(); }
    bool IsRowShowing(int32_t inIndex) const override;
    // Drops every line, the selection and the clipboard.
    void RemoveAllItems() override;
    // Rebuilds every line from the controller's entries.
    void RebuildItems() override;
    // The controller's current entry changed.
    void SetCurrentEntry(int32_t inIndex, bool /*inScroll*/) override { SetCurrentItem(inIndex, true); }
    // The controller selected an entry (-1: none).
    void SetSelectedIndex(int32_t inIndex) override { SelectEntry(inIndex); }
    // Scrolls the entry into view; answers the line's top (0 when there is none).
    int32_t GetItemY(int32_t inIndex) override;
    // The message popup with an "Ok" button (the controller's refusals).
    void ShowMessage(const std::string& inTitle, const std::string& inText) override;
    // The fold button of the panel works once the controller has read its playlists.
    void EnableFoldPlaylistsFilter() override;

    void SetCurrentItem(int inIndex, bool inNotify) override;
    void ClearCurrentItem();
    void SelectEntry(int32_t inIndex);
    void ScrollToItem(int32_t inIndex);
    int32_t GetScrolledIndex() const { return mScrolledIndex; }
    // The line of an entry: a PlaylistDetailComponent for a header, a PresetsDetailComponent for a song.
    EditableButton* GetRow(int32_t inIndex) const;
    PlaylistDetailComponent* GetHeaderRow(int32_t inIndex) const;
    PresetsDetailComponent* GetSongRow(int32_t inIndex) const;
    // What the tree reads of a line: whether it is a header, the number of its playlist (-1 for
    // none), a song line's preset copy path ("" for a header).
    static bool IsHeaderRow(const EditableButton* inRow);
    static int32_t PlaylistOfRow(const EditableButton* inRow);
    static std::string SongPathOfRow(const EditableButton* inRow);
    // Whether a point of a header line lies on its fold button.
    static bool IsInExpandButton(const EditableButton& inRow, juce::Point<int> inPosition);
    PresetBrowserController* GetBrowserController() const { return mBrowserController; }
    // The line of the entry the controller selected last; null when none.
    EditableButton* GetSelectedItem() const { return GetRow(mSelectedEntry); }

    // ---- Selection, folding ----

    const std::set<int32_t>& GetSelection() const override { return mSelection; }
    void SetSelection(std::set<int32_t> inIndices);
    int32_t GetSelectionAnchor() const { return mSelectionAnchor; }
    const std::set<int32_t>& GetClipboard() const override { return mClipboard; }
    bool IsExpanded(int32_t inPlaylist) const;
    bool ToggleFold(int32_t inPlaylist);
    bool ApplyFold(int32_t inPlaylist);
    void UpdateItemStates();
    // "ShowOrHideRenumberPlaylists": 1 while a playlist's number differs from its position.
    void UpdateRenumberIndicator();
    int32_t GetRenumberIndicator() const { return mRenumberIndicator; }

    // ---- Editing ----

    // How a menu is shown: JUCE's asynchronous menu at the mouse; the chosen id (0 when dismissed)
    // goes to the callback. Replaceable (tests pick an item of the menu handed over).
    using MenuLauncher = std::function<void(const juce::PopupMenu&, std::function<void(int)>)>;
    void SetMenuLauncher(MenuLauncher inLauncher) { mMenuLauncher = std::move(inLauncher); }
    // How a file is chosen: JUCE's asynchronous native dialog (title, patterns, save or open); the
    // chosen file, or no file when cancelled, goes to the callback. Replaceable like the menu.
    using FileLauncher = std::function<void(const std::string&, const std::string&, bool,
                                            std::function<void(const juce::File&)>)>;
    void SetFileLauncher(FileLauncher inLauncher) { mFileLauncher = std::move(inLauncher); }

    // The right-click menu of a line (shown asynchronously; the choice runs in its callback).
    void ShowContextMenu(int32_t inRow);
    // The menu's items for a line (id, text, enabled), separators with id 0.
    struct MenuItem
    {
        int32_t mId;
        std::string mText;
        bool mEnabled;
    };
    std::vector<MenuItem> BuildContextMenu(int32_t inRow);
    void HandleContextMenuChoice(int32_t inId, int32_t inPasteTarget);
    void CopySelection() override { mClipboard = mSelection; }
    // Copies (inCopy) or moves the entries after entry inTarget; refused (false) when a playlist
    // would hold more than 128 songs. The work is posted.
    bool PasteSelection(int32_t inTarget, const std::set<int32_t>& inEntries, bool inCopy, bool inRefill) override;
    void DuplicateSelection() override;
    void DeleteCurrentSelection() override;
    void ConfirmResetIndexes();
    virtual void SaveSelectedAsPreset();
    // The posted step of SaveSelectedAsPreset: the song at that entry goes into the save popup.
    void SaveEntryAsPreset(int32_t inEntry);
    void PopupSaveOk(const PresetDataId& inIdentity) override;
    const PresetData& GetPresetToSave() const { return mPresetToSave; }
    void ExportSelectedPlaylists();
    void ImportInPlaylists();
    // The import of a chosen file (a playlist archive or a preset file); false on an error.
    bool ImportFile(const std::string& inPath);
    bool IsSingleSongSelected() const;
    bool IsOnlyPlaylistsSelected() const;
    // A header line's rename was confirmed (a song line renames its song itself).
    virtual void PlaylistButtonTextValidated(int32_t inPlaylist, const std::string& inText);
    // Opens the rename editor of a line (posted by a double-click).
    void StartRename(int32_t inRow, juce::Point<int> inPosition);
    // The slot "CreateNewPlaylist".
    void CreateNewPlaylist();

    // ---- Drag and drop ----

    // The entry after which a drop at a point of the list goes; -1 above the first line.
    int32_t ItemIndexAtPosition(juce::Point<int> inPosition) const;
    // The entry after which entries dropped at a point go; -2 when the drop is not allowed.
    int32_t ComputeDropIndex(juce::Point<int> inPosition, const std::set<int32_t>& inEntries, bool inCopy) const;
    // Presets dragged from the result list dropped at a point: they become songs of the playlist
    // there. False when nothing was added.
    bool DropPresets(juce::Point<int> inPosition, const std::vector<std::string>& inPaths);
    int32_t GetDropTargetHeader() const { return mDropTargetHeader; }
    bool IsDraggingLineShown() const { return mDraggingLine.isVisible(); }

    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails&) override {}
    void itemDragMove(const SourceDetails& inDetails) override;
    void itemDragExit(const SourceDetails& inDetails) override;
    void itemDropped(const SourceDetails& inDetails) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    // ---- Component ----

    bool keyPressed(const juce::KeyPress& inKey) override;
    void visibilityChanged() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintForeground(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                       const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    juce::Colour mHighlightColour{0x00000000u};
    juce::Colour mTextColourActive{0x00000000u};
    juce::Colour mSeparatorColour{0x00000000u};
    ButtonIconAttributes mItemAttributes;
    bool mHasItemAttributes = false;
    int32_t mItemFontHeight = 0;
    int32_t mTextX = 0;
    // Heights of a header line and of a song line in unscaled pixels of the GUI file ("playlist-height",
    // "preset-height"); the lines are these times the view scale.
    int32_t mPlaylistHeight = 88;
    int32_t mPresetHeight = 71;

    // The fold glyphs of a header line: folded, unfolded.
    static constexpr const char* kExpandCollapsed = "\xEF\x83\x9A"; // U+F0DA
    static constexpr const char* kExpandUnfolded = "\xEF\x83\x97";  // U+F0D7

protected:
    PlaylistController* Playlists() const;
    // The view scale used for the lines: the component's scale, 1 when it is not a positive number.
    float ViewScale() const;
    // The lines' heights in pixels at the view scale.
    int HeaderLineHeight() const;
    int SongLineHeight() const;
    // Position (among the controller's playlists) of the playlist that holds an entry; -1 above the
    // first header.
    int32_t PlaylistOfEntry(int32_t inEntry) const;
    int32_t HeaderRowOf(int32_t inPlaylist) const;
    int32_t PlaylistCount() const;
    int32_t SongCountOf(int32_t inPlaylist) const;
    std::string PlaylistNameOf(int32_t inPlaylist) const;
    bool IsHeaderEntry(int32_t inEntry) const;
    // Runs work later on the message thread while this view still exists.
    void Post(const char* inWhat, std::function<void(PlaylistComponent&)> inWork);
    // The preset paths of the rows a result list drags (rows outside the result or without a name
    // or bank are left out).
    std::vector<std::string> DraggedPresetPaths(const PresetBrowserResultList& inList) const;
    void ShowDuplicationWarning();
    void ApplyRowStyle(EditableButton& ioRow, bool inHeader);
    void PlaceDraggingLine(int32_t inY);
    // Opens the file dialog; the callback runs while this view still exists.
    void ChooseFile(const std::string& inTitle, const std::string& inPatterns, bool inSave,
                    std::function<void(PlaylistComponent&, const juce::File&)> inDone);
    void StartRowDrag(EditableButton& ioRow, const juce::MouseEvent& inEvent);

    PresetBrowserController* mBrowserController; // not owned
    uint32_t mSkipInit = 0;
    int32_t mDropTargetHeader = -1;
    std::set<int32_t> mSelection;
    int32_t mSelectionAnchor = -1;
    std::set<int32_t> mClipboard;
    DeclarativeUI::SmartComponent mDraggingLine;
    MessagePopup* mMessagePopup = nullptr;   // not owned
    PresetSavePopup* mSavePopup = nullptr;   // not owned
    PresetData mPresetToSave;
    ZoomableComponent* mZoomable = nullptr; // not owned
    Button* mFoldButton = nullptr;           // not owned
    DeclarativeUI::SignalInt mSigShowOrHideRenumber;
    DeclarativeUI::SignalInt mSigSelectionChanged;
    DeclarativeUI::SignalVoid mSigItemDropped;
    DeclarativeUI::SignalVoid mSigPlaylistAdded;
    std::vector<bool> mExpanded;
    int32_t mSelectedEntry = -1;
    int32_t mScrolledIndex = -1;
    int32_t mRenumberIndicator = 0;
    std::unique_ptr<juce::FileChooser> mFileChooser;
    MenuLauncher mMenuLauncher;
    FileLauncher mFileLauncher;
};

// The playlists panel that the controller shows, when it is this widget; null otherwise.
PlaylistComponent* FindPlaylistComponent(const PlaylistController& inController);

} // namespace Norvane::JuceNorvaneLib
