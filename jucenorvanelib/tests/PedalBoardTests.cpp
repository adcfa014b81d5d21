// The stomp rack (swaps, the end-of-load fill, a relayout without markers), the pedal board
// (exclusive effects, which cable pictures show, bindings that do not fit) and the distortion
// screen's drive table.
#include "BoundControlTestSupport.h"
#include "CException.h"
#include "UITestSupport.h"
#include "widgets/cables/EffectPedals.h"
#include "widgets/cables/Stomps.h"
#include "widgets/meters/Led.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Six effects: item 0 is "none" and the value of item i is i / 5.
float ValueOf(int inIndex)
{
    // The divisor is the item count less one, so item 5 lands on 1.0 and the values span 0 to 1. A
    // longer item list in the fixture would need the same change here and in IndexOf.
    return static_cast<float>(inIndex) / 5.0f;
}

// A board of that many slots, 100 pixels each, whose cable pictures are all missing.
EffectPedalsAttributes BoardAttributes(int inSlots)
{
    EffectPedalsAttributes attributes;
    attributes.mNbSlots = inSlots;
    attributes.mSlotWidth = 100;
    const auto slots = static_cast<size_t>(inSlots);
    attributes.mOutCableImages.assign(slots, "missing.png");
    attributes.mDirectOutCableImages.assign(slots, "missing.png");
    // One link joins each pair of neighbouring slots, hence one picture fewer than slots. The
    // count must be at least 1: the subtraction is unsigned, and 0 slots would wrap to a huge
    // number.
    attributes.mLinkCableImages.assign(slots - 1, "missing.png");
    return attributes;
}

// The tests stand in for the engine: they change values in mGenerator and tell the widget which id
// changed. As a fixture member the generator outlives the racks and boards, which are locals of
// the tests.
class PedalBoardTest : public ::testing::Test
{
protected:
    PedalBoardTest()
    {
        uitest::EnsureJuceGui();
        for (int id = 1; id <= 6; ++id)
            mGenerator.mParameters[id].mItems = {"none", "a", "b", "c", "d", "e"};
    }
    void Set(DUI::IViewControlled& ioWidget, int32_t inId, int inIndex)
    {
        // The value is stored before the call because UpdateViewFromModel receives only the id, so
        // the widget has to look the value up itself.
        mGenerator.mParameters[inId].mValue = ValueOf(inIndex);
        ioWidget.UpdateViewFromModel(inId);
    }
    int IndexOf(int32_t inId)
    {
        // Adding 0.5 before the cast rounds to the nearest item. Without it a product such as
        // 2.9999998 would be cut down to 2 instead of 3.
        return static_cast<int>(mGenerator.mParameters[inId].mValue * 5.0f + 0.5f);
    }
    // A rack of two slots (ids 1, 2), markers on ids 3 and 4 when asked, six panels per slot,
    // each panel holding a control bound to parameter 10 + panel.
    std::unique_ptr<Stomps> MakeRack(bool inMarkers)
    {
        // Ids and names run in parallel, so the markers are appended to both lists in the same
        // order. The slot count passed below stays 2 either way, as the markers are not slots.
        std::vector<int32_t> ids{1, 2};
        std::vector<std::string> names{"Slot 1", "Slot 2"};
        if (inMarkers)
        {
            ids.insert(ids.end(), {3, 4});
            names.insert(names.end(), {"Start Loading Stomps", "Stop Loading Stomps"});
        }
        auto rack = std::make_unique<Stomps>("Rack", &mGenerator, ids, names, 2);
        rack->mEmptyIndex = 0;
        rack->setBounds(0, 0, 300, 100);
        for (int slot = 1; slot <= 2; ++slot)
            for (int panel = 0; panel < 6; ++panel)
            {
                auto* effect = new DUI::SmartComponent("Effect " + std::to_string(panel) + " " + std::to_string(slot));
                // Only slot 1's panels carry controls, so each of the parameters 10 to 15 has a
                // single one. They start at 0.5 so that a reset to 0 can be told from a value left
                // alone.
                if (slot == 1)
                {
                    mGenerator.mParameters[10 + panel].mValue = 0.5f;
                    auto* control = new Led("Control", &mGenerator, 10 + panel);
                    effect->RegisterChild(control);
                    mControls.push_back(control);
                }
                rack->RegisterChild(effect);
            }
        rack->RegisterChild(new DUI::SmartComponent("Other"));
        // This call comes after every panel is registered, since the rack can only sort into its
        // slots the children it already has.
        rack->UpdateAfterChildrenLoading();
        return rack;
    }
    // Gives the number of writes per parameter, in the generator's own order. Two results are
    // equal only if no parameter was written, or added, between the two calls.
    std::vector<size_t> Writes()
    {
        std::vector<size_t> writes;
        for (auto& [id, parameter] : mGenerator.mParameters)
            writes.push_back(parameter.mWrites.size());
        return writes;
    }

