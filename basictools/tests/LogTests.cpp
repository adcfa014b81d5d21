/*
 * Exercises the logger from end to end: the shape of a line, the thresholds and outputs set by
 * log.conf, the place of output files, failed assertions, timing, and lines written by many
 * threads, real-time ones included. Tests built on LogTest get a new CLog, usually configure it
 * from a short text, log something, and read back what reached the collector and the captured
 * standard output. The logger and std::cout are shared by the whole process, so the order in which
 * the fixture sets them up and puts them back matters.
 */
#include "TestFiles.h"
#include "ScopedEnv.h"
#include "CException.h"
#include "CLog.h"
#include "Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {


using testsupport::LineCollector;
using testsupport::ReadFile;
using testsupport::WriteFile;

// The text after the fourth " | " of a line: the message (with its final newline).
std::string MessageOf(const std::string& inLine)
{
    // Each step lands behind the separator it found, so bars inside the message itself stay part
    // of it. The line must hold four separators, as the result of the search is used unchecked.
    size_t position = 0;
    for (int i = 0; i < 4; ++i)
        position = inLine.find(" | ", position) + 3;
    return inLine.substr(position);
}

// Every test starts with a fresh logger whose standard output is captured, a Desktop folder of its
// own and a listener; all of it is undone afterwards.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name together keep tests that run in parallel processes out
        // of each other's folders.
        mFolder = fs::path(::testing::TempDir()) /
                  ("brisquel_log_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mFolder);
        fs::create_directories(mFolder / "Desktop");
        // Set before anything is configured, because an output file given without a folder is
        // placed in the Desktop folder.
        mDesktop = std::make_unique<ScopedEnv>("XDG_DESKTOP_DIR", (mFolder / "Desktop").c_str());
        // Drops a logger left by an earlier test before std::cout is captured, since destroying a
        // redirected logger changes the buffer of std::cout too. The call to GetInstance below
        // then makes a new one.
        CLog::DestroyInstance();
        mSavedCout = std::cout.rdbuf(mCaptured.rdbuf());
        CLog::GetInstance()->SetOutput(&mCollector);
    }

    void TearDown() override
    {
        // A test may have destroyed the logger already, and GetInstance would then create one only
        // to detach the collector.
        if (CLog::HasInstance())
            CLog::GetInstance()->SetOutput(nullptr);
        // The logger goes before the buffer is put back: ending its redirection restores the
        // buffer it found, which is the capture, and that must not replace the real one set on the
        // next line.
        CLog::DestroyInstance();
        std::cout.rdbuf(mSavedCout);
        mDesktop.reset();
        fs::remove_all(mFolder);
    }

    // Configures the logger from a log.conf holding the given text.
    void Configure(const std::string& inConf)
    {
        // The same file is rewritten by each call. The empty second argument to Configure means
        // that no other output file overrides the one in the text.
        const fs::path conf = mFolder / "log.conf";
        WriteFile(conf, inConf);
        CLog::GetInstance()->Configure(conf.string(), "");
    }

    // Hands over the captured text and empties it, so each call sees only what was written since
    // the one before.
    std::string TakeStdout()
    {
        std::string text = mCaptured.str();
        mCaptured.str("");
        return text;
    }

    fs::path mFolder;
    std::unique_ptr<ScopedEnv> mDesktop;
    std::ostringstream mCaptured;
    // The buffer std::cout had before the test; it is not owned here, only put back.
    std::streambuf* mSavedCout = nullptr;
    // The logger is given the address of this object, so TearDown detaches it before the fixture
    // is destroyed.
    LineCollector mCollector;
};

} // namespace

TEST_F(LogTest, LineHasPaddedFieldsSeparatedByBars)
{
    struct Case
    {
        std::string category;
        int level;
        std::string categoryAndLevel;
    };
    // The category is padded to 15 characters and the level to 6, but neither is cut: "warning"
    // keeps its seven letters and the long category its 25.
    const Case cases[] = {
        {"description", kLogNotice, "description     | notice"},
        {"gui", kLogInfo, "gui             | info  "},
        {"gui", kLogWarning, "gui             | warning"},
        {"a_category_longer_than_15", kLogDebug, "a_category_longer_than_15 | debug "},
        {"x", kLogAssert, "x               | assert"},
    };
    const std::string thread = std::to_string(static_cast<unsigned>(::syscall(SYS_gettid)));
    // The size is compared first because the subtraction is unsigned: an id of six digits would
    // otherwise wrap to a huge count of blanks.
    const std::string threadField = thread + std::string(thread.size() < 5 ? 5 - thread.size() : 0, ' ');
    for (const auto& c : cases)
    {
        std::ostringstream message;
        message << "first\nsecond";
        const std::string line = CLog::GetInstance()->FormatLine(c.category, c.level, message);
        SCOPED_TRACE(line);
        std::smatch match;
        // The message spans two lines, so its group takes any character including a line break,
        // which a plain dot would not match. The last line break of the pattern is the one the
        // logger adds.
        ASSERT_TRUE(std::regex_match(line, match, std::regex(R"(\[LOG\] (\d+ *) \| ([^|]*) \| ([\s\S]*)\n)")));
        EXPECT_EQ(match[1].length(), 6); // milliseconds since the start, width 6
        EXPECT_EQ(match[2].str(), threadField);
        EXPECT_EQ(match[3].str(), c.categoryAndLevel + " | first\nsecond");
    }
}

