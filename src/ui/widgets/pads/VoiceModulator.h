#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Lights one of its registered children at a time in "active-color" (element "voicemodulator"),
// e.g. a row of voice lights. Single mode (one parameter) picks the child from the value; multi
// mode (a parameter list, one per child) lights a child whose parameter reaches 1. A lit child
// goes dark 300 ms after the last event. Message thread only.
class VoiceModulator : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kReleaseMs = 300;

    VoiceModulator(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   const std::vector<int32_t>& inParamIds, bool inMulti, juce::Colour inActiveColour);
    ~VoiceModulator() override;

    static VoiceModulator* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback() override;

    // Lights child i and restarts the release timer.
    void Highlight(int32_t inChild);
    bool IsLit(int32_t inChild) const;
    // Whether the lights are on screen (they act only then).
    virtual bool IsShownOnScreen() const { return isVisible() && isShowing(); }

    juce::Colour mActiveColour{0x00000000u};
    juce::Colour mSavedColour;
    bool mMulti = false;
    int32_t mCurrent = -1;

private:
    void Release(int32_t inChild);
    SmartComponent* Child(int32_t inChild) const;

    std::vector<uint8_t> mLit;
};

} // namespace Norvane::JuceNorvaneLib
