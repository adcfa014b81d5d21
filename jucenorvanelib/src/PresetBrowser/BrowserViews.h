#pragma once

#include "PresetBrowser/PresetBrowserModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class SmartFilledController;
class SearchSelectionList;

// The views of the preset browser as the controller sees them. The base classes keep what they were
// told, so that the controller also runs without a window; the drawn views derive from them and keep
// these members.

// One filter grid.
class SmartFilledComponent
{
public:
    explicit SmartFilledComponent(std::string inName = std::string())
        : mName(std::move(inName))
    {
    }
    virtual ~SmartFilledComponent() = default;

    const std::string& GetName() const { return mName; }
    virtual void SetExpanded(bool inExpanded) { mExpanded = inExpanded; }
    bool IsExpanded() const { return mExpanded; }
    virtual void SetController(SmartFilledController* inController) { mController = inController; }
    SmartFilledController* GetController() const { return mController; }
    // Shows the given names; -1 highlights none.
    virtual void SetItems(const std::vector<std::string>& inNames, int32_t inHighlighted, bool /*inNotify*/)
    {
        mItems = inNames;
        mHighlighted = inHighlighted;
    }
    const std::vector<std::string>& GetItems() const { return mItems; }
    int32_t GetHighlighted() const { return mHighlighted; }
    // Rebuilds the grid from its controller's names and restores the selection.
    virtual void Refresh() { ++mRefreshCount; }
    int32_t GetRefreshCount() const { return mRefreshCount; }
    // The grid's geometry in the browser's filter panel: the height of one item, and the vertical
    // position of an item relative to the panel (the least grid shows one item per line).
    virtual int32_t GetItemHeight() const { return mItemHeight; }
    virtual int32_t GetItemPosition(int32_t inIndex) const { return mTop + inIndex * mItemHeight; }
    void SetGeometry(int32_t inTop, int32_t inItemHeight)
    {
        mTop = inTop;
        mItemHeight = inItemHeight;
    }

private:
    std::string mName;
    bool mExpanded = false;
    SmartFilledController* mController = nullptr; // not owned
    std::vector<std::string> mItems;
    int32_t mHighlighted = -1;
    int32_t mRefreshCount = 0;
    int32_t mTop = 0;
    int32_t mItemHeight = 20;
};

// The browser view: filter grids found by name, the search bar, the result list and its header.
class PresetBrowserView
{
public:
    virtual ~PresetBrowserView() = default;