TEST_F(LogTest, NothingIsWrittenOrThrownWithoutConfiguration)
{
    CLog* log = CLog::GetInstance();
    log->Log("gui", kLogAssert, "never");
    EXPECT_FALSE(log->IsEnabled("gui", kLogAssert));
    // Before any configuration a failed assertion only returns false; once logging is configured
    // the same failure can throw.
    EXPECT_NO_THROW(EXPECT_FALSE(log->AssertFailed("1 == 2", 10, "f.cpp", "internal")));
    EXPECT_TRUE(mCollector.lines.empty());
    EXPECT_EQ(TakeStdout(), "");
}

TEST_F(LogTest, PartsUseDefaultStreamFormattingAndWatchItemsFollowTheMessage)
{
    Configure("LogInRelease 1\n");
    // Discards the echo that reading the LogInRelease line leaves on standard output.
    TakeStdout();
    const int inParamId = 42;
    auto isInternal = [](int inId) { return inId > 40; };
    // A watch item shows its expression as written in the source, so renaming these locals changes
    // the expected text below. The bool result prints as 1.
    NLOG("param", kLogError, "paraminterface is null ", NLOG_WATCH(inParamId), NLOG_WATCH(isInternal(inParamId)));
    NLOG("param", kLogError, 7u, " ", true, " ", 2.5, " ", -3, " ", std::string("text"));

    ASSERT_EQ(mCollector.lines.size(), 2u);
    EXPECT_EQ(MessageOf(mCollector.lines[0]),
              "paraminterface is null \n[LOG] ## inParamId = 42\n[LOG] ## isInternal(inParamId) = 1\n");
    EXPECT_EQ(MessageOf(mCollector.lines[1]), "7 1 2.5 -3 text\n");
    // With LogInRelease alone the same lines reach standard output, one insertion each.
    EXPECT_EQ(TakeStdout(), mCollector.lines[0] + mCollector.lines[1]);
}

TEST_F(LogTest, DisabledCallDoesNotEvaluateItsParts)
{
    Configure("LogInRelease 1\ngui error\n");
    // The counter shows that the level is tested before the parts are evaluated. A part must
    // therefore have no side effect the program depends on, as it does not happen when the call is
    // disabled.
    int evaluated = 0;
    auto part = [&evaluated]() {
        ++evaluated;
        return "x";
    };
    NLOG("gui", kLogWarning, part());
    EXPECT_EQ(evaluated, 0);
    NLOG("gui", kLogError, part());
    EXPECT_EQ(evaluated, 1);
}

TEST_F(LogTest, ConfFileParsing)
{
    // Only a comment mark in the first column starts a comment: the indented one is split into
    // three words and reported as not well-formed. Blank lines are skipped in silence.
    Configure("// a comment\n"
              "\t \t\n"
              "description  notice\n"
              "gui error extra\n"
              "  // indented comment\n"
              "midi verbose\n"
              "description info\n"
              "before error\n"
              "DebugAllFlag 1\n"
              "after error\n"
              "after2 verbose\n"
              "DebugAllFlag x\n"
              "later warning\n"
              "crlf\tdebug\r\n"
              "LogInRelease 1\n"
              "ExtendedFilename abc\n");
    CLog* log = CLog::GetInstance();
    // Echoes follow the order of the file. Accepted category lines leave none, and neither does a
    // second line for the same category, though it has no effect.
    EXPECT_EQ(TakeStdout(), "## WARNING : this line is ignored as not well-formed gui error extra\n"
                            "## WARNING : this line is ignored as not well-formed   // indented comment\n"
                            "Log level verbose not existing.\n"
                            "## DebugAllFlag : 1\n"
                            "## DebugAllFlag : x\n"
                            "## LogInRelease : 1\n"
                            "## ExtendedFilename : abc\n");
    struct Case
    {
        const char* category;
        int threshold;
    };
    // A category without an entry reads -1, which differs from having the default threshold.
    const Case cases[] = {
        {"description", kLogNotice}, // two blanks separate key and value; the first line wins
        {"gui", -1},                 // three words: ignored
        {"//", -1},
        {"midi", kLogError},         // unknown level name
        {"before", kLogError},       // DebugAllFlag acts only on the lines after it
        {"after", kLogDebug},
        {"after2", kLogDebug},       // no complaint about the level name under DebugAllFlag
        {"later", kLogWarning},      // "x" reads 0
        {"crlf", kLogDebug},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log->GetThreshold(c.category), c.threshold) << c.category;
    EXPECT_TRUE(log->IsLogInRelease());

    // A category the file does not name passes "warning" and above.
    EXPECT_FALSE(log->IsEnabled("unnamed", kLogNotice));
    EXPECT_TRUE(log->IsEnabled("unnamed", kLogWarning));
    // The question to IsEnabled has given this category an entry with the default threshold.
    // Without such a question it would read -1, as "gui" does in the table, so the order of these
    // checks matters.
    EXPECT_EQ(log->GetThreshold("unnamed"), kLogWarning);
}

