/*
 * Puts one named child inside a JUCE viewport and turns mouse, button, timer and slot input into
 * changes of that child's bounds or of the view position. The builder calls Create, which reads
 * the attributes; UpdateAfterChildrenLoading must follow once the children exist, since it moves
 * the attached child out of the child list, hooks the mouse listener and finds the zoom buttons.
 * Zooming resizes the attached component, scrolling moves the view, and the viewport reports the
 * resulting visible area back through OnVisibleAreaChanged, which drives the IsScrolling signal.
 * Two timers of one MultiTimer share timerCallback: one detects the end of a scroll, the other
 * steps auto-scrolling.
 */
#include "widgets/ZoomableComponent.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/Button.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// A float size as an int: truncated, held inside the int range (NaN gives 0).
int ToInt(float inValue)
{
    // NaN is the one value unequal to itself, and converting it to int would be undefined.
    if (!(inValue == inValue))
        return 0;
    if (inValue <= static_cast<float>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // The largest int has no exact float and rounds up to 2147483648, so equality must be caught
    // here too: casting that value would overflow.
    if (inValue >= static_cast<float>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(inValue);
}

// The press position of an event in another component's coordinates, rounded.
int PressXIn(const juce::MouseEvent& inEvent, juce::Component* inTarget)
{
    // Events arrive from the controller, its nested children or a button, each with its own
    // origin, so the position is converted first. An event without a component has no origin to
    // convert from and is taken as it is.
    const juce::MouseEvent relative = inEvent.eventComponent ? inEvent.getEventRelativeTo(inTarget) : inEvent;
    return juce::roundToInt(relative.mouseDownPosition.x);
}

// Whether the pointer can be put back on a screen: not with no display (headless).
bool HasDisplays()
{
    return !juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

} // namespace

// Listeners are kept in a set of plain pointers, so one added twice is told once, and it must
// remove itself before it dies.
void NorvaneViewport::visibleAreaChanged(const juce::Rectangle<int>& inNewVisibleArea)
{
    // A copy: a listener may detach itself while it is told.
    const std::set<IListener*> listeners = mListeners;
    for (IListener* listener : listeners)
        listener->OnVisibleAreaChanged(inNewVisibleArea);
}

ZoomableComponent::ZoomableComponent(const std::string& inName)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mViewport(std::make_unique<NorvaneViewport>())
{
    mViewport->AddListener(this);
}

ZoomableComponent::~ZoomableComponent()
{
    // The slots registered in CreateSlotOnDemand capture this object, so their connections end
    // before anything they use is taken down.
    ExpireSlotConnections();
    stopTimer(kEndOfScrollTimer);
    stopTimer(kAutoScrollTimer);
    DetachController();
    // These buttons belong to the child list, which outlives this body. A pointer still set here
    // refers to a live button, because onSmartComponentDeleted clears it when a button goes first.
    for (Button* button : {mZoomInButton, mZoomOutButton})
        if (button)
            button->RemoveListener(this);
    // Done before the viewport is emptied, so that a change of visible area caused by the teardown
    // can't come back here and restart the end-of-scroll timer.
    mViewport->RemoveListener(this);
    // The viewport never owns the attached component: it lets it go before either is destroyed.
    mViewport->setViewedComponent(nullptr, false);
    removeChildComponent(mViewport.get());
    mAttached.reset();
}

ZoomableComponent* ZoomableComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             UIBuilderContext& ioContext)
{
    UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // Held by a unique_ptr while the attributes are read, so an exception on a bad attribute frees
    // it; the caller takes over the raw pointer returned at the end.
    auto zoomable = std::make_unique<ZoomableComponent>(inName);
    zoomable->mAttachedName =
        UIBuilderUtils::GetRequiredStringAttribute("attached_comp", inNode, style, ioContext.mStringConstants, "");
    zoomable->mControllerName =
        UIBuilderUtils::GetStringAttribute("controller_comp", inNode, style, std::string(), ioContext.mStringConstants);
    auto flag = [&](const char* inName, bool inDefault) {
        return UIBuilderUtils::GetBoolAttribute(inName, inNode, style, inDefault, ioContext);
    };
    zoomable->mZooming = flag("zooming", true);
    zoomable->mStretchWidth = flag("stretch-width", false);
    zoomable->mButtonCombos = flag("button-combos", true);
    zoomable->mScrollXOnDrag = flag("scroll-x-on-drag", true);
    zoomable->mUseKeyboard = flag("use-keyboard", true);
    const bool scrollWithoutBar = flag("scroll-without-bar", true);

    bool showVertical = true;
    bool showHorizontal = true;
    // The attribute takes a direction or a boolean: "vertical" hides the horizontal bar,
    // "horizontal" hides the vertical one, and other values switch both together. Without the
    // attribute both are shown.
    if (UIBuilderUtils::GetAttribute("show-scrollbar", inNode, style))
    {
        const std::string shown =
            UIBuilderUtils::GetStringAttribute("show-scrollbar", inNode, style, std::string(), ioContext.mStringConstants);
        if (shown == "vertical")
            showHorizontal = false;
        else if (shown == "horizontal")
            showVertical = false;
        else
            showVertical = showHorizontal = flag("show-scrollbar", true);
    }
    const int32_t barWidth = UIBuilderUtils::GetIntInRange("scrollbar-width", inNode, style, 0, ioContext,
                                                           -static_cast<int32_t>(UIBuilderUtils::kMaxPixels),
                                                           static_cast<int32_t>(UIBuilderUtils::kMaxPixels));

    NorvaneViewport& viewport = *zoomable->mViewport;
    // The last two arguments allow scrolling along an axis whose bar is hidden. Sideways this also
    // needs scroll-x-on-drag.
    viewport.setScrollBarsShown(showVertical, showHorizontal, scrollWithoutBar,
                                scrollWithoutBar && zoomable->mScrollXOnDrag);
    // JUCE reads a thickness of 0 as the look-and-feel's default width, so a zero or negative
    // attribute selects the default and doesn't hide the bars.
    viewport.setScrollBarThickness(barWidth > 0 ? barWidth : 0);
    viewport.setWantsKeyboardFocus(zoomable->mUseKeyboard);
    const float scale = zoomable->GetScale();
    // Stored free of the current scale so that each layout can apply the scale of that moment: 12
    // pixels at scale 1.5 are kept as 8 and become 16 at scale 2.
    zoomable->mUnscaledScrollBarWidth = scale > 0.0f ? barWidth / static_cast<double>(scale) : barWidth;
    return zoomable.release();
}

void ZoomableComponent::UpdateAfterChildrenLoading()
{
    // A second call finds the child already taken over and leaves everything as it is.
    if (mAttached)
        return;
    const std::string name = getName().toStdString();
    SmartComponent* attached = GetChildComponent(mAttachedName, false);
    // Both lookups throw before ownership or parents change, so a wrong name leaves the children
    // where they were.
    if (!attached)
        NTHROW("ZoomableComponent " + name + " : undefined attached_comp " + mAttachedName);
    juce::Component* controller = attached;
    if (!mControllerName.empty())
    {
        // The controller is searched for inside the attached component, not among the zoomable's
        // other children. With no name given, the attached component itself takes the mouse.
        controller = attached->GetChildComponent(mControllerName, false);
        if (!controller)
            NTHROW("ZoomableComponent " + name + " : undefined controller_comp " + mControllerName);
    }
    // Read before the child is removed, so the viewport takes over its place in the drawing order.
    const int index = getIndexOfChildComponent(attached);
    // Ownership passes from the child list to mAttached. From here on the base class no longer
    // reaches this component as a direct child, which is why the OpenGL and snapshot hooks pass
    // calls on by hand.
    mAttached.reset(UnregisterChild(attached->getName().toStdString()));
    removeChildComponent(attached);

    mController = controller;
    // True also delivers the events of nested children, so a drag that starts on an inner widget
    // still zooms or scrolls.
    controller->addMouseListener(this, true);

    mViewport->setViewedComponent(mAttached.get(), false);
    mViewport->setVisible(true);
    addChildComponent(mViewport.get(), index);
    mViewport->setBounds(getLocalBounds());

    // The buttons are optional: with no child of that name, or one that isn't a Button, the
    // pointer stays null. A found button is raised above the viewport without taking the keyboard
    // focus.
    auto wire = [this](const char* inName, Button*& outButton) {
        for (auto& entry : mChildren)
            if (entry.mName == inName)
                if (auto* button = dynamic_cast<Button*>(entry.mChild.get()))
                {
                    button->toFront(false);
                    button->AddListener(this);
                    outButton = button;
                }
    };
    wire("h_zoom_in", mZoomInButton);
    wire("h_zoom_out", mZoomOutButton);
    UpdateRelativeChildBounds();
}

void ZoomableComponent::DetachController()
{
    // The pointer is a SafePointer and reads null once the controller is destroyed, so this holds
    // whichever of the two goes first.
    if (mController)
        mController->removeMouseListener(this);
    mController = nullptr;
}

void ZoomableComponent::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // Just the address is compared, as the component is on its way out. Forgetting it keeps the
    // destructor from calling a dead button.
    if (inComponent == mZoomInButton)
        mZoomInButton = nullptr;
    if (inComponent == mZoomOutButton)
        mZoomOutButton = nullptr;
}

