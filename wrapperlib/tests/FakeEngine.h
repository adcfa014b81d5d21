/*
 * FakeFactory hands the same script and record by reference to the engine it makes, so a test can
 * change answers or read results while the engine runs. Calls on FakeEngine read the script at
 * that moment, append text to the record's call list and, at set-up, initialisation and block
 * processing, run the test's hooks. Both objects must outlive the engine, whose destructor still
 * writes to the record. A script of version 1 yields FakeEngineV1 instead, which ignores the rest
 * of the script and reports only its whole-block count.
 */
#pragma once

// A scriptable engine for the handler's tests: its info, parameters and answers are set by the
// test, and what the handler calls is written to a record that outlives the engine (the handler
// owns and deletes the engine).

#include "NorvaneProcessor/DenormalGuard.h"
#include "Engine/IProcessor.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace FakeEngineTests {

// The position in the script's list is the index GetParameterInfo is asked for, while mId is the
// identifier it answers: with {"gain", 10, 0} alone, index 0 gives id 10 and index 1 fails.
struct FakeParam
{
    std::string mName;
    int32_t mId;
    uint32_t mValuesNb;
};

struct EngineScript
{
    ProcessorInfo mInfo;
    std::vector<FakeParam> mParams;
    bool mInitializeResult = true;
    bool mTerminateResult = true;
    // Index at which GetParameterInfo fails although a parameter exists there. The default -1
    // matches no valid index.
    int32_t mFailParamInfoAt = -1;
    uint32_t mPreferredBlockSize = 256;
    // Makes ProcessV3 and ProcessV4 throw; the plain Process ignores it.
    bool mThrowInProcess = false;
    // Output lists handed over after each host block (none when empty).
    std::vector<ParameterPacket> mOutputParams;
    // The engine hands out a pointer into this vector, not a copy, so resizing it while the
    // receiver still reads the list would leave that pointer dangling.
    std::vector<NorvaneMIDIPacket> mOutputMidi;
    // Called inside every ProcessV3/ProcessV4 (after the call is recorded).
    std::function<void(NorvaneProcessData*)> mOnEngineBlock;
    // Called inside Initialize and SetUpProcessing.
    std::function<void()> mOnInitialize;
    std::function<void()> mOnSetUp;
};

struct EngineRecord
{
    // Turns off only the text list. The counters, flags and copied info below are still written.
    bool mRecordCalls = true;
    std::vector<std::string> mCalls;
    int mEngineBlocks = 0;
    // Counts calls of Process, whereas mEngineBlocks counts ProcessV3 and ProcessV4 together.
    int mWholeBlocks = 0;
    // Overwritten by each engine block, as is mInfoWrittenByHost, so after several blocks both
    // describe the last one.
    bool mFlushingInEngineBlock = false;
    bool mDestroyed = false;
    ProcessorInfo mInfoWrittenByHost;
    // The pointer given to FakeEngine's Initialize, kept so that a test can call back into the
    // handler. It is not owned here, and Terminate does not clear it.
    Norvane::Processor::IProcessorHandler* mHandler = nullptr;

    // Takes a plain text so that a call not recorded builds no string.
    void Call(const char* inCall)
    {
        if (mRecordCalls)
            mCalls.emplace_back(inCall);
    }
    void Call(const std::string& inCall)
    {
        // The argument is already built by the time this check runs, so callers that format
        // numbers test mRecordCalls themselves first.
        if (mRecordCalls)
            mCalls.push_back(inCall);
    }
};

class FakeEngine : public Norvane::Processor::IProcessor_V5
{
public:
    FakeEngine(EngineScript& inScript, EngineRecord& inRecord) : mScript(inScript), mRecord(inRecord) {}
    ~FakeEngine() override { mRecord.mDestroyed = true; }

