/*
 * Ties the info model to its controller and preset manager, and gives its lookups and saves fixed
 * results. FindPresetKey and the two save functions report true, the key lookups return empty
 * text, and the lists passed by reference come back as they went in.
 */
#include "PresetBrowser/PresetInfoModel.h"

namespace Norvane::JuceNorvaneLib {

void SelectedPresetInfo::Clear() {}
void SelectedPresetInfo::MergeField(int, const std::string&) {}
// As an sqlite3_exec callback, a result of 0 lets the query go on.
int OnNameKeyRow(void*, int, char**, char**) { return 0; }
int OnSelectedPresetRow(void*, int, char**, char**) { return 0; }

// Both pointers are stored unchecked and are not used during construction.
PresetInfoModel::PresetInfoModel(PresetBrowserController* inController, IPresetManager* inPresetManager)
    : mController(inController)
    , mPresetManager(inPresetManager)
{
}
void PresetInfoModel::LoadPackFactoryFlags(const std::vector<int32_t>&) {}
bool PresetInfoModel::FindPresetKey(const SelectedPresetInfo&) { return true; }
// The list is not cleared, so names already in it stay.
void PresetInfoModel::GetCharacteristicNames(std::vector<std::string>&, int32_t) {}
void PresetInfoModel::GetTagNames(std::vector<std::string>&, int32_t) {}
bool PresetInfoModel::SaveCharacteristics(const std::vector<std::string>&, const std::vector<std::pair<std::string, bool>>&) { return true; }
bool PresetInfoModel::SaveTags(const std::vector<std::string>&, const std::vector<std::pair<std::string, bool>>&) { return true; }
void PresetInfoModel::AddPackOrType(IPresetInfoChooser&, const std::string&) {}
std::string PresetInfoModel::GetPackKey(const std::string&, bool) { return {}; }
std::string PresetInfoModel::GetTypeKey(const std::string&) { return {}; }
void PresetInfoModel::LoadCharacteristicKeys() {}

} // namespace Norvane::JuceNorvaneLib
