// The platform's web view under Xvfb: a page shows in the widget's window, the view closes in
// bounded time, and its child process never outlives the process that made it.
// JUCE's X11 internals (its display and event loop), to read X events without delivering messages;
// GoogleTest comes before X11's macros.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ControlTestSupport.h"
#include "UITestSupport.h"
#include "widgets/WebBrowser.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Norvane::JuceNorvaneLib;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kGreenPage = "data:text/html,<html><body style='margin:0;background:%2300ff00'></body></html>";
constexpr const char* kBluePage = "data:text/html,<html><body style='margin:0;background:%230000ff'></body></html>";
// The environment variable that makes WebBrowserDisplay.AbruptHost play the host that ends abruptly;
// its value is the file where it writes the pids of its children.
constexpr const char* kAbruptHostVariable = "BRISQUEL_WEB_VIEW_ABRUPT_HOST";
// The environment variable that makes WebBrowserDisplay.ViewsInTurnAcrossJuceSessions run.
constexpr const char* kSessionsVariable = "BRISQUEL_WEB_VIEW_SESSIONS";

// Pumps JUCE's loop until inDone() or inLimit passed.
bool PumpUntil(const std::function<bool()>& inDone, std::chrono::seconds inLimit)
{
    const auto end = Clock::now() + inLimit;
    while (!inDone() && Clock::now() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return inDone();
}

// The screen's pixel at a point (the web view draws in a window of its own process).
uint32_t ScreenPixel(juce::Point<int> inPoint)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 0;
    XImage* image = XGetImage(display, DefaultRootWindow(display), inPoint.x, inPoint.y, 1, 1, AllPlanes, ZPixmap);
    const uint32_t pixel = image ? static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffffu : 0;
    if (image)
        XDestroyImage(image);
    XCloseDisplay(display);
    return pixel;
}

// The pids of this process's children (all threads).
std::set<pid_t> Children()
{
    std::set<pid_t> pids;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
    {
        std::ifstream file(task.path() / "children");
        for (pid_t pid = 0; file >> pid;)
            pids.insert(pid);
    }
    return pids;
}

// Whether a process runs (a zombie has ended).
bool Runs(pid_t inPid)
{
    std::ifstream stat("/proc/" + std::to_string(inPid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The thread of this process with that name, or 0.
pid_t ThreadNamed(const std::string& inName)
{
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ignored))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == inName)
            return static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
    }
    return 0;
}

// Runs this test binary again on one test, with inAssignment ("NAME=value") added to the
// environment; its status as waitpid gives it, or -1 when it did not start.
int RunTestInNewProcess(const std::string& inTest, const std::string& inAssignment)
{
    std::vector<char*> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    environment.push_back(const_cast<char*>(inAssignment.c_str()));
    environment.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + inTest;
    char* arguments[] = {self.data(), filter.data(), nullptr};
    pid_t process = 0;
    if (::posix_spawn(&process, self.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
        return -1;
    int status = 0;
    return ::waitpid(process, &status, 0) == process ? status : -1;
}

// Whether a thread of this process sleeps in a futex (a condition variable's wait).
bool WaitsOnAFutex(pid_t inThread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(inThread) + "/syscall");
    std::string call;
    return file >> call && call == "202";
}

// Ends the process with a message when it is not dismissed within the limit: a wait that never ends
// fails the test instead of hanging it.
class Watchdog
{
public:
    Watchdog(std::chrono::seconds inLimit, std::string inWhat)
        : mWhat(std::move(inWhat)), mThread([this, inLimit] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (!mDismissed.wait_for(lock, inLimit, [this] { return mDone; }))
              {
                  std::fprintf(stderr, "watchdog: %s\n", mWhat.c_str());
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mDismissed.notify_all();
        mThread.join();
    }

private:
    std::mutex mMutex;
    std::condition_variable mDismissed;
    bool mDone = false;
    std::string mWhat;
    std::thread mThread;
};

// A browser on the green page, shown, whose finished page loads the recorder takes.
std::unique_ptr<WebBrowser> ShowGreenPageBrowser(uitest::SignalRecorder& ioRecorder)
{
    uitest::EnsureJuceGui();
    auto browser = std::make_unique<WebBrowser>("Web");
    ioRecorder.Listen(*browser, {"newurlfinished"});
    browser->SetText(kGreenPage);
    uitest::ShowOnDesktop(*browser, 320, 240);
    return browser;
}

void ExpectTheGreenPageShows(WebBrowser& inBrowser, const uitest::SignalRecorder& inRecorder)
{
    const juce::Point<int> centre = inBrowser.getScreenBounds().getCentre();
    EXPECT_TRUE(PumpUntil([&] { return !inRecorder.mEvents.empty() && ScreenPixel(centre) == 0x00ff00u; },
                          std::chrono::seconds(60)))
        << "signals: " << inRecorder.mEvents.size() << ", pixel " << std::hex << ScreenPixel(centre);
}

} // namespace

TEST(WebBrowserDisplay, APageShowsAndTheViewClosesPromptly)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::SignalRecorder recorder({}, {}, {"newurlfinished"});
    auto browser = ShowGreenPageBrowser(recorder);
    browser->UpdateAfterChildrenLoading(); // built: the page view comes
    ASSERT_NE(browser->GetPageView(), nullptr);

    ExpectTheGreenPageShows(*browser, recorder);

    const std::set<pid_t> children = Children();
    {
        Watchdog watchdog(std::chrono::seconds(120), "closing the web view hangs");
        const auto start = Clock::now();
        browser.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "closing the view waited too long";
    }
    for (const pid_t child : children)
        EXPECT_FALSE(Runs(child)) << "child " << child << " still runs";
}

