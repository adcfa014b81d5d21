// The edit controller's MIDI controller assignment: the host's MIDI mapping onto the MIDI-CC helper
// parameters, the translation of a helper's change into a change of the assigned parameter, MIDI
// learn and the notifications of changed assignments.
#include "VST3/BaseController.h"
#include "Params/VstParam.h"

#include "CException.h"
#include "CLog.h"
#include "MidiConfig/MidiAssignmentRecord.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "StringTools.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"

#include <juce_events/juce_events.h>
#include "VST3/BaseControllerMessageListener.h"
#include "Params/ReservedParamNames.h"

#include <cmath>
#include <cstring>

namespace Norvane::WrapperLib {

using namespace Steinberg;
using Norvane::JuceNorvaneLib::MidiAssignmentConfig;

namespace {

constexpr const char* kSetParamNormalizedName = "Norvane::WrapperLib::BaseController::setParamNormalized";
constexpr const char* kGetMidiControllerAssignmentName =
    "Norvane::WrapperLib::BaseController::getMidiControllerAssignment";

// The rest position of a relative controller: the single-precision float nearest to 64 / 127.
constexpr float kRelativeCentre = 0.503937f;

// The 24 bytes of the "ParamIdMidiAssignmentChanged" value.
ParamValue MakeAssignmentRecord(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, float inMinimum,
                                float inMaximum, bool inRelative, bool inIsController)
{
    const Norvane::JuceNorvaneLib::MidiAssignmentRecord record = Norvane::JuceNorvaneLib::MakeMidiAssignmentRecord(
        inParamId, inMidiCC, inChannel, inMinimum, inMaximum, inRelative, inIsController);
    ParamValue value;
    value.SetData(record.data(), static_cast<int32_t>(record.size()));
    return value;
}

// The value of "CurrentParamIdSelectedForMidiCCAssignment": the identifier as a float, in the
// parameter's 4 data bytes.
ParamValue MakeSelectedParamValue(uint32_t inParamId)
{
    // A float holds whole numbers exactly up to 16777216, so identifiers in that range come back
    // unchanged when MIDICCAssignmentParamChanged casts them to an integer again.
    const auto number = static_cast<float>(inParamId);
    ParamValue value;
    value.SetData(&number, static_cast<int32_t>(sizeof number));
    return value;
}

// A failure caught at a host entry point: logged as a failed assertion, which never throws from here.
void ReportCaughtFailure(int inLine)
{
    // The callers sit in catch blocks of functions the host calls. An exception thrown by the
    // logging itself would escape from there into the host, so it is swallowed.
    try
    {
        CLog::GetInstance()->AssertFailed("false", inLine, NLOG_FILE, "internal");
    }
    catch (...)
    {
    }
}

} // namespace

BaseController::MidiAssignment BaseController::LookUpAssignment(int32_t inMidiCC, int32_t inChannel) const
{
    MidiAssignment assignment;
    GetAssignment(inMidiCC, inChannel, assignment.mParamId, assignment.mMinimum, assignment.mMaximum,
                  assignment.mRelative, assignment.mTakeover, true);
    return assignment;
}

// ---- The host's MIDI mapping ----

int32_t BaseController::GetSelectedMidiItem(uint32_t inParamId)
{
    // The callers read item 0 as "every channel" and item n as channel n - 1. A parameter that is
    // not found therefore filters nothing out.
    BaseParameter* parameter = FindParameter(inParamId);
    if (!parameter)
        return 0;
    const ParamValue* value = parameter->GetValue();
    const float number = value && value->IsFloat() ? value->GetFloat() : 0.0f;
    return Norvane::NormalizedToIndex(number,
                                      static_cast<int>(mDescProxy.GetDescriptorFromParamId(inParamId).mItemTexts.size()));
}

tresult PLUGIN_API BaseController::getMidiControllerAssignment(int32 inBusIndex, int16 inChannel,
                                                               Vst::CtrlNumber inMidiControllerNumber,
                                                               Vst::ParamID& outId)
{
    try
    {
        NLOG("midi", kLogInfo, "BaseController::getMidiControllerAssignment : Move a midi controller");
        const int32_t channel = inChannel;
        const int32_t number = inMidiControllerNumber;

        // The host counts channels from 0 and the items keep 0 for "all", hence the + 1: with item
        // 5 selected only channel 4 passes, and with item 0 every channel does.
        const int32_t selected = GetSelectedMidiItem(kInternalParamBit | InternalParamIds::kMidiChannel);
        if (selected != 0 && selected != channel + 1)
        {
            NLOG("midi", kLogWarning, kGetMidiControllerAssignmentName, "[", __LINE__,
                 "] MidiChannel not enabled : received = ", channel, " midichannel activated : ", selected);
            return kResultFalse;
        }

        uint32_t linked = 0;
        // A controller linked directly to a parameter is settled in this block and never reaches
        // the helper parameters below. Only bus 0 has such links, and a return of 0 from the
        // look-up means that one was found.
        if (inBusIndex == 0 && mDescProxy.GetParamIdFromSteinbergId(number, linked) == 0)
        {
            uint32_t part1 = 0;
            uint32_t part2 = 0;
            // Both slots need their channel parameter for the filter to apply; if either is
            // missing, the linked parameter is answered unfiltered.
            if (GetReservedParamId(ReservedParamIndex("Slot1_MidiChannel"), part1, 0) &&
                GetReservedParamId(ReservedParamIndex("Slot2_MidiChannel"), part2, 0))
            {
                const int32_t item1 = GetSelectedMidiItem(part1);
                const int32_t item2 = GetSelectedMidiItem(part2);
                const bool accepts1 = item1 == 0 || item1 == channel + 1;
                const bool accepts2 = item2 == 0 || item2 == channel + 1;
                if (!accepts1 && !accepts2)
                    return kResultFalse;
                // When both slots accept the channel the linked parameter itself is answered. When
                // just one does, the parameter of the same name prefixed for that slot replaces
                // it: on channel 2, with item 3 for slot 1 and item 6 for slot 2, only slot 1
                // accepts and the "OnlySlot1_" variant is looked up.
                if (accepts1 != accepts2)
                {
                    const std::string name = mDescProxy.GetDescriptorFromParamId(linked).mName;
                    uint32_t only = 0;
                    linked = mDescProxy.FindParamIdByName(0, (accepts2 ? "OnlySlot2_" : "OnlySlot1_") + name, only)
                                 ? only
                                 : kNoParamId;
                }
            }
            outId = linked;
            return kResultOk;
        }

        // A controller or channel the helpers do not cover is refused, negative ones included.
        if (static_cast<uint32_t>(number) >= kNbMidiCCPerChannel || static_cast<uint32_t>(channel) >= kNbMidiChannels)
            return kResultFalse;
        const uint32_t first = mDescProxy.GetFirstMIDICCHelperVstIndex();
        if (first == kNoParamId)
            return kResultFalse;
        // The helpers lie in one block, channel after channel: controller 7 on channel 2 is first
        // + 7 + 2 * kNbMidiCCPerChannel. ApplyMidiCCHelperValue undoes this with a remainder and a
        // division, so both places must keep the same layout.
        outId = first + static_cast<uint32_t>(number) + static_cast<uint32_t>(channel) * kNbMidiCCPerChannel;

        if (mPresetManager)
        {
            const auto& id = mPresetManager->GetCurrentPreset().mId;
            // For this kind of preset a controller can still be refused here, after its helper was
            // found: when it is assigned to a slot 0 parameter that is saved in the preset but not
            // mappable. While MIDI learn is active the refusal is lifted, so that such a
            // controller can still be moved to learn it.
            if (id.mInstrumentIndex == 1 && id.mMode == 0)
            {
                const int32_t paramId = LookUpAssignment(number, channel).mParamId;
                uint32_t slot = 0;
                if (paramId != -1 && mDescProxy.GetSlotIdFromParamId(static_cast<uint32_t>(paramId), slot) && slot == 0)
                {
                    const ParamDescriptor& descriptor =
                        mDescProxy.GetDescriptorFromParamId(static_cast<uint32_t>(paramId));
                    if (!descriptor.mMappable && descriptor.HasFlag(ParamDescriptor::kSavedInPreset) &&
                        !IsMidiLearnActive())
                        return kResultFalse;
                }
            }
        }
        return kResultOk;
    }
    catch (...)
    {
        ReportCaughtFailure(__LINE__);
        return kResultFalse;
    }
}

// ---- Values from the host ----

Vst::ParamValue PLUGIN_API BaseController::getParamNormalized(Vst::ParamID inId)
{
    // Internal parameters are not the host's to read: the request is logged and answered with 0.
    if (InternalParamIds::IsInternalParam(inId))
    {
        CLog::GetInstance()->LogAssert("parameters", "This id is Not a vst ParamId", NLOG_FILE, __LINE__);
        return 0.0;
    }
    // The value passes through single precision, the same precision in which setParamNormalized
    // delivers an edit: a stored 0.1 is returned as about 0.1000000015.
    if (const VstParam* parameter = FindHostParameter(inId))
        return static_cast<double>(static_cast<float>(parameter->getNormalized()));
    // A helper that has no parameter object of its own is still readable through the table. An
    // identifier known to neither gives 0.
    const MidiCCHelperTable* helpers = FindHostTableHelper(inId);
    return helpers ? static_cast<double>(static_cast<float>(helpers->GetNormalized(inId))) : 0.0;
}

void BaseController::SetHelperNormalized(Vst::ParamID inId, double inValue)
{
    // A helper of the table is written through the table, which passes the value on to the
    // helper's object when it has one: an object being made at this moment then misses nothing.
    SlotRecord& slot = mSlots[0];
    // The size test has to come first, as it guards the index into mVstParameters. An empty entry
    // there means that the helper has no object yet and lives in the table only.
    if (inId < slot.mVstParameters.size() && !slot.mVstParameters[inId] && slot.mMidiCCHelpers.Contains(inId))
        slot.mMidiCCHelpers.SetNormalized(inId, inValue);
    else if (VstParam* helper = FindHostParameter(inId))
        helper->setNormalized(inValue);
}

tresult PLUGIN_API BaseController::setParamNormalized(Vst::ParamID inId, Vst::ParamValue inValue)
{
    try
    {
        // While a preload runs, the host's value is dropped, not kept for later, and the host is
        // told so with kResultFalse.
        if (mPresetManager && mPresetManager->IsPreloadInProgress())
        {
            NLOG("parameters", kLogWarning, "Engine is loading : do not process host event. [State status:",
                 GetStateLoadingStatus(), "]");
            return kResultFalse;
        }
        NLOG("parameters", kLogInfo, kSetParamNormalizedName, "[", __LINE__, "] receive id : ", inId,
             " - value : ", inValue);
        // Written as a negated range test so that NaN, which fails every comparison, ends up here
        // too. NaN and exactly -1 are ignored with kResultOk; any other value outside the range,
        // such as 1.5, is refused.
        if (!(inValue >= 0.0 && inValue <= 1.0))
            return inValue == -1.0 || std::isnan(inValue) ? kResultOk : kResultFalse;

        const uint32_t first = mDescProxy.GetFirstMIDICCHelperVstIndex();
        if (first != kNoParamId && IsMIDICCHelperParam(first, inId))
            return SetMidiCCHelperValue(first, inId, inValue);

        // A parameter the host automates: a controller assigned to it forgets its position.
        {
            int32_t number = -1;
            int32_t channel = -1;
            // Only the first controller found for the parameter is reset. The posted -1 lies
            // outside the 0 to 1 range of real positions, so it cannot be mistaken for one.
            if (first != kNoParamId &&
                FindFirstEntryOfParam(GetCurrentConfig(false), static_cast<int32_t>(inId), number, channel))
            {
                PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram,
                                         first + static_cast<uint32_t>(number) +
                                             static_cast<uint32_t>(channel) * kNbMidiCCPerChannel,
                                         ParamValue(-1.0f));
                NLOG("midi", kLogInfo, kSetParamNormalizedName, "[", __LINE__, "] Unassigned param id ", inId, " cc ",
                     number, " chan ", channel);
            }
        }
        VstParam* hostParameter = FindHostParameter(inId);
        if (!hostParameter)
            return kResultFalse;
        // The edit is stored at once and reaches the parameter's listeners on the message thread.
        // When the parameter has changed since (a state restore, or a later edit that comes with
        // its own delivery), this delivery is out of date and must not put the older value back.
        const auto posted = static_cast<float>(inValue);
        // The revision identifies this very edit. Say 0.3 is stored as revision 5 and 0.4 as
        // revision 6 before the message thread runs: the first delivery finds 6 instead of 5 and
        // returns, the second finds its own revision and delivers 0.4.
        const uint32_t revision = hostParameter->StoreHostEdit(inValue);
        RunOnMessageThread([this, inId, posted, revision] {
            // Looked up again rather than captured, because the task may run later and the
            // parameter may be gone by then.
            VstParam* current = FindHostParameter(inId);
            if (!current || current->GetRevision() != revision)
                return;
            {
                // The inner braces end this object's life before the revision is compared again
                // below; the two steps must stay in that order.
                const VstParam::HostEditDelivery delivery(*current, revision);
                SetParamFromX(ParamChangeOrigin::kHostAutomation, inId, ParamValue(posted));
            }
            // A newer edit stored by the host meanwhile keeps its value; its own delivery follows.
            if (current->GetRevision() != revision)
                current->RestoreLatestHostEdit();
        });
        return kResultOk;
    }
    catch (...)
    {
        ReportCaughtFailure(__LINE__);
        return kResultFalse;
    }
}

