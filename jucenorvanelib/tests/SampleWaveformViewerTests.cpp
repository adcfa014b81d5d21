// The sample waveform viewer: loading from its path parameter, the signals, the display data of
// each zoom and size, the grow-in, what it refuses, and its software painting.
#include "BindingTestSupport.h"
#include "FactoryTestSupport.h"
#include "PresetTestSupport.h"
#include "SampleFileTestSupport.h"
#include "UITestSupport.h"

#include "PresetBrowser/BrowserUtilities.h"
#include "widgets/SampleWaveformViewer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::LogLines;
using PresetTests::TemporaryFolder;
using SampleFileTests::WriteRawWav;
using SampleFileTests::WriteWav;

namespace {

const juce::Colour kCurve(0xff20e0a0u);
const juce::Colour kGlow(0xff2080ffu);

// The path parameter: a block of bytes shared by the controllers made for it.
struct PathController : bindingtest::StubController
{
    PathController(int32_t inParamId, const std::string& inBytes) : StubController(inParamId), mBytes(inBytes) {}
    ParamDataView GetData() override { return {mBytes.data(), static_cast<uint32_t>(mBytes.size())}; }
    const std::string& mBytes;
};

struct PathGenerator : bindingtest::StubGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DeclarativeUI::SmartComponent*,
                                                                    DeclarativeUI::IViewControlled*) override
    {
        return std::make_unique<PathController>(inParamId, mBytes);
    }
    std::string mBytes;
};

// A viewer whose file header can be made to lie (the opener changes what the library reported),
// counting the files it opens.
class TestViewer : public SampleWaveformViewer
{
public:
    using SampleWaveformViewer::SampleWaveformViewer;
    std::function<void(SF_INFO&)> mDoctor;
    int mOpens = 0;

protected:
    bool OpenSampleFile(const std::u16string& inPath, SampleFile& ioFile) override
    {
        ++mOpens;
        const LibSndFile::WideOpenFunction open = GetLibSndFile().mWideOpen;
        return ioFile.Open(inPath, [this, open](const std::u16string& inWide, int inMode, SF_INFO* ioInfo) {
            SNDFILE* handle = open(inWide, inMode, ioInfo);
            if (handle && mDoctor)
                mDoctor(*ioInfo);
            return handle;
        });
    }
};

// A viewer bound to parameter 1, recording its signals as "Name(value...)".
struct Viewer
{
    Viewer() : mGenerator((uitest::EnsureJuceGui(), PathGenerator())), mViewer("wave", &mGenerator, 1)
    {
        mViewer.mCurveColour = kCurve;
        mViewer.mGlowColour = kGlow;
        mViewer.mZoomChanged.connect([this](double inRange, double inStart) {
            mEvents.push_back("ZoomChanged(" + Text(inRange) + "," + Text(inStart) + ")");
        });
        mViewer.mLengthChanged.connect([this](double inSeconds) { mEvents.push_back("LengthChanged(" + Text(inSeconds) + ")"); });
        mViewer.mSampleLength.connect([this](int inFrames) { mEvents.push_back("SampleLength(" + std::to_string(inFrames) + ")"); });
        mViewer.mEmptySample.connect([this](int inEmpty) { mEvents.push_back("EmptySample(" + std::to_string(inEmpty) + ")"); });
        mViewer.setSize(400, 100);
    }
    static std::string Text(double inValue)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", inValue);
        return text;
    }
    // The parameter takes the bytes; the load runs on the next tick of the load timer.
    void SetBytes(const std::string& inBytes)
    {
        mGenerator.mBytes = inBytes;
        mViewer.UpdateViewFromModel(1);
        mViewer.timerCallback(SampleWaveformViewer::kLoadTimer);
    }
    // A path padded with zeros to the parameter's fixed size, as the samples manager writes it.
    void SetPath(const std::string& inPath)
    {
        std::string block = inPath;
        block.resize(260, '\0');
        SetBytes(block);
    }

    PathGenerator mGenerator;
    TestViewer mViewer;
    std::vector<std::string> mEvents;
};

// Every pixel of the column that shows the curve's colour, top to bottom.
std::vector<int> CurveRows(juce::Component& inComponent, int inX)
{
    const juce::Image image = inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, 1.0f);
    std::vector<int> rows;
    for (int y = 0; y < image.getHeight(); ++y)
        if (uitest::Near(image.getPixelAt(inX, y), kCurve, 8))
            rows.push_back(y);
    return rows;
}

} // namespace

