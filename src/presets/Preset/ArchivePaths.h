#pragma once

#include <filesystem>
#include <string>

// Path checks for what arrives from preset archives. Archives store their own forms (entry names
// such as "key\User\Pack\Name", dependent-file paths with "/"); file-system paths use "/". Nothing
// an archive supplies is written outside the folder it is meant for.
namespace Norvane::JuceNorvaneLib::ArchivePaths {

// Wide text (UTF-32 on this platform) to UTF-8 and back. Invalid code points throw
// std::runtime_error.
std::string WideToUtf8(const std::wstring& inText);
std::wstring Utf8ToWide(const std::string& inText);

// A stored path in file-system form: every "\" becomes "/".
std::string ToFileSystemSeparators(std::string inPath);

// Whether a dependent-file path read from an archive is relative and stays below the folder it is
// joined to: not empty, not absolute, no NUL and no ".." component ("\" counts as a separator).
bool IsSafeRelativePath(const std::string& inPath);

// Resolves a destination path inside a target folder: a relative path is taken below the folder.
// The result must lie strictly inside the folder after lexical normalisation and after resolving
// every symbolic link on the way, dangling ones included (the folder's own links are resolved
// too). False when it does not; outPath is then untouched.
bool ResolveInsideFolder(const std::filesystem::path& inFolder, const std::string& inPath,
                         std::filesystem::path& outPath);

} // namespace Norvane::JuceNorvaneLib::ArchivePaths
