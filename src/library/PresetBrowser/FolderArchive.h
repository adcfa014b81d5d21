#pragma once

#include <filesystem>
#include <string>

namespace Norvane::zip {
class ZipFile;
}

namespace Norvane::JuceNorvaneLib {

// Adds a folder entry (inEntryName + "/") and, below it, everything the folder holds (children in
// name order, links left out and logged).
void AddFolderToZip(zip::ZipFile& ioZip, const std::filesystem::path& inFolder, const std::string& inEntryName);

// Unpacks every entry of the archive below the folder (made when missing). An entry whose name is
// absolute, climbs out with "..", or would land outside the folder through a link is refused and
// logged; nothing is written for it. Zip format errors throw CException, damaged entries and
// unreadable archives std::runtime_error.
void UnpackArchive(const std::string& inArchivePath, const std::filesystem::path& inFolder);

} // namespace Norvane::JuceNorvaneLib
