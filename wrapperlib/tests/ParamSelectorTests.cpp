// The parameter selector of the mapping pages: its menu, what a choice maps, and its reading of the
// GUI XML.
#include "ControllerTestTools.h"
#include "GUI/ParamSelector.h"
#include "LogCapture.h"

#include "CException.h"
#include "Params/ParamMappingMgr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// The menu as text: "text" for an item ("*" before a ticked one, "#id" after it), "text>" and the
// sub-menu's items indented for a sub-menu.
std::vector<std::string> Describe(const juce::PopupMenu& inMenu, const std::string& inIndent = "")
{
    // The iterator stays on one menu level, so sub-menus are followed by recursion, each level
    // adding two spaces. Lines come out in menu order, which lets the tests check positions.
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
    {
        const juce::PopupMenu::Item& item = it.getItem();
        if (item.subMenu)
        {
            lines.push_back(inIndent + item.text.toStdString() + ">");
            for (const std::string& line : Describe(*item.subMenu, inIndent + "  "))
                lines.push_back(line);
            // A sub-menu's own line carries neither tick nor id, since only the items inside it
            // can be chosen.
            continue;
        }
        lines.push_back(inIndent + (item.isTicked ? "*" : "") + item.text.toStdString() + "#" +
                        std::to_string(item.itemID));
    }
    return lines;
}

// Each pair holds the parameter's name and the text shown for it. Counting from 1 makes the number
// in the text equal to the item's id in the menu.
std::vector<ParamSelector::Choice> Choices(int inCount)
{
    std::vector<ParamSelector::Choice> choices;
    for (int i = 1; i <= inCount; ++i)
        choices.emplace_back("n" + std::to_string(i), "c" + std::to_string(i));
    return choices;
}

