// The edit controller's hardware-controller input: the adjustments of values that come from a
// hardware MIDI controller, and the reserved control parameters through which a hardware
// controller, the host and the keyboard steer the plug-in.
#include "VST3/BaseController.h"

#include "CLog.h"
#include "Params/ParamChangeOrigin.h"
#include "Preset/PresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "StringTools.h"
#include "VST3/BaseControllerMessageListener.h"
#include "VST3/HostApplication.h"
#include "VST3/ReservedParamNames.h"

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

// The rest position of a hardware encoder: the single-precision float nearest to 64 / 127.
constexpr float kEncoderRest = 0.503937f;
constexpr int32_t kHostKindBitwig = 9;

// Process-wide, shared by every controller instance and only touched on the message thread: the
// last value of each relative control of a generic controller, and the toggle state of each
// momentary control.
std::map<uint32_t, float>& RelativeControlValues()
{
    static std::map<uint32_t, float> sValues;
    return sValues;
}
std::map<uint32_t, float>& MomentaryControlStates()
{
    static std::map<uint32_t, float> sStates;
    return sStates;
}

// The item of n that a normalised value selects.
int32_t NormalizedToIndex(float inValue, size_t inNbItems)
{
    return Norvane::NormalizedToIndex(inValue, static_cast<int>(inNbItems));
}

// Reads a value as a float whatever its storage: a float directly, a data block only when it has
// exactly the size of a float, and 0 for null or a block of another size.
float FloatOfValue(const ParamValue* inValue)
{
    if (!inValue)
        return 0.0f;
    if (inValue->IsFloat())
        return inValue->GetFloat();
    const void* data = nullptr;
    uint32_t size = 0;
    inValue->GetData(data, size);
    float number = 0.0f;
    if (data && size == sizeof number)
        std::memcpy(&number, data, sizeof number);
    return number;
}

} // namespace

// Affects every controller instance, as the tables are process-wide. Afterwards the next value of
// a generic controller's relative control counts as its first and gives no step, and a momentary
// control starts from off.
void BaseController::ResetHardwareInputTables()
{
    RelativeControlValues().clear();
    MomentaryControlStates().clear();
}

// ---- Input adjustments ----

bool BaseController::IsPadrailProController()
{
    const std::string& name = mOutputMidiManager.GetSelectedControllerName();
    return name == "Padrail Pro" || name == "Padrail Pro 88" || name == "Padrail Lite";
}

// Maps a browse or validate control to its counterpart for what is being browsed now, so that
// either control serves both presets and filters. The new id goes out through ioParamId; the
// result is the id as it came in. Throws when no browser controller exists.
uint32_t BaseController::RedirectBrowseControl(uint32_t& ioParamId)
{
    const uint32_t incoming = ioParamId;
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    const bool browsingFilters = mPresetManager->GetPresetBrowserController().IsBrowsingFilters();
    uint32_t browsePreset = kNoParamId;
    uint32_t validatePreset = kNoParamId;
    uint32_t browseFilter = kNoParamId;
    uint32_t validateFilter = kNoParamId;
    GetReservedControlParamId(ReservedControlParamIndex("Browse Preset"), browsePreset, 0);
    GetReservedControlParamId(ReservedControlParamIndex("Validate Preset"), validatePreset, 0);
    GetReservedControlParamId(ReservedControlParamIndex("Browse Filter"), browseFilter, 0);
    GetReservedControlParamId(ReservedControlParamIndex("Validate Filter"), validateFilter, 0);
    if (browsingFilters)
    {
        if (ioParamId == browsePreset)
            ioParamId = browseFilter;
        else if (ioParamId == validatePreset)
            ioParamId = validateFilter;
    }
    else
    {
        if (ioParamId == browseFilter)
            ioParamId = browsePreset;
        else if (ioParamId == validateFilter)
            ioParamId = validatePreset;
    }
    return incoming;
}

