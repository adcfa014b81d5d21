#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/BoundController.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace Norvane::JuceNorvaneLib {

class XYParameterPin;

// Moves a pin towards its target in steps of 20 ms.
class XYParameterPinTimer : public juce::Timer
{
public:
    explicit XYParameterPinTimer(XYParameterPin& inPin) : mPin(inPin) {}
    void timerCallback() override;

private:
    XYParameterPin& mPin;
};

// A pin inside a smart component (element "xyparameterpin") whose position shows two parameters:
// x (first bound) from the parent's left edge, y (second bound) from its bottom edge. Dragging it
// writes both; a parameter change moves it, gliding over "time-ms" when given. Message thread only.
class XYParameterPin : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    XYParameterPin(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   const std::vector<int32_t>& inParamIds);
    ~XYParameterPin() override;

    static XYParameterPin* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    void SetAnimationTime(int32_t inMilliseconds);

    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateRelativeChildBounds() override;
    void parentSizeChanged() override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;

    // Places the pin where its parameters say, gliding there when asked, an animation time is set
    // and the pin was placed before.
    void Reposition(bool inAnimate);
    // One animation step (the timer's callback).
    void Animate();

    XYParameterPinTimer* GetTimer() const { return mTimer.get(); }
    juce::Point<int> GetTarget() const { return mTarget; }

    // The clock of the animation, in nanoseconds (the high-resolution counter unless replaced).
    std::function<int64_t()> mClock;

    float mX = 0.0f;
    float mY = 0.0f;

private:
    void Drag(juce::Point<int> inOffset);

    std::unique_ptr<XYParameterPinTimer> mTimer;
    SmartComponent* mParent = nullptr;
    int32_t mAnimationMs = 0;
    juce::Point<int> mStart;
    juce::Point<int> mTarget;
    int32_t mPlaced = 0;
    int64_t mStartTime = 0;
    juce::Point<int> mDownPosition;
    // One drag of the pin is one gesture on each of its parameters.
    DragGestures mDragGestures;
};

} // namespace Norvane::JuceNorvaneLib
