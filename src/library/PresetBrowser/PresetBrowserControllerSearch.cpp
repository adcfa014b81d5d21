// The result query of the preset browser: its terms, the search rank, the sort order and the
// availability of the filter names under the other filters.
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSearchIndex.h"

#include "CLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

// OnResultRow reads these columns by position, so a column added, removed or moved here shifts the
// indexes it uses. The list holds 21 columns, 0 to 20; the search rank that
// BuildResultSelectClause appends becomes column 21. DISTINCT applies to the whole row despite the
// parentheses, which folds the copies that the tag joins make of one preset.
const char* const kResultSelect =
    "SELECT DISTINCT(pi.key_id), pi.name AS pName, t.name AS tName, p.name AS pkName, pi.key_id AS pKey, "
    "pi.file_path AS pPath, sd.name AS sdName, p.name AS packName, t.name AS typeName, i.name AS iName, "
    "pi.key_id AS pID, pi.instrument_key, pi.favorite, p.factory, pi.mode, pi.featured_idx, v.variation_idx, "
    "pi.instrument_key_part1, pi.instrument_key_part2, v1.variation_idx, v2.variation_idx";
const char* const kResultFrom = " FROM Preset_Id pi ";
// The LEFT OUTER joins keep presets that have no tag or no part variation, while the INNER ones
// drop a preset whose type, instrument, pack, variation or sound designer has no row. A preset
// with three tags comes out as three joined rows, which DISTINCT or GROUP BY has to fold.
const char* const kResultJoins =
    "INNER JOIN Types t ON t.key_id = pi.type INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN "
    "Packs p ON p.key_id = pi.pack INNER JOIN Variations v ON v.key_id = pi.instrument_variation_key_id LEFT OUTER "
    "JOIN Variations v1 ON v1.key_id = pi.instrument_variation_part1_key_id LEFT OUTER JOIN Variations v2 ON "
    "v2.key_id = pi.instrument_variation_part2_key_id INNER JOIN Sound_Designers sd ON sd.key_id = "
    "pi.sound_designer LEFT OUTER JOIN  Preset_Tags pt ON pt.preset_key = pi.key_id LEFT OUTER JOIN Tags ta ON "
    "ta.key_id = pt.tag_key ";

namespace {

const char* const kCategory = "database";
// Instruments whose presets the browser leaves out (the first of each pair).
const std::vector<std::pair<int32_t, int32_t>> kExcludedInstrumentPairs = {{16, 28}, {18, 38}};
// Instrument key whose presets are listed only in mode 1.
constexpr int32_t kModeRestrictedInstrumentKey = 26;

// Gives an empty string both for a NULL value and for a column the row lacks, so a row of 20
// columns can be read with the same indexes as a full one.
const char* Text(char** inTexts, int inColumns, int inIndex)
{
    return inIndex < inColumns && inTexts[inIndex] ? inTexts[inIndex] : "";
}

int32_t Int(char** inTexts, int inColumns, int inIndex)
{
    return static_cast<int32_t>(ParseLeadingInteger(Text(inTexts, inColumns, inIndex)));
}

} // namespace

// Codes 1 to 6 choose the sort key. Any other code gives an empty string, which
// AppendSortDirection and BuildResultOrderBy pass on as "no sort by this column".
std::string GetSortColumnExpression(int32_t inCode)
{
    switch (inCode)
    {
    case 1:
        return "LOWER(pi.name)";
    case 2:
        return "LOWER(t.name)";
    case 3:
        return "LOWER(sd.name)";
    case 4:
        return "LOWER(i.name)";
    case 5:
        return "LOWER(p.name)";
    case 6:
        // This holds two keys, and the direction appended later follows the second: a descending
        // sort reverses the names while featured_idx stays ascending.
        return "pi.featured_idx, LOWER(pi.name)";
    default:
        return std::string();
    }
}

std::string AppendSortDirection(const std::string& inExpression, bool inDescending)
{
    // An empty expression has to stay empty, because a direction without a column would be invalid
    // SQL and BuildResultOrderBy tests for the empty text.
    if (inExpression.empty())
        return std::string();
    return inExpression + (inDescending ? " DESC " : " ASC ");
}

