/*
 * Checks how a mapping text such as "Exp(3)" becomes a curve object, which values the curves
 * compute, and how a Mapping uses a curve to convert between a plain value and its position from 0
 * to 1. Parsing, error texts and the sharing of one curve object per text come first. A table of
 * known points then drives Map and InverseMap, and MapBuffer is compared with Map. The last tests
 * put ranges, flipping, clamping and NaN on top of the curves. Curves are held as raw pointers
 * shared between tests, so no test deletes one.
 */
#include "math/mapping/Mapping.h"
#include "math/mapping/PotardMappingUtils.h"
#include "math/mapping/PotardMappings.h"

#include "CException.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace Norvane::MappingTools;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The exception text thrown by inCall, or "<no exception>".
std::string ThrownText(const std::function<void()>& inCall)
{
    try
    {
        inCall();
    }
    catch (const Norvane::CException& e)
    {
        // Only CException is turned into text; another exception type leaves this helper and fails
        // the calling test.
        return e.what();
    }
    return "<no exception>";
}

bool StartsWith(const std::string& inText, const std::string& inPrefix)
{
    // A text shorter than the prefix compares as unequal, so no length check is needed first.
    return inText.compare(0, inPrefix.size(), inPrefix) == 0;
}

const std::string kExpectedForm = " - Expected: Type(Order,Center), where order is a float and type can be "
                                  "X,InvX,Exp,BipolarExp,BipolarX";

} // namespace

