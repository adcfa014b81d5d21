/*
 * Turns a parameter value into a meter level and an optional peak mark that fall back gradually.
 * UpdateViewFromModel maps the value into mTarget; UpdateLevels then moves mLevel and mPeak
 * towards it, directly when there are no ballistics, otherwise on timer ticks. The timer stops
 * itself at rest and is restarted by the next value that differs. InitFromXml must run before
 * UpdateAfterChildrenLoading, which derives mBallistics from its settings.
 */
#include "widgets/IVuMeter.h"

#include "widgets/BoundController.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "math/mapping/Mapping.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

IVuMeter::IVuMeter(const std::string& inName, IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
}

IVuMeter::~IVuMeter()
{
    stopTimer();
    ExpireSlotConnections();
}

void IVuMeter::InitFromXml(rapidxml::xml_node<char>* inNode, UIBuilderContext& ioContext)
{
    using namespace UIBuilderUtils;
    XmlNode* style = GetPredefinedStyleNode(inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles,
                                            ioContext.mStringConstants);
    mVertical = !GetBoolAttribute("horizontal", inNode, style, false, ioContext);
    // Milliseconds become whole ticks at 0.025 per millisecond: 400 gives 10, and anything under
    // 40 gives 0, which means an immediate drop.
    mReleaseSteps = static_cast<int32_t>(GetBoundedDoubleAttribute("release-time", inNode, style, 400.0, ioContext) * 0.025);
    mPeakHoldSteps =
        static_cast<int32_t>(GetBoundedDoubleAttribute("peak-hold-time", inNode, style, 400.0, ioContext) * 0.025);
    mPeakCursorSize = static_cast<int32_t>(GetBoundedDoubleAttribute("peak-cursor-size", inNode, style, 0.0, ioContext));
    mInvert = GetBoolAttribute("invert", inNode, style, false, ioContext);
    const std::string mapping = GetStringAttribute("vu-mapping", inNode, style, "ppm", ioContext.mStringConstants);
    if (mapping == "ppm")
        mMappingKind = 0;
    else if (mapping == "param")
        mMappingKind = 1;
    else
        NTHROW("vu-mapping" + std::string("argument for component ") + GetName() + "is not a valid vu-meter mapping.");
    mPeakShown = mPeakHoldSteps > 0 && mPeakCursorSize > 0;
}

float IVuMeter::MapPpm(float x)
{
    // The negated test also sends a value that is not a number to 0.
    if (!(x > 0.00031622776f))
        return 0.0f;
    const float l = std::log10(x);
    if (x > 0.1f)
        return 0.5f * l + 1.0f;
    // The segments meet at their limits, so the level does not jump: at x = 0.1 the logarithm is
    // -1, and both 0.5 x -1 + 1 and 0.4 x -1 + 0.9 give 0.5.
    if (x > 0.031622775f)
        return 0.4f * l + 0.9f;
    if (x > 0.01f)
        return 0.3f * l + 0.75f;
    if (x > 0.0031622776f)
        return 0.15f * l + 0.45f;
    if (x > 0.001f)
        return 0.05f * l + 0.2f;
    return 0.1f * l + 0.35f;
}

float IVuMeter::MapValue(float inValue)
{
    if (mMappingKind == 0)
        return MapPpm(inValue);
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return 0.0f;
    const Norvane::MappingTools::Mapping mapping = controller->GetMapping();
    const float width = mapping.mMax - mapping.mMin;
    return width != 0.0f ? mapping.NormalizedToPlain(inValue) / width : 0.0f;
}

void IVuMeter::UpdateAfterChildrenLoading()
{
    const int length = mVertical ? getHeight() : getWidth();
    if (length > 0)
        mRelativePeakCursorSize = static_cast<float>(mPeakCursorSize) / static_cast<float>(length);
    mBallistics = mReleaseSteps > 0 || mPeakShown;
    if (mBallistics)
        startTimer(kTickMs);
}

void IVuMeter::UpdateViewFromModel(int32_t /*inParamId*/)
{
    IParameterController* controller = FindDefaultController(*this);
    if (!controller)
        return;
    mTarget = MapValue(controller->GetValue());
    if (!mBallistics)
        UpdateLevels();
    else if (!isTimerRunning() && !AtRest())
        startTimer(kTickMs);
}

void IVuMeter::timerCallback()
{
    Guard("timerCallback", [this] {
        UpdateLevels();
        if (AtRest())
            stopTimer();
    });
}

bool IVuMeter::AtRest() const
{
    // Exact float comparison works because Fall and UpdateLevels end by assigning mTarget itself.
    // The countdown must be full again too, so one more tick follows after the peak has landed.
    return mLevel == mTarget && (!mPeakShown || (mPeak == mTarget && mHoldCountdown == mPeakHoldSteps));
}

float IVuMeter::Fall(float inValue) const
{
    // With 10 release steps each tick takes off 0.1: from 0.75 towards 0.6 the level goes to 0.65,
    // then lands on 0.6 since 0.55 would undershoot.
    const float c = inValue - 1.0f / static_cast<float>(mReleaseSteps);
    return c >= mTarget ? std::min(c, 1.0f) : mTarget;
}

void IVuMeter::UpdateLevels()
{
    const float old = mLevel;
    mLevel = mLevel > mTarget && mReleaseSteps > 0 ? Fall(mLevel) : mTarget;
    OnLevelChanged();
    if (isShowing() && NeedsRepaint(old, mLevel, false))
        repaint();
    if (!mPeakShown)
        return;
    const float oldPeak = mPeak;
    if (mPeak > mTarget)
    {
        // The peak stays put while the countdown runs and falls only on the ticks after it reaches
        // 0.
        if (mHoldCountdown > 0)
            --mHoldCountdown;
        else
            mPeak = mReleaseSteps > 0 ? Fall(mPeak) : mTarget;
    }
    else
    {
        mPeak = mTarget;
        mHoldCountdown = mPeakHoldSteps;
    }
    OnPeakChanged();
    if (isShowing() && NeedsRepaint(oldPeak, mPeak, true))
        repaint();
}

} // namespace Norvane::JuceNorvaneLib