tresult BaseController::SetMidiCCHelperValue(uint32_t inFirstHelper, uint32_t inHelperId, double inValue)
{
    // Done at once on the calling thread, so the host reads its own value back through
    // getParamNormalized even when the rest is still waiting for the message thread.
    SetHelperNormalized(inHelperId, inValue);
    // The assignments, their takeover and the playlists are the message thread's: a host that
    // calls on a thread of its own (the module runs JUCE's) has the rest done there, in order.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        // The caller has its kResultOk before the outcome is known, so the result of the deferred
        // call is dropped and an exception can only be logged here.
        RunOnMessageThread([this, inFirstHelper, inHelperId, inValue] {
            try
            {
                ApplyMidiCCHelperValue(inFirstHelper, inHelperId, inValue);
            }
            catch (const std::exception& error)
            {
                NLOG("midi", kLogError, "A controller's value could not be applied: ", error.what());
            }
        });
        return kResultOk;
    }
    return ApplyMidiCCHelperValue(inFirstHelper, inHelperId, inValue);
}

tresult BaseController::ApplyMidiCCHelperValue(uint32_t inFirstHelper, uint32_t inHelperId, double inValue)
{
    // Splits the position in the helper block back into controller and channel: an offset of 2 *
    // kNbMidiCCPerChannel + 7 gives controller 7 on channel 2. The caller must have checked that
    // the identifier is a helper, since the subtraction is unsigned and would wrap below the first
    // one.
    const auto number = static_cast<int32_t>((inHelperId - inFirstHelper) % kNbMidiCCPerChannel);
    const auto channel = static_cast<int32_t>((inHelperId - inFirstHelper) / kNbMidiCCPerChannel);
    const float value = static_cast<float>(inValue);
    NLOG("midi", kLogInfo, kSetParamNormalizedName, "[", __LINE__, "] MidiAssignment Parameter: midi cc ", number,
         " chan ", channel, " val ", value);

    // Controller 0 is MIDI's bank select, so it picks a playlist bank and is handled before the
    // learn step: it can be neither learned nor used to move a parameter from here.
    if (number == 0)
    {
        NLOG("midi", kLogNotice, " Midi message catch to select a bank ", 0, " chan ", channel, " val ", value);
        if (!mPresetManager)
            return kResultFalse;
        mPresetManager->IncrementUsageCounter("Preset", "CC MSB");
        // Turns the normalized value back into the 7-bit number. Rounding instead of truncating
        // keeps small float errors from landing one bank too low: 5 / 127 comes back as 5.
        const auto bank = static_cast<int32_t>(std::lround(value * 127.0f));
        // Throws without a browser controller: answered kResultFalse by the caller.
        Norvane::JuceNorvaneLib::PlaylistController& playlists =
            mPresetManager->GetPresetBrowserController().GetPlaylistController();
        return playlists.SelectMidiBank(bank) ? kResultOk : kResultFalse;
    }
    // The low byte of MIDI's bank select: accepted without effect, and kept away from learning
    // like controller 0.
    if (number == 32)
        return kResultOk;

    // Comes before the look-up, so the movement that teaches a controller already acts on the
    // parameter it has just been assigned to.
    LearnMidiCC(number, channel);

    const MidiAssignment assignment = LookUpAssignment(number, channel);
    const int32_t paramId = assignment.mParamId;
    const float minimum = assignment.mMinimum;
    const float maximum = assignment.mMaximum;
    const bool relative = assignment.mRelative;
    const int32_t takeover = assignment.mTakeover;
    if (paramId == -1)
    {
        NLOG("midi", kLogInfo, " Param midi ", inHelperId, " not assigned");
        return kResultOk;
    }
    const auto assigned = static_cast<uint32_t>(paramId);
    uint32_t browsePreset = kNoParamId;
    uint32_t browseFilter = kNoParamId;
    GetReservedControlParamId(ReservedControlParamIndex("Browse Preset"), browsePreset, 0);
    GetReservedControlParamId(ReservedControlParamIndex("Browse Filter"), browseFilter, 0);
    // After each movement the helper of a browse parameter goes back to the middle. The rest of
    // the function goes on with the value that was received, not with 0.5.
    if (assigned == browsePreset || assigned == browseFilter)
        SetHelperNormalized(inHelperId, 0.5);

    // Scales the controller's full travel onto the assigned range: with a range of 0.2 to 0.6, a
    // value of 0.5 gives 0.4.
    float target = minimum + (maximum - minimum) * value;
    // In this mode the takeover rewrites the target itself and its result is posted in any case,
    // without the ghost message and without the hold-back of the other modes.
    if (takeover == 3)
        ComputeTakeoverValue(number, channel, 3, target, target);

    float posted = target;
    if (relative)
    {
        ParamInterface* parameter = GetParamInterface(assigned);
        const ParamValue* current = parameter ? parameter->GetValue() : nullptr;
        if (!current || !current->IsFloat())
            return kResultFalse;
        // The distance from the rest position is added to the current value. With the full range
        // and a parameter at 0.5, a received 65 / 127 adds about 0.0079 and a received 63 / 127
        // takes the same away. The next line keeps the sum within the assigned range.
        posted = current->GetFloat() + (value - kRelativeCentre) * (maximum - minimum);
        posted = std::min(std::max(posted, minimum), maximum);
    }
    else if (takeover != 3)
    {
        ParamInterface* parameter = GetParamInterface(assigned);
        const ParamValue* current = parameter ? parameter->GetValue() : nullptr;
        if (!current || !current->IsFloat())
            return kResultFalse;
        // Starts as the parameter's current value, which the takeover compares with the target and
        // replaces by the value to apply.
        float taken = current->GetFloat();
        const bool apply = ComputeTakeoverValue(number, channel, takeover, target, taken);
        // Posted whether or not the takeover lets the controller through: the target goes out
        // under the ghost origin, and the real change follows under its own origin only when apply
        // is true.
        PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kMidiGhost, assigned,
                                 ParamValue(target));
        if (!apply)
            return kResultOk;
        posted = taken;
    }
    PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kMidiController, assigned,
                             ParamValue(posted));
    // Not reached while the takeover holds the controller back, so the hardware is shown only
    // values that were also posted as a real change.
    RunOnMessageThread([this, assigned, posted] { ShowMovedParameterOnHardware(assigned, posted); });
    return kResultOk;
}

