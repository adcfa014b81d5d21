// The on/off button and the parameter-bound button: images by state and hover, the kinds of
// button under the mouse, signals and slots, and the parameter writes inside edit gestures.
#include "ControlTestSupport.h"
#include "DeclarativeUI/SignalConnector.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvane::JuceNorvaneLib::Button;
using Norvane::JuceNorvaneLib::ButtonControlled;
using Norvane::JuceNorvaneLib::ButtonToggleAttributes;
using Norvane::JuceNorvaneLib::DeclarativeUI::ISmartComponentListener;
using Norvane::JuceNorvaneLib::DeclarativeUI::ParametersAttributes;
using Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;
using uitest::EventAt;

// Five state images of one colour each, named for an "img-path" prefix "btn".
const std::string& ImageFolder()
{
    // The lambda runs once per process, on the first call, so the five files are written a single
    // time and later calls return the same folder string.
    static const std::string folder = [] {
        const std::string path = uitest::FixtureFolder();
        auto png = [&](const std::string& inName, juce::Colour inColour) {
            // The image is 20 x 10 like the bounds Make gives a button, so a state image covers
            // the whole button and a probe at its middle reads the image colour.
            juce::Image image(juce::Image::ARGB, 20, 10, true);
            image.clear(image.getBounds(), inColour);
            juce::File file(path + inName);
            // juce::FileOutputStream appends to a file that already exists. Without the delete, a
            // file left by an earlier run would keep its old bytes in front of the new PNG.
            file.deleteFile();
            // The stream is a local of the lambda, so it is flushed and closed before the next
            // image is written and before a button loads the file.
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(image, stream);
        };
        png("btnOn.png", juce::Colours::red);
        png("btnOff.png", juce::Colours::blue);
        png("btnHoverOn.png", juce::Colours::yellow);
        png("btnHoverOff.png", juce::Colours::lime);
        png("btnDisable.png", juce::Colours::grey);
        return path;
    }();
    // The initialiser above runs once, but this call runs on each use of the folder, so whatever
    // uitest::FixtureFolder sets up is asked for again when the images already exist.
    uitest::FixtureFolder();
    return folder;
}

// Logs clicks and toggles in the order they arrive, so one vector comparison checks both which
// calls came and their sequence. It can also be told to fail, to see where a button catches a
// listener's exception.
struct Recorder : ISmartComponentListener
{
    Recorder() : ISmartComponentListener("recorder") {}
    void onSmartComponentClicked(SmartComponent*, const juce::MouseEvent&) override { mEvents.push_back("clicked"); }
    void onSmartComponentToggled(SmartComponent*) override
    {
        // Logged before the throw below, so a failing toggle still leaves its entry.
        mEvents.push_back("toggled");
        if (mThrowOnToggle)
            throw std::runtime_error("listener failed");
    }
    std::vector<std::string> mEvents;
    bool mThrowOnToggle = false;
};

// GoogleTest builds a new fixture for each test, so mContext is fresh each time, while the image
// files are shared through the static in ImageFolder.
class ButtonTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE must be up before a test builds or draws a component, so this comes first. The
        // fixture's members are already constructed when SetUp runs.
        uitest::EnsureJuceGui();
        ImageFolder();
    }

    // Builds a button the size of the state images and finishes loading it. The XML fragment is a
    // local and dies on return, so the tests use the button after its node is gone. Tests that
    // need a step between Create and UpdateAfterChildrenLoading spell the sequence out themselves.
    std::unique_ptr<Button> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
        button->setBounds(0, 0, 20, 10);
        button->UpdateAfterChildrenLoading();
        return button;
    }

    std::string Error(const std::string& inXml)
    {
        // The built button is dropped at once; what counts is the message of the exception that
        // stopped the build. When nothing is thrown the result is "no error", which the tests
        // below compare against.
        return controltest::ErrorOf([&] { Make(inXml); });
    }

    // No parameter generator is passed, as these buttons are not bound to a parameter;
    // ButtonControlledTest passes its own.
    UIBuilderContext mContext = controltest::MakeContext(nullptr);
};

// One button goes through the rows in turn, so a row also checks that nothing of the previous
// state, hover or enablement is left behind in the drawing.
TEST_F(ButtonTest, StateImagesFollowStateHoverAndEnablement)
{
    struct Case
    {
        bool mOn;
        bool mHovered;
        bool mEnabled;
        juce::Colour mExpected;
    };
    // The last two rows show that disabled wins: the grey image appears both for off without hover
    // and for on with hover.
    const Case cases[] = {
        {false, false, true, juce::Colours::blue},  {true, false, true, juce::Colours::red},
        {false, true, true, juce::Colours::lime},   {true, true, true, juce::Colours::yellow},
        {false, false, false, juce::Colours::grey}, {true, true, false, juce::Colours::grey},
    };
    const auto button = Make("<button img-path=\"btn\" img-disable=\"btnDisable.png\"/>");
    // A visible disable colour would be laid over the grey image and change the probed pixel, so
    // it is made fully transparent for these rows.
    button->mDisableColour = juce::Colours::transparentBlack;
    for (const Case& c : cases)
    {
        button->SetToggleState(c.mOn);
        // Hover is forced through the field, so the result does not depend on where the real mouse
        // pointer is.
        button->mForcedHover = c.mHovered;
        button->setEnabled(c.mEnabled);
        EXPECT_TRUE(uitest::Near(uitest::Probe(*button, 10, 5), c.mExpected))
            << "on " << c.mOn << " hovered " << c.mHovered << " enabled " << c.mEnabled << ": "
            << uitest::Probe(*button, 10, 5).toDisplayString(true);
    }

    // Without a disable image the state image shows under the disable colour.
    const auto plain = Make("<button img-path=\"btn\"/>");
    // Opaque black hides the blue off image completely, so a blue pixel here would mean that the
    // disable colour was not drawn.
    plain->mDisableColour = juce::Colours::black;
    plain->setEnabled(false);
    EXPECT_TRUE(uitest::Near(uitest::Probe(*plain, 10, 5), juce::Colours::black));
    // A hover colour is laid over the hovered image's shape.
    const auto washed = Make("<button img-path=\"btn\" no-hover-img=\"1\"/>");
    // With no-hover-img the hovered off state keeps the blue off image. Opaque white over it gives
    // pure white, so the probe sees the wash and not a hover image.
    washed->mHoverColour = juce::Colours::white;
    washed->mForcedHover = true;
    EXPECT_TRUE(uitest::Near(uitest::Probe(*washed, 10, 5), juce::Colours::white));
}

