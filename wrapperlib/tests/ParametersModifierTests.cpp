/*
 * Checks how parameters of the own instrument in slot 0 and of the instruments in slots 1 and 2
 * are identified, read, written and linked. The slot tests fill the shared descriptor tables by
 * hand, map slots to table entries, and then call InitReservedParamIds or LoadMidiPreferences to
 * build the rows of identifiers that the lookups read, so that order matters. An identifier is the
 * parameter's position in its list, plus 60000 per slot, with an extra bit for internal
 * parameters. The remaining tests cover conversions that need no tables and the reading of the
 * host's name.
 */
#include "Params/IParametersModifier.h"
#include "Params/InstrumentParamDesc.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace Norvane::WrapperLib;

namespace {

// Set in an identifier, this bit marks an internal parameter; the position is or-ed in below it,
// and the slot offset is added on top.
constexpr uint32_t kInternal = kInternalParamBit;

// Both sides answer from their own stores; this one keeps plain maps.
class TestModifier : public IParametersModifier
{
public:
    // One recorded set call, kept so that a test can check what the base class passed on.
    struct Write
    {
        uint32_t mId;
        float mValue;
        uint32_t mSize;
        uint32_t mOrigin;
    };

    float GetVstParameterValue(uint32_t inParamId) override
    {
        auto found = mVstValues.find(inParamId);
        // -1 lies outside the normalized range of 0 to 1, so an unknown parameter cannot be taken
        // for one at 0.
        return found == mVstValues.end() ? -1.0f : found->second;
    }
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) override
    {
        // The write is recorded but not stored in mVstValues, so a later read does not see it.
        mWrites.push_back({inParamId, inValue, 4, inOrigin});
        return true;
    }
    // The pointer handed out belongs to the value in the map and is good until that value changes.
    // An unknown identifier gives size 0 and null, which GetParamValue turns into -1.
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override
    {
        auto found = mInternalValues.find(inParamId);
        if (found == mInternalValues.end())
        {
            outSize = 0;
            outData = nullptr;
            return;
        }
        // GetData takes the pointer first and the size second, the reverse of this method's own
        // order.
        found->second.GetData(outData, outSize);
    }
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) override
    {
        // A block of any other size is recorded with value 0, so mSize has to be checked along
        // with mValue.
        float value = 0;
        if (inSize == 4)
            std::memcpy(&value, inData, 4);
        mWrites.push_back({inParamId, value, inSize, inOrigin});
        return true;
    }

    using IParametersModifier::mLinkedSlotParamIds;

    // The keys of both maps are whole identifiers, with the internal bit and slot offset as the
    // caller passes them.
    std::map<uint32_t, float> mVstValues;
    std::map<uint32_t, ParamValue> mInternalValues;
    std::vector<Write> mWrites;
};

// Descriptor tables filled by hand, as the parameter-file loader would: entry 0 is the own
// instrument (slot 0), entries 2 and 3 the instruments loaded into slots 1 and 2.
class ParametersModifierTest : public testing::Test
{
protected:
    // The tables belong to a singleton that outlives the test, so they are cleared on both sides:
    // before, against leftovers, and after, for the tests that follow.
    void SetUp() override { ResetTables(); }
    void TearDown() override { ResetTables(); }

    // The size of 4 makes entries 0 to 3 usable. Each entry is then replaced by an empty one,
    // because resizing to the same size need not clear what is there.
    static void ResetTables()
    {
        InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
        array->Resize(4);
        for (size_t i = 0; i < array->GetSize(); ++i)
            array->GetEntry(i) = InstrumentParamDesc();
    }

    static InstrumentParamDesc& Entry(size_t inIndex) { return InstrumentParamDescArray::GetInstance()->GetEntry(inIndex); }

