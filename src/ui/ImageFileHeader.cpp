/*
 * Finds the pixel size of a JPEG, GIF or PNG image from its header bytes, without decoding it. The
 * format is recognised by content, not by file name, and the bytes come through a reader callback,
 * which the path version implements over an open file. The output sizes are written only when the
 * result is true.
 */
#include "ImageFileHeader.h"

#include <cstdio>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace Norvane::JuceNorvaneLib {

namespace {

uint32_t BigEndian16(const unsigned char* inBytes)
{
    return (uint32_t(inBytes[0]) << 8) | inBytes[1];
}

uint32_t BigEndian32(const unsigned char* inBytes)
{
    // Widened before shifting: a byte of 0x80 or more shifted by 24 as a plain int would reach the
    // sign bit.
    return (uint32_t(inBytes[0]) << 24) | (uint32_t(inBytes[1]) << 16) | (uint32_t(inBytes[2]) << 8) | inBytes[3];
}

uint32_t LittleEndian16(const unsigned char* inBytes)
{
    return uint32_t(inBytes[0]) | (uint32_t(inBytes[1]) << 8);
}

// Start-of-frame markers whose header holds the size (the arithmetic-coding marker C8 excluded).
bool IsFrameMarker(unsigned char inMarker)
{
    switch (inMarker)
    {
    case 0xc0: case 0xc1: case 0xc2: case 0xc3: case 0xc9: case 0xca: case 0xcb:
        return true;
    default:
        return false;
    }
}

} // namespace

bool ReadImageHeaderSize(uint64_t inFileSize, const ImageHeaderByteReader& inRead, int& outWidth, int& outHeight)
{
    // The fixed indices below reach b[23], so this also guards the PNG fields against a short
    // file.
    if (inFileSize < kImageHeaderBytes)
        return false;
    unsigned char b[kImageHeaderBytes];
    if (!inRead(0, b, kImageHeaderBytes))
        return false;

    if (b[0] == 0xff && b[1] == 0xd8 && b[2] == 0xff)
    {
        // The marker segment at the offset is held in b[2] onwards: FF, marker, length.
        uint64_t offset = 2;
        while (!IsFrameMarker(b[3]))
        {
            // The length counts its own two bytes but not the two of the marker: a first segment
            // of length 16 moves the offset from 2 to 20. Each round advances by at least 2, so
            // the file size bounds the loop.
            offset += 2 + BigEndian16(b + 4);
            if (offset + kJpegSegmentProbeBytes > inFileSize)
                return false;
            if (!inRead(offset, b + 2, kJpegSegmentProbeBytes))
                return false;
            if (b[2] != 0xff)
                return false;
        }
        // b[6] holds the sample precision; height comes before width here.
        outHeight = static_cast<int>(BigEndian16(b + 7));
        outWidth = static_cast<int>(BigEndian16(b + 9));
        return true;
    }
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F')
    {
        // The size of the GIF's logical screen, which single frames need not fill.
        outWidth = static_cast<int>(LittleEndian16(b + 6));
        outHeight = static_cast<int>(LittleEndian16(b + 8));
        return true;
    }
    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    bool png = true;
    for (int i = 0; i < 8; ++i)
        png = png && b[i] == kPngSignature[i];
    // The first chunk's type follows the 8 signature bytes and a 4-byte length.
    if (png && b[12] == 'I' && b[13] == 'H' && b[14] == 'D' && b[15] == 'R')
    {
        // PNG sizes are at most 2^31 - 1; a larger one is a broken header, not a negative size.
        const uint32_t width = BigEndian32(b + 16);
        const uint32_t height = BigEndian32(b + 20);
        constexpr uint32_t kLargest = uint32_t(std::numeric_limits<int32_t>::max());
        if (width > kLargest || height > kLargest)
            return false;
        outWidth = static_cast<int>(width);
        outHeight = static_cast<int>(height);
        return true;
    }
    return false;
}

bool ReadImageFileHeaderSize(const std::string& inPath, int& outWidth, int& outHeight)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(inPath.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    struct stat status {};
    // Asked of the open file, so type and size belong to the very file being read; directories and
    // devices are refused.
    if (::fstat(::fileno(file.get()), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const auto read = [&file](uint64_t inOffset, unsigned char* outBytes, std::size_t inSize) {
        // A short read counts as failure, so the parser doesn't look at bytes that were not
        // filled.
        return std::fseek(file.get(), static_cast<long>(inOffset), SEEK_SET) == 0 &&
               std::fread(outBytes, 1, inSize, file.get()) == inSize;
    };
    return ReadImageHeaderSize(static_cast<uint64_t>(status.st_size), read, outWidth, outHeight);
}

} // namespace Norvane::JuceNorvaneLib