TEST_F(ButtonTest, ImageAttributesChooseTheFileOfEachState)
{
    struct Case
    {
        const char* mXml;
        const char* mOn;
        const char* mHoverOn;
        const char* mOff;
        const char* mHoverOff;
    };
    // The rows pin the fallbacks. A hover state without an image of its own takes the plain image
    // of the same on or off state; "img-on" alone leaves both off states empty. In the last row an
    // explicit "img-off" replaces the prefix's off image and its hover image too, so
    // btnHoverOff.png is not used.
    const Case cases[] = {
        {"<button img-path=\"btn\"/>", "btnOn.png", "btnHoverOn.png", "btnOff.png", "btnHoverOff.png"},
        {"<button img-path=\"btn\" no-hover-img=\"1\"/>", "btnOn.png", "btnOn.png", "btnOff.png", "btnOff.png"},
        {"<button img-on=\"btnOn.png\"/>", "btnOn.png", "btnOn.png", "", ""},
        {"<button img-on=\"btnOn.png\" img-hover-on=\"btnHoverOn.png\"/>", "btnOn.png", "btnHoverOn.png", "", ""},
        {"<button img-path=\"btn\" img-off=\"btnDisable.png\"/>", "btnOn.png", "btnHoverOn.png", "btnDisable.png",
         "btnDisable.png"},
    };
    const std::string folder = ImageFolder();
    // An empty name has to stay an empty string. With the folder put in front, a state without an
    // image would be compared with the folder path.
    auto path = [&](const char* inName) { return *inName ? folder + inName : std::string(); };
    for (const Case& c : cases)
    {
        const auto button = Make(c.mXml);
        EXPECT_EQ(button->GetImagePath("img-on"), path(c.mOn)) << c.mXml;
        EXPECT_EQ(button->GetImagePath("img-hover-on"), path(c.mHoverOn)) << c.mXml;
        EXPECT_EQ(button->GetImagePath("img-off"), path(c.mOff)) << c.mXml;
        EXPECT_EQ(button->GetImagePath("img-hover-off"), path(c.mHoverOff)) << c.mXml;
    }
    // The button takes the size of its "on" image where the element gives none.
    uitest::XmlFragment xml("<button img-path=\"btn\"/>");
    // Built with Create and not with Make, because Make sets 20 x 10 bounds itself and would hide
    // whether the size came from the image.
    const std::unique_ptr<Button> sized(Button::Create(xml.Node(), "b", mContext));
    EXPECT_EQ(sized->getBounds(), juce::Rectangle<int>(0, 0, 20, 10));
}

TEST_F(ButtonTest, AttributeErrorsStopTheBuild)
{
    // The "b" in the message is the id that Make hands to Create.
    EXPECT_EQ(Error("<button img-on=\"missing.png\"/>"), "Can't find image for button b");
    // Transparent white is the value that means "not set" for this attribute, so giving it
    // explicitly is refused instead of being taken for a missing attribute.
    EXPECT_EQ(Error("<button text-color-active=\"00ffffff\"/>"),
              "Cannot use transparentwhite colour for attribute text-color-active on component buttonas it is the "
              "default value");
    // Checks just that the build stops when the flag is given as a word; the wording of the
    // message is left open.
    EXPECT_NE(Error("<button monostable=\"yes\"/>"), "no error");
}

