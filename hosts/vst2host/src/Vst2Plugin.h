#pragma once

#include "MidiFile.h"

#include "vst2/Fst.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::Vst2Host {

// What the host side of every loaded effect records and answers (one per process: the VST2 host
// callback carries no context of its own).
class HostRecorder
{
public:
    struct Call
    {
        AEffect* mEffect;
        int32_t mOpcode;
        int32_t mIndex;
        intptr_t mValue;
        float mOpt;
        std::vector<uint8_t> mData; // vendor-specific calls: the bytes the effect handed over
    };

    static HostRecorder& Get();
    static intptr_t Callback(AEffect* inEffect, int inOpcode, int inIndex, intptr_t inValue, void* inPtr, float inOpt);

    // The host's answer to the can-do query of NKS vendor callbacks (0: not an NKS host).
    void SetNKSAnswer(intptr_t inAnswer);
    // The host's answer to vendor-specific calls.
    void SetVendorAnswer(intptr_t inAnswer);
    void SetTempo(double inTempo);
    // The VST version the host reports (0 refuses every effect).
    void SetVersion(intptr_t inVersion);
    std::vector<Call> TakeCalls();
    void Reset();

private:
    std::mutex mMutex;
    std::vector<Call> mCalls;
    intptr_t mNKSAnswer = 0;
    intptr_t mVendorAnswer = 1;
    intptr_t mVersion = 2400;
    VstTimeInfo mTime{};
};

// A VST2 plug-in module: the library of a bundle (or a library path), opened with dlopen.
class Vst2Module
{
public:
    // Null with the reason when the library or its entry cannot be found.
    static std::shared_ptr<Vst2Module> Load(const std::string& inBundleOrLibrary, std::string& outError);
    ~Vst2Module();
    Vst2Module(const Vst2Module&) = delete;
    Vst2Module& operator=(const Vst2Module&) = delete;

    using Entry = AEffect* (*)(audioMasterCallback);
    Entry GetEntry(const char* inName) const;

private:
    Vst2Module() = default;
    void* mHandle = nullptr;
};

// One effect as a VST2 host drives it. The effect is closed on destruction.
class Vst2Plugin
{
public:
    // Null with the reason when the entry gives no effect or a wrong magic.
    static std::unique_ptr<Vst2Plugin> Create(const std::shared_ptr<Vst2Module>& inModule, std::string& outError,
                                              const char* inEntryName = "VSTPluginMain");
    ~Vst2Plugin();
    Vst2Plugin(const Vst2Plugin&) = delete;
    Vst2Plugin& operator=(const Vst2Plugin&) = delete;

    AEffect* GetEffect() const { return mEffect; }
    intptr_t Dispatch(int inOpcode, int inIndex = 0, intptr_t inValue = 0, void* inPtr = nullptr, float inOpt = 0.0f);
    std::string GetString(int inOpcode, int inIndex = 0);
    std::string GetParamName(int inIndex) { return GetString(effGetParamName, inIndex); }
    std::string GetParamDisplay(int inIndex) { return GetString(effGetParamDisplay, inIndex); }
    std::string GetParamLabel(int inIndex) { return GetString(effGetParamLabel, inIndex); }
    // The index of the first parameter of that name as the effect gives it; -1 when none.
    int FindParam(const std::string& inName);
    void SetParameter(int inIndex, float inValue) { mEffect->setParameter(mEffect, inIndex, inValue); }
    float GetParameter(int inIndex) { return mEffect->getParameter(mEffect, inIndex); }

    // Rate, block size and resume.
    void Start(double inSampleRate, int inBlockSize);
    void Stop();
    // Sends MIDI messages (three bytes each, with their offsets in the next block), then processes
    // one block of inFrames into the outputs.
    struct MidiMessage
    {
        int32_t mOffset;
        uint8_t mBytes[3];
    };
    void ProcessBlock(const std::vector<MidiMessage>& inMessages, int inFrames);
    const std::vector<std::vector<float>>& GetOutputs() const { return mOutputs; }

    std::vector<char> GetChunk();
    bool SetChunk(const std::vector<char>& inChunk);

private:
    Vst2Plugin() = default;
    std::shared_ptr<Vst2Module> mModule;
    AEffect* mEffect = nullptr;
    int mBlockSize = 0;
    std::vector<std::vector<float>> mInputs;
    std::vector<std::vector<float>> mOutputs;
    std::vector<float*> mInputPointers;
    std::vector<float*> mOutputPointers;
};

// Plays the channel messages of a MIDI file through the effect, from its start until inTail
// seconds after the file's end; the outputs' samples, channel by channel.
std::vector<std::vector<float>> RenderMidi(Vst2Plugin& ioPlugin, const Norvane::Render::MidiFileContents& inMidi,
                                           double inSampleRate, int inBlockSize, double inTail);

} // namespace Norvane::Vst2Host
