// The clip light and the peak readout of the level meters: lighting and resets, the reset modes
// (timers checked, never waited for), and the readout's texts.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"
#include "widgets/meters/VuMeterClip.h"
#include "widgets/meters/VuMeterPeakDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

class ClipTest : public ::testing::Test
{
protected:
    ClipTest()
    {
        uitest::EnsureJuceGui();
        mContext.mGenerator = &mGenerator;
        // Parameter 1: the level; parameter 2: the reset mode with four items.
        mGenerator.mParameters[1].mName = "Output Level";
        mGenerator.mParameters[2].mItems = {"200 ms", "Manual", "1.5 s", "3 s"};
    }

    // Sets a parameter as the engine or the host would and tells the widget.
    void Set(DUI::IViewControlled& ioWidget, int32_t inId, float inValue)
    {
        mGenerator.mParameters[inId].mValue = inValue;
        ioWidget.UpdateViewFromModel(inId);
    }
    void SetMode(DUI::IViewControlled& ioWidget, int inIndex) { Set(ioWidget, 2, (static_cast<float>(inIndex) + 0.5f) / 4.0f); }

    std::unique_ptr<VuMeterClip> MakeClip(const std::string& inAttributes = "")
    {
        uitest::XmlFragment xml("<vumeterclip " + inAttributes +
                                "><multiple_params param=\"p1\" title=\"Peak\"/><multiple_params param=\"p2\" title=\"Reset Mode\"/>"
                                "</vumeterclip>");
        return std::unique_ptr<VuMeterClip>(VuMeterClip::Create(xml.Node(), "Clip", mContext));
    }
    std::unique_ptr<VuMeterPeakDisplay> MakeReadout(const std::string& inElement)
    {
        uitest::XmlFragment xml(inElement);
        auto readout = std::unique_ptr<VuMeterPeakDisplay>(VuMeterPeakDisplay::Create(xml.Node(), "Peak", mContext));
        readout->setBounds(0, 0, 60, 20);
        return readout;
    }

    boundtest::Generator mGenerator;
    DUI::UIBuilderContext mContext = boundtest::MakeContext();
};

} // namespace

// The same "Reset Mode" index means different things to the light and to the readout.
TEST_F(ClipTest, TheResetModesOfTheLightAndTheReadout)
{
    auto clip = MakeClip();
    auto readout = MakeReadout("<vumeterpeak param=\"p2\"><multiple_params param=\"p1\"/></vumeterpeak>");
    ASSERT_EQ(readout->mResetModeParamId, 2);
    const struct
    {
        int mIndex;
        bool mClipAutomatic;
        int32_t mClipTime;
        bool mReadoutAutomatic;
        int32_t mReadoutTime;
    } cases[] = {{2, true, 1500, true, 1500}, {3, true, 3000, true, 3000}, {1, false, 0, false, 3000},
                 {0, true, 200, false, 0}};
    for (const auto& c : cases)
    {
        SetMode(*clip, c.mIndex);
        SetMode(*readout, c.mIndex);
        EXPECT_EQ(clip->mAutomaticReset, c.mClipAutomatic) << c.mIndex;
        EXPECT_EQ(clip->mResetTime, c.mClipTime) << c.mIndex;
        EXPECT_EQ(readout->mAutomaticRefresh, c.mReadoutAutomatic) << c.mIndex;
        EXPECT_EQ(readout->mResetTime, c.mReadoutTime) << c.mIndex;
    }
}

