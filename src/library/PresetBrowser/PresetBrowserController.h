#pragma once

#include "Preset/IPresetLibrary.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserModel.h"
#include "PresetBrowser/PresetInfoModel.h"
#include "PresetBrowser/ResultListListeners.h"
#include "PresetBrowser/SmartFilledController.h"
#include "PresetBrowser/SqlPiece.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <tuple>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Norvane::Platform {
class FolderWatch;
class MessageThreadTimer;
}

namespace juce {
class KeyPress;
}

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class ProjectManager;
class PlaylistProjectResource;
class PresetBrowserView;
class BrowserToolbarPresetView;

// Whether a text may name a preset, bank, playlist or concert file: not empty, no path separator
// or NUL, not "." or "..", no reserved device name (whole name, any case), and neither beginning
// nor ending with a blank or a period.
bool IsFileNameAllowed(const std::string& inName);

// Appends a condition to the SQL text of a stream: nothing for an empty condition, else " AND "
// when the stream's text is not empty, " WHERE " otherwise, then the condition.
void AppendSqlCondition(std::ostringstream& ioStream, const std::string& inCondition);

// Row collectors of the browser's queries. At least 1 column: inserts column 1 into a
// std::set<std::string>. At least 3 columns: inserts the three decimal integers (an empty text gives
// 0) into a std::set<std::tuple<int64_t, int64_t, int64_t>>. At least 1 column: adds the leading
// decimal integer of column 1 to an int64_t. Shorter rows are skipped.
int InsertFirstColumnText(void* inContext, int inColumns, char** inTexts, char** inNames);
int InsertIntegerTriple(void* inContext, int inColumns, char** inTexts, char** inNames);
int AddFirstColumnInteger(void* inContext, int inColumns, char** inTexts, char** inNames);

// The sort column codes of the result list and their SQL: 1 name, 2 type, 3 designer,
// 4 instrument, 5 bank, 6 featured index then name; any other code sorts nothing.
std::string GetSortColumnExpression(int32_t inCode);
// The expression followed by " DESC " or " ASC "; empty for an empty expression.
std::string AppendSortDirection(const std::string& inExpression, bool inDescending);
// The search rank column "search_found": 1 name, 2 comment, 3 tag, NULL for no match; letter case
// and blanks are ignored on both sides. The text is bound (three times), never put in the SQL.
SqlPiece BuildSearchFoundExpression(const std::string& inSearchText);
// The select clause of the result query, search rank included.
SqlPiece BuildResultSelectClause(const std::string& inSearchText);
// The ORDER BY text; empty when the primary code sorts nothing.
std::string BuildResultOrderBy(bool inFavoritesFirst, int32_t inPrimary, bool inPrimaryDescending,
                               int32_t inSecondary, bool inSecondaryDescending, bool inHasSearch);

// The fixed pieces of the result query.
extern const char* const kResultSelect;
extern const char* const kResultFrom;
extern const char* const kResultJoins;
extern const char* const kPresetListSelect;
extern const char* const kPresetListJoins;

// Fixed names of the filter lists, by instrument category (1 to 4; 0 and 5 have none).
extern const char* const kLeadingCharacteristic;
// The fixed names of an instrument category: types (true) or characteristics (false); none for
// categories 0 and 5 and unknown ones.
const std::vector<std::string>& GetFixedFilterNames(int32_t inCategoryId, bool inTypes);
// The instrument category ids a list query accepts: 0 (all) to 5.
constexpr int32_t kMaxInstrumentCategory = 5;
// Instrument key 50, mode 2 and factory choice 2 mean "no restriction" in the list queries.
constexpr int32_t kAnyInstrumentKey = 50;
constexpr int32_t kAnyMode = 2;
constexpr int32_t kAnyFactory = 2;

// The canonical form of a preset path (absolute, links resolved, "/" separators, upper-case drive
// letter); the text unchanged when the path cannot be resolved.
std::string NormalizePresetPath(const std::string& inPath);

