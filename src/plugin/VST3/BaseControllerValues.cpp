// The edit controller's value entry points, parameter routing and parameter-manager services.
#include "VST3/BaseController.h"

#include "CException.h"
#include "CLog.h"
#include "FileTools.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/Database.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "StringTools.h"
#include "VST3/BaseControllerMessageListener.h"
#include "Params/ReservedParamNames.h"
#include "xml_tools.h"
#include "juce/MessageThreadTimer.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace Norvane::WrapperLib {

namespace {

using Steinberg::kResultOk;

// A float's bytes, as the record of preference values seen keeps them.
std::string FloatBytes(float inValue)
{
    // The raw bytes serve as a key for exact comparison: 0.0f and -0.0f count as different, and a
    // NaN matches a NaN with the same bits. LoadPreferenceParams and SavePreferenceParams must
    // both build their records this way, or an untouched value would look changed.
    return std::string(reinterpret_cast<const char*>(&inValue), sizeof inValue);
}

// Host edits made while a preset is applied pause the message thread after this many.
constexpr int kPresetEditsBeforePause = 50;
constexpr auto kPresetEditsPause = std::chrono::milliseconds(10);

// Host edits of origin 4 since the last pause, for the whole process.
std::atomic<int> sPresetLoadingEdits{0};

// Restores the identifier being changed when a (possibly nested) change ends.
struct ChangingParamScope
{
    // Both members read the slot before the body overwrites it, so mPrevious holds the outer
    // identifier. When a change of 10 leads to a change of 20, the slot goes 10, 20, then back to
    // 10, and at last to what it held before.
    ChangingParamScope(int32_t& ioSlot, uint32_t inParamId)
        : mSlot(ioSlot), mPrevious(ioSlot)
    {
        mSlot = static_cast<int32_t>(inParamId);
    }
    ~ChangingParamScope() { mSlot = mPrevious; }

    // A reference to the caller's slot, which must outlive this object because the destructor
    // writes through it.
    int32_t& mSlot;
    int32_t mPrevious;
};

} // namespace

// ---- IParametersModifier values ----

float BaseController::GetVstParameterValue(uint32_t inParamId)
{
    // A missing parameter and a value that is not a float both read as -1, which is outside the
    // normalized range. A caller that must tell these cases from a real value has to test the
    // parameter first, as SavePreferenceParams does in its pass over the slot.
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return -1.0f;
    const ParamValue* value = parameter->GetValue();
    return value && value->IsFloat() ? value->GetFloat() : -1.0f;
}

// The checks run at once on the calling thread, but the change itself is only posted to the
// message thread. True therefore means the change was queued, and reading the value straight
// afterwards may still give the old one.
bool BaseController::SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    if (mDescProxy.GetDescriptorFromParamId(inParamId).mName.empty())
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "descriptor is not initialized");
        return false;
    }
    if (!GetParameter(inParamId))
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "local value not initialized");
        return false;
    }
    PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, inOrigin, inParamId, ParamValue(inValue));
    return true;
}

void BaseController::GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData)
{
    // Both outputs are cleared before the lookup, so a parameter that is missing or has no value
    // yields size 0 and a null pointer instead of whatever the caller had in them.
    outSize = 0;
    outData = nullptr;
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return;
    if (const ParamValue* value = parameter->GetValue())
        value->GetData(outData, outSize);
}

bool BaseController::SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin)
{
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    if (descriptor.mName.empty())
    {
        NLOG("internal", kLogError, NLOG_LOCATION, "descriptor is not initialized");
        return false;
    }
    // The size of the default value is the upper limit for a fixed-size parameter. With a default
    // of 16 bytes, 16 or 8 bytes are accepted and 20 are refused; kVariableSize lifts the limit.
    const size_t declaredSize = descriptor.mDefaultValue.GetDataSize();
    if (!descriptor.HasFlag(ParamDescriptor::kVariableSize) && inSize > declaredSize)
    {
        NLOG("state", kLogError, NLOG_LOCATION, " desc size shorter than param size received ",
             CLogWatchItem<uint32_t>{"inByteSize", inSize}, CLogWatchItem<size_t>{"desc.mData.GetDataSize()", declaredSize},
             CLogWatchItem<uint32_t>{"inParamId", inParamId});
        return false;
    }
    ParamValue value;
    if (descriptor.mDefaultValue.IsFloat())
    {
        // Null data is accepted for a float parameter and posts 0.0, whatever size came with it.
        // The size is tested only when there are bytes to read.
        float number = 0.0f;
        if (inData)
        {
            // The float is read from the first 4 bytes only when they are there.
            if (inSize < sizeof number)
            {
                NLOG("state", kLogError, NLOG_LOCATION, " param size received shorter than a float ",
                     CLogWatchItem<uint32_t>{"inByteSize", inSize}, CLogWatchItem<uint32_t>{"inParamId", inParamId});
                return false;
            }
            // Copying the bytes avoids reading a float through a pointer that may not be aligned
            // for one. Bytes after the first 4 are ignored.
            std::memcpy(&number, inData, sizeof number);
        }
        value = ParamValue(number);
    }
    else
    {
        value.SetData(inData, static_cast<int32_t>(inSize));
    }
    PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, inOrigin, inParamId, value);
    return true;
}

// ---- Parameter routing ----

