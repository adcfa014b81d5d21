// MIDI learn of the product through the test host, as a DAW sends MIDI controllers to a VST3
// instrument: the host asks the edit controller's MIDI mapping which parameter a controller moves
// and sends each controller message as a change of that parameter, to the audio component with the
// next block and to the edit controller. Learn assigns the controller to the parameter selected
// for it; from then on the controller moves that parameter, with take-over, in the controller and
// in the sound; the assignment outlives a state restore and the instance (the user's MIDI file).
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "ScopedEnv.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;

namespace fs = std::filesystem;

namespace {

constexpr double kSampleRate = 48000.0;
constexpr int32 kBlock = 512;
constexpr uint32_t kMidiAssign = 0x80000001u;
constexpr uint32_t kSelectedForLearn = 0x80000002u;
constexpr int16 kBrightnessController = 74;

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The product's bundle hosted with a run loop pumped by the test's thread, its program data in a
// folder of the scenario's own.
class LearningHost
{
public:
    LearningHost()
        : mDataFolder(fs::temp_directory_path() / ("brisquel-midi-learn-" + std::to_string(::getpid()))),
          mProgramData("NORVANE_PROGRAM_DATA", (mDataFolder / "pd").string())
    {
        fs::remove_all(mDataFolder);
        fs::create_directories(mDataFolder / "pd" / "Norvane" / "Presets");
        std::string error;
        mModule = Module::Load(BRISQUEL_PRODUCT_BUNDLE, error);
        EXPECT_TRUE(mModule) << error;
        mContext->SetRunLoop(mRunLoop);
    }
    ~LearningHost()
    {
        mInstance.reset();
        std::error_code ignored;
        fs::remove_all(mDataFolder, ignored);
    }

