/*
 * Declares the step animator with its data and its shared state. mSteps and mInitSteps describe
 * what can be played and last as long as the components, while mStates holds what is playing now
 * and is emptied when a run ends. Rectangles in a Step are fractions of the root, those in a State
 * are pixels. Parameter changes, slots and Start set a run going, and the timer then carries it
 * on.
 */
#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/layout/AnimatedLayout.h"
#include "GUIActions/layout/Easing.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Plays, for each of its components, a list of steps that move and resize it between rectangles
// given as fractions of a root component, forward or backward, with an easing curve per step. A
// Position parameter (or the "animate" slots) drives it; a Disable parameter makes it jump to the end.
class MultipleStepComponentAnimator : public DeclarativeUI::ISmartComponentListener,
                                      public DeclarativeUI::Slots,
                                      public DeclarativeUI::Signals,
                                      public DeclarativeUI::IViewControlled,
                                      public juce::Timer
{
public:
    // About 25 frames a second. Movement is worked out from the clock, so a late frame makes a
    // larger move and not a slower run.
    static constexpr int kFrameIntervalMs = 40;

    struct Rect
    {
        float mX = 0.0f;
        float mY = 0.0f;
        float mWidth = 0.0f;
        float mHeight = 0.0f;
    };
    // One move of one component. Played backward, it goes from mEnd to mStart with the same time
    // and curve.
    struct Step
    {
        Rect mStart;
        Rect mEnd;
        float mTimeMs = 0.0f;
        EasingType mEasing = kEasingLinear;
        // Read from the first step of a list only, where it decides for the whole run.
        bool mDrawAsImage = true;
        bool mToFront = false;
    };
    // The progress of one component through its list, made anew by SetupStep at each step.
    struct State
    {
        // The step being played, or one place outside the list after the last one: -1 backward,
        // the list's size forward.
        int mIndex = -1;
        int mDirection = 1;
        Rect mFrom{-1.0f, -1.0f, -1.0f, -1.0f};
        Rect mTo{-1.0f, -1.0f, -1.0f, -1.0f};
        float mTimeMs = 0.0f;
        EasingType mEasing = kEasingLinear;
        // The clock's value at the previous frame, in nanoseconds, with 0 for none yet.
        int64_t mLastFrameTime = 0;
        double mElapsedMs = 0.0;
        // False once the component has finished while others may still be playing.
        bool mRunning = false;
    };

    MultipleStepComponentAnimator(const std::string& inTitle, DeclarativeUI::SmartComponent* inRoot,
                                  DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                  const std::vector<int32_t>& inParamIds, int32_t inDisableId, int32_t inPositionId);
    ~MultipleStepComponentAnimator() override;

    // The caller owns the result. Throws when a named component is not found or there is no
    // generator.
    static MultipleStepComponentAnimator* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                 DeclarativeUI::UIBuilderContext& ioContext,
                                                 DeclarativeUI::IParameterControllerGenerator* inGenerator = nullptr);

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    // One frame (the timer calls it; tests call it directly).
    void timerCallback() override;

    void AddSteps(DeclarativeUI::SmartComponent* inComponent, std::vector<Step> inSteps, int inInitStep);
    // Zero means backward, anything else forward. A component already moving turns round instead
    // of starting again.
    void Start(int inDirection);
    void SetOneWay(bool inOn) { mOneWay = inOn; }
    // The clock has to count nanoseconds, and 0 is read as "no frame yet".
    void SetClock(AnimationClock inClock) { mClock = std::move(inClock); }
    bool IsDisabled() const { return mDisabled; }
    const std::map<DeclarativeUI::SmartComponent*, State>& GetStates() const { return mStates; }

    // The eased value between two pixel values, never past the target; a zero time gives the target.
    static int Interpolate(double inElapsedMs, float inTimeMs, int inFrom, int inTo, EasingType inEasing);

private:
    void PrepareComponent(DeclarativeUI::SmartComponent* inComponent, int inDirection);
    void SetupStep(DeclarativeUI::SmartComponent* inComponent, int inDirection, int inIndex);
    void Place(DeclarativeUI::SmartComponent* inComponent, const Rect& inFraction);
    void PlacePixels(DeclarativeUI::SmartComponent* inComponent, int inX, int inY, int inWidth, int inHeight);
    static void DrawAsImage(DeclarativeUI::SmartComponent* inComponent, bool inOn);
    float ParameterValue(int32_t inParamId);

    // Not owned. It is null once the root has been deleted, and then nothing is placed.
    DeclarativeUI::SmartComponent* mRoot;
    int32_t mDisableId = -1;
    int32_t mPositionId = -1;
    bool mDisabled = false;
    bool mOneWay = false;
    // True until the position parameter has been applied once, so that a first value in the lower
    // half also has an effect.
    bool mFirstChange = true;
    bool mLastDirection = false;
    // Its keys are also the components being listened to, so an entry may only go together with
    // its listener.
    std::map<DeclarativeUI::SmartComponent*, std::vector<Step>> mSteps;
    std::map<DeclarativeUI::SmartComponent*, int> mInitSteps;
    // An entry exists from the start of a run until all components have finished.
    std::map<DeclarativeUI::SmartComponent*, State> mStates;
    DeclarativeUI::SignalInt mIsRunning;
    DeclarativeUI::SignalVoid mEnded;
    DeclarativeUI::SignalInt mDirectionSignal;
    AnimationClock mClock;
};

} // namespace Norvane::JuceNorvaneLib
