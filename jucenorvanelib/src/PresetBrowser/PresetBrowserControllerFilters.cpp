/*
 * Answers the controller's filter and preset queries with fixed results and holds the name tables
 * beside them. The list queries give an empty vector and the variation query an empty SqlPiece,
 * whatever is asked, so a caller sees "nothing found" and not an error. The two update functions
 * return without changing the controller.
 */
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

// The language does not fix the order in which globals of different source files are built, so the
// constructor of a global elsewhere must not rely on these vectors.
const std::vector<std::string> kTypeNamesBase;
const std::vector<std::string> kCharacteristicNamesBase;
const char* const kLeadingCharacteristic = "Vintage Factory";
const std::vector<int32_t> kBrowserGroupInstrumentKeys;

void PresetBrowserController::UpdateSmartFilledControllers(bool) {}
void PresetBrowserController::UpdateFilterVisibility() {}
SqlPiece PresetBrowserController::BuildVariationNamesQuery(const std::string&, const SqlPiece&, const std::string&,
                                                           const SqlPiece&)
{
    return {};
}
std::vector<std::string> PresetBrowserController::GetPackNames(int32_t) { return {}; }
std::vector<std::string> PresetBrowserController::GetPackNamesFor(int32_t, int32_t, int32_t) { return {}; }
std::vector<std::string> PresetBrowserController::GetTypeNames(int32_t, const std::string&, int32_t, int32_t) { return {}; }
std::vector<std::string> PresetBrowserController::GetTypeNamesForCategory(int32_t) { return {}; }
std::vector<std::string> PresetBrowserController::GetCharacteristicsForCategory(int32_t) { return {}; }
std::vector<std::string> PresetBrowserController::GetTagsForCategory(int32_t) { return {}; }
// The result is returned by value and is empty: a loop over it runs zero times, but front() or [0]
// would be undefined.
std::vector<PresetDataId> PresetBrowserController::QueryPresets(int32_t, const std::string&, int32_t,
                                                                const std::string&, int32_t)
{
    return {};
}
std::vector<PresetDataId> PresetBrowserController::QueryPresetsOfInstrument(int32_t, int32_t) { return {}; }

} // namespace Norvane::JuceNorvaneLib
