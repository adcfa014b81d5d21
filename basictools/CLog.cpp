/*
 * Filters log lines by a threshold per category and writes them to standard output, which a file
 * may replace, and to a registered output. An ordinary thread formats its line, drains the ring of
 * waiting real-time lines and then writes. A real-time thread claims a ring record, fills it and
 * publishes it, and another thread's drain writes it later. Configuring replaces the thresholds,
 * mirrors them in a lock-free table for real-time threads and may redirect standard output. A user
 * count under its own mutex decides when the logger is configured and when it is destroyed.
 */
#include "CLog.h"

#include "CException.h"
#include "Resources.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <iomanip>
#include <iostream>
#include <stdexcept>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FileTools.h"

namespace {

// Indexed by CLogLevel and also matched against the words of a configuration file. A change of the
// levels must be made here, in the enum and in the bounds of 6 in LevelName and ParseConfFile.
const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};

unsigned CurrentThreadId()
{
    return static_cast<unsigned>(::syscall(SYS_gettid));
}

// Reads an optional sign and decimal digits from the start of a text; anything else reads 0.
int LeadingInteger(const std::string& inText)
{
    // "12abc" reads 12, "-3" reads -3 and "on" reads 0.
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

// The registry of real-time threads: process-wide, so that it outlives any logger.
constexpr int kMaxRealtimeThreads = 64;
// Each place holds the key of one registered thread, and 0 marks a free place.
std::atomic<uintptr_t> gRealtimeThreads[kMaxRealtimeThreads];
std::atomic<int> gRealtimeThreadCount{0};

uintptr_t SelfKey()
{
    return static_cast<uintptr_t>(::pthread_self());
}

} // namespace

CLog::RealtimeScope::RealtimeScope() noexcept
{
    // A nested scope leaves mPlace at -1, so its destructor does nothing and the outer scope's
    // registration survives it.
    if (IsRealtimeThread())
        return;
    const uintptr_t self = SelfKey();
    for (int place = 0; place < kMaxRealtimeThreads; ++place)
    {
        uintptr_t expected = 0;
        // The plain load passes over taken places cheaply. The exchange then decides between
        // threads that saw the same free place: the loser goes on to the next one.
        if (gRealtimeThreads[place].load(std::memory_order_relaxed) == 0 &&
            gRealtimeThreads[place].compare_exchange_strong(expected, self, std::memory_order_acq_rel))
        {
            mPlace = place;
            gRealtimeThreadCount.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }
}

CLog::RealtimeScope::~RealtimeScope()
{
    if (mPlace < 0)
        return;
    gRealtimeThreadCount.fetch_sub(1, std::memory_order_acq_rel);
    gRealtimeThreads[mPlace].store(0, std::memory_order_release);
}

bool CLog::IsRealtimeThread() noexcept
{
    // With no scope alive in the process the answer costs one load instead of a walk through the
    // 64 places.
    if (gRealtimeThreadCount.load(std::memory_order_acquire) == 0)
        return false;
    const uintptr_t self = SelfKey();
    // Relaxed loads are enough, since a thread looks only for its own key, which it stored itself.
    for (const auto& place : gRealtimeThreads)
        if (place.load(std::memory_order_relaxed) == self)
            return true;
    return false;
}

CLog::CLog()
    : mStartTicks(NowTicks())
{
    // Resets the stream's error flags, since a stream left in a failed state would drop all that
    // is inserted.
    std::cout.clear();
}

CLog::~CLog()
{
    // The lines still in the ring are written while the outputs are there.
    DrainRealtimeLines();
    delete[] mRealtimeRing.exchange(nullptr);
    // Standard output must not keep pointing at the buffer of a file that is closed here.
    EndRedirection();
}

// Called after each change that may have turned logging on. Once made, the ring stays until the
// logger is destroyed, even if logging is turned off again, so a real-time thread can use the
// pointer without a lock.
void CLog::MakeRealtimeRingIfLogging()
{
    if (mRealtimeRing.load(std::memory_order_acquire) ||
        (!mLogInRelease.load(std::memory_order_relaxed) && !mRedirected.load(std::memory_order_relaxed)))
        return;
    auto* ring = new RealtimeRecord[kRealtimeRingSize];
    for (size_t i = 0; i < kRealtimeRingSize; ++i)
        ring[i].mSequence.store(i, std::memory_order_relaxed);
    RealtimeRecord* expected = nullptr;
    // If another thread has installed a ring meanwhile, that one is kept and this one, which
    // nobody else has seen, is freed.
    if (!mRealtimeRing.compare_exchange_strong(expected, ring, std::memory_order_acq_rel))
        delete[] ring;
}

// Does no harm when nothing is redirected. The order matters: what is buffered is flushed into the
// file, standard output gets its own buffer back, and only then is the file closed.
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

// Returns a pointer into inPath, so nothing is allocated and the result lives as long as the
// argument. "src/tools/a.cpp" gives "a.cpp", and a path ending in a separator gives an empty name.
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

std::string_view CLog::QualifiedFunctionNameView(const char* inPrettyFunction)
{
    return Norvane::QualifiedFunctionNameView(inPrettyFunction);
}

// The mutex and the count are function statics, not members, because they must outlast the logger
// that ReleaseLogConfiguration destroys while holding the lock.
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
    // A registered output alone does not enable logging: without LogInRelease or a redirection the
    // answer is false for each level.
    if (!mLogInRelease.load(std::memory_order_relaxed) && !mRedirected.load(std::memory_order_relaxed))
        return false;
    if (IsRealtimeThread())
        return inLevel >= RealtimeThreshold(inCategory);
    std::lock_guard<std::mutex> lock(mCategoriesMutex);
    auto found = mCategories.find(inCategory);
    if (found != mCategories.end())
        return inLevel >= found->second;
    // The first question about an unknown category enters it with the default, so GetThreshold
    // returns 3 for it from then on, no longer -1. The real-time path above enters nothing, but
    // falls back to the same default.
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
    return FormatLineAt(inCategory, inLevel, NowTicks(), CurrentThreadId(), inMessage.str());
}

