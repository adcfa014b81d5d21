/*
 * Drives the engine bridge in tests with no plug-in host: fixed descriptor tables, a value store,
 * a recording controller and a hand-built host block. Bridge fills the process-wide descriptor and
 * engine tables first, because TestProcessor copies its ids and default values from them when it
 * is constructed. A test then queues notes and parameter points on a HostBlock and calls Run,
 * which takes one block through set-up, engine and tear-down. Values written on the way land in
 * TestProcessor's maps together with their origin. Bridge's destructor clears both tables again.
 */
#include "ProcessDataTestTools.h"

#include "CLog.h"

namespace PdmTests {

namespace {

// The engine name decides the binding. Without one the parameter is not sent and its processor id
// is -1; with one it is sent to processor 0, the first one registered.
ParamDescriptor Param(const std::string& inName, const std::string& inEngineName = std::string())
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mProcessorParamName = inEngineName;
    descriptor.mSentToEngine = !inEngineName.empty();
    descriptor.mProcessorId = inEngineName.empty() ? -1 : 0;
    return descriptor;
}

// Texts and engine values both equal the item index, so 25 items give the texts "0" to "24" and
// the values 0 to 24.
ParamDescriptor Discrete(const std::string& inName, size_t inNbItems, const std::string& inEngineName = std::string())
{
    ParamDescriptor descriptor = Param(inName, inEngineName);
    descriptor.mIsDiscrete = true;
    for (size_t i = 0; i < inNbItems; ++i)
    {
        descriptor.mItemTexts.push_back(std::to_string(i));
        descriptor.mDiscreteProcessorValues.push_back(static_cast<int32_t>(i));
    }
    return descriptor;
}

// Ids in this map are local to the slot: internal parameters carry kInternalParamBit, but no slot
// number is added. Call it once both vectors are complete, since the ids are vector positions.
// Internal names are written last and would win over an equal Vst name.
void Index(InstrumentParamDesc& ioDescriptors)
{
    ioDescriptors.mParamNameToId.clear();
    for (uint32_t i = 0; i < ioDescriptors.mVstParamDescriptors.size(); ++i)
        ioDescriptors.mParamNameToId[ioDescriptors.mVstParamDescriptors[i].mName] = i;
    for (uint32_t i = 0; i < ioDescriptors.mInternalParamDescriptors.size(); ++i)
        ioDescriptors.mParamNameToId[ioDescriptors.mInternalParamDescriptors[i].mName] = i | kInternalParamBit;
}

} // namespace

