// Feeds arbitrary bytes to the image header reader as the content of an image file. A read past
// the end of the bytes, or more bytes read than the header and the skipped segments allow, is a
// finding (abort); so is a crash or a hang.
#include "ImageFileHeader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    using namespace Norvane::JuceNorvaneLib;
    std::size_t total = 0;
    std::size_t reads = 0;
    const auto read = [&](uint64_t inOffset, unsigned char* outBytes, std::size_t inCount) {
        if (inOffset > inSize || inCount > inSize - inOffset)
            std::abort();
        std::memcpy(outBytes, inData + inOffset, inCount);
        total += inCount;
        ++reads;
        return true;
    };
    int width = 0;
    int height = 0;
    ReadImageHeaderSize(inSize, read, width, height);
    if (reads > 0 && total > kImageHeaderBytes + kJpegSegmentProbeBytes * (reads - 1))
        std::abort();
    return 0;
}
