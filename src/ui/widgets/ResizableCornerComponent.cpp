/*
 * Resizes the parent component as its corner is dragged and keeps the corner in place. mouseDown
 * records the parent's bounds and fixes the limits for the whole drag; mouseDrag works out a
 * wanted size from them, has ApplySizeLimits correct it and sets it on the parent. The parent's
 * resize then comes back through onSmartComponentResized, which moves the corner. That needs
 * UpdateAfterChildrenLoading to run once the corner has its parent, since the listener is
 * registered there.
 */
#include "widgets/ResizableCornerComponent.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/ArithmeticExpression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// A scaled or divided size as an int: truncated, and held inside the int range (a limit of
// 1073741823 times a scale above 2 does not fit).
int32_t ToSize(double inValue)
{
    // Both tests are negated so that NaN, which fails every comparison, returns here and does not
    // reach the cast, whose result would be undefined.
    if (!(inValue > std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (!(inValue < std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(inValue);
}

} // namespace

ResizableCornerComponent::ResizableCornerComponent(const std::string& inName)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
{
    // JUCE's standard cursor, held by the component only: a cursor kept in a static would be
    // released as the module unloads, after JUCE's window system is gone, and bring it back.
    setMouseCursor(juce::MouseCursor::BottomRightCornerResizeCursor);
}

// The parent's listener list points to this object, so it must leave the list before it goes. A
// parent deleted first has already cleared mListenedParent through onSmartComponentDeleted.
ResizableCornerComponent::~ResizableCornerComponent()
{
    if (mListenedParent)
        mListenedParent->RemoveListener(this);
    mListenedParent = nullptr;
}

ResizableCornerComponent* ResizableCornerComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                           UIBuilderContext& ioContext)
{
    auto corner = std::make_unique<ResizableCornerComponent>(inName);
    if (!inNode)
        return corner.release();
    if (const auto* mode = inNode->first_attribute("mode"))
    {
        const std::string value = mode->value();
        // Any other mode, or none, leaves the three flags false: width and height then both follow
        // the mouse freely.
        corner->mKeepAspect = value == "uniform";
        corner->mWidthFixed = value == "vertical";
        corner->mHeightFixed = value == "horizontal";
    }
    // A minimum is a size in pixels; a maximum may also be "no limit".
    auto size = [&](const char* inAttribute, int32_t inDefault, int32_t inMax) {
        const auto* attribute = inNode->first_attribute(inAttribute);
        return attribute ? UIBuilderUtils::ReadIntInRange(*attribute, ioContext, -inMax, inMax) : inDefault;
    };
    const auto pixels = static_cast<int32_t>(UIBuilderUtils::kMaxPixels);
    corner->mMinWidth = size("min-width", 0, pixels);
    corner->mMinHeight = size("min-height", 0, pixels);
    corner->mMaxHeight = size("max-height", kNoLimit, kNoLimit);
    // These unscaled minimums hold until the first press, when mouseDown replaces mLimits with the
    // scaled limits.
    corner->mLimits.mMinWidth = corner->mMinWidth;
    corner->mLimits.mMinHeight = corner->mMinHeight;
    return corner.release();
}

void ResizableCornerComponent::UpdateAfterChildrenLoading()
{
    auto* parent = dynamic_cast<SmartComponent*>(getParentComponent());
    // A repeated call with the same parent stops here, so the corner is not registered twice; a
    // new parent takes over the registration from the former one.
    if (!parent || parent == mListenedParent)
        return;
    if (mListenedParent)
        mListenedParent->RemoveListener(this);
    parent->AddListener(this);
    mListenedParent = parent;
}

void ResizableCornerComponent::onSmartComponentResized(SmartComponent* inComponent)
{
    // A former parent may still report its size after the corner has moved elsewhere; only the
    // present parent counts.
    if (inComponent != mListenedParent || getParentComponent() != inComponent)
        return;
    ToCorner();
}

void ResizableCornerComponent::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent == mListenedParent)
        mListenedParent = nullptr;
}

// The position is in the parent's own coordinates: a 16 x 16 corner in a 400 x 300 parent goes to
// (384, 284).
void ResizableCornerComponent::ToCorner()
{
    const juce::Component* parent = getParentComponent();
    if (parent)
        setTopLeftPosition(parent->getWidth() - getWidth(), parent->getHeight() - getHeight());
}

int ResizableCornerComponent::ScreenRoomBelow(const juce::Component& inParent)
{
    juce::Rectangle<int> all;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        if (display.userArea.getWidth() > 0 && display.userArea.getHeight() > 0)
            all = all.isEmpty() ? display.userArea : all.getUnion(display.userArea);
    if (all.isEmpty())
        return kNoLimit;
    // With the lowest user area ending at 1040 and the parent's top at 200, 840 pixels remain. The
    // result is negative when the parent's top lies below that bottom.
    return all.getBottom() - inParent.getScreenY();
}