    // Points into the script, so edits to its info show through a pointer obtained earlier.
    const ProcessorInfo* GetInfo() override { return &mScript.mInfo; }
    bool Process(NorvaneProcessData*) override
    {
        ++mRecord.mWholeBlocks;
        mRecord.Call("Process");
        return true;
    }
    bool SetUpProcessing(float*) override
    {
        mRecord.Call("SetUpProcessing");
        // An empty std::function throws when called, hence the test before each hook.
        if (mScript.mOnSetUp)
            mScript.mOnSetUp();
        return true;
    }
    bool Initialize(Norvane::Processor::IProcessorHandler* inHandler) override
    {
        // Stored before the hook runs, so that mOnInitialize can already use the handler through
        // the record.
        mRecord.mHandler = inHandler;
        mRecord.Call("Initialize");
        if (mScript.mOnInitialize)
            mScript.mOnInitialize();
        return mScript.mInitializeResult;
    }
    bool Terminate() override
    {
        mRecord.Call("Terminate");
        return mScript.mTerminateResult;
    }
    bool SetState(const void*, uint32_t*) override { return true; }
    bool GetState(void*, uint32_t*) override { return true; }
    bool GetParameter(int32_t, float* outValue) override
    {
        *outValue = 0.25f;
        return true;
    }
    bool SetParameter(int32_t inId, float inValue) override
    {
        // std::to_string writes a float with six decimals: id 10 and value 0.5 are recorded as
        // "SetParameter 10 0.500000".
        if (mRecord.mRecordCalls)
            mRecord.Call("SetParameter " + std::to_string(inId) + " " + std::to_string(inValue));
        return true;
    }
    bool GetParameterData(int32_t, void*, uint32_t*) override { return false; }
    bool SetParameterData(int32_t inId, const void*, uint32_t* ioSize) override
    {
        if (mRecord.mRecordCalls)
            mRecord.Call("SetParameterData " + std::to_string(inId) + " " + std::to_string(*ioSize));
        return true;
    }
    bool GetParameterInfo(uint32_t inIndex, int32_t* outId, Norvane::Processor::ParamInfo* outInfo) override
    {
        // A false answer leaves both outputs untouched. The size check also covers an index past
        // the end of the script's list when no failure is scripted.
        if (static_cast<int32_t>(inIndex) == mScript.mFailParamInfoAt || inIndex >= mScript.mParams.size())
            return false;
        const FakeParam& param = mScript.mParams[inIndex];
        *outId = param.mId;
        std::memset(outInfo->mName, 'x', sizeof(outInfo->mName)); // no terminator unless the name has one
        // Copies the name with its terminator if it fits: "gain" takes five bytes and the rest
        // stays 'x'. A name that fills the buffer or exceeds it is cut to the buffer size and gets
        // no terminator, so a reader has to bound its scan.
        std::memcpy(outInfo->mName, param.mName.c_str(),
                    std::min(param.mName.size() + 1, sizeof(outInfo->mName)));
        outInfo->mValuesNb = param.mValuesNb;
        return true;
    }
    bool ProcessMidiEvent(const NorvaneMIDIPacket* inPacket) override
    {
        if (mRecord.mRecordCalls)
            mRecord.Call("Midi " + std::to_string(inPacket->mData1) + " @" + std::to_string(inPacket->mTimestamp));
        return true;
    }
    bool BeginParameters() override
    {
        mRecord.Call("BeginParameters");
        return true;
    }
    bool EndParameters() override
    {
        mRecord.Call("EndParameters");
        return true;
    }
    bool GetOutputParameters(ParameterPacket** outList, uint32_t* outCount) override
    {
        // With nothing scripted the pointer and count are left as the caller had them. Unlike
        // GetOutputMidiEvents, this call leaves no entry in the record.
        if (mScript.mOutputParams.empty())
            return false;
        *outList = mScript.mOutputParams.data();
        *outCount = static_cast<uint32_t>(mScript.mOutputParams.size());
        return true;
    }
    bool GetOutputMidiEvents(NorvaneMIDIPacket** outList, uint32_t* outCount) override
    {
        mRecord.Call("GetOutputMidiEvents");
        if (mScript.mOutputMidi.empty())
            return false;
        *outList = mScript.mOutputMidi.data();
        *outCount = static_cast<uint32_t>(mScript.mOutputMidi.size());
        return true;
    }
    uint32_t GetPreferredBlockSize(float) override
    {
        mRecord.Call("GetPreferredBlockSize");
        // Independent of mInfo.mBlockSize; a test that wants the two to agree has to set both.
        return mScript.mPreferredBlockSize;
    }
    bool ProcessV3(NorvaneProcessData* ioData) override { return EngineBlock("ProcessV3", ioData); }
    bool ProcessV4(NorvaneProcessData* ioData) override { return EngineBlock("ProcessV4", ioData); }
    uint32_t GetLatency() override { return 0; }

private:
    // Shared body of both block calls. Everything is recorded before the hook and the throw, so a
    // block that fails is still counted and listed, and the hook has already run.
    bool EngineBlock(const char* inName, NorvaneProcessData* ioData)
    {
        ++mRecord.mEngineBlocks;
        mRecord.mFlushingInEngineBlock = Norvane::WrapperLib::IsFlushingDenormals();
        // This is the inherited mInfo, not the script's info that GetInfo returns, so it shows
        // what was written into the engine object itself.
        mRecord.mInfoWrittenByHost = mInfo;
        mRecord.Call(inName);
        if (mScript.mOnEngineBlock)
            mScript.mOnEngineBlock(ioData);
        if (mScript.mThrowInProcess)
            throw std::runtime_error("engine failure");
        return true;
    }

