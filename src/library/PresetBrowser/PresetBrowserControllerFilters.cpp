// The filter lists of the preset browser and the list queries of combo boxes, menus and the save
// dialog. Every name a caller passes is bound, never written into the SQL text.
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SearchSelection.h"

#include "Params/InstrumentVariationTable.h"

#include "CLog.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

using Norvane::WrapperLib::InstrumentVariationTable;

// Fills the browser's filter lists and answers the name and preset queries of other views. Each
// query is put together from optional conditions: a choice that means "any" adds none, integers
// are written into the SQL text, and names travel as bound values beside it.
// UpdateSmartFilledControllers reloads the filters from the current search terms, then sets their
// visibility and can refilter the results. The category lists add fixed names that the query
// didn't find, while the preset lists share one SELECT and one set of joins. The table aliases in
// conditions must match those of the query they are added to.
const char* const kLeadingCharacteristic = "Vintage Factory";
// Instruments that the pack and type lists are limited to while mInBrowserGroup is set.
// BrowserGroupKeys turns them into the content of an SQL IN list.
constexpr int32_t kBrowserGroupInstrumentKeys[] = {24, 29, 30, 31, 32, 33, 40, 41,
                                                   42, 43, 44, 45, 46, 47, 49};
// AppendPresetListRow passes on only the texts of a row, not the column names, so the order of
// these columns is a contract with FillPresetIdFromListRow. Change both together.
const char* const kPresetListSelect =
    "SELECT pi.key_id, pi.name AS presetName, i.key_id AS instruID, i.version AS instruVers, sd.name AS sdName, "
    "t.name AS typeName, p.name AS pkName, pi.favorite AS pFav, p.factory as pkFactory, pi.comment, pi.mode, "
    "pi.time_last_save, pi.instrument_variation_key_id ";
// Inner joins: a preset whose instrument, type, sound designer or pack has no row is missing from
// the list. The aliases i, t, sd and p are the ones the SELECT and the conditions of QueryPresets
// refer to.
const char* const kPresetListJoins =
    "INNER JOIN Instruments i ON i.key_id = pi.instrument_key INNER JOIN Types t ON t.key_id = pi.type INNER JOIN "
    "Sound_Designers sd ON sd.key_id = pi.sound_designer INNER JOIN Packs p ON p.key_id = pi.pack ";

namespace {

const char* const kCategory = "database";
const char* const kInstrumentsJoin = " INNER JOIN Instruments i ON i.key_id = pi.instrument_key ";

} // namespace

// The lists are built at their first use: most loads never ask for them.
const std::vector<std::string>& GetFixedFilterNames(int32_t inCategoryId, bool inTypes)
{
    static const std::vector<std::string> none;
    static const std::vector<std::string> kTypeNamesBase = {
        "Bass", "Brass", "Keys", "Lead", "Organ", "Pad", "Percussion", "Sequence", "SFX", "Strings", "Template"};
    static const std::vector<std::string> kCharacteristicNamesBase = {
        "Vintage Factory", "Acid",  "Aggressive", "Ambient", "Bizarre", "Bright",  "Complex",    "Dark",
        "Digital",         "Ensemble", "Evolving", "FM",     "Funky",   "Hard",    "Initial",    "Long",
        "Noise",           "Quiet", "Short",      "Simple",  "Soft",    "Soundtrack", "Multi/Split"};
    static const std::vector<std::string> kGuitarTypes = {"Standard", "Processed", "Experimental"};
    static const std::vector<std::string> kGuitarCharacteristics = {
        "Ambient", "Amp", "Bizarre", "Bright", "Clean", "Dark", "Mellow", "Overdrive", "Phase", "Thin", "Vibrato", "Wah"};
    static const std::vector<std::string> kOrganCharacteristics = {
        "Additive", "Amp",     "Bright",   "Dark", "Leslie",  "Long Release", "Overdrive",
        "Phase",    "Pop/Rock", "Reverb", "Sequence", "Thin", "Vibrato"};
    switch (inCategoryId)
    {
    case 1:
    case 4:
        return inTypes ? kTypeNamesBase : kCharacteristicNamesBase;
    case 2:
        return inTypes ? kGuitarTypes : kGuitarCharacteristics;
    case 3:
        return inTypes ? kGuitarTypes : kOrganCharacteristics;
    default:
        return none;
    }
}

