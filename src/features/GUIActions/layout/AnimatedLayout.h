#pragma once

#include "GUIActions/layout/Layout.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A steady clock in nanoseconds; the animations take it as a parameter so that tests can drive them.
using AnimationClock = std::function<int64_t()>;
AnimationClock DefaultAnimationClock();

// A layout whose items glide to their new places: each move is a task stepped by a timer at its
// shortest interval, by the time elapsed rather than by frames. The container grows at once and
// shrinks when the next move ends.
class MovingLayout : public Layout, public juce::Timer
{
public:
    struct MoveTask
    {
        int mFromX = -1;
        int mFromY = -1;
        int mToX = -1;
        int mToY = -1;
        int mStepCount = -1; // -1: finished
        int mItemIndex = -1;
        int64_t mLastFrameTime = 0;
        double mElapsedMs = 0.0;
    };

    MovingLayout(const std::string& inTitle, LayoutAttributes inAttributes);
    ~MovingLayout() override;

    bool canSmartComponentChangeVisibility(DeclarativeUI::SmartComponent* inComponent, bool inVisible) override;
    void SetLayoutSize(int inWidth, int inHeight) override;
    // One frame of the moves (the timer calls it; tests call it directly).
    void timerCallback() override;

    // Duration (ms) and step count of every move; a time of 0 ends a move at its first frame.
    void SetTiming(int inDurationMs, int inStepCount);
    void SetClock(AnimationClock inClock) { mClock = std::move(inClock); }
    int GetDuration() const { return mDuration; }
    int GetStepCount() const { return mStepCount; }
    const std::vector<MoveTask>& GetTasks() const { return mTasks; }
    bool HasPendingSize() const { return mPendingWidth != -1 && mPendingHeight != -1; }

protected:
    void AddTask(const MoveTask& inTask);
    void StepMove(MoveTask& ioTask, int64_t inNow);
    void ApplyPendingSize();
    // Applies a pending shrink at once when no move is left to carry it.
    void ApplyPendingSizeWhenIdle();
    // Gives the container the row's length and every item its place along the row, one after
    // another, through inPlace (at once or gliding).
    void PlaceItems(const std::function<void(DeclarativeUI::SmartComponent*, int, int, int, int)>& inPlace);

    int mDuration = 500;
    int mStepCount = 10;
    int mPendingWidth = -1;
    int mPendingHeight = -1;
    std::vector<MoveTask> mTasks;
    AnimationClock mClock;
};

// A layout ("animated-layout") whose items glide to their places when it is re-arranged.
class AnimatedLayout : public MovingLayout
{
public:
    AnimatedLayout(const std::string& inTitle, LayoutAttributes inAttributes) : MovingLayout(inTitle, std::move(inAttributes)) {}

    static AnimatedLayout* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    void ResizeLayout(DeclarativeUI::SmartComponent* inComponent) override;
    void SetChildBounds(DeclarativeUI::SmartComponent* inComponent, int inX, int inY, int inWidth,
                        int inHeight) override;
};

// A layout ("component-animator") whose items glide on its slot "animate": to their places in the
// row, or back and forth between two stored points.
class ComponentAnimator : public MovingLayout
{
public:
    struct Points
    {
        float mInitialX = 0.0f;
        float mInitialY = 0.0f;
        float mFinalX = 0.0f;
        float mFinalY = 0.0f;
    };

    ComponentAnimator(const std::string& inTitle, LayoutAttributes inAttributes);

    static ComponentAnimator* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    void AddComponent(const std::string& inTitle, int inTimeMs, int inStepCount, const Points& inPoints);
    void AnimateLayout();
    void MoveComponent(DeclarativeUI::SmartComponent* inComponent, int inX, int inY, int inWidth, int inHeight);

    void ApplyLayout(bool) override {}
    void ResizeLayout(DeclarativeUI::SmartComponent*) override {}
    int GetLayoutHeight() override;
    int GetLayoutWidth() override;

private:
    std::map<std::string, Points> mPoints;
};

} // namespace Norvane::JuceNorvaneLib
