/*
 * Plays lists of timed steps that move components between rectangles given as fractions of a root
 * component. Create builds the animator from XML, and AddSteps files the steps of each component
 * in mSteps and listens to it. A parameter change or a slot calls Start, which lets
 * PrepareComponent jump, begin or turn round each component, then runs the first frame at once.
 * From there timerCallback moves what is running, and SetupStep goes on to the next step until
 * mStates holds nothing that runs. While mDisabled is set, components are put straight at their
 * final place and no timer runs.
 */
#include "GUIActions/layout/MultipleStepComponentAnimator.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

constexpr const char* kCreateLocation = "Norvane::JuceNorvaneLib::MultipleStepComponentAnimator::Create";

std::string AnimatorText(const rapidxml::xml_attribute<char>* inAttribute)
{
    // rapidxml can leave values without a closing zero, so the length is passed along with the
    // pointer.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

} // namespace

// Without parameters the base still gets one id, -1, which UpdateViewFromModel ignores. Components
// are listened to later, in AddSteps.
MultipleStepComponentAnimator::MultipleStepComponentAnimator(
    const std::string& inTitle, SmartComponent* inRoot, DeclarativeUI::IParameterControllerGenerator* inGenerator,
    const std::vector<int32_t>& inParamIds, int32_t inDisableId, int32_t inPositionId)
    : ISmartComponentListener(inTitle)
    , IViewControlled(inGenerator, inParamIds.empty() ? std::vector<int32_t>{-1} : inParamIds, nullptr)
    , mRoot(inRoot)
    , mDisableId(inDisableId)
    , mPositionId(inPositionId)
    , mClock(DefaultAnimationClock())
{
    Signals::RegisterSignal("mscompanim_isrunning", &mIsRunning);
    Signals::RegisterSignal("mscompanim_ended", &mEnded);
    Signals::RegisterSignal("mscompanim_direction", &mDirectionSignal);
    // Values of 2 and more become 1. Zero plays backward and any other value forward, so 5 and 1
    // both start a forward run.
    Slots::RegisterSlot("animate", std::function<void(int)>([this](int inValue) { Start(inValue < 2 ? inValue : 1); }));
    Slots::RegisterSlot("animateVoid", std::function<void()>([this]() { Start(1); }));
}

// The timer and the slots are stopped first, so that no frame or start can come in while the
// listeners are being removed. The keys of mSteps are exactly the components this object listens
// to.
MultipleStepComponentAnimator::~MultipleStepComponentAnimator()
{
    stopTimer();
    ExpireSlotConnections();
    for (auto& [component, steps] : mSteps)
        component->RemoveListener(this);
}