TEST_F(LogTest, ConfigureReportsAMissingOrEmptyConfPath)
{
    CLog::GetInstance()->Configure("", "");
    CLog::GetInstance()->Configure((mFolder / "none.conf").string(), "");
    EXPECT_EQ(TakeStdout(), "#### Log conf file empty.\nConf file " + (mFolder / "none.conf").string() + " not found.\n");
    // Even the assert level is off: the default threshold comes into play only after a
    // configuration has turned an output on.
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("description", kLogAssert));
}

TEST_F(LogTest, LogInReleaseAloneWritesToStdoutAndListenerWithoutFile)
{
    Configure("LogInRelease 1\n");
    EXPECT_EQ(TakeStdout(), "## LogInRelease : 1\n");
    CLog::GetInstance()->LogWarning("gui", "hello");
    ASSERT_EQ(mCollector.lines.size(), 1u);
    EXPECT_EQ(TakeStdout(), mCollector.lines[0]);
    EXPECT_FALSE(CLog::GetInstance()->IsRedirected());
    EXPECT_TRUE(fs::is_empty(mFolder / "Desktop"));
    EXPECT_TRUE(CLog::GetInstance()->GetOpenedFilePath().empty());
}

TEST_F(LogTest, BareOutputFileGoesToDesktopWithOrWithoutDateStamp)
{
    for (bool extended : {false, true})
    {
        SCOPED_TRACE(extended);
        // A new logger for each round keeps the ExtendedFilename 0 of the first round out of the
        // second, which relies on the default. The collector was attached to the old instance, so
        // it has to be attached again.
        CLog::DestroyInstance();
        CLog* log = CLog::GetInstance();
        log->SetOutput(&mCollector);
        mCollector.lines.clear();
        Configure(std::string("OutputFile x.txt\n") + (extended ? "" : "ExtendedFilename 0\n"));

        // The stamp is made from the logger's start time and not from the moment the file opens,
        // so the expected name can be computed here even if a second passes in between.
        const std::string expectedName = extended ? "x.txt_" + CLog::DateStamp(log->GetStartTicks()) : "x.txt";
        const fs::path expected = mFolder / "Desktop" / expectedName;
        EXPECT_TRUE(std::regex_match(expectedName, std::regex(extended ? R"(x\.txt_\d{4}_[A-Z][a-z]{2}_\d{2}_\d{2}-\d{2}-\d{2})"
                                                                        : R"(x\.txt)")));
        ASSERT_TRUE(log->IsRedirected());
        EXPECT_EQ(log->GetOpenedFilePath(), expected.string());

        log->LogWarning("gui", "to the file");
        ASSERT_EQ(mCollector.lines.size(), 1u);
        // The file begins with a notice that names it, ahead of the first logged line.
        EXPECT_EQ(ReadFile(expected), "#### Stdout redirected to file " + expected.string() + "\n" + mCollector.lines[0]);
        // The echoes came before the redirection; the line went to the file only.
        EXPECT_EQ(TakeStdout(), std::string("## OutputFile : x.txt\n") + (extended ? "" : "## ExtendedFilename : 0\n"));

        CLog::DestroyInstance();
        std::cout << "after";
        EXPECT_EQ(TakeStdout(), "after"); // standard output is ours again
        fs::remove(expected);
    }
}

TEST_F(LogTest, OutputFileWithFolderIsUsedUnchangedAndOverrideWins)
{
    fs::create_directories(mFolder / "logs");
    const std::string inConf = (mFolder / "logs" / "plugin.log").string();
    const std::string override = (mFolder / "logs" / "other.log").string();
    WriteFile(mFolder / "log.conf", "OutputFile " + inConf + "\n");
    CLog* log = CLog::GetInstance();

    log->Configure((mFolder / "log.conf").string(), "");
    EXPECT_EQ(log->GetOpenedFilePath(), inConf + "_" + CLog::DateStamp(log->GetStartTicks()));
    // Configuring again moves the output to the new file. The override replaces the name from the
    // conf file but still gets the date stamp, because nothing turned ExtendedFilename off.
    log->Configure((mFolder / "log.conf").string(), override);
    EXPECT_EQ(log->GetOpenedFilePath(), override + "_" + CLog::DateStamp(log->GetStartTicks()));
    EXPECT_TRUE(fs::is_empty(mFolder / "Desktop"));
}

