/*
 * Checks the XML helpers by feeding them small in-memory documents and comparing results, printed
 * markup and exact exception messages. Reading comes first: required nodes and attributes,
 * booleans with and without constants, and version numbers. Then come the text substitutions that
 * the boolean reader with string constants shares with cloning, and last the functions that build
 * and clone nodes. Many error cases go through ThrownMessage, which drops the source location so
 * that expected texts hold no line numbers; built nodes are compared through Print.
 */
#include "XmlTestSupport.h"

#include "CException.h"
#include "xml_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <rapidxml/rapidxml_print.hpp>

using Norvane::CException;
using xmltest::MessageOf;
using xmltest::ParsedDocument;

namespace {

// Runs inCall and returns the message of the CException it throws ("<none>" when it returns).
template <typename Call>
std::string ThrownMessage(Call inCall)
{
    // Only CException is caught: another kind of exception leaves the function and fails the test,
    // so a case cannot pass on the wrong error.
    try
    {
        inCall();
    }
    catch (const CException& exception)
    {
        return MessageOf(exception);
    }
    return "<none>";
}

std::string Print(const xml_tools::Node& inNode)
{
    std::string text;
    // Without indenting the markup comes out on one line, so expected texts need no blanks or line
    // feeds between elements.
    rapidxml::print(std::back_inserter(text), inNode, rapidxml::print_no_indenting);
    return text;
}

} // namespace

// Both checks throw with the file and line handed in by the caller, not their own, so the whole
// what() can be compared here. The node message ends in a blank before the "(" and the attribute
// message does not; the expected texts fix that difference.
TEST(XmlTools, RequiredNodeAndAttributeCarryCallerLocationAndContext)
{
    ParsedDocument doc("<rootnode a=\"1\"/>");
    xml_tools::Node* root = doc.Root();
    EXPECT_NO_THROW(xml_tools::CheckRequiredNode(root, "caller.cpp", 12, "rootnode"));
    EXPECT_NO_THROW(xml_tools::CheckRequiredAttribute(root->first_attribute("a"), "caller.cpp", 12, "a"));

    struct Case
    {
        bool node;
        std::string context;
        std::string expected;
    };
    const Case cases[] = {
        {true, "", "Node (param) required not defined (caller.cpp::Line 42)"},
        {true, "Osc1_Gain", "Osc1_Gain: Node (param) required not defined (caller.cpp::Line 42)"},
        {false, "", "Attribute (param) required not defined(caller.cpp::Line 42)"},
        {false, "Osc1_Gain", "Osc1_Gain: Attribute (param) required not defined(caller.cpp::Line 42)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            if (c.node)
                xml_tools::CheckRequiredNode(nullptr, "caller.cpp", 42, "param", c.context);
            else
                xml_tools::CheckRequiredAttribute(nullptr, "caller.cpp", 42, "param", c.context);
            // Reached only when the check returned without throwing; without this line such a case
            // would pass unnoticed.
            ADD_FAILURE() << "no exception for " << c.expected;
        }
        catch (const CException& exception)
        {
            EXPECT_STREQ(exception.what(), c.expected.c_str());
        }
    }
}

TEST(XmlTools, RequiredAttributeValueIsFirstExactMatch)
{
    // The parser keeps attributes of the same name side by side, so the first "name" wins and
    // "second" is not returned. The lookup compares case and full length: "NAME" and "nam" find
    // nothing, while an attribute with an empty value counts as present.
    ParsedDocument doc("<rootnode Name=\"upper\" name=\"first\" name=\"second\" empty=\"\"/>");
    EXPECT_EQ(xml_tools::GetRequiredAttributeValue(doc.Root(), "name"), "first");
    EXPECT_EQ(xml_tools::GetRequiredAttributeValue(doc.Root(), "Name"), "upper");
    EXPECT_EQ(xml_tools::GetRequiredAttributeValue(doc.Root(), "empty"), "");
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetRequiredAttributeValue(doc.Root(), "NAME"); }),
              "Attribute (NAME) required not defined");
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetRequiredAttributeValue(doc.Root(), "nam"); }),
              "Attribute (nam) required not defined");
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetRequiredAttributeValue(nullptr, "id"); }),
              "Attribute (id) required not defined");
}

