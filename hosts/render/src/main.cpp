// brisquel-render: renders a standard MIDI file through the product's engine into a WAV file,
// without a plug-in host.
//
//     brisquel-render in.mid out.wav [--rate 48000] [--block 512] [--preset <preset file>]

#include "MidiFile.h"
#include "RenderSession.h"
#include "WavWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kBitsPerSample = 24;

// Goes to stderr even for --help, so standard output carries only the final summary.
void PrintUsage()
{
    std::fprintf(stderr, "usage: brisquel-render in.mid out.wav [--rate 48000] [--block 512] [--preset <file>]\n");
}

// A whole decimal number within [inMin, inMax].
bool ParseInteger(const std::string& inText, long inMin, long inMax, long& outValue)
{
    // Digits only, so signs, spaces and "48k" are refused. Nine digits at most keep the value
    // within a 32-bit long, so strtol cannot overflow.
    if (inText.empty() || inText.find_first_not_of("0123456789") != std::string::npos || inText.size() > 9)
        return false;
    // Written even when the range test then fails, so callers must not use the value after a false
    // result.
    outValue = std::strtol(inText.c_str(), nullptr, 10);
    return outValue >= inMin && outValue <= inMax;
}

} // namespace

// Returns 0 on success or for --help, 2 for a bad command line and 1 when reading, rendering or
// writing fails.
int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    long rate = 48000;
    long block = 512;
    std::string presetPath;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--preset")
        {
            if (i + 1 >= argc)
            {
                PrintUsage();
                return 2;
            }
            // The next argument is taken as it is, even if it starts with a dash.
            presetPath = argv[++i];
        }
        else if (argument == "--rate" || argument == "--block")
        {
            if (i + 1 >= argc)
            {
                PrintUsage();
                return 2;
            }
            const std::string value = argv[++i];
            // These limits match those of RenderSettings, so a bad value is reported before
            // anything is loaded.
            const bool ok = argument == "--rate" ? ParseInteger(value, 8000, 384000, rate)
                                                 : ParseInteger(value, 1, 4096, block);
            if (!ok)
            {
                std::fprintf(stderr, "brisquel-render: %s takes a whole number (%s)\n", argument.c_str(),
                             argument == "--rate" ? "8000 to 384000 Hz" : "1 to 4096 samples");
                return 2;
            }
        }
        else if (argument == "--help" || argument == "-h")
        {
            PrintUsage();
            return 0;
        }
        else if (!argument.empty() && argument[0] == '-' && argument != "-")
        {
            std::fprintf(stderr, "brisquel-render: unknown option %s\n", argument.c_str());
            PrintUsage();
            return 2;
        }
        else
        {
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2)
    {
        PrintUsage();
        return 2;
    }

    try
    {
        // The MIDI file is read first, so a bad one fails before the engine is loaded.
        const Norvane::Render::MidiFileContents midi = Norvane::Render::ReadMidiFile(positional[0]);

        Norvane::Render::RenderSettings settings;
        settings.mSampleRate = static_cast<float>(rate);
        settings.mBlockSize = static_cast<int32_t>(block);
        Norvane::Render::RenderSession session(settings);
        session.Open();
        if (!presetPath.empty())
            session.LoadPreset(presetPath);

        Norvane::Render::WavWriter writer;
        // Opened only after the session and preset are ready, so their failures create no output
        // file. The 2 matches the two channels Render passes to the sink.
        writer.Open(positional[1], static_cast<uint32_t>(rate), 2, kBitsPerSample);
        const Norvane::Render::RenderResult result =
            session.Render(midi, [&writer](const float* const* inChannels, size_t inFrames) {
                writer.Write(inChannels, inFrames);
            });
        // Needed for the file to appear at all: without it the writer's destructor deletes the
        // temporary file.
        writer.Close();

        // A peak of 0.5 gives about -6.0 dB. Zero is handled apart because it has no finite
        // logarithm.
        const double peakDb = result.mPeak > 0.0f ? 20.0 * std::log10(result.mPeak) : -INFINITY;
        std::printf("brisquel-render: wrote %s (%.2f s, %ld Hz, %u-bit, peak %.1f dBFS)\n", positional[1].c_str(),
                    static_cast<double>(result.mFrames) / rate, rate, static_cast<unsigned>(kBitsPerSample), peakDb);
        return 0;
    }
    catch (const std::exception& error)
    {
        std::fprintf(stderr, "brisquel-render: %s\n", error.what());
        return 1;
    }
    catch (...)
    {
        std::fprintf(stderr, "brisquel-render: rendering failed\n");
        return 1;
    }
}
