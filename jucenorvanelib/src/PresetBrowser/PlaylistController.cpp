#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {

void PlaylistController::InitPlaylistFilePath() {}

bool PlaylistController::SetCurrentIndex(int32_t inIndex, int32_t /*inFlags*/, bool /*inKeep*/)
{
    if (inIndex < -1 || inIndex >= static_cast<int32_t>(mEntries.size()))
        return false;
    mCurrentIndex = inIndex;
    return true;
}

} // namespace Norvane::JuceNorvaneLib
