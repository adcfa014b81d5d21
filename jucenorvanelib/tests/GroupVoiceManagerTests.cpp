// Voice groups: the edited group on the edit buttons, and the group menu of a voice's combo box,
// answered through its items as the asynchronous menu would.
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/Button.h"
#include "widgets/Combobox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Voice v (1 to 4) has the combo box "Group v" over parameter p(v) of four items and the edit
// button "Edit v"; p9 is the edited group. The preset's parts 0 to 3 have one parameter each.
struct Voices
{
    // inGroups gives the starting group of each voice, voice 1 first. It is indexed without a
    // check at v - 1 = 0 to 3, so it must hold at least four entries.
    explicit Voices(std::vector<int> inGroups)
    {
        mContext = wiringtest::MakeContext(mBank);
        // With four items, item n sits at the normalised value n / 3. That is where the divisor 3
        // in this fixture and in the tests comes from.
        for (int32_t id = 1; id <= 4; ++id)
            mBank.mParams[id].mItems = 4;
        mBank.mParams[9].mItems = 4;
        for (int v = 1; v <= 4; ++v)
        {
            mBoxes.push_back(std::make_unique<ui::Combobox>("Group " + std::to_string(v), &mBank, v));
            mButtons.push_back(std::make_unique<ui::Button>("Edit " + std::to_string(v)));
            // The name registered here is the one a description's group_component or
            // edit_component refers to. The context holds raw pointers while the vectors own the
            // widgets. A growing vector moves its unique_ptrs but not the widgets, so earlier
            // entries stay valid.
            mContext.mComponents[mBoxes.back()->getName().toStdString()] = mBoxes.back().get();
            mContext.mComponents[mButtons.back()->getName().toStdString()] = mButtons.back().get();
            // Group 2 is written as 2 / 3, about 0.667, and reads back from the box as item 2.
            mBank.Change(v, static_cast<float>(inGroups[static_cast<size_t>(v - 1)]) / 3.0f);
        }
        // Neither a combo box nor a button: it has a valid name but the wrong type for a
        // group_component.
        mContext.mComponents["Plain"] = &mPlain;
        for (uint32_t part = 0; part < 4; ++part)
        {
            // Part n has parameter 100 + n. The 0.25 given here differs from the live 0.75 set
            // below, so a part that was written can be told from one left alone.
            mPresets.mWrapper->Add(100 + part, "Part" + std::to_string(part), static_cast<int32_t>(part), 0.25f);
            mPresets.mWrapper->mLive[100 + part] = 0.75f;
        }
    }

    // When Create refuses the description, its exception leaves here before a launcher or a signal
    // handler is attached, and the caller must catch it. The signal check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    ui::GroupVoiceManager& Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        mManager.reset(ui::GroupVoiceManager::Create(mXml->Node(), "voices", mContext, &mPresets));
        // Menus go to mKept instead of the screen, so a test can inspect the open menu and answer
        // it later with Choose.
        mManager->SetMenuLauncher(mKept.Launcher());
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(mManager->GetSignal("CurrentEditedGroupChanged", entry));
        // The handler captures this, so the fixture must outlive any emission. It is connected
        // after Create, so what is emitted during creation is not recorded.
        boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([this](int inGroup) { mAnnounced.push_back(inGroup); });
        return *mManager;
    }
    void Click(DUI::SmartComponent& inComponent)
    {
        // Calls the manager's handler directly, so the widget's own reaction to a click plays no
        // part.
        mManager->onSmartComponentClicked(&inComponent, uitest::EventAt(inComponent, 1, 1));
    }
    std::vector<int> Groups() const
    {
        // Read from the boxes and not from the bank, so the result is what the widgets display
        // after a change.
        std::vector<int> groups;
        for (const auto& box : mBoxes)
            groups.push_back(box->GetParamIdxDisplayed());
        return groups;
    }
    std::vector<bool> Buttons() const
    {
        std::vector<bool> on;
        for (const auto& button : mButtons)
            on.push_back(button->GetToggleState());
        return on;
    }
    // The parts a copy wrote into (their parameter went back to its default).
    std::vector<int> CopiedParts()
    {
        std::vector<int> parts;
        // An exact comparison works here: 0.75 has an exact float form, and an untouched part
        // still holds that very value.
        for (uint32_t part = 0; part < 4; ++part)
            if (mPresets.mWrapper->mLive[100 + part] != 0.75f)
                parts.push_back(static_cast<int>(part));
        return parts;
    }

    // Members are destroyed in reverse order, so the manager goes before the description, widgets,
    // context and bank it was built on. Keep mManager below them.
    wiringtest::Bank mBank;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<ui::Combobox>> mBoxes;
    std::vector<std::unique_ptr<ui::Button>> mButtons;
    DUI::SmartComponent mPlain{"Plain"};
    PresetManagerTests::TestManager mPresets;
    PresetMenuTests::KeptMenu mKept;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::GroupVoiceManager> mManager;
    std::vector<int> mAnnounced;
};

