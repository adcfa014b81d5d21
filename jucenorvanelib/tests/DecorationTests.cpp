/*
 * Checks a spinner turned by a timer, a shadow and a glow that follow the geometry and state of a
 * child, and a blur drawn in OpenGL from a snapshot of its children. The widgets are made by their
 * constructors or from XML fragments; the shadow and glow tests then register a child and call
 * UpdateAfterChildrenLoading before they read the geometry or probe painted pixels. Timer steps
 * and blur steps are called by hand, so these tests need no running message loop. The last test
 * does need one, and a display: a render thread draws and counts a frame while the message thread
 * waits for that count.
 */
#include "CException.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "NLookAndFeel.h"
#include "UITestSupport.h"
#include "widgets/BlurableComponent.h"
#include "widgets/Button.h"
#include "widgets/Glower.h"
#include "widgets/Shadower.h"
#include "widgets/Spinner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

#include <dlfcn.h>

using Norvane::CException;
using Norvane::JuceNorvaneLib::BlurableComponent;
using Norvane::JuceNorvaneLib::Button;
using Norvane::JuceNorvaneLib::Glower;
using Norvane::JuceNorvaneLib::IToggleStateSource;
using Norvane::JuceNorvaneLib::NLookAndFeel;
using Norvane::JuceNorvaneLib::Shadower;
using Norvane::JuceNorvaneLib::Spinner;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;
using Norvane::JuceNorvaneLib::DeclarativeUI::ViewRenderState;

namespace {

// The slot must hold exactly a std::function<void(int)>, or any_cast throws. A missing slot fails
// the test but returns only from this helper, so the caller's next lines still run.
void CallIntSlot(SmartComponent& inComponent, const std::string& inName, int inValue)
{
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    ASSERT_TRUE(inComponent.GetSlot(inName, entry)) << inName;
    boost::any_cast<std::function<void(int)>>(entry.mValue)(inValue);
}

// The XML fragment lives only for this call, while the widget made from it passes to the caller in
// the unique_ptr.
template <class T>
std::unique_ptr<T> Create(const std::string& inXml, UIBuilderContext& ioContext)
{
    uitest::XmlFragment node(inXml);
    return std::unique_ptr<T>(T::Create(node.Node(), "deco", ioContext));
}

// Returns the message of the CException that creation throws. Another type of exception escapes
// and fails the test, and the text for a creation that succeeds matches none of the expected
// beginnings.
template <class T>
std::string CreateFailure(const std::string& inXml)
{
    UIBuilderContext context;
    // 1e39 fits a double but lies above the largest float, about 3.4e38, so it can be parsed and
    // then fails the range check.
    context.mNumericConstants["HUGE"] = 1e39;
    try
    {
        Create<T>(inXml, context);
    }
    catch (const CException& e)
    {
        return e.what();
    }
    return "no failure";
}

// A smart component that reports a toggle state, as toggle buttons do.
struct ToggleChild : SmartComponent, IToggleStateSource
{
    ToggleChild() : SmartComponent("button") {}
    bool GetToggleState() const override { return mOn; }
    // Setting this tells nobody: a test must call onSmartComponentToggled itself, as a real button
    // would through its listeners.
    bool mOn = false;
};

} // namespace

TEST(Decorations, TheCreatorsReadTheirAttributesAndRefuseMissingOrHugeOnes)
{
    uitest::EnsureJuceGui();
    UIBuilderContext context;
    context.mNumericConstants["TURN"] = 2.0;
    auto spinner = Create<Spinner>(R"(<spinner period="TURN" spinning="0"/>)", context);
    // A period of 2 gives steps of pi/50, so a full turn of 2 pi takes 100 steps.
    EXPECT_FLOAT_EQ(spinner->GetAngleStep(), juce::MathConstants<float>::pi / 50.0f);
    EXPECT_FALSE(spinner->IsSpinning());
    // Attributes are evaluated as expressions over the context's constants: 3 * TURN is 3 * 2 = 6.
    // The colour has its alpha in the first byte, 0x80.
    auto glower = Create<Glower>(R"(<glower glow-thickness="3 * TURN" glow-color="0x80ff0000"/>)", context);
    EXPECT_EQ(glower->GetGlowThickness(), 6.0f);
    EXPECT_EQ(glower->GetGlowColour().getARGB(), 0x80ff0000u);

    const struct
    {
        std::string failure;
        const char* expected;
    } cases[] = {
        {CreateFailure<Spinner>("<spinner/>"), "Attribute (period) required not defined"},
        {CreateFailure<Glower>(R"(<glower glow-color="red"/>)"), "Attribute (glow-thickness) required not defined"},
        {CreateFailure<Glower>(R"(<glower glow-thickness="1"/>)"), "Attribute (glow-color) required not defined"},
        {CreateFailure<Glower>(R"(<glower glow-thickness="HUGE" glow-color="red"/>)"),
         ": attribute glow-thickness too big: 999999999999999939709166371603178586112.000000 (max "
         "340282346638528859811704183484516925440.000000)"},
        {CreateFailure<Shadower>(R"(<shadower radius="HUGE"/>)"), "attribute radius too big: "},
    };
    // Searching backwards from position 0 can match only at the start, so each expected text is a
    // prefix, and the shadow's may stop before the number. The long number in the glow's message
    // is the double nearest to 1e39, written out in full.
    for (const auto& c : cases)
        EXPECT_EQ(c.failure.rfind(c.expected, 0), 0u) << c.failure;
}