TEST(SampleWaveformViewer, ALoadAnnouncesZoomSecondsAndFramesOfMonoAndStereoFiles)
{
    TemporaryFolder folder;
    const struct
    {
        const char* mName;
        int mChannels;
        int mRate;
        int64_t mFrames;
        const char* mSeconds;
    } cases[] = {
        {"mono 1 s.wav", 1, 44100, 44100, "1"},
        {"stereo 3 s.wav", 2, 48000, 144000, "3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const std::string path = folder.Path() + "/" + c.mName;
        WriteWav(path, c.mChannels, c.mRate, c.mFrames, [](int64_t f, int) { return std::sin(0.01F * f); });
        Viewer viewer;
        viewer.SetPath(path);
        EXPECT_EQ(viewer.mEvents, (std::vector<std::string>{"EmptySample(0)", "ZoomChanged(1,0)",
                                                            std::string("LengthChanged(") + c.mSeconds + ")",
                                                            "SampleLength(" + std::to_string(c.mFrames) + ")"}));
        ASSERT_EQ(viewer.mViewer.GetChannels().size(), static_cast<size_t>(c.mChannels));
        EXPECT_EQ(viewer.mViewer.GetChannels().back().size(), static_cast<size_t>(c.mFrames));
        EXPECT_EQ(viewer.mViewer.GetLoadedPath(), ToWidePath(path)) << "the trailing zeros are no part of the path";
        EXPECT_TRUE(viewer.mViewer.isTimerRunning(SampleWaveformViewer::kAnimationTimer));
        EXPECT_FALSE(viewer.mViewer.isTimerRunning(SampleWaveformViewer::kLoadTimer));
    }
}

// The load waits for the load timer; the same path again, or a block of zeros, loads nothing.
TEST(SampleWaveformViewer, PathChangesLoadOnlyANewPathAndZerosAreAnEmptySample)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/a.wav";
    WriteWav(path, 1, 44100, 1000, [](int64_t, int) { return 0.5F; });
    LogLines log("internal debug\n");
    Viewer viewer;

    viewer.mGenerator.mBytes = path;
    viewer.mViewer.UpdateViewFromModel(1);
    viewer.mViewer.UpdateViewFromModel(1);
    EXPECT_EQ(viewer.mViewer.mOpens, 0) << "nothing loads inside the notification";
    EXPECT_TRUE(viewer.mViewer.isTimerRunning(SampleWaveformViewer::kLoadTimer));
    viewer.mViewer.timerCallback(SampleWaveformViewer::kLoadTimer);
    EXPECT_EQ(viewer.mViewer.mOpens, 1) << "one load per burst";

    viewer.mEvents.clear();
    viewer.SetPath(path); // the same path, padded
    EXPECT_EQ(viewer.mViewer.mOpens, 1);
    EXPECT_EQ(viewer.mEvents, std::vector<std::string>{"EmptySample(0)"});

    viewer.mEvents.clear();
    viewer.SetBytes(std::string(260, '\0'));
    EXPECT_EQ(viewer.mEvents, std::vector<std::string>{"EmptySample(1)"});
    EXPECT_EQ(viewer.mViewer.mOpens, 1) << "an empty path opens nothing";
    EXPECT_TRUE(viewer.mViewer.GetChannels().empty());
    EXPECT_TRUE(viewer.mViewer.GetPublishedFrame()->mTops.empty());
    EXPECT_TRUE(log.Messages("error").empty());
}

// Both channels of a stereo file show: each column spans the extremes of the two.
TEST(SampleWaveformViewer, AStereoFileShowsBothChannels)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/stereo.wav";
    WriteWav(path, 2, 44100, 44100, [](int64_t, int c) { return c == 0 ? 0.5F : -0.5F; });
    Viewer viewer;
    viewer.SetPath(path);
    const auto frame = viewer.mViewer.GetPublishedFrame();
    ASSERT_FALSE(frame->mPointMode);
    ASSERT_EQ(frame->mTops.size(), 399U);
    for (size_t i = 0; i < frame->mTops.size(); ++i)
    {
        ASSERT_FLOAT_EQ(frame->mTops[i], -0.5F) << i;
        ASSERT_FLOAT_EQ(frame->mBottoms[i], 0.5F) << i;
    }

    // Zoomed in to points, each channel has its polyline.
    viewer.mViewer.SetZoom(100.0 / 44100.0, 0.5);
    const auto points = viewer.mViewer.GetPublishedFrame();
    ASSERT_TRUE(points->mPointMode);
    ASSERT_EQ(points->mPolylines.size(), 2U);
    EXPECT_FLOAT_EQ(points->mPolylines[0][3].y, -0.5F);
    EXPECT_FLOAT_EQ(points->mPolylines[1][3].y, 0.5F);
}

