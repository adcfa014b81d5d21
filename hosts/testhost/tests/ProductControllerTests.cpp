// The product's edit controller as a host makes and drives it from the bundle: initialisation
// from the bundle's own files, its parameters, units and program list, and the way edits and
// internal values travel between it and the audio component.
//
// Every test runs in a process of its own (a death test of the "threadsafe" style starts this
// binary again) with its own copy of the bundle: the module's process-wide tables, its logger and
// JUCE belong to that copy alone, and the copy's files can be edited freely.
#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"
#include "RunLoop.h"
#include "X11HostWindow.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::ComponentHandler;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::PluginInstance;
using Norvane::TestHost::RunLoop;
using Norvane::TestHost::X11HostWindow;

namespace fs = std::filesystem;

namespace {

const fs::path kBundle = BRISQUEL_PRODUCT_BUNDLE;

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> ReadLines(const fs::path& inPath)
{
    std::vector<std::string> lines;
    std::ifstream file(inPath);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::string Text(const Vst::TChar* inText)
{
    std::string text;
    for (int i = 0; inText[i] != 0; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

// A copy of the product's bundle in a folder of its own, with the program data folder of the
// process pointing beside it and the module's log written to a file.
class BundleCopy
{
public:
    BundleCopy()
    {
        mRoot = fs::temp_directory_path() / ("brisquel-controller-host-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "pd" / "Norvane" / "Presets");
        fs::copy(kBundle, mBundle = mRoot / kBundle.filename(), fs::copy_options::recursive);
        ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
        std::ofstream(Resources() / "log.conf") << "OutputFile " << LogPath().string() << "\nExtendedFilename 0\n"
                                                << "LogInRelease 1\ninit debug\ndescription notice\ninternal error\nparameters debug\n";
    }
    ~BundleCopy()
    {
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }

    fs::path Resources() const { return mBundle / "Contents" / "Resources"; }
    // Where the plug-in keeps what it writes (the bundle is never written).
    fs::path UserFolder() const { return mRoot / "pd" / "Norvane" / "Brisquel 2"; }
    fs::path LogPath() const { return mRoot / "module.log"; }
    const fs::path& GetBundle() const { return mBundle; }

    // Edits the product's parameter file in the copy.
    void EditParamFile(const std::string& inFrom, const std::string& inTo)
    {
        const fs::path path = Resources() / "Brisquel 2.xml";
        std::string text = ReadFile(path);
        const size_t at = text.find(inFrom);
        ASSERT_NE(at, std::string::npos) << inFrom;
        text.replace(at, inFrom.size(), inTo);
        std::ofstream(path, std::ios::binary) << text;
    }

private:
    fs::path mRoot;
    fs::path mBundle;
};

// The edit controller made alone through the factory, with a host context offering a run loop.
struct HostedController
{
    explicit HostedController(const std::shared_ptr<Module>& inModule)
    {
        mContext->SetRunLoop(mRunLoop);
        TUID cid;
        if (inModule->FindClass(kVstComponentControllerClass, cid))
            mController = inModule->CreateInstance<Vst::IEditController>(cid);
    }
    ~HostedController()
    {
        if (mController && mInitialised)
            mController->terminate();
    }
    tresult Initialize()
    {
        mInitialised = true;
        return mController->initialize(mContext);
    }

    IPtr<RunLoop> mRunLoop = owned(new RunLoop);
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<Vst::IEditController> mController;
    bool mInitialised = false;
};

std::shared_ptr<Module> LoadCopy(const BundleCopy& inCopy)
{
    std::string error;
    std::shared_ptr<Module> module = Module::Load(inCopy.GetBundle().string(), error);
    EXPECT_TRUE(module) << error;
    return module;
}

// The position of each text among the lines, each after the one before; -1 when not found.
std::vector<int> FindInOrder(const std::vector<std::string>& inLines, const std::vector<std::string>& inTexts)
{
    std::vector<int> positions;
    size_t from = 0;
    for (const std::string& text : inTexts)
    {
        int found = -1;
        for (size_t i = from; i < inLines.size(); ++i)
            if (inLines[i].find(text) != std::string::npos)
            {
                found = static_cast<int>(i);
                from = i + 1;
                break;
            }
        positions.push_back(found);
    }
    return positions;
}

} // namespace

TEST(ProductController, InitialisesFromTheBundleInItsStepOrderAndRefusesASecondInitialize)
{
    const auto scenario = [] {
        BundleCopy copy;
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        HostedController hosted(module);
        ASSERT_TRUE(hosted.mController);
        ASSERT_EQ(hosted.Initialize(), kResultOk);
        EXPECT_EQ(hosted.mController->initialize(hosted.mContext), kResultFalse);

        std::vector<std::string> expected = {"In : BaseController.cpp"};
        for (int step = 1; step <= 33; ++step)
            if (step != 5 && step != 25 && step != 30)
                expected.push_back("[Controller] initialize step " + std::to_string(step) + ":");
        expected.push_back("Out : ");
        const std::vector<std::string> lines = ReadLines(copy.LogPath());
        const std::vector<int> positions = FindInOrder(lines, expected);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_GE(positions[i], 0) << "missing or out of order: " << expected[i];
        EXPECT_GE(FindInOrder(lines, {"Set Resources Folder to : " + copy.Resources().string()})[0], 0);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

TEST(ProductController, AParameterFileWithoutAMandatoryParameterFailsInitialize)
{
    const auto scenario = [] {
        BundleCopy copy;
        copy.EditParamFile(R"(<param name="ParamIdMidiAssignmentChanged" datasize="ASSIGNMENT_CHANGE_BYTES" processor_paramname="DONT_TRANSMIT_TO_ENGINE" notsetmodified="1" />)",
                           "");
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        HostedController hosted(module);
        ASSERT_TRUE(hosted.mController);
        EXPECT_EQ(hosted.Initialize(), kResultFalse);
        const std::vector<std::string> lines = ReadLines(copy.LogPath());
        EXPECT_GE(FindInOrder(lines, {"[XML] Internal Params Mandatory (2147483652) shoud be ParamIdMidiAssignmentChanged but is CPU"})[0],
                  0);
        EXPECT_EQ(FindInOrder(lines, {"[Controller] initialize step 9:"})[0], -1);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

TEST(ProductController, OffersTheParametersUnitsAndProgramsOfTheParameterFile)
{
    const auto scenario = [] {
        BundleCopy copy;
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        HostedController hosted(module);
        ASSERT_EQ(hosted.Initialize(), kResultOk);
        Vst::IEditController* controller = hosted.mController;

        // The file's 21 parameters, the reserved ones and 2,080 MIDI CC helpers.
        ASSERT_EQ(controller->getParameterCount(), 2134);
        for (int32 index = 0; index < controller->getParameterCount(); ++index)
        {
            Vst::ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
            // Host parameters are numbered from 0 without bit 31.
            EXPECT_EQ(info.id, static_cast<Vst::ParamID>(index));
            // Hosts take normalized defaults only, the MIDI CC helpers' included.
            EXPECT_TRUE(info.defaultNormalizedValue >= 0.0 && info.defaultNormalizedValue <= 1.0)
                << index << ": " << info.defaultNormalizedValue;
        }
        struct Expected
        {
            const char* mTitle;
            const char* mUnits;
            int32 mStepCount;
            double mDefault;
        };
        const Expected declared[] = {
            {"Volume", "dB", 0, 60.0 / 66.0},    {"Tone", "%", 0, 0.5},      {"Decay", "s", 0, -1.0},
            {"Release", "s", 0, -1.0},           {"Velocity Curve", "", 3, 1.0 / 3.0},
            {"Reverb Amount", "%", 0, 0.2},      {"Reverb Type", "", 2, 0.5}, {"Tuning", "Hz", 0, 0.5},
            {"Transpose", "st", 24, 0.5},        {"Polyphony", "", 3, 1.0 / 3.0},
        };
        for (int32 index = 0; index < static_cast<int32>(std::size(declared)); ++index)
        {
            const Expected& parameter = declared[index];
            SCOPED_TRACE(parameter.mTitle);
            Vst::ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
            EXPECT_EQ(Text(info.title), parameter.mTitle);
            EXPECT_EQ(Text(info.units), parameter.mUnits);
            EXPECT_EQ(info.stepCount, parameter.mStepCount);
            if (parameter.mDefault >= 0.0)
                EXPECT_NEAR(info.defaultNormalizedValue, parameter.mDefault, 1e-6);
        }

        FUnknownPtr<Vst::IUnitInfo> units(controller);
        ASSERT_TRUE(units);
        ASSERT_EQ(units->getUnitCount(), 1);
        Vst::UnitInfo unit{};
        ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
        EXPECT_EQ(unit.id, 0);
        EXPECT_EQ(unit.parentUnitId, -1);
        EXPECT_EQ(Text(unit.name), "Root");
        EXPECT_EQ(unit.programListId, 0);
        ASSERT_EQ(units->getProgramListCount(), 1);
        Vst::ProgramListInfo list{};
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(Text(list.name), "ProgramList");
        EXPECT_EQ(list.programCount, 128);
        Vst::String128 name{};
        ASSERT_EQ(units->getProgramName(0, 127, name), kResultOk);
        EXPECT_EQ(Text(name), "ProgramChange128");
        Vst::UnitID busUnit = -5;
        EXPECT_EQ(units->getUnitByBus(Vst::kEvent, Vst::kInput, 0, 0, busUnit), kResultOk);
        EXPECT_EQ(busUnit, 0);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

TEST(ProductController, EditsAndInternalValuesReachTheAudioComponent)
{
    const auto scenario = [] {
        BundleCopy copy;
        // Values kept in the preferences are posted again when the two halves connect: a host
        // parameter is reported to the host as an edit, an internal one goes to the component.
        fs::create_directories(copy.UserFolder() / "tmp");
        std::ofstream(copy.UserFolder() / "tmp" / "plugin.pref.xml")
            << R"(<?xml version="1.0" encoding="utf-8"?><rootnode><param name="Volume" value="0.25"/>)"
            << R"(<param name="MIDI Channel" value="0.5"/></rootnode>)";
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        IPtr<RunLoop> runLoop = owned(new RunLoop);
        IPtr<HostApplication> context = owned(new HostApplication("Norvane Test Host"));
        context->SetRunLoop(runLoop);
        IPtr<ComponentHandler> handler = owned(new ComponentHandler);
        std::string error;
        std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, context, handler, error);
        ASSERT_TRUE(instance) << error;
        ASSERT_TRUE(instance->IsConnected());

        std::vector<char> stateBefore;
        ASSERT_TRUE(instance->GetComponentState(stateBefore));
        const auto edits = handler->GetEdits();
        ASSERT_FALSE(edits.empty());
        EXPECT_EQ(edits.back().mKind, ComponentHandler::Kind::PerformEdit);
        EXPECT_EQ(edits.back().mId, 0u);
        EXPECT_DOUBLE_EQ(edits.back().mValue, 0.25);

        // The host hands the edit to the component in the next block.
        ASSERT_TRUE(instance->StartProcessing(48000.0, 512));
        for (const auto& edit : edits)
            if (edit.mKind == ComponentHandler::Kind::PerformEdit)
                instance->AddParameterChange(edit.mId, 0, edit.mValue);
        EXPECT_EQ(instance->Process(512), kResultOk);
        std::vector<char> stateAfter;
        ASSERT_TRUE(instance->GetComponentState(stateAfter));
        const std::string before(stateBefore.begin(), stateBefore.end());
        const std::string after(stateAfter.begin(), stateAfter.end());
        // The internal value came with the controller's message at connect, the volume with the block.
        EXPECT_NE(before.find(" 12 MIDI Channel 0.5 "), std::string::npos) << before;
        EXPECT_NE(before.find(" 6 Volume 0.90909094 "), std::string::npos) << before;
        EXPECT_NE(after.find(" 6 Volume 0.25 "), std::string::npos) << after;

        // The other way: the engine's processor load, an internal value, reaches the controller's
        // parameter through the component's messages, delivered on the host's run loop.
        instance->AddNoteOn(0, 60, 1.0f);
        const bool reported = runLoop->PumpUntil(
            [&] {
                instance->Process(512);
                return FindInOrder(ReadLines(copy.LogPath()),
                                   {"BaseController::Apply internal parameter (Proc->Cont) 2147483653 name:CPU"})[0] >= 0;
            },
            5000);
        EXPECT_TRUE(reported);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

// A host without a run loop (the module runs JUCE on its own thread) opens and closes the editor
// from its own thread: the GUI is built and shows the controller's values on JUCE's thread, so the
// controller never hears of a change off that thread. With a display the view is also embedded.
TEST(ProductController, OpensTheEditorOnJucesThreadForAHostWithoutARunLoop)
{
    const auto scenario = [] {
        BundleCopy copy;
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        IPtr<HostApplication> context = owned(new HostApplication("Norvane Test Host"));
        IPtr<ComponentHandler> handler = owned(new ComponentHandler);
        const char* display = std::getenv("DISPLAY");
        const bool embed = display && *display && X11HostWindow::CreateWindowManagerAtoms();
        std::string error;
        std::unique_ptr<PluginInstance> instance = PluginInstance::Create(module, context, handler, error);
        ASSERT_TRUE(instance) << error;
        for (int round = 0; round < 2; ++round)
        {
            IPtr<IPlugView> view = owned(instance->GetController()->createView(Vst::ViewType::kEditor));
            ASSERT_TRUE(view);
            if (embed)
            {
                ViewRect size;
                ASSERT_EQ(view->getSize(&size), kResultOk);
                IPtr<X11HostWindow> window = owned(new X11HostWindow(size.getWidth(), size.getHeight(), nullptr));
                EXPECT_EQ(view->setFrame(window), kResultOk);
                EXPECT_EQ(view->attached(window->GetParentHandle(), kPlatformTypeX11EmbedWindowID), kResultOk);
                EXPECT_EQ(view->removed(), kResultOk);
                view->setFrame(nullptr);
            }
        }
        instance.reset();
        const std::vector<std::string> lines = ReadLines(copy.LogPath());
        EXPECT_GE(FindInOrder(lines, {"In : BaseControllerEditor.cpp"})[0], 0) << "the editor was never made";
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("gui thread"), std::string::npos) << line;
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

TEST(ProductController, ReadsTheBundlesMappingFileWithoutAnError)
{
    const auto scenario = [] {
        BundleCopy copy;
        ASSERT_TRUE(fs::exists(copy.Resources() / "mapping.pref.xml"));
        std::shared_ptr<Module> module = LoadCopy(copy);
        ASSERT_TRUE(module);
        HostedController hosted(module);
        ASSERT_TRUE(hosted.mController);
        ASSERT_EQ(hosted.Initialize(), kResultOk);

        const std::vector<std::string> lines = ReadLines(copy.LogPath());
        ASSERT_GE(FindInOrder(lines, {"[Controller] initialize step 23:"})[0], 0);
        for (const std::string& line : lines)
        {
            const bool parameters = line.find("| parameters ") != std::string::npos;
            EXPECT_FALSE(parameters && line.find("| error") != std::string::npos) << line;
            EXPECT_FALSE(parameters && line.find("No param mapping file") != std::string::npos) << line;
        }
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
