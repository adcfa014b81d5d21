/*
 * Lets the user shape a curve over the 128 notes and mirrors it into parameters. Inbound,
 * UpdateViewFromModel hands curve data to ConsumeGuiData, which stores it in mCurveBlock and
 * rebuilds the points; the FromModel getters read that block. Outbound, the push hooks end in
 * PushPointsFrom, which rewrites the whole block from the live point arrays, writes it to the
 * curve parameter and then sends the 128 samples. Note parameters only start highlights, which the
 * timer fades and PaintBackground draws. InitFromXML has to run first, because it resolves the
 * curve and sample parameter ids.
 */
#include "widgets/msegs/NoteCurveEditor.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/ControlUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kNoteCurveLocation = "jucenorvanelib/src/widgets/NoteCurveEditor";
} // namespace

// A list shorter than 128 leaves mNoteParamIds empty. InitFromXML turns that into an error, and
// UpdateViewFromModel ignores updates while it holds.
NoteCurveEditor::NoteCurveEditor(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds)
    : IMultiPointEnvelopeEditor(inName), IViewControlled(inGenerator, inParamIds, this)
{
    mBipolar = true;
    mConstrainedLastPoint = true;
    // The list is checked for its length before the note ids are taken from it.
    if (inParamIds.size() >= 128)
        mNoteParamIds.assign(inParamIds.begin(), inParamIds.begin() + 128);
    setMouseCursor(juce::MouseCursor::CrosshairCursor);
}

NoteCurveEditor::~NoteCurveEditor()
{
    // Both calls run while the note vectors still exist, since members and bases are destroyed
    // only after this body.
    stopTimer();
    ExpireSlotConnections();
}

NoteCurveEditor* NoteCurveEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The smart pointer owns the widget while InitFromXML runs, because that call can throw. Only
    // a fully set up widget is released, and the caller then owns it.
    auto widget = std::make_unique<NoteCurveEditor>(inName, ioContext.mGenerator, parameters.mIds);
    widget->InitFromXML(parameters, inNode, ioContext);
    return widget.release();
}

// Throws when mMaxPoints exceeds the 32 points a block can hold or when parameters are lacking, so
// later code can index the block and the parameter list by fixed positions.
void NoteCurveEditor::InitFromXML(const ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                                  UIBuilderContext& ioContext)
{
    IMultiPointEnvelopeEditor::InitFromXML(inAttributes, inNode, ioContext);
    if (mMaxPoints > kMaxBlockPoints)
        throw CException("Note curve editor - \"max-points\" is above " + std::to_string(kMaxBlockPoints), kNoteCurveLocation,
                         __LINE__);
    namespace Utils = UIBuilderUtils;
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // A value above 0 turns sending on, 0 or a negative one turns it off, and without the
    // attribute the default of true stays.
    if (auto* a = Utils::GetAttribute("send-to-processor", inNode, style))
        mSendToProcessor = Utils::ReadIntInRange(*a, ioContext, -static_cast<int32_t>(Utils::kMaxMagnitude),
                                                 static_cast<int32_t>(Utils::kMaxMagnitude)) > 0;
    // 128 notes plus the curve make 129; the sampled curve adds one more. With sending off,
    // position 129 is not read at all.
    const size_t needed = mSendToProcessor ? 130 : 129;
    if (GetEntries().size() < needed || mNoteParamIds.size() < 128)
        NamingMultiParamRange(inNode, [] {
            throw CException("Note curve editor - Wrong number of parameters", kNoteCurveLocation, __LINE__);
        });
    mCurveParamId = GetParamIdFromIdx(128);
    if (mSendToProcessor)
        mProcessorParamId = GetParamIdFromIdx(129);
    // The block is cleared first and at most its own size is copied, so a parameter holding 200
    // bytes fills the first 200 and leaves the other 184 at zero. The points themselves are not
    // rebuilt here.
    const ParamDataView data = GetParameterController(mCurveParamId)->GetData();
    mCurveBlock = CurveBlock();
    if (data.mData != nullptr)
        std::memcpy(&mCurveBlock, data.mData, std::min<uint32_t>(data.mSize, kCurveBlockSize));
}

int NoteCurveEditor::StoredCount() const
{
    // The block holds 32 points and the editor's arrays max-points: a larger count is cut to both.
    const uint32_t limit = static_cast<uint32_t>(std::min(kMaxBlockPoints, std::max(mMaxPoints, 2)));
    // The minimum is taken while both sides are unsigned: a stored count of 0xFFFFFFFF is cut to
    // the limit instead of becoming -1 in the cast. Counts of 0 and 1 pass through unchanged.
    return static_cast<int>(std::min(mCurveBlock.mNbPoints, limit));
}

