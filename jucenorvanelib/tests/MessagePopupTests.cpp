// The message popup over its parent: the names of its children, its default state, the popup
// growing around its message, the buttons' callbacks and the checkbox, and the covering panel of
// the top-level base (opening, closing, Escape, the parent's resize).
#include "LogCapture.h"
#include "PeerEvents.h"
#include "ShowWindow.h"
#include "UITestSupport.h"

#include "CException.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"

#include <gtest/gtest.h>

#include <utility>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

constexpr int kPopupHeight = 200;
constexpr int kMessageHeight = 60;
constexpr int kExtraHeight = kPopupHeight - kMessageHeight;
constexpr int kButtonsY = 150;

// An editor of 800 x 500 with a popup of 400 x 200 laid out as the product's: title, message,
// checkbox with its text, and the buttons in a row near the bottom.
class MessagePopupFixture : public ::testing::Test
{
protected:
    MessagePopupFixture() : mEditor((uitest::EnsureJuceGui(), "editor")) { mEditor.setBounds(0, 0, 800, 500); }

    // A large popup open, and a question opened over it (as from a save popup).
    std::pair<MessagePopup&, MessagePopup&> OpenQuestionOverAPopup()
    {
        MessagePopup& first = Build("First MessagePopup");
        first.setSize(700, 450);
        first.Open("");
        MessagePopup& second = Build("Second MessagePopup");
        second.SetMessage("Overwrite ?");
        second.Open("");
        return {first, second};
    }
    MessagePopup& Build(const std::string& inName = "MessagePopup", std::vector<int> inButtons = {1, 2, 3})
    {
        mPopup = new MessagePopup(inName, true);
        mPopup->setBounds(200, 100, 400, kPopupHeight);
        const std::string prefix = mPopup->GetNamePrefix() + "MessagePopup";
        Add(new Button(prefix + " Title", false), 24, 10, 352, 30);
        Add(new DUI::SmartComponent(prefix + " Message"), 24, 50, 352, kMessageHeight);
        Add(new Button(prefix + " Checkbox", true), 24, 120, 20, 20);
        Add(new DUI::SmartComponent(prefix + " Checkbox Text"), 50, 120, 150, 20);
        for (int number : inButtons)
            Add(new Button(prefix + " Buttons " + std::to_string(number), false), 400 - 110 * number, kButtonsY, 100,
                30);
        mEditor.RegisterChild(mPopup);
        mPopup->UpdateAfterChildrenLoading();
        return *mPopup;
    }
    void Add(DUI::SmartComponent* inChild, int inX, int inY, int inW, int inH)
    {
        inChild->setBounds(inX, inY, inW, inH);
        mPopup->RegisterChild(inChild);
    }
    // What a click on a component of the popup tells it.
    void Click(DUI::SmartComponent& inComponent)
    {
        mPopup->onSmartComponentClicked(&inComponent, uitest::EventAt(inComponent, 1.0f, 1.0f));
    }
    std::function<bool()> Recorder(const std::string& inName)
    {
        return [this, inName] {
            mCalls.push_back(inName);
            return true;
        };
    }

    DUI::SmartComponent mEditor;
    MessagePopup* mPopup = nullptr;
    std::vector<std::string> mCalls;
};

} // namespace

TEST_F(MessagePopupFixture, TheNameGivesThePrefixOfTheChildrenUpToItsLastMessagePopup)
{
    const struct
    {
        const char* mName;
        const char* mPrefix;
    } cases[] = {
        {"MessagePopup", ""},
        {"Save MessagePopup", "Save "},
        {"Old MessagePopup New MessagePopup tail", "Old MessagePopup New "},
    };
    for (const auto& c : cases)
    {
        MessagePopup& popup = Build(c.mName);
        EXPECT_EQ(c.mPrefix, popup.GetNamePrefix()) << c.mName;
        ASSERT_NE(nullptr, popup.GetTitle()) << c.mName;
        EXPECT_EQ(std::string(c.mPrefix) + "MessagePopup Title", popup.GetTitle()->GetName());
        EXPECT_NE(nullptr, popup.GetButton(2).button) << c.mName;
        delete mEditor.UnregisterChild(c.mName);
    }
    try
    {
        MessagePopup popup("Popup", true);
        ADD_FAILURE() << "a name without MessagePopup is refused";
    }
    catch (const Norvane::CException& inError)
    {
        EXPECT_EQ(0u, std::string(inError.what())
                          .rfind("Popup title must have the format \"<some optional string> MessagePopup\"", 0))
            << inError.what();
    }
}

