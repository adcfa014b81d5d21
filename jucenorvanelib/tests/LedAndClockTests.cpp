// The LED (nothing before the first value, the inner disc's alpha, the missing image) and the live
// clock (its angle history across a wrap, the hand and the trail).
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "UITestSupport.h"
#include "widgets/meters/Led.h"
#include "widgets/meters/LiveClock.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class IndicatorTest : public ::testing::Test
{
protected:
    IndicatorTest()
    {
        uitest::EnsureJuceGui();
        uitest::FixtureFolder();
        mContext.mGenerator = &mGenerator;
        mGenerator.mParameters[1].mName = "Position";
    }
    void Set(DUI::IViewControlled& ioWidget, float inValue)
    {
        mGenerator.mParameters[1].mValue = inValue;
        ioWidget.UpdateViewFromModel(1);
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST_F(IndicatorTest, TheLedShowsNothingUntilItsFirstValueThenItsInnerDisc)
{
    uitest::XmlFragment xml("<led param=\"p1\"/>");
    std::unique_ptr<Led> led(Led::Create(xml.Node(), "Led", mContext));
    led->setBounds(0, 0, 40, 40);
    led->mBgColour = juce::Colours::black;
    led->mForegroundColour = juce::Colours::red;
    EXPECT_EQ(uitest::Probe(*led, 20, 20).getAlpha(), 0) << "nothing before the first value";
    Set(*led, 0.5f);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*led, 20, 20), juce::Colours::black.overlaidWith(juce::Colours::red.withAlpha(juce::uint8(127)))));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*led, 20, 3), juce::Colours::black)) << "the outer ring";
    Set(*led, 1.5f);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*led, 20, 20), juce::Colours::red));

    uitest::XmlFragment missing("<led param=\"p1\" image=\"nowhere.png\"/>");
    try
    {
        delete Led::Create(missing.Node(), "Lamp", mContext);
        ADD_FAILURE() << "a missing image was accepted";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("Can't find image nowhere.png for Led Lamp"), std::string::npos) << e.what();
    }
}

TEST_F(IndicatorTest, TheClockKeepsSixteenAnglesAndUnwrapsTheTrail)
{
    LiveClock clock("Clock", &mGenerator, 1);
    clock.setBounds(0, 0, 100, 100);
    clock.mBgColour = juce::Colours::black;
    clock.mForegroundColour = juce::Colours::red;
    const float pi = juce::MathConstants<float>::pi;
    Set(clock, 0.25f);
    ASSERT_EQ(clock.mAngles.size(), 1u);
    // One entry: the hand alone, pointing at three o'clock.
    EXPECT_TRUE(uitest::Near(uitest::Probe(clock, 80, 50), juce::Colours::red));
    EXPECT_FALSE(uitest::Near(uitest::Probe(clock, 50, 80), juce::Colours::red));

    Set(clock, 0.9f);
    Set(clock, 0.1f);
    ASSERT_EQ(clock.mAngles.size(), 3u);
    EXPECT_NEAR(clock.mAngles[0], 0.2f * pi, 1e-5f);
    EXPECT_NEAR(clock.mAngles[1], -0.2f * pi, 1e-5f) << "the previous 1.8 pi";
    EXPECT_NEAR(clock.mAngles[2], 0.5f * pi - 2.0f * pi, 1e-5f);
    // The newest slice runs forward across twelve o'clock (here the wedge just left of it).
    EXPECT_EQ(uitest::Probe(clock, 45, 25).getRed() > 0, true);

    for (int i = 0; i < 17; ++i)
        Set(clock, 0.01f * static_cast<float>(i + 20));
    EXPECT_EQ(clock.mAngles.size(), LiveClock::kHistory);
    EXPECT_NEAR(clock.mAngles.front(), 0.36f * 2.0f * pi, 1e-5f);

    // Small steps back are no wraps: 16 steps from 0.50 to 0.35 keep every angle where the value
    // was, and the trail stays between six and four o'clock, away from nine.
    for (int i = 0; i < 16; ++i)
        Set(clock, 0.5f - 0.01f * static_cast<float>(i));
    for (float angle : clock.mAngles)
    {
        EXPECT_GE(angle, 0.35f * 2.0f * pi - 1e-4f);
        EXPECT_LE(angle, 0.5f * 2.0f * pi + 1e-4f);
    }
    EXPECT_FALSE(uitest::Near(uitest::Probe(clock, 25, 50), juce::Colours::red)) << "nine o'clock";
    EXPECT_GT(uitest::Probe(clock, 55, 70).getRed(), 0) << "the trail below the centre";
}
