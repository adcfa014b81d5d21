/*
 * Defines replacement tables, a folder key and a tag name for code elsewhere; its two functions
 * consult none of them, returning the path unchanged and shadow kind 0 for every text.
 */
#include "PresetBrowser/BrowserSharedPieces.h"

namespace Norvane::JuceNorvaneLib {

const std::map<std::string, std::string> kPresetTypeReplacements = {
    {"Guitar", "Keys"},
    {"Percussive", "Percussion"},
};
const std::map<int32_t, std::pair<int32_t, int32_t>> kPlaylistGenerationReplacements = {{1, {2, 3}}};
const std::string kSoundDesignExportFolderKey = "SoundDesign_export_folder_path";
const std::string kDrawableLineTag = "line";

std::string ApplyPlaylistGenerationReplacements(const std::string& inPath) { return inPath; }
int32_t GetInnerShadowKind(const std::string&) { return 0; }

} // namespace Norvane::JuceNorvaneLib