    // The filter grid of that name, null when the view has none.
    virtual SmartFilledComponent* FindFilterComponent(const std::string& /*inName*/) { return nullptr; }
    // The packed ARGB colour of the named component; false when the view has no such component.
    virtual bool FindComponentColour(const std::string& /*inName*/, uint32_t& /*outArgb*/) { return false; }
    // Selects a result row (-1 clears the selection) and clears the playlist selection.
    virtual void SelectRows(int32_t inRow, bool /*inNotify*/) { mSelectedRow = inRow; }
    int32_t GetSelectedRow() const { return mSelectedRow; }
    // Builds the view's rows from the model's result rows.
    virtual void FillResultList(const std::vector<PresetRow>& inModelRows, std::vector<PresetRow>& outRows)
    {
        outRows = inModelRows;
    }
    // Takes new rows into the result list and repaints it.
    virtual void SetResultRows(std::vector<PresetRow>&& inRows) { mRows = std::move(inRows); }
    const std::vector<PresetRow>& GetResultRows() const { return mRows; }
    // Refreshes the result-list header and its counters.
    virtual void UpdateHeader() { ++mHeaderUpdates; }
    // The result list's selection changed: the header's counter follows it.
    virtual void UpdateSelectionCount() { ++mSelectionCountUpdates; }
    int32_t GetSelectionCountUpdates() const { return mSelectionCountUpdates; }
    int32_t GetHeaderUpdates() const { return mHeaderUpdates; }
    // Updates the header, clears the search bar's text and collapses the header.
    virtual void ClearSearch() { ++mSearchClears; }
    // Empties the search bar and the result list that belongs to it.
    virtual void ClearSearchBar() { ++mSearchClears; }
    int32_t GetSearchClears() const { return mSearchClears; }
    // Sets the favourite mark of the first result row showing that name, and repaints the list.
    virtual void MarkFavorite(const std::string& inName, bool inFavorite)
    {
        for (PresetRow& row : mRows)
            if (row.mId.mName == inName)
            {
                row.mId.mIsFavorite = inFavorite;
                break;
            }
    }
    // Scrolls the result list so that the row is in view (-1: nothing).
    virtual void ScrollToRow(int32_t inRow) { mScrolledRow = inRow; }
    int32_t GetScrolledRow() const { return mScrolledRow; }
    // Marks a row of the result list (the row the search bar's Enter loads) without selecting it.
    virtual void MarkRow(int32_t inRow) { mMarkedRow = inRow; }
    int32_t GetMarkedRow() const { return mMarkedRow; }
    // The applied results of the view's search bar; null without a search bar.
    virtual SearchSelectionList* GetSearchSelectionList() const { return nullptr; }
    // The search bar's text (empty without a search bar).
    virtual std::string GetSearchBarText() const { return mSearchBarText; }
    void SetSearchBarText(const std::string& inText) { mSearchBarText = inText; }
    // Shows or hides the playlist filter panel.
    virtual void ShowPlaylistFilter(bool inShown) { mPlaylistFilterShown = inShown; }
    bool IsPlaylistFilterShown() const { return mPlaylistFilterShown; }
    // The filter panel's scroll position and visible height, in pixels; scrolling moves the view.
    virtual int32_t GetFilterPanelScroll() const { return mFilterPanelScroll; }
    virtual int32_t GetFilterPanelHeight() const { return mFilterPanelHeight; }
    virtual void ScrollFilterPanelTo(int32_t inY) { mFilterPanelScroll = inY; }
    void SetFilterPanelHeight(int32_t inHeight) { mFilterPanelHeight = inHeight; }
    // Switches the result-list header's favourites button.
    virtual void SetFavoritesButton(bool inOn) { mFavoritesButton = inOn; }
    bool GetFavoritesButton() const { return mFavoritesButton; }

private:
    int32_t mSelectedRow = -1;
    std::vector<PresetRow> mRows;
    int32_t mHeaderUpdates = 0;
    int32_t mSelectionCountUpdates = 0;
    int32_t mSearchClears = 0;
    bool mFavoritesButton = false;
    int32_t mScrolledRow = -1;
    int32_t mMarkedRow = -1;
    std::string mSearchBarText;
    bool mPlaylistFilterShown = false;
    int32_t mFilterPanelScroll = 0;
    int32_t mFilterPanelHeight = 0;
};

// The preset toolbar.
class BrowserToolbarPresetView
{
public:
    virtual ~BrowserToolbarPresetView() = default;
    // Whether the toolbar's popup or menu is showing; hardware browsing waits while it is.
    virtual bool HasOpenPopup() const { return mPopupOpen; }
    void SetPopupOpen(bool inOpen) { mPopupOpen = inOpen; }
    // Shows the outcome of a preset load (0 = prepared).
    virtual void OnPresetLoadResult(int32_t inResult) { mLastLoadResult = inResult; }
    int32_t GetLastLoadResult() const { return mLastLoadResult; }
    // The list of presets changed.
    virtual void OnPresetListChanged() { ++mListChanges; }
    int32_t GetListChanges() const { return mListChanges; }
    // The toolbar's own operations; without a drawn toolbar they record what they were asked.
    virtual void SetAudioSettingsEnabled(bool inEnabled)
    {
        mActions.push_back(std::string("audio settings ") + (inEnabled ? "1" : "0"));
    }
    virtual void LoadNextPreset(double inValue) { mActions.push_back("next " + FormatValue(inValue)); }
    virtual void LoadPreviousPreset(double inValue) { mActions.push_back("previous " + FormatValue(inValue)); }
    virtual void UpdateSongLabel() { mActions.push_back("song label"); }
    virtual void ExportBank(const std::string& inBank) { mActions.push_back("export " + inBank); }
    virtual void Save(bool inSaveAs) { mActions.push_back(inSaveAs ? "save as" : "save"); }
    const std::vector<std::string>& GetActions() const { return mActions; }

private:
    static std::string FormatValue(double inValue)
    {
        std::string text = std::to_string(inValue);
        text.erase(text.find_last_not_of('0') + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
        return text;
    }

    int32_t mLastLoadResult = -1;
    int32_t mListChanges = 0;
    std::vector<std::string> mActions;
    bool mPopupOpen = false;
};

} // namespace Norvane::JuceNorvaneLib