void BuildDescriptors()
{
    InstrumentParamDescArray::DestroyInstance();
    InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
    // Both entries must exist before GetEntry(0) and GetEntry(1) are assigned below.
    array->Resize(2);

    InstrumentParamDesc slot0;
    slot0.mVstParamDescriptors.resize(Vst::kNbParams);
    slot0.mVstParamDescriptors[Vst::kVolume] = Param("Volume", "volume");
    slot0.mVstParamDescriptors[Vst::kTranspose] = Discrete("Transpose", 25, "transpose");
    slot0.mVstParamDescriptors[Vst::kMacro] = Param("Macro");
    slot0.mVstParamDescriptors[Vst::kMacro].mMappable = true;
    slot0.mVstParamDescriptors[Vst::kSustain] = Param("Sustain", "sustain_pedal");
    slot0.mVstParamDescriptors[Vst::kSustain].mEngineListener = true;
    // The MIDI-CC helpers: 16 channels x 130 controllers.
    slot0.mFirstMIDIHelper = Vst::kNbParams;
    // Helper i lands at index 4 + i, so nothing may be appended between setting mFirstMIDIHelper
    // and this loop.
    for (uint32_t i = 0; i < kNbMIDICCHelperParams; ++i)
        slot0.mVstParamDescriptors.push_back(Param("CC helper " + std::to_string(i)));

    // 16 + 128 = 144 entries. The assignments below fill each of them, so a new index needs its
    // own line here or it keeps an empty name.
    slot0.mInternalParamDescriptors.resize(Internal::kNbParams);
    auto& internal = slot0.mInternalParamDescriptors;
    internal[InternalParamIds::kPluginEnabled] = Param("Plugin Enabled");
    internal[InternalParamIds::kMidiAssign] = Param("MIDI Assign");
    internal[InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment] = Param("CurrentParamIdSelectedForMidiCCAssignment");
    internal[InternalParamIds::kMidiChannel] = Discrete("MIDI Channel", 17);
    internal[InternalParamIds::kMidiChannel].mDefaultValue = ParamValue(0.0f); // all channels
    internal[InternalParamIds::kParamIdMidiAssignmentChanged] = Param("ParamIdMidiAssignmentChanged");
    internal[InternalParamIds::kCPU] = Param("CPU", "cpu_load");
    internal[InternalParamIds::kCPU].mFlags.set(ParamDescriptor::kIgnoreOnLoad);
    internal[Internal::kOutputLevel] = Param("Output Level", "output_level");
    internal[Internal::kOutputLevel].mFlags.set(ParamDescriptor::kIgnoreOnLoad);
    internal[Internal::kStateSync] = Param("StateSynchronisation");
    internal[Internal::kProgramChange] = Param("VST_ProgramChange");
    internal[Internal::kNotTransmitted] = Param("Not Transmitted");
    // Cleared explicitly, so this entry lacks the flag whatever flags a new descriptor starts
    // with.
    internal[Internal::kNotTransmitted].mFlags.reset(ParamDescriptor::kTransmittedToProcessor);
    // Sent to the engine, but bound to no engine parameter.
    internal[Internal::kBlob] = Param("Blob");
    internal[Internal::kBlob].mSentToEngine = true;
    internal[Internal::kBlob].mProcessorId = 0;
    // The size is what counts: TestProcessor sizes its stored value from this default, and later
    // 8-byte writes are then copied in place.
    internal[Internal::kBlob].mDefaultValue.SetData(nullptr, 8);
    internal[Internal::kSlot1Channel] = Discrete("Slot1_MidiChannel", 17);
    internal[Internal::kSlot1LowNote] = Discrete("Slot1_LowNote", 128);
    internal[Internal::kSlot1HighNote] = Discrete("Slot1_HighNote", 128);
    internal[Internal::kSlot1Transpose] = Discrete("Slot1_Transpose", 25);
    internal[Internal::kSlot1Octave] = Discrete("Slot1_TransposeOctave", 7);
    // Names count from 1 and notes from 0: note 60 has index 16 + 60 = 76 and the name
    // "KeyboardNote61".
    for (uint32_t note = 0; note < 128; ++note)
        internal[Internal::kKeyboardNote1 + note] = Param("KeyboardNote" + std::to_string(note + 1));
    // Must come before the assignment below, which copies the name map along with the descriptors.
    Index(slot0);
    array->GetEntry(0) = slot0;

    // A second instrument for slot 1: its own keyboard.
    InstrumentParamDesc slot1;
    slot1.mVstParamDescriptors.push_back(Param("Volume"));
    // Six placeholders stand where slot 0 has its mandatory parameters, so this keyboard starts at
    // index 6. Note 60 is index 66 here but 76 in slot 0, and an index from one slot can't be
    // reused in the other.
    for (uint32_t i = 0; i < 6; ++i)
        slot1.mInternalParamDescriptors.push_back(Param("Mandatory " + std::to_string(i)));
    for (uint32_t note = 0; note < 128; ++note)
        slot1.mInternalParamDescriptors.push_back(Param("KeyboardNote" + std::to_string(note + 1)));
    Index(slot1);
    array->GetEntry(1) = slot1;
}

void RegisterDemoEngine()
{
    ProcessorDescriptors::DestroyInstance();
    // The table was just emptied, so this record gets id 0, the id Param gives to parameters bound
    // to the engine.
    ProcessorDescriptors::GetInstance()->Add("BrisquelDemoEngineV2.so", "DemoPiano", true);
    Norvane::Resources::GetInstance()->SetResourcesFolder(BRISQUEL_DEMO_ENGINE_DIR);
}

// A message that ReadWrapperParamMessage can't read is refused and leaves no record.
Steinberg::tresult PLUGIN_API RecordingController::notify(Steinberg::Vst::IMessage* inMessage)
{
    uint32_t paramId = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    if (!ReadWrapperParamMessage(inMessage, paramId, data, size))
        return Steinberg::kResultFalse;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the record stays readable after the message is gone.
    mMessages.push_back({paramId, std::vector<uint8_t>(bytes, bytes + size)});
    // Runs after the push, so the callback finds its message as the last one in mMessages.
    if (mOnMessage)
        mOnMessage(mMessages.back());
    return Steinberg::kResultOk;
}

