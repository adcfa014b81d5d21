// Reading the GUI XML: attributes with their style's fallback, text and numeric values over the
// constants, bounds and booleans; the child walk with its templates and alias blocks.
#include "DeclarativeUI/UIBuilderUtils.h"

#include "CException.h"
#include "UITestSupport.h"
#include "xml_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;

// An exception's message without its "(location::Line n)" end.
std::string MessageOf(const std::exception& inError)
{
    const std::string text = inError.what();
    const size_t line = text.rfind("::Line ");
    const size_t open = line == std::string::npos ? std::string::npos : text.rfind('(', line);
    return open == std::string::npos ? text : text.substr(0, open);
}

std::string ErrorOf(const std::function<void()>& inCall)
{
    try
    {
        inCall();
    }
    catch (const std::exception& error)
    {
        return MessageOf(error);
    }
    return "no exception";
}

// An element and a style element to read from, with constants PW = 800, ON = 0.6, OFF = 0.4,
// TWO = 2 and the string constants IDX = 3, NAME = "knob_IDX", STYLE = "big".
class AttributeReading : public ::testing::Test
{
protected:
    AttributeReading()
        : mElement(R"(<knob title="knob_IDX" size="PW/2" only-element="1" named="NAME"/>)"),
          mStyle(R"(<predefined-style title="big" size="10" color="col_IDX" rows="9"/>)")
    {
        mContext.mNumericConstants = {{"PW", 800}, {"ON", 0.6}, {"OFF", 0.4}, {"TWO", 2}};
        mContext.mStringConstants = {{"IDX", "3"}, {"NAME", "knob_IDX"}, {"STYLE", "big"}};
    }
    // A one-element document whose element carries the given attributes.
    struct Element
    {
        explicit Element(const std::string& inAttributes) : mFragment("<e " + inAttributes + "/>") {}
        XmlNode* Node() { return mFragment.Node(); }
        uitest::XmlFragment mFragment;
    };
    uitest::XmlFragment mElement;
    uitest::XmlFragment mStyle;
    UIBuilderContext mContext;
};

} // namespace

TEST_F(AttributeReading, TheElementWinsOverItsStyleAndNamesAreExact)
{
    namespace U = UIBuilderUtils;
    const XmlNode* element = mElement.Node();
    const XmlNode* style = mStyle.Node();
    EXPECT_STREQ("PW/2", U::GetAttribute("size", element, style)->value());
    EXPECT_STREQ("col_IDX", U::GetAttribute("color", element, style)->value());
    EXPECT_EQ(nullptr, U::GetAttribute("color", element, nullptr));
    EXPECT_EQ(nullptr, U::GetAttribute("Title", element, style));
    EXPECT_EQ("Node null when accessing to attribute size",
              ErrorOf([&] { U::GetAttribute("size", nullptr, style); }));

    // A text from the style is substituted like the element's own; a value that names a constant
    // is that constant's value as it stands; a default is never substituted.
    const struct
    {
        const char* mName;
        const char* mExpected;
    } texts[] = {{"title", "knob_3"}, {"color", "col_3"}, {"named", "knob_IDX"}, {"missing", "IDX"}};
    for (const auto& text : texts)
    {
        SCOPED_TRACE(text.mName);
        const std::string byReference = "IDX";
        EXPECT_EQ(text.mExpected, U::GetStringAttribute(text.mName, element, style, byReference,
                                                        mContext.mStringConstants));
        EXPECT_EQ(text.mExpected, U::GetStringAttribute(text.mName, element, style, std::string("IDX"),
                                                        mContext.mStringConstants));
    }
    EXPECT_EQ("knob_3", U::GetRequiredStringAttribute("title", element, style, mContext.mStringConstants, ""));
    EXPECT_EQ("Attribute (label) required not defined",
              ErrorOf([&] { U::GetRequiredStringAttribute("label", element, style, mContext.mStringConstants, ""); }));
    EXPECT_EQ("knob: Attribute (label) required not defined",
              ErrorOf([&] { U::GetRequiredStringAttribute("label", element, style, mContext.mStringConstants, "knob"); }));
}

TEST_F(AttributeReading, AStyleIsFoundAsWrittenOrThroughAStringConstant)
{
    namespace U = UIBuilderUtils;
    XmlNode* style = mStyle.Node();
    const std::map<std::string, XmlNode*> styles{{"big", style}};
    Element asWritten(R"(predefined-style="big")");
    Element throughConstant(R"(predefined-style="STYLE")");
    Element unknown(R"(predefined-style="IDX")");
    auto styleOf = [&](Element& inElement, const std::map<std::string, std::string>& inConstants) {
        return U::GetPredefinedStyleNode(inElement.Node()->first_attribute("predefined-style"), styles, inConstants);
    };
    EXPECT_EQ(style, styleOf(asWritten, {}));
    EXPECT_EQ(style, styleOf(throughConstant, mContext.mStringConstants));
    EXPECT_EQ("Style STYLE not existing", ErrorOf([&] { styleOf(throughConstant, {}); }));
    EXPECT_EQ("Style IDX not existing", ErrorOf([&] { styleOf(unknown, mContext.mStringConstants); }));
    EXPECT_EQ(nullptr, U::GetPredefinedStyleNode(nullptr, styles, mContext.mStringConstants));
}