void ZoomableComponent::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    mViewport->setBounds(0, 0, getWidth(), getHeight());

    const int thickness = ToInt(static_cast<float>(mUnscaledScrollBarWidth * GetScale()));
    const int wanted = thickness > 0 ? thickness : 0;
    // With a wanted width of 0 the viewport reports the look-and-feel's default, so that is what
    // must be compared; otherwise the thickness would be set again at every layout.
    if (mViewport->getScrollBarThickness() != (wanted > 0 ? wanted : getLookAndFeel().getDefaultScrollbarWidth()))
        mViewport->setScrollBarThickness(wanted);

    if (!mStretchWidth || !mAttached || mAttached->getWidth() <= 0 || mAttached->getHeight() <= 0)
        return;
    const double aspect = mAttached->getWidth() / static_cast<double>(mAttached->getHeight());
    // Whole pixels distort the aspect a little, so the reference changes only when the aspect
    // differs from the one left by the last layout, as after a zoom. Example: 400x300 gives
    // 1.3333; at width 501 the height is 375 and 1.336 is remembered. The next layout sees 1.336
    // again, keeps 1.3333, and width 1000 gives height 750, not 748.
    if (mPreviousAspect == -1.0 || mPreviousAspect != aspect)
        mReferenceAspect = mPreviousAspect = aspect;
    int width = getWidth();
    if (mViewport->isVerticalScrollBarShown() && mViewport->isHorizontalScrollBarShown())
        width -= mViewport->getScrollBarThickness();
    if (width <= 0 || mReferenceAspect <= 0.0)
        return;
    int height = static_cast<int>(width / mReferenceAspect);
    // A height within two pixels of this component's own is snapped to it, so rounding doesn't
    // leave a tiny vertical scroll range or gap.
    if (std::abs(height - getHeight()) <= 2)
        height = getHeight();
    if (height <= 0)
        return;
    mAttached->setBounds(mAttached->getX(), mAttached->getY(), width, height);
    // Computed from the whole-pixel size just set, so the next layout recognises it as its own
    // result.
    mPreviousAspect = width / static_cast<double>(height);
}

