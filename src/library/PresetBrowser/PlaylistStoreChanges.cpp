// The playlist changes that take several steps (folder, rows, playlist file), made all-or-nothing
// across a kill: a record written before the first step, removed after the last, and the start's
// repair of a change that a kill cut short.
#include "PresetBrowser/PlaylistController.h"

#include "CLog.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"
#include "StringTools.h"
#include "xml_tools.h"

#include <algorithm>
#include <filesystem>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

std::function<void(const char*)> PlaylistController::sStoreStepHook;

namespace {

const char* const kPendingChangeFileName = "playlist.change.xml";

bool FolderExists(const fs::path& inPath)
{
    std::error_code error;
    return fs::is_directory(fs::symlink_status(inPath, error));
}

bool PathExists(const fs::path& inPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(inPath, error));
}

// A path below the playlists folder as the record and the file name it: forward slashes, no "." or
// "..", no final "/".
std::string RelativeText(const fs::path& inPath)
{
    std::string text = inPath.lexically_normal().generic_u8string();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

// Every part is a name of its own (no "..", no separator, not empty).
bool IsPlainRelative(const std::string& inPath)
{
    const fs::path path = fs::u8path(inPath);
    if (inPath.empty() || path.is_absolute() || path.has_root_name())
        return false;
    for (const fs::path& part : path)
        if (!IsFileNameAllowed(part.u8string()))
            return false;
    return true;
}

// The songs the file names, as "playlist/path" below the playlists folder.
std::vector<std::string> NamedSongs(const std::vector<SPlaylistInfo>& inPlaylists)
{
    std::vector<std::string> songs;
    for (const SPlaylistInfo& playlist : inPlaylists)
        for (const SPresetInfo& song : playlist.mPresets)
        {
            std::string path = song.mPath;
            std::replace(path.begin(), path.end(), '\\', '/');
            songs.push_back(RelativeText(fs::u8path(playlist.mName) / fs::u8path(path)));
        }
    return songs;
}

bool NamesSongIn(const std::vector<std::string>& inSongs, const std::string& inFolder)
{
    const std::string prefix = inFolder + "/";
    return std::any_of(inSongs.begin(), inSongs.end(),
                       [&](const std::string& inSong) { return inSong.compare(0, prefix.size(), prefix) == 0; });
}

} // namespace

void PlaylistController::StoreStep(const char* inStep)
{
    if (sStoreStepHook)
        sStoreStepHook(inStep);
}

std::string PlaylistController::GetPendingChangePath()
{
    const std::string folder = Norvane::Resources::GetInstance()->MakeUserFolder("tmp");
    return folder.empty() ? std::string() : folder + "/" + kPendingChangeFileName;
}

bool PlaylistController::WritePendingChange(const PendingChange& inChange)
{
    const std::string path = GetPendingChangePath();
    xml_tools::Document document;
    xml_tools::Node* root = path.empty() ? nullptr : xml_tools::CreateDocument(&document);
    if (!root)
        return false;
    xml_tools::Node* change = xml_tools::CreateNode(&document, "change", root);
    xml_tools::AppendAttribute(change, "kind", inChange.mKind);
    xml_tools::AppendAttribute(change, "name", inChange.mName);
    xml_tools::AppendAttribute(change, "new_name", inChange.mNewName);
    for (const std::string& copy : inChange.mCopies)
        xml_tools::AppendAttribute(xml_tools::CreateNode(&document, "copy", change), "folder", copy);
    if (!xml_tools::SaveFile(path, &document))
    {
        NLOG("playlist", kLogError, "[Playlist] the record of the change could not be written: ", path);
        return false;
    }
    return true;
}

