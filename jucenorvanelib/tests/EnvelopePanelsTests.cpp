// Envelope panels switched by the current envelope's mode, the envelope tabbed group, and the
// unison × polyphony voice budget.
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Panels "Panel 1" to "Panel 4" below the root; parameters p0 to p9 of the bank.
struct Panels
{
    // The root is set after MakeContext because that assignment replaces the whole context. It has
    // to be there before Build, since the actions look up their panels by name during creation.
    Panels()
    {
        mContext = wiringtest::MakeContext(mBank);
        for (int i = 1; i <= 4; ++i)
        {
            auto* panel = new DUI::SmartComponent("Panel " + std::to_string(i));
            mRoot.RegisterChild(panel);
            mPanels.push_back(panel);
        }
        mContext.mRootComponent = &mRoot;
    }
    // The XML is stored in a member so that its node outlives the call. The returned reference is
    // valid until the next Build or the end of the fixture, because mAction owns the object.
    template <typename Action>
    Action& Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        Action* action = Action::Create(mXml->Node(), "env", mContext, &mBank);
        // Ownership is held through the listener interface, so one member can keep any of the
        // actions tested here.
        mAction.reset(dynamic_cast<DUI::ISmartComponentListener*>(action));
        return *action;
    }
    // "1" for an open panel, "0" for a closed one.
    std::string Open() const
    {
        // The characters follow the panel order: "0100" means that Panel 2 alone is open.
        std::string open;
        for (const DUI::SmartComponent* panel : mPanels)
            open += panel->isVisible() ? '1' : '0';
        return open;
    }
    // Gives a known start: a panel seen open afterwards was opened by the change under test and
    // not by the construction.
    void CloseAll()
    {
        for (DUI::SmartComponent* panel : mPanels)
            panel->setVisible(false);
    }

    // The order matters: members are destroyed in reverse, so the action goes before the XML, the
    // panels' root, the context and the bank it was built with.
    wiringtest::Bank mBank;
    DUI::UIBuilderContext mContext;
    DUI::SmartComponent mRoot{"Root"};
    std::vector<DUI::SmartComponent*> mPanels;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<DUI::ISmartComponentListener> mAction;
};

// The ids count up from p0: Params(2) gives one multiple_params element for p0 and one for p1.
std::string Params(int inCount)
{
    std::string xml;
    for (int i = 0; i < inCount; ++i)
        xml += "<multiple_params param='p" + std::to_string(i) + "'/>";
    return xml;
}

} // namespace

// Selector p0 (three envelopes: items 0..2), modes p1 and p2 (three items each).
TEST(EnvelopePanelManager, TheCurrentEnvelopesModeChoosesThePanel)
{
    Panels f;
    // With three items a value v stands for item 3v rounded down: 0.5 gives 1.5, item 1, and 0.9
    // gives 2.7, item 2.
    for (int id = 0; id <= 2; ++id)
        f.mBank.mParams[id].mItems = 3;
    // nb-env='2' calls for three parameters, the selector and one mode per envelope. The unknown
    // <other/> child must not disturb the panel list.
    auto& manager = f.Build<ui::EnvelopePanelManager>(
        "<envelopepanelmanager nb-env='2'>" + Params(3) +
        "<panel name='Panel 1'/><panel name='Panel 2'/><panel name='Panel 3'/><other/></envelopepanelmanager>");
    f.CloseAll();
    f.mBank.Change(2, 0.5f); // envelope 2 in mode 1
    EXPECT_EQ(f.Open(), "0000") << "not the current envelope";
    f.mBank.Change(0, 0.9f); // selector item 2: envelope 2
    // The selector's item is a position in the parameter list, so item 2 reads its mode from p2.
    // The envelope index counts from 0 without the selector, hence 1.
    EXPECT_EQ(manager.GetCurrentEnvelope(), 1);
    EXPECT_EQ(f.Open(), "0100");
    f.mBank.Change(1, 0.9f);
    EXPECT_EQ(f.Open(), "0100") << "the other envelope's mode is ignored";
    // The mode given to p1 while envelope 2 was current opened nothing, but it is read now: item
    // 2, so the third panel.
    f.mBank.Change(0, 0.5f); // back to envelope 1, in mode 2
    EXPECT_EQ(f.Open(), "0010");
    EXPECT_EQ(manager.GetShownPanel(), 2);
}