// JUCE's embedding answers a resize of the embedded window with a message that refers to it by
// address, posted when the window's X event is read. Here the event is read, the message left
// queued, and the view closed before the message is delivered: it must not reach a view that is
// gone (AddressSanitizer shows a use after free otherwise).
TEST(WebBrowserDisplay, AViewClosedWhileItsWindowsResizeIsStillQueuedGoesCleanly)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::SignalRecorder recorder({}, {}, {"newurlfinished"});
    auto browser = ShowGreenPageBrowser(recorder);
    browser->UpdateAfterChildrenLoading();
    ASSERT_NE(browser->GetPageView(), nullptr);
    ExpectTheGreenPageShows(*browser, recorder);

    // The embedding resizes its window at once; the X server tells of it with an event.
    browser->setSize(browser->getWidth() + 40, browser->getHeight() + 30);
    ::Display* display = juce::XWindowSystem::getInstance()->getDisplay();
    ASSERT_NE(display, nullptr);
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xSync(display, False);
        connection = juce::X11Symbols::getInstance()->xConnectionNumber(display);
    }
    // JUCE's X events only: the embedding posts its message, which stays queued.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
    {
        Watchdog watchdog(std::chrono::seconds(120), "closing the web view hangs");
        browser.reset();
    }
    // Whatever is still queued is delivered now.
    PumpUntil([] { return false; }, std::chrono::seconds(1));
}

// JUCE's view reads the child's commands on a thread that waits for the message thread to take
// each one. Closed while no loop runs (a host that closes the editor at once, a process that ends
// with a view open), the view still closes in bounded time and its child ends.
TEST(WebBrowserDisplay, TheViewClosesPromptlyWhileItsReaderWaitsForTheMessageThread)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    auto browser = std::make_unique<WebBrowser>("Web");
    browser->SetText(kGreenPage);
    uitest::ShowOnDesktop(*browser, 320, 240);
    browser->UpdateAfterChildrenLoading();
    ASSERT_NE(browser->GetPageView(), nullptr);
    pid_t reader = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(10); !reader && Clock::now() < end;)
    {
        reader = ThreadNamed("Webview"); // named by the thread itself once it runs
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(reader, 0) << "the view has no reader thread";

    // The child's first command (the page about to load) leaves the reader waiting.
    int waiting = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(60); waiting < 3 && Clock::now() < end;)
    {
        waiting = WaitsOnAFutex(reader) ? waiting + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(waiting, 3) << "the reader never waited for the message thread";

    const std::set<pid_t> children = Children();
    ASSERT_FALSE(children.empty());
    {
        Watchdog watchdog(std::chrono::seconds(120), "closing the web view hangs");
        const auto start = Clock::now();
        browser.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "closing the view waited too long";
    }
    for (const pid_t child : children)
    {
        for (const auto end = Clock::now() + std::chrono::seconds(10); Runs(child) && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(Runs(child)) << "child " << child << " still runs";
    }
}

// A child that stopped (it reads no command and takes no SIGTERM while stopped) and one that a
// signal ended (its command pipe has no reader left): a page asked for then neither ends the host
// (SIGPIPE) nor is the host's wait for the child endless; the view closes in bounded time and the
// child is gone. The window of a child that has gone is gone with it: JUCE's teardown of the view
// then gets X errors, which the editor's view keeps away from the host (as here).
TEST(WebBrowserDisplay, AStoppedOrKilledChildNeitherEndsNorHoldsTheHost)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    struct ForgivingXErrors
    {
        static int Ignore(Display*, XErrorEvent*) { return 0; }
        XErrorHandler mPrevious = XSetErrorHandler(&Ignore);
        ~ForgivingXErrors() { XSetErrorHandler(mPrevious); }
    } forgiving;
    for (const int signal : {SIGSTOP, SIGKILL})
    {
        const std::set<pid_t> before = Children();
        auto browser = std::make_unique<WebBrowser>("Web");
        browser->SetText(kGreenPage);
        uitest::ShowOnDesktop(*browser, 320, 240);
        browser->UpdateAfterChildrenLoading();
        ASSERT_NE(browser->GetPageView(), nullptr) << signal;
        const juce::Point<int> centre = browser->getScreenBounds().getCentre();
        EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(centre) == 0x00ff00u; }, std::chrono::seconds(60))) << signal;
        std::vector<pid_t> children;
        for (const pid_t child : Children())
            if (!before.count(child))
                children.push_back(child);
        ASSERT_EQ(children.size(), 1u) << signal;
        const pid_t child = children.front();
        ASSERT_EQ(::kill(child, signal), 0) << signal;
        for (const auto end = Clock::now() + std::chrono::seconds(10); signal == SIGKILL && Runs(child) && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
            Watchdog watchdog(std::chrono::seconds(120), "a web view whose child was stopped or killed hangs its host");
            browser->GetPageView()->GoTo(kBluePage);
            PumpUntil([] { return false; }, std::chrono::seconds(1));
            const auto start = Clock::now();
            browser.reset();
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << signal << ": closing the view waited too long";
        }
        for (const auto end = Clock::now() + std::chrono::seconds(10); Runs(child) && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(Runs(child)) << signal << ": child " << child << " still runs";
        if (Runs(child))
            ::kill(child, SIGKILL);
    }
}

