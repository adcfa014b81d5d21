// The browser controller's services: selecting and loading presets, counts, the view bindings,
// the filter reset and next/previous over the result rows.
#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetLoader.h"
#include "Project/ProjectManager.h"
#include "Resources.h"

#include "Params/InstrumentIds.h"

#include "CLog.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kCategory = "database";
// Marks that the import of the old playlists has been attempted. InitPlaylistAndProjects reads and
// sets it.
const char* const kLegacyPlaylistValue = "LegacyPlaylistAlreadyLoaded";

// Device names that no file may be called on common file systems, compared with the whole name.
const std::array<const char*, 22> kReservedNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// The error_code overload keeps a path that cannot be examined from throwing; such a path counts
// as missing. Paths are taken as UTF-8.
bool FileExists(const std::string& inPath)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::u8path(inPath), error) && !error;
}

} // namespace

// Accepts a bare file name, not a path. "con" is refused in any letter case, while "con.txt"
// passes because the reserved names are compared with the whole name. Names that begin or end with
// a blank or a dot, such as ".pad" or "pad.", are refused.
bool IsFileNameAllowed(const std::string& inName)
{
    if (inName.empty() || inName == "." || inName == "..")
        return false;
    // The explicit length 3 makes the zero byte part of the searched set; without it the string
    // would end after the backslash.
    if (inName.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    std::string upper = inName;
    // toupper is undefined for negative values, which a plain char holding a UTF-8 byte can have,
    // hence the unsigned char.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    for (const char* reserved : kReservedNames)
        if (upper == reserved)
            return false;
    const auto isEdge = [](char c) { return c == ' ' || c == '.'; };
    return !isEdge(inName.front()) && !isEdge(inName.back());
}

// The write position decides between WHERE and AND, so the stream must hold nothing but the WHERE
// clause when the first condition is added.
void AppendSqlCondition(std::ostringstream& ioStream, const std::string& inCondition)
{
    if (inCondition.empty())
        return;
    const auto position = ioStream.tellp();
    ioStream << (position > 0 ? " AND " : " WHERE ") << inCondition;
}

std::string MakeSqlMarkers(size_t inCount)
{
    return JoinPlaceholders("?", ", ", inCount);
}

// Adding a=1 and then b=2 to an empty piece gives " WHERE a=1 AND b=2". Conditions are not put in
// parentheses here, so one that contains OR must bring its own, as GetInstrumentsTerm does.
void AppendSqlCondition(SqlPiece& ioWhere, const SqlPiece& inCondition)
{
    if (inCondition.empty())
        return;
    ioWhere += ioWhere.empty() ? " WHERE " : " AND ";
    ioWhere += inCondition;
}

// The context must be a std::set<std::string>; the cast from void* cannot check it. NULL is stored
// as an empty name, and repeated names fold into one.
int InsertFirstColumnText(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns >= 1)
        static_cast<std::set<std::string>*>(inContext)->insert(inTexts[0] ? inTexts[0] : "");
    return 0;
}

// Reads the first three columns and ignores the rest, which lets a query add columns its WHERE
// clause needs. The context must be exactly this set type.
int InsertIntegerTriple(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns >= 3)
        static_cast<std::set<std::tuple<int64_t, int64_t, int64_t>>*>(inContext)->insert(
            {ParseLeadingInteger(inTexts[0]), ParseLeadingInteger(inTexts[1]), ParseLeadingInteger(inTexts[2])});
    return 0;
}

// Adds to the context instead of overwriting it, so the caller has to set the start value: from 0,
// rows 3 and 4 give 7.
int AddFirstColumnInteger(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns >= 1)
        *static_cast<int64_t*>(inContext) += ParseLeadingInteger(inTexts[0]);
    return 0;
}

// ---- Selection and loading ----

bool PresetBrowserController::SelectRow(int32_t inRow)
{
    if (mModel.mRows.empty() || inRow < 0 || inRow >= static_cast<int32_t>(mModel.mRows.size()))
        return false;
    // A copy, so that the id and path passed on do not depend on the row staying in place in the
    // model.
    const PresetRow row = mModel.mRows[static_cast<size_t>(inRow)];
    if (row.mPath.empty())
        return false;
    // The model takes the new preset before the manager is checked, so without a manager the
    // current preset changes although the result is false.
    mModel.SetCurrentPreset(row.mId, row.mPath, inRow);
    if (!mPresetManager)
        return false;
    mPresetManager->BeginPresetChange(0);
    // No playlist song is current from here on: the load's step in the undo history records that.
    mPlaylistController.SetCurrentIndex(-1, false, false);
    if (mPresetBrowser)
        mPresetBrowser->SelectRows(inRow, true);
    const int32_t result = LoadPresetFile(0, mModel.mCurrentPresetPath, mCurrentInstrumentIndex, true);
    if (mToolbar)
        mToolbar->OnPresetLoadResult(result);
    PresetLoader& loader = mPresetManager->GetPresetLoader();
    // Result 0 means the loader accepted the preset. Calling the timer handler directly goes on
    // with the load at once instead of at the next tick.
    if (result == 0 && loader.HasNamedPresetToLoad())
        loader.timerCallback();
    // True means the row could be selected, not that the preset loaded; the load result goes to
    // the toolbar alone.
    return true;
}

