#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The status bars: the progress of a longer operation (a fraction; below 0, above 1 or not a number
// means unknown) and a short status text. Other code drives a free bar through ShowStatus; a bar
// bound to parameters (StatusBarControlled) follows a progress parameter and a status-text data
// parameter and hides itself "time-to-hide" ms after the progress is complete. Timer 0 of the
// multi-timer hides the status. Message thread only.
class IStatusBar : public DeclarativeUI::SmartComponent, public juce::MultiTimer
{
public:
    static constexpr int kHideTimer = 0;

    explicit IStatusBar(const std::string& inName) : SmartComponent(inName) {}
    ~IStatusBar() override;

    virtual void HideStatus();
    virtual bool IsStatusShown() const = 0;
    // The bar shares inProgress with the caller and reads it while the status shows, so the value lives
    // as long as either needs it. OwnProgress() is the bar's own value.
    virtual void ShowStatus(std::shared_ptr<double> inProgress, bool inShowPercentage, const std::string& inText) = 0;

    // Shows the bar's own progress value.
    void SetProgress(double inValue);
    // The bar's own progress value (mProgress), in the form ShowStatus takes; it lives with the bar.
    std::shared_ptr<double> OwnProgress() { return std::shared_ptr<double>(std::shared_ptr<double>(), &mProgress); }
    void StartHideTimer(int inMilliseconds);
    void timerCallback(int inTimerId) override;

    static bool IsKnownProgress(double inValue) { return inValue >= 0.0 && inValue <= 1.0; }

    double mProgress = 0.0;
    std::string mStatusText;

protected:
    virtual void OnTimer(int inTimerId);
};

// A status bar that shows a JUCE progress bar as its child while a status is shown.
class StatusBar : public IStatusBar
{
public:
    explicit StatusBar(const std::string& inName) : IStatusBar(inName) {}
    ~StatusBar() override;

    void HideStatus() override;
    bool IsStatusShown() const override { return mBar != nullptr; }
    void ShowStatus(std::shared_ptr<double> inProgress, bool inShowPercentage, const std::string& inText) override;

    juce::ProgressBar* GetProgressBar() const { return mBar.get(); }

private:
    void RemoveBar();

    // The value JUCE's bar reads by reference: kept while the bar lives (declared first, freed last).
    std::shared_ptr<double> mShownProgress;
    std::unique_ptr<juce::ProgressBar> mBar;
};

// A status bar that draws itself and polls the progress every 100 ms (timer 1) while it shows,
// writing the percentage into its text.
class IPollingStatusBar : public IStatusBar
{
public:
    static constexpr int kPollTimer = 1;
    static constexpr int kPollingInterval = 100;

    using IStatusBar::IStatusBar;

    void HideStatus() override;
    bool IsStatusShown() const override { return mShown; }
    void ShowStatus(std::shared_ptr<double> inProgress, bool inShowPercentage, const std::string& inText) override;
    void visibilityChanged() override;
    // One poll of the progress.
    void Poll();

    std::shared_ptr<double> mProgressPointer;
    double mLastPolled = 0.0;
    bool mShown = false;
    bool mShowPercentage = false;
    // The status text before the percentage ("concatenate-percent-and-status").
    bool mConcatenatePercentAndStatus = false;

protected:
    void OnTimer(int inTimerId) override;
    // The prefix followed, for a known progress, by its rounded percentage and "%".
    std::string PercentText(const std::string& inText, double inValue) const;
};

// The progress bar drawn as a block over the background, with the text over it; an unknown
// progress sweeps a block 0.4 of the width across every 2 s.
class ProgressBar : public IPollingStatusBar
{
public:
    using IPollingStatusBar::IPollingStatusBar;

    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The block along the width for a progress; inNowMs (system time) places an unknown one.
    static juce::Range<float> BlockOf(double inProgress, float inWidth, int64_t inNowMs);

    bool mFullHide = false;
};

// The progress drawn as an arc from twelve o'clock, clockwise.
class CircularStatusBar : public IPollingStatusBar
{
public:
    using IPollingStatusBar::IPollingStatusBar;

    // Element "circularstatusbar": the required "radius" and "thickness", then a free or bound bar.
    static CircularStatusBar* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    float mRadius = 0.0f;
    float mThickness = 1.0f;
};

// A status bar bound to parameters: the first is the progress (a value parameter), the second, in a
// list of exactly two, the status text (a data parameter).
template <typename Bar>
class StatusBarControlled : public Bar, public DeclarativeUI::IViewControlled
{
public:
    StatusBarControlled(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                        const std::vector<int32_t>& inParamIds);
    ~StatusBarControlled() override;

    static StatusBarControlled* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext,
                                       const DeclarativeUI::ParametersAttributes& inAttributes);

    void UpdateViewFromModel(int32_t inParamId) override;

    int32_t mProgressParamId = -1;
    int32_t mStatusParamId = -1;
    int32_t mTimeToHide = 1000;
};

extern template class StatusBarControlled<StatusBar>;
extern template class StatusBarControlled<ProgressBar>;
extern template class StatusBarControlled<CircularStatusBar>;

} // namespace Norvane::JuceNorvaneLib
