/*
 * Plots a scrolling trace of sample blocks that arrive as a parameter's data. UpdateViewFromModel
 * fetches a block, DecodeBlock turns its bytes into floats, and Append merges them into mHistory,
 * a polyline in which each point holds a value and the number of samples since the point before
 * it. Paint spreads mHistorySize samples across the width, with the newest at the right edge.
 * mTotal counts the samples held and is reset together with mHistory, when the mapping changes or
 * the trace is hidden.
 */
#include "widgets/meters/FeedbackTracer.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NDrawable.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

FeedbackTracer::FeedbackTracer(const std::string& inName, IParameterControllerGenerator* inGenerator,
                               int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

FeedbackTracer::~FeedbackTracer()
{
    ExpireSlotConnections();
}

FeedbackTracer* FeedbackTracer::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    auto tracer = std::make_unique<FeedbackTracer>(inName, ioContext.mGenerator, parameters.mId);
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    const auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        const XmlAttribute* attribute = GetAttribute(inAttribute, inNode, style);
        return attribute ? NColour::GetColourFromAttribute(attribute, ioContext) : inDefault;
    };
    // Without attributes the trace is opaque red, and the centre and graduation colours are fully
    // transparent white, which Paint reads as not set.
    tracer->mFeedbackColour = colour("feedback-color", juce::Colour(0xFFFF0000u));
    tracer->mCenterColour = colour("center-color", juce::Colour(0x00FFFFFFu));
    tracer->mGraduationColour = colour("graduation-color", juce::Colour(0x00FFFFFFu));
    tracer->mLineThickness = static_cast<float>(GetBoundedDoubleAttribute(
        "line-thickness", inNode, style, 1.0, ioContext, static_cast<double>(std::numeric_limits<float>::max())));
    tracer->mPretty = GetBoolAttribute("pretty", inNode, style, true, ioContext);
    tracer->mBipolar = GetBoolAttribute("bipolar", inNode, style, false, ioContext);
    tracer->mWithAlpha = GetBoolAttribute("with-alpha", inNode, style, false, ioContext);
    const std::string type = GetStringAttribute("feedback-data-type", inNode, style, "float", ioContext.mStringConstants);
    // The type decides how DecodeBlock reads the raw bytes; an unknown one throws here and not at
    // the first block.
    if (type == "float")
        tracer->mDataType = DataType::kFloat;
    else if (type == "byte")
        tracer->mDataType = DataType::kByte;
    else
        throw CException(std::string(inNode->name()) + ": feedback-data-type unknown: " + type, NLOG_FILE, __LINE__);
    const int32_t size = GetIntAttributeBounded("feedback-history-size", inNode, style, 0, ioContext);
    // A missing, zero or negative size falls back to the data size the controller reports. Without
    // a data controller it stays 0, and Paint then draws no trace.
    tracer->mHistorySize = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (tracer->mHistorySize == 0)
        if (IParameterController* controller = FindDefaultController(*tracer); controller && controller->IsData())
            tracer->mHistorySize = controller->GetData().mSize;
    return tracer.release();
}

void FeedbackTracer::UpdateAfterChildrenLoading()
{
    // Kept in pixels until there is a width to scale it by.
    const int width = getWidth();
    if (width > 0 && !mThicknessIsFraction)
    {
        // From here on the thickness is a fraction of the width, so the line scales with the
        // component: 2 pixels at width 200 become 0.01, which is 4 pixels at width 400. The flag
        // keeps a second call from dividing again.
        mLineThickness /= static_cast<float>(width);
        mThicknessIsFraction = true;
    }
}

float FeedbackTracer::LineThicknessPixels() const
{
    return mThicknessIsFraction ? static_cast<float>(getWidth()) * mLineThickness : mLineThickness;
}

