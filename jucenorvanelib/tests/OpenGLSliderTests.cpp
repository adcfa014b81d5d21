// The vector knob of the OpenGL pass: its shapes for a value, the copy that the message thread
// publishes for the pass (value, size, MIDI-learn state), its software painting, and, under Xvfb
// with Mesa, the pass itself drawing from that copy.
#include "KnobTestSupport.h"
#include "DeclarativeUI/ViewRenderState.h"
#include "widgets/sliders/OpenGLSlider.h"

#include <gtest/gtest.h>

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using knobtest::KnobController;
using knobtest::KnobGenerator;
using Frame = ui::OpenGLSlider::Frame;

namespace {

constexpr float kPi = juce::MathConstants<float>::pi;
const juce::Colour kDisc(0xFF46A0E0u);

struct KnobRig
{
    explicit KnobRig(float inValue, bool inBipolar = false, int inWidth = 100, int inHeight = 100)
    {
        uitest::EnsureJuceGui();
        mGenerator.mSetUp = [inValue](KnobController& k) { k.mValue = inValue; };
        ui::SOpenGLSliderAttribute look;
        look.mDiscColour = kDisc;
        look.mBipolar = inBipolar;
        mKnob = std::make_unique<ui::OpenGLSlider>("k", ui::SSliderAttribute(), look, &mGenerator, 1);
        mController = mGenerator.mLast;
        mKnob->InitMidiAssignables(nullptr, mKnob.get());
        mKnob->setSize(inWidth, inHeight);
    }
    void SetValue(float inValue)
    {
        mController->mValue = inValue;
        mKnob->UpdateViewFromModel(-1);
    }
    // Shows or hides the learn highlight as the parameter controller does.
    void SetLearning(bool inOn)
    {
        ui::MidiAssignable& midi = mKnob->GetEntries().front().mMidi;
        midi.mAssignable = true;
        midi.mLearnShown = inOn;
        ui::RepaintHighlightedWidget(midi);
    }
    Frame Published() const { return *mKnob->GetPublishedFrame(); }

    KnobGenerator mGenerator;
    std::unique_ptr<ui::OpenGLSlider> mKnob;
    KnobController* mController = nullptr;
};

// The value arc's outer band of a shape list (the second band of radius 0.3203125 W), if any.
std::optional<ui::OpenGLSlider::Band> ValueArc(const ui::OpenGLSlider::Shapes& inShapes, float inWidth)
{
    for (const auto& band : inShapes.mBands)
        if (std::abs(band.mRadius1 - 0.3203125f * inWidth) < 1e-4f)
            return band;
    return std::nullopt;
}

} // namespace

// The value arc and the pointer for a value, plain and bipolar.
TEST(OpenGLSlider, ShapesFollowTheValueAlongTheTravel)
{
    struct Case
    {
        bool mBipolar;
        float mValue;
        bool mArc;
        float mArcStart;
        float mArcEnd;
        size_t mBands;
    };
    const float start = 2.0f * kPi / 3.0f;
    const float down = 1.5f * kPi;
    const auto theta = [](float v) { return ui::OpenGLSlider::Angle(v); };
    // Ring, top sector, two end discs, pointer; two arc bands; the bipolar centre disc.
    const Case cases[] = {
        {false, 0.0f, false, 0, 0, 5},
        {false, 0.5f, true, start, theta(0.5f), 7},
        {false, 1.0f, true, start, start + 5.0f * kPi / 3.0f, 7},
        {true, 0.5f, false, 0, 0, 6},
        {true, 0.25f, true, theta(0.25f), down, 8},
        {true, 0.75f, true, down, theta(0.75f), 8},
    };
    for (const Case& c : cases)
    {
        Frame frame;
        frame.mWidth = frame.mHeight = 128;
        frame.mValue = c.mValue;
        frame.mBipolar = c.mBipolar;
        frame.mDiscColour = kDisc;
        const auto shapes = ui::OpenGLSlider::BuildShapes(frame);
        const std::string name = (c.mBipolar ? "bipolar " : "") + std::to_string(c.mValue);
        EXPECT_EQ(shapes.mBands.size(), c.mBands) << name;
        const auto arc = ValueArc(shapes, 128.0f);
        ASSERT_EQ(arc.has_value(), c.mArc) << name;
        if (arc)
        {
            EXPECT_NEAR(arc->mStart, c.mArcStart, 1e-5f) << name;
            EXPECT_NEAR(arc->mEnd, c.mArcEnd, 1e-5f) << name;
            EXPECT_EQ(arc->mColour1, kDisc) << name;
        }
        // The pointer stays inside the travel at both ends.
        const auto& pointer = shapes.mBands.back();
        EXPECT_EQ(pointer.mCount, 2) << name;
        EXPECT_NEAR(pointer.mEnd - pointer.mStart, 0.12566371f, 1e-5f) << name;
        EXPECT_GE(pointer.mStart, start - 1e-5f) << name;
        EXPECT_LE(pointer.mEnd, start + 5.0f * kPi / 3.0f + 1e-5f) << name;
    }
    // Positions scale with the width only: a knob twice as high as wide stays in the lower part
    // (y grows upwards); a knob of no size has no shapes.
    Frame tall;
    tall.mWidth = 40;
    tall.mHeight = 80;
    const auto shapes = ui::OpenGLSlider::BuildShapes(tall);
    EXPECT_FLOAT_EQ(shapes.mBands.front().mCentre.x, 20.0f);
    EXPECT_FLOAT_EQ(shapes.mBands.front().mCentre.y, 0.53515625f * 40.0f);
    EXPECT_FLOAT_EQ(shapes.mBands.front().mRadius2, 0.3671875f * 40.0f);
    Frame empty;
    EXPECT_TRUE(ui::OpenGLSlider::BuildShapes(empty).mBands.empty());
}

