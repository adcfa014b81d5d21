#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One cycle of a modulation waveform (element "waveformdisplay"): the bound parameter named
// "WaveForm" picks sine, triangle, rising ramp, falling ramp or square, the one named "Phase"
// shifts it. The curve glows over two axis lines and is filled translucently towards the bottom;
// its widths follow the height against the height at load time. Message thread only.
class WaveformDisplay : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    enum Waveform
    {
        kSine = 0,
        kTriangle,
        kRampUp,
        kRampDown,
        kSquare,
    };

    // Throws std::runtime_error when the lists differ in length.
    WaveformDisplay(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames);
    ~WaveformDisplay() override;

    static WaveformDisplay* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    // The samples of one cycle across inWidth pixels (none below one pixel).
    static std::vector<float> ComputeSamples(int inWaveform, float inPhase, bool inCentred, int inWidth);

    float mPhase = 0.0f;
    int32_t mWaveform = kSine;
    juce::Colour mAxisColour{0xff000000u};
    juce::Colour mWaveColour{0xff7f0000u};
    bool mCentred = true;
    // The height when the element was loaded; 0 before.
    int32_t mReferenceHeight = 0;

private:
    std::map<int32_t, std::string> mParamNames;
};

} // namespace Norvane::JuceNorvaneLib
