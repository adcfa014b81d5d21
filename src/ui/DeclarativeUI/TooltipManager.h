#pragma once

#include "CLog.h"
#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/ITooltipDisplay.h"
#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class IViewControlled;
struct ParametersAttributes;
} // namespace DeclarativeUI

// The bubble tooltip: a speech bubble (JUCE's bubble, drawn by the look-and-feel) that points at
// a component, placed by JUCE on the side of it where the screen (or the parent it was given) leaves
// most room, drawn by the editor that holds the control (a control in no editor gets an
// always-on-top window of its own). It hides itself at the first check after its
// hide deadline (a value of JUCE's millisecond counter; 0: no hide pending), fading out. A click on
// the bubble cancels a pending hide. Message thread only.
class Tooltip : public juce::BubbleComponent, private juce::Timer
{
public:
    static constexpr int kCheckPeriodMs = 77;
    static constexpr uint32_t kFadeMs = 150;
    // The text's layout: a 14-pixel font, centred, at most 256 pixels wide, with 8 pixels around.
    static constexpr float kFontHeight = 14.0f;
    static constexpr float kMaxTextWidth = 256.0f;
    static constexpr int kPadding = 8;

    explicit Tooltip(const std::string& inName);
    ~Tooltip() override;

    // Shows the text in the bubble pointing at the component, at once and fully opaque; a pending
    // hide is dropped. Without a display (headless) the bubble only takes the text.
    void ShowTip(juce::Component* inTarget, const std::string& inText);
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void SetHideDeadline(uint32_t inDeadline) { mHideDeadline = inDeadline; }
    uint32_t GetHideDeadline() const { return mHideDeadline; }
    // Starts the 77 ms check when it is not running.
    void StartCheckTimer();
    bool IsCheckTimerRunning() const { return isTimerRunning() && !mFading; }
    bool IsFading() const { return mFading; }
    const std::string& GetShownText() const { return mShownText; }

    // JUCE's millisecond counter, or the clock a test puts in its place.
    uint32_t Now() const { return mClock ? mClock() : juce::Time::getMillisecondCounter(); }
    std::function<uint32_t()> mClock;

    // One step of the check (what the timer runs).
    void Check();

protected:
    // The text's layout with its padding.
    void getContentSize(int& outWidth, int& outHeight) override;
    void paintContent(juce::Graphics& g, int inWidth, int inHeight) override;

private:
    void timerCallback() override;

    uint32_t mHideDeadline = 0;
    bool mFading = false;
    uint32_t mFadeStart = 0;
    std::string mShownText;
    juce::TextLayout mLayout;
};

// Marks the combo boxes, whose click hides a tooltip instead of showing it.
class ITooltipClosingOnClick
{
public:
    virtual ~ITooltipClosingOnClick() = default;
};

// Decides when the tooltip of a registered widget is shown, refreshed (every 50 ms while its
// component is current) and hidden; the concrete managers draw it on their display component (a
// Tooltip or a tooltip panel, not owned). T is what describes a widget's tooltip: the component
// itself for text tooltips, its parameter binding for parameter tooltips. Message thread only.
template <typename T>
class TooltipManager : public juce::Timer, public DeclarativeUI::ISmartComponentListener
{
public:
    static constexpr int kTickMs = 50;
    static constexpr int kHideDelayMs = 50;

    explicit TooltipManager(juce::Component* inDisplay)
        : ISmartComponentListener("Tooltip_Listener")
        , mDisplay(inDisplay)
    {
    }

    ~TooltipManager() override
    {
        HideTooltipAfter(kHideDelayMs);
        for (auto& registered : mRegistered)
            registered.first->RemoveListener(this);
        mRegistered.clear();
        stopTimer();
    }

    virtual void ShowTooltip(T* inSource) = 0;

    // Adds the widget with its tooltip source; true (and the manager listens to it) when new.
    bool Register(DeclarativeUI::SmartComponent* inComponent, T* inSource)
    {
        if (!mRegistered.emplace(inComponent, inSource).second)
            return false;
        inComponent->AddListener(this);
        return true;
    }
    bool IsRegistered(DeclarativeUI::SmartComponent* inComponent) const { return mRegistered.count(inComponent) != 0; }

