#pragma once

#include <filesystem>
#include <string>

// Path texts of the samples code: UTF-8 with "/" separators in every record and comparison; turned
// into file-system paths only for file-system calls.

namespace Norvane::WrapperLib {

// The path's text with every backslash replaced by "/".
std::string NormalizePathSeparators(const std::filesystem::path& inPath);

// Removes "." elements and folder/".." pairs without touching the file system; a trailing
// separator is dropped, a lone "." stays, ".." elements that climb above the start are kept and
// ".." elements that would climb above the root are dropped.
std::filesystem::path NormalizePathLexically(const std::filesystem::path& inPath);

// The canonical form of the longest leading part that exists (links, "." and ".." resolved),
// followed by the lexically normalised rest. A relative path of which nothing exists is taken
// below the current folder. Throws std::filesystem::filesystem_error when the file system refuses.
std::filesystem::path MakePathWeaklyCanonical(const std::filesystem::path& inPath);

// The form of every text stored in an indexer entry: backslashes read as separators, normalised
// lexically, "/" separators. No file-system access.
std::string NormalizePathForIndex(const std::string& inText);

// The instrument's factory samples folder: "Norvane/Samples/<name>" under the program-data folder,
// or "data/sample/<name>" three folders above the module when the first is missing or empty and
// the second exists. Created when missing. Throws std::filesystem::filesystem_error.
std::string GetSamplesFolderPath(const std::string& inInstrumentName);

} // namespace Norvane::WrapperLib
