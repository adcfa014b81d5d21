#pragma once

#include "Preset/PresetData.h"

#include <string>

namespace Steinberg {
class IBStream;
}

namespace Norvane::JuceNorvaneLib {

// The preset half shared by the audio component and the edit controller (beside their parameter
// half, IParametersModifier): the initial preset of an instance, the preset last received from the
// host as state, and the debug copies of state blobs.
class PresetStateHolder
{
public:
    // Chooses and loads the initial preset into mInitialPreset: the product's factory content is
    // installed from the bundle into the presets folder first (InstallFactoryContent), then the
    // featured list chooses (FindInitialPresetPath). False, logged, when no preset could be loaded.
    bool LoadFeaturedPresets(const std::string& inPackName);

    // The featured preset of the product (of the pack, when one is named), as a path relative to
    // the presets folder; empty when there is none. Refreshes the shared list in inFolder from the
    // product's copy first (copied when missing, replaced when its "version" is lower). Items
    // without "path", or whose path leaves the presets folder, are skipped with a log line. When
    // no item answers, the first visible file of the pack folder "Factory/<pack>" answers.
    static std::string FindInitialPresetPath(const std::string& inProduct, const std::string& inFolder,
                                             const std::string& inListFileName, const std::string& inPackName);
    // Reads the preset at inFolder + "/" + inPath into outPreset; false, logged, when the path is
    // empty, the file cannot be opened or its content cannot be read.
    static bool LoadInitialPreset(const std::string& inPath, const std::string& inFolder,
                                  PresetData& outPreset);
    // Copies the product's folder of the presets shipped in the bundle (inBundlePresets + "/" +
    // product: factory presets and the featured list) into inPresetsFolder + "/" + product when the
    // installed featured list is missing or older ("version") than the shipped one. Each file is
    // written beside its place and renamed into it; the featured list comes last. The bundle is
    // only read. Answers whether the installed copy is now the shipped one.
    static bool InstallFactoryContent(const std::string& inProduct, const std::string& inBundlePresets,
                                      const std::string& inPresetsFolder);
    // Called at each step of putting a copied file in place ("copied" beside its place, "placed"),
    // with the step's name: a place where tests stop the process. Null in the product.
    static void (*sPlaceStepHook)(const char* inStep);

    // Debug copies of state blobs in the resources folder, written only when category "state" logs
    // at debug level. The stream copy reads from the current position to the end and puts the
    // position back.
    static void WriteStateDebugFile(Steinberg::IBStream* inStream, const std::string& inFileName);
    static void WriteStateText(PresetData& ioPreset, const std::string& inFileName);

protected:
    PresetData mInitialPreset;
    // The preset last received from the host as state, and whether one was received.
    PresetData mStatePreset;
    bool mStateReceived = false;
};

} // namespace Norvane::JuceNorvaneLib
