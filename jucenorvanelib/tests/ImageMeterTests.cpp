// The image meters: the level's strip frame and peak frame, the derived peak image, the peak
// frames laid along the meter, what they paint, and the VU meter's fall to zero and peak, stepped
// by hand (no waiting).
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "TestPng.h"
#include "UITestSupport.h"
#include "widgets/meters/ImageVuMeter.h"
#include "widgets/meters/VuMeter.h"

#include <gtest/gtest.h>

#include <tuple>

#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// The strip frames "meters/strip1.png" .. "strip10.png" (10 x 90, frame i a grey of i / 10, the
// last one red), the single "meters/level.png" (10 x 100, green), "meters/peak.png" (blue) and the
// peak strip "meters/pk1.png" (10 x 10) and "pk2.png" (10 x 30), all in the resources folder.
const std::string& MeterImagesFolder()
{
    static const std::string folder = [] {
        const std::string root = uitest::FixtureFolder();
        for (int frame = 1; frame <= 10; ++frame)
            testsupport::WritePng(root + "meters/strip" + std::to_string(frame) + ".png", 10, 90,
                                  frame == 10 ? juce::Colours::red : juce::Colour::greyLevel(0.1f * frame));
        testsupport::WritePng(root + "meters/level.png", 10, 100, juce::Colours::lime);
        testsupport::WritePng(root + "meters/peak.png", 10, 100, juce::Colours::blue);
        testsupport::WritePng(root + "meters/pk1.png", 10, 10, juce::Colours::white);
        testsupport::WritePng(root + "meters/pk2.png", 10, 30, juce::Colours::white);
        return root;
    }();
    uitest::FixtureFolder();
    return folder;
}

class ImageMeterTest : public ::testing::Test
{
protected:
    ImageMeterTest()
    {
        uitest::EnsureJuceGui();
        MeterImagesFolder();
        mContext.mGenerator = &mGenerator;
        mGenerator.mParameters[1].mName = "Output Level";
    }

    boundtest::Parameter& Level() { return mGenerator.mParameters[1]; }

    // An image meter of the element over parameter 1, inW x inH, its children loaded.
    std::unique_ptr<ImageVuMeter> MakeImageMeter(const std::string& inElement, int inW = 10, int inH = 90)
    {
        uitest::XmlFragment xml(inElement);
        auto meter = std::make_unique<ImageVuMeter>("Meter", &mGenerator, 1);
        meter->InitFromXml(xml.Node(), mContext);
        meter->setBounds(0, 0, inW, inH);
        meter->UpdateAfterChildrenLoading();
        return meter;
    }

    std::unique_ptr<VuMeter> MakeVuMeter(const std::string& inElement, int inW = 10, int inH = 100)
    {
        uitest::XmlFragment xml("<vumeter param=\"p1\" use-param-mapping=\"1\" " + inElement + "/>");
        std::unique_ptr<VuMeter> meter(VuMeter::Create(xml.Node(), "Meter", mContext));
        meter->SetClock([this] { return mNowMs; });
        meter->setBounds(0, 0, inW, inH);
        meter->UpdateAfterChildrenLoading();
        return meter;
    }

    template <typename Meter>
    void Report(Meter& ioMeter, float inValue)
    {
        Level().mValue = inValue;
        ioMeter.UpdateViewFromModel(1);
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
    // The meters' clock, in milliseconds.
    double mNowMs = 1000.0;
};

// Positions follow the values: the "param" mapping over the default 0..1 range.
constexpr const char* kStripMeter =
    "<imagevumeter vu-mapping=\"param\" release-time=\"0\" peak-hold-time=\"0\" fg-image=\"meters/strip.png\" "
    "image-nb=\"10\"/>";

} // namespace

