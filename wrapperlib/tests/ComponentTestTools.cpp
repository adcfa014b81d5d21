/*
 * Runs the audio component inside a test binary the way a VST3 host would. A ComponentFolder comes
 * first: it redirects the process's resource path and program data variable to a temporary folder,
 * and its Write puts the parameter file and engine link there. A Component then goes through
 * Initialize and SetUp before it processes a HostBlock, whose notes and parameter points the test
 * queues beforehand. Wrapper messages the processor sends end up in the component's RecordingPeer,
 * while SendValue goes the opposite way. The state helpers at the end pass component and
 * controller state through a memory stream.
 */
#include "ComponentTestTools.h"

#include "FileTools.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "NorvaneProcessor/WrapperMessage.h"
#include "Params/InstrumentParamDesc.h"
#include "Resources.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace ComponentTests {

using namespace Steinberg;
namespace fs = std::filesystem;

// A fragment without a root element, meant for WriteWithExtraParams. It starts with a line break
// because it is inserted right before the closing tag.
const char* const kExtraInternalParams = R"(
		<param name="Preview Mode" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="MIDIAccelerationMode" transmittedtoprocessor="0" default_item="0">
			<item text="Off" />
			<item text="Slow" />
			<item text="Fast" />
			<item text="Faster" />
		</param>)";

// ---------------------------------------------------------------------------------------------

tresult PLUGIN_API TestHostContext::getName(Vst::String128 outName)
{
    size_t i = 0;
    // String128 has 128 characters, so at most 127 are copied and a 200-character name gets its
    // terminator at index 127. The cast through unsigned char stops sign extension: byte 0xE9
    // becomes 0x00E9, not 0xFFE9.
    for (; i < mName.size() && i < 127; ++i)
        outName[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(mName[i]));
    outName[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API TestHostContext::createInstance(TUID, TUID, void** outObject)
{
    *outObject = nullptr;
    // This host creates no objects, messages included. The out pointer is nulled for callers that
    // look at it without checking the result.
    return kNotImplemented;
}

tresult PLUGIN_API TestHostContext::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IHostApplication)
    QUERY_INTERFACE(inIid, outObject, Vst::IHostApplication::iid, Vst::IHostApplication)
    *outObject = nullptr;
    return kNoInterface;
}

// ---------------------------------------------------------------------------------------------

float RecordingPeer::Message::AsFloat() const
{
    float value = 0.0f;
    // A payload of another size reads as 0, so a 0 here can also mean "not a float". The bytes are
    // copied because the vector's storage is not a float object.
    if (mData.size() == 4)
        std::memcpy(&value, mData.data(), 4);
    return value;
}

tresult PLUGIN_API RecordingPeer::notify(Vst::IMessage* inMessage)
{
    uint32_t paramId = 0;
    const void* data = nullptr;
    uint32_t size = 0;
    // Anything that does not parse as a wrapper parameter message is refused and leaves no record.
    if (!ReadWrapperParamMessage(inMessage, paramId, data, size))
        return kResultFalse;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the record does not depend on how long the message lives.
    mMessages.push_back({paramId, std::vector<uint8_t>(bytes, bytes + size)});
    return kResultOk;
}

tresult PLUGIN_API RecordingPeer::queryInterface(const TUID inIid, void** outObject)
{
    QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Vst::IConnectionPoint)
    QUERY_INTERFACE(inIid, outObject, Vst::IConnectionPoint::iid, Vst::IConnectionPoint)
    *outObject = nullptr;
    return kNoInterface;
}

std::vector<RecordingPeer::Message> RecordingPeer::Messages()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Returns a copy made under the lock, so a test can walk it while other threads keep
    // notifying.
    return mMessages;
}

std::vector<float> RecordingPeer::ValuesOf(uint32_t inParamId)
{
    // Takes no lock itself: Messages() does, and locking the non-recursive mutex here as well
    // would deadlock. Values come in order of arrival.
    std::vector<float> values;
    for (const Message& message : Messages())
        if (message.mParamId == inParamId)
            values.push_back(message.AsFloat());
    return values;
}

// ---------------------------------------------------------------------------------------------

