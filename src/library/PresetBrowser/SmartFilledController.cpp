/*
 * Holds the state of one filter grid and turns it into SQL. BuildListQuery produces the query
 * whose rows LoadItems stores as items, and BuildTerm turns the selected names into a condition
 * for the result query. Changes to the selection refresh the bound grid first and then, where
 * asked, have the owner filter the results again. The subclasses replace the SQL for banks,
 * characteristics and tags, the last two reaching their names through link tables. Owner and grid
 * are optional pointers and are checked before use.
 */
#include "PresetBrowser/SmartFilledController.h"

#include "PresetBrowser/BrowserUtilities.h"

#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"

#include <algorithm>

namespace Norvane::JuceNorvaneLib {

namespace {

// The names as bound values, in set order.
SqlValues NamesAsValues(const std::set<std::string>& inNames)
{
    SqlValues values;
    values.reserve(inNames.size());
    for (const std::string& name : inNames)
        values.emplace_back(name);
    return values;
}

// "SELECT DISTINCT a.name FROM (<matching presets>) AS res JOIN <link> ... ORDER BY LOWER(a.name) ASC"
SqlPiece BuildLinkedNamesQuery(const std::string& inJoins, const SqlPiece& inWhere, const std::string& inAlias,
                               const SqlPiece& inExtraSelect, const std::string& inLinkJoin)
{
    // The inner query picks the presets and the outer join lists all names linked to them. A
    // preset linked to "Warm" and "Bright" that was matched by "Warm" therefore still contributes
    // both names. The configured condition and ordering are not consulted here.
    SqlPiece query("SELECT DISTINCT " + inAlias + ".name FROM (SELECT pi.Name AS pName, pi.key_id AS pKey ");
    query += inExtraSelect;
    query += " FROM Preset_Id pi " + inJoins;
    query += inWhere;
    query += ") AS res " + inLinkJoin + " ORDER BY LOWER(" + inAlias + ".name) ASC";
    return query;
}

} // namespace

void SmartFilledController::Init(const SmartFilledConfig& inConfig, PresetBrowserController* inOwner)
{
    mConfig = inConfig;
    mOwner = inOwner;
}

SqlPiece SmartFilledController::BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                               const std::string& inAlias, const SqlPiece& inExtraSelect) const
{
    // No comma is added after the name, so an extra select has to bring its own to add a column.
    SqlPiece query("SELECT DISTINCT " + inAlias + ".name ");
    query += inExtraSelect;
    query += " FROM Preset_Id pi " + inJoins;
    query += inWhere;
    if (!mConfig.mConditionColumn.empty())
    {
        // A non-empty inWhere must already hold the WHERE keyword, because the condition is then
        // joined on with AND.
        query += inWhere.empty() ? " WHERE " : " AND ";
        query += SqlPiece(inAlias + "." + mConfig.mConditionColumn + (mConfig.mComparison == 1 ? " != " : " = ") + "?",
                          {SqlValue(mConfig.mConditionValue)});
    }
    if (mConfig.mOrdered)
        query += " ORDER BY LOWER(" + inAlias + ".name) ASC";
    return query;
}

void SmartFilledController::LoadItems(Database& inDatabase, const SqlPiece& inQuery)
{
    mItems.clear();
    inDatabase.execute(inQuery.mText, inQuery.mValues, &AppendFirstColumnToItems, this);
    // Each name once, where it first comes.
    std::vector<std::string> rows;
    // DISTINCT compares whole rows, so a name can repeat when the query selects extra columns.
    // Rows Pad, Bass, Pad become the items Pad, Bass, which keeps the query's order.
    rows.swap(mItems);
    std::set<std::string> unique;
    for (std::string& name : rows)
        if (unique.insert(name).second)
            mItems.push_back(std::move(name));
    // erase returns the next valid iterator, so the loop can drop names while walking the set.
    // This has to run before unique is moved from below.
    for (auto it = mSelected.begin(); it != mSelected.end();)
        it = unique.count(*it) ? std::next(it) : mSelected.erase(it);
    // Every listed name is available until the next result query says otherwise: a name listed
    // since that query (another instance added it) is neither dimmed nor skipped.
    mAvailable = std::move(unique);
    RefreshComponent(true);
}

void SmartFilledController::BuildTerm(Database& inDatabase, const std::string& inJoiner, SqlPiece& outTerm,
                                      std::string& /*ioJoins*/) const
{
    outTerm = SqlPiece();
    // Leaving early also avoids a lookup with an empty IN list.
    if (mSelected.empty())
        return;
    SqlPiece lookUp("SELECT key_id FROM " + mConfig.mTable + " WHERE name IN (" + MakeSqlMarkers(mSelected.size()) +
                        ")",
                    NamesAsValues(mSelected));
    if (!mConfig.mConditionColumn.empty())
        lookUp += SqlPiece(" AND " + mConfig.mConditionColumn + " = ?", {SqlValue(mConfig.mConditionValue)});
    std::vector<std::string> keys;
    inDatabase.execute(lookUp.mText, lookUp.mValues, &AppendRowTexts, &keys);
    if (keys.empty())
        return;
    // The joiner must bring its own spaces. With " OR ", column bank and keys 3 and 7 the term is
    // "(bank=3 OR bank=7)". The keys are written as integers, so the term needs no bound values.
    std::string term = "(";
    for (size_t k = 0; k < keys.size(); ++k)
        term += (k ? inJoiner : std::string()) + mConfig.mColumn + "=" + std::to_string(ParseLeadingInteger(keys[k].c_str()));
    outTerm = SqlPiece(term + ")");
}

