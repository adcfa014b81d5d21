/*
 * Connects the general preset logic of the base class to this plugin's controller: loading marks,
 * engine preload, undo brackets, preferences and sample files. A load first goes through
 * PreparePresetLoad, which returns false until the engines hold the right instruments. Load then
 * raises the loading marks, runs the base class's load and lowers the marks again. mPresetLoading
 * and mPreloadInProgress carry the state between these calls, and AbandonPresetLoad clears both
 * when a load is given up. Most methods accept a missing controller and then do nothing or return
 * an empty or false result.
 */
#include "VST3/PluginPresetManager/PresetManager.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "Preset/PresetImportExport.h"
#include "Preset/PresetSampleFiles.h"
#include "PresetBrowser/PresetLoader.h"
#include "Resources.h"
#include "VST3/BaseController.h"
#include "VST3/BaseControllerMessageListener.h"
#include "actions/SamplePaths.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

namespace Norvane::WrapperLib {

using Norvane::JuceNorvaneLib::FileToExport;
using Norvane::JuceNorvaneLib::FileToImport;
using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;

namespace {

constexpr const char* kEngineCategory = "audio_engine";

// The count after inText: a text that does not read as a whole decimal number (or would overflow)
// starts the count again.
std::string NextCount(const std::string& inText)
{
    // from_chars stops at the first character that is not a digit and accepts a minus sign, so the
    // end position and the sign are tested too. "41" gives "42", while "7x", "-3" and an empty
    // text give "1". The LLONG_MAX test keeps the addition below from overflowing.
    long long count = 0;
    const char* end = inText.data() + inText.size();
    const auto [last, error] = std::from_chars(inText.data(), end, count);
    if (inText.empty() || error != std::errc() || last != end || count < 0 || count == LLONG_MAX)
        return "1";
    return std::to_string(count + 1);
}

// Whether both presets ask the engines for the same instruments in the slot (0: every slot).
bool HaveSameInstruments(const PresetData& inFirst, const PresetData& inSecond, int32_t inSlot)
{
    // With slot 0 the children are compared in order, and two presets without children count as
    // equal. The presets' own instrument is not compared: PreparePresetLoad gets here only with
    // presets whose instrument index is 1.
    if (inSlot >= 1)
        return inFirst.GetInstrumentIndexOfSlot(static_cast<uint32_t>(inSlot)) ==
               inSecond.GetInstrumentIndexOfSlot(static_cast<uint32_t>(inSlot));
    if (inFirst.mChildIds.size() != inSecond.mChildIds.size())
        return false;
    for (size_t i = 0; i < inFirst.mChildIds.size(); ++i)
        if (inFirst.mChildIds[i].mInstrumentIndex != inSecond.mChildIds[i].mInstrumentIndex)
            return false;
    return true;
}

// Copies the entry of that name into outValue; false (outValue untouched) when there is none.
template <typename Value>
bool FindNamed(const std::map<std::string, Value>& inEntries, const std::string& inName, Value& outValue)
{
    const auto found = inEntries.find(inName);
    if (found == inEntries.end())
        return false;
    outValue = found->second;
    return true;
}

} // namespace

PresetManager::PresetManager(IParametersModifier* inParamsOwner, BaseController* inController)
    : mController(inController)
{
    auto wrapper = std::make_unique<Norvane::JuceNorvaneLib::PresetParamWrapper>(this, inParamsOwner);
    wrapper->ClearParamMode();
    // The plain pointer is taken before the move, which leaves the local variable null.
    // mPresetParamWrapper owns the object and mParamWrapper only refers to it.
    mParamWrapper = wrapper.get();
    mPresetParamWrapper = std::move(wrapper);

    const std::string path = GetSoundDesignModeFilePath();
    if (!path.empty())
    {
        std::ifstream file(path, std::ios::binary);
        if (file.is_open())
        {
            // That the file exists is recorded apart from the mode it sets. Only a leading '0'
            // turns the mode off, so an empty file or any other first character turns it on.
            mHasSoundDesignModeFile = true;
            char first = 0;
            mSoundDesignMode = !(file.get(first) && first == '0');
        }
    }
    mState.mCurrentPreset.mId.mInstrumentIndex = static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
}

PresetManager::~PresetManager()
{
    // The wrapper was given a pointer to this manager, so it is destroyed while the manager's
    // members still exist. The plain pointer is then cleared because its object is gone.
    mPresetParamWrapper.reset();
    mParamWrapper = nullptr;
}

PresetData PresetManager::GetCurrentPresetData()
{
    // The mask belongs to the shared wrapper, so the caller's mask is put back on both ways out,
    // after a normal read and after an exception. Otherwise later reads through the wrapper would
    // keep the preset mask.
    const uint32_t mask = mParamWrapper->GetParamMask();
    mParamWrapper->SetParamMask(Norvane::JuceNorvaneLib::PresetParamWrapper::kParamMaskPreset);
    PresetData preset;
    try
    {
        preset = mParamWrapper->GetCurrentPresetData(0);
    }
    catch (...)
    {
        mParamWrapper->SetParamMask(mask);
        throw;
    }
    mParamWrapper->SetParamMask(mask);
    return preset;
}

std::string PresetManager::GetSoundDesignModeFilePath()
{
    const std::string& programData = Norvane::Resources::GetInstance()->GetProgramDataPath();
    if (programData.empty())
        return {};
    return programData + "/Norvane/sounddesignmode.txt";
}

// ---- Preferences, counters and questions to the controller ----

bool PresetManager::CanLoadPreset(const PresetDataId&)
{
    // The product's browser controllers let every preset be loaded.
    return true;
}

void PresetManager::IncrementUsageCounter(const std::string& inSection, const std::string& inProperty)
{
    // try_emplace stores "1" only when the property is new. An existing entry is left as it is and
    // counted up below, so the first use gives "1" and the second "2".
    auto [entry, added] = mUsageCounters[inSection].try_emplace(inProperty, "1");
    if (!added)
        entry->second = NextCount(entry->second);
    NLOG("stats", kLogInfo, "[Section] ", inSection, " [Property] ", inProperty, " : ", entry->second);
}

void PresetManager::SetSoundDesignMode(bool inOn)
{
    // The mode changes in memory even when the file cannot be written. The single character
    // written is the one the constructor looks at on the next start.
    mSoundDesignMode = inOn;
    const std::string path = GetSoundDesignModeFilePath();
    if (path.empty())
        return;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file.is_open())
        file.put(inOn ? '1' : '0');
}

