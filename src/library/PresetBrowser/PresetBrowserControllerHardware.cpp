// Browsing the presets and the filter grids from a hardware controller's knob and buttons, and the
// texts sent back to its display.
#include "PresetBrowser/PresetBrowserController.h"

#include "Common/HardwareDisplayLines.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PlaylistViews.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cctype>

namespace Norvane::JuceNorvaneLib {

namespace {

// Milliseconds handed to StartPendingRowTimer. SelectNeighbourPresetDelayed picks between the two,
// while LoadPendingPresetSoon and the Previous/Next step use the short one.
constexpr int kFastLoadDelayMs = 100;
constexpr int kSlowLoadDelayMs = 1000;

// BuildSelectionItems reports focus 0 when nothing is highlighted, so index 0 alone does not prove
// that an item exists. With an empty list this test turns that 0 away before it is used as an
// index.
bool IsValidFocus(int32_t inFocus, const std::vector<PresetBrowserController::SelectionItem>& inItems)
{
    return inFocus >= 0 && inFocus < static_cast<int32_t>(inItems.size());
}

} // namespace

// ---- Slot selection ----

bool PresetBrowserController::HandleHardwareSlotSelect(int32_t inSelectedSlot, int32_t inButton, std::string& outText)
{
    // Button 0 stands for the preset itself, 1 and 2 for its children. Pressing the button of the
    // slot that is already selected counts as not handled, and outText keeps its old content.
    if (!mPresetManager || inButton < 0 || inButton > 2 || inButton == inSelectedSlot)
        return false;
    const PresetData& preset = mPresetManager->GetCurrentPreset();
    const PresetDataId* id = &preset.mId;
    if (inButton > 0)
    {
        const size_t child = static_cast<size_t>(inButton) - 1;
        // Children count only when the preset's mode is not 0, and a child with instrument index 0
        // is an empty slot. Button 2 looks at child 1, so it needs at least two child ids.
        if (preset.mId.mMode == 0 || child >= preset.mChildIds.size() || preset.mChildIds[child].mInstrumentIndex == 0)
            return false;
        id = &preset.mChildIds[child];
    }
    // id points into the preset fetched above, so the name is copied before the slot change can
    // alter what it refers to.
    const std::string name = id->mName;
    mPresetManager->SetCurrentSlot(inButton);
    outText = name;
    return true;
}

// ---- Selection items ----

void PresetBrowserController::SelectionItem::Highlight() const
{
    // A filter takes precedence over a playlist; an item with neither does nothing.
    if (mFilter)
        mFilter->SetHighlightedIndex(mIndex);
    else if (mPlaylist)
    {
        // GetDisplay reads the playlist's selected index and not mIndex, so an item must be
        // highlighted before its texts are asked for.
        mPlaylist->SetSelectedIndex(mIndex);
        mPlaylist->ScrollViewsToIndex(mIndex);
    }
}

// Index -1 means no highlight. BuildSelectionItems accepts a highlight as focus only from 0 up, so
// a cleared filter no longer claims the focus.
void PresetBrowserController::SelectionItem::ClearHighlight() const
{
    if (mFilter)
        mFilter->SetHighlightedIndex(-1);
    else if (mPlaylist)
        mPlaylist->SetSelectedIndex(-1);
}

// Playlist entries and filters without a component give 0. ScrollToItem checks for the grid
// itself, so it does not take that 0 for a real position.
int32_t PresetBrowserController::SelectionItem::GetPosition() const
{
    const SmartFilledComponent* grid = mFilter ? mFilter->GetComponent() : nullptr;
    return grid ? grid->GetItemPosition(mIndex) : 0;
}

// For a filter the texts come from mIndex; for a playlist they come from its selected entry,
// whatever mIndex holds. An item with neither gives an empty pair.
PresetBrowserController::DisplayPair PresetBrowserController::SelectionItem::GetDisplay() const
{
    DisplayPair pair;
    if (mFilter)
    {
        const std::vector<std::string>& items = mFilter->GetItems();
        // The index is checked against the current names because it was stored when the item was
        // built. Out of range gives an empty, unselected pair.
        if (mIndex < 0 || mIndex >= static_cast<int32_t>(items.size()))
            return pair;
        const std::string& name = items[static_cast<size_t>(mIndex)];
        pair.mTitle = mFilter->GetTitle();
        pair.mValue = name;
        pair.mSelected = mFilter->GetSelectedNames().count(name) > 0;
    }
    else if (mPlaylist)
    {
        // What the playlist's selected entry is: a playlist (its header) or a song of one.
        const int32_t selectedIndex = mPlaylist->GetSelectedIndex();
        // GetPlaylistIndexAtHeader gives -1 for an entry that is not a header. A header shows
        // "Playlist" over its name, a song shows its playlist's name over its own.
        const bool header = mPlaylist->GetPlaylistIndexAtHeader(selectedIndex) != -1;
        const std::string playlist = mPlaylist->GetSelectedPlaylistName();
        pair.mTitle = header ? "Playlist" : playlist;
        pair.mValue = header ? playlist : mPlaylist->GetEntry(selectedIndex).mName;
        pair.mSelected = mPlaylist->GetCurrentIndex() == selectedIndex;
    }
    return pair;
}

// ---- Hardware buttons ----

void PresetBrowserController::SetHardwareButton(HardwareButton inButton, bool inPressed)
{
    // The enum value is used directly as the array index, so the buttons from kLiveButton to
    // kNextButton must stay contiguous and fit the array. Other values are ignored here and read
    // as not pressed below.
    if (inButton >= kLiveButton && inButton <= kNextButton)
        mHardwareButtons[static_cast<size_t>(inButton)] = inPressed;
}

bool PresetBrowserController::IsHardwareButtonPressed(HardwareButton inButton) const
{
    return inButton >= kLiveButton && inButton <= kNextButton && mHardwareButtons[static_cast<size_t>(inButton)];
}

// ---- Presets ----

std::pair<std::string, std::string> PresetBrowserController::GetNeighbourPreset(int32_t inStep)
{
    // A row already waiting to be loaded is the starting point, so quick turns of the knob add up.
    // Without one the step starts from the current preset's row, or from row 0 when the look-up
    // gives a negative row.
    int32_t start = mModel.mPendingRow;
    if (start < 0)
        start = std::max(FindPresetRow(GetCurrentPresetInfo(), mModel.mCurrentRow), 0);
    const int64_t count = static_cast<int64_t>(mModel.mRows.size());
    if (count == 0)
        return {};
    // At most count rows are tried, and rows whose first name is empty are skipped. If none
    // qualifies, the last row tried is still the one selected and its names are returned. Step 0
    // tries the starting row again each time.
    std::pair<std::string, std::string> names;
    int32_t candidate = start;
    for (int64_t i = 1; i <= count; ++i)
    {
        // Wraps both ways; the remainder of a negative sum is brought back into range.
        int64_t row = (count + static_cast<int64_t>(inStep) * i + start) % count;
        // With 5 rows, start 1 and step -3, the third try gives (5 - 9 + 1) % 5 = -3, which
        // becomes row 2. A step of -1 never gets here, as i does not exceed count.
        if (row < 0)
            row += count;
        candidate = static_cast<int32_t>(row);
        names = mModel.GetRowInfo(candidate);
        if (!names.first.empty())
            break;
    }
    if (mPresetBrowser)
        mPresetBrowser->SelectRows(candidate, false);
    return names;
}

// The row is selected at once and its names are dropped; the load waits for the timer.
void PresetBrowserController::SelectNeighbourPresetDelayed(int32_t inStep, bool inFast)
{
    GetNeighbourPreset(inStep);
    StartPendingRowTimer(inFast ? kFastLoadDelayMs : kSlowLoadDelayMs);
}

void PresetBrowserController::LoadPendingPresetSoon()
{
    StartPendingRowTimer(kFastLoadDelayMs);
}

// Step 0 stays on the pending or current row, selects it again and returns its names for the
// display. Leaving filter mode also makes Previous and Next step through presets again.
std::pair<std::string, std::string> PresetBrowserController::ActivatePresetBrowsing()
{
    mBrowsingFilters = false;
    return GetNeighbourPreset(0);
}

// The display text is the title, a colon and a line break, then a mark and the name. "*" marks the
// current preset; GetPresetDisplay puts a space there for others so the names line up.
std::string PresetBrowserController::GetCurrentPresetDisplay()
{
    const std::string name = mPresetManager ? mPresetManager->GetCurrentPreset().mId.mName : std::string();
    return GetBrowseTitle() + ":\n*" + name;
}

std::string PresetBrowserController::GetPresetDisplay(const std::string& inName)
{
    // The mark compares names only, not packs or keys.
    const bool current = mPresetManager && mPresetManager->GetCurrentPreset().mId.mName == inName;
    return GetBrowseTitle() + ":\n" + (current ? "*" : " ") + inName;
}

// A pending row comes before the loaded preset, so the display follows the knob while the load is
// still waiting. A pending row without a name falls back to the current preset.
std::string PresetBrowserController::GetPresetNameDisplay()
{
    if (mModel.mPendingRow >= 0)
    {
        const std::string name = mModel.GetRowInfo(mModel.mPendingRow).second;
        if (!name.empty())
            return GetPresetDisplay(name);
    }
    return GetCurrentPresetDisplay();
}

// Same title and name as GetCurrentPresetDisplay, but as a pair: the selected flag takes the place
// of the "*".
PresetBrowserController::DisplayPair PresetBrowserController::GetActivePresetFilter()
{
    DisplayPair pair;
    pair.mTitle = GetBrowseTitle();
    pair.mValue = mPresetManager ? mPresetManager->GetCurrentPreset().mId.mName : std::string();
    pair.mSelected = true;
    return pair;
}

// The set is sorted, so with several names selected the alphabetically first one is shown. With
// none the pair stays empty and unselected.
PresetBrowserController::DisplayPair PresetBrowserController::GetActiveCategoryFilter()
{
    DisplayPair pair;
    const std::set<std::string>& selected = mTypesController.GetSelectedNames();
    if (selected.empty())
        return pair;
    pair.mTitle = mTypesController.GetTitle();
    pair.mValue = *selected.begin();
    pair.mSelected = true;
    return pair;
}

// ---- Filter items ----

std::vector<std::pair<SmartFilledController*, int32_t>> PresetBrowserController::GetBrowsableFilters()
{
    std::vector<std::pair<SmartFilledController*, int32_t>> filters;
    const std::pair<SmartFilledController*, int32_t> all[] = {
        {&mVariationsController, SelectionItem::kVariations},
        {&mTypesController, SelectionItem::kTypes},
        {&mCharacteristicsController, SelectionItem::kCharacteristics},
        {&mPacksController, SelectionItem::kBanks}};
    // The order of the array above is the order in which the knob walks through the filters, and
    // it decides which group Previous and Next reach. Disabled filters are left out.
    for (const auto& filter : all)
        if (filter.first->IsEnabled())
            filters.push_back(filter);
    return filters;
}

std::vector<PresetBrowserController::SelectionItem> PresetBrowserController::BuildSelectionItems(bool inFiltersOnly,
                                                                                                 int32_t& outFocus)
{
    // Header items come first in the list, so focus 0 is the first header item when there is one.
    outFocus = 0;
    std::vector<SelectionItem> items = GetHeaderItems();
    // The focus is the first item at or after a filter's highlighted index; a focus found on the
    // very first item (index 0) is kept too.
    bool focusFound = false;
    for (const auto& [filter, kind] : GetBrowsableFilters())
    {
        // With available indices 2, 5 and 9 and a highlight on 4, the item for 5 gets the focus. A
        // highlight beyond the filter's last index finds nothing there, and the search goes on
        // with the next filter.
        const int32_t highlighted = filter->GetHighlightedIndex();
        const std::vector<int32_t> indices =
            inFiltersOnly ? filter->GetAvailableIndices() : filter->GetBrowsableIndices();
        for (int32_t index : indices)
        {
            if (!focusFound && highlighted >= 0 && index >= highlighted)
            {
                outFocus = static_cast<int32_t>(items.size());
                focusFound = true;
            }
            SelectionItem item;
            item.mFilter = filter;
            item.mIndex = index;
            item.mKind = kind;
            items.push_back(item);
        }
    }
    // Playlist entries are added for ValidateFilterItem, the caller that passes false. Turning the
    // knob and stepping by group stay within the header items and filters.
    if (!inFiltersOnly)
        for (const SelectionItem& entry : GetPlaylistItems())
            items.push_back(entry);
    return items;
}

// Moves the highlight by inStep items and returns the texts of the new item. The focus is not
// stored: it is worked out again from the filters' highlights on each call, so the highlight set
// here is where the next call starts.
PresetBrowserController::DisplayPair PresetBrowserController::BrowseFilterItem(int32_t inStep)
{
    int32_t focus = 0;
    const std::vector<SelectionItem> items = BuildSelectionItems(true, focus);
    if (items.empty())
        return {};
    // The list and focus have to be built before this loop, as it wipes the highlights they are
    // derived from.
    for (const SelectionItem& item : items)
        item.ClearHighlight();
    // The old filter is switched off before the new one is switched on, so a step inside one
    // filter ends with it visible.
    if (IsValidFocus(focus, items) && items[static_cast<size_t>(focus)].mFilter)
        items[static_cast<size_t>(focus)].mFilter->SetVisible(false);
    // The sum is made in 64 bits so that a large step cannot overflow, then held at the ends
    // without wrapping. With 10 items and focus 7, step 5 gives 9 and step -20 gives 0.
    const int64_t last = static_cast<int64_t>(items.size()) - 1;
    const int32_t target = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(focus) + inStep, 0, last));
    const SelectionItem& item = items[static_cast<size_t>(target)];
    // Highlighting comes before GetDisplay because a playlist item's texts depend on the selection
    // made here.
    item.Highlight();
    if (item.mFilter)
        item.mFilter->SetVisible(true);
    ScrollToItem(item);
    return item.GetDisplay();
}

