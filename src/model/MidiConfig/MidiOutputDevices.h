#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One open MIDI output device. Sending is synchronous: the call returns once the bytes are out.
class IMidiOutputPort
{
public:
    virtual ~IMidiOutputPort() = default;
    virtual void SendMessageNow(const uint8_t* inBytes, size_t inSize) = 0;
};

// The machine's MIDI output devices: their names in system order, and opening one by its rank.
class IMidiOutputDevices
{
public:
    virtual ~IMidiOutputDevices() = default;
    virtual std::vector<std::string> GetDeviceNames() = 0;
    // Null when the device cannot be opened.
    virtual std::unique_ptr<IMidiOutputPort> OpenDevice(int inIndex) = 0;
};

// The devices as JUCE sees them (ALSA sequencer ports on Linux).
std::shared_ptr<IMidiOutputDevices> MakeJuceMidiOutputDevices();
// How many times, in this process, JUCE's devices were listed or opened (each time reaches the
// system's sequencer).
uint64_t GetJuceMidiDeviceQueries();

} // namespace Norvane::JuceNorvaneLib
