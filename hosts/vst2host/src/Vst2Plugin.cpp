/*
 * Loads a VST2 plug-in from a bundle or library, drives it through its dispatcher and records what
 * it calls back. A path is resolved to a library that the module keeps open, and Create calls its
 * entry with the recorder's callback. The plug-in object shares ownership of the module, so the
 * code stays mapped until after effClose. Start has to come before ProcessBlock, because it makes
 * the buffers and switches the effect on. One HostRecorder serves the whole process, so its
 * answers and recorded calls are common to all instances.
 */
#include "Vst2Plugin.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Norvane::Vst2Host {

namespace {

constexpr int32_t kHostVendorSpecific = 35;

// A path that cannot be read counts as no folder, so LibraryOf passes it on and the error comes
// from dlopen.
bool IsFolder(const std::string& inPath)
{
    struct stat info{};
    return ::stat(inPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// "<folder>/Name.vst3" holds "Contents/x86_64-linux/Name.so".
std::string LibraryOf(const std::string& inBundleOrLibrary)
{
    std::string bundle = inBundleOrLibrary;
    // Stops at one character, so that the root "/" is not emptied.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    if (!IsFolder(bundle))
        return bundle;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    std::string name = bundle.substr(bundle.rfind('/') + 1);
    // Only the last extension goes: "My.Synth.vst3" gives "My.Synth.so".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

} // namespace

HostRecorder& HostRecorder::Get()
{
    static HostRecorder recorder;
    return recorder;
}

// The VST2 callback is a plain function with no user pointer, so it reaches its state through Get.
// It can run while the entry is still being called, before Create has an effect. The lock is held
// throughout, which works because nothing here calls back into the plug-in.
intptr_t HostRecorder::Callback(AEffect* inEffect, int inOpcode, int inIndex, intptr_t inValue, void* inPtr, float inOpt)
{
    HostRecorder& host = Get();
    std::lock_guard<std::mutex> lock(host.mMutex);
    Call call{inEffect, inOpcode, inIndex, inValue, inOpt, {}};
    intptr_t answer = 0;
    switch (inOpcode)
    {
    case audioMasterVersion:
        answer = host.mVersion;
        break;
    case audioMasterGetTime:
        // The plug-in gets the address of the recorder's own time info, so a later SetTempo shows
        // through the same pointer. These requests are not recorded.
        return reinterpret_cast<intptr_t>(&host.mTime);
    case audioMasterCanDo:
        answer = inPtr && std::strcmp(static_cast<const char*>(inPtr), "NIMKPIVendorSpecificCallbacks") == 0
                     ? host.mNKSAnswer
                     : 0;
        // Asked often: only the answers are of interest.
        return answer;
    case kHostVendorSpecific:
        // The bytes are copied so that the record outlives the plug-in's buffer. With a null
        // pointer or a size outside 1 to 4095 the call is still recorded, but its data stays
        // empty.
        if (inPtr && inValue > 0 && inValue < 4096)
            call.mData.assign(static_cast<const uint8_t*>(inPtr), static_cast<const uint8_t*>(inPtr) + inValue);
        answer = host.mVendorAnswer;
        break;
    // Other opcodes are recorded and answered with 0.
    default:
        break;
    }
    host.mCalls.push_back(std::move(call));
    return answer;
}

void HostRecorder::SetNKSAnswer(intptr_t inAnswer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mNKSAnswer = inAnswer;
}

void HostRecorder::SetVendorAnswer(intptr_t inAnswer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mVendorAnswer = inAnswer;
}

void HostRecorder::SetTempo(double inTempo)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTime.tempo = inTempo;
    mTime.timeSigNumerator = 4;
    mTime.timeSigDenominator = 4;
    // The flags tell the plug-in which fields it may use; without them it could ignore the tempo
    // and the time signature.
    mTime.flags = kVstTempoValid | kVstTimeSigValid | kVstTransportPlaying;
}

void HostRecorder::SetVersion(intptr_t inVersion)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mVersion = inVersion;
}

// Swapping under the lock hands over the list and leaves an empty one, so each call is returned
// once.
std::vector<HostRecorder::Call> HostRecorder::TakeCalls()
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<Call> calls;
    calls.swap(mCalls);
    return calls;
}

// The time info is not touched, so a tempo set earlier stays.
void HostRecorder::Reset()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
    mNKSAnswer = 0;
    mVendorAnswer = 1;
    mVersion = 2400;
}