bool PresetManager::GetGuiString(const std::string& inName, std::string& outText)
{
    // Preferences are kept with slot 0 whatever slot is being edited. Without a controller, or for
    // an unknown name, the result is false and outText keeps its content.
    return mController && FindNamed(mController->GetSlot(0).mPreferences.mGuiStrings, inName, outText);
}

bool PresetManager::GetGuiValue(const std::string& inName, float& outValue)
{
    return mController && FindNamed(mController->GetSlot(0).mPreferences.mGuiValues, inName, outValue);
}

void PresetManager::SetGuiString(const std::string& inName, const std::string& inText)
{
    if (mController)
        mController->GetSlot(0).mPreferences.mGuiStrings[inName] = inText;
}

void PresetManager::SetGuiValue(const std::string& inName, float inValue)
{
    if (mController)
        mController->GetSlot(0).mPreferences.mGuiValues[inName] = inValue;
}

bool PresetManager::IsFxBusUsed()
{
    if (!mController)
        return false;
    const PresetData& current = mState.mCurrentPreset;
    // A second part holding an instrument settles the answer without reading the effect selectors.
    if (current.mChildIds.size() == 2 && current.mChildIds[1].mInstrumentIndex != 0)
        return true;
    // Tries the six names from FXBus1_FX1_SELECTOR to FXBus3_FX2_SELECTOR. A name that is not
    // known is logged and skipped, so it cannot hide a used effect further on.
    for (int bus = 1; bus <= 3; ++bus)
        for (int fx = 1; fx <= 2; ++fx)
        {
            const std::string name = "FXBus" + std::to_string(bus) + "_FX" + std::to_string(fx) + "_SELECTOR";
            uint32_t id = 0;
            if (!mController->GetDescProxy().FindParamIdByName(0, name, id))
            {
                NLOG("parameters", kLogError, "Unknown parameter ", name);
                continue;
            }
            if (mController->GetVstParameterValue(id) != 0.0f)
                return true;
        }
    return false;
}

