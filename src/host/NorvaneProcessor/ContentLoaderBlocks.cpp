// The walk over a parameter list: parameters, repeated blocks with their composed names, and
// included parameter files.

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/LoaderTools.h"
#include "Params/ParamDescriptor.h"

#include "CException.h"
#include "CLog.h"
#include "Resources.h"
#include "xml_tools.h"
#include "ZeroPageArray.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {

// Walks a parameter list in document order and turns it into descriptors, which the helper checks
// and appends. A counting pass runs first, because the walk uses its totals to move the expected
// index past each repetition of a block. The walk recurses into blocks, handing down composed name
// prefixes and the last index used, and into included files, which start again with empty
// prefixes. The loader's lists of open and parameterless includes are shared by nested walks, so
// cycles are found at whatever depth they close.
const char* const kCategory = "description";

// Built from pointer and length, because rapidxml names need not be zero-terminated.
std::string NodeName(const ContentLoader::XmlNode* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

// An identity for an included file that does not depend on how its path is spelt.
std::string IncludeKey(const std::string& inPath)
{
    // With an error_code, weakly_canonical reports a file system failure here instead of throwing.
    // The path as spelt then serves as the key, so two spellings of one file count as different
    // files.
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(inPath, error);
    return error ? inPath : canonical.string();
}

// A "0"/"1" attribute of a block, or inDefault when it is absent.
bool ReadBoolOr(const ContentLoader::XmlNode* inBlock, const char* inName, const std::string& inBlockName,
                bool inDefault)
{
    const XmlAttribute* attribute = FindAttribute(inBlock, inName);
    return attribute ? xml_tools::GetBoolAttribute(attribute, inBlockName) : inDefault;
}

// The repetition number after "firstblock": an unsigned decimal number, 1 when absent.
unsigned long ReadFirstBlock(const ContentLoader::XmlNode* inBlock)
{
    const XmlAttribute* attribute = FindAttribute(inBlock, "firstblock");
    if (!attribute)
        return 1;
    try
    {
        // Conversion stops at the first character that is not a digit, so "4x" gives 4; a text
        // that does not start with a number ends in the first handler below.
        return std::stoul(ValueOf(attribute));
    }
    catch (const std::invalid_argument&)
    {
        // The what() text of stoul's exceptions differs between standard libraries; throwing the
        // same type again with a fixed text gives one message everywhere.
        throw std::invalid_argument("invalid stoul argument");
    }
    catch (const std::out_of_range&)
    {
        throw std::out_of_range("stoul argument out of range");
    }
}

// The texts of the item list that names a block's repetitions.
const std::vector<std::string>& GetBlockNameList(const ContentConstants& inConstants, const std::string& inList,
                                                 const std::string& inBlockName, int32_t inNbBlocks)
{
    // The returned reference points into inConstants, so it holds only while that table's list
    // stays unchanged. The size check lets the caller index the texts by repetition without a
    // range check of its own.
    const auto found = inConstants.mItemLists.find(inList);
    if (found == inConstants.mItemLists.end())
        throw CException("can't find item_list " + inList + " for block " + inBlockName, NLOG_FILE, __LINE__);
    const std::vector<std::string>& texts = found->second.mTexts;
    if (texts.size() != static_cast<size_t>(inNbBlocks))
        throw CException("item_list " + inList + " has " + std::to_string(texts.size()) + " values but block " +
                             inBlockName + " expects " + std::to_string(inNbBlocks),
                         NLOG_FILE, __LINE__);
    return texts;
}

// Whether the block has an attribute "block<digit>...", as the names of one repetition are.
bool HasRepetitionAttributes(const ContentLoader::XmlNode* inBlock)
{
    // The length test comes first because byte 5 is read after it. "block2_name" matches, while
    // "block_procname" does not, having an underscore where the digit should be.
    for (const XmlAttribute* attribute = inBlock->first_attribute(); attribute; attribute = attribute->next_attribute())
        if (attribute->name_size() > 5 && std::memcmp(attribute->name(), "block", 5) == 0 &&
            attribute->name()[5] >= '0' && attribute->name()[5] <= '9')
            return true;
    return false;
}

} // namespace