// Ranks a match in the preset name 1, in the comment 2 and in a tag 3. CASE stops at the first
// hit, so a preset matching by name and by tag gets 1; without a hit the rank is NULL. Typing
// "Warm Pad" finds a preset called "warmpad 2", since both sides are lowercased and lose their
// blanks.
SqlPiece BuildSearchFoundExpression(const std::string& inSearchText)
{
    // The typed text is bound, with LIKE's wildcards escaped so that it is searched as typed; its
    // blanks are removed by the same REPLACE as the field's.
    const std::string pattern = "REPLACE(LOWER('%' || ? || '%'), ' ', '') ESCAPE '\\'";
    SqlPiece expression(" CASE WHEN REPLACE(LOWER(pi.name), ' ', '') LIKE " + pattern +
                        " THEN 1 WHEN REPLACE(LOWER(pi.comment), ' ', '') LIKE " + pattern +
                        " THEN 2 WHEN REPLACE(LOWER(ta.name), ' ', '') LIKE " + pattern + " THEN 3 END search_found ");
    const std::string escaped = EscapeLikeText(inSearchText);
    // One value for each of the three markers in the text. A further WHEN branch needs a further
    // value here, or markers and values no longer pair up.
    expression.mValues = {SqlValue(escaped), SqlValue(escaped), SqlValue(escaped)};
    return expression;
}

SqlPiece BuildResultSelectClause(const std::string& inSearchText)
{
    // The rank goes behind the fixed columns so that their indexes stay as OnResultRow expects
    // them.
    SqlPiece clause(std::string(kResultSelect) + ", ");
    clause += BuildSearchFoundExpression(inSearchText);
    clause += kResultFrom;
    return clause;
}

// With a search, favorites first, primary 1 and secondary 3, rows are ordered by rank, then
// favorites, then preset name, then sound designer. An unknown primary code gives no ORDER BY at
// all; an unknown secondary code gives the primary key alone, without rank or favorites.
std::string BuildResultOrderBy(bool inFavoritesFirst, int32_t inPrimary, bool inPrimaryDescending,
                               int32_t inSecondary, bool inSecondaryDescending, bool inHasSearch)
{
    const std::string primary = AppendSortDirection(GetSortColumnExpression(inPrimary), inPrimaryDescending);
    if (primary.empty())
        return std::string();
    const std::string secondary = AppendSortDirection(GetSortColumnExpression(inSecondary), inSecondaryDescending);
    if (secondary.empty())
        return " ORDER BY " + primary;
    // The ranks are the single digits 1 to 3, so ordering them as text gives the same order as
    // ordering them as numbers.
    return std::string(" ORDER BY ") + (inHasSearch ? " cast(search_found as text) ASC, " : "") +
           (inFavoritesFirst ? " favorite DESC, " : "") + primary + ", " + secondary;
}

void PresetBrowserController::SetSearchText(const std::string& inText)
{
    // The text is stored without searching; the rows change when filterResultList next runs with
    // inRefilter set.
    mSearchText = inText;
    if (mPresetManager)
        mPresetManager->IncrementUsageCounter("Filter Search", inText);
}

void PresetBrowserController::SetSort(int32_t inColumn, bool inDescending, int32_t inSecondColumn,
                                      bool inSecondDescending)
{
    // The codes are those of GetSortColumnExpression and are not checked here. They take effect at
    // the next search.
    mSortColumn = inColumn;
    mSortDescending = inDescending;
    mSecondSortColumn = inSecondColumn;
    mSecondSortDescending = inSecondDescending;
}

// With the pairs above, the result is (pi.instrument_key!='16' AND pi.instrument_key!='18'). The
// outer parentheses let callers join it to other conditions with AND.
std::string PresetBrowserController::GetExcludedInstrumentsTerm()
{
    if (kExcludedInstrumentPairs.empty())
        return std::string();
    std::vector<int32_t> keys;
    for (const auto& pair : kExcludedInstrumentPairs)
        keys.push_back(pair.first);
    std::sort(keys.begin(), keys.end());
    std::string term = "(";
    for (size_t k = 0; k < keys.size(); ++k)
        term += (k ? " AND " : "") + std::string("pi.instrument_key!='") + std::to_string(keys[k]) + "'";
    return term + ")";
}