bool BaseController::SetParamFromX(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue)
{
    // A call from another thread is logged but still carried out. Without a message manager there
    // is nothing to compare with, so no check is made.
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating(); manager && !manager->isThisTheMessageThread())
        NLOG("message", kLogError, "AIE AIE AIE : BaseController::SetParamFromX should always be called from gui thread");

    // The descriptor the recording looked up serves the change too.
    const ParamDescriptor* recorded = nullptr;
    // Recording comes before the parameter is written below, so at this point the parameter still
    // holds its former value. A null result means no descriptor was looked up, and the next line
    // then finds it.
    RecordParamChange(inOrigin, inParamId, inValue, recorded);
    const ParamDescriptor& descriptor = recorded ? *recorded : mDescProxy.GetDescriptorFromParamId(inParamId);

    // A value refused here changes neither the parameter nor the preset's modified mark, and
    // neither the host nor the processor hears of it.
    if (!FitsDescriptor(descriptor, inValue))
        return false;

    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return false;
    uint32_t slotId = 0;
    const bool slotKnown = mDescProxy.GetSlotIdFromParamId(inParamId, slotId);

    // The preset is marked as modified when the origin counts as a modification, the parameter is
    // saved somewhere, it is not exempt through kNotSetModified, and no preset is being loaded.
    // Otherwise loading a preset would itself make that preset look edited.
    if (ParamChangeOrigin::IsModifying(inOrigin) &&
        (descriptor.HasFlag(ParamDescriptor::kSavedInState) || descriptor.HasFlag(ParamDescriptor::kSavedInPreset) ||
         descriptor.HasFlag(ParamDescriptor::kSavedInPrefFile)) &&
        !descriptor.HasFlag(ParamDescriptor::kNotSetModified) && mPresetManager && !mPresetManager->IsPresetLoading())
    {
        // The comparison has to come before SetValue, since afterwards the old and new values
        // would be equal and the mark would not be set. Sending 0.5 to a parameter already at 0.5
        // leaves the preset unmodified. An unknown slot counts as part 0.
        const ParamValue* current = parameter->GetValue();
        if (!current || !(*current == inValue))
            mPresetManager->SetPresetModifiedOnPart(slotKnown ? static_cast<int32_t>(slotId) : 0, descriptor.mSingleId);
    }

    // The identifier stays set while listeners, linked parameters and the host are told, and the
    // scope's destructor restores it on each of the return paths below.
    const ChangingParamScope changing(mParamIdBeingChanged, inParamId);
    // A ghost change shows the new value to the listeners while the parameter keeps its own. It
    // still runs through the linking and mapping steps below, with the same origin, and then ends
    // with false before anything is saved or sent.
    if (inOrigin == ParamChangeOrigin::kMidiGhost)
        parameter->NotifyListenersWith(inValue, inOrigin);
    else
        parameter->SetValue(inValue, inOrigin);

    // The slot flags choose between two ways of spreading the change. While one of them is set,
    // UpdateSlotTransferParams handles it; otherwise the same value and origin go through this
    // method again for each linked parameter.
    if (mParamMappingMgr.IsAnySlotFlagSet())
    {
        UpdateSlotTransferParams(inParamId);
    }
    else
    {
        // Empty for nearly every change: no room is taken before a linked parameter is found.
        std::vector<uint32_t> linked;
        CollectLinkedSlotParams(inParamId, linked);
        // Each linked parameter gets the full treatment, with its own checks, recording and
        // reporting. A refusal by one of them does not stop the others or alter the result of this
        // call.
        for (uint32_t linkedId : linked)
            SetParamFromX(inOrigin, linkedId, inValue);
    }

    // What the mappable drives is updated before the mappable itself is reported to the host or
    // the processor. Data values have no position to map and are left out.
    if (descriptor.mMappable && inValue.IsFloat())
        mParamMappingMgr.OnMappableChanged(inParamId, inValue.GetFloat(), inOrigin);

    // The name's place in the reserved table is found once, not for every change.
    static const uint32_t sProgramChangeIndex = ReservedControlParamIndex("VST_ProgramChange");
    uint32_t programChangeId = 0;
    // Only slot 0's program change parameter selects a preset. By now its value is already stored
    // and its listeners told, so the early returns inside this block skip just the saving and
    // reporting further down.
    if (GetReservedControlParamId(sProgramChangeIndex, programChangeId, 0) &&
        programChangeId == inParamId && inValue.IsFloat())
    {
        const int program = NormalizedToInt(inValue.GetFloat(), 0, 127);
        NLOG("midi", kLogNotice, " Program Change message catch to select a preset ", program);
        if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
            return false;
        Norvane::JuceNorvaneLib::PlaylistController& playlists =
            mPresetManager->GetPresetBrowserController().GetPlaylistController();
        // The program counts the songs of the playlist chosen by the last bank select (the first
        // playlist before any) from 0.
        if (playlists.GetEntries().empty())
            return false;
        playlists.SelectMidiProgram(program);
    }

    if (inOrigin == ParamChangeOrigin::kMidiGhost)
        return false;

    // Values that come from the host's state or from a preset are not written to the preferences,
    // so opening a project does not replace the saved settings. Before initialization has finished
    // nothing is written either.
    if (inOrigin != ParamChangeOrigin::kHostState && inOrigin != ParamChangeOrigin::kPresetLoading &&
        descriptor.HasFlag(ParamDescriptor::kSavedInPrefFile) && mIsInitialized.load())
        SavePreferenceParams(slotKnown ? slotId : 0, inParamId);

    // True here means the change was taken in, not that it was reported: a non-reporting origin
    // stops at this point, and so does any change made before initialization has finished.
    if (!ParamChangeOrigin::IsReporting(inOrigin) || !mIsInitialized.load())
        return true;

    // Parameters of slot 0 without the internal bit are the ones the host knows, and they leave
    // through performEdit. Everything else goes on to the processor message at the end.
    if (slotKnown && slotId == 0 && !InternalParamIds::IsInternalParam(inParamId))
    {
        if (mHostName == kAaxWrapperHostName && mStateLoading.load())
        {
            NLOG("message", kLogNotice, "do not process any vst parameter during the state loading");
            return true;
        }
        if (mPresetManager && mPresetManager->IsPreloadInProgress())
        {
            NLOG("message", kLogNotice, "no need to inform the host on the preload step");
            return true;
        }
        // While a preset is being applied, a mappable changes many times over as its targets are
        // set. The local value is kept, but the host is not told about each step.
        if (mPresetManager && mPresetManager->IsPresetLoading() && descriptor.mMappable &&
            mPresetManager->IsApplyingPreset())
        {
            NLOG("message", kLogNotice,
                 "no need to inform the host for the mappable parameter - we will call LoadCurrentSlot at the end");
            return true;
        }
        // The host's own state: the value is in the parameter, the host already has it.
        if (mApplyingHostState)
            return true;
        const float value = inValue.GetFloat();
        NLOG("parameters", kLogInfo, "send vst ", inParamId, " (", parameter->GetName(), ") to host ", value);
        // The local value is already set, so when the host refuses the edit the parameter keeps it
        // and only the result turns false.
        if (performEdit(inParamId, static_cast<double>(value)) != kResultOk)
        {
            NLOG("message", kLogWarning, "could not send vst param perform edit : id ", inParamId, " name ",
                 parameter->GetName());
            return false;
        }
        // fetch_add returns the count before the addition. Edits 1 to 51 see 0 to 50 and pass; the
        // 52nd sees 51, sleeps for 10 ms and resets the count. The origin is tested first, so
        // edits of other origins are not counted. The count is shared by all instances in the
        // process.
        if (inOrigin == ParamChangeOrigin::kPresetLoading && sPresetLoadingEdits.fetch_add(1) > kPresetEditsBeforePause)
        {
            std::this_thread::sleep_for(kPresetEditsPause);
            sPresetLoadingEdits = 0;
        }
        return true;
    }

    // A parameter the processor does not need is complete once its local value is set, so this
    // counts as success.
    if (!descriptor.HasFlag(ParamDescriptor::kTransmittedToProcessor))
        return true;
    // While a state is loading, single parameters are held back from the processor. The exception
    // is StateSynchronisation of slot 0, which must still get through; the lookup fails closed, so
    // an unresolved name holds the change back too.
    if (mStateLoading.load())
    {
        uint32_t synchronisationId = 0;
        if (!slotKnown || slotId != 0 ||
            !GetReservedParamId(ReservedParamIndex("StateSynchronisation"), synchronisationId, 0) ||
            synchronisationId != inParamId)
            return true;
    }
    // A parameter outside slot 0 that a mappable drives is not sent on its own for origins below
    // kFirstListener. Changes from a registered listener still go through, and so do all changes
    // during a preset load.
    std::vector<std::pair<uint32_t, uint32_t>> mappables;
    mParamMappingMgr.GetAllMappablesAndAmountsForMapped(inParamId, mappables);
    if (slotKnown && slotId != 0 && !mappables.empty() && inOrigin < ParamChangeOrigin::kFirstListener &&
        !(mPresetManager && mPresetManager->IsPresetLoading()))
        return true;

    // A value that is neither float nor data is logged, and the message still goes out with a null
    // pointer and size 0.
    const void* data = nullptr;
    uint32_t size = 0;
    if (inValue.IsFloat() || inValue.IsData())
        inValue.GetData(data, size);
    else
        NLOG("internal", kLogError, "type is wrong");
    if (inValue.IsFloat())
        NLOG("parameters", kLogInfo, "send internal ", inParamId, " to processor - val = ", inValue.GetFloat());
    else
        NLOG("parameters", kLogInfo, "send internal ", inParamId, " to processor - val = ", "Data");
    return SendInternalParamToProcessor(data, size, inParamId);
}

