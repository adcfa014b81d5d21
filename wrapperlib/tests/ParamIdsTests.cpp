/*
 * Checks with tables of worked values how a parameter's slot, index and internal flag pack into
 * one 32-bit identifier and come back out, which identifiers count as MIDI CC helpers, and how
 * version text is read and ordered. Each identifier case runs both ways, so encoder and decoders
 * must agree.
 */
#include "Params/ParamIds.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Norvane::WrapperLib;

TEST(ParamIds, EncodingAndDecoding)
{
    struct Case
    {
        uint32_t mSlot;
        uint32_t mIndex;
        bool mInternal;
        uint32_t mId;
    };
    const Case cases[] = {
        {0, 5, false, 5u},
        {2, 7, true, 0x80000000u + 120007u},
        {0, 59999, false, 59999u},
        {1, 0, false, 60000u},
        {1, 0, true, 0x80000000u + 60000u},
        {2, 59999, false, 179999u},
        {3, 0, false, 180000u}, // decodes to a slot that does not exist
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mId);
        // The internal bit travels in the slot-local index, so slot 2, index 7 becomes 0x80000000
        // + 2 * 60000 + 7.
        const uint32_t slotLocal = c.mInternal ? (c.mIndex | kInternalParamBit) : c.mIndex;
        EXPECT_EQ(MakeParamId(c.mSlot, slotLocal), c.mId);
        EXPECT_EQ(InternalParamIds::IsInternalParam(c.mId), c.mInternal);
        // Only the internal bit is removed here; the slot's share stays in, unlike GetIndexInSlot
        // below.
        EXPECT_EQ(InternalParamIds::GetParamIndex(c.mId), c.mSlot * 60000u + c.mIndex);
        EXPECT_EQ(GetSlotOfParamId(c.mId), c.mSlot);
        EXPECT_EQ(GetIndexInSlot(c.mId), c.mIndex);
    }
}

TEST(ParamIds, MIDICCHelperRange)
{
    const uint32_t first = 300;
    EXPECT_FALSE(IsMIDICCHelperParam(first, first - 1));
    EXPECT_TRUE(IsMIDICCHelperParam(first, first));
    EXPECT_TRUE(IsMIDICCHelperParam(first, first + 15 * 130 + 129)); // channel 15, pitch bend
    // 16 channels of 130 helpers make 2080, so the last helper is first + 2079.
    EXPECT_FALSE(IsMIDICCHelperParam(first, first + 2080));
    // An unset first helper (~0) makes no identifier a helper but ~0 itself; no wrap-around.
    EXPECT_FALSE(IsMIDICCHelperParam(0xFFFFFFFFu, 5));
    // The unsigned difference wraps to 4106, still beyond the 2080 helpers.
    EXPECT_FALSE(IsMIDICCHelperParam(0xFFFFF000u, 10));
}

TEST(ParamIds, ParseVersion)
{
    struct Case
    {
        const char* mText;
        int32_t mMajor, mMinor, mBugfix;
    };
    // A part without leading digits reads 0 and parsing resumes after the next dot; a fourth part
    // is ignored, and an oversized number is held at INT32_MAX.
    const Case cases[] = {
        {"2", 2, 0, 0},          {"2.5", 2, 5, 0},       {"1.9.0.0", 1, 9, 0},     {"1.2.3", 1, 2, 3},
        {"  +4.1.7", 4, 1, 7},   {"-3.4", -3, 4, 0},     {"abc", 0, 0, 0},         {"", 0, 0, 0},
        {"1..2", 1, 0, 2},       {"1.x.3", 1, 0, 3},     {"v1.2.3", 0, 2, 3},      {"10.20.30rc", 10, 20, 30},
        {"99999999999.1", INT32_MAX, 1, 0},
    };
    for (const Case& c : cases)
    {
        const VersionNumber version = ParseVersion(c.mText);
        EXPECT_EQ(version.mMajor, c.mMajor) << '"' << c.mText << '"';
        EXPECT_EQ(version.mMinor, c.mMinor) << '"' << c.mText << '"';
        EXPECT_EQ(version.mBugfix, c.mBugfix) << '"' << c.mText << '"';
    }

    EXPECT_TRUE(ParseVersion("1.9.9") < ParseVersion("2.0.0"));
    EXPECT_TRUE(ParseVersion("2.0.1") < ParseVersion("2.1"));
    EXPECT_FALSE(ParseVersion("2.1") < ParseVersion("2.1.0"));
    EXPECT_TRUE(ParseVersion("2.1") == ParseVersion("2.1.0"));
}
