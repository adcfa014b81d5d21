// The VST2 adapter over a small plug-in of fakes: what the VST2 host's calls become for the two
// VST3 halves, and what their calls become for the host.
#include "vst2/Vst2Adapter.h"
#include "vst3/AudioEffect.h"
#include "vst3/PluginFactory.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace {

// Both ids are exactly 16 characters long, the size of a TUID. The terminating zero that follows
// is not part of the id.
constexpr char kProcessorId[] = "Vst2AdapterProcr";
constexpr char kControllerId[] = "Vst2AdapterCtrlr";
// The parameter ids differ from the host's indices 0 and 1, so confusing an id with an index shows
// up in the tests.
constexpr Vst::ParamID kGainId = 7;
constexpr Vst::ParamID kPitchId = 9;
// The controller's MIDI mapping: controller n of channel c moves parameter 1000 + 130 c + n,
// except controller 1 (no parameter).
constexpr Vst::ParamID kFirstHelper = 1000;

// What the fakes saw and how they behave, for one test at a time.
struct Record
{
    // Makes the processor's process and getState and the controller's createView throw. It can be
    // switched on and off while the effect is open.
    bool mThrow = false;
    bool mGiveView = false;
    std::string mHostName;
    // True when the settings' callback got both a controller and a notifier before the processor's
    // initialize ran.
    bool mNotifierBeforeInitialize = false;
    bool mInitialized = false;
    struct Change
    {
        Vst::ParamID mId;
        int32 mOffset;
        double mValue;
    };
    // Changes and events pile up over all blocks until the record is reset. Their offsets count
    // from the start of the block the component was given, not from the host's block.
    std::vector<Change> mChanges;
    std::vector<Vst::Event> mEvents;
    // Kept without a reference, so it may be used only while the effect is open.
    Vst::IComponentHandler* mHandler = nullptr;
    uint32 mLatency = 0;
    // The component reports this value of the pitch parameter in its blocks (none when negative).
    double mReportedPitch = -1.0;
    // The threads that set the pitch parameter on the controller (under gThreadsMutex).
    std::set<std::thread::id> mPitchThreads;
    // The editor view's frame and the sizes the view was given.
    IPlugFrame* mFrame = nullptr;
    // The view that set mFrame, needed as the argument when a test asks the frame for another
    // size.
    IPlugView* mFramedView = nullptr;
    std::vector<ViewRect> mViewSizes;
    // The largest block processing was set up for, and the largest block the component was given.
    int32 mSetupBlock = 0;
    int32 mLargestBlock = 0;
};
// Global because the factory's create functions take no argument from the test. The fixture's
// SetUp replaces it as a whole.
Record gRecord;
// Guards mPitchThreads, which is filled on another thread than the test's. It stands outside
// Record because a mutex member would forbid assigning a fresh Record.
std::mutex gThreadsMutex;

// Keeps only the low byte of each unit, which is right for ASCII text alone.
std::string ToUtf8(const Vst::TChar* inText)
{
    std::string text;
    for (; *inText; ++inText)
        text.push_back(static_cast<char>(*inText));
    return text;
}

class FakeProcessor : public Vst::AudioEffect
{
public:
    // This id is what the component answers when asked for its controller class. It has to match
    // the one registered in MakeFactory, or the two halves would not find each other.
    FakeProcessor() { setControllerClass(FUID::fromTUID(kControllerId)); }
    // The processor inherits FUnknown along several paths, so a direct conversion would be
    // ambiguous. The cast names the path.
    static FUnknown* createInstance(void*) { return static_cast<Vst::IAudioProcessor*>(new FakeProcessor); }

