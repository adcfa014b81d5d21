// Parameter-driven layouts and the relative positioner, on components laid out headless.
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A 400 x 300 parent "Parent" holding "A", "B" and "C" (40 x 20) and "P" (50 x 31); "R" (80 x 40
// at 60, 100) beside them. Parameter p5 has three items; the constant W is 220.
struct Layouts
{
    // mContext holds plain pointers to the members of this object, so a fixture stays where it was
    // made: each test builds one and passes it on by reference only.
    Layouts()
    {
        mContext = wiringtest::MakeContext(mBank);
        mContext.mNumericConstants["W"] = 220.0;
        // With three items p5 counts as discrete, and a positionner on it needs exactly three
        // entries in its layouts list. p6 has no items and serves as the parameter that is
        // refused.
        mBank.mParams[5].mItems = 3;
        mBank.mParams[6].mItems = 0;
        mParent.setBounds(0, 0, 400, 300);
        for (DUI::SmartComponent* child : {&mA, &mB, &mC})
        {
            mParent.addAndMakeVisible(child);
            child->setBounds(0, 0, 40, 20);
        }
        // The odd height of P is deliberate: half of 31 is 15.5, so an offset of 0.5 shows how the
        // positioner rounds.
        mParent.addAndMakeVisible(mP);
        mP.setBounds(0, 0, 50, 31);
        mParent.addAndMakeVisible(mR);
        mR.setBounds(60, 100, 80, 40);
        // The XML attributes name components by these keys, so each key must equal the name the
        // component was built with.
        for (DUI::SmartComponent* component : {&mParent, &mA, &mB, &mC, &mP, &mR})
            mContext.mComponents[component->getName().toStdString()] = component;
        // Orphan can be found by name but is never added to a parent, which separates "not found"
        // from "has no size to take a fraction of".
        mContext.mComponents["Orphan"] = &mOrphan;
    }

    // Builds an action from its XML and hands its ownership to the caller. The fragment is kept in
    // mXml, so the node outlives the call to Create, but the next Build on the same fixture
    // replaces it.
    template <typename Action>
    std::unique_ptr<Action> Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        return std::unique_ptr<Action>(Action::Create(mXml->Node(), "x", mContext));
    }
    // Runs a build only for its failure and returns the error text. An action that does get built
    // is destroyed at once.
    template <typename Action>
    std::string Error(const std::string& inXml)
    {
        return wiringtest::BuildError([&] { Build<Action>(inXml); });
    }

    wiringtest::Bank mBank;
    DUI::UIBuilderContext mContext;
    // Declared before its children and so destroyed after them; a juce::Component takes itself out
    // of its parent when it dies. The tests declare their actions after the fixture, so those go
    // first, while the components they listen to still exist.
    DUI::SmartComponent mParent{"Parent"};
    DUI::SmartComponent mA{"A"};
    DUI::SmartComponent mB{"B"};
    DUI::SmartComponent mC{"C"};
    DUI::SmartComponent mP{"P"};
    DUI::SmartComponent mR{"R"};
    DUI::SmartComponent mOrphan{"Orphan"};
    std::unique_ptr<uitest::XmlFragment> mXml;
};

// With W = 220 the x of A in "wide" is (220 - 20) / 2 = 100. The layouts list maps the items of p5
// in order: item 0 is narrow, items 1 and 2 are both wide.
const std::string kLayouts = "<positionner title='x' parent='Parent' param='p5'>"
                             "<layout name='wide'><component name='A' x='(W - 20) / 2' y='150'/>"
                             "<component name='B' x='0' y='0' hide='1'/></layout>"
                             "<layout name='narrow'><component name='A' x='0' y='30'/>"
                             "<component name='C' x='100' y='75' hide='1'/></layout>"
                             "<layouts><item name='narrow'/><item name='wide'/><item name='wide'/></layouts>"
                             "</positionner>";

} // namespace

