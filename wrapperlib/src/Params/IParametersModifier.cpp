/*
 * Gives parameters one float interface whether they are host or internal ones, and prepares what
 * an instance needs at start. The first preset comes from a chain: shipped presets are installed
 * when newer, the shared featured list is refreshed, a path is chosen from it or from a pack
 * folder, and the file is read. Parameter ids are looked up by name once per slot and cached in
 * tables, which the getters and the forwarding of slot 0 changes to the other slots then read. The
 * caches therefore have to be filled after a slot's descriptors are mapped and before lookups can
 * succeed.
 */
#include "Params/IParametersModifier.h"

#include "CLog.h"
#include "FileTools.h"
#include "Midi/MidiConfigManager.h"
#include "Params/InstrumentIds.h"
#include "Preset/PresetDataArchive.h"
#include "Preset/PresetFile.h"
#include "Resources.h"
#include "xml_tools.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>

#include <unistd.h>

namespace Norvane::WrapperLib {

// A name's position here is the index that GetReservedParamId takes, because InitReservedParamIds
// stores each id at the position of its name. Inserting or moving a name shifts the meaning of the
// indices after it, so callers have to change along with it.
const std::array<const char*, kNbReservedParamNames> kReservedParamNames = {
    "KeyboardNote1", "NoteColor1", "SlotChoice1", "ControllerTabSelect1", "PresetLoading", "BuildNumber",
    "PresetMode", "EngineLoading", "StateSynchronisation", "GUI Size", "Anti-aliasing", "FrameLimiter", "Mono",
    "MonoInput", "MonoOutput", "MapAssignModeOn", "MapControllerTab", "MapFilterMode", "Macro Edited",
    "MacroAssignIndex", "CurrentMapAssignTargetParamId", "FirstPlayableNote", "MIDITakeOverMode",
    "MIDIAccelerationMode", "Split Mode", "Split Point", "Bass On/Off", "Grey Keys", "Lower Split", "Upper Split",
    "MIDI Mode", "Slot1_LowNote", "Slot1_HighNote", "Slot1_MidiChannel", "Slot1_Transpose",
    "Slot1_TransposeOctave", "Slot2_LowNote", "Slot2_HighNote", "Slot2_MidiChannel", "Slot2_Transpose",
    "Slot2_TransposeOctave", "MPE_Enabled", "MPE_GlobalChannel", "MPE_NoteChannelsNb", "MPE_SlideCC",
    "MPE_SlideMode",
};

const std::array<const char*, kNbReservedControlParamNames> kReservedControlParamNames = {
    "VST_ProgramChange", "VST_PresetLoading", "Select Preset Timeout", "Browse Preset", "Validate Preset",
    "Browse Filter", "Validate Filter", "Select Multi Filter", "Clear Filters", "Active Filter Preset",
    "Active Filter Category", "SendValuesToMIDIController", "Previous Preset", "Next Preset", "Oct Minus",
    "Oct Plus", "Select PadrailPro Filter",
};

const std::array<const char*, kNbReservedStateParamNames> kReservedStateParamNames = {
    "__Mapped__0", "__HW_Mapped__0", "MIDI Controller", "MidiControllerName", "Hardware Display",
    "Hardware PadrailPro Filter Display", "GUI Visible", "Supports Samplerate",
};

// The position in this table ties three things together: the index FindLinkedName returns, the
// column in mLinkedSlotParamIds and the column in mSlotTransferParamIds. The names are also the
// tail of the "SlotTransfer" and "OnlySlot" names, so changing one here changes which of those are
// recognised.
const std::array<const char*, kNbLinkedSlotParamNames> kLinkedSlotParamNames = {
    "VST3_PitchBend", "VST3_AfterTouch", "VST3_CtrlSustainOnOff", "VST3_CtrlSustenutoOnOff",
    "VST3_CtrlSoftPedalOnOff", "VST3_CtrlExpression", "VST3_CtrlModWheel", "VST3_CtrlBreath",
    "VST3_CtrlAllNotesOff", "VST3_CtrlAllSoundsOff", "VST3_CtrlOmniModeOff", "VST3_CtrlOmniModeOn",
    "VST3_CtrlPolyModeOnOff", "VST3_CtrlPolyModeOn",
};

namespace {

constexpr uint32_t kOriginParamModifier = 2;

// The position of a name in kLinkedSlotParamNames, compared from inOffset on; -1 when absent.
int FindLinkedName(const std::string& inName, size_t inOffset)
{
    // std::string::compare throws std::out_of_range when the offset lies past the end, so shorter
    // names are turned away first. An offset equal to the size is allowed and compares an empty
    // rest, which matches none of the names.
    if (inName.size() < inOffset)
        return -1;
    for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        if (inName.compare(inOffset, std::string::npos, kLinkedSlotParamNames[i]) == 0)
            return static_cast<int>(i);
    return -1;
}

bool StartsWith(const std::string& inText, const char* inPrefix)
{
    // compare cuts the length down to what the text has, so a text shorter than the prefix is
    // simply unequal and needs no check of its own.
    return inText.compare(0, std::strlen(inPrefix), inPrefix) == 0;
}

// An instrument folder name is a single path component.
bool IsFolderName(const std::string& inName)
{
    // The length 3 is given explicitly so that the null character belongs to the searched set;
    // built from the literal alone, the string would end before it. With both slashes refused as
    // well, the name cannot add a level to the paths it is pasted into.
    return !inName.empty() && inName != "." && inName != ".." && inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

template <size_t N>
bool GetCachedId(const std::array<std::array<uint32_t, N>, kNbSlots>& inTable, uint32_t inNameIndex,
                 uint32_t& outParamId, uint32_t inSlotId)
{
    // An index out of range leaves outParamId untouched, while a name that was not found sets it
    // to kNoParamId. Callers should rely on the returned bool, not on the output.
    if (inSlotId >= kNbSlots || inNameIndex >= N)
        return false;
    outParamId = inTable[inSlotId][inNameIndex];
    return outParamId != kNoParamId;
}

} // namespace

// The steps are not evenly spaced: states 1 to 4 give a tenth each, state 5 jumps to 1.0, and any
// other number, negative ones included, gives 0.
float LoadingStateToParamValue(int32_t inLoadingState)
{
    switch (inLoadingState)
    {
    case 1: return 0.1f;
    case 2: return 0.2f;
    case 3: return 0.3f;
    case 4: return 0.4f;
    case 5: return 1.0f;
    default: return 0.0f;
    }
}

IParametersModifier::IParametersModifier()
{
    // The tables must hold kNoParamId from the start: GetCachedId treats any other value as a
    // found id, so a lookup made before InitReservedParamIds would otherwise hand out a
    // meaningless parameter.
    for (auto& row : mReservedParamIds)
        row.fill(kNoParamId);
    for (auto& row : mReservedControlParamIds)
        row.fill(kNoParamId);
    for (auto& row : mReservedStateParamIds)
        row.fill(kNoParamId);
    for (auto& row : mLinkedSlotParamIds)
        row.fill(kNoParamId);
    for (auto& row : mSlotTransferParamIds)
        row.fill(kNoParamId);
}

IParametersModifier::~IParametersModifier() = default;

bool IParametersModifier::GetInternalFloatValue(uint32_t inParamId, float& outValue)
{
    uint32_t size = 0;
    const void* data = nullptr;
    GetInternalValue(inParamId, size, data);
    // The size and pointer start as 0 and null, so a parameter for which nothing is delivered
    // fails here. A block of another size is refused too, and outValue then keeps what the caller
    // put in it.
    if (size != sizeof(float) || !data)
        return false;
    std::memcpy(&outValue, data, sizeof outValue);
    return true;
}

// For internal parameters, -1 stands for a value that cannot be read as a float. A stored -1 looks
// the same, so use GetInternalFloatValue where the difference matters.
float IParametersModifier::GetParamValue(uint32_t inParamId)
{
    if (!InternalParamIds::IsInternalParam(inParamId))
        return GetVstParameterValue(inParamId);
    float value = -1.0f;
    return GetInternalFloatValue(inParamId, value) ? value : -1.0f;
}

void IParametersModifier::SetParamValue(uint32_t inParamId, float inValue)
{
    if (!InternalParamIds::IsInternalParam(inParamId))
        SetVstValue(inParamId, inValue, kOriginParamModifier);
    else
        SetInternalValue(inParamId, sizeof inValue, &inValue, kOriginParamModifier);
}

bool IParametersModifier::GetInternalStringValue(uint32_t inParamId, std::string& outValue)
{
    uint32_t size = 0;
    const void* data = nullptr;
    GetInternalValue(inParamId, size, data);
    if (!data)
        return false;
    // The text is taken by its size, not up to a terminator, so embedded null characters are kept
    // and the data need not end with one. A size of 0 with a non-null pointer succeeds and gives
    // an empty string.
    outValue.assign(static_cast<const char*>(data), size);
    return true;
}

namespace {

namespace fs = std::filesystem;

const char* const kInitCategory = "init";
const char* const kProductName = "Brisquel 2";
const char* const kFeaturedListName = "presets.featured.xml";
// The folder of the bundle's resources that holds the shipped presets, one folder per product.
const char* const kBundlePresetsFolder = "presets";

// Serialises the featured-list work of the instances of this process (the audio component and the
// controller initialise on threads of the host's choice).
std::mutex sFeaturedListMutex;

bool IsRegularFile(const fs::path& inPath)
{
    // The overload with an error code answers false for a missing or unreachable path instead of
    // throwing.
    std::error_code error;
    return fs::is_regular_file(inPath, error);
}

// A featured list, read once while it stays unchanged: the audio component and the controller of
// every instance read the same lists as they start. Null when it cannot be read; a parse error
// throws.
struct FeaturedList
{
    // The document and the buffer must stay declared before mRoot: members are initialised in that
    // order, and the initialiser of mRoot hands both to the loader.
    xml_tools::Document mDocument;
    std::string mBuffer;
    xml_tools::Node* mRoot = nullptr;

