#pragma once

// A small stand-in for the program's engine hosting: loads an engine library with
// Norvane::DynamicLibrary and drives its processor the way the host does for its interface
// version (whole host blocks up to version 2, engine blocks with separate parameter and MIDI calls
// from version 3).

#include "FileTools.h"
#include "IProcessor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace EngineTests {

using Norvane::Processor::IProcessor;
using Norvane::Processor::IProcessorFactory;
using Norvane::Processor::IProcessorHandler;

// The version as the host works it out: 1 unless the processor is an IProcessor_V2.
uint32_t InterfaceVersionOf(IProcessor* inProcessor);

class RecordingHandler : public IProcessorHandler
{
public:
    void Log(const char* inText, int32_t inType) override { mLines.emplace_back(inType, inText); }
    void DumpData(const void*, size_t) override {}
    std::vector<std::pair<int32_t, std::string>> mLines;
};

// A loaded engine library with its factory; released in the right order.
class EngineLibrary
{
public:
    explicit EngineLibrary(const std::string& inPath);
    ~EngineLibrary();
    bool IsLoaded() const { return mFactory != nullptr; }
    const std::string& GetError() const { return mError; }
    IProcessorFactory* GetFactory() const { return mFactory; }
    std::unique_ptr<IProcessor> CreateProcessor() const;

private:
    Norvane::DynamicLibrary mLibrary;
    IProcessorFactory* mFactory = nullptr;
    std::string mError;
};

struct OutputPacket
{
    int64_t mSample; // position of the block that reported it
    int32_t mParamId;
    float mValue;
};

// Drives one processor. Events are scheduled at absolute sample positions, then Render runs the
// blocks and keeps the two outputs and the feedback streams.
class EngineHost
{
public:
    EngineHost(IProcessor* inProcessor, float inSampleRate = 48000.0f, int inHostBlock = 256);

    bool Start(); // Initialize and SetUpProcessing (and the block size from version 2)
    uint32_t GetVersion() const { return mVersion; }
    int GetEngineBlock() const { return mEngineBlock; }
    int32_t ParamId(const std::string& inName) const;
    const std::map<std::string, int32_t>& GetParamIds() const { return mParamIds; }
    const std::map<std::string, uint32_t>& GetValueCounts() const { return mValueCounts; }

    void NoteOn(int64_t inAt, int inNote, int inVelocity);
    void NoteOff(int64_t inAt, int inNote);
    void Midi(int64_t inAt, uint8_t inStatus, uint8_t inData1, uint8_t inData2);
    void Param(int64_t inAt, const std::string& inName, float inValue);

    // Audio given to the engine: input channels (up to 4) and side-chain channels (up to 2), read
    // at the absolute sample position.
    void SetInput(int inChannel, std::vector<float> inSignal) { mInputSignals[inChannel] = std::move(inSignal); }
    void SetSidechain(int inChannel, std::vector<float> inSignal) { mSidechainSignals[inChannel] = std::move(inSignal); }

    // Renders inSamples more samples; false when a process call failed.
    bool Render(int64_t inSamples);

    std::vector<float> mLeft;
    std::vector<float> mRight;
    std::vector<float> mFeedback[2];
    std::vector<OutputPacket> mOutputParams;
    RecordingHandler mHandler;
    // Allocations counted during the process calls (needs the counting operator new of the tests).
    uint64_t mAllocationsInProcess = 0;

private:
    struct Event
    {
        int64_t mAt;
        bool mIsParam;
        NorvaneMIDIPacket mMidi;
        ParameterPacket mParam;
    };

    bool RenderBlock(int inCount);
    void FillInputs(int inCount);
    void CollectOutputs(const NorvaneProcessData& inData, int inCount);
    void TakeOutputParams(const ParameterPacket* inList, uint32_t inCount);

    IProcessor* mProcessor;
    float mSampleRate;
    int mHostBlock;
    int mEngineBlock = 0;
    uint32_t mVersion = 0;
    int64_t mPosition = 0;
    std::map<std::string, int32_t> mParamIds;
    std::map<std::string, uint32_t> mValueCounts;
    std::vector<Event> mEvents; // in scheduling order

    std::vector<float> mInputSignals[4];
    std::vector<float> mSidechainSignals[2];
    std::vector<float> mOutBuffers[2];
    std::vector<float> mInBuffers[4];
    std::vector<float> mSideBuffers[2];
    std::vector<float> mFeedbackBuffers[2];
    float* mOutTable[2] = {};
    float* mInTable[4] = {};
    float* mSideTable[2] = {};
    float* mFeedbackTable[2] = {};
    std::vector<ParameterPacket> mParamList;
    std::vector<NorvaneMIDIPacket> mMidiList;
    std::vector<NorvaneMIDIPacket> mMidiOutList;
};

// Counting of operator new calls (the test binary replaces the global operator new).
void StartCountingAllocations();
uint64_t StopCountingAllocations();

} // namespace EngineTests