// Checks that a position given in pixels is stored as a fraction of the parent's size at build
// time, and is then applied again on each change of the parameter or of the parent's size.
TEST(Positionner, LayoutsFollowTheItemAndTheParentsSize)
{
    Layouts fixture;
    auto action = fixture.Build<ui::Positionner>(kLayouts);
    // Layouts and placements keep the order of the XML, so this is A in "wide": 100 / 400 = 0.25
    // and 150 / 300 = 0.5.
    const ui::Positionner::Placement& a = action->GetLayouts()[0].mPlacements[0];
    EXPECT_FLOAT_EQ(a.mRelativeX, 0.25f);
    EXPECT_FLOAT_EQ(a.mRelativeY, 0.5f);

    struct Step
    {
        float mValue;   // the parameter's value (-1: the parent is resized to 800 x 600 instead)
        int mAx, mAy;
        bool mBVisible, mCVisible;
    };
    // The steps build on each other and can't be reordered: visibility carries over from one to
    // the next, and the last two run on the enlarged parent. There A goes to 0.25 * 800 = 200 and
    // 0.5 * 600 = 300, then with narrow to 30 / 300 * 600 = 60.
    const Step steps[] = {
        {0.0f, 0, 30, true, false},     // narrow: C hidden, B as it was
        {0.5f, 100, 150, false, false}, // wide: B hidden, C left as narrow left it
        {1.0f, 100, 150, false, false}, // the last item, read as item 2: wide again
        {-1.0f, 200, 300, false, false}, // a resize of the parent places A again
        {0.0f, 0, 60, false, false},
    };
    for (const Step& step : steps)
    {
        // No parameter change is sent in this case, so the new position can only come from the
        // resize.
        if (step.mValue < 0.0f)
            fixture.mParent.setSize(800, 600);
        else
            fixture.mBank.Change(5, step.mValue);
        // Only the position scales with the parent; the width of A must still be 40 after the
        // parent has doubled.
        EXPECT_EQ(fixture.mA.getPosition(), juce::Point<int>(step.mAx, step.mAy)) << step.mValue;
        EXPECT_EQ(fixture.mA.getWidth(), 40);
        EXPECT_EQ(fixture.mB.isVisible(), step.mBVisible) << step.mValue;
        EXPECT_EQ(fixture.mC.isVisible(), step.mCVisible) << step.mValue;
    }
    // C has been hidden since the first step, yet the last narrow layout still moved it: hiding a
    // component doesn't exempt it from being placed.
    EXPECT_EQ(fixture.mC.getPosition(), juce::Point<int>(200, 150)); // 100 / 400 and 75 / 300 of 800 x 600
}

// Each description has a fault that must stop the build with exactly this text. Several cases
// leave out the layouts list as well and still expect the earlier error, which fixes the order of
// the checks: parent, then the layouts with their components, then the list.
TEST(Positionner, ABadDescriptionIsRefused)
{
    struct Case
    {
        std::string mXml;
        const char* mError;
    };
    // Three entries, to match the three items of p5, so that the list itself is not what fails.
    const std::string order3 = "<layouts><item name='l'/><item name='l'/><item name='l'/></layouts>";
    const Case cases[] = {
        {"<positionner title='x' param='p5'>" + order3 + "</positionner>", "Attribute (parent) required not defined"},
        {"<positionner title='x' parent='Nobody' param='p5'/>", "x: Component Nobody not found."},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'/><layout name='l'/></positionner>",
         "[Positionner] x - layout l already found"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'><component name='A' x='1' y='1'/>"
         "<component name='A' x='1' y='1'/></layout></positionner>",
         "[Positionner] x - layout l - component A already found"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'><component name='Z' x='1' y='1'/>"
         "</layout></positionner>",
         "Component Z not found for Positionner x"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'><component name='A' y='1'/>"
         "</layout></positionner>",
         "Attribute (x) required not defined"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'/></positionner>",
         "Node (layouts) required not defined "},
        {"<positionner title='x' parent='Parent' param='p6'><layout name='l'/>" + order3 + "</positionner>",
         "[Positionner] x : associated parameter should be discrete"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'/>"
         "<layouts><item name='l'/><item name='l'/></layouts></positionner>",
         "[Positionner] x : expected 3 layouts children"},
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'/>"
         "<layouts><item name='l'/><item name='m'/><item name='l'/></layouts></positionner>",
         "[Positionner] x - layout m not found"},
        // No size to take a fraction of: a component without a parent, or a parent of no width.
        {"<positionner title='x' parent='Parent' param='p5'><layout name='l'><component name='Orphan' x='1' y='1'/>"
         "</layout>" + order3 + "</positionner>",
         "[Positionner] x - layout l - component Orphan has no parent with a size"},
    };
    for (const Case& c : cases)
    {
        // A fresh fixture for each case keeps one failed build from influencing the next.
        Layouts fixture;
        EXPECT_EQ(fixture.Error<ui::Positionner>(c.mXml), c.mError) << c.mXml;
    }
    // The parent has a height but no width, so the fraction for x would divide by zero. The first
    // placement of the first layout, A in "wide", is the one reported.
    Layouts empty;
    empty.mParent.setSize(0, 300);
    EXPECT_EQ(empty.Error<ui::Positionner>(kLayouts), "[Positionner] x - layout wide - component A has no parent with a size");
}

