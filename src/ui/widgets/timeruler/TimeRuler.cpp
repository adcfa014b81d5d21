/*
 * Draws a horizontal ruler that can be scrolled and zoomed by dragging, either in units of time or
 * in musical ticks grouped into bars. The component itself is made wider than its visible part:
 * zooming changes its width, scrolling moves its left edge to zero or below, and an anchor keeps
 * the grabbed point in place. Changes of zoom are sent out through signals and can come in through
 * slots. SyncedTimeRuler reuses this movement but reads the maximum time as a count of ticks, and
 * two subclasses take their resolution or their mode from parameters. Layout changes must reach
 * OnLayoutChanged, which recomputes the ticks and labels that fit.
 */
#include "widgets/timeruler/TimeRuler.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ControlUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kLocation = "jucenorvanelib/src/widgets/TimeRuler";
// Must stay in ascending order: ComputeTickSteps takes the first entry that is wide enough as the
// minor step and the next one as the major step.
constexpr float kSteps[] = {0.125f, 0.25f, 0.5f, 1.0f, 5.0f, 10.0f, 20.0f, 100.0f, 500.0f, 1000.0f};

// Rounds towards minus infinity where C++ division rounds towards zero: -1 / 4 gives 0 with a
// remainder and differing signs, so the result becomes -1. The divisor must not be zero.
int64_t FloorDiv(int64_t inA, int64_t inB)
{
    int64_t q = inA / inB;
    if ((inA % inB != 0) && ((inA < 0) != (inB < 0)))
        --q;
    return q;
}

// For a positive divisor the result lies in 0 to inB - 1, also for negative input: -1 modulo 4 is
// -1 - (-1 * 4) = 3.
int64_t FloorMod(int64_t inA, int64_t inB)
{
    return inA - FloorDiv(inA, inB) * inB;
}
} // namespace

// ---- Time ruler --------------------------------------------------------------------------------

TimeRuler::TimeRuler(const std::string& inName, float inMaxTime, int inRulerHeight, float inDefaultZoom)
    : SmartComponent(inName), mMaxTime(inMaxTime), mRulerHeight(inRulerHeight), mDefaultZoom(std::max(inDefaultZoom, 1.0f))
{
    setMouseCursor(juce::MouseCursor::DraggingHandCursor);
}

TimeRuler::~TimeRuler()
{
    // The slots made on demand capture this object, so their connections are ended here, while its
    // members still exist.
    ExpireSlotConnections();
}

namespace {

// A ruler's number within its limits, named in the refusal.
double RulerNumber(const rapidxml::xml_attribute<char>* inAttribute, const UIBuilderContext& inContext, double inMin,
                   double inMax)
{
    // Name and value are taken with their sizes, since rapidxml does not end them with a null
    // character in every parse mode.
    return UIBuilderUtils::ReadNumberInRange(std::string(inAttribute->name(), inAttribute->name_size()),
                                             std::string(inAttribute->value(), inAttribute->value_size()), inContext,
                                             inMin, inMax);
}

// The zoom a ruler opens at: a factor that keeps its width within the pixel limit.
constexpr double kMinZoom = 0.001;
// Also the upper bound for "max-zoom-factor" and "max-synced-zoom".
constexpr double kMaxZoom = 1000.0;

// A factor below 1 is accepted here but raised to 1 by the constructor, so a ruler is never opened
// narrower than its visible part.
float DefaultZoom(rapidxml::xml_node<char>* inNode, rapidxml::xml_node<char>* inStyle, const UIBuilderContext& inContext)
{
    return static_cast<float>(
        UIBuilderUtils::GetNumberInRange("default_zoom", inNode, inStyle, 1.0, inContext, kMinZoom, kMaxZoom));
}

} // namespace

// Reads the element and its predefined style, and throws CException when a required attribute is
// missing. The ruler is held by a unique_ptr until it is returned, so a bad attribute read after
// its construction leaves nothing behind; the caller owns the result.
TimeRuler* TimeRuler::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto* maxTime = Utils::GetAttribute("max_time", inNode, style);
    if (maxTime == nullptr)
        throw CException("Time Ruler - undefined max time value", kLocation, __LINE__);
    const float time = static_cast<float>(RulerNumber(maxTime, ioContext, 0.0, 1e15));
    auto* height = Utils::GetAttribute("ruler_height", inNode, style);
    if (height == nullptr)
        throw CException("Time Ruler - undefined ruler height", kLocation, __LINE__);
    const int rulerHeight = static_cast<int>(RulerNumber(height, ioContext, 0.0, Utils::kMaxPixels));
    auto ruler = std::make_unique<TimeRuler>(inName, time, rulerHeight, DefaultZoom(inNode, style, ioContext));
    // "auto_zoom_reset" is read only when "zoom_reset" is present, and has no effect on its own.
    if (auto* reset = Utils::GetAttribute("zoom_reset", inNode, style))
        ruler->SetZoomReset(xml_tools::GetBoolAttribute(reset, inNode->name()),
                            Utils::GetBoolAttribute("auto_zoom_reset", inNode, style, false, ioContext));
    auto* maxZoom = Utils::GetAttribute("max-zoom-factor", inNode, style);
    auto* interval = Utils::GetAttribute("min-time-interval", inNode, style);
    // Both attributes end up setting mMaxZoom, so the later one would silently replace the
    // earlier.
    if (maxZoom != nullptr && interval != nullptr)
        throw CException("TimeRuler '" + inName + "': max-zoom-factor and min-time-interval are mutually exclusive.",
                         kLocation, __LINE__);
    if (maxZoom != nullptr)
        ruler->SetMaxZoom(static_cast<int>(RulerNumber(maxZoom, ioContext, 0.0, kMaxZoom)));
    // Comes after construction because SetMinTimeInterval divides the maximum time, which the
    // constructor has stored.
    if (interval != nullptr)
        ruler->SetMinTimeInterval(static_cast<float>(RulerNumber(interval, ioContext, 0.0, Utils::kMaxMagnitude)));
    return ruler.release();
}

