// Guided tutorials: the definition files read into steps, a tutorial shown step by step on its
// overlay (zones, texts, conditions, values sent to slots), a failing step that closes the overlay,
// the first-start question, and the overlay's frame drawn from a copy.
#include "BindingTestSupport.h"
#include "CException.h"
#include "FactoryTestSupport.h"
#include "GUIActions/TutoFocusComp.h"
#include "GUIActions/TutorialAction.h"
#include "LogCapture.h"
#include "MessagePopupTestSupport.h"
#include "Preset/IPresetManager.h"
#include "Resources.h"
#include "SavePopupTestSupport.h"
#include "TestFiles.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <functional>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using ui::TutorialAction;

namespace {

// Both sets before the first screen are gathered into step one: p1, p3 and p4 plus the value sent
// to Knob2. The set after the skipped pair goes to screen Two, and set_on_close is held outside
// the steps, so the file reads as two steps. "SetToMappedX" and "Other" are near misses of the
// SetToMapped prefix, and "p1 again" has no colon, so it sets no value.
const char* const kIntro = R"(<rootnode>
  <loadpreset path="Factory/Intro"/>
  <set><multiple_params param="p1" title="SetToMapped:0.25"/></set>
  <set>
    <multiple_params param="p3" title="SetToMapped:2"/>
    <multiple_params param="p4" title="SetToMappedX:0.5"/>
    <signal dest="Knob2" slot="DisplayBorder" value="1"/>
  </set>
  <screen title="One" text="First" focus="Knob1" cond="mouseClick" force-to-next="0"/>
  <set skip="1"><multiple_params param="p2" title="x:0.9"/></set>
  <screen skip="1" title="Skipped" text="never"/>
  <set><multiple_params param="p2" title="Other:0.5"/><multiple_params param="p1" title="p1 again"/></set>
  <screen title="Two" text="Second" listeners="Knob2;Nobody;Knob3" split-zones="1" cond="next" x="12.9" y="-1"/>
  <set_on_close><multiple_params param="p2" title="End:0.1"/></set_on_close>
</rootnode>)";

// Step one can only be met by a change of p5 and then waits 300 ms. Step two pairs a mouse
// condition with a parameter. Step three has an empty cond, which must read as no condition at
// all.
const char* const kParamStep = R"(<rootnode>
  <screen title="Turn" text="Turn it" focus="Knob1" param="p5" cond="paramChangedOnly" force-to-next="" waiting-time="300"/>
  <screen title="Mouse" text="Press" focus="Knob1" param="p5" cond="mouseDown"/>
  <screen title="Last" text="Done" cond=""/>
</rootnode>)";

// The first step is valid so that the overlay really opens; the second focuses a component that
// kGui does not declare, so the failure comes while advancing and not at the start.
const char* const kBroken = R"(<rootnode>
  <screen title="Ok" text="fine" focus="Knob1" cond="next"/>
  <screen title="Gone" text="missing" focus="Missing"/>
</rootnode>)";

// Two refused sends come before two good ones, which shows that a refusal does not stop the rest.
// For the (int, int) slot the value is split at the bar, so "4|5" gives 4 and 5, while the string
// slot gets "a|b" whole.
const char* const kSends = R"(<rootnode>
  <set>
    <signal dest="Wire" slot="TakeIntInt" value="4"/>
    <signal dest="Wire" slot="TakeIntInt" value="4|x"/>
    <signal dest="Wire" slot="TakeIntInt" value="4|5"/>
    <signal dest="Wire" slot="TakeString" value="a|b"/>
  </set>
  <screen title="S" text="s" cond="next"/>
</rootnode>)";

// A step that waits for a signal between two "next" steps.
const char* const kSignals = R"(<rootnode>
  <screen title="S0" text="a" focus="Knob1" cond="next"/>
  <screen title="S1" text="b" focus="Knob1" cond="signal" src="Knob2" signal="MouseUpVoid"/>
  <screen title="S2" text="c" cond="next"/>
  <screen title="S3" text="d" cond="next"/>
</rootnode>)";