    tresult PLUGIN_API initialize(FUnknown* inContext) override
    {
        const tresult result = AudioEffect::initialize(inContext);
        // Queries the context for the interface; the pointer is null, and the name stays empty, if
        // the context does not offer it.
        if (FUnknownPtr<Vst::IHostApplication> host{inContext})
        {
            Vst::String128 name{};
            host->getName(name);
            gRecord.mHostName = ToUtf8(name);
        }
        gRecord.mInitialized = true;
        // The two stereo buses are where the effect's 2 inputs and 2 outputs come from.
        addAudioInput(STR16("In"), Vst::SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), Vst::SpeakerArr::kStereo);
        addEventInput(STR16("Midi In"), 16);
        return result;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& inSetup) override
    {
        // Keeps the latest set-up only, so a test can tell whether a new block size has been
        // applied yet.
        gRecord.mSetupBlock = inSetup.maxSamplesPerBlock;
        return AudioEffect::setupProcessing(inSetup);
    }
    uint32 PLUGIN_API getLatencySamples() override { return gRecord.mLatency; }
    tresult PLUGIN_API process(Vst::ProcessData& inData) override
    {
        // Throws before anything is recorded or written, so the output buffers are left as the
        // adapter handed them over.
        if (gRecord.mThrow)
            throw std::runtime_error("process");
        gRecord.mLargestBlock = std::max(gRecord.mLargestBlock, inData.numSamples);
        // The host side may pass no change list at all, hence the null check in the loop's
        // condition. Each queue holds the points of one parameter.
        for (int32 i = 0; inData.inputParameterChanges && i < inData.inputParameterChanges->getParameterCount(); ++i)
        {
            Vst::IParamValueQueue* queue = inData.inputParameterChanges->getParameterData(i);
            for (int32 p = 0; p < queue->getPointCount(); ++p)
            {
                int32 offset = 0;
                Vst::ParamValue value = 0.0;
                queue->getPoint(p, offset, value);
                gRecord.mChanges.push_back({queue->getParameterId(), offset, value});
            }
        }
        for (int32 i = 0; inData.inputEvents && i < inData.inputEvents->getEventCount(); ++i)
        {
            Vst::Event event{};
            inData.inputEvents->getEvent(i, event);
            gRecord.mEvents.push_back(event);
        }
        // Zero is a valid normalized value, so a negative number stands for no report.
        if (gRecord.mReportedPitch >= 0.0 && inData.outputParameterChanges)
        {
            // Receives the queue's index first and is then reused for the index of the added
            // point. Neither is needed afterwards.
            int32 index = 0;
            if (Vst::IParamValueQueue* queue = inData.outputParameterChanges->addParameterData(kPitchId, index))
                queue->addPoint(0, gRecord.mReportedPitch, index);
        }
        // 0.5 plus the input.
        for (int32 c = 0; c < inData.outputs[0].numChannels; ++c)
            for (int32 s = 0; s < inData.numSamples; ++s)
                inData.outputs[0].channelBuffers32[c][s] = 0.5f + inData.inputs[0].channelBuffers32[c][s];
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* inStream) override
    {
        if (gRecord.mThrow)
            throw std::runtime_error("getState");
        char byte = 'p';
        return inStream->write(&byte, 1, nullptr);
    }
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
};

// A view that keeps its frame and the sizes it is given.
class FakeView : public CPluginView
{
public:
    // Without a rectangle the view starts out empty, so any size seen later was given to it.
    FakeView() : CPluginView(nullptr) {}
    tresult PLUGIN_API setFrame(IPlugFrame* inFrame) override
    {
        // Both pointers are plain copies without a reference. The latest call wins, also one that
        // passes null.
        gRecord.mFrame = inFrame;
        gRecord.mFramedView = this;
        return CPluginView::setFrame(inFrame);
    }
    tresult PLUGIN_API onSize(ViewRect* inSize) override
    {
        gRecord.mViewSizes.push_back(*inSize);
        return CPluginView::onSize(inSize);
    }
};

class FakeController : public Vst::EditController, public Vst::IMidiMapping
{
public:
    // As in the processor, the cast picks one of several paths to FUnknown.
    static FUnknown* createInstance(void*) { return static_cast<Vst::IEditController*>(new FakeController); }

    tresult PLUGIN_API initialize(FUnknown* inContext) override
    {
        const tresult result = EditController::initialize(inContext);
        // The order of adding gives the host's indices: Gain is 0 and Pitch is 1, whatever their
        // ids.
        parameters.addParameter(STR16("Gain"), STR16("dB"), 0, 0.5, Vst::ParameterInfo::kCanAutomate, kGainId);
        // The unit is 12 characters long, more than the 8 a label may take, so that cutting can be
        // observed.
        parameters.addParameter(STR16("Pitch of the whole keyboard"), STR16("semitones up"), 0, 0.5,
                                Vst::ParameterInfo::kCanAutomate, kPitchId);
        return result;
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID inId, Vst::ParamValue inValue) override
    {
        if (inId == kPitchId)
        {
            std::lock_guard<std::mutex> lock(gThreadsMutex);
            // Noted for every call that sets the pitch, whoever makes it, so one delivery on a
            // wrong thread adds a second id to the set.
            gRecord.mPitchThreads.insert(std::this_thread::get_id());
        }
        return EditController::setParamNormalized(inId, inValue);
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID inId, Vst::ParamValue inValue, Vst::String128 outText) override
    {
        // Pitch shows the same 19 characters for any value, which makes its display text
        // predictable. Other parameters get the base class's text.
        if (inId != kPitchId)
            return EditController::getParamStringByValue(inId, inValue, outText);
        const char* text = "twelve semitones up";
        size_t i = 0;
        for (; text[i]; ++i)
            outText[i] = static_cast<Vst::TChar>(text[i]);
        outText[i] = 0;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* inHandler) override
    {
        gRecord.mHandler = inHandler;
        return EditController::setComponentHandler(inHandler);
    }
    IPlugView* PLUGIN_API createView(FIDString) override
    {
        if (gRecord.mThrow)
            throw std::runtime_error("createView");
        // Without the flag the controller has no view, which the adapter must take as having no
        // editor.
        return gRecord.mGiveView ? new FakeView : nullptr;
    }
    tresult PLUGIN_API getMidiControllerAssignment(int32, int16 inChannel, Vst::CtrlNumber inNumber, Vst::ParamID& outId) override
    {
        // Refusing leaves outId untouched. A message for this controller then has no parameter to
        // move and must be dropped.
        if (inNumber == 1)
            return kResultFalse;
        // Each channel spans 130 numbers: the 128 controllers, then channel pressure as 128 and
        // pitch bend as 129. Controller 64 of channel 2 gives 1000 + 260 + 64 = 1324.
        outId = kFirstHelper + static_cast<Vst::ParamID>(inChannel) * 130 + static_cast<Vst::ParamID>(inNumber);
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* inStream) override
    {
        char byte = 'c';
        return inStream->write(&byte, 1, nullptr);
    }

