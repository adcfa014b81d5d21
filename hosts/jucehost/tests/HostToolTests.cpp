// Runs brisquel-host as a program: its refusals, a whole playback through the test host's fixture
// plug-in (a known output), and the demo MIDI file through the product's bundle, with no display
// and under a virtual X server.
#include "MidiFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& inPath)
{
    struct stat info;
    return ::stat(inPath.c_str(), &info) == 0;
}

class HostToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "brisquel_host_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Runs the tool, through a launcher when one is given, without a display.
    testsupport::ProgramRun Run(const std::vector<std::string>& inArguments,
                                const std::vector<std::string>& inLauncher = {}) const
    {
        std::vector<std::string> command = inLauncher;
        command.push_back(BRISQUEL_HOST_TOOL);
        command.insert(command.end(), inArguments.begin(), inArguments.end());
        return testsupport::RunProgram(command, mFolder);
    }

    std::string mFolder;
};

struct WavContents
{
    int mRate = 0;
    int mChannels = 0;
    int mFormat = 0;
    std::vector<float> mSamples; // interleaved
    size_t Frames() const { return mChannels ? mSamples.size() / static_cast<size_t>(mChannels) : 0; }
};

WavContents ReadWav(const std::string& inPath)
{
    WavContents wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(inPath.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return wav;
    wav.mRate = info.samplerate;
    wav.mChannels = info.channels;
    wav.mFormat = info.format;
    wav.mSamples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    wav.mSamples.resize(static_cast<size_t>(sf_readf_float(file, wav.mSamples.data(), info.frames))
                        * static_cast<size_t>(info.channels));
    sf_close(file);
    return wav;
}

// RMS level over all channels of [inFrom, inTo) seconds, in dBFS.
double LevelDb(const WavContents& inWav, double inFrom, double inTo)
{
    const size_t first = std::min(inWav.Frames(), static_cast<size_t>(std::max(0.0, inFrom) * inWav.mRate));
    const size_t last = std::min(inWav.Frames(), static_cast<size_t>(std::max(0.0, inTo) * inWav.mRate));
    if (last <= first)
        return -400.0;
    double sum = 0.0;
    for (size_t i = first * inWav.mChannels; i < last * inWav.mChannels; ++i)
        sum += static_cast<double>(inWav.mSamples[i]) * inWav.mSamples[i];
    const double rms = std::sqrt(sum / static_cast<double>((last - first) * inWav.mChannels));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -400.0;
}

} // namespace