// Each row presses at (1, 1), checks the state, releases inside or outside, then checks the state
// and the full event list, so a toggle at the wrong moment shows even when the final state is
// right.
TEST_F(ButtonTest, KindsOfButtonUnderTheMouse)
{
    struct Case
    {
        const char* mXml;
        bool mReleasedOver;
        bool mAfterDown;
        bool mAfterUp;
        std::vector<std::string> mEvents;
    };
    // A plain button toggles at the release, and a release outside cancels both toggle and click.
    // With "istrigonmousedown" the press toggles and the release leaves the state alone. A
    // monostable button is on only while held: it goes off again even when released outside, and
    // so logs two toggles. Turning "istrigonmousedown" off for it leaves a bare click with no
    // state change. In the lists "toggled" comes before "clicked".
    const Case cases[] = {
        {"<button/>", true, false, true, {"toggled", "clicked"}},
        {"<button/>", false, false, false, {}},
        {"<button istrigonmousedown=\"1\"/>", true, true, true, {"toggled", "clicked"}},
        {"<button monostable=\"1\"/>", true, true, false, {"toggled", "clicked", "toggled"}},
        {"<button monostable=\"1\"/>", false, true, false, {"toggled", "clicked", "toggled"}},
        {"<button monostable=\"1\" istrigonmousedown=\"0\"/>", true, false, false, {"clicked"}},
        // A left click on a right-click-only button does not toggle; the click is still reported.
        {"<button right-click-only=\"1\"/>", true, false, false, {"clicked"}},
    };
    for (const Case& c : cases)
    {
        const auto button = Make(c.mXml);
        button->mAlphaHitTestDisabled = true; // hit anywhere in its bounds ("alpha-hit-test" 0)
        Recorder recorder;
        button->AddListener(&recorder);
        button->mouseDown(EventAt(*button, 1, 1));
        EXPECT_EQ(button->GetToggleState(), c.mAfterDown) << c.mXml;
        // The release point decides (the button is 20 x 10).
        button->mouseUp(EventAt(*button, c.mReleasedOver ? 1.0f : 30.0f, 1.0f));
        EXPECT_EQ(button->GetToggleState(), c.mAfterUp) << c.mXml << " released over " << c.mReleasedOver;
        EXPECT_EQ(recorder.mEvents, c.mEvents) << c.mXml << " released over " << c.mReleasedOver;
        // The recorder is declared after the button and so destroyed before it. Taking it off
        // first leaves the button no pointer to a listener that has gone.
        button->RemoveListener(&recorder);
    }

    // The right button toggles a right-click-only button; a disabled button ignores the mouse.
    const auto right = Make("<button right-click-only=\"1\"/>");
    right->mAlphaHitTestDisabled = true;
    const juce::ModifierKeys rightButton(juce::ModifierKeys::rightButtonModifier);
    right->mouseDown(controltest::EventWith(*right, rightButton));
    right->mouseUp(controltest::EventWith(*right, rightButton));
    EXPECT_TRUE(right->GetToggleState());
    // The button is on at this point, so a press that got through would switch it off; staying on
    // shows that the click was ignored.
    right->setEnabled(false);
    right->mouseDown(controltest::EventWith(*right, rightButton));
    right->mouseUp(controltest::EventWith(*right, rightButton));
    EXPECT_TRUE(right->GetToggleState());
}

TEST_F(ButtonTest, SignalsSlotsAndColoursFollowTheState)
{
    const auto button = Make("<button text-active=\"ON\" bg-active-color=\"ff00ff00\"/>");
    // Set while the button is off, so this becomes the off text that must come back after
    // "text-active" has been shown.
    button->SetText("OFF");
    // The first list names the signals without an argument, the second those whose argument is
    // logged in brackets, as in "ToggleStatus(1)".
    uitest::SignalRecorder recorder({"ToggleOn", "ToggleOff"}, {"ToggleStateChanged", "ToggleStateChangedInverted", "ToggleStatus"});
    recorder.Listen(*button, {"ToggleOn", "ToggleOff", "ToggleStateChanged", "ToggleStateChangedInverted", "ToggleStatus"});

    button->SetToggleState(true);
    // The order is part of the check: the two change signals come first, with opposite values,
    // then ToggleOn, and ToggleStatus last.
    EXPECT_EQ(recorder.mEvents, (std::vector<std::string>{"ToggleStateChanged(1)", "ToggleStateChangedInverted(0)",
                                                          "ToggleOn", "ToggleStatus(1)"}));
    EXPECT_EQ(button->GetText(), "ON");
    EXPECT_EQ(button->mBgColour, juce::Colour(0xff00ff00u));
    recorder.mEvents.clear();
    // Setting the state it already has is not a change, so the change signals and ToggleOn stay
    // silent; ToggleStatus still reports the state on each call.
    button->SetToggleState(true);
    EXPECT_EQ(recorder.mEvents, std::vector<std::string>{"ToggleStatus(1)"});
    button->SetToggleState(false);
    EXPECT_EQ(button->GetText(), "OFF");
    EXPECT_EQ(button->mBgColour, juce::Colour(0x00ffffffu));

    // The middle of a double argument switches off; anything above switches on.
    SignalSlotEntry slot;
    ASSERT_TRUE(button->GetSlot("ChangeToggleStateBasedOnMiddle", slot));
    // boost::any_cast needs the exact stored type. A slot with another signature would throw
    // boost::bad_any_cast here instead of being converted.
    auto middle = boost::any_cast<std::function<void(double)>>(slot.mValue);
    middle(0.5001);
    EXPECT_TRUE(button->GetToggleState());
    middle(0.5);
    EXPECT_FALSE(button->GetToggleState());
    // The button is off after middle(0.5), so the new colour cannot show yet; the next switch to
    // on must use it in place of the "bg-active-color" from the XML.
    ASSERT_TRUE(button->GetSlot("SetBackgroundColorActive", slot));
    boost::any_cast<std::function<void(const std::string&)>>(slot.mValue)("ff0000ff");
    button->SetToggleState(true);
    EXPECT_EQ(button->mBgColour, juce::Colour(0xff0000ffu));

    // Without "text-color-active" the active text colour is the text colour after loading.
    uitest::XmlFragment xml("<button/>");
    // Not built with Make, since the text colour has to be set before UpdateAfterChildrenLoading,
    // the step that takes it over as the active colour.
    const std::unique_ptr<Button> plain(Button::Create(xml.Node(), "b", mContext));
    plain->SetTextColour(juce::Colours::orange);
    plain->UpdateAfterChildrenLoading();
    plain->SetToggleState(true);
    EXPECT_EQ(plain->mTextColour, juce::Colours::orange);
}

