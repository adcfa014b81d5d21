/*
 * Moves the current position through a flat list of entries in which each playlist is a header
 * followed by its songs. The next, previous, path and MIDI program calls work out an entry index
 * and hand it to SetCurrentIndex, which may save the song being left, loads the new one and
 * updates the views. mCurrentIndex is the position shared by them, with -1 for none;
 * mSelectedIndex is a separate highlight that loads nothing.
 */
#include "PresetBrowser/PlaylistController.h"

#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PlaylistViews.h"

#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// Clears the re-entrance mark however the guarded call ends.
struct ChangingCurrentGuard
{
    explicit ChangingCurrentGuard(bool& ioFlag)
        : mFlag(ioFlag)
    {
        mFlag = true;
    }
    // Sets the flag to false rather than to its earlier value, so a guard may only be made while
    // the flag is false. SetCurrentIndex checks that first.
    ~ChangingCurrentGuard() { mFlag = false; }
    bool& mFlag;
};

} // namespace

bool PlaylistController::SetCurrentIndex(int32_t inEntryIndex, bool inKeepPrevious, bool inNoLoad)
{
    // -1 is accepted and means no current entry. A call made while another is still running, for
    // example from a view reacting to the change, is refused and changes nothing.
    if (inEntryIndex < -1 || inEntryIndex >= static_cast<int32_t>(mEntries.size()) || mChangingCurrent)
        return false;
    ChangingCurrentGuard guard(mChangingCurrent);

    // Must run before mCurrentIndex moves, because SaveCurrentSongPreset checks the entry at that
    // index. Choosing the current entry again saves nothing.
    if (InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex && inEntryIndex != mCurrentIndex &&
        !inKeepPrevious && mCurrentIndex != -1)
        SaveCurrentSongPreset();

    if (inEntryIndex >= 0)
    {
        const PlaylistEntry& entry = mEntries[static_cast<size_t>(inEntryIndex)];
        if (entry.mIsHeader || !mBrowserController)
        {
            // A header is shown as current, the current song stays.
        }
        else if (inNoLoad)
        {
            mCurrentIndex = inEntryIndex;
        }
        else
        {
            if (mPresetManager)
                mPresetManager->BeginPresetChange(0);
            // Set before the load, so code that runs during LoadPreset already finds the new
            // index.
            mCurrentIndex = inEntryIndex;
            // A copy, so the path stays valid even if mEntries is rebuilt during the load.
            const std::string path = entry.mSong.mPath;
            mBrowserController->LoadPreset(0, path, false);
        }
    }
    else
    {
        mCurrentIndex = -1;
    }

    // After a change to -1 this scrolls nothing, since mCurrentIndex, its fallback, is then -1
    // too.
    ScrollViewsToIndex(inEntryIndex);
    if (mPlaylistComponent)
        mPlaylistComponent->SetCurrentEntry(inEntryIndex, true);
    if (mLivePanel)
        mLivePanel->SetCurrentIndex(inEntryIndex);
    return true;
}

bool PlaylistController::SelectEntryByPath(const std::string& inPath)
{
    const int32_t index = FindEntryByPath(inPath);
    if (index < 0)
        return false;
    SetCurrentIndex(index, false, false);
    return true;
}

void PlaylistController::SetSelectedIndex(int32_t inEntryIndex)
{
    if (inEntryIndex >= static_cast<int32_t>(mEntries.size()))
        return;
    // Every negative index becomes -1, which clears the highlight, while an index past the end
    // leaves the old one in place.
    mSelectedIndex = inEntryIndex < 0 ? -1 : inEntryIndex;
    if (mPlaylistComponent)
        mPlaylistComponent->SetSelectedIndex(mSelectedIndex);
    if (mLivePanel)
        mLivePanel->HighlightEntry(mSelectedIndex);
}

void PlaylistController::ScrollViewsToIndex(int32_t inEntryIndex)
{
    int32_t index = inEntryIndex;
    if (index == -1)
    {
        index = mCurrentIndex;
        if (index == -1)
            return;
    }
    if (index < 0 || index >= static_cast<int32_t>(mEntries.size()))
        return;
    if (mPlaylistComponent)
        mPlaylistComponent->GetItemY(index);
    if (mLivePanel)
        mLivePanel->ScrollToIndex(index);
}

bool PlaylistController::SelectNextSong()
{
    int32_t i = mCurrentIndex;
    // Headers are stepped over one by one. With header, song, header, song and current index 1,
    // entry 2 is passed and entry 3 is loaded. From -1 the search starts at entry 0.
    while (i + 1 < static_cast<int32_t>(mEntries.size()))
    {
        if (!mEntries[static_cast<size_t>(i + 1)].mIsHeader)
            return SetCurrentIndex(i + 1, false, false);
        mCurrentIndex = i + 1;
        ++i;
    }
    return false;
}