// Columns while the visible frames outnumber the pixels, a polyline from there on, a flat line
// for a frame or less.
TEST(SampleWaveformViewer, ZoomingInSwitchesFromColumnsToPoints)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/ramp.wav";
    const int64_t frames = 44100;
    WriteWav(path, 1, 44100, frames, [](int64_t f, int) { return (f % 2 == 0) ? 0.25F : -0.75F; });
    Viewer viewer;
    viewer.SetPath(path);
    SampleWaveformViewer& wave = viewer.mViewer;
    const double width = 400.0;

    auto frame = wave.GetPublishedFrame();
    ASSERT_FALSE(frame->mPointMode);
    EXPECT_EQ(frame->mTops.size(), 399U);
    EXPECT_FLOAT_EQ(frame->mTops[10], -0.25F);
    EXPECT_FLOAT_EQ(frame->mBottoms[10], 0.75F);

    const struct
    {
        double mFrames; // visible frames
        double mStart;
        bool mPointMode;
    } cases[] = {{401.0, 0.1, false}, {399.5, 0.1, true}, {250.5, 0.1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mFrames);
        wave.SetZoom(c.mFrames / frames, c.mStart);
        frame = wave.GetPublishedFrame();
        EXPECT_EQ(frame->mPointMode, c.mPointMode);
        if (!c.mPointMode)
            continue;
        ASSERT_EQ(frame->mPolylines.size(), 1U);
        const auto& points = frame->mPolylines[0];
        const double step = width / c.mFrames;
        // The first point lies up to one step left of 0; the line reaches the right edge.
        EXPECT_LE(points.front().x, 0.0F);
        EXPECT_GT(points.front().x, -step);
        EXPECT_GE(points.back().x, width);
        EXPECT_FLOAT_EQ(points[1].x - points[0].x, static_cast<float>(step));
    }

    // Near the end the samples run out: the last point is stretched past the edge.
    wave.SetZoom(300.0 / frames, 1.0 - 100.0 / frames);
    frame = wave.GetPublishedFrame();
    ASSERT_TRUE(frame->mPointMode);
    EXPECT_FLOAT_EQ(frame->mPolylines[0].back().x, static_cast<float>(width + 1.0));

    wave.SetZoom(0.5 / frames, 0.2);
    frame = wave.GetPublishedFrame();
    ASSERT_EQ(frame->mPolylines.size(), 1U);
    EXPECT_EQ(frame->mPolylines[0],
              (std::vector<juce::Point<float>>{{0.0F, 0.0F}, {static_cast<float>(width), 0.0F}}));
}

// Zoom starts before the sample or past its end read nothing outside it (run under AddressSanitizer).
TEST(SampleWaveformViewer, ZoomStartsAreClampedToTheSample)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/short.wav";
    WriteWav(path, 2, 44100, 1000, [](int64_t f, int) { return static_cast<float>(f) / 1000.0F; });
    Viewer viewer;
    viewer.SetPath(path);
    SampleWaveformViewer& wave = viewer.mViewer;
    const struct
    {
        double mRange;
        double mStart;
        double mClampedStart;
        double mClampedEnd;
    } cases[] = {
        {0.2, -0.5, 0.0, 0.2},  // points
        {0.9, -0.5, 0.0, 0.9},  // columns
        {0.2, 1.5, 1.0, 1.0},   // nothing visible
        {0.5, 0.9, 0.9, 1.0},   // a range past the end
        {-0.3, 0.4, 0.4, 0.4},  // a negative range
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mStart) + " + " + std::to_string(c.mRange));
        wave.SetZoom(c.mRange, c.mStart);
        EXPECT_DOUBLE_EQ(wave.GetZoomStart(), c.mClampedStart);
        EXPECT_DOUBLE_EQ(wave.GetZoomEnd(), c.mClampedEnd);
        const auto frame = wave.GetPublishedFrame();
        for (const auto& polyline : frame->mPolylines)
            for (const auto& point : polyline)
                ASSERT_TRUE(point.y >= -1.0F && point.y <= 0.0F) << point.y;
    }
}

