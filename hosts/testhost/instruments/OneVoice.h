#pragma once

// The voice of the reference instruments: the last note held, played as a decaying sine at the
// volume, on every output channel. Plain C++ over the SDK's interface headers.
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cmath>

namespace Norvane::TestHost {

class OneVoice
{
public:
    // Takes the block's last point of the parameter inVolumeId into ioVolume, its notes, and
    // renders the block.
    void Process(Steinberg::Vst::ProcessData& ioData, double inSampleRate, Steinberg::Vst::ParamID inVolumeId,
                 double& ioVolume)
    {
        using namespace Steinberg;
        if (Vst::IParameterChanges* changes = ioData.inputParameterChanges)
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
            {
                Vst::IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = 0;
                if (queue && queue->getParameterId() == inVolumeId && queue->getPointCount() > 0)
                    queue->getPoint(queue->getPointCount() - 1, offset, ioVolume);
            }
        if (Vst::IEventList* events = ioData.inputEvents)
        {
            Vst::Event event{};
            for (int32 i = 0; i < events->getEventCount(); ++i)
            {
                if (events->getEvent(i, event) != kResultOk)
                    continue;
                if (event.type == Vst::Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
                {
                    mPitch = event.noteOn.pitch;
                    mLevel = event.noteOn.velocity;
                    mPhase = 0.0;
                }
                else if (event.type == Vst::Event::kNoteOffEvent && event.noteOff.pitch == mPitch)
                {
                    mPitch = -1;
                }
            }
        }
        const double rate = inSampleRate > 0.0 ? inSampleRate : 44100.0;
        const double step = 440.0 * std::pow(2.0, (mPitch - 69) / 12.0) / rate;
        // Held, the note fades over seconds; released, within a few milliseconds.
        const double decay = mPitch >= 0 ? 1.0 - 1.0 / rate : 1.0 - 200.0 / rate;
        for (int32 s = 0; s < ioData.numSamples; ++s)
        {
            const float sample = static_cast<float>(ioVolume * mLevel * std::sin(2.0 * M_PI * mPhase));
            mPhase += step;
            mPhase -= std::floor(mPhase);
            mLevel *= decay;
            for (int32 bus = 0; bus < ioData.numOutputs; ++bus)
                for (int32 c = 0; c < ioData.outputs[bus].numChannels; ++c)
                    ioData.outputs[bus].channelBuffers32[c][s] = sample;
        }
    }

private:
    double mLevel = 0.0;
    double mPhase = 0.0;
    Steinberg::int16 mPitch = -1;
};

// The reference instruments' state: the volume's 8 bytes.
inline bool ReadVolume(Steinberg::IBStream* inStream, double& outVolume)
{
    double volume = 0.0;
    Steinberg::int32 read = 0;
    if (!inStream || inStream->read(&volume, sizeof volume, &read) != Steinberg::kResultOk || read != sizeof volume)
        return false;
    outVolume = volume;
    return true;
}

} // namespace Norvane::TestHost