TEST(EnvelopePanelManager, ASelectorPastTheListAndTooFewPanelsChangeNothing)
{
    Panels f;
    // 0.9 of five items gives 4.5, item 4, while the manager was given just p0 and p1. The bank
    // does have a p4, but the position counts in the manager's own list.
    f.mBank.mParams[0].mItems = 5; // more items than envelopes
    f.mBank.mParams[1].mItems = 3;
    auto& manager = f.Build<ui::EnvelopePanelManager>("<envelopepanelmanager nb-env='1'>" + Params(2) +
                                                      "<panel name='Panel 1'/><panel name='Panel 2'/>"
                                                      "<panel name='Panel 3'/></envelopepanelmanager>");
    f.CloseAll();
    f.mBank.Change(0, 0.9f); // item 4: no parameter at that position
    EXPECT_EQ(f.Open(), "0000");
    EXPECT_EQ(manager.GetCurrentEnvelope(), 0);

    // Two panels are short of the three modes. The build succeeds, yet neither a new selector
    // value nor a new mode opens a panel.
    Panels two;
    two.mBank.mParams[0].mItems = 2;
    two.Build<ui::EnvelopePanelManager>("<envelopepanelmanager nb-env='1'>" + Params(2) +
                                        "<panel name='Panel 1'/><panel name='Panel 2'/></envelopepanelmanager>");
    two.CloseAll();
    two.mBank.Change(0, 0.9f);
    two.mBank.Change(1, 0.9f);
    EXPECT_EQ(two.Open(), "0000");
}

TEST(EnvelopePanelMseg, TheOnOffParameterChoosesPanelAndPresets)
{
    Panels f;
    f.mBank.mParams[0].mItems = 3;
    f.Build<ui::MsegPanelManager>("<msegpanelmanager nb-envs='2'>" + Params(3) +
                                  "<panel name='Panel 1'/><panel name='Panel 2'/>"
                                  "<presets name='Panel 3'/><presets name='Panel 4'/></msegpanelmanager>");
    f.CloseAll();
    f.mBank.Change(0, 0.4f); // envelope 1, off
    // Off takes the first panel and the first presets, which are Panels 1 and 3. On takes the
    // second of each.
    EXPECT_EQ(f.Open(), "1010");
    // A value as low as 0.2 already counts as on.
    f.mBank.Change(1, 0.2f);
    EXPECT_EQ(f.Open(), "0101");
}

TEST(EnvelopePanelTabs, TheSelectorAndTheSyncChooseTheComponent)
{
    Panels f;
    f.mBank.mParams[0].mItems = 3;
    auto& group = f.Build<ui::EnvelopeTabbedGroup>("<env_tabbed_group>" + Params(2) +
                                                   "<for src='I' from='1' to='4'><envelope component='Panel I'/></for>"
                                                   "</env_tabbed_group>");
    f.mBank.Change(0, 0.4f);
    EXPECT_EQ(f.Open(), "0100");
    f.mBank.Change(0, 0.9f); // item 2, not synced
    EXPECT_EQ(f.Open(), "0010");
    f.mBank.Change(1, 1.0f); // synced: the fourth takes the third's place
    EXPECT_EQ(f.Open(), "0001");
    // The sync change swaps the visible component but leaves the index at 2. Choosing item 2 while
    // synced, as at the end of this test, sets it to 3.
    EXPECT_EQ(group.GetShownIndex(), 2);
    // Sync replaces the third component only, so item 0 still shows Panel 1.
    f.mBank.Change(0, 0.0f);
    EXPECT_EQ(f.Open(), "1000");
    f.mBank.Change(0, 0.9f);
    EXPECT_EQ(f.Open(), "0001");
    EXPECT_EQ(group.GetShownIndex(), 3);
}