// Returns an object the caller owns. Until the release at the end a unique_ptr holds it, so an
// exception from a bad child element destroys the half-built animator, and its destructor takes
// the listeners off again.
MultipleStepComponentAnimator* MultipleStepComponentAnimator::Create(
    rapidxml::xml_node<char>* inElement, const std::string& inTitle, DeclarativeUI::UIBuilderContext& ioContext,
    DeclarativeUI::IParameterControllerGenerator* inGenerator)
{
    SmartComponent* root = ioContext.mRootComponent;
    if (const auto* attribute = inElement->first_attribute("component"))
    {
        const std::string name = ::ApplyStringConstants(AnimatorText(attribute), ioContext.mStringConstants);
        root = ioContext.FindComponent(name);
        if (!root)
            throw CException("The Animator root component " + name + " has not been found.", kCreateLocation,
                             __LINE__);
    }
    // The parameters: one "param" is the Disable one; a titled list names Disable and Position.
    std::vector<int32_t> ids;
    int32_t disable = -1;
    int32_t position = -1;
    if (inElement->first_attribute("param") || inElement->first_node("multiple_params"))
    {
        const DeclarativeUI::ParametersAttributes bound(inElement, inTitle, ioContext, "param");
        ids = bound.mIds;
        if (ids.empty() && bound.mId != -1)
            ids.push_back(bound.mId);
        if (inElement->first_attribute("param"))
            disable = bound.mId;
        // The index counts every "multiple_params" child, also those without a title, because the
        // ids are matched to the children by position. "Disable" is looked for first, so a title
        // with both words names the Disable parameter.
        size_t index = 0;
        for (rapidxml::xml_node<char>* child = inElement->first_node("multiple_params"); child;
             child = child->next_sibling("multiple_params"), ++index)
        {
            const auto* title = child->first_attribute("title");
            if (!title || index >= ids.size())
                continue;
            const std::string text = AnimatorText(title);
            if (text.find("Disable") != std::string::npos)
                disable = ids[index];
            else if (text.find("Position") != std::string::npos)
                position = ids[index];
        }
    }
    // A generator given by the caller goes before the one of the context.
    DeclarativeUI::IParameterControllerGenerator* generator = inGenerator ? inGenerator : ioContext.mGenerator;
    if (!generator)
        throw CException("No parameter controller generator for " + inTitle, kCreateLocation, __LINE__);
    auto animator = std::make_unique<MultipleStepComponentAnimator>(inTitle, root, generator, ids, disable, position);
    if (const auto* oneWay = inElement->first_attribute("is-one-way"))
        animator->SetOneWay(xml_tools::GetBoolAttributeWithConstants(oneWay, "ms-component-animator",
                                                                     ioContext.mNumericConstants));
    // A missing attribute counts as 0, so a step that leaves out its final width shrinks the
    // component to nothing. Expressions may use the GUI's constants and variables.
    const auto fraction = [&](rapidxml::xml_node<char>* inStep, const char* inName) {
        const auto* attribute = inStep->first_attribute(inName);
        if (!attribute)
            return 0.0f;
        return static_cast<float>(ArithmeticExpression::evaluate(
            ::ApplyStringConstants(AnimatorText(attribute), ioContext.mStringConstants), ioContext.GetConstantsAndVariables()));
    };
    for (rapidxml::xml_node<char>* child = inElement->first_node("smartcomponent"); child;
         child = child->next_sibling("smartcomponent"))
    {
        const auto* titleAttribute = child->first_attribute("title");
        xml_tools::CheckRequiredAttribute(titleAttribute, kCreateLocation, __LINE__, "title");
        const std::string name = ::ApplyStringConstants(AnimatorText(titleAttribute), ioContext.mStringConstants);
        SmartComponent* component = ioContext.FindComponent(name);
        if (!component)
            throw CException("[MultipleStepComponentAnimator] Unknown component " + name, kCreateLocation, __LINE__);
        // -1 means that the component has no initial step. Text that is not a number is read by
        // strtol as 0, the first step.
        int initStep = -1;
        if (const auto* init = child->first_attribute("init-step"))
        {
            const long value = std::strtol(AnimatorText(init).c_str(), nullptr, 10);
            if (value > 100000)
                throw CException("attribute init-step too big: " + AnimatorText(init) + " (max 100000)", kCreateLocation,
                                 __LINE__);
            initStep = static_cast<int>(value);
        }
        std::vector<Step> steps;
        for (rapidxml::xml_node<char>* stepNode = child->first_node("step"); stepNode;
             stepNode = stepNode->next_sibling("step"))
        {
            const auto* time = stepNode->first_attribute("time-ms");
            // A step without a time is left out and does not count for init-step: with three steps
            // of which the first has no time, init-step 1 means the third.
            if (!time)
                continue;
            Step step;
            // A negative time is taken as none: the step ends at its first frame.
            step.mTimeMs = std::max(0.0f, static_cast<float>(std::atof(AnimatorText(time).c_str())));
            step.mStart = {fraction(stepNode, "initial-pos-x"), fraction(stepNode, "initial-pos-y"),
                           fraction(stepNode, "initial-width"), fraction(stepNode, "initial-height")};
            step.mEnd = {fraction(stepNode, "final-pos-x"), fraction(stepNode, "final-pos-y"),
                         fraction(stepNode, "final-width"), fraction(stepNode, "final-height")};
            if (const auto* easing = stepNode->first_attribute("easing"))
                step.mEasing = GetEasingFromName(AnimatorText(easing));
            if (const auto* toFront = stepNode->first_attribute("to-front"))
                step.mToFront = xml_tools::GetBoolAttribute(toFront, "step");
            if (const auto* image = stepNode->first_attribute("draw-as-image"))
                step.mDrawAsImage = xml_tools::GetBoolAttribute(image, "step");
            steps.push_back(step);
        }
        animator->AddSteps(component, std::move(steps), initStep);
    }
    return animator.release();
}

