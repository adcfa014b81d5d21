// Layouts: rows and columns of fixed, flexible and keep-ratio items that follow resizes and hidden items.
#include "CException.h"
#include "GUIActions/LayoutActions.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using layouttest::AddChild;
using layouttest::CallSlot;

namespace {

// A layout component "L" with children, and a layout built over it from XML.
struct Row
{
    // The comma expression makes sure JUCE is initialised before mComponent is constructed. A call
    // in the constructor's body would come too late, because members are built first.
    Row(int inWidth, int inHeight) : mComponent((uitest::EnsureJuceGui(), "L"))
    {
        mComponent.setBounds(0, 0, inWidth, inHeight);
        mContext.mComponents["L"] = &mComponent;
    }
    // The returned pointer does not own the child. Children have to be added before Build or Error
    // runs, because items are looked up by title while the attributes are read.
    DUI::SmartComponent* Add(const std::string& inName, int inWidth, int inHeight)
    {
        return AddChild(mComponent, inName, inWidth, inHeight);
    }
    // Reads the XML, creates the layout and runs its first pass, which already resizes mComponent
    // to fit the items. A second call replaces the layout, so the reference returned earlier no
    // longer holds.
    ui::Layout& Build(const std::string& inAttributes, const std::string& inItems)
    {
        uitest::XmlFragment xml("<layout title=\"l\" component=\"L\" " + inAttributes + ">" + inItems + "</layout>");
        mLayout = std::make_unique<ui::Layout>("l", ui::Layout::GetLayoutAttribute(xml.Node(), mContext));
        mLayout->InitAfterAllGUILoaded(nullptr);
        return *mLayout;
    }
    // Only reads the attributes and builds no layout, so mLayout and the sizes of the children are
    // not what is tested here.
    std::string Error(const std::string& inAttributes, const std::string& inItems)
    {
        try
        {
            uitest::XmlFragment xml("<layout title=\"l\" component=\"L\" " + inAttributes + ">" + inItems + "</layout>");
            ui::Layout::GetLayoutAttribute(xml.Node(), mContext);
        }
        catch (const Norvane::CException& inError)
        {
            const std::string text = inError.what();
            // Cutting at "(Norvane::" instead of at any parenthesis keeps those that belong to the
            // message, as in ("fixed-length" or "min-length").
            return text.substr(0, text.rfind("(Norvane::"));
        }
        return "no error";
    }

    DUI::SmartComponent mComponent;
    DUI::UIBuilderContext mContext;
    // Declared last so that the layout is destroyed before the component it arranges.
    std::unique_ptr<ui::Layout> mLayout;
};

} // namespace

TEST(Layout, FlexibleItemsShareTheLengthAroundAFixedOne)
{
    Row column(100, 10);
    auto* a = column.Add("A", 100, 100);
    auto* b = column.Add("B", 100, 50);
    auto* c = column.Add("C", 100, 100);
    column.Build("", "<smartcomponent title=\"A\"/><smartcomponent title=\"B\" fixed-length=\"1\"/>"
                     "<smartcomponent title=\"C\"/>");
    // The first pass takes the items' own heights, 100 + 50 + 100 = 250, in place of the 10 the
    // component started with.
    EXPECT_EQ(column.mComponent.getHeight(), 250);
    // B keeps its 50 and the other two share the rest: (300 - 50) / 2 = 125 each, so C starts at
    // 125 + 50 = 175.
    column.mComponent.setSize(100, 300);
    EXPECT_EQ(a->getBounds(), juce::Rectangle<int>(0, 0, 100, 125));
    EXPECT_EQ(b->getBounds(), juce::Rectangle<int>(0, 125, 100, 50));
    EXPECT_EQ(c->getBounds(), juce::Rectangle<int>(0, 175, 100, 125));
    EXPECT_EQ(column.mComponent.getHeight(), 300);
}