// Lists what a mappable drives among the parameters the host knows, which are those of slot 0
// without the internal bit. A parameter that is not mappable gives an empty list, so callers can
// loop over the result without testing it.
std::vector<uint32_t> BaseController::MappedHostDestinations(uint32_t inParamId)
{
    std::vector<uint32_t> destinations;
    if (!mDescProxy.GetDescriptorFromParamId(inParamId).mMappable)
        return destinations;
    mParamMappingMgr.GetMappedParamsOfMappable(inParamId, destinations);
    destinations.erase(std::remove_if(destinations.begin(), destinations.end(),
                                      [](uint32_t inId) {
                                          return InternalParamIds::IsInternalParam(inId) || GetSlotOfParamId(inId) != 0;
                                      }),
                       destinations.end());
    return destinations;
}

// Opens a host gesture on the parameter and, through recursion, on each host parameter it drives.
// Each call must be paired with an EndEdit for the same parameter, which closes the set of
// destinations stored here.
void BaseController::BeginEdit(uint32_t inOrigin, uint32_t inParamId)
{
    beginEdit(inParamId);
    // The first parameter of a gesture starts the wait for a change. Further ones join the set
    // without restarting it, so a control and the parameters it drives count as one gesture.
    if (IsParamChangeUndoable(inOrigin, inParamId, true))
    {
        // The changes of a gesture form one step; a gesture that changes nothing leaves none.
        if (mUndoSystem->mGestureParams.empty())
            mUndoSystem->mGestureAwaitingChange = true;
        mUndoSystem->mGestureParams.insert(inParamId);
    }
    if (!mDescProxy.GetDescriptorFromParamId(inParamId).mMappable)
        return;
    // The gesture extends to what the control drives now and ends on those same parameters, even
    // when its mapping changes meanwhile (a preset or a program change that lands during a drag).
    std::vector<uint32_t> destinations = MappedHostDestinations(inParamId);
    for (uint32_t destination : destinations)
        BeginEdit(inOrigin, destination);
    // The list is stored even when it is empty, so that the matching EndEdit finds an entry to
    // remove. Two begins on the same parameter stack two lists, and the ends take them off in
    // reverse order.
    mGestureDestinations[inParamId].push_back(std::move(destinations));
}

