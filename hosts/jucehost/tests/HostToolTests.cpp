// Runs brisquel-host as a program: its refusals, a whole playback through the test host's fixture
// plug-in (a known output), and the demo MIDI file through the product's bundle, with no display
// and under a virtual X server.
#include "MidiFile.h"
#include "RunProgram.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <iterator>
#include <juce_graphics/juce_graphics.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& inPath)
{
    struct stat info;
    return ::stat(inPath.c_str(), &info) == 0;
}

struct WavContents;

class HostToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "brisquel_host_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }

    void TearDown() override
    {
        // A test may leave a read-only copy of the bundle behind.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(mFolder, ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(mFolder, ignored);
    }

    // Runs the tool, through a launcher when one is given, without a display.
    testsupport::ProgramRun Run(const std::vector<std::string>& inArguments,
                                const std::vector<std::string>& inLauncher = {}) const
    {
        std::vector<std::string> command = inLauncher;
        command.push_back(BRISQUEL_HOST_TOOL);
        command.insert(command.end(), inArguments.begin(), inArguments.end());
        return testsupport::RunProgram(command, mFolder);
    }

    // Plays the demo MIDI file through the product under Xvfb, over a fresh user folder, after the
    // clicks (fractions "x,y" of the editor) made in its editor; the editor's picture is written to
    // <folder>/<inTag>.png. Returns the rendered samples (none after a reported failure).
    std::vector<float> PlayAfterClicks(const std::string& inTag, const std::vector<std::string>& inClicks) const;
    // Runs the tool on a virtual X server of its own (for the editor's picture and gestures).
    testsupport::ProgramRun RunUnderXvfb(const std::vector<std::string>& inArguments) const
    {
        return Run(inArguments, {BRISQUEL_XVFB_RUN, "-a", "-s", "-screen 0 1600x1200x24 -noreset"});
    }
    // Plays the demo through the product under Xvfb, with a program-data folder of the run's own,
    // after the given gestures in its editor (brisquel-host's --editor-click and --editor-drag);
    // the editor's picture is copied to out/ under inPicture when that is not empty.
    WavContents PlayAfterEditorGestures(const std::string& inRun, const std::vector<std::string>& inGestures,
                                        const std::string& inPicture = "") const;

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

// Whether two renders differ by more than a tenth of their level (the sum of squared differences
// against the sum of the louder sample's squares).
bool RendersDiffer(const std::vector<float>& inA, const std::vector<float>& inB)
{
    const size_t n = std::min(inA.size(), inB.size());
    double difference = 0.0, level = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double a = inA[i], b = inB[i];
        difference += (a - b) * (a - b);
        level += std::max(a * a, b * b);
    }
    return difference > 0.01 * level;
}

// A point of the editor's layout of 1600 x 1040 as the fractions brisquel-host takes (every
// resolution scales the layout).
std::string EditorPoint(double inX, double inY)
{
    return std::to_string(inX / 1600) + "," + std::to_string(inY / 1040);
}

} // namespace

