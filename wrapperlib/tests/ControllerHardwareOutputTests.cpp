// The edit controller with the product's controllers file: the hardware controller chosen, the
// frames its parameters send and the text of the hardware display.
#include "ComponentTestTools.h"
#include "ControllerTestTools.h"

#include "LogCapture.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "RecordingMidiOutputs.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace ControllerTests;
using Steinberg::kResultOk;
using Bytes = std::vector<uint8_t>;

namespace {

using testsupport::HardwareDisplayFrame;
using testsupport::HardwareFrame;

class ControllerHardwareOutput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // "Tuning" becomes a Cutoff of 0 to 2469 Hz; "Release" a mappable with one mapping.
        mFolder.WriteParamFile({{"<param name=\"Tuning\" processor_paramname=\"tuning\"\n\t\t\tmapping-min=\"430\" "
                                 "mapping-max=\"450\"",
                                 "<param name=\"Cutoff\" processor_paramname=\"tuning\"\n\t\t\tmapping-min=\"0\" "
                                 "mapping-max=\"2469\""},
                                {"<param name=\"Release\"", "<param mappable=\"1\" mapping_param=\"Release Map\" name=\"Release\""}});
        mFolder.WriteFile("controllers/controllers.prefmidi.xml",
                          testsupport::ReadFile(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) +
                                                "/controllers/controllers.prefmidi.xml"));
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        mController = mHost.Create();
        mController->GetOutputMidiManager().SetDevices(mDevices);
        mController->GetOutputMidiManager().SetPause([] {});
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        // With no controller configured the devices are not even listed; the user's choice (or a
        // restored state) selects the hardware controller, as here.
        ASSERT_EQ(mDevices->Listings(), 0);
        const uint32_t choice = IdOf("MIDI Controller");
        const std::vector<std::string>& items = mController->GetDescProxy().GetDescriptorFromParamId(choice).mItemTexts;
        const auto item = std::find(items.begin(), items.end(), "Keydesk 49");
        ASSERT_NE(item, items.end());
        Set("MIDI Controller", static_cast<float>(item - items.begin()) / static_cast<float>(items.size() - 1));
    }

    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    void Set(const std::string& inName, float inValue, uint32_t inOrigin = 13)
    {
        mController->SetParamFromX(inOrigin, IdOf(inName), ParamValue(inValue));
        mHost.Pump();
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
    std::shared_ptr<testsupport::RecordingMidiOutputs> mDevices =
        std::make_shared<testsupport::RecordingMidiOutputs>(std::vector<std::string>{"Keydesk 49 Port 2"});
};

} // namespace

TEST_F(ControllerHardwareOutput, TheChosenControllerOpensItsPluggedDeviceAndFollowsItsParameters)
{
    auto& output = mController->GetOutputMidiManager();
    EXPECT_EQ(output.GetSelectedControllerName(), "Keydesk 49");
    EXPECT_EQ(mDevices->OpenedDevices(), (std::vector<int>{0}));
    EXPECT_EQ(output.GetConnectedDeviceName(), "Keydesk 49 In 2");
    // The init actions: the current values first, then the LED that shows the instrument is there.
    const std::vector<Bytes> init = mDevices->SentBytes();
    ASSERT_FALSE(init.empty());
    EXPECT_EQ(init.back(), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 40, 1}));
    EXPECT_NE(std::find(init.begin(), init.end(), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 11, 127})), init.end())
        << "the LED of the default reverb type, Hall";

    mDevices->Clear();
    Set("Volume", 0.5f);
    Set("Reverb Type", 1.0f);
    EXPECT_EQ(mDevices->SentBytes(),
              (std::vector<Bytes>{HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x00, 1, 64}), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 10, 0}),
                                  HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 11, 0}), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 12, 0}),
                                  HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 12, 127})}));

    // The hardware asks for the values again.
    mDevices->Clear();
    uint32_t resend = 0;
    ASSERT_TRUE(mController->GetReservedControlParamId(ReservedControlParamIndex("SendValuesToMIDIController"), resend, 0));
    mController->SetParamFromX(ParamChangeOrigin::kMidiController, resend, ParamValue(1.0f));
    mHost.Pump();
    const std::vector<Bytes> resent = mDevices->SentBytes();
    ASSERT_EQ(resent.size(), init.size());
    EXPECT_EQ(resent[1], HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x00, 1, 64})) << "Volume's current value";
    EXPECT_EQ(resent.back(), init.back());

    // Choosing no controller closes the output.
    mDevices->Clear();
    uint32_t choice = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), choice, 0));
    mController->SetParamFromX(ParamChangeOrigin::kProgram, choice, ParamValue(0.0f));
    mHost.Pump();
    EXPECT_EQ(output.GetSelectedControllerName(), "None");
    EXPECT_FALSE(output.IsOutputOpen());
    Set("Volume", 0.7f);
    EXPECT_TRUE(mDevices->SentFrames().empty());
}

