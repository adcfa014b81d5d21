/*
 * Draws the round or square handles of a point editor and turns mouse input on them into calls to
 * their owner. A press records the point's centre, a drag adds the mouse travel to it, and the
 * clamped result goes to the owner, which places the point through the SetCenter methods. Enter
 * and exit set flags that a timer turns into a growing or shrinking diameter, read by the painting
 * code. The look is parsed from XML into a PointStyle and then copied into each point by
 * ApplyPointStyle. The remaining code keeps a copy of a drag event for scrolling and paints fading
 * wedges for randomness ranges.
 */
#include "widgets/curves/DraggablePoint.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {
// Diameters in pixels at the reference height of 26; users multiply them by height / 26, so a
// 52-pixel point rests at 20.8.
constexpr float kRestDiameter = 10.4f;
constexpr float kHoverDiameter = 15.6f;
constexpr float kRingDiameter = 23.4f;
constexpr int kHoverTimerMs = 20;
} // namespace

DraggablePoint::DraggablePoint(const std::string& inName, Owner* inOwner, int inIndex, juce::Point<int> inCentre)
    : SmartComponent(inName), mOwner(inOwner), mIndex(inIndex)
{
    // The size comes first: SetCenterPosition halves the current width to find the corner, and the
    // size change runs resized, which sets the rest diameter.
    setSize(kReferenceSize, kReferenceSize);
    SetCenterPosition(inCentre.x, inCentre.y);
    // PaintBackground picks its opacity and visibility from the mouse state, so a change of that
    // state has to trigger a repaint.
    setRepaintsOnMouseActivity(true);
    SetTextDisplayed(false);
    // Without an owner the point keeps its member defaults, among them a fully transparent colour.
    if (mOwner != nullptr)
        ApplyPointStyle(mOwner->mPointStyle);
}

DraggablePoint::~DraggablePoint()
{
    stopTimer();
}

void DraggablePoint::SetTextDisplayed(bool inDisplayed)
{
    GetAttributeEntry(GetAttributes(), "text-display").mSetter(*this, AttributeValue(inDisplayed));
}

bool DraggablePoint::IsTextDisplayed() const
{
    return GetAttributeEntry(GetAttributes(), "text-display").mGetter(*this).TruthValue();
}

juce::Component* DraggablePoint::OwnerComponent() const
{
    // A cross-cast: Owner does not derive from juce::Component, so this works only when the
    // concrete owner inherits both. The result is null for a null owner or one that is no
    // component, and callers check for it.
    return dynamic_cast<juce::Component*>(mOwner);
}

void DraggablePoint::SetCenterPosition(int inX, int inY)
{
    // Remembers the centre as a fraction of the owner's size: x = 50 in an owner 200 wide gives
    // 0.25. While the owner has no size the last fraction is kept, which also avoids a division by
    // zero.
    if (const juce::Component* owner = OwnerComponent(); owner && owner->getWidth() > 0 && owner->getHeight() > 0)
        mRelativePosition = {static_cast<float>(inX) / static_cast<float>(owner->getWidth()),
                             static_cast<float>(inY) / static_cast<float>(owner->getHeight())};
    const int w = getWidth(), h = getHeight();
    // Half the width serves both axes, as in mouseDown and mouseUp, so a centre read back there
    // equals the one set here.
    setBounds(inX - w / 2, inY - w / 2, w, h);
}

void DraggablePoint::SetCenterX(int inX)
{
    // Updates only the horizontal fraction; the vertical one and the current top edge stay as they
    // are.
    if (const juce::Component* owner = OwnerComponent(); owner && owner->getWidth() > 0)
        mRelativePosition.x = static_cast<float>(inX) / static_cast<float>(owner->getWidth());
    const int w = getWidth(), h = getHeight();
    setBounds(inX - w / 2, getY(), w, h);
}

void DraggablePoint::SetCenterY(int inY)
{
    if (const juce::Component* owner = OwnerComponent(); owner && owner->getHeight() > 0)
        mRelativePosition.y = static_cast<float>(inY) / static_cast<float>(owner->getHeight());
    const int w = getWidth(), h = getHeight();
    setBounds(getX(), inY - w / 2, w, h);
}

// Copies the style's values, so a later change to the owner's mPointStyle reaches the point only
// when this is called again.
void DraggablePoint::ApplyPointStyle(const PointStyle& inStyle)
{
    mShape = inStyle.mShape;
    if (mFill != inStyle.mFill)
    {
        mFill = inStyle.mFill;
        repaint();
    }
    SetPointColour(inStyle.mColour);
    SetCircled(inStyle.mCircled);
    // Registers the image under the key that PaintBackground looks up.
    AddImage("bg-image", inStyle.mImagePath, false);
    SetDisplayImage(inStyle.mDisplayImage);
    mDisplayOnHover = inStyle.mDisplayOnHover;
    mDisplayShadow = inStyle.mDisplayShadow;
    // Shape, hover display and shadow are assigned without a comparison, so this repaint is what
    // makes their changes visible.
    repaint();
}

