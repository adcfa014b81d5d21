/*
 * Checks a preset against rules that depend on its instrument and repairs some of the values it
 * finds. RunInstrumentRuleSets passes the preset to the checks in turn; each returns at once
 * unless mInstrumentIndex is its own number, and no two share a number, so at most one does real
 * work. Advice goes to the warnings, and repairs that cannot be made go to the errors. ioModified
 * is only ever set to true here, so the caller has to initialise it. Selector values are matched
 * by exact float equality, so the constants must keep their digits.
 */
#include "SoundDesignManager/RuleSets.h"

#include "CLog.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>

namespace Norvane::JuceNorvaneLib {

// The name is also the parameter that switches the effect, and the number is what an "FX n"
// parameter holds when the effect sits in that slot. Quarter steps are exact in a float, so == can
// match them. The order here decides where inactive effects go when CheckCalveroPreset reorders
// the slots.
const std::vector<CalveroEffect> CalveroEffectTable = {
    {"Flanger On/Off", 0.0f}, {"Phaser On/Off", 0.25f}, {"Chorus On/Off", 0.5f},
    {"Delay On/Off", 0.75f},  {"Overdrive On/Off", 1.0f},
};

namespace {

const char* const kLogCategory = "common";

// Only some checks ask this; the others judge templates, and may change them, like other presets.
bool IsTemplate(const PresetData& inPreset)
{
    return inPreset.mId.mType == "Template";
}

// Writes the log line only; setting ioModified stays with the caller.
void LogModified(const std::string& inTag, const PresetData& inPreset)
{
    NLOG(kLogCategory, kLogWarning, inTag, inPreset.mId.mName, " (modified)");
}

// Adds a guideline for a value other than 0 and writes nothing to the preset. It tests neither the
// instrument nor IsTemplate, so that is up to the caller.
void CheckModWheelValue(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    const float value = ReadValue(ioPreset, "VST3_CtrlModWheel");
    if (value == 0.0f)
        return;
    // %f gives six decimals, such as "0.500000" for 0.5. The longest finite float in this form
    // takes 47 characters with its sign, so 64 is enough.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    ioWarnings.AddGuideline(ioPreset, std::string("Mod Wheel activated ") + text, inPresetIndex);
}

// The result points into the constant table and stays valid. It is null for a value that is none
// of the five, such as 0.3.
const CalveroEffect* FindEffectBySlotValue(float inValue)
{
    for (const CalveroEffect& effect : CalveroEffectTable)
        if (effect.mSlotValue == inValue)
            return &effect;
    return nullptr;
}

std::string FxSlot(int inSlot)
{
    return "FX " + std::to_string(inSlot);
}

// A rule that reads parameters and, when its condition holds, adds a guideline and may write
// values; the tables below list the rules of the instruments that need nothing more.
struct ValueRule
{
    // Sees the preset as earlier rules of the same list have left it.
    std::function<bool(PresetData&)> mCondition;
    // Not owned; the tables below use string literals.
    const char* mText;
    // Applied in this order once the condition holds. Empty for a rule that only advises and
    // leaves ioModified alone.
    std::vector<std::pair<const char*, float>> mWrites;
    const char* mLogTag; // the modified log line's tag, or null
};

// Whether one of the names reads a value greater than 0, stopping at the first.
bool AnyPositive(PresetData& ioPreset, std::initializer_list<const char*> inNames)
{
    for (const char* name : inNames)
        if (ReadValue(ioPreset, name) > 0.0f)
            return true;
    return false;
}

// Whether every name reads 0, stopping at the first that does not.
bool AllZero(PresetData& ioPreset, std::initializer_list<const char*> inNames)
{
    for (const char* name : inNames)
        if (ReadValue(ioPreset, name) != 0.0f)
            return false;
    return true;
}

// Runs the rules in list order on the live preset, so several can fire and a later condition sees
// earlier writes. ioModified may be null, which suits only a list without writes: a write would
// then go unreported.
void ApplyValueRules(const std::vector<ValueRule>& inRules, ValidationResults& ioWarnings, PresetData& ioPreset,
                     int32_t inPresetIndex, bool* ioModified)
{
    for (const ValueRule& rule : inRules)
    {
        if (!rule.mCondition(ioPreset))
            continue;
        ioWarnings.AddGuideline(ioPreset, rule.mText, inPresetIndex);
        if (rule.mLogTag)
            LogModified(rule.mLogTag, ioPreset);
        for (const auto& [name, value] : rule.mWrites)
            WriteValue(ioPreset, name, value);
        if (!rule.mWrites.empty() && ioModified)
            *ioModified = true;
    }
}

const std::vector<ValueRule>& SectionVolumeRules()
{
    // Built on the first call and shared by later ones; C++ makes this initialisation thread-safe.
    static const std::vector<ValueRule> rules = {
        {[](PresetData& p) { return AnyPositive(p, {"Contrabass", "Cello"}) && ReadValue(p, "Bass Volume") == 0.0f; },
         "Some Bass instrument active but Bass Volume is 0 => disable Contrabass and Cello and set Bass Volume to 0.5 "
         "for TB integration",
         {{"Bass Volume", 0.5f}, {"Contrabass", 0.0f}, {"Cello", 0.0f}},
         nullptr},
        {[](PresetData& p) {
             return AnyPositive(p, {"Violin", "Viola", "Trumpet", "Humana", "Horn"}) &&
                    ReadValue(p, "Upper Volume") == 0.0f;
         },
         "Some Upper instrument active but Upper Volume is 0 => disable Violin, Viola, Trumpet, Horn and Humana and set "
         "Upper Volume to 0.5 for TB integration",
         {{"Upper Volume", 0.5f}, {"Violin", 0.0f}, {"Viola", 0.0f}, {"Trumpet", 0.0f}, {"Horn", 0.0f}, {"Humana", 0.0f}},
         nullptr},
    };
    return rules;
}

// The first two rules exclude each other, since one needs SUSTAIN_TIME to differ from 0 and the
// other needs it to be 0. The second writes the pedal switch along with the time: with only the
// time raised to 1, a preset whose pedal is off would trip the first rule on the next run.
const std::vector<ValueRule>& MarrowRules()
{
    static const std::vector<ValueRule> rules = {
        {[](PresetData& p) { return ReadValue(p, "SUSTAIN_TIME") != 0.0f && ReadValue(p, "PEDALE_SUSTAIN_ON") == 0.0f; },
         "Sustain Time defined but Pedal not activated",
         {},
         nullptr},
        {[](PresetData& p) { return ReadValue(p, "SUSTAIN_TIME") == 0.0f; },
         "Sustain Time = 0, No Sustain Effect",
         {{"SUSTAIN_TIME", 1.0f}, {"PEDALE_SUSTAIN_ON", 1.0f}},
         "[Marrow] "},
        {[](PresetData& p) { return AllZero(p, {"ON_CHORUS", "TYPE_CHORUS", "DEPTH_CHORUS"}); },
         "Chorus Off / Tremolo Off / Depth = 0. Set the depth to a value > 0 to improve efficiency into Tonebay",
         {},
         nullptr},
    };
    return rules;
}

// One amount other than 0, say 0.01, is enough to keep this rule quiet. It writes nothing, which
// is why CheckModulationAmounts can pass a null modified flag.
const std::vector<ValueRule>& ModulationAmountRules()
{
    static const std::vector<ValueRule> rules = {
        {[](PresetData& p) {
             return AllZero(p, {"AMOUNT_FM3_OSC1", "AMOUNT_FM3_OSC2", "AMOUNT_FM3_OSC3", "AMOUNT_FM2_FILTER",
                                "AMOUNT_AM_EXP_VCA"});
         },
         "Amount ADSR empty",
         {},
         nullptr},
    };
    return rules;
}

// ---- The index-13 modulation matrix ----

constexpr int kTessarySlots = 40;
// Sources are multiples of this step, close to 1/27, and are compared with ==. Writing a source
// and recognising it must therefore use the same product.
constexpr float kTessaryStep = 0.037037037f;
// This and the next two constants are both matched against and written to the "dest" field, so a
// changed digit would make existing assignments go unseen.
constexpr float kFilterFrequency = 0.14893617f;
constexpr float kFilterResonance = 0.17021276f;
constexpr float kVca2 = 0.21276596f;

// Takes 1 to 5: envelope 1 gives 11 steps, about 0.407, and envelope 5 gives 15 steps, about
// 0.556. An index of 6 would already be the value of LFO 1.
float EnvelopeSource(int inEnvelope)
{
    return static_cast<float>(10 + inEnvelope) * kTessaryStep;
}

// Continues after the envelopes: LFO 1 gives 16 steps, about 0.593, and LFO 5 gives 20, about
// 0.741. The signature must match EnvelopeSource, as FirstUnusedSource takes either one as a
// function pointer.
float LfoSource(int inLfo)
{
    return static_cast<float>(15 + inLfo) * kTessaryStep;
}

// Slot 7 with "src" gives "Voice1_ModSlot7_src"; slots count from 1.
std::string TessarySlot(int inSlot, const char* inField)
{
    return "Voice1_ModSlot" + std::to_string(inSlot) + "_" + inField;
}

// Builds the five values through EnvelopeSource, so they equal the ones CheckTessaryPreset writes.
bool IsEnvelopeSource(float inValue)
{
    return IsOneOf(EnvelopeSource(1), EnvelopeSource(2), EnvelopeSource(3), EnvelopeSource(4), EnvelopeSource(5),
                   inValue);
}

bool IsLfoSource(float inValue)
{
    return IsOneOf(LfoSource(1), LfoSource(2), LfoSource(3), LfoSource(4), LfoSource(5), inValue);
}

// Hands source and destination of one slot after another to the test until it passes. Free slots
// are handed over too, so a test on the destination alone could match a slot whose source is 0.
bool AnySlot(PresetData& ioPreset, const std::function<bool(float, float)>& inTest)
{
    for (int slot = 1; slot <= kTessarySlots; ++slot)
        if (inTest(ReadValue(ioPreset, TessarySlot(slot, "src")), ReadValue(ioPreset, TessarySlot(slot, "dest"))))
            return true;
    return false;
}

// A slot is free when its source is 0, whatever its destination and amount hold. The result 0
// means that none is free and cannot be mistaken for a slot, since they start at 1.
int FirstFreeTessarySlot(PresetData& ioPreset)
{
    for (int slot = 1; slot <= kTessarySlots; ++slot)
        if (ReadValue(ioPreset, TessarySlot(slot, "src")) == 0.0f)
            return slot;
    return 0;
}

// A source can also be used outside the matrix, through the Lag, Track and LFO inputs. Those are
// searched as well, because the repair overwrites settings of the envelope or LFO it picks and
// would disturb a use already there.
bool IsSourceInUse(PresetData& ioPreset, float inSource)
{
    if (AnySlot(ioPreset, [inSource](float inSrc, float) { return inSrc == inSource; }))
        return true;
    std::vector<std::string> inputs = {"Voice1_Lag_In", "Voice1_Track1_Input", "Voice1_Track2_Input"};
    for (int lfo = 1; lfo <= 4; ++lfo)
        inputs.push_back("Voice1_LFO" + std::to_string(lfo) + "_Input");
    for (const std::string& input : inputs)
        if (ReadValue(ioPreset, input) == inSource)
            return true;
    return false;
}

// Returns the index, not the source value, and 0 when all five are in use. With envelopes 1 and 2
// taken it returns 3.
int FirstUnusedSource(PresetData& ioPreset, float (*inSource)(int))
{
    for (int source = 1; source <= 5; ++source)
        if (!IsSourceInUse(ioPreset, inSource(source)))
            return source;
    return 0;
}

// A parameter assignment of a macro: its first four bytes as a little-endian int32; -1 when the
// entry is missing or shorter.
int32_t ReadAssignment(const PresetData& inPreset, const std::string& inName)
{
    const auto found = inPreset.mDataMap.find(inName);
    if (found == inPreset.mDataMap.end() || found->second.size() < 4)
        return -1;
    // Reading the bytes as unsigned keeps values above 127 from being sign-extended in the shifts
    // below.
    const auto* bytes = reinterpret_cast<const unsigned char*>(found->second.data());
    const uint32_t value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    int32_t result = 0;
    // Copies the bits instead of converting the number, so the bytes FF FF FF FF become -1. A
    // stored -1 thus reads the same as a missing entry.
    std::memcpy(&result, &value, sizeof(result));
    return result;
}

} // namespace

// ---- Effects ----

std::vector<std::string> GetActiveCalveroEffects(PresetData& ioPreset)
{
    // Filled in slot order, not table order, as this is the order the reordering has to preserve.
    // An unknown slot value is passed over silently, and an effect held by two slots is listed
    // twice.
    std::vector<std::string> active;
    for (int slot = 1; slot <= 5; ++slot)
    {
        const CalveroEffect* effect = FindEffectBySlotValue(ReadValue(ioPreset, FxSlot(slot)));
        if (effect && ReadValue(ioPreset, effect->mOnOff) != 0.0f)
            active.emplace_back(effect->mOnOff);
    }
    return active;
}

// More than a plain query: an unknown slot value counts as inactive and is also recorded in the
// warnings.
bool IsCalveroSlotActive(ValidationResults& ioWarnings, PresetData& ioPreset, int inSlot, int32_t inPresetIndex)
{
    const CalveroEffect* effect = FindEffectBySlotValue(ReadValue(ioPreset, FxSlot(inSlot)));
    if (!effect)
    {
        ioWarnings.AddResult(ResultKind::kUnknownEffectSlot, "[Calvero] " + ioPreset.mId.mName, ioPreset, inPresetIndex);
        return false;
    }
    return ReadValue(ioPreset, effect->mOnOff) > 0.0f;
}

// Moves the active effects to the front, in their present order, so that slot 5 ends up inactive.
// Example: slots holding 0, 0.25, 0.5, 0.75 and 1 with Phaser, Delay and Overdrive on become 0.25,
// 0.75, 1, 0 and 0.5. When all five slots are active there is none to free, and when slot 5 is
// inactive there is nothing to move, so both cases leave the slots alone.
void CheckCalveroPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                        int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 14)
        return;
    const std::vector<std::string> active = GetActiveCalveroEffects(ioPreset);
    bool allActive = true;
    for (int slot = 1; slot <= 5 && allActive; ++slot)
        allActive = IsCalveroSlotActive(ioWarnings, ioPreset, slot, inPresetIndex);
    if (allActive)
    {
        ioWarnings.AddGuideline(ioPreset, "All slots active. Knob 5 will not be accessible on Tonebay", inPresetIndex);
        return;
    }
    if (!IsCalveroSlotActive(ioWarnings, ioPreset, 5, inPresetIndex))
        return;
    ioWarnings.AddGuideline(ioPreset, "FX 5 active will not be accessible on Tonebay - please reorder your fx",
                            inPresetIndex);
    // The new slot values: active effects in slot order first, then the remaining ones in table
    // order.
    std::vector<float> order;
    for (const std::string& name : active)
        for (const CalveroEffect& effect : CalveroEffectTable)
            if (name == effect.mOnOff)
            {
                order.push_back(effect.mSlotValue);
                break;
            }
    for (const CalveroEffect& effect : CalveroEffectTable)
        if (std::find(active.begin(), active.end(), effect.mOnOff) == active.end())
            order.push_back(effect.mSlotValue);
    // Five distinct effects give five values. An active effect held by two slots is listed twice
    // and pushes the count above five; the slots are then left as they were.
    if (order.size() != 5)
    {
        ioErrors.AddResult(ResultKind::kAlgorithmError, "[Calvero] " + ioPreset.mId.mName, ioPreset, inPresetIndex);
        return;
    }
    for (int slot = 1; slot <= 5; ++slot)
        WriteValue(ioPreset, FxSlot(slot), order[static_cast<size_t>(slot - 1)]);
    ioModified = true;
    // Only the slots were rewritten, not the switches, so the same effects must come out in the
    // same order.
    if (GetActiveCalveroEffects(ioPreset) != active)
        ioErrors.AddFailure(ioPreset, "Conversion failed", inPresetIndex);
}

