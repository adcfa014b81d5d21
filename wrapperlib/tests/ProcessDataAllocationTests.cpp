#include "AllocationHooks.h"
#include "ProcessDataTestTools.h"

#include "CLog.h"
#include "NorvaneProcessor/InProcessHandles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace PdmTests;

namespace {

// Mapping pages whose macro moves the volume: the macro path writes into the manager's lists.
class VolumeMacro : public ParamMappingMgr
{
public:
    void ComputeMappedValues(uint32_t inSourceParamId, const ParamValue& inNewValue, ParamValueList& outMappedValues,
                             ParamValueList& inBaseValues, ParamValueList& ioScratch) override
    {
        if (inSourceParamId != VstId(Vst::kMacro))
            return;
        ioScratch.assign(inBaseValues.begin(), inBaseValues.end());
        for (const auto& base : ioScratch)
            outMappedValues.emplace_back(base.first, base.second * inNewValue.GetFloat());
    }
};

} // namespace

// Everything the audio thread does for a slot and a block (set-up, the engine, tear-down) makes no
// allocation once the plug-in is set up: notes from the host and from the editor's keyboard,
// parameter points with a macro mapping, engine outputs, feedback streams, the note display and
// data messages that fit the arena.
TEST(ProcessDataAllocations, TheAudioThreadPathAllocatesNothingAfterSetUp)
{
    CLog::GetInstance();
    Bridge bridge;
    VolumeMacro pages;
    pages.SetBaseValues({{VstId(Vst::kVolume), 0.5f}});
    const uint64_t handle = InProcessHandles::Register(static_cast<ParamMappingMgr*>(&pages));
    bridge.mProcessor->SetMappingMgrHandle(handle);
    ProcessDataManager& pdm = bridge.Pdm();

    HostBlock block(256);
    const float velocity = 0.8f;
    const float released = 0.0f;
    for (int round = 0; round < 6; ++round)
    {
        block.mEvents.Clear();
        block.mChanges.Clear();
        block.AddNote(true, static_cast<int16_t>(60 + round), 0.9f, 10);
        block.AddNote(false, static_cast<int16_t>(59 + round), 0.0f, 200);
        block.AddPoint(VstId(Vst::kVolume), 0, 0.3 + 0.05 * round);
        block.AddPoint(VstId(Vst::kVolume), 128, 0.4);
        block.AddPoint(VstId(Vst::kMacro), 64, 0.5);
        block.AddPoint(VstId(Vst::kTranspose), 32, 0.5);
        // The editor's keyboard (the controller-message thread).
        pdm.PushParamDataFromProcessorNotify(InternalId(Internal::kKeyboardNote1 + 40), round % 2 ? &released : &velocity,
                                             4, &bridge.Engines());

        // The first round warms up (first notes, first outputs); the others are counted.
        uint64_t allocations = 0;
        {
            TestAllocations::ThreadProbe probe;
            block.Run(bridge);
            allocations = probe.Count();
        }
        if (round > 0)
            EXPECT_EQ(allocations, 0u) << "round " << round;
        EXPECT_GT(block.mRecord.mParamInputCount, 3);
        EXPECT_GT(block.mRecord.mMidiInputCount, 1);

        // The message thread drains between blocks.
        pdm.timerCallback();
    }

    // Data messages from the engine that fit the arena.
    std::vector<uint8_t> payload(1024, 7);
    MessagePacket messages[4];
    const int32_t volumeEngineId =
        InstrumentParamDescArray::GetInstance()->GetEntry(0).mVstParamDescriptors[Vst::kVolume].mProcessorParamId;
    for (MessagePacket& message : messages)
    {
        message.mParamId = static_cast<uint32_t>(volumeEngineId);
        message.mSize = payload.size();
        message.mData = payload.data();
    }
    for (int round = 0; round < 3; ++round)
    {
        block.ResetRecord();
        block.mRecord.mMessageOutputs = messages;
        block.mRecord.mMessageOutputCount = 4;
        TestAllocations::ThreadProbe probe;
        pdm.TearDownNorvaneProcessData(block.mRecord, block.mData, 0, &bridge.Engines());
        EXPECT_EQ(probe.Count(), 0u) << "round " << round;
        pdm.timerCallback();
    }

    InProcessHandles::Unregister(handle);
}