TEST_F(LogTest, OutputFileThatCannotOpenLeavesLoggingOff)
{
    // The folder "missing" is never created, so the file can not be opened. The logger then stays
    // disabled and does not fall back to standard output.
    Configure("OutputFile " + (mFolder / "missing" / "x.log").string() + "\n");
    EXPECT_FALSE(CLog::GetInstance()->IsRedirected());
    EXPECT_FALSE(CLog::GetInstance()->IsEnabled("gui", kLogAssert));
}

TEST_F(LogTest, BareOutputFileWithoutDesktopFolderOpensNothing)
{
    // Both sources of the Desktop folder are removed: the variable the fixture set, and HOME, from
    // which the folder would be derived. These locals end before TearDown, so the fixture's own
    // override is undone last.
    ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
    ScopedEnv home("HOME", nullptr);
    Configure("OutputFile x.txt\nExtendedFilename 0\n");
    EXPECT_FALSE(CLog::GetInstance()->IsRedirected());
    EXPECT_TRUE(CLog::GetInstance()->GetOpenedFilePath().empty());
}

TEST_F(LogTest, LinesFromSeveralThreadsStayWhole)
{
    Configure("OutputFile " + (mFolder / "threads.log").string() + "\nExtendedFilename 0\n");
    // With the collector detached, the file is the only place the lines go.
    CLog::GetInstance()->SetOutput(nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // Each thread repeats a letter of its own, thread 2 for example forty times c, so text
            // mixed from two threads breaks the pattern below. The thread number is captured by
            // value because the loop that starts the threads changes it.
            for (int i = 0; i < 300; ++i)
                NLOG("gui", kLogError, "thread ", t, " line ", i, " ", std::string(40, 'a' + t));
        });
    for (auto& thread : threads)
        thread.join();
    CLog::DestroyInstance(); // closes the file

    std::istringstream text(ReadFile(mFolder / "threads.log"));
    std::string line;
    std::getline(text, line); // the redirection notice
    int count = 0;
    const std::regex shape(R"(\[LOG\] [\d ]{6} \| [\d ]{5,} \| gui             \| error  \| thread (\d) line \d+ (a{40}|b{40}|c{40}|d{40}))");
    while (std::getline(text, line))
    {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, shape)) << line;
        // The letter has to belong to the thread named in the same line: 'a' + 2 is 'c'.
        EXPECT_EQ(match[2].str()[0], 'a' + std::stoi(match[1].str()));
        ++count;
    }
    EXPECT_EQ(count, 4 * 300);
}

// Outputs keep their lines in plain containers: the logger hands them lines one at a time, from
// whichever thread logs.
TEST_F(LogTest, LinesOfSeveralThreadsReachTheOutputOneAtATime)
{
    // Counts the times a thread enters ReceiveLine while another is still inside. The plain vector
    // needs no lock only because the logger calls in one thread at a time, which is the very rule
    // under test.
    struct OverlapCounter : CLog::Output
    {
        void ReceiveLine(const std::string& inLine) override
        {
            // fetch_add returns the count before the addition, so anything but 0 means that
            // another thread is inside.
            if (mInside.fetch_add(1) != 0)
                ++mOverlaps;
            // Yielding keeps the thread inside for longer, which gives an overlap more chance to
            // show.
            for (int i = 0; i < 20; ++i)
                std::this_thread::yield();
            mLines.push_back(inLine);
            mInside.fetch_sub(1);
        }
        std::atomic<int> mInside{0};
        std::atomic<int> mOverlaps{0};
        std::vector<std::string> mLines;
    } counter;
    Configure("LogInRelease 1\n");
    CLog::GetInstance()->SetOutput(&counter);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i)
                NLOG("gui", kLogError, "thread ", t, " line ", i);
        });
    for (auto& thread : threads)
        thread.join();
    // The counter is a local, so the logger has to let go of it before the test ends.
    CLog::GetInstance()->SetOutput(nullptr);
    EXPECT_EQ(counter.mOverlaps.load(), 0);
    EXPECT_EQ(counter.mLines.size(), 4u * 300u);
}