// Mirrors BeginEdit: closes the host gesture, takes the parameter out of the undo gesture, then
// ends the edits on the destinations remembered at the start.
void BaseController::EndEdit(uint32_t inOrigin, uint32_t inParamId)
{
    endEdit(inParamId);
    if (IsParamChangeUndoable(inOrigin, inParamId, true))
    {
        mUndoSystem->mGestureParams.erase(inParamId);
        // The wait is over only if a change arrived during the gesture, and only then does the end
        // of the gesture count as the time of the last change. A click without movement leaves
        // that time alone.
        if (!mUndoSystem->mGestureAwaitingChange)
            mUndoSystem->mLastChangeTime = mUndoSystem->Now();
        mUndoSystem->RemoveEmptyTransactions();
    }
    std::vector<uint32_t> destinations;
    const auto open = mGestureDestinations.find(inParamId);
    if (open != mGestureDestinations.end())
    {
        // back() is valid because an entry is erased as soon as its last list is taken. The list
        // is moved out before the recursion below, which may itself erase entries from the map.
        destinations = std::move(open->second.back());
        open->second.pop_back();
        if (open->second.empty())
            mGestureDestinations.erase(open);
    }
    else
        destinations = MappedHostDestinations(inParamId); // an end whose begin this controller did not see
    for (uint32_t destination : destinations)
        EndEdit(inOrigin, destination);
}

// ---- Parameter descriptions ----

void BaseController::SetParamName(uint32_t inParamId, const std::string& inName)
{
    // Setting the name a parameter already has stops here, which spares the host a needless
    // re-read of all titles.
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter || parameter->GetName() == inName)
        return;
    parameter->SetName(inName);
    // Restarting with kParamTitlesChanged makes the host read the parameter titles again. Internal
    // parameters are not shown to the host, and during initialization it has not read the titles
    // yet, so neither case needs it.
    if (componentHandler && !InternalParamIds::IsInternalParam(inParamId) && mIsInitialized.load())
        componentHandler->restartComponent(Steinberg::Vst::kParamTitlesChanged);
}

void BaseController::SetParamFloat(uint32_t inParamId, float inValue)
{
    // This goes to the parameter's default directly and not through SetParamFromX, so this method
    // itself records no undo step, saves no preference and sends no host edit.
    if (BaseParameter* parameter = GetParameter(inParamId))
        parameter->SetDefaultValue(inValue);
}

void BaseController::SetParamMapping(uint32_t inParamId, const Norvane::MappingTools::Mapping& inMapping)
{
    // The mapping is held in two places, the parameter object and its descriptor, and both must
    // agree. The cast gives null for a missing parameter or another type, and the descriptor below
    // is then still updated.
    if (!InternalParamIds::IsInternalParam(inParamId))
        if (auto* parameter = dynamic_cast<VstParam*>(GetParameter(inParamId)))
            parameter->SetMapping(inMapping);
    uint32_t slotId = 0;
    // The range check guards the direct indexing below. Internal and host parameters sit in
    // separate arrays, so the check has to know which of the two the index belongs to.
    if (!mDescProxy.GetSlotIdFromParamId(inParamId, slotId) ||
        mDescProxy.IsParamIndexOutOfRange(slotId, GetIndexInSlot(inParamId), InternalParamIds::IsInternalParam(inParamId)))
        return;
    InstrumentParamDesc& descriptors = mDescProxy.GetInstrumentParamDesc(slotId);
    const uint32_t index = GetIndexInSlot(inParamId);
    if (InternalParamIds::IsInternalParam(inParamId))
        descriptors.mInternalParamDescriptors[index].mMapping = inMapping;
    else
        descriptors.mVstParamDescriptors[index].mMapping = inMapping;
}

void BaseController::SetParamUnit(uint32_t inParamId, const std::string& inUnit)
{
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return;
    // As with the mapping, the unit is written both to the parameter and to its descriptor. Here a
    // missing parameter ends the call before the descriptor is touched, unlike in SetParamMapping.
    parameter->SetUnit(inUnit);
    uint32_t slotId = 0;
    const uint32_t index = GetIndexInSlot(inParamId);
    const bool isInternal = InternalParamIds::IsInternalParam(inParamId);
    if (!mDescProxy.GetSlotIdFromParamId(inParamId, slotId) || mDescProxy.IsParamIndexOutOfRange(slotId, index, isInternal))
        return;
    InstrumentParamDesc& descriptors = mDescProxy.GetInstrumentParamDesc(slotId);
    (isInternal ? descriptors.mInternalParamDescriptors[index] : descriptors.mVstParamDescriptors[index]).mUnit = inUnit;
}

// ---- MIDI learn ----

Norvane::JuceNorvaneLib::IMidiAssignmentManager* BaseController::GetMidiAssignmentManager()
{
    // The controller implements the assignment interface itself, so the pointer is valid only as
    // long as the controller and must not be deleted by the caller.
    return this;
}

