/*
 * Checks how a preset moves between a standalone form and a two-slot form, along with removing a
 * slot, copying one part onto another and summarising the parts. MakeSingle builds the standalone
 * preset; MakeMulti converts two of them, one per slot, and merges the results, so the extraction
 * and removal tests rest on ConvertPresetToTonebaySlot working. ExpectSame compares a preset with
 * an untouched copy, after a round trip or a refused call. Slots are numbered from 1 while the
 * child vectors start at index 0, and slot 0 stands for the preset itself.
 */
#include "Preset/PresetData.h"

#include "PresetTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetDataId;
using PresetTests::LogLines;

namespace {

const std::string kSource = "PresetSlotConversions.cpp";
const std::string kClass = "Norvane::JuceNorvaneLib::PresetData::";

// Stores the lowest byte first, whatever the byte order of the machine: 5 gives 05 00 00 00.
// Shifting a uint32_t avoids sign handling, so -1 gives four FF bytes.
std::string Int32Bytes(int32_t inValue)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(inValue) >> (8 * i)) & 0xFF);
    return bytes;
}

// Undoes Int32Bytes by starting at the highest byte and shifting left. The cast to unsigned char
// matters where char is signed: FF would otherwise widen to all ones and overwrite the bytes
// gathered so far.
int32_t BytesInt32(const std::string& inBytes)
{
    EXPECT_EQ(inBytes.size(), 4u);
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(inBytes[i]);
    return static_cast<int32_t>(value);
}

// Ids made here differ only in the name and the two indexes, so a mix-up between two of them shows
// in those fields.
PresetDataId MakeId(const std::string& inName, int32_t inInstrument, int32_t inVariation)
{
    PresetDataId id("Bank", inName, "Keys", "Sound Designer");
    id.mInstrumentIndex = inInstrument;
    id.mVariationIndex = inVariation;
    id.mSavedWithVersion = "2.5.0.3410";
    id.mStyles = {"Bright"};
    return id;
}

// A single preset of an instrument with two parts, hardware mappings among its data.
PresetData MakeSingle()
{
    PresetData preset;
    preset.mId = MakeId("Grand", 28, 2);
    preset.mChildIds = {MakeId("Part A", 28, 0), MakeId("Part B", 28, 1)};
    // One empty part list per child id, the shape an extracted preset must come back with.
    preset.mChildParts.resize(2);
    preset.mFloatMap = {{"Gain", 0.5f}, {"Tone", 0.25f}};
    // The explicit length of 3 keeps the zero byte inside the value; from the bare literal the
    // string would end after "a". The mapped values cover a positive index, -1 and 0, because slot
    // 2 shifts the first and last but not -1.
    preset.mDataMap = {{"Label", std::string("a\0b", 3)},
                       {"__HW_Mapped__Knob1", Int32Bytes(5)},
                       {"__HW_Mapped__Knob2", Int32Bytes(-1)},
                       {"__HW_Mapped__Knob3", Int32Bytes(0)}};
    return preset;
}

// Everything the conversions may change: what operator== compares, plus the part summary fields.
void ExpectSame(const PresetData& inExpected, const PresetData& inActual)
{
    EXPECT_TRUE(inExpected == inActual);
    EXPECT_EQ(inExpected.mFloatMap, inActual.mFloatMap);
    EXPECT_EQ(inExpected.mDataMap, inActual.mDataMap);
    EXPECT_EQ(inExpected.mId.mVariationIndex, inActual.mId.mVariationIndex);
    EXPECT_EQ(inExpected.mId.mInstrumentPart1, inActual.mId.mInstrumentPart1);
    EXPECT_EQ(inExpected.mId.mInstrumentPart2, inActual.mId.mInstrumentPart2);
    EXPECT_EQ(inExpected.mId.mInstrumentPart1VariationIdx, inActual.mId.mInstrumentPart1VariationIdx);
    EXPECT_EQ(inExpected.mId.mInstrumentPart2VariationIdx, inActual.mId.mInstrumentPart2VariationIdx);
    // Only the number of part lists is compared here; the refusals test compares their contents
    // itself.
    ASSERT_EQ(inExpected.mChildParts.size(), inActual.mChildParts.size());
}

