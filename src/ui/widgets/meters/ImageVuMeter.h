#pragma once

#include "widgets/IVuMeter.h"
#include "widgets/meters/MeterImages.h"

namespace Norvane::JuceNorvaneLib {

// The level meter drawn with images (element "imagevumeter"): the foreground image uncovered up
// to the level, or the strip frame of the level's step, and the peak as a band of the peak image or
// a frame of the peak strip. Attributes, mapping and ballistics are the level meter base's.
class ImageVuMeter : public IVuMeter
{
public:
    using IVuMeter::IVuMeter;

    void InitFromXml(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext) override;
    bool NeedsRepaint(float inOld, float inNew, bool inIsPeak) override;
    void OnLevelChanged() override;
    void OnPeakChanged() override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    void LoadImages(const std::string& inFgPath, int32_t inCount, const std::string& inPeakPath, int32_t inOverlap);

    MeterImages mImages;
    int32_t mFrame = 1;
    int32_t mPeakFrame = -1;
};

} // namespace Norvane::JuceNorvaneLib
