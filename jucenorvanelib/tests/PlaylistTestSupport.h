#pragma once

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace playlisttest {

// A preset file in the library under the folder's "presets" (a piano of the product with two
// styles), with its database row; answers its stored path.
inline std::string AddLibraryPreset(Norvane::JuceNorvaneLib::PresetBrowserController& ioBrowser,
                                    const std::string& inFolder, const std::string& inBank, const std::string& inName,
                                    bool inFactory = false)
{
    namespace fs = std::filesystem;
    using Norvane::JuceNorvaneLib::PresetData;
    const fs::path path = fs::path(inFolder) / "presets" / (inFactory ? "Factory" : "User") / inBank / inName;
    PresetData preset;
    preset.mId.mName = inName;
    preset.mId.mPackName = inBank;
    preset.mId.mSoundDesigner = "Designer";
    preset.mId.mIsFactory = inFactory;
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mType = "Piano";
    preset.mId.mStyles = {"Bright", "Dark"};
    preset.mFloatMap["Gain"] = 0.25f;
    fs::create_directories(path.parent_path());
    EXPECT_TRUE(PresetData::WritePresetFile(path.string(), preset));
    const std::string stored = Norvane::JuceNorvaneLib::NormalizePresetPath(path.string());
    ioBrowser.AddOrUpdatePreset(preset.mId, stored, 0, true);
    return stored;
}

// Playlists named A, B, ... holding library presets (bank "Bank") of those names.
inline void MakePlaylists(Norvane::JuceNorvaneLib::PresetBrowserController& ioBrowser, const std::string& inFolder,
                          const std::vector<std::vector<std::string>>& inSongs)
{
    Norvane::JuceNorvaneLib::PlaylistController& playlists = ioBrowser.GetPlaylistController();
    int32_t ordinal = 0;
    for (const auto& songs : inSongs)
    {
        const std::string name(1, static_cast<char>('A' + ordinal));
        playlists.CreateOrRenamePlaylist(name, ordinal, true, false);
        std::vector<std::string> paths;
        for (const std::string& song : songs)
            paths.push_back(AddLibraryPreset(ioBrowser, inFolder, "Bank", song));
        playlists.AppendPresets(paths, ordinal, true);
        ++ordinal;
    }
}

// The entries as "#" + playlist name for a header, the song's name for a song.
inline std::vector<std::string> EntryNames(const Norvane::JuceNorvaneLib::PlaylistController& inPlaylists)
{
    std::vector<std::string> names;
    for (const Norvane::JuceNorvaneLib::PlaylistEntry& entry : inPlaylists.GetEntries())
        names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
    return names;
}

} // namespace playlisttest