TEST_F(ControllerHardwareOutput, TheDisplayShowsTheNameAndValueOfAMovedParameter)
{
    OutputHWDisplay& display = mController->GetHardwareDisplay();
    struct Case
    {
        const char* mName;
        float mValue;
        std::string mDisplay;
        std::string mLine;
    };
    const Case cases[] = {
        {"Cutoff", 0.5f, "Cutoff:\n1234.5 Hz", "Cutoff 1234.5 Hz"},
        {"Reverb Type", 1.0f, "Reverb Type:\nChamber", "Reverb Type Chamber"},
        {"Volume", 0.5f, "Volume:\n-27.0 dB", "Volume -27.0 dB"},
        // A mappable with one mapping that drives nothing; the line text stays as it was.
        {"Release", 0.5f, "Unassigned", "Volume -27.0 dB"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        display.DisplayParameterValue(IdOf(test.mName), test.mValue);
        EXPECT_EQ(display.GetDisplayText(), test.mDisplay);
        EXPECT_EQ(display.GetLineText(), test.mLine);
    }
    // A parameter of slot 0 that the host cannot automate is never shown.
    uint32_t choice = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), choice, 0));
    display.DisplayParameterValue(choice, 1.0f);
    EXPECT_EQ(display.GetDisplayText(), "Unassigned");

    // A burst: the first change starts the timer, the text current when it fires is sent.
    display.StopTimer(OutputHWDisplay::kParameterTextTimer);
    mDevices->Clear();
    display.DisplayParameterValue(IdOf("Volume"), 0.5f);
    ASSERT_TRUE(display.IsTimerRunning(OutputHWDisplay::kParameterTextTimer));
    EXPECT_EQ(display.GetTimerInterval(OutputHWDisplay::kParameterTextTimer), 100);
    display.DisplayParameterValue(IdOf("Cutoff"), 0.5f);
    EXPECT_FALSE(display.IsTimerRunning(OutputHWDisplay::kPresetTextTimer));
    EXPECT_TRUE(mDevices->SentFrames().empty());
    display.TimerCallback(OutputHWDisplay::kParameterTextTimer);
    EXPECT_FALSE(display.IsTimerRunning(OutputHWDisplay::kParameterTextTimer));
    mHost.Pump();
    EXPECT_EQ(mDevices->SentBytes(), (std::vector<Bytes>{HardwareDisplayFrame("Cutoff:", "1234.5 Hz       ")}));

    // A text is cut to the parameter's 32 bytes; an empty one sends nothing.
    mDevices->Clear();
    display.SendDisplayText("Preset:\n" + std::string(40, 'x'));
    display.SendDisplayText("");
    mHost.Pump();
    EXPECT_EQ(mDevices->SentBytes(), (std::vector<Bytes>{HardwareDisplayFrame("Preset:", std::string(16, 'x'))}));
}

