// Editing the playlists: moving songs, creating, renaming and deleting playlists, adding songs as
// private copies of presets, renaming and saving songs.
#include "PresetBrowser/PlaylistController.h"

#include "CException.h"
#include "CLog.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"
#include "StringTools.h"
#include "PresetBrowser/PlaylistViews.h"
#include "xml_tools.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {

// The name pattern of a song's copy folder: ten hexadecimal digits.
constexpr const char* kCopyFolderPattern = "%%%%%%%%%%";
// The slots of a playlist: the most songs it holds.
constexpr int32_t kSlotsPerPlaylist = 128;
// The longest name a folder may have on the file systems we write to, in bytes.
constexpr size_t kLongestFolderName = 255;
constexpr int32_t kRemovalAttempts = 10;
constexpr std::chrono::milliseconds kRemovalPause{250};

std::string ToForwardSlashes(std::string inPath)
{
    std::replace(inPath.begin(), inPath.end(), '\\', '/');
    return inPath;
}

// Whether a path lies strictly below a folder (both taken lexically: ".." is resolved, links are not).
bool IsBelowFolder(const fs::path& inPath, const fs::path& inFolder)
{
    fs::path folder = inFolder.lexically_normal();
    if (folder.has_filename() == false && folder.has_parent_path())
        folder = folder.parent_path();
    const fs::path relative = inPath.lexically_normal().lexically_relative(folder);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

// A copy folder name that is not yet taken in the folder.
std::string MakeFreeCopyFolderName(const fs::path& inFolder)
{
    std::string name;
    do
        name = MakeRandomHexId(kCopyFolderPattern);
    while (fs::exists(inFolder / name));
    return name;
}

// The marks of a preset copied into a playlist, on the main id and every slot's id.
void MarkAsSongCopy(PresetData& ioPreset)
{
    auto mark = [](PresetDataId& ioId) {
        ioId.mIsFactory = false;
        ioId.mPlaylistPreset = 1;
        ioId.mPlaylistPresetMappingInitialized = false;
    };
    mark(ioPreset.mId);
    for (PresetDataId& id : ioPreset.mChildIds)
        mark(id);
}

// The name without its numbered suffix " (n)"; the name itself when it has none.
std::string WithoutNumberSuffix(const std::string& inName)
{
    if (inName.size() <= 4 || inName.back() != ')')
        return inName;
    const size_t open = inName.rfind('(');
    if (open == std::string::npos || open < 2 || open + 2 >= inName.size() || inName[open - 1] != ' ')
        return inName;
    for (size_t at = open + 1; at + 1 < inName.size(); ++at)
        if (inName[at] < '0' || inName[at] > '9')
            return inName;
    return inName.substr(0, open - 1);
}

} // namespace

// ---- Preset-copy statements ----

PlaylistStatement MakeRenamePresetQuery(const std::string& inOldName, const std::string& inNewName,
                                        const std::string& inOldPath, const std::string& inNewPath)
{
    return {"UPDATE Preset_Id SET name = ?, file_path = ? WHERE Preset_Id.name = ? AND Preset_Id.file_path = ?",
            {inNewName, inNewPath, inOldName, inOldPath}};
}

PlaylistStatement MakeCopyPresetRowQuery(const std::string& inName, const std::string& inSourcePath,
                                         const std::string& inNewPath)
{
    return {"INSERT INTO Preset_Id(name, type, instrument_key, sound_designer, rating, pack, comment, file_path, "
            "time_last_save, favorite, instrument_variation_key_id, featured_idx, mode, hide_in_browser, "
            "sample_duration) SELECT ?, Preset_Id.type, Preset_Id.instrument_key, Preset_Id.sound_designer, "
            "Preset_Id.rating, Preset_Id.pack, Preset_Id.comment, ?, Preset_Id.time_last_save, Preset_Id.favorite, "
            "Preset_Id.instrument_variation_key_id, Preset_Id.featured_idx, Preset_Id.mode, 1, "
            "Preset_Id.sample_duration FROM Preset_Id WHERE Preset_Id.name = ? AND Preset_Id.file_path = ?",
            {inName, inNewPath, inName, inSourcePath}};
}

PlaylistStatement MakeCopyCharacteristicsQuery(int32_t inSourceKey, int32_t inNewKey)
{
    return {"INSERT INTO Preset_Characteristics(preset_key, characteristic_key) SELECT ?, "
            "Preset_Characteristics.characteristic_key FROM Preset_Characteristics WHERE "
            "Preset_Characteristics.preset_key = ?",
            {inNewKey, inSourceKey}};
}

// ---- Helpers of the editing operations ----

void PlaylistController::ShowViewMessage(const std::string& inTitle, const std::string& inText)
{
    if (mPlaylistComponent)
        mPlaylistComponent->ShowMessage(inTitle, inText);
}

int PlaylistController::sStoreLockMilliseconds = 5000;

std::unique_ptr<StoreLock> PlaylistController::LockStoreForChange()
{
    auto lock = std::make_unique<StoreLock>(Norvane::Resources::GetInstance()->MakeUserFolder("tmp"),
                                            sStoreLockMilliseconds);
    if (!lock->IsBusy())
        return lock;
    NLOG("playlist", kLogError, "[Playlist] the store is locked by another instance: the change is not made");
    ShowViewMessage("Action canceled", "Another instance is changing the playlists: try again in a moment");
    return nullptr;
}

bool PlaylistController::RefuseEditOfUnreadFile()
{
    if (mFileRefusal.empty() || mFileRead)
        return false;
    const std::string message = "The playlist file " + sPlaylistConfFile + " " + mFileRefusal;
    NLOG("gui", kLogError, "[Playlist] ", message);
    ShowViewMessage("Action canceled", message);
    return true;
}

void PlaylistController::ShiftHeaderIndexes(int64_t inFrom, int64_t inDelta)
{
    for (int64_t& header : mHeaderIndexes)
        if (header >= inFrom)
            header += inDelta;
}