// ---- MIDI learn ----

bool BaseController::FindFirstEntryOfParam(const MidiAssignmentConfig& inConfig, int32_t inParamId,
                                           int32_t& outMidiCC, int32_t& outChannel)
{
    // The controller number is the outer loop, so the lowest number wins, then the lowest channel:
    // controller 7 on channel 3 is found before controller 10 on channel 0. When there is no match
    // both outputs are set to -1, which LearnMidiCC relies on instead of the return value.
    for (int32_t number = 0; number < static_cast<int32_t>(kNbMidiCCPerChannel); ++number)
        for (int32_t channel = 0; channel < static_cast<int32_t>(kNbMidiChannels); ++channel)
            if (inConfig.mEntries[number + channel * MidiAssignmentConfig::kNbControllersPerChannel].mParamId == inParamId)
            {
                outMidiCC = number;
                outChannel = channel;
                return true;
            }
    outMidiCC = -1;
    outChannel = -1;
    return false;
}

void BaseController::LearnMidiCC(int32_t inMidiCC, int32_t inChannel)
{
    // The parameter waiting for a controller, or -1 when none is selected.
    const int32_t selected = MIDICCAssignmentParamChanged();
    if (selected == -1 || !IsMidiLearnActive() || !AcceptsMidiCCForLearn(inMidiCC, inChannel))
        return;
    int32_t number = -1;
    int32_t channel = -1;
    FindFirstEntryOfParam(GetCurrentConfig(false), selected, number, channel);
    // A controller sends many values while it is turned. Without this return each of them would
    // assign it again and make the host restart its MIDI mapping.
    if (number == inMidiCC && channel == inChannel)
        return;
    Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *this;
    // The controller is first taken from its former parameter, then the selected parameter gives
    // up its old controller, and only then are the two joined. If 12 has controller 7 and the
    // selected 30 has controller 10, moving 7 clears 12, clears 30 and assigns 7 to 30. Each step
    // sends its own notification.
    const int32_t previous = GetParamIdAssignedToCC(inMidiCC, inChannel, false);
    if (previous != -1 && previous != selected)
        manager.SetMIDICCAssigned(previous, -1, -1, false);
    manager.SetMIDICCAssigned(selected, -1, -1, false);
    manager.SetMIDICCAssigned(selected, inMidiCC, inChannel, false);
}

