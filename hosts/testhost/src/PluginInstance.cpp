/*
 * Drives one plug-in the way a VST3 host does, from creation through processing to teardown.
 * Create builds the component and its controller, connects them and hands the component's state to
 * the controller. StartProcessing sets up buffers and activates the component; callers then queue
 * parameter changes and notes, fill the input channels, call Process for each block and read the
 * outputs. The flags set along the way tell StopProcessing and Release what has to be undone.
 */
#include "PluginInstance.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace Norvane::TestHost {

namespace {

bool WriteState(const std::vector<char>& inState, IPtr<MemoryStream>& outStream)
{
    outStream = owned(new MemoryStream);
    int32 written = 0;
    // An empty state skips the write, leaving written at 0, which still counts as success in the
    // final comparison.
    if (!inState.empty()
        && outStream->write(const_cast<char*>(inState.data()), static_cast<int32>(inState.size()), &written) != kResultOk)
        return false;
    // Writing leaves the position at the end; without the rewind the plug-in would start reading
    // there and find nothing.
    outStream->seek(0, IBStream::kIBSeekSet, nullptr);
    return written == static_cast<int32>(inState.size());
}

void ReadState(const MemoryStream& inStream, std::vector<char>& outState)
{
    outState.assign(inStream.getData(), inStream.getData() + inStream.getSize());
}

} // namespace

std::unique_ptr<PluginInstance> PluginInstance::Create(const std::shared_ptr<Module>& inModule, HostApplication* inHost,
                                                       ComponentHandler* inHandler, std::string& outError,
                                                       const TUID inClassId)
{
    outError.clear();
    if (!inModule || !inModule->GetFactory())
    {
        outError = "no module";
        return nullptr;
    }
    std::unique_ptr<PluginInstance> instance(new PluginInstance);
    // The instance shares ownership of the module, so the library stays loaded as long as the
    // plug-in's objects are in use.
    instance->mModule = inModule;
    if (!instance->Initialise(inHost, inHandler, inClassId, outError))
        return nullptr; // the destructor releases what was made
    return instance;
}

bool PluginInstance::Initialise(HostApplication* inHost, ComponentHandler* inHandler, const TUID inClassId,
                                std::string& outError)
{
    TUID classId;
    if (inClassId)
        std::memcpy(classId, inClassId, sizeof(TUID));
    else if (!mModule->FindClass(kVstAudioEffectClass, classId))
    {
        outError = "the module has no audio component class";
        return false;
    }

    tresult result = kResultFalse;
    mComponent = mModule->CreateInstance<Vst::IComponent>(classId, &result);
    if (!mComponent)
    {
        outError = "the audio component was not created (result " + std::to_string(result) + ")";
        return false;
    }
    if (mComponent->initialize(inHost) != kResultOk)
    {
        outError = "the audio component did not initialise";
        return false;
    }
    // Set only after initialize succeeded, because Release decides by this flag whether to call
    // terminate.
    mComponentInitialised = true;
    // May be null: the instance is still created, and StartProcessing then refuses to run.
    mProcessor = FUnknownPtr<Vst::IAudioProcessor>(mComponent);

    // The controller: the component itself, or the class it names.
    mController = FUnknownPtr<Vst::IEditController>(mComponent);
    if (mController)
    {
        // Both roles are one object here, already initialised above. mControllerInitialised stays
        // false, so Release terminates it once, not twice.
        mSingleComponent = true;
    }
    else
    {
        TUID controllerId;
        if (mComponent->getControllerClassId(controllerId) != kResultOk)
        {
            outError = "the audio component names no edit controller";
            return false;
        }
        mController = mModule->CreateInstance<Vst::IEditController>(controllerId, &result);
        if (!mController)
        {
            outError = "the edit controller was not created (result " + std::to_string(result) + ")";
            return false;
        }
        if (mController->initialize(inHost) != kResultOk)
        {
            outError = "the edit controller did not initialise";
            return false;
        }
        mControllerInitialised = true;
    }
    // Given before the connection and the state transfer, so edits the controller reports during
    // those steps already reach the handler.
    if (inHandler)
        mController->setComponentHandler(inHandler);

    if (!mSingleComponent)
    {
        mComponentPoint = FUnknownPtr<Vst::IConnectionPoint>(mComponent);
        mControllerPoint = FUnknownPtr<Vst::IConnectionPoint>(mController);
        // Both sides must offer a connection point; if one does not, the pair runs unconnected and
        // creation goes on.
        if (mComponentPoint && mControllerPoint)
        {
            mComponentPoint->connect(mControllerPoint);
            mControllerPoint->connect(mComponentPoint);
            mConnected = true;
        }
    }
    // The result is not checked: a controller that refuses the state does not make creation fail.
    SyncControllerWithComponent();
    return true;
}

