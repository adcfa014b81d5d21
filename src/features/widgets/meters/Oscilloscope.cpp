/*
 * Shows one period of a live audio stream as a steady trace, in software or through OpenGL. The
 * parameters give a stream handle and a list of frequencies: attaching the handle sets the sample
 * rate and starts a timer, and the frequencies yield the length of the period. Each tick drops the
 * samples of the last trace, appends what the stream gives to a history, finds a level crossing in
 * it and resamples one period from there to one value per pixel column. Ticks slow down while the
 * stream is quiet and stop while the scope is hidden. The OpenGL variant publishes an immutable
 * copy of these values under a lock, so that its rendering thread never reads the widget's
 * changing state.
 */
#include "widgets/meters/Oscilloscope.h"

#include "CException.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "FrameInterval.h"
#include "NorvaneProcessor/FeedbackStream.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "widgets/OpenGLDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
using WrapperLib::FeedbackRing;
using WrapperLib::FeedbackStream;
using WrapperLib::InProcessHandles;

namespace {

// At most what the largest ring holds is read in one tick.
const uint64_t kMaxReadPerTick = FeedbackRing::CapacityForSampleRate(FeedbackRing::kMaxSampleRate);

// The default clock behind mNow. Only differences between two readings are used, so its origin
// does not matter.
int64_t HighResolutionNanoseconds()
{
    const double seconds = juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks());
    return static_cast<int64_t>(seconds * 1e9);
}

// How far q is from dividing v: the remainder, or what is missing to the next multiple.
double Misfit(double inV, double inQ)
{
    // For v = 1.0 and q = 0.35 the remainder is 0.3, past half of q, so the result is the 0.05
    // missing to 1.05. For q = 0.3 the remainder 0.1 is itself the result.
    const double m = std::fmod(inV, inQ);
    return m < inQ / 2.0 ? m : inQ - m;
}

// Removes every later period that divides an earlier one exactly.
void DropDivisors(std::vector<double>& ioPeriods)
{
    // Expects the longest period first. With 0.02 and 0.01 the second goes, since a trace of 0.02
    // s already holds two whole turns of it. Equal periods divide each other, so duplicates go
    // too, and at least one period is left of a list that was not empty.
    for (size_t i = 0; i < ioPeriods.size() && ioPeriods.size() > 1; ++i)
    {
        const double p = ioPeriods[i];
        for (size_t j = i + 1; j < ioPeriods.size() && ioPeriods.size() > 1;)
        {
            // The index stays put after an erase, because the next period has moved into this
            // place.
            if (std::fmod(p, ioPeriods[j]) == 0.0)
                ioPeriods.erase(ioPeriods.begin() + static_cast<std::ptrdiff_t>(j));
            else
                ++j;
        }
    }
}

} // namespace

// -------------------------------------------------------------------------------------------------

void Oscilloscope::InitTimer::timerCallback()
{
    // Exceptions end here instead of reaching the timer's caller. The timer keeps running after
    // one, so the next poll tries again.
    try
    {
        if (mOwner.HasStream())
        {
            stopTimer();
            return;
        }
        // Takes the same path as a change of the stream parameter: AttachStream reads the handle
        // anew, and a later poll stops this timer once the scope has a stream.
        mOwner.UpdateViewFromModel(mStreamParamId);
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Oscilloscope stream poll: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Oscilloscope stream poll failed");
    }
}

Oscilloscope::Oscilloscope(const std::string& inName, IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamIds, this)
    , mNow(HighResolutionNanoseconds)
{
    // Kept as a callable that Tick and ReadFeedback ask before any work that matters only on
    // screen.
    mIsDisplayed = [this] { return isShowing(); };
    const juce::Colour grey(0xFFAAAAAAu);
    mEnabledTextColour = grey;
    if (mTextDisableColour == juce::Colour(0x00ffffffu))
        mTextDisableColour = grey;
    SetTextColour(isEnabled() ? mEnabledTextColour : mTextDisableColour);

    // The order of the ids is fixed: entry 0 carries the stream handle, entry 1 the frequencies.
    // The second must be a data parameter, because its bytes are copied as an array of floats.
    IParameterController* frequencies = GetEntries().size() > 1 ? GetEntries()[1].mController.get() : nullptr;
    if (!frequencies || !frequencies->IsData())
        throw CException("[Oscilloscope] Paremeter used for frequencies data is not a data.", NLOG_FILE, __LINE__);
    // All zeros until the parameter delivers its data. ComputePeriod skips zeros, so the period
    // stays at its default until then.
    mFrequencies.assign(frequencies->GetData().mSize / sizeof(float), 0.0f);
    // Created here but started only in UpdateAfterChildrenLoading.
    mInitTimer = std::make_unique<InitTimer>(*this, StreamParamId());
}