// Keys "26" and "3" give ((pi.instrument_key='26' AND pi.mode=1) OR (pi.instrument_key='3')). Each
// key has its own parentheses so that the mode condition stays tied to instrument 26.
std::string PresetBrowserController::GetInstrumentsTerm(const std::vector<std::string>& inKeys,
                                                        bool inWithExclusions)
{
    // Without keys the instrument is not restricted. The condition is still valid SQL, so callers
    // can put it straight after WHERE or AND; the exclusions are not added on this path.
    if (inKeys.empty())
        return "(0=0)";
    std::string term = "(";
    for (size_t k = 0; k < inKeys.size(); ++k)
    {
        // The keys are the model's own decimal key_id texts; anything else is written as its number.
        const int64_t key = ParseLeadingInteger(inKeys[k].c_str());
        term += (k ? " OR " : "") + std::string("(pi.instrument_key='") + std::to_string(key) + "'";
        if (key == kModeRestrictedInstrumentKey)
            term += " AND pi.mode=1";
        term += ")";
    }
    term += ")";
    if (inWithExclusions)
    {
        const std::string excluded = GetExcludedInstrumentsTerm();
        if (!excluded.empty())
            term += " AND " + excluded;
    }
    return term;
}

// Collects the conditions as separate terms rather than one text, because SearchWithQueries
// rebuilds the WHERE clause several times with a different term left out. With inFixedOnly, just
// the instrument, hidden-preset and exclusion terms are filled.
void PresetBrowserController::BuildWhereTerms(const std::string& inSearchText, WhereTerms& outTerms,
                                              bool inFixedOnly)
{
    outTerms = WhereTerms();
    Database& database = mModel.GetDatabase();
    if (!inFixedOnly)
    {
        // The four controllers share mExtraJoins, and every query using one of their terms needs
        // those joins too.
        mCharacteristicsController.BuildTerm(database, " OR ", outTerms.mCharacteristic, outTerms.mExtraJoins);
        mPacksController.BuildTerm(database, " OR ", outTerms.mBank, outTerms.mExtraJoins);
        mTypesController.BuildTerm(database, " OR ", outTerms.mType, outTerms.mExtraJoins);
        mVariationsController.BuildTerm(database, " OR ", outTerms.mVariation, outTerms.mExtraJoins);
    }
    outTerms.mInstrument = GetInstrumentsTerm(mModel.mInstrumentKeys, false);
    SqlPiece fixed;
    AppendSqlCondition(fixed, GetHiddenPresetsTerm());
    AppendSqlCondition(fixed, GetExcludedInstrumentsTerm());
    // Keeps the text and drops any bound values, so a condition with a marker must not be put into
    // the fixed part. The text already opens with WHERE.
    outTerms.mFixed = fixed.mText;
    // The alias itself is the condition: ranks 1 to 3 count as true and NULL as false. A query
    // using this term must therefore select search_found.
    if (!inFixedOnly && !inSearchText.empty())
        outTerms.mSearch = SqlPiece(" search_found ");
}

int PresetBrowserController::OnResultRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    // The result query gives 22 columns; a row of another shape (fewer than 20 or more than 22
    // columns) is not one of its rows. Columns 0, 7 to 10 and 21 are not read.
    if (inColumns < kResultRowMinColumns || inColumns > kResultRowMaxColumns)
        return 0;
    auto* rows = static_cast<std::vector<PresetRow>*>(inContext);
    // Compares the text, so NULL, which Text turns into an empty string, counts as not set.
    const auto isOne = [&](int inIndex) { return std::strcmp(Text(inTexts, inColumns, inIndex), "1") == 0; };
    // Absent (NULL) means not featured; the featured index 10000 marks a preset outside the list.
    const bool featured = 15 < inColumns && inTexts[15] && Int(inTexts, inColumns, 15) != kDBNbPresetFeaturedMax;
    PresetRow row;
    // The arguments follow the order of PresetRow::Set, not of the columns: pack name (3) comes
    // before preset name (1) and type name (2).
    row.Set(Text(inTexts, inColumns, 3), Text(inTexts, inColumns, 1), Text(inTexts, inColumns, 2),
            Text(inTexts, inColumns, 6), Int(inTexts, inColumns, 14), Int(inTexts, inColumns, 11),
            Int(inTexts, inColumns, 17), Int(inTexts, inColumns, 18), Int(inTexts, inColumns, 19),
            Int(inTexts, inColumns, 20), isOne(12), isOne(13), Int(inTexts, inColumns, 16),
            static_cast<int64_t>(Int(inTexts, inColumns, 4)), Text(inTexts, inColumns, 5), featured);
    rows->push_back(std::move(row));
    return 0;
}

