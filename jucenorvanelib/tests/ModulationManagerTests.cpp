// The modulation matrix: the pair layout, focusing a source or a destination, the source colours
// and "SrcAssignedToCurrentDst", the hover previews (timers pumped by hand), the only-one-source
// click, the remove menu (answered through its items as the asynchronous menu would), components
// destroyed before the manager, the checks of the description, group slots and combined signals.
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "GUIActions/WiringActions.h"
#include "LogCapture.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/ButtonControlled.h"
#include "widgets/sliders/Sliders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Ids: the amounts of (d, s) at 100 + 3d + s, activation at 120, sidechains (4 items) at 150,
// sidechain amounts at 170, destination "assigned" flags at 140; the focused source is p20 (4
// items), the focused destination p21 (5 items). Destination d is the modulation knob "Dest d" on
// p(d) with its select button "Select d"; source s is the button "Src s" with the amount knob
// "Amount s" on p(200 + s).
constexpr int32_t kAmount = 100;
constexpr int32_t kActivated = 120;
constexpr int32_t kAssigned = 140;
constexpr int32_t kSidechain = 150;
constexpr int32_t kSCAmount = 170;
constexpr int32_t kSrcParam = 20;
constexpr int32_t kDestParam = 21;

// A bank whose controllers record their edit gestures in the journal ("begin 20", "20=0",
// "end 20") and name the items of the source parameter.
class GestureBank : public wiringtest::Bank
{
public:
    class Controller : public wiringtest::BankController
    {
    public:
        using BankController::BankController;
        bool BeginEdit() override
        {
            mBank.mJournal.push_back("begin " + std::to_string(GetParamId()));
            return true;
        }
        bool EndEdit() override
        {
            mBank.mJournal.push_back("end " + std::to_string(GetParamId()));
            return true;
        }
        std::vector<std::string> GetTextArray() override
        {
            return GetParamId() == kSrcParam ? std::vector<std::string>{"None", "LFO 1", "LFO 2", "Env 1"}
                                             : std::vector<std::string>{};
        }
    };
    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<Controller>(inParamId, *this, inOwner);
        mControllers.push_back(controller.get());
        return controller;
    }
    // The journal since the last call.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(mJournal);
        return taken;
    }
};

// "p<number>" names parameter <number>.
int32_t ParamNumber(const std::string&, const std::string& inName, bool&)
{
    if (inName.size() < 2 || inName[0] != 'p')
        return -1;
    return static_cast<int32_t>(std::stoi(inName.substr(1)));
}

std::string Roles(bool inAll)
{
    std::string roles = R"(<multiple_params param="p100" title="first-amount"/>
                           <multiple_params param="p20" title="current-mod-src"/>
                           <multiple_params param="p21" title="current-mod-dest"/>)";
    if (inAll)
        roles += R"(<multiple_params param="p120" title="first-activated"/>
                    <multiple_params param="p140" title="first-dest-assigned"/>
                    <multiple_params param="p150" title="first-sidechain"/>
                    <multiple_params param="p170" title="first-sidechain-amount"/>)";
    return roles;
}

std::string Members()
{
    std::string members;
    for (int s = 1; s <= 3; ++s)
        members += "<src title=\"Src " + std::to_string(s) + "\" amount=\"Amount " + std::to_string(s) + "\" group=\"" +
                   std::to_string(s == 2 ? 2 : 1) + "\"/>";
    for (int d = 1; d <= 4; ++d)
        members += "<dest title=\"Dest " + std::to_string(d) + "\" select=\"Select " + std::to_string(d) + "\"" +
                   (d == 3 ? " only-one-src=\"1\"" : "") + " group=\"" + (d == 1 ? "5,6" : "4") + "\"/>";
    return members;
}

struct Matrix
{
    Matrix()
    {
        mContext = wiringtest::MakeContext(mBank);
        mContext.mParamNameToId = &ParamNumber;
        mBank.mParams[kSrcParam].mItems = 4;
        mBank.mParams[kDestParam].mItems = 5;
        for (int32_t pair = 0; pair < 12; ++pair)
        {
            mBank.mParams[kAmount + pair].mValue = 0.5f;
            mBank.mParams[kSidechain + pair].mItems = 4;
        }
        for (int s = 1; s <= 3; ++s)
        {
            const std::string name = "Src " + std::to_string(s);
            mSrcs.push_back(std::make_unique<ui::ButtonControlled>(name, true, &mBank, kSrcParam));
            Add(*mSrcs.back());
            uitest::XmlFragment knob("<softknob param=\"p" + std::to_string(200 + s) + "\"/>");
            mAmounts.emplace_back(
                ui::CreateSlider(nullptr, knob.Node(), "Amount " + std::to_string(s), mContext, &mBank));
            Add(*mAmounts.back());
        }
        for (int d = 1; d <= 4; ++d)
        {
            uitest::XmlFragment knob("<softknob param=\"p" + std::to_string(d) +
                                     "\" type=\"modulation\"><multiple_params param=\"p99\" title=\"mod-amount\"/>"
                                     "</softknob>");
            mDests.emplace_back(ui::CreateSlider(nullptr, knob.Node(), "Dest " + std::to_string(d), mContext, &mBank));
            Add(*mDests.back());
            mSelects.push_back(
                std::make_unique<ui::ButtonControlled>("Select " + std::to_string(d), true, &mBank, kDestParam));
            Add(*mSelects.back());
        }
        mMisc = std::make_unique<ui::ButtonControlled>("Misc", true, &mBank, 30);
        Add(*mMisc);
    }
    void Add(DUI::SmartComponent& inComponent)
    {
        mContext.mComponents[inComponent.getName().toStdString()] = &inComponent;
    }