TEST(Decorations, TheSpinnerTurnsWhileVisibleAndStopsUpright)
{
    uitest::EnsureJuceGui();
    Spinner spinner("spinner", 2.0);
    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isTimerRunning());
    for (int tick = 0; tick < 150; ++tick)
        spinner.Step();
    // 150 ticks of pi/50 make one and a half turns: half a turn remains.
    EXPECT_NEAR(spinner.mTextRotation, juce::MathConstants<float>::pi, 1e-3);
    // The timer needs both conditions, visible and spinning. Hiding stops it, showing starts it
    // again, and the slot stops it while the spinner is still shown, also putting the angle back
    // to 0.
    spinner.setVisible(false);
    EXPECT_FALSE(spinner.isTimerRunning());
    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isTimerRunning());
    CallIntSlot(spinner, "SetSpinning", 0);
    EXPECT_FALSE(spinner.isTimerRunning());
    EXPECT_EQ(spinner.mTextRotation, 0.0f);
    EXPECT_EQ(spinner.mTextRotateStyle, 0);
    CallIntSlot(spinner, "SetSpinning", 1);
    EXPECT_TRUE(spinner.isTimerRunning());
}

TEST(Decorations, ASpinnerOfNoOrAnExtremePeriodKeepsAFiniteAngle)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        double mPeriod;
        bool mTurns;
    };
    // Zero of either sign, NaN and infinity give no turning at all. With 1e-300 the step computed
    // from the period would be far too large for a float, so it has to be limited to stay finite.
    // A negative period is allowed and turns as well.
    for (const Case& c : {Case{0.0, false}, Case{-0.0, false}, Case{std::nan(""), false},
                          Case{std::numeric_limits<double>::infinity(), false}, Case{1e-300, true},
                          Case{-1e-300, true}, Case{-2.0, true}})
    {
        Spinner spinner("spinner", c.mPeriod);
        for (int tick = 0; tick < 3; ++tick)
            spinner.Step();
        EXPECT_TRUE(std::isfinite(spinner.GetAngleStep())) << c.mPeriod;
        EXPECT_TRUE(std::isfinite(spinner.mTextRotation)) << c.mPeriod;
        // The bound is on the absolute value because a negative period may turn the angle below
        // zero.
        EXPECT_LE(std::abs(spinner.mTextRotation), juce::MathConstants<float>::twoPi) << c.mPeriod;
        if (!c.mTurns)
            EXPECT_EQ(spinner.mTextRotation, 0.0f) << c.mPeriod;
    }
}

