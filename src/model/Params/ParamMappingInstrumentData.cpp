/*
 * Reads mapping pages from XML: each "instrument" element is resolved to an index, and its
 * children fill the page and the info entry at that index. LoadInstrumentMappings calls
 * LoadMappingData for each one, which reads the destinations before the displays because the
 * displays are completed from them. Conditions, displays and bipolar names may also sit in a "for"
 * element, which repeats them with "IDX" replaced by the loop number. Incomplete optional elements
 * are skipped, whereas a number that cannot be read throws and ends the load.
 */
#include "Params/ParamMappingInstrumentData.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "xml_tools.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace Norvane::WrapperLib::ParamMappingInstrumentData {

namespace {

constexpr const char* kCategory = "parameters";

using XmlAttribute = rapidxml::xml_attribute<char>;

// Null when the attribute is missing, so a caller has to test the result before passing it to
// ValueOf.
const XmlAttribute* FindAttribute(const XmlNode* inNode, const char* inName)
{
    return inNode->first_attribute(inName, std::strlen(inName));
}

std::string ValueOf(const XmlAttribute* inAttribute)
{
    // Built from pointer and size, as rapidxml does not promise a terminating zero in every parse
    // mode.
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// The attribute's value; the required-attribute error when it is missing.
std::string RequiredValue(const XmlNode* inNode, const char* inName)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    xml_tools::CheckRequiredAttribute(attribute, NLOG_FILE, __LINE__, inName);
    return ValueOf(attribute);
}

// The attribute's value, or empty when it is missing.
std::string OptionalValue(const XmlNode* inNode, const char* inName)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    return attribute ? ValueOf(attribute) : std::string();
}

// Tests presence only: an attribute with an empty value counts as there.
bool HasAll(const XmlNode* inNode, std::initializer_list<const char*> inNames)
{
    for (const char* name : inNames)
        if (!FindAttribute(inNode, name))
            return false;
    return true;
}

// The attribute must be present, because the result of the search is used without a test; inName
// also ends up in the error text.
float FloatOf(const XmlNode* inNode, const char* inName)
{
    return ParseFloat(ValueOf(FindAttribute(inNode, inName)), inName);
}

// Reads the float attribute into outValue when it is present.
void ReadFloatIfPresent(const XmlNode* inNode, const char* inName, float& outValue)
{
    // A missing attribute leaves outValue as it was, so the default set in the structure stays in
    // force.
    if (FindAttribute(inNode, inName))
        outValue = FloatOf(inNode, inName);
}

// The child elements of a node with a given name, in document order.
template <typename Function>
void ForEachChild(const XmlNode* inNode, const char* inName, Function&& inFunction)
{
    const size_t length = std::strlen(inName);
    for (const XmlNode* child = inNode->first_node(inName, length); child; child = child->next_sibling(inName, length))
        if (child->type() == rapidxml::node_element)
            inFunction(child);
}

std::string WithLoopIndex(std::string inText, int64_t inLoopIndex)
{
    // With loop index 2, "LFO_IDX" becomes "LFO_2". Outside a loop the text is returned unchanged,
    // even if it contains "IDX".
    if (inLoopIndex != kNoLoopIndex)
        ReplaceAll(inText, "IDX", std::to_string(inLoopIndex));
    return inText;
}

// The range of a "for" element; false, with an error logged, when "from" or "to" is missing. A range
// of more than kMaxMappingRepetitions values is refused before anything is repeated.
bool ReadForRange(const XmlNode* inFor, int64_t& outFrom, int64_t& outTo)
{
    if (!FindAttribute(inFor, "from") || !FindAttribute(inFor, "to"))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Mapping : For Node bad formed (from and to are mandatory)");
        return false;
    }
    outFrom = ParseInt(ValueOf(FindAttribute(inFor, "from")), "from");
    outTo = ParseInt(ValueOf(FindAttribute(inFor, "to")), "to");
    // Both ends are included: 1 to 4 makes 4 repetitions, and a "from" above "to" makes none. The
    // 64-bit variables keep the subtraction from overflowing even for the extreme int32 values.
    if (outTo - outFrom + 1 > kMaxMappingRepetitions)
        NTHROW("[XML] Mapping : For Node from " + std::to_string(outFrom) + " to " + std::to_string(outTo) +
               " repeats more than " + std::to_string(kMaxMappingRepetitions) + " times");
    return true;
}

