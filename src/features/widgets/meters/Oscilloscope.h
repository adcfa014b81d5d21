#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <juce_opengl/juce_opengl.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A steady, triggered picture of an engine feedback stream (element "oscilloscope"). Parameter
// entry 0 carries the stream's in-process handle (8 bytes), entry 1 a list of frequencies in hertz
// (32-bit floats) from which the display period is worked out, so that a chord stands still.
// Every 20 ms the widget resolves the handle again, reads what the engine wrote since the last tick,
// finds a level crossing and resamples one period onto the pixel columns. The stream is never kept
// by address: once its owner unregisters it (engine reload, terminate) the reads stop at once.
// Half a second without sound slows the ticks (see kQuietTickMs); the first sound brings the 20 ms
// back. Message thread only.
class Oscilloscope : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kTickMs = 20;
    // After kQuietTicksBeforeSlowing ticks without sound, the tick comes every kQuietTickMs while
    // the engine writes silence (under the ring's 80 ms: nothing written meanwhile is dropped), and
    // every kStoppedTickMs while it writes nothing at all (the ring then keeps the first 80 ms it
    // writes again). Stopped, the ticks run no timer but come with the frames of the scope's window
    // (a frame up to kFrameSlackMs early counts, FrameInterval.h), which run while anything on the
    // window changes and stop while nothing does; a change of the frequency list (the engine's
    // notes) brings the full pace back at once.
    static constexpr int kQuietTickMs = 60;
    static constexpr int kStoppedTickMs = 250;
    static constexpr int kQuietTicksBeforeSlowing = 25;
    static constexpr int kInitPollMs = 100;
    static constexpr float kDefaultPeriod = 0.02f;
    static constexpr float kMaxPeriod = 0.08f;

    // Polls the stream parameter until a stream is there.
    class InitTimer : public juce::Timer
    {
    public:
        InitTimer(Oscilloscope& inOwner, int32_t inStreamParamId) : mOwner(inOwner), mStreamParamId(inStreamParamId) {}
        ~InitTimer() override { stopTimer(); }
        void timerCallback() override;

    private:
        Oscilloscope& mOwner;
        int32_t mStreamParamId;
    };

    Oscilloscope(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds);
    ~Oscilloscope() override;

    // The factory's creator: the binding, then "zoom" read from the element itself.
    static Oscilloscope* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);
    static void ReadZoom(rapidxml::xml_node<char>* inNode, Oscilloscope& ioScope);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateRelativeChildBounds() override;
    void NotifyVisibilityChanged(bool inShowing) override;
    // One tick, then the pace of the next ones.
    void timerCallback() override;
    // One frame of the scope's window at inNowMs (JUCE's millisecond counter, which wraps): a
    // stopped scope ticks on the first frame at least kStoppedTickMs after its last tick.
    void OnFrame(uint32_t inNowMs);
    // The pace of the ticks in milliseconds, 0 while they are paused or not started.
    int GetTickIntervalMs() const;
    void paint(juce::Graphics& g) override;
    virtual void Paint(juce::Graphics& g);

    // One tick of the 20 ms timer.
    void Tick();
    // The display period from the frequency list (and the sample rate).
    void ComputePeriod();
    // A fractional index into the history where the displayed period starts.
    float FindTrigger() const;
    // One period from inStart onto the display columns.
    void Resample(float inStart);

    bool HasStream() const { return mStreamHandle != 0; }
    uint64_t GetStreamHandle() const { return mStreamHandle; }

    // Settings and state (read by tests and by the OpenGL variant's frame).
    float mZoom = 1.0f;
    float mSampleRate = 44100.0f;
    float mPeriodSeconds = 0.0f;
    int32_t mPeriodSamples = 0;
    std::vector<float> mFrequencies;
    bool mFrequenciesChanged = false;
    float mTriggerPosition = 0.0f;
    uint64_t mSearchStart = 0;
    bool mConsumePending = false;
    bool mPreviousAllZero = false;
    bool mForceRepaint = false;
    int64_t mLastReadTime = 0;
    int32_t mReadCount = 0;
    int32_t mNeededCount = 4;
    std::vector<float> mDisplay;
    std::vector<float> mHistory;
    // Reads and repaints done (ticks that went as far as the trigger).
    uint64_t mRepaints = 0;
    uint64_t mReads = 0;
    // What the last tick read, and the ticks in a row that read no sound.
    enum class Read
    {
        Nothing,
        Silence,
        Sound,
    };
    Read mLastRead = Read::Nothing;
    int32_t mQuietTicks = 0;

    // The clock in nanoseconds (the high-resolution counter; tests inject their own).
    std::function<int64_t()> mNow;
    // Whether the widget is on screen (isShowing; tests may say so without a window).
    std::function<bool()> mIsDisplayed;

protected:
    // Called whenever the display buffer changed (the OpenGL variant publishes a copy).
    virtual void DisplayChanged() {}

private:
    void AttachStream(int32_t inParamId);
    void ReadFeedback();
    int32_t StreamParamId() const;
    int32_t FrequencyParamId() const;
    void SetPeriod(float inSeconds);
    // Starts the ticks at their full pace.
    void StartTicks();
    // Stops the ticks, on the timer or on the frames.
    void StopTicks();
    bool IsTicking() const { return isTimerRunning() || mTicksOnFrames; }

    uint64_t mStreamHandle = 0;
    // Hidden (a closed editor, a hidden page): the tick waits until the scope is shown again.
    bool mHidden = false;
    bool mPausedWhileHidden = false;
    std::vector<float> mScratch;
    std::unique_ptr<InitTimer> mInitTimer;
    // Stopped: the ticks come with the window's frames, from the first frame on.
    bool mTicksOnFrames = false;
    bool mHadFrame = false;
    uint32_t mLastFrameTickMs = 0;
    // Last: detached first, before the state its callback uses.
    juce::VBlankAttachment mFrames{this, [this] { OnFrame(juce::Time::getMillisecondCounter()); }};
};

// The same widget drawn by the view's OpenGL pass with a glow (element "opengl_oscilloscope").
// The pass draws only the copy of the display that the message thread publishes; without an OpenGL
// context the widget paints that copy itself.
class OpenGLOscilloscope : public Oscilloscope
{
public:
    // What one OpenGL drawing needs, made on the message thread.
    struct Frame
    {
        int mWidth = 0;
        int mHeight = 0;
        float mZoom = 1.0f;
        float mScale = 1.0f;
        std::vector<float> mDisplay;
        // The widget's area in the view, origin at the bottom-left (for the OpenGL viewport).
        juce::Rectangle<int> mViewArea;
    };

    // The polylines of the glow, y upwards.
    struct Geometry
    {
        using Line = std::vector<juce::Point<float>>;
        Line mWave, mBandAbove, mBandBelow, mUpperEdge, mLowerEdge, mEnvelopeTop, mEnvelopeBottom, mEnvelopeCentre;
    };

    OpenGLOscilloscope(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       const std::vector<int32_t>& inParamIds);

    static OpenGLOscilloscope* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    void Paint(juce::Graphics& g) override;
    // The OpenGL pass (the context's thread): draws the published frame, nothing else.
    void RenderOpenGLContent() override;

    std::shared_ptr<const Frame> GetPublishedFrame() const;
    static Geometry BuildGeometry(const Frame& inFrame);
    // The frame drawn with juce::Graphics (the view's software path).
    static void PaintFrame(juce::Graphics& g, const Frame& inFrame);

protected:
    void DisplayChanged() override;

private:
    mutable std::mutex mFrameMutex;
    std::shared_ptr<const Frame> mFrame;
};

} // namespace Norvane::JuceNorvaneLib
