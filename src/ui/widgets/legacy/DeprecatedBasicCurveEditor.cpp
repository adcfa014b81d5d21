/*
 * Keeps a row of draggable child points and builds from their centres the line and the filled area
 * painted behind them. A press or drag on a child reaches the editor with the child's index, moves
 * or removes the point through ConstrainPoint or RemovePoint, and ends in RebuildPaths, which asks
 * for the repaint. Events find their point by that index, so it has to match the place in mPoints
 * after each insertion or removal. UpdateAfterChildrenLoading sets the reference height that later
 * scaling divides by, then creates the two starting points.
 */
#include "widgets/legacy/DeprecatedBasicCurveEditor.h"

#include "NLookAndFeel.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {
// A length used as a divisor: never below one pixel.
int AtLeastOne(int inLength)
{
    return std::max(1, inLength);
}
} // namespace

// ---- DeprecatedBasicPoint ----

DeprecatedBasicCurveEditor::DeprecatedBasicPoint::DeprecatedBasicPoint(const std::string& inName,
                                                                       DeprecatedBasicCurveEditor* inOwner, int inIndex)
    : SmartComponent(inName), mOwner(inOwner), mIndex(inIndex)
{
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::mouseDown(const juce::MouseEvent& inEvent)
{
    // Drags add the whole distance since the press to this position, so a move cut short by
    // clamping leaves no error for the next drag event.
    mPressPosition = getPosition();
    mPressed = true;
    // The owner may delete this point (a right click removes it): nothing of it is touched after,
    // and the owner, which outlives it, guards the call.
    mOwner->PointPressed(mIndex, inEvent);
}

void DeprecatedBasicCurveEditor::PointPressed(int inIndex, const juce::MouseEvent& inEvent)
{
    Guard("OnPointPressed", [&] { OnPointPressed(inIndex, inEvent); });
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        if (!mPressed)
            return;
        // This is a coarse limit to the owner's full size; ConstrainPoint then narrows it to the
        // reduced area and to the neighbours.
        const int x = std::clamp(mPressPosition.x + inEvent.getDistanceFromDragStartX(), 0, mOwner->getWidth());
        const int y = std::clamp(mPressPosition.y + inEvent.getDistanceFromDragStartY(), 0, mOwner->getHeight());
        mOwner->OnPointDragged(mIndex, x, y);
    });
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::mouseUp(const juce::MouseEvent&)
{
    mPressed = false;
}

void DeprecatedBasicCurveEditor::DeprecatedBasicPoint::PaintBackground(juce::Graphics& g)
{
    // The hover picture is chosen here while the point is pressed. Without a valid one the
    // ordinary background is drawn, so a pressed point never disappears.
    if (mPressed)
        if (const juce::Image* hover = GetImageByKey("bg-image-hover"); hover != nullptr && hover->isValid())
        {
            g.drawImage(*hover, getLocalBounds().toFloat());
            return;
        }
    SmartComponent::PaintBackground(g);
}

// ---- DeprecatedBasicCurveEditor ----

DeprecatedBasicCurveEditor::DeprecatedBasicCurveEditor(const std::string& inName, bool inSeqXAxisConstraint,
                                                       bool inFirstXFixed, bool inLastXFixed, int inGapSize)
    : SmartComponent(inName),
      mSeqXAxisConstraint(inSeqXAxisConstraint),
      mFirstXFixed(inFirstXFixed),
      mLastXFixed(inLastXFixed),
      mGapSize(inGapSize)
{
}

DeprecatedBasicCurveEditor::~DeprecatedBasicCurveEditor()
{
    // Points hold a plain pointer to this editor, so they are detached and destroyed while it is
    // still whole.
    ClearPoints();
}

int DeprecatedBasicCurveEditor::CurrentPointSize() const
{
    // Until a reference height is known the size is used unscaled. Afterwards a size of 40 at
    // reference height 200 becomes 40 * 100 / 200 = 20 at height 100.
    if (mReferenceHeight <= 0)
        return mPointSize;
    return mPointSize * getHeight() / mReferenceHeight;
}

