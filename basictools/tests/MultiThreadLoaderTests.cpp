/*
 * Checks that MultiThreadLoader reads a path once per process, tells later callers how that read
 * went, and logs each outcome. Load calls the ReadContent that a subclass supplies and passes its
 * result on: 1 means that the path was already loaded, 3 that its read failed. CountingLoader
 * replaces the reading with a scripted result, exception or delay, while XmlFileLoader parses real
 * files. The table of paths outlives each test, so every test works with new paths and compares
 * read counts with a starting value.
 */
#include "XmlTestSupport.h"

#include "CException.h"
#include "MultiThreadLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using xmltest::LogCapture;

namespace {

// Counts its reads per path and does what the test asks of the next read.
class CountingLoader : public Norvane::MultiThreadLoader
{
public:
    enum class Action
    {
        kReturn,
        kThrowCException,
        kThrowStd,
        kThrowOther,
    };

    Action mAction = Action::kReturn;
    int mResult = 0;
    int mReadMillis = 0;
    std::string mSeenPath;
    void* mSeenArgument = nullptr;

    // One counter for all instances, atomic because loaders on several threads raise it. It is not
    // reset, so tests subtract the value they saw at the start.
    static std::atomic<int>& Reads()
    {
        static std::atomic<int> sReads{0};
        return sReads;
    }

protected:
    int ReadContent(void* inArgument) override
    {
        ++Reads();
        // Load must have stored the path in the base class by now; the copy lets a test confirm
        // it.
        mSeenPath = mPath;
        mSeenArgument = inArgument;
        if (mReadMillis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(mReadMillis));
        switch (mAction)
        {
        case Action::kThrowCException:
            throw Norvane::CException("Node (rootnode) required not defined ", "ContentLoader.cpp", 77);
        case Action::kThrowStd:
            throw std::invalid_argument("invalid stoi argument");
        case Action::kThrowOther:
            // Not derived from std::exception, so there is no text to log and the loader needs a
            // catch-all handler.
            throw 42;
        case Action::kReturn:
            break;
        }
        return mResult;
    }
};

// Paths stay in the process-wide table, so each test uses its own.
std::string UniquePath(const std::string& inName)
{
    // A plain int, so paths have to be made before threads start, as the concurrent test does.
    static int sCounter = 0;
    return "/loader-tests/" + std::to_string(++sCounter) + "/" + inName;
}

} // namespace

TEST(MultiThreadLoader, ReadsOncePerPathAndPassesTheResultOn)
{
    LogCapture log;
    const std::string path = UniquePath("instrument.xml");
    const int before = CountingLoader::Reads();
    std::string hostName = "host";

    CountingLoader first;
    first.mResult = 0;
    EXPECT_EQ(first.Load(path, &hostName), 0);
    EXPECT_EQ(first.mSeenPath, path);
    EXPECT_EQ(first.GetPath(), path);
    EXPECT_EQ(first.mSeenArgument, &hostName);

    CountingLoader second;
    // Differs from the expected 1, so a second read would show in the result as well as in the
    // counter.
    second.mResult = 7;
    EXPECT_EQ(second.Load(path, nullptr), 1);
    EXPECT_EQ(CountingLoader::Reads() - before, 1);

    // The same file named differently is another entry, read again.
    CountingLoader other;
    // Paths are compared as text. Backslashes in place of slashes make a new entry, whose own
    // result 5 comes back.
    other.mResult = 5;
    std::string backslashed = path;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(other.Load(backslashed, nullptr), 5);
    EXPECT_EQ(other.Load(path + "X", nullptr), 5);
    EXPECT_EQ(CountingLoader::Reads() - before, 3);

    // Three reads took place, for the path, its backslashed form and the one ending in X, so three
    // read lines and three timing lines are expected, but a single "already initialized" line.
    const auto reads = log.Find("description", "Read Content Structure with path ");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].message, "Read Content Structure with path " + path);
    EXPECT_EQ(reads[0].level, "notice");
    const auto already = log.Find("description", "File already initialized ");
    ASSERT_EQ(already.size(), 1u);
    EXPECT_EQ(already[0].message, "File already initialized " + path);
    EXPECT_EQ(already[0].level, "notice");
    const auto timing = log.Find("timing", "[XML] Time to read file : ");
    ASSERT_EQ(timing.size(), 3u);
    const std::string& line = timing[0].message;
    const std::string tail = " ms " + path;
    // Has to stop the test, since the subtraction below would wrap around for a shorter line.
    ASSERT_GT(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    // 26 is the length of "[XML] Time to read file : ". Cutting that and the tail leaves the
    // number of milliseconds, which must consist of digits.
    const std::string number = line.substr(26, line.size() - tail.size() - 26);
    EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << line;
}