// ---- Volumes and routing ----

void CheckSectionVolumes(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex == 12)
        ApplyValueRules(SectionVolumeRules(), ioWarnings, ioPreset, inPresetIndex, &ioModified);
}

void CheckModWheel(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex == 7 && !IsTemplate(ioPreset))
        CheckModWheelValue(ioWarnings, ioPreset, inPresetIndex);
}

// Wants the LFO value in one of the eight inputs and otherwise writes it to the first empty slot.
// An input of 0.8, not 0, is what counts as empty here. When no slot is empty, nothing is written
// and a failure is added.
void CheckOstrelPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                       int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 3 || IsTemplate(ioPreset))
        return;
    // Slot 3 with "INPUT" gives "MODULATION03_INPUT"; the fixed 0 fits single-digit slots only.
    const auto field = [](int inSlot, const char* inName) {
        return "MODULATION0" + std::to_string(inSlot) + "_" + inName;
    };
    constexpr float kLfo = 0.53333336f;
    for (int slot = 1; slot <= 8; ++slot)
        if (ReadValue(ioPreset, field(slot, "INPUT")) == kLfo)
            return;
    ioWarnings.AddGuideline(ioPreset, "LFO not connected on modulation matrix", inPresetIndex);
    bool filled = false;
    for (int slot = 1; slot <= 8 && !filled; ++slot)
    {
        if (ReadValue(ioPreset, field(slot, "INPUT")) != 0.8f)
            continue;
        WriteValue(ioPreset, field(slot, "INPUT"), kLfo);
        WriteValue(ioPreset, field(slot, "AMOUNT"), 0.5f);
        WriteValue(ioPreset, field(slot, "OUTPUT"), 0.31428573f);
        LogModified("[Ostrel] ", ioPreset);
        ioModified = true;
        filled = true;
    }
    if (!filled)
        ioErrors.AddFailure(ioPreset, "LFO not connected - no empty slot", inPresetIndex);
    CheckModWheelValue(ioWarnings, ioPreset, inPresetIndex);
}

void CheckVantorPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                       int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 8 || IsTemplate(ioPreset))
        return;
    const auto slotName = [](int inSlot, const char* inField) {
        return "Modulation " + std::to_string(inSlot) + " " + inField;
    };
    const auto anySource = [&](float inValue) {
        for (int slot = 1; slot <= 8; ++slot)
            if (ReadValue(ioPreset, slotName(slot, "Source")) == inValue)
                return true;
        return false;
    };
    // One of these is enough. A VCO source counts only while that VCO's Mix differs from 0.5, so
    // VCO1 source 0.3 with VCO1 Mix 0.5 is no connection; the filter source counts on its own.
    const bool connected =
        ReadValue(ioPreset, "VCF Modulation Source") != 0.0f ||
        (ReadValue(ioPreset, "VCO1 Modulation Source") != 0.0f && ReadValue(ioPreset, "VCO1 Mix") != 0.5f) ||
        (ReadValue(ioPreset, "VCO2 Modulation Source") != 0.0f && ReadValue(ioPreset, "VCO2 Mix") != 0.5f) ||
        anySource(0.875f) || anySource(1.0f);
    if (connected)
        return;
    ioWarnings.AddGuideline(ioPreset, "LFO not connected on modulation matrix / filter / vco1 / vco2", inPresetIndex);
    for (int slot = 1; slot <= 8; ++slot)
    {
        // Unlike in CheckOstrelPreset, 0 marks the free slot. The return after the first fill
        // keeps further slots untouched and skips the failure, which is reached only when all
        // eight are taken.
        if (ReadValue(ioPreset, slotName(slot, "Source")) != 0.0f)
            continue;
        WriteValue(ioPreset, slotName(slot, "Source"), 0.875f);
        WriteValue(ioPreset, slotName(slot, "Amount"), 0.5f);
        WriteValue(ioPreset, slotName(slot, "Destination"), 0.30769232f);
        LogModified("[Vantor] ", ioPreset);
        ioModified = true;
        return;
    }
    ioErrors.AddFailure(ioPreset, "LFO not connected - no empty slot", inPresetIndex);
}

void CheckQuillonPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 6 || IsTemplate(ioPreset))
        return;
    // The repair makes MATRIX_LINE_1 non-zero, so a repaired preset does not trigger this again.
    // The mod wheel check below runs whether or not anything was repaired.
    if (ReadValue(ioPreset, "SYNTH_MODE") != 0.0f && ReadValue(ioPreset, "MATRIX_LINE_1") == 0.0f)
    {
        ioWarnings.AddGuideline(ioPreset, "LFO not connected", inPresetIndex);
        WriteValue(ioPreset, "MATRIX_LINE_1", 64.0f);
        WriteValue(ioPreset, "MATRIX_AMOUNT1", 0.0f);
        LogModified("[Quillon] ", ioPreset);
        ioModified = true;
    }
    CheckModWheelValue(ioWarnings, ioPreset, inPresetIndex);
}

void CheckMarrowPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 4)
        return;
    ApplyValueRules(MarrowRules(), ioWarnings, ioPreset, inPresetIndex, &ioModified);
    CheckModWheelValue(ioWarnings, ioPreset, inPresetIndex);
}

void CheckModulationAmounts(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex != 5)
        return;
    ApplyValueRules(ModulationAmountRules(), ioWarnings, ioPreset, inPresetIndex, nullptr);
    CheckModWheelValue(ioWarnings, ioPreset, inPresetIndex);
}

