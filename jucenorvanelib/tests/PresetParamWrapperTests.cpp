/*
 * Checks how preset data moves between a PresetData's name-keyed maps and live parameter values,
 * using an in-memory modifier instead of a running plug-in. The fixture fills the process-wide
 * descriptor tables by hand, and its wrapper reads those descriptions to decide names, defaults,
 * sizes and version conversion. Exports read the fake's maps and fill the preset; imports go the
 * other way and leave a record of id, bytes and origin that the tests inspect. Because the tables
 * outlive a test, they are emptied before and after each fixture test. Parameter ids combine a
 * slot with an index, so the order in which descriptors are added decides which id reaches which
 * parameter.
 */
#include "LogCapture.h"

#include "CException.h"

#include "Params/IParametersModifier.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetParamWrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::WrapperLib;

namespace {

// A parameter side that keeps plain maps and records every write.
class FakeModifier : public IParametersModifier
{
public:
    // One recorded call to either setter. Both kinds of value are held as raw bytes so that a
    // single list keeps VST and internal writes in call order.
    struct Write
    {
        uint32_t mId;
        std::string mBytes; // the float's 4 bytes for a VST write
        uint32_t mOrigin;
    };

    // An id with no entry reads as -1, which lies outside the normalized 0 to 1 range, so a value
    // never set can be told from a real one. The round-trip test relies on this result staying the
    // same after the map is cleared.
    float GetVstParameterValue(uint32_t inParamId) override
    {
        auto found = mVstValues.find(inParamId);
        return found == mVstValues.end() ? -1.0f : found->second;
    }
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) override
    {
        mWrites.push_back({inParamId, std::string(reinterpret_cast<const char*>(&inValue), 4), inOrigin});
        mVstValues[inParamId] = inValue;
        return true;
    }
    // Size 0 with a null pointer means there is no value. Otherwise the pointer refers to the
    // string inside the map, so it holds only until that entry is overwritten or erased.
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override
    {
        auto found = mInternalValues.find(inParamId);
        outSize = 0;
        outData = nullptr;
        if (found != mInternalValues.end())
        {
            outSize = static_cast<uint32_t>(found->second.size());
            outData = found->second.data();
        }
    }
    // Copies the bytes before returning, so the caller's buffer need not outlive the call. The
    // length is taken from inSize, so embedded zero bytes are kept.
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) override
    {
        std::string bytes(static_cast<const char*>(inData), inSize);
        mWrites.push_back({inParamId, bytes, inOrigin});
        mInternalValues[inParamId] = bytes;
        return true;
    }

    // Prepares a live value without adding to mWrites, so setup does not disturb the checks that
    // count writes.
    void SetInternalFloat(uint32_t inParamId, float inValue)
    {
        mInternalValues[inParamId] = std::string(reinterpret_cast<const char*>(&inValue), 4);
    }

    std::map<uint32_t, float> mVstValues;
    std::map<uint32_t, std::string> mInternalValues;
    std::vector<Write> mWrites;
};

// Preset manager with a real PresetParamWrapper plugged in. The base member owns the wrapper;
// mWrapper is only a typed view of it and must not be deleted.
class TestPresetManager : public IPresetManager
{
public:
    explicit TestPresetManager(IParametersModifier* inModifier)
    {
        auto wrapper = std::make_unique<PresetParamWrapper>(this, inModifier);
        // The raw pointer has to be taken before the move, which leaves the local unique_ptr null.
        mWrapper = wrapper.get();
        mPresetParamWrapper = std::move(wrapper);
    }
    PresetData& Current() { return mState.mCurrentPreset; }
    PresetParamWrapper* mWrapper;
};

// VST parameters of slot 0.
enum : uint32_t
{
    kVolume,
    kOptimized,
    kReset,
    kOptimizedLoad,
    kChoice,
    kGain,
    kNotInState,
};
// Internal parameters of slot 0.
enum : uint32_t
{
    // Internal ids start at the internal bit and count up from there, again in the order SetUp
    // adds them. The bit keeps them apart from VST ids with the same index, and the import test
    // compares against it to tell the two kinds apart.
    kBlock = kInternalParamBit,
    kVariableBlock,
    kInternalFloat,
    kOptimizedBlock,
};