// Covers the four directions with and without an offset or size adaption, starting from P at (0,
// 0) with 50 x 31 and R at (60, 100) with 80 x 40.
TEST(RelativePositionner, RulesPlaceTheComponentBesideItsReference)
{
    struct Case
    {
        const char* mRule;
        juce::Rectangle<int> mBounds;
    };
    // A plain offset is a fraction of P's own size: -1 below R gives 140 - 31 = 109. Without
    // adapt_size the other axis is left alone, so P keeps x = 0 above or below R and y = 0 beside
    // it. With adapt_size P also takes R's position and size on that axis, as in x = 60 and width
    // 80 below it.
    const Case cases[] = {
        {"direction='top' offset='0.5'", {0, 85, 50, 31}}, // 100 - 31 + floor(15.5 + 0.5)
        {"direction='bottom' offset='0px'", {0, 140, 50, 31}},
        {"direction='left'", {10, 0, 50, 31}},
        {"direction='right' adapt_size='1'", {140, 100, 50, 40}},
        {"direction='bottom' offset='-1' adapt_size='1'", {60, 109, 80, 31}},
    };
    for (const Case& c : cases)
    {
        Layouts fixture;
        auto action = fixture.Build<ui::RelativePositionner>(
            std::string("<relative-positionner title='x' comp='P' reference_comp='R' ") + c.mRule + "/>");
        action->InitAfterAllGUILoaded(nullptr);
        EXPECT_EQ(fixture.mP.getBounds(), c.mBounds) << c.mRule;
    }
}

// The first condition that holds supplies the rule, and the choice is made again when a watched
// component changes, without any call from the test.
TEST(RelativePositionner, VisibilityAndConditionsChooseTheRule)
{
    Layouts fixture;
    // Above R while C shows, else below A; the element's own rule attributes are not read.
    auto action = fixture.Build<ui::RelativePositionner>(
        "<relative-positionner title='x' comp='P' reference_comp='B' direction='left'>"
        "<condition reference_comp='R' direction='top' offset='0.5' if_comp='C'/>"
        "<condition reference_comp='A' direction='bottom'/></relative-positionner>");
    // The bottom edge of A is now at 10 + 20 = 30, which can't be confused with the 85 that the
    // rule for R gives.
    fixture.mA.setBounds(200, 10, 40, 20);
    action->InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 85));
    // Hiding C makes the first condition fail, so the second rule takes over and puts P below A.
    fixture.mC.setVisible(false);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 30));
    fixture.mC.setVisible(true);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 85));

    // Adapting the visibility: hidden with R and not moved, shown and moved with it.
    fixture.mR.setVisible(false);
    EXPECT_FALSE(fixture.mP.isVisible());
    fixture.mR.setTopLeftPosition(60, 200);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 85));
    // Showing R makes up for the move that was skipped while it was hidden: 200 - 31 + 16 = 185.
    fixture.mR.setVisible(true);
    EXPECT_TRUE(fixture.mP.isVisible());
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 185));

    // The slot places it too; once a listened component is gone the action stops.
    fixture.mP.setTopLeftPosition(0, 0);
    // The cast only works for the exact function type stored in the slot; boost::any_cast throws
    // on any other.
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(action->GetSlot("reposition", entry));
    boost::any_cast<std::function<void()>>(entry.mValue)();
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(0, 185));
    {
        // This component must die before the action that follows it. The swap moves that action
        // out to the outer variable, while the first action ends up in follower and is destroyed
        // with the block, just before the component.
        DUI::SmartComponent gone("Gone");
        gone.setBounds(0, 0, 10, 10);
        fixture.mContext.mComponents["Gone"] = &gone;
        auto follower = fixture.Build<ui::RelativePositionner>(
            "<relative-positionner title='y' comp='A' reference_comp='Gone' direction='right'/>");
        // The context would otherwise keep a pointer to a component that no longer exists after
        // the block.
        fixture.mContext.mComponents.erase("Gone");
        action.swap(follower);
    }
    EXPECT_TRUE(action->IsStopped());
    // A stopped action can still be called; its reference no longer exists, so the call must not
    // touch it.
    action->Reposition();
}

