#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/OpenGLRenderedSmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class IMidiAssignmentManager;

// "MIDI Control Setup": the callout in which the user sees and edits the MIDI assignment of the
// parameter of one widget while MIDI learn is on (its controller, unassign, relative, range). The
// editor view opens it beside the widget clicked in learn mode. It keeps no assignment of its own:
// every refresh reads the edit controller's manager, and every edit goes to the user config.
// Bound to the assignment-changed record and to "MIDI Assign" (learn off closes it).
class ParamMidiAssignDialog : public OpenGLRenderedSmartComponent,
                              public DeclarativeUI::ISmartComponentListener,
                              public DeclarativeUI::IViewControlled,
                              public juce::Button::Listener,
                              public juce::Slider::Listener
{
public:
    static constexpr int kWidth = 310;
    static constexpr int kHeight = 120;
    static constexpr int kBubbleMs = 1000;

    // inParamIds: the assignment-changed parameter, then the MIDI-learn parameter.
    ParamMidiAssignDialog(IMidiAssignmentManager* inManager, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                          std::vector<int32_t> inParamIds);
    ~ParamMidiAssignDialog() override;

    // The parameter shown (-1: none yet).
    void SetParamId(int32_t inParamId) { mParamId = inParamId; }
    int32_t GetParamId() const { return mParamId; }
    // The assignment found by the last refresh (-1 when none).
    int32_t GetController() const { return mController; }
    int32_t GetChannel() const { return mChannel; }
    bool IsPlacedLeft() const { return mPlacedLeft; }
    bool IsPlacedAbove() const { return mPlacedAbove; }

    // Refreshes every child from the manager.
    void UpdateAssignmentText();
    // Puts the dialog beside a component of the same window, 20 pixels away, on the side with room.
    void PlaceNextToComponent(juce::Component* inComponent);

    juce::Label& GetTitleLabel() { return mTitle; }
    juce::Label& GetParamLabel() { return mParamLabel; }
    juce::Label& GetLearningLabel() { return mLearningLabel; }
    juce::Label& GetStatusLabel() { return mStatusLabel; }
    juce::Label& GetAssignmentLabel() { return mAssignmentLabel; }
    juce::Label& GetMinLabel() { return mMinLabel; }
    juce::Label& GetMaxLabel() { return mMaxLabel; }
    juce::TextButton& GetUnassignButton() { return mUnassignButton; }
    juce::ToggleButton& GetRelativeToggle() { return mRelativeToggle; }
    juce::Slider& GetMinSlider() { return mMinSlider; }
    juce::Slider& GetMaxSlider() { return mMaxSlider; }
    DeclarativeUI::SmartComponent& GetCloseButton();
    // The text the bubble showed last (a slider's value).
    const std::string& GetBubbleText() const { return mBubbleText; }

    void PaintBackground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void buttonClicked(juce::Button* inButton) override;
    void sliderValueChanged(juce::Slider* inSlider) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

private:
    void OnButtonClicked(juce::Button* inButton);
    void OnSliderMoved(juce::Slider* inSlider);
    juce::Path MakeOutline(bool inTitleBandOnly) const;

    juce::BubbleMessageComponent mBubble;
    juce::Label mTitle;
    std::unique_ptr<Button> mCloseButton;
    juce::Label mParamLabel;
    juce::Label mLearningLabel;
    juce::Label mStatusLabel;
    juce::Label mAssignmentLabel;
    juce::Label mMinLabel;
    juce::Label mMaxLabel;
    juce::TextButton mUnassignButton;
    juce::ToggleButton mRelativeToggle;
    juce::Slider mMinSlider;
    juce::Slider mMaxSlider;
    IMidiAssignmentManager* mManager;
    int32_t mParamId = -1;
    int32_t mController = -1;
    int32_t mChannel = -1;
    bool mPlacedLeft = true;
    bool mPlacedAbove = true;
    std::string mBubbleText;
};

} // namespace Norvane::JuceNorvaneLib