TEST(PotardMappingUtils, MappingKindIsTextBeforeFirstParenthesis)
{
    // A text without a parenthesis is its own kind, and one that starts with a parenthesis has an
    // empty kind.
    const std::pair<std::string, std::string> cases[] = {
        {"Exp(3)", "Exp"}, {"linear", "linear"}, {"A(1)(2)", "A"}, {"(3)", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(GetMappingKind(c.first), c.second) << c.first;
}

TEST(PotardMappingUtils, ParsesParameters)
{
    struct Case
    {
        std::string text;
        float p1;
        float p2;
    };
    // A parameter that is not given takes its default, 1 for the first and 0.5 for the second, so
    // "X" reads as (1, 0.5) and "X(2)" as (2, 0.5). Blanks before a number are accepted.
    const Case cases[] = {
        {"X", 1.f, 0.5f},
        {"X(2)", 2.f, 0.5f},
        {"BipolarVariableCenterInvPow(2,0.3)", 2.f, 0.3f},
        {"A( -1.5, 4)", -1.5f, 4.f},
        {"A(1,2,3)", 1.f, 2.f},        // text after a second comma is ignored
        {"Exp(3)x", 3.f, 0.5f},        // only the last character is dropped: "3)" reads as 3
    };
    for (const auto& c : cases)
    {
        // No case expects -99, so a parameter that the parser leaves unwritten shows up as a
        // mismatch.
        float p1 = -99.f;
        float p2 = -99.f;
        ParseMappingParameters(c.text, p1, p2);
        EXPECT_FLOAT_EQ(p1, c.p1) << c.text;
        EXPECT_FLOAT_EQ(p2, c.p2) << c.text;
    }
}

TEST(PotardMappingUtils, MalformedAndUnknownTextsThrow)
{
    struct Case
    {
        std::string text;
        std::string message;
    };
    // The order of the checks shows in the messages. "Foo(z)" is reported as malformed although
    // Foo is unknown, so parameters are parsed before the kind is looked up. Values that overflow
    // a float, nan and inf count as malformed too. "Inverse" alone takes the defaults 1 and 0.5,
    // which makes its maximum smaller than its minimum. "Exp(0)" parses, but (e^(0x) - 1) / (e^0 -
    // 1) is 0 / 0, hence the message about finite values.
    const Case cases[] = {
        {"Exp(3", "Not well formed mapping tag Exp(3" + kExpectedForm},
        {"Exp()", "Not well formed mapping tag Exp()" + kExpectedForm},
        {"Exp(", "Not well formed mapping tag Exp(" + kExpectedForm},
        {"Exp(z)", "Not well formed mapping tag Exp(z)" + kExpectedForm},
        {"Exp(1,)", "Not well formed mapping tag Exp(1,)" + kExpectedForm},
        {"Exp(,1)", "Not well formed mapping tag Exp(,1)" + kExpectedForm},
        {"A(2,3", "Not well formed mapping tag A(2,3" + kExpectedForm},
        {"X(1e99)", "Not well formed mapping tag X(1e99)" + kExpectedForm},
        {"X(nan)", "Not well formed mapping tag X(nan)" + kExpectedForm},
        {"Exp(inf)", "Not well formed mapping tag Exp(inf)" + kExpectedForm},
        {"linear(z)", "Not well formed mapping tag linear(z)" + kExpectedForm},
        {"Foo(z)", "Not well formed mapping tag Foo(z)" + kExpectedForm},
        {"Foo(1)", "Potard Mapping not found Foo(1)"},
        {"Foo", "Potard Mapping not found Foo"},
        {"", "Potard Mapping not found "},
        {"exp(3)", "Potard Mapping not found exp(3)"},
        {"Inverse", "Max value must be bigger than min value"},
        {"Inverse(-1,1)", "Inverse Mapping range should not cross 0 value"},
        {"Inverse(0,1)", "Inverse Mapping range should not cross 0 value"},
        {"Inverse(-1,0)", "Inverse Mapping range should not cross 0 value"},
        {"Inverse(4,1)", "Max value must be bigger than min value"},
        {"Inverse(-1,-4)", "Max value must be bigger than min value"},
        {"Inverse(2,2)", "Max value must be bigger than min value"},
        {"Exp(0)", "Mapping parameters give no finite value Exp(0)"},
        {"BipolarExp(0)", "Mapping parameters give no finite value BipolarExp(0)"},
        {"X(0)", "Mapping parameters give no finite value X(0)"},
        {"InvX(0)", "Mapping parameters give no finite value InvX(0)"},
        {"BipolarX(0.5)", "Mapping parameters give no finite value BipolarX(0.5)"},
        {"BipolarX(2.5)", "Mapping parameters give no finite value BipolarX(2.5)"},
    };
    for (const auto& c : cases)
    {
        // Twice: a failed text must not have been cached.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            const std::string text = ThrownText([&] { GetPotardMapping(c.text); });
            // CException adds "(file::Line n)" to its text. Matching up to that parenthesis pins
            // the message without tying the test to a line number in the source.
            EXPECT_TRUE(StartsWith(text, c.message + "(")) << c.text << " -> " << text;
        }
    }
    // One case also pins the file name in the suffix, and stops before the line number so that
    // edits to that header do not break it.
    EXPECT_TRUE(StartsWith(ThrownText([] { GetPotardMapping("Inverse(4,1)"); }),
                           "Max value must be bigger than min value(InversePotardMapping.h::Line "));
}

TEST(PotardMappingUtils, CurvesAreSharedPerText)
{
    IPotardMapping* exp3 = GetPotardMapping("Exp(3)");
    EXPECT_EQ(GetPotardMapping("Exp(3)"), exp3);
    // The table is keyed by the exact text, not by the parsed numbers, so "Exp(3)" and "Exp(3.0)"
    // give two objects.
    EXPECT_NE(GetPotardMapping("Exp(3.0)"), exp3);

    // "X" and "X(1)" have equal parameters through the default order 1, yet are separate entries.
    // Both compute x^1, which returns the input.
    IPotardMapping* x = GetPotardMapping("X");
    IPotardMapping* x1 = GetPotardMapping("X(1)");
    EXPECT_NE(x, x1);
    EXPECT_EQ(GetPotardMapping("X"), x);
    for (float v : {0.f, 0.3f, 1.f})
    {
        EXPECT_FLOAT_EQ(x->Map(v), v);
        EXPECT_FLOAT_EQ(x1->Map(v), v);
    }

    IPotardMapping* linear = GetDefaultLinearMapping();
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(GetDefaultLinearMapping(), linear);
    EXPECT_NE(dynamic_cast<LinearPotardMapping*>(linear), nullptr);
}

TEST(PotardMappingUtils, FixedKindsIgnoreTheirParameters)
{
    // These kinds are recognised before their parameters are parsed, so texts that would be
    // malformed for Exp or X are accepted here.
    for (const char* text : {"PotA(z)", "PotA((", "EnveloppeTime(x,y)", "MixerTime(", "VuMeter(1"})
        EXPECT_NO_THROW(GetPotardMapping(text)) << text;
    EXPECT_FLOAT_EQ(GetPotardMapping("PotA(z)")->Map(0.5f), GetPotardMapping("PotA")->Map(0.5f));
}

TEST(PotardMappingUtils, ConcurrentRequestsShareOneCurve)
{
    // Each thread writes only its own slot and the slots are read after the joins, so the vector
    // needs no lock.
    std::vector<IPotardMapping*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] {
            // All threads ask for the same 200 new texts, "X(0.5)" to "X(199.5)", in the same
            // order, so they compete to add the same entries while the table grows.
            for (int i = 0; i < 200; ++i)
                GetPotardMapping("X(" + std::to_string(i) + ".5)");
            // The loop has already requested this text at i = 7, so this is a lookup that must
            // find the one curve all threads agreed on.
            seen[t] = GetPotardMapping("X(7.5)");
        });
    for (auto& thread : threads)
        thread.join();
    for (IPotardMapping* curve : seen)
        EXPECT_EQ(curve, seen[0]);
}

