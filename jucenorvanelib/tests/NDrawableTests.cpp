/*
 * Checks how a drawable turns XML attributes into stored settings and how those settings come out
 * as pixels. Most tests follow one of two paths: an XML fragment is read into a drawable of known
 * size and its fields or getters are compared, or fields are set directly, the drawable is painted
 * into an in-memory image and single pixels are probed. Positions and sizes are mostly stored as
 * fractions of the area, so the size must be set before attributes are read or values checked. The
 * remaining tests cover the shared attribute tables, the text parsers, the glow rings and the
 * handover to SmartComponent.
 */
#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "NDrawable.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// gtest builds a new fixture for each test, so the builder context starts fresh every time, but it
// is shared by all the Read calls inside one test.
class NDrawableTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    // A drawable of a w x h area that read the fragment.
    std::unique_ptr<NDrawable> Read(const std::string& inXml, int inW = 200, int inH = 100, bool inSkipBounds = false)
    {
        // The name "d" is part of the expected error texts further down, so changing it here
        // breaks those comparisons.
        auto drawable = std::make_unique<NDrawable>("d");
        // The size has to be there before the attributes are read: pixel values are divided by it,
        // and a width or height of 0 is refused with an exception.
        drawable->SetSize(inW, inH);
        uitest::XmlFragment fragment(inXml);
        drawable->GetDrawableAttribute(fragment.Node(), mContext, inSkipBounds);
        return drawable;
    }

    // Runs Read for its exception and returns the message, or "no error" when nothing is thrown,
    // so a missing refusal shows up as a plain text mismatch.
    std::string Error(const std::string& inXml, int inW = 200, int inH = 100)
    {
        try
        {
            Read(inXml, inW, inH);
        }
        catch (const std::exception& e)
        {
            const std::string text = e.what();
            // Cuts the message at its last opening parenthesis, so expected texts leave out that
            // tail. Without a parenthesis rfind gives npos and substr returns the whole message.
            return text.substr(0, text.rfind('('));
        }
        return "no error";
    }

    // The drawable painted over transparent black into an image of its area.
    static juce::Image Paint(NDrawable& inDrawable)
    {
        // The last argument clears the image, which lets the tests take an alpha of 0 to mean that
        // nothing was drawn at that pixel.
        juce::Image image(juce::Image::ARGB, inDrawable.GetDrawingWidth(), inDrawable.GetDrawingHeight(), true);
        juce::Graphics g(image);
        inDrawable.Draw(g);
        return image;
    }

    // Reads through the attribute's getter and not the field, so a relative setting comes back in
    // pixels: a border stored as 0.01 on a 200-pixel width gives 2.
    static double Value(const NDrawable& inDrawable, const std::string& inName)
    {
        return GetAttributeEntry(inDrawable.GetAttributes(), inName).mGetter(inDrawable).ToDouble();
    }

    // Names recorded in it add up over the reads of a test, so recording is switched on just
    // before the read that is to be checked.
    UIBuilderContext mContext;
};

} // namespace