    // Appends VST (or internal) descriptors with these names; returns the slot-local identifiers.
    static std::vector<uint32_t> AddParams(InstrumentParamDesc& ioDesc, const std::vector<std::string>& inNames,
                                           bool inInternal = false)
    {
        std::vector<uint32_t> ids;
        for (const std::string& name : inNames)
        {
            ParamDescriptor descriptor;
            descriptor.mName = name;
            descriptor.mDisplayName = name;
            const size_t size =
                inInternal ? ioDesc.mInternalParamDescriptors.size() : ioDesc.mVstParamDescriptors.size();
            // The position before appending becomes the identifier. The two lists count separately
            // from 0, so the second internal parameter is kInternal | 1 however many VST
            // parameters there are.
            const uint32_t id = static_cast<uint32_t>(size) | (inInternal ? kInternal : 0u);
            if (inInternal)
                ioDesc.mInternalParamDescriptors.push_back(descriptor);
            else
                ioDesc.mVstParamDescriptors.push_back(descriptor);
            // Both kinds share this name map, so a name added twice to one entry keeps the later
            // identifier.
            ioDesc.mParamNameToId[name] = id;
            ids.push_back(id);
        }
        return ids;
    }

    std::vector<uint32_t> Collect(TestModifier& ioModifier, uint32_t inParamId)
    {
        // The stray 12345 must be gone from the result, which checks that CollectLinkedSlotParams
        // empties the list before filling it.
        std::vector<uint32_t> ids{12345};
        ioModifier.CollectLinkedSlotParams(inParamId, ids);
        return ids;
    }
};

size_t ReservedIndex(const char* inName)
{
    for (size_t i = 0; i < kReservedParamNames.size(); ++i)
        if (std::string(kReservedParamNames[i]) == inName)
            return i;
    // Beyond the end of the list, so a misspelt name makes the lookup in the test fail instead of
    // hitting another parameter.
    return 999;
}

} // namespace

TEST_F(ParametersModifierTest, StartsWithSlotZeroMappedAndEveryTableEmpty)
{
    TestModifier modifier;
    const auto& slots = modifier.GetDescProxy().mSlotToDescriptorsIndex;
    // The mapping holds table indexes, where -1 stands for an empty slot.
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], -1);
    EXPECT_EQ(slots[2], -1);
    EXPECT_GE(InstrumentParamDescArray::GetInstance()->GetSize(), 1u);
    uint32_t id = 5;
    // Slot and index are valid here but nothing is defined, so the out value is overwritten with
    // kNoParamId. A bad slot or index leaves it alone instead.
    EXPECT_FALSE(modifier.GetReservedParamId(0, id, 0));
    EXPECT_EQ(id, kNoParamId);
    for (const auto& row : modifier.mLinkedSlotParamIds)
        for (uint32_t entry : row)
            EXPECT_EQ(entry, kNoParamId);
    // Callers pass plain positions in these lists, so an inserted or moved name would silently
    // change which parameter an index means. These spot checks catch that.
    EXPECT_EQ(kReservedParamNames.size(), 46u);
    EXPECT_STREQ(kReservedParamNames[12], "Mono");
    EXPECT_STREQ(kReservedControlParamNames[16], "Select PadrailPro Filter");
    EXPECT_STREQ(kReservedStateParamNames[7], "Supports Samplerate");
    EXPECT_STREQ(kLinkedSlotParamNames[13], "VST3_CtrlPolyModeOn");
}