// The order of the tuto elements fixes the index given to StartTutorial: 0 Intro, 1 Params, 2
// Broken, 3 Sends, 4 Absent, 5 Signals. A new one belongs at the end, or the numbers in the tests
// shift. No file is written for Absent, on purpose. The overlay covers the whole 800 x 600 root,
// so its coordinates and the root's are the same.
const std::string kGui = std::string("<rootnode><components>") + popuptest::kMessagePopupComponent + R"(
  <message-popup title="First Start MessagePopup" x="0" y="0" w="300" h="160" hide="1">
    <button title="First Start MessagePopup Title" x="10" y="10" w="280" h="30" />
    <label title="First Start MessagePopup Message" x="10" y="50" w="280" h="60" />
    <button title="First Start MessagePopup Buttons 2" x="100" y="120" w="90" h="30" />
    <button title="First Start MessagePopup Buttons 1" x="200" y="120" w="90" h="30" />
  </message-popup>
  <label title="Knob1" x="20" y="20" w="40" h="40"/>
  <label title="Knob2" x="100" y="20" w="40" h="40"/>
  <label title="Knob3" x="200" y="20" w="40" h="40"/>
  <tuto_focus_component title="tuto" x="0" y="0" w="800" h="600" hide="1">
    <smartcomponent title="tuto_OpenGLSmartComp" x="0" y="400" w="200" h="100">
      <smartcomponent title="tuto_TextBox" x="0" y="0" w="200" h="100">
        <label title="tuto_TextBox_Title" x="0" y="0" w="200" h="20"/>
        <label title="tuto_TextBox_Text" x="0" y="20" w="200" h="40"/>
        <label title="tuto_TextBox_Steps" x="0" y="60" w="40" h="20"/>
        <button title="tuto_TextBox_Restart" x="40" y="70" w="50" h="30" text="Restart" monostable="1"/>
        <button title="tuto_TextBox_Close" x="90" y="70" w="50" h="30" text="Quit" monostable="1"/>
        <button title="tuto_TextBox_Next" x="140" y="70" w="50" h="30" text="Next" monostable="1"/>
      </smartcomponent>
    </smartcomponent>
  </tuto_focus_component>
</components>
<actions>
  <tuto_action title="TutorialAction" launch-first-time="1">
    <tuto name="Intro" path="tutorials/intro.xml"/>
    <tuto name="Params" path="tutorials/params.xml"/>
    <tuto name="Broken" path="tutorials/broken.xml"/>
    <tuto name="Sends" path="tutorials/sends.xml"/>
    <tuto name="Absent" path="tutorials/absent.xml"/>
    <tuto name="Signals" path="tutorials/signals.xml"/>
  </tuto_action>
</actions></rootnode>)";

// Preferences and the modified mark.
class Presets : public ui::IPresetManager
{
public:
    // A name that was never stored gives false and leaves outValue as it was. That is how a first
    // start differs from a stored 0.
    bool GetGuiValue(const std::string& inName, float& outValue) override
    {
        const auto found = mValues.find(inName);
        if (found == mValues.end())
            return false;
        outValue = found->second;
        return true;
    }
    void SetGuiValue(const std::string& inName, float inValue) override { mValues[inName] = inValue; }
    std::map<std::string, float> mValues;
};

// Stub controllers for every parameter (the tutorials' ones included): p3 has five items.
class Builder : public factorytest::TestBuilder
{
public:
    using TestBuilder::TestBuilder;
    // The same parameter can be given several controllers, one for each call. Five items for p3
    // make its mapped value 2 come out as 2 / (5 - 1) = 0.5; the other parameters have no items
    // and take their value as it is.
    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled*) override
    {
        auto controller = std::make_unique<bindingtest::StubController>(inParamId);
        controller->mItems = inParamId == 3 ? 5 : 0;
        // The raw pointer is noted before the return hands ownership to the caller.
        mControllers.emplace(inParamId, controller.get());
        return controller;
    }
    // The first controller of the parameter: the one the tutorial writes through.
    float Value(int32_t inParamId) { return mControllers.find(inParamId)->second->mValue; }
    // Not owned: an entry is usable only while the controller handed out for it lives. Value()
    // reads through this map, so it needs a parameter whose controller has already been created.
    std::multimap<int32_t, bindingtest::StubController*> mControllers;
};

