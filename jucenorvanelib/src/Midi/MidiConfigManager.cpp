#include "Midi/MidiConfigManager.h"

namespace Norvane::JuceNorvaneLib {

MidiConfigManager::MidiConfigManager() = default;

MidiConfigManager::~MidiConfigManager() = default;

bool MidiConfigManager::LoadMIDIConfigs(const std::string&)
{
    return false;
}

void MidiConfigManager::GetAssignment(int32_t, int32_t, int32_t& outParamId, float& outMinimum, float& outMaximum,
                                      bool& outRelative, int32_t& outTakeoverMode, bool) const
{
    outParamId = -1;
    outMinimum = 0.0f;
    outMaximum = 1.0f;
    outRelative = false;
    outTakeoverMode = 0;
}

} // namespace Norvane::JuceNorvaneLib