    EngineScript& mScript;
    EngineRecord& mRecord;
};

// An engine of interface version 1: not an IProcessor_V2.
class FakeEngineV1 : public Norvane::Processor::IProcessor
{
public:
    // GetParameterInfo below succeeds for whatever index it is given, so this count is what tells
    // a caller to stop after one parameter.
    explicit FakeEngineV1(EngineRecord& inRecord) : mRecord(inRecord) { mInfo.mParameterNumber = 1; }
    const ProcessorInfo* GetInfo() override { return &mInfo; }
    bool Process(NorvaneProcessData*) override
    {
        ++mRecord.mWholeBlocks;
        return true;
    }
    bool SetUpProcessing(float*) override { return true; }
    bool Initialize(Norvane::Processor::IProcessorHandler*) override { return true; }
    bool Terminate() override { return true; }
    bool SetState(const void*, uint32_t*) override { return true; }
    bool GetState(void*, uint32_t*) override { return true; }
    bool GetParameter(int32_t, float*) override { return true; }
    bool SetParameter(int32_t, float) override { return true; }
    bool GetParameterData(int32_t, void*, uint32_t*) override { return true; }
    bool SetParameterData(int32_t, const void*, uint32_t*) override { return true; }
    bool GetParameterInfo(uint32_t, int32_t* outId, Norvane::Processor::ParamInfo* outInfo) override
    {
        *outId = 1;
        std::strcpy(outInfo->mName, "gain");
        return true;
    }

private:
    EngineRecord& mRecord;
    ProcessorInfo mInfo;
};

// Makes a FakeEngine (or a version-1 engine when the script's version is 1) per CreateProcessor.
class FakeFactory : public Norvane::Processor::IProcessorFactory
{
public:
    FakeFactory(EngineScript& inScript, EngineRecord& inRecord) : mScript(inScript), mRecord(inRecord)
    {
        std::strcpy(mName, "Fake");
    }
    Norvane::Processor::IProcessor* CreateProcessor() override
    {
        // The version is read at creation, so changing it later affects only the next engine. Any
        // other number gets a FakeEngine, whose type offers the V5 interface whatever version its
        // info states.
        if (mScript.mInfo.mInterfaceVersion == 1)
            return new FakeEngineV1(mRecord);
        return new FakeEngine(mScript, mRecord);
    }

private:
    EngineScript& mScript;
    EngineRecord& mRecord;
};

// A version-n script with two outputs, two inputs and the given parameters.
inline EngineScript MakeScript(uint32_t inVersion, std::vector<FakeParam> inParams = {{"gain", 10, 0}})
{
    EngineScript script;
    // Taken before inParams is moved from below, after which its size could not be relied on. The
    // default list gives 1. A test that later edits mParams must update this count itself.
    script.mInfo.mParameterNumber = static_cast<int32_t>(inParams.size());
    script.mInfo.mOutputChannels = 2;
    script.mInfo.mInputChannels = 2;
    script.mInfo.mFeedbackStreams = 0;
    script.mInfo.mBlockSize = 256;
    script.mInfo.mInterfaceVersion = inVersion;
    script.mInfo.mSidechainChannels = 0;
    script.mInfo.mHasMidiOutput = false;
    script.mParams = std::move(inParams);
    return script;
}

} // namespace FakeEngineTests
