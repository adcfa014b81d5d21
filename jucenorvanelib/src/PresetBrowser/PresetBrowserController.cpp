#include "PresetBrowser/PresetBrowserController.h"

#include "PresetBrowser/InstrumentVariations.h"
#include "juce/MessageThreadTimer.h"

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
    InstallInstrumentVariations();
    for (size_t id = 0; id < mTimers.size(); ++id)
        mTimers[id] = std::make_unique<Platform::MessageThreadTimer>(
            [this, id] { timerCallback(static_cast<int>(id)); });
    // The database update: run at construction (inFlag0), on a background task (inFlag1).
    if (inFlag0 && mModel.GetDatabase().IsUsable())
        StartDatabaseUpdate(inFlag1);
}

PresetBrowserController::~PresetBrowserController()
{
    mTimers[0]->Stop();
    mTimers[1]->Stop();
    StopDatabaseUpdate();
    mTimers[2]->Stop();
}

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