bool BaseController::SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    // The switch precedes the change here, in SetIsRelative and in SetRange, so that the base
    // class works on the configuration in use.
    SwitchToCurrentlyUsedConfig(inIsController);
    if (!MidiConfigManager::SetMIDICCAssigned(inParamId, inMidiCC, inChannel, inIsController))
        return false;
    // A removal names no controller, so there is no entry to read back as
    // NotifyMidiAssignmentChanged does. The record is built here instead and still says which
    // parameter lost its controller, with the default range of 0 to 1.
    if (inMidiCC == -1)
        PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                                 GetMidiAssignmentChangedParamId(),
                                 MakeAssignmentRecord(inParamId, -1, -1, 0.0f, 1.0f, false, inIsController));
    else
        NotifyMidiAssignmentChanged(inMidiCC, inChannel, inIsController);
    // Asks the host to query getMidiControllerAssignment again, whose answer can depend on the
    // assignments. The handler is null as long as the host has not set one.
    if (componentHandler)
        componentHandler->restartComponent(Vst::kMidiCCAssignmentChanged);
    // An open assignment dialog showing the parameter shows its new controller.
    if (mPlugView && inMidiCC != -1)
        RunOnMessageThread([this, inParamId] { RefreshMidiAssignDialog(static_cast<uint32_t>(inParamId)); });
    return true;
}

