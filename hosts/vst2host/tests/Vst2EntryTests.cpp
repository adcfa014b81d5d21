// The product's module loaded through its VST2 entry, as a VST2 host loads it.
#include "MidiFile.h"
#include "Vst2Plugin.h"

#include "HostApplication.h"
#include "Module.h"
#include "PluginInstance.h"
#include "RunProgram.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

using namespace Norvane::Vst2Host;
using namespace Steinberg;

namespace {

constexpr char kBundle[] = BRISQUEL_PRODUCT_BUNDLE;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::shared_ptr<Vst2Module> LoadModule()
{
    std::string error;
    auto module = Vst2Module::Load(kBundle, error);
    EXPECT_TRUE(module) << error;
    return module;
}

std::unique_ptr<Vst2Plugin> CreatePlugin(const std::shared_ptr<Vst2Module>& inModule, const char* inEntry = "VSTPluginMain")
{
    std::string error;
    auto plugin = Vst2Plugin::Create(inModule, error, inEntry);
    EXPECT_TRUE(plugin) << error;
    return plugin;
}

// RMS level of [inFrom, inTo) seconds over every channel, in dBFS (-400 for silence).
double LevelDb(const std::vector<std::vector<float>>& inChannels, double inFrom, double inTo)
{
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : inChannels)
    {
        const size_t first = std::min(channel.size(), static_cast<size_t>(inFrom * kRate));
        const size_t last = std::min(channel.size(), static_cast<size_t>(inTo * kRate));
        for (size_t i = first; i < last; ++i)
            sum += static_cast<double>(channel[i]) * channel[i];
        count += last - first;
    }
    const double rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return rms > 0.0 ? 20.0 * std::log10(rms) : -400.0;
}

// The product through the VST3 entry of the same module, as a VST3 host has it.
struct Vst3Instance
{
    Vst3Instance()
    {
        std::string error;
        mModule = Norvane::TestHost::Module::Load(kBundle, error);
        EXPECT_TRUE(mModule) << error;
        if (mModule)
            mInstance = Norvane::TestHost::PluginInstance::Create(mModule, &mHost, nullptr, error);
        EXPECT_TRUE(mInstance) << error;
    }

    std::shared_ptr<Norvane::TestHost::Module> mModule;
    Norvane::TestHost::HostApplication mHost;
    std::unique_ptr<Norvane::TestHost::PluginInstance> mInstance;
};

// The demo played through the VST3 entry of the same module by a VST3 host: notes as events,
// controllers as the parameters the controller's MIDI mapping names.
std::vector<std::vector<float>> RenderThroughVst3(const Norvane::Render::MidiFileContents& inMidi, double inTail)
{
    Vst3Instance vst3;
    auto& instance = vst3.mInstance;
    if (!instance || !instance->StartProcessing(kRate, kBlock))
        return {};
    FUnknownPtr<Vst::IMidiMapping> mapping(instance->GetController());
    const int64_t total = static_cast<int64_t>(std::ceil((inMidi.mEndSeconds + inTail) * kRate));
    std::vector<std::vector<float>> rendered(2);
    size_t next = 0;
    for (int64_t start = 0; start < total; start += kBlock)
    {
        const int frames = static_cast<int>(std::min<int64_t>(kBlock, total - start));
        for (; next < inMidi.mEvents.size(); ++next)
        {
            const auto& event = inMidi.mEvents[next];
            const int64_t at = std::llround(event.mSeconds * kRate);
            if (at >= start + frames)
                break;
            const int32 offset = static_cast<int32>(std::max<int64_t>(0, at - start));
            const int16 channel = event.mStatus & 0x0F;
            const int kind = event.mStatus & 0xF0;
            Vst::ParamID id = Vst::kNoParamId;
            if (kind == 0x90 && event.mData2 > 0)
                instance->AddNoteOn(offset, event.mData1, event.mData2 / 127.0f, channel);
            else if (kind == 0x80 || kind == 0x90)
                instance->AddNoteOff(offset, event.mData1, kind == 0x80 ? event.mData2 / 127.0f : 0.0f, channel);
            else if (kind == 0xB0 && mapping && mapping->getMidiControllerAssignment(0, channel, event.mData1, id) == kResultOk)
                instance->AddParameterChange(id, offset, event.mData2 / 127.0);
        }
        EXPECT_EQ(instance->Process(frames), kResultOk);
        for (int c = 0; c < 2; ++c)
        {
            const float* samples = instance->GetOutputChannel(0, c);
            rendered[static_cast<size_t>(c)].insert(rendered[static_cast<size_t>(c)].end(), samples, samples + frames);
        }
    }
    instance->StopProcessing();
    return rendered;
}