    ui::ModulationManager& Build(const std::string& inAttributes = "", bool inAllRoles = true,
                                 const std::string& inChildren = "")
    {
        mXml = std::make_unique<uitest::XmlFragment>("<modulationmanager " + inAttributes + ">" + Roles(inAllRoles) +
                                                     Members() + inChildren + "</modulationmanager>");
        mManager.reset(ui::ModulationManager::Create(mXml->Node(), "matrix", mContext, &mBank));
        mManager->SetMenuLauncher(mMenu.Launcher());
        Listen("FocusedSrc", mFocused);
        Listen("HoveredDest", mHovered);
        DUI::SignalSlotEntry entry;
        if (mManager->GetSignal("SrcAssignedToCurrentDst", entry))
            boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue)->connect([this](int inOn, int inSrc) {
                mAssigned.push_back(std::to_string(inSrc) + ":" + std::to_string(inOn));
            });
        mBank.Take();
        return *mManager;
    }
    void Listen(const std::string& inName, std::vector<int>& outValues)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mManager->GetSignal(inName, entry)) << inName;
        boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect(
            [&outValues](int inValue) { outValues.push_back(inValue); });
    }
    ui::ModulationManagerDest& DestOf(int inIndex)
    {
        return *ui::FindSliderFeature<ui::ModulationManagerDest>(mDests[static_cast<std::size_t>(inIndex)].get());
    }
    // The parameter the dest knob's amount entry shows, and whether it shows the modulation.
    int32_t DestAmountId(int inIndex)
    {
        auto* view = dynamic_cast<DUI::IViewControlled*>(mDests[static_cast<std::size_t>(inIndex)].get());
        return view->GetParamIdFromIdx(DestOf(inIndex).GetModAmountParamIdx());
    }
    bool DestShows(int inIndex)
    {
        auto* composition = dynamic_cast<ui::SliderComposition*>(mDests[static_cast<std::size_t>(inIndex)].get());
        return composition->FindFeature<ui::WithModulationDisplay>()->mModulationEditMode;
    }
    int32_t AmountViewId(int inIndex)
    {
        auto* view = dynamic_cast<DUI::IViewControlled*>(mAmounts[static_cast<std::size_t>(inIndex)].get());
        return view->GetParamIdFromIdx(0);
    }
    // The text colour of a source button (all are off while a destination is focused).
    juce::Colour SrcColour(int inIndex) { return mSrcs[static_cast<std::size_t>(inIndex)]->mTextColour; }
    // Item k of n written from outside (the host, a preset).
    void Select(int32_t inParam, int inItem, int inItems)
    {
        mBank.Change(inParam, static_cast<float>(inItem) / static_cast<float>(inItems - 1));
    }
    float Value(int32_t inId) { return mBank.mParams[inId].mValue; }
    void RightClick(DUI::SmartComponent& inComponent)
    {
        mManager->onSmartComponentClicked(&inComponent,
                                          uitest::EventAt(inComponent, 1, 1, juce::ModifierKeys::rightButtonModifier));
    }

    GestureBank mBank;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<ui::ButtonControlled>> mSrcs;
    std::vector<std::unique_ptr<DUI::SmartComponent>> mAmounts;
    std::vector<std::unique_ptr<DUI::SmartComponent>> mDests;
    std::vector<std::unique_ptr<ui::ButtonControlled>> mSelects;
    std::unique_ptr<ui::ButtonControlled> mMisc;
    std::unique_ptr<uitest::XmlFragment> mXml;
    PresetMenuTests::KeptMenu mMenu;
    std::unique_ptr<ui::ModulationManager> mManager;
    std::vector<int> mFocused;
    std::vector<int> mHovered;
    std::vector<std::string> mAssigned;
};

const juce::Colour kAssignedColour(0xffff8000u);
const juce::Colour kDefaultColour(0xff808080u);
const std::string kColours = R"(src-color-assigned="ffff8000" src-color-default="ff808080")";

} // namespace

// amount (d, s) = first + d x S + s; the buttons write their item; the dests start hidden and
// their "assigned" entry follows the dest-assigned block.
TEST(ModulationManager, PairLayoutAndTheButtonsItems)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build();
    EXPECT_EQ(manager.AmountParam(2, 1), kAmount + 7);
    EXPECT_EQ(manager.ActivatedParam(3, 2), kActivated + 11);
    EXPECT_EQ(manager.DestAssignedParam(3), kAssigned + 3);
    {
        LogCapture log("param error\n");
        EXPECT_EQ(manager.AmountParam(4, 0), -1);
        EXPECT_EQ(manager.SidechainParam(0, 3), -1);
        EXPECT_EQ(manager.DestAssignedParam(-1), -1);
        EXPECT_TRUE(HasMessage(log, "ModulationManager: out of range dest index."));
        EXPECT_TRUE(HasMessage(log, "ModulationManager: out of range src index."));
    }
    for (int s = 0; s < 3; ++s)
        EXPECT_FLOAT_EQ(m.mSrcs[static_cast<std::size_t>(s)]->mOnValue, static_cast<float>(s + 1) / 3.0f);
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_FLOAT_EQ(m.mSelects[static_cast<std::size_t>(d)]->mOnValue, static_cast<float>(d + 1) / 4.0f);
        EXPECT_FALSE(m.DestShows(d));
    }
    // A press on a source button focuses that source.
    m.mSrcs[1]->SetToggleState(true);
    m.mSrcs[1]->UpdateModelFromView();
    EXPECT_EQ(manager.GetCurrentSrc(), 1);
}

