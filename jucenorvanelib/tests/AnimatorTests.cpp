// Layouts whose items glide: the animated layout and the component animator, pumped with a manual clock.
#include "CException.h"
#include "GUIActions/LayoutActions.h"
#include "LayoutTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using layouttest::AddChild;
using layouttest::CallSlot;

namespace {

// Three 100 x 40 items "A", "B", "C" in a row "L", under a layout of type Type built from XML.
template <typename Type>
struct Moving
{
    // The comma expression starts JUCE before the first component is constructed. It works because
    // mComponent is the first member, and members are initialised in the order of their
    // declaration.
    Moving(const std::string& inTag, const std::string& inChildren) : mComponent((uitest::EnsureJuceGui(), "L"))
    {
        // The width is exactly that of the three items, so hiding one must show as a narrower row.
        mComponent.setBounds(0, 0, 300, 40);
        // The XML names the row by component="L", so it has to be in the context before Create
        // runs.
        mContext.mComponents["L"] = &mComponent;
        for (const char* name : {"A", "B", "C"})
            mItems.push_back(AddChild(mComponent, name, 100, 40));
        uitest::XmlFragment xml("<" + inTag + " title=\"m\" component=\"L\" horizontal=\"1\">" + inChildren + "</" +
                                inTag + ">");
        mLayout.reset(Type::Create(xml.Node(), "m", mContext));
        // The manual clock goes in before the init call, so that no move is timed by the real
        // clock.
        mLayout->SetClock(mClock.Function());
        mLayout->InitAfterAllGUILoaded(nullptr);
    }
    // One frame after inMs milliseconds.
    void Frame(int inMs)
    {
        // The clock moves first, so the callback sees the new time. Calling the callback directly
        // needs no message loop and makes the frames exact.
        mClock.AdvanceMs(inMs);
        mLayout->timerCallback();
    }

    DUI::SmartComponent mComponent;
    DUI::UIBuilderContext mContext;
    std::vector<DUI::SmartComponent*> mItems;
    layouttest::ManualClock mClock;
    // Declared last and so destroyed first, while the row, the context and the clock that it was
    // given still exist.
    std::unique_ptr<Type> mLayout;
};

// The text has to end with the two characters "/>": one test cuts them off to add attributes to
// the last element.
const std::string kThreeItems = "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>";

} // namespace

TEST(AnimatedLayout, AHiddenItemsFollowerGlidesAndTheLayoutShrinksAfterwards)
{
    Moving<ui::AnimatedLayout> row("animated-layout", kThreeItems);
    // The duration when no item gives a time-ms.
    EXPECT_EQ(row.mLayout->GetDuration(), 500);
    auto* c = row.mItems[2];
    EXPECT_EQ(c->getX(), 200);
    row.mItems[1]->setVisible(false);
    EXPECT_FALSE(row.mItems[1]->isVisible());
    EXPECT_EQ(c->getX(), 200) << "nothing moves at once";
    EXPECT_EQ(row.mComponent.getWidth(), 300);
    // A frame in which no time passes. After 250 of the 500 ms "C" is half-way from 200 to 100, at
    // 150.
    row.Frame(0);
    row.Frame(250);
    EXPECT_EQ(c->getX(), 150);
    EXPECT_EQ(row.mComponent.getWidth(), 300) << "the container shrinks after the move";
    // One millisecond past the end, 501 of 500. The item stops at its target of 100, the container
    // drops to the 200 that two items need, and the task is removed.
    row.Frame(251);
    EXPECT_EQ(c->getX(), 100);
    EXPECT_EQ(row.mComponent.getWidth(), 200);
    EXPECT_TRUE(row.mLayout->GetTasks().empty());

    // Showing grows the container at once; the first item never glides.
    row.mItems[1]->setVisible(true);
    // Growing comes before the move and shrinking after it, so a gliding item does not leave the
    // container in either direction.
    EXPECT_EQ(row.mComponent.getWidth(), 300);
    row.Frame(0);
    // Twice the duration: the position stops at the target and does not run on past it.
    row.Frame(1000);
    EXPECT_EQ(c->getX(), 200);
    EXPECT_EQ(row.mItems[0]->getX(), 0);
}