// Turns a value into a step of -1, 0 or 1. For the generic controller the direction comes from
// comparing with the last value; for others it comes from the offset to the rest position, to
// which the parameter is then set back.
int32_t BaseController::DecodeRelativeControl(uint32_t inParamId, float inValue)
{
    if (mOutputMidiManager.GetSelectedControllerName() == "Generic MIDI Controller")
    {
        std::map<uint32_t, float>& values = RelativeControlValues();
        const auto found = values.find(inParamId);
        if (found == values.end())
        {
            values.emplace(inParamId, inValue);
            return 0;
        }
        const float previous = found->second;
        found->second = inValue;
        if (inValue > previous)
            return 1;
        if (inValue < previous)
            return -1;
        // A knob at its end stop can repeat its value: 1.0 again still steps up and 0.0 again
        // still steps down. Exactly 0.5 counts as down.
        return inValue > 0.5f ? 1 : -1;
    }
    // Leaving before the post below keeps the rest value from posting itself again. 0 needs its
    // own test because it would give h = -64 and a step of -1.
    if (inValue == kEncoderRest || inValue == 0.0f)
        return 0;
    // 67 / 127 gives h = 3 and a step of 1; 62 / 127 gives h = -2 and a step of -1.
    const int32_t h = static_cast<int32_t>(std::lround(inValue * 127.0f)) - 64;
    const int32_t step = h < -1 ? -1 : (h > 1 ? 1 : h);
    PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId,
                             ParamValue(kEncoderRest));
    return step;
}

// For the one controller and host pair tested here each call flips the stored state, from 0 to 1
// on the first call, and inValue is not looked at. The caller must therefore pass on only the
// messages that are meant to toggle. Any other pair gets inValue back.
float BaseController::ToggleMomentaryControl(uint32_t inParamId, float inValue)
{
    if (mOutputMidiManager.GetSelectedControllerName() != "Mothkey" || GetHostApplicationType() != kHostKindBitwig)
        return inValue;
    float& state = MomentaryControlStates()[inParamId];
    state = state != 0.0f ? 0.0f : 1.0f;
    return state;
}

// ---- Reserved control parameters ----

void BaseController::ShowHardwareText(const std::string& inLabel, const std::string& inValue)
{
    mHardwareDisplay.SendDisplayText(inLabel + ":\n" + inValue);
}

void BaseController::ShowMovedParameterOnHardware(uint32_t inParamId, float inValue)
{
    try
    {
        const auto& current = mOutputMidiManager.FindController(mOutputMidiManager.GetSelectedControllerName());
        if ((current.mFlags & Norvane::JuceNorvaneLib::OutputMidiManager::kFlagDisplayValues) != 0)
            mHardwareDisplay.DisplayParameterValue(inParamId, inValue);
    }
    catch (const std::exception& e)
    {
        NLOG("midi", kLogError, "BaseController::ShowMovedParameterOnHardware : ", e.what());
    }
}