// One chord of three notes held for inHold seconds, then released; inBefore is played first
// (e.g. the pedal or a parameter).
std::vector<std::vector<float>> PlayChord(Vst2Plugin& ioPlugin, double inHold, double inAfter,
                                          const std::vector<Vst2Plugin::MidiMessage>& inBefore = {})
{
    Norvane::Render::MidiFileContents midi;
    for (const auto& message : inBefore)
        midi.mEvents.push_back({0.0, message.mBytes[0], message.mBytes[1], message.mBytes[2]});
    for (uint8_t note : {60, 64, 67})
        midi.mEvents.push_back({0.01, 0x90, note, 100});
    for (uint8_t note : {60, 64, 67})
        midi.mEvents.push_back({inHold, 0x80, note, 0});
    midi.mEndSeconds = inHold;
    ioPlugin.Start(kRate, kBlock);
    auto rendered = RenderMidi(ioPlugin, midi, kRate, kBlock, inAfter);
    ioPlugin.Stop();
    return rendered;
}

class Vst2Entry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HostRecorder::Get().Reset();
        HostRecorder::Get().SetTempo(120.0);
        mModule = LoadModule();
        ASSERT_TRUE(mModule);
    }
    void TearDown() override { HostRecorder::Get().Reset(); }

    std::shared_ptr<Vst2Module> mModule;
};

} // namespace

TEST_F(Vst2Entry, PresentsTheProductWithTheParametersOfItsVst3Entry)
{
    for (const char* entry : {"VSTPluginMain", "MAIN"})
    {
        SCOPED_TRACE(entry);
        auto plugin = CreatePlugin(mModule, entry);
        ASSERT_TRUE(plugin);
        const AEffect& effect = *plugin->GetEffect();
        EXPECT_EQ(effect.uniqueID, CCONST('B', 'r', 'q', '2'));
        EXPECT_EQ(effect.numInputs, 0);
        EXPECT_EQ(effect.numOutputs, 2);
        EXPECT_EQ(effect.flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks)
            << "the controller gives a view: the editor flag is set";
        EXPECT_NE(effect.processReplacing, nullptr);
        EXPECT_EQ(plugin->GetString(effGetEffectName), "Brisquel 2");
        EXPECT_EQ(plugin->GetString(effGetVendorString), "Norvane");
        EXPECT_EQ(plugin->GetString(effGetProductString), "Brisquel 2");
        EXPECT_EQ(plugin->Dispatch(effGetVstVersion), 2400);
        EXPECT_EQ(plugin->Dispatch(effGetPlugCategory), kPlugCategSynth);
        ERect* rect = nullptr;
        EXPECT_EQ(plugin->Dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_GT(rect->right, rect->left);
        EXPECT_GT(rect->bottom, rect->top);
    }

    // The same parameters, in the same order, as a VST3 host sees them, with their whole names: no
    // two alike.
    auto plugin = CreatePlugin(mModule);
    ASSERT_TRUE(plugin);
    Vst3Instance vst3;
    ASSERT_TRUE(vst3.mInstance);
    auto& instance = vst3.mInstance;
    const int32 count = instance->GetController()->getParameterCount();
    ASSERT_EQ(plugin->GetEffect()->numParams, count);
    ASSERT_GT(count, 0);
    std::set<std::string> names;
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        ASSERT_EQ(instance->GetController()->getParameterInfo(i, info), kResultOk);
        std::string title;
        for (const Vst::TChar* c = info.title; *c; ++c)
            title.push_back(static_cast<char>(*c));
        ASSERT_EQ(plugin->GetParamName(i), title) << i;
        EXPECT_TRUE(names.insert(title).second) << "twice: " << title;
        EXPECT_NEAR(plugin->GetParameter(i), instance->GetController()->getParamNormalized(info.id), 1e-6) << title;
    }
    // A value text as a host shows it: the item's whole name.
    const int model = plugin->FindParam("Piano Model");
    ASSERT_GE(model, 0);
    Vst::ParameterInfo modelInfo{};
    ASSERT_EQ(instance->GetController()->getParameterInfo(model, modelInfo), kResultOk);
    for (float value : {0.0f, 0.5f, 1.0f})
    {
        plugin->SetParameter(model, value);
        Vst::String128 text{};
        ASSERT_EQ(instance->GetController()->getParamStringByValue(modelInfo.id, value, text), kResultOk);
        std::string expected;
        for (const Vst::TChar* c = text; *c; ++c)
            expected.push_back(static_cast<char>(*c));
        EXPECT_EQ(plugin->GetParamDisplay(model), expected);
    }
}