// The icon side: "icon-button" and "is-icon" read the icon attributes, a plain button does not;
// the icon box and the label box share the button (margins of 8 px by default, the icon centred
// without a label, an explicit box reaching to the edges); the font follows the width.
TEST_F(ButtonTest, IconButtonsShareTheButtonBetweenIconAndLabel)
{
    struct Case
    {
        const char* mXml;
        const char* mLabel;
        bool mIsIcon;
        // Expected boxes as functions of the glyph's width w (a fraction of the width).
        std::function<std::array<float, 4>(float)> mBoxes; // icon x, icon w, label x, label w
    };
    // Boxes are fractions of a button 100 px wide, so 8 px is 0.08. The label entries are compared
    // only where a label is set and the layout is automatic; for rows without a label the zeros
    // are fillers.
    const std::vector<Case> cases = {
        {"<button icon-text=\"A\"/>", "", false, nullptr},
        {"<button is-icon=\"1\" icon-text=\"A\"/>", "",
         true, [](float w) { return std::array<float, 4>{(1 - w) / 2, w, 0, 0}; }},
        {"<icon-button icon-text=\"A\"/>", "",
         true, [](float w) { return std::array<float, 4>{(1 - w) / 2, w, 0, 0}; }},
        {"<icon-button icon-text=\"A\"/>", "Label", true,
         [](float w) {
             // The space before the icon is the centring space, but at most one margin. With w =
             // 0.2 it is min(0.4, 0.08) = 0.08, so the icon box is 0.28 wide, the label starts at
             // 0.36 and is 0.64 wide. A very wide glyph leaves less than a margin, and the smaller
             // value is taken.
             const float box = std::min((1 - w) / 2, 0.08f) + w;
             return std::array<float, 4>{0, box, box + 0.08f, 1 - box - 0.08f};
         }},
        {"<icon-button icon-text=\"A\" text-before-icon=\"1\"/>", "Label", true,
         [](float w) { return std::array<float, 4>{1 - w - 0.08f, w, 0, 1 - w - 0.16f}; }},
        {"<icon-button icon-text=\"A\" icon-margin=\"4\"/>", "Label", true,
         [](float w) {
             // The same sum with a 4 px margin: w = 0.2 gives a box of 0.24, a label start of 0.28
             // and a label width of 0.72.
             const float box = std::min((1 - w) / 2, 0.04f) + w;
             return std::array<float, 4>{0, box, box + 0.04f, 1 - box - 0.04f};
         }},
        {"<icon-button icon-text=\"A\" icon-x=\"10\"/>", "Label", true,
         [](float) { return std::array<float, 4>{0.1f, 0.9f, 0, 0}; }},
    };
    for (const Case& c : cases)
    {
        uitest::XmlFragment xml(c.mXml);
        const std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
        // The label and the 100 px width are set before UpdateAfterChildrenLoading, so both are
        // known when the boxes are worked out.
        button->SetText(c.mLabel);
        button->setBounds(0, 0, 100, 40);
        button->UpdateAfterChildrenLoading();
        ASSERT_EQ(button->ShowsIcon(), c.mIsIcon) << c.mXml;
        // The plain button must ignore "icon-text". The row ends here because its mBoxes is empty,
        // and calling an empty std::function throws std::bad_function_call.
        if (!c.mIsIcon)
        {
            EXPECT_EQ(button->GetIconText(), "") << c.mXml;
            continue;
        }
        const auto& icon = button->GetIconAttributes();
        EXPECT_EQ(icon.mIconText, "A");
        // Measured with the button's own font, so the expected boxes hold whichever font the
        // machine supplies. The width is rounded up to a whole pixel first: 12.3 px becomes 13,
        // which is 0.13 of the button.
        const float w = std::ceil(icon.mFont.getStringWidthFloat("A")) / 100.0f;
        const std::array<float, 4> expected = c.mBoxes(w);
        EXPECT_NEAR(icon.mBoxX, expected[0], 1e-5f) << c.mXml << " " << c.mLabel;
        EXPECT_NEAR(icon.mBoxW, expected[1], 1e-5f) << c.mXml << " " << c.mLabel;
        if (std::string(c.mLabel).empty() || !icon.mAutomaticLayout)
            continue;
        EXPECT_NEAR(button->mTextX, expected[2], 1e-5f) << c.mXml;
        EXPECT_NEAR(button->mTextW, expected[3], 1e-5f) << c.mXml;
    }

    // The icon font's height follows the width; an icon button's own drawing defaults.
    uitest::XmlFragment xml("<icon-button icon-text=\"A\" icon-fontsize=\"20\"/>");
    const std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
    EXPECT_EQ(button->mBgColour, juce::Colour(0xff000000u));
    EXPECT_EQ(button->mCornerFlags, 15);
    button->setBounds(0, 0, 100, 40);
    button->UpdateAfterChildrenLoading();
    // At a width of 100 the font height equals the attribute's number, 20. Doubling the width
    // below gives 40 although the button's height stays at 40 px, so the scale comes from the
    // width alone.
    EXPECT_FLOAT_EQ(button->GetIconAttributes().mFont.getHeight(), 20.0f);
    button->setBounds(0, 0, 200, 40);
    // The test asks for the relative sizes to be worked out again after the resize, before it
    // reads the font.
    button->UpdateRelativeChildBounds();
    EXPECT_FLOAT_EQ(button->GetIconAttributes().mFont.getHeight(), 40.0f);

    // An explicit box and the attributes of the automatic layout exclude each other, and so do the
    // common margin and a margin for one side.
    EXPECT_EQ(Error("<icon-button icon-x=\"10\" icon-margin=\"4\"/>"),
              "icon-button: icon-[x/y/w/h] incompatible with icon-margin, vertical-icon and text-before-icon.");
    EXPECT_EQ(Error("<icon-button icon-margin=\"4\" icon-margin-after=\"2\"/>"),
              "icon-button: Can't set icon-margin if icon-margin-before or icon-margin-after is set.");
    EXPECT_NE(Error("<icon-button icon-rotation=\"400\"/>"), "no error");
}