TEST_F(ParametersModifierTest, ReservedIdentifiersPerSlot)
{
    // The positions give the identifiers expected below: "Mono" is 2 and "Next Preset" is 3, while
    // in slot 1 "Mono" comes first and becomes 0 + 60000.
    AddParams(Entry(0), {"Volume", "Reverb", "Mono", "Next Preset"});
    AddParams(Entry(0), {"GUI Visible", "StateSynchronisation"}, true);
    AddParams(Entry(2), {"Mono"});
    AddParams(Entry(2), {"Pad", "StateSynchronisation"}, true);

    TestModifier modifier;
    // Slot 1 uses entry 2, so slot number and table index differ. The mapping must be set before
    // the rows are built from it.
    modifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    // Runs one past the last slot on purpose: slot 3 does not exist, and the call for it must do
    // no harm.
    for (uint32_t slot = 0; slot < 4; ++slot)
        modifier.InitReservedParamIds(slot);

    struct Case
    {
        const char* mTable;
        uint32_t mIndex;
        uint32_t mSlot;
        bool mFound;
        uint32_t mId;
    };
    const size_t mono = ReservedIndex("Mono");
    const size_t sync = ReservedIndex("StateSynchronisation");
    // The same list of names finds VST and internal parameters. "StateSynchronisation" in slot 1
    // is internal and second in its list, hence (kInternal | 1) + 60000.
    const std::vector<Case> cases = {
        {"param", static_cast<uint32_t>(mono), 0, true, 2},
        {"param", static_cast<uint32_t>(mono), 1, true, 60000},
        {"param", static_cast<uint32_t>(mono), 2, false, kNoParamId}, // slot 2 is empty
        {"param", static_cast<uint32_t>(sync), 0, true, kInternal | 1},
        {"param", static_cast<uint32_t>(sync), 1, true, (kInternal | 1) + 60000},
        {"param", 0, 0, false, kNoParamId}, // "KeyboardNote1" is not defined
        {"control", 13, 0, true, 3},        // "Next Preset"
        {"control", 13, 1, false, kNoParamId},
        {"state", 6, 0, true, kInternal | 0}, // "GUI Visible"
    };
    for (const Case& c : cases)
    {
        // Matches none of the expected identifiers, so a lookup that forgets to write kNoParamId
        // is noticed.
        uint32_t id = 777;
        const std::string table = c.mTable;
        const bool found = table == "param"     ? modifier.GetReservedParamId(c.mIndex, id, c.mSlot)
                           : table == "control" ? modifier.GetReservedControlParamId(c.mIndex, id, c.mSlot)
                                                : modifier.GetReservedStateParamId(c.mIndex, id, c.mSlot);
        EXPECT_EQ(found, c.mFound) << c.mTable << " " << c.mIndex << " slot " << c.mSlot;
        EXPECT_EQ(id, c.mId) << c.mTable << " " << c.mIndex << " slot " << c.mSlot;
    }

    // A bad slot or an index beyond the list leaves the out value untouched.
    uint32_t untouched = 777;
    EXPECT_FALSE(modifier.GetReservedControlParamId(0, untouched, 3));
    // 46, 17 and 8 are each the first index past the end of their list.
    EXPECT_FALSE(modifier.GetReservedParamId(46, untouched, 0));
    EXPECT_FALSE(modifier.GetReservedControlParamId(17, untouched, 0));
    EXPECT_FALSE(modifier.GetReservedStateParamId(8, untouched, 0));
    EXPECT_EQ(untouched, 777u);

    // Emptying a slot empties its rows.
    modifier.GetDescProxy().SetInstrumentIndexForSlot(1, -1);
    // Builds the rows of slot 1 again after the mapping has changed; with no instrument in the
    // slot they come out as kNoParamId.
    modifier.InitReservedParamIds(1);
    uint32_t id = 0;
    EXPECT_FALSE(modifier.GetReservedParamId(static_cast<uint32_t>(mono), id, 1));
    EXPECT_EQ(id, kNoParamId);
}

