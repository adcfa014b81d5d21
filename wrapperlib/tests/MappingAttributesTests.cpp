/*
 * Feeds small XML texts to ContentLoader::ReadParamMapping and checks the mapping, the versioned
 * entries and the error text that come out. MappingRead performs the whole read while it is
 * constructed, so a test builds one and then looks at its fields; ExpectMapping compares the
 * resulting mapping with a row of plain values. The cases go from mappings written as attributes
 * of the param node, through refused groups, to <mapping> children tied to versions and the rules
 * for combining these sources.
 */
#include "LoaderTestTools.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/ParamDescriptor.h"
#include "math/mapping/PotardMappingUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Norvane::WrapperLib;
using Norvane::MappingTools::GetDefaultLinearMapping;
using Norvane::MappingTools::GetPotardMapping;
using Norvane::MappingTools::Mapping;

namespace {

// An empty mError stands for a read that succeeded; otherwise it holds the message, and the
// descriptor may be left in any state.
struct MappingRead
{
    explicit MappingRead(const std::string& inParam, const ContentConstants& inConstants = {},
                         ParamDescriptor inDescriptor = {})
        : mXml(inParam)
        , mDescriptor(std::move(inDescriptor))
    {
        // Set after the caller's descriptor is moved in, so a prepared descriptor is named P as
        // well; the expected messages start with that name.
        mDescriptor.mName = "P";
        mError = ErrorOf([&] { ContentLoader::ReadParamMapping(mXml.Root(), mDescriptor, inConstants); });
    }

    XmlText mXml;
    ParamDescriptor mDescriptor;
    std::string mError;
};

// An aggregate, so the field order is the order of the values in the table rows below.
struct Expected
{
    const char* mCurve; // null: the default linear curve
    float mMin;
    float mMax;
    // -1 here and in mFinetune is what a mapping holds when no precision was read.
    int mPrecision;
    int mFinetune;
    bool mFlipped;
};

void ExpectMapping(const Mapping& inMapping, const Expected& inExpected)
{
    // The row spells the curve as the XML does, and both sides go through the same lookup. The
    // floats are compared exactly, which works because values such as -1.5 and 20000 have an exact
    // float form.
    EXPECT_EQ(inMapping.mCurve, inExpected.mCurve ? GetPotardMapping(inExpected.mCurve) : GetDefaultLinearMapping());
    EXPECT_EQ(inMapping.mMin, inExpected.mMin);
    EXPECT_EQ(inMapping.mMax, inExpected.mMax);
    EXPECT_EQ(inMapping.mPrecision, inExpected.mPrecision);
    EXPECT_EQ(inMapping.mPrecisionFinetune, inExpected.mFinetune);
    EXPECT_EQ(inMapping.mFlipped, inExpected.mFlipped);
}

} // namespace