// Toggles the focused item when the button goes down and returns its new state. A release changes
// nothing and returns the present texts.
PresetBrowserController::DisplayPair PresetBrowserController::ValidateFilterItem(bool inPressed)
{
    int32_t focus = 0;
    const std::vector<SelectionItem> items = BuildSelectionItems(false, focus);
    if (!IsValidFocus(focus, items))
        return {};
    const SelectionItem& item = items[static_cast<size_t>(focus)];
    // Read before the change, so mSelected is still the old state; it is flipped by hand below for
    // the returned pair.
    DisplayPair pair = item.GetDisplay();
    if (!inPressed)
        return pair;
    const bool wasSelected = pair.mSelected;
    pair.mSelected = !pair.mSelected;
    if (item.mFilter)
    {
        // Types, variations and banks hold one selection: the new one replaces it.
        if (!wasSelected && item.mKind != SelectionItem::kCharacteristics)
            item.mFilter->ClearSelection(false);
        // The toggle works on the highlighted entry, so the highlight is set to this item first.
        // An item that was selected skips the clearing above, and the toggle then removes it.
        item.mFilter->SetHighlightedIndex(item.mIndex);
        item.mFilter->ToggleHighlightedSelection();
    }
    else if (item.mPlaylist)
    {
        item.mPlaylist->SetCurrentIndex(item.mIndex, false, false);
    }
    item.Highlight();
    // Runs after the selection has changed, so that the results reflect the new filters.
    RefreshResults();
    return pair;
}