// Adding a component again replaces its steps but does not listen twice. A negative initial step
// leaves one set earlier as it was.
void MultipleStepComponentAnimator::AddSteps(SmartComponent* inComponent, std::vector<Step> inSteps, int inInitStep)
{
    if (mSteps.count(inComponent) == 0)
        inComponent->AddListener(this);
    mSteps[inComponent] = std::move(inSteps);
    if (inInitStep >= 0)
        mInitSteps[inComponent] = inInitStep;
}

void MultipleStepComponentAnimator::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // The going component is erased before the loop below, which therefore calls RemoveListener on
    // the others only.
    mSteps.erase(inComponent);
    mInitSteps.erase(inComponent);
    mStates.erase(inComponent);
    if (inComponent == mRoot)
    {
        stopTimer();
        for (auto& [component, steps] : mSteps)
            component->RemoveListener(this);
        mSteps.clear();
        mInitSteps.clear();
        mStates.clear();
        mRoot = nullptr;
    }
}

// Gives 0 for an id that has no entry or no controller, so an absent parameter reads as not
// disabled and as the backward position.
float MultipleStepComponentAnimator::ParameterValue(int32_t inParamId)
{
    for (auto& entry : GetEntries())
        if (entry.mParamId == inParamId && entry.mController)
            return std::clamp(entry.mController->GetValue(), 0.0f, 1.0f);
    return 0.0f;
}

void MultipleStepComponentAnimator::UpdateViewFromModel(int32_t inParamId)
{
    // -1 is also the value of an unset mDisableId or mPositionId, so without this test it would
    // match one of them.
    if (inParamId == -1)
        return;
    const float value = ParameterValue(inParamId);
    if (inParamId == mDisableId)
        mDisabled = value > 0.0f;
    else if (inParamId == mPositionId)
    {
        // The position is a switch at one half: going from 0.2 to 0.4 starts nothing, from 0.4 to
        // 0.6 starts a forward run. mFirstChange lets the first value through even when it equals
        // the initial mLastDirection.
        const bool direction = value >= 0.5f;
        if (direction != mLastDirection || mFirstChange)
        {
            mLastDirection = direction;
            mFirstChange = false;
            Start(direction ? 1 : 0);
        }
    }
}

void MultipleStepComponentAnimator::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*)
{
    // Initial steps are placed here rather than in AddSteps because Place needs the root's size.
    // An index beyond the list is ignored.
    for (const auto& [component, index] : mInitSteps)
    {
        const auto& steps = mSteps[component];
        if (index >= 0 && index < static_cast<int>(steps.size()))
            Place(component, steps[static_cast<size_t>(index)].mStart);
    }
    if (mPositionId != -1)
    {
        // The disabled mode is borrowed for this one call, so the components jump to the place the
        // position asks for instead of animating when the GUI appears. In one-way mode a low
        // position moves nothing, and the initial steps above stay in force.
        const bool disabled = mDisabled;
        mDisabled = true;
        UpdateViewFromModel(mPositionId);
        mDisabled = disabled;
    }
}

void MultipleStepComponentAnimator::PlacePixels(SmartComponent* inComponent, int inX, int inY, int inWidth,
                                                int inHeight)
{
    inComponent->setBounds(inX, inY, inWidth, inHeight);
    // The root is given the same bounds, so that what it keeps about its child agrees with where
    // the child now is.
    if (mRoot)
        mRoot->UpdateChildRelativeBounds(inComponent, inX, inY, inWidth, inHeight);
}

// Fractions are taken of the root's present size and truncated to whole pixels: 0.25 of a width of
// 333 gives 83.
void MultipleStepComponentAnimator::Place(SmartComponent* inComponent, const Rect& inFraction)
{
    if (!mRoot)
        return;
    const float width = static_cast<float>(mRoot->getWidth());
    const float height = static_cast<float>(mRoot->getHeight());
    PlacePixels(inComponent, static_cast<int>(inFraction.mX * width), static_cast<int>(inFraction.mY * height),
                static_cast<int>(inFraction.mWidth * width), static_cast<int>(inFraction.mHeight * height));
}

