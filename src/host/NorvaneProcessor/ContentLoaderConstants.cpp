// The loader's constants: the "constants" node, "IDX_" references and the counting pass.

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/LoaderTools.h"

#include "CException.h"
#include "CLog.h"
#include "Resources.h"
#include "xml_tools.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {

// No list of one instrument can hold more parameters than a slot has identifiers.
constexpr int64_t kMaxParamCount = 60000;

// Used to step over the text and comment nodes that unnamed sibling iteration can return between
// elements.
bool IsElement(const ContentLoader::XmlNode* inNode)
{
    return inNode->type() == rapidxml::node_element;
}

// The length is passed because rapidxml does not promise a terminating zero.
std::string NodeName(const ContentLoader::XmlNode* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

// "block" + its name for a block, the element name otherwise.
std::string Describe(const ContentLoader::XmlNode* inNode)
{
    const std::string name = NodeName(inNode);
    return name == "block" ? name + " " + OptionalValue(inNode, "name") : name;
}

// An identity for an included file that does not depend on how its path is spelt.
std::string IncludeKey(const std::string& inPath)
{
    // The error_code form keeps a file system failure from throwing; the spelt path is then the
    // key.
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(inPath, error);
    return error ? inPath : canonical.string();
}

// The files being counted: those open along the current chain, and the totals of those done.
struct IncludeState
{
    // Both live for one CountParameters call. The open list is a stack that grows and shrinks with
    // the recursion, while the totals stay until the call ends.
    std::vector<std::string> mOpen;
    std::map<std::string, int32_t> mTotals;
};

// Adds up blocks, then parameters, then included files. The order does not change the sum, only
// which error is met first. The total stored for a block is that of one repetition, which is what
// the walk needs to step from one repetition to the next.
int32_t CountParametersOf(ContentLoader::XmlNode* inNode, ContentLoader::BlockParamCounts& ioCounts,
                          const ContentConstants& inConstants, IncludeState& ioIncludes)
{
    int64_t total = 0;
    // The sum is 64 bits wide because a repetition count can come close to the 32-bit limit and is
    // multiplied by up to 60000 before the check. Checking after each addition keeps the running
    // total at 60000 or less, so the casts at the end lose nothing.
    auto addChecked = [&](int64_t inCount) {
        total += inCount;
        if (total > kMaxParamCount)
            throw CException("Too many parameters in " + Describe(inNode) + ": " + std::to_string(total) +
                                 " (at most " + std::to_string(kMaxParamCount) + ")",
                             NLOG_FILE, __LINE__);
    };

    for (ContentLoader::XmlNode* block = inNode->first_node("block"); block; block = block->next_sibling("block"))
    {
        std::string expression = RequiredValue(block, "nbblock", "", __FILE__, __LINE__);
        int32_t count = TruncateToInt32(EvaluateExpression(expression, inConstants.mDoubleConstants));
        if (count < 0)
            throw CException("Bad nbblock in block " + OptionalValue(block, "name") + ": " + std::to_string(count),
                             NLOG_FILE, __LINE__);
        // The block is counted once and multiplied: 8 repetitions of 5 parameters add 40. This
        // happens for a count of 0 too, so errors inside an unused block are still reported.
        int32_t perRepetition = CountParametersOf(block, ioCounts, inConstants, ioIncludes);
        addChecked(static_cast<int64_t>(count) * perRepetition);
    }

    for (ContentLoader::XmlNode* param = inNode->first_node("param"); param; param = param->next_sibling("param"))
        addChecked(1);

    for (ContentLoader::XmlNode* include = inNode->first_node("xmlfile_parameters"); include;
         include = include->next_sibling("xmlfile_parameters"))
    {
        std::string fileName = RequiredValue(include, "filename", "", __FILE__, __LINE__);
        std::string folder;
        // A file that is not found adds nothing, which matches the walk, where it is skipped.
        if (!Norvane::Resources::GetInstance()->FindFile(fileName, folder, false))
            continue;
        std::string path = folder + fileName;
        std::string key = IncludeKey(path);
        // Only files on the current chain are compared, so including one file twice side by side
        // is no cycle here.
        for (const std::string& open : ioIncludes.mOpen)
            if (open == key)
                throw CException("Parameter file includes itself: " + path, NLOG_FILE, __LINE__);
        // A file gives the same total wherever it is included: read it once per count.
        if (auto done = ioIncludes.mTotals.find(key); done != ioIncludes.mTotals.end())
        {
            addChecked(done->second);
            continue;
        }

        auto document = std::make_unique<rapidxml::xml_document<char>>();
        std::string buffer;
        ContentLoader::XmlNode* root = nullptr;
        // On a failed load root stays null and is left to the required-node check.
        if (xml_tools::LoadFile(path, document.get(), buffer, false))
            root = document->first_node("rootnode");
        xml_tools::CheckRequiredNode(root, NLOG_FILE, __LINE__, "rootnode", "");
        CheckAttributeSizes(root, path);

        // The included document is freed below: its nodes get counts of their own, not kept here.
        ContentLoader::BlockParamCounts includedCounts;
        ioIncludes.mOpen.push_back(key);
        int32_t included = CountParametersOf(root, includedCounts, inConstants, ioIncludes);
        // Not reached when the recursion throws, which does no harm: the state belongs to the
        // CountParameters call that is ending.
        ioIncludes.mOpen.pop_back();
        ioIncludes.mTotals[key] = included;
        addChecked(included);
    }

    ioCounts[inNode] = static_cast<int32_t>(total);
    return static_cast<int32_t>(total);
}

} // namespace

