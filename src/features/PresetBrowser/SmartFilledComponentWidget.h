#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/EditableButton.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class MessagePopup;

// What a filter grid element says. Colours left at transparent white are unset.
struct SmartFilledAttributes
{
    int32_t mElemByRow = 0;
    int32_t mPadding = 1;
    juce::Colour mItemActiveColour{0x00ffffffu};
    juce::Colour mTextHoverColour{0x00ffffffu};
    juce::Colour mTextActiveColour{0x00ffffffu};
    juce::Colour mItemHoverColour{0x00ffffffu};
    juce::Colour mItemBgColour{0x00ffffffu};
    juce::Colour mItemDisableColour{0x00ffffffu};
    juce::Colour mTitleColour{0x00ffffffu};
    juce::Colour mTitleSelectedColour{0x00ffffffu};
    std::string mImageOn;
    std::string mImageOff;
    std::string mImageOnHover;
    std::string mImageOffHover;
    std::string mImageDisable;
    std::string mDefaultSelected;
    bool mLastElement = false;
    std::string mLastElementName;
    int32_t mNotMatchingMode = 1;
    bool mHasIcon = false;
    ButtonIconAttributes mIcon;
    int32_t mItemHeight = 0;
    bool mMultipleSelection = true;
    bool mCommandMultipleSelection = true;
    bool mEnableIcon = false;
    int32_t mMaxDisplayChars = 0;

    // Reads the element (and its predefined style); a missing "item-h" throws CException.
    static SmartFilledAttributes Read(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);
};

// A filter grid: a list of names shown as toggle items, in a fixed number of columns or in a flow
// whose item widths follow the texts. Bound to a filter controller it shows the controller's names,
// reads the selection and the available names from it and reports clicks to it; unbound, the
// selection is the items' toggle states. Message thread only.
class SmartFilledComponentWidget : public DeclarativeUI::SmartComponent,
                                   public SmartFilledComponent,
                                   public DeclarativeUI::ISmartComponentListener
{
public:
    enum NotMatchingMode : int32_t
    {
        kShow = 0,
        kObscure = 1,
        kHide = 2,
    };
    // The alpha of the text of an item whose name is not available.
    static constexpr juce::uint8 kUnavailableTextAlpha = 0x66;

    SmartFilledComponentWidget(const std::string& inName, const SmartFilledAttributes& inAttributes);
    ~SmartFilledComponentWidget() override;

    static SmartFilledComponentWidget* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                              DeclarativeUI::UIBuilderContext& ioContext);

    // ---- The controller's view of the grid ----
    void SetController(SmartFilledController* inController) override;
    SmartFilledController* GetController() const override { return mController; }
    void SetItems(const std::vector<std::string>& inNames, int32_t inHighlighted, bool inNotify) override;
    void Refresh() override;
    void SetExpanded(bool inExpanded) override;
    int32_t GetItemHeight() const override;
    int32_t GetItemPosition(int32_t inIndex) const override;

    // ---- The grid ----
    virtual void SetNames(const std::vector<std::string>& inNames, bool inTrackChanges, bool inClearPending);
    virtual void UpdateItem(size_t inIndex);
    virtual std::string GetAddItemText() const { return " + "; }
    void SetItemText(size_t inIndex, const std::string& inText);
    void SelectNames(const std::vector<std::string>& inNames, bool inEmit);
    std::vector<std::string> GetSelectedNames() const;
    bool IsNameSelected(const std::string& inName) const;
    void SelectItem(bool inSelect, const std::string& inName, bool inKeepOthers, bool inEmit);
    virtual void AddName(const std::string& inName);
    void SetShowSelectedOnly(bool inOn);
    bool IsShowingSelectedOnly() const { return mShowSelectedOnly; }
    void UpdateListenersColor();
    void Relayout();
    void EnsureItemCount(size_t inCount);
    // Typed names: 16 characters of kAllowedNameCharacters.
    void SetNameInputRestrictions();

    size_t GetVisibleCount() const { return mVisibleCount; }
    FilterItem* GetItem(size_t inIndex) const { return inIndex < mItems.size() ? mItems[inIndex].get() : nullptr; }
    int64_t GetRowCount() const { return mRowCount; }
    float GetItemScale() const { return mScale; }
    const std::vector<std::pair<std::string, bool>>& GetPendingChanges() const { return mPendingChanges; }
    // Whether the grid ends with its add item (shown only while the names can be edited).
    void SetLastElementShown(bool inShown) { mAttributes.mLastElement = inShown; }
    bool IsLastElementShown() const { return mAttributes.mLastElement; }
    MessagePopup* GetMessagePopup() const { return mMessagePopup; }

    // ---- Smart component ----
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateRelativeChildBounds() override;
    // Binds the message popup and takes the reference width (the builder's last pass does this).
    void CompleteGui(MessagePopup* inPopup);

    // ---- The items' listener ----
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                       const juce::MouseEvent& inEvent) override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;
    bool CreateSlotOnDemand(const std::string& inName) override;
    // Called when an item's state has been recomputed.
    virtual void ItemUpdated(FilterItem& /*inItem*/, const std::string& /*inText*/, bool /*inSelected*/,
                             bool /*inAvailable*/)
    {
    }
    // The click of an item, after the bank grid's own handling.
    void HandleItemClick(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent);
    bool IsLastElementItem(const DeclarativeUI::SmartComponent* inComponent) const;
    // The items' font height at the current scale (never below one pixel).
    float ScaledItemHeight() const;

    SmartFilledAttributes mAttributes;
    SmartFilledController* mController = nullptr; // not owned
    MessagePopup* mMessagePopup = nullptr; // not owned
    int32_t mEditWidth = 100;
    bool mCommandClickEnabled = true;
    int64_t mRowCount = 0;
    std::vector<std::unique_ptr<FilterItem>> mItems;
    size_t mVisibleCount = 0;
    std::string mAllowedCharacters;
    int32_t mMaxNameLength = 0;
    float mReferenceWidth = 0.0f;
    float mScale = 1.0f;
    bool mGuiComplete = false;
    bool mRelayouting = false;
    bool mUpdatingItem = false;
    bool mTrackChanges = false;
    std::vector<std::pair<std::string, bool>> mPendingChanges;
    bool mShowSelectedOnly = false;

    std::unique_ptr<DeclarativeUI::SignalString> mSignalUpdateListenersColor;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalIsEmpty;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalReorganized;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalLastAdditionalElementClicked;
    std::unique_ptr<DeclarativeUI::Signal<void(const std::string&, int)>> mSignalAddOrRemoveNames;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalSelectedNames;
};

