/*
 * Gives tests three things that clean up after themselves: a temporary folder, a document that
 * owns the text it was parsed from, and a log recorder, along with small functions for files and
 * exception texts. The recorder builds on the folder: it writes a logger configuration there,
 * restarts the logger with it and receives the written lines as the logger's output. The logger is
 * one shared instance, so two recorders must not live at the same time.
 */
#pragma once

// Helpers shared by the XML and loader tests: temporary folders, parsed documents, captured logs.

#include "CLog.h"
#include "xml_tools.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <ftw.h>
#include <unistd.h>

namespace xmltest {

inline std::string DataPath(const std::string& inName)
{
    return std::string(BRISQUEL_TEST_DATA_DIR) + "/xml/" + inName;
}

inline void WriteFile(const std::string& inPath, const std::string& inContent)
{
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file << inContent;
}

inline std::string ReadFile(const std::string& inPath)
{
    // A file that cannot be opened reads as an empty text, the same as an empty file.
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A folder under the system's temporary folder, removed with its content on destruction.
class TempFolder
{
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/xmltest_XXXXXX";
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer,
        // and mPath takes the pattern only afterwards.
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        mPath = pattern;
    }
    // FTW_DEPTH visits a folder's content before the folder, since remove() takes only empty
    // folders; FTW_PHYS removes a symbolic link itself rather than walking into its target.
    ~TempFolder()
    {
        ::nftw(
            mPath.c_str(), [](const char* inFile, const struct stat*, int, struct FTW*) { return ::remove(inFile); },
            16, FTW_DEPTH | FTW_PHYS);
    }
    std::string File(const std::string& inName) const { return mPath + "/" + inName; }
    std::string Write(const std::string& inName, const std::string& inContent) const
    {
        WriteFile(File(inName), inContent);
        return File(inName);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

// A document parsed in place from a text, with the parser's default flags.
struct ParsedDocument
{
    explicit ParsedDocument(const std::string& inText)
        : buffer(inText), document(std::make_unique<xml_tools::Document>())
    {
        document->parse<rapidxml::parse_default>(&buffer[0]);
    }
    xml_tools::Node* Root() const { return document->first_node(); }

    // The nodes point into this buffer, which the parser also modifies, so it must not change
    // while they are in use; declared first, it is destroyed after the document.
    std::string buffer;
    std::unique_ptr<xml_tools::Document> document;
};

// The message of a CException text: what comes before its "(" location "::Line " line ")".
inline std::string MessageOf(const std::exception& inException)
{
    const std::string text = inException.what();
    const size_t open = text.rfind('(');
    return open == std::string::npos ? text : text.substr(0, open);
}

// Turns logging on for a test (every category at "debug") and records the written lines.
class LogCapture : public CLog::Output
{
public:
    struct Line
    {
        std::string category;
        std::string level;
        std::string message;
    };

    LogCapture()
    {
        CLog::DestroyInstance();
        std::string conf = mFolder.Write("log.conf", "LogInRelease 1\nDebugAllFlag 1\n"
                                                     "description debug\ntiming debug\ngui debug\n");
        CLog::GetInstance()->AddConfFile(conf);
        CLog::GetInstance()->SetOutput(this);
    }
    ~LogCapture() override
    {
        CLog::GetInstance()->SetOutput(nullptr);
        CLog::DestroyInstance();
    }

    void ReceiveLine(const std::string& inLine) override
    {
        // "[LOG] ms | thread | category | level | message\n"
        std::vector<std::string> fields;
        size_t start = 0;
        // Four cuts at most, so a message may itself hold " | ": "[LOG] 5 | 1 | gui | debug | a |
        // b" gives category "gui", level "debug" and message "a | b".
        for (int i = 0; i < 4; ++i)
        {
            const size_t bar = inLine.find(" | ", start);
            if (bar == std::string::npos)
                break;
            fields.push_back(inLine.substr(start, bar - start));
            start = bar + 3;
        }
        std::string message = inLine.substr(start);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        auto trim = [](std::string inText) {
            while (!inText.empty() && inText.back() == ' ')
                inText.pop_back();
            return inText;
        };
        std::lock_guard<std::mutex> lock(mMutex);
        mLines.push_back({fields.size() > 2 ? trim(fields[2]) : "", fields.size() > 3 ? trim(fields[3]) : "", message});
    }

    std::vector<Line> Lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    // The lines of a category whose message begins with inPrefix.
    std::vector<Line> Find(const std::string& inCategory, const std::string& inPrefix)
    {
        std::vector<Line> found;
        for (const Line& line : Lines())
            if (line.category == inCategory && line.message.compare(0, inPrefix.size(), inPrefix) == 0)
                found.push_back(line);
        return found;
    }

private:
    TempFolder mFolder;
    std::mutex mMutex;
    std::vector<Line> mLines;
};

} // namespace xmltest