namespace {

const std::vector<std::string>& GetFixedNames(int32_t inCategoryId, bool inTypes)
{
    return GetFixedFilterNames(inCategoryId, inTypes);
}

// Accepts 0 to kMaxInstrumentCategory, both ends included. Both end values pass here and mean "no
// category filter" in CategoryCondition. inList only serves the text of the warning.
bool IsKnownCategory(int32_t inCategoryId, const char* inList)
{
    if (inCategoryId >= 0 && inCategoryId <= kMaxInstrumentCategory)
        return true;
    NLOG(kCategory, kLogWarning, "No ", inList, " list for the instrument category ", inCategoryId);
    return false;
}

// Appends the fixed names the query did not return, in table order.
void AppendMissingNames(std::vector<std::string>& ioNames, const std::vector<std::string>& inFixed)
{
    // Compares with a copy taken before anything is added, so only names from the query count as
    // found. The comparison is exact, including case. Example: a query result of Bass, Pad and
    // fixed names Bass, Brass, Pad gives Bass, Pad, Brass, so the added names stand after the
    // sorted ones.
    const std::vector<std::string> found = ioNames;
    for (const std::string& name : inFixed)
        if (std::find(found.begin(), found.end(), name) == found.end())
            ioNames.push_back(name);
}

// Gives a whole WHERE clause, or nothing for 0 and kMaxInstrumentCategory, which take in every
// category. Category 3 gives " WHERE i.category_id =3", so the query must have Instruments joined
// as i and no WHERE of its own.
std::string CategoryCondition(int32_t inCategoryId)
{
    if (inCategoryId == 0 || inCategoryId == kMaxInstrumentCategory)
        return std::string();
    return " WHERE i.category_id =" + std::to_string(inCategoryId);
}

// Builds "24,29,30" and so on up to "49", with the comma in front of each key but the first.
std::string BrowserGroupKeys()
{
    std::string keys;
    for (size_t k = 0; k < std::size(kBrowserGroupInstrumentKeys); ++k)
        keys += (k ? "," : "") + std::to_string(kBrowserGroupInstrumentKeys[k]);
    return keys;
}

// " p.factory = 0" for choice 1, " = 1" for choices other than 1 and 2, nothing for 2.
std::string FactoryTerm(const std::string& inColumn, int32_t inFactoryChoice)
{
    if (inFactoryChoice == kAnyFactory)
        return std::string();
    return inColumn + " = " + (inFactoryChoice == 1 ? "0" : "1");
}

} // namespace

// Reloads the lists first, then the visibility, and refilters the results last, so the result list
// is rebuilt against filters that are already up to date.
void PresetBrowserController::UpdateSmartFilledControllers(bool inRefilter)
{
    CTiming timing(std::string("UpdateSmartFilledControllers") + (inRefilter ? " + Refilter" : ""), 2, true);
    WhereTerms terms;
    BuildWhereTerms(std::string(), terms, true);
    const std::string joins = kResultJoins;
    // The types, characteristics, tags and variations share this condition: the fixed terms plus
    // the instrument term. The alias given to each BuildListQuery has to be one that kResultJoins
    // defines.
    SqlPiece where(terms.mFixed);
    AppendSqlCondition(where, SqlPiece(terms.mInstrument));
    const SqlPiece noExtra;
    Database& database = mModel.GetDatabase();
    mTypesController.LoadItems(database, mTypesController.BuildListQuery(joins, where, "t", noExtra));
    mCharacteristicsController.LoadItems(database,
                                         mCharacteristicsController.BuildListQuery(joins, where, "c", noExtra));
    mTagsController.LoadItems(database, mTagsController.BuildListQuery(joins, where, "Tags", noExtra));
    mVariationsController.LoadItems(database, BuildVariationNamesQuery(joins, where, "v", noExtra));
    // The pack list starts again from the fixed terms and takes its instrument term from
    // mInstrumentKeys of the model instead of terms.mInstrument, so it can cover other instruments
    // than the lists above.
    SqlPiece bankWhere(terms.mFixed);
    AppendSqlCondition(bankWhere, SqlPiece(GetInstrumentsTerm(mModel.mInstrumentKeys, true)));
    mPacksController.LoadItems(database, mPacksController.BuildListQuery(joins, bankWhere, "p", noExtra));
    UpdateFilterVisibility();
    if (inRefilter)
        filterResultList(true, true);
}

void PresetBrowserController::UpdateFilterVisibility()
{
    const auto& entries = InstrumentVariationTable::GetInstance()->mEntries;
    // Uses find rather than operator[], so an instrument without variations doesn't add an entry
    // to the shared table.
    const auto entry = entries.find(static_cast<uint32_t>(mCurrentInstrumentIndex));
    // Instrument 1 has the variation filter whatever the table says; other instruments need an
    // entry with mShowFilter set. The enabled state set from this also decides whether
    // SyncSearchSelection looks at the variations.
    const bool variations = (entry != entries.end() && entry->second.mShowFilter) || mCurrentInstrumentIndex == 1;
    mVariationsController.SetEnabled(variations);
    mTypesController.SetEnabled(true);
    mCharacteristicsController.SetEnabled(true);
    mCharacteristicsController.SetVisible(true);
    mTypesController.SetVisible(true);
    mVariationsController.SetVisible(variations);
    mPacksController.SetVisible(mPacksController.IsShown());
}

