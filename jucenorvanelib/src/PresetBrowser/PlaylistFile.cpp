/*
 * Starts the playlist controller by loading its entries through Reload, and answers the playlist
 * file operations with fixed results. Both parsers report failure with an empty list, while
 * LoadLegacyPlaylists and LoadFromFileIntoDB report success without reading or writing anything.
 */
#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {

const std::map<uint32_t, std::pair<int32_t, int32_t>> kInstrumentVersionUpgrades = {{1u, {2, 3}}};

std::string PlaylistController::sPlaylistConfFile;

void PlaylistController::Init()
{
    ++mInitCount;
    Reload();
    // Set only after Reload has returned, so code running inside the first load does not see this
    // assignment yet.
    mStartupDone = true;
}

bool PlaylistController::LoadLegacyPlaylists() { return true; }
void PlaylistController::InitPlaylistFilePath() {}
std::string PlaylistController::GetLegacyPlaylistFilePath() { return {}; }
std::string PlaylistController::GetOldLegacyPlaylistFilePath() { return {}; }
bool PlaylistController::ParseFromFile(std::vector<SPlaylistInfo>& outPlaylists, const std::string&)
{
    // Cleared before failing, so a caller that reuses its vector is not left with playlists from
    // an earlier parse.
    outPlaylists.clear();
    return false;
}
bool PlaylistController::ParseFromFileLegacy(std::vector<SPlaylistInfo>& outPlaylists, const std::string&)
{
    outPlaylists.clear();
    return false;
}
bool PlaylistController::LoadFromFileIntoDB(const std::vector<SPlaylistInfo>&) { return true; }
void PlaylistController::SaveToFile(bool) {}
int32_t PlaylistController::ConvertLegacyPlaylists(const std::vector<SPlaylistInfo>&) { return 0; }
void PlaylistController::BackupPlaylistFile() {}
void PlaylistController::ClearPlaylistsInDB() {}

} // namespace Norvane::JuceNorvaneLib
