#pragma once

#include "Preset/PresetData.h"
#include "Preset/PresetTextArchive.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Class versions written. Readers accept PresetData and PresetDataId up to version 9.
constexpr uint32_t kPresetDataClassVersion = 7;
constexpr uint32_t kPresetDataIdClassVersion = 7;
constexpr uint32_t kPresetDataFactoryModifiedClassVersion = 7;
constexpr uint32_t kFileToImportClassVersion = 1;
constexpr uint32_t kPresetStateClassVersion = 0;
constexpr uint32_t kMaxReadablePresetClassVersion = 9;

// The favourite mark of a factory preset, kept in a sidecar file.
struct PresetDataFactoryModified
{
    bool mIsFavorite = false;
};

// A preset read only up to its main id: the values are not read.
class PresetDataParseHelper : public PresetData
{
};

// A file that travels with a preset inside an export archive.
struct FileToImport
{
    std::wstring mPath;
    std::string mContent;
};

// Whole archives on a stream: the header, the object, the closing line end. Writing refreshes the
// metadata entries of every archived id from its fields. Reading throws the archive's errors, and
// std::runtime_error for a class version that is too high.
void WritePresetDataToStream(std::ostream& outStream, PresetData& ioPreset);
void ReadPresetDataFromStream(PresetData& outPreset, std::istream& inStream);
// The same, from the bytes of a preset file in memory.
void ReadPresetDataFromBuffer(PresetData& outPreset, const char* inData, std::size_t inSize);
// Reads the class information of the preset and its main id; the rest of the stream is left unread.
void ReadPresetDataParseHelperFromStream(PresetDataParseHelper& outPreset, std::istream& inStream);
void WritePresetDataFactoryModifiedToStream(std::ostream& outStream, const PresetDataFactoryModified& inRecord);
void ReadPresetDataFactoryModifiedFromStream(PresetDataFactoryModified& outRecord, std::istream& inStream);
// A list of FileToImport: the paths are stored as UTF-8 with "/" for every backslash.
void WriteFilesToImportToStream(std::ostream& outStream, const std::vector<FileToImport>& inFiles);
void ReadFilesToImportFromStream(std::vector<FileToImport>& outFiles, std::istream& inStream);

// Archive forms inside an open archive: each writes or reads the class information of its first
// object and the fields.
void SavePresetDataId(PresetTextOArchive& ioArchive, PresetDataId& ioId);
void LoadPresetDataId(PresetTextIArchive& ioArchive, PresetDataId& ioId);
void SavePresetData(PresetTextOArchive& ioArchive, PresetData& ioPreset);
void LoadPresetData(PresetTextIArchive& ioArchive, PresetData& ioPreset);
void LoadPresetDataParseHelper(PresetTextIArchive& ioArchive, PresetDataParseHelper& ioPreset);
void SavePresetDataFactoryModified(PresetTextOArchive& ioArchive, const PresetDataFactoryModified& inRecord);
void LoadPresetDataFactoryModified(PresetTextIArchive& ioArchive, PresetDataFactoryModified& ioRecord);
void SaveFilesToImport(PresetTextOArchive& ioArchive, const std::vector<FileToImport>& inFiles);
void LoadFilesToImport(PresetTextIArchive& ioArchive, std::vector<FileToImport>& ioFiles);
// The preset manager's state record: the preset (an object with its own class information) and
// the modified flag.
void SavePresetState(PresetTextOArchive& ioArchive, PresetData& ioPreset, bool inModified);
void LoadPresetState(PresetTextIArchive& ioArchive, PresetData& ioPreset, bool& outModified);

// Reads a preset archive from a byte buffer; never throws. Answers whether the whole preset was read.
bool TryReadPresetDataFromBuffer(const char* inData, std::size_t inSize, PresetData& outPreset) noexcept;
bool TryReadPresetDataFromBuffer(const char* inData, std::size_t inSize) noexcept;

} // namespace Norvane::JuceNorvaneLib
