// Creates and destroys instances of a VST3 plug-in through JUCE's hosting, one after the other, as
// a DAW does when tracks are added and removed: load, prepareToPlay, a chord through a few blocks,
// releaseResources, destroy. Run under valgrind it shows what a plug-in instance leaves behind.
//
//   brisquel-instance-cycle <bundle.vst3> [instances]
//
// Exit code 0 when every instance loaded and played something, 1 otherwise, 2 for a bad command
// line.

#include "HostedPlaying.h"
#include "PluginLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    using namespace Norvane::JuceHost;

    if (argc < 2 || argc > 3 || (argc == 3 && std::atoi(argv[2]) <= 0))
    {
        std::fprintf(stderr, "usage: brisquel-instance-cycle <bundle.vst3> [instances]\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const int instances = argc == 3 ? std::atoi(argv[2]) : 10;

    try
    {
        juce::ScopedJuceInitialiser_GUI juce;
        PluginLoader loader;
        for (int i = 1; i <= instances; ++i)
        {
            std::unique_ptr<juce::AudioPluginInstance> plugin =
                loader.Load(bundle, Testing::kSampleRate, Testing::kBlockSize);
            // Ten blocks with the chord held, then five after it is let go.
            const double blocks = static_cast<double>(Testing::kBlockSize) / Testing::kSampleRate;
            const Testing::PlayedAudio played = Testing::PlayChord(*plugin, 10 * blocks, 15 * blocks);
            // What the instance posted to its host while playing is delivered before it goes.
            juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
            plugin.reset();
            const double level = played.LevelDb(0.0, 15 * blocks);
            std::printf("instance %d: played at %.1f dBFS\n", i, level);
            std::fflush(stdout);
            if (level < -60.0)
            {
                std::fprintf(stderr, "brisquel-instance-cycle: instance %d played nothing\n", i);
                return 1;
            }
        }
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "brisquel-instance-cycle: %s\n", e.what());
        return 1;
    }
    return 0;
}
