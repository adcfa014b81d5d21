// The edit controller's undo recording, its preset-change bracket, the reactions to values the
// audio component reports and the slot hooks the preset manager calls.
#include "VST3/BaseController.h"

#include "CLog.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "Preset/PresetParamWrapper.h"
#include "Preset/PresetUndoableChange.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"
#include "VST3/ParameterUndoableChange.h"
#include "Params/ReservedParamNames.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

namespace Norvane::WrapperLib {

namespace {

using Norvane::JuceNorvaneLib::PresetData;

// Instruments of the family whose parameters open and close named transactions.
constexpr uint32_t kSequencerInstrumentIndex = 22;
constexpr uint32_t kConversionInstrumentIndex = 26;
constexpr int kNbConversionVoices = 10;

constexpr std::array<const char*, 6> kSequencerStepPrefixes = {
    "ArpSeq_Pitch", "ArpSeq_Octave", "ArpSeq_Velocity", "ArpSeq_TrigProba", "ArpSeq_GateLength", "ArpSeq_Slide"};

const char* const kSequencerAutoRegen = "Sequencer Auto-Regen";

bool IsSequencerStep(const std::string& inName)
{
    for (const char* prefix : kSequencerStepPrefixes)
    {
        const size_t length = std::strlen(prefix);
        if (inName.size() > length && inName.compare(0, length, prefix) == 0)
            return true;
    }
    return false;
}

} // namespace

// ---- Recording parameter changes ----

void BaseController::AddUndoableChange(std::unique_ptr<Norvane::JuceNorvaneLib::UndoableChange> inChange)
{
    mUndoSystem->AddChange(std::move(inChange));
}

bool BaseController::IsParamChangeUndoable(uint32_t inOrigin, uint32_t inParamId, bool inInGesture)
{
    // The descriptor is not looked up while nothing is recorded at all.
    if (mUndoSystem->IsBusy() || !mUndoSystem->IsEnabled() || mStateLoading.load())
        return false;
    return IsParamChangeUndoable(inOrigin, inParamId, mDescProxy.GetDescriptorFromParamId(inParamId), inInGesture);
}

bool BaseController::IsParamChangeUndoable(uint32_t inOrigin, uint32_t inParamId, const ParamDescriptor& inDescriptor,
                                           bool inInGesture)
{
    if (mUndoSystem->IsBusy() || !mUndoSystem->IsEnabled() || mStateLoading.load())
        return false;
    if (inDescriptor.HasFlag(ParamDescriptor::kIsFileIndexer))
        return false;
    if (!inDescriptor.HasFlag(ParamDescriptor::kSavedInPreset) && !inDescriptor.HasFlag(ParamDescriptor::kIsAudioSamplePath))
        return false;
    if (inOrigin == ParamChangeOrigin::kProcessor)
        return !inDescriptor.HasFlag(ParamDescriptor::kHistoryIgnoreFromProcessor);
    if (inOrigin != ParamChangeOrigin::kMappingDestination && inOrigin < ParamChangeOrigin::kFirstListener)
        return false;
    if (inDescriptor.HasFlag(ParamDescriptor::kHistoryIgnoreFromUI))
        return false;
    return inInGesture || !CanSelectMappedParam(inParamId);
}

void BaseController::RecordParamChange(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue)
{
    const ParamDescriptor* descriptor = nullptr;
    RecordParamChange(inOrigin, inParamId, inValue, descriptor);
}

void BaseController::RecordParamChange(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue,
                                       const ParamDescriptor*& outDescriptor)
{
    // A page control moved by the host drives its destination: that change is not the user's.
    if (inOrigin == ParamChangeOrigin::kHostAutomation && CanSelectMappedParam(inParamId))
    {
        uint32_t destination = 0;
        if (GetMappedParamId(inParamId, destination))
            mUnrecordedParamIds.insert(destination);
    }
    else if (!mUnrecordedParamIds.empty() && mUnrecordedParamIds.erase(inParamId) > 0)
    {
        // Not recorded, but the after-snapshot follows it: the next recorded change of the
        // destination starts from this value.
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
        if (descriptor.HasFlag(ParamDescriptor::kSavedInPreset))
            StoreSnapshotValue(descriptor.mName, inValue);
        return;
    }

    ApplyUndoTransactionRules(inOrigin, inParamId, inValue);

    BaseParameter* parameter = FindParameter(inParamId);
    if (!parameter || !parameter->GetValue())
        return;
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    outDescriptor = &descriptor;
    const bool savedInPreset = descriptor.HasFlag(ParamDescriptor::kSavedInPreset);
    // A change that is not recorded needs no old value: the after-snapshot only takes the new one
    // (every change of a load, of a state and of the program).
    if (!IsParamChangeUndoable(inOrigin, inParamId, descriptor, false))
    {
        if (savedInPreset)
            StoreSnapshotValue(descriptor.mName, inValue);
        return;
    }
    ParamValue oldValue = *parameter->GetValue();
    if (savedInPreset)
        ExchangeSnapshotValue(descriptor.mName, inValue, oldValue);
    if (oldValue == inValue)
        return;
    AddUndoableChange(std::make_unique<ParameterUndoableChange>(inParamId, oldValue, inValue, this));
    OnParamChangeRecorded(inOrigin, inParamId, inValue);
}

void BaseController::StoreSnapshotValue(const std::string& inName, const ParamValue& inValue)
{
    // The same entries as ExchangeSnapshotValue leaves, without reading the old one.
    if (inValue.IsFloat())
    {
        mAfterSnapshot.mFloatMap.insert_or_assign(inName, inValue.GetFloat());
        return;
    }
    const void* data = nullptr;
    uint32_t size = 0;
    inValue.GetData(data, size);
    std::string& block = mAfterSnapshot.mDataMap[inName];
    if (size)
        block.assign(static_cast<const char*>(data), size);
    else
        block.clear();
}

void BaseController::ExchangeSnapshotValue(const std::string& inName, const ParamValue& inValue,
                                           ParamValue& ioOldValue)
{
    // One look-up of the name in each map: this runs for every value a preset or a state brings.
    auto& floats = mAfterSnapshot.mFloatMap;
    auto& blocks = mAfterSnapshot.mDataMap;
    if (inValue.IsFloat())
    {
        const auto [entry, added] = floats.try_emplace(inName, inValue.GetFloat());
        if (!added)
        {
            ioOldValue = ParamValue(entry->second);
            entry->second = inValue.GetFloat();
        }
        else if (const auto block = blocks.find(inName); block != blocks.end())
        {
            ioOldValue.SetData(block->second.data(), static_cast<int32_t>(block->second.size()));
        }
        return;
    }
    const auto number = floats.find(inName);
    if (number != floats.end())
        ioOldValue = ParamValue(number->second);
    const auto [block, added] = blocks.try_emplace(inName);
    if (number == floats.end() && !added)
        ioOldValue.SetData(block->second.data(), static_cast<int32_t>(block->second.size()));
    const void* data = nullptr;
    uint32_t size = 0;
    inValue.GetData(data, size);
    if (size)
        block->second.assign(static_cast<const char*>(data), size);
    else
        block->second.clear();
}

// ---- Preset-wide changes ----

std::string BaseController::GetCurrentPlaylistEntryPath() const
{
    // Without a browser there is no playlist: its entry has no name.
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        return {};
    Norvane::JuceNorvaneLib::PlaylistController& playlists =
        mPresetManager->GetPresetBrowserController().GetPlaylistController();
    return playlists.GetEntry(playlists.GetCurrentIndex()).mPath;
}

PresetData BaseController::TakePresetSnapshot() const
{
    PresetData snapshot = mPresetManager->GetCurrentPresetData();
    const PresetData& current = mPresetManager->GetCurrentPreset();
    snapshot.mId = current.mId;
    snapshot.mChildIds = current.mChildIds;
    snapshot.mChildParts = current.mChildParts;
    return snapshot;
}

void BaseController::BeginPresetUndoableChange(int32_t inPart)
{
    if (mPresetChangeBegun || mUndoSystem->IsBusy() || mStateLoading.load() || !mIsInitialized.load() ||
        !mPresetManager)
        return;
    mUndoWasEnabled = mUndoSystem->IsEnabled();
    mUndoSystem->SetEnabled(false);
    mPresetChangePart = inPart;
    mBeforeSnapshot = TakePresetSnapshot();
    mPresetWasModified = mPresetManager->IsModified();
    mPresetChangeBegun = true;
    mPlaylistEntryBefore = GetCurrentPlaylistEntryPath();
}

void BaseController::EndPresetUndoableChange()
{
    if (!mIsInitialized.load() || mStateLoading.load())
    {
        // Start-up and state restores leave no history; a change begun before stops here too, so
        // that recording is never left switched off.
        mUndoSystem->Clear();
        CancelPresetUndoableChange();
        return;
    }
    if (!mPresetChangeBegun || mUndoSystem->IsBusy() || !mPresetManager)
        return;
    mAfterSnapshot = TakePresetSnapshot();
    std::string playlistEntryAfter = GetCurrentPlaylistEntryPath();
    mUndoSystem->SetEnabled(mUndoWasEnabled);
    AddUndoableChange(std::make_unique<Norvane::JuceNorvaneLib::PresetUndoableChange>(
        mPresetManager.get(), mPresetWasModified, mBeforeSnapshot, mAfterSnapshot, mPresetChangePart,
        mPlaylistEntryBefore, std::move(playlistEntryAfter)));
    mPresetChangePart = 0;
    mPresetChangeBegun = false;
}

void BaseController::CancelPresetUndoableChange()
{
    if (!mPresetChangeBegun)
        return;
    mUndoSystem->SetEnabled(mUndoWasEnabled);
    mPresetChangePart = 0;
    mPresetChangeBegun = false;
}

// ---- Named transactions of other instruments of the family ----

void BaseController::ApplyUndoTransactionRules(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue)
{
    uint32_t slotId = 0;
    if (!mDescProxy.GetSlotIdFromParamId(inParamId, slotId) || slotId >= kNbSlots || !inValue.IsFloat())
        return;
    const uint32_t instrument = mSlots[slotId].mInstrumentIndex;
    if (instrument != kSequencerInstrumentIndex && instrument != kConversionInstrumentIndex)
        return;
    const std::string& name = mDescProxy.GetDescriptorFromParamId(inParamId).mName;
    const float value = inValue.GetFloat();
    Norvane::JuceNorvaneLib::UndoSystem& undo = *mUndoSystem;

    if (instrument == kConversionInstrumentIndex)
    {
        for (int voice = 1; voice <= kNbConversionVoices; ++voice)
        {
            const std::string prefix = "Voice" + std::to_string(voice);
            if (name == prefix + "_Quorindel_Voice_Analyse" && value == 1.0f)
            {
                undo.BeginTransaction("Track " + std::to_string(voice) + " Convert To Synthesis", false);
                mConversionTransactionOpen = true;
                return;
            }
            if (mConversionTransactionOpen && name == prefix + "_WavetableVoicePath")
            {
                undo.EndTransaction(true);
                mConversionTransactionOpen = false;
                return;
            }
        }
        return;
    }

    if (inOrigin == ParamChangeOrigin::kProcessor && IsSequencerStep(name))
    {
        if (mSequencerTransactionOpen || undo.IsInTransaction())
            return;
        // A burst that follows the last one with nothing undone in between continues it.
        if (!undo.CanRedo() && undo.GetTransactionName(undo.GetCurrentTransactionIdx()) == kSequencerAutoRegen)
            undo.ReopenTransaction();
        else
            undo.BeginTransaction(kSequencerAutoRegen, true);
        mSequencerTransactionOpen = true;
        return;
    }
    if (name == "ArpSeq_RandomChanged" && value > 0.5f && mSequencerTransactionOpen)
    {
        undo.EndTransaction(true);
        mSequencerTransactionOpen = false;
    }
    else if (name == "ArpSeq_Randomize" && value > 0.5f && !mSequencerTransactionOpen && !undo.IsInTransaction())
    {
        undo.BeginTransaction("Sequencer Regen", true);
        mSequencerTransactionOpen = true;
    }
}

// ---- Reactions to values the audio component reports ----

void BaseController::ShowSampleRateWarning()
{
    // The editor's message popup shows it once there is an editor; until then it is logged.
    NLOG("gui", kLogWarning,
         "This audio engine doesn't support sample rates higher than 96kHz. The sound can be degraded.");
}

void BaseController::ApplyMonoMode(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return;
    const size_t nbVst = mDescProxy.GetNbVstParams(inSlotId);
    for (uint32_t index = 0; index < nbVst; ++index)
    {
        const uint32_t id = MakeParamId(inSlotId, index);
        if (!mDescProxy.PeekDescriptorFromSlot(inSlotId, index).HasFlag(ParamDescriptor::kHideOnMono))
            continue;
        if (auto* parameter = dynamic_cast<VstParam*>(FindParameter(id)))
            parameter->SetFlags((parameter->GetFlags() & ~Steinberg::Vst::ParameterInfo::kCanAutomate) |
                                Steinberg::Vst::ParameterInfo::kIsReadOnly);
    }
    const size_t nbInternal = mDescProxy.GetNbInternalParams(inSlotId);
    for (uint32_t index = 0; index < nbInternal; ++index)
    {
        const uint32_t id = MakeParamId(inSlotId, index | kInternalParamBit);
        if (mDescProxy.GetDescriptorFromParamId(id).mName != "Variations")
            continue;
        if (BaseParameter* parameter = FindParameter(id))
            parameter->SetValue(ParamValue(1.0f), ParamChangeOrigin::kProgram);
        if (mPresetManager)
        {
            Norvane::JuceNorvaneLib::PresetDataId presetId = mPresetManager->GetCurrentPreset().mId;
            presetId.mVariationIndex = 1;
            mPresetManager->SetCurrentPresetId(presetId, static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()));
        }
    }
    if (componentHandler && mIsInitialized.load())
        componentHandler->restartComponent(Steinberg::Vst::kParamTitlesChanged);
}