TEST_F(NDrawableTest, TablesAreSharedAndBuiltOnTheDrawableTable)
{
    NDrawable first("a");
    NDrawable second("b");
    // Compares addresses: both drawables must return the very same table object, not equal copies.
    EXPECT_EQ(&first.GetAttributes(), &second.GetAttributes());
    EXPECT_EQ("drawable", first.GetAttributes().GetName());
    const char* names[] = {"title", "bg-color", "gradient-direction", "grad-down", "gradient-color", "gradient-size",
                           "grad-outline-color", "grad-vertical-outline", "grad-invert-hover", "border",
                           "border-color", "border-thickness", "border-dash-length", "rounded-corners",
                           "rounded-corners-size", "border-bottom", "inner-shadow-radius", "inner-shadow", "text",
                           "text-x", "text-w", "text-y", "text-h", "text-color", "text-color-style", "text-justify",
                           "text-display", "text-rotate", "text-rotate-style", "text-multiline", "text-fitted",
                           "fitted-max-lines", "fitted-horizontal-squeeze", "text-glow", "fontsize", "font", "bold",
                           "italic", "underline", "resize-font", "uppercase"};
    // A new row in the drawable table needs its name in the list above. The count is compared with
    // the drawable's own table, while the names are looked up in the component's.
    EXPECT_EQ(std::size(names), first.GetAttributes().GetEntries().size());
    SmartComponent component("c");
    for (const char* name : names)
        EXPECT_NE(nullptr, component.GetAttributes().Find(name)) << name; // the smart component's table extends it

    // "title" is the smart component's own (it renames the component) and is never copied.
    const AttributeEntry& title = GetAttributeEntry(component.GetAttributes(), "title");
    EXPECT_TRUE(title.mFlags & kAttributeNotCopied);
    // The rename also prepares the copy check at the end of the test, where this name must
    // survive.
    title.mSetter(component, AttributeValue("renamed"));
    EXPECT_EQ("renamed", component.getName().toStdString());

    // A float row yields a double and takes an int; the parsers read their own syntaxes.
    const AttributeEntry& size = GetAttributeEntry(first.GetAttributes(), "gradient-size");
    size.mSetter(first, AttributeValue(2));
    EXPECT_EQ(2.0f, first.mGradientSize);
    EXPECT_EQ(3, size.mGetter(first).GetKind());
    // Justification values are sums of JUCE flags: top 8 + right 2 = 10.
    EXPECT_EQ(10, GetAttributeEntry(first.GetAttributes(), "text-justify").mParser("tr", "d").ToInt());
    EXPECT_EQ(3, GetAttributeEntry(first.GetAttributes(), "gradient-direction").mParser("right", "d").ToInt());

    first.mTextMultiline = true;
    // Through the setters the two modes exclude each other silently: switching one on clears the
    // other, so the last one set wins. In a fragment, asking for both raises an error.
    GetAttributeEntry(first.GetAttributes(), "text-fitted").mSetter(first, AttributeValue(true));
    EXPECT_FALSE(first.mTextMultiline);
    GetAttributeEntry(first.GetAttributes(), "text-multiline").mSetter(first, AttributeValue(true));
    EXPECT_FALSE(first.mTextFitted);

    // A drawable copied into a smart component: shared names of one type travel, the title does not.
    first.mBgColour = juce::Colours::red;
    first.SetText("copied");
    first.mTextGlow = true;
    component.CopyAttributesFrom(first);
    EXPECT_EQ(juce::Colours::red, component.mBgColour);
    EXPECT_EQ("copied", component.GetText());
    EXPECT_TRUE(component.mTextGlow);
    // Had the title travelled with the other attributes, the name would now be "a", that of the
    // source drawable.
    EXPECT_EQ("renamed", component.GetName());
}

// Feeds the static parsers directly, without a drawable; the second argument is just the name that
// they put in their error texts.
TEST_F(NDrawableTest, TextSyntaxesOfJustificationCornersAndDirection)
{
    struct Case
    {
        const char* mText;
        int mJustification; // -1: error
        const char* mError;
    };
    // Flags are left 1, right 2, centred across 4, top 8, bottom 16, centred down 32. An axis that
    // is not named is centred, so "l" is 1 + 32 = 33 and "cb" is 4 + 16 = 20. Letter case is
    // ignored, and decimal or hexadecimal numbers are taken as the flags themselves.
    const Case justifications[] = {
        {"l", 33, ""},  {"R", 34, ""},  {"tr", 10, ""}, {"cb", 20, ""}, {"c", 36, ""},
        {"0x11", 17, ""}, {"12", 12, ""}, {"0", 0, ""},  {"cc", 36, ""}, {"tl", 9, ""},
        {"lr", -1, "2 horizontal flags in justification type for drawable d: \"lr\"."},
        {"tb", -1, "2 vertical flags in justification type for drawable d: \"tb\"."},
        {"ltr", -1, "Bad justification type for drawable d: \"ltr\"."},
        {"x", -1, "Unknown justification flag 'x' for drawable d: \"x\"."},
    };
    for (const Case& c : justifications)
    {
        // Since 0 is a valid result (the text "0"), the error rows are marked by a negative
        // number.
        if (c.mJustification >= 0)
        {
            EXPECT_EQ(c.mJustification, NDrawable::GetJustificationFromAttribute(c.mText, "d")) << c.mText;
            continue;
        }
        try
        {
            NDrawable::GetJustificationFromAttribute(c.mText, "d");
            // Reached when the parser accepts a text it should refuse; without this line such a
            // row would pass unnoticed.
            ADD_FAILURE() << c.mText;
        }
        catch (const Norvane::CException& e)
        {
            const std::string text = e.what();
            EXPECT_EQ(c.mError, text.substr(0, text.rfind('('))) << c.mText;
        }
    }
    // The flags of "tl" (5) and "rb" (10) share no bit and together make 15, all corners. Numeric
    // text is not taken as a flag value here: "1" gives 15 and "2" gives 0.
    const std::pair<const char*, int> corners[] = {{"1", 15}, {"2", 0}, {"0", 0}, {"a", 15}, {"tl", 5}, {"rb", 10}};
    for (const auto& [text, flags] : corners)
        EXPECT_EQ(flags, NDrawable::GetCornerFromAttribute(text, "d")) << text;
    EXPECT_THROW(NDrawable::GetCornerFromAttribute("abc", "d"), Norvane::CException);
    EXPECT_THROW(NDrawable::GetCornerFromAttribute("x", "d"), Norvane::CException);
    EXPECT_EQ(0, GetGradientDirectionFromAttribute("up", "d"));
    EXPECT_EQ(2, GetGradientDirectionFromAttribute("left", "d"));
    // Directions are case-sensitive, unlike justifications. The exception is a
    // std::invalid_argument whose text is compared whole, without cutting a tail.
    try
    {
        GetGradientDirectionFromAttribute("Down", "d");
        ADD_FAILURE();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ("d: string Down doesn't represent a gradient direction.", e.what());
    }
}

