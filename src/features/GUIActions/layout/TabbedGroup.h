#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/layout/Easing.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;

namespace DeclarativeUI {
class SmartComponent;
class UIBuilder;
} // namespace DeclarativeUI

// Ties toggle buttons to pages: at most one page is open, the button of the open page is on and the
// others off. A group of one tab is an on/off toggle of its page, with an optional page shown while
// it is off. The group listens to its buttons and pages and owns none of them.
class TabbedGroup : public DeclarativeUI::ISmartComponentListener,
                    public DeclarativeUI::Signals,
                    public DeclarativeUI::Slots
{
public:
    struct Tab
    {
        Button* mButton = nullptr;
        DeclarativeUI::SmartComponent* mPage = nullptr;
    };

    explicit TabbedGroup(const std::string& inTitle);
    ~TabbedGroup() override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    // The build-time check of the tabs against what the group is bound to; nothing in a plain group.
    virtual void CheckConsistency() {}
    // Opens the page of that index and closes the others; throws for an index outside the tabs.
    virtual void SetActivePage(int inIndex, bool inByClick);
    virtual void OnButtonChanged(DeclarativeUI::SmartComponent* inComponent);
    virtual void SetSingleTabState(bool inOn);
    // Reads "select-on-mouse-entry", "set-active-on-show" (0/1) and "all-off-idx" (decimal).
    virtual void InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                             DeclarativeUI::UIBuilderContext& ioContext);

    // Appends a tab; a group with an off page has exactly one tab (a second throws).
    void AddTab(Button* inButton, DeclarativeUI::SmartComponent* inPage, DeclarativeUI::SmartComponent* inOffPage);
    // Closes the button and the page of that tab; an invalid index is logged.
    void HidePage(int inIndex);

    const std::vector<Tab>& GetTabs() const { return mTabs; }
    DeclarativeUI::SmartComponent* GetOffPage() const { return mOffPage; }
    bool IsSetActiveOnShow() const { return mSetActiveOnShow; }
    bool IsSelectOnMouseEntry() const { return mSelectOnMouseEntry; }
    int GetAllOffIndex() const { return mAllOffIndex; }
    const std::string& GetName() const { return mName; }

protected:
    void Listen(DeclarativeUI::SmartComponent* inComponent);
    // Stops listening to every component and forgets them (a listened one is going away).
    void ForgetComponents(DeclarativeUI::SmartComponent* inGoing);
    void EmitSwitched(int inIndex, bool inByClick);

    DeclarativeUI::SignalInt mSwitchVisible;
    DeclarativeUI::SignalInt mSwitchVisibleByClick;
    DeclarativeUI::SignalVoid mChangeFinished;
    DeclarativeUI::SignalInt mChangeFinishedForComponent;

private:
    std::vector<Tab> mTabs;
    DeclarativeUI::SmartComponent* mOffPage = nullptr;
    std::vector<DeclarativeUI::SmartComponent*> mListened;
    bool mSelectOnMouseEntry = false;
    bool mSetActiveOnShow = true;
    int mAllOffIndex = -1;
};

// A tabbed group whose open page follows one discrete parameter; a click on a tab writes it.
class TabbedGroupControlled : public TabbedGroup, public DeclarativeUI::IViewControlled
{
public:
    TabbedGroupControlled(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                          int32_t inParamId);

    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void CheckConsistency() override;
    void SetActivePage(int inIndex, bool inByClick) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void OnButtonChanged(DeclarativeUI::SmartComponent* inComponent) override;
    void InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                     DeclarativeUI::UIBuilderContext& ioContext) override;

    // The page index of the parameter's value: int(n x v) limited to 0..n-1; 0 without items.
    int GetIndexFromParameter();
    // Writes tab i to the parameter as one gesture: i / (n - 1), or 0 when n is 1.
    void WriteTab(int inIndex);
    int GetItemCount();
    bool IsInitialised() const { return mInitialised; }
    bool IsNoChangeAfterInit() const { return mNoChangeAfterInit; }

protected:
    bool IsFrozen() const { return mInitialised && mNoChangeAfterInit; }
    // Whether a page switch to that index is defined (one-tab groups take any index).
    bool HasPage(int inIndex) const;
    IParameterController* Controller();
    void WriteValue(float inValue);

    bool mInitialised = false;
    bool mNoChangeAfterInit = false;
    bool mWriting = false;
};

