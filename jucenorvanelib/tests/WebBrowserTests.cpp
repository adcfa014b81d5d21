// The web browser element: its look from the factory, the page view made while it is visible and
// dropped while hidden, the address it follows and its load signals.
#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "widgets/WebBrowser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// A page view that records the addresses it is sent to.
struct RecordingView : IWebPageView
{
    // The journal is held by reference and written to as late as the destructor, so it must
    // outlive the view.
    explicit RecordingView(std::vector<std::string>& ioJournal, int inNumber) : mJournal(ioJournal), mNumber(inNumber)
    {
    }
    // Destruction leaves its own journal line, which lets a test see when the widget drops the
    // view, not just that it is gone.
    ~RecordingView() override { mJournal.push_back("view " + std::to_string(mNumber) + " gone"); }
    juce::Component& GetViewComponent() override { return mComponent; }
    void GoTo(const std::string& inAddress) override
    {
        mJournal.push_back("view " + std::to_string(mNumber) + " to " + inAddress);
    }

    std::vector<std::string>& mJournal;
    int mNumber;
    juce::Component mComponent;
};

} // namespace

TEST(WebBrowser, TheFactoryMakesAWhiteLoadingPage)
{
    factorytest::Factory factory;
    std::unique_ptr<DUI::SmartComponent> widget = factory.Make("<webbrowser/>");
    auto* browser = dynamic_cast<WebBrowser*>(widget.get());
    ASSERT_NE(browser, nullptr);
    // The colour is in ARGB order, so this is fully opaque white.
    EXPECT_EQ(browser->mBgColour, juce::Colour(0xffffffffu));
    EXPECT_EQ(browser->GetText(), "Loading...");
    EXPECT_EQ(browser->GetPageView(), nullptr);
}

TEST(WebBrowser, APageViewLivesWhileTheWidgetIsVisibleAndFollowsItsText)
{
    uitest::EnsureJuceGui();
    // Declared before the browser and so destroyed after it: the second view is still alive at the
    // end of the test and writes its "gone" line while the browser is torn down.
    std::vector<std::string> journal;
    // Numbers the views from 1 through the pre-increment below, so a view made anew ("view 2") can
    // be told from one that was kept.
    int made = 0;
    WebBrowser browser("Web");
    browser.SetViewMaker([&](WebBrowser&) { return std::make_unique<RecordingView>(journal, ++made); });
    browser.SetText("file:///a.html");
    browser.setBounds(0, 0, 300, 200);
    // Setting a text and a size makes no view yet; that waits for UpdateAfterChildrenLoading in
    // the first step.
    EXPECT_EQ(browser.GetPageView(), nullptr);

    struct Step
    {
        const char* mWhat;
        std::function<void()> mDo;
        std::vector<std::string> mJournal; // what the step adds
        bool mHasView;
    };
    // The steps share one browser and build on each other, so their order matters: the last one
    // loads c.html because that text was set while the widget was hidden.
    const Step steps[] = {
        {"built (and born visible): the view goes to the text", [&] { browser.UpdateAfterChildrenLoading(); },
         {"view 1 to file:///a.html"}, true},
        {"a new text: the view follows", [&] { browser.SetText("file:///b.html"); }, {"view 1 to file:///b.html"}, true},
        {"the same text again: nothing", [&] { browser.SetText("file:///b.html"); }, {}, true},
        {"after the children again: the text again", [&] { browser.UpdateAfterChildrenLoading(); },
         {"view 1 to file:///b.html"}, true},
        {"hidden: the view goes", [&] { browser.setVisible(false); }, {"view 1 gone"}, false},
        {"a text while hidden: no view", [&] { browser.SetText("file:///c.html"); }, {}, false},
        {"after the children while hidden: no view", [&] { browser.UpdateAfterChildrenLoading(); }, {}, false},
        {"shown again: a new view reloads", [&] { browser.setVisible(true); }, {"view 2 to file:///c.html"}, true},
    };
    for (const Step& s : steps)
    {
        // Emptied before the action, so that the comparison sees the lines of this step alone.
        journal.clear();
        s.mDo();
        EXPECT_EQ(journal, s.mJournal) << s.mWhat;
        // An assertion rather than an expectation, because the block below dereferences the view.
        ASSERT_EQ(browser.GetPageView() != nullptr, s.mHasView) << s.mWhat;
        if (s.mHasView)
        {
            juce::Component& view = browser.GetPageView()->GetViewComponent();
            EXPECT_EQ(view.getParentComponent(), &browser) << s.mWhat;
            EXPECT_EQ(view.getBounds(), browser.getLocalBounds()) << s.mWhat;
            EXPECT_TRUE(view.isVisible()) << s.mWhat;
        }
    }
    // Needs the view left by the last step. The steps ran at one size, so this is where a later
    // resize is shown to reach the view.
    browser.setSize(500, 100);
    EXPECT_EQ(browser.GetPageView()->GetViewComponent().getBounds(), juce::Rectangle<int>(0, 0, 500, 100));
}

TEST(WebBrowser, PageLoadsAreSignalled)
{
    uitest::EnsureJuceGui();
    WebBrowser browser("Web");
    uitest::SignalRecorder recorder({}, {}, {"newurl", "newurlfinished"});
    recorder.Listen(browser, {"newurl", "newurlfinished"});
    // The two load callbacks are called directly on a browser that was given no view maker, so the
    // signals do not depend on a page view.
    browser.OnPageAboutToLoad("file:///a.html");
    browser.OnPageFinishedLoading("file:///a.html");
    EXPECT_EQ(recorder.mEvents,
              (std::vector<std::string>{"newurl(file:///a.html)", "newurlfinished(file:///a.html)"}));
}