std::string PlaylistController::GetHeaderName(int32_t inOrdinal) const
{
    const int32_t header = GetHeaderEntryIndex(inOrdinal);
    return header < 0 ? std::string() : mEntries[static_cast<size_t>(header)].mPlaylist.mName;
}

std::string PlaylistController::PlaylistFolderText(const std::string& inPlaylistName) const
{
    return ToForwardSlashes((fs::path(mPlaylistsFolder) / inPlaylistName).string()) + "/";
}

void PlaylistController::SetBackgroundRunner(BackgroundRunner inRunner, Pause inPause)
{
    mBackgroundRunner = std::move(inRunner);
    mRemovalPause = std::move(inPause);
}

// ---- Moving songs ----

bool PlaylistController::MoveEntry(int32_t inSourceIndex, int32_t inDropPosition)
{
    if (RefuseEditOfUnreadFile())
        return true;
    const auto lock = LockStoreForChange();
    if (!lock)
        return true;
    const int32_t count = static_cast<int32_t>(mEntries.size());
    // Only a song moves; a header or an index outside the list is no source.
    if (inSourceIndex < 0 || inSourceIndex >= count || mEntries[static_cast<size_t>(inSourceIndex)].mIsHeader ||
        inDropPosition < 0 || inDropPosition > count)
        return true;
    const int32_t playlists = static_cast<int32_t>(mHeaderIndexes.size());
    const int32_t source = GetPlaylistIndexOfEntry(inSourceIndex);
    int32_t target = GetPlaylistIndexOfEntry(inDropPosition);
    if (target == playlists && inDropPosition == count)
        target = playlists - 1;
    // A song dropped on a header goes to the end of the playlist before it.
    if (GetPlaylistIndexAtHeader(inDropPosition) != -1)
        --target;
    if (source < 0 || target < 0 || source >= playlists || target >= playlists)
        return true;
    // The slots are written from this list: one that another instance changed meanwhile is read
    // again instead, and the move (asked by places in the old list) is not made.
    if (!AreSongsShownAsStored(source) || !AreSongsShownAsStored(target))
        return false;

    const int32_t landing = inSourceIndex < inDropPosition ? inDropPosition - 1 : inDropPosition;
    auto begin = mEntries.begin();
    if (source == target)
    {
        if (inSourceIndex < landing)
            std::rotate(begin + inSourceIndex, begin + inSourceIndex + 1, begin + landing + 1);
        else if (landing < inSourceIndex)
            std::rotate(begin + landing, begin + inSourceIndex, begin + inSourceIndex + 1);
        bool fileAhead = false;
        if (!CommitRowsWithFile("moved", fileAhead, [&] { WritePlaylistSlotRows(GetPlaylistNumber(source)); }))
        {
            ShowViewMessage("Action canceled", "The song could not be moved");
            Reload();
            return true;
        }
    }
    else
    {
        PlaylistEntry entry = mEntries[static_cast<size_t>(inSourceIndex)];
        const std::string sourceName = GetPlaylistName(source);
        const std::string targetName = GetPlaylistName(target);
        const std::string from = PlaylistFolderText(sourceName);
        const std::string oldPath = entry.mSong.mPath;
        // The copy folder is the first folder below the source playlist's folder; a song stored
        // anywhere else is not moved.
        const size_t slash = oldPath.find('/', from.size());
        if (!IsFileNameAllowed(sourceName) || !IsFileNameAllowed(targetName) ||
            oldPath.compare(0, from.size(), from) != 0 || slash == std::string::npos ||
            !IsFileNameAllowed(oldPath.substr(from.size(), slash - from.size())))
        {
            NLOG("internal", kLogWarning, "The song ", oldPath, " is not in the folder of its playlist: not moved");
            return true;
        }
        const fs::path copyFolder = oldPath.substr(0, slash);
        const fs::path targetFolder = GetPlaylistFolder(targetName);
        // A copy folder of the same name in the target belongs to another song: the moved one gets
        // a fresh name instead of replacing it.
        std::string copyName = copyFolder.filename().string();
        if (fs::exists(targetFolder / copyName))
            copyName = MakeFreeCopyFolderName(targetFolder);
        const std::string newPath = PlaylistFolderText(targetName) + copyName + oldPath.substr(slash);

        // The folder moves first, then rows of both playlists and the file change together: a kill
        // in between is settled at start by where the file names the song.
        const SongChangeEnd settle{*this};
        std::error_code error;
        if (BeginSongChange({"move song", sourceName + "/" + copyFolder.filename().u8string(),
                             targetName + "/" + copyName, {oldPath.substr(slash + 1)}}))
            fs::rename(copyFolder, targetFolder / copyName, error);
        else
            error = std::make_error_code(std::errc::io_error);
        if (error)
        {
            NLOG("internal", kLogError, "[Playlist] the song ", oldPath, " could not be moved: ", error.message());
            ShowViewMessage("Action canceled", "The song could not be moved");
            return true;
        }
        StoreStep("folder moved");

        mEntries.erase(begin + inSourceIndex);
        ShiftHeaderIndexes(inSourceIndex, -1);
        entry.mSong.mPath = newPath;
        mEntries.insert(mEntries.begin() + landing, entry);
        ShiftHeaderIndexes(landing, 1);
        bool fileAhead = false;
        if (!CommitRowsWithFile("moved", fileAhead, [&] {
                Execute("UPDATE Preset_Id SET file_path = ? WHERE file_path = ?", {newPath, oldPath});
                WritePlaylistSlotRows(GetPlaylistNumber(source));
                WritePlaylistSlotRows(GetPlaylistNumber(target));
            }))
        {
            ShowViewMessage("Action canceled", "The song could not be moved");
            Reload();
            return true;
        }
    }

    if (mCurrentIndex == inSourceIndex)
        mCurrentIndex = landing;
    else if (inSourceIndex < mCurrentIndex && mCurrentIndex <= landing)
        --mCurrentIndex;
    else if (landing <= mCurrentIndex && mCurrentIndex < inSourceIndex)
        ++mCurrentIndex;
    Reload();
    return true;
}

// ---- Playlists ----