// A component with an (int, int) and a string slot, recording what they take.
class Wire : public DUI::SmartComponent
{
public:
    Wire() : SmartComponent("Wire")
    {
        // The declared signature decides how the text of a signal element is converted, here into
        // two numbers. The lambda writes to this object, so the Wire must outlive the sends.
        RegisterSlot<void(int, int)>("TakeIntInt", [this](int a, int b) {
            mTaken.push_back(std::to_string(a) + "," + std::to_string(b));
        });
        RegisterSlot<void(const std::string&)>("TakeString", [this](const std::string& a) { mTaken.push_back(a); });
    }
    // Kept in order of arrival; a refused send leaves no entry.
    std::vector<std::string> mTaken;
};

// A whole GUI with its tutorial action, built from files written to a temporary folder. It
// redirects the shared Resources instance to that folder and puts the old one back at the end. The
// folder is named after the process only, so just one Tour may be alive at a time: a second would
// share the files, and the first one destroyed would delete them.
struct Tour
{
    // inStored: the first-start preference as stored before the GUI is built (none when negative).
    explicit Tour(float inStored = -1.0f)
    {
        // Must be in place before BuildUI, which reads the preference and may ask the first-start
        // question. When negative, the key stays absent and GetGuiValue answers false.
        if (inStored >= 0.0f)
            mPresets.mValues["StartTutoOnLaunch"] = inStored;
        uitest::EnsureJuceGui();
        // Read before the folder is replaced below, since the destructor needs it to restore the
        // shared instance.
        mPrevious = Norvane::Resources::GetInstance()->GetResourcesFolder();
        // The process id keeps test processes running side by side out of each other's files.
        mFolder = std::filesystem::temp_directory_path() / ("brisquel-tutorials-" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder / "tutorials");
        testsupport::WriteFile(mFolder / "tutorials/intro.xml", kIntro);
        testsupport::WriteFile(mFolder / "tutorials/params.xml", kParamStep);
        testsupport::WriteFile(mFolder / "tutorials/broken.xml", kBroken);
        testsupport::WriteFile(mFolder / "tutorials/sends.xml", kSends);
        testsupport::WriteFile(mFolder / "tutorials/signals.xml", kSignals);
        testsupport::WriteFile(mFolder / "tuto_gui.xml", kGui);
        // Has to come before BuildUI: the tuto elements give relative paths, which are resolved
        // against this folder, so "tutorials/intro.xml" becomes a file of mFolder.
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string());
        mRoot.setBounds(0, 0, 800, 600);
        mBuilder = std::make_unique<Builder>(&mRoot, 0, &mPresets);
        mBuilt = mBuilder->BuildUI((mFolder / "tuto_gui.xml").string(), "", false);
        // Wire is no element of kGui, so it is entered by hand under the name that the signal
        // elements of kSends use as their dest. This has to happen before tutorial 3 starts.
        mBuilder->GetContext().mComponents["Wire"] = &mWire;
        // If the build failed before the action was made, the lookup inserts an empty entry, its
        // pointer is null, and the cast gives null too.
        mAction = dynamic_cast<TutorialAction*>(mBuilder->GetContext().mActions["TutorialAction"].get());
        mOverlay = mAction ? mAction->GetOverlay() : nullptr;
        // An overlay can only come from an action, so a true mBuilt means that both mAction and
        // mOverlay are set. The tests assert it first and then use the two without checking.
        mBuilt = mBuilt && mOverlay;
        if (!mAction)
            return;
        // Connected after the build, so mEvents holds only what is emitted from here on; the first
        // start in a test is its first entry.
        DUI::SignalConnector(mAction, &mRecorder).Connect("TutoLaunched", "TutoLaunched");
        DUI::SignalConnector(mAction, &mPresetSlot).Connect("LoadPreset", "Load");
    }
    ~Tour()
    {
        // The builder goes first, by hand. mRecorder and mPresetSlot are declared after it, so by
        // default they would be destroyed before it, while the action connected to them was still
        // there.
        mBuilder.reset();
        Norvane::Resources::GetInstance()->SetResourcesFolder(mPrevious);
        // The overload taking an error code does not throw, as an exception leaving a destructor
        // would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    DUI::SmartComponent* Find(const std::string& inName) { return mBuilder->FindComponent(inName); }
    // The overlay's three texts in one string, such as "One | First | 1/2", so that one comparison
    // covers the title, the text and the step count. Needs a Tour that was built.
    std::string Texts()
    {
        return mOverlay->GetTitleComponent()->GetText() + " | " + mOverlay->GetTextComponent()->GetText() + " | " +
               mOverlay->GetSteps()->GetText();
    }

    // Takes the place of a preset loader: it notes the path asked for and loads nothing. The
    // signal's second argument is dropped.
    struct PresetSlot : DUI::Slots
    {
        PresetSlot()
        {
            RegisterSlot<void(const std::string&, int)>("Load", [this](const std::string& inPath, int) {
                mPaths.push_back(inPath);
            });
        }
        std::vector<std::string> mPaths;
    };

    std::filesystem::path mFolder;
    std::string mPrevious;
    Presets mPresets;
    Wire mWire;
    DUI::SmartComponent mRoot{"root"};
    std::unique_ptr<Builder> mBuilder;
    bool mBuilt = false;
    TutorialAction* mAction = nullptr;
    DUI::TutoFocusComp* mOverlay = nullptr;
    uitest::SignalRecorder mRecorder{{}, {"TutoLaunched"}};
    PresetSlot mPresetSlot;
};

} // namespace

