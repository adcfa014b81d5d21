// The cable panel: routing from the parameters, building checks, patching by drag (one undo step
// per drag) and by the connection menus; the stackable jacks' bookkeeping and ring.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "FactoryTestSupport.h"
#include "Preset/UndoSystem.h"
#include "PresetManagerTestSupport.h"
#include "UITestSupport.h"
#include "widgets/cables/CableManager.h"
#include "widgets/cables/StackableCableJacks.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Each colour is dominated by one channel (red 224 against blue 32, and the reverse), so a probed
// pixel can be told apart by comparing channels even after blending.
const juce::Colour kRed(0xffe02020u);
const juce::Colour kBlue(0xff2040e0u);

// An undo history with a clock that moves a second per change, so that only transactions group.
struct UndoManager : PresetManagerTests::TestManager
{
    // The clock captures this, and mNow is declared before mHistory so that it is already
    // initialised when the history is built. Reading the clock moves it on by 1,000,000,000.
    UndoManager() : mHistory([this] { return mNow += 1'000'000'000; }) {}
    IUndoSystem* GetUndoSystem() override { return &mHistory; }
    int64_t mNow = 0;
    UndoSystem mHistory;
};

// Every write goes into the undo history, as the edit controller records it.
struct UndoableController : boundtest::Controller
{
    // Keeps only a reference to the history, which must therefore outlive the controller.
    UndoableController(int32_t inId, boundtest::Parameter& inParameter, DUI::IViewControlled* inOwner,
                       UndoSystem& inHistory)
        : Controller(inId, inParameter, inOwner), mHistory(inHistory)
    {
    }
    void SetValue(float inValue, bool inNotify) override
    {
        // Read before the base class is called below, because the undo step has to restore the old
        // value.
        const float before = mParameter.mValue;
        // The lambdas capture the parameter and not this controller, so a recorded step does not
        // depend on the controller still existing.
        boundtest::Parameter* parameter = &mParameter;
        // Each lambda assigns and then returns true through the comma operator. Undo and redo set
        // mValue directly, bypassing SetValue, so replaying a step records no new one, and the
        // panel is not told to refresh either.
        mHistory.AddLambdaChange([parameter, inValue] { return parameter->mValue = inValue, true; },
                                 [parameter, before] { return parameter->mValue = before, true; }, "cable");
        Controller::SetValue(inValue, inNotify);
    }
    UndoSystem& mHistory;
};

// Hands the panel controllers that record into one shared history. Both that history and the
// parameters are held by reference, so the generator has to outlive the panels built on it.
struct UndoGenerator : boundtest::Generator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inOwner) override
    {
        // Looked up with find, not operator[], so that asking for an unknown id gives a null
        // controller instead of quietly creating a parameter.
        const auto found = mParameters.find(inId);
        if (found == mParameters.end())
            return nullptr;
        return std::make_unique<UndoableController>(inId, found->second, inOwner, mManager.mHistory);
    }
    IPresetManager* GetPresetManager() override { return &mManager; }
    Norvane::JuceNorvaneLib::DeclarativeUI::IUndoSystem* GetUndoSystem() override
    {
        return GetPresetManager() ? GetPresetManager()->GetUndoSystem() : nullptr;
    }
    UndoManager mManager;
};

// Two inputs bound to parameters 1 and 2 over the items "none", "A", "B" (none-index 0), three
// output jacks standing for them: "Patch Out 1" for "none", "Patch Out 2" (red) for "A",
// "Patch Out 3" (blue) for "B".
class CablePanelTest : public ::testing::Test
{
protected:
    CablePanelTest()
    {
        uitest::EnsureJuceGui();
        for (int32_t id : {1, 2})
        {
            // Three items put the normalised values at 0, 0.5 and 1, which is what the tests
            // compare against.
            mGenerator.mParameters[id].mItems = {"none", "A", "B"};
            mGenerator.mParameters[id].mName = "Input " + std::to_string(id);
        }
    }