bool PlaylistController::ReadPendingChange(PendingChange& outChange)
{
    const std::string path = GetPendingChangePath();
    if (path.empty() || !PathExists(fs::u8path(path)))
        return false;
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root =
            xml_tools::LoadFile(path, &document, buffer) ? document.first_node("rootnode") : nullptr;
        const xml_tools::Node* change = root ? root->first_node("change") : nullptr;
        const xml_tools::Attribute* kind = change ? change->first_attribute("kind") : nullptr;
        const xml_tools::Attribute* name = change ? change->first_attribute("name") : nullptr;
        const xml_tools::Attribute* newName = change ? change->first_attribute("new_name") : nullptr;
        if (kind && name && newName)
        {
            outChange = {kind->value(), name->value(), newName->value(), {}};
            for (const xml_tools::Node* copy = change->first_node("copy"); copy; copy = copy->next_sibling("copy"))
                if (const xml_tools::Attribute* folder = copy->first_attribute("folder"))
                    outChange.mCopies.push_back(folder->value());
            return true;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("playlist", kLogError, "[Playlist] the record of a change cannot be read: ", exception.what());
    }
    // Written atomically: a record that does not read is no record of ours.
    NLOG("playlist", kLogError, "[Playlist] the record of a change is damaged: ", path);
    return false;
}

void PlaylistController::RemovePendingChange()
{
    const std::string path = GetPendingChangePath();
    std::error_code error;
    if (!path.empty())
        fs::remove(fs::u8path(path), error);
    if (error)
        NLOG("playlist", kLogError, "[Playlist] the record of the change could not be removed: ", error.message());
}

void PlaylistController::RemovePlaylistFolderAndRows(const std::string& inName)
{
    const std::string prefix = PlaylistFolderText(inName);
    const std::string below = "SELECT key_id FROM Preset_Id WHERE hide_in_browser = 1 AND "
                              "substr(file_path, 1, length(?)) = ?";
    Execute("DELETE FROM Preset_Characteristics WHERE preset_key IN (" + below + ")", {prefix, prefix});
    Execute("DELETE FROM Preset_Id WHERE key_id IN (" + below + ")", {prefix, prefix});
    // Never the playlists folder itself or anything beside it.
    const fs::path folder = fs::path(mPlaylistsFolder) / fs::u8path(inName);
    if (IsFileNameAllowed(inName) && FolderExists(folder))
    {
        std::error_code error;
        fs::remove_all(folder, error);
        if (error)
            NLOG("playlist", kLogError, "[Playlist] the folder of playlist ", inName, " could not be removed: ",
                 error.message());
    }
}

