// The knob mover: copies of sliders turn towards their real values (or back to the centre) and
// copies of components fade, frame by frame on its timer, while the sources never change; its
// element's checks.
#include "CException.h"
#include "GUIActions/KnobMover.h"
#include "KnobTestSupport.h"
#include "UITestSupport.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using ui::KnobMover;

namespace {

// Holds a mover over one knob whose real value is 0.9 and one plain component, with the overlay
// that is shown and hidden around the animation. Tests start it with ApplyMove and then call
// timerCallback themselves, so every frame is exact and no real time has to pass.
struct Stage
{
    explicit Stage(const std::string& inType, int inSteps = 10, int inTime = 500)
    {
        uitest::EnsureJuceGui();
        // The generator runs this while it makes a controller, so it has to be set before the
        // slider is built. A value of 0.9 keeps the real position well away from the centre at
        // 0.5, so a turn can be seen.
        mGenerator.mSetUp = [](knobtest::KnobController& ioController) { ioController.mValue = 0.9f; };
        mSlider = std::make_unique<ui::Slider>("Knob", ui::SSliderAttribute{}, &mGenerator, 1);
        mSlider->setBounds(10, 10, 40, 40);
        mPanel.setBounds(60, 10, 40, 40);
        mOverlay.setBounds(0, 0, 200, 100);
        mContext.mComponents["Knob"] = mSlider.get();
        mContext.mComponents["Panel"] = &mPanel;
        mContext.mComponents["Label"] = &mPanel;
        const std::string xml = "<knob-mover time-ms=\"" + std::to_string(inTime) + "\" nb-step=\"" +
                                std::to_string(inSteps) + "\" type=\"" + inType +
                                "\"><knob title=\"Knob\"/><smartcomponent title=\"Panel\"/></knob-mover>";
        uitest::XmlFragment fragment(xml);
        mMover = std::make_unique<KnobMover>("mover", &mOverlay, KnobMover::GetKnobMoverAttribute(fragment.Node(), mContext));
        // The child elements name their sources by title, so the component map has to be filled
        // before this call.
        mMover->GetComponents(fragment.Node(), mContext);
        DUI::SignalConnector(mMover.get(), &mRecorder).Connect("AnimationEnded", "AnimationEnded");
        DUI::SignalConnector(mMover.get(), &mRecorder).Connect("AnimationLastStep", "AnimationLastStep");
    }
    // Needs at least one copied slider, since front() on an empty list is undefined. The list is
    // empty once the overlay has been reported as deleted.
    ui::FakeSlider& Fake() { return *mMover->GetFakeSliders().front(); }
    ui::FakeComponent& Faded() { return *mMover->GetFakeComponents().front(); }

    knobtest::KnobGenerator mGenerator;
    std::unique_ptr<ui::Slider> mSlider;
    DUI::SmartComponent mPanel{"Panel"};
    DUI::SmartComponent mOverlay{"Overlay"};
    DUI::UIBuilderContext mContext;
    // Declared after the slider, the panel, the overlay and the context, so it is destroyed before
    // them.
    std::unique_ptr<KnobMover> mMover;
    uitest::SignalRecorder mRecorder{{"AnimationEnded", "AnimationLastStep"}, {}};
};

// Runs both reading stages, attributes then children, and returns the message of whichever throws
// first. An exception other than CException is not caught and fails the calling test.
std::string MoverError(const std::string& inXml)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    DUI::SmartComponent button("Button");
    context.mComponents["Button"] = &button;
    DUI::SmartComponent overlay("Overlay");
    try
    {
        uitest::XmlFragment fragment(inXml);
        KnobMover mover("mover", &overlay, KnobMover::GetKnobMoverAttribute(fragment.Node(), context));
        mover.GetComponents(fragment.Node(), context);
    }
    catch (const Norvane::CException& inError)
    {
        const std::string text = inError.what();
        // Without a "(" in the text, rfind gives npos and the whole message is kept.
        return text.substr(0, text.rfind("(")); // without the thrower's location
    }
    return "no error";
}

} // namespace

