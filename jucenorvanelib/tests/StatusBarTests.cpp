// The status and progress bars: texts and percentages, showing and hiding by the bound progress and
// status parameters (timers checked and fired by hand), what the progress bar paints, and the
// creators' refusals.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"
#include "widgets/meters/StatusBars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Parameters 1 and 3 are values; parameter 2 is data holding a text.
struct DataController : boundtest::Controller
{
    using Controller::Controller;
    bool IsData() override { return true; }
    ParamDataView GetData() override { return {mParameter.mValueText.data(), static_cast<uint32_t>(mParameter.mValueText.size())}; }
};

struct StatusGenerator : boundtest::Generator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent* inComponent,
                                                                    DUI::IViewControlled* inOwner) override
    {
        if (inParamId == 2)
            return std::make_unique<DataController>(inParamId, mParameters[inParamId], inOwner);
        return Generator::CreateParameterController(inParamId, inComponent, inOwner);
    }
};

class StatusBarTest : public ::testing::Test
{
protected:
    StatusBarTest()
    {
        uitest::EnsureJuceGui();
        mContext.mGenerator = &mGenerator;
        mGenerator.mParameters[1].mName = "Progress";
        mGenerator.mParameters[2].mName = "Status";
        mGenerator.mParameters[3].mName = "Other";
    }

    template <typename Bar>
    std::unique_ptr<StatusBarControlled<Bar>> MakeBound(const std::string& inElement)
    {
        uitest::XmlFragment xml(inElement);
        const DUI::ParametersAttributes parameters(xml.Node(), "Bar", mContext, "param");
        std::unique_ptr<StatusBarControlled<Bar>> bar(
            StatusBarControlled<Bar>::Create(xml.Node(), "Bar", mContext, parameters));
        bar->setBounds(0, 0, 100, 10);
        bar->setVisible(true);
        return bar;
    }

    void SetProgress(DUI::IViewControlled& ioBar, float inValue)
    {
        mGenerator.mParameters[1].mValue = inValue;
        ioBar.UpdateViewFromModel(1);
    }
    void SetStatus(DUI::IViewControlled& ioBar, const std::string& inText)
    {
        mGenerator.mParameters[2].mValueText = inText;
        ioBar.UpdateViewFromModel(2);
    }

    StatusGenerator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

constexpr const char* kTwoParams =
    "<progressbar><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/></progressbar>";

} // namespace

// 0 → 0.5 → 1 with a status text: the text alone, then the percentage (after the text with
// "concatenate-percent-and-status"), then the text alone and a hide 1000 ms later.
TEST_F(StatusBarTest, ABoundProgressBarShowsItsStatusThenHides)
{
    for (bool concatenate : {false, true})
    {
        auto bar = MakeBound<ProgressBar>(kTwoParams);
        bar->mConcatenatePercentAndStatus = concatenate;
        EXPECT_EQ(bar->mStatusParamId, 2);
        SetStatus(*bar, "Loading");
        SetProgress(*bar, 0.0f);
        EXPECT_TRUE(bar->IsStatusShown());
        EXPECT_EQ(bar->GetText(), "Loading");
        SetProgress(*bar, 0.5f);
        EXPECT_EQ(bar->GetText(), concatenate ? "Loading: 50%" : "50%");
        EXPECT_FALSE(bar->isTimerRunning(IPollingStatusBar::kPollTimer)) << "its own known progress needs no poll";
        EXPECT_FALSE(bar->isTimerRunning(IStatusBar::kHideTimer));
        SetProgress(*bar, 1.0f);
        EXPECT_EQ(bar->GetText(), "Loading");
        ASSERT_TRUE(bar->isTimerRunning(IStatusBar::kHideTimer));
        EXPECT_EQ(bar->getTimerInterval(IStatusBar::kHideTimer), 1000);
        bar->timerCallback(IStatusBar::kHideTimer);
        EXPECT_FALSE(bar->IsStatusShown());
        EXPECT_FALSE(bar->isTimerRunning(IPollingStatusBar::kPollTimer));
    }
}

TEST_F(StatusBarTest, PercentagesRoundHalfAwayFromZero)
{
    const struct
    {
        double mValue;
        bool mConcatenate;
        const char* mText;
    } cases[] = {{0.125, false, "13%"}, {0.0, false, "0%"},   {1.0, false, "100%"}, {0.994, false, "99%"},
                 {0.125, true, "x: 13%"}, {1.5, false, ""},   {-0.1, true, "x: "}};
    for (const auto& c : cases)
    {
        ProgressBar bar("Bar");
        bar.mConcatenatePercentAndStatus = c.mConcatenate;
        bar.ShowStatus(std::make_shared<double>(c.mValue), true, "x");
        EXPECT_EQ(bar.GetText(), c.mText) << c.mValue;
    }
}