// Each fragment is read into a new 200 x 100 drawable unless a size is given, so expected
// fractions are pixels divided by 200 across and by 100 down.
TEST_F(NDrawableTest, AttributesFromFragments)
{
    // 10 / 200 = 0.05 and 100 / 200 = 0.5 across; 20 / 100 = 0.2 and 50 / 100 = 0.5 down.
    auto placed = Read(R"(<drawable x="10" y="20" w="100" h="50"/>)");
    EXPECT_FLOAT_EQ(0.05f, placed->mRelX);
    EXPECT_FLOAT_EQ(0.2f, placed->mRelY);
    EXPECT_FLOAT_EQ(0.5f, placed->mRelW);
    EXPECT_FLOAT_EQ(0.5f, placed->mRelH);
    EXPECT_EQ(1.0f, Read(R"(<drawable w="200"/>)")->mRelW);

    // A relative 2-pixel border follows the area's width.
    auto bordered = Read(R"(<drawable border-thickness="2"/>)");
    // Giving a thickness is enough to switch the border on. It is stored as 2 / 200 = 0.01, so on
    // a width of 400 the getter gives 4.
    EXPECT_TRUE(bordered->mBorder);
    EXPECT_FLOAT_EQ(0.01f, bordered->mBorderThickness);
    EXPECT_FLOAT_EQ(2.0f, static_cast<float>(Value(*bordered, "border-thickness")));
    bordered->SetSize(400, 100);
    EXPECT_FLOAT_EQ(4.0f, static_cast<float>(Value(*bordered, "border-thickness")));
    // A colour alone also switches the border on, and its effective thickness is then 1 pixel.
    auto coloured = Read(R"(<drawable border-color="0xff000000"/>)");
    EXPECT_TRUE(coloured->mBorder);
    EXPECT_FLOAT_EQ(1.0f, coloured->GetEffectiveBorderThickness());
    // With border-resize off, the thickness is kept in pixels and not divided by the width.
    auto pixels = Read(R"(<drawable border-resize="0" border-thickness="3"/>)");
    EXPECT_FALSE(pixels->mBorderResize);
    EXPECT_FLOAT_EQ(3.0f, pixels->mBorderThickness);

    // Degrees become radians (90 gives pi / 2), "b" becomes 16 + 4 = 20, and the corner size
    // becomes 20 / 200 = 0.1. A corner size without rounded-corners selects all four corners (15).
    // The dash length of 10 is read back in pixels through its getter.
    auto text = Read(R"(<drawable text="t" uppercase="0" text-rotate="90" text-justify="b" rounded-corners-size="20"
                                   text-fitted="1" fitted-max-lines="2" resize-font="0" border-dash-length="10"/>)");
    EXPECT_EQ(1, text->mUpperCase);
    EXPECT_NEAR(1.5707963f, text->mTextRotation, 1e-6f);
    EXPECT_EQ(0, text->mTextRotateStyle);
    EXPECT_EQ(20, text->mJustification);
    EXPECT_EQ(15, text->mCornerFlags);
    EXPECT_FLOAT_EQ(0.1f, text->mCornerSize);
    EXPECT_FLOAT_EQ(10.0f, static_cast<float>(Value(*text, "border-dash-length")));
    EXPECT_TRUE(text->mTextFitted);
    EXPECT_EQ(2, text->mFittedMaxLines);
    EXPECT_TRUE(text->mResizeFont); // a lone "resize-font" is ignored
    // The line limit depends on text-fitted being read: as that is skipped here, the 2 is not
    // taken and the value stays 1000.
    auto notFitted = Read(R"(<drawable fitted-max-lines="2" text-multiline="0" text-fitted="1"/>)");
    EXPECT_EQ(1000, notFitted->mFittedMaxLines);
    EXPECT_FALSE(notFitted->mTextFitted); // "text-multiline" present: "text-fitted" is not read

    // Switched on just before this one read, so that the set checked below holds the names from
    // this fragment and not from those above.
    mContext.mRecordUsedComponents = true;
    auto gradient = Read(R"(<drawable gradient-color="0xff102030" gradient-direction="left" border-bottom="0"/>)");
    EXPECT_EQ(juce::Colour(0xff102030u), gradient->mGradientColour);
    EXPECT_EQ(2, gradient->mGradientDirection);
    EXPECT_FALSE(gradient->mBorderBottom);
    EXPECT_EQ(std::set<std::string>{"gradient-color"}, mContext.mUsedComponents);

    EXPECT_EQ("Parent Component WIDTH of drawable d is null", Error("<drawable/>", 0, 10));
    EXPECT_EQ("Parent Component HEIGHT of drawable d is null", Error("<drawable/>", 10, 0));
    EXPECT_EQ("Component: d, text-multiline and text-fitted are exclusive.",
              Error(R"(<drawable text-multiline="1" text-fitted="1"/>)"));
    EXPECT_EQ("Component: d, text-rotate-style expected string value left.",
              Error(R"(<drawable text-rotate="10" text-rotate-style="right"/>)"));
    // Refusals of a value name its attribute first, then give the check's own text.
    EXPECT_EQ(0u, Error(R"(<drawable rounded-corners="abc"/>)")
                      .rfind("attribute rounded-corners=\"abc\": Bad corner flag for drawable d: \"abc\".", 0));
    EXPECT_EQ(0u, Error(R"(<drawable bg-color="12345"/>)").rfind("attribute bg-color=\"12345\": Attribute color malformed 12345", 0));
}

