/*
 * Runs the render tool as a separate process, reads the WAV files it writes with libsndfile, and
 * judges them by exit code, level and sample difference. A test builds a command line with the
 * fixture's Path, passes it to RunTool, and loads the output with ReadWav only after the exit code
 * has been asserted. RmsDb then turns stretches of time into levels, and the MIDI parser tells at
 * which times notes should sound. The tool, the demo file and the preset folder are paths compiled
 * in through macros.
 */
#include "MidiFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace Norvane::Render;

namespace {

const std::string kTool = BRISQUEL_RENDER_TOOL;
const std::string kDemo = BRISQUEL_DEMO_MIDI;

// The zero defaults are what a file that could not be opened looks like, so a test has to assert
// the rate or the channel count before it relies on the samples.
struct Wav
{
    int mRate = 0;
    int mChannels = 0;
    int mFormat = 0;
    std::vector<float> mSamples; // interleaved
};

Wav ReadWav(const std::string& inPath)
{
    Wav wav;
    SF_INFO info{};
    SNDFILE* file = sf_open(inPath.c_str(), SFM_READ, &info);
    if (!file)
        return wav;
    wav.mRate = info.samplerate;
    wav.mChannels = info.channels;
    wav.mFormat = info.format;
    wav.mSamples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, wav.mSamples.data(), info.frames);
    sf_close(file);
    return wav;
}

// The level of a stretch of a stereo file, both channels together, in dBFS.
double RmsDb(const Wav& inWav, double inFrom, double inTo)
{
    // Two channels are assumed here, so the caller checks the channel count first. The times must
    // not be negative, since they are converted to an unsigned type.
    const size_t frames = inWav.mSamples.size() / 2;
    // Both ends are clamped to the file, so a stretch that reaches past the end is shortened, and
    // one that lies wholly beyond it becomes empty.
    const size_t first = std::min(frames, static_cast<size_t>(inFrom * inWav.mRate));
    const size_t last = std::min(frames, static_cast<size_t>(inTo * inWav.mRate));
    double sum = 0.0;
    // With interleaved samples, frame f sits at indices 2f and 2f + 1, so the range covers both
    // channels of every frame.
    for (size_t i = 2 * first; i < 2 * last; ++i)
        sum += static_cast<double>(inWav.mSamples[i]) * inWav.mSamples[i];
    const double rms = last > first ? std::sqrt(sum / (2.0 * (last - first))) : 0.0;
    // Silence and an empty stretch get a finite floor instead of the logarithm of zero, which
    // keeps comparisons and differences of levels usable. A steady 0.1 gives 20 * log10(0.1) = -20
    // dB.
    return rms > 0.0 ? 20.0 * std::log10(rms) : -400.0;
}