TEST_F(AttributeReading, NumbersAreExpressionsOverTheNumericConstants)
{
    namespace U = UIBuilderUtils;
    const struct
    {
        const char* mValue;
        double mExpected;
    } cases[] = {{"PW/2", 400}, {"-(PW-100)\\3", -234}, {"7 % 4 + 0.5", 3.5}, {"2*(3+4)", 14}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.mValue);
        Element element(std::string("v=\"") + test.mValue + "\"");
        const auto [found, value] = U::GetOptionalDoubleAttribute("v", element.Node(), nullptr, mContext);
        EXPECT_TRUE(found);
        EXPECT_DOUBLE_EQ(test.mExpected, value);
    }
    Element none("w=\"1\"");
    EXPECT_EQ(std::make_pair(false, 0.0), U::GetOptionalDoubleAttribute("v", none.Node(), nullptr, mContext));
    // String constants are not substituted into numbers.
    Element stringConstant(R"(v="IDX")");
    EXPECT_NE(ErrorOf([&] { U::GetOptionalDoubleAttribute("v", stringConstant.Node(), nullptr, mContext); })
                  .find("Unknown"),
              std::string::npos);
}

TEST_F(AttributeReading, BooleansAreZeroOrOneOrARoundedNumericConstant)
{
    namespace U = UIBuilderUtils;
    const struct
    {
        const char* mValue;
        const char* mOutcome; // "1", "0" or the error
    } cases[] = {
        {"1", "1"},
        {"0", "0"},
        {"ON", "1"},
        {"OFF", "0"},
        {"true", "Invalid argument for attribute v in node v: required 0 or 1 instead of : true"},
        {"TWO", "Invalid argument for attribute v in node v: required 0 or 1 instead of : 2"},
        {"IDX", "Invalid argument for attribute v in node v: required 0 or 1 instead of : IDX"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.mValue);
        Element element(std::string("v=\"") + test.mValue + "\"");
        std::string outcome;
        try
        {
            outcome = U::GetBoolAttribute("v", element.Node(), nullptr, false, mContext) ? "1" : "0";
        }
        catch (const std::exception& error)
        {
            outcome = MessageOf(error);
        }
        EXPECT_EQ(test.mOutcome, outcome);
    }
    Element none("w=\"0\"");
    EXPECT_TRUE(U::GetBoolAttribute("v", none.Node(), nullptr, true, mContext));
    EXPECT_FALSE(U::GetBoolAttribute("v", none.Node(), nullptr, false, mContext));
}