// A single face is painted repeatedly while its fields change, so each step builds on the settings
// left by the one before.
TEST_F(NDrawableTest, GradientEndsAndHoverInversion)
{
    NDrawable face("face");
    face.SetSize(20, 100);
    face.mBgColour = juce::Colours::blue;
    face.mGradientColour = juce::Colours::red;
    face.mGradientSize = 1.0f;
    // Calls DrawBackground directly because Draw gives neither hover nor gradient. The last
    // argument switches the gradient on, and the colour passed has an alpha of 0.
    auto paint = [&](bool inHovered) {
        juce::Image image(juce::Image::ARGB, 20, 100, true);
        juce::Graphics g(image);
        face.DrawBackground(g, false, inHovered, juce::Colour(0x00ffffffu), true);
        return image;
    };
    // Down: the gradient colour at the bottom edge, the background at the top.
    juce::Image image = paint(false);
    // The tolerance is needed because a pixel is sampled slightly inside the ramp, where the end
    // colour is already mixed with a little of the other.
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, image.getPixelAt(10, 0), 6));
    EXPECT_TRUE(uitest::Near(juce::Colours::red, image.getPixelAt(10, 99), 6));
    EXPECT_TRUE(uitest::Near(juce::Colours::red, paint(true).getPixelAt(10, 99), 6)); // hovered alone: no change
    face.mGradInvertHover = true;
    image = paint(true);
    EXPECT_TRUE(uitest::Near(juce::Colours::red, image.getPixelAt(10, 0), 6));
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, image.getPixelAt(10, 99), 6));

    // Right, with no gradient colour: from 1.1 to 0.9 of the brightness, brighter at the right.
    face.mGradInvertHover = false;
    face.mGradientDirection = 3;
    // An alpha of 0 counts as no gradient colour, so the ramp is derived from the background:
    // about 0.45 to 0.55 for a grey of 0.5. That is a difference of 0.1 edge to edge, and a little
    // less between the outermost pixel centres, hence the margin of 0.08.
    face.mGradientColour = juce::Colour(0x00ffffffu);
    face.mBgColour = juce::Colour::greyLevel(0.5f);
    image = paint(false);
    EXPECT_GT(image.getPixelAt(19, 50).getBrightness(), image.getPixelAt(0, 50).getBrightness() + 0.08f);

    // Without the gradient flag (a stand-alone drawable's Draw) the fill is flat; an unset colour draws nothing.
    image = Paint(face);
    EXPECT_EQ(image.getPixelAt(0, 50), image.getPixelAt(19, 50));
    face.mBgColour = juce::Colours::transparentBlack;
    EXPECT_EQ(0, Paint(face).getPixelAt(10, 50).getAlpha());
}