// Sizes of 0 (before layout) leave the display empty; nothing is sized from a negative count.
TEST(SampleWaveformViewer, SizesBeforeLayoutBuildNothingAndPaintNothing)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/one.wav";
    WriteWav(path, 1, 44100, 44100, [](int64_t f, int) { return std::sin(0.05F * f); });
    Viewer viewer;
    viewer.SetPath(path);
    const struct
    {
        int mWidth;
        int mHeight;
        size_t mColumns;
    } sizes[] = {{0, 0, 0}, {0, 100, 0}, {1, 100, 0}, {2, 100, 1}, {400, 0, 399}};
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(std::to_string(s.mWidth) + " x " + std::to_string(s.mHeight));
        EXPECT_NO_THROW(viewer.mViewer.setSize(s.mWidth, s.mHeight));
        EXPECT_NO_THROW(viewer.mViewer.BuildDisplayData());
        const auto frame = viewer.mViewer.GetPublishedFrame();
        EXPECT_EQ(frame->mTops.size(), s.mColumns);
        EXPECT_TRUE(frame->mPolylines.empty());
        if (s.mWidth > 0 && s.mHeight > 0)
            EXPECT_NO_THROW(viewer.mViewer.createComponentSnapshot(viewer.mViewer.getLocalBounds(), true, 1.0f));
    }
}

// What the viewer refuses: more than two channels, a rate of 0; a header that claims more frames
// than the file holds counts only the frames that are there.
TEST(SampleWaveformViewer, RefusedFilesShowNothingAndTheRealLengthCounts)
{
    TemporaryFolder folder;
    const std::string three = folder.Path() + "/three.wav";
    const std::string rateZero = folder.Path() + "/rate0.wav";
    const std::string good = folder.Path() + "/good.wav";
    WriteWav(three, 3, 44100, 100, [](int64_t, int) { return 0.5F; });
    WriteRawWav(rateZero, 1, 0, 2000, 2000);
    WriteWav(good, 1, 44100, 4410, [](int64_t, int) { return 0.5F; });
    const std::string before = folder.Path() + "/before.wav";
    WriteWav(before, 1, 44100, 1000, [](int64_t, int) { return -0.5F; });
    const struct
    {
        const char* mName;
        const std::string& mPath;
        std::function<void(SF_INFO&)> mDoctor;
        std::vector<std::string> mEvents;
        bool mErrorLine;
    } cases[] = {
        {"three channels", three, nullptr, {"EmptySample(0)"}, true},
        {"rate 0 in the file", rateZero, nullptr, {"EmptySample(0)"}, true},
        {"rate 0 in the header", good, [](SF_INFO& i) { i.samplerate = 0; }, {"EmptySample(0)"}, true},
        {"a header of more frames", good, [](SF_INFO& i) { i.frames = int64_t{1} << 40; },
         {"EmptySample(0)", "ZoomChanged(1,0)", "LengthChanged(0.1)", "SampleLength(4410)"}, false},
        {"a negative frame count", good, [](SF_INFO& i) { i.frames = -1; }, {"EmptySample(0)"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        LogLines log("internal debug\n");
        Viewer viewer;
        // Something shows before: a refused file clears it.
        viewer.SetPath(before);
        viewer.mEvents.clear();
        viewer.mViewer.mDoctor = c.mDoctor;
        viewer.SetPath(c.mPath);
        EXPECT_EQ(viewer.mEvents, c.mEvents);
        const bool shows = c.mEvents.size() > 1; // loaded
        EXPECT_EQ(viewer.mViewer.GetPublishedFrame()->mTops.empty(), !shows);
        if (shows)
            EXPECT_EQ(viewer.mViewer.GetChannels()[0].size(), 4410U);
        const std::vector<std::string> errors = log.Messages("error");
        if (c.mErrorLine)
        {
            ASSERT_EQ(errors.size(), 1U);
            EXPECT_EQ(errors[0].rfind("Failed to read file " + c.mPath + " with error: ", 0), 0U) << errors[0];
        }
        else
        {
            EXPECT_TRUE(errors.empty());
        }
    }
}

// The grow-in: eleven ticks of the animation timer, from 0 with a small overshoot to 1.
TEST(SampleWaveformViewer, TheGrowInRisesFromZeroInElevenTicks)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/grow.wav";
    WriteWav(path, 1, 44100, 1000, [](int64_t, int) { return 0.5F; });
    Viewer viewer;
    viewer.SetPath(path);
    SampleWaveformViewer& wave = viewer.mViewer;
    EXPECT_FLOAT_EQ(wave.GetGrowProgress(), -0.1F);
    EXPECT_EQ(wave.GetPublishedFrame()->mAmplitude, 0.0F);
    std::vector<float> amplitudes;
    for (int tick = 0; tick < 11; ++tick)
    {
        ASSERT_TRUE(wave.isTimerRunning(SampleWaveformViewer::kAnimationTimer)) << tick;
        wave.timerCallback(SampleWaveformViewer::kAnimationTimer);
        amplitudes.push_back(wave.GetPublishedFrame()->mAmplitude);
    }
    EXPECT_FALSE(wave.isTimerRunning(SampleWaveformViewer::kAnimationTimer));
    EXPECT_NEAR(amplitudes[0], 0.0F, 1e-6F);
    EXPECT_NEAR(amplitudes[7], 1.0135F, 1e-3F);
    EXPECT_EQ(std::max_element(amplitudes.begin(), amplitudes.end()) - amplitudes.begin(), 7);
    EXPECT_EQ(amplitudes.back(), 1.0F);
}

// The drawing works on a published copy: rebuilding for a new zoom leaves a frame already taken
// (as the OpenGL pass holds it) as it was.
TEST(SampleWaveformViewer, TheDrawingTakesACopyThatLaterChangesLeaveAlone)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/copy.wav";
    WriteWav(path, 1, 44100, 44100, [](int64_t f, int) { return f < 22050 ? 0.9F : 0.1F; });
    Viewer viewer;
    viewer.SetPath(path);
    const auto taken = viewer.mViewer.GetPublishedFrame();
    const std::vector<float> tops = taken->mTops;
    viewer.mViewer.SetZoom(0.25, 0.75);
    viewer.mViewer.setSize(300, 80);
    EXPECT_EQ(taken->mTops, tops);
    EXPECT_EQ(taken->mWidth, 400);
    const auto now = viewer.mViewer.GetPublishedFrame();
    EXPECT_EQ(now->mWidth, 300);
    EXPECT_FLOAT_EQ(now->mTops[0], -0.1F);
}