TEST_F(ParametersModifierTest, ParamValuesByIdentifier)
{
    TestModifier modifier;
    modifier.mVstValues[5] = 0.25f;
    modifier.mInternalValues[kInternal | 1] = ParamValue(0.75f);
    ParamValue eightBytes;
    const uint8_t bytes[8] = {};
    // Eight bytes cannot be read as one float, so GetParamValue answers -1 although the parameter
    // exists.
    eightBytes.SetData(bytes, 8);
    modifier.mInternalValues[kInternal | 2] = eightBytes;
    ParamValue fourBytes;
    const float raw = 3.5f;
    // This value has the data type, yet its size of 4 is enough for it to be read as a float.
    fourBytes.SetData(&raw, 4);
    modifier.mInternalValues[kInternal | 3] = fourBytes;

    EXPECT_FLOAT_EQ(modifier.GetParamValue(5), 0.25f);
    EXPECT_FLOAT_EQ(modifier.GetParamValue(kInternal | 1), 0.75f);
    EXPECT_FLOAT_EQ(modifier.GetParamValue(kInternal | 2), -1.0f);
    EXPECT_FLOAT_EQ(modifier.GetParamValue(kInternal | 3), 3.5f); // 4 bytes read as a float
    EXPECT_FLOAT_EQ(modifier.GetParamValue(kInternal | 9), -1.0f);

    // The identifier is passed on whole: the 60000 of slot 1 is not taken off before the write.
    modifier.SetParamValue(60007, 0.5f);
    modifier.SetParamValue(kInternal | 4, 0.125f);
    ASSERT_EQ(modifier.mWrites.size(), 2u);
    EXPECT_EQ(modifier.mWrites[0].mId, 60007u);
    EXPECT_FLOAT_EQ(modifier.mWrites[0].mValue, 0.5f);
    // SetParamValue has no argument for the origin; both kinds of write must arrive with 2.
    EXPECT_EQ(modifier.mWrites[0].mOrigin, 2u);
    EXPECT_EQ(modifier.mWrites[1].mId, kInternal | 4);
    EXPECT_EQ(modifier.mWrites[1].mSize, 4u);
    EXPECT_FLOAT_EQ(modifier.mWrites[1].mValue, 0.125f);
    EXPECT_EQ(modifier.mWrites[1].mOrigin, 2u);
}

// States 0 to 4 give tenths and 5 jumps to 1.0. Anything outside that range, negative numbers
// included, gives 0.
TEST(LoadingState, ConvertsToTheSynchronisationValue)
{
    const std::vector<std::pair<int32_t, float>> cases = {
        {0, 0.0f}, {1, 0.1f}, {2, 0.2f}, {3, 0.3f}, {4, 0.4f}, {5, 1.0f}, {6, 0.0f}, {-1, 0.0f},
    };
    for (const auto& [state, value] : cases)
        EXPECT_FLOAT_EQ(LoadingStateToParamValue(state), value) << state;
}

