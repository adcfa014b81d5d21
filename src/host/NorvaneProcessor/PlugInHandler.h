#pragma once

#include "Engine/IProcessor.h"
#include "NorvaneProcessor/Rebufferizer.h"
#include "Params/ParamDescriptor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The interface version of an engine: 0 for none, 1 when it is not an IProcessor_V2, else the
// mInterfaceVersion of its info.
uint32_t GetInterfaceVersion(Norvane::Processor::IProcessor* inProcessor);

// Owns one engine processor for one engine slot and is the only object that talks to it:
// initialisation and parameter discovery, set-up (sample rate and engine block size), one host
// block per Process on the audio thread (cut into engine blocks from interface version 3), single
// parameter reads and writes, and value scaling between the parameter model and the engine.
//
// Threads: Process runs on the audio thread and only tries the handler's mutex (a busy mutex skips
// the block). Terminate waits for it. Initialize and SetUpProcessing also take it, so a block can
// never run while the engine block size or the buffers change. The four value forwarders take no
// lock and may be called from any thread while a block runs. Deleting a handler that the audio
// thread may still reach is the slot's business (PlugInHandlerSlot).
class PlugInHandler : public Norvane::Processor::IProcessorHandler
{
public:
    // Engine block sizes from 4096 on are refused.
    static constexpr uint32_t kMaxAllowedBlockSize = 4096;

    // Creates the engine with the factory's CreateProcessor (none without a factory).
    PlugInHandler(const std::string& inName, Norvane::Processor::IProcessorFactory* inFactory);
    ~PlugInHandler() override;

    PlugInHandler(const PlugInHandler&) = delete;
    PlugInHandler& operator=(const PlugInHandler&) = delete;

    // The engine's call-backs.
    void Log(const char* inText, int32_t inType) override;
    void DumpData(const void* inData, size_t inSize) override;

    virtual bool Process(NorvaneProcessData* ioData);
    virtual bool SetUpProcessing(float* inSampleRate);
    // The first argument is ignored. With inLegacyInfo only the first 12 bytes of the engine's info
    // are taken (the engine then counts as interface version 1 whatever it says).
    virtual bool Initialize(void* inIgnored, bool inLegacyInfo);
    virtual bool Terminate();
    virtual bool SetState(const void* inData, uint32_t* ioSize);
    virtual bool GetState(void* outData, uint32_t* ioSize);
    virtual bool SetParameter(int32_t inEngineParamId, float inValue);
    virtual bool GetParameter(int32_t inEngineParamId, float* outValue);
    virtual bool SetParameterData(int32_t inEngineParamId, const void* inData, uint32_t* ioSize);
    virtual bool GetParameterData(int32_t inEngineParamId, void* outData, uint32_t* ioSize);
    virtual const ProcessorInfo& GetInfo() const { return mInfo; }

    // The engine id of an engine parameter name.
    bool FindProcessorParamId(const std::string& inName, int32_t* outEngineParamId) const;
    // Why no packet was made.
    enum class PacketRefusal
    {
        kNone,
        kNotInitialized,
        kUnknownEngineParam, // the engine does not know the descriptor's engine parameter
        kUnnamedEngineParam,
        kUnmappable,         // the value has no place on the engine's scale
    };
    // A packet for the descriptor's engine parameter with the value on the engine's scale
    // (timestamp 0). A value that cannot be mapped gives no packet (false): the engine never
    // receives a value its parameter does not have. Every refusal is logged.
    bool CreateParameterPacket(const ParamDescriptor& inDescriptor, float inValue, ParameterPacket* outPacket) const;
    // The same for the audio thread: nothing is logged or allocated; the reason of a refusal is
    // answered for the caller to report later.
    bool CreateParameterPacketQuietly(const ParamDescriptor& inDescriptor, float inValue, ParameterPacket* outPacket,
                                      PacketRefusal& outRefusal) const;
    // Normalised descriptor value -> engine value (discrete parameters go through their items'
    // processor values; others pass unchanged). A value that cannot be mapped is logged (false).
    bool ScaleParamValueToIProcessor(const ParamDescriptor& inDescriptor, float inValue,
                                     const Norvane::Processor::ParamInfo& inInfo, float* outValue) const;
    // Engine value -> normalised descriptor value.
    float ScaleIProcessorValueToParam(const ParamDescriptor& inDescriptor, float inEngineValue) const;

