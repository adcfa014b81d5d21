/*
 * Moves a parameter along a repeating waveform, driven by a timer. The attributes are read from an
 * XML element and checked, the constructor turns them into a number of ticks per period and starts
 * the timer, and each callback computes one value and writes it. With two parameters, the first is
 * written and the second sets the speed, read again on every tick. The output is remembered
 * between ticks because the square wave is derived from its previous value.
 */
#include "GUIActions/FunctionGenerator.h"

#include "DeclarativeUI/UIBuilderUtils.h"
#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/INonUserEditWriter.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr const char* kLocation = "jucenorvanelib/src/GUIActions/FunctionGenerator";
constexpr float kTwoPi = 6.28318530717958647692f;

// KindFromName casts the position in this list to FunctionKind, so the order must match the
// enumeration, and its loop bound of 8 must match the length.
const char* const kKindNames[] = {"square", "linear", "exponential", "sine", "cosine", "pure-sine", "pure-cosine", "random"};

std::string Required(rapidxml::xml_node<char>* inElement, const char* inName)
{
    rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, kLocation, __LINE__, inName);
    // Built from pointer and size, since rapidxml does not have to end its values with a zero
    // byte.
    return std::string(attribute->value(), attribute->value_size());
}

} // namespace

// The match is exact, including case. outKind is left untouched when the name is unknown.
bool FunctionGenerator::KindFromName(const std::string& inName, FunctionKind& outKind)
{
    for (int index = 0; index < 8; ++index)
        if (inName == kKindNames[index])
        {
            outKind = static_cast<FunctionKind>(index);
            return true;
        }
    return false;
}

FunctionGenerator::Attributes FunctionGenerator::GetFunctionGeneratorAttribute(rapidxml::xml_node<char>* inElement,
                                                                               DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    // Times in milliseconds: at most an hour either way (the generator refuses negative ones).
    const auto milliseconds = [&](const char* inName, const std::string& inText) {
        return Utils::ReadIntInRange(inName, inText, ioContext, -3600000, 3600000);
    };
    Attributes attributes;
    attributes.mIncrementTime = milliseconds("increment-time", Required(inElement, "increment-time"));
    attributes.mFunctionTime = milliseconds("function-time", Required(inElement, "function-time"));
    const std::string type = Required(inElement, "function-type");
    if (!KindFromName(type, attributes.mKind))
        throw CException("Invalid function type : " + type, kLocation, __LINE__);
    if (auto* reverse = inElement->first_attribute("reverse"))
        attributes.mReverse = xml_tools::GetBoolAttribute(reverse, "function-generator");
    if (auto* maxTime = inElement->first_attribute("max-time"))
        attributes.mMaxTime = milliseconds("max-time", std::string(maxTime->value(), maxTime->value_size()));
    // The range is optional as a pair: once "min-val" is given, "max-val" is required, and without
    // "min-val" a "max-val" is not read.
    if (auto* minValue = inElement->first_attribute("min-val"))
    {
        const float low = static_cast<float>(
            Utils::ReadNumberInRange(*minValue, ioContext, -Utils::kMaxMagnitude, Utils::kMaxMagnitude));
        const float high = static_cast<float>(Utils::ReadNumberInRange("max-val", Required(inElement, "max-val"), ioContext,
                                                                       -Utils::kMaxMagnitude, Utils::kMaxMagnitude));
        // Order is tested on the values as written, before they are limited to 0 and 1: a range of
        // -0.5 to 2 becomes 0 to 1.
        if (high < low)
            throw CException("Invalid range : min is higher than max", kLocation, __LINE__);
        attributes.mMin = std::max(0.0f, low);
        attributes.mMax = std::min(1.0f, high);
    }
    // A tick shorter than a millisecond would divide the period by zero.
    if (attributes.mIncrementTime < 1 || attributes.mIncrementTime >= attributes.mFunctionTime / 2)
        throw CException("Invalid increment time for this action", kLocation, __LINE__);
    return attributes;
}

FunctionGenerator::FunctionGenerator(const std::string& inName, const Attributes& inAttributes,
                                     DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                     const std::vector<int32_t>& inParamIds)
    : IViewControlled(inGenerator, inParamIds, nullptr)
    , ISmartComponentListener(inName)
    , mName(inName)
    , mIds(inParamIds)
    , mIncrementTime(inAttributes.mIncrementTime)
    , mPeriod(inAttributes.mFunctionTime)
    , mMaxTime(inAttributes.mMaxTime)
    , mReverse(inAttributes.mReverse)
    , mMin(inAttributes.mMin)
    , mMax(inAttributes.mMax)
    , mKind(inAttributes.mKind)
    , mActiveKind(inAttributes.mKind)
    , mOutput(inAttributes.mReverse ? inAttributes.mMax : inAttributes.mMin)
{
    // The first identifier is the parameter written and the second the rate; a third would have no
    // role.
    if (mIds.size() > 2)
        throw CException("Too many parameters attached to this function, only 2 parameters can be used", kLocation,
                         __LINE__);
    // Checked again because the attributes may not have come through the parser, and the tick
    // count below divides by this value.
    if (mIncrementTime < 1)
        throw CException("Invalid increment time for this action", kLocation, __LINE__);
    // The rate replaces the function time from the start.
    if (mIds.size() == 2)
        UpdatePeriodFromRate();
    mTicksPerPeriod = mPeriod / mIncrementTime;
    // Started last, when all the state that Tick reads has been set.
    startTimer(mIncrementTime);
}

