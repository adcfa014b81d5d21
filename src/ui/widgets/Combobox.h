#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// One sub-menu of a combo box's popup: its title and the display positions it shows.
struct ComboboxSubMenu
{
    std::string mTitle;
    std::vector<int> mPositions;
    bool mEnabled = true;
};

// A popup entry drawn as a component in the combo box's font (with "uses-icon").
class ComboboxIconItem : public DeclarativeUI::SmartComponent
{
public:
    using SmartComponent::SmartComponent;
    ~ComboboxIconItem() override;
    void PaintBackground(juce::Graphics& g) override;
};

// The drop-down selector of a discrete parameter. It shows the text of the parameter's current
// item and, when clicked, pops up a menu of the items (reordered, filtered, disabled, grouped into
// sub-menus or renamed as the GUI XML and the slots say); a choice writes the parameter.
//
// Three numberings meet here: the item index (position in the parameter's item list), the display
// position (top-level popup entries first, then the sub-menus' entries) and the normalised value.
// Message thread only; the popup runs a modal loop during which the parameter may change.
class Combobox : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    Combobox(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~Combobox() override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    const AttributeRegistry& GetAttributes() const override;

    void UpdateViewFromModel(int32_t inParamId) override;
    virtual void UpdateTextValue();

    // Reads the element's attributes (after the binding's) and applies the display order, the
    // exclusions, the disabled items and the sub-menus in that order.
    void SetComboboxAttributes(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext,
                               const DeclarativeUI::ParametersAttributes& inParameters,
                               IMidiAssignmentManager* inMidi);

    void SetDisplayOrder(const std::string& inText);
    void SetDisplayOrder(const std::vector<int>& inItems);
    void AddSubMenu(const std::string& inTitle, const std::string& inText);
    void SetExcludedElements(const std::vector<std::string>& inTexts);
    void SetDisabledElements(const std::vector<std::string>& inTexts);
    void ResetDisplayOrder();

    // Writes the item at the current display position (nothing for a free position).
    void SendSelectionToParam();
    // Writes an item index without an edit gesture and without comparing.
    void SetParamIdx(int inItemIndex);
    // The item index at the current display position; -1 when none.
    int GetParamIdxDisplayed();
    // The items of the bound parameter (0 without one).
    int ItemCount();
    // Steps the display position over the displayed entries; nothing when no entry is displayed.
    void SetNextItem();
    void SetPreviousItem();
    // Shows the popup (modal) and applies the choice to whatever state is current when it returns.
    void ShowPopup();

    int GetDisplayValue() const { return mDisplayValue; }
    const std::vector<int>& GetParamToDisplay() const { return mParamToDisplay; }
    const std::vector<int>& GetDisplayToParam() const { return mDisplayToParam; }
    int GetDisplayedCount() const { return mDisplayedCount; }
    uint64_t GetTopLevelCount() const { return mTopLevelCount; }
    const std::vector<ComboboxSubMenu>& GetSubMenus() const { return mSubMenus; }
    bool IsItemDisabled(int inItemIndex) const;
    // Sets or clears an item's disabled flag; an item outside the flags is left alone.
    void SetItemDisabled(int inItemIndex, bool inDisabled);

    // The popup as it would be shown now: one entry per top-level position, then per sub-menu.
    struct PopupEntry
    {
        int mId;
        std::string mText;
        bool mTicked;
        bool mEnabled;
        int mSubMenu; // -1 at the top level
    };
    std::vector<PopupEntry> DescribePopup();

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;

    // Runs the menu and answers its result (0: dismissed). Tests replace it; the default shows the
    // JUCE popup menu attached to the combo box, modally.
    virtual int RunPopupMenu(juce::PopupMenu& ioMenu, const juce::PopupMenu::Options& inOptions);

    int mDisplayValue = 0;
    int mMaxChars = -1;
    bool mShowHeader = true;
    bool mUsesIcon = false;
    juce::Colour mActiveColour{0x00ffffffu};
    int mItemHeight = -1;
    std::string mDefaultText;
    bool mUpdateSelectedText = true;
    bool mForceNotify = false;
    std::vector<int> mParamToDisplay;
    std::vector<int> mDisplayToParam;
    int mDisplayedCount = 0;
    uint64_t mTopLevelCount = 0;
    bool mShowDropDown = false;
    juce::Colour mDropDownColour{0x00ffffffu};
    juce::Font mDropDownFont;
    std::vector<bool> mDisabledItems;
    std::unordered_map<int, std::string> mItemTexts;
    std::string mHeaderName;
    bool mShowPopup = true;
    float mItemHeightRatio = 1.0f;
    std::vector<ComboboxSubMenu> mSubMenus;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalSwitchIdx;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalClickOnItem;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalClickOnItemString;

private:
    float ItemToValue(int inItemIndex);
    std::string ItemText(int inItemIndex, const std::vector<std::string>& inTexts) const;
    std::vector<int> ItemsOfTexts(const std::vector<std::string>& inTexts, const char* inAttribute);
    void SetPositionAndSend(int inPosition);
};

} // namespace Norvane::JuceNorvaneLib