SqlPiece PresetBrowserController::BuildVariationNamesQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                                           const std::string& inAlias,
                                                           const SqlPiece& inExtraSelect)
{
    return mVariationsController.BuildListQuery(inJoins, inWhere, inAlias, inExtraSelect);
}

// Choice 0 lists factory packs, 1 user packs and other values both. A pack is listed as soon as
// one of its joined rows meets the conditions, and the names come in the order of their keys, not
// of the alphabet.
std::vector<std::string> PresetBrowserController::GetPackNames(int32_t inFactoryChoice)
{
    // The outer join keeps packs without presets, whose pi columns are then NULL.
    std::string query = "SELECT DISTINCT(p.name) FROM Packs p  LEFT OUTER JOIN Preset_Id pi ON pi.pack = p.key_id ";
    // Leaves out presets of instrument 26 in mode 0, so a pack that holds nothing else disappears.
    // The IS NULL part keeps packs that have no preset at all.
    const std::string anyMode = " (pi.instrument_key IS NULL OR NOT(pi.instrument_key == 26 AND pi.mode == 0))";
    std::string conditions;
    if (inFactoryChoice == 0)
        conditions = " p.factory = 1 AND " + anyMode;
    else if (inFactoryChoice == 1)
        conditions = " p.factory = 0";
    else
        conditions = anyMode;
    if (mInBrowserGroup)
        conditions += std::string(conditions.empty() ? "" : " AND ") + " pi.instrument_key IN (" + BrowserGroupKeys() + ")";
    if (!conditions.empty())
        query += " WHERE " + conditions;
    query += " ORDER BY p.key_id";
    std::vector<std::string> names;
    mModel.GetDatabase().execute(query, {}, &AppendRowTexts, &names);
    return names;
}

// Unlike GetPackNames, this joins Preset_Id with an inner join, so packs without presets are not
// listed. Packs has the alias t here, not p, which is why the factory term is built on
// "t.factory".
std::vector<std::string> PresetBrowserController::GetPackNamesFor(int32_t inFactoryChoice, int32_t inMode,
                                                                  int32_t inInstrumentKey)
{
    SqlPiece terms;
    if (inMode != kAnyMode)
        AppendSqlCondition(terms, SqlPiece(" pi.mode =" + std::to_string(inMode)));
    if (inInstrumentKey != kAnyInstrumentKey)
        AppendSqlCondition(terms, SqlPiece(" pi.instrument_key =" + std::to_string(inInstrumentKey)));
    AppendSqlCondition(terms, SqlPiece(FactoryTerm("t.factory", inFactoryChoice)));
    // The text has no WHERE of its own and relies on AppendSqlCondition to have written it in
    // terms. The instruments join comes only with an instrument filter, and then presets whose
    // instrument has no row no longer count.
    const std::string query = "SELECT DISTINCT(t.name) FROM Packs t  INNER JOIN Preset_Id pi ON pi.pack = t.key_id " +
                              std::string(inInstrumentKey != kAnyInstrumentKey ? kInstrumentsJoin : "") + terms.mText +
                              " ORDER BY LOWER(t.name) ASC";
    std::vector<std::string> names;
    mModel.GetDatabase().execute(query, {}, &AppendRowTexts, &names);
    return names;
}

// Lists the types that occur in at least one preset meeting the given choices. An empty bank name,
// kAnyFactory, kAnyMode and kAnyInstrumentKey each leave out their condition.
std::vector<std::string> PresetBrowserController::GetTypeNames(int32_t inMode, const std::string& inBankName,
                                                               int32_t inFactoryChoice, int32_t inInstrumentKey)
{
    SqlPiece terms;
    if (!inBankName.empty())
        AppendSqlCondition(terms, SqlPiece(" p.name = ?", {SqlValue(inBankName)}));
    AppendSqlCondition(terms, SqlPiece(FactoryTerm(" p.factory", inFactoryChoice)));
    if (inMode != kAnyMode)
        AppendSqlCondition(terms, SqlPiece("  pi.mode =" + std::to_string(inMode)));
    if (inInstrumentKey != kAnyInstrumentKey)
        AppendSqlCondition(terms, SqlPiece(" pi.instrument_key =" + std::to_string(inInstrumentKey)));
    SqlPiece query("SELECT DISTINCT(t.name) FROM Types t INNER JOIN Preset_Id pi ON pi.type = t.key_id INNER JOIN "
                   "Packs p ON pi.pack = p.key_id " +
                   std::string(inInstrumentKey != kAnyInstrumentKey ? kInstrumentsJoin : ""));
    // Appends the values along with the text, so the bank name stays paired with its placeholder.
    // The ORDER BY has to come after the conditions.
    query += terms;
    query += " ORDER BY LOWER(t.name) ASC";
    std::vector<std::string> names;
    mModel.GetDatabase().execute(query.mText, query.mValues, &AppendRowTexts, &names);
    return names;
}

