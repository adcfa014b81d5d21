/*
 * Holds an envelope as normalised points (x and y from 0 to 1) and one normalised tension per
 * segment, and shows them through draggable points, bend handles between them and optional
 * randomness markers. The value arrays are the working state: mouse handlers change them first,
 * the Update methods turn them into pixel positions, and the path is then built from the pixel
 * centres of the points. For that reason points are refreshed before segments. Edits travel to the
 * model through the Push methods, while RebuildPoints and SetNbPoints load in the other direction.
 * Components are added and dropped at the end of their lists, so inserting or removing in the
 * middle shifts values rather than components.
 */
#include "widgets/msegs/IMultiPointEnvelopeEditor.h"

#include "CException.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NLookAndFeel.h"
#include "widgets/ControlUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {
constexpr const char* kLocation = "jucenorvanelib/src/widgets/msegs/IMultiPointEnvelopeEditor";
} // namespace

// ---- Segment handle ----------------------------------------------------------------------------

IMultiPointEnvelopeEditor::BendableSegment::BendableSegment(const std::string& inName, IMultiPointEnvelopeEditor* inOwner,
                                                            int inIndex)
    : SmartComponent(inName), mOwner(inOwner), mIndex(inIndex)
{
    setSize(26, 38);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

// Limits the bend to the owner's maximum in either direction. NaN is caught first because
// std::clamp would let it through, and it would then spread into the curve and the handle
// position.
void IMultiPointEnvelopeEditor::BendableSegment::SetTension(float inBend)
{
    const float m = mOwner->mMaxTension;
    mBend = std::isnan(inBend) ? 0.0f : std::clamp(inBend, -m, m);
}

void IMultiPointEnvelopeEditor::BendableSegment::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    // Lets a long vertical drag go on when the pointer would otherwise stop at the screen edge;
    // mouseUp has to switch it off again.
    inEvent.source.enableUnboundedMouseMovement(true);
    // The baseline for the first drag event, which works with the change since the previous event
    // and not with the total distance.
    mLastDragOffset = static_cast<float>(juce::roundToInt(inEvent.position.y - inEvent.mouseDownPosition.y));
}

// Turns vertical mouse movement into a change of bend. The movement is applied step by step, so
// switching to or from the fine mode in the middle of a drag doesn't make the bend jump.
void IMultiPointEnvelopeEditor::BendableSegment::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // A segment needs a point at both ends, so an index that is no longer covered by the point
        // count is ignored.
        if (mIndex < 0 || mIndex + 1 >= mOwner->mNbPoints)
            return;
        const float d = static_cast<float>(juce::roundToInt(inEvent.position.y - inEvent.mouseDownPosition.y));
        // Pixel y grows downwards, so an upward movement gives a positive step here.
        float step = mLastDragOffset - d;
        mLastDragOffset = d;
        // Ctrl or the right button makes the drag ten times finer: 500 pixels instead of 50 for
        // one unit of step.
        const float q = inEvent.mods.isCtrlDown() || inEvent.mods.isRightButtonDown() ? 500.0f : 50.0f;
        const int y1 = mOwner->GetPointCentre(mIndex).y;
        const int y2 = mOwner->GetPointCentre(mIndex + 1).y;
        // The same bend pushes a falling curve up and a rising curve down on screen. Choosing the
        // sign by which end is higher makes the handle follow the mouse in both cases.
        step = y1 < y2 ? step / -q : step / q;
        const float k = mBend;
        // Moves the bend on a logarithmic scale, mirrored around zero, so a straight segment
        // reacts gently and a strongly bent one changes faster. From 0, dragging up 50 pixels on a
        // falling segment gives step -1 and a bend of e - 1, about 1.72. From -3, a step of -0.1
        // gives about -2.62.
        const float bent = k >= 0.0f ? std::expm1(std::log(k + 1.0f) - step) : -std::expm1(std::log(1.0f - k) + step);
        SetTension(bent);
        // Has to come before UpdateSegmentPosition, which sets the handle's bend again from the
        // stored tension and would otherwise undo the change just made.
        mOwner->OnSegmentBent(mIndex);
        mOwner->UpdateSegmentPosition(mIndex);
        // With set-value-on-mouse-up the model hears nothing during the drag and gets the final
        // tension from mouseUp.
        if (!mOwner->mSetValueOnMouseUp)
            mOwner->PushTensionToModel(mIndex);
    });
}

void IMultiPointEnvelopeEditor::BendableSegment::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    inEvent.source.enableUnboundedMouseMovement(false);
    Guard("mouseUp", [&] {
        // A copy, because the event is const and moving the pointer needs a non-const source.
        juce::MouseInputSource source = inEvent.source;
        // The handle stays on the curve while the unbounded pointer may have travelled much
        // further, so the pointer is put back on the handle's centre. Without a visible component
        // there is no meaningful screen position to use.
        if (isShowing())
            source.setScreenPosition(getScreenBounds().getCentre().toFloat());
        if (mOwner->mSetValueOnMouseUp)
            mOwner->PushTensionToModel(mIndex);
    });
}

// Straightens the segment. Bend 0 is stored as tension 0.5, and it is pushed at once, whatever
// set-value-on-mouse-up says.
void IMultiPointEnvelopeEditor::BendableSegment::mouseDoubleClick(const juce::MouseEvent&)
{
    Guard("mouseDoubleClick", [&] {
        SetTension(0.0f);
        mOwner->OnSegmentBent(mIndex);
        mOwner->UpdateSegmentPosition(mIndex);
        mOwner->PushTensionToModel(mIndex);
        mOwner->UpdateEnvelopePath();
    });
}

void IMultiPointEnvelopeEditor::BendableSegment::PaintBackground(juce::Graphics& g)
{
    juce::Colour c = mOwner->mSegmentColour;
    // Half transparent at rest, with the segment colour's own alpha while hovered or dragged.
    if (!isMouseOverOrDragging())
        c = c.withAlpha(static_cast<juce::uint8>(0x7F));
    // Shrinks the distance to white to five sevenths: a channel of 0 becomes 72 and 255 stays 255.
    // Alpha is left out, so the hover state set above survives.
    const auto lighten = [](juce::uint8 inChannel) {
        return static_cast<juce::uint8>(static_cast<int>(255.0f - (255.0f - inChannel) * 0.71428573f));
    };
    c = juce::Colour(lighten(c.getRed()), lighten(c.getGreen()), lighten(c.getBlue()), c.getAlpha());
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // Two triangles pointing away from each other with a gap between them. At 26 by 38 pixels the
    // gap is 8 and each triangle is 15 high, running from x 5.2 to 20.8.
    const float xl = 0.2f * w, xr = 0.8f * w, xc = 0.5f * w, a = w * 0.30769232f, t = (h - a) * 0.5f;
    juce::Path up, down;
    up.addTriangle(xc, 0.0f, xr, t, xl, t);
    down.addTriangle(xl, t + a, xr, t + a, xc, h);
    g.setColour(c);
    g.fillPath(up);
    g.fillPath(down);
}

