// The preset drop target over a real preset database: which drags it takes, the colours and
// signals of a drag entering and leaving, enclosing drop groups, the start-of-drag fade, and what a
// drop sends.
#include "BrowserTestSupport.h"
#include "PresetBrowser/DropPresetComponent.h"

#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SmartComponentMouseGroup.h"
#include "PresetBrowser/PresetBrowserResultList.h"

#include "ControlTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Norvane::JuceNorvaneLib;
using namespace PresetMenuTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

const juce::Colour kDrag(0x80ff0000u);
const juce::Colour kNormal(0xff202020u);

// Three presets in the result list; targets are made from XML.
// What a list's drag needs around it.
struct DragContainer : juce::Component, juce::DragAndDropContainer
{
};

// The paths a drop target sends to "SlotToLoad".
struct SlotReceiver : DUI::Slots
{
    SlotReceiver()
    {
        RegisterSlot<void(const std::string&, int)>("SlotToLoad",
                                                    [this](const std::string& inPath, int) { mSent.push_back(inPath); });
    }
    std::vector<std::string> mSent;
};

struct DropFixture : PresetsFixture
{
    DropFixture()
    {
        uitest::EnsureJuceGui();
        Add("Factory", "Grand", "Keys", true);
        Add("Factory", "Bright", "Pad", true);
        Add("Mine", "Upright", "Keys", false);
        mController->UpdateSmartFilledControllers(false);
        mController->SetSort(1, false, 2, false);
        mController->filterResultList(true, false);
        mList = std::make_unique<PresetBrowserResultList>("PRL", PresetTests::PlainListAttributes(), mController);
        mList->setBounds(0, 0, 300, 100);
        mList->ShowControllerRows();
    }
    // A drag that starts on a row of the list, 8 px down from its press; where it is.
    juce::Point<float> DragRow(int inRow)
    {
        const juce::Point<float> down(30.0f, static_cast<float>(inRow * mList->GetRowHeight() + 5));
        const juce::Point<float> at = down + juce::Point<float>(0.0f, 8.0f);
        mList->mouseDrag(juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, mList.get(), mList.get(), juce::Time(), down, juce::Time(), 1,
                                          true));
        return at;
    }
    std::unique_ptr<DropPresetComponent> Make(const std::string& inXml)
    {
        DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
        context.mStringConstants["SECOND_SLOT"] = "2";
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<DropPresetComponent> target(DropPresetComponent::Create(xml.Node(), "Target", context, &mManager));
        target->setBounds(0, 0, 100, 40);
        target->mForegroundColour = kNormal;
        target->UpdateAfterChildrenLoading();
        mSignals.Listen(*target, {"DragEnter", "DragExit", "DragIsOver", "DragEnteredOnDragOnly"});
        return target;
    }
    juce::DragAndDropTarget::SourceDetails Drag(const char* inDescription = "ROW_PRESET_DRAG",
                                                juce::Point<int> inAt = {5, 5})
    {
        return {juce::var(inDescription), mList.get(), inAt};
    }

    std::unique_ptr<PresetBrowserResultList> mList;
    uitest::SignalRecorder mSignals{{"DragEnter", "DragExit"}, {"DragIsOver", "DragEnteredOnDragOnly"}};
};

} // namespace

// "slot" after string constants, "drag_only" by its presence whatever its value, "fg_drag_color".
TEST(DropPresetComponent, Attributes)
{
    DropFixture f;
    EXPECT_EQ(f.Make("<droppresetcomponent/>")->GetSlot(), 0);
    EXPECT_EQ(f.Make("<droppresetcomponent slot='SECOND_SLOT'/>")->GetSlot(), 2);
    EXPECT_FALSE(f.Make("<droppresetcomponent/>")->IsDragOnly());
    EXPECT_TRUE(f.Make("<droppresetcomponent drag_only='false'/>")->IsDragOnly());
    auto target = f.Make("<droppresetcomponent fg_drag_color='80ff0000'/>");
    EXPECT_FALSE(target->isTimerRunning());
    target->StartDraggingPreset();
    target->timerCallback();
    EXPECT_EQ(target->GetOverlayColour(), kDrag);
}

