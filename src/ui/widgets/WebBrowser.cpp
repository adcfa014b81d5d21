// JUCE's X11 internals: its display, to stop the events of the embedded windows.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "widgets/WebBrowser.h"

#include "CLog.h"
#include "JuceText.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// Set on the thread that makes a web view while it does: the process JUCE forks for the view is a
// copy of that thread, and the fork handler below knows it by this flag.
thread_local bool tMakingWebView = false;
thread_local pid_t tMakerProcess = 0;

extern "C" void EndWebViewChild(int)
{
    _exit(0);
}

extern "C" void FailWebViewChild(int)
{
    _exit(1);
}

// The child is a copy of the maker's process: when the view ends, it leaves without running the
// maker's exit handlers and static destructors, which would close the maker's X connection (the
// child shares its socket) and its files.
extern "C" void LeaveWebViewChild()
{
    _exit(0);
}

// WebKit's allocator runs a thread of its own in this process once WebKit is loaded, which takes
// the allocator's heap lock now and then. A copy of the process made while that thread held the
// lock would hang on it for good as it starts: the maker takes the lock across JUCE's fork of the
// view's process, and both copies let it go. Only a heap lock of the known spin lock kind is
// taken: two bytes, the first the lock itself (the slow path takes it; a release stores false).
using SpinLockCall = void (*)(void*);
SpinLockCall sTakeHeapLock = nullptr;
bool* sHeapLock = nullptr;

void FindAllocatorHeapLock(void* inWebKit)
{
    void* lock = dlsym(inWebKit, "pas_heap_lock");
    void* take = dlsym(inWebKit, "pas_lock_lock_slow");
    Dl_info info{};
    void* entry = nullptr;
    if (!lock || !take || !dladdr1(lock, &info, &entry, RTLD_DL_SYMENT) || !entry ||
        static_cast<const ElfW(Sym)*>(entry)->st_size != 2 * sizeof(bool))
        return;
    sHeapLock = static_cast<bool*>(lock);
    sTakeHeapLock = reinterpret_cast<SpinLockCall>(take);
}

void ReleaseHeapLock()
{
    if (tMakingWebView && sHeapLock)
        __atomic_store_n(sHeapLock, false, __ATOMIC_RELEASE);
}

void BeforeFork()
{
    if (tMakingWebView && sHeapLock)
        sTakeHeapLock(sHeapLock);
}

// In the web view's child process, before it runs the view: it ends with the thread that made it
// (a host that ends, even abruptly, takes it along), and every fatal signal becomes an exit, so
// that the owner's teardown, which waits for the child to exit, always ends.
void OnFork()
{
    if (!tMakingWebView)
        return;
    ReleaseHeapLock();
    struct sigaction end{};
    end.sa_handler = &EndWebViewChild;
    sigemptyset(&end.sa_mask);
    sigaction(SIGTERM, &end, nullptr);
    sigaction(SIGHUP, &end, nullptr);
    sigaction(SIGPIPE, &end, nullptr);
    struct sigaction fail{};
    fail.sa_handler = &FailWebViewChild;
    sigemptyset(&fail.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        sigaction(signal, &fail, nullptr);
    // The child starts with the signal mask of the thread that made it: the signals that end it
    // must reach it whatever that thread blocks.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int signal : {SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        sigaddset(&ending, signal);
    pthread_sigmask(SIG_UNBLOCK, &ending, nullptr);
    std::atexit(&LeaveWebViewChild);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The maker may have gone before the death signal was set.
    if (getppid() != tMakerProcess)
        _exit(0);
}

// An end of a pipe open in this process.
struct PipeEnd
{
    int mFd = -1;
    std::string mPipe; // "pipe:[inode]"
    bool mWrites = false;

    bool operator<(const PipeEnd& inOther) const { return std::tie(mFd, mPipe) < std::tie(inOther.mFd, inOther.mPipe); }
};

// What the web view's making may add to the process: pipes, children of this thread, threads.
struct ProcessParts
{
    std::set<PipeEnd> mPipes;
    std::set<pid_t> mChildren;
    std::set<pid_t> mThreads;
};

ProcessParts TakeProcessParts()
{
    namespace fs = std::filesystem;
    ProcessParts parts;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ignored))
    {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || target.rfind("pipe:", 0) != 0)
            continue;
        const int fd = std::atoi(entry.path().filename().c_str());
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            parts.mPipes.insert({fd, target, (flags & O_ACCMODE) == O_WRONLY});
    }
    std::ifstream children("/proc/thread-self/children");
    for (pid_t pid = 0; children >> pid;)
        parts.mChildren.insert(pid);
    for (const auto& entry : fs::directory_iterator("/proc/self/task", ignored))
        parts.mThreads.insert(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
    return parts;
}

