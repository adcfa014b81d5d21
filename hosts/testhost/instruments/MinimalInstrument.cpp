// The smallest instrument on the platform layer (class factory, audio-effect base, module entry)
// and nothing else: one voice that plays the last note held as a decaying sine, and one parameter,
// "Volume". The reference the product's cold load is measured against.
#include "vst3/AudioEffect.h"
#include "vst3/PluginFactory.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cmath>
#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace Norvane::TestHost::MinimalInstrument {

namespace {

constexpr char kProcessorClassId[] = "MinimalInstProc_";
constexpr char kControllerClassId[] = "MinimalInstCtrl_";
constexpr char kName[] = "Minimal Instrument";
constexpr Vst::ParamID kVolumeId = 0;
constexpr double kDefaultVolume = 0.8;

FUID ClassId(const char* inText)
{
    TUID cid;
    std::memcpy(cid, inText, sizeof(TUID));
    return FUID::fromTUID(cid);
}

// The last value of the queue's last point, or the value unchanged.
double LastValue(Vst::IParamValueQueue* inQueue, double inValue)
{
    int32 offset = 0;
    Vst::ParamValue value = inValue;
    if (inQueue && inQueue->getPointCount() > 0)
        inQueue->getPoint(inQueue->getPointCount() - 1, offset, value);
    return value;
}

class Processor : public Vst::AudioEffect
{
public:
    Processor() { setControllerClass(ClassId(kControllerClassId)); }

    static FUnknown* createInstance(void*) { return static_cast<Vst::IAudioProcessor*>(new Processor); }

    tresult PLUGIN_API initialize(FUnknown* inContext) override
    {
        const tresult result = AudioEffect::initialize(inContext);
        if (result != kResultOk)
            return result;
        addAudioOutput(STR16("Stereo Out"), Vst::SpeakerArr::kStereo);
        addEventInput(STR16("Midi In"), 1);
        return kResultOk;
    }

    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }

    tresult PLUGIN_API process(Vst::ProcessData& inData) override
    {
        if (Vst::IParameterChanges* changes = inData.inputParameterChanges)
            for (int32 i = 0; i < changes->getParameterCount(); ++i)
                if (Vst::IParamValueQueue* queue = changes->getParameterData(i); queue && queue->getParameterId() == kVolumeId)
                    mVolume = LastValue(queue, mVolume);
        if (Vst::IEventList* events = inData.inputEvents)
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
        const double rate = processSetup.sampleRate > 0.0 ? processSetup.sampleRate : 44100.0;
        const double step = 440.0 * std::pow(2.0, (mPitch - 69) / 12.0) / rate;
        // Held, the note fades over seconds; released, within a few milliseconds.
        const double decay = mPitch >= 0 ? 1.0 - 1.0 / rate : 1.0 - 200.0 / rate;
        for (int32 s = 0; s < inData.numSamples; ++s)
        {
            const float sample = static_cast<float>(mVolume * mLevel * std::sin(2.0 * M_PI * mPhase));
            mPhase += step;
            mPhase -= std::floor(mPhase);
            mLevel *= decay;
            for (int32 bus = 0; bus < inData.numOutputs; ++bus)
                for (int32 c = 0; c < inData.outputs[bus].numChannels; ++c)
                    inData.outputs[bus].channelBuffers32[c][s] = sample;
        }
        return kResultOk;
    }

    tresult PLUGIN_API getState(IBStream* inStream) override
    {
        int32 written = 0;
        return inStream && inStream->write(&mVolume, sizeof mVolume, &written) == kResultOk ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API setState(IBStream* inStream) override
    {
        double volume = 0.0;
        int32 read = 0;
        if (!inStream || inStream->read(&volume, sizeof volume, &read) != kResultOk || read != sizeof volume)
            return kResultFalse;
        mVolume = volume;
        return kResultOk;
    }

private:
    double mVolume = kDefaultVolume;
    double mLevel = 0.0;
    double mPhase = 0.0;
    int16 mPitch = -1;
};

class Controller : public Vst::EditController
{
public:
    static FUnknown* createInstance(void*) { return static_cast<Vst::IEditController*>(new Controller); }

    tresult PLUGIN_API initialize(FUnknown* inContext) override
    {
        const tresult result = EditController::initialize(inContext);
        if (result == kResultOk)
            parameters.addParameter(STR16("Volume"), nullptr, 0, kDefaultVolume, Vst::ParameterInfo::kCanAutomate, kVolumeId);
        return result;
    }

    tresult PLUGIN_API setComponentState(IBStream* inStream) override
    {
        double volume = 0.0;
        int32 read = 0;
        if (!inStream || inStream->read(&volume, sizeof volume, &read) != kResultOk || read != sizeof volume)
            return kResultFalse;
        return setParamNormalized(kVolumeId, volume);
    }
};

} // namespace

} // namespace Norvane::TestHost::MinimalInstrument

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using namespace Norvane::TestHost::MinimalInstrument;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (gPluginFactory)
    {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo info("Norvane", "https://www.norvane.example", "mailto:support@norvane.example",
                                   PFactoryInfo::kUnicode);
    TUID processor;
    TUID controller;
    std::memcpy(processor, kProcessorClassId, sizeof(TUID));
    std::memcpy(controller, kControllerClassId, sizeof(TUID));
    static const PClassInfo2 processorInfo(processor, PClassInfo::kManyInstances, kVstAudioEffectClass, kName,
                                           Vst::kDistributable, "Instrument", nullptr, "1.0.0", "VST 3.6.13");
    static const PClassInfo2 controllerInfo(controller, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                            kName, 0, nullptr, nullptr, "1.0.0", "VST 3.6.13");
    auto* factory = new CPluginFactory(info);
    factory->registerClass(&processorInfo, &Processor::createInstance);
    factory->registerClass(&controllerInfo, &Controller::createInstance);
    gPluginFactory = factory;
    return factory;
}
