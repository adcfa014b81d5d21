/*
 * Feeds small XML fragments to ContentLoader and checks the item texts, integer processor values,
 * versioned entries and normalized defaults that come out, or the exact refusal text. Most tests
 * go through DiscreteRead, which reads constants, then item lists, then the parameter, because
 * later stages look up names that earlier ones stored. A failed read is kept as a string, so one
 * table can hold accepted and refused rows. Two tests also call the loader directly, one to see
 * the raw exception and its log line, the other to look into the stored lists.
 */
#include "LoaderTestTools.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Norvane::WrapperLib;
using ::testing::ElementsAre;
using ::testing::EndsWith;

namespace {

using Texts = std::vector<std::string>;
using Values = std::vector<int32_t>;

// Reads the definitions of a file (constants and item lists) and then its "param" element, as the
// parameter reader hands it over.
struct DiscreteRead
{
    // The whole read happens during construction, so a test just builds the object and looks at
    // its members. inParam must hold a param element with a name attribute, since both lookups
    // below are dereferenced unchecked.
    explicit DiscreteRead(const std::string& inDefinitions, const std::string& inParam, bool inSentToEngine = true)
        : mXml("<rootnode>" + inDefinitions + inParam + "</rootnode>")
    {
        // Has to be set before the read: it decides whether an item without a value, after items
        // with one, is refused or merely logged.
        mDescriptor.mSentToEngine = inSentToEngine;
        // A throwing step skips the steps after it and may leave mDescriptor partly filled, so the
        // tables compare nothing but mError for refused rows.
        mError = ErrorOf([&] {
            ContentLoader loader;
            loader.ParseConstants(mXml.Root());
            // The lists are stored in the same constants object that the parameter read receives
            // below, which is how an item_list reference finds its target.
            ContentLoader::ReadItemLists(mXml.Root(), loader.GetConstants());
            ContentLoader::XmlNode* param = mXml.Root()->first_node("param");
            // The refusal texts begin with this name, as in "P: 'nb' can't be negative (-1).", so
            // it is filled in before the attributes are read.
            mDescriptor.mName = param->first_attribute("name")->value();
            ContentLoader::ReadDiscreteParamAttributes(param, loader.GetConstants(), mDescriptor, false, mAutomatic);
        });
    }

    XmlText mXml;
    ParamDescriptor mDescriptor;
    bool mAutomatic = false;
    // Empty after a successful read. The refusal texts compared with it have no source location at
    // the end, unlike the raw what() of the exception.
    std::string mError;
};

} // namespace

