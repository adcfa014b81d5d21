/*
 * Keeps an editable velocity curve and its parameters in step, in both directions. Mouse edits go
 * to the base class first, then WriteCurveToParameters copies the resulting points out; changes
 * arriving by parameter id enter at UpdateViewFromModel, which moves a point, rebuilds the point
 * set or lights an activity line. The activity arrays link three methods: UpdateViewFromModel
 * fills them, timerCallback fades them and PaintBackground draws them. The point count must be
 * applied before the coordinates, because coordinates beyond the current number of points are
 * ignored.
 */
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"

#include "CException.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/BoundController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace {
constexpr int kActivityTimerMs = 60;
constexpr size_t kFirstCurveParam = DeprecatedVelocityCurveEditor::kNbActivityParams + 1;

bool Flag(const rapidxml::xml_node<char>* inNode, const char* inName)
{
    // Needs the number 1: a missing attribute, "0" and "true" all give false, since atoi turns
    // non-numeric text into 0.
    const auto* attribute = inNode->first_attribute(inName);
    return attribute != nullptr && std::atoi(attribute->value()) == 1;
}

// Called from the constructor's initialiser list, so a bad list throws before the constructor body
// slices it by position. Exactly 129 ids pass, which leaves no curve parameters at all.
const std::vector<int32_t>& CheckedIds(const std::vector<int32_t>& inParamIds)
{
    if (inParamIds.size() < kFirstCurveParam)
        NTHROW("Velocity curve editor - Missing activity or point-count parameters");
    if ((inParamIds.size() - kFirstCurveParam) % 2 != 0)
        NTHROW("Velocity curve editor - Wrong number of curve parameters");
    return inParamIds;
}
} // namespace

DeprecatedVelocityCurveEditor::DeprecatedVelocityCurveEditor(const std::string& inName,
                                                             DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                                             const std::vector<int32_t>& inParamIds,
                                                             bool inSeqXAxisConstraint, bool inFirstXFixed,
                                                             bool inLastXFixed, int inGapSize)
    : DeprecatedBasicCurveEditor(inName, inSeqXAxisConstraint, inFirstXFixed, inLastXFixed, inGapSize),
      IViewControlled(inGenerator, CheckedIds(inParamIds), this)
{
    mActivityParamIds.assign(inParamIds.begin(), inParamIds.begin() + kNbActivityParams);
    mPointCountParamId = inParamIds[kNbActivityParams];
    mCurveParamIds.assign(inParamIds.begin() + kFirstCurveParam, inParamIds.end());
    // Two ids make one point, so 16 curve ids allow 8 points.
    mMaxPoints = static_cast<int>(mCurveParamIds.size() / 2);
}

DeprecatedVelocityCurveEditor::~DeprecatedVelocityCurveEditor()
{
    // The arrays used by the callback are destroyed before the Timer base, so the timer has to
    // stop here.
    stopTimer();
}

DeprecatedVelocityCurveEditor* DeprecatedVelocityCurveEditor::Create(rapidxml::xml_node<char>* inNode,
                                                                     const std::string& inTitle,
                                                                     DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inNode, inTitle, ioContext, "param");
    const auto* gap = inNode->first_attribute("gap-size");
    return new DeprecatedVelocityCurveEditor(inTitle, ioContext.mGenerator, parameters.mIds,
                                             Flag(inNode, "seqxaxisconstraint"), Flag(inNode, "firstxaxisfixed"),
                                             Flag(inNode, "lastxaxisfixed"), gap ? std::atoi(gap->value()) : 0);
}

float DeprecatedVelocityCurveEditor::ValueOf(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    return controller != nullptr ? controller->GetValue() : 0.0f;
}

void DeprecatedVelocityCurveEditor::Write(int32_t inParamId, float inValue)
{
    IParameterController* controller = GetParameterController(inParamId);
    if (controller == nullptr)
        return;
    // Lives until the function returns, so the value change falls inside the gesture.
    EditGesture gesture(*controller);
    controller->SetValue(inValue, false);
}

void DeprecatedVelocityCurveEditor::UpdateAfterChildrenLoading()
{
    DeprecatedBasicCurveEditor::UpdateAfterChildrenLoading();
    UpdateViewFromModel(mPointCountParamId);
    // Either id of a pair loads both coordinates, so the second visit normally finds the point in
    // place and returns early.
    for (int32_t id : mCurveParamIds)
        UpdateViewFromModel(id);
}

void DeprecatedVelocityCurveEditor::WriteCurveToParameters()
{
    const int n = GetNumPoints();
    const size_t pairs = mCurveParamIds.size() / 2;
    // The count goes out as a fraction of the available pairs: 3 points with 8 pairs give 0.375.
    // Having no pairs is handled apart to avoid a division by zero.
    Write(mPointCountParamId, pairs == 0 ? 0.0f : static_cast<float>(n) / static_cast<float>(pairs));
    const auto points = GetNormalisedPoints();
    // Pairs beyond the current points keep their old values, so the count tells which ones matter.
    for (size_t i = 0; i < points.size() && i < pairs; ++i)
    {
        Write(mCurveParamIds[2 * i], points[i].first);
        Write(mCurveParamIds[2 * i + 1], points[i].second);
    }
}