// Focusing a source re-targets every dest; focusing a dest drops the source, re-targets the source
// views and colours the buttons; focusing a source again drops the dest and the colours, the views
// keeping the last dest.
TEST(ModulationManager, SelectionRetargetsTheDisplays)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build(kColours);
    m.Select(kSrcParam, 2, 4); // source 1
    EXPECT_EQ(manager.GetCurrentSrc(), 1);
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_EQ(m.DestAmountId(d), kAmount + 3 * d + 1) << d;
        EXPECT_TRUE(m.DestShows(d));
    }
    EXPECT_EQ(m.mFocused.back(), 2);

    m.mBank.mParams[kAmount + 2 * 3 + 0].mValue = 0.75f; // (2, 0) modulates
    m.Select(kDestParam, 3, 5);                          // dest 2
    EXPECT_EQ(manager.GetCurrentDest(), 2);
    EXPECT_EQ(manager.GetCurrentSrc(), -1);
    EXPECT_FLOAT_EQ(m.Value(kSrcParam), 0.0f);
    EXPECT_EQ(m.mBank.Take(), (std::vector<std::string>{"begin 20", "20=0", "end 20"}));
    for (int d = 0; d < 4; ++d)
        EXPECT_FALSE(m.DestShows(d));
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(m.AmountViewId(s), kAmount + 6 + s);
    EXPECT_EQ(m.SrcColour(0), kAssignedColour);
    EXPECT_EQ(m.SrcColour(1), kDefaultColour);
    EXPECT_EQ(m.SrcColour(2), kDefaultColour);

    m.Select(kSrcParam, 3, 4); // source 2
    EXPECT_EQ(manager.GetCurrentDest(), -1);
    EXPECT_FLOAT_EQ(m.Value(kDestParam), 0.0f);
    EXPECT_EQ(m.SrcColour(0), kDefaultColour);
    EXPECT_EQ(m.AmountViewId(0), kAmount + 6);
    EXPECT_EQ(m.DestAmountId(3), kAmount + 9 + 2);

    // Item 0 selects no source and hides every display.
    m.Select(kSrcParam, 0, 4);
    for (int d = 0; d < 4; ++d)
        EXPECT_FALSE(m.DestShows(d));
    EXPECT_EQ(m.mFocused.back(), 0);
}

// An amount edited on a source view recolours its button and tells whether the source modulates the
// focused dest; a sidechain pointing at a source marks it only with a non-zero sidechain amount, and
// an item past the sources marks nothing.
TEST(ModulationManager, AssignedSignalsAndSidechains)
{
    Matrix m;
    m.mBank.mParams[kSidechain + 3 * 1 + 0].mItems = 6;
    ui::ModulationManager& manager = m.Build(kColours + " signal-assigned-to-dst=\"1\"");
    m.Select(kDestParam, 2, 5); // dest 1
    EXPECT_EQ(m.mAssigned, (std::vector<std::string>{"0:0", "1:0", "2:0"}));

    m.mAssigned.clear();
    m.mBank.mParams[kAmount + 5].mValue = 0.9f;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(m.mAmounts[2]->GetSignal("ParameterValueChangedWithParamId", entry));
    (*boost::any_cast<DUI::Signal<void(int, float)>*>(entry.mValue))(kAmount + 5, 0.9f);
    EXPECT_EQ(m.SrcColour(2), kAssignedColour);
    EXPECT_EQ(m.mAssigned, (std::vector<std::string>{"0:0", "1:0", "2:1"}));

    struct Case
    {
        float mSidechainValue; // item of 6: value x 6
        float mSCAmount;
        std::vector<std::string> mExpected;
    };
    const Case cases[] = {
        {2.5f / 6.0f, 0.0f, {"0:0", "1:0", "2:1"}}, // item 2 (source 1), amount 0: nothing
        {2.5f / 6.0f, 0.3f, {"0:0", "1:1", "2:1"}}, // amount set: source 1 marked
        {5.5f / 6.0f, 0.3f, {"0:0", "1:0", "2:1"}}, // item 5 names no source
    };
    for (const Case& c : cases)
    {
        m.mBank.mParams[kSidechain + 3].mValue = c.mSidechainValue;
        m.mBank.mParams[kSCAmount + 3].mValue = c.mSCAmount;
        m.mAssigned.clear();
        LogCapture log("param error\n");
        manager.NotifySrcsAssignedToDest(1, 0.5f);
        EXPECT_EQ(m.mAssigned, c.mExpected) << c.mSidechainValue << " " << c.mSCAmount;
    }
}

