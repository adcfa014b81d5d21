// The parameters every instrument has whatever its file says, and the internal parameters its file
// must declare at fixed places.

#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/MidiCCHelperNames.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"
#include "FileTools.h"

#include <charconv>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

namespace {

const char* const kCategory = "description";
// Written as the processor parameter name of what the engine must not get. CheckFamily also quotes
// it to tell the author of a parameter file what to add.
const char* const kDontTransmitToEngine = "DONT_TRANSMIT_TO_ENGINE";

using Flag = ParamDescriptor::Flag;

// A descriptor whose behaviour flags are exactly those given.
void SetOnlyFlags(ParamDescriptor& ioDescriptor, std::initializer_list<Flag> inFlags)
{
    // Cleared first, so that neither the flags a descriptor starts with nor those from an earlier
    // use survive.
    ioDescriptor.mFlags.reset();
    for (Flag flag : inFlags)
        ioDescriptor.mFlags.set(flag);
}

void SetName(ParamDescriptor& ioDescriptor, const std::string& inName)
{
    ioDescriptor.mName = inName;
    ioDescriptor.mDisplayName = inName;
}

// A parameter the engine never receives.
void SetNotSent(ParamDescriptor& ioDescriptor)
{
    ioDescriptor.mProcessorParamName = kDontTransmitToEngine;
    ioDescriptor.mSentToEngine = false;
}

// Turns the parameter into a list of choices, one for each text. The texts come by value, so a
// caller can move a long list in.
void SetTexts(ParamDescriptor& ioDescriptor, std::vector<std::string> inTexts)
{
    ioDescriptor.mIsDiscrete = true;
    ioDescriptor.mItemTexts = std::move(inTexts);
    // Values belonging to an earlier list would no longer match the new texts.
    ioDescriptor.mDiscreteProcessorValues.clear();
}

// The internal parameters the rest of the system reaches by index.
struct MandatoryParam
{
    // The plain index, without kInternalParamBit; the bit must be added before it is used as a
    // parameter id.
    uint32_t mIndex;
    const char* mName;
};
using namespace InternalParamIds;
// Checked from top to bottom up to the first mismatch, so this order decides which misplaced
// parameter is reported.
constexpr MandatoryParam kMandatoryParams[] = {
    {kPluginEnabled, "PluginEnabled"},
    {kMidiAssign, "MIDI Assign"},
    {kCurrentParamIdSelectedForMidiCCAssignment, "CurrentParamIdSelectedForMidiCCAssignment"},
    {kMidiChannel, "MIDI Channel"},
    {kParamIdMidiAssignmentChanged, "ParamIdMidiAssignmentChanged"},
    {kCPU, "CPU"},
};
// "All" followed by channels 1 to 16.
constexpr size_t kNbMidiChannelTexts = 17;
constexpr int32_t kMidiAssignmentChangeBytes = 24;
constexpr int32_t kHardwareTextBytes = 32;
constexpr int kNbKeyboardNotes = 128;

const char* const kKeyboardNoteMessage =
    "[XML] One parameter KeyboardNote is defined - 128 need to be defined to handle the keyboard gui automatically";

// Whether inName is inFamily followed by the decimal number inNumber, without building that name.
bool IsFamilyMember(const std::string& inName, const std::string& inFamily, int inNumber)
{
    // Ample for a 32-bit int, which needs at most 11 characters with its sign. to_chars writes no
    // terminating zero, so the length is taken from the returned end.
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof digits, inNumber).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    // The size test comes first and makes the match exact: for "KeyboardNote" (12 letters) and 12
    // the name must have 14 characters, so "KeyboardNote012" with 15 is refused. It also keeps the
    // start position of the second compare within the name.
    return inName.size() == inFamily.size() + length && inName.compare(0, inFamily.size(), inFamily) == 0 &&
           inName.compare(inFamily.size(), length, digits, length) == 0;
}