ParamDescriptor Float(const std::string& inName, float inDefault)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mDisplayName = inName + " shown";
    descriptor.mDefaultValue = ParamValue(inDefault);
    return descriptor;
}

// The default's length matters as well as its content: for a parameter without kVariableSize it is
// the size that imported blocks are cut or padded to.
ParamDescriptor Data(const std::string& inName, const std::string& inDefault)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mDefaultValue.SetData(inDefault.data(), static_cast<int32_t>(inDefault.size()));
    return descriptor;
}

// The item list in force from inVersion on, until a later entry replaces it.
VersionedEntry Items(VersionNumber inVersion, std::vector<std::string> inItems)
{
    VersionedEntry entry;
    entry.mVersion = inVersion;
    entry.mItemTexts = std::move(inItems);
    return entry;
}

VersionedEntry Range(VersionNumber inVersion, float inMin, float inMax)
{
    VersionedEntry entry;
    entry.mVersion = inVersion;
    entry.mMapping = Norvane::MappingTools::Mapping(inMin, inMax, nullptr);
    return entry;
}

// Gives the same 4-byte form that FakeModifier records for a float, so expected values can be
// compared with recorded ones.
std::string Bytes(float inValue)
{
    return std::string(reinterpret_cast<const char*>(&inValue), 4);
}

// Entry 0 (slot 0) and entry 2 (slot 1) of the process-wide descriptor tables, filled by hand.
class PresetParamWrapperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Start from empty descriptors, otherwise the push_back calls below would append behind
        // earlier ones and the enum ids would no longer match.
        Reset();
        InstrumentParamDesc& own = InstrumentParamDescArray::GetInstance()->GetEntry(0);
        auto& vst = own.mVstParamDescriptors;
        vst.push_back(Float("Volume", 0.5f));
        vst.push_back(Float("Optimized", 0.25f));
        vst.back().mFlags.set(ParamDescriptor::kOptimizeSave);
        vst.push_back(Float("Reset", 0.1f));
        vst.back().mFlags.set(ParamDescriptor::kResetOnLoad);
        // Differs from the default of 0.1 on purpose: an import gives 0.75 when the preset has an
        // entry for this parameter and 0.1 when it has none, whatever the stored number is.
        vst.back().mResetValueNormalized = 0.75f;
        vst.push_back(Float("OptimizedLoad", 0.5f));
        vst.back().mFlags.set(ParamDescriptor::kOptimizeLoad);
        vst.push_back(Float("Choice", 0.0f));
        // The current list equals the newest versioned one. "Extra" pushes "Mid" from index 1 of
        // 0..2 to index 2 of 0..3, so a stored 0.5 from version 1.0.0 must become 2/3 to keep its
        // meaning.
        vst.back().mItemTexts = {"Low", "Extra", "Mid", "High"};
        vst.back().mVersionedItems = {Items({1, 0, 0}, {"Low", "Mid", "High"}),
                                      Items({2, 0, 0}, {"Low", "Extra", "Mid", "High"})};
        vst.push_back(Float("Gain", 0.0f));
        // The second range runs downwards. A stored 0.5 under 0..10 means 5, and 5 in 20..0 is (5
        // - 20) / (0 - 20) = 0.75, so a conversion that ignored the direction would show up.
        vst.back().mVersionedItems = {Range({1, 0, 0}, 0.0f, 10.0f), Range({2, 0, 0}, 20.0f, 0.0f)};
        vst.push_back(Float("NotInState", 0.0f));
        // Leaves this parameter out of the processor-state selection, although it stays in the
        // table and keeps its id.
        vst.back().mFlags.reset(ParamDescriptor::kSavedInState);

        std::vector<ParamDescriptor>& internal = own.mInternalParamDescriptors;
        internal.push_back(Data("Block", std::string(8, 'd')));
        internal.push_back(Data("VariableBlock", std::string(8, 'v')));
        internal.back().mFlags.set(ParamDescriptor::kVariableSize);
        internal.push_back(Float("InternalFloat", 0.3f));
        internal.push_back(Data("OptimizedBlock", "abcd"));
        internal.back().mFlags.set(ParamDescriptor::kOptimizeSave);
        // Keeps this block out of the processor-state list. It can still be exported when its id
        // is passed directly, as the export test does.
        internal.back().mFlags.reset(ParamDescriptor::kTransmittedToProcessor);

        // Entry 2 takes part only once a test maps a slot to it. Its names repeat those of entry
        // 0, so the slot prefix is what keeps the two apart in a preset.
        InstrumentParamDesc& other = InstrumentParamDescArray::GetInstance()->GetEntry(2);
        other.mVstParamDescriptors.push_back(Float("Volume", 0.5f));
        other.mInternalParamDescriptors.push_back(Data("Block", std::string(2, 'o')));
    }
    void TearDown() override { Reset(); }

    // Entry 2 is the highest index in use, so three entries are enough; entry 1 stays blank.
    // Assigning fresh objects also drops flags, versions and helpers that a test has changed.
    static void Reset()
    {
        InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
        array->Resize(3);
        for (size_t i = 0; i < 3; ++i)
            array->GetEntry(i) = InstrumentParamDesc();
    }

    // The default version matches the newest versioned entries, so values pass through without
    // conversion unless a test asks for an older version.
    PresetData Preset(const std::string& inVersion = "2.0.0")
    {
        PresetData preset;
        preset.mId.mName = "Soft";
        preset.mId.mPackName = "Bank";
        preset.mId.mSavedWithVersion = inVersion;
        return preset;
    }

    // Declaration order matters here: the manager takes the modifier's address, and the reference
    // below reads the manager's pointer, so each must be constructed after the one it uses.
    FakeModifier mModifier;
    TestPresetManager mManager{&mModifier};
    PresetParamWrapper& mWrapper = *mManager.mWrapper;
};

} // namespace

