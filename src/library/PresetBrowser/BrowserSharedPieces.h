#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Norvane::JuceNorvaneLib {

// Instrument-table index -> (old generation, new generation) of the paths stored in playlists.
extern const std::map<int32_t, std::pair<int32_t, int32_t>> kPlaylistGenerationReplacements;
// The text preference of the sound design tool's export folder.
extern const std::string kSoundDesignExportFolderKey;
// The element name of a line drawable.
extern const std::string kDrawableLineTag;

// Rewrites every "<instrument name> <old generation>" of a playlist's preset path into
// "<instrument name> <new generation>", for each entry of kPlaylistGenerationReplacements.
std::string ApplyPlaylistGenerationReplacements(const std::string& inPath);

// The toggle attributes of a button are the button's own record (ButtonToggleAttributes,
// widgets/Button.h), read by Button::GetToggleAttribute.

// "downpos" 0, "backlight" 1, "linear-backlight" 2, any other text 0.
int32_t GetInnerShadowKind(const std::string& inText);

} // namespace Norvane::JuceNorvaneLib
