/*
 * Edits a curve as a polyline through draggable child points and paints it with a fading fill
 * underneath. The point components hold the curve's only data: both paths are derived from their
 * centres, so a move, insertion or removal has to end in a path rebuild. Points stay sorted by x,
 * and a point's index is its place in that order. A press on empty space inserts a point and
 * forwards the rest of the gesture to it; the point then reports back through the owner callbacks,
 * which constrain it and rebuild. Sizes and stroke widths scale with the height recorded when
 * loading finished.
 */
#include "widgets/curves/BasicCurveEditor.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {


namespace {
constexpr int kPointSizeWithoutImage = 50;

// An integer attribute of the element itself that reads exactly 1.
bool FlagAttribute(const rapidxml::xml_node<char>* inNode, const char* inName)
{
    const auto* attribute = inNode ? inNode->first_attribute(inName) : nullptr;
    return attribute != nullptr && std::atoi(attribute->value()) == 1;
}
} // namespace

BasicCurveEditor::BasicCurveEditor(const std::string& inName, bool inSeqXAxisConstraint, bool inFirstXFixed,
                                   bool inLastXFixed, int inGapSize)
    : SmartComponent(inName),
      mSeqXAxisConstraint(inSeqXAxisConstraint),
      mFirstXFixed(inFirstXFixed),
      mLastXFixed(inLastXFixed),
      mGapSize(inGapSize)
{
}

BasicCurveEditor::~BasicCurveEditor()
{
    DeleteAllPoints();
}

// A missing attribute gives 0, which RebuildPaths draws as one unbroken line, as it does for
// negative values. The range check comes before the cast so that the conversion to int cannot
// overflow.
int BasicCurveEditor::ReadGapSize(const rapidxml::xml_attribute<char>* inGap)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    return inGap ? static_cast<int>(Utils::CheckedInRange("gap-size", Utils::ReadNumber("gap-size", inGap->value(), nullptr),
                                                          -Utils::kMaxPixels, Utils::kMaxPixels))
                 : 0;
}

BasicCurveEditor* BasicCurveEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle)
{
    const auto* gap = inNode ? inNode->first_attribute("gap-size") : nullptr;
    return new BasicCurveEditor(inTitle, FlagAttribute(inNode, "seqxaxisconstraint"),
                                FlagAttribute(inNode, "firstxaxisfixed"), FlagAttribute(inNode, "lastxaxisfixed"),
                                ReadGapSize(gap));
}

// Current height relative to the height at loading: 300 pixels against a reference of 200 gives
// 1.5. A reference that is not positive gives 1, avoiding a division by zero.
float BasicCurveEditor::Scale() const
{
    return mReferenceHeight > 0 ? static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight) : 1.0f;
}

// The width serves for both axes because points are kept square. An index out of range throws
// through at().
juce::Point<int> BasicCurveEditor::GetPointCentre(int inIndex) const
{
    const DraggablePoint& point = *mPoints.at(static_cast<size_t>(inIndex));
    return {point.getX() + point.getWidth() / 2, point.getY() + point.getWidth() / 2};
}

void BasicCurveEditor::DeleteAllPoints()
{
    // Each child is detached before clear() destroys it, as the vector owns the components.
    for (auto& point : mPoints)
        removeChildComponent(point.get());
    mPoints.clear();
    mDraggedIndex = -1;
}

// Records the reference height and point size that later scaling relies on, so both must be set
// before ResetPoints creates the first points. With a background image, a point takes the image's
// width, or 0 if the image is not valid.
void BasicCurveEditor::UpdateAfterChildrenLoading()
{
    mReferenceHeight = getHeight();
    mPreviousBounds = getBounds();
    if (GetImagePath("bg-image").empty())
        mPointSize = kPointSizeWithoutImage;
    else
    {
        const juce::Image* image = GetImageByKey("bg-image");
        mPointSize = image != nullptr && image->isValid() ? image->getWidth() : 0;
    }
    ResetPoints();
}

void BasicCurveEditor::ResetPoints()
{
    // The two ends of the rising diagonal, (0, 1) and (1, 0) in the editor's space: the
    // bottom-left and the top-right corners.
    DeleteAllPoints();
    AddPoint(0.0f, static_cast<float>(getHeight()));
    AddPoint(static_cast<float>(getWidth()), 0.0f);
    UpdateCurve();
}