// Refused data leaves the present curve untouched. A count below 2 is raised to 2 and the curve is
// still loaded, yet the result is false so the caller can tell. Data longer than a block is
// accepted and only its first 384 bytes are used.
bool NoteCurveEditor::ConsumeGuiData(ParamDataView inData)
{
    if (inData.mData == nullptr || inData.mSize < kCurveBlockSize)
    {
        NLOG("preset", kLogError, NLOG_LOCATION, "Note curve editor : curve data of ", inData.mSize,
             " bytes refused (", kCurveBlockSize, " expected)");
        return false;
    }
    // Copying into a local lets the count be repaired before mCurveBlock changes, and memcpy asks
    // no alignment of the incoming bytes.
    CurveBlock block;
    std::memcpy(&block, inData.mData, kCurveBlockSize);
    bool intact = true;
    if (block.mNbPoints < 2)
    {
        NLOG("preset", kLogError, NLOG_LOCATION, "Note curve editor : corrupted preset data");
        block.mNbPoints = 2;
        intact = false;
    }
    // The block has to be in place before the rebuild, as the FromModel getters take their values
    // from it.
    mCurveBlock = block;
    RebuildPoints(false);
    return intact;
}

int NoteCurveEditor::GetNbPointsFromModel()
{
    return StoredCount();
}

// A stored block is outside input: positions are kept within the editor, not-a-number taken as 0.
float NoteCurveEditor::GetPointXFromModel(int inIndex)
{
    return inIndex >= 0 && inIndex < kMaxBlockPoints ? Clamp01(mCurveBlock.mX[inIndex]) : 0.0f;
}

float NoteCurveEditor::GetPointYFromModel(int inIndex)
{
    return inIndex >= 0 && inIndex < kMaxBlockPoints ? Clamp01(mCurveBlock.mY[inIndex]) : 0.0f;
}

// Maps a stored bend from -m..m to a tension from 0 to 1. With m = 4, a bend of -4 gives 0, 0
// gives 0.5 and 2 gives 0.75. A bend that is not finite counts as 0 and so gives 0.5.
// PushPointsFrom applies the reverse, and the two formulas must change together.
float NoteCurveEditor::GetSegmentTensionFromModel(int inIndex)
{
    const float m = mMaxTension;
    if (inIndex < 0 || inIndex >= kMaxBlockPoints - 1 || 2.0f * m == 0.0f)
        return 0.0f;
    const float bend = mCurveBlock.mBend[inIndex];
    return (std::isfinite(bend) ? std::clamp(bend, -m, m) + m : m) / (2.0f * m);
}

float NoteCurveEditor::XFromPixel(int inPx, int)
{
    return getWidth() > 0 ? static_cast<float>(inPx) / static_cast<float>(getWidth()) : 0.0f;
}

// The vertical range is inset by half a point at each end. With a height of 110 and a point size
// of 10, pixel 5 gives 0, 55 gives 0.5 and 105 gives 1; pixels beyond those ends give values
// outside 0 to 1, as nothing is clamped here. PixelFromY is the inverse.
float NoteCurveEditor::YFromPixel(int inPy)
{
    const int ps = GetPointSize();
    const int range = getHeight() - ps;
    return range > 0 ? static_cast<float>(inPy - ps / 2) / static_cast<float>(range) : 0.0f;
}

int NoteCurveEditor::PixelFromX(int inIndex)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return 0;
    // The horizontal mapping uses the full width, with no inset as on the vertical axis, and the
    // cast drops any fraction of a pixel.
    return static_cast<int>(static_cast<float>(getWidth()) * mPointX[static_cast<size_t>(inIndex)]);
}

int NoteCurveEditor::PixelFromY(int inIndex)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return 0;
    const int ps = GetPointSize();
    return static_cast<int>(static_cast<float>(getHeight() - ps) * mPointY[static_cast<size_t>(inIndex)] +
                            static_cast<float>(ps / 2));
}

// The index is ignored because the curve lives in a single parameter: changing one point means
// writing the whole block.
void NoteCurveEditor::PushPointToModel(int)
{
    PushPointsFrom(0);
}

void NoteCurveEditor::PushTensionToModel(int)
{
    PushPointsFrom(0);
}

