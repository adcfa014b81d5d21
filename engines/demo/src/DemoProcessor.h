#pragma once

// The demo engine's processor. One source gives every build variant; the variant is chosen by
// these definitions (defaults: the product's engine):
//   BRISQUEL_DEMO_INTERFACE_VERSION  1 .. 5
//   BRISQUEL_DEMO_SIDECHAIN_CHANNELS side-chain input channels (version 4 and later)
//   BRISQUEL_DEMO_LATENCY            the engine's own latency in samples (version 5)
//   BRISQUEL_DEMO_FEEDBACK_STREAMS   feedback streams: 0, 1 (left output) or 2 (left, right)
//   BRISQUEL_DEMO_INPUT_CHANNELS     audio input channels: 0 or 4 (slot 0 of a multi-instrument set-up)

#include "BodySample.h"
#include "DemoSynth.h"

#include "IProcessor.h"

#include <cstdint>
#include <memory>
#include <type_traits>

#ifndef BRISQUEL_DEMO_INTERFACE_VERSION
#define BRISQUEL_DEMO_INTERFACE_VERSION 5
#endif
#ifndef BRISQUEL_DEMO_SIDECHAIN_CHANNELS
#define BRISQUEL_DEMO_SIDECHAIN_CHANNELS 0
#endif
#ifndef BRISQUEL_DEMO_LATENCY
#define BRISQUEL_DEMO_LATENCY 0
#endif
#ifndef BRISQUEL_DEMO_FEEDBACK_STREAMS
#define BRISQUEL_DEMO_FEEDBACK_STREAMS 2
#endif
#ifndef BRISQUEL_DEMO_INPUT_CHANNELS
#define BRISQUEL_DEMO_INPUT_CHANNELS 0
#endif
#ifndef BRISQUEL_DEMO_ENGINE_NAME
#define BRISQUEL_DEMO_ENGINE_NAME "BrisquelDemoEngine"
#endif

namespace Norvane::DemoEngine {

constexpr uint32_t kInterfaceVersion = BRISQUEL_DEMO_INTERFACE_VERSION;
constexpr uint32_t kSidechainChannels = kInterfaceVersion >= 4 ? BRISQUEL_DEMO_SIDECHAIN_CHANNELS : 0;
constexpr uint32_t kLatency = kInterfaceVersion >= 5 ? BRISQUEL_DEMO_LATENCY : 0;
constexpr uint32_t kFeedbackStreams = BRISQUEL_DEMO_FEEDBACK_STREAMS;
constexpr uint32_t kOutputChannels = 2;
// Slot 0 of a multi-instrument set-up receives the other slots' stereo outputs as its inputs; the
// product's own engine takes none (an instrument gets no audio from the host).
constexpr uint32_t kInputChannels = BRISQUEL_DEMO_INPUT_CHANNELS;
static_assert(kInputChannels == 0 || kInputChannels == 4, "no inputs, or the two other slots' stereo outputs");
constexpr int kMaxPendingMidi = 4096;
// The MIDI events of one engine block are queued in pages taken straight from the system, of which
// only the first is written ahead: the others cost memory only in a block that has more events.
constexpr int kPreparedPendingMidi = 256;

static_assert(kInterfaceVersion >= 1 && kInterfaceVersion <= 5, "interface versions 1 to 5");
static_assert(kFeedbackStreams <= 2, "at most two feedback streams");
static_assert(kLatency <= DemoSynth::kMaxLatency, "latency within the delay line");

using ProcessorBase = std::conditional_t<(kInterfaceVersion >= 5), Processor::IProcessor_V5,
                                         std::conditional_t<(kInterfaceVersion >= 2), Processor::IProcessor_V2,
                                                            Processor::IProcessor>>;

class DemoProcessor final : public ProcessorBase
{
public:
    DemoProcessor();
    ~DemoProcessor() override = default;

    const ProcessorInfo* GetInfo() override;
    bool Process(NorvaneProcessData* ioData) override;
    bool SetUpProcessing(float* inSampleRate) override;
    bool Initialize(Processor::IProcessorHandler* inHandler) override;
    bool Terminate() override;
    bool SetState(const void* inData, uint32_t* ioSize) override;
    bool GetState(void* outData, uint32_t* ioSize) override;
    bool GetParameter(int32_t inParamId, float* outValue) override;
    bool SetParameter(int32_t inParamId, float inValue) override;
    bool GetParameterData(int32_t inParamId, void* outData, uint32_t* ioSize) override;
    bool SetParameterData(int32_t inParamId, const void* inData, uint32_t* ioSize) override;
    bool GetParameterInfo(uint32_t inIndex, int32_t* outParamId, Processor::ParamInfo* outInfo) override;

    bool ProcessMidiEvent(const NorvaneMIDIPacket* inPacket) override;
    bool BeginParameters() override;
    bool EndParameters() override;
    bool GetOutputParameters(ParameterPacket** outList, uint32_t* outCount) override;
    bool GetOutputMessages(MessagePacket** outList, uint32_t* outCount) override;
    bool GetOutputMidiEvents(NorvaneMIDIPacket** outList, uint32_t* outCount) override;

    // Version 2 and later (plain members below that).
    uint32_t GetPreferredBlockSize(float inSampleRate);
    bool ProcessV3(NorvaneProcessData* ioData);
    bool ProcessV4(NorvaneProcessData* ioData);
    // Version 5.
    uint32_t GetLatency();

private:
    bool ProcessHostBlock(NorvaneProcessData* ioData);
    bool ProcessEngineBlock(NorvaneProcessData* ioData, bool inWithSidechain);
    static bool HasUsableOutputs(const NorvaneProcessData* inData);
    DemoSynth::Block MakeBlock(const NorvaneProcessData* inData, bool inWithSidechain) const;
    void LogToHost(const char* inText, int32_t inType);

    std::unique_ptr<DemoSynth> mSynth;
    ProcessorInfo mOwnInfo;
    bool mInitialized = false;
    struct PendingMidiPages
    {
        void operator()(NorvaneMIDIPacket* inPackets) const;
    };
    std::unique_ptr<NorvaneMIDIPacket, PendingMidiPages> mPendingMidi;
    int mPendingMidiCount = 0;
    ParameterPacket mOutputParams[kParamCount];
    BodySampleLoader mBodyLoader;
};

} // namespace Norvane::DemoEngine