Oscilloscope::~Oscilloscope()
{
    // Both timers call into this object, so they are stopped before its members go.
    StopTicks();
    mInitTimer.reset();
    ExpireSlotConnections();
}

void Oscilloscope::ReadZoom(rapidxml::xml_node<char>* inNode, Oscilloscope& ioScope)
{
    if (const auto* zoom = inNode->first_attribute("zoom"))
    {
        // A factor on the trace's height: finite, and small enough that the trace's rows stay ints.
        namespace Utils = DeclarativeUI::UIBuilderUtils;
        // A negative factor is accepted and turns the trace upside down. Without the attribute the
        // member keeps its initial value.
        ioScope.mZoom = static_cast<float>(Utils::CheckedInRange(
            "zoom", Utils::ReadNumber("zoom", zoom->value(), nullptr), -Utils::kMaxPixels, Utils::kMaxPixels));
    }
}

Oscilloscope* Oscilloscope::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    // Held by a unique_ptr until the end, so that a zoom out of range, which throws, does not leak
    // the scope. The caller receives the raw pointer.
    auto scope = std::make_unique<Oscilloscope>(inName, ioContext.mGenerator, parameters.mIds);
    ReadZoom(inNode, *scope);
    return scope.release();
}

int32_t Oscilloscope::StreamParamId() const
{
    return GetParamIdFromIdx(0);
}

int32_t Oscilloscope::FrequencyParamId() const
{
    return GetParamIdFromIdx(1);
}

void Oscilloscope::SetPeriod(float inSeconds)
{
    // The period is kept in seconds as well as in samples, so that a stream with another rate can
    // turn the same duration into a new sample count.
    mPeriodSeconds = inSeconds;
    // In single precision, as written: 44100 x 0.01 gives 441.
    const float samples = std::floor(mSampleRate * inSeconds);
    // Never 0 (a frequency above the rate, a tiny rate): the tick divides by it.
    mPeriodSamples = std::isfinite(samples) && samples >= 1.0f
                         ? static_cast<int32_t>(std::min(samples, static_cast<float>(kMaxReadPerTick)))
                         : 1;
    // Room to look for the trigger within one period and still show a whole one after it, with a
    // few samples over for the interpolation. 441 samples per period need 886, and Tick waits
    // until the history holds more than that.
    mNeededCount = 2 * mPeriodSamples + 4;
}

void Oscilloscope::UpdateAfterChildrenLoading()
{
    // The stream may not exist yet when the GUI is loaded, so its handle is polled until it does.
    mInitTimer->startTimer(kInitPollMs);
    SetPeriod(kDefaultPeriod);
}

void Oscilloscope::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId == StreamParamId())
        AttachStream(inParamId);
    else if (inParamId == FrequencyParamId())
    {
        IParameterController* controller = GetParameterController(inParamId);
        const ParamDataView data = controller->GetData();
        // The list follows the data it is given.
        mFrequencies.assign(data.mData ? data.mSize / sizeof(float) : 0, 0.0f);
        if (!mFrequencies.empty())
            std::memcpy(mFrequencies.data(), data.mData, mFrequencies.size() * sizeof(float));
        // Only marked here: ReadFeedback computes the new period on the next tick that finds the
        // scope displayed. Several changes while it is hidden thus cost one computation.
        mFrequenciesChanged = true;
        // The engine's notes changed: sound may come. A scope whose ticks wait for the frames of
        // its window (which stops them while nothing on it changes) ticks at its full pace again.
        if (mTicksOnFrames)
            StartTicks();
    }
}

void Oscilloscope::AttachStream(int32_t inParamId)
{
    // Ticks stop first, so each early return below leaves the scope idle, and the new stream is
    // set up with no tick in between.
    StopTicks();
    mPausedWhileHidden = false;
    IParameterController* controller = GetParameterController(inParamId);
    const ParamDataView data = controller->GetData();
    if (!data.mData || data.mSize < sizeof(uint64_t))
        return;
    uint64_t handle = 0;
    // The handle arrives as raw bytes with no promise of alignment, hence the copy instead of a
    // cast.
    std::memcpy(&handle, data.mData, sizeof handle);
    mStreamHandle = handle;
    if (handle == 0)
        return;
    float rate = 0.0f;
    {
        // The inner block ends the access as soon as the rate is known, before the period is
        // computed and the ticks start.
        InProcessHandles::TryAccess<FeedbackStream> access(handle);
        if (access.Get())
            rate = access.Get()->GetSampleRate();
    }
    if (rate > 0.0f && std::isfinite(rate))
    {
        // The old samples belong to another stream and perhaps another rate, so they must not be
        // joined to the new ones. A stream without a usable rate leaves history, rate and period
        // as they were.
        mHistory.clear();
        mSampleRate = rate;
        // First converts the current duration to the new rate, then lets ComputePeriod replace it
        // when the list has a usable frequency.
        SetPeriod(mPeriodSeconds > 0.0f ? mPeriodSeconds : kDefaultPeriod);
        ComputePeriod();
        mSearchStart = 0;
    }
    // The first tick then asks only for the time since attaching, not since some earlier read.
    mLastReadTime = mNow();
    // While hidden, only the wish to tick is noted. NotifyVisibilityChanged starts the ticks when
    // the scope is shown.
    if (mHidden)
        mPausedWhileHidden = true;
    else
        StartTicks();
}

