/*
 * Looks up the current song's preset and routes view refreshes through a full Reload; the other
 * slot operations change nothing.
 */
#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {

void PlaylistController::WritePlaylistSlots(int32_t) {}
void PlaylistController::RemoveSong(const std::string&, int32_t, bool) {}
void PlaylistController::RefreshViews() { Reload(); }
int32_t PlaylistController::GetNextSongPosition(int32_t) { return -1; }

SPresetInfo PlaylistController::GetCurrentPresetInfo() const
{
    // The range tests must come first, since they keep the header test from indexing outside
    // mEntries.
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int32_t>(mEntries.size()) ||
        mEntries[static_cast<size_t>(mCurrentIndex)].mIsHeader)
        return {};
    return mEntries[static_cast<size_t>(mCurrentIndex)].mSong;
}

} // namespace Norvane::JuceNorvaneLib
