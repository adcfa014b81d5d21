// The icon glyph of a button (layout, sizes before layout, the glowing drawing) and the buttons
// built on the bound button: the circular button that steps a choice, the modulable button and the
// confirmation button.
#include "BoundControlTestSupport.h"
#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "GoldenSupport.h"
#include "LogCapture.h"
#include "MessagePopupTestSupport.h"
#include "UITestSupport.h"

#include "DeclarativeUI/TooltipManager.h"
#include "NFont.h"
#include "dialogs/MessagePopup.h"
#include "widgets/CircularButton.h"
#include "widgets/ConfirmationButton.h"
#include "widgets/ModulableButton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using uitest::EventAt;

using controltest::InstallIconFont;

class ButtonIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        InstallIconFont();
    }

    // An icon button of the product's font, loaded at the given size with a label.
    std::unique_ptr<Button> Make(const std::string& inAttributes, const std::string& inLabel, int inW, int inH)
    {
        uitest::XmlFragment xml("<icon-button icon-font=\"Norvane.ttf\" icon-text=\"&#xE905;\" " + inAttributes +
                                "/>");
        std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
        button->SetText(inLabel);
        button->setBounds(0, 0, inW, inH);
        button->UpdateAfterChildrenLoading();
        return button;
    }

    DUI::UIBuilderContext mContext = controltest::MakeContext(nullptr);
};

struct Layout
{
    float mBoxX, mBoxY, mBoxW, mBoxH;
    float mTextX, mTextY, mTextW, mTextH;
};

void ExpectLayout(const Button& inButton, const Layout& inExpected, const std::string& inCase)
{
    const ButtonIconAttributes& icon = inButton.GetIconAttributes();
    const float got[] = {icon.mBoxX,      icon.mBoxY,      icon.mBoxW,      icon.mBoxH,
                         inButton.mTextX, inButton.mTextY, inButton.mTextW, inButton.mTextH};
    const float want[] = {inExpected.mBoxX,  inExpected.mBoxY,  inExpected.mBoxW,  inExpected.mBoxH,
                          inExpected.mTextX, inExpected.mTextY, inExpected.mTextW, inExpected.mTextH};
    const char* names[] = {"box x", "box y", "box w", "box h", "text x", "text y", "text w", "text h"};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-5f) << inCase << ": " << names[i];
}

