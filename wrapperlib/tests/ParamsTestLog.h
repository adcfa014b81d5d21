#pragma once

#include "CLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Switches logging on for the lifetime of the object (with the given extra "log.conf" lines) and
// keeps every written line. The logger is destroyed afterwards, which switches logging off again.
class ScopedLogCapture : public CLog::Output
{
public:
    struct Entry
    {
        std::string mCategory;
        std::string mLevel;
        std::string mMessage; // without the trailing newline
    };

    explicit ScopedLogCapture(const std::string& inExtraConf = "")
    {
        mConfPath = (std::filesystem::temp_directory_path() /
                     ("params_tests_log_" + std::to_string(::getpid()) + ".conf"))
                        .string();
        {
            std::ofstream conf(mConfPath);
            conf << "LogInRelease 1\n" << inExtraConf;
        }
        CLog::GetInstance()->Configure(mConfPath, "");
        CLog::GetInstance()->SetOutput(this);
    }

    ~ScopedLogCapture() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
        std::remove(mConfPath.c_str());
    }

    void ReceiveLine(const std::string& inLine) override { mLines.push_back(inLine); }

    // The lines split into their fields: "[LOG] ms | thread | category | level | message\n".
    std::vector<Entry> Entries() const
    {
        std::vector<Entry> entries;
        for (const std::string& line : mLines)
        {
            std::vector<std::string> fields;
            size_t start = 0;
            for (int i = 0; i < 4; ++i)
            {
                size_t bar = line.find(" | ", start);
                fields.push_back(line.substr(start, bar - start));
                start = bar + 3;
            }
            std::string message = line.substr(start);
            if (!message.empty() && message.back() == '\n')
                message.pop_back();
            auto trim = [](std::string text) {
                return text.substr(0, text.find_last_not_of(' ') + 1);
            };
            entries.push_back({trim(fields[2]), trim(fields[3]), message});
        }
        return entries;
    }

    std::vector<std::string> Messages() const
    {
        std::vector<std::string> messages;
        for (const Entry& entry : Entries())
            messages.push_back(entry.mMessage);
        return messages;
    }

    void Clear() { mLines.clear(); }

    std::vector<std::string> mLines;

private:
    std::string mConfPath;
};