bool PresetBrowserController::LoadPreset(int32_t inSlot, const std::string& inPath, bool inCheck)
{
    // An empty path is refused for slot 0 only; for other slots it goes on to the loader.
    if (inSlot == 0 && inPath.empty())
        return false;
    if (mPresetManager && mPresetManager->IsPresetInfoEditInProgress())
    {
        NLOG("preset", kLogWarning, "Do not load the preset when we changed its info through the info panel");
        return false;
    }
    if (inSlot == 0)
        mPlaylistController.SetCurrentIndex(-1, false, false);
    std::string path = inPath;
    // A path not found as given is taken as relative to the presets folder: "Organ/Soft" becomes
    // the folder, a slash and "Organ/Soft". Whether that file exists is left to the loader, whose
    // result goes to the toolbar.
    if (!path.empty() && !FileExists(path) && mPresetManager)
        path = mPresetManager->GetPresetsFolder() + "/" + path;
    const int32_t result = LoadPresetFile(inSlot, path, mCurrentInstrumentIndex, inCheck);
    if (mToolbar)
        mToolbar->OnPresetLoadResult(result);
    if (result == 0 && mPresetManager && mPresetManager->GetPresetLoader().HasNamedPresetToLoad())
        mPresetManager->GetPresetLoader().timerCallback();
    return true;
}

int32_t PresetBrowserController::LoadPresetFile(int32_t inSlot, const std::string& inPath,
                                                int32_t inInstrumentIndex, bool inCheck)
{
    // 1: no preset at the path; 2: a preset this version cannot open.
    if (!mPresetManager)
        return 1;
    return mPresetManager->GetPresetLoader().InitPresetToLoad(inSlot, inPath, inInstrumentIndex, inCheck, false);
}

// Looks up the manager's current preset among the rows by path and makes it the model's current
// one. With inKeepModel just the views are refreshed.
void PresetBrowserController::SelectCurrentPreset(bool inKeepModel)
{
    if (!inKeepModel && mPresetManager)
    {
        const PresetDataId info = GetCurrentPresetInfo();
        const std::string path = GetPresetFilePath(info);
        // Stays -1 when the preset is not in the list, for example because a filter hides it; the
        // preset still becomes current, without a row.
        int32_t found = -1;
        if (!path.empty())
            for (size_t r = 0; r < mModel.mRows.size(); ++r)
                if (mModel.mRows[r].mPath == path)
                {
                    found = static_cast<int32_t>(r);
                    break;
                }
        if (info.mInstrumentIndex != 0 && !path.empty())
        {
            mModel.SetCurrentPreset(info, path, found);
            mModel.mPendingRow = -1;
        }
    }
    if (mPresetBrowser)
        mPresetBrowser->ClearSearch();
    if (mToolbar)
        mToolbar->OnPresetListChanged();
}

// Matches by preset name and pack name. The hint saves the scan when the row has not moved, and it
// also settles duplicates: if rows 2 and 5 both match, hint 5 gives 5, while the scan gives 2.
int32_t PresetBrowserController::FindPresetRow(const PresetDataId& inId, int32_t inHintRow) const
{
    const auto matches = [&inId](const PresetRow& inRow) {
        return inRow.mId.mName == inId.mName && inRow.mId.mPackName == inId.mPackName;
    };
    const auto& rows = mModel.mRows;
    if (inHintRow >= 0 && inHintRow < static_cast<int32_t>(rows.size()) && matches(rows[static_cast<size_t>(inHintRow)]))
        return inHintRow;
    for (size_t r = 0; r < rows.size(); ++r)
        if (matches(rows[r]))
            return static_cast<int32_t>(r);
    return -1;
}

PresetDataId PresetBrowserController::GetCurrentPresetInfo()
{
    return mPresetManager ? mPresetManager->GetCurrentPreset().mId : PresetDataId();
}

std::string PresetBrowserController::GetInstrumentName(const PresetDataId& inId)
{
    // The range is checked while the index is still signed; a negative one would turn into a huge
    // unsigned value in the cast below.
    if (inId.mInstrumentIndex < 0 || inId.mInstrumentIndex >= static_cast<int32_t>(InstrumentIds::kNbInstruments))
        return std::string();
    return InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inId.mInstrumentIndex));
}