// A 100 px button with a 12 px glyph: the icon box and the label box for each layout.
TEST_F(ButtonIconTest, IconAndLabelShareA100PxButton)
{
    const struct
    {
        const char* mAttributes;
        const char* mLabel;
        Layout mLayout;
    } cases[] = {
        // No label: a box exactly as wide as the glyph, centred.
        {"icon-fontsize=\"12\"", "", {0.44f, 0.0f, 0.12f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
        // Icon first: 8 px before (capped at (1 - 0.12) / 2), the label 8 px after it.
        {"icon-fontsize=\"12\"", "Label", {0.0f, 0.0f, 0.2f, 1.0f, 0.28f, 0.0f, 0.72f, 1.0f}},
        // Label first: the icon 8 px from the right edge, the label up to 8 px before it.
        {"icon-fontsize=\"12\" text-before-icon=\"1\"", "Label", {0.8f, 0.0f, 0.12f, 1.0f, 0.0f, 0.0f, 0.72f, 1.0f}},
        {"icon-fontsize=\"12\" icon-margin=\"4\"", "Label", {0.0f, 0.0f, 0.16f, 1.0f, 0.2f, 0.0f, 0.8f, 1.0f}},
        {"icon-fontsize=\"12\" vertical-icon=\"1\"", "Label", {0.44f, 0.1f, 0.12f, 0.5f, 0.0f, 0.45f, 1.0f, 0.5f}},
        {"icon-fontsize=\"12\" vertical-icon=\"1\" text-before-icon=\"1\"", "Label",
         {0.44f, 0.45f, 0.12f, 0.5f, 0.0f, 0.1f, 1.0f, 0.5f}},
        // An explicit box reaches to the right and bottom edges; the label is left alone.
        {"icon-fontsize=\"12\" icon-x=\"10\"", "Label", {0.1f, 0.0f, 0.9f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        const auto button = Make(c.mAttributes, c.mLabel, 100, 40);
        ExpectLayout(*button, c.mLayout, std::string(c.mAttributes) + " / " + c.mLabel);
        EXPECT_FLOAT_EQ(button->GetIconAttributes().mFont.getHeight(), 12.0f) << c.mAttributes;
    }
}

// Sizes that are 0 when the button is loaded stay pixels until a layout has them: the first real
// size gives the same font and box as a button loaded at that size, and nothing is infinite or NaN
// meanwhile, painted or not.
TEST_F(ButtonIconTest, SizesOfZeroAtLoadingWaitForTheFirstLayout)
{
    const struct
    {
        int mW, mH;
    } loadSizes[] = {{100, 40}, {0, 0}, {100, 0}, {0, 40}};
    for (const char* attributes : {"icon-fontsize=\"12\" icon-x=\"10\" icon-y=\"4\" icon-h=\"32\"", "icon-fontsize=\"12\""})
        for (const auto& size : loadSizes)
        {
            const std::string label = std::string(attributes) + " loaded at " + std::to_string(size.mW) + "x" +
                                      std::to_string(size.mH);
            const auto button = Make(attributes, "Label", size.mW, size.mH);
            juce::Image image(juce::Image::ARGB, 100, 40, true);
            juce::Graphics g(image);
            button->paintEntireComponent(g, false);
            const ButtonIconAttributes& icon = button->GetIconAttributes();
            for (float value : {icon.mBoxX, icon.mBoxY, icon.mBoxW, icon.mBoxH, icon.mFontSize,
                                icon.mFont.getHeight(), button->mTextX, button->mTextW})
                EXPECT_TRUE(std::isfinite(value)) << label;

            button->setBounds(0, 0, 100, 40);
            button->UpdateRelativeChildBounds();
            EXPECT_FLOAT_EQ(button->GetIconAttributes().mFont.getHeight(), 12.0f) << label;
            if (icon.mAutomaticLayout)
                ExpectLayout(*button, {0.0f, 0.0f, 0.2f, 1.0f, 0.28f, 0.0f, 0.72f, 1.0f}, label);
            else
                ExpectLayout(*button, {0.1f, 0.1f, 0.9f, 0.8f, 0.0f, 0.0f, 0.0f, 0.0f}, label);
            // The size keeps following the width.
            button->setBounds(0, 0, 200, 40);
            button->UpdateRelativeChildBounds();
            EXPECT_FLOAT_EQ(button->GetIconAttributes().mFont.getHeight(), 24.0f) << label;
        }
}

// An empty icon text gives the label the whole button back; a new icon takes its room again.
TEST_F(ButtonIconTest, AnEmptyIconTextRelaysTheLabel)
{
    for (const char* attributes : {"icon-fontsize=\"12\"", "icon-fontsize=\"12\" vertical-icon=\"1\""})
    {
        const auto button = Make(attributes, "Label", 100, 40);
        button->SetIconText("");
        EXPECT_FALSE(button->ShowsIcon()) << attributes;
        EXPECT_FLOAT_EQ(button->GetIconAttributes().mBoxW, 0.0f) << attributes;
        EXPECT_FLOAT_EQ(button->mTextX, 0.0f) << attributes;
        EXPECT_FLOAT_EQ(button->mTextY, 0.0f) << attributes;
        EXPECT_FLOAT_EQ(button->mTextW, 1.0f) << attributes;
        EXPECT_FLOAT_EQ(button->mTextH, 1.0f) << attributes;
        button->SetIconText("\xee\xa4\x85");
        EXPECT_TRUE(button->ShowsIcon()) << attributes;
        EXPECT_NEAR(button->GetIconAttributes().mBoxW, button->GetIconAttributes().mVertical ? 0.12f : 0.2f, 1e-5f)
            << attributes;
    }
}

// A glowing icon: the glyph in its colour inside a soft halo of the same colour.
TEST_F(ButtonIconTest, AGlowingIconMatchesItsPicture)
{
    const auto button = Make("icon-fontsize=\"28\"", "", 48, 48);
    // The drawing's own attributes, as the builder applies them after the element is made.
    button->mBgColour = juce::Colour(0xff141417u);
    button->SetTextColour(juce::Colour(0xffc8a45au));
    button->mTextGlow = true;
    juce::Image image(juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g(image);
        button->paintEntireComponent(g, false);
    }
    uitest::ExpectMatchesGolden(image, "icon_glow");
}

// ---- The circular button ------------------------------------------------------------------------

class CircularButtonTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    std::unique_ptr<CircularButton> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<CircularButton> button(
            CircularButton::Create(xml.Node(), "c", &mGenerator, nullptr, mContext));
        button->setBounds(0, 0, 40, 20);
        button->UpdateAfterChildrenLoading();
        return button;
    }

    controltest::Generator mGenerator;
    controltest::Parameter& mParameter = mGenerator.mParameter;
    DUI::UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
};

// Presses and releases (the release outside the button) step the parameter on by "step" items,
// wrapping around, on the press or on the release as the trigger setting says; the button shows on
// only while pressed.
TEST_F(CircularButtonTest, EachClickStepsTheChoiceAndWrapsAround)
{
    const struct
    {
        const char* mStep;
        int32_t mItems;
        float mStart;
        std::vector<float> mAfterEachClick;
    } cases[] = {
        {"1", 3, 1.0f, {0.0f}},             // item 2 of 3 -> item 0
        {"1", 3, 0.0f, {0.5f}},             // item 0 of 3 -> item 1
        {"2", 4, 0.0f, {2.0f / 3.0f, 0.0f}}, // 0 -> 2 -> 0
        {"5", 3, 0.0f, {1.0f}},             // 0 + 5 wraps to item 2
    };
    const struct
    {
        const char* mAttributes;
        bool mOnPress;
    } triggers[] = {{"", false}, {"istrigonmousedown=\"1\"", true}, {"monostable=\"1\"", true},
                    {"monostable=\"1\" istrigonmousedown=\"0\"", false}};
    for (const auto& c : cases)
        for (const auto& trigger : triggers)
        {
            mParameter = controltest::Parameter();
            mParameter.mItems = c.mItems;
            mParameter.mValue = c.mStart;
            const auto button =
                Make(std::string("<circularbutton param=\"p1\" step=\"") + c.mStep + "\" " + trigger.mAttributes + "/>");
            const std::string label = std::string("step ") + c.mStep + " " + trigger.mAttributes;
            float before = c.mStart;
            for (float expected : c.mAfterEachClick)
            {
                button->mouseDown(EventAt(*button, 5, 5));
                EXPECT_TRUE(button->GetToggleState()) << label;
                EXPECT_FLOAT_EQ(mParameter.mValue, trigger.mOnPress ? expected : before) << label;
                button->mouseUp(EventAt(*button, -30, 50));
                EXPECT_FALSE(button->GetToggleState()) << label;
                EXPECT_FLOAT_EQ(mParameter.mValue, expected) << label;
                before = expected;
            }
            // Each step is one edit gesture with one write.
            ASSERT_EQ(mParameter.mJournal.size(), 3 * c.mAfterEachClick.size()) << label;
            EXPECT_EQ(mParameter.mJournal.front(), "begin") << label;
            EXPECT_EQ(mParameter.mJournal.back(), "end") << label;
        }
}

// A parameter without items cannot be stepped: each click logs one error and writes nothing.
TEST_F(CircularButtonTest, AContinuousParameterIsRefused)
{
    mParameter.mValue = 0.3f;
    const auto button = Make("<circularbutton param=\"p1\"/>");
    LogCapture log("param 0\n");
    for (int click = 1; click <= 2; ++click)
    {
        button->mouseDown(EventAt(*button, 5, 5));
        button->mouseUp(EventAt(*button, 5, 5));
        const auto errors = std::count(log.mMessages.begin(), log.mMessages.end(),
                                       std::string("Parameter is not discrete for circular button"));
        EXPECT_EQ(errors, click);
    }
    EXPECT_TRUE(mParameter.mJournal.empty());
    EXPECT_FLOAT_EQ(mParameter.mValue, 0.3f);
}

// ---- The modulable button -----------------------------------------------------------------------

class ModulableButtonTest : public ::testing::Test
{
protected:
    ModulableButtonTest()
    {
        uitest::EnsureJuceGui();
        mGenerator.mParameters[1].mName = "Unison";
        mGenerator.mParameters[2].mItems = {"Off", "On"};
        mGenerator.mParameters[2].mName = "Mod Amount";
        mGenerator.mParameters[3].mItems = {"Off", "Assigned Off", "Assigned On", "On"};
        mGenerator.mParameters[4].mItems = {"A", "B", "C"};
        mGenerator.mParameters[5];
    }

    std::unique_ptr<ModulableButton> Make(const std::vector<int32_t>& inIds)
    {
        auto button = std::make_unique<ModulableButton>("m", true, &mGenerator, inIds);
        button->setBounds(0, 0, 40, 20);
        button->UpdateAfterChildrenLoading();
        button->mAlphaHitTestDisabled = true; // hit anywhere in its bounds ("alpha-hit-test" 0)
        return button;
    }
    static void Click(Button& ioButton)
    {
        ioButton.mouseDown(EventAt(ioButton, 5, 5));
        ioButton.mouseUp(EventAt(ioButton, 5, 5));
    }

    boundtest::Generator mGenerator;
};

TEST_F(ModulableButtonTest, TheParameterListIsChecked)
{
    const struct
    {
        std::vector<int32_t> mIds;
        const char* mError;
    } cases[] = {
        {{1}, "ModulableButton need a param for the on/off value and a param for the modulation."},
        {{1, 5}, "ModulableButton: Mod Amount must be a On/Off parameter."},
        {{1, 4}, "ModulableButton: Mod Amount must be a On/Off parameter."},
        {{1, 2, 4}, "ModulableButton: Feedback param must have 4 discrete values: Off, Not Assigned Off, Note "
                    "Assigned On, and On."},
        {{1, 2}, "no error"},
        {{1, 2, 3}, "no error"},
    };
    for (const auto& c : cases)
    {
        // The message, then the place it comes from.
        const std::string error = controltest::ErrorOf([&] { Make(c.mIds); });
        EXPECT_EQ(error.substr(0, error.find("(jucenorvanelib/src/widgets/ModulableButton")), c.mError)
            << c.mIds.size();
    }
}

// In modulation mode a click switches the routing and leaves the button's parameter alone; the
// signal follows the routing, and leaving the mode restores the normal click.
TEST_F(ModulableButtonTest, InModulationModeAClickSwitchesTheRouting)
{
    const auto button = Make({1, 2});
    uitest::SignalRecorder recorder({}, {"HasModulation"});
    recorder.Listen(*button, {"HasModulation"});
    auto& own = mGenerator.mParameters[1];
    auto& routing = mGenerator.mParameters[2];

    button->SetModulationMode(true);
    for (float expected : {1.0f, 0.0f, 1.0f})
    {
        Click(*button);
        EXPECT_FLOAT_EQ(routing.mValue, expected);
    }
    EXPECT_TRUE(own.mWrites.empty());
    EXPECT_EQ(routing.mGestures, (std::vector<std::string>{"begin", "end", "begin", "end", "begin", "end"}));
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"HasModulation(0)", "HasModulation(1)", "HasModulation(0)",
                                                          "HasModulation(1)"}));
    recorder.mEvents.clear();
    button->SetModulationMode(false);
    EXPECT_EQ(recorder.mEvents, std::vector<std::string>{"HasModulation(0)"});
    Click(*button);
    EXPECT_EQ(own.mWrites, std::vector<float>{1.0f});
    EXPECT_FLOAT_EQ(routing.mValue, 1.0f);
}