TEST_F(ParametersModifierTest, LinkedSlotParameters)
{
    // The names steer the links. A linked name alone reaches both slots, the prefix "OnlySlot1_"
    // or "OnlySlot2_" limits it to one, and "SlotTransfer1_" or "SlotTransfer2_" names a switch
    // for that slot and parameter.
    const auto slot0 = AddParams(Entry(0), {"VST3_PitchBend", "VST3_CtrlModWheel", "OnlySlot2_VST3_CtrlModWheel",
                                            "OnlySlot1_VST3_PitchBend", "Panic", "Other", "SlotTransfer1_VST3_PitchBend",
                                            "SlotTransfer2_VST3_PitchBend", "OnlySlot1_Other", "OnlySlot1_"});
    AddParams(Entry(2), {"VST3_PitchBend", "VST3_CtrlModWheel", "Panic"});
    // The three leading names shift the linked ones to positions 3 and 4, so slot 2 must answer
    // 120003 and 120004. Reusing the positions of slot 0 or 1 would show.
    AddParams(Entry(3), {"A", "B", "C", "VST3_PitchBend", "VST3_CtrlModWheel"});

    TestModifier modifier;
    modifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    modifier.GetDescProxy().SetInstrumentIndexForSlot(2, 3);
    modifier.InitReservedParamIds(0);
    // Builds the linked row of slot 1 from the entry mapped to it, so it has to follow the mapping
    // above.
    modifier.LoadMidiPreferences(1, "Instrument2");
    modifier.LoadMidiPreferences(2, "Instrument3");
    modifier.mVstValues[slot0[6]] = 0.0f; // SlotTransfer1_VST3_PitchBend off
    modifier.mVstValues[slot0[7]] = 1.0f; // SlotTransfer2_VST3_PitchBend on

    using Ids = std::vector<uint32_t>;
    EXPECT_EQ(Collect(modifier, slot0[0]), (Ids{120003}));          // slot 1 switched off
    EXPECT_EQ(Collect(modifier, slot0[1]), (Ids{60001, 120004}));   // no switch: both slots
    EXPECT_EQ(Collect(modifier, slot0[2]), (Ids{120004}));          // only slot 2
    // The prefix and the switch both apply: slot 2 is ruled out by the name, slot 1 by its switch.
    EXPECT_EQ(Collect(modifier, slot0[3]), (Ids{}));                // only slot 1, switched off
    EXPECT_EQ(Collect(modifier, slot0[4]), (Ids{60002}));           // slot 2 has no "Panic"
    EXPECT_EQ(Collect(modifier, slot0[5]), (Ids{}));
    // A prefix does not make a link by itself: "Other" is no linked name, and after "OnlySlot1_"
    // no name is left at all.
    EXPECT_EQ(Collect(modifier, slot0[8]), (Ids{}));
    EXPECT_EQ(Collect(modifier, slot0[9]), (Ids{}));
    EXPECT_EQ(Collect(modifier, 60000), (Ids{}));                   // only slot 0 has linked parameters
    EXPECT_EQ(Collect(modifier, 5000), (Ids{}));                    // no such parameter

    // The switch is read on each collection, so the change counts at once without loading the
    // preferences again.
    modifier.mVstValues[slot0[6]] = 1.0f;
    EXPECT_EQ(Collect(modifier, slot0[0]), (Ids{60000, 120003}));
    EXPECT_EQ(Collect(modifier, slot0[3]), (Ids{60000}));

    // An empty slot is skipped.
    modifier.GetDescProxy().SetInstrumentIndexForSlot(2, -1);
    EXPECT_EQ(Collect(modifier, slot0[1]), (Ids{60001}));
    // The second slot alone keeps its links; with neither slot held nothing is linked.
    modifier.GetDescProxy().SetInstrumentIndexForSlot(2, 3);
    modifier.GetDescProxy().SetInstrumentIndexForSlot(1, -1);
    EXPECT_EQ(Collect(modifier, slot0[1]), (Ids{120004}));
    EXPECT_EQ(Collect(modifier, slot0[2]), (Ids{120004}));
    modifier.GetDescProxy().SetInstrumentIndexForSlot(2, -1);
    EXPECT_EQ(Collect(modifier, slot0[1]), (Ids{}));
    EXPECT_EQ(Collect(modifier, slot0[4]), (Ids{}));
}

TEST_F(ParametersModifierTest, LinkedIdentifiersOfNamesTheSlotLacks)
{
    // Slot 1 lacks "VST3_CtrlExpression"; slot 0 links it to controller 11, which the slot's MIDI
    // assignments leave unassigned: no linked parameter.
    const auto slot0 = AddParams(Entry(0), {"VST3_CtrlExpression", "VST3_PitchBend"});
    // Sets up the second way to find a link, by controller number, for the name that slot 1 does
    // not have.
    Entry(0).mSteinbergIdToParamIndex[11] = static_cast<int>(slot0[0]);
    AddParams(Entry(2), {"VST3_PitchBend"});

    TestModifier modifier;
    modifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    modifier.LoadMidiPreferences(0, "Ignored");
    // The first index is the slot, the second the position in the list of linked names.
    EXPECT_EQ(modifier.mLinkedSlotParamIds[0][1], kNoParamId); // slot 0 has no linked row
    modifier.LoadMidiPreferences(1, "../Instrument2");
    // "VST3_PitchBend" is found by name at position 0 of the slot's table, which gives 0 + 60000.
    EXPECT_EQ(modifier.mLinkedSlotParamIds[1][0], 60000u);
    EXPECT_EQ(modifier.mLinkedSlotParamIds[1][5], kNoParamId);
    EXPECT_EQ(modifier.mLinkedSlotParamIds[1][6], kNoParamId);
}

