#pragma once

#include "widgets/Slider.h"

namespace Norvane::JuceNorvaneLib {

// A knob or fader bound to two parameters: a plain gesture works on the first, a gesture with the
// right button or Shift on the second; a double-click returns both to their defaults. It draws as
// the older slider, showing the parameter current at the moment. Message thread only.
class DoubleSlider : public Slider
{
public:
    using Slider::Slider;

    // The creator of the "double_knob" and "double_fader" elements. Refuses a
    // "discrete-value-offset" unless both parameters are discrete, so that switching parameters
    // during a gesture cannot fail.
    static DoubleSlider* Create(rapidxml::xml_node<char>* inElement, const std::string& inName,
                                IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    // Makes entry inIndex (0 first, 1 second) the current parameter and re-reads its item count.
    void SelectParam(int inIndex);

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    float GetDragRange(const juce::MouseEvent& inEvent) override;

private:
    // The press or release's choice of parameter: the second one for the right button or Shift.
    void SelectFromModifiers(const juce::MouseEvent& inEvent);
};

} // namespace Norvane::JuceNorvaneLib
