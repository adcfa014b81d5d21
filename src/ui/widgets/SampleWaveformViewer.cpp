/*
 * Turns the audio file named by a bound parameter into drawable points or columns and paints them
 * through OpenGL and juce::Graphics. A parameter change stores the path and starts a timer; its
 * tick reads the samples, restarts the grow-in and rebuilds the display data. Zoom, size, position
 * and animation steps all end in Publish, which swaps in a new Frame under a mutex. Both drawing
 * routes work from that frame, so the OpenGL thread stays off the vectors being rebuilt. After a
 * load, whichever route draws first takes the pending zoom announcement.
 */
#include "widgets/SampleWaveformViewer.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NColour.h"
#include "WidePath.h"
#include "widgets/BoundController.h"
#include "widgets/OpenGLDrawing.h"

#include <juce_opengl/juce_opengl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace {

// One step below zero, so the first tick lands at progress 0 with the waveform still flat. About
// eleven steps of 0.1 reach 1, which at 33 ms each takes roughly a third of a second.
constexpr float kGrowStart = -0.1f;
constexpr float kGrowStep = 0.1f;
// Counted in frames, not floats: a full stereo read fills 1024 floats.
constexpr sf_count_t kReadChunkFrames = 512;
// What the first read reserves at most: a header may claim more frames than the file holds.
constexpr size_t kMaxReservedFrames = size_t{1} << 22;

float Clamp1(float inValue)
{
    return std::clamp(inValue, -1.0f, 1.0f);
}

void GlColour(juce::Colour inColour, juce::uint8 inAlpha)
{
    SetGLColour(inColour.withAlpha(inAlpha));
}

// The centre line's alpha: half the curve's, rounded.
juce::uint8 HalfAlpha(juce::Colour inColour)
{
    // lround takes halves away from zero: an alpha of 255 gives 127.5 and becomes 128.
    return static_cast<juce::uint8>(std::min(std::lround(inColour.getAlpha() * 0.5), 255L));
}

// The drawing loops index mBottoms with positions from mTops, so unequal sizes must not get
// through. Two empty vectors pass and the loops simply run zero times.
bool DrawsColumns(const SampleWaveformViewer::Frame& inFrame)
{
    return !inFrame.mPointMode && inFrame.mTops.size() == inFrame.mBottoms.size();
}

// The measures of a frame's drawing: the centre line, the waveform's and the glow's heights,
// the line width.
struct FrameMeasures
{
    // A height of 200 at full amplitude gives a centre of 100, a waveform from 20 to 180 and a
    // glow of 10. The glow is scaled by the amplitude as well, so it grows in together with the
    // curve.
    explicit FrameMeasures(const SampleWaveformViewer::Frame& inFrame)
        : mWidth(static_cast<float>(inFrame.mWidth))
        , mCentre(static_cast<float>(inFrame.mHeight) / 2.0f)
        , mAmplitude(static_cast<float>(inFrame.mHeight) * inFrame.mAmplitude * 0.4f)
        , mGlow(static_cast<float>(inFrame.mHeight) * inFrame.mAmplitude * 0.05f)
        , mLineWidth(2.0f * inFrame.mLineScale)
    {
    }
    // The height of a value of [-1, 1] (up negative).
    float Y(float inValue) const { return mAmplitude * inValue + mCentre; }

    float mWidth;
    float mCentre;
    float mAmplitude;
    float mGlow;
    float mLineWidth;
};