    // Adds IMidiMapping to the interfaces the base class answers; without it a query for the
    // mapping would fail. The last macro routes both bases' reference counting to the one counter
    // in EditController.
    OBJ_METHODS(FakeController, EditController)
    DEFINE_INTERFACES
    DEF_INTERFACE(Vst::IMidiMapping)
    END_DEFINE_INTERFACES(EditController)
    REFCOUNT_METHODS(EditController)
};

IPtr<IPluginFactory> MakeFactory()
{
    static const PFactoryInfo info("Fakes", "", "", PFactoryInfo::kUnicode);
    static TUID processor;
    static TUID controller;
    // Has to come before the two records below, since they copy the id when they are constructed
    // on the first call. Later calls write the same bytes again.
    std::memcpy(processor, kProcessorId, sizeof(TUID));
    std::memcpy(controller, kControllerId, sizeof(TUID));
    static const PClassInfo processorInfo(processor, PClassInfo::kManyInstances, kVstAudioEffectClass, "Fake");
    static const PClassInfo controllerInfo(controller, PClassInfo::kManyInstances, kVstComponentControllerClass, "Fake");
    // Each call makes a fresh factory, so tests share only the constant records.
    auto* factory = new CPluginFactory(info);
    factory->registerClass(&processorInfo, &FakeProcessor::createInstance);
    factory->registerClass(&controllerInfo, &FakeController::createInstance);
    return owned(static_cast<IPluginFactory*>(factory));
}

// The VST2 host: records its calls, answers the NKS can-do query as told.
struct HostCall
{
    int32 mOpcode;
    int32 mIndex;
    float mOpt;
    intptr_t mValue;
};
std::vector<HostCall> gHostCalls;
// What the host answers to the can-do query. Any non-zero value, negative ones included, marks an
// NKS host.
intptr_t gNKSAnswer = 0;

// The can-do, version and time queries are answered without a record, so that gHostCalls holds
// only the calls the tests count.
intptr_t HostCallback(AEffect*, int inOpcode, int inIndex, intptr_t inValue, void* inPtr, float inOpt)
{
    if (inOpcode == audioMasterCanDo)
        return inPtr && std::strcmp(static_cast<const char*>(inPtr), "NIMKPIVendorSpecificCallbacks") == 0 ? gNKSAnswer : 0;
    if (inOpcode == audioMasterVersion)
        return 2400;
    if (inOpcode != audioMasterGetTime)
        gHostCalls.push_back({inOpcode, inIndex, inOpt, inValue});
    // A 1 for the window size means that the host agrees, which lets the adapter pass the new size
    // on to the view. A request for the time gets null.
    return inOpcode == audioMasterSizeWindow ? 1 : 0;
}

// Opens one effect at a time over the fakes and drives it through its C function pointers as a
// host would. Open comes first, Resume before any block, and Close may be called at any time, even
// twice.
class Vst2Adapter : public ::testing::Test
{
protected:
    // Also called by hand between the cases of a test, so it must not rely on running only once.
    void SetUp() override
    {
        gRecord = Record();
        gHostCalls.clear();
        gNKSAnswer = 0;
    }
    void TearDown() override { Close(); }