// A multi holding MakeSingle in both slots, the second one shifted as slot 2 stores it.
PresetData MakeMulti(int32_t inMode)
{
    PresetData slot1 = MakeSingle();
    // The conversion prefixes the keys with _Slot1_, which lets this slot's values share the maps
    // with those of slot 2 below.
    EXPECT_TRUE(slot1.ConvertPresetToTonebaySlot(1, inMode));
    PresetData slot2 = MakeSingle();
    // A different name and gain show which slot a value came from after an extraction; the tone
    // stays equal in both.
    slot2.mId.mName = "Upright";
    slot2.mFloatMap["Gain"] = 0.75f;
    EXPECT_TRUE(slot2.ConvertPresetToTonebaySlot(2, inMode));
    // The copy brings the id of slot 1 with it, so the multi is named "Grand" until a slot is
    // extracted.
    PresetData multi = slot1;
    // Index 1 belongs to slot 2 and is still empty in the copy of slot 1.
    multi.mChildIds[1] = slot2.mChildIds[1];
    multi.mChildParts[1] = slot2.mChildParts[1];
    // insert skips keys that already exist, but the _Slot1_ and _Slot2_ prefixes keep the two sets
    // apart, so nothing is lost.
    multi.mFloatMap.insert(slot2.mFloatMap.begin(), slot2.mFloatMap.end());
    multi.mDataMap.insert(slot2.mDataMap.begin(), slot2.mDataMap.end());
    multi.mFloatMap["MasterVolume"] = 0.9f; // slot 0's own value
    // Must come after the child ids are merged: the summary copied from slot 1 knows nothing of
    // the instrument in slot 2.
    multi.UpdatePartInstruments();
    return multi;
}

} // namespace

TEST(PresetSlotConversions, SingleToSlotAndBackGivesTheSamePreset)
{
    struct Case
    {
        uint32_t mSlot;
        int32_t mMode;
        int32_t mStoredKnob1; // the mapped index as the slot stores it
    };
    // Slot 2 adds 20 to a mapped index, so 5 is stored as 25 in modes 1 and 3 alike, while slot 1
    // stores it as it is.
    for (const Case& c : {Case{1, 1, 5}, Case{2, 1, 25}, Case{2, 3, 25}, Case{1, 0, 5}})
    {
        SCOPED_TRACE("slot " + std::to_string(c.mSlot) + " mode " + std::to_string(c.mMode));
        const PresetData single = MakeSingle();
        PresetData preset = single;
        ASSERT_TRUE(preset.ConvertPresetToTonebaySlot(c.mSlot, c.mMode));

        const std::string prefix = "_Slot" + std::to_string(c.mSlot) + "_";
        // The outer id now describes the multi, with instrument index 1 but the name of the
        // single; the single's own id moves down into the child ids.
        EXPECT_EQ(preset.mId.mInstrumentIndex, 1);
        EXPECT_EQ(preset.mId.mMode, c.mMode);
        EXPECT_EQ(preset.mId.mName, "Grand");
        ASSERT_EQ(preset.mChildIds.size(), 2u);
        ASSERT_EQ(preset.mChildParts.size(), 2u);
        EXPECT_TRUE(preset.mChildIds[c.mSlot - 1] == single.mId);
        // 2 - mSlot is the index of the other slot: 1 for slot 1 and 0 for slot 2. That slot must
        // stay empty.
        EXPECT_TRUE(preset.mChildIds[2 - c.mSlot] == PresetDataId());
        // The single's two child ids have moved down one level, into the part list of its slot.
        EXPECT_EQ(preset.mChildParts[c.mSlot - 1].size(), 2u);
        EXPECT_TRUE(preset.mChildParts[2 - c.mSlot].empty());
        const int32_t part = c.mSlot == 1 ? preset.mId.mInstrumentPart1 : preset.mId.mInstrumentPart2;
        const int32_t variation =
            c.mSlot == 1 ? preset.mId.mInstrumentPart1VariationIdx : preset.mId.mInstrumentPart2VariationIdx;
        EXPECT_EQ(part, 28);
        EXPECT_EQ(variation, 2);
        EXPECT_EQ(preset.mFloatMap, (std::map<std::string, float>{{prefix + "Gain", 0.5f}, {prefix + "Tone", 0.25f}}));
        // Asserting the count first also proves that no unprefixed copy of an entry is left behind
        // once the four lookups below succeed.
        ASSERT_EQ(preset.mDataMap.size(), 4u);
        EXPECT_EQ(preset.mDataMap.at(prefix + "Label"), std::string("a\0b", 3));
        EXPECT_EQ(BytesInt32(preset.mDataMap.at(prefix + "__HW_Mapped__Knob1")), c.mStoredKnob1);
        // -1 is stored unshifted in both slots; adding 20 would turn it into the index 19.
        EXPECT_EQ(BytesInt32(preset.mDataMap.at(prefix + "__HW_Mapped__Knob2")), -1);
        // 0 is an ordinary index and is shifted like the others, so slot 2 holds 20.
        EXPECT_EQ(BytesInt32(preset.mDataMap.at(prefix + "__HW_Mapped__Knob3")), c.mSlot == 2 ? 20 : 0);

        if (c.mMode == 0 && c.mSlot == 2)
            continue; // slot 2 of a multi in mode 0 cannot be extracted (see the refusals)
        // The way back must strip the prefix, undo the shift and lift the child id and its parts
        // up again, or the comparison with the untouched single fails.
        ASSERT_TRUE(preset.ConvertTonebaySlotToPluginSingle(c.mSlot));
        ExpectSame(single, preset);
    }
}