// Reads the constants in file order, so an expression can use only the double constants defined
// above it. A missing root or "constants" node is no error and leaves the double table empty. When
// an unknown kind makes it return false, the constants read before that element stay in the
// tables.
bool ContentLoader::ParseConstants(XmlNode* inRootNode)
{
    mConstants.mDoubleConstants.clear();
    XmlNode* constantsNode = inRootNode ? inRootNode->first_node("constants") : nullptr;
    if (!constantsNode)
        return true;

    for (XmlNode* child = constantsNode->first_node(); child; child = child->next_sibling())
    {
        if (!IsElement(child))
            continue;
        std::string name = RequiredValue(child, "name", "", __FILE__, __LINE__);
        // Such a name could not be told from a number inside an expression.
        if (name.empty() || name[0] == '-' || (name[0] >= '0' && name[0] <= '9'))
            throw CException("Constants can't begin with a '-' or a number: " + name, NLOG_FILE, __LINE__);

        std::string kind = NodeName(child);
        bool ignoreIfExists = OptionalValue(child, "ignore-if-exists") == "1";
        std::string other;
        if (kind == "double")
        {
            // The first definition wins, and the element is left before its value is looked at, so
            // a skipped constant needs no valid expression or even a "value".
            if (ignoreIfExists && mConstants.mDoubleConstants.count(name))
                continue;
            std::string expression = RequiredValue(child, "value", "", __FILE__, __LINE__);
            double value = EvaluateExpression(expression, mConstants.mDoubleConstants);
            // Overlap is tested within one table only, so a double and a string constant may have
            // overlapping names.
            if (FindNameOverlap(name, mConstants.mDoubleConstants, other))
                throw CException("Conflict in constant names (one is a substring of the other): " + name + " vs " +
                                     other + " ",
                                 NLOG_FILE, __LINE__);
            mConstants.mDoubleConstants[name] = value;
        }
        else if (kind == "string")
        {
            if (ignoreIfExists && mConstants.mStringConstants.count(name))
                continue;
            std::string value = RequiredValue(child, "value", "", __FILE__, __LINE__);
            if (FindNameOverlap(name, mConstants.mStringConstants, other))
                throw CException("Conflict in constant names (one is a substring of the other): " + name + " vs " +
                                     other + " ",
                                 NLOG_FILE, __LINE__);
            mConstants.mStringConstants[name] = value;
        }
        else
        {
            NLOG("gui", kLogError, NLOG_LOCATION, "[XML] Constants Node not supported in param xml: ", kind,
                 " title = ", name);
            return false;
        }
    }
    return true;
}