// nb-voices is an expression that yields 4. The loop puts 1 to 4 in place of V, giving the pairs
// "Group 1" and "Edit 1" up to "Group 4" and "Edit 4".
const char* kFourVoices = "<groupvoicemanager title='voices' nb-voices='2 * 2' param='p9'>"
                          "<for src='V' from='1' to='4'><children group_component='Group V' edit_component='Edit V'/></for>"
                          "</groupvoicemanager>";

} // namespace

TEST(GroupVoiceManager, TheGroupMenuMovesAVoiceIntoAGroupOrANewOne)
{
    Voices fixture({0, 0, 2, 2});
    ui::GroupVoiceManager& manager = fixture.Build(kFourVoices);
    manager.InitAfterAllGUILoaded(nullptr);
    EXPECT_EQ(manager.GetEditedGroup(), 0);
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{true, true, false, false}));

    fixture.Click(*fixture.mBoxes[1]);
    ASSERT_EQ(fixture.mKept.mShown, 1);
    EXPECT_EQ(fixture.mKept.mTarget, fixture.mBoxes[1].get());
    // An item's id is its group index plus 1, so group 2 is "G3" with id 3. Groups 1 and 3 hold no
    // voice and are not listed. The new-group id is nb-voices + 1, here 5.
    EXPECT_EQ(PresetMenuTests::Describe(fixture.mKept.mMenu),
              (std::vector<std::string>{"Assign To#0", "G1#1", "G3#3", "---", "Create New group#5"}));
    // Drops what initialisation may have announced, so the check below counts this choice alone.
    fixture.mAnnounced.clear();
    fixture.mKept.Choose(PresetMenuTests::IdOf(fixture.mKept.mMenu, "Create New group"));
    // The new group is the lowest one without a voice: 0 and 2 are taken, so voice 2 moves to 1.
    EXPECT_EQ(fixture.Groups(), (std::vector<int>{0, 1, 2, 2}));
    // The new group's part is the one written. Part 0, which belongs to the group edited until
    // now, keeps its live value.
    EXPECT_EQ(fixture.CopiedParts(), std::vector<int>{1});
    EXPECT_EQ(manager.GetEditedGroup(), 1);
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(fixture.mAnnounced, std::vector<int>{1});

    // An existing group; then a dismissed menu changes nothing.
    fixture.Click(*fixture.mBoxes[0]);
    // Id 3 stands for group 2. Voice 1 joins it, and the edited group follows the moved voice, so
    // the buttons of voices 1, 3 and 4 light.
    fixture.mKept.Choose(PresetMenuTests::IdOf(fixture.mKept.mMenu, "G3"));
    EXPECT_EQ(fixture.Groups(), (std::vector<int>{2, 1, 2, 2}));
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{true, false, true, true}));
    fixture.mAnnounced.clear();
    fixture.Click(*fixture.mBoxes[3]);
    // 0 is the result a JUCE popup menu gives when it is closed without a choice.
    fixture.mKept.Choose(0);
    EXPECT_EQ(fixture.Groups(), (std::vector<int>{2, 1, 2, 2}));
    EXPECT_TRUE(fixture.mAnnounced.empty());

    // A menu that answers after the action is gone is ignored.
    fixture.Click(*fixture.mBoxes[3]);
    fixture.mManager.reset();
    // Id 1 would move voice 4 into group 0 if the manager still handled the answer.
    fixture.mKept.Choose(1);
    EXPECT_EQ(fixture.Groups(), (std::vector<int>{2, 1, 2, 2}));
}