// The OpenGL pass's drawing of a frame (context current, projection set to the widget's pixels).
void DrawFrameOpenGL(const SampleWaveformViewer::Frame& inFrame)
{
    using namespace juce::gl;
    const FrameMeasures m(inFrame);
    const float width = m.mWidth;
    const float centre = m.mCentre;
    const float glow = m.mGlow;
    const float lineWidth = m.mLineWidth;
    const juce::Colour curve = inFrame.mCurveColour;
    const juce::Colour glowColour = inFrame.mGlowColour;
    const auto y = [&m](float inValue) { return m.Y(inValue); };

    glEnable(GL_LINE_SMOOTH);
    glLineWidth(lineWidth * 0.5f);
    GlColour(curve, HalfAlpha(curve));
    glBegin(GL_LINES);
    glVertex2f(0.0f, centre);
    glVertex2f(width, centre);
    glEnd();

    glLineWidth(lineWidth);
    GlColour(curve, curve.getAlpha());
    if (inFrame.mPointMode)
    {
        for (const auto& polyline : inFrame.mPolylines)
        {
            // A strip needs two points. Each polyline gets its own strip, otherwise a line would
            // join the end of one channel to the start of the next.
            if (polyline.size() < 2)
                continue;
            glBegin(GL_LINE_STRIP);
            for (const auto& point : polyline)
                glVertex2f(point.x, y(point.y));
            glEnd();
        }
    }
    else if (DrawsColumns(inFrame))
    {
        // One strip zigzags through top and bottom of each column, so the link from one column's
        // bottom to the next one's top closes gaps on steep passages.
        glBegin(GL_LINE_STRIP);
        for (size_t i = 0; i < inFrame.mTops.size(); ++i)
        {
            // The extra pixel at either end keeps a silent column visible: with top and bottom
            // equal the stroke is still two pixels high.
            glVertex2f(static_cast<float>(i), y(inFrame.mTops[i]) - 1.0f);
            glVertex2f(static_cast<float>(i), y(inFrame.mBottoms[i]) + 1.0f);
        }
        glEnd();
    }
    // Smoothing ends before the glow, because the column glow below is made of lines too.
    glDisable(GL_LINE_SMOOTH);

    if (inFrame.mPointMode)
    {
        glBegin(GL_QUADS);
        for (const auto& polyline : inFrame.mPolylines)
        {
            // Starting at 1 pairs each point with its predecessor; a polyline of no or one point
            // yields no quad, so no size test is needed here.
            for (size_t i = 1; i < polyline.size(); ++i)
            {
                const juce::Point<float> p(polyline[i - 1].x, y(polyline[i - 1].y));
                const juce::Point<float> q(polyline[i].x, y(polyline[i].y));
                for (const float side : {glow, -glow})
                {
                    // The colour is set per vertex: the edge on the curve is faintly visible, the
                    // outer edge fully transparent, and OpenGL blends between them. The four
                    // vertices must go round the quad in this order, or it would cross itself.
                    GlColour(glowColour, 0x33);
                    glVertex2f(p.x, p.y);
                    glVertex2f(q.x, q.y);
                    GlColour(glowColour, 0);
                    glVertex2f(q.x, q.y + side);
                    glVertex2f(p.x, p.y + side);
                }
            }
        }
        glEnd();
    }
    else if (DrawsColumns(inFrame))
    {
        glBegin(GL_LINES);
        for (size_t i = 0; i < inFrame.mTops.size(); ++i)
        {
            const auto x = static_cast<float>(i);
            const float top = y(inFrame.mTops[i]) - 1.0f;
            const float bottom = y(inFrame.mBottoms[i]) + 1.0f;
            // Vertices pair up into two lines, top to above it and below the bottom up to the
            // bottom. The transparent colour stays set for the two outer vertices in the middle.
            GlColour(glowColour, 0x19);
            glVertex2f(x, top);
            GlColour(glowColour, 0);
            glVertex2f(x, top - glow);
            glVertex2f(x, bottom + glow);
            GlColour(glowColour, 0x19);
            glVertex2f(x, bottom);
        }
        glEnd();
    }
}

} // namespace