// The message thread publishes a new copy when the value, the size, the enabled state or the
// MIDI-learn highlight changes; the copy is what the pass draws and reports.
TEST(OpenGLSlider, ThePublishedCopyFollowsTheSlider)
{
    KnobRig rig(0.2f);
    EXPECT_FLOAT_EQ(rig.Published().mValue, 0.2f);
    EXPECT_EQ(rig.Published().mWidth, 100);
    EXPECT_EQ(rig.Published().mDiscColour, kDisc);

    rig.SetValue(0.7f);
    EXPECT_FLOAT_EQ(rig.Published().mValue, 0.7f);
    rig.mKnob->setSize(60, 90);
    EXPECT_EQ(rig.Published().mWidth, 60);
    EXPECT_EQ(rig.Published().mHeight, 90);

    // Learning: the colours mix half-way with the highlight made opaque and the frame shows.
    rig.SetLearning(true);
    const Frame learning = rig.Published();
    EXPECT_TRUE(learning.mShowFrame);
    EXPECT_NE(learning.mHighlight.getAlpha(), 0);
    const auto shapes = ui::OpenGLSlider::BuildShapes(learning);
    EXPECT_TRUE(shapes.mFrame);
    EXPECT_EQ(shapes.mBands.front().mColour1,
              juce::Colour(0xFF252525u).interpolatedWith(learning.mHighlight.withAlpha(1.0f), 0.5f));
    rig.mKnob->RenderSelfOpenGL(); // no context here: the pass only takes its copy
    EXPECT_TRUE(rig.mKnob->WasLastFrameShown());
    EXPECT_EQ(rig.mKnob->GetLastHighlightColour(), learning.mHighlight);

    // A disabled knob shows neither the tint nor the frame.
    rig.mKnob->setEnabled(false);
    EXPECT_FALSE(rig.Published().mShowFrame);
    EXPECT_EQ(rig.Published().mHighlight.getAlpha(), 0);
    rig.mKnob->setEnabled(true);
    rig.SetLearning(false);
    EXPECT_FALSE(rig.Published().mShowFrame);
    rig.mKnob->RenderSelfOpenGL();
    EXPECT_FALSE(rig.mKnob->WasLastFrameShown());
}

// Without an OpenGL context the same knob is painted in software: the bottom of the travel (its
// middle, straight down) shows the disc colour once the value arc covers it.
TEST(OpenGLSlider, PaintsTheKnobInSoftwareWithoutAContext)
{
    // The middle of the arc's outer band below the centre, a little to the right (in the arcs of
    // values above 0.5), in screen coordinates (y downwards).
    const int x = 56;
    const int y = 100 - static_cast<int>(0.53515625f * 100.0f - 0.34375f * 100.0f);
    struct Case
    {
        bool mBipolar;
        float mValue;
        bool mCovered;
    };
    // (The pointer of 0.5 and the end that every bipolar arc shares stay clear of it.)
    for (const Case& c : {Case{false, 0.0f, false}, Case{false, 1.0f, true}, Case{false, 0.6f, true},
                          Case{false, 0.4f, false}, Case{false, 0.5f, false}, Case{true, 0.3f, false},
                          Case{true, 0.7f, true}})
    {
        KnobRig rig(c.mValue, c.mBipolar);
        const juce::Colour pixel = uitest::Probe(*rig.mKnob, x, y);
        EXPECT_EQ(uitest::Near(pixel, kDisc, 24), c.mCovered)
            << (c.mBipolar ? "bipolar " : "") << c.mValue << ": " << pixel.toString();
        EXPECT_GT(pixel.getAlpha(), 200) << "the ring is under the arc";
        // The bipolar knob's centre disc at the bottom edge.
        const juce::Colour centreDisc = uitest::Probe(*rig.mKnob, 50, 96);
        EXPECT_TRUE(c.mBipolar ? uitest::Near(centreDisc, kDisc, 24) : centreDisc.getAlpha() == 0)
            << (c.mBipolar ? "bipolar " : "") << c.mValue << ": " << centreDisc.toString();
    }
}

