/*
 * Checks how a parameter identifier leads to its descriptor and back from names, engine ids and
 * MIDI controllers. InstrumentParamDescArray holds one InstrumentParamDesc per instrument index,
 * and InstrumentParamDescProxy maps each slot to one of those entries. A full identifier is slot *
 * 60000 + index, with the top bit set when the index belongs to the internal list instead of the
 * VST list; an entry itself works with identifiers that carry no slot offset. The array is a
 * shared instance, so the fixture destroys it before and after each test. Many failures are
 * reported only through the log, so the tests compare the logged texts as well as the results.
 */
#include "Params/InstrumentParamDesc.h"

#include "CException.h"
#include "ParamsTestLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::WrapperLib;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

ParamDescriptor Named(const std::string& inName)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    return descriptor;
}

// Fills an entry with VST descriptors prefix+"V0".. and internal ones prefix+"I0"..
void Fill(InstrumentParamDesc& ioDesc, const std::string& inPrefix, uint32_t inNbVst, uint32_t inNbInternal)
{
    for (uint32_t i = 0; i < inNbVst; ++i)
    {
        ioDesc.mVstParamDescriptors.push_back(Named(inPrefix + "V" + std::to_string(i)));
        // The stored id is local to the entry: it carries no slot offset, because an entry does
        // not know which slot it is mapped to.
        ioDesc.mParamNameToId[inPrefix + "V" + std::to_string(i)] = i;
    }
    for (uint32_t i = 0; i < inNbInternal; ++i)
    {
        ioDesc.mInternalParamDescriptors.push_back(Named(inPrefix + "I" + std::to_string(i)));
        // The top bit keeps the two lists apart under one id type: "I1" becomes 0x80000001 while
        // "V1" is plain 1.
        ioDesc.mParamNameToId[inPrefix + "I" + std::to_string(i)] = i | kInternalParamBit;
    }
}

} // namespace

class DescriptorTables : public testing::Test
{
protected:
    // Destroying first as well means that a test does not depend on what ran before the fixture.
    void SetUp() override { InstrumentParamDescArray::DestroyInstance(); }
    void TearDown() override { InstrumentParamDescArray::DestroyInstance(); }

    // Asks for the instance on each call, so no reference outlives a DestroyInstance.
    static InstrumentParamDescArray& Array() { return *InstrumentParamDescArray::GetInstance(); }
};

TEST_F(DescriptorTables, ArrayGrowsOnlyAndHidesEntryZero)
{
    InstrumentParamDescProxy proxy;
    EXPECT_EQ(Array().GetSize(), 1u);
    EXPECT_EQ(Array().GetInstrumentParamDesc(0), nullptr); // entry 0 exists but means "no instrument"

    Array().Resize(3);
    InstrumentParamDesc* second = Array().GetInstrumentParamDesc(2);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(Array().GetInstrumentParamDesc(1), nullptr);
    // Three entries have the indices 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(Array().GetInstrumentParamDesc(3), nullptr);

    // A smaller size is ignored; shrinking would invalidate the pointers that callers hold.
    Array().Resize(1);
    EXPECT_EQ(Array().GetSize(), 3u);
    Array().Resize(29);
    EXPECT_EQ(Array().GetInstrumentParamDesc(2), second); // entries never move
    // GetEntry throws past the end, where GetInstrumentParamDesc returns null. It also hands out
    // entry 0, which the other one hides.
    EXPECT_THROW(Array().GetEntry(29), std::out_of_range);

    const InstrumentParamDesc& fresh = Array().GetEntry(28);
    // All bits set marks a helper index that has not been assigned yet.
    EXPECT_EQ(fresh.mFirstMIDIHelper, 0xFFFFFFFFu);
    EXPECT_EQ(fresh.mVersion.mMajor + fresh.mVersion.mMinor + fresh.mVersion.mBugfix, 0);
}

