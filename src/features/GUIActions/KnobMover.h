#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Slider;

namespace DeclarativeUI {
class UIBuilder;
}

// A picture of a slider at a value of its own: the source slider and its parameter never change.
class FakeSlider : public DeclarativeUI::SmartComponent
{
public:
    FakeSlider(Slider* inSource);
    ~FakeSlider() override;
    void paint(juce::Graphics& g) override;

    float mTarget = 0.0f;
    float mStart = 1.0f;
    float mValue = 1.0f;
    Slider* mSource = nullptr;
};

// A copy of another component's painting, at its own place and opacity.
class FakeComponent : public DeclarativeUI::SmartComponent
{
public:
    FakeComponent(DeclarativeUI::SmartComponent* inSource);
    ~FakeComponent() override;
    void paint(juce::Graphics& g) override;

    DeclarativeUI::SmartComponent* mSource = nullptr;
};

// Plays a short transition over some controls on an overlay, without touching them: copies of the
// sliders turn from the centre to their real values ("show") or back ("hide") while copies of other
// components fade in or out; then the overlay hides and "AnimationEnded" is emitted. Slots
// "StartAnimation" and "StopAnimation". Message thread only.
class KnobMover : public DeclarativeUI::ISmartComponentListener,
                  public DeclarativeUI::Slots,
                  public DeclarativeUI::Signals,
                  public juce::Timer
{
public:
    struct Attributes
    {
        int mTimeMs = 0;
        int mStepCount = 0;
        std::string mType;
    };

    // "time-ms", "nb-step" (at least 1) and "type" ("show" or "hide"); CException otherwise.
    static Attributes GetKnobMoverAttribute(rapidxml::xml_node<char>* inElement, DeclarativeUI::UIBuilderContext& ioContext);

    KnobMover(const std::string& inName, DeclarativeUI::SmartComponent* inOverlay, const Attributes& inAttributes);
    ~KnobMover() override;

    // The "knob" and "smartcomponent" children: one fake each, on the overlay.
    void GetComponents(rapidxml::xml_node<char>* inElement, DeclarativeUI::UIBuilderContext& ioContext);

    void ApplyMove();
    void timerCallback() override;

    const std::vector<std::unique_ptr<FakeSlider>>& GetFakeSliders() const { return mFakeSliders; }
    const std::vector<std::unique_ptr<FakeComponent>>& GetFakeComponents() const { return mFakeComponents; }
    int GetStepCounter() const { return mCounter; }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    void AddFake(DeclarativeUI::SmartComponent& ioFake, DeclarativeUI::SmartComponent& inSource);

    std::string mName;
    DeclarativeUI::SmartComponent* mOverlay;
    int mTimeMs;
    int mStepCount;
    std::string mType;
    std::vector<std::unique_ptr<FakeSlider>> mFakeSliders;
    std::vector<std::unique_ptr<FakeComponent>> mFakeComponents;
    int mCounter = 0;
    DeclarativeUI::SignalVoid mAnimationEnded;
    DeclarativeUI::SignalVoid mAnimationLastStep;
};

} // namespace Norvane::JuceNorvaneLib
