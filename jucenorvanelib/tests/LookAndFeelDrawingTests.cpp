/*
 * Draws JUCE widgets through the product's look-and-feel into off-screen images and checks them
 * two ways: whole pictures against stored goldens, and single pixels against expected colours. The
 * fixture gives each test a new NLookAndFeel singleton, so constants and colours read from XML in
 * one test do not reach the next. Widgets go through Snapshot, while the scroll bar without a
 * thumb, the popup menu, the bubble and one tooltip case call the draw methods directly. Where
 * Init is used, pictures taken before it show the defaults and later ones the changed settings.
 */
#include "GoldenSupport.h"
#include "LogCapture.h"
#include "NColour.h"
#include "NFont.h"
#include "NLookAndFeel.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using Norvane::JuceNorvaneLib::NFont;
using Norvane::JuceNorvaneLib::NLookAndFeel;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

namespace {

// Filled in during static initialisation, before SetUp calls EnsureJuceGui, so RepositoryFolder
// must not need JUCE to be running.
const std::filesystem::path kRepository = uitest::RepositoryFolder();

// A fresh look-and-feel whose fonts come from the product's resources.
struct LookAndFeelFixture : ::testing::Test
{
    // The old singleton goes first and the resources folder is set before GetInstance, so the new
    // instance has the right folder from its first use.
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        NLookAndFeel::DestroyInstance();
        Norvane::Resources::GetInstance()->SetResourcesFolder((kRepository / "product" / "resources").string() + "/");
        mLookAndFeel = NLookAndFeel::GetInstance();
    }
    void TearDown() override
    {
        NLookAndFeel::DestroyInstance();
        uitest::FixtureFolder();
    }
    // Settings add up on the current instance until TearDown destroys it. The parsed node lives
    // only for this call.
    void Init(const std::string& inXml)
    {
        uitest::XmlFragment node(inXml);
        mLookAndFeel->InitFromXML(node.Node(), UIBuilderContext());
    }
    // Attaching the look-and-feel anew for each picture makes JUCE tell the component of the
    // change, so parts it built earlier are refreshed after an Init. At scale 1 image pixels equal
    // component coordinates, and the ARGB copy lets tests read alpha even if the component is
    // opaque.
    juce::Image Snapshot(juce::Component& inComponent)
    {
        inComponent.setLookAndFeel(mLookAndFeel);
        juce::Image image = inComponent.createComponentSnapshot(inComponent.getLocalBounds(), true, 1.0f);
        // Detached again so that no component still refers to the instance when TearDown destroys
        // it.
        inComponent.setLookAndFeel(nullptr);
        return image.convertedToFormat(juce::Image::ARGB);
    }
    NLookAndFeel* mLookAndFeel = nullptr;
};

using uitest::ExpectMatchesGolden;

// inArgb is 0xAARRGGBB; the tolerance of 3 absorbs small rounding differences in blending.
bool IsColour(juce::Colour inPixel, juce::uint32 inArgb)
{
    return uitest::Near(inPixel, juce::Colour(inArgb), 3);
}

} // namespace

TEST_F(LookAndFeelFixture, TheRestyledComboBoxMatchesItsPicture)
{
    juce::ComboBox box("preset");
    box.addItemList({"Grand Piano", "Upright"}, 1);
    // addItemList numbers from 1, so this selects "Grand Piano"; JUCE keeps id 0 for no selection.
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(160, 24);
    ExpectMatchesGolden(Snapshot(box), "combobox");

    // The down arrow sits left, in the box's text colour; the background inset by the padding.
    const juce::Image image = Snapshot(box);
    EXPECT_TRUE(IsColour(image.getPixelAt(12, 15), 0xffffffff));
    EXPECT_TRUE(IsColour(image.getPixelAt(12, 8), 0xff050505)) << "no upper arrow by default";
    EXPECT_EQ(image.getPixelAt(0, 12).getAlpha(), 0);
    EXPECT_TRUE(IsColour(image.getPixelAt(80, 2), 0xff050505));

    Init(R"(<l><constants name="combo-two-triangles" value="1"/></l>)");
    EXPECT_TRUE(IsColour(Snapshot(box).getPixelAt(12, 9), 0xffffffff)) << "the upper arrow";
    // The two-triangle constant is still set, so both arrow positions must now show plain
    // background.
    box.setEnabled(false);
    const juce::Image disabled = Snapshot(box);
    EXPECT_TRUE(IsColour(disabled.getPixelAt(12, 15), 0xff050505)) << "a disabled box shows no arrow";
    EXPECT_TRUE(IsColour(disabled.getPixelAt(12, 9), 0xff050505));
}

