// The oscilloscope on a real engine feedback stream: the display period from the frequency list
// (also frequencies above the rate, infinite ones and lists that change size), the trigger, narrow
// widths, the stream going away under the running timer, and the OpenGL variant's published copy.
#include "OscilloscopeTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace scopetest;

namespace {

constexpr float kRate = 44100.0f;
constexpr double kPi = 3.14159265358979323846;

// Writes one tick's worth (20 ms) of a signal into the stream, continuing from sample ioNext.
void WriteTick(FeedbackStream& ioStream, const std::function<float(int64_t)>& inSignal, int64_t& ioNext,
               int inCount = 882)
{
    std::vector<float> block(static_cast<size_t>(inCount));
    for (float& sample : block)
        sample = inSignal(ioNext++);
    ioStream.Write(block.data(), block.size());
}

std::function<float(int64_t)> Sine(double inFrequency, double inOffset, double inAmplitude)
{
    return [=](int64_t i) {
        return static_cast<float>(inOffset + inAmplitude * std::sin(2.0 * kPi * inFrequency * static_cast<double>(i) / kRate + 1.0));
    };
}

// Ticks of 20 ms, each after the stream received what the engine wrote meanwhile.
void PlayTicks(Scope& ioScope, FeedbackStream& ioStream, const std::function<float(int64_t)>& inSignal, int inTicks)
{
    int64_t next = 0;
    for (int tick = 0; tick < inTicks; ++tick)
    {
        WriteTick(ioStream, inSignal, next);
        ioScope.Tick();
    }
}

// A scope attached to a fresh stream at kRate, with its frequency list.
struct AttachedScope
{
    AttachedScope(DataGenerator& ioGenerator, const std::vector<float>& inFrequencies) : mScope(ioGenerator)
    {
        mScope.Attach(mStream.mHandle);
        mScope.SetFrequencies(inFrequencies);
    }
    RegisteredStream mStream{kRate};
    Scope mScope;
};

class OscilloscopeTest : public ::testing::Test
{
protected:
    OscilloscopeTest() { uitest::EnsureJuceGui(); }
    DataGenerator mGenerator;
};

} // namespace

TEST_F(OscilloscopeTest, ThePeriodFollowsTheFrequencyListAndNeverReachesZeroSamples)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* mName;
        std::vector<float> mFrequencies;
        int32_t mSamples;
        float mSeconds;
    } cases[] = {
        {"one note", {100.0f}, 441, 0.01f},
        {"an octave: 1/200 divides 1/100", {100.0f, 200.0f}, 441, 0.01f},
        // Two entries where the list was made for one: the second one must count too.
        {"a list longer than at construction", {200.0f, 100.0f}, 441, 0.01f},
        {"no positive entry keeps 20 ms", {0.0f, -5.0f}, 882, 0.02f},
        {"an empty list keeps 20 ms", {}, 882, 0.02f},
        {"a long period is cut to 80 ms", {10.0f}, 3528, 0.08f},
        {"above the rate: one sample", {50000.0f}, 1, 0.00002f},
        {"an infinite frequency is ignored", {inf}, 882, 0.02f},
        {"not a number is ignored", {std::numeric_limits<float>::quiet_NaN(), 100.0f}, 441, 0.01f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        AttachedScope attached(mGenerator, c.mFrequencies);
        Scope& scope = attached.mScope;
        PlayTicks(scope, attached.mStream.mStream, Sine(100.0, 0.0, 0.5), 12);
        EXPECT_EQ(scope.mWidget->mFrequencies.size(), c.mFrequencies.size());
        EXPECT_EQ(scope.mWidget->mPeriodSamples, c.mSamples);
        EXPECT_NEAR(scope.mWidget->mPeriodSeconds, c.mSeconds, 1e-7f);
        EXPECT_GT(scope.mWidget->mRepaints, 0u) << "the ticks went as far as the drawing";
        for (float v : scope.mWidget->mDisplay)
            ASSERT_TRUE(std::isfinite(v));
    }
}