// Works on one 100 x 20 face, so relative lengths are fractions of 100 and the last row is 19.
// Settings carry over from step to step.
TEST_F(NDrawableTest, BordersCornersAndDashes)
{
    NDrawable face("face");
    face.SetSize(100, 20);
    face.mBorder = true;
    face.mBorderColour = juce::Colours::black;
    // Makes the thicknesses below plain pixels; otherwise 1.0 would be taken as a fraction of the
    // width.
    face.mBorderResize = false;
    face.mBorderThickness = 1.0f;
    face.mBgColour = juce::Colours::white;
    // A 1-pixel border lies on the outermost pixels.
    juce::Image image = Paint(face);
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(0, 10)));
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(99, 10)));
    EXPECT_TRUE(uitest::Near(juce::Colours::white, image.getPixelAt(1, 10)));

    // Dashes of 10 pixels leave gaps; a dash length of 0 neither hangs nor leaves gaps.
    face.mDashLength = 0.1f; // of the width
    image = Paint(face);
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(5, 0)));
    EXPECT_TRUE(uitest::Near(juce::Colours::white, image.getPixelAt(15, 0)));
    face.mDashLength = 0.0f;
    image = Paint(face);
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(5, 0)));
    EXPECT_TRUE(uitest::Near(juce::Colours::black, image.getPixelAt(15, 0)));
    face.mDashLength = -1.0f;

    // Rounded bottom corners; without a bottom border the top ones are rounded and the bottom square.
    face.mBorder = false;
    face.mCornerFlags = 2;
    face.mCornerSize = 0.08f; // 8 pixels
    image = Paint(face);
    EXPECT_EQ(0, image.getPixelAt(0, 19).getAlpha());
    EXPECT_TRUE(uitest::Near(juce::Colours::white, image.getPixelAt(0, 0)));
    // The corner flags still ask for the bottom here; a missing bottom border overrides them and
    // moves the rounding to the top.
    face.mBorderBottom = false;
    image = Paint(face);
    EXPECT_EQ(0, image.getPixelAt(0, 0).getAlpha());
    EXPECT_TRUE(uitest::Near(juce::Colours::white, image.getPixelAt(0, 19)));

    // The default inner shadow darkens inside the border, fading inwards.
    face.mBorderBottom = true;
    face.mCornerFlags = 0;
    face.mBorder = true;
    face.mBorderThickness = 2.0f;
    face.mInnerShadowRadius = 3.0f;
    // The border takes rows 0 and 1, so row 3 lies just inside it, in the shadow, and row 9 is
    // near the middle of the face.
    image = Paint(face);
    EXPECT_LT(image.getPixelAt(50, 3).getBrightness(), image.getPixelAt(50, 9).getBrightness());
}