// ---- Mouse --------------------------------------------------------------------------------------

void ZoomableComponent::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        juce::Point<float> press = inEvent.source.getScreenPosition();
        const float globalScale = juce::Desktop::getInstance().getGlobalScaleFactor();
        if (globalScale != 1.0f && globalScale > 0.0f)
            press /= globalScale;
        // Kept for mouseUp, which puts the pointer back here after a zoom drag.
        mPressScreenPosition[0] = press.x;
        mPressScreenPosition[1] = press.y;
        const juce::Point<int> screen = inEvent.getScreenPosition();
        mLastScreenPoint[0] = screen.x;
        mLastScreenPoint[1] = screen.y;
        // With button combos a zoom needs Ctrl at the press; without them any press starts one.
        // Ctrl isn't read again during the drag, so letting it go midway doesn't end the zoom.
        if (mZooming && (!mButtonCombos || inEvent.mods.isCtrlDown()))
        {
            // Lets the drag go on past the edge of the screen; mouseUp must switch it off again.
            inEvent.source.enableUnboundedMouseMovement(true);
            mZoomDragging = true;
        }
    });
}

void ZoomableComponent::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        const juce::Point<int> screen = inEvent.getScreenPosition();
        // Movement since the previous event, not since the press, so each event applies a small
        // factor to the current size. Dragging down enlarges, dragging up shrinks.
        const float dy = static_cast<float>(screen.y - mLastScreenPoint[1]);
        const bool shift = inEvent.mods.isShiftDown();
        if (mZoomDragging && mAttached)
        {
            if (mButtonCombos && shift)
            {
                const int attachedHeight = mAttached->getHeight();
                if (attachedHeight > 0)
                {
                    const float factor = 1.0f + dy / static_cast<float>(attachedHeight);
                    // The height changes by the pixels dragged but stays at least this
                    // component's, and the result is centred. With height 400, component height
                    // 300 and dy 100, the factor is 1.25, the height 500 and y -100.
                    const int height = std::max(ToInt(static_cast<float>(attachedHeight) * factor), getHeight());
                    mAttached->setBounds(mAttached->getX(), (getHeight() - height) / 2, mAttached->getWidth(), height);
                }
            }
            else if (getHeight() > 0)
            {
                // Relative to this component's height: in a component 200 high, 50 pixels down
                // give a factor of 1.25. The anchor is the press position, so the content under
                // the first click stays put while the pointer travels.
                const float factor = 1.0f + dy / static_cast<float>(getHeight());
                ZoomHorizontally(factor, factor - 1.0f, PressXIn(inEvent, this));
            }
        }
        // With combos a drag either zooms or scrolls; without them one drag does both, vertical
        // movement zooming and horizontal movement scrolling.
        if (mScrollXOnDrag && !shift && (!mButtonCombos || !mZoomDragging))
        {
            const juce::Point<int> view = mViewport->getViewPosition();
            // The content follows the pointer: moving from 100 to 90 raises the view's x by 10.
            mViewport->setViewPosition(view.x + mLastScreenPoint[0] - screen.x, view.y);
        }
        mLastScreenPoint[0] = screen.x;
        mLastScreenPoint[1] = screen.y;
    });
}

