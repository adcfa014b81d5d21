/*
 * Plays a frame-by-frame effect, made of opacity, a series of images or both, when a component is
 * shown, hidden or toggled. Create checks the attributes and loads the images, and the constructor
 * registers the animation as a listener of the component. A visibility change is first put to
 * canSmartComponentChangeVisibility, which lets it pass, refuses it or starts the frames through
 * OnVisibilityChanged. Each frame runs in timerCallback, which restarts the timer until the steps
 * are used up and then applies a delayed hide. The component may be deleted first, after which
 * mComponent is null.
 */
#include "GUIActions/layout/Animation.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/Button.h"
#include "xml_tools.h"

#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using DeclarativeUI::SmartComponent;

namespace {

std::string AnimationText(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

} // namespace

// Throws when time-ms, nb-step or type is missing, or when the timing is out of range. The type
// itself is checked in Create.
AnimationAttributes Animation::GetAnimationAttributes(rapidxml::xml_node<char>* inElement,
                                                      DeclarativeUI::UIBuilderContext& ioContext)
{
    constexpr const char* kLocation = "Norvane::JuceNorvaneLib::Animation::GetAnimationAttributes";
    AnimationAttributes result;
    const auto required = [&](const char* inName) {
        const auto* attribute = inElement->first_attribute(inName);
        xml_tools::CheckRequiredAttribute(attribute, kLocation, __LINE__, inName);
        return AnimationText(attribute);
    };
    const auto flag = [&](const char* inName) {
        const auto* attribute = inElement->first_attribute(inName);
        return attribute && xml_tools::GetBoolAttribute(attribute, "animation");
    };
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    // An animation of at most a minute, in at most a count's frames.
    result.mTimeMs = Utils::ReadIntInRange("time-ms", required("time-ms"), ioContext, -60000, 60000);
    result.mStepCount = Utils::ReadIntInRange("nb-step", required("nb-step"), ioContext, 0,
                                              static_cast<int32_t>(Utils::kMaxCount));
    result.mType = required("type");
    // The frame interval and the opacity ramp divide by nb-step - 1.
    if (result.mStepCount < 2 || result.mTimeMs < 0)
        throw CException("An animation needs a time-ms of 0 or more and an nb-step of 2 or more", kLocation, __LINE__);
    if (const auto* path = inElement->first_attribute("img-path"))
        result.mImagePath = ::ApplyStringConstants(AnimationText(path), ioContext.mStringConstants);
    // The extension is written without its dot: "png" becomes ".png".
    if (const auto* extension = inElement->first_attribute("img-ext"))
        result.mImageExtension = "." + AnimationText(extension);
    result.mReverse = flag("reverse");
    if (inElement->first_attribute("alpha-fading"))
    {
        flag("alpha-fading");
        // The type "show" fades in from 0 to 1; other types fade out from 1 to 0.
        result.mAlphaBegin = result.mType == "show" ? 0.0f : 1.0f;
        result.mAlphaEnd = result.mType == "show" ? 1.0f : 0.0f;
    }
    // Read after alpha-fading so that explicit ends override the ones it sets.
    if (const auto* begin = inElement->first_attribute("alpha-begin"))
        result.mAlphaBegin = static_cast<float>(Utils::ReadNumberInRange(*begin, ioContext, 0.0, 1.0));
    if (const auto* end = inElement->first_attribute("alpha-end"))
        result.mAlphaEnd = static_cast<float>(Utils::ReadNumberInRange(*end, ioContext, 0.0, 1.0));
    result.mDrawAsImage = flag("draw-as-image");
    if (const auto* easing = inElement->first_attribute("easing"))
        result.mEasing = GetEasingFromName(AnimationText(easing));
    result.mTrigOnSignal = flag("trig-on-signal");
    result.mTrigEvenOnFirstTime = flag("trig-even-on-first-time");
    result.mLoop = flag("loop");
    result.mRealTime = flag("real-time");
    return result;
}

Animation* Animation::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                             DeclarativeUI::UIBuilderContext& ioContext, SmartComponent* inComponent)
{
    constexpr const char* kLocation = "Norvane::JuceNorvaneLib::Animation::Create";
    AnimationAttributes attributes = GetAnimationAttributes(inElement, ioContext);
    if (!inComponent)
        throw CException("No component for animation " + inTitle, kLocation, __LINE__);
    if (attributes.mType == "on" || attributes.mType == "off")
    {
        // The types "on" and "off" follow the toggle state, which onSmartComponentToggled reads
        // from a Button.
        if (!dynamic_cast<Button*>(inComponent))
            throw CException(inTitle + " should be a button to have access to type on or off", kLocation, __LINE__);
    }
    else if (attributes.mType != "show" && attributes.mType != "hide")
        throw CException("Type not known for animation " + inTitle + ". Enabled are show or hide", kLocation,
                         __LINE__);
    if (!attributes.mImagePath.empty())
        for (int i = 1; i <= attributes.mStepCount; ++i)
        {
            // Files are numbered from 1 and keys from 0, as the steps are. With 5 steps in
            // reverse, file 5 is stored under key 0 and file 1 under key 4.
            const int number = attributes.mReverse ? attributes.mStepCount - i + 1 : i;
            const std::string path = attributes.mImagePath + std::to_string(number) + attributes.mImageExtension;
            if (!inComponent->AddImage(inTitle + "img-path" + std::to_string(i - 1), path, false))
                throw CException("Can't find image " + path + " for animation. ",
                                 "Norvane::JuceNorvaneLib::Animation::GetAnimationAttributes", __LINE__);
        }
    // Created only after all images have loaded, so a failure above leaves no listener on the
    // component. The caller receives a raw pointer.
    return new Animation(inTitle, inComponent, std::move(attributes));
}

