#pragma once

#include "MultiThreadLoader.h"
#include "Params/ContentConstants.h"
#include "math/mapping/Mapping.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class ParamDescriptor;

// Reads an instrument's parameter file ("rootnode" with "processor", "constants", "item_list",
// "vst" and "internal") into the process-wide tables, once per path and process.
class ContentLoader : public Norvane::MultiThreadLoader
{
public:
    using XmlNode = rapidxml::xml_node<char>;
    // Parameters produced by one repetition of each block element (or by a whole list node).
    using BlockParamCounts = std::map<const XmlNode*, int32_t>;

    explicit ContentLoader(uint32_t inInstrumentIndex = 0, std::vector<std::string> inControllerNames = {});
    ~ContentLoader() override;

    // ---- Engine processors ("processor" nodes) ----

    // Reads one "processor" node into ProcessorDescriptors.
    static void ReadProcessorDescriptor(XmlNode* inNode, bool inIsMainDefault);
    // The processor pass over the root: every "processor" child (instrument 0 only), then the
    // choice of mMainProcessorInstanceName.
    void ReadProcessors(XmlNode* inRootNode);

    // ---- Constants and expressions ----

    // Reads the first "constants" child of the root. False when a child has an unknown kind.
    bool ParseConstants(XmlNode* inRootNode);
    // Replaces every "IDX_" + block name in inText by the number that follows the block name in
    // inFullName, plus inOffset.
    static std::string ExpandBlockIndices(const std::string& inText, const std::string& inFullName, int inOffset);
    // Counts the parameters the node's children produce (blocks repeated, included files read) and
    // records the count of every node visited in ioCounts.
    static int32_t CountParameters(XmlNode* inNode, BlockParamCounts& ioCounts, const ContentConstants& inConstants);

    // ---- Items and item lists ----

    // Reads every "item_list" child of the root into ioConstants.mItemLists (emptied first).
    static void ReadItemLists(XmlNode* inRootNode, ContentConstants& ioConstants);
    // Fills a discrete descriptor from the element's "item" and "item_list" children and applies
    // "default_item".
    static void ReadDiscreteParamAttributes(XmlNode* inElement, const ContentConstants& inConstants,
                                            ParamDescriptor& ioDescriptor, bool inReadingItemList,
                                            bool& outHasAutomaticValues);
    // One "item_list" child of a parameter or of a list definition.
    static void ReadItemListReference(const ContentConstants& inConstants, ParamDescriptor& ioDescriptor,
                                      XmlNode* inElement, bool inOnlyNode, bool& outHasAutomaticValues);

    // ---- Mappings ----

    // The element's mapping attribute group, or nothing when none of "mapping", "mapping-min" and
    // "mapping-max" is given.
    static std::optional<Norvane::MappingTools::Mapping> ReadMappingAttributes(XmlNode* inElement,
                                                                               const std::string& inContextName);
    // Sets the descriptor's mapping from the param element's attributes or its "mapping" children
    // (versioned mappings).
    static void ReadParamMapping(XmlNode* inParamElement, ParamDescriptor& ioDescriptor,
                                 const ContentConstants& inConstants);

    ContentConstants& GetConstants() { return mConstants; }
    const ContentConstants& GetConstants() const { return mConstants; }
    const std::string& GetMainProcessorInstanceName() const { return mMainProcessorInstanceName; }
    uint32_t GetInstrumentIndex() const { return mInstrumentIndex; }

protected:
    int ReadContent(void* inArgument) override;

    uint32_t mInstrumentIndex;
    std::vector<std::string> mControllerNames;
    ContentConstants mConstants;
    XmlNode* mRootNode = nullptr;
    std::string mHostName;
    std::string mMainProcessorInstanceName;
};

} // namespace Norvane::WrapperLib
