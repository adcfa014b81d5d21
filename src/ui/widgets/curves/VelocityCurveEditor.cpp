/*
 * Keeps an editable curve and its bound parameters in step, and draws fading lines for reported
 * activity. Edits go outwards: a press, drag or right click changes the points, then the curve is
 * written to the parameters without asking for a view update. Changes from outside arrive in
 * UpdateViewFromModel, which sorts the id into activity, point count or coordinate and adjusts the
 * lines or the points. The count has to be applied before the coordinates, since a coordinate
 * whose point does not exist yet is ignored. The two activity arrays are filled there, faded by
 * the timer and read when painting.
 */
#include "widgets/curves/VelocityCurveEditor.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/BoundController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {


namespace {
constexpr int kActivityTimerMs = 60;
constexpr size_t kFirstCurveParam = VelocityCurveEditor::kNbActivityParams + 1;
const char* const kWrongCurveParams = "Velocity curve editor - Wrong number of curve parameters";

// True only when the text parses to 1. A missing attribute gives false, and so does "true",
// because atoi returns 0 for text without a leading number.
bool Flag(const rapidxml::xml_node<char>* inNode, const char* inName)
{
    const auto* attribute = inNode->first_attribute(inName);
    return attribute != nullptr && std::atoi(attribute->value()) == 1;
}

// The list, when it holds the activity parameters, the point count and whole (x, y) pairs.
const std::vector<int32_t>& CheckedIds(const std::vector<int32_t>& inParamIds)
{
    // The shortest list is 129 ids: 128 for activity and the count. With 161 ids, 32 remain, which
    // is 16 points; 130 would leave an x without its y.
    if (inParamIds.size() < kFirstCurveParam || (inParamIds.size() - kFirstCurveParam) % 2 != 0)
        NTHROW(kWrongCurveParams);
    return inParamIds;
}

} // namespace

VelocityCurveEditor::VelocityCurveEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                         const std::vector<int32_t>& inParamIds, bool inSeqXAxisConstraint,
                                         bool inFirstXFixed, bool inLastXFixed, int inGapSize)
    : BasicCurveEditor(inName, inSeqXAxisConstraint, inFirstXFixed, inLastXFixed, inGapSize),
      IViewControlled(inGenerator, CheckedIds(inParamIds), this)
{
    // Slicing at fixed offsets relies on CheckedIds, which ran in the initialiser list before this
    // body.
    mActivityParamIds.assign(inParamIds.begin(), inParamIds.begin() + kNbActivityParams);
    mPointCountParamId = inParamIds[kNbActivityParams];
    mCurveParamIds.assign(inParamIds.begin() + kFirstCurveParam, inParamIds.end());
    mMaxPoints = static_cast<unsigned>(mCurveParamIds.size() / 2);
}

VelocityCurveEditor::~VelocityCurveEditor()
{
    // Stopped here, while the arrays that timerCallback changes still exist.
    stopTimer();
}

VelocityCurveEditor* VelocityCurveEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                                 DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes parameters(inNode, inTitle, ioContext, "param");
    const auto* gap = inNode->first_attribute("gap-size");
    // The curve's parameters come from the element's range: a count that does not fit names it.
    VelocityCurveEditor* editor = nullptr;
    DeclarativeUI::NamingMultiParamRange(inNode, [&] {
        editor = new VelocityCurveEditor(inTitle, ioContext.mGenerator, parameters.mIds,
                                         Flag(inNode, "seqxaxisconstraint"), Flag(inNode, "firstxaxisfixed"),
                                         Flag(inNode, "lastxaxisfixed"), BasicCurveEditor::ReadGapSize(gap));
    });
    return editor;
}

float VelocityCurveEditor::ValueOf(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetValue();
}

void VelocityCurveEditor::WriteIfChanged(int32_t inParamId, float inValue)
{
    IParameterController* controller = GetParameterController(inParamId);
    // The comparison is exact, and an equal value opens no gesture, so writing the whole curve
    // after a small edit touches only the parameters that moved.
    if (controller == nullptr || controller->GetValue() == inValue)
        return;
    EditGesture gesture(*controller);
    controller->SetValue(inValue, false);
}