namespace {

struct CurveCase
{
    std::string text;
    // A reference, because std::type_info cannot be copied; the objects that typeid yields live
    // until the program ends.
    const std::type_info& type;
    bool absolute;
    std::vector<std::pair<float, float>> points; // x, Map(x)
    // False where InverseMap is not meant to undo Map, which leaves out the round trip check.
    bool invertible;
};

// Parts of the Exp(3) formula (e^(3x) - 1) / (e^3 - 1). At x = 0.5 it gives 3.4817 / 19.0855,
// about 0.1824.
const float kE15 = std::exp(1.5f);
const float kE3 = std::exp(3.f);

// The bipolar rows apply a one-sided curve to each half. BipolarX(2) at 0.75 is halfway through
// the upper half, so it gives 0.5 + 0.5 * 0.5^2 = 0.625, and 0.25 mirrors it to 0.375.
// BipolarVariableCenterInvPow(2,0.3) splits at 0.3 instead: 0.15 gives 0.3 * 0.5^2 = 0.075, and
// 0.65 gives 0.3 + 0.7 * (1 - 0.5^2) = 0.825.
std::vector<CurveCase> CurveCases()
{
    // Harmonic(4) runs from 1/4 to 4 with 1 in the middle: 0.75 gives 1 + 3 * 0.5 = 2.5, and 0.25
    // gives the reciprocal 0.4. Inverse(1,4) at 0.5 takes 1 / 2.5 = 0.4 and rescales it between
    // 1/4 and 1, so (0.4 - 0.25) / 0.75 = 0.2. StToFreq(20,121) spans 120 semitones, or ten
    // octaves, so 0.5 gives 20 * 2^5 = 640. EnveloppeTime at 0.025 is half its value at 0.05,
    // which shows linear interpolation between table points.
    return {
        {"linear", typeid(LinearPotardMapping), false, {{0.f, 0.f}, {0.3f, 0.3f}, {1.f, 1.f}}, true},
        {"reverse", typeid(ReversePotardMapping), false, {{0.f, 1.f}, {0.25f, 0.75f}, {1.f, 0.f}}, true},
        {"PotA", typeid(ExponentialPotardMapping), false, {{0.f, 0.f}, {0.5f, 0.09843f}, {1.f, 1.f}}, true},
        {"Exp(3)", typeid(ExponentialPotardMapping), false,
         {{0.f, 0.f}, {0.5f, (kE15 - 1.f) / (kE3 - 1.f)}, {1.f, 1.f}}, true},
        {"Exp(-2)", typeid(ExponentialPotardMapping), false, {{0.f, 0.f}, {1.f, 1.f}}, true},
        {"BipolarExp(3)", typeid(BipolarExpPotardMapping), false,
         {{0.f, 0.f}, {0.25f, 1.f - 0.5f * ((kE15 - 1.f) / (kE3 - 1.f) + 1.f)}, {0.5f, 0.5f},
          {0.75f, 0.5f * ((kE15 - 1.f) / (kE3 - 1.f) + 1.f)}, {1.f, 1.f}},
         true},
        {"X(2)", typeid(PolynomialPotardMapping), false, {{0.f, 0.f}, {0.5f, 0.25f}, {1.f, 1.f}}, true},
        {"X(0.5)", typeid(PolynomialPotardMapping), false, {{0.25f, 0.5f}}, true},
        {"InvX(2)", typeid(InvPolynomialPotardMapping), false, {{0.f, 0.f}, {0.5f, 0.75f}, {1.f, 1.f}}, true},
        {"BipolarX(2)", typeid(BipolarPolynomialPotardMapping), false,
         {{0.f, 0.f}, {0.25f, 0.375f}, {0.5f, 0.5f}, {0.75f, 0.625f}, {1.f, 1.f}}, true},
        {"BipolarX(3)", typeid(BipolarPolynomialPotardMapping), false,
         {{0.f, 0.f}, {0.25f, 0.4375f}, {0.75f, 0.5625f}, {1.f, 1.f}}, true},
        {"BipolarVariableCenterInvPow(2,0.3)", typeid(BipolarVariableCenterInvPowPotardMapping), false,
         {{0.f, 0.f}, {0.15f, 0.075f}, {0.3f, 0.3f}, {0.65f, 0.825f}, {1.f, 1.f}}, true},
        {"Harmonic(4)", typeid(HarmonicMapping), true,
         {{0.f, 0.25f}, {0.25f, 0.4f}, {0.5f, 1.f}, {0.75f, 2.5f}, {1.f, 4.f}}, true},
        {"PiecewiseLinear(0.5)", typeid(PiecewiseLinearPotardMapping), false,
         {{0.f, 0.f}, {0.375f, 0.25f}, {0.75f, 0.5f}, {0.875f, 0.75f}, {1.f, 1.f}}, true},
        {"Inverse(1,4)", typeid(InversePotardMapping), false, {{0.f, 1.f}, {0.5f, 0.2f}, {1.f, 0.f}}, true},
        {"Inverse(-4,-1)", typeid(InversePotardMapping), false, {{0.f, 1.f}, {1.f, 0.f}}, true},
        {"StToFreq(20,121)", typeid(SemiToneToFreqMapping), true,
         {{0.f, 20.f}, {0.5f, 640.f}, {1.f, 20480.f}}, true},
        {"EnveloppeTime", typeid(EnveloppeTimeMapping), false,
         {{-1.f, 0.f}, {0.f, 0.f}, {0.025f, 0.5f * 0.00027507564f}, {0.05f, 0.00027507564f}, {0.95f, 0.6857886f},
          {1.f, 1.f}, {2.f, 1.f}},
         true},
        {"MixerTime", typeid(MixerTimeMapping), false,
         {{0.f, 0.f}, {1.f / 9.f, 0.0014065391f}, {8.f / 9.f, 0.55262184f}, {1.f, 1.f}}, true},
        {"VuMeter", typeid(VuMeterMapping), false, {{0.f, 0.f}, {0.999f, 0.f}, {1.f, 1.f}, {2.f, 0.f}}, false},
    };
}

} // namespace