// The preset browser's controller over the preset database of a set of instruments. Owned by the
// preset manager that it browses for. It owns the browser model and its database connection.
class PresetBrowserController : public IPresetLibrary,
                                public PresetBrowserResultListListener,
                                public PresetBrowserResultListHeaderListener
{
public:
    PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                            const std::vector<std::string>& inInstrumentNames, bool inFlag0, bool inFlag1,
                            bool inFlag2);
    ~PresetBrowserController() override;

    PresetBrowserController(const PresetBrowserController&) = delete;
    PresetBrowserController& operator=(const PresetBrowserController&) = delete;

    const std::string& GetDatabasePath() const { return mDatabasePath; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    const std::vector<std::string>& GetInstrumentNames() const { return mInstrumentNames; }

    // One of the three boolean options (index 0 to 2); other indexes are ignored.
    void SetBrowserFlag(int inIndex, bool inOn);
    bool GetBrowserFlag(int inIndex) const;

    PlaylistController& GetPlaylistController() { return mPlaylistController; }
    std::string GetCurrentPlaylistPresetPath() override { return mPlaylistController.GetCurrentPresetInfo().mPath; }
    void MakePlaylistEntryCurrent(const std::string& inPath) override
    {
        mPlaylistController.SetCurrentIndex(mPlaylistController.FindEntryByPath(inPath), true, true);
    }
    // The concerts of this browser, rooted in the user folder's "User"; null while the user folder
    // is not known.
    virtual ProjectManager* GetProjectManager() { return mProjectManager.get(); }

    // Whether the hardware browse controls walk the filter list rather than the preset list.
    bool IsBrowsingFilters() const { return mBrowsingFilters; }
    void SetBrowsingFilters(bool inOn) { mBrowsingFilters = inOn; }

    // ---- Browsing: selection and loading ----

    // Makes a result row the current preset and loads it; false for a row out of range or without
    // a path, or without a preset manager.
    bool SelectRow(int32_t inRow);
    // Loads a preset file into the whole preset (slot 0) or one slot; a path that names no file is
    // taken under the presets folder. False for slot 0 with an empty path, or while an info-panel
    // change is pending.
    bool LoadPreset(int32_t inSlot, const std::string& inPath, bool inCheck);
    // Re-finds the preset manager's current preset among the result rows (unless inKeepModel) and
    // tells the views; the controller shell calls it after the preset state changed.
    void SelectCurrentPreset(bool inKeepModel);
    // The row holding the preset (same name and bank): the hint when it still matches, else the
    // first such row; -1 when none.
    int32_t FindPresetRow(const PresetDataId& inId, int32_t inHintRow) const;
    // Starts loading a file through the preset manager's loader; 0 when prepared (or loaded).
    virtual int32_t LoadPresetFile(int32_t inSlot, const std::string& inPath, int32_t inInstrumentIndex,
                                   bool inCheck);
    // Told by the preset loader once it has applied a preset (into a slot or as the whole preset).
    void OnPresetLoaded(bool /*inOnSlot*/) override {}
    virtual PresetDataId GetCurrentPresetInfo();
    // The instrument-table name of the id's instrument; empty from index 50 on.
    virtual std::string GetInstrumentName(const PresetDataId& inId);
    // Writes the favourite flags of an instrument's presets kept in the database into their
    // favourite side files.
    void LoadFavorites(int32_t inInstrumentIndex);
    // Once per presets folder (a marker file "FactoryEdit/<product>/info.txt" remembers it): the
    // favourites kept in the database are written into the side files.
    void MigrateFavorites();

    // ---- Counts, filter reset, view binding, navigation ----

    virtual uint64_t CountAllPresets();
    virtual uint64_t CountInstrumentPresets();
    virtual std::string GetDefaultPresetPath();
    // Throw std::runtime_error for a null view.
    virtual void SetToolbar(BrowserToolbarPresetView* inToolbar);
    virtual void SetPresetBrowser(PresetBrowserView* inBrowser);
    PresetBrowserView* GetPresetBrowser() const { return mPresetBrowser; }
    BrowserToolbarPresetView* GetToolbar() const { return mToolbar; }
    // Forgets the views of a GUI that is being rebuilt: the browser, the toolbar and the playlist
    // label found with them.
    void ClearViews();
    // Forgets the browser view (its filter grids and playlist label too) when it is the bound one;
    // a view that goes calls it.
    void ForgetPresetBrowser(const PresetBrowserView* inBrowser);
    // The "Playlists Filter Label" colour found at binding, and its lightened copy (packed ARGB).
    bool HasPlaylistLabel() const { return mHasPlaylistLabel; }
    uint32_t GetPlaylistLabelColour() const { return mPlaylistLabelColour; }
    uint32_t GetPlaylistLabelLightColour() const { return mPlaylistLabelLightColour; }
    // Each of red, green, blue becomes 255 - (255 - c) * 0.71428573 (truncated); alpha is kept.
    static uint32_t LightenLabelColour(uint32_t inArgb);
    // Clears the search text and every filter selection; refilters when asked.
    virtual void ClearAllFilters(bool inRefilter);
    // Two or more types, or any bank, characteristic or variation, or a search text.
    bool HasActiveFilters() const;
    // The first row from inStart upward (or downward) with a file path becomes the current preset;
    // nothing changes when no row qualifies (no wrapping).
    void LoadNextPreset(int32_t inStart);
    void LoadPreviousPreset(int32_t inStart);
    // Loads the playlists and concerts once the database update is over.
    virtual void InitPlaylistAndProjects();
    // Called when no legacy playlist could be converted.
    virtual void OnLegacyPlaylistMissing() {}

    // ---- Filter lists and list queries ----

    // Refills the item lists of the five filters; refilters the results when asked.
    void UpdateSmartFilledControllers(bool inRefilter) override;
    // Shows or hides the filter grids.
    virtual void UpdateFilterVisibility();
    virtual SqlPiece BuildVariationNamesQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                              const std::string& inAlias, const SqlPiece& inExtraSelect);
    // Bank names: choice 0 factory, 1 user, 2 all; in creation order, banks without presets too.
    std::vector<std::string> GetPackNames(int32_t inFactoryChoice);
    virtual std::vector<std::string> GetPackNamesFor(int32_t inFactoryChoice, int32_t inMode, int32_t inInstrumentKey);
    std::vector<std::string> GetTypeNames(int32_t inMode, const std::string& inBankName, int32_t inFactoryChoice,
                                          int32_t inInstrumentKey);
    // Per instrument category (0 all, 1 to 4, 5 none of the fixed names). A category id outside
    // 0 to 5 is refused: an empty list, logged.
    std::vector<std::string> GetTypeNamesForCategory(int32_t inCategoryId);
    std::vector<std::string> GetCharacteristicsForCategory(int32_t inCategoryId);
    std::vector<std::string> GetTagsForCategory(int32_t inCategoryId);
    std::vector<PresetDataId> QueryPresets(int32_t inMode, const std::string& inBankName, int32_t inFactoryChoice,
                                           const std::string& inTypeName, int32_t inInstrumentKey);
    std::vector<PresetDataId> QueryPresetsOfInstrument(int32_t inMode, int32_t inInstrumentKey);

    SmartFilledController& GetPacksController() { return mPacksController; }
    SmartFilledController& GetTypesController() { return mTypesController; }
    SmartFilledController& GetCharacteristicsController() { return mCharacteristicsController; }
    SmartFilledController& GetVariationsController() { return mVariationsController; }
    SmartFilledController& GetTagsController() { return mTagsController; }
    // Brings the view's search bar's applied results in line with the filter grids' selections:
    // types, instruments (while their filter is on), styles, then banks (user banks, then banks).
    // Nothing without a view, a search bar or a bound grid.
    void SyncSearchSelection();

    // ---- Result query, search and sort ----

    // Re-runs the result query when asked and pushes the rows into the bound view. A call made
    // while one runs returns at once.
    void filterResultList(bool inRefilter, bool inUpdateHeader);
    // Stores its arguments as the current search and sort, then runs the result query and the
    // availability queries of the filters.
    void filterPresetList(const std::string& inSearchText, bool inFavoritesFirst, int32_t inSortColumn,
                          bool inSortDescending, int32_t inSecondSortColumn, bool inSecondSortDescending);
    // Stores the search text (does not refilter).
    void SetSearchText(const std::string& inText);
    const std::string& GetSearchText() const { return mSearchText; }
    virtual void RefreshResults() { filterResultList(true, true); }
    // The sort and order state; each setter is followed by a refilter by its caller.
    void SetSort(int32_t inColumn, bool inDescending, int32_t inSecondColumn, bool inSecondDescending);
    int32_t GetSortColumn() const { return mSortColumn; }
    bool IsSortDescending() const { return mSortDescending; }
    int32_t GetSecondSortColumn() const { return mSecondSortColumn; }
    bool IsSecondSortDescending() const { return mSecondSortDescending; }
    void SetFavoritesFirst(bool inOn) { mFavoritesFirst = inOn; }
    bool IsFavoritesFirst() const { return mFavoritesFirst; }
    // The result list's favourites-only switch: only favourites are listed (and they come first).
    bool IsFavoritesOnly() const { return mFavoritesOnly; }
    void SetShuffle(bool inOn) { mShuffle = inOn; }
    bool IsShuffle() const { return mShuffle; }
    // The result rows of the last query.
    const std::vector<PresetRow>& GetResultRows() const { return mModel.mRows; }
    // The terms of the result query. With inFixedOnly no selection and no search is used.
    struct WhereTerms
    {
        SqlPiece mBank, mType, mCharacteristic, mVariation, mSearch;
        std::string mInstrument;
        std::string mExtraJoins;
        std::string mFixed; // the hidden-presets and excluded-instruments terms, joined
    };
    void BuildWhereTerms(const std::string& inSearchText, WhereTerms& outTerms, bool inFixedOnly);
    virtual std::string GetHiddenPresetsTerm() { return "(pi.hide_in_browser = 0)"; }
    virtual std::string GetExcludedInstrumentsTerm();
    // "(0=0)" without keys; else one "(pi.instrument_key='k')" per key joined with " OR " (key 26:
    // mode 1 only), then " AND " + the excluded-instruments term when asked.
    virtual std::string GetInstrumentsTerm(const std::vector<std::string>& inKeys, bool inWithExclusions);
    // How the result list and the filters' available names are computed: in one pass over the
    // preset columns kept in memory (the product's way), or by the SQL queries over the database
    // (the reference the memory pass is held to, also used when the columns cannot be read).
    enum class SearchPath
    {
        kMemory,
        kSql,
    };
    void SetSearchPath(SearchPath inPath) { mSearchPath = inPath; }
    SearchPath GetSearchPath() const { return mSearchPath; }
    // The row callback of the result query: one PresetRow per row into the model's rows; a row of
    // fewer than 20 or more than 22 columns is skipped.
    static constexpr int kResultRowMinColumns = 20;
    static constexpr int kResultRowMaxColumns = 22;
    static int OnResultRow(void* inContext, int inColumns, char** inTexts, char** inNames);
    // The instruments (id, part 1, part 2) present in the last results; nothing to do here.
    virtual void OnInstrumentsPresent(const std::set<std::tuple<int64_t, int64_t, int64_t>>& /*inInstruments*/) {}

    // ---- Hardware-controller browsing (PresetBrowserControllerHardware.cpp) ----

    // The release of a hardware slot-select button (0-2) while inSelectedSlot is shown: the slot
    // becomes the preset manager's current slot when it differs and holds an instrument (slot 0
    // always does); outText is then the name of the slot's preset for the hardware display. False
    // when nothing changed.
    bool HandleHardwareSlotSelect(int32_t inSelectedSlot, int32_t inButton, std::string& outText);
    // What a browse operation shows on the hardware display: a title, a value and a selected mark.
    struct DisplayPair
    {
        std::string mTitle;
        std::string mValue;
        bool mSelected = false;
        bool operator==(const DisplayPair& inOther) const
        {
            return mTitle == inOther.mTitle && mValue == inOther.mValue && mSelected == inOther.mSelected;
        }
    };
    // One element the browse knob can focus: an item of a filter grid or a playlist entry.
    struct SelectionItem
    {
        enum Kind : int32_t
        {
            kVariations = 2,
            kTypes = 3,
            kCharacteristics = 4,
            kBanks = 5,
            kPlaylistEntry = 8,
        };
        PlaylistController* mPlaylist = nullptr; // for a playlist entry (not owned)
        SmartFilledController* mFilter = nullptr; // for a filter item (not owned)
        int32_t mIndex = 0;                       // the item's index in its filter, or the entry's index
        int32_t mKind = 0;

        void Highlight() const;
        void ClearHighlight() const;
        DisplayPair GetDisplay() const;
        // A filter item's vertical position in the browser's filter panel (0 for others).
        int32_t GetPosition() const;
    };
    // The knob over the presets: steps from the pending row (else the current preset's row) with
    // wrapping, to the next row that has an instrument; the row becomes the pending row. Two empty
    // texts with no rows. Answers (instrument name, preset name).
    virtual std::pair<std::string, std::string> GetNeighbourPreset(int32_t inStep);
    // The same, then the pending row is loaded after 100 ms (fast) or 1000 ms; a new step within
    // the delay starts it again, so only the row where the knob stops is loaded.
    void SelectNeighbourPresetDelayed(int32_t inStep, bool inFast);
    virtual void LoadPendingPresetSoon();
    // The knob over the filter items: moves the focus (clamped), collapses the grid it leaves and
    // expands the one it enters. An empty pair when there is no item.
    virtual DisplayPair BrowseFilterItem(int32_t inStep);
    // The validate button: on press toggles the focused item (a single-selection filter replaces
    // its selection) and refreshes the results; the pair with the new selected mark.
    virtual DisplayPair ValidateFilterItem(bool inPressed);
    virtual std::pair<std::string, std::string> ActivatePresetBrowsing();
    virtual DisplayPair ActivateFilterBrowsing();
    // Previous/Next: the neighbouring preset (with the flag or in preset mode, loaded after
    // 100 ms), else the first item of the neighbouring group of filter items (no wrapping).
    virtual void SelectPrevious(bool inFlag);
    virtual void SelectNext(bool inFlag);
    virtual std::string GetBrowseTitle() { return "Preset"; }
    // "Preset:\n*<current name>"; for another name "Preset:\n <name>".
    virtual std::string GetCurrentPresetDisplay();
    virtual std::string GetPresetDisplay(const std::string& inName);
    // The text of the preset the previous/next buttons reached (its load pending), else of the
    // current preset.
    virtual std::string GetPresetNameDisplay();
    // The active filter entries a hardware button shows: the current preset, and the first
    // selected item of the types filter (an empty pair when none is selected).
    virtual DisplayPair GetActivePresetFilter();
    virtual DisplayPair GetActiveCategoryFilter();
    // The multi-filter mode and the snapshots of a filter: the base browser has neither.
    virtual bool SelectMultiFilter(bool /*inOn*/) { return false; }
    virtual bool SelectSnapshot(int32_t /*inFilterIndex*/, int32_t /*inSnapshot*/) { return false; }
    // In filter mode the focused item's pair as the hardware display shows it; else empty.
    virtual std::string GetFocusedItemDisplay();
    // The focusable items (filter items only, or also the selected ones of hidden grids and the
    // playlist entries) and the focused index (0 when nothing is highlighted).
    virtual std::vector<SelectionItem> BuildSelectionItems(bool inFiltersOnly, int32_t& outFocus);
    // The enabled filters the knob walks, with their kinds: variations, types, characteristics, banks.
    virtual std::vector<std::pair<SmartFilledController*, int32_t>> GetBrowsableFilters();
    virtual std::vector<SelectionItem> GetHeaderItems() { return {}; }
    // The playlist entries whose rows show in the playlist view; none while there is no view.
    virtual std::vector<SelectionItem> GetPlaylistItems();
    // Scrolls the browser's filter panel so that a filter item is in view (an item is two grid
    // lines high); nothing without a bound view.
    virtual void ScrollToItem(const SelectionItem& inItem);
    // The browser's shortcuts for its playlist view while it shows: Delete deletes the selection,
    // Ctrl+C copies it, Ctrl+V pastes after the last selected entry, Ctrl+D duplicates. True when
    // the key was one of them (and did something).
    virtual bool HandleKeyPress(const juce::KeyPress& inKey);
    // The hardware buttons' pressed states: Live, Part 1, Part 2, Previous and Next. No browse
    // operation reads them; the toolbar's next/previous do.
    enum HardwareButton : int32_t
    {
        kLiveButton = 0,
        kPart1Button = 1,
        kPart2Button = 2,
        kPreviousButton = 3,
        kNextButton = 4,
    };
    void SetHardwareButton(HardwareButton inButton, bool inPressed);
    bool IsHardwareButtonPressed(HardwareButton inButton) const;

    // ---- Preset info, favourites and result-list events (PresetBrowserControllerInfo.cpp) ----

    // The identity of the preset chosen by a condition on the preset list query (values bound to its
    // "?"), with its characteristics, tags and metadata; the last matching row wins. The default
    // identity when none matches. Database errors are logged, never thrown.
    PresetDataId GetPresetInfo(const std::string& inCondition, const SqlValues& inValues = {});
    virtual PresetDataId GetPresetInfoByKey(uint32_t inKey);
    PresetDataId GetPresetInfoByPath(const std::string& inPath);
    // The preset file of an identity: name, instrument, factory flag, bank and hidden flag (a hidden
    // preset is found only among the hidden ones, a shown one only among those shown); empty when
    // there is none.
    std::string GetPresetFilePath(const PresetDataId& inId) override;
    bool PackNameExists(const std::string& inName) override;
    bool PresetNameExists(const std::string& inName) override;
    // The favourite flag of presets by key: in the database in one statement, then in each file (a
    // factory preset keeps its file and gets its favourite side file). Failures are logged; when the
    // database refused the change (busy), the files stay, the view tells the user and the answer is
    // false.
    bool SetFavorites(const std::vector<std::string>& inKeys, bool inFavorite);
    void SetFavorite(const std::string& inKey, bool inFavorite);
    // The result list: a row clicked, a row's favourite mark toggled (the record holds the new flag).
    virtual void OnRowClicked(int32_t inRow);
    virtual void OnFavoriteToggled(int32_t inRow, const PresetRow& inRecord);
    // The header: a column's choice (the first column: 0 Featured, 1 Name; the second: 0 Type,
    // 1 Designer, 2 Bank, 3 Instrument), a click on a column title, the favourites-first switch.
    virtual void OnColumnTypeChanged(bool inSecond, int32_t inType);
    virtual void OnColumnClicked(bool inSecond, int32_t inType, bool inAscending);
    virtual void OnFavoritesFirstToggled(bool inOn);
    // The same events as the result list and its header report them (the first column is 0).
    void OnRowClicked(int32_t inRow, bool inSingle) override;
    void OnDeleteRequested(const std::vector<int32_t>& /*inRows*/) override {}
    void OnSelectionChanged(const std::vector<int32_t>& inRows) override;
    void OnFavoriteToggled(int32_t inRow, const SBrowserRow& inRecord) override;
    void OnColumnOptionChanged(int32_t inColumn, int32_t inOption) override;
    void OnSortChanged(int32_t inColumn, int32_t inOption, bool inDescending) override;
    void OnFavoritesOnlyChanged(bool inOn) override;
    // Refills the filter lists and re-runs the result query.
    void RefreshFiltersAndResults();

    // Adds or updates a preset's rows; time 0 takes the file's last-write time.
    std::shared_ptr<void> BeginPresetFileWrite(const std::string& inFilePath) override;
    void UpdatePresetEntry(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                           bool /*inRefresh*/) override
    {
        if (GetDatabase().IsUsable())
            AddOrUpdatePreset(inId, NormalizePresetPath(inFilePath), inTime, true);
    }
    virtual bool CanLoadPreset(const PresetDataId& /*inId*/) { return true; }

    PresetBrowserModel& GetModel() { return mModel; }
    Database& GetDatabase() { return GetConnection(); }

    // ---- Reference rows and links of a preset ----
    // Runs the query and reads the leading decimal digits of the single column of its last row;
    // 0 when there is no row or no digit.
    int32_t QueryInt(const std::string& inSql, const SqlValues& inValues = {});
    // Find or create a referenced row; 0 for an empty name.
    int32_t GetOrInsertPack(const std::string& inName, bool inFactory);
    int32_t GetOrInsertSoundDesigner(const std::string& inName);
    int32_t GetOrInsertType(const std::string& inName);
    // Writes the Instruments row of an instrument index; nothing for index 0.
    void EnsureInstrumentRow(int32_t inInstrumentIndex);
    // The Variations key of (variation index, instrument index); with write on, the row is
    // created or renamed. 1 for a variation index outside the instrument's list, 0 when no row
    // exists (and right after inserting one).
    int32_t GetOrInsertVariation(int32_t inVariationIndex, int32_t inInstrumentIndex, bool inWrite);
    // Writes the Variations rows of every instrument.
    void PopulateAllVariations();
    // The key of the preset row of a file path; std::invalid_argument when there is none.
    int32_t GetPresetKeyByPath(const std::string& inPath);
    // Batch inserts of names (rows that exist are kept).
    void InsertPacks(const std::map<std::string, bool>& inPacks);
    void InsertCharacteristics(const std::set<std::string>& inNames);
    void InsertCharacteristics(const std::vector<std::string>& inNames);
    void InsertTags(const std::set<std::string>& inNames);
    void InsertTags(const std::vector<std::string>& inNames);
    // Replace a preset's characteristic or tag links by the named ones (which must exist; a
    // missing one is logged and nothing is written).
    void linkPresetToCharacteristics(const std::vector<std::string>& inNames, const std::string& inKey,
                                     bool inUseTransaction);
    void LinkPresetToTags(const std::vector<std::string>& inNames, const std::string& inKey, bool inUseTransaction);
    void LinkCharacteristicsOfPreset(const PresetDataId& inId, int32_t inKey);
    // Replaces the preset's metadata rows.
    void WritePresetMetadata(const std::string& inKey, const std::map<std::string, std::string>& inMetadata);

    // ---- Writing one preset ----
    // Writes a preset the program has just saved: creates the referenced rows, inserts the row or
    // updates the row of the same file path, rewrites the links. Time 0 takes the file's time.
    // Returns the row's key_id.
    virtual int32_t AddOrUpdatePreset(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                      bool inUseTransaction);
    // Adds a preset file the scan found for the first time (its names were inserted by the scan).
    // Returns the key_id, or -1 when anything failed; never throws.
    virtual int32_t addPresetFromFile(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                      bool inUseTransaction, bool inHide);
    // Rewrites the row of a preset file the scan found changed. Never throws.
    void updatePresetFromFile(const PresetDataId& inId, const std::string& inKey, int64_t inTime, bool inHide);

    // The columns of one preset row, as the row writers take them.
    struct PresetRowValues
    {
        std::string mName;
        int32_t mTypeKey = 0;
        int32_t mInstrumentIndex = 0;
        int32_t mSoundDesignerKey = 0;
        int32_t mPackKey = 0;
        int32_t mVariationKey = 0;
        std::string mFilePath;
        std::string mComment;
        uint64_t mTime = 0;
        std::string mMode;
        bool mFavorite = false;
        bool mHide = false;
        int32_t mInstrumentPart1 = 0;
        int32_t mInstrumentPart2 = 0;
        int32_t mVariationPart1Key = 0;
        int32_t mVariationPart2Key = 0;
        std::map<std::string, std::string> mMetadata;
    };
    // Inserts one new row (replacing a row of the same path) and its metadata; returns its key.
    int32_t InsertPresetRow(const PresetRowValues& inValues);
    // Rewrites an existing row. Empty key texts, name, path and mode leave those columns as they
    // are; the comment is written only with inUpdateComment, the metadata only with inWriteMetadata.
    void UpdatePresetRow(const std::string& inKey, const std::string& inSoundDesignerKey, bool inFavorite,
                         const std::string& inComment, uint64_t inTime, const std::string& inMode,
                         const std::string& inTypeKey, const std::string& inPackKey,
                         const std::string& inVariationKey, const std::string& inName, const std::string& inFilePath,
                         bool inUpdateComment, bool inHide, int32_t inInstrumentPart1, int32_t inInstrumentPart2,
                         int32_t inVariationPart1Key, int32_t inVariationPart2Key,
                         const std::map<std::string, std::string>& inMetadata, bool inWriteMetadata);
    // The last-write time of a file in whole seconds since 1970 (UTC); the current time when the
    // file's time cannot be read. A non-zero time is returned unchanged.
    static uint64_t GetPresetTime(const std::string& inFilePath, int64_t inTime);

    // ---- Database update, featured list, editing and deleting ----

    // The connection of the calling thread: the background update's own on its thread, else the
    // model's.
    Database& GetConnection();

    // Rows of Preset_Id by file path: (time_last_save text, key_id text).
    using ExistingPresetRows = std::unordered_map<std::string, std::pair<std::string, std::string>>;
    // The clock of the update claim, in whole seconds since 1970-01-01 UTC. Tests replace it; an
    // empty function restores the system clock.
    using ClaimClock = std::function<uint64_t()>;
    static void SetClaimClock(ClaimClock inClock);
    static uint64_t GetClaimTime();
    // A claim of the update older than this is taken over by a new instance.
    static constexpr uint64_t kClaimLifetimeSeconds = 120;
    // Timer 0 reads the Status rows again this long after the database's files changed (a batch
    // of writes is taken in once), or at the long interval where the folder cannot be watched;
    // while its own update runs, at the short one.
    static constexpr int kStatusSettleMs = 250;
    static constexpr int kStatusPollMs = 5000;
    static constexpr int kUpdateWatchMs = 100;
    static constexpr int kPlaylistLoadDelayMs = 20;
    // Rows written by the scan are committed in batches of this many files.
    static constexpr int kScanBatchSize = 31;

    // Brings the database in line with the preset files: on the calling thread (inline) or on the
    // background task with its own connection.
    void UpdateDatabase(bool inInline);
    void removeMissingPresets();
    void processPresetsFiles(const std::string& inFolder, bool inInline, ExistingPresetRows& ioRows,
                             bool inUseTransaction, bool inHide);
    void IncrementUpdateCounter();
    // Timer 0: the update protocol; 1: the pending row; 2: the playlists once the update ended.
    void timerCallback(int inTimerId);
    // Whether this instance's background update has been started and its result not yet taken.
    bool IsUpdateTaskPending() const { return mUpdateTask.valid(); }
    // Whether this instance's background update is still at work (an ended task whose result was
    // not taken yet is not).
    bool IsOwnUpdateRunning() const;
    // Waits until the background update (if any) has ended; its result is then taken by timer 0.
    void WaitForUpdateTask() const;
    // Stops the background update and waits for it (the destructor does it; a derived class whose
    // overrides the update calls does it first in its own destructor).
    void StopDatabaseUpdate();
    // Wakes the update where it waits for its pending results to be taken (after the results or
    // the stop flag changed).
    void WakeUpdatePause();
    bool IsWaitingForOtherUpdate() const { return mWaitingForOtherUpdate.load(); }
    // The browser is shown (an editor is open) or hidden (message thread). The Status rows are
    // read only while it is shown: showing reads them at once, then whenever the database's files
    // change (timer 0 parked, woken by a watch of the folder); hiding stops both. The watch of this
    // instance's own update runs either way.
    void SetShown(bool inShown);
    bool IsShown() const { return mShown; }
    // Whether timer 0 runs (the update's watch or the Status poll, parked or not).
    bool IsStatusTimerRunning() const;
    // Whether timer 0 waits, parked, for a change of the database's files.
    bool IsWaitingForDatabaseChange() const;
    const std::string& GetLastUpdateCounter() const { return mLastUpdateCounter; }

    // Featured presets and variations.
    void PopulateFeatured();
    void PopulateVariations();
    bool FixPresetVariation(const std::string& inPath);
    int32_t GetVariationIndex(int32_t inVariationKey);

    // Editing from the info panel: name, bank, designer, type, comment and links of one preset, its
    // file renamed or moved along. False (logged) when refused: an unknown key, a name that is not one
    // file name, a file that cannot be read, or a new name or bank where another preset's file
    // already is (nothing moves then). A failed write moves the file back and throws.
    bool updatePreset(const SelectedPresetInfo& inEdits, const std::string& inKey, bool inApplyComment,
                      bool inCharacteristicsChanged, bool inTagsChanged);
    // The info panel's edit of one preset or of a selection: inSaveNames writes the characteristics
    // and tags chosen into the rows (answering whether it changed either), then each preset's file
    // and row follow (updatePreset). The rows are marked to be read again from their files before
    // anything is written, so that a preset whose edit is refused, or that a kill leaves unedited,
    // gets back the names its file holds: a row never holds names its file lacks. The presets
    // folder's lock is held throughout. False when a preset was not edited (or nothing could be
    // marked: then nothing changed).
    bool EditPresets(const SelectedPresetInfo& inEdits, const std::vector<std::string>& inKeys, bool inApplyComment,
                     const std::function<std::pair<bool, bool>()>& inSaveNames);
    // Where the record of a preset's edit lies while the edit runs (beside the database), and the
    // folder whose lock (PresetFolderLock) keeps edits, saves and the update's writes of rows apart,
    // across the instances.
    std::string GetPresetMoveRecordPath() const;
    std::string GetPresetFolderLockPath() const;
    // An edit that a kill cut short is finished when the row names the new file, undone otherwise;
    // one that kept its file has the file read into its row again. A recorded deletion cut short
    // is finished. The update does both before its scan (under the presets folder's lock); an edit
    // or a deletion does them, with the lock already held, before its own.
    void RepairCutShortPresetChanges();
    void RepairCutShortPresetMoveLocked();
    // Called between the steps of a preset's edit or deletion, and in the update between its read
    // of the changed files and its writes of their rows, with the step's name: a place where tests
    // stop the process. Empty in the product.
    static std::function<void(const char*)> sStoreStepHook;
    void RemoveUnusedEntries(bool inUseTransaction);
    void DeleteUnreferencedRows(const std::string& inTable, const std::string& inColumn,
                                const std::string& inReferencingTable, const std::string& inCondition);
    // SQLite's result code of the UPDATE (0 when there was nothing to write).
    int32_t SetColumnForPresets(const std::vector<std::string>& inKeys, const std::string& inColumn,
                                const std::string& inValue);

    // Deleting presets and banks. A preset whose rows or file could not go (the database busy
    // beyond its wait, a file that cannot be removed) keeps both; the view tells the user and the
    // answer is false.
    bool DeletePreset(const std::string& inKey, const std::string& inFilePath);
    bool DeletePresetByPath(const std::string& inFilePath);
    // Several presets, or a bank with its folders, are deleted as one: a record of the whole
    // deletion is written first, so that a kill part way leaves the next start (or this instance's
    // next deletion) to finish it. Answers whether any preset went.
    bool DeletePresetsByKey(const std::vector<std::string>& inKeys);
    void DeleteBank(const std::string& inBankName, int32_t inInstrumentIndex);
    std::string GetPresetPathByKey(const std::string& inKey);
    // Where the record of a deletion of several presets lies while it runs.
    std::string GetPresetDeletionRecordPath() const;
    void RepairCutShortPresetDeletionLocked();