// ---- Editor ------------------------------------------------------------------------------------

IMultiPointEnvelopeEditor::IMultiPointEnvelopeEditor(const std::string& inName) : SmartComponent(inName)
{
    mEnvelopePath.setUsingNonZeroWinding(true);
}

// The vectors own the children, while the parent component holds plain pointers to them. They are
// detached here, before the members are destroyed.
IMultiPointEnvelopeEditor::~IMultiPointEnvelopeEditor()
{
    for (auto& segment : mSegments)
        removeChildComponent(segment.get());
    for (auto& marker : mRandomMarkers)
        removeChildComponent(marker.get());
    for (auto& point : mPoints)
        removeChildComponent(point.get());
}

// "PointMoved" is the one signal handled here; other names are passed on to the base class.
bool IMultiPointEnvelopeEditor::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "PointMoved")
        return CreateBuiltInSignal(mSignalPointMoved, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

void IMultiPointEnvelopeEditor::EmitPointMoved(int inIndex)
{
    Emit(mSignalPointMoved, inIndex);
}

// NaN becomes 0. std::clamp would return it unchanged, as both of its comparisons fail.
float IMultiPointEnvelopeEditor::Clamp01(float inValue)
{
    return std::isnan(inValue) ? 0.0f : std::clamp(inValue, 0.0f, 1.0f);
}

// Interpolates between two points along an exponential. A positive bend stays near the first value
// and rises late, a negative one does the opposite. From 0 to 100 with bend 2, the middle gives
// expm1(1) / expm1(2), about 26.9; with bend -2 it gives about 73.1. The same function serves
// pixel coordinates for both the path and the handles.
float IMultiPointEnvelopeEditor::ComputeExpCurveValue(float inX1, float inY1, float inX2, float inY2, float inX,
                                                      float inBend)
{
    // The exponential form would be 0 / 0 for a zero bend, so the straight line is worked out
    // separately. It divides by the x distance, so callers with a zero bend must keep the two x
    // values apart or handle that case themselves.
    if (inBend == 0.0f || std::isnan(inBend))
        return inY1 + (inY2 - inY1) / (inX2 - inX1) * (inX - inX1);
    // A vertical segment has no position along x; the middle of the two values is used.
    if (inX1 == inX2)
        return (inY1 + inY2) * 0.5f;
    const float y = inY1 + (inY2 - inY1) * std::expm1(inBend * (inX - inX1) / (inX2 - inX1)) / std::expm1(inBend);
    // With a bend of 200, both exponentials overflow at the middle and their quotient is NaN. So
    // steep a curve stays at its first value until close to the end, hence inY1; a strongly
    // negative one reaches its second value almost at once.
    if (std::isnan(y))
        return inBend > 0.0f ? inY1 : inY2;
    return y;
}

// Reads the settings and sizes the value arrays. It has to run before RebuildPoints, which does
// nothing while the arrays don't match the maximum point count.
void IMultiPointEnvelopeEditor::InitFromXML(const ParametersAttributes&, rapidxml::xml_node<char>* inNode,
                                            UIBuilderContext& ioContext)
{
    namespace Utils = UIBuilderUtils;
    DraggablePoint::GetPointStyleAttribute(mPointStyle, inNode, ioContext);
    Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                          ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const auto attribute = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };
    const auto text = [](const rapidxml::xml_attribute<char>* inAttribute) {
        return std::string(inAttribute->value(), inAttribute->value_size());
    };
    const auto name = [](const rapidxml::xml_attribute<char>* inAttribute) {
        return std::string(inAttribute->name(), inAttribute->name_size());
    };
    // Point counts are bounded: the point arrays are sized from them.
    const auto leadingInt = [&](const rapidxml::xml_attribute<char>* inAttribute) {
        return Utils::ReadIntInRange(name(inAttribute), text(inAttribute), ioContext, 0,
                                     static_cast<int32_t>(Utils::kMaxCount));
    };
    const auto leadingFloat = [&](const rapidxml::xml_attribute<char>* inAttribute) {
        return static_cast<float>(Utils::ReadNumberInRange(name(inAttribute), text(inAttribute), ioContext,
                                                           -Utils::kMaxMagnitude, Utils::kMaxMagnitude));
    };
    const auto flag = [&](const char* inName, bool inDefault) {
        auto* a = attribute(inName);
        return a ? xml_tools::GetBoolAttribute(a, inNode->name()) : inDefault;
    };

    auto* colour = attribute("segment-color");
    // "segment-color" and "max-points" are required; the remaining attributes keep the member's
    // value when absent, apart from the pair around "draw-alpha".
    xml_tools::CheckRequiredAttribute(colour, kLocation, __LINE__, "segment-color");
    mSegmentColour = NColour::GetColourFromAttribute(colour, ioContext);
    auto* maxPoints = attribute("max-points");
    xml_tools::CheckRequiredAttribute(maxPoints, kLocation, __LINE__, "max-points");
    mMaxPoints = leadingInt(maxPoints);
    if (auto* a = attribute("min-points"))
        mMinPoints = leadingInt(a);
    // Below two points there is no segment to draw; a minimum above the maximum could never be met.
    if (mMaxPoints < 2)
        throw CException("Multi-point envelope : \"max-points\" must be at least 2 (" + getName().toStdString() + ")",
                         kLocation, __LINE__);
    if (mMinPoints > mMaxPoints)
        throw CException("Multi-point envelope : \"min-points\" is above \"max-points\" (" + getName().toStdString() + ")",
                         kLocation, __LINE__);
    // Raised after the check against the maximum. As the maximum is at least 2 by now, the minimum
    // can't end up above it.
    mMinPoints = std::max(mMinPoints, 2);
    // The sign is dropped because the value serves as both limits, -m and m, of std::clamp, which
    // requires the lower one not to exceed the upper.
    if (auto* a = attribute("max-tension"))
        mMaxTension = std::fabs(leadingFloat(a));
    mConstrainedLastPoint = flag("constrained-last-point", mConstrainedLastPoint);
    // "pretty-alpha" describes how the fill is drawn, so it is looked at only when "draw-alpha" is
    // present.
    if (auto* a = attribute("draw-alpha"))
    {
        mDrawAlpha = xml_tools::GetBoolAttribute(a, inNode->name());
        mPrettyAlpha = flag("pretty-alpha", false);
    }
    mDrawGlow = flag("draw-glow", mDrawGlow);
    mFillBottom = flag("fill-bottom", mFillBottom);
    mBipolar = flag("bipolar", mBipolar);
    if (auto* a = attribute("widgets-scale"))
        mWidgetsScale = leadingFloat(a);
    if (auto* a = attribute("set-value-on-mouse-up"))
        mSetValueOnMouseUp = xml_tools::GetBoolAttributeWithConstants(a, inNode->name(), ioContext.mNumericConstants);

    // Sized for the maximum at once: adding and removing points later moves values inside the
    // arrays and doesn't resize them. Entries from mNbPoints onwards hold no current point. There
    // is one tension fewer than points, as a segment lies between two of them.
    const size_t count = static_cast<size_t>(mMaxPoints);
    mPointX.assign(count, 0.0f);
    mPointY.assign(count, 0.0f);
    mPointRandomX.assign(count, 0.0f);
    mPointRandomY.assign(count, 0.0f);
    mSegmentTension.assign(count - 1, 0.0f);
    mPoints.reserve(count);
}

