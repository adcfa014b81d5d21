#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Slider;

namespace DeclarativeUI {
struct UIBuilderContext;
}

// The attributes of a "step-sequencer" element.
struct SStepSequencerAttribute
{
    int32_t mMaxStep = 0;
    int32_t mMinStep = 1;
    juce::Colour mAccentColour{0x00000000u};
    juce::Colour mCurrentColour{0x00000000u};
    juce::Colour mAxisColour{0x00000000u};
    bool mLink = true;
    bool mAccent = true;
    bool mGlowOnAxis = false;
    bool mDrawGradient = true;
    float mGradientAlpha = 0.3f;
    bool mUniformStepsColour = false;
};

// The editor of a value-per-step sequence ("step-sequencer"): S step sliders, declared as its
// children, each bound to its own step parameter. The sequencer takes their presses and drags and
// sets their values itself with the current tool (draw, line, centre; the right button centres and
// Ctrl hands the sliders their own drags for one gesture), and shows the engine's playing step,
// the sequence length, linked steps (stretched to the next step) and accented steps.
// Its own parameters, by position: length, playing position, then the links and the accents.
class StepSequencer : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::IViewControlled,
                      public DeclarativeUI::ISmartComponentListener
{
public:
    enum Tool : int32_t
    {
        kDraw = 0,
        kLine = 1,
        kCentre = 2,
        kDirect = 3,
    };

    static SStepSequencerAttribute GetStepSequencerAttribute(rapidxml::xml_node<char>* inNode,
                                                             const std::string& inName,
                                                             DeclarativeUI::UIBuilderContext& ioContext);

    // Throws CException with fewer than two steps or a parameter list shorter than the flags need.
    StepSequencer(const std::string& inName, const SStepSequencerAttribute& inAttributes,
                  DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~StepSequencer() override;

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void PaintForeground(juce::Graphics& g) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseDown(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    // Disabled (itself or a parent) during a drag: the drag ends as its release would end it, as
    // no release of the mouse reaches a disabled sequencer.
    void enablementChanged() override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    // The step whose slider holds x (sequencer coordinates).
    int32_t StepAt(int32_t inX) const;
    // Sets a step slider's value (clamped), opening its edit gesture once per gesture, only on change.
    void SetStepValue(int32_t inStep, float inValue);
    void ApplyTool(int32_t inX, int32_t inY);
    void ReadParams();
    void UpdateStepLook();
    void SelectTool(int32_t inTool);
    void EraseAll();
    void Randomize();

    int32_t GetStepsCount() const { return mAttributes.mMaxStep; }
    int32_t GetLength() const { return mLength; }
    int32_t GetCurrentStep() const { return mCurrentStep; }
    int32_t GetCurrentTool() const { return mCurrentTool; }
    int32_t GetSelectedTool() const { return mSelectedTool; }
    const std::vector<float>& GetLinks() const { return mLinks; }
    const std::vector<float>& GetAccents() const { return mAccents; }
    const SStepSequencerAttribute& GetSequencerAttributes() const { return mAttributes; }
    Slider* GetStepSlider(int32_t inStep) const;

private:
    float ValueAt(int32_t inY) const;
    // The id at a position of the parameter list, -1 past its end.
    int32_t ParamIdAt(int32_t inIndex) const;
    // Closes the edit gestures opened in this gesture.
    void EndGestures();
    // What a release does: the tool back from a temporary one (Ctrl's direct edit; any when
    // inRestoreTool, as after the right button) and every gesture closed.
    void EndDrag(bool inRestoreTool);
    void SetSlidersDirect(bool inDirect);
    void Refresh();

    SStepSequencerAttribute mAttributes;
    std::vector<int32_t> mParamIds;
    int32_t mFirstLink = 2;
    int32_t mFirstAccent = -1;
    int32_t mLength = 0;
    int32_t mCurrentStep = 0;
    std::vector<float> mLinks;
    std::vector<float> mAccents;
    std::vector<int> mLayoutWidths;
    juce::Colour mGroupColour;
    juce::Colour mStepColour;
    juce::Colour mInactiveColour;
    int32_t mCurrentTool = kDraw;
    int32_t mSelectedTool = kDraw;
    int32_t mPressedStep = -1;
    float mPressedValue = 0.0f;
    int32_t mDragStep = -1;
    float mDragValue = 0.0f;
    // The press fell on a step showing its learn highlight: the gesture edits nothing.
    bool mGestureIgnored = false;
    // Presses pick steps and draw nothing ("PickSteps").
    bool mPicking = false;
    std::vector<Slider*> mTouched;
};

} // namespace Norvane::JuceNorvaneLib