std::string ThreadName(pid_t inThread)
{
    std::ifstream file("/proc/self/task/" + std::to_string(inThread) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// JUCE's embedding answers each change of the embedded window's size with a message that refers
// to the embedding by its address, delivered later: a view destroyed before that message would
// leave it pointing at nothing. The embedded windows' events are no longer asked for (the child's
// own are untouched), those already received are read (their messages posted), then the messages
// posted until now are delivered while the embedding still exists, within inWaitMs. Message thread.
void StopEmbeddedWindowEvents(juce::Component& ioView, int inWaitMs)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system ? system->getDisplay() : nullptr;
    if (!manager || !manager->isThisTheMessageThread() || !display)
        return;
    auto* x = juce::X11Symbols::getInstance();
    bool stopped = false;
    for (juce::Component* child : ioView.getChildren())
    {
        auto* embedding = dynamic_cast<juce::XEmbedComponent*>(child);
        if (!embedding || embedding->getHostWindowID() == 0)
            continue;
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* windows = nullptr;
        unsigned int count = 0;
        if (x->xQueryTree(display, static_cast<::Window>(embedding->getHostWindowID()), &root, &parent, &windows,
                          &count) != 0)
        {
            for (unsigned int index = 0; index < count; ++index)
                x->xSelectInput(display, windows[index], NoEventMask);
            stopped = count > 0;
        }
        if (windows)
            x->xFree(windows);
    }
    if (!stopped)
        return;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSync(display, False);
        connection = x->xConnectionNumber(display);
    }
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
    const auto delivered = std::make_shared<std::atomic<bool>>(false);
    if (!juce::MessageManager::callAsync([delivered] { delivered->store(true); }))
        return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    while (!delivered->load() && Clock::now() - start < std::chrono::milliseconds(inWaitMs))
        manager->runDispatchLoopUntil(5);
}

// Whether a child of this process has ended (it is left to be reaped by whoever waits for it).
bool ChildEnded(pid_t inChild)
{
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(inChild), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return true; // no such child
    return info.si_pid == inChild;
}

bool ThreadRuns(pid_t inThread)
{
    std::error_code ignored;
    return std::filesystem::exists("/proc/self/task/" + std::to_string(inThread), ignored);
}

// JUCE's view makes one child, one reader thread named "Webview", a pipe the reader is stopped
// through (both ends here) and one end of each pipe to and from the child. Anything else made
// meanwhile (another thread's files) leaves the parts unknown; the end that writes the child's
// commands is still told apart when it alone is new of its kind, and a child that ended while the
// view was made (JUCE then reaps it and starts no reader) shows as no new child at all.
WebViewParts FindWebViewParts(const ProcessParts& inBefore, const ProcessParts& inAfter)
{
    WebViewParts parts;
    std::map<std::string, std::vector<PipeEnd>> pipes;
    for (const PipeEnd& end : inAfter.mPipes)
        if (!inBefore.mPipes.count(end))
            pipes[end.mPipe].push_back(end);
    std::vector<int> commandsOut;
    for (const auto& [pipe, ends] : pipes)
        if (ends.size() == 1 && ends[0].mWrites)
            commandsOut.push_back(ends[0].mFd);
    if (commandsOut.size() == 1)
        parts.mCommandsOut = commandsOut.front();
    std::vector<pid_t> children;
    for (const pid_t child : inAfter.mChildren)
        if (!inBefore.mChildren.count(child))
            children.push_back(child);
    parts.mChildGone = children.empty();
    if (children.size() != 1)
        return parts;
    // The reader names itself once it runs.
    std::vector<pid_t> readers;
    for (int attempt = 0; attempt < 100 && readers.empty(); ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const pid_t thread : inAfter.mThreads)
            if (!inBefore.mThreads.count(thread) && ThreadName(thread) == "Webview")
                readers.push_back(thread);
    }
    if (readers.size() != 1 || pipes.size() != 3)
        return parts;
    for (const auto& [pipe, ends] : pipes)
    {
        if (ends.size() == 2 && ends[0].mWrites != ends[1].mWrites)
            parts.mStopWrite = ends[0].mWrites ? ends[0].mFd : ends[1].mFd;
        else if (ends.size() == 1 && !ends[0].mWrites)
            parts.mCommandsIn = ends[0].mFd;
    }
    parts.mChild = children.front();
    parts.mReader = readers.front();
    return parts;
}