void ZoomableComponent::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [&] {
        if (mZoomDragging)
        {
            inEvent.source.enableUnboundedMouseMovement(false);
            if (HasDisplays())
            {
                // The event is const and setting the position isn't, so a copy is used; it refers
                // to the same pointer device.
                juce::MouseInputSource source = inEvent.source;
                source.setScreenPosition({mPressScreenPosition[0], mPressScreenPosition[1]});
            }
            mZoomDragging = false;
        }
        // Runs for a plain release too, so auto-scrolling ends with the drag that started it.
        stopTimer(kAutoScrollTimer);
    });
}

void ZoomableComponent::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        if (mAttached && mZooming && inEvent.mods.isCtrlDown())
            mAttached->setBounds(0, 0, getWidth(), getHeight());
    });
}

void ZoomableComponent::ZoomHorizontally(float inFactor, float inFactorMinusOne, int inAnchorX)
{
    if (!mAttached)
        return;
    const int width = std::max(ToInt(static_cast<float>(mAttached->getWidth()) * inFactor), getWidth());
    const float x = static_cast<float>(mAttached->getX());
    // Keeps the content under the anchor in place. With x -100, width 800, anchor 100 and factor
    // 1.25, the point 200 into the content moves to 250 of 1000, and the new x is -100 - 200 *
    // 0.25 = -150, which puts it at 100 again.
    const int newX = ToInt(x - (static_cast<float>(inAnchorX) - x) * inFactorMinusOne);
    mAttached->setBounds(newX, mAttached->getY(), width, mAttached->getHeight());
}

