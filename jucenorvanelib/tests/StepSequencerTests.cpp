// The step sequencer: what its tools write to the step sliders (inside one edit gesture per slider
// and gesture, only on change), Ctrl handing the sliders their own drags, the learn highlight, the
// length and playing step read from the engine, the linked and inactive steps and the playback trail
// where the drawing puts them, and its refusals.
#include "CException.h"
#include "PeerEvents.h"
#include "SequencerTestSupport.h"
#include "ShowWindow.h"
#include "UITestSupport.h"
#include "widgets/keyboards/StepSequencer.h"
#include "widgets/Slider.h"

#include "PeerEvents.h"
#include "ShowWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvane::JuceNorvaneLib::Slider;
using Norvane::JuceNorvaneLib::SSliderAttribute;
using Norvane::JuceNorvaneLib::SStepSequencerAttribute;
using Norvane::JuceNorvaneLib::StepSequencer;
using sequencertest::Gesture;
using sequencertest::kLeft;
using sequencertest::kRight;
using Log = std::vector<std::string>;
using Values = std::vector<float>;

constexpr int32_t kSteps = 8;
constexpr int32_t kLengthId = 1;
constexpr int32_t kPositionId = 2;
constexpr int32_t kFirstLinkId = 10;
constexpr int32_t kFirstAccentId = 20;
constexpr int32_t kFirstStepId = 100;

// Eight step sliders 8 pixels wide every 10 pixels, 100 high, in a sequencer of 80 x 100; every
// step at 0.3, the length at its longest.
class StepSequencerTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    std::unique_ptr<StepSequencer> Make(SStepSequencerAttribute inAttributes = Attributes(), int32_t inSliders = kSteps)
    {
        sequencertest::Params& p = mGenerator.mParams;
        std::vector<int32_t> ids = {kLengthId, kPositionId};
        p.AddValue(kLengthId, "Length", 1.0f, kSteps);
        p.AddValue(kPositionId, "Position", 0.0f, kSteps);
        for (int32_t i = 0; i < kSteps; ++i)
        {
            p.AddValue(kFirstLinkId + i, "Link");
            p.AddValue(kFirstAccentId + i, "Accent");
            p.AddValue(kFirstStepId + i, "Step", 0.3f);
        }
        for (int32_t i = 0; i < kSteps; ++i)
            ids.push_back(kFirstLinkId + i);
        for (int32_t i = 0; i < kSteps; ++i)
            ids.push_back(kFirstAccentId + i);
        auto sequencer = std::make_unique<StepSequencer>("seq", inAttributes, &mGenerator, ids);
        sequencer->setSize(80, 100);
        for (int32_t i = 0; i < inSliders; ++i)
        {
            auto* slider = new Slider("s" + std::to_string(i), SSliderAttribute{}, &mGenerator, kFirstStepId + i);
            slider->setBounds(10 * i, 0, 8, 100);
            slider->mBgColour = juce::Colour(0xff404040u);
            slider->mForegroundColour = juce::Colour(0xff00ff00u);
            slider->mDisableColour = juce::Colour(0xff800080u);
            sequencer->RegisterChild(slider);
        }
        sequencer->UpdateAfterChildrenLoading();
        mGenerator.mParams.TakeLog();
        return sequencer;
    }
    static SStepSequencerAttribute Attributes()
    {
        SStepSequencerAttribute attributes;
        attributes.mMaxStep = kSteps;
        attributes.mMinStep = 1;
        attributes.mCurrentColour = juce::Colour(0xffff0000u);
        attributes.mAxisColour = juce::Colour(0xffff0000u);
        attributes.mAccentColour = juce::Colour(0xff0000ffu);
        attributes.mGradientAlpha = 1.0f;
        return attributes;
    }
    Values StepValues()
    {
        Values values;
        for (int32_t i = 0; i < kSteps; ++i)
            values.push_back(mGenerator.mParams.mParams[kFirstStepId + i].mValue);
        return values;
    }
    // Begins and ends of the log balance per parameter, every begin before its end.
    static ::testing::AssertionResult Balanced(const Log& inLog)
    {
        std::map<std::string, int> open;
        for (const std::string& line : inLog)
        {
            const auto space = line.find(' ');
            const std::string kind = line.substr(0, space);
            const std::string id = line.substr(space + 1, line.find(' ', space + 1) - space - 1);
            if (kind == "begin" && open[id]++ != 0)
                return ::testing::AssertionFailure() << "second begin of " << id;
            if (kind == "end" && --open[id] != 0)
                return ::testing::AssertionFailure() << "end without begin of " << id;
            if (kind == "value" && open[id] != 1)
                return ::testing::AssertionFailure() << "write outside a gesture: " << line;
        }
        for (const auto& [id, count] : open)
            if (count != 0)
                return ::testing::AssertionFailure() << "gesture left open on " << id;
        return ::testing::AssertionSuccess();
    }

    sequencertest::Generator mGenerator;
};