// Calls inFunction (child, loop index) for the children of a node with a given name, then, for every
// well-formed "for" child, for each of its indices, with its children of that name.
template <typename Function>
void ForEachChildAndLoopedChild(const XmlNode* inNode, const char* inName, Function&& inFunction)
{
    // Direct children come first, wherever the "for" elements stand in the document. Loops go one
    // level deep: a "for" inside a "for" is not visited.
    ForEachChild(inNode, inName, [&](const XmlNode* inChild) { inFunction(inChild, kNoLoopIndex); });
    ForEachChild(inNode, "for", [&](const XmlNode* inFor) {
        int64_t from = 0;
        int64_t to = -1;
        if (!ReadForRange(inFor, from, to))
            return;
        // The index is the outer loop, so with two children A and B and the range 1 to 2 the calls
        // are A1, B1, A2, B2.
        for (int64_t i = from; i <= to; ++i)
            ForEachChild(inFor, inName, [&](const XmlNode* inChild) { inFunction(inChild, i); });
    });
}

MappingDest ReadDest(const XmlNode* inDest)
{
    MappingDest dest;
    dest.mName = RequiredValue(inDest, "name");
    // Without the attribute, mSelectable keeps the default of MappingDest.
    if (const XmlAttribute* selectable = FindAttribute(inDest, "selectable"))
        dest.mSelectable = xml_tools::GetBoolAttribute(selectable, dest.mName);
    dest.mDisplayName = OptionalValue(inDest, "display_name");

    MappingCondition condition;
    // A destination can carry one condition in its own attributes. It goes in front of those from
    // child elements, and a destination without these attributes simply adds nothing here.
    if (LoadMappingCondition(inDest, condition, kNoLoopIndex))
        dest.mConditions.push_back(condition);
    ForEachChildAndLoopedChild(inDest, "condition", [&](const XmlNode* inCondition, int64_t inLoopIndex) {
        MappingCondition child;
        if (LoadMappingCondition(inCondition, child, inLoopIndex))
            dest.mConditions.push_back(child);
    });
    ForEachChild(inDest, "layout", [&](const XmlNode* inLayout) {
        MappingLayout layout;
        layout.mName = RequiredValue(inLayout, "name");
        layout.mParam = RequiredValue(inLayout, "param");
        dest.mLayouts.push_back(layout);
    });
    return dest;
}

void ReadLinks(const XmlNode* inNode, InstrumentMappingInfo& ioInfo)
{
    // Cleared first, so loading an instrument again replaces its links instead of adding to them.
    ioInfo.mLinks.clear();
    ForEachChild(inNode, "link", [&](const XmlNode* inLink) {
        if (!HasAll(inLink, {"name", "linked_param", "linked_value"}))
            return;
        MappingLink link;
        link.mName = OptionalValue(inLink, "name");
        link.mLinkedParam = OptionalValue(inLink, "linked_param");
        link.mLinkedValue = FloatOf(inLink, "linked_value");
        ReadFloatIfPresent(inLink, "linked_if_value", link.mLinkedIfValue);
        // The second parameter and value count only as a pair; if one is missing, the link is
        // still kept with its first pair alone.
        if (HasAll(inLink, {"linked_param2", "linked_value2"}))
        {
            link.mLinkedParam2 = OptionalValue(inLink, "linked_param2");
            link.mLinkedValue2 = FloatOf(inLink, "linked_value2");
            ReadFloatIfPresent(inLink, "linked_if_value2", link.mLinkedIfValue2);
        }
        ioInfo.mLinks.push_back(link);
    });
}

