/*
 * Writes WAV files with WavWriter and reads them back with libsndfile, so that the writer is not
 * checked against its own idea of the format. The tests also watch the folder: the final name must
 * appear only on Close, and neither success nor failure may leave another file behind. Open, then
 * any number of Write calls, then Close is the order the writer expects; the second test covers
 * leaving it early or calling out of order.
 */
#include "WavWriter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

using namespace Norvane::Render;

namespace {

class WavWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::temp_directory_path() / ("wav_writer_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Counts what lies directly in the folder, whatever its name, so a leftover temporary file is
    // noticed without knowing what it is called.
    size_t FilesInFolder() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(mFolder),
                                                 std::filesystem::directory_iterator()));
    }

    std::filesystem::path mFolder;
};

} // namespace

TEST_F(WavWriterTest, WritesPcmThatAnIndependentReaderReadsBack)
{
    // A ramp across full scale, with values past it (clipped) and a NaN (silence).
    std::vector<float> left, right;
    // 201 values from -1 to 1 in steps of 0.01; with the frame added after the loop each channel
    // holds 202.
    for (int i = 0; i <= 200; ++i)
    {
        left.push_back(-1.0f + i / 100.0f);
        right.push_back(0.25f);
    }
    left.push_back(1.5f);
    right.push_back(NAN);
    const float* channels[2] = {left.data(), right.data()};

    for (uint16_t bits : {uint16_t(16), uint16_t(24)})
    {
        SCOPED_TRACE(bits);
        const std::string path = (mFolder / ("out" + std::to_string(bits) + ".wav")).string();
        WavWriter writer;
        writer.Open(path, 44100, 2, bits);
        writer.Write(channels, 100); // in two pieces
        // Write takes one pointer per channel and starts at its first sample, so the second piece
        // needs pointers moved on by the 100 frames already written.
        const float* rest[2] = {left.data() + 100, right.data() + 100};
        writer.Write(rest, left.size() - 100);
        EXPECT_FALSE(std::filesystem::exists(path)); // nothing under the name until it is complete
        writer.Close();
        EXPECT_EQ(writer.GetFramesWritten(), left.size());

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.frames, static_cast<sf_count_t>(left.size()));
        EXPECT_EQ(info.format, SF_FORMAT_WAV | (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));
        std::vector<double> read(left.size() * 2);
        // Switching normalisation off makes libsndfile return the stored integers as doubles, so
        // the comparison below is exact.
        sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_FALSE);
        ASSERT_EQ(sf_readf_double(file, read.data(), info.frames), info.frames);
        sf_close(file);

        // Full scale is symmetric: -1 is stored as -32767, not -32768, in 16 bits.
        const double scale = bits == 16 ? 32767.0 : 8388607.0;
        for (size_t i = 0; i + 1 < left.size(); ++i)
        {
            // Values are rounded, not cut off: 0.25 * 32767 = 8191.75 is stored as 8192.
            EXPECT_EQ(read[2 * i], std::lround(left[i] * scale)) << i;
            EXPECT_EQ(read[2 * i + 1], std::lround(0.25 * scale)) << i;
        }
        // The last frame is checked apart from the loop: 1.5 is held at full scale instead of
        // wrapping round, and the NaN becomes 0.
        EXPECT_EQ(read[2 * (left.size() - 1)], scale);
        EXPECT_EQ(read[2 * (left.size() - 1) + 1], 0.0);
        // The 16-bit file is still there when the 24-bit one is finished, hence two on the second
        // pass.
        EXPECT_EQ(FilesInFolder(), bits == 16 ? 1u : 2u) << "no temporary file is left";
    }
}

TEST_F(WavWriterTest, FailedWriteLeavesTheExistingFileAndNoTemporaryFile)
{
    const std::string path = (mFolder / "keep.wav").string();
    std::ofstream(path) << "old contents";

    {
        // The inner scope makes the destructor run before the folder and the old file are
        // examined.
        WavWriter writer;
        writer.Open(path, 48000, 2, 24);
        const float silence[4] = {};
        const float* channels[2] = {silence, silence};
        writer.Write(channels, 4);
        // Destroyed without Close, as when rendering throws.
    }
    std::ifstream kept(path);
    std::string contents((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(contents, "old contents");
    EXPECT_EQ(FilesInFolder(), 1u);

    WavWriter writer;
    EXPECT_THROW(writer.Open((mFolder / "no/such/folder/out.wav").string(), 48000, 2, 24), std::exception);
    EXPECT_THROW(writer.Open(path, 48000, 2, 8), std::exception);
    const float* none[2] = {nullptr, nullptr};
    // Neither Open above succeeded, so the writer has no file, and Write must refuse even zero
    // frames.
    EXPECT_THROW(writer.Write(none, 0), std::exception);
    EXPECT_THROW(writer.Close(), std::exception);
    EXPECT_EQ(FilesInFolder(), 1u);
}