    AEffect* Open(Norvane::NKSHostNotifier** outNotifier = nullptr, const std::string& inName = "Fake")
    {
        Norvane::Vst2::AdapterSettings settings;
        settings.mUniqueId = 1234;
        settings.mEffectName = inName;
        settings.mVendor = inName;
        settings.mProduct = inName;
        // The callback keeps a copy of the pointer to the caller's variable, not a reference to
        // this function's parameter. It records whether the processor was still uninitialized at
        // that moment.
        settings.mControllerCreated = [outNotifier](Vst::IEditController* inController, Norvane::NKSHostNotifier* inNotifier) {
            gRecord.mNotifierBeforeInitialize = inController && inNotifier && !gRecord.mInitialized;
            if (outNotifier)
                *outNotifier = inNotifier;
        };
        mEffect = Norvane::Vst2::CreateEffect(&HostCallback, MakeFactory(), kProcessorId, settings);
        return mEffect;
    }
    void Close()
    {
        // The close call ends the effect's life, so the pointer is dropped right after it. That
        // also makes a second Close, such as the one in TearDown, do nothing.
        if (mEffect)
            mEffect->dispatcher(mEffect, effClose, 0, 0, nullptr, 0.0f);
        mEffect = nullptr;
    }
    intptr_t Dispatch(int inOpcode, int inIndex = 0, intptr_t inValue = 0, void* inPtr = nullptr, float inOpt = 0.0f)
    {
        return mEffect->dispatcher(mEffect, inOpcode, inIndex, inValue, inPtr, inOpt);
    }
    // Rate and block size come before switching on, because the component is set up with them at
    // that step. A size sent later waits for the next resume.
    void Resume(int inBlock = 64)
    {
        Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        Dispatch(effSetBlockSize, 0, inBlock);
        Dispatch(effMainsChanged, 0, 1);
    }
    // One block of inFrames with the given MIDI messages; the left output's samples.
    std::vector<float> Process(int inFrames, const std::vector<VstMidiEvent>& inMidi = {})
    {
        // VstEvents ends in an array of pointers of open length, so the memory is sized by hand:
        // the structure plus one pointer per message.
        std::vector<char> storage(sizeof(VstEvents) + inMidi.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = static_cast<int>(inMidi.size());
        // The host's structure wants pointers to non-const messages. This copy lives until the
        // function returns, so the pointers stay valid through the block.
        std::vector<VstMidiEvent> midi = inMidi;
        for (size_t i = 0; i < midi.size(); ++i)
            events->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        if (!midi.empty())
            Dispatch(effProcessEvents, 0, 0, events);
        // Both outputs start at -1, a value the fake never produces from silence, so a sample that
        // was not written stands out from 0 and from 0.5.
        std::vector<float> left(static_cast<size_t>(inFrames), -1.0f);
        std::vector<float> right(static_cast<size_t>(inFrames), -1.0f);
        std::vector<float> silence(static_cast<size_t>(inFrames), 0.0f);
        float* inputs[2] = {silence.data(), silence.data()};
        float* outputs[2] = {left.data(), right.data()};
        mEffect->processReplacing(mEffect, inputs, outputs, inFrames);
        return left;
    }

    AEffect* mEffect = nullptr;
};

// The status byte holds the kind of message in its high half and the channel, counted from 0, in
// its low half: 0x91 is a note-on for channel 1.
VstMidiEvent Midi(int inOffset, uint8_t inStatus, uint8_t inData1, uint8_t inData2)
{
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    event.deltaFrames = inOffset;
    event.midiData[0] = inStatus;
    event.midiData[1] = inData1;
    event.midiData[2] = inData2;
    return event;
}

} // namespace

TEST_F(Vst2Adapter, PresentsTheHalvesUnderTheWrappersHostName)
{
    Norvane::NKSHostNotifier* notifier = nullptr;
    ASSERT_NE(Open(&notifier), nullptr);
    EXPECT_EQ(mEffect->magic, kEffectMagic);
    EXPECT_EQ(mEffect->uniqueID, 1234);
    // Counts the controller's own parameters. The ids its MIDI mapping names are no host
    // parameters.
    EXPECT_EQ(mEffect->numParams, 2);
    EXPECT_EQ(mEffect->numInputs, 2);
    EXPECT_EQ(mEffect->numOutputs, 2);
    EXPECT_EQ(gRecord.mHostName, "VST2 Wrapper");
    EXPECT_TRUE(gRecord.mNotifierBeforeInitialize);
    ASSERT_NE(notifier, nullptr);
    EXPECT_FALSE(notifier->IsNKSHost());
    // Changed after the effect was opened: the notifier has to ask the host again and not rely on
    // an earlier answer.
    gNKSAnswer = 1;
    EXPECT_TRUE(notifier->IsNKSHost());
}

// The editor flag is there only when the controller has a view; an NKS host (any non-zero answer)
// changes nothing about that.
TEST_F(Vst2Adapter, HasAnEditorOnlyWhenTheControllerGivesAView)
{
    struct Case
    {
        bool mView;
        intptr_t mNKS;
        bool mEditor;
    };
    for (const Case c : {Case{false, 0, false}, Case{false, -1, false}, Case{true, 0, true}, Case{true, -1, true}})
    {
        // Clears what the previous case left behind. It has to come before the two assignments
        // below, which it would otherwise undo.
        SetUp();
        gRecord.mGiveView = c.mView;
        gNKSAnswer = c.mNKS;
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ((mEffect->flags & effFlagsHasEditor) != 0, c.mEditor) << c.mView << " " << c.mNKS;
        ERect* rect = nullptr;
        // The rectangle request has to agree with the flag: a host may send it without looking at
        // the flag.
        EXPECT_EQ(Dispatch(effEditGetRect, 0, 0, &rect) != 0, c.mEditor);
        Close();
    }
}

