// The vertical list: current index and selection by code, clicks and keys, the items it collects
// from the GUI XML, and what it keeps when one of its items is destroyed.
#include "ControlTestSupport.h"
#include "widgets/SCList.h"

#include "CException.h"
#include "DeclarativeUI/SignalConnector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// An item that counts the live instances and tells how many listeners it has.
struct CountedItem : DUI::SmartComponent
{
    static inline int sLive = 0;
    explicit CountedItem(const std::string& inName) : SmartComponent(inName)
    {
        ++sLive;
        setSize(50, 10);
    }
    ~CountedItem() override { --sLive; }
    size_t ListenerCount()
    {
        size_t count = 0;
        ForEachListener([&](DUI::ISmartComponentListener*) { ++count; });
        return count;
    }
};

// Records "name:index" for each emission of the list's (string, int) signals.
struct ListRecorder : DUI::Slots
{
    std::vector<std::string> mLastActive;
    std::vector<std::string> mClean;
    explicit ListRecorder(SCList& inList)
    {
        RegisterSlot("last", std::function<void(const std::string&, int)>([this](const std::string& n, int i) {
                         mLastActive.push_back(n + ":" + std::to_string(i));
                     }));
        RegisterSlot("clean", std::function<void(const std::string&, int)>([this](const std::string& n, int i) {
                         mClean.push_back(n + ":" + std::to_string(i));
                     }));
        EXPECT_TRUE(DUI::SignalConnector(&inList, this).Connect("SCList_LastActive", "last"));
        EXPECT_TRUE(DUI::SignalConnector(&inList, this).Connect("SCList_CleanItem", "clean"));
    }
};

// A list of inCount owned items ("Row_1" ...) of 10 pixels each, laid out and all counted as visible.
std::unique_ptr<SCList> MakeList(int inCount, bool inLayOut = true)
{
    auto list = std::make_unique<SCList>("L", true);
    list->setBounds(0, 0, 50, 10);
    for (int i = 0; i < inCount; ++i)
        list->AddItem(new CountedItem("Row_" + std::to_string(i + 1)));
    if (inLayOut)
        list->ReorganizeToFit(0);
    return list;
}

} // namespace

TEST(SCList, SetCurrentItemClampsTheIndexAndRecordsIt)
{
    struct Case
    {
        int mItems;
        int mIndex;
        int mCurrent;
    };
    for (const Case& c : std::vector<Case>{{3, 1, 1}, {3, 5, 2}, {3, -7, -1}, {3, -1, -1}, {0, 5, -1}, {0, 0, -1}})
    {
        auto list = MakeList(c.mItems);
        ListRecorder recorder(*list);
        list->SetCurrentItem(c.mIndex, true);
        EXPECT_EQ(list->GetCurrentIndex(), c.mCurrent) << c.mItems << " items, index " << c.mIndex;
        EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{c.mCurrent});
        EXPECT_EQ(recorder.mLastActive, std::vector<std::string>{"L:" + std::to_string(c.mCurrent)});
        list->ClearSelection();
        EXPECT_EQ(list->GetCurrentIndex(), -1);
        EXPECT_TRUE(list->GetSelection().empty());
    }
}

TEST(SCList, ClicksSelectToggleAndRangeFromTheCurrentItem)
{
    using Mods = juce::ModifierKeys;
    auto list = MakeList(8);
    list->mHasActiveColour = true;
    list->mActiveColour = juce::Colours::red;
    ListRecorder recorder(*list);
    auto click = [&](int inIndex, int inMods) {
        DUI::SmartComponent* item = list->GetItem(inIndex);
        list->onSmartComponentClicked(item, uitest::EventAt(*item, 1.0f, 1.0f, Mods(inMods)));
    };

    click(2, 0);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    recorder.mLastActive.clear();
    click(5, Mods::shiftModifier);
    EXPECT_EQ(list->GetSelection(), (std::vector<int32_t>{3, 4, 5, 2}));
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(recorder.mLastActive, std::vector<std::string>{"L:2"});
    for (int i : {2, 3, 4, 5})
        EXPECT_EQ(list->GetItem(i)->mBgColour, juce::Colours::red) << i;
    EXPECT_NE(list->GetItem(6)->mBgColour, juce::Colours::red);

    // A plain click starts again and restores the colours of the former range.
    click(6, 0);
    EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{6});
    EXPECT_NE(list->GetItem(3)->mBgColour, juce::Colours::red);

    // Ctrl adds an item (which becomes current) and removes it again.
    click(1, Mods::commandModifier);
    EXPECT_EQ(list->GetSelection(), (std::vector<int32_t>{6, 1}));
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    click(1, Mods::commandModifier);
    EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{6});
    EXPECT_EQ(list->GetCurrentIndex(), 6);

    // With an empty selection refused, Ctrl-click on the only selected item changes nothing.
    list->mAllowEmptySelection = false;
    recorder.mLastActive.clear();
    click(6, Mods::commandModifier);
    EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{6});
    EXPECT_EQ(list->GetCurrentIndex(), 6);
    EXPECT_TRUE(recorder.mLastActive.empty());
}