bool PresetManager::IsMidiLearnOn() { return mController && mController->IsMidiLearnActive(); }

std::string PresetManager::GetParamNameFromProcessorName(const std::string& inName)
{
    if (!mController)
        return {};
    // A linear search through slot 0 in which the position also serves as the parameter id. The
    // first match wins, and the result is empty when there is none.
    const InstrumentParamDescProxy& proxy = mController->GetDescProxy();
    const size_t count = proxy.GetNbVstParams(0);
    for (size_t i = 0; i < count; ++i)
    {
        if (proxy.PeekDescriptorFromSlot(0, static_cast<uint32_t>(i)).mProcessorParamName == inName)
            return proxy.GetDescriptorFromParamId(static_cast<uint32_t>(i)).mName;
    }
    return {};
}

// The samples managers do not find a preset's sample files on disk yet: nothing is added to an
// export, and an import puts no sample file in place.
namespace {

// The samples set-up of an instrument, its samples folder filled in; false when it has none.
bool SamplesSetUpOf(BaseController& inController, uint32_t inInstrument, SamplesManagerConfiguration& outConfiguration)
{
    if (!inController.GetSamplesConfigForInstrument(inInstrument, outConfiguration))
        return false;
    // A folder set in the configuration wins; the standard folder of the instrument is used only
    // when it is empty.
    if (outConfiguration.mSamplesFolder.empty())
        outConfiguration.mSamplesFolder = GetSamplesFolderPath(InstrumentIds::GetInstrumentName(inInstrument));
    return true;
}

// The samples set-ups a preset's values belong to, with the key prefix of each: the preset's own
// instrument, or every slot's instrument of a multi-instrument preset.
std::vector<std::pair<SamplesManagerConfiguration, std::string>> SamplesSetUpsOf(BaseController& inController,
                                                                                const PresetData& inPreset)
{
    std::vector<std::pair<uint32_t, std::string>> instruments;
    // A preset of mode 0, or one without children, has unprefixed keys and gives a single entry
    // with an empty prefix.
    if (inPreset.mId.mMode == 0 || inPreset.mChildIds.empty())
        instruments.emplace_back(static_cast<uint32_t>(inPreset.mId.mInstrumentIndex), std::string());
    else
        for (size_t i = 0; i < inPreset.mChildIds.size(); ++i)
        {
            // Slots count from 1 because slot 0 stands for the whole preset, so child 0 belongs to
            // slot 1.
            const uint32_t slot = static_cast<uint32_t>(i + 1);
            instruments.emplace_back(static_cast<uint32_t>(inPreset.mChildIds[i].mInstrumentIndex),
                                     InstrumentIds::GetSlotParamName(slot, std::string()));
        }

    std::vector<std::pair<SamplesManagerConfiguration, std::string>> setUps;
    for (const auto& [instrument, prefix] : instruments)
    {
        // Instruments without a samples set-up are left out, so the result can be shorter than the
        // list of instruments, or empty.
        SamplesManagerConfiguration configuration;
        if (SamplesSetUpOf(inController, instrument, configuration))
            setUps.emplace_back(std::move(configuration), prefix);
    }
    return setUps;
}

// Runs the work on every samples set-up of the preset; false, logged, when it throws.
bool ForEachSamplesSetUp(BaseController& inController, PresetData& ioPreset, const char* inWhat,
                         const std::function<void(const SamplesManagerConfiguration&, const std::string&)>& inWork)
{
    try
    {
        // The first exception ends the loop, and what the work did for earlier set-ups is not
        // undone. A preset without any set-up runs nothing and counts as success.
        for (const auto& [configuration, prefix] : SamplesSetUpsOf(inController, ioPreset))
            inWork(configuration, prefix);
        return true;
    }
    catch (const std::exception& error)
    {
        NLOG("preset", kLogError, NLOG_LOCATION, "Couldn't ", inWhat, " the sample files of ",
             ioPreset.mId.ToDebugString(), " : ", error.what());
        return false;
    }
}

} // namespace

