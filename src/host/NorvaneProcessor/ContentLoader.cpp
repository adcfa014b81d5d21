/*
 * Reads an instrument's XML parameter file into the shared descriptor tables. Load hands the path
 * and the host name to the base loader, and ReadContent does the parsing: version, processors,
 * constants, item lists, then parameters, with mRootNode pointing into the document meanwhile.
 * Processors go into the ProcessorDescriptors singleton, while the version goes into this
 * instrument's entry of InstrumentParamDescArray. ReadContent returns 0 on success and 3 for an
 * empty path or a failed final check; several content errors throw CException instead.
 */
#include "NorvaneProcessor/ContentLoader.h"

#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/LoaderTools.h"

#include "CException.h"
#include "CLog.h"
#include "xml_tools.h"

#include <memory>

namespace Norvane::WrapperLib {

using namespace LoaderTools;

namespace {
// Engine libraries are shared objects: "libpath64" "/" "libname" ".so".
constexpr const char* kEngineLibrarySeparator = "/";
constexpr const char* kEngineLibraryExtension = ".so";

const char* const kCategory = "description";
// Each part of a parameter file's version is stored in a byte and must not exceed this.
constexpr int kMaxVersionPart = 127;
} // namespace

ContentLoader::ContentLoader(uint32_t inInstrumentIndex, std::vector<std::string> inControllerNames)
    : mInstrumentIndex(inInstrumentIndex)
    , mControllerNames(std::move(inControllerNames))
{
}

ContentLoader::~ContentLoader() = default;

int ContentLoader::Load(const std::string& inPath, const std::string& inHostName)
{
    // The qualifier matters: this class's own Load would also accept a char*, through the
    // conversion to std::string, and could be picked again. The cast only fits the parameter type,
    // as ReadContent reads the text as const.
    return Norvane::MultiThreadLoader::Load(inPath, const_cast<char*>(inHostName.c_str()));
}

int ContentLoader::ReadContent(void* inArgument)
{
    // The argument is the host application's name as a zero-terminated text, or null.
    mHostName = inArgument ? static_cast<const char*>(inArgument) : "";

    InstrumentParamDescArray* array = InstrumentParamDescArray::GetInstance();
    // Grows the array only when needed: index 2 with one entry present resizes it to 3. This comes
    // before the path check, so the entry exists even when there is no file to read.
    if (array->GetSize() <= mInstrumentIndex)
        array->Resize(static_cast<size_t>(mInstrumentIndex) + 1);

    if (mPath.empty())
    {
        NLOG(kCategory, kLogNotice, "[XML] File not initialized, unlock and exit.");
        return 3;
    }
    NLOG(kCategory, kLogNotice, "Parsing processor contents file ", mPath);

    // The document lives for this call only; mRootNode points into it.
    auto document = std::make_unique<xml_tools::Document>();
    // rapidxml nodes point into the text they were parsed from, so this buffer has to live as long
    // as the nodes are used.
    std::string buffer;
    struct RootReset
    {
        XmlNode*& mRoot;
        // Also clears mRootNode when a step below throws. Being declared after the document, it
        // runs before the document is destroyed.
        ~RootReset() { mRoot = nullptr; }
    } rootReset{mRootNode};

    // A failed load and a document without "rootnode" are not told apart here; both are left to
    // the check that follows.
    if (xml_tools::LoadFile(mPath, document.get(), buffer, false))
        mRootNode = document->first_node("rootnode");
    xml_tools::CheckRequiredNode(mRootNode, NLOG_FILE, __LINE__, "rootnode");
    CheckAttributeSizes(mRootNode, mPath);

    int major = 0;
    int minor = 0;
    int bugfix = 0;
    xml_tools::GetVersionAttribute(mRootNode, major, minor, bugfix);
    const char* const versionLocation = "Norvane::WrapperLib::ContentLoader::ReadContent";
    // 127 itself passes and 128 throws. All three parts are checked before one is stored, so a
    // rejected version leaves the entry's old one in place.
    if (major > kMaxVersionPart)
        throw CException("Version major should be inferior to 127", versionLocation, __LINE__);
    if (minor > kMaxVersionPart)
        throw CException("Version minor should be inferior to 127", versionLocation, __LINE__);
    if (bugfix > kMaxVersionPart)
        throw CException("Version bugfix should be inferior to 127", versionLocation, __LINE__);

    InstrumentParamDesc& instrument = array->GetEntry(mInstrumentIndex);
    instrument.mVersion.mMajor = static_cast<uint8_t>(major);
    instrument.mVersion.mMinor = static_cast<uint8_t>(minor);
    instrument.mVersion.mBugfix = static_cast<uint8_t>(bugfix);
    instrument.mInstrumentVersionGenerated = OptionalValue(mRootNode, "instrument_version_generated");

    ReadProcessors(mRootNode);

    // Has to come before ReadItemLists, which is given mConstants.
    if (!ParseConstants(mRootNode))
        throw CException("[Param XML] Couldn't parse constants node.", NLOG_FILE, __LINE__);

    ReadItemLists(mRootNode, mConstants);
    ReadParameterNodes();

    // No node may be used from here on, including the mNode pointers of the item lists, since the
    // document goes next.
    mRootNode = nullptr;
    document.reset();

    NLOG(kCategory, kLogInfo, "[XML] Check Internal Params Mandatory.");
    if (!CheckInternalNorvaneMandatoryParameterDescriptors())
    {
        NLOG(kCategory, kLogNotice, "[XML] CheckInternalNorvaneMandatoryParameterDescriptors failed, exit.", mPath);
        return 3;
    }
    return 0;
}

void ContentLoader::ReadProcessorDescriptor(XmlNode* inNode, bool inIsMainDefault)
{
    const std::string instance = RequiredValue(inNode, "instance", "", __FILE__, __LINE__);
    const std::string libName = RequiredValue(inNode, "libname", "", __FILE__, __LINE__);
    RequiredValue(inNode, "libpath", "", __FILE__, __LINE__); // required, but its value is not used
    const std::string libPath64 = RequiredValue(inNode, "libpath64", "", __FILE__, __LINE__);

    // For example, libpath64 "/opt/engine" and libname "synth" give "/opt/engine/synth.so".
    const std::string libraryPath = libPath64 + kEngineLibrarySeparator + libName + kEngineLibraryExtension;

    // An explicit is_main overrides the default either way, so even a lone processor can be marked
    // as not main.
    bool isMain = inIsMainDefault;
    if (const XmlAttribute* attribute = FindAttribute(inNode, "is_main"))
        isMain = xml_tools::GetBoolAttribute(attribute, instance);

    ProcessorDescriptors* descriptors = ProcessorDescriptors::GetInstance();
    // A repeated instance name ends the loading, whereas a failed Add below is only logged.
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
    // True for exactly one processor element; with none, both pointers are null and this is false.
    const bool single = first != nullptr && first == last;

    // Only the first instrument registers processors. The table is shared, so a second instrument
    // listing the same names would run into the duplicate check.
    if (mInstrumentIndex == 0)
        for (XmlNode* node = first; node; node = node->next_sibling("processor"))
            ReadProcessorDescriptor(node, single);

    // A lone processor gives the main name straight from the file, whatever its is_main says and
    // for any instrument index.
    if (single)
    {
        mMainProcessorInstanceName = OptionalValue(first, "instance");
        return;
    }
    // With no processor or several, the name comes from the shared table. An empty one is logged
    // and still stored, and loading continues.
    const ProcessorDescriptor& main = ProcessorDescriptors::GetInstance()->GetMainDescriptor();
    if (main.mProcessorInstanceName.empty())
        NLOG("description", kLogError, "ProcessorDescriptors: main processor not found.");
    mMainProcessorInstanceName = main.mProcessorInstanceName;
}

} // namespace Norvane::WrapperLib