TEST(PresetSlotConversions, ExtractionKeepsOnlyTheSlotsOwnValues)
{
    // Mode 0 is enough here, since it only rules out the extraction of slot 2.
    PresetData multi = MakeMulti(0);
    ASSERT_TRUE(multi.ConvertTonebaySlotToPluginSingle(1));
    EXPECT_EQ(multi.mId.mName, "Grand");
    // MasterVolume and the values of slot 2 are gone, and the remaining keys have lost their
    // prefix.
    EXPECT_EQ(multi.mFloatMap, (std::map<std::string, float>{{"Gain", 0.5f}, {"Tone", 0.25f}}));
    EXPECT_EQ(BytesInt32(multi.mDataMap.at("__HW_Mapped__Knob1")), 5);
    // The extracted instrument's parts come with no part lists of their own.
    ASSERT_EQ(multi.mChildIds.size(), 2u);
    EXPECT_EQ(multi.mChildIds[0].mName, "Part A");
    EXPECT_EQ(multi.mChildParts, std::vector<std::vector<PresetDataId>>(2));

    PresetData multiMode1 = MakeMulti(1);
    ASSERT_TRUE(multiMode1.ConvertTonebaySlotToPluginSingle(2));
    EXPECT_EQ(multiMode1.mId.mName, "Upright");
    EXPECT_EQ(multiMode1.mFloatMap, (std::map<std::string, float>{{"Gain", 0.75f}, {"Tone", 0.25f}}));
    // Slot 2 stored 25 and 20 for these two knobs; the extraction takes 20 off again, giving 5 and
    // 0.
    EXPECT_EQ(BytesInt32(multiMode1.mDataMap.at("__HW_Mapped__Knob1")), 5);
    EXPECT_EQ(BytesInt32(multiMode1.mDataMap.at("__HW_Mapped__Knob3")), 0);
}

TEST(PresetSlotConversions, RemoveSlotEmptiesOnlyThatSlot)
{
    PresetData multi = MakeMulti(1);
    // Checked beforehand so that the 0 expected below is known to come from the removal.
    ASSERT_EQ(multi.mId.mInstrumentPart2, 28);
    ASSERT_TRUE(multi.RemoveSlot(2));
    // The slot is emptied in place rather than erased, so both vectors keep two elements and slot
    // 1 keeps its index.
    ASSERT_EQ(multi.mChildIds.size(), 2u);
    EXPECT_EQ(multi.mChildIds[0].mName, "Grand");
    EXPECT_TRUE(multi.mChildIds[1] == PresetDataId());
    EXPECT_TRUE(multi.mChildParts[1].empty());
    EXPECT_EQ(multi.mChildParts[0].size(), 2u);
    EXPECT_EQ(multi.mId.mInstrumentPart1, 28);
    EXPECT_EQ(multi.mId.mInstrumentPart2, 0);
    EXPECT_EQ(multi.mId.mInstrumentPart2VariationIdx, -1);
    // MasterVolume has no slot prefix and survives, unlike in an extraction.
    EXPECT_EQ(multi.mFloatMap, (std::map<std::string, float>{
                                   {"MasterVolume", 0.9f}, {"_Slot1_Gain", 0.5f}, {"_Slot1_Tone", 0.25f}}));
    for (const auto& entry : multi.mDataMap)
        EXPECT_EQ(entry.first.compare(0, 7, "_Slot1_"), 0) << entry.first;
}