TEST_F(Vst2Entry, AHostWithoutAVstVersionGetsNoEffect)
{
    HostRecorder::Get().SetVersion(0);
    std::string error;
    EXPECT_FALSE(Vst2Plugin::Create(mModule, error));
    EXPECT_EQ(error, "the entry gave no effect");
}

TEST_F(Vst2Entry, CanDoAnswersTheKnownTextsOnly)
{
    auto plugin = CreatePlugin(mModule);
    ASSERT_TRUE(plugin);
    const std::map<std::string, intptr_t> answers{{"NKSCallbacks", 1},     {"nkscallbacks", 0},     {"receiveVstEvents", 1},
                                                  {"receiveVstMidiEvent", 1}, {"sendVstEvents", 0}, {"", 0}};
    for (const auto& [text, answer] : answers)
        EXPECT_EQ(plugin->Dispatch(effCanDo, 0, 0, const_cast<char*>(text.c_str())), answer) << text;
    EXPECT_EQ(plugin->Dispatch(effCanDo, 0, 0, nullptr), 0);
}

// The demo played through the VST2 entry sounds as through the VST3 entry: second by second the
// levels agree within half a decibel.
// Also with a host block larger than the component processes at once (8192 frames), which the
// entry cuts into pieces.
TEST_F(Vst2Entry, PlaysTheDemoAsTheVst3EntryDoes)
{
    const auto midi = Norvane::Render::ReadMidiFile(BRISQUEL_DEMO_MIDI);
    constexpr double kTail = 2.0;
    const auto vst3 = RenderThroughVst3(midi, kTail);
    ASSERT_EQ(vst3.size(), 2u);
    for (const int block : {kBlock, 8192})
    {
        SCOPED_TRACE("host blocks of " + std::to_string(block));
        auto plugin = CreatePlugin(mModule);
        ASSERT_TRUE(plugin);
        plugin->Start(kRate, block);
        const auto vst2 = RenderMidi(*plugin, midi, kRate, block, kTail);
        plugin->Stop();
        ASSERT_EQ(vst2.size(), 2u);
        ASSERT_EQ(vst2[0].size(), vst3[0].size());

        int sounding = 0;
        for (double second = 0.0; second + 1.0 <= midi.mEndSeconds + kTail; second += 1.0)
        {
            const double reference = LevelDb(vst3, second, second + 1.0);
            if (reference < -90.0)
                continue;
            ++sounding;
            EXPECT_NEAR(LevelDb(vst2, second, second + 1.0), reference, 0.5) << "second " << second;
        }
        EXPECT_GT(sounding, 3) << "the demo hardly sounds";
    }
}

// The tool writes the same demo into a WAV file.
TEST_F(Vst2Entry, TheToolWritesTheDemoIntoAWavFile)
{
    char pattern[] = "/tmp/brisquel-vst2host-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string wav = folder + "/demo.wav";
    const auto run = testsupport::RunProgram({BRISQUEL_VST2_HOST_TOOL, kBundle, BRISQUEL_DEMO_MIDI, wav, "--tail", "1"}, folder);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("name: Brisquel 2\nvendor: Norvane\nparameters: "), std::string::npos) << run.out;
    ASSERT_TRUE(std::filesystem::exists(wav));
    const auto midi = Norvane::Render::ReadMidiFile(BRISQUEL_DEMO_MIDI);
    const auto frames = static_cast<uintmax_t>(std::ceil((midi.mEndSeconds + 1.0) * 48000.0));
    EXPECT_EQ(std::filesystem::file_size(wav), 44 + frames * 2 * 3);
    std::filesystem::remove_all(folder);
}