// ---- Slots, voices, equalizer, macros and guidelines ----

void CheckTessaryPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                        int32_t inPresetIndex, bool& ioModified)
{
    // Three tests follow in order: an envelope on the filter, an envelope on VCA2 and an LFO in
    // any slot. The first and third try a repair from a free slot and an unused source; the second
    // only reports.
    if (ioPreset.mId.mInstrumentIndex != 13)
        return;
    const std::string& name = ioPreset.mId.mName;

    // Either filter destination will do, frequency or resonance, but source and destination must
    // sit in the same slot.
    const bool envelopeOnFilter = AnySlot(ioPreset, [](float inSrc, float inDest) {
        return (inDest == kFilterFrequency || inDest == kFilterResonance) && IsEnvelopeSource(inSrc);
    });
    if (!envelopeOnFilter)
    {
        ioWarnings.AddGuideline(ioPreset, "No Envelope assigned to filter", inPresetIndex);
        const int free = FirstFreeTessarySlot(ioPreset);
        const int envelope = FirstUnusedSource(ioPreset, &EnvelopeSource);
        // Both are needed, and this is settled before the first write, so a preset is never left
        // half repaired.
        if (free == 0 || envelope == 0)
            ioErrors.AddFailure(ioPreset, "No Env mapped on Filter Freq/Res - no Env available", inPresetIndex);
        else
        {
            NLOG(kLogCategory, kLogWarning, "[Tessary] ", name, " (failed). Assign unused Env ", envelope,
                 " to Filter Freq on modulation slot ", free);
            WriteValue(ioPreset, TessarySlot(free, "src"), EnvelopeSource(envelope));
            WriteValue(ioPreset, TessarySlot(free, "dest"), kFilterFrequency);
            WriteValue(ioPreset, TessarySlot(free, "amount"), 0.5f);
            // An unused envelope may still hold old settings, so its stages are all set: Decay and
            // Amp stay above 0 and the rest become 0.
            const std::string prefix = "Voice1_Env" + std::to_string(envelope) + "_";
            for (const char* field : {"Delay", "Attack", "Sustain", "Release"})
                WriteValue(ioPreset, prefix + field, 0.0f);
            WriteValue(ioPreset, prefix + "Decay", 0.41269842f);
            WriteValue(ioPreset, prefix + "Amp", 1.0f);
            ioModified = true;
        }
    }

    if (!AnySlot(ioPreset, [](float inSrc, float inDest) { return inDest == kVca2 && IsEnvelopeSource(inSrc); }))
        ioErrors.AddFailure(ioPreset, "No Env mapped on VCA2", inPresetIndex);

    if (!AnySlot(ioPreset, [](float inSrc, float) { return IsLfoSource(inSrc); }))
    {
        ioWarnings.AddGuideline(ioPreset, "No LFO as input on modulation", inPresetIndex);
        // Searched again, because the envelope repair above may have just filled the slot that was
        // free before.
        const int free = FirstFreeTessarySlot(ioPreset);
        const int lfo = FirstUnusedSource(ioPreset, &LfoSource);
        if (free == 0 || lfo == 0)
            ioErrors.AddFailure(ioPreset, "No LFO as input", inPresetIndex);
        else
        {
            NLOG(kLogCategory, kLogWarning, "[Tessary] ", name, " (failed). Assign unused Lfo ", lfo,
                 " to VCA2 Freq on modulation slot ", free);
            WriteValue(ioPreset, TessarySlot(free, "src"), LfoSource(lfo));
            WriteValue(ioPreset, TessarySlot(free, "dest"), kVca2);
            WriteValue(ioPreset, TessarySlot(free, "amount"), 1.0f);
            // The slot amount is 1 while the LFO's own Amp is 0: it is routed, but starts with no
            // level of its own.
            WriteValue(ioPreset, "Voice1_LFO" + std::to_string(lfo) + "_Amp", 0.0f);
            ioModified = true;
        }
    }
}