void ContentLoader::ReadParamListNode(XmlNode* inNode, const ContentConstants& inConstants,
                                      ParametersParsingHelper& ioHelper)
{
    // Must run before the walk: it fills mBlockParamCounts, and a block without an entry there is
    // taken to add nothing to the index. It also refuses bad repetition counts and oversized lists
    // before a descriptor is added.
    const int32_t count = CountParameters(inNode, ioHelper.mBlockParamCounts, inConstants);

    // The MIDI-CC helpers after the VST list take no room in it (see ParamDescriptorList).
    const size_t room = static_cast<size_t>(std::max(count, 0));
    // Room is made for what the list already holds, the counted parameters and the reserved ones.
    // An empty list with 100 counted parameters asks for 117 places in the VST case and 146 in the
    // internal one.
    if (ioHelper.mIsVst)
    {
        ParamDescriptorList& list = ioHelper.mParamDesc->mVstParamDescriptors;
        list.ReservePopulated(list.size() + room + kNbReservedVstParams);
    }
    else
    {
        std::vector<ParamDescriptor>& list = ioHelper.mParamDesc->mInternalParamDescriptors;
        Norvane::ReservePopulated(list, list.size() + room + kNbReservedInternalParams);
    }
    const size_t names = room + (ioHelper.mIsVst ? kNbReservedVstParams : kNbReservedInternalParams);
    ioHelper.mParamDesc->mParamNameToId.reserve(ioHelper.mParamDesc->mParamNameToId.size() + names);

    // Starting from -1 makes 0 the first expected index and also the base of explicit ids at the
    // top level.
    ReadAndInsertParamsTags(inNode, inConstants, ioHelper, -1, "", "", "", true, false);
}

// One instance serves all repetitions of one block and lives in the frame that loops over them. It
// covers only the block's direct "param" children; a nested block gets its own on each pass, since
// its prefixes change.
struct ContentLoader::RepetitionPrototypes
{
    // In the order of the nodes; empty for a node read in full at every repetition.
    std::vector<std::optional<ParamDescriptor>> mDescriptors;
    // Whether the first repetition is being read (and its descriptors kept).
    bool mFirst = true;
    // Slot of the next "param" child in a later repetition; the loop over the repetitions sets it
    // back to 0 before each one.
    size_t mNext = 0;
};

// Entry for nodes that are not repetitions of a block: the null prototypes make ReadParamsTags
// read each parameter in full and keep no copies.
void ContentLoader::ReadAndInsertParamsTags(XmlNode* inNode, const ContentConstants& inConstants,
                                            ParametersParsingHelper& ioHelper, int32_t inPreviousIndex,
                                            const std::string& inBlockNodeName, const std::string& inDisplayPrefix,
                                            const std::string& inProcessorPrefix, bool inUnderscore,
                                            bool inNoProcessorPrefix)
{
    ReadParamsTags(inNode, inConstants, ioHelper, inPreviousIndex, inBlockNodeName, inDisplayPrefix,
                   inProcessorPrefix, inUnderscore, inNoProcessorPrefix, nullptr);
}