PluginInstance::~PluginInstance()
{
    Release();
}

void PluginInstance::Release()
{
    // Teardown runs in reverse: processing ends first, then the two sides are disconnected while
    // both are still alive, and only after that are they terminated.
    StopProcessing();
    if (mConnected)
    {
        mComponentPoint->disconnect(mControllerPoint);
        mControllerPoint->disconnect(mComponentPoint);
        mConnected = false;
    }
    mComponentPoint = nullptr;
    mControllerPoint = nullptr;
    if (mController)
        mController->setComponentHandler(nullptr);
    if (mControllerInitialised)
        mController->terminate();
    if (mComponentInitialised)
        mComponent->terminate();
    // With the flags cleared and the pointers null, a second Release, such as the one from the
    // destructor, finds nothing left to do.
    mControllerInitialised = false;
    mComponentInitialised = false;
    mController = nullptr;
    mProcessor = nullptr;
    mComponent = nullptr;
}

void PluginInstance::MakeBuffers(Vst::BusDirection inDirection, std::vector<BusBuffers>& outBuffers,
                                 std::vector<Vst::AudioBusBuffers>& outBusBuffers, int32 inMaxBlockSize)
{
    // A negative count would turn into a huge size in the casts below, so it is treated as no
    // buses.
    const int32 count = std::max(mComponent->getBusCount(Vst::kAudio, inDirection), 0);
    outBuffers.assign(static_cast<size_t>(count), BusBuffers());
    outBusBuffers.assign(static_cast<size_t>(count), Vst::AudioBusBuffers());
    for (int32 bus = 0; bus < count; ++bus)
    {
        Vst::BusInfo info{};
        int32 channels = 0;
        if (mComponent->getBusInfo(Vst::kAudio, inDirection, bus, info) == kResultOk)
        {
            channels = std::max(info.channelCount, 0);
            if (info.flags & Vst::BusInfo::kDefaultActive)
                mComponent->activateBus(Vst::kAudio, inDirection, bus, true);
        }
        BusBuffers& buffers = outBuffers[static_cast<size_t>(bus)];
        buffers.mChannels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(inMaxBlockSize), 0.0f));
        // The pointers are taken once all channel vectors have their full size; resizing a channel
        // or mPointers afterwards could leave busBuffers pointing at freed memory.
        for (auto& channel : buffers.mChannels)
            buffers.mPointers.push_back(channel.data());
        Vst::AudioBusBuffers& busBuffers = outBusBuffers[static_cast<size_t>(bus)];
        busBuffers.numChannels = channels;
        busBuffers.silenceFlags = 0;
        busBuffers.channelBuffers32 = buffers.mPointers.empty() ? nullptr : buffers.mPointers.data();
    }
}