// Takes the time and thread as arguments, so that a drained line shows when and where it was made,
// not when it was written.
std::string CLog::FormatLineAt(std::string_view inCategory, int inLevel, int64_t inTicks, unsigned inThreadId,
                               std::string_view inMessage) const
{
    std::ostringstream line;
    line << std::left;
    // 10000 ticks are one millisecond: a line made 25,000,000 ticks after the logger's start shows
    // 2500. The widths only pad, so a longer value shifts the columns and is not cut.
    line << "[LOG] " << std::setw(6) << static_cast<int32_t>((inTicks - mStartTicks) / 10000);
    line << " | " << std::setw(5) << inThreadId;
    line << " | " << std::setw(15) << inCategory;
    line << " | " << std::setw(6) << LevelName(inLevel);
    line << " | " << inMessage << "\n";
    return line.str();
}

void CLog::Write(const std::string& inCategory, int inLevel, const std::ostringstream& inMessage)
{
    if (IsRealtimeThread())
    {
        // The text is made already: it goes to the ring like any other real-time line.
        LogRealtime(inCategory, inLevel, std::string_view(inMessage.str()));
        return;
    }
    // The real-time lines made before this one come first.
    DrainRealtimeLines();
    WriteLine(FormatLine(inCategory, inLevel, inMessage));
}

namespace {

// Lines reach the output one at a time, whichever thread logs, so an output needs no lock of its own;
// SetOutput takes it too, so once it returns no thread is inside the previous output and none will
// enter it. Recursive, since an output may log; never destroyed, since a thread may log during exit.
std::recursive_mutex& OutputMutex()
{
    static std::recursive_mutex* sMutex = new std::recursive_mutex;
    return *sMutex;
}

} // namespace

