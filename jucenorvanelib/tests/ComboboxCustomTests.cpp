// The combo box with a designer-built panel: where the panel is placed, the placement errors, the
// items chosen from the panel (one edit gesture each), the delayed close and a reopening within
// that delay, and a build where every size is still 0.
#include "BoundControlTestSupport.h"
#include "ControlTestSupport.h"
#include "widgets/Button.h"
#include "widgets/ComboboxCustom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A root of 400 x 300 holding the panel "Panel" (80 x 60, hidden, items 1..3 and a close button)
// and the combo box at (150, 100), 100 x 20, bound to a three-item parameter.
class ComboboxCustomTest : public ::testing::Test
{
protected:
    ComboboxCustomTest()
    {
        mContext = controltest::MakeContext(&mGenerator);
        Param().mItems = {"Room", "Hall", "Chamber"};
        Param().mValue = 0.0f;
        mRoot.setSize(400, 300);
        mPanel = new DUI::SmartComponent("Panel");
        mPanel->setBounds(0, 0, 80, 60);
        mRoot.RegisterChild(mPanel);
        for (const char* name : {"Panel_Item1", "Panel_Item2", "Panel_Item3", "Panel_Close"})
        {
            auto* button = new Button(name);
            button->setBounds(0, 0, 20, 20);
            mPanel->RegisterChild(button);
        }
        mPanel->setVisible(false);
        mContext.mRootComponent = &mRoot;
        mContext.mComponents["Panel"] = mPanel;
    }

    std::unique_ptr<ComboboxCustom> Make(const std::string& inAttributes)
    {
        uitest::XmlFragment xml("<combobox-custom title=\"Box\" param=\"p1\" custom-comp=\"Panel\" " + inAttributes + "/>");
        std::unique_ptr<ComboboxCustom> box(ComboboxCustom::Create(xml.Node(), "Box", nullptr, mContext));
        box->setBounds(150, 100, 100, 20);
        mRoot.addChildComponent(*box);
        box->UpdateAfterChildrenLoading();
        return box;
    }

    Button* Item(int inNumber) { return dynamic_cast<Button*>(mPanel->GetChildComponent("Panel_Item" + std::to_string(inNumber))); }
    juce::MouseEvent Click(juce::Component& inOn) { return uitest::EventAt(inOn, 2.0f, 2.0f); }
    boundtest::Parameter& Param() { return mGenerator.mParameters[1]; }
    std::vector<std::string>& Journal() { return Param().mGestures; }

    boundtest::JournalGenerator mGenerator;
    DUI::UIBuilderContext mContext;
    DUI::SmartComponent mRoot{"root"};
    DUI::SmartComponent* mPanel = nullptr;
};

} // namespace