TEST(Decorations, TheShadowScalesWithTheHeightAndFollowsAToggleChild)
{
    uitest::EnsureJuceGui();
    UIBuilderContext context;
    auto shadower = Create<Shadower>("<shadower/>", context);
    shadower->setSize(100, 100);
    // With no child registered there is nothing to cast a shadow, and the update throws. The next
    // lines therefore start from a new shadower.
    EXPECT_THROW(shadower->UpdateAfterChildrenLoading(), CException);

    shadower = Create<Shadower>("<shadower/>", context);
    shadower->setSize(100, 100);
    auto* child = new ToggleChild;
    child->setBounds(10, 10, 60, 60);
    shadower->RegisterChild(child);
    shadower->UpdateAfterChildrenLoading();
    // At height 100 the default radius is 4 and the offset 2; at height 200 both double, with no
    // second call of UpdateAfterChildrenLoading. The alpha 0x66 is 102, which is 0.4 * 255.
    juce::DropShadow shadow = shadower->GetShadow();
    EXPECT_EQ(shadow.radius, 4);
    EXPECT_EQ(shadow.offset, juce::Point<int>(2, 2));
    EXPECT_EQ(shadow.colour.getARGB(), 0x66000000u);
    shadower->setSize(200, 200);
    shadow = shadower->GetShadow();
    EXPECT_EQ(shadow.radius, 8);
    EXPECT_EQ(shadow.offset, juce::Point<int>(4, 4));

    // Values outside 0 to 1 are clamped before scaling, so 1.5 gives 255 and -1 gives 0 instead of
    // wrapping round in a byte.
    for (const auto& [alpha, byte] : {std::pair<float, int>{1.5f, 255}, {0.0f, 0}, {-1.0f, 0}, {0.4f, 102}})
        EXPECT_EQ(Shadower::AlphaByte(alpha), byte) << alpha;

    // What the button tells its listeners when its state changes.
    child->mOn = true;
    // The state is changed before the call because the shadower reads it from the child at that
    // moment: on hides the shadow, off shows it.
    shadower->onSmartComponentToggled(child);
    EXPECT_FALSE(shadower->IsShadowVisible());
    child->mOn = false;
    shadower->onSmartComponentToggled(child);
    EXPECT_TRUE(shadower->IsShadowVisible());

    // The shadow is drawn below and right of the child.
    shadower->setSize(100, 100);
    // The child spans x 10 to 70. With radius 4 and offset 2 the shadow reaches a few pixels past
    // the right edge, so 72 is tinted, but on the left it starts no further out than about 10 + 2
    // - 4 = 8, so 5 stays clear.
    EXPECT_GT(uitest::Probe(*shadower, 72, 40).getAlpha(), 0);
    EXPECT_EQ(uitest::Probe(*shadower, 5, 40).getAlpha(), 0);
}

// Around the product's own toggle button the shadow follows the button's state as the button
// changes it (a click, a slot): a button already on when the GUI is built keeps its shadow until
// its state next changes; a pressed-in button casts none.
TEST(Decorations, TheShadowFollowsTheStateOfItsButton)
{
    uitest::EnsureJuceGui();
    UIBuilderContext context;
    auto shadower = Create<Shadower>("<shadower/>", context);
    shadower->setSize(100, 100);
    auto* button = new Button("button", true);
    button->setBounds(10, 10, 60, 60);
    // Switched on before it is registered, so the shadower hears of no change and the shadow
    // stays.
    button->SetToggleState(true);
    shadower->RegisterChild(button);
    shadower->UpdateAfterChildrenLoading();
    EXPECT_TRUE(shadower->IsShadowVisible());

    struct Step
    {
        bool mOn;
        bool mShadow;
    };
    // The repeated true checks that setting the same state again leaves the shadow hidden. The
    // probe at x 72, just past the button's edge at 70, shows that the painting agrees with the
    // flag.
    for (const Step& step : {Step{false, true}, Step{true, false}, Step{true, false}, Step{false, true}})
    {
        button->SetToggleState(step.mOn);
        EXPECT_EQ(shadower->IsShadowVisible(), step.mShadow) << step.mOn;
        EXPECT_EQ(uitest::Probe(*shadower, 72, 40).getAlpha() > 0, step.mShadow) << step.mOn;
    }
}

TEST(Decorations, TheGlowFollowsTheChildsRoundedCorners)
{
    uitest::EnsureJuceGui();
    // The look and feel is a shared instance: dropping it here and at the end keeps state from
    // passing between this test and the others.
    NLookAndFeel::DestroyInstance();
    Glower glower("glower", 10.0f, juce::Colours::white);
    glower.setSize(100, 100);
    auto* child = new SmartComponent("child");
    child->setBounds(20, 20, 60, 60);
    glower.RegisterChild(child);
    glower.UpdateAfterChildrenLoading();
    // The constructor takes the thickness in pixels, and once the children are loaded it is held
    // relative to the component's size: 10 of 100 gives 0.1.
    EXPECT_FLOAT_EQ(glower.GetGlowThickness(), 0.1f);

    // Each probed point lies half a pixel inside a corner of the child, which spans 20 to 80. A
    // square corner contains it; with radius 10 it is about 13.4 from the arc's centre and so
    // falls outside.
    auto cornerIsRound = [&](float inX, float inY) { return !glower.GetGlowPath().contains(inX, inY); };
    EXPECT_FALSE(cornerIsRound(20.5f, 20.5f)) << "mask 0 gives a plain rectangle";
    // The mask is not one bit for each corner: 5 has two bits set and rounds three corners.
    child->mCornerFlags = 5;
    child->mCornerSize = 10.0f;
    EXPECT_TRUE(cornerIsRound(20.5f, 20.5f)) << "top left";
    EXPECT_TRUE(cornerIsRound(79.5f, 20.5f)) << "top right";
    EXPECT_TRUE(cornerIsRound(20.5f, 79.5f)) << "bottom left";
    EXPECT_FALSE(cornerIsRound(79.5f, 79.5f)) << "bottom right stays square";

    // Painted: the outline in the colour, the faint glow outside.
    child->mCornerFlags = 0;
    EXPECT_GT(uitest::Probe(glower, 50, 20).getAlpha(), 120);
    const int glow = uitest::Probe(glower, 50, 16).getAlpha();
    EXPECT_GT(glow, 0);
    EXPECT_LT(glow, 60);

    // A glow 10 pixels wide reaches 5 pixels out of the outline, each of its four strokes adding
    // its share of the colour's alpha (2, 4, 6 and 10 %) where it reaches: rows above the child's
    // top edge (y 20), from the outermost inwards.
    const std::pair<int, int> rows[] = {{14, 0}, {15, 5}, {16, 15}, {17, 29}, {18, 51}};
    // The shares build up by alpha blending: row 15 has 2 % of 255, about 5; row 16 adds 4 % of
    // the remaining 250, giving 15; row 17 adds 6 % of 240, giving 29; row 18 adds 10 % of 226,
    // giving about 52. The tolerance of 2 takes up the rounding.
    for (const auto& [y, alpha] : rows)
        EXPECT_NEAR(uitest::Probe(glower, 50, y).getAlpha(), alpha, 2) << "row " << y;
    NLookAndFeel::DestroyInstance();
}