TEST_F(HostToolTest, RefusesABadCommandLineWithItsUsage)
{
    const testsupport::ProgramRun run = Run({"only-one-path.vst3"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: brisquel-host"), std::string::npos) << run.err;
}

// What cannot be loaded ends the tool with a message naming the path, and no WAV file.
TEST_F(HostToolTest, FailsCleanlyOnWhatItCannotLoad)
{
    const std::string emptyBundle = mFolder + "/Empty.vst3";
    ASSERT_EQ(::mkdir(emptyBundle.c_str(), 0700), 0);
    struct Case
    {
        std::string mBundle;
        std::string mMidi;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {mFolder + "/Missing.vst3", BRISQUEL_DEMO_MIDI,
         "cannot load the plug-in \"" + mFolder + "/Missing.vst3\": no such file or folder"},
        {BRISQUEL_DEMO_MIDI, BRISQUEL_DEMO_MIDI,
         std::string("cannot load the plug-in \"") + BRISQUEL_DEMO_MIDI + "\": not a .vst3 bundle"},
        {emptyBundle, BRISQUEL_DEMO_MIDI, "cannot load the plug-in \"" + emptyBundle + "\": the module could not"},
        {emptyBundle, mFolder + "/missing.mid", "missing.mid"},
    };
    const std::string wav = mFolder + "/out.wav";
    for (const Case& c : cases)
    {
        const testsupport::ProgramRun run = Run({c.mBundle, c.mMidi, wav});
        EXPECT_EQ(run.exitCode, 1) << c.mBundle;
        EXPECT_NE(run.err.find("brisquel-host: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.mMessage), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(wav)) << c.mBundle;
    }
}

// The fixture plug-in plays its component's gain as every sample's value; the gain starts at 0 and
// the controller takes it from the component's state when the host connects them. The WAV file
// holds that silence, as long as the MIDI file and the tail, in the asked format.
TEST_F(HostToolTest, PlaysTheFixturePlugInIntoA16BitFile)
{
    if (!Exists(BRISQUEL_FIXTURE_BUNDLE))
        GTEST_SKIP() << "no fixture bundle at " << BRISQUEL_FIXTURE_BUNDLE;
    const std::string wav = mFolder + "/fixture.wav";
    const testsupport::ProgramRun run =
        Run({BRISQUEL_FIXTURE_BUNDLE, BRISQUEL_DEMO_MIDI, wav, "--bits", "16", "--rate", "44100", "--block", "100",
             "--tail", "0.25"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("plug-in: \"Testhost Fixture\" by \"Norvane\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("parameters: 2\n"
                            "index\tname\tunit\tdefault\tcurrent\n"
                            "0\tGain\t\t0.500000 (0.5000)\t0.0000\n"
                            "1\tEcho\t\t0.000000 (0.0000)\t0.0000\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("and restored; read back the same"), std::string::npos) << run.out;

    const Norvane::Render::MidiFileContents midi = Norvane::Render::ReadMidiFile(BRISQUEL_DEMO_MIDI);
    const WavContents contents = ReadWav(wav);
    EXPECT_EQ(contents.mRate, 44100);
    EXPECT_EQ(contents.mChannels, 2);
    EXPECT_EQ(contents.mFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_EQ(static_cast<long long>(contents.Frames()), std::llround((midi.mEndSeconds + 0.25) * 44100));
    ASSERT_FALSE(contents.mSamples.empty());
    const auto [lowest, highest] = std::minmax_element(contents.mSamples.begin(), contents.mSamples.end());
    EXPECT_EQ(*lowest, 0.0f);
    EXPECT_EQ(*highest, 0.0f);
}

// The main job: the demo MIDI file through the product's bundle. Every note sounds above -40 dBFS
// just after it is struck, before and after the state restore (both halves of the plug-in finish
// their state handshake), and after the last event (the pedal lifted) the sound dies away.
TEST_F(HostToolTest, PlaysTheDemoThroughTheProduct)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    const std::string wav = mFolder + "/demo.wav";
    const testsupport::ProgramRun run = Run({BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, wav});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("plug-in: \"Brisquel 2\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("and restored;"), std::string::npos) << run.out;

    const WavContents contents = ReadWav(wav);
    ASSERT_EQ(contents.mRate, 48000);
    ASSERT_EQ(contents.mChannels, 2);
    EXPECT_EQ(contents.mFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    // Where the tool saved and restored the plug-in's state: "state: saved N bytes at S s ...".
    double stateSeconds = -1.0;
    const size_t stateLine = run.out.find("state: saved ");
    if (stateLine != std::string::npos)
        std::sscanf(run.out.c_str() + stateLine, "state: saved %*zu bytes at %lf s", &stateSeconds);
    EXPECT_GT(stateSeconds, 0.0) << run.out;

    const Norvane::Render::MidiFileContents midi = Norvane::Render::ReadMidiFile(BRISQUEL_DEMO_MIDI);
    const double fileEnd = static_cast<double>(contents.Frames()) / contents.mRate;
    int notes = 0;
    int notesAfterRestore = 0;
    for (const Norvane::Render::MidiFileEvent& event : midi.mEvents)
    {
        if ((event.mStatus & 0xF0) != 0x90 || event.mData2 == 0)
            continue;
        ++notes;
        if (event.mSeconds >= stateSeconds)
            ++notesAfterRestore;
        EXPECT_GT(LevelDb(contents, event.mSeconds + 0.01, event.mSeconds + 0.06), -40.0)
            << "note " << int(event.mData1) << " at " << event.mSeconds << " s (the state was restored at "
            << stateSeconds << " s)";
    }
    EXPECT_GT(notes, 0);
    EXPECT_GT(notesAfterRestore, 0);

    // After the last event: half-second windows never grow, and the end is far below the start.
    const double end = midi.mEndSeconds;
    ASSERT_GT(fileEnd, end + 2.0);
    double previous = LevelDb(contents, end, end + 0.5);
    const double atLastEvent = previous;
    for (double from = end + 0.5; from + 0.5 <= fileEnd; from += 0.5)
    {
        const double level = LevelDb(contents, from, from + 0.5);
        EXPECT_LE(level, previous + 1.0) << "at " << from << " s";
        previous = level;
    }
    EXPECT_LT(LevelDb(contents, fileEnd - 0.25, fileEnd), atLastEvent - 20.0);
}

// The two ways build machines run the tool: with no display at all and under a virtual X server.
TEST_F(HostToolTest, PlaysTheProductWithNoDisplayAndUnderXvfb)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    constexpr double kTail = 0.5;
    struct Case
    {
        const char* mHow;
        std::vector<std::string> mLauncher;
    };
    const Case cases[] = {
        {"no display", {}},
        {"xvfb-run -a", {BRISQUEL_XVFB_RUN, "-a"}},
    };
    const Norvane::Render::MidiFileContents midi = Norvane::Render::ReadMidiFile(BRISQUEL_DEMO_MIDI);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mHow);
        const std::string wav = mFolder + "/demo.wav";
        std::filesystem::remove(wav);
        const testsupport::ProgramRun run =
            Run({BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, wav, "--tail", std::to_string(kTail)}, c.mLauncher);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("plug-in: \"Brisquel 2\""), std::string::npos) << run.out;

        const WavContents contents = ReadWav(wav);
        EXPECT_EQ(contents.mRate, 48000);
        EXPECT_EQ(contents.mChannels, 2);
        EXPECT_EQ(static_cast<long long>(contents.Frames()), std::llround((midi.mEndSeconds + kTail) * 48000));
        // The demo's first notes are struck well above -30 dBFS.
        EXPECT_GT(LevelDb(contents, 0.0, 2.0), -30.0);
    }
}
