/*
 * Drives one audio engine for the host: creates it from a factory, initialises it, feeds it blocks
 * and translates parameter values between the descriptors' scale and the engine's. The expected
 * order is Initialize, SetUpProcessing, Process, Terminate. These setup calls wait for one mutex,
 * while Process only tries it and skips the block when it is taken. Engines from interface version
 * 3 on get their audio through a re-blocker that calls back ProcessEngineBlock; older ones receive
 * the host block directly. The parameter tables filled by Initialize serve the later lookups and
 * conversions.
 */
#include "NorvaneProcessor/PlugInHandler.h"

#include "CLog.h"
#include "NorvaneProcessor/DenormalGuard.h"
#include "Resources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <new>

using Norvane::Processor::IProcessor;
using Norvane::Processor::IProcessor_V2;
using Norvane::Processor::IProcessorFactory;
using Norvane::Processor::ParamInfo;

namespace Norvane::WrapperLib {

namespace {

// The integer part of inCount * inValue (single precision), limited to inCount - 1 and then raised
// to 0; 0 when inCount is 0 and for a value that is not a number.
int64_t ItemIndex(int64_t inCount, float inValue)
{
    if (inCount <= 0)
        return 0;
    // With 4 items, 0.5 gives 2.0 and so index 2, while 1.0 gives 4.0, which is limited to index
    // 3.
    const float product = static_cast<float>(inCount) * inValue;
    // Written as a negated comparison so that NaN, for which every ordering test is false, takes
    // this branch as well.
    if (!(product >= 0.0f))
        return 0;
    // Compared while still a float: converting an infinite or huge product to an integer would be
    // undefined.
    if (product >= static_cast<float>(inCount - 1))
        return inCount - 1;
    return static_cast<int64_t>(product);
}

// Fixed English names, indexed by tm_wday (0 is Sunday) and tm_mon (0 is January), so the file
// name does not change with the locale.
const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Www Mmm dd hh:mm:ss yyyy\n" of the local time, without its blanks and line break, + ".dumplog".
std::string DumpFileName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d %d\n", kDayNames[local.tm_wday % 7],
                  kMonthNames[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    std::string name;
    for (const char* c = text; *c; ++c)
    {
        // Also drops the blank that %2d puts before a one-digit day, so day 5 appears as "5" in
        // the name, not as "05".
        if (*c != ' ' && *c != '\n')
            name += *c;
    }
    return name + ".dumplog";
}

} // namespace

// Gives 0 for no engine or no info, and 1 for an engine that does not implement IProcessor_V2,
// whose info is then not asked. InitializeLocked uses the result to choose how many bytes of the
// engine's info may be copied.
uint32_t GetInterfaceVersion(IProcessor* inProcessor)
{
    if (!inProcessor)
        return 0;
    auto* processorV2 = dynamic_cast<IProcessor_V2*>(inProcessor);
    if (!processorV2)
        return 1;
    const ProcessorInfo* info = processorV2->GetInfo();
    return info ? info->mInterfaceVersion : 0;
}

PlugInHandler::PlugInHandler(const std::string& inName, IProcessorFactory* inFactory) : mName(inName)
{
    if (inFactory)
        mProcessor = inFactory->CreateProcessor();
    // mProcessorV2 is a second view of the same object, null for an engine with the first
    // interface only. It is never deleted on its own.
    if (mProcessor)
        mProcessorV2 = dynamic_cast<IProcessor_V2*>(mProcessor);
}

PlugInHandler::~PlugInHandler()
{
    // The engine has to be terminated while it still exists, so this comes before the delete. The
    // Release below also covers a handler that is not initialised, for which Terminate is not
    // called.
    if (IsInitialized())
    {
        Terminate();
        NLOG("process", ::kLogInfo, "Dtor (call terminate) for plugins ", mName, "...");
    }
    mRebufferizer.Release();
    delete mProcessor;
}

// The engine receives this handler in its Initialize call and can report through it. Type 1 is a
// warning, 2 an error and any other number a notice; null text is logged as an empty string.
void PlugInHandler::Log(const char* inText, int32_t inType)
{
    const char* text = inText ? inText : "";
    const int level = inType == 1 ? ::kLogWarning : inType == 2 ? ::kLogError : ::kLogNotice;
    NLOG("external", level, text);
}

void PlugInHandler::DumpData(const void* inData, size_t inSize)
{
    // In the user folder, never in the host's working folder (which may be anywhere, the bundle too).
    const std::string userFolder = Norvane::Resources::GetInstance()->MakeUserFolder("");
    // Without a user folder the name stays empty, so the open below fails and is logged instead of
    // a file landing somewhere else.
    const std::string name = userFolder.empty() ? std::string() : userFolder + "/" + DumpFileName();
    NLOG("external", ::kLogNotice, "Dump data in file ", name);
    std::ofstream file(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open())
    {
        NLOG("external", ::kLogError, "File failed to open", name);
        return;
    }
    // The file is already created and truncated here, so null or empty data leaves an empty file
    // behind.
    if (inData && inSize > 0)
    {
        const auto* bytes = static_cast<const char*>(inData);
        // Treats the data as text that may end early: 10 bytes with a zero at offset 4 write 4
        // bytes, and without a zero all 10 are written.
        const void* zero = std::memchr(bytes, 0, inSize);
        const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : inSize;
        file.write(bytes, static_cast<std::streamsize>(length));
    }
}

PlugInHandler::HolderLock::HolderLock(PlugInHandler& ioHandler, Holder inHolder)
    : mHandler(ioHandler), mLock(ioHandler.mMutex)
{
    // Set only once the mutex is held, so waiting callers do not overwrite each other's label.
    // Relaxed order is enough because the value only picks a log text and guards no data.
    mHandler.mHolder.store(inHolder, std::memory_order_relaxed);
}

PlugInHandler::HolderLock::~HolderLock()
{
    // The destructor body runs before mLock is destroyed, so the label returns to kBlock while the
    // mutex is still held. Process and TryResetRebufferizer lock without setting a label and rely
    // on this resting value.
    mHandler.mHolder.store(Holder::kBlock, std::memory_order_relaxed);
}

// The audio thread's line for a block that found the handler busy (no allocation: literals only).
void PlugInHandler::LogSkippedBlock() const
{
    // The holder may have changed since the failed lock attempt; that affects only which message
    // is written.
    switch (mHolder.load(std::memory_order_relaxed))
    {
    case Holder::kInitializing:
        NLOG("process", ::kLogError, "Skipped a block: the audio engine is being initialised");
        break;
    case Holder::kSettingUp:
        NLOG("process", ::kLogError, "Skipped a block: processing is being set up");
        break;
    case Holder::kResetting:
        NLOG("process", ::kLogError, "Skipped a block: the engine blocks are being reset");
        break;
    case Holder::kTerminating:
    case Holder::kBlock:
        NLOG("process", ::kLogError, "Trying to process while terminating processor");
        break;
    }
}

bool PlugInHandler::Initialize(void* /*inIgnored*/, bool inLegacyInfo)
{
    // Waits for a running block to end. Blocks that arrive meanwhile are skipped, with the message
    // for this label.
    HolderLock lock(*this, Holder::kInitializing);
    return InitializeLocked(inLegacyInfo);
}

// Needs mMutex held by the caller. The handler is marked initialised only at the very end, so no
// early return sets the flag.
bool PlugInHandler::InitializeLocked(bool inLegacyInfo)
{
    if (!mProcessor)
    {
        NLOG("process", ::kLogError, "Processor has not been initialized");
        return false;
    }
    if (!mProcessor->Initialize(this) || !mProcessor->GetInfo())
    {
        NLOG("process", ::kLogError, "Processor init failed");
        return false;
    }

    mParamInfos.clear();
    mParamIdsByName.clear();
    // The table holds pointers into mParamInfos, which was just cleared. It is emptied before the
    // loop, because the loop can return early and would otherwise leave dangling pointers.
    MakeParamInfoTable();
    for (uint32_t index = 0;; ++index)
    {
        // The info is asked for again in each round, so a parameter count that changes during the
        // enumeration is respected; a missing info or a negative count ends the loop.
        const ProcessorInfo* engineInfo = mProcessor->GetInfo();
        if (!engineInfo || engineInfo->mParameterNumber < 0 ||
            index >= static_cast<uint32_t>(engineInfo->mParameterNumber))
            break;
        // Values that stand if the engine reports success but leaves a field unwritten: a float
        // parameter from 0 to 1 with no value count.
        int32_t id = -1;
        ParamInfo info;
        info.mName[0] = '\0';
        info.mMinValue = 0.0f;
        info.mMaxValue = 1.0f;
        info.mValuesNb = 0;
        info.mDefaultValue = 0.0f;
        info.mType = ParamInfo::kType_Float;
        if (!mProcessor->GetParameterInfo(index, &id, &info))
        {
            NLOG("process", ::kLogError, "ERROR : Processor Parameters info can not be accessed for idx ", index);
            return false;
        }
        // An engine name that fills its 256 bytes is cut, never read past.
        info.mName[sizeof(info.mName) - 1] = '\0';
        // When two parameters share a name, the later one wins in this map, though both stay
        // reachable by identifier. A repeated identifier overwrites the earlier info.
        mParamIdsByName[std::string(info.mName)] = id;
        mParamInfos[id] = info;
    }

    // Built once the map is complete, since its size depends on both the lowest and the highest
    // identifier.
    MakeParamInfoTable();

    const ProcessorInfo* engineInfo = mProcessor->GetInfo();
    if (!engineInfo)
    {
        NLOG("process", ::kLogError, "Processor init failed");
        return false;
    }
    if (engineInfo->mParameterNumber == 0)
        CLog::GetInstance()->LogAssert("process", "mProcessor->GetInfo().mParameterNumber!=0", NLOG_FILE, __LINE__,
                                       "ERROR : mProcessor->GetInfo().mParameterNumber empty !");

    // Reset first, so that fields beyond the copied bytes keep their defaults. An engine with an
    // older interface has a shorter info, and copying the full structure would read past its end.
    mInfo = ProcessorInfo();
    const size_t infoSize =
        inLegacyInfo ? Norvane::Processor::GetProcessorInfoSize(1)
                     : Norvane::Processor::GetProcessorInfoSize(Norvane::WrapperLib::GetInterfaceVersion(mProcessor));
    std::memcpy(static_cast<void*>(&mInfo), engineInfo, infoSize);

    if (mInfo.mInterfaceVersion >= 2)
    {
        // Running out of memory in the re-blocker is turned into an ordinary failed
        // initialisation, so the exception does not reach the caller.
        bool ready = false;
        try
        {
            ready = mRebufferizer.Init(mInfo);
        }
        catch (const std::bad_alloc&)
        {
            ready = false;
        }
        if (!ready)
        {
            NLOG("process", ::kLogError, "Rebufferizer init failed");
            return false;
        }
    }
    // Has to follow both the info copy and the re-blocker's Init, because it reads the version and
    // the block size from them.
    UpdateReblockingLatency();
    // Stored last and with release order, so that a thread which sees the flag through an
    // acquiring load also sees the finished tables and info.
    mIsInitialized.store(true, std::memory_order_release);
    return true;
}

// Builds an array of pointers indexed by identifier minus the lowest identifier, so a lookup needs
// no search. Identifiers 100, 101 and 104 give 5 slots, with 0, 1 and 4 filled and the other two
// null. It must be rerun after each change of mParamInfos.
void PlugInHandler::MakeParamInfoTable()
{
    mParamInfoTable.clear();
    mFirstEngineParamId = 0;
    mParamInfoTableComplete = true;
    if (mParamInfos.empty())
        return;
    mFirstEngineParamId = mParamInfos.begin()->first;
    // Computed in 64 bits because the distance between a very negative and a very large identifier
    // does not fit in 32.
    const int64_t span = static_cast<int64_t>(mParamInfos.rbegin()->first) - mFirstEngineParamId + 1;
    const auto size = static_cast<size_t>(std::min<int64_t>(span, static_cast<int64_t>(kMaxParamInfoTableSize)));
    // False when the span was cut to the maximum size; identifiers past the end are then found
    // only in the map.
    mParamInfoTableComplete = static_cast<int64_t>(size) == span;
    mParamInfoTable.assign(size, nullptr);
    for (const auto& [id, info] : mParamInfos)
    {
        const int64_t index = static_cast<int64_t>(id) - mFirstEngineParamId;
        if (index < static_cast<int64_t>(size))
            mParamInfoTable[static_cast<size_t>(index)] = &info;
    }
}

// The search that also reaches identifiers beyond the table. The returned pointer lasts until
// mParamInfos is cleared by the next initialisation or termination.
const ParamInfo* PlugInHandler::FindParamInfoInMap(int32_t inEngineParamId) const
{
    auto found = mParamInfos.find(inEngineParamId);
    return found == mParamInfos.end() ? nullptr : &found->second;
}

// Has to be called again whenever the info or the re-blocker's block size changes, as
// InitializeLocked and SetUpProcessing do. The result is atomic, so it can be read without taking
// the mutex.
void PlugInHandler::UpdateReblockingLatency()
{
    // Engine blocks are cut from interface version 3 on; the host hears each one a block late.
    mReblockingLatency.store(mInfo.mInterfaceVersion >= 3 ? mRebufferizer.GetBlockSize() : 0,
                             std::memory_order_release);
}

bool PlugInHandler::Terminate()
{
    HolderLock lock(*this, Holder::kTerminating);
    return TerminateLocked();
}

// Needs mMutex held by the caller, and refuses when the handler is not initialised, so a second
// call after a successful one returns false.
bool PlugInHandler::TerminateLocked()
{
    if (!IsInitialized())
    {
        NLOG("process", ::kLogError, "ERROR : Handler is not initialized, always call initialize first");
        return false;
    }
    if (mInfo.mInterfaceVersion >= 2)
        mRebufferizer.Release();
    if (mProcessor && !mProcessor->Terminate())
        return false;
    mParamInfos.clear();
    mParamIdsByName.clear();
    // Rebuilding from the empty map drops the table's pointers to the infos that were just
    // destroyed.
    MakeParamInfoTable();
    mReblockingLatency.store(0, std::memory_order_release);
    mIsInitialized.store(false, std::memory_order_release);
    return true;
}

bool PlugInHandler::SetUpProcessing(float* inSampleRate)
{
    HolderLock lock(*this, Holder::kSettingUp);
    if (!IsInitialized())
    {
        NLOG("init", ::kLogError, "PlugInHandler : audio engine not yet initialized");
        return false;
    }
    if (!inSampleRate || !mProcessor)
        return false;

    if (mInfo.mInterfaceVersion >= 2 && mProcessorV2)
    {
        // The engine's preferred size may depend on the sample rate, so it is asked for on each
        // setup. Sizes from 1 to kMaxAllowedBlockSize - 1 are accepted; the maximum itself is
        // refused.
        const uint32_t blockSize = mProcessorV2->GetPreferredBlockSize(*inSampleRate);
        // Checked before the size reaches the info, the engine or the re-blocker.
        if (blockSize >= kMaxAllowedBlockSize)
        {
            NLOG("process", ::kLogError, "New buffer size (", blockSize, ") is bigger than max allowed (",
                 kMaxAllowedBlockSize, ")");
            return false;
        }
        if (blockSize == 0)
        {
            NLOG("process", ::kLogError, "New buffer size (0) is smaller than min allowed (1)");
            return false;
        }
        // From version 4 on, the engine's own info is updated too. Only its first
        // kProcessorInfoWrittenByHost bytes are overwritten; the rest stays as the engine left it.
        if (mInfo.mInterfaceVersion >= 4)
        {
            mInfo.mBlockSize = blockSize;
            std::memcpy(static_cast<void*>(&mProcessorV2->mInfo), &mInfo, Norvane::Processor::kProcessorInfoWrittenByHost);
        }
        // Must come before the latency update, which reads the block size back from the
        // re-blocker.
        mRebufferizer.SetBlockSize(blockSize);
        UpdateReblockingLatency();
        NLOG("process", ::kLogNotice, "Changed rebufferized buffer size to ", blockSize, " samples");
    }
    NLOG("process", ::kLogNotice, "SetUpProcessing to audio engine, samplerate=", *inSampleRate);
    return mProcessor->SetUpProcessing(inSampleRate);
}

// Waits for the mutex and so always performs the reset. A thread that must not block uses
// TryResetRebufferizer instead.
void PlugInHandler::ResetRebufferizer()
{
    HolderLock lock(*this, Holder::kResetting);
    mRebufferizer.Reset();
}

// Returns false at once when the handler is busy. Nothing has been reset then, and the caller has
// to try again.
bool PlugInHandler::TryResetRebufferizer()
{
    std::unique_lock<std::mutex> lock(mMutex, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    mRebufferizer.Reset();
    return true;
}

bool PlugInHandler::GetEngineLatency(uint32_t& outSamples) const
{
    // The cast also gives null for a null engine. Whenever false is returned, outSamples is left
    // untouched. The delay added by re-blocking is not included; it is kept in mReblockingLatency.
    auto* engine = dynamic_cast<Norvane::Processor::IProcessor_V5*>(mProcessor);
    if (!engine)
        return false;
    outSamples = engine->GetLatency();
    return true;
}

// Never waits for the mutex: a block that meets a setup call returns false after a log line, so
// the audio thread is not held up by an initialisation.
bool PlugInHandler::Process(NorvaneProcessData* ioData)
{
    if (!IsInitialized() || !mProcessor)
        return false;
    std::unique_lock<std::mutex> lock(mMutex, std::try_to_lock);
    if (!lock.owns_lock())
    {
        LogSkippedBlock();
        return false;
    }
    // A Terminate that finished between the first look and the lock.
    if (!IsInitialized() || !ioData)
        return false;
    // Engines before version 3 accept the host's block as it is, so they need neither the
    // re-blocker nor the checks in ProcessEngineBlocks.
    if (mInfo.mInterfaceVersion < 3)
        return mProcessor->Process(ioData);
    return ProcessEngineBlocks(ioData);
}

// Runs with the mutex held by Process. Outputs are checked first, so a missing channel stops the
// block before any message or audio reaches the engine.
bool PlugInHandler::ProcessEngineBlocks(NorvaneProcessData* ioData)
{
    if (!ioData->mOutputs)
    {
        Log("Ctor failed or no output channel", 2);
        return false;
    }
    for (int32_t channel = 0; channel < ioData->mOutputChannelCount; ++channel)
    {
        if (!ioData->mOutputs[channel])
        {
            // Formatted on the stack: the audio thread allocates nothing.
            char text[96];
            std::snprintf(text, sizeof(text), "Output channel %d empty (%d should have been allocated)", channel,
                          ioData->mOutputChannelCount);
            Log(text, 2);
            return false;
        }
    }

    if (ioData->mMessageInputs)
    {
        // Messages go to the engine once per host block, ahead of all its engine blocks. A packet
        // too large for 32 bits, or one with a size but no data, is passed over and the next one
        // is still sent; null data with size 0 is delivered.
        for (int32_t i = 0; i < ioData->mMessageInputCount; ++i)
        {
            const MessagePacket& message = ioData->mMessageInputs[i];
            uint32_t size = static_cast<uint32_t>(message.mSize);
            if (message.mSize > UINT32_MAX || (!message.mData && size > 0))
                continue;
            mProcessor->SetParameterData(static_cast<int32_t>(message.mParamId), message.mData, &size);
        }
    }

    bool result = false;
    {
        // Denormals flush to zero in every engine block: the mode is set once for the host block.
        ScopedFlushDenormals flushDenormals;
        // Passes this as user data, since the callback is a plain function that needs it to find
        // the handler again.
        result = mRebufferizer.Process(ioData, &PlugInHandler::ProcessEngineBlock, this);
    }

    ParameterPacket* parameters = nullptr;
    uint32_t count = 0;
    // The host data receives the engine's own pointers, without a copy, so nothing here frees
    // them. When the engine returns false, the fields keep what they held before. This happens
    // even if the processing above failed.
    if (mProcessor->GetOutputParameters(&parameters, &count))
    {
        ioData->mParamOutputs = parameters;
        ioData->mParamOutputCount = static_cast<int32_t>(count);
    }
    MessagePacket* messages = nullptr;
    count = 0;
    if (mProcessor->GetOutputMessages(&messages, &count))
    {
        ioData->mMessageOutputs = messages;
        ioData->mMessageOutputCount = static_cast<int32_t>(count);
    }
    if (!mInfo.mHasMidiOutput)
    {
        NorvaneMIDIPacket* midi = nullptr;
        count = 0;
        if (mProcessor->GetOutputMidiEvents(&midi, &count))
        {
            ioData->mMidiOutputs = midi;
            ioData->mMidiOutputCount = static_cast<int32_t>(count);
        }
    }
    return result;
}

// Called by the re-blocker for an engine block, with the handler as user data. Parameter changes
// go in first, between Begin and End, then MIDI events, then audio, so a note in this block
// already meets the block's new parameter values.
bool PlugInHandler::ProcessEngineBlock(NorvaneProcessData* ioEngineBlock, void* inUserData)
{
    auto* handler = static_cast<PlugInHandler*>(inUserData);
    IProcessor_V2* engine = handler->mProcessorV2;
    if (!engine)
        return false;

    engine->BeginParameters();
    for (int32_t i = 0; i < ioEngineBlock->mParamInputCount; ++i)
        engine->SetParameter(ioEngineBlock->mParamInputs[i].mParamId, ioEngineBlock->mParamInputs[i].mValue);
    engine->EndParameters();
    for (int32_t i = 0; i < ioEngineBlock->mMidiInputCount; ++i)
        engine->ProcessMidiEvent(&ioEngineBlock->mMidiInputs[i]);
    // Versions below 3 do not arrive here because Process sends them straight to the engine, so
    // the other branch means version 4 or later.
    return handler->mInfo.mInterfaceVersion == 3 ? engine->ProcessV3(ioEngineBlock) : engine->ProcessV4(ioEngineBlock);
}

bool PlugInHandler::SetState(const void* inData, uint32_t* ioSize)
{
    if (!IsInitialized())
    {
        NLOG("state", ::kLogError, "call SetState before plug engine initialization");
        return false;
    }
    return mProcessor && mProcessor->SetState(inData, ioSize);
}

bool PlugInHandler::GetState(void* outData, uint32_t* ioSize)
{
    if (!IsInitialized())
    {
        NLOG("state", ::kLogError, "call GetState before plug engine initialization");
        return false;
    }
    return mProcessor && mProcessor->GetState(outData, ioSize);
}

// The value must already be in the engine's scale, as nothing is converted here; MapToEngineScale
// does that for packets. Unlike the state calls, the parameter calls refuse silently before
// initialisation.
bool PlugInHandler::SetParameter(int32_t inEngineParamId, float inValue)
{
    if (!IsInitialized() || !mProcessor)
        return false;
    return mProcessor->SetParameter(inEngineParamId, inValue);
}

bool PlugInHandler::GetParameter(int32_t inEngineParamId, float* outValue)
{
    if (!IsInitialized() || !mProcessor)
        return false;
    return mProcessor->GetParameter(inEngineParamId, outValue);
}

bool PlugInHandler::SetParameterData(int32_t inEngineParamId, const void* inData, uint32_t* ioSize)
{
    if (!IsInitialized() || !mProcessor)
        return false;
    return mProcessor->SetParameterData(inEngineParamId, inData, ioSize);
}

bool PlugInHandler::GetParameterData(int32_t inEngineParamId, void* outData, uint32_t* ioSize)
{
    if (!IsInitialized() || !mProcessor)
        return false;
    return mProcessor->GetParameterData(inEngineParamId, outData, ioSize);
}

// Needs the exact name, as cut to 255 characters during initialisation. The output pointer may be
// null when only the existence matters, and after a successful Terminate nothing is found.
bool PlugInHandler::FindProcessorParamId(const std::string& inName, int32_t* outEngineParamId) const
{
    auto found = mParamIdsByName.find(inName);
    if (found == mParamIdsByName.end())
        return false;
    if (outEngineParamId)
        *outEngineParamId = found->second;
    return true;
}

// Reports the reason through outRefusal and writes no log itself. A null packet is the one failure
// that leaves kNone. Identifier and timestamp are filled in before the checks, so mValue counts
// only when the result is true.
bool PlugInHandler::CreateParameterPacketQuietly(const ParamDescriptor& inDescriptor, float inValue,
                                                 ParameterPacket* outPacket, PacketRefusal& outRefusal) const
{
    outRefusal = PacketRefusal::kNone;
    if (!outPacket)
        return false;
    outPacket->mParamId = inDescriptor.mProcessorParamId;
    outPacket->mTimestamp = 0;
    if (!IsInitialized())
    {
        outRefusal = PacketRefusal::kNotInitialized;
        return false;
    }
    const ParamInfo* info = FindParamInfo(inDescriptor.mProcessorParamId);
    if (!info)
    {
        outRefusal = PacketRefusal::kUnknownEngineParam;
        return false;
    }
    if (info->mName[0] == '\0')
    {
        outRefusal = PacketRefusal::kUnnamedEngineParam;
        return false;
    }
    float value = 0.0f;
    if (!MapToEngineScale(inDescriptor, inValue, *info, &value))
    {
        outRefusal = PacketRefusal::kUnmappable;
        return false;
    }
    outPacket->mValue = value;
    return true;
}

bool PlugInHandler::CreateParameterPacket(const ParamDescriptor& inDescriptor, float inValue,
                                          ParameterPacket* outPacket) const
{
    // Logging is kept out of the quiet version, so the reason comes back here and is turned into a
    // message. A null packet returns false without one.
    PacketRefusal refusal = PacketRefusal::kNone;
    if (CreateParameterPacketQuietly(inDescriptor, inValue, outPacket, refusal))
        return true;
    switch (refusal)
    {
    case PacketRefusal::kNotInitialized:
        NLOG("internal", ::kLogError, " The Pluginhandler is not initialized ", NLOG_LOCATION);
        break;
    case PacketRefusal::kUnknownEngineParam:
        NLOG("internal", ::kLogError, NLOG_LOCATION, "processor param id ", inDescriptor.mProcessorParamId, " (", mName,
             ") not found on audio engine");
        break;
    case PacketRefusal::kUnnamedEngineParam:
        NLOG("process", ::kLogError, NLOG_LOCATION, "error paramid unknown");
        break;
    case PacketRefusal::kUnmappable:
    {
        // Logs what could not be mapped; the packet is refused rather than sent with a made-up value.
        float ignored = 0.0f;
        // The lookup with at() relies on kUnmappable being set only after FindParamInfo has found
        // this identifier.
        ScaleParamValueToIProcessor(inDescriptor, inValue, mParamInfos.at(inDescriptor.mProcessorParamId), &ignored);
        NLOG("parameters", ::kLogError, NLOG_LOCATION, "couldnot map");
        break;
    }
    case PacketRefusal::kNone:
        break;
    }
    return false;
}

bool PlugInHandler::MapToEngineScale(const ParamDescriptor& inDescriptor, float inValue, const ParamInfo& inInfo,
                                     float* outValue)
{
    if (!inDescriptor.mIsDiscrete)
    {
        *outValue = inValue;
        return true;
    }
    const int64_t itemCount = static_cast<int64_t>(inDescriptor.mItemTexts.size());
    const int64_t index = ItemIndex(itemCount, inValue);
    // Refuses an item without an engine value, which also covers a descriptor with an empty value
    // list.
    if (index >= static_cast<int64_t>(inDescriptor.mDiscreteProcessorValues.size()))
        return false;
    const int64_t processorValue = inDescriptor.mDiscreteProcessorValues[static_cast<size_t>(index)];
    // An engine that reports 0 values has given no count, so the number of items stands in. A
    // count of 1 gives 0 below, which avoids dividing by zero.
    const int64_t valuesNb = inInfo.mValuesNb != 0 ? static_cast<int64_t>(inInfo.mValuesNb) : itemCount;
    if (processorValue >= valuesNb)
        return false;
    *outValue = valuesNb - 1 == 0 ? 0.0f
                                  : static_cast<float>(processorValue) / static_cast<float>(valuesNb - 1);
    return true;
}

bool PlugInHandler::ScaleParamValueToIProcessor(const ParamDescriptor& inDescriptor, float inValue,
                                                const ParamInfo& inInfo, float* outValue) const
{
    if (MapToEngineScale(inDescriptor, inValue, inInfo, outValue))
        return true;
    // Reached only after a failed mapping: the steps are repeated to find out which one failed and
    // log its numbers.
    const int64_t itemCount = static_cast<int64_t>(inDescriptor.mItemTexts.size());
    const int64_t index = ItemIndex(itemCount, inValue);
    const size_t valueCount = inDescriptor.mDiscreteProcessorValues.size();
    if (index >= static_cast<int64_t>(valueCount))
    {
        NLOG("parameters", ::kLogError, "wrong value to map", CLogWatchItem<int64_t>{"_tmp", index},
             CLogWatchItem<size_t>{"desc.mDiscreteProcessorValues.size()", valueCount});
        return false;
    }
    const int64_t processorValue = inDescriptor.mDiscreteProcessorValues[static_cast<size_t>(index)];
    NLOG("parameters", ::kLogError, NLOG_LOCATION, "wrong value to map",
         CLogWatchItem<std::string>{"desc.mName", inDescriptor.mName},
         CLogWatchItem<size_t>{"desc.mDiscreteProcessorValues.size()", valueCount},
         CLogWatchItem<int64_t>{"_desc_value_mapped", processorValue},
         CLogWatchItem<uint32_t>{"paraminfo.mValuesNb", inInfo.mValuesNb});
    return false;
}

// The way back from MapToEngineScale. With 3 items, engine values {0, 2, 5} and 6 engine values,
// 0.4 gives 2.4 and so number 2, found at position 1, which returns 1/2 = 0.5.
float PlugInHandler::ScaleIProcessorValueToParam(const ParamDescriptor& inDescriptor, float inEngineValue) const
{
    if (!inDescriptor.mIsDiscrete)
        return inEngineValue;
    const ParamInfo* found = FindParamInfo(inDescriptor.mProcessorParamId);
    if (!found)
    {
        NLOG("internal", ::kLogError, NLOG_LOCATION, "processor param id ", inDescriptor.mProcessorParamId, " (", mName,
             ") not found on audio engine");
        return 0.0f;
    }
    const ParamInfo& info = *found;
    const int64_t itemCount = static_cast<int64_t>(inDescriptor.mItemTexts.size());
    const int64_t valuesNb = info.mValuesNb != 0 ? static_cast<int64_t>(info.mValuesNb) : itemCount;
    const int64_t processorValue = ItemIndex(valuesNb, inEngineValue);
    const auto& values = inDescriptor.mDiscreteProcessorValues;
    // The first match wins: with values {0, 2, 2}, both the second and the third item come back as
    // the second, 0.5.
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i] == processorValue)
            return itemCount - 1 <= 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(itemCount - 1);
    }
    NLOG("parameters", ::kLogError, NLOG_LOCATION, "wrong value to map",
         CLogWatchItem<std::string>{"inDesc.mName", inDescriptor.mName},
         CLogWatchItem<size_t>{"inDesc.mDiscreteProcessorValues.size()", values.size()},
         CLogWatchItem<int64_t>{"processor_int", processorValue},
         CLogWatchItem<uint32_t>{"info.mValuesNb", info.mValuesNb},
         CLogWatchItem<int64_t>{"nb_processor_values", valuesNb});
    // The same result as for the first item, so only the log tells an unmatched engine value from
    // a real 0.
    return 0.0f;
}

} // namespace Norvane::WrapperLib
