/*
 * Turns the bound parameter's value into a level and an optional peak, which Paint hands to the
 * images. Create reads the settings and converts times to 40 ms ticks. Both model reports and
 * timer ticks lead to UpdateLevels; for a ticking meter, Step records when the last one ran so
 * that the two sources don't add up. UpdateLevels moves the level, the peak and their countdowns
 * in a fixed order, because later stages use what earlier ones left in mStep and mLevel. The timer
 * stops at rest or when hidden, and ResumeTicking starts it again.
 */
#include "widgets/meters/VuMeter.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/mapping/Mapping.h"
#include "widgets/BoundController.h"
#include "widgets/IVuMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

VuMeter::VuMeter(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

VuMeter::~VuMeter()
{
    // The timer is stopped while the object is still whole, so no tick can reach members that are
    // being destroyed.
    stopTimer();
    ExpireSlotConnections();
}

VuMeter* VuMeter::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    auto boolean = [&](const char* inName, bool inDefault) {
        return GetBoolAttribute(inName, inNode, style, inDefault, ioContext);
    };
    // Numbers are expressions over the constants, truncated.
    auto number = [&](const char* inName, int32_t inDefault) {
        return GetIntInRange(inName, inNode, style, inDefault, ioContext, -static_cast<int32_t>(kMaxMagnitude),
                             static_cast<int32_t>(kMaxMagnitude));
    };
    auto text = [&](const char* inName) {
        return GetStringAttribute(inName, inNode, style, std::string(), ioContext.mStringConstants);
    };

    const bool vertical = !boolean("horizontal", false);
    const bool invert = boolean("invert", false);
    const bool goBackToZero = boolean("go-back-to-zero", true);
    // Integer division drops the rest: 400 ms gives 10 ticks, 100 ms gives 2, and less than 40 ms
    // gives 0, which UpdateLevels treats as a fall without intermediate steps.
    const int32_t zeroTicks = number("time-to-zero", 400) / kTickMs;
    // What counts here is the presence of the attribute, on the element or its style, not its
    // value. Without it the cursor size and hold time below keep their defaults even if they are
    // written in the XML.
    const bool showPeakGiven = GetAttribute("show-peak", inNode, style) != nullptr;
    const bool showPeak = boolean("show-peak", false);
    const int32_t cursorSize = showPeakGiven ? number("peak-cursor-size", 3) : 3;
    const int32_t holdTicks = (showPeakGiven ? number("time-show-peak", 400) : 400) / kTickMs;
    const bool useParamMapping = boolean("use-param-mapping", false);
    const std::string fg = text("fg-image");
    const int32_t count = number("image-nb", fg.empty() ? 0 : 1);
    const std::string peak = text("peak-image");
    const int32_t overlap = number("peak-image-overlap", 0);

    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // The unique_ptr owns the meter until release, so an exception while the images load does not
    // leak it.
    auto meter = std::make_unique<VuMeter>(inName, ioContext.mGenerator, parameters.mId);
    meter->mVertical = vertical;
    meter->mInvert = invert;
    meter->mGoBackToZero = goBackToZero;
    meter->mZeroTicks = zeroTicks;
    meter->mShowPeak = showPeak;
    meter->mPeakCursorSize = cursorSize;
    meter->mHoldTicks = holdTicks;
    meter->mUseParamMapping = useParamMapping;
    if (goBackToZero || showPeak)
        meter->StartTicking();
    // Must come after mVertical is set, since LoadImages passes the orientation on to the images.
    meter->LoadImages(fg, count, peak, overlap);
    return meter.release();
}

void VuMeter::LoadImages(const std::string& inFgPath, int32_t inCount, const std::string& inPeakPath,
                         int32_t inOverlap)
{
    mImages.LoadImages(*this, inFgPath, inCount, inPeakPath, inOverlap, mVertical);
}

void VuMeter::UpdateAfterChildrenLoading()
{
    // The cursor size becomes a fraction of the length along the meter's axis: 3 pixels on a 150
    // pixel meter give 0.02. A meter without length keeps the previous fraction.
    const int length = mVertical ? getHeight() : getWidth();
    if (length > 0)
        mRelativePeakCursorSize = static_cast<float>(mPeakCursorSize) / static_cast<float>(length);
}

void VuMeter::UpdateRelativeChildBounds()
{
    // The peak frames follow the image cache's scale; the children keep their bounds.
    mImages.RefreshPeakFrameImages(*this);
}