// Registers a slot the first time a connection asks for its name. Each body runs inside Guard
// under the slot's name, and names not known here are left to the base class.
bool TimeRuler::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "AutoZoom")
    {
        Slots::RegisterSlot(inName, std::function<void(double)>([this](double v) { Guard("AutoZoom", [&] { AutoZoom(v); }); }));
        return true;
    }
    if (inName == "NewZoom")
    {
        Slots::RegisterSlot(inName, std::function<void(double, double)>([this](double a, double b) {
                         Guard("NewZoom", [&] { NewZoom(a, b); });
                     }));
        return true;
    }
    if (inName == "SetMaxValue")
    {
        Slots::RegisterSlot(inName, std::function<void(double)>([this](double v) {
                         Guard("SetMaxValue", [&] { SetMaxTime(static_cast<float>(v)); });
                     }));
        return true;
    }
    if (inName == "SetMaxValueInt")
    {
        // The integer form leads to the same SetMaxTime, for signals that carry an int.
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int v) {
                         Guard("SetMaxValueInt", [&] { SetMaxTime(static_cast<float>(v)); });
                     }));
        return true;
    }
    return SmartComponent::CreateSlotOnDemand(inName);
}

bool TimeRuler::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "ZoomChanged")
        return CreateBuiltInSignal(mSignalZoomChanged, inName);
    if (inName == "AutoZoomReset")
        return CreateBuiltInSignal(mSignalAutoZoomReset, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void TimeRuler::SetMinTimeInterval(float inInterval)
{
    // The interval is kept so that SetMaxTime can derive the limit again. With a maximum time of
    // 60 and an interval of 0.5 the zoom may go up to 120. The cap of 1e9 keeps the conversion to
    // int in range, and the limit never drops below 1. An interval of zero leaves mMaxZoom as it
    // was.
    mMinTimeInterval = inInterval;
    if (inInterval > 0.0f)
        mMaxZoom = std::max(1, static_cast<int>(std::min(mMaxTime / inInterval, 1.0e9f)));
}

void TimeRuler::SetMaxTime(float inTime)
{
    mMaxTime = inTime;
    if (mMinTimeInterval > 0.0f)
    {
        mMaxZoom = std::max(1, static_cast<int>(std::min(inTime / mMinTimeInterval, 1.0e9f)));
        // A shorter time can lower the limit below the current zoom. Multiplying by 1 changes
        // nothing but sends the zoom through the clamp in ZoomBy, which also resizes the ruler.
        if (mZoom > static_cast<float>(mMaxZoom))
            ZoomBy(1.0f);
    }
    repaint();
}

namespace {

// The widest ruler: its tick positions are floats, exact in whole pixels up to 2^24 (and a wider
// one would overflow the component's int width on the way).
constexpr float kMaxRulerWidth = 16777216.0f;

} // namespace

// Multiplies the current zoom, clamps it, and then sets width and position together so that the
// anchor point stays where it is on screen. Callers that want an absolute zoom set mZoom to 1
// first.
void TimeRuler::ZoomBy(float inFactor)
{
    float limit = static_cast<float>(mMaxZoom);
    // The limit also depends on the visible width: at 1000 visible pixels the zoom stops at about
    // 16777, however high mMaxZoom is. It is held at 1 or more, so the ruler still fills its
    // visible part.
    if (mVisibleWidth > 0)
        limit = std::max(1.0f, std::min(limit, kMaxRulerWidth / static_cast<float>(mVisibleWidth)));
    mZoom = std::min(std::max(inFactor * mZoom, 1.0f), limit);
    // Infinity is already cut by the limit, but NaN passes through std::max and std::min in this
    // argument order and must be caught before the conversion to int.
    if (!std::isfinite(mZoom))
        mZoom = 1.0f;
    const int n = static_cast<int>(static_cast<float>(mVisibleWidth) * mZoom);
    // The left edge is the anchor's place on screen minus its place on the ruler. With 400 visible
    // pixels, a new width of 800, a ratio of 0.5 and an anchor at 300, the edge goes to 300 - 400
    // = -100. The result is clamped to between visible width minus ruler width and 0, so no gap
    // opens at either end.
    const int x = std::max(mVisibleWidth - n, std::min(-static_cast<int>(static_cast<float>(n) * mAnchorRatio -
                                                                         static_cast<float>(mAnchorX)),
                                                       0));
    // UpdateRelativeChildBounds reads this flag to tell a width set by the zoom from a new visible
    // width. Without it the zoomed width would be taken as the visible one and zoomed again.
    mChangingBounds = true;
    SetWidth(n);
    setBounds(x, getY(), n, getHeight());
    mChangingBounds = false;
}

// The left edge stays between visible width minus ruler width and 0. The anchor follows the
// pointer by the whole inDx, even where an edge stops the ruler, so a zoom later in the same drag
// starts from the pointer's place.
void TimeRuler::ScrollBy(int inDx)
{
    int x = std::min(getX() + inDx, 0);
    x = std::max(x, mVisibleWidth - getWidth());
    setTopLeftPosition(x, getY());
    mAnchorX += inDx;
}

// Sends the visible share of the ruler and the share hidden on the left. At zoom 4, with a width
// of 1600 and the left edge at -200, these are 0.25 and 0.125. A width of zero gives an offset of
// 0 instead of a division by zero.
void TimeRuler::EmitZoomChanged()
{
    const int w = getWidth();
    Emit(mSignalZoomChanged, 1.0 / static_cast<double>(mZoom), w > 0 ? -static_cast<double>(getX()) / w : 0.0);
}

// Tells how far to scroll so that a position on the ruler lies inside the visible part, at least
// inMargin from its edges. With 400 visible pixels, a width of 800, the left edge at -100 and a
// margin of 20, position 510 shows at 410, beyond 380, and gives -30. The last two steps limit the
// answer to the scroll range that is left; 0 means nothing to do.
int TimeRuler::GetScrollOffset(int inPosition, int inMargin) const
{
    const int v = inPosition + getX();
    int offset = 0;
    if (v < inMargin)
        offset = inMargin - v;
    else if (v > mVisibleWidth - inMargin)
        offset = (mVisibleWidth - inMargin) - v;
    offset = std::min(offset, -getX());
    offset = std::max(offset, mVisibleWidth - getX() - getWidth());
    return offset;
}

void TimeRuler::NewZoom(double inVisible, double inOffset)
{
    // Written as a negation so that NaN is refused along with zero and negative values, before the
    // division below.
    if (!(inVisible > 0.0))
        return;
    // Makes the factor passed to ZoomBy an absolute zoom.
    mZoom = 1.0f;
    ZoomBy(static_cast<float>(1.0 / inVisible));
    // ZoomBy has placed the ruler by the anchor of an earlier drag, so position and anchor are
    // reset before the offset is applied.
    setTopLeftPosition(0, getY());
    mAnchorRatio = 0.0f;
    mAnchorX = 0;
    // The offset is a share of the whole ruler. With 400 visible pixels, a visible share of 0.25
    // and an offset of 0.5, the width is 1600 and the left edge -800, within the allowed -1200 to
    // 0.
    const int f = -static_cast<int>(static_cast<double>(getWidth()) * inOffset);
    // The inner std::min keeps the lower bound at or below the upper one, which std::clamp
    // requires.
    setTopLeftPosition(std::clamp(f, std::min(mVisibleWidth - getWidth(), 0), 0), getY());
    mAnchorX += f;
    repaint();
}

void TimeRuler::AutoZoom(double inVisible)
{
    // Leaves a margin of five percent around the share to be shown: 0.5 gives a zoom of about 1.9
    // and not 2. Zero, negative values and NaN fail the test that follows and lead to the default
    // zoom.
    double target = inVisible != 0.0 ? 1.0 / (inVisible * 1.05) : 0.0;
    if (!(target > 0.0))
        target = mDefaultZoom;
    mZoom = 1.0f;
    ZoomBy(static_cast<float>(target));
    // The ruler opens at its start, and the anchor left by an earlier drag is dropped so that it
    // cannot shift the next zoom.
    setTopLeftPosition(0, getY());
    mAnchorRatio = 0.0f;
    mAnchorX = 0;
}

// Takes the size reached after loading as the visible width and as the reference for later layout
// changes. This has to happen before ZoomBy, which derives the zoomed width from it.
void TimeRuler::UpdateAfterChildrenLoading()
{
    mVisibleWidth = mLastWidth = getWidth();
    mLastHeight = getHeight();
    mZoom = 1.0f;
    // Kept as a share of the height so that the band grows with the component: a ruler height of
    // 30 in 120 pixels gives 0.25. Without a height the band takes the full component.
    mBandRatio = getHeight() > 0 ? static_cast<float>(mRulerHeight) / static_cast<float>(getHeight()) : 1.0f;
    ZoomBy(mDefaultZoom);
    setTopLeftPosition(0, getY());
    mAnchorRatio = 0.0f;
    mAnchorX = 0;
    OnLayoutChanged();
}

// Separates two causes of a layout change: the ruler's own zoom, or no change in size at all,
// needs only the tick levels refreshed, while a new size from outside sets a new visible width and
// has the zoom applied to it again.
void TimeRuler::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    const int w = getWidth(), h = getHeight();
    if (h == mLastHeight && (mChangingBounds || w == mLastWidth))
    {
        if (mChangingBounds)
            mLastWidth = w;
        OnLayoutChanged();
        return;
    }
    // Moves the anchor in proportion to the new width: 100 out of 400 pixels becomes 150 out of
    // 600.
    mAnchorX = mVisibleWidth > 0 ? mAnchorX * w / mVisibleWidth : 0;
    mVisibleWidth = mLastWidth = w;
    // Stored before ZoomBy is called, so that a nested call caused by its resize finds an
    // unchanged height and takes the short branch above.
    mLastHeight = h;
    // ZoomBy multiplies, so the factor is set aside and applied afresh to the new visible width,
    // where it is clamped again.
    const float zoom = mZoom;
    mZoom = 1.0f;
    ZoomBy(zoom);
    OnLayoutChanged();
}