void DraggablePoint::SetDisplayImage(bool inDisplay)
{
    if (mDisplayImage == inDisplay)
        return;
    mDisplayImage = inDisplay;
    repaint();
}

void DraggablePoint::SetCircled(bool inCircled)
{
    if (mCircled == inCircled)
        return;
    mCircled = inCircled;
    repaint();
}

void DraggablePoint::SetPointColour(juce::Colour inColour)
{
    if (mColour == inColour)
        return;
    mColour = inColour;
    repaint();
}

void DraggablePoint::resized()
{
    SmartComponent::resized();
    // Falls back to the rest diameter for the new height, dropping any hover growth reached so
    // far. Moving the point without resizing it leaves the diameter alone.
    mDiameter = static_cast<float>(getHeight()) / static_cast<float>(kReferenceSize) * kRestDiameter;
}

bool DraggablePoint::hitTest(int /*inX*/, int /*inY*/)
{
    // The full bounds react, not just the drawn dot, which leaves a grab margin around it. A
    // disabled point lets the mouse through to what lies behind.
    return isEnabled();
}

juce::Point<int> DraggablePoint::ClampToOwner(int inX, int inY) const
{
    const juce::Component* owner = OwnerComponent();
    const int width = owner ? owner->getWidth() : 0;
    const int height = owner ? owner->getHeight() : 0;
    // Both limits are inclusive, so a centre may sit exactly on the right or bottom edge. Without
    // an owner component the range collapses and the result is (0, 0).
    return {std::clamp(inX, 0, std::max(0, width)), std::clamp(inY, 0, std::max(0, height))};
}

void DraggablePoint::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        // The anchor stays fixed for the whole drag unless the owner replaces it with
        // SetDragAnchor.
        mDragAnchor = {getX() + getWidth() / 2, getY() + getWidth() / 2};
        if (mOwner)
            mOwner->OnPointPressed(this, mIndex, ClampToOwner(mDragAnchor.x, mDragAnchor.y), inEvent);
    });
}

void DraggablePoint::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // The travel is measured from the press, not from the previous event, so clamping or owner
        // constraints never accumulate into drift. With the anchor at (50, 20) and a travel of
        // (30, -40), an owner of 100 x 60 receives (80, 0).
        const int dx = juce::roundToInt(inEvent.position.x - inEvent.mouseDownPosition.x);
        const int dy = juce::roundToInt(inEvent.position.y - inEvent.mouseDownPosition.y);
        if (mOwner)
            mOwner->OnPointDragged(this, mIndex, ClampToOwner(mDragAnchor.x + dx, mDragAnchor.y + dy), inEvent);
    });
}

void DraggablePoint::mouseUp(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseUp(inEvent);
    Guard("mouseUp", [&] {
        // Reports where the owner last left the point, not where the mouse is, so constraints
        // applied during the drag are kept.
        if (mOwner)
            mOwner->OnPointReleased(this, mIndex, ClampToOwner(getX() + getWidth() / 2, getY() + getWidth() / 2),
                                    inEvent);
    });
}

void DraggablePoint::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        if (mOwner)
            mOwner->OnPointDoubleClicked(this, mIndex, inEvent);
    });
}

void DraggablePoint::mouseEnter(const juce::MouseEvent& inEvent)
{
    Guard("mouseEnter", [&] {
        if (mOwner)
            mOwner->OnPointMouseEnter(this, mIndex, inEvent);
        mGrowing = true;
        // A running timer is not restarted, since that would delay its next tick.
        if (!isTimerRunning())
            startTimer(kHoverTimerMs);
    });
}

void DraggablePoint::mouseExit(const juce::MouseEvent& inEvent)
{
    Guard("mouseExit", [&] {
        if (mOwner)
            mOwner->OnPointMouseExit(this, mIndex, inEvent);
        mShrinking = true;
        if (!isTimerRunning())
            startTimer(kHoverTimerMs);
    });
}