// The first call enters filter mode and shows the focused item again. A repeated call goes back to
// the first item by stepping the full item count backwards: with 12 items and focus 7, 7 - 12 is
// clamped to 0.
PresetBrowserController::DisplayPair PresetBrowserController::ActivateFilterBrowsing()
{
    if (!mBrowsingFilters)
    {
        mBrowsingFilters = true;
        return BrowseFilterItem(0);
    }
    int32_t focus = 0;
    const size_t count = BuildSelectionItems(true, focus).size();
    return BrowseFilterItem(-static_cast<int32_t>(count));
}

// Empty text means that presets, not filters, are being browsed. In filter mode the focused item
// is read without moving the highlight.
std::string PresetBrowserController::GetFocusedItemDisplay()
{
    if (!mBrowsingFilters)
        return std::string();
    int32_t focus = 0;
    const std::vector<SelectionItem> items = BuildSelectionItems(true, focus);
    DisplayPair pair;
    if (IsValidFocus(focus, items))
        pair = items[static_cast<size_t>(focus)].GetDisplay();
    Norvane::WrapperLib::HardwareDisplayLines lines;
    lines.mLabel = pair.mTitle;
    lines.mValue = pair.mValue;
    // The display's modified mark carries the selected state of the filter entry.
    lines.mModified = pair.mSelected;
    return Norvane::WrapperLib::HardwareDisplayLines::ToText(lines);
}