bool BaseController::IsMidiLearnActive()
{
    // A missing parameter reads as -1, so learning counts as inactive until the parameter exists.
    const float value = GetVstParameterValue(kInternalParamBit | InternalParamIds::kMidiAssign);
    return value > 0.0f;
}

std::string BaseController::GetParamName(uint32_t inParamId)
{
    BaseParameter* parameter = GetParameter(inParamId);
    return parameter ? parameter->GetName() : std::string();
}

// ---- Listeners and reserved parameters ----

uint32_t BaseController::RegisterParamListener(uint32_t inParamId, IParamListener* inListener)
{
    // An origin number is handed out even when the parameter does not exist, so a returned number
    // does not prove that the listener was added.
    if (BaseParameter* parameter = GetParameter(inParamId))
        parameter->AddListener(inListener);
    const uint32_t origin = mNextListenerOrigin;
    // Origins advance by 2: from 10, (10 - 8) % 4294967286 + 10 gives 12, then 14 and so on. At
    // 4294967294 the remainder is 0 and the count returns to 10, so it does not wrap round into
    // the small numbers used for fixed origins.
    mNextListenerOrigin = (origin - 8u) % 4294967286u + 10u;
    return origin;
}

void BaseController::UnregisterParamListener(uint32_t inParamId, IParamListener* inListener)
{
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
    {
        CLog::GetInstance()->LogAssert("internal", "param != nullptr", NLOG_FILE, __LINE__, "",
                                       CLogWatchItem<uint32_t>{"inParamId", inParamId},
                                       CLogWatchItem<uint32_t>{"InternalParamIds::GetParamIndex(inParamId)",
                                                               InternalParamIds::GetParamIndex(inParamId)});
        return;
    }
    parameter->RemoveListener(inListener);
}

// Moves a listener from one parameter to another. An unknown old parameter stops the move with
// nothing changed, while an unknown new one is noticed after the removal, so the listener is then
// registered with neither.
void BaseController::ChangeRegisteredController(IParamListener* inListener, uint32_t inOldParamId, uint32_t inNewParamId)
{
    BaseParameter* oldParameter = GetParameter(inOldParamId);
    if (!oldParameter)
    {
        CLog::GetInstance()->LogAssert("internal", "oldparam != nullptr", NLOG_FILE, __LINE__, "",
                                       CLogWatchItem<uint32_t>{"inOldParamId", inOldParamId},
                                       CLogWatchItem<uint32_t>{"InternalParamIds::GetParamIndex(inOldParamId)",
                                                               InternalParamIds::GetParamIndex(inOldParamId)});
        return;
    }
    // A listener that was not registered is logged, but the move continues and it is still added
    // to the new parameter.
    if (!oldParameter->RemoveListener(inListener))
        CLog::GetInstance()->LogAssert("internal", "was_registered", NLOG_FILE, __LINE__,
                                       "ChangeRegisteredController: must be registered previously");
    BaseParameter* newParameter = GetParameter(inNewParamId);
    if (!newParameter)
    {
        CLog::GetInstance()->LogAssert("internal", "newparam != nullptr", NLOG_FILE, __LINE__, "",
                                       CLogWatchItem<uint32_t>{"inNewParamId", inNewParamId},
                                       CLogWatchItem<uint32_t>{"InternalParamIds::GetParamIndex(inNewParamId)",
                                                               InternalParamIds::GetParamIndex(inNewParamId)});
        return;
    }
    newParameter->AddListener(inListener);
}

ParamInterface* BaseController::GetParamInterface(uint32_t inParamId)
{
    // Callers may use the result without a null check, because an unknown identifier throws
    // std::out_of_range. Where absence is expected, FindParamInterface returns null instead and
    // logs nothing.
    if (BaseParameter* parameter = GetParameter(inParamId))
        return parameter;
    const bool isInternal = InternalParamIds::IsInternalParam(inParamId);
    NLOG("internal", kLogError, "paraminterface is null ", CLogWatchItem<uint32_t>{"inParamId", inParamId},
         CLogWatchItem<bool>{"InternalParamIds::IsInternalParam(inParamId)", isInternal});
    throw std::out_of_range("ParamInterface " + std::to_string(inParamId) + " not found");
}

ParamInterface* BaseController::FindParamInterface(uint32_t inParamId)
{
    const uint32_t slotId = GetSlotOfParamId(inParamId);
    // The index is checked against the slot's descriptors first, so an identifier outside them is
    // answered with null before any parameter is looked up.
    if (!mDescProxy.HoldsParamIndex(slotId, GetIndexInSlot(inParamId), InternalParamIds::IsInternalParam(inParamId)))
        return nullptr;
    return FindParameter(inParamId);
}

ParamInterface* BaseController::GetReservedParam(uint32_t inNameIndex)
{
    uint32_t id = 0;
    // The index is tested before the lookup uses it. An unknown name gives null, but a name that
    // resolves to an identifier without a parameter still throws in GetParamInterface.
    if (inNameIndex >= kNbReservedParamNames || !GetReservedParamId(inNameIndex, id, 0))
        return nullptr;
    return GetParamInterface(id);
}

