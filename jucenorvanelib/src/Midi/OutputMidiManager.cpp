/*
 * Keeps the name of the selected hardware controller and looks up controller descriptions by name,
 * with a default description as the answer when nothing matches.
 */
#include "Midi/OutputMidiManager.h"

namespace Norvane::JuceNorvaneLib {

OutputMidiManager::OutputMidiManager() = default;

OutputMidiManager::~OutputMidiManager() = default;

std::vector<std::string> OutputMidiManager::ParseControllerNames(const std::string&)
{
    return {};
}

bool OutputMidiManager::LoadFromFile(const std::string&, const MidiConfigManager::NameResolver&)
{
    // Names from an earlier load are dropped before the false result, so a caller finds no stale
    // list.
    mControllerNames.clear();
    return false;
}

std::string OutputMidiManager::FindConnectedController() const
{
    return std::string();
}

OutputMidiManager::ControllerDescription OutputMidiManager::GetCurrentController(const std::string& inName) const
{
    // The match is exact and case-sensitive. The first of several equal names wins, and the caller
    // gets a copy.
    for (const ControllerDescription& controller : mControllers)
        if (controller.mName == inName)
            return controller;
    return ControllerDescription();
}

void OutputMidiManager::OpenControllerOutput(const ControllerDescription& inDescription, int32_t /*inDeviceIndex*/)
{
    mSelectedControllerName = inDescription.mName;
}

void OutputMidiManager::ParamChangedNotification(uint32_t, const Norvane::WrapperLib::ParamValue*, uint32_t)
{
}

} // namespace Norvane::JuceNorvaneLib
