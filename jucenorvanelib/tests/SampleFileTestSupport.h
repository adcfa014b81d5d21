#pragma once

#include "widgets/SampleFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace SampleFileTests {

// Writes a 32-bit float WAV through the audio-file library; inValue(frame, channel) gives each sample.
inline void WriteWav(const std::string& inPath, int inChannels, int inRate, int64_t inFrames,
                     const std::function<float(int64_t, int)>& inValue)
{
    auto& library = Norvane::JuceNorvaneLib::GetLibSndFile();
    SF_INFO info{};
    info.channels = inChannels;
    info.samplerate = inRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = library.mOpen(inPath.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << inPath;
    std::vector<float> frames(static_cast<size_t>(inFrames * inChannels));
    for (int64_t f = 0; f < inFrames; ++f)
        for (int c = 0; c < inChannels; ++c)
            frames[static_cast<size_t>(f * inChannels + c)] = inValue(f, c);
    EXPECT_EQ(library.mWriteFloatFrames(file, frames.data(), inFrames), inFrames);
    library.mClose(file);
}

inline void WriteSilentWav(const std::string& inPath, int inChannels, int inRate, int64_t inFrames)
{
    WriteWav(inPath, inChannels, inRate, inFrames, [](int64_t, int) { return 0.0F; });
}

// A 16-bit PCM WAV written byte by byte, with whatever header values the test wants (a rate of 0,
// a data size larger than the bytes that follow).
inline void WriteRawWav(const std::string& inPath, uint16_t inChannels, uint32_t inRate, uint32_t inDeclaredDataBytes,
                        uint32_t inActualDataBytes)
{
    std::ofstream out(inPath, std::ios::binary);
    auto u32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + inDeclaredDataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(inChannels);
    u32(inRate);
    u32(inRate * inChannels * 2);
    u16(static_cast<uint16_t>(inChannels * 2));
    u16(16);
    out.write("data", 4);
    u32(inDeclaredDataBytes);
    const std::vector<char> data(inActualDataBytes, 0);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

} // namespace SampleFileTests