TEST(SCList, ACleanChildClickReportsItsItemAndKeepsTheSelection)
{
    auto list = std::make_unique<SCList>("L", true);
    auto* item = new CountedItem("L_Item_1");
    auto* clean = new CountedItem("L_Item_1_Clean");
    item->RegisterChild(clean);
    list->RegisterChild(item);
    list->RegisterChild(new CountedItem("L_Item_2"));
    list->UpdateAfterChildrenLoading();
    ListRecorder recorder(*list);
    list->SetCurrentItem(1, false);

    list->onSmartComponentClicked(clean, uitest::EventAt(*clean, 1.0f, 1.0f));
    EXPECT_EQ(recorder.mClean, std::vector<std::string>{"L:0"});
    EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{1});
    EXPECT_EQ(clean->ListenerCount(), 1u);
}

// The XML children 1, 2 and 4: the numbering stops at the first gap, and the collected items
// count as visible, so the keys work at once.
TEST(SCList, CollectsTheNumberedChildrenUpToTheFirstGap)
{
    auto list = std::make_unique<SCList>("L", true);
    for (const char* name : {"L_Item_1", "L_Item_2", "L_Item_4", "Other"})
        list->RegisterChild(new CountedItem(name));
    list->UpdateAfterChildrenLoading();
    ASSERT_EQ(list->GetItemCount(), 2u);
    EXPECT_EQ(list->GetItem(0)->getName(), "L_Item_1");
    EXPECT_EQ(list->GetItem(1)->getName(), "L_Item_2");
    EXPECT_EQ(list->GetItem(2), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    EXPECT_EQ(list->GetVisibleCount(), 2u);
    EXPECT_TRUE(list->HandleNavigationKey(juce::KeyPress::downKey));
    EXPECT_EQ(list->GetCurrentIndex(), 0);
}

TEST(SCList, NavigationKeysMoveTheCurrentItemWithinTheVisibleItems)
{
    struct Case
    {
        int mItems;
        int mFrom;
        int mKey;
        int mCurrent;
    };
    const int up = juce::KeyPress::upKey, down = juce::KeyPress::downKey;
    const int pageUp = juce::KeyPress::pageUpKey, pageDown = juce::KeyPress::pageDownKey;
    for (const Case& c : std::vector<Case>{{25, 20, pageDown, 23},
                                           {25, 23, pageDown, 24},
                                           {25, 2, pageUp, 0},
                                           {25, 10, pageUp, 7},
                                           {10, 3, pageDown, 4},
                                           {11, 3, pageDown, 5},
                                           {3, 2, down, 2},
                                           {3, 0, up, 0},
                                           {3, -1, down, 0}})
    {
        auto list = MakeList(c.mItems);
        if (c.mFrom >= 0)
            list->SetCurrentItem(c.mFrom, false);
        ListRecorder recorder(*list);
        EXPECT_TRUE(list->HandleNavigationKey(c.mKey));
        EXPECT_EQ(list->GetCurrentIndex(), c.mCurrent) << c.mItems << " items from " << c.mFrom << " key " << c.mKey;
        EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{c.mCurrent});
        EXPECT_EQ(recorder.mLastActive, std::vector<std::string>{"L:" + std::to_string(c.mCurrent)});
    }
    // Added by code and never laid out: nothing counts as visible yet.
    auto list = MakeList(3, false);
    list->HandleNavigationKey(down);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_FALSE(list->HandleNavigationKey(juce::KeyPress::homeKey));
}

