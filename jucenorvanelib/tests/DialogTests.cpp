// The dialog box and the OK/Cancel dialog: the button row, the name check before "Ok", the field
// limit, and, under a display, the results of a modal run and a tree that goes while it runs.
#include "GuardedAllocation.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include "Editor/BaseView.h"
#include "Editor/ViewComp.h"
#include "dialogs/NorvaneDialog.h"
#include "dialogs/OkCancelDialog.h"
#include "widgets/ControlUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

bool Accept(NorvaneDialog&)
{
    return true;
}

std::unique_ptr<OkCancelDialog> MakeNameDialog(std::vector<std::string>* outAccepted = nullptr)
{
    uitest::EnsureJuceGui();
    auto dialog = std::make_unique<OkCancelDialog>(
        "Dialog", "Name of the curve",
        [outAccepted](NorvaneDialog& inDialog) {
            if (outAccepted)
                outAccepted->push_back(inDialog.GetAttributeValue("Name"));
            return true;
        },
        "", "", Accept, "");
    dialog->SetDescription("Name of the curve", 30);
    dialog->AddTextEditor("Name", "Name", "curve", nullptr);
    return dialog;
}

} // namespace

TEST(ConfigName, ValidityAndItsMessages)
{
    const std::string length4 = "The name's length cannot exceed 4 characters";
    const std::string empty = "Please enter a name for this config";
    const std::string characters = "Please use alphanumeric characters or any of ' _-.&(){}[]'";
    const struct
    {
        const char* mName;
        std::size_t mMax;
        const std::string* mMessage; // null: valid
    } cases[] = {
        {"abcde", 4, &length4},   {"", 10, &empty},           {"a/b", 10, &characters}, {"a,b", 10, &characters},
        {"\xc3\xa9t\xc3\xa9", 10, &characters}, {"abcd", 4, nullptr}, {"My curve (2) [x]&'_-.{}", 32, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        std::string message = "untouched";
        EXPECT_EQ(c.mMessage == nullptr, IsConfigNameValid(c.mName, c.mMax, message));
        EXPECT_EQ(c.mMessage ? *c.mMessage : std::string("untouched"), message);
    }
}

// The buttons sit at the bottom from the right, 80 wide and 20 apart while they fit, sharing the
// width when they do not (never a negative width, even in a dialog without a width yet).
TEST(Dialog, TheButtonRowFillsFromTheRight)
{
    uitest::EnsureJuceGui();
    const struct
    {
        int mWidth;
        int mButtonWidth;
    } cases[] = {{400, 80}, {250, 63}, {0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWidth);
        NorvaneDialog dialog("Dialog", c.mWidth, 200, nullptr, false);
        for (int i = 0; i < 3; ++i)
            dialog.AddButton("B" + std::to_string(i), Accept);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(juce::Rectangle<int>(c.mWidth - (3 - i) * (c.mButtonWidth + 20), 173, c.mButtonWidth, 22),
                      dialog.GetButton(i)->getBounds())
                << i;
    }

    // OK/Cancel: the hidden button keeps its place.
    const std::unique_ptr<OkCancelDialog> names = MakeNameDialog();
    EXPECT_EQ(juce::Rectangle<int>(300, 173, 80, 22), names->GetOkButton()->getBounds());
    EXPECT_EQ("Ok", names->GetOkButton()->getButtonText().toStdString());
    EXPECT_EQ(juce::Rectangle<int>(200, 173, 80, 22), names->GetCancelButton()->getBounds());
    EXPECT_EQ("Cancel", names->GetCancelButton()->getButtonText().toStdString());
    EXPECT_EQ(100, names->GetButton(OkCancelDialog::kHidden)->getX());
    EXPECT_FALSE(names->GetButton(OkCancelDialog::kHidden)->isVisible());
}

// "Ok" is accepted only for a valid name; a refused one shows why in red and disables "Ok" until
// the name is typed again.
TEST(OkCancelDialog, OkIsAcceptedOnlyForAValidName)
{
    const std::string tooLong(40, 'a');
    const struct
    {
        std::string mName;
        const char* mError; // null: accepted
    } cases[] = {
        {"", "Please enter a name for this config"},
        {"a,b", "Please use alphanumeric characters or any of ' _-.&(){}[]'"},
        {tooLong, "The name's length cannot exceed 32 characters"},
        {"Soft (2)", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        std::vector<std::string> accepted;
        const std::unique_ptr<OkCancelDialog> dialog = MakeNameDialog(&accepted);
        juce::TextEditor& field = *dialog->GetTextEditor("Name");
        field.setText(juce::String(c.mName), false);
        dialog->buttonClicked(dialog->GetOkButton());
        if (!c.mError)
        {
            EXPECT_EQ(std::vector<std::string>{c.mName}, accepted);
            EXPECT_TRUE(dialog->GetOkButton()->isEnabled());
            continue;
        }
        EXPECT_TRUE(accepted.empty());
        EXPECT_EQ(c.mError, dialog->GetDescription().getText().toStdString());
        EXPECT_EQ(0xffff0000u, dialog->GetDescription().findColour(juce::Label::textColourId).getARGB());
        EXPECT_TRUE(dialog->GetDescription().getFont().isBold());
        EXPECT_FALSE(dialog->GetOkButton()->isEnabled());
        // What the field tells its listener (asynchronously) when a character is typed.
        field.setText("b", false);
        dialog->textEditorTextChanged(field);
        EXPECT_TRUE(dialog->GetOkButton()->isEnabled()) << "typing enables Ok again";
    }
}

// A field takes at most 32 typed characters, whatever "edit-length" said before it was added.
TEST(Dialog, AFieldTakesAtMost32Characters)
{
    const std::unique_ptr<OkCancelDialog> dialog = MakeNameDialog();
    juce::TextEditor& field = *dialog->GetTextEditor("Name");
    field.setText("", false);
    field.insertTextAtCaret(juce::String::repeatedString("x", 40));
    EXPECT_EQ(32, field.getText().length());
    EXPECT_EQ(32, dialog->GetEditLength());
}

TEST(Dialog, AValueNotGatheredIsLoggedAndEmpty)
{
    const std::unique_ptr<OkCancelDialog> dialog = MakeNameDialog();
    LogCapture log("gui error\n");
    EXPECT_EQ("", dialog->GetAttributeValue("Nope"));
    EXPECT_TRUE(HasMessage(log, "Attribute Nope not found for dialog Dialog"));
}

namespace {

// Runs the work on the dialog's window once its modal run has begun; a run that never begins (or
// never ends) is ended after 10 s with a result no case expects.
constexpr int kNoRun = -99;

void WhenDialogRuns(std::function<void(juce::Component&)> inWork)
{
    auto looks = std::make_shared<int>(0);
    auto work = std::make_shared<std::function<void(juce::Component&)>>(std::move(inWork));
    auto look = std::make_shared<std::function<void()>>();
    *look = [looks, work, look] {
        juce::Component* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
        if (modal && modal->isShowing())
        {
            (*work)(*modal);
            *look = nullptr;
            return;
        }
        if (++*looks < 200)
        {
            juce::Timer::callAfterDelay(50, [look] { if (*look) (*look)(); });
            return;
        }
        *look = nullptr;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    };
    juce::Timer::callAfterDelay(50, [look] { if (*look) (*look)(); });
}

// An editor shown on the display with the name dialog declared in it.
struct ShownEditor
{
    ShownEditor()
    {
        uitest::ShowOnDesktop(mEditor, 600, 400);
    }
    ~ShownEditor() { mEditor.removeFromDesktop(); }
    template <typename Dialog>
    Dialog& Declare(Dialog* inDialog)
    {
        mEditor.RegisterChild(inDialog);
        inDialog->UpdateAfterChildrenLoading();
        return *inDialog;
    }
    DUI::SmartComponent mEditor{(uitest::EnsureJuceGui(), "editor")};
};

// A dialog whose deletion makes its storage unreadable.
using GuardedDialog = uitest::Guarded<OkCancelDialog>;

} // namespace

// Each way out of a modal run has its own result: "Ok" 2, "Cancel" 1, the window's close button -1,
// Escape on the window -2 (not 0, the hidden button's index), Escape in the field acts as
// "Cancel". While it runs, the panel covers the editor; afterwards the field's last text is kept.
TEST(DialogDisplay, EveryWayOutOfAModalRunHasItsOwnResult)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    const struct
    {
        const char* mWay;
        std::function<void(OkCancelDialog&, juce::Component&)> mAct;
        int mResult;
    } cases[] = {
        {"Ok", [](OkCancelDialog& d, juce::Component&) { d.GetOkButton()->triggerClick(); }, OkCancelDialog::kOk},
        {"Cancel", [](OkCancelDialog& d, juce::Component&) { d.GetCancelButton()->triggerClick(); },
         OkCancelDialog::kCancel},
        {"close button",
         [](OkCancelDialog&, juce::Component& w) {
             dynamic_cast<juce::DocumentWindow&>(w).getCloseButton()->triggerClick();
         },
         NorvaneDialog::kResultClosed},
        {"Escape", [](OkCancelDialog&, juce::Component& w) { w.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)); },
         NorvaneDialog::kResultEscape},
        {"Escape in the field",
         [](OkCancelDialog& d, juce::Component&) {
             d.GetTextEditor("Name")->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
         },
         OkCancelDialog::kCancel},
    };
    std::set<int> results;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWay);
        ShownEditor shown;
        OkCancelDialog& dialog = shown.Declare(MakeNameDialog().release());
        uitest::SignalRecorder recorder({"ButtonClosePressed"}, {});
        recorder.Listen(dialog, {"ButtonClosePressed"});
        bool covered = false;
        WhenDialogRuns([&](juce::Component& inWindow) {
            covered = dialog.GetTransparentPanel().isVisible() &&
                      dialog.GetTransparentPanel().getBounds() == shown.mEditor.getLocalBounds();
            dialog.GetTextEditor("Name")->setText("Bright", true);
            c.mAct(dialog, inWindow);
        });
        const int result = dialog.ShowModal();
        EXPECT_EQ(c.mResult, result);
        EXPECT_NE(0, result) << "0 is the hidden button's index";
        EXPECT_TRUE(covered);
        EXPECT_FALSE(dialog.GetTransparentPanel().isVisible());
        EXPECT_EQ(nullptr, dialog.GetWindow());
        EXPECT_EQ("Bright", dialog.GetAttributeValue("Name"));
        EXPECT_EQ(result == NorvaneDialog::kResultClosed, !recorder.mEvents.empty());
        results.insert(result);
    }
    EXPECT_EQ((std::set<int>{2, 1, -1, -2}), results) << "Ok, Cancel, close and Escape are told apart";
}