TEST(TutorialFiles, SetsBelongToTheNextScreenAndSkippedElementsChangeNothing)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    ASSERT_NE(tour.mAction, nullptr);
    EXPECT_EQ(tour.mAction->GetTutorialNames(),
              (std::vector<std::string>{"Intro", "Params", "Broken", "Sends", "Absent", "Signals"}));
    const TutorialAction::Tutorial& intro = tour.mAction->GetTutorials()[0];
    // Normalised because the path is joined from a folder and a relative name; the comparison
    // should not depend on how they were joined.
    EXPECT_EQ(std::filesystem::path(intro.mPath).lexically_normal(), tour.mFolder / "tutorials/intro.xml");
    EXPECT_EQ(intro.mPresetPath, "Factory/Intro");
    ASSERT_EQ(intro.mSteps.size(), 2u);

    const TutorialAction::Step& first = intro.mSteps[0];
    // One setting from the first set and two from the second: p1, p3 and p4 in file order.
    ASSERT_EQ(first.mParamSettings.size(), 3u);
    EXPECT_EQ(first.mParamSettings[0].mParamId, 1);
    EXPECT_TRUE(first.mParamSettings[0].mSetToMapped);
    EXPECT_FLOAT_EQ(first.mParamSettings[0].mValue, 0.25f);
    EXPECT_TRUE(first.mParamSettings[1].mSetToMapped);
    EXPECT_FALSE(first.mParamSettings[2].mSetToMapped) << "the prefix must be exactly SetToMapped";
    EXPECT_FLOAT_EQ(first.mParamSettings[2].mValue, 0.5f);
    ASSERT_EQ(first.mSignalSends.size(), 1u);
    EXPECT_EQ(first.mSignalSends[0].mDest, "Knob2");
    EXPECT_EQ(first.mCond, TutorialAction::kMouseClick);
    EXPECT_TRUE(first.mForceToNext) << "force-to-next=\"0\" still forces";
    // The first screen gives no x, and -1 is what an absent position reads as.
    EXPECT_EQ(first.mX, -1);

    const TutorialAction::Step& second = intro.mSteps[1];
    ASSERT_EQ(second.mParamSettings.size(), 1u) << "the skipped set adds nothing; a title without colon only lists";
    EXPECT_EQ(second.mParamSettings[0].mParamId, 2);
    // The file says 12.9: a position is cut to a whole number, not rounded to 13.
    EXPECT_EQ(second.mX, 12);
    EXPECT_EQ(second.mY, -1);
    EXPECT_TRUE(second.mSplitZones);
    EXPECT_EQ(second.mCond, TutorialAction::kNext);
    ASSERT_EQ(intro.mOnClose.mParamSettings.size(), 1u);

    const TutorialAction::Tutorial& params = tour.mAction->GetTutorials()[1];
    EXPECT_EQ(params.mSteps[0].mParam, 5);
    EXPECT_EQ(params.mSteps[2].mCond, TutorialAction::kNone) << "an empty cond is no condition";
    EXPECT_TRUE(tour.mAction->GetTutorials()[4].mSteps.empty()) << "an unreadable file: listed, no steps";
    // The first-start preference took its default from "launch-first-time".
    EXPECT_EQ(tour.mPresets.mValues["StartTutoOnLaunch"], 1.0f);
}