// The token in mAlive holds this object's address for calls posted from the OpenGL thread; the
// destructor empties it. The -1 at the end is a dummy, as UpdateViewFromModel ignores the id.
SampleWaveformViewer::SampleWaveformViewer(const std::string& inName,
                                           DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                           int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
    , mFrame(std::make_shared<Frame>())
    , mAlive(std::make_shared<std::atomic<SampleWaveformViewer*>>(this))
{
    mUsesOpenGL = true;
    SmartComponent::RegisterSignal<void(double, double)>("ZoomChanged", &mZoomChanged);
    SmartComponent::RegisterSignal<void(double)>("LengthChanged", &mLengthChanged);
    SmartComponent::RegisterSignal<void(int)>("SampleLength", &mSampleLength);
    SmartComponent::RegisterSignal<void(int)>("EmptySample", &mEmptySample);
    SmartComponent::RegisterSlot<void(double, double)>("NewZoom", [this](double inRange, double inStart) { SetZoom(inRange, inStart); });
    // A path already set when the editor is built is loaded on the first timer tick.
    UpdateViewFromModel(-1);
}

SampleWaveformViewer::~SampleWaveformViewer()
{
    // Cleared before anything else, so a zoom announcement still queued finds null and does
    // nothing.
    mAlive->store(nullptr);
    stopTimer(kLoadTimer);
    stopTimer(kAnimationTimer);
    ExpireSlotConnections();
}

void SampleWaveformViewer::GetSampleWaveformViewerAttribute(rapidxml::xml_node<char>* inNode,
                                                            SampleWaveformViewer* ioViewer,
                                                            DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const juce::Colour unset(0x00000000u);
    ioViewer->mCurveColour = NColour::GetColourAttribute("curve-color", inNode, style, unset, ioContext);
    ioViewer->mGlowColour = NColour::GetColourAttribute("glow-color", inNode, style, unset, ioContext);
    // The drawing reads colours from the published frame, so setting the members alone would
    // change nothing on screen until the next Publish.
    ioViewer->Publish();
}

void SampleWaveformViewer::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const ParamDataView data = controller->GetData();
    std::string text;
    // Missing or empty data leaves the text empty, which then counts as no path.
    if (data.mData != nullptr && data.mSize > 0)
        text.assign(static_cast<const char*>(data.mData), data.mSize);
    // The path parameter is a fixed block padded with zeros: the path ends at the first zero, and
    // a block of zeros is no path.
    text.resize(std::min(text.size(), text.find('\0')));
    // Without a zero in the block, find gives npos, the largest size_t, and the resize keeps the
    // full text. Eight bytes holding "a.wav" and three zeros are cut to five.
    mPath = ToWidePath(text);
    // Sent at once, before the load: it tells whether a path is set, not whether the file can be
    // read.
    mEmptySample(mPath.empty() ? 1 : 0);
    // The load waits for the next tick: once per burst of changes, never inside the notification.
    if (!isTimerRunning(kLoadTimer))
        startTimer(kLoadTimer, 0);
}

void SampleWaveformViewer::timerCallback(int inTimerId)
{
    Guard("timerCallback", [&] {
        if (inTimerId == kLoadTimer)
        {
            // Timers repeat until stopped. Stopping first also lets a path change that arrives
            // during the load start the timer anew.
            stopTimer(kLoadTimer);
            // An unchanged path is not read again. Since mLoadedPath is set before the load, this
            // also holds for a file that failed: it is not retried until a different path has come
            // between.
            if (mPath == mLoadedPath)
                return;
            mDirty = true;
            mLoadedPath = mPath;
            if (LoadSample(mLoadedPath))
            {
                mAnnounceZoom = true;
                // Also restarts a grow-in that is still running from an earlier load; its timer is
                // then left to tick on.
                mGrowProgress = kGrowStart;
                // The waveform grows from nothing on the next ticks.
                mAmplitude = 0.0f;
                if (!isTimerRunning(kAnimationTimer))
                    startTimer(kAnimationTimer, kAnimationIntervalMs);
            }
            // A failed load shows nothing: the display follows the samples either way.
            BuildDisplayData();
            repaint();
            return;
        }
        if (inTimerId == kAnimationTimer)
        {
            mGrowProgress += kGrowStep;
            const float rest = 1.0f - mGrowProgress;
            // Eases out with a slight overshoot: progress 0 gives 0, 0.5 gives about 0.958, 0.7
            // about 1.013, and 1 gives 1.
            mAmplitude = 1.0f - (rest * rest * rest - std::sin(rest * 3.1415927f) * rest * 0.16666667f);
            // Summed float steps may miss 1 by a little, so the end is tested with >= and the
            // amplitude set to exactly 1.
            if (mGrowProgress >= 1.0f)
            {
                mAmplitude = 1.0f;
                stopTimer(kAnimationTimer);
            }
            // An animation step changes just the amplitude, so the display data is published again
            // without being rebuilt from the samples.
            Publish();
            repaint();
        }
    });
}