// Carries the favorite flags of one instrument from the database into the presets' info files.
// Keys are collected first, so the query has ended before files are read and written.
void PresetBrowserController::LoadFavorites(int32_t inInstrumentIndex)
{
    std::vector<std::string> keys;
    GetDatabase().execute("SELECT key_id FROM Preset_Id WHERE favorite = 1 and instrument_key = ?",
                          {SqlValue(inInstrumentIndex)}, &AppendRowTexts, &keys);
    for (const std::string& key : keys)
    {
        const std::string path = GetPresetPathByKey(key);
        PresetDataId id;
        // The id is read from the file before being written back, so that just the favorite flag
        // changes. A preset without a path or a readable file is skipped.
        if (path.empty() || !ReadPresetDataIdFromFile(path, id))
            continue;
        id.mIsFavorite = true;
        WriteFactoryPresetInfoFile(path, id);
    }
}

// ---- Counts and the default preset ----

uint64_t PresetBrowserController::CountAllPresets()
{
    uint64_t count = 0;
    mModel.GetDatabase().execute("SELECT COUNT(key_id) FROM Preset_Id", &StoreFirstColumnCount, &count);
    return count;
}

uint64_t PresetBrowserController::CountInstrumentPresets()
{
    // Starts at 0 so that a query giving no row still returns a defined count.
    uint64_t count = 0;
    // The exclusions are requested here because this query lacks the fixed terms that carry them
    // in the result query. The join leaves out presets whose pack has no row.
    mModel.GetDatabase().execute(
        "SELECT COUNT(pi.key_id) FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE " +
            GetInstrumentsTerm(mModel.mInstrumentKeys, true),
        &StoreFirstColumnCount, &count);
    return count;
}

std::string PresetBrowserController::GetDefaultPresetPath()
{
    const std::string folder = mPresetManager ? mPresetManager->GetPresetsFolder() : GetPresetsFolder();
    return folder + "/" + InstrumentIds::GetInstrumentName(static_cast<uint32_t>(mCurrentInstrumentIndex)) +
           "/Factory/Factory/Default";
}

// ---- View binding ----

void PresetBrowserController::SetToolbar(BrowserToolbarPresetView* inToolbar)
{
    if (!inToolbar)
        throw std::runtime_error("Failed to load toolbar browser");
    mToolbar = inToolbar;
}

void PresetBrowserController::SetPresetBrowser(PresetBrowserView* inBrowser)
{
    // Null is an error here; a view is detached through ForgetPresetBrowser or ClearViews.
    if (!inBrowser)
        throw std::runtime_error("Failed to load preset browser");
    mPresetBrowser = inBrowser;
    const std::pair<const char*, SmartFilledController*> filters[] = {
        {"Packs Filter", &mPacksController},
        {"Types Filter", &mTypesController},
        {"Characteristics Filter", &mCharacteristicsController},
        {"Variations Filter", &mVariationsController},
    };
    // The names must match those FindFilterComponent knows. A filter the view lacks is skipped,
    // and its controller keeps the component it had.
    for (const auto& [name, controller] : filters)
    {
        SmartFilledComponent* component = inBrowser->FindFilterComponent(name);
        if (!component)
            continue;
        component->SetExpanded(true);
        component->SetController(controller);
        controller->SetComponent(component);
        // The items come last, once component and controller know each other.
        component->SetItems(controller->GetItems(), -1, true);
    }
    uint32_t colour = 0;
    mHasPlaylistLabel = inBrowser->FindComponentColour("Playlists Filter Label", colour);
    if (mHasPlaylistLabel)
    {
        mPlaylistLabelColour = colour;
        mPlaylistLabelLightColour = LightenLabelColour(colour);
    }
}

void PresetBrowserController::ClearViews()
{
    // Passing the bound view itself makes the comparison in ForgetPresetBrowser succeed.
    ForgetPresetBrowser(mPresetBrowser);
    mToolbar = nullptr;
}

void PresetBrowserController::ForgetPresetBrowser(const PresetBrowserView* inBrowser)
{
    // A view that has already been replaced must not detach its successor, for instance when the
    // old one is destroyed after the new one was set.
    if (inBrowser != mPresetBrowser)
        return;
    mPresetBrowser = nullptr;
    // The casts give the braced list a single element type, which the range-based for needs to
    // deduce it.
    for (SmartFilledController* controller :
         {static_cast<SmartFilledController*>(&mPacksController), &mTypesController,
          static_cast<SmartFilledController*>(&mCharacteristicsController), &mVariationsController})
        controller->SetComponent(nullptr);
    mHasPlaylistLabel = false;
}