ParamInterface* BaseController::GetReservedControlParam(uint32_t inNameIndex, uint32_t inSlotId)
{
    uint32_t id = 0;
    if (inSlotId < kNbSlots && inNameIndex < kNbReservedControlParamNames &&
        GetReservedControlParamId(inNameIndex, id, inSlotId))
        return GetParamInterface(id);
    // The table is read only for an index inside it, so a bad index gives an empty name in the
    // message. A bad slot with a good index still names the parameter.
    const std::string name = inNameIndex < kNbReservedControlParamNames ? kReservedControlParamNames[inNameIndex] : "";
    throw std::out_of_range("ParamInterface for reserved vst " + name + " not found");
}

ParamInterface* BaseController::GetReservedStateParam(uint32_t inNameIndex, uint32_t inSlotId)
{
    uint32_t id = 0;
    if (inSlotId < kNbSlots && inNameIndex < kNbReservedStateParamNames &&
        GetReservedStateParamId(inNameIndex, id, inSlotId))
        return GetParamInterface(id);
    // The same guard as in GetReservedControlParam: an index past the table leaves the name empty
    // and reads nothing.
    const std::string name = inNameIndex < kNbReservedStateParamNames ? kReservedStateParamNames[inNameIndex] : "";
    throw std::out_of_range("ParamInterface for reserved internal " + name + " not found");
}

// ---- Inspection ----

bool BaseController::GetVstParamInfo(uint32_t inParamId, bool& outIsDiscrete, uint32_t& outNbItems,
                                     std::string& outName)
{
    VstParam* parameter = GetVstParam(inParamId);
    // On false the three outputs keep what the caller had in them.
    if (!parameter)
        return false;
    outIsDiscrete = parameter->IsDiscrete();
    outNbItems = parameter->GetNbItems();
    outName = parameter->GetName();
    return true;
}

// False means only that the slot number is out of range. A desktop folder that cannot be found or
// a file that cannot be opened gives true with nothing written.
bool BaseController::DumpParamNames(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return false;
    std::string desktop;
    if (!GetKnownFolderPath(KnownFolder::Desktop, desktop) || desktop.empty())
        return true;
    const std::string path =
        desktop + "/" + InstrumentIds::GetInstrumentName(mSlots[inSlotId].mInstrumentIndex) + "_ParamNames.txt";
    std::ofstream file(path, std::ios::trunc);
    if (!file.is_open())
        return true;
    const size_t nbVst = mDescProxy.GetNbVstParams(inSlotId);
    for (uint32_t index = 0; index < nbVst; ++index)
    {
        uint32_t helperIndex = 0;
        // An index covered by a MIDI CC helper table takes its name from that table and needs no
        // parameter object. An index with neither is left out of the file.
        if (const MidiCCHelperTable* helpers = FindTableHelper(MakeParamId(inSlotId, index), helperIndex))
            file << "[VST] " << helpers->GetName(helperIndex) << "\n";
        else if (BaseParameter* parameter = GetParameter(MakeParamId(inSlotId, index)))
            file << "[VST] " << parameter->GetName() << "\n";
    }
    for (const auto& parameter : mSlots[inSlotId].mInternalParameters)
        if (parameter)
            file << "[Internal] " << parameter->GetName() << "\n";
    return true;
}

// ---- Preferences and the preset database ----

void BaseController::InitPresetDatabase()
{
    xml_tools::Document document;
    std::string buffer;
    xml_tools::Node* root = nullptr;
    if (xml_tools::LoadFile(mGUIXML, &document, buffer))
        root = document.first_node("rootnode");
    if (!root)
    {
        // Without the GUI file neither the maker nor the timer is set up, so no browser is created
        // through this path.
        NLOG("init", kLogError, "GUI XML file not found for database initialization ", mGUIXML);
        return;
    }
    std::string databasePath = mPresetManager->GetPresetsFolder() + "/db.db3";
    const std::string ownName = InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex());
    std::vector<std::string> names;
    // The names come from the listed instruments, or from this instrument alone when there is no
    // list. The own name is checked only when a database node exists. With neither a node nor a
    // name, the path is emptied.
    if (xml_tools::Node* database = root->first_node("database"))
    {
        if (xml_tools::Node* instruments = database->first_node("instruments"))
        {
            const std::string text(instruments->value(), instruments->value_size());
            size_t start = 0;
            // The comparison includes the end, so text after the last comma is still read. "A,,B"
            // gives A, an empty piece and B; "A," ends with an empty piece at start 2 and stops at
            // 3. Empty pieces are dropped, but spaces are kept as part of a name.
            while (start <= text.size())
            {
                size_t end = text.find(',', start);
                if (end == std::string::npos)
                    end = text.size();
                const std::string name = text.substr(start, end - start);
                if (!name.empty())
                {
                    // Index 0 counts as not found in both lookups, so a listed name is accepted
                    // when it matches either a key or a name.
                    if (InstrumentIds::GetInstrumentIndexFromKey(name) == 0 &&
                        InstrumentIds::GetInstrumentIndexFromName(name) == 0)
                        NTHROW("Error: Unknown instrument name '" + name + "' in gui xml. ");
                    names.push_back(name);
                }
                start = end + 1;
            }
        }
        else if (!ownName.empty())
        {
            if (InstrumentIds::GetInstrumentIndexFromKey(ownName) == 0)
                NTHROW("Error: Unknown default instrument name '" + ownName + "' for browser config. ");
            names.push_back(ownName);
        }
    }
    else if (!ownName.empty())
    {
        names.push_back(ownName);
    }
    else
    {
        databasePath.clear();
    }
    // Opening the database and bringing it up to date with the preset files is the longest step of
    // initialize: it is left until something needs the browser (the editor, a state or preset
    // restored, a program change), or until the instance has stayed for the browser's delay, on
    // the message thread. An instance a host makes only to look at it and closes again (a plug-in
    // scan) never opens the database, and its terminate has no database to wait for.
    mSelectPresetWhenBrowserMade = false;
    // The path and names are captured by copy because the maker runs after this method has
    // returned. A failure is logged and goes no further, so whatever asked for the browser carries
    // on without one.
    mPresetManager->SetPresetBrowserControllerMaker([this, databasePath, names] {
        try
        {
            CreatePresetBrowserController(databasePath, names);
            // exchange reads and clears the request in one step, so a selection asked for while
            // the browser was pending is carried out once.
            if (mSelectPresetWhenBrowserMade.exchange(false) && mPresetManager->HasPresetBrowserController())
                mPresetManager->GetPresetBrowserController().SelectCurrentPreset(false);
        }
        catch (const std::exception& error)
        {
            NLOG("init", kLogError, "The preset browser could not be made: ", error.what(),
                 CLogWatchItem<std::string>{"database", databasePath});
        }
    });
    mPresetBrowserTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this] {
        // Stopping first makes this a one-shot timer; it would otherwise fire again after each
        // delay.
        mPresetBrowserTimer->Stop();
        if (mPresetManager)
            mPresetManager->MakePendingPresetBrowserController();
    });
    // A delay of zero or less becomes 1 ms, so even then the browser is made from the timer and
    // not inside initialize.
    mPresetBrowserTimer->Start(std::max(1, mPresetBrowserDelayMs));
}