// 64 pixels at scale 1, truncated to whole pixels: a scale of 0.5 with a widgets scale of 1 gives
// 32.
int IMultiPointEnvelopeEditor::GetPointSize() const
{
    return static_cast<int>(GetScale() * mWidgetsScale * 64.0f);
}

// UpdateSegmentPosition works out the same 26 by 38 proportions again to centre the handle, so
// both places have to change together.
juce::Point<int> IMultiPointEnvelopeEditor::SegmentHandleSize() const
{
    const float s = GetScale() * mWidgetsScale;
    return {static_cast<int>(s * 26.0f), static_cast<int>(s * 38.0f)};
}

juce::Point<int> IMultiPointEnvelopeEditor::MarkerSize() const
{
    return {getWidth() / 4, getHeight() / 2};
}

// Null for an index without a component, which includes the -1 that mAddedPointIndex holds when no
// point is being added.
DraggablePoint* IMultiPointEnvelopeEditor::GetPoint(int inIndex) const
{
    return inIndex >= 0 && inIndex < static_cast<int>(mPoints.size()) ? mPoints[static_cast<size_t>(inIndex)].get()
                                                                        : nullptr;
}

IMultiPointEnvelopeEditor::BendableSegment* IMultiPointEnvelopeEditor::GetSegment(int inIndex) const
{
    return inIndex >= 0 && inIndex < static_cast<int>(mSegments.size()) ? mSegments[static_cast<size_t>(inIndex)].get()
                                                                          : nullptr;
}

// Reads the position from the component, so the result is current only after UpdatePointDisplay.
// The width serves for both directions because the points are square. A missing point gives -1,
// -1, which UpdateEnvelopePath takes as the end of the curve.
juce::Point<int> IMultiPointEnvelopeEditor::GetPointCentre(int inIndex) const
{
    const DraggablePoint* point = GetPoint(inIndex);
    if (point == nullptr)
        return {-1, -1};
    return {point->getX() + point->getWidth() / 2, point->getY() + point->getWidth() / 2};
}

// Shared by RebuildPoints and AddPoint, so points created later get the same style, size and
// editable state as the first ones.
void IMultiPointEnvelopeEditor::ApplyPointLook(DraggablePoint& ioPoint)
{
    ioPoint.ApplyPointStyle(mPointStyle);
    const int ps = GetPointSize();
    ioPoint.setSize(ps, ps);
    ioPoint.setEnabled(mEditable);
    ioPoint.setVisible(mEditable);
}

// Null and already registered listeners are ignored, so a listener is called once per event. The
// list doesn't own them: a listener has to be removed before it is destroyed.
void IMultiPointEnvelopeEditor::AddEnvelopeListener(EnvelopeListener* inListener)
{
    if (inListener != nullptr && std::find(mListeners.begin(), mListeners.end(), inListener) == mListeners.end())
        mListeners.push_back(inListener);
}

void IMultiPointEnvelopeEditor::RemoveEnvelopeListener(EnvelopeListener* inListener)
{
    mListeners.erase(std::remove(mListeners.begin(), mListeners.end(), inListener), mListeners.end());
}

// Throws away the child components and creates them again from the model's count and values.
// inPushConstrainedLast decides whether the last point, whose x may have been forced to 1, is
// written back.
void IMultiPointEnvelopeEditor::RebuildPoints(bool inPushConstrainedLast)
{
    if (mMaxPoints < 2 || mPointX.size() != static_cast<size_t>(mMaxPoints))
        return;
    // The arrays hold max-points entries: a model that reports more is shown with as many as fit.
    mNbPoints = std::clamp(std::max(GetNbPointsFromModel(), mMinPoints), 2, mMaxPoints);
    // Detached first, because clearing the vectors below destroys the components.
    for (auto& segment : mSegments)
        removeChildComponent(segment.get());
    for (auto& marker : mRandomMarkers)
        removeChildComponent(marker.get());
    for (auto& point : mPoints)
        removeChildComponent(point.get());
    mSegments.clear();
    mRandomMarkers.clear();
    mPoints.clear();
    const int ps = GetPointSize();
    const juce::Point<int> markerSize = MarkerSize();
    for (int i = 0; i < mNbPoints; ++i)
    {
        const size_t u = static_cast<size_t>(i);
        auto point = std::make_unique<DraggablePoint>("Point " + std::to_string(i), this, i, juce::Point<int>(0, 0));
        ApplyPointLook(*point);
        addChildComponent(point.get());
        mPoints.push_back(std::move(point));
        // The stored amounts show from the start, not only after their next change.
        mPointRandomX[u] = GetRandomXFromModel(i);
        mPointRandomY[u] = GetRandomYFromModel(i);
        if (mShowRandomMarkers)
        {
            auto marker = std::make_unique<RandomnessMarker>("RandMarker " + std::to_string(i), i, juce::Point<int>(0, 0));
            marker->setSize(markerSize.x, markerSize.y);
            marker->mColour = mSegmentColour;
            marker->mPointSize = ps;
            marker->mHorizontalAmount = mPointRandomX[u];
            marker->mVerticalAmount = mPointRandomY[u];
            // A marker covers a quarter of the width and half of the height, so it has to let
            // clicks through to the points and the editor.
            marker->setInterceptsMouseClicks(false, false);
            addChildComponent(marker.get());
            marker->setVisible(mEditable);
            mRandomMarkers.push_back(std::move(marker));
        }
        mPointY[u] = GetPointYFromModel(i);
        // A constrained last point sits at the right end whatever the model holds.
        mPointX[u] = i == mNbPoints - 1 && mConstrainedLastPoint ? 1.0f : GetPointXFromModel(i);
    }
    const juce::Point<int> handle = SegmentHandleSize();
    for (int i = 0; i < mNbPoints - 1; ++i)
    {
        auto segment = CreateSegment("Segment " + std::to_string(i), i);
        segment->setSize(handle.x, handle.y);
        // A placeholder: the loop at the end of this method sets the real bend from the tension
        // stored below.
        segment->SetTension(0.0f);
        addChildComponent(segment.get());
        segment->setVisible(mEditable);
        segment->setEnabled(mEditable);
        // Keeps the handles behind the points, so that a point wins the mouse where the two
        // overlap.
        segment->toBack();
        mSegments.push_back(std::move(segment));
        mSegmentTension[static_cast<size_t>(i)] = GetSegmentTensionFromModel(i);
    }
    if (inPushConstrainedLast && mConstrainedLastPoint)
        PushPointToModel(mNbPoints - 1);
    SelectPoint(0, true);
    // Points first: the handles are placed from the pixel centres that this loop sets.
    for (int i = 0; i < mNbPoints; ++i)
        UpdatePointDisplay(i);
    for (int i = 0; i < mNbPoints - 1; ++i)
        UpdateSegmentPosition(i);
}

