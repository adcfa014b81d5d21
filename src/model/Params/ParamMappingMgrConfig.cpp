// The mapping configuration "mapping.pref.xml": the families of the mapping pages.
#include "Params/ParamMappingMgr.h"

#include "CException.h"
#include "CLog.h"
#include "Resources.h"
#include "xml_tools.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace Norvane::WrapperLib {

namespace {

// Reads the XML mapping file from the resources folder and turns its elements into entries of
// mFamilies. LoadConfig locates and parses the file, then gives the root element to
// LoadMappedParams, which descends through nested blocks, builds each name from the prefix it is
// given and appends one family per param element. The destinations of a family are then filled in
// place, either by ParamMappingInstrumentData or through LoadSlotMappings. Failure travels upwards
// in two ways, as a false result or as an exception, and LoadConfig turns both into false.
constexpr const char* kCategory = "parameters";
constexpr const char* kMappingFileName = "mapping.pref.xml";

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

// Gives null when the node has no such attribute, which is how callers tell that an optional
// setting was left out.
const XmlAttribute* FindAttribute(const XmlNode* inNode, const std::string& inName)
{
    return inNode->first_attribute(inName.c_str(), inName.size());
}

// Copies by length because a rapidxml value need not end with a zero, and the copy no longer
// depends on the parsed buffer. The pointer must not be null.
std::string ValueOf(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Whether the file opens for reading (a stream would open it the same way, with a buffer it would
// never use here).
bool OpensForReading(const std::string& inPath)
{
    // O_CLOEXEC keeps the descriptor from being inherited by a program started from another thread
    // before it is closed here.
    const int fd = ::open(inPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The check has to come before ValueOf, which dereferences the pointer: a missing attribute must
// leave through the check and not reach the copy.
std::string RequiredValue(const XmlNode* inNode, const std::string& inName)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    xml_tools::CheckRequiredAttribute(attribute, NLOG_FILE, __LINE__, inName);
    return ValueOf(attribute);
}

const XmlNode* FirstChild(const XmlNode* inNode, const std::string& inName)
{
    for (const XmlNode* child = inNode->first_node(inName.c_str(), inName.size()); child;
         child = child->next_sibling(inName.c_str(), inName.size()))
        if (child->type() == rapidxml::node_element)
            return child;
    return nullptr;
}

// Comparing the sizes first rejects names that merely start alike, and passing both lengths avoids
// relying on a terminating zero in the parsed text.
bool NameIs(const XmlNode* inNode, const std::string& inName)
{
    return inNode->name_size() == inName.size() && inName.compare(0, inName.size(), inNode->name(), inNode->name_size()) == 0;
}

} // namespace

bool ParamMappingMgr::LoadConfig()
{
    const std::string folder = Norvane::Resources::GetInstance()->GetResourcesFolder();
    // Adds a slash only where one is needed: "/a/res" and "/a/res/" both give
    // "/a/res/mapping.pref.xml".
    const std::string path = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + kMappingFileName;
    // No resources folder yet: there is no file to read (rather than one at the root of the machine).
    if (folder.empty() || !OpensForReading(path))
    {
        NLOG(kCategory, kLogInfo, NLOG_LOCATION, " No param mapping file : ", path);
        return false;
    }

    try
    {
        // rapidxml nodes belong to the document and point into the text buffer instead of copying
        // it, so both objects must stay alive until LoadMappedParams has returned.
        auto document = std::make_unique<xml_tools::Document>();
        std::string buffer;
        const XmlNode* root = nullptr;
        if (xml_tools::LoadFile(path, document.get(), buffer))
            root = FirstChild(document.get(), "rootnode");
        if (!root)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, " Error on opening mapping XML file : ", path);
            return false;
        }
        // The empty prefix makes the names of top-level elements start without an underscore.
        return LoadMappedParams(root, std::string());
    }
    catch (const std::exception& error)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Error on parse mapping file ", path, " : ", error.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Error on parse mapping file ", path);
    }
    return false;
}

