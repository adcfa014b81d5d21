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
    mControllerNames.clear();
    return false;
}

std::string OutputMidiManager::FindConnectedController() const
{
    return std::string();
}

void OutputMidiManager::ParamChangedNotification(uint32_t, const Norvane::WrapperLib::ParamValue*, uint32_t)
{
}

} // namespace Norvane::JuceNorvaneLib