// Inserts a point at a pixel position and returns its index, or -1 when the envelope is full or
// has no points yet. The new components go to the end, the values from the insertion index on move
// up by one, and the refresh then puts each component where its new value belongs. With inNotify
// false the model is left alone, as SetNbPoints needs while it follows the model.
int IMultiPointEnvelopeEditor::AddPoint(int inPx, int inPy, float inTensionBefore, float inTensionAfter, bool inNotify)
{
    if (mNbPoints >= mMaxPoints || mNbPoints < 1)
        return -1;
    const int s = GetSegmentIndexAt(inPx);
    const int n = mNbPoints + 1;
    const int ps = GetPointSize();
    auto point = std::make_unique<DraggablePoint>("Point " + std::to_string(n - 1), this, n - 1,
                                                  juce::Point<int>(inPx, inPy));
    ApplyPointLook(*point);
    point->SetCenterPosition(inPx, inPy);
    addChildComponent(point.get());
    mPoints.push_back(std::move(point));
    if (mShowRandomMarkers)
    {
        const juce::Point<int> markerSize = MarkerSize();
        auto marker = std::make_unique<RandomnessMarker>("RandMarker " + std::to_string(n - 1), n - 1,
                                                         juce::Point<int>(inPx, inPy));
        marker->setSize(markerSize.x, markerSize.y);
        marker->mPointSize = ps;
        marker->mColour = mSegmentColour;
        marker->setInterceptsMouseClicks(false, false);
        addChildComponent(marker.get());
        marker->setVisible(mEditable);
        mRandomMarkers.push_back(std::move(marker));
    }
    const juce::Point<int> handle = SegmentHandleSize();
    auto segment = CreateSegment("Segment " + std::to_string(n - 2), n - 2);
    segment->setSize(handle.x, handle.y);
    addChildComponent(segment.get());
    segment->setVisible(mEditable);
    segment->setEnabled(mEditable);
    segment->toBack();
    mSegments.push_back(std::move(segment));
    mNbPoints = n;

    // The new point follows point s. With three points and a click between the first two, s is 0
    // and j is 1: points 2 and 1 move to 3 and 2, and tensions 1 and 0 move to 2 and 1.
    const int j = s + 1;
    // Runs from the end downwards so that no value is overwritten before it has been copied.
    for (int p = n - 2; p >= j; --p)
    {
        const size_t from = static_cast<size_t>(p), to = static_cast<size_t>(p + 1);
        mPointX[to] = mPointX[from];
        mPointY[to] = mPointY[from];
        mPointRandomX[to] = mPointRandomX[from];
        mPointRandomY[to] = mPointRandomY[from];
    }
    for (int p = n - 3; p >= std::max(j - 1, 0); --p)
        mSegmentTension[static_cast<size_t>(p + 1)] = mSegmentTension[static_cast<size_t>(p)];
    const size_t uj = static_cast<size_t>(j);
    mPointX[uj] = XFromPixel(inPx, s);
    mPointY[uj] = Clamp01(YFromPixel(inPy));
    // The shift left the randomness of the point that used to be here, so it is cleared; a new
    // point starts without any.
    mPointRandomX[uj] = 0.0f;
    mPointRandomY[uj] = 0.0f;
    if (mShowRandomMarkers && uj < mRandomMarkers.size())
    {
        mRandomMarkers[uj]->mHorizontalAmount = 0.0f;
        mRandomMarkers[uj]->mVerticalAmount = 0.0f;
        mRandomMarkers[uj]->repaint();
    }
    // The insertion splits segment s in two: the part before the new point gets inTensionBefore
    // and the part after it inTensionAfter. The size checks cover a point appended at the maximum,
    // which has no segment after it.
    if (s >= 0 && s < static_cast<int>(mSegmentTension.size()))
        mSegmentTension[static_cast<size_t>(s)] = inTensionBefore;
    if (j < static_cast<int>(mSegmentTension.size()))
        mSegmentTension[uj] = inTensionAfter;
    // Goes through a copy, so a listener that adds or removes listeners in its callback doesn't
    // disturb the loop.
    for (EnvelopeListener* listener : std::vector<EnvelopeListener*>(mListeners))
        listener->PointAdded(j);
    // Starts at the point before the new one, since the segment between them changed as well.
    // Earlier points and segments kept their values.
    UpdatePointsFrom(std::max(s, 0));
    UpdateSegmentsFrom(std::max(s, 0));
    if (inNotify)
        OnPointAdded(j);
    return j;
}

// Removes a point by moving the later values down and dropping the last component of each list.
// Nothing happens at the minimum count, for an index outside the envelope, or when a listener
// refuses.
void IMultiPointEnvelopeEditor::RemovePoint(int inIndex, bool inNotify)
{
    if (mNbPoints <= mMinPoints || inIndex < 0)
        return;
    // The last point can go only if it isn't constrained to the right end and CanRemoveLastPoint
    // agrees.
    if (inIndex >= mNbPoints - 1 &&
        !(inIndex == mNbPoints - 1 && !mConstrainedLastPoint && CanRemoveLastPoint()))
        return;
    // Asked before anything is changed, so a refusal leaves the envelope as it was.
    for (EnvelopeListener* listener : std::vector<EnvelopeListener*>(mListeners))
        if (!listener->CanRemovePoint(inIndex))
            return;
    for (int p = inIndex; p <= mNbPoints - 2; ++p)
    {
        const size_t to = static_cast<size_t>(p), from = static_cast<size_t>(p + 1);
        mPointX[to] = mPointX[from];
        mPointY[to] = mPointY[from];
        mPointRandomX[to] = mPointRandomX[from];
        mPointRandomY[to] = mPointRandomY[from];
    }
    // Drops the tension of the segment that began at the removed point; the segment before it
    // keeps its bend and now reaches the next point. Removing point 1 of four keeps tension 0,
    // loses tension 1 and moves tension 2 into its place.
    for (int p = inIndex; p <= mNbPoints - 3; ++p)
        mSegmentTension[static_cast<size_t>(p)] = mSegmentTension[static_cast<size_t>(p + 1)];
    removeChildComponent(mPoints.back().get());
    mPoints.pop_back();
    removeChildComponent(mSegments.back().get());
    mSegments.pop_back();
    if (!mRandomMarkers.empty())
    {
        removeChildComponent(mRandomMarkers.back().get());
        mRandomMarkers.pop_back();
    }
    --mNbPoints;
    // Both indices may refer to the entry that has just disappeared, so they are brought back into
    // range.
    if (mActivePointIndex >= mNbPoints)
        mActivePointIndex = mNbPoints - 1;
    if (mAddedPointIndex >= mNbPoints)
        mAddedPointIndex = -1;
    if (inIndex > 0)
    {
        UpdatePointsFrom(inIndex - 1);
        UpdateSegmentsFrom(inIndex - 1);
    }
    if (inNotify)
        OnPointRemoved(inIndex);
}

