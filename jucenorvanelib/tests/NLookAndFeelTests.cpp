/*
 * Checks the shared look-and-feel: starting metrics and colours, loading from XML, fallback fonts,
 * glow drawing and its user-counted lifetime. Most tests go through a guard that destroys the
 * singleton before and after, so state set by one test does not reach the next. XML colours travel
 * in two steps, first into NColour and then into JUCE's colour identifiers, and the tests read
 * both ends. Tests that point the resources at another folder finish by calling
 * uitest::FixtureFolder(), because that setting lies outside the guard.
 */
#include "CException.h"
#include "LogCapture.h"
#include "NColour.h"
#include "NFont.h"
#include "NLookAndFeel.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using Norvane::CException;
using Norvane::JuceNorvaneLib::NColour;
using Norvane::JuceNorvaneLib::NFont;
using Norvane::JuceNorvaneLib::NLookAndFeel;
using Norvane::JuceNorvaneLib::NorvaneImageManager;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

namespace {

// A fresh look-and-feel for each test.
struct FreshLookAndFeel
{
    FreshLookAndFeel()
    {
        // JUCE's GUI has to be up before a look-and-feel is made. Destroying first drops an
        // instance that an earlier test may have left behind.
        uitest::EnsureJuceGui();
        NLookAndFeel::DestroyInstance();
    }
    ~FreshLookAndFeel() { NLookAndFeel::DestroyInstance(); }
    // The guard stores no pointer. The instance comes from GetInstance() at each access, so the
    // first access after the constructor's destroy is what creates the fresh one.
    NLookAndFeel& operator*() const { return *NLookAndFeel::GetInstance(); }
    NLookAndFeel* operator->() const { return NLookAndFeel::GetInstance(); }
};

// Turns a failed load into its message, so that cases can be compared as text. Only CException is
// caught; another exception type escapes and fails the test. What the node changed before failing
// stays in the look-and-feel passed in.
std::string InitFailure(NLookAndFeel& inLookAndFeel, const std::string& inXml)
{
    uitest::XmlFragment node(inXml);
    try
    {
        inLookAndFeel.InitFromXML(node.Node(), UIBuilderContext());
    }
    catch (const CException& e)
    {
        return e.what();
    }
    return "no failure";
}

} // namespace

TEST(NLookAndFeel, StartsWithTheMetricsAndHandsTheNamedColoursToJuce)
{
    FreshLookAndFeel lookAndFeel;
    // The whole map is compared, so a metric added, dropped or renamed fails here as well as a
    // changed value.
    const std::map<std::string, float> metrics = {{"combo-roundedcorner", 5.0f},     {"combo-two-triangles", 0.0f},
                                                  {"combo-txt-padding", 2.0f},       {"scrollbar-roundedcorner", 0.0f},
                                                  {"scrollbar-thumbindent", 2.0f},   {"popupmenu-item-height", 42.0f}};
    EXPECT_EQ(lookAndFeel->GetMetrics(), metrics);
    EXPECT_TRUE(lookAndFeel->UsesDefaultToggleButtons());
    // The values are ARGB with alpha in the top byte: 0x00ffffff is fully transparent, 0xffffffff
    // opaque white.
    const std::pair<int, juce::uint32> colours[] = {
        {juce::PopupMenu::backgroundColourId, 0xff2a2f39},  {juce::PopupMenu::highlightedBackgroundColourId, 0xffd3d3d3},
        {juce::PopupMenu::highlightedTextColourId, 0xff2a2f39}, {juce::ScrollBar::backgroundColourId, 0x00ffffff},
        {juce::ComboBox::arrowColourId, 0xffffffff},        {juce::ComboBox::outlineColourId, 0x00000000},
        {juce::TextButton::textColourOnId, 0xff99b9e7},     {juce::TooltipWindow::outlineColourId, 0xff9ae6ff},
        {juce::Slider::textBoxOutlineColourId, 0x00000000}, {juce::CaretComponent::caretColourId, 0xffffffff},
    };
    for (const auto& [id, argb] : colours)
        EXPECT_EQ(lookAndFeel->findColour(id).getARGB(), argb) << std::hex << id;
}