TEST(AnimatedLayout, ZeroTimesAndStepCountsEndTheMoveAtOnce)
{
    // Dropping the last "/>" puts the new attributes on the element of "C". The layout's own
    // duration and step count then report the values given on that item.
    Moving<ui::AnimatedLayout> row("animated-layout",
                                   kThreeItems.substr(0, kThreeItems.size() - 2) + " time-ms=\"0\" nb-step=\"0\"/>");
    EXPECT_EQ(row.mLayout->GetDuration(), 0);
    EXPECT_EQ(row.mLayout->GetStepCount(), 0);
    row.mItems[1]->setVisible(false);
    // Even a frame of 0 ms finishes the move when the duration is 0, so the elapsed share must not
    // be computed by dividing by it.
    row.Frame(0);
    EXPECT_EQ(row.mItems[2]->getX(), 100);
    EXPECT_EQ(row.mComponent.getWidth(), 200);
    EXPECT_TRUE(row.mLayout->GetTasks().empty());

    // Hiding the last item moves nothing: the container still shrinks.
    row.mItems[2]->setVisible(false);
    // No frame is pumped before this check. With no follower to wait for, the width falls to that
    // of "A" straight away.
    EXPECT_EQ(row.mComponent.getWidth(), 100);
}

TEST(ComponentAnimator, AnItemTogglesBetweenItsPointsAndTurnsAroundMidMove)
{
    Moving<ui::ComponentAnimator> animator(
        "component-animator", "<smartcomponent title=\"A\" time-ms=\"400\" nb-step=\"8\" initial-pos-x=\"0\" "
                              "initial-pos-y=\"0\" final-pos-x=\"0.5\" final-pos-y=\"0.5\"/>"
                              "<smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>");
    auto* a = animator.mItems[0];
    // The points are fractions of the 300 x 40 row, so the final 0.5 and 0.5 mean (150, 20). The
    // smaller item leaves those positions within the row.
    a->setBounds(0, 0, 20, 20);
    CallSlot<void()>(*animator.mLayout, "animate");
    animator.Frame(0);
    // Half of the 400 ms gives half of the way, (75, 10).
    animator.Frame(200);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(75, 10));
    // Turned back half-way: it goes back from where it is.
    CallSlot<void()>(*animator.mLayout, "animate");
    // The way back takes the 200 ms already spent, not the full 400. After 100 ms half of the 75
    // is left, 37.5, which is cut to 37, and y is 5.
    animator.Frame(100);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(37, 5));
    animator.Frame(200);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(0, 0));
    EXPECT_TRUE(animator.mLayout->GetTasks().empty());
    // The third call plays forward again: the slot has no argument and turns the direction at each
    // call.
    CallSlot<void()>(*animator.mLayout, "animate");
    animator.Frame(0);
    animator.Frame(401);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(150, 20));
}

TEST(ComponentAnimator, TheLayoutMoveSkipsHiddenItemsAndLogsEachVisibleOne)
{
    Moving<ui::ComponentAnimator> animator("component-animator", kThreeItems);
    // "B" gets a place and a width of its own, so that counting it by mistake would put "C" at 140
    // and not at 100.
    animator.mItems[1]->setBounds(100, 0, 40, 40);
    animator.mItems[1]->setVisible(false);
    animator.mItems[2]->setBounds(140, 0, 50, 40);
    LogCapture log("gui error\n");
    // Works out the places from the visible items: "A" at 0, then "C" at 100, right after it. "B"
    // is skipped and keeps its x of 100, even though "C" now lies over it.
    animator.mLayout->AnimateLayout();
    animator.Frame(0);
    animator.Frame(600);
    EXPECT_EQ(animator.mItems[0]->getX(), 0);
    EXPECT_EQ(animator.mItems[1]->getX(), 100);
    EXPECT_EQ(animator.mItems[2]->getX(), 100);
    // One message for each visible item, with the running width: 100 after "A", then 100 + 50 =
    // 150 after "C".
    ASSERT_EQ(log.mMessages.size(), 2u);
    EXPECT_NE(log.mMessages[0].find("update width of layout 100 by adding component A"), std::string::npos);
    EXPECT_NE(log.mMessages[1].find("update width of layout 150 by adding component C"), std::string::npos);

    DUI::UIBuilderContext context;
    uitest::XmlFragment bad("<component-animator title=\"m\"><item/></component-animator>");
    EXPECT_THROW(ui::ComponentAnimator::Create(bad.Node(), "m", context), Norvane::CException);
}

