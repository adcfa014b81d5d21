/*
 * Packs two state blocks behind a fixed header and splits them again. Writing checks the limit
 * before building anything, and reading validates the whole header before it fills either output,
 * so a refused call leaves only empty outputs.
 */
#include "vst2/Vst2Chunk.h"

#include <cstring>

namespace Norvane::Vst2 {

namespace {

void PutUint32(char* outBytes, uint32_t inValue)
{
    // Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        outBytes[i] = static_cast<char>((inValue >> (8 * i)) & 0xFF);
}

// Takes unsigned bytes because a signed one of 0x80 or more would extend its sign into the higher
// bits.
uint32_t GetUint32(const unsigned char* inBytes)
{
    return static_cast<uint32_t>(inBytes[0]) | (static_cast<uint32_t>(inBytes[1]) << 8) |
           (static_cast<uint32_t>(inBytes[2]) << 16) | (static_cast<uint32_t>(inBytes[3]) << 24);
}

} // namespace

bool WriteChunk(const std::vector<char>& inComponentState, const std::vector<char>& inControllerState,
                std::vector<char>& outChunk)
{
    outChunk.clear();
    // Subtracting from the limit avoids a sum that could overflow, and the first test keeps the
    // second's subtraction from wrapping. Passing both also means each size fits its 32-bit field.
    if (inComponentState.size() > kMaxChunkSize - kChunkHeaderSize ||
        inControllerState.size() > kMaxChunkSize - kChunkHeaderSize - inComponentState.size())
        return false;
    outChunk.resize(kChunkHeaderSize);
    std::memcpy(outChunk.data(), kChunkMagic, sizeof kChunkMagic);
    PutUint32(&outChunk[4], kChunkVersion);
    PutUint32(&outChunk[8], static_cast<uint32_t>(inComponentState.size()));
    PutUint32(&outChunk[12], static_cast<uint32_t>(inControllerState.size()));
    outChunk.insert(outChunk.end(), inComponentState.begin(), inComponentState.end());
    outChunk.insert(outChunk.end(), inControllerState.begin(), inControllerState.end());
    return true;
}

bool ReadChunk(const void* inData, size_t inSize, std::vector<char>& outComponentState,
               std::vector<char>& outControllerState)
{
    // Cleared before the input is looked at, so inData must not point into either output vector.
    outComponentState.clear();
    outControllerState.clear();
    if (!inData || inSize < kChunkHeaderSize || inSize > kMaxChunkSize)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(inData);
    if (std::memcmp(bytes, kChunkMagic, sizeof kChunkMagic) != 0 || GetUint32(bytes + 4) != kChunkVersion)
        return false;
    // Held in 64 bits so that two large 32-bit sizes cannot wrap to a matching sum. States of 100
    // and 20 bytes need a block of exactly 136.
    const uint64_t componentSize = GetUint32(bytes + 8);
    const uint64_t controllerSize = GetUint32(bytes + 12);
    if (kChunkHeaderSize + componentSize + controllerSize != inSize)
        return false;
    const char* component = reinterpret_cast<const char*>(bytes + kChunkHeaderSize);
    outComponentState.assign(component, component + componentSize);
    outControllerState.assign(component + componentSize, component + componentSize + controllerSize);
    return true;
}

} // namespace Norvane::Vst2
