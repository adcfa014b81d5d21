/*
 * Caches parameter identifiers by slot, so that reading, writing and copying between slots need
 * few name lookups. InitReservedParamIds fills a slot's reserved rows and LoadMidiPreferences the
 * linked row of slot 1 or 2; nothing here refreshes them by itself, so both have to run again when
 * a slot's instrument changes. CollectLinkedSlotParams joins the linked table with slot 0's
 * transfer switches to tell where a change goes. Values pass through GetParamValue and
 * SetParamValue, which choose between the VST and the internal accessors of the derived class.
 */
#include "Params/IParametersModifier.h"

#include "CLog.h"
#include "FileTools.h"
#include "MidiConfig/MidiConfigManager.h"
#include "Params/InstrumentIds.h"
#include "Resources.h"

#include <pluginterfaces/vst/ivsthostapplication.h>
#include <utf8.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>

namespace Norvane::WrapperLib {

// Callers pass the position to GetReservedParamId, so "SlotChoice1" is 2 and moving a name changes
// what an index means. The count in the header must match: a shorter list would end in null
// pointers, which InitReservedParamIds hands to the name lookup.
const std::array<const char*, kNbReservedParamNames> kReservedParamNames = {
    "KeyboardNote1", "NoteColor1", "SlotChoice1", "ControllerTabSelect1", "PresetLoading", "BuildNumber",
    "PresetMode", "EngineLoading", "StateSynchronisation", "GUI Size", "Anti-aliasing", "FrameLimiter", "Mono",
    "MonoInput", "MonoOutput", "MapAssignModeOn", "MapControllerTab", "MapFilterMode", "Macro Edited",
    "MacroAssignIndex", "CurrentMapAssignTargetParamId", "FirstPlayableNote", "MIDITakeOverMode",
    "MIDIAccelerationMode", "Split Mode", "Split Point", "Bass On/Off", "Grey Keys", "Lower Split", "Upper Split",
    "MIDI Mode", "Slot1_LowNote", "Slot1_HighNote", "Slot1_MidiChannel", "Slot1_Transpose",
    "Slot1_TransposeOctave", "Slot2_LowNote", "Slot2_HighNote", "Slot2_MidiChannel", "Slot2_Transpose",
    "Slot2_TransposeOctave", "MPE_Enabled", "MPE_GlobalChannel", "MPE_NoteChannelsNb", "MPE_SlideCC",
    "MPE_SlideMode",
};

const std::array<const char*, kNbReservedControlParamNames> kReservedControlParamNames = {
    "VST_ProgramChange", "VST_PresetLoading", "Select Preset Timeout", "Browse Preset", "Validate Preset",
    "Browse Filter", "Validate Filter", "Select Multi Filter", "Clear Filters", "Active Filter Preset",
    "Active Filter Category", "SendValuesToMIDIController", "Previous Preset", "Next Preset", "Oct Minus",
    "Oct Plus", "Select PadrailPro Filter",
};

const std::array<const char*, kNbReservedStateParamNames> kReservedStateParamNames = {
    "__Mapped__0", "__HW_Mapped__0", "MIDI Controller", "MidiControllerName", "Hardware Display",
    "Hardware PadrailPro Filter Display", "GUI Visible", "Supports Samplerate",
};

// The position is also the column in mLinkedSlotParamIds and mSlotTransferParamIds, so a change of
// order must reach all three together.
const std::array<const char*, kNbLinkedSlotParamNames> kLinkedSlotParamNames = {
    "VST3_PitchBend", "VST3_AfterTouch", "VST3_CtrlSustainOnOff", "VST3_CtrlSustenutoOnOff",
    "VST3_CtrlSoftPedalOnOff", "VST3_CtrlExpression", "VST3_CtrlModWheel", "VST3_CtrlBreath",
    "VST3_CtrlAllNotesOff", "VST3_CtrlAllSoundsOff", "VST3_CtrlOmniModeOff", "VST3_CtrlOmniModeOn",
    "VST3_CtrlPolyModeOnOff", "VST3_CtrlPolyModeOn",
};

namespace {

constexpr uint32_t kOriginParamModifier = 2;
const char* const kInitCategory = "init";

// The position of a name in kLinkedSlotParamNames, compared from inOffset on; -1 when absent.
int FindLinkedName(const std::string& inName, size_t inOffset)
{
    // std::string::compare throws when the offset lies beyond the end, hence this test; an offset
    // equal to the size leaves an empty tail, which matches no name.
    if (inName.size() < inOffset)
        return -1;
    // The whole tail must match, not just its beginning: "VST3_CtrlPolyModeOn" gives 13 and is not
    // taken for "VST3_CtrlPolyModeOnOff" at 12.
    for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        if (inName.compare(inOffset, std::string::npos, kLinkedSlotParamNames[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

bool StartsWith(const std::string& inText, const char* inPrefix)
{
    // compare clips the range to the text, so a text shorter than the prefix is simply unequal.
    return inText.compare(0, std::strlen(inPrefix), inPrefix) == 0;
}

// An instrument folder name is a single path component.
bool IsFolderName(const std::string& inName)
{
    // The explicit length 3 keeps the zero character in the set; without it the literal would end
    // there and only the two slashes would be looked for.
    return !inName.empty() && inName != "." && inName != ".." && inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

template <size_t N>
bool GetCachedId(const std::array<std::array<uint32_t, N>, kNbSlots>& inTable, uint32_t inNameIndex,
                 uint32_t& outParamId, uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots || inNameIndex >= N)
        return false;
    outParamId = inTable[inSlotId][inNameIndex];
    return outParamId != kNoParamId;
}

} // namespace

float LoadingStateToParamValue(int32_t inLoadingState)
{
    switch (inLoadingState)
    {
    case 1: return 0.1f;
    case 2: return 0.2f;
    case 3: return 0.3f;
    case 4: return 0.4f;
    case 5: return 1.0f;
    default: return 0.0f;
    }
}

// The arrays have no initialisers of their own, so their entries would be indeterminate until a
// slot is loaded. Row 0 of the two linked tables is not filled afterwards, because slot 0 is the
// source of the copies.
IParametersModifier::IParametersModifier()
{
    for (auto& row : mReservedParamIds)
        row.fill(kNoParamId);
    for (auto& row : mReservedControlParamIds)
        row.fill(kNoParamId);
    for (auto& row : mReservedStateParamIds)
        row.fill(kNoParamId);
    for (auto& row : mLinkedSlotParamIds)
        row.fill(kNoParamId);
    for (auto& row : mSlotTransferParamIds)
        row.fill(kNoParamId);
}

IParametersModifier::~IParametersModifier() = default;

// Size is the only test of the type: a 4-byte value of another kind passes too and has its bits
// read as a float, so the caller must know the parameter.
bool IParametersModifier::GetInternalFloatValue(uint32_t inParamId, float& outValue)
{
    uint32_t size = 0;
    const void* data = nullptr;
    GetInternalValue(inParamId, size, data);
    if (size != sizeof(float) || !data)
        return false;
    // Copied by bytes, since a void pointer promises neither float alignment nor a float object
    // behind it.
    std::memcpy(&outValue, data, sizeof outValue);
    return true;
}

float IParametersModifier::GetParamValue(uint32_t inParamId)
{
    if (!InternalParamIds::IsInternalParam(inParamId))
        return GetVstParameterValue(inParamId);
    // A stored -1 looks the same as a failure here; GetInternalFloatValue tells the two apart.
    float value = -1.0f;
    return GetInternalFloatValue(inParamId, value) ? value : -1.0f;
}

// Both setters return whether they succeeded, and that answer is dropped here; a caller who needs
// it has to call them directly.
void IParametersModifier::SetParamValue(uint32_t inParamId, float inValue)
{
    if (!InternalParamIds::IsInternalParam(inParamId))
        SetVstValue(inParamId, inValue, kOriginParamModifier);
    else
        SetInternalValue(inParamId, sizeof inValue, &inValue, kOriginParamModifier);
}

// Non-null data of size 0 succeeds with an empty text. The explicit size keeps zero bytes inside
// the value and reads nothing past it.
bool IParametersModifier::GetInternalStringValue(uint32_t inParamId, std::string& outValue)
{
    uint32_t size = 0;
    const void* data = nullptr;
    GetInternalValue(inParamId, size, data);
    if (!data)
        return false;
    outValue.assign(static_cast<const char*>(data), size);
    return true;
}

void IParametersModifier::SetUpHostProductFolders()
{
    if (InstrumentIds::GetCurrentInstrumentIndex() != InstrumentIds::kTonebayIndex)
        return;
    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    std::string resourcesFolder = resources->GetResourcesFolder();
    // Folder names are appended with their own slash below, so "/a/b//" becomes "/a/b". The size
    // test leaves a lone "/" in place.
    while (resourcesFolder.size() > 1 && resourcesFolder.back() == '/')
        resourcesFolder.pop_back();
    NLOG(kInitCategory, kLogNotice, "Tonebay Resources Folder : ", resourcesFolder);
    std::string productFolder;
    // The folder part of R + "/" is R itself.
    const bool inData = Norvane::GetFolderOrParentOfData(resourcesFolder + "/", productFolder);
    NLOG(kInitCategory, kLogNotice, "Tonebay Product Folder : ", productFolder);
    auto add = [resources](const std::string& inFolder) {
        NLOG(kInitCategory, kLogNotice, "Tonebay : add new resources path : ", inFolder);
        resources->AddNewResourcesPath(inFolder);
    };
    // Starts after row 0, which has no name, and row 1, the host itself; 49 is the last row of
    // kInstrumentRows.
    for (uint32_t row = 2; row < 50; ++row)
    {
        const std::string name = InstrumentIds::GetInstrumentKey(row);
        if (!inData)
            add(Norvane::GetDirectoryOfPath(productFolder) + "/" + name + "data/resources/");
        add(resourcesFolder + "/" + name + "/resources/");
    }
    resources->AddNewResourcesPath(resourcesFolder);
}

void IParametersModifier::SetPreviewMode(bool inOn)
{
    // Compared before the flag is stored, and stored before the hooks run, so IsPreviewMode
    // already gives the new value inside them. Setting it on twice runs OnPreviewModeChanged once
    // and OnPreviewModeOn twice.
    const bool changed = mPreviewMode != inOn;
    mPreviewMode = inOn;
    if (changed)
        OnPreviewModeChanged(inOn);
    if (inOn)
        OnPreviewModeOn();
}

void IParametersModifier::InitReservedParamIds(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return;
    // A slot without an instrument has descriptor index -1; its rows are then only cleared, so
    // calling this after a slot is emptied drops the old identifiers.
    const bool mapped = mDescProxy.mSlotToDescriptorsIndex[inSlotId] != -1;
    auto fill = [&](auto& ioRow, const auto& inNames) {
        for (size_t i = 0; i < inNames.size(); ++i)
        {
            // Cleared before the lookup, so that a name the new instrument lacks does not keep the
            // identifier of the previous one.
            ioRow[i] = kNoParamId;
            uint32_t localId = 0;
            if (!mapped || !mDescProxy.FindParamIdByName(inSlotId, inNames[i], localId))
                continue;
            const uint32_t candidate = MakeParamId(inSlotId, localId);
            uint32_t decodedSlot = 0;
            // The identifier is kept only if it decodes back to the slot it was made for;
            // otherwise the entry stays kNoParamId and the name counts as absent.
            if (mDescProxy.GetSlotIdFromParamId(candidate, decodedSlot) && decodedSlot == inSlotId)
                ioRow[i] = candidate;
        }
    };
    fill(mReservedParamIds[inSlotId], kReservedParamNames);
    fill(mReservedControlParamIds[inSlotId], kReservedControlParamNames);
    fill(mReservedStateParamIds[inSlotId], kReservedStateParamNames);
    // The transfer switches are parameters of slot 0, even those that govern slots 1 and 2, so
    // they are looked up again when slot 0 is.
    if (inSlotId == 0)
        RefreshSlotTransferIds();
}

bool IParametersModifier::GetReservedParamId(uint32_t inNameIndex, uint32_t& outParamId, uint32_t inSlotId) const
{
    return GetCachedId(mReservedParamIds, inNameIndex, outParamId, inSlotId);
}

bool IParametersModifier::GetReservedControlParamId(uint32_t inNameIndex, uint32_t& outParamId,
                                                    uint32_t inSlotId) const
{
    return GetCachedId(mReservedControlParamIds, inNameIndex, outParamId, inSlotId);
}

bool IParametersModifier::GetReservedStateParamId(uint32_t inNameIndex, uint32_t& outParamId,
                                                  uint32_t inSlotId) const
{
    return GetCachedId(mReservedStateParamIds, inNameIndex, outParamId, inSlotId);
}

void IParametersModifier::RefreshSlotTransferIds()
{
    // One buffer holds each name in turn: "SlotTransfer<slot>_<linked name>".
    std::string name;
    for (uint32_t slot = 1; slot < kNbSlots; ++slot)
    {
        name.assign("SlotTransfer").append(std::to_string(slot)).push_back('_');
        const size_t prefixLength = name.size();
        for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        {
            uint32_t localId = 0;
            // Cuts the previous name off and keeps the 14 characters of "SlotTransfer1_", giving
            // "SlotTransfer1_VST3_PitchBend" for the first column.
            name.resize(prefixLength);
            name.append(kLinkedSlotParamNames[i]);
            mSlotTransferParamIds[slot][i] =
                mDescProxy.FindParamIdByName(0, name, localId) ? MakeParamId(0, localId) : kNoParamId;
        }
    }
}

void IParametersModifier::LoadMidiPreferences(uint32_t inSlotId, const std::string& inInstrumentFolder)
{
    // Slot 0 is the one that others follow, so it has no row to fill.
    if (inSlotId == 0 || inSlotId >= kNbSlots)
        return;
    // A standard exception is logged and goes no further. Columns already handled keep their new
    // entries, and the later ones keep what they held before the call.
    try
    {
        Norvane::JuceNorvaneLib::MidiConfigManager midiConfigs;
        if (IsFolderName(inInstrumentFolder))
        {
            const std::string base = Norvane::Resources::GetInstance()->GetProgramDataPath() + "/Norvane/";
            const std::string candidates[] = {
                base + inInstrumentFolder + "/tmp/plugin.prefmidi.xml",
                base + inInstrumentFolder + "/resources/plugin.prefmidi.xml",
                base + InstrumentIds::GetInstrumentName(InstrumentIds::kTonebayIndex) + "/resources/" +
                    inInstrumentFolder + "/resources/plugin.prefmidi.xml",
            };
            // The first file that opens wins, so one in the tmp folder hides those in the
            // resources folders. If none opens, the configurations stay as constructed and the
            // loop below still runs.
            for (const std::string& path : candidates)
            {
                if (std::ifstream(path).is_open())
                {
                    midiConfigs.LoadMIDIConfigs(path);
                    break;
                }
            }
        }

        RefreshSlotTransferIds();
        const size_t nbSlotVstParams = mDescProxy.GetNbVstParams(inSlotId);
        for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        {
            uint32_t& entry = mLinkedSlotParamIds[inSlotId][i];
            entry = kNoParamId;
            uint32_t localId = 0;
            // A parameter of the same name in the slot comes before any MIDI assignment, which is
            // consulted only for names the slot lacks.
            if (mDescProxy.FindParamIdByName(inSlotId, kLinkedSlotParamNames[i], localId))
            {
                entry = MakeParamId(inSlotId, localId);
                continue;
            }
            // The fallback goes through the controller number: slot 0's parameter gives the
            // controller, and the loaded assignments give the slot's parameter for it. A non-zero
            // result means no controller, and the entry stays empty.
            uint32_t slot0Id = 0;
            int controller = -1;
            if (!mDescProxy.FindParamIdByName(0, kLinkedSlotParamNames[i], slot0Id) ||
                mDescProxy.GetInstrumentParamDesc(0).GetSteinbergIdFromParamId(slot0Id, controller) != 0)
                continue;
            // Only assignedId is used afterwards; the other variables are there because
            // GetAssignment fills them too. It starts at -1 so that an untouched value counts as
            // unassigned.
            int32_t assignedId = -1;
            float minimum = 0.0f;
            float maximum = 1.0f;
            bool relative = false;
            int32_t takeover = 0;
            midiConfigs.GetAssignment(controller, 0, assignedId, minimum, maximum, relative, takeover, false);
            // The assigned number is local to the instrument and must be below its count of VST
            // parameters: with 300 of them, 12 in slot 1 becomes MakeParamId(1, 12), while 300 is
            // refused.
            if (assignedId >= 0 && static_cast<size_t>(assignedId) < nbSlotVstParams)
                entry = MakeParamId(inSlotId, static_cast<uint32_t>(assignedId));
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("midi", kLogError, NLOG_LOCATION, exception.what());
    }
}

bool IParametersModifier::IsMidiAssignableParam(int32_t inParamId) const
{
    if (inParamId == -1)
        return false;
    // A helper answers by its family's descriptor: nothing is made for it (the processor asks too).
    const ParamDescriptor& descriptor = mDescProxy.PeekDescriptorFromParamId(static_cast<uint32_t>(inParamId));
    // A descriptor with an empty name stands for an identifier that names no parameter.
    return !descriptor.mName.empty() && descriptor.mMidiAssignable &&
           (descriptor.mVstFlags & ParamDescriptor::kVstMidiCCHelper) == 0;
}

void IParametersModifier::CollectLinkedSlotParams(uint32_t inParamId, std::vector<uint32_t>& outParamIds)
{
    // Emptied before any return, so a caller never sees the result of an earlier change. Changes
    // made in slots 1 and 2 give nothing, which keeps copies from spreading further.
    outParamIds.clear();
    if (GetSlotOfParamId(inParamId) != 0)
        return;

    // Peeked: a MIDI-CC helper's change reaches here on the audio thread, and no helper is linked.
    const std::string& name = mDescProxy.PeekDescriptorFromParamId(inParamId).mName;
    // Nothing is linked while no other slot holds an instrument (the names need no comparing then).
    bool otherSlotHeld = false;
    for (uint32_t slot = 1; slot < kNbSlots; ++slot)
        otherSlotHeld = otherSlotHeld || mDescProxy.mSlotToDescriptorsIndex[slot] != -1;
    if (!otherSlotHeld)
        return;
    bool toSlot[kNbSlots] = {false, false, false};
    bool isPanic = false;
    int linkedIndex = -1;
    // The prefix is 10 characters long, so "OnlySlot1_VST3_CtrlModWheel" is compared from offset
    // 10, gives column 6 and goes to slot 1 only. Without the prefix the same name goes to both
    // slots. A prefix with an unknown tail fails the later tests as well and returns.
    if (StartsWith(name, "OnlySlot1_") && (linkedIndex = FindLinkedName(name, 10)) >= 0)
        toSlot[1] = true;
    else if (StartsWith(name, "OnlySlot2_") && (linkedIndex = FindLinkedName(name, 10)) >= 0)
        toSlot[2] = true;
    else if ((linkedIndex = FindLinkedName(name, 0)) >= 0)
        toSlot[1] = toSlot[2] = true;
    else if (name == "Panic")
        isPanic = toSlot[1] = toSlot[2] = true;
    else
        return;

    // Static, so that the lookup below gets a string without one being built on each call.
    static const std::string sPanicName = "Panic";
    for (uint32_t slot = 1; slot < kNbSlots; ++slot)
    {
        if (!toSlot[slot] || mDescProxy.mSlotToDescriptorsIndex[slot] == -1)
            continue;
        // Panic is not in kLinkedSlotParamNames, so linkedIndex is -1 here and must not reach the
        // tables below. It is looked up by name and heeds no transfer switch.
        if (isPanic)
        {
            uint32_t localId = 0;
            if (mDescProxy.FindParamIdByName(slot, sPanicName, localId))
                outParamIds.push_back(MakeParamId(slot, localId));
            continue;
        }
        const uint32_t transferId = mSlotTransferParamIds[slot][static_cast<size_t>(linkedIndex)];
        // Only a switch that reads exactly 0 stops the copy; a missing switch or any other value
        // lets it through.
        if (transferId != kNoParamId && GetParamValue(transferId) == 0.0f)
            continue;
        const uint32_t linkedId = mLinkedSlotParamIds[slot][static_cast<size_t>(linkedIndex)];
        if (linkedId != kNoParamId)
            outParamIds.push_back(linkedId);
    }
}

std::string IParametersModifier::GetHostName(Steinberg::FUnknown* inHostContext)
{
    if (!inHostContext)
        return std::string();
    Steinberg::Vst::IHostApplication* host = nullptr;
    if (inHostContext->queryInterface(Steinberg::Vst::IHostApplication::iid, reinterpret_cast<void**>(&host)) !=
            Steinberg::kResultOk ||
        !host)
        return std::string();
    std::string name;
    Steinberg::Vst::String128 text = {};
    if (host->getName(text) == Steinberg::kResultOk)
    {
        // Forces an end within the 128 units, so the scan below stops even if the host filled the
        // whole buffer.
        text[127] = 0;
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        try
        {
            // Units are appended to name as they are converted, which is why the part before a
            // broken pair survives the exception.
            utf8::utf16to8(text, text + length, std::back_inserter(name));
        }
        catch (const utf8::exception&)
        {
            // A broken surrogate pair: keep the text up to it.
        }
    }
    // queryInterface added a reference; the conversion error is caught above so that this release
    // is still reached.
    host->release();
    return name;
}

bool IParametersModifier::IsStandaloneHost(Steinberg::FUnknown* inHostContext)
{
    // The comparison is exact, and a missing context or a failed query yields an empty name, so
    // both answer false.
    return GetHostName(inHostContext) == "Standalone Norvane";
}

} // namespace Norvane::WrapperLib
