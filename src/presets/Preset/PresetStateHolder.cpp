// The preset half of the audio component and the edit controller: the initial preset chosen from
// the featured list (the factory content installed from the bundle first) and the debug copies of
// state blobs.
#include "Preset/PresetStateHolder.h"

#include "Params/InstrumentIds.h"
#include "Preset/PresetDataArchive.h"
#include "Preset/PresetFile.h"

#include "CLog.h"
#include "FileTools.h"
#include "Resources.h"
#include "xml_tools.h"

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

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

// The preset that LoadInitialPreset read last in this process, by its bytes: the audio component
// and the controller of an instance read the same initial preset as they start, and it is parsed
// once while the file holds the same bytes.
struct ParsedPreset
{
    bool mHeld = false;
    std::string mBytes;
    PresetData mPreset;
};
std::mutex sParsedPresetMutex;
ParsedPreset sParsedPreset;
// Larger files are parsed from the file as they are read, and not kept.
constexpr size_t kMaxParsedPresetBytes = 1u << 20;

// The whole file into outBytes; false, with the stream put back to its start, when it holds more
// than kMaxParsedPresetBytes.
bool ReadWholeFile(std::ifstream& ioFile, std::string& outBytes)
{
    char chunk[4096];
    while (ioFile.read(chunk, sizeof chunk) || ioFile.gcount() > 0)
    {
        outBytes.append(chunk, static_cast<size_t>(ioFile.gcount()));
        if (outBytes.size() > kMaxParsedPresetBytes)
        {
            ioFile.clear();
            ioFile.seekg(0);
            return false;
        }
    }
    return true;
}

// The preset of the file's bytes: the one parsed last when the bytes are the same, else parsed now.
void ReadPresetFile(std::ifstream& ioFile, PresetData& outPreset)
{
    std::string bytes;
    if (!ReadWholeFile(ioFile, bytes))
    {
        ReadPresetDataFromStream(outPreset, ioFile);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(sParsedPresetMutex);
        if (sParsedPreset.mHeld && sParsedPreset.mBytes == bytes)
        {
            outPreset = sParsedPreset.mPreset;
            return;
        }
    }
    ReadPresetDataFromBuffer(outPreset, bytes.data(), bytes.size());
    const std::lock_guard<std::mutex> lock(sParsedPresetMutex);
    sParsedPreset.mHeld = false;
    sParsedPreset.mBytes = std::move(bytes);
    sParsedPreset.mPreset = outPreset;
    sParsedPreset.mHeld = true;
}

bool IsRegularFile(const fs::path& inPath)
{
    std::error_code error;
    return fs::is_regular_file(inPath, error);
}

// A featured list, read once while it stays unchanged: the audio component and the controller of
// every instance read the same lists as they start. Null when it cannot be read; a parse error
// throws.
struct FeaturedList
{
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
    static std::atomic<unsigned> sCounter{0};
    fs::path temporary = inTarget;
    temporary += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(sCounter.fetch_add(1));
    return temporary;
}

