// The product's audio component as a host makes and drives it from the loaded bundle: creation
// through the factory, initialisation with the bundle's own resources, processing, state across
// instances, and terminating and creating again.
#include "HostApplication.h"
#include "Module.h"

#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Steinberg;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;

namespace {

// Drives an audio component in the order a host must keep: Initialize, Start, then NoteOn or Point
// to queue input, and Process to deliver it. Sounds and GetState then read back the result, from
// the output buffers and from the component's own state stream. Both tests load the bundle at this
// path in place and inside the test binary's own process, so they share its files, and a fixture
// keeps the module loaded for as long as a component made from it exists.
const std::string kBundle = BRISQUEL_PRODUCT_BUNDLE;

// Narrows each UTF-16 unit to a char up to the terminating zero, so only ASCII names come out
// unchanged.
std::string Text(const Vst::String128 inText)
{
    std::string text;
    for (int i = 0; inText[i] != 0; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

// The host's side of one component: its buffers and lists, kept across blocks.
class HostedComponent
{
public:
    HostedComponent(const std::shared_ptr<Module>& inModule, HostApplication* inHost) : mHost(inHost)
    {
        TUID cid;
        if (!inModule->FindClass(kVstAudioEffectClass, cid))
            return;
        // When the class is not found or not created, both pointers stay null, so a test has to
        // check them before calling Initialize.
        mComponent = inModule->CreateInstance<Vst::IComponent>(cid);
        if (mComponent)
            mComponent->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&mProcessor));
    }
    ~HostedComponent()
    {
        // queryInterface handed over a reference that the raw pointer does not release by itself.
        // mComponent is an IPtr and drops its own reference after this body.
        if (mProcessor)
            mProcessor->release();
        if (mInitialised)
            mComponent->terminate();
    }

    tresult Initialize()
    {
        const tresult result = mComponent->initialize(mHost);
        // Set whatever the result was, so the destructor pairs every Initialize with a terminate.
        mInitialised = true;
        return result;
    }

    bool Start(double inSampleRate = 48000.0, int32 inBlockSize = 512)
    {
        // The setup comes before activation because VST 3 lets a component prepare for the sample
        // rate and largest block only while it is inactive.
        Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, inBlockSize, inSampleRate};
        if (mProcessor->setupProcessing(setup) != kResultOk)
            return false;
        // Sized for the largest block, so Process must not be given more than inBlockSize samples.
        // The zeros keep Sounds false until the component writes something.
        mLeft.assign(static_cast<size_t>(inBlockSize), 0.0f);
        mRight.assign(static_cast<size_t>(inBlockSize), 0.0f);
        mComponent->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
        mComponent->activateBus(Vst::kEvent, Vst::kInput, 0, true);
        return mComponent->setActive(true) == kResultOk && mProcessor->setProcessing(true) == kResultOk;
    }

    void NoteOn(int32 inOffset, int16 inPitch)
    {
        Vst::Event event{};
        event.type = Vst::Event::kNoteOnEvent;
        event.sampleOffset = inOffset;
        event.noteOn.pitch = inPitch;
        event.noteOn.velocity = 0.9f;
        // -1 means that the host gives the note no id of its own.
        event.noteOn.noteId = -1;
        mEvents.addEvent(event);
    }

    void Point(Vst::ParamID inId, int32 inOffset, double inValue)
    {
        // Receives the queue's index first and the new point's index after that; neither is used.
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = mChanges.addParameterData(inId, index))
            queue->addPoint(inOffset, inValue, index);
    }

    tresult Process(int32 inSamples)
    {
        float* channels[2] = {mLeft.data(), mRight.data()};
        Vst::AudioBusBuffers output{};
        output.numChannels = 2;
        output.channelBuffers32 = channels;
        Vst::ProcessData data{};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = inSamples;
        data.numOutputs = 1;
        data.outputs = &output;
        data.inputParameterChanges = &mChanges;
        data.inputEvents = &mEvents;
        const tresult result = mProcessor->process(data);
        // Input belongs to one block: without clearing, the next Process would deliver the same
        // notes and points again.
        mChanges.Clear();
        mEvents.Clear();
        return result;
    }

    bool Sounds() const
    {
        // Looks at the whole buffers, not just the samples of the last block. Any value other than
        // exactly zero counts as sound.
        for (size_t i = 0; i < mLeft.size(); ++i)
            if (mLeft[i] != 0.0f || mRight[i] != 0.0f)
                return true;
        return false;
    }

    std::vector<char> GetState() const
    {
        MemoryStream stream;
        if (mComponent->getState(&stream) != kResultOk)
            return {};
        return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
    }

    tresult SetState(const std::vector<char>& inState)
    {
        MemoryStream stream;
        int32 written = 0;
        stream.write(const_cast<char*>(inState.data()), static_cast<int32>(inState.size()), &written);
        // Writing leaves the position at the end, so without going back to the start setState
        // would find nothing to read.
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        return mComponent->setState(&stream);
    }

    // Not owned: the fixture holds the reference and outlives the components made in a test's
    // body.
    HostApplication* mHost;
    IPtr<Vst::IComponent> mComponent;
    Vst::IAudioProcessor* mProcessor = nullptr;
    bool mInitialised = false;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    Norvane::Vst3::EventList mEvents{64};
    Norvane::Vst3::ParameterChanges mChanges{32, 16};
};