// A range includes both ends and counts down when from is above to; its numbers go into the texts,
// not the values. "Off", then 1 to 3, then "All" makes five items valued 0 to 4, and 3 down to 1
// is still valued 0, 1, 2.
TEST(DiscreteParams, ItemsTable)
{
    struct Case
    {
        std::string mParamBody; // children of <param name="P">
        Texts mTexts;
        Values mValues;
        // One processorvalue on an item turns this false. A first-processor-value on a range does
        // not: it moves the counter and the values still count as automatic.
        bool mAutomatic;
    };
    // Edge rows worth keeping: "4.0" passes because it is whole, nb="0" adds no item and leaves
    // the counter at 0, 256 characters is the longest text accepted, and 1000000 and 1000000.25
    // both print as 1e+06, so equal texts in one parameter are allowed.
    const Case cases[] = {
        {R"(<item text="a"/><item text="b"/><item text="c"/>)", {"a", "b", "c"}, {0, 1, 2}, true},
        {R"(<item text="a" processorvalue="4.0"/><item text="b" processorvalue="-3"/>)", {"a", "b"}, {4, -3}, false},
        {R"(<item text="Off"/><item from="1" to="3" text="Voice "/><item text="All"/>)",
         {"Off", "Voice 1", "Voice 2", "Voice 3", "All"}, {0, 1, 2, 3, 4}, true},
        {R"(<item from="3" to="1" text="Voice "/>)", {"Voice 3", "Voice 2", "Voice 1"}, {0, 1, 2}, true},
        {R"(<item from="-2" to="0"/>)", {"-2", "-1", "0"}, {0, 1, 2}, true},
        {R"(<item from="0" nb="3" step="0.5"/>)", {"0", "0.5", "1"}, {0, 1, 2}, true},
        {R"(<item from="1000000" nb="2" step="0.25" text="x"/>)", {"x1e+06", "x1e+06"}, {0, 1}, true},
        {R"(<item from="2" nb="0"/><item text="only"/>)", {"only"}, {0}, true},
        // The counter continues after the last generated value.
        {R"(<item from="1" to="2" first-processor-value="10"/><item text="next"/>)", {"1", "2", "next"},
         {10, 11, 12}, true},
        // The item counter counts items, it does not follow explicit values.
        {R"(<item text="a" processorvalue="10"/><item from="0" nb="1"/>)", {"a", "0"}, {10, 1}, false},
        // Other children are ignored here.
        {R"(<item text="a"/><mapping version="1.0.0"/><item text="b"/>)", {"a", "b"}, {0, 1}, true},
        {"<item text=\"" + std::string(256, 'x') + "\"/>", {std::string(256, 'x')}, {0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParamBody);
        DiscreteRead read("", "<param name=\"P\">" + c.mParamBody + "</param>");
        EXPECT_EQ(read.mError, "");
        EXPECT_TRUE(read.mDescriptor.mIsDiscrete);
        EXPECT_EQ(read.mDescriptor.mItemTexts, c.mTexts);
        EXPECT_EQ(read.mDescriptor.mDiscreteProcessorValues, c.mValues);
        EXPECT_EQ(read.mAutomatic, c.mAutomatic);
    }
}

// Several rows sit one step past a limit: 257 characters, 65537 items, and value 2147483648, one
// above the largest int32_t. That last value is refused both inside a range and when a plain item
// follows a range that ended on 2147483647.
TEST(DiscreteParams, RefusedItemsTable)
{
    // The count of a from/to range is the distance plus one, so 0 to 1000000 gives 1000001. The
    // expression 1/0 ends up as -2147483648, which is a negative nb, but as an end point it is a
    // downward range of 2147483648 + 1 = 2147483649 items.
    const std::pair<std::string, std::string> cases[] = {
        {R"(<item text="a" processorvalue="2.5"/>)",
         "P uses a non int discrete value, the items should be mapped to int values for the processor"},
        {R"(<item text="a" processorvalue="nan"/>)",
         "P uses a non int discrete value, the items should be mapped to int values for the processor"},
        {R"(<item text="a" processorvalue="1e10"/>)", "P: processor value out of range: 1e10"},
        {R"(<item processorvalue="1"/>)", "Attribute (text) required not defined"},
        {"<item text=\"" + std::string(257, 'x') + "\"/>", "Item too long " + std::string(257, 'x')},
        {R"(<item from="1" text="x"/>)", "P: 'from' requires 'to' or 'nb'."},
        {R"(<item from="1" to="3" nb="2"/>)", "P: 'to' and 'nb' are mutually exclusive."},
        {R"(<item from="1" to="Z"/>)", "Unknown character in expression Z"},
        // Absurd or negative counts.
        {R"(<item from="0" nb="-1"/>)", "P: 'nb' can't be negative (-1)."},
        {R"(<item from="0" nb="1/0"/>)", "P: 'nb' can't be negative (-2147483648)."},
        {R"(<item from="0" nb="65537"/>)", "P: too many generated items (65537), at most 65536."},
        {R"(<item from="0" to="1000000"/>)", "P: too many generated items (1000001), at most 65536."},
        {R"(<item from="0" to="1/0"/>)", "P: too many generated items (2147483649), at most 65536."},
        {R"(<item from="0" nb="2" first-processor-value="2147483647"/>)",
         "P: processor value out of range: 2147483648"},
        {R"(<item from="0" nb="1" first-processor-value="2147483647"/><item text="next"/>)",
         "P: processor value out of range: 2147483648"},
    };
    for (const auto& [body, error] : cases)
    {
        SCOPED_TRACE(body);
        EXPECT_EQ(DiscreteRead("", "<param name=\"P\">" + body + "</param>").mError, error);
    }
}

TEST(DiscreteParams, NonIntValueIsLoggedAndLocatedAtTheReader)
{
    ScopedLogCapture log;
    XmlText xml(R"(<param name="P"><item text="a" processorvalue="2.5"/></param>)");
    ParamDescriptor descriptor;
    // Differs from the "P" in the XML to show that the message takes the name from the descriptor
    // and not from the element.
    descriptor.mName = "Osc1_Shape";
    bool automatic = true;
    try
    {
        // The root is the param element itself here, with no rootnode around it. Empty constants
        // are enough because the fragment refers to no named constant or list.
        ContentLoader::ReadDiscreteParamAttributes(xml.Root(), ContentConstants(), descriptor, false, automatic);
        FAIL() << "no exception";
    }
    catch (const Norvane::CException& error)
    {
        EXPECT_THAT(error.what(), ::testing::StartsWith("Osc1_Shape uses a non int discrete value"));
        // The regex must match the whole text, so the location has to come last. The line number
        // is left open so that edits to the loader don't break the test.
        EXPECT_THAT(error.what(),
                    ::testing::MatchesRegex(".*\\(Norvane::WrapperLib::ContentLoader::ReadDiscreteParamAttributes::"
                                            "Line [0-9]+\\)"));
    }
    EXPECT_THAT(log.Messages(),
                ElementsAre("param uses a non int discrete value, the items should be mapped to int values for the "
                            "processor"));
}

// The same XML is read twice and logs the same line both times; mSentToEngine alone decides
// whether the read then goes on or throws.
TEST(DiscreteParams, MissingValueAfterExplicitOnesIsLoggedAndRefusedWhenSentToEngine)
{
    const std::string param = R"(<param name="P"><item text="a" processorvalue="10"/>
                                 <item text="b" processorvalue="20"/><item text="c"/></param>)";
    // Compared character by character, including the run of 104 spaces and the trailing space, so
    // any change to the wording or layout of the log line must be repeated here.
    const std::string logLine =
        "param uses item without specifying the value for the processor\n" + std::string(104, ' ') +
        "If you prefer to have automatic values use just never set the processor value for any of the items and "
        "values will be starting at zero like an enumeration ";
    {
        ScopedLogCapture log;
        DiscreteRead read("", param, false);
        EXPECT_EQ(read.mError, "");
        // The third item gets its position, 2, and not 21: the counter ignores the explicit 10 and
        // 20.
        EXPECT_EQ(read.mDescriptor.mDiscreteProcessorValues, (Values{10, 20, 2}));
        EXPECT_FALSE(read.mAutomatic);
        EXPECT_THAT(log.Messages(), ElementsAre(logLine));
    }
    {
        ScopedLogCapture log;
        EXPECT_EQ(DiscreteRead("", param, true).mError, "Attribute (processorvalue) required not defined");
        EXPECT_THAT(log.Messages(), ElementsAre(logLine));
    }
}