// A grid whose item names are image files: an item shows its file as its background.
class SmartFilledIcon : public SmartFilledComponentWidget
{
public:
    using SmartFilledComponentWidget::SmartFilledComponentWidget;

protected:
    void ItemUpdated(FilterItem& inItem, const std::string& inText, bool inSelected, bool inAvailable) override;
};

// A grid whose last item (" + ") lets the user type a new name in place.
class EditableSmartFilledComponent : public SmartFilledComponentWidget
{
public:
    EditableSmartFilledComponent(const std::string& inName, const SmartFilledAttributes& inAttributes,
                                 int32_t inEditWidth);

    void AddName(const std::string& inName) override;
    void onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent) override;
};

// The bank grid: a right click on a bank offers to delete it (user banks; factory banks only in
// sound-design mode; never the bank named "Factory") and to export it (user banks).
class SmartFilledBank : public SmartFilledComponentWidget
{
public:
    enum MenuItem : int
    {
        kDeleteBank = 1,
        kExportBank = 2,
    };

    SmartFilledBank(const std::string& inName, const SmartFilledAttributes& inAttributes);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    // The right-click menu of a bank; empty for a bank that offers nothing.
    juce::PopupMenu BuildBankMenu(const std::string& inBank) const;
    // What a chosen entry does (0: nothing).
    void OnBankMenuResult(int inResult, const std::string& inBank, const std::string& inItemName);
    // Asks for confirmation, then deletes the bank through the controller.
    void ConfirmDeleteBank(const std::string& inBank, const std::string& inItemName);

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

    std::string mBankToDelete;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalExportPack;
};

} // namespace Norvane::JuceNorvaneLib