// 128 consecutive parameters named inFamily + 1 ... inFamily + 128, starting at inFirstId.
bool CheckFamily(const InstrumentParamDesc& inInstrument, uint32_t inFirstId, const std::string& inFamily,
                 bool inMustBeTransmitted)
{
    for (int i = 1; i <= kNbKeyboardNotes; ++i)
    {
        // Names count from 1 and ids from the first member, hence i - 1: number 128 is expected at
        // inFirstId + 127.
        const ParamDescriptor& descriptor = inInstrument.GetDescriptor(inFirstId + static_cast<uint32_t>(i - 1));
        if (!IsFamilyMember(descriptor.mName, inFamily, i))
        {
            NLOG(kCategory, kLogError, kKeyboardNoteMessage);
            return false;
        }
        // Asked only of a family whose values the processor must hear; the caller decides.
        if (inMustBeTransmitted && !descriptor.HasFlag(Flag::kTransmittedToProcessor))
        {
            NLOG(kCategory, kLogError, "[XML] Internal Params ", descriptor.mName,
                 " shoud be transmitted to the processor : add attribute processor_paramname=\"", kDontTransmitToEngine,
                 "\"");
            return false;
        }
    }
    return true;
}

} // namespace

// Builds the program list parameter, with the 128 texts "0" to "127", so a text equals its
// position in the list.
void ContentLoader::CreateProgramChangeDescriptor(ParamDescriptor& outDescriptor)
{
    // Starts from a fresh descriptor, so nothing the caller left in it carries over.
    outDescriptor = ParamDescriptor();
    SetName(outDescriptor, "VST_ProgramChange");
    outDescriptor.mDefaultValue = ParamValue(0.0f);
    outDescriptor.mVstFlags = ParamDescriptor::kVstIsProgramChange;
    std::vector<std::string> programs;
    programs.reserve(128);
    for (int program = 0; program < 128; ++program)
        programs.push_back(std::to_string(program));
    SetTexts(outDescriptor, std::move(programs));
    SetOnlyFlags(outDescriptor, {Flag::kIgnoreOnLoad});
    outDescriptor.mSentToEngine = false;
}

