#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

namespace Norvane::JuceNorvaneLib {

class WebBrowser;

// What the widget needs of a page view: its component and a way to open an address.
class IWebPageView
{
public:
    virtual ~IWebPageView() = default;
    virtual juce::Component& GetViewComponent() = 0;
    virtual void GoTo(const std::string& inAddress) = 0;
    // Ends, in bounded time, what the view runs beside the editor (a process, a thread) before the
    // view is destroyed. False when that failed: the view must then be left alive, since destroying
    // it would wait for ever.
    virtual bool Close() { return true; }
};

// The parts of JUCE's web view that its own teardown waits for: its child process, its reader
// thread, the pipe the reader is stopped through and the pipes of the child's commands. Found when
// the view is made (what appeared meanwhile); not Found() when they could not all be told apart.
struct WebViewParts
{
    pid_t mChild = 0;
    pid_t mReader = 0;
    int mStopWrite = -1;
    int mCommandsIn = -1;
    int mCommandsOut = -1;
    // No child was left when the view was made: it ended as it started.
    bool mChildGone = false;

    bool Found() const { return mChild > 0 && mReader > 0 && mStopWrite >= 0 && mCommandsIn >= 0 && mCommandsOut >= 0; }
};

// A read end of the pipe that carries JUCE's commands to the web view's child, held by this
// process: a write to a child that has gone (crashed, killed) then never raises SIGPIPE, which
// would end the host (or not, while WebKit's own processes, which inherit the pipe, still run). A base of the view made before JUCE's part and ended after it, since JUCE
// writes its last command while its part is destroyed.
class WebViewCommandsKeeper
{
public:
    WebViewCommandsKeeper() = default;
    WebViewCommandsKeeper(const WebViewCommandsKeeper&) = delete;
    WebViewCommandsKeeper& operator=(const WebViewCommandsKeeper&) = delete;
    ~WebViewCommandsKeeper();

    // Opens the read end of the pipe whose write end is inCommandsOut.
    void KeepCommandsPipe(int inCommandsOut);

private:
    int mReadEnd = -1;
};

// The platform's web view (on Linux, WebKitGTK in a child process embedded into the editor's
// window) reporting its page loads to its owning widget. A new window a page asks for is never
// opened.
class NorvaneWebBrowserComponent : private WebViewCommandsKeeper, public juce::WebBrowserComponent, public IWebPageView
{
public:
    explicit NorvaneWebBrowserComponent(WebBrowser& inOwner);

    bool pageAboutToLoad(const juce::String& inNewURL) override;
    void pageFinishedLoading(const juce::String& inURL) override;
    void newWindowAttemptingToLoad(const juce::String& inNewURL) override;

    juce::Component& GetViewComponent() override { return *this; }
    void GoTo(const std::string& inAddress) override;
    bool Close() override;

    void SetParts(const WebViewParts& inParts);

    // How long Close waits for the reader thread, serving the messages it waits for.
    static constexpr int kCloseWaitMs = 5000;
    // How long making the view waits for its process's first answer before that process is ended
    // (the view then shows nothing); a test may shorten it.
    static constexpr int kStartWaitMs = 30000;
    static void SetStartWaitMs(int inMs);

private:
    WebBrowser& mOwner;
    WebViewParts mParts;
    bool mClosing = false;
};

// Shows the web page whose address is the widget's text. The page view exists only while the
// widget is visible, from the end of its build on (shown again, it is made anew and the page reloads); "newurl" and
// "newurlfinished" give the address of each page as it starts and ends loading. Message thread only.
class WebBrowser : public DeclarativeUI::SmartComponent
{
public:
    using ViewMaker = std::function<std::unique_ptr<IWebPageView>(WebBrowser&)>;

    explicit WebBrowser(const std::string& inName);
    ~WebBrowser() override;

    void visibilityChanged() override;
    void UpdateRelativeChildBounds() override;
    void UpdateAfterChildrenLoading() override;
    void SetText(const std::string& inText) override;

    // What the page view reports.
    void OnPageAboutToLoad(const std::string& inAddress);
    void OnPageFinishedLoading(const std::string& inAddress);

    IWebPageView* GetPageView() const { return mView.get(); }
    // How page views are made; by default the platform's web view.
    void SetViewMaker(ViewMaker inMaker) { mMaker = std::move(inMaker); }

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    void ShowPage();
    void DropPage();
    // The view, when there is one, goes to the text.
    void FollowText();

    ViewMaker mMaker;
    std::unique_ptr<IWebPageView> mView;
    bool mDropping = false; // the page is being closed
    std::unique_ptr<DeclarativeUI::SignalString> mSignalNewUrl;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalNewUrlFinished;
};

} // namespace Norvane::JuceNorvaneLib
