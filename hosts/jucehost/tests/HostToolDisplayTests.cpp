// brisquel-host loads the product's bundle through JUCE's VST3 hosting and plays the demo both with
// no display at all and under a virtual X server, the two ways build machines run it.
#include "MidiFile.h"
#include "RunProgram.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class HostToolDisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = ::testing::TempDir() + "brisquel_host_display_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mFolder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string mFolder;
};

} // namespace

TEST_F(HostToolDisplayTest, PlaysTheProductWithNoDisplayAndUnderXvfb)
{
    constexpr double kTail = 0.5;
    struct Case
    {
        const char* mHow;
        std::vector<std::string> mLauncher; // what runs the tool; DISPLAY is unset for it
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
        std::vector<std::string> command = c.mLauncher;
        for (const std::string& argument : {std::string(BRISQUEL_HOST_TOOL), std::string(BRISQUEL_PRODUCT_BUNDLE),
                                            std::string(BRISQUEL_DEMO_MIDI), wav, std::string("--tail"),
                                            std::to_string(kTail)})
            command.push_back(argument);

        const testsupport::ProgramRun run = testsupport::RunProgram(command, mFolder);
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("plug-in: \"Brisquel 2\""), std::string::npos) << run.out;

        SF_INFO info{};
        SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << "no WAV file " << wav << ": " << sf_strerror(nullptr);
        std::vector<float> samples(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
        const sf_count_t frames = sf_readf_float(file, samples.data(), info.frames);
        sf_close(file);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(frames, std::llround((midi.mEndSeconds + kTail) * 48000));
        // The demo's first notes are struck well above -30 dBFS.
        float peak = 0.0f;
        for (const float sample : samples)
            peak = std::max(peak, std::abs(sample));
        EXPECT_GT(peak, 0.0316f);
    }
}
