/*
 * Calls from the controller side end in a member: a setter overwrites the last value, a request
 * bumps a counter or appends to a list, and plain getters hand the result to the test. Nothing
 * here calls the controller back or draws. SetGeometry, SetSearchBarText, SetFilterPanelHeight and
 * SetPopupOpen work the other way, preparing answers before the controller asks for them. Counters
 * and logs have no reset, so a test compares with an earlier reading or uses a new object. The
 * three classes share no state.
 */
#pragma once

// Browser views without a window: each keeps what the controller told it, for tests to read.

#include "PresetBrowser/BrowserViews.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PresetTests {

// A filter grid that keeps its names, selection, controller and refreshes; its items are laid out
// one per line from a top position.
class RecordingFilterGrid : public Norvane::JuceNorvaneLib::SmartFilledComponent
{
public:
    using SmartFilledController = Norvane::JuceNorvaneLib::SmartFilledController;

    explicit RecordingFilterGrid(std::string inName = std::string())
        : mName(std::move(inName))
    {
    }

    const std::string& GetName() const { return mName; }
    void SetExpanded(bool inExpanded) override { mExpanded = inExpanded; }
    bool IsExpanded() const { return mExpanded; }
    void SetController(SmartFilledController* inController) override { mController = inController; }
    SmartFilledController* GetController() const override { return mController; }
    // Replaces the whole list. The highlighted index is stored without a check against the list,
    // the notify flag has no effect, and the refresh count stays as it was.
    void SetItems(const std::vector<std::string>& inNames, int32_t inHighlighted, bool /*inNotify*/) override
    {
        mItems = inNames;
        mHighlighted = inHighlighted;
    }
    const std::vector<std::string>& GetItems() const { return mItems; }
    int32_t GetHighlighted() const { return mHighlighted; }
    void Refresh() override { ++mRefreshCount; }
    int32_t GetRefreshCount() const { return mRefreshCount; }
    int32_t GetItemHeight() const override { return mItemHeight; }
    // The index is not checked: after SetGeometry(100, 20) item 3 is at 160 and index -1 at 80.
    int32_t GetItemPosition(int32_t inIndex) const override { return mTop + inIndex * mItemHeight; }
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
    // A height other than zero gives items distinct positions even without SetGeometry: item 2 is
    // at 40.
    int32_t mItemHeight = 20;
};

// A browser view with no filter grids that keeps its rows, selection, marks, scroll positions and
// how often it was asked to refresh.
class RecordingBrowserView : public Norvane::JuceNorvaneLib::PresetBrowserView
{
public:
    using PresetRow = Norvane::JuceNorvaneLib::PresetRow;
    using SmartFilledComponent = Norvane::JuceNorvaneLib::SmartFilledComponent;
    using SearchSelectionList = Norvane::JuceNorvaneLib::SearchSelectionList;