void Oscilloscope::StartTicks()
{
    // With the count at zero the scope runs at full pace for a while before silence can slow it
    // down again.
    mQuietTicks = 0;
    mTicksOnFrames = false;
    startTimer(kTickMs);
}

void Oscilloscope::StopTicks()
{
    stopTimer();
    mTicksOnFrames = false;
}

int Oscilloscope::GetTickIntervalMs() const
{
    // The timer is stopped while the frames drive the ticks, so its own interval says nothing. The
    // nominal pace is given instead, which timerCallback compares with the one it wants.
    return mTicksOnFrames ? kStoppedTickMs : getTimerInterval();
}

void Oscilloscope::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    // One value per pixel column. A resize flattens the trace until the next Resample, and the
    // flat frame is published at once so that its size matches the new bounds.
    mDisplay.assign(static_cast<size_t>(std::max(0, getWidth())), 0.0f);
    DisplayChanged();
}

void Oscilloscope::NotifyVisibilityChanged(bool inShowing)
{
    mHidden = !inShowing;
    if (inShowing)
    {
        // A silent scope skips its repaints, so without this one it could come back with an
        // outdated picture.
        mForceRepaint = true;
        if (mPausedWhileHidden)
        {
            // The trace starts again from what the stream gives now.
            mPausedWhileHidden = false;
            // The hidden time is left out of the next elapsed time. Otherwise the first tick would
            // ask for all the samples of that time.
            mLastReadTime = mNow();
            StartTicks();
        }
    }
    else if (IsTicking())
    {
        StopTicks();
        mPausedWhileHidden = true;
    }
    SmartComponent::NotifyVisibilityChanged(inShowing);
}

void Oscilloscope::timerCallback()
{
    Guard("timerCallback", [this] {
        Tick();
        // Three paces: full while there is sound, a slower one when the stream gives only zeros
        // for kQuietTicksBeforeSlowing ticks, and the slowest when it gives nothing at all. A
        // single tick with sound resets the count and restores the full pace, also from the
        // frame-driven state.
        mQuietTicks = mLastRead == Read::Sound ? 0 : mQuietTicks + 1;
        int interval = kTickMs;
        if (mQuietTicks >= kQuietTicksBeforeSlowing)
            interval = mLastRead == Read::Nothing ? kStoppedTickMs : kQuietTickMs;
        // Restarting a timer that already has the wanted interval would only put off its next
        // call.
        if (!IsTicking() || GetTickIntervalMs() == interval)
            return;
        if (interval == kStoppedTickMs)
        {
            stopTimer();
            mTicksOnFrames = true;
            // Makes the next frame set the time base, since the time of the last frame-driven tick
            // may be long past.
            mHadFrame = false;
        }
        else
        {
            mTicksOnFrames = false;
            startTimer(interval);
        }
    });
}

void Oscilloscope::OnFrame(uint32_t inNowMs)
{
    if (!mTicksOnFrames)
        return;
    // The first frame only starts counting.
    if (!mHadFrame)
    {
        mHadFrame = true;
        mLastFrameTickMs = inNowMs;
        return;
    }
    if (!FrameIntervalElapsed(inNowMs, mLastFrameTickMs, static_cast<uint32_t>(kStoppedTickMs)))
        return;
    mLastFrameTickMs = inNowMs;
    timerCallback();
}

