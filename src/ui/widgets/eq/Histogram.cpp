/*
 * Shows a row of bars, one per bound parameter, which the mouse or a preset spectrum can set. The
 * id, value, target and restriction lists share one index, the bar, and bar i stands for harmonic
 * i + 1. mValues holds what is drawn, which can differ from the parameter: SetBar converts on the
 * way out and UpdateViewFromModel on the way in. A press opens the edits of the bound parameters,
 * HandleDrag applies the current tool, and the release closes them. While the animation runs,
 * outside changes go to mTargets and the timer moves mValues towards them.
 */
#include "widgets/eq/Histogram.h"

#include "CException.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

constexpr const char* kSourceLocation = "jucenorvanelib/src/widgets/Histogram";

bool IsPowerOfTwo(int32_t inN)
{
    // Clearing the lowest set bit leaves 0 for a number with a single bit: 8 & 7 is 0, while 6 & 5
    // is 4. Zero would pass that test too, hence the first condition.
    return inN > 0 && (inN & (inN - 1)) == 0;
}

// 3 x 2^k.
bool IsThreeTimesPowerOfTwo(int32_t inN)
{
    // Accepts 3, 6, 12 and 24; 9 fails because 9 / 3 = 3 is not a power of two.
    return inN % 3 == 0 && IsPowerOfTwo(inN / 3);
}

int32_t IntAttribute(rapidxml::xml_node<char>* inNode, const char* inName, int32_t inDefault,
                     const UIBuilderContext& inContext)
{
    const auto count = static_cast<int32_t>(UIBuilderUtils::kMaxCount);
    return UIBuilderUtils::GetIntInRange(inName, inNode, nullptr, inDefault, inContext, -count, count);
}

// The bound list, once it holds one parameter per bar and at least one bar (positions are mapped
// to bars through the bar count).
const std::vector<int32_t>& CheckedBars(const std::string& inName, const std::vector<int32_t>& inParamIds,
                                        int32_t inBarCount)
{
    // The sign is tested before the cast, which would turn a negative count into a huge unsigned
    // one.
    if (inBarCount < 0 || static_cast<std::size_t>(inBarCount) != inParamIds.size())
        throw CException("Histogram: The number of bars is different from the number of parameters", kSourceLocation,
                         35);
    // With no bars, LocateBar would answer bar -1, which the callers use as an index.
    if (inBarCount == 0)
        throw CException("Histogram " + inName + ": no bars (bind at least one parameter)", kSourceLocation,
                         __LINE__);
    return inParamIds;
}

} // namespace

Histogram* Histogram::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    const bool isSigned = IntAttribute(inNode, "signed", 0, ioContext) == 1;
    const bool feedback = IntAttribute(inNode, "feedback-mode", 0, ioContext) == 1;
    float shift = 0.0f;
    if (const auto* text = inNode->first_attribute("shift"))
    {
        try
        {
            // stof throws when the text has no leading number or the number does not fit a float;
            // the catch turns that into an error naming the widget and the text.
            shift = std::stof(text->value());
        }
        catch (const std::exception& e)
        {
            throw CException("Histogram " + inName + ": bad shift \"" + text->value() + "\" (" + e.what() + ")",
                             "Norvane::JuceNorvaneLib::Histogram::Create", __LINE__);
        }
    }
    const int32_t bars = IntAttribute(inNode, "bars-count", 16, ioContext);
    const auto* tooltip = inNode->first_attribute("tooltip-text");
    std::vector<int32_t> ids = parameters.mIds;
    // An element bound to a single parameter becomes a list of one. Its "bars-count" must then be
    // 1, since the default of 16 would fail the count check.
    if (ids.empty() && parameters.mId != -1)
        ids.push_back(parameters.mId);
    // The unique_ptr keeps ownership until the bindings are made, so a throw on the way frees the
    // widget; release then hands it to the caller.
    auto histogram = UIBuilderUtils::NamingAttribute("bars-count", inNode, nullptr, [&] {
        return std::make_unique<Histogram>(inName, ioContext.mGenerator, ids, bars, isSigned, feedback, shift,
                                           tooltip ? std::string(tooltip->value()) : std::string());
    });
    InitFromParametersAttributes(inNode, inName, ioContext, parameters, histogram.get(), false);
    return histogram.release();
}

