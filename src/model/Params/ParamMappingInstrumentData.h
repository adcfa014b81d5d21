#pragma once

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// What one mapping family of "mapping.pref.xml" offers at one index (0 for a default family, an
// instrument index for a per-instrument family, a slot id for a per-slot family), and what goes with
// that index: the records the mapping pages load a slot's page from.

// A float of a condition that was not given.
constexpr float kMappingValueNotGiven = -1.0f;
// The number of indices (instrument indices and slot ids 0 to 49) the mapping data may use.
constexpr uint32_t kNbMappingIndices = 50;
// Most repetitions a "for" element (and a "block" of the mapping file) may ask for: a larger range
// is refused while reading, before anything is repeated.
constexpr int64_t kMaxMappingRepetitions = 10000;
// The loop index of a condition read outside a "for" ("IDX" stays as it is). Every index of a
// "for" is a 32-bit number, so none is taken for this one (not even -1).
constexpr int64_t kNoLoopIndex = INT64_MIN;

// One condition of a destination: when the tested parameter passes the test, "param" is the
// parameter driven; otherwise "else_param" when given, else the next condition.
struct MappingCondition
{
    std::string mIf;
    float mValue = kMappingValueNotGiven;
    float mGreaterThan = kMappingValueNotGiven;
    float mDiscreteValue = kMappingValueNotGiven;
    float mNotDiscreteValue = kMappingValueNotGiven;
    bool mSampleActive = false;
    std::string mParam;
    std::string mDisplayName;
    std::string mAndIf;
    float mAndDiscreteValue = kMappingValueNotGiven;
    float mAndValue = kMappingValueNotGiven;
    float mAndNotValue = kMappingValueNotGiven;
    float mAndGreaterThan = kMappingValueNotGiven;
    float mAndLessThan = kMappingValueNotGiven;
    std::string mAnd2If;
    float mAnd2DiscreteValue = kMappingValueNotGiven;
    std::string mElseParam;
    std::string mElseDisplayName;
};

// The parameter a destination drives on one hardware controller (its name).
struct MappingLayout
{
    std::string mName;
    std::string mParam;
};

// One destination ("dest" element) a mappable control may drive.
struct MappingDest
{
    std::string mName;
    std::string mDisplayName;
    bool mSelectable = true;
    std::vector<MappingCondition> mConditions;
    std::vector<MappingLayout> mLayouts;
};

// When a mapping writes the parameter mName, mLinkedParam is set to mLinkedValue (when it is
// currently mLinkedIfValue, or always when that is -1), then the same for the second pair.
struct MappingLink
{
    std::string mName;
    std::string mLinkedParam;
    float mLinkedValue = 0.0f;
    float mLinkedIfValue = kMappingValueNotGiven;
    std::string mLinkedParam2;
    float mLinkedValue2 = 1.0f;
    float mLinkedIfValue2 = kMappingValueNotGiven;
};

struct MappingParamName
{
    std::string mName;
    std::string mDisplayParamName;
};

// The name a parameter is shown with, when mCondParam's item is mCondDiscreteValue (always when
// that is -1).
struct MappingDisplay
{
    std::string mParam;
    std::string mDisplayName;
    std::string mCondParam;
    int32_t mCondDiscreteValue = -1;
};

// The links, names, displays and bipolar parameters of one index, shared by every family.
struct InstrumentMappingInfo
{
    std::vector<MappingLink> mLinks;
    std::vector<MappingParamName> mNames;
    std::vector<MappingDisplay> mDisplays;
    std::vector<std::string> mBipolar;
};

// A family's destinations: one page (list of destinations) per index.
using MappingPages = std::vector<std::vector<MappingDest>>;
using InstrumentMappingTable = std::array<InstrumentMappingInfo, kNbMappingIndices>;

namespace ParamMappingInstrumentData {

using XmlNode = rapidxml::xml_node<char>;

// Reads every "instrument" child of a per-instrument "param" element into the page of that
// instrument's index (destinations are sized to 50 first). False, with an error logged, for a name
// that is no instrument's key or full name, or an instrument without "dest".
bool LoadInstrumentMappings(const XmlNode* inNode, MappingPages& ioDestinations, InstrumentMappingTable& ioInfo);

// Reads the data of one index from its element: the page ioDestinations[inIndex] and the entry
// ioInfo[inIndex], both emptied first. True when at least one destination was read. An index
// outside either list throws std::out_of_range; a missing required attribute, a malformed number or a
// "for" range of more than kMaxMappingRepetitions throws.
bool LoadMappingData(const XmlNode* inNode, MappingPages& ioDestinations, InstrumentMappingTable& ioInfo,
                     size_t inIndex);

// Fills a condition from the attributes of an element; inLoopIndex replaces "IDX" in the parameter
// names unless it is kNoLoopIndex. False (nothing logged) when "if", "param" or every first-level test is
// missing.
bool LoadMappingCondition(const XmlNode* inNode, MappingCondition& outCondition, int64_t inLoopIndex);

// Decimal numbers of the mapping file: the whole text (blanks around it allowed) must be the number,
// in the C locale's form. A text that is no such number throws std::invalid_argument with the text
// "invalid sto<x> argument", one out of the type's range std::out_of_range "sto<x> argument out of
// range" (x: i, ul, f), each followed by the attribute and its value. A float must be finite.
int32_t ParseInt(const std::string& inText, const std::string& inAttribute);
uint32_t ParseUnsigned(const std::string& inText, const std::string& inAttribute);
float ParseFloat(const std::string& inText, const std::string& inAttribute);

} // namespace ParamMappingInstrumentData

} // namespace Norvane::WrapperLib
