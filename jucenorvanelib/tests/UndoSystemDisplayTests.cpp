/*
 * Checks the undo/redo buttons and the history list against a real UndoSystem, whose clock is a
 * number that the test advances. Both fixtures put a widget on top of the same kind of preset
 * manager: an edit goes into the manager's history, and the tests then read the widget's tooltips,
 * enabled states, rows or selection without asking it to refresh. In the other direction,
 * simulated mouse events go straight to the widget's handlers, and the tests read the history's
 * current index. Index 0 is the initial state, so after three edits the index is 3.
 */
#include "CException.h"
#include "PresetManagerTestSupport.h"
#include "Preset/UndoSystem.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/UndoSystemDisplay.h"
#include "widgets/UndoSystemDisplayList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvane::JuceNorvaneLib;

// A preset manager whose undo history is the real one, on a clock the test moves.
class UndoManager : public PresetManagerTests::TestManager
{
public:
    // The history reads the time through this callback, so changing mNow is enough to move its
    // clock. mNow is declared before mHistory and therefore has its value before the history is
    // constructed.
    UndoManager() : mHistory([this] { return mNow; }) {}
    IUndoSystem* GetUndoSystem() override { return &mHistory; }

    // One named edit, far enough from the last one not to merge with it.
    void Edit(const std::string& inName)
    {
        // The clock moves before the transaction begins, so the first edit is made at
        // 11'000'000'000 and the second at 12'000'000'000.
        mNow += 1'000'000'000;
        mHistory.BeginTransaction(inName, true);
        // Both lambdas report success and touch nothing, so undo and redo move the history's index
        // without any preset state behind them.
        mHistory.AddLambdaChange([] { return true; }, [] { return true; }, "change");
        mHistory.EndTransaction(false);
    }

    int64_t mNow = 10'000'000'000;
    UndoSystem mHistory;
};

// The display with the three buttons the GUI XML gives it (those not named in inSkip).
struct DisplayFixture
{
    // The comma expression starts JUCE's GUI support before the display, a component, is
    // constructed. With inHistoryIsButton false, "ShowHistory" is registered as a plain
    // SmartComponent, a child of the right name but the wrong type.
    explicit DisplayFixture(const std::vector<std::string>& inSkip = {}, bool inHistoryIsButton = true)
        : mDisplay((uitest::EnsureJuceGui(), "Undo History"), &mPresets)
    {
        for (const char* name : {"Undo", "Redo", "ShowHistory"})
        {
            if (std::find(inSkip.begin(), inSkip.end(), name) != inSkip.end())
                continue;
            const bool plain = std::string(name) == "ShowHistory" && !inHistoryIsButton;
            mDisplay.RegisterChild(plain ? new DeclarativeUI::SmartComponent(name) : new Button(name));
        }
    }
    // Dereferences without a check, so it must not be used after a failed
    // UpdateAfterChildrenLoading, when GetUndoButton returns null.
    Button& Undo() { return *mDisplay.GetUndoButton(); }
    Button& Redo() { return *mDisplay.GetRedoButton(); }
    void Click(Button& inButton)
    {
        mDisplay.onSmartComponentClicked(&inButton, uitest::EventAt(inButton, 1.0f, 1.0f));
    }

    // Declared before mDisplay, which holds a pointer to it, so it is destroyed after the display.
    UndoManager mPresets;
    UndoSystemDisplay mDisplay;
};

TEST(UndoSystemDisplay, FreshInstanceDisablesBothButtons)
{
    DisplayFixture f;
    f.mDisplay.UpdateAfterChildrenLoading();
    EXPECT_FALSE(f.Undo().isEnabled());
    EXPECT_FALSE(f.Redo().isEnabled());
    EXPECT_EQ(f.Undo().mTooltip, "Undo");
    EXPECT_EQ(f.Redo().mTooltip, "Redo");
}

