// The text box and the parameter-bound text box: value filters by data type, commits and the
// ends of editing, and what the bound box sends to its parameter.
#include "ControlTestSupport.h"
#include "DeclarativeUI/TooltipManager.h"
#include "LogCapture.h"
#include "NLookAndFeel.h"
#include "NTextEditor.h"
#include "PeerEvents.h"
#include "UITestSupport.h"
#include "widgets/TextBox.h"
#include "widgets/TextBoxControlled.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvane::JuceNorvaneLib::ParamTooltipEntry;
using Norvane::JuceNorvaneLib::TextBox;
using Norvane::JuceNorvaneLib::TextBoxControlled;
using Norvane::JuceNorvaneLib::DeclarativeUI::ISmartComponentListener;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;
using DUIContext = UIBuilderContext;

// Writes each text, edit-end and Return notice into one list as a short string, so a test can
// compare what was reported and in which order. Clicks are left out of the list.
struct Recorder : ISmartComponentListener
{
    Recorder() : ISmartComponentListener("recorder") {}
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentTextChanged(SmartComponent* inBox) override
    {
        // The text is read from the box when the notice arrives, so the entry shows the value
        // stored at that moment, not what the editor displays.
        mEvents.push_back("changed " + inBox->GetText());
    }
    void onSmartComponentTextEdited(SmartComponent*, bool inValidated) override
    {
        mEvents.push_back(inValidated ? "ended validated" : "ended cancelled");
    }
    void onSmartComponentReturnKey(SmartComponent*) override
    {
        mEvents.push_back("return");
        // The entry is pushed before the throw, so the notice stays recorded even when the
        // listener fails. The exception leaves through the box's own handler.
        if (mThrowOnReturn)
            throw std::runtime_error("listener failed");
    }
    std::vector<std::string> mEvents;
    bool mThrowOnReturn = false;
};

class TextBoxTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    // Builds a box the way the builder does: create, set bounds, finish loading. The XML fragment
    // dies on return, so the box may not refer to its node afterwards. Tests of the bound box cast
    // the result to TextBoxControlled.
    std::unique_ptr<TextBox> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        // Owned from here on, so an exception thrown while loading finishes still destroys the
        // box.
        std::unique_ptr<TextBox> box(TextBoxControlled::Create(xml.Node(), "t", mContext));
        // The ellipsis test depends on this width: 200 letters 'w' cannot fit into 200 pixels.
        box->setBounds(0, 0, 200, 20);
        box->UpdateAfterChildrenLoading();
        return box;
    }

    // Builds a box and drops it at once. The result is the message of the exception that stopped
    // the build, or "no error" when the build succeeds.
    std::string Error(const std::string& inXml)
    {
        return controltest::ErrorOf([&] { Make(inXml); });
    }

    controltest::Generator mGenerator;
    // Refers into mGenerator, and mContext below takes its address, so mGenerator has to stay
    // declared before both.
    controltest::Parameter& mParameter = mGenerator.mParameter;
    UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
};