// The tool's path is quoted here, but paths inside the arguments have to be quoted by the caller,
// because the line goes through the shell. The tool's output is discarded. A result of -1 stands
// for a process that did not exit normally, and no test expects that value.
int RunTool(const std::string& inArguments)
{
    const int status = std::system(("\"" + kTool + "\" " + inArguments + " > /dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives each test an empty folder that is removed afterwards. The process id in its name keeps
// test processes running at the same time out of each other's files.
class RenderToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::temp_directory_path() / ("render_tool_tests_" + std::to_string(::getpid()));
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // With the error code argument a failed removal is reported there rather than thrown, so
        // cleaning up does not fail a test.
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::string Path(const std::string& inName) const { return (mFolder / inName).string(); }

    std::filesystem::path mFolder;
};

} // namespace

TEST_F(RenderToolTest, DemoFileSoundsWhileNotesPlayAndDecaysAfterTheLastNote)
{
    const std::string out = Path("demo.wav");
    ASSERT_EQ(RunTool("\"" + kDemo + "\" \"" + out + "\" --rate 48000 --block 512"), 0);
    const Wav wav = ReadWav(out);
    ASSERT_EQ(wav.mRate, 48000);
    ASSERT_EQ(wav.mChannels, 2);
    EXPECT_EQ(wav.mFormat, SF_FORMAT_WAV | SF_FORMAT_PCM_24);

    const MidiFileContents midi = ReadMidiFile(kDemo);
    double firstNote = -1.0, lastNoteOff = 0.0, lastEvent = 0.0;
    // The events come in time order, so the first note-on met is the earliest and the last
    // note-off met is the latest. Releases are recognised in both forms, status 0x80 and note-on
    // with velocity 0.
    for (const MidiFileEvent& event : midi.mEvents)
    {
        const bool noteOn = (event.mStatus & 0xF0) == 0x90 && event.mData2 > 0;
        const bool noteOff = (event.mStatus & 0xF0) == 0x80 || ((event.mStatus & 0xF0) == 0x90 && event.mData2 == 0);
        if (noteOn && firstNote < 0.0)
            firstNote = event.mSeconds;
        if (noteOff)
            lastNoteOff = event.mSeconds;
        lastEvent = std::max(lastEvent, event.mSeconds);
    }
    ASSERT_GE(firstNote, 0.0);
    // Samples are halved to frames before dividing by the rate: 96000 samples at 48000 Hz are 1 s.
    const double duration = static_cast<double>(wav.mSamples.size() / 2) / wav.mRate;
    ASSERT_GT(duration, lastEvent + 0.2) << "the tail is rendered";

    // While keys are down, every half second is above -40 dBFS.
    for (double t = firstNote; t + 0.5 <= lastNoteOff; t += 0.5)
        EXPECT_GT(RmsDb(wav, t, t + 0.5), -40.0) << "at " << t << " s";

    // The last event lets the final chord go: from there the sound only decays, down to silence.
    const double released = RmsDb(wav, lastEvent - 0.25, lastEvent);
    // The chord must still be audible just before its release, otherwise the decay below would be
    // measured against silence.
    EXPECT_GT(released, -60.0);
    double previous = released;
    for (double t = lastEvent; t + 0.1 <= duration; t += 0.1)
    {
        const double level = RmsDb(wav, t, t + 0.1);
        // Each tenth of a second may exceed the one before by up to 1 dB, which leaves room for
        // small level ripple between windows while still catching a note that starts again.
        EXPECT_LT(level, previous + 1.0) << "at " << t << " s";
        previous = level;
    }
    EXPECT_LT(RmsDb(wav, lastEvent + 0.3, lastEvent + 0.4), released - 30.0);
    EXPECT_LT(RmsDb(wav, duration - 0.1, duration), -80.0);
}

TEST_F(RenderToolTest, BadArgumentsAndInputsFailWithoutWritingAFile)
{
    const std::string out = Path("out.wav");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the tool runs.
    std::ofstream(Path("text.mid")) << "not a MIDI file";
    struct Case
    {
        std::string mArguments;
        int mExitCode;
    };
    // Exit code 2 goes with a command line that is wrong in itself: missing paths, a block of 0 or
    // 4097, a rate with a trailing letter, an unknown option, an option without its value. Exit
    // code 1 goes with a well-formed command whose input, preset or output path cannot be used.
    const std::vector<Case> cases = {
        {"", 2},
        {"\"" + kDemo + "\"", 2},
        {"\"" + kDemo + "\" \"" + out + "\" --block 0", 2},
        {"\"" + kDemo + "\" \"" + out + "\" --block 4097", 2},
        {"\"" + kDemo + "\" \"" + out + "\" --rate 48k", 2},
        {"\"" + kDemo + "\" \"" + out + "\" --loud", 2},
        {"\"" + Path("missing.mid") + "\" \"" + out + "\"", 1},
        {"\"" + Path("text.mid") + "\" \"" + out + "\"", 1},
        {"\"" + kDemo + "\" \"" + Path("no/such/folder/out.wav") + "\"", 1},
        {"\"" + kDemo + "\" \"" + out + "\" --preset", 2},
        {"\"" + kDemo + "\" \"" + out + "\" --preset \"" + Path("missing preset") + "\"", 1},
        {"\"" + kDemo + "\" \"" + out + "\" --preset \"" + Path("text.mid") + "\"", 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RunTool(c.mArguments), c.mExitCode) << c.mArguments;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.mArguments;
    }
    // Only the stray input file is there: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(mFolder), std::filesystem::directory_iterator()), 1);
}

TEST_F(RenderToolTest, BlockSizeDoesNotChangeTheSoundBeyondRounding)
{
    const std::string small = Path("small.wav");
    const std::string large = Path("large.wav");
    ASSERT_EQ(RunTool("\"" + kDemo + "\" \"" + small + "\" --rate 44100 --block 64"), 0);
    ASSERT_EQ(RunTool("\"" + kDemo + "\" \"" + large + "\" --rate 44100 --block 4096"), 0);
    const Wav a = ReadWav(small);
    const Wav b = ReadWav(large);
    ASSERT_EQ(a.mRate, 44100);
    // Events land on the same samples whatever the host block, so the first ten seconds agree.
    const size_t compared = std::min<size_t>(10 * 44100 * 2, std::min(a.mSamples.size(), b.mSamples.size()));
    // The largest single deviation is taken, not an average, so one misplaced event shows up even
    // if the rest agrees.
    double maxDifference = 0.0;
    for (size_t i = 0; i < compared; ++i)
        maxDifference = std::max(maxDifference, static_cast<double>(std::fabs(a.mSamples[i] - b.mSamples[i])));
    // 1e-4 is -80 dBFS, some 839 steps of a 24-bit sample, so rounding passes and a note shifted
    // by a sample at ordinary level would be far above it.
    EXPECT_LT(maxDifference, 1e-4);
}

// Every factory preset shipped with the product plays the demo audibly, and no two sound alike.
TEST_F(RenderToolTest, EveryFactoryPresetSoundsAndSoundsItsOwnWay)
{
    struct Render
    {
        std::string mName;
        Wav mWav;
    };
    std::vector<Render> renders;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(BRISQUEL_FACTORY_PRESETS))
    {
        // The folder also holds presets.featured.xml, which is not rendered as a preset.
        if (!entry.is_regular_file() || entry.path().filename() == "presets.featured.xml")
            continue;
        const std::string name = entry.path().filename().string();
        // Outputs are named by file name alone, so equal names in different subfolders share one
        // path. Each render is loaded into memory before the next one starts, so the comparison
        // still sees both.
        const std::string out = Path(name + ".wav");
        ASSERT_EQ(RunTool("\"" + kDemo + "\" \"" + out + "\" --preset \"" + entry.path().string() + "\""), 0) << name;
        renders.push_back({name, ReadWav(out)});
        // This reference is valid only until the next push_back, which may move the elements; it
        // is not kept beyond this pass.
        const Wav& wav = renders.back().mWav;
        ASSERT_EQ(wav.mChannels, 2) << name;
        EXPECT_GT(RmsDb(wav, 0.0, 8.0), -40.0) << name;
    }
    // Without a minimum, an empty folder would pass, since both loops would have nothing to check.
    ASSERT_GE(renders.size(), 8u);

    // Two renders differ when what separates them is at least a tenth of their level.
    for (size_t a = 0; a < renders.size(); ++a)
        for (size_t b = a + 1; b < renders.size(); ++b)
        {
            const std::vector<float>& x = renders[a].mWav.mSamples;
            const std::vector<float>& y = renders[b].mWav.mSamples;
            const size_t n = std::min(x.size(), y.size());
            double difference = 0.0, level = 0.0;
            for (size_t i = 0; i < n; ++i)
            {
                difference += (static_cast<double>(x[i]) - y[i]) * (static_cast<double>(x[i]) - y[i]);
                // The louder of the two samples counts, so the measure is the same whichever
                // render comes first.
                level += std::max(static_cast<double>(x[i]) * x[i], static_cast<double>(y[i]) * y[i]);
            }
            // Both sums are of squares, so a tenth in amplitude is 0.01 here. Samples of 0.5 and
            // 0.4 give 0.01 against 0.0025 and differ; 0.5 and 0.46 give 0.0016 and do not. Two
            // identical renders give 0 and fail.
            EXPECT_GT(difference, 0.01 * level) << renders[a].mName << " and " << renders[b].mName;
        }
}