void BaseController::ApplyMonoReport(uint32_t inSlotId)
{
    ApplyMonoMode(inSlotId);
    if (mStateReceived || mSlot0PresetLoaded)
        return;
    // Nothing chose the sound yet: the featured mono preset becomes the initial one.
    LoadFeaturedPresets("Mono");
    setStateFromPresetData(mInitialPreset, true, false);
}

// ---- Slots of the multi-instrument layout ----

int BaseController::LoadSlotParameters(uint32_t inSlotId, uint32_t inInstrumentIndex)
{
    if (inSlotId == 0)
        return -1;
    // The controller holds slots 0 to 2: a higher slot is refused without touching anything.
    if (inSlotId >= kNbSlots)
    {
        NLOG("gui", kLogError, "LoadSlotParameters: no slot ", inSlotId);
        return static_cast<int>(inSlotId) - 1;
    }
    SlotRecord& slot = mSlots[inSlotId];
    const std::string name = InstrumentIds::GetInstrumentName(inInstrumentIndex);
    int64_t descriptors = static_cast<int64_t>(inInstrumentIndex);
    if (name != slot.mInstrumentName)
    {
        // The previous instrument goes: its preferences are kept, its GUI, actions and samples go.
        if (!slot.mInstrumentName.empty())
            slot.mPreferences.Save();
        if (mPresetManager)
            mPresetManager->RemoveSlot(static_cast<int32_t>(inSlotId));
        UnloadSlotGUI(inSlotId);
        slot.mInstrumentName = name;
        slot.mParamActions.clear();
        DisconnectSampleMissingPopup(slot);
        slot.mSamplesManager.reset();

        descriptors = -1;
        std::string folder;
        if (!name.empty() && Norvane::Resources::GetInstance()->FindFile(name + ".xml", folder, false))
        {
            const std::string paramFile = folder + name + ".xml";
            ContentLoader loader(inInstrumentIndex);
            if (loader.Load(paramFile, mHostName) == 3)
            {
                NLOG("param", kLogError, "The parameter file '", paramFile, "' has not been parsed correctly");
                return 0;
            }
            // The host parameters of a slot's instrument are not MIDI-learnable. The instrument's
            // own descriptions are slot 0's too: those keep their marks.
            if (inInstrumentIndex != InstrumentIds::GetCurrentInstrumentIndex())
                if (InstrumentParamDesc* table = InstrumentParamDescArray::GetInstance()->GetInstrumentParamDesc(inInstrumentIndex))
                    for (ParamDescriptor& descriptor : table->mVstParamDescriptors)
                        descriptor.mMidiAssignable = false;
            descriptors = static_cast<int64_t>(inInstrumentIndex);
        }
        else if (const InstrumentParamDesc* table =
                     InstrumentParamDescArray::GetInstance()->GetInstrumentParamDesc(inInstrumentIndex);
                 table && (!table->mVstParamDescriptors.empty() || !table->mInternalParamDescriptors.empty()))
        {
            // Descriptions this process read from elsewhere (the audio component's) serve as well.
            descriptors = static_cast<int64_t>(inInstrumentIndex);
        }
    }

    // The instrument already in the slot keeps its parameter objects: the slot's GUI, actions and
    // the host's listeners hold them.
    const bool keep = slot.mInstrumentIndex == inInstrumentIndex && name == slot.mInstrumentName &&
                      (!slot.mInternalParameters.empty() || !slot.mVstParameters.empty());
    if (!keep)
    {
        slot.mInstrumentIndex = inInstrumentIndex;
        // The actions listen to the parameter objects being replaced: they go first.
        slot.mParamActions.clear();
        CreateAndAddAllParameters(inSlotId, descriptors < 0 ? 0 : descriptors);
        if (!name.empty())
        {
            CreateAndAddAllParamActions(inSlotId, name);
            LoadMidiPreferences(inSlotId, name);
            SetSlotPreferencesFolder(inSlotId, name);
        }
    }

    uint32_t choiceId = 0;
    if (GetReservedParamId(ReservedParamIndex("SlotChoice1"), choiceId, 0))
    {
        NLOG("audio_engine", kLogNotice, "[Controller] set param SlotChoice to ", name, " on slot ", inSlotId);
        choiceId += inSlotId - 1;
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(choiceId);
        float value = descriptor.mDefaultValue.IsFloat() ? descriptor.mDefaultValue.GetFloat() : 0.0f;
        const size_t items = descriptor.mItemTexts.size();
        for (size_t item = 0; item < items; ++item)
        {
            const int32_t itemValue = item < descriptor.mDiscreteProcessorValues.size()
                                          ? descriptor.mDiscreteProcessorValues[item]
                                          : static_cast<int32_t>(item);
            if (itemValue != static_cast<int32_t>(inInstrumentIndex))
                continue;
            value = items > 1 ? static_cast<float>(item) / static_cast<float>(items - 1) : 0.0f;
            break;
        }
        PostParamToMessageThread(1, ParamChangeOrigin::kPresetLoading, choiceId, ParamValue(value));
    }
    return 0;
}

