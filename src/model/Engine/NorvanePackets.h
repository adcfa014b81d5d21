#pragma once

// The three packet formats shared with the audio-engine library. They cross the library boundary by
// address, so their layout is fixed to the byte (little-endian, no padding but the one stated).
// Header-only; depends on the standard library alone so that engines can include it.

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One parameter change: engine parameter id (-1 marks an empty packet), the sample offset of the
// change inside the current block (0 when the change has no position) and the value on the
// engine's scale.
struct ParameterPacket
{
    int32_t mParamId = -1;
    int32_t mTimestamp = 0;
    float mValue = 0.0f;
};

// A data (non-float) parameter value. mInArena is 1 when mData lies in the message arena of the
// message output queue, 0 when it is a heap block of its own.
struct MessagePacket
{
    uint32_t mParamId = 0xFFFFFFFFu;
    uint8_t mInArena = 0;
    uint8_t mPadding[3] = {0, 0, 0};
    uint64_t mSize = 0;
    void* mData = nullptr;
};

// One MIDI event: status (0x80 note off, 0x90 note on, 0xA0 polyphonic pressure, low nibble the
// channel; 0xF0 only on a refused system-exclusive event), note, velocity or pressure, the sample
// offset inside the block and the number of MIDI bytes the packet stands for (3 for a channel
// message).
struct NorvaneMIDIPacket
{
    uint8_t mStatus = 0;
    uint8_t mData1 = 0;
    uint8_t mData2 = 0;
    uint8_t mReserved = 0;
    int32_t mTimestamp = 0;
    uint64_t mLength = 0;
};

static_assert(sizeof(float) == 4 && sizeof(void*) == 8, "the engine interface is defined for 64-bit targets");
#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the engine interface is little-endian");
#endif

static_assert(sizeof(ParameterPacket) == 12, "ParameterPacket is 12 bytes");
static_assert(std::is_standard_layout<ParameterPacket>::value && std::is_trivially_copyable<ParameterPacket>::value,
              "ParameterPacket is a plain record");
static_assert(offsetof(ParameterPacket, mParamId) == 0 && offsetof(ParameterPacket, mTimestamp) == 4 &&
                  offsetof(ParameterPacket, mValue) == 8,
              "ParameterPacket field offsets");

static_assert(sizeof(MessagePacket) == 24, "MessagePacket is 24 bytes");
static_assert(std::is_standard_layout<MessagePacket>::value && std::is_trivially_copyable<MessagePacket>::value,
              "MessagePacket is a plain record");
static_assert(offsetof(MessagePacket, mParamId) == 0 && offsetof(MessagePacket, mInArena) == 4 &&
                  offsetof(MessagePacket, mSize) == 8 && offsetof(MessagePacket, mData) == 16,
              "MessagePacket field offsets");

static_assert(sizeof(NorvaneMIDIPacket) == 16, "NorvaneMIDIPacket is 16 bytes");
static_assert(std::is_standard_layout<NorvaneMIDIPacket>::value &&
                  std::is_trivially_copyable<NorvaneMIDIPacket>::value,
              "NorvaneMIDIPacket is a plain record");
static_assert(offsetof(NorvaneMIDIPacket, mStatus) == 0 && offsetof(NorvaneMIDIPacket, mData1) == 1 &&
                  offsetof(NorvaneMIDIPacket, mData2) == 2 && offsetof(NorvaneMIDIPacket, mReserved) == 3 &&
                  offsetof(NorvaneMIDIPacket, mTimestamp) == 4 && offsetof(NorvaneMIDIPacket, mLength) == 8,
              "NorvaneMIDIPacket field offsets");