void ResizableCornerComponent::mouseDown(const juce::MouseEvent&)
{
    Guard("mouseDown", [this] {
        const juce::Component* parent = getParentComponent();
        if (!parent)
            return;
        mStartX = parent->getX();
        mStartY = parent->getY();
        mStartWidth = parent->getWidth();
        mStartHeight = parent->getHeight();
        // The limits are taken once per drag: in "uniform" mode a ratio read again from each
        // truncated size would drift away from the starting shape.
        mLimits = GetLimitsFromPresentSize();
    });
}

ResizableCornerComponent::SizeLimits ResizableCornerComponent::GetLimitsFromPresentSize() const
{
    // The copy carries over the maximum width, which no attribute sets and which therefore stays
    // at kNoLimit.
    SizeLimits limits = mLimits;
    const juce::Component* parent = getParentComponent();
    if (!parent)
        return limits;
    // A parent without height gives 0.0, which ApplySizeLimits takes as no ratio to keep.
    if (mKeepAspect)
        limits.mAspectRatio =
            parent->getHeight() > 0 ? static_cast<double>(parent->getWidth()) / parent->getHeight() : 0.0;
    const double scale = GetScale();
    const int room = mRoomSource ? mRoomSource(*parent) : ScreenRoomBelow(*parent);
    limits.mMinWidth = ToSize(mMinWidth * scale);
    // The minimum is capped by the room as well, because ApplySizeLimits lets a minimum win over a
    // maximum. A min-height of 400 at scale 1.5 asks for 600; with room for 500 both limits stop
    // at 500.
    limits.mMinHeight = std::min(room, ToSize(mMinHeight * scale));
    limits.mMaxHeight = std::min(room, ToSize(mMaxHeight * scale));
    return limits;
}

void ResizableCornerComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [this, &inEvent] {
        juce::Component* parent = getParentComponent();
        if (!parent)
            return;
        // The distance is added to the size at the press, not to the present one, so steps don't
        // add up and a drag past a limit comes back at the same mouse position. A start width of
        // 400 dragged by 35 gives 435.
        int width = mWidthFixed ? mStartWidth : mStartWidth + juce::roundToInt(inEvent.getDistanceFromDragStartX());
        int height =
            mHeightFixed ? mStartHeight : mStartHeight + juce::roundToInt(inEvent.getDistanceFromDragStartY());
        ApplySizeLimits(mLimits, parent->getWidth(), parent->getHeight(), width, height);
        parent->setBounds(mStartX, mStartY, width, height);
    });
}

void ResizableCornerComponent::mouseUp(const juce::MouseEvent&)
{
    // No size is left to set here, since each drag step has already applied its own.
    Guard("mouseUp", [] { CTiming timing("Reload Cache after ResizableCornerComponent change"); });
}

void ResizableCornerComponent::PaintBackground(juce::Graphics& g)
{
    getLookAndFeel().drawCornerResizer(g, getWidth(), getHeight(), isMouseOverOrDragging(), isMouseButtonDown());
}

void ResizableCornerComponent::ApplySizeLimits(const SizeLimits& inLimits, int inCurrentWidth, int inCurrentHeight,
                                               int& ioWidth, int& ioHeight)
{
    // The minimum is applied last, so it wins when the limits cross: a minimum of 300 with a
    // maximum of 200 gives 300.
    ioWidth = std::max(inLimits.mMinWidth, std::min(ioWidth, inLimits.mMaxWidth));
    ioHeight = std::max(inLimits.mMinHeight, std::min(ioHeight, inLimits.mMaxHeight));
    const double ratio = inLimits.mAspectRatio;
    if (ioWidth < 1 || ioHeight < 1 || !(ratio > 0.0))
        return;
    // A current height below 1 counts as ratio 0.0, which makes the width lead below.
    const double current = inCurrentHeight < 1 ? 0.0 : std::abs(static_cast<double>(inCurrentWidth) / inCurrentHeight);
    const double wanted = std::abs(static_cast<double>(ioWidth) / ioHeight);
    if (current > wanted)
    {
        // The wanted shape is narrower than the current one, so the height leads. From 400 x 200
        // at ratio 2, a wanted 420 x 300 becomes 600 x 300; a maximum width of 500 then turns it
        // into 500 x 250.
        ioWidth = ToSize(ioHeight * ratio);
        if (ioWidth < inLimits.mMinWidth || ioWidth > inLimits.mMaxWidth)
        {
            ioWidth = std::max(inLimits.mMinWidth, std::min(ioWidth, inLimits.mMaxWidth));
            ioHeight = ToSize(ioWidth / ratio + 0.5);
        }
    }
    else
    {
        // The width leads, also when both shapes are equal. From 400 x 200 at ratio 2, a wanted
        // 500 x 210 becomes 500 x 250; a maximum height of 240 then turns it into 480 x 240.
        ioHeight = ToSize(ioWidth / ratio);
        if (ioHeight < inLimits.mMinHeight || ioHeight > inLimits.mMaxHeight)
        {
            ioHeight = std::max(inLimits.mMinHeight, std::min(ioHeight, inLimits.mMaxHeight));
            ioWidth = ToSize(ioHeight * ratio + 0.5);
        }
    }
}

} // namespace Norvane::JuceNorvaneLib
