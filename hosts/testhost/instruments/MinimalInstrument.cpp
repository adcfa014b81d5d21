// The smallest instrument on the platform layer (class factory, audio-effect base, module entry)
// and nothing else: one voice that plays the last note held as a decaying sine, and one parameter,
// "Volume". The reference the product's cold load is measured against.
#include "OneVoice.h"

#include "vst3/AudioEffect.h"
#include "vst3/PluginFactory.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstring>
#include <mutex>

using namespace Steinberg;

namespace Norvane::TestHost::MinimalInstrument {

namespace {

// Class ids are exactly 16 characters, the size of a TUID; the copies below take those bytes and
// leave out the terminating zero. Hosts identify a class by its id, so changing one makes it a
// different plug-in to them.
constexpr char kProcessorClassId[] = "MinimalInstProc_";
constexpr char kControllerClassId[] = "MinimalInstCtrl_";
constexpr char kName[] = "Minimal Instrument";
constexpr Vst::ParamID kVolumeId = 0;
// Used by both the processor and the controller, so the two agree before any state has been
// loaded.
constexpr double kDefaultVolume = 0.8;

FUID ClassId(const char* inText)
{
    TUID cid;
    std::memcpy(cid, inText, sizeof(TUID));
    return FUID::fromTUID(cid);
}

class Processor : public Vst::AudioEffect
{
public:
    // Tells the host which class to create as this processor's controller; it has to match the id
    // the factory registers for Controller.
    Processor() { setControllerClass(ClassId(kControllerClassId)); }

    // The class reaches FUnknown through several interfaces, so the cast names the one to go
    // through; a direct conversion would be ambiguous.
    static FUnknown* createInstance(void*) { return static_cast<Vst::IAudioProcessor*>(new Processor); }

    tresult PLUGIN_API initialize(FUnknown* inContext) override
    {
        // The base class comes first, and the buses are added only if it succeeded.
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
        // The volume goes in by reference: a parameter change in the block overwrites mVolume, so
        // getState later saves the automated value.
        mVoice.Process(inData, processSetup.sampleRate, kVolumeId, mVolume);
        return kResultOk;
    }

    tresult PLUGIN_API getState(IBStream* inStream) override
    {
        int32 written = 0;
        // The state is the bare 8 bytes of the double in the machine's own byte order, without a
        // version or header. ReadVolume expects just that, so any field added here needs a
        // matching change there.
        return inStream && inStream->write(&mVolume, sizeof mVolume, &written) == kResultOk ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API setState(IBStream* inStream) override
    {
        // ReadVolume assigns only after a complete read, so a null or short stream leaves the
        // current volume in place.
        return Norvane::TestHost::ReadVolume(inStream, mVolume) ? kResultOk : kResultFalse;
    }

private:
    double mVolume = kDefaultVolume;
    Norvane::TestHost::OneVoice mVoice;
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

    // Receives the state written by the processor, not one of the controller's own, and brings the
    // displayed volume in line with it. The local variable keeps a failed read from touching the
    // parameter.
    tresult PLUGIN_API setComponentState(IBStream* inStream) override
    {
        double volume = 0.0;
        return Norvane::TestHost::ReadVolume(inStream, volume) ? setParamNormalized(kVolumeId, volume) : kResultFalse;
    }
};

} // namespace

} // namespace Norvane::TestHost::MinimalInstrument

extern "C" SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    using namespace Norvane::TestHost::MinimalInstrument;
    static std::mutex mutex;
    // The lock spans both the check and the creation, so two threads calling for the first time
    // cannot each build a factory.
    std::lock_guard<std::mutex> lock(mutex);
    if (gPluginFactory)
    {
        // Every caller gets a reference of its own. The call that creates the factory hands out
        // the one it was constructed with.
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo info("Norvane", "https://www.norvane.example", "mailto:support@norvane.example",
                                   PFactoryInfo::kUnicode);
    TUID processor;
    TUID controller;
    // Copies the 16 id bytes into local buffers, as the class descriptions take a TUID.
    std::memcpy(processor, kProcessorClassId, sizeof(TUID));
    std::memcpy(controller, kControllerClassId, sizeof(TUID));
    static const PClassInfo2 processorInfo(processor, PClassInfo::kManyInstances, kVstAudioEffectClass, kName,
                                           Vst::kDistributable, "Instrument", nullptr, "1.0.0", "VST 3.6.13");
    static const PClassInfo2 controllerInfo(controller, PClassInfo::kManyInstances, kVstComponentControllerClass,
                                            kName, 0, nullptr, nullptr, "1.0.0", "VST 3.6.13");
    auto* factory = new CPluginFactory(info);
    factory->registerClass(&processorInfo, &Processor::createInstance);
    factory->registerClass(&controllerInfo, &Controller::createInstance);
    // Published only after both classes are registered, so a later call finds a complete factory.
    gPluginFactory = factory;
    return factory;
}
