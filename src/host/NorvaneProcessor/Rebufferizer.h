#pragma once

#include "Engine/IProcessor.h"
#include "ZeroPageArray.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Norvane::WrapperLib {

// Cuts host blocks of any size into engine blocks of the engine's own size. Input audio, parameter
// packets and MIDI packets are gathered per engine block; the engine-block call-back runs once per
// full engine block; the host receives the audio and feedback that the engine produced one engine
// block earlier (one engine block of latency, so the first engine block after Init or Reset is
// heard as silence).
//
// Every buffer and list is sized by Init for engine blocks of up to 4096 samples and 16,384
// packets; Process allocates nothing. The buffers and lists take memory only as far as they are
// written (the message list, never filled, takes none): SetBlockSize and Reset, which run when
// processing is set up, bring in the samples of one engine block and the first entries of the
// packet lists (kPrefaultedParamPackets, kPrefaultedMidiPackets), so that the audio thread finds
// them in memory and does not wait for the system to map a page. Process runs on the audio thread
// under the owning handler's lock; Init, SetBlockSize, Reset and Release run while the host does
// not process.
class Rebufferizer
{
public:
    // One engine block: the record's sample count is the engine block size.
    using EngineBlockCallback = bool (*)(NorvaneProcessData* ioEngineBlock, void* inUserData);

    static constexpr uint32_t kBufferSize = 4096;
    static constexpr uint32_t kMaxBlockSize = kBufferSize - 1;
    static constexpr uint32_t kListSize = 16384;
    // The entries of the packet lists kept in memory from the set-up on: engine blocks of a few
    // thousand automation points and of a host's full MIDI list (1,024 events) touch no new page;
    // beyond that the lists take memory as they are written (an instance keeps within 1 MiB).
    static constexpr uint32_t kPrefaultedParamPackets = 4096;
    static constexpr uint32_t kPrefaultedMidiPackets = 1024;
    // The capacity of a host's MIDI output list.
    static constexpr int32_t kHostMidiOutputSize = 256;

    Rebufferizer();
    virtual ~Rebufferizer();

    Rebufferizer(const Rebufferizer&) = delete;
    Rebufferizer& operator=(const Rebufferizer&) = delete;

    // Copies the info, sizes every buffer and list, points the engine-block tables at them and
    // zeroes the accumulation buffers. The info's block size is taken only when it is usable (1 to
    // 4095); otherwise no engine block size is set until SetBlockSize succeeds. Allocation failure
    // raises std::bad_alloc.
    bool Init(const ProcessorInfo& inInfo);
    // Sets the engine block size and clears the fill position and the current engine block's
    // transport. A size of 0 or above 4095 is refused (false) and the previous size kept.
    bool SetBlockSize(uint32_t inBlockSize);
    // Zeroes the output and feedback accumulation, the fill position and the current transport.
    void Reset();
    // Runs one host block. False, with nothing touched, when the block's channel counts do not
    // match the info (a log line, through the real-time path on the audio thread), when there is no usable engine block size, or
    // after Release.
    bool Process(NorvaneProcessData* ioHostBlock, EngineBlockCallback inCallback, void* inUserData);
    // Frees the engine-block record's lists and tables (the handler's terminate).
    void Release();

    uint32_t GetBlockSize() const { return mBlockSize; }
    uint32_t GetFillPosition() const { return mFillPosition; }
    const ProcessorInfo& GetInfo() const { return mInfo; }
    bool IsReady() const { return mReady; }

private:
    void ClearTransport();
    // Writes the pages of what the audio thread will touch: one engine block of every buffer and
    // the first entries of the parameter and MIDI lists. inSetUp (SetBlockSize, never on the audio
    // thread) brings each in by one request to the system instead of a fault per page; Reset,
    // which the audio thread may run, writes them.
    void Prefault(bool inSetUp);
    void AppendParameterPackets(const NorvaneProcessData& inHost, int32_t inStart, int32_t inLength,
                                int32_t inHostLength);
    void AppendMidiPackets(const NorvaneProcessData& inHost, int32_t inStart, int32_t inLength,
                           int32_t inHostLength);

    ProcessorInfo mInfo;
    uint32_t mBlockSize = 0; // 0: none usable yet
    uint32_t mFillPosition = 0;
    bool mReady = false;

    NorvaneProcessData mEngineBlock;

    // kBufferSize samples each, mapped as zero pages: only the samples of the engine blocks cost
    // memory. No sample past mWrittenLength was ever written (all read as zero).
    std::vector<ZeroPageArray<float>> mInputBuffers;
    std::vector<ZeroPageArray<float>> mSidechainBuffers;
    std::vector<ZeroPageArray<float>> mOutputBuffers;
    std::vector<ZeroPageArray<float>> mFeedbackBuffers;
    uint32_t mWrittenLength = 0; // the longest engine block since Init
    std::vector<float*> mInputTable;
    std::vector<float*> mSidechainTable;
    std::vector<float*> mOutputTable;
    std::vector<float*> mFeedbackTable;
    ZeroPageArray<ParameterPacket> mParamList;
    ZeroPageArray<NorvaneMIDIPacket> mMidiList;
    ZeroPageArray<MessagePacket> mMessageList;

    // Transport of the engine block being gathered, taken at its first sample.
    float mBlockTempo = 0.0f;
    float mBlockPosition = 0.0f;
    uint8_t mBlockPlaying = 0;
};

} // namespace Norvane::WrapperLib