// The previews start 50 ms after the mouse rests; moving on within the delay previews only the
// last source; leaving restores the focused source; a focused dest blocks dest previews.
TEST(ModulationManager, HoverPreviewsWithPumpedTimers)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build("hover-on-src=\"1\"");
    m.Select(kSrcParam, 1, 4); // source 0 focused
    const auto enter = [&](DUI::SmartComponent& inComponent) {
        manager.onSmartComponentMouseEnter(&inComponent, uitest::EventAt(inComponent, 1, 1));
    };
    const auto leave = [&](DUI::SmartComponent& inComponent) {
        manager.onSmartComponentMouseExit(&inComponent, uitest::EventAt(inComponent, 1, 1));
    };
    enter(*m.mSrcs[1]);
    leave(*m.mSrcs[1]);
    enter(*m.mSrcs[2]);
    EXPECT_TRUE(manager.isTimerRunning(ui::ModulationManager::kSrcTimer));
    EXPECT_EQ(manager.getTimerInterval(ui::ModulationManager::kSrcTimer), 50);
    EXPECT_EQ(m.DestAmountId(0), kAmount + 0); // nothing before the delay
    manager.timerCallback(ui::ModulationManager::kSrcTimer);
    EXPECT_FALSE(manager.isTimerRunning(ui::ModulationManager::kSrcTimer));
    EXPECT_EQ(m.mFocused.back(), 3);
    EXPECT_EQ(m.DestAmountId(0), kAmount + 2);
    leave(*m.mSrcs[2]);
    manager.timerCallback(ui::ModulationManager::kSrcTimer);
    EXPECT_EQ(m.mFocused.back(), 1);
    EXPECT_EQ(m.DestAmountId(0), kAmount + 0);

    // Dest preview: the source views show the hovered dest.
    enter(*m.mSelects[3]);
    ASSERT_TRUE(manager.isTimerRunning(ui::ModulationManager::kDestTimer));
    manager.timerCallback(ui::ModulationManager::kDestTimer);
    EXPECT_EQ(m.mHovered.back(), 4);
    EXPECT_EQ(m.AmountViewId(1), kAmount + 9 + 1);
    leave(*m.mSelects[3]);
    manager.timerCallback(ui::ModulationManager::kDestTimer);
    EXPECT_EQ(m.mHovered.back(), 0);

    m.Select(kDestParam, 1, 5);
    enter(*m.mDests[2]);
    enter(*m.mSelects[2]);
    EXPECT_FALSE(manager.isTimerRunning(ui::ModulationManager::kDestTimer));
    EXPECT_EQ(manager.GetHoveredDest(), -1);
}

// Without "hover-on-src" resting on a source button previews nothing.
TEST(ModulationManager, NoSourceHoverUnlessAsked)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build();
    manager.onSmartComponentMouseEnter(m.mSrcs[0].get(), uitest::EventAt(*m.mSrcs[0], 1, 1));
    EXPECT_FALSE(manager.isTimerRunning(ui::ModulationManager::kSrcTimer));
    EXPECT_EQ(manager.GetHoveredSrc(), -1);
}

// "NotifyFocusedSrc" names the source under the mouse, else the focused source, else none, counted
// from 1; "UnselectModSrc" writes item 0 of the focused-source parameter in its own gesture.
TEST(ModulationManager, FocusedSourceSlots)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build("hover-on-src=\"1\"");
    const auto call = [&manager](const char* inSlot) {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(manager.GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void()>>(entry.mValue)();
    };
    std::vector<int> named;
    const auto notify = [&] {
        m.mFocused.clear();
        call("NotifyFocusedSrc");
        ASSERT_EQ(m.mFocused.size(), 1u);
        named.push_back(m.mFocused.front());
    };
    notify();
    m.Select(kSrcParam, 3, 4); // source 2 focused
    notify();
    manager.onSmartComponentMouseEnter(m.mSrcs[0].get(), uitest::EventAt(*m.mSrcs[0], 1, 1));
    manager.timerCallback(ui::ModulationManager::kSrcTimer);
    ASSERT_EQ(manager.GetHoveredSrc(), 0);
    notify();
    EXPECT_EQ(named, (std::vector<int>{0, 3, 1}));

    m.mBank.Take();
    call("UnselectModSrc");
    EXPECT_EQ(m.mBank.Take(), (std::vector<std::string>{"begin 20", "20=0", "end 20"}));
    EXPECT_EQ(manager.GetCurrentSrc(), -1);
}