TEST(TutorialFiles, AScreenWithoutTextOrASetParameterWithoutTitleIsRefused)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    context.mStrict = false;
    // Stands in for the parameter table: "p5" gives '5' - '0' = 5, and a name of another shape
    // gives -1. It handles a single digit only.
    context.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
        return inName.size() == 2 && inName[0] == 'p' ? inName[1] - '0' : -1;
    };
    const auto folder = std::filesystem::temp_directory_path() / ("brisquel-tutorial-errors-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* mFile;
        const char* mError;
    } cases[] = {
        {R"(<rootnode><screen title="t"/></rootnode>)", "Attribute (text) required not defined"},
        {R"(<rootnode><screen title="t" text="x" cond="signal" src="a"/></rootnode>)",
         "t: Attribute (signal) required not defined"},
        {R"(<rootnode><set><signal slot="s"/></set></rootnode>)", "set: Attribute (dest) required not defined"},
        {R"(<rootnode><set><multiple_params param="p1"/></set></rootnode>)",
         "set: every parameter of a tutorial step needs a title"},
    };
    for (const auto& entry : cases)
    {
        // The same file is overwritten for each case, so the result vectors are made anew inside
        // the loop as well.
        testsupport::WriteFile(folder / "t.xml", entry.mFile);
        std::vector<TutorialAction::Tutorial> tutorials;
        std::vector<int32_t> params;
        try
        {
            TutorialAction::GetTutosAndParams({{"t", (folder / "t.xml").string()}}, tutorials, params, context);
            ADD_FAILURE() << entry.mFile;
        }
        catch (const Norvane::CException& inError)
        {
            // rfind with position 0 can only match at the start, so this asks that the message
            // begins with the expected text and leaves its ending free. An exception of another
            // type is not caught here and fails the test.
            EXPECT_EQ(std::string(inError.what()).rfind(entry.mError, 0), 0u) << inError.what();
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(Tutorial, StepsShowOnTheOverlayAndAdvanceToTheClose)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    DUI::TutoFocusComp& overlay = *tour.mOverlay;
    EXPECT_FALSE(overlay.isVisible());

    tour.mAction->StartTutorial(0);
    EXPECT_EQ(tour.mRecorder.mEvents, (std::vector<std::string>{"TutoLaunched(1)"}));
    EXPECT_EQ(tour.mPresetSlot.mPaths, (std::vector<std::string>{"Factory/Intro"}));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.GetOwner(), tour.mAction);
    EXPECT_EQ(tour.Texts(), "One | First | 1/2");
    // The step's actions: mapped values through their parameters, a value sent to a slot.
    EXPECT_FLOAT_EQ(tour.mBuilder->Value(1), 0.25f);
    // p3 was given 2 and has five items, numbered 0 to 4, so 2 lies halfway. p4 lacks the exact
    // prefix and gets its 0.5 directly.
    EXPECT_FLOAT_EQ(tour.mBuilder->Value(3), 0.5f);
    EXPECT_FLOAT_EQ(tour.mBuilder->Value(4), 0.5f);
    EXPECT_TRUE(tour.Find("Knob2")->mBorder);
    // The focused knob is a hole: the mouse reaches it, nowhere else.
    EXPECT_FALSE(overlay.hitTest(30, 30));
    EXPECT_TRUE(overlay.hitTest(300, 300));
    EXPECT_FALSE(overlay.GetNext()->isVisible()) << "a click condition hides Next";
    // The bubble starts centred on the root.
    EXPECT_EQ(overlay.GetBubble()->getPosition(), juce::Point<int>(300, 250));

    // Reports the click directly instead of through a mouse event. The -1 stands for no parameter,
    // which fits a step that names none.
    tour.mAction->OnCondition(TutorialAction::kMouseClick, -1);
    ASSERT_EQ(tour.mAction->GetCurrentStepIndex(), 1);
    EXPECT_EQ(tour.Texts(), "Two | Second | 2/2");
    EXPECT_EQ(overlay.GetNext()->GetText(), "Close");
    EXPECT_TRUE(overlay.GetNext()->isVisible());
    // The step's x of 12 replaces the centred position, which was (800 - 200) / 2 = 300.
    EXPECT_EQ(overlay.GetBubble()->getX(), 12);
    // Split zones: one hole per found listener, the unknown name skipped.
    EXPECT_EQ(overlay.GetHoles().size(), 2u);

    // On the last step, Next closes the tutorial: the set_on_close actions run, the overlay hides
    // and TutoLaunched(0) is sent.
    tour.mAction->OnNextPressed();
    EXPECT_FALSE(tour.mAction->HasCurrentStep());
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FLOAT_EQ(tour.mBuilder->Value(2), 0.1f) << "the close actions ran";
    EXPECT_EQ(tour.mRecorder.mEvents, (std::vector<std::string>{"TutoLaunched(1)", "TutoLaunched(0)"}));

    // Restarting a one-step-from-the-end tutorial reads Next again at its first step.
    tour.mAction->StartTutorial(0);
    // Moves to the last step first, where the button reads "Close"; without this the check after
    // Restart would pass even if the text were never reset.
    tour.mAction->OnCondition(TutorialAction::kMouseClick, -1);
    tour.mAction->Restart();
    EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), 0);
    EXPECT_EQ(overlay.GetNext()->GetText(), "Next");
}