void BaseController::SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    SwitchToCurrentlyUsedConfig(inIsController);
    MidiConfigManager::SetIsRelative(inRelative, inMidiCC, inChannel, inIsController);
    // No restart of the host's mapping here or in SetRange: the controller keeps its parameter,
    // and only the way its movement is converted changes.
    NotifyMidiAssignmentChanged(inMidiCC, inChannel, inIsController);
}

void BaseController::SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel,
                              bool inIsController)
{
    SwitchToCurrentlyUsedConfig(inIsController);
    MidiConfigManager::SetRange(inMinimum, inMaximum, inMidiCC, inChannel, inIsController);
    NotifyMidiAssignmentChanged(inMidiCC, inChannel, inIsController);
}

void BaseController::NotifyMidiAssignmentChanged(int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    // These defaults are what listeners receive for a controller without an assignment: parameter
    // -1 with the full range.
    int32_t paramId = -1;
    float minimum = 0.0f;
    float maximum = 1.0f;
    bool relative = false;
    // Checked before the index is computed, because an invalid pair would read outside the table
    // of entries.
    if (MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
    {
        // Read back after the change, so the record carries what was really stored: the limits are
        // kept as bytes and may differ slightly from the floats that were passed in.
        const MidiAssignmentConfig config = GetCurrentConfig(inIsController);
        const auto& entry = config.mEntries[GetControllerIndex(inMidiCC, inChannel)];
        if (entry.mAssigned)
        {
            paramId = entry.mParamId;
            minimum = MidiAssignmentConfig::ByteToNormalised(entry.mMinimum);
            maximum = MidiAssignmentConfig::ByteToNormalised(entry.mMaximum);
            relative = entry.mRelative == 1;
        }
    }
    PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                             GetMidiAssignmentChangedParamId(),
                             MakeAssignmentRecord(paramId, inMidiCC, inChannel, minimum, maximum, relative,
                                                  inIsController));
}