TEST_F(AttributeReading, IntegersTruncateAndEveryBoundKeepsItsMessage)
{
    namespace U = UIBuilderUtils;
    const XmlNode* style = mStyle.Node();
    auto int32 = [&](const char* inValue, int32_t inMax) {
        Element element(std::string("rows=\"") + inValue + "\"");
        return std::to_string(U::GetIntAttributeBounded("rows", element.Node(), nullptr, int32_t{0}, mContext, inMax));
    };
    auto uint64 = [&](const char* inValue, uint64_t inMax) {
        Element element(std::string("rows=\"") + inValue + "\"");
        return std::to_string(U::GetIntAttributeBounded("rows", element.Node(), nullptr, uint64_t{0}, mContext, inMax));
    };
    EXPECT_EQ("3", int32("3.9", 8));
    EXPECT_EQ("-3", int32("-3.9", 8));
    EXPECT_EQ("8", int32("8", 8));
    EXPECT_EQ("attribute rows too big: 9 (max 8)", ErrorOf([&] { int32("9", 8); }));
    EXPECT_EQ("8", uint64("8", 8));
    // A negative value is refused as negative, never counted modulo 2^64 as a large number.
    EXPECT_EQ("attribute rows negative: -1.000000", ErrorOf([&] { uint64("-1", 8); }));
    EXPECT_EQ("attribute rows negative: -1.000000",
              ErrorOf([&] { uint64("-1", std::numeric_limits<uint64_t>::max()); }));
    EXPECT_EQ("0", uint64("-0.5", 8));
    EXPECT_NE(ErrorOf([&] { int32("3000000000", 8); }), "no exception");
    // From the style; a default is never compared with the bound.
    Element empty("other=\"1\"");
    EXPECT_EQ("attribute rows too big: 9 (max 8)",
              ErrorOf([&] { U::GetIntAttributeBounded("rows", empty.Node(), style, int32_t{0}, mContext, 8); }));
    EXPECT_EQ(50, U::GetIntAttributeBounded("cols", empty.Node(), style, int32_t{50}, mContext, 8));
    EXPECT_DOUBLE_EQ(50, U::GetBoundedDoubleAttribute("cols", empty.Node(), style, 50, mContext, 8));

    // The required integer reads the element only, and its context always leads.
    Element rows9("rows=\"9\"");
    EXPECT_EQ(": attribute rows too big: 9 (max 8)",
              ErrorOf([&] { GetBoundedIntAttribute("rows", rows9.Node(), style, mContext, "", 8); }));
    EXPECT_EQ("Attribute (rows) required not defined",
              ErrorOf([&] { GetBoundedIntAttribute("rows", empty.Node(), style, mContext, "", 8); }));
    EXPECT_EQ("grid: Attribute (rows) required not defined",
              ErrorOf([&] { GetBoundedIntAttribute("rows", empty.Node(), style, mContext, "grid", 8); }));
    EXPECT_EQ(7, GetBoundedIntAttribute("rows", Element("rows=\"7.5\"").Node(), nullptr, mContext, "", 8));

    // Doubles are written with six decimals.
    Element size("size=\"12.5\"");
    EXPECT_EQ("attribute size too big: 12.500000 (max 10.000000)",
              ErrorOf([&] { U::GetBoundedDoubleAttribute("size", size.Node(), nullptr, 0, mContext, 10); }));
    EXPECT_EQ("knob: attribute size too big: 12.500000 (max 10.000000)",
              ErrorOf([&] { U::GetRequiredBoundedDoubleAttribute("size", size.Node(), nullptr, mContext, "knob", 10); }));
    EXPECT_EQ("knob: Attribute (w) required not defined",
              ErrorOf([&] { U::GetRequiredBoundedDoubleAttribute("w", size.Node(), nullptr, mContext, "knob", 10); }));
    EXPECT_DOUBLE_EQ(10, U::GetRequiredBoundedDoubleAttribute("size", mStyle.Node(), nullptr, mContext, "", 10));
}

TEST_F(AttributeReading, NamedConstantsAreFoundOrNamedInTheError)
{
    EXPECT_EQ("3", GetConstStringAlias(mContext, "IDX"));
    EXPECT_FLOAT_EQ(800.0f, GetConstFloatAlias(mContext, "PW"));
    try
    {
        GetConstStringAlias(mContext, "PW");
        ADD_FAILURE();
    }
    catch (const Norvane::CException& error)
    {
        EXPECT_EQ(0u, std::string(error.what())
                          .rfind("String constant is missing : PW(Norvane::JuceNorvaneLib::GetConstStringAlias::Line ", 0))
            << error.what();
    }
    EXPECT_EQ("Font size constant is missing : IDX", ErrorOf([&] { GetConstFloatAlias(mContext, "IDX"); }));
}

namespace {

struct Walk
{
    std::vector<std::string> mElements; // "name:v" with v's string constants applied
    std::string mError;
    UIBuilderContext mContext;
};

// Walks the children of <rootnode>inBody</rootnode>; each element reached is recorded with its "v".
Walk WalkBody(const std::string& inBody, uint32_t inOptions, const std::string& inFilter = std::string(),
              const std::map<std::string, std::string>& inStringConstants = {})
{
    Walk walk;
    walk.mContext.mStringConstants = inStringConstants;
    std::string text = "<rootnode>" + inBody + "</rootnode>";
    xml_tools::Document document;
    document.parse<0>(text.data());
    try
    {
        UIBuilderUtils::BuildExpandedChildren(
            document.first_node("rootnode"), walk.mContext, inFilter,
            [&walk](rapidxml::xml_node<char>* inElement) {
                const auto* value = inElement->first_attribute("v");
                walk.mElements.push_back(std::string(inElement->name()) + ":" +
                                         (value ? ApplyStringConstants(value->value(), walk.mContext.mStringConstants)
                                                : std::string()));
            },
            inOptions);
    }
    catch (const std::exception& error)
    {
        walk.mError = MessageOf(error);
    }
    return walk;
}

constexpr uint32_t kNumeric = UIBuilderUtils::kExpandNumericConstants;

} // namespace

