#pragma once

#include "widgets/ButtonControlled.h"
#include "widgets/sliders/SliderFeatures.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// An on/off bound button that is also a destination of the modulation matrix. While the
// modulation manager shows a source's assignment, a click switches that source's routing to the
// button (its second parameter, "Mod Amount") instead of the button's own parameter, and the button
// wears the modulation colour while the routing is on. An optional third parameter tells who
// drives the button's parameter: while an assign source does (items 1 and 2 of 4), the button
// shows the assigned images, is disabled and says so in its tooltip. Message thread only.
class ModulableButton : public ButtonControlled, public ModulationManagerDest
{
public:
    static constexpr int kModAmountIndex = 1;
    static constexpr int kFeedbackIndex = 2;

    // Throws when the list lacks the routing parameter or a parameter has the wrong item count.
    ModulableButton(const std::string& inName, bool inToggle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds);
    ~ModulableButton() override;

    // The creator of "modbutton".
    static ModulableButton* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                   IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);

    // The modulation manager's switch: on while it shows a source's assignment.
    void SetModulationMode(bool inOn);
    bool IsModulationMode() const { return mModulationMode; }
    // Switches the routing parameter between 0 and 1 inside an edit gesture.
    void ToggleModAmount();
    int GetFeedbackState() const { return mFeedbackState; }
    bool HasFeedback() const { return mHasFeedback; }

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& outEntries) override;

    int GetModAmountParamIdx() override { return kModAmountIndex; }
    float GetNeutralAmount() override { return 0.0f; }
    void SetModulationEditMode(bool inOn) override { SetModulationMode(inOn); }

    juce::Colour mModColour{0xffe88723u};

private:
    IParameterController* ControllerAt(int inIndex);
    float ModAmount();

    bool mModulationMode = false;
    bool mHasFeedback = false;
    int mFeedbackState = 0;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalHasModulation;
};

} // namespace Norvane::JuceNorvaneLib