TEST(Tutorial, AParameterStepWaitsForItsParameterAndItsDelay)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    tour.mAction->StartTutorial(1);
    tour.mAction->UpdateViewFromModel(4);
    EXPECT_FALSE(tour.mAction->isTimerRunning()) << "another parameter";
    // Step one waits for a parameter change only, so a mouse event must leave it where it is.
    tour.mAction->OnCondition(TutorialAction::kMouseDown, -1);
    tour.mAction->UpdateViewFromModel(5);
    EXPECT_TRUE(tour.mAction->isTimerRunning());
    EXPECT_EQ(tour.mAction->getTimerInterval(), 300);
    // The change of p5 only arms the timer; the step moves on when the timer fires.
    EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), 0);
    // Called by hand, so the test needs neither a running message loop nor a real wait of 300 ms.
    tour.mAction->timerCallback();
    EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), 1);
    // A mouse step that names a parameter is never met by the mouse's events, which carry -1.
    tour.mAction->onSmartComponentMouseDown(tour.Find("Knob1"), uitest::EventAt(*tour.Find("Knob1"), 1, 1));
    EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), 1);
    EXPECT_FALSE(tour.mOverlay->GetNext()->isVisible());
}

// A tour goes back, forward and starts again over a step that waits for a signal: the step's
// watch is the one undone as it is left, whichever way.
TEST(Tutorial, BackRestartAndNextOverASignalStepKeepTheTourGoing)
{
    struct Case
    {
        const char* mName;
        std::function<void(TutorialAction&)> mSteps;
        int mExpected;
    };
    // The expected index follows from the moves. In the last case Next goes to 1, the timer to 2,
    // Next to 3 and back to 2. In the other two, the tour returns to 0 and Next brings it to 1
    // again, so the signal step is entered twice.
    const std::vector<Case> cases = {
        {"next, restart, next", [](TutorialAction& a) { a.OnNextPressed(); a.Restart(); a.OnNextPressed(); }, 1},
        {"next, back, next", [](TutorialAction& a) { a.OnNextPressed(); a.ShowPreviousStep(); a.OnNextPressed(); }, 1},
        {"the signal met, next, back",
         [](TutorialAction& a) {
             a.OnNextPressed();
             a.timerCallback(); // what the signal's slot starts
             a.OnNextPressed();
             a.ShowPreviousStep();
         },
         2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        Tour tour;
        ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
        tour.mAction->StartTutorial(5);
        c.mSteps(*tour.mAction);
        EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), c.mExpected);
        // A step that fails closes the overlay, so this also shows that no step failed on the way.
        EXPECT_TRUE(tour.mOverlay->isVisible());
    }
}