void PlaylistController::RepairPendingChange()
{
    // The record of a change that another instance is still making is no record of a kill: the
    // repair waits for that change to end.
    const StoreLock lock(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"), sStoreLockMilliseconds);
    if (lock.IsBusy())
    {
        NLOG("playlist", kLogError, "[Playlist] another instance holds the store: a change it left is repaired at "
                                    "the next start");
        return;
    }
    PendingChange change;
    if (!ReadPendingChange(change))
    {
        RemovePendingChange();
        return;
    }
    std::vector<SPlaylistInfo> playlists;
    if (!ParseFromFile(playlists, std::string()))
    {
        NLOG("playlist", kLogError, "[Playlist] the playlist file cannot be read: the ", change.mKind, " of ",
             change.mName, " is left to repair");
        return;
    }
    if (SettlePendingChange(change, playlists))
        RemovePendingChange();
}

bool PlaylistController::SettlePendingChange(const PendingChange& inChange,
                                             const std::vector<SPlaylistInfo>& inPlaylists)
{
    const PendingChange& change = inChange;
    auto listed = [&](const std::string& inName) {
        return std::any_of(inPlaylists.begin(), inPlaylists.end(),
                           [&](const SPlaylistInfo& inPlaylist) { return inPlaylist.mName == inName; });
    };
    const std::vector<std::string> songs = NamedSongs(inPlaylists);
    if (change.mKind == "rename" && IsFileNameAllowed(change.mNewName))
    {
        const bool done = listed(change.mNewName) && !listed(change.mName);
        // The folder goes under the name the file has; the rows of its songs follow it.
        const std::string from = done ? change.mName : change.mNewName;
        const std::string to = done ? change.mNewName : change.mName;
        if (!MoveFolderWithRows(from, to))
            return false;
        NLOG("playlist", kLogNotice, "[Playlist] the rename of playlist ", change.mName, " cut short was ",
             done ? "finished" : "undone");
    }
    else if (change.mKind == "import")
    {
        // The imported playlists the file does not list never arrived: their folders and rows go.
        size_t begin = 0;
        while (begin <= change.mName.size())
        {
            const size_t end = std::min(change.mName.find('/', begin), change.mName.size());
            const std::string name = change.mName.substr(begin, end - begin);
            if (!name.empty() && !listed(name))
                RemovePlaylistFolderAndRows(name);
            begin = end + 1;
        }
        NLOG("playlist", kLogNotice, "[Playlist] the import of ", change.mName, " cut short was repaired");
    }
    else if (change.mKind == "delete")
    {
        // The folder is touched only once the file no longer lists the playlist: while it does, the
        // deletion never happened.
        if (!listed(change.mName))
            RemovePlaylistFolderAndRows(change.mName);
        NLOG("playlist", kLogNotice, "[Playlist] the deletion of playlist ", change.mName, " cut short was ",
             listed(change.mName) ? "undone" : "finished");
    }
    else if (change.mKind == "songs")
    {
        // A copy goes once the file names no song in it: an added one never was, a removed one is gone.
        for (const std::string& copy : change.mCopies)
            if (IsPlainRelative(copy) && !NamesSongIn(songs, copy))
                RemoveSongCopyAndRows(copy);
    }
    else if (change.mKind == "move song" && IsPlainRelative(change.mName) && IsPlainRelative(change.mNewName))
    {
        // The copy folder goes where the file names it.
        const bool done = NamesSongIn(songs, change.mNewName) && !NamesSongIn(songs, change.mName);
        const std::string from = done ? change.mName : change.mNewName;
        const std::string to = done ? change.mNewName : change.mName;
        if (!MoveFolder(from, to))
            return false;
        // Only the moved song's row follows (mCopies: its file below the copy folder).
        for (const std::string& file : change.mCopies)
            if (IsPlainRelative(file))
                Execute("UPDATE Preset_Id SET file_path = ? WHERE file_path = ?",
                        {PlaylistFolderText(to) + file, PlaylistFolderText(from) + file});
    }
    else if (change.mKind == "rename song" && IsPlainRelative(change.mName) && IsPlainRelative(change.mNewName) &&
             change.mName != change.mNewName)
    {
        // The file the playlist file names stays, with the row; the other one goes.
        const bool done = std::find(songs.begin(), songs.end(), change.mNewName) != songs.end();
        const std::string keep = done ? change.mNewName : change.mName;
        const std::string drop = done ? change.mName : change.mNewName;
        const fs::path keptFile = fs::path(mPlaylistsFolder) / fs::u8path(keep);
        PresetData kept;
        if (!PresetData::ReadPresetFile(keptFile.u8string(), kept, false, false))
        {
            NLOG("playlist", kLogError, "[Playlist] the song ", keptFile.u8string(), " cannot be read: the rename is "
                                        "left to repair");
            return false;
        }
        const std::string keptPath = (fs::path(mPlaylistsFolder) / fs::u8path(keep)).generic_u8string();
        const std::string droppedPath = (fs::path(mPlaylistsFolder) / fs::u8path(drop)).generic_u8string();
        if (QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {keptPath}).empty())
            Execute("UPDATE Preset_Id SET name = ?, file_path = ? WHERE file_path = ?",
                    {kept.mId.mName, keptPath, droppedPath});
        const std::string rows = "SELECT key_id FROM Preset_Id WHERE file_path = ?";
        Execute("DELETE FROM Preset_Characteristics WHERE preset_key IN (" + rows + ")", {droppedPath});
        Execute("DELETE FROM Preset_Id WHERE file_path = ?", {droppedPath});
        std::error_code error;
        fs::remove(fs::u8path(droppedPath), error);
        if (error)
        {
            NLOG("playlist", kLogError, "[Playlist] the song file ", droppedPath, " could not be removed: ",
                 error.message());
            return false;
        }
    }
    return true;
}

bool PlaylistController::MoveFolder(const std::string& inFrom, const std::string& inTo)
{
    const fs::path folder(mPlaylistsFolder);
    std::error_code error;
    if (IsPlainRelative(inFrom) && IsPlainRelative(inTo) && FolderExists(folder / fs::u8path(inFrom)) &&
        !PathExists(folder / fs::u8path(inTo)))
        fs::rename(folder / fs::u8path(inFrom), folder / fs::u8path(inTo), error);
    if (error)
    {
        NLOG("playlist", kLogError, "[Playlist] the folder ", inTo, " could not be put back: ", error.message());
        return false;
    }
    return true;
}

