#include "widgets/WebBrowser.h"

#include "CLog.h"
#include "JuceText.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/prctl.h>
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

// In the web view's child process, before it runs the view: it ends with the thread that made it
// (a host that ends, even abruptly, takes it along), and every fatal signal becomes an exit, so
// that the owner's teardown, which waits for the child to exit, always ends.
void OnFork()
{
    if (!tMakingWebView)
        return;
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
    std::atexit(&LeaveWebViewChild);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The maker may have gone before the death signal was set.
    if (getppid() != tMakerProcess)
        _exit(0);
}

// The platform's web view, unless NORVANE_WEB_VIEW is "0": then the widget shows only its own face.
std::unique_ptr<IWebPageView> MakePlatformView(WebBrowser& inOwner)
{
    const char* setting = std::getenv("NORVANE_WEB_VIEW");
    if (setting && std::strcmp(setting, "0") == 0)
        return nullptr;
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, &OnFork); });
    tMakerProcess = getpid();
    tMakingWebView = true;
    struct Reset
    {
        ~Reset() { tMakingWebView = false; }
    } reset;
    return std::make_unique<NorvaneWebBrowserComponent>(inOwner);
}

} // namespace

NorvaneWebBrowserComponent::NorvaneWebBrowserComponent(WebBrowser& inOwner) : mOwner(inOwner) {}

bool NorvaneWebBrowserComponent::pageAboutToLoad(const juce::String& inNewURL)
{
    const std::string address = inNewURL.toStdString();
    NLOG("gui", kLogError, "[WebBrowser] Trying to load url ", address);
    mOwner.OnPageAboutToLoad(address);
    return true;
}

void NorvaneWebBrowserComponent::pageFinishedLoading(const juce::String& inURL)
{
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
    goToURL(ToJuceString(inAddress));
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
    if (!mView)
        return;
    removeChildComponent(&mView->GetViewComponent());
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