// Reacts to changes of reserved parameters. A keyboard note is handled first and ends the call;
// after that the first matching branch of the chain runs and the rest are skipped.
void BaseController::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    try
    {
        if (inOrigin == ParamChangeOrigin::kMidiGhost || IsMidiLearnActive())
            return;
        const float value = FloatOfValue(inValue);
        // This and the next helper look an id up by name on each use and answer kNoParamId when
        // the lookup fails; the range tests below check for that before they calculate with the
        // id.
        const auto control = [this](const char* inName) {
            uint32_t id = kNoParamId;
            return GetReservedControlParamId(ReservedControlParamIndex(inName), id, 0) ? id : kNoParamId;
        };
        const auto reserved = [this](const char* inName) {
            uint32_t id = kNoParamId;
            return GetReservedParamId(ReservedParamIndex(inName), id, 0) ? id : kNoParamId;
        };
        const auto countUse = [this](const std::string& inProperty) {
            if (mPresetManager)
                mPresetManager->IncrementUsageCounter("HW", inProperty);
        };

        // The 128 note parameters have consecutive ids: firstKey + 60 is note 60, and firstKey +
        // 128 is no longer a key.
        const uint32_t firstKey = reserved("KeyboardNote1");
        if (firstKey != kNoParamId && inParamId >= firstKey && inParamId - firstKey < 128)
        {
            LearnSplitPoint(static_cast<uint8_t>(inParamId - firstKey), value);
            return;
        }

        uint32_t id = inParamId;
        if (IsPadrailProController() &&
            (id == control("Browse Filter") || id == control("Browse Preset") || id == control("Validate Filter") ||
             id == control("Validate Preset")))
            RedirectBrowseControl(id);

        uint32_t stateId = kNoParamId;
        if (GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), stateId, 0) && id == stateId)
        {
            const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(id).mItemTexts;
            if (!items.empty())
            {
                const std::string& name = items[static_cast<size_t>(NormalizedToIndex(value, items.size()))];
                LoadControllerConfigs(name);
                mOutputMidiManager.OpenControllerOutput(mOutputMidiManager.FindController(name), -1);
                uint32_t nameId = kNoParamId;
                if (GetReservedStateParamId(ReservedStateParamIndex("MidiControllerName"), nameId, 0))
                {
                    // The copy is cut or filled with zero bytes to the data size of the
                    // parameter's default value, so the stored block has the same size for every
                    // name.
                    std::string text = name;
                    text.resize(mDescProxy.GetDescriptorFromParamId(nameId).mDefaultValue.GetDataSize());
                    SetInternalValue(nameId, static_cast<uint32_t>(text.size()), text.data(), inOrigin);
                }
            }
        }
        else if (inOrigin == ParamChangeOrigin::kMidiController &&
                 (id == control("Oct Minus") || id == control("Oct Plus")) && value > 0.0f)
        {
            // The test for a value above 0 lets only the press through, so releasing the button
            // does not shift again. Both parts move when both slot flags are set.
            const bool plus = id == control("Oct Plus");
            countUse(plus ? "Oct Plus" : "Oct Minus");
            if (mParamMappingMgr.IsSlotFlagSet(1))
                ShiftPartOctave(1, plus ? 1 : -1);
            if (mParamMappingMgr.IsSlotFlagSet(2))
                ShiftPartOctave(2, plus ? 1 : -1);
        }
        else if (inOrigin == ParamChangeOrigin::kMidiController && reserved("ControllerTabSelect1") != kNoParamId &&
                 id >= reserved("ControllerTabSelect1") && id - reserved("ControllerTabSelect1") < 3)
        {
            // k is 0, 1 or 2 for three consecutive ids. The browser is told of press and release,
            // but only the press is counted.
            const uint32_t k = id - reserved("ControllerTabSelect1");
            if (value > 0.0f)
                countUse(k == 0 ? "Live" : (k == 1 ? "Part 1" : "Part 2"));
            if (mPresetManager && mPresetManager->HasPresetBrowserController())
                mPresetManager->GetPresetBrowserController().SetHardwareButton(
                    static_cast<Norvane::JuceNorvaneLib::PresetBrowserController::HardwareButton>(k), value > 0.0f);
        }
        else if (id == control("SendValuesToMIDIController"))
        {
            if (value >= 0.5f)
                mOutputMidiManager.SendInitMessages();
        }
        else if (id == reserved("MIDITakeOverMode") || id == reserved("MIDIAccelerationMode"))
        {
            const int32_t index =
                NormalizedToIndex(value, mDescProxy.GetDescriptorFromParamId(id).mItemTexts.size());
            if (index < 3)
            {
                if (id == reserved("MIDITakeOverMode"))
                    SetTakeOverMode(index);
                else
                    SetAccelerationMode(index);
            }
        }
    }
    catch (const std::exception& e)
    {
        NLOG("internal", kLogError, "BaseController::ParamChangedNotification : ", e.what());
    }
    catch (...)
    {
        NLOG("internal", kLogError, "BaseController::ParamChangedNotification : unknown exception");
    }
}

