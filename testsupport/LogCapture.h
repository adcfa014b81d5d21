#pragma once

#include "CLog.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// Turns logging on for the given "category level" lines and collects the messages written
// (the text after the line's fields); logging goes back off on destruction.
class LogCapture : public CLog::Output
{
public:
    explicit LogCapture(const std::string& inConfLines)
    {
        mConfPath = "/tmp/brisquel-logcapture-" + std::to_string(::getpid()) + ".conf";
        std::ofstream(mConfPath) << "LogInRelease 1\n" << inConfLines;
        CLog::GetInstance()->AddConfFile(mConfPath);
        CLog::GetInstance()->SetOutput(this);
    }
    ~LogCapture() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::GetInstance()->Configure("", "");
        std::remove(mConfPath.c_str());
    }

    void ReceiveLine(const std::string& inLine) override
    {
        const std::string separator = " | ";
        std::size_t start = 0;
        for (int field = 0; field < 4; ++field)
            start = inLine.find(separator, start) + separator.size();
        std::string message = inLine.substr(start);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        mLines.push_back(inLine);
        mMessages.push_back(message);
    }

    std::vector<std::string> mLines;
    std::vector<std::string> mMessages;

private:
    std::string mConfPath;
};

// Whether a captured message holds the text.
inline bool HasMessage(const LogCapture& inLog, const std::string& inText)
{
    for (const std::string& message : inLog.mMessages)
        if (message.find(inText) != std::string::npos)
            return true;
    return false;
}
