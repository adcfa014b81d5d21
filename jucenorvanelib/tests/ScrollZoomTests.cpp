// Scrolling a time ruler while a point of an envelope editor is dragged beyond the window, and the
// right-most point over several editors.
#include "GUIActions/WiringActions.h"
#include "MsegTestSupport.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/timeruler/TimeRuler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A drag of a component: pressed at (inDownX, inY), now at (inX, inY).
juce::MouseEvent DragEvent(juce::Component& inComponent, float inDownX, float inX, float inY)
{
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {inX, inY},
                            juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &inComponent,
                            &inComponent, juce::Time(), {inDownX, inY}, juce::Time(), 1, false);
}

// A 200-pixel window onto a ruler zoomed to 800 pixels, with an MSEG editor laid over the whole
// ruler (points at 0, 0.1, 0.9 and 1 of its width) and the scroll action between them.
struct ScrollRig
{
    ScrollRig() : mMseg(4, {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.9f, 0.5f}, {1.0f, 0.0f}}, {})
    {
        uitest::XmlFragment rulerXml("<timeruler max_time='10' ruler_height='20'/>");
        mRuler.reset(ui::TimeRuler::Create(rulerXml.Node(), "ruler", mContext));
        mRuler->setSize(kVisible, 260);
        mRuler->UpdateAfterChildrenLoading();
        mRuler->ZoomBy(4.0f);
        mRuler->addAndMakeVisible(*mMseg.mWidget);
        mMseg.mWidget->setBounds(0, 20, mRuler->getWidth(), msegtest::kH);
        mMseg.mWidget->UpdateAfterChildrenLoading();
        mContext.mComponents["mseg"] = mMseg.mWidget.get();
        mContext.mComponents["ruler"] = mRuler.get();
        uitest::XmlFragment xml("<mouseboundsscroll dragged-comp='mseg' time-ruler='ruler'/>");
        mScroll.reset(ui::MouseBoundsScroll::Create(xml.Node(), "scroll", mContext));
    }
    ~ScrollRig()
    {
        mScroll.reset();
        if (mMseg.mWidget)
            mRuler->removeChildComponent(mMseg.mWidget.get());
    }

    ui::DraggablePoint& Point() { return *mMseg.mWidget->GetPoint(1); }
    // Presses point 1 and drags it by inDx pixels.
    void Press()
    {
        ui::DraggablePoint& point = Point();
        mCentre = static_cast<float>(point.getWidth()) / 2.0f;
        point.mouseDown(DragEvent(point, mCentre, mCentre, mCentre));
    }
    void DragBy(float inDx) { Point().mouseDrag(DragEvent(Point(), mCentre, mCentre + inDx, mCentre)); }
    void Release() { Point().mouseUp(DragEvent(Point(), mCentre, mCentre, mCentre)); }
    // The dragged point's centre in the editor, and in the window.
    int PointX() { return Point().getX() + Point().getWidth() / 2; }
    int OnScreen() { return PointX() + mRuler->getX(); }

    static constexpr int kVisible = 200;
    DUI::UIBuilderContext mContext;
    msegtest::MsegRig mMseg;
    std::unique_ptr<ui::TimeRuler> mRuler;
    std::unique_ptr<ui::MouseBoundsScroll> mScroll;
    float mCentre = 0.0f;
};

} // namespace

