/*
 * Table-driven checks of the string and number helpers: MIDI note names, joining ranges, mapping
 * normalized floats to integers or indices, and repairing UTF-8. The tables concentrate on range
 * ends and unusable input, where each helper has a defined result instead of an error; only join
 * with a reversed range throws.
 */
#include "StringTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane;

TEST(StringTools, MidiNoteNames)
{
    // The octave is the number divided by 12, minus 2: 61 is 5 * 12 + 1, hence C# in octave 3.
    // Numbers outside 0 to 127 give an empty name, even -12, which a bare modulo would take for a
    // C.
    const std::pair<int, const char*> cases[] = {
        {0, "C-2"}, {1, "C#-2"}, {11, "B-2"}, {12, "C-1"}, {24, "C0"}, {60, "C3"},
        {61, "C#3"}, {69, "A3"}, {127, "G8"}, {128, ""}, {-1, ""}, {-12, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMidiNoteName(c.first), c.second) << c.first;
}

TEST(StringTools, Join)
{
    // The empty last element still gets its separator, hence the trailing ", " in the first
    // result.
    const std::vector<std::string> three = {"a", "bc", ""};
    EXPECT_EQ(stlutils::join(", ", three.begin(), three.end()), "a, bc, ");
    EXPECT_EQ(stlutils::join(", ", three.begin(), three.begin() + 1), "a");
    EXPECT_EQ(stlutils::join(", ", three.begin(), three.begin()), "");
    const std::list<std::string> listed = {"x", "y"};
    EXPECT_EQ(stlutils::join("", listed.begin(), listed.end()), "xy");

    try
    {
        stlutils::join("-", three.end(), three.begin());
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "stlutils::join : end must be reachable from begin");
    }
}

TEST(StringTools, NormalizedToInt)
{
    struct Case
    {
        float value;
        int low;
        int high;
        int expected;
    };
    // The expected value is low + value * (high - low), rounded to nearest: 0.24 over 0 to 10 is
    // 2.4, so 2. Results beyond the range of int saturate.
    const Case cases[] = {
        {0.5f, 0, 3, 2},   // 1.5 rounds away from zero
        {0.5f, -3, 0, -2}, // -1.5 too
        {0.0f, 10, 20, 10},
        {1.0f, 10, 20, 20},
        {0.24f, 0, 10, 2},
        {2.0f, 0, 10, 20}, // not clamped
        {-1.0f, 0, 10, -10},
        {1e20f, 0, 10, std::numeric_limits<int>::max()},
        {std::nanf(""), 0, 10, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedToInt(c.value, c.low, c.high), c.expected) << c.value << " " << c.low << " " << c.high;
}

TEST(StringTools, NormalizedToIndex)
{
    struct Case
    {
        float value;
        int count;
        int expected;
    };
    // The product is truncated: 0.999 * 4 = 3.996 gives 3. A value of 1.0 would give 4, one past
    // the end, so it is held at count - 1; a count of zero or less gives 0.
    const Case cases[] = {
        {0.999f, 4, 3}, {0.25f, 4, 1}, {0.2499f, 4, 0}, {1.0f, 4, 3}, {0.0f, 4, 0},
        {0.5f, 0, 0},   {0.5f, -2, 0}, {-0.5f, 4, 0},   {5.0f, 4, 3}, {std::nanf(""), 4, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizedToIndex(c.value, c.count), c.expected) << c.value << " " << c.count;
}

TEST(StringTools, ValidUtf8ReplacesEveryBrokenSequence)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case
    {
        std::string mText;
        std::string mValid;
    };
    // A broken lead byte takes the continuation bytes after it into one replacement, so C0 80
    // yields one, while C0 C0 yields two because the second byte is a lead itself. The text with a
    // NUL needs its explicit length, or the string would end at "a".
    const Case cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB9"},
        {"an\xC0\xC0", "an" + replacement + replacement},      // a lead byte that is never valid
        {"\xC0\x80", replacement},                              // an overlong NUL
        {"x\xE2\x82", "x" + replacement},                       // cut off at the end
        {"\x80z", replacement + "z"},                           // a lone continuation byte
        {"\xED\xA0\x80", replacement},                          // a surrogate half
        {"\xF5\x80\x80\x80", replacement},                      // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mValid, Norvane::ValidUtf8(c.mText)) << c.mText;
}