TEST(PresetSlotConversions, PartCopyKeepsOnlyTheDestinationPart)
{
    PresetData preset;
    preset.mId = MakeId("Layered", 4, 0); // an instrument whose parts are named "Patch" n "_"
    preset.mFloatMap = {{"Patch1_Gain", 0.1f}, {"Patch2_Gain", 0.2f}, {"Patch3_Gain", 0.3f}, {"Reverb", 0.4f}};
    preset.mDataMap = {{"Patch1_Sample", "piano.wav"}, {"Patch2_Sample", "organ.wav"}};
    // The part arguments count from 0 while the key names count from 1, so this copies Patch1 onto
    // Patch3. Patch3_Gain goes from 0.3 to 0.1, and both the other parts and the unprefixed Reverb
    // are dropped.
    ASSERT_TRUE(preset.ConvertPresetChildXToChildY(0, 2));
    EXPECT_EQ(preset.mFloatMap, (std::map<std::string, float>{{"Patch3_Gain", 0.1f}}));
    EXPECT_EQ(preset.mDataMap, (std::map<std::string, std::string>{{"Patch3_Sample", "piano.wav"}}));
    EXPECT_EQ(preset.mId.mName, "Layered");
}

TEST(PresetSlotConversions, InstrumentOfSlotAndPartSummary)
{
    // Has to exist before the calls below, as lines are only collected while it is alive.
    LogLines log;
    PresetData multi;
    multi.mId.mInstrumentIndex = 1;
    // A single child, so that slot 2 is missing, with a variation of -1 to show the raise to 0.
    multi.mChildIds = {MakeId("A", 28, -1)};
    EXPECT_EQ(multi.GetInstrumentIndexOfSlot(0), 1);
    EXPECT_EQ(multi.GetInstrumentIndexOfSlot(1), 28);
    // A slot beyond the children gives 0 and an info line, not an error.
    EXPECT_EQ(multi.GetInstrumentIndexOfSlot(5), 0);
    EXPECT_EQ(log.Messages("info"), std::vector<std::string>{"Cannot get instrument on slot 5 - only 1 slots availables"});

    log.Clear();
    ASSERT_TRUE(multi.UpdatePartInstruments());
    EXPECT_EQ(multi.mId.mInstrumentPart1, 28);
    EXPECT_EQ(multi.mId.mInstrumentPart1VariationIdx, 0); // raised to at least 0
    EXPECT_EQ(multi.mId.mInstrumentPart2, 0);
    EXPECT_EQ(multi.mId.mInstrumentPart2VariationIdx, -1);
    const std::string missing = "Cannot get instrument on slot 2 - only 1 slots availables";
    // One update reports the missing slot 2 twice, so a change in how often it looks the slot up
    // shows here.
    EXPECT_EQ(log.Messages("info"), (std::vector<std::string>{missing, missing}));

    PresetData single = MakeSingle();
    // A preset that is not a multi is refused and its summary stays at 0.
    EXPECT_FALSE(single.UpdatePartInstruments());
    EXPECT_EQ(single.mId.mInstrumentPart1, 0);
}