    void timerCallback() override
    {
        try
        {
            if (mCurrent)
            {
                const auto found = mRegistered.find(mCurrent);
                if (found == mRegistered.end())
                    NLOG("gui", kLogError, NLOG_LOCATION, "Component ", mCurrent->getName().toStdString(),
                         " not found in map, should never happen");
                else if (TakeLine())
                    ShowTooltip(found->second);
            }
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, NLOG_LOCATION, "Tooltip failed: ", e.what());
        }
        catch (...)
        {
            NLOG("gui", kLogError, NLOG_LOCATION, "Tooltip failed: unknown exception");
        }
        startTimer(kTickMs);
    }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        if (dynamic_cast<ITooltipClosingOnClick*>(inComponent))
        {
            HideTooltipAfter(kHideDelayMs);
            if (mDisplay)
            {
                mDisplay->setVisible(false);
                mDisplay->repaint();
            }
            mCurrent = nullptr;
            return;
        }
        MakeCurrentAndTick(inComponent);
    }
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        MakeCurrentAndTick(inComponent);
    }
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        MakeCurrentAndTick(inComponent);
    }
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override
    {
        HideTooltipAfter(kHideDelayMs);
    }
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        if (isTimerRunning())
            return;
        mCurrent = inComponent;
        startTimer(kTickMs);
    }
    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent*, bool) override { return true; }
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override
    {
        HideTooltipAfter(kHideDelayMs);
        mRegistered.erase(inComponent);
    }

    DeclarativeUI::SmartComponent* GetCurrent() const { return mCurrent; }
    juce::Component* GetDisplay() const { return mDisplay; }

    bool mEnabled = true;

protected:
    // The manager's rank when it and another manager both write on a tooltip panel (see
    // ITooltipDisplay::TakeLine).
    virtual int LineRank() const { return 0; }
    // Whether this manager may write on its display now (always, on a bubble).
    bool TakeLine()
    {
        auto* panel = dynamic_cast<ITooltipDisplay*>(mDisplay);
        return !panel || panel->TakeLine(this, LineRank());
    }

    void MakeCurrentAndTick(DeclarativeUI::SmartComponent* inComponent)
    {
        mCurrent = inComponent;
        timerCallback();
    }

    // Stops the ticks and hides: the panel at once, the bubble at its first check after the delay.
    void HideTooltipAfter(int inDelayMs)
    {
        if (isTimerRunning())
            stopTimer();
        if (auto* panel = dynamic_cast<ITooltipDisplay*>(mDisplay))
        {
            panel->ReleaseLine(this);
            panel->HideMessages();
        }
        else if (auto* bubble = dynamic_cast<Tooltip*>(mDisplay))
        {
            bubble->SetHideDeadline(inDelayMs > 0 ? bubble->Now() + static_cast<uint32_t>(inDelayMs) : 0);
            bubble->StartCheckTimer();
        }
        mCurrent = nullptr;
    }

    juce::Component* mDisplay = nullptr;
    std::map<DeclarativeUI::SmartComponent*, T*> mRegistered;
    DeclarativeUI::SmartComponent* mCurrent = nullptr;
};

// Text tooltips: the component's own tooltip text, on a tooltip panel's line (and its bubble when
// the panel has text bubbles on), or in the plain bubble.
class TextTooltipManager : public TooltipManager<DeclarativeUI::SmartComponent>
{
public:
    using TooltipManager::TooltipManager;

    void ShowTooltip(DeclarativeUI::SmartComponent* inComponent) override;
    void HideTooltip() { HideTooltipAfter(kHideDelayMs); }
    // A component with a tooltip text, mapped to itself.
    bool RegisterComponent(DeclarativeUI::SmartComponent* inComponent) { return Register(inComponent, inComponent); }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override { HideTooltip(); }
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

protected:
    // A control's own tooltip text takes the panel from its parameter line.
    int LineRank() const override { return 1; }
};

// Parameter tooltips: the names and values (or descriptions) of the widget's parameters, on a
// tooltip panel. With a panel that has the engine describe parameters the hovered control is also
// handed to it.
class ParamTooltipManager : public TooltipManager<DeclarativeUI::IViewControlled>
{
public:
    using TooltipManager::TooltipManager;

    void ShowTooltip(DeclarativeUI::IViewControlled* inWidget) override;
    void HideTooltip(int inDelayMs) { HideTooltipAfter(inDelayMs); }

    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseMove(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

private:
    // The bound manager's description request for a hovered control.
    void RequestDescription(DeclarativeUI::SmartComponent* inComponent);

    std::vector<ParamTooltipEntry> mPopupEntries;
    std::vector<ParamTooltipEntry> mNotificationEntries;
};

// Registers a parameter widget with the parameter tooltip manager when there is one and the
// record asks for a tooltip; the record's popup value (unless not given) sets the widget's flag.
void RegisterParamTooltip(DeclarativeUI::SmartComponent* inComponent, DeclarativeUI::IViewControlled* inWidget,
                          ParamTooltipManager* inManager, const DeclarativeUI::ParametersAttributes& inAttributes);

} // namespace Norvane::JuceNorvaneLib
