// The CPU meter: the level its bound value shows, its bars, and sizes too small for bars.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"

#include "widgets/CpuMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

const juce::Colour kGround(0xff101010u);
const juce::Colour kBar(0xffe0e0e0u);

// The x of every column of row y that shows a bar's colour.
std::vector<int> BarColumns(CpuMeter& inMeter, int inY)
{
    const juce::Image image = inMeter.createComponentSnapshot(inMeter.getLocalBounds(), true, 1.0f);
    std::vector<int> columns;
    for (int x = 0; x < image.getWidth(); ++x)
        if (uitest::Near(image.getPixelAt(x, inY), kBar))
            columns.push_back(x);
    return columns;
}

// A meter bound to parameter 1, which starts at inValue, painted in the test's two colours.
struct PaintedMeter
{
    explicit PaintedMeter(float inValue) : mGenerator(Starting(inValue)), mMeter("CPU", &mGenerator, 1)
    {
        mMeter.mBgColour = kGround;
        mMeter.mForegroundColour = kBar;
    }
    static boundtest::Generator Starting(float inValue)
    {
        uitest::EnsureJuceGui();
        boundtest::Generator generator;
        generator.mParameters[1].mValue = inValue;
        return generator;
    }
    void Show(float inValue)
    {
        mGenerator.mParameters[1].mValue = inValue;
        mMeter.UpdateViewFromModel(1);
    }

    boundtest::Generator mGenerator;
    CpuMeter mMeter;
};

} // namespace

TEST(CpuMeter, TheLevelIsTheValueInTenthsRoundedHalfUp)
{
    PaintedMeter painted(0.0f);
    const struct
    {
        float mValue;
        int32_t mLevel;
    } cases[] = {
        {0.04f, 0}, {0.05f, 1}, {0.14f, 1}, {0.15f, 2}, {0.5f, 5}, {0.94f, 9}, {0.95f, 10}, {1.0f, 10},
        // A block that took longer than its duration shows full; nonsense shows nothing.
        {1.7f, 10}, {-0.3f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mValue);
        painted.Show(c.mValue);
        EXPECT_EQ(painted.mMeter.GetLevel(), c.mLevel);
    }

    // A meter made while the load is up shows it at once.
    EXPECT_EQ(PaintedMeter(0.3f).mMeter.GetLevel(), 3);
}

TEST(CpuMeter, ShowsOneBarMoreThanItsLevelSpacedByTheBarUnit)
{
    PaintedMeter painted(0.0f);
    CpuMeter& meter = painted.mMeter;
    meter.setBounds(0, 0, 93, 40); // bar unit (93 - 3) / 30 = 3

    const auto columnsOfBars = [](std::vector<int> inStarts) {
        std::vector<int> columns;
        for (int start : inStarts)
            for (int x = start; x < start + 3; ++x)
                columns.push_back(x);
        return columns;
    };
    painted.Show(1.0f);
    ASSERT_EQ(meter.GetLevel(), 10);
    EXPECT_EQ(BarColumns(meter, 20), columnsOfBars({4, 10, 16, 22, 28, 34, 40, 46, 52, 58, 64}));
    // Bars run from y = 4 to the height less 4.
    EXPECT_EQ(BarColumns(meter, 3), std::vector<int>{});
    EXPECT_EQ(BarColumns(meter, 4), columnsOfBars({4, 10, 16, 22, 28, 34, 40, 46, 52, 58, 64}));
    EXPECT_EQ(BarColumns(meter, 35), columnsOfBars({4, 10, 16, 22, 28, 34, 40, 46, 52, 58, 64}));
    EXPECT_EQ(BarColumns(meter, 36), std::vector<int>{});
    EXPECT_TRUE(uitest::Near(uitest::Probe(meter, 80, 20), kGround));

    painted.Show(0.0f);
    EXPECT_EQ(BarColumns(meter, 20), columnsOfBars({4}));
}

// Before layout, or squeezed, the meter draws its ground and no bar of a negative or empty size.
TEST(CpuMeter, SizesTooSmallForBarsDrawOnlyTheGround)
{
    PaintedMeter painted(1.0f);
    CpuMeter& meter = painted.mMeter;
    const struct
    {
        int mWidth;
        int mHeight;
    } sizes[] = {{0, 0}, {0, 40}, {2, 40}, {32, 40}, {93, 0}, {93, 1}, {93, 8}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.mWidth) + " x " + std::to_string(s.mHeight));
        for (int32_t bar = 0; bar <= CpuMeter::kMaxLevel; ++bar)
        {
            const juce::Rectangle<int> bounds = CpuMeter::BarBounds(s.mWidth, s.mHeight, bar);
            EXPECT_TRUE(bounds.getWidth() >= 0 && bounds.getHeight() >= 0) << bounds.toString();
            EXPECT_TRUE(bounds.isEmpty());
        }
        meter.setBounds(0, 0, s.mWidth, s.mHeight);
        if (s.mWidth > 0 && s.mHeight > 0)
            for (int y = 0; y < s.mHeight; ++y)
                EXPECT_EQ(BarColumns(meter, y), std::vector<int>{});
    }
    // The first size with a bar unit of 1.
    EXPECT_EQ(CpuMeter::BarBounds(33, 10, 0), juce::Rectangle<int>(2, 2, 1, 6));
}
