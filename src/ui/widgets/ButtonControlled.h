#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "widgets/Button.h"

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

// What a "buttoncontrolled" element adds to a button: the values written for on and off.
struct ButtonControlledAttributes
{
    bool mInvert = false;
    float mOnValue = 1.0f;
    float mOffValue = 0.0f;
    bool mMidiOnly = false;
    bool mMidiCCDisplay = false;
};

class ButtonControlled;

// The click on a bound widget belongs to MIDI learn while its default parameter shows one of its
// assignment highlights (learn, mapping or macro assignment).
bool IsAssignmentHighlighted(const DeclarativeUI::IViewControlled& inWidget);
// The learn tint of a bound button over its shape: the state image's opaque pixels, or the whole
// button when it has no image to show. Nothing when the parameter shows no highlight.
void PaintAssignmentTint(Button& ioButton, const MidiAssignable& inMidi, juce::Graphics& g);

// Lets the on state of a parameter-bound button linger and fade after the parameter switched off.
class ButtonTimerReset : public juce::Timer
{
public:
    explicit ButtonTimerReset(ButtonControlled& inOwner) : mOwner(inOwner) {}
    void timerCallback() override;

    ButtonControlled& mOwner;
    int mResetMs = 0;
    int mStepsLeft = 0;
    float mStartLevel = 0.0f;
};

// A button bound to one parameter: a click writes the on or off value inside an edit gesture, and
// a change of the parameter from anywhere switches the button. Message thread only.
class ButtonControlled : public Button, public DeclarativeUI::IViewControlled, public ButtonControlledAttributes
{
public:
    ButtonControlled(const std::string& inName, bool inToggle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     int32_t inParamId);
    // Bound to a list of parameters; the first is the button's own.
    ButtonControlled(const std::string& inName, bool inToggle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds);
    ~ButtonControlled() override;

    // Reads the rest of the element and binds the parameter (the factory has made the object).
    void Create(rapidxml::xml_node<char>* inNode, const std::string& inName, IMidiAssignmentManager* inMidi,
                DeclarativeUI::UIBuilderContext& ioContext, const ButtonToggleAttributes& inToggle,
                const DeclarativeUI::ParametersAttributes& inParameters);
    void SetButtonControlledAttributes(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext);

    // Writes the state into the parameter when it differs from the parameter's value.
    void UpdateModelFromView();
    void UpdateViewFromModel(int32_t inParamId) override;
    void SetToggleState(bool inOn) override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    const AttributeRegistry& GetAttributes() const override;

    // One step of the fade after the parameter switched off.
    void ResetTick();
    const ButtonTimerReset& GetResetTimer() const { return mResetTimer; }

private:
    // The default parameter's value, limited to 0 ... 1.
    float CurrentValue();

    ButtonTimerReset mResetTimer{*this};
};

} // namespace Norvane::JuceNorvaneLib
