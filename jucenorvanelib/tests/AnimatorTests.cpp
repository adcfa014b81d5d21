// Layouts whose items glide: the animated layout and the component animator, pumped with a manual clock.
#include "CException.h"
#include "GUIActions/LayoutActions.h"
#include "LayoutTestSupport.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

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
    Moving(const std::string& inTag, const std::string& inChildren) : mComponent((uitest::EnsureJuceGui(), "L"))
    {
        mComponent.setBounds(0, 0, 300, 40);
        mContext.mComponents["L"] = &mComponent;
        for (const char* name : {"A", "B", "C"})
            mItems.push_back(AddChild(mComponent, name, 100, 40));
        uitest::XmlFragment xml("<" + inTag + " title=\"m\" component=\"L\" horizontal=\"1\">" + inChildren + "</" +
                                inTag + ">");
        mLayout.reset(Type::Create(xml.Node(), "m", mContext));
        mLayout->SetClock(mClock.Function());
        mLayout->InitAfterAllGUILoaded(nullptr);
    }
    // One frame after inMs milliseconds.
    void Frame(int inMs)
    {
        mClock.AdvanceMs(inMs);
        mLayout->timerCallback();
    }

    DUI::SmartComponent mComponent;
    DUI::UIBuilderContext mContext;
    std::vector<DUI::SmartComponent*> mItems;
    layouttest::ManualClock mClock;
    std::unique_ptr<Type> mLayout;
};

const std::string kThreeItems = "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>";

} // namespace

TEST(AnimatedLayout, AHiddenItemsFollowerGlidesAndTheLayoutShrinksAfterwards)
{
    Moving<ui::AnimatedLayout> row("animated-layout", kThreeItems);
    EXPECT_EQ(row.mLayout->GetDuration(), 500);
    auto* c = row.mItems[2];
    EXPECT_EQ(c->getX(), 200);
    row.mItems[1]->setVisible(false);
    EXPECT_FALSE(row.mItems[1]->isVisible());
    EXPECT_EQ(c->getX(), 200) << "nothing moves at once";
    EXPECT_EQ(row.mComponent.getWidth(), 300);
    row.Frame(0);
    row.Frame(250);
    EXPECT_EQ(c->getX(), 150);
    EXPECT_EQ(row.mComponent.getWidth(), 300) << "the container shrinks after the move";
    row.Frame(251);
    EXPECT_EQ(c->getX(), 100);
    EXPECT_EQ(row.mComponent.getWidth(), 200);
    EXPECT_TRUE(row.mLayout->GetTasks().empty());

    // Showing grows the container at once; the first item never glides.
    row.mItems[1]->setVisible(true);
    EXPECT_EQ(row.mComponent.getWidth(), 300);
    row.Frame(0);
    row.Frame(1000);
    EXPECT_EQ(c->getX(), 200);
    EXPECT_EQ(row.mItems[0]->getX(), 0);
}

TEST(AnimatedLayout, ZeroTimesAndStepCountsEndTheMoveAtOnce)
{
    Moving<ui::AnimatedLayout> row("animated-layout",
                                   kThreeItems.substr(0, kThreeItems.size() - 2) + " time-ms=\"0\" nb-step=\"0\"/>");
    EXPECT_EQ(row.mLayout->GetDuration(), 0);
    EXPECT_EQ(row.mLayout->GetStepCount(), 0);
    row.mItems[1]->setVisible(false);
    row.Frame(0);
    EXPECT_EQ(row.mItems[2]->getX(), 100);
    EXPECT_EQ(row.mComponent.getWidth(), 200);
    EXPECT_TRUE(row.mLayout->GetTasks().empty());

    // Hiding the last item moves nothing: the container still shrinks.
    row.mItems[2]->setVisible(false);
    EXPECT_EQ(row.mComponent.getWidth(), 100);
}

TEST(ComponentAnimator, AnItemTogglesBetweenItsPointsAndTurnsAroundMidMove)
{
    Moving<ui::ComponentAnimator> animator(
        "component-animator", "<smartcomponent title=\"A\" time-ms=\"400\" nb-step=\"8\" initial-pos-x=\"0\" "
                              "initial-pos-y=\"0\" final-pos-x=\"0.5\" final-pos-y=\"0.5\"/>");
    auto* a = animator.mItems[0];
    a->setBounds(0, 0, 20, 20);
    CallSlot<void()>(*animator.mLayout, "animate");
    animator.Frame(0);
    animator.Frame(200);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(75, 10));
    // Turned back half-way: it goes back from where it is.
    CallSlot<void()>(*animator.mLayout, "animate");
    animator.Frame(100);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(37, 5));
    animator.Frame(200);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(0, 0));
    EXPECT_TRUE(animator.mLayout->GetTasks().empty());
    CallSlot<void()>(*animator.mLayout, "animate");
    animator.Frame(0);
    animator.Frame(401);
    EXPECT_EQ(a->getPosition(), juce::Point<int>(150, 20));
}

TEST(ComponentAnimator, TheLayoutMoveSkipsHiddenItemsAndLogsEachVisibleOne)
{
    Moving<ui::ComponentAnimator> animator("component-animator", kThreeItems);
    animator.mItems[1]->setBounds(100, 0, 40, 40);
    animator.mItems[1]->setVisible(false);
    animator.mItems[2]->setBounds(140, 0, 50, 40);
    LogCapture log("gui error\n");
    animator.mLayout->AnimateLayout();
    animator.Frame(0);
    animator.Frame(600);
    EXPECT_EQ(animator.mItems[0]->getX(), 0);
    EXPECT_EQ(animator.mItems[1]->getX(), 100);
    EXPECT_EQ(animator.mItems[2]->getX(), 100);
    ASSERT_EQ(log.mMessages.size(), 2u);
    EXPECT_NE(log.mMessages[0].find("update width of layout 100 by adding component A"), std::string::npos);
    EXPECT_NE(log.mMessages[1].find("update width of layout 150 by adding component C"), std::string::npos);

    DUI::UIBuilderContext context;
    uitest::XmlFragment bad("<component-animator title=\"m\"><item/></component-animator>");
    EXPECT_THROW(ui::ComponentAnimator::Create(bad.Node(), "m", context), Norvane::CException);
}