void PresetManager::AddPresetFilesToExport(PresetData& ioPreset, std::vector<FileToExport>& ioFiles)
{
    if (!mController)
        return;
    // The result is ignored because a failure is already logged; files listed before it stay in
    // ioFiles.
    ForEachSamplesSetUp(*mController, ioPreset, "list",
                        [&](const SamplesManagerConfiguration& inConfiguration, const std::string& inPrefix) {
                            CollectSampleFilesForExport(ioPreset, ioFiles, inConfiguration, inPrefix);
                        });
}

void PresetManager::ImportPresetFiles(PresetData& ioPreset, std::vector<FileToImport>& ioFiles)
{
    if (!mController)
        return;
    const bool placed =
        ForEachSamplesSetUp(*mController, ioPreset, "place",
                            [&](const SamplesManagerConfiguration& inConfiguration, const std::string& inPrefix) {
                                PrepareSampleFilesForImport(ioPreset, ioFiles, inConfiguration, inPrefix);
                            });
    // Nothing of a preset is written when its files could not all be placed.
    if (!placed)
        ioFiles.clear();
}

std::string PresetManager::GetImportedFilesFolder()
{
    // The instrument's samples folder: every sample file of its presets is placed below it.
    SamplesManagerConfiguration configuration;
    if (!mController || !SamplesSetUpOf(*mController, InstrumentIds::GetCurrentInstrumentIndex(), configuration))
        return std::string();
    return configuration.mSamplesFolder;
}

void PresetManager::ImportSysExPresets(const std::string&, std::vector<PresetData>&, const std::string&)
{
    // The controller supplies no patch importer.
}

bool PresetManager::CanImportSysExPresets(const std::string&, std::vector<PresetData>&, const std::string&)
{
    return false;
}

PresetManager::IUndoSystem* PresetManager::GetUndoSystem()
{
    // Null without a controller, so callers must test the result.
    return mController ? &mController->GetUndoSystem() : nullptr;
}

void PresetManager::BeginPresetChange(int32_t inPart)
{
    if (mController)
        mController->BeginPresetUndoableChange(inPart);
}

void PresetManager::EndPresetChange()
{
    if (mController)
        mController->EndPresetUndoableChange();
}

void PresetManager::CancelPresetChange()
{
    if (mController)
        mController->CancelPresetUndoableChange();
}

void PresetManager::RemoveSlot(int32_t inSlot)
{
    PresetDataId& id = mState.mCurrentPreset.mId;
    // The slot is removed only from a preset that has both a name and a pack name. The sign is
    // tested before the cast, which would turn -1 into a huge slot number.
    if (inSlot < 0 || id.mName.empty() || id.mPackName.empty())
        return;
    mState.mCurrentPreset.RemoveSlot(static_cast<uint32_t>(inSlot));
}

bool PresetManager::GetControllerSlotFlag(int32_t)
{
    // No controller of this product answers yes.
    return false;
}

// ---- Loading state, engine preload and preset mode ----

bool PresetManager::FindSlotParam(int32_t inSlot, const char* inName, uint32_t& outParamId) const
{
    // The range is checked before the cast to unsigned. The name lookup gives an id local to the
    // slot, and MakeParamId joins it with the slot into the id the controller uses. outParamId is
    // written only on success.
    if (!mController || inSlot < 0 || inSlot >= static_cast<int32_t>(kNbSlots))
        return false;
    uint32_t localId = 0;
    if (!mController->GetDescProxy().FindParamIdByName(static_cast<uint32_t>(inSlot), inName, localId))
        return false;
    outParamId = MakeParamId(static_cast<uint32_t>(inSlot), localId);
    return true;
}

bool PresetManager::FindReservedParam(const char* inName, int32_t inSlot, uint32_t& outParamId) const
{
    // True also means that the controller exists. PreparePresetLoad, ResetEngineLoading and
    // SetMapFilterMode rely on this and use mController afterwards without testing it.
    return mController && inSlot >= 0 &&
           mController->GetReservedParamId(ReservedParamIndex(inName), outParamId, static_cast<uint32_t>(inSlot));
}