TEST(Layout, RoundingIsSpreadOverTheRow)
{
    Row row(10, 40);
    std::vector<DUI::SmartComponent*> items;
    for (const char* name : {"A", "B", "C"})
        items.push_back(row.Add(name, 50, 40));
    row.Build("horizontal=\"1\"", "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>");
    EXPECT_EQ(row.mComponent.getWidth(), 150);
    // Each item gets 33.33, with edges at 33.33 and 66.67 that round to 33 and 67. The widths are
    // then 33, 34 and 33, which add up to 100 with no gap; rounding each width alone would lose a
    // pixel.
    row.mComponent.setSize(100, 40);
    EXPECT_EQ(items[0]->getBounds(), juce::Rectangle<int>(0, 0, 33, 40));
    EXPECT_EQ(items[1]->getBounds(), juce::Rectangle<int>(33, 0, 34, 40));
    EXPECT_EQ(items[2]->getBounds(), juce::Rectangle<int>(67, 0, 33, 40));
}

TEST(Layout, AKeepRatioItemFollowsTheCrossLength)
{
    Row row(10, 50);
    auto* k = row.Add("K", 100, 50);
    row.Build("horizontal=\"1\"", "<smartcomponent title=\"K\" keep-ratio=\"1\"/>");
    // K is 100 by 50, a ratio of 2, so a cross length of 200 makes it 400 wide. The ratio wins
    // over the requested width of 100, and the component grows to 400 to fit.
    row.mComponent.setSize(100, 200);
    EXPECT_EQ(k->getBounds(), juce::Rectangle<int>(0, 0, 400, 200));
    EXPECT_EQ(row.mComponent.getWidth(), 400);
}

TEST(Layout, HidingAnItemMovesTheFollowingOnesAndShrinksTheLayout)
{
    Row column(80, 10);
    column.Add("A", 80, 50);
    auto* b = column.Add("B", 80, 50);
    auto* c = column.Add("C", 80, 50);
    auto& layout =
        column.Build("", "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>");
    EXPECT_EQ(c->getY(), 100);
    // The layout reacts to the visibility change itself, with no call from the test: C moves up by
    // B's 50 and the total drops from 150 to 100. Showing B again restores both.
    b->setVisible(false);
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(c->getY(), 50);
    EXPECT_EQ(column.mComponent.getHeight(), 100);
    b->setVisible(true);
    EXPECT_EQ(c->getY(), 100);
    EXPECT_EQ(column.mComponent.getHeight(), 150);

    // "resize-end" takes an item index from a peer: out of range, it is ignored.
    CallSlot<void(int)>(layout, "resize-end", 99);
    CallSlot<void(int)>(layout, "resize-end", -1);
    // Index 2 is C, the last valid one. No size has changed, so the accepted call leaves C at 100.
    CallSlot<void(int)>(layout, "resize-end", 2);
    EXPECT_EQ(c->getY(), 100);
}

TEST(Layout, InAFixedLengthLayoutAGrowingItemTakesFromTheOthers)
{
    Row column(80, 300);
    auto* a = column.Add("A", 80, 100);
    column.Add("B", 80, 100);
    column.Add("C", 80, 100);
    auto& layout = column.Build("fixed-height=\"1\"",
                                "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/><smartcomponent title=\"C\"/>");
    // A gains 20 and the fixed total of 300 has to hold, so B and C give up 10 each: 120 + 90 + 90
    // = 300.
    a->setSize(80, 120);
    const auto& items = layout.GetItems();
    EXPECT_FLOAT_EQ(items[0].mLength, 120.0f);
    EXPECT_FLOAT_EQ(items[1].mLength, 90.0f);
    EXPECT_FLOAT_EQ(items[2].mLength, 90.0f);
    EXPECT_EQ(column.mComponent.getHeight(), 300);

    // Nothing to take from: the others stay as they are (no 0/0).
    Row lone(80, 100);
    auto* only = lone.Add("A", 80, 100);
    lone.Add("Z", 80, 0);
    auto& alone = lone.Build("fixed-height=\"1\"", "<smartcomponent title=\"A\"/><smartcomponent title=\"Z\"/>");
    // Z has length 0, so the lengths of the other items sum to zero and cannot serve as a divisor.
    // Z has to stay at 0 and A's length has to remain a finite number.
    only->setSize(80, 60);
    EXPECT_FLOAT_EQ(alone.GetItems()[1].mLength, 0.0f);
    EXPECT_TRUE(std::isfinite(alone.GetItems()[0].mLength));
}

