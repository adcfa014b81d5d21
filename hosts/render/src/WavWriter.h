#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Norvane::Render {

// Writes a PCM WAV file (16 or 24 bits, little-endian, interleaved) while it is being rendered.
// The samples go to a temporary file beside the target, which Close renames into place, so a
// failed render never leaves a cut file under the target's name nor damages a file already there.
// Every failure throws Norvane::CException.
class WavWriter
{
public:
    WavWriter() = default;
    // Removes the temporary file when Close was not reached.
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void Open(const std::string& inPath, uint32_t inSampleRate, uint16_t inChannels, uint16_t inBitsPerSample);
    // inChannels holds one pointer per channel; samples are clipped to [-1, 1].
    void Write(const float* const* inChannels, size_t inFrames);
    // Completes the header and puts the file in place.
    void Close();

    uint64_t GetFramesWritten() const { return mFramesWritten; }

private:
    void WriteHeader(uint32_t inDataBytes);
    void Abandon();

    std::string mPath;
    std::string mTemporaryPath;
    std::FILE* mFile = nullptr;
    uint32_t mSampleRate = 0;
    uint16_t mChannels = 0;
    uint16_t mBitsPerSample = 0;
    uint64_t mFramesWritten = 0;
};

} // namespace Norvane::Render