    explicit FeaturedList(const std::string& inPath)
        : mRoot(xml_tools::LoadFileOnceAndGetRootNode(inPath, &mDocument, mBuffer))
    {
    }
};

// The list's root "version" as a decimal integer; false when the file or the number cannot be read.
bool ReadListVersion(const std::string& inPath, int& outVersion)
{
    try
    {
        const FeaturedList list(inPath);
        if (!list.mRoot)
            return false;
        const xml_tools::Attribute* version = list.mRoot->first_attribute("version");
        if (!version)
            return false;
        // std::stoi reads the leading digits and ignores what follows, so "12" gives 12 and "3.1"
        // gives 3. Text without a leading number, or a number too large for int, throws and ends
        // as false below.
        outVersion = std::stoi(version->value());
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// A name beside the target for writing before the rename, unique to the process and the call.
fs::path TemporaryPathFor(const fs::path& inTarget)
{
    // The process id separates processes and the atomic counter separates calls on different
    // threads. For process 4711 the first call turns "a.xml" into "a.xml.tmp4711_0" and the next
    // one ends in "_1".
    static std::atomic<unsigned> sCounter{0};
    fs::path temporary = inTarget;
    temporary += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(sCounter.fetch_add(1));
    return temporary;
}

// Copies inSource beside inTarget, then puts it in place: renamed over an existing target, or,
// when inReplace is false, linked only when no target exists yet. Throws fs::filesystem_error.
void CopyIntoPlace(const fs::path& inSource, const fs::path& inTarget, bool inReplace)
{
    // The temporary lies in the target's own folder because neither a rename nor a hard link works
    // across file systems. Readers of the target see the old file or the complete new one, never a
    // half-written copy.
    const fs::path temporary = TemporaryPathFor(inTarget);
    fs::copy_file(inSource, temporary, fs::copy_options::overwrite_existing);
    std::error_code error;
    if (inReplace)
        fs::rename(temporary, inTarget, error);
    else
        fs::create_hard_link(temporary, inTarget, error);
    std::error_code ignored;
    // After a successful rename there is nothing left to remove. After a link this drops the
    // second name while the target keeps the content, and after a failure it clears the leftover
    // copy. Its own error is kept apart so that it cannot hide the one tested next.
    fs::remove(temporary, ignored);
    // When linking, an existing target means that someone else put one there in the meantime; that
    // file is kept and the call counts as a success.
    if (error && !(error == std::errc::file_exists && !inReplace))
        throw fs::filesystem_error("cannot put the copy in place", inTarget, error);
}

// Whether a featured item's path names a place strictly inside the presets folder: relative, no
// ".." component, and no link along it leading out of the folder.
bool IsPathInsideFolder(const std::string& inRelativePath, const std::string& inFolder)
{
    if (inRelativePath.empty() || inRelativePath[0] == '/')
        return false;
    const fs::path relative(inRelativePath);
    for (const fs::path& part : relative)
        if (part == "..")
            return false;
    std::error_code error;
    // weakly_canonical resolves links in the part of the path that exists and accepts a missing
    // rest, so a preset that is not there yet can still pass. Both sides are resolved because the
    // presets folder may itself be reached through a link.
    const fs::path folder = fs::weakly_canonical(fs::path(inFolder), error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(fs::path(inFolder) / relative, error);
    if (error)
        return false;
    // With the folder "/p", the path "a/b" resolves to "/p/a/b" and gives "a/b", which passes. A
    // link leading to "/q" gives "../q" and fails, and the folder itself gives "." and fails,
    // since a preset has to lie below it.
    const fs::path inside = resolved.lexically_relative(folder);
    return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

std::vector<std::string> SplitAtSlash(const std::string& inPath)
{
    // The result has one component more than the path has slashes, and empty ones are kept:
    // "A/Factory/B/x" gives four, "A/" gives "A" and an empty one, and an empty path gives a
    // single empty component.
    std::vector<std::string> components;
    size_t start = 0;
    for (size_t slash = inPath.find('/'); slash != std::string::npos; slash = inPath.find('/', start))
    {
        components.push_back(inPath.substr(start, slash - start));
        start = slash + 1;
    }
    components.push_back(inPath.substr(start));
    return components;
}

bool IsMultiInstrumentHost(const std::string& inProduct)
{
    return inProduct == InstrumentIds::GetInstrumentName(InstrumentIds::kTonebayIndex);
}

// Step 2 of the choice: the shared list follows the product's copy; every failure is ignored.
void RefreshSharedList(const std::string& inProductList, const std::string& inSharedList)
{
    try
    {
        if (!IsRegularFile(inProductList))
            return;
        // A missing shared list is created without replacing, so if another process creates one
        // between this test and the link, that one stays.
        if (!IsRegularFile(inSharedList))
        {
            CopyIntoPlace(inProductList, inSharedList, false);
            return;
        }
        int productVersion = 0;
        int sharedVersion = 0;
        // The comparison is strict, so equal versions leave the shared list alone. It is also left
        // alone when either version cannot be read.
        if (ReadListVersion(inProductList, productVersion) && ReadListVersion(inSharedList, sharedVersion) &&
            sharedVersion < productVersion)
            CopyIntoPlace(inProductList, inSharedList, true);
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogInfo, "featured list not refreshed: ", exception.what());
    }
}

} // namespace

bool IParametersModifier::LoadFeaturedPresets(const std::string& inPackName)
{
    // Held over installation, refresh and reading together, so that a second instance starting at
    // the same time waits and then finds the presets installed instead of copying them again.
    std::lock_guard<std::mutex> lock(sFeaturedListMutex);
    std::string presetsFolder;
    try
    {
        presetsFolder = Norvane::JuceNorvaneLib::GetPresetsFolder();
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "no presets folder for the initial preset: ", exception.what());
        return false;
    }
    std::string resourcesFolder;
    const std::string shippedList = std::string(kBundlePresetsFolder) + "/" + kProductName + "/" + kFeaturedListName;
    // Only an absolute folder is accepted. The presets folder name is appended to it without a
    // separator, so the folder found must end with a slash.
    if (Norvane::Resources::GetInstance()->FindFile(shippedList, resourcesFolder, false) && !resourcesFolder.empty() &&
        resourcesFolder[0] == '/')
        InstallFactoryContent(kProductName, resourcesFolder + kBundlePresetsFolder, presetsFolder);

    // The result of the installation is not needed: false also means that nothing newer was
    // shipped, and the search works with whatever the presets folder holds.
    const std::string path = FindInitialPresetPath(kProductName, presetsFolder, kFeaturedListName, inPackName);
    return LoadInitialPreset(path, presetsFolder, mInitialPreset);
}

// Returns true only when files were copied; an up-to-date installation and a failure both give
// false. An installed list that is missing or has no readable version counts as older than any
// shipped one.
bool IParametersModifier::InstallFactoryContent(const std::string& inProduct, const std::string& inBundlePresets,
                                                const std::string& inPresetsFolder)
{
    if (inProduct.empty() || inBundlePresets.empty() || inPresetsFolder.empty())
        return false;
    const fs::path source = fs::path(inBundlePresets) / inProduct;
    const fs::path target = fs::path(inPresetsFolder) / inProduct;
    const fs::path sourceList = source / kFeaturedListName;
    const fs::path targetList = target / kFeaturedListName;
    int shippedVersion = 0;
    if (!ReadListVersion(sourceList.string(), shippedVersion))
        return false;
    int installedVersion = 0;
    if (ReadListVersion(targetList.string(), installedVersion) && installedVersion >= shippedVersion)
        return false;
    try
    {
        NLOG(kInitCategory, kLogNotice, "Installing the factory presets of version ", shippedVersion, " into ",
             target.string());
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source))
        {
            // The list is left out here and copied after the loop, because its version marks the
            // installation as complete. If a copy fails midway, the old version stays in place and
            // the next start tries again.
            if (!entry.is_regular_file() || entry.path() == sourceList)
                continue;
            // The layout below the product folder is kept: "Factory/A/x" in the bundle becomes
            // "Factory/A/x" under the target. Files that exist only in the target are not touched.
            const fs::path destination = target / entry.path().lexically_relative(source);
            fs::create_directories(destination.parent_path());
            CopyIntoPlace(entry.path(), destination, true);
        }
        fs::create_directories(target);
        CopyIntoPlace(sourceList, targetList, true);
        return true;
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "Installing the factory presets failed: ", exception.what());
        return false;
    }
}

// The result is relative to inFolder, or empty when nothing was found. A list that cannot be read
// ends the search with an empty path; the pack folder is tried only when the list was read and no
// item fitted.
std::string IParametersModifier::FindInitialPresetPath(const std::string& inProduct, const std::string& inFolder,
                                                       const std::string& inListFileName,
                                                       const std::string& inPackName)
{
    if (inProduct.empty())
        return std::string();
    const std::string sharedList = inFolder + "/" + inListFileName;
    RefreshSharedList(inFolder + "/" + inProduct + "/" + inListFileName, sharedList);

    try
    {
        const FeaturedList list(sharedList);
        if (!list.mRoot)
            return std::string();
        const bool multiHost = IsMultiInstrumentHost(inProduct);
        for (const xml_tools::Node* item = list.mRoot->first_node("item"); item;
             item = item->next_sibling("item"))
        {
            const xml_tools::Attribute* pathAttribute = item->first_attribute("path");
            if (!pathAttribute)
            {
                NLOG(kInitCategory, kLogWarning, "Featured preset skipped [no path] ",
                     CLogWatchItem<std::string>{"featuredList", sharedList});
                continue;
            }
            const std::string path = pathAttribute->value();
            if (!IsPathInsideFolder(path, inFolder))
            {
                NLOG(kInitCategory, kLogWarning, "Featured preset skipped [outside the presets folder] ",
                     CLogWatchItem<std::string>{"path", path}, CLogWatchItem<std::string>{"featuredList", sharedList});
                continue;
            }
            // The multi-instrument host takes the first usable item whatever its product, and the
            // pack name is not considered for list items.
            if (multiHost)
                return path;
            const std::vector<std::string> components = SplitAtSlash(path);
            // Items look like product, bank, pack, name, so the pack is component 2. Without a
            // pack name, two components with the right product are enough; with one, a path of
            // fewer than three is passed over instead of being read out of bounds.
            if (components.size() >= 2 && components[0] == inProduct &&
                (inPackName.empty() || (components.size() >= 3 && components[2] == inPackName)))
                return path;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "featured list unreadable: ", exception.what(),
             CLogWatchItem<std::string>{"featuredList", sharedList});
        return std::string();
    }

    const std::string pack = inPackName.empty() ? Norvane::JuceNorvaneLib::kFactoryText : inPackName;
    const std::string packFolder = inFolder + "/" + inProduct + "/Factory/" + pack + "/";
    std::error_code error;
    if (!fs::is_directory(packFolder, error))
        return std::string();
    // The order of a directory walk is unspecified, so this picks some file of the pack, not the
    // first by name. Using the error code for construction and increment lets a failing walk end
    // the loop without throwing.
    for (fs::directory_iterator entry(packFolder, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        // Skips subfolders and hidden files, whose names begin with a dot.
        if (entry->is_regular_file(error) && (name.size() < 2 || name[0] != '.'))
            return inProduct + "/Factory/" + pack + "/" + name;
    }
    return std::string();
}

bool IParametersModifier::LoadInitialPreset(const std::string& inPath, const std::string& inFolder,
                                            Norvane::JuceNorvaneLib::PresetData& outPreset)
{
    const std::string& initPresetPath = inPath;
    const std::string path = inFolder.empty() ? inPath : inFolder + "/" + inPath;
    std::ifstream file;
    // An empty path is not opened, since joined with the folder it would name the folder itself;
    // the stream stays closed and the call fails as file not found.
    if (!inPath.empty())
        file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        NLOG(kInitCategory, kLogError, "Load preset failed [File not found] ", NLOG_WATCH(initPresetPath),
             NLOG_WATCH(path));
        return false;
    }
    // Reads into a local object, so outPreset changes only when the whole load has succeeded and a
    // failed one leaves the previous preset in place.
    Norvane::JuceNorvaneLib::PresetData preset;
    try
    {
        Norvane::JuceNorvaneLib::ReadPresetDataFromStream(preset, file);
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "Read preset failed : ", exception.what(), " ", NLOG_WATCH(initPresetPath),
             NLOG_WATCH(path));
        return false;
    }
    // In the multi-instrument host, a preset saved by a single instrument is first converted to
    // the host's form; the update of deprecated content then works on the converted preset.
    if (InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex &&
        preset.mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
        preset.ConvertPresetToTonebaySlot(1, 0);
    preset.UpdateDeprecatedContent();
    outPreset = preset;
    return true;
}

void IParametersModifier::SetUpHostProductFolders()
{
    if (InstrumentIds::GetCurrentInstrumentIndex() != InstrumentIds::kTonebayIndex)
        return;
    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    std::string resourcesFolder = resources->GetResourcesFolder();
    // Trailing slashes go because the paths below add their own. A lone "/" is kept, so the root
    // folder does not turn into an empty string.
    while (resourcesFolder.size() > 1 && resourcesFolder.back() == '/')
        resourcesFolder.pop_back();
    NLOG(kInitCategory, kLogNotice, "Tonebay Resources Folder : ", resourcesFolder);
    std::string productFolder;
    // The folder part of R + "/" is R itself.
    const bool inData = Norvane::GetFolderOrParentOfData(resourcesFolder + "/", productFolder);
    NLOG(kInitCategory, kLogNotice, "Tonebay Product Folder : ", productFolder);
    auto add = [resources](const std::string& inFolder) {
        NLOG(kInitCategory, kLogNotice, "Tonebay : add new resources path : ", inFolder);
        resources->AddNewResourcesPath(inFolder);
    };
    // Walks the fixed rows 2 to 49. A row with key K adds "K/resources/" below the host's
    // resources, preceded by "Kdata/resources/" beside the product folder when the host does not
    // run from a data folder.
    for (uint32_t row = 2; row < 50; ++row)
    {
        const std::string name = InstrumentIds::GetInstrumentKey(row);
        if (!inData)
            add(Norvane::GetDirectoryOfPath(productFolder) + "/" + name + "data/resources/");
        add(resourcesFolder + "/" + name + "/resources/");
    }
    resources->AddNewResourcesPath(resourcesFolder);
}

void IParametersModifier::SetPreviewMode(bool inOn)
{
    // The comparison has to come before the assignment. OnPreviewModeChanged runs only when the
    // mode differs, while OnPreviewModeOn runs on each call with true, even a repeated one; both
    // find mPreviewMode already updated.
    const bool changed = mPreviewMode != inOn;
    mPreviewMode = inOn;
    if (changed)
        OnPreviewModeChanged(inOn);
    if (inOn)
        OnPreviewModeOn();
}

namespace {

bool IsStateDebugEnabled()
{
    return CLog::GetInstance()->IsEnabled("state", kLogDebug);
}

// In the user folder: the resources folder lies in the read-only bundle. Empty when there is none.
std::string StateDebugPath(const std::string& inFileName)
{
    const std::string userFolder = Norvane::Resources::GetInstance()->MakeUserFolder("");
    return userFolder.empty() ? std::string() : userFolder + "/" + inFileName;
}

} // namespace

void IParametersModifier::WriteStateDebugFile(Steinberg::IBStream* inStream, const std::string& inFileName)
{
    if (!inStream || !IsStateDebugEnabled())
        return;
    // Without a user folder the path is empty, the open fails and the function returns before it
    // has moved the stream.
    std::ofstream file(StateDebugPath(inFileName), std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return;
    Steinberg::int64 start = 0;
    Steinberg::int64 end = 0;
    if (inStream->tell(&start) != Steinberg::kResultOk ||
        inStream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end) != Steinberg::kResultOk || end == 0)
    {
        NLOG("state", kLogError, "Error when writing file to stream");
        inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
        return;
    }
    inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
    char buffer[4096];
    // Copies from the caller's position to the end, not from the beginning. With a start of 100
    // and an end of 10000, 9900 bytes are left, copied as 4096, 4096 and 1708.
    for (Steinberg::int64 left = end - start; left > 0;)
    {
        Steinberg::int32 read = 0;
        const auto chunk = static_cast<Steinberg::int32>(std::min<Steinberg::int64>(left, sizeof buffer));
        // A read that reports success but delivers nothing must also stop the loop, since left
        // would no longer shrink.
        if (inStream->read(buffer, chunk, &read) != Steinberg::kResultOk || read <= 0)
            break;
        file.write(buffer, read);
        left -= read;
    }
    // Puts the stream back where the caller had it, so that reading the state continues as if no
    // copy had been made.
    inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
}

void IParametersModifier::WriteStateText(Norvane::JuceNorvaneLib::PresetData& ioPreset, const std::string& inFileName)
{
    if (!IsStateDebugEnabled())
        return;
    std::ofstream file(StateDebugPath(inFileName), std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return;
    try
    {
        Norvane::JuceNorvaneLib::WritePresetDataToStream(file, ioPreset);
    }
    catch (const std::exception& exception)
    {
        NLOG("state", kLogError, "Error when writing file to stream ", exception.what());
    }
}

// Call again whenever the descriptors mapped to a slot change. An unmapped slot gets kNoParamId in
// its three rows, so ids of an earlier instrument do not survive.
void IParametersModifier::InitReservedParamIds(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return;
    const bool mapped = mDescProxy.mSlotToDescriptorsIndex[inSlotId] != -1;
    auto fill = [&](auto& ioRow, const auto& inNames) {
        for (size_t i = 0; i < inNames.size(); ++i)
        {
            ioRow[i] = kNoParamId;
            uint32_t localId = 0;
            if (!mapped || !mDescProxy.FindParamIdByName(inSlotId, inNames[i], localId))
                continue;
            const uint32_t candidate = MakeParamId(inSlotId, localId);
            uint32_t decodedSlot = 0;
            // The composed id is kept only if it decodes back to the same slot; one that decodes
            // to another slot would make callers address the wrong instrument.
            if (mDescProxy.GetSlotIdFromParamId(candidate, decodedSlot) && decodedSlot == inSlotId)
                ioRow[i] = candidate;
        }
    };
    fill(mReservedParamIds[inSlotId], kReservedParamNames);
    fill(mReservedControlParamIds[inSlotId], kReservedControlParamNames);
    fill(mReservedStateParamIds[inSlotId], kReservedStateParamNames);
    // The transfer switches are parameters of slot 0, so their ids change only with that slot's
    // descriptors.
    if (inSlotId == 0)
        RefreshSlotTransferIds();
}

bool IParametersModifier::GetReservedParamId(uint32_t inNameIndex, uint32_t& outParamId, uint32_t inSlotId) const
{
    return GetCachedId(mReservedParamIds, inNameIndex, outParamId, inSlotId);
}

bool IParametersModifier::GetReservedControlParamId(uint32_t inNameIndex, uint32_t& outParamId,
                                                    uint32_t inSlotId) const
{
    return GetCachedId(mReservedControlParamIds, inNameIndex, outParamId, inSlotId);
}

bool IParametersModifier::GetReservedStateParamId(uint32_t inNameIndex, uint32_t& outParamId,
                                                  uint32_t inSlotId) const
{
    return GetCachedId(mReservedStateParamIds, inNameIndex, outParamId, inSlotId);
}

void IParametersModifier::RefreshSlotTransferIds()
{
    for (uint32_t slot = 1; slot < kNbSlots; ++slot)
    {
        for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        {
            uint32_t localId = 0;
            // For slot 2 and the first linked name this gives "SlotTransfer2_VST3_PitchBend",
            // looked up in slot 0. Slots start at 1 because slot 0 is the source of the
            // forwarding, and its row keeps kNoParamId.
            const std::string name = "SlotTransfer" + std::to_string(slot) + "_" + kLinkedSlotParamNames[i];
            mSlotTransferParamIds[slot][i] =
                mDescProxy.FindParamIdByName(0, name, localId) ? MakeParamId(0, localId) : kNoParamId;
        }
    }
}

// Fills the slot's row of linked ids, which CollectLinkedSlotParams reads. A parameter with the
// linked name in the slot itself wins; otherwise the MIDI controller behind slot 0's parameter is
// looked up in the instrument's MIDI configuration.
void IParametersModifier::LoadMidiPreferences(uint32_t inSlotId, const std::string& inInstrumentFolder)
{
    if (inSlotId == 0 || inSlotId >= kNbSlots)
        return;
    try
    {
        Norvane::JuceNorvaneLib::MidiConfigManager midiConfigs;
        if (IsFolderName(inInstrumentFolder))
        {
            const std::string base = Norvane::Resources::GetInstance()->GetProgramDataPath() + "/Norvane/";
            const std::string candidates[] = {
                base + inInstrumentFolder + "/tmp/plugin.prefmidi.xml",
                base + inInstrumentFolder + "/resources/plugin.prefmidi.xml",
                base + InstrumentIds::GetInstrumentName(InstrumentIds::kTonebayIndex) + "/resources/" +
                    inInstrumentFolder + "/resources/plugin.prefmidi.xml",
            };
            // The order is the priority: the first file that opens is loaded and the others are
            // ignored. When none opens, the configuration object is used as constructed.
            for (const std::string& path : candidates)
            {
                if (std::ifstream(path).is_open())
                {
                    midiConfigs.LoadMIDIConfigs(path);
                    break;
                }
            }
        }

        RefreshSlotTransferIds();
        const size_t nbSlotVstParams = mDescProxy.GetNbVstParams(inSlotId);
        for (size_t i = 0; i < kLinkedSlotParamNames.size(); ++i)
        {
            uint32_t& entry = mLinkedSlotParamIds[inSlotId][i];
            // Cleared before the searches, because several paths below leave the loop body early
            // and would otherwise keep the link of the previous instrument.
            entry = kNoParamId;
            uint32_t localId = 0;
            if (mDescProxy.FindParamIdByName(inSlotId, kLinkedSlotParamNames[i], localId))
            {
                entry = MakeParamId(inSlotId, localId);
                continue;
            }
            uint32_t slot0Id = 0;
            int controller = -1;
            if (!mDescProxy.FindParamIdByName(0, kLinkedSlotParamNames[i], slot0Id) ||
                mDescProxy.GetInstrumentParamDesc(0).GetSteinbergIdFromParamId(slot0Id, controller) != 0)
                continue;
            int32_t assignedId = -1;
            float minimum = 0.0f;
            float maximum = 1.0f;
            bool relative = false;
            int32_t takeover = 0;
            midiConfigs.GetAssignment(controller, 0, assignedId, minimum, maximum, relative, takeover, false);
            // The id stays -1 when no assignment is delivered. The upper bound refuses ids the
            // slot's instrument does not have: with 200 VST parameters, 199 is accepted and 200 is
            // not.
            if (assignedId >= 0 && static_cast<size_t>(assignedId) < nbSlotVstParams)
                entry = MakeParamId(inSlotId, static_cast<uint32_t>(assignedId));
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("midi", kLogError, NLOG_LOCATION, exception.what());
    }
}

bool IParametersModifier::IsMidiAssignableParam(int32_t inParamId) const
{
    // The value -1 is tested while still signed; the cast below would turn it into the largest
    // unsigned id.
    if (inParamId == -1)
        return false;
    // A helper answers by its family's descriptor: nothing is made for it (the processor asks too).
    const ParamDescriptor& descriptor = mDescProxy.PeekDescriptorFromParamId(static_cast<uint32_t>(inParamId));
    return !descriptor.mName.empty() && descriptor.mMidiAssignable &&
           (descriptor.mVstFlags & ParamDescriptor::kVstMidiCCHelper) == 0;
}

// Only changes in slot 0 are forwarded, so a change made in another slot is not passed on again.
// The output is emptied first, and an empty list means there is nothing to forward.
void IParametersModifier::CollectLinkedSlotParams(uint32_t inParamId, std::vector<uint32_t>& outParamIds)
{
    outParamIds.clear();
    if (GetSlotOfParamId(inParamId) != 0)
        return;

    // Peeked: a MIDI-CC helper's change reaches here on the audio thread, and no helper is linked.
    const std::string& name = mDescProxy.PeekDescriptorFromParamId(inParamId).mName;
    bool toSlot[kNbSlots] = {false, false, false};
    bool isPanic = false;
    int linkedIndex = -1;
    // The prefix is 10 characters long, so "OnlySlot1_VST3_PitchBend" is compared from
    // "VST3_PitchBend" on and goes to slot 1 alone. The name without a prefix goes to both slots.
    if (StartsWith(name, "OnlySlot1_") && (linkedIndex = FindLinkedName(name, 10)) >= 0)
        toSlot[1] = true;
    else if (StartsWith(name, "OnlySlot2_") && (linkedIndex = FindLinkedName(name, 10)) >= 0)
        toSlot[2] = true;
    else if ((linkedIndex = FindLinkedName(name, 0)) >= 0)
        toSlot[1] = toSlot[2] = true;
    else if (name == "Panic")
        isPanic = toSlot[1] = toSlot[2] = true;
    else
        return;

    static const std::string sPanicName = "Panic";
    for (uint32_t slot = 1; slot < kNbSlots; ++slot)
    {
        if (!toSlot[slot] || mDescProxy.mSlotToDescriptorsIndex[slot] == -1)
            continue;
        // Panic is looked up by name in each slot and skips the transfer switches, so it reaches a
        // slot even when its transfers are off.
        if (isPanic)
        {
            uint32_t localId = 0;
            if (mDescProxy.FindParamIdByName(slot, sPanicName, localId))
                outParamIds.push_back(MakeParamId(slot, localId));
            continue;
        }
        const uint32_t transferId = mSlotTransferParamIds[slot][static_cast<size_t>(linkedIndex)];
        // Only a switch that reads exactly 0 blocks the transfer. A slot without such a switch
        // lets it through, and so does one whose value reads as -1.
        if (transferId != kNoParamId && GetParamValue(transferId) == 0.0f)
            continue;
        const uint32_t linkedId = mLinkedSlotParamIds[slot][static_cast<size_t>(linkedIndex)];
        if (linkedId != kNoParamId)
            outParamIds.push_back(linkedId);
    }
}

std::string IParametersModifier::GetHostName(Steinberg::FUnknown* inHostContext)
{
    if (!inHostContext)
        return std::string();
    Steinberg::Vst::IHostApplication* host = nullptr;
    if (inHostContext->queryInterface(Steinberg::Vst::IHostApplication::iid, reinterpret_cast<void**>(&host)) !=
            Steinberg::kResultOk ||
        !host)
        return std::string();
    std::string name;
    Steinberg::Vst::String128 text = {};
    if (host->getName(text) == Steinberg::kResultOk)
    {
        // String128 holds 128 UTF-16 units; ending the last one here bounds the search for the
        // terminator even if the host filled the whole array.
        text[127] = 0;
        size_t length = 0;
        while (text[length] != 0)
            ++length;
        try
        {
            utf8::utf16to8(text, text + length, std::back_inserter(name));
        }
        catch (const utf8::exception&)
        {
            // A broken surrogate pair: keep the text up to it.
        }
    }
    // A successful queryInterface hands over a reference, so it is released here whether or not
    // the name could be read or converted.
    host->release();
    return name;
}

bool IParametersModifier::IsStandaloneHost(Steinberg::FUnknown* inHostContext)
{
    // Needs the exact name; a missing context or an unreadable name gives an empty string and
    // therefore false.
    return GetHostName(inHostContext) == "Standalone Norvane";
}

} // namespace Norvane::WrapperLib