TEST_F(TextBoxTest, TheValueIsFilteredByTheDataType)
{
    struct Case
    {
        const char* mXml;
        std::string mInput;
        std::string mStored;
        // A null pointer means that the case must log nothing at all, not merely that the text is
        // unchecked.
        const char* mLog;
    };
    // "-1" wraps to 4294967295 silently, while a number too big is held at that same value with a
    // warning. max-length cuts free text and file names but leaves dec and hex alone. For file
    // names the filter runs before the cut: "a/bcdef" becomes "abcdef" and then "abc", where
    // cutting first would leave "ab". Hex values come back in lower case with the 0x prefix.
    const Case cases[] = {
        {"<textbox/>", "any text: /*?", "any text: /*?", nullptr},
        {"<textbox max-length=\"5\"/>", "abcdefgh", "abcde", nullptr},
        {"<textbox data-type=\"dec\"/>", "12abc", "12", nullptr},
        {"<textbox data-type=\"dec\"/>", "abc", "", "the text entered in textbox is non decimal : abc"},
        {"<textbox data-type=\"dec\"/>", "99999999999", "4294967295",
         "the integer entered in textbox is too big : 99999999999."},
        {"<textbox data-type=\"dec\"/>", "-1", "4294967295", nullptr},
        {"<textbox data-type=\"dec\"/>", " +42", "42", nullptr},
        {"<textbox data-type=\"dec\" max-length=\"2\"/>", "12345", "12345", nullptr},
        {"<textbox data-type=\"hex\"/>", "1F", "0x1f", nullptr},
        {"<textbox data-type=\"hex\"/>", "0x0", "0x0", nullptr},
        {"<textbox data-type=\"hex\"/>", "zz", "", "the text entered in textbox is non hexadecimal : zz"},
        {"<textbox data-type=\"hex\" max-length=\"2\"/>", "0xabcdef", "0xabcdef", nullptr},
        {"<textbox data-type=\"filename\"/>", "a/b:c", "abc", nullptr},
        {"<textbox data-type=\"filename\"/>", "\\/:*?\"<>|x", "x", nullptr},
        {"<textbox data-type=\"filename\" max-length=\"3\"/>", "a/bcdef", "abc", nullptr},
        {"<textbox data-type=\"limited-string\"/>", "Caf\xc3\xa9 ok!", "Caf ok", nullptr},
        {"<textbox data-type=\"limited-string\"/>", "a._- (){}[]&'9", "a._- (){}[]&'9", nullptr},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, opened before the box exists, so a warning logged while
        // building counts too and none carries over to the next case.
        LogCapture log("gui warning\n");
        const auto box = Make(c.mXml);
        box->SetText(c.mInput);
        EXPECT_EQ(box->GetText(), c.mStored) << c.mXml << " " << c.mInput;
        // The editor must show the filtered value as well, not the raw input.
        EXPECT_EQ(box->GetEditor().getText().toStdString(), c.mStored) << c.mXml << " " << c.mInput;
        // The else branch may call front() in its failure text because gtest evaluates the
        // streamed values only when the check fails, which is when the list has an entry.
        if (c.mLog)
            EXPECT_TRUE(HasMessage(log, c.mLog)) << c.mXml << " " << c.mInput;
        else
            EXPECT_TRUE(log.mMessages.empty()) << c.mXml << " " << c.mInput << ": " << log.mMessages.front();
    }
}

TEST_F(TextBoxTest, CommitsAndTheEndsOfEditing)
{
    // Immediate update: the typed text is committed and shown filtered at once.
    const auto hex = Make("<textbox data-type=\"hex\" editable=\"1\"/>");
    // With false the editor sends no change notice, so the test calls the box's handler itself on
    // the next line.
    hex->GetEditor().setText("f", false);
    hex->textEditorTextChanged(hex->GetEditor());
    EXPECT_EQ(hex->GetText(), "0xf");
    EXPECT_EQ(hex->GetEditor().getText(), "0xf");

    // Without it, Escape puts the value back, still tells of a change, and ends cancelled.
    const auto box = Make("<textbox editable=\"1\" immediate-text-update=\"0\"/>");
    // Set before the recorder is added, so this change does not appear among the events.
    box->SetText("before");
    Recorder recorder;
    box->AddListener(&recorder);
    uitest::SignalRecorder signals({"ReturnKeyPressed", "EscapeKeyPressed"}, {});
    signals.Listen(*box, {"ReturnKeyPressed", "EscapeKeyPressed"});
    box->GetEditor().setText("typed", false);
    box->textEditorTextChanged(box->GetEditor());
    // The typed text is still in the editor alone; the value waits for a commit.
    EXPECT_EQ(box->GetText(), "before");
    box->textEditorEscapeKeyPressed(box->GetEditor());
    EXPECT_EQ(box->GetEditor().getText(), "before");
    // "changed before" carries the restored value, because the recorder reads the box after Escape
    // has put the old text back.
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"changed before", "ended cancelled"}));
    EXPECT_EQ(signals.mEvents, std::vector<std::string>{"EscapeKeyPressed"});

    // Return commits, ends validated and tells the listeners.
    recorder.mEvents.clear();
    signals.mEvents.clear();
    box->GetEditor().setText("after", false);
    // textEditorTextChanged is not called this time: Return by itself must fetch the text from the
    // editor.
    box->textEditorReturnKeyPressed(box->GetEditor());
    EXPECT_EQ(box->GetText(), "after");
    // The order matters to listeners: the value is stored first, then the edit ends, and Return
    // comes last, so a listener acting on Return already reads the committed text.
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"changed after", "ended validated", "return"}));
    EXPECT_EQ(signals.mEvents, std::vector<std::string>{"ReturnKeyPressed"});
    EXPECT_FALSE(box->IsFocused());

    // Turning editing off commits what the editor holds.
    box->GetEditor().setText("last", false);
    // No Return or loss of focus comes before this call, so the commit can come from the mode
    // change alone.
    box->SetEditMode(false);
    EXPECT_EQ(box->GetText(), "last");
    EXPECT_FALSE(box->GetEditor().isEnabled());
    // The recorder is declared after the box and is destroyed first, so it must be unregistered
    // before the scope ends or the box would keep a pointer to a dead listener.
    box->RemoveListener(&recorder);

    // A multi-line box whose Return starts a new line never reports Return.
    const auto lines = Make("<textbox editable=\"1\" multiline=\"1\" return-starts-new-line=\"1\"/>");
    uitest::SignalRecorder none({"ReturnKeyPressed"}, {});
    none.Listen(*lines, {"ReturnKeyPressed"});
    // Calls the handler directly, which tests what the box reports; whether the editor inserts a
    // line break is not checked here.
    lines->textEditorReturnKeyPressed(lines->GetEditor());
    EXPECT_TRUE(none.mEvents.empty());
}