bool PlaylistController::MoveFolderWithRows(const std::string& inFrom, const std::string& inTo)
{
    if (!MoveFolder(inFrom, inTo))
        return false;
    const std::string oldPrefix = PlaylistFolderText(inFrom);
    Execute("UPDATE Preset_Id SET file_path = ? || substr(file_path, length(?) + 1) WHERE "
            "substr(file_path, 1, length(?)) = ?",
            {PlaylistFolderText(inTo), oldPrefix, oldPrefix, oldPrefix});
    return true;
}

void PlaylistController::RemoveSongCopyAndRows(const std::string& inCopy)
{
    const std::string prefix = PlaylistFolderText(inCopy);
    const std::string below = "SELECT key_id FROM Preset_Id WHERE substr(file_path, 1, length(?)) = ?";
    Execute("DELETE FROM Preset_Characteristics WHERE preset_key IN (" + below + ")", {prefix, prefix});
    Execute("DELETE FROM Preset_Id WHERE key_id IN (" + below + ")", {prefix, prefix});
    std::error_code error;
    const fs::path folder = fs::path(mPlaylistsFolder) / fs::u8path(inCopy);
    if (FolderExists(folder))
        fs::remove_all(folder, error);
    if (error)
        NLOG("playlist", kLogError, "[Playlist] the song copy ", folder.u8string(), " could not be removed: ",
             error.message());
}

bool PlaylistController::BeginSongChange(const PendingChange& inChange)
{
    if (!WritePendingChange(inChange))
        return false;
    mSongChange = inChange;
    StoreStep("recorded");
    return true;
}

bool PlaylistController::RecordSongCopy(const std::string& inPlaylistName, const std::string& inCopyName)
{
    if (!mSongChange)
        return true;
    mSongChange->mCopies.push_back(RelativeText(fs::u8path(inPlaylistName) / fs::u8path(inCopyName)));
    if (!WritePendingChange(*mSongChange))
    {
        mSongChange->mCopies.pop_back();
        return false;
    }
    StoreStep("copy recorded");
    return true;
}

void PlaylistController::EndSongChange()
{
    if (!mSongChange)
        return;
    const PendingChange change = std::move(*mSongChange);
    mSongChange.reset();
    try
    {
        std::vector<SPlaylistInfo> playlists;
        if (!ParseFromFile(playlists, std::string()))
        {
            // The record stays: the next start settles the change.
            NLOG("playlist", kLogError, "[Playlist] the playlist file cannot be read: the ", change.mKind,
                 " is settled at the next start");
            return;
        }
        if (!SettlePendingChange(change, playlists))
            return;
        StoreStep("settled");
        RemovePendingChange();
    }
    catch (const std::exception& exception)
    {
        NLOG("playlist", kLogError, "[Playlist] the ", change.mKind, " is settled at the next start: ",
             exception.what());
    }
}