void PlaylistController::SelectPreviousSong()
{
    // Capped at the list size, so that i - 1 is a valid entry even when the index lies past the
    // end. With -1 or 0 the loop does not run.
    int32_t i = std::min(mCurrentIndex, static_cast<int32_t>(mEntries.size()));
    while (i > 0)
    {
        if (!mEntries[static_cast<size_t>(i - 1)].mIsHeader)
        {
            SetCurrentIndex(i - 1, false, false);
            return;
        }
        mCurrentIndex = i - 1;
        --i;
    }
}

void PlaylistController::SelectNextPlaylist()
{
    const int32_t count = static_cast<int32_t>(mPlaylists.size());
    if (count == 0)
        return;
    // Only the starting point wraps: with three playlists, current 2 gives 3, which becomes 0. The
    // search then runs to the last playlist and does not come round again.
    int32_t start = GetPlaylistIndexOfEntry(mCurrentIndex) + 1;
    if (start >= count)
        start = 0;
    // Playlists without songs are skipped, because the entry after their header is not one of
    // their songs.
    for (int32_t p = start; p < count; ++p)
        if (GetPlaylistRow(p).mSongCount != 0 && GetHeaderEntryIndex(p) >= 0)
        {
            SetCurrentIndex(GetHeaderEntryIndex(p) + 1, false, false);
            return;
        }
}

void PlaylistController::SelectPreviousPlaylist()
{
    const int32_t count = static_cast<int32_t>(mPlaylists.size());
    if (count == 0)
        return;
    const int32_t current = GetPlaylistIndexOfEntry(mCurrentIndex);
    // From the first playlist, or from none, the search starts at the last one; from playlist 2 it
    // starts at 1. It goes down to 0 without wrapping.
    const int32_t start = current <= 0 ? count - 1 : std::min(current - 1, count - 1);
    for (int32_t p = start; p >= 0; --p)
        if (GetPlaylistRow(p).mSongCount != 0 && GetHeaderEntryIndex(p) >= 0)
        {
            SetCurrentIndex(GetHeaderEntryIndex(p) + 1, false, false);
            return;
        }
}

std::pair<std::string, std::string> PlaylistController::GetCurrentSongLabel() const
{
    if (mCurrentIndex == -1)
        return {};
    const int32_t header = GetHeaderEntryIndex(GetPlaylistIndexOfEntry(mCurrentIndex));
    const std::string playlist = header >= 0 ? mEntries[static_cast<size_t>(header)].mPlaylist.mName : std::string();
    const int32_t song = GetCurrentSongIndex();
    if (song == -1)
        return {playlist, "No preset"};
    // Songs count from 0 behind their header: header 4 and song 2 give entry 7. The sum is made in
    // 64 bits so it cannot overflow before the range check.
    const int64_t index = static_cast<int64_t>(header) + song + 1;
    if (header < 0 || index >= static_cast<int64_t>(mEntries.size()) || mEntries[static_cast<size_t>(index)].mIsHeader)
        return {playlist, std::string()};
    const std::string& path = mEntries[static_cast<size_t>(index)].mSong.mPath;
    const size_t slash = path.find_last_of('/');
    return {playlist, slash == std::string::npos ? path : path.substr(slash + 1)};
}

void PlaylistController::SaveCurrentSongPreset()
{
    if (!mBrowserController || !mPresetManager)
        return;
    BrowserToolbarPresetView* toolbar = mBrowserController->GetToolbar();
    // Only a modified preset whose id is marked as a playlist preset is saved; otherwise the call
    // does nothing.
    if (!toolbar || !mPresetManager->IsModified() || mPresetManager->GetCurrentPreset().mId.mPlaylistPreset == 0)
        return;
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int32_t>(mEntries.size()) ||
        mEntries[static_cast<size_t>(mCurrentIndex)].mIsHeader)
        return;
    toolbar->Save(false);
}

bool PlaylistController::SelectMidiBank(int32_t inBank)
{
    if (inBank < 0 || inBank >= static_cast<int32_t>(mPlaylists.size()))
        return false;
    // Only remembered here: nothing is loaded until SelectMidiProgram combines it with a program
    // number.
    mMidiBank = inBank;
    return true;
}

bool PlaylistController::SelectMidiProgram(int32_t inProgram)
{
    // Until a bank has been chosen, programs address the first playlist.
    const int32_t bank = mMidiBank == -1 ? 0 : mMidiBank;
    const int32_t header = GetHeaderEntryIndex(bank);
    if (header < 0 || inProgram < 0)
        return false;
    // The program counts the songs of the playlist from 0; the entries up to the next header are its songs.
    const int64_t index = static_cast<int64_t>(header) + 1 + inProgram;
    if (index >= static_cast<int64_t>(mEntries.size()) || mEntries[static_cast<size_t>(index)].mIsHeader)
        return false;
    return SetCurrentIndex(static_cast<int32_t>(index), false, false);
}

} // namespace Norvane::JuceNorvaneLib