// Which drags are taken and what entering and leaving does: a normal target takes one row from the
// result list and shows its drag colour; a drag-only target takes any number of rows and only
// reports; other drags change nothing.
TEST(DropPresetComponent, DragsEnterAndLeave)
{
    struct Case
    {
        const char* mName;
        const char* mXml;
        const char* mDescription;
        bool mFromList;
        std::vector<int32_t> mSelection;
        bool mInterested;
        std::vector<std::string> mOnEnter;
        juce::Colour mOverlayOnEnter;
    };
    const juce::Colour unset(0x00ffffffu);
    const std::vector<Case> cases = {
        {"one row", "<droppresetcomponent fg_drag_color='80ff0000'/>", "ROW_PRESET_DRAG", true, {1}, true,
         {"DragEnter", "DragIsOver(1)"}, kDrag},
        {"two rows", "<droppresetcomponent fg_drag_color='80ff0000'/>", "ROW_PRESET_DRAG", true, {0, 1}, false, {}, unset},
        {"two rows, drag only", "<droppresetcomponent drag_only='1' fg_drag_color='80ff0000'/>", "ROW_PRESET_DRAG",
         true, {0, 1}, true, {"DragEnter", "DragIsOver(1)", "DragEnteredOnDragOnly(1)"}, unset},
        {"other description", "<droppresetcomponent fg_drag_color='80ff0000'/>", "DRAG_PRESETS", true, {1}, false,
         {}, unset},
        {"other source", "<droppresetcomponent fg_drag_color='80ff0000'/>", "ROW_PRESET_DRAG", false, {1}, false,
         {}, unset},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        DropFixture f;
        auto target = f.Make(c.mXml);
        f.mList->SetSelection(c.mSelection, false);
        juce::Component other;
        auto drag = f.Drag(c.mDescription);
        if (!c.mFromList)
            drag.sourceComponent = &other;
        EXPECT_EQ(target->isInterestedInDragSource(drag), c.mInterested);
        target->itemDragEnter(drag);
        EXPECT_EQ(f.mSignals.mEvents, c.mOnEnter);
        EXPECT_EQ(target->GetOverlayColour(), c.mOverlayOnEnter);
        f.mSignals.mEvents.clear();
        target->itemDragExit(drag);
        if (c.mInterested)
        {
            EXPECT_EQ(f.mSignals.mEvents, (std::vector<std::string>{"DragExit", "DragIsOver(0)"}));
            EXPECT_EQ(target->GetOverlayColour(), target->IsDragOnly() ? unset : kNormal);
        }
        else
            EXPECT_TRUE(f.mSignals.mEvents.empty());
    }
}

// Enclosing drop groups hear of a drag once for all their targets, and of its end only when the
// drag is over (position (0, 0)).
TEST(DropPresetComponent, EnclosingGroupsAreTold)
{
    DropFixture f;
    DUI::DropComponentMouseGroup group("Group");
    juce::Component middle;
    group.addAndMakeVisible(middle);
    auto first = f.Make("<droppresetcomponent/>");
    auto second = f.Make("<droppresetcomponent slot='1'/>");
    middle.addAndMakeVisible(*first);
    middle.addAndMakeVisible(*second);
    uitest::SignalRecorder groupSignals({"ItemDragEnterVoid", "ItemDragExitVoid"}, {"ItemDragIsOverGroup"});
    groupSignals.Listen(group, {"ItemDragEnterVoid", "ItemDragExitVoid", "ItemDragIsOverGroup"});
    f.mList->SetSelection({0}, false);

    first->itemDragEnter(f.Drag());
    first->itemDragExit(f.Drag("ROW_PRESET_DRAG", {30, 5}));
    second->itemDragEnter(f.Drag());
    EXPECT_EQ(groupSignals.mEvents, (std::vector<std::string>{"ItemDragEnterVoid", "ItemDragIsOverGroup(1)"}));
    second->itemDragExit(f.Drag("ROW_PRESET_DRAG", {0, 0}));
    EXPECT_EQ(groupSignals.mEvents, (std::vector<std::string>{"ItemDragEnterVoid", "ItemDragIsOverGroup(1)",
                                                              "ItemDragExitVoid", "ItemDragIsOverGroup(0)"}));
    middle.removeAllChildren();
    group.removeAllChildren();
}

// The start-of-drag fade: the drag colour at its own alpha, then 0.9 ... 0.1 of it, one step per
// tick, staying at 0.1; entering stops it. A drag-only target does not fade.
TEST(DropPresetComponent, FadeWhileARowIsDragged)
{
    DropFixture f;
    auto target = f.Make("<droppresetcomponent fg_drag_color='80ff0000'/>");
    target->StartDraggingPreset();
    EXPECT_TRUE(target->isTimerRunning());
    EXPECT_EQ(target->getTimerInterval(), DropPresetComponent::kFirstFadeMs);
    std::vector<int> alphas;
    for (int tick = 0; tick < 12; ++tick)
    {
        target->timerCallback();
        alphas.push_back(target->GetOverlayColour().getAlpha());
    }
    const std::vector<int> expected = {128, 115, 102, 89, 76, 64, 51, 38, 25, 12, 12, 12};
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR(alphas[k], expected[k], 1) << "tick " << k;
    EXPECT_FALSE(target->isTimerRunning());
    EXPECT_EQ(target->GetOverlayColour().withAlpha(1.0f), kDrag.withAlpha(1.0f));

    target->StartDraggingPreset();
    target->timerCallback();
    EXPECT_EQ(target->getTimerInterval(), DropPresetComponent::kFadeStepMs);
    f.mList->SetSelection({0}, false);
    target->itemDragEnter(f.Drag());
    EXPECT_FALSE(target->isTimerRunning());
    EXPECT_EQ(target->GetOverlayColour(), kDrag);

    auto dragOnly = f.Make("<droppresetcomponent drag_only='' fg_drag_color='80ff0000'/>");
    dragOnly->StartDraggingPreset();
    EXPECT_FALSE(dragOnly->isTimerRunning());
    EXPECT_EQ(dragOnly->GetOverlayColour(), juce::Colour(0x00ffffffu));
}

