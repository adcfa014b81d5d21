#pragma once

// What the tests and test programs that host a plug-in in-process through JUCE's VST3 hosting share:
// finding a parameter by the name the host shows, and playing a chord through the plug-in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Norvane::JuceHost::Testing {

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

// The parameter the host shows under that name, or null.
inline juce::AudioProcessorParameter* FindParameter(juce::AudioProcessor& inProcessor, const juce::String& inName)
{
    for (juce::AudioProcessorParameter* parameter : inProcessor.getParameters())
        if (parameter->getName(256) == inName)
            return parameter;
    return nullptr;
}

// The plug-in's output, channel by channel.
struct PlayedAudio
{
    std::vector<std::vector<float>> mChannels;

    // RMS level over every channel of [inFrom, inTo) seconds, in dBFS (-400 for digital silence).
    double LevelDb(double inFrom, double inTo) const
    {
        double sum = 0.0;
        size_t count = 0;
        for (const std::vector<float>& channel : mChannels)
        {
            const size_t first = std::min(channel.size(), static_cast<size_t>(std::max(0.0, inFrom) * kSampleRate));
            const size_t last = std::min(channel.size(), static_cast<size_t>(std::max(0.0, inTo) * kSampleRate));
            for (size_t i = first; i < last; ++i)
                sum += static_cast<double>(channel[i]) * channel[i];
            count += last > first ? last - first : 0;
        }
        if (count == 0 || sum <= 0.0)
            return -400.0;
        return 10.0 * std::log10(sum / static_cast<double>(count));
    }
};

// Plays a C major chord (velocity 100, struck at frame 0, let go at inHoldSeconds) for inSeconds
// through the plug-in, as a host does: prepareToPlay, processBlock block after block,
// releaseResources. Parameter values set on the host side before the call reach the plug-in with
// the first block. Call on the message thread.
inline PlayedAudio PlayChord(juce::AudioPluginInstance& inPlugin, double inHoldSeconds, double inSeconds)
{
    inPlugin.prepareToPlay(kSampleRate, kBlockSize);
    const int outputs = inPlugin.getTotalNumOutputChannels();
    juce::AudioBuffer<float> buffer(std::max(inPlugin.getTotalNumInputChannels(), outputs), kBlockSize);
    juce::MidiBuffer midi;
    const int64_t total = static_cast<int64_t>(std::llround(inSeconds * kSampleRate));
    const int64_t release = static_cast<int64_t>(std::llround(inHoldSeconds * kSampleRate));
    const int keys[] = {60, 64, 67};

    PlayedAudio played;
    played.mChannels.assign(static_cast<size_t>(outputs), {});
    for (std::vector<float>& channel : played.mChannels)
        channel.reserve(static_cast<size_t>(total) + kBlockSize);
    for (int64_t start = 0; start < total; start += kBlockSize)
    {
        buffer.clear();
        midi.clear();
        for (const int key : keys)
        {
            if (start == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)), 0);
            if (release >= start && release < start + kBlockSize)
                midi.addEvent(juce::MidiMessage::noteOff(1, key), static_cast<int>(release - start));
        }
        inPlugin.processBlock(buffer, midi);
        const int frames = static_cast<int>(std::min<int64_t>(kBlockSize, total - start));
        for (int c = 0; c < outputs; ++c)
        {
            std::vector<float>& channel = played.mChannels[static_cast<size_t>(c)];
            channel.insert(channel.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + frames);
        }
    }
    inPlugin.releaseResources();
    return played;
}

} // namespace Norvane::JuceHost::Testing