std::string ProductMappingFile()
{
    // The folder comes from the build. If the file cannot be opened the result is an empty string,
    // not an error.
    std::ifstream file(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/mapping.pref.xml");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A controller with the product's parameters and mapping pages, and the editor's view component.
struct Editor
{
    // The folder is filled first, so both files are in place when Initialize runs. The context
    // keeps the address of the mView member, which means an Editor must not be copied or moved.
    explicit Editor(const std::string& inExtraInternal = "")
    {
        if (inExtraInternal.empty())
            mFolder.WriteParamFile();
        else
            mFolder.WriteParamFileWithExtraParams(inExtraInternal);
        mFolder.WriteFile("mapping.pref.xml", ProductMappingFile());
        // An ASSERT cannot be used in a constructor because it returns a value, so a failed start
        // is recorded and the test carries on.
        EXPECT_EQ(mHost.Initialize(), kResultOk);
        mContext.mRootComponent = &mView;
        mContext.mStrict = false;
        mContext.mParamNameToId = [](const std::string&, const std::string&, bool&) { return -1; };
    }
    ParamMappingMgr& Manager() { return mHost.Controller()->GetParamMappingMgr(); }
    uint32_t Id(const std::string& inName) { return Manager().FindSlotParam(0, inName); }
    std::unique_ptr<ParamSelector> Create(const std::string& inXml)
    {
        // rapidxml parses in place: it needs a writable, zero-terminated buffer, and its nodes
        // point into it. The buffer is declared before the document so that it outlives it, and
        // both are gone once Create returns.
        std::vector<char> text(inXml.begin(), inXml.end());
        text.push_back('\0');
        rapidxml::xml_document<char> document;
        document.parse<0>(text.data());
        return std::unique_ptr<ParamSelector>(ParamSelector::Create(document.first_node(), "sel", Manager(), mContext));
    }

    // Members are destroyed in reverse order, so the folder is still there while the host shuts
    // down, and the view outlives the context that points to it.
    ControllerFolder mFolder;
    ControllerHost mHost;
    Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent mView{"JUCED_VIEW_COMP"};
    Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext mContext;
};

} // namespace

TEST(ParamSelector, TheMenuIsFlatUpToTwentyChoicesThenSplitIntoPartsAndLive)
{
    using Lines = std::vector<std::string>;
    // Flat: the choices, "-", and on tab 0 the assign item.
    Lines flat;
    for (int i = 1; i <= 20; ++i)
        flat.push_back((i == 3 ? "*c" : "c") + std::to_string(i) + "#" + std::to_string(i));
    // The ids go on after the choices: with 20 of them "-" is 21 and the assign item 22. The click
    // tests below work out their ids in the same way.
    flat.push_back("-#21");
    Lines withAssign = flat;
    withAssign.push_back("Assign#22");
    EXPECT_EQ(Describe(ParamSelector::BuildMenu(Choices(20), "c3", 0, false)), withAssign);
    EXPECT_EQ(Describe(ParamSelector::BuildMenu(Choices(20), "c3", 1, false)), flat);
    // "-" is ticked when it is the current text, and with the assign mode on the last item offers
    // to leave it.
    EXPECT_EQ(Describe(ParamSelector::BuildMenu(Choices(2), "-", 0, true)),
              (Lines{"c1#1", "c2#2", "*-#3", "Quit Assign#4"}));
    EXPECT_EQ(Describe(ParamSelector::BuildMenu(Choices(0), "", 2, false)), Lines{"-#1"});

    // 21 choices: "Part 1" with the first twenty, "Live" with the last; no "-", no assign item.
    const Lines split = Describe(ParamSelector::BuildMenu(Choices(21), "c21", 0, false));
    // 23 lines are the "Part 1" heading, its 20 items, the "Live" heading and one item. The ids
    // run on across the sub-menus, so the last choice is still 21.
    ASSERT_EQ(split.size(), 23u);
    EXPECT_EQ(split.front(), "Part 1>");
    EXPECT_EQ(split[20], "  c20#20");
    EXPECT_EQ(split[21], "Live>");
    EXPECT_EQ(split[22], "  *c21#21");

    // 40 choices: two parts and an empty "Live".
    const Lines forty = Describe(ParamSelector::BuildMenu(Choices(40), "", 0, false));
    // 43 lines are 40 items and three headings. "Part 2" follows the first heading and its 20
    // items, at index 21.
    ASSERT_EQ(forty.size(), 43u);
    EXPECT_EQ(forty[21], "Part 2>");
    EXPECT_EQ(forty.back(), "Live>");
}

TEST(ParamSelector, AChoiceMapsTheMappableAndTheDashClearsIt)
{
    Editor editor;
    auto selector = editor.Create("<param-selector param=\"Macro1\" mapping-index=\"0\"/>");
    ASSERT_NE(selector->GetMappable(), ParamMappingMgr::kNone);
    const std::vector<ParamSelector::Choice> choices = editor.Manager().GetSelectableParams(selector->GetMappable(), false);
    ASSERT_GE(choices.size(), 2u);
    // The list may itself start with "-", which maps nothing, so the first real parameter is taken
    // instead.
    const size_t pick = choices[0].first == "-" ? 1 : 0;

    int shown = 0;
    // Stands in for the popup and returns the id of the chosen item. Ids start at 1, hence one
    // more than the index.
    selector->SetMenuRunner([&](const juce::PopupMenu&, juce::Component&) {
        ++shown;
        return static_cast<int>(pick + 1);
    });
    selector->HandleClick();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(selector->GetDisplayedText(), choices[pick].second);
    // The choice is shown by its text but mapped by its name, so the destination is looked up from
    // the first half of the pair.
    EXPECT_EQ(editor.Manager().GetMappedDestination(editor.Id("__Mapped__0"), 0), editor.Id(choices[pick].first));

    // "-" follows the choices: the mappable drives nothing any more.
    selector->SetMenuRunner([&](const juce::PopupMenu&, juce::Component&) { return static_cast<int>(choices.size() + 1); });
    selector->HandleClick();
    EXPECT_EQ(editor.Manager().GetMappedDestination(editor.Id("__Mapped__0"), 0), ParamMappingMgr::kNone);

    // A dismissed menu changes nothing.
    selector->SetDisplayedText("kept");
    // 0 is JUCE's result for a menu closed without a choice, which is why no item may have that
    // id.
    selector->SetMenuRunner([](const juce::PopupMenu&, juce::Component&) { return 0; });
    selector->HandleClick();
    EXPECT_EQ(selector->GetDisplayedText(), "kept");
    EXPECT_EQ(editor.Manager().GetMappedDestination(editor.Id("__Mapped__0"), 0), ParamMappingMgr::kNone);
}

// "Assign" enters the assign mode and makes the mappable's destination the target of the next
// learned controller, which the parameter holds as the 4 bytes of a float; entering the mode first
// clears the target (-1), which stays so for a mappable that drives nothing. A write the controller
// refuses is logged.
TEST(ParamSelector, AssignMakesTheMappedDestinationTheLearnTarget)
{
    Editor editor(R"(<param name="MapAssignModeOn" transmittedtoprocessor="0" />)");
    auto selector = editor.Create("<param-selector param=\"Macro1\" mapping-index=\"0\"/>");
    const std::vector<ParamSelector::Choice> choices = editor.Manager().GetSelectableParams(selector->GetMappable(), false);
    ASSERT_GE(choices.size(), 2u);
    const int pick = choices[0].first == "-" ? 1 : 0;
    // The assign item comes after the choices and "-", so its id is the count plus 2.
    const int assign = static_cast<int>(choices.size()) + 2;
    int result = pick + 1;
    // The lambda holds result by reference, so setting it before each click picks the next item
    // without a new runner.
    selector->SetMenuRunner([&](const juce::PopupMenu&, juce::Component&) { return result; });
    // Maps a real parameter first; without a destination there would be no target to learn.
    selector->HandleClick();
    const uint32_t destination = editor.Id(choices[static_cast<size_t>(pick)].first);
    ASSERT_NE(destination, ParamMappingMgr::kNone);
    Norvane::WrapperLib::BaseController& controller = *editor.mHost.Controller();
    // The target starts at 0, so the destination and the -1 seen later must both come from the
    // clicks.
    ASSERT_EQ(controller.MIDICCAssignmentParamChanged(), 0);

    // Catches the warnings from here on, so the empty list below shows that the assign clicks were
    // accepted by the controller.
    LogCapture log("parameters warning\n");
    result = assign;
    selector->HandleClick();
    EXPECT_TRUE(editor.Manager().IsMapAssignModeOn());
    EXPECT_EQ(controller.MIDICCAssignmentParamChanged(), static_cast<int32_t>(destination));
    result = assign; // "Quit Assign"
    selector->HandleClick();
    EXPECT_FALSE(editor.Manager().IsMapAssignModeOn());

    result = static_cast<int>(choices.size()) + 1; // "-": the mappable drives nothing
    selector->HandleClick();
    result = assign;
    selector->HandleClick();
    EXPECT_TRUE(editor.Manager().IsMapAssignModeOn());
    // Entering the mode put -1 there, and with no destination nothing replaces it. The earlier
    // destination must not linger, or a learned controller would go to a parameter that is no
    // longer mapped.
    EXPECT_EQ(controller.MIDICCAssignmentParamChanged(), -1);
    EXPECT_EQ(log.mMessages, std::vector<std::string>{});

    // A plain number is not what the parameter holds: refused, logged, the target kept.
    editor.Manager().SetParamValue(ParamMappingMgr::kMidiLearnTargetParamId, 5.0f, 2);
    EXPECT_EQ(controller.MIDICCAssignmentParamChanged(), -1);
    // The id is printed in decimal; 2147483650 is 0x80000002, the value of
    // kMidiLearnTargetParamId.
    EXPECT_EQ(log.mMessages, std::vector<std::string>{"the write of parameter 2147483650 was refused"});
}

TEST(ParamSelector, WithoutPopupAClickOnlyLogs)
{
    Editor editor;
    auto selector = editor.Create("<param-selector param=\"Macro1\" mapping-index=\"0\" show-popup=\"0\"/>");
    // The runner would set this, so a value still false after the click shows that the menu was
    // not even asked for.
    bool shown = false;
    selector->SetMenuRunner([&](const juce::PopupMenu&, juce::Component&) {
        shown = true;
        return 0;
    });
    LogCapture log("gui notice\n");
    selector->HandleClick();
    EXPECT_FALSE(shown);
    EXPECT_EQ(log.mMessages, std::vector<std::string>{"[param selector] do not show popup"});
}

TEST(ParamSelector, ReadingTheElement)
{
    Editor editor;
    // Gives the XML a named constant to calculate with: "BASE-1" becomes 2 - 1 = 1.
    editor.mContext.mNumericConstants["BASE"] = 2.0;
    auto selector = editor.Create("<param-selector param=\"Macro2\" mapping-index=\"BASE-1\" indirection=\"1.7\" "
                                  "show-prefix=\"1\" arrow-color=\"red\"/>");
    EXPECT_EQ(selector->getName(), "sel");
    EXPECT_EQ(selector->GetParamName(), "Macro2");
    EXPECT_EQ(selector->GetMappingIndex(), 1);
    // The fraction of "1.7" is cut off, not rounded up to 2.
    EXPECT_EQ(selector->GetIndirection(), 1);
    EXPECT_TRUE(selector->ShowsPrefix());
    EXPECT_TRUE(selector->ShowsPopup());
    EXPECT_EQ(selector->GetArrowColour().getAlpha(), 255);

    // The arrow: a small triangle at the right edge; the text keeps 90 % of the width.
    selector->setSize(200, 24);
    // Works out the arrow for the new size; the selector has no parent here that would lay it out.
    selector->UpdateRelativeChildBounds();
    const juce::Rectangle<float> arrow = selector->GetArrowPath().getBounds();
    // At 200 by 24 the arrow is 16 wide and ends 2 before the right edge. It is 4 high, from 10 to
    // 14, and so centred on the middle at 12.
    EXPECT_FLOAT_EQ(arrow.getRight(), 198.0f);
    EXPECT_FLOAT_EQ(arrow.getX(), 182.0f);
    EXPECT_FLOAT_EQ(arrow.getY(), 10.0f);
    EXPECT_FLOAT_EQ(arrow.getBottom(), 14.0f);

    auto plain = editor.Create("<param-selector param=\"Macro2\"/>");
    // -1 means that no mapping index was given, which makes the selector a macro selector, as the
    // last test shows.
    EXPECT_EQ(plain->GetMappingIndex(), -1);
    EXPECT_EQ(plain->GetIndirection(), 0);
    // Without an arrow colour the default is fully transparent, and no path is built at all.
    EXPECT_EQ(plain->GetArrowColour().getAlpha(), 0);
    plain->setSize(200, 24);
    plain->UpdateRelativeChildBounds();
    EXPECT_TRUE(plain->GetArrowPath().isEmpty());

    // Only the editor's view component may hold a selector.
    Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent other("other");
    editor.mContext.mRootComponent = &other;
    try
    {
        editor.Create("<param-selector param=\"Macro2\"/>");
        // Reached only if no exception came, so a selector accepted under the wrong root fails the
        // test.
        ADD_FAILURE() << "made under another root";
    }
    catch (const Norvane::CException& inError)
    {
        // rfind from position 0 can match only at the start, so this checks the beginning of the
        // message and leaves the rest open.
        EXPECT_EQ(std::string(inError.what()).rfind("[ParamSelector] RootComponent should be a JucedViewComp", 0), 0u);
    }
}

TEST(ParamSelector, WithoutAMappingIndexAClickSelectsItsMacroForEditingAndASecondOneDeselectsIt)
{
    // The reserved parameter that holds the edit selection is added here; the ASSERT below stops
    // the test early if it cannot be read.
    Editor editor(R"(<param name="Macro Edited" transmittedtoprocessor="0" />)");
    float edited = -1.0f;
    ASSERT_TRUE(editor.Manager().GetReservedValue("Macro Edited", edited));
    auto third = editor.Create("<param-selector param=\"Macro3\"/>");
    auto first = editor.Create("<param-selector param=\"Macro1\"/>");
    third->SetMenuRunner([](const juce::PopupMenu&, juce::Component&) {
        ADD_FAILURE() << "a macro selector showed its menu";
        return 0;
    });

    third->HandleClick();
    ASSERT_TRUE(editor.Manager().GetReservedValue("Macro Edited", edited));
    // The selection is stored as the macro's number times 0.125, so Macro3 gives 0.375, and 0
    // means that no macro is selected.
    EXPECT_FLOAT_EQ(edited, 3 * 0.125f);
    // Another macro's selector moves the edit selection; its own again clears it.
    first->HandleClick();
    editor.Manager().GetReservedValue("Macro Edited", edited);
    EXPECT_FLOAT_EQ(edited, 0.125f);
    first->HandleClick();
    editor.Manager().GetReservedValue("Macro Edited", edited);
    // The second click finds its own 0.125 already stored and puts it back to 0. A click on
    // another macro's selector, as above, replaces the value instead.
    EXPECT_FLOAT_EQ(edited, 0.0f);
}