// An unknown category gives an empty list. Otherwise the types used by presets come first in
// alphabetical order, followed by the fixed types of the category that no preset brought in.
std::vector<std::string> PresetBrowserController::GetTypeNamesForCategory(int32_t inCategoryId)
{
    std::vector<std::string> names;
    if (!IsKnownCategory(inCategoryId, "type"))
        return names;
    std::string conditions = CategoryCondition(inCategoryId);
    // The group condition opens the WHERE clause or continues it. Category 2 gives " WHERE
    // i.category_id =2 AND pi.instrument_key IN (24,...)", while category 0 goes straight to "
    // WHERE pi.instrument_key IN (24,...)".
    if (mInBrowserGroup)
        conditions += (conditions.empty() ? " WHERE" : " AND") + std::string(" pi.instrument_key IN (") +
                      BrowserGroupKeys() + ")";
    mModel.GetDatabase().execute("SELECT DISTINCT(t.name) FROM Types t  INNER JOIN Preset_Id pi ON pi.type = "
                                 "t.key_id  INNER JOIN Instruments i ON i.key_id = pi.instrument_key " +
                                     conditions + " ORDER BY LOWER(t.name) ASC",
                                 {}, &AppendRowTexts, &names);
    if (inCategoryId != kMaxInstrumentCategory)
        AppendMissingNames(names, GetFixedNames(inCategoryId, true));
    return names;
}

namespace {

// The names of "<select from> <joins of the instruments>" for a category, the leading
// characteristic first; a category outside 0 to 5 is refused with an empty list.
std::vector<std::string> ListNamesOfCategory(Database& inDatabase, const std::string& inSelectFrom,
                                             const std::string& inAlias, int32_t inCategoryId, const char* inList)
{
    std::vector<std::string> names;
    if (!IsKnownCategory(inCategoryId, inList))
        return names;
    // The comparison gives 1 for the leading characteristic and 0 for other names, so DESC puts it
    // on top; the rest follow without regard to case. The placeholder is the only one in the text,
    // so inSelectFrom must not bring any of its own.
    inDatabase.execute(inSelectFrom + CategoryCondition(inCategoryId) + " ORDER BY " + inAlias + ".name == ? DESC, LOWER(" +
                           inAlias + ".name) ASC",
                       {SqlValue(kLeadingCharacteristic)}, &AppendRowTexts, &names);
    return names;
}

} // namespace

// For a refused category the list stays empty here too: GetFixedNames has no names for such an id,
// so nothing is appended.
std::vector<std::string> PresetBrowserController::GetCharacteristicsForCategory(int32_t inCategoryId)
{
    std::vector<std::string> names = ListNamesOfCategory(
        mModel.GetDatabase(),
        "SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
        "pc.characteristic_key = c.key_id INNER JOIN Preset_Id pi ON pi.key_id = pc.preset_key INNER JOIN "
        "Instruments i ON i.key_id = pi.instrument_key ",
        "c", inCategoryId, "characteristic");
    if (inCategoryId != kMaxInstrumentCategory) // nothing is fixed outside 1 to 4
        AppendMissingNames(names, GetFixedNames(inCategoryId, false));
    return names;
}

// Tags have no fixed names: only those attached to a preset of the category are listed.
std::vector<std::string> PresetBrowserController::GetTagsForCategory(int32_t inCategoryId)
{
    return ListNamesOfCategory(mModel.GetDatabase(),
                               "SELECT DISTINCT ta.name FROM Tags ta INNER JOIN Preset_Tags pt ON pt.tag_key = "
                               "ta.key_id INNER JOIN Preset_Id pi ON pi.key_id = pt.preset_key INNER JOIN Instruments "
                               "i ON i.key_id = pi.instrument_key ",
                               "ta", inCategoryId, "tag");
}

