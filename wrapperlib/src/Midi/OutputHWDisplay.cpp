/*
 * Each text sent replaces the one before as a copy, and timer ticks leave it unchanged.
 */
#include "Midi/OutputHWDisplay.h"

namespace Norvane::WrapperLib {

OutputHWDisplay::OutputHWDisplay(BaseController* inController)
    : mController(inController)
{
}

OutputHWDisplay::~OutputHWDisplay() = default;

void OutputHWDisplay::SendDisplayText(const std::string& inText)
{
    mDisplayText = inText;
}

void OutputHWDisplay::timerCallback(int /*inTimerId*/)
{
}

} // namespace Norvane::WrapperLib