// A step's timer armed when the tour starts again (or another starts) is no longer running: the
// first step stays.
TEST(Tutorial, StartingAgainStopsAStepsTimer)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    tour.mAction->StartTutorial(1);
    // Arms the 300 ms timer of step one without firing it, so that Restart finds it running.
    tour.mAction->UpdateViewFromModel(5);
    ASSERT_TRUE(tour.mAction->isTimerRunning());
    tour.mAction->Restart();
    EXPECT_FALSE(tour.mAction->isTimerRunning());
    EXPECT_EQ(tour.mAction->GetCurrentStepIndex(), 0);
}

TEST(Tutorial, AStepThatFailsClosesTheOverlaySoTheEditorStaysUsable)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    tour.mAction->StartTutorial(2);
    EXPECT_TRUE(tour.mOverlay->isVisible());
    {
        // Captures the error that the failing step logs, for the length of this block.
        LogCapture log("gui error\n");
        tour.mAction->OnNextPressed(); // the overlay's Next: the missing focus fails there
    }
    EXPECT_FALSE(tour.mOverlay->isVisible());
    EXPECT_FALSE(tour.mAction->HasCurrentStep());
    EXPECT_EQ(tour.mRecorder.mEvents.back(), "TutoLaunched(0)");
    // The builder's check finds it too, and leaves the overlay hidden.
    EXPECT_FALSE(tour.mBuilder->CheckTutorialsAreValid());
    EXPECT_FALSE(tour.mOverlay->isVisible());
}

TEST(Tutorial, ValuesSentToSlotsAreConvertedOrRefusedWithALogLine)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    LogCapture log("gui error\n");
    tour.mAction->StartTutorial(3);
    // The first two sends are refused and leave nothing, and the two after them still arrive in
    // order.
    EXPECT_EQ(tour.mWire.mTaken, (std::vector<std::string>{"4,5", "a|b"}));
    EXPECT_TRUE(HasMessage(log, "too few values"));
    EXPECT_TRUE(HasMessage(log, "'x' is not a number"));
    // An unknown component or slot throws, unlike an unusable value, which is only logged. The
    // third field is the value and plays no part here.
    EXPECT_THROW(tour.mAction->SendSignalToSlot({"Nobody", "Take", ""}), Norvane::CException);
    EXPECT_THROW(tour.mAction->SendSignalToSlot({"Wire", "NoSlot", ""}), Norvane::CException);
}

TEST(Tutorial, TheFirstStartQuestionStartsTheTourOrIsAnsweredNo)
{
    // Answer 0 accepts the tour and 1 declines it. Each needs its own Tour, as the question is
    // asked while the GUI is built.
    for (const int answer : {0, 1})
    {
        Tour tour;
        ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
        auto* popup = dynamic_cast<ui::MessagePopup*>(tour.Find("First Start MessagePopup"));
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->GetTitle()->GetText(), "Welcome") << "asked once the GUI was built";
        popuptest::Answer(*popup, answer);
        // Both answers store 0, so the question is not asked again at the next start.
        EXPECT_EQ(tour.mPresets.mValues["StartTutoOnLaunch"], 0.0f);
        EXPECT_EQ(tour.mAction->HasCurrentStep(), answer == 0) << answer;
    }
    // Stored as 0: no question.
    Tour quiet(0.0f);
    auto* popup = dynamic_cast<ui::MessagePopup*>(quiet.Find("First Start MessagePopup"));
    ASSERT_NE(popup, nullptr);
    EXPECT_NE(popup->GetTitle()->GetText(), "Welcome");
    EXPECT_EQ(quiet.mPresets.mValues["StartTutoOnLaunch"], 0.0f);
}

TEST(Tutorial, AnEditedPresetIsWarnedAboutAndCancelLeavesEverything)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    tour.mPresets.SetModified(true);
    // ConfirmAndStart asks first when the preset is modified, whereas StartTutorial, used by the
    // other tests, starts at once.
    tour.mAction->ConfirmAndStart(0);
    auto* popup = dynamic_cast<ui::MessagePopup*>(tour.Find("MessagePopup"));
    EXPECT_EQ(popup->GetTitle()->GetText(), "Warning");
    popuptest::Answer(*popup, 1);
    EXPECT_FALSE(tour.mAction->HasCurrentStep());
    tour.mAction->ConfirmAndStart(0);
    // The popup found above is used again for the second question; answer 0 goes on with the tour.
    popuptest::Answer(*popup, 0);
    EXPECT_TRUE(tour.mAction->HasCurrentStep());
}

