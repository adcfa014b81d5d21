// Two-click copy icons over slot parameters with the paste as one undo step, and groups of elements
// shown as coloured borders.
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "GUIActions/WiringActions.h"
#include "Preset/UndoSystem.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/CopyIcon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A bank whose writes go into an undo history, as the edit controller records them.
class UndoBank : public wiringtest::Bank, public ui::IPresetManager
{
public:
    UndoBank() : mHistory([this] { return mNowNs += 1'000'000'000; }) {}
    ui::IPresetManager* GetPresetManager() override { return this; }
    IUndoSystem* GetUndoSystem() override { return &mHistory; }
    // A write recorded as one change of the history.
    void Record(int32_t inParamId, float inValue)
    {
        const float before = mParams[inParamId].mValue;
        mParams[inParamId].mValue = inValue;
        mHistory.AddLambdaChange([this, inParamId, inValue] { return mParams[inParamId].mValue = inValue, true; },
                                 [this, inParamId, before] { return mParams[inParamId].mValue = before, true; },
                                 "p" + std::to_string(inParamId));
    }

    int64_t mNowNs = 1'000'000'000'000;
    ui::UndoSystem mHistory;
};

const ui::CopyIconColours kColours{juce::Colour(0xff808080u), juce::Colour(0xffffffffu), juce::Colour(0xff000000u),
                                   juce::Colour(0xff202020u), juce::Colour(0xff600000u), juce::Colour(0xff700000u)};

// Four slots: p0 the index (five items), p1..p4 the markers, p5..p8 the selections; icons 1 to 4.
struct Slots
{
    Slots()
    {
        mContext = wiringtest::MakeContext(mBank);
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        mBank.mParams[0].mItems = 5;
        for (int i = 1; i <= 4; ++i)
        {
            mIcons.push_back(std::make_unique<ui::CopyIcon>("icon" + std::to_string(i), i, kColours, false, true));
            mIcons.back()->setSize(20, 20); // a release inside it is a click
            mContext.mComponents["icon" + std::to_string(i)] = mIcons.back().get();
        }
    }
    // The element with its attributes, parameters p0.., icons icon1.. and extra children.
    static std::string Xml(const std::string& inAttributes, int inParams = 9, int inIcons = 4,
                           const std::string& inMore = "")
    {
        std::string xml = "<copyselector " + inAttributes + ">";
        for (int p = 0; p < inParams; ++p)
            xml += "<multiple_params param='p" + std::to_string(p) + "'/>";
        for (int i = 1; i <= inIcons; ++i)
            xml += "<component name='icon" + std::to_string(i) + "'/>";
        return xml + inMore + "</copyselector>";
    }
    ui::CopySelector& Build(const std::string& inAttributes = "show-on-copy='1' copy-text='C' copied-text='D' paste-text='P'")
    {
        uitest::XmlFragment xml(Xml("nb-components='4' " + inAttributes));
        mSelector.reset(ui::CopySelector::Create(xml.Node(), "copier", mContext));
        for (const char* name : {"TrigCopy", "TrigPaste"})
        {
            DUI::SignalSlotEntry entry;
            EXPECT_TRUE(mSelector->GetSignal(name, entry));
            const std::string word = name;
            boost::any_cast<DUI::SignalVoid*>(entry.mValue)->connect([this, word] {
                mSignals.push_back(word);
                if (mOnSignal)
                    mOnSignal(word);
            });
        }
        return *mSelector;
    }
    // A click on icon i through the icon's own mouse handling.
    void Click(int inIcon)
    {
        ui::CopyIcon& icon = *mIcons[static_cast<size_t>(inIcon - 1)];
        icon.mouseDown(uitest::EventAt(icon, 2.0f, 2.0f, juce::ModifierKeys::leftButtonModifier));
        icon.mouseUp(uitest::EventAt(icon, 2.0f, 2.0f));
    }
    void PasteDone()
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mSelector->GetSlot("PasteDone", entry));
        boost::any_cast<std::function<void()>>(entry.mValue)();
    }
    std::vector<float> Markers()
    {
        std::vector<float> markers;
        for (int32_t id = 1; id <= 4; ++id)
            markers.push_back(mBank.mParams[id].mValue);
        return markers;
    }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (auto& icon : mIcons)
            texts.push_back(icon->GetText());
        return texts;
    }

    UndoBank mBank;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<ui::CopyIcon>> mIcons;
    std::unique_ptr<ui::CopySelector> mSelector;
    std::vector<std::string> mSignals;
    std::function<void(const std::string&)> mOnSignal;
};

} // namespace

