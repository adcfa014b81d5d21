#pragma once

#include "Preset/IPresetParamWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
class IParametersModifier;
struct ParamDescriptor;
} // namespace Norvane::WrapperLib

namespace Norvane::JuceNorvaneLib {

// The product's parameter wrapper: a parameter is stored in the preset's float map (host
// parameters and internal float parameters) or data map (internal data parameters) under its name,
// with the slot prefix "_Slot<n>_" for slots 1 and 2. Values saved by an older version of an
// instrument are converted through the descriptor's versioned item lists and mappings; data blocks
// are checked against their declared size; an absent entry gives the parameter its default.
class PresetParamWrapper : public IPresetParamWrapper
{
public:
    // Selection masks over the descriptor flags: a parameter takes part when its descriptor has
    // every flag of the mask (none with mask 0).
    static constexpr uint32_t kParamMaskNone = 0;
    static constexpr uint32_t kParamMaskState = 1;          // "savedinstate"
    static constexpr uint32_t kParamMaskPreset = 2;         // "savedinpreset"
    static constexpr uint32_t kParamMaskProcessorState = 9; // "savedinstate" and "transmittedtoprocessor"

    // Change origins the modes set.
    static constexpr uint32_t kOriginState = 1;
    static constexpr uint32_t kOriginProgram = 2;
    static constexpr uint32_t kOriginPresetLoading = 4;

    PresetParamWrapper(IPresetManager* inPresetManager, Norvane::WrapperLib::IParametersModifier* inParamsModifier);
    ~PresetParamWrapper() override;

    void ClearParamMode() override;
    void SetStateParamMode() override;
    void PrepareForPresetLoad(const PresetData& inPreset, int32_t inSlot) override;
    void PrepareForPresetSave(const PresetData& inPreset, int32_t inSlot, const void* inExtra) override;
    void ImportParam(const PresetData& inPreset, uint32_t inParamId) override;
    void ExportParam(PresetData& ioPreset, uint32_t inParamId) override;
    std::string GetParamDisplayName(uint32_t inParamId) override;
    std::string GetParamName(uint32_t inParamId) override;
    std::string GetProcessorParamName(uint32_t inParamId) override;
    int32_t GetParamSingleId(uint32_t inParamId) override;
    std::vector<uint32_t> GetParamIds(int32_t inSlot) override;

    uint32_t GetParamMask() const { return mParamMask; }
    void SetParamMask(uint32_t inMask) { mParamMask = inMask; }
    uint32_t GetChangeOrigin() const { return mChangeOrigin; }
    void SetChangeOrigin(uint32_t inOrigin) { mChangeOrigin = inOrigin; }

private:
    // The descriptor of a parameter of a mapped slot and its name in presets; false otherwise. The
    // name is the descriptor's own for slot 0, else the slot's name built into ioSlotName.
    bool Resolve(uint32_t inParamId, const Norvane::WrapperLib::ParamDescriptor*& outDescriptor, uint32_t& outSlot,
                 std::string& ioSlotName, const std::string*& outPresetName) const;
    bool IsSelected(const Norvane::WrapperLib::ParamDescriptor& inDescriptor) const;
    void ImportFloat(const PresetData& inPreset, uint32_t inParamId, uint32_t inSlot,
                     const Norvane::WrapperLib::ParamDescriptor& inDescriptor, const std::string& inPresetName,
                     float inValue);
    void ImportData(const PresetData& inPreset, uint32_t inParamId,
                    const Norvane::WrapperLib::ParamDescriptor& inDescriptor, const std::string& inPresetName,
                    const std::string& inBlock);
    void ImportDefault(uint32_t inParamId, const Norvane::WrapperLib::ParamDescriptor& inDescriptor);
    void SetFloat(uint32_t inParamId, float inValue);

    Norvane::WrapperLib::IParametersModifier* mParamsModifier; // not owned
    uint32_t mParamMask = kParamMaskNone;
    uint32_t mChangeOrigin = kOriginProgram;
};

} // namespace Norvane::JuceNorvaneLib
