/*
 * Defines the constructors and destructor of the preset data types.
 */
#include "Preset/PresetData.h"

namespace Norvane::JuceNorvaneLib {

PresetDataId::PresetDataId() = default;

// The pack name comes before the preset name; swapped strings would still compile.
PresetDataId::PresetDataId(const std::string& inPackName, const std::string& inName, const std::string& inType,
                           const std::string& inSoundDesigner)
    : mName(inName)
    , mPackName(inPackName)
    , mSoundDesigner(inSoundDesigner)
    , mType(inType)
{
}

PresetData::PresetData() = default;

PresetData::~PresetData() = default;

} // namespace Norvane::JuceNorvaneLib