    fs::path UserMidiFile() const { return mDataFolder / "pd" / "Norvane" / "Brisquel 2" / "tmp" / "plugin.prefmidi.xml"; }
    // The user's own MIDI file: controller 74 on channel 1 drives "Volume" (0) with the take-over given.
    void WriteUserMidiFile(const std::string& inTakeover) const
    {
        fs::create_directories(UserMidiFile().parent_path());
        std::ofstream(UserMidiFile())
            << R"(<?xml version="1.0" encoding="utf-8"?><rootnode><defaultmidiconfig name="Mine"/>)"
            << R"(<midiconfig name="Mine"><assignment controller="74" channel="0" paramid="0" takeover=")" << inTakeover
            << R"("/></midiconfig></rootnode>)";
    }

    bool Open()
    {
        std::string error;
        mHandler->Clear();
        mInstance = PluginInstance::Create(mModule, mContext, mHandler, error);
        EXPECT_TRUE(mInstance) << error;
        if (!mInstance || !mInstance->StartProcessing(kSampleRate, kBlock))
            return false;
        mMapping = FUnknownPtr<Vst::IMidiMapping>(mInstance->GetController());
        EXPECT_TRUE(mMapping);
        Process(4);
        return static_cast<bool>(mMapping);
    }
    void Close()
    {
        mMapping = nullptr;
        mInstance.reset();
    }

    PluginInstance& Instance() { return *mInstance; }
    Vst::IEditController& Controller() { return *mInstance->GetController(); }
    ComponentHandler& Handler() { return *mHandler; }

    void Process(int inBlocks)
    {
        for (int i = 0; i < inBlocks; ++i)
        {
            EXPECT_EQ(mInstance->Process(kBlock), kResultOk);
            mRunLoop->PumpUntil([] { return false; }, 2);
        }
    }

    // A MIDI controller message as a DAW delivers it: mapped by the controller, then sent as the
    // mapped parameter's change to the component (next block) and to the controller.
    void SendController(int16 inChannel, int16 inNumber, int inValue)
    {
        Vst::ParamID id = 0;
        ASSERT_EQ(mMapping->getMidiControllerAssignment(0, inChannel, inNumber, id), kResultOk);
        const double value = inValue / 127.0;
        mInstance->AddParameterChange(id, 0, value);
        EXPECT_EQ(Controller().setParamNormalized(id, value), kResultOk);
        Process(1);
    }

    // What the editor's learn button sets: "MIDI Assign" and the parameter selected for learn,
    // handed to the controller as internal values.
    void SetInternalFloat(uint32_t inParamId, float inValue)
    {
        FUnknownPtr<Vst::IConnectionPoint> point(mInstance->GetController());
        ASSERT_TRUE(point);
        IPtr<Vst::IMessage> message = owned(new Vst::HostMessage);
        message->setMessageID("norvanewrapperlibmsg");
        uint8_t bytes[12] = {};
        const uint32_t size = 4;
        std::memcpy(bytes, &inParamId, 4);
        std::memcpy(bytes + 4, &size, 4);
        std::memcpy(bytes + 8, &inValue, 4);
        message->getAttributes()->setBinary("setInternalParam", bytes, sizeof bytes);
        EXPECT_EQ(point->notify(message), kResultOk);
        Process(2);
    }

    // A note struck and held for about 90 ms: the brightness of its onset, the energy of the
    // signal's first difference over that of the signal (a higher value for more upper partials).
    double StrikeAndMeasureBrightness(int16 inPitch)
    {
        mInstance->AddNoteOn(0, inPitch, 0.8f);
        double signal = 0.0;
        double difference = 0.0;
        float previous = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            EXPECT_EQ(mInstance->Process(kBlock), kResultOk);
            const float* left = mInstance->GetOutputChannel(0, 0);
            for (int32 frame = 0; left && frame < kBlock; ++frame)
            {
                signal += static_cast<double>(left[frame]) * left[frame];
                difference += static_cast<double>(left[frame] - previous) * (left[frame] - previous);
                previous = left[frame];
            }
        }
        mInstance->AddNoteOff(0, inPitch);
        Process(40); // the note dies away before the next one
        return signal > 0.0 ? difference / signal : -1.0;
    }

    Vst::ParamID Brightness()
    {
        for (int32 index = 0; index < Controller().getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            if (Controller().getParameterInfo(index, info) == kResultOk && info.title[0] == 'T' && info.title[1] == 'o' &&
                info.title[2] == 'n' && info.title[3] == 'e' && info.title[4] == 0)
                return info.id;
        }
        ADD_FAILURE() << "no parameter \"Tone\"";
        return 0;
    }

    // The host parameter of that title; 0 (and a failure) when there is none.
    Vst::ParamID FindParameter(const std::string& inTitle)
    {
        for (int32 index = 0; index < Controller().getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            if (Controller().getParameterInfo(index, info) != kResultOk)
                continue;
            std::string title;
            for (size_t c = 0; c < 128 && info.title[c]; ++c)
                title += static_cast<char>(info.title[c]);
            if (title == inTitle)
                return info.id;
        }
        ADD_FAILURE() << "no parameter \"" << inTitle << "\"";
        return 0;
    }

    // The controller's state: the current preset as a text archive, its name included.
    std::string ControllerState()
    {
        std::vector<char> state;
        EXPECT_TRUE(mInstance->GetControllerState(state));
        return std::string(state.begin(), state.end());
    }

    // Pumps the host's loop and processes blocks until inDone holds, for at most inTimeoutMs.
    bool ProcessUntil(const std::function<bool()>& inDone, int inTimeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(inTimeoutMs);
        while (!inDone())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            EXPECT_EQ(mInstance->Process(kBlock), kResultOk);
            mRunLoop->PumpUntil([] { return false; }, 10);
        }
        return true;
    }

    size_t MidiMappingRestarts()
    {
        size_t count = 0;
        for (const auto& edit : mHandler->GetEdits())
            count += edit.mKind == ComponentHandler::Kind::RestartComponent && edit.mFlags == Vst::kMidiCCAssignmentChanged;
        return count;
    }

