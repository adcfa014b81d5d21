#pragma once

#include "PresetBrowser/PlaylistController.h"

#include <string>
#include <utility>
#include <vector>

namespace Norvane::TestSupport {

// Fills a playlist controller's flat list as a reload would, without a database: each playlist is a
// name and the paths of its songs (a song's name is its path's last element, its slot its position).
inline void FillPlaylistEntries(JuceNorvaneLib::PlaylistController& ioController,
                                const std::vector<std::pair<std::string, std::vector<std::string>>>& inPlaylists)
{
    ioController.mPlaylists.clear();
    ioController.mHeaderIndexes.clear();
    ioController.mEntries.clear();
    for (size_t ordinal = 0; ordinal < inPlaylists.size(); ++ordinal)
    {
        const auto& [name, paths] = inPlaylists[ordinal];
        JuceNorvaneLib::PlaylistEntry header;
        header.mIsHeader = true;
        header.mPlaylist.mIndex = static_cast<int32_t>(ordinal);
        header.mPlaylist.mName = name;
        std::vector<JuceNorvaneLib::PlaylistEntry> songs;
        for (size_t slot = 0; slot < paths.size(); ++slot)
        {
            JuceNorvaneLib::PlaylistEntry song;
            song.mSong.mIndex = static_cast<int32_t>(slot);
            song.mSong.mPath = paths[slot];
            song.mSong.mName = paths[slot].substr(paths[slot].find_last_of('/') + 1);
            header.mPlaylist.mPresets.push_back(song.mSong);
            songs.push_back(std::move(song));
        }
        ioController.mPlaylists.push_back({name, static_cast<int32_t>(ordinal), static_cast<int32_t>(paths.size())});
        ioController.mHeaderIndexes.push_back(static_cast<int64_t>(ioController.mEntries.size()));
        ioController.mEntries.push_back(std::move(header));
        for (auto& song : songs)
            ioController.mEntries.push_back(std::move(song));
    }
}

} // namespace Norvane::TestSupport