// Inserts a point at its sorted place and returns its index. The paths are not rebuilt here;
// callers follow up with UpdateCurve.
int BasicCurveEditor::AddPoint(float inX, float inY)
{
    const int x = static_cast<int>(inX), y = static_cast<int>(inY);
    const int count = GetNumPoints();
    // Multiplying before dividing keeps the integer result precise: 50 * 300 / 200 is 75, whereas
    // 300 / 200 first would truncate to 1.
    const int size = mReferenceHeight > 0 ? mPointSize * getHeight() / mReferenceHeight : mPointSize;
    auto point = std::make_unique<DraggablePoint>(getName().toStdString() + std::to_string(count), this, count,
                                                  juce::Point<int>(x, y));
    point->setSize(size, size);
    point->SetCenterPosition(x, y);
    const std::string image = GetImagePath("bg-image");
    point->AddImage("bg-image", image, false);
    addAndMakeVisible(point.get());

    // Finds the first centre strictly right of x, so a point with an equal x goes after the
    // existing one. With centres at 0, 100 and 200, a new point at 100 gets index 2.
    auto at = std::find_if(mPoints.begin(), mPoints.end(), [&](const std::unique_ptr<DraggablePoint>& p) {
        return p->getX() + p->getWidth() / 2 > x;
    });
    at = mPoints.insert(at, std::move(point));
    // The index given at construction was provisional, and later points have shifted, so all are
    // renumbered to keep the callbacks' indices matching the vector.
    for (size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->SetIndex(static_cast<int>(i));
    return static_cast<int>(at - mPoints.begin());
}

void BasicCurveEditor::RemovePoint(int inIndex)
{
    // The first and last points cannot be removed, so the curve keeps both ends.
    if (inIndex <= 0 || inIndex >= GetNumPoints() - 1)
        return;
    removeChildComponent(mPoints[static_cast<size_t>(inIndex)].get());
    mPoints.erase(mPoints.begin() + inIndex);
    for (size_t i = 0; i < mPoints.size(); ++i)
        mPoints[i]->SetIndex(static_cast<int>(i));
    if (mDraggedIndex >= GetNumPoints())
        mDraggedIndex = -1;
    RebuildPaths();
}

// Limits a point to the span between its neighbours and to the editor's height, which keeps the
// order by x, and hence the indices, valid during a drag. With neighbours at 0 and 200, a request
// for x 250 ends at 200. Equal x values are allowed and give a vertical step.
void BasicCurveEditor::ConstrainPoint(int inIndex, int inX, int inY)
{
    const int count = GetNumPoints();
    if (inIndex < 0 || inIndex >= count)
        return;
    const int w = getWidth(), h = getHeight();
    int low = 0, high = w;
    // A fixed end gets the same low and high limit, so it can only move vertically.
    if (inIndex == 0)
        high = mFirstXFixed ? 0 : (count > 1 ? GetPointCentre(1).x : w);
    else if (inIndex == count - 1)
    {
        low = mLastXFixed ? w : GetPointCentre(count - 2).x;
        high = w;
    }
    else
    {
        low = GetPointCentre(inIndex - 1).x;
        high = GetPointCentre(inIndex + 1).x;
    }
    // The upper limit is applied last and wins if the limits are crossed: low 120 and high 100
    // give 100.
    int x = std::max(inX, low);
    x = std::min(x, high);
    int y = std::max(inY, 0);
    y = std::min(y, h);
    mPoints[static_cast<size_t>(inIndex)]->SetCenterPosition(x, y);
}

void BasicCurveEditor::UpdateCurve()
{
    for (int i = 0; i < GetNumPoints(); ++i)
    {
        const juce::Point<int> centre = GetPointCentre(i);
        ConstrainPoint(i, centre.x, centre.y);
    }
    RebuildPaths();
}

void BasicCurveEditor::RebuildPaths()
{
    const int count = GetNumPoints();
    if (count == 0)
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (mGapSize <= 0)
    {
        mCurvePath.clear();
        for (int i = 0; i < count; ++i)
        {
            const juce::Point<float> c = GetPointCentre(i).toFloat();
            if (i == 0)
                mCurvePath.startNewSubPath(c);
            else
                mCurvePath.lineTo(c);
        }
    }
    else
    {
        // The gap is cut from both ends of each segment. A gap of 10 at scale 1.5 is 15, so a
        // level segment from x 0 to 100 is drawn from 15 to 85.
        const float gap = std::trunc(static_cast<float>(mGapSize) * Scale());
        juce::Path segments;
        bool any = false;
        for (int i = 0; i + 1 < count; ++i)
        {
            const juce::Point<float> a = GetPointCentre(i).toFloat(), b = GetPointCentre(i + 1).toFloat();
            const float length = a.getDistanceFrom(b);
            // Coinciding points have no direction, and the division below would be by zero.
            if (length == 0.0f)
                continue;
            const juce::Point<float> unit = (b - a) / length;
            const juce::Point<float> from = a + unit * gap, to = b - unit * gap;
            segments.startNewSubPath(std::trunc(from.x), std::trunc(from.y));
            segments.lineTo(std::trunc(to.x), std::trunc(to.y));
            any = true;
        }
        // With nothing to draw, both paths keep their previous content; that is why the segments
        // are collected in a local path first.
        if (!any)
            return;
        mCurvePath = segments;
    }
    // The filled area ignores gaps. It extends level from the end points to the left and right
    // edges, so it spans the full width even when those points lie further in.
    mAreaPath.clear();
    mAreaPath.startNewSubPath(0.0f, h);
    mAreaPath.lineTo(0.0f, static_cast<float>(GetPointCentre(0).y));
    for (int i = 0; i < count; ++i)
        mAreaPath.lineTo(GetPointCentre(i).toFloat());
    mAreaPath.lineTo(w, static_cast<float>(GetPointCentre(count - 1).y));
    mAreaPath.lineTo(w, h);
    repaint();
}

void BasicCurveEditor::resized()
{
    SmartComponent::resized();
    Guard("resized", [&] {
        const int w = getWidth(), h = getHeight();
        if (mReferenceHeight > 0 && mPreviousBounds.getWidth() > 0 && mPreviousBounds.getHeight() > 0)
        {
            // Rounding up to an even size lets half the width be exact when centres are recovered:
            // 50 at scale 1.5 is 75, which becomes 76.
            int size = static_cast<int>(Scale() * static_cast<float>(mPointSize));
            size += size % 2;
            for (auto& point : mPoints)
            {
                // The old centre must be read before setSize changes the width it is computed
                // from. It then moves in proportion: x 100 in a width of 200 becomes 150 in 300.
                const int oldWidth = point->getWidth();
                const int centreX = point->getX() + oldWidth / 2, centreY = point->getY() + oldWidth / 2;
                point->setSize(size, size);
                point->SetCenterPosition(centreX * w / mPreviousBounds.getWidth(),
                                         centreY * h / mPreviousBounds.getHeight());
            }
        }
        // Stored only after the loop, which needs the old bounds for its ratios.
        mPreviousBounds = getBounds();
        UpdateCurve();
    });
}

void BasicCurveEditor::AddAndDragPointAt(const juce::MouseEvent& inEvent)
{
    if (!inEvent.mods.isLeftButtonDown() || mPoints.size() >= mMaxPoints)
        return;
    const int index = AddPoint(inEvent.position.x, inEvent.position.y);
    mDraggedIndex = index;
    // JUCE keeps sending a gesture to the component that was pressed, here the editor, so the new
    // point is handed the press in its own coordinates and mouseDrag passes on the movement.
    mPoints[static_cast<size_t>(index)]->mouseDown(inEvent.getEventRelativeTo(GetPoint(index)));
    UpdateCurve();
}

void BasicCurveEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] { AddAndDragPointAt(inEvent); });
}