TEST(KnobMover, AShowTurnsTheCopyFromTheCentreTowardsTheRealValueThenHides)
{
    Stage stage("show");
    EXPECT_FALSE(stage.mOverlay.isVisible());
    EXPECT_EQ(stage.Fake().getBounds(), stage.mSlider->getBounds());
    EXPECT_EQ(stage.Fake().getName(), "Fake Knob");
    stage.mMover->ApplyMove();
    EXPECT_TRUE(stage.mOverlay.isVisible());
    // 500 ms over 10 steps gives one tick each 50 ms.
    EXPECT_EQ(stage.mMover->getTimerInterval(), 50);
    EXPECT_FLOAT_EQ(stage.Fake().mValue, 0.5f);
    EXPECT_EQ(stage.Faded().getAlpha(), 0.0f);
    // Each tick adds a tenth of the way, (0.9 - 0.5) / 10 = 0.04, so the ninth leaves the copy at
    // 0.86.
    for (int tick = 1; tick <= 9; ++tick)
    {
        stage.mMover->timerCallback();
        EXPECT_NEAR(stage.Fake().mValue, 0.5f + 0.04f * tick, 1e-5f) << tick;
    }
    // The last-step signal comes one tick before the end, while the overlay is still visible, so a
    // listener can act before the copies disappear.
    EXPECT_EQ(stage.mRecorder.mEvents, (std::vector<std::string>{"AnimationLastStep"}));
    EXPECT_TRUE(stage.mOverlay.isVisible());
    // The tenth tick closes the run: it hides the overlay, stops the timer and puts the step
    // counter back to 0.
    stage.mMover->timerCallback();
    EXPECT_EQ(stage.mRecorder.mEvents, (std::vector<std::string>{"AnimationLastStep", "AnimationEnded"}));
    EXPECT_FALSE(stage.mOverlay.isVisible());
    EXPECT_FALSE(stage.mMover->isTimerRunning());
    EXPECT_EQ(stage.mMover->GetStepCounter(), 0);
    // The source was never written.
    EXPECT_TRUE(stage.mGenerator.mLast->mWrites.empty());
    EXPECT_FLOAT_EQ(stage.mGenerator.mLast->mValue, 0.9f);
}

TEST(KnobMover, AHideFadesTheCopiedComponentsOutAndTurnsTheKnobsBack)
{
    Stage stage("hide", 4, 100);
    stage.mMover->ApplyMove();
    // A hide begins at the real value with the component opaque, the reverse of a show, which
    // begins at 0.5 and alpha 0.
    EXPECT_FLOAT_EQ(stage.Fake().mValue, 0.9f);
    EXPECT_EQ(stage.Faded().getAlpha(), 1.0f);
    stage.mMover->timerCallback();
    EXPECT_FLOAT_EQ(stage.Faded().getAlpha(), 1.0f) << "progress 0, reversed";
    stage.mMover->timerCallback();
    // The second tick is at progress 1/4, so alpha is 1 - 0.25 = 0.75. JUCE stores alpha in eight
    // bits, which is why the tolerance is wider than for the knob's value.
    EXPECT_NEAR(stage.Faded().getAlpha(), 0.75f, 0.01f);
    EXPECT_LT(stage.Fake().mValue, 0.9f);
    // Stopping freezes the overlay where it is.
    stage.mMover->timerCallback();
    DUI::SignalSlotEntry stop;
    ASSERT_TRUE(stage.mMover->GetSlot("StopAnimation", stop));
    // The cast has to name the exact stored type, std::function<void()>; another signature would
    // throw bad_any_cast. Only three of the four ticks have run, so the timer stops because of
    // this call and not because the run ended.
    boost::any_cast<std::function<void()>>(stop.mValue)();
    EXPECT_FALSE(stage.mMover->isTimerRunning());
    EXPECT_TRUE(stage.mOverlay.isVisible());
}

TEST(KnobMover, TheElementIsChecked)
{
    // MoverError registers just "Button", a plain component. It is therefore refused as a knob but
    // accepted as a smartcomponent, while "None" is not found at all.
    const struct
    {
        const char* mXml;
        const char* mError;
    } cases[] = {
        {R"(<k time-ms="10" nb-step="2" type="spin"/>)", "Invalid type for knob mover: valid types are 'show' and 'hide'."},
        {R"(<k nb-step="2" type="show"/>)", "Attribute (time-ms) required not defined"},
        {R"(<k time-ms="10" nb-step="0" type="show"/>)", "Invalid nb-step for knob mover: at least 1 step is needed."},
        {R"(<k time-ms="10" nb-step="2" type="show"><knob title="Button"/></k>)",
         "The child component Button is not a slider."},
        {R"(<k time-ms="10" nb-step="2" type="show"><knob title="None"/></k>)",
         "The child component None has not been found."},
        {R"(<k time-ms="10" nb-step="2" type="show"><other/></k>)", "[Fake Animator] Unknown node other"},
        {R"(<k time-ms="10" nb-step="2" type="show"><smartcomponent title="Button"/></k>)", "no error"},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(MoverError(entry.mXml), entry.mError) << entry.mXml;
}

TEST(KnobMover, ADestroyedOverlayStopsItForGood)
{
    auto stage = std::make_unique<Stage>("show");
    stage->mMover->ApplyMove();
    // Calls the deletion callback directly while the overlay still exists, so the reaction to it
    // is tested alone.
    stage->mMover->onSmartComponentDeleted(&stage->mOverlay);
    EXPECT_FALSE(stage->mMover->isTimerRunning());
    EXPECT_TRUE(stage->mMover->GetFakeSliders().empty());
    // A later start must be a no-op, as there is no overlay left to animate on.
    stage->mMover->ApplyMove();
    EXPECT_FALSE(stage->mMover->isTimerRunning());
}
