/*
 * Keeps the audio and event buses of a VST3 processor in four lists and supplies default answers
 * for the processing calls. The add methods fill the lists, and the getters and arrangement calls
 * reach the audio buses by their position in them, so the order of adding fixes each bus's index.
 * Processing itself is left to a derived class, as process here only reports that it is not
 * implemented.
 */
#include "vst3/AudioEffect.h"

namespace Steinberg {
namespace Vst {

namespace {

// Null for an index outside the list, and also when the entry is not a BusClass, since FCast
// checks the object's class.
template <typename BusClass>
BusClass* BusAt(BusList& inList, int32 inIndex)
{
    if (inIndex < 0 || inIndex >= static_cast<int32>(inList.size()))
        return nullptr;
    return FCast<BusClass>(inList[static_cast<size_t>(inIndex)].get());
}

} // namespace

AudioEffect::AudioEffect()
{
    // These values stand until setupProcessing accepts a setup and replaces all of them.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    // owned takes over the reference that new created, and the list then adds its own. When the
    // local pointer goes, the list keeps the bus alive, so the raw pointer returned is borrowed
    // and callers must not release it.
    IPtr<AudioBus> bus = owned(new AudioBus(name, busType, flags, arr));
    audioInputs.push_back(IPtr<Bus>(bus.get()));
    return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arr, BusType busType, int32 flags)
{
    IPtr<AudioBus> bus = owned(new AudioBus(name, busType, flags, arr));
    audioOutputs.push_back(IPtr<Bus>(bus.get()));
    return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    // The constructor takes flags before channels, the reverse of this method's parameters. Both
    // are int32, so a swap would compile unnoticed.
    IPtr<EventBus> bus = owned(new EventBus(name, busType, flags, channels));
    eventInputs.push_back(IPtr<Bus>(bus.get()));
    return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channels, BusType busType, int32 flags)
{
    IPtr<EventBus> bus = owned(new EventBus(name, busType, flags, channels));
    eventOutputs.push_back(IPtr<Bus>(bus.get()));
    return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index)
{
    return BusAt<AudioBus>(audioInputs, index);
}

AudioBus* AudioEffect::getAudioOutput(int32 index)
{
    return BusAt<AudioBus>(audioOutputs, index);
}

EventBus* AudioEffect::getEventInput(int32 index)
{
    return BusAt<EventBus>(eventInputs, index);
}

EventBus* AudioEffect::getEventOutput(int32 index)
{
    return BusAt<EventBus>(eventOutputs, index);
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    // A null array is accepted as long as its count is 0.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs))
        return kInvalidArgument;
    // Both counts are checked before any bus changes, so a refused call alters nothing. Fewer
    // arrangements than buses are fine: with two inputs, numIns of 1 sets bus 0 and leaves bus 1
    // as it was, while 3 is refused.
    if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    for (int32 i = 0; i < numIns; ++i)
    {
        if (AudioBus* bus = getAudioInput(i))
            bus->setArrangement(inputs[i]);
    }
    for (int32 i = 0; i < numOuts; ++i)
    {
        if (AudioBus* bus = getAudioOutput(i))
            bus->setArrangement(outputs[i]);
    }
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    // Every direction other than kInput is looked up among the outputs. On a bad index arr is left
    // untouched.
    AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
    if (!bus)
        return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples()
{
    return 0;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // Asked through the virtual method, so a derived class that accepts more sample sizes there
    // widens what is accepted here too. A refusal keeps the previous setup.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue)
        return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool /*state*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API AudioEffect::process(ProcessData& /*data*/)
{
    // Returns without touching data, so the output buffers are not written.
    return kNotImplemented;
}

uint32 PLUGIN_API AudioEffect::getTailSamples()
{
    return kNoTail;
}

} // namespace Vst
} // namespace Steinberg