// A child that ends as it starts (here: it cannot open its display) leaves a view that shows
// nothing: pages asked for later go nowhere instead of ending the host with SIGPIPE, and the view
// closes at once.
TEST(WebBrowserDisplay, AChildThatEndsAsItStartsLeavesTheHostAlive)
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    const std::string server = display;
    auto browser = std::make_unique<WebBrowser>("Web");
    browser->SetText(kGreenPage);
    uitest::ShowOnDesktop(*browser, 320, 240);
    ::setenv("DISPLAY", ":none", 1); // the child's, not JUCE's (open already)
    browser->UpdateAfterChildrenLoading();
    ::setenv("DISPLAY", server.c_str(), 1);
    ASSERT_NE(browser->GetPageView(), nullptr);
    Watchdog watchdog(std::chrono::seconds(120), "a web view whose child ended at once hangs its host");
    for (const char* page : {kBluePage, kGreenPage, kBluePage})
    {
        browser->SetText(page);
        PumpUntil([] { return false; }, std::chrono::seconds(1));
    }
    const auto start = Clock::now();
    browser.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "closing the view waited too long";
}

// A child that hangs as it starts (a lock another thread held at the fork stays held in its copy)
// is ended once the start limit passed: the host goes on, with a view that shows nothing and
// closes at once.
TEST(WebBrowserDisplay, AChildThatHangsAsItStartsIsEndedAndTheHostGoesOn)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::EnsureJuceGui();
    // The copy stops itself at once, as a child stuck on a lock does (and goes with this process).
    static std::atomic<bool> sHangNextChild{false};
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, [] {
                                  if (!sHangNextChild)
                                      return;
                                  prctl(PR_SET_PDEATHSIG, SIGKILL);
                                  raise(SIGSTOP);
                              }); });
    auto browser = std::make_unique<WebBrowser>("Web");
    browser->SetText(kGreenPage);
    uitest::ShowOnDesktop(*browser, 320, 240);
    const std::set<pid_t> before = Children();
    NorvaneWebBrowserComponent::SetStartWaitMs(2000);
    {
        Watchdog watchdog(std::chrono::seconds(60), "a web view whose child hangs as it starts hangs its host");
        sHangNextChild = true;
        browser->UpdateAfterChildrenLoading();
        sHangNextChild = false;
    }
    NorvaneWebBrowserComponent::SetStartWaitMs(NorvaneWebBrowserComponent::kStartWaitMs);
    ASSERT_NE(browser->GetPageView(), nullptr);
    for (const pid_t child : Children())
        EXPECT_TRUE(before.count(child)) << "child " << child << " is left";
    Watchdog watchdog(std::chrono::seconds(120), "a web view whose child was ended hangs its host");
    browser->SetText(kBluePage);
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    const auto start = Clock::now();
    browser.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "closing the view waited too long";
}

