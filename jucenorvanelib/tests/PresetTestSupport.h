/*
 * Gives the tests a way to read back what the code logs and to work with files in a throwaway
 * folder. LogLines points the shared CLog instance at itself, splits each line it receives into an
 * entry, and answers queries on those entries until its destructor takes the logger down. Because
 * the logger and the configuration path are shared within a process, only one LogLines should be
 * alive at a time. TemporaryFolder owns a folder on disk, and the free functions read, write and
 * list files by path.
 */
#pragma once

#include "CLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace PresetTests {

// Switches logging on for the lifetime of the object and keeps every line written.
class LogLines : public CLog::Output
{
public:
    struct Entry
    {
        std::string mCategory;
        std::string mLevel;
        std::string mMessage; // without the final line end
    };

    explicit LogLines(const std::string& inConf = "preset debug\ndescription debug\n")
    {
        // The process id keeps test programs running side by side from overwriting each other's
        // configuration.
        mConfPath = "/tmp/jucenorvanelib-tests-log-" + std::to_string(::getpid()) + ".conf";
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // Configure is given its path.
        std::ofstream(mConfPath) << "LogInRelease 1\n" << inConf;
        CLog::GetInstance()->Configure(mConfPath, "");
        CLog::GetInstance()->SetOutput(this);
    }
    ~LogLines() override
    {
        // Detached first, so that the logger no longer holds a pointer to this object while it is
        // being destroyed.
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::remove(mConfPath.c_str());
    }

    // Cuts at the first four separators only, so a message that itself contains " | " stays whole.
    // The line is expected to hold all four.
    void ReceiveLine(const std::string& inLine) override
    {
        // "[LOG] ms | thread | category | level | message\n"
        std::vector<std::string> fields;
        size_t start = 0;
        for (int i = 0; i < 4; ++i)
        {
            const size_t bar = inLine.find(" | ", start);
            fields.push_back(inLine.substr(start, bar - start));
            start = bar + 3;
        }
        std::string message = inLine.substr(start);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        // Removes trailing padding: "info  " has its last other character at 3, so 4 characters
        // are kept. For a blank field npos + 1 wraps to 0 and gives an empty string.
        auto trim = [](const std::string& inText) { return inText.substr(0, inText.find_last_not_of(' ') + 1); };
        mEntries.push_back({trim(fields[2]), trim(fields[3]), message});
    }

    std::vector<std::string> Messages(const std::string& inLevel) const
    {
        std::vector<std::string> messages;
        for (const Entry& entry : mEntries)
            if (entry.mLevel == inLevel)
                messages.push_back(entry.mMessage);
        return messages;
    }

    // Whether an error line reads "<source file>:<line> [ <function> ] <text>".
    bool HasError(const std::string& inSourceFile, const std::string& inFunction, const std::string& inText) const
    {
        for (const std::string& message : Messages("error"))
        {
            const std::string head = inSourceFile + ":";
            if (message.compare(0, head.size(), head) != 0)
                continue;
            size_t at = head.size();
            const size_t digits = at;
            while (at < message.size() && message[at] >= '0' && message[at] <= '9')
                ++at;
            // At least one digit is required but its value is ignored, so edits that move the
            // logging line do not break tests. The rest must match to the end.
            if (at > digits && message.substr(at) == " [ " + inFunction + " ] " + inText)
                return true;
        }
        return false;
    }

    void Clear() { mEntries.clear(); }

    std::vector<Entry> mEntries;

private:
    std::string mConfPath;
};

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TemporaryFolder
{
public:
    TemporaryFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be writable and is
        // copied to mPath only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "presettests-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed";
        mPath = pattern;
    }
    ~TemporaryFolder()
    {
        // With an error code remove_all reports failure without throwing, which matters in a
        // destructor.
        std::error_code error;
        std::filesystem::remove_all(mPath, error);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string ReadBytes(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Creates the parent folders as needed and replaces any earlier content.
inline void WriteBytes(const std::string& inPath, const std::string& inBytes)
{
    std::filesystem::create_directories(std::filesystem::path(inPath).parent_path());
    std::ofstream(inPath, std::ios::binary) << inBytes;
}

// Every regular file below a folder, as sorted paths relative to it.
inline std::vector<std::string> FilesBelow(const std::string& inFolder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), inFolder).string());
    // Directory iteration has no fixed order; sorting makes the result comparable with a literal
    // list.
    std::sort(files.begin(), files.end());
    return files;
}

// The names in a folder (hidden ones included).
inline std::vector<std::string> FolderEntries(const std::string& inFolder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(inFolder))
        names.push_back(entry.path().filename().string());
    // Not sorted, unlike FilesBelow, and subfolders are listed by name without being entered.
    return names;
}

} // namespace PresetTests