// Who drives the button's parameter: while an assign source does, the button is disabled (unless
// the modulation mode is on) and its tooltip says so.
TEST_F(ModulableButtonTest, TheFeedbackParameterDisablesTheButtonAndTellsWhy)
{
    const struct
    {
        float mFeedback;
        bool mModulation;
        bool mEnabled;
        const char* mFirstLine;
    } cases[] = {
        {0.0f, false, true, "0 %"},
        {0.3f, false, false, "Off (Controlled by an ASSIGN source)"},
        {0.6f, false, false, "On (Controlled by an ASSIGN source)"},
        {1.0f, false, true, "0 %"},
        {0.3f, true, true, "Off"},
        {0.6f, true, true, "On"},
    };
    for (const auto& c : cases)
    {
        mGenerator.mParameters[1].mValueText = "0 %";
        const auto button = Make({1, 2, 3});
        EXPECT_TRUE(button->HasFeedback());
        button->SetModulationMode(c.mModulation);
        mGenerator.mParameters[3].mValue = c.mFeedback;
        button->UpdateViewFromModel(3);
        EXPECT_EQ(button->isEnabled(), c.mEnabled) << c.mFeedback << " " << c.mModulation;
        std::vector<ParamTooltipEntry> lines;
        button->FillTooltip(lines);
        ASSERT_EQ(lines.size(), c.mModulation ? 2u : 1u);
        EXPECT_EQ(lines.front().mValue, c.mFirstLine) << c.mFeedback << " " << c.mModulation;
        EXPECT_EQ(lines.front().mName, "Unison");
        if (c.mModulation)
            EXPECT_EQ(lines.back().mName, "Mod Amount");
        // A disabled button ignores clicks.
        Click(*button);
        EXPECT_EQ(mGenerator.mParameters[1].mWrites.size() + mGenerator.mParameters[2].mWrites.size(),
                  c.mEnabled ? 1u : 0u);
        mGenerator.mParameters[1].mWrites.clear();
        mGenerator.mParameters[2].mWrites.clear();
        mGenerator.mParameters[2].mValue = 0.0f;
    }
}