bool PlaylistController::IsPlaylistNameAllowed(const std::string& inName)
{
    return IsFileNameAllowed(inName) && inName.size() <= kLongestFolderName && ValidUtf8(inName) == inName;
}

void PlaylistController::CreateOrRenamePlaylist(const std::string& inName, int32_t inNumber, bool inReloadAndSave,
                                                bool inMakeUnique)
{
    mLastMadePlaylistName.clear();
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    if (inName.empty())
        return;
    if (!IsPlaylistNameAllowed(inName))
    {
        ShowViewMessage("Action canceled", "This playlist name is not allowed");
        return;
    }
    const int32_t instrument = InstrumentId();
    KeyAndText existing;
    // A number this instance does not show asks for a new playlist: a row of that number is one
    // that another instance made meanwhile, never renamed from here.
    const bool shown = inNumber >= 0 && GetPlaceOfNumber(inNumber) >= 0;
    if (shown)
    {
        Execute("SELECT key_id, name FROM Playlists WHERE idx = ? AND instrument_id = ?", {inNumber, instrument},
                &StoreKeyAndText, &existing);
        // A playlist shown that another instance deleted or changed meanwhile is read again first.
        if (existing.mKey == 0)
        {
            Reload();
            return;
        }
        if (!IsShownAsStored(inNumber, existing))
            return;
    }
    const bool rename = existing.mKey != 0;
    // The playlist keeps its name when asked for the one it has.
    if (rename && existing.mText == inName)
        return;
    // A new playlist's name and number are chosen inside the write transaction that adds it, so
    // that two instances never take the same ones.
    std::optional<Transaction> creation;
    if (!rename)
    {
        creation.emplace(mDatabase);
        if (!creation->IsOpen())
            throw DatabaseError("The playlist could not be created", creation->GetBeginCode());
    }

    const std::string base = inMakeUnique ? WithoutNumberSuffix(inName) : inName;
    std::string name = base;
    for (int32_t number = 1;; ++number)
    {
        const std::string other = QueryKey("SELECT key_id FROM Playlists WHERE name = ? AND instrument_id = ? AND "
                                           "key_id != ?",
                                           {name, instrument, existing.mKey});
        if (other.empty())
            break;
        if (!inMakeUnique)
        {
            ShowViewMessage("Action canceled", "Playlists names must be unique");
            return;
        }
        name = base + " (" + std::to_string(number) + ")";
    }
    if (rename && existing.mText == name)
        return;

    if (rename)
    {
        // Folder, rows and file change together or not at all; a kill in between is repaired at start.
        if (!RenamePlaylistInStore(existing.mKey, existing.mText, name))
        {
            ShowViewMessage("Action canceled", "The playlist could not be renamed");
            Reload();
            return;
        }
    }
    else
    {
        AddPlaylistRows(name, NextFreePlaylistIndex());
        if (!creation->Commit())
            throw DatabaseError("The playlist could not be created", 1);
        mLastMadePlaylistName = name;
        std::error_code error;
        fs::create_directories(fs::path(mPlaylistsFolder) / name, error);
        if (error)
            NLOG("internal", kLogError, "The folder of playlist ", name, " could not be made: ", error.message());
    }

    if (inReloadAndSave)
    {
        Reload();
        SaveToFile(false);
    }
}

void PlaylistController::DeletePlaylist(int32_t inNumber, bool inReloadAndSave)
{
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    KeyAndText row;
    Execute("SELECT key_id, name FROM Playlists WHERE idx = ? AND instrument_id = ?", {inNumber, InstrumentId()},
            &StoreKeyAndText, &row);
    // Without a row of that number, or with another than the one shown, nothing goes.
    if (row.mKey == 0 || !IsShownAsStored(inNumber, row))
        return;
    // Rows and file change together or not at all, the folder goes after them; a kill in between is
    // repaired at start.
    if (!DeletePlaylistFromStore(row.mKey, row.mText))
    {
        ShowViewMessage("Action canceled", "The playlist could not be deleted");
        Reload();
        return;
    }
    if (inReloadAndSave)
    {
        Reload();
        SaveToFile(false);
    }
}

void PlaylistController::ReadAgainWhenRenamed(int32_t inNumber)
{
    KeyAndText row;
    try
    {
        Execute("SELECT key_id, name FROM Playlists WHERE idx = ? AND instrument_id = ?", {inNumber, InstrumentId()},
                &StoreKeyAndText, &row);
    }
    catch (const std::exception& e)
    {
        // Only a check: the edit goes on with what is shown, and says so itself if it fails too.
        NLOG("playlist", kLogWarning, "[Playlist] playlist ", inNumber, " could not be read again: ", e.what());
        return;
    }
    IsShownAsStored(inNumber, row);
}

bool PlaylistController::IsShownAsStored(int32_t inNumber, const KeyAndText& inRow)
{
    const int32_t place = GetPlaceOfNumber(inNumber);
    if (place < 0 || inRow.mKey == 0 || GetPlaylistName(place) == inRow.mText)
        return true;
    NLOG("playlist", kLogWarning, "[Playlist] playlist ", inNumber, " was changed by another instance: read again");
    Reload();
    return false;
}

bool PlaylistController::AreSongsShownAsStored(int32_t inPlace)
{
    const int32_t header = GetHeaderEntryIndex(inPlace);
    std::vector<std::string> shown;
    for (size_t i = static_cast<size_t>(header) + 1; header >= 0 && i < mEntries.size() && !mEntries[i].mIsHeader; ++i)
        shown.push_back(mEntries[i].mSong.mPath);
    std::vector<std::string> stored;
    for (const SPresetInfo& song : QuerySongs(GetPlaylistNumber(inPlace)))
        if (!song.mPath.empty() && !song.mName.empty())
            stored.push_back(song.mPath);
    if (shown == stored)
        return true;
    NLOG("playlist", kLogWarning, "[Playlist] the songs of playlist ", GetHeaderName(inPlace),
         " were changed by another instance: read again");
    Reload();
    return false;
}

