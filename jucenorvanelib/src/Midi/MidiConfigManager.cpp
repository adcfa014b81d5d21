/*
 * Answers assignment queries with fixed defaults, while loading, saving and editing configs change
 * nothing. Two methods compute a result: one builds the path of the user's preference file from
 * the user folder, the other turns a controller value into a parameter value according to the
 * take-over mode. Selecting a hardware controller succeeds for whatever name is given and just
 * remembers it.
 */
#include "Midi/MidiConfigManager.h"

#include "Resources.h"

namespace Norvane::JuceNorvaneLib {

std::string MidiConfigManager::GetUserPreferencesPath()
{
    const std::string userFolder = Norvane::Resources::GetInstance()->GetUserFolder();
    return userFolder.empty() ? std::string() : userFolder + "/tmp/" + kPreferencesFileName;
}

MidiConfigManager::MidiConfigManager() = default;

MidiConfigManager::~MidiConfigManager() = default;

bool MidiConfigManager::LoadMIDIConfigs(const std::string&)
{
    return false;
}

bool MidiConfigManager::SaveMIDIConfigs(const std::string&)
{
    return false;
}

void MidiConfigManager::GetAssignment(int32_t, int32_t, int32_t& outParamId, float& outMinimum, float& outMaximum,
                                      bool& outRelative, int32_t& outTakeoverMode, bool) const
{
    // Each output is written, so the caller gets a full 0 to 1 range even though there is no
    // target.
    outParamId = -1;
    outMinimum = 0.0f;
    outMaximum = 1.0f;
    outRelative = false;
    outTakeoverMode = 0;
}

bool MidiConfigManager::ComputeTakeoverValue(int32_t, int32_t, int32_t inTakeoverMode, float inControllerValue,
                                             float& ioParamValue)
{
    if (inTakeoverMode == 3)
    {
        // A relative step around the centre 64/127: 1-63 step up, 65-127 step down.
        const float scaled = inControllerValue * 128.0f;
        // Multiplying by 128 and truncating recovers the step from step/127: 63/127 gives about
        // 63.5 and so 63, while 1.0 gives 128 and is held at 127. Step 1 then yields 65/127 and
        // step 65 yields 63/127.
        const int32_t step = !(scaled > 0.0f) ? 0 : (scaled >= 127.0f ? 127 : static_cast<int32_t>(scaled));
        if (step < 64)
            ioParamValue = static_cast<float>(step + 64) * 0.007874016f;
        else if (step == 64)
            ioParamValue = 0.503937f;
        else
            ioParamValue = static_cast<float>(128 - step) * 0.007874016f;
        return true;
    }
    ioParamValue = inControllerValue;
    return true;
}

bool MidiConfigManager::LoadControllerMIDIConfig(const std::string&, const NameResolver&)
{
    return false;
}

bool MidiConfigManager::LoadControllerConfigs(const std::string& inControllerName)
{
    mControllerName = inControllerName;
    return true;
}

bool MidiConfigManager::SetMIDICCAssigned(int32_t, int32_t, int32_t, bool)
{
    return false;
}

void MidiConfigManager::SetIsRelative(bool, int32_t, int32_t, bool) {}

void MidiConfigManager::SetRange(float, float, int32_t, int32_t, bool) {}

} // namespace Norvane::JuceNorvaneLib
