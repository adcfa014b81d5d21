// Playlist archives (".tbplaylist": a zip whose top folder is named like the archive file and holds
// the playlist file and the playlists' folders), the playlists carried by preset export archives,
// and moving a playlist to another number.
#include "PresetBrowser/PlaylistController.h"

#include "CException.h"
#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetData.h"
#include "ReplacingFileWriter.h"
#include "PresetBrowser/CopyFolder.h"
#include "PresetBrowser/Database.h"
#include "PresetBrowser/FolderArchive.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "FileTools.h"
#include "Resources.h"
#include "ZipFile.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

constexpr const char* kPlaylistFileName = "plugin.concert.xml";
// What a staging folder is made for, part of its name.
constexpr const char* kExportPurpose = "playlist-export";
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;

// Whether a name from an archive can be one path component: not empty, no separator, no NUL, not
// "." or "..".
bool IsSafeComponent(const std::string& inName)
{
    return !inName.empty() && inName != "." && inName != ".." &&
           inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool ExistsNoFollow(const fs::path& inPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(inPath, error));
}

void RemoveAllIfExists(const fs::path& inPath)
{
    std::error_code error;
    if (ExistsNoFollow(inPath))
        fs::remove_all(inPath, error);
    if (error)
        NLOG("playlist", kLogWarning, "Could not remove ", inPath.string(), ": ", error.message());
}

// A new folder of our own beside the module's other temporaries (the user folder's "tmp"), where no
// playlist, preset or concert name leads; removed with its content, by its exact path, when it goes.
class StagingFolder
{
public:
    explicit StagingFolder(const std::string& inPurpose)
    {
        const std::string parent = Norvane::Resources::GetInstance()->MakeUserFolder("tmp");
        if (!parent.empty())
            mPath = fs::path(MakeStagingFolder(parent, inPurpose));
    }
    ~StagingFolder()
    {
        std::error_code error;
        if (!mPath.empty())
            fs::remove_all(mPath, error);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // Empty when no folder could be made.
    const fs::path& Path() const { return mPath; }

private:
    fs::path mPath;
};

// Writes the staging folder as the archive (its top folder named like the archive file), then
// removes the staging folder.
// False when the archive could not be written.
bool ZipStagingFolder(const fs::path& inStaging, const std::string& inArchivePath)
{
    zip::ZipFile zip;
    AddFolderToZip(zip, inStaging, fs::path(inArchivePath).filename().string());
    std::ostringstream bytes;
    zip.Write(bytes);
    std::string error;
    const bool written = ReplaceFileContent(inArchivePath, bytes.str(), error);
    if (!written)
        NLOG("playlist", kLogError, "Could not write the playlist archive ", inArchivePath, ": ", error);
    RemoveAllIfExists(inStaging);
    return written;
}

// The name followed by "_" and the number, the name shortened (by whole UTF-8 characters) as much
// as a folder name of 255 bytes needs.
std::string NumberedName(const std::string& inName, int inNumber)
{
    constexpr size_t kLongestFolderName = 255;
    const std::string suffix = "_" + std::to_string(inNumber);
    std::string base = inName;
    while (!base.empty() && base.size() + suffix.size() > kLongestFolderName)
    {
        // The last character: its continuation bytes, then its first byte.
        while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
            base.pop_back();
        if (!base.empty())
            base.pop_back();
    }
    return base + suffix;
}

} // namespace

// Adds a folder and, below it, everything it holds (folders first by name order, links left out).
void AddFolderToZip(zip::ZipFile& ioZip, const fs::path& inFolder, const std::string& inEntryName)
{
    std::istringstream empty;
    ioZip.AddFile(inEntryName + "/", empty);
    std::vector<fs::directory_entry> children{fs::directory_iterator(inFolder), fs::directory_iterator()};
    std::sort(children.begin(), children.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& child : children)
    {
        const std::string name = inEntryName + "/" + child.path().filename().string();
        if (child.is_symlink())
            NLOG("playlist", kLogWarning, "A link is not exported: ", child.path().string());
        else if (child.is_directory())
            AddFolderToZip(ioZip, child.path(), name);
        else if (child.is_regular_file())
        {
            std::ifstream file(child.path(), std::ios::binary);
            if (!file || !ioZip.AddFile(name, file))
                NLOG("playlist", kLogError, "Could not add ", child.path().string(), " to the playlist archive");
        }
    }
}