TEST_F(ImageMeterTest, TheLevelShowsTheStripFrameOfItsStep)
{
    auto meter = MakeImageMeter(kStripMeter);
    const struct
    {
        float mLevel;
        int32_t mFrame;
    } cases[] = {{0.0f, 1}, {0.05f, 1}, {0.1f, 2}, {0.55f, 6}, {0.99f, 10}, {1.0f, 10}, {1.2f, 10}, {-0.5f, 1}};
    for (const auto& c : cases)
    {
        Report(*meter, c.mLevel);
        EXPECT_EQ(meter->mFrame, c.mFrame) << c.mLevel;
    }
    // The frame is what is painted: frame 10 is red, frame 6 a grey of 0.6.
    Report(*meter, 1.0f);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 10), juce::Colours::red));
    Report(*meter, 0.55f);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 10), juce::Colour::greyLevel(0.6f)));
    EXPECT_FALSE(meter->NeedsRepaint(0.55f, 0.58f, false)) << "the same frame";
    EXPECT_TRUE(meter->NeedsRepaint(0.55f, 0.61f, false));
}

TEST_F(ImageMeterTest, AStripMeterWithoutPeakImageTakesItsLastFrameAsThePeakImage)
{
    auto meter = MakeImageMeter(kStripMeter);
    EXPECT_NE(meter->GetImagePath("peak-image").find("meters/strip10.png"), std::string::npos)
        << meter->GetImagePath("peak-image");
    EXPECT_TRUE(meter->mImages.mPeakFrames.empty());
    // A single-image meter takes its own image.
    auto single = MakeImageMeter("<imagevumeter fg-image=\"meters/level.png\"/>");
    EXPECT_EQ(single->GetImagePath("peak-image"), single->GetImagePath("fg-image"));
    EXPECT_TRUE(single->mPeakShown) << "an image meter shows its peak with a hold alone";
}

// With n = 10 a peak at 0.55 is peak frame 4: its band spans 4/9 to 5/9 of the height from the
// bottom, drawn only while the level's frame is below 6.
TEST_F(ImageMeterTest, ThePeakBandOfAStripMeterShowsAboveTheLevelOnly)
{
    auto meter = MakeImageMeter("<imagevumeter vu-mapping=\"param\" release-time=\"400\" peak-hold-time=\"400\" "
                                "fg-image=\"meters/strip.png\" image-nb=\"10\" peak-image=\"meters/peak.png\"/>");
    Report(*meter, 0.55f);
    meter->timerCallback();
    EXPECT_EQ(meter->mPeakFrame, 4);
    EXPECT_EQ(meter->mFrame, 6);
    EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, 5, 45), juce::Colours::blue)) << "level frame 6: no band";
    Report(*meter, 0.0f);
    meter->timerCallback(); // the level falls by a tenth, the peak holds
    EXPECT_EQ(meter->mFrame, 5);
    EXPECT_EQ(meter->mPeakFrame, 4);
    // H = 90: the band is y 40 .. 49.
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 40), juce::Colours::blue));
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 49), juce::Colours::blue));
    EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, 5, 38), juce::Colours::blue));
    EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, 5, 51), juce::Colours::blue));
}

// Horizontal, the band of the peak's step lies inside the meter: a peak of 0.95 on 10 frames (peak
// frame 8) is the last ninth, at the right end; 0.55 (peak frame 4) the fifth ninth.
TEST_F(ImageMeterTest, TheHorizontalPeakBandOfAStripMeterCoversThePeaksStep)
{
    for (const auto& [peak, from, to] : {std::make_tuple(0.95f, 80, 89), std::make_tuple(0.55f, 40, 49)})
    {
        SCOPED_TRACE(peak);
        auto meter = MakeImageMeter("<imagevumeter vu-mapping=\"param\" horizontal=\"1\" release-time=\"400\" "
                                    "peak-hold-time=\"400\" fg-image=\"meters/strip.png\" image-nb=\"10\" "
                                    "peak-image=\"meters/peak.png\"/>",
                                    90, 10);
        Report(*meter, peak);
        meter->timerCallback();
        Report(*meter, 0.0f);
        meter->timerCallback();
        ASSERT_LT(meter->mFrame, meter->mPeakFrame + 2);
        EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, from, 5), juce::Colours::blue));
        EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, to, 5), juce::Colours::blue));
        EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, from - 2, 5), juce::Colours::blue));
    }
}