// The side-chain slots re-check the sources of the focused dest for a pair of its row only; a pair
// outside the matrix, or a manager without side-chain parameters, checks nothing.
TEST(ModulationManager, SidechainSlotsCheckTheFocusedDestsRow)
{
    const auto call = [](ui::ModulationManager& inManager, const char* inSlot, int inId) {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(inManager.GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(int, float)>>(entry.mValue)(inId, 0.3f);
    };
    struct Case
    {
        const char* mSlot;
        int mId;
        bool mChecks;
    };
    const Case cases[] = {
        {"SrcSCAmountChanged", kSCAmount + 3, true},      // row 1, the focused dest
        {"SrcSCChanged", kSidechain + 5, true},           // row 1, last source
        {"SrcSCChanged", kSidechain + 6, false},          // row 2
        {"SrcSCAmountChanged", kSCAmount + 12, false},    // past the matrix
        {"SrcSCAmountChanged", kSCAmount - 1, false},     // before it
        {"SrcSCAmountChanged", kSidechain + 3, false},    // a side-chain source, not an amount
    };
    for (const Case& c : cases)
    {
        Matrix m;
        ui::ModulationManager& manager = m.Build("signal-assigned-to-dst=\"1\"");
        m.Select(kDestParam, 2, 5); // dest 1
        m.mAssigned.clear();
        call(manager, c.mSlot, c.mId);
        const std::vector<std::string> expected =
            c.mChecks ? std::vector<std::string>{"0:0", "1:0", "2:0"} : std::vector<std::string>{};
        EXPECT_EQ(m.mAssigned, expected) << c.mSlot << " " << c.mId;
    }

    Matrix plain;
    ui::ModulationManager& manager = plain.Build("signal-assigned-to-dst=\"1\"", false);
    plain.Select(kDestParam, 2, 5);
    plain.mAssigned.clear();
    for (const char* slot : {"SrcSCAmountChanged", "SrcSCChanged"})
        call(manager, slot, 3); // would be row 1 counted from no parameter at all
    EXPECT_TRUE(plain.mAssigned.empty());
}

// A click on an only-one-source dest resets the other sources' amounts for it, each write its own
// gesture; other dests ignore clicks.
TEST(ModulationManager, OnlyOneSourceClickClearsTheOthers)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build();
    for (int s = 0; s < 3; ++s)
        m.mBank.mParams[kAmount + 6 + s].mValue = 0.8f;
    m.Select(kSrcParam, 2, 4); // source 1
    m.mBank.Take();
    manager.onSmartComponentClicked(m.mDests[1].get(), uitest::EventAt(*m.mDests[1], 1, 1));
    EXPECT_TRUE(m.mBank.Take().empty());
    manager.onSmartComponentClicked(m.mDests[2].get(), uitest::EventAt(*m.mDests[2], 1, 1));
    EXPECT_EQ(m.mBank.Take(), (std::vector<std::string>{"begin 106", "106=0.5", "end 106", "begin 108", "108=0.5",
                                                        "end 108"}));
    EXPECT_FLOAT_EQ(m.Value(kAmount + 7), 0.8f);
}

// The right-click menu: the modulators by name, "Remove All" from two on, each pair's four
// parameters reset in balanced gestures; one modulator, none, a left click, the popup switched off.
TEST(ModulationManager, RemoveMenu)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build(kColours + " allow-rm-popup=\"1\"");
    for (int s : {0, 2})
    {
        m.mBank.mParams[kAmount + 3 + s].mValue = 0.9f;
        m.mBank.mParams[kActivated + 3 + s].mValue = 0.0f;
        m.mBank.mParams[kSidechain + 3 + s].mValue = 0.5f;
        m.mBank.mParams[kSCAmount + 3 + s].mValue = 0.2f;
    }
    m.RightClick(*m.mSelects[1]);
    ASSERT_EQ(m.mMenu.mShown, 1);
    EXPECT_EQ(manager.GetCurrentDest(), 1);
    EXPECT_EQ(m.mMenu.mTarget, m.mSelects[1].get());
    EXPECT_EQ(PresetMenuTests::Describe(m.mMenu.mMenu),
              (std::vector<std::string>{"Modulators#0", "Remove LFO 1#1", "Remove Env 1#2", "---", "Remove All#3"}));
    m.mBank.Take();
    m.mMenu.Choose(3);
    std::vector<std::string> expected;
    for (int s : {0, 2})
    {
        const std::string ids[] = {std::to_string(kAmount + 3 + s), std::to_string(kActivated + 3 + s),
                                   std::to_string(kSidechain + 3 + s), std::to_string(kSCAmount + 3 + s)};
        const char* values[] = {"0.5", "1", "0", "0.5"};
        for (int i = 0; i < 4; ++i)
            expected.insert(expected.end(), {"begin " + ids[i], ids[i] + "=" + values[i], "end " + ids[i]});
    }
    EXPECT_EQ(m.mBank.Take(), expected);
    EXPECT_EQ(m.SrcColour(0), kDefaultColour);

    // One modulator: no "Remove All"; its item removes it.
    m.mBank.mParams[kAmount + 6 + 1].mValue = 0.1f;
    m.RightClick(*m.mSelects[2]);
    EXPECT_EQ(PresetMenuTests::Describe(m.mMenu.mMenu), (std::vector<std::string>{"Modulators#0", "Remove LFO 2#1"}));
    m.mMenu.Choose(0); // dismissed
    EXPECT_FLOAT_EQ(m.Value(kAmount + 7), 0.1f);
    m.RightClick(*m.mSelects[2]);
    m.mMenu.Choose(1);
    EXPECT_FLOAT_EQ(m.Value(kAmount + 7), 0.5f);

    // No modulation: one disabled item and nothing else.
    m.RightClick(*m.mSelects[0]);
    EXPECT_EQ(PresetMenuTests::Describe(m.mMenu.mMenu), (std::vector<std::string>{"No modulation assigned#1-"}));
    const int shown = m.mMenu.mShown;
    manager.onSmartComponentClicked(m.mSelects[0].get(), uitest::EventAt(*m.mSelects[0], 1, 1));
    EXPECT_EQ(m.mMenu.mShown, shown);

    // The menu answers after the manager went: nothing happens.
    m.mBank.mParams[kAmount + 9].mValue = 0.9f;
    m.RightClick(*m.mSelects[3]);
    m.mManager.reset();
    m.mMenu.Choose(1);
    EXPECT_FLOAT_EQ(m.Value(kAmount + 9), 0.9f);
}