bool SampleWaveformViewer::OpenSampleFile(const std::u16string& inPath, SampleFile& ioFile)
{
    return ioFile.Open(inPath, GetLibSndFile().mWideOpen);
}

double SampleWaveformViewer::ReadSampleFrames(const std::u16string& /*inPath*/, SampleFile& ioFile,
                                              std::vector<std::vector<float>>& outChannels)
{
    // Emptied first, so that the early returns below leave no samples of an earlier file.
    outChannels.clear();
    const SF_INFO& info = ioFile.GetInfo();
    // The channel limit also guards the read buffer, which has room for kMaxChannels floats per
    // frame.
    if (!ioFile.IsOpen() || info.channels < 1 || info.channels > kMaxChannels)
        return 0.0;
    const LibSndFile& library = GetLibSndFile();
    if (!library.mReadFloatFrames)
        return 0.0;
    const auto channels = static_cast<size_t>(info.channels);
    outChannels.assign(channels, {});
    // A negative count must become 0 before the cast, or it would turn into a huge unsigned
    // number.
    const size_t expected = info.frames > 0 ? static_cast<size_t>(info.frames) : 0;
    for (auto& channel : outChannels)
        channel.reserve(std::min(expected, kMaxReservedFrames));
    // Until the data ends: the frames the file really holds count, whatever its header says.
    std::array<float, kReadChunkFrames * kMaxChannels> buffer{};
    while (true)
    {
        const sf_count_t read = library.mReadFloatFrames(ioFile.GetHandle(), buffer.data(), kReadChunkFrames);
        // Zero marks the end of the data; a negative result ends the loop as well, keeping what
        // was read so far.
        if (read <= 0)
            break;
        // Frames arrive interleaved and are split by channel: in a stereo file, frame 3 of channel
        // 1 sits at index 3 * 2 + 1 = 7.
        for (sf_count_t frame = 0; frame < read; ++frame)
            for (size_t c = 0; c < channels; ++c)
                outChannels[c].push_back(buffer[static_cast<size_t>(frame) * channels + c]);
    }
    return static_cast<double>(outChannels.front().size());
}