private:
    fs::path mDataFolder;
    ScopedEnv mProgramData;
    std::shared_ptr<Module> mModule;
    IPtr<RunLoop> mRunLoop = owned(new RunLoop);
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<ComponentHandler> mHandler = owned(new ComponentHandler);
    std::unique_ptr<PluginInstance> mInstance;
    FUnknownPtr<Vst::IMidiMapping> mMapping;
};

} // namespace

TEST(ProductMidiLearn, AControllerLearntFromTheHostMovesItsParameterAndOutlivesStateAndInstance)
{
    const auto scenario = [] {
        LearningHost host;
        host.WriteUserMidiFile("hook");
        ASSERT_TRUE(host.Open());
        const Vst::ParamID brightness = host.Brightness();
        const Vst::ParamID volume = 0;
        const double volumeBefore = host.Controller().getParamNormalized(volume);
        // The initial preset's "Tone", above what the controller sends before it catches it.
        const double start = host.Controller().getParamNormalized(brightness);
        ASSERT_GT(start, 40.0 / 127.0);
        ASSERT_LT(start, 70.0 / 127.0);
        const double atDefault = host.StrikeAndMeasureBrightness(60);
        ASSERT_GT(atDefault, 0.0);

        // Learn on with "Tone" (Brightness) selected; controller 74 moves on channel 1.
        host.SetInternalFloat(kSelectedForLearn, static_cast<float>(brightness));
        host.SetInternalFloat(kMidiAssign, 1.0f);
        host.SendController(0, kBrightnessController, 20);
        EXPECT_GE(host.MidiMappingRestarts(), 1u);
        host.SetInternalFloat(kMidiAssign, 0.0f);

        // Hook take-over: below the parameter's value the controller moves nothing, in the
        // controller or in the sound.
        host.SendController(0, kBrightnessController, 40);
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), start, 1e-6);
        EXPECT_NEAR(host.StrikeAndMeasureBrightness(60), atDefault, atDefault * 0.02);
        // Passing it catches the parameter, which then follows up to the top.
        host.SendController(0, kBrightnessController, 70);
        host.SendController(0, kBrightnessController, 127);
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), 1.0, 1e-6);
        const double bright = host.StrikeAndMeasureBrightness(60);
        EXPECT_GT(bright, atDefault * 1.2) << "default " << atDefault;
        // "Volume" lost the controller to "Tone".
        EXPECT_NEAR(host.Controller().getParamNormalized(volume), volumeBefore, 1e-6);

        // The project is saved and reopened in the same instance: the controller still moves "Tone".
        std::vector<char> component;
        std::vector<char> controller;
        ASSERT_TRUE(host.Instance().GetComponentState(component));
        ASSERT_TRUE(host.Instance().GetControllerState(controller));
        ASSERT_TRUE(host.Instance().SetComponentState(component));
        ASSERT_TRUE(host.Instance().SetControllerState(controller));
        host.Process(10);
        host.SendController(0, kBrightnessController, 0);
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), 0.0, 1e-6);
        const double dark = host.StrikeAndMeasureBrightness(60);
        EXPECT_LT(dark, atDefault * 0.85) << "default " << atDefault;

        // A new instance reads the user's MIDI file that the first one wrote when it closed.
        host.Close();
        const std::string written = ReadFile(host.UserMidiFile());
        EXPECT_NE(written.find("controller=\"74\" channel=\"0\" paramid=\"" + std::to_string(brightness) + "\""),
                  std::string::npos)
            << written;
        ASSERT_TRUE(host.Open());
        host.SendController(0, kBrightnessController, 127);
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), 1.0, 1e-6);
        EXPECT_GT(host.StrikeAndMeasureBrightness(60), atDefault * 1.2);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// A controller learnt with take-over "global" follows the take-over mode of the preferences (as