std::shared_ptr<Vst2Module> Vst2Module::Load(const std::string& inBundleOrLibrary, std::string& outError)
{
    const std::string library = LibraryOf(inBundleOrLibrary);
    // Without a slash dlopen would search the system's library folders, so only absolute paths are
    // accepted.
    if (library.empty() || library.front() != '/')
    {
        outError = "not an absolute path: " + library;
        return nullptr;
    }
    // RTLD_NOW makes unresolved functions fail here, not at their first call, and RTLD_LOCAL keeps
    // the library's symbols from serving libraries loaded later.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* reason = ::dlerror();
        outError = std::string("cannot load ") + library + ": " + (reason ? reason : "");
        return nullptr;
    }
    std::shared_ptr<Vst2Module> module(new Vst2Module);
    // From here the module owns the handle, so the early return below closes the library through
    // the destructor.
    module->mHandle = handle;
    if (!module->GetEntry("VSTPluginMain") && !module->GetEntry("MAIN"))
    {
        outError = library + " has no VST2 entry";
        return nullptr;
    }
    return module;
}

Vst2Module::~Vst2Module()
{
    if (mHandle)
        ::dlclose(mHandle);
}

Vst2Module::Entry Vst2Module::GetEntry(const char* inName) const
{
    return reinterpret_cast<Entry>(::dlsym(mHandle, inName));
}

std::unique_ptr<Vst2Plugin> Vst2Plugin::Create(const std::shared_ptr<Vst2Module>& inModule, std::string& outError,
                                               const char* inEntryName)
{
    // A null module ends in the same error as a missing entry.
    const Vst2Module::Entry entry = inModule ? inModule->GetEntry(inEntryName) : nullptr;
    if (!entry)
    {
        outError = std::string("no entry ") + inEntryName;
        return nullptr;
    }
    AEffect* effect = entry(&HostRecorder::Callback);
    if (!effect)
    {
        outError = "the entry gave no effect";
        return nullptr;
    }
    // Checked before the first dispatch, as the function pointers of a struct that is no effect
    // could not be used.
    if (effect->magic != kEffectMagic)
    {
        outError = "the effect's magic is wrong";
        return nullptr;
    }
    std::unique_ptr<Vst2Plugin> plugin(new Vst2Plugin);
    plugin->mModule = inModule;
    plugin->mEffect = effect;
    plugin->Dispatch(effOpen);
    return plugin;
}

Vst2Plugin::~Vst2Plugin()
{
    if (!mEffect)
        return;
    // The effect is switched off before it is closed. The module is released after this body, so
    // the code is still loaded for both calls.
    Stop();
    Dispatch(effClose);
}

intptr_t Vst2Plugin::Dispatch(int inOpcode, int inIndex, intptr_t inValue, void* inPtr, float inOpt)
{
    return mEffect->dispatcher(mEffect, inOpcode, inIndex, inValue, inPtr, inOpt);
}

std::string Vst2Plugin::GetString(int inOpcode, int inIndex)
{
    char text[256] = {};
    Dispatch(inOpcode, inIndex, 0, text);
    // The buffer starts zeroed and its last byte is forced to zero, so the text ends even if the
    // plug-in fills all of it.
    text[sizeof text - 1] = '\0';
    return text;
}

// The match is exact; of several equal names the first wins, and -1 means none.
int Vst2Plugin::FindParam(const std::string& inName)
{
    for (int i = 0; i < mEffect->numParams; ++i)
        if (GetParamName(i) == inName)
            return i;
    return -1;
}

void Vst2Plugin::Start(double inSampleRate, int inBlockSize)
{
    mBlockSize = inBlockSize;
    mInputs.assign(static_cast<size_t>(std::max(0, mEffect->numInputs)), std::vector<float>(static_cast<size_t>(inBlockSize), 0.0f));
    mOutputs.assign(static_cast<size_t>(std::max(0, mEffect->numOutputs)), std::vector<float>(static_cast<size_t>(inBlockSize), 0.0f));
    mInputPointers.clear();
    mOutputPointers.clear();
    // The pointers are collected only after both sets of buffers have their final size. A later
    // Start allocates anew, which is why the old pointers are cleared first.
    for (auto& channel : mInputs)
        mInputPointers.push_back(channel.data());
    for (auto& channel : mOutputs)
        mOutputPointers.push_back(channel.data());
    // Rate and block size go first, so that the effect knows both when it is switched on.
    Dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(inSampleRate));
    Dispatch(effSetBlockSize, 0, inBlockSize);
    Dispatch(effMainsChanged, 0, 1);
}

