#pragma once

#include "actions/IParamAction.h"
#include "actions/ISamplesManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {

// The samples set-up of an instrument by parameter names, as its actions file declares it.
struct SamplesManagerConfiguration
{
    std::vector<std::string> mIndexerParamNames;
    std::vector<std::string> mSampleParamNames;
    std::vector<std::string> mProcessorParamNames;
    std::vector<std::string> mIgnoreExportExtensions;
    std::vector<std::string> mIgnoreExportFolders;
    std::string mSamplesFolder;
};

// Reads a "samplesmanager" element by names: "indexer" children (attributes "param" and
// "extension"), "sample" children ("param" and "processor_param") and the element's
// "ignore-export-ext" and "ignore-export-folders" lists (split at ';'). Throws CException for an
// unknown child and for a missing required attribute. The extensions are appended to outExtensions.
void GetAllParametersAndExtensions(rapidxml::xml_node<char>* inNode, SamplesManagerConfiguration& outConfiguration,
                                   std::vector<std::string>& outExtensions, const std::string& inInstrumentName);

// The samples manager of an instrument slot: which internal parameters hold audio-sample records
// and which hold the paths the engine loads. The records are handed on as they are; finding and
// checking the files on disk comes later.
class SamplesManager : public Norvane::JuceNorvaneLib::ISamplesManager, public IParamAction
{
public:
    // A new manager for the element, owned by the caller. Throws CException "No samplesmanager
    // node." for a null element, and for names the slot does not have.
    static SamplesManager* Create(XmlNode* inElement, const NameResolver& inResolver, BaseController* inController,
                                  uint32_t inInstrumentIndex);

    SamplesManager(std::vector<uint32_t> inIndexerParamIds, std::vector<uint32_t> inSampleParamIds,
                   std::vector<uint32_t> inProcessorParamIds, std::string inSamplesFolder,
                   BaseController* inController);
    ~SamplesManager() override;

    const std::vector<uint32_t>& GetSampleParamIds() const { return mSampleParamIds; }
    const std::vector<std::string>& GetExtensions() const { return mExtensions; }
    const std::string& GetSamplesFolder() const { return mSamplesFolder; }

    // The record a sample parameter holds; the default record for any other parameter.
    AudioSample GetAudioSample(uint32_t inParamId);
    // Stores the record in the sample parameter when inSave is set. 1 when the parameter is not a
    // sample parameter, else 0.
    int UpdateSample(const AudioSample& inSample, uint32_t inParamId, bool inSave, std::string& outFullPath);

    SamplesManagerConfiguration GetConfiguration() const;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;

private:
    std::vector<uint32_t> mIndexerParamIds;
    std::vector<uint32_t> mSampleParamIds;
    std::vector<uint32_t> mProcessorParamIds;
    std::vector<std::string> mExtensions;
    std::vector<std::string> mIgnoreExportExtensions;
    std::vector<std::string> mIgnoreExportFolders;
    std::string mSamplesFolder;
    uint32_t mOriginId = 2;
};

} // namespace Norvane::WrapperLib