TEST_F(MessagePopupFixture, MissingChildrenAndAParentThatIsNoSmartComponentAreRefused)
{
    const auto expectRefused = [](MessagePopup& ioPopup, const std::string& inText) {
        try
        {
            ioPopup.UpdateAfterChildrenLoading();
            ADD_FAILURE() << inText;
        }
        catch (const Norvane::CException& inError)
        {
            EXPECT_EQ(0u, std::string(inError.what()).rfind(inText, 0)) << inError.what();
        }
    };
    // No title, a title that is no button, no message.
    const struct
    {
        bool mTitleIsButton;
        bool mTitle;
        bool mMessage;
    } cases[] = {{true, false, true}, {false, true, true}, {true, true, false}};
    for (const auto& c : cases)
    {
        auto* popup = new MessagePopup("MessagePopup", true);
        mEditor.RegisterChild(popup);
        if (c.mTitle)
            popup->RegisterChild(c.mTitleIsButton ? new Button("MessagePopup Title", false)
                                                  : new DUI::SmartComponent("MessagePopup Title"));
        if (c.mMessage)
            popup->RegisterChild(new DUI::SmartComponent("MessagePopup Message"));
        expectRefused(*popup, "Missing mandatory button in MessagePopup");
        delete mEditor.UnregisterChild("MessagePopup");
    }
    juce::Component plainParent;
    MessagePopup orphan("MessagePopup", true);
    plainParent.addChildComponent(orphan);
    expectRefused(orphan, "The parent component of toplevel MessagePopup should be a smartcomponent");
}

// After Reset: "Info" with the info glyph, an empty wrapped message, one "Ok" button, and the popup
// shrunk around an empty message with its buttons at their distance from the bottom edge.
TEST_F(MessagePopupFixture, ResetLeavesTheInfoTitleAndOneOkButton)
{
    MessagePopup& popup = Build();
    EXPECT_EQ("Info", popup.GetTitle()->GetText());
    EXPECT_EQ("\xEE\xA4\x8E", popup.GetTitle()->GetIconText());
    EXPECT_EQ("", popup.GetMessage()->GetText());
    EXPECT_TRUE(popup.GetMessage()->mTextMultiline);
    EXPECT_FALSE(popup.GetMessage()->mTextFitted);
    EXPECT_EQ("Ok", popup.GetButton(0).button->GetText());
    EXPECT_TRUE(popup.GetButton(0).button->isVisible());
    EXPECT_FALSE(popup.GetButton(1).button->isVisible());
    EXPECT_FALSE(popup.GetButton(2).button->isVisible());
    EXPECT_FALSE(popup.GetCheckbox().checkbox->isVisible());

    const int messageHeight = static_cast<int>(0.15f * kExtraHeight);
    EXPECT_EQ(kExtraHeight, popup.GetExtraHeight());
    EXPECT_EQ(messageHeight, popup.GetMessage()->getHeight());
    EXPECT_EQ(messageHeight + kExtraHeight, popup.getHeight());
    EXPECT_EQ(popup.getHeight() - (kPopupHeight - kButtonsY), popup.GetButton(0).button->getY());

    // The default button only closes.
    popup.Open("");
    Click(*popup.GetButton(0).button);
    EXPECT_FALSE(popup.isVisible());

    // A second button set after a Reset shows again; an index beyond the third is refused as it is.
    popup.SetButton(1, "Cancel", Recorder("cancel"), true);
    EXPECT_TRUE(popup.GetButton(1).button->isVisible());
    EXPECT_THROW(popup.SetButton(3, "More", Recorder("more"), true), std::out_of_range);
    EXPECT_EQ("Cancel", popup.GetButton(1).button->GetText());
}

// A longer message grows the popup; whatever buttons the layout has keep their distance from the
// bottom edge, and the parent's own size handling during the resize changes nothing.
TEST_F(MessagePopupFixture, TheMessageSizesThePopupAndTheButtonsFollowItsBottom)
{
    for (const std::vector<int>& buttons : {std::vector<int>{1, 2, 3}, std::vector<int>{1, 3}, std::vector<int>{1}})
    {
        MessagePopup& popup = Build("MessagePopup", buttons);
        const std::string text = "A first line\nA second line\nA third line";
        const float textHeight = popup.GetMessageTextHeight(text);
        EXPECT_GT(textHeight, popup.GetMessageTextHeight("One line"));
        popup.SetMessage(text);
        const int messageHeight = static_cast<int>(textHeight + 0.15f * kExtraHeight);
        EXPECT_EQ(text, popup.GetMessage()->GetText());
        EXPECT_EQ(messageHeight, popup.GetMessage()->getHeight());
        EXPECT_EQ(messageHeight + kExtraHeight, popup.getHeight());
        EXPECT_EQ(kExtraHeight, popup.GetExtraHeight());
        for (int index = 0; index < MessagePopup::kNbButtons; ++index)
            if (Button* button = popup.GetButton(index).button)
                EXPECT_EQ(popup.getHeight() - (kPopupHeight - kButtonsY), button->getY()) << index;
        EXPECT_FLOAT_EQ(static_cast<float>(popup.getHeight()) / 400.0f, popup.GetAspectRatio());
        // A button the layout lacks takes nothing.
        if (!popup.GetButton(1).button)
            EXPECT_NO_THROW(popup.SetButton(1, "Cancel", Recorder("cancel"), true));
        delete mEditor.UnregisterChild("MessagePopup");
    }
}

