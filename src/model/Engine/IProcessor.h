#pragma once

// The binary interface between the program and an audio-engine library.
//
// An engine library exports one C function, GetProcessorFactory, taking no argument:
//
//     extern "C" Norvane::Processor::IProcessorFactory* GetProcessorFactory();
//
// (C linkage, the platform's default calling convention, looked up by that name with dlsym). It
// answers a new factory owned by the caller, or null on failure. The factory's CreateProcessor
// answers a new processor, also owned by the caller. Both are deleted through their virtual
// destructors, processors before their factory and factories before the library is unloaded.
//
// Interface versions: a processor that is not an IProcessor_V2 is of version 1; otherwise its
// version is the mInterfaceVersion field of its info. What each version adds is noted at the
// operations. The virtual tables below are part of the interface: never reorder, insert or remove
// a virtual function.
//
// Header-only; depends on the standard library alone so that engines can include it without
// linking any library of the program.

#include "NorvanePackets.h"
#include "NorvaneProcessData.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// What an engine tells about itself. The host reads 12 bytes of it at interface version 1, 24 at
// versions 2 and 3, 28 at version 4 and 32 from version 5 (see GetProcessorInfoSize).
struct ProcessorInfo
{
    int32_t mParameterNumber = 0;
    uint32_t mOutputChannels = 0;
    uint32_t mInputChannels = 0;
    uint32_t mFeedbackStreams = 0;  // from version 2
    uint32_t mBlockSize = 0;        // from version 2: the engine block size
    uint32_t mInterfaceVersion = 0; // from version 2
    uint32_t mSidechainChannels = 0; // from version 4
    bool mHasMidiOutput = false;    // from version 5
    uint8_t mPadding[3] = {0, 0, 0};
};

static_assert(sizeof(ProcessorInfo) == 32, "ProcessorInfo is 32 bytes");
static_assert(std::is_standard_layout<ProcessorInfo>::value, "ProcessorInfo is a plain record");
static_assert(offsetof(ProcessorInfo, mParameterNumber) == 0 && offsetof(ProcessorInfo, mOutputChannels) == 4 &&
                  offsetof(ProcessorInfo, mInputChannels) == 8 && offsetof(ProcessorInfo, mFeedbackStreams) == 12 &&
                  offsetof(ProcessorInfo, mBlockSize) == 16 && offsetof(ProcessorInfo, mInterfaceVersion) == 20 &&
                  offsetof(ProcessorInfo, mSidechainChannels) == 24 && offsetof(ProcessorInfo, mHasMidiOutput) == 28,
              "ProcessorInfo field offsets");

namespace Norvane::Processor {

using ::ProcessorInfo;

// Number of bytes of ProcessorInfo that belong to an interface version.
constexpr size_t GetProcessorInfoSize(uint32_t inInterfaceVersion)
{
    return inInterfaceVersion >= 5 ? 32 : inInterfaceVersion == 4 ? 28 : inInterfaceVersion >= 2 ? 24 : 12;
}

// Number of bytes the host writes into IProcessor_V2::mInfo (version 4 and later).
constexpr size_t kProcessorInfoWrittenByHost = 28;

// One engine parameter as the engine describes it (288 bytes). The host reads mName and mValuesNb.
struct ParamInfo
{
    enum : int32_t
    {
        kType_Data = 0,
        kType_Float = 1,
    };

    char mName[256] = {};
    float mMinValue = 0.0f;
    float mMaxValue = 1.0f;
    uint32_t mValuesNb = 0; // number of discrete values; 0 = continuous
    float mDefaultValue = 0.0f;
    int32_t mType = kType_Float;
    uint8_t mReserved[12] = {};
};

static_assert(sizeof(ParamInfo) == 288, "ParamInfo is 288 bytes");
static_assert(std::is_standard_layout<ParamInfo>::value, "ParamInfo is a plain record");
static_assert(offsetof(ParamInfo, mMinValue) == 256 && offsetof(ParamInfo, mMaxValue) == 260 &&
                  offsetof(ParamInfo, mValuesNb) == 264 && offsetof(ParamInfo, mDefaultValue) == 268 &&
                  offsetof(ParamInfo, mType) == 272,
              "ParamInfo field offsets");

// The host's side, handed to IProcessor::Initialize. An engine may call it from Initialize,
// SetUpProcessing and Terminate; not from its process calls.
class IProcessorHandler
{
public:
    enum : int32_t
    {
        kLogNotice = 0,
        kLogWarning = 1,
        kLogError = 2,
    };