void DeprecatedBasicCurveEditor::ClearPoints()
{
    // The component tree does not own the points, mPoints does, so each is detached before clear()
    // destroys it.
    for (auto& point : mPoints)
        removeChildComponent(point.get());
    mPoints.clear();
}

void DeprecatedBasicCurveEditor::UpdateAfterChildrenLoading()
{
    // The reference height has to be set before ResetPoints, whose AddPoint calls scale by it. A
    // declared image that fails to load gives a point size of 0, while no image path at all gives
    // the fixed default.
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

void DeprecatedBasicCurveEditor::ResetPoints()
{
    // As y points down, these two points are the bottom left and top right corners: a straight
    // rising line.
    ClearPoints();
    AddPoint(0.0f, 1.0f);
    AddPoint(1.0f, 0.0f);
    UpdateCurve();
}

void DeprecatedBasicCurveEditor::AddPoint(float inX, float inY)
{
    // Positions span the size less one point. With width 240 and point size 40, x = 0.5 gives a
    // left edge of (240 - 40) * 0.5 = 100.
    const int s = CurrentPointSize();
    const int count = GetNumPoints();
    auto point = std::make_unique<DeprecatedBasicPoint>(getName().toStdString() + std::to_string(count), this, count);
    point->setBounds(static_cast<int>(static_cast<float>(getWidth() - s) * inX),
                     static_cast<int>(static_cast<float>(getHeight() - s) * inY), s, s);
    const std::string image = GetImagePath("bg-image");
    if (!image.empty())
        point->AddImage("bg-image", image, false);
    const std::string hover = GetImagePath("bg-image-hover");
    if (!hover.empty())
        point->AddImage("bg-image-hover", hover, false);
    addAndMakeVisible(point.get());
    const int left = point->getX();
    // The strict comparison puts a new point after those with the same left edge: adding 100 to 0,
    // 100, 200 gives it index 2. The count passed to the constructor is provisional, hence the
    // renumbering below.
    const auto at = std::find_if(mPoints.begin(), mPoints.end(), [left](const auto& p) { return p->getX() > left; });
    mPoints.insert(at, std::move(point));
    for (int i = 0; i < GetNumPoints(); ++i)
        GetPoint(i)->SetIndex(i);
}

void DeprecatedBasicCurveEditor::RemovePoint(int inIndex)
{
    // The two end points cannot be removed, so the curve keeps its ends. With three points, index
    // 1 is the one that can go.
    if (inIndex <= 0 || inIndex >= GetNumPoints() - 1)
        return;
    removeChildComponent(GetPoint(inIndex));
    mPoints.erase(mPoints.begin() + inIndex);
    for (int i = 0; i < GetNumPoints(); ++i)
        GetPoint(i)->SetIndex(i);
    RebuildPaths();
}

void DeprecatedBasicCurveEditor::ConstrainPoint(int inIndex, int inX, int inY)
{
    const int n = GetNumPoints();
    if (inIndex < 0 || inIndex >= n)
        return;
    // With width 240, point size 40 and left edges 0, 80, 200, dragging the middle point to x =
    // 250 stops it at 200, its right neighbour. A fixed end has equal low and high limits, so its
    // x cannot change.
    const int s = CurrentPointSize();
    const int right = getWidth() - s;
    int low = 0, high = 0;
    if (n == 1)
        low = 0, high = right;
    else if (inIndex == 0)
        low = 0, high = mFirstXFixed ? 0 : LeftOf(1);
    else if (inIndex == n - 1)
        low = mLastXFixed ? right : LeftOf(n - 2), high = right;
    else
        low = LeftOf(inIndex - 1), high = LeftOf(inIndex + 1);
    // The lower limit is applied first and the upper one last, so the upper wins if they cross, a
    // case std::clamp does not allow.
    int x = std::max(inX, low);
    x = std::min(x, high);
    int y = std::max(inY, 0);
    y = std::min(y, getHeight() - s);
    GetPoint(inIndex)->setTopLeftPosition(x, y);
}

void DeprecatedBasicCurveEditor::UpdateCurve()
{
    // Going left to right, each point is held against a left neighbour already constrained and a
    // right one still at its old place.
    for (int i = 0; i < GetNumPoints(); ++i)
        ConstrainPoint(i, GetPoint(i)->getX(), GetPoint(i)->getY());
    RebuildPaths();
}

juce::Point<int> DeprecatedBasicCurveEditor::Centre(int inIndex) const
{
    const auto* p = GetPoint(inIndex);
    return {p->getX() + p->getWidth() / 2, p->getY() + p->getHeight() / 2};
}

void DeprecatedBasicCurveEditor::RebuildPaths()
{
    const int n = GetNumPoints();
    if (n == 0)
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    if (mGapSize <= 0)
    {
        mCurvePath.clear();
        mCurvePath.startNewSubPath(Centre(0).toFloat());
        for (int i = 1; i < n; ++i)
            mCurvePath.lineTo(Centre(i).toFloat());
    }
    else
    {
        // The gap left around each centre scales with the height: 10 at reference height 200
        // becomes 7.5, cut to 7, at height 150.
        const float g = mReferenceHeight > 0 ? std::trunc(static_cast<float>(mGapSize) * h /
                                                          static_cast<float>(mReferenceHeight))
                                             : static_cast<float>(mGapSize);
        juce::Path segments;
        bool any = false;
        for (int i = 0; i + 1 < n; ++i)
        {
            const juce::Point<float> a = Centre(i).toFloat(), b = Centre(i + 1).toFloat();
            const float length = a.getDistanceFrom(b);
            // Coinciding centres have no direction, and dividing by their zero length would give
            // invalid coordinates.
            if (length == 0.0f)
                continue;
            const juce::Point<float> u = (b - a) / length;
            // Both ends are pulled in along the segment: centres at x = 20 and 120 with a gap of 7
            // give a line from 27 to 113.
            const juce::Point<float> from = a + u * g, to = b - u * g;
            segments.startNewSubPath(std::trunc(from.x), std::trunc(from.y));
            segments.lineTo(std::trunc(to.x), std::trunc(to.y));
            any = true;
        }
        if (!any)
            return;
        mCurvePath = segments;
    }
    // Centres lie half a point inside the edges, so the area is carried level from the first and
    // last centre out to x = 0 and the full width.
    mAreaPath.clear();
    mAreaPath.startNewSubPath(0.0f, h);
    mAreaPath.lineTo(0.0f, static_cast<float>(Centre(0).y));
    for (int i = 0; i < n; ++i)
        mAreaPath.lineTo(Centre(i).toFloat());
    mAreaPath.lineTo(w, static_cast<float>(Centre(n - 1).y));
    mAreaPath.lineTo(w, h);
    repaint();
}

void DeprecatedBasicCurveEditor::UpdateRelativeChildBounds()
{
    if (mPoints.empty())
        return;
    int e = mReferenceHeight > 0 ? static_cast<int>(static_cast<float>(getHeight()) /
                                                    static_cast<float>(mReferenceHeight) *
                                                    static_cast<float>(mPointSize))
                                 : mPointSize;
    // An even size has a whole half, so Centre is exact: 40 at reference height 200 becomes 37 at
    // height 187, then 38.
    if (e % 2 != 0)
        ++e;
    // Old positions are scaled by new size over previous size, so mPreviousBounds may change only
    // after the loop. A left edge of 100 goes to 150 when the width grows from 240 to 360.
    const int previousW = AtLeastOne(mPreviousBounds.getWidth()), previousH = AtLeastOne(mPreviousBounds.getHeight());
    for (auto& point : mPoints)
    {
        // In integers: a relayout at an unchanged size leaves every point where it is.
        const auto x = static_cast<int>(static_cast<int64_t>(point->getX()) * getWidth() / previousW);
        const auto y = static_cast<int>(static_cast<int64_t>(point->getY()) * getHeight() / previousH);
        point->setBounds(x, y, e, e);
    }
    mPreviousBounds = getBounds();
    UpdateCurve();
}

std::vector<std::pair<float, float>> DeprecatedBasicCurveEditor::GetNormalisedPoints() const
{
    // The y axis is flipped here: with height 200 and point size 40, a top edge of 40 gives 1 - 40
    // / 160 = 0.75.
    const int s = CurrentPointSize();
    const float w = static_cast<float>(AtLeastOne(getWidth() - s));
    const float h = static_cast<float>(AtLeastOne(getHeight() - s));
    std::vector<std::pair<float, float>> points;
    for (const auto& p : mPoints)
        points.emplace_back(std::clamp(static_cast<float>(p->getX()) / w, 0.0f, 1.0f),
                            std::clamp(1.0f - static_cast<float>(p->getY()) / h, 0.0f, 1.0f));
    return points;
}

void DeprecatedBasicCurveEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        if (!inEvent.mods.isLeftButtonDown() || GetNumPoints() >= mMaxPoints || mPoints.empty())
            return;
        // Half a point is taken off so the new point is centred on the click: 120 in a width of
        // 240 with size 40 gives (120 - 20) / 200 = 0.5. Clicks near an edge can fall outside
        // 0..1, and UpdateCurve pulls the point back in.
        const int p = GetPoint(0)->getWidth();
        const float x = static_cast<float>(inEvent.x - p / 2) / static_cast<float>(AtLeastOne(getWidth() - p));
        const float y = static_cast<float>(inEvent.y - p / 2) / static_cast<float>(AtLeastOne(getHeight() - p));
        AddPoint(x, y);
        mModified = true;
        UpdateCurve();
    });
}