// The element's look and the creator.
TEST(OpenGLSlider, AttributesFromTheElement)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context;
    const auto read = [&](const std::string& inXml) {
        uitest::XmlFragment xml(inXml);
        return ui::OpenGLSlider::GetOpenGLSliderAttribute(xml.Node(), context);
    };
    const auto plain = read("<opengl_knob/>");
    EXPECT_EQ(plain.mDiscColour, juce::Colour(0x00000000u));
    EXPECT_FALSE(plain.mBipolar);
    const auto set = read("<opengl_knob disc_color=\"ff336699\" bipolar=\"1\"/>");
    EXPECT_EQ(set.mDiscColour, juce::Colour(0xff336699u));
    EXPECT_TRUE(set.mBipolar);
    EXPECT_TRUE(read("<opengl_knob bipolar=\"3-1\"/>").mBipolar);
    EXPECT_FALSE(read("<opengl_knob bipolar=\"2-2\"/>").mBipolar);

    factorytest::DUI::SmartComponent root("root");
    knobtest::KnobBuilder builder(&root, 0.25f);
    const auto widget = builder.Make(
        "<opengl_knob param=\"p3\" image-nb=\"0\" disc_color=\"ff336699\" bipolar=\"1\" x=\"0\" y=\"0\" w=\"64\" h=\"64\"/>");
    auto* knob = dynamic_cast<ui::OpenGLSlider*>(widget.get());
    ASSERT_NE(knob, nullptr);
    EXPECT_TRUE(knob->UsesOpenGL());
    EXPECT_EQ(knob->GetParamIdFromIdx(0), 3);
    EXPECT_TRUE(knob->mBipolar);
    EXPECT_FLOAT_EQ(knob->GetPublishedFrame()->mValue, 0.25f);
    EXPECT_EQ(knob->GetPublishedFrame()->mWidth, 64);
}

namespace {

// Runs the knob's pass on JUCE's OpenGL thread without the message thread's lock (as the view's
// paced frames do) and reads back the pixel below the knob's centre on the value arc.
struct KnobRenderer : juce::OpenGLRenderer
{
    explicit KnobRenderer(ui::OpenGLSlider& inKnob) : mKnob(inKnob) {}
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override
    {
        using namespace juce::gl;
        const int w = mWidth;
        const int h = mHeight;
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        mKnob.RenderSelfOpenGL();
        unsigned char arc[4] = {};
        unsigned char corner[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // y upwards: the arc's outer band straight below the centre, and a corner of the frame.
        glReadPixels(w / 2, static_cast<int>(0.53515625f * w - 0.34375f * w), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, arc);
        glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
        mArc = juce::Colour(arc[0], arc[1], arc[2]).getARGB();
        mCorner = juce::Colour(corner[0], corner[1], corner[2]).getARGB();
        ++mFrames;
    }
    void openGLContextClosing() override {}

    ui::OpenGLSlider& mKnob;
    const int mWidth = 100;
    const int mHeight = 100;
    std::atomic<uint32_t> mArc{0};
    std::atomic<uint32_t> mCorner{0};
    std::atomic<int> mFrames{0};
};

} // namespace

// Under Xvfb with Mesa: the pass draws the value arc once the message thread published a value
// that covers it, and the learn frame once the highlight shows.
TEST(OpenGLSliderDisplay, ThePassDrawsThePublishedKnob)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display with GLX (the test command starts Xvfb)";
    juce::Component host;
    uitest::ShowOnDesktop(host, 100, 100);
    KnobRig rig(0.0f);
    host.addAndMakeVisible(*rig.mKnob);
    rig.mKnob->setBounds(host.getLocalBounds());

    KnobRenderer renderer(*rig.mKnob);
    juce::OpenGLContext context;
    context.setRenderer(&renderer);
    context.setComponentPaintingEnabled(false);
    context.setContinuousRepainting(true);
    // Waits (up to a generous bound) for a frame that shows what the condition asks.
    const auto shows = [&](const std::function<bool()>& inCondition) {
        for (int wait = 0; wait < 600; ++wait)
        {
            const int frames = renderer.mFrames.load();
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
            if (renderer.mFrames.load() > frames + 1 && inCondition())
                return true;
        }
        return false;
    };
    const auto arcIs = [&](juce::Colour inColour) { return uitest::Near(juce::Colour(renderer.mArc.load()), inColour, 24); };

    context.attachTo(host);
    EXPECT_TRUE(shows([&] {
        return !arcIs(kDisc) && !uitest::Near(juce::Colour(renderer.mCorner.load()), juce::Colours::black, 8);
    }))
        << juce::Colour(renderer.mArc.load()).toString();
    rig.SetValue(1.0f);
    EXPECT_TRUE(shows([&] { return arcIs(kDisc); })) << juce::Colour(renderer.mArc.load()).toString();
    rig.SetLearning(true);
    EXPECT_TRUE(shows([&] { return rig.mKnob->WasLastFrameShown(); }));
    EXPECT_TRUE(uitest::Near(juce::Colour(renderer.mCorner.load()), juce::Colours::black, 8));
    context.detach();
    host.removeFromDesktop();
}