TEST_F(ControllerHardwareOutput, AControlChangeIsShownAndNotEchoed)
{
    // The controller's config sends CC 21 of channel 1 to Volume.
    const uint32_t first = mController->GetDescProxy().GetFirstMIDICCHelperVstIndex();
    mDevices->Clear();
    ASSERT_EQ(mController->setParamNormalized(first + 21, 0.5), kResultOk);
    mHost.Pump();
    EXPECT_EQ(mController->GetHardwareDisplay().GetDisplayText(), "Volume:\n-27.0 dB");
    EXPECT_TRUE(mDevices->SentFrames().empty());
    mController->GetHardwareDisplay().TimerCallback(OutputHWDisplay::kParameterTextTimer);
    mHost.Pump();
    EXPECT_EQ(mDevices->SentBytes(), (std::vector<Bytes>{HardwareDisplayFrame("Volume:", "-27.0 dB        ")}));
}

// The maker's standalone host: it learns the MIDI device of the controller in use when it listens,
// and of each controller chosen later by the program; the device it names selects the controller
// that has it, and "MIDI Controller" follows.
TEST_F(ControllerHardwareOutput, TheStandaloneHostAndTheControllerTellEachOtherTheirDevice)
{
    struct Listener : IStandaloneHostListener
    {
        void OnStandaloneHostMessage(int32_t inKind, const std::string& inText) override
        {
            mMessages.emplace_back(inKind, inText);
        }
        std::vector<std::pair<int32_t, std::string>> mMessages;
    } listener;
    using Messages = std::vector<std::pair<int32_t, std::string>>;
    mController->SetStandaloneHostListener(&listener);
    EXPECT_EQ(listener.mMessages, (Messages{{1, "Keydesk 49 Port 2"}}));

    uint32_t choice = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), choice, 0));
    const std::vector<std::string>& items = mController->GetDescProxy().GetDescriptorFromParamId(choice).mItemTexts;
    const auto keydesk = std::find(items.begin(), items.end(), "Keydesk 49");
    ASSERT_NE(keydesk, items.end());
    ASSERT_GT(items.size(), 1u);
    const float keydeskValue = static_cast<float>(keydesk - items.begin()) / static_cast<float>(items.size() - 1);

    // No controller, then the standalone host names a device of the Keydesk: it is selected.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, choice, ParamValue(0.0f));
    mHost.Pump();
    ASSERT_FALSE(mController->GetOutputMidiManager().IsOutputOpen());
    listener.mMessages.clear();
    for (const auto& [kind, text] : Messages{{1, "Keydesk 49 Port 2"}, {0, ""}, {0, "Unknown Port"}})
        mController->OnStandaloneHostMessage(kind, text);
    mHost.Pump();
    EXPECT_FALSE(mController->GetOutputMidiManager().IsOutputOpen());
    mController->OnStandaloneHostMessage(0, "Keydesk 49 Port 2");
    mHost.Pump();
    EXPECT_TRUE(mController->GetOutputMidiManager().IsOutputOpen());
    EXPECT_EQ(mController->GetOutputMidiManager().GetSelectedControllerName(), "Keydesk 49");
    EXPECT_FLOAT_EQ(mController->GetVstParameterValue(choice), keydeskValue);
    EXPECT_TRUE(listener.mMessages.empty()) << "the host's own choice is not echoed";

    // Chosen by the program: the standalone host hears of the connected device.
    mController->SetParamFromX(ParamChangeOrigin::kProgram, choice, ParamValue(0.0f));
    mController->SetParamFromX(ParamChangeOrigin::kProgram, choice, ParamValue(keydeskValue));
    mHost.Pump();
    EXPECT_EQ(listener.mMessages, (Messages{{1, "Keydesk 49 In 2"}}));
    mController->RemoveStandaloneHostListener();
}

// With both of the controller's ports plugged in, the one the standalone host names is the one the
// output uses, opened once: the choice it leads to does not reopen the controller's first port.
TEST_F(ControllerHardwareOutput, TheDeviceTheStandaloneHostNamesStaysTheOneInUse)
{
    mDevices->SetDevices({"Keydesk 49 Port 1", "Keydesk 49 Port 2"});
    uint32_t choice = 0;
    ASSERT_TRUE(mController->GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), choice, 0));
    mController->SetParamFromX(ParamChangeOrigin::kProgram, choice, ParamValue(0.0f));
    mHost.Pump();
    mDevices->Clear();
    mController->OnStandaloneHostMessage(0, "Keydesk 49 Port 2");
    mHost.Pump();
    EXPECT_EQ(mDevices->OpenedDevices(), (std::vector<int>{1}));
    EXPECT_EQ(mController->GetOutputMidiManager().GetConnectedDeviceName(), "Keydesk 49 In 2");
    EXPECT_EQ(mController->GetOutputMidiManager().GetSelectedControllerName(), "Keydesk 49");
}