// The content of an entry: stored as it is, or inflated; std::runtime_error when it is neither,
// or when the result does not match the recorded size and checksum.
static std::string EntryContent(const zip::ZipDirectoryEntry& inEntry, const std::string& inData)
{
    std::string content;
    if (inEntry.mCompressionMethod == kStored)
        content = inData;
    else if (inEntry.mCompressionMethod == kDeflated)
    {
        juce::MemoryInputStream source(inData.data(), inData.size(), false);
        juce::GZIPDecompressorInputStream inflater(&source, false, juce::GZIPDecompressorInputStream::deflateFormat,
                                                   static_cast<juce::int64>(inEntry.mUncompressedSize));
        char buffer[16384];
        // Never more than the recorded size plus one block: a lying entry cannot inflate further.
        while (content.size() <= inEntry.mUncompressedSize)
        {
            const int read = inflater.read(buffer, static_cast<int>(sizeof(buffer)));
            if (read <= 0)
                break;
            content.append(buffer, static_cast<size_t>(read));
        }
    }
    else
        throw std::runtime_error("unsupported compression method " + std::to_string(inEntry.mCompressionMethod) +
                                 " of " + inEntry.mFileName);
    if (content.size() != inEntry.mUncompressedSize ||
        zip::ZipFile::ComputeCrc32(content.data(), content.size()) != inEntry.mCrc32)
        throw std::runtime_error("damaged entry " + inEntry.mFileName);
    return content;
}

// Bounds of what an archive may unpack: each entry, all entries together, and how much larger an
// entry of more than a mebibyte may be than its compressed bytes (presets and XML deflate far less).
constexpr uint64_t kMaxEntryBytes = 64ull * 1024 * 1024;
constexpr uint64_t kMaxArchiveBytes = 256ull * 1024 * 1024;
constexpr uint64_t kMaxRatio = 100;
constexpr uint64_t kRatioFreeBytes = 1024ull * 1024;

// std::runtime_error naming the entry when the archive's recorded sizes are beyond the bounds
// (the inflation stops at the recorded size, so these bound what unpacking makes).
static void CheckInflatedSizes(const std::string& inArchivePath, const zip::ZipFile& inZip)
{
    uint64_t total = 0;
    for (const zip::ZipDirectoryEntry& entry : inZip.GetEntries())
    {
        const uint64_t size = entry.mUncompressedSize;
        total += size;
        if (size > kMaxEntryBytes)
            throw std::runtime_error("the entry " + entry.mFileName + " of " + inArchivePath + " inflates to " +
                                     std::to_string(size) + " bytes, more than " + std::to_string(kMaxEntryBytes));
        if (size > kRatioFreeBytes && size > kMaxRatio * std::max<uint64_t>(entry.mCompressedSize, 1))
            throw std::runtime_error("the entry " + entry.mFileName + " of " + inArchivePath +
                                     " inflates more than " + std::to_string(kMaxRatio) + " times its size");
        if (total > kMaxArchiveBytes)
            throw std::runtime_error("the archive " + inArchivePath + " inflates to more than " +
                                     std::to_string(kMaxArchiveBytes) + " bytes");
    }
}

// Unpacks every entry of the archive below the folder. An entry whose name is absolute, climbs out
// with "..", or would land outside the folder through a link is refused and logged; nothing is
// written for it. Zip format errors throw CException, damaged entries std::runtime_error.
void UnpackArchive(const std::string& inArchivePath, const fs::path& inFolder)
{
    std::ifstream stream(inArchivePath, std::ios::binary);
    if (!stream)
        throw std::runtime_error("cannot open " + inArchivePath);
    zip::ZipFile zip;
    zip.Read(stream);
    CheckInflatedSizes(inArchivePath, zip);
    fs::create_directories(inFolder);
    for (const zip::ZipDirectoryEntry& entry : zip.GetEntries())
    {
        std::string name = entry.mFileName;
        const bool isFolder = !name.empty() && (name.back() == '/' || name.back() == '\\');
        if (isFolder)
            name.pop_back();
        fs::path target;
        if (!ArchivePaths::IsSafeRelativePath(name) || !ArchivePaths::ResolveInsideFolder(inFolder, name, target))
        {
            NLOG("playlist", kLogError, "Playlist archive entry refused, it would be written outside ",
                 inFolder.string(), ": ", entry.mFileName);
            continue;
        }
        if (isFolder)
        {
            fs::create_directories(target);
            continue;
        }
        const auto data = zip.GetData().find(entry.mFileName);
        if (data == zip.GetData().end())
            continue;
        const std::string content = EntryContent(entry, data->second);
        fs::create_directories(target.parent_path());
        // Folders just created may not be links; check again before writing.
        fs::path checked;
        if (!ArchivePaths::ResolveInsideFolder(inFolder, name, checked))
        {
            NLOG("playlist", kLogError, "Playlist archive entry refused: ", entry.mFileName);
            continue;
        }
        std::string error;
        if (!ReplaceFileContent(checked.string(), content, error))
            throw std::runtime_error("cannot write " + checked.string() + ": " + error);
    }
}

