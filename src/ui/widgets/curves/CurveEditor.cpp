/*
 * Turns mouse drags into changes of the float samples held by the curve parameter, and draws the
 * result with a preview and a history. Two tools write to the parameter at each drag step; the
 * others draw into mWorkingCurve over the range between press and mouse, and the release copies
 * that range into the curve. Each drag step ends in a view update, which rebuilds the paths and
 * offers the curve to the undo list. The sample count and index mapping come from the base view at
 * load, so mouse and view code waits for mLoaded.
 */
#include "widgets/curves/CurveEditor.h"

#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/BoundController.h"
#include "widgets/curves/PointEditing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr float kTwoPi = 6.283185307179586f;

// An absent attribute counts as 1. std::atof gives 0 for text that is no number, so such text
// yields 0, not 1; an infinite or NaN value falls back to 1.
float NumberAttribute(const char* inName, const rapidxml::xml_node<char>* inNode, const rapidxml::xml_node<char>* inStyle)
{
    const auto* attribute = UIBuilderUtils::GetAttribute(inName, inNode, inStyle);
    if (!attribute)
        return 1.0f;
    const float value = static_cast<float>(std::atof(attribute->value()));
    return std::isfinite(value) ? value : 1.0f;
}

// Compares bits, not values: 0.0 and -0.0 count as different, while a NaN equals the same NaN, so
// a curve that holds one is not recorded again at each refresh.
bool SameCurve(const std::vector<float>& inA, const std::vector<float>& inB)
{
    return inA.size() == inB.size() && std::memcmp(inA.data(), inB.data(), inA.size() * sizeof(float)) == 0;
}

void PushBounded(std::deque<std::vector<float>>& ioStates, const std::vector<float>& inState)
{
    ioStates.push_back(inState);
    while (ioStates.size() > CurveEditor::kMaxHistory)
        ioStates.pop_front();
}

} // namespace

CurveEditor::CurveEditor(const std::string& inName, const std::vector<int32_t>& inParamIds,
                         const std::vector<std::string>& inParamNames, const CurveEditorAttribute& inAttributes,
                         IParameterControllerGenerator* inGenerator)
    : CurveSmallView(inName, inParamIds, inParamNames, inAttributes.mColour, inGenerator)
    , mGlowSize(inAttributes.mGlowSize)
    , mFillAlpha(inAttributes.mAlphaValue)
{
    SmartComponent::RegisterSlot("SetActive", std::function<void(int)>([this](int inTool) { SetTool(inTool); }));
    SmartComponent::RegisterSlot("Undo", std::function<void()>([this] { Guard("Undo", [this] { Undo(); }); }));
    SmartComponent::RegisterSlot("Redo", std::function<void()>([this] { Guard("Redo", [this] { Redo(); }); }));
}

CurveEditor::~CurveEditor()
{
    // An exception that leaves a destructor ends the program, so one from closing the gesture is
    // logged instead. A gesture is still open here when the widget goes away in the middle of a
    // drag.
    try
    {
        EndGesture();
    }
    catch (const std::exception& inException)
    {
        NLOG("gui", kLogError, "Curve editor: the edit gesture could not be closed: ", inException.what());
    }
}

CurveEditorAttribute CurveEditor::GetCurveEditorAttribute(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    CurveEditorAttribute attributes;
    attributes.mColour = GetCurveSmallViewAttribute(inNode, ioContext);
    attributes.mGlowSize = NumberAttribute("glow-size", inNode, style);
    attributes.mAlphaValue = NumberAttribute("alpha-value", inNode, style);
    return attributes;
}

CurveEditor* CurveEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                 UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters = ReadCurveParameters(inNode, inTitle, ioContext);
    const CurveEditorAttribute attributes = GetCurveEditorAttribute(inNode, ioContext);
    return new CurveEditor(inTitle, parameters.mIds, parameters.mNames, attributes, ioContext.mGenerator);
}

// Null when the curve role has no parameter; callers test it before they open or close a gesture.
IParameterController* CurveEditor::CurveController()
{
    return HasRole(kCurveRole) ? GetParameterController(GetRoleParamId(kCurveRole)) : nullptr;
}

void CurveEditor::EndGesture()
{
    if (!mGestureOpen)
        return;
    // Cleared before the call, so a second call, or one after EndEdit threw, does not end the same
    // gesture twice.
    mGestureOpen = false;
    if (IParameterController* controller = CurveController())
        controller->EndEdit();
}