    // inTargets creates one output jack per entry, while inNbOutputs is the count declared to the
    // panel. They are separate so that a test can make them disagree and see the panel refuse, in
    // which case this throws instead of returning.
    std::unique_ptr<CableManager> MakePanel(std::vector<std::string> inTargets = {"none", "A", "B"},
                                            int inNbOutputs = 3)
    {
        auto panel = std::make_unique<CableManager>("Patch", &mGenerator, std::vector<int32_t>{1, 2}, 2, inNbOutputs, 0,
                                                    CableParameters());
        panel->setBounds(0, 0, 300, 200);
        // The panel reads its time from mNow, which stays at 0 unless a test moves it, so nothing
        // depends on real elapsed time.
        panel->SetClock([this] { return mNow; });
        // The inputs sit in a row of their own, as they may anywhere below the panel.
        auto* row = new DUI::SmartComponent("Inputs");
        row->setBounds(0, 0, 60, 200);
        for (int i = 1; i <= 2; ++i)
        {
            // Both inputs leave their none index at -1, which falls back on the panel's 0. Only
            // input 2 has a bypass index, 1, meaning "A".
            auto* input = new CableInput("Patch In " + std::to_string(i), i, -1, i == 2 ? 1 : -1);
            // The centres land at (20, 30) for input 1 and (20, 130) for input 2, since the row
            // sits at the panel's origin.
            input->setBounds(10, 20 + 100 * (i - 1), 20, 20);
            input->setVisible(true);
            row->RegisterChild(input);
        }
        row->setVisible(true);
        panel->RegisterChild(row);
        const juce::Colour colours[] = {juce::Colours::grey, kRed, kBlue, kBlue};
        for (size_t j = 0; j < inTargets.size(); ++j)
        {
            // The colour index is capped at 3, so a fourth jack or any later one reuses the last
            // colour instead of reading past the array.
            auto* output =
                new CableOutput("Patch Out " + std::to_string(j + 1), inTargets[j], colours[std::min<size_t>(j, 3)]);
            // The output centres are at x 250 and y 30, 90 and 150, 60 pixels apart.
            output->setBounds(240, 20 + 60 * static_cast<int>(j), 20, 20);
            output->setVisible(true);
            panel->RegisterChild(output);
        }
        // Comes after all the jacks are registered, since the panel has to find them to match them
        // with its inputs and output list.
        panel->UpdateAfterChildrenLoading();
        return panel;
    }
    float Value(int32_t inId) { return mGenerator.mParameters[inId].mValue; }
    // Puts an input on an item as a change from outside the panel would: the value is set
    // directly, so it leaves no undo step, then the panel is told to follow. Index 1 becomes 0.5
    // and index 2 becomes 1.
    void Plug(CableManager& ioPanel, int32_t inId, int inIndex)
    {
        mGenerator.mParameters[inId].mValue = static_cast<float>(inIndex) / 2.0f;
        ioPanel.UpdateViewFromModel(inId);
    }
    // The search is asked to go below the direct children, because the inputs sit inside the row.
    // The result is dereferenced unchecked, so the name must exist.
    static DUI::SmartComponent& Jack(CableManager& inPanel, const std::string& inName)
    {
        return *inPanel.GetChildComponent("Patch " + inName, true);
    }
    // A left-button drag from the centre of one jack to the centre of another, then the release.
    static void Drag(CableManager& ioPanel, const std::string& inFrom, const std::string& inTo)
    {
        DUI::SmartComponent& from = Jack(ioPanel, inFrom);
        DUI::SmartComponent& to = Jack(ioPanel, inTo);
        // Every event goes to the jack the drag began on, as JUCE does while a button is held, so
        // the target's centre is expressed in that jack's coordinates. From "In 1" to "In 2" it is
        // (10, 110).
        const auto target = from.getLocalPoint(&to, juce::Point<int>(10, 10)).toFloat();
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        // Still inside the 20 x 20 source jack: this first move starts the drag. The next one is
        // halfway and the last is over the target, so the panel sees a path and not a jump.
        from.mouseDrag(uitest::EventAt(from, 12.0f, 12.0f, left));
        from.mouseDrag(uitest::EventAt(from, target.x / 2.0f, target.y / 2.0f, left));
        from.mouseDrag(uitest::EventAt(from, target.x, target.y, left));
        from.mouseUp(uitest::EventAt(from, target.x, target.y));
    }
    // The items of a menu as "id:text" ("-" a separator, "#text" a header, "[sub]" a submenu with
    // its items, "x" a disabled entry and "*" a ticked one).
    static std::vector<std::string> Items(const juce::PopupMenu& inMenu)
    {
        std::vector<std::string> items;
        // The iterator stays on one level; submenus are expanded by the recursive call below. The
        // tick mark comes before the disabled mark, so an entry with both would end in "*x".
        for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            if (item.isSeparator)
                items.push_back("-");
            else if (item.isSectionHeader)
                items.push_back("#" + item.text.toStdString());
            else if (item.subMenu)
            {
                std::string text = "[" + item.text.toStdString() + (item.isTicked ? "*" : "") +
                                   (item.isEnabled ? "" : "x") + ":";
                for (const std::string& sub : Items(*item.subMenu))
                    text += " " + sub;
                items.push_back(text + "]");
            }
            else
                items.push_back(std::to_string(item.itemID) + ":" + item.text.toStdString() +
                                (item.isTicked ? "*" : "") + (item.isEnabled ? "" : "x"));
        }
        return items;
    }

    UndoGenerator mGenerator;
    int mNow = 0;
};

} // namespace

