// A note played on the editor's keyboards reaches the engine, and a note the host plays shows on
// them: the widget writes the key parameters of the "KeyboardNote" block through the edit
// controller, which hands them to the audio component it is connected to; the component plays the
// note and reports the notes it plays back through the same parameters.
#include "ControllerTestTools.h"

#include "JucedGuiParamController.h"
#include "SyntheticMouse.h"
#include "TestPng.h"
#include "widgets/Keyboard.h"
#include "widgets/SoftKeyboard.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using namespace ControllerTests;
using namespace Steinberg;
using namespace Norvane::JuceNorvaneLib;
using ComponentTests::HostBlock;
using testsupport::WritePng;

namespace {

namespace fs = std::filesystem;

// The two halves of one instance connected to each other, as a host connects them, and a second
// audio component that the test plays with host notes, for reference.
class KeyboardRoute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BaseController::ResetHardwareInputTables();
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        ASSERT_EQ(kResultOk, mHost.Initialize());
        mController = mHost.Controller();
        // Made once the parameter file is there: a component finds its file when it is made.
        mPlayedOwner = std::make_unique<ComponentTests::Component>();
        mReferenceOwner = std::make_unique<ComponentTests::Component>();
        for (ComponentTests::Component* component : {mPlayedOwner.get(), mReferenceOwner.get()})
        {
            ASSERT_EQ(kResultOk, component->Initialize());
            ASSERT_EQ(kResultOk, component->SetUp());
        }
        mController->disconnect(&mHost.Peer());
        mPlayedOwner->mProcessor->disconnect(&mPlayedOwner->mPeer);
        mPlayedOwner->mConnected = false;
        ASSERT_EQ(kResultOk, mController->connect(mPlayedOwner->mProcessor));
        ASSERT_EQ(kResultOk, mPlayedOwner->mProcessor->connect(mController));
        mHost.Pump();
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "KeyboardNote61", mMiddleC));
        mGenerator = std::make_unique<JucedParamControllerGenerator>(*mController, mController->GetDescProxy());
    }
    void TearDown() override
    {
        if (mPlayedOwner && mController)
        {
            mPlayedOwner->mProcessor->disconnect(mController);
            mController->disconnect(mPlayedOwner->mProcessor);
        }
        BaseController::ResetHardwareInputTables();
    }

    // A key parameter's value in the edit controller.
    float KeyValue(uint32_t inId) { return FloatOf(mController->GetParameter(inId)->GetValue()); }

    // Renders inBlocks blocks on both components, the reference with the host events inEvents adds
    // to its first block; answers the played component's peak, and whether every sample of the two
    // was the same. The message thread then runs for a while (the components report every 20 ms).
    std::pair<float, bool> Render(int inBlocks, const std::function<void(HostBlock&)>& inEvents)
    {
        HostBlock played;
        HostBlock reference;
        if (inEvents)
            inEvents(reference);
        float peak = 0.0f;
        bool same = true;
        for (int i = 0; i < inBlocks; ++i)
        {
            EXPECT_EQ(kResultOk, mPlayedOwner->Process(played));
            EXPECT_EQ(kResultOk, mReferenceOwner->Process(reference));
            for (size_t s = 0; s < played.mLeft.size(); ++s)
            {
                peak = std::max(peak, std::abs(played.mLeft[s]));
                same = same && played.mLeft[s] == reference.mLeft[s] && played.mRight[s] == reference.mRight[s];
            }
            played.Clear();
            reference.Clear();
        }
        mHost.Loop()->PumpUntil([] { return false; }, 60);
        return {peak, same};
    }

    // What the host plays on the connected component only, shown through the controller.
    void HostPlays(const std::function<void(HostBlock&)>& inEvents)
    {
        HostBlock block;
        inEvents(block);
        EXPECT_EQ(kResultOk, mPlayedOwner->Process(block));
        block.Clear();
        EXPECT_EQ(kResultOk, mReferenceOwner->Process(block));
    }

    // Middle C, a drag onto D, and a host note lighting C#, on one keyboard: inC and inD are points
    // on those keys at 80 % of the keyboard's height, where a click gives velocity 101.
    void PlayOn(juce::Component& ioKeyboard, juce::Point<int> inC, juce::Point<int> inD,
                const std::function<bool(int)>& inIsPressed)
    {
        const float v101 = 101.0f * IKeyboard::kVelocityStep;
        EXPECT_TRUE(Render(2, nullptr).second) << "both start silent";

        testsupport::SyntheticMouse mouse(ioKeyboard);
        mouse.Down(inC.x, inC.y);
        mHost.Pump();
        EXPECT_FLOAT_EQ(v101, KeyValue(mMiddleC));
        EXPECT_TRUE(inIsPressed(60));
        auto [peak, same] = Render(20, [&](HostBlock& b) { b.AddNoteOn(0, 60, v101); });
        EXPECT_GT(peak, 0.01f);
        EXPECT_TRUE(same) << "the engine played note 60 at velocity 101, as from the host";

        mouse.Up(inC.x, inC.y);
        mHost.Pump();
        EXPECT_EQ(0.0f, KeyValue(mMiddleC));
        EXPECT_FALSE(inIsPressed(60));
        EXPECT_TRUE(Render(20, [](HostBlock& b) { b.AddNoteOff(0, 60); }).second) << "note 60 released";

        // A glissando: C, then D, then the release.
        mouse.Down(inC.x, inC.y);
        mHost.Pump();
        EXPECT_TRUE(Render(4, [&](HostBlock& b) { b.AddNoteOn(0, 60, v101); }).second);
        mouse.Drag(inD.x, inD.y);
        mHost.Pump();
        EXPECT_FALSE(inIsPressed(60));
        EXPECT_TRUE(inIsPressed(62));
        EXPECT_TRUE(Render(10, [&](HostBlock& b) {
                        b.AddNoteOff(0, 60);
                        b.AddNoteOn(0, 62, v101);
                    }).second)
            << "60 released, 62 played";
        mouse.Up(inD.x, inD.y);
        mHost.Pump();
        EXPECT_TRUE(Render(10, [](HostBlock& b) { b.AddNoteOff(0, 62); }).second) << "62 released";
        EXPECT_FALSE(inIsPressed(62));

        // The host plays C#: the component reports it, the key lights; the release puts it out.
        HostPlays([](HostBlock& b) { b.AddNoteOn(0, 61, 0.5f); });
        EXPECT_TRUE(mHost.Loop()->PumpUntil([&] { return inIsPressed(61); }, 5000)) << "the host's note is shown";
        EXPECT_FLOAT_EQ(64.0f / 127.0f, KeyValue(mMiddleC + 1)) << "velocity 64 (the nearest step of 63.5) reported";
        HostPlays([](HostBlock& b) { b.AddNoteOff(0, 61); });
        EXPECT_TRUE(mHost.Loop()->PumpUntil([&] { return !inIsPressed(61); }, 5000)) << "and released";
        EXPECT_FALSE(inIsPressed(60));
        EXPECT_FALSE(inIsPressed(62));
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    std::unique_ptr<ComponentTests::Component> mPlayedOwner;
    std::unique_ptr<ComponentTests::Component> mReferenceOwner;
    std::unique_ptr<JucedParamControllerGenerator> mGenerator;
    uint32_t mMiddleC = 0;
};

} // namespace