void BaseController::SelectCurrentPresetInBrowser()
{
    // A pending browser is not created just to show a selection: the wish is noted and the maker
    // fulfils it. With no browser pending or present, the call does nothing.
    if (mPresetManager->IsPresetBrowserControllerPending())
        mSelectPresetWhenBrowserMade = true;
    else if (mPresetManager->HasPresetBrowserController())
        mPresetManager->GetPresetBrowserController().SelectCurrentPreset(false);
}

void BaseController::CreatePresetBrowserController(const std::string& inDatabasePath,
                                                   const std::vector<std::string>& inInstrumentNames)
{
    if (!mPresetManager)
        return;
    try
    {
        // Only a DatabaseError is handled here. Other exceptions pass to the caller, and the maker
        // set in InitPresetDatabase logs those derived from std::exception.
        mPresetManager->SetPresetBrowserController(new Norvane::JuceNorvaneLib::PresetBrowserController(
            inDatabasePath, mPresetManager.get(), inInstrumentNames, true, true, false));
    }
    catch (const Norvane::JuceNorvaneLib::DatabaseError& error)
    {
        // The database is a cache of the preset files: a file that cannot be opened (a presets
        // folder that cannot be written, a full disk) leaves the instrument without a browser, not
        // without sound.
        NLOG("init", kLogError, "The preset database could not be opened, the presets are not browsable: ",
             error.what(), CLogWatchItem<std::string>{"database", inDatabasePath});
    }
}

bool BaseController::LoadPreferenceParams(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return true;
    // Each value posted may save the preferences, which merges what another instance wrote into
    // them: the values are walked in a copy of their own.
    const Preferences::Content preferences{mSlots[inSlotId].mPreferences.mParamValues,
                                           mSlots[inSlotId].mPreferences.mDataValues, {}, {}};
    // The record is rebuilt from the stored values before any of them is posted. It is the
    // baseline by which SavePreferenceParams tells a value changed here from one that was merely
    // loaded, and it also keeps names that match no parameter.
    auto& seen = mSlots[inSlotId].mPreferenceValuesSeen;
    seen.clear();
    for (const auto& [name, value] : preferences.mParamValues)
        seen[name] = FloatBytes(value);
    for (const auto& [name, bytes] : preferences.mDataValues)
        seen[name] = std::string(bytes.begin(), bytes.end());
    uint32_t localId = 0;
    // Stored names that match no parameter of the slot are skipped and stay in the preferences.
    // The lookup gives an identifier local to the slot, and MakeParamId adds the slot to it.
    for (const auto& [name, value] : preferences.mParamValues)
        if (mDescProxy.FindParamIdByName(inSlotId, name, localId))
            PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                                     MakeParamId(inSlotId, localId), ParamValue(value));
    for (const auto& [name, bytes] : preferences.mDataValues)
        if (mDescProxy.FindParamIdByName(inSlotId, name, localId))
        {
            ParamValue value;
            value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()));
            PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                                     MakeParamId(inSlotId, localId), value);
        }
    return true;
}