constexpr const char* kWebKitLibrary = "libwebkit2gtk-4.0.so";

std::atomic<int> sStartWaitMs{NorvaneWebBrowserComponent::kStartWaitMs};

// JUCE forks the view's process from this one and then waits on this thread, without a limit, for
// its first answer. The copy is made while the other threads run: a lock one of them held at the
// fork (WebKit's allocator's thread takes its heap lock now and then) stays held in the copy, which
// then hangs as it starts. Past the limit the new child of this thread is ended: JUCE's wait ends
// and the view shows nothing, instead of the message thread waiting for good.
class ChildStartWatch
{
public:
    explicit ChildStartWatch(std::set<pid_t> inChildrenBefore)
        : mChildrenOf("/proc/self/task/" + std::to_string(gettid()) + "/children")
        , mBefore(std::move(inChildrenBefore))
        , mLimit(sStartWaitMs.load())
        , mThread([this] { Run(); })
    {
    }
    ~ChildStartWatch() { Finish(); }

    void Finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mDoneChanged.notify_all();
        if (mThread.joinable())
            mThread.join();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        if (mDoneChanged.wait_for(lock, std::chrono::milliseconds(mLimit), [this] { return mDone; }))
            return;
        // Past the limit: every new child (the fork may come later still) is ended.
        std::set<pid_t> ended;
        do
        {
            std::ifstream children(mChildrenOf);
            for (pid_t pid = 0; children >> pid;)
            {
                if (mBefore.count(pid) || !ended.insert(pid).second)
                    continue;
                NLOG("gui", kLogError, "[WebBrowser] The web view's process gave no answer within ", mLimit,
                     " ms: it is ended and the view shows nothing");
                kill(pid, SIGKILL);
            }
        } while (!mDoneChanged.wait_for(lock, std::chrono::milliseconds(50), [this] { return mDone; }));
    }

    const std::string mChildrenOf;
    const std::set<pid_t> mBefore;
    const int mLimit;
    std::mutex mMutex;
    std::condition_variable mDoneChanged;
    bool mDone = false;
    std::thread mThread;
};

// The platform's web view, unless NORVANE_WEB_VIEW is "0": then the widget shows only its own face.
std::unique_ptr<IWebPageView> MakePlatformView(WebBrowser& inOwner)
{
    const char* setting = std::getenv("NORVANE_WEB_VIEW");
    if (setting && std::strcmp(setting, "0") == 0)
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // Loading WebKit starts a thread of its allocator in this process that never ends, while
        // JUCE lets the library go when its GUI support ends (the last editor closed): the thread
        // would then run in unmapped code. The library (as JUCE names it) stays for the process.
        // Asked for before the library first loads, WebKit uses the system allocator (which forks
        // cleanly) and starts no such thread at all; a choice made already in the environment stays.
        setenv("Malloc", "1", 0);
        if (void* webKit = dlopen(kWebKitLibrary, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            FindAllocatorHeapLock(webKit);
        pthread_atfork(&BeforeFork, &ReleaseHeapLock, &OnFork);
    });
    tMakerProcess = getpid();
    tMakingWebView = true;
    struct Reset
    {
        ~Reset() { tMakingWebView = false; }
    } reset;
    const ProcessParts before = TakeProcessParts();
    ChildStartWatch watch(before.mChildren);
    auto view = std::make_unique<NorvaneWebBrowserComponent>(inOwner);
    watch.Finish();
    const WebViewParts parts = FindWebViewParts(before, TakeProcessParts());
    if (parts.mChildGone)
        NLOG("gui", kLogError, "[WebBrowser] The web view's process ended as it started: the view shows nothing");
    else if (!parts.Found())
        NLOG("gui", kLogWarning, "[WebBrowser] The web view's process and thread were not found: its close may wait");
    view->SetParts(parts);
    return view;
}

} // namespace

