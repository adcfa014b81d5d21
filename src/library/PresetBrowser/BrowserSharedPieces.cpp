/*
 * Holds constants of the preset browser and two small text conversions, one that moves the
 * instrument generation in a stored preset path forward by a table and one that maps a shadow name
 * to a number.
 */
#include "PresetBrowser/BrowserSharedPieces.h"

#include "Params/InstrumentIds.h"

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const std::map<int32_t, std::pair<int32_t, int32_t>> kPlaylistGenerationReplacements = {
    {static_cast<int32_t>(InstrumentIds::kTonebayIndex), {2, 3}},
};
const std::string kSoundDesignExportFolderKey = "SoundDesign_export_folder_path";
const std::string kDrawableLineTag = "line";

std::string ApplyPlaylistGenerationReplacements(const std::string& inPath)
{
    // The table's entries are applied one after the other to this copy, so a later entry works on
    // the result of the earlier ones.
    std::string path = inPath;
    for (const auto& [index, generations] : kPlaylistGenerationReplacements)
    {
        const bool inTable = index >= 0 && static_cast<uint32_t>(index) < InstrumentIds::kNbInstruments;
        const std::string rowName = inTable ? InstrumentIds::kInstrumentRows[index].mName : "";
        const std::string oldText = rowName + " " + std::to_string(generations.first);
        const std::string newText = rowName + " " + std::to_string(generations.second);
        // The search goes on behind the inserted text, so what was just written is not searched
        // again and the loop ends whatever the new text contains.
        for (std::size_t position = path.find(oldText); position != std::string::npos;
             position = path.find(oldText, position + newText.size()))
            path.replace(position, oldText.size(), newText);
    }
    return path;
}

int32_t GetInnerShadowKind(const std::string& inText)
{
    // The comparison is exact, including upper and lower case.
    if (inText == "backlight")
        return 1;
    if (inText == "linear-backlight")
        return 2;
    return 0;
}

} // namespace Norvane::JuceNorvaneLib
