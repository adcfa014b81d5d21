/*
 * Builds the preset browser's controller: it creates the timers, starts the database update if
 * asked, sets up the five filters, restores the two sort columns and then fills the filters. Steps
 * that need the database are skipped when it is unusable, and preferences are skipped without a
 * preset manager. The destructor stops the timers and the update before the members they use are
 * destroyed.
 */
#include "PresetBrowser/PresetBrowserController.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/InstrumentVariations.h"
#include "juce/MessageThreadTimer.h"

#include "Params/InstrumentIds.h"

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kColumn1Preference = "Pref_presetbrowserresultlist_column1_type";
const char* const kColumn2Preference = "Pref_presetbrowserresultlist_column2_type";

} // namespace

PresetBrowserController::PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                                                 const std::vector<std::string>& inInstrumentNames, bool inFlag0,
                                                 bool inFlag1, bool inFlag2)
    : mDatabasePath(inDatabasePath)
    , mPresetManager(inPresetManager)
    , mModel(inDatabasePath, inInstrumentNames)
    , mInstrumentNames(inInstrumentNames)
    , mFlags{inFlag0, inFlag1, inFlag2}
    , mCurrentInstrumentIndex(static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()))
    , mInBrowserGroup(InstrumentIds::IsCurrentInstrumentInBrowserGroup())
{
    InstallInstrumentVariations();
    // Each callback captures its own id by value and this as a raw pointer, so one handler serves
    // all timers and none may fire once the controller is gone.
    for (size_t id = 0; id < mTimers.size(); ++id)
        mTimers[id] = std::make_unique<Platform::MessageThreadTimer>(
            [this, id] { timerCallback(static_cast<int>(id)); });
    // The database update: run at construction (inFlag0), on a background task (inFlag1).
    if (inFlag0 && mModel.GetDatabase().IsUsable())
        StartDatabaseUpdate(inFlag1);

    // The filters, each shown once set up: banks, types, variations, characteristics, tags.
    const std::pair<SmartFilledController*, SmartFilledConfig> filters[] = {
        {&mPacksController, {"Packs", "pack", "Banks", "", "", 0, false, false}},
        {&mTypesController, {"Types", "type", "Types", "", "", 0, true, false}},
        {&mVariationsController, {"Variations", "instrument_variation_key_id", "Instruments", "", "", 0, true, false}},
        {&mCharacteristicsController, {"Characteristics", "", "Styles", "", "", 0, true, true}},
        {&mTagsController, {"Tags", "", "Tags", "", "", 0, true, true}},
    };
    for (const auto& [controller, config] : filters)
    {
        controller->Init(config, this);
        controller->SetVisible(true);
    }
    // Preferences are read as floats and truncated to a column number, so 3.0 becomes 3. When a
    // read fails, that sort column keeps its initial value, and the shared variable is not used.
    float column = 0.0f;
    if (mPresetManager && mPresetManager->GetGuiValue(kColumn1Preference, column))
        mSortColumn = static_cast<int32_t>(column);
    if (mPresetManager && mPresetManager->GetGuiValue(kColumn2Preference, column))
        mSecondSortColumn = static_cast<int32_t>(column);
    // Runs last because the filter controllers must already have their configuration. In a
    // constructor a virtual call reaches this class's version, not an override in a derived class.
    if (mModel.GetDatabase().IsUsable())
        UpdateSmartFilledControllers(true);
}

PresetBrowserController::~PresetBrowserController()
{
    // Timers 0 and 1 are stopped before the update is shut down, timer 2 only after
    // StopDatabaseUpdate has returned; keep this order when adding a timer.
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
    // The range tests guard the array access, so an index outside 0 to 2 reads as false.
    return inIndex >= 0 && inIndex < static_cast<int>(mFlags.size()) && mFlags[static_cast<size_t>(inIndex)];
}

} // namespace Norvane::JuceNorvaneLib