void MultipleStepComponentAnimator::DrawAsImage(SmartComponent* inComponent, bool inOn)
{
    if (inOn)
    {
        // The image is made before the mode is switched on, and below the mode is switched off
        // before the image is released, so the mode is not on without an image.
        inComponent->mSnapshotImage = std::make_shared<juce::Image>(inComponent->CreateSnapshot());
        inComponent->mSnapshotMode = true;
    }
    else
    {
        inComponent->mSnapshotMode = false;
        inComponent->mSnapshotImage.reset();
    }
}

// The first frame is run directly rather than one interval later. In disabled mode that call is
// also what sends the "not running" and "ended" signals.
void MultipleStepComponentAnimator::Start(int inDirection)
{
    stopTimer();
    for (auto& [component, steps] : mSteps)
        PrepareComponent(component, inDirection);
    mDirectionSignal(inDirection);
    timerCallback();
}

void MultipleStepComponentAnimator::PrepareComponent(SmartComponent* inComponent, int inDirection)
{
    // This comes before the disabled case, so one-way mode also blocks a jump back. A forward run
    // under way simply goes on.
    if (mOneWay && inDirection == 0)
        return;
    const auto& steps = mSteps[inComponent];
    if (steps.empty())
        return;
    if (mDisabled)
    {
        // Only the outer ends matter for a jump: the end of the last step forward, the start of
        // the first step backward. The steps between are skipped.
        const Step& step = inDirection != 0 ? steps.back() : steps.front();
        if (step.mToFront)
            inComponent->toFront(false);
        Place(inComponent, inDirection != 0 ? step.mEnd : step.mStart);
        return;
    }
    const auto found = mStates.find(inComponent);
    if (found == mStates.end())
    {
        if (steps.front().mDrawAsImage)
            DrawAsImage(inComponent, true);
        // The index given lies just outside the list, so that the step SetupStep moves on to is
        // the first one: -1 leads to 0 forward, and 3 leads to 2 backward in a list of three.
        SetupStep(inComponent, inDirection, inDirection != 0 ? -1 : static_cast<int>(steps.size()));
        return;
    }
    State& state = found->second;
    // A component that has played its last step while others still run keeps its entry and stays
    // where it is.
    if (!state.mRunning)
        return;
    // A running step turns round, whichever direction was asked for. With 100 of 300 ms played,
    // the ends are swapped and the elapsed time becomes 200, so on a linear curve the component
    // goes back from the same place. The maximum keeps a frame that overran the step from giving a
    // negative time.
    state.mDirection = state.mDirection != 0 ? 0 : 1;
    std::swap(state.mFrom, state.mTo);
    state.mElapsedMs = std::max(0.0, static_cast<double>(state.mTimeMs) - state.mElapsedMs);
}

// Moves on from inIndex by one step in the given direction. Past either end, or without a root,
// the component is marked as finished instead.
void MultipleStepComponentAnimator::SetupStep(SmartComponent* inComponent, int inDirection, int inIndex)
{
    const auto& steps = mSteps[inComponent];
    const int next = inDirection != 0 ? inIndex + 1 : inIndex - 1;
    // In timerCallback this entry already exists, so the lookup adds nothing to the map being
    // walked.
    State& state = mStates[inComponent];
    if (next >= 0 && next < static_cast<int>(steps.size()) && mRoot)
    {
        const Step& step = steps[static_cast<size_t>(next)];
        const float width = static_cast<float>(mRoot->getWidth());
        const float height = static_cast<float>(mRoot->getHeight());
        const auto pixels = [&](const Rect& inRect) {
            return Rect{inRect.mX * width, inRect.mY * height, inRect.mWidth * width, inRect.mHeight * height};
        };
        // A fresh state clears the last frame time, so the new step begins at 0 ms and time left
        // over from the step before is not carried into it.
        state = State();
        state.mIndex = next;
        state.mDirection = inDirection;
        // Backward play runs the same step from its end to its start. The pixels are worked out
        // here once, so a root resized during a step takes effect from the next step on.
        state.mFrom = pixels(inDirection != 0 ? step.mStart : step.mEnd);
        state.mTo = pixels(inDirection != 0 ? step.mEnd : step.mStart);
        state.mTimeMs = step.mTimeMs;
        state.mEasing = step.mEasing;
        state.mRunning = true;
        if (step.mToFront)
            inComponent->toFront(false);
        return;
    }
    state = State();
    // The entry stays in the map, not running, because timerCallback may be walking it. It is
    // cleared there once no component runs.
    state.mIndex = next;
    state.mDirection = inDirection;
    // The first step alone decides on image drawing for the whole run, in both directions, as it
    // does when the run begins.
    if (!steps.empty() && steps.front().mDrawAsImage)
        DrawAsImage(inComponent, false);
}

