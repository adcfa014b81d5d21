#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Reads inSize bytes of an image file at inOffset into outBytes; false when they cannot all be read.
using ImageHeaderByteReader = std::function<bool(uint64_t inOffset, unsigned char* outBytes, std::size_t inSize)>;

// The first bytes that the header reader needs of every file, and what each skipped JPEG segment costs.
constexpr std::size_t kImageHeaderBytes = 24;
constexpr std::size_t kJpegSegmentProbeBytes = 12;

// Width and height from the header of a PNG, GIF or JPEG file of inFileSize bytes, read through
// inRead: at most kImageHeaderBytes, plus kJpegSegmentProbeBytes per JPEG segment skipped on the way
// to the frame header, and never at an offset past the file's end. False for a file under 24 bytes,
// a PNG size above 2^31 - 1, another format or a broken segment chain, with the outputs untouched.
bool ReadImageHeaderSize(uint64_t inFileSize, const ImageHeaderByteReader& inRead, int& outWidth, int& outHeight);

// The same on a file, opened for reading as bytes; false when it cannot be opened or read.
bool ReadImageFileHeaderSize(const std::string& inPath, int& outWidth, int& outHeight);

} // namespace Norvane::JuceNorvaneLib
