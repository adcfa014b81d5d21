/*
 * Collects log lines in memory, and reads, writes and lists files as strings.
 */
#pragma once

#include "CLog.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Keeps every line the logger writes.
class LineCollector : public CLog::Output
{
public:
    void ReceiveLine(const std::string& inLine) override { lines.push_back(inLine); }
    std::vector<std::string> lines;
};

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string ReadFile(const std::filesystem::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces an existing file's content; the folder must already exist, since it is not made here.
inline void WriteFile(const std::filesystem::path& inPath, const std::string& inBytes)
{
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file << inBytes;
}

// Every path under a folder, relative to it, sorted.
inline std::vector<std::string> ListTree(const std::filesystem::path& inFolder)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder))
        paths.push_back(std::filesystem::relative(entry.path(), inFolder).string());
    // The iterator's order is unspecified, so sorting makes two listings comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace testsupport