// Creates the map entries for both slots. The setters refuse ids that aren't found here, so the
// maps gain no keys later; the descriptor tables must therefore be filled before construction.
TestProcessor::TestProcessor()
{
    InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
    for (uint32_t slot = 0; slot < 2; ++slot)
    {
        const InstrumentParamDesc& descriptors = array->GetEntry(slot);
        for (uint32_t i = 0; i < descriptors.mVstParamDescriptors.size(); ++i)
        {
            mVstValues[VstId(i, slot)] = descriptors.mVstParamDescriptors[i].mDefaultValue.GetFloat();
            // The map holds 64-bit values, so -1 can't be mistaken for a 32-bit origin.
            mLastOrigin[VstId(i, slot)] = -1;
        }
        for (uint32_t i = 0; i < descriptors.mInternalParamDescriptors.size(); ++i)
        {
            const void* data = nullptr;
            uint32_t size = 0;
            descriptors.mInternalParamDescriptors[i].mDefaultValue.GetData(data, size);
            const auto* bytes = static_cast<const uint8_t*>(data);
            // This copy also fixes the initial size, which decides whether a later write is done
            // in place.
            mInternalValues[InternalId(i, slot)].assign(bytes, bytes + size);
            mLastOrigin[InternalId(i, slot)] = -1;
        }
    }
}

// Starts from the stored "Test" config, so assignments made by earlier calls are kept. An mParamId
// of -1, the default, clears the controller's entry.
void TestProcessor::SetAssignment(int32_t inMidiCC, int32_t inChannel, const Assignment& inAssignment)
{
    Norvane::JuceNorvaneLib::MidiAssignmentConfig config = GetConfig("Test");
    config.SetName("Test");
    // Entries are laid out channel by channel, with channels counted from 0: controller 7 of the
    // first channel is entry 7.
    Norvane::JuceNorvaneLib::MidiAssignmentEntry& entry =
        config.mEntries[inMidiCC + inChannel * Norvane::JuceNorvaneLib::MidiAssignmentConfig::kNbControllersPerChannel];
    entry.mAssigned = inAssignment.mParamId != -1;
    entry.mParamId = inAssignment.mParamId;
    entry.mRelative = inAssignment.mRelative ? 1 : 0;
    entry.mMinimum = Norvane::JuceNorvaneLib::MidiAssignmentConfig::NormalisedToByte(inAssignment.mMinimum);
    entry.mMaximum = Norvane::JuceNorvaneLib::MidiAssignmentConfig::NormalisedToByte(inAssignment.mMaximum);
    entry.mTakeover = inAssignment.mTakeoverMode;
    // The edits are in a local copy until this call, so saving has to come before the config is
    // selected by name.
    SaveConfig("Test", config, false);
    SetCurrentConfig("Test");
    // As a new assignment does, the controller starts over.
    ResetTakeoverState(inMidiCC, inChannel);
}

// An unknown id gives -1 and, unlike operator[], adds no entry.
float TestProcessor::GetVstParameterValue(uint32_t inParamId)
{
    auto found = mVstValues.find(inParamId);
    return found == mVstValues.end() ? -1.0f : found->second;
}

bool TestProcessor::SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    auto found = mVstValues.find(inParamId);
    if (found == mVstValues.end())
        return false;
    found->second = inValue;
    mLastOrigin[inParamId] = inOrigin;
    return true;
}

// Hands out a pointer into the store, not a copy. It stays good until the same parameter is
// written with another size. An unknown id gives size 0 and null.
void TestProcessor::GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData)
{
    auto found = mInternalValues.find(inParamId);
    if (found == mInternalValues.end())
    {
        outSize = 0;
        outData = nullptr;
        return;
    }
    outSize = static_cast<uint32_t>(found->second.size());
    outData = found->second.data();
}

bool TestProcessor::SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin)
{
    auto found = mInternalValues.find(inParamId);
    if (found == mInternalValues.end())
        return false;
    const auto* bytes = static_cast<const uint8_t*>(inData);
    // With an equal size the buffer stays where it is and nothing is allocated, so pointers from
    // GetInternalValue now show the new bytes. Writing 12 bytes to the 8-byte blob takes the other
    // branch, which may move the buffer.
    if (found->second.size() == inSize)
        std::memcpy(found->second.data(), bytes, inSize);
    else
        found->second.assign(bytes, bytes + inSize);
    mLastOrigin[inParamId] = inOrigin;
    return true;
}

// Tables come first, then the processor, then the managers it owns, then the engine. Nothing here
// connects mController; a test that wants messages must do that.
Bridge::Bridge()
{
    BuildDescriptors();
    RegisterDemoEngine();
    mProcessor = std::make_unique<TestProcessor>();
    mProcessor->InitReservedParamIds(0);
    mProcessor->SetProcessDataManager(std::make_unique<ProcessDataManager>());
    mProcessor->SetPlugInsManager(std::make_unique<PlugInsManager>());
    Engines().Init(mProcessor.get());
    Engines().LoadPlugIns();
    float sampleRate = 48000.0f;
    Engines().SetUpProcessing(&sampleRate);
    Pdm().SetUp(mProcessor.get());
    // The stream count comes from the loaded engine, so this follows LoadPlugIns. If there is no
    // handler, the streams are left alone and construction still succeeds.
    PlugInHandlerSlot::Use handler = Engines().AcquireHandler(0);
    if (handler)
        Pdm().ResizeFeedbackStreams(0, handler->GetInfo().mFeedbackStreams, sampleRate);
}

