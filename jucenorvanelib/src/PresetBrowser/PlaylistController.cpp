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
    const Entry entry = GetEntry(mCurrentIndex);
    if (entry.mIsHeader)
        return {};
    return {entry.mPresetFilePath};
}

} // namespace Norvane::JuceNorvaneLib