// Looks only at presets with exactly ten children and changes nothing. Example: with just position
// 7 named "Empty", defined reaches 9 and the guideline is added.
void CheckDovelinPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex != 26 || ioPreset.mChildIds.size() != 10)
        return;
    int defined = 0;
    size_t lastEmpty = 0; // 1-based; 0 when none met
    for (size_t position = 1; position <= ioPreset.mChildIds.size(); ++position)
    {
        if (ioPreset.mChildIds[position - 1].mName == "Empty")
        {
            lastEmpty = position;
            continue;
        }
        ++defined;
        // A gap in the first four positions goes to the log alone, not to the warnings. Position 2
        // empty and position 5 defined is such a case.
        if (position >= 5 && lastEmpty >= 1 && lastEmpty <= 4)
        {
            NLOG(kLogCategory, kLogWarning, "[Dovelin] ", ioPreset.mId.mName,
                 " (failed). There is an empty slot on the 4 first slot, but more than 4 slot defined.");
            break;
        }
    }
    if (defined > 8)
        ioWarnings.AddGuideline(
            ioPreset, "More than 8 Voices defined, cannot access all voices level in Tonebay (8 faders available)",
            inPresetIndex);
}

void CheckDefaultMacroNames(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex != 25)
        return;
    // One name still at its default text is enough, and two still give a single guideline.
    if (GetDataText(ioPreset, "Macro 3 Name") == "Carr Env RM" || GetDataText(ioPreset, "Macro 4 Name") == "Mods Env RM")
        ioWarnings.AddGuideline(ioPreset,
                                "Default Macro. Probably no real effect => please make sure the macros are well "
                                "connected and update the name to what the macro do",
                                inPresetIndex);
}

void CheckBrisquelPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified)
{
    if (ioPreset.mId.mInstrumentIndex != 28)
        return;
    bool changed = false;
    for (int band = 1; band <= 3; ++band)
    {
        const std::string prefix = "Equalizer Band " + std::to_string(band) + " ";
        // A band in use keeps its Q, and that takes both a Gain other than 0.5 and an Active other
        // than 0. A band with Gain 0.5, Active 1 and Q 0.3 is not in use, so its Q becomes 0.1.
        const bool inUse = ReadValue(ioPreset, prefix + "Gain") != 0.5f && ReadValue(ioPreset, prefix + "Active") != 0.0f;
        if (inUse || ReadValue(ioPreset, prefix + "Q") == 0.1f)
            continue;
        ioWarnings.AddGuideline(ioPreset, "Bad Equalizer Band " + std::to_string(band) + " Q default value -> set to 0.1f",
                                inPresetIndex);
        WriteValue(ioPreset, prefix + "Q", 0.1f);
        ioModified = true;
        // Kept apart from ioModified, which may already be true on entry. The log line is thus
        // written only for a change made here, and once however many bands changed.
        changed = true;
    }
    if (changed)
        NLOG(kLogCategory, kLogWarning, "[Brisquel] ", ioPreset.mId.mName, " (modified).");
}

void CheckMultiPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex != 1)
        return;
    // One of the three at 0 is enough, and the break limits this to one guideline per preset.
    for (const char* name : {"SLOT1_SEND1_PREPOST", "SLOT1_SEND2_PREPOST", "SLOT2_SEND1_PREPOST"})
        if (ReadValue(ioPreset, name) == 0.0f)
        {
            ioWarnings.AddGuideline(ioPreset, "All Tonebay Factory presets should have PrePost to Post", inPresetIndex);
            break;
        }
    for (int macro = 1; macro <= 8; ++macro)
    {
        const std::string prefix = "Macro" + std::to_string(macro);
        bool assigned = false;
        // Stops at the first mapping found. A missing entry and a stored -1 both count as
        // unassigned.
        for (int k = 1; k <= 4 && !assigned; ++k)
            assigned = ReadAssignment(ioPreset, prefix + "_Mapped" + std::to_string(k)) != -1;
        // Name and assignment must agree: both present or both absent passes, and either one alone
        // gives its own guideline.
        const bool named = !GetDataText(ioPreset, prefix + "_Name").empty();
        if (named && !assigned)
            ioWarnings.AddGuideline(
                ioPreset, "Macro " + std::to_string(macro) + " has a defined name but no assigned paramaters", inPresetIndex);
        else if (!named && assigned)
            ioWarnings.AddGuideline(
                ioPreset, "Macro " + std::to_string(macro) + " has an empty name but has defined assigned paramaters",
                inPresetIndex);
    }
}

