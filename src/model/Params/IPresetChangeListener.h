#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {
class PresetDataId;
}

namespace Norvane::WrapperLib {

// Told when the current preset is edited or replaced, or when the list of presets changes (the
// preset manager's listeners: IPresetManager::IListener).
class IPresetChangeListener
{
public:
    virtual ~IPresetChangeListener() = default;
    virtual void OnPresetListChanged() = 0;
    virtual void OnPresetChanged() = 0;
    virtual void OnPresetEdited(const Norvane::JuceNorvaneLib::PresetDataId& /*inEditedId*/, int32_t /*inSlot*/,
                                int32_t /*inPart*/)
    {
    }
};

} // namespace Norvane::WrapperLib