// Moves a point to a pixel position within the limits of its neighbours. inPush decides whether
// the dragged point goes to the model now or is left for the mouse release. With inShift and an
// unconstrained last point, the later points move along by the same distance.
void IMultiPointEnvelopeEditor::MovePoint(int inPx, int inPy, int inIndex, bool inPush, bool inShift)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return;
    const size_t u = static_cast<size_t>(inIndex);
    const bool keepFollowers = inShift && !mConstrainedLastPoint;
    const int x = ClampPointX(inIndex, inPx, keepFollowers);
    const float v = XFromPixel(x, inIndex - 1);
    // Taken from the position after clamping, so the followers move exactly as far as the dragged
    // point did.
    const float delta = v - mPointX[u];
    mPointX[u] = inIndex == 0 ? v : std::max(mPointX[u - 1], v);
    mPointY[u] = Clamp01(YFromPixel(ClampPointY(inIndex, inPy)));
    UpdatePointDisplay(inIndex);
    NotifyPointMoved(inIndex);
    // A point that has met its predecessor no longer pulls the others along.
    if (inShift && inIndex > 0 && !mConstrainedLastPoint && GetPointCentre(inIndex - 1).x < GetPointCentre(inIndex).x)
    {
        for (int j = inIndex + 1; j < mNbPoints; ++j)
        {
            const size_t uj = static_cast<size_t>(j);
            // Keeps the points in order and within 1: with a delta of 0.1, followers at 0.5 and
            // 0.95 go to 0.6 and 1.
            mPointX[uj] = std::min(std::max(mPointX[uj] + delta, mPointX[uj - 1]), 1.0f);
            // Sent whatever inPush says, because OnPointReleased pushes only the dragged point.
            PushPointToModel(j);
            NotifyPointMoved(j);
        }
        UpdatePointsFrom(inIndex);
        UpdateSegmentsFrom(inIndex);
    }
    if (inPush)
        PushPointToModel(inIndex);
}

// Gives the nearest pixel x the point may take. The first point is fixed at 0 and a constrained
// last one at the width; others stay between their neighbours, where touching is allowed.
int IMultiPointEnvelopeEditor::ClampPointX(int inIndex, int inPx, bool inKeepFollowers)
{
    if (inIndex <= 0)
        return 0;
    const int w = getWidth();
    int upper = w;
    if (inIndex == mNbPoints - 1)
    {
        if (mConstrainedLastPoint)
            return w;
    }
    else if (inKeepFollowers)
        upper = GetPointCentre(mNbPoints - 1).x == w ? GetPointCentre(inIndex + 1).x : w;
    else
        upper = GetPointCentre(inIndex + 1).x;
    if (inPx >= upper)
        return upper;
    return std::max(inPx, GetPointCentre(inIndex - 1).x);
}

// Follows a point count that comes from the model, so points are added and removed without
// notification, which would push back values about to be loaded. It does nothing before
// RebuildPoints has created the points or when the count is unchanged.
void IMultiPointEnvelopeEditor::SetNbPoints(int inCount)
{
    inCount = std::clamp(inCount, std::max(mMinPoints, 2), std::max(mMaxPoints, 2));
    if (inCount == mNbPoints || mPoints.empty())
        return;
    const int w = getWidth(), h = getHeight(), ps = GetPointSize();
    const int old = mNbPoints;
    const int tensions = static_cast<int>(mSegmentTension.size());
    // Leaves half a point free at the top and bottom so the outermost points stay in view. With a
    // height of 200 and a point size of 64, y 1 is at pixel 32, y 0.5 at 100 and y 0 at 168.
    const auto pixelY = [&](float inY) { return static_cast<int>((1.0f - inY) * static_cast<float>(h - 2 * (ps / 2)) + static_cast<float>(ps / 2)); };
    if (inCount > old)
    {
        // The tension of the segment that leads from the present last point to the first added
        // one; 0.5 stands for a straight segment.
        float before = old > 0 ? GetSegmentTensionFromModel(old - 1) : 0.5f;
        for (int o = old; o < inCount; ++o)
        {
            const float after = o < tensions ? GetSegmentTensionFromModel(o) : 0.5f;
            if (AddPoint(static_cast<int>(GetPointXFromModel(o) * static_cast<float>(w)), pixelY(GetPointYFromModel(o)),
                         before, after, false) < 0)
                break;
            // The segment after this point is the one before the next point.
            before = after;
        }
    }
    else
    {
        // Starts at the last but one, since the last may be protected. It doesn't matter which
        // points go, as the values are loaded again below. Going from 5 to 3 removes indices 3 and
        // 2. A listener may refuse, which is why the loops below use mNbPoints and not inCount.
        for (int k = old - 2; k >= inCount - 1; --k)
            RemovePoint(k, false);
    }
    for (int i = 0; i < mNbPoints; ++i)
    {
        const size_t u = static_cast<size_t>(i);
        mPointX[u] = GetPointXFromModel(i);
        mPointY[u] = GetPointYFromModel(i);
        mPointRandomX[u] = GetRandomXFromModel(i);
        mPointRandomY[u] = GetRandomYFromModel(i);
        if (u < mRandomMarkers.size())
        {
            mRandomMarkers[u]->mHorizontalAmount = mPointRandomX[u];
            mRandomMarkers[u]->mVerticalAmount = mPointRandomY[u];
            mRandomMarkers[u]->repaint();
        }
        mPoints[u]->SetCenterPosition(static_cast<int>(static_cast<float>(w) * mPointX[u]), pixelY(mPointY[u]));
        if (i < tensions)
            mSegmentTension[u] = GetSegmentTensionFromModel(i);
    }
    for (int i = 0; i < mNbPoints; ++i)
        UpdatePointDisplay(i);
    for (int i = 0; i < mNbPoints - 1; ++i)
        UpdateSegmentPosition(i);
}

// Moves the circle and the marker highlight from the active point to another. An index out of
// range leaves the selection alone, so callers may pass the -1 of a failed AddPoint or the index
// of a point that has since been removed.
void IMultiPointEnvelopeEditor::SelectPoint(int inIndex, bool)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return;
    if (DraggablePoint* previous = GetPoint(mActivePointIndex))
    {
        previous->SetCircled(false);
        if (static_cast<size_t>(mActivePointIndex) < mRandomMarkers.size())
        {
            auto& marker = *mRandomMarkers[static_cast<size_t>(mActivePointIndex)];
            if (marker.mHighlighted)
            {
                marker.mHighlighted = false;
                marker.repaint();
            }
        }
    }
    mActivePointIndex = inIndex;
    GetPoint(inIndex)->SetCircled(true);
    if (static_cast<size_t>(inIndex) < mRandomMarkers.size())
    {
        auto& marker = *mRandomMarkers[static_cast<size_t>(inIndex)];
        if (!marker.mHighlighted)
        {
            marker.mHighlighted = true;
            marker.repaint();
        }
    }
}