// The base call ends in the virtual UpdateViewFromModel, which lands in the override below; with
// valid data that records the loaded curve as the first undo state, so Undo can return to it.
void CurveEditor::UpdateAfterChildrenLoading()
{
    CurveSmallView::UpdateAfterChildrenLoading();
}

// Goes to SmartComponent directly and not through CurveSmallView::resized, which would build
// mCurvePath as one unbroken line; here the path has to leave out the range under edit.
void CurveEditor::resized()
{
    SmartComponent::resized();
    Guard("resized", [this] {
        if (!mLoaded)
            return;
        UpdateQuantization();
        UpdateRemanence();
        RebuildEditorPaths();
    });
}

void CurveEditor::UpdateViewFromModel(int32_t /*inParamId*/)
{
    if (!mLoaded)
        return;
    // Comes first: ShownIndex, used by both path builders below, depends on the step count read
    // here.
    UpdateQuantization();
    RebuildEditorPaths();
    UpdateRemanence();
    // Pencil steps (mWrittenLive) are recorded once, at the release, and a restored curve is
    // already in the undo list. Other refreshes may arrive with an unchanged curve, which PushUndo
    // drops.
    if (!mWrittenLive && !mRestoring)
        PushUndo();
    // Cleared here so that Restore can tell from the flag whether its write already brought a view
    // update.
    mRestoring = false;
    repaint();
}

void CurveEditor::WriteCurve(const std::vector<float>& inCurve, bool inNotify)
{
    const ParamDataView current = RoleData(kCurveRole);
    const auto bytes = static_cast<uint32_t>(inCurve.size() * sizeof(float));
    // Equal bytes are not written, so a click without a drag leaves the parameter untouched.
    if (current.mData != nullptr && current.mSize == bytes && std::memcmp(current.mData, inCurve.data(), bytes) == 0)
        return;
    SetDataOnNotifiedParams({inCurve.data(), bytes}, inNotify);
}

// Reads the curve back from the parameter, so a write has to come before this call. Invalid data
// gives an empty curve, which is not recorded.
void CurveEditor::PushUndo()
{
    const std::vector<float> curve = ReadCurve();
    if (curve.empty())
        return;
    if (!mUndoStates.empty() && SameCurve(mUndoStates.back(), curve))
        return;
    PushBounded(mUndoStates, curve);
    mRedoStates.clear();
    mRedoStates.push_back(curve);
}

void CurveEditor::Restore(const std::vector<float>& inCurve)
{
    if (IParameterController* controller = CurveController())
    {
        EditGesture gesture(*controller);
        WriteCurve(inCurve, true);
    }
    // Unchanged data, or a binding that does not call back: the view follows all the same.
    if (mRestoring)
        UpdateViewFromModel(-1);
}

// The last undo state is the curve now shown, hence the need for two. With states A, B, C the call
// moves C to the redo list, keeps A, B and restores B.
void CurveEditor::Undo()
{
    if (mUndoStates.size() < 2)
        return;
    // Raised before the write: a view update during it would otherwise reach PushUndo, and a curve
    // that reads back with other bits would count as a new edit and clear the redo list.
    mRestoring = true;
    PushBounded(mRedoStates, mUndoStates.back());
    mUndoStates.pop_back();
    const std::vector<float> state = mUndoStates.back();
    Restore(state);
}

void CurveEditor::Redo()
{
    if (mRedoStates.empty())
        return;
    mRestoring = true;
    // A copy, since pop_back destroys the element. It joins the undo list before the write, so the
    // newest undo state is again the curve shown.
    const std::vector<float> state = mRedoStates.back();
    mRedoStates.pop_back();
    PushBounded(mUndoStates, state);
    Restore(state);
}

// Maps pixels to -1 ... 1 on both axes, with y pointing up. In a widget of 200 by 100, the pixel
// (150, 25) becomes (0.5, 0.5); a mouse dragged outside sticks to the border.
bool CurveEditor::ToCurveUnits(const juce::MouseEvent& inEvent, float& outX, float& outY) const
{
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return false;
    const juce::Point<float> mouse = inEvent.getEventRelativeTo(const_cast<CurveEditor*>(this)).position;
    outX = std::clamp(2.0f * mouse.x / w - 1.0f, -1.0f, 1.0f);
    outY = std::clamp(1.0f - 2.0f * mouse.y / h, -1.0f, 1.0f);
    // std::clamp lets a NaN through, so the test comes after it; a NaN must not reach the
    // conversion to an index.
    return std::isfinite(outX) && std::isfinite(outY);
}

void CurveEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        float x = 0.0f, y = 0.0f;
        // When one of these tests fails, no gesture is opened, and without an open gesture the
        // drag and the release leave the curve alone.
        if (!mLoaded || PointEditing::AnyMidiLearnHighlight(*this) || !ToCurveUnits(inEvent, x, y))
            return;
        // mPressX and mPressY stay the fixed end of the range during the drag; mLastX and mLastY
        // move on with each pencil or zero-line step.
        mPressX = mLastX = x;
        mPressY = mLastY = y;
        // The release parks the exponential tool in kExponentialRest, for which ApplyTool draws
        // nothing; the next press makes it active again.
        if (mTool == kExponentialRest)
            mTool = kExponential;
        IParameterController* controller = CurveController();
        if (controller != nullptr && !mGestureOpen)
        {
            // The flag follows the call, so a BeginEdit that throws leaves nothing for EndGesture
            // to close.
            controller->BeginEdit();
            mGestureOpen = true;
        }
    });
}

void CurveEditor::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        float x = 0.0f, y = 0.0f;
        if (!mGestureOpen || !IsCurveParamDataValid() || !ToCurveUnits(inEvent, x, y))
            return;
        // Orders the range from left to right, as the tools loop upward from the start index.
        // Press at 0.5 and mouse at -0.2 give the range -0.2 ... 0.5, and each y stays with its x.
        if (mPressX <= x)
        {
            mRangeStartX = mPressX, mRangeStartY = mPressY;
            mRangeEndX = x, mRangeEndY = y;
        }
        else
        {
            mRangeStartX = x, mRangeStartY = y;
            mRangeEndX = mPressX, mRangeEndY = mPressY;
        }
        ApplyTool(x, y);
        // The preview tools have not touched the parameter yet, so for them this redraws without
        // adding an undo state.
        UpdateViewFromModel(-1);
    });
}

void CurveEditor::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        if (!mGestureOpen)
            return;
        std::vector<float> curve = ReadCurve();
        if (!curve.empty())
        {
            // Pencil and zero line have collapsed the range, so for them both indices are equal
            // and the loop copies nothing. The sample at l keeps its value, which matches the
            // preview: it too begins at the next sample.
            const int l = IndexOfPosition(mRangeStartX), m = IndexOfPosition(mRangeEndX);
            mWorkingCurve.resize(curve.size());
            for (int i = l + 1; i <= m; ++i)
                curve[static_cast<size_t>(i)] = mWorkingCurve[static_cast<size_t>(i)];
        }
        if (mTool == kExponential)
            mTool = kExponentialRest;
        // Position 0 maps to the middle sample, so both range indices meet there and
        // RebuildEditorPaths draws the whole curve from the parameter.
        mRangeStartX = mRangeEndX = mRangeStartY = mRangeEndY = 0.0f;
        mPressX = mPressY = 0.0f;
        mEditing = false;
        if (!curve.empty())
        {
            // Written while the gesture is still open, and before PushUndo, which reads the
            // parameter. The explicit PushUndo is needed because mWrittenLive held back the
            // pencil's steps.
            WriteCurve(curve, false);
            PushUndo();
        }
        mWrittenLive = false;
        // Whatever the data, the gesture opened at the press ends here.
        EndGesture();
        RebuildEditorPaths();
        repaint();
    });
}

