// Painting a row of toggle buttons by dragging across it, handing a drag from fader to fader, and
// flashing component colours on a timer pumped by hand.
#include "CException.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "GestureTestSupport.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Slider.h"
#include "widgets/sliders/ISlider.h"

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
    // Released away from the pressed button: the gesture is over all the same.
    EXPECT_EQ(row.mSelector->GetDragValue(), -1.0f);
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

namespace {

// Four vertical faders "Fader 1" to "Fader 4" (parameters 1 to 4, all at 0.5), 30 x 100 at
// x = 40 (k - 1), and an unregistered fader "Other" (parameter 9) at x = 160, inside "Faders".
struct FaderRow
{
    FaderRow()
    {
        uitest::EnsureJuceGui();
        mContext = wiringtest::MakeContext(mBank);
        mParent.setBounds(0, 0, 200, 100);
        ui::SSliderAttribute attributes;
        attributes.mStyle = ui::kVerticalFader;
        for (int k = 1; k <= 5; ++k)
        {
            const int32_t id = k == 5 ? 9 : k;
            mGenerator.mParams.mValues[id] = 0.5f;
            auto* fader = new ui::Slider(k == 5 ? "Other" : "Fader " + std::to_string(k), attributes, &mGenerator, id);
            fader->mClickOnMouseDown = true;
            fader->setBounds(40 * (k - 1), 0, 30, 100);
            mParent.RegisterChild(fader);
            mParent.addAndMakeVisible(fader);
            mFaders.push_back(fader);
        }
        mParent.setVisible(true);
        mContext.mComponents["Faders"] = &mParent;
        mXml = std::make_unique<uitest::XmlFragment>("<click_and_drag_selector parent-name='Faders'>"
                                                     "<for src='I' from='1' to='4'><children component='Fader I'/></for>"
                                                     "</click_and_drag_selector>");
        mSelector.reset(ui::ClickAndDragSelector::Create(mXml->Node(), "faders", mContext));
    }
    // An event on the pressed fader at a point of the parent, the press at inDown (parent too).
    juce::MouseEvent At(ui::Slider& inOrigin, juce::Point<int> inAt, juce::Point<int> inDown,
                        juce::ModifierKeys inMods = juce::ModifierKeys::leftButtonModifier) const
    {
        const juce::Point<float> at = (inAt - inOrigin.getPosition()).toFloat();
        const juce::Point<float> down = (inDown - inOrigin.getPosition()).toFloat();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, inMods, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &inOrigin, &inOrigin, juce::Time(), down, juce::Time(), 1, true);
    }
    float Value(int32_t inId) { return mGenerator.mParams.mValues[inId]; }

    wiringtest::Bank mBank;
    gesturetest::Generator mGenerator;
    DUI::UIBuilderContext mContext;
    DUI::SmartComponent mParent{"Faders"};
    std::vector<ui::Slider*> mFaders;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ClickAndDragSelector> mSelector;
};

} // namespace

// Pressing a fader and dragging along the row hands the drag on: each fader reached takes the
// value under the pointer, the pressed one stops following, a point off the row finds the fader on
// the line of the press, the unregistered fader is passed over, and every gesture opened is closed.
TEST(ClickAndDragDisplay, ADragAcrossFadersHandsTheDragFromFaderToFader)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    FaderRow row;
    uitest::ShowOnDesktop(row.mParent, 200, 100);
    ui::Slider& origin = *row.mFaders[0];
    // The selector keeps the pointer over the row.
    EXPECT_FALSE(origin.GetSliderAttributes().mUnboundedDrag);
    const juce::Point<int> press(15, 50);
    origin.mouseDown(row.At(origin, press, press));
    EXPECT_FLOAT_EQ(row.mSelector->GetDragValue(), 0.5f);
    EXPECT_FLOAT_EQ(row.Value(1), 0.5f);

    origin.mouseDrag(row.At(origin, {55, 20}, press));
    EXPECT_TRUE(row.mSelector->IsHandedOver());
    EXPECT_TRUE(origin.IsDragPassive());
    const float first = row.Value(1);
    EXPECT_NEAR(row.Value(2), 0.8f, 1e-4f);
    origin.mouseDrag(row.At(origin, {95, 70}, press));
    EXPECT_NEAR(row.Value(3), 0.3f, 1e-4f);
    // Above the row: the fader on the line of the press, at the top.
    origin.mouseDrag(row.At(origin, {135, -30}, press));
    EXPECT_NEAR(row.Value(4), 1.0f, 1e-4f);
    // Over the unregistered fader: the fader reached last follows the pointer.
    origin.mouseDrag(row.At(origin, {175, 90}, press));
    EXPECT_NEAR(row.Value(4), 0.1f, 1e-4f);
    EXPECT_FLOAT_EQ(row.Value(9), 0.5f);
    EXPECT_FLOAT_EQ(row.Value(1), first);
    EXPECT_NEAR(row.Value(2), 0.8f, 1e-4f);

    const std::vector<std::string> log = row.mGenerator.mParams.Take();
    origin.mouseUp(row.At(origin, {175, 90}, press));
    EXPECT_EQ(row.mGenerator.mParams.mOpenGestures, 0);
    for (int32_t id = 1; id <= 4; ++id)
        EXPECT_EQ(std::count(log.begin(), log.end(), "begin " + std::to_string(id)), 1) << id << ::testing::PrintToString(log);
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("begin 9")), 0);
    EXPECT_EQ(row.mSelector->GetDragValue(), -1.0f);
    for (ui::Slider* fader : row.mFaders)
        EXPECT_FALSE(fader->IsDragPassive()) << fader->getName();

    // With Shift the fader reached last keeps the drag wherever the pointer goes.
    ui::Slider& fourth = *row.mFaders[3];
    const juce::Point<int> again(135, 50);
    fourth.mouseDown(row.At(fourth, again, again));
    fourth.mouseDrag(row.At(fourth, {95, 40}, again));
    EXPECT_NEAR(row.Value(3), 0.6f, 1e-4f);
    fourth.mouseDrag(row.At(fourth, {15, 10}, again, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier |
                                                                        juce::ModifierKeys::shiftModifier)));
    EXPECT_NEAR(row.Value(3), 0.9f, 1e-4f);
    EXPECT_FLOAT_EQ(row.Value(1), first);
    fourth.mouseUp(row.At(fourth, {15, 10}, again));
    EXPECT_EQ(row.mGenerator.mParams.mOpenGestures, 0);

    // A press on a fader alone (no hand-over) still leaves it following its own drag.
    ui::Slider& second = *row.mFaders[1];
    const float before = row.Value(2);
    second.mouseDown(row.At(second, {55, 50}, {55, 50}));
    second.mouseDrag(row.At(second, {55, 25}, {55, 50}));
    EXPECT_FALSE(row.mSelector->IsHandedOver());
    EXPECT_GT(row.Value(2), before);
    second.mouseUp(row.At(second, {55, 25}, {55, 50}));
    EXPECT_EQ(row.mGenerator.mParams.mOpenGestures, 0);
    row.mParent.removeFromDesktop();
}