WebViewCommandsKeeper::~WebViewCommandsKeeper()
{
    if (mReadEnd >= 0)
        close(mReadEnd);
}

void WebViewCommandsKeeper::KeepCommandsPipe(int inCommandsOut)
{
    if (mReadEnd >= 0 || inCommandsOut < 0)
        return;
    // The pipe opened again through the process's own descriptor, for reading; never read.
    mReadEnd = open(("/proc/self/fd/" + std::to_string(inCommandsOut)).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mReadEnd < 0)
        NLOG("gui", kLogWarning, "[WebBrowser] The web view's command pipe could not be held: ", std::strerror(errno));
}

NorvaneWebBrowserComponent::NorvaneWebBrowserComponent(WebBrowser& inOwner) : mOwner(inOwner) {}

void NorvaneWebBrowserComponent::SetStartWaitMs(int inMs)
{
    sStartWaitMs = inMs;
}

void NorvaneWebBrowserComponent::SetParts(const WebViewParts& inParts)
{
    mParts = inParts;
    KeepCommandsPipe(mParts.mCommandsOut);
    // Nothing will read what JUCE sends a child that has already gone.
    if (mParts.mChildGone && mParts.mCommandsOut >= 0)
    {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0)
        {
            dup2(nowhere, mParts.mCommandsOut);
            close(nowhere);
        }
    }
}

bool NorvaneWebBrowserComponent::pageAboutToLoad(const juce::String& inNewURL)
{
    if (mClosing)
        return false;
    const std::string address = inNewURL.toStdString();
    NLOG("gui", kLogError, "[WebBrowser] Trying to load url ", address);
    mOwner.OnPageAboutToLoad(address);
    return true;
}

void NorvaneWebBrowserComponent::pageFinishedLoading(const juce::String& inURL)
{
    if (mClosing)
        return;
    const std::string address = inURL.toStdString();
    NLOG("gui", kLogError, "[WebBrowser] Finished to load url ", address);
    mOwner.OnPageFinishedLoading(address);
}

void NorvaneWebBrowserComponent::newWindowAttemptingToLoad(const juce::String& inNewURL)
{
    NLOG("gui", kLogError, "[WebBrowser] Trying to load window ", inNewURL.toStdString());
}

void NorvaneWebBrowserComponent::GoTo(const std::string& inAddress)
{
    // A child that has gone reads nothing more: the command would only fill its pipe.
    if (mParts.Found() && ChildEnded(mParts.mChild))
    {
        NLOG("gui", kLogError, "[WebBrowser] The web view's process has ended: ", inAddress, " is not shown");
        return;
    }
    goToURL(ToJuceString(inAddress));
}