void DraggablePoint::timerCallback()
{
    Guard("timerCallback", [&] {
        const float scale = static_cast<float>(getHeight()) / static_cast<float>(kReferenceSize);
        // Growth goes first: a quick pass of the mouse reaches the full hover size before
        // shrinking begins.
        if (mGrowing)
        {
            // The step is one pixel per tick whatever the scale. At height 26, 10.4 climbs to 15.4
            // in five ticks and the sixth is capped at 15.6, about 120 ms; larger points take
            // longer.
            mDiameter += 1.0f;
            if (mDiameter > kHoverDiameter * scale)
            {
                mDiameter = kHoverDiameter * scale;
                mGrowing = false;
            }
        }
        else if (mShrinking)
        {
            mDiameter -= 1.0f;
            if (mDiameter < kRestDiameter * scale)
            {
                mDiameter = kRestDiameter * scale;
                mShrinking = false;
            }
        }
        // Checked after the step, so the tick that ends the last animation also stops the timer
        // and still repaints the final size.
        if (!mGrowing && !mShrinking)
            stopTimer();
        repaint();
    });
}

void DraggablePoint::PaintBackground(juce::Graphics& g)
{
    const bool hovered = isMouseOverOrDragging();
    if (mDisplayOnHover && !hovered)
        return;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float scale = h / static_cast<float>(kReferenceSize);
    const float diameter = mDiameter;
    const float thickness = mLineThickness * scale;
    const float offset = (w - diameter) / 2.0f;

    if (mDisplayShadow && mColour.getAlpha() != 0)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colours::black, w / 2.0f, h / 2.0f,
                                               juce::Colours::transparentBlack, 0.0f, h / 2.0f, true));
        g.fillRect(0.0f, 0.0f, w, h);
    }

    // An unfilled point still gets a translucent interior: alpha 0x99 is 60 % when hovered, 0x4C
    // about 30 % otherwise.
    const juce::Colour fill = mFill ? mColour : mColour.withAlpha(static_cast<uint8_t>(hovered ? 0x99 : 0x4C));
    const juce::Colour outline = mColour;
    juce::Image* image = GetImageByKey("bg-image");
    const bool hasImage = image != nullptr && image->isValid();

    if (mShape == 0)
    {
        if (hasImage && mDisplayImage)
        {
            // The image covers the dot plus its outline: at rest and scale 1, 10.4 + 2 x 2 = 14.4
            // pixels. The saved state confines the round clip to this block, so the ring and text
            // below are not cut.
            const float d = diameter + 2.0f * thickness;
            const float e = (w - d) / 2.0f;
            juce::Graphics::ScopedSaveState state(g);
            juce::Path clip;
            clip.addEllipse(e, e, d, d);
            g.reduceClipRegion(clip);
            g.drawImage(*image, juce::Rectangle<float>(std::floor(e), std::floor(e), std::ceil(d), std::ceil(d)));
        }
        else
        {
            g.setColour(outline);
            g.drawEllipse(offset, offset, diameter, diameter, thickness);
            g.setColour(fill);
            g.fillEllipse(offset, offset, diameter, diameter);
        }
        if (mCircled)
        {
            // The ring follows the component's scale but not the hover growth, so the dot swells
            // inside a steady ring.
            const float ring = kRingDiameter * scale;
            g.setColour(mColour.withAlpha(static_cast<uint8_t>(0x99)));
            g.drawEllipse((w - ring) / 2.0f, (w - ring) / 2.0f, ring, ring, thickness * 2.0f / 3.0f);
        }
    }
    else
    {
        if (hasImage)
        {
            g.drawImage(*image, juce::Rectangle<float>(std::trunc(offset), std::trunc(offset), std::trunc(diameter),
                                                       std::trunc(diameter)));
        }
        else
        {
            g.setColour(outline);
            g.drawRect(offset, offset, diameter, diameter, thickness);
            g.setColour(fill);
            g.fillRect(offset, offset, diameter, diameter);
        }
    }

    if (IsTextDisplayed() && !GetText().empty() && diameter > 0.0f)
    {
        // The text height follows the animated diameter, from 8.32 at rest to 12.48 when hovered
        // at height 26.
        g.setFont(GetEffectiveFont().withHeight(0.8f * diameter));
        g.setColour(mColour);
        g.drawText(juce::String::fromUTF8(GetText().c_str()), getLocalBounds(), juce::Justification::centred, true);
    }
}