// A single image is uncovered from the bottom, the top (inverted), the left or the right.
TEST_F(ImageMeterTest, ASingleImageIsUncoveredUpToTheLevel)
{
    const struct
    {
        const char* mAttributes;
        int mInsideX, mInsideY, mOutsideX, mOutsideY;
    } cases[] = {
        {"", 50, 95, 50, 60},
        {"invert=\"1\"", 50, 5, 50, 40},
        {"horizontal=\"1\"", 5, 50, 40, 50},
        {"horizontal=\"1\" invert=\"1\"", 95, 50, 60, 50},
    };
    for (const auto& c : cases)
    {
        auto meter = MakeImageMeter(std::string("<imagevumeter vu-mapping=\"param\" release-time=\"0\" "
                                                "peak-hold-time=\"0\" fg-image=\"meters/level.png\" ") +
                                        c.mAttributes + "/>",
                                    100, 100);
        Report(*meter, 0.3f);
        EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, c.mInsideX, c.mInsideY), juce::Colours::lime)) << c.mAttributes;
        EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, c.mOutsideX, c.mOutsideY), juce::Colours::lime))
            << c.mAttributes;
    }
}

// A peak strip: frame i + 1 at entry i, the last frame at the start of the axis; the overlap is
// taken off between frames; start and length as fractions of the whole.
TEST_F(ImageMeterTest, APeakStripIsLaidEndToEndAlongTheMeter)
{
    auto meter = MakeImageMeter("<imagevumeter fg-image=\"meters/strip.png\" image-nb=\"3\" "
                                "peak-image=\"meters/pk.png\" peak-image-overlap=\"5\"/>");
    const auto& frames = meter->mImages.mPeakFrames;
    ASSERT_EQ(frames.size(), 2u);
    // Entry 1 (frame 2, 30 high) at 0; entry 0 (frame 1, 10 high) at 30 - 5; the whole is 35.
    EXPECT_NEAR(frames[1].mStart, 0.0f, 1e-6f);
    EXPECT_NEAR(frames[1].mLength, 30.0f / 35.0f, 1e-6f);
    EXPECT_NEAR(frames[0].mStart, 25.0f / 35.0f, 1e-6f);
    EXPECT_NEAR(frames[0].mLength, 10.0f / 35.0f, 1e-6f);
}