protected:
    // A preset's rows and file removed in one transaction (false, logged, when they could not go:
    // both stay); tells no one.
    bool RemovePresetRowsAndFile(const std::string& inKey, const std::string& inFilePath);
    struct PresetToDelete
    {
        std::string mKey;
        std::string mFile;
    };
    // The recorded deletion: the presets, then the bank's own folders when inBank is not empty.
    bool DeletePresetsRecorded(const std::vector<PresetToDelete>& inPresets, const std::string& inBank,
                               const std::vector<std::string>& inInstruments);
    // A deleted bank's factory folders of the instruments given, its list and its shared folder.
    void RemoveBankFolders(const std::string& inBank, const std::vector<std::string>& inInstruments);

    // Starts (or restarts) timer 1, which loads the pending row when it fires.
    virtual void StartPendingRowTimer(int inIntervalMs) { StartTimer(1, inIntervalMs); }

    // The update decision at construction: claim the update, then run it or wait for the instance
    // that holds the claim. On a background task (when asked) the task claims, so the calling thread
    // writes nothing and never waits for another connection's write lock; inline, the claim is tried
    // once with the connection's short wait.
    void StartDatabaseUpdate(bool inAsync);
    // Both connections give back their cached pages: a burst of database work has ended.
    void ReleaseDatabaseMemory();

