#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/Button.h"

#include <juce_events/juce_events.h>

namespace Norvane::JuceNorvaneLib {

// The clip light of a level meter (element "vumeterclip"): a toggle button whose on and off images
// are the lit and unlit light. It lights when its "Peak" parameter reaches 0.999 and goes out on a
// click or, with an automatic reset, a reset time after the level has dropped again. A "Reset Mode"
// parameter chooses the reset: 200, 1500 or 3000 ms, or manual. Message thread only.
class VuMeterClip : public Button, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr float kClipLevel = 0.999f;

    VuMeterClip(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                const std::vector<int32_t>& inParamIds);
    ~VuMeterClip() override;

    static VuMeterClip* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                               DeclarativeUI::UIBuilderContext& ioContext);

    // A positive time resets the light that long after the level drops; 0 or less: manual reset.
    void SetResetTime(int32_t inMilliseconds);
    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback() override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    // The press already did everything: the button's release would toggle the light again.
    void mouseUp(const juce::MouseEvent&) override {}
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    int32_t mPeakParamId = -1;
    int32_t mResetModeParamId = -1;
    int32_t mResetTime = 0;
    bool mLit = false;
    bool mAutomaticReset = false;
    float mGlowMarginVertical = 0.0f;
    float mGlowMarginHorizontal = 0.0f;

private:
    void SetLit(bool inLit);
};

} // namespace Norvane::JuceNorvaneLib