TEST(UndoSystemDisplay, TooltipsNameTheStepsAroundTheCurrentOne)
{
    DisplayFixture f;
    f.mDisplay.UpdateAfterChildrenLoading();
    for (const char* name : {"Edit 1", "Edit 2", "Edit 3"})
        f.mPresets.Edit(name);
    EXPECT_TRUE(f.Undo().isEnabled());
    EXPECT_FALSE(f.Redo().isEnabled());
    EXPECT_EQ(f.Undo().mTooltip, "Undo \"Edit 3\"");

    f.Click(f.Undo());
    // One undo takes the index from 3 to 2: "Edit 2" is now the step to undo and "Edit 3" the one
    // to redo.
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 2);
    EXPECT_TRUE(f.Undo().isEnabled());
    EXPECT_TRUE(f.Redo().isEnabled());
    EXPECT_EQ(f.Undo().mTooltip, "Undo \"Edit 2\"");
    EXPECT_EQ(f.Redo().mTooltip, "Redo \"Edit 3\"");
    EXPECT_FALSE(f.Undo().GetToggleState());

    f.Click(f.Redo());
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 3);
    // Back at the newest step there is nothing to redo, so the tooltip falls back to the bare
    // word.
    EXPECT_EQ(f.Redo().mTooltip, "Redo");

    // The history button is listened to but moves nothing.
    Button& history = *f.mDisplay.GetShowHistoryButton();
    f.mDisplay.onSmartComponentClicked(&history, uitest::EventAt(history, 1.0f, 1.0f));
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 3);
}

TEST(UndoSystemDisplay, LongNamesAreCutToOneHundredFiftyCharacters)
{
    struct Case
    {
        std::string mName;
        std::string mExpected; // the tooltip, without the word and the opening quote
    };
    // The limit counts characters, not bytes: the 141 kept here take 282 bytes, and a cut by bytes
    // could split one in half.
    const std::string e = "\xc3\xa9"; // two bytes
    std::string twoHundredEs;
    std::string kept;
    for (int k = 0; k < 200; ++k)
        twoHundredEs += e;
    for (int k = 0; k < 141; ++k)
        kept += e;
    // The word, space and opening quote take 6 characters, so a cut name keeps 141 and "..." fills
    // the remaining 3 of the 150. A cut tooltip has no closing quote; the whole one does, giving 6
    // + 142 + 1 = 149.
    const std::vector<Case> cases = {
        {std::string(200, 'a'), std::string(141, 'a') + "..."},
        {twoHundredEs, kept + "..."},
        // 149 characters in all stay whole.
        {std::string(142, 'b'), std::string(142, 'b') + "\""},
    };
    for (const Case& c : cases)
    {
        DisplayFixture f;
        f.mDisplay.UpdateAfterChildrenLoading();
        f.mPresets.Edit(c.mName);
        // Decoded from UTF-8 so that length() below counts characters rather than bytes.
        const juce::String tooltip = juce::String::fromUTF8(f.Undo().mTooltip.c_str());
        EXPECT_EQ(f.Undo().mTooltip, "Undo \"" + c.mExpected);
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(f.Undo().mTooltip.c_str(),
                                                          static_cast<int>(f.Undo().mTooltip.size())));
        EXPECT_LE(tooltip.length(), 150);
    }
}

TEST(UndoSystemDisplay, MissingOrWrongChildIsABuildError)
{
    struct Case
    {
        std::vector<std::string> mSkip;
        bool mHistoryIsButton;
    };
    // The first three cases each leave out one child; the last has all three, but its
    // "ShowHistory" is not a Button.
    const std::vector<Case> cases = {{{"Undo"}, true}, {{"Redo"}, true}, {{"ShowHistory"}, true}, {{}, false}};
    for (const Case& c : cases)
    {
        DisplayFixture f(c.mSkip, c.mHistoryIsButton);
        EXPECT_THROW(f.mDisplay.UpdateAfterChildrenLoading(), Norvane::CException);
        // A later change of the history finds no half-made display.
        f.mPresets.Edit("Edit");
        // Null is expected even in the cases where an "Undo" button was registered.
        EXPECT_EQ(f.mDisplay.GetUndoButton(), nullptr);
    }
}

} // namespace

