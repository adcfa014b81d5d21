#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {

void PlaylistController::InitPlaylistFilePath() {}

} // namespace Norvane::JuceNorvaneLib