void CopyFolder(const fs::path& inSource, const fs::path& inDestination)
{
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(inSource, error)))
        throw std::runtime_error("Source directory " + inSource.string() + " does not exist or is not a directory");
    if (ExistsNoFollow(inDestination))
        throw std::runtime_error("Destination directory " + inDestination.string() + " already exists");
    if (!fs::create_directory(inDestination, error) || error)
        throw std::runtime_error("Cannot create destination directory " + inDestination.string());
    for (fs::recursive_directory_iterator it(inSource), end; it != end; ++it)
    {
        const fs::path target = inDestination / fs::relative(it->path(), inSource);
        if (it->is_symlink())
        {
            NLOG("playlist", kLogWarning, "A link is not copied: ", it->path().string());
            continue;
        }
        if (it->is_directory())
        {
            if (!fs::exists(target))
                fs::create_directory(target);
        }
        else
            fs::copy_file(it->path(), target, fs::copy_options::none);
    }
}

// ---- Export ----

void PlaylistController::ExportPlaylists(const std::string& inArchivePath, const std::vector<std::string>& inNames)
{
    const fs::path playlists = GetPlaylistsFolder();
    const StagingFolder folder(kExportPurpose);
    const fs::path staging = folder.Path() / "export";
    try
    {
        if (folder.Path().empty() || !fs::create_directory(staging))
            throw std::runtime_error("no staging folder could be made");
        for (const std::string& name : inNames)
        {
            if (!IsSafeComponent(name))
                throw std::runtime_error("not a playlist name: " + name);
            CopyFolder(playlists / name, staging / name);
        }
    }
    catch (const std::runtime_error& e)
    {
        NLOG("internal", kLogError, "Failed to Export playlists: ", playlists.string(), " cannot be copied:", e.what());
        return;
    }

    const std::string source = (playlists / kPlaylistFileName).string();
    if (!fs::exists(source))
    {
        NLOG("gui", kLogInfo, NLOG_LOCATION, " File not found : ", source);
        return;
    }
    xml_tools::Document document;
    std::string buffer;
    xml_tools::Node* root = nullptr;
    try
    {
        root = xml_tools::LoadFileAndGetRootNode(source, &document, buffer);
    }
    catch (const std::exception&)
    {
        root = nullptr;
    }
    if (root == nullptr)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Error on opening playlist XML file : ", source);
        return;
    }
    const std::set<std::string> names(inNames.begin(), inNames.end());
    for (xml_tools::Node* child = root->first_node("playlist"); child != nullptr;)
    {
        xml_tools::Node* next = child->next_sibling("playlist");
        const xml_tools::Attribute* name = child->first_attribute("name");
        if (name == nullptr || names.count(std::string(name->value(), name->value_size())) == 0)
            root->remove_node(child);
        child = next;
    }
    const std::string filtered = (staging / kPlaylistFileName).string();
    bool saved = false;
    try
    {
        saved = xml_tools::SaveFile(filtered, &document);
    }
    catch (const std::exception&)
    {
        saved = false;
    }
    if (!saved)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, " Failed to save playlist on file ", filtered);
        return;
    }
    ZipStagingFolder(staging, inArchivePath);
}