    // Logs the text: type 1 as a warning, 2 as an error, any other as a notice.
    virtual void Log(const char* inText, int32_t inType) = 0;
    // Writes the bytes, as text up to the first zero byte, into a dump file.
    virtual void DumpData(const void* inData, size_t inSize) = 0;
    virtual ~IProcessorHandler() = default;
};

// An engine processor. Every bool result reports success. Version 1 engines implement the
// operations up to GetParameterInfo and Process; the operations after the destructor belong to
// version 3 and later and answer false unless an engine overrides them.
//
// Threads: GetParameter, SetParameter, GetParameterData and SetParameterData may be called off the
// audio thread while a process call runs. Every other operation is called by one thread at a time.
class IProcessor
{
public:
    virtual const ProcessorInfo* GetInfo() = 0;
    // Versions 1 and 2: one whole host block. The engine reads the block's parameter, message and
    // MIDI lists itself and leaves its outputs in the output lists and counts of the record.
    virtual bool Process(NorvaneProcessData* ioData) = 0;
    virtual bool SetUpProcessing(float* inSampleRate) = 0;
    virtual bool Initialize(IProcessorHandler* inHandler) = 0;
    virtual bool Terminate() = 0;
    // The engine's own state. SetState reads *ioSize bytes. GetState writes at most *ioSize bytes
    // into outData and sets *ioSize to the number written; when outData is null or too small it
    // sets *ioSize to the number needed and answers false.
    virtual bool SetState(const void* inData, uint32_t* ioSize) = 0;
    virtual bool GetState(void* outData, uint32_t* ioSize) = 0;
    virtual bool GetParameter(int32_t inParamId, float* outValue) = 0;
    virtual bool SetParameter(int32_t inParamId, float inValue) = 0;
    // *ioSize holds the room of outData on entry and the number of bytes written on return.
    virtual bool GetParameterData(int32_t inParamId, void* outData, uint32_t* ioSize) = 0;
    virtual bool SetParameterData(int32_t inParamId, const void* inData, uint32_t* ioSize) = 0;
    virtual bool Reserved1() { return false; }
    virtual bool GetParameterInfo(uint32_t inIndex, int32_t* outParamId, ParamInfo* outInfo) = 0;
    virtual ~IProcessor() = default;
    virtual bool Reserved2() { return false; }
    virtual bool Reserved3() { return false; }
    virtual bool Reserved4() { return false; }
    // Version 3 and later: one MIDI packet of the next engine block, timestamp inside that block.
    virtual bool ProcessMidiEvent(const NorvaneMIDIPacket* /*inPacket*/) { return false; }
    virtual bool Reserved5() { return false; }
    virtual bool Reserved6() { return false; }
    virtual bool Reserved7() { return false; }
    // Version 3 and later: the parameter changes of the next engine block are given with
    // SetParameter between these two calls.
    virtual bool BeginParameters() { return false; }
    virtual bool EndParameters() { return false; }
    // Version 3 and later, asked after each host block: the engine's output list and its count,
    // valid until the next process call. The MIDI output is asked only while mHasMidiOutput is false.
    virtual bool GetOutputParameters(ParameterPacket** /*outList*/, uint32_t* /*outCount*/) { return false; }
    virtual bool GetOutputMessages(MessagePacket** /*outList*/, uint32_t* /*outCount*/) { return false; }
    virtual bool GetOutputMidiEvents(NorvaneMIDIPacket** /*outList*/, uint32_t* /*outCount*/) { return false; }

    // The handler given to Initialize; the host reads it.
    IProcessorHandler* mHandler = nullptr;
};

// Version 2 and later.
class IProcessor_V2 : public IProcessor
{
public:
    // The engine block size the engine wants at this sample rate; 4096 and above are refused.
    virtual uint32_t GetPreferredBlockSize(float inSampleRate) = 0;
    // One engine block of mSampleCount samples: ProcessV3 for version 3, ProcessV4 from version 4
    // (which adds the side-chain input of the record).
    virtual bool ProcessV3(NorvaneProcessData* /*ioData*/) { return false; }
    virtual bool ProcessV4(NorvaneProcessData* /*ioData*/) { return false; }

    // From version 4 the host writes the first 28 bytes of its copy of the info here, with the
    // engine block size it settled on in mBlockSize.
    ProcessorInfo mInfo;
};

// Version 5 and later.
class IProcessor_V5 : public IProcessor_V2
{
public:
    // The engine's own latency in samples, on top of the engine block the host adds.
    virtual uint32_t GetLatency() = 0;
};

class IProcessorFactory
{
public:
    // A new processor owned by the caller, or null.
    virtual IProcessor* CreateProcessor() = 0;
    virtual ~IProcessorFactory() = default;

    char mVersion[256] = {};
    char mVendor[256] = {};
    char mName[256] = {};
};

// The library's only export, looked up by this name.
using GetProcessorFactoryFunction = IProcessorFactory* (*)();
constexpr const char* kGetProcessorFactoryName = "GetProcessorFactory";

} // namespace Norvane::Processor