TEST(XmlTools, AttributeNameFromId)
{
    EXPECT_EQ(xml_tools::GetAttributeNameFromId(0), "item");
    EXPECT_EQ(xml_tools::GetAttributeNameFromId(1), "path");
    EXPECT_EQ(xml_tools::GetAttributeNameFromId(2), "id");
    EXPECT_EQ(xml_tools::GetAttributeNameFromId(3), "name");
    EXPECT_EQ(ThrownMessage([] { xml_tools::GetAttributeNameFromId(4); }), "Attribute name not defined for id 4");
    EXPECT_EQ(ThrownMessage([] { xml_tools::GetAttributeNameFromId(-1); }), "Attribute name not defined for id -1");
}

TEST(XmlTools, BoolValueAcceptsOnlyZeroAndOne)
{
    EXPECT_FALSE(xml_tools::ParseBoolValue("0", "param", "savedinstate"));
    EXPECT_TRUE(xml_tools::ParseBoolValue("1", "param", "savedinstate"));
    // The comparison is on the exact text, with no trimming and no number parsing, so "01" and
    // "-0" fail although they would read as 1 and 0.
    for (const char* bad : {"", " 1", "1 ", "true", "01", "2", "-0"})
        EXPECT_EQ(ThrownMessage([&] { xml_tools::ParseBoolValue(bad, "param", "savedinstate"); }),
                  std::string("Invalid argument for attribute savedinstate in node param: required 0 or 1 instead of : ") +
                      bad)
            << "'" << bad << "'";
}

TEST(XmlTools, BoolAttributeUsesTheAttributesOwnName)
{
    ParsedDocument doc("<param on=\"1\" off=\"0\" bad=\"yes\"/>");
    xml_tools::Node* node = doc.Root();
    EXPECT_TRUE(xml_tools::GetBoolAttribute(node->first_attribute("on"), "Osc1_Gain"));
    EXPECT_FALSE(xml_tools::GetBoolAttribute(node->first_attribute("off"), "Osc1_Gain"));
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetBoolAttribute(node->first_attribute("bad"), "Osc1_Gain"); }),
              "Invalid argument for attribute bad in node Osc1_Gain: required 0 or 1 instead of : yes");
    // first_attribute returns null here, so there is no attribute name to quote and the message
    // names the node alone.
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetBoolAttribute(node->first_attribute("missing"), "Osc1_Gain"); }),
              "Attribute empty for node Osc1_Gain");
}

// The constant is rounded to the nearest integer, halves away from zero, written as decimal text
// and then parsed like an attribute value. So 0.5 and 1.49 become "1" and -0.4 becomes "0" with
// its sign removed, while 1.5 becomes "2" and -0.5 becomes "-1", errors that quote the rounded
// text rather than ON.
TEST(XmlTools, BoolAttributeWithNumericConstantsRoundsTheConstant)
{
    struct Case
    {
        double constant;
        const char* expected; // "0", "1", or the value text quoted by the error
    };
    const Case cases[] = {
        {1, "1"},      {0.5, "1"},    {1.2, "1"},    {1.49, "1"},  {0.4, "0"},
        {0, "0"},      {-0.4, "0"},   {3, "3"},      {2, "2"},     {-0.5, "-1"},
        {-1, "-1"},    {1.5, "2"},    {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    ParsedDocument doc("<param savedinstate=\"ON\"/>");
    const xml_tools::Attribute* attribute = doc.Root()->first_attribute();
    for (const Case& c : cases)
    {
        const std::map<std::string, double> constants = {{"ON", c.constant}};
        const std::string expected = c.expected;
        if (expected == "0" || expected == "1")
            EXPECT_EQ(xml_tools::GetBoolAttributeWithConstants(attribute, "P", constants), expected == "1") << c.constant;
        else
            EXPECT_EQ(ThrownMessage([&] { xml_tools::GetBoolAttributeWithConstants(attribute, "P", constants); }),
                      "Invalid argument for attribute savedinstate in node P: required 0 or 1 instead of : " + expected)
                << c.constant;
    }
    // A huge constant is an error, not undefined behaviour.
    const std::map<std::string, double> huge = {{"ON", 1e300}};
    const std::string message = ThrownMessage([&] { xml_tools::GetBoolAttributeWithConstants(attribute, "P", huge); });
    const std::string prefix = "Invalid argument for attribute savedinstate in node P: required 0 or 1 instead of : 1000";
    EXPECT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
    // Printed in full, 1e300 has 301 digits. The prefix already holds the first four, "1000", so
    // the message is as long as the prefix less 4 plus 301 characters.
    EXPECT_EQ(message.size(), prefix.size() - 4 + 301);
}

TEST(XmlTools, BoolAttributeWithNumericConstantsFallsBackToTheValue)
{
    ParsedDocument doc("<param a=\"1\" b=\"OFF\" c=\"O\" d=\"0\"/>");
    // Constants are looked up by the whole value: "1" finds the entry 0 and reads as false, "0"
    // finds none and is parsed as written, and "O" is an error although two names begin with it.
    const std::map<std::string, double> constants = {{"ON", 1}, {"OFF", 0}, {"1", 0}};
    xml_tools::Node* node = doc.Root();
    // A value naming a constant is the constant even when it looks like "1".
    EXPECT_FALSE(xml_tools::GetBoolAttributeWithConstants(node->first_attribute("a"), "P", constants));
    EXPECT_FALSE(xml_tools::GetBoolAttributeWithConstants(node->first_attribute("b"), "P", constants));
    EXPECT_FALSE(xml_tools::GetBoolAttributeWithConstants(node->first_attribute("d"), "P", constants));
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetBoolAttributeWithConstants(node->first_attribute("c"), "P", constants); }),
              "Invalid argument for attribute c in node P: required 0 or 1 instead of : O");
    EXPECT_EQ(ThrownMessage([&] { xml_tools::GetBoolAttributeWithConstants(nullptr, "P", constants); }),
              "Attribute empty for node P");
}