// Without OpenGL the waveform paints in software: strokes in the curve colour on both sides of
// the centre for a stereo file; an element without colours draws nothing visible.
TEST(SampleWaveformViewer, PaintsInSoftwareWithTheColoursOfItsElement)
{
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/paint.wav";
    WriteWav(path, 2, 44100, 44100, [](int64_t, int c) { return c == 0 ? 0.5F : -0.5F; });

    factorytest::Factory factory;
    const std::string coloured = "<samplewaveformviewer param=\"p1\" curve-color=\"ff20e0a0\" glow-color=\"ff2080ff\"/>";
    for (const std::string& xml : {coloured, std::string("<samplewaveformviewer param=\"p1\"/>")})
    {
        SCOPED_TRACE(xml);
        auto made = factory.Make(xml);
        auto* wave = dynamic_cast<SampleWaveformViewer*>(made.get());
        ASSERT_NE(wave, nullptr);
        const bool visible = xml == coloured;
        EXPECT_EQ(wave->mCurveColour, visible ? kCurve : juce::Colour(0x00000000u));
        EXPECT_EQ(wave->mGlowColour, visible ? kGlow : juce::Colour(0x00000000u));

        // The factory's controllers hold no data: the test drives a viewer of its own with the colours read.
        Viewer viewer;
        viewer.mViewer.mCurveColour = wave->mCurveColour;
        viewer.mViewer.mGlowColour = wave->mGlowColour;
        viewer.mViewer.setSize(200, 100);
        viewer.SetPath(path);
        for (int tick = 0; tick < 11; ++tick)
            viewer.mViewer.timerCallback(SampleWaveformViewer::kAnimationTimer);
        // Amplitude 100 x 0.4: the strokes reach 20 pixels above and below the centre (50).
        viewer.mEvents.clear();
        const std::vector<int> rows = CurveRows(viewer.mViewer, 100);
        // The first drawing after a load announces the zoom, once.
        CurveRows(viewer.mViewer, 100);
        EXPECT_EQ(viewer.mEvents, std::vector<std::string>{"ZoomChanged(1,0)"});
        if (!visible)
        {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_FALSE(rows.empty());
        EXPECT_NEAR(rows.front(), 29, 1);
        EXPECT_NEAR(rows.back(), 70, 1);
    }
}
