/*
 * Computes an MD5 digest from bytes given in pieces of any size. Update gathers them in mBlock and
 * calls Transform each time its 64 bytes are full, which adds the block into mState. A shorter
 * rest waits there for the next call, its length derived from mLength. FinishHex pads through
 * Update and then prints mState, so it must come last.
 */
#include "Md5.h"

#include <algorithm>
#include <cstring>

namespace Norvane {

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Four rotations per round, used in turn: step 17 is round 1, position 1, so it takes entry 5,
// which is 9.
constexpr int kShifts[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

uint32_t RotateLeft(uint32_t inValue, int inBits)
{
    return (inValue << inBits) | (inValue >> (32 - inBits));
}

} // namespace

void Md5::Transform(const uint8_t* inBlock)
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(inBlock[i * 4]) | uint32_t(inBlock[i * 4 + 1]) << 8 | uint32_t(inBlock[i * 4 + 2]) << 16
            | uint32_t(inBlock[i * 4 + 3]) << 24;
    uint32_t a = mState[0], b = mState[1], c = mState[2], d = mState[3];
    for (int i = 0; i < 64; ++i)
    {
        const int round = i / 16;
        uint32_t f;
        int word;
        if (round == 0)
        {
            f = (b & c) | (~b & d);
            word = i;
        }
        else if (round == 1)
        {
            f = (d & b) | (~d & c);
            // Steps 16, 17 and 18 take words 1, 6 and 11; like the other rounds, this one visits
            // all sixteen words once.
            word = (5 * i + 1) % 16;
        }
        else if (round == 2)
        {
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
        }
        else
        {
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
        }
        const uint32_t next = b + RotateLeft(a + f + kSines[i] + words[word], kShifts[round * 4 + i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    mState[0] += a;
    mState[1] += b;
    mState[2] += c;
    mState[3] += d;
}

void Md5::Update(const void* inData, size_t inSize)
{
    const auto* bytes = static_cast<const uint8_t*>(inData);
    // Taken before mLength grows: after 70 bytes, 6 are waiting and new ones go in behind them.
    size_t used = static_cast<size_t>(mLength % 64);
    mLength += inSize;
    while (inSize > 0)
    {
        const size_t count = std::min(inSize, mBlock.size() - used);
        std::memcpy(mBlock.data() + used, bytes, count);
        used += count;
        bytes += count;
        inSize -= count;
        if (used == mBlock.size())
        {
            Transform(mBlock.data());
            used = 0;
        }
    }
}

std::string Md5::FinishHex()
{
    // Saved before padding, because Update adds the padding to mLength as well.
    const uint64_t bits = mLength * 8;
    const uint8_t pad = 0x80;
    Update(&pad, 1);
    const uint8_t zero = 0;
    // A 3-byte message gets 52 zeros; a 60-byte one is past 56 after the 0x80, so it gets 59 and
    // ends in a second block.
    while (mLength % 64 != 56)
        Update(&zero, 1);
    uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<uint8_t>(bits >> (8 * i));
    // These eight bytes complete the block, so Update runs the last Transform before mState is
    // read.
    Update(length, sizeof length);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(32);
    for (uint32_t word : mState)
        for (int i = 0; i < 4; ++i)
        {
            const auto byte = static_cast<uint8_t>(word >> (8 * i));
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 15];
        }
    return hex;
}

} // namespace Norvane
