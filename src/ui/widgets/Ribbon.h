#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// A touch strip bound to one parameter: a press anywhere sets the centre, a sideways drag moves
// the value away from 0.5 with the distance from the press, and the release returns it to 0.5.
// The indicator image shows for a second after every change of the parameter. A drag is one edit
// gesture; nothing is written while the widget is disabled or shows a MIDI-learn highlight.
// Message thread only.
class Ribbon : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kIndicatorMs = 1000;

    Ribbon(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId);
    ~Ribbon() override;

    static Ribbon* Create(rapidxml::xml_node<char>* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                          DeclarativeUI::UIBuilderContext& ioContext);

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void enablementChanged() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback() override;
    void PaintBackground(juce::Graphics& g) override;

    bool IsIndicatorShown() const { return mShown; }
    int32_t GetTouchX() const { return mTouchX; }
    // Where the indicator is drawn for the parameter's current value; -1 when it is not drawn.
    int GetIndicatorX();

private:
    // The component's width less the indicator's: how far the indicator travels.
    int TravelRange();
    int Centre(int inRange) const { return mTouchX < 0 ? inRange / 2 : mTouchX; }
    void WriteIfChanged(float inValue);
    // Returns the strip to its centre and closes the press's edit gesture.
    void Release();

    bool mShown = false;
    int32_t mTouchX = -1;
    bool mEditBegun = false;
};

} // namespace Norvane::JuceNorvaneLib
