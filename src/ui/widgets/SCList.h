#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
}

// One entry of a list: the item's component and whether the list owns it (items added by code)
// or the component tree does (items collected from the GUI XML).
struct SCListItem
{
    bool mInLayout = true;
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    bool mOwned = false;
};

// A vertical list of item components stacked top to bottom, with a current item and a selection
// (single, Ctrl-toggled or Shift-ranged), highlighted items drawn in the active colour, and
// arrow/page keys moving the current item. Every change of the current item is reported through
// "SCList_LastActive". Message thread only.
class SCList : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    SCList(const std::string& inName, bool inWantsKeyboardFocus);
    ~SCList() override;

    static SCList* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                          DeclarativeUI::UIBuilderContext& ioContext);

    virtual void SetCurrentItem(int inIndex, bool inNotify);
    virtual void ClearSelection();

    // Appends an item the list owns, below the last one, at the list's width.
    void AddItem(DeclarativeUI::SmartComponent* inItem);
    // Detaches every item (deleting the owned ones) and empties the selection.
    void RemoveAllItems();
    DeclarativeUI::SmartComponent* GetItem(int inIndex) const;
    int IndexOfItem(const DeclarativeUI::SmartComponent* inComponent) const;
    // Highlights the item in the active colour (nothing when highlighting is off).
    void SelectItem(int inIndex);
    // Ctrl-click on an item: adds it to or removes it from the selection.
    void ToggleItem(int inIndex);
    // Stacks the items from inFrom on under each other and fits the list's height to them.
    void ReorganizeToFit(int inFrom);
    // The action of one navigation key (Up, Down, Page Up, Page Down); false for any other key.
    bool HandleNavigationKey(int inKeyCode);

    int GetCurrentIndex() const { return mCurrentIndex; }
    const std::vector<int32_t>& GetSelection() const { return mSelection; }
    size_t GetItemCount() const { return mItems.size(); }
    uint64_t GetVisibleCount() const { return mVisibleCount; }
    const std::vector<SCListItem>& GetItems() const { return mItems; }

    // juce::Component and SmartComponent.
    bool keyStateChanged(bool inIsKeyDown) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;

    // ISmartComponentListener.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent* inComponent, bool inVisible) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    bool mFitOnChildResize = false;
    juce::Colour mActiveColour{0x00000000};
    bool mHasActiveColour = false;
    bool mAllowEmptySelection = true;
    bool mAllowMultipleSelection = true;
    int32_t mLatestSelectedBecomesCurrent = 1;

protected:
    void EmitLastActive();
    // Gives the item and its clean child (when it has one) this list as listener, or takes it away.
    void Listen(DeclarativeUI::SmartComponent* inItem, bool inListen);
    void Unhighlight(int inIndex);

    int32_t mCurrentIndex = -1;
    std::vector<int32_t> mSelection;
    bool mReorganizing = false;
    juce::Colour mSavedColour{0x00000000};
    uint64_t mVisibleCount = 0;
    std::vector<SCListItem> mItems;
    std::unique_ptr<DeclarativeUI::Signal<void(const std::string&, int)>> mSignalLastActive;
    std::unique_ptr<DeclarativeUI::Signal<void(const std::string&, int)>> mSignalCleanItem;
};

} // namespace Norvane::JuceNorvaneLib