Histogram::Histogram(const std::string& inName, IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds, int32_t inBarCount, bool inSigned, bool inFeedbackMode,
                     float inShift, const std::string& inTooltipText)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, CheckedBars(inName, inParamIds, inBarCount), this)
    , mParamIds(inParamIds)
    , mBarCount(inBarCount)
    , mSigned(inSigned)
    , mShift(inShift)
    , mBaseline(inSigned ? 0.5f : 0.0f)
    , mFeedbackMode(inFeedbackMode)
    , mTooltipText(inTooltipText)
{
    // The lists get their full size before SetRestriction and UpdateViewFromModel run, as both
    // index them by bar.
    const auto count = static_cast<std::size_t>(mBarCount);
    mValues.assign(count, mBaseline);
    mSaved.assign(count, mBaseline);
    mTargets.assign(count, mBaseline);
    mRestricted.assign(count, false);
    SetRestriction(0);
    // The bars show their parameters from the start, not from their first change.
    for (int32_t id : mParamIds)
        UpdateViewFromModel(id);

    CreateBuiltInSignal(mSignalAnimationTriggered, "AnimationTriggered");
    Slots::RegisterSlot("SwitchTool", std::function<void(int)>([this](int inTool) { mTool = inTool; }));
    Slots::RegisterSlot("SwitchRestriction", std::function<void(int)>([this](int inMode) { SetRestriction(inMode); }));
    Slots::RegisterSlot("Reset", std::function<void()>([this] { Reset(); }));
    Slots::RegisterSlot("Animate", std::function<void()>([this] { Animate(); }));
    Slots::RegisterSlot("SineHarmonics", std::function<void()>([this] {
                     LoadSpectrum([](int32_t n) { return n == 1 ? 1.0f : 0.0f; });
                 }));
    Slots::RegisterSlot("SawtoothHarmonics", std::function<void()>([this] {
                     LoadSpectrum([](int32_t n) { return 1.0f / static_cast<float>(n); });
                 }));
    Slots::RegisterSlot("TriangleHarmonics", std::function<void()>([this] {
                     // Odd harmonics fall with the square of their number: harmonic 3 gets 1/9,
                     // harmonic 5 gets 1/25, and even ones get 0.
                     LoadSpectrum([](int32_t n) {
                         return n % 2 == 1 ? 1.0f / static_cast<float>(n) / static_cast<float>(n) : 0.0f;
                     });
                 }));
    Slots::RegisterSlot("SquareHarmonics", std::function<void()>([this] {
                     LoadSpectrum([](int32_t n) { return n % 2 == 1 ? 1.0f / static_cast<float>(n) : 0.0f; });
                 }));
    Slots::RegisterSlot("TrianglePhases", std::function<void()>([this] {
                     // Harmonics 3, 7, 11 and so on get 0.5 and the others 0. These are the terms
                     // with a negative sign in the sine series of a triangle wave.
                     LoadSpectrum([](int32_t n) { return n % 4 == 3 ? 0.5f : 0.0f; });
                 }));
}

Histogram::~Histogram()
{
    // The timer and the slots both call into this object, so they are dealt with while its members
    // still exist.
    stopTimer();
    ExpireSlotConnections();
}

// Clamps the position to the component, so a drag outside keeps acting on the nearest edge. The
// value runs from 0 at the bottom to 1 at the top: y = 50 in a height of 200 gives 0.75. A zero
// width gives bar 0, and a zero height gives value 0.
void Histogram::LocateBar(float inX, float inY, int32_t& outBar, float& outValue) const
{
    const int W = getWidth();
    const int H = getHeight();
    outBar = 0;
    outValue = 0.0f;
    if (W > 0)
    {
        const auto x = static_cast<int64_t>(std::clamp(inX, 0.0f, static_cast<float>(W)));
        // With 16 bars in a width of 320, x = 50 gives 800 / 320 = 2. At x = W the quotient equals
        // the bar count, so it is limited to the last bar; 64 bits keep the product from
        // overflowing.
        outBar = std::min<int32_t>(mBarCount - 1, static_cast<int32_t>(static_cast<int64_t>(mBarCount) * x / W));
    }
    if (H > 0)
        outValue = std::min(1.0f, (static_cast<float>(H) - std::clamp(inY, 0.0f, static_cast<float>(H))) /
                                      static_cast<float>(H));
}

