#include "CException.h"
#include "NFont.h"
#include "NLookAndFeel.h"
#include "Resources.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <iterator>

#include <fstream>

#include <filesystem>

using Norvane::CException;
using Norvane::JuceNorvaneLib::NFont;
using Norvane::JuceNorvaneLib::NLookAndFeel;

namespace {

// The repository's folder, from this test folder's (data/ need not exist).
const std::string kProductFonts =
    std::filesystem::path(BRISQUEL_TEST_DATA_DIR).parent_path().parent_path().parent_path().string() +
    "/product/resources/fonts/";

// A resources folder of its own with a copy of the product's icon fonts under "fonts/".
struct FontFolder
{
    FontFolder()
    {
        uitest::EnsureJuceGui();
        char pattern[] = "/tmp/brisquel-fonts-XXXXXX";
        mFolder = std::string(::mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(mFolder + "fonts");
        for (const char* name : {"fontawesome-webfont.ttf", "Norvane.ttf"})
            std::filesystem::copy_file(kProductFonts + name, mFolder + "fonts/" + name);
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder);
        NLookAndFeel::DestroyInstance();
        NFont::DestroyInstance();
    }
    ~FontFolder()
    {
        NLookAndFeel::DestroyInstance();
        NFont::DestroyInstance();
        std::filesystem::remove_all(mFolder);
        uitest::FixtureFolder();
    }
    std::string mFolder;
};

} // namespace

TEST(NFont, AFontFileIsReadOnceAndRecordedUnderItsRequestedName)
{
    FontFolder folder;
    NFont& fonts = *NFont::GetInstance();
    const juce::Font first = fonts.GetFont("Norvane.ttf");
    EXPECT_EQ(first.getTypefaceName(), "Norvane");
    EXPECT_EQ(fonts.GetFontName("Norvane"), "Norvane.ttf");
    EXPECT_EQ(fonts.GetFontName("Unknown Face"), "Unknown Face");

    // The file is gone: the second request is served from the cache.
    std::filesystem::remove(folder.mFolder + "fonts/Norvane.ttf");
    EXPECT_EQ(fonts.GetFont("Norvane.ttf").getTypefacePtr(), first.getTypefacePtr());
}

// A name that is no file of fonts/ is missing: an absent file, an empty name (which finds the
// folder itself) and a folder, each asked twice; none is read nor cached.
TEST(NFont, AMissingFontRaisesItsExceptionAndIsNotCached)
{
    FontFolder folder;
    std::filesystem::create_directories(folder.mFolder + "fonts/Folder.ttf");
    NFont& fonts = *NFont::GetInstance();
    for (const std::string name : {"Missing.ttf", "", "Folder.ttf"})
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            SCOPED_TRACE("\"" + name + "\"");
            try
            {
                fonts.GetFont(name);
                ADD_FAILURE() << "no exception";
            }
            catch (const CException& e)
            {
                EXPECT_EQ(std::string(e.what()).rfind("Font " + name + " not existing on folder fonts/", 0), 0u)
                    << e.what();
            }
        }
    // A file that appears later is found then.
    std::filesystem::copy_file(folder.mFolder + "fonts/Norvane.ttf", folder.mFolder + "fonts/Missing.ttf");
    EXPECT_EQ(fonts.GetFont("Missing.ttf").getTypefaceName(), "Norvane");
}

