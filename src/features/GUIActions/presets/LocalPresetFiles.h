#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The small preset files that keep the values of one part of the instrument (an envelope, an
// effect block): where they live, how their names are listed and how their values are encoded.
namespace Norvane::JuceNorvaneLib::LocalPresetFiles {

// Standard Base64 with "=" padding and no line breaks.
std::string EncodeBase64(const uint8_t* inBytes, size_t inSize);
// Decodes group by group; false at the first group holding a character outside the alphabet, a
// "=" in its first two places, or cut short by the end of the text. The bytes of the whole groups
// before it are kept in outBytes.
bool DecodeBase64(const std::string& inText, std::vector<uint8_t>& outBytes);

// The names of the presets of one folder: the stems of its regular files whose last extension is
// exactly "." + inExtension, sorted byte-wise ("Default" first when inDefaultFirst), then, with
// inSubfolders, those of each immediate subfolder as "folder/name", sorted among themselves. A
// missing folder gives nothing.
std::vector<std::string> ListPresets(const std::string& inFolder, const std::string& inExtension, bool inSubfolders,
                                     bool inDefaultFirst);

// Whether a name given by the user may name a preset file in the user folder: not empty, at most
// 200 bytes, no separator, no control character, and not starting with a dot (".", "..", hidden).
bool IsPresetNameValid(const std::string& inName);

// The display name of a list entry: with subfolders shown, the text after the first "/".
std::string DisplayName(const std::string& inEntry, bool inSubfolders);

} // namespace Norvane::JuceNorvaneLib::LocalPresetFiles