void Oscilloscope::Tick()
{
    const uint64_t period = static_cast<uint64_t>(std::max(mPeriodSamples, 1));
    // The samples of the last trace are dropped only now, before new ones arrive, and only if the
    // last tick got to its end. A tick that lacked samples drops nothing, so the history grows
    // until a whole trace fits.
    if (mConsumePending)
    {
        // Drops up to the end of the shown period, or as many samples as were last read if that is
        // more, so the history does not grow without bound when reads exceed a period. With
        // trigger 12.4, period 441 and 735 samples read, 735 go.
        const uint64_t drop = std::max<uint64_t>(static_cast<uint64_t>(std::max(mTriggerPosition, 0.0f)) + period,
                                                 static_cast<uint64_t>(std::max(mReadCount, 0)));
        mHistory.erase(mHistory.begin(), mHistory.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(drop, mHistory.size())));
        mConsumePending = false;
    }
    ReadFeedback();
    const uint64_t needed = static_cast<uint64_t>(std::max(mNeededCount, 0));
    if (mHistory.size() <= needed)
        return;
    // Taken before the display check, because the hidden case must also keep mPreviousAllZero up
    // to date.
    const bool allZero = std::all_of(mHistory.begin(), mHistory.end(), [](float v) { return v == 0.0f; });
    if (mIsDisplayed && mIsDisplayed())
    {
        // Read again, because ReadFeedback may have changed the period since the start of the
        // tick.
        const uint64_t p = static_cast<uint64_t>(std::max(mPeriodSamples, 1));
        mTriggerPosition = FindTrigger();
        // The period would run past the last sample. Nothing is consumed, and the next tick tries
        // again with more samples.
        if (static_cast<double>(mTriggerPosition) + static_cast<double>(p) > static_cast<double>(mHistory.size()))
            return;
        const uint64_t readCount = static_cast<uint64_t>(std::max(mReadCount, 0));
        if (p < readCount)
        {
            // Carries the phase over to the next tick. With period 441, 735 samples read and
            // trigger 12.4, two periods lie after the trigger at 894.4. Once 735 samples are
            // dropped this is 159.4, so the next search starts at 159. Searching from the front
            // could lock on to another crossing of the same wave and make the trace jump.
            const double x = std::ceil(static_cast<double>(readCount) / static_cast<double>(p)) * static_cast<double>(p) -
                             static_cast<double>(readCount) + static_cast<double>(mTriggerPosition);
            mSearchStart = static_cast<uint64_t>(std::floor(x)) % p;
        }
        else
            mSearchStart = 0;
        // The first silent trace is still drawn, to replace the last sound with a flat line. The
        // silent ones after it change nothing and are skipped.
        if (!(allZero && mPreviousAllZero) || mForceRepaint)
        {
            Resample(mTriggerPosition);
            ++mRepaints;
            repaint();
            DisplayChanged();
            mForceRepaint = false;
        }
    }
    mPreviousAllZero = allZero;
    mConsumePending = true;
}

void Oscilloscope::ReadFeedback()
{
    // Set first, so that each early return below counts as a tick that read nothing.
    mLastRead = Read::Nothing;
    if (mFrequenciesChanged && mIsDisplayed && mIsDisplayed())
    {
        ComputePeriod();
        // The old start was a phase within the old period and means nothing in the new one.
        mSearchStart = 0;
        mFrequenciesChanged = false;
    }
    if (mStreamHandle == 0)
        return;
    const int64_t now = mNow();
    const int64_t elapsed = now - mLastReadTime;
    if (elapsed <= 0)
        return;
    mLastReadTime = now;
    // The clock decides how much to ask for: 17 ms at 44100 Hz make 749.7, so 749 samples. The
    // test below is written so that a NaN fails it too.
    const double wanted = std::trunc(static_cast<double>(elapsed) * 1e-9 * static_cast<double>(mSampleRate));
    if (!(wanted >= 0.0))
        return;
    const uint64_t n = static_cast<uint64_t>(std::min(wanted, static_cast<double>(kMaxReadPerTick)));
    // Holds the amount asked for until the stream answers. If it gives nothing, Tick still drops
    // at least this many samples, so the old history runs out instead of being shown for ever.
    mReadCount = static_cast<int32_t>(n);
    // Resolved again on every tick: a stream its owner unregistered (engine reloaded, component
    // terminated) is not read, and cannot go away while it is read.
    InProcessHandles::TryAccess<FeedbackStream> access(mStreamHandle);
    FeedbackStream* stream = access.Get();
    if (!stream || n == 0)
        return;
    // Grows only, so steady ticks allocate nothing here. Just the first k values are valid after
    // the read.
    if (mScratch.size() < n)
        mScratch.resize(n);
    const uint64_t k = stream->Read(mScratch.data(), n);
    ++mReads;
    if (k > 0)
    {
        const auto end = mScratch.begin() + static_cast<std::ptrdiff_t>(k);
        // Silence means that samples came but were all zero, which gets a different pace than a
        // stream that gave none.
        mLastRead = std::any_of(mScratch.begin(), end, [](float v) { return v != 0.0f; }) ? Read::Sound : Read::Silence;
        mHistory.insert(mHistory.end(), mScratch.begin(), end);
        mReadCount = static_cast<int32_t>(k);
    }
}