// Adds the program change, the preset loading and fifteen controls, in that fixed order, and for
// the own instrument the MIDI CC helpers after them. It must run once the file's vst parameters
// are in, because the test for room and the first helper's index are taken from the size of the
// list at that point.
void ContentLoader::InitVstReservedParams(ParametersParsingHelper& ioHelper, bool inIsOwnInstrument)
{
    ParamDescriptor programChange;
    CreateProgramChangeDescriptor(programChange);
    ioHelper.AddParamDescriptor(std::move(programChange));

    ParamDescriptor presetLoading;
    SetName(presetLoading, "VST_PresetLoading");
    presetLoading.mDefaultValue = ParamValue(0.0f);
    presetLoading.mResetValueNormalized = -1.0f;
    presetLoading.mVstFlags = ParamDescriptor::kVstNoFlags;
    // Being transmitted to the processor and being sent to the engine are separate settings: this
    // parameter carries the flag for the first, while SetNotSent turns off the second.
    SetOnlyFlags(presetLoading, {Flag::kTransmittedToProcessor, Flag::kIgnoreOnLoad});
    SetNotSent(presetLoading);
    ioHelper.AddParamDescriptor(std::move(presetLoading));

    // The first generation of this product had no preset browsing buttons in these two places.
    const bool firstGeneration = RemoveFileExtension(GetFileNameOfPath(mPath)) == "Brisquel";
    // The position in this table is what counts. The two names that depend on the generation keep
    // their places filled, so the controls after them stay at the same distance from the start in
    // both cases.
    const char* const controls[] = {"Select Preset Timeout",
                                    "Browse Preset",
                                    "Validate Preset",
                                    "Browse Filter",
                                    "Validate Filter",
                                    "Select Multi Filter",
                                    "Clear Filters",
                                    "Active Filter Preset",
                                    "Active Filter Category",
                                    "SendValuesToMIDIController",
                                    firstGeneration ? "Unused" : "Previous Preset",
                                    firstGeneration ? "Unused2" : "Next Preset",
                                    "Select PadrailPro Filter",
                                    "Oct Minus",
                                    "Oct Plus"};
    // The 15 controls plus the program change and the preset loading make 17. Adding or removing a
    // row without changing kNbReservedVstParams stops the build here.
    static_assert(std::size(controls) + 2 == kNbReservedVstParams);
    // Rows 0 to 9, up to "SendValuesToMIDIController", default to 0.5; from row 10, the previous
    // preset place, the default is 0. A row inserted earlier shifts this border.
    constexpr size_t kNbControlsAtHalf = 10;
    // One descriptor serves all rows: only the name changes, and the default once. It is therefore
    // passed on without std::move, which could leave it emptied for the next row.
    ParamDescriptor control;
    control.mDefaultValue = ParamValue(0.5f);
    control.mVstFlags = ParamDescriptor::kVstIsReadOnly;
    SetOnlyFlags(control, {Flag::kIgnoreOnLoad});
    SetNotSent(control);
    for (size_t row = 0; row < std::size(controls); ++row)
    {
        if (row == kNbControlsAtHalf)
            control.mDefaultValue = ParamValue(0.0f);
        SetName(control, controls[row]);
        ioHelper.AddParamDescriptor(control, false);
    }

    if (!inIsOwnInstrument)
        return;
    ParamDescriptorList& vst = ioHelper.mParamDesc->mVstParamDescriptors;
    ParamDescriptor helper;
    helper.mDefaultValue = ParamValue(-1.0f);
    helper.mResetValueNormalized = -1.0f;
    helper.mVstFlags = ParamDescriptor::kVstMidiCCHelper;
    helper.mFlags.reset();
    helper.mSentToEngine = false;
    // The helpers are appended as one block only to a VST list with room for all of them; exactly
    // filling the slot still counts as room. Any other case goes through AddParamDescriptor for
    // each helper.
    if (!ioHelper.mIsVst || vst.size() + kNbMIDICCHelperParams > kNbParamIdsPerSlot)
    {
        // One at a time, so that the refusal names the helper that does not fit.
        if (ioHelper.mIsVst)
            vst.reserve(vst.size() + kNbMIDICCHelperParams);
        else
            ioHelper.mParamDesc->mInternalParamDescriptors.reserve(
                ioHelper.mParamDesc->mInternalParamDescriptors.size() + kNbMIDICCHelperParams);
        // Channels count from 1 and controllers from 0, one whole channel after another: channel
        // 2, controller 1 comes kNbMidiCCPerChannel + 1 places after the first helper.
        for (uint32_t channel = 1; channel <= kNbMidiChannels; ++channel)
            for (uint32_t controller = 0; controller < kNbMidiCCPerChannel; ++controller)
            {
                SetName(helper, MakeMIDICCHelperName(channel, controller));
                ioHelper.AddParamDescriptor(helper, true);
            }
        return;
    }
    // The 2,080 helpers follow from their place: their names stay out of the name tables (a name
    // is looked up by rule) and a parameter read earlier may not bear one.
    // The first such name in name order is the one reported.
    const std::string* clash = nullptr;
    // Goes through the whole table, since any name read earlier might have the form of a helper
    // name.
    for (const auto& [name, id] : ioHelper.mParamDesc->mParamNameToId)
    {
        uint32_t offset = 0;
        // The cheap prefix test comes first and the parse last, so most names are dismissed early.
        // Keeping the smallest name makes the reported clash independent of the order in which the
        // table is walked.
        if (name.rfind("MIDI CC helper ", 0) == 0 && ioHelper.IsOwnParamId(id) && (!clash || name < *clash) &&
            ParseMIDICCHelperName(name, offset))
            clash = &name;
    }
    // Thrown before the block is appended, so a clash leaves the list without helpers.
    if (clash)
        throw CException(*clash + ": duplicate parameter name.", NLOG_FILE, __LINE__);
    // Helpers are never automatable: whatever follows them may not be either.
    ioHelper.mAllAutomatable = false;
    // All bits set means that no first helper is recorded yet; an index already there is kept. It
    // must be read before the append, while the size of the list is still the index the first
    // helper will get.
    if (ioHelper.mParamDesc->mFirstMIDIHelper == static_cast<uint32_t>(~0))
        ioHelper.mParamDesc->mFirstMIDIHelper = static_cast<uint32_t>(vst.size());
    // One descriptor answers for all of them; a helper gets its own only when asked for by index.
    vst.AppendMIDICCHelpers(helper);
}