std::unique_ptr<IMultiPointEnvelopeEditor::BendableSegment> IMultiPointEnvelopeEditor::CreateSegment(const std::string& inName,
                                                                                                      int inIndex)
{
    return std::make_unique<BendableSegment>(inName, this, inIndex);
}

// Stores the handle's bend, from -m to m, as a tension from 0 to 1. With a maximum of 10, a bend
// of 5 becomes 0.75. A maximum of 0 would divide by zero and is stored as 0.
void IMultiPointEnvelopeEditor::OnSegmentBent(int inIndex)
{
    BendableSegment* segment = GetSegment(inIndex);
    if (segment == nullptr || static_cast<size_t>(inIndex) >= mSegmentTension.size())
        return;
    const float m = mMaxTension;
    mSegmentTension[static_cast<size_t>(inIndex)] = 2.0f * m == 0.0f ? 0.0f : (segment->GetTension() + m) / (2.0f * m);
}

// Puts the point and its marker where their stored values belong, then tells the signal and the
// listeners and rebuilds the path. The stored values have to be set beforehand. The end points
// ignore their stored x: the first is drawn at 0 and a constrained last one at the full width.
void IMultiPointEnvelopeEditor::UpdatePointDisplay(int inIndex)
{
    if (inIndex < 0 || inIndex > mNbPoints - 1)
        return;
    const int y = PixelFromY(inIndex);
    const int x = inIndex == 0 ? 0 : inIndex == mNbPoints - 1 && mConstrainedLastPoint ? getWidth() : PixelFromX(inIndex);
    DraggablePoint* point = GetPoint(inIndex);
    point->SetCenterPosition(x, y);
    EmitPointMoved(inIndex);
    for (EnvelopeListener* listener : std::vector<EnvelopeListener*>(mListeners))
        listener->PointUpdated(point, inIndex);
    if (static_cast<size_t>(inIndex) < mRandomMarkers.size())
    {
        auto& marker = *mRandomMarkers[static_cast<size_t>(inIndex)];
        marker.setCentrePosition(x, y);
        marker.mHorizontalAmount = mPointRandomX[static_cast<size_t>(inIndex)];
        marker.mVerticalAmount = mPointRandomY[static_cast<size_t>(inIndex)];
        marker.repaint();
    }
    UpdateEnvelopePath();
}

void IMultiPointEnvelopeEditor::NotifyPointMoved(int inIndex)
{
    EmitPointMoved(inIndex);
}

// After an insertion or removal the later indices hold different values, so everything from the
// changed index on is sent again. The last point is handled separately because no segment, and so
// no tension, begins there.
void IMultiPointEnvelopeEditor::PushPointsFrom(int inIndex)
{
    for (int j = std::max(inIndex, 0); j <= mNbPoints - 2; ++j)
    {
        PushPointToModel(j);
        PushTensionToModel(j);
        PushRandomToModel(j);
    }
    if (mNbPoints > 0)
    {
        PushPointToModel(mNbPoints - 1);
        PushRandomToModel(mNbPoints - 1);
    }
}

void IMultiPointEnvelopeEditor::OnPointAdded(int inIndex)
{
    NotifyPointAdded(inIndex);
    // The count goes first, so the model knows how many points there are before their values
    // arrive.
    PushNbPointsToModel();
    PushPointsFrom(inIndex);
}

void IMultiPointEnvelopeEditor::OnPointRemoved(int inIndex)
{
    NotifyPointRemoved(inIndex);
    PushNbPointsToModel();
    PushPointsFrom(inIndex);
}

// The baseline that closes the curve depends on this flag, so the path has to be rebuilt.
void IMultiPointEnvelopeEditor::SetBipolar(bool inOn)
{
    if (inOn == mBipolar)
        return;
    mBipolar = inOn;
    UpdateEnvelopePath();
}

// Places the handle on the curve halfway between its two points and gives it the stored bend. Both
// points must already be in position.
void IMultiPointEnvelopeEditor::UpdateSegmentPosition(int inIndex)
{
    if (inIndex < 0 || inIndex + 1 >= mNbPoints || GetSegment(inIndex) == nullptr)
    {
        std::cout << "out of bounds dragging" << std::endl;
        return;
    }
    const juce::Point<int> a = GetPointCentre(inIndex), b = GetPointCentre(inIndex + 1);
    const float x1 = static_cast<float>(a.x), y1 = static_cast<float>(a.y);
    const float x2 = static_cast<float>(b.x), y2 = static_cast<float>(b.y);
    const float xm = (x1 + x2) * 0.5f;
    // The reverse of OnSegmentBent: with a maximum of 10, a tension of 0.75 gives a bend of 5, and
    // 0.5 gives a straight line.
    const float k = 2.0f * mMaxTension * mSegmentTension[static_cast<size_t>(inIndex)] - mMaxTension;
    const float s = GetScale();
    // The straight case is taken here because ComputeExpCurveValue would divide by zero for two
    // points at the same x.
    const float y = k == 0.0f ? (y1 + y2) * 0.5f : ComputeExpCurveValue(x1, y1, x2, y2, xm, k);
    BendableSegment* segment = GetSegment(inIndex);
    const int left = static_cast<int>(xm - static_cast<float>(static_cast<int>(s * 26.0f * mWidgetsScale)) * 0.5f);
    const float topValue = y - static_cast<float>(static_cast<int>(s * 38.0f * mWidgetsScale)) * 0.5f;
    // Converting a float that doesn't fit into an int is undefined, so the value is limited first
    // and a non-finite one becomes 0.
    const int top = std::isfinite(topValue) ? static_cast<int>(std::clamp(topValue, -1.0e6f, 1.0e6f)) : 0;
    segment->setTopLeftPosition(left, top);
    segment->SetTension(k);
    UpdateEnvelopePath();
}

void IMultiPointEnvelopeEditor::UpdateSegmentsFrom(int inIndex)
{
    if (inIndex + 1 >= mNbPoints || mNbPoints < 2)
        return;
    const int count = mNbPoints - 1;
    // The modulo maps a negative start to the end of the list: with three segments, -1 refreshes
    // segment 2 and the loop then goes on with 0, 1 and 2.
    for (int i = inIndex; i < count; ++i)
        UpdateSegmentPosition(((i % count) + count) % count);
}

void IMultiPointEnvelopeEditor::UpdatePointsFrom(int inIndex)
{
    for (int i = std::max(inIndex, 0); i < mNbPoints; ++i)
        UpdatePointDisplay(i);
}

// Finds the first point strictly to the right and returns the one before it. With centres at 0,
// 100 and 300, pixel 100 gives 1 and 350 gives 2. A pixel left of the first point gives -1, and
// one beyond the last gives the last point's index, where no segment begins.
int IMultiPointEnvelopeEditor::GetSegmentIndexAt(int inPx) const
{
    for (int i = 0; i < mNbPoints; ++i)
        if (GetPointCentre(i).x > inPx)
            return i - 1;
    return mNbPoints - 1;
}