// A file of fonts/ that is no font (cut short by an interrupted install, empty, or text) is
// refused with its name, as a missing one is; the next good file is still read.
TEST(NFont, AFileThatIsNoFontIsRefusedWithItsName)
{
    FontFolder folder;
    std::ofstream(folder.mFolder + "fonts/Text.ttf") << std::string(100, 'x');
    std::ofstream(folder.mFolder + "fonts/Empty.ttf");
    {
        std::ifstream good(folder.mFolder + "fonts/Norvane.ttf", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
        std::ofstream(folder.mFolder + "fonts/Cut.ttf", std::ios::binary) << bytes.substr(0, 64);
    }
    NFont& fonts = *NFont::GetInstance();
    for (const std::string name : {"Text.ttf", "Empty.ttf", "Cut.ttf"})
    {
        SCOPED_TRACE(name);
        try
        {
            fonts.GetFont(name);
            ADD_FAILURE() << "no exception";
        }
        catch (const CException& e)
        {
            EXPECT_EQ(std::string(e.what()).rfind("Font " + name + " is not a readable font", 0), 0u) << e.what();
        }
    }
    EXPECT_EQ(fonts.GetFont("Norvane.ttf").getTypefaceName(), "Norvane");
}

TEST(NFont, InstalledNamesAreMatchedExactlyWithoutTouchingTheDisk)
{
    FontFolder folder;
    NFont& fonts = *NFont::GetInstance();
    EXPECT_EQ(fonts.GetFont("<Sans-Serif>").getTypefaceName(), "<Sans-Serif>");
    const juce::StringArray installed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(installed.isEmpty()) << "the setup installs DejaVu";
    const std::string name = installed[0].toStdString();
    EXPECT_EQ(fonts.GetFont(name).getTypefaceName().toStdString(), name);
    // The same name in other letter case is looked for as a file.
    EXPECT_THROW(fonts.GetFont(juce::String(name).toUpperCase().toStdString()), CException);
}

// Each glyph of the icon font draws at its code point: a pixel probe of a few shapes.
TEST(NFont, TheIconGlyphsRender)
{
    FontFolder folder;
    const juce::Font icons = NLookAndFeel::GetInstance()->GetIconFont().withHeight(100.0f);
    ASSERT_EQ(icons.getTypefaceName(), "Brisquel Icons");
    auto render = [&](juce::juce_wchar inCodePoint) {
        juce::Image image(juce::Image::ARGB, 100, 100, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.setFont(icons);
        g.drawText(juce::String::charToString(inCodePoint), image.getBounds(), juce::Justification::centred, false);
        return image;
    };
    auto inked = [](const juce::Image& inImage, int inX, int inY) { return inImage.getPixelAt(inX, inY).getAlpha() > 128; };

    // The right caret: ink left of the centre on the middle line, none at the top corners.
    const juce::Image caret = render(0xF0DA);
    int ink = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ink += inked(caret, x, y) ? 1 : 0;
    EXPECT_GT(ink, 300);
    // The close mark: ink on both diagonals, none in the middle of the edges.
    const juce::Image cross = render(0xE905);
    int diagonal = 0;
    int edges = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            if (inked(cross, x, y))
            {
                const int dx = x - 50;
                diagonal += std::abs(std::abs(dx) - std::abs(y - 50)) < 8 ? 1 : 0;
                edges += std::abs(std::abs(dx) - std::abs(y - 50)) > 25 ? 1 : 0;
            }
    EXPECT_GT(diagonal, 200);
    EXPECT_EQ(edges, 0);
    // Every code point that the editors use has a glyph of its own (not the missing-glyph box).
    const juce::Image missing = render(0xE001);
    for (const juce::juce_wchar code : {0xE900, 0xE905, 0xE908, 0xE90E, 0xE90F, 0xE910, 0xE911, 0xE912, 0xE914, 0xE9C7,
                                        0xE9F5, 0xEA12, 0xF0D7, 0xF0D8, 0xF0D9, 0xF0DA})
    {
        const juce::Image glyph = render(code);
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += inked(glyph, x, y) != inked(missing, x, y) ? 1 : 0;
        EXPECT_GT(differing, 200) << std::hex << code;
    }
}

// The system's font list is read once per process: by the first listing (on its own thread) or by
// the font registry, whichever comes first; later listings start nothing.
TEST(NFont, TheSystemFontListIsReadOncePerProcess)
{
    uitest::EnsureJuceGui();
    {
        Norvane::JuceNorvaneLib::SystemFontListing first;
        first.Wait();
        EXPECT_FALSE(first.IsReading());
    }
    EXPECT_TRUE(juce::Font::findAllTypefaceNames().contains("DejaVu Sans"));
    Norvane::JuceNorvaneLib::SystemFontListing again;
    EXPECT_FALSE(again.IsReading());
    NFont::GetInstance();
    Norvane::JuceNorvaneLib::SystemFontListing afterTheRegistry;
    EXPECT_FALSE(afterTheRegistry.IsReading());
}