void SmartFilledController::SetSelectedNames(const std::vector<std::string>& inNames, bool inRefilter)
{
    // Names are not checked against the items here; the next LoadItems drops those that are not
    // listed.
    mSelected = std::set<std::string>(inNames.begin(), inNames.end());
    RefreshComponent(false);
    if (inRefilter && mOwner)
        mOwner->filterResultList(true, true);
}

void SmartFilledController::ClearSelection(bool inRefilter)
{
    mSelected.clear();
    RefreshComponent(true);
    if (inRefilter && mOwner)
        mOwner->filterResultList(true, true);
}

void SmartFilledController::ToggleName(const std::string& inName, bool inKeepOthers, bool inRefilter,
                                      bool inSyncSearchBar)
{
    if (mSelected.count(inName))
        mSelected.erase(inName);
    else
    {
        // Either flag is enough to keep the other names, so inKeepOthers lets even a
        // single-selection filter hold several.
        if (!mConfig.mMultipleSelection && !inKeepOthers)
            mSelected.clear();
        mSelected.insert(inName);
    }
    RefreshComponent(false);
    if (inRefilter && mOwner)
        mOwner->filterResultList(true, true);
    if (inSyncSearchBar && mOwner)
        mOwner->SyncSearchSelection();
}

// A new name goes to the end of the items, unsorted, and a known one is not listed twice. Other
// selected names stay, and the results are not refiltered here.
void SmartFilledController::AddName(const std::string& inName)
{
    if (std::find(mItems.begin(), mItems.end(), inName) == mItems.end())
        mItems.push_back(inName);
    mSelected.insert(inName);
    mAvailable = std::set<std::string>(mItems.begin(), mItems.end());
    RefreshComponent(true);
}

void SmartFilledController::ClearBrowserHighlights()
{
    if (!mOwner)
    {
        SetHighlightedIndex(-1);
        return;
    }
    // BuildSelectionItems needs this variable, but its value is not used afterwards.
    int32_t focus = 0;
    for (const PresetBrowserController::SelectionItem& item : mOwner->BuildSelectionItems(false, focus))
        item.ClearHighlight();
}

// Despite the method's name, the set holds the names that remain available and replaces the
// previous one whole.
void SmartFilledController::SetExcludedNames(const std::set<std::string>& inAvailable)
{
    mAvailable = inAvailable;
    RefreshComponent(false);
}

void SmartFilledController::SetVisible(bool inVisible)
{
    mShown = inVisible;
    if (mComponent)
        mComponent->SetExpanded(inVisible);
}

void SmartFilledController::SetHighlightedIndex(int32_t inIndex)
{
    // Any index outside the list becomes -1, meaning no highlight: with 5 items, 4 is kept and 5
    // is not.
    mHighlighted = inIndex >= 0 && inIndex < static_cast<int32_t>(mItems.size()) ? inIndex : -1;
    if (mComponent)
        mComponent->SetItems(mItems, mHighlighted, false);
}

void SmartFilledController::ToggleHighlightedSelection()
{
    // The index is checked again because LoadItems and SetItems can shorten the list without
    // changing mHighlighted.
    if (mHighlighted < 0 || mHighlighted >= static_cast<int32_t>(mItems.size()))
        return;
    const std::string& name = mItems[static_cast<size_t>(mHighlighted)];
    if (mSelected.count(name))
        mSelected.erase(name);
    else
    {
        if (!mConfig.mMultipleSelection)
            mSelected.clear();
        mSelected.insert(name);
    }
    RefreshComponent(false);
    if (mOwner)
    {
        // name refers into mItems, so its last use comes before the owner is asked to refilter.
        if (IPresetManager* manager = mOwner->GetPresetManager())
            manager->IncrementUsageCounter("Filter " + mConfig.mTitle, name);
        mOwner->filterResultList(true, true);
        mOwner->SyncSearchSelection();
    }
}

std::vector<int32_t> SmartFilledController::GetAvailableIndices() const
{
    std::vector<int32_t> indices;
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mAvailable.count(mItems[i]))
            indices.push_back(static_cast<int32_t>(i));
    return indices;
}

std::vector<int32_t> SmartFilledController::GetBrowsableIndices() const
{
    std::vector<int32_t> indices;
    // Selected names stay reachable even when the grid is collapsed or they are unavailable. With
    // items A, B, C, of which A and B are available and C is selected, a shown grid gives 0, 1, 2
    // and a collapsed one only 2.
    for (size_t i = 0; i < mItems.size(); ++i)
        if ((mShown && mAvailable.count(mItems[i])) || mSelected.count(mItems[i]))
            indices.push_back(static_cast<int32_t>(i));
    return indices;
}