bool PluginInstance::StartProcessing(double inSampleRate, int32 inMaxBlockSize)
{
    if (!mProcessor || inMaxBlockSize <= 0)
        return false;
    // Setup and bus activation come before setActive(true), since VST3 expects both while the
    // component is inactive; that is also why a running session is stopped first.
    StopProcessing();

    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, inMaxBlockSize, inSampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk)
        return false;
    mMaxBlockSize = inMaxBlockSize;
    MakeBuffers(Vst::kInput, mInputs, mInputBuses, inMaxBlockSize);
    MakeBuffers(Vst::kOutput, mOutputs, mOutputBuses, inMaxBlockSize);
    for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput})
    {
        const int32 count = mComponent->getBusCount(Vst::kEvent, direction);
        for (int32 bus = 0; bus < count; ++bus)
        {
            Vst::BusInfo info{};
            if (mComponent->getBusInfo(Vst::kEvent, direction, bus, info) == kResultOk
                && (info.flags & Vst::BusInfo::kDefaultActive))
                mComponent->activateBus(Vst::kEvent, direction, bus, true);
        }
    }

    // A fresh context puts the play position back to sample 0 at each start.
    mContext = Vst::ProcessContext{};
    mContext.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid;
    mContext.sampleRate = inSampleRate;
    mContext.tempo = 120.0;
    mContext.timeSigNumerator = 4;
    mContext.timeSigDenominator = 4;

    if (mComponent->setActive(true) != kResultOk)
        return false;
    // Components that do not implement setProcessing answer kNotImplemented: that is no failure.
    const tresult processing = mProcessor->setProcessing(true);
    if (processing != kResultOk && processing != kNotImplemented)
    {
        // Undone here because mProcessing is still false, so StopProcessing would skip it.
        mComponent->setActive(false);
        return false;
    }
    mProcessing = true;
    return true;
}

void PluginInstance::StopProcessing()
{
    // StartProcessing and Release call this without checking first, so it has to do nothing when
    // processing is not running.
    if (!mProcessing)
        return;
    mProcessor->setProcessing(false);
    mComponent->setActive(false);
    mProcessing = false;
}

bool PluginInstance::AddParameterChange(Vst::ParamID inId, int32 inSampleOffset, Vst::ParamValue inValue)
{
    int32 index = -1;
    // Points for one parameter gather in one queue until the next processed block. The offset
    // counts from the start of that block and is not checked here against its length.
    Vst::IParamValueQueue* queue = mInputChanges.addParameterData(inId, index);
    if (!queue)
        return false;
    int32 pointIndex = -1;
    return queue->addPoint(inSampleOffset, inValue, pointIndex) == kResultTrue;
}

bool PluginInstance::AddNoteOn(int32 inSampleOffset, int16 inPitch, float inVelocity, int16 inChannel)
{
    Vst::Event event{};
    event.busIndex = 0;
    event.sampleOffset = inSampleOffset;
    event.type = Vst::Event::kNoteOnEvent;
    event.noteOn.channel = inChannel;
    event.noteOn.pitch = inPitch;
    event.noteOn.velocity = inVelocity;
    // -1 means no note id, so a note-off is matched by channel and pitch.
    event.noteOn.noteId = -1;
    return mInputEvents.addEvent(event) == kResultTrue;
}

bool PluginInstance::AddNoteOff(int32 inSampleOffset, int16 inPitch, float inVelocity, int16 inChannel)
{
    Vst::Event event{};
    event.busIndex = 0;
    event.sampleOffset = inSampleOffset;
    event.type = Vst::Event::kNoteOffEvent;
    event.noteOff.channel = inChannel;
    event.noteOff.pitch = inPitch;
    event.noteOff.velocity = inVelocity;
    event.noteOff.noteId = -1;
    return mInputEvents.addEvent(event) == kResultTrue;
}

