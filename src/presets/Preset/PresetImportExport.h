#pragma once

#include "Preset/PlaylistRecords.h"
#include "Preset/PresetData.h"
#include "Preset/PresetDataArchive.h"

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One file that an exported preset carries: where it is read from, the path recorded for it in
// the archive, and the root folder it was taken from (filled by the callers, not read here).
struct FileToExport
{
    std::wstring mSourcePath;
    std::wstring mArchivePath;
    std::wstring mRootFolder;
};

// Fills the files of one preset to export (the preset may be changed).
using ExportCallback = std::function<void(PresetData&, std::vector<FileToExport>&)>;
// Sees one imported preset and its files before they are written: it may change the preset and
// rewrite the files' paths (each file is then written to its path) or remove files.
using ImportCallback = std::function<void(PresetData&, std::vector<FileToImport>&)>;

// The name of the entry that carries the playlists.
inline const std::string kPlaylistEntryName = "PLAYLIST";

// Writes the presets, each with its files, and the playlists (when there is at least one) as one
// stored zip. Entry names are instrument key \ "Factory" or "User" \ pack \ name. A multi of the
// layout host in mode 0 is exported as the single preset of its slot 1, and a factory preset
// records its pack and name as its original ones: the caller's presets are changed in place.
// The archive is complete before it replaces anything at the path; false, with the old file left
// as it was, when it cannot be written or the playlists entry is refused. inCancelled, when given, is
// asked between presets and between the steps of the write: once it answers true the export stops,
// leaves nothing at the path and returns false.
bool Export(const std::wstring& inArchivePath, std::vector<PresetData>& ioPresets, const SPlaylists& inPlaylists,
            ExportCallback inCallback, const std::function<bool()>& inCancelled = {});

// Reads an archive written by Export: the presets are appended to ioPresets in entry-name order,
// the playlists entry (when there is one) fills ioPlaylists, and every file a preset carries is
// written, after the callback, inside the target folder (the folder of the archive when empty):
// relative paths are taken below it; paths that are absolute in the archive, that climb out of it,
// or that lead outside the target folder after the callback (through links too) are refused and
// logged. Presets whose name or pack (or a slot's or part's) cannot be a file name are refused and
// logged. False only when the path is not a regular file; zip format errors throw CException.
bool Import(const std::wstring& inArchivePath, std::vector<PresetData>& ioPresets, SPlaylists& ioPlaylists,
            ImportCallback inCallback, const std::wstring& inTargetFolder = std::wstring());

// Reads every file of the list and appends them, as one archive of FileToImport records, to the
// stream; nothing for an empty list or when no file could be read.
void AddFilesToStream(std::ostream& outStream, const std::vector<FileToExport>& inFiles);

// The whole content of a seekable stream. Throws std::runtime_error "Failed to read file." when it
// delivers less than its length.
std::string ReadWholeStream(std::istream& inStream);

} // namespace Norvane::JuceNorvaneLib