int TimeRuler::BandHeight() const
{
    return static_cast<int>(static_cast<float>(getHeight()) * mBandRatio);
}

void TimeRuler::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    // These are positions on the ruler itself. Adding getX() turns the horizontal one into a place
    // within the visible part.
    const int px = juce::roundToInt(inEvent.mouseDownPosition.x), py = juce::roundToInt(inEvent.mouseDownPosition.y);
    // Only a press in the band at the top starts a drag; the area below it is left alone.
    if (py >= BandHeight())
        return;
    // The anchor is a pair: where the pressed point shows on screen, and which share of the ruler
    // it is. ZoomBy needs both to keep that point in place.
    mAnchorX = px + getX();
    mAnchorRatio = getWidth() > 0 ? static_cast<float>(px) / static_cast<float>(getWidth()) : 0.0f;
    mDragging = true;
    // Horizontal movement is measured on the screen, because scrolling moves the ruler under the
    // pointer and a local position would shift with it.
    mLastScreenX = juce::roundToInt(inEvent.getScreenPosition().x);
    mLastY = py;
}

void TimeRuler::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    if (!mDragging)
        return;
    Guard("mouseDrag", [&] {
        const int screenX = inEvent.getScreenX();
        const int dx = screenX - mLastScreenX;
        int dy = juce::roundToInt(inEvent.position.y) - mLastY;
        mLastScreenX = screenX;
        // The larger movement decides: mostly sideways scrolls, otherwise the vertical part zooms.
        // Each event is judged anew, so one drag can do both.
        if (std::abs(dy) < std::abs(dx))
            ScrollBy(dx);
        else
        {
            // A zoom begins only once the pointer has moved half the band's height. Until then
            // mLastY is left unchanged, so small steps add up towards the threshold.
            if (!mZoomStarted && std::abs(dy) < BandHeight() / 2)
            {
                EmitZoomChanged();
                return;
            }
            // The movement that crossed the threshold is dropped, so the zoom does not jump as it
            // starts.
            if (!mZoomStarted)
                dy = 0;
            // One percent per pixel: 10 pixels down multiply the zoom by 1.1, 10 pixels up by 0.9.
            ZoomBy(1.0f + 0.01f * static_cast<float>(dy));
        }
        mLastY = juce::roundToInt(inEvent.position.y);
        // Set after a scroll as well, so a drag that began sideways can go over to zooming without
        // the threshold.
        mZoomStarted = true;
        EmitZoomChanged();
    });
}