void ContentLoader::ReadParamsTags(XmlNode* inNode, const ContentConstants& inConstants,
                                   ParametersParsingHelper& ioHelper, int32_t inPreviousIndex,
                                   const std::string& inBlockNodeName, const std::string& inDisplayPrefix,
                                   const std::string& inProcessorPrefix, bool inUnderscore, bool inNoProcessorPrefix,
                                   RepetitionPrototypes* ioPrototypes)
{
    NLOG(kCategory, kLogInfo, "ReadAndInsertParamsTags ", NodeName(inNode), ", inBlockNodeName:", inBlockNodeName);

    int32_t previous = inPreviousIndex;
    // Explicit ids count from the first index of this node, not of the list. In a repetition that
    // starts at 20, the fourth parameter may carry paramid 3, which claims 23. The base stays
    // fixed while previous moves on.
    const int32_t base = inPreviousIndex + 1;

    for (XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        // Text and comment nodes are passed over; an element of an unknown kind is refused at the
        // end of the chain.
        if (child->type() != rapidxml::node_element)
            continue;
        if (NameIs(child, "param"))
        {
            // The slot is consumed even when it is empty, which keeps slots and nodes in step:
            // later repetitions walk the same children in the same order as the first.
            const std::optional<ParamDescriptor>* first =
                ioPrototypes && !ioPrototypes->mFirst ? &ioPrototypes->mDescriptors[ioPrototypes->mNext++] : nullptr;
            ParamDescriptor descriptor =
                first && *first ? DeriveRepetition(**first, child, inBlockNodeName, inDisplayPrefix, inProcessorPrefix,
                                                   inUnderscore, inNoProcessorPrefix)
                                : ReadParamDescriptor(child, inConstants, ioHelper.mIsVst, mHostName, inBlockNodeName,
                                                      inDisplayPrefix, inProcessorPrefix, inUnderscore,
                                                      inNoProcessorPrefix, ioHelper.mMainProcessorInstanceName);
            // A slot is added for each parameter, and left empty if the node must be read again
            // each time. The copy is taken before OnParamDescriptorRead can alter the descriptor
            // and before it is moved away, so derived repetitions start from what was read and get
            // their own call of the hook.
            if (ioPrototypes && ioPrototypes->mFirst)
            {
                ioPrototypes->mDescriptors.emplace_back();
                if (CanDeriveRepetitions(child))
                    ioPrototypes->mDescriptors.back() = descriptor;
            }
            // Throws unless the claimed index directly follows the last one, so a gap or a repeat
            // stops the load before the parameter is added. It needs mName, which is gone after
            // the move below.
            previous = CheckParamId(child, descriptor.mName, previous, base);
            ioHelper.OnParamDescriptorRead(descriptor, child);
            ioHelper.AddParamDescriptor(std::move(descriptor));
        }
        else if (NameIs(child, "block"))
        {
            const std::string name = RequiredValue(child, "name", "", __FILE__, __LINE__);
            const XmlAttribute* displayName = FindAttribute(child, "display_name");
            // The result is dropped on purpose of numbering: a block takes no index itself, and
            // its id must equal that of its first parameter. The index moves on in the repetition
            // loop instead.
            CheckParamId(child, "Block " + name, previous, base);

            const std::string expression = RequiredValue(child, "nbblock", "", __FILE__, __LINE__);
            // Evaluated with the same constants as in the counting pass, so both agree on the
            // number. Zero is allowed and adds no parameters; a negative number is refused.
            const int32_t nbBlocks = TruncateToInt32(EvaluateExpression(expression, inConstants.mDoubleConstants));
            if (nbBlocks < 0)
                throw CException("Bad nbblock in block " + name + ": " + std::to_string(nbBlocks), NLOG_FILE,
                                 __LINE__);
            const unsigned long first = ReadFirstBlock(child);
            // These two switches apply to names composed inside this block. The block's own name
            // is joined to its parent's with inUnderscore, which comes from the enclosing block.
            const bool underscore = ReadBoolOr(child, "underscore", name, true);
            const bool noPrefix = ReadBoolOr(child, "block_procname_no_prefix", name, false);

            const std::vector<std::string>* names = nullptr;
            const std::vector<std::string>* displayNames = nullptr;
            if (const XmlAttribute* list = FindAttribute(child, "name_list"))
                names = &GetBlockNameList(inConstants, ValueOf(list), name, nbBlocks);
            if (const XmlAttribute* list = FindAttribute(child, "display_name_list"))
                displayNames = &GetBlockNameList(inConstants, ValueOf(list), name, nbBlocks);

            // Counts are keyed by node address. A block of an included file has no entry, since
            // its file is parsed again for the walk, and gets 0.
            const auto counted = ioHelper.mBlockParamCounts.find(child);
            const int32_t perRepetition = counted == ioHelper.mBlockParamCounts.end() ? 0 : counted->second;
            const std::string ownProcessorPart = OptionalValue(child, "block_procname");
            // The names of the per-repetition attributes are built only for a block that has some.
            const bool hasRepetitionAttributes = HasRepetitionAttributes(child);

            // The repetitions after the first are derived from the first's descriptors: reading the
            // same nodes again would give the same descriptors under other names.
            RepetitionPrototypes prototypes;
            // With a single repetition there is nothing to derive, so no descriptor copies are
            // kept.
            RepetitionPrototypes* const derived = mDeriveRepetitions && nbBlocks > 1 ? &prototypes : nullptr;

            for (int32_t k = 0; k < nbBlocks; ++k)
            {
                // A block that occurs once gets no number, whatever "firstblock" says. With name
                // "osc", firstblock 5 and three repetitions, the suffixes give osc5, osc6 and
                // osc7.
                const std::string suffix = nbBlocks == 1 ? std::string() : std::to_string(first + k);
                // Attribute numbers start at 1 and ignore "firstblock": in the example above,
                // block1_name renames osc5.
                const std::string repetition = hasRepetitionAttributes ? std::to_string(k + 1) : std::string();

                // A name from the list is used as it is, without a number. An own "block<k>_name"
                // attribute overrides both the list and the numbered name.
                std::string namePart = names ? (*names)[k] : name + suffix;
                if (const XmlAttribute* own = hasRepetitionAttributes
                                                  ? FindAttribute(child, ("block" + repetition + "_name").c_str())
                                                  : nullptr)
                    namePart = ValueOf(own);
                // Inside layer1, a part osc2 becomes "layer1_osc2", or "layer1osc2" when the
                // enclosing block switches underscores off.
                const std::string composedName =
                    inBlockNodeName.empty() ? namePart : inBlockNodeName + (inUnderscore ? "_" : "") + namePart;

                // Chosen in this order: the repetition's own attribute, the display name list,
                // "display_name" with the suffix, then the name part. Index references are
                // resolved against composedName, which has to be complete by now.
                std::string displayPart;
                if (const XmlAttribute* own =
                        hasRepetitionAttributes ? FindAttribute(child, ("block" + repetition + "_displayname").c_str())
                                                : nullptr)
                    displayPart = ExpandBlockIndices(ValueOf(own), composedName, 0);
                else if (displayNames)
                    displayPart = (*displayNames)[k];
                else if (displayName)
                {
                    displayPart = ExpandBlockIndices(ValueOf(displayName), composedName, 0);
                    // An empty display name stays empty; adding the suffix would show a bare
                    // number.
                    if (!displayPart.empty())
                        displayPart += suffix;
                }
                else
                    displayPart = namePart;
                const std::string composedDisplay =
                    inDisplayPrefix.empty() ? displayPart : inDisplayPrefix + (inUnderscore ? " " : "") + displayPart;

                std::string processorPart = ownProcessorPart;
                // A block without "block_procname" adds no part of its own, so the suffix must not
                // turn into one.
                if (!processorPart.empty())
                    processorPart += suffix;
                const std::string composedProcessor = inProcessorPrefix.empty()
                                                          ? processorPart
                                                          : inProcessorPrefix + (inUnderscore ? "_" : "") + processorPart;

                // Both fields are set before each pass: the first pass fills the slots, and later
                // ones read them from slot 0 again.
                prototypes.mFirst = k == 0;
                prototypes.mNext = 0;
                ReadParamsTags(child, inConstants, ioHelper, previous, composedName, composedDisplay,
                               composedProcessor, underscore, noPrefix, derived);
                // The recursive call works on its own copy of the index, so the caller moves on by
                // the counted size. From -1 with 4 parameters per repetition, the passes start at
                // 0, 4 and 8, and previous ends at 11.
                previous += perRepetition;
            }
        }
        else if (NameIs(child, "xmlfile_parameters"))
            ReadIncludedParameters(child, inConstants, ioHelper, previous);
        else
            throw CException("Node not enabled " + NodeName(child) + " under parent " + NodeName(inNode), NLOG_FILE,
                             __LINE__);
    }
}