// A referenced list without explicit values is numbered anew from the parameter's counter: after
// "a" and "b", the items of "Auto" get 2, 3 and 4. A list with explicit values keeps them, and is
// therefore refused beside other items.
TEST(DiscreteParams, ItemListReferencesTable)
{
    // "Nested" must stay below "Auto", because a list can refer only to lists already read. "V12"
    // lets a version attribute be given through a constant.
    const std::string lists = R"(
        <constants><string name="V12" value="1.2.0"/></constants>
        <item_list name="Auto"><item text="x"/><item text="y"/><item text="z"/></item_list>
        <item_list name="Valued"><item text="lo" processorvalue="5"/><item text="hi" processorvalue="7"/></item_list>
        <item_list name="Nested"><item text="first"/><item_list name="Auto"/></item_list>
        <item_list name="Old"><item text="o1"/><item text="o2"/></item_list>)";
    struct Case
    {
        std::string mParamBody;
        Texts mTexts;
        Values mValues;
        bool mAutomatic;
        std::string mError;
    };
    // Versions may repeat but not go down: 1.0.0 twice is accepted, 1.2.0 before 1.0.0 is refused.
    const Case cases[] = {
        {R"(<item text="a"/><item text="b"/><item_list name="Auto"/>)", {"a", "b", "x", "y", "z"}, {0, 1, 2, 3, 4},
         true, ""},
        {R"(<item_list name="Auto"/><item text="after"/>)", {"x", "y", "z", "after"}, {0, 1, 2, 3}, true, ""},
        {R"(<item_list name="Valued"/>)", {"lo", "hi"}, {5, 7}, false, ""},
        {R"(<item_list name="Nested"/>)", {"first", "x", "y", "z"}, {0, 1, 2, 3}, true, ""},
        {R"(<item text="a"/><item_list name="Valued"/>)", {}, {}, false,
         "Can't use item_list with processor_value attributes when it's not the only node."},
        {R"(<item_list name="Nope"/>)", {}, {}, false, "Item List Nope not existing"},
        {R"(<item_list/>)", {}, {}, false, "Attribute (name) required not defined"},
        // Versioned lists: the texts and values are the last list's.
        {R"(<item_list name="Old" version="1.0.0"/><item_list name="Auto" version="V12"/>)", {"x", "y", "z"},
         {0, 1, 2}, true, ""},
        {R"(<item_list name="Old" version="1.0.0"/><item_list name="Auto" version="1.0.0"/>)", {"x", "y", "z"},
         {0, 1, 2}, true, ""},
        {R"(<item_list name="Auto" version="1.2.0"/><item_list name="Old" version="1.0.0"/>)", {}, {}, false,
         "Versionned item lists must be ordered by version number"},
        {R"(<item_list name="Old" version="1.0.0"/><item text="a"/>)", {}, {}, false,
         "P: can't have versionned item_list and normal items in the same param."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParamBody);
        DiscreteRead read(lists, "<param name=\"P\">" + c.mParamBody + "</param>");
        EXPECT_EQ(read.mError, c.mError);
        // Refused rows leave their expected texts and values empty as fillers, so comparing them
        // would mean nothing.
        if (!c.mError.empty())
            continue;
        EXPECT_EQ(read.mDescriptor.mItemTexts, c.mTexts);
        EXPECT_EQ(read.mDescriptor.mDiscreteProcessorValues, c.mValues);
        EXPECT_EQ(read.mAutomatic, c.mAutomatic);
    }
}