void TimeRuler::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    // Both flags end with the press, so the next drag has to start in the band and pass the
    // threshold again.
    mDragging = false;
    mZoomStarted = false;
}

void TimeRuler::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDoubleClick(inEvent);
    if (!mZoomReset)
        return;
    Guard("mouseDoubleClick", [&] {
        // In automatic mode the zoom is left to whoever listens to AutoZoomReset; otherwise the
        // ruler goes back to its default zoom and its start. ZoomChanged follows in both cases.
        if (mAutoZoomReset)
            Emit(mSignalAutoZoomReset);
        else
        {
            mZoom = 1.0f;
            ZoomBy(mDefaultZoom);
            setTopLeftPosition(0, getY());
            mAnchorRatio = 0.0f;
            mAnchorX = 0;
        }
        EmitZoomChanged();
    });
}

// Measures a text longer than the label of the largest time, which leaves some space between
// labels: for a maximum of 60 it measures "60.250000". The width is rounded up to whole pixels.
float TimeRuler::LabelWidth() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(mMaxTime) + 0.25);
    return std::ceil(GetFont().getStringWidthFloat(text));
}

// Finds the smallest step whose double width exceeds a label. At 10 pixels per unit and labels of
// 40 pixels, 2 * 10 * 1 is too narrow and 2 * 10 * 5 fits, so the minor step is 5 and the major
// step 10.
TimeRuler::TickSteps TimeRuler::ComputeTickSteps(float inPixelsPerUnit, float inLabelWidth)
{
    TickSteps steps;
    constexpr size_t count = sizeof(kSteps) / sizeof(kSteps[0]);
    size_t found = count;
    for (size_t i = 0; i < count; ++i)
        if (2.0f * inPixelsPerUnit * kSteps[i] > inLabelWidth)
        {
            found = i;
            break;
        }
    if (found < count)
    {
        steps.mMinor = kSteps[found];
        // After the last entry there is no larger one, so minor and major step are both 1000.
        steps.mMajor = found + 1 < count ? kSteps[found + 1] : 1000.0f;
    }
    else if (inPixelsPerUnit > 0.0f && std::isfinite(inPixelsPerUnit))
    {
        // Spans beyond the table: steps of ten times as much until labels fit.
        float step = 1000.0f;
        // The bound on the step ends the loop even if the labels never fit.
        while (!(2.0f * inPixelsPerUnit * step > inLabelWidth) && step < 1.0e30f)
            step *= 10.0f;
        steps.mMinor = step;
        steps.mMajor = step * 10.0f;
    }
    // A step is accepted when two of them hold a label, so one alone may be too narrow. With
    // labels of 60 pixels and steps of 50, only the major ticks are labelled.
    steps.mMajorLabelsOnly = inLabelWidth > inPixelsPerUnit * steps.mMinor;
    return steps;
}

// Uses as few decimals as the value needs: 2 gives "2", 0.5 gives "0.50" and 0.125 gives "0.125".
// The text is cut after 15 characters.
std::string TimeRuler::FormatTime(float inTime)
{
    char text[64];
    if (inTime == std::floor(inTime))
        std::snprintf(text, sizeof(text), "%.f", static_cast<double>(inTime));
    else if (inTime * 4.0f == std::floor(inTime * 4.0f))
        std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(inTime));
    else
        std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(inTime));
    std::string result(text);
    return result.substr(0, 15);
}