TEST_F(PresetParamWrapperTest, ExportsByNameOmittingDefaultsOfOptimizedSavesAndResetParameters)
{
    mModifier.mVstValues = {{kVolume, 0.7f}, {kOptimized, 0.25f}, {kReset, 0.9f}};
    mModifier.SetInternalFloat(kInternalFloat, 0.6f);
    mModifier.mInternalValues[kBlock] = "12345678";
    mModifier.mInternalValues[kOptimizedBlock] = "abcd";

    PresetData preset = Preset();
    // Old entries are planted for the parameters that should be omitted. Export has to erase them,
    // not merely skip writing, or the preset would keep 0.9 for a parameter that is now at its
    // default of 0.25.
    preset.mFloatMap = {{"Optimized", 0.9f}, {"Reset", 0.4f}};
    preset.mDataMap = {{"OptimizedBlock", "zzzz"}};
    for (uint32_t id : std::vector<uint32_t>{kVolume, kOptimized, kReset, kInternalFloat, kBlock, kOptimizedBlock})
        mWrapper.ExportParam(preset, id);

    EXPECT_EQ(preset.mFloatMap, (std::map<std::string, float>{{"Volume", 0.7f}, {"InternalFloat", 0.6f}}));
    EXPECT_EQ(preset.mDataMap, (std::map<std::string, std::string>{{"Block", "12345678"}}));

    // One changed value, or one changed byte ("abce" against "abcd"), is enough for an optimized
    // parameter to be stored again.
    mModifier.mVstValues[kOptimized] = 0.5f;
    mModifier.mInternalValues[kOptimizedBlock] = "abce";
    // With no internal value the fake reports size 0 and null, and the export is expected to store
    // -1 rather than leave the earlier 0.6 in place.
    mModifier.mInternalValues.erase(kInternalFloat);
    mWrapper.ExportParam(preset, kOptimized);
    mWrapper.ExportParam(preset, kOptimizedBlock);
    mWrapper.ExportParam(preset, kInternalFloat);
    EXPECT_EQ(preset.mFloatMap.at("Optimized"), 0.5f);
    EXPECT_EQ(preset.mFloatMap.at("InternalFloat"), -1.0f);
    EXPECT_EQ(preset.mDataMap.at("OptimizedBlock"), "abce");
}