// ---- The confirmation button ----------------------------------------------------------------------

class ConfirmationButtonTest : public ::testing::Test
{
protected:
    ConfirmationButtonTest() : mRoot((uitest::EnsureJuceGui(), "root")), mBuilder(&mRoot, 0)
    {
        mRoot.setBounds(0, 0, 800, 500);
    }

    void AddPopup() { mPopup = popuptest::AddMessagePopup(mRoot); }

    ConfirmationButton& Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        mButton = ConfirmationButton::Create(xml.Node(), "confirm", &mGenerator, nullptr, mContext);
        mButton->setBounds(10, 10, 40, 20);
        mRoot.RegisterChild(mButton);
        mButton->UpdateAfterChildrenLoading();
        mButton->InitAfterAllGUILoaded(&mBuilder);
        return *mButton;
    }
    // The popup's button of that index, as a click on it reports.
    void Answer(int inIndex)
    {
        Button* button = mPopup->GetButton(inIndex).button;
        ASSERT_NE(button, nullptr);
        mPopup->onSmartComponentClicked(button, EventAt(*button, 1, 1));
    }
    void Press()
    {
        mButton->mouseDown(EventAt(*mButton, 5, 5));
        mButton->mouseUp(EventAt(*mButton, 5, 5));
    }

    DUI::SmartComponent mRoot;
    factorytest::TestBuilder mBuilder;
    controltest::Generator mGenerator;
    controltest::Parameter& mParameter = mGenerator.mParameter;
    DUI::UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
    MessagePopup* mPopup = nullptr;
    ConfirmationButton* mButton = nullptr;
};