// Lists the times of the ticks to draw for a clip, so that a very wide ruler costs only what is
// shown. Without a positive maximum time or a width the list is empty and outSteps is left
// untouched.
std::vector<float> TimeRuler::TicksInClip(int inClipX, int inClipW, float inLabelWidth, TickSteps& outSteps) const
{
    std::vector<float> ticks;
    if (!(mMaxTime > 0.0f) || getWidth() <= 0)
        return ticks;
    const float p = static_cast<float>(getWidth()) / mMaxTime;
    outSteps = ComputeTickSteps(p, inLabelWidth);
    const float u = outSteps.mMajor, t = outSteps.mMinor;
    // The clip is widened by a label on both sides, since a tick just outside can have a label
    // that reaches into it.
    const float a = (static_cast<float>(inClipX) - inLabelWidth) / p;
    const float c = static_cast<float>(inClipW) + 2.0f * inLabelWidth < 1.0f
                        ? (static_cast<float>(inClipX) - inLabelWidth) / p
                        : (static_cast<float>(inClipX + inClipW) + inLabelWidth) / p;
    // Starting on a multiple of the major step keeps ticks at the same times however the clip
    // moves. With a major step of 10, a minor step of 5 and a range from 23 to 47, first is 20 and
    // end is 47 + 10 - 7 = 50, which gives seven ticks.
    const float first = std::max(a - std::fmod(a, u), 0.0f);
    const float end = std::min(c + u - std::fmod(c, u), mMaxTime);
    if (first > end)
        return ticks;
    // Counted with an integer: adding a step too small for the float at large times never ends.
    const int64_t count = static_cast<int64_t>(std::floor((end - first) / t)) + 1;
    // The second condition bounds the work and the size of the list.
    for (int64_t i = 0; i < count && i < 1000000; ++i)
    {
        // Computed from the index each time, so rounding errors do not add up along the ruler.
        const float time = first + static_cast<float>(i) * t;
        if (time > end)
            break;
        ticks.push_back(time);
    }
    return ticks;
}

void TimeRuler::PaintBackground(juce::Graphics& g)
{
    const int band = BandHeight();
    g.setColour(mBgColour);
    g.fillRect(0, 0, getWidth(), band);
    // The band is still filled, but there is no scale to draw and the division below would be by
    // zero.
    if (mMaxTime == 0.0f)
        return;
    g.setColour(mForegroundColour);
    g.setFont(GetFont());
    const int q = band / 4;
    const float p = static_cast<float>(getWidth()) / mMaxTime;
    const int labelHeight = static_cast<int>(GetFont().getHeight() * 1.5f);
    const float l = LabelWidth();
    const juce::Rectangle<int> clip = g.getClipBounds();
    TickSteps steps;
    const std::vector<float> ticks = TicksInClip(clip.getX(), clip.getWidth(), l, steps);
    for (float time : ticks)
    {
        const int x = static_cast<int>(time * p);
        const float ratio = time / steps.mMajor;
        // The ratio is a float and may miss a whole number slightly, hence the tolerance. With a
        // major step of 10, time 50 gives 5 and is major, while 45 gives 4.5 and is not.
        const bool major = std::fabs(ratio - std::round(ratio)) < 1.0e-4f;
        if (!steps.mMajorLabelsOnly || major)
        {
            // A labelled tick fills the top quarter of the band with its label centred beneath it;
            // an unlabelled one is drawn at 60 percent of that height.
            g.fillRect(x, 0, 1, q);
            g.drawFittedText(FormatTime(time),
                             juce::Rectangle<int>(x - static_cast<int>(l) / 2, q, static_cast<int>(l),
                                                  std::min(band - q, labelHeight)),
                             juce::Justification::centred, 1);
        }
        else
            g.fillRect(x, 0, 1, static_cast<int>(static_cast<float>(q) * 0.6f));
    }
}

// ---- Synced ruler ------------------------------------------------------------------------------

SyncedTimeRuler::SyncedTimeRuler(const std::string& inName, int inRulerHeight, float inDefaultZoom, int inResolution,
                                 int inLength)
    : TimeRuler(inName, 0.0f, inRulerHeight, inDefaultZoom), mResolution(inResolution), mLength(inLength)
{
    // In a synced ruler mMaxTime holds a number of ticks. The base is built with a time of zero,
    // and both values are set here from the length.
    mMaxZoom = std::max(1, inLength);
    mMaxTime = static_cast<float>(inLength);
}

bool SyncedTimeRuler::IsValidResolution(int inResolution)
{
    switch (inResolution)
    {
    case 4:
    case 6:
    case 8:
    case 12:
    case 16:
    case 24:
    case 32: return true;
    default: return false;
    }
}

// Turns the index of a rate parameter into ticks per bar, from 32 at index 0 down to 4 at index 6.
// Indexes outside that range take the nearest end.
int SyncedTimeRuler::ResolutionOfIndex(int inIndex)
{
    static constexpr int kResolutions[] = {32, 24, 16, 12, 8, 6, 4};
    return kResolutions[std::clamp(inIndex, 0, 6)];
}

void SyncedTimeRuler::SetResolution(int inResolution, int inTicks)
{
    // Checked before anything is stored, so a refused resolution leaves the ruler as it was.
    if (!IsValidResolution(inResolution))
        throw CException("Synced Time Ruler - resolution " + std::to_string(inResolution) +
                             " is none of 4, 6, 8, 12, 16, 24, 32",
                         kLocation, __LINE__);
    mResolution = inResolution;
    mMaxTime = static_cast<float>(inTicks);
    // Both calls read the resolution and the tick count, so they must come after the two
    // assignments.
    UpdateLabelLevels();
    GetTickDisplayFlags();
    repaint();
}

