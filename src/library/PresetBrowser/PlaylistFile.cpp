#include "PresetBrowser/PlaylistController.h"

#include "Project/ProjectManager.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PlaylistViews.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetData.h"
#include "Resources.h"
#include "xml_tools.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const std::map<uint32_t, std::pair<int32_t, int32_t>> kInstrumentVersionUpgrades = {
    {InstrumentIds::kTonebayIndex, {2, 3}}};

std::string PlaylistController::sPlaylistConfFile;

namespace {

const char* const kPlaylistFileName = "plugin.concert.xml";
const char* const kLegacyFileName = "plugin.playlist.xml";
const char* const kLegacyConcertName = "Tonebay 3 Playlists";

std::mutex sConfFileMutex;

// The slots of a playlist: the most songs it holds.
constexpr size_t kSongsPerPlaylist = 128;

bool Exists(const std::string& inPath)
{
    std::error_code error;
    return !inPath.empty() && fs::exists(fs::u8path(inPath), error);
}

int32_t LeadingInteger(const char* inText)
{
    const long value = std::strtol(inText ? inText : "", nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

// The attribute, required: a missing one throws "Attribute (name) required not defined".
const xml_tools::Attribute* Required(const xml_tools::Node* inNode, const char* inName)
{
    const xml_tools::Attribute* attribute = inNode->first_attribute(inName);
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    return attribute;
}

// Song paths that name an upgraded instrument's old version name its new one.
std::string UpgradePath(std::string ioPath)
{
    for (const auto& [instrument, versions] : kInstrumentVersionUpgrades)
    {
        const std::string name = instrument < InstrumentIds::kNbInstruments
                                     ? std::string(InstrumentIds::kInstrumentRows[instrument].mName)
                                     : std::string();
        ReplaceAll(ioPath, name + " " + std::to_string(versions.first), name + " " + std::to_string(versions.second));
    }
    return ioPath;
}

std::string BaseFolder()
{
    return Norvane::Resources::GetInstance()->GetUserFolder();
}

// A playlist name is a folder name below the playlists folder: one plain component.
bool IsPlaylistFolderName(const std::string& inName)
{
    return !inName.empty() && inName != "." && inName != ".." && inName.find_first_of("/\\") == std::string::npos &&
           inName.find('\0') == std::string::npos;
}

// A song path of the file stays inside its playlist's folder: relative, no "..".
bool IsConfinedSongPath(const std::string& inPath)
{
    const fs::path path = fs::u8path(inPath).lexically_normal();
    if (inPath.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory())
        return false;
    for (const fs::path& part : path)
        if (part == "..")
            return false;
    return true;
}

// Where a song of the playlist file lies: its path is relative to its playlist's folder.
std::string SongFilePath(const std::string& inPlaylistsFolder, const std::string& inPlaylist,
                         const std::string& inSongPath)
{
    std::string path = inPlaylistsFolder + "/" + inPlaylist + "/" + inSongPath;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool IsReadableSongFile(const std::string& inPath, const std::string& inSongPath)
{
    if (!IsConfinedSongPath(inSongPath))
        return false;
    std::ifstream file(fs::u8path(inPath));
    return file.is_open();
}

// The file's "rootnode"; null, logged, for a missing file or one without it. A parse error throws.
const xml_tools::Node* OpenPlaylistDocument(const std::string& inPath, xml_tools::Document& ioDocument,
                                            std::string& ioBuffer)
{
    if (!Exists(inPath))
    {
        NLOG("gui", kLogInfo, " File not found : ", inPath);
        return nullptr;
    }
    const xml_tools::Node* root =
        xml_tools::LoadFile(inPath, &ioDocument, ioBuffer) ? ioDocument.first_node("rootnode") : nullptr;
    if (!root)
        NLOG("gui", kLogError, " Error on opening playlist XML file : ", inPath);
    return root;
}

// The two formats of the playlist file: the number attribute of playlists and songs, the song
// element, whether songs carry a name (the current format; else they have none).
struct PlaylistFormat
{
    const char* mIndex;
    const char* mSong;
    bool mSongNames;
};

void ReadPlaylists(const xml_tools::Node* inRoot, const PlaylistFormat& inFormat,
                   std::vector<SPlaylistInfo>& outPlaylists)
{
    for (const xml_tools::Node* node = inRoot->first_node("playlist"); node; node = node->next_sibling("playlist"))
    {
        SPlaylistInfo playlist;
        playlist.mIndex = LeadingInteger(Required(node, inFormat.mIndex)->value());
        playlist.mName = Required(node, "name")->value();
        for (const xml_tools::Node* item = node->first_node(inFormat.mSong); item;
             item = item->next_sibling(inFormat.mSong))
        {
            // A playlist has 128 slots: what follows could never be placed, and is not read.
            if (playlist.mPresets.size() == kSongsPerPlaylist)
            {
                NLOG("gui", kLogWarning, "[XML] playlist \"", playlist.mName, "\" lists more than ",
                     kSongsPerPlaylist, " songs: the others are left out");
                break;
            }
            SPresetInfo song;
            song.mIndex = LeadingInteger(Required(item, inFormat.mIndex)->value());
            const std::string songPath = Required(item, "path")->value();
            const xml_tools::Attribute* name = inFormat.mSongNames ? item->first_attribute("name") : nullptr;
            if (name)
                song.mName = name->value();
            else if (inFormat.mSongNames)
                song.mName = songPath.substr(songPath.find_last_of('/') + 1);
            song.mPath = UpgradePath(songPath);
            playlist.mPresets.push_back(std::move(song));
        }
        outPlaylists.push_back(std::move(playlist));
    }
}

} // namespace

// ---- Location ----

void PlaylistController::InitPlaylistFilePath()
{
    const std::string base = BaseFolder();
    if (base.empty())
    {
        NLOG("gui", kLogError, " Cannot set the playlist file path: the user folder is not known");
        return;
    }
    std::error_code error;
    fs::create_directories(fs::u8path(base + "/User/Playlist"), error);
    if (error)
        NLOG("gui", kLogError, " Cannot create the playlists folder ", base, "/User/Playlist: ", error.message());
    std::lock_guard<std::mutex> lock(sConfFileMutex);
    sPlaylistConfFile = base + "/User/Playlist/" + kPlaylistFileName;
}

std::string PlaylistController::GetLegacyPlaylistFilePath()
{
    const std::string base = BaseFolder();
    return base.empty() ? std::string() : base + "/User/" + kLegacyFileName;
}

std::string PlaylistController::GetOldLegacyPlaylistFilePath()
{
    const std::string base = BaseFolder();
    return base.empty() ? std::string() : base + "/User/User/" + kLegacyFileName;
}

// ---- Start-up ----

void PlaylistController::Init()
{
    ++mInitCount;
    if (sPlaylistConfFile.empty())
        InitPlaylistFilePath();
    ProjectManager* concerts = mBrowserController ? mBrowserController->GetProjectManager() : nullptr;
    // The playlist file, the folders it names and the concert's archive are read while no other
    // instance changes them (a concert load there replaces them all); when another holds the store
    // too long, the start goes on without.
    const StoreLock lock(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"), sStoreLockMilliseconds);
    if (lock.IsBusy())
        NLOG("init", kLogError, "[Playlist] another instance holds the store: the playlists are read all the same");
    // A concert load that a kill cut short leaves the playlists folder as before the load or after it.
    if (!mStartupDone)
    {
        if (concerts)
            concerts->RepairCutShortChange();
        else
            IProjectResource::RepairRestore(mPlaylistsFolder);
    }
    if (!Exists(sPlaylistConfFile))
    {
        ClearPlaylistsInDB();
        // The playlists come back from the current concert's archive before the file is written.
        const std::string current = concerts ? concerts->ReadCurrentProjectName() : std::string();
        if (!current.empty() && concerts->LoadProject(current, true, true) && Exists(sPlaylistConfFile))
            mFileRead = true;
        else
            SaveToFile(false);
    }
    // A change that a kill cut short is finished or undone before the file is loaded.
    RepairPendingChange();
    std::vector<SPlaylistInfo> playlists;
    if (!ParseFromFile(playlists, std::string()))
    {
        // The user's file stays as it is: nothing rewrites it until it has been read, and the
        // edits asked meanwhile are refused with the file's name.
        NLOG("init", kLogError, "Failed to parse playlist file.");
        mFileRefusal = "could not be read: the playlists cannot be changed until it is repaired or removed";
        return;
    }
    // Should anything below fail, the file is not marked read: it is never rewritten from a half load.
    // A database that cannot be written (a full disk) fails the load, not the start.
    bool inserted = false;
    try
    {
        inserted = ReplacePlaylistsInDB(playlists);
    }
    catch (const std::exception& e)
    {
        NLOG("init", kLogError, "[Playlist] ", e.what());
    }
    if (!inserted)
    {
        NLOG("init", kLogError, "Failed to insert playlist file into DB.");
        mFileRefusal = "could not be loaded into the preset database: the playlists cannot be changed until the "
                       "next start";
        return;
    }
    mFileRead = true;
    mFileRefusal.clear();
    try
    {
        RemoveOrphanSongCopies();
    }
    catch (const std::exception& e)
    {
        NLOG("init", kLogError, "[Playlist] the song copies no playlist names stay: ", e.what());
    }
    RefreshViews();
    if (!mStartupDone && concerts)
    {
        // Whether the playlists differ from the current concert's archive; when that cannot be told
        // (a full disk), they count as changed and the start goes on.
        bool modified = true;
        try
        {
            modified = concerts->CheckModified();
        }
        catch (const std::exception& e)
        {
            NLOG("project", kLogError, "[Concert] the concert could not be compared with its archive: ", e.what());
        }
        concerts->SetModified(modified);
    }
    mStartupDone = true;
    if (mPlaylistComponent)
        mPlaylistComponent->EnableFoldPlaylistsFilter();
}

bool PlaylistController::ReloadFromFile()
{
    if (sPlaylistConfFile.empty())
        InitPlaylistFilePath();
    std::vector<SPlaylistInfo> playlists;
    if (!Exists(sPlaylistConfFile) || !ParseFromFile(playlists, std::string()))
    {
        NLOG("init", kLogError, "Failed to parse playlist file.");
        return false;
    }
    if (!ReplacePlaylistsInDB(playlists))
    {
        NLOG("init", kLogError, "Failed to insert playlist file into DB.");
        return false;
    }
    mFileRead = true;
    RefreshViews();
    return true;
}

void PlaylistController::StartWithNoPlaylists()
{
    if (sPlaylistConfFile.empty())
        InitPlaylistFilePath();
    if (Exists(sPlaylistConfFile))
        BackupPlaylistFile();
    ClearPlaylistsInDB();
    mFileRead = true;
    SaveToFile(false);
    Reload();
}

bool PlaylistController::LoadLegacyPlaylists()
{
    std::string path = GetLegacyPlaylistFilePath();
    if (!Exists(path))
        path = GetOldLegacyPlaylistFilePath();
    if (!Exists(path))
        return true;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<SPlaylistInfo> playlists;
    if (ParseFromFileLegacy(playlists, path))
    {
        ClearPlaylistsInDB();
        const int32_t converted = ConvertLegacyPlaylists(playlists);
        // The legacy file goes only once its playlists are in the playlist file.
        if (mLastSaveSucceeded)
        {
            std::error_code error;
            fs::remove(fs::u8path(path), error);
        }
        else
        {
            NLOG("gui", kLogError, "[Playlist] the legacy playlist file ", path, " is kept: the playlist file could not be written");
        }
        if (converted == 0)
            return false;
        // The converted playlists become a concert of their own when none is current.
        ProjectManager* concerts = mBrowserController ? mBrowserController->GetProjectManager() : nullptr;
        if (concerts && concerts->GetCurrentProjectName().empty() && concerts->IsProjectNameFree(kLegacyConcertName))
            concerts->SaveProject(kLegacyConcertName);
    }
    Reload();
    return true;
}

// ---- Reading ----

namespace {

// Reads a playlist file of either format; a parse error is logged (after inOnError) and answers false.
template <typename OnError>
bool ParsePlaylistFile(std::vector<SPlaylistInfo>& outPlaylists, const std::string& inPath,
                       const PlaylistFormat& inFormat, const char* inLogPrefix, OnError&& inOnError)
{
    outPlaylists.clear();
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root = OpenPlaylistDocument(inPath, document, buffer);
        if (!root)
            return false;
        ReadPlaylists(root, inFormat, outPlaylists);
        return true;
    }
    catch (const std::exception& e)
    {
        outPlaylists.clear();
        inOnError();
        NLOG("gui", kLogError, inLogPrefix, "Error on parse playlist file ", inPath, " : ", e.what());
        return false;
    }
}

} // namespace

bool PlaylistController::ParseFromFile(std::vector<SPlaylistInfo>& outPlaylists, const std::string& inPath)
{
    const std::string path = inPath.empty() ? sPlaylistConfFile : inPath;
    return ParsePlaylistFile(outPlaylists, path, {"index", "preset", true}, "[XML] ", [&] {
        // Only the user's own file is kept aside; another file (an archive's) is not theirs to back up.
        if (path == sPlaylistConfFile)
            BackupPlaylistFile();
    });
}

bool PlaylistController::ParseFromFileLegacy(std::vector<SPlaylistInfo>& outPlaylists, const std::string& inPath)
{
    const std::string path = inPath.empty() ? sPlaylistConfFile : inPath;
    return ParsePlaylistFile(outPlaylists, path, {"idx", "item", false}, "[XML] ParseFromFileLegacy: ", [] {});
}

// ---- Database ----

bool PlaylistController::LoadFromFileIntoDB(const std::vector<SPlaylistInfo>& inPlaylists)
{
    bool songLeftOut = false;
    for (const SPlaylistInfo& playlist : inPlaylists)
    {
        if (!IsPlaylistFolderName(playlist.mName))
        {
            NLOG("preset", kLogError, "[Playlist] refused playlist name \"", playlist.mName, "\": not a folder name");
            continue;
        }
        if (InsertPlaylistRows(playlist.mName, playlist.mIndex).empty())
            continue;
        std::vector<std::string> paths;
        for (const SPresetInfo& song : playlist.mPresets)
        {
            const std::string path = SongFilePath(mPlaylistsFolder, playlist.mName, song.mPath);
            if (!IsReadableSongFile(path, song.mPath))
            {
                NLOG("preset", kLogError, "[Playlist] Preset ", path, " not found on filesystem for playlist ",
                     playlist.mName);
                songLeftOut = true;
                continue;
            }
            paths.push_back(path);
        }
        WriteSongsIntoSlots(paths, playlist.mIndex, 0);
    }
    if (songLeftOut)
        BackupPlaylistFile();
    return true;
}

void PlaylistController::RemoveOrphanSongCopies()
{
    // A folder this recent may be one that another instance is adding right now.
    constexpr auto kMinimumAge = std::chrono::hours(1);
    const fs::path playlists = fs::u8path(mPlaylistsFolder).lexically_normal();
    // The song folders (playlist folder, copy folder) that slots name. A song path outside the
    // playlists folder (spelled otherwise) could not be told from an orphan: then nothing is removed.
    std::vector<std::string> named;
    Execute("SELECT pi.file_path FROM Preset_Playlists pp INNER JOIN Preset_Id pi ON pi.key_id = pp.preset_key",
            {}, &AppendRowTexts, &named);
    std::set<std::pair<fs::path, fs::path>> used;
    for (const std::string& path : named)
    {
        const fs::path relative = fs::u8path(path).lexically_normal().lexically_relative(playlists);
        auto part = relative.begin();
        const auto depth = std::distance(relative.begin(), relative.end());
        if (relative.empty() || *part == ".." || depth < 2)
        {
            NLOG("playlist", kLogWarning, "[Playlist] song ", path, " is outside the playlists folder: no copy removed");
            return;
        }
        // A song right inside its playlist's folder has no copy folder.
        if (depth == 2)
            continue;
        const fs::path playlist = *part++;
        used.emplace(playlist, *part);
    }

    const auto now = fs::file_time_type::clock::now();
    std::error_code error;
    std::vector<fs::path> playlistFolders;
    for (fs::directory_iterator it(playlists, error), end; !error && it != end; it.increment(error))
        if (it->is_directory() && !it->is_symlink())
            playlistFolders.push_back(it->path());
    for (const fs::path& playlistFolder : playlistFolders)
    {
        std::vector<fs::path> copies;
        std::error_code listError;
        for (fs::directory_iterator it(playlistFolder, listError), end; !listError && it != end;
             it.increment(listError))
            if (it->is_directory() && !it->is_symlink())
                copies.push_back(it->path());
        for (const fs::path& copy : copies)
        {
            std::error_code timeError;
            const auto written = fs::last_write_time(copy, timeError);
            if (timeError || now - written < kMinimumAge || used.count({playlistFolder.filename(), copy.filename()}))
                continue;
            std::error_code removeError;
            fs::remove_all(copy, removeError);
            if (removeError)
            {
                NLOG("playlist", kLogWarning, "[Playlist] the song copy ", copy.u8string(), " could not be removed: ",
                     removeError.message());
                continue;
            }
            NLOG("playlist", kLogNotice, "[Playlist] removed the song copy no playlist names: ", copy.u8string());
            const std::string prefix = PlaylistFolderText(playlistFolder.filename().u8string()) +
                                       copy.filename().u8string() + "/";
            // Rows of files inside the playlists' folders are song copies: they go with their files.
            const std::string below = "SELECT key_id FROM Preset_Id WHERE substr(file_path, 1, length(?)) = ?";
            Execute("DELETE FROM Preset_Characteristics WHERE preset_key IN (" + below + ")", {prefix, prefix});
            Execute("DELETE FROM Preset_Id WHERE key_id IN (" + below + ")", {prefix, prefix});
        }
        // A folder left empty that no playlist is named after goes too.
        std::error_code emptyError;
        if (QueryKey("SELECT key_id FROM Playlists WHERE name = ?", {playlistFolder.filename().u8string()}).empty() &&
            fs::is_empty(playlistFolder, emptyError) && !emptyError)
            fs::remove(playlistFolder, emptyError);
    }
}

bool PlaylistController::ReplacePlaylistsInDB(const std::vector<SPlaylistInfo>& inPlaylists)
{
    // Song files without a row get theirs first (through the browser's own connection, which must
    // not wait for the transaction below).
    for (const SPlaylistInfo& playlist : inPlaylists)
        if (IsPlaylistFolderName(playlist.mName))
            for (const SPresetInfo& song : playlist.mPresets)
            {
                const std::string path = SongFilePath(mPlaylistsFolder, playlist.mName, song.mPath);
                if (IsReadableSongFile(path, song.mPath))
                    SongPresetKey(path);
            }
    // One write transaction: another instance on the same database sees the playlists as they were
    // or as they are now, never none in between.
    Transaction transaction(mDatabase);
    if (!transaction.IsOpen())
        return false;
    ClearPlaylistsInDB();
    return LoadFromFileIntoDB(inPlaylists) && transaction.Commit();
}

void PlaylistController::ClearPlaylistsInDB()
{
    const int32_t instrument = static_cast<int32_t>(InstrumentIds::GetInstrumentIndexFromName(InstrumentIds::kProductFullName));
    // Inside a caller's transaction the removal is part of it.
    std::optional<Transaction> transaction;
    if (!mDatabase.IsInTransaction())
        transaction.emplace(mDatabase);
    Execute("DELETE FROM Preset_Playlists WHERE playlist_key IN (SELECT key_id FROM Playlists WHERE instrument_id = ?);"
            " DELETE FROM Playlists WHERE instrument_id = ?",
            {instrument, instrument});
    if (transaction && !transaction->Commit())
        throw DatabaseError("[Playlist] the playlists could not be removed from the database", 1);
}

// ---- Writing ----

void PlaylistController::SaveToFile(bool inStoreCurrentIndex)
{
    mLastSaveSucceeded = false;
    const std::string path = sPlaylistConfFile;
    if (path.empty())
    {
        NLOG("gui", kLogError, " Cannot save playlist to file because sPlaylistConfFile is empty");
        return;
    }
    if (!mFileRead && Exists(path))
    {
        NLOG("gui", kLogError, " The playlist file ", path, " was not read: it is not rewritten");
        return;
    }
    // Never written between the steps of another instance's change (its rows and its file).
    const StoreLock lock(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"), sStoreLockMilliseconds);
    if (lock.IsBusy())
    {
        NLOG("gui", kLogError, " The playlist file ", path, " is not written: another instance holds the store");
        return;
    }
    int32_t carried = -1;
    try
    {
        xml_tools::Document existing;
        std::string buffer;
        if (xml_tools::LoadFile(path, &existing, buffer))
            if (const xml_tools::Node* root = existing.first_node("rootnode"))
                if (const xml_tools::Node* info = root->first_node("info"))
                    if (const xml_tools::Attribute* current = info->first_attribute("current_index"))
                        carried = LeadingInteger(current->value());
    }
    catch (...)
    {
        // A damaged file carries nothing over.
    }
    try
    {
        xml_tools::Document document;
        xml_tools::Node* root = xml_tools::CreateDocument(&document);
        if (!root)
        {
            NLOG("gui", kLogError, " Error on opening playlist XML document.");
            return;
        }
        for (const PlaylistRow& row : QueryPlaylists())
        {
            xml_tools::Node* playlist = xml_tools::CreateNodeWithAttributes(
                &document, "playlist", root, "index", std::to_string(row.mIndex), "name", row.mName);
            const fs::path base = fs::u8path(mPlaylistsFolder + "/" + row.mName);
            for (const SPresetInfo& song : QuerySongs(row.mIndex))
            {
                if (song.mPath.empty() || song.mName.empty())
                    continue;
                const fs::path songPath = fs::u8path(song.mPath);
                std::string relative = song.mPath;
                if (songPath.has_root_name() == base.has_root_name() && songPath.has_root_directory())
                    relative = fs::weakly_canonical(songPath).lexically_relative(fs::weakly_canonical(base)).u8string();
                xml_tools::Node* preset = xml_tools::CreateNode(&document, "preset", playlist);
                xml_tools::AppendAttribute(preset, "name", song.mName);
                xml_tools::AppendAttribute(preset, "path", relative);
                xml_tools::AppendAttribute(preset, "index", std::to_string(song.mIndex));
            }
        }
        xml_tools::Node* info = xml_tools::CreateNode(&document, "info", root);
        xml_tools::AppendAttribute(info, "current_index", std::to_string(inStoreCurrentIndex ? mCurrentIndex : carried));
        if (!xml_tools::SaveFile(path, &document))
        {
            NLOG("gui", kLogError, " Failed to save playlist on file ", path);
            return;
        }
        mLastSaveSucceeded = true;
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "[XML] Error on write playlist file ", path, " : ", e.what());
    }
}

void PlaylistController::BackupPlaylistFile()
{
    std::error_code error;
    fs::copy_file(fs::u8path(sPlaylistConfFile), fs::u8path(sPlaylistConfFile + ".bck"),
                  fs::copy_options::overwrite_existing, error);
    if (error)
        NLOG("gui", kLogError, "[Playlist] the playlist file could not be backed up: ", error.message());
}

// ---- Legacy conversion ----

int32_t PlaylistController::ConvertLegacyPlaylists(const std::vector<SPlaylistInfo>& inPlaylists)
{
    int32_t converted = 0;
    const std::string presetsFolder = mPresetManager ? mPresetManager->GetPresetsFolder() : std::string();
    for (const SPlaylistInfo& playlist : inPlaylists)
    {
        if (!IsPlaylistFolderName(playlist.mName))
        {
            NLOG("preset", kLogError, "[Playlist] refused legacy playlist name \"", playlist.mName, "\"");
            continue;
        }
        std::vector<std::string> sources;
        for (const SPresetInfo& song : playlist.mPresets)
            sources.push_back(presetsFolder + song.mPath);
        if (AddPlaylistWithCopies(playlist.mName, static_cast<int32_t>(QueryPlaylists().size()), sources, nullptr))
            ++converted;
    }
    // The converted playlists are the file's now, whatever it held.
    mFileRead = true;
    Reload();
    SaveToFile(false);
    return converted;
}

std::vector<std::string> PlaylistController::AddArchivePlaylists(const std::vector<SPlaylistInfo>& inPlaylists)
{
    std::vector<std::string> leftOut;
    for (const SPlaylistInfo& playlist : inPlaylists)
    {
        std::vector<std::string> sources;
        for (const SPresetInfo& song : playlist.mPresets)
            sources.push_back(song.mPath);
        std::vector<size_t> missing;
        if (!IsPlaylistFolderName(playlist.mName) ||
            !AddPlaylistWithCopies(playlist.mName, playlist.mIndex, sources, &missing))
        {
            NLOG("playlist", kLogError, "[Playlist] the imported playlist \"", playlist.mName, "\" is left out");
            leftOut.push_back("the playlist " + playlist.mName);
            continue;
        }
        for (size_t song : missing)
            leftOut.push_back("the song " + playlist.mPresets[song].mName + " of the playlist " + playlist.mName);
    }
    Reload();
    SaveToFile(false);
    if (!inPlaylists.empty() && !mLastSaveSucceeded)
    {
        // The playlists live in the playlist file: without it they would be gone at the next start.
        leftOut.assign(1, "the playlists (the playlist file could not be written)");
    }
    return leftOut;
}

bool PlaylistController::AddPlaylistWithCopies(const std::string& inName, int32_t inIndex,
                                               const std::vector<std::string>& inSources,
                                               std::vector<size_t>* outMissing)
{
    const std::string name = MakeUniquePlaylistName(inName);
    if (InsertPlaylistRows(name, inIndex).empty())
        return false;
    std::vector<std::string> copies;
    for (size_t i = 0; i < inSources.size(); ++i)
    {
        const std::string copy = inSources[i].empty() ? std::string() : CopyPresetIntoPlaylist(inSources[i], name);
        if (!copy.empty())
            copies.push_back(copy);
        else if (outMissing)
            outMissing->push_back(i);
    }
    WriteSongsIntoSlots(copies, inIndex, 0);
    return true;
}

std::string PlaylistController::MakeUniquePlaylistName(const std::string& inName)
{
    std::string candidate = inName;
    for (int32_t n = 1; !QueryKey("SELECT key_id FROM Playlists WHERE name = ? AND instrument_id = ?",
                                  {candidate, InstrumentId()})
                            .empty();
         ++n)
        candidate = inName + " (" + std::to_string(n) + ")";
    return candidate;
}

} // namespace Norvane::JuceNorvaneLib