namespace {

// Collects one identity per row of the preset list query.
int AppendPresetListRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    auto* presets = static_cast<std::vector<PresetDataId>*>(inContext);
    PresetDataId id;
    FillPresetIdFromListRow(id, inColumns, inTexts);
    presets->push_back(std::move(id));
    return 0;
}

} // namespace

namespace {

// Runs the same joins and conditions twice, first to count and then to read, so the count fits the
// rows that follow. inTerms must already carry its WHERE, and its values are bound in both runs.
std::vector<PresetDataId> RunPresetList(Database& inDatabase, const SqlPiece& inTerms)
{
    std::vector<PresetDataId> presets;
    uint64_t count = 0;
    inDatabase.execute("SELECT COUNT(pi.key_id)  FROM Preset_Id pi " + std::string(kPresetListJoins) + inTerms.mText,
                       inTerms.mValues, &StoreFirstColumnCount, &count);
    // The count only sizes the memory: the cap of 1000000 limits the reservation, not the result.
    // If the count stays 0, the vector simply grows as rows arrive.
    presets.reserve(static_cast<size_t>(std::min<uint64_t>(count, 1000000)));
    inDatabase.execute(std::string(kPresetListSelect) + " FROM Preset_Id pi " + kPresetListJoins + inTerms.mText +
                           " ORDER BY LOWER(pi.name) ASC",
                       inTerms.mValues, &AppendPresetListRow, &presets);
    return presets;
}

} // namespace

// An empty bank or type name, kAnyFactory, kAnyMode and kAnyInstrumentKey leave out their
// condition. With bank "A", type "Bass" and any for the rest, the two placeholders receive "A" and
// then "Bass": text and value are added in the same step, so a new condition must bring its value
// along in the same way.
std::vector<PresetDataId> PresetBrowserController::QueryPresets(int32_t inMode, const std::string& inBankName,
                                                                int32_t inFactoryChoice, const std::string& inTypeName,
                                                                int32_t inInstrumentKey)
{
    SqlPiece terms;
    if (!inBankName.empty())
        AppendSqlCondition(terms, SqlPiece(" p.name = ?", {SqlValue(inBankName)}));
    AppendSqlCondition(terms, SqlPiece(FactoryTerm(" p.factory", inFactoryChoice)));
    if (!inTypeName.empty())
        AppendSqlCondition(terms, SqlPiece("t.name = ? ", {SqlValue(inTypeName)}));
    if (inMode != kAnyMode)
        AppendSqlCondition(terms, SqlPiece("  pi.mode =" + std::to_string(inMode)));
    if (inInstrumentKey != kAnyInstrumentKey)
        AppendSqlCondition(terms, SqlPiece(" pi.instrument_key =" + std::to_string(inInstrumentKey)));
    return RunPresetList(mModel.GetDatabase(), terms);
}

// With both arguments set to "any", there is no condition and the list holds every preset that
// passes the joins.
std::vector<PresetDataId> PresetBrowserController::QueryPresetsOfInstrument(int32_t inMode, int32_t inInstrumentKey)
{
    SqlPiece terms;
    if (inMode != kAnyMode)
        AppendSqlCondition(terms, SqlPiece("  pi.mode =" + std::to_string(inMode)));
    if (inInstrumentKey != kAnyInstrumentKey)
        AppendSqlCondition(terms, SqlPiece(" pi.instrument_key =" + std::to_string(inInstrumentKey)));
    return RunPresetList(mModel.GetDatabase(), terms);
}

void PresetBrowserController::SyncSearchSelection()
{
    // Without a browser or its selection list there is nothing to bring in line, so the call does
    // nothing.
    SearchSelectionList* list = mPresetBrowser ? mPresetBrowser->GetSearchSelectionList() : nullptr;
    if (!list)
        return;
    const auto sync = [list](SmartFilledController& inFilter, SearchResultType inKind) {
        // A filter without a component is skipped, and the entries of its kind are not
        // synchronised.
        if (const SmartFilledComponent* grid = inFilter.GetComponent())
            list->SyncWithFilter(*grid, inKind);
    };
    sync(mTypesController, SearchResultType::kType);
    // The variations are left out while their filter is disabled, a state UpdateFilterVisibility
    // derives from the current instrument.
    if (mVariationsController.IsEnabled())
        sync(mVariationsController, SearchResultType::kInstrument);
    sync(mCharacteristicsController, SearchResultType::kStyle);
    // One pack filter serves factory and user packs, whereas the selection list keeps them as two
    // kinds, so it is synchronised once for each.
    sync(mPacksController, SearchResultType::kBank);
    sync(mPacksController, SearchResultType::kUserBank);
}

} // namespace Norvane::JuceNorvaneLib
