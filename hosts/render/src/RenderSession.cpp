/*
 * Plays a time-ordered list of MIDI events through the instrument engine and hands the audio to a
 * callback, one block at a time. Open loads the parameter file, then builds the managers and the
 * mixer around a small processor that holds the parameter values. LoadPreset only queues values,
 * which the next Render sends in a block of its own. Render refills one event list and one
 * parameter change list for each block, passes both to the mixer, and stops on silence or at the
 * tail limit. Open must come before LoadPreset and Render.
 */
#include "RenderSession.h"

#include "CException.h"
#include "CLog.h"
#include "FileTools.h"
#include "Resources.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"
#include "Params/ParamValue.h"
#include "Preset/PresetData.h"
#include "VST3/BaseProcessor.h"

#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

namespace Norvane::Render {

using namespace Norvane::WrapperLib;

namespace {

constexpr const char* kHostName = "brisquel-render";
constexpr uint32_t kMaxEventsPerBlock = 1024;
constexpr uint32_t kNbControllers = 130; // 0-127, then channel pressure and pitch bend

// The audio component as far as rendering needs it: the parameter values of slot 0, held in
// tables sized once, so that the audio side's writes never allocate.
class RenderProcessor : public BaseProcessor
{
public:
    // Fills both tables from the descriptors of slot 0, in descriptor order, so that a parameter's
    // index is also its place in the table. The descriptors must be loaded by then. The tables'
    // sizes are the bounds that the id checks below use, so until this has run every id is
    // refused.
    void PrepareValues()
    {
        const InstrumentParamDesc& descriptors = GetDescProxy().GetInstrumentParamDesc(0);
        mVstValues.clear();
        const size_t nbVst = descriptors.mVstParamDescriptors.size();
        for (size_t index = 0; index < nbVst; ++index) // defaults only: no helper's own descriptor is made
            mVstValues.push_back(descriptors.mVstParamDescriptors.Peek(index).mDefaultValue.GetFloat());
        mInternalValues.clear();
        for (const ParamDescriptor& descriptor : descriptors.mInternalParamDescriptors)
            mInternalValues.push_back(descriptor.mDefaultValue);
    }

    // Logs and returns -1 for an id outside the table. Stored values from a preset lie within 0
    // and 1, so -1 cannot be mistaken for one of them.
    float GetVstParameterValue(uint32_t inParamId) override
    {
        if (!IsVstId(inParamId))
        {
            NLOG("parameters", kLogError, "GetVstParameterValue: bad param id: ", inParamId);
            return -1.0f;
        }
        return mVstValues[inParamId];
    }

    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t /*inOrigin*/) override
    {
        if (!IsVstId(inParamId))
            return false;
        mVstValues[inParamId] = inValue;
        return true;
    }

    // The outputs are reset first, so a caller that passes an unknown id gets size 0 and a null
    // pointer. On success the pointer comes from the stored ParamValue, and no copy is made here.
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override
    {
        outSize = 0;
        outData = nullptr;
        if (!IsInternalId(inParamId))
        {
            NLOG("parameters", kLogError, "BaseProcessor: internal param id does not exist: ", NLOG_WATCH(inParamId));
            return;
        }
        mInternalValues[InternalParamIds::GetParamIndex(inParamId)].GetData(outData, outSize);
    }

    // The entry's own type is passed to the copy, so the descriptor's default decides the type and
    // the caller supplies only bytes and their size. The result is false for an unknown id,
    // otherwise whatever the copy reports.
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t /*inOrigin*/) override
    {
        if (!IsInternalId(inParamId))
            return false;
        ParamValue& value = mInternalValues[InternalParamIds::GetParamIndex(inParamId)];
        return ParamValue::CopyData(value, inData, value.GetType(), static_cast<int32_t>(inSize));
    }

    // The readers of the parameter model, over these tables (rendering runs on one thread).
    bool GetInternalFloatValue(uint32_t inParamId, float& outValue) override
    {
        // The qualified name calls the base version directly. A plain call would be dispatched
        // back to this override and recurse without end.
        return IParametersModifier::GetInternalFloatValue(inParamId, outValue);
    }
    bool GetInternalStringValue(uint32_t inParamId, std::string& outValue) override
    {
        return IParametersModifier::GetInternalStringValue(inParamId, outValue);
    }

private:
    // Only slot 0 exists here: the product's file names a single processor.
    bool IsVstId(uint32_t inParamId) const
    {
        // A VST id is used directly as the table index, while an internal id must first go through
        // GetParamIndex. Both checks test the kind of id before the bound, so an id of one kind
        // never indexes the other table.
        return !InternalParamIds::IsInternalParam(inParamId) && inParamId < mVstValues.size();
    }
    bool IsInternalId(uint32_t inParamId) const
    {
        return InternalParamIds::IsInternalParam(inParamId) &&
               InternalParamIds::GetParamIndex(inParamId) < mInternalValues.size();
    }