TEST(NLookAndFeel, TheXmlNodeSetsColoursMetricsSkinsAndTheToggleStyle)
{
    FreshLookAndFeel lookAndFeel;
    // The values probe the number reading: "0" must replace the default 5, "3.5px" gives 3.5 with
    // its unit dropped, and "abc" gives 0 rather than keeping the default 2. The colour 0x202020
    // names no alpha and comes out opaque.
    uitest::XmlFragment node(R"(<lookandfeel><user_togglebutton anything="1"/>)"
                             R"(<constants name="combo-roundedcorner" value="0"/>)"
                             R"(<constants name="scrollbar-thumbindent" value="3.5px"/>)"
                             R"(<constants name="combo-txt-padding" value="abc"/>)"
                             R"(<colour name="popupmenu-bg" value="0x202020"/>)"
                             R"(<skin name="dark"><style name="title" color="blue"/></skin></lookandfeel>)");
    EXPECT_TRUE(lookAndFeel->InitFromXML(node.Node(), UIBuilderContext()));
    EXPECT_FALSE(lookAndFeel->UsesDefaultToggleButtons());
    EXPECT_EQ(lookAndFeel->GetMetric("combo-roundedcorner"), 0.0f);
    EXPECT_EQ(lookAndFeel->GetMetric("scrollbar-thumbindent"), 3.5f);
    EXPECT_EQ(lookAndFeel->GetMetric("combo-txt-padding"), 0.0f);
    EXPECT_EQ(lookAndFeel->findColour(juce::PopupMenu::backgroundColourId).getARGB(), 0xff202020u);
    // Skin colours are kept in NColour under the skin's name and the style's name, apart from the
    // general colours.
    EXPECT_EQ(NColour::GetInstance()->GetSkinColour("dark", "title").getARGB(), 0xff0000ffu);

    // A later node without the toggle element keeps the program's toggle style; a null node is fine.
    uitest::XmlFragment later(R"(<lookandfeel><colour name="combobox-bg" value="red"/></lookandfeel>)");
    EXPECT_TRUE(lookAndFeel->InitFromXML(later.Node(), UIBuilderContext()));
    EXPECT_FALSE(lookAndFeel->UsesDefaultToggleButtons());
    EXPECT_TRUE(lookAndFeel->InitFromXML(nullptr, UIBuilderContext()));
    // Read after the null node, so this also shows that a null node leaves the colours set before
    // it alone.
    EXPECT_EQ(lookAndFeel->findColour(juce::ComboBox::backgroundColourId).getARGB(), 0xffff0000u);
}