TEST(SCList, ReorganizeStacksTheVisibleItemsAndFitsTheHeight)
{
    auto list = MakeList(4);
    EXPECT_EQ(list->getHeight(), 40);
    EXPECT_EQ(list->GetItem(3)->getY(), 30);
    list->GetItem(1)->setVisible(false);
    EXPECT_EQ(list->GetVisibleCount(), 3u);
    list->ReorganizeToFit(0);
    EXPECT_EQ(list->GetItem(2)->getY(), 10);
    EXPECT_EQ(list->getHeight(), 30);
    EXPECT_EQ(list->GetVisibleCount(), 3u);
    // An index past the end changes nothing.
    list->ReorganizeToFit(9);
    EXPECT_EQ(list->getHeight(), 30);
    list->AddItem(nullptr);
    EXPECT_EQ(list->GetItemCount(), 4u);
}

// Destroying an item takes only that item out: the others stay items (so the list still deletes
// the ones it owns and detaches the others when it goes) and the current index and the selection
// follow the items that moved up.
TEST(SCList, DestroyingAnItemKeepsTheOthersAndAValidCurrentIndex)
{
    CountedItem::sLive = 0;
    auto list = MakeList(4);
    // An item the list does not own, outliving the list.
    auto kept = std::make_unique<CountedItem>("L_Item_1");
    list->RegisterChild(kept.get());
    list->UpdateAfterChildrenLoading();
    list->UnregisterChild("L_Item_1");
    ASSERT_EQ(list->GetItemCount(), 5u);
    list->SetCurrentItem(1, false);
    list->SetCurrentItem(3, false);
    DUI::SmartComponent* third = list->GetItem(3);

    delete list->GetItem(2);
    EXPECT_EQ(list->GetItemCount(), 4u);
    EXPECT_EQ(list->GetItem(2), third);
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->GetSelection(), (std::vector<int32_t>{1, 2}));

    delete list->GetItem(2);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_EQ(list->GetSelection(), std::vector<int32_t>{1});
    EXPECT_EQ(kept->ListenerCount(), 1u);

    list.reset();
    EXPECT_EQ(CountedItem::sLive, 1) << "owned items leaked";
    EXPECT_EQ(kept->ListenerCount(), 0u) << "an item still listens to the destroyed list";
}

TEST(SCList, CreateReadsTheAttributes)
{
    controltest::Generator generator;
    DUI::UIBuilderContext context = controltest::MakeContext(&generator);
    uitest::XmlFragment xml("<sclist fit-on-child-resize=\"1\" allow-empty-selection=\"0\" "
                            "allow-multiple-selection=\"0\" multi-select-order=\"1\" active-color=\"ff00ff00\"/>");
    std::unique_ptr<SCList> list(SCList::Create(xml.Node(), "L", context));
    EXPECT_TRUE(list->mFitOnChildResize);
    EXPECT_FALSE(list->mAllowEmptySelection);
    EXPECT_FALSE(list->mAllowMultipleSelection);
    EXPECT_EQ(list->mLatestSelectedBecomesCurrent, 0);
    EXPECT_TRUE(list->mHasActiveColour);
    EXPECT_TRUE(list->getWantsKeyboardFocus());

    uitest::XmlFragment plain("<sclist active-color=\"00000000\"/>");
    std::unique_ptr<SCList> defaults(SCList::Create(plain.Node(), "M", context));
    EXPECT_FALSE(defaults->mFitOnChildResize);
    EXPECT_TRUE(defaults->mAllowEmptySelection);
    EXPECT_TRUE(defaults->mAllowMultipleSelection);
    EXPECT_EQ(defaults->mLatestSelectedBecomesCurrent, 1);
    EXPECT_FALSE(defaults->mHasActiveColour);

    uitest::XmlFragment bad("<sclist allow-empty-selection=\"yes\"/>");
    EXPECT_THROW(delete SCList::Create(bad.Node(), "N", context), Norvane::CException);
}