void Oscilloscope::ComputePeriod()
{
    // Looks for one duration in which all the notes come close to whole turns, so that a chord
    // gives a steady trace. An exact common multiple could be far too long, so a misfit of 5 % is
    // accepted.
    std::vector<double> periods;
    for (float f : mFrequencies)
    {
        // An infinite or absurd frequency gives no period.
        if (f > 0.0f && std::isfinite(f))
        {
            const double p = 1.0 / static_cast<double>(f);
            if (p > 0.0 && std::isfinite(p))
                periods.push_back(p);
        }
    }
    if (periods.empty())
    {
        // Without a usable frequency the scope keeps the period it had.
        SetPeriod(mPeriodSeconds > 0.0f ? mPeriodSeconds : kDefaultPeriod);
        return;
    }
    // Longest first, as DropDivisors requires. The front then grows to take in the others.
    std::sort(periods.begin(), periods.end(), std::greater<double>());
    DropDivisors(periods);
    while (periods.size() > 1)
    {
        // Repeated on each turn, because a lengthened front may now be an exact multiple of more
        // periods. Each turn also removes one period, so the loop ends.
        DropDivisors(periods);
        if (periods.size() <= 1)
            break;
        const double v = periods.front();
        // Puts the period that fits worst next to the front, the longer one on a tie. It is the
        // one most in need of a correction.
        std::stable_sort(periods.begin() + 1, periods.end(), [v](double a, double b) {
            const double ma = Misfit(v, a);
            const double mb = Misfit(v, b);
            if (ma != mb)
                return ma > mb;
            return a > b;
        });
        const double q = periods[1];
        const double m = Misfit(v, q);
        // Adding multiples of q to v leaves the misfit m as it is but makes it smaller in
        // proportion. This is the least k for which m is at most 5 % of v + k * q. For 40 and 100
        // Hz, v = 0.025, q = 0.01 and m = 0.005 give 7.5, so k = 8 and a period of 0.105 s, of
        // which m is 4.8 %.
        double k = std::ceil((m - 0.05 * v) * (20.0 / q));
        // A negative value means that the misfit is within 5 % already, so v stays as it is and q
        // is just dropped.
        if (!(k > 0.0))
            k = 0.0;
        periods.front() = v + k * q;
        periods.erase(periods.begin() + 1);
    }
    // The sums above can grow with each note, so the result is capped.
    SetPeriod(static_cast<float>(std::min(periods.front(), static_cast<double>(kMaxPeriod))));
}

// Returns a position in the history with a fraction, so that the trace does not shake by up to a
// sample between ticks. 0 stands for no crossing found.
float Oscilloscope::FindTrigger() const
{
    const size_t size = mHistory.size();
    if (size < 2)
        return 0.0f;
    const auto range = std::minmax_element(mHistory.begin(), mHistory.end());
    const float min = *range.first;
    const float max = *range.second;
    float threshold = 0.0f;
    const bool silence = min >= -0.001f && max < 0.001f;
    const bool crossesZero = min < -0.001f && max >= 0.001f;
    // A signal that stays on one side of zero never crosses it, so the middle of its range serves
    // instead: values from 0.2 to 0.6 give 0.4. Near silence keeps the threshold 0.
    if (!silence && !crossesZero)
        threshold = min + (max - min) / 2.0f;
    size_t i = static_cast<size_t>(std::min<uint64_t>(mSearchStart, size));
    // Rising crossings count for a threshold of 0 or more, falling ones for a negative threshold.
    // It reads j + 1, so callers must check that this index exists.
    const auto isCrossing = [&](size_t j) {
        return threshold >= 0.0f ? (mHistory[j] < threshold && threshold <= mHistory[j + 1])
                                 : (mHistory[j] > threshold && threshold >= mHistory[j + 1]);
    };
    for (; i + 1 < size; ++i)
        if (isCrossing(i))
            break;
    // Nothing was found from the start position on, so only the very first pair is tried before
    // giving up.
    if (i + 1 >= size)
        i = 0;
    // Linear interpolation between the two samples: -0.1 at index 10 and 0.3 at index 11 cross 0
    // at 10.25. The divisor cannot be 0, because a crossing needs two different values.
    if (i + 1 < size && isCrossing(i))
        return static_cast<float>(i) + std::fabs(threshold - mHistory[i]) / std::fabs(mHistory[i + 1] - mHistory[i]);
    return 0.0f;
}

