#pragma once

#include "CSingleton.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Log levels: the index is the level.
enum CLogLevel : int
{
    kLogDebug = 0,
    kLogInfo = 1,
    kLogNotice = 2,
    kLogWarning = 3,
    kLogError = 4,
    kLogExcept = 5,
    kLogAssert = 6,
};

// One watched expression appended to a message: "\n[LOG] ## " expression " = " value.
template <typename T>
struct CLogWatchItem
{
    const char* mExpression;
    const T& mValue;
};

template <typename T>
std::ostream& operator<<(std::ostream& os, const CLogWatchItem<T>& inItem)
{
    return os << "\n[LOG] ## " << inItem.mExpression << " = " << inItem.mValue;
}

// The process-wide logger. Whether anything is written, where and at which levels per category
// is decided by "log.conf"; with no configuration nothing is written.
//
// Real-time threads (a RealtimeScope lives on them: the audio component's process call) never
// lock or allocate for a log line, whatever the configuration: the category's threshold comes
// from a lock-free table, and the line is formatted into a fixed record of a lock-free ring (cut
// at kRealtimeTextSize - 1 characters) with the time and thread of the call; the ring is made when
// logging is first turned on. DrainRealtimeLines writes the records in their order: the message
// thread's timer calls it, and every log line of another thread drains the ring before it is
// written. A line that finds the ring full is dropped and counted (GetDroppedRealtimeLines).
class CLog : public CSingleton<CLog>
{
public:
    static constexpr size_t kRealtimeRingSize = 512; // a power of two
    static constexpr size_t kRealtimeTextSize = 512;
    static constexpr size_t kRealtimeCategorySize = 32;

    // Marks the calling thread as a real-time thread while it lives. Nested scopes on one thread
    // count once; when every place of the registry is taken the thread stays an ordinary one.
    class RealtimeScope
    {
    public:
        RealtimeScope() noexcept;
        ~RealtimeScope();
        RealtimeScope(const RealtimeScope&) = delete;
        RealtimeScope& operator=(const RealtimeScope&) = delete;

    private:
        int mPlace = -1;
    };
    static bool IsRealtimeThread() noexcept;

    // Receives every written line (ending with a newline) on the logging thread.
    class Output
    {
    public:
        virtual void ReceiveLine(const std::string& inLine) = 0;
        virtual ~Output() = default;
    };

    CLog();
    ~CLog() override;

    static const char* LevelName(int inLevel);

    bool IsEnabled(const std::string& inCategory, int inLevel);
    std::string FormatLine(const std::string& inCategory, int inLevel, const std::ostringstream& inMessage);
    void Write(const std::string& inCategory, int inLevel, const std::ostringstream& inMessage);

    template <typename... Parts>
    void Log(const std::string& inCategory, int inLevel, Parts&&... inParts)
    {
        if (!IsEnabled(inCategory, inLevel))
            return;
        LogEnabled(inCategory, inLevel, std::forward<Parts>(inParts)...);
    }

    // Formats and writes the parts without asking IsEnabled again (the caller has).
    template <typename... Parts>
    void LogEnabled(const std::string& inCategory, int inLevel, Parts&&... inParts)
    {
        if (IsRealtimeThread())
        {
            LogRealtime(inCategory, inLevel, std::forward<Parts>(inParts)...);
            return;
        }
        std::ostringstream message;
        (void)(message << ... << std::forward<Parts>(inParts));
        Write(inCategory, inLevel, message);
    }

    // A real-time thread's line: formatted into a record of the ring, nothing locked or allocated.
    template <typename... Parts>
    void LogRealtime(std::string_view inCategory, int inLevel, Parts&&... inParts)
    {
        size_t position = 0;
        RealtimeRecord* record = BeginRealtimeRecord(position);
        if (!record)
            return;
        {
            FixedTextBuffer buffer(record->mText, kRealtimeTextSize - 1);
            std::ostream stream(&buffer);
            (void)(stream << ... << std::forward<Parts>(inParts));
            record->mLength = static_cast<uint32_t>(buffer.Length());
        }
        EndRealtimeRecord(record, position, inCategory, inLevel);
    }
    // Writes the lines the real-time threads left in the ring, oldest first. Does nothing on a
    // real-time thread.
    void DrainRealtimeLines();
    uint64_t GetDroppedRealtimeLines() const { return mDroppedRealtimeLines.load(std::memory_order_relaxed); }
    // Whether lines wait in the ring (no lock).
    bool HasRealtimeLines() const
    {
        return mRealtimeReadPosition.load(std::memory_order_acquire) !=
               mRealtimeWritePosition.load(std::memory_order_acquire);
    }

    void LogNotice(const std::string& inCategory, const std::string& inMessage) { Log(inCategory, kLogNotice, inMessage); }
    void LogWarning(const std::string& inCategory, const std::string& inMessage) { Log(inCategory, kLogWarning, inMessage); }
    void LogError(const std::string& inCategory, const std::string& inMessage) { Log(inCategory, kLogError, inMessage); }