TEST_F(CablePanelTest, AnInputShowsItsCableInTheColourOfItsOutputOnlyWhilePluggedIntoAJack)
{
    // The parameters are untouched here, so both inputs start on item 0.
    auto panel = MakePanel();
    EXPECT_FALSE(panel->GetCable(0)->GetStyle().isVisible()) << "index 0 is none";

    Plug(*panel, 1, 1);
    CableStyle& style = panel->GetCable(0)->GetStyle();
    ASSERT_TRUE(style.isVisible());
    EXPECT_EQ(style.GetThickness(), 20) << "the first input's width";
    // The rope hangs from the input's centre to the output's, both in the panel's coordinates.
    EXPECT_EQ(style.GetDrawnPoints().front(), juce::Point<int>(20, 30));
    // "A" is "Patch Out 2", whose centre is 240 + 10 across and 20 + 60 + 10 down.
    EXPECT_EQ(style.GetDrawnPoints().back(), juce::Point<int>(250, 90));
    // The rope hangs, so a point is taken from the drawn list itself and not computed on the
    // straight line between the jacks.
    const juce::Point<int> middle = style.GetDrawnPoints()[20];
    const juce::Colour drawn = uitest::Probe(*panel, middle.x, middle.y);
    EXPECT_GT(drawn.getRed(), drawn.getBlue() + 60) << drawn.toDisplayString(true);

    Plug(*panel, 1, 2);
    // The points are read again because the rope now ends at another jack, and the old point may
    // no longer lie on it.
    const juce::Point<int> blue = style.GetDrawnPoints()[20];
    const juce::Colour redrawn = uitest::Probe(*panel, blue.x, blue.y);
    EXPECT_GT(redrawn.getBlue(), redrawn.getRed() + 60) << redrawn.toDisplayString(true);

    Jack(*panel, "Out 3").setVisible(false); // the panel is not showing: nothing is unplugged
    EXPECT_EQ(Value(1), 1.0f);
    // Cables count from 0 while parameter ids start at 1, so cable 0 belongs to parameter 1.
    panel->UpdateCable(0);
    EXPECT_FALSE(style.isVisible()) << "a hidden output draws no cable";
}