TEST(ModulationManager, RemoveMenuOffByDefault)
{
    Matrix m;
    m.Build();
    m.mBank.mParams[kAmount].mValue = 0.9f;
    m.RightClick(*m.mSelects[0]);
    EXPECT_EQ(m.mMenu.mShown, 0);
}

// Components destroyed before the manager are dropped (select components too): the manager never
// reaches them again, and its own end touches none of them.
TEST(ModulationManager, DestroyedComponentsAreDropped)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build("hover-on-src=\"1\"");
    m.mSelects[1].reset();
    m.mDests[2].reset();
    m.mSrcs[0].reset();
    m.mAmounts[1].reset();
    EXPECT_EQ(manager.mDests.size(), 3u);
    EXPECT_EQ(manager.mDests[1].mSelect, nullptr);
    EXPECT_EQ(manager.mSrcs.size(), 2u);
    EXPECT_EQ(manager.mSrcs[0].mAmountView, nullptr);
    m.Select(kSrcParam, 1, 4);
    m.Select(kDestParam, 2, 5);
    manager.timerCallback(ui::ModulationManager::kSrcTimer);
    m.mManager.reset();
    // The components that remain no longer call a manager that is gone.
    m.mSrcs[1]->mouseEnter(uitest::EventAt(*m.mSrcs[1], 1, 1));
    m.mSelects[0]->mouseEnter(uitest::EventAt(*m.mSelects[0], 1, 1));
}

// The description's faults, each refused with its message.
TEST(ModulationManagerCreate, RefusesBadDescriptions)
{
    const std::string amount = R"(<multiple_params param="p100" title="first-amount"/>)";
    const std::string src = R"(<multiple_params param="p20" title="current-mod-src"/>)";
    const std::string dest = R"(<multiple_params param="p21" title="current-mod-dest"/>)";
    struct Case
    {
        std::string mAttributes;
        std::string mChildren;
        std::string mError;
    };
    const Case cases[] = {
        {"", amount + "<src title=\"Src 1\"/>", "matrix: ModulationManager requires at least 2 parameters: first mod "
                                                "amount and current mod src"},
        {"", amount + src + R"(<multiple_params param="p30" title="misc"/>)",
         "IViewControlledWithParamList : unsupported parameter misc"},
        {"", amount + dest, "matrix: Missing required parameter ."},
        {"", src + dest, "matrix: Missing required parameter ."},
        {"", amount + src + "<src title=\"Src 1\"/>",
         "matrix: modulationmanager has 1 sources, but the param for current mod source has 4 discrete values. It "
         "should have 2 values. (counting the value 0 for no src)"},
        {"", amount + src + dest + "<src title=\"Src 1\"/><src title=\"Src 2\"/><src title=\"Src 3\"/>",
         "matrix: modulationmanager has 0 destinations, but the param for current mod dest has 5 discrete values. "
         "It should have 1 values. (counting the value 0 for no dest)"},
        {"", amount + src + "<src title=\"Misc\"/><src/><src/>",
         "matrix: src 0: component Misc should be a buttoncontrolled connected to the current-mod-src param."},
        {"", amount + src + dest + "<src/><src/><src/><dest select=\"Misc\"/><dest/><dest/><dest/>",
         "matrix: dest 0: 'select' component Misc should be a buttoncontrolled connected to the current-mod-dest "
         "param."},
        {"src-color-default=\"00ffffff\"", amount + src,
         "Cannot use transparentwhite colour for attribute src-color-default on component modulationmanageras it is "
         "the default value"},
        {"", amount + src + "<dest title=\"Nowhere\"/>", "matrix: Component Nowhere not found."},
        {"", amount + src + "<dest title=\"Src 1\"/>",
         "matrix: Component Src 1 doesn't have a parameter for modulation amount."},
        {"", amount + src + "<dest title=\"Dest 1\" group=\"1,2,3,4\"/>",
         "matrix: dests are currently limited to 3 groups maximum."},
        {"", amount + src + "<src title=\"Dest 1\"/>", "matrix: src: Component Dest 1 not a buttoncontrolled."},
        {"", amount + src + "<src amount=\"Nowhere\"/>", "matrix: Amount Component Nowhere not found."},
        {"", amount + src + "<misc title=\"Nowhere\" group=\"1\"/>", "matrix: src: Component Nowhere not found."},
        {"", amount + src + "<src/><src/><src/><slot title=\"T\" transfer-to-group=\"1\" slot=\"S\" type=\"float\"/>",
         "matrix: slot \"type\" must be \"string\", \"int\" or \"void\"."},
        {"", amount + src + "<src/><src/><src/><signal title=\"T\" from-group=\"1\" signal=\"S\" type=\"void\" "
                            "combine=\"Or\"/>",
         "matrix: signal \"type\" only supports \"int\"."},
        {"", amount + src + "<src/><src/><src/><signal title=\"T\" from-group=\"1\" signal=\"S\" type=\"int\" "
                            "combine=\"Xor\"/>",
         "matrix: signal \"combine\" method must be \"Or\" or \"And\"."},
    };
    for (const Case& c : cases)
    {
        Matrix m;
        uitest::XmlFragment xml("<modulationmanager " + c.mAttributes + ">" + c.mChildren + "</modulationmanager>");
        const std::string error = wiringtest::ErrorOf([&] {
            std::unique_ptr<ui::ModulationManager> manager(
                ui::ModulationManager::Create(xml.Node(), "matrix", m.mContext, &m.mBank));
        });
        EXPECT_EQ(error.substr(0, c.mError.size()), c.mError) << c.mChildren;
    }
}