TEST(GroupVoiceManager, EditButtonsAndTheEditedGroupParameter)
{
    Voices fixture({0, 3, 2, 2});
    ui::GroupVoiceManager& manager = fixture.Build(kFourVoices);
    manager.InitAfterAllGUILoaded(nullptr);
    fixture.mAnnounced.clear();

    // Voice 3 is in group 2, so its button makes 2 the edited group and also lights the button of
    // voice 4.
    fixture.Click(*fixture.mButtons[2]);
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(fixture.mAnnounced, std::vector<int>{2});

    struct Step
    {
        int mItem;
        std::vector<int> mAnnounced;
    };
    // mAnnounced is not cleared between steps, so each list is the running total. Item 2 is
    // already the edited group and adds nothing, 3 is announced once, and writing 3 again adds
    // nothing.
    const Step steps[] = {{2, {2}}, {3, {2, 3}}, {3, {2, 3}}};
    for (const Step& step : steps)
    {
        fixture.mBank.Change(9, static_cast<float>(step.mItem) / 3.0f);
        EXPECT_EQ(fixture.mAnnounced, step.mAnnounced) << step.mItem;
    }
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{false, true, false, false}));

    // Every group used: no way to a new one.
    Voices full({0, 1, 2, 3});
    full.Build(kFourVoices).InitAfterAllGUILoaded(nullptr);
    full.Click(*full.mBoxes[2]);
    EXPECT_EQ(PresetMenuTests::Describe(full.mKept.mMenu),
              (std::vector<std::string>{"Assign To#0", "G1#1", "G2#2", "G3#3", "G4#4"}));
}

// More voices than the combo boxes have items: a new group is only one the boxes can show, and no
// group write leaves the parameter's range.
TEST(GroupVoiceManager, ANewGroupIsOneTheComboBoxesCanShow)
{
    // Six voices allow groups 0 to 5, but the four-item boxes can show only 0 to 3. The new-group
    // id becomes 6 + 1 = 7.
    const char* sixVoices = "<groupvoicemanager title='voices' nb-voices='6' param='p9'>"
                            "<for src='V' from='1' to='4'><children group_component='Group V' edit_component='Edit V'/>"
                            "</for></groupvoicemanager>";
    Voices full({0, 1, 2, 3});
    full.Build(sixVoices).InitAfterAllGUILoaded(nullptr);
    full.Click(*full.mBoxes[2]);
    EXPECT_EQ(PresetMenuTests::Describe(full.mKept.mMenu),
              (std::vector<std::string>{"Assign To#0", "G1#1", "G2#2", "G3#3", "G4#4"}));
    full.mKept.Choose(7); // the new-group id, answered although it is not offered
    EXPECT_EQ(full.Groups(), (std::vector<int>{0, 1, 2, 3}));
    // Group 4 would be written as 4 / 3, about 1.33, which is above the normalised maximum.
    for (int32_t id = 1; id <= 4; ++id)
        EXPECT_LE(full.mBank.mParams[id].mValue, 1.0f) << id;

    // Group 1 is free and within the four items, so a new group is still offered although
    // nb-voices is larger than the item count.
    Voices spare({0, 0, 2, 2});
    spare.Build(sixVoices).InitAfterAllGUILoaded(nullptr);
    spare.Click(*spare.mBoxes[1]);
    spare.mKept.Choose(PresetMenuTests::IdOf(spare.mKept.mMenu, "Create New group"));
    EXPECT_EQ(spare.Groups(), (std::vector<int>{0, 1, 2, 2}));

    // An item the box does not have is refused.
    spare.mBank.mJournal.clear();
    // 4 and -1 lie just outside the valid items 0 to 3. The empty journal shows that neither is
    // clamped and written as a neighbouring item.
    spare.mBoxes[0]->SetParamIdx(4);
    spare.mBoxes[0]->SetParamIdx(-1);
    EXPECT_TRUE(spare.mBank.mJournal.empty());
    EXPECT_EQ(spare.Groups(), (std::vector<int>{0, 1, 2, 2}));
}

