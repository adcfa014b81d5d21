#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "PresetBrowser/ResultListListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;

// The look of a result list and of its header, read from the element or its predefined style.
// Sizes are design pixels; the padding is a fraction of the width.
struct ResultListAttributes
{
    juce::Colour mTitleColour;
    juce::Colour mHeaderColour;
    juce::Colour mBarColour;
    std::string mFont;
    std::string mTitleFont;
    float mTitleFontSize = 0.0f;
    float mFontSize = 0.0f;
    float mScrollbarWidth = 0.0f;
    float mRowHeight = 0.0f;
    float mPadding = 0.0f;
    juce::Colour mHoverBackground;
    juce::Colour mActiveBackground;
    juce::Colour mHoverText;
    juce::Colour mActiveText;
    juce::Colour mGreyText;
    std::string mNonClickableIcon;

    // A required attribute missing from both throws CException "<name>: Attribute (<a>) required not
    // defined".
    static ResultListAttributes Read(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext);
};

// The colour slots of the result lists: the text parsed as hexadecimal ARGB (transparent white,
// 0x00FFFFFF, when it does not parse) into the colour, then the component repainted.
std::function<void(const std::string&)> MakeHexColourSlot(juce::Component& ioComponent, juce::Colour& ioColour);

// The header bar above a result list: the "RESULTS" title, a second text on the same line, the
// column labels, and per column a sort button (direction and sort column) and a selector button
// (a menu of what the column shows), both children from the GUI XML named "<header> Sort Button n"
// and "<header> Sel Button n". Message thread only.
class ResultListHeader : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    using IListener = ResultListHeaderListener;

    struct Column
    {
        Button* mSortButton = nullptr;     // not owned
        Button* mSelectorButton = nullptr; // not owned
        bool mDescending = false;
        uint64_t mOption = 0;
        std::string mLabel;
        std::vector<std::string> mOptions;
        float mWidthFraction = 0.0f;
        float mIndentFraction = 0.0f;
        int mJustification = juce::Justification::centredLeft;
        int mX = 0;
        int mWidth = 0;
        int mTextX = 0;
        int mTextWidth = 0;

        void SetOptions(const std::vector<std::string>& inOptions) { SetColumns(*this, inOptions); }
    };

    // Gives a column its titles: a non-empty list selects its first title (no notification).
    static void SetColumns(Column& ioColumn, const std::vector<std::string>& inTitles);
    // Lays the columns out over inWidth pixels from inStartX.
    static void LayoutColumns(std::vector<Column>& ioColumns, int inWidth, int inStartX);

    ResultListHeader(const std::string& inName, const ResultListAttributes& inAttributes);
    ~ResultListHeader() override;

    void AddListener(IListener* inListener) { mHeaderListeners.insert(inListener); }
    void RemoveListener(IListener* inListener) { mHeaderListeners.erase(inListener); }

    void SelectColumnOption(int32_t inColumn, int32_t inOption);
    void SetSortColumn(int32_t inColumn);
    void NotifySortChanged(int32_t inColumn, int32_t inOption, bool inDescending);
    // The selector menu's answer for a column: 0 dismissed, else the chosen option + 1.
    void OnSelectorMenuResult(int32_t inColumn, int inResult);

    int32_t GetSortColumn() const { return mSortColumn; }
    const std::vector<Column>& GetColumns() const { return mColumns; }
    const std::string& GetTitle() const { return mTitle; }
    void SetTitle(const std::string& inTitle) { mTitle = inTitle; }
    const std::string& GetSecondText() const { return mSecondText; }
    bool IsLoaded() const { return mLoaded; }
    float GetBodyFontRatio() const { return mBodyFontRatio; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void paint(juce::Graphics& g) override;

    // The glyphs of the sort button while it is on: up for descending, down for ascending.
    static const char* const kDescendingGlyph;
    static const char* const kAscendingGlyph;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    // The set of listeners, in pointer order.
    const std::set<IListener*>& GetHeaderListeners() const { return mHeaderListeners; }
    int GetPadding() const;

    std::set<IListener*> mHeaderListeners;
    bool mLoaded = false;
    std::string mTitle = "RESULTS";
    std::string mSecondText;
    juce::Colour mTitleColour;
    juce::Colour mHeaderColour;
    juce::Colour mBarColour;
    juce::Colour mActiveTextColour;
    juce::Colour mGreyTextColour;
    std::string mTitleFontName;
    std::string mBodyFontName;
    // Point sizes until the first width > 0 turns them into fractions of the width.
    float mTitleFontRatio = 0.0f;
    float mBodyFontRatio = 0.0f;
    bool mFontRatiosPending = true;
    float mScrollbarWidth = 0.0f;
    float mPadding = 0.0f;
    int32_t mSortColumn = 0;
    std::vector<Column> mColumns;

private:
    void ConvertFontRatios();
    void ShowSelectorMenu(int32_t inColumn);
};

} // namespace Norvane::JuceNorvaneLib