Animation::Animation(const std::string& inTitle, SmartComponent* inComponent, AnimationAttributes inAttributes)
    : ISmartComponentListener(inTitle)
    , mComponent(inComponent)
    , mAttributes(std::move(inAttributes))
    , mVisibility(inComponent ? inComponent->isVisible() : true)
    , mClock(DefaultAnimationClock())
{
    if (mComponent)
        mComponent->AddListener(this);
    Signals::RegisterSignal("AnimationStarted", &mStarted);
    Signals::RegisterSignal("AnimationEnded", &mEnded);
    Signals::RegisterSignal("AnimationLastStep", &mLastStep);
    // The slot plays the change that canSmartComponentChangeVisibility left in mPendingVisibility.
    // It does nothing unless trig-on-signal is set.
    Slots::RegisterSlot("TrigAnimation", std::function<void()>([this]() {
                            if (mComponent && mAttributes.mTrigOnSignal)
                                OnVisibilityChanged(mPendingVisibility);
                        }));
}

// The timer and the slots both call back into this object, so they are cut off before its members
// go. The component is null if it was deleted first, and then there is no listener to remove.
Animation::~Animation()
{
    stopTimer();
    ExpireSlotConnections();
    if (mComponent)
        mComponent->RemoveListener(this);
}

// Rewinds to the first step and leaves the timer stopped; the callers that play frames then call
// timerCallback, which starts it again.
void Animation::StartFrames()
{
    mCurrentStep = 0;
    mStartTime = mClock();
    stopTimer();
}

// Returns whether the caller may apply the change now. False means that it is dealt with here: for
// "show" the component is already visible, and for "hide" it stays visible until the last frame
// has been drawn.
bool Animation::OnVisibilityChanged(bool inVisible)
{
    if (!mComponent)
        return true;
    // Fetched before StartFrames reads the clock, so the time this takes does not count as
    // animation time.
    for (int i = 0; !mAttributes.mImagePath.empty() && i < mAttributes.mStepCount; ++i)
        mComponent->GetImage(FrameKey(i), 0);
    mVisibility = inVisible;
    NLOG("gui", kLogNotice, "I'm visible ", inVisible ? 1 : 0, " :", mComponent->getName().toStdString(),
         " for animation ", mName);
    StartFrames();
    if (inVisible)
    {
        // Shown before the first frame, which could not be seen otherwise.
        mComponent->juce::Component::setVisible(true);
        // The type "hide" has nothing to play when showing and lets the change pass; "on" and
        // "off" return false.
        if (mAttributes.mType != "show")
            return mAttributes.mType == "hide";
    }
    else if (mAttributes.mType != "hide")
        return true;
    if (mAttributes.mDrawAsImage)
    {
        // Taken after the component was made visible; the snapshot stays in use until
        // timerCallback ends the animation.
        mComponent->mSnapshotImage = std::make_shared<juce::Image>(mComponent->CreateSnapshot());
        mComponent->mSnapshotMode = true;
    }
    mStarted();
    // Draws the first frame at once instead of waiting for an interval.
    timerCallback();
    return false;
}