// Standard output and the registered output are served apart, each under its own lock. The first
// lock is released before ReceiveLine runs, because mWriteMutex is not recursive and an output
// that logs comes back here on the same thread.
void CLog::WriteLine(const std::string& line)
{
    if (mRedirected.load(std::memory_order_relaxed) || mLogInRelease.load(std::memory_order_relaxed))
    {
        std::lock_guard<std::mutex> lock(mWriteMutex);
        std::cout << line;
        std::cout.flush();
    }
    // Without an output no process-wide lock is taken. The pointer is loaded again under the lock,
    // since SetOutput may have changed or removed the output in between.
    if (mOutput.load(std::memory_order_acquire) == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(OutputMutex());
    if (Output* output = mOutput.load(std::memory_order_acquire))
        output->ReceiveLine(line);
}

void CLog::SetOutput(Output* inOutput)
{
    // The lines made so far go to the output that was there when they were made.
    DrainRealtimeLines();
    std::lock_guard<std::recursive_mutex> lock(OutputMutex());
    mOutput.store(inOutput, std::memory_order_release);
}

// ---------------------------------------------------------------------------------------------
// Real-time threads

CLog::RealtimeRecord* CLog::BeginRealtimeRecord(size_t& outPosition)
{
    constexpr size_t mask = kRealtimeRingSize - 1;
    RealtimeRecord* ring = mRealtimeRing.load(std::memory_order_acquire);
    if (!ring)
    {
        mDroppedRealtimeLines.fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    size_t position = mRealtimeWritePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        RealtimeRecord& record = ring[position & mask];
        const size_t sequence = record.mSequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence - position);
        if (difference == 0)
        {
            // On failure the exchange reloads position, so the next round tries the place that is
            // current then.
            if (mRealtimeWritePosition.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                outPosition = position;
                return &record;
            }
        }
        else if (difference < 0)
        {
            // Full: the oldest record is not drained yet.
            mDroppedRealtimeLines.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        else
        {
            // Another thread has claimed this position already, so the search goes on from the
            // newest one.
            position = mRealtimeWritePosition.load(std::memory_order_relaxed);
        }
    }
}

void CLog::EndRealtimeRecord(RealtimeRecord* ioRecord, size_t inPosition, std::string_view inCategory, int inLevel)
{
    // A category longer than 31 characters is cut, which leaves room for the closing zero.
    const size_t length = std::min(inCategory.size(), kRealtimeCategorySize - 1);
    std::memcpy(ioRecord->mCategory, inCategory.data(), length);
    ioRecord->mCategory[length] = '\0';
    ioRecord->mLevel = inLevel;
    ioRecord->mTicks = NowTicks();
    ioRecord->mThreadId = CurrentThreadId();
    // This store must stay last: its release pairs with the drain's acquire load, so a drain that
    // sees the new sequence also sees the text and the fields above.
    ioRecord->mSequence.store(inPosition + 1, std::memory_order_release);
}

void CLog::DrainRealtimeLines()
{
    if (IsRealtimeThread() || !HasRealtimeLines())
        return;
    std::lock_guard<std::recursive_mutex> lock(mDrainMutex);
    RealtimeRecord* ring = mRealtimeRing.load(std::memory_order_acquire);
    if (!ring)
        return;
    constexpr size_t mask = kRealtimeRingSize - 1;
    for (;;)
    {
        const size_t position = mRealtimeReadPosition.load(std::memory_order_relaxed);
        RealtimeRecord& record = ring[position & mask];
        // A record taken but not finished yet stops the drain: its line keeps its place.
        if (record.mSequence.load(std::memory_order_acquire) != position + 1)
            return;
        // The line is copied out before the record is given back, since a real-time thread may
        // overwrite the record from then on.
        const std::string line =
            FormatLineAt(record.mCategory, record.mLevel, record.mTicks, record.mThreadId,
                         std::string_view(record.mText, std::min<size_t>(record.mLength, kRealtimeTextSize - 1)));
        // Moved on before WriteLine: an output that logs while receiving this line drains again on
        // the same thread, and must find the next record, not this one a second time.
        mRealtimeReadPosition.store(position + 1, std::memory_order_relaxed);
        record.mSequence.store(position + kRealtimeRingSize, std::memory_order_release);
        WriteLine(line);
    }
}

// Hashes the name byte by byte with an xor and a multiplication that wraps at 64 bits. The table
// knows a category only by this key. A result of 0 becomes 1, because 0 marks a free entry.
uint64_t CLog::CategoryKey(std::string_view inCategory)
{
    uint64_t hash = 1469598103934665603ull;
    for (const char c : inCategory)
    {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : hash;
}

int CLog::RealtimeThreshold(const std::string& inCategory) const
{
    constexpr size_t mask = kThresholdTableSize - 1;
    const uint64_t key = CategoryKey(inCategory);
    for (size_t probe = 0; probe < kThresholdTableSize; ++probe)
    {
        // Probes neighbouring entries and wraps at the end: a key whose low nine bits are 511
        // tries 511, then 0, then 1. A free entry ends the search, since PublishThreshold would
        // have used it.
        const ThresholdEntry& entry = mThresholdTable[(key + probe) & mask];
        const uint64_t found = entry.mKey.load(std::memory_order_acquire);
        if (found == key)
            return entry.mThreshold.load(std::memory_order_relaxed);
        if (found == 0)
            break;
    }
    return kLogWarning;
}

void CLog::PublishThreshold(const std::string& inCategory, int inThreshold)
{
    constexpr size_t mask = kThresholdTableSize - 1;
    const uint64_t key = CategoryKey(inCategory);
    for (size_t probe = 0; probe < kThresholdTableSize; ++probe)
    {
        ThresholdEntry& entry = mThresholdTable[(key + probe) & mask];
        const uint64_t found = entry.mKey.load(std::memory_order_relaxed);
        if (found == key || found == 0)
        {
            // The threshold goes in before the key, and the key is released. A real-time thread
            // that finds a newly entered key therefore reads its threshold, not the one left from
            // before.
            entry.mThreshold.store(inThreshold, std::memory_order_relaxed);
            entry.mKey.store(key, std::memory_order_release);
            return;
        }
    }
    // Full: the category keeps the default threshold on real-time threads.
}

void CLog::RebuildThresholdTable()
{
    // A real-time thread that asks meanwhile may get the default threshold once.
    for (ThresholdEntry& entry : mThresholdTable)
    {
        entry.mKey.store(0, std::memory_order_release);
        entry.mThreshold.store(kLogWarning, std::memory_order_relaxed);
    }
    for (const auto& [category, threshold] : mCategories)
        PublishThreshold(category, threshold);
}

// The category's threshold decides the outcome. At "warning" the error line is written and the
// exception thrown. At "except" the line is held back but the exception is still thrown. At
// "assert" neither happens and the result is true. With logging off nothing happens and the result
// is false.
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
    // The lines made under the old configuration are written under it.
    DrainRealtimeLines();
    // Cleared first, so that a configuration without a LogInRelease line does not inherit the old
    // setting.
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
        // Opened here only to report a missing file, which ParseConfFile passes over silently.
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
        // The map and its lock-free copy change under one lock, so no other change of the
        // thresholds can come between them. Defaults entered by IsEnabled go away with the old
        // map.
        std::lock_guard<std::mutex> lock(mCategoriesMutex);
        mCategories = std::move(categories);
        RebuildThresholdTable();
    }
    // Applied after the parse, so the override wins over an OutputFile line.
    if (!inOutputFileOverride.empty())
        mOutputFileName = inOutputFileOverride;
    OpenOutputFile(mOutputFileName, mExtendedFilename);
    // OpenOutputFile makes the ring only when it opens a file, and this call covers logging turned
    // on by LogInRelease alone.
    MakeRealtimeRingIfLogging();
}

