#include "CLog.h"

#include "CException.h"
#include "Resources.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include "FileTools.h"

namespace {

const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};

unsigned CurrentThreadId()
{
    return static_cast<unsigned>(::syscall(SYS_gettid));
}

// Reads an optional sign and decimal digits from the start of a text; anything else reads 0.
int LeadingInteger(const std::string& inText)
{
    size_t i = 0;
    bool negative = false;
    if (i < inText.size() && (inText[i] == '+' || inText[i] == '-'))
        negative = inText[i++] == '-';
    long long value = 0;
    bool any = false;
    while (i < inText.size() && inText[i] >= '0' && inText[i] <= '9')
    {
        any = true;
        if (value < 1000000000LL)
            value = value * 10 + (inText[i] - '0');
        ++i;
    }
    if (!any)
        return 0;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

CLog::CLog()
    : mStartTicks(NowTicks())
{
    std::cout.clear();
}

CLog::~CLog()
{
    // Standard output must not keep pointing at the buffer of a file that is closed here.
    EndRedirection();
}

void CLog::EndRedirection()
{
    if (mSavedCoutBuffer)
    {
        std::cout.flush();
        std::cout.rdbuf(mSavedCoutBuffer);
        mSavedCoutBuffer = nullptr;
    }
    if (mOutputFile.is_open())
        mOutputFile.close();
    mRedirected = false;
    mOpenedFilePath.clear();
}

const char* CLog::LevelName(int inLevel)
{
    if (inLevel < 0 || inLevel > 6)
        return "";
    return kLevelNames[inLevel];
}

int64_t CLog::NowTicks()
{
    using namespace std::chrono;
    return duration_cast<duration<int64_t, std::ratio<1, 10000000>>>(system_clock::now().time_since_epoch()).count();
}

std::string CLog::DateStamp(int64_t inTicks)
{
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t seconds = static_cast<std::time_t>(inTicks / 10000000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d_%s_%02d_%02d-%02d-%02d", local.tm_year + 1900, kMonths[local.tm_mon % 12],
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

const char* CLog::SourceFileName(const char* inPath)
{
    if (!inPath)
        return "";
    const char* name = inPath;
    for (const char* p = inPath; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    return name;
}

std::string CLog::QualifiedFunctionName(const char* inPrettyFunction)
{
    return Norvane::QualifiedFunctionName(inPrettyFunction);
}

std::mutex& CLog::ConfigurationMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

int& CLog::ConfigurationUserCount()
{
    static int sCount = 0;
    return sCount;
}

bool CLog::IsEnabled(const std::string& inCategory, int inLevel)
{
    if (!mLogInRelease.load(std::memory_order_relaxed) && !mRedirected.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(mCategoriesMutex);
    auto found = mCategories.find(inCategory);
    if (found != mCategories.end())
        return inLevel >= found->second;
    mCategories.emplace(inCategory, kLogWarning);
    return inLevel >= kLogWarning;
}

int CLog::GetThreshold(const std::string& inCategory)
{
    std::lock_guard<std::mutex> lock(mCategoriesMutex);
    auto found = mCategories.find(inCategory);
    return found == mCategories.end() ? -1 : found->second;
}

std::string CLog::FormatLine(const std::string& inCategory, int inLevel, const std::ostringstream& inMessage)
{
    std::ostringstream line;
    line << std::left;
    line << "[LOG] " << std::setw(6) << static_cast<int32_t>((NowTicks() - mStartTicks) / 10000);
    line << " | " << std::setw(5) << CurrentThreadId();
    line << " | " << std::setw(15) << inCategory;
    line << " | " << std::setw(6) << LevelName(inLevel);
    line << " | " << inMessage.str() << "\n";
    return line.str();
}

void CLog::Write(const std::string& inCategory, int inLevel, const std::ostringstream& inMessage)
{
    const std::string line = FormatLine(inCategory, inLevel, inMessage);
    if (mRedirected.load(std::memory_order_relaxed) || mLogInRelease.load(std::memory_order_relaxed))
    {
        std::lock_guard<std::mutex> lock(mWriteMutex);
        std::cout << line;
        std::cout.flush();
    }
    if (Output* output = mOutput.load(std::memory_order_acquire))
        output->ReceiveLine(line);
}

void CLog::SetOutput(Output* inOutput)
{
    mOutput.store(inOutput, std::memory_order_release);
}

bool CLog::AssertFailed(const char* inExpression, int inLine, const char* inFile, const std::string& inCategory)
{
    LogAssert(inCategory, inExpression, inFile, inLine);
    if (IsEnabled(inCategory, kLogExcept))
        throw std::logic_error(inExpression ? inExpression : "");
    return IsEnabled(inCategory, kLogAssert);
}

void CLog::LogXmlParseError(const std::string& inPath, const std::exception& inException)
{
    Log("description", kLogError, "[XML] Error on parse file ", inPath, " : ", inException.what());
}

void CLog::LogXmlParseFailure(const std::string& inPath)
{
    Log("description", kLogError, "[XML] Error on parse file ", inPath);
}

void CLog::LogTiming(int inLevel, const std::string& inName, int64_t inElapsed, const std::string& inUnit)
{
    Log("timing", inLevel, inName, " : ", inElapsed, " ", inUnit);
}

void CLog::Configure(const std::string& inConfPath, const std::string& inOutputFileOverride)
{
    // The thresholds are read apart and replace the old ones in one step: a thread asking about a
    // category meanwhile must not plant its default where the configuration names one.
    std::map<std::string, int> categories;
    mLogInRelease = false;
    // A file opened by an earlier configuration of this logger is closed, and standard output
    // is its own again before the configuration echoes are written.
    EndRedirection();
    if (inConfPath.empty())
    {
        std::cout << "#### Log conf file empty." << std::endl;
    }
    else
    {
        std::ifstream probe(inConfPath);
        if (!probe.is_open())
            std::cout << "Conf file " << inConfPath << " not found." << std::endl;
        else
        {
            probe.close();
            ParseConfFile(inConfPath, categories);
        }
    }
    {
        std::lock_guard<std::mutex> lock(mCategoriesMutex);
        mCategories = std::move(categories);
    }
    if (!inOutputFileOverride.empty())
        mOutputFileName = inOutputFileOverride;
    OpenOutputFile(mOutputFileName, mExtendedFilename);
}

void CLog::AddConfFile(const std::string& inPath)
{
    std::map<std::string, int> categories;
    ParseConfFile(inPath, categories);
    std::lock_guard<std::mutex> lock(mCategoriesMutex);
    for (const auto& [category, threshold] : categories)
        mCategories[category] = threshold;
}

void CLog::ParseConfFile(const std::string& inPath, std::map<std::string, int>& outCategories)
{
    std::ifstream file(inPath);
    if (!file.is_open())
        return;
    int debugAll = 0;
    std::string raw;
    while (std::getline(file, raw))
    {
        // At most 255 characters of a line are read; the rest of a longer line is dropped.
        if (raw.size() > 255)
            raw.resize(255);
        std::string line;
        for (char c : raw)
            if (c != '\r' && c != '\n')
                line += c;
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        if (line.compare(0, 2, "//") == 0)
            continue;
        std::vector<std::string> words;
        size_t i = 0;
        while (i < line.size())
        {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
                ++i;
            size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                ++i;
            if (i > start)
                words.push_back(line.substr(start, i - start));
        }
        if (words.size() != 2)
        {
            std::cout << "## WARNING : this line is ignored as not well-formed " << line << std::endl;
            continue;
        }
        const std::string& key = words[0];
        const std::string& value = words[1];
        if (key == "OutputFile")
        {
            mOutputFileName = value;
            std::cout << "## OutputFile : " << value << std::endl;
        }
        else if (key == "ExtendedFilename")
        {
            mExtendedFilename = LeadingInteger(value) > 0;
            std::cout << "## ExtendedFilename : " << value << std::endl;
        }
        else if (key == "LogInRelease")
        {
            mLogInRelease = LeadingInteger(value) > 0;
            std::cout << "## LogInRelease : " << value << std::endl;
        }
        else if (key == "DebugAllFlag")
        {
            debugAll = LeadingInteger(value);
            std::cout << "## DebugAllFlag : " << value << std::endl;
        }
        else
        {
            int threshold = kLogDebug;
            if (debugAll < 1)
            {
                threshold = -1;
                for (int level = 0; level <= 6; ++level)
                    if (value == kLevelNames[level])
                        threshold = level;
                if (threshold < 0)
                {
                    std::cout << "Log level " << value << " not existing." << std::endl;
                    threshold = kLogError;
                }
            }
            outCategories.emplace(key, threshold);
        }
    }
}

void CLog::OpenOutputFile(const std::string& inPath, bool inExtended)
{
    if (inPath.empty())
        return;
    std::string path = inPath;
    if (path.find('/') == std::string::npos && path.find('\\') == std::string::npos)
    {
        // A bare file name goes to the Desktop; with no Desktop folder known it would land in the
        // file-system root, so nothing is opened.
        std::string desktop;
        if (!Norvane::GetKnownFolderPath(Norvane::KnownFolder::Desktop, desktop))
            return;
        path = desktop + "/" + path;
    }
    if (inExtended)
        path += "_" + DateStamp(mStartTicks);

    // A previous redirection of this logger ends before the new file opens.
    EndRedirection();

    mOutputFile.open(path, std::ios::out | std::ios::trunc);
    if (!mOutputFile.is_open())
        return;
    mRedirected = true;
    mOpenedFilePath = path;
    mSavedCoutBuffer = std::cout.rdbuf(mOutputFile.rdbuf());
    std::cout << "#### Stdout redirected to file " << path << std::endl;
}

void LoadLogConfiguration()
{
    std::lock_guard<std::mutex> lock(CLog::ConfigurationMutex());
    int& count = CLog::ConfigurationUserCount();
    if (count == 0)
    {
        std::string folder;
        if (CSingleton<Norvane::Resources>::GetInstance()->FindFile("log.conf", folder, true))
            CLog::GetInstance()->Configure(folder + "log.conf", "");
    }
    ++count;
}

void ReleaseLogConfiguration()
{
    std::lock_guard<std::mutex> lock(CLog::ConfigurationMutex());
    int& count = CLog::ConfigurationUserCount();
    const int before = count;
    --count;
    if (count < 0)
        count = 0;
    if (before <= 1)
        CLog::DestroyInstance();
}

namespace Norvane {

CTiming::CTiming(const std::string& inName, int inLevel, bool inMilliseconds)
    : mName(inName), mLevel(inLevel), mMilliseconds(inMilliseconds), mStart(CLog::NowTicks())
{
}

CTiming::~CTiming()
{
    const int64_t elapsed = GetElapsed();
    if (mLevel >= 1 && mLevel <= 3)
        CLog::GetInstance()->LogTiming(mLevel, mName, elapsed, GetUnitName());
}

int64_t CTiming::GetElapsed()
{
    mEnd = CLog::NowTicks();
    return (mEnd - mStart) / (mMilliseconds ? 10000 : 10);
}

std::string CTiming::GetUnitName()
{
    return mMilliseconds ? "ms" : "micros";
}

} // namespace Norvane