std::string PlaylistController::GetPlaylistFolder(const std::string& inPlaylistName)
{
    if (!IsFileNameAllowed(inPlaylistName))
        NTHROW("This playlist name is not allowed: " + inPlaylistName);
    const fs::path folder = fs::path(mPlaylistsFolder) / inPlaylistName;
    if (!fs::exists(folder))
        fs::create_directories(folder);
    return folder.string();
}

void PlaylistController::AddUntitledPlaylist()
{
    if (RefuseEditOfUnreadFile())
        return;
    CreateOrRenamePlaylist("Untitled " + GetPlaylistTerm(false), kNewPlaylist, true, true);
}

void PlaylistController::SetPlaylistIndex(const std::string& inName, int32_t inOldIndex, int32_t inNewIndex)
{
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    Execute("UPDATE Playlists SET idx = ? WHERE idx = ? AND name = ? AND instrument_id = ?",
            {inNewIndex, inOldIndex, inName, InstrumentId()});
}

// ---- Adding songs ----

std::string PlaylistController::CopyPresetIntoPlaylist(const std::string& inSourcePath,
                                                       const std::string& inPlaylistName)
{
    PresetData preset;
    if (!fs::exists(fs::u8path(inSourcePath)) || !PresetData::ReadPresetFile(inSourcePath, preset, false, false))
    {
        NLOG("internal", kLogError, "Preset ", inSourcePath, " could not be read for playlist ", inPlaylistName);
        return {};
    }
    MarkAsSongCopy(preset);
    // The name and the bank become folder and file names of the copy.
    if (!IsFileNameAllowed(preset.mId.mName) || !IsFileNameAllowed(preset.mId.mPackName))
    {
        NLOG("internal", kLogError, "Preset ", inSourcePath, " has a name or bank that cannot name a file");
        return {};
    }
    const fs::path playlistFolder = GetPlaylistFolder(inPlaylistName);
    const std::string copyName = MakeFreeCopyFolderName(playlistFolder);
    // Within a song change the copy is recorded before it exists.
    if (!RecordSongCopy(inPlaylistName, copyName))
        return {};
    const std::string relative = copyName + "/" + preset.mId.GetFilePath("");
    const std::string copyPath = ToForwardSlashes((playlistFolder / relative).string());
    try
    {
        fs::create_directories(fs::path(copyPath).parent_path());
    }
    catch (...)
    {
        NLOG("internal", kLogError, "create_directories failed for ", copyPath);
        return {};
    }
    if (!PresetData::WritePresetFile(copyPath, preset))
    {
        NLOG("internal", kLogError, "The song copy ", copyPath, " could not be written");
        return {};
    }
    StoreStep("song copied");
    return copyPath;
}

std::string PlaylistController::DropInConcert(const std::string& inPresetPath, int32_t inOrdinal)
{
    const int32_t header = GetHeaderEntryIndex(inOrdinal);
    if (header < 0)
        return {};
    const std::string playlistName = GetHeaderName(inOrdinal);
    const std::string source = ToForwardSlashes(inPresetPath);
    const std::string presetName = QueryKey("SELECT name FROM Preset_Id WHERE file_path = ?", {source});
    if (presetName.empty())
    {
        NLOG("internal", kLogError, "Preset ", inPresetPath, " not found in DB");
        return {};
    }
    const std::string copyPath = CopyPresetIntoPlaylist(source, playlistName);
    if (copyPath.empty())
        return {};
    const std::string relative =
        ToForwardSlashes(fs::path(copyPath).lexically_relative(GetPlaylistFolder(playlistName)).string());

    const PlaylistStatement copyRow = MakeCopyPresetRowQuery(presetName, source, copyPath);
    Execute(copyRow.mSql, copyRow.mValues);
    const std::string sourceKey = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {source});
    const std::string copyKey = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {copyPath});
    if (!sourceKey.empty() && !copyKey.empty())
    {
        const PlaylistStatement links = MakeCopyCharacteristicsQuery(std::stoi(sourceKey), std::stoi(copyKey));
        Execute(links.mSql, links.mValues);
    }
    StoreStep("song row added");
    return ToForwardSlashes(relative);
}

int32_t PlaylistController::InsertSongCopies(const std::vector<std::string>& inPaths, int32_t inNumber,
                                             int32_t inPosition)
{
    const int32_t place = GetPlaceOfNumber(inNumber);
    const std::string playlistKey = QueryPlaylistKey(inNumber);
    if (playlistKey.empty())
        return 0;
    const std::string folder = PlaylistFolderText(GetHeaderName(place));
    const int32_t header = GetHeaderEntryIndex(place);
    const int32_t next = GetHeaderEntryIndex(place + 1);
    int32_t songs = (next >= 0 ? next : static_cast<int32_t>(mEntries.size())) - header - 1;
    int32_t position = inPosition;
    std::string notAdded;
    for (const std::string& path : inPaths)
    {
        // A full playlist takes no copy that its slots could not hold.
        if (songs >= kSlotsPerPlaylist)
        {
            NLOG("playlist", kLogWarning, "Playlist ", GetHeaderName(place), " is full: ", path, " not added");
            break;
        }
        std::string relative;
        try
        {
            relative = DropInConcert(path, place);
        }
        catch (const std::exception& e)
        {
            // A full disk fails the database too: the song is not added, and the others are tried.
            NLOG("internal", kLogError, "[Playlist] ", path, " could not be added: ", e.what());
        }
        if (relative.empty())
        {
            notAdded += (notAdded.empty() ? "" : ", ") + fs::u8path(path).filename().u8string();
            continue;
        }
        const std::string full = folder + relative;
        const std::string presetKey = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {full});
        if (playlistKey.empty() || presetKey.empty())
            continue;
        PlaylistEntry entry;
        entry.mSong.mIndex = std::stoi(presetKey);
        entry.mSong.mPath = full;
        mEntries.insert(mEntries.begin() + position, entry);
        ShiftHeaderIndexes(position, 1);
        // The current song moves with the list now, before the merge places other instances' songs
        // by where it is.
        if (mCurrentIndex >= position)
            ++mCurrentIndex;
        ++position;
        ++songs;
    }
    // A copy that could not be made (an unreadable preset, a full disk) is said, not skipped unseen.
    if (!notAdded.empty())
        ShowViewMessage("Action canceled", "Could not be added to the playlist " + GetHeaderName(place) + ": " + notAdded);
    return position - inPosition;
}