TEST(XmlTools, BoolAttributeWithAllConstants)
{
    ParsedDocument doc("<param a=\"1\" b=\"ENABLED\" c=\"SWITCH\" d=\"xZ\" e=\"HALF\" f=\"0\"/>");
    xml_tools::Node* node = doc.Root();
    const std::map<std::string, double> numeric = {{"HALF", 0.5}, {"ON", 1}};
    // The attributes take different paths through the tables: b turns into "1" directly, c goes
    // from SWITCH to ON to the numeric 1, e matches no string and has its 0.5 rounded to 1, and d
    // has its Z replaced inside the text, giving "xY", which names no number.
    const std::map<std::string, std::string> strings = {{"ENABLED", "1"}, {"SWITCH", "ON"}, {"Z", "Y"}};
    auto read = [&](const char* inName, const std::map<std::string, double>& inNumeric) {
        return xml_tools::GetBoolAttributeWithAllConstants(node->first_attribute(inName), "P", inNumeric, strings);
    };
    EXPECT_TRUE(read("a", numeric));
    EXPECT_FALSE(read("f", numeric));
    EXPECT_TRUE(read("b", numeric));
    EXPECT_TRUE(read("c", numeric));
    EXPECT_TRUE(read("e", numeric));
    // The error quotes the substituted text.
    EXPECT_EQ(ThrownMessage([&] { read("d", numeric); }),
              "Invalid argument for attribute d in node P: required 0 or 1 instead of : xY");
    EXPECT_EQ(ThrownMessage([&] { read("missing", numeric); }), "Attribute empty for node P");

    // "0" and "1" are taken as written before any constant is looked at.
    const std::map<std::string, double> shadowing = {{"1", 0}};
    EXPECT_TRUE(read("a", shadowing));
    // Without that shortcut the same "1" is looked up, found as 0 and read as false.
    EXPECT_FALSE(xml_tools::GetBoolAttributeWithConstants(node->first_attribute("a"), "P", shadowing));
}