TEST_F(OscilloscopeTest, TheTriggerIsTheLevelCrossingInTheMiddleOfTheRange)
{
    const struct
    {
        const char* mName;
        std::function<float(int64_t)> mSignal;
        float mThreshold;
        bool mRising;
    } cases[] = {
        {"0.2 to 0.8: the rising 0.5", Sine(100.0, 0.5, 0.3), 0.5f, true},
        {"-0.8 to -0.2: the falling -0.5", Sine(100.0, -0.5, 0.3), -0.5f, false},
        {"around zero: the rising 0", Sine(100.0, 0.0, 0.7), 0.0f, true},
        {"quiet: the rising 0", Sine(100.0, 0.0, 0.0009), 0.0f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        AttachedScope attached(mGenerator, {100.0f});
        Scope& scope = attached.mScope;
        PlayTicks(scope, attached.mStream.mStream, c.mSignal, 3);
        const std::vector<float>& h = scope.mWidget->mHistory;
        const float t = scope.mWidget->mTriggerPosition;
        ASSERT_GT(t, 0.0f);
        const size_t i = static_cast<size_t>(t);
        ASSERT_LT(i + 1, h.size());
        if (c.mRising)
            EXPECT_TRUE(h[i] < c.mThreshold && c.mThreshold <= h[i + 1]) << h[i] << " " << h[i + 1];
        else
            EXPECT_TRUE(h[i] > c.mThreshold && c.mThreshold >= h[i + 1]) << h[i] << " " << h[i + 1];
        const float between = h[i] + (t - static_cast<float>(i)) * (h[i + 1] - h[i]);
        EXPECT_NEAR(between, c.mThreshold, 1e-4f);
    }

    // Without a crossing the period starts at the oldest sample.
    Scope flat(mGenerator);
    flat.mWidget->mHistory.assign(2000, 0.3f);
    EXPECT_EQ(flat.mWidget->FindTrigger(), 0.0f);
}

TEST_F(OscilloscopeTest, NarrowWidgetsDrawWithoutDividingByZero)
{
    for (int width : {0, 1, 2, 10, 14, 15, 200})
    {
        SCOPED_TRACE(width);
        for (bool openGL : {false, true})
        {
            RegisteredStream stream(kRate);
            Scope scope(mGenerator, openGL, width);
            scope.Attach(stream.mHandle);
            scope.SetFrequencies({50000.0f});
            PlayTicks(scope, stream.mStream, Sine(440.0, 0.0, 0.8), 4);
            EXPECT_EQ(scope.mWidget->mDisplay.size(), static_cast<size_t>(width));
            juce::Image image(juce::Image::ARGB, std::max(width, 1), 100, true);
            juce::Graphics g(image);
            scope.mWidget->paint(g);
        }

        // The glow's polylines: each band pairs two lines of equal length, all finite.
        OpenGLOscilloscope::Frame frame;
        frame.mWidth = width;
        frame.mHeight = 100;
        frame.mDisplay.assign(static_cast<size_t>(width), 0.25f);
        const OpenGLOscilloscope::Geometry geometry = OpenGLOscilloscope::BuildGeometry(frame);
        EXPECT_EQ(geometry.mWave.size(), width < 1 ? 0u : static_cast<size_t>(std::max(1, width - 1)));
        EXPECT_EQ(geometry.mBandAbove.size(), geometry.mWave.size());
        EXPECT_EQ(geometry.mUpperEdge.size(), geometry.mWave.size());
        EXPECT_EQ(geometry.mEnvelopeTop.size(), geometry.mEnvelopeCentre.size());
        EXPECT_EQ(geometry.mEnvelopeBottom.size(), geometry.mEnvelopeCentre.size());
        for (const auto* line : {&geometry.mWave, &geometry.mUpperEdge, &geometry.mEnvelopeTop, &geometry.mEnvelopeCentre})
            for (const auto& point : *line)
                ASSERT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
    }
}

TEST_F(OscilloscopeTest, AnUnregisteredStreamIsNoLongerReadAndANewOneIsTakenUp)
{
    auto stream = std::make_unique<RegisteredStream>(kRate);
    Scope scope(mGenerator);
    scope.Attach(stream->mHandle);
    int64_t next = 0;
    WriteTick(stream->mStream, Sine(100.0, 0.0, 0.5), next);
    scope.Tick();
    ASSERT_EQ(scope.mWidget->mReads, 1u);
    const size_t before = scope.mWidget->mHistory.size();
    ASSERT_GT(before, 0u);

    // The owner unregisters the stream (the engine is reloaded, the component terminates) while the
    // widget's timer still runs, then destroys it.
    stream->Unregister();
    WriteTick(stream->mStream, Sine(100.0, 0.0, 0.5), next);
    scope.Tick();
    EXPECT_EQ(scope.mWidget->mReads, 1u) << "an unregistered stream was read";
    stream.reset();
    scope.Tick();
    scope.Tick();
    EXPECT_EQ(scope.mWidget->mReads, 1u);
    EXPECT_LE(scope.mWidget->mHistory.size(), before);

    // The reloaded engine's stream arrives under a new handle.
    RegisteredStream reloaded(48000.0f);
    scope.Attach(reloaded.mHandle);
    EXPECT_EQ(scope.mWidget->mSampleRate, 48000.0f);
    WriteTick(reloaded.mStream, Sine(100.0, 0.0, 0.5), next, 960);
    scope.Tick();
    EXPECT_EQ(scope.mWidget->mReads, 2u);

    // A handle that resolves to nothing (forged, stale) is never read either.
    scope.Attach(reloaded.mHandle + 1000);
    scope.Tick();
    EXPECT_EQ(scope.mWidget->mReads, 2u);
}

// The tick waits while the scope is hidden (its editor closed, its page hidden), also for a stream
// that arrives meanwhile, and starts again from what the stream gives once the scope is shown.
TEST_F(OscilloscopeTest, TheTickWaitsWhileTheScopeIsHidden)
{
    RegisteredStream stream(kRate);
    Scope scope(mGenerator);
    scope.Attach(stream.mHandle);
    ASSERT_TRUE(scope.mWidget->isTimerRunning());
    scope.mWidget->NotifyVisibilityChanged(false);
    EXPECT_FALSE(scope.mWidget->isTimerRunning());
    RegisteredStream reloaded(48000.0f);
    scope.Attach(reloaded.mHandle);
    EXPECT_FALSE(scope.mWidget->isTimerRunning()) << "a stream taken up while hidden";

    scope.mNow += 5'000'000'000;
    scope.mWidget->NotifyVisibilityChanged(true);
    EXPECT_TRUE(scope.mWidget->isTimerRunning());
    EXPECT_EQ(scope.mWidget->mLastReadTime, scope.mNow) << "the hidden time is not read as due samples";
    scope.mWidget->NotifyVisibilityChanged(true);
    EXPECT_TRUE(scope.mWidget->isTimerRunning());
}

// Half a second without sound slows the ticks: to kQuietTickMs while the engine writes silence, to
// kStoppedTickMs while it writes nothing; the first tick that reads sound brings 20 ms back.
TEST_F(OscilloscopeTest, TheTicksSlowWithoutSoundAndTheFirstSoundBringsBackTheFullPace)
{
    const struct
    {
        const char* mName;
        bool mWritesSilence;
        int mSlowMs;
    } cases[] = {
        {"the engine writes nothing", false, Oscilloscope::kStoppedTickMs},
        {"the engine writes silence", true, Oscilloscope::kQuietTickMs},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        AttachedScope attached(mGenerator, {100.0f});
        Scope& scope = attached.mScope;
        FeedbackStream& stream = attached.mStream.mStream;
        Oscilloscope& widget = *scope.mWidget;
        ASSERT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs);
        int64_t next = 0;
        // One timer tick after inMs of the engine writing inSignal (or nothing).
        auto tick = [&](const std::function<float(int64_t)>& inSignal, bool inWrite, int inMs) {
            if (inWrite)
                WriteTick(stream, inSignal, next, static_cast<int>(kRate) * inMs / 1000);
            scope.mNow += int64_t{inMs} * 1'000'000;
            widget.timerCallback();
        };
        const auto silence = [](int64_t) { return 0.0f; };
        for (int i = 1; i < Oscilloscope::kQuietTicksBeforeSlowing; ++i)
            tick(silence, c.mWritesSilence, Oscilloscope::kTickMs);
        EXPECT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs) << "not yet half a second";
        tick(silence, c.mWritesSilence, Oscilloscope::kTickMs);
        EXPECT_EQ(widget.GetTickIntervalMs(), c.mSlowMs);
        // Stopped, no timer runs: the window's frames bring the ticks.
        EXPECT_EQ(widget.isTimerRunning(), c.mWritesSilence);
        tick(silence, c.mWritesSilence, c.mSlowMs);
        EXPECT_EQ(widget.GetTickIntervalMs(), c.mSlowMs);

        const uint64_t repaints = widget.mRepaints;
        tick(Sine(100.0, 0.0, 0.5), true, c.mSlowMs);
        EXPECT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs);
        EXPECT_TRUE(widget.isTimerRunning());
        EXPECT_GT(widget.mRepaints, repaints) << "the sound read at the slow pace is drawn";
    }
}