// Chooses among three classes. Without a parameter the resolution is fixed, with a single
// parameter the parameter selects it, and with a list of parameters the first one switches between
// synced and plain drawing.
SyncedTimeRuler* SyncedTimeRuler::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    auto* height = Utils::GetAttribute("ruler_height", inNode, style);
    if (height == nullptr)
        throw CException("Time Ruler - undefined ruler height", kLocation, __LINE__);
    auto* length = Utils::GetAttribute("length", inNode, style);
    if (length == nullptr)
        throw CException("Synced Time Ruler - undefined length", kLocation, __LINE__);
    const int rulerHeight = static_cast<int>(RulerNumber(height, ioContext, 0.0, Utils::kMaxPixels));
    // Every tick of the length is drawn: the length is bounded like a loop.
    const int n = static_cast<int>(RulerNumber(length, ioContext, -Utils::kMaxLoopSteps, Utils::kMaxLoopSteps));
    // Looks at the element alone: a parameter named only in the predefined style does not count as
    // bound.
    const bool bound = inNode->first_attribute("param") != nullptr || inNode->first_attribute("multiple_params") != nullptr;
    const float defaultZoom = DefaultZoom(inNode, style, ioContext);
    auto* resolution = Utils::GetAttribute("resolution", inNode, style);
    if (resolution == nullptr && !bound)
        throw CException("Synced Time Ruler - undefined resolution", kLocation, __LINE__);
    // A missing resolution becomes 0, which is not a valid one. The single-parameter ruler never
    // uses it, and the other bound kind refuses it further down.
    const int r = resolution ? static_cast<int>(RulerNumber(resolution, ioContext, 0.0, 64.0)) : 0;
    // Ticks are numbered per bar at one of the supported resolutions; a count of ticks below one
    // bar's worth has nothing to draw.
    if (n < 1)
        throw CException("Synced Time Ruler - length must be at least 1", kLocation, __LINE__);

    std::unique_ptr<SyncedTimeRuler> ruler;
    if (!bound)
    {
        if (!IsValidResolution(r))
            throw CException("Synced Time Ruler - resolution " + std::to_string(r) + " is none of 4, 6, 8, 12, 16, 24, 32",
                             kLocation, __LINE__);
        ruler = std::make_unique<SyncedTimeRuler>(inName, rulerHeight, defaultZoom, r, n);
    }
    else
    {
        const ParametersAttributes parameters(inNode, inName, ioContext, "param");
        // An empty id list means that a single parameter was given, found in mId.
        if (parameters.mIds.empty())
            ruler = std::make_unique<SyncedTimeRulerControlled>(inName, rulerHeight, defaultZoom, n, ioContext.mGenerator,
                                                                parameters.mId);
        else
        {
            if (!IsValidResolution(r))
                throw CException("Synced Time Ruler - resolution " + std::to_string(r) +
                                     " is none of 4, 6, 8, 12, 16, 24, 32",
                                 kLocation, __LINE__);
            ruler = std::make_unique<SyncableTimeRuler>(inName, rulerHeight, defaultZoom, r, n, ioContext.mGenerator,
                                                        parameters.mIds);
        }
    }
    if (auto* reset = Utils::GetAttribute("zoom_reset", inNode, style))
        ruler->SetZoomReset(xml_tools::GetBoolAttribute(reset, inNode->name()),
                            Utils::GetBoolAttribute("auto_zoom_reset", inNode, style, false, ioContext));
    if (auto* maxZoom = Utils::GetAttribute("max-synced-zoom", inNode, style))
        ruler->SetMaxZoom(static_cast<int>(RulerNumber(maxZoom, ioContext, 0.0, kMaxZoom)));
    return ruler.release();
}

// Bars and beats count from 1: tick 4 is "2" and tick 5 is "2.2". The remainder assumes ticks of
// zero or more, which is what the painter passes.
std::string SyncedTimeRuler::FormatQuarterLabel(int inTick)
{
    const int64_t bar = FloorDiv(inTick, 4) + 1;
    const int64_t m = inTick % 4;
    return m == 0 ? std::to_string(bar) : std::to_string(bar) + "." + std::to_string(m + 1);
}

// With 8 ticks per bar, tick 10 is the third of the second bar and gives "2.2". Odd ticks get an
// empty text, and with triplets only the first tick of a bar has one.
std::string SyncedTimeRuler::FormatEighthLabel(int inTick, bool inTriplet)
{
    const int p = inTriplet ? 6 : 8;
    const int64_t bar = FloorDiv(inTick, p) + 1;
    const int64_t m = inTick % p;
    if (m == 0)
        return std::to_string(bar);
    if (m % 2 != 0 || inTriplet)
        return {};
    return std::to_string(bar) + "." + std::to_string(m / 2 + 1);
}

// Bar, beat and, off the beat, the place within the beat. With 16 ticks per bar, tick 21 has
// remainder 5, which is beat 2 and place 2: "2.2.2". With triplets a beat has 3 ticks in place of
// 4.
std::string SyncedTimeRuler::FormatSixteenthLabel(int inTick, bool inTriplet)
{
    const int p = inTriplet ? 12 : 16, q = inTriplet ? 3 : 4;
    const int64_t bar = FloorDiv(inTick, p) + 1;
    const int64_t m = inTick % p;
    if (m == 0)
        return std::to_string(bar);
    std::string text = std::to_string(bar) + "." + std::to_string(FloorDiv(m, q) + 1);
    if (m % q != 0)
        text += "." + std::to_string(m % q + 1);
    return text;
}

std::string SyncedTimeRuler::FormatThirtySecondLabel(int inTick, bool inTriplet)
{
    const int p = inTriplet ? 24 : 32, q = inTriplet ? 6 : 8;
    const int64_t bar = FloorDiv(inTick, p) + 1;
    const int64_t m = inTick % p;
    if (m == 0)
        return std::to_string(bar);
    // Odd ticks stay without a label, so at most every second tick carries a text.
    if (m % 2 != 0)
        return {};
    return std::to_string(bar) + "." + std::to_string(FloorDiv(m, q) + 1) + "." + std::to_string(m / 2 + 1);
}