void ZoomableComponent::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    Guard("onSmartComponentClicked", [&] {
        if (inComponent == nullptr)
            return;
        // The factor less one in single precision, as the drag computes it.
        if (inComponent == mZoomInButton)
            ZoomHorizontally(1.1f, 1.1f - 1.0f, PressXIn(inEvent, this));
        else if (inComponent == mZoomOutButton)
            ZoomHorizontally(0.9f, 0.9f - 1.0f, PressXIn(inEvent, this));
    });
}

// ---- Scrolling ----------------------------------------------------------------------------------

void ZoomableComponent::AutoScrollNearEdges(int inY)
{
    if (mAutoScrollMode == 0)
    {
        stopTimer(kAutoScrollTimer);
        // In this mode the field holds a y position in the content, not a step; each call replaces
        // the target and restarts the timer.
        mAutoScrollStep = inY;
        startTimer(kAutoScrollTimer, kAutoScrollTickMs);
        return;
    }
    if (mAutoScrollMode != 1)
        return;
    if (mAutoScrollStep != 0)
    {
        // Any call while scrolling stops it; the next one in an edge zone starts again.
        mAutoScrollStep = 0;
        stopTimer(kAutoScrollTimer);
        return;
    }
    // With height 200 the zones are y below 10 and y above 190; 190 itself starts nothing. A y
    // outside the component counts as its nearer zone.
    if (inY < kEdgeZone)
        mAutoScrollStep = -kEdgeStep;
    else if (inY > getHeight() - kEdgeZone)
        mAutoScrollStep = kEdgeStep;
    else
        return;
    // The first tick comes after the longer delay, so merely crossing the edge doesn't scroll at
    // once; AutoScrollTick then goes on at the short interval.
    startTimer(kAutoScrollTimer, kAutoScrollDelayMs);
}

void ZoomableComponent::AutoScrollTick()
{
    const juce::Point<int> before = mViewport->getViewPosition();
    if (mAutoScrollMode == 0)
    {
        // JUCE scrolls when the given point is within 10 pixels of an edge. The x is the middle,
        // to keep the scroll vertical, and the subtraction turns the content y into a viewport y.
        mViewport->autoScroll(getWidth() / 2, mAutoScrollStep - before.y, 10, 100);
        const juce::Point<int> after = mViewport->getViewPosition();
        if (after == before)
            stopTimer(kAutoScrollTimer);
        else
            mAutoScrollStep += after.y - before.y;
        return;
    }
    // Timers repeat, so this one is stopped and started again only if the view really moved. That
    // also replaces the first long delay by the tick interval and ends the scroll at the content's
    // edge.
    stopTimer(kAutoScrollTimer);
    if (mAutoScrollMode != 1)
        return;
    mViewport->setViewPosition(before.x, before.y + mAutoScrollStep);
    if (mViewport->getViewPosition() != before)
        startTimer(kAutoScrollTimer, kAutoScrollTickMs);
}

void ZoomableComponent::timerCallback(int inTimerId)
{
    Guard("timerCallback", [&] {
        if (inTimerId == kEndOfScrollTimer)
        {
            // Each change of the visible area restarts this timer, so its firing means the view
            // has been still for kEndOfScrollMs.
            if (mScrolling)
            {
                mScrolling = false;
                Emit(mSignalIsScrolling, 0);
            }
            stopTimer(kEndOfScrollTimer);
        }
        else if (inTimerId == kAutoScrollTimer)
            AutoScrollTick();
    });
}