// Builds the outline from the points' pixel positions and the handles' bends, closed along a
// baseline so the same path can be stroked and filled. The baseline is the middle when bipolar,
// otherwise the bottom edge or the level of y 0.
void IMultiPointEnvelopeEditor::UpdateEnvelopePath()
{
    if (mNbPoints < 1 || mPoints.empty())
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const float b = mBipolar ? h / 2.0f : mFillBottom ? h : h - static_cast<float>(GetPointSize() / 2);
    juce::Path path;
    path.setUsingNonZeroWinding(true);
    const juce::Point<float> first = GetPointCentre(0).toFloat();
    // Begins and ends 5 pixels outside the component, which keeps the vertical closing lines out
    // of view.
    path.startNewSubPath(-5.0f, b);
    path.lineTo(-5.0f, first.y);
    path.lineTo(first);
    int end = 0;
    for (int j = 1; j < mNbPoints; ++j)
    {
        const juce::Point<float> a = GetPointCentre(j - 1).toFloat(), c = GetPointCentre(j).toFloat();
        if (a.x < 0.0f || c.x < 0.0f)
            break;
        const BendableSegment* segment = GetSegment(j - 1);
        const float k = segment ? std::clamp(segment->GetTension(), -mMaxTension, mMaxTension) : 0.0f;
        // A bent segment gets a line for each pixel step. A vertical or practically straight one
        // needs no more than the line to its end point.
        if (a.x != c.x && std::fabs(k) >= 0.0001f)
            for (float u = a.x; u < c.x;)
            {
                const float y = ComputeExpCurveValue(a.x, a.y, c.x, c.y, u, k);
                u += 1.0f;
                path.lineTo(u, y);
            }
        path.lineTo(c);
        end = j;
    }
    path.lineTo(w + 5.0f, GetPointCentre(end).toFloat().y);
    path.lineTo(w + 5.0f, b);
    // A refresh of several points comes through here once per point and segment; an unchanged path
    // costs no repaint.
    if (path == mEnvelopePath)
        return;
    mEnvelopePath = path;
    repaint();
}

// Draws the centre line, the curve and the fill. Stroke and glow widths grow with the height
// relative to the height at load time.
void IMultiPointEnvelopeEditor::PaintEnvelope(juce::Graphics& g)
{
    if (mNbPoints < 1 || mPoints.empty())
        return;
    const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
    const juce::Colour c = mSegmentColour;
    if (mBipolar && getWidth() > 0)
    {
        g.setColour(mPrettyAlpha ? c.withAlpha(0.2f) : c);
        g.fillRect(0.0f, h / 2.0f, w, 1.0f);
    }
    const float r = mLoadedHeight > 0 ? h / static_cast<float>(mLoadedHeight) : 1.0f;
    const float thickness = 3.0f * r, glow = 24.0f * r;
    // Widened by the stroke or glow so that the cut ends, and the vertical lines added there, fall
    // outside the area being repainted.
    const juce::Rectangle<float> clip =
        g.getClipBounds().toFloat().expanded(std::ceil(mDrawGlow ? glow : thickness));
    juce::Path drawn = mEnvelopePath;
    if (!clip.contains(mEnvelopePath.getBounds()))
    {
        // Only the part over the clip's columns, closed the same way.
        const float b = mBipolar ? h / 2.0f : mFillBottom ? h : h - static_cast<float>(GetPointSize() / 2);
        juce::Path cut;
        cut.setUsingNonZeroWinding(true);
        const float left = clip.getX(), right = clip.getRight();
        juce::Path::Iterator it(mEnvelopePath);
        bool started = false;
        float px = 0.0f, py = 0.0f, lastY = b;
        bool havePrevious = false;
        cut.startNewSubPath(mBipolar ? left - 5.0f : -5.0f, b);
        // The path consists of moves and straight lines, so the first coordinate pair of an
        // element is its end point.
        while (it.next())
        {
            const float x = it.x1, y = it.y1;
            if (havePrevious)
            {
                // Finds the height where a line crosses the clip edge by linear interpolation, so
                // the cut curve keeps its slope there.
                const auto at = [&](float inX) { return x == px ? y : py + (y - py) * (inX - px) / (x - px); };
                if (px < left && x >= left)
                    cut.lineTo(left, at(left)), started = true;
                if (x >= left && x <= right)
                    cut.lineTo(x, y), lastY = y, started = true;
                else if (px <= right && x > right)
                {
                    lastY = at(right);
                    cut.lineTo(right, lastY);
                }
            }
            px = x;
            py = y;
            havePrevious = true;
        }
        juce::ignoreUnused(started);
        cut.lineTo(right + 5.0f, lastY);
        cut.lineTo(right + 5.0f, b);
        drawn = cut;
    }
    // The glow needs this look and feel; under another one the curve gets a plain stroke.
    auto* look = dynamic_cast<NLookAndFeel*>(&getLookAndFeel());
    if (mDrawGlow && look != nullptr)
        look->StrokePathWithGlow(g, drawn, thickness, glow, c);
    else
    {
        g.setColour(c);
        g.strokePath(drawn, juce::PathStrokeType(thickness));
    }
    if (mDrawAlpha)
    {
        const juce::uint8 a = AlphaByte(mFillAlpha);
        if (mPrettyAlpha)
        {
            // Fades from the fill alpha at the top to nothing at 90 % of the height. When bipolar
            // it fades to nothing in the middle and comes back to the full alpha at the bottom.
            juce::ColourGradient gradient(c.withAlpha(a), 0.0f, 0.0f, c.withAlpha(mBipolar ? a : juce::uint8(0)), 0.0f,
                                          h * (mBipolar ? 1.0f : 0.9f), false);
            if (mBipolar)
                gradient.addColour(0.5, c.withAlpha(juce::uint8(0)));
            g.setGradientFill(gradient);
        }
        else
            g.setColour(c.withAlpha(a));
        g.fillPath(drawn);
    }
}

void IMultiPointEnvelopeEditor::SetEditable(bool inEditable)
{
    // Remembered as well as applied, because points, handles and markers created later take their
    // state from it.
    mEditable = inEditable;
    for (auto& point : mPoints)
    {
        point->setEnabled(inEditable);
        point->setVisible(inEditable);
    }
    for (auto& segment : mSegments)
    {
        segment->setEnabled(inEditable);
        segment->setVisible(inEditable);
    }
    for (auto& marker : mRandomMarkers)
    {
        marker->setEnabled(inEditable);
        marker->setVisible(inEditable);
    }
}

// ---- Point owner -------------------------------------------------------------------------------