// The size is in bytes. Byte samples map 0 to 255 onto 0 to 1, so 51 gives 0.2. Float samples are
// taken as they are, and a partial one at the end is dropped: 10 bytes give 2 floats. Null data
// gives no samples.
std::vector<float> FeedbackTracer::DecodeBlock(const void* inData, uint32_t inSize) const
{
    std::vector<float> samples;
    if (!inData)
        return samples;
    const auto* bytes = static_cast<const uint8_t*>(inData);
    if (mDataType == DataType::kByte)
    {
        samples.reserve(inSize);
        for (uint32_t i = 0; i < inSize; ++i)
            samples.push_back(static_cast<float>(bytes[i]) * (1.0f / 255.0f));
        return samples;
    }
    samples.resize(inSize / sizeof(float));
    // Copying avoids reading floats through a pointer that may not be aligned for them.
    if (!samples.empty())
        std::memcpy(samples.data(), bytes, samples.size() * sizeof(float));
    return samples;
}

void FeedbackTracer::UpdateViewFromModel(int32_t /*inParamId*/)
{
    // Blocks that arrive while the trace is hidden are dropped, not stored for later.
    if (!mShowFeedback)
        return;
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    const ParamDataView data = controller->GetData();
    Append(DecodeBlock(data.mData, data.mSize));
}

// Makes room for the new samples, joins them to the polyline, then decides whether the picture
// changed. Returns true when it asked for a redraw.
bool FeedbackTracer::Append(const std::vector<float>& inSamples)
{
    // An empty block has no first sample to start a history with: nothing changes.
    if (inSamples.empty())
        return false;
    mTotal += inSamples.size();
    if (mTotal > mHistorySize)
    {
        // The oldest samples go first: with 90 held of 100, a block of 20 removes 10.
        uint64_t excess = mTotal - mHistorySize;
        mTotal = mHistorySize;
        while (excess > 0 && !mHistory.empty())
        {
            TracePoint& f = mHistory.front();
            const float e = static_cast<float>(excess);
            if (e <= f.mWeight)
            {
                // The front point's weight is the stretch before it, so shortening that leaves its
                // value alone.
                f.mWeight -= e;
                break;
            }
            excess -= static_cast<uint64_t>(f.mWeight);
            const float rest = static_cast<float>(excess);
            // With a single point there is no segment to cut; its value stays as the start for the
            // samples that follow.
            if (mHistory.size() == 1)
            {
                f.mWeight = 0.0f;
                break;
            }
            TracePoint& g = mHistory[1];
            if (rest < g.mWeight)
            {
                // The cut falls inside the first segment, so the front point slides along it. From
                // 0.2 to 0.6 over 4 samples, removing 1 gives 0.6 - 3 * 0.4 / 4 = 0.3 and leaves a
                // weight of 3.
                f.mValue = g.mValue - (g.mWeight - rest) * (g.mValue - f.mValue) / g.mWeight;
                f.mWeight = 0.0f;
                g.mWeight -= rest;
                break;
            }
            // The whole first segment goes. Its weight is still in the excess and is subtracted on
            // the next turn, when its end point has become the front.
            mHistory.pop_front();
        }
    }

    float slope = 0.0f;
    // The very first point has weight 0: it marks where the line starts and takes up no width.
    if (mHistory.empty())
        mHistory.push_back({0.0f, inSamples.front()});
    else if (mHistory.size() == 1)
        slope = std::numeric_limits<float>::max();
    else
    {
        const TracePoint& last = mHistory.back();
        // The huge slope matches no sample, so the next one opens a new segment.
        const TracePoint& previous = mHistory[mHistory.size() - 2];
        // A segment trimmed to nothing has no slope to follow.
        slope = last.mWeight > 0.0f ? (last.mValue - previous.mValue) / last.mWeight : std::numeric_limits<float>::max();
    }
    float start = mHistory.back().mValue;
    float span = 1.0f;
    for (float x : inSamples)
    {
        const float s = (x - start) / span;
        TracePoint& last = mHistory.back();
        // A sample extends the last segment if its slope from the segment's start lies within 8%
        // plus 0.001 of the segment's slope, up to 8 samples. For slope 0.01 the tolerance is
        // 0.0018: 0.0115 is merged, 0.013 starts a new point. The slope is not updated by merging,
        // so small deviations cannot add up to a drift.
        if (mHistory.size() > 1 && last.mWeight < 8.0f && std::fabs(slope - s) <= 0.08f * std::fabs(slope) + 0.001f)
        {
            last.mWeight += 1.0f;
            last.mValue = x;
            span += 1.0f;
        }
        else
        {
            mHistory.push_back({1.0f, x});
            span = 1.0f;
            slope = s;
            start = x;
        }
    }

    const float previousFlat = mFlatValue;
    mFlatValue = -1.0f;
    // A constant signal merges into segments of 8 samples, so a full flat history has few points:
    // at most 34 for 256 samples. Testing the count first spares the scan of a busy trace. The
    // value -1 stands for not flat.
    if (mHistorySize > 0 && mTotal == mHistorySize && mHistory.size() <= mHistorySize / 8 + 2)
    {
        const float reference = mHistory.front().mValue;
        const bool flat = std::all_of(mHistory.begin(), mHistory.end(),
                                      [reference](const TracePoint& p) { return std::fabs(p.mValue - reference) < 0.001f; });
        if (flat)
            mFlatValue = mHistory.back().mValue;
    }
    // A full flat trace that continues at the same value would look the same, so the repaint is
    // saved.
    if (mFlatValue != -1.0f && mFlatValue == previousFlat)
        return false;
    Redraw();
    return true;
}