// An unknown progress: a free bar animates (polls and repaints) until hidden; a bound one with a
// status text shows and also starts its hide timer; a bound one without text only starts it.
TEST_F(StatusBarTest, AnUnknownProgressAnimatesOrHides)
{
    ProgressBar free("Free");
    free.setBounds(0, 0, 100, 10);
    free.setVisible(true);
    free.ShowStatus(std::make_shared<double>(1.5), true, "");
    EXPECT_TRUE(free.isTimerRunning(IPollingStatusBar::kPollTimer));
    EXPECT_EQ(free.getTimerInterval(IPollingStatusBar::kPollTimer), 100);
    free.HideStatus();
    EXPECT_FALSE(free.isTimerRunning(IPollingStatusBar::kPollTimer));

    auto withText = MakeBound<ProgressBar>(kTwoParams);
    SetStatus(*withText, "Scanning");
    SetProgress(*withText, 1.5f);
    EXPECT_TRUE(withText->IsStatusShown());
    EXPECT_TRUE(withText->isTimerRunning(IPollingStatusBar::kPollTimer));
    EXPECT_TRUE(withText->isTimerRunning(IStatusBar::kHideTimer));

    auto withoutText = MakeBound<ProgressBar>("<progressbar param=\"p1\"/>");
    EXPECT_EQ(withoutText->mStatusParamId, -1);
    SetProgress(*withoutText, 1.5f);
    EXPECT_FALSE(withoutText->IsStatusShown());
    EXPECT_TRUE(withoutText->isTimerRunning(IStatusBar::kHideTimer));

    // The moving block sweeps 0.4 of the width across every 2 s.
    EXPECT_EQ(ProgressBar::BlockOf(1.5, 100.0f, 0), juce::Range<float>(0.0f, 0.0f));
    const auto middle = ProgressBar::BlockOf(1.5, 100.0f, 1000);
    EXPECT_NEAR(middle.getStart(), 30.0f, 1e-3f);
    EXPECT_NEAR(middle.getEnd(), 70.0f, 1e-3f);
    EXPECT_NEAR(ProgressBar::BlockOf(1.5, 100.0f, 21900).getEnd(), 100.0f, 1e-3f) << "clipped at the right edge";
}

// Known progress: the block in "fg-color" up to the progress over the background; "full-hide"
// draws nothing at all while hidden.
TEST_F(StatusBarTest, TheProgressBarPaintsItsBlockOrNothing)
{
    for (bool fullHide : {false, true})
    {
        ProgressBar bar("Bar");
        bar.setBounds(0, 0, 100, 10);
        bar.SetSize(100, 10);
        bar.mBgColour = juce::Colours::black;
        bar.mForegroundColour = juce::Colours::red;
        bar.mFullHide = fullHide;
        EXPECT_EQ(uitest::Probe(bar, 50, 5).getAlpha(), fullHide ? 0 : 255) << fullHide;
        bar.ShowStatus(std::make_shared<double>(0.3), false, "");
        EXPECT_TRUE(uitest::Near(uitest::Probe(bar, 20, 5), juce::Colours::red)) << fullHide;
        EXPECT_TRUE(uitest::Near(uitest::Probe(bar, 50, 5), juce::Colours::black)) << fullHide;
    }
}

// A free bar shares the caller's progress value: the caller may let go of it while the status shows,
// and the bar still reads it, until the status is hidden.
TEST_F(StatusBarTest, AFreeBarKeepsTheCallersValueWhileItShows)
{
    ProgressBar polling("Polling");
    StatusBar hosting("Hosting");
    for (IStatusBar* bar : std::initializer_list<IStatusBar*>{&polling, &hosting})
    {
        bar->setBounds(0, 0, 100, 12);
        bar->setVisible(true);
    }
    polling.SetSize(100, 12);
    polling.mBgColour = juce::Colours::black;
    polling.mForegroundColour = juce::Colours::red;
    std::weak_ptr<double> watched;
    {
        auto value = std::make_shared<double>(0.25);
        watched = value;
        polling.ShowStatus(value, true, "");
        hosting.ShowStatus(value, true, "");
        *value = 0.75;
    }
    ASSERT_FALSE(watched.expired());
    polling.Poll();
    EXPECT_EQ(polling.GetText(), "75%");
    EXPECT_TRUE(uitest::Near(uitest::Probe(polling, 70, 6), juce::Colours::red));
    EXPECT_TRUE(uitest::Near(uitest::Probe(polling, 80, 6), juce::Colours::black));
    juce::Image image(juce::Image::ARGB, 100, 12, true);
    juce::Graphics g(image);
    hosting.paintEntireComponent(g, true); // JUCE's bar reads the shared value
    polling.HideStatus();
    hosting.HideStatus();
    EXPECT_TRUE(watched.expired());
}