TEST(MultiThreadLoader, FailedReadIsLoggedReportedAsThreeAndNotRetried)
{
    struct Case
    {
        CountingLoader::Action action;
        std::string logged; // after the path
    };
    const Case cases[] = {
        {CountingLoader::Action::kThrowCException, " : Node (rootnode) required not defined (ContentLoader.cpp::Line 77)"},
        {CountingLoader::Action::kThrowStd, " : invalid stoi argument"},
        {CountingLoader::Action::kThrowOther, ""},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const std::string path = UniquePath("broken.xml");
        const int before = CountingLoader::Reads();
        CountingLoader loader;
        loader.mAction = c.action;
        // The exception must not leave Load; the caller sees just the code 3.
        EXPECT_EQ(loader.Load(path, nullptr), 3);

        const auto errors = log.Find("description", "[XML] Error on parse file ");
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, "[XML] Error on parse file " + path + c.logged);
        EXPECT_EQ(errors[0].level, "error");

        // A later caller is told of the failure, not that the file is loaded.
        CountingLoader retry;
        // This loader would return 0 if it read, so the 3 can only come from the remembered
        // failure.
        EXPECT_EQ(retry.Load(path, nullptr), 3);
        EXPECT_EQ(CountingLoader::Reads() - before, 1);
    }

    // A read that answers 3 itself is a failure too, and also not retried.
    const std::string path = UniquePath("three.xml");
    CountingLoader loader;
    loader.mResult = 3;
    EXPECT_EQ(loader.Load(path, nullptr), 3);
    EXPECT_EQ(loader.Load(path, nullptr), 3);
}

TEST(MultiThreadLoader, ConcurrentLoadsOfOnePathReadItOnce)
{
    LogCapture log;
    const std::string path = UniquePath("shared.xml");
    const std::string otherPath = UniquePath("second.xml");
    const int before = CountingLoader::Reads();
    const int threadCount = 8;
    std::vector<int> results(threadCount, -1);
    std::vector<std::thread> threads;
    // Holds the threads back until all of them exist, so that their Load calls overlap.
    std::atomic<bool> go{false};
    for (int i = 0; i < threadCount; ++i)
    {
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            CountingLoader loader;
            loader.mReadMillis = 20; // keep the read open while the others arrive
            // Even indices share one path and odd ones the other, four threads each.
            results[i] = loader.Load(i % 2 ? otherPath : path, nullptr);
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(CountingLoader::Reads() - before, 2);
    std::map<int, int> counts;
    for (int result : results)
        ++counts[result];
    // One thread per path does the read and gets 0; the other six get 1. A slot still at -1 would
    // upset these counts.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[1], threadCount - 2);
    EXPECT_EQ(log.Find("description", "File already initialized ").size(), static_cast<size_t>(threadCount - 2));
}

namespace {

// Reads its path the way the parameter loaders do.
class XmlFileLoader : public Norvane::MultiThreadLoader
{
protected:
    int ReadContent(void*) override
    {
        xml_tools::Document document;
        std::string buffer;
        // The document and buffer are locals, so the root node is used only inside this method.
        xml_tools::Node* root = xml_tools::LoadFileAndGetRootNode(mPath, &document, buffer);
        xml_tools::CheckRequiredNode(root, "XmlFileLoader.cpp", 1, "rootnode");
        return 0;
    }
};

} // namespace

TEST(MultiThreadLoader, ParseErrorOfTheFileIsLoggedAsFailure)
{
    LogCapture log;
    xmltest::TempFolder folder;
    // A fresh copy of each file, so that the path is new to the process-wide table.
    const std::string malformed = folder.Write("malformed.xml", xmltest::ReadFile(xmltest::DataPath("malformed.xml")));
    const std::string good = folder.Write("good.xml", xmltest::ReadFile(xmltest::DataPath("rootnode.xml")));
    const std::string noRoot = folder.Write("other.xml", xmltest::ReadFile(xmltest::DataPath("other_root.xml")));

    // One loader serves all three paths, which shows that a failed load does not spoil the next
    // one.
    XmlFileLoader loader;
    EXPECT_EQ(loader.Load(malformed, nullptr), 3);
    EXPECT_EQ(loader.Load(good, nullptr), 0);
    EXPECT_EQ(loader.Load(noRoot, nullptr), 3);

    const auto errors = log.Find("description", "[XML] Error on parse file ");
    ASSERT_EQ(errors.size(), 2u);
    const std::string parseError = "[XML] Error on parse file " + malformed + " : Failed to parse file: " + malformed +
                                   "\nwith message: \"expected >\"\nat location: <param name=\"b\"/>(";
    // Compares only up to the parenthesis that opens the source position, whose file and line
    // belong to the parsing code and may change.
    EXPECT_EQ(errors[0].message.compare(0, parseError.size(), parseError), 0) << errors[0].message;
    // This text can be compared whole, because the position in it was supplied by XmlFileLoader.
    EXPECT_EQ(errors[1].message, "[XML] Error on parse file " + noRoot +
                                     " : Node (rootnode) required not defined (XmlFileLoader.cpp::Line 1)");
}