// ---- Playlist entries ----

std::vector<PresetBrowserController::SelectionItem> PresetBrowserController::GetPlaylistItems()
{
    std::vector<SelectionItem> items;
    const PlaylistView* view = mPlaylistController.GetPlaylistView();
    if (!view)
        return items;
    // mIndex stays the position among all entries, not among the shown rows, because
    // SetSelectedIndex and SetCurrentIndex are given it later.
    for (int32_t index = 0; index < static_cast<int32_t>(mPlaylistController.GetEntries().size()); ++index)
        if (view->IsRowShowing(index))
        {
            SelectionItem item;
            item.mPlaylist = &mPlaylistController;
            item.mIndex = index;
            item.mKind = SelectionItem::kPlaylistEntry;
            items.push_back(item);
        }
    return items;
}

void PresetBrowserController::ScrollToItem(const SelectionItem& inItem)
{
    const SmartFilledComponent* grid = inItem.mFilter ? inItem.mFilter->GetComponent() : nullptr;
    if (!mPresetBrowser || !grid)
        return;
    // Two item heights are kept in view from the item's top, leaving room for a further row. With
    // an item height of 20, top 300 and a panel of 200 scrolled to 100, 340 lies below 300, so the
    // panel scrolls to 140.
    const int32_t height = 2 * grid->GetItemHeight();
    const int32_t top = inItem.GetPosition();
    const int32_t viewTop = mPresetBrowser->GetFilterPanelScroll();
    const int32_t viewHeight = mPresetBrowser->GetFilterPanelHeight();
    if (top < viewTop)
        mPresetBrowser->ScrollFilterPanelTo(top);
    else if (top + height > viewTop + viewHeight)
        mPresetBrowser->ScrollFilterPanelTo(std::max(0, top + height - viewHeight));
}