int32_t BaseController::GetParamIdAssignedToCC(int32_t inMidiCC, int32_t inChannel, bool inIsController)
{
    if (!MidiAssignmentConfig::IsValidController(inMidiCC, inChannel))
        return -1;
    const MidiAssignmentConfig config = GetCurrentConfig(inIsController);
    const auto& entry = config.mEntries[GetControllerIndex(inMidiCC, inChannel)];
    return entry.mAssigned ? entry.mParamId : -1;
}

int32_t BaseController::MIDICCAssignmentParamChanged()
{
    BaseParameter* parameter =
        FindParameter(kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment);
    const ParamValue* value = parameter ? parameter->GetValue() : nullptr;
    // The selection arrives in two forms: a plain float, or the four data bytes made by
    // MakeSelectedParamValue. Both are cast back to an identifier; a missing value, another type
    // or another data size gives -1, which LearnMidiCC takes as nothing selected.
    if (value && value->IsFloat())
        return static_cast<int32_t>(value->GetFloat());
    if (value && value->IsData())
    {
        const void* data = nullptr;
        uint32_t size = 0;
        value->GetData(data, size);
        if (size == sizeof(float) && data)
        {
            float number = 0.0f;
            // Copied byte by byte, since the data pointer need not be aligned for a float.
            std::memcpy(&number, data, sizeof number);
            return static_cast<int32_t>(number);
        }
    }
    else
    {
        NLOG("internal", kLogError, "type is wrong");
    }
    NLOG("midi", kLogDebug, "MIDICCAssignmentParamChanged - current id selected has a size which is different of 4");
    return -1;
}