void FeedbackTracer::UpdateMappingFromParam(int32_t inIndex, int32_t /*inParamId*/)
{
    // Samples of the former parameter must not run on into the new one's trace. Other mapping
    // indices do not concern it, and with nothing held there is nothing to clear.
    if (inIndex != 0 || mTotal == 0)
        return;
    mTotal = 0;
    mHistory.clear();
    Redraw();
}

void FeedbackTracer::Redraw()
{
    // Counts the requests, not the paints: JUCE may combine several repaint calls into one.
    ++mRepaints;
    repaint();
}

// Integer slots treat any nonzero value as on. Names not known here go to the base class.
bool FeedbackTracer::CreateSlotOnDemand(const std::string& inName)
{
    if (inName == "SetFeedbackColor")
        Slots::RegisterSlot(inName, std::function<void(const std::string&)>([this](const std::string& inText) {
                                Guard("SetFeedbackColor", [&] { SetFeedbackColor(inText); });
                            }));
    else if (inName == "SetBipolar")
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int inOn) { Guard("SetBipolar", [&] { SetBipolar(inOn); }); }));
    else if (inName == "SetUnipolar")
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int inOn) { Guard("SetUnipolar", [&] { SetUnipolar(inOn); }); }));
    else if (inName == "ShowFeedback")
        Slots::RegisterSlot(inName, std::function<void(int)>([this](int inOn) { Guard("ShowFeedback", [&] { ShowFeedback(inOn); }); }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

void FeedbackTracer::SetFeedbackColor(const std::string& inText)
{
    mFeedbackColour = HexStringToColour(inText);
    Redraw();
}

void FeedbackTracer::SetBipolar(int inOn)
{
    mBipolar = inOn != 0;
    Redraw();
}

// The reverse of SetBipolar on the same flag: 0 here turns the bipolar view on.
void FeedbackTracer::SetUnipolar(int inOn)
{
    mBipolar = inOn == 0;
    Redraw();
}

void FeedbackTracer::ShowFeedback(int inOn)
{
    const bool on = inOn != 0;
    // Repeating the present state keeps the history; a real switch to off clears it, so the trace
    // starts empty when shown again.
    if (on == mShowFeedback)
        return;
    mShowFeedback = on;
    if (!on)
    {
        mTotal = 0;
        mHistory.clear();
    }
    Redraw();
}

// Gives the y of a value, with 0 at the top. Bipolar uses the full range, so 0.75 in a height of
// 100 lies at 25. Unipolar spreads the upper half of the range over the height: 0.75 lies at 50,
// and values up to 0.5 lie on the bottom.
float FeedbackTracer::Level(float inValue, float inInnerHeight) const
{
    if (mBipolar)
        return (1.0f - inValue) * inInnerHeight;
    return inValue > 0.5f ? (2.0f - 2.0f * inValue) * inInnerHeight : inInnerHeight;
}

void FeedbackTracer::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void FeedbackTracer::Paint(juce::Graphics& g)
{
    PaintBackground(g);
    const float W = static_cast<float>(getWidth());
    const float H = static_cast<float>(getHeight());
    const float t = LineThicknessPixels();
    const float wi = W - 2.0f * t;
    const float hi = H - 2.0f * t;
    // Written as negated comparisons so that a NaN size is refused as well as a component too
    // small for its margins.
    if (!(wi > 0.0f) || !(hi > 0.0f) || !std::isfinite(t))
        return;
    const float barHeight = std::ceil(t / 2.0f);
    // While the trace is hidden, the graduation and centre lines stay at half opacity.
    const float alphaScale = mShowFeedback ? 1.0f : 0.5f;
    const auto scaled = [&](juce::Colour inColour) {
        const float alpha = std::round(static_cast<float>(inColour.getAlpha()) * alphaScale);
        return inColour.withAlpha(static_cast<juce::uint8>(std::min(255.0f, alpha)));
    };
    const auto bar = [&](float inY) { g.fillRect(juce::Rectangle<float>(t, std::round(inY + t - t / 4.0f), wi, barHeight)); };

    if (mGraduationColour.getAlpha() != 0)
    {
        g.setColour(scaled(mGraduationColour));
        // Through Level these fall at quarters of the height. The bipolar middle is missing from
        // the list because the centre bar is drawn there.
        const float unipolar[] = {0.625f, 0.75f, 0.875f, 1.0f};
        const float bipolar[] = {0.0f, 0.25f, 0.75f, 1.0f};
        for (float v : mBipolar ? bipolar : unipolar)
            bar(Level(v, hi));
    }
    const float c = mBipolar ? hi / 2.0f : hi;
    // A centre colour left at its default takes the graduation colour.
    const juce::Colour centre = mCenterColour == juce::Colour(0x00FFFFFFu) ? mGraduationColour : mCenterColour;
    g.setColour(scaled(centre));
    bar(c);

    if (!mShowFeedback || mTotal == 0 || mHistory.size() < 2 || mHistorySize == 0)
        return;
    const float perSample = wi / static_cast<float>(mHistorySize);
    // A history that is not yet full starts further right, so that the newest sample ends at the
    // right edge: 50 of 200 samples over 400 pixels start at 300.
    float x = std::floor(static_cast<float>(mHistorySize - mTotal) * perSample);
    juce::Path line;
    juce::Path fill;
    bool first = true;
    for (const TracePoint& p : mHistory)
    {
        x += p.mWeight * perSample;
        const float y = Level(p.mValue, hi);
        if (first)
        {
            line.startNewSubPath(x + t, y + t);
            fill.startNewSubPath(x + t, y + 2.0f * t);
            first = false;
        }
        else
        {
            line.lineTo(x + t, y + t);
            fill.lineTo(x + t, y + 2.0f * t);
        }
    }
    if (mPretty)
    {
        juce::ColourGradient gradient(mFeedbackColour.withMultipliedAlpha(0.25f), t, 0.0f, juce::Colour(0xFFFFFFFFu),
                                      wi + t, 0.0f, false);
        gradient.addColour(0.4, mFeedbackColour);
        // The trace fades in from the left and turns white over the last six line thicknesses: 2
        // over 400 puts the stop at 0.97. On a very narrow component the stop falls outside 0 to
        // 1, which a gradient cannot take, and is left out.
        const double stop = 1.0 - 6.0 * static_cast<double>(t) / static_cast<double>(wi);
        if (stop > 0.0 && stop < 1.0)
            gradient.addColour(stop, mFeedbackColour);
        g.setGradientFill(gradient);
    }
    else
        g.setColour(mFeedbackColour);
    g.strokePath(line, juce::PathStrokeType(t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (mWithAlpha)
    {
        // The area is closed along the centre line, which in unipolar mode is the bottom.
        fill.lineTo(x, c + t);
        fill.lineTo(t, c + t);
        fill.closeSubPath();
        // The tint fades towards the centre line: from the top down in unipolar mode, from both
        // edges to the middle in bipolar mode.
        juce::ColourGradient gradient(mFeedbackColour.withAlpha(juce::uint8(76)), 0.0f, t,
                                      mFeedbackColour.withAlpha(juce::uint8(mBipolar ? 76 : 0)), 0.0f, hi + t, false);
        if (mBipolar)
            gradient.addColour(0.5, mFeedbackColour.withAlpha(juce::uint8(0)));
        g.setGradientFill(gradient);
        g.fillPath(fill);
    }
}

} // namespace Norvane::JuceNorvaneLib