TEST_F(Vst2Adapter, ControllerEditsBecomeHostCallsAndReachTheComponent)
{
    ASSERT_NE(Open(), nullptr);
    Resume();
    ASSERT_NE(gRecord.mHandler, nullptr);
    // The three calls on id 9 must reach the host as 43, automate and 44, in this order, each for
    // index 1 where the index is checked.
    gRecord.mHandler->beginEdit(kPitchId);
    gRecord.mHandler->performEdit(kPitchId, 0.25);
    gRecord.mHandler->endEdit(kPitchId);
    // This edit must appear neither among the 3 host calls nor among the 2 changes of the block
    // below.
    gRecord.mHandler->performEdit(4242, 0.5); // no host parameter
    ASSERT_EQ(gHostCalls.size(), 3u);
    EXPECT_EQ(gHostCalls[0].mOpcode, 43);
    EXPECT_EQ(gHostCalls[0].mIndex, 1);
    EXPECT_EQ(gHostCalls[1].mOpcode, audioMasterAutomate);
    EXPECT_EQ(gHostCalls[1].mIndex, 1);
    EXPECT_FLOAT_EQ(gHostCalls[1].mOpt, 0.25f);
    EXPECT_EQ(gHostCalls[2].mOpcode, 44);

    // The host's automation and the controller's edit both reach the component's next block.
    mEffect->setParameter(mEffect, 0, 0.75f);
    // The value can be read back at once, before any block has carried it to the component.
    EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 0), 0.75f);
    Process(32);
    // The order is not that of the edits: Pitch was edited first, yet Gain comes first in the
    // block.
    ASSERT_EQ(gRecord.mChanges.size(), 2u);
    EXPECT_EQ(gRecord.mChanges[0].mId, kGainId);
    EXPECT_DOUBLE_EQ(gRecord.mChanges[0].mValue, 0.75f);
    EXPECT_EQ(gRecord.mChanges[1].mId, kPitchId);
    EXPECT_DOUBLE_EQ(gRecord.mChanges[1].mValue, 0.25f);
}

