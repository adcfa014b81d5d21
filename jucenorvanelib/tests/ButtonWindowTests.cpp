// Buttons in a window, the mouse sent through the window's peer so that JUCE's own dispatch
// decides what is under the mouse during a release: a press dragged off a button is cancelled, and
// a disabled bound button takes no part at all (no press told to its controller, no MIDI learn, no
// parameter write). Under Xvfb (run headless it skips).
#include "BoundControlTestSupport.h"
#include "ControlTestSupport.h"
#include "PeerEvents.h"
#include "UITestSupport.h"

#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/ModulableButton.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

struct Recorder : DUI::ISmartComponentListener
{
    Recorder() : ISmartComponentListener("recorder") {}
    void onSmartComponentClicked(DUI::SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("clicked"); }
    void onSmartComponentToggled(DUI::SmartComponent*) override { mEvents.push_back("toggled"); }
    std::vector<std::string> mEvents;
};

// A window with a panel in it; the buttons go into the panel at (20, 20), 40 x 20.
class ButtonDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        uitest::ShowOnDesktop(mWindow, 200, 100);
        mPanel.setBounds(0, 0, 200, 100);
        mWindow.addAndMakeVisible(mPanel);
        mGenerator.mParameters[1].mName = "Loop Active";
        mGenerator.mParameters[2].mItems = {"Off", "On"};
        mGenerator.mParameters[3].mItems = {"Off", "Assigned Off", "Assigned On", "On"};
    }
    void TearDown() override
    {
        mPanel.removeAllChildren();
        mWindow.removeFromDesktop();
    }

    void Place(Button& ioButton)
    {
        ioButton.mAlphaHitTestDisabled = true;
        ioButton.setBounds(20, 20, 40, 20);
        ioButton.UpdateAfterChildrenLoading();
        mPanel.addAndMakeVisible(ioButton);
    }
    std::unique_ptr<Button> MakeButton(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
        Place(*button);
        return button;
    }
    std::unique_ptr<Button> MakeBound(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        const ButtonToggleAttributes toggle = Button::GetToggleAttribute(xml.Node(), mContext);
        auto button = std::make_unique<ButtonControlled>("b", toggle.mToggle, &mGenerator, 1);
        button->Create(xml.Node(), "b", nullptr, mContext, toggle, DUI::ParametersAttributes());
        Place(*button);
        return button;
    }

    juce::Component mWindow;
    juce::Component mPanel;
    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = controltest::MakeContext(nullptr);
};

} // namespace

// A press released outside the button it was made on is cancelled: a toggle keeps its state,
// reports no click and writes no parameter; a momentary button still goes off. Released inside,
// the same press acts.
TEST_F(ButtonDisplay, APressDraggedOffTheButtonIsCancelled)
{
    struct Case
    {
        const char* mXml;
        bool mBound;
        bool mReleasedOn;
        bool mStateAfter;
        std::vector<std::string> mEvents;
        std::vector<float> mWrites;
    };
    const Case cases[] = {
        {"<button/>", false, false, false, {}, {}},
        {"<button/>", false, true, true, {"toggled", "clicked"}, {}},
        {"<buttoncontrolled/>", true, false, false, {}, {}},
        {"<buttoncontrolled/>", true, true, true, {"toggled", "clicked"}, {1.0f}},
        {"<buttoncontrolled monostable=\"1\"/>", true, false, false, {"toggled", "clicked", "toggled"}, {1.0f, 0.0f}},
        {"<buttoncontrolled monostable=\"1\"/>", true, true, false, {"toggled", "clicked", "toggled"}, {1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mXml) + (c.mReleasedOn ? " released on it" : " released outside"));
        mGenerator.mParameters[1] = boundtest::Parameter();
        const std::unique_ptr<Button> button = c.mBound ? MakeBound(c.mXml) : MakeButton(c.mXml);
        Recorder recorder;
        button->AddListener(&recorder);
        testsupport::PeerEvents events(*button);
        const juce::Point<float> from = events.Centre(*button);
        events.DragFromTo(*button, from, c.mReleasedOn ? from + juce::Point<float>(5.0f, 0.0f) : juce::Point<float>(90.0f, 10.0f));
        EXPECT_EQ(button->GetToggleState(), c.mStateAfter);
        EXPECT_EQ(recorder.mEvents, c.mEvents);
        EXPECT_EQ(mGenerator.mParameters[1].mWrites, c.mWrites);
        button->RemoveListener(&recorder);
        mPanel.removeChildComponent(button.get());
    }
}

// Disabled (by itself, by its panel, or by its feedback parameter while an assign source drives
// it), a bound button tells its controller of no press, left or right (no MIDI learn), and writes
// nothing.
TEST_F(ButtonDisplay, ADisabledBoundButtonTakesNoPartAtAll)
{
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<Button>()>>> cases = {
        {"disabled itself",
         [&] {
             auto button = MakeBound("<buttoncontrolled/>");
             button->setEnabled(false);
             return button;
         }},
        {"in a disabled panel",
         [&] {
             auto button = MakeBound("<buttoncontrolled/>");
             mPanel.setEnabled(false);
             return button;
         }},
        {"driven by an assign source",
         [&] {
             auto button = std::make_unique<ModulableButton>("m", true, &mGenerator, std::vector<int32_t>{1, 2, 3});
             Place(*button);
             mGenerator.mParameters[3].mValue = 0.3f; // item 1: off, driven by an assign source
             button->UpdateViewFromModel(3);
             return std::unique_ptr<Button>(std::move(button));
         }},
    };
    for (const auto& [what, make] : cases)
    {
        SCOPED_TRACE(what);
        for (int id : {1, 2})
            mGenerator.mParameters[id] = boundtest::Parameter();
        mGenerator.mParameters[2].mItems = {"Off", "On"};
        mPanel.setEnabled(true);
        const std::unique_ptr<Button> button = make();
        ASSERT_FALSE(button->isEnabled());
        testsupport::PeerEvents events(*button);
        events.Click(*button);
        events.Click(*button, events.Centre(*button), juce::ModifierKeys::rightButtonModifier);
        EXPECT_TRUE(mGenerator.mParameters[1].mPresses.empty());
        EXPECT_TRUE(mGenerator.mParameters[1].mWrites.empty());
        EXPECT_TRUE(mGenerator.mParameters[2].mWrites.empty());
        EXPECT_FALSE(button->GetToggleState());
        mPanel.removeChildComponent(button.get());
    }
    mPanel.setEnabled(true);
}
