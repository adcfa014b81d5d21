#include "PresetTestSupport.h"
#include "SampleFileTestSupport.h"

#include "PresetBrowser/BrowserUtilities.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;
using SampleFileTests::WriteWav;

namespace {

bool OpenPath(SampleFile& ioFile, const std::string& inPath)
{
    return ioFile.Open(ToWidePath(inPath), GetLibSndFile().mWideOpen);
}

} // namespace

TEST(SampleFile, TheTableComesFromTheSystemLibraryAndIsLoadedOnce)
{
    LibSndFile& table = GetLibSndFile();
    EXPECT_EQ(&table, &GetLibSndFile());
    EXPECT_TRUE(table.mOpen && table.mWideOpen && table.mClose && table.mReadFloatFrames && table.mErrorText);
    EXPECT_NE(table.mLibrary.mHandle, nullptr);
    // No installed copy beside these test resources: the folder search says so.
    EXPECT_THROW(FindLibSndFileFolder("/nonexistent/resources/"), std::runtime_error);
}

TEST(SampleFile, OpeningReadsBothChannelsAndAnEmptyPathIsNotASuccess)
{
    TemporaryFolder folder;
    const std::string mono = folder.Path() + "/mono.wav";
    const std::string stereo = folder.Path() + "/stereo é.wav";
    const std::string three = folder.Path() + "/three.wav";
    WriteWav(mono, 1, 44100, 100, [](int64_t f, int) { return static_cast<float>(f) / 100.0F; });
    WriteWav(stereo, 2, 48000, 1500, [](int64_t, int c) { return c == 0 ? 0.25F : -0.5F; });
    WriteWav(three, 3, 44100, 10, [](int64_t, int) { return 0.0F; });

    SampleFile file;
    std::vector<float> left;
    std::vector<float> right;
    ASSERT_TRUE(OpenPath(file, mono));
    EXPECT_EQ(file.GetInfo().frames, 100);
    ASSERT_TRUE(file.ReadFloatFrames(left, right));
    ASSERT_EQ(left.size(), 100U);
    EXPECT_FLOAT_EQ(left[50], 0.5F);

    // Opening another file closes the first; a stereo file larger than one read chunk keeps both channels apart.
    ASSERT_TRUE(OpenPath(file, stereo));
    EXPECT_EQ(file.GetInfo().samplerate, 48000);
    ASSERT_TRUE(file.ReadFloatFrames(left, right));
    ASSERT_EQ(left.size(), 1500U);
    ASSERT_EQ(right.size(), 1500U);
    EXPECT_FLOAT_EQ(left[1499], 0.25F);
    EXPECT_FLOAT_EQ(right[1499], -0.5F);

    ASSERT_TRUE(OpenPath(file, three));
    EXPECT_FALSE(file.ReadFloatFrames(left, right));

    // An empty path is refused (closing what was open), as is a path that does not open.
    EXPECT_FALSE(OpenPath(file, ""));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(OpenPath(file, folder.Path() + "/missing.wav"));
    EXPECT_FALSE(file.IsOpen());
}