// After the wrap, 0 and 1 are the same number, so the bar's previous value decides which end is
// shown. With shift 0.5 and value 0.5 the sum wraps to 0; a bar that stood above the baseline
// shows 1 instead of dropping to the bottom. It must therefore run before mValues gets the new
// value.
float Histogram::DisplayFromParameter(int32_t inBar, float inValue)
{
    const float previous = mValues[static_cast<std::size_t>(inBar)];
    const float shown = std::fmod(mShift + inValue, 1.0f);
    return shown == 0.0f && previous > mBaseline ? 1.0f : shown;
}

void Histogram::SetBar(int32_t inBar, float inValue)
{
    // Restricted bars are skipped here, so the drag tools can sweep across them without testing
    // each one.
    if (inBar < 0 || inBar >= mBarCount || mRestricted[static_cast<std::size_t>(inBar)])
        return;
    const int32_t id = mParamIds[static_cast<std::size_t>(inBar)];
    IParameterController* controller = GetParameterController(id);
    float p = inValue;
    if (controller->IsDiscrete())
    {
        const int32_t d = controller->GetNbDiscreteValues();
        // Value 1.0 would give step d, one past the last, so it is clamped to d - 1.
        const int32_t f = std::clamp(static_cast<int32_t>(static_cast<float>(d) * inValue), 0, d - 1);
        // Turns the step by half the range, rounded up. With d = 5, step 1 becomes (1 + 2 + 1) % 5
        // = 4, stored as 4/4 = 1.0. A single step would divide by zero and gives 0.
        p = d == 1 ? 0.0f : static_cast<float>((f + d / 2 + d % 2) % d) / static_cast<float>(d - 1);
        if (controller->GetValue() != p)
            SetParamValue(id, p, true);
    }
    else
    {
        // With shift 0.5, a bar drawn at 0.75 is stored as 0.25, and DisplayFromParameter brings
        // it back to 0.75.
        if (mShift != 0.0f)
            p = std::fmod(mShift + inValue, 1.0f);
        if (controller->GetValue() != p)
            SetParamValue(id, p, false);
    }
    mValues[static_cast<std::size_t>(inBar)] = mShift != 0.0f ? DisplayFromParameter(inBar, p) : p;
}

// Marks the bars that SetBar must leave alone and that are painted dimmer; their values stay. Mode
// 1 leaves the odd harmonics editable, mode 2 the even ones, mode 3 harmonics 1, 2, 4, 8 and mode
// 4 harmonics 3, 6, 12; another mode restricts none.
void Histogram::SetRestriction(int32_t inMode)
{
    mRestriction = inMode;
    for (int32_t i = 0; i < mBarCount; ++i)
    {
        const int32_t n = i + 1;
        bool restricted = false;
        switch (inMode)
        {
        case 1: restricted = n % 2 == 0; break;
        case 2: restricted = n % 2 == 1; break;
        case 3: restricted = !IsPowerOfTwo(n); break;
        case 4: restricted = !IsThreeTimesPowerOfTwo(n); break;
        default: break;
        }
        mRestricted[static_cast<std::size_t>(i)] = restricted;
    }
    repaint();
}

void Histogram::LoadSpectrum(const std::function<float(int32_t)>& inLevelOfHarmonic)
{
    // Restricted bars included; each write in its own gesture, and only when it changes a value.
    for (int32_t i = 0; i < mBarCount; ++i)
    {
        const float value = inLevelOfHarmonic(i + 1);
        // Set before the equality test below, so the bar is redrawn at the new level even when its
        // parameter already holds it.
        mValues[static_cast<std::size_t>(i)] = value;
        const int32_t id = mParamIds[static_cast<std::size_t>(i)];
        IParameterController* controller = GetParameterController(id);
        if (controller->GetValue() == value)
            continue;
        controller->BeginEdit();
        SetParamValue(id, value, true);
        controller->EndEdit();
    }
    repaint();
}

