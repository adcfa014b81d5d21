/*
 * Decides whether the calling thread may open a transaction, and gives the preset writing
 * functions fixed results. The decision rests on two shared members, the update thread's id and
 * the update task; the add and insert functions return 0 or -1 and leave both alone.
 */
#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

// True on the update thread itself, and on other threads while no update task is held. The id is
// compared first, so a call from the update thread does not go on to read mUpdateTask. valid()
// tells that a task is held, not that it is still running.
bool PresetBrowserController::MayOpenTransaction() const { return mUpdateThread.load() == std::this_thread::get_id() || !mUpdateTask.valid(); }
int32_t PresetBrowserController::AddOrUpdatePreset(const PresetDataId&, const std::string&, int64_t, bool) { return 0; }
int32_t PresetBrowserController::addPresetFromFile(const PresetDataId&, const std::string&, int64_t, bool, bool) { return -1; }
void PresetBrowserController::updatePresetFromFile(const PresetDataId&, const std::string&, int64_t, bool) {}
int32_t PresetBrowserController::InsertPresetRow(const PresetRowValues&) { return 0; }
void PresetBrowserController::UpdatePresetRow(const std::string&, const std::string&, bool, const std::string&, uint64_t,
                                              const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&, const std::string&, bool, bool,
                                              int32_t, int32_t, int32_t, int32_t,
                                              const std::map<std::string, std::string>&, bool)
{
}
// The path plays no part. Times from 0 up keep their value, but a negative one wraps: -1 becomes
// 18446744073709551615.
uint64_t PresetBrowserController::GetPresetTime(const std::string&, int64_t inTime) { return static_cast<uint64_t>(inTime); }
void PresetBrowserController::LookUpReferenceKeys(const PresetDataId&, int32_t&, int32_t&, int32_t&) {}

} // namespace Norvane::JuceNorvaneLib
