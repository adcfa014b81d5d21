#pragma once

// The audio component as a host drives it, inside the test binary: a folder of its own with the
// product's parameter file under the name the test binary's module implies and the demo engine
// under "Engines", a host context with a name of choice, a recording controller connection and the
// host's block (buffers, parameter changes, events).

#include "VST3/BaseProcessor.h"
#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ComponentTests {

using namespace Norvane::WrapperLib;

// A host context answering IHostApplication with its name. Never deleted by its references.
class TestHostContext : public Steinberg::Vst::IHostApplication
{
public:
    explicit TestHostContext(std::string inName = "Norvane Test Host") : mName(std::move(inName)) {}

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 outName) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** outObject) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::string mName;
};

// The controller's connection point: records the wrapper messages it receives (from any thread).
class RecordingPeer : public Steinberg::Vst::IConnectionPoint
{
public:
    struct Message
    {
        uint32_t mParamId;
        std::vector<uint8_t> mData;
        float AsFloat() const;
    };

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* inMessage) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Message> Messages();
    std::vector<float> ValuesOf(uint32_t inParamId);

private:
    std::mutex mMutex;
    std::vector<Message> mMessages;
};

// The instrument's resources for one test: the parameter file (the product's, edited at will) and
// the engine library. Each folder is new, so its parameter file is read again; the process-wide
// descriptor tables are emptied before and after. The process's program data folder is "pd" beside
// it while the folder lives, so the user folder (what the plug-in writes) is new as well.
class ComponentFolder
{
public:
    ComponentFolder();
    ~ComponentFolder();
    ComponentFolder(const ComponentFolder&) = delete;
    ComponentFolder& operator=(const ComponentFolder&) = delete;

    // The product's parameter file with the engine library named inEngine, each {text, replacement}
    // applied once, and the engine linked into "Engines".
    void Write(const std::string& inEngine = "BrisquelDemoEngine",
               const std::vector<std::pair<std::string, std::string>>& inEdits = {});
    // Extra internal parameters, placed at the end of the product's list.
    void WriteWithExtraParams(const std::string& inExtraInternal);

    const std::filesystem::path& GetPath() const { return mPath; }
    std::string GetParamFilePath() const;
    // The instrument's user folder: "pd" + "/Norvane/" + the test binary's module name.
    std::filesystem::path GetUserFolder() const;

private:
    std::filesystem::path mRoot;
    std::filesystem::path mPath;
    std::string mSavedProgramData;
    bool mHadProgramData = false;
};

// The extra parameters the value tests use: the preview mode and the MIDI acceleration. (The
// loader itself adds the host-side preset-loading switch, the hardware controller's choice and
// name and the sample-rate report to every instrument.)
extern const char* const kExtraInternalParams;

// One host block: stereo output, the host's parameter changes and events.
struct HostBlock
{
    explicit HostBlock(int32_t inSamples = 512);

    void Clear();
    void AddNoteOn(int32_t inOffset, int16_t inPitch, float inVelocity = 0.8f);
    void AddNoteOff(int32_t inOffset, int16_t inPitch);
    void AddPoint(uint32_t inParamId, int32_t inOffset, double inValue);
    void Fill(float inValue);
    bool IsSilent() const;
    // The first sample index at which either channel is not 0, or -1.
    int32_t FirstSound() const;

    int32_t mSamples;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    float* mChannels[2];
    Steinberg::Vst::AudioBusBuffers mOutput{};
    Norvane::Vst3::EventList mEvents{64};
    Norvane::Vst3::ParameterChanges mChanges{64, 32};
    Steinberg::Vst::ProcessData mData{};
};

// An initialised and set-up component: the instance, its host context and peer.
struct Component
{
    explicit Component(const std::string& inHostName = "Norvane Test Host");
    // A component of a derived class.
    Component(Steinberg::IPtr<BaseProcessor> inProcessor, const std::string& inHostName = "Norvane Test Host");
    ~Component();

    Steinberg::tresult Initialize();
    Steinberg::tresult SetUp(double inSampleRate = 48000.0, int32_t inMaxBlock = 512);
    Steinberg::tresult Process(HostBlock& ioBlock) { return mProcessor->process(ioBlock.mData); }
    // The identifier of a parameter of slot 0 by name (kNoParamId when none).
    uint32_t Id(const std::string& inName) const;
    // Sets a value as the controller does, through a wrapper message.
    Steinberg::tresult SendValue(uint32_t inParamId, const void* inData, uint32_t inSize);
    Steinberg::tresult SendFloat(uint32_t inParamId, float inValue);

    TestHostContext mHost;
    RecordingPeer mPeer;
    Steinberg::IPtr<BaseProcessor> mProcessor;
    bool mConnected = false;
};

// The bytes of a state stream.
std::vector<char> GetStateBytes(Steinberg::Vst::IComponent& inComponent);
Steinberg::tresult SetStateBytes(Steinberg::Vst::IComponent& inComponent, const std::vector<char>& inBytes);
// The same for an edit controller's own state.
std::vector<char> GetStateBytes(Steinberg::Vst::IEditController& inController);
Steinberg::tresult SetStateBytes(Steinberg::Vst::IEditController& inController, const std::vector<char>& inBytes);

} // namespace ComponentTests
