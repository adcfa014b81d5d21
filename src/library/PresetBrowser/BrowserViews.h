#pragma once

#include "PresetBrowser/PresetBrowserModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class SmartFilledController;
class SearchSelectionList;

// The views of the preset browser as the controller sees them: interfaces only, answered by the
// drawn views from their own state.

// One filter grid.
class SmartFilledComponent
{
public:
    virtual ~SmartFilledComponent() = default;

    virtual void SetExpanded(bool inExpanded) = 0;
    virtual void SetController(SmartFilledController* inController) = 0;
    virtual SmartFilledController* GetController() const = 0;
    // Shows the given names; -1 highlights none.
    virtual void SetItems(const std::vector<std::string>& inNames, int32_t inHighlighted, bool inNotify) = 0;
    // Rebuilds the grid from its controller's names and restores the selection.
    virtual void Refresh() = 0;
    // The grid's geometry in the browser's filter panel: the height of one item, and the vertical
    // position of an item relative to the panel.
    virtual int32_t GetItemHeight() const = 0;
    virtual int32_t GetItemPosition(int32_t inIndex) const = 0;
};

// The browser view: filter grids found by name, the search bar, the result list and its header.
class PresetBrowserView
{
public:
    virtual ~PresetBrowserView() = default;

    // The filter grid of that name, null when the view has none.
    virtual SmartFilledComponent* FindFilterComponent(const std::string& inName) = 0;
    // The packed ARGB colour of the named component; false when the view has no such component.
    virtual bool FindComponentColour(const std::string& inName, uint32_t& outArgb) = 0;
    // Selects a result row (-1 clears the selection) and clears the playlist selection.
    virtual void SelectRows(int32_t inRow, bool inScroll) = 0;
    // Builds the view's rows from the model's result rows.
    virtual void FillResultList(const std::vector<PresetRow>& inModelRows, std::vector<PresetRow>& outRows) = 0;
    // Takes new rows into the result list and repaints it.
    virtual void SetResultRows(std::vector<PresetRow>&& inRows) = 0;
    // Refreshes the result-list header and its counters.
    virtual void UpdateHeader() = 0;
    // The result list's selection changed: the header's counter follows it.
    virtual void UpdateSelectionCount() = 0;
    // Updates the header, clears the search bar's text and collapses the header.
    virtual void ClearSearch() = 0;
    // Empties the search bar and the result list that belongs to it.
    virtual void ClearSearchBar() = 0;
    // Sets the favourite mark of the first result row showing that name, and repaints the list.
    virtual void MarkFavorite(const std::string& inName, bool inFavorite) = 0;
    // Scrolls the result list so that the row is in view (-1: nothing).
    virtual void ScrollToRow(int32_t inRow) = 0;
    // Marks a row of the result list (the row the search bar's Enter loads) without selecting it.
    virtual void MarkRow(int32_t inRow) = 0;
    // The applied results of the view's search bar; null without a search bar.
    virtual SearchSelectionList* GetSearchSelectionList() const = 0;
    // The search bar's text (empty without a search bar).
    virtual std::string GetSearchBarText() const = 0;
    // Shows or hides the playlist filter panel.
    virtual void ShowPlaylistFilter(bool inShown) = 0;
    // The filter panel's scroll position and visible height, in pixels; scrolling moves the view.
    virtual int32_t GetFilterPanelScroll() const = 0;
    virtual int32_t GetFilterPanelHeight() const = 0;
    virtual void ScrollFilterPanelTo(int32_t inY) = 0;
    // Switches the result-list header's favourites button.
    virtual void SetFavoritesButton(bool inOn) = 0;
    // Tells the user that a change did not go through, in the browser's message box, once the box
    // that may have asked for the change has closed.
    virtual void ShowFailure(const std::string& inMessage) = 0;
};

// The preset toolbar.
class BrowserToolbarPresetView
{
public:
    virtual ~BrowserToolbarPresetView() = default;
    // Whether the toolbar's popup or menu is showing; hardware browsing waits while it is.
    virtual bool HasOpenPopup() const = 0;
    // Shows the outcome of a preset load (0 = prepared).
    virtual void OnPresetLoadResult(int32_t inResult) = 0;
    // The list of presets changed.
    virtual void OnPresetListChanged() = 0;
    // The toolbar's own operations.
    virtual void SetAudioSettingsEnabled(bool inEnabled) = 0;
    virtual void LoadNextPreset(double inValue) = 0;
    virtual void LoadPreviousPreset(double inValue) = 0;
    virtual void UpdateSongLabel() = 0;
    virtual void ExportBank(const std::string& inBank) = 0;
    virtual void Save(bool inSaveAs) = 0;
};

} // namespace Norvane::JuceNorvaneLib