void ReadNames(const XmlNode* inNode, InstrumentMappingInfo& ioInfo)
{
    ioInfo.mNames.clear();
    ForEachChild(inNode, "names", [&](const XmlNode* inNames) {
        if (HasAll(inNames, {"name", "display_param_name"}))
            ioInfo.mNames.push_back({OptionalValue(inNames, "name"), OptionalValue(inNames, "display_param_name")});
    });
}

// A "display" element with its four attributes, "IDX" replaced in the parameter names; false when
// one is missing.
bool ReadDisplay(const XmlNode* inDisplay, int64_t inLoopIndex, MappingDisplay& outDisplay)
{
    // Tested before anything is written, so outDisplay is untouched when the result is false.
    if (!HasAll(inDisplay, {"param", "display_name", "cond_param", "cond_discrete_value"}))
        return false;
    outDisplay.mParam = WithLoopIndex(OptionalValue(inDisplay, "param"), inLoopIndex);
    outDisplay.mDisplayName = OptionalValue(inDisplay, "display_name");
    outDisplay.mCondParam = WithLoopIndex(OptionalValue(inDisplay, "cond_param"), inLoopIndex);
    outDisplay.mCondDiscreteValue = ParseInt(OptionalValue(inDisplay, "cond_discrete_value"), "cond_discrete_value");
    return true;
}

void ReadDisplays(const XmlNode* inNode, const std::vector<MappingDest>& inDestinations,
                  InstrumentMappingInfo& ioInfo)
{
    ioInfo.mDisplays.clear();
    ForEachChildAndLoopedChild(inNode, "display", [&](const XmlNode* inDisplay, int64_t inLoopIndex) {
        MappingDisplay display;
        if (ReadDisplay(inDisplay, inLoopIndex, display))
            ioInfo.mDisplays.push_back(display);
    });
    // Names found in the destinations follow the explicit displays. They carry an empty condition
    // parameter and -1, since they depend on no other parameter. Nothing is merged, so a parameter
    // can appear more than once.
    for (const MappingDest& dest : inDestinations)
    {
        for (const MappingCondition& condition : dest.mConditions)
        {
            if (!condition.mParam.empty() && !condition.mDisplayName.empty())
                ioInfo.mDisplays.push_back({condition.mParam, condition.mDisplayName, std::string(), -1});
            // The else branch of a condition gets its own entry, so one condition can add two
            // displays.
            if (!condition.mElseParam.empty() && !condition.mElseDisplayName.empty())
                ioInfo.mDisplays.push_back({condition.mElseParam, condition.mElseDisplayName, std::string(), -1});
        }
        if (!dest.mName.empty() && !dest.mDisplayName.empty())
            ioInfo.mDisplays.push_back({dest.mName, dest.mDisplayName, std::string(), -1});
    }
}

void ReadBipolar(const XmlNode* inNode, InstrumentMappingInfo& ioInfo)
{
    ioInfo.mBipolar.clear();
    ForEachChildAndLoopedChild(inNode, "bipolar", [&](const XmlNode* inBipolar, int64_t inLoopIndex) {
        if (FindAttribute(inBipolar, "name"))
            ioInfo.mBipolar.push_back(WithLoopIndex(OptionalValue(inBipolar, "name"), inLoopIndex));
    });
}

// The text with the blanks around it removed.
std::string_view Trimmed(const std::string& inText)
{
    // A text of blanks alone gives an empty view. The view points into inText, which must
    // therefore outlive it.
    const char* blanks = " \t\r\n";
    const size_t first = inText.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string_view();
    const size_t last = inText.find_last_not_of(blanks);
    return std::string_view(inText).substr(first, last - first + 1);
}