// Stopped, the scope ticks on the first frame of its window at least the stopped pace (less a
// little slack) after the last tick, whatever the frames' own pace; frames do nothing otherwise.
// A new frequency list puts it back on its timer.
TEST_F(OscilloscopeTest, AStoppedScopeTicksOnItsWindowsFramesUntilSoundComes)
{
    AttachedScope attached(mGenerator, {100.0f});
    Scope& scope = attached.mScope;
    Oscilloscope& widget = *scope.mWidget;
    uint32_t nowMs = 0xFFFFFF00u; // the counter wraps on the way
    auto frame = [&](uint32_t inStepMs) {
        nowMs += inStepMs;
        scope.mNow += int64_t{inStepMs} * 1'000'000;
        const uint64_t reads = widget.mReads;
        widget.OnFrame(nowMs);
        return widget.mReads > reads;
    };
    EXPECT_FALSE(frame(16)) << "ticking on the timer";
    for (int i = 0; i < Oscilloscope::kQuietTicksBeforeSlowing; ++i)
    {
        scope.mNow += int64_t{Oscilloscope::kTickMs} * 1'000'000;
        widget.timerCallback();
    }
    ASSERT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kStoppedTickMs);

    EXPECT_FALSE(frame(16)) << "the first frame starts counting";
    int ticks = 0;
    for (int i = 0; i < 60; ++i) // about a second of 60 Hz frames
        ticks += frame(16) ? 1 : 0;
    EXPECT_EQ(ticks, 4) << "every 15th frame";
    ticks = 0;
    for (int i = 0; i < 10; ++i) // a second of an idle window's 100 ms frames
        ticks += frame(100) ? 1 : 0;
    EXPECT_EQ(ticks, 3) << "every third frame";
    EXPECT_TRUE(frame(1000)) << "a late frame";

    int64_t next = 0;
    WriteTick(attached.mStream.mStream, Sine(100.0, 0.0, 0.5), next, static_cast<int>(kRate) / 4);
    EXPECT_TRUE(frame(Oscilloscope::kStoppedTickMs));
    EXPECT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs);
    EXPECT_TRUE(widget.isTimerRunning());
    EXPECT_FALSE(frame(Oscilloscope::kStoppedTickMs)) << "back on the timer";

    // Hidden, it neither ticks on frames nor on the timer; shown, it starts again at full pace.
    for (int i = 0; i < Oscilloscope::kQuietTicksBeforeSlowing; ++i)
    {
        scope.mNow += int64_t{Oscilloscope::kTickMs} * 1'000'000;
        widget.timerCallback();
    }
    ASSERT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kStoppedTickMs);
    widget.NotifyVisibilityChanged(false);
    EXPECT_EQ(widget.GetTickIntervalMs(), 0);
    frame(16);
    EXPECT_FALSE(frame(Oscilloscope::kStoppedTickMs));
    widget.NotifyVisibilityChanged(true);
    EXPECT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs);

    // Stopped, a change of the frequency list (the engine's notes changed) brings the full pace
    // back at once: the window's frames stop while nothing on it changes.
    for (int i = 0; i < Oscilloscope::kQuietTicksBeforeSlowing; ++i)
    {
        scope.mNow += int64_t{Oscilloscope::kTickMs} * 1'000'000;
        widget.timerCallback();
    }
    ASSERT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kStoppedTickMs);
    scope.SetFrequencies({220.0f});
    EXPECT_EQ(widget.GetTickIntervalMs(), Oscilloscope::kTickMs);
    EXPECT_TRUE(widget.isTimerRunning());
}