bool PlaylistController::CommitRowsWithFile(const char* inDone, bool& outFileAhead,
                                            const std::function<void()>& inChangeRows)
{
    outFileAhead = false;
    bool committed = false;
    bool fileWritten = false;
    try
    {
        // The file is written from the transaction's rows; it commits only once the file is written.
        Transaction transaction(mDatabase);
        if (!transaction.IsOpen())
            throw DatabaseError(std::string("The playlist could not be ") + inDone, transaction.GetBeginCode());
        inChangeRows();
        StoreStep("rows written");
        SaveToFile(false);
        fileWritten = mLastSaveSucceeded;
        if (fileWritten)
        {
            StoreStep("file written");
            committed = transaction.Commit();
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("playlist", kLogError, "[Playlist] the playlist could not be ", inDone, ": ", exception.what());
    }
    if (!committed && fileWritten)
    {
        // The file holds the change, the rows do not: the file is written again from the rows.
        SaveToFile(false);
        outFileAhead = !mLastSaveSucceeded;
        if (outFileAhead)
            NLOG("playlist", kLogError, "[Playlist] the playlist is ", inDone, " at the next start");
    }
    if (committed)
        StoreStep("committed");
    return committed;
}

bool PlaylistController::RenamePlaylistInStore(int64_t inKey, const std::string& inOldName,
                                               const std::string& inNewName)
{
    const fs::path folder(mPlaylistsFolder);
    const fs::path oldFolder = folder / fs::u8path(inOldName);
    const fs::path newFolder = folder / fs::u8path(inNewName);
    // A name that is no file name here (a playlist file from elsewhere) may still have a folder:
    // its songs are there, and neither the move nor the repair after a kill would take them along.
    if (!IsFileNameAllowed(inOldName) && FolderExists(oldFolder))
    {
        NLOG("playlist", kLogError, "[Playlist] the playlist ", inOldName,
             " cannot be renamed: its name is no file name here, its folder stays as it is");
        return false;
    }
    // A name that is no file name never led to a folder of its own: nothing to move.
    const bool move = IsFileNameAllowed(inOldName) && FolderExists(oldFolder);
    // A folder already of the new name is no playlist of ours: only an empty one is replaced.
    std::error_code emptyError;
    if (move && PathExists(newFolder) && !(FolderExists(newFolder) && fs::is_empty(newFolder, emptyError)))
    {
        NLOG("playlist", kLogError, "[Playlist] the playlist cannot be renamed: ", newFolder.u8string(), " exists");
        return false;
    }
    if (!WritePendingChange({"rename", inOldName, inNewName, {}}))
        return false;
    StoreStep("recorded");
    std::error_code error;
    if (move)
        fs::rename(oldFolder, newFolder, error);
    else
        fs::create_directories(newFolder, error);
    if (error)
    {
        NLOG("playlist", kLogError, "[Playlist] the folder of playlist ", inOldName, " could not be renamed: ",
             error.message());
        RemovePendingChange();
        return false;
    }
    StoreStep("folder moved");
    bool fileAhead = false;
    const bool committed = CommitRowsWithFile("renamed", fileAhead, [&] {
        Execute("UPDATE Playlists SET name = ? WHERE key_id = ?", {inNewName, inKey});
        if (move)
        {
            const std::string oldPrefix = PlaylistFolderText(inOldName);
            // Only paths that begin with the old folder change (a folder of another name that
            // contains this one's text elsewhere keeps its paths).
            Execute("UPDATE Preset_Id SET file_path = ? || substr(file_path, length(?) + 1) WHERE "
                    "substr(file_path, 1, length(?)) = ?",
                    {PlaylistFolderText(inNewName), oldPrefix, oldPrefix, oldPrefix});
        }
    });
    // The file holds the rename: the next start finishes it from the record.
    if (fileAhead)
        return false;
    if (!committed)
    {
        std::error_code back;
        if (move)
            fs::rename(newFolder, oldFolder, back);
        else
            fs::remove(newFolder, back);
        if (back)
        {
            // The record stays: the next start puts the folder back.
            NLOG("playlist", kLogError, "[Playlist] the folder of playlist ", inOldName, " could not be put back: ",
                 back.message());
            return false;
        }
        RemovePendingChange();
        return false;
    }
    RemovePendingChange();
    return true;
}

bool PlaylistController::DeletePlaylistFromStore(int64_t inKey, const std::string& inName)
{
    if (!WritePendingChange({"delete", inName, std::string(), {}}))
        return false;
    StoreStep("recorded");
    bool fileAhead = false;
    // The folder goes only once rows and file no longer hold the playlist.
    const bool committed = CommitRowsWithFile("deleted", fileAhead, [&] {
        Execute("DELETE FROM Preset_Playlists WHERE playlist_key = ?", {inKey});
        Execute("DELETE FROM Playlists WHERE key_id = ?", {inKey});
    });
    // The file no longer lists the playlist: the next start finishes the deletion from the record.
    if (fileAhead)
        return false;
    if (!committed)
    {
        RemovePendingChange();
        return false;
    }
    // The song copies' rows go with their files.
    try
    {
        RemovePlaylistFolderAndRows(inName);
    }
    catch (const std::exception& exception)
    {
        // The record stays: the next start removes what is left.
        NLOG("playlist", kLogError, "[Playlist] the songs of playlist ", inName, " are removed at the next start: ",
             exception.what());
        return true;
    }
    StoreStep("folder removed");
    RemovePendingChange();
    return true;
}

} // namespace Norvane::JuceNorvaneLib
