#pragma once

// A small audio component for the engine-bridge tests: slot 0 holds a hand-made instrument bound to
// the demo engine (interface version 2: whole host blocks, feedback streams), the component keeps
// its values in maps filled once, and the controller's side is a connection point that records the
// wrapper messages it receives.

#include "Engine/NorvaneProcessData.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"
#include "Resources.h"
#include "VST3/BaseProcessor.h"
#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace PdmTests {

using namespace Norvane::WrapperLib;

// Slot 0's parameters.
namespace Vst {
constexpr uint32_t kVolume = 0;    // "volume", continuous
constexpr uint32_t kTranspose = 1; // "transpose", 25 items
constexpr uint32_t kMacro = 2;     // mappable, not sent to the engine
constexpr uint32_t kSustain = 3;   // "sustain_pedal", continuous, read back from the engine
constexpr uint32_t kNbParams = 4;
} // namespace Vst

namespace Internal {
// 0 ... 5: the mandatory parameters (3 is kMidiChannel: all channels, then 1 to 16).
constexpr uint32_t kOutputLevel = 6;       // "output_level", reported by the engine
constexpr uint32_t kStateSync = 7;         // "StateSynchronisation"
constexpr uint32_t kProgramChange = 8;     // "VST_ProgramChange"
constexpr uint32_t kNotTransmitted = 9;    // without kTransmittedToProcessor
constexpr uint32_t kBlob = 10;             // 8-byte data, not bound to the engine
constexpr uint32_t kSlot1Channel = 11;     // "Slot1_MidiChannel": 17 items
constexpr uint32_t kSlot1LowNote = 12;     // 128 items
constexpr uint32_t kSlot1HighNote = 13;    // 128 items
constexpr uint32_t kSlot1Transpose = 14;   // 25 items, centred
constexpr uint32_t kSlot1Octave = 15;      // 7 items, centred
constexpr uint32_t kKeyboardNote1 = 16;    // then 127 more notes
constexpr uint32_t kNbParams = kKeyboardNote1 + 128;
} // namespace Internal

constexpr uint32_t VstId(uint32_t inIndex, uint32_t inSlot = 0)
{
    return MakeParamId(inSlot, inIndex);
}
constexpr uint32_t InternalId(uint32_t inIndex, uint32_t inSlot = 0)
{
    return MakeParamId(inSlot, inIndex) | kInternalParamBit;
}

// Fills entry 0 of the descriptor tables with slot 0's instrument (and entry 1 with an empty
// instrument that slot 1 may be mapped to).
void BuildDescriptors();

// The engine library and its processor record (the demo engine of interface version 2).
void RegisterDemoEngine();

// Records the wrapper messages the controller receives.
class RecordingController : public Steinberg::Vst::IConnectionPoint
{
public:
    struct Message
    {
        uint32_t mParamId;
        std::vector<uint8_t> mData;
        float AsFloat() const
        {
            float value = 0.0f;
            if (mData.size() == 4)
                std::memcpy(&value, mData.data(), 4);
            return value;
        }
    };

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* inMessage) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** outObject) override
    {
        *outObject = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Message> mMessages;
    // Called after each message is recorded (the messages still being sent by the caller).
    std::function<void(const Message&)> mOnMessage;
};

// The audio component with a value store that never allocates after construction.
class TestProcessor : public BaseProcessor
{
public:
    TestProcessor();

    float GetVstParameterValue(uint32_t inParamId) override;
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) override;
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override;
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) override;
    // The readers of the base class, over this store.
    bool GetInternalFloatValue(uint32_t inParamId, float& outValue) override
    {
        return IParametersModifier::GetInternalFloatValue(inParamId, outValue);
    }
    bool GetInternalStringValue(uint32_t inParamId, std::string& outValue) override
    {
        return IParametersModifier::GetInternalStringValue(inParamId, outValue);
    }

    // MIDI controller assignments by (controller, channel).
    struct Assignment
    {
        int32_t mParamId = -1;
        float mMinimum = 0.0f;
        float mMaximum = 1.0f;
        bool mRelative = false;
        int32_t mTakeoverMode = 0;
    };
    // Writes the assignment into the user config "Test", selects it and resets the controller's takeover.
    void SetAssignment(int32_t inMidiCC, int32_t inChannel, const Assignment& inAssignment);

    // The origin of the last write of each parameter (-1: never written).
    std::map<uint32_t, int64_t> mLastOrigin;

private:
    std::map<uint32_t, float> mVstValues;
    std::map<uint32_t, std::vector<uint8_t>> mInternalValues;
};

// The component, the engine manager with the demo engine in slot 0, and the queue manager, all set
// up; the JUCE message manager runs on the calling thread.
struct Bridge
{
    Bridge();
    ~Bridge();

    ProcessDataManager& Pdm() { return *mProcessor->GetProcessDataManager(); }
    PlugInsManager& Engines() { return *mProcessor->GetPlugInsManager(); }

    std::unique_ptr<TestProcessor> mProcessor;
    RecordingController mController;
};

// One host block for slot 0: stereo output, no input, the host's lists, and the record the mixer
// would build for it.
struct HostBlock
{
    explicit HostBlock(int32_t inSamples = 256);

    void AddNote(bool inOn, int16_t inPitch, float inVelocity, int32_t inOffset, int16_t inChannel = 0);
    void AddPoint(uint32_t inParamId, int32_t inOffset, double inValue);

    // Set-up, the engine's block and tear-down, as the mixer runs them for one slot.
    bool Run(Bridge& ioBridge, uint32_t inSlot = 0);
    // A fresh record for the block.
    void ResetRecord();

    int32_t mSamples;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    float* mHostChannels[2];
    Steinberg::Vst::AudioBusBuffers mOutputBus{};
    Norvane::Vst3::EventList mEvents{2048};
    Norvane::Vst3::EventList mOutputEvents{256};
    Norvane::Vst3::ParameterChanges mChanges{64, 64};
    Steinberg::Vst::ProcessData mData{};

    float* mOutputTable[2] = {};
    float* mInputTable[4] = {};
    float* mSidechainTable[2] = {};
    NorvaneProcessData mRecord;
    bool mSetUpResult = false;
};

} // namespace PdmTests
