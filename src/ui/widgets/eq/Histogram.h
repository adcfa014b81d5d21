#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
}

// A row of bound parameters edited as vertical bars (element "histogram"), bar n standing for
// harmonic n: four drawing tools (draw, line, clear, scale), restriction patterns that lock bars,
// classic spectra loaded by slots, and an animation that grows the bars from the baseline. In
// feedback mode it only shows the values. Message thread only.
class Histogram : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer,
                  public juce::SettableTooltipClient
{
public:
    static constexpr int kAnimationMs = 50;

    // Throws CException when no parameter is bound or the bar count differs from their number.
    Histogram(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
              const std::vector<int32_t>& inParamIds, int32_t inBarCount, bool inSigned, bool inFeedbackMode,
              float inShift, const std::string& inTooltipText);
    ~Histogram() override;

    static Histogram* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                             DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t inParamId) override;
    void PaintBackground(juce::Graphics& g) override;
    void timerCallback() override;

    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;

    // The bar index and the value under a point (local pixels).
    void LocateBar(float inX, float inY, int32_t& outBar, float& outValue) const;
    // Writes a displayed value to the bar's parameter; a restricted bar keeps its value.
    void SetBar(int32_t inBar, float inValue);
    void SetRestriction(int32_t inMode);
    void SetTool(int32_t inTool) { mTool = inTool; }
    void LoadSpectrum(const std::function<float(int32_t)>& inLevelOfHarmonic);
    void Reset();
    void Animate();

    float GetDisplayedValue(int32_t inBar) const { return mValues[static_cast<std::size_t>(inBar)]; }
    bool IsRestricted(int32_t inBar) const { return mRestricted[static_cast<std::size_t>(inBar)]; }
    float GetBaseline() const { return mBaseline; }
    int32_t GetBarCount() const { return mBarCount; }

private:
    void HandleDrag(const juce::MouseEvent& inEvent);
    void UpdateTooltip(float inX);
    float DisplayFromParameter(int32_t inBar, float inValue);

    std::vector<int32_t> mParamIds;
    std::vector<float> mValues;
    std::vector<float> mSaved;
    std::vector<bool> mRestricted;
    int32_t mBarCount = 0;
    bool mSigned = false;
    float mShift = 0.0f;
    bool mPressed = false;
    bool mDragged = false;
    int32_t mPressBar = -1;
    int32_t mCurrentBar = -1;
    float mPressValue = 0.0f;
    float mCurrentValue = 0.0f;
    float mLastY = 0.0f;
    int32_t mTool = 0;
    int32_t mRestriction = 0;
    float mBaseline = 0.0f;
    std::vector<float> mTargets;
    int32_t mAnimationStep = 0;
    bool mFeedbackMode = false;
    std::string mTooltipText;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalAnimationTriggered;
};

} // namespace Norvane::JuceNorvaneLib