// the user chose it in an earlier session, or its default), the same in the controller and in the
// sound: after the controller moved below the parameter without crossing it, a note sounds as the
// value the controller shows (set by the host, for reference) sounds.
TEST(ProductMidiLearn, UnderGlobalTakeOverTheSoundFollowsTheValueTheControllerShows)
{
    struct Case
    {
        const char* mName;
        const char* mMode; // the normalised choice in the preferences, or null for the default ("Pick-up")
        bool mHolds;       // whether the parameter keeps its value
    };
    const Case cases[] = {
        {"the default mode", nullptr, true},
        {"Jump", "0", false},
        {"Pick-up", "0.5", true},
        {"Scale", "1", false},
    };
    for (const Case& c : cases)
    {
        const auto scenario = [c] {
            LearningHost host;
            host.WriteUserMidiFile("global");
            if (c.mMode)
                std::ofstream(host.UserMidiFile().parent_path() / "plugin.pref.xml")
                    << R"(<?xml version="1.0" encoding="utf-8"?><rootnode><param name="MIDITakeOverMode" value=")"
                    << c.mMode << R"("/></rootnode>)";
            ASSERT_TRUE(host.Open());
            const Vst::ParamID brightness = host.Brightness();
            const double start = host.Controller().getParamNormalized(brightness);
            ASSERT_GT(start, 40.0 / 127.0);
            ASSERT_LT(start, 0.7);

            // Learnt at 20, then moved to 30: below the parameter all along.
            host.SetInternalFloat(kSelectedForLearn, static_cast<float>(brightness));
            host.SetInternalFloat(kMidiAssign, 1.0f);
            host.SendController(0, kBrightnessController, 20);
            host.SetInternalFloat(kMidiAssign, 0.0f);
            host.SendController(0, kBrightnessController, 30);
            const double shown = host.Controller().getParamNormalized(brightness);
            if (c.mHolds)
                EXPECT_NEAR(shown, start, 1e-6);
            else
                EXPECT_GT(std::fabs(shown - start), 0.02);
            const double heard = host.StrikeAndMeasureBrightness(60);

            host.Instance().AddParameterChange(brightness, 0, shown);
            EXPECT_EQ(host.Controller().setParamNormalized(brightness, shown), kResultOk);
            host.Process(2);
            const double reference = host.StrikeAndMeasureBrightness(60);
            ASSERT_GT(reference, 0.0);
            EXPECT_NEAR(heard / reference, 1.0, 0.02) << "shown " << shown << ", start " << start;
        };
        SCOPED_TRACE(c.mName);
        EXPECT_IN_OWN_PROCESS(scenario);
    }
}