// Adds 46 internal parameters after those of the file: 40 mapped ones, four for the MIDI
// controller and the hardware display, and two that belong to the main processor. The caller must
// already have switched the helper to the internal list and set its main processor name.
void ContentLoader::InitInternalReservedParams(ParametersParsingHelper& ioHelper)
{
    const ProcessorDescriptor& main = ProcessorDescriptors::GetInstance()->FindByName(ioHelper.mMainProcessorInstanceName);
    // An empty instance name is how a failed lookup shows. Testing it here means the exception
    // comes before any reserved parameter is added.
    if (main.mProcessorInstanceName.empty())
        throw CException("No main processor !", NLOG_FILE, __LINE__);
    const int32_t mainProcessorId = main.mProcessorId;

    ParamDescriptor mapped;
    // Stored as the four bytes of an int32_t, not as a float like most defaults here, so a reader
    // must take it back as an integer.
    const int32_t none = -1;
    mapped.mDefaultValue.SetData(&none, sizeof(none));
    mapped.mIsMappingParam = true;
    mapped.mMidiAssignable = false;
    SetOnlyFlags(mapped, {Flag::kSavedInState, Flag::kSavedInPreset});
    // Gives "__Mapped__0" to "__Mapped__19" and then "__HW_Mapped__0" to "__HW_Mapped__19". The
    // descriptor is reused, with only its name changing.
    for (const char* family : {"__Mapped__", "__HW_Mapped__"})
        for (int i = 0; i < 20; ++i)
        {
            SetName(mapped, family + std::to_string(i));
            ioHelper.AddParamDescriptor(mapped, false);
        }

    ParamDescriptor controller;
    SetName(controller, "MIDI Controller");
    controller.mMidiAssignable = false;
    // The list is never left empty: without any known controller it holds the single text "None".
    SetTexts(controller, mControllerNames.empty() ? std::vector<std::string>{"None"} : mControllerNames);
    controller.mVstFlags = ParamDescriptor::kVstIsReadOnly;
    SetOnlyFlags(controller, {Flag::kTransmittedToProcessor, Flag::kIgnoreOnLoad});
    SetNotSent(controller);
    ioHelper.AddParamDescriptor(std::move(controller));

    ParamDescriptor controllerName;
    SetName(controllerName, "MidiControllerName");
    controllerName.mMidiAssignable = false;
    // The value is a block of 32 bytes, not a number; only its size is given here.
    controllerName.mDefaultValue.SetData(nullptr, kHardwareTextBytes);
    controllerName.mVstFlags = ParamDescriptor::kVstIsReadOnly;
    // The name is saved in the state, whereas the "MIDI Controller" choice above is ignored on
    // load. kNotSetModified is needed as well because SetOnlyFlags drops every flag not listed.
    SetOnlyFlags(controllerName, {Flag::kSavedInState, Flag::kTransmittedToProcessor, Flag::kNotSetModified});
    SetNotSent(controllerName);
    ioHelper.AddParamDescriptor(std::move(controllerName));

    ParamDescriptor display;
    SetName(display, "Hardware Display");
    display.mMidiAssignable = false;
    display.mDefaultValue.SetData(nullptr, kHardwareTextBytes);
    SetOnlyFlags(display, {Flag::kNotSetModified});
    SetNotSent(display);
    ioHelper.AddParamDescriptor(std::move(display));

    ParamDescriptor filterDisplay;
    SetName(filterDisplay, "Hardware PadrailPro Filter Display");
    filterDisplay.mMidiAssignable = false;
    filterDisplay.mDefaultValue = ParamValue(0.0f);
    SetTexts(filterDisplay, {"Off", "Btn1", "Btn2", "Btn3", "Btn4", "Btn5", "Btn6", "Btn7", "Btn8", "Btn9"});
    SetOnlyFlags(filterDisplay, {Flag::kNotSetModified});
    SetNotSent(filterDisplay);
    ioHelper.AddParamDescriptor(std::move(filterDisplay));

    // Unlike the parameters before them, these two carry a real processor parameter name, equal to
    // their own, and the id of the main processor looked up at the top.
    for (const auto& [name, value] : {std::pair<const char*, float>{"GUI Visible", 0.0f}, {"Supports Samplerate", 1.0f}})
    {
        ParamDescriptor engineState;
        SetName(engineState, name);
        engineState.mMidiAssignable = false;
        engineState.mDefaultValue = ParamValue(value);
        engineState.mProcessorParamName = name;
        engineState.mProcessorId = mainProcessorId;
        SetOnlyFlags(engineState, {Flag::kTransmittedToProcessor, Flag::kNotSetModified});
        ioHelper.AddParamDescriptor(std::move(engineState));
    }
}