TEST(PotardMappings, KnownValuesAndRoundTrips)
{
    for (const auto& c : CurveCases())
    {
        SCOPED_TRACE(c.text);
        IPotardMapping* curve = GetPotardMapping(c.text);
        ASSERT_NE(curve, nullptr);
        // typeid on the dereferenced pointer gives the dynamic type, so this checks which class
        // the text selected.
        EXPECT_EQ(typeid(*curve), c.type);
        EXPECT_EQ(curve->IsOutputAbsolute(), c.absolute);
        // The tolerance is absolute near 0 and relative for large outputs: about 1e-5 at 0, but
        // about 0.2 at 20480.
        for (const auto& point : c.points)
            EXPECT_NEAR(curve->Map(point.first), point.second, 1e-5f * (1.f + std::fabs(point.second)))
                << "x = " << point.first;
        // VuMeter maps everything except exactly 1 to 0 in these points, so its input cannot be
        // recovered.
        if (!c.invertible)
            continue;
        for (int i = 0; i <= 40; ++i)
        {
            const float x = i / 40.f;
            // Looser than the check on Map, because where a curve is nearly flat a small rounding
            // error in the output becomes a larger one in the recovered input.
            EXPECT_NEAR(curve->InverseMap(curve->Map(x)), x, 2e-4f) << "x = " << x;
        }
    }
}