namespace {

// A root "R" (200 x 100) with the child "S" driven by parameters p1 (Disable) and p2 (Position).
struct Steps
{
    // Builds the animator with its parameter at the backward end and runs its init, so a test
    // starts from a settled state.
    explicit Steps(const std::string& inSteps, const std::string& inAttributes = "")
        : mRoot((uitest::EnsureJuceGui(), "R"))
    {
        mRoot.setBounds(0, 0, 200, 100);
        mS = AddChild(mRoot, "S", 20, 10);
        mContext.mComponents["R"] = &mRoot;
        mContext.mComponents["S"] = mS;
        mContext.mStrict = false;
        // Stands in for the parameter table: "p1" gives 1 and "p2" gives 2 by the digit's distance
        // from '0'. A name of another length or first letter gives -1.
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
        };
        uitest::XmlFragment xml("<ms-component-animator title=\"m\" component=\"R\" " + inAttributes +
                                "><multiple_params param=\"p1\" title=\"Disable\"/>"
                                "<multiple_params param=\"p2\" title=\"Position\"/>"
                                "<smartcomponent title=\"S\" init-step=\"0\">" + inSteps + "</smartcomponent>"
                                "</ms-component-animator>");
        mAnimator.reset(ui::MultipleStepComponentAnimator::Create(xml.Node(), "m", mContext, &mGenerator));
        mAnimator->SetClock(mClock.Function());
        // Finds the controllers by parameter id, so that a test can set values. The static_cast
        // relies on the animator having obtained them from mGenerator.
        for (auto& entry : mAnimator->GetEntries())
            mParams[entry.mParamId] = static_cast<layouttest::EchoController*>(entry.mController.get());
        // Set before the init call, which reads it to choose the starting end. The lookup relies
        // on an entry for p2; without one, operator[] would insert a null pointer.
        mParams[2]->mValue = 0.2f;
        // Listening starts before the init call, so its events are recorded as well. Tests that
        // compare the whole list clear it first.
        mLog.Listen(*mAnimator, "mscompanim_direction", true);
        mLog.Listen(*mAnimator, "mscompanim_ended", false);
        mAnimator->InitAfterAllGUILoaded(nullptr);
    }
    void Set(int32_t inId, float inValue)
    {
        // The value has to be in the controller before the animator is told, because the call
        // passes just the id.
        mParams[inId]->mValue = inValue;
        mAnimator->UpdateViewFromModel(inId);
    }
    void Frame(int inMs)
    {
        mClock.AdvanceMs(inMs);
        mAnimator->timerCallback();
    }

    DUI::SmartComponent mRoot;
    DUI::SmartComponent* mS;
    DUI::UIBuilderContext mContext;
    layouttest::EchoGenerator mGenerator;
    layouttest::ManualClock mClock;
    std::map<int32_t, layouttest::EchoController*> mParams;
    layouttest::SignalLog mLog;
    // Declared last, so it is destroyed before the generator, the clock and the log that it was
    // connected to.
    std::unique_ptr<ui::MultipleStepComponentAnimator> mAnimator;
};

// The values are fractions of the 200 x 100 root: "S" is 20 x 10 and travels from x 0 to x 100 in
// 400 ms.
const std::string kOneStep = "<step time-ms=\"400\" initial-pos-x=\"0\" initial-width=\"0.1\" initial-height=\"0.1\" "
                             "final-pos-x=\"0.5\" final-width=\"0.1\" final-height=\"0.1\" draw-as-image=\"0\"/>";

} // namespace

TEST(AnimatorMultipleStep, ThePositionParameterPlaysTheStepsAndTurnsThemBack)
{
    Steps steps(kOneStep);
    EXPECT_EQ(steps.mS->getBounds(), juce::Rectangle<int>(0, 0, 20, 10)) << "the end state of 0.2, without moving";
    steps.mLog.mEvents.clear();
    // The low values 0.2 and 0.3 mean backward here, the high ones 0.7 and 0.9 forward. Just a
    // change of direction starts a move and sends the signal.
    steps.Set(2, 0.7f);
    EXPECT_EQ(steps.mLog.mEvents, std::vector<std::string>{"mscompanim_direction 1"});
    // Time counts from the change of the parameter, with no starting frame: 200 of 400 ms gives x
    // 50.
    steps.Frame(200);
    EXPECT_EQ(steps.mS->getX(), 50);
    steps.Set(2, 0.9f); // same direction: nothing new
    EXPECT_EQ(steps.mLog.mEvents.size(), 1u);
    steps.Set(2, 0.3f);
    EXPECT_EQ(steps.mS->getX(), 50) << "turned back from where it was";
    // The way back lasts as long as the way already gone, 200 ms, so 100 ms brings it from 50 to
    // 25.
    steps.Frame(100);
    EXPECT_EQ(steps.mS->getX(), 25);
    steps.Frame(100);
    EXPECT_EQ(steps.mS->getX(), 0);
    // At exactly the full time the component has arrived but its state is still held. It takes a
    // frame beyond that time to drop the state and send the ended signal.
    EXPECT_FALSE(steps.mAnimator->GetStates().empty());
    steps.Frame(1);
    EXPECT_TRUE(steps.mAnimator->GetStates().empty());
    EXPECT_EQ(steps.mLog.mEvents.back(), "mscompanim_ended");

    // "animate" with 5 plays forward.
    layouttest::CallSlot<void(int)>(*steps.mAnimator, "animate", 5);
    steps.Frame(401);
    EXPECT_EQ(steps.mS->getX(), 100);
}