// JUCE's own close stops the reader thread and waits for it without a limit, while the reader may
// itself wait for the message thread to take a command of the child (or read a child that is gone,
// for ever): the reader is stopped here first, with no more commands to read and the messages it
// waits for served, within kCloseWaitMs. Message thread.
bool NorvaneWebBrowserComponent::Close()
{
    mClosing = true;
    if (!mParts.Found())
    {
        StopEmbeddedWindowEvents(*this, kCloseWaitMs);
        return true;
    }
    // The reader reads from a pipe that stays empty. The child gets JUCE's word to quit once the
    // view's window is gone, unless it is gone itself: then what JUCE sends it goes nowhere.
    int silent[2] = {-1, -1};
    if (pipe2(silent, O_NONBLOCK | O_CLOEXEC) == 0)
    {
        dup2(silent[0], mParts.mCommandsIn);
        close(silent[0]);
    }
    if (ChildEnded(mParts.mChild))
    {
        const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nowhere >= 0)
        {
            dup2(nowhere, mParts.mCommandsOut);
            close(nowhere);
        }
    }
    const char stop = 0;
    [[maybe_unused]] const ssize_t written = write(mParts.mStopWrite, &stop, 1);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    while (ThreadRuns(mParts.mReader) && Clock::now() - start < std::chrono::milliseconds(kCloseWaitMs))
    {
        // A reader that does not stop at once waits for a command to be taken here.
        if (Clock::now() - start > std::chrono::milliseconds(200) && manager && manager->isThisTheMessageThread())
            manager->runDispatchLoopUntil(20);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ThreadRuns(mParts.mReader))
    {
        NLOG("gui", kLogError, "[WebBrowser] The web view's reader did not stop: the view is left alive");
        return false;
    }
    if (silent[1] >= 0)
        close(silent[1]);
    // JUCE's teardown then sends the child its word to quit, waits a while for it to exit, then
    // ends it with SIGTERM (which the child turns into an exit) and waits for that without a
    // limit. A stopped child would take neither: it goes on first.
    if (!ChildEnded(mParts.mChild))
        kill(mParts.mChild, SIGCONT);
    StopEmbeddedWindowEvents(*this, kCloseWaitMs);
    return true;
}

WebBrowser::WebBrowser(const std::string& inName)
    : SmartComponent(inName)
    , mMaker(MakePlatformView)
{
}

WebBrowser::~WebBrowser()
{
    ExpireSlotConnections();
    DropPage();
}

void WebBrowser::ShowPage()
{
    if (mView || !mMaker)
        return;
    mView = mMaker(*this);
    if (!mView)
        return;
    juce::Component& view = mView->GetViewComponent();
    view.setBounds(0, 0, getWidth(), getHeight());
    view.setVisible(true);
    addAndMakeVisible(view);
    mView->GoTo(GetText());
}

void WebBrowser::DropPage()
{
    // Closing delivers messages: one of them may ask for the page to go again meanwhile.
    if (!mView || mDropping)
        return;
    const juce::ScopedValueSetter<bool> dropping(mDropping, true);
    removeChildComponent(&mView->GetViewComponent());
    if (!mView->Close())
    {
        // Destroying it would hang the host: it is left to the end of the process.
        [[maybe_unused]] IWebPageView* left = mView.release();
        return;
    }
    mView.reset();
}

void WebBrowser::visibilityChanged()
{
    SmartComponent::visibilityChanged();
    Guard("visibilityChanged", [this] {
        if (isVisible())
            ShowPage();
        else
            DropPage();
    });
}

void WebBrowser::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (mView)
        mView->GetViewComponent().setBounds(0, 0, getWidth(), getHeight());
}

void WebBrowser::UpdateAfterChildrenLoading()
{
    // A widget is born visible: once built, it makes its first view here.
    if (!mView && isVisible())
    {
        ShowPage();
        return;
    }
    FollowText();
}

void WebBrowser::FollowText()
{
    if (!mView)
        return;
    mView->GoTo(GetText());
    mView->GetViewComponent().repaint();
}

void WebBrowser::SetText(const std::string& inText)
{
    if (inText == GetText())
        return;
    SmartComponent::SetText(inText);
    Guard("SetText", [this] { FollowText(); });
}

void WebBrowser::OnPageAboutToLoad(const std::string& inAddress)
{
    Guard("pageAboutToLoad", [&] { Emit(mSignalNewUrl, inAddress); });
}

void WebBrowser::OnPageFinishedLoading(const std::string& inAddress)
{
    Guard("pageFinishedLoading", [&] { Emit(mSignalNewUrlFinished, inAddress); });
}

bool WebBrowser::CreateSignalOnDemand(const std::string& inName)
{
    if (inName == "newurl")
        return CreateBuiltInSignal(mSignalNewUrl, inName);
    if (inName == "newurlfinished")
        return CreateBuiltInSignal(mSignalNewUrlFinished, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

} // namespace Norvane::JuceNorvaneLib