    template <typename... Parts>
    void LogTraceIn(const std::string& inCategory, const char* inFile, int inLine, std::string_view inFunction,
                    Parts&&... inParts)
    {
        Log(inCategory, kLogDebug, "In : ", inFile, ":", inLine, " [ ", inFunction, " ] ", std::forward<Parts>(inParts)...);
    }
    template <typename... Parts>
    void LogTraceOut(const std::string& inCategory, const char* inFile, int inLine, std::string_view inFunction,
                     Parts&&... inParts)
    {
        Log(inCategory, kLogDebug, "Out : ", inFile, ":", inLine, " [ ", inFunction, " ] ", std::forward<Parts>(inParts)...);
    }
    void LogTraceState(const char* inFile, int inLine, const char* inFunction)
    {
        Log("state", kLogInfo, inFile, ":", inLine, " [ ", inFunction, " ] ");
    }

    template <typename... Parts>
    void LogAssert(const std::string& inCategory, const char* inExpression, const char* inFile, int inLine, Parts&&... inParts)
    {
        Log(inCategory, kLogError, "assert fail  => ", inExpression, "\nat file : ", inFile, " +", inLine, "\n",
            std::forward<Parts>(inParts)...);
    }

    // Handles a failed assertion: logs it and, when the category passes "except", throws
    // std::logic_error with the expression text.
    bool AssertFailed(const char* inExpression, int inLine, const char* inFile, const std::string& inCategory);

    void LogXmlParseError(const std::string& inPath, const std::exception& inException);
    void LogXmlParseFailure(const std::string& inPath);
    void LogTiming(int inLevel, const std::string& inName, int64_t inElapsed, const std::string& inUnit);

    // Configuration ("log.conf").
    void Configure(const std::string& inConfPath, const std::string& inOutputFileOverride);
    // Reads the settings of a log.conf; the category thresholds it names go to outCategories (the
    // first line of a category counts).
    void ParseConfFile(const std::string& inPath, std::map<std::string, int>& outCategories);
    // Reads a log.conf on top of the present configuration: its thresholds replace those of the
    // categories it names, the others stay.
    void AddConfFile(const std::string& inPath);
    void OpenOutputFile(const std::string& inPath, bool inExtended);

    void SetOutput(Output* inOutput);
    Output* GetOutput() const { return mOutput.load(std::memory_order_acquire); }

    bool IsLogInRelease() const { return mLogInRelease.load(std::memory_order_relaxed); }
    bool IsRedirected() const { return mRedirected.load(std::memory_order_relaxed); }
    const std::string& GetOutputFileName() const { return mOutputFileName; }
    // The path of the output file actually opened (with its date stamp), empty when none.
    const std::string& GetOpenedFilePath() const { return mOpenedFilePath; }
    int64_t GetStartTicks() const { return mStartTicks; }
    // The threshold of a category, or -1 when the table does not hold it.
    int GetThreshold(const std::string& inCategory);

    // 100-nanosecond ticks of the system clock since 1 January 1970.
    static int64_t NowTicks();
    // The date stamp of a tick count in local time: "2026_Dec_13_01-51-25".
    static std::string DateStamp(int64_t inTicks);
    // The bare file name of a source path; the qualified function name of a __PRETTY_FUNCTION__ text.
    static const char* SourceFileName(const char* inPath);
    static std::string QualifiedFunctionName(const char* inPrettyFunction);
    // The same as a view into the text: nothing allocated.
    static std::string_view QualifiedFunctionNameView(const char* inPrettyFunction);

    // The mutex and user count of LoadLogConfiguration; the plug-in objects' destructors use them.
    static std::mutex& ConfigurationMutex();
    static int& ConfigurationUserCount();

private:
    // One line of a real-time thread. mSequence orders the ring's producers and consumer.
    struct RealtimeRecord
    {
        std::atomic<size_t> mSequence{0};
        int64_t mTicks = 0;
        unsigned mThreadId = 0;
        int mLevel = 0;
        uint32_t mLength = 0;
        char mCategory[kRealtimeCategorySize];
        char mText[kRealtimeTextSize];
    };
    // A stream buffer over fixed characters: what does not fit is dropped.
    class FixedTextBuffer : public std::streambuf
    {
    public:
        FixedTextBuffer(char* inText, size_t inCapacity) { setp(inText, inText + inCapacity); }
        size_t Length() const { return static_cast<size_t>(pptr() - pbase()); }
    };
    // The threshold of a category for real-time threads: one entry per category the configuration
    // names (categories it does not name have the default threshold, as for the other threads).
    struct ThresholdEntry
    {
        std::atomic<uint64_t> mKey{0}; // 0: free
        std::atomic<int> mThreshold{kLogWarning};
    };
    static constexpr size_t kThresholdTableSize = 512; // a power of two

