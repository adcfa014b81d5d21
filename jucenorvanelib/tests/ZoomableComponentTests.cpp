// The zoomable scroll area: zoom drags and their limits, drag and wheel scrolling, the zoom buttons
// and Ctrl-double-click, stretching to the width, the end-of-scroll and auto-scroll timers (driven
// by hand), the scroll slots and the build errors.
#include "ControlTestSupport.h"
#include "widgets/Button.h"
#include "widgets/ZoomableComponent.h"

#include "DeclarativeUI/SignalConnector.h"

#include <gtest/gtest.h>

#include <boost/any.hpp>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A 400 x 300 area built from "<zoomablecomponent attached_comp="Content" ...attributes/>" over a
// child "Content" of the given size (with a child "Handle" of 50 x 50 at its top left).
struct Area
{
    // Children have to be registered before UpdateAfterChildrenLoading, because that call resolves
    // attached_comp and controller_comp by name and throws when no such child exists. The
    // attributes are pasted into the XML as they are, so the caller supplies the quotes around
    // each value.
    explicit Area(const std::string& inAttributes, int inContentWidth = 800, int inContentHeight = 300,
                  bool inZoomButtons = false)
    {
        DUI::UIBuilderContext context = controltest::MakeContext(&mGenerator);
        uitest::XmlFragment xml("<zoomablecomponent attached_comp=\"Content\" " + inAttributes + "/>");
        mZoomable.reset(ZoomableComponent::Create(xml.Node(), "Zoom", context));
        mZoomable->setBounds(0, 0, 400, 300);
        auto* content = new DUI::SmartComponent("Content");
        content->setBounds(0, 0, inContentWidth, inContentHeight);
        auto* handle = new DUI::SmartComponent("Handle");
        handle->setBounds(0, 0, 50, 50);
        content->RegisterChild(handle);
        handle->setVisible(true);
        mZoomable->RegisterChild(content);
        content->setVisible(true);
        // The tests fetch the buttons by these names. They need not be shown, since clicks are
        // passed straight to onSmartComponentClicked instead of going through the mouse.
        if (inZoomButtons)
            for (const char* name : {"h_zoom_in", "h_zoom_out"})
            {
                auto* button = new Button(name);
                button->setBounds(0, 0, 20, 20);
                mZoomable->RegisterChild(button);
            }
        mZoomable->UpdateAfterChildrenLoading();
        mZoomable->setVisible(true);
    }

    juce::Component& Content() { return *mZoomable->GetAttachedComponent(); }
    // The view position mirrors the content's top left with the sign reversed: content at x -100
    // means a view x of 100.
    juce::Point<int> View() { return mZoomable->GetViewport().getViewPosition(); }

    // An event of the area at (x, y), pressed at (downX, downY).
    juce::MouseEvent Event(float inX, float inY, juce::ModifierKeys inMods, float inDownX, float inDownY,
                           int inClicks = 1)
    {
        // The left button is added to the given modifiers because the constants below hold
        // keyboard keys alone. The area is both the event component and the originator, so the
        // positions are in its own coordinates. The five zeros are pressure, orientation, rotation
        // and tilt.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY},
                                inMods.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                mZoomable.get(), mZoomable.get(), juce::Time(), {inDownX, inDownY}, juce::Time(),
                                inClicks, false);
    }

    // Presses at (x, y) and drags by (dx, dy) in one step, then releases.
    void Drag(float inX, float inY, float inDx, float inDy, juce::ModifierKeys inMods)
    {
        mZoomable->mouseDown(Event(inX, inY, inMods, inX, inY));
        // The press point stays as the mouse-down position, so the distance from the drag start is
        // exactly (dx, dy). The release reuses this event, which leaves the pointer where the drag
        // ended.
        const juce::MouseEvent drag = Event(inX + inDx, inY + inDy, inMods, inX, inY);
        mZoomable->mouseDrag(drag);
        mZoomable->mouseUp(drag);
    }

    // The any_cast needs the exact function type stored by the slot: asking for void(long) where
    // void(int) is held throws bad_any_cast. EXPECT_TRUE does not stop the test, so the slot's
    // name is already reported when the cast then throws.
    template <typename Signature>
    std::function<Signature> Slot(const std::string& inName)
    {
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(mZoomable->GetSlot(inName, entry)) << inName;
        return boost::any_cast<std::function<Signature>>(entry.mValue);
    }

    // Members are destroyed in reverse order, so the generator, whose address the build context
    // received, outlives the component. Keep it declared first.
    controltest::Generator mGenerator;
    std::unique_ptr<ZoomableComponent> mZoomable;
};