TEST_F(TextBoxTest, AnEllipsizedTextFitsTheEditor)
{
    const auto box = Make("<textbox ellipsize=\"1\"/>");
    box->SetText("short");
    EXPECT_EQ(box->GetEditor().getText(), "short");
    EXPECT_FALSE(box->IsEllipsized());
    const std::string longText(200, 'w');
    box->SetText(longText);
    const std::string shown = box->GetEditor().getText().toStdString();
    EXPECT_TRUE(box->IsEllipsized());
    // Shortening affects the display alone. GetText still returns all 200 letters, so the dots
    // never become part of the value.
    EXPECT_EQ(box->GetText(), longText);
    // Must stop the test on failure: with two characters shown, size() - 3 would wrap around and
    // substr would throw. It also proves that at least one letter stands before the dots.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    // What precedes the dots must be an unchanged start of the text, with nothing dropped in
    // between.
    EXPECT_EQ(shown.substr(0, shown.size() - 3), std::string(shown.size() - 3, 'w'));
    EXPECT_LT(shown.size(), longText.size());
}

// The box's own background ("bg-color", which the builder sets before the children are loaded)
// shows only while the box is editable and enabled; otherwise the "disable-color" stands in.
TEST_F(TextBoxTest, TheBackgroundShowsOnlyWhileTheBoxIsActive)
{
    const juce::Colour background(0xff141417u);
    // Make has no point between creating the box and finishing its load, and the colour has to be
    // set exactly there, so this test builds its own boxes.
    auto make = [&](const std::string& inXml) {
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<TextBox> box(TextBoxControlled::Create(xml.Node(), "t", mContext));
        box->setBounds(0, 0, 200, 20);
        box->mBgColour = background;
        box->UpdateAfterChildrenLoading();
        return box;
    };
    const auto readOnly = make("<textbox/>");
    // mBgColour holds the colour in use now, not the configured one. Loading replaces it with the
    // disable colour, and the configured colour must survive elsewhere for SetEditMode(true) to
    // bring it back.
    EXPECT_EQ(readOnly->mBgColour, readOnly->mDisableColour);
    // The colour used when the element gives no "disable-color"; its alpha of 0xd4 makes it
    // slightly see-through.
    EXPECT_EQ(readOnly->mDisableColour, juce::Colour(0xd4555555u));
    readOnly->SetEditMode(true);
    EXPECT_EQ(readOnly->mBgColour, background);

    const auto editable = make("<textbox editable=\"1\"/>");
    EXPECT_EQ(editable->mBgColour, background);
    // Editable alone is not enough: disabling the component swaps the colour although the edit
    // mode is unchanged.
    editable->setEnabled(false);
    EXPECT_EQ(editable->mBgColour, editable->mDisableColour);
    editable->setEnabled(true);
    EXPECT_EQ(editable->mBgColour, background);
}

