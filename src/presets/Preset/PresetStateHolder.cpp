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
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <istream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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
bool ReadWholeFile(std::istream& ioFile, std::string& outBytes)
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
void ReadPresetBytes(std::string&& ioBytes, PresetData& outPreset)
{
    {
        const std::lock_guard<std::mutex> lock(sParsedPresetMutex);
        if (sParsedPreset.mHeld && sParsedPreset.mBytes == ioBytes)
        {
            outPreset = sParsedPreset.mPreset;
            return;
        }
    }
    ReadPresetDataFromBuffer(outPreset, ioBytes.data(), ioBytes.size());
    const std::lock_guard<std::mutex> lock(sParsedPresetMutex);
    sParsedPreset.mHeld = false;
    sParsedPreset.mBytes = std::move(ioBytes);
    sParsedPreset.mPreset = outPreset;
    sParsedPreset.mHeld = true;
}

void ReadPresetFile(std::istream& ioFile, PresetData& outPreset)
{
    std::string bytes;
    if (!ReadWholeFile(ioFile, bytes))
    {
        ReadPresetDataFromStream(outPreset, ioFile);
        return;
    }
    ReadPresetBytes(std::move(bytes), outPreset);
}

// Closes a descriptor as it goes out of scope.
struct Descriptor
{
    int mFd = -1;
    ~Descriptor()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
};