float VuMeter::MapWithParamMapping(float inValue)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return 0.0f;
    const MappingTools::Mapping own = controller->GetMapping();
    // The general rule over the range and curve, whatever kind the parameter's mapping is.
    const MappingTools::Mapping plain(own.mMin, own.mMax, own.mCurve, own.mFlipped, own.mPrecision,
                                      own.mPrecisionFinetune);
    const float width = plain.mMax - plain.mMin;
    // An empty range gives 0 instead of a division by zero.
    return width != 0.0f ? plain.MappingTools::Mapping::NormalizedToPlain(inValue) / width : 0.0f;
}

float VuMeter::MapValue(float inValue)
{
    return mUseParamMapping ? MapWithParamMapping(inValue) : IVuMeter::MapPpm(inValue);
}

float VuMeter::CurrentPosition()
{
    IParameterController* controller = FindDefaultController(*this);
    return controller ? MapValue(controller->GetValue()) : 0.0f;
}

void VuMeter::UpdateViewFromModel(int32_t /*inParamId*/)
{
    // The target is taken from each report even if no step follows, so the next tick already
    // smooths towards the newest value.
    if (mShowPeak)
        mTarget = CurrentPosition();
    // The ballistics advance with the time that passed, not with the reports: the timer steps, and
    // a report steps only when no step came for two ticks (the meter at rest, or its timer held
    // up). Reports come every 20 ms; a step each besides the timer's would make the meter fall
    // several times too fast.
    if (!mTicks || Step(2.0 * kTickMs))
        UpdateLevels();
    // Needed after a rest: timerCallback may have stopped the timer, and the fall of a new level
    // depends on further ticks.
    ResumeTicking();
}

bool VuMeter::Step(double inMinimumMs)
{
    const double now = mClock ? mClock() : juce::Time::getMillisecondCounterHiRes();
    // mSteppedOnce lets the first step through, as mLastStepMs holds no real time yet. A refused
    // step leaves mLastStepMs alone, so frequent reports can't keep postponing the next one.
    if (mSteppedOnce && now - mLastStepMs < inMinimumMs)
        return false;
    mSteppedOnce = true;
    mLastStepMs = now;
    return true;
}

void VuMeter::StartTicking()
{
    mTicks = true;
    ResumeTicking();
}

void VuMeter::ResumeTicking()
{
    // A running timer must not be started again: that restarts its interval, and reports every 20
    // ms would keep a 40 ms timer from firing.
    if (mTicks && !mHidden && !isTimerRunning())
        startTimer(kTickMs);
}

void VuMeter::NotifyVisibilityChanged(bool inShowing)
{
    // Set before anything else, because ResumeTicking tests it; reports that arrive while hidden
    // then leave the timer stopped.
    mHidden = !inShowing;
    if (mHidden)
        stopTimer();
    else
        ResumeTicking();
    SmartComponent::NotifyVisibilityChanged(inShowing);
}

void VuMeter::timerCallback()
{
    Guard("timerCallback", [this] {
        const float level = mLevel;
        const float peak = mPeak;
        const float target = mTarget;
        const int32_t levelFrame = mLevelFrame;
        const int32_t peakFrame = mPeakFrame;
        // The result is ignored, as a tick steps in any case. The call notes the time, which holds
        // back steps by reports for the next 80 ms.
        Step(0.0);
        UpdateLevels();
        // A step that moved nothing, with no fall of the level counting down and the peak gone or
        // resting on the level, is followed only by the same: the next report starts the steps
        // again.
        if (mLevel == level && mPeak == peak && mTarget == target && mLevelFrame == levelFrame &&
            mPeakFrame == peakFrame && mLevelCountdown < 0 && (mPeakCountdown < 0 || mPeak == mLevel))
            stopTimer();
    });
}

void VuMeter::RepaintIfShowing()
{
    if (isShowing())
        repaint();
}