void BaseController::SelectOnMappingPages(uint32_t inParamId)
{
    uint32_t assignMode = kNoParamId;
    // The switch of the assign mode is itself a parameter that can be clicked; it must not become
    // a source or a destination of the mapping it turns on.
    if (GetReservedParamId(ReservedParamIndex("MapAssignModeOn"), assignMode, 0) && assignMode == inParamId)
        return;
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    // While macro assignment is on, a mappable skips this branch. It can then be a destination in
    // the second one, provided that it is not internal and the host can automate it.
    if (descriptor.mMappable && !mParamMappingMgr.IsMacroAssignOn())
    {
        // A mappable clicked: it becomes the one being assigned, and the destination it drives
        // the target shown.
        mParamMappingMgr.DumpParamMapping(inParamId);
        const uint32_t selected = mParamMappingMgr.SetSelectedParam(inParamId, true);
        const uint32_t destination = mParamMappingMgr.SelectMappedParamOfMappable(inParamId, selected);
        // A mappable that drives nothing yet leaves the current MIDI selection as it is.
        if (destination != ParamMappingMgr::kNone)
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram,
                                     kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment,
                                     MakeSelectedParamValue(destination));
    }
    else if (!InternalParamIds::IsInternalParam(inParamId) && (descriptor.mVstFlags & ParamDescriptor::kVstCanAutomate))
    {
        // A parameter the host sees clicked: the mappable being assigned now drives it.
        mParamMappingMgr.AssignSelectedParamTo(inParamId);
    }
}

