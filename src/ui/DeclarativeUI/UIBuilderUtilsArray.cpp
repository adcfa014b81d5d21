// Alias blocks of the GUI XML: <array>, and elements with <replace> and <group> children, repeat
// their children once per value of their ranges with alias constants set.
#include "DeclarativeUI/UIBuilderUtils.h"

#include "DeclarativeUI/UIBuilderUtilsInternal.h"

#include "CLog.h"
#include "math/ArithmeticExpression.h"
#include "xml_tools.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

using namespace UIBuilderUtils::Internal;
using UIBuilderUtils::AliasMap;
using UIBuilderUtils::XmlAttribute;
using UIBuilderUtils::XmlNode;

namespace {

// Range arithmetic runs on plain integers, with letters counted from 0 for a to 25 for z in either
// case; the mode matters when Written() turns the result into text.
enum class AliasMode
{
    kNumber,
    kLower,
    kUpper,
};

// A null attribute gives false, so an absent from or to is left to RangeNumber. The cast is needed
// because std::isalpha is undefined for negative values, which a plain char can hold.
bool IsOneLetter(const XmlAttribute* inAttribute)
{
    return inAttribute && inAttribute->value_size() == 1 &&
           std::isalpha(static_cast<unsigned char>(inAttribute->value()[0])) != 0;
}

// Reads the first character unchecked, as LetterIndex does, so both may be called only after
// IsOneLetter has returned true.
AliasMode LetterModeOf(const XmlAttribute* inAttribute)
{
    return std::isupper(static_cast<unsigned char>(inAttribute->value()[0])) ? AliasMode::kUpper : AliasMode::kLower;
}

int64_t LetterIndex(const XmlAttribute* inAttribute)
{
    return std::tolower(static_cast<unsigned char>(inAttribute->value()[0])) - 'a';
}

// A number of a range: 0 when absent, else the expression truncated toward zero.
int64_t RangeNumber(const XmlAttribute* inAttribute, const UIBuilderContext& inContext)
{
    if (!inAttribute)
        return 0;
    return TruncatedInt(ArithmeticExpression::evaluate(ValueOf(inAttribute), inContext.mNumericConstants),
                        "<replace>: " + std::string(inAttribute->name(), inAttribute->name_size()));
}

std::string Written(int64_t inIndex, AliasMode inMode)
{
    switch (inMode)
    {
    case AliasMode::kLower:
        return std::string(1, static_cast<char>('a' + inIndex));
    case AliasMode::kUpper:
        return std::string(1, static_cast<char>('A' + inIndex));
    case AliasMode::kNumber:
        break;
    }
    return std::to_string(inIndex);
}

// How a further alias (src2, src3 and so on) follows the main range: its value is the position
// plus mOffset, written in its own mode.
struct ExtraAlias
{
    int64_t mOffset = 0;
    AliasMode mMode = AliasMode::kNumber;
};

// The copies of one <replace>, appended to ioEntries.
void ListReplaceCopies(const XmlNode* inReplace, XmlNode* inGroup, const UIBuilderContext& inContext,
                       std::vector<AliasMapEntry>& ioEntries)
{
    const XmlAttribute* sourceAttribute = OwnAttribute(inReplace, "src");
    const std::string source = sourceAttribute ? ValueOf(sourceAttribute) : std::string();
    const XmlAttribute* from = OwnAttribute(inReplace, "from");
    const XmlAttribute* to = OwnAttribute(inReplace, "to");
    int64_t first = 0;
    int64_t last = 0;
    AliasMode mainMode = AliasMode::kNumber;
    // Letter mode needs a single letter at both ends; otherwise both go through the expression
    // evaluator. The case comes from the first end alone: from="a" to="D" gives the indices 0 to 3
    // and writes a, b, c, d.
    if (IsOneLetter(from) && IsOneLetter(to))
    {
        mainMode = LetterModeOf(from);
        first = LetterIndex(from);
        last = LetterIndex(to);
    }
    else
    {
        first = RangeNumber(from, inContext);
        last = RangeNumber(to, inContext);
    }

    std::map<std::string, ExtraAlias> extras;
    // The numbering must have no gap, because the first missing number ends the search.
    for (int index = 2;; ++index)
    {
        const std::string suffix = std::to_string(index);
        const XmlAttribute* extra = OwnAttribute(inReplace, "src" + suffix);
        if (!extra)
            break;
        const XmlAttribute* extraFrom = OwnAttribute(inReplace, "from" + suffix);
        ExtraAlias alias;
        int64_t extraFirst = 0;
        if (IsOneLetter(extraFrom))
        {
            alias.mMode = LetterModeOf(extraFrom);
            extraFirst = LetterIndex(extraFrom);
            // Written() does not keep an index inside the alphabet, so the end is tested here.
            // With from="a" to="d", from2="w" ends at 22 + 3 = 25, which is z; from2="x" reaches
            // 26 and throws.
            if (extraFirst + (last - first) >= 26)
                Fail("Can't use letters in array node because it would go after Z.", __LINE__);
        }
        else
            extraFirst = RangeNumber(extraFrom, inContext);
        // With from="1" to="3" and from2="c" the offset is 2 - 1 = 1, so the positions 1, 2, 3
        // become the indices 2, 3, 4 and the letters c, d, e.
        alias.mOffset = extraFirst - first;
        extras[ValueOf(extra)] = alias;
    }

    size_t items = 0;
    for (const XmlNode* item = inReplace->first_node("item"); item; item = item->next_sibling("item"))
        ++items;
    // Both ends count: from="1" to="3" with two items asks for 3 * 2 = 6 copies, without items for
    // 3. The limit covers the entries already listed as well, and is tested before the loop so
    // that an oversized range throws before it fills the list.
    const int64_t positions = std::max(first, last) - std::min(first, last) + 1;
    const int64_t copies = positions * static_cast<int64_t>(std::max<size_t>(items, 1));
    if (copies + static_cast<int64_t>(ioEntries.size()) > UIBuilderUtils::kMaxForValues)
        Fail("<replace>: more than " + std::to_string(UIBuilderUtils::kMaxForValues) + " copies asked for in " +
                 NameOf(inGroup),
             __LINE__);

    for (int64_t position = std::min(first, last); position <= std::max(first, last); ++position)
    {
        AliasMap aliases;
        // The loop counts upward, so a descending range is mirrored: from="5" to="3" visits 3, 4,
        // 5 and writes 5 + 3 - 3 = 5, then 4, then 3. An empty src sets no alias, but the copy is
        // still made.
        if (!source.empty())
            aliases[source] = Written(first <= last ? position : first + last - position, mainMode);
        for (const auto& [name, alias] : extras)
            aliases[name] = Written(position + alias.mOffset, alias.mMode);
        if (items == 0)
        {
            NLOG("gui", kLogNotice, "[XML] Array - Duplicate node - No item - Add one duplicate. Src = ", source,
                 " Dest = ", position);
            ioEntries.push_back({aliases, inGroup});
            continue;
        }
        for (const XmlNode* item = inReplace->first_node("item"); item; item = item->next_sibling("item"))
        {
            const std::string itemSource = RequiredOwnValue(item, "src");
            const std::string itemDest = RequiredOwnValue(item, "dest");
            // A dest may use the aliases set before it: those of the range and, since the map is
            // kept from item to item within one position, those of earlier items.
            aliases[itemSource] = ApplyStringConstants(itemDest, aliases);
            for (int index = 2;; ++index)
            {
                const std::string suffix = std::to_string(index);
                const XmlAttribute* extra = OwnAttribute(item, "src" + suffix);
                if (!extra)
                    break;
                aliases[ValueOf(extra)] = ApplyStringConstants(RequiredOwnValue(item, "dest" + suffix), aliases);
            }
            NLOG("gui", kLogNotice, "[XML] Array - Duplicate node - Item - Add one duplicate. Src = ", itemSource,
                 " Dest = ", itemDest);
            ioEntries.push_back({aliases, inGroup});
        }
    }
}

// Whether a text converts completely to a number (leading blanks allowed).
bool ConvertsToDouble(const std::string& inText, double& outValue)
{
    if (inText.empty())
        return false;
    char* end = nullptr;
    outValue = std::strtod(inText.c_str(), &end);
    // Text such as "12px" stops strtod at the p and gives false, as does a trailing blank.
    // outValue is already written by then, so it counts only when the result is true.
    return end != inText.c_str() && *end == '\0';
}

} // namespace