// The members' layout: two names in one title and one select, extra titles without amounts, the
// groups; dest children may come from the style alone, never from both.
TEST(ModulationManagerCreate, ReadsMembersAndStyles)
{
    Matrix m;
    uitest::XmlFragment xml(R"(<modulationmanager><multiple_params param="p100" title="first-amount"/>
        <multiple_params param="p20" title="current-mod-src"/>
        <src title="Src 1" title="Src 2" amount="Amount 1"/><src title="Src 3"/><src/>
        <dest title="Dest 1;Dest 2" select="Select 1" group="1,2"/></modulationmanager>)");
    std::unique_ptr<ui::ModulationManager> manager(
        ui::ModulationManager::Create(xml.Node(), "matrix", m.mContext, &m.mBank));
    ASSERT_EQ(manager->mDests.size(), 2u);
    EXPECT_EQ(manager->mDests[0].mIndex, manager->mDests[1].mIndex);
    EXPECT_EQ(manager->mDests[0].mSelect, m.mSelects[0].get());
    EXPECT_EQ(manager->mDests[1].mSelect, nullptr);
    EXPECT_EQ(manager->mDests[0].mGroups, (std::array<int32_t, 3>{{1, 2, 0}}));
    ASSERT_EQ(manager->mSrcs.size(), 3u);
    EXPECT_NE(manager->mSrcs[0].mAmountView, nullptr);
    EXPECT_EQ(manager->mSrcs[1].mAmountView, nullptr);
    EXPECT_EQ(manager->mSrcs[1].mIndex, 0u);
    EXPECT_EQ(manager->mSrcs[2].mIndex, 1u);
    manager.reset();

    const std::string style = R"(<style name="matrix style"><dest title="Dest 3"/></style>)";
    rapidxml::xml_document<char> styles;
    std::string styleText = style;
    styles.parse<0>(&styleText[0]);
    m.mContext.mPredefinedStyles["matrix style"] = styles.first_node();
    const std::string roles = R"(<multiple_params param="p100" title="first-amount"/>
        <multiple_params param="p20" title="current-mod-src"/><src/><src/><src/>)";
    const std::string open = "<modulationmanager predefined-style=\"matrix style\">";
    uitest::XmlFragment styled(open + roles + "</modulationmanager>");
    manager.reset(ui::ModulationManager::Create(styled.Node(), "matrix", m.mContext, &m.mBank));
    ASSERT_EQ(manager->mDests.size(), 1u);
    EXPECT_EQ(manager->mDests[0].mComponent, m.mDests[2].get());
    manager.reset();
    uitest::XmlFragment both("<modulationmanager predefined-style=\"matrix style\">" + roles +
                             "<dest title=\"Dest 1\"/></modulationmanager>");
    EXPECT_EQ(wiringtest::ErrorOf([&] {
                  manager.reset(ui::ModulationManager::Create(both.Node(), "matrix", m.mContext, &m.mBank));
              }).substr(0, 60),
              std::string("matrix: can't have dest nodes in the predefined-style if there are dests in the "
                          "modulationmanager node. (the order would be ambiguous)")
                  .substr(0, 60));
}

// A group slot calls the named slot of the group's src buttons, dests and misc members; a combined
// signal carries the Or of its members' signals.
TEST(ModulationManagerCreate, GroupSlotsAndCombinedSignals)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build("", true, R"(<misc title="Misc" group="1"/>
        <slot title="NameGroup1" transfer-to-group="1" slot="SetTextInactive" type="string"/>
        <signal title="AnyOn" from-group="1" signal="ToggleStateChanged" type="int" combine="Or"/>)");
    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(manager.GetSlot("NameGroup1", slot));
    boost::any_cast<std::function<void(const std::string&)>>(slot.mValue)("grouped");
    EXPECT_EQ(m.mSrcs[0]->GetText(), "grouped");
    EXPECT_NE(m.mSrcs[1]->GetText(), "grouped"); // group 2
    EXPECT_EQ(m.mSrcs[2]->GetText(), "grouped");
    EXPECT_EQ(m.mMisc->GetText(), "grouped");

    std::vector<int> any;
    m.Listen("AnyOn", any);
    m.mMisc->SetToggleState(true);
    ASSERT_FALSE(any.empty());
    EXPECT_EQ(any.back(), 1);
    m.mMisc->SetToggleState(false);
    EXPECT_EQ(any.back(), 0);
    m.Select(kSrcParam, 3, 4); // Src 3 switches on
    EXPECT_EQ(any.back(), 1);
}