// Sets the split at a played key, or removes it when the key of the active split is played again.
// It acts only with slot flag 0 set, and a velocity of 0 is ignored.
void BaseController::LearnSplitPoint(uint8_t inNote, float inVelocity)
{
    if (!mParamMappingMgr.IsSlotFlagSet(0) || !(inVelocity > 0.0f))
        return;
    uint32_t ids[4] = {};
    const char* const names[4] = {"Slot1_LowNote", "Slot1_HighNote", "Slot2_LowNote", "Slot2_HighNote"};
    // All four ids are resolved before anything changes, so a missing one leaves the split state
    // and the ranges as they were.
    for (int i = 0; i < 4; ++i)
        if (!GetReservedParamId(ReservedParamIndex(names[i]), ids[i], 0))
            return;
    if (mPresetManager)
        mPresetManager->IncrementUsageCounter("HW", "SplitPoint");
    // The same key with the same velocity changes nothing: after key 60 at 0.5, another 60 at 0.5
    // is ignored, while 60 at 0.6 removes the split.
    if (mSplitLearnState.mNote == inNote && mSplitLearnState.mVelocity == inVelocity)
        return;
    float values[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::string shown = "Off";
    if (mSplitLearnState.mActive && mSplitLearnState.mNote == inNote)
    {
        mSplitLearnState = SplitLearnState{false, inNote, inVelocity};
    }
    else
    {
        mSplitLearnState = SplitLearnState{true, inNote, inVelocity};
        // Key 60 ends slot 1 at 59 / 127 and starts slot 2 at 60 / 127, so the played key belongs
        // to slot 2 and the ranges do not overlap.
        values[1] = static_cast<float>(inNote - 1) / 127.0f;
        values[2] = static_cast<float>(inNote) / 127.0f;
        shown = GetMidiNoteName(inNote);
    }
    for (int i = 0; i < 4; ++i)
        SetParamFromX(ParamChangeOrigin::kProgram, ids[i], ParamValue(values[i]));
    ShowHardwareText("Split Point", shown);
}

void BaseController::ShiftPartOctave(int32_t inPart, int32_t inDelta)
{
    uint32_t id = kNoParamId;
    if (!GetReservedParamId(ReservedParamIndex(inPart == 1 ? "Slot1_TransposeOctave" : "Slot2_TransposeOctave"), id, 0))
        return;
    const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(id).mItemTexts;
    const auto count = static_cast<int32_t>(items.size());
    BaseParameter* parameter = FindParameter(id);
    const ParamValue* current = parameter ? parameter->GetValue() : nullptr;
    const float x = current ? FloatOfValue(current) : -1.0f;
    int32_t index = NormalizedToIndex(x, items.size()) + inDelta;
    // With five items, index 4 plus 1 is held at 4. For an empty list count - 1 is -1, and the
    // outer max turns it into 0.
    index = std::max(0, std::min(index, count - 1));
    // A single item would divide by zero. Index 3 of five items gives 3 / 4 = 0.75.
    const float normalized = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
    SetParamFromX(ParamChangeOrigin::kProgram, id, ParamValue(normalized));
    ShowHardwareText("Part " + std::to_string(inPart) + " Oct",
                     index >= 0 && index < count ? items[static_cast<size_t>(index)] : std::string());
}

void BaseController::SetKeyboardNote(uint8_t inNote, bool inOn)
{
    uint32_t first = kNoParamId;
    // A note above 127 would address a parameter behind the 128 key parameters.
    if (!GetReservedParamId(ReservedParamIndex("KeyboardNote1"), first, 0) || inNote > 127)
        return;
    const uint32_t id = first + inNote;
    // VST3 hosts expect a change between a begin and an end of the edit, so the three calls must
    // stay in this order. A pressed key has the fixed velocity 100 / 127.
    BeginEdit(ParamChangeOrigin::kProgram, id);
    SetParamFromX(ParamChangeOrigin::kProgram, id, ParamValue(inOn ? 100.0f / 127.0f : 0.0f));
    EndEdit(ParamChangeOrigin::kProgram, id);
}

} // namespace Norvane::WrapperLib
