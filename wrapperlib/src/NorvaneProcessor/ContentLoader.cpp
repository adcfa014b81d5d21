#include "NorvaneProcessor/ContentLoader.h"

#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/LoaderTools.h"

#include "CException.h"
#include "CLog.h"
#include "xml_tools.h"

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {
// Engine libraries are shared objects: "libpath64" "/" "libname" ".so".
constexpr const char* kEngineLibrarySeparator = "/";
constexpr const char* kEngineLibraryExtension = ".so";
} // namespace

ContentLoader::ContentLoader(uint32_t inInstrumentIndex, std::vector<std::string> inControllerNames)
    : mInstrumentIndex(inInstrumentIndex)
    , mControllerNames(std::move(inControllerNames))
{
}

ContentLoader::~ContentLoader() = default;

int ContentLoader::ReadContent(void* /*inArgument*/)
{
    // The passes over the whole parameter file come with the content loading; until then a load
    // reads nothing and reports failure.
    return 3;
}

void ContentLoader::ReadProcessorDescriptor(XmlNode* inNode, bool inIsMainDefault)
{
    const std::string instance = RequiredValue(inNode, "instance", "", NLOG_FILE, __LINE__);
    const std::string libName = RequiredValue(inNode, "libname", "", NLOG_FILE, __LINE__);
    RequiredValue(inNode, "libpath", "", NLOG_FILE, __LINE__); // required, but its value is not used
    const std::string libPath64 = RequiredValue(inNode, "libpath64", "", NLOG_FILE, __LINE__);

    const std::string libraryPath = libPath64 + kEngineLibrarySeparator + libName + kEngineLibraryExtension;

    bool isMain = inIsMainDefault;
    if (const XmlAttribute* attribute = FindAttribute(inNode, "is_main"))
        isMain = xml_tools::GetBoolAttribute(attribute, instance);

    ProcessorDescriptors* descriptors = ProcessorDescriptors::GetInstance();
    if (descriptors->Contains(instance))
        throw CException("Duplicate processor name " + instance, NLOG_FILE, __LINE__);

    if (!descriptors->Add(libraryPath, instance, isMain))
        NLOG("description", kLogError, "processor descriptor could not be added",
             CLogWatchItem<std::string>{"instance_name", instance});

    NLOG("description", kLogInfo, "Processor : id=", instance, ", name=", libraryPath);
}

void ContentLoader::ReadProcessors(XmlNode* inRootNode)
{
    XmlNode* first = inRootNode->first_node("processor");
    // last_node reads an unset pointer on an element without children: ask only when there is one.
    XmlNode* last = first ? inRootNode->last_node("processor") : nullptr;
    const bool single = first != nullptr && first == last;

    if (mInstrumentIndex == 0)
        for (XmlNode* node = first; node; node = node->next_sibling("processor"))
            ReadProcessorDescriptor(node, single);

    if (single)
    {
        mMainProcessorInstanceName = OptionalValue(first, "instance");
        return;
    }
    const ProcessorDescriptor& main = ProcessorDescriptors::GetInstance()->GetMainDescriptor();
    if (main.mProcessorInstanceName.empty())
        NLOG("description", kLogError, "ProcessorDescriptors: main processor not found.");
    mMainProcessorInstanceName = main.mProcessorInstanceName;
}

} // namespace Norvane::WrapperLib
