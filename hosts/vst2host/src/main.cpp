// brisquel-vst2host: loads a plug-in module through its VST2 entry, as a VST2 host does, prints its
// name, vendor and parameters, plays a MIDI file through it and writes a 24-bit WAV file.
#include "MidiFile.h"
#include "Vst2Plugin.h"
#include "WavWriter.h"

#include "CException.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

using namespace Norvane::Vst2Host;

// Exit codes: 2 for a wrong command line, 1 when loading, playing or writing fails, 0 once the
// file is written. The three paths are positional, so options start at index 4.
int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: brisquel-vst2host <bundle or library> in.mid out.wav [--rate 48000] [--block 512] "
                     "[--tail 3] [--list-parameters]\n";
        return 2;
    }
    double rate = 48000.0;
    int block = 512;
    double tail = 3.0;
    bool listParameters = false;
    for (int i = 4; i < argc; ++i)
    {
        const std::string option = argv[i];
        // An option that needs a value but comes last fails this test and ends as unknown: with
        // argc 5 and "--rate" at index 4, 5 < 5 is false.
        const bool hasValue = i + 1 < argc;
        if (option == "--rate" && hasValue)
            rate = std::atof(argv[++i]);
        else if (option == "--block" && hasValue)
            block = std::atoi(argv[++i]);
        else if (option == "--tail" && hasValue)
            tail = std::atof(argv[++i]);
        else if (option == "--list-parameters")
            listParameters = true;
        else
        {
            std::cerr << "unknown option " << option << "\n";
            return 2;
        }
    }
    // Text that is no number reads as 0, so a mistyped rate or block is refused here too. The
    // upper bounds also keep the later cast of the rate to uint32_t in range.
    if (rate < 8000.0 || rate > 384000.0 || block < 16 || block > 8192 || tail < 0.0 || tail > 60.0)
    {
        std::cerr << "refused: rate, block or tail out of range\n";
        return 2;
    }
    try
    {
        std::string error;
        auto module = Vst2Module::Load(argv[1], error);
        // A null module gives a null plug-in, so one check covers both steps and error holds the
        // reason of the one that failed.
        auto plugin = module ? Vst2Plugin::Create(module, error) : nullptr;
        if (!plugin)
        {
            std::cerr << "cannot load " << argv[1] << ": " << error << "\n";
            return 1;
        }
        HostRecorder::Get().SetTempo(120.0);
        std::cout << "name: " << plugin->GetString(effGetEffectName) << "\n"
                  << "vendor: " << plugin->GetString(effGetVendorString) << "\n"
                  << "parameters: " << plugin->GetEffect()->numParams << "\n";
        if (listParameters)
            for (int i = 0; i < plugin->GetEffect()->numParams; ++i)
                std::cout << i << "\t" << plugin->GetParamName(i) << "\t" << plugin->GetParamDisplay(i) << "\t"
                          << plugin->GetParamLabel(i) << "\n";
        const auto midi = Norvane::Render::ReadMidiFile(argv[2]);
        // Start and RenderMidi must get the same rate and block size.
        plugin->Start(rate, block);
        const auto channels = RenderMidi(*plugin, midi, rate, block, tail);
        plugin->Stop();
        // The recorded calls are dropped, as this tool makes no use of them.
        HostRecorder::Get().TakeCalls();

        Norvane::Render::WavWriter writer;
        // A fractional rate is cut for the header: 44100.5 is written as 44100.
        writer.Open(argv[3], static_cast<uint32_t>(rate), static_cast<uint16_t>(channels.size()), 24);
        // These pointers borrow the storage of channels, which must stay unchanged until Write
        // returns.
        std::vector<const float*> pointers;
        for (const auto& channel : channels)
            pointers.push_back(channel.data());
        // The first channel's length stands for all of them; without channels the count is 0 and
        // channels[0] is not touched.
        writer.Write(pointers.data(), channels.empty() ? 0 : channels[0].size());
        writer.Close();
        std::cout << "wrote " << argv[3] << "\n";
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "failed: " << e.what() << "\n";
        return 1;
    }
}