// Moves red, green and blue towards white by shrinking their distance from 255 to about 71
// percent, and keeps alpha. A channel of 0 becomes 72, 128 becomes 164 and 255 stays, so
// 0xFF800000 gives 0xFFA44848.
uint32_t PresetBrowserController::LightenLabelColour(uint32_t inArgb)
{
    uint32_t result = inArgb & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t channel = (inArgb >> shift) & 0xFFu;
        const float lightened = 255.0f - static_cast<float>(255u - channel) * 0.71428573f;
        result |= (static_cast<uint32_t>(lightened) & 0xFFu) << shift;
    }
    return result;
}

// ---- Filters and navigation ----

void PresetBrowserController::ClearAllFilters(bool inRefilter)
{
    mSearchText.clear();
    for (SmartFilledController* controller :
         {static_cast<SmartFilledController*>(&mPacksController), &mTypesController,
          static_cast<SmartFilledController*>(&mCharacteristicsController), &mVariationsController})
        controller->ClearSelection(false);
    if (mPresetBrowser)
    {
        mPresetBrowser->ClearSearchBar();
        mPresetBrowser->SetFavoritesButton(false);
    }
    // One refilter after everything is cleared serves all four filters and the search text.
    if (inRefilter)
        filterResultList(true, true);
    // Comes after the refilter, because that replaces the rows of the view.
    if (mPresetBrowser)
        mPresetBrowser->SelectRows(mModel.mCurrentRow, true);
}

bool PresetBrowserController::HasActiveFilters() const
{
    // A single selected type does not count as an active filter; two or more do. For packs,
    // characteristics and variations one name is enough.
    if (mTypesController.GetSelectedNames().size() >= 2)
        return true;
    return !mPacksController.GetSelectedNames().empty() || !mCharacteristicsController.GetSelectedNames().empty() ||
           !mVariationsController.GetSelectedNames().empty() || !mSearchText.empty();
}

void PresetBrowserController::LoadNextPreset(int32_t inStart)
{
    const auto& rows = mModel.mRows;
    // The start row itself is tried first, so the caller passes the row after the current one.
    // With paths "a", "" and "c", start 1 leads to row 2. A negative start does nothing, and the
    // search does not wrap at the end.
    for (int32_t r = std::max(inStart, 0); inStart >= 0 && r < static_cast<int32_t>(rows.size()); ++r)
    {
        const PresetRow& row = rows[static_cast<size_t>(r)];
        if (!row.mPath.empty())
        {
            // Changes the model's current preset; the preset file is not loaded here.
            mModel.SetCurrentPreset(row.mId, row.mPath, r);
            return;
        }
    }
}

void PresetBrowserController::LoadPreviousPreset(int32_t inStart)
{
    const auto& rows = mModel.mRows;
    // A start outside the rows, which includes an empty list, leaves the current preset as it is.
    if (inStart < 0 || inStart >= static_cast<int32_t>(rows.size()))
        return;
    // Goes down from the start row, that row included, past rows without a path, and stops at row
    // 0 without wrapping.
    for (int32_t r = inStart; r >= 0; --r)
    {
        const PresetRow& row = rows[static_cast<size_t>(r)];
        if (!row.mPath.empty())
        {
            mModel.SetCurrentPreset(row.mId, row.mPath, r);
            return;
        }
    }
}

void PresetBrowserController::InitPlaylistAndProjects()
{
    CTiming timing("InitPlaylistAndProjects");
    // Timer 2 or timer 0 calls again once the update is over. An update task that has ended but
    // whose result timer 0 has not taken yet is over.
    if (IsOwnUpdateRunning() || mWaitingForOtherUpdate)
        return;
    float loaded = 0.0f;
    // GetGuiValue returning false is taken as "not stored yet"; the value read does not matter.
    if (mPresetManager && !mPresetManager->GetGuiValue(kLegacyPlaylistValue, loaded))
    {
        if (!mPlaylistController.LoadLegacyPlaylists())
            OnLegacyPlaylistMissing();
        // Set even when no old playlists were found, so that neither the import nor the
        // missing-playlist handling is repeated.
        mPresetManager->SetGuiValue(kLegacyPlaylistValue, 1.0f);
    }
    if (mProjectManager && !mPlaylistController.IsStartupDone())
    {
        const std::string resources = Norvane::Resources::GetInstance()->GetResourcesFolder();
        // Without a resources folder the demo is skipped, but the current project is still resumed
        // below.
        if (!resources.empty())
            mProjectManager->InstallFactoryDemo(
                (std::filesystem::u8path(resources) / "concerts" / "Demo Concert.tbconcert").u8string());
        // An already open project is left alone; resuming would put another in its place.
        if (mProjectManager->GetCurrentProjectName().empty())
            mProjectManager->ResumeCurrentProject();
    }
    // Runs last, after the import and the project steps, and on each call that gets past the
    // update check.
    mPlaylistController.Init();
}

} // namespace Norvane::JuceNorvaneLib
