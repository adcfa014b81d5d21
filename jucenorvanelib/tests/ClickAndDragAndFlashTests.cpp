// Painting a row of toggle buttons by dragging across it, and flashing component colours on a
// timer pumped by hand.
#include "CException.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "GestureTestSupport.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A row of five bound toggles "Key 1" to "Key 5" (parameters 1 to 5, all off) at x = 40 (k - 1),
// and an unregistered bound toggle "Other" (parameter 9) at x = 200, inside the parent "Row".
struct Row
{
    Row()
    {
        uitest::EnsureJuceGui();
        mContext = wiringtest::MakeContext(mBank);
        mParent.setBounds(0, 0, 240, 40);
        for (int k = 1; k <= 6; ++k)
        {
            const int32_t id = k == 6 ? 9 : k;
            const std::string name = k == 6 ? "Other" : "Key " + std::to_string(k);
            auto* button = new ui::ButtonControlled(name, true, &mGenerator, id);
            button->mClickOnMouseDown = true;
            button->mAlphaHitTestDisabled = true;
            button->setBounds(k == 6 ? 200 : 40 * (k - 1), 0, 30, 30);
            mParent.RegisterChild(button);
            mParent.addAndMakeVisible(button);
            mButtons.push_back(button);
        }
        mParent.setVisible(true);
        mContext.mComponents["Row"] = &mParent;
    }
    ui::ClickAndDragSelector& Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        mSelector.reset(ui::ClickAndDragSelector::Create(mXml->Node(), "paint", mContext));
        return *mSelector;
    }
    std::vector<bool> States() const
    {
        std::vector<bool> on;
        for (const ui::Button* button : mButtons)
            on.push_back(button->GetToggleState());
        return on;
    }

    wiringtest::Bank mBank;
    gesturetest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
    DUI::SmartComponent mParent{"Row"};
    std::vector<ui::ButtonControlled*> mButtons;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ClickAndDragSelector> mSelector;
};

const char* kRow = "<click_and_drag_selector parent-name='Row'>"
                   "<for src='I' from='1' to='5'><children component='Key I'/></for>"
                   "</click_and_drag_selector>";

// Presses the button at index inFrom, drags through the parent's x positions and releases.
void Drag(Row& ioRow, size_t inFrom, std::initializer_list<int> inXs)
{
    ui::ButtonControlled& origin = *ioRow.mButtons[inFrom];
    origin.mouseDown(gesturetest::Press(origin, 5, 5));
    for (int x : inXs)
        origin.mouseDrag(gesturetest::Press(origin, x - origin.getX(), 10));
    origin.mouseUp(gesturetest::Press(origin, inXs.size() ? *(inXs.end() - 1) - origin.getX() : 5, 10, false));
}

} // namespace

TEST(ClickAndDragSelector, ABadDescriptionIsRefused)
{
    Row row;
    row.mButtons[4]->mClickOnMouseDown = false;
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {"<click_and_drag_selector parent-name='Nowhere'/>",
         "Parentcomponent Nowhere not found for ClickAndDragSelector paint"},
        {"<click_and_drag_selector parent-name='Row'><children component='Key 9'/></click_and_drag_selector>",
         "Child component Key 9 not found for ClickAndDragSelector paint"},
        {kRow, "Button Key 5 should be trigonmousedown to be used on ClickAndDragSelector"},
        {"<click_and_drag_selector/>", "Attribute (parent-name) required not defined"},
    };
    for (const auto& c : cases)
    {
        const std::string error = wiringtest::BuildError([&] { row.Build(c.mXml); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}

// A drag across four off toggles turns them on (each its own gesture), leaves the unregistered
// button under the pointer alone, and dragging back changes nothing.
TEST(ClickAndDragDisplay, ADragPaintsTheRegisteredTogglesOnly)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    // Before anything opens JUCE's display connection.
    uitest::CreateWindowManagerAtoms();
    Row row;
    uitest::ShowOnDesktop(row.mParent, 240, 40);
    row.Build(kRow);
    row.mGenerator.mParams.Take();

    Drag(row, 0, {50, 90, 130, 170, 210, 170, 10});
    EXPECT_EQ(row.States(), (std::vector<bool>{true, true, true, true, true, false}));
    EXPECT_EQ(row.mGenerator.mParams.mValues[9], 0.0f);
    for (int32_t id = 1; id <= 5; ++id)
        EXPECT_EQ(row.mGenerator.mParams.mValues[id], 1.0f) << id;
    const std::vector<std::string> log = row.mGenerator.mParams.Take();
    // Five writes, each inside its own gesture, none left open.
    EXPECT_EQ(row.mGenerator.mParams.mOpenGestures, 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("begin 3")), 1) << ::testing::PrintToString(log);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("set", 0) == 0; }), 5);

    // Starting on an on button turns it off and every crossed on button with it.
    Drag(row, 2, {90, 50});
    EXPECT_EQ(row.States(), (std::vector<bool>{true, false, false, true, true, false}));
    row.mParent.removeFromDesktop();
}