TEST_F(PresetParamWrapperTest, NamesParametersOfOtherSlotsWithTheirSlotPrefix)
{
    // Maps slot 1 to entry 2. Until this call the wrapper finds no descriptors for that slot.
    mModifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    mModifier.mVstValues[MakeParamId(1, 0)] = 0.2f;
    mModifier.mInternalValues[MakeParamId(1, kInternalParamBit)] = "xy";
    PresetData preset = Preset();
    mWrapper.ExportParam(preset, MakeParamId(1, 0));
    mWrapper.ExportParam(preset, MakeParamId(1, kInternalParamBit));
    EXPECT_EQ(preset.mFloatMap.at("_Slot1_Volume"), 0.2f);
    EXPECT_EQ(preset.mDataMap.at("_Slot1_Block"), "xy");

    // A slot without descriptors takes no part.
    PresetData untouched = Preset();
    mWrapper.ExportParam(untouched, MakeParamId(2, 0));
    mWrapper.ImportParam(untouched, MakeParamId(2, 0));
    EXPECT_TRUE(untouched.mFloatMap.empty());
    EXPECT_TRUE(mModifier.mWrites.empty());
}

namespace {

// One import and its expected outcome. Each case runs with its own preset but on the shared
// modifier, so the loop restores the live state it depends on.
struct ImportCase
{
    const char* mName;
    uint32_t mParamId;
    std::map<std::string, float> mFloats;
    std::map<std::string, std::string> mData;
    std::string mVersion;
    std::optional<std::string> mWritten; // the bytes set, none when nothing is set
    std::string mLog;                    // a line that must be logged, empty for none
};

std::string Zeros(size_t inCount)
{
    return std::string(inCount, '\0');
}

} // namespace

