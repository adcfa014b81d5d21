/*
 * Lists the machine's MIDI outputs through JUCE, opens one and sends raw bytes to it.
 * GetDeviceNames keeps the JUCE list behind the names it returns, and OpenDevice reads its rank
 * from that kept list, so a listing must come first: until then the list is empty and any rank
 * gives null. The port returned owns the JUCE output and closes it when destroyed.
 */
#include "MidiConfig/MidiOutputDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace Norvane::JuceNorvaneLib {

namespace {

// One count for the whole process; relaxed order is enough, as no other data depends on it.
std::atomic<uint64_t> sQueries{0};

class JuceMidiOutputPort : public IMidiOutputPort
{
public:
    explicit JuceMidiOutputPort(std::unique_ptr<juce::MidiOutput> inOutput)
        : mOutput(std::move(inOutput))
    {
    }

    void SendMessageNow(const uint8_t* inBytes, size_t inSize) override
    {
        if (inSize == 0)
            return;
        // A time stamp of 0: sent at once.
        mOutput->sendMessageNow(juce::MidiMessage(inBytes, static_cast<int>(inSize), 0.0));
    }

private:
    std::unique_ptr<juce::MidiOutput> mOutput;
};

class JuceMidiOutputDevices : public IMidiOutputDevices
{
public:
    std::vector<std::string> GetDeviceNames() override
    {
        sQueries.fetch_add(1, std::memory_order_relaxed);
        mDevices = juce::MidiOutput::getAvailableDevices();
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(mDevices.size()));
        for (const juce::MidiDeviceInfo& device : mDevices)
            names.push_back(device.name.toStdString());
        return names;
    }

    std::unique_ptr<IMidiOutputPort> OpenDevice(int inIndex) override
    {
        if (inIndex < 0 || inIndex >= mDevices.size())
            return nullptr;
        // Counted once the rank is accepted, whether or not the opening then succeeds.
        sQueries.fetch_add(1, std::memory_order_relaxed);
        std::unique_ptr<juce::MidiOutput> output = juce::MidiOutput::openDevice(mDevices[inIndex].identifier);
        if (!output)
            return nullptr;
        return std::make_unique<JuceMidiOutputPort>(std::move(output));
    }

private:
    // The list of the last GetDeviceNames: a rank refers to it.
    juce::Array<juce::MidiDeviceInfo> mDevices;
};

} // namespace

std::shared_ptr<IMidiOutputDevices> MakeJuceMidiOutputDevices()
{
    return std::make_shared<JuceMidiOutputDevices>();
}

uint64_t GetJuceMidiDeviceQueries()
{
    return sQueries.load(std::memory_order_relaxed);
}

} // namespace Norvane::JuceNorvaneLib
