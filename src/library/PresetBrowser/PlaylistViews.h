#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The views of the playlists as the playlist controller sees them: interfaces only, answered by
// the drawn views (the browser's playlists panel, the live panel) from their own state.

// The playlists panel of the browser.
class PlaylistView
{
public:
    virtual ~PlaylistView() = default;

    // Whether the view is on screen, and whether an entry's line shows in it (not folded away).
    virtual bool IsViewShowing() const = 0;
    virtual bool IsRowShowing(int32_t inIndex) const = 0;
    // Drops every line, the selection and the clipboard.
    virtual void RemoveAllItems() = 0;
    // Rebuilds every line from the controller's entries.
    virtual void RebuildItems() = 0;
    // The controller's current entry changed.
    virtual void SetCurrentEntry(int32_t inIndex, bool inScroll) = 0;
    // The controller selected an entry (-1: none).
    virtual void SetSelectedIndex(int32_t inIndex) = 0;
    // Scrolls the entry into view; answers the line's top (0 when there is none).
    virtual int32_t GetItemY(int32_t inIndex) = 0;
    // Tells the user about a refusal of the controller.
    virtual void ShowMessage(const std::string& inTitle, const std::string& inText) = 0;
    // The fold button of the panel works once the controller has read its playlists.
    virtual void EnableFoldPlaylistsFilter() = 0;

    // The edits of the selection that the browser's keys run (Delete, copy, paste, duplicate): the
    // view's selected entries and its clipboard, entry indexes of the controller's list.
    virtual const std::set<int32_t>& GetSelection() const = 0;
    virtual const std::set<int32_t>& GetClipboard() const = 0;
    virtual void CopySelection() = 0;
    // Copies (inCopy) or moves the entries after entry inTarget; false when refused.
    virtual bool PasteSelection(int32_t inTarget, const std::set<int32_t>& inEntries, bool inCopy, bool inRefill) = 0;
    virtual void DuplicateSelection() = 0;
    virtual void DeleteCurrentSelection() = 0;
};

// The live panel: the current playlist's songs, large, for the stage.
class PlaylistLiveView
{
public:
    virtual ~PlaylistLiveView() = default;

    // Rebuilds the songs from the controller's current playlist; Clear empties the panel.
    virtual void Rebuild() = 0;
    virtual void Clear() = 0;
    virtual void ScrollToIndex(int32_t inEntryIndex) = 0;
    virtual void HighlightEntry(int32_t inEntryIndex) = 0;
    virtual void SetCurrentIndex(int32_t inEntryIndex) = 0;
};

} // namespace Norvane::JuceNorvaneLib
