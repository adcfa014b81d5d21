#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PresetBrowserController;
class SmartFilledComponent;
class SmartFilledController;

// What a quick-search result acts on.
enum class SearchResultType : uint64_t
{
    kInstrument = 0,
    kType = 1,
    kStyle = 2,
    kUserBank = 3,
    kBank = 4,
};

// "Instrument", "Type", "Style", "User Bank", "Bank"; std::runtime_error for another kind.
std::string GetSearchResultTypeText(SearchResultType inKind);
// The filter controller of the browser that a kind of result toggles its name in.
SmartFilledController& GetSearchResultFilter(SearchResultType inKind, PresetBrowserController& ioController);

// One result of the quick search, applied or applicable: the name it toggles in its filter.
struct SearchFilterEntry
{
    SearchResultType mKind = SearchResultType::kType;
    std::string mName;
    std::function<void(const std::string&, PresetBrowserController*)> mApply;
    PresetBrowserController* mController = nullptr; // not owned

    void Apply() const
    {
        if (mApply)
            mApply(mName, mController);
    }
};

// The entry of a kind: applying it toggles the name in the kind's filter (other names kept, the
// results refiltered). Throws std::runtime_error "Filter callback not found" for another kind.
SearchFilterEntry MakeSearchFilterEntry(SearchResultType inKind, const std::string& inName,
                                        PresetBrowserController* inController);

// The results applied from the search bar, each with a flag saying whether it is still on; kept in
// step with the filter grids. At most one entry per kind and name.
class SearchSelectionList
{
public:
    explicit SearchSelectionList(PresetBrowserController* inController) : mController(inController) {}

    // Adds the entry (on) and answers true, or switches the flag of the entry already there and
    // answers false.
    bool Toggle(const SearchFilterEntry& inEntry);
    void RemoveAt(int inIndex);
    void Clear();
    // Follows the grid's selection for one kind: entries of names the grid shows but no longer
    // selects go; names it selects get an entry; a selected name the grid shows disabled is
    // toggled off in its filter.
    void SyncWithFilter(const SmartFilledComponent& inGrid, SearchResultType inKind);
    // Whether an entry of that kind and name is there and on.
    bool IsActive(SearchResultType inKind, const std::string& inName) const;

    const std::vector<SearchFilterEntry>& GetEntries() const { return mEntries; }
    const std::vector<bool>& GetSelected() const { return mSelected; }

private:
    int Find(SearchResultType inKind, const std::string& inName) const;

    std::vector<SearchFilterEntry> mEntries;
    std::vector<bool> mSelected;
    PresetBrowserController* mController; // not owned
};

} // namespace Norvane::JuceNorvaneLib