namespace {

// The history list over the real history, 400 wide with rows 20 high.
struct ListFixture
{
    ListFixture()
    {
        uitest::EnsureJuceGui();
        ResultListAttributes attributes;
        attributes.mRowHeight = 20.0f;
        attributes.mFontSize = 12.0f;
        mList = std::make_unique<UndoSystemDisplayList>("History", attributes, &mPresets);
        mList->setBounds(0, 0, 400, 200);
    }
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int32_t i = 0; i < mList->GetRowCount(); ++i)
            rows.push_back(mList->GetCellText(i, 0));
        return rows;
    }
    // A click on the row as the list dispatches it.
    void ClickRow(int32_t inRow)
    {
        // Aims at the middle of the row, 10 below its top for rows 20 high, to stay clear of the
        // borders between rows.
        const int y = mList->GetRowY(inRow) + mList->GetRowHeight() / 2;
        mList->mouseUp(uitest::EventAt(*mList, 10.0f, static_cast<float>(y)));
    }

    // The list is given this manager's address, so the manager is declared first and outlives it.
    UndoManager mPresets;
    std::unique_ptr<UndoSystemDisplayList> mList;
};

} // namespace

TEST(UndoSystemDisplayList, ShowsEveryTransactionWithTheCurrentOneSelectedAndOlderOnesDarker)
{
    ListFixture f;
    EXPECT_EQ(f.Rows(), std::vector<std::string>{"Initial State"});
    EXPECT_EQ(f.mList->GetSelection(), std::vector<int32_t>{0});
    const juce::Colour base = juce::Colour::fromHSV(0.1f, 0.5f, 0.8f, 1.0f);
    // A single row is drawn at full brightness, above the 0.8 of the base colour.
    EXPECT_FLOAT_EQ(UndoSystemDisplayList::RowColour(base, 0, 1).getBrightness(), 1.0f);

    for (const char* name : {"Edit 1", "Edit 2", "Edit 3"})
        f.mPresets.Edit(name);
    // Undoes on the history itself, not through the list, so the selection has to follow from
    // index 3 to 2 while all four rows stay.
    f.mPresets.mHistory.Undo();
    EXPECT_EQ(f.Rows(), (std::vector<std::string>{"Initial State", "Edit 1", "Edit 2", "Edit 3"}));
    EXPECT_EQ(f.mList->GetSelection(), std::vector<int32_t>{2});
    // Of four rows the oldest has 0.6 of the base brightness, 0.8 * 0.6 = 0.48, and the newest
    // keeps 0.8. The tolerance is needed because juce::Colour stores 8-bit channels, which rounds
    // brightness and hue.
    EXPECT_NEAR(UndoSystemDisplayList::RowColour(base, 0, 4).getBrightness(), 0.8f * 0.6f, 0.01f);
    EXPECT_NEAR(UndoSystemDisplayList::RowColour(base, 3, 4).getBrightness(), 0.8f, 0.01f);
    EXPECT_NEAR(UndoSystemDisplayList::RowColour(base, 3, 4).getHue(), base.getHue(), 0.01f);
}

// A click on a row moves the history there: the first row undoes everything, the last redoes it.
TEST(UndoSystemDisplayList, AClickOnARowGoesToItsTransaction)
{
    ListFixture f;
    for (const char* name : {"Edit 1", "Edit 2", "Edit 3"})
        f.mPresets.Edit(name);
    // Each click may cross several transactions at once: three back to 0, three forward to 3, then
    // two back to 1.
    f.ClickRow(0);
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 0);
    EXPECT_EQ(f.mList->GetSelection(), std::vector<int32_t>{0});
    f.ClickRow(3);
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 3);
    f.ClickRow(1);
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 1);
    EXPECT_EQ(f.mList->GetSelection(), std::vector<int32_t>{1});
}
