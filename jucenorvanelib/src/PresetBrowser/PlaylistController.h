#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PlaylistComponent;

// The playlists and concerts of the preset browser.
class PlaylistController
{
public:
    // Sets the process-wide playlist file path; no playlist file is kept yet.
    static void InitPlaylistFilePath();

    // One line of the flat list: a playlist's header or one of its songs.
    struct Entry
    {
        bool mIsHeader = false;
        int32_t mPlaylistIndex = -1;
        std::string mName;
        std::string mPresetFilePath; // the playlist copy of a song's preset
    };

    // Converts a legacy playlist file; false when there is none (no legacy file is kept yet).
    bool LoadLegacyPlaylists() { return false; }
    // Loads the playlists and concerts from the database; nothing is kept there yet.
    void Init() { ++mInitCount; }
    int32_t GetInitCount() const { return mInitCount; }

    // Makes an entry current (-1 clears the current entry); false for an index out of range.
    // Presets are not loaded from playlists yet.
    bool SetCurrentIndex(int32_t inIndex, int32_t inFlags, bool inKeep);
    int32_t GetCurrentIndex() const { return mCurrentIndex; }
    // The index of the first entry with that name; -1 when there is none or the name is empty.
    int32_t FindEntryByName(const std::string& inName) const;
    // A copy of the entry; an empty entry for an index out of range.
    Entry GetEntry(int32_t inIndex) const;

    // What a playlist song keeps of its preset: mFilePath is where a playlist copy of the preset is
    // saved (empty for a header or no current entry).
    struct PresetInfo
    {
        std::string mFilePath;
    };
    PresetInfo GetCurrentPresetInfo() const;

    // The playlist view while one exists (not owned; the view registers and leaves itself).
    void SetPlaylistView(PlaylistComponent* inView) { mView = inView; }
    PlaylistComponent* GetPlaylistView() const { return mView; }
    // Whether the playlist view exists and is on screen.
    bool IsViewShowing() const;
    // Selects an entry in the views (-1 clears); an index out of range clears too.
    void SetSelectedIndex(int32_t inIndex);
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    // Scrolls the views to an entry.
    void ScrollViewsToIndex(int32_t inIndex);
    // The name of the playlist that holds the selected entry; empty when none is selected.
    std::string GetSelectedPlaylistName() const;
    // The name of the playlist that holds an entry (its header's name).
    std::string GetPlaylistNameOfEntry(int32_t inIndex) const;
    // Move the current entry: songs skip playlist headers; playlists move to the first song of
    // the next or previous playlist that has one. Nothing moves past either end.
    void SelectNextSong();
    void SelectPreviousSong();
    void SelectNextPlaylist();
    void SelectPreviousPlaylist();

    std::vector<Entry> mEntries;
    int32_t mCurrentPlaylistIndex = -1;
    int32_t mNbPlaylists = 0;

private:
    // The first song entry from inStart on, walking by inStep; -1 when none.
    int32_t FindSong(int32_t inStart, int32_t inStep) const;

    PlaylistComponent* mView = nullptr;
    int32_t mSelectedIndex = -1;
    int32_t mCurrentIndex = -1;
    int32_t mInitCount = 0;
};

} // namespace Norvane::JuceNorvaneLib
