/*
 * Stores the toolbar and browser pointers for the controller and answers its loading, selection
 * and counting requests with fixed values. The neutral value differs by function: -1 for a row
 * search, 1 for a file load, 0 for the counts, false for the yes-or-no questions, and empty text
 * or an empty id for the rest.
 */
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

// Length is the whole test: "" gives false, while a single blank gives true.
bool IsFileNameAllowed(const std::string& inName) { return !inName.empty(); }
void AppendSqlCondition(std::ostringstream&, const std::string&) {}
std::string MakeSqlMarkers(size_t) { return {}; }
void AppendSqlCondition(SqlPiece&, const SqlPiece&) {}

bool PresetBrowserController::SelectRow(int32_t) { return false; }
bool PresetBrowserController::LoadPreset(int32_t, const std::string&, bool) { return false; }
void PresetBrowserController::SelectCurrentPreset(bool) {}
// 0 could be the first row, so -1 stands for "no row"; test for it before using the result as an
// index.
int32_t PresetBrowserController::FindPresetRow(const PresetDataId&, int32_t) const { return -1; }
int32_t PresetBrowserController::LoadPresetFile(int32_t, const std::string&, int32_t, bool) { return 1; }
PresetDataId PresetBrowserController::GetCurrentPresetInfo() { return {}; }
std::string PresetBrowserController::GetInstrumentName(const PresetDataId&) { return {}; }
void PresetBrowserController::LoadFavorites(int32_t) {}
uint64_t PresetBrowserController::CountAllPresets() { return 0; }
uint64_t PresetBrowserController::CountInstrumentPresets() { return 0; }
std::string PresetBrowserController::GetDefaultPresetPath() { return {}; }
// Replaces the earlier pointer without deleting the object it led to. Null is accepted and stored
// like any other value.
void PresetBrowserController::SetToolbar(BrowserToolbarPreset* inToolbar) { mToolbar = inToolbar; }
void PresetBrowserController::SetPresetBrowser(PresetBrowser* inBrowser) { mPresetBrowser = inBrowser; }
// The colour comes back as it went in, alpha included: 0xff404040 stays 0xff404040.
uint32_t PresetBrowserController::LightenLabelColour(uint32_t inArgb) { return inArgb; }
void PresetBrowserController::ClearAllFilters(bool) {}
bool PresetBrowserController::HasActiveFilters() const { return false; }
void PresetBrowserController::LoadNextPreset(int32_t) {}
void PresetBrowserController::LoadPreviousPreset(int32_t) {}
void PresetBrowserController::InitPlaylistAndProjects() {}

} // namespace Norvane::JuceNorvaneLib
