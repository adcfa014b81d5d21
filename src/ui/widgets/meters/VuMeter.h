#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/meters/MeterImages.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>

namespace Norvane::JuceNorvaneLib {

// The image meter with its own ballistics (element "vumeter"): the images of the image meter,
// an optional smoothing of the level, a linear fall to zero in "time-to-zero" after each rise and
// an optional peak that holds for "time-show-peak" and then falls back to the level, stepped every
// 40 ms (a report steps at once only when no step came for two ticks). Without images it fills the
// same rectangles with "bg-color". Message thread only.
class VuMeter : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kTickMs = 40;

    VuMeter(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~VuMeter() override;

    static VuMeter* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext);

    void LoadImages(const std::string& inFgPath, int32_t inCount, const std::string& inPeakPath, int32_t inOverlap);
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void NotifyVisibilityChanged(bool inShowing) override;
    void timerCallback() override;
    void UpdateLevels();
    // Starts the 40 ms steps of the ballistics ("go-back-to-zero" or "show-peak"). They stop
    // while the meter rests (level and peak still, nothing counting down) or is hidden, and start
    // again at the next report or when the meter is shown.
    void StartTicking();
    // The clock of the steps in milliseconds (JUCE's high-resolution counter when empty).
    void SetClock(std::function<double()> inClock) { mClock = std::move(inClock); }
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The display position of a normalised value: the "ppm" scale, or the parameter's range.
    float MapValue(float inValue);
    float MapWithParamMapping(float inValue);

    // Settings.
    bool mVertical = true;
    bool mInvert = false;
    bool mGoBackToZero = true;
    int32_t mZeroTicks = 10;
    bool mShowPeak = false;
    int32_t mPeakCursorSize = 3;
    int32_t mHoldTicks = 10;
    bool mUseParamMapping = false;
    float mRelativePeakCursorSize = 0.1f;
    MeterImages mImages;

    // State.
    float mTarget = 0.0f;
    float mLevel = 0.0f;
    float mPeak = 0.0f;
    float mStep = 0.0f;
    int32_t mLevelCountdown = 0;
    int32_t mPeakCountdown = 0;
    int32_t mLevelFrame = 1;
    int32_t mPeakFrame = -1;

private:
    // The bound parameter's current position; 0 without a parameter.
    float CurrentPosition();
    void RepaintIfShowing();
    void ResumeTicking();
    // Whether a step is due: true, noting the time, when at least inMinimumMs passed since the
    // last step (or none was made yet).
    bool Step(double inMinimumMs);

    std::function<double()> mClock;
    double mLastStepMs = 0.0;
    bool mSteppedOnce = false;
    bool mTicks = false;
    bool mHidden = false;
};

} // namespace Norvane::JuceNorvaneLib