TEST_F(DescriptorTables, LookupByIdentifierAcrossSlots)
{
    InstrumentParamDescProxy proxy;
    Array().Resize(3);
    Fill(Array().GetEntry(0), "", 3, 2);
    Fill(Array().GetEntry(2), "S1", 2, 1);
    // Slot and entry numbers differ on purpose of the check: a lookup that used slot 1 as the
    // entry index would land in entry 1, which has no descriptors. Slot 0 needs no call, as it
    // starts out mapped to entry 0.
    ASSERT_TRUE(proxy.SetInstrumentIndexForSlot(1, 2));

    struct Case
    {
        uint32_t mId;
        const char* mName; // empty: the empty descriptor
    };
    // The top bit is taken off before the division. For 0x80000000 + 60000 that leaves 60000, so
    // slot 1, index 0, internal list: "S1I0". For 60002 the slot is 1 and the index 2, one past
    // its two VST descriptors. 0xFFFFFFFF leaves 2147483647, which falls in slot 35791.
    const Case cases[] = {
        {0, "V0"},
        {2, "V2"},
        {3, ""},
        {0x80000000u, "I0"},
        {0x80000001u, "I1"},
        {0x80000002u, ""},
        {60000, "S1V0"},
        {60001, "S1V1"},
        {60002, ""},
        {0x80000000u + 60000, "S1I0"},
        {120000, ""}, // slot 2 is empty
        {180000, ""}, // slot 3 does not exist
        {0xFFFFFFFFu, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(proxy.GetDescriptorFromParamId(c.mId).mName, c.mName) << c.mId;

    // Comparing addresses shows that a failed lookup returns the proxy's own member, so the
    // reference is valid only as long as the proxy lives.
    EXPECT_EQ(&proxy.GetDescriptorFromParamId(3), &proxy.mEmptyDescriptor);
    // The slot is given separately here, so the id has no offset; the same descriptor has the full
    // identifier 0x80000000 + 60000.
    EXPECT_EQ(proxy.GetDescriptorFromSlot(1, 0x80000000u).mName, "S1I0");
    EXPECT_EQ(&proxy.GetDescriptorFromSlot(2, 0), &proxy.mEmptyDescriptor);

    EXPECT_EQ(proxy.GetNbVstParams(0), 3u);
    EXPECT_EQ(proxy.GetNbInternalParams(0), 2u);
    EXPECT_EQ(proxy.GetNbVstParams(1), 2u);
    EXPECT_EQ(proxy.GetNbInternalParams(1), 1u);
    // An empty slot and a slot that does not exist both count as having no parameters, so a loop
    // over these counts needs no check first.
    EXPECT_EQ(proxy.GetNbVstParams(2), 0u);
    EXPECT_EQ(proxy.GetNbInternalParams(3), 0u);

    uint32_t id = 77;
    EXPECT_TRUE(proxy.FindParamIdByName(1, "S1I0", id));
    // The id found is local to the slot. Add slot * 60000 before using it with
    // GetDescriptorFromParamId.
    EXPECT_EQ(id, 0x80000000u);
    // "V0" belongs to slot 0 only; the search does not go on into other slots.
    EXPECT_FALSE(proxy.FindParamIdByName(1, "V0", id));
    EXPECT_FALSE(proxy.FindParamIdByName(2, "V0", id));
    EXPECT_FALSE(proxy.FindParamIdByName(7, "V0", id));
}

TEST_F(DescriptorTables, BadSlotsAndIndicesAreLoggedWithTheirExactTexts)
{
    InstrumentParamDescProxy proxy;
    Fill(Array().GetEntry(0), "", 3, 2);
    ScopedLogCapture log;

    // Each of the four calls logs exactly one entry, in this order, and the checks below rely on
    // that order.
    EXPECT_EQ(proxy.GetDescriptorFromParamId(3).mName, "");
    EXPECT_EQ(proxy.GetDescriptorFromParamId(0x80000002u).mName, "");
    EXPECT_EQ(proxy.GetDescriptorFromParamId(60000).mName, "");
    EXPECT_EQ(proxy.GetDescriptorFromParamId(180000).mName, "");
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.mCategory, "parameters");
        EXPECT_EQ(entry.mLevel, "error");
    }
    EXPECT_EQ(entries[0].mMessage, "InstrumentParamDescProxy: out of range vst param index \n"
                                   "[LOG] ## inSlotParamIdx = 3\n"
                                   "[LOG] ## inSlotId = 0");
    // The message gives the index without the top bit, so 0x80000002 appears as 2.
    EXPECT_EQ(entries[1].mMessage, "InstrumentParamDescProxy: out of range internal param index \n"
                                   "[LOG] ## inSlotParamIdx = 2\n"
                                   "[LOG] ## inSlotId = 0");
    // An empty slot is reported differently from a slot number that is out of range, as in the
    // next entry.
    EXPECT_EQ(entries[2].mMessage, "slot 1 is not mapped to an InstrumentParamDesc");
    EXPECT_EQ(entries[3].mMessage, "out of range slot id \n"
                                   "[LOG] ## inSlotId = 3\n"
                                   "[LOG] ## mSlotToDescriptorsIndex.size() = 3");

    log.Clear();
    const InstrumentParamDesc& desc = Array().GetEntry(0);
    // Asking the entry directly bypasses the proxy: the result is the entry's own empty
    // descriptor, and the message goes to "internal" instead of "parameters".
    EXPECT_EQ(&desc.GetDescriptor(0x80000002u), &desc.mEmptyDescriptor);
    EXPECT_EQ(&desc.GetDescriptor(3), &desc.mEmptyDescriptor);
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].mCategory, "internal");
    // A pattern is needed because the message starts with a source line number, which changes with
    // each edit of that source. The pattern has to match the whole text, so the rest is still
    // checked exactly.
    EXPECT_THAT(log.Entries()[0].mMessage,
                MatchesRegex("InstrumentParamDesc\\.cpp:[0-9]+ \\[ Norvane::WrapperLib::InstrumentParamDesc::GetDescriptor \\] "
                             "out of range internal param idx \n"
                             "\\[LOG\\] ## param_idx = 2\n"
                             "\\[LOG\\] ## mInternalParamDescriptors\\.size\\(\\) = 2"));
    EXPECT_THAT(log.Entries()[1].mMessage,
                MatchesRegex("InstrumentParamDesc\\.cpp:[0-9]+ \\[ Norvane::WrapperLib::InstrumentParamDesc::GetDescriptor \\] "
                             "out of range vst param id \n"
                             "\\[LOG\\] ## inId = 3\n"
                             "\\[LOG\\] ## mVstParamDescriptors\\.size\\(\\) = 3"));
}