TEST_F(ComboboxCustomTest, ThePanelIsPlacedNextToTheComboBox)
{
    const struct
    {
        const char* mAttributes;
        juce::Point<int> mPanel;
    } cases[] = {
        // Below, centred; the padding moves it towards the combo box.
        {"custom-comp-placement=\"BO\"", {160, 120}},
        {"custom-comp-placement=\"BO\" padding-around-comp=\"5\"", {160, 115}},
        // Below, right edges aligned.
        {"custom-comp-placement=\"BOLI\"", {170, 120}},
        {"custom-comp-placement=\"BOLI\" padding-around-comp=\"4\"", {174, 116}},
        // Above, centred.
        {"custom-comp-placement=\"TO\"", {160, 40}},
        {"custom-comp-placement=\"TO\" padding-around-comp=\"5\"", {160, 45}},
        // Centred on both axes; "C" after a first code ends the text.
        {"custom-comp-placement=\"C\"", {160, 80}},
        {"custom-comp-placement=\"ROC\"", {250, 80}},
        // No placement: just above, left edges aligned; "-rel" makes both values offsets.
        {"", {150, 40}},
        {"custom-comp-x=\"10\" custom-comp-y-rel=\"30\"", {160, 130}},
        {"custom-comp-x=\"12\" custom-comp-y=\"7\"", {12, 7}},
        // Limited to the parent: at the left edge.
        {"custom-comp-placement=\"BOLO\"", {70, 120}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        auto box = Make(c.mAttributes);
        mPanel->setTopLeftPosition(0, 0);
        box->OpenCustomPopup();
        EXPECT_TRUE(mPanel->isVisible());
        EXPECT_EQ(mPanel->getPosition(), c.mPanel);
        EXPECT_EQ(mPanel->getWidth(), 80);
        box->timerCallback();
    }
}

TEST_F(ComboboxCustomTest, MalformedPlacementsStopTheBuild)
{
    const struct
    {
        const char* mAttributes;
        const char* mMessage;
    } cases[] = {
        {"custom-comp-placement=\"CB\"", "bad placement for custom comp: \"CB\""},
        {"custom-comp-placement=\"B\"", "bad placement for custom comp: \"B\""},
        {"custom-comp-placement=\"\"", "bad placement for custom comp: \"\""},
        {"custom-comp-placement=\"XOLO\"", "bad placement for custom comp: \"XO\""},
        {"custom-comp-placement=\"BOL\"", "bad placement for custom comp: \"BOL\""},
        {"custom-comp-placement=\"BO\" custom-comp-x=\"3\"",
         "Box : custom-comp-placement is not compatible with custom-comp-{x|y}[-rel]"},
        {"custom-comp=\"Nowhere\"", "The custom component Nowhere has not been found."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        // A later attribute of the same name is not read: the first one counts.
        const std::string attributes = std::string(c.mAttributes).rfind("custom-comp=", 0) == 0
                                           ? c.mAttributes
                                           : std::string("custom-comp=\"Panel\" ") + c.mAttributes;
        uitest::XmlFragment xml("<combobox-custom title=\"Box\" param=\"p1\" " + attributes + "/>");
        EXPECT_EQ(controltest::ErrorOf([&] { delete ComboboxCustom::Create(xml.Node(), "Box", nullptr, mContext); }),
                  c.mMessage);
    }

    // A panel wider than its parent cannot be placed.
    mPanel->setSize(500, 60);
    EXPECT_EQ(controltest::ErrorOf([&] { Make("custom-comp-placement=\"BO\""); })
                  .rfind("Custom Component not well positionned - x:-100.000000", 0),
              0u);
}

// An item click is one edit gesture, written only when it changes the value; the panel closes
// when the delay ends, not before.
TEST_F(ComboboxCustomTest, ItemClicksWriteInOneGestureAndCloseAfterTheDelay)
{
    auto box = Make("custom-comp-placement=\"BO\" close-timer=\"120\"");
    EXPECT_EQ(box->GetCloseDelay(), 120);
    uitest::SignalRecorder recorder({}, {"ClickOnItem"});
    recorder.Listen(*box, {"ClickOnItem"});

    box->mouseDown(Click(*box));
    ASSERT_TRUE(box->IsOpen());
    EXPECT_TRUE(Item(1)->GetToggleState());
    box->onSmartComponentClicked(Item(3), Click(*Item(3)));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"begin", "set 1", "end"}));
    EXPECT_EQ(recorder.mEvents, std::vector<std::string>{"ClickOnItem(2)"});
    EXPECT_FALSE(box->IsOpen());
    EXPECT_TRUE(mPanel->isVisible()) << "the panel stays until the delay ends";
    EXPECT_TRUE(box->isTimerRunning());
    box->timerCallback();
    EXPECT_FALSE(mPanel->isVisible());

    // The current item again: a gesture and no write.
    Journal().clear();
    box->OpenCustomPopup();
    EXPECT_TRUE(Item(3)->GetToggleState());
    EXPECT_FALSE(Item(1)->GetToggleState());
    box->onSmartComponentClicked(Item(3), Click(*Item(3)));
    EXPECT_EQ(Journal(), (std::vector<std::string>{"begin", "end"}));

    // While MIDI learn shows on the parameter, an item click chooses nothing.
    Journal().clear();
    box->OpenCustomPopup();
    box->GetEntries().front().mMidi.mLearnShown = true;
    box->onSmartComponentClicked(Item(1), Click(*Item(1)));
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(box->IsOpen());
}

// A click on the combo box within the close delay of the last choice reopens the panel: the
// pending close must not shut it.
TEST_F(ComboboxCustomTest, ReopeningWithinTheCloseDelayKeepsThePanelOpen)
{
    auto box = Make("custom-comp-placement=\"BO\"");
    box->mouseDown(Click(*box));
    box->onSmartComponentClicked(Item(2), Click(*Item(2)));
    ASSERT_TRUE(box->isTimerRunning());

    box->mouseDown(Click(*box));
    // The old timer, had it stayed armed, fires now.
    if (box->isTimerRunning())
        box->timerCallback();
    EXPECT_TRUE(mPanel->isVisible());
    EXPECT_TRUE(box->IsOpen());
    EXPECT_TRUE(Item(2)->GetToggleState());
}