TEST(XmlTools, VersionAttribute)
{
    struct Case
    {
        const char* value;
        int major, minor, patch;
    };
    const Case good[] = {
        {"1.2.3", 1, 2, 3},
        {" 4.+5.-6", 4, 5, -6},
        {"1.9.0.0", 1, 9, 0},
        {"2x.3y.4z", 2, 3, 4},
        {"127.127.127", 127, 127, 127},
    };
    for (const Case& c : good)
    {
        ParsedDocument doc(std::string("<rootnode version=\"") + c.value + "\"/>");
        // No case expects -9, so a value left unwritten shows up.
        int major = -9, minor = -9, patch = -9;
        EXPECT_TRUE(xml_tools::GetVersionAttribute(doc.Root(), major, minor, patch)) << c.value;
        EXPECT_EQ(major, c.major) << c.value;
        EXPECT_EQ(minor, c.minor) << c.value;
        EXPECT_EQ(patch, c.patch) << c.value;
    }

    int major = 0, minor = 0, patch = 0;
    auto version = [&](const std::string& inValue) {
        ParsedDocument doc("<rootnode version=\"" + inValue + "\"/>");
        xml_tools::GetVersionAttribute(doc.Root(), major, minor, patch);
    };
    EXPECT_EQ(ThrownMessage([&] { version("12"); }), "Version without . : 12");
    EXPECT_EQ(ThrownMessage([&] { version(""); }), "Version without . : ");
    EXPECT_EQ(ThrownMessage([&] { version("1.2"); }), "Version without 2 . : 1.2");
    EXPECT_EQ(ThrownMessage([&] {
                  ParsedDocument doc("<rootnode Version=\"1.2.3\"/>");
                  xml_tools::GetVersionAttribute(doc.Root(), major, minor, patch);
              }),
              "Attribute (version) required not defined");

    // Parts that are no number, or too large, raise the standard library's errors with fixed texts.
    for (const char* value : {"1..3", "a.1.2", "1.2.", "1.2.x"})
    {
        // These errors are not CException, so ThrownMessage would let them through; they are
        // caught here by their own type. "1..3" has an empty middle part and "1.2." an empty last
        // one.
        try
        {
            version(value);
            ADD_FAILURE() << value;
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(error.what(), "invalid stoi argument") << value;
        }
    }
    for (const char* value : {"1.2.99999999999", "-2147483649.0.0", "1.99999999999999999999999999999999.0"})
    {
        try
        {
            version(value);
            ADD_FAILURE() << value;
        }
        catch (const std::out_of_range& error)
        {
            EXPECT_STREQ(error.what(), "stoi argument out of range") << value;
        }
    }
}

TEST(XmlTools, ReplaceAllDoesNotRescanReplacements)
{
    struct Case
    {
        std::string text, from, to, expected;
        bool replaced;
    };
    // The search goes on after the inserted text, so replacing X by XX ends. In "aaaa" the pairs
    // at 0 and 2 each become "a", giving "aa", and the pair this forms is not replaced again. An
    // empty text to find is refused, as it would match everywhere.
    const Case cases[] = {
        {"X", "X", "XX", "XX", true},
        {"aXbX", "X", "XX", "aXXbXX", true},
        {"aaaa", "aa", "a", "aa", true},
        {"abc", "d", "e", "abc", false},
        {"abab", "ab", "", "", true},
        {"abc", "", "zz", "abc", false},
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(ReplaceAll(text, c.from, c.to), c.replaced) << c.text;
        EXPECT_EQ(text, c.expected) << c.text << " " << c.from << "->" << c.to;
    }
}