// Gathers counts and flags over both maps first and turns them into messages afterwards, so many
// matching entries still give one message for each point. The preset is only read, hence no
// modified flag.
void CheckColorwellPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                          int32_t inPresetIndex)
{
    if (ioPreset.mId.mInstrumentIndex != 22)
        return;
    // Static, so the patterns are compiled once and not for each preset.
    static const std::regex highlight("^Highlight_.*");
    static const std::regex modWheel("^Modulations_.*?_MW_Amount.*");
    // regex_match must cover the whole name. This pattern and the next have no closing ".*", so
    // they accept only names that end there.
    static const std::regex sideChain("^Modulations_.*?_SideChain");
    static const std::regex combinator("^Combinate.*?_Source");
    static const std::regex macroAmount("^Modulations_.*?_Macro ([1-4])_Amount.*");

    int highlights = 0;
    for (const auto& entry : ioPreset.mDataMap)
        if (std::regex_match(entry.first, highlight))
            ++highlights;

    int wheel = 0;
    std::array<int, 4> macros{};
    bool fx1 = false;
    bool fx2 = false;
    bool noVersion = false;
    for (const auto& [name, value] : ioPreset.mFloatMap)
    {
        if (std::regex_match(name, modWheel))
            ++wheel;
        // Such an entry holds its source as a fraction, which has to be turned into an index
        // before it can be counted.
        if (std::regex_match(name, sideChain) || std::regex_match(name, combinator))
        {
            const std::string version = ioPreset.mId.mSavedWithVersion.substr(0, 3);
            // The version matters only once such an entry is met; without one, an empty version is
            // no error.
            if (version.empty())
                noVersion = true;
            else
            {
                // A version that does not begin with a number counts as older than 1.2.
                const float v = std::strtof(version.c_str(), nullptr);
                // From 1.2 on the value is scaled by 26, before that by 25, then truncated and
                // clamped so that 1.0 still gives a valid last index. Example: 0.5 gives 13,
                // counted for Macro 2, in the newer form but 12, Macro 1, in the older. 0.7 gives
                // 18, the mod wheel, or 17, which is not counted.
                const int index = v >= 1.2f ? std::clamp(static_cast<int>(value * 26.0f), 0, 25)
                                            : std::clamp(static_cast<int>(value * 25.0f), 0, 24);
                if (index == 18)
                    ++wheel;
                else if (index >= 12 && index <= 15)
                    ++macros[static_cast<size_t>(index - 12)];
            }
        }
        std::smatch match;
        // The pattern admits only the digits 1 to 4, so the subtraction gives 0 to 3 and stays
        // inside the array.
        if (std::regex_search(name, match, macroAmount))
            ++macros[static_cast<size_t>(match[1].str()[0] - '1')];
        if (name == "FX1_ModuleType" && value > 0.0f)
            fx1 = true;
        if (name == "FX2_ModuleType" && value > 0.0f)
            fx2 = true;
    }

    if (noVersion)
    {
        NLOG("Preset Guideline", kLogError, "No Colorwell version in the preset");
        ioErrors.AddFailure(ioPreset, "ERROR : No Colorwell version in the preset", inPresetIndex);
    }
    // Both limits are allowed: 2 and 8 pass, 1 and 9 do not.
    if (highlights < 2 || highlights > 8)
        ioWarnings.AddGuideline(
            ioPreset, ": Invalid number (2-8) of highlighted parameters. Current: " + std::to_string(highlights),
            inPresetIndex);
    if (wheel == 0)
        ioWarnings.AddGuideline(ioPreset, ": Modwheel is not assigned", inPresetIndex);
    for (size_t macro = 0; macro < macros.size(); ++macro)
        if (macros[macro] == 0)
            ioWarnings.AddGuideline(ioPreset, ": Macro" + std::to_string(macro + 1) + " is not assigned", inPresetIndex);
    // Both modules must have a type above 0; one alone still gives the guideline.
    if (!fx1 || !fx2)
        ioWarnings.AddGuideline(ioPreset, ": Invalid FX configuration", inPresetIndex);
}

// No check relies on one before it, since each handles a different instrument. A second check for
// an index already in use would make the order here matter.
void RunInstrumentRuleSets(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                           int32_t inPresetIndex, bool& ioModified)
{
    CheckCalveroPreset(ioErrors, ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckSectionVolumes(ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckOstrelPreset(ioErrors, ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckModWheel(ioWarnings, ioPreset, inPresetIndex);
    CheckVantorPreset(ioErrors, ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckQuillonPreset(ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckMarrowPreset(ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckModulationAmounts(ioWarnings, ioPreset, inPresetIndex);
    CheckTessaryPreset(ioErrors, ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckDovelinPreset(ioWarnings, ioPreset, inPresetIndex);
    CheckDefaultMacroNames(ioWarnings, ioPreset, inPresetIndex);
    CheckBrisquelPreset(ioWarnings, ioPreset, inPresetIndex, ioModified);
    CheckMultiPreset(ioWarnings, ioPreset, inPresetIndex);
    CheckColorwellPreset(ioErrors, ioWarnings, ioPreset, inPresetIndex);
}

} // namespace Norvane::JuceNorvaneLib