// Lists the copies of the element itself first, then those of its groups. Several replace nodes in
// one group add up and do not multiply: 3 values and 2 values give 5 copies. The entries point
// into the XML tree, which must outlive them.
std::vector<AliasMapEntry> ReplaceNodeGetListOfAliasMap(XmlNode* inElement, const UIBuilderContext& inContext)
{
    std::vector<XmlNode*> groups{inElement};
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // The list starts with the element itself, so a size above 1 means that a group child has
        // already been met.
        if (NameOf(child) == "group")
            groups.push_back(child);
        else if (groups.size() > 1)
            throw CException("Group failed in " + NameOf(inElement) +
                                 ": as soon as there is a group, we cant have different children - move it to a "
                                 "group wihtout replace",
                             "Norvane::JuceNorvaneLib::DeclarativeUI::ReplaceNodeGetListOfAliasMap", __LINE__);
    }
    std::vector<AliasMapEntry> entries;
    for (XmlNode* group : groups)
    {
        const XmlNode* replace = group->first_node("replace");
        if (!replace)
        {
            entries.push_back({AliasMap(), group});
            continue;
        }
        for (; replace; replace = replace->next_sibling("replace"))
            ListReplaceCopies(replace, group, inContext, entries);
    }
    NLOG("gui", kLogNotice, "[XML] Array - Duplicate node ", entries.size(), " times.");
    return entries;
}

