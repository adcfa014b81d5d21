// The image strip views: the frame a value picks, the frame count read from the strip's name,
// the creation errors, the marker's scaling, and the glyphs of the image text slider.
#include "CException.h"
#include "KnobTestSupport.h"
#include "PeerEvents.h"
#include "TestPng.h"
#include "UITestSupport.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;

namespace {

const juce::Colour kLastFrame(0xffd02020u);

// The colour of glyph n of the glyph strip.
juce::Colour GlyphColour(int inGlyph)
{
    return juce::Colour::fromRGB(static_cast<juce::uint8>(20 * inGlyph + 10), 200, 40);
}

// In the resources folder: "istrips/fader_64.png" (frames 1 ... 64, 4 x 8, grey; the last red),
// "istrips/mark_2.png" (two frames, 6 x 3, white), "istrips/lit_2.png" (two frames, 6 x 3, green)
// and the glyphs "istrips/digits0.png" ... "digits11.png" (10 x 20, each its own colour).
void MakeStrips()
{
    static const bool made = [] {
        const std::string root = uitest::FixtureFolder();
        for (int frame = 1; frame <= 64; ++frame)
            testsupport::WritePng(root + "istrips/fader_64" + std::to_string(frame) + ".png", 4, 8,
                                  frame == 64 ? kLastFrame : juce::Colours::grey);
        for (int frame = 1; frame <= 2; ++frame)
        {
            testsupport::WritePng(root + "istrips/mark_2" + std::to_string(frame) + ".png", 6, 3, juce::Colours::white);
            testsupport::WritePng(root + "istrips/lit_2" + std::to_string(frame) + ".png", 6, 3, juce::Colours::green);
        }
        for (int glyph = 0; glyph <= 11; ++glyph)
            testsupport::WritePng(root + "istrips/digits" + std::to_string(glyph) + ".png", 10, 20, GlyphColour(glyph));
        return true;
    }();
    (void)made;
    uitest::FixtureFolder();
}

// A view on one stub parameter, configured from an element, sized and loaded.
template <class View>
struct ViewRig
{
    explicit ViewRig(const std::string& inXml, int inW = 40, int inH = 80, float inValue = 0.0f)
    {
        uitest::EnsureJuceGui();
        MakeStrips();
        mGenerator.mSetUp = [inValue](KnobController& k) { k.mValue = inValue; };
        mView = std::make_unique<View>("s", ui::ISliderAttribute(), &mGenerator, std::vector<int32_t>{1});
        mController = mGenerator.mLast;
        mView->setSize(inW, inH);
        uitest::XmlFragment xml(inXml);
        mView->InitFromXml(xml.Node(), mContext);
        mView->UpdateAfterChildrenLoading();
        mView->UpdateViewFromModel(1);
    }
    void SetValue(float inValue)
    {
        mController->mValue = inValue;
        mView->UpdateViewFromModel(1);
    }
    juce::Image Snapshot()
    {
        return mView->createComponentSnapshot(mView->getLocalBounds(), true, 1.0f).convertedToFormat(juce::Image::ARGB);
    }

    ui::DeclarativeUI::UIBuilderContext mContext;
    KnobGenerator mGenerator;
    std::unique_ptr<View> mView;
    KnobController* mController = nullptr;
};

// An image slider that counts its paints.
struct CountingImageSlider : ui::ImageSlider
{
    using ImageSlider::ImageSlider;
    void PaintBackground(juce::Graphics& g) override
    {
        ++mPaints;
        ImageSlider::PaintBackground(g);
    }
    int mPaints = 0;
};

// The message of the CException a creation throws, or "accepted".
template <class View>
std::string CreationError(const std::string& inXml)
{
    try
    {
        ViewRig<View> rig(inXml);
        return "accepted";
    }
    catch (const Norvane::CException& e)
    {
        return e.what();
    }
}

} // namespace