    SmartFilledComponent* FindFilterComponent(const std::string& /*inName*/) override { return nullptr; }
    // The colour is left untouched, so a caller may read it only if it set it beforehand.
    bool FindComponentColour(const std::string& /*inName*/, uint32_t& /*outArgb*/) override { return false; }
    // Drops the scroll flag: mScrolledRow changes through ScrollToRow alone.
    void SelectRows(int32_t inRow, bool /*inScroll*/) override { mSelectedRow = inRow; }
    int32_t GetSelectedRow() const { return mSelectedRow; }
    // Copies the model rows unfiltered and in order, replacing what outRows held. mRows is not
    // touched; rows get there through SetResultRows.
    void FillResultList(const std::vector<PresetRow>& inModelRows, std::vector<PresetRow>& outRows) override
    {
        outRows = inModelRows;
    }
    // Takes over the caller's rows. The selected, scrolled and marked rows keep their numbers,
    // which may lie past the end of a shorter list.
    void SetResultRows(std::vector<PresetRow>&& inRows) override { mRows = std::move(inRows); }
    const std::vector<PresetRow>& GetResultRows() const { return mRows; }
    void UpdateHeader() override { ++mHeaderUpdates; }
    void UpdateSelectionCount() override { ++mSelectionCountUpdates; }
    int32_t GetSelectionCountUpdates() const { return mSelectionCountUpdates; }
    int32_t GetHeaderUpdates() const { return mHeaderUpdates; }
    // Shares its counter with ClearSearchBar, so the count can't tell the two apart. Neither
    // empties mSearchBarText.
    void ClearSearch() override { ++mSearchClears; }
    void ClearSearchBar() override { ++mSearchClears; }
    int32_t GetSearchClears() const { return mSearchClears; }
    void MarkFavorite(const std::string& inName, bool inFavorite) override
    {
        // Iterates by reference so that the change lands in mRows. Only the first exact match
        // changes: with rows A, B, A, marking A touches row 0. An unknown name changes nothing.
        for (PresetRow& row : mRows)
            if (row.mId.mName == inName)
            {
                row.mId.mIsFavorite = inFavorite;
                break;
            }
    }
    void ScrollToRow(int32_t inRow) override { mScrolledRow = inRow; }
    int32_t GetScrolledRow() const { return mScrolledRow; }
    void MarkRow(int32_t inRow) override { mMarkedRow = inRow; }
    int32_t GetMarkedRow() const { return mMarkedRow; }
    SearchSelectionList* GetSearchSelectionList() const override { return nullptr; }
    std::string GetSearchBarText() const override { return mSearchBarText; }
    void SetSearchBarText(const std::string& inText) { mSearchBarText = inText; }
    void ShowPlaylistFilter(bool inShown) override { mPlaylistFilterShown = inShown; }
    bool IsPlaylistFilterShown() const { return mPlaylistFilterShown; }
    int32_t GetFilterPanelScroll() const override { return mFilterPanelScroll; }
    int32_t GetFilterPanelHeight() const override { return mFilterPanelHeight; }
    // Stores the position as given, without limiting it to the panel height.
    void ScrollFilterPanelTo(int32_t inY) override { mFilterPanelScroll = inY; }
    void SetFilterPanelHeight(int32_t inHeight) { mFilterPanelHeight = inHeight; }
    void SetFavoritesButton(bool inOn) override { mFavoritesButton = inOn; }
    bool GetFavoritesButton() const { return mFavoritesButton; }
    void ShowFailure(const std::string& inMessage) override { mFailures.push_back(inMessage); }
    const std::vector<std::string>& GetFailures() const { return mFailures; }

private:
    std::vector<std::string> mFailures;
    // Row 0 is a real row, so -1 stands for no selection received yet; a controller that passes -1
    // itself looks the same.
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

// A toolbar that keeps the load results, the list changes and, in order, the operations it was asked
// for ("next 1", "save as", "export <bank>"...).
class RecordingToolbarView : public Norvane::JuceNorvaneLib::BrowserToolbarPresetView
{
public:
    bool HasOpenPopup() const override { return mPopupOpen; }
    void SetPopupOpen(bool inOpen) { mPopupOpen = inOpen; }
    void OnPresetLoadResult(int32_t inResult) override { mLastLoadResult = inResult; }
    int32_t GetLastLoadResult() const { return mLastLoadResult; }
    // Counted apart from mActions, so the order of list changes relative to the logged operations
    // is not kept.
    void OnPresetListChanged() override { ++mListChanges; }
    int32_t GetListChanges() const { return mListChanges; }
    void SetAudioSettingsEnabled(bool inEnabled) override
    {
        // The std::string comes first because two character pointers can't be added. Enabling logs
        // "audio settings 1".
        mActions.push_back(std::string("audio settings ") + (inEnabled ? "1" : "0"));
    }
    void LoadNextPreset(double inValue) override { mActions.push_back("next " + FormatValue(inValue)); }
    void LoadPreviousPreset(double inValue) override { mActions.push_back("previous " + FormatValue(inValue)); }
    void UpdateSongLabel() override { mActions.push_back("song label"); }
    void ExportBank(const std::string& inBank) override { mActions.push_back("export " + inBank); }
    void Save(bool inSaveAs) override { mActions.push_back(inSaveAs ? "save as" : "save"); }
    const std::vector<std::string>& GetActions() const { return mActions; }

private:
    // Makes short, exact text to compare with: std::to_string gives six decimals, so 1.0 goes from
    // "1.000000" through "1." to "1", and 0.5 becomes "0.5".
    static std::string FormatValue(double inValue)
    {
        std::string text = std::to_string(inValue);
        // The decimal point stops the trimming, so 10 keeps its own zero: "10.000000" becomes
        // "10.". Were there only zeros, npos + 1 would wrap to 0 and erase everything, hence the
        // empty check before back().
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

} // namespace PresetTests