TEST(GroupVoiceManager, NoPartIsCopiedWithoutAnEditedGroup)
{
    Voices fixture({0, 0, 2, 2});
    ui::GroupVoiceManager& manager = fixture.Build(kFourVoices);
    EXPECT_EQ(manager.GetEditedGroup(), -1); // not known before the GUI is loaded
    // With no edited group there is no part to copy from. The voice still moves, and its new group
    // becomes the edited one.
    fixture.Click(*fixture.mBoxes[1]);
    fixture.mKept.Choose(PresetMenuTests::IdOf(fixture.mKept.mMenu, "Create New group"));
    EXPECT_TRUE(fixture.CopiedParts().empty());
    EXPECT_EQ(fixture.Groups(), (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(manager.GetEditedGroup(), 1);

    // A voice that does not exist reads as group 0.
    EXPECT_EQ(manager.GetVoiceGroupIdx(4), 0);
    // Voice indices count from 0 here, unlike the numbers in the widget names, so 4 is the first
    // index past the last voice.
    EXPECT_EQ(manager.GetVoiceGroupIdx(-1), 0);
}

// "EditGroup1" edits the group the first voice is in now, whatever group was edited before, and
// lights the edit buttons of exactly the voices of that group.
TEST(GroupVoiceManager, EditGroup1EditsTheFirstVoicesGroup)
{
    Voices fixture({2, 3, 2, 0});
    ui::GroupVoiceManager& manager = fixture.Build(kFourVoices);
    manager.InitAfterAllGUILoaded(nullptr);
    // Makes group 3, that of voice 2, the edited one first, so the slot below has something to
    // change.
    fixture.Click(*fixture.mButtons[1]);
    ASSERT_EQ(manager.GetEditedGroup(), 3);
    fixture.mAnnounced.clear();

    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(manager.GetSlot("EditGroup1", slot));
    // any_cast needs the exact stored type and throws on another one. The slot is kept in a
    // variable because it is called again after the first voice has moved.
    const auto editFirst = boost::any_cast<std::function<void()>>(slot.mValue);
    editFirst();
    EXPECT_EQ(manager.GetEditedGroup(), 2);
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(fixture.mAnnounced, std::vector<int>{2});

    // The first voice moved to group 3: the slot follows it.
    fixture.mBank.Change(1, 1.0f);
    // 1.0 is item 3 of four. The slot looks the group up at each call, so the same function object
    // now selects group 3, shared by voices 1 and 2.
    editFirst();
    EXPECT_EQ(manager.GetEditedGroup(), 3);
    EXPECT_EQ(fixture.Buttons(), (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(fixture.mAnnounced.back(), 3);
}

TEST(GroupVoiceManager, ABadDescriptionIsRefused)
{
    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    // The rows cover a missing attribute on the element, one on a child, an unknown component, a
    // wrong type for each of the two roles, and one child too many: the loop makes four and the
    // explicit one is the fifth.
    const Case cases[] = {
        {"<groupvoicemanager title='voices' param='p9'/>", "Attribute (nb-voices) required not defined"},
        {"<groupvoicemanager title='voices' nb-voices='4' param='p9'><children edit_component='Edit 1'/>"
         "</groupvoicemanager>",
         "Attribute (group_component) required not defined"},
        {"<groupvoicemanager title='voices' nb-voices='4' param='p9'><children group_component='Group 1' "
         "edit_component='Edit 9'/></groupvoicemanager>",
         "Child component Edit 9 not found for GroupVoiceManager voices"},
        {"<groupvoicemanager title='voices' nb-voices='4' param='p9'><children group_component='Plain' "
         "edit_component='Edit 1'/></groupvoicemanager>",
         "Child component Plain should be a combobox for GroupVoiceManager voices"},
        {"<groupvoicemanager title='voices' nb-voices='4' param='p9'><children group_component='Group 1' "
         "edit_component='Group 2'/></groupvoicemanager>",
         "Child component Group 2 should be a button for GroupVoiceManager voices"},
        {"<groupvoicemanager title='voices' nb-voices='4' param='p9'><for src='V' from='1' to='4'>"
         "<children group_component='Group V' edit_component='Edit V'/></for>"
         "<children group_component='Group 1' edit_component='Edit 1'/></groupvoicemanager>",
         "Too many children [5] for component voices_Listener[Max=4]"},
    };
    for (const Case& c : cases)
    {
        // A new fixture for each row, so a refused build leaves nothing behind for the next.
        Voices fixture({0, 0, 0, 0});
        EXPECT_EQ(wiringtest::BuildError([&] { fixture.Build(c.mXml); }), c.mError) << c.mXml;
    }
}
