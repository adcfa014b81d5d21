#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/ResultListListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IPresetManager;
class MessagePopup;
class PresetBrowserController;
class PresetBrowserResultList;
class PresetBrowserResultListHeader;
class SmartSearchBarPresetBrowser;
class ZoomableComponent;

// The preset browser panel: holds the result list ("PRL Body"), its header ("PRL Header"), the
// search bar ("searchbar"), its clear button ("clear_searchbar_button"), the filter grids inside
// "Filter Viewport" and the playlist view, all built from the GUI XML as its children. It binds them
// to the preset manager's browser controller, which from then on pushes its rows into the list and
// calls the panel back to keep the header's counter and the selection in step with the current
// preset. Named slots (see RegisterPresetBrowserSlots) and the signal "NewPresetToDisplay"
// (text, int) connect it to the rest of the GUI. Message thread only.
class PresetBrowser : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::ISmartComponentListener,
                      public PresetBrowserView
{
public:
    static constexpr uint32_t kDefaultHighlightColour = 0xFF808080u;
    static constexpr float kDefaultDarkerColourCoefficient = 0.5f;

    // Throws std::runtime_error "The preset Browser Controller hasn't been created yet" when the
    // preset manager has no browser controller.
    PresetBrowser(const std::string& inName, IPresetManager* inPresets);
    ~PresetBrowser() override;

    // The "presetbrowser" element: "highlight-color" and "darker-color-coef" (both optional).
    static PresetBrowser* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    // The list rows of the controller's rows: one per row, the second text chosen by the
    // controller's sort codes (codes outside 1 to 6 count as the defaults 6 and 2).
    void FillResultList(const std::vector<PresetRow>& inRows, std::vector<SBrowserRow>& outRows) const;
    // The header's counter follows the list's selection; "NewPresetToDisplay" ("", 0).
    void UpdateSelectionCount() override;
    // Finds the named children and binds them to the controller (once per controller).
    void LinkChildren();

    // ---- The controller's view of the panel ----
    SmartFilledComponent* FindFilterComponent(const std::string& inName) override;
    void FillResultList(const std::vector<PresetRow>& inModelRows, std::vector<PresetRow>& outRows) override;
    bool FindComponentColour(const std::string& inName, uint32_t& outArgb) override;
    void SelectRows(int32_t inRow, bool inScroll) override;
    void SetResultRows(std::vector<PresetRow>&& inRows) override;
    void UpdateHeader() override;
    void ClearSearch() override;
    void ClearSearchBar() override;
    void MarkFavorite(const std::string& inName, bool inFavorite) override;
    void ScrollToRow(int32_t inRow) override;
    void MarkRow(int32_t inRow) override;
    std::string GetSearchBarText() const override;
    SearchSelectionList* GetSearchSelectionList() const override;
    void ShowPlaylistFilter(bool inShown) override;
    int32_t GetFilterPanelScroll() const override;
    int32_t GetFilterPanelHeight() const override;
    void ScrollFilterPanelTo(int32_t inY) override;
    void SetFavoritesButton(bool inOn) override;
    void ShowFailure(const std::string& inMessage) override;

    // ---- Smart component ----
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    PresetBrowserController& GetController() const { return *mController; }
    PresetBrowserResultList* GetResultList() const { return mResultList; }
    PresetBrowserResultListHeader* GetResultHeader() const { return mResultHeader; }
    SmartSearchBarPresetBrowser* GetSearchBar() const { return mSearchBar; }
    Button* GetClearSearchButton() const { return mClearSearchButton; }
    Button* GetMessageButton() const { return mMessageButton; }
    ZoomableComponent* GetFilterViewport() const { return mFilterViewport; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }
    juce::Colour GetHighlightColour() const { return mHighlightColour; }
    float GetDarkerColourCoefficient() const { return mDarkerColourCoefficient; }

    // The header's option index of a sort code (column 0: 6 Featured 0, 1 Name 1; column 1: 2 Type
    // 0, 3 Designer 1, 5 Bank 2, 4 Instrument 3; any other code 0).
    static int32_t GetColumnOptionOfCode(int32_t inCode);

private:
    // The named component of type T anywhere below this panel (inside scroll areas too); null when
    // there is none or it is of another type.
    template <typename T>
    T* FindChild(const std::string& inName) const;
    // The controller's codes, each replaced by its default when it names no column.
    std::pair<int32_t, int32_t> GetValidSortCodes() const;
    int32_t GetResultRowCount() const;
    void EmitNewPresetToDisplay();

    IPresetManager* mPresets;              // not owned
    PresetBrowserController* mController;  // not owned
    MessagePopup* mMessagePopup = nullptr; // not owned
    Button* mMessageButton = nullptr;      // "PRL Message", not owned
    PresetBrowserResultList* mResultList = nullptr;
    PresetBrowserResultListHeader* mResultHeader = nullptr;
    Button* mClearSearchButton = nullptr;
    SmartSearchBarPresetBrowser* mSearchBar = nullptr;
    ZoomableComponent* mFilterViewport = nullptr;
    std::vector<DeclarativeUI::SmartComponent*> mListenedButtons; // "filter_button", "sort_button"
    bool mLinked = false;
    juce::Colour mHighlightColour{kDefaultHighlightColour};
    float mDarkerColourCoefficient = kDefaultDarkerColourCoefficient;
    DeclarativeUI::Signal<void(const std::string&, int)> mSignalNewPresetToDisplay;
};

} // namespace Norvane::JuceNorvaneLib