// The range 0 to 1 is split into equal shares, one per entry. With four entries 0.24 is still in
// the first quarter and gives 10, while 0.25 opens the second and gives 20. Values from 1.0 up
// give the last entry; negative values and NaN give the first.
TEST(ItemProcessorValue, PicksTheEntryOfTheNormalizedValue)
{
    ParamDescriptor descriptor;
    descriptor.mIsDiscrete = true;
    descriptor.mDiscreteProcessorValues = {10, 20, 30, 40};
    const std::vector<std::pair<float, int32_t>> cases = {
        {0.0f, 10}, {0.24f, 10}, {0.25f, 20}, {0.5f, 30}, {0.99f, 40}, {1.0f, 40}, {3.0f, 40}, {-0.5f, 10},
        {std::numeric_limits<float>::quiet_NaN(), 10},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(ParamDescriptor::GetItemProcessorValue(descriptor, value), expected) << value;

    // With no entries there is nothing to pick, so the answer is 0 and the list is not indexed.
    descriptor.mDiscreteProcessorValues.clear();
    EXPECT_EQ(ParamDescriptor::GetItemProcessorValue(descriptor, 0.5f), 0);
}

namespace {

// A host context that may or may not offer IHostApplication.
class FakeHost : public Steinberg::Vst::IHostApplication
{
public:
    FakeHost(const char16_t* inName, bool inOffersInterface, bool inNameSucceeds)
        : mName(inName)
        , mOffersInterface(inOffersInterface)
        , mNameSucceeds(inNameSucceeds)
    {
    }

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 outName) override
    {
        // The buffer stays unwritten on failure, so the caller has to look at the result before
        // using the name.
        if (!mNameSucceeds)
            return Steinberg::kResultFalse;
        size_t i = 0;
        // String128 has room for 128 characters; stopping at 127 leaves one for the closing zero.
        for (; i < mName.size() && i < 127; ++i)
            outName[i] = mName[i];
        outName[i] = 0;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void**) override
    {
        return Steinberg::kNotImplemented;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override
    {
        if (mOffersInterface && Steinberg::FUnknownPrivate::iidEqual(inIid, Steinberg::Vst::IHostApplication::iid))
        {
            // A successful query hands out a reference that the caller must release. The test
            // finds a missing release through the count.
            addRef();
            *outObject = this;
            return Steinberg::kResultOk;
        }
        *outObject = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++mReferences; }
    // Nothing is deleted at 0, because the test keeps the host on the stack.
    Steinberg::uint32 PLUGIN_API release() override { return --mReferences; }

    std::u16string mName;
    bool mOffersInterface;
    bool mNameSucceeds;
    // Starts at 1 for the test's own reference, so a balanced caller brings it back to 1.
    int mReferences = 1;
};

} // namespace

TEST(HostName, ComesFromTheHostApplicationInterface)
{
    struct Case
    {
        const char16_t* mName;
        bool mOffers;
        bool mSucceeds;
        std::string mExpected;
        bool mStandalone;
    };
    // The standalone check needs the whole name, so a trailing " 2" fails it. The third row shows
    // the conversion from UTF-16 to UTF-8: one character, U+00F4, becomes the two bytes C3 B4. A
    // missing interface or a failed getName gives an empty name.
    const std::vector<Case> cases = {
        {u"Standalone Norvane", true, true, "Standalone Norvane", true},
        {u"Standalone Norvane 2", true, true, "Standalone Norvane 2", false},
        {u"H\u00F4te", true, true, "H\xC3\xB4te", false},
        {u"Anything", false, true, "", false},
        {u"Standalone Norvane", true, false, "", false},
    };
    for (const Case& c : cases)
    {
        // A new host for each row, so that the reference count starts from 1 again.
        FakeHost host(c.mName, c.mOffers, c.mSucceeds);
        EXPECT_EQ(IParametersModifier::GetHostName(&host), c.mExpected);
        EXPECT_EQ(IParametersModifier::IsStandaloneHost(&host), c.mStandalone);
        EXPECT_EQ(host.mReferences, 1); // the interface is released again
    }
    // A null context is allowed and answers with an empty name.
    EXPECT_EQ(IParametersModifier::GetHostName(nullptr), "");
}