namespace UIBuilderUtils {

// An alias can overwrite a constant but not create one. The old value is not kept, so after an
// expansion the constants hold the values of the last copy.
void ApplyAliasMap(const AliasMap& inAliases, StringConstants& ioStringConstants)
{
    for (const auto& [name, text] : inAliases)
    {
        const auto found = ioStringConstants.find(name);
        if (found == ioStringConstants.end())
            Fail("Constants " + name + " has not be defined in constants", __LINE__);
        found->second = ApplyStringConstants(text, ioStringConstants);
    }
}

void ExpandReplaceNode(XmlNode* inElement, UIBuilderContext& ioContext, const std::string& inChildName,
                       const ChildCallback& inCallback, bool inNumericConstants)
{
    const ExpansionBudget budget;
    // The constants change from copy to copy, so a callback has to read them during its call and
    // not later.
    for (const AliasMapEntry& entry : ReplaceNodeGetListOfAliasMap(inElement, ioContext))
    {
        ApplyAliasMap(entry.mAliases, ioContext.mStringConstants);
        if (inNumericConstants)
            for (const auto& [name, text] : entry.mAliases)
            {
                double value = 0.0;
                // A letter alias such as "b" does not convert and so sets no numeric constant.
                if (ConvertsToDouble(text, value))
                    ioContext.mNumericConstants[name] = value;
            }
        for (XmlNode* child = entry.mElement->first_node(); child; child = child->next_sibling())
        {
            if (child->type() != rapidxml::node_element)
                continue;
            const std::string name = NameOf(child);
            if (name == "replace" || (!inChildName.empty() && name != inChildName))
                continue;
            ExpansionBudget::Charge();
            inCallback(child);
        }
    }
}

} // namespace UIBuilderUtils
} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