TEST_F(LookAndFeelFixture, TheRestyledScrollBarMatchesItsPicture)
{
    juce::ScrollBar bar(true);
    // The limits come first because JUCE clips the current range to them, and they start as 0 to
    // 1.
    bar.setRangeLimits(0.0, 100.0);
    bar.setCurrentRange(30.0, 30.0);
    bar.setSize(10, 120);
    ExpectMatchesGolden(Snapshot(bar), "scrollbar");

    // A 5-pixel bar: the thumb is inset by 1 on each side, the track transparent.
    bar.setSize(5, 120);
    const juce::Image thin = Snapshot(bar);
    // The range 30 to 60 of 100 on 120 pixels puts the thumb at about rows 36 to 72, if the track
    // has the full length: row 60 is on it, row 10 above it.
    const int middle = 60;
    EXPECT_EQ(thin.getPixelAt(0, middle).getAlpha(), 0);
    EXPECT_EQ(thin.getPixelAt(4, middle).getAlpha(), 0);
    for (int x = 1; x <= 3; ++x)
        EXPECT_TRUE(IsColour(thin.getPixelAt(x, middle), 0xff6b6b6f)) << x;
    EXPECT_EQ(thin.getPixelAt(2, 10).getAlpha(), 0) << "above the thumb";

    // Round ends with "scrollbar-roundedcorner" 5; a visible track once it has a colour.
    Init(R"(<l><constants name="scrollbar-roundedcorner" value="5"/><colour name="scrollbar-bg" value="0x102030"/></l>)");
    bar.setSize(10, 120);
    const juce::Image round = Snapshot(bar);
    EXPECT_LT(round.getPixelAt(0, 0).getAlpha(), 128) << "the track's corner is round";
    // Row 5 is above the thumb, so this is the track; the XML colour has no alpha digits and comes
    // out opaque.
    EXPECT_TRUE(IsColour(round.getPixelAt(5, 5), 0xff102030));
}

TEST_F(LookAndFeelFixture, AScrollBarWithoutAThumbDrawsNothing)
{
    juce::Image image(juce::Image::ARGB, 10, 100, true);
    juce::ScrollBar bar(true);
    bar.setSize(10, 100);
    // Red would show up if the track were painted; the thumb size passed below is 0.
    bar.setColour(juce::ScrollBar::backgroundColourId, juce::Colours::red);
    juce::Graphics g(image);
    mLookAndFeel->drawScrollbar(g, bar, 0, 0, 10, 100, true, 10, 0, false, false);
    for (int y = 0; y < 100; y += 10)
        EXPECT_EQ(image.getPixelAt(5, y).getAlpha(), 0);
}

TEST_F(LookAndFeelFixture, TheRestyledPopupMenuMatchesItsPicture)
{
    mLookAndFeel->SetPopupMenuFont(mLookAndFeel->GetMenuFont().withHeight(16.0f));
    juce::DrawableText glyph;
    glyph.setText(juce::String::charToString(0xE910));
    glyph.setFont(mLookAndFeel->GetIconFont(), true);
    // Black matches neither text colour, so ink found in those colours below proves that the icon
    // was recoloured.
    glyph.setColour(juce::Colours::black);

    const int width = 220;
    const int rowHeight = 26;
    // Six rows of 26 and a separator of 10 give 166 pixels.
    juce::Image image(juce::Image::ARGB, width, rowHeight * 6 + 10, true);
    {
        juce::Graphics g(image);
        mLookAndFeel->drawPopupMenuBackground(g, image.getWidth(), image.getHeight());
        int y = 0;
        // Captures y by reference and moves it down one row per call, so the order of calls is the
        // order in the picture. The separator has its own height and is drawn without this helper.
        auto item = [&](const char* inText, bool inActive, bool inHighlighted, bool inTicked, bool inSubMenu,
                        const char* inShortcut, const juce::Drawable* inIcon) {
            mLookAndFeel->drawPopupMenuItem(g, {0, y, width, rowHeight}, false, inActive, inHighlighted, inTicked,
                                            inSubMenu, inText, inShortcut, inIcon, nullptr);
            y += rowHeight;
        };
        item("Save Preset", true, false, false, false, "", &glyph);
        item("Save Preset", true, true, false, false, "Ctrl+S", &glyph);
        item("Ticked", true, false, true, false, "", nullptr);
        item("Disabled", false, false, false, false, "", nullptr);
        mLookAndFeel->drawPopupMenuItem(g, {0, y, width, 10}, true, true, false, false, false, {}, {}, nullptr, nullptr);
        y += 10;
        item("Banks", true, false, false, true, "", nullptr);
        item("", true, false, false, false, "", nullptr);
    }
    ExpectMatchesGolden(image, "popupmenu");

    // The glyph icon of a highlighted item takes the highlighted text colour.
    int highlightedInk = 0;
    int normalInk = 0;
    for (int y = 0; y < rowHeight; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Row two starts at y = 26, and the first 32 columns hold the icon.
            highlightedInk += IsColour(image.getPixelAt(x, rowHeight + y), 0xff2a2f39) ? 1 : 0;
            normalInk += IsColour(image.getPixelAt(x, y), 0xffd3d3d3) ? 1 : 0;
        }
    EXPECT_GT(highlightedInk, 20);
    EXPECT_GT(normalInk, 20);
    // The highlight fill has the same colour as the normal text, so the ink counts above stay
    // within the icon's columns.
    EXPECT_TRUE(IsColour(image.getPixelAt(150, rowHeight + 1), 0xffd3d3d3)) << "the highlight fills the row";
}