// WebKit's allocator thread may hold its heap lock just as the view's process is forked: the copy
// does not start with the lock held (it would hang on it for good) and the page shows.
TEST(WebBrowserDisplay, APageShowsWhenWebKitsHeapLockIsHeldAsTheViewIsMade)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    void* webKit = dlopen("libwebkit2gtk-4.0.so", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    auto* heapLock = webKit ? static_cast<bool*>(dlsym(webKit, "pas_heap_lock")) : nullptr;
    const auto take = reinterpret_cast<void (*)(void*)>(webKit ? dlsym(webKit, "pas_lock_lock_slow") : nullptr);
    if (!heapLock || !take)
        GTEST_SKIP() << "WebKit's allocator has no heap lock of the known kind";
    uitest::SignalRecorder recorder({}, {}, {"newurlfinished"});
    auto browser = ShowGreenPageBrowser(recorder);
    {
        // Another thread holds the lock while the view is made, as the allocator's own may.
        std::promise<void> held;
        std::thread holder([&] {
            take(heapLock);
            held.set_value();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            __atomic_store_n(heapLock, false, __ATOMIC_RELEASE);
        });
        held.get_future().wait();
        browser->UpdateAfterChildrenLoading();
        holder.join();
    }
    ASSERT_NE(browser->GetPageView(), nullptr);
    ExpectTheGreenPageShows(*browser, recorder);
    Watchdog watchdog(std::chrono::seconds(120), "closing the web view hangs");
    browser.reset();
}

// Run by the next test in a process of its own: makes a web view, writes its children's pids and
// ends without any teardown.
TEST(WebBrowserDisplay, AbruptHost)
{
    const char* output = std::getenv(kAbruptHostVariable);
    if (!output)
        GTEST_SKIP() << "only run as the abrupt host";
    uitest::EnsureJuceGui();
    auto* browser = new WebBrowser("Web"); // never destroyed
    browser->SetText(kGreenPage);
    uitest::ShowOnDesktop(*browser, 320, 240);
    browser->UpdateAfterChildrenLoading();
    PumpUntil([] { return !Children().empty(); }, std::chrono::seconds(30));
    PumpUntil([] { return false; }, std::chrono::seconds(1));
    {
        std::ofstream file(output);
        for (const pid_t child : Children())
            file << child << "\n";
    }
    std::raise(SIGKILL);
}

TEST(WebBrowserDisplay, TheChildEndsWithAHostThatEndsAbruptly)
{
    if (std::getenv(kAbruptHostVariable))
        GTEST_SKIP();
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    char pattern[] = "/tmp/brisquel-webview-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const int status =
        RunTestInNewProcess("WebBrowserDisplay.AbruptHost", std::string(kAbruptHostVariable) + "=" + pattern);
    ASSERT_NE(status, -1) << "the host did not start";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the host did not end as planned";

    std::vector<pid_t> children;
    {
        std::ifstream file(pattern);
        for (pid_t pid = 0; file >> pid;)
            children.push_back(pid);
    }
    std::remove(pattern);
    ASSERT_FALSE(children.empty()) << "the web view made no child process";
    const auto end = Clock::now() + std::chrono::seconds(10);
    for (const pid_t child : children)
    {
        while (Runs(child) && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(Runs(child)) << "the web view's child " << child << " outlived its host";
        if (Runs(child))
            ::kill(child, SIGKILL);
    }
}

// Run by the next test in a process of its own, as a host starts and ends the module's JUCE with
// its editors: in each session JUCE starts, a web view is made and goes, and JUCE ends (letting its
// web view libraries go). The first view is closed at once, as by a host that closes the editor as
// soon as it opened; the next ones show their page first.
TEST(WebBrowserDisplay, ViewsInTurnAcrossJuceSessions)
{
    if (!std::getenv(kSessionsVariable))
        GTEST_SKIP() << "only run in a process of its own";
    uitest::CreateWindowManagerAtoms();
    struct Session
    {
        const char* mPage;
        uint32_t mColour; // 0: closed at once
    };
    for (const Session& session : {Session{kGreenPage, 0}, Session{kGreenPage, 0x00ff00u}, Session{kBluePage, 0x0000ffu}})
    {
        juce::ScopedJuceInitialiser_GUI gui;
        auto browser = std::make_unique<WebBrowser>("Web");
        browser->SetText(session.mPage);
        browser->setSize(320, 240);
        browser->addToDesktop(0);
        browser->setVisible(true);
        browser->UpdateAfterChildrenLoading();
        ASSERT_NE(browser->GetPageView(), nullptr);
        const juce::Point<int> centre = browser->getScreenBounds().getCentre();
        if (session.mColour != 0)
            EXPECT_TRUE(PumpUntil([&] { return ScreenPixel(centre) == session.mColour; }, std::chrono::seconds(60)))
                << "the page " << session.mPage << " did not show: pixel " << std::hex << ScreenPixel(centre);
    }
}

TEST(WebBrowserDisplay, WebViewsInTurnShowTheirPagesWhileJuceEndsAndStartsAgain)
{
    if (std::getenv(kSessionsVariable))
        GTEST_SKIP();
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    const int status =
        RunTestInNewProcess("WebBrowserDisplay.ViewsInTurnAcrossJuceSessions", std::string(kSessionsVariable) + "=1");
    ASSERT_NE(status, -1) << "the process did not start";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "exit code " + std::to_string(WEXITSTATUS(status)));
}
