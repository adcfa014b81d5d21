// The combo box: its three numberings (item index, display position, normalised value), the popup
// it builds and the choice it applies, its texts and signals, its XML errors, and the popup's modal
// loop under a display.
#include "BoundControlTestSupport.h"
#include "ControlTestSupport.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "widgets/Combobox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A combo box whose popup answers what the test says, and records the menu it was given as
// "id text" lines (marks: "+" ticked, "-" disabled, "#" section header, "> title" sub-menu).
class TestCombobox : public Combobox
{
public:
    using Combobox::Combobox;

    std::function<int()> mChoice = [] { return 0; };
    std::vector<std::string> mShownMenu;

protected:
    int RunPopupMenu(juce::PopupMenu& ioMenu, const juce::PopupMenu::Options&) override
    {
        mShownMenu.clear();
        Record(ioMenu, "");
        return mChoice();
    }

private:
    void Record(const juce::PopupMenu& inMenu, const std::string& inIndent)
    {
        for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
        {
            const juce::PopupMenu::Item& item = it.getItem();
            const std::string text = item.text.toStdString();
            if (item.isSectionHeader)
                mShownMenu.push_back(inIndent + "# " + text);
            else if (item.subMenu)
            {
                mShownMenu.push_back(inIndent + "> " + text);
                Record(*item.subMenu, inIndent + "  ");
            }
            else
                mShownMenu.push_back(inIndent + std::to_string(item.itemID) + " " + text + (item.isTicked ? " +" : "") +
                                     (item.isEnabled ? "" : " -"));
        }
    }
};

const std::vector<std::string> kWaves = {"Sine", "Square", "Sawtooth", "Noise"};

class ComboboxTest : public ::testing::Test
{
protected:
    ComboboxTest()
    {
        uitest::EnsureJuceGui();
        Param().mItems = kWaves;
        Param().mName = "Wave";
    }

    boundtest::Parameter& Param() { return mGenerator.mParameters[1]; }