// A text box lives as long as its editor: its field must not keep the desktop polling the pointer
// (only a focused field watches presses outside it).
TEST_F(TextBoxTest, AnUnfocusedBoxLeavesTheDesktopsPointerPollStopped)
{
    // A precondition, hence the assertion: if polling were already running, the check at the end
    // would say nothing about this box.
    ASSERT_FALSE(Norvane::JuceNorvaneLib::IsDesktopPollingThePointer());
    const auto box = Make("<textbox editable=\"1\"/>");
    box->SetText("x");
    EXPECT_FALSE(Norvane::JuceNorvaneLib::IsDesktopPollingThePointer());
}

TEST_F(TextBoxTest, AttributeErrorsStopTheBuild)
{
    EXPECT_EQ(Error("<textbox data-type=\"float\"/>"), "textbox: unknown data type 'float'");
    EXPECT_EQ(Error("<textbox password-char=\"ab\"/>"), "textbox: password-char: must be only one unicode character.");
    // One character but three bytes in UTF-8, so the length limit must count characters and not
    // bytes.
    EXPECT_EQ(Error("<textbox password-char=\"\xe2\x80\xa2\"/>"), "no error");
    EXPECT_EQ(Error("<textbox focused-border-color=\"00ffffff\"/>"),
              "Cannot use transparentwhite colour for attribute focused-border-color on component textbox as it is the "
              "default value");
    // Later boxes in this test see the change, since they all bind to the same stub. With no items
    // and no data flag set, the parameter is neither of the two kinds a box accepts.
    mParameter.mItems = 0;
    EXPECT_EQ(Error("<textbox param=\"p1\"/>"), "t: TextBox parameter must be data or discrete.");
    mParameter.mItems = 8;
    EXPECT_EQ(Error("<textbox param=\"p1\" data-type=\"string\"/>"),
              "t: TextBox with discrete param must have data-type=\"dec\" or data-type=\"hex\".");
}

// ---- The box bound to a parameter --------------------------------------------------------------

TEST_F(TextBoxTest, ADiscreteParameterTakesTheIndexBehindTheNumber)
{
    // Eight items have the indices 0 to 7, and the value written is index / 7. With offset 1, "4"
    // means index 3 and writes 3/7 = 0.428571; "9" means index 8, is limited to 7 and writes 1.
    mParameter.mItems = 8;
    struct Case
    {
        const char* mText;
        const char* mWrite;
    };
    // Offset 1 between the number shown and the index; out-of-range numbers are limited and the
    // view is made to show the limited value.
    const Case cases[] = {
        {"1", "set 0"}, {"8", "set 1"}, {"9", "set 1 notify"}, {"0", "set 0 notify"}, {"4", "set 0.428571"},
    };
    for (const Case& c : cases)
    {
        mParameter.mValue = 0.5f;
        // Cleared before the box is built, so anything written to the parameter while building
        // would fail the case as well.
        mParameter.mJournal.clear();
        const auto box = Make("<textbox param=\"p1\" data-type=\"dec\" discrete-offset=\"1\" editable=\"1\"/>");
        box->SetText(c.mText);
        // Return closes the gesture without sending the number a second time; the expected journal
        // has a single write between begin and end.
        box->textEditorReturnKeyPressed(box->GetEditor());
        EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", c.mWrite, "end"})) << c.mText;
    }
    mParameter.mValue = 1.0f;
    const auto box = Make("<textbox param=\"p1\" data-type=\"dec\" discrete-offset=\"1\"/>");
    // Already filled by the build: value 1 is index 7, plus the offset 1.
    EXPECT_EQ(box->GetText(), "8");
    mParameter.mValue = 0.0f;
    // The stub's value was changed behind the box's back, so the box is told to read it again. The
    // argument is the id of parameter "p1".
    dynamic_cast<TextBoxControlled&>(*box).UpdateViewFromModel(1);
    EXPECT_EQ(box->GetText(), "1");
    EXPECT_EQ(box->GetEditor().getText(), "1");
    const auto hex = Make("<textbox param=\"p1\" data-type=\"hex\" discrete-offset=\"10\"/>");
    // Index 0 plus the offset 10, shown in hexadecimal.
    EXPECT_EQ(hex->GetText(), "0xa");
}