TEST(TutorialOverlay, ZonesAreComputedOnTheMessageThreadAndDrawnFromACopy)
{
    Tour tour;
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    DUI::TutoFocusComp& overlay = *tour.mOverlay;
    DUI::SmartComponent* one = tour.Find("Knob1");
    DUI::SmartComponent* two = tour.Find("Knob2");
    overlay.SetZones(nullptr, {one, two}, false, false);
    overlay.UpdateFocusRegion();
    ASSERT_EQ(overlay.GetHoles().size(), 1u) << "one zone around both";
    // The knobs span x from 20 to 60 and from 100 to 140, so the zone around both starts at 20 and
    // is 120 wide. The gap between them is part of the hole.
    EXPECT_EQ(overlay.GetHoles()[0], juce::Rectangle<int>(20, 20, 120, 40));
    // The last argument asks for split zones: the same two knobs now give a hole each.
    overlay.SetZones(nullptr, {one, two}, false, true);
    overlay.UpdateFocusRegion();
    EXPECT_EQ(overlay.GetHoles().size(), 2u);
    const DUI::TutoFocusComp::Frame frame = overlay.GetFrame();
    EXPECT_EQ(frame.mHoles, overlay.GetHoles());
    EXPECT_EQ(frame.mInnerOutlines.size(), 2u);
    EXPECT_EQ(frame.mInnerOutlines[0].size(), frame.mOuterOutlines[0].size());

    // A zero-width focus gives no hole: everything is shaded and taken.
    one->setSize(0, 40);
    overlay.SetZones(one, {}, false, false);
    overlay.UpdateFocusRegion();
    EXPECT_TRUE(overlay.GetHoles().empty());
    EXPECT_TRUE(overlay.hitTest(20, 30));

    // The drawing side reads copies while the message thread recomputes.
    one->setSize(40, 40);
    // The two threads share only these atomics and the overlay, whose frame the drawer gets as a
    // copy.
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread drawer([&] {
        while (!stop)
        {
            const DUI::TutoFocusComp::Frame copy = overlay.GetFrame();
            // Counts only copies that carry the overlay's full width of 800, so a frame that was
            // not filled in does not count as a read.
            if (copy.mWidth == 800)
                ++reads;
        }
    });
    // Recomputed until the drawer has read at least once (it may start late on a loaded machine).
    for (int round = 0; round < 200 || reads.load() == 0; ++round)
    {
        // The remainders by 2 and 3 vary the focus and the flags from one round to the next, so
        // the zones keep changing while the drawer copies them.
        overlay.SetZones(round % 2 ? one : nullptr, {two}, round % 3 == 0, round % 2 == 0);
        overlay.UpdateFocusRegion();
        if (round >= 200)
            std::this_thread::yield();
    }
    // Must come before the join, as the drawer loops until it sees the flag.
    stop = true;
    drawer.join();
    EXPECT_GT(reads.load(), 0);
}

TEST(TutorialOverlay, TheShadeIsPaintedAroundTheFocusedComponent)
{
    Tour tour(0.0f); // no first-start question over the picture
    ASSERT_TRUE(tour.mBuilt) << tour.mBuilder->GetLastError();
    tour.mAction->StartTutorial(0);
    // The root paints no background into the picture, so the alpha at a point is that of what lies
    // over it. (300, 100) is clear of the knobs and of the bubble, which starts at y 250; (40, 40)
    // is the centre of Knob1.
    const juce::Image image = tour.mRoot.createComponentSnapshot(tour.mRoot.getLocalBounds(), true, 1.0f);
    EXPECT_GT(image.getPixelAt(300, 100).getAlpha(), 100) << "shaded outside";
    EXPECT_EQ(image.getPixelAt(40, 40).getAlpha(), 0) << "clear over the focused knob";
}
