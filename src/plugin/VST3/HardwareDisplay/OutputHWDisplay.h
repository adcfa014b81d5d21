#pragma once

#include "juce/MessageThreadTimer.h"

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

class BaseController;
struct ParamDescriptor;

// The two-line text display of a hardware controller. It never sends MIDI itself: it writes its
// text into the data parameter "Hardware Display", whose "lcd" action in the controllers file makes
// the hardware output send it. A parameter moved from the hardware is shown (name, then value)
// about 100 ms after the first change of a burst; a text given directly is written at once.
//
// Threads: the message thread (the timers run there; a text written elsewhere is posted there).
// The timers may be stopped on any thread: once Stop or the destructor returned, no timer call
// runs or comes any more.
class OutputHWDisplay
{
public:
    enum TimerId
    {
        kPresetTextTimer = 0,    // the preset text comes back (only for the preset host product)
        kParameterTextTimer = 1, // sends the parameter text
    };
    static constexpr int kPresetTextDelayMs = 1000;
    static constexpr int kParameterTextDelayMs = 100;
    static constexpr size_t kLineLength = 16;

    explicit OutputHWDisplay(BaseController* inController);
    ~OutputHWDisplay();
    OutputHWDisplay(const OutputHWDisplay&) = delete;
    OutputHWDisplay& operator=(const OutputHWDisplay&) = delete;

    // Writes a text into "Hardware Display" at once, cut to the parameter's data size.
    void SendDisplayText(const std::string& inText);
    // Composes the name and value text of a parameter and schedules it.
    void DisplayParameterValue(uint32_t inParamId, float inNormalizedValue);
    void RestartTimers();
    // Stops both timers, waiting for a call under way on another thread (the controller's
    // terminate does it; a later change starts them again).
    void Stop();
    void StartTimer(int inTimerId, int inIntervalMs);
    void StopTimer(int inTimerId);
    bool IsTimerRunning(int inTimerId) const;
    // The period the timer was last started with.
    int GetTimerInterval(int inTimerId) const;
    // What a timer runs (on the message thread).
    void TimerCallback(int inTimerId);

    // The title followed by ":" (a long one cut to 16 characters, without the colon), a line feed,
    // a blank, then the value (cut to 15 characters when longer than 14).
    static std::string FormatTwoLines(const std::string& inTitle, const std::string& inValue);

    // The text timer 1 sends.
    const std::string& GetDisplayText() const { return mDisplayText; }
    // The same on one line, name and value separated by a blank, for the editor.
    const std::string& GetLineText() const { return mLineText; }

private:
    // Follows a mappable parameter that declares one mapping to what it drives; false when it is
    // not assigned. outName is the mappable's display name.
    bool ResolveMappable(uint32_t& ioParamId, std::string& outName) const;
    std::string ValueText(const ParamDescriptor& inDescriptor, float inNormalizedValue) const;

    BaseController* mController; // not owned
    std::string mDisplayText;
    std::string mLineText;
    int mIntervals[2] = {kPresetTextDelayMs, kParameterTextDelayMs};
    // Last: stopped first when the display goes.
    Norvane::Platform::MessageThreadTimer mTimers[2] = {
        Norvane::Platform::MessageThreadTimer([this] { TimerCallback(kPresetTextTimer); }),
        Norvane::Platform::MessageThreadTimer([this] { TimerCallback(kParameterTextTimer); })};
};

} // namespace Norvane::WrapperLib