void PresetManager::PostValue(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    // The controller is not tested here, so each caller must have made sure of it.
    mController->PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, inOrigin, inParamId,
                                          ParamValue(inValue));
}

void PresetManager::SetPresetLoading(bool inLoading, int32_t inSlot)
{
    // The mark is set before the controller test, so PreparePresetLoad sees it even without a
    // controller.
    mPresetLoading = inLoading;
    if (!mController)
        return;

    uint32_t id = 0;
    if (inLoading)
    {
        // Silences what is still playing before the values change. The notes-off parameter is only
        // a fallback for a slot that has no sounds-off parameter.
        if (FindSlotParam(inSlot, "VST3_CtrlAllSoundsOff", id))
        {
            NLOG(kEngineCategory, kLogNotice, "[Controller] set param kVST3_CtrlAllSoundsOff to 1");
            PostValue(id, 1.0f, ParamChangeOrigin::kProgram);
        }
        else if (FindSlotParam(inSlot, "VST3_CtrlAllNotesOff", id))
        {
            NLOG(kEngineCategory, kLogNotice, "[Controller] set param VST3_CtrlAllNotesOff to 1");
            PostValue(id, 1.0f, ParamChangeOrigin::kProgram);
        }
        // Opens the undo step that the call with false closes, so the two calls must come in pairs
        // around a load.
        mController->BeginPresetUndoableChange(0);
    }
    else
    {
        mController->EndPresetUndoableChange();
    }

    // A host state restore sets these itself.
    if (mController->IsStateLoading())
        return;
    // Reached only outside a state restore, but the silencing and the undo bracket above happen in
    // both cases.
    const float value = inLoading ? 1.0f : 0.0f;
    const int flag = inLoading ? 1 : 0;
    if (mController->GetReservedControlParamId(ReservedControlParamIndex("VST_PresetLoading"), id, 0))
    {
        NLOG(kEngineCategory, kLogNotice, "[Controller] set param VST_PresetLoading to ", flag);
        PostValue(id, value, ParamChangeOrigin::kProgram);
    }
    if (FindReservedParam("PresetLoading", 0, id))
    {
        NLOG(kEngineCategory, kLogNotice, "[Controller] set param internal PresetLoading to ", flag);
        PostValue(id, value, ParamChangeOrigin::kProgram);
    }
    // A whole-preset load (slot 0) marks slots 1 and 2 as well, while a load into slot 2 marks
    // slot 0 and slot 2 only.
    for (int32_t slot = 1; slot <= 2; ++slot)
        if ((inSlot == 0 || inSlot == slot) && FindReservedParam("PresetLoading", slot, id))
        {
            NLOG(kEngineCategory, kLogNotice, "[Controller] set param internal PresetLoading to ", flag, " on slot ",
                 slot);
            PostValue(id, value, ParamChangeOrigin::kProgram);
        }
}

void PresetManager::PublishPresetMode(int32_t inSlot)
{
    uint32_t id = 0;
    if (!mController || inSlot < 0 || inSlot >= 3 || !FindReservedParam("PresetMode", inSlot, id))
        return;
    const PresetData& current = mState.mCurrentPreset;
    // The whole preset's mode is the fallback for a slot that has no child. Slot 2 reads
    // mChildIds[1], and only mode 1 is sent as 1, any other as 0.
    int32_t mode = current.mId.mMode;
    if (inSlot > 0 && static_cast<size_t>(inSlot) <= current.mChildIds.size())
        mode = current.mChildIds[static_cast<size_t>(inSlot - 1)].mMode;
    PostValue(id, mode == 1 ? 1.0f : 0.0f, ParamChangeOrigin::kPresetLoading);
}

void PresetManager::OnPresetLoaded(const PresetData& inPreset, int32_t inSlot)
{
    IPresetManager::OnPresetLoaded(inPreset, inSlot);
    const PresetDataId& id = mState.mCurrentPreset.mId;
    // A single preset of instrument 1 loaded as a whole plays in slot 1, so its mode is published
    // there instead of on slot 0.
    const int32_t slot = (inSlot == 0 && id.mInstrumentIndex == 1 && id.mMode == 0) ? 1 : inSlot;
    PublishPresetMode(slot);
}