// The resize part of a resizable group: a base component (a frame around the pages) sized to the
// page shown plus fixed margins.
class ResizableTabbedGroupBase
{
public:
    virtual ~ResizableTabbedGroupBase() = default;
    // Stores the base; a width or height of 0 or less takes the base's current one.
    virtual void SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight);
    void UpdateBaseSize(juce::Component* inPage);
    // Reads "base-component", "base-w", "base-h" and "resize-flags".
    void InitResizableFromXml(rapidxml::xml_node<char>* inElement, DeclarativeUI::UIBuilder* inBuilder);

    juce::Component* GetBaseComponent() const { return mBase; }
    int GetBaseWidth() const { return mBaseWidth; }
    int GetBaseHeight() const { return mBaseHeight; }
    int GetResizeFlags() const { return mResizeFlags; }

protected:
    juce::Component* mBase = nullptr;
    int mBaseWidth = 0;
    int mBaseHeight = 0;
    int mResizeFlags = 2;
    juce::Component* mLastPage = nullptr;
};

class ResizableTabbedGroup : public TabbedGroup, public ResizableTabbedGroupBase
{
public:
    explicit ResizableTabbedGroup(const std::string& inTitle) : TabbedGroup(inTitle) {}
    ~ResizableTabbedGroup() override;

    void SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight) override;
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void SetActivePage(int inIndex, bool inByClick) override;
    void SetSingleTabState(bool inOn) override;
};

class ResizableTabbedGroupControlled : public TabbedGroupControlled, public ResizableTabbedGroupBase
{
public:
    ResizableTabbedGroupControlled(const std::string& inTitle,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
        : TabbedGroupControlled(inTitle, inGenerator, inParamId)
    {
    }
    ~ResizableTabbedGroupControlled() override;

    void SetBaseComponent(juce::Component* inComponent, int inWidth, int inHeight) override;
    void onSmartComponentResized(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
};

// A parameter-bound group whose page changes slide the old page out and the new one in, with a
// motion blur on both, one frame every 50 ms.
class SlidingTabbedGroupControlled : public TabbedGroupControlled, public juce::Timer
{
public:
    static constexpr int kFrameIntervalMs = 50;

    SlidingTabbedGroupControlled(const std::string& inTitle,
                                 DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~SlidingTabbedGroupControlled() override;

    // Bound to the parameter of the element's "default" child.
    static SlidingTabbedGroupControlled* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                DeclarativeUI::UIBuilderContext& ioContext,
                                                DeclarativeUI::IParameterControllerGenerator* inGenerator);

    void SetActivePage(int inIndex, bool inByClick) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void InitFromXml(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                     DeclarativeUI::UIBuilderContext& ioContext) override;
    // One frame of the slide (the timer calls it; tests call it directly).
    void timerCallback() override;

    void SetTimeMs(int inTimeMs);
    void SetEasing(EasingType inEasing) { mEasing = inEasing; }
    void SetCircularOrder(bool inOn) { mCircularOrder = inOn; }
    void SetHorizontalSliding(bool inOn) { mHorizontalSliding = inOn; }

    int GetStepCount() const { return mStepCount; }
    int GetCurrentPage() const { return mCurrentPage; }
    int GetTargetPage() const { return mTargetPage; }
    bool IsBackward() const { return mBackward; }
    bool IsSliding() const { return mSliding; }

private:
    DeclarativeUI::SmartComponent* PageAt(int inIndex) const;
    static void EndSlideBlur(DeclarativeUI::SmartComponent* inPage);
    static void SetSlideBlur(DeclarativeUI::SmartComponent* inPage, float inAmount, bool inHorizontal);
    void Finish();

    int mTimeMs = 0;
    int mStepCount = 1;
    EasingType mEasing = kEasingLinear;
    int mCurrentPage = 0;
    int mTargetPage = 0;
    int mStep = 0;
    float mPreviousEased = 0.0f;
    bool mBackward = true;
    bool mStarted = false;
    bool mSliding = false;
    bool mCircularOrder = true;
    bool mHorizontalSliding = true;
};

} // namespace Norvane::JuceNorvaneLib