// A drop sends the dropped row's file path with the target's slot and logs it; a drag-only target
// and a drag of two rows send nothing.
TEST(DropPresetComponent, DropSendsThePathAndTheSlot)
{
    DropFixture f;
    PresetTests::LogLines log("gui notice\n");
    struct Receiver : DUI::Slots
    {
        Receiver()
        {
            RegisterSlot<void(const std::string&, int)>(
                "SlotToLoad", [this](const std::string& inPath, int inSlot) { mSent.emplace_back(inPath, inSlot); });
        }
        std::vector<std::pair<std::string, int>> mSent;
    };
    Receiver receiver;
    auto target = f.Make("<droppresetcomponent slot='2' fg_drag_color='80ff0000'/>");
    ASSERT_TRUE(DUI::SignalConnector(target.get(), &receiver).Connect("SlotToLoad", "SlotToLoad"));
    const PresetRow& row = f.mController->GetResultRows().at(1);
    f.mList->SetSelection({1}, false);
    target->itemDragEnter(f.Drag());
    target->itemDropped(f.Drag());
    ASSERT_EQ(receiver.mSent.size(), 1u);
    EXPECT_EQ(receiver.mSent[0].first, f.mController->GetPresetFilePath(row.mId));
    EXPECT_FALSE(receiver.mSent[0].first.empty());
    EXPECT_EQ(receiver.mSent[0].second, 2);
    EXPECT_EQ(target->GetOverlayColour(), kNormal);
    const std::vector<std::string> notices = log.Messages("notice");
    EXPECT_NE(std::find(notices.begin(), notices.end(), "drop on slot 2 preset " + row.mId.ToDebugString()),
              notices.end());

    f.mList->SetSelection({0, 1}, false);
    target->itemDropped(f.Drag());
    auto dragOnly = f.Make("<droppresetcomponent drag_only='1' slot='2'/>");
    ASSERT_TRUE(DUI::SignalConnector(dragOnly.get(), &receiver).Connect("SlotToLoad", "SlotToLoad"));
    dragOnly->itemDropped(f.Drag());
    EXPECT_EQ(receiver.mSent.size(), 1u);
}

// The list filled again while a row is dragged (another instance's update, a search): the drop
// carries the preset the drag showed, or nothing when the rows no longer list it.
TEST(DropPresetComponent, ADropAfterTheRowsChangedCarriesTheDraggedPreset)
{
    struct Case
    {
        const char* mName;
        const char* mSearch;
        bool mSent;
    };
    const Case cases[] = {{"rows reversed", "", true}, {"preset no longer listed", "Grand", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        DropFixture f;
        DragContainer container;
        container.addAndMakeVisible(*f.mList);
        SlotReceiver receiver;
        auto target = f.Make("<droppresetcomponent slot='0'/>");
        ASSERT_TRUE(DUI::SignalConnector(target.get(), &receiver).Connect("SlotToLoad", "SlotToLoad"));
        const std::string dragged = f.mController->GetPresetFilePath(f.mController->GetResultRows().at(2).mId);
        f.mList->SetSelection({0}, false); // another row selected, as after a click on it
        const juce::Point<float> at = f.DragRow(2);
        f.mController->SetSort(1, true, 2, false);
        f.mController->SetSearchText(c.mSearch);
        f.mController->filterResultList(true, false);
        f.mList->ShowControllerRows();
        f.mList->mouseUp(uitest::EventAt(*f.mList, at.x, at.y));
        target->itemDropped(f.Drag());
        EXPECT_EQ(receiver.mSent, c.mSent ? std::vector<std::string>{dragged} : std::vector<std::string>{});
    }
}

// JUCE hands the list its own mouse-up, which ends the list's drag, before the drop reaches the
// target: the drop still carries the dragged row, not the selected one.
TEST(DropPresetComponent, ADropAfterTheListsMouseUpCarriesTheDraggedRow)
{
    DropFixture f;
    DragContainer container;
    container.addAndMakeVisible(*f.mList);
    SlotReceiver receiver;
    auto target = f.Make("<droppresetcomponent slot='0'/>");
    ASSERT_TRUE(DUI::SignalConnector(target.get(), &receiver).Connect("SlotToLoad", "SlotToLoad"));
    f.mList->SetSelection({0}, false); // the loaded preset's row
    const juce::Point<float> at = f.DragRow(2);
    f.mList->mouseUp(uitest::EventAt(*f.mList, at.x, at.y));
    ASSERT_FALSE(f.mList->IsDragging());
    target->itemDropped(f.Drag());
    ASSERT_EQ(receiver.mSent.size(), 1u);
    EXPECT_EQ(receiver.mSent[0], f.mController->GetPresetFilePath(f.mController->GetResultRows().at(2).mId));
    container.removeChildComponent(f.mList.get());
}