TEST_F(CablePanelTest, BuildingRefusesWhatTheOutputListCannotHold)
{
    EXPECT_NO_THROW(MakePanel());
    const struct
    {
        // In turn: "B" is item 2 but only items 0 and 1 are declared; "C" is not an item of the
        // parameters; three outputs are declared but only two jacks exist.
        std::vector<std::string> mTargets;
        int mNbOutputs;
        const char* mMessage;
    } cases[] = {
        {{"none", "B"}, 2, "Target : B, for cable ouput: Patch Out 2 is item 2, beyond nb-outputs 2"},
        {{"none", "A", "C"}, 3, "Target : C, for cable ouput: Patch Out 3 not found in the cable manager out target list"},
        {{"none", "A"}, 3, "Cable output not found: Patch Out 3"},
    };
    for (const auto& c : cases)
    {
        try
        {
            MakePanel(c.mTargets, c.mNbOutputs);
            // Reached only if nothing was thrown. An exception of another type passes the catch
            // and fails the test as well.
            ADD_FAILURE() << c.mMessage;
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
    try
    {
        // Two parameter ids against a declared count of three inputs; the constructor itself
        // refuses this, before any jack is registered.
        CableManager("Patch", &mGenerator, {1, 2}, 3, 3, 0, CableParameters());
        ADD_FAILURE() << "three inputs over two parameters";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_NE(std::string(e.what()).find("The number of cable inputs does not match the number of parameters"),
                  std::string::npos);
    }
}

TEST_F(CablePanelTest, AnIndexWithNoJackDrawsNothingAndDragsWithoutOne)
{
    // Two jacks for "A": entry 2 ("B") of the output list holds none.
    auto panel = MakePanel({"none", "A", "A"});
    // Index 2 is "B". The count of three jacks is met, but the third one stands for "A" again.
    Plug(*panel, 1, 2);
    EXPECT_FALSE(panel->GetCable(0)->GetStyle().isVisible());

    // Dragging out of that input starts a new cable from it (nothing is carried) and unplugs it.
    DUI::SmartComponent& input = Jack(*panel, "In 1");
    input.mouseDrag(uitest::EventAt(input, 12.0f, 12.0f, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier)));
    EXPECT_EQ(panel->GetDragState(), 1);
    EXPECT_TRUE(panel->GetDragCable().GetStyle().isVisible());
    // The input is unplugged as soon as the drag starts, not when the button is released.
    EXPECT_EQ(Value(1), 0.0f);
    // Released on the jack it came from, so no connection is made and the drag cable goes away.
    input.mouseUp(uitest::EventAt(input, 12.0f, 12.0f));
    EXPECT_EQ(panel->GetDragState(), 0);
    EXPECT_FALSE(panel->GetDragCable().GetStyle().isVisible());
}

TEST_F(CablePanelTest, MovingAConnectionToTheOtherInputIsOneUndoStep)
{
    auto panel = MakePanel();
    Plug(*panel, 1, 1);
    UndoSystem& history = mGenerator.mManager.mHistory;
    const int before = history.GetNbTransactions();

    // This takes two writes, input 1 to 0 as the drag starts and input 2 to 0.5 on the drop, which
    // must share one transaction.
    Drag(*panel, "In 1", "In 2");
    EXPECT_EQ(Value(1), 0.0f);
    EXPECT_EQ(Value(2), 0.5f) << "input 2 now takes A";
    EXPECT_TRUE(panel->GetCable(1)->GetStyle().isVisible());
    EXPECT_FALSE(panel->GetCable(0)->GetStyle().isVisible());
    EXPECT_EQ(history.GetNbTransactions(), before + 1);
    // A transaction left open would draw later, unrelated changes into this step.
    EXPECT_FALSE(history.IsInTransaction());
    // No jack may keep the highlight it was given during the drag.
    for (const std::string& jack : {"In 1", "In 2", "Out 1", "Out 2", "Out 3"})
        EXPECT_FALSE(Jack(*panel, jack).mBorder) << jack;

    // One undo has to revert both parameters; with two steps, input 1 would still be at 0 here.
    history.Undo();
    EXPECT_EQ(Value(1), 0.5f);
    EXPECT_EQ(Value(2), 0.0f);

    // Out of an output onto an input, and from an unplugged input onto an output: one step each.
    Drag(*panel, "Out 3", "In 2");
    EXPECT_EQ(Value(2), 1.0f);
    Drag(*panel, "In 2", "Out 2");
    EXPECT_EQ(Value(2), 0.0f) << "input 2 carried B and was dropped on an output, not an input";
    // Counted afresh, as the two drags above have added steps of their own.
    const int step = history.GetNbTransactions();
    Drag(*panel, "In 1", "Out 1");
    EXPECT_EQ(history.GetNbTransactions(), step + 1);
}

TEST_F(CablePanelTest, TheOutputMenuOffersRemoveConnectionsOnlyWhileSomethingIsPluggedIn)
{
    auto panel = MakePanel();
    // The order lists input indices, and each entry's menu id is 10 plus its index, hence 10 and
    // 11 below.
    panel->AddInputSubMenu("Inputs", "0_1");
    std::vector<std::pair<std::vector<std::string>, std::function<void(int)>>> shown;
    // Nothing is displayed: the launcher keeps the menu's content and its completion callback, so
    // the test can choose an entry whenever it likes.
    panel->SetMenuLauncher([&](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options&,
                               std::function<void(int)> inDone) { shown.emplace_back(Items(inMenu), inDone); });
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    DUI::SmartComponent& output = Jack(*panel, "Out 2");

    output.mouseUp(uitest::EventAt(output, 5.0f, 5.0f, right));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, (std::vector<std::string>{"#A", "[Inputs: 10:Input 1 11:Input 2]"}));

    // 11 means input index 1, which is parameter 2; it receives the clicked output's item, 1 of 0
    // to 2, so 0.5.
    shown[0].second(11); // plug input 2 into A from the menu, later
    EXPECT_EQ(Value(2), 0.5f);
    // Both inputs are now on "A", so that the removal below has to clear more than one.
    Plug(*panel, 1, 1);
    output.mouseUp(uitest::EventAt(output, 5.0f, 5.0f, right));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].first,
              (std::vector<std::string>{"#A", "[Inputs: 10:Input 1 11:Input 2]", "-", "2:Remove Connections"}));
    shown[1].second(2);
    EXPECT_EQ(Value(1), 0.0f);
    EXPECT_EQ(Value(2), 0.0f);

    output.mouseUp(uitest::EventAt(output, 5.0f, 5.0f)); // a left click shows nothing
    EXPECT_EQ(shown.size(), 2u);
    panel.reset();
    // Had the callback still acted, 11 would have set parameter 2 to 0.5 again.
    shown[1].second(11); // a result after the panel is gone does nothing
    EXPECT_EQ(Value(2), 0.0f);
}

