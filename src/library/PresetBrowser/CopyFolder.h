#pragma once

#include <filesystem>

namespace Norvane::JuceNorvaneLib {

// Copies a folder tree into a destination that must not exist yet. Throws std::runtime_error
// "Source directory <source> does not exist or is not a directory", "Destination directory
// <destination> already exists" or "Cannot create destination directory <destination>"; a file
// that cannot be copied (or already exists at its place) throws std::filesystem::filesystem_error.
// Symbolic links are not followed and not copied (logged).
void CopyFolder(const std::filesystem::path& inSource, const std::filesystem::path& inDestination);

} // namespace Norvane::JuceNorvaneLib