void PlaylistController::WriteAddedSongsIntoSlots(int32_t inNumber)
{
    bool fileAhead = false;
    // The slots and the file change together: the rows commit once the file names the songs.
    if (!CommitRowsWithFile("changed", fileAhead, [&] { MergeAndWriteAddedSongs(inNumber); }))
        throw DatabaseError("The songs could not be added", 1);
}

void PlaylistController::MergeAndWriteAddedSongs(int32_t inNumber)
{
    // Reread inside the write transaction: songs another instance added to this playlist since this
    // list was read are kept, each after the song it follows in the database.
    const int32_t header = GetHeaderEntryIndex(GetPlaceOfNumber(inNumber));
    if (header >= 0)
    {
        int32_t place = header + 1;
        for (const SPresetInfo& stored : QuerySongs(inNumber))
        {
            if (stored.mPath.empty())
                continue;
            int32_t listed = header + 1;
            while (listed < static_cast<int32_t>(mEntries.size()) && !mEntries[listed].mIsHeader &&
                   mEntries[listed].mSong.mPath != stored.mPath)
                ++listed;
            if (listed < static_cast<int32_t>(mEntries.size()) && !mEntries[listed].mIsHeader)
            {
                place = listed + 1;
                continue;
            }
            PlaylistEntry entry;
            entry.mSong = stored;
            mEntries.insert(mEntries.begin() + place, entry);
            ShiftHeaderIndexes(place, 1);
            if (mCurrentIndex >= place)
                ++mCurrentIndex;
            ++place;
        }
    }
    WritePlaylistSlotRows(inNumber);
}

bool PlaylistController::AddSongs(const std::vector<std::string>& inPaths, int32_t inNumber, int32_t inPosition,
                                  int32_t& outInserted)
{
    outInserted = 0;
    // Every copy made is recorded; the end removes those the file does not name.
    const SongChangeEnd settle{*this};
    if (!BeginSongChange({"songs", std::string(), std::string(), {}}))
    {
        ShowViewMessage("Action canceled", "The songs could not be added to the playlist " +
                                               GetHeaderName(GetPlaceOfNumber(inNumber)));
        return false;
    }
    const std::vector<PlaylistEntry> entries = mEntries;
    const std::vector<int64_t> headers = mHeaderIndexes;
    const int32_t current = mCurrentIndex;
    try
    {
        outInserted = InsertSongCopies(inPaths, inNumber, inPosition);
        WriteAddedSongsIntoSlots(inNumber);
        return true;
    }
    catch (const std::exception& e)
    {
        // A database that takes nothing (a full disk): the add fails and says so.
        NLOG("internal", kLogError, "[Playlist] the songs could not be added to playlist ", inNumber, ": ", e.what());
        ShowViewMessage("Action canceled", "The songs could not be added to the playlist " +
                                               GetHeaderName(GetPlaceOfNumber(inNumber)) + ": " + e.what());
        // The list is as before the add (the database may answer nothing now).
        mEntries = entries;
        mHeaderIndexes = headers;
        mCurrentIndex = current;
        return false;
    }
}

void PlaylistController::InsertPresets(const std::vector<std::string>& inPaths, int32_t inEntryIndex, bool inReload)
{
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    const int32_t playlist = GetPlaylistIndexOfEntry(inEntryIndex);
    if (GetHeaderEntryIndex(playlist) < 0)
        return;
    // Songs inserted at a header's place go first in its playlist, not at the end of the one before.
    const int32_t offset = (GetPlaylistIndexAtHeader(inEntryIndex) == playlist ? inEntryIndex + 1 : inEntryIndex) -
                           GetHeaderEntryIndex(playlist);
    const int32_t number = GetPlaylistNumber(playlist);
    // The copies go into the playlist's folder under the name it has now; the place is kept within
    // the playlist as read again.
    ReadAgainWhenRenamed(number);
    const int32_t place = GetPlaceOfNumber(number);
    const int32_t header = GetHeaderEntryIndex(place);
    if (header < 0)
        return;
    const int32_t next = GetHeaderEntryIndex(place + 1);
    const int32_t position = std::min(header + offset, next >= 0 ? next : static_cast<int32_t>(mEntries.size()));
    int32_t inserted = 0;
    if (!AddSongs(inPaths, number, position, inserted))
        return;
    if (inReload)
        Reload();
}

void PlaylistController::InsertPreset(const std::string& inPath, int32_t inEntryIndex, bool inReload)
{
    InsertPresets({inPath}, inEntryIndex, inReload);
}

std::unique_ptr<StoreLock> PlaylistController::BeginAddTo(int32_t inNumber)
{
    if (RefuseEditOfUnreadFile())
        return nullptr;
    auto lock = LockStoreForChange();
    if (lock)
        ReadAgainWhenRenamed(inNumber);
    return lock;
}

void PlaylistController::AppendPresets(const std::vector<std::string>& inPaths, int32_t inNumber, bool inReload)
{
    const auto lock = BeginAddTo(inNumber);
    if (!lock)
        return;
    const int32_t place = GetPlaceOfNumber(inNumber);
    if (GetHeaderEntryIndex(place) < 0)
        return;
    const int32_t next = GetHeaderEntryIndex(place + 1);
    const int32_t position = next >= 0 ? next : static_cast<int32_t>(mEntries.size());
    int32_t inserted = 0;
    if (!AddSongs(inPaths, inNumber, position, inserted))
        return;
    if (inReload)
        Reload();
}

void PlaylistController::AppendPreset(const std::string& inPath, int32_t inNumber, bool inReload)
{
    AppendPresets({inPath}, inNumber, inReload);
}