TEST_F(DescriptorTables, SlotOfAnIdentifier)
{
    InstrumentParamDescProxy proxy;
    ScopedLogCapture log;
    uint32_t slot = 99;
    // 120005 / 60000 is 2. Only the slot number is checked, not whether an instrument is mapped to
    // it.
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(120005, slot));
    EXPECT_EQ(slot, 2u); // not mapped, still answered
    // The top bit has to go before the division, otherwise this identifier would give slot 35792
    // instead of 1.
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(0x80000000u + 60000, slot));
    EXPECT_EQ(slot, 1u);
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(59999, slot));
    EXPECT_EQ(slot, 0u);
    EXPECT_TRUE(log.mLines.empty());

    EXPECT_FALSE(proxy.GetSlotIdFromParamId(180000, slot));
    // The slot is written even when the answer is false, so callers have to look at the return
    // value before using it.
    EXPECT_EQ(slot, 3u);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].mCategory, "internal");
    EXPECT_EQ(log.Entries()[0].mMessage, "out of range slot id \n"
                                         "[LOG] ## outSlotId = 3\n"
                                         "[LOG] ## mSlotToDescriptorsIndex.size() = 3");
}

TEST_F(DescriptorTables, SlotMapping)
{
    InstrumentParamDescProxy proxy;
    const std::vector<int> slots(proxy.mSlotToDescriptorsIndex.begin(), proxy.mSlotToDescriptorsIndex.end());
    // -1 marks an empty slot. Only slot 0 is mapped from the start, to entry 0.
    EXPECT_THAT(slots, ElementsAre(0, -1, -1));
    Array().Resize(5);
    Fill(Array().GetEntry(4), "X", 1, 0);

    EXPECT_TRUE(proxy.SetInstrumentIndexForSlot(2, 4));
    EXPECT_EQ(proxy.GetDescriptorFromParamId(120000).mName, "XV0");
    EXPECT_TRUE(proxy.SetInstrumentIndexForSlot(2, -1));
    EXPECT_EQ(proxy.GetDescriptorFromParamId(120000).mName, "");
    // Unlike the descriptor lookups, which fall back to an empty descriptor, this one throws
    // because it has no entry to refer to. The text tells an empty slot from one that does not
    // exist.
    try
    {
        proxy.GetInstrumentParamDesc(2);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "empty slot");
    }
    try
    {
        proxy.GetInstrumentParamDesc(3);
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "out of range slot id");
    }

    // A slot mapped past the end of the array is as good as empty.
    EXPECT_TRUE(proxy.SetInstrumentIndexForSlot(1, 40));
    // Setting the index checks the slot but not the index, so 40 is accepted although the array
    // has five entries. The lookups discover it later, each failing in its own way.
    EXPECT_THROW(proxy.GetInstrumentParamDesc(1), std::out_of_range);
    EXPECT_EQ(proxy.GetDescriptorFromParamId(60000).mName, "");
    EXPECT_EQ(proxy.GetNbVstParams(1), 0u);

    // Capturing starts only here because the lookups above log errors too, and these would upset
    // the count of one.
    ScopedLogCapture log;
    EXPECT_FALSE(proxy.SetInstrumentIndexForSlot(3, 0));
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].mCategory, "internal");
    EXPECT_EQ(log.Entries()[0].mMessage, "out of range slot id \n"
                                         "[LOG] ## inSlotId = 3\n"
                                         "[LOG] ## mSlotToDescriptorsIndex.size() = 3");
}