// " (attribute="value")" for the error texts, the value cut to a sensible length.
std::string ErrorContext(const std::string& inText, const std::string& inAttribute)
{
    constexpr size_t kMaxShown = 40;
    const std::string shown = inText.size() > kMaxShown ? inText.substr(0, kMaxShown) + "..." : inText;
    return " (" + inAttribute + "=\"" + shown + "\")";
}

// Accepts a number only if it fills the whole text apart from outer blanks, and reads it with
// from_chars so that the locale has no influence. Two exceptions tell the failures apart:
// out_of_range for a well-formed number too large for T, invalid_argument for everything else.
template <typename T>
T ParseNumber(const std::string& inText, const std::string& inAttribute, const char* inKind, bool inSignAllowed)
{
    std::string_view text = Trimmed(inText);
    // from_chars refuses a leading plus, so one is dropped here. "+5" gives 5, while "+-5" and a
    // lone "+" keep theirs and fail.
    if (inSignAllowed && text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    T value{};
    std::from_chars_result result{};
    if constexpr (std::is_floating_point_v<T>)
        result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    else
        result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // "12px" stops at the "p" and is refused. As an int32, "99999999999" is out of range, but
    // "99999999999px" is reported as invalid because the text is not a number as a whole.
    const bool whole = result.ptr == text.data() + text.size();
    if (result.ec == std::errc::result_out_of_range && whole)
        throw std::out_of_range(std::string(inKind) + " argument out of range" + ErrorContext(inText, inAttribute));
    bool valid = result.ec == std::errc() && whole && !text.empty();
    // from_chars also reads "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<T>)
        valid = valid && std::isfinite(value);
    if (!valid)
        throw std::invalid_argument("invalid " + std::string(inKind) + " argument" + ErrorContext(inText, inAttribute));
    return value;
}

} // namespace

int32_t ParseInt(const std::string& inText, const std::string& inAttribute)
{
    // The kind only labels the error, as in "stoi argument out of range".
    return ParseNumber<int32_t>(inText, inAttribute, "stoi", true);
}

uint32_t ParseUnsigned(const std::string& inText, const std::string& inAttribute)
{
    // No sign is accepted: the plus is not dropped, and from_chars takes no minus for an unsigned
    // type, so "-1" fails instead of wrapping round.
    return ParseNumber<uint32_t>(inText, inAttribute, "stoul", false);
}

float ParseFloat(const std::string& inText, const std::string& inAttribute)
{
    // Fixed and exponent forms both work: "0.25" and "2.5e-1" give the same value.
    return ParseNumber<float>(inText, inAttribute, "stof", true);
}

bool LoadInstrumentMappings(const XmlNode* inNode, MappingPages& ioDestinations, InstrumentMappingTable& ioInfo)
{
    // Makes room for every index before LoadMappingData looks one up with a bound check.
    ioDestinations.resize(kNbMappingIndices);
    bool ok = true;
    ForEachChild(inNode, "instrument", [&](const XmlNode* inInstrument) {
        // After the first failure the remaining instruments are passed over, but pages already
        // read stay loaded.
        if (!ok)
            return;
        const std::string name = RequiredValue(inInstrument, "name");
        // The text is tried as a key first and as a name second. An index beyond the mapping pages
        // counts as not found in both tries.
        uint32_t index = InstrumentIds::GetInstrumentIndexFromKey(name);
        if (index == InstrumentIds::kNoInstrument || index >= kNbMappingIndices)
            index = InstrumentIds::GetInstrumentIndexFromName(name);
        if (index == InstrumentIds::kNoInstrument || index >= kNbMappingIndices)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Mapping : bad instrument name found : ", name);
            ok = false;
            return;
        }
        if (!LoadMappingData(inInstrument, ioDestinations, ioInfo, index))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Mapping : instrument ", InstrumentIds::GetInstrumentKey(index),
                 " not found.");
            ok = false;
        }
    });
    return ok;
}