// Each button runs its own callback, then the checkbox's when it is ticked and the button is one of
// its triggers, and the popup closes; a click beside the popup (on the covering panel) runs no
// button's callback.
TEST_F(MessagePopupFixture, AClickRunsTheButtonThenTheTickedCheckboxAndCloses)
{
    MessagePopup& popup = Build();
    const struct
    {
        int mClicked; // 3: the covering panel
        bool mTicked;
        std::vector<int32_t> mTriggers;
        std::vector<std::string> mCalls;
    } cases[] = {
        {0, true, {0}, {"ok", "checkbox"}},
        {1, true, {0}, {"cancel"}},
        {0, false, {0}, {"ok"}},
        {3, true, {0}, {}},
        {3, true, {3}, {"checkbox"}},
    };
    for (const auto& c : cases)
    {
        mCalls.clear();
        popup.Reset();
        popup.SetButton(0, "Ok", Recorder("ok"), true);
        popup.SetButton(1, "Cancel", Recorder("cancel"), true);
        popup.SetCheckbox("Do not warn me again", Recorder("checkbox"), c.mTriggers);
        EXPECT_TRUE(popup.GetCheckbox().checkbox->isVisible());
        EXPECT_FALSE(popup.GetCheckbox().checkbox->GetToggleState());
        popup.GetCheckbox().checkbox->SetToggleState(c.mTicked);
        popup.Open("");
        if (c.mClicked < MessagePopup::kNbButtons)
            Click(*popup.GetButton(c.mClicked).button);
        else
            popup.GetTransparentPanel().mouseDown(uitest::EventAt(popup.GetTransparentPanel(), 5.0f, 5.0f));
        EXPECT_EQ(c.mCalls, mCalls) << c.mClicked;
        EXPECT_FALSE(popup.isVisible()) << c.mClicked;
        EXPECT_FALSE(popup.GetTransparentPanel().isVisible()) << c.mClicked;
    }

    // A callback that opens this same popup again has it closed as soon as it returns.
    popup.Reset();
    popup.SetButton(0, "Again", [&popup] {
        popup.Reset();
        popup.SetMessage("Once more");
        popup.Open("");
        return true;
    }, true);
    popup.Open("");
    Click(*popup.GetButton(0).button);
    EXPECT_FALSE(popup.isVisible());
    EXPECT_EQ("Once more", popup.GetMessage()->GetText());
}

// Opening covers the whole parent with the darkening panel below the popup and centres the popup;
// the parent's resize keeps the popup's aspect ratio; closing hides both.
TEST_F(MessagePopupFixture, OpeningCoversTheParentAndCentresThePopup)
{
    MessagePopup& popup = Build();
    DUI::SmartComponent& panel = popup.GetTransparentPanel();
    EXPECT_EQ("MessagePopup_TransparentPanel", panel.GetName());
    EXPECT_EQ(&mEditor, panel.getParentComponent());
    EXPECT_FALSE(panel.isVisible());

    popup.SetMessage("Overwrite ?");
    popup.Open("");
    EXPECT_TRUE(popup.isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(mEditor.getLocalBounds(), panel.getBounds());
    EXPECT_EQ(0x7F000000u, panel.mBgColour.getARGB());
    // The editor is darkened around the popup.
    mEditor.mBgColour = juce::Colours::white;
    EXPECT_EQ(0xff808080u, uitest::Probe(mEditor, 5, 5).getARGB());
    EXPECT_EQ(juce::Point<int>(400 - 200, 250 - popup.getHeight() / 2), popup.getPosition());
    EXPECT_LT(mEditor.getIndexOfChildComponent(&panel), mEditor.getIndexOfChildComponent(&popup));
    EXPECT_EQ(&popup, mEditor.getChildComponent(mEditor.getNumChildComponents() - 1)) << "the popup is in front";

    const float ratio = popup.GetAspectRatio();
    mEditor.setSize(400, 250);
    EXPECT_EQ(200, popup.getWidth());
    EXPECT_EQ(static_cast<int>(static_cast<float>(popup.getWidth()) * ratio), popup.getHeight());

    popup.Close("");
    EXPECT_FALSE(popup.isVisible());
    EXPECT_FALSE(panel.isVisible());
}

// The same through a window, as the user clicks: a click on the first popup where the question
// leaves it uncovered reaches the question's panel (a Cancel of the question), not the first popup,
// which stays open under it.
class MessagePopupDisplay : public MessagePopupFixture
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        uitest::CreateWindowManagerAtoms();
        testsupport::ShowWithThePointerOutside(mEditor);
        ASSERT_NE(mEditor.getPeer(), nullptr);
    }
    void TearDown() override
    {
        if (mEditor.isOnDesktop())
            mEditor.removeFromDesktop();
    }
};

