/*
 * Checks how NColour turns a text into a colour, holds its fixed set of named colours, and reads
 * skins from XML. Resolve reduces each outcome, colour or exception, to a string, so that one
 * table can list successes and failures side by side. The other two tests work on the shared
 * NColour instance, which keeps its changes between calls; each destroys it at the start and again
 * at the end so that no other test sees them.
 */
#include "CException.h"
#include "LogCapture.h"
#include "NColour.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Norvane::CException;
using Norvane::JuceNorvaneLib::NColour;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

namespace {

// The outcome of a colour text: its ARGB value, or the kind of failure.
std::string Resolve(const UIBuilderContext& inContext, const std::string& inText)
{
    try
    {
        // Widened to 64 bits first so that an alpha of 80 or more cannot read as a negative
        // number. The conversion drops leading zeros, so 0x00ffffff comes out as "ffffff" and the
        // padding restores "00ffffff".
        return juce::String::toHexString(static_cast<juce::int64>(NColour::GetColourFromString(inContext, inText).getARGB()))
            .paddedLeft('0', 8)
            .toStdString();
    }
    catch (const CException& e)
    {
        return std::string("CException: ") + e.what();
    }
    catch (const std::invalid_argument&)
    {
        // A fixed word, because the text of this exception comes from the standard library and
        // differs between implementations.
        return "invalid_argument";
    }
}

} // namespace

TEST(NColour, TheColourSyntaxResolvesConstantsJuceNamesAndHexadecimal)
{
    UIBuilderContext context;
    // Deliberately the name of a JUCE colour with another value, to show which of the two wins.
    context.mColorConstants["red"] = juce::Colour(0xff123456u);
    context.mColorConstants["accent"] = juce::Colour(0xff00ff00u);
    context.mStringConstants["FADED"] = "0x80ff9900";
    // Takes two steps to resolve: the string constant gives "accent", which is then looked up as a
    // colour constant.
    context.mStringConstants["ACCENT_NAME"] = "accent";

    // Names are matched exactly, so "White" is no name, and with five characters it is no
    // hexadecimal colour either. " white" has six, passes as a colour by its length and fails only
    // in the conversion, like "zzzzzz". Six digits get an alpha of ff, while eight bring their
    // own. "abcdeg" stops at the g, leaving 0xabcde, which becomes ff0abcde.
    const struct
    {
        const char* text;
        const char* expected; // ARGB, or the start of the failure
    } cases[] = {
        {"white", "ffffffff"},
        {"White", "CException: Attribute color malformed White"},
        {" white", "invalid_argument"},
        {"transparentwhite", "00ffffff"},
        {"blue", "ff0000ff"},
        {"ff9900", "ffff9900"},
        {"0xff9900", "ffff9900"},
        {"0Xff9900", "ffff9900"},
        {"80ff9900", "80ff9900"},
        {"0x80ff9900", "80ff9900"},
        {"#ff9900", "CException: Attribute color malformed #ff9900"},
        {"fff", "CException: Attribute color malformed fff"},
        {"0x", "CException: Attribute color malformed 0x"},
        // The conversion stops at the first character that is not a hexadecimal digit.
        {"abcdeg", "ff0abcde"},
        {"zzzzzz", "invalid_argument"},
        // Constants: a colour constant beats JUCE's name; string constants are substituted.
        {"red", "ff123456"},
        {"accent", "ff00ff00"},
        {"ACCENT_NAME", "ff00ff00"},
        {"FADED", "80ff9900"},
    };
    for (const auto& c : cases)
    {
        const std::string result = Resolve(context, c.text);
        // rfind with position 0 tests for a prefix. An exception's text may go on after the
        // expected part, while an eight-digit colour is compared in full.
        EXPECT_EQ(result.rfind(c.expected, 0), 0u) << "'" << c.text << "' gave " << result;
    }
    // Without the constant, red is JUCE's red.
    EXPECT_EQ(Resolve(UIBuilderContext(), "red"), "ffff0000");
}