bool PresetManager::PreparePresetLoad(const PresetData& inPreset, int32_t inSlot)
{
    uint32_t engineLoadingId = 0;
    // True means the load can go ahead now. Without an EngineLoading parameter, or for a preset of
    // another instrument, there is nothing to preload.
    if (!FindReservedParam("EngineLoading", 0, engineLoadingId) || inPreset.mId.mInstrumentIndex != 1)
        return true;

    if (mPreloadInProgress)
    {
        uint32_t size = 0;
        const void* data = nullptr;
        // Each call while a preload runs reads the engines' state again. A missing value or one of
        // the wrong size counts as still loading, and only exactly 0 ends the wait.
        mController->GetInternalValue(engineLoadingId, size, data);
        float engines = 0.0f;
        if (!data || size != sizeof engines)
            return false;
        std::memcpy(&engines, data, sizeof engines);
        if (engines != 0.0f)
            return false;
        mPreloadInProgress = false;
        NLOG(kEngineCategory, kLogNotice, "[Controller] Preload done.");
        // The finished preload helps only if it was for the same instruments. If the caller now
        // brings a preset with others, the code goes on below and starts a new preload for it.
        if (HaveSameInstruments(mPreloadPreset, inPreset, inSlot))
            return true;
        NLOG(kEngineCategory, kLogNotice, "[Controller] Another preload has been asked.");
    }
    else if (mPresetLoading)
    {
        NLOG(kEngineCategory, kLogNotice, "[Controller] Preset loading in progress, waiting...");
        return false;
    }

    NLOG(kEngineCategory, kLogNotice, "[Controller] Preload on preset ", inPreset.mId.ToDebugString());
    // The preset is kept so that a later call can tell what was preloaded. mPresetLoading is set
    // directly here, so no loading parameter is posted and no undo step is opened yet; Load does
    // that through SetPresetLoading.
    mPreloadPreset = inPreset;
    mPresetLoading = true;
    mPreloadInProgress = true;
    if (inSlot == 0)
    {
        NLOG(kEngineCategory, kLogNotice, "[Controller] set param EngineLoading to ", 2);
        PostValue(engineLoadingId, 2.0f, ParamChangeOrigin::kProgram);
        // Only slots the preset has a child for are loaded, so one child loads slot 1 alone.
        for (uint32_t slot = 1; slot <= 2 && slot <= inPreset.mChildIds.size(); ++slot)
            mController->LoadSlotParameters(slot, static_cast<uint32_t>(inPreset.mChildIds[slot - 1].mInstrumentIndex));
    }
    else
    {
        NLOG(kEngineCategory, kLogNotice, "[Controller] set param EngineLoading to ", 1, " on slot ", inSlot);
        PostValue(engineLoadingId, 1.0f, ParamChangeOrigin::kProgram);
        mController->LoadSlotParameters(static_cast<uint32_t>(inSlot), static_cast<uint32_t>(
                                                                           inPreset.GetInstrumentIndexOfSlot(static_cast<uint32_t>(inSlot))));
    }
    // The preload has only been started, so the caller has to ask again until the answer is true.
    return false;
}

void PresetManager::ResetEngineLoading()
{
    mPreloadInProgress = false;
    // An abandoned preload left the loading mark set; nothing would ever clear it.
    mPresetLoading = false;
    uint32_t id = 0;
    if (!FindReservedParam("EngineLoading", 0, id))
        return;
    NLOG(kEngineCategory, kLogNotice, "[Controller] reset param EngineLoading to 0");
    // The value is handed over as raw bytes, and its size must match the float that
    // PreparePresetLoad expects when it reads it back.
    const float none = 0.0f;
    mController->SetInternalValue(id, sizeof none, &none, ParamChangeOrigin::kProcessor);
}

void PresetManager::AbandonPresetLoad(int32_t inSlot)
{
    // Read before ResetEngineLoading clears the mark. Tested afterwards it would be false each
    // time, and the loading parameters would stay raised.
    const bool wasLoading = mPresetLoading;
    ResetEngineLoading();
    if (wasLoading)
        SetPresetLoading(false, inSlot);
}