void Histogram::Reset()
{
    LoadSpectrum([](int32_t) { return 0.0f; });
}

void Histogram::Animate()
{
    // A second start would take the half-grown bars as its targets and lose the real values.
    if (isTimerRunning())
        return;
    mTargets = mValues;
    std::fill(mValues.begin(), mValues.end(), mBaseline);
    mAnimationStep = 0;
    startTimer(kAnimationMs);
    Emit(mSignalAnimationTriggered);
    repaint();
}

void Histogram::timerCallback()
{
    Guard("timerCallback", [&] {
        const float x = static_cast<float>(mAnimationStep) * 0.1f;
        // Slow at both ends: x = 0.2 gives 0.0128, x = 0.8 gives 0.9872, and the halves meet at
        // 0.5. At step 10 the result is 1, which brings the bars to their targets.
        const float e = x < 0.5f ? 8.0f * std::pow(x, 4.0f) : 1.0f - 8.0f * std::pow(x - 1.0f, 4.0f);
        bool reached = true;
        for (std::size_t i = 0; i < mValues.size(); ++i)
        {
            const float target = mTargets[i];
            // Bars grow away from the baseline and stop at the target. In signed mode a target of
            // 0.75 is at about 0.65 on step 4, and on step 5 the sum 0.875 is cut to 0.75; targets
            // below 0.5 move down in the same way.
            if (!mSigned || target >= 0.5f)
                mValues[i] = std::min(target * e + mBaseline, target);
            else
                mValues[i] = std::max(mBaseline - (1.0f - target) * e, target);
            // The exact comparison works because min and max return the target itself once it is
            // reached.
            reached = reached && mValues[i] == target;
        }
        if (reached)
        {
            mValues = mTargets;
            stopTimer();
        }
        ++mAnimationStep;
        repaint();
    });
}

void Histogram::UpdateViewFromModel(int32_t inParamId)
{
    const auto found = std::find(mParamIds.begin(), mParamIds.end(), inParamId);
    if (found == mParamIds.end())
        return;
    const auto bar = static_cast<int32_t>(found - mParamIds.begin());
    IParameterController* controller = GetParameterController(inParamId);
    const float v = controller->GetValue();
    float display = v;
    if (mShift != 0.0f && controller->IsDiscrete())
    {
        const int32_t d = controller->GetNbDiscreteValues();
        const int32_t g = std::clamp(static_cast<int32_t>(static_cast<float>(d) * v), 0, d - 1);
        // Turns by d / 2 rounded down, which together with the turn in SetBar makes a full circle:
        // with d = 5, step 4 becomes (4 + 2) % 5 = 1, the step that was drawn.
        display = d == 1 ? 0.0f : static_cast<float>((g + d / 2) % d) / static_cast<float>(d - 1);
    }
    else if (mShift != 0.0f)
        display = DisplayFromParameter(bar, v);
    // A value put into mValues now would be overwritten on the next tick, so the target changes
    // and the growth starts again.
    if (isTimerRunning())
    {
        mTargets[static_cast<std::size_t>(bar)] = display;
        mAnimationStep = 0;
    }
    else
        mValues[static_cast<std::size_t>(bar)] = display;
    repaint();
}

