/*
 * Turns a samples element into a manager that reads and writes audio-sample records through the
 * controller. Create first collects parameter names from the XML, then resolves them to ids, and
 * only then builds the object and fills in its extension and ignore lists. From there on the
 * sample ids decide which parameters GetAudioSample and UpdateSample will touch. GetConfiguration
 * goes the other way and turns the stored ids back into names through the controller's
 * descriptors.
 */
#include "actions/SamplesManager.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "VST3/BaseController.h"
#include "actions/SamplePaths.h"

#include <utility>

namespace Norvane::WrapperLib {

namespace {

// An absent attribute and an empty one both give an empty string; only outFound tells them apart.
// The text is copied by its stored size because rapidxml can be told not to end its strings with a
// zero.
std::string AttributeText(const rapidxml::xml_node<char>* inNode, const char* inName, bool& outFound)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    outFound = attribute != nullptr;
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// Pieces between ';' as written; a trailing separator adds nothing.
void AppendList(const std::string& inText, std::vector<std::string>& ioList)
{
    size_t start = 0;
    while (start < inText.size())
    {
        // Empty pieces in the middle are kept: "a;;b;" gives "a", "" and "b", then start becomes
        // 5, the size of the text, and the loop ends.
        const size_t end = inText.find(';', start);
        if (end == std::string::npos)
        {
            ioList.push_back(inText.substr(start));
            return;
        }
        ioList.push_back(inText.substr(start, end - start));
        start = end + 1;
    }
}

// Ids come back in the order of the names, duplicates included, so lists that match by index
// before the call still match after it.
std::vector<uint32_t> ResolveAll(const std::vector<std::string>& inNames, const IParamAction::NameResolver& inResolver)
{
    std::vector<uint32_t> ids;
    for (const std::string& name : inNames)
    {
        const uint32_t id = inResolver(name);
        // 0xFFFFFFFF is the resolver's answer for a name it does not know; it must not get into
        // the list as if it were an id.
        if (id == 0xFFFFFFFFu)
            NTHROW("[SAMPLES MANAGER] unknown parameter " + name);
        ids.push_back(id);
    }
    return ids;
}

} // namespace

void GetAllParametersAndExtensions(rapidxml::xml_node<char>* inNode, SamplesManagerConfiguration& outConfiguration,
                                   std::vector<std::string>& outExtensions, const std::string& /*inInstrumentName*/)
{
    bool found = false;
    // Both lists are optional, so found is not looked at here.
    AppendList(AttributeText(inNode, "ignore-export-ext", found), outConfiguration.mIgnoreExportExtensions);
    AppendList(AttributeText(inNode, "ignore-export-folders", found), outConfiguration.mIgnoreExportFolders);
    for (rapidxml::xml_node<char>* child = inNode->first_node(); child; child = child->next_sibling())
    {
        // Comments and text between the tags are nodes too; without this check they would end in
        // the unknown-tag error.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == "indexer")
        {
            const std::string param = AttributeText(child, "param", found);
            // found has to be checked before the extension is read below, since that call
            // overwrites it.
            if (!found)
                NTHROW("[SAMPLES MANAGER] missing param id for indexer " + name);
            outConfiguration.mIndexerParamNames.push_back(param);
            AppendList(AttributeText(child, "extension", found), outExtensions);
        }
        else if (name == "sample")
        {
            // The second attribute needs a flag of its own: sharing found would hide a missing
            // "param" behind a present "processor_param".
            bool hasProcessor = false;
            const std::string param = AttributeText(child, "param", found);
            const std::string processor = AttributeText(child, "processor_param", hasProcessor);
            if (!found || !hasProcessor)
                NTHROW("[SAMPLES MANAGER] missing param id for sample and/or processor path " + name);
            // Both names are added together, so index i in one list belongs to index i in the
            // other.
            outConfiguration.mSampleParamNames.push_back(param);
            outConfiguration.mProcessorParamNames.push_back(processor);
        }
        else
        {
            NTHROW("[SAMPLES MANAGER] unknown tag name " + name);
        }
    }
}

SamplesManager* SamplesManager::Create(XmlNode* inElement, const NameResolver& inResolver,
                                       BaseController* inController, uint32_t inInstrumentIndex)
{
    if (!inElement)
        NTHROW("No samplesmanager node.");
    const std::string instrumentName = InstrumentIds::GetInstrumentName(inInstrumentIndex);
    const std::string samplesFolder = GetSamplesFolderPath(instrumentName);
    SamplesManagerConfiguration configuration;
    std::vector<std::string> extensions;
    GetAllParametersAndExtensions(inElement, configuration, extensions, instrumentName);

    // An unknown name throws while these arguments are evaluated, before a manager exists. Their
    // order of evaluation is not fixed, so with several unknown names it is open which one the
    // error reports.
    auto* manager = new SamplesManager(ResolveAll(configuration.mIndexerParamNames, inResolver),
                                       ResolveAll(configuration.mSampleParamNames, inResolver),
                                       ResolveAll(configuration.mProcessorParamNames, inResolver), samplesFolder,
                                       inController);
    // The default applies only when no indexer gave an extension; a single ".aif" replaces ".wav"
    // instead of joining it.
    if (extensions.empty())
        extensions.push_back(".wav");
    manager->mExtensions.insert(manager->mExtensions.end(), extensions.begin(), extensions.end());
    manager->mIgnoreExportExtensions = std::move(configuration.mIgnoreExportExtensions);
    manager->mIgnoreExportFolders = std::move(configuration.mIgnoreExportFolders);
    return manager;
}

SamplesManager::SamplesManager(std::vector<uint32_t> inIndexerParamIds, std::vector<uint32_t> inSampleParamIds,
                               std::vector<uint32_t> inProcessorParamIds, std::string inSamplesFolder,
                               BaseController* inController)
    : IParamAction(inController)
    , mIndexerParamIds(std::move(inIndexerParamIds))
    , mSampleParamIds(std::move(inSampleParamIds))
    , mProcessorParamIds(std::move(inProcessorParamIds))
    , mSamplesFolder(std::move(inSamplesFolder))
{
}

SamplesManager::~SamplesManager() = default;

Norvane::JuceNorvaneLib::ISamplesManager::AudioSample SamplesManager::GetAudioSample(uint32_t inParamId)
{
    // Only ids declared as samples are read, so another parameter's data is never taken for an
    // audio-sample record.
    for (uint32_t id : mSampleParamIds)
    {
        if (id != inParamId)
            continue;
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(inParamId, size, data);
        // data starts as null, so a parameter for which the controller supplies no data gives the
        // default record.
        return data ? AudioSample(data, size) : AudioSample();
    }
    return AudioSample();
}

// For a parameter that is not a sample, outFullPath keeps its old content. Otherwise it is set
// whether or not inSave is set, so a caller can ask for the path without storing anything.
int SamplesManager::UpdateSample(const AudioSample& inSample, uint32_t inParamId, bool inSave, std::string& outFullPath)
{
    bool isSample = false;
    for (uint32_t id : mSampleParamIds)
        isSample = isSample || id == inParamId;
    if (!isSample)
        return 1;
    // The path is taken by its length field, not up to a terminating zero.
    outFullPath.assign(inSample.mPath, static_cast<size_t>(inSample.mPathLength));
    if (inSave)
    {
        // The bytes need a named variable: SetInternalValue gets a pointer into them, which must
        // stay valid during the call.
        const std::string bytes = Norvane::JuceNorvaneLib::SerializeAudioSample(inSample);
        mController->SetInternalValue(inParamId, static_cast<uint32_t>(bytes.size()), bytes.data(), mOriginId);
    }
    return 0;
}

SamplesManagerConfiguration SamplesManager::GetConfiguration() const
{
    SamplesManagerConfiguration configuration;
    const InstrumentParamDescProxy& proxy = mController->GetDescProxy();
    for (uint32_t id : mIndexerParamIds)
        configuration.mIndexerParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    for (uint32_t id : mSampleParamIds)
        configuration.mSampleParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    for (uint32_t id : mProcessorParamIds)
        configuration.mProcessorParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    configuration.mIgnoreExportExtensions = mIgnoreExportExtensions;
    configuration.mIgnoreExportFolders = mIgnoreExportFolders;
    // The folder comes from the member set at construction; the configuration that Create reads
    // from the XML never has it filled in.
    configuration.mSamplesFolder = mSamplesFolder;
    return configuration;
}

void SamplesManager::ParamChangedNotification(uint32_t /*inParamId*/, const ParamValue* /*inValue*/, uint32_t /*inOrigin*/)
{
}

} // namespace Norvane::WrapperLib
