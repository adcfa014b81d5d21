/*
 * Plays a piano from a fixed pool of voices and passes their sum through equaliser, body
 * resonance, reverb and output gain. SetParameter merely stores a value; UpdateParameters turns
 * changed values into working settings before a MIDI event is handled and before a segment is
 * rendered. Notes and pedals move voices between held, sustained and released, and the polyphony
 * limit fades some out early. For a block, the caller sends the MIDI due at an offset, renders up
 * to the next one and finally calls FinishBlock, which updates the level and load that
 * CollectOutputParameters reports.
 */
#include "DemoSynth.h"

#include <algorithm>
#include <cmath>

namespace Norvane::DemoEngine {

namespace {

// A stolen voice fades within 10 ms because its place is needed at once; a restruck key gets 50
// ms, so that the old sound blends into the new stroke.
constexpr float kStolenFadeSeconds = 0.01f;
constexpr float kRestrikeFadeSeconds = 0.05f;
// Time constant of the meter's fall: 0.3 s after a peak the reading is at about 37 % of it.
constexpr float kMeterFallSeconds = 0.3f;

// 0 dB gives 1, -20 dB gives 0.1 and +6 dB about 2.
float DbToGain(float inDb) { return std::pow(10.0f, inDb / 20.0f); }

bool IsDown(float inNorm) { return inNorm >= 0.5f; }

} // namespace

DemoSynth::DemoSynth(int inFeedbackStreams, int inLatency)
    : mFeedbackStreams(std::max(inFeedbackStreams, 0)), mLatency(std::clamp(inLatency, 0, kMaxLatency))
{
    mVoices.Allocate(kVoicePool);
    if (mLatency > 0)
    {
        // One place more than the latency, so that a sample can be written before the one read
        // with it is overwritten. The brackets after the size fill the ring with zeros.
        for (auto& channel : mDelay)
            channel.reset(new float[mLatency + 1]());
    }
    // The reverb starts cleared, the body history and the latency ring as zeros.
    mDelaysSilent = true;
    for (int i = 0; i < kParamCount; ++i)
    {
        mValues[i].store(kParamSpecs[i].mDefault, std::memory_order_relaxed);
        // Differs from every value, so the first update applies them all.
        mApplied[i] = -1.0f;
    }
    SetSampleRate(44100.0f);
}

void DemoSynth::SetSampleRate(float inSampleRate)
{
    // The reverb first: the only step that may throw (no memory), before anything changed.
    mReverb.SetSampleRate(inSampleRate);
    mSampleRate = inSampleRate;
    mNoteSettings.mSampleRate = inSampleRate;
    // Share of the remaining distance the gain covers per sample, for a time constant of 10 ms: at
    // 48000 Hz it is 1 - exp(-1/480), about 0.0021.
    mSmoothing = 1.0f - std::exp(-1.0f / (0.01f * inSampleRate));
    mEqualizer.SetSampleRate(inSampleRate);
    // The voices the polyphony can use (and room to fade) are made present for writing, the rest
    // of the pool for the loops that read it all (Reset's first), each in one request rather than
    // a fault per page; where the system can not, the voices are written and Reset's reads bring
    // in the rest.
    const int polyphony = Polyphony(mValues[ParamIndex(kParamPolyphony)].load(std::memory_order_relaxed));
    // The stored polyphony may not have been applied yet, so the larger of the stored and the
    // working value decides, capped at the size of the pool.
    mVoices.PopulateWritable(static_cast<size_t>(std::min(std::max(polyphony, mPolyphony) + kFadingRoom, kVoicePool)));
    mVoices.PopulateReadable();
    Reset();
}

// Silences everything that sounds or echoes, but leaves parameters and pedal positions as they
// are.
void DemoSynth::Reset()
{
    KillAllVoices();
    mEqualizer.Clear();
    // Only rendering writes the reverb's delays, the latency ring and the body history: when
    // nothing was rendered since they were last cleared, they still hold zeros.
    if (!mDelaysSilent)
    {
        mReverb.Clear();
        if (mLatency > 0)
        {
            for (auto& channel : mDelay)
                std::fill(channel.get(), channel.get() + mLatency + 1, 0.0f);
        }
        for (auto& channel : mBodyHistory)
            std::fill(std::begin(channel), std::end(channel), 0.0f);
        mDelaysSilent = true;
    }
    mDelayPosition = 0;
    mBodyPosition = 0;
    mBlockPeak = 0.0f;
    mMeter = 0.0f;
    mOutputLevel.store(0.0f, std::memory_order_relaxed);
    // The smoothed values jump to their targets, so that the next block starts at its level
    // instead of gliding there.
    mGain = mGainTarget;
    mReverbAmount = mReverbTarget;
}

bool DemoSynth::SetParameter(int32_t inId, float inValue)
{
    // NaN has to be stopped here: std::clamp would let it through, and since it differs from
    // itself, UpdateParameters would see a change on each call.
    if (!IsValidParamId(inId) || std::isnan(inValue))
        return false;
    const int index = ParamIndex(inId);
    // Setting an output parameter succeeds without effect, so a host that sends back its whole
    // list gets no error.
    if (kParamSpecs[index].mIsOutput)
        return true;
    // Relaxed order is enough, because no value announces that another one is ready.
    mValues[index].store(std::clamp(inValue, 0.0f, 1.0f), std::memory_order_relaxed);
    return true;
}

// Output parameters come from their own atomics. The others return the last value set, after
// clamping, even if it has not been applied yet.
bool DemoSynth::GetParameter(int32_t inId, float* outValue) const
{
    if (!IsValidParamId(inId) || outValue == nullptr)
        return false;
    switch (inId)
    {
    case kParamOutputLevel:
        *outValue = mOutputLevel.load(std::memory_order_relaxed);
        break;
    case kParamCpuLoad:
        *outValue = mCpuLoad.load(std::memory_order_relaxed);
        break;
    case kParamBodyLoading:
        *outValue = mBodyLoading.load(std::memory_order_relaxed);
        break;
    default:
        *outValue = mValues[ParamIndex(inId)].load(std::memory_order_relaxed);
        break;
    }
    return true;
}

// Applies just the values that differ from those applied last, so a call with no change costs one
// pass of comparisons. Runs on the rendering path, since it changes voices and effects directly.
void DemoSynth::UpdateParameters()
{
    bool changed[kParamCount];
    bool any = false;
    for (int i = 0; i < kParamCount; ++i)
    {
        // Read once into a local, so that the value compared is also the value applied if another
        // one is stored meanwhile.
        const float value = mValues[i].load(std::memory_order_relaxed);
        changed[i] = value != mApplied[i];
        mApplied[i] = value;
        any = any || changed[i];
    }
    if (!any)
        return;
    auto value = [this](ParamId inId) { return mApplied[ParamIndex(inId)]; };
    auto has = [&changed](ParamId inId) { return changed[ParamIndex(inId)]; };

    if (has(kParamVolume) || has(kParamExpression))
    {
        const float expression = value(kParamExpression);
        // Squaring gives the pedal a finer low end: expression 0.5 multiplies the gain by 0.25,
        // about -12 dB.
        mGainTarget = DbToGain(VolumeDb(value(kParamVolume))) * expression * expression;
    }
    if (has(kParamBrightness))
        mNoteSettings.mBrightness = Brightness(value(kParamBrightness));
    if (has(kParamDecay))
        mNoteSettings.mDecaySeconds = DecaySeconds(value(kParamDecay));
    if (has(kParamRelease))
        mReleaseSeconds = ReleaseSeconds(value(kParamRelease));
    if (has(kParamAttack))
        mNoteSettings.mAttackSeconds = AttackSeconds(value(kParamAttack));
    if (has(kParamSustain))
        mNoteSettings.mSustainLevel = std::clamp(value(kParamSustain), 0.0f, 1.0f);
    if (has(kParamVelocityCurve))
        mVelocityCurve = DiscreteIndex(value(kParamVelocityCurve), 4);
    if (has(kParamVelocityPoints))
        mVelocityResponse.mCount = VelocityResponse::CountOf(value(kParamVelocityPoints));
    for (int i = 0; i < kMaxVelocityPoints; ++i)
    {
        // Relies on X and Y alternating in the enumeration: for i = 2 the input is
        // kParamVelocityX1 + 4, which is kParamVelocityX3. Inserting an id between them would
        // shift the points.
        const ParamId x = static_cast<ParamId>(kParamVelocityX1 + 2 * i);
        const ParamId y = static_cast<ParamId>(kParamVelocityY1 + 2 * i);
        if (has(x))
            mVelocityResponse.mX[i] = value(x);
        if (has(y))
            mVelocityResponse.mY[i] = value(y);
    }
    if (has(kParamTuning))
        mNoteSettings.mTuningHz = TuningHz(value(kParamTuning));
    // The middle of the range is no transposition: 0.5 is index 12 of 25, and 12 - 12 = 0.
    if (has(kParamTranspose))
        mTranspose = DiscreteIndex(value(kParamTranspose), 25) - 12;
    if (has(kParamKeyRangeLow))
        mKeyRangeLow = DiscreteIndex(value(kParamKeyRangeLow), 128);
    if (has(kParamKeyRangeHigh))
        mKeyRangeHigh = DiscreteIndex(value(kParamKeyRangeHigh), 128);
    if (has(kParamReverbAmount))
        mReverbTarget = value(kParamReverbAmount);
    if (has(kParamReverbType))
    {
        const int type = DiscreteIndex(value(kParamReverbType), 4);
        const int effective = type == 0 ? static_cast<int>(Reverb::kRoom) : type;
        // Compares the type that results, not the parameter, so a value that maps to the type in
        // use leaves the reverb untouched.
        if (effective != mReverbType)
        {
            mReverbType = effective;
            mReverb.SetType(effective);
        }
    }
    // The three gains are set together, so a change of one passes the other two again with their
    // current values.
    if (has(kParamEqLowGain) || has(kParamEqMidGain) || has(kParamEqHighGain))
        mEqualizer.SetGains(EqGainDb(value(kParamEqLowGain)), EqGainDb(value(kParamEqMidGain)),
                            EqGainDb(value(kParamEqHighGain)));
    // Relies on the same kind of layout: frequency and width alternate, band by band, so band 1
    // starts at kParamEqLowFreq + 2, the mid frequency.
    for (int band = 0; band < Equalizer::kNbBands; ++band)
    {
        const ParamId frequency = static_cast<ParamId>(kParamEqLowFreq + 2 * band);
        const ParamId q = static_cast<ParamId>(kParamEqLowQ + 2 * band);
        if (has(frequency) || has(q))
            mEqualizer.SetBand(band, EqFrequencyHz(value(frequency)), EqQ(value(q)));
    }
    // A lower limit takes effect at once: going from 64 to 32 with 40 counted voices fades 8 of
    // them.
    if (has(kParamPolyphony))
    {
        mPolyphony = Polyphony(value(kParamPolyphony));
        EnforcePolyphony();
    }
    // Each pedal has two sources, the parameter and MIDI. Both are remembered apart, and the pedal
    // is up only when both are.
    if (has(kParamSoftPedal))
    {
        mSoftParam = IsDown(value(kParamSoftPedal));
        mNoteSettings.mSoftPedal = mSoftParam || mSoftMidi;
    }
    // Sustain is applied before sostenuto. If the one goes down while the other lifts in the same
    // update, the notes pass from one pedal to the other; in the opposite order they would be
    // damped in between.
    if (has(kParamSustainPedal))
    {
        mSustainParam = IsDown(value(kParamSustainPedal));
        SetSustain(mSustainParam || mSustainMidi);
    }
    if (has(kParamSostenutoPedal))
    {
        mSostenutoParam = IsDown(value(kParamSostenutoPedal));
        SetSostenuto(mSostenutoParam || mSostenutoMidi);
    }
    if (has(kParamPluginEnabled))
    {
        const bool enabled = IsDown(value(kParamPluginEnabled));
        // Only the step from enabled to disabled clears the sound, so enabling later does not
        // bring back old voices or a reverb tail.
        if (!enabled && mEnabled)
        {
            KillAllVoices();
            mReverb.Clear();
            mEqualizer.Clear();
        }
        mEnabled = enabled;
    }
}

void DemoSynth::HandleMidi(const NorvaneMIDIPacket& inPacket)
{
    // Comes first so that a note uses the parameters set at the same offset.
    UpdateParameters();
    // The low four bits of the status are the channel, which is ignored: notes on all channels
    // play the same piano.
    const uint8_t type = inPacket.mStatus & 0xF0;
    const int data1 = inPacket.mData1 & 0x7F;
    const int data2 = inPacket.mData2 & 0x7F;
    switch (type)
    {
    case 0x90:
        // A note-on with velocity 0 is a note-off by MIDI convention.
        if (data2 > 0)
            NoteOn(data1, data2);
        else
            NoteOff(data1);
        break;
    case 0x80:
        NoteOff(data1);
        break;
    case 0xB0:
        // Controllers 64, 66 and 67 are sustain, sostenuto and soft pedal in the MIDI standard;
        // values from 64 up count as down.
        if (data1 == 64)
        {
            mSustainMidi = data2 >= 64;
            SetSustain(mSustainParam || mSustainMidi);
        }
        else if (data1 == 66)
        {
            mSostenutoMidi = data2 >= 64;
            SetSostenuto(mSostenutoParam || mSostenutoMidi);
        }
        else if (data1 == 67)
        {
            mSoftMidi = data2 >= 64;
            mNoteSettings.mSoftPedal = mSoftParam || mSoftMidi;
        }
        break;
    default:
        break;
    }
}

void DemoSynth::NoteOn(int inNote, int inVelocity)
{
    if (!mEnabled)
        return;
    // The range is of the keys played, before the transposition; a low key above the high one
    // leaves no key to play.
    if (inNote < mKeyRangeLow || inNote > mKeyRangeHigh)
        return;
    // A transposed key outside 0 to 127 stays silent: note 120 at +12 would be 132.
    const int key = inNote + mTranspose;
    if (key < 0 || key > 127)
        return;
    // A key struck again: the old sound makes way for the new stroke.
    for (auto& voice : mVoices)
    {
        // Voices are matched by the note played, not by the transposed key, so a note-off still
        // finds its voice after the transposition has changed.
        if (voice.IsCounted() && voice.GetNote() == inNote)
            voice.Fade(kRestrikeFadeSeconds);
    }
    // Makes room for one more voice, hence >= here where EnforcePolyphony has >. The loop relies
    // on Fade taking its voice out of the count; otherwise it would not end.
    while (CountCountedVoices() >= mPolyphony)
        StealVoice();
    PianoVoice* voice = FindFreeVoice();
    // The velocity curve comes first and the drawn response works on its result. The counter rises
    // with each note, so a lower age means an older voice.
    voice->Start(inNote, key, mVelocityResponse.Apply(ApplyVelocityCurve(inVelocity, mVelocityCurve)), mNoteSettings, ++mAgeCounter);
}

void DemoSynth::NoteOff(int inNote)
{
    for (auto& voice : mVoices)
    {
        // Voices already sustained, released or fading are passed over, so a repeated note-off
        // changes nothing.
        if (voice.GetState() != PianoVoice::kHeld || voice.GetNote() != inNote)
            continue;
        if (mSustainDown || voice.IsSostenutoHeld())
            voice.SetState(PianoVoice::kSustained);
        else
            ReleaseVoice(voice);
    }
}

// The release time is read at this moment, so a later change of the parameter does not reach
// voices already released through here.
void DemoSynth::ReleaseVoice(PianoVoice& ioVoice)
{
    ioVoice.Release(mReleaseSeconds);
    ioVoice.SetState(PianoVoice::kReleased);
}

void DemoSynth::SetSustain(bool inDown)
{
    // Acts on changes of position alone: controllers may send many values for one press, and
    // repeats must not release anything.
    if (inDown == mSustainDown)
        return;
    mSustainDown = inDown;
    if (inDown)
        return;
    for (auto& voice : mVoices)
    {
        // Notes that sostenuto also holds stay sustained until SetSostenuto lets them go.
        if (voice.GetState() == PianoVoice::kSustained && !voice.IsSostenutoHeld())
            ReleaseVoice(voice);
    }
}

void DemoSynth::SetSostenuto(bool inDown)
{
    if (inDown == mSostenutoDown)
        return;
    mSostenutoDown = inDown;
    for (auto& voice : mVoices)
    {
        if (inDown)
        {
            // Only the keys down at the moment the pedal is pressed are held by it.
            if (voice.GetState() == PianoVoice::kHeld)
                voice.SetSostenutoHeld(true);
        }
        else if (voice.IsSostenutoHeld())
        {
            // A key still down loses just the mark and rings on until its note-off. One already
            // let go is damped now, unless sustain holds it.
            voice.SetSostenutoHeld(false);
            if (voice.GetState() == PianoVoice::kSustained && !mSustainDown)
                ReleaseVoice(voice);
        }
    }
}

void DemoSynth::StealVoice()
{
    // Prefer a damped voice (the quietest), then one held by a pedal, then a held key (the oldest),
    // so that the notes just played keep sounding.
    PianoVoice* victim = nullptr;
    int victimRank = 0;
    float victimLevel = 0.0f;
    for (auto& voice : mVoices)
    {
        if (!voice.IsCounted())
            continue;
        // Rank 0 is released, 1 sustained, 2 held, and the lowest rank goes first. With a held
        // voice and two released ones at levels 0.02 and 0.01, the one at 0.01 is taken, however
        // old the held one is.
        const int rank = voice.GetState() == PianoVoice::kReleased ? 0 : voice.GetState() == PianoVoice::kSustained ? 1 : 2;
        const float level = rank == 0 ? voice.LevelEstimate() : 0.0f;
        const bool better = victim == nullptr || rank < victimRank ||
                            (rank == victimRank && (rank == 0 ? level < victimLevel : voice.GetAge() < victim->GetAge()));
        if (better)
        {
            victim = &voice;
            victimRank = rank;
            victimLevel = level;
        }
    }
    // With no counted voice there is nothing to steal and the call has no effect.
    if (victim != nullptr)
        victim->Fade(kStolenFadeSeconds);
}

void DemoSynth::EnforcePolyphony()
{
    while (CountCountedVoices() > mPolyphony)
        StealVoice();
}

// Returns a voice in every case, so NoteOn uses the result without a null test.
PianoVoice* DemoSynth::FindFreeVoice()
{
    // Searching from the front keeps the sound in the part of the pool that SetSampleRate made
    // present for writing.
    for (auto& voice : mVoices)
    {
        if (!voice.IsActive())
            return &voice;
    }
    // Every place holds a fading voice: cut the quietest short.
    PianoVoice* quietest = &mVoices[0];
    for (auto& voice : mVoices)
    {
        if (voice.LevelEstimate() < quietest->LevelEstimate())
            quietest = &voice;
    }
    // The place must be silent before NoteOn starts a new note in it.
    quietest->Kill();
    return quietest;
}

void DemoSynth::KillAllVoices()
{
    // Only sounding voices are written: the others may still be untouched pages.
    for (auto& voice : mVoices)
        if (voice.IsActive())
            voice.Kill();
}

int DemoSynth::CountActiveVoices() const
{
    int count = 0;
    for (const auto& voice : mVoices)
        count += voice.IsActive() ? 1 : 0;
    return count;
}

// Counts what weighs against the polyphony, while CountActiveVoices counts whatever still occupies
// a place.
int DemoSynth::CountCountedVoices() const
{
    int count = 0;
    for (const auto& voice : mVoices)
        count += voice.IsCounted() ? 1 : 0;
    return count;
}

// Cuts the run into pieces of at most kMaxSegment samples, the size of the buffers in
// RenderSegment. An empty range renders nothing.
void DemoSynth::Render(const Block& inBlock, int inStart, int inEnd)
{
    for (int offset = inStart; offset < inEnd; offset += kMaxSegment)
        RenderSegment(inBlock, offset, std::min(kMaxSegment, inEnd - offset));
}

// The body's response to the strings, blended with them. The history is kept without an impulse
// too, so that one set later starts from what was played. The taps run from the newest sample back
// to the ring's start, then on from its end, in the order of a straight run.
void DemoSynth::ApplyBody(float* ioLeft, float* ioRight, int inCount)
{
    // Wrapping with a mask works only while kBodyHistory is a power of two. An impulse must also
    // have no more taps than the ring has places.
    constexpr int mask = kBodyHistory - 1;
    float* channels[2] = {ioLeft, ioRight};
    const float* taps = mBody != nullptr ? mBody->mTaps.data() : nullptr;
    const int tapCount = mBody != nullptr ? static_cast<int>(mBody->mTaps.size()) : 0;
    for (int i = 0; i < inCount; ++i)
    {
        // With the newest sample at position 2 and 5 taps, the first loop reads places 2, 1 and 0,
        // and the second the last two places of the ring. Splitting them avoids a wrap test per
        // tap.
        const int direct = std::min(tapCount, mBodyPosition + 1);
        for (int c = 0; c < 2; ++c)
        {
            float* history = mBodyHistory[c];
            // Stored before the response is added, so the history holds the strings alone and the
            // resonance does not feed on itself.
            history[mBodyPosition] = channels[c][i];
            const float* newest = history + mBodyPosition;
            const int wrapped = mBodyPosition + kBodyHistory; // where newest[-k] lies past the start
            float sum = 0.0f;
            for (int k = 0; k < direct; ++k)
                sum += taps[k] * newest[-k];
            for (int k = direct; k < tapCount; ++k)
                sum += taps[k] * history[wrapped - k];
            channels[c][i] += kBodyMix * sum;
        }
        mBodyPosition = (mBodyPosition + 1) & mask;
    }
}

// Mixes one segment and sends it out. Volume and reverb act on the piano alone, since inputs and
// side-chain join after them; latency, meter, outputs and feedback take the complete mix.
void DemoSynth::RenderSegment(const Block& inBlock, int inOffset, int inCount)
{
    // Tells Reset that the delays may no longer hold zeros.
    mDelaysSilent = false;
    UpdateParameters();

    // Starts at zero because the voices add into these buffers, and because a disabled piano still
    // has to deliver silence.
    float left[kMaxSegment] = {};
    float right[kMaxSegment] = {};
    if (mEnabled)
    {
        for (auto& voice : mVoices)
        {
            if (!voice.IsActive())
                continue;
            voice.Render(left, right, inCount);
            // A voice that has died away frees its place, which FindFreeVoice can then use without
            // cutting another short.
            if (voice.EndsSilent(inCount))
                voice.Kill();
        }
    }

    mEqualizer.Process(left, right, inCount);
    ApplyBody(left, right, inCount);

    // Reverb amount smoothed per segment, output gain per sample.
    mReverbAmount += (mReverbTarget - mReverbAmount) *
                     (1.0f - std::exp(-static_cast<float>(inCount) / (0.02f * mSampleRate)));
    // Exponential smoothing approaches zero without reaching it, so below 0.0001 the reverb counts
    // as off. The clearing happens once, as the amount is exactly 0 afterwards.
    if (mReverbTarget <= 0.0f && mReverbAmount < 1.0e-4f)
    {
        // Off: start from silence when it comes back.
        if (mReverbAmount > 0.0f)
            mReverb.Clear();
        mReverbAmount = 0.0f;
    }
    else
    {
        mReverb.Process(left, right, inCount, mReverbAmount);
    }
    for (int i = 0; i < inCount; ++i)
    {
        // Moves a small part of the way per sample, so a volume change makes no audible step.
        mGain += (mGainTarget - mGain) * mSmoothing;
        left[i] *= mGain;
        right[i] *= mGain;
    }

    // Audio inputs (the other slots' instruments) and the side-chain pass through.
    auto addChannels = [&](float* const* inTable, int inChannels) {
        if (inTable == nullptr)
            return;
        for (int c = 0; c < inChannels; ++c)
        {
            const float* source = inTable[c];
            if (source == nullptr)
                continue;
            // Even channels go left and odd ones right, so two stereo pairs in four channels add
            // up to one.
            float* target = (c % 2 == 0) ? left : right;
            for (int i = 0; i < inCount; ++i)
                target[i] += source[inOffset + i];
        }
    };
    addChannels(inBlock.mInputs, inBlock.mInputCount);
    addChannels(inBlock.mSidechain, inBlock.mSidechainCount);

    if (mLatency > 0)
    {
        const int line = mLatency + 1;
        for (int i = 0; i < inCount; ++i)
        {
            // With a latency of 4 the ring has 5 places. At write position 1 the read position is
            // -3, wrapped to 2, which was written 4 samples ago.
            int readPosition = mDelayPosition - mLatency;
            if (readPosition < 0)
                readPosition += line;
            const float delayedLeft = mDelay[0][readPosition];
            const float delayedRight = mDelay[1][readPosition];
            mDelay[0][mDelayPosition] = left[i];
            mDelay[1][mDelayPosition] = right[i];
            left[i] = delayedLeft;
            right[i] = delayedRight;
            if (++mDelayPosition == line)
                mDelayPosition = 0;
        }
    }

    // Gathers the highest level over all segments since the last FinishBlock, after the latency,
    // so the meter follows what is sent out.
    float peak = mBlockPeak;
    for (int i = 0; i < inCount; ++i)
        peak = std::max(peak, std::max(std::fabs(left[i]), std::fabs(right[i])));
    mBlockPeak = peak;

    if (inBlock.mOutputs != nullptr)
    {
        for (int c = 0; c < inBlock.mOutputCount; ++c)
        {
            float* target = inBlock.mOutputs[c];
            if (target == nullptr)
                continue;
            target += inOffset;
            // A single output gets the mean of both sides, which cannot exceed the louder one.
            // With more than two, the rest are filled with silence instead of keeping old
            // contents.
            if (inBlock.mOutputCount == 1)
            {
                for (int i = 0; i < inCount; ++i)
                    target[i] = 0.5f * (left[i] + right[i]);
            }
            else if (c < 2)
            {
                std::copy(c == 0 ? left : right, (c == 0 ? left : right) + inCount, target);
            }
            else
            {
                std::fill(target, target + inCount, 0.0f);
            }
        }
    }
    if (inBlock.mFeedback != nullptr)
    {
        // Stream 0 carries the left output, stream 1 the right one.
        for (int s = 0; s < inBlock.mFeedbackCount; ++s)
        {
            float* target = inBlock.mFeedback[s];
            if (target == nullptr)
                continue;
            target += inOffset;
            // Streams beyond those this engine was built with are filled with zeros.
            if (s < mFeedbackStreams && s < 2)
                std::copy(s == 0 ? left : right, (s == 0 ? left : right) + inCount, target);
            else
                std::fill(target, target + inCount, 0.0f);
        }
    }
}

void DemoSynth::FinishBlock(int inSampleCount, double inSeconds)
{
    if (inSampleCount <= 0)
        return;
    // The fall depends on time, not on the block size: 480 samples at 48000 Hz give exp(-0.01 /
    // 0.3), about 0.967, so a reading of 0.5 drops to 0.484 unless the new peak is higher.
    const float fall = std::exp(-static_cast<float>(inSampleCount) / (kMeterFallSeconds * mSampleRate));
    mMeter = std::max(mBlockPeak, mMeter * fall);
    if (mMeter < 1.0e-6f)
        mMeter = 0.0f;
    mBlockPeak = 0.0f;
    // Just the published level is capped at 1; the meter keeps the true peak and falls from there.
    mOutputLevel.store(std::min(mMeter, 1.0f), std::memory_order_relaxed);

    // 480 samples at 48000 Hz last 10 ms, so 2 ms of work is a load of 0.2. A tenth of it enters
    // the running mean, which evens out single slow blocks.
    const float load = static_cast<float>(inSeconds * mSampleRate / inSampleCount);
    mLoad = 0.1f * load + 0.9f * mLoad;
    mCpuLoad.store(std::clamp(mLoad, 0.0f, 1.0f), std::memory_order_relaxed);
}

int DemoSynth::CollectOutputParameters(ParameterPacket* outPackets, int inMaximum)
{
    int count = 0;
    auto report = [&](ParamId inId, float inValue, float& ioReported) {
        // Compared with the value last reported, not the last seen, so a slow drift is sent once
        // its steps add up to 0.0001. A value that finds the list full is not marked and gets its
        // turn in a later call.
        if (count >= inMaximum || std::fabs(inValue - ioReported) < 1.0e-4f)
            return;
        outPackets[count].mParamId = inId;
        outPackets[count].mTimestamp = 0;
        outPackets[count].mValue = inValue;
        ioReported = inValue;
        ++count;
    };
    report(kParamOutputLevel, mOutputLevel.load(std::memory_order_relaxed), mReportedLevel);
    report(kParamCpuLoad, mCpuLoad.load(std::memory_order_relaxed), mReportedLoad);
    report(kParamBodyLoading, mBodyLoading.load(std::memory_order_relaxed), mReportedBodyLoading);
    return count;
}

} // namespace Norvane::DemoEngine