// Automation through setParameter reaches the sound and the value the host reads back.
TEST_F(Vst2Entry, AParameterTheHostSetsIsHeard)
{
    constexpr double kHold = 1.0;
    auto reference = CreatePlugin(mModule);
    ASSERT_TRUE(reference);
    const double atDefault = LevelDb(PlayChord(*reference, kHold, 0.2), 0.1, kHold);
    ASSERT_GT(atDefault, -60.0);
    reference.reset();

    auto plugin = CreatePlugin(mModule);
    ASSERT_TRUE(plugin);
    const int volume = plugin->FindParam("Volume");
    ASSERT_GE(volume, 0);
    plugin->SetParameter(volume, 0.6f); // -20.4 dB instead of 0 dB
    EXPECT_NEAR(plugin->GetParameter(volume), 0.6f, 1e-6);
    const double quieter = atDefault - LevelDb(PlayChord(*plugin, kHold, 0.2), 0.1, kHold);
    EXPECT_GE(quieter, 19.9);
    EXPECT_LE(quieter, 20.9);
}

// The sustain pedal (controller 64) reaches the instrument through the controller's MIDI mapping:
// after the keys are released the chord rings on.
TEST_F(Vst2Entry, TheSustainPedalHoldsTheChord)
{
    constexpr double kHold = 0.5;
    auto dry = CreatePlugin(mModule);
    ASSERT_TRUE(dry);
    const double released = LevelDb(PlayChord(*dry, kHold, 1.5), kHold + 0.5, kHold + 1.5);
    dry.reset();

    auto pedalled = CreatePlugin(mModule);
    ASSERT_TRUE(pedalled);
    const double held = LevelDb(PlayChord(*pedalled, kHold, 1.5, {{0, {0xB0, 64, 127}}}), kHold + 0.5, kHold + 1.5);
    EXPECT_GT(held, -50.0);
    EXPECT_GT(held - released, 10.0) << "held " << held << " dB, released " << released << " dB";
}

// A project saved and reopened: the chunk of one instance gives a fresh one the same values.
TEST_F(Vst2Entry, AChunkRestoresEveryParameterIntoAFreshInstance)
{
    const std::vector<std::pair<const char*, float>> settings = {
        {"Volume", 0.75f}, {"Tone", 0.8f}, {"Decay", 0.25f}, {"Reverb Type", 0.0f}, {"Transpose", 17.0f / 24}};
    auto a = CreatePlugin(mModule);
    ASSERT_TRUE(a);
    for (const auto& [name, value] : settings)
    {
        const int index = a->FindParam(name);
        ASSERT_GE(index, 0) << name;
        ASSERT_NE(a->GetParameter(index), value) << name << " would not show a restore";
        a->SetParameter(index, value);
    }
    // Played once, so that the component has taken the values too.
    PlayChord(*a, 0.1, 0.1);
    void* handed = nullptr;
    const intptr_t size = a->Dispatch(effGetChunk, 0, 0, &handed);
    ASSERT_GT(size, 16);
    ASSERT_NE(handed, nullptr);
    const std::vector<char> chunk(static_cast<char*>(handed), static_cast<char*>(handed) + size);

    auto b = CreatePlugin(mModule);
    ASSERT_TRUE(b);
    // Handed back as it was given: the restore reads it and leaves it as it is.
    ASSERT_EQ(b->Dispatch(effSetChunk, 0, size, handed), 1);
    EXPECT_EQ(std::vector<char>(static_cast<char*>(handed), static_cast<char*>(handed) + size), chunk);
    ASSERT_EQ(a->GetEffect()->numParams, b->GetEffect()->numParams);
    // Meters and other values the instrument reports are no part of a project.
    int compared = 0;
    for (int i = 0; i < a->GetEffect()->numParams; ++i)
        if (a->Dispatch(effCanBeAutomated, i) == 1)
        {
            ++compared;
            EXPECT_NEAR(b->GetParameter(i), a->GetParameter(i), 1e-6) << a->GetParamName(i);
        }
    EXPECT_GT(compared, static_cast<int>(settings.size()));
    for (const auto& [name, value] : settings)
        EXPECT_NEAR(b->GetParameter(b->FindParam(name)), value, 1e-6) << name;

    // The instance that handed the chunk out takes it back; the chunk lives on until its next
    // effGetChunk.
    ASSERT_EQ(a->Dispatch(effSetChunk, 0, size, handed), 1);
    EXPECT_EQ(std::vector<char>(static_cast<char*>(handed), static_cast<char*>(handed) + size), chunk);
    for (const auto& [name, value] : settings)
        EXPECT_NEAR(a->GetParameter(a->FindParam(name)), value, 1e-6) << name;
}