int MultipleStepComponentAnimator::Interpolate(double inElapsedMs, float inTimeMs, int inFrom, int inTo,
                                               EasingType inEasing)
{
    const double progress = inTimeMs > 0.0f ? std::min(1.0, inElapsedMs / inTimeMs) : 1.0;
    // From 100 to 200 with 10 of 40 ms played on a linear curve this gives 125, and from 200 to
    // 100 it gives 175. The last line limits by the sign of the move, since the target is the
    // upper bound in one case and the lower in the other.
    const int value =
        static_cast<int>(ApplyEasing(static_cast<float>(progress), inEasing) * static_cast<float>(inTo - inFrom) +
                         static_cast<float>(inFrom));
    return inTo >= inFrom ? std::min(value, inTo) : std::max(value, inTo);
}

void MultipleStepComponentAnimator::timerCallback()
{
    try
    {
        if (mDisabled)
        {
            stopTimer();
            mIsRunning(0);
            mEnded();
            return;
        }
        // Nothing was started, for example a backward run in one-way mode, so no signal is sent.
        if (mStates.empty())
            return;
        const int64_t now = mClock();
        for (auto& [component, state] : mStates)
        {
            if (!state.mRunning)
                continue;
            // 0 marks a step that has had no frame yet. Its first frame adds no time and draws the
            // starting place.
            if (state.mLastFrameTime == 0)
                state.mLastFrameTime = now;
            // The clock counts nanoseconds, and whole milliseconds are added: 40,700,000 adds 40.
            state.mElapsedMs += static_cast<double>((now - state.mLastFrameTime) / 1000000);
            state.mLastFrameTime = now;
            if (state.mFrom.mX != state.mTo.mX || state.mFrom.mY != state.mTo.mY)
            {
                // A named reference: a lambda may not capture a structured binding in C++17.
                const auto& moving = state;
                const auto at = [&moving](float inFrom, float inTo) {
                    return Interpolate(moving.mElapsedMs, moving.mTimeMs, static_cast<int>(inFrom),
                                       static_cast<int>(inTo), moving.mEasing);
                };
                PlacePixels(component, at(state.mFrom.mX, state.mTo.mX), at(state.mFrom.mY, state.mTo.mY),
                            at(state.mFrom.mWidth, state.mTo.mWidth), at(state.mFrom.mHeight, state.mTo.mHeight));
                component->repaint();
            }
            // The time has to be passed, not just reached, so a step at exactly its full time is
            // drawn at its target and ends on the next frame.
            if (state.mElapsedMs > state.mTimeMs || state.mTimeMs <= 0.0f)
                SetupStep(component, state.mDirection, state.mIndex);
            // This may restart the timer for a component that has just finished. The test after
            // the loop comes later and stops it again when nothing runs.
            startTimer(kFrameIntervalMs);
            mIsRunning(1);
        }
        if (std::none_of(mStates.begin(), mStates.end(), [](const auto& inEntry) { return inEntry.second.mRunning; }))
        {
            // The states are emptied before the signals go out, so a start that follows finds no
            // entry and begins a new run.
            mStates.clear();
            stopTimer();
            mIsRunning(0);
            mEnded();
        }
    }
    catch (const std::exception& inError)
    {
        // An exception must not leave the timer callback. The run is dropped, and the components
        // stay where the last frame put them.
        stopTimer();
        mStates.clear();
        NLOG("gui", kLogError, NLOG_LOCATION, inError.what());
    }
}

} // namespace Norvane::JuceNorvaneLib