TEST(NLookAndFeel, AnInvalidChildFailsAndLeavesTheEarlierChildrenApplied)
{
    // One instance serves all cases. Each case fails at its only child, so none prepares the
    // ground for the next.
    FreshLookAndFeel lookAndFeel;
    const struct
    {
        // The message is searched for as a part of the failure text, so text around it may change
        // freely.
        const char* xml;
        const char* message;
    } cases[] = {
        {R"(<l><constants name="combo-radius" value="1"/></l>)",
         "Attribute combo-radius not initialized on lookandfeel CTOR(Norvane::JuceNorvaneLib::NLookAndFeel::InitFromXML"},
        {R"(<l><constants value="1"/></l>)", "Attribute (name) required not defined"},
        {R"(<l><colour name="popupmenu-bg"/></l>)", "Attribute (value) required not defined"},
        {R"(<l><colour name="my-colour" value="red"/></l>)", "Colour my-colour not defined."},
        {R"(<l><colour name="popupmenu-bg" value="#123456"/></l>)", "Attribute color malformed #123456"},
        {R"(<l><skin/></l>)", "Attribute (name) required not defined"},
        {R"(<l><colours/></l>)", "[XML] Invalid Node in LookAndFeel: colours"},
    };
    // The text after << is only evaluated when the check fails, so InitFailure loads the fragment
    // a second time just for the report.
    for (const auto& c : cases)
        EXPECT_NE(InitFailure(*lookAndFeel, c.xml).find(c.message), std::string::npos)
            << c.xml << " gave " << InitFailure(*lookAndFeel, c.xml);

    // The colour before the failing child stays, but JUCE's identifiers are not refreshed.
    EXPECT_NE(InitFailure(*lookAndFeel, R"(<l><colour name="combobox-bg" value="blue"/><oops/></l>)"), "no failure");
    EXPECT_EQ(NColour::GetInstance()->GetColour("combobox-bg").getARGB(), 0xff0000ffu);
    // The refresh of JUCE's identifiers comes after the last child has been read. The failure at
    // the second child prevents it, so findColour still gives the starting colour while NColour
    // already holds blue.
    EXPECT_EQ(lookAndFeel->findColour(juce::ComboBox::backgroundColourId).getARGB(), 0xff050505u);
}

TEST(NLookAndFeel, AMissingFontIsLoggedAndReplacedByAPlainOne)
{
    FreshLookAndFeel lookAndFeel;
    // The folder must be changed before the first font request, since the look-up and its log
    // message happen on the way to the font.
    Norvane::Resources::GetInstance()->SetResourcesFolder("/nonexistent-brisquel-fonts/");
    LogCapture log("description error\n");
    EXPECT_EQ(lookAndFeel->GetIconFont().getHeight(), 15.0f);
    EXPECT_EQ(lookAndFeel->GetBrandFont().getHeight(), 15.0f);
    const juce::Font menu = lookAndFeel->GetMenuFont();
    // The menu font keeps its size of 42 points even when its face is missing. The tolerance
    // covers the conversion between JUCE's font height and points.
    EXPECT_NEAR(menu.getHeightInPoints(), 42.0f, 0.01f);
    // Three fonts were requested, so three messages are expected. This is an assertion because the
    // next check indexes the first one, which belongs to the icon font, requested first.
    ASSERT_EQ(log.mMessages.size(), 3u);
    EXPECT_NE(log.mMessages[0].find("Font fontawesome-webfont.ttf not existing on folder fonts/"), std::string::npos)
        << log.mMessages[0];
    uitest::FixtureFolder();
}

TEST(NLookAndFeel, TheGlowIsFourWideningStrokesUnderTheLine)
{
    FreshLookAndFeel lookAndFeel;
    // The image starts cleared, so each alpha read below comes from the strokes alone.
    juce::Image image(juce::Image::ARGB, 60, 60, true);
    {
        // The inner scope ends the drawing context before the pixels are read.
        juce::Graphics g(image);
        juce::Path line;
        // At y 30.5 the line runs through the centre of pixel row 30. A stroke one pixel wide then
        // covers exactly that row, which is why its alpha can be checked as 255.
        line.startNewSubPath(10.0f, 30.5f);
        line.lineTo(50.0f, 30.5f);
        lookAndFeel->StrokePathWithGlow(g, line, 1.0f, 20.0f, juce::Colours::white);
    }
    // Two pixels off the line all four passes (alphas 5, 10, 15 and 26) overlap; nine pixels off
    // only the widest and faintest one.
    double clear = 1.0;
    // Overlapping passes multiply what they let through instead of adding up: 250/255 * 245/255 *
    // 240/255 * 229/255 is about 0.796, so the expected alpha is about 52, not the sum 56.
    for (const int alpha : {5, 10, 15, 26})
        clear *= 1.0 - alpha / 255.0;
    EXPECT_NEAR(image.getPixelAt(30, 28).getAlpha(), 255.0 * (1.0 - clear), 3.0);
    EXPECT_NEAR(image.getPixelAt(30, 39).getAlpha(), 5, 1);
    EXPECT_EQ(image.getPixelAt(30, 30).getAlpha(), 255);
    // Row 45 is 15 pixels from the line, beyond the 10 pixels that a glow 20 wide reaches on
    // either side.
    EXPECT_EQ(image.getPixelAt(30, 45).getAlpha(), 0);
}

// Controllers and editors use the look-and-feel in any order; it goes with the last of them, and
// the named colours, fonts and images go with it.
TEST(NLookAndFeel, LivesAsLongAsItsLastUser)
{
    uitest::EnsureJuceGui();
    NLookAndFeel::DestroyInstance();
    // The rounds below count from zero. A user left over from elsewhere would keep the instance
    // alive past the last step.
    ASSERT_EQ(NLookAndFeel::GetUserCount(), 0u);
    // Each order lists indices into the leave array: 0 is the first controller, 1 the editor, 2
    // the second controller.
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}, {1, 2, 0}};
    for (const auto& order : orders)
    {
        NLookAndFeel::AddUser(); // a controller
        // Kept to prove that the remaining users still see the same object and not one created
        // anew.
        NLookAndFeel* const first = NLookAndFeel::GetInstance();
        auto editor = std::make_unique<NLookAndFeel::ScopedUser>();
        NLookAndFeel::AddUser(); // a second controller
        // The colours and images are created on purpose, so that their absence after the last step
        // shows they were torn down with the look-and-feel.
        NColour::GetInstance();
        NorvaneImageManager::GetInstance();
        std::function<void()> leave[] = {[] { NLookAndFeel::RemoveUser(); }, [&] { editor.reset(); },
                                         [] { NLookAndFeel::RemoveUser(); }};
        for (size_t i = 0; i < order.size(); ++i)
        {
            leave[order[i]]();
            const bool last = i + 1 == order.size();
            // HasInstance() is asked first because GetInstance() would create a missing instance
            // and hide the loss.
            EXPECT_EQ(NLookAndFeel::HasInstance(), !last) << "step " << i;
            if (!last)
                EXPECT_EQ(NLookAndFeel::GetInstance(), first);
        }
        EXPECT_FALSE(NColour::HasInstance());
        EXPECT_FALSE(NFont::HasInstance());
        EXPECT_FALSE(NorvaneImageManager::HasInstance());
        EXPECT_EQ(NLookAndFeel::GetUserCount(), 0u);
    }
    // Leaving once too often changes nothing.
    NLookAndFeel::RemoveUser();
    // The count must stay at zero; if it dropped below, the next user would not be counted
    // properly.
    EXPECT_EQ(NLookAndFeel::GetUserCount(), 0u);
}