// A rule that names no reference (and nothing that places) builds: while its condition holds it
// keeps the component where it is, and no later rule moves it.
TEST(RelativePositionner, ARuleWithoutAReferenceHoldsTheComponent)
{
    Layouts fixture;
    // A start away from the origin makes an unwanted move visible on both axes.
    fixture.mP.setTopLeftPosition(7, 9);
    auto action = fixture.Build<ui::RelativePositionner>(
        "<relative-positionner title='x' comp='P'><condition if_comp='C'/>"
        "<condition reference_comp='R' direction='bottom'/></relative-positionner>");
    action->InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(7, 9));
    fixture.mC.setVisible(false);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(7, 140));
    // P is moved by hand while the second rule is in force. When C shows again P stays at (3, 4)
    // instead of returning to (7, 9), so the holding rule leaves it in place and restores no
    // remembered position.
    fixture.mP.setTopLeftPosition(3, 4);
    fixture.mC.setVisible(true);
    EXPECT_EQ(fixture.mP.getPosition(), juce::Point<int>(3, 4));

    // Here the element's own attributes form the single rule. Neither the first placement nor an
    // explicit Reposition may move A, and with no reference to follow it also stays visible.
    auto lone = fixture.Build<ui::RelativePositionner>("<relative-positionner title='y' comp='A'/>");
    fixture.mA.setTopLeftPosition(11, 12);
    lone->InitAfterAllGUILoaded(nullptr);
    lone->Reposition();
    EXPECT_EQ(fixture.mA.getPosition(), juce::Point<int>(11, 12));
    EXPECT_TRUE(fixture.mA.isVisible());
}

// Names are looked up at build time, in the element as well as in its conditions. A missing
// reference only counts as an error once the rule has a direction or an offset that needs one.
TEST(RelativePositionner, ABadRuleIsRefused)
{
    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    // Direction names are case-sensitive, so 'Top' is unknown although 'top' is accepted.
    const Case cases[] = {
        {"<relative-positionner title='x' reference_comp='R'/>", "Attribute (comp) required not defined"},
        {"<relative-positionner title='x' comp='Z' reference_comp='R'/>", "Component Z not found for Positionner x"},
        {"<relative-positionner title='x' comp='P' reference_comp='Z'/>", "Component Z not found for Positionner x"},
        {"<relative-positionner title='x' comp='P' reference_comp='R' if_comp='Z'/>",
         "Component Z not found for Positionner x"},
        {"<relative-positionner title='x' comp='P' reference_comp='R' direction='Top'/>",
         "Direction Top unknown for Positionner x"},
        {"<relative-positionner title='x' comp='P' direction='top'/>", "reference_comp is mandatory for repositionner x"},
        {"<relative-positionner title='x' comp='P'><condition if_comp='C' offset='1'/></relative-positionner>",
         "reference_comp is mandatory for repositionner x"},
        {"<relative-positionner title='x' comp='P'><condition if_comp='Z'/></relative-positionner>",
         "Component Z not found for Positionner x"},
    };
    for (const Case& c : cases)
    {
        Layouts fixture;
        EXPECT_EQ(fixture.Error<ui::RelativePositionner>(c.mXml), c.mError) << c.mXml;
    }
    Layouts fixture;
    const std::string error = fixture.Error<ui::RelativePositionner>(
        "<relative-positionner title='x' comp='P' reference_comp='R' adapt_size='2'/>");
    // Only the failure is checked here; the wording of the message is left open.
    EXPECT_NE(error, "no error");
}