// The state swaps the icon text: "icon-text-active" while on; without it, "text-active" becomes
// the icon of a button that shows one (its label stays). The slot sets the icon; empty hides it.
TEST_F(ButtonTest, TheStateAndTheSlotChangeTheIconText)
{
    struct Case
    {
        const char* mXml;
        const char* mIconOn;
        const char* mLabelOn;
    };
    // In the second row each active text goes to its own place. In the third there is no
    // "icon-text-active", so "text-active" goes to the icon and the label keeps "Label". The last
    // button shows no icon, so the same attribute changes its label.
    for (const Case& c : {Case{"<icon-button icon-text=\"A\" icon-text-active=\"B\"/>", "B", "Label"},
                          Case{"<icon-button icon-text=\"A\" icon-text-active=\"B\" text-active=\"On\"/>", "B", "On"},
                          Case{"<icon-button icon-text=\"A\" text-active=\"On\"/>", "On", "Label"},
                          Case{"<button text-active=\"On\"/>", "", "On"}})
    {
        uitest::XmlFragment xml(c.mXml);
        const std::unique_ptr<Button> button(Button::Create(xml.Node(), "b", mContext));
        button->SetText("Label");
        button->setBounds(0, 0, 100, 40);
        button->UpdateAfterChildrenLoading();
        // Kept to check the way back: it is "A" for the icon rows and empty for the plain button.
        const std::string iconOff = button->GetIconText();
        button->SetToggleState(true);
        EXPECT_EQ(button->GetIconText(), c.mIconOn) << c.mXml;
        EXPECT_EQ(button->GetText(), c.mLabelOn) << c.mXml;
        button->SetToggleState(false);
        EXPECT_EQ(button->GetIconText(), iconOff) << c.mXml;
        EXPECT_EQ(button->GetText(), "Label") << c.mXml;
    }

    const auto button = Make("<button/>");
    SignalSlotEntry slot;
    ASSERT_TRUE(button->GetSlot("SetIconText", slot));
    const auto setIcon = boost::any_cast<std::function<void(const std::string&)>>(slot.mValue);
    setIcon("C");
    // The slot alone makes a plain button show an icon, without "is-icon" in its XML.
    EXPECT_TRUE(button->ShowsIcon());
    EXPECT_EQ(button->GetIconText(), "C");
    setIcon("");
    EXPECT_FALSE(button->ShowsIcon());
}

// JUCE calls the mouse handlers from its message loop, where a listener's exception has no caller
// to deal with it. The handler has to catch it and log the handler, the component id and the
// reason.
TEST_F(ButtonTest, ExceptionsInMouseHandlersAreLoggedNotThrown)
{
    struct Case
    {
        const char* mXml;
        bool mDown;
        const char* mMessage;
    };
    // Each row uses the handler in which its kind of button toggles: the press with
    // "istrigonmousedown", the release for a plain one.
    const Case cases[] = {
        {"<button istrigonmousedown=\"1\"/>", true, "Exception in mouseDown of component b: listener failed"},
        {"<button/>", false, "Exception in mouseUp of component b: listener failed"},
    };
    for (const Case& c : cases)
    {
        // The capture has to exist before the handler runs, as the message is logged during that
        // call.
        LogCapture log("gui error\n");
        const auto button = Make(c.mXml);
        button->mAlphaHitTestDisabled = true;
        Recorder recorder;
        recorder.mThrowOnToggle = true;
        button->AddListener(&recorder);
        if (c.mDown)
            EXPECT_NO_THROW(button->mouseDown(EventAt(*button, 1, 1))) << c.mXml;
        else
            EXPECT_NO_THROW(button->mouseUp(EventAt(*button, 1, 1))) << c.mXml;
        EXPECT_TRUE(HasMessage(log, c.mMessage)) << c.mXml;
        button->RemoveListener(&recorder);
    }
}

// ---- The button bound to a parameter -----------------------------------------------------------

class ButtonControlledTest : public ::testing::Test
{
protected:
    // These tests name no image files, so the image folder is not prepared here.
    void SetUp() override { uitest::EnsureJuceGui(); }

