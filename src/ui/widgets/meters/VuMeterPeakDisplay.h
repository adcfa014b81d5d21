#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace Norvane::JuceNorvaneLib {

// The peak readout of the level meters (element "vumeterpeak"): the peak of its level parameters
// in decibels ("-inf", "-6.0 dB", "CLIP"), taken on clipping, by a refresh timer that a
// "Reset Mode" parameter sets (1500 or 3000 ms, or off), or on a double click. Message thread only.
class VuMeterPeakDisplay : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    VuMeterPeakDisplay(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       const std::vector<int32_t>& inParamIds);
    ~VuMeterPeakDisplay() override;

    static VuMeterPeakDisplay* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback() override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    // Takes the largest level (at least 0) and shows it.
    void RefreshPeak();
    void UpdateText();
    // The text of a level: "-inf", "CLIP" or its decibels with one decimal (" dB" when asked).
    static std::string TextOf(float inValue, bool inDisplayDb);

    std::vector<int32_t> mLevelParamIds;
    int32_t mResetModeParamId = -1;
    bool mAutomaticRefresh = false;
    int32_t mResetTime = 1500;
    float mValue = 0.0f;
    bool mDisplayDb = true;
};

} // namespace Norvane::JuceNorvaneLib