TEST(TemplateWalk, LoopsConditionsAndScopedConstantsExpandInDocumentOrder)
{
    struct Case
    {
        const char* mBody;
        std::vector<std::string> mElements;
    };
    const Case cases[] = {
        {R"(<a v="x"/><for src="I" from="0" to="3"><e v="I"/></for><b/>)", {"a:x", "e:0", "e:1", "e:2", "e:3", "b:"}},
        {R"(<for src="I" from="0" to="3" inclusive="0"><e v="I"/></for>)", {"e:0", "e:1", "e:2"}},
        {R"(<for src="I" from="3" to="0"><e v="I"/></for>)", {"e:3", "e:2", "e:1", "e:0"}},
        {R"(<for src="I" from="0" to="6" inc="2"><e v="I"/></for>)", {"e:0", "e:2", "e:4", "e:6"}},
        {R"(<for src="I" from="6" to="0" inc="3"><e v="I"/></for>)", {"e:6", "e:3", "e:0"}},
        {R"(<for src="L" from="a" to="D"><e v="L"/></for>)", {"e:a", "e:b", "e:c", "e:d"}},
        {R"(<for src="I" from="0" to="2" src2="J" from2="10" to2="12"><e v="I-J"/></for>)", {"e:0-10", "e:1-11", "e:2-12"}},
        {R"(<for src="I" from="0" to="0" inclusive="0"><e/></for>)", {}},
        {R"(<for src="I" from="0" to="1"><if constant="I"><e v="I"/></if></for>)", {"e:1"}},
        {R"(<for src="I" from="0" to="2"><if constant="I-1" positive_or_negative=""><e v="I"/></if></for>)", {"e:2"}},
        {R"(<with src="A" string="x" src2="B" double2="2*3"><e v="A"/><for src="I" from="1" to="B"><f v="I"/></for></with><e v="A"/>)",
         {"e:x", "f:1", "f:2", "f:3", "f:4", "f:5", "f:6", "e:A"}},
        {R"(<if constant="1"><with src="A" string="x"><for src="I" from="1" to="2"><e v="A-I"/></for></with></if>)",
         {"e:x-1", "e:x-2"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        const Walk walk = WalkBody(test.mBody, kNumeric | UIBuilderUtils::kExpandForOnly);
        EXPECT_EQ(walk.mError, "");
        EXPECT_EQ(walk.mElements, test.mElements);
    }
    // The constants of the templates are gone once they end.
    const Walk walk = WalkBody(R"(<with src="A" string="x" src2="B" double2="1"><for src="I" from="0" to="2"/></with>)",
                               kNumeric);
    EXPECT_TRUE(walk.mContext.mStringConstants.empty());
    EXPECT_TRUE(walk.mContext.mNumericConstants.empty());
}

TEST(TemplateWalk, MalformedTemplatesAndEndlessLoopsAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<array/>", "<array> and <replace> nodes are not supported in this context. Use <for> instead."},
        {"<e/><replace/>", "<array> and <replace> nodes are not supported in this context. Use <for> instead."},
        {"<group/>", "<array> and <replace> nodes are not supported in this context. Use <for> instead."},
        {R"(<for from="0" to="1"/>)", "<for>: requires at least one src."},
        {R"(<for src="I" from="0" to="1" src2="J" from2="0"/>)", "<for>: src2 needs from2 and to2."},
        {R"(<for src="I" from="0" to="2" src2="J" from2="0" to2="3"/>)",
         "<for>: All src must have the same number of values (4 values for J conflicts with 3 for previous srcs."},
        {R"(<for src="I" from="0" to="1"><for src="I" from="0" to="1"/></for>)", "<for>: constant I must not exist !!"},
        {R"(<for src="IDX" from="0" to="1"><for src="I" from="0" to="1"/></for>)",
         "Conflict in constant names in <for> node (one is a substring of the other): I vs IDX "},
        // Ranges that would never end on their last value.
        {R"(<for src="I" from="0" to="1" inc="0"/>)", "<for>: inc must be 1 or more: 0"},
        {R"(<for src="I" from="0" to="1" inc="-1"/>)", "<for>: inc must be 1 or more: -1"},
        {R"(<for src="I" from="0" to="5" inc="2"/>)",
         "<for>: src (I) never reaches its last value: from 0 to 5 is no whole number of steps of 2."},
        {R"(<for src="I" from="0" to="2" src2="L" from2="a" to2="f" inc2="2"/>)",
         "<for>: src2 (L) never reaches its last value: from a to f is no whole number of steps of 2."},
        {R"(<for src="I" from="1" to="10001"/>)", "<for>: src (I) runs over more than 10000 values: from 1 to 10001"},
        {R"(<for src="I" from="-2000000000" to="2000000000"/>)", "runs over more than 10000 values"},
        {R"(<for src="I" from="1" to="500"><for src="J" from="1" to="500"/></for>)",
         "The templates expand to more than 200000 elements and loop rounds: loops nest too deep or run too long."},
        {R"(<for src="I" from="0" to="1" inclusive="yes"/>)",
         "Invalid argument for attribute inclusive in node inclusive: required 0 or 1 instead of : yes"},
        {R"(<if/>)", "if: Attribute (constant) required not defined"},
        {R"(<for src="I" from="0" to="2"><if constant="I"/></for>)", "<if>: constant must evaluate to 0 or 1."},
        {R"(<if constant="1+"/>)", "Unexpected end"},
        {R"(<with src="A" string="x" double="1"/>)", "<with>: src can't have both string and double."},
        {R"(<with src="A" src2="B" string="x" double2="1" string2="y"/>)",
         "<with>: src2 can't have both string2 and double2."},
        {R"(<with src="A" src2="B" string="x"/>)", "<with>: src2 needs string2 or double2."},
        {R"(<with src="A" string="x"><with src="A" string="y"/></with>)", "<with>: constant A must not exist !!"},
        {R"(<with src="A" double="1"><with src="A" double="2"/></with>)", "<with>: constant A must not exist !"},
        {R"(<with src="A" string="x"><with src="AB" string="y"/></with>)",
         "Conflict in constant names in <with> node (one is a substring of the other): AB vs A "},
        {R"(<with src="A" double="1"><for src="A" from="0" to="1"/></with>)", "<for>: constant A must not exist !"},
        {R"(<with src="A" double="2*"/>)", "Unexpected end"},
    };
    for (const auto& [body, message] : cases)
    {
        SCOPED_TRACE(body);
        const Walk walk = WalkBody(body, kNumeric | UIBuilderUtils::kExpandForOnly);
        EXPECT_NE(walk.mError.find(message), std::string::npos) << walk.mError;
    }
    // The numeric checks apply only with numeric constants; "!!" is the string constant's message.
    EXPECT_EQ(WalkBody(R"(<with src="A" double="1"><for src="A" from="0" to="1"/></with>)", 0).mError, "");
    EXPECT_EQ(WalkBody(R"(<for src="I" from="0" to="1"><e/></for>)", 0, "", {{"I", "x"}}).mError,
              "<for>: constant I must not exist !!");
    // Outside descriptions that allow only loops, a loop beside alias blocks is its own error.
    EXPECT_EQ(WalkBody("<for/><replace/>", 0).mError, "Can't mix <for> and <replace> inside the same node");
}

TEST(TemplateWalk, ADefinitionOfAWithSeesTheConstantsFromBeforeIt)
{
    const Walk walk = WalkBody(R"(<with src="A" string="x" src2="B" string2="A-A"><e v="B"/></with>)", 0);
    EXPECT_EQ(walk.mError, "");
    EXPECT_EQ(walk.mElements, (std::vector<std::string>{"e:A-A"}));
    // Without numeric loop constants a loop value still reaches a condition through its text.
    const Walk condition = WalkBody(R"(<for src="I" from="0" to="1"><if constant="I"><e v="I"/></if></for>)", 0);
    EXPECT_EQ(condition.mElements, (std::vector<std::string>{"e:1"}));
}

TEST(TemplateWalk, AFilterKeepsOnlyElementsOfItsNameAndStillExpandsTemplates)
{
    const Walk walk = WalkBody(R"(<a v="1"/><for src="I" from="1" to="2"><b v="I"/><a v="I"/></for>)", kNumeric, "a");
    EXPECT_EQ(walk.mElements, (std::vector<std::string>{"a:1", "a:1", "a:2"}));
}

TEST(TemplateWalk, TheStylesPassCanDriveALoopItself)
{
    UIBuilderContext context;
    uitest::XmlFragment loop(R"(<for src="I" from="1" to="2" src2="L" from2="b" to2="c"/>)");
    std::vector<UIBuilderUtils::ForLoopSource> sources = UIBuilderUtils::ReadForLoopSources(loop.Node(), context);
    ASSERT_EQ(2u, sources.size());
    EXPECT_FALSE(sources[0].IsLetterMode());
    EXPECT_TRUE(sources[1].IsLetterMode());
    std::vector<std::string> rounds;
    for (;;)
    {
        bool goesOn = true;
        for (auto& source : sources)
            goesOn = UIBuilderUtils::StepForLoopSource(source, context.mStringConstants, &context.mNumericConstants) &&
                     goesOn;
        if (!goesOn)
            break;
        rounds.push_back(context.mStringConstants["I"] + context.mStringConstants["L"] + "=" +
                         std::to_string(static_cast<int>(context.mNumericConstants["I"])));
    }
    EXPECT_EQ(rounds, (std::vector<std::string>{"1b=1", "2c=2"}));
    EXPECT_TRUE(context.mStringConstants.empty());
    EXPECT_TRUE(context.mNumericConstants.empty());

    // A source made by hand that would step over its last value stops with an error.
    UIBuilderUtils::ForLoopSource source;
    source.mConstantName = "I";
    source.mFirst = "0";
    source.mLast = "5";
    source.mIncrement = 2;
    std::string error = "no exception";
    for (int step = 0; step < 10 && error == "no exception"; ++step)
        error = ErrorOf([&] { UIBuilderUtils::StepForLoopSource(source, context.mStringConstants, nullptr); });
    EXPECT_EQ(error, "<for>: I never reaches its last value 5 by steps of 2.");
    context.mStringConstants.clear();
    source.mCurrent.clear();
    source.mIncrement = 0;
    error = "no exception";
    for (int step = 0; step < 10 && error == "no exception"; ++step)
        error = ErrorOf([&] { UIBuilderUtils::StepForLoopSource(source, context.mStringConstants, nullptr); });
    EXPECT_EQ(error, "<for>: I never reaches its last value 5 by steps of 0.");
}

// ---- Alias blocks --------------------------------------------------------------------------------

TEST(AliasBlocks, EveryRangeFormGivesItsCopiesInOrder)
{
    const std::map<std::string, std::string> aliases{{"IDX", "-"}, {"ROW", "-"}, {"COL", "-"}, {"OSC", "-"}};
    struct Case
    {
        const char* mBody;
        std::vector<std::string> mElements;
    };
    const Case cases[] = {
        {R"(<array><replace src="IDX" from="1" to="3"/><e v="IDX"/></array>)", {"e:1", "e:2", "e:3"}},
        {R"(<array><replace src="IDX" from="3" to="1"/><e v="IDX"/></array>)", {"e:3", "e:2", "e:1"}},
        {R"(<array><replace src="IDX" from="b" to="d"/><e v="IDX"/></array>)", {"e:b", "e:c", "e:d"}},
        {R"(<array><replace src="IDX" from="B" to="d"/><e v="IDX"/></array>)", {"e:B", "e:C", "e:D"}},
        {R"(<array><replace src="IDX" from="a" to="c" src2="COL" from2="x"/><e v="IDX.COL"/></array>)",
         {"e:a.x", "e:b.y", "e:c.z"}},
        {R"(<array><replace src="IDX" from="0" to="2" src2="ROW" from2="10"/><e v="IDX.ROW"/></array>)",
         {"e:0.10", "e:1.11", "e:2.12"}},
        {R"(<array><replace src="IDX" from="2" to="0" src2="ROW" from2="10"/><e v="IDX.ROW"/></array>)",
         {"e:2.8", "e:1.9", "e:0.10"}},
        {R"(<array><replace src="IDX"/><e v="IDX"/></array>)", {"e:0"}},
        {R"(<array><replace from="1" to="2"/><e v="x"/></array>)", {"e:x", "e:x"}},
        {R"(<array><replace src="IDX" from="1" to="2"><item src="OSC" dest="osc_IDX"/><item src="ROW" dest="r"/></replace><e v="IDX.OSC.ROW"/></array>)",
         // An alias keeps its value until a copy sets it again.
         {"e:1.osc_1.-", "e:1.osc_1.r", "e:2.osc_2.r", "e:2.osc_2.r"}},
        {R"(<array><replace src="IDX" from="2" to="2"><item src="OSC" dest="o_IDX" src2="ROW" dest2="OSC!"/></replace><e v="ROW"/></array>)",
         {"e:o_2!"}},
        {R"(<array><replace src="IDX" from="1" to="2"/><replace src="ROW" from="1" to="3"/><e v="IDX.ROW"/></array>)",
         {"e:1.-", "e:2.-", "e:2.1", "e:2.2", "e:2.3"}},
        // Groups: the element itself comes first, then each group with its own copies.
        {R"(<array><replace src="IDX" from="1" to="2"/><e v="IDX"/><group><replace src="ROW" from="5" to="6"/><f v="ROW"/></group><group><g v="x"/></group></array>)",
         {"e:1", "group:", "group:", "e:2", "group:", "group:", "f:5", "f:6", "g:x"}},
        {R"(<array><group><g v="x"/></group></array>)", {"group:", "g:x"}},
        // An element with <replace> or <group> children is a block itself.
        {R"(<replace src="IDX" from="1" to="2"/><e v="IDX"/>)", {"e:1", "e:2"}},
        {R"(<group><g v="x"/></group>)", {"group:", "g:x"}},
        // Copies are not walked again: a <for> inside reaches the callback as it is.
        {R"(<array><replace src="IDX" from="1" to="1"/><for src="I" from="0" to="1"/></array>)", {"for:"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        const Walk walk = WalkBody(test.mBody, 0, "", aliases);
        EXPECT_EQ(walk.mError, "");
        EXPECT_EQ(walk.mElements, test.mElements);
    }
    // A filter keeps only the elements of its name; the aliases keep the last copy's values.
    const Walk filtered = WalkBody(R"(<array><replace src="IDX" from="1" to="2"/><e v="IDX"/><f v="IDX"/></array>)",
                                   0, "f", aliases);
    EXPECT_EQ(filtered.mElements, (std::vector<std::string>{"f:1", "f:2"}));
    EXPECT_EQ("2", filtered.mContext.mStringConstants.at("IDX"));
}

TEST(AliasBlocks, NumericAliasesBecomeNumericConstants)
{
    const Walk walk = WalkBody(
        R"(<array><replace src="IDX" from="1" to="2"><item src="OSC" dest="osc_IDX"/></replace><e/></array>)",
        kNumeric, "", {{"IDX", ""}, {"OSC", ""}});
    EXPECT_EQ(walk.mError, "");
    EXPECT_EQ(walk.mContext.mNumericConstants, (std::map<std::string, double>{{"IDX", 2}}));
    EXPECT_EQ(WalkBody(R"(<array><replace src="IDX" from="1" to="2"/></array>)", 0, "", {{"IDX", ""}})
                  .mContext.mNumericConstants.size(),
              0u);
}

TEST(AliasBlocks, MalformedBlocksAreRefusedWithTheirMessages)
{
    const std::map<std::string, std::string> aliases{{"IDX", "-"}, {"COL", "-"}, {"OSC", "-"}};
    const std::pair<const char*, const char*> cases[] = {
        {R"(<array><replace src="IDX" from="a" to="c" src2="COL" from2="y"/><e/></array>)",
         "Can't use letters in array node because it would go after Z."},
        {R"(<array><group/><e/></array>)",
         "Group failed in array: as soon as there is a group, we cant have different children - move it to a group "
         "wihtout replace"},
        {R"(<array><replace src="IDX"><item dest="x"/></replace></array>)", "Attribute (src) required not defined"},
        {R"(<array><replace src="IDX"><item src="OSC"/></replace></array>)", "Attribute (dest) required not defined"},
        {R"(<array><replace src="IDX"><item src="OSC" dest="x" src2="COL"/></replace></array>)",
         "Attribute (dest2) required not defined"},
        {R"(<array><replace src="UNDECLARED"/><e/></array>)", "Constants UNDECLARED has not be defined in constants"},
        {R"(<array><replace src="IDX" from="1+"/></array>)", "Unexpected end"},
        {R"(<array><replace src="IDX" from="0" to="20000"/></array>)", "<replace>: more than 10000 copies asked for in array"},
    };
    for (const auto& [body, message] : cases)
    {
        SCOPED_TRACE(body);
        const Walk walk = WalkBody(body, 0, "", aliases);
        EXPECT_NE(walk.mError.find(message), std::string::npos) << walk.mError;
        EXPECT_TRUE(walk.mElements.empty());
    }
    EXPECT_EQ(WalkBody(R"(<array><replace src="IDX" from="a" to="c" src2="COL" from2="x"/></array>)", 0, "", aliases)
                  .mError,
              "");
}

TEST(AliasBlocks, TheListOfCopiesIsComputedBeforeAnyIsMade)
{
    uitest::XmlFragment block(
        R"(<array><replace src="IDX" from="1" to="N"><item src="OSC" dest="osc_IDX"/></replace><group/></array>)");
    UIBuilderContext context;
    context.mNumericConstants["N"] = 2;
    const std::vector<AliasMapEntry> entries = ReplaceNodeGetListOfAliasMap(block.Node(), context);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ(entries[0].mAliases, (UIBuilderUtils::AliasMap{{"IDX", "1"}, {"OSC", "osc_1"}}));
    EXPECT_EQ(entries[1].mAliases, (UIBuilderUtils::AliasMap{{"IDX", "2"}, {"OSC", "osc_2"}}));
    EXPECT_EQ(entries[0].mElement, block.Node());
    EXPECT_TRUE(entries[2].mAliases.empty());
    EXPECT_EQ(entries[2].mElement, block.Node()->first_node("group"));

    // Making a copy current substitutes the constants as they stand, earlier aliases included.
    std::map<std::string, std::string> constants{{"A", "a"}, {"B", "b"}};
    UIBuilderUtils::ApplyAliasMap({{"A", "1"}, {"B", "A+A"}}, constants);
    EXPECT_EQ(constants, (std::map<std::string, std::string>{{"A", "1"}, {"B", "1+1"}}));
}

// Every number of a GUI file: a decimal with an exponent is read as written, anything else is an
// expression; a value that is no finite number, or leaves its range, is refused with the
// attribute's name and value.
TEST_F(AttributeReading, NumbersAreFiniteWithinTheirRangeAndRefusalsNameTheAttribute)
{
    namespace U = UIBuilderUtils;
    const struct
    {
        const char* mValue;
        std::string mOutcome;
    } cases[] = {
        {"1e-9", "1.0000000000000001e-09"},
        {"-2.5E3", "-2500"},
        {"+1e+2", "100"},
        {".5e1", "5"},
        {"PW/2", "400"},
        {"1e9", "attribute size out of range: 1000000000 (min -16384, max 16384)"},
        {"1e308", "attribute size out of range: 1e+308 (min -16384, max 16384)"},
        {"1e400", "attribute size=\"1e400\" is not a finite number"},
        {"0/0", "attribute size=\"0/0\" is not a finite number"},
        {"nan", "attribute size=\"nan\": Unknown character in expression nan"},
        {"inf", "attribute size=\"inf\": Unknown character in expression inf"},
        {"", "attribute size=\"\": Unexpected end of expression "},
        {"abc", "attribute size=\"abc\": Unknown character in expression abc"},
        {"1e", "attribute size=\"1e\": Unknown character in expression 1e"},
        {"2*1e3", "attribute size=\"2*1e3\": Unknown character in expression 2*1e3"},
        {"16385", "attribute size out of range: 16385 (min -16384, max 16384)"},
        {"-16384", "-16384"},
    };
    for (const auto& c : cases)
    {
        Element element(std::string("size=\"") + c.mValue + "\"");
        std::string outcome;
        try
        {
            char text[64];
            std::snprintf(text, sizeof(text), "%.17g",
                          U::GetNumberInRange("size", element.Node(), nullptr, 0.0, mContext, -U::kMaxPixels, U::kMaxPixels));
            outcome = text;
        }
        catch (const std::exception& error)
        {
            outcome = MessageOf(error);
        }
        // The evaluator's own location may follow its text.
        EXPECT_EQ(outcome.substr(0, c.mOutcome.size()), c.mOutcome) << c.mValue << ": " << outcome;
    }
    // The integer form converts only what the range lets through; the default is never compared.
    EXPECT_EQ(-3, U::GetIntInRange("n", Element("n=\"-3.9\"").Node(), nullptr, 0, mContext, -4, 4));
    EXPECT_EQ("attribute n out of range: 2147483648 (min 0, max 4096)",
              ErrorOf([&] { U::GetIntInRange("n", Element("n=\"2147483648\"").Node(), nullptr, 0, mContext, 0, 4096); }));
    EXPECT_EQ("attribute n out of range: -2147483649 (min 0, max 4096)",
              ErrorOf([&] { U::GetIntInRange("n", Element("n=\"-2147483649\"").Node(), nullptr, 0, mContext, 0, 4096); }));
    EXPECT_EQ(99, U::GetIntInRange("n", Element("m=\"1\"").Node(), nullptr, 99, mContext, 0, 4));
    // The plain getters refuse a non-finite value or one beyond the magnitude any caller converts.
    EXPECT_EQ("attribute size=\"1/0\" is not a finite number",
              ErrorOf([&] { U::GetOptionalDoubleAttribute("size", Element("size=\"1/0\"").Node(), nullptr, mContext); }));
    EXPECT_EQ("attribute size out of range: -9.3e+18 (min -1000000, max 1000000)",
              ErrorOf([&] { U::GetBoundedDoubleAttribute("size", Element("size=\"-9.3e18\"").Node(), nullptr, 0, mContext); }));
}

// A check that uses an attribute's value names the attribute and the value as written, once: a
// message that names them already goes on unchanged, and without the attribute the check runs alone.
TEST_F(AttributeReading, ChecksOfAnAttributeNameItOnce)
{
    namespace U = UIBuilderUtils;
    Element element("count=\"1e3\"");
    const auto check = [](const std::string& inMessage) {
        return [inMessage]() -> int { throw std::runtime_error(inMessage); };
    };
    EXPECT_EQ("attribute count=\"1e3\": 3 files for 1000 keys",
              ErrorOf([&] { U::NamingAttribute("count", element.Node(), nullptr, check("3 files for 1000 keys")); }));
    EXPECT_EQ("attribute count=\"1e3\": too many",
              ErrorOf([&] {
                  U::NamingAttribute("count", element.Node(), nullptr,
                                     check("attribute count=\"1e3\": too many"));
              }));
    // The style's value when the element has none; a bare library error is named as well.
    EXPECT_EQ("attribute size=\"10\": stoi",
              ErrorOf([&] {
                  U::NamingAttribute("size", element.Node(), mStyle.Node(),
                                     []() -> int { throw std::invalid_argument("stoi"); });
              }));
    EXPECT_EQ("alone", ErrorOf([&] { U::NamingAttribute("absent", element.Node(), nullptr, check("alone")); }));
    EXPECT_EQ(7, U::NamingAttribute("count", element.Node(), nullptr, [] { return 7; }));
}
