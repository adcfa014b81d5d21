#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/layout/AnimatedLayout.h"
#include "GUIActions/layout/Easing.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// What an "animation" element gives.
struct AnimationAttributes
{
    int mTimeMs = 0;
    int mStepCount = 0;
    std::string mType;
    std::string mImagePath;
    std::string mImageExtension = ".png";
    bool mReverse = false;
    float mAlphaBegin = -1.0f;
    float mAlphaEnd = -1.0f;
    EasingType mEasing = kEasingLinear;
    bool mDrawAsImage = false;
    bool mTrigOnSignal = false;
    bool mTrigEvenOnFirstTime = false;
    bool mLoop = false;
    bool mRealTime = false;
};

// A short frame animation of one component when it is shown or hidden ("show", "hide"), when its
// toggle button goes on or off ("on", "off"), or on the slot "TrigAnimation": numbered images in
// place of its painting, a fade of its opacity, or both.
class Animation : public DeclarativeUI::ISmartComponentListener,
                  public DeclarativeUI::Slots,
                  public DeclarativeUI::Signals,
                  public juce::Timer
{
public:
    Animation(const std::string& inTitle, DeclarativeUI::SmartComponent* inComponent, AnimationAttributes inAttributes);
    ~Animation() override;

    static Animation* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                             DeclarativeUI::UIBuilderContext& ioContext, DeclarativeUI::SmartComponent* inComponent);
    static AnimationAttributes GetAnimationAttributes(rapidxml::xml_node<char>* inElement,
                                                      DeclarativeUI::UIBuilderContext& ioContext);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent* inComponent, bool inVisible) override;
    void onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    // One frame (the timer calls it; tests call it directly).
    void timerCallback() override;

    // Starts the animation of a visibility change; answers whether the change may go on at once.
    bool OnVisibilityChanged(bool inVisible);
    void SetClock(AnimationClock inClock) { mClock = std::move(inClock); }
    int GetCurrentStep() const { return mCurrentStep; }
    std::string FrameKey(int inStep) const { return mName + "img-path" + std::to_string(inStep); }

private:
    void StartFrames();

    DeclarativeUI::SmartComponent* mComponent;
    AnimationAttributes mAttributes;
    int mCurrentStep = -1;
    int64_t mStartTime = 0;
    bool mVisibility = true;
    bool mPendingVisibility = false;
    bool mQueried = false;
    DeclarativeUI::SignalVoid mStarted;
    DeclarativeUI::SignalVoid mEnded;
    DeclarativeUI::SignalVoid mLastStep;
    AnimationClock mClock;
};

} // namespace Norvane::JuceNorvaneLib