// Starts from an empty block, so slots past the last point are stored as zeros, whatever was there
// before.
void NoteCurveEditor::PushPointsFrom(int)
{
    CurveBlock block;
    const int count = std::min(static_cast<int>(mPoints.size()), kMaxBlockPoints);
    block.mNbPoints = static_cast<uint32_t>(count);
    const float m = mMaxTension;
    for (int i = 0; i < count; ++i)
    {
        const size_t u = static_cast<size_t>(i);
        block.mX[i] = mPointX[u];
        block.mY[i] = mPointY[u];
        // Turns tension back into a bend: with m = 4, a tension of 0.75 gives 2 * 4 * 0.75 - 4 =
        // 2. The limits stop at the segments that exist and at the 31 bends the block has.
        if (i < static_cast<int>(mSegments.size()) && i < kMaxBlockPoints - 1)
            block.mBend[i] = 2.0f * m * mSegmentTension[u] - m;
    }
    mCurveBlock = block;
    IParameterController* controller = GetParameterController(mCurveParamId);
    // A parameter too small for the block is skipped, but mCurveBlock keeps the edit and the
    // sampled curve is still sent below.
    if (controller->GetData().mSize < kCurveBlockSize)
        NLOG("gui", kLogError, NLOG_LOCATION, "Note curve editor : the curve parameter holds less than ", kCurveBlockSize,
             " bytes, not written");
    else
    {
        controller->BeginEdit();
        controller->SetData({&mCurveBlock, kCurveBlockSize}, false);
        controller->EndEdit();
    }
    SendProcessorCurve();
}

// Samples in pixel space, using the point centres as laid out now, so the result depends on the
// component's present size. Pixel y grows downwards and is flipped at the end: a centre at 50 in a
// height of 200 gives 0.75. With fewer than two points or no height, all samples are 0.
std::array<float, 128> NoteCurveEditor::ComputeProcessorCurve() const
{
    std::array<float, 128> curve{};
    const int count = std::min(static_cast<int>(mPoints.size()), mNbPoints);
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (count < 2 || h <= 0.0f)
        return curve;
    const float m = mMaxTension;
    const juce::Point<float> first = GetPointCentre(0).toFloat(), last = GetPointCentre(count - 1).toFloat();
    int segment = 0;
    for (int n = 0; n < 128; ++n)
    {
        // Cut to a whole pixel, so that notes are compared on the same integer grid as the point
        // centres.
        const float c = static_cast<float>(static_cast<int>(w * static_cast<float>(n) * (1.0f / 127.0f)));
        float y = 0.0f;
        // Outside the points' range the curve holds its end values.
        if (c <= first.x)
            y = first.y;
        else if (c >= last.x)
            y = last.y;
        else
        {
            // The position never decreases from note to note, so the search resumes at the last
            // segment found. Stopping at count - 2 keeps segment + 1 a valid point.
            while (segment < count - 2 && static_cast<float>(GetPointCentre(segment + 1).x) <= c)
                ++segment;
            const juce::Point<float> a = GetPointCentre(segment).toFloat(), b = GetPointCentre(segment + 1).toFloat();
            const float k = static_cast<size_t>(segment) < mSegmentTension.size()
                                ? 2.0f * m * mSegmentTension[static_cast<size_t>(segment)] - m
                                : 0.0f;
            // Two centres in the same pixel column take the right one's height instead of passing
            // a zero-width span to the curve formula.
            y = a.x == b.x ? b.y : ComputeExpCurveValue(a.x, a.y, b.x, b.y, c, k);
        }
        curve[static_cast<size_t>(n)] = 1.0f - y / h;
    }
    return curve;
}

void NoteCurveEditor::SendProcessorCurve()
{
    if (!mSendToProcessor || mPoints.size() < 2)
        return;
    const std::array<float, 128> curve = ComputeProcessorCurve();
    IParameterController* controller = GetParameterController(mProcessorParamId);
    // 128 floats of 4 bytes make the 512 bytes checked here and passed below; changing the sample
    // count means changing both.
    if (controller->GetData().mSize < kProcessorCurveSize)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Note curve editor : the processor parameter holds less than ",
             kProcessorCurveSize, " bytes, not written");
        return;
    }
    controller->BeginEdit();
    controller->SetData({curve.data(), kProcessorCurveSize}, false);
    controller->EndEdit();
}

void NoteCurveEditor::NotifyPointMoved(int inIndex)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return;
    // A moved point reshapes the segment on each side of it, so point 3 updates from segment 2.
    // Point 0 has no segment before it.
    UpdateSegmentsFrom(inIndex == 0 ? 0 : inIndex - 1);
    EmitPointMoved(inIndex);
}

void NoteCurveEditor::OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                                     const juce::MouseEvent& inEvent)
{
    // The base handles the drag first, so the push below sends the arrays as they stand after it.
    IMultiPointEnvelopeEditor::OnPointDragged(inPoint, inIndex, inPosition, inEvent);
    PushPointsFrom(0);
}

