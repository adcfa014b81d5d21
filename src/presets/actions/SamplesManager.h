#pragma once

#include "actions/IParamAction.h"
#include "actions/FilePathIndexer.h"
#include "actions/ISamplesManager.h"
#include "Preset/IPresetManager.h"

#include <cstdint>
#include <memory>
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

// The samples manager of an instrument slot: connects the sample parameters (records stored in
// presets, relative to a root folder of an indexer parameter) with the processor parameters that
// hold the full paths the engine loads, in both directions, and tells its listeners the status of
// every sample. Entry 0 of indexer 0 is always this machine's factory samples folder, so that a
// record made on another machine resolves here.
//
// Threads: everything runs on the controller's message thread (the file-system work included);
// the controller hands what reaches it on other threads over to the message thread first.
class SamplesManager : public Norvane::JuceNorvaneLib::ISamplesManager,
                       public Norvane::JuceNorvaneLib::IPresetManager::IListener,
                       public IParamAction
{
public:
    // A new manager for the element, owned by the caller. Throws CException "No samplesmanager
    // node." for a null element, and for names the slot does not have.
    static SamplesManager* Create(XmlNode* inElement, const NameResolver& inResolver, IParamActionHost* inController,
                                  uint32_t inInstrumentIndex);

    // Registers with the controller's preset manager and the sample and processor parameters and
    // loads the indexers from their parameters. inExtensions are the accepted extensions (as
    // GetExtensions gives them); Create passes ".wav" when the element names none. Throws
    // CException without a controller, a preset manager or an indexer.
    SamplesManager(std::vector<uint32_t> inIndexerParamIds, std::vector<uint32_t> inSampleParamIds,
                   std::vector<uint32_t> inProcessorParamIds, std::string inSamplesFolder,
                   IParamActionHost* inController, std::vector<std::string> inExtensions = {});
    ~SamplesManager() override;

    // ---- ISamplesManager ----

    // False (out index -1) for a path longer than 258 characters or an indexer with 16 used
    // entries, whatever its capacity; an entry holding the same folder with the same parent is
    // reused.
    bool AddPath(int32_t inIndexerId, const std::string& inPath, int32_t& outIndex, int32_t inParentIndex) override;
    // Matches the path against the folders of indexer 0; false without a match (index -1, the
    // rest is the whole path).
    bool SplitPath(const std::string& inPath, std::string& outRoot, std::string& outRest, int32_t& outIndex) override;
    // A SampleStatus; outFullPath is the path that was checked.
    int ResolveSample(const AudioSample& inSample, std::string& outFullPath) override;
    // The same, a path the file system refuses to look at (no permission, a loop of links: what
    // ResolveSample throws for) answered as a missing file, and logged.
    int ResolveSampleOrMissing(const AudioSample& inSample, std::string& outFullPath);
    bool ReplacePath(int32_t inIndexerId, int32_t inIndex, const std::string& inPath, int32_t inParentIndex) override;
    // Resolves the record, stores its indexers and hands the full path to the sample's processor
    // parameter (emptied when the record does not resolve); with inSave the record goes into the
    // sample parameter too.
    int UpdateSample(const AudioSample& inSample, uint32_t inParamId, bool inSave, std::string& outFullPath) override;
    // The record of a chosen file, relative to the deepest root folder that holds it (or the whole
    // path); with inSendToProcessor the path as given goes to the processor parameter.
    int SetSampleFromPath(const std::string& inPath, uint32_t inParamId, bool inSendToProcessor) override;
    // kSampleOk, or kSamplePathTooLong (and an empty value) for 260 characters or more.
    int SetProcessorPath(const std::string& inPath, uint32_t inParamId) override;
    std::string GetSamplesFolder() const override { return mSamplesFolder; }
    // The record a sample parameter holds; the default record for any other parameter.
    AudioSample GetAudioSample(uint32_t inParamId) override;
    const std::vector<uint32_t>& GetSampleParamIds() const override { return mSampleParamIds; }
    const std::vector<std::string>& GetExtensions() const override { return mExtensions; }

    SamplesManagerConfiguration GetConfiguration() const;

    // ---- Notifications ----

    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
    // After a preset change: the indexers are read again from their parameters, entry 0 of
    // indexer 0 is pinned to this machine's samples folder and every sample is resolved again.
    void ReloadFromParameters();
    void OnPresetListChanged() override {}
    void OnPresetChanged() override { ReloadFromParameters(); }

    // The indexer with the id; null when there is none.
    const FilePathIndexer* GetIndexer(int32_t inIndexerId) const;

    // Called at the start of every operation that may touch the file system, on the thread that
    // runs it (tests watch the threads with it); null: nothing is called.
    using FileSystemProbe = void (*)();
    static void SetFileSystemProbe(FileSystemProbe inProbe);

private:
    FilePathIndexer* FindIndexer(int32_t inIndexerId) const;
    int PositionOf(const std::vector<uint32_t>& inIds, uint32_t inParamId) const;
    // The folder of an entry, following the parent links.
    int RebuildPath(const FilePathIndexer& inIndexer, int32_t inIndex, std::string& outFolder) const;
    bool MatchPath(const FilePathIndexer& inIndexer, const std::string& inCanonicalPath, std::string& outRoot,
                   std::string& outRest, int32_t& outIndex) const;
    AudioSample LocateSample(const std::string& inPath) const;
    bool PublishIndexer(int32_t inIndexerId);
    // Every write of the manager: raised busy flag, the manager's origin unless told otherwise.
    void Write(uint32_t inParamId, const void* inData, uint32_t inSize);
    void Write(uint32_t inParamId, const void* inData, uint32_t inSize, uint32_t inOrigin);
    void WritePathWithZero(uint32_t inParamId, const std::string& inPath, uint32_t inOrigin);
    uint32_t WriteOrigin() const;
    void TellListeners(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath);
    void ProcessorPathChanged(size_t inPosition, const ParamValue* inValue);
    // ioStored: the indexers already read from the indexer parameters, one per parameter (taken
    // over); null: read them here.
    void ReloadFromParameters(std::vector<std::unique_ptr<FilePathIndexer>>* ioStored);

    uint32_t mOriginId = 2;
    std::vector<std::unique_ptr<FilePathIndexer>> mIndexers;
    std::vector<uint32_t> mIndexerParamIds;
    std::vector<uint32_t> mSampleParamIds;
    std::vector<uint32_t> mProcessorParamIds;
    std::vector<std::string> mExtensions;
    std::vector<std::string> mIgnoreExportExtensions;
    std::vector<std::string> mIgnoreExportFolders;
    std::string mSamplesFolder;
    bool mBusy = false;
    // Set while the manager follows a change that a load, the host's state or the audio component made.
    bool mFollowingLoad = false;
    // The preset manager registered with; unregistered only while the controller still holds it.
    Norvane::JuceNorvaneLib::IPresetManager* mPresetManager = nullptr;
};

} // namespace Norvane::WrapperLib
