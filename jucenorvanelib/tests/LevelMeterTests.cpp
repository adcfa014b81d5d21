// The level meters: the "ppm" scale, the ballistics stepped by injected ticks (no waiting), the
// attributes and colour zones of the drawn meter, and what it paints.
#include "BoundControlTestSupport.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "widgets/VuMeterViews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class MeterTest : public ::testing::Test
{
protected:
    MeterTest()
    {
        uitest::EnsureJuceGui();
        mGenerator.mParameters[1].mName = "Output Level";
    }

    boundtest::Parameter& Level() { return mGenerator.mParameters[1]; }

    // A vertical 10 x 100 meter bound to parameter 1, its element read and its children loaded.
    std::unique_ptr<SoftVuMeter> Make(const std::string& inElement = "<softvumeter/>")
    {
        uitest::XmlFragment xml(inElement);
        auto meter = std::make_unique<SoftVuMeter>("Meter", &mGenerator, 1);
        meter->InitFromXml(xml.Node(), mContext);
        meter->setBounds(0, 0, 10, 100);
        meter->UpdateAfterChildrenLoading();
        return meter;
    }

    // Sets the level as the engine reports it and tells the meter.
    void Report(SoftVuMeter& ioMeter, float inValue)
    {
        Level().mValue = inValue;
        ioMeter.UpdateViewFromModel(1);
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

TEST(LevelMeterScale, PpmPositionsOfLevels)
{
    const struct
    {
        float mValue;
        float mPosition;
    } cases[] = {{1.0f, 1.0f},   {0.1f, 0.5f},     {0.01f, 0.15f},  {0.001f, 0.05f}, {0.0001f, 0.0f},
                 {0.0f, 0.0f},   {-1.0f, 0.0f},    {2.0f, 1.1505f}, {0.031622775f, 0.3f},
                 {0.0031622776f, 0.075f}};
    for (const auto& c : cases)
        EXPECT_NEAR(IVuMeter::MapPpm(c.mValue), c.mPosition, 1e-4f) << c.mValue;
}

// Default attributes: instant rise, then a fall from full scale to 0 in 10 ticks of 40 ms; the
// timer runs, so a report shows at the next tick only.
TEST_F(MeterTest, TheDefaultBallisticsRiseAtOnceAndFallInTenTicks)
{
    auto meter = Make();
    EXPECT_TRUE(meter->isTimerRunning());
    EXPECT_EQ(meter->getTimerInterval(), 40);
    EXPECT_FALSE(meter->mPeakShown) << "no peak cursor by default";
    Report(*meter, 1.0f);
    EXPECT_FLOAT_EQ(meter->mTarget, 1.0f);
    EXPECT_FLOAT_EQ(meter->mLevel, 0.0f);
    meter->timerCallback();
    EXPECT_FLOAT_EQ(meter->mLevel, 1.0f);
    Report(*meter, 0.0f);
    std::vector<float> levels;
    for (int tick = 0; tick < 11; ++tick)
    {
        meter->timerCallback();
        levels.push_back(meter->mLevel);
    }
    for (int tick = 0; tick < 9; ++tick)
        EXPECT_NEAR(levels[static_cast<std::size_t>(tick)], 0.9f - 0.1f * static_cast<float>(tick), 1e-5f) << tick;
    EXPECT_NEAR(levels[9], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(levels[10], 0.0f);
}

// Without release and hold there is no timer: the level follows every report at once.
TEST_F(MeterTest, WithoutBallisticsTheLevelFollowsAtOnce)
{
    for (const char* element : {"<softvumeter release-time=\"0\" peak-hold-time=\"0\"/>",
                                "<softvumeter release-time=\"39\" peak-hold-time=\"39\" peak-cursor-size=\"4\"/>"})
    {
        auto meter = Make(element);
        EXPECT_FALSE(meter->isTimerRunning()) << element;
        Report(*meter, 0.1f);
        EXPECT_FLOAT_EQ(meter->mLevel, 0.5f) << element;
        Report(*meter, 0.0f);
        EXPECT_FLOAT_EQ(meter->mLevel, 0.0f) << element;
    }
}

// The peak holds for its ticks against the target, then falls like the level; a peak that rises
// with the level restarts the hold.
TEST_F(MeterTest, ThePeakHoldsThenFalls)
{
    auto meter = Make("<softvumeter release-time=\"200\" peak-hold-time=\"80\" peak-cursor-size=\"10\"/>");
    ASSERT_TRUE(meter->mPeakShown);
    EXPECT_EQ(meter->mReleaseSteps, 5);
    EXPECT_EQ(meter->mPeakHoldSteps, 2);
    EXPECT_FLOAT_EQ(meter->mRelativePeakCursorSize, 0.1f);
    Report(*meter, 1.0f);
    meter->timerCallback();
    EXPECT_FLOAT_EQ(meter->mPeak, 1.0f);
    EXPECT_EQ(meter->mHoldCountdown, 2);
    Report(*meter, 0.0f);
    std::vector<float> peaks;
    for (int tick = 0; tick < 4; ++tick)
    {
        meter->timerCallback();
        peaks.push_back(meter->mPeak);
    }
    EXPECT_FLOAT_EQ(peaks[0], 1.0f);
    EXPECT_FLOAT_EQ(peaks[1], 1.0f);
    EXPECT_NEAR(peaks[2], 0.8f, 1e-5f);
    EXPECT_NEAR(peaks[3], 0.6f, 1e-5f);
    EXPECT_NEAR(meter->mLevel, 0.2f, 1e-5f);
}

// A meter at rest does no work: its timer stops once the level, the peak and the hold stay as
// they are, and the next report that moves them starts it again.
TEST_F(MeterTest, TheTimerStopsAtRestAndStartsAtTheNextMove)
{
    auto meter = Make("<softvumeter release-time=\"80\" peak-hold-time=\"40\" peak-cursor-size=\"10\"/>");
    meter->timerCallback();
    EXPECT_FALSE(meter->isTimerRunning()) << "nothing to show";
    Report(*meter, 0.0f);
    EXPECT_FALSE(meter->isTimerRunning()) << "a report that moves nothing";
    Report(*meter, 1.0f);
    EXPECT_TRUE(meter->isTimerRunning());
    EXPECT_FLOAT_EQ(meter->mLevel, 0.0f) << "shown at the next tick";
    meter->timerCallback();
    EXPECT_FLOAT_EQ(meter->mLevel, 1.0f);
    EXPECT_FALSE(meter->isTimerRunning());
    Report(*meter, 0.0f);
    int ticks = 0;
    while (meter->isTimerRunning() && ticks < 20)
    {
        meter->timerCallback();
        ++ticks;
    }
    // The level falls in 2 ticks; the peak holds 1 tick, falls in 2, then takes up its hold.
    EXPECT_EQ(ticks, 4);
    EXPECT_FLOAT_EQ(meter->mLevel, 0.0f);
    EXPECT_FLOAT_EQ(meter->mPeak, 0.0f);
    EXPECT_EQ(meter->mHoldCountdown, 1);
}

TEST_F(MeterTest, AttributesZonesAndTheirRefusals)
{
    auto meter = Make("<softvumeter horizontal=\"1\" invert=\"1\" backlight=\"0.5\" glow=\"0.1\" "
                      "separation-thickness=\"2\"><optionnalcolor color=\"FF00FF00\" threshold=\"-20\"/>"
                      "<optionnalcolor color=\"FFFF0000\"/></softvumeter>");
    EXPECT_FALSE(meter->mVertical);
    EXPECT_TRUE(meter->mInvert);
    EXPECT_FLOAT_EQ(meter->mBacklight, 0.5f);
    EXPECT_FLOAT_EQ(meter->mGlow, 0.1f);
    EXPECT_FLOAT_EQ(meter->mSeparationThickness, 2.0f);
    ASSERT_EQ(meter->mZones.size(), 2u);
    EXPECT_NEAR(meter->mZones[0].mStart, 0.5f, 1e-5f);
    EXPECT_EQ(meter->mZones[0].mColour.getARGB(), 0xFF00FF00u);
    EXPECT_NEAR(meter->mZones[1].mStart, 1.0f, 1e-5f);

    const struct
    {
        const char* mElement;
        const char* mMessage;
    } refused[] = {
        {"<softvumeter vu-mapping=\"PPM\"/>", "vu-mappingargument for component Meteris not a valid vu-meter mapping."},
        {"<softvumeter><optionnalcolor threshold=\"-6\"/></softvumeter>", "Attribute (color) required not defined"},
    };
    for (const auto& c : refused)
    {
        try
        {
            Make(c.mElement);
            ADD_FAILURE() << c.mElement << " was accepted";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
}

// "param" mapping: the plain value over the width of the range (no minimum subtracted).
TEST_F(MeterTest, TheParamMappingDividesThePlainValueByTheRange)
{
    auto meter = Make("<softvumeter vu-mapping=\"param\" release-time=\"0\" peak-hold-time=\"0\"/>");
    Report(*meter, 0.25f);
    EXPECT_FLOAT_EQ(meter->mLevel, 0.25f) << "the default 0..1 mapping";
}

// The bar grows from the bottom in the base colour up to the first zone, then in the zone's
// colour; the track shows above it, and the peak cursor in the colour of its zone.
TEST_F(MeterTest, ThePaintedBarZonesAndPeakCursor)
{
    auto meter = Make("<softvumeter release-time=\"0\" peak-hold-time=\"400\" peak-cursor-size=\"10\" "
                      "separation-thickness=\"0\"><optionnalcolor color=\"FF00FF00\" threshold=\"-20\"/></softvumeter>");
    meter->mForegroundColour = juce::Colours::red;
    meter->mBgColour = juce::Colours::black;
    // 0.3162 is -10 dB: position 0.75.
    Report(*meter, 0.31622776f);
    meter->timerCallback();
    const struct
    {
        int mY;
        juce::Colour mColour;
    } bar[] = {{10, juce::Colours::black}, {30, juce::Colours::lime}, {60, juce::Colours::red}, {95, juce::Colours::red}};
    for (const auto& c : bar)
        EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, c.mY), c.mColour)) << c.mY;

    // The level falls at once (no release); the peak stays for its hold at 0.75: a cursor of
    // 10 pixels centred on y = 25, in the colour of the zone it lies in.
    Report(*meter, 0.0f);
    meter->timerCallback();
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 24), juce::Colours::lime));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 35), juce::Colours::black));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 95), juce::Colours::black));
}

// What throws inside the meter's timer is logged, never passed on to JUCE.
TEST_F(MeterTest, ExceptionsInsideItsTimerAreLogged)
{
    struct Throwing : SoftVuMeter
    {
        using SoftVuMeter::SoftVuMeter;
        void OnLevelChanged() override { throw std::runtime_error("tick broke"); }
    };
    Throwing meter("Meter", &mGenerator, 1);
    meter.setBounds(0, 0, 10, 100);
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(meter.timerCallback());
    ASSERT_EQ(log.mMessages.size(), 1u);
    EXPECT_NE(log.mMessages[0].find("tick broke"), std::string::npos) << log.mMessages[0];
}