// Rings come widest first. Their number is the whole part of the radius plus one, the second
// argument is the thickness of the innermost ring, and the third is its alpha, from which the
// outer ones fall off.
TEST_F(NDrawableTest, GlowRingsFollowTheGaussian)
{
    // A 20-pixel text box: eleven rings from 11 down to 1 pixels, the innermost at 17.
    const std::vector<GlowRing> text = GetGlowRings(10.0f, 1.0f, 17);
    ASSERT_EQ(11u, text.size());
    EXPECT_EQ(11.0f, text.front().mThickness);
    EXPECT_EQ(1.0f, text.back().mThickness);
    EXPECT_EQ(17, text.back().mAlpha);
    EXPECT_EQ(0, text.front().mAlpha);
    // A radius of 4 gives 4 + 1 = 5 rings, the widest being 4 + 2 = 6 thick.
    const std::vector<GlowRing> path = GetGlowRings(4.0f, 2.0f, 200);
    ASSERT_EQ(5u, path.size());
    EXPECT_EQ(6.0f, path.front().mThickness);
    EXPECT_EQ(200, path.back().mAlpha);
    // An empty box or a zero radius: the innermost ring alone, never 0 / 0.
    for (const float radius : {0.0f, 0.5f})
    {
        const std::vector<GlowRing> rings = GetGlowRings(radius, 1.0f, 17);
        ASSERT_EQ(1u, rings.size());
        EXPECT_EQ(17, rings[0].mAlpha);
    }
}

// One label is changed step by step through box, upper case, vertical placing, shortening and
// glow, so the order of the blocks matters.
TEST_F(NDrawableTest, TextBoxLayoutAndGlow)
{
    NDrawable label("label");
    label.SetSize(200, 100);
    label.SetText("Volume 2");
    label.mTextColour = juce::Colours::white;
    label.mTextX = 0.1f;
    label.mTextY = 0.2f;
    // The box starts at 0.1 x 200 = 20 and 0.2 x 100 = 20. With no width or height set it reaches
    // the right and bottom edges, leaving 180 x 80.
    EXPECT_EQ(juce::Rectangle<int>(20, 20, 180, 80), label.GetTextBox());

    // Upper case changes what is drawn, not the text.
    label.mUpperCase = 1;
    const juce::Image upper = Paint(label);
    EXPECT_EQ("Volume 2", label.GetText());
    // The copy carries over every other setting, including the upper-case flag, which is therefore
    // reset before the text is given in capitals. Equal pixels then show that the flag changes the
    // drawn letters and nothing else.
    NDrawable shouting(label);
    shouting.mUpperCase = 0;
    shouting.SetText("VOLUME 2");
    const juce::Image expected = Paint(shouting);
    bool same = true;
    for (int y = 0; y < 100 && same; ++y)
        for (int x = 0; x < 200 && same; ++x)
            same = upper.getPixelAt(x, y) == expected.getPixelAt(x, y);
    EXPECT_TRUE(same);

    // Multi-line text justified to the bottom ends at the box's bottom edge.
    label.mTextMultiline = true;
    // 16 | 1 is bottom and left, 8 | 1 top and left. The box runs from y 20 to y 100, which gives
    // the two expected edges.
    label.mJustification = 16 | 1;
    EXPECT_NEAR(100.0f, label.GetTextBounds().getBottom(), 1.0f);
    label.mJustification = 8 | 1;
    EXPECT_NEAR(20.0f, label.GetTextBounds().getY(), 0.01f);

    // Three lines in a box of two: two lines remain and end with "...".
    label.SetText("alpha beta gamma delta epsilon zeta eta theta");
    juce::GlyphArrangement glyphs;
    float offset = 0.0f;
    // The width and height below must be measured with the font that the layout really uses, or
    // the number of lines would not be predictable.
    const juce::Font font = label.GetEffectiveFont();
    const int width = static_cast<int>(font.getStringWidthFloat("alpha beta gamma "));
    // The width holds about three words, so eight words need three lines, while 2.5 line heights
    // have room for two whole ones.
    label.LayOutText(glyphs, label.GetText(), 0, 0, width, static_cast<int>(font.getHeight() * 2.5f), true, offset);
    std::set<int> baselines;
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        // Lines are counted by their distinct baselines, cut to whole pixels so that tiny
        // differences within a line do not count as another line.
        baselines.insert(static_cast<int>(glyphs.getGlyph(i).getBaselineY()));
        shown += juce::String::charToString(glyphs.getGlyph(i).getCharacter());
    }
    EXPECT_EQ(2u, baselines.size());
    EXPECT_TRUE(shown.endsWith("...")) << shown;

    // Glow paints around the letters; a glowing text in a box of height 0 paints without failing.
    label.mTextMultiline = false;
    label.SetText("I");
    label.mJustification = 36;
    label.mTextX = label.mTextY = 0.0f;
    const juce::Image plain = Paint(label);
    label.mTextGlow = true;
    const juce::Image glowing = Paint(label);
    int plainPixels = 0, glowPixels = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            plainPixels += plain.getPixelAt(x, y).getAlpha() > 0;
            glowPixels += glowing.getPixelAt(x, y).getAlpha() > 0;
        }
    EXPECT_GT(glowPixels, plainPixels);
    // A top edge at the full height leaves a box of height 0 while the glow is still on, the case
    // in which the glow radius has nothing to be derived from.
    label.mTextY = 1.0f;
    EXPECT_EQ(0, label.GetTextBox().getHeight());
    EXPECT_NO_THROW(Paint(label));
}