void SampleWaveformViewer::LogLoadFailure(const std::u16string& inPath, const std::string& inReason) const
{
    std::string path = FromWidePath(inPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    NLOG("internal", kLogError, "Failed to read file ", path, " with error: ", inReason);
}

// On success the samples are replaced, the zoom is reset to the full sample and the signals go
// out; rebuilding the display data is left to the caller. Each false return leaves no channels and
// a length of 0, so the next rebuild shows nothing.
bool SampleWaveformViewer::LoadSample(const std::u16string& inPath)
{
    if (inPath.empty())
    {
        mChannels.clear();
        mPath.clear();
        mLength = 0.0;
        return false;
    }
    std::string failure;
    try
    {
        if (OpenSampleFile(inPath, mFile))
        {
            const SF_INFO& info = mFile.GetInfo();
            // The rate must be positive because the length in seconds is divided by it below.
            if (info.channels >= 1 && info.channels <= kMaxChannels && info.samplerate > 0)
            {
                // A negative frame count is treated like an empty path: state cleared, nothing
                // logged.
                if (info.frames < 0)
                {
                    mChannels.clear();
                    mPath.clear();
                    mLength = 0.0;
                    return false;
                }
                const double rate = info.samplerate;
                mLength = ReadSampleFrames(inPath, mFile, mChannels);
                mZoomStart = 0.0;
                mZoomEnd = 1.0;
                mAnnounceZoom = true;
                mDirty = true;
                // The members are set before the first signal, so a receiver that answers at once
                // with a new zoom works on the new sample. The zoom goes out as range, then start.
                mZoomChanged(1.0, 0.0);
                // In seconds, while mSampleLength gets frames: 88200 frames at 44100 Hz send 2.0
                // here and 88200 there.
                mLengthChanged(mLength / rate);
                mSampleLength(static_cast<int>(mLength));
                return true;
            }
            if (info.samplerate <= 0)
                failure = "sample rate " + std::to_string(info.samplerate);
        }
        const LibSndFile& library = GetLibSndFile();
        // Asked with a null handle, since a failed open leaves none to ask. A reason already found
        // above takes precedence.
        if (failure.empty() && library.mErrorText)
            if (const char* text = library.mErrorText(nullptr))
                failure = text;
    }
    catch (const std::exception& e)
    {
        // The audio-file library is missing: nothing can be shown.
        failure = e.what();
    }
    if (!failure.empty())
        LogLoadFailure(inPath, failure);
    // The previous file's samples go too, so the display cannot show them under the new path.
    mChannels.clear();
    mLength = 0.0;
    return false;
}

void SampleWaveformViewer::SetZoom(double inRange, double inStart)
{
    // std::clamp passes NaN through, because it compares false with both limits, and it would then
    // reach the index arithmetic.
    if (!std::isfinite(inRange) || !std::isfinite(inStart))
        return;
    // The stretch stays within the sample: no column or point reads before its first frame or
    // after its last.
    mZoomStart = std::clamp(inStart, 0.0, 1.0);
    // A range of 0.5 from 0.8 is cut to [0.8, 1.0]. A negative range collapses to an empty stretch
    // at the start.
    mZoomEnd = std::clamp(mZoomStart + inRange, mZoomStart, 1.0);
    mDirty = true;
    BuildDisplayData();
}

void SampleWaveformViewer::BuildDisplayData()
{
    mDirty = false;
    const int width = getWidth();
    // The first channel speaks for all: ReadSampleFrames appends to every channel once per frame,
    // so their sizes match.
    const size_t frames = mChannels.empty() ? 0 : mChannels.front().size();
    if (width < 1 || frames == 0)
    {
        mPolylines.clear();
        mBottoms.clear();
        mTops.clear();
        Publish();
        return;
    }
    const auto w = static_cast<double>(width);
    // ReadSampleFrames can be overridden, so its answer is capped by the samples actually stored;
    // all indices below derive from this length.
    const double length = std::min(mLength, static_cast<double>(frames));
    const double start = mZoomStart * length;
    const double visible = (mZoomEnd - mZoomStart) * length;

    // On 800 pixels, 600 visible frames become a polyline, while 8000 become columns of 10 frames
    // each.
    if (visible <= w)
    {
        mPointMode = true;
        mBottoms.clear();
        mTops.clear();
        if (visible <= 1.0)
        {
            // One frame or less: a flat line at the centre.
            mPolylines.assign(1, {{0.0f, 0.0f}, {static_cast<float>(w), 0.0f}});
            Publish();
            return;
        }
        mPolylines.assign(mChannels.size(), {});
        const auto first = static_cast<size_t>(start);
        const double step = w / visible;
        // Between -1 and 0, moving the first point left of the edge when the visible count has a
        // fraction. With 100.5 frames on 201 pixels the step is 2 and the first points lie at x =
        // -1 and x = 1.
        const double offset = std::floor(visible) - visible;
        for (size_t c = 0; c < mChannels.size(); ++c)
        {
            const std::vector<float>& samples = mChannels[c];
            auto& points = mPolylines[c];
            points.reserve(static_cast<size_t>(std::ceil(visible)) + 1);
            for (size_t i = 0; first + i < frames; ++i)
            {
                const auto x = static_cast<float>((static_cast<double>(i) + offset) * step);
                // Negated because y grows downwards. The point is added before the edge test, so
                // the line runs up to or across the right edge instead of stopping short of it.
                points.emplace_back(x, -Clamp1(samples[first + i]));
                if (!(x < static_cast<float>(w)))
                    break;
            }
            // Samples that end early: the last point stretches past the right edge.
            if (!points.empty() && points.back().x < static_cast<float>(w))
                points.back().x = static_cast<float>(w + 1.0);
        }
        Publish();
        return;
    }

    mPointMode = false;
    mPolylines.clear();
    const double perColumn = visible / w;
    // One less than the width, matching the OpenGL projection, which spans 0 to width - 1.
    const auto columns = static_cast<size_t>(width - 1);
    mTops.assign(columns, 0.0f);
    mBottoms.assign(columns, 0.0f);
    const double last = length - 1.0;
    for (size_t i = 0; i < columns; ++i)
    {
        // Each column starts one frame before its share: neighbours overlap by a frame.
        const double a = std::max(static_cast<double>(i) * perColumn + start - 1.0, 0.0);
        // With 10 frames per column from the start, column 0 reads frames 0 to 9 and column 1
        // reads 9 to 19; the end is exclusive.
        const double b = static_cast<double>(i + 1) * perColumn + start;
        // Columns past the last frame keep their 0, a flat stroke at the centre.
        if (std::min(b, last) < a)
            break;
        const auto from = static_cast<size_t>(std::min(a, last));
        const auto to = static_cast<size_t>(std::min(b, last));
        float lowest = std::numeric_limits<float>::max();
        // lowest() is the most negative float; min() would be the smallest positive one and spoil
        // an all-negative column.
        float highest = std::numeric_limits<float>::lowest();
        for (const std::vector<float>& samples : mChannels)
        {
            // The first frame is read outside the loop, so even a column with from equal to to has
            // real extremes.
            lowest = std::min(lowest, samples[from]);
            highest = std::max(highest, samples[from]);
            for (size_t k = from + 1; k < to; ++k)
            {
                lowest = std::min(lowest, samples[k]);
                highest = std::max(highest, samples[k]);
            }
        }
        // Negating swaps the roles: samples between -0.2 and 0.7 give a top of -0.7 and a bottom
        // of 0.2.
        mTops[i] = Clamp1(-highest);
        mBottoms[i] = Clamp1(-lowest);
    }
    Publish();
}

void SampleWaveformViewer::Publish()
{
    // A fresh frame is filled before the lock is taken, which then covers little more than the
    // pointer swap. A drawing still holding the old frame keeps it alive and unchanged.
    auto frame = std::make_shared<Frame>();
    frame->mWidth = getWidth();
    frame->mHeight = getHeight();
    frame->mPointMode = mPointMode;
    frame->mPolylines = mPolylines;
    frame->mBottoms = mBottoms;
    frame->mTops = mTops;
    frame->mAmplitude = mAmplitude;
    frame->mCurveColour = mCurveColour;
    frame->mGlowColour = mGlowColour;
    DeclarativeUI::ViewRenderState* state = GetRenderState();
    frame->mLineScale = state && state->mScale > 0.0f ? state->mScale : 1.0f;
    frame->mViewArea = GetOpenGLViewArea(*this, state ? state->mRootComponent : nullptr);
    std::lock_guard<std::mutex> lock(mFrameMutex);
    mFrame = std::move(frame);
}

std::shared_ptr<const SampleWaveformViewer::Frame> SampleWaveformViewer::GetPublishedFrame() const
{
    std::lock_guard<std::mutex> lock(mFrameMutex);
    return mFrame;
}

void SampleWaveformViewer::UpdateRelativeChildBounds()
{
    // The widget has no children to place: a new size only needs new display data.
    mDirty = true;
    BuildDisplayData();
}

void SampleWaveformViewer::moved()
{
    SmartComponent::moved();
    // A move changes the view area but no column or point, so publishing is enough.
    Publish();
}

void SampleWaveformViewer::AnnounceZoom()
{
    // An empty stretch is not announced.
    if (mZoomEnd != mZoomStart)
        mZoomChanged(mZoomEnd - mZoomStart, mZoomStart);
}

void SampleWaveformViewer::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    // Painted with the components in both strategies: with a context, the view lays the
    // components' picture over its OpenGL pass, so this is what shows there too.
    if (mDirty)
        BuildDisplayData();
    if (const auto frame = GetPublishedFrame())
        PaintFrame(g, *frame);
    // The exchange hands the announcement to one taker, even when this and the OpenGL thread draw
    // at the same moment.
    if (mAnnounceZoom.exchange(false))
        AnnounceZoom();
}