// Expects the range already ordered by mouseDrag. The indices stay inside the curve, because
// ReadCurve returns mNbSamples samples and IndexOfPosition clamps to the last of them; the sine
// and noise loops rely on that and test no bounds.
void CurveEditor::ApplyTool(float inX, float inY)
{
    std::vector<float> curve = ReadCurve();
    if (curve.empty())
        return;
    mWorkingCurve.resize(curve.size());
    const int i0 = IndexOfPosition(mRangeStartX), i1 = IndexOfPosition(mRangeEndX);
    const float y = inY;
    switch (mTool)
    {
    case kPencil:
        // The pencil changes the curve itself, so the range is collapsed: no preview shows and the
        // release has nothing to copy.
        mRangeStartX = mRangeEndX = mRangeStartY = mRangeEndY = 0.0f;
        // Joins the previous mouse position to this one, so a fast move that skips samples leaves
        // no gap.
        DrawLineSegment(curve, mLastX, mLastY, inX, inY);
        mLastX = inX, mLastY = inY;
        WriteCurve(curve, false);
        mWrittenLive = true;
        break;
    case kLine:
        mEditing = true;
        // Redrawn from the press to the mouse at each step. Values left by a wider earlier step
        // lie outside the range and are not used.
        DrawLineSegment(mWorkingCurve, mRangeStartX, mRangeStartY, mRangeEndX, mRangeEndY);
        break;
    case kExponential:
        mEditing = true;
        DrawExponential(i0, i1, y);
        break;
    case kSine:
    {
        mEditing = true;
        // A range of one sample has no period: it gets sin(0).
        const float step = i1 > i0 ? kTwoPi / static_cast<float>(i1 - i0) : 0.0f;
        float phase = 0.0f;
        // One full period over the range, scaled by the mouse height. For samples 10 ... 50 the
        // step is 2 pi / 40, so sample 20 has phase pi / 2 and gets y.
        for (int i = i0; i <= i1; ++i, phase += step)
            mWorkingCurve[static_cast<size_t>(i)] = std::sin(phase) * y;
        break;
    }
    case kNoise:
        mEditing = true;
        for (int i = i0; i <= i1; ++i)
        {
            // The signed 32-bit state times 1e-10 lies within about 0.215 either way, then scales
            // with y. It is added to the parameter's curve, not to the last preview, so the noise
            // does not pile up from step to step.
            mWorkingCurve[static_cast<size_t>(i)] =
                static_cast<float>(mNoiseState) * 1e-10f * y + curve[static_cast<size_t>(i)];
            // Multiplied as unsigned, where overflow wraps; signed overflow would be undefined.
            mNoiseState = static_cast<int32_t>(static_cast<uint32_t>(mNoiseState) * 196314165u + 907633515u);
        }
        break;
    case kSquare:
        mEditing = true;
        DrawSquare(i0, i1, y);
        break;
    case kZeroLine:
        mRangeStartX = mRangeEndX = mRangeStartY = mRangeEndY = 0.0f;
        DrawLineSegment(curve, mLastX, 0.0f, inX, 0.0f);
        mLastX = inX, mLastY = inY;
        // Written now (not live): the step's view update records it as a state of its own.
        WriteCurve(curve, false);
        break;
    default:
        break;
    }
}

// Adding 1 moves positions to 0 ... 2, and mHalfSpan turns them into indices. With 5 samples (half
// span 2), a line from (-1, 0) to (1, 1) has step 0.25 and writes 0, 0.25, 0.5, 0.75, 1. The ends
// are swapped when drawn leftward.
void CurveEditor::DrawLineSegment(std::vector<float>& ioValues, float inX0, float inY0, float inX1, float inY1) const
{
    // Equal x, or the half span 0 of a one-sample curve, would divide by zero in the step.
    if (inX0 == inX1 || !(mHalfSpan > 0.0f))
        return;
    const bool firstIsLeft = inX0 < inX1;
    const float left = (firstIsLeft ? inX0 : inX1) + 1.0f;
    const float right = (firstIsLeft ? inX1 : inX0) + 1.0f;
    const float leftY = firstIsLeft ? inY0 : inY1;
    const float rightY = firstIsLeft ? inY1 : inY0;
    const float step = (rightY - leftY) / ((right - left) * mHalfSpan);
    const int first = static_cast<int>(std::roundf(left * mHalfSpan));
    const int last = static_cast<int>(std::roundf(right * mHalfSpan));
    float value = leftY;
    for (int i = first; i <= last; ++i, value += step)
        if (i >= 0 && static_cast<size_t>(i) < ioValues.size())
            ioValues[static_cast<size_t>(i)] = value;
}

// Rises from 0 at the first sample to inY at the last, fast at first: halfway it has reached about
// 0.62 of inY. Dividing by norm makes the end exact, as 1 - exp(-1) alone is about 0.63.
void CurveEditor::DrawExponential(int inFirst, int inLast, float inY)
{
    const float span = static_cast<float>(inLast - inFirst);
    const float norm = 1.0f - std::exp(-1.0f);
    for (int i = inFirst; i <= inLast && static_cast<size_t>(i) < mWorkingCurve.size(); ++i)
    {
        // A range of one sample is the ramp's start: 0.
        const float t = span > 0.0f ? static_cast<float>(i - inFirst) / span : 0.0f;
        mWorkingCurve[static_cast<size_t>(i)] = (1.0f - std::exp(-t)) / norm * inY;
    }
}

// The left part gets -inY, the rest inY. For 10 ... 20 the middle is 15, so 10 ... 14 are negative
// and 15 ... 20 positive; a single sample gets inY.
void CurveEditor::DrawSquare(int inFirst, int inLast, float inY)
{
    const int middle = inFirst + (inLast - inFirst) / 2;
    for (int i = inFirst; i <= inLast && static_cast<size_t>(i) < mWorkingCurve.size(); ++i)
        mWorkingCurve[static_cast<size_t>(i)] = i >= middle ? inY : -inY;
}