bool PlaylistController::ExportPlaylistArchive(const std::string& inArchivePath)
{
    const fs::path playlists = GetPlaylistsFolder();
    const StagingFolder folder(kExportPurpose);
    const fs::path staging = folder.Path() / "export";
    try
    {
        if (folder.Path().empty())
            throw std::runtime_error("no staging folder could be made");
        CopyFolder(playlists, staging);
    }
    catch (const std::runtime_error& e)
    {
        NLOG("internal", kLogError, "Failed to Export playlists: ", playlists.string(), " cannot be copied:", e.what());
        return false;
    }
    return ZipStagingFolder(staging, inArchivePath);
}

// ---- Import ----

bool PlaylistController::ImportPlaylistArchive(const std::string& inArchivePath, std::string* outProblem)
{
    if (RefuseEditOfUnreadFile())
        return false;
    const auto lock = LockStoreForChange();
    if (!lock)
        return false;
    if (!ExistsNoFollow(inArchivePath))
        return false;
    const fs::path playlists = GetPlaylistsFolder();
    // The archive is unpacked into a new folder of our own beside the module's other temporaries,
    // where no playlist name leads; it goes by its exact path whatever happens.
    const StagingFolder unpack("playlist-import");
    if (unpack.Path().empty())
    {
        NLOG("internal", kLogError, "Failed to import playlists: no staging folder could be made");
        return false;
    }
    UnpackArchive(inArchivePath, unpack.Path());

    const fs::path root = unpack.Path() / fs::path(inArchivePath).filename();
    std::vector<SPlaylistInfo> parsed;
    if (!ParseFromFile(parsed, (root / kPlaylistFileName).string()))
        return false;

    // Everything is checked before anything is published: a refused playlist leaves no trace.
    struct Staged
    {
        std::string mName;
        fs::path mSource;
        std::vector<std::pair<std::string, int32_t>> mSongs; // path below the playlist's folder, slot
        std::vector<PresetData> mPresets;
    };
    std::vector<Staged> staged;
    std::set<std::string> chosen;
    const std::string productKey = InstrumentIds::GetInstrumentKey(InstrumentIds::GetCurrentInstrumentIndex());
    const int32_t productIndex =
        static_cast<int32_t>(InstrumentIds::GetInstrumentIndexFromName(InstrumentIds::kProductFullName));
    for (const SPlaylistInfo& playlist : parsed)
    {
        try
        {
            if (!IsSafeComponent(playlist.mName) || !IsPlaylistNameAllowed(playlist.mName))
                throw std::runtime_error("not a playlist name: " + playlist.mName);
            Staged entry;
            entry.mSource = root / playlist.mName;
            std::error_code error;
            if (!fs::is_directory(fs::symlink_status(entry.mSource, error)))
                throw std::runtime_error("Source directory " + entry.mSource.string() +
                                         " does not exist or is not a directory");
            entry.mName = playlist.mName;
            for (int n = 0; ExistsNoFollow(playlists / entry.mName) || chosen.count(entry.mName) != 0 ||
                            !QueryKey("SELECT key_id FROM Playlists WHERE name = ? AND instrument_id = ?",
                                      {entry.mName, InstrumentId()})
                                 .empty();
                 ++n)
                entry.mName = NumberedName(playlist.mName, n);
            chosen.insert(entry.mName);

            bool refused = false;
            for (const SPresetInfo& song : playlist.mPresets)
            {
                fs::path songPath;
                if (!ArchivePaths::IsSafeRelativePath(song.mPath) ||
                    !ArchivePaths::ResolveInsideFolder(entry.mSource, song.mPath, songPath))
                {
                    NLOG("playlist", kLogError, "Playlist song outside its playlist's folder refused: ", song.mPath);
                    throw std::runtime_error("The song " + song.mPath + " of the playlist " + playlist.mName +
                                             " lies outside its folder: nothing was imported");
                }
                // A song left out would be lost without a word: the whole import is refused instead.
                PresetData preset;
                if (!PresetData::ReadPresetFile(songPath.string(), preset, false, false))
                {
                    NLOG("playlist", kLogError, "Could not read the playlist song ", songPath.string());
                    throw std::runtime_error("The song " + song.mName + " (" + song.mPath + ") of the playlist " +
                                             playlist.mName + " could not be read: nothing was imported");
                }
                if (preset.mId.mInstrumentIndex != productIndex && InstrumentIds::GetCurrentInstrumentIndex() != 1)
                {
                    refused = true;
                    continue;
                }
                entry.mSongs.emplace_back(
                    fs::path(ArchivePaths::ToFileSystemSeparators(song.mPath)).lexically_normal().generic_string(),
                    song.mIndex);
                entry.mPresets.push_back(std::move(preset));
            }
            if (refused)
                throw std::runtime_error("Your playlist " + playlist.mName +
                                         " could not be fully imported because it contains some presets that are "
                                         "not made with " +
                                         productKey);
            staged.push_back(std::move(entry));
        }
        catch (const std::runtime_error& e)
        {
            NLOG("internal", kLogError, "Failed to import playlist ", playlist.mName, ": ", e.what());
            if (outProblem)
                *outProblem = e.what();
            return false;
        }
    }

    // Publishing: each folder moves into place with one rename, then the rows of all playlists are
    // written in one transaction, then the playlist file. The record names the new folders (joined
    // by "/", which no playlist name holds): should the program end before the file lists them, the
    // next start removes them with their rows.
    std::string names;
    for (const Staged& entry : staged)
        names += (names.empty() ? "" : "/") + entry.mName;
    if (!WritePendingChange({"import", names, std::string()}))
        return false;
    PlaylistController::StoreStep("recorded");
    std::vector<const Staged*> moved;
    auto takeBack = [&] {
        for (const Staged* entry : moved)
        {
            // The folders were made by this import (their names were free): they go, with the rows
            // their copies got.
            std::error_code error;
            fs::remove_all(playlists / entry->mName, error);
            const std::string prefix = PlaylistFolderText(entry->mName);
            try
            {
                const std::string copies = "SELECT key_id FROM Preset_Id WHERE substr(file_path, 1, length(?)) = ?";
                Execute("DELETE FROM Preset_Characteristics WHERE preset_key IN (" + copies + ")", {prefix, prefix});
                Execute("DELETE FROM Preset_Id WHERE key_id IN (" + copies + ")", {prefix, prefix});
            }
            catch (const std::exception& e)
            {
                NLOG("internal", kLogError, "The rows of ", prefix, " stay: ", e.what());
            }
        }
    };
    try
    {
        for (const Staged& entry : staged)
        {
            fs::rename(entry.mSource, playlists / entry.mName);
            moved.push_back(&entry);
            PlaylistController::StoreStep("folder moved");
        }
        std::vector<std::vector<std::string>> keys(staged.size());
        for (size_t p = 0; p < staged.size(); ++p)
        {
            const Staged& entry = staged[p];
            for (size_t k = 0; k < entry.mSongs.size(); ++k)
            {
                // The copy's row: a factory preset (not edited in place), hidden from the browser.
                const std::string path =
                    NormalizePresetPath((playlists / entry.mName / fs::path(entry.mSongs[k].first)).string());
                PresetData preset = entry.mPresets[k];
                preset.mId.mIsFactory = true;
                if (mBrowserController)
                    mBrowserController->AddOrUpdatePreset(preset.mId, path, 0, true);
                keys[p].push_back(QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {path}));
                if (!keys[p].back().empty())
                    Execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE key_id = ?", {static_cast<int64_t>(std::stoll(keys[p].back()))});
            }
        }
        PlaylistController::StoreStep("rows written");
        Transaction transaction(mDatabase);
        if (!transaction.IsOpen())
            throw DatabaseError("The playlists could not be imported", transaction.GetBeginCode());
        for (size_t p = 0; p < staged.size(); ++p)
        {
            // The number is taken here, inside the write transaction: another instance cannot take it too.
            const std::string playlistKey = AddPlaylistRows(staged[p].mName, NextFreePlaylistIndex());
            for (size_t k = 0; k < keys[p].size(); ++k)
            {
                const int32_t slot = staged[p].mSongs[k].second;
                if (keys[p][k].empty() || slot < 0 || slot >= 128)
                    continue;
                Execute("UPDATE Preset_Playlists SET preset_key = ? WHERE playlist_key = ? AND idx = ?",
                        {static_cast<int64_t>(std::stoll(keys[p][k])), static_cast<int64_t>(std::stoll(playlistKey)), slot});
            }
        }
        if (!transaction.Commit())
            throw DatabaseError("The playlists could not be imported", 1);
    }
    catch (const std::exception& e)
    {
        NLOG("internal", kLogError, "Failed to import playlists: ", e.what());
        takeBack();
        RemovePendingChange();
        return false;
    }
    PlaylistController::StoreStep("committed");
    Reload();
    SaveToFile(false);
    // A file not written does not list them: the record stays, and the next start takes them back.
    if (mLastSaveSucceeded)
    {
        PlaylistController::StoreStep("file written");
        RemovePendingChange();
    }
    return true;
}