// A macro moved by the host, as automation reaches an instrument: the controller moves the macro's
// destinations and reports them as edits, which the host hands to the component with the next
// block, as a DAW does; the destinations move in the sound.
TEST(ProductMacros, TurningMacroOneMovesItsDestinationsInTheSound)
{
    const auto scenario = [] {
        LearningHost host;
        ASSERT_TRUE(host.Open());
        Vst::ParamID macro = 0;
        bool found = false;
        for (int32 index = 0; index < host.Controller().getParameterCount() && !found; ++index)
        {
            Vst::ParameterInfo info{};
            if (host.Controller().getParameterInfo(index, info) != kResultOk)
                continue;
            std::string title;
            for (size_t c = 0; c < 128 && info.title[c]; ++c)
                title += static_cast<char>(info.title[c]);
            if (title == "Macro 1")
            {
                macro = info.id;
                found = true;
            }
        }
        ASSERT_TRUE(found) << "no parameter \"Macro 1\"";
        const Vst::ParamID brightness = host.Brightness();
        const double start = host.Controller().getParamNormalized(brightness);
        ASSERT_LT(start, 0.7);
        const double atZero = host.StrikeAndMeasureBrightness(60);
        ASSERT_GT(atZero, 0.0);

        const auto moveMacro = [&](double inValue) {
            host.Handler().Clear();
            host.Instance().AddParameterChange(macro, 0, inValue);
            EXPECT_EQ(host.Controller().setParamNormalized(macro, inValue), kResultOk);
            host.Process(2);
            bool destinationReported = false;
            for (const auto& edit : host.Handler().GetEdits())
                if (edit.mKind == ComponentHandler::Kind::PerformEdit)
                {
                    host.Instance().AddParameterChange(edit.mId, 0, edit.mValue);
                    destinationReported = destinationReported || edit.mId == brightness;
                }
            EXPECT_TRUE(destinationReported);
            host.Process(2);
        };
        moveMacro(1.0);
        // "Tone" is the macro's first destination at full amount: its base plus the whole macro.
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), 1.0, 1e-6);
        const double atTop = host.StrikeAndMeasureBrightness(60);
        EXPECT_GT(atTop, atZero * 1.2) << "at zero " << atZero;

        // Back to zero: the destination returns to its base, and so does the sound.
        moveMacro(0.0);
        EXPECT_NEAR(host.Controller().getParamNormalized(brightness), start, 1e-6);
        EXPECT_NEAR(host.StrikeAndMeasureBrightness(60), atZero, atZero * 0.05);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// A button of a hardware controller learnt onto "Next Preset": each press selects the next preset of
// the browser's list, which loads; pressing on walks every preset once and comes back to the first.
TEST(ProductMidiLearn, AControllerLearntOntoNextPresetSelectsTheNextPreset)
{
    const auto scenario = [] {
        LearningHost host;
        ASSERT_TRUE(host.Open());
        const Vst::ParamID next = host.FindParameter("Next Preset");
        // The factory presets shipped in the bundle, by the name the controller's state shows.
        std::vector<std::string> names;
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(BRISQUEL_PRODUCT_RESOURCES) / "presets" / "Brisquel 2" / "Factory"))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        ASSERT_GE(names.size(), 2u);
        const auto current = [&host, &names] {
            const std::string state = host.ControllerState();
            for (const std::string& name : names)
                if (state.find(" " + name + " ") != std::string::npos)
                    return name;
            return std::string();
        };
        const std::string first = current();
        ASSERT_EQ(first, "Concert Grand");

        // Learn on with "Next Preset" selected; the button is released while learnt.
        constexpr int16 kButton = 102;
        host.SetInternalFloat(kSelectedForLearn, static_cast<float>(next));
        host.SetInternalFloat(kMidiAssign, 1.0f);
        host.SendController(0, kButton, 0);
        host.SetInternalFloat(kMidiAssign, 0.0f);
        EXPECT_EQ(current(), first) << "learning loads nothing";

        const auto press = [&host] {
            host.SendController(0, kButton, 127);
            host.SendController(0, kButton, 0);
        };
        // The browser's list fills once the fresh user folder's preset database is up to date; a
        // press before that selects nothing, the first one after it the next preset.
        bool moved = false;
        for (int attempt = 0; attempt < 20 && !moved; ++attempt)
        {
            press();
            moved = host.ProcessUntil([&] { return current() != first; }, 2000);
        }
        ASSERT_TRUE(moved) << "no press left " << first;
        std::vector<std::string> visited{first, current()};
        for (size_t step = 0; step < names.size() && current() != first; ++step)
        {
            const std::string before = current();
            press();
            ASSERT_TRUE(host.ProcessUntil([&] { return current() != before; }, 10000)) << "a press left " << before;
            if (current() != first)
                visited.push_back(current());
        }
        EXPECT_EQ(current(), first) << "the presses came back to the first preset";
        EXPECT_GE(visited.size(), 2u);
        EXPECT_EQ(std::set<std::string>(visited.begin(), visited.end()).size(), visited.size())
            << "each preset is selected once before the first comes back";
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
