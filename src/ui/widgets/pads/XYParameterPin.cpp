/*
 * Keeps a pin's position and two parameter values in step. A drag turns the pin's pixel position
 * into two values between 0 and 1 and writes them, and Reposition turns the controllers' values
 * back into a pixel target. Model changes ask Reposition for a glide, whereas layout changes and
 * drags place the pin directly. During a glide the timer calls Animate, which interpolates between
 * mStart and mTarget by the time that has passed on mClock.
 */
#include "widgets/pads/XYParameterPin.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "widgets/BoundController.h"
#include "widgets/pads/PadBinding.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

int64_t HighResolutionNanoseconds()
{
    const double seconds = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks());
    return static_cast<int64_t>(seconds * 1e9);
}

} // namespace

void XYParameterPinTimer::timerCallback()
{
    mPin.Animate();
}

XYParameterPin::XYParameterPin(const std::string& inName, IParameterControllerGenerator* inGenerator,
                               const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mClock(HighResolutionNanoseconds)
{
}

XYParameterPin::~XYParameterPin()
{
    // The timer holds a reference to this pin, so it goes before anything it uses.
    mTimer.reset();
    ExpireSlotConnections();
}

XYParameterPin* XYParameterPin::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       UIBuilderContext& ioContext)
{
    const std::vector<int32_t> ids = ReadBoundParamIds(inNode, inName, ioContext, "XYParameterPin", 2);
    auto pin = std::make_unique<XYParameterPin>(inName, ioContext.mGenerator, ids);
    pin->mParent = pin->FindParentSmartComponent();
    const UIBuilderUtils::XmlNode* style = UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                  ioContext.mPredefinedStyles,
                                                                  ioContext.mStringConstants);
    if (const UIBuilderUtils::XmlAttribute* time = UIBuilderUtils::GetAttribute("time-ms", inNode, style))
    {
        const std::string text = time->value();
        int32_t milliseconds = 0;
        try
        {
            // std::stoi throws when the text does not begin with a number or the number does not
            // fit an int; the handler adds the element's name and the text to the error.
            milliseconds = std::stoi(text, nullptr, 10);
        }
        catch (const std::exception& e)
        {
            NTHROW("XYParameterPin " + inName + ": time-ms is not an integer: " + text + " (" + e.what() + ")");
        }
        pin->SetAnimationTime(milliseconds);
    }
    return pin.release();
}

void XYParameterPin::SetAnimationTime(int32_t inMilliseconds)
{
    // A time of 0 or less still creates the timer, but Reposition then places the pin without a
    // glide.
    mAnimationMs = inMilliseconds;
    if (!mTimer)
        mTimer = std::make_unique<XYParameterPinTimer>(*this);
}

void XYParameterPin::UpdateViewFromModel(int32_t /*inParamId*/)
{
    Reposition(true);
}

void XYParameterPin::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    Reposition(false);
}

void XYParameterPin::parentSizeChanged()
{
    Guard("parentSizeChanged", [this] { Reposition(false); });
}

void XYParameterPin::mouseEnter(const juce::MouseEvent&)
{
    repaint();
}

void XYParameterPin::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void XYParameterPin::mouseDown(const juce::MouseEvent& inEvent)
{
    // Drag adds the whole offset since the press to this position, so rounding in one drag event
    // does not carry over into the next.
    mDownPosition = getPosition();
    mDragGestures.EndAll();
    SmartComponent::mouseDown(inEvent);
}

void XYParameterPin::mouseUp(const juce::MouseEvent& inEvent)
{
    Guard("mouseUp", [this] { mDragGestures.EndAll(); });
    SmartComponent::mouseUp(inEvent);
}

void XYParameterPin::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!ShowsMidiLearnHighlight(*this))
        {
            const juce::Point<float> offset = inEvent.position - inEvent.mouseDownPosition;
            Drag({juce::roundToInt(offset.x), juce::roundToInt(offset.y)});
        }
    });
    SmartComponent::mouseDrag(inEvent);
}