    // A combo box bound to parameter 1 with the element's attributes applied.
    std::unique_ptr<TestCombobox> Make(const std::string& inElement = "<combobox/>")
    {
        uitest::XmlFragment xml(inElement);
        auto box = std::make_unique<TestCombobox>("Wave Box", &mGenerator, 1);
        box->setBounds(0, 0, 120, 24);
        box->SetComboboxAttributes(xml.Node(), mContext, DUI::ParametersAttributes(), nullptr);
        return box;
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

// Reading divides [0, 1] into equal intervals; writing puts item k at k / (n - 1).
TEST_F(ComboboxTest, ItemIndicesAndNormalisedValues)
{
    const struct
    {
        float mValue;
        int mItem;
        const char* mText;
    } reads[] = {{0.5f, 2, "Sawtooth"}, {1.0f, 3, "Noise"}, {0.49f, 1, "Square"}, {0.0f, 0, "Sine"}, {-0.5f, 0, "Sine"}};
    for (const auto& c : reads)
    {
        Param().mValue = c.mValue;
        auto box = Make();
        EXPECT_EQ(box->GetParamIdxDisplayed(), c.mItem) << c.mValue;
        EXPECT_EQ(box->GetText(), c.mText) << c.mValue;
    }

    const struct
    {
        int mChoice;
        float mWritten;
    } writes[] = {{4, 1.0f}, {2, 0.33333334f}, {3, 0.6666667f}};
    for (const auto& c : writes)
    {
        Param().mValue = 0.0f;
        Param().mWrites.clear();
        auto box = Make();
        box->mChoice = [&] { return c.mChoice; };
        box->ShowPopup();
        ASSERT_EQ(Param().mWrites.size(), 1u) << c.mChoice;
        EXPECT_FLOAT_EQ(Param().mWrites[0], c.mWritten) << c.mChoice;
    }

    // A parameter with one item: every choice writes 0.
    Param().mItems = {"Only"};
    Param().mValue = 0.7f;
    Param().mWrites.clear();
    auto single = Make();
    single->mChoice = [] { return 1; };
    single->ShowPopup();
    EXPECT_EQ(Param().mWrites, std::vector<float>{0.0f});
}

// The popup's entries follow the display order, the exclusions, the disabled items and the
// sub-menus; "SetNextItem" and "SetPreviousItem" step over the display positions.
TEST_F(ComboboxTest, DisplayOrderExclusionsSubMenusAndStepping)
{
    const struct
    {
        const char* mElement;
        float mValue;
        std::vector<std::string> mMenu;
    } cases[] = {
        {"<combobox/>", 0.3f, {"# Wave", "1 Sine", "2 Square +", "3 Sawtooth", "4 Noise"}},
        // Item 1 is current but not shown: nothing is ticked.
        {"<combobox display-order=\"2_0\" header-name=\"Shape\"/>", 0.3f, {"# Shape", "1 Sawtooth", "2 Sine"}},
        {"<combobox exclude-elements=\"Square\" disable-elements=\"Sawtooth\" header=\"0\"/>", 0.0f,
         {"1 Sine +", "2 Sawtooth -", "3 Noise"}},
        // The current entry stays enabled even when its item is disabled.
        {"<combobox disable-elements=\"Sine,Noise\" header=\"0\"/>", 0.0f, {"1 Sine +", "2 Square", "3 Sawtooth", "4 Noise -"}},
        {"<combobox display-order=\"0_1\" header=\"0\"><submenu title=\"More\" display-order=\"2_3\"/>"
         "<submenu title=\"Skipped\"/></combobox>",
         1.0f, {"1 Sine", "2 Square", "> More", "  3 Sawtooth", "  4 Noise +"}},
    };
    for (const auto& c : cases)
    {
        Param().mValue = c.mValue;
        auto box = Make(c.mElement);
        box->ShowPopup();
        EXPECT_EQ(box->mShownMenu, c.mMenu) << c.mElement;
    }

    // Order 2_0 with item 1 current: the next item is item 2, then item 0, then item 2 again.
    Param().mValue = 0.3f;
    auto box = Make("<combobox display-order=\"2_0\"/>");
    EXPECT_EQ(box->GetDisplayValue(), -1);
    std::vector<float> values;
    for (const char* slot : {"SetNextItem", "SetNextItem", "SetNextItem", "SetPreviousItem", "SetPreviousItem"})
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(box->GetSlot(slot, entry));
        boost::any_cast<std::function<void()>>(entry.mValue)();
        values.push_back(Param().mValue);
    }
    EXPECT_EQ(values, (std::vector<float>{0.6666667f, 0.0f, 0.6666667f, 0.0f, 0.6666667f}));
    EXPECT_EQ(Param().mGestures.size(), 10u) << "each step is one edit gesture";
}

// With every item excluded there is no display position: stepping does nothing (it used to take
// the position modulo zero).
TEST_F(ComboboxTest, SteppingWithEveryItemExcludedDoesNothing)
{
    Param().mValue = 0.5f;
    auto box = Make("<combobox exclude-elements=\"Sine,Square,Sawtooth,Noise\"/>");
    EXPECT_EQ(box->GetDisplayedCount(), 0);
    box->SetNextItem();
    box->SetPreviousItem();
    EXPECT_TRUE(Param().mWrites.empty());
    EXPECT_TRUE(Param().mGestures.empty());
    EXPECT_EQ(box->GetDisplayValue(), -1);
    EXPECT_EQ(box->GetParamIdxDisplayed(), -1);
}

TEST_F(ComboboxTest, MalformedElementsStopTheBuildWithTheirMessages)
{
    const struct
    {
        const char* mElement;
        const char* mMessage;
    } cases[] = {
        {"<combobox display-order=\"0_1_2_3_4\"/>",
         "display-order 0_1_2_3_4 attribute on component Wave Box not well formed (idxVstX_idxVstY_...)"},
        {"<combobox display-order=\"0_7\"/>", "display-order attribute on component Wave Box out of order for indexParam 7"},
        {"<combobox display-order=\"0_x\"/>", "is not a decimal integer"},
        {"<combobox display-order=\"0\" exclude-elements=\"Sine\"/>",
         "Wave Box: display-order and exclude-elements are not compatible"},
        {"<combobox exclude-elements=\"Triangle\"/>", "Wave Box: exclude-elements: 'Triangle' not found in text array."},
        {"<combobox disable-elements=\"Sine,Pulse\"/>", "Wave Box: disable-elements: 'Pulse' not found in text array."},
        {"<combobox display-order=\"0_1\"><submenu title=\"A\" display-order=\"2_3\"/>"
         "<submenu title=\"B\" display-order=\"1\"/></combobox>",
         "display-order 1 attribute on component Wave Box out of order for indexParam 4"},
        {"<combobox display-drop-down=\"0\"/>", "Attribute (drop-down-color) required not defined"},
    };
    for (const auto& c : cases)
    {
        try
        {
            Make(c.mElement);
            ADD_FAILURE() << c.mElement << " was accepted";
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.mMessage), std::string::npos) << c.mElement << ": " << e.what();
        }
    }
    // A parameter without items cannot be bound.
    Param().mItems.clear();
    EXPECT_THROW(Make(), std::exception);
}