void BaseController::SetSlotPreferencesFolder(uint32_t inSlotId, const std::string& inInstrumentName)
{
    // Preferences are written, and the bundle is read-only: they live in the instrument's own user
    // folder, made when missing.
    const std::string userFolder =
        Norvane::Resources::GetInstance()->GetProgramDataPath() + "/Norvane/" + inInstrumentName;
    std::error_code error;
    std::filesystem::create_directories(userFolder + "/tmp", error);
    if (error)
        NLOG("param", kLogError, "Cannot make the preferences folder of ", inInstrumentName, ": ", error.message());
    mSlots[inSlotId].mPreferences.SetUserFolder(userFolder);
}

void BaseController::OnSlotPresetLoaded(uint32_t inSlotId)
{
    if (inSlotId == 0)
    {
        // A new sound: every controller picks its parameter up again.
        ResetAllTakeoverStates();
        mSlot0PresetLoaded = true;
    }
    else if (inSlotId < kNbSlots)
    {
        mSlots[inSlotId].mPreferences.Load();
        LoadPreferenceParams(inSlotId);
    }
    if (!mPresetManager)
        return;

    if (const int32_t current = mPresetManager->GetCurrentSlot(); current != 0)
    {
        // The slot shown follows the part that holds an instrument when only one does.
        const auto& children = mPresetManager->GetCurrentPreset().mChildIds;
        const bool first = children.size() > 0 && children[0].mInstrumentIndex != 0;
        const bool second = children.size() > 1 && children[1].mInstrumentIndex != 0;
        int32_t slot = current;
        if (first && !second)
            slot = 1;
        else if (second && !first)
            slot = 2;
        mPresetManager->SetCurrentSlot(slot);
    }

    SelectCurrentPresetInBrowser();

    if (IsProductTonebay() && componentHandler)
        componentHandler->restartComponent(Steinberg::Vst::kMidiCCAssignmentChanged);
}

} // namespace Norvane::WrapperLib