TEST_F(PresetParamWrapperTest, ImportsStoredConvertedCheckedOrDefaultValues)
{
    // The message contains the preset's id, so it is built from the same default preset that the
    // case using it describes, version 2.0.0 included.
    const std::string deprecated =
        "This preset [" + Preset().mId.ToDebugString() + "] is deprecated. [Vst/Internal map has been changed to Float/Data]";
    // A missing entry is replaced by the descriptor's default, while an entry of the wrong kind or
    // an item list older than all known ones causes no write. For the 8-byte block, 10 bytes are
    // cut to 8 and 6 are padded with two zeros, each with a log line. A version between two
    // entries uses the older one, so 1.5.0 reads as 1.0.0. With four items, 0.5 lands on 0.5 * 3 =
    // 1.5, which rounds to index 2 and is written as 2/3. Without a saved version the mapped value
    // is kept as stored.
    const ImportCase cases[] = {
        {"stored float", kVolume, {{"Volume", 0.6f}}, {}, "2.0.0", Bytes(0.6f), ""},
        {"absent float gets its default", kVolume, {}, {}, "2.0.0", Bytes(0.5f), ""},
        {"reset on load with an entry", kReset, {{"Reset", 0.2f}}, {}, "2.0.0", Bytes(0.75f), ""},
        {"reset on load without entry", kReset, {}, {}, "2.0.0", Bytes(0.1f), ""},
        {"optimized load equal to current", kOptimizedLoad, {{"OptimizedLoad", 0.4f}}, {}, "2.0.0", std::nullopt, ""},
        {"optimized load at default", kOptimizedLoad, {}, {}, "2.0.0", Bytes(0.5f), ""},
        {"internal float", kInternalFloat, {{"InternalFloat", 0.8f}}, {}, "2.0.0", Bytes(0.8f), ""},
        {"float stored as text is deprecated", kVolume, {}, {{"Volume", "0.3"}}, "2.0.0", std::nullopt, deprecated},
        {"block of its size", kBlock, {}, {{"Block", "abcdefgh"}}, "2.0.0", std::string("abcdefgh"), ""},
        {"longer block is cut", kBlock, {}, {{"Block", "0123456789"}}, "2.0.0", std::string("01234567"),
         "Data size too big for parameter Block in preset: Soft, in bank: Bank, expected:8, received: 10"},
        {"shorter block is padded", kBlock, {}, {{"Block", "012345"}}, "2.0.0", std::string("012345") + Zeros(2),
         "Unexpected data size for parameter Block in preset: Soft, in bank: Bank, expected:8, received: 6"},
        {"empty block gives zeros", kBlock, {}, {{"Block", ""}}, "2.0.0", Zeros(8), ""},
        {"absent block gets its default", kBlock, {}, {}, "2.0.0", std::string(8, 'd'), ""},
        {"variable size longer", kVariableBlock, {}, {{"VariableBlock", "0123456789"}}, "2.0.0",
         std::string("0123456789"), ""},
        {"variable size shorter", kVariableBlock, {}, {{"VariableBlock", "012"}}, "2.0.0", std::string("012"), ""},
        {"item list of an older version", kChoice, {{"Choice", 0.5f}}, {}, "1.0.0", Bytes(2.0f / 3.0f), ""},
        {"item list of the current version", kChoice, {{"Choice", 0.5f}}, {}, "2.1.0", Bytes(2.0f / 3.0f), ""},
        {"item list older than every entry", kChoice, {{"Choice", 0.5f}}, {}, "0.9.0", std::nullopt,
         "This preset [Choice] Had value [] for parameter [Choice] which does not exist anymore."},
        {"mapping of an older version", kGain, {{"Gain", 0.5f}}, {}, "1.5.0", Bytes(0.75f), ""},
        {"mapping without saved version", kGain, {{"Gain", 0.5f}}, {}, "", Bytes(0.5f),
         "Preset [Gain] was saved with version '0.0.0', which is not found in versionned descriptor for param Gain"},
    };
    for (const ImportCase& test : cases)
    {
        SCOPED_TRACE(test.mName);
        mModifier.mWrites.clear();
        // Set again for each case because an import may overwrite it. A stored 0.4 equals it and
        // is skipped, while the default of 0.5 differs and is written.
        mModifier.mVstValues[kOptimizedLoad] = 0.4f;
        // The origin set on the wrapper must come back on every recorded write.
        mWrapper.SetChangeOrigin(7);
        PresetData preset = Preset(test.mVersion);
        preset.mFloatMap = test.mFloats;
        preset.mDataMap = test.mData;

        LogCapture log("preset debug\n");
        mWrapper.ImportParam(preset, test.mParamId);

        if (test.mWritten)
        {
            // Must stop the test on failure, since the next lines index the first write.
            ASSERT_EQ(mModifier.mWrites.size(), 1u);
            EXPECT_EQ(mModifier.mWrites[0].mId, test.mParamId);
            EXPECT_EQ(mModifier.mWrites[0].mOrigin, 7u);
            // Converted VST floats can differ from the expected ones in the last bits, so they are
            // compared as numbers. Internal values, floats included, must match byte for byte.
            if (test.mWritten->size() == 4 && test.mParamId < kInternalParamBit)
            {
                float written = 0;
                std::memcpy(&written, mModifier.mWrites[0].mBytes.data(), 4);
                float expected = 0;
                std::memcpy(&expected, test.mWritten->data(), 4);
                EXPECT_FLOAT_EQ(written, expected);
            }
            else
            {
                EXPECT_EQ(mModifier.mWrites[0].mBytes, *test.mWritten);
            }
        }
        else
        {
            EXPECT_TRUE(mModifier.mWrites.empty());
        }

        // A case without a message starts out satisfied. The others match on the end of a line,
        // because error lines carry a source location in front of the text.
        bool logged = test.mLog.empty();
        for (const std::string& line : log.mMessages)
            if (line.size() >= test.mLog.size() && line.compare(line.size() - test.mLog.size(), std::string::npos, test.mLog) == 0)
                logged = true;
        EXPECT_TRUE(logged) << "missing log: " << test.mLog;
    }
}