TEST_F(TextBoxTest, ADataParameterReceivesBytesOfItsOwnSize)
{
    mParameter.mData = true;
    // The parameter's present length decides how many bytes the box sends: shorter text is padded
    // with zeros, longer text is cut.
    mParameter.mBytes.assign(16, 0);
    const auto box = Make("<textbox param=\"p1\" editable=\"1\"/>");
    box->SetText("abc");
    std::vector<uint8_t> expected{'a', 'b', 'c'};
    expected.resize(16, 0);
    EXPECT_EQ(mParameter.mBytes, expected);
    box->SetText("abcdefghijklmnopqrst");
    // Twenty letters were given; the sixteenth is 'p', and the rest is dropped.
    EXPECT_EQ(std::string(mParameter.mBytes.begin(), mParameter.mBytes.end()), "abcdefghijklmnop");
    // One editing period, one gesture, however many values were sent.
    box->textEditorReturnKeyPressed(box->GetEditor());
    EXPECT_EQ(mParameter.mJournal,
              (std::vector<std::string>{"begin", "data 16 bytes", "data 16 bytes", "end"}));

    // The number types send and show a little-endian 32-bit number.
    mParameter.mBytes.assign(8, 0);
    mParameter.mJournal.clear();
    // For a data parameter limited-string counts as a number type: "258" travels as 1 * 256 + 2,
    // so as the bytes 2 and 1, and not as three characters. The remaining bytes are zero.
    const auto number = Make("<textbox param=\"p1\" data-type=\"limited-string\" editable=\"1\"/>");
    number->SetText("258");
    EXPECT_EQ(mParameter.mBytes, (std::vector<uint8_t>{2, 1, 0, 0, 0, 0, 0, 0}));
    // Low byte first: 0x2710 is 10000. Four bytes are enough to read the number back.
    mParameter.mBytes = {0x10, 0x27, 0, 0};
    dynamic_cast<TextBoxControlled&>(*number).UpdateViewFromModel(1);
    EXPECT_EQ(number->GetText(), "10000");
    // EncodeText knows no parameter size and returns just the four bytes of the number.
    EXPECT_EQ(TextBoxControlled::EncodeText("0x1f", TextBox::kHex), (std::vector<uint8_t>{0x1f, 0, 0, 0}));

    // Escape sends the unchanged value once more inside the open edit, then ends it.
    mParameter.mBytes.assign(4, 0);
    mParameter.mJournal.clear();
    const auto named = Make("<textbox param=\"p1\" editable=\"1\" immediate-text-update=\"0\"/>");
    named->GetEditor().setText("typed", false);
    named->textEditorEscapeKeyPressed(named->GetEditor());
    EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", "data 4 bytes", "end"}));
}

TEST_F(TextBoxTest, ItsControllersGoWhileTheBoxIsWhole)
{
    mParameter.mItems = 8;
    // Starts as false, so the test also fails if the controller's end is never reported.
    bool whole = false;
    mParameter.mOnControllerGone = [&](Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled* inWidget) {
        // During destruction the cast finds a TextBoxControlled only while that class's part still
        // exists, so the controllers must go before its destructor has finished.
        whole = dynamic_cast<TextBoxControlled*>(inWidget) != nullptr;
    };
    Make("<textbox param=\"p1\" data-type=\"dec\"/>").reset();
    EXPECT_TRUE(whole);
    // The callback refers to a local variable and the generator outlives the test body, so it is
    // removed before that variable goes.
    mParameter.mOnControllerGone = nullptr;
}

// ---- Tooltip lines of bound widgets ------------------------------------------------------------