void Histogram::HandleDrag(const juce::MouseEvent& inEvent)
{
    int32_t tool = mTool;
    // Tool 4 picks by button and key: right button erases, then Shift draws a line, Alt scales,
    // and a plain press sets single bars. It is chosen anew on each event, so a key pressed during
    // the drag changes the tool.
    if (tool == 4)
        tool = inEvent.mods.isRightButtonDown() ? 2 : inEvent.mods.isShiftDown() ? 1 : inEvent.mods.isAltDown() ? 3 : 0;
    LocateBar(inEvent.position.x, inEvent.position.y, mCurrentBar, mCurrentValue);
    UpdateTooltip(inEvent.position.x);
    const int32_t first = std::min(mPressBar, mCurrentBar);
    const int32_t last = std::max(mPressBar, mCurrentBar);
    switch (tool)
    {
    case 0: SetBar(mCurrentBar, mCurrentValue); break;
    case 1:
        if (first == last)
            SetBar(mCurrentBar, mCurrentValue);
        else
            for (int32_t bar = first; bar <= last; ++bar)
            {
                // Works in both directions, since numerator and denominator share their sign. From
                // bar 2 at 0.2 to bar 6 at 0.8, bar 3 gets 0.2 + 0.25 * 0.6 = 0.35. A line within
                // one bar is handled above, where this would divide by zero.
                const float t = static_cast<float>(bar - mPressBar) / static_cast<float>(mCurrentBar - mPressBar);
                SetBar(bar, mPressValue + t * (mCurrentValue - mPressValue));
            }
        break;
    case 2:
        for (int32_t bar = first; bar <= last; ++bar)
            SetBar(bar, mBaseline);
        break;
    case 3:
        // The press arrives with mDragged still false and only records the start; scaling begins
        // with the first drag event.
        if (!mDragged)
        {
            mLastY = inEvent.position.y;
            mSaved = mValues;
        }
        else if (getHeight() > 0)
        {
            // Moving up 20 pixels in a height of 200 multiplies by 1.1.
            const float factor = (mLastY - inEvent.position.y) / static_cast<float>(getHeight()) + 1.0f;
            mLastY = inEvent.position.y;
            for (int32_t bar = 0; bar < mBarCount; ++bar)
            {
                float& saved = mSaved[static_cast<std::size_t>(bar)];
                if (saved == mBaseline)
                    continue;
                // mSaved is kept unclamped so that proportions survive the limit: 0.8 times 1.5 is
                // saved as 1.2 and set as 1, and a later factor of 0.5 gives 0.6.
                saved *= factor;
                SetBar(bar, std::clamp(saved, 0.0f, 1.0f));
            }
        }
        break;
    default: break;
    }
    repaint();
}

void Histogram::UpdateTooltip(float inX)
{
    int32_t bar = 0;
    float ignored = 0.0f;
    LocateBar(inX, 0.0f, bar, ignored);
    IParameterController* controller = GetParameterController(mParamIds[static_cast<std::size_t>(bar)]);
    std::string value;
    if (controller->IsDiscrete())
    {
        const std::vector<std::string> items = controller->GetTextArray();
        const int32_t index = controller->GetDiscreteIndex();
        if (index >= 0 && static_cast<std::size_t>(index) < items.size())
            value = items[static_cast<std::size_t>(index)];
    }
    // Used for continuous parameters, and for discrete ones without a text at their index. It
    // shows the drawn value, not the parameter's own.
    if (value.empty())
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.3f", static_cast<double>(mValues[static_cast<std::size_t>(bar)]));
        value = text;
    }
    const std::string label = mTooltipText.empty() ? std::string("Level") : mTooltipText;
    setTooltip("Harmonic " + std::to_string(bar + 1) + " " + label + ": " + value);
}

void Histogram::mouseMove(const juce::MouseEvent& inEvent)
{
    Guard("mouseMove", [&] {
        SmartComponent::mouseMove(inEvent);
        UpdateTooltip(inEvent.position.x);
    });
}

void Histogram::mouseDown(const juce::MouseEvent& inEvent)
{
    Guard("mouseDown", [&] {
        // A press while a bar's parameter shows its MIDI-learn highlight edits nothing.
        for (const ParamControllerEntry& entry : GetEntries())
            if (entry.mMidi.mLearnShown || entry.mMidi.mMapAssignShown || entry.mMidi.mMacroAssignShown)
                return;
        // Set only after the highlight check, so the drag and release that follow a refused press
        // do nothing.
        mPressed = true;
        LocateBar(inEvent.position.x, inEvent.position.y, mPressBar, mPressValue);
        // A drag can reach any bar, and the scale tool changes many at once, so the edits of the
        // whole list are opened before HandleDrag writes.
        for (int32_t id : mParamIds)
            GetParameterController(id)->BeginEdit();
        HandleDrag(inEvent);
    });
}