// A strip named fader_64 has 64 frames; the value's share of them, truncated, picks the frame.
TEST(ImageSlider, TheValuePicksTheFrameOfAStripCountedFromItsName)
{
    ViewRig<ui::ImageSlider> rig(R"(<imageslider image="istrips/fader_64.png"/>)");
    EXPECT_EQ(rig.mView->mImageNb, 64);
    struct Case
    {
        float mValue;
        int mFrame;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 33}, Case{0.984f, 63}, Case{0.999f, 64}, Case{1.0f, 64}})
    {
        rig.SetValue(c.mValue);
        EXPECT_EQ(rig.mView->GetCurrentFrame(), c.mFrame) << c.mValue;
        // The frame drawn is the one picked: only the last frame is red.
        EXPECT_EQ(rig.Snapshot().getPixelAt(20, 40) == kLastFrame, c.mFrame == 64) << c.mValue;
    }
    // "image-nb" given wins over the name; values outside 0 ... 1 stay on the strip.
    ViewRig<ui::ImageSlider> given(R"(<imageslider image="istrips/fader_64.png" image-nb="4"/>)", 40, 80, 0.6f);
    EXPECT_EQ(given.mView->GetCurrentFrame(), 3);
    for (const auto& [value, count, frame] : {std::tuple{0.5f, 0, 1}, std::tuple{-0.2f, 10, 1}, std::tuple{1.7f, 10, 10},
                                              std::tuple{NAN, 10, 1}})
        EXPECT_EQ(ui::ImageSlider::FrameForValue(value, count), frame) << value << " of " << count;
}

TEST(ImageSlider, CreationErrorsNameTheComponent)
{
    struct Case
    {
        const char* mXml;
        const char* mMessage;
    };
    const Case cases[] = {
        {R"(<imageslider image="istrips/knob.png"/>)", "s: Attribute (image-nb) required not defined"},
        {R"(<imageslider image="istrips/knob_x4.png"/>)", "s: Attribute (image-nb) required not defined"},
        {R"(<imageslider image="istrips/fader_9999999999.png"/>)", "Value of image-nb out of range for slider s"},
        {R"(<imageslider image="istrips/none_4.png"/>)", "Can't find image strip istrips/none_4.png for slider s"},
        {R"(<imageslider image="istrips/fader_64.png" hover-image="istrips/nohover_64.png"/>)",
         "Can't find (hover) image strip istrips/nohover_64.png for slider s"},
        {R"(<imageslider image="istrips/fader_64.png" marker-image="istrips/nomark_2.png"/>)",
         "Can't find marker image strip istrips/nomark_2.png for slider s"},
        {R"(<imageslider image="istrips/fader_64.png" marker-image="istrips/mark.png"/>)",
         "s: Attribute (marker-image-nb) required not defined"},
        {R"(<imageslider/>)", "Attribute (image) required not defined"},
    };
    for (const Case& c : cases)
        EXPECT_NE(CreationError<ui::ImageSlider>(c.mXml).find(c.mMessage), std::string::npos)
            << c.mXml << ": " << CreationError<ui::ImageSlider>(c.mXml);
    EXPECT_NE(CreationError<ui::ImageTextSlider>(R"(<imagetextslider image="istrips/none.png"/>)")
                  .find("Can't find image strip istrips/none.png for slider s"),
              std::string::npos);
}

TEST(ImageSlider, NoFramesDrawNothing)
{
    ViewRig<ui::ImageSlider> rig(R"(<imageslider image="istrips/fader_64.png" image-nb="0"/>)", 40, 80, 1.0f);
    EXPECT_EQ(rig.mView->GetCurrentFrame(), 1);
    const juce::Image picture = rig.Snapshot();
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4)
            ASSERT_EQ(picture.getPixelAt(x, y).getAlpha(), 0) << x << "," << y;
}

// Sizes of 0 (before layout) divide nothing: the marker keeps its loaded size, the hit test hits,
// the glyph ratio waits for a height.
TEST(ImageSlider, ZeroSizesDivideNothing)
{
    ViewRig<ui::ImageSlider> marker(
        R"(<imageslider image="istrips/fader_64.png" marker-image="istrips/mark_2.png" marker-x="4" marker-y="10"/>)");
    EXPECT_EQ(marker.mView->mMarkerImageNb, 2);
    EXPECT_EQ(marker.mView->GetMarkerBounds(), juce::Rectangle<int>(4, 10, 6, 3)); // frame 1's size
    marker.mView->setSize(80, 160);
    EXPECT_EQ(marker.mView->GetMarkerBounds(), juce::Rectangle<int>(8, 20, 12, 6));
    // Not loaded yet: the marker keeps its size; an empty component is hit everywhere.
    marker.mView->mHeightAtLoad = 0;
    EXPECT_EQ(marker.mView->GetMarkerBounds(), juce::Rectangle<int>(4, 10, 6, 3));
    marker.mView->setSize(0, 0);
    EXPECT_TRUE(marker.mView->hitTest(1, 1));
    (void)marker.Snapshot();

    ViewRig<ui::ImageTextSlider> text(R"(<imagetextslider image="istrips/digits.png"/>)", 100, 0);
    EXPECT_FLOAT_EQ(text.mView->mGlyphHeightRatio, 1.0f);
    text.mView->setSize(100, 40);
    text.mView->UpdateAfterChildrenLoading();
    EXPECT_FLOAT_EQ(text.mView->mGlyphHeightRatio, 0.5f);
}