void BasicCurveEditor::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        if (mDraggedIndex >= 0 && mDraggedIndex < GetNumPoints())
            GetPoint(mDraggedIndex)->mouseDrag(inEvent.getEventRelativeTo(GetPoint(mDraggedIndex)));
    });
}

void BasicCurveEditor::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    mDraggedIndex = -1;
}

void BasicCurveEditor::OnPointDragged(DraggablePoint*, int inIndex, juce::Point<int> inPosition,
                                      const juce::MouseEvent&)
{
    if (inIndex > GetNumPoints())
        return;
    // Only the dragged point needs constraining, since its neighbours have not moved.
    ConstrainPoint(inIndex, inPosition.x, inPosition.y);
    RebuildPaths();
}

void BasicCurveEditor::OnPointPressed(DraggablePoint*, int inIndex, juce::Point<int>, const juce::MouseEvent& inEvent)
{
    if (!inEvent.mods.isRightButtonDown() || inIndex >= GetNumPoints())
        return;
    RemovePoint(inIndex);
    RebuildPaths();
}

// Strokes the line first, then lays the fill over it. Without the glow-capable look and feel, a
// plain stroke of the same width is used.
void BasicCurveEditor::PaintCurve(juce::Graphics& g)
{
    const float scale = Scale();
    const juce::Colour colour = mForegroundColour;
    if (auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel()))
        look->StrokePathWithGlow(g, mCurvePath, 3.0f * scale, 30.0f * scale, colour);
    else
    {
        g.setColour(colour);
        g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * scale));
    }
    if (g.getClipBounds().isEmpty() || mAreaPath.isEmpty())
        return;
    // The fill starts at half the line's alpha at the top, 255 giving 128, and fades to
    // transparent at the bottom edge.
    const auto halfAlpha = static_cast<uint8_t>(std::min(255, (colour.getAlpha() + 1) / 2));
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(halfAlpha), 0.0f, 0.0f, colour.withAlpha(uint8_t{0}),
                                           0.0f, static_cast<float>(getHeight()), false));
    g.fillPath(mAreaPath);
}

void BasicCurveEditor::PaintBackground(juce::Graphics& g)
{
    PaintCurve(g);
}

} // namespace Norvane::JuceNorvaneLib
