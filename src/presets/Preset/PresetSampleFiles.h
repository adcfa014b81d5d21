#pragma once

#include "Preset/PresetData.h"
#include "Preset/PresetDataArchive.h"
#include "Preset/PresetImportExport.h"
#include "actions/SamplesManager.h"

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

// The sample files of presets in export archives. On export the files a preset's sample records
// name are listed and the records rewritten relative to the samples folder of whatever machine
// imports them; on import every file of the archive finds its place below the samples folder (a
// pack folder, a numbered name on a collision, an identical file already there reused) and the
// records follow. Both work on a samples set-up by parameter names, since the preset may belong to
// another instrument than the running one.
namespace Norvane::WrapperLib {

// Source on disk, path inside the archive, root folder it was taken from (empty for a record that
// held a complete path).
using SampleFileToExport = Norvane::JuceNorvaneLib::FileToExport;

// Lists the files of the preset's sample records (keys: prefix + sample parameter name) and
// rewrites the records to their archive paths, indexer 0, entry 0. A record with a complete path
// goes to "Factory/<file name>" or "User/<file name>"; a relative one keeps its path, unless it
// holds one of the ignore-export folder texts (neither listed nor rewritten). Only files inside the
// samples folder are exported: a record naming a file elsewhere (absolute path, "..", a link
// leading out, a drive path of another machine) is neither listed nor rewritten, and logged.
// Files whose extension is an ignore-export extension are rewritten but not listed.
void CollectSampleFilesForExport(Norvane::JuceNorvaneLib::PresetData& ioPreset,
                                 std::vector<SampleFileToExport>& outFiles,
                                 const SamplesManagerConfiguration& inConfiguration, const std::string& inSlotPrefix);

// Chooses the destination below the samples folder of every archive file a sample record of the
// preset names, and rewrites the records to match. A file already there with the same contents is
// used (the file leaves the list); a file of the same name with other contents makes the new one
// numbered ("kick_1.wav"); a file that would land outside the samples folder (absolute path, "..",
// a link leading out) is refused, logged and left out. The files left carry full destination paths.
void PrepareSampleFilesForImport(Norvane::JuceNorvaneLib::PresetData& ioPreset,
                                 std::vector<Norvane::JuceNorvaneLib::FileToImport>& ioFiles,
                                 const SamplesManagerConfiguration& inConfiguration, const std::string& inSlotPrefix);

// The MD5 digest of everything the stream yields, as lower-case hexadecimal text.
std::string ComputeMD5Hex(std::istream& inStream);

// Whether the file holds exactly the data: false when its size differs from inExpectedSize (a size
// that cannot be read throws std::filesystem::filesystem_error), else the digests are compared.
bool IsSameFileContent(const std::filesystem::path& inFile, std::istream& inData, std::uintmax_t inExpectedSize);

// The path with "_" and the number put before its extension: kick.wav and 2 give kick_2.wav.
std::filesystem::path MakeNumberedFileName(const std::filesystem::path& inPath, int64_t inNumber);

} // namespace Norvane::WrapperLib