void Oscilloscope::Resample(float inStart)
{
    const size_t width = mDisplay.size();
    if (width == 0)
        return;
    const float period = static_cast<float>(std::max(mPeriodSamples, 1));
    // Spreads one period over the whole width: 441 samples over 300 columns advance by 1.47
    // samples per column.
    const float step = period / static_cast<float>(width);
    const double end = static_cast<double>(period) + static_cast<double>(inStart);
    // The curve needs neighbours on both sides. Those before the history, past its end or past the
    // shown period count as 0, so no index is out of range.
    const auto sample = [&](int64_t inIndex) -> float {
        if (inIndex < 0 || static_cast<double>(inIndex) >= end || static_cast<uint64_t>(inIndex) >= mHistory.size())
            return 0.0f;
        return mHistory[static_cast<size_t>(inIndex)];
    };
    float x = inStart;
    for (size_t j = 0; j < width; ++j, x += step)
    {
        const float fi = std::floor(x);
        const int64_t i = static_cast<int64_t>(fi);
        const float t = x - fi;
        const float y0 = sample(i - 1), y1 = sample(i), y2 = sample(i + 1), y3 = sample(i + 2);
        // A fifth-degree curve between y1 and y2: it gives y1 at t = 0 and y2 at t = 1, with the
        // slopes (y2 - y0) / 2 and (y3 - y1) / 2 there. Neighbouring pieces share these values, so
        // they join without a kink. The coefficients depend on each other and must be changed
        // together.
        const float c0 = y1;
        const float c1 = (y2 - y0) / 2.0f;
        const float c2 = (y2 + y0) / 2.0f - y1;
        const float c3 = 4.5f * (y2 - y1) - 1.5f * (y3 - y0);
        const float c4 = 2.5f * (y3 - y0) - 7.5f * (y2 - y1);
        const float c5 = 3.0f * (y2 - y1) + y0 - y3;
        mDisplay[j] = ((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0;
    }
}

void Oscilloscope::paint(juce::Graphics& g)
{
    Guard("paint", [&] { Paint(g); });
}

void Oscilloscope::Paint(juce::Graphics& g)
{
    PaintBackground(g);
    char rate[64];
    std::snprintf(rate, sizeof rate, "%f", static_cast<double>(mSampleRate));
    char period[64];
    std::snprintf(period, sizeof period, "%f", static_cast<double>(mPeriodSeconds));
    g.setColour(mTextColour);
    g.drawText(juce::String("Sample rate : ") + static_cast<const char*>(rate) + " Hz", juce::Rectangle<int>(10, 10, 300, 30),
               juce::Justification::topLeft, true);
    g.drawText(juce::String("Period : ") + static_cast<const char*>(period) + " s", juce::Rectangle<int>(10, 40, 300, 30),
               juce::Justification::topLeft, true);
    const int width = getWidth();
    if (width < 1)
        return;
    const int h = getHeight() / 2;
    juce::Path path;
    path.startNewSubPath(0.0f, static_cast<float>(h));
    for (int j = 0; j + 1 < width && static_cast<size_t>(j) < mDisplay.size(); ++j)
    {
        // Half the height is full scale, and y grows downwards on screen: with h = 100 and zoom 1
        // the value 0.5 lands on row 50. A value that is not finite falls on the centre line, so
        // it cannot spoil the path.
        const float v = static_cast<float>(h) * mDisplay[static_cast<size_t>(j)] * mZoom;
        const float y = std::isfinite(v) ? static_cast<float>(h) - std::trunc(v) : static_cast<float>(h);
        path.lineTo(static_cast<float>(j), y);
    }
    g.setColour(juce::Colour(0xFF21DD98u));
    g.strokePath(path, juce::PathStrokeType(2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// -------------------------------------------------------------------------------------------------

OpenGLOscilloscope::OpenGLOscilloscope(const std::string& inName, IParameterControllerGenerator* inGenerator,
                                       const std::vector<int32_t>& inParamIds)
    : Oscilloscope(inName, inGenerator, inParamIds)
{
    mUsesOpenGL = true;
}

OpenGLOscilloscope* OpenGLOscilloscope::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               UIBuilderContext& ioContext)
{
    const ParametersAttributes parameters(inNode, inName, ioContext, "param");
    auto scope = std::make_unique<OpenGLOscilloscope>(inName, ioContext.mGenerator, parameters.mIds);
    ReadZoom(inNode, *scope);
    scope->mUsesOpenGL = true;
    return scope.release();
}

void OpenGLOscilloscope::Paint(juce::Graphics& g)
{
    PaintBackground(g);
    // The OpenGL pass draws the trace; a view without a context (its software path) gets the same
    // published frame drawn here.
    ViewRenderState* state = GetRenderState();
    if (state && state->mOpenGLContext)
        return;
    if (const auto frame = GetPublishedFrame())
        PaintFrame(g, *frame);
}

void OpenGLOscilloscope::PaintFrame(juce::Graphics& g, const Frame& inFrame)
{
    const Geometry geometry = BuildGeometry(inFrame);
    // A width under 3 gives at most one point, too few for a line. The other lines are filled
    // along with the wave, so past this check front() is valid for them.
    if (geometry.mWave.size() < 2)
        return;
    const float height = static_cast<float>(inFrame.mHeight);
    // y grows upwards in the geometry.
    const auto path = [height](const Geometry::Line& inLine) {
        juce::Path p;
        p.startNewSubPath(inLine.front().x, height - inLine.front().y);
        for (size_t i = 1; i < inLine.size(); ++i)
            p.lineTo(inLine[i].x, height - inLine[i].y);
        return p;
    };
    // The top runs left to right and the bottom is walked backwards, so the outline closes without
    // crossing itself.
    juce::Path envelope = path(geometry.mEnvelopeTop);
    for (auto it = geometry.mEnvelopeBottom.rbegin(); it != geometry.mEnvelopeBottom.rend(); ++it)
        envelope.lineTo(it->x, height - it->y);
    envelope.closeSubPath();
    g.setColour(juce::Colour(0x1446FFC6u));
    g.fillPath(envelope);
    const juce::Path wave = path(geometry.mWave);
    // The same half width as in BuildGeometry, which keeps the glow alike in both ways of drawing.
    // At scale 1 it is 3.4, and it never goes below 1.5.
    const float c = std::max(3.4f * inFrame.mScale, 1.5f);
    g.setColour(juce::Colour(0x3346FFC6u));
    // The wide translucent stroke comes first, so that the thin opaque line lies on top of it.
    g.strokePath(wave, juce::PathStrokeType(2.0f * c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour(juce::Colour(0xFF46FFC6u));
    g.strokePath(wave, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void OpenGLOscilloscope::DisplayChanged()
{
    // Each change builds a new frame and never alters a published one. A renderer that still holds
    // the old frame keeps it alive through its shared_ptr.
    auto frame = std::make_shared<Frame>();
    frame->mWidth = getWidth();
    frame->mHeight = getHeight();
    frame->mZoom = mZoom;
    frame->mScale = GetScale();
    frame->mDisplay = mDisplay;
    ViewRenderState* state = GetRenderState();
    // Worked out here and stored, so that the rendering thread need not walk the component tree.
    frame->mViewArea = GetOpenGLViewArea(*this, state ? state->mRootComponent : nullptr);
    // Taken only once the frame is complete, so the renderer waits for no more than the exchange
    // of a pointer.
    std::lock_guard<std::mutex> lock(mFrameMutex);
    mFrame = std::move(frame);
}

std::shared_ptr<const OpenGLOscilloscope::Frame> OpenGLOscilloscope::GetPublishedFrame() const
{
    std::lock_guard<std::mutex> lock(mFrameMutex);
    return mFrame;
}

// Depends on nothing but the frame, so both the software painting and the rendering thread can
// call it. One unit is a pixel and y grows upwards from the bottom. The wave, its bands and its
// edges get a point for the same columns in the same order, so points of equal index belong
// together.
OpenGLOscilloscope::Geometry OpenGLOscilloscope::BuildGeometry(const Frame& inFrame)
{
    Geometry g;
    // The values may be fewer than the pixels of the frame, so the smaller count limits the
    // columns.
    const int W = std::min(inFrame.mWidth, static_cast<int>(inFrame.mDisplay.size()));
    if (W < 1)
        return g;
    // For a height of 200 the centre is 100, the envelope keeps 30 from the extremes and the bands
    // keep 10 from the wave.
    const float d = static_cast<float>(inFrame.mHeight / 2);
    const float c = std::max(3.4f * inFrame.mScale, 1.5f);
    const float e = 0.3f * d;
    const float l = 0.1f * d;
    // Under 15 pixels the envelope window would be empty: one column at least.
    const int L = std::max(1, W / 15);
    const float zoom = inFrame.mZoom;
    // Clamping lets the slope at the border ask for a neighbour that does not exist, and a value
    // that is not finite is drawn as 0.
    const auto value = [&](int inColumn) {
        const float v = inFrame.mDisplay[static_cast<size_t>(std::clamp(inColumn, 0, W - 1))];
        return std::isfinite(v) ? v : 0.0f;
    };
    g.mWave.push_back({0.0f, d});
    g.mBandAbove.push_back({0.0f, d + l});
    g.mBandBelow.push_back({0.0f, d - l});
    g.mUpperEdge.push_back({0.0f, d + c});
    g.mLowerEdge.push_back({0.0f, d - c});
    g.mEnvelopeTop.push_back({0.0f, d + e});
    g.mEnvelopeBottom.push_back({0.0f, d - e});
    g.mEnvelopeCentre.push_back({0.0f, d});
    float max = d;
    float min = d;
    for (int o = 1; o <= W - 2; ++o)
    {
        const float x = static_cast<float>(o);
        const float y = d + d * value(o) * zoom;
        // The edges are moved along the normal of the wave, not straight up, so the line keeps its
        // thickness on steep parts. For slope 0 the shift is (0, c), for slope 1 it is (-0.71c,
        // 0.71c).
        const float slope = d * zoom * (value(o + 1) - value(o));
        const float n = 1.0f / std::sqrt(slope * slope + 1.0f);
        g.mWave.push_back({x, y});
        g.mBandAbove.push_back({x, y + l});
        g.mBandBelow.push_back({x, y - l});
        g.mUpperEdge.push_back({x - slope * n * c, y + n * c});
        g.mLowerEdge.push_back({x + slope * n * c, y - n * c});
        max = std::max(max, y);
        min = std::min(min, y);
        // Closes a window of L columns and puts its extremes at its middle. A width of 300 gives L
        // = 20: the first window closes at column 19 and its point lies at 9.
        if (o % L == L - 1)
        {
            const int at = o - L / 2;
            const float ax = static_cast<float>(at);
            g.mEnvelopeTop.push_back({ax, max + e});
            g.mEnvelopeBottom.push_back({ax, min - e});
            g.mEnvelopeCentre.push_back({ax, d + d * value(at) * zoom});
            // The next window starts from the current height, so neighbouring windows share a
            // column and the envelope does not break between them.
            max = y;
            min = y;
        }
    }
    // The columns since the last full window would otherwise be left out, so they set the final
    // point at the right border.
    const float last = static_cast<float>(W - 1);
    g.mEnvelopeTop.push_back({last, max + e});
    g.mEnvelopeBottom.push_back({last, min - e});
    g.mEnvelopeCentre.push_back({last, (max + min) / 2.0f});
    return g;
}

void OpenGLOscilloscope::RenderOpenGLContent()
{
    using namespace juce::gl;
    // The context's thread: only the published frame is read, never the widget's own state.
    try
    {
        // The local shared_ptr keeps this frame alive to the end of the drawing, even if a newer
        // one is published meanwhile.
        const std::shared_ptr<const Frame> frame = GetPublishedFrame();
        if (!frame || frame->mWidth < 1 || frame->mHeight < 1)
            return;
        ViewRenderState* state = GetRenderState();
        // Without a render state or a known area the drawing uses the viewport that is already
        // set. The flag also makes sure that a pop follows only a push.
        const bool ownViewport = state && !frame->mViewArea.isEmpty();
        if (ownViewport)
            state->PushViewport(frame->mViewArea);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // One unit per pixel with the origin at the bottom left, as BuildGeometry expects.
        glOrtho(0.0, frame->mWidth, 0.0, frame->mHeight, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const Geometry g = BuildGeometry(*frame);
        const juce::Colour clear(0x0046FFC6u);
        // Drawn from the faintest to the strongest: the envelope, then the glow around the wave,
        // then the line itself, so each layer lies over the one before.
        DrawGradientBand(g.mEnvelopeTop, g.mEnvelopeCentre, clear, juce::Colour(0x1446FFC6u));
        DrawGradientBand(g.mEnvelopeBottom, g.mEnvelopeCentre, clear, juce::Colour(0x1446FFC6u));
        DrawGradientBand(g.mBandAbove, g.mWave, clear, juce::Colour(0x3346FFC6u));
        DrawGradientBand(g.mBandBelow, g.mWave, clear, juce::Colour(0x3346FFC6u));
        DrawGradientBand(g.mUpperEdge, g.mWave, juce::Colour(0x0C46FFC6u), juce::Colour(0xFF46FFC6u));
        DrawGradientBand(g.mLowerEdge, g.mWave, juce::Colour(0x0C46FFC6u), juce::Colour(0xFF46FFC6u));
        if (ownViewport)
            state->PopViewport();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Exception in the oscilloscope's OpenGL drawing: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Exception in the oscilloscope's OpenGL drawing");
    }
}

} // namespace Norvane::JuceNorvaneLib
