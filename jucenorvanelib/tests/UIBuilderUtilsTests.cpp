// The template walk of descriptions: <for>, <with> and <if> expand their children with their
// constants; <array>, <replace> and <group> are refused.
#include "DeclarativeUI/UIBuilderUtils.h"

#include "xml_tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

struct Walk
{
    std::vector<std::string> mElements; // "name:v" with v's string constants applied
    std::string mError;
    UIBuilderContext mContext;
};

// Walks the children of <rootnode>inBody</rootnode>; each element reached is recorded with its "v".
Walk WalkBody(const std::string& inBody, uint32_t inOptions, const std::string& inFilter = std::string())
{
    Walk walk;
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
        walk.mError = error.what();
    }
    return walk;
}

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
        {R"(<for src="I" from="0" to="5" inc="2"><e v="I"/></for>)", {"e:0", "e:2", "e:4"}}, // stops past the last
        {R"(<for src="L" from="a" to="D"><e v="L"/></for>)", {"e:a", "e:b", "e:c", "e:d"}},
        {R"(<for src="I" from="0" to="2" src2="J" from2="10" to2="12"><e v="I-J"/></for>)", {"e:0-10", "e:1-11", "e:2-12"}},
        {R"(<for src="I" from="0" to="0" inclusive="0"><e/></for>)", {}},
        {R"(<for src="I" from="0" to="1"><if constant="I"><e v="I"/></if></for>)", {"e:1"}},
        {R"(<for src="I" from="0" to="2"><if constant="I-1" positive_or_negative=""><e v="I"/></if></for>)", {"e:2"}},
        {R"(<with src="A" string="x" src2="B" double2="2*3"><e v="A"/><for src="I" from="1" to="B"><f v="I"/></for></with><e v="A"/>)",
         {"e:x", "f:1", "f:2", "f:3", "f:4", "f:5", "f:6", "e:A"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        const Walk walk = WalkBody(test.mBody, UIBuilderUtils::kExpandNumericConstants | UIBuilderUtils::kExpandForOnly);
        EXPECT_EQ(walk.mError, "");
        EXPECT_EQ(walk.mElements, test.mElements);
        // The constants of the templates are gone once they end.
        EXPECT_TRUE(walk.mContext.mStringConstants.empty());
        EXPECT_TRUE(walk.mContext.mNumericConstants.empty());
    }
}

TEST(TemplateWalk, MalformedTemplatesAndLongLoopsAreRefused)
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
        {R"(<for src="I" from="0" to="1" inc="0"/>)", "<for>: inc must be a whole number from 1 to 2147483647: 0"},
        {R"(<for src="I" from="1" to="10001"/>)", "<for>: src (I) runs over more than 10000 values: from 1 to 10001"},
        {R"(<for src="I" from="-2000000000" to="2000000000"/>)", "runs over more than 10000 values"},
        {R"(<if/>)", "if: Attribute (constant) required not defined"},
        {R"(<for src="I" from="0" to="2"><if constant="I"/></for>)", "<if>: constant must evaluate to 0 or 1."},
        {R"(<with src="A" string="x" double="1"/>)", "<with>: src can't have both string and double."},
        {R"(<with src="A" src2="B" string="x"/>)", "<with>: src2 needs string2 or double2."},
    };
    for (const auto& [body, message] : cases)
    {
        SCOPED_TRACE(body);
        const Walk walk = WalkBody(body, UIBuilderUtils::kExpandNumericConstants | UIBuilderUtils::kExpandForOnly);
        EXPECT_NE(walk.mError.find(message), std::string::npos) << walk.mError;
    }
    // Outside descriptions that allow only loops, a loop beside alias blocks is its own error.
    EXPECT_NE(WalkBody("<for/><replace/>", 0).mError.find("Can't mix <for> and <replace> inside the same node"),
              std::string::npos);
}

TEST(TemplateWalk, AFilterKeepsOnlyElementsOfItsNameAndStillExpandsTemplates)
{
    const Walk walk = WalkBody(R"(<a v="1"/><for src="I" from="1" to="2"><b v="I"/><a v="I"/></for>)",
                               UIBuilderUtils::kExpandNumericConstants, "a");
    EXPECT_EQ(walk.mElements, (std::vector<std::string>{"a:1", "a:1", "a:2"}));
}