// Notes become events; controllers, channel pressure and pitch bend become changes of the
// parameters the controller's MIDI mapping names, at their offsets. Blocks longer than the
// announced size are cut, with the offsets following.
TEST_F(Vst2Adapter, MidiBecomesEventsAndMappedParameterChanges)
{
    ASSERT_NE(Open(), nullptr);
    Resume(64);
    // The 100 frames are cut into 64 and 36. Messages at 3, 5 and 6 fall into the first part;
    // those at 70, 80, 90 and 95 move to 6, 16, 26 and 31 of the second.
    const std::vector<float> left = Process(100, {Midi(3, 0x91, 60, 127), Midi(5, 0xB2, 64, 127), Midi(6, 0xB0, 1, 50),
                                                  Midi(70, 0xD0, 127, 0), Midi(80, 0xE3, 0, 64), Midi(90, 0x81, 60, 0),
                                                  Midi(95, 0x90, 62, 0)});
    // Silence goes in, so each sample is the fake's 0.5, with no gap where the block was cut.
    EXPECT_EQ(left, std::vector<float>(100, 0.5f));
    ASSERT_EQ(gRecord.mEvents.size(), 3u);
    EXPECT_EQ(gRecord.mEvents[0].type, Vst::Event::kNoteOnEvent);
    EXPECT_EQ(gRecord.mEvents[0].sampleOffset, 3);
    EXPECT_EQ(gRecord.mEvents[0].noteOn.channel, 1);
    EXPECT_EQ(gRecord.mEvents[0].noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(gRecord.mEvents[0].noteOn.velocity, 1.0f);
    EXPECT_EQ(gRecord.mEvents[1].type, Vst::Event::kNoteOffEvent);
    EXPECT_EQ(gRecord.mEvents[1].sampleOffset, 90 - 64);
    EXPECT_EQ(gRecord.mEvents[2].type, Vst::Event::kNoteOffEvent) << "a note-on of velocity 0 is a note-off";
    // Four messages could move a parameter, but controller 1 has none assigned, which leaves
    // three.
    ASSERT_EQ(gRecord.mChanges.size(), 3u);
    EXPECT_EQ(gRecord.mChanges[0].mId, kFirstHelper + 2 * 130 + 64);
    EXPECT_EQ(gRecord.mChanges[0].mOffset, 5);
    EXPECT_DOUBLE_EQ(gRecord.mChanges[0].mValue, 1.0);
    // Channel pressure uses the number after the last controller: 1000 + 128 = 1128 for channel 0.
    // Its value is in the first data byte, 127 of 127.
    EXPECT_EQ(gRecord.mChanges[1].mId, kFirstHelper + Vst::kAfterTouch);
    EXPECT_EQ(gRecord.mChanges[1].mOffset, 70 - 64);
    EXPECT_DOUBLE_EQ(gRecord.mChanges[1].mValue, 1.0);
    EXPECT_EQ(gRecord.mChanges[2].mId, kFirstHelper + 3 * 130 + Vst::kPitchBend);
    // Pitch bend has 14 bits with the low seven first: 0 + 64 * 128 = 8192, the middle position,
    // divided by the maximum 16383 gives about 0.50003.
    EXPECT_NEAR(gRecord.mChanges[2].mValue, 8192.0 / 16383.0, 1e-6);
}

TEST_F(Vst2Adapter, AnNKSHostSeesSemitonesAsSemi)
{
    ASSERT_NE(Open(), nullptr);
    char label[64] = {};
    Dispatch(effGetParamLabel, 1, 0, label);
    // The controller's unit "semitones up", cut to 8 characters.
    EXPECT_STREQ(label, "semitone");
    // The label depends on the host's answer at the time of the request, so the same open effect
    // now gives the short form.
    gNKSAnswer = 1;
    Dispatch(effGetParamLabel, 1, 0, label);
    EXPECT_STREQ(label, "semi");
    char name[64] = {};
    EXPECT_EQ(Dispatch(effGetParamName, 0, 0, name), 1);
    EXPECT_STREQ(name, "Gain");
    // Index 2 is the first one past the two parameters.
    EXPECT_EQ(Dispatch(effGetParamName, 2, 0, name), 0);
}

// The host's request through the dispatcher, with a buffer too short for the answer.
TEST_F(Vst2Adapter, VendorRequestsCheckTheHostsBuffer)
{
    ASSERT_NE(Open(), nullptr);
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof buffer);
    // The value argument carries the buffer's size. With 4 bytes the request is refused, and the
    // 0xEE pattern shows that nothing was written before the refusal.
    EXPECT_EQ(Dispatch(effVendorSpecific, 0x4E690016, 4, buffer), 0);
    EXPECT_EQ(buffer[0], 0xEE);
    EXPECT_EQ(Dispatch(effVendorSpecific, 0x4E690016, 16, buffer), 1);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(Dispatch(effVendorSpecific, 0x4E49000C, 2, buffer), 0);
    // The component's class.
    char classId[16] = {};
    // The answer is 16 raw bytes without a terminating zero, so it is compared by length below.
    EXPECT_EQ(Dispatch(effVendorSpecific, CCONST('s', 't', 'C', 'A'), CCONST('F', 'U', 'I', 'D'), classId), 1);
    EXPECT_EQ(std::string(classId, 16), std::string(kProcessorId, 16));
}