void SampleWaveformViewer::PaintFrame(juce::Graphics& g, const Frame& inFrame)
{
    if (inFrame.mWidth < 2 || inFrame.mHeight < 1)
        return;
    const FrameMeasures m(inFrame);
    const float width = m.mWidth;
    const float centre = m.mCentre;
    const float glow = m.mGlow;
    const float lineWidth = m.mLineWidth;
    const auto y = [&m](float inValue) { return m.Y(inValue); };

    g.setColour(inFrame.mCurveColour.withAlpha(HalfAlpha(inFrame.mCurveColour)));
    g.drawLine(0.0f, centre, width, centre, lineWidth * 0.5f);

    if (inFrame.mPointMode)
    {
        juce::Path path;
        for (const auto& polyline : inFrame.mPolylines)
        {
            if (polyline.size() < 2)
                continue;
            // All channels share one path as separate sub-paths, so each stroke below covers them
            // together.
            path.startNewSubPath(polyline.front().x, y(polyline.front().y));
            for (size_t i = 1; i < polyline.size(); ++i)
                path.lineTo(polyline[i].x, y(polyline[i].y));
        }
        // The glow: a wide, faint band along the line, then a narrower, stronger one.
        g.setColour(inFrame.mGlowColour.withAlpha(static_cast<juce::uint8>(0x19)));
        // At a line width of 2 and a glow of 10 the bands are 22 and 12 pixels wide; where they
        // overlap their faint alphas build up.
        g.strokePath(path, juce::PathStrokeType(lineWidth + 2.0f * glow));
        g.setColour(inFrame.mGlowColour.withAlpha(static_cast<juce::uint8>(0x19)));
        g.strokePath(path, juce::PathStrokeType(lineWidth + glow));
        g.setColour(inFrame.mCurveColour);
        g.strokePath(path, juce::PathStrokeType(lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        return;
    }
    if (!DrawsColumns(inFrame))
        return;
    // One stroke per column, from its top to its bottom, with the glow above and below it.
    g.setColour(inFrame.mGlowColour.withAlpha(static_cast<juce::uint8>(0x19)));
    // The glow gets a full pass of its own before the curve, since strokes wider than a column
    // would otherwise be tinted by the next column's glow.
    for (size_t i = 0; i < inFrame.mTops.size(); ++i)
    {
        const float top = y(inFrame.mTops[i]) - 1.0f;
        const float bottom = y(inFrame.mBottoms[i]) + 1.0f;
        g.fillRect(static_cast<float>(i), top - glow, 1.0f, bottom - top + 2.0f * glow);
    }
    g.setColour(inFrame.mCurveColour);
    for (size_t i = 0; i < inFrame.mTops.size(); ++i)
    {
        const float top = y(inFrame.mTops[i]) - 1.0f;
        const float bottom = y(inFrame.mBottoms[i]) + 1.0f;
        // Centred on the middle of the pixel column: at a line width of 2, column 10 covers 9.5 to
        // 11.5.
        g.fillRect(static_cast<float>(i) - lineWidth * 0.5f + 0.5f, top, lineWidth, bottom - top);
    }
}

void SampleWaveformViewer::RenderOpenGLContent()
{
    using namespace juce::gl;
    // The context's thread: only the published frame is read, never the widget's own state.
    try
    {
        const std::shared_ptr<const Frame> frame = GetPublishedFrame();
        // A width of 1 would make the projection's right edge 0 and its range empty.
        if (!frame || frame->mWidth < 2 || frame->mHeight < 1)
            return;
        DeclarativeUI::ViewRenderState* state = GetRenderState();
        const bool ownViewport = state && !frame->mViewArea.isEmpty();
        if (ownViewport)
            state->PushViewport(frame->mViewArea);
        const double right = frame->mWidth - 1;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is the height and top is 0, so y grows downwards as in the components and both
        // routes can share FrameMeasures.
        glOrtho(0.0, right, frame->mHeight, 0.0, -right, 0.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        DrawFrameOpenGL(*frame);
        if (ownViewport)
            state->PopViewport();
        if (mAnnounceZoom.exchange(false))
        {
            // Signals belong to the message thread.
            std::weak_ptr<std::atomic<SampleWaveformViewer*>> alive = mAlive;
            // The call may run after the widget is gone, so it captures the weak token instead of
            // this and checks both the token and the pointer in it.
            juce::MessageManager::callAsync([alive] {
                if (const auto token = alive.lock())
                    if (SampleWaveformViewer* viewer = token->load())
                        viewer->AnnounceZoom();
            });
        }
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in the waveform's OpenGL drawing: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in the waveform's OpenGL drawing");
    }
}

} // namespace Norvane::JuceNorvaneLib