TEST(EnvelopePanelManager, ABadDescriptionIsRefused)
{
    // The counts are chosen so that each description reaches the check it is meant for. With
    // nb-env='0' the selector alone is enough, so the parameter count passes and the panel error
    // appears. Likewise synced-param='0' lowers the tabbed group's expected count from 2 to 1.
    const struct
    {
        std::string mXml;
        const char* mError;
    } cases[] = {
        {"<envelopepanelmanager nb-env='2'>" + Params(2) + "</envelopepanelmanager>",
         "[Envelope Panel Manager] Wrong number of parameters, expected : 3, actual : 2"},
        {"<envelopepanelmanager nb-env='0'>" + Params(1) + "<panel name='Panel 9'/></envelopepanelmanager>",
         "[Env Panel Manager] Component Panel 9 does not exist."},
        {"<envelopepanelmanager nb-env='0'>" + Params(1) +
             "<for src='I' from='1' to='4'><panel name='Panel I'/></for></envelopepanelmanager>",
         "[Envelope Panel Manager] Trying to have more than 3 panels."},
        {"<msegpanelmanager nb-envs='0'>" + Params(1) +
             "<presets name='Panel 1'/><presets name='Panel 2'/><presets name='Panel 3'/></msegpanelmanager>",
         "[Envelope Panel Manager] Trying to have more than 2 presets."},
        {"<msegpanelmanager nb-envs='0'>" + Params(1) + "<panel name='Nope'/></msegpanelmanager>",
         "[Mseg Panel Manager] Component Nope does not exist."},
        {"<env_tabbed_group synced-param='0'>" + Params(2) + "</env_tabbed_group>",
         "[Envelope tabbed group] Wrong number of parameters, expected : 1, actual : 2"},
        {"<env_tabbed_group>" + Params(2) + "<envelope component='Panel 1'/><envelope component='Panel 2'/>"
             "<envelope component='Panel 3'/></env_tabbed_group>",
         "[Envelope tabbed group] Wrong number of envelope components, expected : 4, actual : 3"},
        {"<unisonpolyconstrainer>" + Params(2) + "</unisonpolyconstrainer>",
         "[Unison Poly Constrainer] Wrong number of parameters, expected : 3, actual : 2"},
        {"<unisonpolyconstrainer max-unison-voices='0'>" + Params(3) + "</unisonpolyconstrainer>",
         "max-unison-voices must be at least 1"},
    };
    for (const auto& c : cases)
    {
        Panels f;
        // Each branch deletes what Create returns, so an action built against expectation doesn't
        // leak, and the missing error text then fails the check below.
        const std::string error = wiringtest::BuildError([&] {
            f.mXml = std::make_unique<uitest::XmlFragment>(c.mXml);
            // Takes the tag name between "<" and the first space or ">". For "<msegpanelmanager
            // nb-envs=..." the space is at 17, so 16 characters are copied from position 1.
            const std::string tag = c.mXml.substr(1, c.mXml.find_first_of(" >") - 1);
            if (tag == "envelopepanelmanager")
                delete ui::EnvelopePanelManager::Create(f.mXml->Node(), "env", f.mContext, &f.mBank);
            else if (tag == "msegpanelmanager")
                delete ui::MsegPanelManager::Create(f.mXml->Node(), "env", f.mContext, &f.mBank);
            else if (tag == "env_tabbed_group")
                delete ui::EnvelopeTabbedGroup::Create(f.mXml->Node(), "env", f.mContext, &f.mBank);
            else
                delete ui::UnisonPolyConstrainer::Create(f.mXml->Node(), "env", f.mContext, &f.mBank);
        });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}

// ---- Unison × polyphony ----------------------------------------------------------------------

namespace {

// Mode p0, unison voices p1, polyphony p2 (ten items each: 1..8, 16, 32).
struct Voices : Panels
{
    // The item counts are set before Build so that the constrainer finds lists of ten items, as
    // long as its voice table.
    explicit Voices(const std::string& inAttributes)
    {
        mBank.mParams[1].mItems = 10;
        mBank.mParams[2].mItems = 10;
        mConstrainer = &Build<ui::UnisonPolyConstrainer>("<unisonpolyconstrainer " + inAttributes + ">" + Params(3) +
                                                         "</unisonpolyconstrainer>");
        // The entry holds a pointer to the signal, and the cast must name its exact signature.
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(mConstrainer->GetSignal("DisableItem", entry));
        boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue)->connect([this](int inItem, int inDisabled) {
            // The first call fills the vector with -1, later calls leave its size alone. A -1 left
            // in it would show an item that was not reported.
            mDisabled.resize(10, -1);
            mDisabled[static_cast<size_t>(inItem)] = inDisabled;
        });
    }
    // Aims at the middle of an item, away from the rounding at its edges: Item(8) is 0.85, and ten
    // times that is 8.5, item 8.
    static float Item(int inIndex) { return (static_cast<float>(inIndex) + 0.5f) / 10.0f; }

    // Not owned: the object belongs to mAction in the base.
    ui::UnisonPolyConstrainer* mConstrainer = nullptr;
    // 1 for a disabled polyphony item, 0 for an enabled one, and empty until the first signal.
    std::vector<int> mDisabled;
};

} // namespace

