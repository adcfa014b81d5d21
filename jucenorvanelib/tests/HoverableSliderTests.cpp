// The hover-growing knob: its two strips, the growth while the mouse is over it, its round hit
// area and its refusals, on headless components made by the component factory.
#include "CException.h"
#include "KnobTestSupport.h"
#include "widgets/sliders/HoverableSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using uitest::EventAt;

namespace {

const juce::Colour kNormal = juce::Colours::red;
const juce::Colour kHover = juce::Colours::lime;

// Two-frame strips in the fixture folder: "hvn_.png" of 60-pixel frames and "hvh_.png" of
// 80-pixel frames, each frame opaque.
void WriteStrips()
{
    static const bool written = [] {
        const std::string& folder = uitest::FixtureFolder();
        auto png = [&](const std::string& inName, int inSize, juce::Colour inColour) {
            juce::Image image(juce::Image::ARGB, inSize, inSize, true);
            image.clear(image.getBounds(), inColour);
            juce::File file(folder + inName);
            file.deleteFile();
            juce::FileOutputStream stream(file);
            juce::PNGImageFormat().writeImageToStream(image, stream);
        };
        png("hvn_1.png", 60, kNormal);
        png("hvn_2.png", 60, kNormal.darker());
        png("hvh_1.png", 80, kHover);
        png("hvh_2.png", 80, kHover.darker());
        return true;
    }();
    (void)written;
}

struct HoverRig
{
    explicit HoverRig(const std::string& inAttributes = "x=\"0\" y=\"0\" w=\"80\" h=\"80\"")
    {
        uitest::EnsureJuceGui();
        WriteStrips();
        mWidget = mBuilder.Make("<hoverable_knob param=\"p3\" image=\"hvn_.png\" image-nb=\"2\" hover-image=\"hvh_.png\" " +
                                inAttributes + "/>");
        mKnob = dynamic_cast<ui::HoverableSlider*>(mWidget.get());
        if (mKnob)
            mController = dynamic_cast<KnobController*>(mKnob->GetParameterController(-1));
    }

    factorytest::DUI::SmartComponent mRoot{"root"};
    knobtest::KnobBuilder mBuilder{&mRoot, 0.25f};
    std::unique_ptr<factorytest::DUI::SmartComponent> mWidget;
    ui::HoverableSlider* mKnob = nullptr;
    KnobController* mController = nullptr;
};

} // namespace

// A 60-pixel strip under an 80-pixel hover strip in an 80 x 80 knob: the normal frame fills the
// centred 60 x 60 square; with the mouse over the knob the hover frame fills it all, and leaving
// brings the small knob back.
TEST(HoverableSlider, GrowsWhileTheMouseIsOver)
{
    HoverRig rig;
    ASSERT_NE(rig.mKnob, nullptr);
    ui::HoverableSlider& knob = *rig.mKnob;
    ASSERT_EQ(knob.getWidth(), 80);
    struct Probe
    {
        int mX;
        int mY;
        bool mInNormalSquare;
    };
    const Probe probes[] = {{40, 40, true}, {11, 11, true}, {69, 69, true}, {9, 40, false}, {40, 71, false}, {2, 2, false}};
    const auto check = [&](bool inHovered) {
        for (const Probe& p : probes)
        {
            const juce::Colour pixel = uitest::Probe(knob, p.mX, p.mY);
            const juce::Colour expected = inHovered ? kHover : (p.mInNormalSquare ? kNormal : juce::Colours::transparentBlack);
            EXPECT_TRUE(uitest::Near(pixel, expected, 8))
                << (inHovered ? "hovered" : "not hovered") << " at " << p.mX << "," << p.mY << ": " << pixel.toString();
        }
    };
    check(false);
    knob.mouseEnter(EventAt(knob, 40, 40));
    EXPECT_EQ(knob.GetPaintedImageKey(), "hover-image");
    check(true);
    knob.mouseExit(EventAt(knob, 90, 90));
    EXPECT_EQ(knob.GetPaintedImageKey(), "image");
    check(false);

    // The frame follows the value in both strips.
    rig.mController->mValue = 1.0f;
    knob.UpdateViewFromModel(-1);
    EXPECT_TRUE(uitest::Near(uitest::Probe(knob, 40, 40), kNormal.darker(), 8));
    knob.mouseEnter(EventAt(knob, 40, 40));
    EXPECT_TRUE(uitest::Near(uitest::Probe(knob, 2, 40), kHover.darker(), 8));
}