void CLog::AddConfFile(const std::string& inPath)
{
    std::map<std::string, int> categories;
    // Only thresholds are collected apart. LogInRelease takes effect during the parse, while an
    // OutputFile line is just remembered, since no file is opened here.
    ParseConfFile(inPath, categories);
    MakeRealtimeRingIfLogging();
    std::lock_guard<std::mutex> lock(mCategoriesMutex);
    for (const auto& [category, threshold] : categories)
    {
        mCategories[category] = threshold;
        PublishThreshold(category, threshold);
    }
}

void CLog::ParseConfFile(const std::string& inPath, std::map<std::string, int>& outCategories)
{
    std::ifstream file(inPath);
    if (!file.is_open())
        return;
    // Acts only on the lines below the flag: after "DebugAllFlag 1", "timing error" sets timing to
    // debug, whereas a category named above it keeps its own level.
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
        // Only a line with the slashes in its first column is a comment.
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
        // A setting is exactly a key and a value, so values cannot contain blanks: "OutputFile my
        // log.txt" has three words and is ignored.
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
            // Read as a number, so "1" turns the flag on, and "0" or a word like "true" turns it
            // off.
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
    // On failure standard output stays on its own buffer, since the earlier redirection has
    // already ended.
    if (!mOutputFile.is_open())
        return;
    mRedirected = true;
    mOpenedFilePath = path;
    // Keeps the buffer being replaced for EndRedirection. The call to EndRedirection above ensures
    // that this is the original buffer, not that of an earlier log file.
    mSavedCoutBuffer = std::cout.rdbuf(mOutputFile.rdbuf());
    std::cout << "#### Stdout redirected to file " << path << std::endl;
    MakeRealtimeRingIfLogging();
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
    // Counted even when no log.conf was found, so later users do not search again while the count
    // is above 0.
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
    // With two users the first release takes the count from 2 to 1 and keeps the logger, and the
    // second destroys it. A release without a load also destroys it, and the count stays at 0.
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
    // In a destructor virtual calls reach this class's own versions, so overrides in a derived
    // class do not change the reported time or unit.
    const int64_t elapsed = GetElapsed();
    // Only info, notice and warning are reported, and any other level measures silently.
    if (mLevel >= 1 && mLevel <= 3)
        CLog::GetInstance()->LogTiming(mLevel, mName, elapsed, GetUnitName());
}

int64_t CTiming::GetElapsed()
{
    mEnd = CLog::NowTicks();
    // Measures anew at each call and rounds down: 25,000 ticks give 2 ms or 2500 micros.
    return (mEnd - mStart) / (mMilliseconds ? 10000 : 10);
}

std::string CTiming::GetUnitName()
{
    return mMilliseconds ? "ms" : "micros";
}

} // namespace Norvane