    // The record for a line at position outPosition, or null (the line counted as dropped) when
    // the ring is full.
    RealtimeRecord* BeginRealtimeRecord(size_t& outPosition);
    void EndRealtimeRecord(RealtimeRecord* ioRecord, size_t inPosition, std::string_view inCategory, int inLevel);
    int RealtimeThreshold(const std::string& inCategory) const;
    static uint64_t CategoryKey(std::string_view inCategory);
    // With mCategoriesMutex held: the table of RealtimeThreshold made again from mCategories, or
    // one category's threshold entered.
    void RebuildThresholdTable();
    void PublishThreshold(const std::string& inCategory, int inThreshold);
    std::string FormatLineAt(std::string_view inCategory, int inLevel, int64_t inTicks, unsigned inThreadId,
                             std::string_view inMessage) const;
    void WriteLine(const std::string& inLine);
    // Makes the ring when logging is on and it is not there yet.
    void MakeRealtimeRingIfLogging();

    // Closes the output file and gives standard output its own buffer back.
    void EndRedirection();

    // Set by its owner on one thread, read by every logging thread.
    std::atomic<Output*> mOutput{nullptr};
    std::map<std::string, int> mCategories;
    std::string mOutputFileName;
    bool mExtendedFilename = true;
    // Read by every logging thread, written by the configuration.
    std::atomic<bool> mLogInRelease{false};
    std::atomic<bool> mRedirected{false};
    std::ofstream mOutputFile;
    int64_t mStartTicks = 0;

    std::mutex mCategoriesMutex;
    // A file buffer is not safe for concurrent insertions: one line at a time goes to standard output.
    std::mutex mWriteMutex;
    std::streambuf* mSavedCoutBuffer = nullptr;
    std::string mOpenedFilePath;

    std::array<ThresholdEntry, kThresholdTableSize> mThresholdTable;
    // Made when logging is first turned on (nothing can be logged before), freed with the logger.
    std::atomic<RealtimeRecord*> mRealtimeRing{nullptr};
    std::atomic<size_t> mRealtimeWritePosition{0};
    std::atomic<size_t> mRealtimeReadPosition{0};
    std::atomic<uint64_t> mDroppedRealtimeLines{0};
    // One drain at a time, so that the lines keep their order. Recursive: an output that logs
    // while it receives a drained line drains on the same thread.
    std::recursive_mutex mDrainMutex;
};

// Reads "log.conf" once per process (again after the logger was destroyed and the count went back to 0).
void LoadLogConfiguration();
// The counterpart the plug-in objects' destructors call: the last one destroys the logger.
void ReleaseLogConfiguration();

namespace Norvane {

// Reports the time spent in a scope on destruction, in category "timing".
class CTiming
{
public:
    explicit CTiming(const std::string& inName, int inLevel = kLogNotice, bool inMilliseconds = true);
    virtual ~CTiming();
    virtual int64_t GetElapsed();
    virtual std::string GetUnitName();

private:
    std::string mName;
    int mLevel;
    bool mMilliseconds;
    int64_t mStart;
    int64_t mEnd = 0;
};

} // namespace Norvane

#define NLOG_FILE CLog::SourceFileName(__FILE__)
// The parts are evaluated only when the message passes, so a disabled call neither formats nor allocates.
#define NLOG(category, level, ...)                                                                      \
    (CLog::GetInstance()->IsEnabled((category), (level))                                               \
         ? CLog::GetInstance()->LogEnabled((category), (level), __VA_ARGS__)                            \
         : void())
#define NLOG_WATCH(expr) CLogWatchItem<std::decay_t<decltype(expr)>>{#expr, (expr)}
#define NLOG_TRACE_IN(category, ...)                                                                            \
    do                                                                                                          \
    {                                                                                                           \
        CLog* nlogInstance_ = CLog::GetInstance();                                                              \
        if (nlogInstance_->IsEnabled((category), kLogDebug))                                                    \
            nlogInstance_->LogTraceIn((category), NLOG_FILE, __LINE__,                                          \
                                      CLog::QualifiedFunctionNameView(__PRETTY_FUNCTION__), ##__VA_ARGS__);     \
    } while (0)
#define NLOG_TRACE_OUT(category, ...)                                                                            \
    do                                                                                                           \
    {                                                                                                            \
        CLog* nlogInstance_ = CLog::GetInstance();                                                               \
        if (nlogInstance_->IsEnabled((category), kLogDebug))                                                     \
            nlogInstance_->LogTraceOut((category), NLOG_FILE, __LINE__,                                          \
                                       CLog::QualifiedFunctionNameView(__PRETTY_FUNCTION__), ##__VA_ARGS__);     \
    } while (0)
// The location prefix: file ":" line " [ " function " ] ".
#define NLOG_LOCATION NLOG_FILE, ":", __LINE__, " [ ", CLog::QualifiedFunctionNameView(__PRETTY_FUNCTION__), " ] "
#define NASSERT(category, expr)                                                         \
    do                                                                                  \
    {                                                                                   \
        if (!(expr))                                                                    \
            CLog::GetInstance()->AssertFailed(#expr, __LINE__, NLOG_FILE, (category)); \
    } while (0)
