#pragma once

#include "MultiThreadLoader.h"
#include "NorvaneProcessor/ContentConstants.h"
#include "math/mapping/Mapping.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

class ParamDescriptor;
class InstrumentParamDesc;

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

    // ---- Loading ----

    // The argument of the base's Load is the host application's name as a zero-terminated text,
    // or null.
    using Norvane::MultiThreadLoader::Load;
    // Loads the file once per process (see MultiThreadLoader::Load) with the host application's
    // name: 0 read now, 1 read before, 3 failed (now or before).
    int Load(const std::string& inPath, const std::string& inHostName);

    // ---- Parameters ----

    // The state of the passes over the "vst" and "internal" lists of one instrument: every
    // parameter read or added by the loader enters the instrument's tables through it.
    class ParametersParsingHelper
    {
    public:
        ParametersParsingHelper(InstrumentParamDesc* inParamDesc, bool inIsVst, bool inIsOwnInstrument);
        virtual ~ParametersParsingHelper();

        // Called for every parameter read from the file just before it is added; does nothing here.
        virtual void OnParamDescriptorRead(ParamDescriptor& ioDescriptor, XmlNode* inElement);

        // Checks the name (unique across both lists) and, in the VST list, that automatable
        // parameters come first; then appends the descriptor to the current list and records its
        // identifier under its name. Throws CException on a refusal.
        void AddParamDescriptor(ParamDescriptor&& inDescriptor);
        // The copy form, used for the parameters the loader adds itself; the first one added with
        // inIsMidiHelper sets the instrument's first MIDI-CC helper index.
        void AddParamDescriptor(const ParamDescriptor& inDescriptor, bool inIsMidiHelper);

        // Whether the identifier (an entry of the instrument's name map) was given by this helper:
        // names are unique among those, and a name given before this helper was made may come again.
        bool IsOwnParamId(uint32_t inId) const;
        // The number of parameters added so far.
        size_t GetNbParamsAdded() const;

        InstrumentParamDesc* mParamDesc;
        BlockParamCounts mBlockParamCounts;
        bool mIsVst;
        bool mIsOwnInstrument;
        bool mAllAutomatable = true;
        std::string mMainProcessorInstanceName;

    private:
        void Add(ParamDescriptor&& ioDescriptor, bool inIsMidiHelper);

        // The sizes of the instrument's lists when the helper was made.
        size_t mFirstOwnVstIndex;
        size_t mFirstOwnInternalIndex;
    };

    // A new parsing state for the instrument's lists, owned by the caller. A derived loader may
    // supply a derived helper.
    virtual ParametersParsingHelper* CreateParametersParsingHelper(InstrumentParamDesc* inParamDesc, bool inIsVst,
                                                                   bool inIsOwnInstrument);

    // Reads one "param" node into a descriptor. The prefixes and the two switches come from the
    // enclosing blocks (empty, true and false outside blocks); inDefaultInstance is the engine
    // instance of parameters that name none. Throws CException on every rule the node breaks.
    static ParamDescriptor ReadParamDescriptor(XmlNode* inNode, const ContentConstants& inConstants, bool inIsVst,
                                               const std::string& inHostName, const std::string& inNamePrefix,
                                               const std::string& inDisplayNamePrefix,
                                               const std::string& inProcessorNamePrefix, bool inUnderscore,
                                               bool inNoProcessorPrefix, const std::string& inDefaultInstance);

    // A later repetition of a block's "param" node, from the descriptor read for the block's first
    // repetition: the same descriptor ReadParamDescriptor reads with these prefixes (and the same
    // error), for a node that CanDeriveRepetitions accepts.
    static ParamDescriptor DeriveRepetition(const ParamDescriptor& inFirst, XmlNode* inNode,
                                            const std::string& inNamePrefix, const std::string& inDisplayNamePrefix,
                                            const std::string& inProcessorNamePrefix, bool inUnderscore,
                                            bool inNoProcessorPrefix);
    // Whether reading the node again for every repetition would do nothing DeriveRepetition skips.
    static bool CanDeriveRepetitions(const XmlNode* inNode);

    // The index an element's "paramid" claims: inPrevious + 1 when absent or "next", else inBase
    // plus the leading decimal number of the text (0 when there is none).
    static int64_t ReadParamId(const XmlNode* inElement, int32_t inPrevious, int32_t inBase);
    // inPrevious + 1 when the claim is that; otherwise throws "Duplicate param id" or
    // "Missing param id" naming inContext.
    static int32_t CheckParamId(const XmlNode* inElement, const std::string& inContext, int32_t inPrevious,
                                int32_t inBase);

    // The "vst" and "internal" passes, then the reserved parameters.
    void ReadParameterNodes();
    // Counts the node's parameters, reserves the list and reads the node's children into it.
    void ReadParamListNode(XmlNode* inNode, const ContentConstants& inConstants, ParametersParsingHelper& ioHelper);
    // Reads the children of a "vst" or "internal" node, a block repetition or an included file's
    // root: parameters, blocks (repeated, with composed names) and included files.
    void ReadAndInsertParamsTags(XmlNode* inNode, const ContentConstants& inConstants,
                                 ParametersParsingHelper& ioHelper, int32_t inPreviousIndex,
                                 const std::string& inBlockNodeName, const std::string& inDisplayPrefix,
                                 const std::string& inProcessorPrefix, bool inUnderscore, bool inNoProcessorPrefix);
    // The descriptors of the "param" children of a block's first repetition, which its other
    // repetitions are derived from.
    struct RepetitionPrototypes;
    void ReadParamsTags(XmlNode* inNode, const ContentConstants& inConstants, ParametersParsingHelper& ioHelper,
                        int32_t inPreviousIndex, const std::string& inBlockNodeName,
                        const std::string& inDisplayPrefix, const std::string& inProcessorPrefix, bool inUnderscore,
                        bool inNoProcessorPrefix, RepetitionPrototypes* ioPrototypes);
    // Reads the parameters of the file an "xmlfile_parameters" element names in its place, without
    // block prefixes; a file that cannot be found is skipped, an include cycle is refused.
    void ReadIncludedParameters(XmlNode* inElement, const ContentConstants& inConstants,
                                ParametersParsingHelper& ioHelper, int32_t inPreviousIndex);

    // ---- Reserved and mandatory parameters ----

    // Appended after the file's parameters: to the VST list (the MIDI-CC helpers come on top for
    // the own instrument) and to the internal list.
    static constexpr size_t kNbReservedVstParams = 17;
    static constexpr size_t kNbReservedInternalParams = 46;

    // The 17 reserved VST parameters and, for the own instrument, the 2,080 MIDI-CC helpers.
    void InitVstReservedParams(ParametersParsingHelper& ioHelper, bool inIsOwnInstrument);
    static void CreateProgramChangeDescriptor(ParamDescriptor& outDescriptor);
    // The 46 reserved internal parameters; throws "No main processor !" without a main instance.
    void InitInternalReservedParams(ParametersParsingHelper& ioHelper);
    // Checks the six internal parameters every file must start its "internal" list with and the
    // keyboard families; completes the flags the rest of the system relies on.
    bool CheckInternalNorvaneMandatoryParameterDescriptors();
    bool CheckInternalMandatoryParam(const std::string& inExpectedName, uint32_t inId);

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
    // Included files whose walk is running (outermost first), to refuse include cycles.
    std::vector<std::string> mOpenIncludes;
    // Included files whose walk added no parameter.
    std::set<std::string> mIncludesWithoutParameters;
    // Whether a block's repetitions after the first are derived from the first's descriptors
    // (see DeriveRepetition) rather than read in full; both give the same descriptors.
    bool mDeriveRepetitions = true;
};

} // namespace Norvane::WrapperLib