// The composed sliders: once the drag reaches the second, the pressed one stops following and keeps
// its tooltip off, the second gets a press of its own; the release closes every gesture and gives
// both back their drags and tooltips.
TEST(ClickAndDragSelector, ADragHandedToAComposedSliderLeavesNoGestureOpen)
{
    uitest::EnsureJuceGui();
    wiringtest::Bank bank;
    gesturetest::Generator generator;
    DUI::UIBuilderContext context = wiringtest::MakeContext(bank);
    DUI::SmartComponent parent("Knobs");
    parent.setBounds(0, 0, 100, 100);
    std::vector<ui::ISlider*> knobs;
    for (int k = 1; k <= 2; ++k)
    {
        generator.mParams.mValues[k] = 0.5f;
        auto* knob = new ui::ISlider("Knob " + std::to_string(k), ui::ISliderAttribute(), &generator, {k});
        knob->mClickOnMouseDown = true;
        knob->setBounds(40 * (k - 1), 0, 30, 100);
        parent.RegisterChild(knob);
        parent.addAndMakeVisible(knob);
        knobs.push_back(knob);
    }
    parent.setVisible(true);
    context.mComponents["Knobs"] = &parent;
    uitest::XmlFragment xml("<click_and_drag_selector parent-name='Knobs'><children component='Knob 1'/>"
                            "<children component='Knob 2'/></click_and_drag_selector>");
    std::unique_ptr<ui::ClickAndDragSelector> selector(ui::ClickAndDragSelector::Create(xml.Node(), "knobs", context));
    ui::ISlider& origin = *knobs[0];
    EXPECT_FALSE(origin.mUnboundedDrag);

    const auto at = [&](int inX, int inY) {
        const juce::Point<float> where(static_cast<float>(inX), static_cast<float>(inY));
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), where,
                                juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &origin, &origin,
                                juce::Time(), {15.0f, 50.0f}, juce::Time(), 1, true);
    };
    origin.mouseDown(at(15, 50));
    EXPECT_FLOAT_EQ(selector->GetDragValue(), 0.5f);
    origin.mouseDrag(at(55, 50));
    EXPECT_TRUE(selector->IsHandedOver());
    EXPECT_TRUE(origin.mDragPassive);
    EXPECT_FALSE(origin.mTooltipEnabled);
    EXPECT_FALSE(knobs[1]->mTooltipEnabled);
    const float held = generator.mParams.mValues[1];
    origin.mouseDrag(at(55, 0));
    EXPECT_FLOAT_EQ(generator.mParams.mValues[1], held);
    EXPECT_EQ(generator.mParams.mOpenGestures, 2);
    origin.mouseUp(at(55, 0));
    EXPECT_EQ(generator.mParams.mOpenGestures, 0) << ::testing::PrintToString(generator.mParams.mLog);
    EXPECT_FALSE(origin.mDragPassive);
    EXPECT_TRUE(origin.mTooltipEnabled);
    EXPECT_TRUE(knobs[1]->mTooltipEnabled);
    EXPECT_EQ(selector->GetDragValue(), -1.0f);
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