// Dragging the point past the right edge scrolls at once; while the pointer stays there each timer
// tick scrolls again and carries the point along, so it stays under the pointer; mouse-up stops.
TEST(MouseBoundsScroll, ADragBeyondTheWindowKeepsScrollingOnTheTimerUntilMouseUp)
{
    ScrollRig rig;
    ASSERT_EQ(rig.mRuler->getWidth(), 800);
    ASSERT_EQ(rig.mRuler->getX(), 0);
    rig.Press();
    const int start = rig.PointX();

    // Inside the window: no step, no timer tick moves anything.
    rig.DragBy(40.0f);
    EXPECT_EQ(rig.mRuler->getX(), 0);
    EXPECT_TRUE(rig.mScroll->IsScrolling());
    rig.mScroll->timerCallback();
    EXPECT_EQ(rig.mRuler->getX(), 0);
    EXPECT_EQ(rig.PointX(), start + 40);

    // Past the right edge: the ruler scrolls left at once.
    rig.DragBy(180.0f);
    const int afterDrag = rig.mRuler->getX();
    EXPECT_LT(afterDrag, 0);
    rig.DragBy(190.0f);
    const int screen = rig.OnScreen();
    int x = rig.mRuler->getX();
    EXPECT_LT(x, afterDrag);
    for (int tick = 0; tick < 3; ++tick)
    {
        const int point = rig.PointX();
        rig.mScroll->timerCallback();
        EXPECT_LT(rig.mRuler->getX(), x) << "tick " << tick;
        EXPECT_NEAR(rig.PointX() - point, x - rig.mRuler->getX(), 2) << "the point follows the content";
        x = rig.mRuler->getX();
    }
    EXPECT_NEAR(rig.OnScreen(), screen, 10) << "the point stays under the pointer";
    EXPECT_LT(rig.OnScreen(), ScrollRig::kVisible);

    // Mouse-up stops the scrolling even while the point is still beyond the window.
    rig.Release();
    EXPECT_FALSE(rig.mScroll->IsScrolling());
    EXPECT_EQ(rig.mRuler->getX(), x);

    // The ruler scrolled back by hand: a drag of the editor itself (no point) follows no old point.
    rig.mRuler->ScrollBy(-rig.mRuler->getX());
    rig.mScroll->onSmartComponentMouseDrag(rig.mMseg.mWidget.get(), DragEvent(*rig.mMseg.mWidget, 10.0f, 20.0f, 10.0f));
    rig.mScroll->timerCallback();
    EXPECT_EQ(rig.mRuler->getX(), 0);
    rig.mScroll->onSmartComponentMouseUp(rig.mMseg.mWidget.get(), DragEvent(*rig.mMseg.mWidget, 10.0f, 20.0f, 10.0f));
}

// A step never scrolls past either end of the ruler, and once the point is back in the window the
// scrolling settles.
TEST(MouseBoundsScroll, StepsStopAtBothEndsOfTheRulerAndSettleWhenThePointStops)
{
    ScrollRig rig;
    ui::TimeRuler& ruler = *rig.mRuler;
    EXPECT_EQ(ruler.GetScrollOffset(-50, 5), 0) << "left of an unscrolled ruler";
    EXPECT_EQ(ruler.GetScrollOffset(100, 5), 0) << "inside the window";
    EXPECT_EQ(ruler.GetScrollOffset(5000, 5), 200 - 800) << "never past the end";
    ruler.ScrollBy(-100);
    EXPECT_EQ(ruler.GetScrollOffset(-500, 5), 100) << "back to the start at most";
    ruler.ScrollBy(100);

    // A long jump past the edge: the ruler brings the point back to the edge and stays.
    rig.Press();
    rig.DragBy(370.0f);
    int previous = 1;
    for (int tick = 0; tick < 40; ++tick)
    {
        rig.DragBy(370.0f);
        rig.mScroll->timerCallback();
        ASSERT_GE(ruler.getX(), 200 - 800);
        ASSERT_LE(ruler.getX(), 0);
        if (ruler.getX() == previous)
            break;
        previous = ruler.getX();
    }
    EXPECT_EQ(ruler.getX(), previous) << "settled";
    EXPECT_LT(ruler.getX(), 0);
    EXPECT_LE(rig.OnScreen(), ScrollRig::kVisible);
    EXPECT_GE(rig.OnScreen(), 0);
    rig.Release();
}