    std::vector<float> mVstValues;
    std::vector<ParamValue> mInternalValues;
};

} // namespace

struct RenderSession::Impl
{
    explicit Impl(const RenderSettings& inSettings) : mSettings(inSettings) {}

    // Each step accepts a part that was never made, so this also works after an Open that threw
    // halfway. Leaving the work to the member destructors would destroy the mixer while the
    // processor still held the queue manager, which is the wrong order.
    void Close()
    {
        // As the audio component's terminate: the queue manager, the mixer, the engine manager.
        if (mProcessor)
            mProcessor->SetProcessDataManager(nullptr);
        mMixer.reset();
        if (mProcessor)
            mProcessor->SetPlugInsManager(nullptr);
        mProcessor.reset();
    }

    // The parameter a controller of the file changes: the one the instrument links to it, else its
    // MIDI-CC helper of that channel; kNoParamId when there is neither.
    uint32_t ControllerParamId(uint32_t inController, uint32_t inChannel) const
    {
        if (mLinkedControllers[inController] != kNoParamId)
            return mLinkedControllers[inController];
        if (mFirstHelper == kNoParamId)
            return kNoParamId;
        return mFirstHelper + inChannel * kNbMidiCCPerChannel + inController;
    }

    // Turns one channel message into either a VST3 event or a parameter point. inOffset is the
    // frame inside the current block, not a position in the file. Data bytes are scaled from
    // 0..127 to 0..1.
    void AddEvent(const MidiFileEvent& inEvent, int32_t inOffset)
    {
        const uint8_t kind = inEvent.mStatus & 0xF0;
        const uint32_t channel = inEvent.mStatus & 0x0F;
        Steinberg::Vst::Event event{};
        event.busIndex = 0;
        event.sampleOffset = inOffset;
        switch (kind)
        {
        case 0x90:
        case 0x80:
            // MIDI treats a note-on with velocity 0 as a note-off, so it takes the other branch,
            // where its release velocity becomes 0. Only a true 0x80 message carries a release
            // velocity of its own.
            if (kind == 0x90 && inEvent.mData2 > 0)
            {
                event.type = Steinberg::Vst::Event::kNoteOnEvent;
                event.noteOn.channel = static_cast<Steinberg::int16>(channel);
                event.noteOn.pitch = inEvent.mData1;
                event.noteOn.velocity = inEvent.mData2 / 127.0f;
                // In VST3 a note id of -1 means that none is given, so notes are matched by
                // channel and pitch.
                event.noteOn.noteId = -1;
            }
            else
            {
                event.type = Steinberg::Vst::Event::kNoteOffEvent;
                event.noteOff.channel = static_cast<Steinberg::int16>(channel);
                event.noteOff.pitch = inEvent.mData1;
                event.noteOff.velocity = kind == 0x80 ? inEvent.mData2 / 127.0f : 0.0f;
                event.noteOff.noteId = -1;
            }
            mEvents.addEvent(event);
            return;
        case 0xA0:
            event.type = Steinberg::Vst::Event::kPolyPressureEvent;
            event.polyPressure.channel = static_cast<Steinberg::int16>(channel);
            event.polyPressure.pitch = inEvent.mData1;
            event.polyPressure.pressure = inEvent.mData2 / 127.0f;
            event.polyPressure.noteId = -1;
            mEvents.addEvent(event);
            return;
        case 0xB0:
            AddControllerPoint(inEvent.mData1, channel, inEvent.mData2 / 127.0, inOffset);
            return;
        case 0xD0:
            AddControllerPoint(Steinberg::Vst::kAfterTouch, channel, inEvent.mData1 / 127.0, inOffset);
            return;
        case 0xE0:
            // The two 7-bit halves form a 14-bit value, low half first in the message. The centre
            // position, data bytes 0 and 64, gives 8192 / 16383, or about 0.50003, and 127 with
            // 127 gives exactly 1.
            AddControllerPoint(Steinberg::Vst::kPitchBend, channel,
                               ((static_cast<uint32_t>(inEvent.mData2) << 7) | inEvent.mData1) / 16383.0, inOffset);
            return;
        default:
            return; // program changes: a VST3 host sends none as events
        }
    }