// The shown text: cut to "nb-char-max", renamed by "SetItemText", or always the default text.
// "TextChanged" carries the shown item text twice when it changes (the shown text's own signal,
// then the item's), and "ClickOnItemString" the shown text.
// The drop-down arrow is drawn, whole, in the square at the right end.
TEST_F(ComboboxTest, TheDropDownArrowIsDrawnInItsSquare)
{
    controltest::InstallIconFont();
    auto box = Make("<combobox display-drop-down=\"1\" drop-down-color=\"ffff0000\"/>");
    const juce::Image picture = box->createComponentSnapshot(box->getLocalBounds());
    int red = 0;
    int outside = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const juce::Colour c = picture.getPixelAt(x, y);
            if (c.getRed() > 128 && c.getGreen() < 64 && c.getBlue() < 64 && c.getAlpha() > 128)
                ++(x >= box->getWidth() - box->getHeight() ? red : outside);
        }
    EXPECT_GT(red, 10) << "the arrow";
    EXPECT_EQ(outside, 0);
}

TEST_F(ComboboxTest, TextsAndTheSignalsThatCarryThem)
{
    Param().mValue = 0.6f; // Sawtooth
    auto cut = Make("<combobox nb-char-max=\"3\"/>");
    uitest::SignalRecorder cutSignals({}, {"SwitchIdx"}, {"TextChanged"});
    cutSignals.Listen(*cut, {"SwitchIdx", "TextChanged"});
    cut->UpdateTextValue();
    EXPECT_EQ(cut->GetText(), "Saw");
    EXPECT_EQ(cutSignals.mEvents, (std::vector<std::string>{"TextChanged(Saw)", "TextChanged(Saw)", "SwitchIdx(2)"}));
    cut->ShowPopup();
    EXPECT_EQ(cut->mShownMenu[3], "3 Sawtooth +") << "the popup keeps the whole text";

    auto renamed = Make();
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(renamed->GetSlot("SetItemText", entry));
    boost::any_cast<std::function<void(const std::string&, int)>>(entry.mValue)("Saw Up", 2);
    EXPECT_EQ(renamed->GetText(), "Saw Up");
    renamed->ShowPopup();
    EXPECT_EQ(renamed->mShownMenu[3], "3 Saw Up +");

    auto fixed = Make("<combobox default-text=\"Wave\"/>");
    uitest::SignalRecorder fixedSignals({}, {"ClickOnItem"}, {"ClickOnItemString"});
    fixedSignals.Listen(*fixed, {"ClickOnItem", "ClickOnItemString"});
    fixed->mChoice = [] { return 1; };
    fixed->ShowPopup();
    EXPECT_EQ(fixed->GetText(), "Wave");
    EXPECT_FLOAT_EQ(Param().mValue, 0.0f);
    EXPECT_EQ(fixedSignals.mEvents, (std::vector<std::string>{"ClickOnItem(0)", "ClickOnItemString(Wave)"}));
}

// Choosing the current entry writes nothing unless "force-notify-param" says so; with
// "update-selected-text" off a parameter change moves neither the tick nor the text.
TEST_F(ComboboxTest, ChoicesOfTheCurrentEntryAndFrozenSelection)
{
    for (const bool force : {false, true})
    {
        Param().mValue = 1.0f / 3.0f;
        Param().mWrites.clear();
        auto box = Make(force ? "<combobox force-notify-param=\"1\"/>" : "<combobox/>");
        uitest::SignalRecorder signals({}, {"ClickOnItem"});
        signals.Listen(*box, {"ClickOnItem"});
        box->mChoice = [] { return 2; };
        box->ShowPopup();
        EXPECT_EQ(Param().mWrites.size(), force ? 1u : 0u) << force;
        EXPECT_EQ(signals.mEvents, std::vector<std::string>{"ClickOnItem(1)"}) << force;
    }

    Param().mValue = 0.0f;
    auto frozen = Make("<combobox update-selected-text=\"0\"/>");
    Param().mValue = 1.0f;
    frozen->UpdateViewFromModel(1);
    EXPECT_EQ(frozen->GetText(), "Sine");
    EXPECT_EQ(frozen->GetDisplayValue(), 0);
    frozen->mChoice = [] { return 3; };
    frozen->ShowPopup();
    EXPECT_EQ(frozen->GetDisplayValue(), 2) << "a choice moves the tick";
    EXPECT_EQ(frozen->GetText(), "Sine") << "but not the text";
}

// The parameter may change while the popup's modal loop runs: the choice applies to the state
// current when the popup returns.
TEST_F(ComboboxTest, TheParameterMayChangeWhileThePopupIsOpen)
{
    Param().mValue = 0.0f;
    auto box = Make("<combobox display-order=\"3_2_1_0\"/>");
    box->mChoice = [&] {
        // The host moves the parameter during the loop; the controller redraws the box.
        Param().mValue = 1.0f;
        box->UpdateViewFromModel(1);
        EXPECT_EQ(box->GetText(), "Noise");
        return 3; // "Square"
    };
    box->ShowPopup();
    EXPECT_FLOAT_EQ(Param().mValue, 1.0f / 3.0f);
    EXPECT_EQ(box->GetText(), "Square");
    EXPECT_EQ(box->GetDisplayValue(), 2);
}