TEST_F(CablePanelTest, TheInputMenuTicksTheCurrentOutputAndUnplugsWithinTheParameter)
{
    auto panel = MakePanel();
    // Lists items 1 and 2 only, giving ids 11 and 12; "none" is not offered as an entry.
    panel->AddOutputSubMenu("Outputs", "1_2");
    const struct
    {
        int mIndex;
        int mInput;
        // The submenu's title is ticked along with the entry inside it. The bypass entry shows for
        // input 2 at none and is gone once that input is on "B".
        std::vector<std::string> mItems;
    } cases[] = {
        {1, 0, {"#Input 1", "[Outputs*: 11:A* 12:B]", "-", "2:Remove Connection"}},
        {0, 0, {"#Input 1", "[Outputs: 11:A 12:B]", "-", "2:Remove Connection"}},
        // Input 2 has a bypass index and sits at none.
        {0, 1, {"#Input 2", "[Outputs: 11:A 12:B]", "-", "2:Remove Connection", "1:Bypass Default Connection"}},
        {2, 1, {"#Input 2", "[Outputs*: 11:A 12:B*]", "-", "2:Remove Connection"}},
    };
    for (const auto& c : cases)
    {
        Plug(*panel, c.mInput + 1, c.mIndex);
        EXPECT_EQ(Items(panel->BuildInputMenu(c.mInput)), c.mItems) << c.mIndex << " " << c.mInput;
    }

    // The default none index (-1) of the input unplugs it at the panel's, never below 0.
    Plug(*panel, 1, 2);
    // Result 2 removes the connection. Using -1 as an index would give -1 / 2 = -0.5, outside the
    // 0 to 1 range checked below.
    panel->HandleInputMenuResult(0, 2);
    // Plug sets the value without a controller, so the last recorded write comes from the menu.
    EXPECT_EQ(mGenerator.mParameters[1].mWrites.back(), 0.0f);
    for (float written : mGenerator.mParameters[1].mWrites)
        EXPECT_TRUE(written >= 0.0f && written <= 1.0f) << written;
    panel->HandleInputMenuResult(1, 1);
    EXPECT_EQ(Value(2), 0.5f) << "the bypass index";
    // 12 - 10 is item 2, written as 2 / 2 = 1.
    panel->HandleInputMenuResult(1, 12);
    EXPECT_EQ(Value(2), 1.0f);
}