TEST(PotardMappings, TableCurvesInvertTheirPointsExactly)
{
    IPotardMapping* envelope = GetPotardMapping("EnveloppeTime");
    // The table points lie at multiples of 1/20. They must come back bit for bit, hence EXPECT_EQ
    // and not a tolerance.
    for (int i = 0; i <= 20; ++i)
        EXPECT_EQ(envelope->InverseMap(envelope->Map(i / 20.f)), i / 20.f) << i;
    IPotardMapping* mixer = GetPotardMapping("MixerTime");
    // This table has its points at multiples of 1/9, which a float cannot hold exactly, so a few
    // units of rounding are allowed.
    for (int i = 0; i <= 9; ++i)
        EXPECT_FLOAT_EQ(mixer->InverseMap(mixer->Map(i / 9.f)), i / 9.f) << i;
    for (IPotardMapping* curve : {envelope, mixer})
    {
        EXPECT_EQ(curve->InverseMap(-0.5f), 0.f);
        // NaN fails every ordered comparison, so it could slip past a simple range check and reach
        // the table index; the rule here is that it counts as 0.
        EXPECT_EQ(curve->InverseMap(kNaN), 0.f);
        EXPECT_EQ(curve->InverseMap(1.5f), 1.f);
        EXPECT_EQ(curve->Map(kNaN), 0.f);
        // Just below 1 stays inside the table.
        EXPECT_LE(curve->Map(std::nextafter(1.f, 0.f)), 1.f);
    }
}

TEST(PotardMappings, VuMeterScale)
{
    // InverseMap of this curve is a meter scale made of pieces with different slopes, unrelated to
    // its Map. The output rises by 0.2 between 1/3 and 1/2, but by only 0.025 between 5/6 and 1.
    // It stays at 1 from 7/6 upwards, while negative input is not clamped: -0.1 gives -0.15.
    IPotardMapping* meter = GetPotardMapping("VuMeter");
    const std::pair<float, float> cases[] = {{0.f, 0.f},         {0.1f, 0.15f},      {1.f / 3.f, 0.5f},
                                             {0.5f, 0.7f},       {2.f / 3.f, 0.85f}, {5.f / 6.f, 0.925f},
                                             {1.f, 0.95f},       {7.f / 6.f, 1.f},   {2.f, 1.f},
                                             {-0.1f, -0.15f}};
    for (const auto& c : cases)
        EXPECT_NEAR(meter->InverseMap(c.first), c.second, 1e-5f) << c.first;
}