    void AddControllerPoint(uint32_t inController, uint32_t inChannel, double inValue, int32_t inOffset)
    {
        // Guards the lookup in mLinkedControllers, which has kNbControllers entries.
        if (inController >= kNbControllers)
            return;
        const uint32_t paramId = ControllerParamId(inController, inChannel);
        if (paramId == kNoParamId)
            return;
        Steinberg::int32 index = 0;
        Steinberg::Vst::ParamID id = paramId;
        // addParameterData gives the queue of this parameter, so several changes of one controller
        // within a block become points of one queue. They arrive in time order because Render
        // walks the events in that order.
        if (Steinberg::Vst::IParamValueQueue* queue = mChanges.addParameterData(id, index))
            queue->addPoint(inOffset, inValue, index);
    }

    RenderSettings mSettings;
    std::string mParameterFilePath;
    std::unique_ptr<RenderProcessor> mProcessor;
    std::unique_ptr<PlugInsMixer> mMixer;
    // Both raw pointers are borrowed: the processor owns the managers, and Close releases them
    // through it.
    PlugInsManager* mPlugInsManager = nullptr;
    ProcessDataManager* mProcessDataManager = nullptr;
    // Open fills every entry with a parameter id or kNoParamId; the initial zeros do not mean "no
    // link".
    std::array<uint32_t, kNbControllers> mLinkedControllers{};
    uint32_t mFirstHelper = kNoParamId;
    Norvane::Vst3::EventList mEvents{static_cast<int32_t>(kMaxEventsPerBlock)};
    Norvane::Vst3::ParameterChanges mChanges;
    // Identifier and normalized value of each preset value still to send.
    std::vector<std::pair<uint32_t, double>> mPresetValues;
};

RenderSession::RenderSession(const RenderSettings& inSettings) : mImpl(std::make_unique<Impl>(inSettings))
{
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (!(inSettings.mSampleRate >= 8000.0f && inSettings.mSampleRate <= 384000.0f))
        NTHROW("the sample rate must lie between 8000 and 384000 Hz");
    if (inSettings.mBlockSize < 1 || inSettings.mBlockSize > static_cast<int32_t>(PlugInsMixer::kMaxBlockSize))
        NTHROW("the block size must lie between 1 and " + std::to_string(PlugInsMixer::kMaxBlockSize));
}

RenderSession::~RenderSession()
{
    mImpl->Close();
}

const std::string& RenderSession::GetParameterFilePath() const
{
    return mImpl->mParameterFilePath;
}