void PlaylistController::SavePresetAsNewSong(PresetData& ioPreset, int32_t inNumber)
{
    const auto lock = BeginAddTo(inNumber);
    if (!lock)
        return;
    const int32_t place = GetPlaceOfNumber(inNumber);
    MarkAsSongCopy(ioPreset);
    if (GetHeaderEntryIndex(place) < 0)
        return;
    if (!IsFileNameAllowed(ioPreset.mId.mName) || !IsFileNameAllowed(ioPreset.mId.mPackName))
    {
        NLOG("internal", kLogError, "The preset ", ioPreset.mId.ToDebugString(), " cannot name a song file");
        return;
    }
    const fs::path folder = GetPlaylistFolder(GetHeaderName(place));
    const std::string copyName = MakeFreeCopyFolderName(folder);
    const std::string path = ToForwardSlashes((folder / copyName).string()) + "/" + ioPreset.mId.GetFilePath("");
    // The copy is recorded before it exists; the end removes it unless the file names it.
    const SongChangeEnd settle{*this};
    if (!BeginSongChange({"songs", std::string(), std::string(), {}}) ||
        !RecordSongCopy(GetHeaderName(place), copyName) || !PresetData::WritePresetFile(path, ioPreset))
    {
        ShowViewMessage("Action canceled",
                        "Could not be added to the playlist " + GetHeaderName(place) + ": " + ioPreset.mId.mName);
        return;
    }
    if (!mBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    StoreStep("song copied");
    const int32_t key = mBrowserController->AddOrUpdatePreset(ioPreset.mId, path, 0, true);
    // A song copy never shows among the browser's presets.
    Execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE key_id = ?", {key});
    StoreStep("song row added");

    const int32_t playlists = static_cast<int32_t>(mHeaderIndexes.size());
    const int32_t position =
        place + 1 < playlists ? GetHeaderEntryIndex(place + 1) : static_cast<int32_t>(mEntries.size());
    const int32_t currentPlaylist = GetPlaylistIndexOfEntry(mCurrentIndex);
    PlaylistEntry entry;
    entry.mSong.mIndex = key;
    entry.mSong.mPath = path;
    mEntries.insert(mEntries.begin() + position, entry);
    ShiftHeaderIndexes(position, 1);
    WriteAddedSongsIntoSlots(inNumber);
    if (place < currentPlaylist)
        ++mCurrentIndex;
    Reload();
}

void PlaylistController::PlacePresets(const std::vector<std::string>& inPaths, int32_t inNumber,
                                      int32_t inFirstSlot, bool inReloadAndSave)
{
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    const std::string playlistKey = QueryPlaylistKey(inNumber);
    if (!playlistKey.empty())
    {
        std::string values;
        SqlValues bound;
        int32_t slot = inFirstSlot;
        for (const std::string& path : inPaths)
        {
            const std::string normalized = NormalizePresetPath(path);
            std::string presetKey = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {normalized});
            if (presetKey.empty())
                presetKey = AddPresetFileToDatabase(normalized);
            const std::string slotKey = QueryKey("SELECT key_id FROM Preset_Playlists WHERE idx = ? AND "
                                                 "playlist_key = ?",
                                                 {slot, playlistKey});
            if (!slotKey.empty() && !presetKey.empty())
            {
                values += values.empty() ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
                for (const std::string& key : {slotKey, presetKey, playlistKey})
                    bound.emplace_back(static_cast<int64_t>(std::stoll(key)));
                bound.emplace_back(slot);
            }
            ++slot;
        }
        if (!values.empty())
            Execute("INSERT OR REPLACE INTO Preset_Playlists (key_id, preset_key, playlist_key, idx) VALUES " +
                        values,
                    bound);
    }
    if (inReloadAndSave)
    {
        Reload();
        SaveToFile(false);
    }
}

void PlaylistController::PlacePreset(const std::string& inPath, int32_t inNumber, int32_t inFirstSlot,
                                     bool inReloadAndSave)
{
    PlacePresets({inPath}, inNumber, inFirstSlot, inReloadAndSave);
}

std::string PlaylistController::AddPresetFileToDatabase(const std::string& inPath)
{
    if (!fs::is_regular_file(inPath))
        return {};
    PresetData preset;
    if (!PresetData::ReadPresetFile(inPath, preset, false, false))
        NTHROW("The preset file " + inPath + " could not be read");
    if (!mBrowserController)
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    mBrowserController->AddOrUpdatePreset(preset.mId, inPath, 0, true);
    const std::string key = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {inPath});
    // The files of the playlists are song copies, which the browser never lists.
    if (!key.empty() && IsBelowFolder(inPath, mPlaylistsFolder))
        Execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE key_id = ?", {key});
    return key;
}

// ---- Removing a song as an undoable step ----

bool PlaylistController::TakeOutSong(RemovedSong& ioSong)
{
    const auto lock = LockStoreForChange();
    if (!lock)
        return false;
    const int32_t entry = FindEntryByPath(ioSong.mPath);
    if (entry < 0)
        return false;
    const int32_t ordinal = GetPlaylistIndexOfEntry(entry);
    ioSong.mPlaylistName = GetHeaderName(ordinal);
    ioSong.mPosition = entry - GetHeaderEntryIndex(ordinal) - 1;
    // The file below its copy folder: "User", the bank, the file name.
    const fs::path path = fs::u8path(ioSong.mPath).lexically_normal();
    const fs::path inFolder = path.lexically_relative(path.parent_path().parent_path().parent_path());
    ioSong.mFileInCopyFolder = ToForwardSlashes(inFolder.generic_string());
    ioSong.mBytes.clear();
    bool kept = std::distance(inFolder.begin(), inFolder.end()) == 3 &&
                std::none_of(inFolder.begin(), inFolder.end(), [](const fs::path& inPart) { return inPart == ".."; });
    if (kept)
    {
        std::ifstream file(path, std::ios::binary);
        ioSong.mBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        kept = file.good() || file.eof();
        kept = kept && !ioSong.mBytes.empty();
    }
    if (!kept)
        NLOG("playlist", kLogWarning, "[Playlist] the song ", ioSong.mPath, " cannot be kept for undo");
    RemoveSong(ioSong.mPath, GetPlaylistNumber(ordinal), true);
    return kept;
}

