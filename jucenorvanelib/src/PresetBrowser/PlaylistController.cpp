/*
 * Navigates a flat list in which each playlist header is followed by its songs, so membership
 * follows from position alone: an entry belongs to the nearest header at or above it. The current
 * and the selected entry are separate indexes, with -1 for none, and only the selection is pushed
 * to the view. The next and previous moves search with FindSong and store what they find through
 * SetCurrentIndex.
 */
#include "PresetBrowser/PlaylistController.h"

#include "widgets/PlaylistComponent.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

void PlaylistController::InitPlaylistFilePath() {}

bool PlaylistController::SetCurrentIndex(int32_t inIndex, int32_t /*inFlags*/, bool /*inKeep*/)
{
    // -1 is valid and clears the current entry; with three entries, -1 to 2 pass. Headers pass
    // too, so callers that want a song must look for one first.
    if (inIndex < -1 || inIndex >= static_cast<int32_t>(mEntries.size()))
        return false;
    mCurrentIndex = inIndex;
    return true;
}

int32_t PlaylistController::FindEntryByName(const std::string& inName) const
{
    if (inName.empty())
        return -1;
    for (size_t index = 0; index < mEntries.size(); ++index)
        if (mEntries[index].mName == inName)
            return static_cast<int32_t>(index);
    return -1;
}

PlaylistController::Entry PlaylistController::GetEntry(int32_t inIndex) const
{
    if (inIndex < 0 || inIndex >= static_cast<int32_t>(mEntries.size()))
        return {};
    return mEntries[static_cast<size_t>(inIndex)];
}

PlaylistController::PresetInfo PlaylistController::GetCurrentPresetInfo() const
{
    // With no current entry, GetEntry returns an empty, non-header entry, so the path comes out
    // empty as well.
    const Entry entry = GetEntry(mCurrentIndex);
    if (entry.mIsHeader)
        return {};
    return {entry.mPresetFilePath};
}

bool PlaylistController::IsViewShowing() const
{
    return mView && mView->IsViewShowing();
}

void PlaylistController::SetSelectedIndex(int32_t inIndex)
{
    // The index is stored before the view is told, so the selection also holds while no view
    // exists.
    mSelectedIndex = inIndex >= 0 && inIndex < static_cast<int32_t>(mEntries.size()) ? inIndex : -1;
    if (mView)
        mView->SetSelection(mSelectedIndex >= 0 ? std::set<int32_t>{mSelectedIndex} : std::set<int32_t>{});
}

void PlaylistController::ScrollViewsToIndex(int32_t inIndex)
{
    if (mView)
        mView->ScrollToIndex(inIndex);
}

std::string PlaylistController::GetPlaylistNameOfEntry(int32_t inIndex) const
{
    // An index past the end is clamped to the last entry, and a negative one skips the loop. For
    // header A, song, header B, song, index 3 steps back to 2 and gives B.
    for (int32_t i = std::min(inIndex, static_cast<int32_t>(mEntries.size()) - 1); i >= 0; --i)
        if (mEntries[static_cast<size_t>(i)].mIsHeader)
            return mEntries[static_cast<size_t>(i)].mName;
    return std::string();
}

std::string PlaylistController::GetSelectedPlaylistName() const
{
    return mSelectedIndex >= 0 ? GetPlaylistNameOfEntry(mSelectedIndex) : std::string();
}

int32_t PlaylistController::FindSong(int32_t inStart, int32_t inStep) const
{
    // inStep must not be 0, or the loop would stay on a header for good.
    for (int32_t i = inStart; i >= 0 && i < static_cast<int32_t>(mEntries.size()); i += inStep)
        if (!mEntries[static_cast<size_t>(i)].mIsHeader)
            return i;
    return -1;
}

void PlaylistController::SelectNextSong()
{
    // With no current entry the search starts at -1 + 1 = 0, the top of the list.
    const int32_t song = FindSong(mCurrentIndex + 1, 1);
    if (song >= 0)
        SetCurrentIndex(song, 0, false);
}

void PlaylistController::SelectPreviousSong()
{
    if (mCurrentIndex <= 0)
        return;
    const int32_t song = FindSong(mCurrentIndex - 1, -1);
    if (song >= 0)
        SetCurrentIndex(song, 0, false);
}

void PlaylistController::SelectNextPlaylist()
{
    // The first song after the next header.
    for (int32_t i = mCurrentIndex + 1; i < static_cast<int32_t>(mEntries.size()); ++i)
        if (mEntries[static_cast<size_t>(i)].mIsHeader)
        {
            // FindSong walks over further headers, so empty playlists are skipped and one search
            // from the first header found is enough.
            const int32_t song = FindSong(i + 1, 1);
            if (song >= 0)
                SetCurrentIndex(song, 0, false);
            return;
        }
}

void PlaylistController::SelectPreviousPlaylist()
{
    // The header of the current playlist, then the nearest earlier playlist that has a song.
    int32_t header = mCurrentIndex;
    // The current index must lie inside mEntries here; code that shortens the list has to reset it
    // first. Without a current entry, header stays -1 and the loop below never runs.
    while (header >= 0 && !mEntries[static_cast<size_t>(header)].mIsHeader)
        --header;
    for (int32_t i = header - 1; i >= 0; --i)
    {
        if (!mEntries[static_cast<size_t>(i)].mIsHeader)
            continue;
        const int32_t song = FindSong(i + 1, 1);
        // A song at or after header belongs to the current playlist, which means playlist i is
        // empty. With headers at 0, 2 and 3, songs at 1 and 4, and 4 current: i = 2 finds song 4
        // and is passed over, i = 0 finds song 1.
        if (song >= 0 && song < header)
        {
            SetCurrentIndex(song, 0, false);
            return;
        }
    }
}

} // namespace Norvane::JuceNorvaneLib
