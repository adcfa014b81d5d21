// The VST descriptor list that keeps the MIDI-CC helpers as one prototype: a helper read by index
// is the descriptor it would have had as an entry of its own, made once, and changes to it stay.
#include "Params/ParamDescriptorList.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace Norvane::WrapperLib;

namespace {

constexpr size_t kNbOwn = 3;

ParamDescriptor Named(const std::string& inName)
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mDisplayName = inName;
    return descriptor;
}

ParamDescriptorList ListWithHelpers()
{
    ParamDescriptorList list;
    for (size_t i = 0; i < kNbOwn; ++i)
        list.push_back(Named("P" + std::to_string(i)));
    ParamDescriptor helper;
    helper.mDefaultValue = ParamValue(-1.0f);
    helper.mVstFlags = ParamDescriptor::kVstMidiCCHelper;
    helper.mFlags.reset();
    helper.mSentToEngine = false;
    list.AppendMIDICCHelpers(helper);
    return list;
}

// Where the helpers are read, and the name their place gives them.
struct HelperCase
{
    size_t mOffset;
    const char* mName;
};
constexpr HelperCase kHelperCases[] = {
    {0, "MIDI CC helper 0 [1]"},
    {7, "MIDI CC helper 7 [1]"},
    {130, "MIDI CC helper 0 [2]"},
    {kNbMIDICCHelperParams - 1, "MIDI CC helper 129 [16]"},
};

} // namespace

TEST(ParamDescriptorList, HelpersReadByIndexAreMadeOnceWithTheirNameAndTheSharedDescription)
{
    ParamDescriptorList list = ListWithHelpers();
    ASSERT_EQ(list.size(), kNbOwn + kNbMIDICCHelperParams);
    EXPECT_EQ(list[1].mName, "P1");
    for (const HelperCase& helper : kHelperCases)
    {
        SCOPED_TRACE(helper.mName);
        const size_t index = kNbOwn + helper.mOffset;
        // Peeking makes nothing: it shows the shared description.
        EXPECT_TRUE(list.IsHelperByRule(index));
        EXPECT_EQ(list.Peek(index).mVstFlags, ParamDescriptor::kVstMidiCCHelper);
        EXPECT_TRUE(list.IsHelperByRule(index));

        const ParamDescriptor& made = std::as_const(list)[index];
        EXPECT_EQ(made.mName, helper.mName);
        EXPECT_EQ(made.mDisplayName, helper.mName);
        EXPECT_EQ(made.mDefaultValue.GetFloat(), -1.0f);
        EXPECT_EQ(made.mVstFlags, ParamDescriptor::kVstMidiCCHelper);
        EXPECT_TRUE(made.mFlags.none());
        EXPECT_FALSE(made.mSentToEngine);
        EXPECT_FALSE(list.IsHelperByRule(index));
        EXPECT_EQ(&list[index], &made);
        EXPECT_EQ(&list.Peek(index), &made);
    }
    EXPECT_EQ(list.back().mName, "MIDI CC helper 129 [16]");
}

TEST(ParamDescriptorList, AHelperChangedByIndexKeepsItsChangeAcrossCopiesAndGrowth)
{
    ParamDescriptorList list = ListWithHelpers();
    const size_t changed = kNbOwn + 200;
    list[changed].mUnit = "dB";
    EXPECT_EQ(list.Peek(changed).mUnit, "dB");
    EXPECT_EQ(list.Peek(changed + 1).mUnit, "");

    const ParamDescriptorList copy = list;
    EXPECT_EQ(copy[changed].mUnit, "dB");
    EXPECT_EQ(copy[changed].mName, "MIDI CC helper 70 [2]");

    // An entry after the helpers takes the next index; every helper keeps what it had.
    list.push_back(Named("After"));
    ASSERT_EQ(list.size(), kNbOwn + kNbMIDICCHelperParams + 1);
    EXPECT_EQ(list.back().mName, "After");
    EXPECT_EQ(list[changed].mUnit, "dB");
    EXPECT_EQ(list[changed + 1].mName, "MIDI CC helper 71 [2]");
    EXPECT_EQ(list[kNbOwn].mName, "MIDI CC helper 0 [1]");
    EXPECT_FALSE(list.IsHelperByRule(kNbOwn + 1));
}

TEST(ParamDescriptorList, SkippingTheHelpersByRuleStopsAtEachHelperWithItsOwnDescriptor)
{
    ParamDescriptorList list = ListWithHelpers();
    const size_t last = list.size() - 1;
    EXPECT_EQ(list.SkipHelpersByRule(1), 1u);
    EXPECT_EQ(list.PeekRunEnd(1), 2u);
    EXPECT_EQ(list.SkipHelpersByRule(kNbOwn), list.size());

    (void)std::as_const(list)[kNbOwn + 5];
    (void)std::as_const(list)[last];
    // From, where the skip stops, where the run that Peek answers alike ends.
    struct Case
    {
        size_t mFrom, mSkip, mRunEnd;
    };
    const Case cases[] = {{kNbOwn, kNbOwn + 5, kNbOwn + 5},
                          {kNbOwn + 5, kNbOwn + 5, kNbOwn + 6},
                          {kNbOwn + 6, last, last},
                          {last, last, list.size()},
                          {list.size(), list.size(), list.size() + 1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(list.SkipHelpersByRule(c.mFrom), c.mSkip) << "from " << c.mFrom;
        EXPECT_EQ(list.PeekRunEnd(c.mFrom), c.mRunEnd) << "from " << c.mFrom;
    }

    // Helpers made on either side of a 64-helper boundary, and in a copy of the list.
    (void)std::as_const(list)[kNbOwn + 63];
    (void)std::as_const(list)[kNbOwn + 64];
    const ParamDescriptorList copy = list;
    const std::pair<size_t, size_t> bounds[] = {
        {kNbOwn + 6, kNbOwn + 63}, {kNbOwn + 64, kNbOwn + 64}, {kNbOwn + 65, last}, {kNbOwn + 128, last}};
    for (const auto& [from, expected] : bounds)
    {
        EXPECT_EQ(list.SkipHelpersByRule(from), expected) << "from " << from;
        EXPECT_EQ(copy.SkipHelpersByRule(from), expected) << "copy, from " << from;
    }

    ParamDescriptorList plain;
    plain.push_back(Named("P"));
    EXPECT_EQ(plain.SkipHelpersByRule(0), 0u);
    EXPECT_EQ(plain.PeekRunEnd(0), 1u);
}