    // The toggle attributes are read first because the constructor already needs them; Create then
    // gets the same set. The 3 is the parameter number, which the tests hand back to
    // UpdateViewFromModel to report a change.
    std::unique_ptr<ButtonControlled> Make(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        const ButtonToggleAttributes toggle = Button::GetToggleAttribute(xml.Node(), mContext);
        auto button = std::make_unique<ButtonControlled>("b", toggle.mToggle, &mGenerator, 3);
        button->setBounds(0, 0, 20, 10);
        button->Create(xml.Node(), "b", nullptr, mContext, toggle, ParametersAttributes());
        button->UpdateAfterChildrenLoading();
        button->mAlphaHitTestDisabled = true; // hit anywhere in its bounds ("alpha-hit-test" 0)
        return button;
    }

    std::string Error(const std::string& inXml)
    {
        return controltest::ErrorOf([&] { Make(inXml); });
    }

    // Press and release at the same point inside the bounds, so that a button which toggles on
    // release counts it as a full click.
    static void Click(Button& ioButton)
    {
        ioButton.mouseDown(EventAt(ioButton, 1, 1));
        ioButton.mouseUp(EventAt(ioButton, 1, 1));
    }

    // Declared first: mParameter and mContext are initialised from it, and members are built in
    // declaration order. As a fixture member it also outlives the buttons that the tests hold as
    // locals.
    controltest::Generator mGenerator;
    // A reference, so assigning a new Parameter to it resets the generator's own parameter in
    // place, journal included.
    controltest::Parameter& mParameter = mGenerator.mParameter;
    UIBuilderContext mContext = controltest::MakeContext(&mGenerator);
};

// The icon kind of the bound button reads its icon attributes, as "is-icon" does; the plain kind
// does not.
TEST_F(ButtonControlledTest, TheIconKindReadsItsIcon)
{
    const struct
    {
        const char* mXml;
        bool mIsIcon;
    } cases[] = {
        {"<buttoncontrolled icon-text=\"A\"/>", false},
        {"<buttoncontrolled is-icon=\"1\" icon-text=\"A\"/>", true},
        {"<icon-buttoncontrolled icon-text=\"A\"/>", true},
    };
    for (const auto& c : cases)
    {
        const std::unique_ptr<ButtonControlled> button = Make(c.mXml);
        EXPECT_EQ(button->ShowsIcon(), c.mIsIcon) << c.mXml;
        EXPECT_EQ(button->GetIconText(), c.mIsIcon ? "A" : "") << c.mXml;
    }
}

TEST_F(ButtonControlledTest, AClickWritesTheParameterInsideAnEditGesture)
{
    struct Case
    {
        const char* mXml;
        int32_t mItems;
        float mStart;
        bool mShownBefore;
        std::vector<std::string> mJournal;
        bool mShownAfter;
    };
    // Written values, traced: the on item 2 of 4 becomes 2 / (4 - 1) = 0.666667. The inverted
    // button starts on at 0, and its click switches it off by writing 1. The MIDI-only row has an
    // empty journal, so it shows on while the parameter is still 0. The monostable row has two
    // complete gestures, one for the press and one for the release.
    const Case cases[] = {
        {"<buttoncontrolled/>", 0, 0.0f, false, {"begin", "set 1 notify", "end"}, true},
        {"<buttoncontrolled/>", 0, 1.0f, true, {"begin", "set 0 notify", "end"}, false},
        // Inverted: the parameter at 0 shows on; switching off writes the on value.
        {"<buttoncontrolled invert=\"1\"/>", 0, 0.0f, true, {"begin", "set 1 notify", "end"}, false},
        {"<buttoncontrolled state-on-value=\"0.25\"/>", 0, 0.0f, false, {"begin", "set 0.25 notify", "end"}, true},
        // Item 2 of 4 is written as 2/3 and reads back on.
        {"<buttoncontrolled state-on-discrete-value=\"2\"/>", 4, 0.0f, false, {"begin", "set 0.666667 notify", "end"},
         true},
        // A MIDI-only button never writes the parameter; the next notification switches it back.
        {"<buttoncontrolled midi-only=\"1\"/>", 0, 0.0f, false, {}, true},
        // Pressed down, a momentary button writes on, and off when released.
        {"<buttoncontrolled monostable=\"1\"/>", 0, 0.0f, false,
         {"begin", "set 1 notify", "end", "begin", "set 0 notify", "end"}, false},
    };
    for (const Case& c : cases)
    {
        // Reset before the button is built, since the button takes its first state from the
        // parameter. The previous row's button is already destroyed by then.
        mParameter = controltest::Parameter();
        mParameter.mItems = c.mItems;
        mParameter.mValue = c.mStart;
        const auto button = Make(c.mXml);
        EXPECT_EQ(button->GetToggleState(), c.mShownBefore) << c.mXml;
        Click(*button);
        // The whole journal is compared, so this also shows that building the button wrote
        // nothing.
        EXPECT_EQ(mParameter.mJournal, c.mJournal) << c.mXml;
        EXPECT_EQ(button->GetToggleState(), c.mShownAfter) << c.mXml;
    }
}