void IMultiPointEnvelopeEditor::OnPointDragged(DraggablePoint*, int inIndex, juce::Point<int> inPosition,
                                               const juce::MouseEvent& inEvent)
{
    MovePoint(inPosition.x, inPosition.y, inIndex, !mSetValueOnMouseUp, inEvent.mods.isShiftDown());
    mPointDragInfo.Set(PixelFromX(inIndex), inIndex, inEvent);
    // The drag began on a child component, so it is passed on to the editor's own listeners as if
    // it had happened on the editor.
    ForEachListener([&](ISmartComponentListener* inListener) { inListener->onSmartComponentMouseDrag(this, inEvent); });
}

// Finishes a drag or a right-click. The removal waits for the release, so a right press alone
// doesn't delete anything, and the flag is cleared before the point goes.
void IMultiPointEnvelopeEditor::OnPointReleased(DraggablePoint*, int inIndex, juce::Point<int>,
                                                const juce::MouseEvent& inEvent)
{
    if (mSetValueOnMouseUp && inIndex < mNbPoints)
        PushPointToModel(inIndex);
    if (mRemoveOnRelease)
    {
        mRemoveOnRelease = false;
        RemovePoint(inIndex, true);
    }
    ForEachListener([&](ISmartComponentListener* inListener) { inListener->onSmartComponentMouseUp(this, inEvent); });
}

void IMultiPointEnvelopeEditor::OnPointPressed(DraggablePoint*, int inIndex, juce::Point<int>,
                                               const juce::MouseEvent& inEvent)
{
    // OnPointMouseExit goes back to this index, so a pressed point stays selected after the
    // pointer leaves it.
    mSavedActivePointIndex = inIndex;
    // The first point is left out, since the envelope has to begin at x 0.
    if (inIndex >= 1 && inEvent.mods.isRightButtonDown() && inIndex < mNbPoints)
        mRemoveOnRelease = true;
}

// Returns the point to its neutral level, the centre when bipolar and the bottom otherwise. It is
// pushed at once, without waiting for a release.
void IMultiPointEnvelopeEditor::OnPointDoubleClicked(DraggablePoint*, int inIndex, const juce::MouseEvent&)
{
    if (inIndex < 0 || inIndex >= mNbPoints)
        return;
    mPointY[static_cast<size_t>(inIndex)] = mBipolar ? 0.5f : 0.0f;
    PushPointToModel(inIndex);
    UpdatePointDisplay(inIndex);
    NotifyPointMoved(inIndex);
}

void IMultiPointEnvelopeEditor::OnPointMouseEnter(DraggablePoint*, int inIndex, const juce::MouseEvent&)
{
    // Has to be read before SelectPoint replaces it: hovering selects a point for a while, and
    // leaving brings the previous one back.
    mSavedActivePointIndex = mActivePointIndex;
    SelectPoint(inIndex, true);
}

void IMultiPointEnvelopeEditor::OnPointMouseExit(DraggablePoint*, int, const juce::MouseEvent&)
{
    SelectPoint(mSavedActivePointIndex, true);
}

// Unlike GetPoint, this gives null for index 0 as well.
DraggablePoint* IMultiPointEnvelopeEditor::GetScrollItem(int inIndex)
{
    return inIndex > 0 && inIndex < static_cast<int>(mPoints.size()) ? mPoints[static_cast<size_t>(inIndex)].get()
                                                                       : nullptr;
}

// ---- Component ---------------------------------------------------------------------------------

void IMultiPointEnvelopeEditor::UpdateAfterChildrenLoading()
{
    // The reference for the stroke and glow widths, so it has to be the height at load time and
    // stay unchanged on later resizes.
    mLoadedHeight = getHeight();
    RebuildPoints(false);
}

// Sizes the children for the new scale first and then positions them from the normalised values,
// so resizing repeatedly adds up no rounding errors. Points come before segments, as the handles
// depend on them.
void IMultiPointEnvelopeEditor::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mPoints.empty())
        return;
    const int ps = GetPointSize();
    const juce::Point<int> handle = SegmentHandleSize(), marker = MarkerSize();
    for (auto& point : mPoints)
        point->setBounds(point->getX(), point->getY(), ps, ps);
    for (auto& segment : mSegments)
        segment->setSize(handle.x, handle.y);
    for (auto& m : mRandomMarkers)
    {
        m->setSize(marker.x, marker.y);
        m->mPointSize = ps;
        m->repaint();
    }
    for (int i = 0; i < mNbPoints; ++i)
        UpdatePointDisplay(i);
    for (int i = 0; i < mNbPoints - 1; ++i)
        UpdateSegmentPosition(i);
}

void IMultiPointEnvelopeEditor::PaintBackground(juce::Graphics& g)
{
    PaintEnvelope(g);
}

namespace {
// One disabled component on the way up is enough; the given one counts too.
bool DisabledUpwards(const juce::Component& inComponent)
{
    for (const juce::Component* c = &inComponent; c != nullptr; c = c->getParentComponent())
        if (!c->isEnabled())
            return true;
    return false;
}
} // namespace

// A left press on the free area inserts a point there and hands the press on to it, so the same
// gesture can go on to drag the new point.
void IMultiPointEnvelopeEditor::mouseDown(const juce::MouseEvent& inEvent)
{
    if (DisabledUpwards(*this))
        return;
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        if (!mEditable || !inEvent.mods.isLeftButtonDown() || mNbPoints >= mMaxPoints)
            return;
        const int x = juce::roundToInt(inEvent.position.x), y = juce::roundToInt(inEvent.position.y);
        const int s = GetSegmentIndexAt(x);
        // The part before the new point keeps the bend of the segment that was split, and the part
        // after it starts straight. A click beyond the last point has no segment to take over, so
        // it uses 0.5 too.
        const float before = s >= 0 && s < mNbPoints - 1 ? mSegmentTension[static_cast<size_t>(s)] : 0.5f;
        mAddedPointIndex = AddPoint(x, y, before, 0.5f, true);
        SelectPoint(mAddedPointIndex, true);
        // Comes after AddPoint, whose refresh has already moved the component of this index to the
        // click position. The event is converted to the point's own coordinates.
        if (DraggablePoint* point = GetPoint(mAddedPointIndex))
            point->mouseDown(inEvent.getEventRelativeTo(point));
    });
}

void IMultiPointEnvelopeEditor::mouseDrag(const juce::MouseEvent& inEvent)
{
    if (DisabledUpwards(*this))
        return;
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // JUCE keeps sending the drag to the component that was pressed, which is the editor, so
        // it is forwarded here. Without an added point the index is -1 and GetPoint gives null.
        if (DraggablePoint* point = GetPoint(mAddedPointIndex))
            point->mouseDrag(inEvent.getEventRelativeTo(point));
    });
}

void IMultiPointEnvelopeEditor::mouseUp(const juce::MouseEvent& inEvent)
{
    if (DisabledUpwards(*this))
        return;
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        if (!mEditable)
            return;
        // The point receives the release before the index is cleared, as that is what ends its
        // drag and may push the value to the model.
        if (DraggablePoint* point = GetPoint(mAddedPointIndex))
            point->mouseUp(inEvent.getEventRelativeTo(point));
        mAddedPointIndex = -1;
    });
}
} // namespace Norvane::JuceNorvaneLib