// A free bar that puts its status before the percentage keeps it at every poll.
TEST_F(StatusBarTest, AFreeBarKeepsItsStatusBeforeThePolledPercentage)
{
    for (bool concatenate : {false, true})
    {
        ProgressBar bar("Bar");
        bar.setBounds(0, 0, 100, 12);
        bar.setVisible(true);
        bar.mConcatenatePercentAndStatus = concatenate;
        auto value = std::make_shared<double>(0.5);
        bar.ShowStatus(value, true, "Loading");
        EXPECT_EQ(bar.GetText(), concatenate ? "Loading: 50%" : "50%");
        ASSERT_TRUE(bar.isTimerRunning(IPollingStatusBar::kPollTimer));
        *value = 0.6;
        bar.timerCallback(IPollingStatusBar::kPollTimer);
        EXPECT_EQ(bar.GetText(), concatenate ? "Loading: 60%" : "60%");
        // A later status replaces it.
        bar.ShowStatus(value, true, "Saving");
        *value = 0.7;
        bar.timerCallback(IPollingStatusBar::kPollTimer);
        EXPECT_EQ(bar.GetText(), concatenate ? "Saving: 70%" : "70%");
        bar.HideStatus();
    }
}

// A JUCE progress bar as the child while a status shows, a new one for every status.
TEST_F(StatusBarTest, TheStatusBarHostsAJuceProgressBar)
{
    StatusBar bar("Bar");
    bar.setBounds(0, 0, 100, 12);
    bar.SetProgress(0.25);
    ASSERT_TRUE(bar.IsStatusShown());
    juce::ProgressBar* first = bar.GetProgressBar();
    EXPECT_EQ(first->getBounds(), juce::Rectangle<int>(0, 1, 99, 10));
    EXPECT_EQ(first->getParentComponent(), &bar);
    bar.SetProgress(0.5);
    EXPECT_EQ(bar.getNumChildComponents(), 1);
    bar.HideStatus();
    EXPECT_FALSE(bar.IsStatusShown());
    EXPECT_EQ(bar.getNumChildComponents(), 0);
}

TEST_F(StatusBarTest, BindingsAndRequiredAttributes)
{
    // Only a list of exactly two takes the second as the status.
    auto three = MakeBound<StatusBar>(
        "<statusbar><multiple_params param=\"p1\"/><multiple_params param=\"p2\"/><multiple_params "
        "param=\"p3\"/></statusbar>");
    EXPECT_EQ(three->mProgressParamId, 1);
    EXPECT_EQ(three->mStatusParamId, -1);

    const struct
    {
        const char* mElement;
        const char* mMessage;
    } refused[] = {
        {"<progressbar param=\"p2\"/>", "StatusBar first param should be a float (Progress)"},
        {"<progressbar><multiple_params param=\"p1\"/><multiple_params param=\"p3\"/></progressbar>",
         "StatusBar first param should be data (Status)"},
    };
    for (const auto& c : refused)
    {
        try
        {
            MakeBound<ProgressBar>(c.mElement);
            ADD_FAILURE() << c.mElement;
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), c.mMessage);
        }
    }
    for (const char* element : {"<circularstatusbar thickness=\"2\"/>", "<circularstatusbar radius=\"2\"/>"})
    {
        uitest::XmlFragment xml(element);
        try
        {
            delete CircularStatusBar::Create(xml.Node(), "Ring", mContext);
            ADD_FAILURE() << element;
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find("Ring: Attribute ("), std::string::npos) << e.what();
        }
    }
    uitest::XmlFragment ring("<circularstatusbar radius=\"8\" thickness=\"3\" param=\"p1\"/>");
    std::unique_ptr<CircularStatusBar> bound(CircularStatusBar::Create(ring.Node(), "Ring", mContext));
    EXPECT_NE(dynamic_cast<StatusBarControlled<CircularStatusBar>*>(bound.get()), nullptr);
    EXPECT_FLOAT_EQ(bound->mRadius, 8.0f);
    EXPECT_FLOAT_EQ(bound->mThickness, 3.0f);
}
