#include "PresetBrowser/PresetBrowserController.h"

namespace Norvane::JuceNorvaneLib {

PresetBrowserController::PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                                                 const std::vector<std::string>& inInstrumentNames, bool inFlag0,
                                                 bool inFlag1, bool inFlag2)
    : mDatabasePath(inDatabasePath)
    , mPresetManager(inPresetManager)
    , mModel(inDatabasePath, inInstrumentNames)
    , mInstrumentNames(inInstrumentNames)
    , mFlags{inFlag0, inFlag1, inFlag2}
{
}

PresetBrowserController::~PresetBrowserController() = default;

void PresetBrowserController::SetBrowserFlag(int inIndex, bool inOn)
{
    if (inIndex >= 0 && inIndex < static_cast<int>(mFlags.size()))
        mFlags[static_cast<size_t>(inIndex)] = inOn;
}

bool PresetBrowserController::GetBrowserFlag(int inIndex) const
{
    return inIndex >= 0 && inIndex < static_cast<int>(mFlags.size()) && mFlags[static_cast<size_t>(inIndex)];
}

} // namespace Norvane::JuceNorvaneLib