TEST_F(PresetParamWrapperTest, ErrorLinesCarryTheirSourceLocationAndWarningsDoNot)
{
    LogCapture log("preset debug\n");
    PresetData preset = Preset();
    // Ten bytes for an 8-byte block gives the error, and the single byte further down gives the
    // warning, so the two lines arrive in that order.
    preset.mDataMap = {{"Block", "0123456789"}};
    mWrapper.ImportParam(preset, kBlock);
    preset.mDataMap = {{"Block", "0"}};
    mWrapper.ImportParam(preset, kBlock);
    ASSERT_EQ(log.mMessages.size(), 2u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(log.mMessages[0].rfind("PresetParamWrapper.cpp:", 0), 0u);
    EXPECT_NE(log.mMessages[0].find(" [ Norvane::JuceNorvaneLib::PresetParamWrapper::ImportData ] Data size too big"),
              std::string::npos);
    EXPECT_EQ(log.mMessages[1].rfind("Unexpected data size for parameter Block", 0), 0u);
}

TEST_F(PresetParamWrapperTest, ListsTheSelectedParametersInternalFirstForEveryMappedSlotOfSlotZero)
{
    EXPECT_TRUE(mWrapper.GetParamIds(0).empty()); // mask 0 selects nothing

    mWrapper.SetParamMask(PresetParamWrapper::kParamMaskProcessorState);
    // Internal parameters come first, then VST ones, each in table order. kOptimizedBlock and
    // kNotInState are missing because of the flags cleared in SetUp.
    const std::vector<uint32_t> own = {kBlock, kVariableBlock, kInternalFloat, kVolume, kOptimized,
                                       kReset, kOptimizedLoad, kChoice, kGain};
    EXPECT_EQ(mWrapper.GetParamIds(0), own);

    // Asking for slot 0 also returns the parameters of other mapped slots, appended after its own,
    // whereas asking for slot 1 returns only that slot's.
    mModifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    std::vector<uint32_t> withSlot1 = own;
    withSlot1.push_back(MakeParamId(1, kInternalParamBit));
    withSlot1.push_back(MakeParamId(1, 0));
    EXPECT_EQ(mWrapper.GetParamIds(0), withSlot1);
    EXPECT_EQ(mWrapper.GetParamIds(1), (std::vector<uint32_t>{MakeParamId(1, kInternalParamBit), MakeParamId(1, 0)}));
    EXPECT_TRUE(mWrapper.GetParamIds(2).empty());
    // A slot mapped to descriptors the process does not hold has no parameters, and the others are listed.
    mModifier.GetDescProxy().SetInstrumentIndexForSlot(2, 99);
    EXPECT_TRUE(mWrapper.GetParamIds(2).empty());
    EXPECT_EQ(mWrapper.GetParamIds(0), withSlot1);
    mModifier.GetDescProxy().SetInstrumentIndexForSlot(2, -1);

    // Each mode sets the mask and the change origin together, so a selection is never paired with
    // the origin of the previous mode. Clearing the mode brings back the empty selection.
    mWrapper.SetStateParamMode();
    EXPECT_EQ(mWrapper.GetParamMask(), 1u);
    EXPECT_EQ(mWrapper.GetChangeOrigin(), 1u);
    EXPECT_EQ(mWrapper.GetParamIds(1).size(), 2u);
    mWrapper.PrepareForPresetLoad(PresetData(), 0);
    EXPECT_EQ(mWrapper.GetParamMask(), 2u);
    EXPECT_EQ(mWrapper.GetChangeOrigin(), 4u);
    mWrapper.ClearParamMode();
    EXPECT_TRUE(mWrapper.GetParamIds(0).empty());
}

TEST_F(PresetParamWrapperTest, ListsEveryHelperTheSharedDescriptionSelectsButThoseChangedSince)
{
    mModifier.GetDescProxy().SetInstrumentIndexForSlot(1, 2);
    ParamDescriptorList& vst = InstrumentParamDescArray::GetInstance()->GetEntry(2).mVstParamDescriptors;
    ParamDescriptor helper = Float("Helper", 0.0f); // saved in the state, as by default
    helper.mFlags.reset(ParamDescriptor::kSavedInPreset);
    // Appends kNbMIDICCHelperParams parameters described by one shared descriptor. Indexing one of
    // them for writing gives it a descriptor of its own, so listing has to combine the shared
    // flags with these exceptions.
    vst.AppendMIDICCHelpers(helper);
    // Index 0 is "Volume", so the helpers start right behind it.
    const uint32_t firstHelper = 1;
    // Two neighbours and the very last helper, to catch a listing that resumes at the wrong index
    // after an exception or runs past the end.
    const uint32_t changed[] = {firstHelper + 64, firstHelper + 65, firstHelper + kNbMIDICCHelperParams - 1};
    for (uint32_t index : changed)
        vst[index].mFlags.reset(ParamDescriptor::kSavedInState);
    (void)vst[firstHelper + 3]; // made, unchanged

    mWrapper.SetParamMask(PresetParamWrapper::kParamMaskProcessorState);
    // The slot's own two parameters come first, then the helpers in index order with only the
    // three changed ones left out.
    std::vector<uint32_t> expected = {MakeParamId(1, kInternalParamBit), MakeParamId(1, 0)};
    for (uint32_t index = firstHelper; index < firstHelper + kNbMIDICCHelperParams; ++index)
        if (std::find(std::begin(changed), std::end(changed), index) == std::end(changed))
            expected.push_back(MakeParamId(1, index));
    EXPECT_EQ(mWrapper.GetParamIds(1), expected);

    mWrapper.SetParamMask(PresetParamWrapper::kParamMaskPreset); // the helpers are not in presets
    for (const uint32_t id : mWrapper.GetParamIds(1))
        EXPECT_LT(GetIndexInSlot(id), firstHelper) << id;
}

TEST_F(PresetParamWrapperTest, CurrentPresetDataAndApplyMoveTheLiveValuesOfTheSlot)
{
    mManager.Current().mId.mName = "Current";
    // No descriptor has this name. It must survive, because live values are exported on top of a
    // copy of the current preset instead of into an empty one.
    mManager.Current().mFloatMap["Unrelated"] = 1.0f;
    mModifier.mVstValues = {{kVolume, 0.9f}, {kChoice, 1.0f}};
    mWrapper.SetParamMask(PresetParamWrapper::kParamMaskProcessorState);

    const PresetData saved = mManager.GetCurrentPresetData();
    EXPECT_EQ(saved.mId.mName, "Current");
    EXPECT_EQ(saved.mFloatMap.at("Unrelated"), 1.0f);
    EXPECT_EQ(saved.mFloatMap.at("Volume"), 0.9f);
    EXPECT_EQ(saved.mFloatMap.count("NotInState"), 0u);

    // From here every VST value reads as -1 again. OptimizedLoad was never set, so -1 is also what
    // was saved for it, and the import finds them equal and skips the write: nine selected
    // parameters give eight writes.
    mModifier.mVstValues.clear();
    mModifier.mWrites.clear();
    PresetData restored = saved;
    // Choice needs a version that has an item list. One older than every entry would leave it
    // unwritten and upset the count below.
    restored.mId.mSavedWithVersion = "2.0.0";
    EXPECT_TRUE(mWrapper.ApplyPresetData(restored, 0));
    // Every selected parameter is set but the optimised load, which already holds its stored value.
    EXPECT_EQ(mModifier.mWrites.size(), mWrapper.GetParamIds(0).size() - 1);
    EXPECT_EQ(mModifier.mVstValues.at(kVolume), 0.9f);
    EXPECT_EQ(mModifier.mVstValues.at(kChoice), 1.0f);
}

TEST_F(PresetParamWrapperTest, VersionOfTheOwnInstrumentIsThePresetFormatVersion)
{
    // The running instrument's index gets the preset format version, whereas other indices are
    // answered from the descriptor table.
    EXPECT_EQ(mWrapper.GetVersion(static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex())), "2.5.0.3410");
    InstrumentParamDescArray::GetInstance()->GetEntry(2).mInstrumentVersionGenerated = "1.2.3";
    EXPECT_EQ(mWrapper.GetVersion(2), "1.2.3");
    // Entry 0 exists but was given no version, and 49 lies beyond the three entries. Both yield an
    // empty string rather than an error.
    EXPECT_EQ(mWrapper.GetVersion(0), "");
    EXPECT_EQ(mWrapper.GetVersion(49), "");
}

TEST(PresetManagerWithoutWrapper, RefusesWholePresetOperations)
{
    // Adds no PresetParamWrapper, so there is nothing to export live values with, and the call
    // must throw instead of returning an incomplete preset.
    class Bare : public IPresetManager
    {
    };
    Bare manager;
    EXPECT_THROW(manager.GetCurrentPresetData(), Norvane::CException);
}