// A press only asks; "Ok" flips a toggle button (and writes it), "Cancel" leaves it alone.
TEST_F(ConfirmationButtonTest, OnlyOkActs)
{
    AddPopup();
    auto& button = Make("<confirmationbutton param=\"p1\" istrigonmousedown=\"0\" info-text=\"Reset all?&#10;Sure?\"/>");
    Press();
    EXPECT_TRUE(mPopup->isVisible());
    EXPECT_EQ(mPopup->GetTitle()->GetText(), "Warning");
    EXPECT_EQ(mPopup->GetMessage()->GetText(), "Reset all?\nSure?");
    EXPECT_EQ(mPopup->GetButton(0).button->GetText(), "Ok");
    EXPECT_EQ(mPopup->GetButton(1).button->GetText(), "Cancel");
    EXPECT_TRUE(mParameter.mJournal.empty());

    Answer(1);
    EXPECT_FALSE(button.GetToggleState());
    EXPECT_TRUE(mParameter.mJournal.empty());

    Press();
    Answer(0);
    EXPECT_TRUE(button.GetToggleState());
    EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", "set 1 notify", "end"}));
    Press();
    Answer(0);
    EXPECT_FALSE(button.GetToggleState());
    EXPECT_FLOAT_EQ(mParameter.mValue, 0.0f);

    // A momentary one sends its on value, then its off value.
    mParameter.mJournal.clear();
    auto& momentary = Make("<confirmationbutton param=\"p2\" monostable=\"1\"/>");
    momentary.mouseDown(EventAt(momentary, 5, 5));
    Answer(0);
    EXPECT_EQ(mParameter.mJournal,
              (std::vector<std::string>{"begin", "set 1 notify", "end", "begin", "set 0 notify", "end"}));

    // A disabled one opens nothing.
    mPopup->setVisible(false);
    momentary.setEnabled(false);
    momentary.mouseDown(EventAt(momentary, 5, 5));
    EXPECT_FALSE(mPopup->isVisible());
}

TEST_F(ConfirmationButtonTest, AGuiWithoutTheMessagePopupCannotBeBuilt)
{
    EXPECT_EQ(controltest::ErrorOf([&] { Make("<confirmationbutton param=\"p1\"/>"); }),
              "Mandatory component MessagePopup not found");
}

} // namespace