void Histogram::mouseDrag(const juce::MouseEvent& inEvent)
{
    Guard("mouseDrag", [&] {
        if (!mPressed)
            return;
        mDragged = true;
        HandleDrag(inEvent);
    });
}

void Histogram::mouseUp(const juce::MouseEvent& /*inEvent*/)
{
    Guard("mouseUp", [&] {
        // Closes edits only when mouseDown opened them, which keeps the begin and end calls
        // paired.
        if (mPressed)
            for (int32_t id : mParamIds)
                GetParameterController(id)->EndEdit();
        mPressed = false;
        mDragged = false;
        mPressBar = -1;
        mCurrentBar = -1;
    });
}

void Histogram::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    Guard("mouseDoubleClick", [&] {
        int32_t bar = 0;
        float ignored = 0.0f;
        LocateBar(inEvent.position.x, inEvent.position.y, bar, ignored);
        const int32_t id = mParamIds[static_cast<std::size_t>(bar)];
        IParameterController* controller = GetParameterController(id);
        // During an accepted press the edit is already open, so a second begin and end is made
        // only outside one. The write bypasses SetBar, so a restricted bar returns to its default
        // too.
        const bool ownGesture = !mPressed;
        if (controller->GetValue() == controller->GetDefaultValue())
            return;
        if (ownGesture)
            controller->BeginEdit();
        SetParamValue(id, controller->GetDefaultValue(), true);
        if (ownGesture)
            controller->EndEdit();
    });
}

void Histogram::PaintBackground(juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    g.fillAll(mBgColour);
    if (W <= 0 || H <= 0)
        return;
    const float step = static_cast<float>(W) / static_cast<float>(mBarCount);
    // Leaves a pixel free on each side: 320 pixels for 16 bars make a step of 20 and a bar of 18.
    const int barWidth = static_cast<int>(step - 2.0f);
    for (int32_t i = 0; i < mBarCount; ++i)
    {
        const int x = static_cast<int>(std::round(static_cast<float>(i) * step)) + 1;
        const float v = mValues[static_cast<std::size_t>(i)];
        int top = 0;
        int height = 0;
        bool upward = true;
        if (!mSigned)
        {
            top = std::max(0, static_cast<int>((1.0f - v) * static_cast<float>(H)));
            height = H - top;
        }
        else if (v >= 0.5f)
        {
            // In a height of 200, 0.75 gives top 51 and height 50, ending at the middle. Exactly
            // 0.5 gives height 0 and is skipped below.
            top = 1 - static_cast<int>((v - 1.0f) * static_cast<float>(H));
            height = H / 2 - top + 1;
        }
        else
        {
            top = H / 2;
            height = static_cast<int>((0.5f - v) * static_cast<float>(H));
            upward = false;
        }
        if (!mFeedbackMode)
        {
            g.setColour(mForegroundColour.withAlpha(static_cast<uint8_t>(25)));
            g.fillRect(x, 0, barWidth, H);
        }
        if (height == 0)
            continue;
        g.setColour(mRestricted[static_cast<std::size_t>(i)] ? mForegroundColour.withAlpha(static_cast<uint8_t>(127))
                                                             : mForegroundColour);
        if (!mFeedbackMode)
            g.fillRect(x, top, barWidth, height);
        else if (upward)
            g.fillRect(x, top - 4, barWidth, 4);
        else
            g.fillRect(x, top + height, barWidth, 4);
    }
    if (!mFeedbackMode)
    {
        g.setColour(mForegroundColour);
        // Drawn last so the bars do not cover it: at mid-height for signed bars, otherwise on the
        // bottom row.
        g.fillRect(0, mBaseline == 0.5f ? static_cast<int>(static_cast<float>(H) * 0.5f) : H - 1, W, 1);
    }
}

} // namespace Norvane::JuceNorvaneLib