void DraggablePoint::GetPointStyleAttribute(PointStyle& ioStyle, const rapidxml::xml_node<char>* inNode,
                                            const DeclarativeUI::UIBuilderContext& inContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    const std::string nodeName = inNode->name();
    const rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), inContext.mPredefinedStyles, inContext.mStringConstants);
    const auto text = [&](const char* inName, const std::string& inDefault) {
        return Utils::GetStringAttribute(inName, inNode, style, inDefault, inContext.mStringConstants);
    };
    // An absent flag reads as false and overwrites what the style held, whereas an absent colour
    // or an unknown shape name leaves the style's value in place.
    const auto flag = [&](const char* inName) {
        const auto* attribute = Utils::GetAttribute(inName, inNode, style);
        return attribute != nullptr &&
               xml_tools::GetBoolAttributeWithConstants(attribute, nodeName, inContext.mNumericConstants);
    };

    const std::string shape = text("pt-shape", "circle");
    if (shape == "circle")
        ioStyle.mShape = 0;
    else if (shape == "square")
        ioStyle.mShape = 1;
    if (const auto* colour = Utils::GetAttribute("pt-color", inNode, style))
        ioStyle.mColour = NColour::GetColourFromAttribute(colour, inContext);
    ioStyle.mImagePath = text("pt-img", "");
    ioStyle.mFill = flag("pt-fill");
    ioStyle.mCircled = flag("circled-pt");
    ioStyle.mDisplayImage = flag("diplay-pt-img");
    ioStyle.mDisplayOnHover = flag("display-pt-on-hover");
    ioStyle.mDisplayShadow = flag("display-pt-shadow");
}

void IMouseBoundsScrollComp::PointDragInfo::Set(int inPosition, int inIndex, const juce::MouseEvent& inEvent)
{
    mPosition = inPosition;
    mIndex = inIndex;
    // JUCE mouse events cannot be assigned, hence a new heap copy. It is built before the old one
    // is released, so passing the stored event itself also works.
    mEvent = std::make_unique<juce::MouseEvent>(inEvent);
}

RandomnessMarker::RandomnessMarker(const std::string& inName, int inIndex, juce::Point<int> inCentre)
    : SmartComponent(inName), mIndex(inIndex)
{
    // Centres with the size held at this moment; a later resize keeps the top-left corner, so the
    // centre then shifts.
    setTopLeftPosition(inCentre.x - getWidth() / 2, inCentre.y - getHeight() / 2);
    setInterceptsMouseClicks(false, false);
}

void RandomnessMarker::PaintBackground(juce::Graphics& g)
{
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const float d = static_cast<float>(mPointSize);
    const float ha = mHorizontalAmount, va = mVerticalAmount;
    if (ha == 0.0f && va == 0.0f)
        return;
    const float alpha = mHighlighted ? 0.5f : 0.3f;
    const juce::Point<float> centre(w / 2.0f, h / 2.0f);
    // Fills a wedge, then its mirror image. One gradient serves both because it is radial around
    // the centre, fading to nothing at the tip's distance. The path is transformed in place.
    const auto fillWedge = [&](juce::Path& ioPath, juce::Point<float> inTip, const juce::AffineTransform& inMirror) {
        juce::ColourGradient gradient(mColour.withAlpha(alpha), centre, mColour.withAlpha(0.0f), inTip, true);
        g.setGradientFill(gradient);
        g.fillPath(ioPath);
        ioPath.applyTransform(inMirror);
        g.fillPath(ioPath);
    };
    // The amount is the share of the height spanned by both tips: 0.5 of 200 puts them at y = 50
    // and y = 150. A span no longer than the point size is skipped, as its tips would not leave
    // the point's circle.
    if (d < va * h)
    {
        const juce::Point<float> tip(w / 2.0f, (h - va * h) / 2.0f);
        juce::Path path;
        path.startNewSubPath(tip);
        // JUCE measures arc angles clockwise from the top, so this is the upper quarter of the
        // circle, joined to the tip by straight sides.
        path.addCentredArc(centre.x, centre.y, d / 2.0f, d / 2.0f, 0.0f, -juce::MathConstants<float>::pi / 4.0f,
                           juce::MathConstants<float>::pi / 4.0f, false);
        path.closeSubPath();
        fillWedge(path, tip, juce::AffineTransform::verticalFlip(h));
    }
    if (d < ha * w)
    {
        const juce::Point<float> tip((w - ha * w) / 2.0f, h / 2.0f);
        juce::Path path;
        path.startNewSubPath(tip);
        // The left quarter, from -135 to -45 degrees; the half turn below produces the right
        // wedge.
        path.addCentredArc(centre.x, centre.y, d / 2.0f, d / 2.0f, 0.0f, -3.0f * juce::MathConstants<float>::pi / 4.0f,
                           -juce::MathConstants<float>::pi / 4.0f, false);
        path.closeSubPath();
        fillWedge(path, tip, juce::AffineTransform::rotation(juce::MathConstants<float>::pi, centre.x, centre.y));
    }
}

} // namespace Norvane::JuceNorvaneLib
