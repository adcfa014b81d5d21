#pragma once

#include <juce_events/juce_events.h>

#include <string>

namespace Norvane::WrapperLib {

class BaseController;

// The text display of a hardware controller, fed by the edit controller. Its timers (on JUCE's
// message thread) drive the display once controllers are described; for now it keeps the last
// text it was given.
class OutputHWDisplay : public juce::MultiTimer
{
public:
    explicit OutputHWDisplay(BaseController* inController);
    ~OutputHWDisplay() override;

    void SendDisplayText(const std::string& inText);
    const std::string& GetDisplayText() const { return mDisplayText; }

    void timerCallback(int inTimerId) override;

private:
    BaseController* mController; // not owned
    std::string mDisplayText;
    std::string mParameterText;
};

} // namespace Norvane::WrapperLib