TEST(PresetSlotConversions, RefusalsLogAndLeaveThePresetUnchanged)
{
    struct Case
    {
        const char* mWhat;
        // A factory rather than a preset, so each case starts from a freshly built one.
        std::function<PresetData()> mMake;
        std::function<bool(PresetData&)> mCall;
        std::string mLevel;
        // Left empty for the info cases, whose messages carry no function name.
        std::string mFunction;
        // A function because the expected text may end with the debug string of a preset that is
        // only built in the loop.
        std::function<std::string(const PresetData&)> mText;
    };
    // inText is captured by value, as the returned function is called long after this parameter
    // has gone.
    auto debug = [](const std::string& inText) {
        return [inText](const PresetData& inPreset) { return inText + inPreset.mId.ToDebugString(); };
    };
    auto fixed = [](const std::string& inText) { return [inText](const PresetData&) { return inText; }; };
    const std::vector<Case> cases = {
        {"single into slot 0", MakeSingle, [](PresetData& p) { return p.ConvertPresetToTonebaySlot(0, 1); }, "info",
         "", debug("Cannot load a preset on slot 0 ")},
        {"single into slot 3", MakeSingle, [](PresetData& p) { return p.ConvertPresetToTonebaySlot(3, 1); }, "error",
         "ConvertPresetToTonebaySlot", debug("Cannot convert on slot bigger than 2 (tonebay slots nb)")},
        {"extract slot 0", [] { return MakeMulti(1); },
         [](PresetData& p) { return p.ConvertTonebaySlotToPluginSingle(0); }, "info", "",
         debug("Cannot convert slot 0 (Not supported) - ")},
        {"extract from a single", MakeSingle, [](PresetData& p) { return p.ConvertTonebaySlotToPluginSingle(1); },
         "error", "ConvertTonebaySlotToPluginSingle", debug("Can convert ONLY tonebay - ")},
        {"extract slot 2 in mode 0", [] { return MakeMulti(0); },
         [](PresetData& p) { return p.ConvertTonebaySlotToPluginSingle(2); }, "error",
         "ConvertTonebaySlotToPluginSingle", debug("Cannot convert slot 2 as the current slot is a Single - ")},
        {"extract a missing slot", [] { return MakeMulti(1); },
         [](PresetData& p) { return p.ConvertTonebaySlotToPluginSingle(3); }, "error",
         "ConvertTonebaySlotToPluginSingle",
         debug("Trying to extract slot 3 to single when preset only has 2 children - ")},
        {"remove slot 0", [] { return MakeMulti(1); }, [](PresetData& p) { return p.RemoveSlot(0); }, "error",
         "RemoveSlot", debug("This preset is a Single - cannot remove slot - ")},
        {"remove from a single", MakeSingle, [](PresetData& p) { return p.RemoveSlot(1); }, "error", "RemoveSlot",
         debug("Can remove slot ONLY on tonebay - ")},
        {"remove a missing slot", [] { return MakeMulti(1); }, [](PresetData& p) { return p.RemoveSlot(3); }, "error",
         "RemoveSlot", debug("Trying to remove slot 3 when preset only has 2 children - ")},
        {"part onto itself", MakeSingle, [](PresetData& p) { return p.ConvertPresetChildXToChildY(1, 1); }, "info",
         "", fixed("Do not convert when src and dest are identical")},
        {"parts of an instrument without parts", MakeSingle,
         [](PresetData& p) { return p.ConvertPresetChildXToChildY(0, 1); }, "error", "ConvertPresetChildXToChildY",
         debug("Cannot convert slot when no instrument specified - ")},
        {"parts of a multi", [] { return MakeMulti(1); },
         [](PresetData& p) { return p.ConvertPresetChildXToChildY(0, 1); }, "error", "ConvertPresetChildXToChildY",
         debug("Cannot convert slot when no instrument specified - ")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        const PresetData before = c.mMake();
        PresetData preset = before;
        // Created after the preset is built, because MakeMulti runs conversions too and only lines
        // from the refused call may count.
        LogLines log;
        EXPECT_FALSE(c.mCall(preset));
        ExpectSame(before, preset);
        EXPECT_EQ(preset.mChildParts, before.mChildParts);
        if (c.mLevel == "info")
            EXPECT_EQ(log.Messages("info"), std::vector<std::string>{c.mText(before)});
        else
            EXPECT_TRUE(log.HasError(kSource, kClass + c.mFunction, c.mText(before)))
                << (log.mEntries.empty() ? std::string("no line") : log.mEntries.back().mMessage);
        // Exactly one line at whatever level, so a refusal that also logs elsewhere fails.
        EXPECT_EQ(log.mEntries.size(), 1u);
    }
}
