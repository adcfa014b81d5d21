/*
 * Streams float samples into a PCM WAV file through a temporary file that gets the target's name
 * only at the end. Open creates the temporary file and writes a header with a data size of 0,
 * Write appends converted samples, and Close rewrites the header with the real size and renames
 * the file. The open file handle and the temporary path are the shared state: Abandon clears both
 * after a failure or on destruction, and a successful Close leaves it nothing to remove.
 */
#include "WavWriter.h"

#include "CException.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::Render {

namespace {

// The RIFF sizes are 32-bit: the data chunk must leave room for the 36 header bytes before it.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// Keeps the low inBytes bytes, at most 4. 48000 is 0xBB80 and becomes 80 BB 00 00. A negative
// sample cast to unsigned keeps its two's complement form, so -1 in three bytes is FF FF FF.
void PutLittleEndian(uint8_t* outBytes, uint32_t inValue, int inBytes)
{
    for (int i = 0; i < inBytes; ++i)
        outBytes[i] = static_cast<uint8_t>(inValue >> (8 * i));
}

std::string SystemError() { return std::strerror(errno); }

} // namespace

WavWriter::~WavWriter()
{
    Abandon();
}

// Can be called in any state, also twice. Afterwards Write and Close throw, and Open may be used
// again.
void WavWriter::Abandon()
{
    if (mFile)
    {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (!mTemporaryPath.empty())
    {
        ::unlink(mTemporaryPath.c_str());
        mTemporaryPath.clear();
    }
}

void WavWriter::Open(const std::string& inPath, uint32_t inSampleRate, uint16_t inChannels, uint16_t inBitsPerSample)
{
    if (mFile)
        NTHROW("WAV writer already open");
    if (inBitsPerSample != 16 && inBitsPerSample != 24)
        NTHROW("WAV files are written with 16 or 24 bits");
    if (inChannels == 0 || inSampleRate == 0)
        NTHROW("WAV file needs a channel and a sample rate");

    std::vector<char> name(inPath.begin(), inPath.end());
    const char suffix[] = ".tmp-XXXXXX";
    // mkstemp replaces the six X characters in place, so it needs a writable, zero-terminated
    // buffer. Staying in the target's folder keeps the later rename within one file system.
    name.insert(name.end(), suffix, suffix + sizeof(suffix)); // with the final zero
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
        NTHROW("could not create " + inPath + ": " + SystemError());
    mTemporaryPath = name.data();
    // mkstemp gives the owner alone access; the finished file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    mFile = ::fdopen(descriptor, "wb");
    if (!mFile)
    {
        ::close(descriptor);
        Abandon();
        NTHROW("could not open " + inPath + ": " + SystemError());
    }
    mPath = inPath;
    mSampleRate = inSampleRate;
    mChannels = inChannels;
    mBitsPerSample = inBitsPerSample;
    mFramesWritten = 0;
    // Reserves the 44 header bytes, so the samples start right behind them.
    WriteHeader(0);
}

void WavWriter::WriteHeader(uint32_t inDataBytes)
{
    // Stereo at 24 bits gives 6 bytes per frame, or 288000 bytes per second at 48000 Hz.
    const uint32_t bytesPerFrame = mChannels * (mBitsPerSample / 8u);
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    PutLittleEndian(header + 4, 36 + inDataBytes, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian(header + 16, 16, 4);                         // format chunk size
    PutLittleEndian(header + 20, 1, 2);                          // PCM
    PutLittleEndian(header + 22, mChannels, 2);
    PutLittleEndian(header + 24, mSampleRate, 4);
    PutLittleEndian(header + 28, mSampleRate * bytesPerFrame, 4); // bytes per second
    PutLittleEndian(header + 32, bytesPerFrame, 2);
    PutLittleEndian(header + 34, mBitsPerSample, 2);
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, inDataBytes, 4);
    if (std::fseek(mFile, 0, SEEK_SET) != 0 || std::fwrite(header, sizeof(header), 1, mFile) != 1)
    {
        // The reason is read first because the calls in Abandon may change errno.
        const std::string reason = SystemError();
        Abandon();
        NTHROW("could not write " + mPath + ": " + reason);
    }
}

void WavWriter::Write(const float* const* inChannels, size_t inFrames)
{
    if (!mFile)
        NTHROW("WAV writer not open");
    const size_t bytesPerSample = mBitsPerSample / 8u;
    // Checked before anything of this call is written. It also ensures that the sizes in Close fit
    // 32 bits.
    if ((mFramesWritten + inFrames) * mChannels * bytesPerSample > kMaxDataBytes)
    {
        Abandon();
        NTHROW("WAV file " + mPath + " would grow past the format's 4 GiB limit");
    }
    // The scale is symmetric: at 24 bits, 1 becomes 8388607 and -1 becomes -8388607.
    const double scale = mBitsPerSample == 16 ? 32767.0 : 8388607.0;
    uint8_t buffer[4096 * 3];
    // For stereo at 24 bits, 12288 / 6 = 2048 frames go out per fwrite.
    const size_t framesPerChunk = sizeof(buffer) / (mChannels * bytesPerSample);
    for (size_t done = 0; done < inFrames;)
    {
        const size_t count = std::min(framesPerChunk, inFrames - done);
        uint8_t* out = buffer;
        for (size_t frame = 0; frame < count; ++frame)
            for (uint16_t channel = 0; channel < mChannels; ++channel)
            {
                float sample = inChannels[channel][done + frame];
                // clamp would let a NaN through, and lround has no defined result for it.
                if (std::isnan(sample))
                    sample = 0.0f;
                sample = std::clamp(sample, -1.0f, 1.0f);
                const auto value = static_cast<int32_t>(std::lround(sample * scale));
                PutLittleEndian(out, static_cast<uint32_t>(value), static_cast<int>(bytesPerSample));
                out += bytesPerSample;
            }
        if (std::fwrite(buffer, 1, static_cast<size_t>(out - buffer), mFile) != static_cast<size_t>(out - buffer))
        {
            const std::string reason = SystemError();
            Abandon();
            NTHROW("could not write " + mPath + ": " + reason);
        }
        done += count;
    }
    mFramesWritten += inFrames;
}

void WavWriter::Close()
{
    if (!mFile)
        NTHROW("WAV writer not open");
    const uint64_t dataBytes = mFramesWritten * mChannels * (mBitsPerSample / 8u);
    WriteHeader(static_cast<uint32_t>(dataBytes));
    // The data is forced to disk before the rename, so the target's name does not come to point at
    // unwritten content.
    const bool flushed = std::fflush(mFile) == 0 && ::fsync(::fileno(mFile)) == 0;
    const bool closed = std::fclose(mFile) == 0;
    // fclose releases the handle even when it fails, so Abandon must not close it again.
    mFile = nullptr;
    if (!flushed || !closed)
    {
        const std::string reason = SystemError();
        Abandon();
        NTHROW("could not write " + mPath + ": " + reason);
    }
    if (std::rename(mTemporaryPath.c_str(), mPath.c_str()) != 0)
    {
        const std::string reason = SystemError();
        Abandon();
        NTHROW("could not put " + mPath + " in place: " + reason);
    }
    // With the path cleared, the destructor has nothing to unlink.
    mTemporaryPath.clear();
}

} // namespace Norvane::Render
