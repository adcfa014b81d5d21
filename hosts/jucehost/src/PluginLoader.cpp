/*
 * Finds the plug-in classes in a bundle, picks one and creates an instance of it, which the caller
 * then owns. Each failure along the way is thrown with the bundle's path and a reason.
 */
#include "PluginLoader.h"

#include "CException.h"
#include "JuceText.h"

namespace Norvane::JuceHost {

namespace {

std::string CannotLoad(const std::string& inBundlePath, const std::string& inReason)
{
    return "cannot load the plug-in \"" + inBundlePath + "\": " + inReason;
}

} // namespace

PluginLoader::PluginLoader()
{
    // The manager takes ownership of the format. As the first one added it has index 0, which Load
    // relies on.
    mFormats.addFormat(new juce::VST3PluginFormat());
}

std::unique_ptr<juce::AudioPluginInstance> PluginLoader::Load(const std::string& inBundlePath, double inSampleRate,
                                                              int inBlockSize)
{
    // A relative path is resolved against the working directory, and an absolute one is taken as
    // it is.
    const juce::File bundle =
        juce::File::getCurrentWorkingDirectory().getChildFile(Norvane::ToJuceString(inBundlePath));
    if (!bundle.exists())
        NTHROW(CannotLoad(inBundlePath, "no such file or folder"));
    if (!bundle.hasFileExtension(".vst3"))
        NTHROW(CannotLoad(inBundlePath, "not a .vst3 bundle"));

    juce::AudioPluginFormat* format = mFormats.getFormat(0);
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile(types, bundle.getFullPathName());
    if (types.isEmpty())
        NTHROW(CannotLoad(inBundlePath, "the module could not be opened, or none of its audio processor classes "
                                         "could be created"));

    // Points into types, which deletes its descriptions when Load returns.
    const juce::PluginDescription* chosen = types.getFirst();
    for (const juce::PluginDescription* type : types)
        if (type->isInstrument)
        {
            chosen = type;
            break;
        }

    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance =
        mFormats.createPluginInstance(*chosen, inSampleRate, inBlockSize, error);
    if (!instance)
    {
        NTHROW(CannotLoad(inBundlePath,
                          error.isEmpty() ? std::string("the plug-in could not be created") : error.toStdString()));
    }
    // Copied only after the creation succeeded, so a failed load keeps the previous description.
    mDescription = *chosen;
    return instance;
}

} // namespace Norvane::JuceHost