TEST_F(StepSequencerTest, TheToolsWriteTheStepsInsideOneGesturePerSlider)
{
    auto sequencer = Make();
    // The line tool from step 2 at the top to step 6 at the bottom.
    sequencer->SelectTool(StepSequencer::kLine);
    Gesture(*sequencer->GetStepSlider(2), {{4, 0}, {24, 50}, {44, 100}});
    EXPECT_EQ(StepValues(), (Values{0.3f, 0.3f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.3f}));
    const Log log = mGenerator.mParams.TakeLog();
    EXPECT_TRUE(Balanced(log));
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("begin", 0) == 0; }), 5);
    EXPECT_EQ((Log{log.end() - 5, log.end()}), (Log{"end 102", "end 103", "end 104", "end 105", "end 106"}));

    // The right button with the draw tool centres every step the pointer crosses, for one gesture.
    sequencer->SelectTool(StepSequencer::kDraw);
    Gesture(*sequencer->GetStepSlider(0), {{4, 90}, {14, 10}, {24, 30}, {34, 70}, {44, 50}}, kRight);
    EXPECT_EQ(StepValues(), (Values{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.25f, 0.0f, 0.3f}));
    EXPECT_EQ(sequencer->GetCurrentTool(), StepSequencer::kDraw);
    // Step 4 already held 0.5: not written.
    const Log centred = mGenerator.mParams.TakeLog();
    EXPECT_TRUE(Balanced(centred));
    EXPECT_EQ(std::count(centred.begin(), centred.end(), "begin 104"), 0);

    // The draw tool follows the pointer's height.
    Gesture(*sequencer->GetStepSlider(7), {{4, 20}});
    EXPECT_FLOAT_EQ(StepValues()[7], 0.8f);

    // Erase all returns every step to the centre, not to 0.
    sequencer->EraseAll();
    EXPECT_EQ(StepValues(), Values(kSteps, 0.5f));
    EXPECT_TRUE(Balanced(mGenerator.mParams.TakeLog()));
    // Randomize gives every step a value of [0, 1) and closes every gesture it opened.
    sequencer->Randomize();
    for (float value : StepValues())
        EXPECT_TRUE(value >= 0.0f && value < 1.0f) << value;
    const Log randomized = mGenerator.mParams.TakeLog();
    EXPECT_FALSE(randomized.empty());
    EXPECT_TRUE(Balanced(randomized));
}

// The sequencer in a window of its own, the mouse going through the window's peer.
class StepSequencerDisplay : public StepSequencerTest
{
protected:
    void SetUp() override
    {
        StepSequencerTest::SetUp();
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    }
};

