/*
 * Binds the shared preset logic of IPresetManager to one plug-in side through a PresetParamWrapper
 * made in the constructor. The main preset operations, such as Load, SaveCurrentPresetAs and the
 * conversions between single and multi, are handed on to the base class, while a number of other
 * overrides answer a fixed value or do nothing. The controller is used only to reach its undo
 * system.
 */
#include "Preset/PresetManager.h"

#include "Params/InstrumentIds.h"
#include "Preset/PresetImportExport.h"
#include "VST3/BaseController.h"

#include <memory>

namespace Norvane::WrapperLib {

using Norvane::JuceNorvaneLib::FileToExport;
using Norvane::JuceNorvaneLib::FileToImport;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;

PresetManager::PresetManager(IParametersModifier* inParamsOwner, BaseController* inController)
    : mController(inController)
{
    // The wrapper gets a pointer to a manager that is still under construction, so it must not
    // count on mState yet: the instrument index is set last.
    auto wrapper = std::make_unique<Norvane::JuceNorvaneLib::PresetParamWrapper>(this, inParamsOwner);
    wrapper->ClearParamMode();
    // The raw pointer must be taken before the move, which empties wrapper. Ownership passes to
    // mPresetParamWrapper, so mParamWrapper is valid only until that pointer is reset or replaced.
    mParamWrapper = wrapper.get();
    mPresetParamWrapper = std::move(wrapper);
    mState.mCurrentPreset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
}

PresetManager::~PresetManager() = default;

// ---- Not built yet ----

bool PresetManager::CanLoadPreset(const PresetDataId&) { return true; }
void PresetManager::IncrementUsageCounter(const std::string&, const std::string&) {}
void PresetManager::SetSoundDesignMode(bool inOn) { mSoundDesignMode = inOn; }
void PresetManager::SetMapFilterMode(float) {}
void PresetManager::SetHardwareFilterDisplay(float) {}
void PresetManager::SetPresetLoading(bool inLoading, int32_t) { mPresetLoading = inLoading; }
void PresetManager::PublishPresetMode(int32_t) {}
// The base class is named explicitly here and in the other forwarding methods; an unqualified call
// would come back to this override and recurse without end.
void PresetManager::OnPresetLoaded(const PresetData& inPreset, int32_t inSlot) { IPresetManager::OnPresetLoaded(inPreset, inSlot); }
bool PresetManager::PreparePresetLoad(const PresetData&, int32_t) { return true; }
bool PresetManager::Load(const PresetData& inPreset, int32_t inSlot) { return IPresetManager::Load(inPreset, inSlot); }
bool PresetManager::SaveCurrentPresetAs(const PresetData& inIdentity, int32_t inSlot, const void* inExtra)
{
    return IPresetManager::SaveCurrentPresetAs(inIdentity, inSlot, inExtra);
}
bool PresetManager::ConvertSingleOnSlot1ToMulti() { return IPresetManager::ConvertSingleOnSlot1ToMulti(); }
bool PresetManager::ConvertMultiToSingleByRemovingSlot(int32_t inSlot)
{
    return IPresetManager::ConvertMultiToSingleByRemovingSlot(inSlot);
}
bool PresetManager::IsFxBusUsed() { return false; }
void PresetManager::SetCurrentSlot(int32_t inSlot) { IPresetManager::SetCurrentSlot(inSlot); }
void PresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool inCopyParts)
{
    IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(inCopyParts);
}
void PresetManager::ImportSysExPresets(const std::string&, std::vector<PresetData>&, const std::string&) {}
bool PresetManager::CanImportSysExPresets(const std::string&, std::vector<PresetData>&, const std::string&) { return false; }
// A false answer leaves the output argument untouched, so a caller must test the result before
// reading it.
bool PresetManager::GetGuiString(const std::string&, std::string&) { return false; }
bool PresetManager::GetGuiValue(const std::string&, float&) { return false; }
void PresetManager::SetGuiString(const std::string&, const std::string&) {}
void PresetManager::SetGuiValue(const std::string&, float) {}
bool PresetManager::IsMidiLearnOn() { return false; }
std::string PresetManager::GetParamNameFromProcessorName(const std::string&) { return {}; }
void PresetManager::AddPresetFilesToExport(PresetData&, std::vector<FileToExport>&) {}
void PresetManager::ImportPresetFiles(PresetData&, std::vector<FileToImport>&) {}
// Null without a controller, as in the temporary managers the audio component makes, so callers
// have to test the pointer.
PresetManager::IUndoSystem* PresetManager::GetUndoSystem() { return mController ? &mController->GetUndoSystem() : nullptr; }
void PresetManager::BeginPresetChange(int32_t) {}
void PresetManager::EndPresetChange() {}
void PresetManager::CancelPresetChange() {}
void PresetManager::AbandonPresetLoad(int32_t) {}
void PresetManager::ResetEngineLoading() { mPreloadInProgress = false; }
void PresetManager::RemoveSlot(int32_t) {}
bool PresetManager::GetControllerSlotFlag(int32_t) { return false; }
std::string PresetManager::GetSoundDesignModeFilePath() { return {}; }

} // namespace Norvane::WrapperLib