TEST_F(ButtonControlledTest, TheViewFollowsTheParameter)
{
    mParameter.mItems = 4;
    const auto button = Make("<buttoncontrolled state-on-discrete-value=\"2\"/>");
    // With four items, 0.6 and 0.74 both count as item 2, while 0.3 and 1.0 belong to other items.
    // The view compares items, not the exact value 2/3 that a click would write.
    for (const auto& [value, on] : {std::pair{0.0f, false}, {0.3f, false}, {0.6f, true}, {0.74f, true}, {1.0f, false}})
    {
        // The field is set without any notification; the UpdateViewFromModel call below plays that
        // part.
        mParameter.mValue = value;
        button->UpdateViewFromModel(3);
        EXPECT_EQ(button->GetToggleState(), on) << value;
    }
    // Following the parameter must not write to it, or each change from outside would be answered
    // with an edit gesture.
    EXPECT_TRUE(mParameter.mJournal.empty());

    // Off writes 0.5, which a continuous parameter reads as on again.
    mParameter = controltest::Parameter();
    mParameter.mValue = 1.0f;
    const auto half = Make("<buttoncontrolled state-off-value=\"0.5\"/>");
    // A state set by code is written inside a gesture just as a click is. The button then shows
    // what the parameter reads back, not what was asked for.
    half->SetToggleState(false);
    EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", "set 0.5 notify", "end"}));
    EXPECT_TRUE(half->GetToggleState());

    // The same state twice is one gesture; a click during MIDI learn neither toggles nor writes.
    mParameter = controltest::Parameter();
    const auto plain = Make("<buttoncontrolled/>");
    plain->SetToggleState(true);
    plain->SetToggleState(true);
    EXPECT_EQ(mParameter.mJournal, (std::vector<std::string>{"begin", "set 1 notify", "end"}));
    plain->GetEntries().front().mMidi.mLearnShown = true;
    Click(*plain);
    // The button was on before the click, so a toggle would show as off; the three journal entries
    // are still those of the first SetToggleState.
    EXPECT_TRUE(plain->GetToggleState());
    EXPECT_EQ(mParameter.mJournal.size(), 3u);
}

// Built as the builder builds it (the parameter read before the component's own attributes), a
// button whose parameter is on shows its on text, and switching keeps both texts.
TEST_F(ButtonControlledTest, ABoundButtonBuiltOnShowsItsOnTextAndKeepsBoth)
{
    for (const float start : {0.0f, 1.0f})
    {
        mParameter = controltest::Parameter();
        mParameter.mValue = start;
        uitest::XmlFragment xml(
            "<buttoncontrolled x=\"0\" y=\"0\" w=\"20\" h=\"10\" text=\"SUSTAIN\" text-active=\"LOOP\"/>");
        // Make is not used because the component's own attributes have to be read between Create
        // and UpdateAfterChildrenLoading. With a start of 1 the button is already on when "text"
        // arrives, so SUSTAIN must be kept as the off text and not replace the LOOP on show.
        const ButtonToggleAttributes toggle = Button::GetToggleAttribute(xml.Node(), mContext);
        auto button = std::make_unique<ButtonControlled>("b", toggle.mToggle, &mGenerator, 3);
        button->setBounds(0, 0, 20, 10);
        button->Create(xml.Node(), "b", nullptr, mContext, toggle, ParametersAttributes());
        SmartComponent::GetSmartComponentAttribute(xml.Node(), button.get(), mContext);
        button->UpdateAfterChildrenLoading();
        button->mAlphaHitTestDisabled = true;
        const bool on = start > 0.5f;
        EXPECT_EQ(button->GetText(), on ? "LOOP" : "SUSTAIN") << start;
        // Two clicks lead to the other state and back, so each text is checked again after it has
        // been swapped out.
        Click(*button);
        EXPECT_EQ(button->GetText(), on ? "SUSTAIN" : "LOOP") << start;
        Click(*button);
        EXPECT_EQ(button->GetText(), on ? "LOOP" : "SUSTAIN") << start;
    }
}

// MIDI learn reaches a bound button as it reaches a knob: every press is told to the controller
// (a right click may start learn), and while learn is shown the button wears the learn tint.
TEST_F(ButtonControlledTest, PressesReachTheControllerAndLearnTintsTheButton)
{
    const auto button = Make("<buttoncontrolled/>");
    const juce::MouseEvent left = EventAt(*button, 1, 1);
    // JUCE mouse events cannot be changed once built, so the right press is a new event that
    // reuses the source and position of the left one.
    const juce::MouseEvent right(left.source, left.position, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier),
                                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, button.get(), button.get(), juce::Time(), left.position,
                                 juce::Time(), 1, false);
    button->mouseDown(left);
    button->mouseUp(left);
    // A reference into the button's own entry, so the changes below act on the button directly; it
    // is valid only while the button and that entry exist.
    Norvane::JuceNorvaneLib::MidiAssignable& midi = button->GetEntries().front().mMidi;
    midi.mAssignable = midi.mLearnShown = true;
    button->mouseDown(right);
    // One flag per press, true for the right button. The release in between adds none, so two
    // presses give two flags.
    EXPECT_EQ(mParameter.mPresses, (std::vector<bool>{false, true}));

    int managerStandIn = 0;
    // The address is that of an int and no manager object lives there. Code that runs from here to
    // the end of the test may test the pointer for null but must not call through it.
    midi.mManager = reinterpret_cast<Norvane::JuceNorvaneLib::IMidiAssignmentManager*>(&managerStandIn);
    midi.mParent = button.get();
    // Hover is off and the toggle state stays the same for both snapshots, so mLearnShown is the
    // one thing the test changes between them.
    button->mForcedHover = false;
    const juce::Image tinted = button->createComponentSnapshot(button->getLocalBounds(), true, 1.0f);
    midi.mLearnShown = false;
    const juce::Image plain = button->createComponentSnapshot(button->getLocalBounds(), true, 1.0f);
    const juce::Colour shown = tinted.getPixelAt(10, 5);
    const juce::Colour idle = plain.getPixelAt(10, 5);
    EXPECT_NE(shown.getARGB(), idle.getARGB());
    EXPECT_GT(shown.getBlue(), idle.getBlue()); // blue violet laid over the button
}