TEST_F(ImageMeterTest, MissingImagesAreRefusedNamingTheMeter)
{
    const struct
    {
        const char* mElement;
        const char* mMessage;
    } cases[] = {
        {"<imagevumeter fg-image=\"meters/none.png\"/>", "Can't find image meters/none.png for vumeter Meter"},
        {"<imagevumeter fg-image=\"meters/none.png\" image-nb=\"4\"/>",
         "Can't find image strip meters/none.png for vumeter Meter"},
        {"<imagevumeter fg-image=\"meters/level.png\" peak-image=\"meters/nopeak.png\"/>",
         "Can't find image meters/nopeak.png for vumeter Meter"},
    };
    for (const auto& c : cases)
    {
        try
        {
            MakeImageMeter(c.mElement);
            ADD_FAILURE() << c.mElement << " was accepted";
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
}

// Defaults (an image only): a rise to m shows 0.9 m at once; a parameter that stays keeps it
// there; once it drops the display falls by m / 10 per step and is 0 ten steps after the rise.
TEST_F(ImageMeterTest, TheVuMeterFallsToZeroAfterEachRise)
{
    auto meter = MakeVuMeter("fg-image=\"meters/level.png\"");
    EXPECT_TRUE(meter->isTimerRunning());
    EXPECT_EQ(meter->getTimerInterval(), 40);
    EXPECT_EQ(meter->mImages.mCount, 1);
    Report(*meter, 0.5f);
    EXPECT_NEAR(meter->mLevel, 0.45f, 1e-6f);
    meter->timerCallback();
    EXPECT_NEAR(meter->mLevel, 0.45f, 1e-6f) << "a parameter that stays";
    Level().mValue = 0.0f;
    std::vector<float> levels;
    for (int tick = 0; tick < 11; ++tick)
    {
        meter->timerCallback();
        levels.push_back(meter->mLevel);
    }
    for (int tick = 0; tick < 9; ++tick)
        EXPECT_NEAR(levels[static_cast<std::size_t>(tick)], 0.40f - 0.05f * static_cast<float>(tick), 1e-5f) << tick;
    EXPECT_EQ(levels[9], 0.0f);
    EXPECT_EQ(levels[10], 0.0f);

    // "time-to-zero" below one tick: a rise shows as 0 at once.
    auto quick = MakeVuMeter("time-to-zero=\"39\"");
    Report(*quick, 0.5f);
    EXPECT_EQ(quick->mLevel, 0.0f);
    // Without the fall the level follows the parameter.
    auto plain = MakeVuMeter("go-back-to-zero=\"0\"");
    EXPECT_FALSE(plain->isTimerRunning());
    Report(*plain, 0.5f);
    EXPECT_FLOAT_EQ(plain->mLevel, 0.5f);
}

// "show-peak" with the default times: the peak holds in the capture step and the 8 after it, then
// moves to the level over 11 steps (the first two by a tenth of the distance) and meets it.
TEST_F(ImageMeterTest, TheVuMeterPeakHoldsThenFallsToTheLevel)
{
    auto meter = MakeVuMeter("go-back-to-zero=\"0\" show-peak=\"1\"");
    EXPECT_EQ(meter->mHoldTicks, 10);
    EXPECT_EQ(meter->mZeroTicks, 10);
    Report(*meter, 1.0f);
    EXPECT_FLOAT_EQ(meter->mPeak, 1.0f);
    EXPECT_EQ(meter->mPeakCountdown, 19);
    mNowMs += 2 * VuMeter::kTickMs; // the next report two ticks later
    Report(*meter, 0.2f);
    std::vector<float> peaks{1.0f, meter->mPeak};
    while (peaks.size() < 21)
    {
        meter->timerCallback();
        peaks.push_back(meter->mPeak);
    }
    for (std::size_t step = 0; step <= 8; ++step)
        EXPECT_FLOAT_EQ(peaks[step], 1.0f) << step;
    EXPECT_NEAR(peaks[9], 0.92f, 1e-5f);
    EXPECT_NEAR(peaks[10], 0.848f, 1e-5f);
    EXPECT_GT(peaks[18], 0.2f + 1e-4f);
    EXPECT_NEAR(peaks[19], 0.2f, 1e-5f);
    EXPECT_NEAR(peaks[20], 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(meter->mLevel, 0.2f);

    // "peak-cursor-size" without "show-peak" is not read.
    EXPECT_EQ(MakeVuMeter("peak-cursor-size=\"8\"")->mPeakCursorSize, 3);
    EXPECT_EQ(MakeVuMeter("show-peak=\"0\" peak-cursor-size=\"8\"")->mPeakCursorSize, 8);
}

// The steps run only while the level or the peak can still move, start again at the next report,
// and wait while the meter is hidden. Where they stopped, further steps would change nothing.
TEST_F(ImageMeterTest, TheVuMeterStepsOnlyWhileItMovesAndIsShown)
{
    for (const char* element : {"", "show-peak=\"1\"", "go-back-to-zero=\"0\" show-peak=\"1\""})
    {
        SCOPED_TRACE(element);
        auto meter = MakeVuMeter(element);
        // The smoothing of "show-peak" takes the level down by a fifth per step: hundreds of steps.
        auto stepWhileRunning = [&] {
            for (int tick = 0; tick < 2000 && meter->isTimerRunning(); ++tick)
                meter->timerCallback();
        };
        auto expectStillWhenStopped = [&] {
            if (meter->isTimerRunning())
                return;
            const float level = meter->mLevel;
            const float peak = meter->mPeak;
            for (int tick = 0; tick < 50; ++tick)
                meter->timerCallback();
            EXPECT_EQ(meter->mLevel, level);
            EXPECT_EQ(meter->mPeak, peak);
        };
        Report(*meter, 0.5f);
        Report(*meter, 0.0f);
        stepWhileRunning();
        EXPECT_FALSE(meter->isTimerRunning()) << "still stepping at rest";
        EXPECT_LT(meter->mLevel, 1e-6f);
        EXPECT_LT(meter->mPeak, 1e-6f);
        expectStillWhenStopped();

        Report(*meter, 0.3f);
        EXPECT_TRUE(meter->isTimerRunning());
        stepWhileRunning();
        expectStillWhenStopped();

        Report(*meter, 0.6f);
        EXPECT_TRUE(meter->isTimerRunning());
        meter->NotifyVisibilityChanged(false);
        EXPECT_FALSE(meter->isTimerRunning());
        Report(*meter, 0.1f);
        EXPECT_FALSE(meter->isTimerRunning()) << "hidden";
        meter->NotifyVisibilityChanged(true);
        EXPECT_TRUE(meter->isTimerRunning());
    }
}

// The processor reports every 20 ms while the 40 ms timer steps: the fall and the peak go by the
// time that passed, a tenth of the rise per 40 ms, not by the number of reports.
TEST_F(ImageMeterTest, TheVuMeterFallsByElapsedTimeNotByReports)
{
    for (const char* element : {"", "go-back-to-zero=\"0\" show-peak=\"1\""})
    {
        SCOPED_TRACE(element);
        const bool peak = std::string(element).find("show-peak") != std::string::npos;
        auto meter = MakeVuMeter(element);
        Report(*meter, 0.5f);
        std::vector<float> shown;
        for (int ms = 20; ms <= 200; ms += 20)
        {
            mNowMs += 20.0;
            Report(*meter, 0.0f);
            if (ms % 40 == 0)
            {
                meter->timerCallback();
                shown.push_back(peak ? meter->mPeak : meter->mLevel);
            }
        }
        ASSERT_EQ(shown.size(), 5u);
        if (peak)
            EXPECT_FLOAT_EQ(shown.back(), 0.5f) << "200 ms into the 400 ms hold";
        else
            for (std::size_t tick = 0; tick < shown.size(); ++tick)
                EXPECT_NEAR(shown[tick], 0.40f - 0.05f * static_cast<float>(tick), 1e-5f) << tick;
    }
}

// Without images the level and the peak are "bg-color" rectangles; the background is not painted.
TEST_F(ImageMeterTest, AVuMeterWithoutImagesFillsItsRectanglesWithTheBackgroundColour)
{
    auto meter = MakeVuMeter("go-back-to-zero=\"0\" show-peak=\"1\" peak-cursor-size=\"10\"");
    meter->mBgColour = juce::Colours::red;
    Report(*meter, 0.8f);
    mNowMs += 2 * VuMeter::kTickMs; // the next report two ticks later
    Report(*meter, 0.3f);
    // The level is smoothed towards 0.3 (0.8 + 0.2 (0.3 - 0.8) = 0.7, then the parameter's 0.3).
    EXPECT_FLOAT_EQ(meter->mLevel, 0.3f);
    EXPECT_FLOAT_EQ(meter->mPeak, 0.8f);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 90), juce::Colours::red)) << "the level";
    EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, 5, 50), juce::Colours::red)) << "above the level";
    EXPECT_TRUE(uitest::Near(uitest::Probe(*meter, 5, 25), juce::Colours::red)) << "the peak band at y 20 .. 29";
    EXPECT_FALSE(uitest::Near(uitest::Probe(*meter, 5, 10), juce::Colours::red));
}