// Copies inSource beside inTarget, then puts it in place: renamed over an existing target, or,
// when inReplace is false, linked only when no target exists yet. Throws fs::filesystem_error.
void CopyIntoPlace(const fs::path& inSource, const fs::path& inTarget, bool inReplace)
{
    const fs::path temporary = TemporaryPathFor(inTarget);
    fs::copy_file(inSource, temporary, fs::copy_options::overwrite_existing);
    std::error_code error;
    if (inReplace)
        fs::rename(temporary, inTarget, error);
    else
        fs::create_hard_link(temporary, inTarget, error);
    std::error_code ignored;
    fs::remove(temporary, ignored);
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
    const fs::path folder = fs::weakly_canonical(fs::path(inFolder), error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(fs::path(inFolder) / relative, error);
    if (error)
        return false;
    const fs::path inside = resolved.lexically_relative(folder);
    return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

std::vector<std::string> SplitAtSlash(const std::string& inPath)
{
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
        if (!IsRegularFile(inSharedList))
        {
            CopyIntoPlace(inProductList, inSharedList, false);
            return;
        }
        int productVersion = 0;
        int sharedVersion = 0;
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

bool PresetStateHolder::LoadFeaturedPresets(const std::string& inPackName)
{
    std::lock_guard<std::mutex> lock(sFeaturedListMutex);
    std::string presetsFolder;
    try
    {
        presetsFolder = GetPresetsFolder();
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "no presets folder for the initial preset: ", exception.what());
        return false;
    }
    std::string resourcesFolder;
    const std::string shippedList = std::string(kBundlePresetsFolder) + "/" + kProductName + "/" + kFeaturedListName;
    if (Norvane::Resources::GetInstance()->FindFile(shippedList, resourcesFolder, false) && !resourcesFolder.empty() &&
        resourcesFolder[0] == '/')
        InstallFactoryContent(kProductName, resourcesFolder + kBundlePresetsFolder, presetsFolder);

    const std::string path = FindInitialPresetPath(kProductName, presetsFolder, kFeaturedListName, inPackName);
    return LoadInitialPreset(path, presetsFolder, mInitialPreset);
}

bool PresetStateHolder::InstallFactoryContent(const std::string& inProduct, const std::string& inBundlePresets,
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
            if (!entry.is_regular_file() || entry.path() == sourceList)
                continue;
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

std::string PresetStateHolder::FindInitialPresetPath(const std::string& inProduct, const std::string& inFolder,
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
            if (multiHost)
                return path;
            const std::vector<std::string> components = SplitAtSlash(path);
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

    const std::string pack = inPackName.empty() ? kFactoryText : inPackName;
    const std::string packFolder = inFolder + "/" + inProduct + "/Factory/" + pack + "/";
    std::error_code error;
    if (!fs::is_directory(packFolder, error))
        return std::string();
    for (fs::directory_iterator entry(packFolder, error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        if (entry->is_regular_file(error) && (name.size() < 2 || name[0] != '.'))
            return inProduct + "/Factory/" + pack + "/" + name;
    }
    return std::string();
}

bool PresetStateHolder::LoadInitialPreset(const std::string& inPath, const std::string& inFolder,
                                            PresetData& outPreset)
{
    const std::string& initPresetPath = inPath;
    const std::string path = inFolder.empty() ? inPath : inFolder + "/" + inPath;
    std::ifstream file;
    if (!inPath.empty())
        file.open(path, std::ios::in | std::ios::binary);
    if (!file.is_open())
    {
        NLOG(kInitCategory, kLogError, "Load preset failed [File not found] ", NLOG_WATCH(initPresetPath),
             NLOG_WATCH(path));
        return false;
    }
    PresetData preset;
    try
    {
        ReadPresetFile(file, preset);
    }
    catch (const std::exception& exception)
    {
        NLOG(kInitCategory, kLogError, "Read preset failed : ", exception.what(), " ", NLOG_WATCH(initPresetPath),
             NLOG_WATCH(path));
        return false;
    }
    if (InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex &&
        preset.mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex))
        preset.ConvertPresetToTonebaySlot(1, 0);
    preset.UpdateDeprecatedContent();
    outPreset = std::move(preset);
    return true;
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

void PresetStateHolder::WriteStateDebugFile(Steinberg::IBStream* inStream, const std::string& inFileName)
{
    if (!inStream || !IsStateDebugEnabled())
        return;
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
    for (Steinberg::int64 left = end - start; left > 0;)
    {
        Steinberg::int32 read = 0;
        const auto chunk = static_cast<Steinberg::int32>(std::min<Steinberg::int64>(left, sizeof buffer));
        if (inStream->read(buffer, chunk, &read) != Steinberg::kResultOk || read <= 0)
            break;
        file.write(buffer, read);
        left -= read;
    }
    inStream->seek(start, Steinberg::IBStream::kIBSeekSet, nullptr);
}

void PresetStateHolder::WriteStateText(PresetData& ioPreset, const std::string& inFileName)
{
    if (!IsStateDebugEnabled())
        return;
    std::ofstream file(StateDebugPath(inFileName), std::ios::binary | std::ios::trunc);
    if (!file.is_open())
        return;
    try
    {
        WritePresetDataToStream(file, ioPreset);
    }
    catch (const std::exception& exception)
    {
        NLOG("state", kLogError, "Error when writing file to stream ", exception.what());
    }
}

} // namespace Norvane::JuceNorvaneLib
