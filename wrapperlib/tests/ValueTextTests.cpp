/*
 * Pins down how a float becomes text: number of decimals, rounding, sign of zero and greatest
 * length.
 */
#include "Params/ValueText.h"

#include <gtest/gtest.h>

#include <string>

using Norvane::WrapperLib::ValueToStringWithPrecision;

TEST(ValueText, RoundsAndPrintsWithChosenOrAutomaticDecimals)
{
    struct Case
    {
        float value;
        // -1 picks the decimals from the magnitude before rounding: 12.34 gets one, and so does
        // 99.99, giving 100.0 rather than 100.
        int decimals;
        std::string expected;
    };
    // Exact ties round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const Case cases[] = {
        {0.12345f, -1, "0.123"},
        {5.678f, -1, "5.68"},
        {12.34f, -1, "12.3"},
        {150.6f, -1, "151"},
        {0.0f, -1, "0.00"},
        {-0.5f, -1, "-0.500"},
        {-12.34f, -1, "-12.3"},
        {99.99f, -1, "100.0"},
        {-0.0004f, 2, "0.00"}, // never "-0.00"
        {-0.0f, 1, "0.0"},
        {2.5f, 0, "3"},
        {-2.5f, 0, "-3"},
        {1.0f, 3, "1.000"},
        {0.125f, 2, "0.13"},
        {-0.125f, 2, "-0.13"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueToStringWithPrecision(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
}

// Uncut, 39 integer digits, the point and 250 decimals would take 290 characters.
TEST(ValueText, LongTextIsCutToTheBuffer)
{
    // 3.4e38 with 250 decimals does not fit 256 characters: cut, never written past the buffer.
    EXPECT_EQ(ValueToStringWithPrecision(3.4e38f, 250).size(), 255u);
}