// Compares the name at one id with the expected one, exactly and with case. inId must already
// contain kInternalParamBit. A mismatch is logged and returned, not thrown, so the caller decides
// what follows.
bool ContentLoader::CheckInternalMandatoryParam(const std::string& inExpectedName, uint32_t inId)
{
    const InstrumentParamDesc& instrument = InstrumentParamDescArray::GetInstance()->GetEntry(mInstrumentIndex);
    const std::string& actual = instrument.GetDescriptor(inId).mName;
    if (actual == inExpectedName)
        return true;
    NLOG(kCategory, kLogError, "[XML] Internal Params Mandatory (", inId, ") shoud be ", inExpectedName, " but is ",
         actual);
    return false;
}

// Verifies the fixed internal parameters and then adjusts some of them, so both lists must have
// been read before. A misplaced name is remembered in ok and returned at the end, after the
// adjustments; a wrong channel list or an incomplete note family returns false at once.
bool ContentLoader::CheckInternalNorvaneMandatoryParameterDescriptors()
{
    InstrumentParamDesc& instrument = InstrumentParamDescArray::GetInstance()->GetEntry(mInstrumentIndex);

    bool ok = true;
    for (const MandatoryParam& param : kMandatoryParams)
        if (!CheckInternalMandatoryParam(param.mName, param.mIndex | kInternalParamBit))
        {
            // One mismatch often shifts everything after it, so only the first is logged.
            ok = false;
            break;
        }

    ParamDescriptor& assignmentChanged =
        instrument.GetDescriptorForInternalNorvaneMandatoryParameter(kParamIdMidiAssignmentChanged | kInternalParamBit);
    // Flags are added one by one here instead of through SetOnlyFlags, so those given by the file
    // stay in place.
    assignmentChanged.mFlags.set(Flag::kTransmittedToProcessor);
    assignmentChanged.mFlags.set(Flag::kNotSetModified);
    // Replaces whatever default the file gave with a block of 24 bytes.
    assignmentChanged.mDefaultValue.SetData(nullptr, kMidiAssignmentChangeBytes);
    ParamDescriptor& midiChannel =
        instrument.GetDescriptorForInternalNorvaneMandatoryParameter(kMidiChannel | kInternalParamBit);
    midiChannel.mFlags.set(Flag::kTransmittedToProcessor);

    // The count alone is tested, not the texts: 16 entries without "All" are refused, while 17
    // with other wording pass.
    if (midiChannel.mItemTexts.size() != kNbMidiChannelTexts)
    {
        NLOG(kCategory, kLogError,
             "[XML] Internal Params Mandatory kMidiChannel support only a list of 17 channel [All, 1, ..., 16]");
        return false;
    }

    // Shared by all the lookups below; it is used only after a lookup has succeeded, so a value
    // from an earlier one does no harm.
    uint32_t id = 0;
    // This parameter is optional, and a file without it is no error. When present, it is kept out
    // of states and presets and ignored on load, whatever the file says.
    if (instrument.FindParamIdByName("PresetLoading", id))
    {
        ParamDescriptor& presetLoading = instrument.GetDescriptorForInternalNorvaneMandatoryParameter(id);
        presetLoading.mFlags.reset(Flag::kSavedInState);
        presetLoading.mFlags.reset(Flag::kSavedInPreset);
        presetLoading.mFlags.set(Flag::kIgnoreOnLoad);
    }

    instrument.GetDescriptorForInternalNorvaneMandatoryParameter(kCPU | kInternalParamBit)
        .mFlags.set(Flag::kTransmittedToProcessor);

    // Both halves apply take-over and acceleration to a hardware controller's messages: the audio
    // component hears of these modes as the controller does, whatever the file says. (A host
    // parameter reaches it through the host.)
    for (const char* mode : {"MIDITakeOverMode", "MIDIAccelerationMode"})
        if (instrument.FindParamIdByName(mode, id) && InternalParamIds::IsInternalParam(id))
            instrument.GetDescriptorForInternalNorvaneMandatoryParameter(id).mFlags.set(Flag::kTransmittedToProcessor);

    // The family is optional too: the check starts only if its first member exists, and the lookup
    // must come first because it supplies the starting id. Each of the 128 notes must also be
    // transmitted to the processor.
    if (instrument.FindParamIdByName("KeyboardNote1", id) && !CheckFamily(instrument, id, "KeyboardNote", true))
        return false;
    // Same rule for names and places, but these need not be transmitted to the processor, hence
    // false.
    if (instrument.FindParamIdByName("NoteColor1", id) && !CheckFamily(instrument, id, "NoteColor", false))
        return false;
    // Still false if a mandatory name was out of place, even though everything after it passed.
    return ok;
}

} // namespace Norvane::WrapperLib