// A press is told to the parameter's controller (which starts MIDI learn on a right click, or makes
// the parameter the target); while learn or a mapping mode shows, the press was for that and the
// popup stays closed.
TEST_F(ComboboxTest, APressDuringLearnOrAMappingModeOpensNoPopup)
{
    enum Shown
    {
        kNothing,
        kLearn,
        kMapAssign,
        kMacroAssign,
        kLearnStartedByThePress,
    };
    const struct
    {
        Shown mShown;
        bool mRightButton;
        bool mPopup;
    } cases[] = {
        {kNothing, false, true},     {kLearn, false, false},      {kMapAssign, false, false},
        {kMacroAssign, false, false}, {kLearnStartedByThePress, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mShown);
        auto box = Make();
        int popups = 0;
        box->mChoice = [&] {
            ++popups;
            return 0;
        };
        MidiAssignable& midi = box->GetEntries().front().mMidi;
        midi.mLearnShown = c.mShown == kLearn;
        midi.mMapAssignShown = c.mShown == kMapAssign;
        midi.mMacroAssignShown = c.mShown == kMacroAssign;
        Param().mPresses.clear();
        Param().mOnPress = [&] { midi.mLearnShown = midi.mLearnShown || c.mShown == kLearnStartedByThePress; };
        const juce::ModifierKeys button =
            c.mRightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        box->mouseDown(uitest::EventAt(*box, 5.0f, 5.0f, button));
        EXPECT_EQ(Param().mPresses, std::vector<bool>{c.mRightButton});
        EXPECT_EQ(popups, c.mPopup ? 1 : 0);
    }
    Param().mOnPress = nullptr;
}

// What throws inside the box's mouse handler or popup is logged, never passed on to JUCE.
TEST_F(ComboboxTest, ExceptionsInsideItsHandlersAreLogged)
{
    auto box = Make();
    box->mChoice = []() -> int { throw std::runtime_error("menu broke"); };
    LogCapture log("gui error\n");
    EXPECT_NO_THROW(box->mouseDown(uitest::EventAt(*box, 5.0f, 5.0f)));
    Param().mOnRead = [] { throw std::runtime_error("items broke"); };
    EXPECT_NO_THROW(box->mouseDown(uitest::EventAt(*box, 5.0f, 5.0f)));
    ASSERT_EQ(log.mMessages.size(), 2u);
    EXPECT_NE(log.mMessages[0].find("menu broke"), std::string::npos) << log.mMessages[0];
    EXPECT_NE(log.mMessages[1].find("items broke"), std::string::npos) << log.mMessages[1];
}

// Under a display: a click on the box, given to its window as the display gives it, opens JUCE's
// popup menu in its modal loop; the parameter changes meanwhile, and the entry picked with the
// keyboard is written. The pointer starts over the box, where a click leaves it.
TEST(ComboboxDisplay, APopupChoiceUnderTheModalLoopWritesTheParameter)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    boundtest::Generator generator;
    boundtest::Parameter& param = generator.mParameters[1];
    param.mItems = kWaves;
    param.mValue = 0.0f;
    juce::Component window;
    uitest::ShowOnDesktop(window, 200, 100);
    Combobox box("Wave Box", &generator, 1);
    box.setBounds(10, 10, 120, 24);
    window.addAndMakeVisible(box);
    juce::ComponentPeer* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    // Where a click leaves the keyboard focus under a window manager (Xvfb runs none).
    peer->grabFocus();
    const juce::Point<float> onBox(20.0f, 20.0f);
    juce::Desktop::setMousePosition(window.localPointToGlobal(onBox.toInt()));
    const auto send = [&](juce::ModifierKeys inButtons) {
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, onBox, inButtons, 0.0f, 0.0f,
                               juce::Time::currentTimeMillis());
    };

    bool sawPopup = false;
    bool sawMove = false;
    // Runs inside the modal loop once the menu window shows: the button comes up, the parameter
    // moves, then the third entry is picked with the keyboard.
    uitest::WhenModalShows([&](juce::Component& ioMenu) {
        sawPopup = true;
        send({});
        param.mValue = 1.0f;
        box.UpdateViewFromModel(1);
        sawMove = box.GetText() == "Noise";
        for (int i = 0; i < 3; ++i)
            ioMenu.keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        ioMenu.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    });
    send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));

    EXPECT_TRUE(sawPopup);
    EXPECT_TRUE(sawMove);
    ASSERT_FALSE(param.mWrites.empty());
    EXPECT_FLOAT_EQ(param.mWrites.back(), 2.0f / 3.0f);
    EXPECT_EQ(box.GetText(), "Sawtooth");
    window.removeFromDesktop();
}