TEST(Decorations, TheBlurFollowsItsOwnersSteps)
{
    uitest::EnsureJuceGui();
    BlurableComponent blur("blur");
    blur.setSize(200, 100);
    auto* child = new SmartComponent("child");
    child->setBounds(0, 0, 200, 100);
    blur.RegisterChild(child);
    // Switched on first, so that the test can see the blur turn mouse clicks off and EndBlur turn
    // them on again.
    blur.setInterceptsMouseClicks(true, true);

    blur.StepBlur(true, 2.0f);
    EXPECT_EQ(blur.GetBlurDirection(), BlurableComponent::kHorizontal);
    EXPECT_FLOAT_EQ(blur.GetBlurSize(), 16.0f);
    EXPECT_TRUE(blur.IsSnapshotNeeded());
    EXPECT_TRUE(blur.IsRedrawRequested());
    bool clicks = true;
    bool childClicks = true;
    blur.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_FALSE(clicks || childClicks);

    // Once the snapshot is taken the child is hidden, since the blurred picture stands in for it
    // until EndBlur shows it again.
    blur.RefreshSnapshots();
    EXPECT_FALSE(blur.IsSnapshotNeeded());
    EXPECT_TRUE(blur.GetSnapshot().isValid());
    EXPECT_FALSE(child->isVisible());

    blur.StepBlur(true, 2.0f);
    EXPECT_FALSE(blur.IsRedrawRequested()) << "nothing changed";
    blur.StepBlur(false, 1.0f);
    EXPECT_TRUE(blur.IsRedrawRequested());
    EXPECT_FLOAT_EQ(blur.GetBlurSize(), 4.0f);

    blur.EndBlur();
    EXPECT_EQ(blur.GetBlurDirection(), BlurableComponent::kNone);
    EXPECT_TRUE(child->isVisible());
    blur.getInterceptsMouseClicks(clicks, childClicks);
    EXPECT_TRUE(clicks && childClicks);

    // Each entry is the size for one drawing pass: direction 1 needs one pass, direction 3 needs
    // two with the smaller size first, and direction 0 needs none.
    EXPECT_EQ(BlurableComponent::PassBlurSizes(1, 6.0f), std::vector<float>({7.0f}));
    EXPECT_EQ(BlurableComponent::PassBlurSizes(3, 6.0f), std::vector<float>({4.0f, 7.0f}));
    EXPECT_TRUE(BlurableComponent::PassBlurSizes(0, 6.0f).empty());

    // Without OpenGL nothing is drawn for the blur (and nothing fails).
    blur.SetBlur(BlurableComponent::kBoth, 5.0f);
    EXPECT_NO_THROW(blur.RenderOpenGLContent());
    // A generation of 0 means that no OpenGL objects were made.
    EXPECT_EQ(blur.GetGLObjectGeneration(), 0);
}

namespace {

// Left half red, right half blue.
struct Halves : juce::Component
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::blue);
        g.setColour(juce::Colours::red);
        g.fillRect(0, 0, getWidth() / 2, getHeight());
    }
};

