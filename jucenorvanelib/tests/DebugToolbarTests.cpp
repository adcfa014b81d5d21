// The developer toolbar: momentary tool buttons in the menu colours, in a row from x 550, each
// reporting its click once to the toolbar's listener; the component mover as its first child.
#include "AttributesHolder.h"
#include "NColour.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "Editor/DebugToolbar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

struct ClickRecorder : ISmartComponentListener
{
    ClickRecorder() : ISmartComponentListener("recorder") {}
    void onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        mClicks.push_back(inComponent->getName().toStdString());
    }
    std::vector<std::string> mClicks;
};

void Click(Button& ioButton)
{
    // Released over the button, anywhere in its bounds.
    const bool alphaHitTestDisabled = ioButton.mAlphaHitTestDisabled;
    ioButton.mAlphaHitTestDisabled = true;
    ioButton.mouseDown(uitest::EventAt(ioButton, 1, 1));
    ioButton.mouseUp(uitest::EventAt(ioButton, 1, 1));
    ioButton.mAlphaHitTestDisabled = alphaHitTestDisabled;
}

} // namespace

TEST(DebugToolbar, ToolButtonsAreMomentaryMenuButtonsInARow)
{
    uitest::EnsureJuceGui();
    NColour* colours = NColour::GetInstance();
    DebugToolbar toolbar;
    EXPECT_EQ(toolbar.getName(), "Debug Toolbar");
    EXPECT_EQ(toolbar.getBounds(), juce::Rectangle<int>(0, 0, 1000, 30));
    EXPECT_EQ(toolbar.mBgColour, colours->GetColour("bg-darkblue"));
    // Nothing of the mover (its text fields) is made for a toolbar that is never used.
    EXPECT_EQ(toolbar.getNumChildComponents(), 0);
    EXPECT_EQ(toolbar.GetCurrentComponent(), nullptr);
    ASSERT_NE(toolbar.GetMover(), nullptr);
    EXPECT_EQ(toolbar.GetMover()->GetListenerName(), "Component Mover");
    EXPECT_TRUE(toolbar.isParentOf(&toolbar.GetMover()->GetComponent()));
    EXPECT_TRUE(toolbar.GetMover()->GetComponent().isVisible());

    ClickRecorder listener;
    toolbar.mListener = &listener;
    toolbar.AddButton("Save");
    toolbar.AddButton("Rebuild");
    const auto& buttons = toolbar.GetButtons();
    ASSERT_EQ(buttons.size(), 2u);
    const std::vector<std::pair<std::string, int>> expected = {{"Save", 550}, {"Rebuild", 652}};
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        Button& button = *buttons[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(button.getName().toStdString(), expected[i].first + "_Button");
        EXPECT_EQ(button.GetText(), expected[i].first);
        EXPECT_EQ(button.getBounds(), juce::Rectangle<int>(expected[i].second, 0, 100, 30));
        EXPECT_FALSE(button.IsToggle());
        EXPECT_TRUE(button.isVisible());
        EXPECT_TRUE(toolbar.isParentOf(&button));
        EXPECT_EQ(button.mBgColour, colours->GetColour("popupmenu-bg"));
        EXPECT_EQ(button.GetHoverColour(), colours->GetColour("popupmenu-active-bg"));
        EXPECT_EQ(button.mTextColour, colours->GetColour("popupmenu-text"));
        EXPECT_TRUE(GetAttributeEntry(button.GetAttributes(), "text-color-hover")
                        .mGetter(button)
                        .Equals(AttributeValue(colours->GetColour("popupmenu-active-text"))));
        // A momentary button: a click reports once and leaves it off.
        Click(button);
        EXPECT_FALSE(button.GetToggleState());
    }
    EXPECT_EQ(listener.mClicks, (std::vector<std::string>{"Save_Button", "Rebuild_Button"}));

    // Cleared tools leave the listener's registrations; new ones start the row again.
    toolbar.ClearButtons();
    EXPECT_TRUE(toolbar.GetButtons().empty());
    toolbar.AddButton("Save");
    EXPECT_EQ(toolbar.GetButtons()[0]->getX(), 550);
    listener.mClicks.clear();
    Click(*toolbar.GetButtons()[0]);
    EXPECT_EQ(listener.mClicks, (std::vector<std::string>{"Save_Button"}));
}

TEST(DebugToolbar, TheMoverKnowsThePressedComponentUntilItGoes)
{
    uitest::EnsureJuceGui();
    DebugToolbar toolbar;
    auto picked = std::make_unique<SmartComponent>("picked");
    picked->setBounds(0, 0, 10, 10);
    picked->AddListener(toolbar.GetComponentTracker());
    picked->mouseDown(uitest::EventAt(*picked, 1, 1, juce::ModifierKeys::altModifier));
    EXPECT_EQ(toolbar.GetCurrentComponent(), picked.get());
    picked.reset();
    EXPECT_EQ(toolbar.GetCurrentComponent(), nullptr);
}