bool PlaylistController::ImportPlaylists(std::vector<PresetData>& ioPresets, std::vector<SPlaylistInfo>& ioPlaylists)
{
    std::vector<SPlaylistInfo>& playlists = ioPlaylists;
    if (playlists.empty())
        return true;

    const std::vector<PlaylistRow> rows = QueryPlaylists();
    if (!rows.empty())
    {
        std::set<int32_t> used;
        for (const PlaylistRow& row : rows)
            used.insert(row.mIndex);
        std::vector<int32_t> free;
        for (int32_t number = 0; number < 128; ++number)
            if (used.count(number) == 0)
                free.push_back(number);
        if (free.size() < playlists.size())
        {
            NLOG("gui", kLogError, "[Import Playlist] Not enough space to import playlist");
            playlists.clear();
            ioPresets.clear();
            return false;
        }
        for (size_t k = 0; k < playlists.size(); ++k)
            playlists[k].mIndex = free[k];
    }

    for (PresetData& preset : ioPresets)
    {
        if (FindPresetPath(preset.mId).empty())
            continue;
        const std::string root = InstrumentIds::GetInstrumentName(static_cast<uint32_t>(preset.mId.mInstrumentIndex));
        const std::string oldPath = preset.mId.GetFilePath(root, '/');
        const std::string originalName = preset.mId.mName;
        for (int n = 1; !FindPresetPath(preset.mId).empty(); ++n)
            preset.mId.mName = originalName + "_" + std::to_string(n);
        const std::string newPath = preset.mId.GetFilePath(root, '/');
        for (SPlaylistInfo& playlist : playlists)
            for (SPresetInfo& song : playlist.mPresets)
                if (ArchivePaths::ToFileSystemSeparators(song.mPath) == oldPath)
                    song.mPath = newPath;
    }
    return true;
}

