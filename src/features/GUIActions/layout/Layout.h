#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <climits>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class TabbedGroup;

namespace DeclarativeUI {
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI

// One arranged child of a layout: a fixed length, a share of the free space between a minimum and
// a maximum (flexible), or a length that keeps the child's aspect ratio across the layout.
struct LayoutItem
{
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    bool mFixed = false;
    bool mKeepRatio = false;
    bool mForceUpdate = false;
    int mMinLength = 0;
    int mMaxLength = INT_MAX;
    // The current length along the main axis, in pixels.
    float mLength = 0.0f;

    bool IsFlexible() const { return !mFixed && !mKeepRatio; }
};

// What a "layout" element gives: the layout component, the items and the options.
struct LayoutAttributes
{
    DeclarativeUI::SmartComponent* mComponent = nullptr;
    TabbedGroup* mTabbedGroup = nullptr;
    bool mHorizontal = false;
    int mFixedHeight = -1;
    int mFixedWidth = -1;
    bool mListenComps = true;
    bool mFitToScreen = false;
    std::vector<LayoutItem> mItems;
};

// Arranges the direct children of one component in a row (horizontal) or a column (vertical), and
// keeps them arranged when the component or an item changes size or an item is shown or hidden.
// The layout component follows the sum of the visible items along the main axis unless that length
// is fixed. Message thread only.
class Layout : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::Slots
{
public:
    Layout(const std::string& inTitle, LayoutAttributes inAttributes);
    ~Layout() override;

    // Reads the element's attributes and its "smartcomponent" items; throws on the first problem.
    static LayoutAttributes GetLayoutAttribute(rapidxml::xml_node<char>* inElement,
                                               DeclarativeUI::UIBuilderContext& ioContext);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent* inComponent, bool inVisible) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

    // Shares the main axis among the items and places them; stretch gives them the layout's cross length.
    virtual void ApplyLayout(bool inStretch);
    // Places the items one after the other with their own sizes and fits the layout component around them.
    virtual void ResizeLayout(DeclarativeUI::SmartComponent* inComponent);
    virtual void SetChildBounds(DeclarativeUI::SmartComponent* inComponent, int inX, int inY, int inWidth,
                                int inHeight);
    virtual void SetLayoutSize(int inWidth, int inHeight);
    virtual int GetLayoutHeight();
    virtual int GetLayoutWidth();

    const std::vector<LayoutItem>& GetItems() const { return mItems; }
    DeclarativeUI::SmartComponent* GetLayoutComponent() const { return mComponent; }
    TabbedGroup* GetTabbedGroup() const { return mTabbedGroup; }
    bool IsHorizontal() const { return mHorizontal; }
    int GetFixedHeight() const { return mFixedHeight; }
    int GetFixedWidth() const { return mFixedWidth; }
    const std::string& GetName() const { return mName; }

protected:
    int MainLength(const juce::Component* inComponent) const;
    int CrossLength(const juce::Component* inComponent) const;
    int InitialMainLength(const DeclarativeUI::SmartComponent* inComponent) const;
    bool IsMainAxisFixed() const;
    static bool IsItemVisible(const LayoutItem& inItem);
    float VisibleLengthSum() const;
    int ItemIndexByName(const DeclarativeUI::SmartComponent* inComponent) const;
    // Stops listening to everything and forgets the items and the layout component.
    void Forget(DeclarativeUI::SmartComponent* inGoing);

    DeclarativeUI::SmartComponent* mComponent = nullptr;
    std::vector<LayoutItem> mItems;
    TabbedGroup* mTabbedGroup = nullptr;
    bool mHorizontal = false;
    int mFixedHeight = -1;
    int mFixedWidth = -1;
    bool mListenComps = true;
    bool mFitToScreen = false;
    bool mInitialising = false;
    bool mApplying = false;
    bool mResizing = false;
};

} // namespace Norvane::JuceNorvaneLib