// A chunk that is not ours, or not whole, answers 0 and changes nothing.
TEST_F(Vst2Entry, AForeignOrCutChunkIsRefusedAndChangesNothing)
{
    auto a = CreatePlugin(mModule);
    ASSERT_TRUE(a);
    const int volume = a->FindParam("Volume");
    ASSERT_GE(volume, 0);
    a->SetParameter(volume, 0.3f);
    std::vector<char> chunk = a->GetChunk();
    ASSERT_GT(chunk.size(), 16u);

    auto b = CreatePlugin(mModule);
    ASSERT_TRUE(b);
    const float before = b->GetParameter(volume);
    std::vector<char> foreign = chunk;
    foreign[0] = 'X';
    std::vector<char> newer = chunk;
    newer[4] = 2;
    const std::vector<std::vector<char>> refused{
        std::vector<char>(chunk.begin(), chunk.end() - 1), std::vector<char>(chunk.begin(), chunk.begin() + 16),
        foreign, newer, std::vector<char>(chunk.begin(), chunk.begin() + 3)};
    for (const auto& bytes : refused)
    {
        EXPECT_EQ(b->Dispatch(effSetChunk, 0, static_cast<intptr_t>(bytes.size()), const_cast<char*>(bytes.data())), 0);
        EXPECT_EQ(b->GetParameter(volume), before);
    }
    EXPECT_EQ(b->Dispatch(effSetChunk, 0, 100, nullptr), 0);
    EXPECT_EQ(b->Dispatch(effSetChunk, 0, -1, chunk.data()), 0);
    EXPECT_EQ(b->GetParameter(volume), before);
    EXPECT_TRUE(b->SetChunk(chunk));
    EXPECT_NEAR(b->GetParameter(volume), 0.3f, 1e-6);
}

// The initial delay is the latency the VST3 entry reports for the same rate and block size (the
// demo engine's block of 32 samples at 48 kHz), so that a host aligns both entries alike.
TEST_F(Vst2Entry, ReportsTheLatencyOfItsVst3Entry)
{
    uint32 vst3Latency = 0;
    {
        Vst3Instance vst3;
        ASSERT_TRUE(vst3.mInstance);
        ASSERT_TRUE(vst3.mInstance->StartProcessing(kRate, kBlock));
        vst3Latency = vst3.mInstance->GetProcessor()->getLatencySamples();
        vst3.mInstance->StopProcessing();
    }
    EXPECT_EQ(vst3Latency, 32u);

    auto plugin = CreatePlugin(mModule);
    ASSERT_TRUE(plugin);
    plugin->Start(kRate, kBlock);
    EXPECT_EQ(plugin->GetEffect()->initialDelay, static_cast<int32_t>(vst3Latency));
    plugin->Stop();
}

namespace {

// A host's own X window on a connection of its own.
class HostWindow
{
public:
    HostWindow()
    {
        mDisplay = XOpenDisplay(nullptr);
        if (!mDisplay)
            return;
        const int screen = DefaultScreen(mDisplay);
        mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, 800, 600, 0,
                                      BlackPixel(mDisplay, screen), BlackPixel(mDisplay, screen));
        XMapWindow(mDisplay, mWindow);
        XSync(mDisplay, False);
    }
    ~HostWindow()
    {
        if (!mDisplay)
            return;
        Destroy();
        XCloseDisplay(mDisplay);
    }
    void* Handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow)); }
    void Destroy()
    {
        if (mWindow)
            XDestroyWindow(mDisplay, mWindow);
        mWindow = 0;
        XSync(mDisplay, False);
    }
    // Waits (at most a generous while) until the window has inCount children.
    bool WaitForChildren(unsigned inCount) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;)
        {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(mDisplay, mWindow, &root, &parent, &children, &count) && children)
                XFree(children);
            if (count == inCount)
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    Display* mDisplay = nullptr;
    ::Window mWindow = 0;
};

} // namespace

class Vst2Editor : public Vst2Entry
{
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        // A bare X server (no window manager) and Xlib's default error handler, which ends the
        // process at any X error that reaches it, as in many hosts.
        XSetErrorHandler(nullptr);
        Vst2Entry::SetUp();
    }
};