// Keys are taken only while the playlist view shows. Returning false leaves the key unused, so
// JUCE can offer it to other components.
bool PresetBrowserController::HandleKeyPress(const juce::KeyPress& inKey)
{
    PlaylistView* view = mPlaylistController.GetPlaylistView();
    if (!view || !view->IsViewShowing())
        return false;
    const juce::ModifierKeys modifiers = inKey.getModifiers();
    const int code = inKey.getKeyCode();
    // std::toupper is defined only for values of an unsigned char (and EOF), while key codes can
    // be larger. The test comes before the call in isCtrl and short-circuits it.
    const bool letter = code > 0 && code < 256;
    const auto isCtrl = [&](char inLetter) {
        return modifiers.isCtrlDown() && letter && std::toupper(code) == inLetter;
    };
    if (code == juce::KeyPress::deleteKey && !modifiers.isShiftDown() && !modifiers.isCtrlDown() &&
        !modifiers.isAltDown())
    {
        view->DeleteCurrentSelection();
        return true;
    }
    if (isCtrl('C'))
    {
        view->CopySelection();
        return true;
    }
    if (isCtrl('V'))
    {
        // The set is sorted, so rbegin is the lowest selected row on screen, and that row is the
        // paste position. With no selection there is no position and the key is not consumed.
        const std::set<int32_t>& selection = view->GetSelection();
        if (selection.empty())
            return false;
        view->PasteSelection(*selection.rbegin(), view->GetClipboard(), true, true);
        return true;
    }
    if (isCtrl('D'))
    {
        view->DuplicateSelection();
        return true;
    }
    return false;
}