TEST(ClickAndDragSelector, NoGestureWithoutAPressOnAChildOrAfterTheParentWentAway)
{
    Row row;
    ui::ClickAndDragSelector& selector = row.Build(kRow);
    // A drag that did not start with a press on a registered child paints nothing.
    ui::ButtonControlled& other = *row.mButtons[5];
    selector.DragOver(&other, gesturetest::Press(other, 50 - other.getX(), 10));
    selector.DragOver(row.mButtons[0], gesturetest::Press(*row.mButtons[0], 50, 10));
    EXPECT_EQ(row.States(), std::vector<bool>(6, false));

    // One child destroyed: the selector lets go of everything.
    delete row.mParent.UnregisterChild("Key 5");
    row.mButtons.pop_back();
    row.mButtons.pop_back();
    EXPECT_TRUE(selector.GetChildren().empty());
    row.mButtons[0]->mouseDown(gesturetest::Press(*row.mButtons[0], 5, 5));
    selector.DragOver(row.mButtons[0], gesturetest::Press(*row.mButtons[0], 50, 10));
    EXPECT_FALSE(row.mButtons[1]->GetToggleState());
}

// ---- Flasher ---------------------------------------------------------------------------------

namespace {

struct Flashed
{
    Flashed()
    {
        mContext = wiringtest::MakeContext(mBank);
        mBox.mBgColour = juce::Colour(0xFF000000u);
        mLabel.mForegroundColour = juce::Colour(0xFF204060u);
        mContext.mComponents["Box"] = &mBox;
        mContext.mComponents["Label"] = &mLabel;
    }
    ui::ComponentFlasher& Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        mFlasher.reset(ui::ComponentFlasher::Create(mXml->Node(), "flash", mContext));
        return *mFlasher;
    }
    // Runs the timer's ticks by hand while it runs; the count of ticks.
    int Pump(int inLimit = 1000)
    {
        int ticks = 0;
        while (mFlasher->isTimerRunning() && ticks < inLimit)
        {
            mFlasher->timerCallback();
            ++ticks;
        }
        return ticks;
    }

    wiringtest::Bank mBank;
    DUI::UIBuilderContext mContext;
    DUI::SmartComponent mBox{"Box"};
    DUI::SmartComponent mLabel{"Label"};
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ComponentFlasher> mFlasher;
};

} // namespace