TEST_F(DescriptorTables, EngineBinding)
{
    InstrumentParamDescProxy proxy;
    Array().Resize(2);
    InstrumentParamDesc& desc = Array().GetEntry(1);
    Fill(desc, "", 2, 2);
    proxy.SetInstrumentIndexForSlot(1, 1);

    // A binding is kept in two places: the engine id in the descriptor, and the way back in
    // mEngineIdToParamId. Both have to change together, or the lookups below would disagree with
    // the descriptor.
    EXPECT_TRUE(desc.SetDescriptorPlugInsBinding(1, 42));
    EXPECT_TRUE(desc.SetDescriptorPlugInsBinding(0x80000001u, 7));
    EXPECT_EQ(desc.mVstParamDescriptors[1].mProcessorParamId, 42);
    EXPECT_EQ(desc.mInternalParamDescriptors[1].mProcessorParamId, 7);

    uint32_t id = 0;
    EXPECT_TRUE(proxy.GetParamIdFromProcessorId(1, 42, id));
    // The proxy adds the slot offset to the entry's local id: 1 + 1 * 60000. For the internal
    // parameter below, the top bit is kept as well.
    EXPECT_EQ(id, 60001u);
    EXPECT_TRUE(proxy.GetParamIdFromProcessorId(1, 7, id));
    EXPECT_EQ(id, 0x80000000u + 60001u);
    // A recognisable value that the failing calls have to leave untouched, as the last check of
    // this group shows.
    id = 5;
    EXPECT_FALSE(proxy.GetParamIdFromProcessorId(1, 43, id));
    EXPECT_FALSE(proxy.GetParamIdFromProcessorId(2, 42, id));
    // Entry 1 has two VST descriptors, so local id 9 points nowhere. The proxy checks the mapped
    // id against the list before answering.
    desc.mEngineIdToParamId[50] = 9; // an index past the list
    EXPECT_FALSE(proxy.GetParamIdFromProcessorId(1, 50, id));
    EXPECT_EQ(id, 5u);

    // The call turns mSentToEngine off, which is on in a new descriptor. The neighbour keeps its
    // value.
    EXPECT_TRUE(desc.SetShouldBeSentToEngine(0x80000000u));
    EXPECT_FALSE(desc.mInternalParamDescriptors[0].mSentToEngine);
    EXPECT_TRUE(desc.mInternalParamDescriptors[1].mSentToEngine);

    ScopedLogCapture log;
    // With two descriptors in each list, 2 is the first id out of range. The other two failing ids
    // lie further out.
    EXPECT_FALSE(desc.SetDescriptorPlugInsBinding(2, 1));
    EXPECT_FALSE(desc.SetDescriptorPlugInsBinding(0x80000009u, 1));
    EXPECT_FALSE(desc.SetShouldBeSentToEngine(5));
    // A rejected binding must not leave an entry in the reverse map, or engine id 1 would lead to
    // a parameter that does not exist.
    EXPECT_EQ(desc.mEngineIdToParamId.count(1), 0u);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].mCategory, "parameters");
    EXPECT_THAT(entries[0].mMessage,
                MatchesRegex(".*\\[ Norvane::WrapperLib::InstrumentParamDesc::SetDescriptorPlugInsBinding \\] "
                             "out of range vst param index \n\\[LOG\\] ## inParamId = 2"));
    EXPECT_THAT(entries[1].mMessage,
                MatchesRegex(".*\\[ Norvane::WrapperLib::InstrumentParamDesc::SetDescriptorPlugInsBinding \\] "
                             "out of range internal param index \n\\[LOG\\] ## param_index = 9"));
    EXPECT_THAT(entries[2].mMessage,
                MatchesRegex(".*\\[ Norvane::WrapperLib::InstrumentParamDesc::SetShouldBeSentToEngine \\] "
                             "out of range vst param index \n\\[LOG\\] ## inParamId = 5"));
}

