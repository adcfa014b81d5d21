#pragma once

#include "Preset/PresetData.h"

#include <cstddef>

namespace Steinberg {
class IBStream;
}

namespace Norvane::WrapperLib {

// The state each plug-in half gives the host is the text archive of one preset, exactly the bytes
// of a preset file: nothing is added around it.

// No state is larger than this: a stream that holds more is refused.
constexpr size_t kMaxStateSize = 64 * 1024 * 1024;

// Writes the preset's archive at the stream's position. A stream that takes less than the whole
// text throws CException ("error while writing in IBstream" is logged): the host must not keep a
// truncated state.
void WritePresetDataToIBStream(Steinberg::IBStream* inStream, Norvane::JuceNorvaneLib::PresetData& ioPreset);
// Fills the preset from every byte between the stream's position and its end, read in pieces. A
// stream that reports its end must deliver exactly that many bytes; one that cannot seek to its
// end is read until it gives no more. A short read, or more than kMaxStateSize bytes, throws
// CException ("error while reading in IBstream" is logged); archive errors leave as exceptions.
// The preset is untouched when the bytes are refused.
void ReadPresetDataFromIBStream(Norvane::JuceNorvaneLib::PresetData& outPreset, Steinberg::IBStream* inStream);

// Whether at least one byte follows the stream's position; the position is left where it was. A
// stream that cannot seek back to its position is not probed (the answer is then true).
bool StateStreamHasBytes(Steinberg::IBStream* inStream);
// Inside a catch block of a state operation: logs the exception being handled as the failed
// assertion "false" at category "state", with its text when it has one. Never throws.
void LogStateException(const char* inFile, int inLine);

} // namespace Norvane::WrapperLib