void SmartFilledController::RefreshComponent(bool inResetItems) const
{
    if (!mComponent)
        return;
    // The -1 clears the highlight in the grid only; mHighlighted keeps its value.
    if (inResetItems)
        mComponent->SetItems(mItems, -1, true);
    mComponent->Refresh();
}

SqlPiece PacksController::BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                         const std::string& inAlias, const SqlPiece& inExtraSelect) const
{
    SqlPiece query = SmartFilledController::BuildListQuery(inJoins, inWhere, inAlias, inExtraSelect);
    // This adds its own ORDER BY, so the configuration must have mOrdered off or the statement
    // would hold two. The joins or inAlias must also define the alias p.
    query += " ORDER BY " + inAlias + ".name == 'Factory' DESC, LOWER(" + inAlias + ".factory) DESC, LOWER(p.name) ASC";
    return query;
}

bool PacksController::IsUserBank(const std::string& inBank) const
{
    if (!mOwner)
        return false;
    const std::vector<std::string> banks = mOwner->GetPackNames(1);
    return std::find(banks.begin(), banks.end(), inBank) != banks.end();
}

bool PacksController::IsSoundDesignMode() const
{
    // Without an owner or a manager the answer is false, which makes DeleteBank refuse factory
    // banks.
    IPresetManager* manager = mOwner ? mOwner->GetPresetManager() : nullptr;
    return manager && manager->IsSoundDesignMode();
}

void PacksController::DeleteBank(const std::string& inBank)
{
    if (!mOwner || inBank == "Factory")
        return;
    const std::vector<std::string> banks = mOwner->GetPackNames(2);
    if (std::find(banks.begin(), banks.end(), inBank) == banks.end())
        return;
    // Unknown names have already returned silently, so only a real factory bank reaches the log.
    if (!IsUserBank(inBank) && !IsSoundDesignMode())
    {
        NLOG("preset", kLogError, "Refused to delete the factory bank \"", inBank, "\" outside sound design");
        return;
    }
    // The order matters: the bank goes first, then leftover entries, then the filters are updated,
    // and the results are filtered last against that new state.
    mOwner->DeleteBank(inBank, static_cast<int32_t>(WrapperLib::InstrumentIds::GetCurrentInstrumentIndex()));
    mOwner->RemoveUnusedEntries(true);
    mOwner->UpdateSmartFilledControllers(true);
    mOwner->filterResultList(true, true);
}

SqlPiece FilterCharacteristicsController::BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                                         const std::string& inAlias,
                                                         const SqlPiece& inExtraSelect) const
{
    return BuildLinkedNamesQuery(inJoins, inWhere, inAlias, inExtraSelect,
                                 "JOIN Preset_Characteristics pc ON res.pKey = pc.preset_key JOIN Characteristics " +
                                     inAlias + " ON pc.characteristic_key = " + inAlias + ".key_id");
}

void FilterCharacteristicsController::BuildTerm(Database& /*inDatabase*/, const std::string& /*inJoiner*/,
                                                SqlPiece& outTerm, std::string& ioJoins) const
{
    outTerm = SqlPiece();
    if (mSelected.empty())
        return;
    // The joins are appended only when there is a selection, and their fixed aliases allow one
    // call per query. IN accepts a preset with any one of the names, and a preset linked to two of
    // them yields two rows.
    ioJoins += " JOIN Preset_Characteristics pc0 ON pi.key_id = pc0.preset_key JOIN Characteristics c0 ON "
               "pc0.characteristic_key = c0.key_id ";
    outTerm = SqlPiece("c0.name IN ( " + MakeSqlMarkers(mSelected.size()) + " )", NamesAsValues(mSelected));
}

SqlPiece FilterTagsController::BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere,
                                              const std::string& inAlias, const SqlPiece& inExtraSelect) const
{
    return BuildLinkedNamesQuery(inJoins, inWhere, inAlias, inExtraSelect,
                                 "JOIN Preset_Tags pt ON res.pKey = pt.preset_key JOIN Tags " + inAlias +
                                     " ON pt.tag_key = " + inAlias + ".key_id");
}

void FilterTagsController::BuildTerm(Database& /*inDatabase*/, const std::string& /*inJoiner*/, SqlPiece& outTerm,
                                     std::string& ioJoins) const
{
    outTerm = SqlPiece();
    if (mSelected.empty())
        return;
    // Works like the characteristic term, with separate aliases so that both filters can join the
    // same query.
    ioJoins += " JOIN Preset_Tags pt0 ON pi.key_id = pt0.preset_key JOIN Tags t0 ON pt0.tag_key = t0.key_id ";
    outTerm = SqlPiece("t0.name IN ( " + MakeSqlMarkers(mSelected.size()) + " )", NamesAsValues(mSelected));
}

} // namespace Norvane::JuceNorvaneLib