// The default sans-serif font comes from the cut of DejaVu Sans in the resources' fonts/ folder:
// upright faces only, and with the same advances and kerning as the system's font it is cut from.
TEST(NLookAndFeel, TheDefaultTextFontIsTheBundlesCutWithTheSystemFontsMetrics)
{
    // The folder is fixed at build time and is joined directly to the file names, so it has to end
    // with a slash.
    const std::string cut = BRISQUEL_TEST_TEXT_FONT_DIR;
    if (cut.empty())
        GTEST_SKIP() << "no text font here (fontTools missing for /usr/bin/python3)";
    FreshLookAndFeel lookAndFeel;
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/brisquel-text-font-XXXXXX";
    const std::string folder = std::string(::mkdtemp(pattern)) + "/";
    std::filesystem::create_directories(folder + "fonts");
    for (const char* name : {"BrisquelSans.ttf", "BrisquelSans-Bold.ttf"})
        std::filesystem::copy_file(cut + name, folder + "fonts/" + name);
    // Set only once both files are in place and before the first typeface request.
    Norvane::Resources::GetInstance()->SetResourcesFolder(folder);

    struct Case
    {
        // A null family or style means that the result must equal what JUCE's default look-up
        // gives for the same font.
        juce::Font mFont;
        const char* mFamily;
        const char* mStyle;
    };
    const Case cases[] = {
        {juce::Font(14.0f), "Brisquel Sans", "Book"},
        {juce::Font(14.0f, juce::Font::bold), "Brisquel Sans", "Bold"},
        {juce::Font("DejaVu Sans", 14.0f, juce::Font::plain), "Brisquel Sans", "Book"},
        // Left to JUCE's own look-up.
        {juce::Font(14.0f, juce::Font::italic), nullptr, nullptr},
        {juce::Font("DejaVu Serif", 14.0f, juce::Font::plain), nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        const juce::Typeface::Ptr face = lookAndFeel->getTypefaceForFont(c.mFont);
        ASSERT_NE(face, nullptr);
        // This look-up bypasses the look-and-feel, so it serves as the independent reference.
        const juce::Typeface::Ptr system = juce::Font::getDefaultTypefaceForFont(c.mFont);
        EXPECT_EQ(face->getName(), c.mFamily ? juce::String(c.mFamily) : system->getName()) << c.mFont.toString();
        EXPECT_EQ(face->getStyle(), c.mStyle ? juce::String(c.mStyle) : system->getStyle()) << c.mFont.toString();
    }
    EXPECT_EQ(NLookAndFeel::GetTextFontStyles("Brisquel Sans").joinIntoString(","), "Book,Bold");
    EXPECT_TRUE(NLookAndFeel::GetTextFontStyles("Brisquel Serif").isEmpty());

    // Kerned pairs (AV, To, Ty, LT), accents, Greek, Cyrillic, punctuation: as wide as in DejaVu Sans.
    const juce::String text = juce::CharPointer_UTF8(
        "AVATAR To Ty LT Wave \xc3\xa9t\xc3\xa9 \xce\x91\xce\x92\xce\x93 \xd0\x96\xd1\x83\xd0\xba "
        "\xe2\x80\x9c" "x" "\xe2\x80\x9d 1\xe2\x80\x93" "2");
    for (const bool bold : {false, true})
    {
        const juce::Font font(14.0f, bold ? juce::Font::bold : juce::Font::plain);
        // The style is named outright so that the reference is the upright face matching the cut:
        // "Book" for regular, "Bold" for bold.
        const juce::Typeface::Ptr system = juce::Font::getDefaultTypefaceForFont(font.withTypefaceStyle(bold ? "Bold" : "Book"));
        // The widths are only comparable if the system's font really is DejaVu Sans, so another
        // font stops the test here.
        ASSERT_EQ(system->getName(), "DejaVu Sans");
        EXPECT_FLOAT_EQ(lookAndFeel->getTypefaceForFont(font)->getStringWidth(text), system->getStringWidth(text))
            << (bold ? "bold" : "regular");
    }
    std::filesystem::remove_all(folder);
    uitest::FixtureFolder();
}

// Without the cut in the bundle, the system's font is used and the log says so once per face.
TEST(NLookAndFeel, WithoutTheTextFontTheSystemsSansSerifFontIsUsed)
{
    FreshLookAndFeel lookAndFeel;
    Norvane::Resources::GetInstance()->SetResourcesFolder("/nonexistent-brisquel-fonts/");
    LogCapture log("gui warning\n");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lookAndFeel->getTypefaceForFont(juce::Font(14.0f))->getName(), "DejaVu Sans");
    // Only the plain face is requested, twice, yet both faces are reported: the first request
    // looks for the regular and the bold file together, and the second adds nothing.
    ASSERT_EQ(log.mMessages.size(), 2u); // one per face
    for (const char* part : {"Font BrisquelSans.ttf not existing on folder fonts/", "; the system's sans-serif font is used"})
        EXPECT_NE(log.mMessages[0].find(part), std::string::npos) << log.mMessages[0];
    uitest::FixtureFolder();
}