// Works from left to right on a copy of the text. With the full name "layer2_osc3_level" and
// offset 0, "Osc IDX_osc Level" becomes "Osc 3 Level"; offset -1 would give "Osc 2 Level". A
// reference whose block name is empty or has no number in the full name throws.
std::string ContentLoader::ExpandBlockIndices(const std::string& inText, const std::string& inFullName, int inOffset)
{
    // A literal, not a static string: nothing to construct or to destroy at exit.
    constexpr const char kMarker[] = "IDX_";
    // Leaves out the terminating zero, which sizeof counts.
    constexpr size_t kMarkerSize = sizeof(kMarker) - 1;
    std::string result = inText;
    size_t position = result.find(kMarker);
    while (position != std::string::npos)
    {
        const size_t nameStart = position + kMarkerSize;
        size_t next = result.find(kMarker, nameStart);
        size_t nameEnd = result.find_first_of("_ ", nameStart);
        // A block name ends at an underscore, a space, the next marker or the end of the text.
        // Without the marker test, "IDX_aIDX_b" would give the name "aIDX" instead of "a".
        if (next != std::string::npos && (nameEnd == std::string::npos || next < nameEnd))
            nameEnd = next;
        if (nameEnd == std::string::npos)
            nameEnd = result.size();
        const std::string blockName = result.substr(nameStart, nameEnd - nameStart);
        if (blockName.empty())
            throw CException("Empty block name in '" + inText + "' for parameter " + inFullName, NLOG_FILE, __LINE__);

        // The block name immediately followed by its number.
        size_t found = inFullName.find(blockName);
        // Occurrences without a digit behind them are passed over: for "osc" in "osc_osc2" the
        // second one is taken. The cast is needed because isdigit is undefined for negative char
        // values.
        while (found != std::string::npos)
        {
            size_t after = found + blockName.size();
            if (after < inFullName.size() && std::isdigit(static_cast<unsigned char>(inFullName[after])))
                break;
            found = inFullName.find(blockName, after);
        }
        if (found == std::string::npos)
            throw CException("Couldn't find idx in block " + blockName + " for parameter " + inFullName, NLOG_FILE,
                             __LINE__);

        int64_t number = 0;
        for (size_t i = found + blockName.size();
             i < inFullName.size() && std::isdigit(static_cast<unsigned char>(inFullName[i])); ++i)
        {
            number = number * 10 + (inFullName[i] - '0');
            // Tested after each digit, so the 64-bit number cannot overflow however long the run
            // of digits is. Leading zeros vanish: "osc02" gives 2.
            if (number > INT32_MAX)
                throw CException("Block index out of range in block " + blockName + " for parameter " + inFullName,
                                 NLOG_FILE, __LINE__);
        }
        const std::string replacement = std::to_string(number + inOffset);
        result.replace(position, nameEnd - position, replacement);
        if (next == std::string::npos)
            break;
        // The next marker was found before the replacement and has moved by the change in length.
        // For "IDX_a IDX_b" with a = 12, the marker at 6 moves to 6 + 2 - 5 = 3, as in "12 IDX_b".
        // Adding before subtracting keeps the unsigned result from wrapping.
        position = next + replacement.size() - (nameEnd - position);
    }
    return result;
}

int32_t ContentLoader::CountParameters(XmlNode* inNode, BlockParamCounts& ioCounts, const ContentConstants& inConstants)
{
    // New for each call, because the totals of included files depend on the constants passed in.
    IncludeState includes;
    return CountParametersOf(inNode, ioCounts, inConstants, includes);
}

} // namespace Norvane::WrapperLib