bool VelocityCurveEditor::LearnHighlightShown() const
{
    return std::any_of(GetEntries().begin(), GetEntries().end(), [](const DeclarativeUI::ParamControllerEntry& e) {
        return e.mMidi.mLearnShown || e.mMidi.mMapAssignShown || e.mMidi.mMacroAssignShown;
    });
}

void VelocityCurveEditor::UpdateAfterChildrenLoading()
{
    BasicCurveEditor::UpdateAfterChildrenLoading();
    // The count goes first because it creates the points. The coordinates still need their own
    // pass: when the count already matches, nothing is rebuilt and the points would keep their old
    // places.
    UpdateViewFromModel(mPointCountParamId);
    for (int32_t id : mCurveParamIds)
        UpdateViewFromModel(id);
}

void VelocityCurveEditor::WriteCurveToParameters()
{
    const int count = GetNumPoints();
    const size_t pairs = mCurveParamIds.size() / 2;
    // The count is stored as a fraction of the pairs, so 4 points out of 16 give 0.25. It comes
    // before the size test and is therefore written even while the component has no area.
    WriteIfChanged(mPointCountParamId, pairs == 0 ? 0.0f : static_cast<float>(count) / static_cast<float>(pairs));
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (w <= 0.0f || h <= 0.0f)
        return;
    // Pairs beyond the current count keep their last values; UpdateViewFromModel ignores them
    // while their points do not exist.
    for (int i = 0; i < count && static_cast<size_t>(i) < pairs; ++i)
    {
        const juce::Point<int> c = GetPointCentre(i);
        // In a width of 200, a centre at 50 is 31.75 steps, rounded to 32/127.
        // RebuildPointsFromParameters gets 50.39 from that and truncates it to pixel 50 again.
        const float x = std::roundf(static_cast<float>(c.x) / w * 127.0f) / 127.0f;
        const float y = std::roundf((1.0f - static_cast<float>(c.y) / h) * 127.0f) / 127.0f;
        WriteIfChanged(mCurveParamIds[2 * static_cast<size_t>(i)], x);
        WriteIfChanged(mCurveParamIds[2 * static_cast<size_t>(i) + 1], y);
    }
}

// The caller has to cap inCount at the number of pairs, as UpdateViewFromModel does, because it
// indexes mCurveParamIds directly.
void VelocityCurveEditor::RebuildPointsFromParameters(int inCount)
{
    DeleteAllPoints();
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    for (int i = 0; i < inCount; ++i)
    {
        const float x = ValueOf(mCurveParamIds[2 * static_cast<size_t>(i)]);
        const float y = ValueOf(mCurveParamIds[2 * static_cast<size_t>(i) + 1]);
        AddPoint(std::trunc(x * w), std::trunc((1.0f - y) * h));
    }
    UpdateCurve();
}

void VelocityCurveEditor::UpdateViewFromModel(int32_t inParamId)
{
    const auto activity = std::find(mActivityParamIds.begin(), mActivityParamIds.end(), inParamId);
    if (activity != mActivityParamIds.end())
    {
        const float value = ValueOf(inParamId);
        // Written as a negation so that a NaN is dropped together with zero and negative values.
        if (!(value > 0.0f) || value > 1.0f)
            return;
        const auto k = static_cast<size_t>(activity - mActivityParamIds.begin());
        // A new report puts its entry back to full strength, even in the middle of a fade.
        mActivityStrength[k] = kMaxStrength;
        mActivityPosition[k] = value;
        startTimer(kActivityTimerMs);
        return;
    }
    if (inParamId == mPointCountParamId)
    {
        int count = GetParameterController(inParamId)->GetDiscreteIndex();
        // The cap keeps the rebuild within the bound pairs. A count below 2 has no segment to
        // draw, so the present points stay.
        count = std::min(count, static_cast<int>(mCurveParamIds.size() / 2));
        if (count == GetNumPoints() || count < 2)
            return;
        RebuildPointsFromParameters(count);
        return;
    }
    const auto curve = std::find(mCurveParamIds.begin(), mCurveParamIds.end(), inParamId);
    if (curve == mCurveParamIds.end())
        return;
    const int point = static_cast<int>((curve - mCurveParamIds.begin()) / 2);
    const int count = GetNumPoints();
    if (point >= count)
        return;
    // In this path the end points sit at the left and right edges whatever their x parameters
    // hold; only inner points read theirs.
    const float x = point == 0 ? 0.0f
                  : point == count - 1 ? 1.0f
                                       : ValueOf(mCurveParamIds[2 * static_cast<size_t>(point)]);
    const float y = ValueOf(mCurveParamIds[2 * static_cast<size_t>(point) + 1]);
    const juce::Point<int> target(static_cast<int>(x * static_cast<float>(getWidth())),
                                  static_cast<int>((1.0f - y) * static_cast<float>(getHeight())));
    // A change of less than a pixel moves nothing and saves the path rebuild.
    if (GetPointCentre(point) == target)
        return;
    GetPoint(point)->SetCenterPosition(target.x, target.y);
    RebuildPaths();
}

void VelocityCurveEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        if (LearnHighlightShown() || !inEvent.mods.isLeftButtonDown())
            return;
        // The point must be in place before the write, which reads the point centres.
        AddAndDragPointAt(inEvent);
        WriteCurveToParameters();
    });
}

void VelocityCurveEditor::OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                                         const juce::MouseEvent& inEvent)
{
    // Returning before the base call keeps the point from moving, so the curve does not drift from
    // its parameters.
    if (LearnHighlightShown())
        return;
    BasicCurveEditor::OnPointDragged(inPoint, inIndex, inPosition, inEvent);
    WriteCurveToParameters();
}

void VelocityCurveEditor::OnPointPressed(DraggablePoint*, int inIndex, juce::Point<int>,
                                         const juce::MouseEvent& inEvent)
{
    if (LearnHighlightShown() || !inEvent.mods.isRightButtonDown())
        return;
    if (inIndex < GetNumPoints())
    {
        RemovePoint(inIndex);
        RebuildPaths();
    }
    // Removing a point renumbers those after it, so the whole curve is written: without point 1 of
    // 4, the old points 2 and 3 go to pairs 1 and 2.
    WriteCurveToParameters();
}

void VelocityCurveEditor::timerCallback()
{
    Guard("timerCallback", [&] {
        bool any = false;
        for (int& strength : mActivityStrength)
        {
            if (strength <= kMaxStrength)
                strength = std::max(0, strength - 1);
            any = any || strength > 0;
        }
        // The repaint below also runs on the tick that stops the timer, which clears the last line
        // from the screen.
        if (!any)
            stopTimer();
        repaint();
    });
}

void VelocityCurveEditor::PaintBackground(juce::Graphics& g)
{
    PaintCurve(g);
    const int count = GetNumPoints();
    if (count < 2)
        return;
    const int width = getWidth(), height = getHeight();
    // The point size follows the height: size 10 at height 150 with a reference of 100 gives 15.
    const int e = GetReferenceHeight() > 0 ? GetPointSize() * height / GetReferenceHeight() : GetPointSize();
    for (size_t k = 0; k < mActivityStrength.size(); ++k)
    {
        if (mActivityStrength[k] <= 0)
            continue;
        const float alpha = static_cast<float>(mActivityStrength[k]) * 0.05f;
        // Inset by half a point at both ends: with width 200 and e 10, position 0.5 gives 95 + 5 =
        // 100.
        const int x = static_cast<int>(static_cast<float>(width - e) * mActivityPosition[k]) + e / 2;
        int o = 0;
        // Ends at count - 2 at the latest, so o + 1 is a valid point and an x beyond the last
        // centre uses the last segment.
        while (o < count - 2 && x >= GetPointCentre(o + 1).x)
            ++o;
        const juce::Point<int> a = GetPointCentre(o), b = GetPointCentre(o + 1);
        // Linear between the two centres: from (0, 100) to (100, 0), x = 25 gives y = 75. Centres
        // with the same x would divide by zero, so the left one's height is taken.
        const float y = a.x == b.x ? static_cast<float>(a.y)
                                   : static_cast<float>(a.y) + static_cast<float>(b.y - a.y) *
                                                                   static_cast<float>(x - a.x) /
                                                                   static_cast<float>(b.x - a.x);
        if (y >= static_cast<float>(height))
            continue;
        g.setColour(juce::Colour(0xFFD3D3D3u).withAlpha(std::min(1.0f, alpha)));
        g.fillRect(juce::Rectangle<float>(static_cast<float>(x), y, 1.0f, static_cast<float>(height) - y));
    }
}

} // namespace Norvane::JuceNorvaneLib