FunctionGenerator::~FunctionGenerator()
{
    // Stopped before the members are destroyed, so that no callback works on them.
    stopTimer();
}

void FunctionGenerator::timerCallback()
{
    // Nothing may be thrown into the timer's caller. Stopping the timer keeps the same failure
    // from being logged again on every tick.
    try
    {
        Tick();
    }
    catch (const std::exception& inError)
    {
        stopTimer();
        NLOG("gui", kLogError, NLOG_LOCATION, mName, ": stopped: ", inError.what());
    }
    catch (...)
    {
        stopTimer();
        NLOG("gui", kLogError, NLOG_LOCATION, mName, ": stopped");
    }
}

void FunctionGenerator::UpdatePeriodFromRate()
{
    const float rate = GetParameterController(mIds[1])->GetValue();
    // A rate of 0 gives the maximum time and a rate of 1 gives a single tick. With a maximum of
    // 1010, an increment of 10 and a rate of 0.5, the period is 510 ms, or 51 ticks.
    const float period =
        static_cast<float>(mMaxTime - mIncrementTime) * (1.0f - rate) + static_cast<float>(mIncrementTime);
    // A maximum time shorter than one tick still gives a period of one tick.
    mPeriod = std::max(mIncrementTime, static_cast<int>(period));
    mTicksPerPeriod = mPeriod / mIncrementTime;
    // One tick per period cannot trace a curve, so the output just alternates. The configured kind
    // returns as soon as the rate allows two ticks.
    mActiveKind = mTicksPerPeriod < 2 ? kSquare : mKind;
}

float FunctionGenerator::PeriodStartValue() const
{
    switch (mActiveKind)
    {
    // Flips away from the last output, as WaveformValue does, so the alternation goes on across
    // the restart.
    case kSquare: return mOutput != mMin ? mMin : mMax;
    // The same value as the shifted sine has at the start of its curve; the cosine likewise starts
    // at its top.
    case kSine: return (mMin + mMax) / 2.0f;
    case kCosine: return mMax;
    default: return mReverse ? mMax : mMin;
    }
}

float FunctionGenerator::WaveformValue() const
{
    // Depends on mOutput and not on mTick: each call returns the other end of the range.
    if (mActiveKind == kSquare)
        return mOutput != mMin ? mMin : mMax;
    // Only the square runs with fewer than two ticks per period; no other kind divides by zero.
    const float p = mTicksPerPeriod > 0 ? static_cast<float>(mTick) / static_cast<float>(mTicksPerPeriod) : 0.0f;
    const float d = mMax - mMin;
    switch (mActiveKind)
    {
    case kLinear: return mReverse ? mMax - p * d : mMin + p * d;
    case kExponential:
    {
        // The curve ends near its limit, not on it: at p = 1, e is about 0.0067, so a rise from 0
        // to 1 reaches about 0.993.
        const float e = std::exp(-5.0f * p);
        const float value = mReverse ? mMin + e * d : mMin + (1.0f - e) * d;
        return std::clamp(value, mMin, mMax);
    }
    // Shifted and scaled to fill the range: with 0.2 and 0.8, it peaks at 0.8 for p = 0.25 and
    // falls to 0.2 for p = 0.75. The pure kinds leave out the shift and the halving.
    case kSine: return (std::sin(kTwoPi * p) * d + mMax + mMin) / 2.0f;
    case kCosine: return (std::cos(kTwoPi * p) * d + mMax + mMin) / 2.0f;
    case kPureSine: return std::sin(kTwoPi * p) * d;
    case kPureCosine: return std::cos(kTwoPi * p) * d;
    case kRandom: return mMin + d * juce::Random::getSystemRandom().nextFloat();
    default: return mMin;
    }
}

void FunctionGenerator::Tick()
{
    // Done before the position test, so if the period has shrunk below the current tick, the wave
    // restarts at once.
    if (mIds.size() == 2)
        UpdatePeriodFromRate();
    // The comparison lets mTick equal mTicksPerPeriod, so the curve reaches p = 1 before it
    // restarts. With 4 ticks, the first round uses 0 to 4; the next tick writes the start value,
    // and the curve goes on from 1.
    if (mTick > mTicksPerPeriod)
    {
        mTick = 0;
        mOutput = PeriodStartValue();
    }
    else
    {
        mOutput = WaveformValue();
    }
    ++mTick;
    // A normalised value: the unshifted waves ("pure-sine", "pure-cosine") swing below 0.
    const float written = std::clamp(mOutput, 0.0f, 1.0f);
    IParameterController* controller = GetParameterController(mIds[0]);
    // The preferred route writes as the program, which keeps a running generator out of the undo
    // history. Other controllers get a plain SetValue without notification.
    if (auto* writer = dynamic_cast<INonUserEditWriter*>(controller))
        writer->SetValueNotUserEdit(written);
    else
        controller->SetValue(written, false);
}

} // namespace Norvane::JuceNorvaneLib