    boundtest::Generator mGenerator;
    std::vector<Led*> mControls;
};

} // namespace

TEST_F(PedalBoardTest, ChoosingAnotherSlotsEffectSwapsTheTwo)
{
    mGenerator.mParameters[1].mValue = ValueOf(2);
    mGenerator.mParameters[2].mValue = ValueOf(5);
    auto rack = MakeRack(false);

    // Slot 1 goes from 2 to 5 while slot 2 holds 5, so slot 2 receives the 2 that slot 1 gave up.
    // Each slot has its own panel for every effect, so visibility is checked per slot.
    Set(*rack, 1, 5);
    EXPECT_EQ(IndexOf(2), 2) << "slot 2 takes slot 1's previous effect";
    EXPECT_TRUE(rack->GetSlotLists()[0][5]->isVisible());
    EXPECT_TRUE(rack->GetSlotLists()[1][2]->isVisible());
    EXPECT_FALSE(rack->GetSlotLists()[1][5]->isVisible());

    Set(*rack, 2, 0); // the empty index moves nothing
    EXPECT_EQ(IndexOf(1), 5);
    // Slot 2 is already at 0 here. Were the empty index swapped like an effect, slot 2 would
    // receive the 5 that slot 1 is leaving.
    Set(*rack, 1, 0);
    EXPECT_EQ(IndexOf(2), 0) << "several slots may be empty";
}

TEST_F(PedalBoardTest, TheEndOfALoadFillsEmptySlotsWithTheLowestFreeEffectAndResetsUnshownOnes)
{
    mGenerator.mParameters[1].mValue = ValueOf(1);
    auto rack = MakeRack(true);
    Set(*rack, 3, 1); // start loading
    EXPECT_TRUE(rack->IsLoading());
    Set(*rack, 1, 3);
    Set(*rack, 2, 0);
    Set(*rack, 4, 1); // stop loading
    EXPECT_FALSE(rack->IsLoading());
    EXPECT_EQ(IndexOf(2), 1) << "0 is the empty index, 3 is slot 1's";
    // The controls sit in slot 1's panels, so only what slot 1 shows counts: panel 3 keeps 0.5,
    // while panel 1 is reset although slot 2 now shows effect 1. Panel 0, the empty one, keeps its
    // value too.
    const float expected[] = {0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}; // panels 1, 2, 4, 5 reset
    for (int panel = 0; panel < 6; ++panel)
        EXPECT_EQ(mGenerator.mParameters[10 + panel].mValue, expected[panel]) << "panel " << panel;
    EXPECT_TRUE(rack->GetSlotLists()[1][1]->isVisible());
}

TEST_F(PedalBoardTest, ARelayoutWithAbsentMarkersNeitherLoadsNorWrites)
{
    for (bool markers : {false, true})
    {
        // Both slots start empty, the state that an end-of-load fill would change, so a relayout
        // mistaken for the end of a load would show up as extra writes.
        mGenerator.mParameters[1].mValue = ValueOf(0);
        mGenerator.mParameters[2].mValue = ValueOf(0);
        auto rack = MakeRack(markers);
        // Taken after the rack is built, so writes made while loading, or in the previous pass on
        // the same generator, do not count.
        const auto before = Writes();
        rack->setSize(400, 120);
        rack->UpdateRelativeChildBounds();
        EXPECT_FALSE(rack->IsLoading()) << markers;
        EXPECT_EQ(Writes(), before) << markers;
    }
    // Two ids cannot serve three slots, and a rack without slots is refused as well.
    EXPECT_THROW(Stomps("Rack", &mGenerator, {1, 2}, {"a", "b"}, 3), Norvane::CException);
    EXPECT_THROW(Stomps("Rack", &mGenerator, {1, 2}, {"a", "b"}, 0), Norvane::CException);
}

