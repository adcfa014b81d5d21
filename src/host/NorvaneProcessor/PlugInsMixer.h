#pragma once

#include "Engine/NorvanePackets.h"
#include "ZeroPageArray.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdint>

namespace Norvane::WrapperLib {

class IAudioComponent;
class PlugInsManager;
class ProcessDataManager;

// Runs every engine slot for one host block on the host's audio thread. Slots 1 and 2 render into
// scratch stereo buffers that become the audio inputs of slot 0, whose engine writes the host's
// outputs; the slots run last to first. It measures the share of the block's duration spent here
// and reports it about twice a second as slot 0's internal parameter "CPU".
//
// Threads: Process runs on the audio thread only; it allocates nothing, takes no lock and never
// waits. The handlers of every slot are held (PlugInsManager::AcquireHandler) for the whole block,
// so a handler replaced meanwhile is deleted only after the block.
class PlugInsMixer
{
public:
    static constexpr uint32_t kMaxBlockSize = 4096;
    static constexpr uint32_t kNbScratchSlots = 2; // slots 1 and 2
    // Slot 0's internal parameter "CPU" (internal index 5).
    static constexpr int32_t kCpuParamId = static_cast<int32_t>(0x80000005u);

    // Calibrates the time-stamp counter against the system clock (sleeps 10 ms).
    PlugInsMixer();
    virtual ~PlugInsMixer() = default;

    PlugInsMixer(const PlugInsMixer&) = delete;
    PlugInsMixer& operator=(const PlugInsMixer&) = delete;

    // Wiring by the audio component: the queue manager, the engine manager and the component
    // itself (whose MIDI-controller take-over records are reset while the host plays or renders
    // offline).
    void SetProcessDataManager(ProcessDataManager* inManager) { mProcessDataManager = inManager; }
    void SetPlugInsManager(PlugInsManager* inManager) { mPlugInsManager = inManager; }
    void SetProcessor(IAudioComponent* inProcessor) { mProcessor = inProcessor; }

    // Set-up (never while a block is processed): writes the first inMaxBlockSize samples of the
    // scratch buffers of slots 1 .. inNbSlots - 1, so that blocks up to the host's largest find
    // them in memory. Longer blocks, up to 4096 samples, are processed all the same.
    void PrepareScratch(uint32_t inMaxBlockSize, uint32_t inNbSlots);

    // One host block. False when the mixer is not wired or the block is longer than 4096 samples.
    bool Process(Steinberg::Vst::ProcessData& ioData);

    // The smoothed load (time spent / the block's duration).
    float GetSmoothedLoad() const { return mSmoothedLoad; }
    double GetMicrosecondsPerTick() const { return mMicrosecondsPerTick; }

    // Written by the audio component at every set-up, before the engine manager's SetUpProcessing
    // receives a pointer to it.
    float mSampleRate = 44100.0f;

private:
    ProcessDataManager* mProcessDataManager = nullptr;
    PlugInsManager* mPlugInsManager = nullptr;
    IAudioComponent* mProcessor = nullptr;

    float* Scratch(uint32_t inSlot, uint32_t inChannel) { return mScratch.data() + (2 * inSlot + inChannel) * kMaxBlockSize; }

    // kNbScratchSlots x 2 channels x kMaxBlockSize samples, in pages that cost memory only once
    // written: nothing while the instrument has a single slot.
    ZeroPageArray<float> mScratch;
    float* mOutputTable[2] = {nullptr, nullptr};
    float* mInputTable[4] = {nullptr, nullptr, nullptr, nullptr};
    float* mAuxTable[2] = {nullptr, nullptr};
    float* mScratchOutputTables[kNbScratchSlots][2];

    float mSmoothedLoad = 0.0f;
    float mCountedSamples = 0.0f;
    double mMicrosecondsPerTick = 0.0;
    ParameterPacket mLoadPacket;
};

} // namespace Norvane::WrapperLib