void RenderSession::Open(const std::string& inResourcesFolder)
{
    Impl& impl = *mImpl;
    if (impl.mProcessor)
        NTHROW("render session already open");

    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    // The extra folder has to be registered before FindFile runs, or the search would not see it.
    if (!inResourcesFolder.empty())
        resources->AddNewResourcesPath(inResourcesFolder);
    const std::string fileName = std::string(InstrumentIds::kProductFullName) + ".xml";
    std::string folder;
    if (!resources->FindFile(fileName, folder, true))
        NTHROW("could not find the parameter file \"" + fileName + "\"");
    // The folder is joined to the name without a separator, so FindFile has to return it with one
    // at the end.
    impl.mParameterFilePath = folder + fileName;
    ContentLoader loader;
    if (loader.Load(impl.mParameterFilePath, kHostName) == 3)
        NTHROW("could not load the parameter file " + impl.mParameterFilePath);
    resources->SetResourcesFolder(Norvane::GetDirectoryOfPath(impl.mParameterFilePath));

    impl.mProcessor = std::make_unique<RenderProcessor>();
    RenderProcessor& processor = *impl.mProcessor;
    processor.InitReservedParamIds(0);
    // The value tables need the descriptors that the loader has just read, and must be sized
    // before Init and SetUp receive the processor.
    processor.PrepareValues();

    // The audio component's order: engine manager, slot mixer, queue manager.
    processor.SetPlugInsManager(std::make_unique<PlugInsManager>());
    impl.mMixer = std::make_unique<PlugInsMixer>();
    processor.SetProcessDataManager(std::make_unique<ProcessDataManager>());
    impl.mPlugInsManager = processor.GetPlugInsManager();
    impl.mProcessDataManager = processor.GetProcessDataManager();

    if (!impl.mPlugInsManager->Init(&processor))
        NTHROW("the engine manager refused the parameter file's processors");
    if (!impl.mPlugInsManager->LoadPlugIns())
        NTHROW("could not load the engine of " + impl.mParameterFilePath);
    impl.mProcessDataManager->SetUp(&processor);
    impl.mMixer->SetPlugInsManager(impl.mPlugInsManager);
    impl.mMixer->SetProcessDataManager(impl.mProcessDataManager);
    impl.mMixer->SetProcessor(&processor);

    // The handler can be asked for only once the engine is loaded. Its info gives the number of
    // feedback streams, which the queue manager needs before processing starts.
    PlugInHandler* handler = impl.mPlugInsManager->GetHandler(0);
    if (!handler || !handler->IsInitialized())
        NTHROW("the engine of " + impl.mParameterFilePath + " did not start");
    impl.mProcessDataManager->ResizeFeedbackStreams(0, handler->GetInfo().mFeedbackStreams, impl.mSettings.mSampleRate);

    // The mixer's field is set first because its address is what the engine is given as the sample
    // rate.
    impl.mMixer->mSampleRate = impl.mSettings.mSampleRate;
    if (!impl.mPlugInsManager->SetUpProcessing(&impl.mMixer->mSampleRate))
        NTHROW("the engine refused to process at " + std::to_string(impl.mSettings.mSampleRate) + " Hz");

    // What the controller's MIDI mapping would answer for every controller.
    const InstrumentParamDescProxy& proxy = processor.GetDescProxy();
    for (uint32_t controller = 0; controller < kNbControllers; ++controller)
    {
        uint32_t id = kNoParamId;
        // The lookup returns 0 when it finds a parameter. Any other result is stored as
        // kNoParamId, which sends the controller on to the helper of its channel.
        impl.mLinkedControllers[controller] =
            proxy.GetParamIdFromSteinbergId(static_cast<int>(controller), id) == 0 ? id : kNoParamId;
    }
    const uint32_t firstHelper = proxy.GetInstrumentParamDesc(0).mFirstMIDIHelper;
    impl.mFirstHelper = firstHelper == static_cast<uint32_t>(~0) ? kNoParamId : firstHelper;
}

// Queues values without processing anything, and replaces values still waiting from an earlier
// call. Names are looked up in the descriptors of slot 0, hence the need for Open. Unknown names
// and internal parameters are skipped; the call throws only if nothing is left.
void RenderSession::LoadPreset(const std::string& inPresetPath)
{
    Impl& impl = *mImpl;
    if (!impl.mProcessor)
        NTHROW("render session not open");
    Norvane::JuceNorvaneLib::PresetData preset;
    if (!Norvane::JuceNorvaneLib::PresetData::ReadPresetFile(inPresetPath, preset, false, true))
        NTHROW("could not read the preset " + inPresetPath);
    const InstrumentParamDescProxy& proxy = impl.mProcessor->GetDescProxy();
    impl.mPresetValues.clear();
    for (const auto& [name, value] : preset.mFloatMap)
    {
        uint32_t id = 0;
        // Values are held to the normalized range, so 1.2 in the file is sent as 1.0.
        if (proxy.FindParamIdByName(0, name, id) && !InternalParamIds::IsInternalParam(id))
            impl.mPresetValues.emplace_back(id, std::clamp(static_cast<double>(value), 0.0, 1.0));
    }
    if (impl.mPresetValues.empty())
        NTHROW("the preset " + inPresetPath + " holds no value of this instrument");
}