void XYParameterPin::Drag(juce::Point<int> inOffset)
{
    // The parent may not have been found at creation, so the lookup is repeated while the pointer
    // is null.
    if (!mParent)
        mParent = FindParentSmartComponent();
    const auto& entries = GetEntries();
    if (!mParent || entries.size() < 2 || !entries[0].mController || !entries[1].mController)
        return;
    const juce::Point<int> position = mDownPosition + inOffset;
    // An axis without room to move (a pin as large as its parent) keeps its value.
    const int roomX = mParent->getWidth() - getWidth();
    const int roomY = mParent->getHeight() - getHeight();
    float x = entries[0].mController->GetValue();
    float y = entries[1].mController->GetValue();
    if (roomX > 0)
        x = std::clamp(static_cast<float>(position.x) / static_cast<float>(roomX), 0.0f, 1.0f);
    // Pixels grow downwards and the value upwards. With 80 pixels of room, y = 20 gives 1 - 0.25 =
    // 0.75.
    if (roomY > 0)
        y = 1.0f - std::clamp(static_cast<float>(position.y) / static_cast<float>(roomY), 0.0f, 1.0f);
    mDragGestures.Write(*this, GetParamIdFromIdx(0), x, false);
    mDragGestures.Write(*this, GetParamIdFromIdx(1), y, false);
    // Places the pin from the controllers' values rather than from the mouse, without a glide that
    // would lag behind the pointer.
    Reposition(false);
}

void XYParameterPin::Reposition(bool inAnimate)
{
    if (!mParent)
        mParent = FindParentSmartComponent();
    const auto& entries = GetEntries();
    // An unbound pin shows nothing and stays where the layout put it.
    if (entries.size() < 2 || !entries[0].mController || !entries[1].mController)
        return;
    mX = entries[0].mController->GetValue();
    mY = entries[1].mController->GetValue();
    mTarget = {0, 0};
    if (mParent)
    {
        const int roomX = mParent->getWidth() - getWidth();
        const int roomY = mParent->getHeight() - getHeight();
        // The inverse of the mapping in Drag: in a parent 100 high, a 20 pixel pin at 0.75 lands
        // at 100 - 60 - 20 = 20.
        mTarget = {static_cast<int>(static_cast<float>(roomX) * mX),
                   mParent->getHeight() - static_cast<int>(static_cast<float>(roomY) * mY) - getHeight()};
    }
    // The first placement jumps, since the pin has no earlier position worth gliding from.
    if (inAnimate && mAnimationMs > 0 && mPlaced != 0 && mTimer)
    {
        // A change during a glide starts a new one from where the pin is now, with the full
        // animation time ahead of it.
        mStart = getPosition();
        mStartTime = mClock();
        mTimer->startTimer(20);
    }
    else
        setTopLeftPosition(mTarget);
    mPlaced = 1;
}

void XYParameterPin::Animate()
{
    Guard("timerCallback", [this] {
        // The clock counts nanoseconds; a million of them make one millisecond.
        const int64_t elapsedMs = (mClock() - mStartTime) / 1000000;
        // The share of the glide that is over: 100 ms of 400 gives 0.25, which puts a pin going
        // from 0 to 80 at 20. A time of 0 or less counts as finished and avoids the division.
        const double t = mAnimationMs > 0 ? static_cast<double>(elapsedMs) / mAnimationMs : 1.0;
        if (t >= 1.0)
        {
            // The last step sets the target itself, so a late timer tick neither overshoots nor
            // leaves the pin short of it.
            setTopLeftPosition(mTarget);
            if (mTimer)
                mTimer->stopTimer();
            return;
        }
        const auto mix = [t](int a, int b) {
            return static_cast<int>(static_cast<double>(a) * (1.0 - t) + static_cast<double>(b) * t);
        };
        setTopLeftPosition(mix(mStart.x, mTarget.x), mix(mStart.y, mTarget.y));
    });
}

} // namespace Norvane::JuceNorvaneLib