std::string SyncedTimeRuler::GetTickLabel(int inTick) const
{
    switch (mResolution)
    {
    case 4: return FormatQuarterLabel(inTick);
    case 6:
    case 8: return FormatEighthLabel(inTick, mResolution == 6);
    case 12:
    case 16: return FormatSixteenthLabel(inTick, mResolution == 12);
    case 24:
    case 32: return FormatThirtySecondLabel(inTick, mResolution == 24);
    default: return {};
    }
}

// Ranks a tick from 0, the start of a bar, to 4, the finest. The result indexes the label flags,
// the tick flags and the opacities, so it has to stay within those five levels.
int SyncedTimeRuler::GetTickLevel(int inTick) const
{
    const int r = mResolution;
    if (r <= 0)
        return 0;
    const int64_t inBar = FloorMod(inTick, r);
    if (inBar == 0)
        return 0;
    // Ticks per quarter of a bar, at least 1 so that the remainder below is defined.
    const int quarter = std::max(r / 4, 1);
    const int64_t g = inBar % quarter;
    if (g == 0)
        return 1;
    if (r == 6 || r == 8)
        return 2;
    // The number of ticks between level 3 positions. At 32 a quarter has 8 ticks and this is 2, so
    // tick 2 has level 3 and tick 1 has level 4. At 16 it is 1, so level 4 does not occur.
    const int s = std::max(quarter / (r % 3 != 0 ? 4 : 3), 1);
    return g % s != 0 ? 4 : 3;
}

// Decides from the width which levels have room for labels, going from coarse to fine and stopping
// at the first of the early tests that fails. Sample texts stand in for the real labels, so the
// result depends on the font, the width, the resolution and the tick count.
void SyncedTimeRuler::UpdateLabelLevels()
{
    mLabelFlags.fill(false);
    const int r = mResolution;
    if (r <= 0)
        return;
    const juce::Font font = GetFont();
    const float a = std::ceil(font.getStringWidthFloat("XX.X"));
    const float b = std::ceil(font.getStringWidthFloat("X.X.X"));
    const float w = static_cast<float>(getWidth());
    const int64_t n = static_cast<int64_t>(mMaxTime);
    const int64_t bars = n / r;
    // Bar labels may fill up to 85 percent of the width, while the finer levels below get only 30
    // percent. With 64 ticks at 16 per bar, labels of 30 pixels and a width of 1000, four bars
    // need 120 and fit, but 16 quarters need 480 of the 300 allowed.
    if (!(a * static_cast<float>(bars) <= 0.85f * w))
        return;
    mLabelFlags[0] = true;
    const float l = 0.3f * w;
    // Whole quarters in an unfinished last bar: 72 ticks at 16 per bar leave 8, which makes 2.
    const float extra = std::floor(static_cast<float>(n % r) * 4.0f / static_cast<float>(r));
    if (!(a * (extra + 4.0f * static_cast<float>(bars)) <= l))
        return;
    mLabelFlags[1] = true;
    if ((r == 6 || r == 8) && l >= a * mMaxTime)
    {
        mLabelFlags[2] = true;
        return;
    }
    // How many labels level 3 would add up to, coarser ones included: every tick at 12 or 16,
    // every second one at 24 or 32. Zero for the other resolutions keeps the level off.
    const int64_t k = r == 12 || r == 16 ? n : r == 24 || r == 32 ? n / 2 : 0;
    if (b * static_cast<float>(k) <= l && k > 0)
        mLabelFlags[3] = true;
    if ((r == 24 || r == 32) && l >= b * mMaxTime)
        mLabelFlags[4] = true;
}

// Fills mTickFlags by the same scheme as the labels, allowing 30 pixels per tick within 70 percent
// of the width. Bar lines are on in any case. With 64 ticks at 16 per bar and a width of 1000, 16
// quarters need 480 of 700 and are shown, while all 64 ticks would need 1920 and are not.
void SyncedTimeRuler::GetTickDisplayFlags()
{
    mTickFlags = {true, false, false, false, false};
    const int r = mResolution;
    if (r <= 0)
        return;
    const float g = 0.7f * static_cast<float>(getWidth());
    const int64_t n = static_cast<int64_t>(mMaxTime);
    const float beats = std::floor(4.0f / static_cast<float>(r) * static_cast<float>(n % r)) + 4.0f * static_cast<float>(n / r);
    if (!(beats * 30.0f <= g))
        return;
    mTickFlags[1] = true;
    if ((r == 6 || r == 8) && g >= 30.0f * static_cast<float>(n))
    {
        mTickFlags[2] = true;
        return;
    }
    const int64_t k = r == 12 || r == 16 ? n : r == 24 || r == 32 ? n / 2 : 0;
    if (k > 0 && 30.0f * static_cast<float>(k) <= g)
        mTickFlags[3] = true;
    if ((r == 24 || r == 32) && g >= 30.0f * static_cast<float>(n))
        mTickFlags[4] = true;
}

void SyncedTimeRuler::OnLayoutChanged()
{
    UpdateLabelLevels();
    GetTickDisplayFlags();
}

void SyncedTimeRuler::PaintBackground(juce::Graphics& g)
{
    PaintSynced(g);
}