void PresetBrowserController::filterResultList(bool inRefilter, bool inUpdateHeader)
{
    // A call arriving while a refresh is under way, for instance from a view being updated below,
    // is dropped and not queued.
    if (mRefreshing)
        return;
    mRefreshing = true;
    // Resets the flag on every way out, exceptions included; a flag left set would block all later
    // refreshes.
    struct ClearOnExit
    {
        bool& mFlag;
        ~ClearOnExit() { mFlag = false; }
    } clearOnExit{mRefreshing};
    CTiming timing("filterResultList", 2, true);
    // Without inRefilter the rows from the last search are shown again, with no new search.
    if (inRefilter)
        filterPresetList(mSearchText, mFavoritesFirst, mSortColumn, mSortDescending, mSecondSortColumn,
                         mSecondSortDescending);
    if (mPresetBrowser)
    {
        std::vector<PresetRow> rows;
        mPresetBrowser->FillResultList(mModel.mRows, rows);
        mPresetBrowser->SetResultRows(std::move(rows));
        if (inUpdateHeader)
            mPresetBrowser->UpdateHeader();
    }
    UpdateFilterVisibility();
}

void PresetBrowserController::filterPresetList(const std::string& inSearchText, bool inFavoritesFirst,
                                               int32_t inSortColumn, bool inSortDescending,
                                               int32_t inSecondSortColumn, bool inSecondSortDescending)
{
    // filterResultList passes mSearchText itself, so this can be a self-assignment, which
    // std::string allows.
    mSearchText = inSearchText;
    mFavoritesFirst = inFavoritesFirst;
    SetSort(inSortColumn, inSortDescending, inSecondSortColumn, inSecondSortDescending);
    CTiming timing("Time to filterPresetList", 2, true);
    mModel.mRows.clear();
    // A pending row is an index into the rows just cleared and would point at some other preset
    // after the search.
    mModel.mPendingRow = -1;
    // The in-memory search reports false when it has no index or fails; the SQL queries then do
    // the work, so the caller gets rows either way.
    if (mSearchPath != SearchPath::kMemory || !SearchInMemory())
        SearchWithQueries();
    // Runs after either kind of search, so the filter names and instruments reported by the search
    // do not depend on the favorites switch. The remaining rows keep their order.
    if (mFavoritesOnly)
        mModel.mRows.erase(std::remove_if(mModel.mRows.begin(), mModel.mRows.end(),
                                          [](const PresetRow& inRow) { return !inRow.mId.mIsFavorite; }),
                           mModel.mRows.end());
}

bool PresetBrowserController::SearchInMemory()
{
    PresetSearchIndex* index = mModel.GetDatabase().GetSearchIndex();
    if (!index)
        return false;
    PresetSearchIndex::Request request;
    for (const std::string& key : mModel.mInstrumentKeys)
        request.mInstrumentKeys.push_back(ParseLeadingInteger(key.c_str()));
    request.mBanks = mPacksController.GetSelectedNames();
    request.mTypes = mTypesController.GetSelectedNames();
    request.mVariations = mVariationsController.GetSelectedNames();
    request.mCharacteristics = mCharacteristicsController.GetSelectedNames();
    request.mCharacteristicsEnabled = mCharacteristicsController.IsEnabled();
    request.mVariationsEnabled = mVariationsController.IsEnabled();
    request.mTypesEnabled = mTypesController.IsEnabled();
    request.mPacksEnabled = mPacksController.IsEnabled();
    request.mSearchText = mSearchText;
    request.mFavoritesFirst = mFavoritesFirst;
    request.mSortColumn = mSortColumn;
    request.mSortDescending = mSortDescending;
    request.mSecondSortColumn = mSecondSortColumn;
    request.mSecondSortDescending = mSecondSortDescending;
    // The search fills a local result, so a failed one leaves the model and the filters untouched
    // for the SQL queries.
    PresetSearchIndex::Result result;
    if (!index->Search(mModel.GetDatabase(), request, result))
        return false;
    mModel.mRows = std::move(result.mRows);
    if (mShuffle)
        mModel.ShuffleRows(mFavoritesFirst);
    // A disabled filter is skipped and keeps the names it had. SearchWithQueries follows the same
    // rule.
    if (request.mCharacteristicsEnabled)
        mCharacteristicsController.SetExcludedNames(result.mCharacteristics);
    if (request.mVariationsEnabled)
        mVariationsController.SetExcludedNames(result.mVariations);
    if (request.mTypesEnabled)
        mTypesController.SetExcludedNames(result.mTypes);
    if (request.mPacksEnabled)
        mPacksController.SetExcludedNames(result.mPacks);
    OnInstrumentsPresent(result.mInstruments);
    return true;
}