TEST_F(StepSequencerDisplay, ADragCutByTheSequencerOrItsParentBeingDisabledClosesItsGestures)
{
    for (const bool parentDisabled : {false, true})
    {
        SCOPED_TRACE(parentDisabled ? "the parent disabled" : "the sequencer disabled");
        auto sequencer = Make();
        testsupport::WindowAround around(*sequencer, {40, 40, 100, 120});
        juce::Component& window = around.Window();
        testsupport::PeerEvents events(*sequencer);
        // The line tool from step 2 across to step 6, then disabled before the release.
        sequencer->SelectTool(StepSequencer::kLine);
        events.Down(*sequencer, {24.0f, 0.0f});
        events.Drag(*sequencer, {44.0f, 50.0f});
        events.Drag(*sequencer, {64.0f, 99.0f});
        (parentDisabled ? static_cast<juce::Component&>(window) : *sequencer).setEnabled(false);
        events.Up(*sequencer, {64.0f, 99.0f});
        const Log log = mGenerator.mParams.TakeLog();
        EXPECT_GT(std::count(log.begin(), log.end(), "begin 104"), 0);
        EXPECT_TRUE(Balanced(log));
        // The next case's widgets are new: the parameters forget these.
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(StepSequencerTest, CtrlLetsTheStepSlidersDragThemselves)
{
    auto sequencer = Make();
    Slider* slider = sequencer->GetStepSlider(3);
    const juce::ModifierKeys ctrl(kLeft | juce::ModifierKeys::ctrlModifier);
    slider->mouseDown(sequencertest::Event(*slider, 4, 50, 4, 50, ctrl));
    EXPECT_EQ(sequencer->GetCurrentTool(), StepSequencer::kDirect);
    EXPECT_TRUE(sequencer->GetStepSlider(0)->IsDirectEdit());
    slider->mouseDrag(sequencertest::Event(*slider, 24, 10, 4, 50, ctrl));
    slider->mouseUp(sequencertest::Event(*slider, 24, 10, 4, 50, ctrl));

    const Values values = StepValues();
    EXPECT_GT(values[3], 0.3f) << "the slider's own drag";
    for (int32_t i : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(i)], 0.3f) << i;
    EXPECT_TRUE(Balanced(mGenerator.mParams.TakeLog()));
    EXPECT_EQ(sequencer->GetCurrentTool(), StepSequencer::kDraw);
    EXPECT_TRUE(slider->LeavesGestureToListener());
}

TEST_F(StepSequencerTest, IgnoresPressesOnAStepShowingItsLearnHighlight)
{
    auto sequencer = Make();
    Slider* slider = sequencer->GetStepSlider(2);
    slider->GetEntries().front().mMidi.mLearnShown = true;
    Gesture(*slider, {{4, 0}, {24, 0}});
    EXPECT_EQ(StepValues(), Values(kSteps, 0.3f));
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
}

TEST_F(StepSequencerTest, LengthAndPlayingStepFollowTheEngine)
{
    auto sequencer = Make();
    // As loaded: the playing step (0) already shows in its colour.
    EXPECT_EQ(sequencer->GetStepSlider(0)->mForegroundColour, juce::Colour(0xffff0000u));
    EXPECT_EQ(sequencer->GetStepSlider(1)->mForegroundColour, juce::Colour(0xff00ff00u));
    struct Case
    {
        float mLength, mPosition;
        int32_t mExpectedLength, mExpectedStep;
    };
    const Case cases[] = {{0.0f, 0.0f, 1, 0}, {1.0f, 0.99f, 8, 7}, {0.5f, 1.0f, 5, 7}, // 4.5 rounds up
                          {4.0f / 7.0f, 0.3f, 5, 2}};
    for (const Case& c : cases)
    {
        mGenerator.mParams.SetFromOutside(kLengthId, c.mLength);
        mGenerator.mParams.SetFromOutside(kPositionId, c.mPosition);
        EXPECT_EQ(sequencer->GetLength(), c.mExpectedLength) << c.mLength;
        EXPECT_EQ(sequencer->GetCurrentStep(), c.mExpectedStep) << c.mPosition;
    }
    // The playing step and the accented ones take their colours.
    mGenerator.mParams.SetFromOutside(kFirstAccentId + 4, 1.0f);
    EXPECT_EQ(sequencer->GetStepSlider(2)->mForegroundColour, juce::Colour(0xffff0000u));
    EXPECT_EQ(sequencer->GetStepSlider(4)->mForegroundColour, juce::Colour(0xff0000ffu));
    EXPECT_EQ(sequencer->GetStepSlider(5)->mForegroundColour, juce::Colour(0xff00ff00u));
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
}

TEST_F(StepSequencerTest, DrawsLinksInactiveStepsAxisAndTrail)
{
    auto sequencer = Make();
    // A linked step reaches the next one; the last step never stretches.
    mGenerator.mParams.SetFromOutside(kFirstLinkId + 2, 1.0f);
    mGenerator.mParams.SetFromOutside(kFirstLinkId + 7, 1.0f);
    EXPECT_EQ(sequencer->GetStepSlider(2)->getWidth(), 10);
    EXPECT_EQ(sequencer->GetStepSlider(1)->getWidth(), 8);
    EXPECT_EQ(sequencer->GetStepSlider(7)->getWidth(), 8);
    mGenerator.mParams.SetFromOutside(kFirstLinkId + 2, 0.0f);
    EXPECT_EQ(sequencer->GetStepSlider(2)->getWidth(), 8);

    auto paint = [&] {
        juce::Image image(juce::Image::ARGB, 80, 100, true);
        juce::Graphics g(image);
        sequencer->PaintForeground(g);
        return image;
    };
    // Length 5 of 8, playing step 2: the trail from the left edge to the end of step 2.
    mGenerator.mParams.SetFromOutside(kLengthId, 4.0f / 7.0f);
    mGenerator.mParams.SetFromOutside(kPositionId, 0.3f);
    juce::Image image = paint();
    const juce::Colour inactive(0xff800080u);
    EXPECT_TRUE(uitest::Near(image.getPixelAt(52, 20), inactive));
    EXPECT_TRUE(uitest::Near(image.getPixelAt(77, 90), inactive));
    EXPECT_FALSE(uitest::Near(image.getPixelAt(45, 20), inactive));
    EXPECT_TRUE(uitest::Near(image.getPixelAt(20, 50), juce::Colour(0xffff0000u))) << "the axis";
    EXPECT_GT(image.getPixelAt(2, 20).getAlpha(), 0) << "the trail reaches the left edge";
    EXPECT_GT(image.getPixelAt(27, 20).getAlpha(), 200) << "the trail is strongest at the playing step";
    EXPECT_EQ(image.getPixelAt(35, 20).getAlpha(), 0) << "nothing right of the playing step";

    // Playing step 6: the trail covers five steps before its end only.
    mGenerator.mParams.SetFromOutside(kPositionId, 0.8f);
    image = paint();
    EXPECT_EQ(image.getPixelAt(2, 20).getAlpha(), 0);
    EXPECT_GT(image.getPixelAt(45, 20).getAlpha(), 0);

    // The background: groups of four steps, the second faded.
    juce::Image background(juce::Image::ARGB, 80, 100, true);
    {
        juce::Graphics g(background);
        sequencer->PaintBackground(g);
    }
    EXPECT_EQ(background.getPixelAt(4, 50).getAlpha(), 255);
    EXPECT_EQ(background.getPixelAt(44, 50).getAlpha(), 153);
    EXPECT_EQ(background.getPixelAt(9, 50).getAlpha(), 0) << "between two sliders";
}

// Before its sliders are loaded (or with fewer than its steps) the sequencer draws and colours only
// the sliders there are: a length of 5 over 4 sliders covers none of them.
TEST_F(StepSequencerTest, ALengthPastTheSlidersThereAreReadsNoFurther)
{
    std::vector<int32_t> ids = {kLengthId, kPositionId};
    for (int32_t i = 0; i < 2 * kSteps; ++i)
        ids.push_back(i < kSteps ? kFirstLinkId + i : kFirstAccentId + i - kSteps);
    mGenerator.mParams.AddValue(kLengthId, "Length", 4.0f / 7.0f, kSteps);
    mGenerator.mParams.AddValue(kPositionId, "Position", 0.9f, kSteps);
    StepSequencer sequencer("seq", Attributes(), &mGenerator, ids);
    sequencer.setSize(80, 100);
    for (int32_t i = 0; i < 4; ++i)
    {
        auto* slider = new Slider("s" + std::to_string(i), SSliderAttribute{}, &mGenerator, kFirstStepId + i);
        slider->setBounds(10 * i, 0, 8, 100);
        sequencer.RegisterChild(slider);
    }
    mGenerator.mParams.SetFromOutside(kLengthId, 4.0f / 7.0f);
    EXPECT_EQ(sequencer.GetLength(), 5);
    juce::Image image(juce::Image::ARGB, 80, 100, true);
    juce::Graphics g(image);
    sequencer.PaintBackground(g);
    sequencer.PaintForeground(g);
    EXPECT_EQ(image.getPixelAt(45, 20).getAlpha(), 0) << "nothing drawn right of the last slider";
}

TEST_F(StepSequencerTest, RefusesTooFewStepsSlidersOrParameters)
{
    struct Case
    {
        int32_t mSteps;
        int32_t mSliders;
        const char* mMessage;
    };
    const Case cases[] = {
        {1, 1, "Invalid number of steps, must be at least 2"},
        {kSteps, kSteps - 1, "Incompatible number of steps and sliders in sequencer"},
        // Links and accents on call for 2 + 2 x S parameters.
        {kSteps + 1, kSteps + 1, "the step sequencer needs 20 parameters, 18 given"},
    };
    for (const Case& c : cases)
    {
        SStepSequencerAttribute attributes = Attributes();
        attributes.mMaxStep = c.mSteps;
        try
        {
            Make(attributes, c.mSliders);
            ADD_FAILURE() << "built: " << c.mMessage;
        }
        catch (const Norvane::CException& inError)
        {
            EXPECT_NE(std::string(inError.what()).find(c.mMessage), std::string::npos) << inError.what();
        }
        mGenerator.mParams.mWidgets.clear();
    }
}

} // namespace