// Splits the drawing at the range: mCurvePath holds the parts outside it, mEditPath the preview
// inside, and mAreaPath runs through both so that the fill has no hole. Invalid data leaves the
// three paths empty.
void CurveEditor::RebuildEditorPaths()
{
    mCurvePath.clear();
    mAreaPath.clear();
    mEditPath.clear();
    const std::vector<float> curve = ReadCurve();
    if (curve.empty())
        return;
    const int n = static_cast<int>(curve.size());
    mWorkingCurve.resize(curve.size());
    const float w = static_cast<float>(getWidth());
    const float middle = static_cast<float>(getHeight() / 2);
    const float o = w / static_cast<float>(n);
    const int i0 = IndexOfPosition(mRangeStartX), i1 = IndexOfPosition(mRangeEndX);
    const auto shown = [&](const std::vector<float>& inValues, int inIndex) {
        return ValueToY(inValues[static_cast<size_t>(ShownIndex(inIndex))]);
    };
    float lastY = ValueToY(curve[0]);
    mCurvePath.startNewSubPath(0.0f, lastY);
    mAreaPath.startNewSubPath(0.0f, middle);
    for (int j = 0; j <= i0 && j < n; ++j)
    {
        lastY = shown(curve, j);
        mCurvePath.lineTo(static_cast<float>(j) * o, lastY);
        mAreaPath.lineTo(static_cast<float>(j) * o, lastY);
    }
    mEditPath.startNewSubPath(static_cast<float>(i0) * o, lastY);
    if (mEditing)
        for (int i = i0 + 1; i <= i1 && i < n; ++i)
        {
            lastY = shown(mWorkingCurve, i);
            mEditPath.lineTo(static_cast<float>(i) * o, lastY);
            mAreaPath.lineTo(static_cast<float>(i) * o, lastY);
        }
    // Starts where the preview ended, so the rest of the curve joins it. Without a preview lastY
    // still belongs to i0 and the line simply goes on.
    mCurvePath.startNewSubPath(static_cast<float>(i1) * o, lastY);
    for (int e = i1 + 1; e < n; ++e)
    {
        const float y = shown(curve, e);
        mCurvePath.lineTo(static_cast<float>(e) * o, y);
        mAreaPath.lineTo(static_cast<float>(e) * o, y);
    }
    // Returns to the middle line at the right edge, so the fill lies between the curve and that
    // line.
    mAreaPath.lineTo(w, middle);
    // The remanence trails are already in pixels (the view scales them when it builds them).
}

void CurveEditor::PaintBackground(juce::Graphics& g)
{
    const float sc = Scale();
    const float glow = mGlowSize * 50.0f * sc;
    auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel());
    const auto glowing = [&](const juce::Path& inPath, juce::Colour inColour) {
        // JUCE counts a path that has just a start point as empty, which is the state of mEditPath
        // while no preview is drawn.
        if (inPath.isEmpty())
            return;
        if (look)
            look->StrokePathWithGlow(g, inPath, 3.0f * sc, glow, inColour);
        else
        {
            g.setColour(inColour);
            g.strokePath(inPath, juce::PathStrokeType(3.0f * sc));
        }
    };
    if (!isEnabled())
    {
        // The cast selects the overload that takes 0 ... 255; the float one takes 0 ... 1.
        g.setColour(mColour.withAlpha(static_cast<uint8_t>(0x0C)));
        g.strokePath(mCurvePath, juce::PathStrokeType(6.0f * sc));
        g.fillPath(mAreaPath);
        return;
    }
    glowing(mCurvePath, mColour);
    g.setColour(mColour.withAlpha(std::clamp(mFillAlpha * 0.3f, 0.0f, 1.0f)));
    g.fillPath(mAreaPath);
    glowing(mEditPath, mPreviewColour);
    if (!mRemanenceHeads.isEmpty())
    {
        g.setColour(mLightColour);
        g.fillPath(mRemanenceHeads);
        glowing(mRemanenceHeads, mLightColour);
    }
    const juce::PathStrokeType trailStroke(6.0f * sc, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    int alpha = 255;
    for (const juce::Path& trail : mRemanenceTrails)
    {
        g.setColour(mLightColour.withAlpha(static_cast<uint8_t>(std::min(alpha, 255))));
        g.strokePath(trail, trailStroke);
        // Each older trail gets 0.8 of the opacity before it: 255, 204, 163 and so on.
        alpha = static_cast<int>(std::lround(static_cast<float>(alpha) * 0.8f));
    }
}

} // namespace Norvane::JuceNorvaneLib
