#pragma once

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// A playlist of that name holding its songs as the store keeps them: each song a preset copy in a
// folder of its own below the playlist's folder.
inline void MakePlaylistOfCopies(Norvane::JuceNorvaneLib::PlaylistController& ioPlaylists, const std::string& inName,
                                 const std::vector<std::string>& inSongs)
{
    namespace fs = std::filesystem;
    using Norvane::JuceNorvaneLib::PresetData;
    const int32_t ordinal = static_cast<int32_t>(ioPlaylists.GetPlaylists().size());
    ioPlaylists.CreateOrRenamePlaylist(inName, ordinal, true, false);
    std::vector<std::string> copies;
    for (const std::string& song : inSongs)
    {
        PresetData copy;
        copy.mId.mName = song;
        copy.mId.mPackName = "Bank";
        copy.mId.mInstrumentIndex = 28;
        copy.mId.mType = "Piano";
        copy.mId.mPlaylistPreset = 1;
        const fs::path path = fs::path(ioPlaylists.GetPlaylistsFolder()) / inName /
                              ("00000000" + std::to_string(10 + copies.size())) / song;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(PresetData::WritePresetFile(path.string(), copy));
        copies.push_back(path.string());
    }
    ioPlaylists.PlacePresets(copies, ordinal, 0, true);
}

// Runs a store change in a child process killed (SIGKILL) at its n-th store step, for n = 1, 2, ...
// until it completes. Before each run inRestore puts the store back; the child starts an instance
// of its own (inStart: the parent's connections are not the child's to use) and runs inChange;
// then inCheck(completed) starts again in the parent and looks at what the run left. Answers the
// kills made.
inline int KillAtEveryStoreStep(const std::function<void()>& inRestore, const std::function<void()>& inStart,
                                const std::function<void()>& inChange, const std::function<void(bool)>& inCheck)
{
    using Norvane::JuceNorvaneLib::PlaylistController;
    for (int step = 1; step < 100; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        inRestore();
        const pid_t child = ::fork();
        if (child == 0)
        {
            inStart();
            int reached = 0;
            PlaylistController::sStoreStepHook = [&](const char*) {
                if (++reached == step)
                    ::raise(SIGKILL);
            };
            inChange();
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        const bool completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        EXPECT_TRUE(completed || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) << status;
        inCheck(completed);
        if (completed)
            return step - 1;
    }
    ADD_FAILURE() << "the change never completed";
    return 0;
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