TEST_F(CablePanelTest, DisplayOrdersAreChecked)
{
    // Four inputs over three items.
    for (int32_t id : {3, 4})
        mGenerator.mParameters[id].mItems = {"none", "A", "B"};
    // No jacks are registered: the submenu orders are checked against the counts alone. With four
    // inputs and three outputs, a mix-up of the two ranges would show.
    CableManager panel("Bay", &mGenerator, {1, 2, 3, 4}, 4, 3, 0, CableParameters());
    EXPECT_NO_THROW(panel.AddOutputSubMenu("ok", "1_2"));
    EXPECT_NO_THROW(panel.AddInputSubMenu("ok", "3_0"));
    const struct
    {
        // True sends the order to the output submenu, where 3 is already out of range; false sends
        // it to the input submenu, where 3 is still valid and 4 is not.
        bool mOutput;
        const char* mOrder;
        const char* mMessage;
    } cases[] = {
        {true, "1_3", "display-order 1_3 attribute on component Bay out of order for indexParam 3"},
        {true, "0_1_2_0", "display-order 0_1_2_0 attribute on component Bay out of order for indexDisplay 3"},
        {true, "0_1_2_0_1", "display-order 0_1_2_0_1 attribute on component Bay not well formed (idxVstX_idxVstY_...)"},
        {false, "0_4", "display-order 0_4 attribute on component Bay out of order for indexParam 4"},
        {false, "0_-1", "display-order 0_-1 attribute on component Bay out of order for indexParam -1"},
        {false, "0_1_2_3", "display-order 0_1_2_3 attribute on component Bay not well formed (idxVstX_idxVstY_...)"},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.mOutput ? panel.AddOutputSubMenu("t", c.mOrder) : panel.AddInputSubMenu("t", c.mOrder);
            ADD_FAILURE() << c.mOrder;
        }
        catch (const Norvane::CException& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << e.what();
        }
    }
    // Checked apart from the table because a non-numeric entry raises a standard exception, which
    // the CException handler above would not catch.
    EXPECT_THROW(panel.AddInputSubMenu("t", "0_x"), std::invalid_argument);
    // Only the two valid submenus remain, so a refused order leaves nothing behind.
    EXPECT_EQ(panel.GetOutputSubMenus().size(), 1u);
    EXPECT_EQ(panel.GetInputSubMenus().size(), 1u);
}

TEST(CablePanelDisplay, HidingAJackWhileThePanelShowsUnplugsIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    boundtest::Generator generator;
    for (int32_t id : {1, 2})
        generator.mParameters[id].mItems = {"none", "A", "B"};
    CableManager panel("Patch", &generator, {1, 2}, 2, 3, 0, CableParameters());
    for (int i = 1; i <= 2; ++i)
    {
        auto* input = new CableInput("Patch In " + std::to_string(i), i, -1, -1);
        input->setBounds(10, 20 + 100 * (i - 1), 20, 20);
        input->setVisible(true);
        panel.RegisterChild(input);
    }
    const char* targets[] = {"none", "A", "B"};
    for (int j = 0; j < 3; ++j)
    {
        auto* output = new CableOutput("Patch Out " + std::to_string(j + 1), targets[j], kRed);
        output->setBounds(240, 20 + 60 * j, 20, 20);
        output->setVisible(true);
        panel.RegisterChild(output);
    }
    panel.UpdateAfterChildrenLoading();
    // Being on the desktop is what makes the difference here: hiding a jack of a panel that is not
    // showing leaves the parameters alone.
    uitest::ShowOnDesktop(panel, 300, 200);
    // Both inputs go to "A", so hiding that one output has to unplug two of them.
    generator.mParameters[1].mValue = 0.5f;
    generator.mParameters[2].mValue = 0.5f;
    panel.UpdateViewFromModel(1);
    panel.UpdateViewFromModel(2);
    ASSERT_TRUE(panel.GetCable(0)->GetStyle().isShowing());
    // Called directly, so the test need not wait for the timer.
    panel.timerCallback(); // steps the shown cables

    panel.GetChildComponent("Patch Out 2")->setVisible(false);
    EXPECT_EQ(generator.mParameters[1].mValue, 0.0f);
    EXPECT_EQ(generator.mParameters[2].mValue, 0.0f);
    // Set without telling the panel, then the input's own jack is hidden: that side must unplug
    // too.
    generator.mParameters[1].mValue = 1.0f;
    panel.GetChildComponent("Patch In 1")->setVisible(false);
    EXPECT_EQ(generator.mParameters[1].mValue, 0.0f);
    // The write has to be closed as a finished gesture, not left open.
    EXPECT_EQ(generator.mParameters[1].mGestures.back(), "end");
    panel.removeFromDesktop();
}