TEST_F(DescriptorTables, MandatoryInternalDescriptor)
{
    InstrumentParamDesc desc;
    Fill(desc, "", 2, 2);
    // Returns a reference to the stored descriptor, not a copy, so changes made through it stay in
    // the entry.
    ParamDescriptor& descriptor = desc.GetDescriptorForInternalNorvaneMandatoryParameter(0x80000001u);
    EXPECT_EQ(&descriptor, &desc.mInternalParamDescriptors[1]);
    // Id 1 fails because it lacks the top bit, even though a VST descriptor 1 exists; 0x80000002
    // has the bit but is past the two internal ones. Both throw, since the caller has no empty
    // descriptor to fall back on.
    for (uint32_t id : {1u, 0x80000002u})
    {
        try
        {
            desc.GetDescriptorForInternalNorvaneMandatoryParameter(id);
            FAIL() << "no exception for " << id;
        }
        catch (const Norvane::CException& error)
        {
            EXPECT_THAT(error.what(), MatchesRegex("GetDescriptorForInternalNorvaneMandatoryParameter\\(Norvane::WrapperLib::"
                                                   "InstrumentParamDesc::GetDescriptorForInternalNorvaneMandatoryParameter"
                                                   "::Line [0-9]+\\)"));
        }
    }
}

TEST_F(DescriptorTables, MidiControllerLinks)
{
    InstrumentParamDescProxy proxy;
    InstrumentParamDesc& desc = Array().GetEntry(0);
    Fill(desc, "", 3, 1);
    // Linking goes by name, so the names have to be in the map first: one leads to a VST parameter
    // and one to an internal one.
    desc.mParamNameToId["VST3_PitchBend"] = 1;
    desc.mParamNameToId["VST3_CtrlModWheel"] = 0x80000000u;
    desc.mInstrumentVersionGenerated = "1.0.0"; // no strict check: this product is not the host

    desc.LinkParamToSteinbergId("VST3_PitchBend", 129, true);
    desc.LinkParamToSteinbergId("VST3_CtrlModWheel", 1, true);
    // This name is not in the map, so the call adds no link, and controller 64 is absent from the
    // result below.
    desc.LinkParamToSteinbergId("VST3_Missing", 64, true);
    // The map is sorted by controller number, so 1 comes before 129. Its values are signed, so an
    // internal id has to be cast to compare equal.
    EXPECT_THAT(desc.mSteinbergIdToParamIndex, ElementsAre(std::make_pair(1, static_cast<int>(0x80000000u)),
                                                           std::make_pair(129, 1)));
    // A VST parameter that is linked to a controller loses its MIDI assignability and its flags;
    // descriptor 0 shows the values it had before.
    EXPECT_FALSE(desc.mVstParamDescriptors[1].mMidiAssignable);
    EXPECT_EQ(desc.mVstParamDescriptors[1].mVstFlags, 0);
    EXPECT_TRUE(desc.mVstParamDescriptors[0].mMidiAssignable);
    EXPECT_EQ(desc.mVstParamDescriptors[0].mVstFlags, 1); // the internal link touches no VST descriptor

    int controller = -1;
    // These two lookups return 0 for found and 1 for not found, so the result must not be read as
    // a bool.
    EXPECT_EQ(desc.GetSteinbergIdFromParamId(1, controller), 0);
    EXPECT_EQ(controller, 129);
    uint32_t id = 0;
    EXPECT_EQ(proxy.GetParamIdFromSteinbergId(129, id), 0);
    EXPECT_EQ(id, 1u);

    // The capture names the midi category at info level, the level at which both failed lookups
    // below are logged.
    ScopedLogCapture log("midi info\n");
    controller = -1;
    id = 77;
    // Parameter 2 exists but has no link, which counts as not found. Neither call changes its
    // output when it fails.
    EXPECT_EQ(desc.GetSteinbergIdFromParamId(2, controller), 1);
    EXPECT_EQ(controller, -1);
    EXPECT_EQ(proxy.GetParamIdFromSteinbergId(5, id), 1);
    EXPECT_EQ(id, 77u);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mCategory, "midi");
    EXPECT_EQ(entries[0].mLevel, "info");
    EXPECT_EQ(entries[0].mMessage, "BaseController::getMidiControllerAssignment : cannot found steinberg id for parameter2");
    EXPECT_EQ(entries[1].mMessage,
              "BaseController::getMidiControllerAssignment : VST reserved not defined in parameter for steinberg id5");
}