class ProductComponent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        mModule = Module::Load(kBundle, error);
        // A fatal failure here makes GoogleTest skip the test's body, so the tests can use mModule
        // unchecked.
        ASSERT_TRUE(mModule) << error;
    }

    std::shared_ptr<Module> mModule;
    IPtr<HostApplication> mHost = owned(new HostApplication("Norvane Test Host"));
};

} // namespace

TEST_F(ProductComponent, InitialisesFromTheBundleWithItsBusesAndPlays)
{
    HostedComponent component(mModule, mHost);
    ASSERT_TRUE(component.mComponent);
    ASSERT_NE(component.mProcessor, nullptr);
    ASSERT_EQ(component.Initialize(), kResultOk);

    ASSERT_EQ(component.mComponent->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component.mComponent->getBusCount(Vst::kAudio, Vst::kInput), 0);
    ASSERT_EQ(component.mComponent->getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ(component.mComponent->getBusCount(Vst::kEvent, Vst::kOutput), 0);
    Vst::BusInfo info{};
    ASSERT_EQ(component.mComponent->getBusInfo(Vst::kAudio, Vst::kOutput, 0, info), kResultTrue);
    EXPECT_EQ(Text(info.name), "Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    ASSERT_EQ(component.mComponent->getBusInfo(Vst::kEvent, Vst::kInput, 0, info), kResultTrue);
    EXPECT_EQ(Text(info.name), "Midi In");
    TUID controller;
    ASSERT_EQ(component.mComponent->getControllerClassId(controller), kResultOk);
    // A TUID is 16 raw bytes without a terminator, hence the explicit length.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(controller), 16), "qzeXVASIBrq2Ctrl");

    Vst::SpeakerArrangement mono = Vst::SpeakerArr::kMono;
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    // The output is fixed to stereo: mono is refused, stereo accepted. This is asked before Start
    // because arrangements may change only while the component is inactive.
    EXPECT_EQ(component.mProcessor->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
    EXPECT_EQ(component.mProcessor->setBusArrangements(nullptr, 0, &stereo, 1), kResultOk);

    ASSERT_TRUE(component.Start());
    // A block of no samples is valid in VST 3, where hosts use it to pass on parameter changes
    // alone. It must succeed and leave the buffers silent.
    EXPECT_EQ(component.Process(0), kResultOk);
    EXPECT_FALSE(component.Sounds());
    component.NoteOn(0, 60);
    EXPECT_EQ(component.Process(512), kResultOk);
    // Both blocks are written from the start of the same buffers, so Sounds judges the second one.
    EXPECT_EQ(component.Process(512), kResultOk);
    EXPECT_TRUE(component.Sounds());
}

TEST_F(ProductComponent, KeepsItsStateAcrossInstancesAndStartsAgainAfterTerminate)
{
    std::vector<char> state;
    {
        HostedComponent source(mModule, mHost);
        ASSERT_EQ(source.Initialize(), kResultOk);
        ASSERT_TRUE(source.Start());
        source.Point(0, 0, 0.25);   // the first host parameter: the volume
        source.Point(2, 100, 0.75); // the decay
        // The points reach the component only with this block, so the state has to be taken after
        // it.
        source.Process(512);
        state = source.GetState();
        ASSERT_FALSE(state.empty());
        // The opening of a Boost text archive, where a string follows its length:
        // "serialization::archive" has 22 characters.
        const std::string header = "22 serialization::archive 10";
        EXPECT_EQ(std::string(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(header.size())), header);

        // Terminated and initialised again, the same object starts from its defaults.
        ASSERT_EQ(source.mComponent->terminate(), kResultOk);
        // Leaves the component initialised again, which the terminate in source's destructor
        // relies on.
        ASSERT_EQ(source.mComponent->initialize(mHost), kResultOk);
        EXPECT_NE(source.GetState(), state);
    }

    HostedComponent restored(mModule, mHost);
    ASSERT_EQ(restored.Initialize(), kResultOk);
    // A fresh instance must differ from the saved state, or the equality after SetState would
    // prove nothing.
    EXPECT_NE(restored.GetState(), state);
    ASSERT_EQ(restored.SetState(state), kResultOk);
    EXPECT_EQ(restored.GetState(), state);

    const std::vector<char> garbage(64, '\x7f');
    // Bytes that are no archive must be refused, and the state restored before must survive the
    // failed attempt unchanged.
    EXPECT_EQ(restored.SetState(garbage), kResultFalse);
    EXPECT_EQ(restored.GetState(), state);
}