void Vst2Plugin::Stop()
{
    // A block size above 0 doubles as the running mark, so stopping twice, or without a start,
    // sends nothing.
    if (mBlockSize > 0)
        Dispatch(effMainsChanged, 0, 0);
    mBlockSize = 0;
}

// inFrames must not exceed the block size given to Start, because the buffers hold no more.
void Vst2Plugin::ProcessBlock(const std::vector<MidiMessage>& inMessages, int inFrames)
{
    if (!inMessages.empty())
    {
        // Sized up front, because the event list keeps pointers to these elements and growth would
        // move them.
        std::vector<VstMidiEvent> midi(inMessages.size());
        // VstEvents ends in a short pointer array that is used beyond its declared length, so room
        // for one pointer per message is added.
        std::vector<char> storage(sizeof(VstEvents) + inMessages.size() * sizeof(VstEvent*));
        auto* events = reinterpret_cast<VstEvents*>(storage.data());
        events->numEvents = static_cast<int>(inMessages.size());
        for (size_t i = 0; i < inMessages.size(); ++i)
        {
            midi[i] = VstMidiEvent{};
            midi[i].type = kVstMidiType;
            midi[i].byteSize = sizeof(VstMidiEvent);
            midi[i].deltaFrames = inMessages[i].mOffset;
            std::memcpy(midi[i].midiData, inMessages[i].mBytes, 3);
            events->events[i] = reinterpret_cast<VstEvent*>(&midi[i]);
        }
        // Sent ahead of the audio call, because the offsets count from the start of the block that
        // follows.
        Dispatch(effProcessEvents, 0, 0, events);
    }
    mEffect->processReplacing(mEffect, mInputPointers.data(), mOutputPointers.data(), inFrames);
}

std::vector<char> Vst2Plugin::GetChunk()
{
    void* data = nullptr;
    const intptr_t size = Dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || !data)
        return {};
    // The memory belongs to the plug-in, so the caller gets a copy.
    return std::vector<char>(static_cast<const char*>(data), static_cast<const char*>(data) + size);
}

bool Vst2Plugin::SetChunk(const std::vector<char>& inChunk)
{
    return Dispatch(effSetChunk, 0, static_cast<intptr_t>(inChunk.size()), const_cast<char*>(inChunk.data())) == 1;
}

// The plug-in must already be started with this sample rate and at least this block size. The MIDI
// events must be in order of time, since the loop stops at the first one that lies beyond the
// block.
std::vector<std::vector<float>> RenderMidi(Vst2Plugin& ioPlugin, const Norvane::Render::MidiFileContents& inMidi,
                                           double inSampleRate, int inBlockSize, double inTail)
{
    // Rounded up so that a partial last frame is kept: 0.5001 s at 48000 Hz is 24004.8, which
    // gives 24005 frames.
    const int64_t total = static_cast<int64_t>(std::ceil((inMidi.mEndSeconds + inTail) * inSampleRate));
    std::vector<std::vector<float>> rendered(static_cast<size_t>(std::max(0, ioPlugin.GetEffect()->numOutputs)));
    size_t next = 0;
    for (int64_t start = 0; start < total; start += inBlockSize)
    {
        // The last block may be shorter: with 1000 frames in blocks of 256, the one at 768 has
        // 232.
        const int frames = static_cast<int>(std::min<int64_t>(inBlockSize, total - start));
        std::vector<Vst2Plugin::MidiMessage> messages;
        while (next < inMidi.mEvents.size())
        {
            const auto& event = inMidi.mEvents[next];
            const int64_t at = static_cast<int64_t>(std::llround(event.mSeconds * inSampleRate));
            if (at >= start + frames)
                break;
            // Offsets count from the block's start: with blocks of 256, an event at frame 300
            // waits for the second block and gets offset 44. The clamp keeps an earlier time from
            // becoming negative.
            messages.push_back({static_cast<int32_t>(std::max<int64_t>(0, at - start)), {event.mStatus, event.mData1, event.mData2}});
            ++next;
        }
        ioPlugin.ProcessBlock(messages, frames);
        // Only the frames just rendered are appended, as the buffers keep their full length even
        // after a short block.
        for (size_t c = 0; c < rendered.size(); ++c)
            rendered[c].insert(rendered[c].end(), ioPlugin.GetOutputs()[c].begin(), ioPlugin.GetOutputs()[c].begin() + frames);
    }
    return rendered;
}

} // namespace Norvane::Vst2Host