TEST(UnisonPolyConstrainer, FourUnisonVoicesLimitThePolyphonyToEight)
{
    Voices v("");
    // Items 0 to 7 stand for 1 to 8 voices, item 8 for 16 and item 9 for 32.
    v.mBank.Change(2, Voices::Item(8)); // polyphony 16
    v.mBank.Change(1, Voices::Item(3)); // 4 voices, unison off: nothing yet
    EXPECT_TRUE(v.mBank.mJournal.empty());
    v.mBank.Change(0, 1.0f);
    // 4 unison voices times 8 make 32, so the chosen 16 is lowered to 8.
    EXPECT_EQ(v.mConstrainer->GetPolyphony(), 8);
    ASSERT_EQ(v.mBank.mJournal.size(), 1u);
    // Eight voices are item 7, written as 7 / 9 = 0.777..., and read back as 7.77, item 7.
    // Comparing six characters leaves out the rounded digits.
    EXPECT_EQ(v.mBank.mJournal[0].substr(0, 6), "2=0.77");
    // Items 8 and 9, 16 and 32 voices, would exceed the budget.
    EXPECT_EQ(v.mDisabled, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));

    // One unison voice: the whole budget, every item enabled.
    v.mBank.Change(1, Voices::Item(0));
    EXPECT_EQ(v.mDisabled, std::vector<int>(10, 0));
    // Choosing 32 voices of polyphony with 4 unison voices is pulled back to 8.
    v.mBank.Change(1, Voices::Item(3));
    // Cleared so that the count below covers this change alone.
    v.mBank.mJournal.clear();
    v.mBank.Change(2, Voices::Item(9));
    EXPECT_EQ(v.mConstrainer->GetPolyphony(), 8);
    EXPECT_EQ(v.mBank.mJournal.size(), 1u);
}

TEST(UnisonPolyConstrainer, TheUnisonCountIsClampedToTheItemOfTheLimitAndTheModeMayBeInverted)
{
    // The written value is the item of the limit on the ten-item voice table, read back as that item.
    const struct
    {
        // The default limit is 4: choosing item 7, 8 voices, writes item 3 as 3 / 9 = 0.333333. A
        // limit of 12 falls between 8 and 16 in the table, so it acts as 8.
        const char* mAttributes;
        int mChosenItem;
        int mVoices;
        const char* mWritten;
        int mItemAfter;
    } cases[] = {
        {"", 7, 4, "1=0.333333", 3},                           // 8 voices, limit 4
        {"max-unison-voices='1'", 7, 1, "1=0", 0},             // limit 1: the first item
        {"max-unison-voices='8'", 9, 8, "1=0.777778", 7},      // 32 voices, limit 8
        {"max-unison-voices='12'", 9, 8, "1=0.777778", 7},     // a limit between items: the item below it
        {"max-unison-voices='16'", 9, 16, "1=0.888889", 8},
    };
    for (const auto& c : cases)
    {
        Voices v(c.mAttributes);
        // The mode p0 is left off here: the unison count is limited even then, unlike the
        // polyphony.
        v.mBank.Change(1, Voices::Item(c.mChosenItem));
        EXPECT_EQ(v.mConstrainer->GetUnisonVoices(), c.mVoices) << c.mAttributes;
        // Exactly one entry: the written value comes back through the bank and must not cause a
        // second write.
        EXPECT_EQ(v.mBank.mJournal, std::vector<std::string>{c.mWritten}) << c.mAttributes;
        const float written = v.mBank.mParams[1].mValue;
        EXPECT_EQ(static_cast<int>(written * 10.0f), c.mItemAfter) << c.mAttributes;
    }
    // Inverted, a mode value of 0 means unison and 1 means polyphony.
    Voices inverted("invert-poly-mode='1'");
    inverted.mBank.Change(0, 0.0f);
    EXPECT_TRUE(inverted.mConstrainer->IsUnisonMode());
    inverted.mBank.Change(0, 1.0f);
    EXPECT_FALSE(inverted.mConstrainer->IsUnisonMode());
}

TEST(UnisonPolyConstrainer, AnItemOutsideTheVoiceTableIsIgnored)
{
    Voices v("");
    // 0.99 of twelve items gives 11.88, item 11, while the table ends at item 9. The count stays
    // at 1 and nothing is written, even with unison on.
    v.mBank.mParams[1].mItems = 12; // a list longer than the table
    v.mBank.Change(0, 1.0f);
    v.mBank.Change(1, 0.99f);
    EXPECT_EQ(v.mConstrainer->GetUnisonVoices(), 1);
    EXPECT_TRUE(v.mBank.mJournal.empty());
}