bool PlaylistController::PutBackSong(RemovedSong& ioSong)
{
    const auto lock = LockStoreForChange();
    if (!lock)
        return false;
    int32_t ordinal = -1;
    for (int32_t p = 0; p < static_cast<int32_t>(mHeaderIndexes.size()) && ordinal < 0; ++p)
        if (GetHeaderName(p) == ioSong.mPlaylistName)
            ordinal = p;
    const int32_t header = GetHeaderEntryIndex(ordinal);
    if (header < 0)
    {
        NLOG("playlist", kLogWarning, "[Playlist] playlist ", ioSong.mPlaylistName, " is gone: the song stays out");
        return false;
    }
    const int32_t next = GetHeaderEntryIndex(ordinal + 1);
    const int32_t end = next >= 0 ? next : static_cast<int32_t>(mEntries.size());
    if (end - header - 1 >= kSlotsPerPlaylist)
    {
        NLOG("playlist", kLogWarning, "[Playlist] playlist ", ioSong.mPlaylistName, " is full: the song stays out");
        return false;
    }
    const fs::path folder = GetPlaylistFolder(ioSong.mPlaylistName);
    const std::string copyName = MakeFreeCopyFolderName(folder);
    const fs::path copyFolder = folder / copyName;
    const std::string path = ToForwardSlashes((copyFolder / fs::u8path(ioSong.mFileInCopyFolder)).string());
    // The copy is recorded before it exists; the end removes it unless the file names it.
    const SongChangeEnd settle{*this};
    std::error_code error;
    if (BeginSongChange({"songs", std::string(), std::string(), {}}) &&
        RecordSongCopy(ioSong.mPlaylistName, copyName))
        fs::create_directories(fs::u8path(path).parent_path(), error);
    else
        error = std::make_error_code(std::errc::io_error);
    bool written = false;
    if (!error)
    {
        // A new folder of its own: no other file is ever replaced.
        std::ofstream file(fs::u8path(path), std::ios::binary);
        file.write(ioSong.mBytes.data(), static_cast<std::streamsize>(ioSong.mBytes.size()));
        file.close();
        written = !file.fail();
    }
    if (written)
        StoreStep("song copied");
    const std::string key = written ? AddPresetFileToDatabase(path) : std::string();
    if (key.empty())
    {
        NLOG("playlist", kLogError, "[Playlist] the song ", ioSong.mPath, " could not be put back");
        fs::remove_all(copyFolder, error);
        return false;
    }
    const int32_t position = std::min(header + 1 + std::max(0, ioSong.mPosition), end);
    PlaylistEntry entry;
    entry.mSong.mIndex = std::stoi(key);
    entry.mSong.mPath = path;
    mEntries.insert(mEntries.begin() + position, entry);
    ShiftHeaderIndexes(position, 1);
    if (mCurrentIndex >= position)
        ++mCurrentIndex;
    WriteAddedSongsIntoSlots(GetPlaylistNumber(ordinal));
    Reload();
    SaveToFile(false);
    ioSong.mPath = path;
    return true;
}

bool PlaylistController::RemoveSongUndoable(const std::string& inPresetPath)
{
    if (RefuseEditOfUnreadFile())
        return false;
    const auto lock = LockStoreForChange();
    if (!lock)
        return true;
    auto song = std::make_shared<RemovedSong>();
    song->mPath = inPresetPath;
    if (FindEntryByPath(inPresetPath) < 0)
        return false;
    const std::string name = GetEntry(FindEntryByPath(inPresetPath)).mName;
    IPresetManager::IUndoSystem* undo = mPresetManager ? mPresetManager->GetUndoSystem() : nullptr;
    if (!TakeOutSong(*song) || !undo || undo->IsBusy() || !undo->IsEnabled())
        return true;
    // The steps hold the controller weakly: the history may outlive it.
    const std::weak_ptr<PlaylistController*> alive = mAliveToken;
    const auto run = [alive, song](bool inPutBack) {
        if (const auto controller = alive.lock(); controller && *controller)
        {
            if (inPutBack)
                (*controller)->PutBackSong(*song);
            else
                (*controller)->TakeOutSong(*song);
        }
        return true;
    };
    const bool ownTransaction = !undo->IsInTransaction();
    if (ownTransaction)
        undo->BeginTransaction("Remove Song : " + name, true);
    undo->AddLambdaChange([run] { return run(false); }, [run] { return run(true); }, "Remove Song : " + name);
    if (ownTransaction)
        undo->EndTransaction(false);
    return true;
}

// ---- Renaming and saving songs ----

void PlaylistController::RemoveRenamedSongFile(const std::string& inPath, const Pause& inPause)
{
    for (int32_t attempt = 0; attempt < kRemovalAttempts; ++attempt)
    {
        std::error_code error;
        if (!fs::exists(inPath, error))
            return;
        if (!fs::remove(inPath, error) && error)
            NLOG("internal", kLogWarning, "Failed to rename preset artefacts of the renamed preset:", error.message());
        inPause(kRemovalPause);
    }
}

