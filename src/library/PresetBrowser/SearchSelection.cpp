/*
 * Ties the quick search to the browser's filters in both directions. A result kind picks one
 * filter controller, and an entry carries the callback that toggles its name there. The list keeps
 * entries and on/off flags in two parallel vectors that change together, while SyncWithFilter
 * reads a filter's selection back into them.
 */
#include "PresetBrowser/SearchSelection.h"

#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartFilledController.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

std::string GetSearchResultTypeText(SearchResultType inKind)
{
    switch (inKind)
    {
        case SearchResultType::kInstrument: return "Instrument";
        case SearchResultType::kType: return "Type";
        case SearchResultType::kStyle: return "Style";
        case SearchResultType::kUserBank: return "User Bank";
        case SearchResultType::kBank: return "Bank";
    }
    throw std::runtime_error("Invalid filter type conversion.");
}

SmartFilledController& GetSearchResultFilter(SearchResultType inKind, PresetBrowserController& ioController)
{
    switch (inKind)
    {
        case SearchResultType::kInstrument: return ioController.GetVariationsController();
        case SearchResultType::kType: return ioController.GetTypesController();
        case SearchResultType::kStyle: return ioController.GetCharacteristicsController();
        // Both bank kinds act on the one pack filter and so share its selection.
        case SearchResultType::kUserBank:
        case SearchResultType::kBank: return ioController.GetPacksController();
    }
    throw std::runtime_error("Filter callback not found");
}

SearchFilterEntry MakeSearchFilterEntry(SearchResultType inKind, const std::string& inName,
                                        PresetBrowserController* inController)
{
    // The enum is unsigned and kBank its highest value, so this single comparison rejects a value
    // such as 5 now rather than when the entry is applied.
    if (static_cast<uint64_t>(inKind) > static_cast<uint64_t>(SearchResultType::kBank))
        throw std::runtime_error("Filter callback not found");
    SearchFilterEntry entry;
    entry.mKind = inKind;
    entry.mName = inName;
    entry.mController = inController;
    // Only the kind is captured; Apply passes the name and controller. The final false keeps this
    // toggle from starting another search bar sync.
    entry.mApply = [inKind](const std::string& inEntryName, PresetBrowserController* inOwner) {
        if (inOwner)
            GetSearchResultFilter(inKind, *inOwner).ToggleName(inEntryName, true, true, false);
    };
    return entry;
}

// ---- The applied results ----

int SearchSelectionList::Find(SearchResultType inKind, const std::string& inName) const
{
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mKind == inKind && mEntries[i].mName == inName)
            return static_cast<int>(i);
    return -1;
}

// The result tells whether an entry was added, not whether it is on: three calls for one name
// answer true, false, false while the flag goes on, off, on.
bool SearchSelectionList::Toggle(const SearchFilterEntry& inEntry)
{
    const int found = Find(inEntry.mKind, inEntry.mName);
    if (found < 0)
    {
        mEntries.push_back(inEntry);
        mSelected.push_back(true);
        return true;
    }
    mSelected[static_cast<size_t>(found)] = !mSelected[static_cast<size_t>(found)];
    return false;
}

void SearchSelectionList::RemoveAt(int inIndex)
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mEntries.size())
        return;
    mEntries.erase(mEntries.begin() + inIndex);
    mSelected.erase(mSelected.begin() + inIndex);
}

void SearchSelectionList::Clear()
{
    mEntries.clear();
    mSelected.clear();
}

bool SearchSelectionList::IsActive(SearchResultType inKind, const std::string& inName) const
{
    const int found = Find(inKind, inName);
    return found >= 0 && mSelected[static_cast<size_t>(found)];
}

void SearchSelectionList::SyncWithFilter(const SmartFilledComponent& inGrid, SearchResultType inKind)
{
    const SmartFilledController* filter = inGrid.GetController();
    if (!filter)
        return;
    const std::set<std::string>& selected = filter->GetSelectedNames();
    const std::vector<std::string>& shown = filter->GetItems();
    const std::set<std::string>& available = filter->GetAvailableNames();
    std::vector<int> removed;
    for (size_t i = 0; i < mEntries.size(); ++i)
    {
        const SearchFilterEntry& entry = mEntries[i];
        if (entry.mKind != inKind || std::find(shown.begin(), shown.end(), entry.mName) == shown.end())
            continue;
        // Removals are only noted, since erasing here would shift the indices still to visit. An
        // empty available set switches nothing off.
        if (selected.count(entry.mName) == 0)
            removed.push_back(static_cast<int>(i));
        else if (!available.empty() && available.count(entry.mName) == 0)
            entry.Apply();
    }
    // Highest index first keeps the others valid: with 1 and 3, erasing 3 leaves 1 in place.
    for (auto at = removed.rbegin(); at != removed.rend(); ++at)
        RemoveAt(*at);
    // Read after the toggles above, so a name just switched off gets no new entry.
    for (const std::string& name : filter->GetSelectedNames())
        if (Find(inKind, name) < 0)
            Toggle(MakeSearchFilterEntry(inKind, name, mController));
}

} // namespace Norvane::JuceNorvaneLib