TEST(PotardMappings, BufferFormAgreesWithMap)
{
    const char* texts[] = {"linear", "reverse", "PotA", "Exp(3)", "Exp(-2)", "Exp(20)", "BipolarExp(2)",
                           "X(2.5)", "X(0.5)", "InvX(3)", "BipolarVariableCenterInvPow(2,0.3)", "Harmonic(4)",
                           "BipolarX(3)", "PiecewiseLinear(0.5)", "Inverse(1,4)", "StToFreq(20,121)",
                           "EnveloppeTime", "MixerTime", "VuMeter"};
    // 67 values: whole groups of four plus a tail, starting one float past an aligned address.
    alignas(16) float storage[1 + 67];
    float* values = storage + 1;
    const unsigned count = 67;
    for (const char* text : texts)
    {
        SCOPED_TRACE(text);
        IPotardMapping* curve = GetPotardMapping(text);
        for (unsigned i = 0; i < count; ++i)
            values[i] = i / float(count - 1);
        // Places the exact centre among neighbours near 0.15, so values from different branches of
        // a bipolar or piecewise curve are processed close together. Index 33 is 0.5 as well, in
        // its natural place.
        values[10] = 0.5f;
        curve->MapBuffer(values, count);
        for (unsigned i = 0; i < count; ++i)
        {
            // MapBuffer overwrites its input, so the original value is computed again here,
            // including the one replaced at index 10.
            const float x = i == 10 ? 0.5f : i / float(count - 1);
            const float expected = curve->Map(x);
            EXPECT_NEAR(values[i], expected, 1e-5f * (1.f + std::fabs(expected))) << "x = " << x;
        }
        // An empty buffer may come with a null pointer.
        curve->MapBuffer(nullptr, 0);
    }
}

TEST(Mapping, DefaultIsLinearUnitRange)
{
    const Mapping m;
    EXPECT_EQ(m.mMin, 0.f);
    EXPECT_EQ(m.mMax, 1.f);
    EXPECT_EQ(m.mPrecision, -1);
    EXPECT_EQ(m.mPrecisionFinetune, -1);
    EXPECT_EQ(m.mCurve, GetDefaultLinearMapping());
    EXPECT_FALSE(m.mFlipped);
    EXPECT_FLOAT_EQ(m.NormalizedToPlain(0.25f), 0.25f);

    // The copy has its own range but points to the same shared curve.
    Mapping copy(m);
    copy.mMax = 10.f;
    EXPECT_EQ(copy.mCurve, m.mCurve);
    EXPECT_FLOAT_EQ(copy.PlainToNormalized(5.f), 0.5f);
}

TEST(Mapping, ExponentialRange)
{
    const Mapping m(20.f, 20000.f, GetPotardMapping("Exp(3)"));
    // Values outside the range are clamped to its ends before the curve is inverted, and NaN
    // counts as the lower end.
    const std::pair<float, float> toNormalized[] = {
        {20.f, 0.f}, {20000.f, 1.f}, {10.f, 0.f}, {1e9f, 1.f}, {-5.f, 0.f}, {kNaN, 0.f}};
    for (const auto& c : toNormalized)
        EXPECT_FLOAT_EQ(m.PlainToNormalized(c.first), c.second) << c.first;

    // About 20 + 0.1824 * 19980 = 3665, far below the middle of the range because the curve starts
    // slowly.
    const float half = 20.f + (kE15 - 1.f) / (kE3 - 1.f) * 19980.f;
    const std::pair<float, float> toPlain[] = {
        {0.f, 20.f}, {1.f, 20000.f}, {0.5f, half}, {-1.f, 20.f}, {2.f, 20000.f}, {kNaN, 20.f}};
    for (const auto& c : toPlain)
        EXPECT_NEAR(m.NormalizedToPlain(c.first), c.second, c.second * 1e-5f) << c.first;

    for (int i = 0; i <= 20; ++i)
        EXPECT_NEAR(m.PlainToNormalized(m.NormalizedToPlain(i / 20.f)), i / 20.f, 1e-4f) << i;
}