TEST(XmlTools, StringConstantsFollowTableOrder)
{
    const std::map<std::string, std::string> chain = {{"A", "B"}, {"B", "1"}};
    const std::map<std::string, std::string> widths = {{"W", "1"}, {"WIDTH", "2"}};
    const std::map<std::string, std::string> toName = {{"LEFT", "VAL"}, {"VAL", "9"}, {"X", "LEFT"}};
    struct Case
    {
        const std::map<std::string, std::string>* constants;
        std::string text, expected;
    };
    // An exact name returns its value at once. Otherwise each constant is replaced throughout the
    // text in the map's sorted order: "xA" becomes "xB" through A and then "x1" through B, but in
    // "WIDTH+2" W turns the text into "1IDTH+2", where WIDTH is no longer found.
    const Case cases[] = {
        {&chain, "A", "B"},        // an exact name is resolved once
        {&chain, "xA", "x1"},      // a later constant acts on what an earlier one produced
        {&chain, "B", "1"},
        {&chain, "none", "none"},
        {&chain, "", ""},
        {&widths, "WIDTH", "2"},
        {&widths, "WIDTH+2", "1IDTH+2"}, // W sorts first and is found inside WIDTH
        {&toName, "X", "LEFT"},
        {&toName, "XX", "LEFTLEFT"},
        // LEFT and VAL come before X: "X" only becomes "LEFT" at the end, which is exactly a name.
        {&toName, "aX", "aLEFT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyStringConstants(c.text, *c.constants), c.expected) << c.text;

    // Substitution that ends in exactly a name (one already passed in the table) gives its value.
    const std::map<std::string, std::string> named = {{"AB", "7"}, {"Q", ""}, {"X", "AB"}};
    // "QX" loses its Q, X becomes AB, and the final lookup of "AB" gives "7". "X" alone is an
    // exact name and is resolved once, so the next line gets "AB".
    EXPECT_EQ(ApplyStringConstants("QX", named), "7");
    EXPECT_EQ(ApplyStringConstants("X", named), "AB");
}

TEST(XmlTools, WritingCopiesTextsIntoTheDocument)
{
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    ASSERT_NE(root, nullptr);
    {
        // These strings are overwritten and then destroyed before printing, so a node that merely
        // kept pointers to them, as rapidxml itself does, would not print the expected text.
        std::string name = "param";
        std::string value = std::string("Gain") + std::to_string(1);
        xml_tools::Node* node = xml_tools::CreateNode(&document, name, root);
        xml_tools::AppendAttribute(node, "name", value);
        xml_tools::AppendAttributes(node, "value", "0.500000", "z", "last");
        name.assign(10, '#');
        value.assign(10, '#');
    }
    xml_tools::CreateNodeWithAttributes(&document, "gui", root, "name", std::string("Zoom"), "value", "1.0");
    EXPECT_EQ(Print(*root), "<rootnode><param name=\"Gain1\" value=\"0.500000\" z=\"last\"/>"
                            "<gui name=\"Zoom\" value=\"1.0\"/></rootnode>");

    // A node made without parent is not attached; the document-based maker still fills it.
    xml_tools::Node* detached = xml_tools::CreateNodeWithAttributes(&document, "n", nullptr, "a", "1", "b", "2");
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(detached->parent(), nullptr);
    EXPECT_EQ(Print(*detached), "<n a=\"1\" b=\"2\"/>");
    // Appending through a node that belongs to no document is refused, not a crash.
    EXPECT_EQ(ThrownMessage([&] { xml_tools::AppendAttribute(detached, "c", "3"); }), "Node not attached to a document");
    // Without a document there is nowhere to allocate from: both makers return null instead of
    // throwing.
    EXPECT_EQ(xml_tools::CreateNode(nullptr, "x", nullptr), nullptr);
    EXPECT_EQ(xml_tools::CreateDocument(nullptr), nullptr);
}

TEST(XmlTools, CloneNodeWithConstants)
{
    // The source mixes elements with texts and a comment; the clone keeps only the elements and
    // their attributes. Constants act on attribute values, not on names: "WIDTH" is an exact
    // match, while "NAME_Gain" and "Osc NAME" are changed inside the text.
    ParsedDocument source("<template w=\"WIDTH\" label=\"Osc NAME\" plain=\"x\">text"
                          "<knob param=\"NAME_Gain\"><label text=\"NAME\"/></knob>more<!-- c --><slider/></template>");
    const std::map<std::string, std::string> constants = {{"NAME", "Osc1"}, {"WIDTH", "120"}};
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    xml_tools::Node* clone = xml_tools::CloneNodeWithConstants("panel", root, source.Root(), constants);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->parent(), root);
    EXPECT_EQ(Print(*root), "<rootnode><panel w=\"120\" label=\"Osc Osc1\" plain=\"x\">"
                            "<knob param=\"Osc1_Gain\"><label text=\"Osc1\"/></knob><slider/></panel></rootnode>");

    EXPECT_EQ(ThrownMessage([&] { xml_tools::CloneNodeWithConstants("p", nullptr, source.Root(), constants); }),
              "Node not attached to a document");
    // Cloning into the source's own subtree would never end.
    xml_tools::Node* knob = source.Root()->first_node("knob");
    // The check walks from the parent itself up through its ancestors, so the label under knob is
    // found to lie inside the template, and knob is refused as its own parent below.
    EXPECT_EQ(ThrownMessage([&] { xml_tools::CloneNodeWithConstants("p", knob->first_node(), source.Root(), constants); }),
              "Cannot clone node template into itself");
    EXPECT_EQ(ThrownMessage([&] { xml_tools::CloneNodeWithConstants("p", knob, knob, constants); }),
              "Cannot clone node knob into itself");
    // Next to the source is fine.
    EXPECT_NE(xml_tools::CloneNodeWithConstants("copy", source.Root(), knob, constants), nullptr);
    // The clone is appended, so it is the last child; its parent is an ancestor of the source,
    // which the check allows.
    EXPECT_EQ(Print(*source.Root()->last_node()), "<copy param=\"Osc1_Gain\"><label text=\"Osc1\"/></copy>");
}
