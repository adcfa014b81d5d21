#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/Button.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// A momentary button that steps a discrete parameter through its items: each click moves it on by
// "step" items and wraps around after the last one. It shows on only while pressed and does not
// show the parameter's value. Message thread only.
class CircularButton : public Button, public DeclarativeUI::IViewControlled
{
public:
    CircularButton(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   int32_t inParamId, int32_t inStep);
    ~CircularButton() override;

    // The creator of "circularbutton".
    static CircularButton* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                  IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    // Moves the parameter on by the step, inside an edit gesture; a parameter without items is
    // refused (logged).
    void Step();
    int32_t GetStep() const { return mStep; }

    void UpdateViewFromModel(int32_t /*inParamId*/) override {}
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;

private:
    int32_t mStep = 1;
};

} // namespace Norvane::JuceNorvaneLib