TEST(DiscreteParams, VersionedEntriesKeepEachVersionsItems)
{
    DiscreteRead read(R"(<constants><string name="V12" value="1.2.0"/></constants>
        <item_list name="Old"><item text="o1"/><item text="o2"/></item_list>
        <item_list name="New"><item text="n1" processorvalue="3"/></item_list>)",
                      R"(<param name="P"><item_list name="Old" version="1.0.0"/>
                                         <item_list name="New" version="V12"/></param>)");
    ASSERT_EQ(read.mError, "");
    const auto& entries = read.mDescriptor.mVersionedItems;
    // Stops the test here on a wrong size, because the lines below index both entries.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mVersion, (VersionNumber{1, 0, 0}));
    EXPECT_EQ(entries[0].mItemTexts, (Texts{"o1", "o2"}));
    // "Old" keeps its automatic 0 and 1 although the parameter as a whole ends up not automatic,
    // because of the explicit 3 in "New".
    EXPECT_EQ(entries[0].mDiscreteProcessorValues, (Values{0, 1}));
    EXPECT_EQ(entries[1].mVersion, (VersionNumber{1, 2, 0}));
    EXPECT_EQ(entries[1].mDiscreteProcessorValues, (Values{3}));
    // An item-list entry carries the default mapping.
    EXPECT_EQ(entries[1].mMapping.mCurve, Norvane::MappingTools::Mapping().mCurve);
    EXPECT_EQ(entries[1].mMapping.mMax, 1.0f);
    EXPECT_EQ(read.mDescriptor.mItemTexts, (Texts{"n1"}));
    EXPECT_FALSE(read.mAutomatic);
}