// A window that does not exist is refused (0) and the host lives on; the host's real window then
// takes the editor, and the host may even destroy its window before it closes the editor.
TEST_F(Vst2Editor, OpensOnlyInAWindowThatExistsAndNeverEndsTheHost)
{
    auto plugin = CreatePlugin(mModule);
    ASSERT_TRUE(plugin);
    ERect* rect = nullptr;
    ASSERT_EQ(plugin->Dispatch(effEditGetRect, 0, 0, &rect), 1);

    HostWindow gone;
    ASSERT_NE(gone.mDisplay, nullptr);
    void* goneHandle = gone.Handle();
    gone.Destroy();
    EXPECT_EQ(plugin->Dispatch(effEditOpen, 0, 0, goneHandle), 0);
    EXPECT_EQ(plugin->Dispatch(effEditOpen, 0, 0, nullptr), 0);
    plugin->Dispatch(effEditIdle);
    plugin->Dispatch(effEditClose);

    for (const bool destroyFirst : {false, true})
    {
        SCOPED_TRACE(destroyFirst ? "the host destroys its window first" : "the editor closes first");
        HostWindow window;
        ASSERT_EQ(plugin->Dispatch(effEditOpen, 0, 0, window.Handle()), 1);
        EXPECT_TRUE(window.WaitForChildren(1)) << "the editor is not in the host's window";
        for (int i = 0; i < 10; ++i)
            plugin->Dispatch(effEditIdle);
        if (destroyFirst)
            window.Destroy();
        plugin->Dispatch(effEditClose);
        if (!destroyFirst)
            EXPECT_TRUE(window.WaitForChildren(0)) << "the editor stays in the host's window";
    }
    plugin.reset();
}

// A fresh instance asks the host once to read its values again (the initial preset's, not the
// parameters' defaults), after the host opened it. A project's chunk handed back is no automation:
// no audioMasterAutomate or edit gesture while it is restored, and the host is told to read the
// values again. The tail the host leaves is the release's.
TEST_F(Vst2Entry, AFreshInstanceAndAChunkRestoreAskForADisplayUpdateAndAutomateNothing)
{
    constexpr int32_t kUpdateDisplay = 42;
    constexpr int32_t kBeginEdit = 43;
    constexpr int32_t kEndEdit = 44;
    constexpr int kGetTailSize = 52;
    const auto count = [](const std::vector<HostRecorder::Call>& inCalls, int32_t inOpcode) {
        return std::count_if(inCalls.begin(), inCalls.end(),
                             [inOpcode](const HostRecorder::Call& inCall) { return inCall.mOpcode == inOpcode; });
    };
    auto a = CreatePlugin(mModule);
    ASSERT_TRUE(a);
    std::vector<HostRecorder::Call> calls = HostRecorder::Get().TakeCalls();
    EXPECT_EQ(count(calls, kUpdateDisplay), 1);
    for (const HostRecorder::Call& call : calls)
        if (call.mOpcode == kUpdateDisplay)
            EXPECT_EQ(call.mEffect, a->GetEffect()) << "told before the host knew the effect";

    const int volume = a->FindParam("Volume");
    ASSERT_GE(volume, 0);
    a->SetParameter(volume, 0.3f);
    PlayChord(*a, 0.1, 0.1);
    const std::vector<char> chunk = a->GetChunk();
    ASSERT_GT(chunk.size(), 16u);

    auto b = CreatePlugin(mModule);
    ASSERT_TRUE(b);
    b->Start(kRate, kBlock);
    HostRecorder::Get().TakeCalls();
    ASSERT_TRUE(b->SetChunk(chunk));
    calls = HostRecorder::Get().TakeCalls();
    EXPECT_EQ(count(calls, audioMasterAutomate), 0);
    EXPECT_EQ(count(calls, kBeginEdit), 0);
    EXPECT_EQ(count(calls, kEndEdit), 0);
    EXPECT_GE(count(calls, kUpdateDisplay), 1);
    EXPECT_NEAR(b->GetParameter(volume), 0.3f, 1e-6);

    // The release as the host shows it, in seconds.
    const int release = b->FindParam("Release");
    ASSERT_GE(release, 0);
    const double seconds = std::atof(b->GetParamDisplay(release).c_str());
    ASSERT_GT(seconds, 0.0);
    EXPECT_NEAR(static_cast<double>(b->Dispatch(kGetTailSize)), seconds * kRate, 0.01 * kRate);
    b->Stop();
}
