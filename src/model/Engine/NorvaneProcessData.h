#pragma once

// The record an audio engine receives for one slot and one block. It is part of the binary
// interface with the engine library, so its layout is fixed to the byte (offsets asserted below).
// Header-only; depends on the standard library alone so that engines can include it.

#include "NorvanePackets.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Transport of a block. The record carries it twice: at offset 0 for every engine, and again at
// offset 160 (with the musical position after it) for engines of interface version 3 and later.
struct NorvaneTransport
{
    int32_t mIsOffline = 0;       // 1 when the host renders offline
    float mSampleRate = 44100.0f; // 44,100 when the host gives no context
    float mTempo = 120.0f;        // beats per minute; 120 when the host gives none
    uint8_t mIsPlaying = 0;
    uint8_t mPadding[3] = {0, 0, 0};
};

struct NorvaneProcessData
{
    NorvaneTransport mTransport;                   // 0
    float** mOutputs = nullptr;                    // 16: table of two output channel pointers
    float** mInputs = nullptr;                     // 24: table of input channel pointers
    int32_t mInputChannelCount = 0;                // 32: main input bus
    int32_t mOutputChannelCount = 0;               // 36: main output bus
    int32_t mSampleCount = 0;                      // 40
    int32_t mPadding40 = 0;
    int32_t mMidiInputCount = 0;                   // 48
    NorvaneMIDIPacket* mMidiInputs = nullptr;      // 56
    int32_t mParamInputCount = 0;                  // 64
    ParameterPacket* mParamInputs = nullptr;       // 72
    int32_t mMessageInputCount = 0;                // 80: always 0
    MessagePacket* mMessageInputs = nullptr;       // 88
    int32_t mParamOutputCount = 0;                 // 96: left by the engine side
    ParameterPacket* mParamOutputs = nullptr;      // 104
    int32_t mMessageOutputCount = 0;               // 112
    MessagePacket* mMessageOutputs = nullptr;      // 120
    int32_t mMidiOutputCount = 0;                  // 128
    NorvaneMIDIPacket* mMidiOutputs = nullptr;     // 136: 256 entries when given
    float** mFeedbackStreams = nullptr;            // 144: one buffer of the block's length per stream
    int32_t mFeedbackStreamCount = 0;              // 152
    int32_t mPadding152 = 0;
    NorvaneTransport mTransportV3;                 // 160: interface version 3 and later
    float mMusicalPosition = 0.0f;                 // 176: block start in quarter notes, version 3 and later
    float** mSidechainInputs = nullptr;            // 184: auxiliary input channel pointers, version 4 and later
    int32_t mSidechainChannelCount = 0;            // 192
    int32_t mPadding192 = 0;
};

static_assert(sizeof(NorvaneTransport) == 16, "NorvaneTransport is 16 bytes");
static_assert(offsetof(NorvaneTransport, mIsOffline) == 0 && offsetof(NorvaneTransport, mSampleRate) == 4 &&
                  offsetof(NorvaneTransport, mTempo) == 8 && offsetof(NorvaneTransport, mIsPlaying) == 12,
              "NorvaneTransport field offsets");

static_assert(std::is_standard_layout<NorvaneProcessData>::value, "NorvaneProcessData is a plain record");
static_assert(sizeof(NorvaneProcessData) == 200, "NorvaneProcessData is 200 bytes");
static_assert(offsetof(NorvaneProcessData, mTransport) == 0, "offset 0");
static_assert(offsetof(NorvaneProcessData, mOutputs) == 16, "offset 16");
static_assert(offsetof(NorvaneProcessData, mInputs) == 24, "offset 24");
static_assert(offsetof(NorvaneProcessData, mInputChannelCount) == 32, "offset 32");
static_assert(offsetof(NorvaneProcessData, mOutputChannelCount) == 36, "offset 36");
static_assert(offsetof(NorvaneProcessData, mSampleCount) == 40, "offset 40");
static_assert(offsetof(NorvaneProcessData, mMidiInputCount) == 48, "offset 48");
static_assert(offsetof(NorvaneProcessData, mMidiInputs) == 56, "offset 56");
static_assert(offsetof(NorvaneProcessData, mParamInputCount) == 64, "offset 64");
static_assert(offsetof(NorvaneProcessData, mParamInputs) == 72, "offset 72");
static_assert(offsetof(NorvaneProcessData, mMessageInputCount) == 80, "offset 80");
static_assert(offsetof(NorvaneProcessData, mMessageInputs) == 88, "offset 88");
static_assert(offsetof(NorvaneProcessData, mParamOutputCount) == 96, "offset 96");
static_assert(offsetof(NorvaneProcessData, mParamOutputs) == 104, "offset 104");
static_assert(offsetof(NorvaneProcessData, mMessageOutputCount) == 112, "offset 112");
static_assert(offsetof(NorvaneProcessData, mMessageOutputs) == 120, "offset 120");
static_assert(offsetof(NorvaneProcessData, mMidiOutputCount) == 128, "offset 128");
static_assert(offsetof(NorvaneProcessData, mMidiOutputs) == 136, "offset 136");
static_assert(offsetof(NorvaneProcessData, mFeedbackStreams) == 144, "offset 144");
static_assert(offsetof(NorvaneProcessData, mFeedbackStreamCount) == 152, "offset 152");
static_assert(offsetof(NorvaneProcessData, mTransportV3) == 160, "offset 160");
static_assert(offsetof(NorvaneProcessData, mMusicalPosition) == 176, "offset 176");
static_assert(offsetof(NorvaneProcessData, mSidechainInputs) == 184, "offset 184");
static_assert(offsetof(NorvaneProcessData, mSidechainChannelCount) == 192, "offset 192");
