#pragma once

#include <cstdint>
#include <string>

namespace Norvane {

// What the module reads whole from the user folder (playlist files, preferences, presets) is
// read through this: the file is opened without waiting (a named pipe or a device put in its place
// never blocks the caller), must be a regular file and may hold at most inLimit bytes (a file that
// grows past it while it is read is refused too). False with the reason (no file name) when refused.
bool ReadBoundedFile(const std::string& inPath, uint64_t inLimit, std::string& outBytes, std::string& outReason);

// The reasons of a refusal (the other reasons are the system's: the file could not be opened or read).
constexpr const char* kNotRegularFile = "not a regular file";

// The bound of an XML file read by xml_tools (GUI files, playlist files, preferences).
constexpr uint64_t kMaxXmlFileBytes = 16ull * 1024 * 1024;
// The bound of a preset file (a preset is parameters and names: kilobytes).
constexpr uint64_t kMaxPresetFileBytes = 32ull * 1024 * 1024;

} // namespace Norvane