TEST_F(ComboboxCustomTest, DoubleClickModeAndPanelClicks)
{
    auto box = Make("custom-comp-placement=\"BO\" close-on-double-click=\"1\" close-on-click=\"0\" "
                    "display-order=\"0_2\" set-item-text=\"1\" custom-comp-text=\"Reverb\"");
    box->OpenCustomPopup();
    EXPECT_EQ(mPanel->GetText(), "Reverb");
    // Item 2 is left out of the display order: its button hides.
    EXPECT_FALSE(Item(2)->isVisible());
    EXPECT_TRUE(Item(3)->isVisible());
    EXPECT_EQ(Item(3)->GetText(), "Chamber");

    // A single click chooses and the panel stays, with the new toggles.
    box->onSmartComponentClicked(Item(3), Click(*Item(3)));
    EXPECT_FLOAT_EQ(Param().mValue, 1.0f);
    EXPECT_TRUE(box->IsOpen());
    EXPECT_FALSE(box->isTimerRunning());
    EXPECT_TRUE(Item(3)->GetToggleState());
    // A click on the panel's background does not close it here; the double click does, after the delay.
    box->onSmartComponentClicked(mPanel, Click(*mPanel));
    EXPECT_TRUE(box->IsOpen());
    box->onSmartComponentDoubleClicked(Item(1), Click(*Item(1)));
    EXPECT_FLOAT_EQ(Param().mValue, 0.0f);
    EXPECT_FALSE(box->IsOpen());
    EXPECT_TRUE(box->isTimerRunning());
    box->timerCallback();
    EXPECT_FALSE(mPanel->isVisible());

    // The close button closes at once; so does the panel hiding itself.
    box->OpenCustomPopup();
    box->onSmartComponentClicked(mPanel->GetChildComponent("Panel_Close"), Click(*mPanel));
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(mPanel->isVisible());
    box->OpenCustomPopup();
    mPanel->setVisible(false);
    EXPECT_FALSE(box->IsOpen());

    // The slots that other widgets and actions open and close it with.
    DUI::SignalSlotEntry open;
    DUI::SignalSlotEntry close;
    ASSERT_TRUE(box->GetSlot("OpenCustomComp", open));
    ASSERT_TRUE(box->GetSlot("CloseCustomComp", close));
    boost::any_cast<std::function<void(const std::string&)>>(open.mValue)("ignored");
    EXPECT_TRUE(box->IsOpen());
    EXPECT_TRUE(mPanel->isVisible());
    boost::any_cast<std::function<void()>>(close.mValue)();
    EXPECT_FALSE(box->IsOpen());
    EXPECT_FALSE(mPanel->isVisible());
}

// Built while every size is still 0 (the layout comes later): the panel's position stays finite and
// follows the sizes once they exist.
TEST_F(ComboboxCustomTest, ZeroSizesAtBuildTimeGiveFiniteBounds)
{
    mRoot.setSize(0, 0);
    mPanel->setBounds(0, 0, 0, 0);
    uitest::XmlFragment xml("<combobox-custom title=\"Box\" param=\"p1\" custom-comp=\"Panel\"/>");
    std::unique_ptr<ComboboxCustom> box(ComboboxCustom::Create(xml.Node(), "Box", nullptr, mContext));
    box->setBounds(0, 0, 0, 0);
    mRoot.addChildComponent(*box);
    box->UpdateAfterChildrenLoading();
    EXPECT_TRUE(std::isfinite(box->GetPanelX()));
    EXPECT_TRUE(std::isfinite(box->GetPanelY()));

    mRoot.setSize(400, 300);
    mPanel->setSize(80, 60);
    box->OpenCustomPopup();
    EXPECT_EQ(mPanel->getBounds(), juce::Rectangle<int>(0, 0, 80, 60));
}

// The panel going first leaves the combo box without it, and clicks do nothing.
TEST_F(ComboboxCustomTest, ThePanelGoingFirstIsForgotten)
{
    auto box = Make("custom-comp-placement=\"BO\"");
    std::unique_ptr<DUI::SmartComponent> panel(mRoot.UnregisterChild("Panel"));
    mContext.mComponents.erase("Panel");
    panel.reset();
    EXPECT_EQ(box->GetPanel(), nullptr);
    EXPECT_NO_THROW(box->mouseDown(Click(*box)));
    EXPECT_FALSE(box->IsOpen());
}