void PresetBrowserController::SearchWithQueries()
{
    WhereTerms terms;
    BuildWhereTerms(mSearchText, terms, false);
    // This is plain text without values, so the extra joins cannot carry markers of their own.
    const std::string joins = std::string(kResultJoins) + terms.mExtraJoins;

    // The where text without one of the four filter terms (for that filter's availability).
    enum Leave
    {
        kNone,
        kBank,
        kType,
        kVariation
    };
    // Each filter's list is computed without that filter's own term. If the type "Bass" is
    // selected, the type list would otherwise shrink to "Bass" and no second type could be added.
    auto buildWhere = [&](Leave inLeave) {
        SqlPiece where(terms.mFixed);
        if (inLeave != kBank)
            AppendSqlCondition(where, terms.mBank);
        if (inLeave != kType)
            AppendSqlCondition(where, terms.mType);
        AppendSqlCondition(where, terms.mCharacteristic);
        AppendSqlCondition(where, SqlPiece(terms.mInstrument));
        if (inLeave != kVariation)
            AppendSqlCondition(where, terms.mVariation);
        AppendSqlCondition(where, terms.mSearch);
        return where;
    };
    SqlPiece where = buildWhere(kNone);
    const size_t characteristicCount = mCharacteristicsController.GetSelectedNames().size();
    // The characteristics are joined with OR, so the count is what demands all of them: with two
    // selected, a preset having one counts 1 and is dropped. DISTINCT is needed because the tag
    // joins repeat each characteristic. The alias c0 is absent from kResultJoins and has to come
    // from the extra joins.
    if (mCharacteristicsController.IsEnabled() && characteristicCount > 0)
        where += " GROUP BY pi.key_id HAVING COUNT(DISTINCT c0.key_id) = " + std::to_string(characteristicCount);

    const bool hasSearch = !mSearchText.empty();
    // The pieces are appended in the order of the SQL text, since the markers are positional and
    // the rank's three values come before those of the WHERE clause.
    SqlPiece query = BuildResultSelectClause(mSearchText);
    query += joins;
    query += where;
    query += BuildResultOrderBy(mFavoritesFirst, mSortColumn, mSortDescending, mSecondSortColumn,
                                mSecondSortDescending, hasSearch);
    NLOG(kCategory, kLogDebug, "[Filter Query] ", query.mText);

    Database& database = mModel.GetDatabase();
    database.execute(query.mText, query.mValues, &PresetBrowserController::OnResultRow, &mModel.mRows);
    if (mShuffle)
        mModel.ShuffleRows(mFavoritesFirst);

    // Which names of each filter remain under the other filters.
    const SqlPiece extraSelect = SqlPiece(", ") + BuildSearchFoundExpression(mSearchText);
    // The callback reads the first column alone, so the added rank column does no harm. The set
    // passed to the controller holds the names the query returned.
    auto loadAvailable = [&](SmartFilledController& inController, const SqlPiece& inQuery) {
        std::set<std::string> names;
        database.execute(inQuery.mText, inQuery.mValues, &InsertFirstColumnText, &names);
        inController.SetExcludedNames(names);
    };
    // Unlike the other three filters, this one uses the full WHERE clause with its own term and
    // the GROUP BY, so its list follows from the presets that have all the selected
    // characteristics.
    if (mCharacteristicsController.IsEnabled())
        loadAvailable(mCharacteristicsController,
                      mCharacteristicsController.BuildListQuery(joins, where, "c", extraSelect));
    if (mVariationsController.IsEnabled())
        loadAvailable(mVariationsController,
                      BuildVariationNamesQuery(joins, buildWhere(kVariation), "v", extraSelect));
    if (mTypesController.IsEnabled())
        loadAvailable(mTypesController, mTypesController.BuildListQuery(joins, buildWhere(kType), "t", extraSelect));
    if (mPacksController.IsEnabled())
        loadAvailable(mPacksController, mPacksController.BuildListQuery(joins, buildWhere(kBank), "p", extraSelect));

    // The instruments present in the results.
    SqlPiece instrumentsQuery("SELECT v.instrument_id, pi.instrument_key_part1, pi.instrument_key_part2");
    // The WHERE clause may refer to search_found, so the rank has to be selected here too. It goes
    // after the three columns that InsertIntegerTriple reads.
    instrumentsQuery += extraSelect;
    instrumentsQuery += std::string(" FROM Preset_Id pi ") + joins;
    instrumentsQuery += where;
    std::set<std::tuple<int64_t, int64_t, int64_t>> instruments;
    database.execute(instrumentsQuery.mText, instrumentsQuery.mValues, &InsertIntegerTriple, &instruments);
    OnInstrumentsPresent(instruments);
}

} // namespace Norvane::JuceNorvaneLib