void BaseController::SetLastSelectedParameterId(uint32_t inParamId, bool inUnassign, bool inToggleLearn,
                                                juce::Component* inComponent)
{
    // Mapping and MIDI assignment are independent: after the mapping pages are served, the same
    // click goes on to the MIDI part below.
    if (mParamMappingMgr.IsMapAssignModeOn() || mParamMappingMgr.IsMacroAssignOn())
        SelectOnMappingPages(inParamId);

    // A mappable control stands for its single destination.
    uint32_t id = inParamId;
    if (mDescProxy.GetDescriptorFromParamId(id).mMappable)
    {
        uint32_t destination = 0;
        // Without a destination to stand for, a mappable has nothing a controller could be
        // assigned to, and the click ends here.
        if (!GetMappedParamId(id, destination))
            return;
        id = destination;
    }
    // Read anew because id may now be the destination: its own flags decide, not those of the
    // control that was clicked.
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(id);
    if (!descriptor.mMidiAssignable)
        return;
    if (InternalParamIds::IsInternalParam(id))
    {
        NLOG("midi", kLogError,
             "SetLastSelectedParameterId::Framework does not allow to perform MIDI assignement on a internal parameter ",
             descriptor.mName);
        return;
    }
    const uint32_t learnId = kInternalParamBit | InternalParamIds::kMidiAssign;
    // Learn is switched only when its state has to change: off for an unassign while it is on, on
    // for an assign while it is off.
    if (inToggleLearn)
    {
        if (inUnassign && IsMidiLearnActive())
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, learnId,
                                     ParamValue(0.0f));
        else if (!inUnassign && !IsMidiLearnActive())
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, learnId,
                                     ParamValue(1.0f));
    }
    if (!IsMidiLearnActive())
        return;
    if (inUnassign)
    {
        Norvane::JuceNorvaneLib::IMidiAssignmentManager& manager = *this;
        // A controller and channel of -1 mean removal; the call notifies the listeners and the
        // host by itself.
        manager.SetMIDICCAssigned(static_cast<int32_t>(id), -1, -1, false);
        return;
    }
    // This selection is what LearnMidiCC reads when the next controller moves.
    PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram,
                             kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment,
                             MakeSelectedParamValue(id));
    // The dialog is for a click made while learn was already running, not for one that also
    // switches learn.
    if (!inToggleLearn)
        ShowMidiAssignDialog(id, inComponent);
}

} // namespace Norvane::WrapperLib