TEST(NColour, TheTwentyOneNamedColoursChangeButNeverGrow)
{
    // Starts from the built-in values even if an earlier test has changed a colour. The reference
    // taken next is valid only until the instance is destroyed at the end.
    NColour::DestroyInstance();
    NColour& colours = *NColour::GetInstance();
    const std::pair<const char*, juce::uint32> defaults[] = {
        {"combobox-text", 0xffffffff},       {"combobox-bg", 0xff050505},         {"popupmenu-bg", 0xff2a2f39},
        {"popupmenu-active-bg", 0xffd3d3d3}, {"popupmenu-text", 0xffd3d3d3},      {"popupmenu-active-text", 0xff2a2f39},
        {"scrollbar-bg", 0x00ffffff},        {"scrollbar-thumb", 0xff6b6b6f},     {"label-passive", 0xff7aacde},
        {"label-active-blue", 0xffbfdfff},   {"label-active-orange", 0xffff9900}, {"bg-darkblue", 0xff0f1d2a},
        {"drumlet-darkgrey", 0xff1a1a1a},    {"drumlet-grey", 0xffd1d1d1},        {"drumlet-blue", 0xff008ff7},
        {"sc-default-text", 0xff000000},     {"sc-hover", 0x00ffffff},            {"window-bg", 0xff27272d},
        {"window-title-text", 0xffb3b3b3},   {"window-title-text-inactive", 0xffb3b3b3},
        {"window-title-bg", 0xff111015},
    };
    // Whole ARGB values are compared, so the alpha counts: scrollbar-bg and sc-hover are white but
    // fully transparent.
    for (const auto& [name, argb] : defaults)
        EXPECT_EQ(colours.GetColour(name).getARGB(), argb) << name;

    colours.SetColour("popupmenu-bg", juce::Colour(0xff202020u));
    EXPECT_EQ(colours.GetColour("popupmenu-bg").getARGB(), 0xff202020u);
    // Writing an unknown name throws, whereas reading one, further down, only logs and returns a
    // substitute.
    try
    {
        colours.SetColour("my-colour", juce::Colours::blue);
        ADD_FAILURE() << "an unknown name was accepted";
    }
    catch (const CException& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("Colour my-colour not defined.", 0), 0u) << e.what();
    }
    {
        LogCapture log("gui error\n");
        // The substitute is opaque red. It is not the blue passed to SetColour above, so the
        // refused write has left no entry behind.
        EXPECT_EQ(colours.GetColour("my-colour").getARGB(), 0xffff0000u);
        EXPECT_EQ(colours.GetColour("my-colour").getARGB(), 0xffff0000u);
        // Two reads give two messages: a missing colour is reported each time, not just the first.
        // This is fatal because the first message is indexed next.
        ASSERT_EQ(log.mMessages.size(), 2u);
        EXPECT_NE(log.mMessages[0].find("NColour::GetColour ] Colour my-colour not found."), std::string::npos)
            << log.mMessages[0];
    }
    NColour::DestroyInstance();
}

TEST(NColour, SkinsKeepTheLastColourOfAStyleAndRefuseWhatWasNeverDeclared)
{
    NColour::DestroyInstance();
    NColour& colours = *NColour::GetInstance();
    UIBuilderContext context;
    context.mColorConstants["gold"] = juce::Colour(0xffffd700u);
    // The title style appears twice, and the later gold replaces 0x112233. The unknown element and
    // the style without a name are passed over without a failure.
    uitest::XmlFragment skin(R"(<skin name="dark"><ignored/><style name="title" color="0x112233"/>)"
                             R"(<style name="title" color="gold"/><style color="red"/><style name="body" color="red"/></skin>)");
    colours.SetSkinColours(skin.Node(), context);
    EXPECT_EQ(colours.GetSkinColour("dark", "title").getARGB(), 0xffffd700u);
    EXPECT_EQ(colours.GetSkinColour("dark", "body").getARGB(), 0xffff0000u);

    // A skin without styles leaves nothing behind: asking for it below fails as if it had never
    // been declared.
    uitest::XmlFragment empty(R"(<skin name="light"/>)");
    colours.SetSkinColours(empty.Node(), context);
    // Returns the exception's text, or "no failure" when the lookup succeeds, so an unexpected
    // success shows up as a failed prefix check.
    auto failure = [&](const char* inSkin, const char* inStyle) {
        try
        {
            colours.GetSkinColour(inSkin, inStyle);
        }
        catch (const CException& e)
        {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    // The two failures are told apart: an unknown skin, and an unknown style within a skin that
    // does exist.
    EXPECT_EQ(failure("light", "title").rfind("This skin doesn't exist", 0), 0u);
    EXPECT_EQ(failure("dark", "caption").rfind("This font style doesn't exist", 0), 0u);

    // A style without a colour fails; the styles before it stay.
    uitest::XmlFragment broken(R"(<skin name="mixed"><style name="a" color="blue"/><style name="b"/></skin>)");
    // Styles are stored one at a time as they are read, with no rollback, so "a" is already there
    // when "b" throws.
    EXPECT_THROW(colours.SetSkinColours(broken.Node(), context), CException);
    EXPECT_EQ(colours.GetSkinColour("mixed", "a").getARGB(), 0xff0000ffu);
    NColour::DestroyInstance();
}