// A "void" and an "int" slot child call their group's slot with no argument and with the value; a
// "signal" child combined with "And" sends its result, and its own slot re-emits what it gets.
TEST(ModulationManagerCreate, VoidAndIntGroupSlotsAndAnAndSignal)
{
    Matrix m;
    ui::ModulationManager& manager = m.Build("", true, R"(<misc title="Misc" group="7"/>
        <slot title="MiscOn" transfer-to-group="7" slot="SwitchOn" type="void"/>
        <slot title="MiscState" transfer-to-group="7" slot="ChangeToggleState" type="int"/>
        <signal title="AllOn" from-group="7" signal="ToggleStateChanged" type="int" combine="And"/>)");
    std::vector<int> all;
    m.Listen("AllOn", all);
    DUI::SignalSlotEntry slot;
    ASSERT_TRUE(manager.GetSlot("MiscOn", slot));
    boost::any_cast<std::function<void()>>(slot.mValue)();
    EXPECT_TRUE(m.mMisc->GetToggleState());
    EXPECT_EQ(all, std::vector<int>{1});
    ASSERT_TRUE(manager.GetSlot("MiscState", slot));
    boost::any_cast<std::function<void(int)>>(slot.mValue)(0);
    EXPECT_FALSE(m.mMisc->GetToggleState());
    EXPECT_EQ(all, (std::vector<int>{1, 0}));
    ASSERT_TRUE(manager.GetSlot("AllOn", slot));
    boost::any_cast<std::function<void(int)>>(slot.mValue)(5);
    EXPECT_EQ(all, (std::vector<int>{1, 0, 5}));
}

namespace {

// A builder whose parameters are the gesture bank's, named "p<number>".
class BankBuilder : public DUI::UIBuilder
{
public:
    BankBuilder(DUI::SmartComponent* inRoot, GestureBank& ioBank)
        : UIBuilder(nullptr, nullptr, inRoot, 0), mBank(ioBank)
    {
        Norvane::JuceNorvaneLib::Editor::InstallStandardCatalog(GetCatalog());
        mContext.mStrict = true;
        mContext.mParamNameToId = &ParamNumber;
    }
    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId,
                                                                        DUI::SmartComponent* inComponent,
                                                                        DUI::IViewControlled* inOwner) override
    {
        return mBank.CreateParameterController(inParamId, inComponent, inOwner);
    }
    void SetControllerParamId(ui::IParameterController* inController, int32_t inParamId) override
    {
        mBank.SetControllerParamId(inController, inParamId);
    }
    GestureBank& mBank;
};

} // namespace

// The fixture GUI: three sources and four modulation knobs built from their file; a press on a
// source shows its amounts on the knobs (pictured into out/modulation-manager.png).
TEST(ModulationManagerFixture, BuildsFromItsGuiFileAndShowsASource)
{
    uitest::EnsureJuceGui();
    GestureBank bank;
    bank.mParams[kSrcParam].mItems = 4;
    bank.mParams[kDestParam].mItems = 5;
    for (int32_t pair = 0; pair < 12; ++pair)
        bank.mParams[kAmount + pair].mValue = 0.5f;
    for (int32_t d = 1; d <= 4; ++d)
        bank.mParams[d].mValue = 0.2f * static_cast<float>(d);
    const float amounts[] = {0.8f, 0.3f, 0.5f, 0.65f};
    for (int d = 0; d < 4; ++d)
        bank.mParams[kAmount + 3 * d].mValue = amounts[d];
    bank.mParams[kAmount + 3 * 1 + 2].mValue = 0.9f;

    DUI::SmartComponent root("root");
    root.setBounds(0, 0, 560, 250);
    {
        BankBuilder builder(&root, bank);
        ASSERT_TRUE(builder.BuildUI(std::string(BRISQUEL_TEST_DATA_DIR) + "/../resources/modulation/modulation_gui.xml",
                                    "", false))
            << builder.GetLastError();
        auto* manager = dynamic_cast<ui::ModulationManager*>(builder.FindAction("Modulation Matrix"));
        ASSERT_NE(manager, nullptr);
        ASSERT_EQ(manager->mDests.size(), 4u);
        auto* src = dynamic_cast<ui::ButtonControlled*>(builder.FindComponent("Src 1"));
        ASSERT_NE(src, nullptr);
        src->SetToggleState(true);
        EXPECT_EQ(manager->GetCurrentSrc(), 0);
        for (int d = 0; d < 4; ++d)
        {
            auto* knob = dynamic_cast<ui::SliderComposition*>(builder.FindComponent("Dest " + std::to_string(d + 1)));
            ASSERT_NE(knob, nullptr);
            EXPECT_TRUE(knob->FindFeature<ui::WithModulationDisplay>()->mModulationEditMode);
            EXPECT_EQ(dynamic_cast<DUI::IViewControlled*>(knob)->GetParamIdFromIdx(
                          knob->FindFeature<ui::WithModulationDisplay>()->GetModAmountParamIdx()),
                      kAmount + 3 * d);
        }
        // Focusing "Drive" colours the sources that modulate it.
        auto* select = dynamic_cast<ui::ButtonControlled*>(builder.FindComponent("Select 2"));
        ASSERT_NE(select, nullptr);
        bank.Change(kDestParam, 0.5f);
        EXPECT_EQ(manager->GetCurrentDest(), 1);
        EXPECT_EQ(builder.FindComponent("Src 3")->mTextColour,
                  juce::Colour(0xff5fb760u));
        bank.Change(kDestParam, 0.0f);
        src->SetToggleState(true);

        const juce::Image picture = root.createComponentSnapshot(root.getLocalBounds());
        const juce::File out(juce::String(BRISQUEL_OUT_DIR) + "/modulation-manager.png");
        out.getParentDirectory().createDirectory();
        out.deleteFile();
        juce::FileOutputStream stream(out);
        ASSERT_TRUE(stream.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
    }
}