// Once the editor is gone the action does nothing, on the timer or in its destructor.
TEST(MouseBoundsScroll, AGoneEditorIsForgottenAndBadDescriptionsAreRefused)
{
    {
        ScrollRig rig;
        rig.Press();
        rig.DragBy(190.0f);
        rig.mRuler->removeChildComponent(rig.mMseg.mWidget.get());
        rig.mMseg.mWidget.reset();
        EXPECT_FALSE(rig.mScroll->IsScrolling());
        const int x = rig.mRuler->getX();
        rig.mScroll->timerCallback();
        EXPECT_EQ(rig.mRuler->getX(), x);
    }

    ScrollRig rig;
    DUI::SmartComponent plain("plain");
    rig.mContext.mComponents["plain"] = &plain;
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {"<mouseboundsscroll time-ruler='ruler'/>", "Attribute (dragged-comp) required not defined"},
        {"<mouseboundsscroll dragged-comp='nope' time-ruler='ruler'/>", "Dragged Comp nope not found for MouseBoundsScroll s"},
        {"<mouseboundsscroll dragged-comp='plain' time-ruler='ruler'/>", "Dragged Comp plain is not a IMouseDragAutoComp"},
        {"<mouseboundsscroll dragged-comp='mseg'/>", "Attribute (time-ruler) required not defined"},
        {"<mouseboundsscroll dragged-comp='mseg' time-ruler='nope'/>", "TimeRuler nope not found for MouseBoundsScroll s"},
        {"<mouseboundsscroll dragged-comp='mseg' time-ruler='plain'/>", "TimerRuler plain is not a TimeRuler"},
    };
    for (const auto& c : cases)
    {
        uitest::XmlFragment xml(c.mXml);
        const std::string error =
            wiringtest::BuildError([&] { delete ui::MouseBoundsScroll::Create(xml.Node(), "s", rig.mContext); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}

// The answer is the largest end position over the editors still there; none reporting gives 0.
TEST(MultiEnvAutoZoom, AnswersTheRightMostPointOverTheEditorsStillThere)
{
    auto shortOne = std::make_unique<msegtest::MsegRig>(4, std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.4f, 0.0f}},
                                                        std::vector<msegtest::Role>{});
    auto longOne = std::make_unique<msegtest::MsegRig>(4, std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.9f, 0.0f}},
                                                       std::vector<msegtest::Role>{});
    // The last point ends the editor's content: the wider editor's end is the nearer one.
    shortOne->mWidget->setSize(2 * msegtest::kW, msegtest::kH);
    shortOne->mWidget->UpdateAfterChildrenLoading();
    DUI::UIBuilderContext context;
    context.mComponents["short"] = shortOne->mWidget.get();
    context.mComponents["long"] = longOne->mWidget.get();
    uitest::XmlFragment xml("<multienvautozoom><comp name='short'/><comp name='long'/></multienvautozoom>");
    std::unique_ptr<ui::MultiEnvAutoZoom> zoom(ui::MultiEnvAutoZoom::Create(xml.Node(), "zoom", context));
    std::vector<double> answers;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(zoom->GetSignal("SendLastPtPosition", entry));
    boost::any_cast<DUI::Signal<void(double)>*>(entry.mValue)->connect([&](double inPosition) { answers.push_back(inPosition); });
    ASSERT_TRUE(zoom->GetSlot("LastPtPositionAsked", entry));
    const auto ask = boost::any_cast<std::function<void()>>(entry.mValue);

    const double shortEnd = shortOne->mWidget->GetEndPosition();
    const double longEnd = longOne->mWidget->GetEndPosition();
    ASSERT_GT(longEnd, shortEnd);
    ASSERT_GT(shortEnd, 0.0);
    ask();
    longOne.reset();
    ask();
    shortOne->mWidget->setVisible(false);
    ask();
    EXPECT_EQ(answers, (std::vector<double>{longEnd, shortEnd, 0.0}));

    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {"<multienvautozoom><editor name='short'/></multienvautozoom>", "[MultiEnvAutoZoom] Unknown node editor, or missing name attribute"},
        {"<multienvautozoom><comp/></multienvautozoom>", "[MultiEnvAutoZoom] Unknown node comp, or missing name attribute"},
        {"<multienvautozoom><comp name='nope'/></multienvautozoom>", "The component nope has not been found."},
        {"<multienvautozoom><comp name='plain'/></multienvautozoom>", "[MultiEnvAutoZoom] Node comp is not a DraggablePoint::Owner"},
    };
    DUI::SmartComponent plain("plain");
    context.mComponents["plain"] = &plain;
    for (const auto& c : cases)
    {
        uitest::XmlFragment bad(c.mXml);
        const std::string error = wiringtest::BuildError([&] { delete ui::MultiEnvAutoZoom::Create(bad.Node(), "z", context); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}
