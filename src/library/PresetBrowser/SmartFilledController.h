#pragma once

#include "PresetBrowser/SqlPiece.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Database;
class PresetBrowserController;
class SmartFilledComponent;

// How a filter controller is set up: the table of its names, the Preset_Id column that refers to
// it, its title, an optional fixed condition on the table, and how its items are listed and chosen.
struct SmartFilledConfig
{
    std::string mTable;
    std::string mColumn;
    std::string mTitle;
    std::string mConditionColumn;
    std::string mConditionValue;
    int32_t mComparison = 0; // 0 "=", 1 "!="
    bool mOrdered = true;
    bool mMultipleSelection = false;
};

// The non-visual side of one filter grid of the preset browser: its item names (in query order),
// the selected names, the names still available under the other filters, an enabled and a shown
// flag, the highlighted item of hardware browsing and the grid bound to it (not owned).
class SmartFilledController
{
public:
    virtual ~SmartFilledController() = default;

    void Init(const SmartFilledConfig& inConfig, PresetBrowserController* inOwner);
    const SmartFilledConfig& GetConfig() const { return mConfig; }
    const std::string& GetTitle() const { return mConfig.mTitle; }

    // The query that lists the distinct item names over the given joins and where text.
    virtual SqlPiece BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere, const std::string& inAlias,
                                    const SqlPiece& inExtraSelect) const;
    // Runs a list query: the first column of each row becomes the item list (query order); selected
    // names that are no longer items are dropped; the grid is refreshed.
    virtual void LoadItems(Database& inDatabase, const SqlPiece& inQuery);
    // The result query's term of the selection: "(column=key OR column=key)" over the keys of the
    // selected names (looked up with the names bound); empty without a selection or known key.
    virtual void BuildTerm(Database& inDatabase, const std::string& inJoiner, SqlPiece& outTerm,
                           std::string& ioJoins) const;

    const std::vector<std::string>& GetItems() const { return mItems; }
    void SetItems(const std::vector<std::string>& inItems) { mItems = inItems; }
    void AppendItem(std::string inName) { mItems.push_back(std::move(inName)); }
    const std::set<std::string>& GetSelectedNames() const { return mSelected; }
    // Replaces the selection and refreshes the grid; refilters the owner's results when asked. A
    // name that is no longer in the table contributes nothing to the result query.
    void SetSelectedNames(const std::vector<std::string>& inNames, bool inRefilter);
    // Empties the selection, refreshes the grid and refilters when asked.
    void ClearSelection(bool inRefilter);
    // A click on an item: selects an unselected name (a single-selection filter replaces its
    // selection unless told to keep the others) or deselects a selected one; refilters when asked,
    // and when asked brings the search bar's applied results in line with the filter grids.
    void ToggleName(const std::string& inName, bool inKeepOthers, bool inRefilter, bool inSyncSearchBar);
    // A name typed into the bound grid joins the items, the available and the selected names.
    void AddName(const std::string& inName);
    // Clears the highlight of every item the owner's hardware browsing walks.
    void ClearBrowserHighlights();
    // The names that occur in the results under the other filters.
    const std::set<std::string>& GetAvailableNames() const { return mAvailable; }
    void SetExcludedNames(const std::set<std::string>& inAvailable);

    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool inEnabled) { mEnabled = inEnabled; }
    bool IsShown() const { return mShown; }
    // Stores the shown flag and expands or collapses the bound grid.
    void SetVisible(bool inVisible);

    int32_t GetHighlightedIndex() const { return mHighlighted; }
    virtual void SetHighlightedIndex(int32_t inIndex);
    // Toggles the selection of the highlighted item (a single-selection filter replaces its
    // selection) and refilters.
    virtual void ToggleHighlightedSelection();
    // The indices of the items still available.
    virtual std::vector<int32_t> GetAvailableIndices() const;
    // The indices of the available items of a shown grid, together with the selected ones.
    virtual std::vector<int32_t> GetBrowsableIndices() const;

    SmartFilledComponent* GetComponent() const { return mComponent; }
    void SetComponent(SmartFilledComponent* inComponent) { mComponent = inComponent; }
    // Hands the item list to the bound grid (no highlighted item) and refreshes it.
    void RefreshComponent(bool inResetItems) const;

protected:
    SmartFilledConfig mConfig;
    PresetBrowserController* mOwner = nullptr; // not owned
    std::vector<std::string> mItems;
    std::set<std::string> mSelected;
    std::set<std::string> mAvailable;
    bool mEnabled = true;
    bool mShown = false;
    int32_t mHighlighted = -1;
    SmartFilledComponent* mComponent = nullptr; // not owned
};

// The bank filter: factory banks first, the bank named "Factory" before all.
class PacksController : public SmartFilledController
{
public:
    SqlPiece BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere, const std::string& inAlias,
                            const SqlPiece& inExtraSelect) const override;

    // Whether the name is one of the user's banks (not a factory bank).
    bool IsUserBank(const std::string& inBank) const;
    // Whether the owner's preset manager is in sound-design mode.
    bool IsSoundDesignMode() const;
    // Deletes a bank with its presets and refreshes the filters and results. The bank named
    // "Factory" is never deleted, nor another factory bank outside sound-design mode; a name that is
    // not a bank does nothing.
    void DeleteBank(const std::string& inBank);
};

// The characteristic filter: lists the names linked to the matching presets, and filters through
// its own join ("c0.name IN (?, ...)"); several selections combine with AND (see the result query).
class FilterCharacteristicsController : public SmartFilledController
{
public:
    SqlPiece BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere, const std::string& inAlias,
                            const SqlPiece& inExtraSelect) const override;
    void BuildTerm(Database& inDatabase, const std::string& inJoiner, SqlPiece& outTerm,
                   std::string& ioJoins) const override;
};

// The tag filter: lists the tag names of the matching presets.
class FilterTagsController : public SmartFilledController
{
public:
    SqlPiece BuildListQuery(const std::string& inJoins, const SqlPiece& inWhere, const std::string& inAlias,
                            const SqlPiece& inExtraSelect) const override;
    void BuildTerm(Database& inDatabase, const std::string& inJoiner, SqlPiece& outTerm,
                   std::string& ioJoins) const override;
};

} // namespace Norvane::JuceNorvaneLib