// Another thread asking about a category while the configuration is read must not keep the
// configured threshold from taking effect, whether the configuration replaces the old one or is
// added on top of it.
TEST_F(LogTest, AConfiguredThresholdHoldsWhileOtherThreadsAskAboutItsCategory)
{
    const fs::path conf = mFolder / "state.conf";
    WriteFile(conf, "LogInRelease 1\nstate debug\n");
    std::atomic<bool> stop{false};
    // Asking about a category without an entry gives it the default threshold. A question that
    // falls between the clearing of the old entries and the reading of the file could so put
    // "warning" in place before the file's "debug" arrives.
    std::thread asker([&stop] {
        while (!stop)
            CLog::GetInstance()->IsEnabled("state", kLogDebug);
    });
    int lost = 0;
    for (int round = 0; round < 200; ++round)
    {
        // Starts the round from an empty configuration, so the threshold has to come from the read
        // that follows and not from the round before.
        CLog::GetInstance()->Configure("", "");
        if (round % 2 == 0)
            CLog::GetInstance()->Configure(conf.string(), "");
        else
            CLog::GetInstance()->AddConfFile(conf.string());
        if (!CLog::GetInstance()->IsEnabled("state", kLogDebug))
            ++lost;
    }
    stop = true;
    // Joined before the fixture ends, since the thread calls GetInstance and could otherwise
    // create a logger again after TearDown destroyed it.
    asker.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(LogTest, DateStampFormat)
{
    // The stamp is in local time, so the zone is fixed to UTC; tzset makes the C library take up
    // the changed variable. The argument counts ten million ticks to the second.
    ScopedEnv tz("TZ", "UTC0");
    ::tzset();
    // 13 December 2026, 01:51:25 UTC.
    EXPECT_EQ(CLog::DateStamp(1797126685LL * 10000000LL), "2026_Dec_13_01-51-25");
    EXPECT_EQ(CLog::DateStamp(0), "1970_Jan_01_00-00-00");
}

TEST_F(LogTest, FailedAssertionThrowsUnlessTheCategoryIsAtAssert)
{
    struct Case
    {
        const char* conf;
        bool throws;
        size_t lines;
    };
    // The line is written at level error, so thresholds "warning" and "error" let it through and
    // "except" holds it back, although the exception is still thrown. Only "assert" turns the
    // throw off.
    const Case cases[] = {
        {"LogInRelease 1\n", true, 1},                    // default threshold 3
        {"LogInRelease 1\ninternal except\n", true, 0},   // threshold 5: "error" line not written
        {"LogInRelease 1\ninternal assert\n", false, 0},  // threshold 6: only logs (here: nothing)
        {"LogInRelease 1\ninternal error\n", true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.conf);
        Configure(c.conf);
        mCollector.lines.clear();
        // The offset is the distance to the NASSERT below. A line added or removed between the two
        // has to be matched here, or the expected location is wrong.
        const int line = __LINE__ + 3;
        try
        {
            NASSERT("internal", 1 + 1 == 3);
            // Reached only when NASSERT did not throw.
            EXPECT_FALSE(c.throws);
        }
        catch (const std::logic_error& e)
        {
            EXPECT_TRUE(c.throws);
            EXPECT_STREQ(e.what(), "1 + 1 == 3");
        }
        ASSERT_EQ(mCollector.lines.size(), c.lines);
        if (c.lines)
        {
            EXPECT_THAT(mCollector.lines[0], ::testing::HasSubstr(" | internal        | error  | "));
            // The failed condition is quoted as written in the source, and the file is named
            // without its folder.
            EXPECT_EQ(MessageOf(mCollector.lines[0]),
                      "assert fail  => 1 + 1 == 3\nat file : LogTests.cpp +" + std::to_string(line) + "\n\n");
        }
    }
}

TEST_F(LogTest, TimingReportsAtLevelsOneToThreeOnly)
{
    Configure("LogInRelease 1\ntiming debug\n");
    {
        // Threshold "debug" is the lowest, so it is the level given to the timer, not the
        // threshold, that keeps these two silent.
        Norvane::CTiming silent0("zero", 0);
        Norvane::CTiming silent4("four", 4);
    }
    EXPECT_TRUE(mCollector.lines.empty());
    {
        // A timer reports when it is destroyed, and locals go in reverse order, so the inner one
        // becomes the first line. Without further arguments the level is notice and the unit
        // milliseconds; false as third argument gives microseconds.
        Norvane::CTiming ms("Params Vst : Read");
        Norvane::CTiming micros("inner", kLogInfo, false);
    }
    ASSERT_EQ(mCollector.lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(mCollector.lines[0], std::regex(R"(.* \| timing          \| info   \| inner : \d+ micros\n)")))
        << mCollector.lines[0];
    EXPECT_TRUE(std::regex_match(mCollector.lines[1],
                                 std::regex(R"(.* \| timing          \| notice \| Params Vst : Read : \d+ ms\n)")))
        << mCollector.lines[1];
}

TEST(LogLocation, QualifiedFunctionNames)
{
    // The inputs have the form GCC gives __PRETTY_FUNCTION__. Return type, parameters and the
    // "[with T = ...]" part go, while template arguments of the class stay. The hard cases are a
    // return type with blanks and colons of its own, and operators whose names contain the very
    // brackets that otherwise end a name.
    const std::pair<const char*, const char*> cases[] = {
        {"virtual Steinberg::tresult Norvane::WrapperLib::BaseController::initialize(Steinberg::FUnknown*)",
         "Norvane::WrapperLib::BaseController::initialize"},
        {"Norvane::Resources::Resources()", "Norvane::Resources::Resources"},
        {"static T* CSingleton<T>::GetInstance() [with T = CLog]", "CSingleton<T>::GetInstance"},
        {"std::map<std::basic_string<char>, int> ns::Table::Get(int) const", "ns::Table::Get"},
        {"bool ns::A::operator()(int)", "ns::A::operator()"},
        {"std::ostream& ns::operator<<(std::ostream&, const ns::A&)", "ns::operator<<"},
        {"bool ns::operator<(const ns::A&, const ns::A&)", "ns::operator<"},
        {"void f()", "f"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLog::QualifiedFunctionName(c.first), c.second) << c.first;
}

namespace LogLocationSample {
// The namespace around this type has a name because an unnamed one would add the compiler's own
// marker to the function text. The parameter and the const of the method must not show up in the
// exception.
struct Thrower
{
    void Throw(int) const { NTHROW("bad input "); }
};
} // namespace LogLocationSample

TEST(LogLocation, ThrowCarriesTheQualifiedFunctionName)
{
    try
    {
        LogLocationSample::Thrower().Throw(1);
        FAIL() << "no exception";
    }
    catch (const Norvane::CException& e)
    {
        EXPECT_TRUE(std::regex_match(e.what(), std::regex(R"(bad input \(LogLocationSample::Thrower::Throw::Line \d+\))")))
            << e.what();
    }
}

TEST_F(LogTest, TraceMessagesCarryTheLocation)
{
    Configure("LogInRelease 1\ninit debug\nexit debug\nstate info\n");
    // This is the number of the first trace, and the exit trace has to follow on the very next
    // line: the texts below expect line and line + 1.
    const int line = __LINE__ + 1;
    NLOG_TRACE_IN("init", "this ", 1);
    NLOG_TRACE_OUT("exit");
    CLog::GetInstance()->LogTraceState("f.cpp", 12, "A::B");
    CLog::GetInstance()->LogXmlParseError("/p.xml", std::runtime_error("why"));
    CLog::GetInstance()->LogXmlParseFailure("/p.xml");
    ASSERT_EQ(mCollector.lines.size(), 5u);
    // GoogleTest turns each test into a class named after fixture and test with "_Test" added,
    // whose body is TestBody. Renaming the test changes this text.
    const std::string function = "LogTest_TraceMessagesCarryTheLocation_Test::TestBody";
    EXPECT_EQ(MessageOf(mCollector.lines[0]),
              "In : LogTests.cpp:" + std::to_string(line) + " [ " + function + " ] this 1\n");
    EXPECT_EQ(MessageOf(mCollector.lines[1]), "Out : LogTests.cpp:" + std::to_string(line + 1) + " [ " + function + " ] \n");
    EXPECT_EQ(MessageOf(mCollector.lines[2]), "f.cpp:12 [ A::B ] \n");
    EXPECT_EQ(MessageOf(mCollector.lines[3]), "[XML] Error on parse file /p.xml : why\n");
    EXPECT_NE(mCollector.lines[3].find(" | description     | error  | "), std::string::npos);
    EXPECT_EQ(MessageOf(mCollector.lines[4]), "[XML] Error on parse file /p.xml\n");
}

TEST_F(LogTest, ConfigurationIsReadOnceAndAgainAfterTheLastRelease)
{
    // The resources object is shared by the process as well; a new one is pointed at the test's
    // folder so that log.conf is found there.
    Norvane::Resources::DestroyInstance();
    Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.string());
    // A user left over from elsewhere would keep the first load below from reading the file.
    ASSERT_EQ(CLog::ConfigurationUserCount(), 0);
    WriteFile(mFolder / "log.conf", "LogInRelease 1\ndescription info\n");

    LoadLogConfiguration();
    EXPECT_EQ(CLog::GetInstance()->GetThreshold("description"), kLogInfo);

    WriteFile(mFolder / "log.conf", "LogInRelease 1\ndescription error\n");
    LoadLogConfiguration(); // a second user: not read again
    EXPECT_EQ(CLog::GetInstance()->GetThreshold("description"), kLogInfo);

    ReleaseLogConfiguration();
    EXPECT_TRUE(CLog::HasInstance());
    ReleaseLogConfiguration(); // the last user destroys the logger
    EXPECT_FALSE(CLog::HasInstance());
    EXPECT_EQ(CLog::ConfigurationUserCount(), 0);

    // The count is back at zero, so this load reads the file again and the "error" written earlier
    // finally shows.
    LoadLogConfiguration();
    EXPECT_EQ(CLog::GetInstance()->GetThreshold("description"), kLogError);
    ReleaseLogConfiguration();
    EXPECT_EQ(CLog::ConfigurationUserCount(), 0);
    // Drops the object that points at a folder TearDown is about to remove.
    Norvane::Resources::DestroyInstance();
}

namespace {

// Gives the kernel's id of the calling thread, which is the number the logger prints;
// std::thread::id would not be comparable with it.
unsigned ThreadIdHere()
{
    return static_cast<unsigned>(::syscall(SYS_gettid));
}

// The field of a line after its time: the thread id, padded to five.
std::string ThreadFieldOf(const std::string& inLine)
{
    // The first separator ends the time field and the next one ends the id. The padding stays in
    // the result, which std::stoul ignores as it stops after the digits.
    const size_t start = inLine.find(" | ") + 3;
    return inLine.substr(start, inLine.find(" | ", start) - start);
}

} // namespace

// A real-time thread's lines wait in the ring until a drain (an explicit one, or the next line of
// another thread) writes them: each as the same line an ordinary thread writes, with the thread
// and the order of the call, the thresholds of the configuration applied.
TEST_F(LogTest, RealtimeLinesAreWrittenWhenDrainedAsTheyWereMade)
{
    Configure("LogInRelease 1\naudio notice\n");
    TakeStdout();
    // Plain variables are enough: the thread writes them, and this one reads them only after join,
    // which makes the writes visible.
    unsigned audioThread = 0;
    size_t linesWhileRunning = 0;
    std::thread audio([&] {
        audioThread = ThreadIdHere();
        EXPECT_FALSE(CLog::IsRealtimeThread());
        // The thread counts as real-time for as long as this object lives.
        const CLog::RealtimeScope scope;
        EXPECT_TRUE(CLog::IsRealtimeThread());
        {
            // Scopes nest: when the inner one ends, the thread has to stay real-time, as the check
            // after the block shows.
            const CLog::RealtimeScope nested;
            NLOG("audio", kLogNotice, "block ", 1, " value ", 0.25f, " ", NLOG_WATCH(audioThread));
        }
        EXPECT_TRUE(CLog::IsRealtimeThread());
        NLOG("audio", kLogInfo, "below the threshold");
        NLOG("other", kLogWarning, "default threshold");
        NLOG("other", kLogInfo, "below the default");
        // The trace is made at a level below "notice" and is dropped too, so of the five calls in
        // this scope two leave a line.
        NLOG_TRACE_IN("audio");
        linesWhileRunning = mCollector.lines.size();
    });
    audio.join();
    EXPECT_EQ(linesWhileRunning, 0u);
    EXPECT_TRUE(mCollector.lines.empty());
    EXPECT_EQ(TakeStdout(), "");

    // An ordinary thread's line comes after them.
    NLOG("audio", kLogNotice, "from the test");
    // Two lines waited in the ring, and the ordinary line wrote them out before itself.
    ASSERT_EQ(mCollector.lines.size(), 3u);
    const std::string watched = "block 1 value 0.25 \n[LOG] ## audioThread = " + std::to_string(audioThread) + "\n";
    EXPECT_EQ(MessageOf(mCollector.lines[0]), watched);
    EXPECT_EQ(MessageOf(mCollector.lines[1]), "default threshold\n");
    EXPECT_EQ(MessageOf(mCollector.lines[2]), "from the test\n");
    EXPECT_THAT(mCollector.lines[0], ::testing::HasSubstr("| audio           | notice | "));
    EXPECT_THAT(mCollector.lines[1], ::testing::HasSubstr("| other           | warning | "));
    // The test's thread did the writing, yet the line carries the id of the thread that made the
    // call.
    EXPECT_EQ(std::stoul(ThreadFieldOf(mCollector.lines[0])), audioThread);
    EXPECT_EQ(std::stoul(ThreadFieldOf(mCollector.lines[2])), ThreadIdHere());
    // The same lines on standard output, in the same order.
    EXPECT_EQ(TakeStdout(), mCollector.lines[0] + mCollector.lines[1] + mCollector.lines[2]);
    EXPECT_EQ(CLog::GetInstance()->GetDroppedRealtimeLines(), 0u);
}

// A full ring drops the line and counts it; a line longer than a record is cut; the location of a
// line is written as an ordinary thread writes it.
TEST_F(LogTest, ARealtimeThreadDropsWhatTheRingCannotHoldAndCutsLongLines)
{
    Configure("LogInRelease 1\n");
    std::string ordinaryLocation;
    // Logged by an ordinary thread first, as the model for the location text of the real-time
    // line.
    NLOG("gui", kLogError, NLOG_LOCATION, "here");
    ASSERT_EQ(mCollector.lines.size(), 1u);
    ordinaryLocation = MessageOf(mCollector.lines[0]);
    mCollector.lines.clear();

    std::thread audio([] {
        const CLog::RealtimeScope scope;
        NLOG("gui", kLogError, NLOG_LOCATION, "here");
        NLOG("gui", kLogError, std::string(2 * CLog::kRealtimeTextSize, 'x'));
        for (size_t i = 2; i < CLog::kRealtimeRingSize + 3; ++i)
            NLOG("gui", kLogError, "line ", i);
    });
    audio.join();
    EXPECT_EQ(CLog::GetInstance()->GetDroppedRealtimeLines(), 3u);
    CLog::GetInstance()->DrainRealtimeLines();
    ASSERT_EQ(mCollector.lines.size(), CLog::kRealtimeRingSize);
    // The same file and function; only the line numbers differ.
    const std::regex location(R"(LogTests\.cpp:\d+ \[ (.*) \] here\n)");
    std::smatch ordinary;
    std::smatch realtime;
    const std::string realtimeLocation = MessageOf(mCollector.lines[0]);
    ASSERT_TRUE(std::regex_match(ordinaryLocation, ordinary, location)) << ordinaryLocation;
    ASSERT_TRUE(std::regex_match(realtimeLocation, realtime, location)) << realtimeLocation;
    // The real-time call sits inside a lambda, but the location has to name the enclosing test
    // body, just as the ordinary call does.
    EXPECT_EQ(realtime[1].str(), ordinary[1].str());
    // One character fewer than the record size is kept, and the final line break still follows the
    // cut text.
    EXPECT_EQ(MessageOf(mCollector.lines[1]), std::string(CLog::kRealtimeTextSize - 1, 'x') + "\n");
    EXPECT_EQ(MessageOf(mCollector.lines.back()), "line " + std::to_string(CLog::kRealtimeRingSize - 1) + "\n");

    // Drained, the ring takes lines again.
    std::thread again([] {
        const CLog::RealtimeScope scope;
        NLOG("gui", kLogError, "after the drain");
    });
    again.join();
    CLog::GetInstance()->DrainRealtimeLines();
    EXPECT_EQ(MessageOf(mCollector.lines.back()), "after the drain\n");
    // The count is a running total for the logger; draining makes room but does not reset it.
    EXPECT_EQ(CLog::GetInstance()->GetDroppedRealtimeLines(), 3u);
}

// Several real-time threads at once: every line whole, each thread's lines in its order.
TEST_F(LogTest, RealtimeLinesOfSeveralThreadsStayWholeAndInOrder)
{
    Configure("LogInRelease 1\n");
    std::atomic<bool> stop{false};
    // Drains without pause while the other threads log, so the ring is filled and emptied at the
    // same time.
    std::thread drainer([&stop] {
        while (!stop)
            CLog::GetInstance()->DrainRealtimeLines();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            const CLog::RealtimeScope scope;
            for (int i = 0; i < 100; ++i)
            {
                NLOG("gui", kLogError, "thread ", t, " line ", i, " ", std::string(40, static_cast<char>('a' + t)));
                if (i % 10 == 0)
                    std::this_thread::yield();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // The drainer is stopped only after all writers have finished. The extra drain below takes the
    // lines that came in after its last pass.
    stop = true;
    drainer.join();
    CLog::GetInstance()->DrainRealtimeLines();

    const uint64_t dropped = CLog::GetInstance()->GetDroppedRealtimeLines();
    // Lines may be lost when the drainer falls behind, so the test does not demand 400 lines; each
    // of the 4 * 100 calls has to be either written or counted as dropped.
    EXPECT_EQ(mCollector.lines.size() + dropped, 400u);
    int next[4] = {};
    const std::regex shape(R"(thread (\d) line (\d+) (a{40}|b{40}|c{40}|d{40})\n)");
    for (const std::string& line : mCollector.lines)
    {
        std::smatch match;
        const std::string message = MessageOf(line);
        ASSERT_TRUE(std::regex_match(message, match, shape)) << line;
        const int thread = std::stoi(match[1].str());
        EXPECT_EQ(match[3].str()[0], 'a' + thread);
        const int index = std::stoi(match[2].str());
        EXPECT_GE(index, next[thread]) << line;
        next[thread] = index + 1;
    }
}
