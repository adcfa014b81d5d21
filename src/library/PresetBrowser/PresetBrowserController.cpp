/*
 * Builds the browser controller in a fixed order and takes it apart again. Construction prepares
 * playlists and concerts, then the timers, then an optional database update, and last the filters
 * and sort columns that the first query needs. It returns early once the preset manager reports
 * closing, so a controller can exist with timers but without initialised filters. Migration,
 * update and first query are skipped while the model's database is unusable.
 */
#include "PresetBrowser/PresetBrowserController.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/InstrumentVariations.h"
#include "Project/PlaylistProjectResource.h"
#include "Project/ProjectManager.h"
#include "juce/FolderWatch.h"
#include "juce/MessageThreadTimer.h"

#include "Params/InstrumentIds.h"

#include "Resources.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kColumn1Preference = "Pref_presetbrowserresultlist_column1_type";
const char* const kColumn2Preference = "Pref_presetbrowserresultlist_column2_type";

} // namespace

// Members are built in the order the class declares them. The playlist controller receives this
// before later members, such as the tags filter, exist, so its constructor must not call back into
// them.
PresetBrowserController::PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                                                 const std::vector<std::string>& inInstrumentNames, bool inFlag0,
                                                 bool inFlag1, bool inFlag2)
    : mDatabasePath(inDatabasePath)
    , mPresetManager(inPresetManager)
    , mModel(inDatabasePath, inInstrumentNames)
    , mInstrumentNames(inInstrumentNames)
    , mFlags{inFlag0, inFlag1, inFlag2}
    , mPlaylistController(inDatabasePath, inPresetManager, this)
    , mCurrentInstrumentIndex(static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex()))
    , mInBrowserGroup(InstrumentIds::IsCurrentInstrumentInBrowserGroup())
{
    const std::string user = Norvane::Resources::GetInstance()->GetUserFolder();
    if (!user.empty())
    {
        mPlaylistResource = std::make_unique<PlaylistProjectResource>(mPlaylistController);
        mProjectManager = std::make_unique<ProjectManager>(user + "/User", &mPlaylistController);
        // The manager gets a plain pointer. The class declares the resource before the manager, so
        // the resource is destroyed after it.
        mProjectManager->AddResource(mPlaylistResource.get());
    }
    InstallInstrumentVariations();
    // Made while its instance is being torn down (a host that closes an instance as soon as it made
    // it): the rest serves only an instance that stays, and would be waited for by the teardown.
    const bool closing = mPresetManager && mPresetManager->IsClosing();
    if (inFlag2 && mModel.GetDatabase().IsUsable() && !closing)
        MigrateFavorites();
    // Created before the first early return, because the destructor stops all three timers without
    // a null check.
    for (size_t id = 0; id < mTimers.size(); ++id)
        mTimers[id] = std::make_unique<Platform::MessageThreadTimer>(
            [this, id] { timerCallback(static_cast<int>(id)); });
    if (closing || (mPresetManager && mPresetManager->IsClosing()))
        return;
    // The database update: run at construction (inFlag0), on a background task (inFlag1).
    if (inFlag0 && mModel.GetDatabase().IsUsable())
        StartDatabaseUpdate(inFlag1);
    if (mPresetManager && mPresetManager->IsClosing())
        return;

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
    // The stored codes of the two header columns: 1 Name or 6 Featured for the first, 2 Type to
    // 5 Bank for the second; anything else (an older or damaged preference) keeps the default.
    const auto storedCode = [this](const char* inPreference, std::initializer_list<int32_t> inAccepted,
                                   int32_t& ioCode) {
        float value = 0.0f;
        if (!mPresetManager || !mPresetManager->GetGuiValue(inPreference, value) || !std::isfinite(value))
            return;
        // Clamping first keeps huge values inside int32_t, where the cast would otherwise be
        // undefined. The cast truncates: 5.9 gives 5, while 40 becomes 7, which neither list
        // accepts.
        const auto code = static_cast<int32_t>(std::clamp(value, -1.0f, 7.0f));
        if (std::find(inAccepted.begin(), inAccepted.end(), code) != inAccepted.end())
            ioCode = code;
    };
    storedCode(kColumn1Preference, {1, 6}, mSortColumn);
    storedCode(kColumn2Preference, {2, 3, 4, 5}, mSecondSortColumn);
    // Runs after the stored columns are read, so that the first query already sorts by them.
    if (mModel.GetDatabase().IsUsable())
        UpdateSmartFilledControllers(true);
    ReleaseDatabaseMemory();
}

void PresetBrowserController::ReleaseDatabaseMemory()
{
    mModel.GetDatabase().ReleaseMemory();
    mPlaylistController.GetDatabase().ReleaseMemory();
}

void PresetBrowserController::MigrateFavorites()
{
    namespace fs = std::filesystem;
    const auto exists = [](const fs::path& inPath) {
        std::error_code error;
        return fs::exists(inPath, error) && !error;
    };
    const fs::path root = fs::u8path(mModel.GetPresetsFolder());
    const std::string product = InstrumentIds::kProductFullName;
    const fs::path marker = root / "FactoryEdit" / product / "info.txt";
    const bool marked = exists(marker);
    if (InstrumentIds::GetInstrumentName(1) == product)
    {
        const fs::path programData = fs::u8path(Resources::GetInstance()->GetProgramDataPath());
        for (uint32_t i = 0; i < InstrumentIds::kNbInstruments; ++i)
        {
            const std::string name = InstrumentIds::GetInstrumentName(i);
            // An empty name has to be skipped: appended to root it gives the presets folder
            // itself, which would pass the test.
            if (name.empty() || !exists(root / name))
                continue;
            // Without the marker, every instrument with a presets folder is migrated. With it, one
            // qualifies only if it lacks its own info.txt but has a program data folder, so an
            // instrument added later is still picked up.
            if (!marked || (!exists(root / "FactoryEdit" / name / "info.txt") && exists(programData / "Norvane" / name)))
                LoadFavorites(static_cast<int32_t>(i));
        }
    }
    if (!marked)
    {
        LoadFavorites(static_cast<int32_t>(InstrumentIds::GetInstrumentIndexFromName(product)));
        std::error_code error;
        fs::create_directories(marker.parent_path(), error);
        // Opening the stream creates the empty marker, after the favourites, so a run cut short
        // earlier migrates again. If the folder could not be made, this fails without throwing.
        std::ofstream file(marker);
    }
}

PresetBrowserController::~PresetBrowserController()
{
    // The watch wakes timer 0, so it goes before that timer stops.
    mStatusWatch.reset();
    mTimers[0]->Stop();
    mTimers[1]->Stop();
    // Waits for the background task with timers 0 and 1 already quiet. Timer 2, which serves the
    // playlists once the update is over, is stopped after that.
    StopDatabaseUpdate();
    mTimers[2]->Stop();
}

void PresetBrowserController::SetBrowserFlag(int inIndex, bool inOn)
{
    // Only the stored option changes; no update or migration starts here.
    if (inIndex >= 0 && inIndex < static_cast<int>(mFlags.size()))
        mFlags[static_cast<size_t>(inIndex)] = inOn;
}

bool PresetBrowserController::GetBrowserFlag(int inIndex) const
{
    return inIndex >= 0 && inIndex < static_cast<int>(mFlags.size()) && mFlags[static_cast<size_t>(inIndex)];
}

} // namespace Norvane::JuceNorvaneLib