// Parses the file for this walk only and reads it as a list of its own that continues from
// inPreviousIndex. The cycle test and the test for known parameterless files come before loading,
// so neither case costs a parse.
void ContentLoader::ReadIncludedParameters(XmlNode* inElement, const ContentConstants& inConstants,
                                           ParametersParsingHelper& ioHelper, int32_t inPreviousIndex)
{
    const std::string fileName = RequiredValue(inElement, "filename", "", __FILE__, __LINE__);
    std::string folder;
    if (!Norvane::Resources::GetInstance()->FindFile(fileName, folder, true))
        return;
    const std::string path = folder + fileName;

    // A file that includes itself, directly or through others, would be read forever.
    const std::string key = IncludeKey(path);
    if (std::find(mOpenIncludes.begin(), mOpenIncludes.end(), key) != mOpenIncludes.end())
        throw CException("Parameter file includes itself: " + path, NLOG_FILE, __LINE__);
    // A file read before that added no parameter adds none again: files that include each other
    // many times over would otherwise be read a number of times that grows with every level.
    // (A file that added parameters cannot be read twice: its names would be duplicates.)
    if (mIncludesWithoutParameters.count(key) != 0)
        return;

    // rapidxml nodes point into the text they were parsed from, so the document and the buffer
    // both have to outlive the walk below.
    auto document = std::make_unique<xml_tools::Document>();
    std::string buffer;
    XmlNode* root = nullptr;
    // A file that fails to load and one without a "rootnode" both leave root null and meet the
    // same check.
    if (xml_tools::LoadFile(path, document.get(), buffer, false))
        root = document->first_node("rootnode");
    xml_tools::CheckRequiredNode(root, NLOG_FILE, __LINE__, "rootnode");
    CheckAttributeSizes(root, path);

    mOpenIncludes.push_back(key);
    // Removes the key when the walk ends, also by an exception; a key left behind would make a
    // later include of this file look like a cycle. Nested includes have removed theirs by then,
    // so the last entry is this one.
    struct OpenIncludeGuard
    {
        std::vector<std::string>& mOpen;
        ~OpenIncludeGuard() { mOpen.pop_back(); }
    } guard{mOpenIncludes};

    // The comparison also sees parameters added by files nested in this one, so only a file whose
    // whole subtree added nothing is recorded, and only after its walk ended without an exception.
    const size_t addedBefore = ioHelper.GetNbParamsAdded();
    ReadAndInsertParamsTags(root, inConstants, ioHelper, inPreviousIndex, "", "", "", true, false);
    if (ioHelper.GetNbParamsAdded() == addedBefore)
        mIncludesWithoutParameters.insert(key);
}

} // namespace Norvane::WrapperLib