void SyncedTimeRuler::PaintSynced(juce::Graphics& g)
{
    // Indexed by tick level: the finer the level, the fainter its line below the band.
    static constexpr float kOpacity[] = {0.5f, 0.4f, 0.3f, 0.25f, 0.2f};
    const int h = getHeight(), band = BandHeight(), w = getWidth();
    const int q = band / 4;
    g.setColour(mBgColour);
    g.fillRect(0, 0, w, band);
    const juce::Font font = GetFont();
    g.setFont(font);
    const int labelHeight = static_cast<int>(font.getHeight() * 1.5f);
    // Wide enough for either sample text, so one width serves every label.
    const int labelWidth = static_cast<int>(std::max(std::ceil(font.getStringWidthFloat("XX.X")),
                                                     std::ceil(font.getStringWidthFloat("X.X.X"))));
    const int64_t ticks = static_cast<int64_t>(mMaxTime);
    if (ticks <= 0 || w <= 0)
        return;
    const juce::Rectangle<int> clip = g.getClipBounds();
    for (int64_t i = 0; i < ticks; ++i)
    {
        // Each position comes from the index in 64-bit arithmetic, so the product cannot overflow
        // and rounding does not build up: tick 5 of 64 on 1000 pixels lies at 78.
        const int x = static_cast<int>(i * w / ticks);
        // A tick left of the clip is still drawn while its label, which starts at the tick,
        // reaches into the clip.
        if (x + labelWidth < clip.getX())
            continue;
        // Positions never decrease, so nothing after this tick can be visible.
        if (x > clip.getRight())
            break;
        const int level = GetTickLevel(static_cast<int>(i));
        // When not even the bar labels fit, every fourth bar is labelled instead: at 16 ticks per
        // bar these are ticks 0, 64, 128 and so on. The std::max keeps the divisor above zero.
        const bool everyFourthBar = !mLabelFlags[0] && i % (4 * static_cast<int64_t>(std::max(mResolution, 1))) == 0;
        if (mLabelFlags[static_cast<size_t>(level)] || everyFourthBar)
        {
            g.setColour(mForegroundColour);
            g.drawFittedText(GetTickLabel(static_cast<int>(i)),
                             juce::Rectangle<int>(x, q, labelWidth, std::min(band - q, labelHeight)),
                             juce::Justification::centredLeft, 1);
        }
        if (mTickFlags[static_cast<size_t>(level)])
        {
            // In a band lower than 4 pixels the quarter is zero and there is no mark to draw.
            if (q > 0)
            {
                g.setColour(mForegroundColour);
                g.fillRect(x, 0, 1, q);
            }
            // The tick goes on as a faded line through the area below the band, when there is one.
            if (band < h)
            {
                g.setColour(mForegroundColour.withAlpha(AlphaByte(kOpacity[level])));
                g.fillRect(x, band, 1, h - band);
            }
        }
    }
}

// ---- Controlled and syncable rulers ------------------------------------------------------------

SyncedTimeRulerControlled::SyncedTimeRulerControlled(const std::string& inName, int inRulerHeight, float inDefaultZoom,
                                                     int inLength, IParameterControllerGenerator* inGenerator,
                                                     int32_t inParamId)
    : SyncedTimeRuler(inName, inRulerHeight, inDefaultZoom, 32, inLength), IViewControlled(inGenerator, inParamId, this)
{
    // The 32 given to the base is only a starting value: UpdateViewFromModel, called at the end,
    // sets the resolution the parameter selects. A parameter with more than 7 values is refused,
    // as ResolutionOfIndex knows only seven.
    IParameterController* controller = GetParameterController(inParamId);
    if (controller->GetNbDiscreteValues() > 7)
        throw CException("Synced Time Ruler - the rate parameter " + controller->GetName() + " has more than 7 items",
                         kLocation, __LINE__);
    UpdateViewFromModel(inParamId);
}

SyncedTimeRulerControlled::~SyncedTimeRulerControlled()
{
    // Done here as well as in the base, since by the time the base destructor runs this class's
    // part is already gone.
    ExpireSlotConnections();
}

void SyncedTimeRulerControlled::UpdateViewFromModel(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    // Seven items are known: any other index is taken as the nearest one.
    const int index = std::clamp(static_cast<int>(controller->GetDiscreteIndex()), 0, 6);
    const int r = ResolutionOfIndex(index);
    mMaxZoom = 32;
    // mLength counts thirty-second notes and is converted to ticks of the chosen resolution: a
    // length of 64 at 16 ticks per bar gives 64 * 16 / 32 = 32 ticks. The product is taken in 64
    // bits to avoid overflow, and the division rounds down.
    SetResolution(r, static_cast<int>(static_cast<int64_t>(r) * mLength / 32));
}

SyncableTimeRuler::SyncableTimeRuler(const std::string& inName, int inRulerHeight, float inDefaultZoom, int inResolution,
                                     int inLength, IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inParamIds)
    : SyncedTimeRuler(inName, inRulerHeight, inDefaultZoom, inResolution, inLength)
    , IViewControlled(inGenerator, inParamIds, this)
    , mParamIds(inParamIds)
{
}

SyncableTimeRuler::~SyncableTimeRuler()
{
    // As above, the connections end before the members of this class are destroyed.
    ExpireSlotConnections();
}

void SyncableTimeRuler::UpdateViewFromModel(int32_t inParamId)
{
    // Only the first parameter of the list is the sync switch; updates for the others are ignored
    // here.
    if (mParamIds.empty() || inParamId != mParamIds.front())
        return;
    // Index 0 means the plain time display, any other index the synced one.
    mSynced = GetParameterController(inParamId)->GetDiscreteIndex() != 0;
    repaint();
}

void SyncableTimeRuler::PaintBackground(juce::Graphics& g)
{
    // Both ways of drawing read mMaxTime: PaintSynced as a count of ticks, the plain ruler as a
    // span of time.
    if (mSynced)
        PaintSynced(g);
    else
        TimeRuler::PaintBackground(g);
}
} // namespace Norvane::JuceNorvaneLib