void NoteCurveEditor::UpdateViewFromModel(int32_t inParamId)
{
    if (mNoteParamIds.empty())
        return;
    if (inParamId == mCurveParamId)
    {
        ConsumeGuiData(GetParameterController(mCurveParamId)->GetData());
        return;
    }
    // The sampled curve is only written by this editor, so a change to it has nothing to load
    // back.
    if (mSendToProcessor && inParamId == mProcessorParamId)
        return;
    for (size_t k = 0; k < mNoteParamIds.size(); ++k)
        if (mNoteParamIds[k] == inParamId)
        {
            const float v = GetParameterController(inParamId)->GetValue();
            // A value of 0 starts nothing and stops nothing: a highlight already fading runs to
            // its end.
            if (v != 0.0f)
            {
                mNoteLevel[k] = getHeight() * static_cast<int>(v);
                // At one step every 60 ms, 20 steps make the highlight last about 1.2 seconds. A
                // repeated note starts again from 20.
                mNoteFade[k] = 20;
                // Restarting a running timer would reset its countdown, and a fast run of notes
                // could then hold back the fade.
                if (!isTimerRunning())
                    startTimer(60);
                repaint();
            }
            return;
        }
}

void NoteCurveEditor::timerCallback()
{
    Guard("timerCallback", [&] {
        bool any = false;
        for (int& fade : mNoteFade)
        {
            if (fade <= 20)
                fade = std::max(fade - 1, 0);
            any = any || fade > 0;
        }
        if (!any)
            stopTimer();
        // Repaints on the last tick too, after the timer has stopped, to clear the faintest bars.
        repaint();
    });
}

// Paints from back to front: octave grid, note highlights, then the envelope on top. Grid and
// highlights both place note n at n / 127 of the width, as the sampling does, so they line up with
// the curve.
void NoteCurveEditor::PaintBackground(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Colour c = mSegmentColour;
    const juce::Colour grid = c.withAlpha(static_cast<juce::uint8>(std::min(255, juce::roundToInt(c.getAlpha() / 2.0f))));
    g.setFont(GetComponentEffectiveFont().withHeight(0.05f * static_cast<float>(h)));
    for (int o = 0; o <= 120; o += 12)
    {
        const int x = static_cast<int>(static_cast<float>(o) * (1.0f / 127.0f) * static_cast<float>(w));
        // Note 0 lies on the left edge and gets a label but no line. The lines are dotted, with
        // every second pixel filled.
        if (o > 0)
        {
            g.setColour(grid);
            for (int y = 0; y < h; y += 2)
                g.fillRect(x, y, 1, 1);
        }
        g.setColour(mTextColour);
        const int box = static_cast<int>(0.083f * static_cast<float>(h));
        // Octaves are numbered from -2, so note 0 reads C-2, note 60 reads C3 and note 120 reads
        // C8.
        g.drawText("C" + juce::String(o / 12 - 2),
                   juce::Rectangle<int>(static_cast<int>(0.01f * static_cast<float>(w) + static_cast<float>(x)),
                                        static_cast<int>(0.87f * static_cast<float>(h)), box, box),
                   juce::Justification::bottomLeft, false);
    }
    for (int k = 0; k < 128; ++k)
    {
        if (mNoteFade[static_cast<size_t>(k)] <= 0)
            continue;
        const int cx = static_cast<int>(static_cast<float>(k) * (1.0f / 127.0f) * static_cast<float>(w));
        for (int d = -4; d <= 4; ++d)
        {
            // Nine one-pixel columns form a soft bar. At fade 20 the middle one has (5 * 20 *
            // 0.01) squared = 1 and the outer ones 0.04; at fade 10 the middle is down to 0.25.
            // Squaring makes both the edges and the fade fall off quickly.
            const float alpha = std::pow((5.0f - static_cast<float>(std::abs(d))) *
                                             static_cast<float>(mNoteFade[static_cast<size_t>(k)]) * 0.01f,
                                         2.0f);
            const juce::Colour colour = c.withAlpha(AlphaByte(alpha));
            // The bar is solid from t down to the bottom and fades to nothing from t up to the
            // top. Each part is skipped when it would have no height.
            const float t = static_cast<float>(h - mNoteLevel[static_cast<size_t>(k)]) + 0.5f;
            const float x = static_cast<float>(cx + d);
            if (t < static_cast<float>(h))
            {
                g.setColour(colour);
                g.fillRect(x, t, 1.0f, static_cast<float>(h) - t);
            }
            if (t > 0.0f)
            {
                g.setGradientFill(juce::ColourGradient(colour, x, t, colour.withAlpha(juce::uint8(0)), x, 0.0f, false));
                g.fillRect(x, 0.0f, 1.0f, t);
            }
        }
    }
    PaintEnvelope(g);
}
} // namespace Norvane::JuceNorvaneLib
