#include "PlaybackSession.h"

#include "CException.h"
#include "MidiSchedule.h"
#include "WavWriter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <exception>
#include <thread>

namespace Norvane::JuceHost {

namespace {

// Time since the start of the playback, the transport always rolling.
class PlaybackHead : public juce::AudioPlayHead
{
public:
    explicit PlaybackHead(double inSampleRate) : mSampleRate(inSampleRate) {}

    void SetFrame(int64_t inFrame) { mFrame.store(inFrame, std::memory_order_relaxed); }

    juce::Optional<PositionInfo> getPosition() const override
    {
        const int64_t frame = mFrame.load(std::memory_order_relaxed);
        PositionInfo position;
        position.setTimeInSamples(frame);
        position.setTimeInSeconds(static_cast<double>(frame) / mSampleRate);
        position.setIsPlaying(true);
        return position;
    }

private:
    const double mSampleRate;
    std::atomic<int64_t> mFrame{0};
};

// The state between the playback thread and the message thread.
struct PlaybackShared
{
    std::atomic<bool> mFinished{false};
    std::atomic<bool> mWaitingForState{false};
    std::atomic<bool> mStop{false};
    juce::WaitableEvent mResume;
    std::exception_ptr mError;
    float mPeak = 0.0f;
    uint64_t mFramesWritten = 0;
};

// Saves the plug-in's state and restores it, as a DAW does when it stores and reopens a project.
void SaveAndRestoreState(juce::AudioPluginInstance& inPlugin, PlaybackSummary& outSummary)
{
    juce::MemoryBlock saved;
    inPlugin.getStateInformation(saved);
    if (saved.getSize() > static_cast<size_t>(INT_MAX))
        NTHROW("the plug-in's state is too large to restore");
    inPlugin.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock readBack;
    inPlugin.getStateInformation(readBack);
    outSummary.mStateBytes = saved.getSize();
    outSummary.mStateReadBackSame = readBack == saved;
}

} // namespace

PlaybackSummary PlayMidiFile(juce::AudioPluginInstance& inPlugin, const Render::MidiFileContents& inMidi,
                             const HostOptions& inOptions)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const int outputs = inPlugin.getTotalNumOutputChannels();
    if (outputs <= 0)
        NTHROW("the plug-in has no audio output");
    if (outputs > 64)
        NTHROW("the plug-in has more output channels than a WAV file takes here");
    const int bufferChannels = std::max(inPlugin.getTotalNumInputChannels(), outputs);
    const double rate = inOptions.mSampleRate;
    const int block = inOptions.mBlockSize;
    const int64_t totalFrames =
        std::max<int64_t>(1, std::llround((inMidi.mEndSeconds + inOptions.mTailSeconds) * rate));
    // The state is saved at the block boundary nearest below the middle of the MIDI file.
    const int64_t stateFrame = (std::llround(inMidi.mEndSeconds * 0.5 * rate) / block) * block;

    PlaybackSummary summary;
    summary.mChannels = outputs;
    summary.mStateSeconds = static_cast<double>(stateFrame) / rate;

    Render::WavWriter writer;
    writer.Open(inOptions.mWavPath, static_cast<uint32_t>(rate), static_cast<uint16_t>(outputs),
                static_cast<uint16_t>(inOptions.mBitsPerSample));

    // JUCE hands the controllers to the plug-in through its VST3 MIDI mapping, as a DAW does.
    MidiSchedule schedule(inMidi.mEvents, rate, inOptions.mSendControllers);
    PlaybackHead head(rate);
    inPlugin.setPlayHead(&head);
    inPlugin.prepareToPlay(rate, block);

    PlaybackShared shared;
    juce::AudioBuffer<float> buffer(bufferChannels, block);
    juce::MidiBuffer midi;
    midi.ensureSize(schedule.GetTotalBytes());

    // Everything the playback thread needs is made above: it allocates nothing per block.
    std::thread playback([&] {
        try
        {
            bool stateDone = false;
            const float* const* channels = buffer.getArrayOfReadPointers();
            for (int64_t start = 0; start < totalFrames && !shared.mStop.load(); start += block)
            {
                if (!stateDone && start >= stateFrame)
                {
                    stateDone = true;
                    shared.mWaitingForState.store(true);
                    shared.mResume.wait();
                    if (shared.mStop.load())
                        break;
                }
                buffer.clear();
                midi.clear();
                schedule.FillBlock(start, block, midi);
                head.SetFrame(start);
                inPlugin.processBlock(buffer, midi);

                const int frames = static_cast<int>(std::min<int64_t>(block, totalFrames - start));
                for (int c = 0; c < outputs; ++c)
                    shared.mPeak = std::max(shared.mPeak, buffer.getMagnitude(c, 0, frames));
                writer.Write(channels, static_cast<size_t>(frames));
                shared.mFramesWritten += static_cast<uint64_t>(frames);
            }
        }
        catch (...)
        {
            shared.mError = std::current_exception();
        }
        shared.mFinished.store(true);
    });

    std::exception_ptr messageThreadError;
    while (!shared.mFinished.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        if (shared.mWaitingForState.exchange(false))
        {
            try
            {
                // The playback goes on with the next block: the restored state is in place when
                // setStateInformation returns.
                SaveAndRestoreState(inPlugin, summary);
            }
            catch (...)
            {
                messageThreadError = std::current_exception();
                shared.mStop.store(true);
            }
            shared.mResume.signal();
        }
    }
    playback.join();
    // Lets what the plug-in posted during the last blocks reach its controller.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    inPlugin.releaseResources();
    inPlugin.setPlayHead(nullptr);

    if (messageThreadError)
        std::rethrow_exception(messageThreadError);
    if (shared.mError)
        std::rethrow_exception(shared.mError);
    writer.Close();
    summary.mFrames = shared.mFramesWritten;
    summary.mPeak = shared.mPeak;
    return summary;
}

} // namespace Norvane::JuceHost