TEST_F(ButtonControlledTest, TheOnStateFadesForTheResetTimeThenGoesOff)
{
    mParameter.mValue = 1.0f;
    const auto button = Make("<buttoncontrolled automatic-reset-ms=\"100\"/>");
    ASSERT_TRUE(button->GetToggleState());
    mParameter.mValue = 0.0f;
    // The parameter is off now, but with a reset time the view stays on and starts the timer
    // instead of switching.
    button->UpdateViewFromModel(3);
    EXPECT_TRUE(button->GetToggleState());
    EXPECT_TRUE(button->GetResetTimer().isTimerRunning());
    std::vector<float> alphas;
    // The limit of 20 ends the loop if the button never goes off; the size check below then fails
    // instead of the test hanging.
    while (button->GetToggleState() && alphas.size() < 20)
    {
        // The tick is called by hand, so the fade is checked without waiting for real time.
        button->ResetTick();
        alphas.push_back(button->getAlpha());
    }
    // With 100 ms the first tick leaves an alpha of 0.9 and the fifth 0.5. The sixth switches the
    // button off and restores full opacity, so that the off state is not drawn faded.
    ASSERT_EQ(alphas.size(), 6u);
    EXPECT_NEAR(alphas[0], 0.9f, 0.01f);
    EXPECT_NEAR(alphas[4], 0.5f, 0.01f);
    EXPECT_EQ(alphas[5], 1.0f); // off, and opaque again
    EXPECT_TRUE(mParameter.mJournal.empty());

    // An exception while the timer switches the button off stays inside the timer.
    mParameter.mValue = 1.0f;
    // Built while the parameter is on, so there is an on state to end. With 10 ms a single tick is
    // enough to switch it off.
    const auto throwing = Make("<buttoncontrolled automatic-reset-ms=\"10\"/>");
    mParameter.mValue = 0.0f;
    throwing->UpdateViewFromModel(3);
    Recorder recorder;
    recorder.mThrowOnToggle = true;
    // Added after the parameter change, so the toggle that throws is the one made by the tick.
    throwing->AddListener(&recorder);
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(throwing->ResetTick());
    EXPECT_TRUE(HasMessage(log, "Exception in timerCallback of component b: listener failed"));
    throwing->RemoveListener(&recorder);

    // Without a reset time the view goes off at once.
    mParameter.mValue = 1.0f;
    const auto plain = Make("<buttoncontrolled/>");
    mParameter.mValue = 0.0f;
    plain->UpdateViewFromModel(3);
    EXPECT_FALSE(plain->GetToggleState());
}

// A parameter notification may reach a controller until it is gone: the controllers go while the
// button is still whole, never while only its binding part is left.
TEST_F(ButtonControlledTest, ItsControllersGoWhileTheButtonIsWhole)
{
    bool whole = false;
    // The callback is handed the widget through its binding interface at the moment its controller
    // goes, and tests what kind of object is left.
    mParameter.mOnControllerGone = [&](Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled* inWidget) {
        // During destruction an object's dynamic type shrinks to the base whose destructor is
        // running. The cast finds a ButtonControlled only until that class's own destructor has
        // finished, and gives null once just the bases are left.
        whole = dynamic_cast<ButtonControlled*>(inWidget) != nullptr;
    };
    // The temporary pointer is reset at once, so the whole destruction is over before the flag is
    // read.
    Make("<buttoncontrolled/>").reset();
    EXPECT_TRUE(whole);
    // The callback holds a reference to the local "whole", while the parameter belongs to the
    // fixture and lives longer. It is cleared so that it cannot write to a variable that has gone.
    mParameter.mOnControllerGone = nullptr;
}

TEST_F(ButtonControlledTest, AttributeErrorsNameTheButton)
{
    // Set before the builds, because the discrete attributes are checked against the parameter's
    // item count.
    mParameter.mItems = 4;
    EXPECT_EQ(Error("<buttoncontrolled state-on-value=\"1\" state-on-discrete-value=\"1\"/>"),
              "buttoncontrolled b: state-on-value and state-on-discrete-value are exclusive.");
    // Items count from 0, so a parameter with 4 items accepts 0 to 3, and 4 is the first number
    // refused.
    EXPECT_EQ(Error("<buttoncontrolled state-on-discrete-value=\"4\"/>"),
              "buttoncontrolled b: using state-on-discrete-value=\"4\" but param has 4 discrete values.");
    // The edge of the range: a single item makes the divisor items - 1 zero, and item 0 must still
    // be accepted.
    mParameter.mItems = 1;
    EXPECT_EQ(Error("<buttoncontrolled state-on-discrete-value=\"0\"/>"), "no error");
    // No items means a continuous parameter, for which an item number has no meaning, so both the
    // on and the off attribute are refused.
    mParameter.mItems = 0;
    EXPECT_EQ(Error("<buttoncontrolled state-on-discrete-value=\"1\"/>"),
              "buttoncontrolled b: can't use state-on-discrete-value with non-discrete parameter.Drive");
    EXPECT_EQ(Error("<buttoncontrolled state-off-discrete-value=\"1\"/>"),
              "buttoncontrolled b: can't use state-off-discrete-value with non-discrete parameter Drive");
}

} // namespace
