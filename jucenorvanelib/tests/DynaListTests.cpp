// The dynamic list: rows copied from the template with prefixed names and their own connections,
// grown and shrunk at the end, stacked with a scaled padding, and refusing absurd counts.
#include "CException.h"
#include "FactoryTestSupport.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "widgets/meters/DynaList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using ui::DynaList;

namespace {

// The tests below rest on these numbers: rows 20 high plus a padding of 4 put one row every 24
// pixels, and five rows exist from the start. The connection is written once, with the unprefixed
// names "row" and "label".
const char* const kList = R"(<rootnode><components>
  <dynalist title="List" x="10" y="10" w="200" h="200" padding="4" template-comp="row" initial-nb-elem="5">
    <signals><connect src="row" signal="MouseDownVoid" dest="label" slot="OpenComponentVoid"/></signals>
    <smartcomponent title="row" x="0" y="0" w="200" h="20">
      <label title="label" x="5" y="2" w="100" h="16" text="Row"/>
    </smartcomponent>
  </dynalist>
</components></rootnode>)";

struct Built
{
    // A failed build doesn't throw here. It leaves mBuilt false and can leave mList null, so a
    // test asserts mBuilt before it follows mList.
    explicit Built(const std::string& inGui)
    {
        uitest::EnsureJuceGui();
        // The process id keeps test processes running side by side out of each other's folder.
        // Within one process the path is the same each time, so the destructor has to clear it.
        mFolder = std::filesystem::temp_directory_path() / ("brisquel-dynalist-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
        const std::string path = (mFolder / "list_gui.xml").string();
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // BuildUI reads the file.
        std::ofstream(path) << inGui;
        mRoot.setBounds(0, 0, 400, 400);
        mBuilder = std::make_unique<factorytest::TestBuilder>(&mRoot, 0);
        mBuilt = mBuilder->BuildUI(path, "", false);
        mList = dynamic_cast<DynaList*>(mBuilder->FindComponent("List"));
    }
    ~Built()
    {
        // The builder goes first, while mRoot, whose address it was given, still exists.
        mBuilder.reset();
        // With an error_code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::filesystem::path mFolder;
    DUI::SmartComponent mRoot{"root"};
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    bool mBuilt = false;
    DynaList* mList = nullptr;
};

} // namespace

TEST(DynaList, RowsAreCopiesOfTheTemplateWithPrefixedNamesAndTheirOwnConnections)
{
    Built built(kList);
    ASSERT_TRUE(built.mBuilt) << built.mBuilder->GetLastError();
    ASSERT_NE(built.mList, nullptr);
    DynaList& list = *built.mList;
    // The template stays hidden and isn't counted: GetRows holds the five copies only.
    EXPECT_FALSE(list.GetTemplate()->isVisible());
    ASSERT_EQ(list.GetRows().size(), 5u);
    for (std::size_t index = 0; index < 5; ++index)
    {
        DUI::SmartComponent* row = list.GetRows()[index];
        EXPECT_EQ(row->getName().toStdString(), std::to_string(index) + "row");
        EXPECT_EQ(row->getY(), static_cast<int>(index) * 24);
        ASSERT_NE(row->GetChildComponent(std::to_string(index) + "label"), nullptr);
        EXPECT_EQ(row->GetChildComponent(std::to_string(index) + "label")->GetText(), "Row");
    }
    // There is no padding below the last row: 4 * 24 + 20 = 116.
    EXPECT_EQ(list.getHeight(), 4 * 24 + 20);

    // The connection lives inside each row: a press on row 2 opens its own label only.
    DUI::SmartComponent* label1 = list.GetRows()[1]->GetChildComponent("1label");
    DUI::SmartComponent* label2 = list.GetRows()[2]->GetChildComponent("2label");
    label1->setVisible(false);
    label2->setVisible(false);
    list.GetRows()[2]->mouseDown(uitest::EventAt(*list.GetRows()[2], 1, 1));
    EXPECT_TRUE(label2->isVisible());
    EXPECT_FALSE(label1->isVisible());
}

TEST(DynaList, ResizeDeletesAndAppendsAtTheEndAndRefusesAbsurdCounts)
{
    Built built(kList);
    ASSERT_TRUE(built.mBuilt) << built.mBuilder->GetLastError();
    DynaList& list = *built.mList;
    // The pointer is kept to show that shrinking from 5 to 3 leaves the remaining rows in place
    // rather than rebuilding them.
    DUI::SmartComponent* kept = list.GetRows()[2];
    EXPECT_TRUE(list.Resize(3));
    ASSERT_EQ(list.GetRows().size(), 3u);
    EXPECT_EQ(list.GetRows()[2], kept);
    // The deleted rows must be gone from the list's children too, not just from GetRows.
    EXPECT_EQ(list.GetChildComponent("3row"), nullptr);
    EXPECT_EQ(list.GetChildComponent("4row"), nullptr);
    EXPECT_EQ(list.getHeight(), 2 * 24 + 20);
    EXPECT_TRUE(list.Resize(5));
    // Names follow the position, so a row appended after a shrink takes the number of the deleted
    // one.
    EXPECT_EQ(list.GetRows()[4]->getName(), "4row");

    {
        LogCapture log("gui error\n");
        EXPECT_FALSE(list.Resize(-1));
        // One past the maximum. The cast comes before the addition, so the sum is made in 64 bits.
        EXPECT_FALSE(list.Resize(static_cast<int64_t>(DynaList::kMaxRows) + 1));
        EXPECT_TRUE(HasMessage(log, "Resize(-1) refused"));
    }
    EXPECT_EQ(list.GetRows().size(), 5u);

    // Through the slots, as the GUI wires them.
    DUI::SignalSlotEntry slot;
    // The slot comes back in a boost::any, and the cast must name the exact std::function type or
    // it throws bad_any_cast.
    ASSERT_TRUE(list.GetSlot("DeleteBack", slot));
    // Six deletions for five rows: the last one meets an empty list and must do nothing.
    for (int i = 0; i < 6; ++i)
        boost::any_cast<std::function<void()>>(slot.mValue)();
    EXPECT_TRUE(list.GetRows().empty());
    EXPECT_EQ(list.getHeight(), 1) << "an empty list keeps one pixel";
    ASSERT_TRUE(list.GetSlot("Resize", slot));
    boost::any_cast<std::function<void(int)>>(slot.mValue)(-3);
    EXPECT_TRUE(list.GetRows().empty());
    // The template outlives its copies, so an emptied list can still grow.
    ASSERT_TRUE(list.GetSlot("EmplaceBack", slot));
    boost::any_cast<std::function<void()>>(slot.mValue)();
    EXPECT_EQ(list.GetRows().size(), 1u);
}

TEST(DynaList, AHiddenRowTakesNoRoomOnceAnEarlierRowResizes)
{
    Built built(kList);
    ASSERT_TRUE(built.mBuilt) << built.mBuilder->GetLastError();
    DynaList& list = *built.mList;
    list.GetRows()[2]->setVisible(false);
    list.GetRows()[1]->setSize(200, 30);
    // The list is told of the resize directly. Row 1 ends at 24 + 30 = 54, hidden row 2 adds
    // neither height nor padding, so row 3 starts at 58 and row 4 at 82.
    list.onSmartComponentResized(list.GetRows()[1]);
    EXPECT_EQ(list.GetRows()[3]->getY(), 24 + 30 + 4);
    EXPECT_EQ(list.GetRows()[4]->getY(), 24 + 30 + 4 + 24);
    EXPECT_EQ(list.getHeight(), 24 + 34 + 24 + 20);
}

TEST(DynaList, AMissingTemplateOrAnAbsurdInitialCountFailsTheBuild)
{
    // Each error is searched for as a part of the builder's last error, so the text around it may
    // vary. 10001 is the first count above the limit.
    const struct
    {
        const char* mAttributes;
        const char* mError;
    } cases[] = {
        {R"(template-comp="nothing")", "List: can't find template_comp 'nothing'. Must be a direct child of List."},
        {R"(template-comp="row" initial-nb-elem="-1")", "attribute initial-nb-elem negative: -1"},
        {R"(template-comp="row" initial-nb-elem="10001")", "above the 10000 rows"},
        {R"(initial-nb-elem="2")", "Attribute (template-comp) required not defined"},
    };
    for (const auto& entry : cases)
    {
        Built built(std::string(R"(<rootnode><components><dynalist title="List" x="0" y="0" w="100" h="100" )") +
                    entry.mAttributes +
                    R"(><smartcomponent title="row" x="0" y="0" w="100" h="20"/></dynalist></components></rootnode>)");
        EXPECT_FALSE(built.mBuilt) << entry.mAttributes;
        EXPECT_NE(built.mBuilder->GetLastError().find(entry.mError), std::string::npos)
            << built.mBuilder->GetLastError();
    }
}