void ZoomableComponent::OnVisibleAreaChanged(const juce::Rectangle<int>& inNewVisibleArea)
{
    Guard("OnVisibleAreaChanged", [&] {
        // An area as large as the component means nothing is cut off, so the change is a layout or
        // a zoom reset, not a scroll.
        if (inNewVisibleArea.getWidth() == getWidth() && inNewVisibleArea.getHeight() == getHeight())
            return;
        startTimer(kEndOfScrollTimer, kEndOfScrollMs);
        mScrolling = true;
        // Sent for every change that gets here, not just the first; the closing 0 is sent once by
        // the timer.
        Emit(mSignalIsScrolling, 1);
    });
}

void ZoomableComponent::ScrollToProportion(double inX, double inY)
{
    // Proportions are of the hidden range: with content 1000 high and a viewport 200 high, 0.5
    // gives y 400. Values outside 0 to 1 are held at the ends.
    mViewport->setViewPositionProportionately(std::clamp(inX, 0.0, 1.0), std::clamp(inY, 0.0, 1.0));
}

bool ZoomableComponent::CreateSlotOnDemand(const std::string& inName)
{
    // Slots are made when first asked for by name; names not known here go to the base class,
    // whose answer is returned.
    if (inName == "ChildDraggedY")
        RegisterSlot(inName, std::function<void(int)>([this](int inY) {
                         Guard("ChildDraggedY", [&] { AutoScrollNearEdges(inY); });
                     }));
    else if (inName == "ScrollToTopLeft")
        RegisterSlot(inName, std::function<void()>([this] {
                         Guard("ScrollToTopLeft", [&] { mViewport->setViewPosition(0, 0); });
                     }));
    else if (inName == "ScrollToBottomRight")
        RegisterSlot(inName, std::function<void()>([this] {
                         Guard("ScrollToBottomRight", [&] { ScrollToProportion(1.0, 1.0); });
                     }));
    else if (inName == "ScrollToProportion")
        RegisterSlot(inName, std::function<void(double, double)>([this](double inX, double inY) {
                         Guard("ScrollToProportion", [&] { ScrollToProportion(inX, inY); });
                     }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

bool ZoomableComponent::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "IsScrolling")
        return CreateBuiltInSignal(mSignalIsScrolling, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

// ---- Hooks the attached component misses as it is no direct child ------------------------------

void ZoomableComponent::OpenGLContextCreated()
{
    SmartComponent::OpenGLContextCreated();
    if (mAttached)
        mAttached->OpenGLContextCreated();
}

void ZoomableComponent::OpenGLContextClosing()
{
    SmartComponent::OpenGLContextClosing();
    if (mAttached)
        mAttached->OpenGLContextClosing();
}

void ZoomableComponent::RefreshSnapshots()
{
    if (mAttached)
        mAttached->RefreshSnapshots();
}

void ZoomableComponent::RenderOpenGL(juce::Point<int> inOffset)
{
    if (mSnapshotMode || !mRenderState)
        return;
    // OpenGL counts y from the bottom while offsets count from the top, so y is flipped: with a
    // root 600 high, this component 200 high and offset 50, the area starts at 350.
    if (mRenderState->mRootComponent)
        mRenderState->AddRepaintArea({inOffset.x, mRenderState->mRootComponent->getHeight() - getHeight() - inOffset.y,
                                      getWidth(), getHeight()});
    // The viewport sits at 0,0, so the attached component's position, negative when scrolled, can
    // be added to the offset directly. It is drawn before the children so that the zoom buttons
    // end up above it.
    if (mAttached && mAttached->isVisible())
        mAttached->RenderOpenGL(inOffset + mAttached->getPosition());
    for (juce::Component* component : getChildren())
        if (auto* child = dynamic_cast<SmartComponent*>(component))
            if (child->isVisible())
                child->RenderOpenGL(inOffset + child->getPosition());
    mRenderState->ClearRepaintAreas();
}

} // namespace Norvane::JuceNorvaneLib