TEST_F(DescriptorTables, FirstMIDIHelper)
{
    InstrumentParamDescProxy proxy;
    InstrumentParamDesc& desc = Array().GetEntry(0);
    EXPECT_EQ(proxy.GetFirstMIDICCHelperVstIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(desc.GetFirstMIDICCHelperVstIndex(), 0xFFFFFFFFu);
    {
        // With logging on the failed assertion is logged, not thrown, and the answer is the same.
        ScopedLogCapture log;
        // Starts at 0 so that the expected value can only come from the call.
        uint32_t first = 0;
        EXPECT_NO_THROW(first = desc.GetFirstMIDICCHelperVstIndex());
        EXPECT_EQ(first, 0xFFFFFFFFu);
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_THAT(log.Entries()[0].mMessage,
                    MatchesRegex("assert fail  => mFirstMIDIHelper != static_cast<uint32_t>\\(~0\\)\n"
                                 "at file : InstrumentParamDesc\\.cpp \\+[0-9]+\n"
                                 "First midi helper index is not initialized "));
    }
    desc.mFirstMIDIHelper = 412;
    // The proxy gets the value through slot 0, from the entry mapped there.
    EXPECT_EQ(proxy.GetFirstMIDICCHelperVstIndex(), 412u);
    EXPECT_EQ(desc.GetFirstMIDICCHelperVstIndex(), 412u);
    proxy.mSlotToDescriptorsIndex[0] = -1;
    // The entry still holds 412, but with slot 0 empty the proxy cannot reach it and answers as if
    // nothing had been assigned.
    EXPECT_EQ(proxy.GetFirstMIDICCHelperVstIndex(), 0xFFFFFFFFu);
}

TEST(ParamDescriptor, DefaultsOfANewDescriptor)
{
    const ParamDescriptor d;
    EXPECT_TRUE(d.mMidiAssignable);
    // One expression covers all the flags, so a failure does not say which of them was set.
    EXPECT_FALSE(d.mMappable || d.mMapAssignable || d.mIsMappingParam || d.mIsMappingAmountParam || d.mIsMacroNameParam ||
                 d.mIsDiscrete || d.mResetable || d.mEngineListener || d.mCanLoseMessageFromProcessor || d.mIsStream);
    EXPECT_EQ(d.mNbMapping, 1);
    EXPECT_EQ(d.mMappedSlot, -1);
    EXPECT_TRUE(d.mItemTexts.empty() && d.mDiscreteProcessorValues.empty() && d.mVersionedItems.empty());
    EXPECT_TRUE(d.mDefaultValue == ParamValue(0.5f));
    EXPECT_EQ(d.mResetValueNormalized, 0.5f);
    EXPECT_EQ(d.mVstFlags, 1);
    EXPECT_TRUE(d.mName.empty() && d.mDisplayName.empty() && d.mUnit.empty() && d.mTextDescription.empty() &&
                d.mMappingParamName.empty() && d.mAmountParamName.empty() && d.mProcessorParamName.empty());
    EXPECT_EQ(d.mMapping.mMin, 0.0f);
    EXPECT_EQ(d.mMapping.mMax, 1.0f);
    EXPECT_EQ(d.mMapping.mPrecision, -1);
    EXPECT_EQ(d.mMapping.mPrecisionFinetune, -1);
    // Compared with a newly made Mapping instead of a fixed value, so the test follows the default
    // of MappingTools.
    EXPECT_EQ(d.mMapping.mCurve, Norvane::MappingTools::Mapping().mCurve);
    EXPECT_FALSE(d.mMapping.mFlipped);
    EXPECT_EQ(d.mSingleId, -1);
    EXPECT_EQ(d.mVstUnitId, 0);
    // Bits 0, 1 and 3 are set and bit 2 is clear, so the check also fails if the flags change
    // their order.
    EXPECT_EQ(d.mFlags.to_ulong(), 0b1011u); // kSavedInState, kSavedInPreset, kTransmittedToProcessor
    EXPECT_EQ(d.mProcessorId, -1);
    // -1 means not bound to an engine parameter; SetDescriptorPlugInsBinding fills it in.
    EXPECT_EQ(d.mProcessorParamId, -1);
    EXPECT_TRUE(d.mSentToEngine);

    const VersionedEntry entry;
    EXPECT_TRUE(entry.mVersion == VersionNumber{});
    EXPECT_EQ(entry.mMapping.mCurve, d.mMapping.mCurve);
}