TEST_F(OscilloscopeTest, TheOpenGLVariantPublishesACopyOfTheDisplay)
{
    RegisteredStream stream(kRate);
    Scope scope(mGenerator, true, 120);
    auto& widget = static_cast<OpenGLOscilloscope&>(*scope.mWidget);
    ASSERT_TRUE(widget.UsesOpenGL());
    ASSERT_NE(widget.GetPublishedFrame(), nullptr) << "the layout publishes a first frame";
    scope.Attach(stream.mHandle);
    scope.SetFrequencies({100.0f});
    PlayTicks(scope, stream.mStream, Sine(100.0, 0.0, 0.5), 3);
    const std::shared_ptr<const OpenGLOscilloscope::Frame> frame = widget.GetPublishedFrame();
    ASSERT_EQ(frame->mWidth, 120);
    EXPECT_EQ(frame->mDisplay, widget.mDisplay);
    EXPECT_NE(frame->mDisplay, std::vector<float>(120, 0.0f));

    // Later changes of the widget do not reach a frame the OpenGL pass may be drawing.
    const std::vector<float> drawn = frame->mDisplay;
    widget.setBounds(0, 0, 60, 100);
    EXPECT_EQ(frame->mDisplay, drawn);
    EXPECT_EQ(widget.GetPublishedFrame()->mWidth, 60);
    EXPECT_EQ(widget.GetPublishedFrame()->mDisplay.size(), 60u);
}