// Tooltips are shown by the editors' own components: JUCE's tooltip window draws nothing but says so.
TEST_F(LookAndFeelFixture, TheTooltipWindowDrawsNothingAndLogsOnce)
{
    LogCapture log("gui error\n");
    juce::TooltipWindow tooltip(nullptr, 700);
    tooltip.setSize(120, 30);
    ExpectMatchesGolden(Snapshot(tooltip), "tooltip");
    // An ASSERT, since the next line indexes the first message.
    ASSERT_EQ(log.mMessages.size(), 1u);
    EXPECT_EQ(log.mMessages[0], "A reactiver si c'est necessaire");

    juce::Image image(juce::Image::ARGB, 40, 20, true);
    image.clear(image.getBounds(), juce::Colours::orange);
    {
        juce::Graphics g(image);
        mLookAndFeel->drawTooltip(g, "tip", 40, 20);
    }
    for (int y = 0; y < 20; y += 4)
        for (int x = 0; x < 40; x += 4)
            ASSERT_EQ(image.getPixelAt(x, y), juce::Colours::orange);
    // One message per draw: the snapshot gave the first, the direct call the second.
    EXPECT_EQ(log.mMessages.size(), 2u);
}

TEST_F(LookAndFeelFixture, TheProgramsToggleButtonIsADarkBoxWithABlueTick)
{
    juce::ToggleButton toggle("Sustain");
    toggle.setToggleState(true, juce::dontSendNotification);
    toggle.setSize(120, 20);
    // Taken before Init, as the contrast for the last check.
    const juce::Image juces = Snapshot(toggle);
    Init(R"(<l><user_togglebutton/></l>)");
    const juce::Image ours = Snapshot(toggle);
    EXPECT_TRUE(IsColour(ours.getPixelAt(3, 10), 0xff2a2a2a));
    int blue = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            blue += IsColour(ours.getPixelAt(x, y), 0xff008ff7) ? 1 : 0;
    EXPECT_GT(blue, 10);
    EXPECT_FALSE(IsColour(juces.getPixelAt(3, 10), 0xff2a2a2a));
}

// A speech bubble drawn by the product's look-and-feel has its arrow out to the tip: here a tip left
// of the body, in the margin JUCE's bubble keeps round its content.
TEST_F(LookAndFeelFixture, TheBubblesArrowReachesItsTip)
{
    juce::Image image(juce::Image::ARGB, 120, 60, true);
    juce::Graphics g(image);
    // Both overrides are pure virtual in JUCE; the body's rectangle is passed to drawBubble
    // directly.
    struct Bubble : juce::BubbleComponent
    {
        void getContentSize(int& outW, int& outH) override { outW = outH = 0; }
        void paintContent(juce::Graphics&, int, int) override {}
    } bubble;
    const juce::Rectangle<float> body(20.0f, 10.0f, 90.0f, 40.0f);
    mLookAndFeel->drawBubble(g, bubble, {4.0f, 30.0f}, body);
    EXPECT_TRUE(IsColour(image.getPixelAt(60, 30), 0xffffffff)) << "the body";
    // Column 12 is halfway between the tip at 4 and the body's edge at 20.
    EXPECT_GT(image.getPixelAt(12, 30).getAlpha(), 0) << "the arrow, between the body and the tip";
    EXPECT_EQ(image.getPixelAt(12, 14).getAlpha(), 0) << "beside the arrow";
}