private:
    enum class ClaimAnswer
    {
        kOwned,     // this instance updates
        kOtherOwns, // another instance's claim holds
        kBusy,      // the write lock could not be had
    };
    ClaimAnswer ClaimUpdate(Database& ioDatabase);
    // The background task: the set-up when the calling thread could not make it, and the claim
    // (retried while the file is busy, until stopped), then the update when this instance owns it.
    void RunBackgroundUpdate();
    // Previous (-1) or Next (+1) of the hardware controller: over the playlist's songs or playlists
    // while a playlist plays in its showing view, else over presets or filter groups.
    void StepPresetOrFilterGroup(int32_t inDirection, bool inFlag);
    // Looks up (without inserting) the pack, sound designer and type keys of an identity.
    void LookUpReferenceKeys(const PresetDataId& inId, int32_t& outPackKey, int32_t& outSoundDesignerKey,
                             int32_t& outTypeKey);
    // Replaces the links of one kind (characteristics or tags).
    void LinkPresetToNames(const std::vector<std::string>& inNames, const std::string& inKey, bool inUseTransaction,
                           const char* inNameTable, const char* inLinkTable, const char* inLinkColumn,
                           const char* inFunctionName);
    void PollUpdateStatus();
    // The two ways of filterPresetList; the memory pass answers false when it could not run.
    bool SearchInMemory();
    void SearchWithQueries();
    void StartTimer(int inTimerId, int inIntervalMs);
    // Timer 0 waiting for a change of the database's files (or at kStatusPollMs where they cannot
    // be watched) while the browser is shown; stopped, and the watch ended, while it is hidden.
    void StartStatusPoll();
    void WatchStatus();
    std::string GetPresetsFolderOfDatabase() const;


    std::string mDatabasePath;
    IPresetManager* mPresetManager; // not owned
    PresetBrowserModel mModel;
    std::vector<std::string> mInstrumentNames;
    std::array<bool, 3> mFlags;
    bool mRefreshing = false;
    bool mBrowsingFilters = false;
    std::array<bool, 5> mHardwareButtons{};
    PacksController mPacksController;
    SmartFilledController mTypesController;
    FilterCharacteristicsController mCharacteristicsController;
    SmartFilledController mVariationsController;
    PlaylistController mPlaylistController;
    // The concerts and the playlists as they keep them (destroyed before the playlist controller).
    std::unique_ptr<PlaylistProjectResource> mPlaylistResource;
    std::unique_ptr<ProjectManager> mProjectManager;
    FilterTagsController mTagsController;

    // Search and sort.
    std::string mSearchText;
    bool mFavoritesFirst = false;
    bool mFavoritesOnly = false;
    int32_t mSortColumn = 6;
    bool mSortDescending = false;
    int32_t mSecondSortColumn = 2;
    bool mSecondSortDescending = false;
    bool mShuffle = false;
    SearchPath mSearchPath = SearchPath::kMemory;

    // The views (not owned).
    PresetBrowserView* mPresetBrowser = nullptr;
    BrowserToolbarPresetView* mToolbar = nullptr;
    bool mHasPlaylistLabel = false;
    uint32_t mPlaylistLabelColour = 0;
    uint32_t mPlaylistLabelLightColour = 0;
    int32_t mCurrentInstrumentIndex = 0;
    bool mInBrowserGroup = false;

    // The database update (declared last: it ends before the model and its connection go).
    std::future<void> mUpdateTask;
    std::atomic<bool> mAbortUpdate{false};
    std::atomic<bool> mUpdateResultsPending{false};
    // The update waits here for the message thread to take its pending results, or for a stop.
    std::mutex mUpdatePauseMutex;
    std::condition_variable mUpdatePauseChanged;
    std::atomic<bool> mWaitingForOtherUpdate{false};
    std::string mLastUpdateCounter = "0";
    // The database's data version as the last status poll read it on this connection: it changes
    // with every commit of another connection, another process's included.
    std::string mLastDataVersion;
    // The background update's own connection, used by every statement run on its thread.
    std::unique_ptr<Database> mUpdateConnection;
    std::atomic<std::thread::id> mUpdateThread{};
    // Message thread: the browser is shown; the update protocol reached the Status poll.
    bool mShown = false;
    bool mStatusPolling = false;
    std::array<std::unique_ptr<Norvane::Platform::MessageThreadTimer>, 3> mTimers;
    // Wakes timer 0 (declared after it: it goes first).
    std::unique_ptr<Norvane::Platform::FolderWatch> mStatusWatch;
};

} // namespace Norvane::JuceNorvaneLib