// ---- Previous and Next ----

void PresetBrowserController::SelectPrevious(bool inFlag)
{
    StepPresetOrFilterGroup(-1, inFlag);
}

void PresetBrowserController::SelectNext(bool inFlag)
{
    StepPresetOrFilterGroup(1, inFlag);
}

void PresetBrowserController::StepPresetOrFilterGroup(int32_t inDirection, bool inFlag)
{
    // A playing playlist that shows takes the step: its songs (with the flag or in preset mode) or
    // its playlists.
    if (mPlaylistController.GetCurrentIndex() >= 0 && mPlaylistController.IsViewShowing())
    {
        // In filter mode without the flag the step moves by whole playlists, matching the group
        // steps used for filters further down.
        const bool songs = inFlag || !mBrowsingFilters;
        if (inDirection > 0 && songs)
            mPlaylistController.SelectNextSong();
        else if (inDirection > 0)
            mPlaylistController.SelectNextPlaylist();
        else
            songs ? mPlaylistController.SelectPreviousSong() : mPlaylistController.SelectPreviousPlaylist();
        return;
    }
    // The flag forces a preset step even while filters are browsed. The row is selected at once
    // and loaded after the short delay.
    if (inFlag || !mBrowsingFilters)
    {
        GetNeighbourPreset(inDirection);
        StartPendingRowTimer(kFastLoadDelayMs);
        return;
    }
    int32_t focus = 0;
    const std::vector<SelectionItem> items = BuildSelectionItems(true, focus);
    if (!IsValidFocus(focus, items))
        return;
    // A group is a run of items of one kind. Forward: the first item after the focused group.
    // Backward: the first item of the group before the focused one. Nothing past either end.
    const auto kindAt = [&items](int32_t inIndex) { return items[static_cast<size_t>(inIndex)].mKind; };
    const int32_t count = static_cast<int32_t>(items.size());
    // With kinds A A B B B C and focus 3, forward stops at 5, a step of 2. Backward first reaches
    // 2, the start of B, then moves to 1 and on to 0, the start of A, a step of -3.
    int32_t target = focus;
    if (inDirection > 0)
    {
        while (target < count && kindAt(target) == kindAt(focus))
            ++target;
        if (target == count)
            return;
    }
    else
    {
        while (target > 0 && kindAt(target - 1) == kindAt(focus))
            --target;
        if (target == 0)
            return;
        --target;
        while (target > 0 && kindAt(target - 1) == kindAt(target))
            --target;
    }
    // BrowseFilterItem builds the same list and focus again, as no highlight has changed since, so
    // the difference lands exactly on target.
    BrowseFilterItem(target - focus);
}

} // namespace Norvane::JuceNorvaneLib