TEST_F(TextBoxTest, BoundWidgetsAnswerTheTooltipManagersWithOneLine)
{
    mParameter.mItems = 8;
    mParameter.mValueText = "3 st";
    mParameter.mDescription = "How far it goes";
    const auto box = Make("<textbox param=\"p4\" data-type=\"dec\"/>");
    auto& widget = dynamic_cast<TextBoxControlled&>(*box);

    struct Case
    {
        std::string mTooltipName;
        std::string mDescription;
        std::string mName;
    };
    // With an empty tooltip name the parameter's own name is used; a given one replaces it. The
    // second case also shows that an empty description still yields a line, with an empty value.
    for (const Case& c : {Case{"", "How far it goes", "Drive (live)"}, Case{"Reach", "", "Reach"}})
    {
        widget.mTooltipName = c.mTooltipName;
        mParameter.mDescription = c.mDescription;
        // Starts with three leftover entries and is filled twice below: one line must remain, so
        // filling replaces the contents and does not append.
        std::vector<ParamTooltipEntry> lines(3);
        widget.FillTooltip(lines);
        widget.FillTooltip(lines);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].mParamId, 4);
        EXPECT_EQ(lines[0].mName, c.mName);
        EXPECT_EQ(lines[0].mValue, "3 st");
        EXPECT_EQ(lines[0].mColour, 0x00ffffffu);
        EXPECT_FALSE(lines[0].mFlag);

        widget.FillDescriptionTooltip(lines);
        ASSERT_EQ(lines.size(), 1u);
        // The description line carries -1 in place of the parameter id 4, and the description
        // stands where the value was.
        EXPECT_EQ(lines[0].mParamId, -1);
        EXPECT_EQ(lines[0].mName, c.mName);
        EXPECT_EQ(lines[0].mValue, c.mDescription);
        EXPECT_EQ(lines[0].mColour, 0x00ffffffu);
        EXPECT_FALSE(lines[0].mFlag);
    }
}

// ---- Exceptions inside handlers ----------------------------------------------------------------

TEST_F(TextBoxTest, ExceptionsInKeyHandlersAreLoggedNotThrown)
{
    LogCapture log("gui error\n");
    const auto box = Make("<textbox editable=\"1\"/>");
    Recorder recorder;
    recorder.mThrowOnReturn = true;
    box->AddListener(&recorder);
    // The handler has to catch the listener's exception itself, so that it does not travel on into
    // JUCE's key dispatch. The log entry names the handler and the component id "t" given by Make.
    EXPECT_NO_THROW(box->textEditorReturnKeyPressed(box->GetEditor()));
    EXPECT_TRUE(HasMessage(log, "Exception in textEditorReturnKeyPressed of component t: listener failed"));
    box->RemoveListener(&recorder);
}

} // namespace