// What the halves throw stays inside the adapter: the call answers 0, the block is silent.
TEST_F(Vst2Adapter, NothingThrownReachesTheHost)
{
    ASSERT_NE(Open(), nullptr);
    Resume();
    gRecord.mThrow = true;
    // Not null at the start, so the null below shows that the adapter cleared it although the call
    // failed.
    void* chunk = reinterpret_cast<void*>(1);
    EXPECT_EQ(Dispatch(effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);
    // The buffers held -1 before the call, so zeros mean that the adapter silenced them itself
    // after the exception.
    EXPECT_EQ(Process(16), std::vector<float>(16, 0.0f));
    gRecord.mThrow = false;
    // One failed block must not switch the effect off: the next one is processed normally.
    EXPECT_EQ(Process(16), std::vector<float>(16, 0.5f));
}

// The older accumulating call adds the block to what the host's buffers hold, also over blocks
// longer than the announced size.
TEST_F(Vst2Adapter, TheAccumulatingProcessAddsToTheHostsBuffers)
{
    ASSERT_NE(Open(), nullptr);
    Resume(64);
    std::vector<float> input(100);
    // A ramp, so that a part of the block read from or written to the wrong place gives wrong
    // values.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i);
    // The channels start from different values, so swapping them would show as well.
    std::vector<float> left(100, 0.25f);
    std::vector<float> right(100, -0.25f);
    float* inputs[2] = {input.data(), input.data()};
    float* outputs[2] = {left.data(), right.data()};
    mEffect->process(mEffect, inputs, outputs, 100);
    for (size_t i = 0; i < input.size(); ++i)
    {
        // What was there, plus the fake's 0.5, plus the input: 0.25 + 0.5 + i on the left, -0.25 +
        // 0.5 + i on the right. All these values are exact in float, so they can be compared for
        // equality.
        ASSERT_EQ(left[i], 0.75f + static_cast<float>(i)) << i;
        ASSERT_EQ(right[i], 0.25f + static_cast<float>(i)) << i;
    }
}

// A block size the host sets while processing runs takes effect at the next resume: until then
// both process calls give the component blocks no larger than it was set up for.
TEST_F(Vst2Adapter, ABlockSizeSetWhileResumedWaitsForTheNextResume)
{
    constexpr int kFrames = 1024;
    std::vector<float> input(kFrames);
    // The ramp repeats every 100 samples, which does not divide into blocks of 64, so neighbouring
    // parts carry different values.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(i % 100);
    // One block through the accumulating or the replacing call; whether every sample is right.
    const auto processBlock = [&](bool inAccumulate) {
        std::vector<float> left(kFrames, inAccumulate ? 0.25f : -1.0f);
        std::vector<float> right(kFrames, inAccumulate ? -0.25f : -1.0f);
        float* inputs[2] = {input.data(), input.data()};
        float* outputs[2] = {left.data(), right.data()};
        if (inAccumulate)
            mEffect->process(mEffect, inputs, outputs, kFrames);
        else
            mEffect->processReplacing(mEffect, inputs, outputs, kFrames);
        for (size_t i = 0; i < input.size(); ++i)
        {
            // Only the accumulating call keeps what the buffers held. In the replacing call the -1
            // they were filled with must be gone.
            const float base = inAccumulate ? 0.25f : 0.0f;
            if (left[i] != base + 0.5f + input[i] || right[i] != -base + 0.5f + input[i])
                return testing::AssertionFailure() << "sample " << i << ": " << left[i] << ", " << right[i];
        }
        return testing::AssertionSuccess();
    };
    for (const bool accumulate : {true, false})
    {
        SCOPED_TRACE(accumulate ? "accumulating" : "replacing");
        // The second round still has the first round's effect open. Closing comes before the
        // reset, so that nothing from the old effect ends up in the new record.
        Close();
        gRecord = Record();
        ASSERT_NE(Open(), nullptr);
        Resume(64);
        // Sent while processing runs: the 1024 frames that follow have to arrive as 16 blocks of
        // 64.
        Dispatch(effSetBlockSize, 0, kFrames);
        EXPECT_TRUE(processBlock(accumulate));
        EXPECT_EQ(gRecord.mSetupBlock, 64);
        EXPECT_EQ(gRecord.mLargestBlock, 64) << "set up for 64";

        // Off and on again is the resume at which the waiting size is applied. After it the 1024
        // frames go through in one block.
        Dispatch(effMainsChanged, 0, 0);
        Dispatch(effMainsChanged, 0, 1);
        EXPECT_EQ(gRecord.mSetupBlock, kFrames) << "the new size at the resume";
        EXPECT_TRUE(processBlock(accumulate));
        EXPECT_EQ(gRecord.mLargestBlock, kFrames);
    }
}

// The initial delay is the component's latency from the start; a change, at resume or announced
// by the controller, is written there and told to the host (audioMasterIOChanged, 13) once.
TEST_F(Vst2Adapter, ReportsTheComponentsLatencyAndTellsTheHostOfAChange)
{
    constexpr int32 kIOChanged = 13;
    // Counts the calls since the last time it was asked, because it empties the list each time.
    const auto ioChanges = [] {
        int count = 0;
        for (const HostCall& call : gHostCalls)
            count += call.mOpcode == kIOChanged ? 1 : 0;
        gHostCalls.clear();
        return count;
    };
    // Set before opening, since the delay has to be right as soon as the effect exists.
    gRecord.mLatency = 32;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(mEffect->initialDelay, 32);
    Resume();
    EXPECT_EQ(ioChanges(), 0) << "unchanged";

    ASSERT_NE(gRecord.mHandler, nullptr);
    gRecord.mLatency = 160;
    // The announcement carries no number. The adapter has to ask the component again and compare:
    // 32 becomes 160, and the same announcement repeated changes nothing.
    gRecord.mHandler->restartComponent(Vst::kLatencyChanged);
    EXPECT_EQ(mEffect->initialDelay, 160);
    EXPECT_EQ(ioChanges(), 1);
    gRecord.mHandler->restartComponent(Vst::kLatencyChanged);
    EXPECT_EQ(ioChanges(), 0) << "unchanged";

    // A new rate changes the component's latency.
    Dispatch(effMainsChanged, 0, 0);
    // Changed while switched off and without an announcement, so only the check at the resume can
    // find it.
    gRecord.mLatency = 64;
    Resume();
    EXPECT_EQ(mEffect->initialDelay, 64);
    EXPECT_EQ(ioChanges(), 1);
}

// What the component reports reaches the controller on JUCE's message thread alone, also when
// the host's editor idle comes first.
TEST_F(Vst2Adapter, DeliversToTheControllerOnJucesMessageThreadOnly)
{
    ASSERT_NE(Open(), nullptr);
    Resume();
    // Both values differ from the parameter's default of 0.5, so the wait below cannot end before
    // a delivery.
    for (const double value : {0.25, 0.75})
    {
        gRecord.mReportedPitch = value;
        Process(16);
        Dispatch(effEditIdle); // on the host's thread
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Delivery happens on another thread at a time of its own, so the value is polled. The
        // deadline keeps a missing delivery from hanging the test.
        while (mEffect->getParameter(mEffect, 1) != static_cast<float>(value) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FLOAT_EQ(mEffect->getParameter(mEffect, 1), static_cast<float>(value));
    }
    std::lock_guard<std::mutex> lock(gThreadsMutex);
    // One thread for both deliveries, and the next line makes sure that it is not this one.
    EXPECT_EQ(gRecord.mPitchThreads.size(), 1u);
    EXPECT_EQ(gRecord.mPitchThreads.count(std::this_thread::get_id()), 0u) << "delivered on the host's thread";
}

// Every text the host asks for fits the conventional buffer: the parameter's name takes 32 bytes,
// its display 24 and its label 8, the program's name 24, the effect's name 32, vendor and product 64, each
// with the terminating zero after them; nothing beyond is written.
TEST_F(Vst2Adapter, TextsFitTheHostsConventionalBuffers)
{
    ASSERT_NE(Open(nullptr, std::string(100, 'n')), nullptr);
    struct Case
    {
        int mOpcode;
        int mIndex;
        std::string mText;
    };
    // Name and display fit as they are with 27 and 19 characters. The unit is cut from 12 to 8,
    // the effect's name from 100 to 32, vendor and product from 100 to 63.
    const Case cases[] = {
        {effGetParamName, 1, "Pitch of the whole keyboard"},
        {effGetParamLabel, 1, "semitone"},
        {effGetParamDisplay, 1, "twelve semitones up"},
        {effGetProgramName, 0, "Default"},
        {effGetProgramNameIndexed, 0, "Default"},
        {effGetEffectName, 0, std::string(32, 'n')},
        {effGetVendorString, 0, std::string(63, 'n')},
        {effGetProductString, 0, std::string(63, 'n')},
    };
    for (const Case& c : cases)
    {
        char buffer[256];
        std::memset(buffer, 0x7F, sizeof buffer);
        Dispatch(c.mOpcode, c.mIndex, 0, buffer);
        EXPECT_EQ(std::string(buffer, std::strlen(buffer)), c.mText) << c.mOpcode;
        // Starts one past the terminating zero: from there on the fill pattern has to be
        // untouched.
        for (size_t i = c.mText.size() + 1; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0x7F) << c.mOpcode << " wrote byte " << i;
    }
}

// The view has the adapter's frame from the start; a size it asks for goes to the host at the
// next editor idle (audioMasterSizeWindow: width, height), and the view takes it once the host
// agrees. The host then reads the new size.
TEST_F(Vst2Adapter, TheViewsSizeRequestsReachTheHostAtTheEditorIdle)
{
    // Has to be set before opening, because the controller is asked for its view when the effect
    // is built.
    gRecord.mGiveView = true;
    ASSERT_NE(Open(), nullptr);
    ERect* rect = nullptr;
    ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(gRecord.mFrame, nullptr);

    ViewRect size(0, 0, 640, 360);
    // The frame accepts the request at once, but the host hears of it only at the idle call below.
    EXPECT_EQ(gRecord.mFrame->resizeView(gRecord.mFramedView, &size), kResultTrue);
    gHostCalls.clear();
    Dispatch(effEditIdle);
    ASSERT_EQ(gHostCalls.size(), 1u);
    EXPECT_EQ(gHostCalls[0].mOpcode, audioMasterSizeWindow);
    EXPECT_EQ(gHostCalls[0].mIndex, 640);
    EXPECT_EQ(gHostCalls[0].mValue, 360);
    // Exactly one size: the view was not resized at the request itself, only after the host
    // agreed.
    ASSERT_EQ(gRecord.mViewSizes.size(), 1u);
    EXPECT_EQ(gRecord.mViewSizes[0].getWidth(), 640);
    EXPECT_EQ(gRecord.mViewSizes[0].getHeight(), 360);
    ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
    EXPECT_EQ(rect->right - rect->left, 640);
    EXPECT_EQ(rect->bottom - rect->top, 360);

    gHostCalls.clear();
    // The request was used up by the first idle call, so a second one must not repeat it.
    Dispatch(effEditIdle);
    EXPECT_TRUE(gHostCalls.empty()) << "asked once";
}