// Runs blocks of fixed size, so the length is a multiple of the block size. Events must be sorted
// by time, since a single index walks them once. An exception from the sink passes through to the
// caller and ends the render.
RenderResult RenderSession::Render(const MidiFileContents& inMidi, const BlockSink& inSink)
{
    Impl& impl = *mImpl;
    if (!impl.mProcessor)
        NTHROW("render session not open");

    const double rate = impl.mSettings.mSampleRate;
    const uint32_t blockSize = static_cast<uint32_t>(impl.mSettings.mBlockSize);
    // Rounds to the nearest frame. At 48000 Hz, 0.5 s is frame 24000.
    auto frameOf = [rate](double inSeconds) { return static_cast<uint64_t>(std::llround(inSeconds * rate)); };

    std::vector<float> left(blockSize), right(blockSize);
    float* channels[2] = {left.data(), right.data()};
    Steinberg::Vst::AudioBusBuffers output{};
    output.numChannels = 2;
    output.channelBuffers32 = channels;

    Steinberg::Vst::ProcessContext context{};
    context.state = Steinberg::Vst::ProcessContext::kPlaying;
    context.sampleRate = rate;

    RenderResult result;
    const uint64_t endFrame = frameOf(inMidi.mEndSeconds);
    result.mLastEventFrame = inMidi.mEvents.empty() ? 0 : frameOf(inMidi.mEvents.back().mSeconds);
    const uint64_t maxFrame = endFrame + frameOf(kMaxTailSeconds);
    // At 48000 Hz this is 4800 frames. The lower bound of 1 keeps the silence test from passing
    // before any frame was rendered.
    const uint64_t silenceFrames = std::max<uint64_t>(1, frameOf(kSilenceSeconds));
    uint64_t silentRun = 0;
    size_t next = 0;

    // Captures by reference, so each call sends whatever mEvents and mChanges hold at that moment.
    // The preset block and the audible blocks share it.
    auto processBlock = [&] {
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kOffline;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = static_cast<Steinberg::int32>(blockSize);
        data.numInputs = 0;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = &impl.mChanges;
        data.inputEvents = &impl.mEvents;
        data.processContext = &context;
        return impl.mMixer->Process(data);
    };

    if (!impl.mPresetValues.empty())
    {
        impl.mEvents.Clear();
        impl.mChanges.Clear();
        for (const auto& [id, value] : impl.mPresetValues)
        {
            Steinberg::int32 index = 0;
            Steinberg::Vst::ParamID paramId = id;
            if (Steinberg::Vst::IParamValueQueue* queue = impl.mChanges.addParameterData(paramId, index))
                queue->addPoint(0, value, index);
            // The value goes into the processor's table as well as the change list, so code that
            // reads the table sees what the engine was sent.
            impl.mProcessor->SetVstValue(id, static_cast<float>(value), 0);
        }
        // Emptied so that a second Render does not send the same preset again.
        impl.mPresetValues.clear();
        if (!processBlock())
            NTHROW("the slot mixer refused the preset's block");
    }

    for (uint64_t position = 0;; position += blockSize)
    {
        // The end is tested only between blocks. Silence before endFrame counts too, so a file
        // with a quiet ending can stop right there. With 512-frame blocks at 48000 Hz, silence
        // that starts with a block ends the render after 10 blocks, the first multiple of 512 to
        // reach 4800.
        if (position >= endFrame && next == inMidi.mEvents.size() &&
            (silentRun >= silenceFrames || position >= maxFrame))
            break;

        impl.mEvents.Clear();
        impl.mChanges.Clear();
        // Takes the events that fall before the end of this block. At 48000 Hz and 512 frames, an
        // event at 1 s is frame 48000; it lands in the block starting at 47616, with offset 384.
        while (next < inMidi.mEvents.size() && frameOf(inMidi.mEvents[next].mSeconds) < position + blockSize)
        {
            const uint64_t frame = frameOf(inMidi.mEvents[next].mSeconds);
            // The comparison keeps the unsigned subtraction from wrapping round.
            impl.AddEvent(inMidi.mEvents[next], static_cast<int32_t>(frame > position ? frame - position : 0));
            ++next;
        }

        // Clears the previous block's sound, or the preset block's, so that it cannot be heard
        // again where the mixer writes nothing.
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        context.projectTimeSamples = static_cast<Steinberg::Vst::TSamples>(position);

        // Only the mixer call is timed; gathering events, the sink and the preset block are left
        // out.
        const auto processStart = std::chrono::steady_clock::now();
        const bool processed = processBlock();
        result.mProcessSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
        if (!processed)
            NTHROW("the slot mixer refused a block");

        inSink(channels, blockSize);
        for (uint32_t i = 0; i < blockSize; ++i)
        {
            // The louder channel decides, so both must be below the limit for a frame to count as
            // silent. A single louder frame starts the count again.
            const float level = std::max(std::fabs(left[i]), std::fabs(right[i]));
            result.mPeak = std::max(result.mPeak, level);
            silentRun = level < kSilenceLevel ? silentRun + 1 : 0;
        }
        result.mFrames += blockSize;
    }
    return result;
}

} // namespace Norvane::Render