// Left, middle, right glyph of an item text. Every glyph is one of the strip's 0 ... 11 whatever
// the text; a number too long for two digits shows 99 (clamped), never its first two digits; a
// number with a fraction shows blank, never a whole number it is not.
TEST(ImageTextSlider, GlyphsOfItemTexts)
{
    using Glyphs = std::array<int, 3>;
    struct Case
    {
        const char* mText;
        Glyphs mGlyphs;
    };
    const Case cases[] = {
        {"-7", {10, 0, 7}},   {"42", {11, 4, 2}},    {"5", {11, 0, 5}},      {"0", {11, 10, 11}},
        {"-12", {10, 1, 2}},  {"128", {11, 9, 9}},   {"-150", {10, 9, 9}},   {"12.5", {11, 11, 11}},
        {"1.5", {11, 11, 11}}, {"-2,25", {11, 11, 11}}, {"150.5", {11, 11, 11}},
        {"Off", {11, 11, 11}}, {"x7", {11, 11, 7}},  {"-", {10, 0, 11}},     {"7 st", {11, 7, 11}},
    };
    for (const Case& c : cases)
    {
        const Glyphs glyphs = ui::ImageTextSlider::GlyphsForText(c.mText);
        EXPECT_EQ(glyphs, c.mGlyphs) << c.mText;
        for (int glyph : glyphs)
            EXPECT_TRUE(glyph >= 0 && glyph <= 11) << c.mText;
    }
}

// "-7" paints glyphs 10, 0 and 7 at their places: left at 7.5 % of the width, right ending there
// from 85 %, the middle centred between.
TEST(ImageTextSlider, PaintsTheItemTextInGlyphs)
{
    ViewRig<ui::ImageTextSlider> rig(R"(<imagetextslider image="istrips/digits.png"/>)", 100, 40);
    rig.mController->mItems = 1;
    rig.mController->mItemTexts = {"-7"};
    const juce::Image picture = rig.Snapshot();
    EXPECT_EQ(picture.getPixelAt(12, 20), GlyphColour(10));
    EXPECT_EQ(picture.getPixelAt(49, 20), GlyphColour(0));
    EXPECT_EQ(picture.getPixelAt(87, 20), GlyphColour(7));
    EXPECT_EQ(picture.getPixelAt(49, 5).getAlpha(), 0); // glyphs are half the height, centred

    // A continuous parameter shows nothing.
    rig.mController->mItems = 0;
    EXPECT_EQ(rig.Snapshot().getPixelAt(49, 20).getAlpha(), 0);
}

// The hover strip shows as the pointer comes in and goes as it leaves: both crossings repaint the
// slider in its window, without waiting for another repaint.
TEST(ImageSliderDisplay, TheHoverStripFollowsThePointerInAndOut)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    ViewRig<CountingImageSlider> rig(R"(<imageslider image="istrips/mark_2.png" hover-image="istrips/lit_2.png"/>)");
    CountingImageSlider& slider = *rig.mView;
    juce::Component window;
    window.addAndMakeVisible(slider);
    slider.setTopLeftPosition(20, 20);
    uitest::ShowOnDesktop(window, 100, 120);
    auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(300); };
    settle();
    testsupport::PeerEvents events(slider);
    events.Move(window, {5.0f, 5.0f});
    settle();
    struct Step
    {
        const char* mWhat;
        juce::Component* mOver;
        juce::Colour mShown;
    };
    const Step steps[] = {
        {"the pointer comes in", &slider, juce::Colours::green},
        {"the pointer leaves", &window, juce::Colours::white},
    };
    for (const Step& step : steps)
    {
        const int paints = slider.mPaints;
        events.Move(*step.mOver, {5.0f, 5.0f});
        // The window paints on JUCE's repaint timer: up to 5 s on a loaded machine.
        for (int look = 0; look < 50 && slider.mPaints == paints; ++look)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
        EXPECT_GT(slider.mPaints, paints) << step.mWhat;
        EXPECT_EQ(rig.Snapshot().getPixelAt(20, 40), step.mShown) << step.mWhat;
    }
    window.removeFromDesktop();
}