const juce::ModifierKeys kNone;
const juce::ModifierKeys kCtrl(juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier);
const juce::ModifierKeys kCtrlShift(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);

} // namespace

// A zoom drag scales by the dragged distance over the area's height, so 30 of 300 pixels is a
// tenth. It keeps the content point under the press in place: at x 200 with the content at -100
// that point is 300 of 800, which becomes 330 of 880, and 200 - 330 gives the new left edge of
// -130.
TEST(ZoomableComponent, ADragZoomsOrScrollsWithinTheLimits)
{
    struct Case
    {
        // Printed with each failed check, as the cases share the same expectations below.
        const char* mName;
        const char* mAttributes;
        juce::ModifierKeys mMods;
        float mDx;
        float mDy;
        juce::Rectangle<int> mContent; // after the drag
        int mViewX;                    // after the drag
    };
    // The content is 800 x 300, scrolled to x 100 (at x -100); the press is at (200, 150).
    const Case cases[] = {
        {"30 down with Ctrl widens by a tenth around the press", "", kCtrl, 0, 30, {-130, 0, 880, 300}, 130},
        {"up with Ctrl narrows, never below the area's width", "", kCtrl, 0, -290, {0, 0, 400, 300}, 0},
        {"30 down with Ctrl+Shift heightens by a tenth, centred", "", kCtrlShift, 0, 30, {-100, -15, 800, 330}, 100},
        {"up with Ctrl+Shift never below the area's height", "", kCtrlShift, 0, -100, {-100, 0, 800, 300}, 100},
        {"without Ctrl it only scrolls", "", kNone, -50, 30, {-150, 0, 800, 300}, 150},
        {"with Shift it neither zooms nor scrolls", "", kShift, -50, 30, {-100, 0, 800, 300}, 100},
        {"without button combos it zooms without Ctrl and scrolls too", "button-combos=\"0\"", kNone, -50, 30,
         {-180, 0, 880, 300}, 180},
        {"zooming off: Ctrl only scrolls", "zooming=\"0\"", kCtrl, -50, 30, {-150, 0, 800, 300}, 150},
        {"scroll-x-on-drag off: nothing moves", "scroll-x-on-drag=\"0\"", kNone, -50, 30, {-100, 0, 800, 300}, 100},
    };
    // Two cases are worth tracing. 290 up would shrink 800 to about 27, so the width stops at the
    // area's 400 and the left edge goes to 0. Without button combos the same drag zooms to a left
    // edge of -130 and then scrolls by -50, which gives -180.
    for (const Case& c : cases)
    {
        // A fresh area for each case, since the zoom and the scroll position would otherwise carry
        // over.
        Area area(c.mAttributes);
        area.mZoomable->GetViewport().setViewPosition(100, 0);
        area.Drag(200, 150, c.mDx, c.mDy, c.mMods);
        EXPECT_EQ(area.Content().getBounds(), c.mContent) << c.mName;
        // The view x is checked beside the content's bounds so that the viewport and the content
        // it shows are known to agree after a resize.
        EXPECT_EQ(area.View().x, c.mViewX) << c.mName;
        // The release has to end the zoom drag, even in the cases where one never started.
        EXPECT_FALSE(area.mZoomable->IsZoomDragging()) << c.mName;
    }
}