// Same colours as in the drawable's gradient test, but taken through the component's own painting,
// where a field and not an argument switches the gradient on.
TEST_F(NDrawableTest, ComponentGradientTurnsOverWhileHoveredEvenWhenDisabled)
{
    SmartComponent face("face");
    face.setBounds(0, 0, 20, 100);
    face.mBgColour = juce::Colours::blue;
    face.mGradientColour = juce::Colours::red;
    face.mGradientSize = 1.0f;
    face.mBackgroundGradient = true;
    face.mGradInvertHover = true;
    face.mDisableColour = juce::Colour(0x00ffffffu); // no veil over the disabled face
    // The state without hover is checked first, as the reference for the turned gradient below.
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(face, 10, 99), 6));
    // Forces the hover state by a field, so the test needs no mouse.
    face.mForcedHover = true;
    face.setEnabled(false);
    EXPECT_TRUE(uitest::Near(juce::Colours::red, uitest::Probe(face, 10, 0), 6));
    EXPECT_TRUE(uitest::Near(juce::Colours::blue, uitest::Probe(face, 10, 99), 6));
}

// The gradient argument is off, so any difference in brightness between the edges and the middle
// comes from the outline.
TEST_F(NDrawableTest, VerticalOutlineIsLightOnTopAndDarkBelow)
{
    NDrawable face("face");
    face.SetSize(100, 40);
    face.mBgColour = juce::Colour::greyLevel(0.5f);
    face.mCornerFlags = 15;
    face.mCornerSize = 0.1f;
    face.mGradVerticalOutline = true;
    juce::Image image(juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g(image);
        face.DrawBackground(g, false, false, juce::Colour(0x00ffffffu), false);
    }
    // The middle of the same image is the reference. All probes are at x 50, well away from the
    // rounded corners of 0.1 x 100 = 10 pixels.
    const float inside = image.getPixelAt(50, 20).getBrightness();
    EXPECT_GT(image.getPixelAt(50, 0).getBrightness(), inside + 0.1f);
    EXPECT_LT(image.getPixelAt(50, 39).getBrightness(), inside - 0.1f);
    // Without a border or the vertical outline the outline has no thickness: the fill alone shows.
    face.mGradVerticalOutline = false;
    face.mGradOutlineColour = juce::Colours::red;
    // The outline colour is set but must not show: the edge pixel equals one from the inside.
    EXPECT_EQ(Paint(face).getPixelAt(50, 0), Paint(face).getPixelAt(50, 20));
}