TEST_F(MessagePopupDisplay, AClickOnThePopupUnderAQuestionReachesTheQuestion)
{
    auto [first, second] = OpenQuestionOverAPopup();
    const juce::Point<float> uncovered(20.0f, static_cast<float>(first.getHeight() / 2));
    ASSERT_FALSE(second.getBounds().contains(mEditor.getLocalPoint(&first, uncovered).toInt()));

    testsupport::PeerEvents mouse(mEditor);
    mouse.Click(first, uncovered);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FALSE(second.isVisible()) << "the click went past the question";
    EXPECT_TRUE(first.isVisible());
    first.Close("");
}

// A popup opened while another is open (a question asked from a save popup) covers that one with its
// panel: nothing of the first popup takes a click until the question is answered.
TEST_F(MessagePopupFixture, APopupOpenedOverAnotherCoversIt)
{
    auto [first, second] = OpenQuestionOverAPopup();
    ASSERT_TRUE(first.isVisible() && second.isVisible());
    // Inside the first popup, outside the second.
    const juce::Point<int> uncovered(first.getX() + 20, first.getY() + first.getHeight() / 2);
    ASSERT_TRUE(first.getBounds().contains(uncovered));
    ASSERT_FALSE(second.getBounds().contains(uncovered));
    juce::Component* hit = mEditor.getComponentAt(uncovered);
    EXPECT_EQ(hit, &second.GetTransparentPanel());
    // Once the question is closed, the first popup takes clicks again.
    second.Close("");
    hit = mEditor.getComponentAt(uncovered);
    EXPECT_TRUE(hit == &first || first.isParentOf(hit));
    first.Close("");
}

// The plain top-level component: while shown it takes every key, Escape closes it when asked to (not
// with a modifier), and a click
// on its transparent panel is logged and closes it only with close-on-click.
TEST(TopLevelComponent, EscapeAndThePanelCloseItOnlyWhenAskedTo)
{
    uitest::EnsureJuceGui();
    DUI::SmartComponent editor("editor");
    editor.setBounds(0, 0, 300, 200);
    const struct
    {
        bool mCloseOnClick;
        bool mCloseOnEscape;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases)
    {
        auto* popup = new NTopLevelComponent("Panel", c.mCloseOnClick, c.mCloseOnEscape, false, false, false);
        popup->setBounds(10, 10, 100, 50);
        editor.RegisterChild(popup);
        popup->UpdateAfterChildrenLoading();
        EXPECT_EQ(0x00FFFFFFu, popup->GetBackdropColour().getARGB());

        popup->Open("");
        EXPECT_EQ(juce::Point<int>(10, 10), popup->getPosition()) << "not centred";
        // Shown, it takes every key; only a plain Escape with close-on-escape closes it.
        EXPECT_TRUE(popup->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_TRUE(popup->isVisible());
        EXPECT_TRUE(popup->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
        EXPECT_EQ(!c.mCloseOnEscape, popup->isVisible());
        if (!popup->isVisible())
            EXPECT_FALSE(popup->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "hidden, it takes none";

        popup->Open("");
        LogCapture log("gui info\n");
        popup->GetTransparentPanel().mouseDown(uitest::EventAt(popup->GetTransparentPanel(), 5.0f, 5.0f));
        EXPECT_TRUE(HasMessage(log, "Click on transparent panel Panel_TransparentPanel"));
        EXPECT_EQ(!c.mCloseOnClick, popup->isVisible());
        delete editor.UnregisterChild("Panel");
    }
}

TEST_F(MessagePopupFixture, UsingACheckboxThePopupLacksIsOnlyAWarning)
{
    auto* bare = new MessagePopup("Bare MessagePopup", true);
    bare->setBounds(0, 0, 200, 100);
    bare->RegisterChild(new Button("Bare MessagePopup Title", false));
    bare->RegisterChild(new DUI::SmartComponent("Bare MessagePopup Message"));
    mEditor.RegisterChild(bare);
    bare->UpdateAfterChildrenLoading();
    LogCapture log("gui warning\n");
    bare->SetCheckbox("Do not warn me again", Recorder("checkbox"), {0});
    EXPECT_FALSE(bare->GetCheckbox().inUse);
    EXPECT_TRUE(HasMessage(log, "Trying to use a checkbox in a popup that does not have it."));
}