// Only points inside the disc of radius sqrt(hit-radius) x half the width hit; a radius of 0 or
// less keeps 1.
TEST(HoverableSlider, HitsInsideTheDiscOfTheHitRadius)
{
    struct Case
    {
        const char* mRadius;
        float mExpected;
        int mX;
        int mY;
        bool mHit;
    };
    const Case cases[] = {
        {"", 1.0f, 40, 40, true},      {"", 1.0f, 79, 40, true},       {"", 1.0f, 40, 0, false},
        {"", 1.0f, 5, 5, false},       {"0.25", 0.25f, 59, 40, true},  {"0.25", 0.25f, 60, 40, false},
        {"0.25", 0.25f, 40, 21, true}, {"0.25", 0.25f, 70, 70, false}, {"0", 1.0f, 79, 40, true},
        {"-2", 1.0f, 79, 40, true},    {"2", 2.0f, 2, 2, true},
    };
    for (const Case& c : cases)
    {
        const std::string radius = *c.mRadius ? std::string(" hit-radius=\"") + c.mRadius + "\"" : std::string();
        HoverRig rig("x=\"0\" y=\"0\" w=\"80\" h=\"80\"" + radius);
        ASSERT_NE(rig.mKnob, nullptr) << c.mRadius;
        EXPECT_FLOAT_EQ(rig.mKnob->GetHitRadius(), c.mExpected) << c.mRadius;
        EXPECT_EQ(rig.mKnob->hitTest(c.mX, c.mY), c.mHit) << "hit-radius " << c.mRadius << " at " << c.mX << "," << c.mY;
    }
    // A knob of no size yet has no hit area (and no division by its size).
    HoverRig rig;
    rig.mKnob->setSize(0, 0);
    EXPECT_FALSE(rig.mKnob->hitTest(0, 0));
}

// An element without a size takes the wider strip's; a missing hover strip or normal strip stops
// the build with its message.
TEST(HoverableSlider, SizeFromTheWiderStripAndRefusals)
{
    HoverRig sized("x=\"0\" y=\"0\"");
    ASSERT_NE(sized.mKnob, nullptr);
    EXPECT_EQ(sized.mKnob->getWidth(), 80);
    EXPECT_EQ(sized.mKnob->getHeight(), 80);

    uitest::EnsureJuceGui();
    WriteStrips();
    factorytest::DUI::SmartComponent root("root");
    knobtest::KnobBuilder builder(&root, 0.5f);
    const auto refusal = [&](const std::string& inXml) {
        try
        {
            builder.Make(inXml);
        }
        catch (const Norvane::CException& e)
        {
            return std::string(e.what());
        }
        return std::string("built");
    };
    EXPECT_NE(refusal("<hoverable_knob param=\"p3\" image=\"hvn_.png\" image-nb=\"2\"/>")
                  .find("Attribute (hover-image) required not defined"),
              std::string::npos);
    EXPECT_NE(refusal("<hoverable_knob param=\"p3\" image=\"nothere_.png\" image-nb=\"2\" hover-image=\"hvh_.png\"/>")
                  .find("Can't find image strip nothere_.png for slider v"),
              std::string::npos);
}

// The slider's rules hold: one edit gesture per drag, the value moved by the drag, and nothing
// written while the parameter shows a MIDI-learn highlight.
TEST(HoverableSlider, DragsInAGestureAndIgnoresClicksWhileLearning)
{
    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    for (const bool learning : {false, true})
    {
        HoverRig rig;
        ASSERT_NE(rig.mKnob, nullptr);
        ui::HoverableSlider& knob = *rig.mKnob;
        knob.GetEntries().front().mMidi.mLearnShown = learning;
        knob.mouseEnter(EventAt(knob, 40, 40));
        knob.mouseDown(EventAt(knob, 40, 40, left));
        knob.mouseDrag(EventAt(knob, 40, 15, left));
        knob.mouseUp(EventAt(knob, 40, 15, left));
        knob.mouseDoubleClick(EventAt(knob, 40, 15, left, 2));
        EXPECT_EQ(rig.mController->mBegins, rig.mController->mEnds) << learning;
        if (learning)
            EXPECT_TRUE(rig.mController->mWrites.empty());
        else
        {
            ASSERT_FALSE(rig.mController->mWrites.empty());
            EXPECT_NEAR(rig.mController->mWrites.front(), 0.35f, 1e-5f);
        }
    }
}
