#pragma once

#include "Preset/PresetData.h"

namespace Steinberg {
class IBStream;
}

namespace Norvane::WrapperLib {

// The state each plug-in half gives the host is the text archive of one preset, exactly the bytes
// of a preset file: nothing is added around it.

// Writes the preset's archive at the stream's position. A short write is logged, not reported.
void WritePresetDataToIBStream(Steinberg::IBStream* inStream, Norvane::JuceNorvaneLib::PresetData& ioPreset);
// Fills the preset from every byte between the stream's position and its end. A short read is
// logged and the missing tail read as zero bytes; archive errors leave as exceptions.
void ReadPresetDataFromIBStream(Norvane::JuceNorvaneLib::PresetData& outPreset, Steinberg::IBStream* inStream);

// Whether at least one byte follows the stream's position; the position is left where it was.
bool StateStreamHasBytes(Steinberg::IBStream* inStream);
// Inside a catch block of a state operation: logs the exception being handled as the failed
// assertion "false" at category "state", with its text when it has one. Never throws.
void LogStateException(const char* inFile, int inLine);

} // namespace Norvane::WrapperLib