// A regular file of at most kMaxParsedPresetBytes read whole through its descriptor, without a
// stream, into outPreset (a parse error throws); false, with the descriptor at the file's start,
// for any other file, which a stream then reads.
bool ReadSmallPresetFile(int inFd, PresetData& outPreset)
{
    struct stat status{};
    if (::fstat(inFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0 ||
        static_cast<uintmax_t>(status.st_size) > kMaxParsedPresetBytes)
        return false;
    // Read to the end, as the stream would, however the size changes meanwhile.
    std::string bytes;
    bytes.resize(static_cast<size_t>(status.st_size) + 1);
    size_t filled = 0;
    for (;;)
    {
        if (filled == bytes.size())
        {
            if (bytes.size() > kMaxParsedPresetBytes)
                break;
            bytes.resize(std::min(bytes.size() * 2, kMaxParsedPresetBytes + 1));
        }
        const ssize_t count = ::read(inFd, &bytes[filled], bytes.size() - filled);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        filled += static_cast<size_t>(count);
    }
    if (filled > kMaxParsedPresetBytes)
    {
        // It grew meanwhile: the stream reads it from its start.
        ::lseek(inFd, 0, SEEK_SET);
        return false;
    }
    bytes.resize(filled);
    ReadPresetBytes(std::move(bytes), outPreset);
    return true;
}

// outTarget = ioSource for a source that is no longer needed. PresetData declares no move, so an
// assignment from it would copy every value: its maps and lists are swapped, its id copied.
void TakePreset(PresetData& outTarget, PresetData& ioSource)
{
    static_assert(sizeof(PresetData) == sizeof(void*) + sizeof(PresetData::mFloatMap) + sizeof(PresetData::mDataMap) +
                                            sizeof(PresetData::mId) + sizeof(PresetData::mChildIds) +
                                            sizeof(PresetData::mChildParts),
                  "every member of PresetData is handed over here");
    outTarget.mFloatMap.swap(ioSource.mFloatMap);
    outTarget.mDataMap.swap(ioSource.mDataMap);
    outTarget.mId = ioSource.mId;
    outTarget.mChildIds.swap(ioSource.mChildIds);
    outTarget.mChildParts.swap(ioSource.mChildParts);
}

// std::filesystem::is_regular_file without building a path: through links, as stat finds it.
bool IsRegularFile(const std::string& inPath)
{
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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
bool ParseListVersion(const std::string& inPath, int& outVersion)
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

// The versions read, by path, with the state of the file they were read from: each half of every
// instance reads the shipped, the installed and the shared list's versions as it starts.
struct ListVersion
{
    Norvane::FileState mState;
    int mVersion = 0;
};
std::mutex sListVersionsMutex;
std::vector<std::pair<std::string, ListVersion>> sListVersions;

// ParseListVersion, answered from the version read before while the file stays in the same state.
bool ReadListVersion(const std::string& inPath, int& outVersion)
{
    Norvane::FileState before;
    if (!Norvane::ReadFileState(inPath, before))
        return ParseListVersion(inPath, outVersion);
    {
        const std::lock_guard<std::mutex> lock(sListVersionsMutex);
        for (const auto& [path, known] : sListVersions)
            if (path == inPath && known.mState == before)
            {
                outVersion = known.mVersion;
                return true;
            }
    }
    if (!ParseListVersion(inPath, outVersion))
        return false;
    Norvane::FileState after;
    if (Norvane::IsFileStateSettled(before, true) && Norvane::ReadFileState(inPath, after) && after == before)
    {
        const std::lock_guard<std::mutex> lock(sListVersionsMutex);
        const auto found = std::find_if(sListVersions.begin(), sListVersions.end(),
                                        [&inPath](const auto& inEntry) { return inEntry.first == inPath; });
        if (found != sListVersions.end())
            found->second = ListVersion{before, outVersion};
        else
            sListVersions.emplace_back(inPath, ListVersion{before, outVersion});
    }
    return true;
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
    if (PresetStateHolder::sPlaceStepHook)
        PresetStateHolder::sPlaceStepHook("copied");
    std::error_code error;
    if (inReplace)
        fs::rename(temporary, inTarget, error);
    else
        fs::create_hard_link(temporary, inTarget, error);
    std::error_code ignored;
    fs::remove(temporary, ignored);
    if (error && !(error == std::errc::file_exists && !inReplace))
        throw fs::filesystem_error("cannot put the copy in place", inTarget, error);
    if (PresetStateHolder::sPlaceStepHook)
        PresetStateHolder::sPlaceStepHook("placed");
}

// The path with every link, "." and ".." resolved, as fs::canonical gives it; empty when a part
// of it does not exist or cannot be searched.
std::string RealPath(const std::string& inPath)
{
    char* resolved = ::realpath(inPath.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string path(resolved);
    std::free(resolved);
    return path;
}

// Whether a featured item's path names a place strictly inside the presets folder: relative, no
// ".." component, and no link along it leading out of the folder. ioRealFolder: the folder
// resolved, computed on the first call that needs it.
bool IsPathInsideFolder(const std::string& inRelativePath, const std::string& inFolder, std::string& ioRealFolder)
{
    if (inRelativePath.empty() || inRelativePath[0] == '/')
        return false;
    // No ".." between separators (repeated separators make no part).
    for (size_t start = 0; start < inRelativePath.size();)
    {
        size_t end = inRelativePath.find('/', start);
        if (end == std::string::npos)
            end = inRelativePath.size();
        if (end - start == 2 && inRelativePath.compare(start, 2, "..") == 0)
            return false;
        start = end + 1;
    }
    // Where the folder and the whole path exist, both resolve fully, as weakly_canonical does
    // them: the place is inside when the folder is a leading part of it.
    if (ioRealFolder.empty())
        ioRealFolder = RealPath(inFolder);
    if (!ioRealFolder.empty())
    {
        const std::string resolved = RealPath(inFolder + "/" + inRelativePath);
        if (!resolved.empty())
        {
            const std::string& folder = ioRealFolder;
            return resolved.size() > folder.size() && resolved.compare(0, folder.size(), folder) == 0 &&
                   (folder.back() == '/' || resolved[folder.size()] == '/');
        }
    }
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(fs::path(inFolder), error);
    if (error)
        return false;
    const fs::path resolved = fs::weakly_canonical(fs::path(inFolder) / fs::path(inRelativePath), error);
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

// inFolder / inName as fs::path's operator/ joins them on this system: an absolute name stands
// alone, and a separator is put between them unless the folder is empty or ends with one.
std::string JoinAsPath(const std::string& inFolder, const std::string& inName)
{
    if (inFolder.empty() || (!inName.empty() && inName[0] == '/'))
        return inName;
    return inFolder.back() == '/' ? inFolder + inName : inFolder + "/" + inName;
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

void (*PresetStateHolder::sPlaceStepHook)(const char* inStep) = nullptr;

bool PresetStateHolder::InstallFactoryContent(const std::string& inProduct, const std::string& inBundlePresets,
                                                const std::string& inPresetsFolder)
{
    if (inProduct.empty() || inBundlePresets.empty() || inPresetsFolder.empty())
        return false;
    // The lists' paths as fs::path joins them; the paths themselves only once there is a copy to make.
    const std::string sourceFolder = JoinAsPath(inBundlePresets, inProduct);
    const std::string targetFolder = JoinAsPath(inPresetsFolder, inProduct);
    int shippedVersion = 0;
    if (!ReadListVersion(JoinAsPath(sourceFolder, kFeaturedListName), shippedVersion))
        return false;
    int installedVersion = 0;
    if (ReadListVersion(JoinAsPath(targetFolder, kFeaturedListName), installedVersion) &&
        installedVersion >= shippedVersion)
        return false;
    const fs::path source = fs::path(inBundlePresets) / inProduct;
    const fs::path target = fs::path(inPresetsFolder) / inProduct;
    const fs::path sourceList = source / kFeaturedListName;
    const fs::path targetList = target / kFeaturedListName;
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
        std::string realFolder;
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
            if (!IsPathInsideFolder(path, inFolder, realFolder))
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
    Descriptor descriptor;
    if (!inPath.empty())
        descriptor.mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor.mFd < 0)
    {
        NLOG(kInitCategory, kLogError, "Load preset failed [File not found] ", NLOG_WATCH(initPresetPath),
             NLOG_WATCH(path));
        return false;
    }
    PresetData preset;
    try
    {
        if (!ReadSmallPresetFile(descriptor.mFd, preset))
        {
            // Any other file (large, or no regular file) is read through a file stream on the
            // same descriptor, which the stream's buffer then closes.
            __gnu_cxx::stdio_filebuf<char> buffer(descriptor.mFd, std::ios::in | std::ios::binary);
            if (!buffer.is_open())
                throw std::runtime_error("the file cannot be read");
            descriptor.mFd = -1;
            std::istream file(&buffer);
            ReadPresetFile(file, preset);
        }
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
    TakePreset(outPreset, preset);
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
