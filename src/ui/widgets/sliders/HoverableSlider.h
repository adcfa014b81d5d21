#pragma once

#include "widgets/Slider.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// A knob of the older slider drawn from two image strips of the same frame count: the normal
// "image" and a larger "hover-image" that replaces it while the mouse is over the knob. Outside
// hover the normal frame is drawn centred, scaled by the ratio of the two strips' widths, so that
// the knob grows when the mouse comes over it. Clicks only count inside a disc around the centre
// ("hit-radius"). Every other behaviour is the slider's. Message thread only.
class HoverableSlider : public Slider
{
public:
    HoverableSlider(const std::string& inName, const SSliderAttribute& inAttributes,
                    DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);

    // The creator of the "hoverable_knob" element.
    static HoverableSlider* Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                   IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    bool hitTest(int inX, int inY) override;
    void PaintBackground(juce::Graphics& g) override;

    const std::string& GetPaintedImageKey() const { return mPaintedImageKey; }
    float GetHitRadius() const { return mHitRadius; }
    // "hit-radius": a value of 0 or less keeps 1.
    void SetHitRadius(float inRadius);

private:
    std::string mPaintedImageKey = "image";
    float mHitRadius = 1.0f;
};

} // namespace Norvane::JuceNorvaneLib