// Three image keys side by side: C (20 wide), C# (10), D (20), all opaque.
TEST_F(KeyboardRoute, TheImageKeyboardPlaysTheEngineAndShowsTheHostsNotes)
{
    const fs::path keys = mFolder.GetPath() / "keyimages";
    fs::create_directories(keys);
    std::ofstream(keys / "info.txt") << "keys\n";
    const struct
    {
        int mNote;
        int mX;
        int mWidth;
    } cut[] = {{60, 0, 20}, {61, 20, 10}, {62, 30, 20}};
    for (const auto& key : cut)
    {
        const std::string name = std::to_string(key.mNote) + "_bounds_" + std::to_string(key.mX) + ".png";
        WritePng(keys / ("key_up_" + name), key.mWidth, 100, juce::Colours::white);
        WritePng(keys / ("key_down_" + name), key.mWidth, 100, juce::Colours::grey);
    }
    Keyboard keyboard("Keyboard", "keyimages", static_cast<int32_t>(mMiddleC), 60, 3, 1.0f, mGenerator.get(), false,
                      false, 0);
    keyboard.setSize(50, 100);
    keyboard.InitAsynchronouslyAtTheEnd();
    PlayOn(keyboard, {10, 80}, {40, 80}, [&](int inNote) { return keyboard.GetKey(inNote)->GetToggleState(); });
}

// Three soft keys: C and D 20 wide, C# between them.
TEST_F(KeyboardRoute, TheSoftKeyboardPlaysTheEngineAndShowsTheHostsNotes)
{
    WritePng(mFolder.GetPath() / "white.png", 20, 100, juce::Colours::white);
    WritePng(mFolder.GetPath() / "white-down.png", 20, 100, juce::Colours::grey);
    WritePng(mFolder.GetPath() / "black.png", 12, 60, juce::Colours::black);
    WritePng(mFolder.GetPath() / "black-down.png", 12, 60, juce::Colours::darkgrey);
    const std::vector<int32_t> ids = {static_cast<int32_t>(mMiddleC), static_cast<int32_t>(mMiddleC) + 1,
                                      static_cast<int32_t>(mMiddleC) + 2};
    SoftKeyboard keyboard("Keyboard", mGenerator.get(), ids, "white-down.png", "white.png", "black-down.png",
                          "black.png", 60, 60, 3, 0);
    keyboard.setSize(40, 100);
    keyboard.UpdateAfterChildrenLoading();
    PlayOn(keyboard, {5, 80}, {35, 80}, [&](int inNote) { return keyboard.IsPressed(inNote - 60); });
}