// Draws the blur of each direction in turn and reads back the middle row.
struct BlurRenderer : juce::OpenGLRenderer
{
    explicit BlurRenderer(BlurableComponent& inBlur) : mBlur(inBlur) {}
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        using namespace juce::gl;
        // Repainting is continuous, so this keeps the rows of the first frame until the test sets
        // the counter back for the next round.
        if (mFrames > 0)
            return;
        const int width = mBlur.getWidth();
        for (int direction = 1; direction <= 3; ++direction)
        {
            mBlur.SetBlur(direction, 8.0f);
            glViewport(0, 0, width, mBlur.getHeight());
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            mBlur.RenderOpenGLContent();
            mRows[direction].resize(static_cast<size_t>(width) * 4);
            // Rows are packed without padding, to fit the buffer of exactly width * 4 bytes.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, mBlur.getHeight() / 2, width, 1, GL_RGBA, GL_UNSIGNED_BYTE, mRows[direction].data());
        }
        // Counted last, so a waiting thread that sees a frame knows that all three rows are
        // filled.
        ++mFrames;
    }
    // Called while the context is still active, the last moment at which its OpenGL objects can be
    // released.
    void openGLContextClosing() override { mBlur.OpenGLContextClosing(); }

    // Red and blue of a pixel of the row of a direction.
    std::pair<int, int> RedBlue(int inDirection, int inX) const
    {
        const auto& row = mRows[inDirection];
        return {row[static_cast<size_t>(inX) * 4], row[static_cast<size_t>(inX) * 4 + 2]};
    }

    BlurableComponent& mBlur;
    // Atomic because the render thread counts while the message thread polls.
    std::atomic<int> mFrames{0};
    // Indexed directly by direction 1 to 3, so row 0 stays empty.
    std::vector<unsigned char> mRows[4];
};

} // namespace


// Run under Xvfb with Mesa: the blur's OpenGL objects belong to one context and are made again in
// the next one, where the blur still draws.
TEST(BlurDisplay, TheBlurIsMadeAgainInANewOpenGLContext)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    juce::Component host;
    uitest::ShowOnDesktop(host, 64, 32);
    BlurableComponent blur("blur");
    blur.setBounds(host.getLocalBounds());
    host.addAndMakeVisible(blur);
    Halves halves;
    halves.setBounds(blur.getLocalBounds());
    blur.addAndMakeVisible(halves);
    blur.BeginBlur();
    // Taken on the message thread before the context is attached, so the picture is ready when the
    // render thread first draws.
    blur.TakeSnapshotIfNeeded();
    ViewRenderState state;
    state.mRootComponent = &host;
    blur.SetRenderState(&state);

    BlurRenderer renderer(blur);
    juce::OpenGLContext context;
    context.setRenderer(&renderer);
    // Leaves the window to the renderer alone, so that JUCE's own painting of the components
    // doesn't mix with the pixels read back.
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(true);
    for (int round = 1; round <= 2; ++round)
    {
        renderer.mFrames = 0;
        context.attachTo(host);
        // Waits up to 600 * 50 ms, or 30 seconds, running the message loop meanwhile because JUCE
        // needs it to bring the context up.
        for (int wait = 0; wait < 600 && renderer.mFrames == 0; ++wait)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
        // Detaching ends the rendering and closes the context, so the rows can then be read
        // without a race and the next round starts with a new context.
        context.detach();
        ASSERT_GT(renderer.mFrames.load(), 0) << "no OpenGL frame in round " << round;
        // One generation for each context: the three draws of a round share the same objects, and
        // the second context brings the count to 2.
        EXPECT_EQ(blur.GetGLObjectGeneration(), round);
        for (int direction = 1; direction <= 3; ++direction)
        {
            SCOPED_TRACE("round " + std::to_string(round) + ", direction " + std::to_string(direction));
            // Far from the edge the halves keep their colours.
            EXPECT_GT(renderer.RedBlue(direction, 2).first, 200);
            // Columns 2 and 61 are both 29 pixels away from the columns at the edge, 31 and 32.
            EXPECT_GT(renderer.RedBlue(direction, 61).second, 200);
            // At the edge a horizontal blur mixes them; a vertical one does not.
            const auto [red, blue] = renderer.RedBlue(direction, 31);
            // Column 31 is the last red one. A vertical blur mixes pixels of that column alone,
            // which are all red, while a horizontal one also takes in blue from the right.
            if (direction == BlurableComponent::kVertical)
                EXPECT_LT(blue, 10);
            else
                EXPECT_TRUE(red > 40 && blue > 40) << red << " " << blue;
        }
    }
    // The state is declared after the blur and so destroyed before it; clearing the pointer keeps
    // the blur from holding the address of an object that is gone.
    blur.SetRenderState(nullptr);
}