// A button whose callback answers false leaves the run going; one answering true ends it with its
// index.
TEST(DialogDisplay, OnlyAnAcceptingButtonEndsTheRun)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ShownEditor shown;
    NorvaneDialog& dialog = shown.Declare(new NorvaneDialog("Dialog", 300, 120, &shown.mEditor, false));
    int refusals = 0;
    dialog.AddButton("No", [&](NorvaneDialog&) { return ++refusals, false; });
    dialog.AddButton("Yes", Accept);
    bool stillRunning = false;
    WhenDialogRuns([&](juce::Component& inWindow) {
        dialog.buttonClicked(dialog.GetButton(0));
        stillRunning = inWindow.isCurrentlyModal();
        dialog.GetButton(1)->triggerClick();
    });
    EXPECT_EQ(1, dialog.ShowModal());
    EXPECT_EQ(1, refusals);
    EXPECT_TRUE(stillRunning);
}

// The editor's tree goes (the editor closes or is rebuilt) while the dialog declared in it runs its
// modal loop: the run ends as closed and nothing of the deleted dialog is touched afterwards.
TEST(DialogDisplay, TheTreeGoingWhileTheRunIsOnTouchesNothingOfIt)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    ShownEditor shown;
    auto* dialog = new GuardedDialog("Dialog", "Name of the curve", Accept, "", "", Accept, "");
    shown.Declare(dialog);
    dialog->AddTextEditor("Name", "Name", "curve", nullptr);
    bool ran = false;
    WhenDialogRuns([&](juce::Component&) {
        ran = true;
        delete shown.mEditor.UnregisterChild("Dialog");
    });
    EXPECT_EQ(NorvaneDialog::kResultClosed, dialog->ShowModal());
    EXPECT_TRUE(ran);
    EXPECT_EQ(nullptr, shown.mEditor.GetChildComponent("Dialog"));
    EXPECT_EQ(0, juce::ModalComponentManager::getInstance()->getNumModalComponents());
}