TEST(ZoomableComponent, ZoomButtonsAndCtrlDoubleClickResize)
{
    Area area("", 800, 300, true);
    auto* zoomIn = dynamic_cast<Button*>(area.mZoomable->GetChildComponent("h_zoom_in"));
    auto* zoomOut = dynamic_cast<Button*>(area.mZoomable->GetChildComponent("h_zoom_out"));
    ASSERT_NE(zoomIn, nullptr);
    ASSERT_NE(zoomOut, nullptr);
    // The buttons stay above the view.
    EXPECT_GT(area.mZoomable->getIndexOfChildComponent(zoomIn),
              area.mZoomable->getIndexOfChildComponent(&area.mZoomable->GetViewport()));

    // The handler is called directly with the button as the sender. Zooming in multiplies the
    // width by 1.1, 800 to 880, and leaves the height and the left edge alone.
    area.mZoomable->onSmartComponentClicked(zoomIn, area.Event(0, 0, kNone, 0, 0));
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 880, 300));
    area.mZoomable->onSmartComponentClicked(zoomOut, area.Event(0, 0, kNone, 0, 0));
    // Zooming out multiplies by 0.9, so it does not undo a zoom in: 880 becomes 792, not 800.
    EXPECT_EQ(area.Content().getWidth(), 792);
    // Not below the area's width, and other clicks do nothing.
    for (int i = 0; i < 20; ++i)
        area.mZoomable->onSmartComponentClicked(zoomOut, area.Event(0, 0, kNone, 0, 0));
    // From 792 the sixth click gives about 421 and the seventh would give about 379, so the limit
    // of 400 holds from there and the remaining clicks change nothing.
    EXPECT_EQ(area.Content().getWidth(), 400);
    // The sender here is the area itself, which is neither of the two buttons.
    area.mZoomable->onSmartComponentClicked(area.mZoomable.get(), area.Event(0, 0, kNone, 0, 0));
    EXPECT_EQ(area.Content().getWidth(), 400);

    // Widens 400 to 440 first, so that a double-click that resets the size can be told from one
    // that does nothing.
    area.mZoomable->onSmartComponentClicked(zoomIn, area.Event(0, 0, kNone, 0, 0));
    area.mZoomable->mouseDoubleClick(area.Event(10, 10, kNone, 10, 10, 2));
    EXPECT_EQ(area.Content().getWidth(), 440);
    // With Ctrl the content returns to the area's own size, 400 x 300.
    area.mZoomable->mouseDoubleClick(area.Event(10, 10, kCtrl, 10, 10, 2));
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
}

TEST(ZoomableComponent, TheControllersEventsZoomAroundThePressInTheArea)
{
    Area area("controller_comp=\"Handle\"");
    // Puts the handle at x -100 in the area, so that handle and area coordinates differ and a
    // missing conversion would show in the result.
    area.Content().setTopLeftPosition(-100, 0);
    juce::Component* handle = area.Content().getChildComponent(0);
    ASSERT_NE(handle, nullptr);
    // A press at (20, 20) of the handle, which sits at x -100 in the area, dragged 30 down with
    // Ctrl: the zoom keeps the point under the press (x -80 in the area) where it is.
    auto event = [&](float inY) {
        // Both component arguments are the handle, so the positions are relative to it and the
        // area has to convert them.
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {20.0f, inY},
                                kCtrl.withFlags(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                handle, handle, juce::Time(), {20.0f, 20.0f}, juce::Time(), 1, false);
    };
    area.mZoomable->mouseDown(event(20.0f));
    area.mZoomable->mouseDrag(event(50.0f));
    area.mZoomable->mouseUp(event(50.0f));
    // The press is 20 pixels into the content, which becomes 22 at a width of 880. Keeping it at x
    // -80 puts the left edge at -80 - 22 = -102. Without the conversion the zoom would be anchored
    // at x 20 instead.
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(-102, 0, 880, 300));
}

