#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Norvane {

// The MD5 digest (RFC 1321) of bytes given in any number of pieces.
class Md5
{
public:
    void Update(const void* inData, size_t inSize);
    // The digest of everything given so far, as 32 lower-case hexadecimal digits; ends the digest
    // (give nothing more afterwards).
    std::string FinishHex();

private:
    void Transform(const uint8_t* inBlock);

    std::array<uint32_t, 4> mState{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::array<uint8_t, 64> mBlock{};
    uint64_t mLength = 0; // bytes given
};

} // namespace Norvane