namespace {

// Runs the message loop until the condition holds (at most about ten seconds, or the rounds of
// 50 ms given).
template <typename Condition>
bool RunUntil(Condition inCondition, int inRounds = 200)
{
    // The condition is tested before each round, so one that already holds costs no waiting.
    for (int wait = 0; wait < inRounds && !inCondition(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    // Tested once more, so a condition met during the last round still counts as success.
    return inCondition();
}

// The product's caret inside a text editor, if it has one.
Norvane::JuceNorvaneLib::FocusBlinkingCaret* FindCaret(juce::Component& inParent)
{
    // Searches depth first, because the caret may sit deeper than the editor's direct children.
    for (juce::Component* child : inParent.getChildren())
    {
        if (auto* caret = dynamic_cast<Norvane::JuceNorvaneLib::FocusBlinkingCaret*>(child))
            return caret;
        if (auto* caret = FindCaret(*child))
            return caret;
    }
    return nullptr;
}

} // namespace

// Under Xvfb (run headless it skips): a click starts editing in the editor, a press outside ends
// it validated with the typed text committed. The caret blinks only while the box edits.
TEST(TextBoxDisplay, EditingFollowsTheKeyboardFocus)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    uitest::EnsureJuceGui();
    // Declared before the host and so destroyed after it: the look-and-feel stays alive as long as
    // a component uses it.
    Norvane::JuceNorvaneLib::NLookAndFeel::ScopedUser lookUser;
    juce::Component host;
    host.setLookAndFeel(Norvane::JuceNorvaneLib::NLookAndFeel::GetInstance());
    host.setSize(300, 100);
    host.setWantsKeyboardFocus(true);
    testsupport::ShowWithThePointerOutside(host);
    uitest::XmlFragment xml("<textbox editable=\"1\" immediate-text-update=\"0\"/>");
    DUIContext context = controltest::MakeContext(nullptr);
    const std::unique_ptr<TextBox> box(TextBox::Create(xml.Node(), "t", context));
    box->setBounds(0, 0, 200, 20);
    box->UpdateAfterChildrenLoading();
    host.addAndMakeVisible(*box);
    Recorder recorder;
    box->AddListener(&recorder);
    host.toFront(true);
    // Keyboard focus arrives asynchronously from the window system, and no later step can work
    // without it, so the test stops here if it does not come.
    ASSERT_TRUE(RunUntil([&] { return host.getPeer() && host.getPeer()->isFocused(); })) << "the window got no focus";
    // Presses outside are watched (the desktop polls the mouse for it) only while the box edits.
    EXPECT_FALSE(box->IsWatchingOutsideClicks());
    auto* caret = FindCaret(box->GetEditor());
    ASSERT_NE(caret, nullptr) << "the text editor's caret comes from the product's look-and-feel";
    EXPECT_FALSE(caret->IsBlinking());

    box->mouseDown(uitest::EventAt(*box, 5, 5));
    ASSERT_TRUE(RunUntil([&] { return box->GetEditor().hasKeyboardFocus(false); }));
    EXPECT_TRUE(box->IsFocused());
    EXPECT_TRUE(box->IsWatchingOutsideClicks());
    // Looked up again instead of reused, so the test does not rely on the editor keeping the same
    // caret object.
    caret = FindCaret(box->GetEditor());
    ASSERT_NE(caret, nullptr);
    EXPECT_TRUE(caret->IsBlinking());
    box->GetEditor().insertTextAtCaret("typed");
    EXPECT_EQ(box->GetText(), "");

    // The point (250, 80) lies in the host but outside the box, which covers 200 by 20 from the
    // corner.
    box->OnGlobalMouseDown(uitest::EventAt(host, 250, 80));
    EXPECT_TRUE(RunUntil([&] { return !box->GetEditor().hasKeyboardFocus(false); }));
    EXPECT_FALSE(box->IsFocused());
    // The editor tells of the lost focus through its message queue.
    EXPECT_TRUE(RunUntil([&] { return recorder.mEvents.size() >= 2; }));
    EXPECT_EQ(box->GetText(), "typed");
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"changed typed", "ended validated"}));
    EXPECT_FALSE(box->IsWatchingOutsideClicks());
    caret = FindCaret(box->GetEditor());
    ASSERT_NE(caret, nullptr);
    EXPECT_FALSE(caret->IsBlinking());
    EXPECT_FALSE(caret->isVisible());
    box->RemoveListener(&recorder);
    host.removeChildComponent(box.get());
    host.setLookAndFeel(nullptr);
}