TEST(ZoomableComponent, TheWheelScrollsAsTheBarSettingsAllow)
{
    struct Case
    {
        const char* mAttributes;
        bool mVerticalBar;
        bool mHorizontalBar;
        bool mScrolls;
    };
    // The content is 900 high in an area of 300, so there is vertical overflow to scroll in each
    // case. With scroll-without-bar off, the vertical bar decides: a horizontal bar alone does not
    // let the wheel move the view down.
    const Case cases[] = {
        {"", true, true, true},
        {"show-scrollbar=\"1\" scroll-without-bar=\"0\"", true, true, true},
        {"show-scrollbar=\"0\"", false, false, true},
        {"show-scrollbar=\"0\" scroll-without-bar=\"0\"", false, false, false},
        {"show-scrollbar=\"vertical\" scroll-without-bar=\"0\"", true, false, true},
        {"show-scrollbar=\"horizontal\" scroll-without-bar=\"0\"", false, true, false},
    };
    for (const Case& c : cases)
    {
        Area area(c.mAttributes, 400, 900);
        NorvaneViewport& viewport = area.mZoomable->GetViewport();
        // These report which bars are enabled, not whether one is on screen at the moment, so the
        // horizontal one can be true although the content is no wider than the area.
        EXPECT_EQ(viewport.isVerticalScrollBarShown(), c.mVerticalBar) << c.mAttributes;
        EXPECT_EQ(viewport.isHorizontalScrollBarShown(), c.mHorizontalBar) << c.mAttributes;
        juce::MouseWheelDetails wheel{};
        // A negative deltaY scrolls down. The braces above zero the other fields, so there is no
        // horizontal movement.
        wheel.deltaY = -0.5f;
        viewport.mouseWheelMove(uitest::EventAt(viewport, 100, 100), wheel);
        EXPECT_EQ(area.View().y > 0, c.mScrolls) << c.mAttributes;
    }
}

TEST(ZoomableComponent, IsScrollingEndsHalfASecondAfterTheLastMove)
{
    Area area("", 800, 600);
    uitest::SignalRecorder recorder({}, {"IsScrolling"});
    recorder.Listen(*area.mZoomable, {"IsScrolling"});

    // One call moves both x and y, and still a single IsScrolling(1) is expected.
    area.mZoomable->GetViewport().setViewPosition(10, 20);
    EXPECT_EQ(recorder.mEvents, std::vector<std::string>{"IsScrolling(1)"});
    EXPECT_TRUE(area.mZoomable->IsScrolling());
    EXPECT_TRUE(area.mZoomable->isTimerRunning(ZoomableComponent::kEndOfScrollTimer));
    EXPECT_EQ(area.mZoomable->getTimerInterval(ZoomableComponent::kEndOfScrollTimer), 500);

    // Calling the callback by hand stands in for the half second. The second call checks that the
    // end is signalled once and not on each tick.
    area.mZoomable->timerCallback(ZoomableComponent::kEndOfScrollTimer);
    area.mZoomable->timerCallback(ZoomableComponent::kEndOfScrollTimer);
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"IsScrolling(1)", "IsScrolling(0)"}));
    EXPECT_FALSE(area.mZoomable->IsScrolling());
    EXPECT_FALSE(area.mZoomable->isTimerRunning(ZoomableComponent::kEndOfScrollTimer));

    // Content no larger than the area: its visible area is the area's size, so no scrolling.
    Area small("show-scrollbar=\"0\"", 400, 300);
    uitest::SignalRecorder quiet({}, {"IsScrolling"});
    quiet.Listen(*small.mZoomable, {"IsScrolling"});
    small.mZoomable->GetViewport().setViewPosition(10, 20);
    EXPECT_TRUE(quiet.mEvents.empty());
}