TEST(StackableCableJacks, TheyCountTheirCablesAndDrawARingOnlyWhenAsked)
{
    uitest::EnsureJuceGui();
    factorytest::Factory factory;
    // The stack size is given as an expression: 1 + 1 allows two cables.
    auto output = factory.Make(R"(<stackable_cableoutput out-target="A" stack-max="1 + 1" cable-color="ff00ff00"/>)");
    auto* out = dynamic_cast<StackableCableOutput*>(output.get());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->mCableColour, juce::Colour(0xff00ff00u));
    // The order of the two entries matters: the first becomes the connection parameter, the second
    // the stack parameter.
    auto input = factory.Make(R"(<stackable_cableinput none-index="0"><multiple_params param="p1"/><multiple_params param="p2"/></stackable_cableinput>)");
    auto* in = dynamic_cast<StackableCableInput*>(input.get());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->mConnectionParamId, 1);
    EXPECT_EQ(in->mStackParamId, 2);

    // (jack, operation, result of AddCable or -1, CanAddCable after, GetNbCables after)
    IStackableCableIO* jacks[] = {out, in};
    // The steps build on each other and must stay in order. AddCable returns a place counted from
    // 0, so the output gives 0, then 1, and is full at two; the input is full after one. The -1 is
    // not compared, as RemoveCable's result is not looked at.
    const struct
    {
        int mJack;
        bool mAdd;
        int mPlace;
        bool mCanAdd;
        int mCount;
    } steps[] = {
        {0, true, 0, true, 1}, {0, true, 1, false, 2}, {0, false, -1, true, 1},
        {1, true, 0, false, 1}, {1, false, -1, true, 0},
    };
    EXPECT_EQ(in->GetNbCables(), 0);
    for (const auto& s : steps)
    {
        IStackableCableIO& jack = *jacks[s.mJack];
        if (s.mAdd)
            EXPECT_EQ(jack.AddCable(), s.mPlace);
        else
            jack.RemoveCable();
        EXPECT_EQ(jack.CanAddCable(), s.mCanAdd);
        EXPECT_EQ(jack.GetNbCables(), s.mCount);
    }

    // An input needs both of its parameters, and an output needs a target; each of these lacks
    // one.
    EXPECT_THROW(factory.Make(R"(<stackable_cableinput param="p1"/>)"), Norvane::CException);
    EXPECT_THROW(factory.Make(R"(<stackable_cableoutput stack-max="2"/>)"), Norvane::CException);

    // The ring: nothing at all until the indicator is on, then red for an input.
    in->setBounds(0, 0, 30, 30);
    in->mBgColour = juce::Colours::white;
    // (15, 5) is 10 pixels above the centre of the 30 x 30 jack, on the ring. Alpha 0 shows that
    // even the white background is not painted there yet.
    EXPECT_EQ(uitest::Probe(*in, 15, 5).getAlpha(), 0);
    in->mIndicatorShown = true;
    const juce::Colour ring = uitest::Probe(*in, 15, 5);
    EXPECT_GT(ring.getRed(), 100);
    // White has full green, so a low value proves that the ring's own colour was hit and not the
    // background.
    EXPECT_LT(ring.getGreen(), 40);
}

TEST(StackableCableJacks, InsideAPanelTheyPatchLikePlainJacks)
{
    uitest::EnsureJuceGui();
    boundtest::Generator generator;
    // With two items the step is 1, so "A" is at 1.0 here, not at 0.5 as in the panels above.
    generator.mParameters[1].mItems = {"none", "A"};
    CableManager panel("P", &generator, {1}, 1, 2, 0, CableParameters());
    panel.setBounds(0, 0, 200, 100);
    // Only parameter 1 is set up in this generator; 9 has no entry in it, and patching must work
    // all the same.
    auto* input = new StackableCableInput("P In 1", 1, 9, 0, -1);
    input->setBounds(10, 10, 20, 20);
    input->setVisible(true);
    panel.RegisterChild(input);
    for (const char* target : {"none", "A"})
    {
        // The first letter tells "none" from "A", giving "P Out 1" at the top and "P Out 2" below
        // it.
        auto* output = new StackableCableOutput(std::string("P Out ") + (target[0] == 'n' ? "1" : "2"), target, kBlue, 1);
        output->setBounds(150, target[0] == 'n' ? 10 : 60, 20, 20);
        output->setVisible(true);
        panel.RegisterChild(output);
    }
    panel.UpdateAfterChildrenLoading();
    generator.mParameters[1].mValue = 1.0f;
    panel.UpdateViewFromModel(1);
    EXPECT_TRUE(panel.GetCable(0)->GetStyle().isVisible());
    EXPECT_EQ(panel.GetOutputs()[1]->getName(), "P Out 2");
}