TEST(Mapping, FlippedAndDescendingRanges)
{
    Mapping flipped(0.f, 10.f, GetPotardMapping("X(2)"), true);
    EXPECT_FLOAT_EQ(flipped.NormalizedToPlain(0.f), 10.f);
    EXPECT_FLOAT_EQ(flipped.NormalizedToPlain(1.f), 0.f);
    // The flip is applied to the position before the curve: (1 - 0.5)^2 * 10 = 2.5. Flipping the
    // curve's output instead would give 7.5.
    EXPECT_FLOAT_EQ(flipped.NormalizedToPlain(0.5f), 2.5f);
    EXPECT_FLOAT_EQ(flipped.PlainToNormalized(10.f), 0.f);
    EXPECT_FLOAT_EQ(flipped.PlainToNormalized(2.5f), 0.5f);

    // A range may run downwards without being flipped. The value 2.5 lies at (2.5 - 10) / (0 - 10)
    // = 0.75, and clamping follows the direction, so 20 lands on 0 and -3 on 1.
    const Mapping descending(10.f, 0.f, GetDefaultLinearMapping());
    const std::pair<float, float> cases[] = {{10.f, 0.f}, {0.f, 1.f}, {2.5f, 0.75f}, {20.f, 0.f}, {-3.f, 1.f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(descending.PlainToNormalized(c.first), c.second) << c.first;
    EXPECT_FLOAT_EQ(descending.NormalizedToPlain(0.25f), 7.5f);
}

TEST(Mapping, EmptyRangeGivesInverseOfZero)
{
    struct Case
    {
        const char* curve;
        bool flipped;
        float expected;
    };
    // With equal ends the position inside the range would be a division by zero. It is taken as 0
    // whatever the input, then passed through the inverse curve and the flip: "reverse" turns 0
    // into 1, and flipping turns that back into 0.
    const Case cases[] = {{"Exp(3)", false, 0.f}, {"Exp(3)", true, 1.f}, {"reverse", false, 1.f},
                          {"reverse", true, 0.f}, {"Inverse(1,4)", false, 1.f}};
    for (const auto& c : cases)
    {
        const Mapping m(5.f, 5.f, GetPotardMapping(c.curve), c.flipped);
        for (float v : {-100.f, 5.f, 100.f, kNaN})
            EXPECT_FLOAT_EQ(m.PlainToNormalized(v), c.expected) << c.curve << " " << v;
    }
}

TEST(Mapping, AbsoluteCurvesIgnoreTheRange)
{
    // An absolute curve delivers the plain value itself, so 100 and 200 play no part in either
    // direction.
    const Mapping m(100.f, 200.f, GetPotardMapping("Harmonic(4)"));
    EXPECT_FLOAT_EQ(m.NormalizedToPlain(0.f), 0.25f);
    EXPECT_FLOAT_EQ(m.NormalizedToPlain(0.5f), 1.f);
    EXPECT_FLOAT_EQ(m.NormalizedToPlain(1.f), 4.f);
    EXPECT_FLOAT_EQ(m.PlainToNormalized(1.f), 0.5f);
    EXPECT_FLOAT_EQ(m.PlainToNormalized(4.f), 1.f);
    EXPECT_FLOAT_EQ(m.PlainToNormalized(100.f), 1.f); // beyond h: clamped
    EXPECT_FLOAT_EQ(m.PlainToNormalized(0.1f), 0.f);  // below 1/h: clamped
    EXPECT_FLOAT_EQ(m.PlainToNormalized(kNaN), 0.f);

    const Mapping freq(0.f, 1.f, GetPotardMapping("StToFreq(20,121)"));
    EXPECT_FLOAT_EQ(freq.NormalizedToPlain(1.f), 20480.f);
    EXPECT_NEAR(freq.PlainToNormalized(640.f), 0.5f, 1e-6f);
}

TEST(Mapping, NullCurveActsAsLinear)
{
    Mapping m(0.f, 10.f, nullptr);
    // The constructor replaces a null curve with the shared linear one.
    EXPECT_EQ(m.mCurve, GetDefaultLinearMapping());
    // The field is public and can be set to null later, so both conversions must cope with that
    // too.
    m.mCurve = nullptr;
    EXPECT_FLOAT_EQ(m.NormalizedToPlain(0.5f), 5.f);
    EXPECT_FLOAT_EQ(m.PlainToNormalized(5.f), 0.5f);
}