TEST(ZoomableComponent, AutoScrollNearTheEdgesStartsAfterADelayAndStopsOnTheNextCall)
{
    // Content 360 high in a view of 300 leaves 60 pixels to scroll, room for several steps of 10.
    Area area("show-scrollbar=\"0\"", 400, 360);
    ZoomableComponent& zoom = *area.mZoomable;
    // Yields the running interval in milliseconds, or 0 when stopped, to match mTimerMs.
    auto timer = [&] {
        return zoom.isTimerRunning(ZoomableComponent::kAutoScrollTimer)
                   ? zoom.getTimerInterval(ZoomableComponent::kAutoScrollTimer)
                   : 0;
    };
    struct Step
    {
        const char* mWhat;
        std::function<void()> mDo;
        int32_t mStep;
        int mTimerMs; // 0: stopped
        int mViewY;
    };
    // The steps share one area and depend on their order: each starts from the step, timer and
    // view position left by the one before. A call near an edge toggles, starting the timer when
    // it is stopped and stopping it when it runs.
    const Step steps[] = {
        {"the middle does nothing", [&] { zoom.AutoScrollNearEdges(150); }, 0, 0, 0},
        {"the bottom zone waits half a second", [&] { zoom.AutoScrollNearEdges(295); }, 10, 500, 0},
        {"a tick scrolls and goes on every 20 ms", [&] { zoom.timerCallback(1); }, 10, 20, 10},
        {"ticks go on", [&] { zoom.timerCallback(1); }, 10, 20, 20},
        {"the next call stops it, wherever it is", [&] { zoom.AutoScrollNearEdges(296); }, 0, 0, 20},
        {"the top zone starts it again", [&] { zoom.AutoScrollNearEdges(5); }, -10, 500, 20},
        {"up by 10", [&] { zoom.timerCallback(1); }, -10, 20, 10},
        {"a second call (y 6) stops it", [&] { zoom.AutoScrollNearEdges(6); }, 0, 0, 10},
        {"a third restarts it", [&] { zoom.AutoScrollNearEdges(5); }, -10, 500, 10},
        {"up to the top", [&] { zoom.timerCallback(1); }, -10, 20, 0},
        {"at the top the timer stops", [&] { zoom.timerCallback(1); }, -10, 0, 0},
        {"the middle stops what was left", [&] { zoom.AutoScrollNearEdges(150); }, 0, 0, 0},
        {"a release stops the timer",
         [&] {
             // The release stops the timer but leaves the step at 10, which is why this case
             // expects 10 with a timer of 0.
             zoom.AutoScrollNearEdges(295);
             zoom.mouseUp(area.Event(0, 0, kNone, 0, 0));
         },
         10, 0, 0},
    };
    for (const Step& s : steps)
    {
        s.mDo();
        EXPECT_EQ(zoom.GetAutoScrollStep(), s.mStep) << s.mWhat;
        EXPECT_EQ(timer(), s.mTimerMs) << s.mWhat;
        EXPECT_EQ(area.View().y, s.mViewY) << s.mWhat;
    }

    // Following a position (mode 0): ticks every 20 ms while the view moves toward it.
    zoom.mAutoScrollMode = 0;
    zoom.AutoScrollNearEdges(359);
    EXPECT_EQ(timer(), 20);
    // The bound of 50 ticks keeps the test from hanging if the timer does not stop by itself; the
    // check after the loop then fails instead.
    for (int i = 0; i < 50 && zoom.isTimerRunning(ZoomableComponent::kAutoScrollTimer); ++i)
        zoom.timerCallback(1);
    // 360 - 300 = 60 is the furthest the view can go, so the follow ends there.
    EXPECT_EQ(area.View().y, 60);
    EXPECT_EQ(timer(), 0);
}

TEST(ZoomableComponent, ScrollSlotsClampTheirProportions)
{
    Area area("show-scrollbar=\"0\"", 800, 600);
    // The proportions are clamped to 0 to 1. The x of 1.5 counts as 1 and gives the full range of
    // 800 - 400 = 400, while the y of -2 counts as 0.
    area.Slot<void(double, double)>("ScrollToProportion")(1.5, -2.0);
    EXPECT_EQ(area.View(), juce::Point<int>(400, 0));
    area.Slot<void()>("ScrollToTopLeft")();
    EXPECT_EQ(area.View(), juce::Point<int>(0, 0));
    area.Slot<void()>("ScrollToBottomRight")();
    EXPECT_EQ(area.View(), juce::Point<int>(400, 300));
    area.Slot<void(int)>("ChildDraggedY")(5);
    // A y of 5 lies in the top zone, so the slot has the same effect as AutoScrollNearEdges(5): a
    // step of -10.
    EXPECT_EQ(area.mZoomable->GetAutoScrollStep(), -10);
}