TEST(AnimatorMultipleStep, DisabledItJumpsToTheEnd)
{
    Steps steps(kOneStep);
    steps.Set(1, 1.0f);
    EXPECT_TRUE(steps.mAnimator->IsDisabled());
    steps.mLog.mEvents.clear();
    // No frame follows: while disabled, the change of direction places "S" at its end, x 100,
    // within the call. Both signals are still sent, in the usual order.
    steps.Set(2, 0.8f);
    EXPECT_EQ(steps.mS->getBounds(), juce::Rectangle<int>(100, 0, 20, 10));
    EXPECT_EQ(steps.mLog.mEvents, (std::vector<std::string>{"mscompanim_direction 1", "mscompanim_ended"}));
    EXPECT_TRUE(steps.mAnimator->GetStates().empty());
}

TEST(AnimatorMultipleStep, OneWayAndZeroTimeSteps)
{
    Steps oneWay(kOneStep, "is-one-way=\"1\"");
    // A place that belongs to neither end of the step, so a backward move or jump would be
    // noticed.
    oneWay.mS->setTopLeftPosition(60, 0);
    layouttest::CallSlot<void(int)>(*oneWay.mAnimator, "animate", 0);
    oneWay.Frame(500);
    EXPECT_EQ(oneWay.mS->getX(), 60);
    // Going backward is announced but not played. No ended signal follows, since the direction is
    // the last event.
    EXPECT_EQ(oneWay.mLog.mEvents.back(), "mscompanim_direction 0");

    // A step of no time lands at once at its end, a pause step keeps the place; nothing divides by zero.
    Steps instant("<step time-ms=\"0\" initial-width=\"0.1\" initial-height=\"0.1\" final-pos-x=\"0.25\" "
                  "final-pos-y=\"0.5\" final-width=\"0.1\" final-height=\"0.1\" draw-as-image=\"0\"/>"
                  "<step time-ms=\"-5\" initial-pos-x=\"0.25\" initial-pos-y=\"0.5\" final-pos-x=\"0.25\" "
                  "final-pos-y=\"0.5\" final-width=\"0.1\" final-height=\"0.1\" draw-as-image=\"0\"/>");
    layouttest::CallSlot<void()>(*instant.mAnimator, "animateVoid");
    // A single frame of 0 ms runs through both steps, the one of 0 ms and the one of -5 ms. "S"
    // ends at 0.25 x 200 = 50 and 0.5 x 100 = 50.
    instant.Frame(0);
    EXPECT_EQ(instant.mS->getBounds(), juce::Rectangle<int>(50, 50, 20, 10));
    EXPECT_TRUE(instant.mAnimator->GetStates().empty());
    // A zero duration gives the end value. Below, 300 of 200 ms also gives the end, 10; going on
    // linearly would give 30 - 1.5 x 20 = 0.
    EXPECT_EQ(ui::MultipleStepComponentAnimator::Interpolate(0.0, 0.0f, 10, 30, ui::kEasingLinear), 30);
    EXPECT_EQ(ui::MultipleStepComponentAnimator::Interpolate(300.0, 200.0f, 30, 10, ui::kEasingLinear), 10);
}