bool PlaylistController::RenameSong(int32_t inOrdinal, int32_t inPosition, const std::string& inNewName)
{
    if (RefuseEditOfUnreadFile())
        return false;
    const auto lock = LockStoreForChange();
    if (!lock)
        return false;
    if (inOrdinal < 0 || inPosition < 0 || inNewName.empty())
        return false;
    const std::string playlistName = GetPlaylistName(inOrdinal);
    const int32_t header = GetHeaderEntryIndex(inOrdinal);
    const SPresetInfo song = header < 0 ? SPresetInfo() : GetEntry(header + inPosition + 1);
    if (!IsFileNameAllowed(inNewName))
    {
        ShowViewMessage("Action canceled", "This preset name is not allowed");
        return false;
    }
    if (song.mPath.empty() || !IsFileNameAllowed(playlistName))
        return false;

    const std::string playlistFile = (fs::path(mPlaylistsFolder) / "plugin.concert.xml").string();
    xml_tools::Document document;
    std::string buffer;
    xml_tools::Node* root = nullptr;
    try
    {
        root = xml_tools::LoadFileAndGetRootNode(playlistFile, &document, buffer);
    }
    catch (const std::exception& exception)
    {
        NLOG("internal", kLogError, "The playlist file could not be read: ", exception.what());
        return false;
    }
    if (!root)
        return false;
    xml_tools::Node* playlist = root->first_node("playlist");
    for (; playlist; playlist = playlist->next_sibling("playlist"))
    {
        const xml_tools::Attribute* name = playlist->first_attribute("name");
        if (name && playlistName == name->value())
            break;
    }
    if (!playlist)
        return false;

    const fs::path playlistFolder = fs::path(mPlaylistsFolder) / playlistName;
    xml_tools::Node* element = nullptr;
    std::string oldRelative;
    for (xml_tools::Node* preset = playlist->first_node("preset"); preset; preset = preset->next_sibling("preset"))
    {
        const xml_tools::Attribute* name = preset->first_attribute("name");
        const xml_tools::Attribute* path = name ? name->next_attribute("path") : nullptr;
        const xml_tools::Attribute* index = path ? path->next_attribute("index") : nullptr;
        if (!index)
            return false;
        if ((playlistFolder / fs::u8path(path->value())).lexically_normal() == fs::path(song.mPath).lexically_normal())
        {
            element = preset;
            oldRelative = ToForwardSlashes(path->value());
            break;
        }
    }
    if (!element)
        return false;

    const std::string newRelative = ToForwardSlashes((fs::path(oldRelative).parent_path() / inNewName).string());
    const std::string newPath = PlaylistFolderText(playlistName) + newRelative;
    const std::string indexText = element->first_attribute("index")->value();
    for (const char* attribute : {"path", "name", "index"})
        element->remove_attribute(element->first_attribute(attribute));
    xml_tools::AppendAttribute(element, "name", inNewName);
    xml_tools::AppendAttribute(element, "path", newRelative);
    xml_tools::AppendAttribute(element, "index", indexText);
    // The file keeps its declaration, which reading it left out.
    xml_tools::Node* declaration = document.allocate_node(rapidxml::node_declaration);
    document.prepend_node(declaration);
    xml_tools::AppendAttributes(declaration, "version", "1.0", "encoding", "utf-8");

    // The new file first, then its row, then the playlist file: until all three are written the old
    // file and the old references stay, and a failure takes back what was done.
    PresetData preset;
    if (!PresetData::ReadPresetFile(song.mPath, preset, false, false))
        NTHROW("The song file " + song.mPath + " could not be read");
    // The renamed copy stays a song copy, which is never a factory preset.
    preset.mId.mIsFactory = false;
    preset.mId.mPlaylistPreset = 1;
    preset.mId.mName = inNewName;
    const bool samePath = fs::path(newPath).lexically_normal() == fs::path(song.mPath).lexically_normal();
    // A removal still running may be of the file this name leads to.
    if (mPendingTask.valid())
        mPendingTask.wait();
    if (!samePath && fs::exists(fs::symlink_status(fs::u8path(newPath))))
    {
        NLOG("internal", kLogError, "The song cannot be renamed: ", newPath, " exists");
        return false;
    }
    // The record first: a kill at any later step leaves the file the playlist file names, with its
    // row, and removes the other one at the next start.
    const SongChangeEnd settle{*this};
    const std::string songRelative = ToForwardSlashes(
        fs::path(song.mPath).lexically_normal().lexically_relative(fs::path(mPlaylistsFolder).lexically_normal()).string());
    const std::string newSongRelative = playlistName + "/" + newRelative;
    if (!samePath && !BeginSongChange({"rename song", songRelative, newSongRelative, {}}))
        return false;
    if (!PresetData::WritePresetFile(newPath, preset))
        NTHROW("The song file " + newPath + " could not be written");
    StoreStep("song written");
    bool saved = false;
    {
        // The row and the playlist file together: the row commits once the file is written.
        Transaction transaction(mDatabase);
        if (!transaction.IsOpen())
            throw DatabaseError("The song could not be renamed", transaction.GetBeginCode());
        const PlaylistStatement renameRow = MakeRenamePresetQuery(song.mName, inNewName, song.mPath, newPath);
        Execute(renameRow.mSql, renameRow.mValues);
        StoreStep("rows written");
        saved = xml_tools::SaveFile(playlistFile, &document);
        if (saved)
        {
            StoreStep("file written");
            saved = transaction.Commit();
        }
        if (!saved)
            NLOG("internal", kLogError, "The song ", song.mPath, " could not be renamed: the playlist file or its row "
                                        "was not written");
    }
    if (saved)
        StoreStep("committed");
    else if (samePath || !mSongChange)
    {
        // Nothing recorded to settle: the file keeps its old content.
        return false;
    }

    const int32_t current = mCurrentIndex;
    if (saved)
    {
        Reload();
        SetCurrentIndex(current, false, false);
    }
    // Settled now: the file not named goes (the old one after a rename, the new one after a failure).
    EndSongChange();
    if (!saved)
    {
        Reload();
        return false;
    }
    // A file that could not be removed at once is tried again in the background.
    const std::string oldPath = song.mPath;
    if (samePath || !fs::exists(fs::symlink_status(fs::u8path(oldPath))))
        return true;
    if (mPendingTask.valid())
        mPendingTask.wait();
    const Pause pause = mRemovalPause;
    auto task = [oldPath, pause] { RemoveRenamedSongFile(oldPath, pause); };
    mPendingTask = mBackgroundRunner ? mBackgroundRunner(task) : std::async(std::launch::async, task);
    return true;
}

void PlaylistController::SavePlaylistPresetAsPreset(PresetData& ioPreset)
{
    if (!mPresetManager)
        return;
    if (!mPresetManager->SavePresetFileAndUpdatePresetList(ioPreset, 0, false))
        NLOG("preset", kLogError, NLOG_LOCATION, "could not save preset ... ", ioPreset.mId.ToDebugString());
}

} // namespace Norvane::JuceNorvaneLib