bool PresetManager::Load(const PresetData& inPreset, int32_t inSlot)
{
    // The mapping pages learn which part the preset went to once they hear of the change.
    SetPartNumber(inSlot > 0 ? inSlot : 0);
    if (mController)
    {
        // Comes before the base class's load so that the value changes fall between the raised
        // marks and inside the open undo step.
        SetPresetLoading(true, inSlot);
        // The new preset's values become the base values of the mapped parameters.
        if (inSlot == 0)
            mController->GetParamMappingMgr().SetBaseValues({});
    }
    const bool result = IPresetManager::Load(inPreset, inSlot);
    if (mController)
    {
        // Runs whatever the base class returned, so a refused load also lowers the marks and
        // closes the undo step.
        mController->OnSlotPresetLoaded(static_cast<uint32_t>(inSlot));
        SetPresetLoading(false, inSlot);
    }
    return result;
}

bool PresetManager::SaveCurrentPresetAs(const PresetData& inIdentity, int32_t inSlot, const void* inExtra)
{
    // A copy keeps the identity stable even if the caller passed a reference to data that changes
    // during the save.
    const PresetData preset = inIdentity;
    uint32_t id = 0;
    if (inSlot < 3 && FindReservedParam("BuildNumber", inSlot, id))
        PostValue(id, 0.0341f, ParamChangeOrigin::kProgram);
    return IPresetManager::SaveCurrentPresetAs(preset, inSlot, inExtra);
}

bool PresetManager::ConvertSingleOnSlot1ToMulti()
{
    // Refused before anything is changed, so a caller that gets false still has its single preset
    // as it was.
    if (GetPresetLoader().HasPendingPreset())
    {
        NLOG("preset", kLogWarning, "Cannot convert to multi during a preset load");
        return false;
    }
    IPresetManager::ConvertSingleOnSlot1ToMulti();
    GetPresetLoader().Reset();
    return true;
}

bool PresetManager::ConvertMultiToSingleByRemovingSlot(int32_t inSlot)
{
    if (GetPresetLoader().HasPendingPreset())
    {
        NLOG("preset", kLogWarning, "Cannot come back to single during a preset load");
        return false;
    }
    // The loader is reset only after the conversion has run; true says that it was run.
    IPresetManager::ConvertMultiToSingleByRemovingSlot(inSlot);
    GetPresetLoader().Reset();
    return true;
}

void PresetManager::SetCurrentSlot(int32_t inSlot)
{
    mCurrentSlot = inSlot;
    // Slot 0 is remembered but opens no slot editor.
    if (inSlot != 0 && mController)
        mController->ShowSlotEditor(static_cast<uint32_t>(inSlot));
}

void PresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool inCopyParts)
{
    IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(inCopyParts);
    // Published after the conversion because the mode is read from the current preset, for the
    // slot last given to SetCurrentSlot.
    PublishPresetMode(mCurrentSlot);
}

void PresetManager::SetMapFilterMode(float inMode)
{
    uint32_t id = 0;
    if (FindReservedParam("MapFilterMode", 0, id))
        mController->SetInternalValue(id, sizeof inMode, &inMode, ParamChangeOrigin::kProgram);
}

void PresetManager::SetHardwareFilterDisplay(float inItemIndex)
{
    uint32_t id = 0;
    if (!mController ||
        !mController->GetReservedStateParamId(ReservedStateParamIndex("Hardware PadrailPro Filter Display"), id, 0))
        return;
    // Turns an item index into a value from 0 to 1: with 5 items, 2.7 is cut to 2 and gives 2 / 4
    // = 0.5. With one item or none the value is 0, which avoids a division by zero. The index is
    // not clamped, so callers must keep it within the list.
    const size_t items = mController->GetDescProxy().GetDescriptorFromParamId(id).mItemTexts.size();
    const float value = items > 1 ? std::trunc(inItemIndex) / static_cast<float>(items - 1) : 0.0f;
    mController->SetInternalValue(id, sizeof value, &value, ParamChangeOrigin::kProgram);
}

} // namespace Norvane::WrapperLib