WavContents HostToolTest::PlayAfterEditorGestures(const std::string& inRun, const std::vector<std::string>& inGestures,
                                                  const std::string& inPicture) const
{
    namespace fs = std::filesystem;
    const fs::path programData = fs::path(mFolder) / ("pd-" + inRun);
    const std::string wav = mFolder + "/demo-" + inRun + ".wav";
    const std::string png = mFolder + "/editor-" + inRun + ".png";
    std::vector<std::string> arguments = {BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, wav, "--tail", "0",
                                          "--editor-screenshot", png};
    arguments.insert(arguments.end(), inGestures.begin(), inGestures.end());
    const testsupport::ProgramRun run =
        Run(arguments, {"env", "NORVANE_PROGRAM_DATA=" + programData.string(), BRISQUEL_XVFB_RUN, "-a", "-s",
                        "-screen 0 1600x1200x24 -noreset"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    if (!inPicture.empty())
    {
        std::error_code ignored;
        fs::create_directories(BRISQUEL_PICTURES_DIR, ignored);
        fs::copy_file(png, fs::path(BRISQUEL_PICTURES_DIR) / inPicture, fs::copy_options::overwrite_existing, ignored);
    }
    return ReadWav(wav);
}

// The demo played after clicks (fractions "x,y" of the editor) in the editor; the rendered samples.
std::vector<float> HostToolTest::PlayAfterClicks(const std::string& inTag, const std::vector<std::string>& inClicks) const
{
    std::vector<std::string> gestures;
    for (const std::string& click : inClicks)
        gestures.insert(gestures.end(), {"--editor-click", click});
    const WavContents contents = PlayAfterEditorGestures(inTag, gestures);
    EXPECT_GT(contents.Frames(), 0u);
    EXPECT_GT(LevelDb(contents, 0.0, static_cast<double>(contents.Frames()) / std::max(contents.mRate, 1)), -40.0);
    return contents.mSamples;
}

namespace {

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
             "--tail", "0.25", "--list-parameters"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("plug-in: \"Testhost Fixture\" by \"Norvane\""), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("parameters: 2 ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("index\tname\tunit\tdefault\tcurrent\n"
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
    // The parameters are counted on one line, not listed (that takes --list-parameters).
    EXPECT_NE(run.out.find(" hidden, 2080 MIDI-CC helpers)\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("index\tname"), std::string::npos);
    EXPECT_LT(std::count(run.out.begin(), run.out.end(), '\n'), 10) << run.out;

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

namespace {


// Takes the write permission from everything under a folder, the folder included.
void RemoveWritePermission(const std::filesystem::path& inFolder)
{
    namespace fs = std::filesystem;
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    for (const auto& entry : fs::recursive_directory_iterator(inFolder))
        fs::permissions(entry.path(), write, fs::perm_options::remove);
    fs::permissions(inFolder, write, fs::perm_options::remove);
}

// The product as a package installs it, for a user of it: the bundle installed for all users (cmake
// --install into <folder>/usr) with no write permission, the user's fresh home with no folder of the
// plug-in yet, the tool and the demo MIDI file where that user reaches them, and what runs a program
// as that user with that home (the user "nobody" when the tests run as root, who may write anywhere).
struct ReadOnlyInstall
{
    std::filesystem::path mBundle;
    std::filesystem::path mHome;
    std::filesystem::path mTool;
    std::filesystem::path mMidi;
    bool mAsNobody = false;
    // The command's start; the program and its arguments follow.
    std::vector<std::string> mAsUser;
};

// Makes the install under inFolder; skips the test without a product bundle, or when running as root
// with no ordinary user to drop to.
void MakeReadOnlyInstall(const std::string& inFolder, ReadOnlyInstall& outInstall)
{
    namespace fs = std::filesystem;
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    outInstall.mAsNobody = ::geteuid() == 0;
    const std::vector<std::string> dropToNobody = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    if (outInstall.mAsNobody)
    {
        std::vector<std::string> probe = dropToNobody;
        probe.push_back("true");
        if (testsupport::RunProgram(probe, inFolder).exitCode != 0)
            GTEST_SKIP() << "running as root and setpriv cannot drop to the user nobody: no ordinary user to test with";
    }

    const fs::path prefix = fs::path(inFolder) / "usr";
    const testsupport::ProgramRun install = testsupport::RunProgram(
        {BRISQUEL_CMAKE_COMMAND, "--install", BRISQUEL_BUILD_DIR, "--component", "vst3-system", "--prefix",
         prefix.string()},
        inFolder);
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    outInstall.mBundle = prefix / "lib" / "vst3" / "Brisquel 2.vst3";
    ASSERT_TRUE(fs::is_regular_file(outInstall.mBundle / "Contents" / "x86_64-linux" / "Brisquel 2.so"));
    // Only what the bundle ships, whatever else lies in the build tree's copy.
    std::vector<std::string> shipped;
    for (const auto& entry : fs::directory_iterator(outInstall.mBundle / "Contents"))
        shipped.push_back(entry.path().filename().string());
    std::sort(shipped.begin(), shipped.end());
    ASSERT_EQ(shipped, (std::vector<std::string>{"Resources", "x86_64-linux"}));
    RemoveWritePermission(outInstall.mBundle);

    outInstall.mHome = fs::path(inFolder) / "home";
    fs::create_directories(outInstall.mHome);
    outInstall.mTool = fs::path(inFolder) / "brisquel-host";
    outInstall.mMidi = fs::path(inFolder) / "demo.mid";
    fs::copy_file(BRISQUEL_HOST_TOOL, outInstall.mTool);
    fs::copy_file(BRISQUEL_DEMO_MIDI, outInstall.mMidi);
    fs::permissions(inFolder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(outInstall.mMidi, fs::perms::others_read, fs::perm_options::add);
    if (outInstall.mAsNobody)
        ASSERT_EQ(::chown(outInstall.mHome.c_str(), 65534, 65534), 0);

    outInstall.mAsUser = outInstall.mAsNobody ? dropToNobody : std::vector<std::string>{};
    const std::vector<std::string> environment = {"env", "-u", "NORVANE_PROGRAM_DATA", "-u", "XDG_DATA_HOME", "-u",
                                                  "XDG_RUNTIME_DIR", "HOME=" + outInstall.mHome.string()};
    outInstall.mAsUser.insert(outInstall.mAsUser.end(), environment.begin(), environment.end());
}

// The user's folder of the plug-in under a home.
std::filesystem::path UserFolder(const std::filesystem::path& inHome)
{
    return inHome / ".local" / "share" / "Norvane" / "Brisquel 2";
}

// Every file under a folder, relative to it, with its bytes.
std::map<std::string, std::string> TreeContents(const std::filesystem::path& inFolder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder))
        contents[std::filesystem::relative(entry.path(), inFolder).string()] =
            entry.is_regular_file() ? testsupport::ReadFile(entry.path()) : std::string();
    return contents;
}

} // namespace

// As a package installs it: the bundle installed for all users, with no write permission, run by an
// ordinary user whose home holds no folder of the plug-in yet. Both halves initialise, the demo
// plays, what the plug-in keeps goes to that user's folder, and nothing appears in the bundle.
TEST_F(HostToolTest, PlaysFromAReadOnlySystemWideInstallForAUserWithoutAUserFolder)
{
    namespace fs = std::filesystem;
    ReadOnlyInstall install;
    MakeReadOnlyInstall(mFolder, install);
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::vector<std::string> bundleBefore = testsupport::ListTree(install.mBundle);

    std::vector<std::string> command = install.mAsUser;
    const fs::path wav = install.mHome / "demo.wav";
    command.insert(command.end(), {install.mTool.string(), install.mBundle.string(), install.mMidi.string(),
                                   wav.string(), "--tail", "0.5"});
    const testsupport::ProgramRun run = testsupport::RunProgram(command, mFolder);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("plug-in: \"Brisquel 2\""), std::string::npos) << run.out;
    // The parameters come from the edit controller: it initialised.
    EXPECT_NE(run.out.find(" 2080 MIDI-CC helpers)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("and restored;"), std::string::npos) << run.out;
    const WavContents contents = ReadWav(wav.string());
    EXPECT_GT(LevelDb(contents, 0.0, 2.0), -30.0);

    // The preferences the controller saves at terminate, in the user's own folder.
    const fs::path preferences = UserFolder(install.mHome) / "tmp" / "plugin.pref.xml";
    EXPECT_TRUE(fs::is_regular_file(preferences)) << run.err;
    struct stat info{};
    if (install.mAsNobody && ::stat(preferences.c_str(), &info) == 0)
        EXPECT_EQ(info.st_uid, 65534u);

    EXPECT_EQ(testsupport::ListTree(install.mBundle), bundleBefore);
}

// Under Xvfb, on that read-only install, as a user would with the mouse and the keyboard: the preset
// bar's settings menu opens with a click; Down passes over "Save Preset" (greyed: the loaded preset
// is a factory one) to "Save Preset As...", Return opens the save popup, which offers the "User" bank
// with the focus on the name; Ctrl+A and a typed name replace the factory preset's name, and Return
// saves. The preset file appears in the user's fresh folder under that bank, with the typed name,
// and the bundle is byte for byte what it was.
TEST_F(HostToolTest, SaveAsOnThePresetBarWritesUnderTheUserFolderAndNothingIntoTheBundle)
{
    namespace fs = std::filesystem;
    ReadOnlyInstall install;
    MakeReadOnlyInstall(mFolder, install);
    if (HasFatalFailure() || IsSkipped())
        return;
    const std::map<std::string, std::string> bundleBefore = TreeContents(install.mBundle);

    // In the editor's layout of 1600 x 1040: the preset bar at (810, 62) 260 x 44, its settings
    // button 31 wide from x 229 of the bar.
    const std::string settings = std::to_string((810.0 + 244) / 1600) + "," + std::to_string(84.0 / 1040);
    const char* const kName = "Night Study";
    std::vector<std::string> command = install.mAsUser;
    command.insert(command.end(),
                   {BRISQUEL_XVFB_RUN, "-a", "-s", "-screen 0 1600x1200x24 -noreset", install.mTool.string(),
                    install.mBundle.string(), install.mMidi.string(), (install.mHome / "demo.wav").string(), "--tail",
                    "0", "--editor-screenshot", (install.mHome / "editor.png").string(), "--editor-click", settings,
                    "--editor-key", "down", "--editor-key", "return", "--editor-key", "ctrl+a", "--editor-type", kName,
                    "--editor-key", "return"});
    const testsupport::ProgramRun run = testsupport::RunProgram(command, mFolder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    std::vector<fs::path> saved;
    for (const auto& entry : fs::recursive_directory_iterator(install.mHome))
        if (entry.path().filename().string().rfind(kName, 0) == 0)
            saved.push_back(entry.path());
    ASSERT_EQ(saved.size(), 1u) << run.out << run.err;
    const fs::path& file = saved.front();
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    const std::string relative = fs::relative(file, UserFolder(install.mHome)).string();
    EXPECT_EQ(relative.rfind("..", 0), std::string::npos) << file;
    EXPECT_NE(relative.find("/User/"), std::string::npos) << file;
    const std::string text = testsupport::ReadFile(file);
    EXPECT_EQ(text.rfind("22 serialization::archive 10 ", 0), 0u) << text.substr(0, 80);
    // The typed name replaced the factory preset's, which the file keeps as its origin.
    EXPECT_NE(text.find(" 11 Night Study 4 User "), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find(" 18 OriginalPresetName 13 Concert Grand "), std::string::npos) << text.substr(0, 400);

    EXPECT_EQ(TreeContents(install.mBundle), bundleBefore);
}

namespace {

// A standard MIDI file of format 0 (480 ticks a beat at 120 beats a minute: 960 ticks a second)
// with the events given as (seconds, status, data 1, data 2), in time order.
void WriteMidiFile(const std::string& inPath, const std::vector<Norvane::Render::MidiFileEvent>& inEvents)
{
    std::vector<uint8_t> track;
    long previous = 0;
    for (const Norvane::Render::MidiFileEvent& event : inEvents)
    {
        const long tick = std::lround(event.mSeconds * 960.0);
        unsigned long delta = static_cast<unsigned long>(tick - previous);
        previous = tick;
        uint8_t bytes[4];
        int count = 0;
        bytes[count++] = delta & 0x7F;
        while ((delta >>= 7) != 0)
            bytes[count++] = static_cast<uint8_t>(0x80 | (delta & 0x7F));
        while (count > 0)
            track.push_back(bytes[--count]);
        track.insert(track.end(), {event.mStatus, event.mData1, event.mData2});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
    const auto size = static_cast<uint32_t>(track.size());
    file.insert(file.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                             static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    file.insert(file.end(), track.begin(), track.end());
    std::ofstream(inPath, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<std::streamsize>(file.size()));
}

// The brightness of a window of the left channel: the energy of its first difference over its own.
double Brightness(const WavContents& inWav, double inFrom, double inTo)
{
    const auto first = static_cast<size_t>(inFrom * inWav.mRate);
    const auto last = std::min(inWav.Frames(), static_cast<size_t>(inTo * inWav.mRate));
    double signal = 0.0;
    double difference = 0.0;
    for (size_t frame = first + 1; frame < last; ++frame)
    {
        const double now = inWav.mSamples[frame * inWav.mChannels];
        const double before = inWav.mSamples[(frame - 1) * inWav.mChannels];
        signal += now * now;
        difference += (now - before) * (now - before);
    }
    return signal > 0.0 ? difference / signal : -1.0;
}

} // namespace

// A DAW sends a MIDI file's controllers through the plug-in's VST3 MIDI mapping: with controller 74
// assigned to "Tone" in the user's MIDI configs, a sweep of it from 0 to 127 makes each of the same
// notes struck along the way brighter than the one before; without --send-cc every note sounds the same.
TEST_F(HostToolTest, AControllerSweepOnAnAssignedControllerChangesTheSound)
{
    namespace fs = std::filesystem;
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    const fs::path programData = fs::path(mFolder) / "pd";
    const fs::path userMidi = programData / "Norvane" / "Brisquel 2" / "tmp" / "plugin.prefmidi.xml";
    fs::create_directories(userMidi.parent_path());
    fs::create_directories(programData / "Norvane" / "Presets");
    // "Tone" is the second host parameter (identifier 1).
    std::ofstream(userMidi) << R"(<?xml version="1.0" encoding="utf-8"?><rootnode><defaultmidiconfig name="Keys"/>)"
                            << R"(<midiconfig name="Keys"><assignment controller="74" channel="0" paramid="1"/>)"
                            << R"(</midiconfig></rootnode>)";

    constexpr int kNotes = 4;
    std::vector<Norvane::Render::MidiFileEvent> events;
    // Every 0.1 s the controller moves up a step (0 to 127 in 3 s); a note is struck each second
    // just after the controller's step and let go half a second later.
    for (int step = 0; step <= 30; ++step)
    {
        const double at = 0.1 * step;
        events.push_back({at, 0xB0, 74, static_cast<uint8_t>(step * 127 / 30)});
        if (step % 10 == 0 && step / 10 < kNotes)
            events.push_back({at, 0x90, 60, 100});
        if (step % 10 == 5 && step / 10 < kNotes)
            events.push_back({at, 0x80, 60, 0});
    }
    const std::string midi = mFolder + "/sweep.mid";
    WriteMidiFile(midi, events);

    const std::vector<std::string> launcher = {"env", "NORVANE_PROGRAM_DATA=" + programData.string()};
    std::vector<double> brightness[2];
    for (int sendControllers = 0; sendControllers < 2; ++sendControllers)
    {
        const std::string wav = mFolder + "/sweep.wav";
        std::filesystem::remove(wav);
        std::vector<std::string> arguments = {BRISQUEL_PRODUCT_BUNDLE, midi, wav, "--tail", "0.5"};
        if (sendControllers)
            arguments.push_back("--send-cc");
        const testsupport::ProgramRun run = Run(arguments, launcher);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const WavContents contents = ReadWav(wav);
        ASSERT_EQ(contents.mRate, 48000);
        for (int note = 0; note < kNotes; ++note)
        {
            const double strike = note * 1.0;
            brightness[sendControllers].push_back(Brightness(contents, strike + 0.01, strike + 0.09));
            ASSERT_GT(brightness[sendControllers].back(), 0.0) << "note " << note;
        }
    }
    for (int note = 1; note < kNotes; ++note)
    {
        SCOPED_TRACE(note);
        EXPECT_NEAR(brightness[0][note], brightness[0][0], brightness[0][0] * 0.02);
        EXPECT_GT(brightness[1][note], brightness[1][note - 1] * 1.05);
    }
    EXPECT_GT(brightness[1][kNotes - 1], brightness[1][0] * 1.5);
}

// Under Xvfb the host opens the plug-in's editor and writes its picture, then plays; a GUI file that
// does not build (an unknown widget, constants that include themselves) gives the editor's error
// screen, and the host goes on playing.
TEST_F(HostToolTest, OpensTheEditorUnderXvfbAndKeepsPlayingWithABrokenGuiFile)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    namespace fs = std::filesystem;
    // A copy of the product whose GUI file is replaced; inFiles are written beside it.
    const auto brokenCopy = [this](const std::string& inName, const std::string& inGui,
                                   const std::vector<std::pair<std::string, std::string>>& inFiles) {
        const std::string copy = mFolder + "/" + inName + "/Brisquel 2.vst3";
        fs::create_directories(fs::path(copy).parent_path());
        fs::copy(BRISQUEL_PRODUCT_BUNDLE, copy, fs::copy_options::recursive);
        std::ofstream(copy + "/Contents/Resources/Brisquel 2_gui.xml", std::ios::trunc) << inGui;
        for (const auto& [file, text] : inFiles)
            std::ofstream(copy + "/Contents/Resources/" + file, std::ios::trunc) << text;
        return copy;
    };
    const std::string broken =
        brokenCopy("broken",
                   "<rootnode><components><no-such-widget title=\"Nothing\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" />"
                   "</components></rootnode>",
                   {});
    const char* const loop = "<rootnode><constants><xmlfile filename=\"gui_xml/constants-loop.xml\" /></constants>";
    const std::string looping =
        brokenCopy("looping",
                   std::string(loop) + "<components><label title=\"L\" x=\"0\" y=\"0\" w=\"10\" h=\"10\" /></components></rootnode>",
                   {{"gui_xml/constants-loop.xml", std::string(loop) + "</rootnode>"}});
    for (const std::string& bundle : {std::string(BRISQUEL_PRODUCT_BUNDLE), broken, looping})
    {
        SCOPED_TRACE(bundle);
        const std::string wav = mFolder + "/demo.wav";
        const std::string png = mFolder + "/editor.png";
        fs::remove(wav);
        fs::remove(png);
        // A program-data folder of the run's own: an editor size another test's run kept there
        // would open the editor at that size.
        const std::string programData = mFolder + "/pd-" + fs::path(bundle).parent_path().filename().string();
        const testsupport::ProgramRun run = Run({bundle, BRISQUEL_DEMO_MIDI, wav, "--tail", "0", "--editor-screenshot", png},
                                                {"env", "NORVANE_PROGRAM_DATA=" + programData, BRISQUEL_XVFB_RUN, "-a",
                                                 "-s", "-screen 0 1600x1200x24 -noreset"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("editor: "), std::string::npos) << run.out;
        if (bundle == BRISQUEL_PRODUCT_BUNDLE)
        {
            // The demo's own editor comes up at one of its resolutions, not as a bare placeholder.
            const bool atAResolution = run.out.find("editor: 800 x 520,") != std::string::npos ||
                                       run.out.find("editor: 1000 x 650,") != std::string::npos ||
                                       run.out.find("editor: 1200 x 780,") != std::string::npos ||
                                       run.out.find("editor: 1600 x 1040,") != std::string::npos;
            EXPECT_TRUE(atAResolution) << run.out;
        }
        ASSERT_GT(fs::exists(png) ? fs::file_size(png) : 0u, 0u);
        if (bundle == BRISQUEL_PRODUCT_BUNDLE)
        {
            // The picture shows the demo's panel, not a blank window: a good share of it is neither
            // black nor one colour.
            const juce::Image picture = juce::ImageFileFormat::loadFrom(juce::File(png));
            ASSERT_TRUE(picture.isValid()) << png;
            const juce::Colour corner = picture.getPixelAt(0, 0);
            int samples = 0;
            int black = 0;
            int otherThanCorner = 0;
            for (int y = 0; y < picture.getHeight(); y += 4)
                for (int x = 0; x < picture.getWidth(); x += 4, ++samples)
                {
                    const juce::Colour pixel = picture.getPixelAt(x, y);
                    black += (pixel.getARGB() & 0xffffffu) == 0 ? 1 : 0;
                    otherThanCorner += pixel != corner ? 1 : 0;
                }
            EXPECT_LT(black, samples / 2) << png;
            EXPECT_GT(otherThanCorner, samples / 10) << png;
        }
        EXPECT_GT(ReadWav(wav).Frames(), 0u);
    }
}

// A picture that cannot be written whole (here: a file size limit, as a full disk would) is no
// success, and the picture an earlier run wrote stays as it was.
TEST_F(HostToolTest, AnEditorPictureThatCannotBeWrittenKeepsTheEarlierOne)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    namespace fs = std::filesystem;
    const std::string png = mFolder + "/editor.png";
    const std::string earlier(1000, 'p');
    std::ofstream(png, std::ios::binary) << earlier;
    const std::string programData = mFolder + "/pd-limited";
    // 40 KB: the picture is larger; the signal the limit raises is ignored, so the write fails.
    const testsupport::ProgramRun run =
        Run({BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, mFolder + "/demo.wav", "--tail", "0", "--editor-screenshot", png},
            {"env", "NORVANE_PROGRAM_DATA=" + programData, BRISQUEL_XVFB_RUN, "-a", "-s",
             "-screen 0 1600x1200x24 -noreset", "sh", "-c", "ulimit -f 40; trap '' XFSZ; exec \"$0\" \"$@\""});
    EXPECT_NE(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("written to"), std::string::npos) << run.out;
    EXPECT_NE((run.out + run.err).find("cannot write " + png), std::string::npos) << run.out << run.err;
    std::ifstream kept(png, std::ios::binary);
    const std::string now((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(now == earlier) << "the earlier picture became " << now.size() << " other bytes";
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(mFolder))
        if (entry.path().filename().string().find("editor") != std::string::npos && entry.path() != png)
            leftovers.push_back(entry.path().string());
    EXPECT_TRUE(leftovers.empty()) << ::testing::PrintToString(leftovers);
}

// Under Xvfb, a press and drag on the demo editor's "Volume" bar, made with the X server's test
// extension as a user's mouse would make it, turns the piano down: the edit goes from the editor
// through the host to the engine, and what the host then plays is quieter than without the drag.
TEST_F(HostToolTest, ADragOnTheVolumeBarLowersTheRenderedLevel)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    namespace fs = std::filesystem;
    // In the editor's layout of 1600 x 1040 (every resolution scales it) the bar spans x 72 to 264
    // at y 246 to 286. The press near its left end moves the fader's cap there at once; the drag
    // takes it further left, still on the bar.
    const std::string volumeDragDown = std::to_string(100.0 / 1600) + "," + std::to_string(266.0 / 1040) + "," +
                                       std::to_string(84.0 / 1600) + "," + std::to_string(266.0 / 1040);
    double levels[2] = {0.0, 0.0};
    for (int dragged = 0; dragged < 2; ++dragged)
    {
        SCOPED_TRACE(dragged ? "dragged" : "untouched");
        const std::string wav = mFolder + "/demo" + std::to_string(dragged) + ".wav";
        const std::string png = mFolder + "/editor" + std::to_string(dragged) + ".png";
        std::vector<std::string> arguments = {BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, wav, "--tail", "0",
                                              "--editor-screenshot", png};
        if (dragged)
            arguments.insert(arguments.end(), {"--editor-drag", volumeDragDown});
        const testsupport::ProgramRun run =
            RunUnderXvfb(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const WavContents contents = ReadWav(wav);
        ASSERT_GT(contents.Frames(), 0u);
        levels[dragged] = LevelDb(contents, 0.0, static_cast<double>(contents.Frames()) / contents.mRate);
    }
    EXPECT_LT(levels[1], levels[0] - 6.0) << "untouched " << levels[0] << " dB, dragged " << levels[1] << " dB";
}

// Under Xvfb, as a user would: ADSR in the editor's header opens the envelope page, and a drag of
// the attack handle to the right lengthens the piano's onset, so that the demo plays far softer
// than with the handle untouched. The page's picture goes to out/envelope-page.png.
TEST_F(HostToolTest, DraggingTheAttackHandleOfTheEnvelopePageSlowsTheRenderedAttack)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    // In the editor's layout: ADSR at (492, 12) 80 x 44 in the header; the envelope at (112, 228),
    // 900 x 520. At the default attack its handle sits on the envelope's left edge, its centre 32 to
    // 64 pixels below the top (the handles keep their loading size, 64 pixels).
    const std::string adsr = EditorPoint(532, 34);
    const std::string attackDrag = EditorPoint(120, 276) + "," + EditorPoint(342, 276);
    double levels[2] = {0.0, 0.0};
    for (int dragged = 0; dragged < 2; ++dragged)
    {
        SCOPED_TRACE(dragged ? "dragged" : "untouched");
        std::vector<std::string> gestures = {"--editor-click", adsr};
        if (dragged)
            gestures.insert(gestures.end(), {"--editor-drag", attackDrag});
        const WavContents contents = PlayAfterEditorGestures(dragged ? "dragged" : "untouched", gestures,
                                                             dragged ? "envelope-page.png" : "");
        ASSERT_GT(contents.Frames(), 0u);
        levels[dragged] = LevelDb(contents, 0.0, static_cast<double>(contents.Frames()) / contents.mRate);
    }
    EXPECT_LT(levels[1], levels[0] - 3.0) << "untouched " << levels[0] << " dB, dragged " << levels[1] << " dB";
}

// Under Xvfb, as a user would: the key range's low end, dragged on the keybed's range selector from
// note 2 to note 60, silences the key played below it, while a key inside the range still sounds;
// untouched, the default range lets both keys play.
TEST_F(HostToolTest, KeysOutsideTheKeyRangeSetOnTheKeybedAreSilent)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    // The selector in the editor's layout of 1600 x 1040, right of its caption: (192, 846) 1368 x 30,
    // the 75 white keys of notes 0 to 127 about 18.24 pixels wide each; D (note 2) is the second
    // white key, C4 (note 60) the 36th.
    const double whiteKey = 1368.0 / 75.0;
    const auto keyX = [&](int inWhiteIndex) { return (192.0 + (inWhiteIndex + 0.5) * whiteKey) / 1600.0; };
    const std::string lowEndToNote60 = std::to_string(keyX(1)) + "," + std::to_string(868.0 / 1040) + "," +
                                       std::to_string(keyX(35)) + "," + std::to_string(868.0 / 1040);
    const std::string midi = mFolder + "/range.mid";
    WriteMidiFile(midi, {{0.0, 0x90, 48, 100}, {0.5, 0x80, 48, 0}, {1.5, 0x90, 72, 100}, {2.0, 0x80, 72, 0}});
    for (int dragged = 0; dragged < 2; ++dragged)
    {
        SCOPED_TRACE(dragged ? "range from note 60" : "default range");
        const std::string wav = mFolder + "/range" + std::to_string(dragged) + ".wav";
        const std::string png = mFolder + "/editor" + std::to_string(dragged) + ".png";
        std::vector<std::string> arguments = {BRISQUEL_PRODUCT_BUNDLE, midi, wav, "--tail", "0.5",
                                              "--editor-screenshot", png};
        if (dragged)
            arguments.insert(arguments.end(), {"--editor-drag", lowEndToNote60});
        const testsupport::ProgramRun run =
            RunUnderXvfb(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const WavContents contents = ReadWav(wav);
        ASSERT_GT(contents.Frames(), 0u);
        const double below = LevelDb(contents, 0.0, 1.4);
        const double inside = LevelDb(contents, 1.5, 2.0);
        EXPECT_GT(inside, -50.0);
        if (dragged)
            EXPECT_LT(below, -120.0) << "note 48 at " << below << " dB";
        else
            EXPECT_GT(below, -50.0);
    }
}

// Under Xvfb, as a user would: BROWSE in the editor's header opens the browser page over a fresh
// user folder, a click on the second row of the result list (the second featured factory preset)
// loads that preset, and what the host then plays differs from the first run, which left the
// default preset in place. The page's picture goes to out/browser-page.png.
TEST_F(HostToolTest, APresetClickedOnTheBrowserPageChangesTheRenderedSound)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    // In the editor's layout of 1600 x 1040: BROWSE at (1076, 62) 84 x 44 in the header; the
    // result list's rows, 40 high, start at y 360 below the page's top at 128, names from x 368.
    const std::string browse = EditorPoint(1118, 84);
    const std::string secondRow = EditorPoint(520, 360 + 40 + 20);
    std::vector<float> played[2];
    for (int clicked = 0; clicked < 2; ++clicked)
    {
        SCOPED_TRACE(clicked ? "clicked" : "untouched");
        std::vector<std::string> gestures = {"--editor-click", browse};
        if (clicked)
            gestures.insert(gestures.end(), {"--editor-click", secondRow});
        const WavContents contents = PlayAfterEditorGestures(clicked ? "clicked" : "untouched", gestures,
                                                             clicked ? "browser-page.png" : "");
        ASSERT_GT(contents.Frames(), 0u);
        EXPECT_GT(LevelDb(contents, 0.0, static_cast<double>(contents.Frames()) / contents.mRate), -40.0);
        played[clicked] = contents.mSamples;
    }
    EXPECT_TRUE(RendersDiffer(played[0], played[1])) << "the clicked preset did not reach the sound";
}

// Under Xvfb, as a user would: a click on the preset bar's next button in the editor's header steps
// to the next preset of the browser's results over a fresh user folder; the preset loads once the
// clicks stop, and what the host then plays differs from the run that left the preset in place.
TEST_F(HostToolTest, NextOnThePresetBarChangesTheRenderedSound)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    // In the editor's layout of 1600 x 1040: the preset bar at (810, 62) 260 x 44, its next button
    // 28 wide from x 198 of the bar.
    const std::string next = std::to_string((810.0 + 212) / 1600) + "," + std::to_string(84.0 / 1040);
    const std::vector<float> untouched = PlayAfterClicks("untouched", {});
    const std::vector<float> stepped = PlayAfterClicks("next", {next});
    EXPECT_TRUE(RendersDiffer(untouched, stepped)) << "the next preset did not reach the sound";
}

// Under Xvfb, as a user would: EQ on the bass tile opens the equaliser page, and its next-preset
// button loads the EQ's second factory preset from the bundle ("AM Radio": bass and treble cut by
// 12 dB), so that what the host then plays differs from the run that only opened the page. The page's
// picture goes to out/eq-page.png.
TEST_F(HostToolTest, AFactoryEqPresetChangesTheRenderedSound)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    // In the editor's layout of 1600 x 1040: EQ at (1250, 382) 52 x 26 on the bass tile; the page's
    // panel at (80, 140) with its next-preset button at (936, 24) 40 x 40 in it.
    const std::string eq = EditorPoint(1276, 395);
    const std::string next = EditorPoint(80 + 936 + 20, 140 + 24 + 20);
    std::vector<float> played[2];
    for (int stepped = 0; stepped < 2; ++stepped)
    {
        SCOPED_TRACE(stepped ? "stepped" : "untouched");
        std::vector<std::string> gestures = {"--editor-click", eq};
        if (stepped)
            gestures.insert(gestures.end(), {"--editor-click", next});
        const WavContents contents = PlayAfterEditorGestures(stepped ? "eq-stepped" : "eq-untouched", gestures,
                                                             stepped ? "eq-page.png" : "");
        ASSERT_GT(contents.Frames(), 0u);
        EXPECT_GT(LevelDb(contents, 0.0, static_cast<double>(contents.Frames()) / contents.mRate), -40.0);
        played[stepped] = contents.mSamples;
    }
    EXPECT_TRUE(RendersDiffer(played[0], played[1])) << "the EQ preset did not reach the sound";
}

// Under Xvfb: a user folder holding two playlists of factory presets (their copies and the playlist
// file, as the editor writes them); BROWSE opens the browser page and PLAYLISTS unfolds the playlists
// panel, which shows both playlists with their numbered songs. The picture goes to
// out/browser-playlists.png.
TEST_F(HostToolTest, TheBrowserPageShowsThePlaylists)
{
    if (!Exists(BRISQUEL_PRODUCT_BUNDLE))
        GTEST_SKIP() << "no product bundle at " << BRISQUEL_PRODUCT_BUNDLE;
    namespace fs = std::filesystem;
    const fs::path factory = fs::path(BRISQUEL_DEMO_MIDI).parent_path() / "presets" / "Brisquel 2" / "Factory";
    const fs::path playlists = fs::path(mFolder) / "pd" / "Norvane" / "Brisquel 2" / "User" / "Playlist";
    struct Song
    {
        const char* mPack;
        const char* mName;
    };
    const std::vector<std::pair<std::string, std::vector<Song>>> sets = {
        {"Evening Set", {{"Factory", "Concert Grand"}, {"Factory", "Dark Ballad"}, {"Stage", "Warm Keys"}}},
        {"Jazz Club", {{"Factory", "Honky-Tonk"}, {"Stage", "Tine Stage"}}},
    };
    std::string file = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n";
    int copy = 0;
    for (size_t index = 0; index < sets.size(); ++index)
    {
        file += "<playlist index=\"" + std::to_string(index) + "\" name=\"" + sets[index].first + "\">\n";
        for (size_t slot = 0; slot < sets[index].second.size(); ++slot)
        {
            const Song& song = sets[index].second[slot];
            char folder[16];
            std::snprintf(folder, sizeof(folder), "%010x", ++copy);
            const fs::path relative = fs::path(folder) / "User" / song.mPack / song.mName;
            fs::create_directories((playlists / sets[index].first / relative).parent_path());
            fs::copy_file(factory / song.mPack / song.mName, playlists / sets[index].first / relative);
            file += std::string("<preset name=\"") + song.mName + "\" path=\"" + relative.string() + "\" index=\"" +
                    std::to_string(slot) + "\"/>\n";
        }
        file += "</playlist>\n";
    }
    file += "<info current_index=\"-1\"/>\n</rootnode>\n";
    std::ofstream(playlists / "plugin.concert.xml") << file;

    // BROWSE at (1118, 84); PLAYLISTS in the filter column at x 40 to 328, y 780 to 812.
    const auto fraction = [](double inX, double inY) {
        return std::to_string(inX / 1600) + "," + std::to_string(inY / 1040);
    };
    const std::string wav = mFolder + "/playlists.wav";
    const std::string png = mFolder + "/playlists.png";
    const std::vector<std::string> arguments = {BRISQUEL_PRODUCT_BUNDLE, BRISQUEL_DEMO_MIDI, wav, "--tail", "0",
                                                "--editor-screenshot", png, "--editor-click", fraction(1118, 84),
                                                "--editor-click", fraction(140, 796)};
    const testsupport::ProgramRun run =
        Run(arguments, {"env", "NORVANE_PROGRAM_DATA=" + (fs::path(mFolder) / "pd").string(), BRISQUEL_XVFB_RUN, "-a",
                        "-s", "-screen 0 1600x1200x24 -noreset"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    ASSERT_TRUE(fs::is_regular_file(png));
    std::error_code ignored;
    fs::create_directories(BRISQUEL_PICTURES_DIR, ignored);
    fs::copy_file(png, fs::path(BRISQUEL_PICTURES_DIR) / "browser-playlists.png", fs::copy_options::overwrite_existing,
                  ignored);
    // The playlist file was read, not replaced by an empty one.
    std::ifstream written(playlists / "plugin.concert.xml");
    const std::string after((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.find("Jazz Club"), std::string::npos) << after;
}
