#include "widgets/WebBrowser.h"

#include "CLog.h"
#include "JuceText.h"

#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// The platform's web view, unless NORVANE_WEB_VIEW is "0": then the widget shows only its own face
// (the tests under Xvfb, where the web view's child process cannot keep its X connection).
std::unique_ptr<IWebPageView> MakePlatformView(WebBrowser& inOwner)
{
    const char* setting = std::getenv("NORVANE_WEB_VIEW");
    if (setting && std::strcmp(setting, "0") == 0)
        return nullptr;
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
