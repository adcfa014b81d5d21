#pragma once

#include "Preset/PresetData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Moves parameter values between the live parameters of one plug-in side and a PresetData, one
// parameter at a time, for the preset manager that owns it. The mode operations choose which
// parameters take part; the whole-preset operations walk the list of a slot.
class IPresetParamWrapper
{
public:
    explicit IPresetParamWrapper(IPresetManager* inPresetManager);
    virtual ~IPresetParamWrapper();

    IPresetParamWrapper(const IPresetParamWrapper&) = delete;
    IPresetParamWrapper& operator=(const IPresetParamWrapper&) = delete;

    virtual void ClearParamMode() {}
    virtual void SetStateParamMode() {}
    virtual void PrepareForPresetLoad(const PresetData& /*inPreset*/, int32_t /*inSlot*/) {}
    virtual void PrepareForPresetSave(const PresetData& /*inPreset*/, int32_t /*inSlot*/, const void* /*inExtra*/) {}
    // Applies the preset's stored value of one parameter.
    virtual void ImportParam(const PresetData& inPreset, uint32_t inParamId) = 0;
    // Stores the current value of one parameter into the preset.
    virtual void ExportParam(PresetData& ioPreset, uint32_t inParamId) = 0;
    virtual std::string GetParamDisplayName(uint32_t inParamId) = 0;
    virtual std::string GetParamName(uint32_t inParamId) = 0;
    // The name the engine knows the parameter by; empty when it has none.
    virtual std::string GetProcessorParamName(uint32_t /*inParamId*/) { return std::string(); }
    virtual int32_t GetParamSingleId(uint32_t inParamId) = 0;
    // The parameters of a slot that take part in the current mode.
    virtual std::vector<uint32_t> GetParamIds(int32_t inSlot) = 0;
    // The version text written into presets for an instrument: the preset format's version for this
    // product, else the version of the instrument's loaded descriptors (empty when none).
    virtual std::string GetVersion(int32_t inInstrumentIndex);

    // Imports every parameter of the slot's list (slot 0 for a single preset of the multi layout);
    // always true.
    bool ApplyPresetData(const PresetData& inPreset, int32_t inSlot);
    // A copy of the manager's current preset into which the slot's parameters export their values.
    PresetData GetCurrentPresetData(int32_t inSlot);
    // The slot's parameters that belong to one part (by their single id), in list order.
    std::vector<uint32_t> GetParamBlocksOfPart(int32_t inPart, int32_t inSlot);
    // An empty preset holding the live values of one part of the slot.
    PresetData GetPartPresetData(int32_t inPart, int32_t inSlot);
    // Applies the source part of the preset file of the id (found through the browser's database)
    // to the destination part of the slot; a preset that cannot be found or read gives the
    // parameters their defaults. Always true.
    bool LoadPartFromPreset(const PresetDataId& inId, int32_t inSourcePart, int32_t inDestinationPart,
                            int32_t inSlot);

protected:
    IPresetManager* mPresetManager; // the owner, not owned
};

} // namespace Norvane::JuceNorvaneLib
