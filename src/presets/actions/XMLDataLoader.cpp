/*
 * Turns a discrete parameter's value into a routing bit field for another parameter. Create reads
 * the action's element, gathers the data file paths in child order and registers the new action as
 * a listener on the source parameter. A notification then picks one path from the source value,
 * ReadBitField parses that file into six bytes, and the bytes go to the destination through the
 * controller's parameters modifier. The order of the paths therefore has to match the order of the
 * source's item texts.
 */
#include "actions/XMLDataLoader.h"

#include "actions/ParamActionTools.h"

#include "CException.h"
#include "CLog.h"
#include "Params/ParamChangeOrigin.h"
#include "Resources.h"
#include "StringTools.h"
#include "xml_tools.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <memory>

namespace Norvane::WrapperLib {

using namespace ParamActionTools;

IParamAction* XMLDataLoader::Create(XmlNode* inElement, const std::string& /*inElementName*/,
                                    const NameResolver& inResolver, IParamActionHost* inController,
                                    Context& ioContext)
{
    const std::string sourceName =
        ApplyStringConstants(RequiredText(inElement, "src"), ioContext.GetStringConstants());
    const uint32_t sourceId = inResolver(sourceName);
    const uint32_t destinationId = ResolveRequired(inElement, "dest", inResolver, ioContext, "[XMLDataLoader]");
    const ParamDescriptor& source = Descriptor(inController, sourceId);
    if (!source.mIsDiscrete)
        NTHROW("[XMLDataLoader] SrcParam must be discrete: " + sourceName);

    std::vector<std::string> paths;
    ioContext.ForEachExpandedChild(
        inElement, std::string(),
        [&](XmlNode* inChild) {
            const std::string name = NodeName(inChild);
            if (name != "child")
                NTHROW("[XMLDataLoader] Unknown node " + name);
            const std::string path = RequiredText(inChild, "path");
            std::string folder;
            // A path that is not found is dropped here without a message; the count check below
            // then turns the gap into an exception, so later files cannot silently slide onto the
            // wrong value.
            if (Norvane::Resources::GetInstance()->FindFile(path, folder, true))
                paths.push_back(folder + path);
        });

    if (paths.size() != source.mItemTexts.size())
        NTHROW("[XMLDataLoader] Number of child:  " + std::to_string(paths.size()) +
               " != Numbers of param values: " + std::to_string(source.mItemTexts.size()));

    // Held by a unique_ptr until the return, so an exception from Listen does not leak the action.
    auto action = std::make_unique<XMLDataLoader>(inController, sourceId, destinationId, std::move(paths));
    action->Listen(sourceId);
    return action.release();
}

XMLDataLoader::XMLDataLoader(IParamActionHost* inController, uint32_t inSourceId, uint32_t inDestinationId,
                             std::vector<std::string> inPaths)
    : IParamAction(inController)
    , mSourceId(inSourceId)
    , mDestinationId(inDestinationId)
    , mPaths(std::move(inPaths))
{
}

XMLDataLoader::~XMLDataLoader() = default;

namespace {

// The decimal "id" of a "dest" or "src" element as std::stoi reads it (its errors read "invalid stoi
// argument" and "stoi argument out of range"); std::out_of_range outside inFirst to inLast.
int ReadId(const XmlAttribute* inAttribute, const char* inElement, int inFirst, int inLast)
{
    const int id = Norvane::StoiWithFixedTexts(AttributeText(inAttribute));
    if (id < inFirst || id > inLast)
        throw std::out_of_range(std::string(inElement) + " id " + std::to_string(id) + " out of range " +
                                std::to_string(inFirst) + " to " + std::to_string(inLast));
    return id;
}

} // namespace

// Walks the dest and src elements and sets one bit per pair. Exceptions from parsing or from
// ReadId end here as a logged false, so none derived from them reaches the caller.
bool XMLDataLoader::ReadBitField(const std::string& inPath, std::vector<uint8_t>& outBits)
{
    try
    {
        xml_tools::Document document;
        // rapidxml leaves names and values pointing into the parsed text, so the buffer has to
        // live as long as the nodes are read.
        std::string buffer;
        const XmlNode* root = nullptr;
        if (xml_tools::LoadFile(inPath, &document, buffer))
            root = document.first_node("rootnode");
        // Null both for a file that did not load and for one without a "rootnode" element.
        if (!root)
        {
            NLOG("midi", kLogError, " Error on opening XML file : algorithm = ", inPath);
            return false;
        }
        outBits.assign(kBitFieldSize, 0);
        for (const XmlNode* destination = root->first_node("dest"); destination;
             destination = destination->next_sibling("dest"))
        {
            const XmlAttribute* destinationAttribute = FindAttribute(destination, "id");
            if (!destinationAttribute)
                return false;
            const int destinationNumber = ReadId(destinationAttribute, "dest", 0, kMaxDestination);
            for (const XmlNode* source = destination->first_node("src"); source; source = source->next_sibling("src"))
            {
                const XmlAttribute* sourceAttribute = FindAttribute(source, "id");
                if (!sourceAttribute)
                    return false;
                const int sourceNumber = ReadId(sourceAttribute, "src", 1, kMaxSource);
                // Destinations count from 0 and sources from 1. For dest 2 and src 3 the bit is 2
                // * 6 + 2 = 14, which is bit 6 of byte 1. The largest pair, 7 and 6, gives 47, the
                // last bit of byte 5, so the two id ranges keep the index inside the field. A
                // repeated pair sets the same bit again.
                const int bit = destinationNumber * kMaxSource + (sourceNumber - 1);
                outBits[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1u << (bit % 8));
            }
        }
        return true;
    }
    catch (const std::exception& error)
    {
        NLOG("description", kLogError, "[XML] Error on parse XML data file ", inPath, " : ", error.what());
    }
    catch (...)
    {
        NLOG("description", kLogError, "[XML] Error on parse XML data file ", inPath);
    }
    return false;
}

void XMLDataLoader::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t /*inOrigin*/)
{
    if (inParamId != mSourceId || !inValue || !inValue->IsFloat() || inValue->IsFloatEqual(mLastSourceValue))
        return;
    const float value = inValue->GetFloat();
    // Remembered before the file is read, so a repeat of the same value is ignored whether or not
    // its file could be loaded.
    mLastSourceValue = value;
    if (mPaths.empty())
        return;
    // Here the index is n x value, not (n - 1) x value: the last value has its own file.
    const size_t count = Descriptor(mController, mSourceId).mItemTexts.size();
    size_t index = 0;
    if (count > 0)
    {
        const float scaled = static_cast<float>(count) * value;
        // With 4 items, 0.25 gives 1 and 0.5 gives 2, while 1.0 gives 4 and is cut back to 3.
        // Zero, negative and NaN values take index 0, which also avoids an undefined cast to an
        // unsigned type.
        index = scaled > 0.0f ? std::min(static_cast<size_t>(scaled), count - 1) : 0;
    }
    // Create guarantees as many paths as items, but the public constructor does not, so the index
    // is bounded by the list as well.
    index = std::min(index, mPaths.size() - 1);
    const std::string& path = mPaths[index];
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        NLOG("description", kLogError, "[XML] Error on parse algorithm file ", path);
        return;
    }
    // Read into a local first, so that a failed read, which may leave a half-filled field, does
    // not disturb mBits.
    std::vector<uint8_t> bits;
    if (!ReadBitField(path, bits))
        return;
    mBits = std::move(bits);
    mController->GetParametersModifier().SetInternalValue(mDestinationId, static_cast<uint32_t>(mBits.size()),
                                                          mBits.data(), ParamChangeOrigin::kProgram);
}

} // namespace Norvane::WrapperLib