// terminate stops the display's timers, which read the preset manager and post to the controller.
TEST_F(ControllerHardwareOutput, TerminateStopsTheDisplayTimers)
{
    OutputHWDisplay& display = mController->GetHardwareDisplay();
    display.DisplayParameterValue(IdOf("Volume"), 0.5f);
    display.StartTimer(OutputHWDisplay::kPresetTextTimer, 1);
    ASSERT_TRUE(display.IsTimerRunning(OutputHWDisplay::kParameterTextTimer));
    ASSERT_TRUE(display.IsTimerRunning(OutputHWDisplay::kPresetTextTimer));
    ASSERT_EQ(mController->terminate(), kResultOk);
    EXPECT_FALSE(display.IsTimerRunning(OutputHWDisplay::kParameterTextTimer));
    EXPECT_FALSE(display.IsTimerRunning(OutputHWDisplay::kPresetTextTimer));
}

TEST(HardwareDisplayText, ATimerWithoutItsPresetBrowserIsLoggedAndGoesOn)
{
    // A controller not yet initialised has no preset manager and so no preset browser.
    ControllerHost host;
    BaseController* controller = host.Create();
    OutputHWDisplay display(controller);
    LogCapture log("midi error\n");
    display.StartTimer(OutputHWDisplay::kPresetTextTimer, 1000);
    EXPECT_NO_THROW(display.TimerCallback(OutputHWDisplay::kPresetTextTimer));
    EXPECT_FALSE(display.IsTimerRunning(OutputHWDisplay::kPresetTextTimer));
    EXPECT_TRUE(HasMessage(log, "The preset Browser Controller hasn't been created yet"));
}

TEST(HardwareDisplayText, TwoLinesForTheHardwareBrowser)
{
    struct Case
    {
        std::string mTitle;
        std::string mValue;
        std::string mText;
    };
    const Case cases[] = {
        {"Split Point", "C3", "Split Point:\n C3"},
        {"Fourteen chars", "A value of 15ch", "Fourteen chars:\n A value of 15ch"},
        {"Fifteen chars!!", "Fourteen chars", "Fifteen chars!!\n Fourteen chars"},
        {"A title longer than sixteen", "A value longer than fifteen", "A title longer t\n A value longer "},
    };
    for (const Case& test : cases)
        EXPECT_EQ(OutputHWDisplay::FormatTwoLines(test.mTitle, test.mValue), test.mText) << test.mTitle;
}

// A host that restores its project on a thread of its own: the stored controller's output is opened
// again, and its first frames sent, on the message thread, where every other frame goes and where
// the output is used meanwhile.
TEST_F(ControllerHardwareOutput, AStateRestoredOnAnotherThreadOpensTheOutputOnTheMessageThread)
{
    const std::vector<char> state = ComponentTests::GetStateBytes(*mController);
    mDevices->Clear();
    const int opensBefore = static_cast<int>(mDevices->OpenedDevices().size());
    std::atomic<bool> done{false};
    Steinberg::tresult result = Steinberg::kResultFalse;
    std::thread host([&] {
        result = ComponentTests::SetStateBytes(*mController, state);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline)
    {
        mHost.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    host.join();
    mHost.Pump();
    EXPECT_EQ(result, kResultOk);
    EXPECT_GT(static_cast<int>(mDevices->OpenedDevices().size()), opensBefore) << "the output was opened again";
    const auto frames = mDevices->SentFrames();
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames)
        EXPECT_EQ(frame.mThread, std::this_thread::get_id());
    EXPECT_EQ(mController->GetOutputMidiManager().GetSelectedControllerName(), "Keydesk 49");
}