TEST(MappingAttributes, AttributeGroupTable)
{
    struct Case
    {
        std::string mAttributes;
        Expected mExpected;
    };
    // A min and max pair is enough for a group and takes the "linear" curve. The fine-tune value
    // counts only beside a precision: 3 alone stays -1, while precision 2 with fine-tune -1 gives
    // 2 for both. A descending range (5 to 1) is kept as written.
    const Case cases[] = {
        {R"x(mapping-min="20" mapping-max="20000")x", {"linear", 20, 20000, -1, -1, false}},
        // The three other attributes never make a group by themselves.
        {R"x(mapping-precision="2" mapping-flipped="1")x", {nullptr, 0, 1, -1, -1, false}},
        {R"x(mapping="Exp(3)" mapping-min="-1.5" mapping-max="1" mapping-precision="1" mapping-precision-finetune="3")x",
         {"Exp(3)", -1.5f, 1, 1, 3, false}},
        {R"x(mapping-min="0" mapping-max="1" mapping-precision-finetune="3")x", {"linear", 0, 1, -1, -1, false}},
        {R"x(mapping-min="0" mapping-max="1" mapping-precision="2" mapping-precision-finetune="-1")x",
         {"linear", 0, 1, 2, 2, false}},
        {R"x(mapping-min="5" mapping-max="1" mapping-flipped="1")x", {"linear", 5, 1, -1, -1, true}},
        // A curve with absolute output needs no range; a given one is not read.
        {R"x(mapping="Harmonic(4)")x", {"Harmonic(4)", 0, 0, -1, -1, false}},
        {R"x(mapping="StToFreq(20,121)" mapping-min="7" mapping-max="9")x", {"StToFreq(20,121)", 0, 0, -1, -1, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        MappingRead read("<param name=\"P\" " + c.mAttributes + "/>");
        EXPECT_EQ(read.mError, "");
        ExpectMapping(read.mDescriptor.mMapping, c.mExpected);
        EXPECT_TRUE(read.mDescriptor.mVersionedItems.empty());
    }
}

TEST(MappingAttributes, RefusedAttributeGroupsTable)
{
    // With both bounds absent, as for "Exp(2)", the message names mapping-min, so that one is
    // looked up first. The bare "stof" is the exception text of libstdc++; another standard
    // library may word it differently. The nan row matters because nan compares unequal to
    // everything, so testing the bounds for equality alone would accept it.
    const std::pair<std::string, std::string> cases[] = {
        {R"x(mapping="linear" mapping-max="1")x", "P: Attribute (mapping-min) required not defined"},
        {R"x(mapping="Exp(2)")x", "P: Attribute (mapping-min) required not defined"},
        {R"x(mapping-min="0")x", "P: Attribute (mapping-max) required not defined"},
        {R"x(mapping-min="0" mapping-max="1" mapping-flipped="yes")x",
         "Invalid argument for attribute mapping-flipped in node param: required 0 or 1 instead of : yes"},
        {R"x(mapping="Foo(1)")x", "Potard Mapping not found Foo(1)"},
        {R"x(mapping-min="low" mapping-max="1")x", "stof"},
        // No range to map into.
        {R"x(mapping-min="2" mapping-max="2")x", "P: mapping-min and mapping-max must be two different finite numbers (2, 2)."},
        {R"x(mapping="Exp(3)" mapping-min="nan" mapping-max="1")x",
         "P: mapping-min and mapping-max must be two different finite numbers (nan, 1)."},
        {R"x(mapping-min="-inf" mapping-max="1")x",
         "P: mapping-min and mapping-max must be two different finite numbers (-inf, 1)."},
    };
    for (const auto& [attributes, error] : cases)
    {
        SCOPED_TRACE(attributes);
        EXPECT_EQ(MappingRead("<param name=\"P\" " + attributes + "/>").mError, error);
    }
}

TEST(MappingAttributes, VersionedMappingsTable)
{
    ContentConstants constants;
    // A version may be the name of a string constant: "V2" resolves to 2.0.0, expected as {2, 0,
    // 0} in the first row.
    constants.mStringConstants["V2"] = "2.0.0";
    struct Case
    {
        std::string mChildren;
        std::vector<VersionNumber> mVersions;
        float mCurrentMax;
        std::string mError;
    };
    // Equal versions count as ordered: 1.0.0 twice gives two entries, and the later one supplies
    // the current maximum of 30. Going back from 2.0.0 to 1.0.0 is refused. A precision without a
    // range or curve is not mapping info.
    const Case cases[] = {
        {R"x(<mapping version="1.0.0" mapping-min="0" mapping-max="10"/>
            <mapping version="V2" mapping="Exp(3)" mapping-min="0" mapping-max="20"/>)x",
         {{1, 0, 0}, {2, 0, 0}}, 20, ""},
        {R"x(<mapping version="1.0.0" mapping-min="0" mapping-max="10"/>
            <mapping version="1.0.0" mapping-min="0" mapping-max="30"/>)x",
         {{1, 0, 0}, {1, 0, 0}}, 30, ""},
        {R"x(<mapping version="2.0.0" mapping-min="0" mapping-max="10"/>
            <mapping version="1.0.0" mapping-min="0" mapping-max="20"/>)x",
         {}, 0, "Versionned mappings must be ordered by version number"},
        {R"x(<mapping mapping-min="0" mapping-max="10"/>)x", {}, 0, "P: Attribute (version) required not defined"},
        {R"x(<mapping version="1.0.0" mapping-precision="2"/>)x", {}, 0,
         "P: missing mapping info in <mapping> child node."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mChildren);
        MappingRead read("<param name=\"P\">" + c.mChildren + "</param>", constants);
        EXPECT_EQ(read.mError, c.mError);
        if (!c.mError.empty())
            continue;
        std::vector<VersionNumber> versions;
        for (const VersionedEntry& entry : read.mDescriptor.mVersionedItems)
        {
            versions.push_back(entry.mVersion);
            EXPECT_TRUE(entry.mItemTexts.empty());
            EXPECT_TRUE(entry.mDiscreteProcessorValues.empty());
        }
        EXPECT_EQ(versions, c.mVersions);
        EXPECT_EQ(read.mDescriptor.mMapping.mMax, c.mCurrentMax);
        // The current mapping is that of the last entry. The first row shows it best, as the curve
        // changes from linear to Exp(3) between its two versions.
        EXPECT_EQ(read.mDescriptor.mMapping.mCurve, read.mDescriptor.mVersionedItems.back().mMapping.mCurve);
    }
}

TEST(MappingAttributes, AttributesAndChildrenTogetherAreRefused)
{
    EXPECT_EQ(MappingRead(R"x(<param name="P" mapping-min="0" mapping-max="1">
                             <mapping version="1.0.0" mapping-min="0" mapping-max="2"/></param>)x")
                  .mError,
              "P: can't have <mapping> child node if the param already has mapping attributes");
}

TEST(MappingAttributes, OrderRuleCoversVersionedItemListsBeforeMappings)
{
    ParamDescriptor descriptor;
    // An entry with item texts at 1.5.0, as if an item list had been read before the mappings.
    // Both kinds share this one list, so the version order runs across them: 1.2.0 comes too late,
    // while 1.5.0 is equal and gets appended as a second entry.
    descriptor.mVersionedItems.push_back(VersionedEntry{{1, 5, 0}, {"a"}, {0}, Mapping()});
    const std::string param = R"x(<param name="P"><mapping version="1.2.0" mapping-min="0" mapping-max="2"/></param>)x";
    EXPECT_EQ(MappingRead(param, {}, descriptor).mError, "Versionned mappings must be ordered by version number");

    MappingRead later(R"x(<param name="P"><mapping version="1.5.0" mapping-min="0" mapping-max="2"/></param>)x", {},
                      descriptor);
    EXPECT_EQ(later.mError, "");
    ASSERT_EQ(later.mDescriptor.mVersionedItems.size(), 2u);
    EXPECT_EQ(later.mDescriptor.mMapping.mMax, 2.0f);
}