TEST(Layout, ABadElementFailsTheBuild)
{
    Row row(100, 100);
    row.Add("A", 10, 10);
    struct Case
    {
        const char* mAttributes;
        const char* mItems;
        const char* mError;
    };
    // Only "A" exists at this point, so each case but the unknown title fails for its own reason
    // and not because of a missing child. Length attributes are tied to the direction: a width is
    // refused in a column and a height in a row.
    const Case cases[] = {
        {"", "<item title=\"A\"/>", "[LAYOUT] Unknown node item"},
        {"", "<smartcomponent title=\"Nope\"/>",
         "The layout child component Nope has not been found. Must be a DIRECT child of layout component L"},
        {"", "<smartcomponent title=\"A\" fixed-width=\"1\"/>",
         "Can't have items with fixed-width in a vertical layout. Prefer to use fixed-length instead of fixed-width "
         "or fixed-height."},
        {"horizontal=\"1\"", "<smartcomponent title=\"A\" min-height=\"3\"/>",
         "Can't have items with min-height in an horizontal layout. Prefer to use min-length instead of min-width or "
         "min-height."},
        {"", "<smartcomponent title=\"A\" fixed-length=\"1\" keep-ratio=\"1\"/>",
         "Layout item  A: can't have both \"keep-ratio\" and (\"fixed-length\" or \"min-length\")"},
        {"tabbed-group=\"nothing\"", "", "The layout component nothing has not been found."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row.Error(c.mAttributes, c.mItems), c.mError) << c.mItems;
    EXPECT_EQ(row.Error("", "<smartcomponent title=\"A\" force-update=\"1\"/>"), "no error");

    // A tabbed group tied to a layout must have one page per item, in order.
    auto* other = row.Add("B", 10, 10);
    auto group = std::make_unique<ui::TabbedGroup>("tabs");
    // The group's only page is B, so a layout listing A does not match it and one listing B does.
    group->AddTab(nullptr, other, nullptr);
    // The tabbed-group attribute is resolved by name among the context's actions, so the group has
    // to be stored under "tabs" before the next reads.
    row.mContext.mActions["tabs"] = std::move(group);
    EXPECT_EQ(row.Error("tabbed-group=\"tabs\"", "<smartcomponent title=\"A\"/>").substr(0, 40),
              "The pages of the tabbed group tabs do no");
    EXPECT_EQ(row.Error("tabbed-group=\"tabs\"", "<smartcomponent title=\"B\"/>"), "no error");
    row.mContext.mActions.clear();
}

TEST(Layout, ALayoutWhoseItemGoesDoesNothingMore)
{
    Row row(10, 20);
    auto* a = row.Add("A", 30, 20);
    row.Add("B", 30, 20);
    auto& layout = row.Build("horizontal=\"1\"", "<smartcomponent title=\"A\"/><smartcomponent title=\"B\"/>");
    // UnregisterChild hands the child back to the caller, who has to delete it. Losing one item
    // makes the layout drop all its items and its component, so no pointer to B is left in it.
    delete row.mComponent.UnregisterChild("B");
    EXPECT_TRUE(layout.GetItems().empty());
    EXPECT_EQ(layout.GetLayoutComponent(), nullptr);
    // Resizes the component and then the remaining item, the two changes that would normally start
    // a new pass. With the layout emptied, neither may touch the deleted child, and A stays at 0.
    row.mComponent.setSize(200, 20);
    a->setSize(10, 20);
    EXPECT_EQ(a->getX(), 0);
}