TEST(ComponentFlasher, FlashesAtOnceThenFadesBackOverTwentyTicksOfFiftyMs)
{
    Flashed f;
    ui::ComponentFlasher& flasher = f.Build("<component-flasher refresh-rate='10 * 2'>"
                                            "<smartcomponent title='Box' flash-type='bg-color'/>"
                                            "<smartcomponent title='Label' flash-type='fg-color'"
                                            " flash-color='80FF0000'/>"
                                            "<other/></component-flasher>");
    ASSERT_EQ(flasher.GetEntries().size(), 2u);
    flasher.FlashAll();
    EXPECT_EQ(flasher.getTimerInterval(), 50);
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFFFFFFFFu);
    // Alpha byte 0x80: about half way towards red.
    EXPECT_NEAR(f.mLabel.mForegroundColour.getRed(), 0x20 + (0xFF - 0x20) / 2, 3);
    std::vector<uint8_t> reds;
    int ticks = 0;
    while (flasher.isTimerRunning() && ticks < 100)
    {
        flasher.timerCallback();
        reds.push_back(f.mBox.mBgColour.getRed());
        ++ticks;
    }
    // Twenty ticks back to black, and one more that stops the timer.
    EXPECT_EQ(ticks, 21);
    EXPECT_NEAR(reds[9], 0x80, 2); // half way back after ten ticks
    EXPECT_TRUE(std::is_sorted(reds.rbegin(), reds.rend()));
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFF000000u);
    EXPECT_EQ(f.mLabel.mForegroundColour.getARGB(), 0xFF204060u);
}

TEST(ComponentFlasher, RestartAndForeignChangesRestoreTheRightColours)
{
    Flashed f;
    ui::ComponentFlasher& flasher = f.Build("<component-flasher fade-in='100' fade-out='200' refresh-rate='20'>"
                                            "<smartcomponent title='Box' flash-type='bg-color'/>"
                                            "<smartcomponent title='Label' flash-type='fg-color'/>"
                                            "</component-flasher>");
    flasher.FlashAll();
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFF000000u) << "fading in starts from the colour itself";
    flasher.timerCallback();
    EXPECT_NE(f.mBox.mBgColour.getARGB(), 0xFF000000u);
    // A restart half-way captures the colour from before the flash, not the blended one.
    flasher.FlashAll();
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFF000000u);
    flasher.timerCallback();
    // Somebody else sets the label's colour: the flasher leaves it alone from then on.
    f.mLabel.mForegroundColour = juce::Colour(0xFF00FF00u);
    EXPECT_EQ(f.Pump(), 6); // one more in, four out, one that stops
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFF000000u);
    EXPECT_EQ(f.mLabel.mForegroundColour.getARGB(), 0xFF00FF00u);
    flasher.StartFlash(&f.mLabel);
    EXPECT_EQ(f.mBox.mBgColour.getARGB(), 0xFF000000u) << "only the named component flashes";
    // A component destroyed while flashing leaves the flasher's list.
    auto gone = std::make_unique<DUI::SmartComponent>("Gone");
    flasher.AddFlashedComponent(gone.get(), ui::ComponentFlasher::kText, ui::ComponentFlasher::kNoColour);
    flasher.FlashAll();
    gone.reset();
    EXPECT_EQ(flasher.GetEntries().size(), 2u);
    f.Pump();
}

TEST(ComponentFlasher, ABadDescriptionIsRefused)
{
    Flashed f;
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        // No rate would make the timer's interval a division by zero.
        {"<component-flasher refresh-rate='0'/>", "refresh-rate must be at least 1"},
        {"<component-flasher refresh-rate='-5'/>", "refresh-rate must be at least 1"},
        {"<component-flasher><smartcomponent title='Nobody' flash-type='bg-color'/></component-flasher>",
         "[ComponentFlasher] Unknown component Nobody"},
        {"<component-flasher><smartcomponent title='Box' flash-type='border'/></component-flasher>",
         "Unknown flash-type in component-flasher flash: border"},
        {"<component-flasher><smartcomponent flash-type='bg-color'/></component-flasher>",
         "Attribute (title) required not defined"},
    };
    for (const auto& c : cases)
    {
        const std::string error = wiringtest::BuildError([&] { f.Build(c.mXml); });
        EXPECT_NE(error.find(c.mError), std::string::npos) << c.mXml << " -> " << error;
    }
}
