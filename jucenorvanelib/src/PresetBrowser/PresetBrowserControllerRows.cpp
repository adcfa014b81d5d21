/*
 * Gives the controller's row functions neutral results: those that return a number give 0, and the
 * others return without changing their arguments or the controller. No SQL is run and no state is
 * kept between calls, so the order of the calls makes no difference here.
 */
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

int32_t PresetBrowserController::QueryInt(const std::string&, const SqlValues&) { return 0; }
// The key is 0 for any name, so two packs cannot be told apart by it.
int32_t PresetBrowserController::GetOrInsertPack(const std::string&, bool) { return 0; }
int32_t PresetBrowserController::GetOrInsertSoundDesigner(const std::string&) { return 0; }
int32_t PresetBrowserController::GetOrInsertType(const std::string&) { return 0; }
void PresetBrowserController::EnsureInstrumentRow(int32_t) {}
int32_t PresetBrowserController::GetOrInsertVariation(int32_t, int32_t, bool) { return 0; }
void PresetBrowserController::PopulateAllVariations() {}
int32_t PresetBrowserController::GetPresetKeyByPath(const std::string&) { return 0; }
void PresetBrowserController::InsertPacks(const std::map<std::string, bool>&) {}
void PresetBrowserController::InsertCharacteristics(const std::set<std::string>&) {}
// A bare braced list of names would be ambiguous between this overload and the one for sets, so a
// caller has to name the container type.
void PresetBrowserController::InsertCharacteristics(const std::vector<std::string>&) {}
void PresetBrowserController::InsertTags(const std::set<std::string>&) {}
void PresetBrowserController::InsertTags(const std::vector<std::string>&) {}
void PresetBrowserController::linkPresetToCharacteristics(const std::vector<std::string>&, const std::string&, bool) {}
void PresetBrowserController::LinkPresetToTags(const std::vector<std::string>&, const std::string&, bool) {}
void PresetBrowserController::LinkCharacteristicsOfPreset(const PresetDataId&, int32_t) {}
void PresetBrowserController::WritePresetMetadata(const std::string&, const std::map<std::string, std::string>&) {}
// The four text pointers are not read, so null passes through here without effect.
void PresetBrowserController::LinkPresetToNames(const std::vector<std::string>&, const std::string&, bool, const char*,
                                                const char*, const char*, const char*)
{
}

} // namespace Norvane::JuceNorvaneLib