// Lit at 0.999; a drop starts the reset once; the reset (the timer's tick) or a click puts it out;
// a new clip stops a pending reset; a mode change while lit restarts the countdown.
TEST_F(ClipTest, TheLightClipsAndResets)
{
    auto clip = MakeClip("reset-time=\"500\"");
    EXPECT_TRUE(clip->mAutomaticReset);
    EXPECT_EQ(clip->mResetTime, 500);
    clip->stopTimer();
    EXPECT_EQ(clip->mPeakParamId, 1);
    Set(*clip, 1, 0.998f);
    EXPECT_FALSE(clip->mLit);
    EXPECT_FALSE(clip->isTimerRunning()) << "nothing to reset";
    Set(*clip, 1, 0.999f);
    EXPECT_TRUE(clip->mLit);
    EXPECT_TRUE(clip->GetToggleState());
    Set(*clip, 1, 0.5f);
    ASSERT_TRUE(clip->isTimerRunning());
    EXPECT_EQ(clip->getTimerInterval(), 500);
    Set(*clip, 1, 1.0f);
    EXPECT_FALSE(clip->isTimerRunning()) << "a new clip stops the pending reset";
    Set(*clip, 1, 0.5f);
    clip->timerCallback();
    EXPECT_FALSE(clip->mLit);
    EXPECT_FALSE(clip->GetToggleState());
    EXPECT_FALSE(clip->isTimerRunning());

    Set(*clip, 1, 1.0f);
    SetMode(*clip, 3);
    EXPECT_EQ(clip->getTimerInterval(), 3000) << "the countdown restarts with the new time";
    SetMode(*clip, 1);
    EXPECT_FALSE(clip->isTimerRunning()) << "manual";
    Set(*clip, 1, 0.2f);
    EXPECT_TRUE(clip->mLit) << "manual: stays lit";
    clip->setBounds(0, 0, 20, 20);
    clip->mouseDown(uitest::EventAt(*clip, 5, 5));
    clip->mouseUp(uitest::EventAt(*clip, 5, 5));
    EXPECT_FALSE(clip->mLit);
    EXPECT_FALSE(clip->GetToggleState()) << "the click puts it out and the release does not toggle it back";
}

TEST_F(ClipTest, ReadoutTexts)
{
    const struct
    {
        float mValue;
        bool mDb;
        const char* mText;
    } cases[] = {{0.0f, true, "-inf"},
                 {std::numeric_limits<float>::quiet_NaN(), true, "-inf"},
                 {1.0f, true, "CLIP"},
                 {0.5f, true, "-6.0 dB\n"},
                 {0.5f, false, "-6.0\n"},
                 {0.9995f, true, "-0.0 dB\n"},
                 {0.1f, true, "-20.0 dB\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(VuMeterPeakDisplay::TextOf(c.mValue, c.mDb), c.mText) << c.mValue;
}

// Without a reset-mode parameter the text changes only on clipping and on a double click; with an
// automatic refresh the refresh timer takes the largest level once it fires.
TEST_F(ClipTest, TheReadoutChangesOnClipsRefreshesAndDoubleClicks)
{
    mGenerator.mParameters[3].mValue = 0.0f;
    auto readout = MakeReadout("<vumeterpeak display-dB=\"1\"><multiple_params param=\"p1\"/><multiple_params param=\"p3\"/></vumeterpeak>");
    EXPECT_EQ(readout->GetText(), "-inf");
    EXPECT_EQ(readout->mResetModeParamId, -1);
    Set(*readout, 1, 0.5f);
    EXPECT_EQ(readout->GetText(), "-inf") << "below 0.999 the text stays";
    Set(*readout, 1, 1.0f);
    EXPECT_EQ(readout->GetText(), "CLIP");
    Set(*readout, 1, 0.5f);
    EXPECT_FALSE(readout->isTimerRunning());
    EXPECT_EQ(readout->GetText(), "CLIP");
    mGenerator.mParameters[3].mValue = 0.25f;
    readout->mouseDoubleClick(uitest::EventAt(*readout, 5, 5, {}, 2));
    EXPECT_EQ(readout->GetText(), "-6.0 dB\n") << "the largest of the levels";

    auto timed = MakeReadout("<vumeterpeak param=\"p2\" reset-time=\"750ms\"><multiple_params param=\"p1\"/></vumeterpeak>");
    EXPECT_EQ(timed->mResetTime, 750);
    SetMode(*timed, 2);
    Set(*timed, 1, 1.0f);
    EXPECT_EQ(timed->GetText(), "CLIP");
    Set(*timed, 1, 0.1f);
    ASSERT_TRUE(timed->isTimerRunning());
    EXPECT_EQ(timed->getTimerInterval(), 1500);
    timed->timerCallback();
    EXPECT_EQ(timed->GetText(), "-20.0 dB\n");
    EXPECT_FALSE(timed->isTimerRunning());
}