Bridge::~Bridge()
{
    // Destroyed explicitly so that the processor and its managers go while the descriptor tables
    // still exist; as a member it would otherwise outlive them.
    mProcessor.reset();
    ProcessorDescriptors::DestroyInstance();
    InstrumentParamDescArray::DestroyInstance();
}

// mData and mOutputBus point at this object's own members, so a block has to stay where it was
// built: a copy would still refer to the first one's buffers and lists.
HostBlock::HostBlock(int32_t inSamples) : mSamples(inSamples), mLeft(inSamples), mRight(inSamples)
{
    mHostChannels[0] = mLeft.data();
    mHostChannels[1] = mRight.data();
    mOutputBus.numChannels = 2;
    mOutputBus.channelBuffers32 = mHostChannels;
    mData.processMode = Steinberg::Vst::kRealtime;
    mData.symbolicSampleSize = Steinberg::Vst::kSample32;
    mData.numSamples = inSamples;
    mData.numInputs = 0;
    mData.inputs = nullptr;
    mData.numOutputs = 1;
    mData.outputs = &mOutputBus;
    mData.inputParameterChanges = &mChanges;
    mData.inputEvents = &mEvents;
    mData.outputEvents = &mOutputEvents;
    ResetRecord();
}

// Replacing the whole record also drops its table pointers, so they are set again. The entries
// inside the tables are not cleared.
void HostBlock::ResetRecord()
{
    mRecord = NorvaneProcessData();
    mRecord.mOutputs = mOutputTable;
    mRecord.mInputs = mInputTable;
    mRecord.mSidechainInputs = mSidechainTable;
    mRecord.mOutputChannelCount = 2;
    mRecord.mSampleCount = mSamples;
    // Both transport structs get the rate, which must match the 48000 used in Bridge.
    mRecord.mTransport.mSampleRate = 48000.0f;
    mRecord.mTransportV3.mSampleRate = 48000.0f;
}

void HostBlock::AddNote(bool inOn, int16_t inPitch, float inVelocity, int32_t inOffset, int16_t inChannel)
{
    Steinberg::Vst::Event event{};
    event.sampleOffset = inOffset;
    if (inOn)
    {
        event.type = Steinberg::Vst::Event::kNoteOnEvent;
        event.noteOn.channel = inChannel;
        event.noteOn.pitch = inPitch;
        event.noteOn.velocity = inVelocity;
        // In VST3, -1 means that the host supplies no note id, so on and off are paired by channel
        // and pitch.
        event.noteOn.noteId = -1;
    }
    else
    {
        event.type = Steinberg::Vst::Event::kNoteOffEvent;
        event.noteOff.channel = inChannel;
        event.noteOff.pitch = inPitch;
        event.noteOff.velocity = inVelocity;
        event.noteOff.noteId = -1;
    }
    mEvents.addEvent(event);
}

// The index variable is only an output, first for the queue and then for the point. If no queue is
// available the point is dropped silently.
void HostBlock::AddPoint(uint32_t inParamId, int32_t inOffset, double inValue)
{
    Steinberg::int32 index = 0;
    Steinberg::Vst::IParamValueQueue* queue = mChanges.addParameterData(inParamId, index);
    if (queue)
        queue->addPoint(inOffset, inValue, index);
}

// Returns the answer of the set-up step, also kept in mSetUpResult. The engine and tear-down run
// whatever that answer is. The event and parameter lists aren't emptied here.
bool HostBlock::Run(Bridge& ioBridge, uint32_t inSlot)
{
    ResetRecord();
    mSetUpResult = ioBridge.Pdm().SetUpNorvaneProcessData(mData, mRecord, inSlot, &ioBridge.Engines());
    {
        // The inner scope gives the handler back before tear-down, which receives the same engine
        // manager. Without a handler the engine is skipped but tear-down still follows set-up.
        PlugInHandlerSlot::Use handler = ioBridge.Engines().AcquireHandler(inSlot);
        if (handler)
            handler->Process(&mRecord);
    }
    ioBridge.Pdm().TearDownNorvaneProcessData(mRecord, mData, inSlot, &ioBridge.Engines());
    return mSetUpResult;
}

} // namespace PdmTests