    const std::string& GetName() const { return mName; }
    bool IsInitialized() const { return mIsInitialized.load(std::memory_order_acquire); }
    // The interface version field of the handler's info (0 before Initialize, and with the legacy flag).
    uint32_t GetInterfaceVersion() const { return mInfo.mInterfaceVersion; }
    // The re-blocker's Reset (the engine manager calls it after every set-up); waits for a running block.
    void ResetRebufferizer();
    // The same for the audio thread: never waits; false (nothing reset) while a block or a set-up
    // holds the handler.
    bool TryResetRebufferizer();
    // The engine's own latency when it is an IProcessor_V5; false otherwise.
    bool GetEngineLatency(uint32_t& outSamples) const;
    // The latency that re-blocking adds: one engine block for engines of interface version 3 and
    // later (the block size of the last successful set-up, or of the engine's info before one), 0
    // for the others. May be asked from any thread.
    uint32_t GetReblockingLatency() const { return mReblockingLatency.load(std::memory_order_acquire); }
    const Rebufferizer& GetRebufferizer() const { return mRebufferizer; }
    const std::map<int32_t, Norvane::Processor::ParamInfo>& GetParamInfos() const { return mParamInfos; }
    // The info of an engine parameter (null when the engine has none of that id): an index into a
    // table made at Initialize, for the audio thread.
    const Norvane::Processor::ParamInfo* FindParamInfo(int32_t inEngineParamId) const
    {
        const int64_t index = static_cast<int64_t>(inEngineParamId) - mFirstEngineParamId;
        if (index >= 0 && index < static_cast<int64_t>(mParamInfoTable.size()))
            return mParamInfoTable[static_cast<size_t>(index)];
        return mParamInfoTableComplete ? nullptr : FindParamInfoInMap(inEngineParamId);
    }

private:
    // ScaleParamValueToIProcessor without its log lines: no allocation.
    static bool MapToEngineScale(const ParamDescriptor& inDescriptor, float inValue,
                                 const Norvane::Processor::ParamInfo& inInfo, float* outValue);
    static bool ProcessEngineBlock(NorvaneProcessData* ioEngineBlock, void* inUserData);
    bool ProcessEngineBlocks(NorvaneProcessData* ioData);
    bool InitializeLocked(bool inLegacyInfo);
    void UpdateReblockingLatency();
    bool TerminateLocked();
    // Points the table of FindParamInfo at the entries of mParamInfos.
    void MakeParamInfoTable();
    const Norvane::Processor::ParamInfo* FindParamInfoInMap(int32_t inEngineParamId) const;

    // What holds mMutex besides a block: a block that finds it busy says which work it gave way to.
    enum class Holder : uint8_t
    {
        kBlock,
        kInitializing,
        kSettingUp,
        kResetting,
        kTerminating,
    };
    // mMutex held for inHolder's work; the holder is named while it lives.
    class HolderLock
    {
    public:
        HolderLock(PlugInHandler& ioHandler, Holder inHolder);
        ~HolderLock();
        HolderLock(const HolderLock&) = delete;
        HolderLock& operator=(const HolderLock&) = delete;

    private:
        PlugInHandler& mHandler;
        std::lock_guard<std::mutex> mLock;
    };
    void LogSkippedBlock() const;

    Norvane::Processor::IProcessor* mProcessor = nullptr;
    Norvane::Processor::IProcessor_V2* mProcessorV2 = nullptr; // the same engine seen as version 2
    std::string mName;
    std::mutex mMutex;
    std::atomic<Holder> mHolder{Holder::kBlock};
    std::map<int32_t, Norvane::Processor::ParamInfo> mParamInfos;
    std::map<std::string, int32_t> mParamIdsByName;
    // mParamInfos by engine id from the smallest one (null where the engine has no parameter). Ids
    // spread wider than kMaxParamInfoTableSize leave those beyond the table to the map.
    static constexpr size_t kMaxParamInfoTableSize = 65536;
    std::vector<const Norvane::Processor::ParamInfo*> mParamInfoTable;
    int32_t mFirstEngineParamId = 0;
    bool mParamInfoTableComplete = true;
    std::atomic<bool> mIsInitialized{false};
    std::atomic<uint32_t> mReblockingLatency{0};
    ProcessorInfo mInfo;
    Rebufferizer mRebufferizer;
};

} // namespace Norvane::WrapperLib