bool LoadMappingData(const XmlNode* inNode, MappingPages& ioDestinations, InstrumentMappingTable& ioInfo,
                     size_t inIndex)
{
    // Both lists are checked before anything changes.
    std::vector<MappingDest>& page = ioDestinations.at(inIndex);
    InstrumentMappingInfo& info = ioInfo.at(inIndex);

    // The page is replaced, so when two elements resolve to the same index, the later one wins.
    page.clear();
    ForEachChild(inNode, "dest", [&](const XmlNode* inDest) { page.push_back(ReadDest(inDest)); });

    ReadLinks(inNode, info);
    ReadNames(inNode, info);
    ReadDisplays(inNode, page, info);
    ReadBipolar(inNode, info);
    // An instrument without destinations is a failure, although its links, names, displays and
    // bipolar list have been replaced by then.
    return !page.empty();
}

bool LoadMappingCondition(const XmlNode* inNode, MappingCondition& outCondition, int64_t inLoopIndex)
{
    // Resets every field, so nothing from an earlier condition remains. On a false result the
    // names may already be filled in, so callers should use the condition only on true.
    outCondition = MappingCondition();
    if (!HasAll(inNode, {"if", "param"}))
        return false;
    outCondition.mIf = WithLoopIndex(OptionalValue(inNode, "if"), inLoopIndex);
    outCondition.mParam = WithLoopIndex(OptionalValue(inNode, "param"), inLoopIndex);

    // Only the first first-level test present counts.
    if (FindAttribute(inNode, "discrete_value"))
        outCondition.mDiscreteValue = FloatOf(inNode, "discrete_value");
    else if (FindAttribute(inNode, "not_discrete_value"))
        outCondition.mNotDiscreteValue = FloatOf(inNode, "not_discrete_value");
    else if (FindAttribute(inNode, "value"))
        outCondition.mValue = FloatOf(inNode, "value");
    else if (FindAttribute(inNode, "greater_than"))
        outCondition.mGreaterThan = FloatOf(inNode, "greater_than");
    else if (FindAttribute(inNode, "sample_active"))
        outCondition.mSampleActive = true;
    else
        return false;

    outCondition.mDisplayName = OptionalValue(inNode, "display_name");

    // Unlike the first-level tests, each second-level value present is read, so a range such as
    // above 0.2 and below 0.8 can be given. The third level is looked at only when the second one
    // exists.
    if (FindAttribute(inNode, "and_if"))
    {
        outCondition.mAndIf = WithLoopIndex(OptionalValue(inNode, "and_if"), inLoopIndex);
        ReadFloatIfPresent(inNode, "and_discrete_value", outCondition.mAndDiscreteValue);
        ReadFloatIfPresent(inNode, "and_value", outCondition.mAndValue);
        ReadFloatIfPresent(inNode, "and_not_value", outCondition.mAndNotValue);
        ReadFloatIfPresent(inNode, "and_greater_than", outCondition.mAndGreaterThan);
        ReadFloatIfPresent(inNode, "and_less_than", outCondition.mAndLessThan);
        if (FindAttribute(inNode, "and2_if"))
        {
            outCondition.mAnd2If = WithLoopIndex(OptionalValue(inNode, "and2_if"), inLoopIndex);
            ReadFloatIfPresent(inNode, "and2_discrete_value", outCondition.mAnd2DiscreteValue);
        }
    }

    outCondition.mElseParam = WithLoopIndex(OptionalValue(inNode, "else_param"), inLoopIndex);
    // An "else_display_name" that is present but empty stays empty, and ReadDisplays then adds no
    // entry for the else parameter. Only when the attribute is missing does the else parameter
    // take over the main display name.
    if (FindAttribute(inNode, "else_display_name"))
        outCondition.mElseDisplayName = OptionalValue(inNode, "else_display_name");
    else if (!outCondition.mDisplayName.empty() && !outCondition.mElseParam.empty())
        outCondition.mElseDisplayName = outCondition.mDisplayName;
    return true;
}

} // namespace Norvane::WrapperLib::ParamMappingInstrumentData