// ---- Moving a playlist ----

void PlaylistController::MovePlaylist(const std::string& inName, int32_t inFrom, int32_t inTo)
{
    // A number that no playlist has (-1: a place past the list) moves nothing.
    if (inFrom < 0 || inTo < 0)
        return;
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    const int32_t instrument = InstrumentId();
    struct Shifted
    {
        std::vector<std::pair<int64_t, int32_t>> mRows; // key, new number
        int32_t mShift = 0;
    };
    auto collect = [](void* inContext, int inColumns, char** inTexts, char**) -> int {
        auto* shifted = static_cast<Shifted*>(inContext);
        if (inColumns == 2 && inTexts[0] != nullptr && inTexts[1] != nullptr)
            shifted->mRows.emplace_back(std::atoll(inTexts[0]), std::atoi(inTexts[1]) + shifted->mShift);
        return 0;
    };
    // The rows between the two numbers move one step towards the place the playlist leaves.
    Shifted shifted;
    const std::string select = "SELECT key_id, idx FROM Playlists WHERE idx = ? AND instrument_id = ?";
    if (inFrom < inTo)
    {
        shifted.mShift = -1;
        for (int32_t i = inTo; i >= inFrom + 1; --i)
            Execute(select, {i, instrument}, collect, &shifted);
    }
    else if (inTo < inFrom)
    {
        shifted.mShift = 1;
        for (int32_t i = inTo; i <= inFrom - 1; ++i)
            Execute(select, {i, instrument}, collect, &shifted);
    }
    // The moved row first, the others by key: no statement depends on a number changed before it.
    Execute("UPDATE Playlists SET idx = ? WHERE idx = ? AND name = ? AND instrument_id = ?",
            {inTo, inFrom, inName, instrument});
    for (const auto& [key, number] : shifted.mRows)
        Execute("UPDATE Playlists SET idx = ? WHERE key_id = ? AND instrument_id = ?", {number, key, instrument});
    Reload();
    SaveToFile(false);
}

} // namespace Norvane::JuceNorvaneLib
