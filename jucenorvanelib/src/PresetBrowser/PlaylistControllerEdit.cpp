#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {

// Least bodies of the virtual editing operations (the class's table needs them) until editing is built.
void PlaylistController::DeletePlaylist(int32_t, bool) {}
void PlaylistController::CreateOrRenamePlaylist(const std::string&, int32_t, bool, bool) {}
std::string PlaylistController::GetPlaylistFolder(const std::string&) { return {}; }
void PlaylistController::InsertPreset(const std::string&, int32_t, bool) {}
void PlaylistController::AppendPreset(const std::string&, int32_t, bool) {}
void PlaylistController::PlacePreset(const std::string&, int32_t, int32_t, bool) {}

} // namespace Norvane::JuceNorvaneLib