TEST(DiscreteParams, ItemListDefinitions)
{
    const std::pair<std::string, std::string> cases[] = {
        {R"(<item_list name="L"><item text="a"/></item_list><item_list name="L"><item text="b"/></item_list>)",
         "Duplicated Item List name L"},
        {R"(<item_list name="A"><item text="a"/></item_list>
            <item_list name="L"><item_list name="A" version="1.0.0"/></item_list>)",
         "L: can't have versionned item_list inside another item_list."},
        // A list may only refer to lists defined before it.
        {R"(<item_list name="L"><item_list name="Later"/></item_list><item_list name="Later"><item text="a"/></item_list>)",
         "Item List Later not existing"},
        {R"(<item_list><item text="a"/></item_list>)", "Attribute (name) required not defined"},
    };
    for (const auto& [definitions, error] : cases)
    {
        SCOPED_TRACE(definitions);
        // The parameter is valid and uses none of the lists, so the error can come only from
        // reading the definitions.
        EXPECT_EQ(DiscreteRead(definitions, R"(<param name="P"><item text="p"/></param>)").mError, error);
    }

    XmlText xml(R"(<rootnode><item_list name="A"><item text="a"/><item text="b" processorvalue="9"/></item_list>
                   <item_list name="B"><item text="b"/></item_list></rootnode>)");
    ContentConstants constants;
    // Planted to show that reading replaces the earlier lists: the size afterwards is 2, not 3.
    constants.mItemLists["Stale"] = ItemList();
    ContentLoader::ReadItemLists(xml.Root(), constants);
    ASSERT_EQ(constants.mItemLists.size(), 2u);
    const ItemList& a = constants.mItemLists.at("A");
    // The list points into the parsed document instead of owning a copy of the node, so the
    // document must outlive the list.
    EXPECT_EQ(a.mNode, xml.Root()->first_node("item_list"));
    EXPECT_EQ(a.mTexts, (Texts{"a", "b"}));
    // A list may mix items with and without a value: "a" takes its position 0, "b" its explicit 9,
    // and the one explicit value makes the list not automatic.
    EXPECT_EQ(a.mProcessorValues, (Values{0, 9}));
    EXPECT_FALSE(a.mHasAutomaticValues);
    EXPECT_TRUE(constants.mItemLists.at("B").mHasAutomaticValues);
}

// The default is the zero-based item index divided by the item count minus one: item 2 of five
// gives 2 / 4 = 0.5 and item 4 gives 1. A single item would divide by zero, and its row expects 0.
// Valid indexes for five items are 0 to 4.
TEST(DiscreteParams, DefaultItemTable)
{
    const std::string five = R"(<item from="1" to="5"/>)";
    struct Case
    {
        std::string mParam;
        float mDefault;
        // The row without default_item expects 0.5 because that is the value the descriptor
        // already holds before the read.
        float mReset;
        std::string mError;
    };
    const Case cases[] = {
        {"<param name=\"P\" default_item=\"2\">" + five + "</param>", 0.5f, 0.5f, ""},
        {"<param name=\"P\" default_item=\"4\">" + five + "</param>", 1.0f, 1.0f, ""},
        {R"(<param name="P" default_item="0"><item text="only"/></param>)", 0.0f, 0.0f, ""},
        // Without "default_item" the default is 0 and the reset value is left alone.
        {"<param name=\"P\">" + five + "</param>", 0.0f, 0.5f, ""},
        {"<param name=\"P\" default_item=\"5\">" + five + "</param>", 0, 0,
         "P: default_item 5 invalid. Parameter has 5 discrete values."},
        {"<param name=\"P\" default_item=\"-1\">" + five + "</param>", 0, 0,
         "P: default_item -1 invalid. Parameter has 5 discrete values."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParam);
        DiscreteRead read("", c.mParam);
        EXPECT_EQ(read.mError, c.mError);
        if (!c.mError.empty())
            continue;
        EXPECT_TRUE(read.mDescriptor.mDefaultValue.IsFloat());
        EXPECT_FLOAT_EQ(read.mDescriptor.mDefaultValue.GetFloat(), c.mDefault);
        EXPECT_FLOAT_EQ(read.mDescriptor.mResetValueNormalized, c.mReset);
    }
}