// Under Xvfb (run headless it skips): an edit ended by a press elsewhere is committed and reported
// as ended, validated, however the editing started (the focus coming from the window, after an
// edit ended by Return, or from the box itself) and whether or not the pressed component takes the
// keyboard focus (JUCE moves it there before the desktop hears of the press).
TEST(TextBoxDisplay, APressElsewhereEndsEveryEdit)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    Norvane::JuceNorvaneLib::NLookAndFeel::ScopedUser lookUser;
    juce::Component host;
    host.setLookAndFeel(Norvane::JuceNorvaneLib::NLookAndFeel::GetInstance());
    host.setWantsKeyboardFocus(true);
    uitest::ShowOnDesktop(host, 300, 100);
    uitest::XmlFragment xml("<textbox editable=\"1\" immediate-text-update=\"0\"/>");
    DUIContext context = controltest::MakeContext(nullptr);
    const std::unique_ptr<TextBox> box(TextBox::Create(xml.Node(), "t", context));
    box->setBounds(0, 0, 200, 20);
    box->UpdateAfterChildrenLoading();
    host.addAndMakeVisible(*box);
    juce::Component taker;
    // The two targets differ in this: a click on taker moves the keyboard focus to it, while plain
    // leaves the focus where it was. Both lie below the box, so a press on them is outside it.
    taker.setWantsKeyboardFocus(true);
    taker.setBounds(0, 50, 100, 30);
    host.addAndMakeVisible(taker);
    juce::Component plain;
    plain.setMouseClickGrabsKeyboardFocus(false);
    plain.setBounds(150, 50, 100, 30);
    host.addAndMakeVisible(plain);
    Recorder recorder;
    box->AddListener(&recorder);
    host.toFront(true);
    ASSERT_TRUE(RunUntil([&] { return host.getPeer() && host.getPeer()->isFocused(); })) << "the window got no focus";
    // Presses and keys enter through the window's peer here, so JUCE itself moves the focus and
    // delivers the events in its real order.
    testsupport::PeerEvents events(host);
    juce::ComponentPeer* peer = events.Peer();
    const auto type = [&](const std::string& inText) {
        for (const char c : inText)
            peer->handleKeyPress(juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
    };
    const auto editing = [&] { return box->GetEditor().hasKeyboardFocus(false); };
    // Clicks into the box and replaces its whole text. A failed assertion inside these lambdas
    // leaves only the lambda; the test goes on.
    const auto edit = [&](const std::string& inText) {
        events.Click(*box, {5.0f, 5.0f});
        ASSERT_TRUE(RunUntil(editing));
        // Without this the new text would be joined to what an earlier round left, and the
        // comparison with the typed text would fail.
        box->GetEditor().selectAll();
        type(inText);
    };
    // Runs a full edit ended by a key. The list is not cleared first: a passing round leaves
    // "ended validated" last, which differs from both awaited entries, so an old event cannot end
    // the wait.
    const auto endedByKey = [&](int inKey, const char* inLastEvent) {
        edit("k");
        peer->handleKeyPress(juce::KeyPress(inKey));
        ASSERT_TRUE(RunUntil([&] { return !recorder.mEvents.empty() && recorder.mEvents.back() == inLastEvent; }));
        ASSERT_TRUE(RunUntil([&] { return !box->IsWatchingOutsideClicks(); }));
    };
    const auto endedByReturn = [&] { endedByKey(juce::KeyPress::returnKey, "return"); };
    const auto endedByEscape = [&] { endedByKey(juce::KeyPress::escapeKey, "ended cancelled"); };
    const auto focusTheBox = [&] {
        // This setting is never taken back, so the cases that use it stand last in the table;
        // earlier ones run with the box as it was built.
        box->setWantsKeyboardFocus(true);
        box->grabKeyboardFocus();
        ASSERT_TRUE(box->hasKeyboardFocus(false));
    };
    const struct
    {
        const char* mWhat;
        std::function<void()> mBefore;
        juce::Component* mPressed;
    } cases[] = {
        {"focus from the window, a press on something that takes the focus", [&] { host.grabKeyboardFocus(); }, &taker},
        {"focus from the window, a press on something that does not", [&] { host.grabKeyboardFocus(); }, &plain},
        {"after Return, a press on something that takes the focus", endedByReturn, &taker},
        {"after Return, a press on something that does not", endedByReturn, &plain},
        {"after Escape, a press on something that takes the focus", endedByEscape, &taker},
        {"the box focused itself, a press on something that takes the focus", focusTheBox, &taker},
        {"the box focused itself, a press on something that does not", focusTheBox, &plain},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        c.mBefore();
        // The condition never holds, so this just runs the message loop for about 250 ms. Late
        // notices from the preparation arrive before the list is cleared.
        RunUntil([] { return false; }, 5);
        recorder.mEvents.clear();
        // A different text in each round, such as "typed1" and "typed2", so a value left from an
        // earlier round cannot pass for a new commit.
        const std::string typed = "typed" + std::to_string(++round);
        edit(typed);
        EXPECT_TRUE(box->IsWatchingOutsideClicks());
        events.Click(*c.mPressed);
        EXPECT_TRUE(RunUntil([&] { return recorder.mEvents.size() >= 2; }));
        EXPECT_EQ(box->GetText(), typed);
        // Exactly one change and one end: a press that both moves the focus and reaches the
        // desktop listener must not end the edit twice.
        EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"changed " + typed, "ended validated"}));
        EXPECT_FALSE(editing());
        EXPECT_FALSE(box->IsWatchingOutsideClicks());
    }
    box->RemoveListener(&recorder);
    host.removeChildComponent(box.get());
    host.removeFromDesktop();
    host.setLookAndFeel(nullptr);
}
