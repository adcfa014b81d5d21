#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The chunk the VST2 adapter gives the host for a project: the audio component's state and the
// edit controller's state in one block. Layout (integers little-endian):
//   4 bytes "BQ2C", 32-bit version (1), 32-bit component size, 32-bit controller size,
//   the component's bytes, the controller's bytes; nothing after them.
namespace Norvane::Vst2 {

constexpr char kChunkMagic[4] = {'B', 'Q', '2', 'C'};
constexpr uint32_t kChunkVersion = 1;
constexpr size_t kChunkHeaderSize = 16;
// Larger chunks are neither written nor read.
constexpr size_t kMaxChunkSize = 64u * 1024u * 1024u;

// False (outChunk empty) when the two states together exceed kMaxChunkSize.
bool WriteChunk(const std::vector<char>& inComponentState, const std::vector<char>& inControllerState,
                std::vector<char>& outChunk);

// The two states of a chunk. False (outputs empty) for a null or short block, another magic or
// version, sizes that do not add up to the block's size exactly, or a block above kMaxChunkSize.
bool ReadChunk(const void* inData, size_t inSize, std::vector<char>& outComponentState,
               std::vector<char>& outControllerState);

} // namespace Norvane::Vst2
