/*
 * Moves values between presets and the parameters, block by block. GetParamIds gives the blocks of
 * a slot, GetParamBlocksOfPart narrows them to one part, and ImportParam or ExportParam handles
 * each. The manager, which may be null, supplies the preset that a full export starts from and the
 * library that finds preset files.
 */
#include "Preset/IPresetParamWrapper.h"

#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

using Norvane::WrapperLib::InstrumentParamDesc;
using Norvane::WrapperLib::InstrumentParamDescArray;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

IPresetParamWrapper::IPresetParamWrapper(IPresetManager* inPresetManager)
    : mPresetManager(inPresetManager)
{
}

IPresetParamWrapper::~IPresetParamWrapper() = default;

std::string IPresetParamWrapper::GetVersion(int32_t inInstrumentIndex)
{
    // The sign is tested before the cast, which would turn -1 into 4294967295. Index 0 gets a
    // version only when it is the current instrument.
    if (inInstrumentIndex >= 0 &&
        static_cast<uint32_t>(inInstrumentIndex) == InstrumentIds::GetCurrentInstrumentIndex())
        return kPresetFormatVersion;
    if (inInstrumentIndex <= 0)
        return std::string();
    const InstrumentParamDesc* descriptors =
        InstrumentParamDescArray::GetInstance()->GetInstrumentParamDesc(static_cast<size_t>(inInstrumentIndex));
    return descriptors ? descriptors->mInstrumentVersionGenerated : std::string();
}

bool IPresetParamWrapper::ApplyPresetData(const PresetData& inPreset, int32_t inSlot)
{
    // A mode 0 preset of this instrument takes the blocks of slot 0 even when slot 2 was asked
    // for.
    if (inPreset.mId.mInstrumentIndex == static_cast<int32_t>(InstrumentIds::kTonebayIndex) &&
        inPreset.mId.mMode == 0)
        inSlot = 0;
    for (uint32_t paramId : GetParamIds(inSlot))
        ImportParam(inPreset, paramId);
    return true;
}

PresetData IPresetParamWrapper::GetCurrentPresetData(int32_t inSlot)
{
    // Starting from the current preset keeps its identity and the values outside the slot's
    // blocks.
    PresetData preset = mPresetManager ? mPresetManager->GetCurrentPreset() : PresetData();
    for (uint32_t paramId : GetParamIds(inSlot))
        ExportParam(preset, paramId);
    return preset;
}

std::vector<uint32_t> IPresetParamWrapper::GetParamBlocksOfPart(int32_t inPart, int32_t inSlot)
{
    std::vector<uint32_t> ids;
    for (uint32_t paramId : GetParamIds(inSlot))
        if (GetParamSingleId(paramId) == inPart)
            ids.push_back(paramId);
    return ids;
}

PresetData IPresetParamWrapper::GetPartPresetData(int32_t inPart, int32_t inSlot)
{
    // Starts from a default preset, so only the blocks of this part are exported into it.
    PresetData preset;
    for (uint32_t paramId : GetParamBlocksOfPart(inPart, inSlot))
        ExportParam(preset, paramId);
    return preset;
}

bool IPresetParamWrapper::LoadPartFromPreset(const PresetDataId& inId, int32_t inSourcePart,
                                             int32_t inDestinationPart, int32_t inSlot)
{
    PresetData preset;
    if (mPresetManager && mPresetManager->HasPresetBrowserController())
    {
        const std::string path = mPresetManager->GetPresetLibrary().GetPresetFilePath(inId);
        if (!path.empty())
            PresetData::ReadPresetFile(path, preset, true, true);
    }
    // A source part of -1 means part 0, so -1 to 3 converts 0 to 3. The part is renamed before the
    // slot is applied, as in CopyPart.
    preset.ConvertPresetChildXToChildY(static_cast<uint32_t>(inSourcePart == -1 ? 0 : inSourcePart),
                                       static_cast<uint32_t>(inDestinationPart));
    preset.ConvertPresetToTonebaySlot(static_cast<uint32_t>(inSlot), 2);
    for (uint32_t paramId : GetParamBlocksOfPart(inDestinationPart, inSlot))
        ImportParam(preset, paramId);
    return true;
}

} // namespace Norvane::JuceNorvaneLib