TEST(ZoomableComponent, StretchWidthKeepsTheContentAsWideAsTheView)
{
    Area area("stretch-width=\"1\" show-scrollbar=\"0\"", 800, 400);
    // The height follows the width in proportion: 800 x 400 fitted to a width of 400 becomes 400 x
    // 200.
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 400, 200));
    // Within 2 pixels of the area's height the content takes that height.
    area.mZoomable->setSize(599, 300);
    // In proportion the height would be 299.5, close enough to 300 to take the area's height.
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 599, 300));
    // An area with no size yet leaves the content as it is.
    area.mZoomable->setSize(0, 0);
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 599, 300));
    // A drag on an area with no height zooms nothing.
    area.Drag(10, 10, 0, 30, kCtrl);
    EXPECT_EQ(area.Content().getBounds(), juce::Rectangle<int>(0, 0, 599, 300));
}

// The viewport shows the attached content, yet a search by name from above still finds it and what
// it holds (components looked up by name at the end of a build sit inside scroll areas).
TEST(ZoomableComponent, ASearchByNameFindsTheAttachedContentAndItsChildren)
{
    Area area("");
    DUI::SmartComponent root("Root");
    // After release() the pointer in the area is null, so Content(), View() and the other helpers
    // must not be used in the rest of this test.
    root.RegisterChild(area.mZoomable.release());
    DUI::SmartComponent* content = root.GetChildComponent("Content", true);
    ASSERT_NE(content, nullptr);
    // Neither call here asks for a deep search, so the area has to offer the content as its direct
    // child although the viewport displays it.
    EXPECT_EQ(content, root.GetChildComponent("Zoom")->GetChildComponent("Content"));
    DUI::SmartComponent* handle = root.GetChildComponent("Handle", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->getParentComponent(), content);
    // Without the second argument the search covers direct children alone, and the handle is
    // further down.
    EXPECT_EQ(root.GetChildComponent("Handle"), nullptr);
}

TEST(ZoomableComponent, BuildErrorsNameTheMissingPart)
{
    struct Case
    {
        const char* mXml;
        // A part of the expected message, matched with find, so the rest of the wording may
        // change.
        const char* mError;
    };
    const Case cases[] = {
        {"<zoomablecomponent/>", "Attribute (attached_comp) required not defined"},
        {"<zoomablecomponent attached_comp=\"Nope\"/>", "ZoomableComponent Zoom : undefined attached_comp Nope"},
        {"<zoomablecomponent attached_comp=\"Content\" controller_comp=\"Nope\"/>",
         "ZoomableComponent Zoom : undefined controller_comp Nope"},
        {"<zoomablecomponent attached_comp=\"Content\" show-scrollbar=\"yes\"/>", "yes"},
        {"<zoomablecomponent attached_comp=\"Content\" stretch-width=\"2\"/>", "stretch-width"},
    };
    for (const Case& c : cases)
    {
        controltest::Generator generator;
        DUI::UIBuilderContext context = controltest::MakeContext(&generator);
        // The whole build runs inside the call because the failures come from different stages: a
        // missing attribute can be seen from the XML, an undefined component not before the
        // children are registered.
        const std::string error = controltest::ErrorOf([&] {
            uitest::XmlFragment xml(c.mXml);
            std::unique_ptr<ZoomableComponent> zoomable(ZoomableComponent::Create(xml.Node(), "Zoom", context));
            zoomable->setBounds(0, 0, 100, 100);
            auto* content = new DUI::SmartComponent("Content");
            zoomable->RegisterChild(content);
            zoomable->UpdateAfterChildrenLoading();
        });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << ": " << error;
    }
}