tresult PluginInstance::Process(int32 inNumSamples)
{
    // A rejected call returns before the clearing below, so queued changes and notes wait for the
    // next one. Zero samples is accepted and still delivers them.
    if (!mProcessing || inNumSamples < 0 || inNumSamples > mMaxBlockSize)
        return kResultFalse;
    // The whole buffer is cleared, not just this block: with a maximum of 512 and 64 samples,
    // positions 64 to 511 read as zero rather than old audio.
    for (BusBuffers& bus : mOutputs)
    {
        for (auto& channel : bus.mChannels)
            std::fill(channel.begin(), channel.end(), 0.0f);
    }
    // Output lists are emptied at the start of a block, not after it, so the caller can read them
    // until the next Process.
    mOutputChanges.Clear();
    mOutputEvents.Clear();

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = inNumSamples;
    data.numInputs = static_cast<int32>(mInputBuses.size());
    data.numOutputs = static_cast<int32>(mOutputBuses.size());
    data.inputs = mInputBuses.empty() ? nullptr : mInputBuses.data();
    data.outputs = mOutputBuses.empty() ? nullptr : mOutputBuses.data();
    data.inputParameterChanges = &mInputChanges;
    data.outputParameterChanges = &mOutputChanges;
    data.inputEvents = &mInputEvents;
    data.outputEvents = &mOutputEvents;
    data.processContext = &mContext;

    const tresult result = mProcessor->process(data);
    // The position moves on whatever process answered: after two blocks of 256 samples, the third
    // starts at 512.
    mContext.projectTimeSamples += inNumSamples;
    mInputChanges.Clear();
    mInputEvents.Clear();
    return result;
}

float* PluginInstance::GetInputChannel(int32 inBus, int32 inChannel)
{
    // A returned pointer stays valid until the next StartProcessing, which rebuilds the buffers.
    // It has room for the maximum block size.
    if (inBus < 0 || inBus >= static_cast<int32>(mInputs.size()))
        return nullptr;
    auto& channels = mInputs[static_cast<size_t>(inBus)].mChannels;
    if (inChannel < 0 || inChannel >= static_cast<int32>(channels.size()))
        return nullptr;
    return channels[static_cast<size_t>(inChannel)].data();
}

const float* PluginInstance::GetOutputChannel(int32 inBus, int32 inChannel) const
{
    if (inBus < 0 || inBus >= static_cast<int32>(mOutputs.size()))
        return nullptr;
    const auto& channels = mOutputs[static_cast<size_t>(inBus)].mChannels;
    if (inChannel < 0 || inChannel >= static_cast<int32>(channels.size()))
        return nullptr;
    return channels[static_cast<size_t>(inChannel)].data();
}

bool PluginInstance::GetComponentState(std::vector<char>& outState) const
{
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    // outState is left untouched when the component refuses.
    if (mComponent->getState(stream) != kResultOk)
        return false;
    ReadState(*stream, outState);
    return true;
}

bool PluginInstance::SetComponentState(const std::vector<char>& inState)
{
    IPtr<MemoryStream> stream;
    return WriteState(inState, stream) && mComponent->setState(stream) == kResultOk;
}

bool PluginInstance::GetControllerState(std::vector<char>& outState) const
{
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    if (mController->getState(stream) != kResultOk)
        return false;
    ReadState(*stream, outState);
    return true;
}

bool PluginInstance::SetControllerState(const std::vector<char>& inState)
{
    IPtr<MemoryStream> stream;
    return WriteState(inState, stream) && mController->setState(stream) == kResultOk;
}

bool PluginInstance::SyncControllerWithComponent()
{
    // One object holds both sides, so there is nothing to copy.
    if (mSingleComponent)
        return true;
    std::vector<char> state;
    return GetComponentState(state) && SetControllerComponentState(state);
}

bool PluginInstance::SetControllerComponentState(const std::vector<char>& inState)
{
    IPtr<MemoryStream> stream;
    // Unlike SetControllerState, this hands over the component's state, from which the controller
    // takes its parameter values.
    return WriteState(inState, stream) && mController->setComponentState(stream) == kResultOk;
}

} // namespace Norvane::TestHost