TEST_F(PedalBoardTest, ThePedalBoardKeepsEachEffectInOneSlotAndChainsTheOccupiedSlots)
{
    // Slot 0 is the pedal and slots 1 to 4 hold effects, so slot k is bound to id k + 2 and the id
    // list is one longer than the slot count.
    EffectPedalsAttributes attributes = BoardAttributes(5);
    // Ids: output switch 1, pedal 2, effect slots 3..6.
    EffectPedals board("Board", &mGenerator, {1, 2, 3, 4, 5, 6}, attributes);
    board.setBounds(0, 0, 500, 100);
    board.RegisterChild(new DUI::SmartComponent("Pedal A"));
    board.RegisterChild(new DUI::SmartComponent("Pedal B"));
    board.RegisterChild(new DUI::SmartComponent("Pedal C"));
    for (int i = 0; i < 6; ++i)
        board.RegisterChild(new DUI::SmartComponent("Effect " + std::to_string(i)));
    auto* other = new DUI::SmartComponent("Knob");
    board.RegisterChild(other);
    board.UpdateAfterChildrenLoading(); // no pictures: logged, the board goes on

    Set(board, 2, 2);
    // The board has a single panel per effect, unlike the rack. Effect 3 goes from slot 2 to slot
    // 4 and then to slot 1, and each slot it leaves drops to 0.
    Set(board, 4, 3); // slot 2
    Set(board, 6, 3); // slot 4 takes it: slot 2 empties
    EXPECT_EQ(IndexOf(4), 0);
    Set(board, 3, 3); // slot 1
    EXPECT_EQ(IndexOf(6), 0);
    Set(board, 5, 4); // slot 3
    EXPECT_EQ(board.GetChain(), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(board.GetChildComponent("Pedal C")->isVisible());
    // An effect sits 10 pixels inside its slot: slot 1 gives 1 * 100 + 10 and slot 3 gives 3 * 100
    // + 10. "Knob" is neither a pedal nor an effect by name and is hidden.
    EXPECT_EQ(board.GetChildComponent("Effect 3")->getX(), 110);
    EXPECT_EQ(board.GetChildComponent("Effect 4")->getX(), 310);
    EXPECT_FALSE(other->isVisible());

    board.setSize(1000, 100); // the effects follow the slot width fraction
    // At twice the width a slot is 200 pixels wide, so slot 3 gives 3 * 200 + 10: the slot scales
    // and the inset does not.
    EXPECT_EQ(board.GetChildComponent("Effect 4")->getX(), 610);

    // Index 0 counts as unoccupied for the pedal too, so slots 0 and 1 both leave the chain.
    Set(board, 2, 0);
    Set(board, 3, 0);
    EXPECT_EQ(board.GetChain(), (std::vector<int>{3})) << "only slot 3: no link";

    struct Case
    {
        int mSlots;
        size_t mIds;
        size_t mLinks;
    };
    // Five slots take 6 ids and 4 links. The first three rows are one id short, one id over and
    // one link short; the last asks for a single slot with one id.
    const Case wrong[] = {{5, 5, 4}, {5, 7, 4}, {5, 6, 3}, {1, 1, 0}};
    for (const Case& c : wrong)
    {
        EffectPedalsAttributes bad = attributes;
        bad.mNbSlots = c.mSlots;
        bad.mLinkCableImages.assign(c.mLinks, "missing.png");
        std::vector<int32_t> ids;
        for (size_t i = 0; i < c.mIds; ++i)
            ids.push_back(static_cast<int32_t>(i + 1));
        EXPECT_THROW(EffectPedals("Board", &mGenerator, ids, bad), Norvane::CException) << c.mSlots << " " << c.mIds;
    }
}

// Built over values already set, with no change nor relayout after the load, the rack and the
// board show them.
TEST_F(PedalBoardTest, TheRackAndTheBoardShowTheirValuesFromTheLoad)
{
    mGenerator.mParameters[1].mValue = ValueOf(2);
    mGenerator.mParameters[2].mValue = ValueOf(4);
    auto rack = MakeRack(false);
    EXPECT_TRUE(rack->GetSlotLists()[0][2]->isVisible());
    EXPECT_TRUE(rack->GetSlotLists()[1][4]->isVisible());
    EXPECT_FALSE(rack->GetSlotLists()[1][2]->isVisible());

    const EffectPedalsAttributes attributes = BoardAttributes(3);
    // Id 2 was the rack's second slot and now serves as the board's pedal. Storing the value
    // directly notifies nobody, so the board has to read it during its own load.
    mGenerator.mParameters[2].mValue = ValueOf(1); // pedal B
    mGenerator.mParameters[3].mValue = ValueOf(3); // slot 1: effect 3
    EffectPedals board("Board", &mGenerator, {1, 2, 3, 4}, attributes);
    board.setBounds(0, 0, 300, 100);
    for (const char* name : {"Pedal A", "Pedal B", "Effect 0", "Effect 1", "Effect 2", "Effect 3"})
        board.RegisterChild(new DUI::SmartComponent(name));
    board.UpdateAfterChildrenLoading();
    EXPECT_TRUE(board.GetChildComponent("Pedal B")->isVisible());
    EXPECT_FALSE(board.GetChildComponent("Pedal A")->isVisible());
    EXPECT_TRUE(board.GetChildComponent("Effect 3")->isVisible());
    EXPECT_EQ(board.GetChildComponent("Effect 3")->getX(), 110);
    EXPECT_EQ(board.GetChain(), (std::vector<int>{0, 1}));
}

TEST(DistortionScreenTest, TheDriveTable)
{
    // Values outside 0 to 1 are held at the end drives 1 and 6. Between them the curve is not a
    // straight line, which would give 2.25 at 0.25 and 5.75 at 0.95.
    const std::pair<float, float> cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.25f, 1.65f}, {0.95f, 5.725f},
                                             {1.0f, 6.0f},  {3.0f, 6.0f}};
    for (const auto& [value, drive] : cases)
        EXPECT_NEAR(DistortionScreen::DriveOf(value), drive, 1e-5f) << value;
}
