#pragma once

#include "Preset/PresetData.h"

#include <string>

namespace Norvane::JuceNorvaneLib {

// The presets folder: <program data>/Norvane/Presets when it exists, else the folder "preset"
// beside the resources folder, created when missing. Throws when a folder cannot be created.
std::string GetPresetsFolder();

// Reads only the identity of a preset file (name and pack corrected in memory from the file's
// name and folder, the favourite of a factory preset from its sidecar); never writes.
bool ReadPresetDataIdFromFile(const std::string& inPath, PresetDataId& outId);

// The favourite sidecar of a factory preset: <presets root>/FactoryEdit/<instrument>/<Factory|User>/
// <bank>/<name>.info, the four last components taken from the preset's path.
bool ReadFactoryPresetInfoFile(const std::string& inPresetPath, PresetDataId& ioId);
bool WriteFactoryPresetInfoFile(const std::string& inPresetPath, const PresetDataId& inId);

// Whether a preset, bank or folder name can be used as one path component: not empty, no '/', no
// '\' (the separator of stored paths and archive entry names), no NUL, not "." or "..".
bool IsValidPresetPathComponent(const std::string& inName);

} // namespace Norvane::JuceNorvaneLib