void DeprecatedVelocityCurveEditor::UpdateViewFromModel(int32_t inParamId)
{
    const auto activity = std::find(mActivityParamIds.begin(), mActivityParamIds.end(), inParamId);
    if (activity != mActivityParamIds.end())
    {
        const float v = ValueOf(inParamId);
        // Written as a negation so that a NaN is dropped along with 0 and negative values.
        if (!(v > 0.0f) || v > 1.0f)
            return;
        const auto k = static_cast<size_t>(activity - mActivityParamIds.begin());
        // One step is lost per 60 ms tick, so a line needs 20 ticks, about 1.2 s, to fade out.
        mActivityStrength[k] = kMaxStrength;
        mActivityPosition[k] = v;
        startTimer(kActivityTimerMs);
        return;
    }
    const auto curve = std::find(mCurveParamIds.begin(), mCurveParamIds.end(), inParamId);
    if (curve != mCurveParamIds.end())
    {
        // Integer halving maps both ids of a pair to one point: positions 4 and 5 give point 2.
        const auto p = static_cast<size_t>(curve - mCurveParamIds.begin()) / 2;
        if (static_cast<int>(p) >= GetNumPoints())
            return;
        const float x = ValueOf(mCurveParamIds[2 * p]), y = ValueOf(mCurveParamIds[2 * p + 1]);
        const int s = CurrentPointSize();
        // The top-left corner travels over the editor size minus the point size, and y is flipped.
        // With width 210, height 110 and point size 10, the values x 0.5 and y 0.25 give (100,
        // 75).
        const juce::Point<int> target(static_cast<int>(static_cast<float>(getWidth() - s) * x),
                                      static_cast<int>(static_cast<float>(getHeight() - s) * (1.0f - y)));
        DeprecatedBasicPoint* point = GetPoint(static_cast<int>(p));
        if (point->getPosition() == target)
            return;
        point->setTopLeftPosition(target);
        UpdateCurve();
        return;
    }
    if (inParamId == mPointCountParamId && inParamId >= 0)
    {
        IParameterController* controller = GetParameterController(inParamId);
        if (controller == nullptr)
            return;
        const int n = controller->GetDiscreteIndex();
        // A count the curve parameters cannot hold is refused like one below the two end points.
        if (n == GetNumPoints() || n < 2 || n > GetMaxPoints())
            return;
        // Starts again from the two end points, so a count of 5 adds 3 more. Their real places
        // come from the curve parameters, handled in the branch above.
        ResetPoints();
        for (int i = 0; i < n - 2; ++i)
            AddPoint(1.0f, 1.0f);
        RebuildPaths();
    }
}

void DeprecatedVelocityCurveEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    // The base class runs first so that whatever it changes is included in the points written
    // below.
    DeprecatedBasicCurveEditor::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        if (inEvent.mods.isLeftButtonDown())
            WriteCurveToParameters();
    });
}

void DeprecatedVelocityCurveEditor::OnPointPressed(int inIndex, const juce::MouseEvent& inEvent)
{
    DeprecatedBasicCurveEditor::OnPointPressed(inIndex, inEvent);
    if (inEvent.mods.isRightButtonDown())
        WriteCurveToParameters();
}

void DeprecatedVelocityCurveEditor::OnPointDragged(int inIndex, int inX, int inY)
{
    DeprecatedBasicCurveEditor::OnPointDragged(inIndex, inX, inY);
    // Writes the whole curve on each drag step, so a change to any other point is carried along
    // too.
    WriteCurveToParameters();
}

void DeprecatedVelocityCurveEditor::timerCallback()
{
    Guard("timerCallback", [&] {
        int sum = 0;
        for (int& strength : mActivityStrength)
        {
            if (strength >= 1 && strength <= kMaxStrength)
                --strength;
            sum += strength;
        }
        if (sum <= 0)
            stopTimer();
        // Also needed on the tick that stops the timer, to clear lines last drawn at strength 1.
        repaint();
    });
}

void DeprecatedVelocityCurveEditor::PaintBackground(juce::Graphics& g)
{
    PaintCurve(g);
    const int n = GetNumPoints();
    if (n < 2)
        return;
    const int w = getWidth(), h = getHeight();
    const int s = CurrentPointSize();
    for (size_t k = 0; k < mActivityStrength.size(); ++k)
    {
        const int strength = mActivityStrength[k];
        if (strength <= 0)
            continue;
        // Strength 20 gives full opacity and 10 gives 0.5; the conversion below truncates these to
        // 255 and 127.
        const float alpha = std::clamp(static_cast<float>(strength) * 0.05f, 0.0f, 1.0f);
        const int x = static_cast<int>(static_cast<float>(w - s) * mActivityPosition[k]) + s / 2;
        // Finds the segment under x. The bound keeps j + 1 a valid index: with 4 points j ends at
        // 2 at most, and point 3 is the last.
        int j = 0;
        while (j < n - 2 && static_cast<float>(x) >= static_cast<float>(LeftOf(j + 1)) + static_cast<float>(s) / 2.0f)
            ++j;
        const juce::Point<int> a = Centre(j), b = Centre(j + 1);
        // Linear interpolation between the two centres: from (10, 100) to (30, 60), x = 15 gives
        // 100 - 40 * 5 / 20 = 90. Centres sharing one x would divide by zero, so the first one's
        // height is taken.
        const float y = a.x == b.x ? static_cast<float>(a.y)
                                   : static_cast<float>(a.y) + static_cast<float>(b.y - a.y) *
                                                                   static_cast<float>(x - a.x) /
                                                                   static_cast<float>(b.x - a.x);
        // At or below the bottom edge there is no height left to fill.
        if (!(y < static_cast<float>(h)))
            continue;
        g.setColour(juce::Colour(0xFFD3D3D3u).withAlpha(static_cast<uint8_t>(alpha * 255.996f)));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), y, 1.0f, static_cast<float>(h) - y));
    }
}

} // namespace Norvane::JuceNorvaneLib