namespace {

class CountingView : public DUI::BaseView
{
public:
    using DUI::BaseView::BaseView;
    void Rebuild() override { ++mRebuilds; }
    int mRebuilds = 0;
};

} // namespace

// The developer toolbar's rebuild, armed while a dialog runs its modal loop, waits for the loop to
// end: the tree the dialog lives in is not released under it.
TEST(DialogDisplay, TheEditorIsNotRebuiltWhileADialogRuns)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ShownEditor shown;
    DUI::ViewComp viewComp("view");
    CountingView view("base", &viewComp, nullptr, true);
    view.SetDebugToolbarVisible(true);
    DUI::SmartComponent& rebuild = *view.GetDebugToolbar().GetButtons()[1];
    NorvaneDialog& dialog = shown.Declare(new NorvaneDialog("Dialog", 300, 120, &shown.mEditor, false));
    dialog.AddButton("Close", Accept);

    int rebuildsWhileRunning = -1;
    WhenDialogRuns([&](juce::Component&) {
        view.onSmartComponentClicked(&rebuild, uitest::EventAt(rebuild, 1.0f, 1.0f));
        // Well past the rebuild's delay, still inside the loop.
        juce::Timer::callAfterDelay(10 * DUI::BaseView::kRebuildDelayMs, [&] {
            rebuildsWhileRunning = view.mRebuilds;
            dialog.GetButton(0)->triggerClick();
        });
    });
    EXPECT_EQ(0, dialog.ShowModal());
    EXPECT_EQ(0, rebuildsWhileRunning);
    // Armed still, or already run by a timer tick the loop's end let through.
    EXPECT_TRUE(view.IsRebuildPending() || view.mRebuilds == 1);
    for (int i = 0; i < 100 && view.mRebuilds == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(1, view.mRebuilds) << "the rebuild runs once the loop has ended";
}