// Saves one parameter, or the whole slot when inParamId is -1. The wider signed type keeps the two
// apart: the identifier 4294967295 arrives as that positive number and not as -1.
bool BaseController::SavePreferenceParams(uint32_t inSlotId, int64_t inParamId)
{
    if (inSlotId >= kNbSlots)
        return false;
    SlotRecord& slot = mSlots[inSlotId];
    // A slot other than 0 with instrument index 0 has nothing to store, which counts as success.
    // Slot 0 is saved whatever its index.
    if (inSlotId != 0 && slot.mInstrumentIndex == 0)
        return true;
    Preferences& preferences = slot.mPreferences;
    auto& seen = slot.mPreferenceValuesSeen;
    // True when the value is the one this controller last read or wrote under the name.
    const auto unchangedHere = [&seen](const std::string& inName, const std::string& inBytes) {
        const auto found = seen.find(inName);
        return found != seen.end() && found->second == inBytes;
    };
    if (inParamId == -1)
    {
        const size_t nbInternal = mDescProxy.GetNbInternalParams(inSlotId);
        for (uint32_t index = 0; index < nbInternal; ++index)
        {
            const uint32_t id = MakeParamId(inSlotId, index | kInternalParamBit);
            const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(id);
            if (descriptor.mName.empty())
                continue;
            // A parameter object that is gone (a slot emptied, a second terminate) stores nothing.
            BaseParameter* parameter = FindParameter(id);
            const ParamValue* current = parameter ? parameter->GetValue() : nullptr;
            uint32_t size = 0;
            const void* data = nullptr;
            if (current)
                current->GetData(data, size);
            // The pass over the slot takes internal values of exactly 4 bytes that are flagged for
            // the preferences. A 12-byte value is passed over here and is written when it changes,
            // through the single-parameter branch.
            if (!data || size != sizeof(float) || !descriptor.HasFlag(ParamDescriptor::kSavedInPrefFile))
                continue;
            // A value still at its default that the preferences have no entry for was never this
            // instance's choice: another instance's saved one replaces it when they are merged.
            const std::string bytes(static_cast<const char*>(data), size);
            if (unchangedHere(descriptor.mName, bytes))
                continue;
            // This must be read before the record is updated at the end of the loop body, or every
            // name would seem to have been seen before.
            const bool seenBefore = seen.count(descriptor.mName) != 0;
            if (descriptor.mDefaultValue.IsFloat())
            {
                float value = 0.0f;
                std::memcpy(&value, data, sizeof value);
                const bool isDefault = descriptor.mDefaultValue.IsFloatEqual(value);
                if (isDefault && descriptor.HasFlag(ParamDescriptor::kOptimizeSave))
                    continue;
                // A default this controller never had another value for: a value the preferences
                // hold (another instance's, merged in by a save) stays.
                if (isDefault && !seenBefore && preferences.HasParamValue(descriptor.mName))
                    continue;
                // A default is stored as a chosen value only when it replaces an entry. With a
                // default of 0.5 and a loaded 0.7, going back to 0.5 writes 0.5 over the entry;
                // with no entry at all, 0.5 goes in through SetParamDefault.
                if (isDefault && !preferences.HasParamValue(descriptor.mName))
                    preferences.SetParamDefault(descriptor.mName, value);
                else
                    preferences.SetParamValue(descriptor.mName, value);
            }
            else if (descriptor.mDefaultValue.IsData())
            {
                const void* defaultData = nullptr;
                uint32_t defaultSize = 0;
                descriptor.mDefaultValue.GetData(defaultData, defaultSize);
                const bool isDefault = defaultSize == size && (size == 0 || std::memcmp(defaultData, data, size) == 0);
                if (isDefault && !seenBefore && preferences.HasDataValue(descriptor.mName))
                    continue;
                if (isDefault && !preferences.HasDataValue(descriptor.mName))
                    preferences.SetDataDefault(descriptor.mName, data, size);
                else
                    preferences.SetDataValue(descriptor.mName, data, size);
            }
            else
            {
                NLOG("internal", kLogError, "type is wrong");
                preferences.SetDataValue(descriptor.mName, nullptr, 0);
            }
            seen[descriptor.mName] = bytes;
        }
        const size_t nbVst = mDescProxy.GetNbVstParams(inSlotId);
        for (uint32_t index = 0; index < nbVst; ++index)
        {
            const uint32_t id = MakeParamId(inSlotId, index);
            // The object must exist, because GetVstParameterValue answers -1 for a missing one and
            // that number would be saved as if it were a setting.
            if (!mDescProxy.PeekDescriptorFromSlot(inSlotId, index).HasFlag(ParamDescriptor::kSavedInPrefFile) ||
                !FindParameter(id))
                continue;
            const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(id);
            const float value = GetVstParameterValue(id);
            if (unchangedHere(descriptor.mName, FloatBytes(value)))
                continue;
            const bool isDefault = descriptor.mDefaultValue.IsFloat() && descriptor.mDefaultValue.IsFloatEqual(value);
            // The same rule as for internal values: a default never seen under this name gives way
            // to the entry in the preferences. The test has to precede the next statement, which
            // adds the name to the record.
            if (isDefault && seen.count(descriptor.mName) == 0 && preferences.HasParamValue(descriptor.mName))
                continue;
            seen[descriptor.mName] = FloatBytes(value);
            if (isDefault && !preferences.HasParamValue(descriptor.mName))
                preferences.SetParamDefault(descriptor.mName, value);
            else
                preferences.SetParamValue(descriptor.mName, value);
        }
    }
    else
    {
        // A single parameter is written without testing its flag, its default or the record, so a
        // return to the default is stored like any other value. SetParamFromX tests
        // kSavedInPrefFile before it calls.
        const uint32_t id = static_cast<uint32_t>(inParamId);
        const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(id);
        if (descriptor.mDefaultValue.IsFloat())
        {
            const float value = GetVstParameterValue(id);
            preferences.SetParamValue(descriptor.mName, value);
            seen[descriptor.mName] = FloatBytes(value);
        }
        else
        {
            uint32_t size = 0;
            const void* data = nullptr;
            GetInternalValue(id, size, data);
            preferences.SetDataValue(descriptor.mName, data, size);
            // A std::string must not be built from a null pointer, so a missing value is recorded
            // as empty. The bytes are kept in the same form LoadPreferenceParams uses, so the two
            // can be compared.
            seen[descriptor.mName] = data ? std::string(static_cast<const char*>(data), size) : std::string();
        }
    }
    // The file is saved even when the loops above changed nothing, and the result tells whether
    // that save succeeded.
    return preferences.Save();
}

} // namespace Norvane::WrapperLib
