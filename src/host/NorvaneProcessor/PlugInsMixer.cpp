/*
 * Renders one host block through the engine slots and turns the time this took into a load figure.
 * Process takes hold of the slots' handlers, then walks the slots downwards, so that slots 2 and 1
 * have filled their scratch buffers by the time slot 0 reads them as inputs. An initialised engine
 * gets a fresh record, which the queue manager sets up before the engine runs and tears down after
 * it. Both managers must be wired first, or Process returns false.
 */
#include "NorvaneProcessor/PlugInsMixer.h"

#include "CLog.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInHandlerSlot.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "NorvaneProcessor/IAudioComponent.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

namespace Norvane::WrapperLib {

namespace {

// The load clock: the monotonic clock in nanoseconds (read without a system call), so the mixer
// needs no calibration at construction.
constexpr double kMicrosecondsPerTick = 0.001;

uint64_t ReadTimeStampCounter()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds are joined in 64 bits, so 2 s and 5 ns give 2000000005; only the
    // difference of two readings is used.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

} // namespace

PlugInsMixer::PlugInsMixer()
{
    // The scratch buffers are cleared for the block's length before each use.
    mScratch.Allocate(static_cast<size_t>(kNbScratchSlots) * 2 * kMaxBlockSize);
    for (uint32_t slot = 0; slot < kNbScratchSlots; ++slot)
    {
        mScratchOutputTables[slot][0] = Scratch(slot, 0);
        mScratchOutputTables[slot][1] = Scratch(slot, 1);
    }
    mLoadPacket.mParamId = kCpuParamId;
    mLoadPacket.mTimestamp = 0;
    mLoadPacket.mValue = 0.0f;
    mMicrosecondsPerTick = kMicrosecondsPerTick;
}

// Engine slot 1 uses scratch pair 0 and slot 2 uses pair 1. With a single slot the loop does not
// run and the scratch memory stays untouched.
void PlugInsMixer::PrepareScratch(uint32_t inMaxBlockSize, uint32_t inNbSlots)
{
    const size_t length = std::min(inMaxBlockSize, kMaxBlockSize);
    const uint32_t nbSlots = std::min(inNbSlots, PlugInsManager::kMaxSlots);
    for (uint32_t slot = 1; slot < nbSlots && slot <= kNbScratchSlots; ++slot)
    {
        std::memset(Scratch(slot - 1, 0), 0, length * sizeof(float));
        std::memset(Scratch(slot - 1, 1), 0, length * sizeof(float));
    }
}

bool PlugInsMixer::Process(Steinberg::Vst::ProcessData& ioData)
{
    const uint64_t start = ReadTimeStampCounter();
    if (!mProcessDataManager || !mPlugInsManager)
        return false;
    const int32_t nbSamples = ioData.numSamples;
    if (nbSamples > static_cast<int32_t>(kMaxBlockSize))
    {
        NLOG("process", kLogError, "PlugInsMixer : the requested buffer period is too high : ", nbSamples);
        return false;
    }
    const size_t length = nbSamples > 0 ? static_cast<size_t>(nbSamples) : 0;

    const uint32_t nbSlots = std::min(mPlugInsManager->GetNbSlots(), PlugInsManager::kMaxSlots);
    // Cleared in every block, so a slot without an initialised engine feeds slot 0 silence and not
    // the sound of an earlier block.
    for (uint32_t slot = 1; slot < nbSlots; ++slot)
    {
        std::memset(Scratch(slot - 1, 0), 0, length * sizeof(float));
        std::memset(Scratch(slot - 1, 1), 0, length * sizeof(float));
    }

    // Every slot's handler is held for the whole block: the queue manager may reach the handlers
    // of other slots (linked parameters) while one slot is prepared.
    std::array<PlugInHandlerSlot::Use, PlugInsManager::kMaxSlots> handlers;
    for (uint32_t slot = 0; slot < nbSlots; ++slot)
        handlers[slot] = mPlugInsManager->AcquireHandler(slot);

    const bool offline = ioData.processMode == Steinberg::Vst::kOffline;
    for (uint32_t slot = nbSlots; slot-- > 0;)
    {
        PlugInHandler* handler = handlers[slot].Get();
        if (!handler || !handler->IsInitialized())
            continue;
        const ProcessorInfo& info = handler->GetInfo();
        const uint32_t version = handler->GetInterfaceVersion();

        NorvaneProcessData record;
        record.mOutputs = mOutputTable;
        record.mInputs = mInputTable;
        record.mInputChannelCount = static_cast<int32_t>(info.mInputChannels);
        record.mOutputChannelCount = 2;
        record.mSampleCount = nbSamples;
        if (version >= 4)
        {
            record.mSidechainInputs = mAuxTable;
            record.mSidechainChannelCount = static_cast<int32_t>(info.mSidechainChannels);
        }

        // From interface version 3 on, the transport is written to mTransportV3 and copied to
        // mTransport below. For older versions the reference already is mTransport and the copy
        // changes nothing. Without a host context only the offline flag is set here.
        NorvaneTransport& transport = version >= 3 ? record.mTransportV3 : record.mTransport;
        if (const Steinberg::Vst::ProcessContext* context = ioData.processContext)
        {
            const bool playing = (context->state & Steinberg::Vst::ProcessContext::kPlaying) != 0;
            if ((offline || playing) && mProcessor)
                mProcessor->ResetMidiCCTakeOverRecords();
            transport.mSampleRate = static_cast<float>(context->sampleRate);
            transport.mTempo = (context->state & Steinberg::Vst::ProcessContext::kTempoValid)
                                   ? static_cast<float>(context->tempo)
                                   : 120.0f;
            transport.mIsPlaying = playing ? 1 : 0;
            if (version >= 3)
                record.mMusicalPosition = static_cast<float>(context->projectTimeMusic);
        }
        transport.mIsOffline = offline ? 1 : 0;
        record.mTransport = transport;

        mProcessDataManager->SetUpNorvaneProcessData(ioData, record, slot, mPlugInsManager, handler);

        // Done after the set-up call, so these pointers replace any that it wrote. Slot 0 keeps
        // the outputs already in the record; with three slots it reads 2 * (3 - 1) = 4 channels,
        // slot 1 in channels 0 and 1, slot 2 in channels 2 and 3.
        if (slot > 0)
        {
            record.mOutputs = mScratchOutputTables[slot - 1];
        }
        else if (nbSlots > 1)
        {
            record.mInputChannelCount = static_cast<int32_t>(2 * (nbSlots - 1));
            for (uint32_t source = 1; source < nbSlots; ++source)
            {
                mInputTable[2 * (source - 1)] = Scratch(source - 1, 0);
                mInputTable[2 * (source - 1) + 1] = Scratch(source - 1, 1);
            }
            record.mInputs = mInputTable;
        }

        handler->Process(&record);
        mProcessDataManager->TearDownNorvaneProcessData(record, ioData, slot, mPlugInsManager, handler);
    }

    const uint64_t ticks = ReadTimeStampCounter() - start;
    if (nbSamples > 0)
    {
        // Time spent divided by the block's duration. At 48000 Hz a block of 480 samples lasts 10
        // ms; 2 ms of work is 2000 microseconds, and 2000 * 48000 * 0.000001 / 480 gives 0.2. The
        // test on nbSamples keeps an empty block from dividing by zero.
        const float load = static_cast<float>(static_cast<double>(ticks) * mMicrosecondsPerTick * mSampleRate *
                                              0.000001 / nbSamples);
        mSmoothedLoad = 0.1f * load + 0.9f * mSmoothedLoad;
    }
    mCountedSamples += static_cast<float>(nbSamples);
    // Half a second is counted in samples, not in clock time: at 48000 Hz the limit is 24000,
    // reached after 50 blocks of 480 samples.
    if (mCountedSamples >= mSampleRate * 0.5f)
    {
        mCountedSamples = 0.0f;
        mLoadPacket.mValue = mSmoothedLoad;
        mProcessDataManager->AddParameterPacketOnOutputQueue(mLoadPacket, 0);
    }
    mProcessDataManager->CountAudioBlock();
    return true;
}

} // namespace Norvane::WrapperLib