bool Animation::canSmartComponentChangeVisibility(SmartComponent*, bool inVisible)
{
    if (!mComponent)
        return true;
    // The first query sets the starting state and passes without animation, unless
    // trig-even-on-first-time is set.
    if (!mQueried && !mAttributes.mTrigEvenOnFirstTime)
    {
        mQueried = true;
        mVisibility = inVisible;
        return true;
    }
    mQueried = true;
    // Asking for the current state is refused, so it does not restart the frames.
    if (inVisible == mVisibility)
        return false;
    bool allowed = false;
    if (!mAttributes.mTrigOnSignal)
        allowed = OnVisibilityChanged(inVisible);
    else
    {
        // The frames wait for TrigAnimation. Only the direction that this type does not animate
        // passes at once: showing for "hide", hiding for "show".
        mPendingVisibility = inVisible;
        allowed = (inVisible && mAttributes.mType == "hide") || (!inVisible && mAttributes.mType == "show");
    }
    // A refused change leaves mVisibility as it is here; when frames were started,
    // OnVisibilityChanged has already set it.
    if (allowed)
        mVisibility = inVisible;
    return allowed;
}

void Animation::onSmartComponentToggled(SmartComponent* inComponent)
{
    auto* button = dynamic_cast<Button*>(inComponent);
    if (!mComponent || !button)
        return;
    // Plays only when the new state matches the type; the visibility is left alone.
    if ((button->GetToggleState() && mAttributes.mType == "on") || (!button->GetToggleState() && mAttributes.mType == "off"))
    {
        StartFrames();
        timerCallback();
    }
}

void Animation::onSmartComponentDeleted(SmartComponent* inComponent)
{
    if (inComponent != mComponent)
        return;
    // Clearing the pointer keeps the timer and the destructor from using a component that is gone.
    stopTimer();
    mComponent = nullptr;
}

void Animation::timerCallback()
{
    try
    {
        if (!mComponent)
        {
            stopTimer();
            return;
        }
        const int count = mAttributes.mStepCount;
        int step = mCurrentStep;
        if (mAttributes.mRealTime)
        {
            const int64_t elapsedMs = (mClock() - mStartTime) / 1000000;
            // Derives the step from the time passed, so late frames skip steps instead of
            // stretching the animation. With 10 steps in 500 ms, 120 ms gives 120 * 10 / 500 = 2.
            // A time of 0 goes straight to the end.
            step = mAttributes.mTimeMs > 0 ? static_cast<int>(elapsedMs * count / mAttributes.mTimeMs) : count;
            mCurrentStep = step;
        }
        if (step >= 0 && step < count)
        {
            if (step == count - 1)
                mLastStep();
            // A negative end means no fade. Dividing by count - 1 makes the last step reach the
            // end value: 5 steps from 0 to 1 give 0, 0.25, 0.5, 0.75 and 1 before easing.
            if (mAttributes.mAlphaBegin >= 0.0f && mAttributes.mAlphaEnd >= 0.0f)
                mComponent->setAlpha(ApplyEasing(mAttributes.mAlphaBegin + (mAttributes.mAlphaEnd - mAttributes.mAlphaBegin) *
                                                                             static_cast<float>(step) /
                                                                             static_cast<float>(count - 1),
                                                 mAttributes.mEasing));
            if (!mAttributes.mImagePath.empty() && !mAttributes.mDrawAsImage)
                mComponent->SetReplacementImage(std::make_shared<juce::Image>(mComponent->GetImage(FrameKey(step), 0)));
            mComponent->repaint();
            ++mCurrentStep;
            // 5 steps in 400 ms have 4 gaps of 100 ms. The interval is kept at 1 ms or more when
            // the division gives 0.
            startTimer(std::max(1, mAttributes.mTimeMs / (count - 1)));
            return;
        }
        mEnded();
        mCurrentStep = -1;
        if (mAttributes.mDrawAsImage)
        {
            mComponent->mSnapshotMode = false;
            mComponent->mSnapshotImage.reset();
        }
        stopTimer();
        // Carries out the hide that OnVisibilityChanged held back. The qualified call bypasses any
        // override of setVisible.
        if (!mVisibility)
            mComponent->juce::Component::setVisible(false);
        if (mAttributes.mLoop && (mAttributes.mType == "show" || mAttributes.mType == "hide"))
            OnVisibilityChanged(mVisibility);
        else
        {
            // Without a loop, the last frame's image is dropped so that the component draws its
            // own content again.
            mComponent->SetReplacementImage(nullptr);
            mComponent->repaint();
        }
    }
    catch (const std::exception& inError)
    {
        stopTimer();
        NLOG("gui", kLogError, NLOG_LOCATION, inError.what());
    }
}

} // namespace Norvane::JuceNorvaneLib