TEST(AnimatorFrames, AHideAnimationFadesTheComponentOutBeforeHidingIt)
{
    uitest::EnsureJuceGui();
    DUI::SmartComponent root("root");
    auto* panel = AddChild(root, "Panel", 50, 50);
    DUI::UIBuilderContext context;
    uitest::XmlFragment xml("<animation title=\"fade\" component=\"Panel\" time-ms=\"400\" nb-step=\"5\" type=\"hide\" "
                            "alpha-fading=\"1\" trig-even-on-first-time=\"1\"/>");
    std::unique_ptr<ui::Animation> fade(ui::Animation::Create(xml.Node(), "fade", context, panel));
    layouttest::SignalLog log;
    log.Listen(*fade, "AnimationStarted", false);
    log.Listen(*fade, "AnimationLastStep", false);
    log.Listen(*fade, "AnimationEnded", false);
    // The animation holds back the hiding: the component has to stay visible while it fades, and
    // its alpha starts from 1.
    panel->setVisible(false);
    EXPECT_TRUE(panel->isVisible()) << "the fade hides it";
    EXPECT_FLOAT_EQ(panel->getAlpha(), 1.0f);
    // Five steps span four intervals, so alpha falls by 0.25 a frame: 0.75, 0.5, 0.25, 0. The
    // callbacks count frames, so no clock is needed.
    for (int frame = 1; frame < 5; ++frame)
    {
        fade->timerCallback();
        EXPECT_NEAR(panel->getAlpha(), 1.0f - 0.25f * static_cast<float>(frame), 0.01f);
    }
    EXPECT_TRUE(panel->isVisible());
    // The fifth callback does the real hiding, one frame after alpha has reached 0.
    fade->timerCallback();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(log.mEvents, (std::vector<std::string>{"AnimationStarted", "AnimationLastStep", "AnimationEnded"}));

    // Without "trig-even-on-first-time" the first change is immediate; fewer than 2 frames is refused.
    panel->setVisible(true);
    uitest::XmlFragment plain("<animation title=\"plain\" time-ms=\"400\" nb-step=\"5\" type=\"hide\" alpha-fading=\"1\"/>");
    fade.reset(ui::Animation::Create(plain.Node(), "plain", context, panel));
    panel->setVisible(false);
    EXPECT_FALSE(panel->isVisible());
    // Since n steps have n - 1 intervals, a count of 1 would leave none to divide the fade by.
    for (const char* steps : {"0", "1", "-3"})
    {
        uitest::XmlFragment bad("<animation title=\"bad\" time-ms=\"400\" nb-step=\"" + std::string(steps) +
                                "\" type=\"show\"/>");
        EXPECT_THROW(ui::Animation::Create(bad.Node(), "bad", context, panel), Norvane::CException) << steps;
    }
    // The step count of 3 is acceptable, so it is the type "on" that makes Create throw.
    uitest::XmlFragment wrongType("<animation title=\"bad\" time-ms=\"400\" nb-step=\"3\" type=\"on\"/>");
    EXPECT_THROW(ui::Animation::Create(wrongType.Node(), "bad", context, panel), Norvane::CException);
}

TEST(AnimatorFrames, WithTrigOnSignalAHideWaitsForTheSlotAndAShowGoesAtOnce)
{
    uitest::EnsureJuceGui();
    DUI::SmartComponent root("root");
    auto* panel = AddChild(root, "Panel", 50, 50);
    DUI::UIBuilderContext context;
    uitest::XmlFragment xml("<animation title=\"wait\" time-ms=\"100\" nb-step=\"2\" type=\"hide\" alpha-fading=\"1\" "
                            "trig-on-signal=\"1\"/>");
    std::unique_ptr<ui::Animation> wait(ui::Animation::Create(xml.Node(), "wait", context, panel));
    // Uses up the first change, so that the later hide is one that the animation handles.
    panel->setVisible(false); // the first change is not animated
    EXPECT_FALSE(panel->isVisible());
    panel->setVisible(true);
    EXPECT_TRUE(panel->isVisible());
    panel->setVisible(false);
    EXPECT_TRUE(panel->isVisible()) << "waits for the signal";
    // The slot starts the hide that was held back. The current step is 1 at once, before a
    // callback has run.
    CallSlot<void()>(*wait, "TrigAnimation");
    EXPECT_EQ(wait->GetCurrentStep(), 1);
    // Two steps have a single interval, so one callback takes alpha from 1 to 0. The next one
    // hides the panel and sets the step back to -1, which means that nothing is running.
    wait->timerCallback();
    EXPECT_NEAR(panel->getAlpha(), 0.0f, 0.01f);
    wait->timerCallback();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(wait->GetCurrentStep(), -1);
}
