/*
 * Keeps three groups of parameters in step: folder tables (indexers), sample records that name a
 * file relative to an entry in such a table, and processor parameters that hold the full path. A
 * changed sample record is resolved through the tables into a full path for its processor
 * parameter, and a changed processor path is matched against the tables to make a new sample
 * record. Sample and processor parameters are paired by their position in two lists, and an
 * indexer's position picks the parameter it is saved to. The tables must be in place before a
 * sample is resolved, so a reload rebuilds them all first. The flag mBusy makes the class ignore
 * notifications that its own writes raise, and mFollowingLoad chooses the origin those writes
 * carry.
 */
#include "actions/SamplesManager.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/IParamManager.h"
#include "Params/IParametersModifier.h"
#include "actions/SamplePaths.h"
#include "actions/SamplesManagerLife.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace Norvane::WrapperLib {

namespace {

// outFound tells a missing attribute from an empty one, since both return an empty text. Each call
// overwrites it, so a caller must test it before reusing the same flag.
std::string AttributeText(const rapidxml::xml_node<char>* inNode, const char* inName, bool& outFound)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    outFound = attribute != nullptr;
    return attribute ? std::string(attribute->value(), attribute->value_size()) : std::string();
}

// Pieces between ';' as written; a trailing separator adds nothing.
void AppendList(const std::string& inText, std::vector<std::string>& ioList)
{
    // Empty pieces in the middle are kept: ".wav;;.aif;" appends ".wav", "" and ".aif". After the
    // last ';' start is 11, the size of the text, so the loop ends without a fourth piece.
    size_t start = 0;
    while (start < inText.size())
    {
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

// The result keeps the order and the length of the names. Sample and processor ids are paired by
// position, so an unknown name throws; skipping it would shift every later pair.
std::vector<uint32_t> ResolveAll(const std::vector<std::string>& inNames, const IParamAction::NameResolver& inResolver)
{
    std::vector<uint32_t> ids;
    for (const std::string& name : inNames)
    {
        const uint32_t id = inResolver(name);
        if (id == 0xFFFFFFFFu)
            NTHROW("[SAMPLES MANAGER] unknown parameter " + name);
        ids.push_back(id);
    }
    return ids;
}

// The same value a resolver returns for an unknown name. Write drops anything addressed to it, so
// callers may pass it on without a test of their own.
constexpr uint32_t kNoParam = 0xFFFFFFFFu;
// The longest path AddPath takes, and the longest full path a processor parameter receives from
// a resolved record.
constexpr size_t kMaxAddedPathLength = 258;
constexpr size_t kMaxResolvedPathLength = 255;

// One probe serves all managers, and it is atomic because it may be set while another thread is
// about to call it.
std::atomic<SamplesManager::FileSystemProbe> sFileSystemProbe{nullptr};

void ProbeFileSystem()
{
    // The pointer is loaded once into a local, so the null test and the call see the same value
    // even if the probe is replaced in between.
    if (const SamplesManager::FileSystemProbe probe = sFileSystemProbe.load())
        probe();
}

// The weakly canonical form with "/" separators, the form every comparison of paths uses.
std::string CanonicalText(const std::string& inPath)
{
    return NormalizePathSeparators(MakePathWeaklyCanonical(fs::u8path(inPath)));
}

// Clearing the whole field first leaves no tail of a longer old path and keeps the last byte zero.
// A text that does not fit is cut to the field size less one, without any report.
void CopyIntoEntry(FilePathIndexer::PathNode& ioNode, const std::string& inText, int32_t inParentIndex)
{
    std::memset(ioNode.mPath, 0, sizeof ioNode.mPath);
    std::memcpy(ioNode.mPath, inText.data(), std::min(inText.size(), sizeof ioNode.mPath - 1));
    ioNode.mParentIndex = inParentIndex;
}

// Raises the flag for its life and puts back what it held.
class BusyScope
{
public:
    // The previous value is taken before the flag is changed. In nested scopes the inner one
    // therefore puts back true, and the flag drops only when the outermost scope ends.
    explicit BusyScope(bool& ioFlag, bool inValue = true)
        : mFlag(ioFlag)
        , mPrevious(ioFlag)
    {
        mFlag = inValue;
    }
    ~BusyScope() { mFlag = mPrevious; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& mFlag;
    bool mPrevious;
};

} // namespace

// Fills the name lists in document order. Anything but an "indexer" or "sample" element throws, so
// a misspelt tag stops the set-up instead of being passed over.
void GetAllParametersAndExtensions(rapidxml::xml_node<char>* inNode, SamplesManagerConfiguration& outConfiguration,
                                   std::vector<std::string>& outExtensions, const std::string& /*inInstrumentName*/)
{
    bool found = false;
    AppendList(AttributeText(inNode, "ignore-export-ext", found), outConfiguration.mIgnoreExportExtensions);
    AppendList(AttributeText(inNode, "ignore-export-folders", found), outConfiguration.mIgnoreExportFolders);
    for (rapidxml::xml_node<char>* child = inNode->first_node(); child; child = child->next_sibling())
    {
        // Comments and text between the elements are nodes too; without this test they would end
        // in the unknown-tag error.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == "indexer")
        {
            const std::string param = AttributeText(child, "param", found);
            if (!found)
                NTHROW("[SAMPLES MANAGER] missing param id for indexer " + name);
            outConfiguration.mIndexerParamNames.push_back(param);
            // The attribute is optional, and the extensions of all indexers go into one shared
            // list: a sample is checked against that list, not against those of its own indexer.
            AppendList(AttributeText(child, "extension", found), outExtensions);
        }
        else if (name == "sample")
        {
            // The second lookup needs its own flag, or it would overwrite the result for "param"
            // before both are tested.
            bool hasProcessor = false;
            const std::string param = AttributeText(child, "param", found);
            const std::string processor = AttributeText(child, "processor_param", hasProcessor);
            if (!found || !hasProcessor)
                NTHROW("[SAMPLES MANAGER] missing param id for sample and/or processor path " + name);
            // Both names are added together, so equal positions in the two lists always belong to
            // the same "sample" element.
            outConfiguration.mSampleParamNames.push_back(param);
            outConfiguration.mProcessorParamNames.push_back(processor);
        }
        else
        {
            NTHROW("[SAMPLES MANAGER] unknown tag name " + name);
        }
    }
}

// Reads the configuration, turns names into ids and builds the manager, which is handed back as a
// bare pointer from new. Any failure throws, so the result is never null.
SamplesManager* SamplesManager::Create(XmlNode* inElement, const NameResolver& inResolver,
                                       IParamActionHost* inController, uint32_t inInstrumentIndex)
{
    if (!inElement)
        NTHROW("No samplesmanager node.");
    const std::string instrumentName = InstrumentIds::GetInstrumentName(inInstrumentIndex);
    // This creates the folder when it is missing, which happens even if the configuration read
    // after it turns out to be invalid.
    const std::string samplesFolder = GetSamplesFolderPath(instrumentName);
    SamplesManagerConfiguration configuration;
    std::vector<std::string> extensions;
    GetAllParametersAndExtensions(inElement, configuration, extensions, instrumentName);
    // Without a default, no sample found through an indexer could pass the extension test in
    // ResolveSample.
    if (extensions.empty())
        extensions.push_back(".wav");

    auto* manager = new SamplesManager(ResolveAll(configuration.mIndexerParamNames, inResolver),
                                       ResolveAll(configuration.mSampleParamNames, inResolver),
                                       ResolveAll(configuration.mProcessorParamNames, inResolver), samplesFolder,
                                       inController, std::move(extensions));
    // Set after construction because the constructor does not take them. Nothing that runs during
    // construction reads them; GetConfiguration hands them out later.
    manager->mIgnoreExportExtensions = std::move(configuration.mIgnoreExportExtensions);
    manager->mIgnoreExportFolders = std::move(configuration.mIgnoreExportFolders);
    return manager;
}

// Checks its inputs, registers as a listener, then builds the indexers and brings every sample up
// to date. The samples are left alone while a preset is loading, as the parameter values may not
// be complete yet.
SamplesManager::SamplesManager(std::vector<uint32_t> inIndexerParamIds, std::vector<uint32_t> inSampleParamIds,
                               std::vector<uint32_t> inProcessorParamIds, std::string inSamplesFolder,
                               IParamActionHost* inController, std::vector<std::string> inExtensions)
    : IParamAction(inController)
    , mIndexerParamIds(std::move(inIndexerParamIds))
    , mSampleParamIds(std::move(inSampleParamIds))
    , mProcessorParamIds(std::move(inProcessorParamIds))
    , mExtensions(std::move(inExtensions))
    , mSamplesFolder(std::move(inSamplesFolder))
{
    if (!mController)
        NTHROW("[SamplesManager] Controller not initialized");
    if (!mController->GetActionsPresetManager())
        NTHROW("[SamplesManager] Preset Manager not initialized");
    // Checked before any registration: a manager that is never built leaves nothing behind.
    if (mIndexerParamIds.empty())
        NTHROW("[SAMPLE MGR] Indexer count insufficient");
    // Sample parameters come first, then processor parameters. Collecting the pointers here means
    // that every id is known to exist before the first listener is added.
    std::vector<BaseParameter*> parameters;
    for (const std::vector<uint32_t>* ids : {&mSampleParamIds, &mProcessorParamIds})
        for (uint32_t id : *ids)
        {
            BaseParameter* parameter = mController->GetParameter(id);
            if (!parameter)
                NTHROW("[SamplesManager] no parameter " + std::to_string(id));
            parameters.push_back(parameter);
        }

    mPresetManager = mController->GetActionsPresetManager();
    mPresetManager->AddListener(this);
    // The first registration hands out the manager's own origin; the others need none.
    if (!parameters.empty())
        mOriginId = mController->GetParamManager().RegisterParamListener(parameters.front()->GetId(), this);
    for (size_t i = 1; i < parameters.size(); ++i)
        parameters[i]->AddListener(this);

    // During a preset load the preset manager's change notification reloads.
    Norvane::JuceNorvaneLib::IPresetManager* presets = mController->GetActionsPresetManager();
    if (!presets->IsPresetLoading())
    {
        // The reload below replaces every indexer the start-up set would build, from the same
        // parameter values (nothing writes them in between): when every stored indexer reads
        // cleanly, read each once and reload from those.
        std::vector<std::unique_ptr<FilePathIndexer>> stored;
        stored.reserve(mIndexerParamIds.size());
        // One unreadable value ends the loop and drops the whole set; the start-up path further
        // down then reads the values again.
        bool clean = true;
        for (size_t i = 0; i < mIndexerParamIds.size() && clean; ++i)
        {
            uint32_t size = 0;
            const void* data = nullptr;
            mController->GetParametersModifier().GetInternalValue(mIndexerParamIds[i], size, data);
            if (data && size > 0)
            {
                // The id and capacity are only a starting state for TryRead to fill from the
                // stored bytes.
                stored.push_back(std::make_unique<FilePathIndexer>(-1, FilePathIndexer::kDefaultCapacity));
                clean = FilePathIndexer::TryRead(data, size, *stored.back());
            }
            else
            {
                // The id -1 marks "nothing stored". ReloadFromParameters replaces such an indexer
                // with a new one whose id is its position.
                stored.push_back(std::make_unique<FilePathIndexer>(-1, 0));
            }
        }
        if (clean)
        {
            ReloadFromParameters(&stored);
            ListSamplesManager(this, true);
            return;
        }
    }

    // Start-up set: each indexer is empty and takes its position as id. Only the capacity is taken
    // from a stored value, the entries come with a reload.
    for (size_t i = 0; i < mIndexerParamIds.size(); ++i)
    {
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetParametersModifier().GetInternalValue(mIndexerParamIds[i], size, data);
        int32_t capacity = FilePathIndexer::kDefaultCapacity;
        if (data && size > 0)
            capacity = FilePathIndexer(data, size).mCapacity;
        mIndexers.push_back(std::make_unique<FilePathIndexer>(static_cast<int32_t>(i), capacity));
    }
    int32_t index = -1;
    // The samples folder becomes a root entry (parent -1) of indexer 0, so paths below it can be
    // matched even before a preset load has finished. The returned index is not needed.
    AddPath(0, mSamplesFolder, index, -1);

    if (!presets->IsPresetLoading())
        ReloadFromParameters();
    ListSamplesManager(this, true);
}

// Leaves the list of managers first, then takes back the registrations. Exceptions are swallowed
// because one that escaped a destructor would end the program.
SamplesManager::~SamplesManager()
{
    ListSamplesManager(this, false);
    try
    {
        if (mController)
        {
            // The stored pointer is used only if the controller still hands out the same preset
            // manager; otherwise it may point to an object that is gone.
            if (mPresetManager && mController->GetActionsPresetManager() == mPresetManager)
                mPresetManager->RemoveListener(this);
            // Parameters are looked up again by id instead of being kept as pointers, so one that
            // no longer exists is simply skipped.
            for (const std::vector<uint32_t>* ids : {&mSampleParamIds, &mProcessorParamIds})
                for (uint32_t id : *ids)
                    if (BaseParameter* parameter = mController->GetParameter(id))
                        parameter->RemoveListener(this);
        }
    }
    catch (...)
    {
    }
    mIndexers.clear();
    mIndexerParamIds.clear();
    mSampleParamIds.clear();
    mProcessorParamIds.clear();
    mListeners.clear();
}

void SamplesManager::SetFileSystemProbe(FileSystemProbe inProbe)
{
    sFileSystemProbe.store(inProbe);
}

// ---- Lookups ----

FilePathIndexer* SamplesManager::FindIndexer(int32_t inIndexerId) const
{
    // Searches by id, not by position: an indexer read from a parameter keeps the id it was stored
    // with, which need not equal its place in the list. With equal ids the first one wins.
    for (const auto& indexer : mIndexers)
        if (indexer && indexer->mId == inIndexerId)
            return indexer.get();
    return nullptr;
}

const FilePathIndexer* SamplesManager::GetIndexer(int32_t inIndexerId) const
{
    return FindIndexer(inIndexerId);
}

int SamplesManager::PositionOf(const std::vector<uint32_t>& inIds, uint32_t inParamId) const
{
    // The position found in one of the two lists is used as an index into the other, so callers
    // compare it with the size of that other list first.
    for (size_t i = 0; i < inIds.size(); ++i)
        if (inIds[i] == inParamId)
            return static_cast<int>(i);
    return -1;
}

Norvane::JuceNorvaneLib::ISamplesManager::AudioSample SamplesManager::GetAudioSample(uint32_t inParamId)
{
    // An id outside the sample list and a parameter without data both give a default record, so
    // the caller cannot tell them apart here.
    if (PositionOf(mSampleParamIds, inParamId) < 0)
        return AudioSample();
    uint32_t size = 0;
    const void* data = nullptr;
    mController->GetParametersModifier().GetInternalValue(inParamId, size, data);
    return data ? AudioSample(data, size) : AudioSample();
}

// ---- Paths and indexers ----

int SamplesManager::RebuildPath(const FilePathIndexer& inIndexer, int32_t inIndex, std::string& outFolder) const
{
    // Builds the folder from the entry upwards, putting each parent in front. An entry's
    // mParentIndex counts in the parent indexer, not in its own: "Kicks" with parent index 0, in
    // an indexer whose parent's entry 0 is "/data/Samples", gives "/data/Samples/Kicks". On
    // failure outFolder may hold the part built so far.
    outFolder.clear();
    const FilePathIndexer* indexer = &inIndexer;
    int32_t index = inIndex;
    // Parent links end at -1; a loop ends here instead.
    for (size_t steps = 0; steps <= mIndexers.size() * FilePathIndexer::kDefaultCapacity + 1; ++steps)
    {
        // The count and the vector are separate values, so the index is checked against both
        // before it is used.
        if (index < 0 || index >= indexer->mCount || static_cast<size_t>(index) >= indexer->mPaths.size())
            return kSampleBadEntry;
        const FilePathIndexer::PathNode& node = indexer->mPaths[static_cast<size_t>(index)];
        const std::string part(node.mPath, strnlen(node.mPath, FilePathIndexer::kPathSize));
        if (part.empty())
            return kSampleBadEntry;
        outFolder = outFolder.empty() ? part : part + "/" + outFolder;
        // An entry without a parent is a root and ends the climb, even when its indexer has a
        // parent indexer.
        if (node.mParentIndex == -1)
            return kSampleOk;
        // The entry names a parent, but its indexer has no parent indexer in which to look it up.
        if (indexer->mParentId == -1)
            return kSampleNoParentIndexer;
        indexer = FindIndexer(indexer->mParentId);
        if (!indexer)
            return kSampleNoIndexer;
        index = node.mParentIndex;
    }
    return kSampleNoIndexer;
}

bool SamplesManager::MatchPath(const FilePathIndexer& inIndexer, const std::string& inCanonicalPath,
                               std::string& outRoot, std::string& outRest, int32_t& outIndex) const
{
    // The first matching entry wins, not the longest. With the folder "/data/Samples", the path
    // "/data/Samples/Kicks/a.wav" gives that folder as root and "Kicks/a.wav" as rest. Entries
    // that cannot be rebuilt are logged and skipped, so one broken link does not hide the others.
    for (int32_t i = 0; i < inIndexer.mCount; ++i)
    {
        std::string folder;
        if (RebuildPath(inIndexer, i, folder) != kSampleOk)
        {
            NLOG("internal", kLogError, "Unable to reconstruct path ", i, " for indexer ", inIndexer.mId, " ",
                 NLOG_LOCATION);
            continue;
        }
        folder = CanonicalText(folder);
        if (folder.empty() || inCanonicalPath.compare(0, folder.size(), folder) != 0)
            continue;
        // The folder itself, or a path below it: a folder beside it whose name starts with its
        // name ("Samples 2" beside "Samples") is no root of the path.
        if (inCanonicalPath.size() > folder.size() && folder.back() != '/' && inCanonicalPath[folder.size()] != '/')
            continue;
        outRoot = folder;
        outRest = inCanonicalPath.substr(folder.size());
        // A folder such as "/" already ends in the separator, so the rest then has none in front.
        // For the folder itself the rest is empty.
        if (!outRest.empty() && outRest.front() == '/')
            outRest.erase(0, 1);
        outIndex = i;
        return true;
    }
    // Without a match the rest is the whole canonical path, not the text the caller passed in.
    outRoot.clear();
    outRest = inCanonicalPath;
    outIndex = -1;
    return false;
}

Norvane::JuceNorvaneLib::ISamplesManager::AudioSample SamplesManager::LocateSample(const std::string& inPath) const
{
    // Turns a path into a record relative to the first matching folder, trying the indexers in
    // order of depth. It changes neither parameters nor indexers; storing the record is up to the
    // caller.
    ProbeFileSystem();
    const std::string canonical = CanonicalText(inPath);

    // Deepest indexers first; equal depths keep their order.
    std::vector<std::pair<size_t, const FilePathIndexer*>> ordered;
    for (const auto& indexer : mIndexers)
    {
        // Depth counts the parent indexers above: 0 for a root indexer, 1 for its child. The limit
        // on depth ends the walk if the parent links form a loop, and an unknown parent ends it as
        // well.
        size_t depth = 0;
        for (const FilePathIndexer* walk = indexer.get(); walk && walk->mParentId != -1 && depth <= mIndexers.size();
             walk = FindIndexer(walk->mParentId))
            ++depth;
        ordered.emplace_back(depth, indexer.get());
    }
    // A path below both a root folder and a nested one is thus recorded against the nested one,
    // with the shorter rest.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& inLeft, const auto& inRight) { return inLeft.first > inRight.first; });

    AudioSample sample;
    for (const auto& [depth, indexer] : ordered)
    {
        std::string root;
        std::string rest;
        int32_t index = -1;
        if (!MatchPath(*indexer, canonical, root, rest, index))
            continue;
        sample.SetPath(rest);
        sample.mIndexerId = indexer->mId;
        sample.mPathIndex = index;
        return sample;
    }
    // Path index -1 marks a path that stands alone, and ResolveSample tries it as it is. The
    // indexer id is 0 rather than -1 because PublishIndexer refuses -1, and the record would then
    // not be stored.
    sample.SetPath(inPath);
    sample.mIndexerId = 0;
    sample.mPathIndex = -1;
    return sample;
}

// Writes the indexer and then each of its parents, since an entry can be rebuilt only with the
// whole chain at hand. A broken chain or a loop returns false, but what was written before that
// point stays written.
bool SamplesManager::PublishIndexer(int32_t inIndexerId)
{
    if (inIndexerId == -1)
        return false;
    int32_t id = inIndexerId;
    for (size_t steps = 0; steps <= mIndexers.size(); ++steps)
    {
        const FilePathIndexer* indexer = FindIndexer(id);
        if (!indexer)
            return false;
        // The parameter belongs to the position in the list, not to the id, so the position has to
        // be searched for. An indexer beyond the parameter list is passed over, and its parents
        // are still written.
        size_t position = 0;
        while (position < mIndexers.size() && mIndexers[position].get() != indexer)
            ++position;
        if (position < mIndexerParamIds.size())
        {
            const std::string bytes = SerializeFilePathIndexer(*indexer);
            Write(mIndexerParamIds[position], bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        if (indexer->mParentId == -1)
            return true;
        id = indexer->mParentId;
    }
    return false;
}

// Changes the table in memory only; PublishIndexer has to be called to bring the change into the
// parameter. When the indexer is unknown, outIndex is left as it was.
bool SamplesManager::AddPath(int32_t inIndexerId, const std::string& inPath, int32_t& outIndex, int32_t inParentIndex)
{
    FilePathIndexer* indexer = FindIndexer(inIndexerId);
    if (!indexer)
    {
        NLOG("internal", kLogError, "Unable to find indexer with id ", inIndexerId, " ", NLOG_LOCATION);
        return false;
    }
    if (inPath.size() > kMaxAddedPathLength || indexer->mCount >= FilePathIndexer::kDefaultCapacity)
    {
        outIndex = -1;
        return false;
    }
    // The length limit above applies to the path as given; the search and the stored entry use the
    // normalised text.
    const std::string text = NormalizePathForIndex(inPath);
    const int found = indexer->Find(text);
    // Equal text is the same folder only under the same parent: "Kicks" below entry 0 and "Kicks"
    // below entry 1 are different places. A true match is reused, so adding a folder twice gives
    // the same index.
    if (found >= 0 && indexer->mPaths[static_cast<size_t>(found)].mParentIndex == inParentIndex)
    {
        outIndex = found;
        return true;
    }
    // An entry whose first byte is zero counts as free, and the first free one is taken.
    for (size_t i = 0; i < indexer->mPaths.size(); ++i)
    {
        FilePathIndexer::PathNode& node = indexer->mPaths[i];
        if (node.mPath[0] != '\0')
            continue;
        CopyIntoEntry(node, text, inParentIndex);
        ++indexer->mCount;
        outIndex = static_cast<int32_t>(i);
        return true;
    }
    outIndex = -1;
    return false;
}

// Overwrites the entry in place and moves no other, so the sample records and child entries that
// refer to this index now follow the new folder.
bool SamplesManager::ReplacePath(int32_t inIndexerId, int32_t inIndex, const std::string& inPath, int32_t inParentIndex)
{
    FilePathIndexer* indexer = FindIndexer(inIndexerId);
    if (!indexer)
    {
        NLOG("internal", kLogError, "Unable to find indexer with id ", inIndexerId, " ", NLOG_LOCATION);
        return false;
    }
    if (inPath.size() > FilePathIndexer::kPathSize - 1 || inIndex < 0 || inIndex >= indexer->mCount ||
        static_cast<size_t>(inIndex) >= indexer->mPaths.size())
        return false;
    if (inPath.empty())
        indexer->mCount = std::max(0, indexer->mCount - 1);
    CopyIntoEntry(indexer->mPaths[static_cast<size_t>(inIndex)], NormalizePathForIndex(inPath), inParentIndex);
    return true;
}

// Looks only at the entries of indexer 0, unlike LocateSample. False has two meanings: a missing
// indexer leaves the outputs untouched, while a path without a match sets an empty root and index
// -1.
bool SamplesManager::SplitPath(const std::string& inPath, std::string& outRoot, std::string& outRest, int32_t& outIndex)
{
    const FilePathIndexer* indexer = FindIndexer(0);
    if (!indexer)
    {
        NLOG("internal", kLogError, "Unable to find indexer ", 0, " ", NLOG_LOCATION);
        return false;
    }
    ProbeFileSystem();
    return MatchPath(*indexer, CanonicalText(inPath), outRoot, outRest, outIndex);
}

// ---- Samples ----

int SamplesManager::ResolveSample(const AudioSample& inSample, std::string& outFullPath)
{
    ProbeFileSystem();
    // The length is bounded by the field, so a record without a closing zero is not read past its
    // end.
    outFullPath.assign(inSample.mPath, strnlen(inSample.mPath, sizeof inSample.mPath));
    if (outFullPath.empty())
        return kSampleEmptyPath;
    // A stand-alone path that exists is accepted without a look at its extension. One that does
    // not exist goes on to RebuildPath, where index -1 gives kSampleBadEntry.
    if (inSample.mPathIndex == -1 && fs::exists(fs::u8path(outFullPath)))
        return kSampleOk;

    const FilePathIndexer* indexer = FindIndexer(inSample.mIndexerId);
    if (!indexer)
        return kSampleNoIndexer;
    std::string folder;
    const int rebuilt = RebuildPath(*indexer, inSample.mPathIndex, folder);
    if (rebuilt != kSampleOk)
        return rebuilt;
    const fs::path folderPath = fs::u8path(folder);
    const fs::path fullPath = folderPath / fs::u8path(outFullPath);
    // Set before the checks that follow, so the caller gets the full path even with a failing
    // status and can tell which file was looked for.
    outFullPath = NormalizePathSeparators(fullPath);

    if (!fs::exists(folderPath))
        return kSampleNoRootFolder;
    if (fs::is_regular_file(folderPath))
        return kSampleRootIsAFile;

    // Only the file's extension is lowered, so "KICK.WAV" matches ".wav". The entries of
    // mExtensions are compared as written and must be lower case, with the dot.
    std::string extension = fullPath.extension().u8string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char inChar) { return static_cast<char>(std::tolower(inChar)); });
    if (!fs::exists(fullPath))
        return kSampleNoFile;
    if (!fs::is_regular_file(fullPath))
        return kSampleNotAccepted;
    return std::find(mExtensions.begin(), mExtensions.end(), extension) != mExtensions.end() ? kSampleOk
                                                                                            : kSampleNotAccepted;
}

// Lets one unreadable drive or folder count as a missing file instead of stopping a reload
// halfway. Only file-system errors are caught here, others pass through to the caller.
int SamplesManager::ResolveSampleOrMissing(const AudioSample& inSample, std::string& outFullPath)
{
    try
    {
        return ResolveSample(inSample, outFullPath);
    }
    catch (const fs::filesystem_error& error)
    {
        NLOG("samples", kLogError, "The sample ", std::string(inSample.mPath, strnlen(inSample.mPath, sizeof inSample.mPath)),
             " cannot be looked at, it is taken as missing: ", error.what());
        return kSampleNoFile;
    }
}

// Brings the processor parameter in line with a sample record: resolve, publish the indexers, then
// write the full path. The returned status is what the listeners are told.
int SamplesManager::UpdateSample(const AudioSample& inSample, uint32_t inParamId, bool inSave, std::string& outFullPath)
{
    outFullPath.clear();
    const int position = PositionOf(mSampleParamIds, inParamId);
    if (position < 0)
        return kSampleNotASampleParam;
    // A sample parameter without a counterpart gets kNoParam, and the writes below then do
    // nothing.
    const uint32_t processorId = static_cast<size_t>(position) < mProcessorParamIds.size()
                                     ? mProcessorParamIds[static_cast<size_t>(position)]
                                     : kNoParam;

    const int status = ResolveSampleOrMissing(inSample, outFullPath);
    if (status != kSampleOk)
    {
        // Clears the processor parameter, so it does not go on naming the file of the previous
        // sample.
        Write(processorId, nullptr, 0);
        return status;
    }
    if (!PublishIndexer(inSample.mIndexerId))
        return kSampleNoIndexer;
    if (outFullPath.size() > kMaxResolvedPathLength)
    {
        Write(processorId, nullptr, 0);
        return kSamplePathTooLong;
    }
    // Written without a closing zero, unlike WritePathWithZero. Code that reads the parameter has
    // to rely on the size, as ProcessorPathChanged does.
    Write(processorId, outFullPath.data(), static_cast<uint32_t>(outFullPath.size()));
    // Callers that have just read the record from this parameter pass false, since writing it back
    // would change nothing.
    if (inSave)
    {
        const std::string bytes = Norvane::JuceNorvaneLib::SerializeAudioSample(inSample);
        Write(inParamId, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return kSampleOk;
}

// Stores the record for the path and, if asked, sends the path itself to the processor parameter.
// The status speaks only of the processor part: without sending it is kSampleOk, whether or not a
// record was stored.
int SamplesManager::SetSampleFromPath(const std::string& inPath, uint32_t inParamId, bool inSendToProcessor)
{
    const AudioSample sample = LocateSample(inPath);
    const int position = PositionOf(mSampleParamIds, inParamId);
    if (position >= 0 && PublishIndexer(sample.mIndexerId))
    {
        const std::string bytes = Norvane::JuceNorvaneLib::SerializeAudioSample(sample);
        Write(inParamId, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    if (!inSendToProcessor)
        return kSampleOk;
    if (position < 0)
        return kSampleNotASampleParam;
    const uint32_t processorId = static_cast<size_t>(position) < mProcessorParamIds.size()
                                     ? mProcessorParamIds[static_cast<size_t>(position)]
                                     : kNoParam;
    if (inPath.empty())
    {
        Write(processorId, nullptr, 0);
        return kSampleEmptyPath;
    }
    // One byte is kept for the closing zero, so text and zero together take at most kPathSize
    // bytes.
    if (inPath.size() > FilePathIndexer::kPathSize - 1)
    {
        Write(processorId, nullptr, 0);
        return kSamplePathTooLong;
    }
    WritePathWithZero(processorId, inPath, WriteOrigin());
    return kSampleOk;
}

// Here inParamId is the processor parameter itself, not a sample parameter. Notifications raised
// during the write are ignored, so this call does not touch the sample record.
int SamplesManager::SetProcessorPath(const std::string& inPath, uint32_t inParamId)
{
    if (inPath.size() >= FilePathIndexer::kPathSize)
    {
        Write(inParamId, nullptr, 0);
        return kSamplePathTooLong;
    }
    WritePathWithZero(inParamId, inPath, mOriginId);
    return kSampleOk;
}

// ---- Writes ----

void SamplesManager::Write(uint32_t inParamId, const void* inData, uint32_t inSize)
{
    Write(inParamId, inData, inSize, WriteOrigin());
}

uint32_t SamplesManager::WriteOrigin() const
{
    // Keeping the sample in step with a path that a load or the audio component set is not an edit:
    // it must not mark the preset modified.
    return mFollowingLoad ? ParamChangeOrigin::kProgram : mOriginId;
}

void SamplesManager::Write(uint32_t inParamId, const void* inData, uint32_t inSize, uint32_t inOrigin)
{
    if (inParamId == kNoParam)
        return;
    // Parameter notifications that arrive during this call return at once; otherwise a sample
    // write would trigger a processor write, which would trigger a sample write again.
    const BusyScope busy(mBusy);
    mController->GetParametersModifier().SetInternalValue(inParamId, inSize, inData, inOrigin);
}

void SamplesManager::WritePathWithZero(uint32_t inParamId, const std::string& inPath, uint32_t inOrigin)
{
    // The size counts the closing zero, which c_str guarantees: a path of 5 bytes is written as 6.
    Write(inParamId, inPath.c_str(), static_cast<uint32_t>(inPath.size() + 1), inOrigin);
}

void SamplesManager::TellListeners(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath)
{
    // A listener may leave while it is told.
    const std::set<ISamplesManager::IListener*> listeners = mListeners;
    // The loop runs over the copy, while the test asks the live set. A listener removed by an
    // earlier one is therefore not called, and one added meanwhile waits for the next change.
    for (ISamplesManager::IListener* listener : listeners)
        if (mListeners.count(listener))
            listener->SampleStatusChanged(inSampleParamId, inStatus, inFullPath);
}

// ---- Notifications ----

void SamplesManager::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    // Set during the manager's own writes and during the handling below, including the calls to
    // listeners. A parameter that a listener changes in reply is therefore not handled here.
    if (mBusy)
        return;
    const BusyScope busy(mBusy);
    // A change that is not an edit makes the writes that follow from it carry the program origin,
    // through WriteOrigin. The scope puts the flag back on every way out.
    const bool following = !ParamChangeOrigin::IsModifying(inOrigin);
    const BusyScope followingLoad(mFollowingLoad, following);
    const int samplePosition = PositionOf(mSampleParamIds, inParamId);
    if (samplePosition >= 0)
    {
        std::string fullPath;
        // The parameter already holds this record, so it is not saved again; only the processor
        // side and the listeners need the news.
        const int status = UpdateSample(GetAudioSample(inParamId), inParamId, false, fullPath);
        TellListeners(inParamId, status, fullPath);
        return;
    }
    const int processorPosition = PositionOf(mProcessorParamIds, inParamId);
    if (processorPosition >= 0 && static_cast<size_t>(processorPosition) < mSampleParamIds.size())
        ProcessorPathChanged(static_cast<size_t>(processorPosition), inValue);
}

// Makes the sample record follow a path that was set directly on the processor parameter, and
// completes a relative path into a full one.
void SamplesManager::ProcessorPathChanged(size_t inPosition, const ParamValue* inValue)
{
    const uint32_t sampleId = mSampleParamIds[inPosition];
    const uint32_t processorId = mProcessorParamIds[inPosition];
    const AudioSample sample = GetAudioSample(sampleId);

    const void* data = nullptr;
    uint32_t size = 0;
    // The value that came with the notification is preferred; the stored one is read only when
    // there is none or it holds no data.
    if (inValue && inValue->IsData())
        inValue->GetData(data, size);
    else
        mController->GetParametersModifier().GetInternalValue(processorId, size, data);
    // Paths arrive both with and without a closing zero, and strnlen reads both correctly within
    // the given size.
    std::string text = data ? std::string(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size))
                            : std::string();

    // A path given relative to the samples folder (by a preset or the host) is taken below it.
    const bool relative = !text.empty() && !fs::u8path(text).is_absolute();
    // With the samples folder "/data/Samples", "Kicks/a.wav" becomes "/data/Samples/Kicks/a.wav".
    // An empty text is not relative, so a cleared path does not turn into the folder itself.
    if (relative)
        text = mSamplesFolder + "/" + text;

    std::string resolved;
    // If the record already leads to this file, it is kept as it is; both paths are compared in
    // canonical form, so a different spelling does not replace it.
    bool same = false;
    if (ResolveSampleOrMissing(sample, resolved) == kSampleOk)
        same = CanonicalText(text) == CanonicalText(resolved);
    // The last argument sends the full path back only if the given one was relative, as an
    // absolute path is already in the parameter.
    if (!same)
        SetSampleFromPath(text, sampleId, relative);
    else if (relative)
        WritePathWithZero(processorId, text, ParamChangeOrigin::kProcessor);
}

void SamplesManager::ReloadFromParameters()
{
    ReloadFromParameters(nullptr);
}

// With ioStored, takes the indexers out of the vector, which must hold one for each indexer
// parameter and is left with null pointers. With null it reads the parameters itself.
void SamplesManager::ReloadFromParameters(std::vector<std::unique_ptr<FilePathIndexer>>* ioStored)
{
    for (size_t i = 0; i < mIndexerParamIds.size(); ++i)
    {
        std::unique_ptr<FilePathIndexer> stored;
        if (ioStored)
        {
            stored = std::move((*ioStored)[i]);
        }
        else
        {
            uint32_t size = 0;
            const void* data = nullptr;
            mController->GetParametersModifier().GetInternalValue(mIndexerParamIds[i], size, data);
            // An empty value is no stored indexer: nothing to read (and nothing to log).
            stored = data && size > 0 ? std::make_unique<FilePathIndexer>(data, size)
                                      : std::make_unique<FilePathIndexer>(-1, 0);
        }
        // Has to be worked out before stored is moved from in the next statement.
        const bool hadEntries = stored->mId >= 0 && stored->mCount > 0;
        std::unique_ptr<FilePathIndexer> indexer =
            stored->mId < 0 ? std::make_unique<FilePathIndexer>(static_cast<int32_t>(i), stored->mCapacity)
                            : std::move(stored);
        stored.reset();
        // Replacing in place keeps each indexer at the position of its parameter, which
        // PublishIndexer relies on.
        if (i < mIndexers.size())
            mIndexers[i] = std::move(indexer);
        else
            mIndexers.push_back(std::move(indexer));

        if (i == 0)
        {
            // This machine's factory samples folder, whatever machine stored the indexer.
            int32_t index = -1;
            // Stored records refer to the samples folder as entry 0. Overwriting that entry keeps
            // their index valid, while adding a second one would leave them on the folder of the
            // machine that stored them.
            if (hadEntries)
                ReplacePath(0, 0, mSamplesFolder, -1);
            else
                AddPath(0, mSamplesFolder, index, -1);
        }
    }
    // Runs after all indexers are replaced, because a sample may refer to any of them and to their
    // parents. A sample that cannot be resolved has its processor parameter cleared, and the loop
    // goes on with the next.
    for (uint32_t sampleId : mSampleParamIds)
    {
        std::string fullPath;
        const int status = UpdateSample(GetAudioSample(sampleId), sampleId, false, fullPath);
        TellListeners(sampleId, status, fullPath);
    }
}

// The reverse of ResolveAll: ids become names again in the same order, so sample and processor
// names still pair up by position. The result is a copy that later changes to the manager do not
// reach.
SamplesManagerConfiguration SamplesManager::GetConfiguration() const
{
    SamplesManagerConfiguration configuration;
    const InstrumentParamDescProxy& proxy = mController->GetParametersModifier().GetDescProxy();
    for (uint32_t id : mIndexerParamIds)
        configuration.mIndexerParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    for (uint32_t id : mSampleParamIds)
        configuration.mSampleParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    for (uint32_t id : mProcessorParamIds)
        configuration.mProcessorParamNames.push_back(proxy.GetDescriptorFromParamId(id).mName);
    configuration.mIgnoreExportExtensions = mIgnoreExportExtensions;
    configuration.mIgnoreExportFolders = mIgnoreExportFolders;
    configuration.mSamplesFolder = mSamplesFolder;
    return configuration;
}

} // namespace Norvane::WrapperLib
