#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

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
    };

    // Makes an entry current (-1 clears the current entry); false for an index out of range.
    // Presets are not loaded from playlists yet.
    bool SetCurrentIndex(int32_t inIndex, int32_t inFlags, bool inKeep);
    int32_t GetCurrentIndex() const { return mCurrentIndex; }

    std::vector<Entry> mEntries;
    int32_t mCurrentPlaylistIndex = -1;
    int32_t mNbPlaylists = 0;

private:
    int32_t mCurrentIndex = -1;
};

} // namespace Norvane::JuceNorvaneLib