// Advances the ballistics by one tick. mStep is shared: stage 3 sets it from the distance between
// peak and level, a rise in stage 5 replaces it, and stages 5 and 7 subtract it, so the stages
// can't be reordered freely.
void VuMeter::UpdateLevels()
{
    const int32_t n = mImages.mCount;
    const int32_t Z = mZeroTicks;

    // 1. Smoothing towards the target while the peak is shown.
    const float old = mLevel;
    // A rise is taken at once, a fall covers a fifth of the gap per step: from 1.0 towards 0.5 the
    // level goes to 0.9, then 0.82.
    if (mShowPeak)
        mLevel = mLevel > mTarget ? mLevel + 0.2f * (mTarget - mLevel) : mTarget;

    // 2. The level's strip frame.
    const int32_t frame = n > 0 ? MeterImages::StepOf(n, mLevel) + 1 : 1;
    if (n > 1 && frame != mLevelFrame)
    {
        mLevelFrame = frame;
        RepaintIfShowing();
    }
    else if (n <= 1 && std::abs(old - mLevel) > 0.00001f)
        RepaintIfShowing();

    // 3. Peak capture and the step of the fall.
    if (mShowPeak)
    {
        if (mLevel > mPeak)
        {
            mPeak = std::clamp(mLevel, 0.0f, 1.0f);
            mPeakFrame = n > 0 ? MeterImages::StepOf(n, mPeak) - 1 : -1;
            // The hold comes first, then the fall: with 10 ticks each the count starts at 20, and
            // stage 7 leaves the peak alone until it is down to 10.
            mPeakCountdown = mHoldTicks + Z;
        }
        // Dividing by the ticks left lands the peak on the level at the end, even if the level
        // moves meanwhile: with 5 ticks left it covers a fifth of the gap. Once the peak has no
        // ticks left the step is infinite, and a level still falling drops to 0 in stage 5.
        if (Z <= 0)
            mStep = mPeak - mLevel;
        else if (mPeakCountdown > 0)
            mStep = (mPeak - mLevel) / static_cast<float>(std::min(mPeakCountdown, Z));
        else
            mStep = std::numeric_limits<float>::infinity();
    }

    // 4.
    --mLevelCountdown;
    --mPeakCountdown;
    const float old2 = mLevel;
    const float m = CurrentPosition();

    // 5. The fall to zero after each rise.
    bool changed = true;
    if (mGoBackToZero)
    {
        bool subtract = false;
        if (m > mLevel)
        {
            mLevel = m;
            mLevelCountdown = Z;
            // Without a shown peak, a rise to 0.5 with 10 ticks gives steps of 0.05, the first
            // taken in this same call, so the level shows 0.45.
            mStep = m / static_cast<float>(std::max(Z, 1));
            subtract = Z >= 0;
            changed = subtract;
        }
        else if (mLevelCountdown >= 0)
            subtract = true;
        else
            changed = false;
        if (subtract)
        {
            mLevel -= mStep;
            // The negated test also catches NaN. The countdown of -1 ends the fall, which
            // timerCallback needs to see before it can stop the timer.
            if (!(mLevel >= 0.0f))
            {
                mLevel = 0.0f;
                mLevelCountdown = -1;
            }
        }
    }
    else
        mLevel = m;

    // 6.
    if (changed && std::abs(old2 - mLevel) > 0.00001f)
        RepaintIfShowing();

    // 7. The peak's fall towards the level.
    if (mShowPeak && mPeakCountdown >= 0 && mPeakCountdown <= Z)
    {
        const float oldPeak = mPeak;
        mPeak -= mStep;
        if (!(mPeak > 0.0f))
        {
            mPeak = 0.0f;
            mPeakCountdown = -1;
        }
        else if (mPeakCountdown == 0)
        {
            // The peak has arrived at the level. A count of 1 is back at 0 in the next step, so
            // from here on the peak closes the whole gap each time and follows the level.
            mPeakCountdown = 1;
            mStep = (mPeak - mLevel) / static_cast<float>(std::max(Z, 1));
        }
        const int32_t peakFrame = n > 0 ? MeterImages::StepOf(n, mPeak) - 1 : -1;
        if (n > 1 && peakFrame != mPeakFrame)
        {
            mPeakFrame = peakFrame;
            RepaintIfShowing();
        }
        else if (n <= 1 && std::abs(oldPeak - mPeak) > 0.00001f)
            RepaintIfShowing();
    }
}

void VuMeter::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void VuMeter::Paint(juce::Graphics& g)
{
    mImages.Paint(*this, g, {mLevel, mPeak, mLevelFrame, mPeakFrame, mShowPeak,
                             mVertical, mInvert, mRelativePeakCursorSize, true});
}

} // namespace Norvane::JuceNorvaneLib