void DeprecatedBasicCurveEditor::OnPointPressed(int inIndex, const juce::MouseEvent& inEvent)
{
    if (inEvent.mods.isRightButtonDown() && inIndex < GetNumPoints())
    {
        RemovePoint(inIndex);
        RebuildPaths();
    }
}

void DeprecatedBasicCurveEditor::OnPointDragged(int inIndex, int inX, int inY)
{
    if (inIndex < GetNumPoints())
    {
        ConstrainPoint(inIndex, inX, inY);
        RebuildPaths();
    }
}

void DeprecatedBasicCurveEditor::PaintCurve(juce::Graphics& g)
{
    const float r = mReferenceHeight > 0 ? static_cast<float>(getHeight()) / static_cast<float>(mReferenceHeight) : 1.0f;
    const juce::Colour colour = mForegroundColour;
    if (auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel()))
        look->StrokePathWithGlow(g, mCurvePath, 3.0f * r, 30.0f * r, colour);
    else
    {
        g.setColour(colour);
        g.strokePath(mCurvePath, juce::PathStrokeType(3.0f * r));
    }
    if (g.getClipBounds().isEmpty() || mAreaPath.isEmpty())
        return;
    // Half the colour's opacity at the top, 255 giving 128, fades to nothing at the bottom.
    const auto halfAlpha = static_cast<uint8_t>(std::min(255, (colour.getAlpha() + 1) / 2));
    g.setGradientFill(juce::ColourGradient(colour.withAlpha(halfAlpha), 0.0f, 0.0f, colour.withAlpha(uint8_t{0}), 0.0f,
                                           static_cast<float>(getHeight()), false));
    g.fillPath(mAreaPath);
}

void DeprecatedBasicCurveEditor::PaintBackground(juce::Graphics& g)
{
    // The base background is not drawn, as bg-image serves here as the picture of the points.
    PaintCurve(g);
}

} // namespace Norvane::JuceNorvaneLib