TEST_F(NDrawableTest, RotatedTextTurnsAboutTheBoxCentre)
{
    NDrawable label("label");
    // A square area gives the turned text as much room in height as the flat text had in width; a
    // cut-off text would shift the measured centre.
    label.SetSize(200, 200);
    label.SetText("WWWWWW");
    label.mTextColour = juce::Colours::white;
    // Finds the smallest rectangle around all painted pixels. The first one found starts the box
    // and each later one enlarges it.
    auto painted = [&] {
        const juce::Image image = Paint(label);
        juce::Rectangle<int> box;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt(x, y).getAlpha() > 0)
                    box = box.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1) : box.getUnion({x, y, 1, 1});
        return box;
    };
    const juce::Rectangle<int> flat = painted();
    EXPECT_GT(flat.getWidth(), flat.getHeight());
    label.mTextRotation = juce::MathConstants<float>::halfPi;
    const juce::Rectangle<int> turned = painted();
    EXPECT_GT(turned.getHeight(), turned.getWidth());
    EXPECT_NEAR(flat.getCentreX(), turned.getCentreX(), 3);
    EXPECT_NEAR(flat.getCentreY(), turned.getCentreY(), 3);
}

TEST_F(NDrawableTest, FontsByNameKeepTheTextSize)
{
    // The angle brackets are escaped for XML; the name read is JUCE's placeholder <Sans-Serif>,
    // not a font file.
    auto sized = Read(R"(<drawable font="&lt;Sans-Serif&gt;" fontsize="20" italic="1" underline="1" bold="0"/>)");
    EXPECT_NEAR(20.0, Value(*sized, "fontsize"), 0.01);
    EXPECT_EQ("<Sans-Serif>", GetAttributeEntry(sized->GetAttributes(), "font").mGetter(*sized).ToString());
    EXPECT_TRUE(GetAttributeEntry(sized->GetAttributes(), "italic").mGetter(*sized).TruthValue());
    EXPECT_TRUE(GetAttributeEntry(sized->GetAttributes(), "underline").mGetter(*sized).TruthValue());
    EXPECT_FALSE(GetAttributeEntry(sized->GetAttributes(), "bold").mGetter(*sized).TruthValue());

    // Another font by name keeps the point height; a font that is neither installed nor shipped fails.
    sized->SetFontByName("<Monospaced>");
    EXPECT_NEAR(20.0, Value(*sized, "fontsize"), 0.01);
    EXPECT_EQ("<Monospaced>", sized->GetFont().getTypefaceName().toStdString());
    uitest::FixtureFolder();
    EXPECT_EQ("Font NoSuchFont.ttf not existing on folder fonts/",
              Error(R"(<drawable font="NoSuchFont.ttf"/>)"));
}

TEST_F(NDrawableTest, AnEmptyOrInvertedTextBoxAndANanFontSizeGiveAUsableFont)
{
    // Usable means a height that is finite and above 0. The finite check is needed as well,
    // because infinity would pass the comparison.
    const auto expectUsable = [](const NDrawable& inDrawable, const std::string& inWhat) {
        const float height = inDrawable.GetEffectiveFont().getHeight();
        EXPECT_TRUE(std::isfinite(height) && height > 0.0f) << inWhat << ": " << height;
    };
    // A font size relative to the box has nothing to be divided by here: the first box has no
    // height, the second a negative one, and the third is empty with a font size of 0 as well.
    for (const char* xml : {R"(<drawable x="0" y="0" w="50" h="0" fontsize="20" text="a"/>)",
                            R"(<drawable x="0" y="0" w="50" h="-10" fontsize="20" text="a"/>)",
                            R"(<drawable x="0" y="0" w="0" h="0" fontsize="0" text="a"/>)"})
    {
        auto drawable = Read(xml);
        expectUsable(*drawable, xml);
        // Setting a font afterwards reaches the same box by another way than the fontsize
        // attribute, so the height is checked again.
        drawable->SetFont(juce::Font(12.0f));
        expectUsable(*drawable, std::string("a font set later on ") + xml);
        EXPECT_TRUE(std::isfinite(Value(*drawable, "fontsize"))) << xml;
        // No pixel is checked; painting just has to finish, since an exception would fail the
        // test.
        Paint(*drawable);
    }
    auto drawable = Read(R"(<drawable fontsize="20"/>)");
    // The box is normal this time and the font itself carries the NaN. Every ordering comparison
    // with NaN is false, so a plain check for a height of 0 or less would let it through.
    drawable->SetFont(juce::Font(12.0f).withHeight(std::nanf("")));
    expectUsable(*drawable, "a size that is no number");
}
