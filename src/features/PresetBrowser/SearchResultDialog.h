#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "PresetBrowser/SmartSearchBar.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserController;

// One proposal of the quick search: a clickable name that applies its entry.
class SearchResultComponent : public DeclarativeUI::SmartComponent
{
public:
    SearchResultComponent(SearchResultType inKind, const std::string& inName, PresetBrowserController* inController,
                          int inIndex, SmartSearchBarPresetBrowser* inSearchBar);

    const SearchFilterEntry& GetEntry() const { return mEntry; }
    int GetIndex() const { return mIndex; }
    void mouseDown(const juce::MouseEvent& inEvent) override;

private:
    SearchFilterEntry mEntry;
    int mIndex;
    SmartSearchBarPresetBrowser* mSearchBar; // not owned
};

// The quick-search popup below the browser's search bar: the instrument, type, style and bank
// names that contain the typed text (case and blanks ignored), one zone per group. The typed text
// is bound to the queries, never put into their text.
class SearchResultDialog : public DeclarativeUI::SmartComponent
{
public:
    static constexpr int kZones = 4;
    static constexpr int kGap = 6;
    static constexpr int kVerticalMargin = 20;
    static constexpr size_t kMaximumFactoryBanks = 2;

    SearchResultDialog(const std::string& inName, PresetBrowserController& ioController);
    ~SearchResultDialog() override;

    // Throws std::runtime_error "The preset Browser Controller hasn't been created yet" without one.
    static SearchResultDialog* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresets);

    void SetSearchBar(SmartSearchBarPresetBrowser* inBar, SearchSelectionList* inList);
    void SetItemColours(juce::Colour inBackground, juce::Colour inText, juce::Colour inActiveText);

    // The names of one kind that contain the text, as the filter offers them.
    std::vector<std::string> FetchResults(SearchResultType inKind, const std::string& inText);
    // Replaces the proposals for the text and shows the popup at (x, y) with that width, or hides
    // it when nothing matches.
    void ShowResults(const std::string& inText, int inX, int inY, int inWidth);
    void Hide();
    bool IsOpen() const { return mOpen; }

    void SelectNext();
    void SelectPrevious();
    void SelectNextZone();
    void SelectPreviousZone();
    void UpdateHighlight();
    int GetHighlighted() const { return mHighlighted; }
    void SetHighlighted(int inIndex) { mHighlighted = inIndex; }
    const std::vector<SearchResultComponent*>& GetItems() const { return mItems; }
    int GetZonesShown() const { return mZonesShown; }
    juce::Colour GetItemHoverColour() const;

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void focusLost(FocusChangeType inCause) override;

private:
    void LayoutZone(int inColumns);
    void ClearItems();
    // The zone of an item, -1 for an index outside the items.
    int ZoneOf(int inIndex) const;
    void FocusSearchBar();

    PresetBrowserController* mController; // not owned
    SmartSearchBarPresetBrowser* mSearchBar = nullptr;
    SearchSelectionList* mSelectionList = nullptr;
    std::array<DeclarativeUI::SmartComponent*, kZones> mResults{};
    std::array<DeclarativeUI::SmartComponent*, kZones> mZones{};
    std::vector<SearchResultComponent*> mItems; // owned by the result components
    bool mOpen = false;
    int mHighlighted = -1;
    int mZonesShown = 0;
    int mItemWidth = 0;
    int mItemHeight = 0;
    int mZoneHeight = 0;
    int mLeftMargin = 0;
    juce::Colour mItemBackground{0x00000000};
    juce::Colour mItemText{0x00000000};
    juce::Colour mItemActiveText{0x00000000};
};

} // namespace Norvane::JuceNorvaneLib
