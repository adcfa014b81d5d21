#include "CException.h"
#include "PresetManagerTestSupport.h"
#include "Preset/UndoSystem.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/UndoSystemDisplay.h"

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
    UndoManager() : mHistory([this] { return mNow; }) {}
    IUndoSystem* GetUndoSystem() override { return &mHistory; }

    // One named edit, far enough from the last one not to merge with it.
    void Edit(const std::string& inName)
    {
        mNow += 1'000'000'000;
        mHistory.BeginTransaction(inName, true);
        mHistory.AddLambdaChange([] { return true; }, [] { return true; }, "change");
        mHistory.EndTransaction(false);
    }

    int64_t mNow = 10'000'000'000;
    UndoSystem mHistory;
};

// The display with the three buttons the GUI XML gives it (those not named in inSkip).
struct DisplayFixture
{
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
    Button& Undo() { return *mDisplay.GetUndoButton(); }
    Button& Redo() { return *mDisplay.GetRedoButton(); }
    void Click(Button& inButton)
    {
        mDisplay.onSmartComponentClicked(&inButton, uitest::EventAt(inButton, 1.0f, 1.0f));
    }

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
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 2);
    EXPECT_TRUE(f.Undo().isEnabled());
    EXPECT_TRUE(f.Redo().isEnabled());
    EXPECT_EQ(f.Undo().mTooltip, "Undo \"Edit 2\"");
    EXPECT_EQ(f.Redo().mTooltip, "Redo \"Edit 3\"");
    EXPECT_FALSE(f.Undo().GetToggleState());

    f.Click(f.Redo());
    EXPECT_EQ(f.mPresets.mHistory.GetCurrentTransactionIdx(), 3);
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
    const std::string e = "\xc3\xa9"; // two bytes
    std::string twoHundredEs;
    std::string kept;
    for (int k = 0; k < 200; ++k)
        twoHundredEs += e;
    for (int k = 0; k < 141; ++k)
        kept += e;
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
    const std::vector<Case> cases = {{{"Undo"}, true}, {{"Redo"}, true}, {{"ShowHistory"}, true}, {{}, false}};
    for (const Case& c : cases)
    {
        DisplayFixture f(c.mSkip, c.mHistoryIsButton);
        EXPECT_THROW(f.mDisplay.UpdateAfterChildrenLoading(), Norvane::CException);
        // A later change of the history finds no half-made display.
        f.mPresets.Edit("Edit");
        EXPECT_EQ(f.mDisplay.GetUndoButton(), nullptr);
    }
}

} // namespace
