#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

namespace Norvane::JuceHost {

// Loads a VST3 bundle the way a DAW does: through JUCE's plug-in format manager, which opens the
// module, reads its class factory and creates the audio component and edit controller.
// Every call belongs on the message thread.
class PluginLoader
{
public:
    PluginLoader();

    // Returns the bundle's first instrument (or its first class when it has no instrument).
    // Throws Norvane::CException "cannot load the plug-in "<path>": <reason>".
    std::unique_ptr<juce::AudioPluginInstance> Load(const std::string& inBundlePath, double inSampleRate,
                                                    int inBlockSize);

    // Name, vendor, version, kind and channel counts of the last plug-in loaded.
    const juce::PluginDescription& GetDescription() const { return mDescription; }

private:
    juce::AudioPluginFormatManager mFormats;
    juce::PluginDescription mDescription;
};

} // namespace Norvane::JuceHost