// Handles the children of one element and calls itself for blocks. The first child that fails ends
// the whole walk, while elements that are neither block nor param add nothing.
bool ParamMappingMgr::LoadMappedParams(const rapidxml::xml_node<char>* inNode, const std::string& inPrefix)
{
    for (const XmlNode* child = inNode->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // Read before the kind of element is known, so the name attribute is required even on
        // elements that are otherwise ignored. Its value may be empty.
        const std::string value = RequiredValue(child, mKeyName);
        std::string name = value;
        // With prefix "osc", the value "cut" gives "osc_cut" and an empty value gives just "osc",
        // so an unnamed block adds no level to the names.
        if (!inPrefix.empty())
            name = value.empty() ? inPrefix : inPrefix + "_" + value;

        if (NameIs(child, mKeyBlock))
        {
            const uint32_t count = ParamMappingInstrumentData::ParseUnsigned(RequiredValue(child, mKeyNbBlock), mKeyNbBlock);
            // Checked before the loop, because each repetition reads all the children again and
            // adds their families again.
            if (count > kMaxMappingRepetitions)
                NTHROW("[XML] Mapping : block " + name + " repeats " + std::to_string(count) + " times, more than " +
                       std::to_string(kMaxMappingRepetitions));
            // Numbers start at 1 and appear only when the block really repeats: a block "osc"
            // holding a param "cut" gives "osc1_cut" and "osc2_cut" for a count of 2, but
            // "osc_cut" for a count of 1. A count of 0 skips the children.
            for (uint32_t m = 1; m <= count; ++m)
                if (!LoadMappedParams(child, count >= 2 ? name + std::to_string(m) : name))
                    return false;
        }
        else if (NameIs(child, mKeyParam))
        {
            const bool hasInstrument = FirstChild(child, mKeyInstrument) != nullptr;
            const bool hasSlot = FirstChild(child, mKeySlot) != nullptr;
            const bool hasDest = FirstChild(child, mKeyDest) != nullptr;
            // Only the presence of each kind is added up, so several slot children still count as
            // 1, while a slot beside a dest gives 2 and is refused.
            if (int(hasInstrument) + int(hasSlot) + int(hasDest) != 1)
            {
                NLOG(kCategory, kLogError, NLOG_LOCATION, "[XML] Mapping : param ", name,
                     " must have children of exactly one kind: instrument, slot or dest");
                return false;
            }

            MappingFamily family;
            family.mName = name;
            family.mKind = hasInstrument ? MappingFamily::kPerInstrument
                                         : (hasSlot ? MappingFamily::kPerSlot : MappingFamily::kDefault);
            if (const XmlAttribute* attribute = FindAttribute(child, mKeyDefaultMapping))
                family.mDefaultMapping = xml_tools::GetBoolAttribute(attribute, name);
            const std::string destSlot = RequiredValue(child, mKeyDestSlot);
            // Two words stand for special destination slots and become constants; other text must
            // parse as an integer.
            if (destSlot == mKeyCurrent)
                family.mDestSlot = MappingFamily::kDestSlotCurrent;
            else if (destSlot == mKeyAny)
                family.mDestSlot = MappingFamily::kDestSlotAny;
            else
                family.mDestSlot = ParamMappingInstrumentData::ParseInt(destSlot, mKeyDestSlot);
            if (const XmlAttribute* attribute = FindAttribute(child, mKeyAllowEmpty))
                family.mAllowEmpty = xml_tools::GetBoolAttribute(attribute, name);
            // The attribute name is the key followed by the index, counted from 0. Labels without
            // an attribute keep their initial value.
            for (size_t k = 0; k < family.mPrefixLabels.size(); ++k)
                if (const XmlAttribute* attribute = FindAttribute(child, mKeyPrefixSlot + std::to_string(k)))
                    family.mPrefixLabels[k] = ValueOf(attribute);

            // From here on the family is reached through the reference, since the local object has
            // been moved from. The reference is used only until the next push_back, so growth of
            // the container cannot leave it dangling.
            mFamilies.push_back(std::move(family));
            MappingFamily& added = mFamilies.back();
            bool read = false;
            if (hasInstrument)
                read = ParamMappingInstrumentData::LoadInstrumentMappings(child, added.mDestinations, mInstrumentInfo);
            else if (hasSlot)
                read = LoadSlotMappings(child, added);
            else
            {
                // A dest param has a single set of destinations, which must exist before index 0
                // is filled.
                added.mDestinations.resize(1);
                read = ParamMappingInstrumentData::LoadMappingData(child, added.mDestinations, mInstrumentInfo, 0);
            }
            if (!read)
                return false;
        }
    }
    return true;
}

// Works in two passes: the first finds the highest id and sizes the list, the second fills the
// entries by id. Slots may thus come in any order and leave gaps: ids 4 and 0 give five entries,
// with 1 to 3 left as resize made them. A repeated id passes the same entry to LoadMappingData
// again.
bool ParamMappingMgr::LoadSlotMappings(const rapidxml::xml_node<char>* inNode, MappingFamily& ioFamily)
{
    size_t count = 0;
    for (const XmlNode* slot = FirstChild(inNode, mKeySlot); slot; slot = slot->next_sibling(mKeySlot.c_str(), mKeySlot.size()))
    {
        const uint32_t id = ParamMappingInstrumentData::ParseUnsigned(RequiredValue(slot, mKeyId), mKeyId);
        // Refusing the id here bounds the resize below and keeps id + 1 from wrapping. The
        // exception ends up in the handlers of LoadConfig.
        if (id >= kNbMappingIndices)
            throw std::out_of_range("[XML] Mapping : slot id " + std::to_string(id) + " out of range (0 to " +
                                    std::to_string(kNbMappingIndices - 1) + ")");
        count = std::max<size_t>(count, id + 1);
    }
    ioFamily.mDestinations.resize(count);

    for (const XmlNode* slot = FirstChild(inNode, mKeySlot); slot; slot = slot->next_sibling(mKeySlot.c_str(), mKeySlot.size()))
    {
        const uint32_t id = ParamMappingInstrumentData::ParseUnsigned(RequiredValue(slot, mKeyId), mKeyId);
        if (!ParamMappingInstrumentData::LoadMappingData(slot, ioFamily.mDestinations, mInstrumentInfo, id))
            return false;
    }
    return true;
}

} // namespace Norvane::WrapperLib