// The first click marks its slot and copies; a paste on a selected slot marks every selected slot,
// on another slot only itself; "PasteDone" clears and hides the icons that were not pasted to.
TEST(CopySelector, TheFirstClickCopiesAndTheNextOnesPasteToTheClickedOrSelectedSlots)
{
    Slots slots;
    ui::CopySelector& selector = slots.Build();
    EXPECT_EQ(slots.Texts(), (std::vector<std::string>{"C", "C", "C", "C"}));
    for (auto& icon : slots.mIcons)
        icon->setVisible(false);

    slots.Click(3);
    EXPECT_FLOAT_EQ(slots.mBank.mParams[0].mValue, 0.75f);
    EXPECT_EQ(slots.Markers(), (std::vector<float>{0, 0, 1, 0}));
    EXPECT_EQ(slots.mSignals, (std::vector<std::string>{"TrigCopy"}));
    EXPECT_EQ(selector.GetState(), 1);
    EXPECT_EQ(slots.Texts(), (std::vector<std::string>{"P", "P", "D", "P"}));
    for (auto& icon : slots.mIcons)
    {
        EXPECT_TRUE(icon->isVisible()) << "shown on copy";
        EXPECT_EQ(icon->GetCopyState(), 1);
    }
    EXPECT_TRUE(slots.mIcons[2]->IsAnimating());

    // Slots 2 and 4 selected: a paste on 2 goes to both, a paste on 1 only to 1.
    slots.mBank.Change(6, 1.0f);
    slots.mBank.Change(8, 1.0f);
    slots.Click(2);
    EXPECT_EQ(slots.Markers(), (std::vector<float>{0, 1, 0, 1}));
    slots.Click(1);
    EXPECT_EQ(slots.Markers(), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(slots.mSignals, (std::vector<std::string>{"TrigCopy", "TrigPaste", "TrigPaste"}));
    EXPECT_EQ(selector.GetState(), 1) << "several pastes follow one copy";

    slots.PasteDone();
    EXPECT_EQ(selector.GetState(), 0);
    EXPECT_EQ(slots.Markers(), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(slots.mBank.mParams[0].mValue, 0.0f);
    EXPECT_EQ(slots.Texts(), (std::vector<std::string>{"C", "C", "C", "C"}));
    EXPECT_TRUE(slots.mIcons[0]->isVisible()) << "the last paste target flashes";
    EXPECT_FALSE(slots.mIcons[1]->isVisible());
    EXPECT_FALSE(slots.mIcons[3]->isVisible());

    // A destroyed icon empties the list: later clicks on the others do nothing.
    slots.mIcons[3].reset();
    EXPECT_TRUE(selector.GetIcons().empty());
    slots.Click(1);
    EXPECT_EQ(slots.mSignals.size(), 3u);
}

// The writes of every paste up to "PasteDone" are one undo step, named from the transaction name
// with its "@" replaced by the slot (or the title); none opens inside a step already open.
TEST(CopySelector, ThePastesUpToPasteDoneAreOneUndoStep)
{
    const struct
    {
        const char* mAttributes;
        int mSlot;
        const char* mName;
    } cases[] = {
        {"transaction_name='Paste to slot @'", 4, "Paste to slot 4"},
        {"transaction_name='Paste @ here @'", 2, "Paste 2 here @"},
        {"transaction_name='Paste'", 3, "Paste"},
        {"", 3, "copier"},
    };
    for (const auto& c : cases)
    {
        Slots slots;
        ui::CopySelector& selector = slots.Build(c.mAttributes);
        // What other actions do on "TrigPaste": they copy values into the slot.
        slots.mOnSignal = [&](const std::string& inSignal) {
            if (inSignal != "TrigPaste")
                return;
            slots.mBank.Record(20, 0.5f);
            slots.mBank.Record(21, 0.25f);
        };
        slots.Click(1);
        const int32_t before = slots.mBank.mHistory.GetNbTransactions();
        slots.Click(c.mSlot);
        EXPECT_TRUE(selector.HoldsTransaction());
        slots.Click(c.mSlot == 2 ? 3 : 2);
        slots.PasteDone();
        EXPECT_FALSE(selector.HoldsTransaction());
        EXPECT_FALSE(slots.mBank.mHistory.IsInTransaction());
        ASSERT_EQ(slots.mBank.mHistory.GetNbTransactions(), before + 1) << c.mAttributes;
        EXPECT_EQ(slots.mBank.mHistory.GetTransactionName(before + 1), c.mName);
        slots.mBank.mHistory.Undo();
        EXPECT_EQ(slots.mBank.mParams[20].mValue, 0.0f);
        EXPECT_EQ(slots.mBank.mParams[21].mValue, 0.0f);
    }

    // A step someone else opened stays theirs: the selector neither opens nor closes one.
    Slots slots;
    ui::CopySelector& selector = slots.Build("transaction_name='mine'");
    slots.Click(1);
    slots.mBank.mHistory.BeginTransaction("theirs", false);
    slots.Click(2);
    EXPECT_FALSE(selector.HoldsTransaction());
    slots.PasteDone();
    EXPECT_TRUE(slots.mBank.mHistory.IsInTransaction());
    slots.mBank.mHistory.EndTransaction(false);
}

// Icons never outnumber the slots and carry a slot's index, and the list holds an index, a marker
// and a selection per slot: otherwise a click would write into the selections or past the list.
TEST(CopySelector, BadDescriptionsAreRefusedAtBuild)
{
    Slots slots;
    slots.mIcons.push_back(std::make_unique<ui::CopyIcon>("icon5", 5, kColours, false, false));
    slots.mContext.mComponents["icon5"] = slots.mIcons.back().get();
    slots.mIcons.push_back(std::make_unique<ui::CopyIcon>("icon0", 0, kColours, false, false));
    slots.mContext.mComponents["icon0"] = slots.mIcons.back().get();
    DUI::SmartComponent plain("plain");
    slots.mContext.mComponents["plain"] = &plain;
    const std::string n4 = "nb-components='4'";
    const struct
    {
        std::string mXml;
        const char* mError;
    } cases[] = {
        {Slots::Xml(n4, 8, 4), "[Copy Selector] copier : 8 parameters do not fit 4 components"},
        {Slots::Xml("", 12, 0), "[Copy Selector] copier : 12 parameters do not fit 6 components"},
        {Slots::Xml("nb-components='0'", 9, 0), "do not fit 0 components"},
        {Slots::Xml(n4, 9, 4, "<component name='icon4'/>"), "the icon icon4 (index 4) is beyond the 4 components"},
        {Slots::Xml(n4, 9, 1, "<component name='icon5'/>"), "the icon icon5 (index 5) is beyond the 4 components"},
        {Slots::Xml(n4, 9, 1, "<component name='icon0'/>"), "the icon icon0 (index 0)"},
        {Slots::Xml(n4, 9, 0, "<component name='nope'/>"), "[Copy Selector] Component nope does not exist."},
        {Slots::Xml(n4, 9, 0, "<component name='plain'/>"), "[Copy Selector] Component plain is not an CopyIcon."},
        {Slots::Xml(n4, 9, 0, "<component/>"), "Attribute (name) required not defined"},
    };
    for (const auto& c : cases)
    {
        uitest::XmlFragment xml(c.mXml);
        const std::string error =
            wiringtest::BuildError([&] { delete ui::CopySelector::Create(xml.Node(), "copier", slots.mContext); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
    for (float marker : slots.Markers())
        EXPECT_EQ(marker, 0.0f);
}

namespace {

// Three voices in groups p1..p3 (five items each), each shown by a bordered widget; voice 3 by two.
struct Voices
{
    Voices()
    {
        mContext = wiringtest::MakeContext(mBank);
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        for (const char* name : {"v1", "v2", "v3", "v3b"})
        {
            auto widget = std::make_unique<DUI::SmartComponent>(name);
            widget->setSize(40, 30);
            widget->mBorder = true;
            ui::GetAttributeEntry(ui::NDrawable::DeclareAttributes(), "border-thickness")
                .mSetter(*widget, ui::AttributeValue(4.0));
            mContext.mComponents[name] = widget.get();
            mWidgets.push_back(std::move(widget));
        }
        for (int32_t id = 1; id <= 3; ++id)
            mBank.mParams[id].mItems = 5;
    }
    ui::GroupDispatcher& Build()
    {
        uitest::XmlFragment xml("<group_dispatcher>"
                                "<node name='one' param='p1'><component name='v1'/></node>"
                                "<node name='two' param='p2'><component name='v2'/></node>"
                                "<node name='three' param='p3'><component name='v3'/><component name='v3b'/></node>"
                                "</group_dispatcher>");
        mDispatcher.reset(ui::GroupDispatcher::Create(xml.Node(), "groups", mContext));
        DUI::SignalSlotEntry entry;
        EXPECT_TRUE(mDispatcher->GetSignal("GroupChanged", entry));
        boost::any_cast<DUI::Signal<void(int, int)>*>(entry.mValue)->connect([this](int inElement, int inGroup) {
            mChanges.push_back(std::to_string(inElement) + ":" + std::to_string(inGroup));
        });
        EXPECT_TRUE(mDispatcher->GetSignal("SelectGroup", entry));
        boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([this](int inGroup) {
            mChanges.push_back("select " + std::to_string(inGroup));
        });
        return *mDispatcher;
    }
    void Call(const char* inSlot, int inValue)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mDispatcher->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(int)>>(entry.mValue)(inValue);
    }
    void Click(size_t inWidget)
    {
        DUI::SmartComponent& widget = *mWidgets[inWidget];
        mDispatcher->onSmartComponentClicked(&widget, uitest::EventAt(widget, 5.0f, 5.0f));
    }
    int Group(int32_t inParamId) { return static_cast<int>(mBank.mParams[inParamId].mValue * 4.0f + 0.5f); }
    // The border pixel of a widget, painted headless.
    juce::Colour Border(size_t inWidget) { return uitest::Probe(*mWidgets[inWidget], 1, 15); }

    wiringtest::Bank mBank;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<DUI::SmartComponent>> mWidgets;
    std::unique_ptr<ui::GroupDispatcher> mDispatcher;
    std::vector<std::string> mChanges;
};

} // namespace

// A click puts an element into the current group or takes it out when it is already there; the
// element's widgets show the group colour as their border, which the painted pixels show.
TEST(GroupDispatcher, ClicksToggleElementsInTheCurrentGroupAndBordersShowTheGroupColour)
{
    Voices voices;
    voices.Build();
    voices.Call("CurrentGroupNumberChanged", 2);
    voices.Click(3); // the second widget of voice 3
    EXPECT_EQ(voices.Group(3), 2);
    EXPECT_EQ(voices.mChanges, (std::vector<std::string>{"2:2"}));
    for (size_t w : {2u, 3u})
        EXPECT_TRUE(uitest::Near(voices.Border(w), juce::Colour(0xFFEC9CF9u))) << voices.Border(w).toDisplayString(true);
    EXPECT_TRUE(uitest::Near(voices.Border(0), juce::Colour(0xFF5E5E62u)) || voices.Border(0).getAlpha() == 0);

    voices.Click(2);
    EXPECT_EQ(voices.Group(3), 0) << "clicked again: out of the group";
    EXPECT_TRUE(uitest::Near(voices.Border(2), juce::Colour(0xFF5E5E62u))) << voices.Border(2).toDisplayString(true);
    voices.Click(2);
    EXPECT_EQ(voices.Group(3), 2) << "and back in";

    // Another group: the element moves there.
    voices.Call("CurrentGroupNumberChanged", 4);
    voices.Click(2);
    voices.Click(0);
    EXPECT_EQ(voices.Group(3), 4);
    EXPECT_EQ(voices.Group(1), 4);
    EXPECT_TRUE(uitest::Near(voices.Border(0), juce::Colour(0xFFFF9187u)));

    // Clearing group 4 takes every element out of it and asks for group 0.
    voices.mChanges.clear();
    voices.Call("ClearGroupInt", 4);
    EXPECT_EQ(voices.Group(1), 0);
    EXPECT_EQ(voices.Group(3), 0);
    EXPECT_EQ(voices.mChanges, (std::vector<std::string>{"0:0", "2:0", "select 0"}));
    voices.mChanges.clear();
    voices.Call("RefreshGroup", 1);
    voices.Call("RefreshGroup", 3);
    voices.Call("RefreshGroup", -1);
    EXPECT_EQ(voices.mChanges, (std::vector<std::string>{"1:0"}));

    // With no group picked, a click is the widget's own use (a step drawn) and keeps the group; in
    // edit mode it takes the element out.
    voices.Call("CurrentGroupNumberChanged", 2);
    voices.Click(2);
    voices.Call("CurrentGroupNumberChanged", 0);
    voices.Click(2);
    EXPECT_EQ(voices.Group(3), 2);
    voices.Call("EditModeChanged", 1);
    voices.Click(2);
    EXPECT_EQ(voices.Group(3), 0);
}

// In edit mode ungrouped elements show a white dashed border and take clicks; out of it a grey
// solid one, and the widgets are disabled.
TEST(GroupDispatcher, EditModeShowsUngroupedElementsWhiteAndDashed)
{
    Voices voices;
    voices.Build();
    voices.Call("CurrentGroupNumberChanged", 1);
    voices.Click(0);
    voices.Call("EditModeChanged", 1);
    EXPECT_TRUE(voices.mDispatcher->IsEditMode());
    EXPECT_EQ(voices.mWidgets[1]->mBorderColour, juce::Colour(0xFFFFFFFFu));
    EXPECT_EQ(voices.mWidgets[0]->mBorderColour, juce::Colour(0xFF28C897u)) << "a grouped element keeps its colour";
    EXPECT_GE(voices.mWidgets[1]->mDashLength, 0.0f);
    EXPECT_TRUE(voices.mWidgets[1]->isEnabled());
    bool children = true, self = false;
    voices.mWidgets[1]->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    EXPECT_FALSE(children);

    voices.Call("EditModeChanged", 0);
    EXPECT_EQ(voices.mWidgets[1]->mBorderColour, juce::Colour(0xFF5E5E62u));
    EXPECT_LT(voices.mWidgets[1]->mDashLength, 0.0f);
    EXPECT_FALSE(voices.mWidgets[1]->isEnabled());
    EXPECT_TRUE(uitest::Near(voices.Border(1), juce::Colour(0xFF5E5E62u))) << voices.Border(1).toDisplayString(true);
}

// There are five group colours: a group parameter of more items is refused at build, and a
// current group beyond them is not taken, so that no click writes an uncoloured group.
TEST(GroupDispatcher, GroupsBeyondTheFiveColoursAndBadNodesAreRefused)
{
    Voices voices;
    voices.Build();
    voices.Call("CurrentGroupNumberChanged", 3);
    voices.Call("CurrentGroupNumberChanged", 5);
    voices.Call("CurrentGroupNumberChanged", -1);
    EXPECT_EQ(voices.mDispatcher->GetCurrentGroupNumber(), 3);
    voices.Click(1);
    EXPECT_EQ(voices.Group(2), 3);

    voices.mBank.mParams[7].mItems = 6;
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {"<group_dispatcher><node name='a' param='p7'><component name='v1'/></node></group_dispatcher>",
         "[Group Dispatcher] g : the group parameter 7 has 6 items, more than the 5 groups"},
        {"<group_dispatcher><node name='a'><component name='v1'/></node></group_dispatcher>",
         "[Group Dispatcher] g : The node a does not have a parameter"},
        {"<group_dispatcher><node name='a' param='p1'><component name='nope'/></node></group_dispatcher>",
         "[Group Dispatcher] g : Child component nope of node a does not exist."},
    };
    for (const auto& c : cases)
    {
        uitest::XmlFragment xml(c.mXml);
        const std::string error =
            wiringtest::BuildError([&] { delete ui::GroupDispatcher::Create(xml.Node(), "g", voices.mContext); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}

namespace {

// Three linked parameters p0, p1, p2 of a bank, and the group's "ChangeGroupValue" slot.
struct LinkedGroup
{
    explicit LinkedGroup(int inMode, std::vector<float> inValues)
    {
        for (size_t i = 0; i < inValues.size(); ++i)
            mBank.mParams[static_cast<int32_t>(i)].mValue = inValues[i];
        mGroup = std::make_unique<ui::ViewLinkedGroup>("linked", &mBank, std::vector<int32_t>{0, 1, 2});
        mGroup->SetSynchronousMode(inMode);
    }
    void Assign(int inIndex, int inGroup)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mGroup->GetSlot("ChangeGroupValue", entry));
        boost::any_cast<std::function<void(int, int)>>(entry.mValue)(inIndex, inGroup);
    }
    float Value(int32_t inParamId) { return mBank.mParams[inParamId].mValue; }

    wiringtest::Bank mBank;
    std::unique_ptr<ui::ViewLinkedGroup> mGroup;
};

} // namespace

// Copy mode: a change of a grouped member is copied to the members of its group only; a member in
// group 0 changes alone.
TEST(ViewLinkedGroup, CopyModeCopiesAChangeToTheMembersOfItsGroup)
{
    LinkedGroup linked(ui::ViewLinkedGroup::kCopyMode, {0.1f, 0.2f, 0.3f});
    linked.Assign(0, 2);
    linked.Assign(2, 2);
    linked.Assign(7, 2); // no such member: ignored
    linked.Assign(-1, 2);
    EXPECT_EQ(linked.mGroup->GetMembers()[1].mGroup, 0u);

    linked.mBank.Change(0, 0.7f);
    EXPECT_FLOAT_EQ(linked.Value(2), 0.7f);
    EXPECT_FLOAT_EQ(linked.Value(1), 0.2f);
    linked.mBank.Change(1, 0.5f);
    EXPECT_FLOAT_EQ(linked.Value(0), 0.7f) << "group 0 changes alone";
    EXPECT_FLOAT_EQ(linked.Value(2), 0.7f);

    // Out of the group, the member no longer follows.
    linked.Assign(2, 0);
    linked.mBank.Change(0, 0.9f);
    EXPECT_FLOAT_EQ(linked.Value(2), 0.7f);
}

// Offset mode: the members of a group move by the same amount, each keeping its position past a
// limit, so that coming back restores the offsets.
TEST(ViewLinkedGroup, OffsetModeKeepsTheOffsetsAcrossALimit)
{
    LinkedGroup linked(ui::ViewLinkedGroup::kOffsetMode, {0.2f, 0.9f, 0.5f});
    EXPECT_EQ(linked.mGroup->GetLinkMode(), 1);
    linked.Assign(0, 1);
    linked.Assign(1, 1);

    linked.mBank.Change(0, 0.4f);
    EXPECT_FLOAT_EQ(linked.Value(1), 1.0f) << "0.9 + 0.2, clamped";
    EXPECT_FLOAT_EQ(linked.Value(2), 0.5f);
    linked.mBank.Change(0, 0.2f);
    EXPECT_FLOAT_EQ(linked.Value(1), 0.9f) << "back to its offset";

    // A move of the second member moves the first by the same amount.
    linked.mBank.Change(1, 0.8f);
    EXPECT_FLOAT_EQ(linked.Value(0), 0.1f);

    // A write of several members at once (a clear, a load) leaves each where it is written, and the
    // offsets go on from there.
    {
        const DUI::ScopedOutsideWrite outside;
        linked.mBank.Change(0, 0.5f);
        linked.mBank.Change(1, 0.5f);
    }
    EXPECT_FLOAT_EQ(linked.Value(0), 0.5f);
    EXPECT_FLOAT_EQ(linked.Value(1), 0.5f);
    linked.mBank.Change(0, 0.6f);
    EXPECT_FLOAT_EQ(linked.Value(1), 0.6f);
}