namespace {

void ResetDescriptorTables()
{
    InstrumentParamDescArray::DestroyInstance();
    ProcessorDescriptors::DestroyInstance();
}

std::string ReadFile(const fs::path& inPath)
{
    // Binary mode keeps line endings as they are, so edit texts must match byte for byte. A file
    // that cannot be opened gives an empty string, which Write then reports through Replace's
    // exception.
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void Replace(std::string& ioText, const std::string& inFrom, const std::string& inTo)
{
    // Replaces the first occurrence only. A missing text throws, so a test cannot go on with a
    // file that lacks its edit.
    const size_t at = ioText.find(inFrom);
    if (at == std::string::npos)
        throw std::runtime_error("text not in the parameter file: " + inFrom);
    ioText.replace(at, inFrom.size(), inTo);
}

} // namespace

ComponentFolder::ComponentFolder()
{
    // The process id separates test binaries running in parallel, the count separates folders
    // within one: the second folder of process 4321 ends in "-4321-2".
    static int sCount = 0;
    // The plug-in writes into its user folder under the program data folder: both stay inside the root.
    mRoot = fs::temp_directory_path() /
            ("brisquel-component-" + std::to_string(::getpid()) + "-" + std::to_string(++sCount));
    mPath = mRoot / "resources";
    // A crashed run may have left a folder under the same process id.
    fs::remove_all(mRoot);
    fs::create_directories(mPath / "Engines");
    ResetDescriptorTables();
    // The value is copied because setenv may invalidate the pointer. The flag tells a variable
    // that was unset from one that was empty.
    if (const char* programData = std::getenv("NORVANE_PROGRAM_DATA"))
    {
        mHadProgramData = true;
        mSavedProgramData = programData;
    }
    ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
    Norvane::Resources::GetInstance()->ResetForModulePath(Norvane::GetDyLibFullPath());
    Norvane::Resources::GetInstance()->SetResourcesFolder(mPath.string());
}

ComponentFolder::~ComponentFolder()
{
    if (mHadProgramData)
        ::setenv("NORVANE_PROGRAM_DATA", mSavedProgramData.c_str(), 1);
    else
        ::unsetenv("NORVANE_PROGRAM_DATA");
    // The resource path goes back to the module's own, not to that of another ComponentFolder, so
    // two of them should not be alive at once.
    Norvane::Resources::GetInstance()->ResetForModulePath(Norvane::GetDyLibFullPath());
    ResetDescriptorTables();
    // The error_code overload does not throw, which matters because an exception leaving a
    // destructor ends the process.
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
}

fs::path ComponentFolder::GetUserFolder() const
{
    // Only computes the path; nothing is created. A module file "Tests.so" gives
    // "pd/Norvane/Tests" under the root.
    return mRoot / "pd" / "Norvane" /
           Norvane::RemoveFileExtension(Norvane::GetFileNameOfPath(Norvane::GetDyLibFullPath()));
}

std::string ComponentFolder::GetParamFilePath() const
{
    return (mPath / BaseProcessor::GetParamFileNameOfModule(Norvane::GetDyLibFullPath())).string();
}

void ComponentFolder::Write(const std::string& inEngine, const std::vector<std::pair<std::string, std::string>>& inEdits)
{
    std::string text = ReadFile(fs::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "Brisquel 2.xml");
    // Runs for the default engine too, where it changes nothing but still checks that the product
    // file names the demo engine.
    Replace(text, "libname=\"BrisquelDemoEngine\"", "libname=\"" + inEngine + "\"");
    // Edits apply in order, each to the result of the one before.
    for (const auto& edit : inEdits)
        Replace(text, edit.first, edit.second);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // anything reads it.
    std::ofstream(GetParamFilePath(), std::ios::binary) << text;
    const fs::path engine = fs::path(BRISQUEL_DEMO_ENGINE_DIR) / (inEngine + ".so");
    // Throws if the link exists, so a folder takes one Write per engine name. The link's target is
    // not checked.
    fs::create_symlink(engine, mPath / "Engines" / (inEngine + ".so"));
}

void ComponentFolder::WriteWithExtraParams(const std::string& inExtraInternal)
{
    // Replaces the closing tag with the new parameters followed by the same tag, which puts them
    // last in the list.
    Write("BrisquelDemoEngine", {{"\t</internal>", inExtraInternal + "\n\t</internal>"}});
}

// ---------------------------------------------------------------------------------------------

HostBlock::HostBlock(int32_t inSamples) : mSamples(inSamples), mLeft(inSamples), mRight(inSamples)
{
    // From here on the block points into itself: channels into the vectors, mData to the bus,
    // changes and events. It must not be copied, moved or have its vectors resized.
    mChannels[0] = mLeft.data();
    mChannels[1] = mRight.data();
    mOutput.numChannels = 2;
    mOutput.channelBuffers32 = mChannels;
    mData.processMode = Vst::kRealtime;
    mData.symbolicSampleSize = Vst::kSample32;
    mData.numSamples = inSamples;
    mData.numInputs = 0;
    mData.inputs = nullptr;
    mData.numOutputs = 1;
    mData.outputs = &mOutput;
    // The output parameter changes and output events stay null, so a processor under test runs
    // without them.
    mData.inputParameterChanges = &mChanges;
    mData.inputEvents = &mEvents;
}

void HostBlock::Clear()
{
    // Needed between blocks, or the next process call gets the same notes and points again. The
    // audio buffers keep their samples.
    mEvents.Clear();
    mChanges.Clear();
}

void HostBlock::AddNoteOn(int32_t inOffset, int16_t inPitch, float inVelocity)
{
    Vst::Event event{};
    event.sampleOffset = inOffset;
    event.type = Vst::Event::kNoteOnEvent;
    event.noteOn.pitch = inPitch;
    event.noteOn.velocity = inVelocity;
    // -1 means no note id in VST3, so the matching note-off is found by pitch and channel; the
    // zeroed event leaves the channel at 0.
    event.noteOn.noteId = -1;
    mEvents.addEvent(event);
}

void HostBlock::AddNoteOff(int32_t inOffset, int16_t inPitch)
{
    Vst::Event event{};
    event.sampleOffset = inOffset;
    event.type = Vst::Event::kNoteOffEvent;
    event.noteOff.pitch = inPitch;
    event.noteOff.noteId = -1;
    mEvents.addEvent(event);
}

void HostBlock::AddPoint(uint32_t inParamId, int32_t inOffset, double inValue)
{
    int32 index = 0;
    // index first receives the queue's position, then the point's; neither is used. Without a
    // queue the point is dropped silently.
    if (Vst::IParamValueQueue* queue = mChanges.addParameterData(inParamId, index))
        queue->addPoint(inOffset, inValue, index);
}

void HostBlock::Fill(float inValue)
{
    // Filling with a non-zero value before processing shows whether the processor really wrote the
    // buffers: untouched ones are not silent.
    std::fill(mLeft.begin(), mLeft.end(), inValue);
    std::fill(mRight.begin(), mRight.end(), inValue);
}

bool HostBlock::IsSilent() const
{
    return FirstSound() < 0;
}

int32_t HostBlock::FirstSound() const
{
    // The comparison is exact, so even the tiniest residue counts as sound.
    for (int32_t i = 0; i < mSamples; ++i)
        if (mLeft[static_cast<size_t>(i)] != 0.0f || mRight[static_cast<size_t>(i)] != 0.0f)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------

Component::Component(const std::string& inHostName) : mHost(inHostName), mProcessor(owned(new BaseProcessor()))
{
}

Component::Component(IPtr<BaseProcessor> inProcessor, const std::string& inHostName)
    : mHost(inHostName), mProcessor(std::move(inProcessor))
{
}

Component::~Component()
{
    // Disconnects before terminating. The processor is declared after the host and peer, so its
    // reference is released while both still exist; their own reference counts are constant and
    // would not keep them alive.
    if (mConnected)
        mProcessor->disconnect(&mPeer);
    mProcessor->terminate();
}

tresult Component::Initialize()
{
    const tresult result = mProcessor->initialize(&mHost);
    // Connecting is tried even when initialize fails, and the flag stops a second call from
    // connecting again. Only initialize's result is returned; a refused connection shows in
    // mConnected alone.
    if (!mConnected && mProcessor->connect(&mPeer) == kResultOk)
        mConnected = true;
    return result;
}

tresult Component::SetUp(double inSampleRate, int32_t inMaxBlock)
{
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, inMaxBlock, inSampleRate};
    // VST3 wants the setup before activation and activation before processing. Only the setup's
    // result is returned. Blocks processed later must not exceed inMaxBlock.
    const tresult result = mProcessor->setupProcessing(setup);
    mProcessor->setActive(true);
    mProcessor->setProcessing(true);
    return result;
}

uint32_t Component::Id(const std::string& inName) const
{
    uint32_t localId = 0;
    if (!mProcessor->GetDescProxy().FindParamIdByName(0, inName, localId))
        return kNoParamId;
    return localId;
}

tresult Component::SendValue(uint32_t inParamId, const void* inData, uint32_t inSize)
{
    // owned takes over the reference from new, so the message is released on return. It goes
    // straight to the processor and is not recorded by mPeer.
    IPtr<Vst::HostMessage> message = owned(new Vst::HostMessage());
    WriteWrapperParamMessage(inParamId, inData, inSize, message);
    return mProcessor->notify(message);
}

tresult Component::SendFloat(uint32_t inParamId, float inValue)
{
    return SendValue(inParamId, &inValue, sizeof inValue);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<char> GetStateBytesOf(const std::function<tresult(IBStream*)>& inGetState)
{
    MemoryStream stream;
    // A failed call and an empty state both give an empty vector.
    if (inGetState(&stream) != kResultOk)
        return {};
    return std::vector<char>(stream.getData(), stream.getData() + stream.getSize());
}

tresult SetStateBytesOf(const std::function<tresult(IBStream*)>& inSetState, const std::vector<char>& inBytes)
{
    MemoryStream stream;
    int32 written = 0;
    if (!inBytes.empty())
        stream.write(const_cast<char*>(inBytes.data()), static_cast<int32>(inBytes.size()), &written);
    // Writing leaves the position at the end; without the rewind setState would find nothing to
    // read.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return inSetState(&stream);
}

} // namespace

std::vector<char> GetStateBytes(Vst::IComponent& inComponent)
{
    return GetStateBytesOf([&](IBStream* inStream) { return inComponent.getState(inStream); });
}

tresult SetStateBytes(Vst::IComponent& inComponent, const std::vector<char>& inBytes)
{
    return SetStateBytesOf([&](IBStream* inStream) { return inComponent.setState(inStream); }, inBytes);
}

std::vector<char> GetStateBytes(Vst::IEditController& inController)
{
    return GetStateBytesOf([&](IBStream* inStream) { return inController.getState(inStream); });
}

tresult SetStateBytes(Vst::IEditController& inController, const std::vector<char>& inBytes)
{
    // This is the controller's own setState, not setComponentState, which would hand it the
    // processor's state.
    return SetStateBytesOf([&](IBStream* inStream) { return inController.setState(inStream); }, inBytes);
}

} // namespace ComponentTests