// The keyboard reaches a shown dialog through its window: Return presses the default button (the
// rightmost enabled one) with no field to take it, Tab and Shift+Tab move a ring through the
// fields and the shown buttons (the hidden one is skipped), Return and Space press the ringed one.
TEST(DialogDisplay, ReturnPressesTheDefaultButtonAndTabRingsTheButtons)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ShownEditor shown;
    NorvaneDialog& dialog = shown.Declare(new NorvaneDialog("Dialog", 400, 120, &shown.mEditor, false));
    std::vector<std::string> pressed;
    for (const char* name : {"Hidden", "Later", "Keep"})
        dialog.AddButton(name, [&pressed, name](NorvaneDialog&) { return pressed.push_back(name), false; });
    dialog.GetButton(0)->setVisible(false);
    dialog.ShowNonModal();
    ASSERT_NE(nullptr, dialog.GetWindow());
    juce::ComponentPeer* peer = dialog.GetWindow()->getPeer();
    ASSERT_NE(nullptr, peer);
    const auto key = [&](int inCode, juce::ModifierKeys inMods = {}) {
        peer->handleKeyPress(juce::KeyPress(inCode, inMods, 0));
    };
    const auto ringed = [&](int inIndex) {
        const juce::Rectangle<int> button = dialog.GetButton(inIndex)->getBounds();
        const juce::Image image = dialog.createComponentSnapshot(dialog.getLocalBounds(), true, 1.0f);
        return image.getPixelAt(button.getX() - 3, button.getCentreY()).getBrightness() > 0.9f;
    };

    key(juce::KeyPress::returnKey);
    EXPECT_EQ((std::vector<std::string>{"Keep"}), pressed) << "Return presses the default button";
    EXPECT_FALSE(ringed(1));
    key(juce::KeyPress::tabKey);
    EXPECT_EQ(1, dialog.GetFocusedButton()) << "the hidden button is skipped";
    EXPECT_TRUE(ringed(1));
    key(juce::KeyPress::tabKey);
    EXPECT_EQ(2, dialog.GetFocusedButton());
    EXPECT_TRUE(ringed(2));
    EXPECT_FALSE(ringed(1));
    key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(1, dialog.GetFocusedButton());
    key(juce::KeyPress::returnKey);
    key(juce::KeyPress::spaceKey);
    EXPECT_EQ((std::vector<std::string>{"Keep", "Later", "Later"}), pressed);
    dialog.Close("");
}

// In the name dialog Tab goes from the field to the buttons and back; Return on "Cancel" cancels
// the modal run; a disabled "Ok" is not pressed.
TEST(DialogDisplay, TabLeavesTheNameFieldForTheButtonsAndReturnPressesTheRingedOne)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ShownEditor shown;
    OkCancelDialog& dialog = shown.Declare(MakeNameDialog().release());
    int focusedAfterTab = -2;
    bool fieldFocusedAgain = false;
    WhenDialogRuns([&](juce::Component& inWindow) {
        juce::ComponentPeer* peer = inWindow.getPeer();
        if (!peer)
            return;
        const auto key = [&](int inCode, juce::ModifierKeys inMods = {}) {
            peer->handleKeyPress(juce::KeyPress(inCode, inMods, 0));
        };
        key(juce::KeyPress::tabKey);
        focusedAfterTab = dialog.GetFocusedButton();
        key(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier);
        fieldFocusedAgain = dialog.GetFocusedButton() == -1 && dialog.GetTextEditor("Name")->hasKeyboardFocus(true);
        key(juce::KeyPress::tabKey);
        key(juce::KeyPress::returnKey);
    });
    EXPECT_EQ(OkCancelDialog::kCancel, dialog.ShowModal());
    EXPECT_EQ(OkCancelDialog::kCancel, focusedAfterTab) << "the first shown button after the field";
    EXPECT_TRUE(fieldFocusedAgain);
}
