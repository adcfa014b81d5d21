#include "PresetBrowser/PlaylistController.h"

#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PlaylistViews.h"

#include "CLog.h"
#include "Preset/PresetData.h"

#include <filesystem>
#include <optional>

namespace Norvane::JuceNorvaneLib {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kSlotsPerPlaylist = 128;

int64_t KeyNumber(const std::string& inKey)
{
    return std::stoll(inKey);
}

} // namespace

// ---- Rows of a playlist ----

std::string PlaylistController::InsertPlaylistRows(const std::string& inName, int32_t inIndex)
{
    if (!QueryKey("SELECT key_id FROM Playlists WHERE (name = ? OR idx = ?) AND instrument_id = ?",
                  {inName, inIndex, InstrumentId()})
             .empty())
    {
        NLOG("preset", kLogError, "[Playlist] playlist \"", inName, "\" (", inIndex,
             ") left out: its name or number is taken");
        return std::string();
    }
    std::string key;
    {
        // Inside a caller's transaction the rows are part of it.
        std::optional<Transaction> transaction;
        if (!mDatabase.IsInTransaction())
            transaction.emplace(mDatabase);
        key = AddPlaylistRows(inName, inIndex);
        if (transaction && !transaction->Commit())
            throw DatabaseError("[Playlist] playlist \"" + inName + "\" could not be created", 1);
    }
    std::error_code error;
    fs::create_directories(fs::u8path(mPlaylistsFolder + "/" + inName), error);
    return key;
}

std::string PlaylistController::AddPlaylistRows(const std::string& inName, int32_t inIndex)
{
    Execute("INSERT INTO Playlists (name, idx, instrument_id) VALUES (?, ?, ?)", {inName, inIndex, InstrumentId()});
    const std::string key = QueryPlaylistKey(inIndex);
    std::string values;
    for (int32_t slot = 0; slot < kSlotsPerPlaylist; ++slot)
        values += (slot ? ",(-1, " : "(-1, ") + std::to_string(KeyNumber(key)) + ", " + std::to_string(slot) + ")";
    Execute("INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) VALUES " + values);
    return key;
}

int32_t PlaylistController::NextFreePlaylistIndex()
{
    const std::string next =
        QueryKey("SELECT COALESCE(MAX(idx) + 1, 0) FROM Playlists WHERE instrument_id = ?", {InstrumentId()});
    return next.empty() ? 0 : static_cast<int32_t>(KeyNumber(next));
}

std::string PlaylistController::SongPresetKey(const std::string& inPath)
{
    const std::string path = NormalizePresetPath(inPath);
    std::string key = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {path});
    if (!key.empty() || !mBrowserController)
        return key;
    // A song whose row is gone (a rebuilt database) gets it back, hidden like every song copy.
    PresetData preset;
    if (!PresetData::ReadPresetFile(path, preset, false, false))
        return std::string();
    const int32_t added = mBrowserController->AddOrUpdatePreset(preset.mId, path, 0, true);
    if (added < 0)
        return std::string();
    Execute("UPDATE Preset_Id SET hide_in_browser = 1 WHERE key_id = ?", {added});
    return std::to_string(added);
}

int32_t PlaylistController::WriteSongsIntoSlots(const std::vector<std::string>& inPaths, int32_t inIndex,
                                                int32_t inFirstSlot)
{
    const std::string playlistKey = QueryPlaylistKey(inIndex);
    if (playlistKey.empty())
        return 0;
    int32_t slot = inFirstSlot;
    for (const std::string& path : inPaths)
    {
        if (slot < 0 || slot >= kSlotsPerPlaylist)
            break;
        const std::string presetKey = SongPresetKey(path);
        if (presetKey.empty())
        {
            NLOG("preset", kLogError, "[Playlist] Preset ", path, " has no database row: left out");
            continue;
        }
        Execute("UPDATE Preset_Playlists SET preset_key = ? WHERE playlist_key = ? AND idx = ?",
                {KeyNumber(presetKey), KeyNumber(playlistKey), slot});
        ++slot;
    }
    return slot - inFirstSlot;
}

// ---- Slots ----

void PlaylistController::WritePlaylistSlots(int32_t inPlaylistIndex)
{
    if (WritePlaylistSlotRows(inPlaylistIndex))
        SaveToFile(false);
}

bool PlaylistController::WritePlaylistSlotRows(int32_t inPlaylistIndex)
{
    const std::string playlistKey = QueryPlaylistKey(inPlaylistIndex);
    if (playlistKey.empty())
        return false;
    const std::string firstSlot =
        QueryKey("SELECT key_id FROM Preset_Playlists WHERE idx = 0 AND playlist_key = ?", {KeyNumber(playlistKey)});
    if (firstSlot.empty())
        return false;
    // Without its header the entry list holds none of this playlist's songs: its slots stay as they are.
    const int32_t header = GetHeaderEntryIndex(GetPlaceOfNumber(inPlaylistIndex));
    if (header < 0)
        return false;

    // Each slot row is found by its playlist and its index, never by its key: rows that two
    // instances created at once need not have consecutive keys.
    std::string cases;
    SqlValues values;
    int32_t slot = 0;
    for (size_t i = static_cast<size_t>(header) + 1; i < mEntries.size() && !mEntries[i].mIsHeader; ++i)
    {
        const std::string& path = mEntries[i].mSong.mPath;
        std::string key = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {path});
        if (key.empty())
            key = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path LIKE ? ESCAPE '\\'",
                           {"%" + EscapeLikeText(path)});
        if (key.empty())
        {
            NLOG("database", kLogError, "Cannot find preset with path ", path, ". Ingoring it for playlist init.");
            continue;
        }
        if (slot == kSlotsPerPlaylist)
        {
            NLOG("database", kLogError, "[Playlist] playlist ", inPlaylistIndex, " is full: ", path, " left out");
            break;
        }
        cases += " WHEN ? THEN ?";
        values.emplace_back(slot);
        values.emplace_back(KeyNumber(key));
        ++slot;
    }
    values.emplace_back(KeyNumber(playlistKey));
    Execute(cases.empty() ? "UPDATE Preset_Playlists SET preset_key = -1 WHERE playlist_key = ?"
                          : "UPDATE Preset_Playlists SET preset_key = CASE idx" + cases +
                                " ELSE -1 END WHERE playlist_key = ?",
            values);
    return true;
}

void PlaylistController::RemoveSong(const std::string& inPresetPath, int32_t inPlaylistIndex, bool inRefresh)
{
    if (RefuseEditOfUnreadFile())
        return;
    const auto lock = LockStoreForChange();
    if (!lock)
        return;
    const std::string playlistKey = QueryPlaylistKey(inPlaylistIndex);
    const std::string presetKey = QueryKey("SELECT key_id FROM Preset_Id WHERE file_path = ?", {inPresetPath});
    // The song belongs to that playlist only when one of the playlist's slots names its row.
    const bool inPlaylist = !playlistKey.empty() && !presetKey.empty() &&
                            !QueryKey("SELECT key_id FROM Preset_Playlists WHERE preset_key = ? AND playlist_key = ?",
                                      {KeyNumber(presetKey), KeyNumber(playlistKey)})
                                 .empty();
    // The song's copy folder: only a folder directly inside a playlist's folder is ever removed.
    const fs::path copyFolder = fs::u8path(inPresetPath).lexically_normal().parent_path().parent_path().parent_path();
    const fs::path playlists = fs::u8path(mPlaylistsFolder).lexically_normal();
    const fs::path relative = copyFolder.lexically_relative(playlists);
    const bool insidePlaylist = !mPlaylistsFolder.empty() && copyFolder.is_absolute() &&
                                std::distance(relative.begin(), relative.end()) == 2 && *relative.begin() != ".." &&
                                *relative.begin() != "." && *std::next(relative.begin()) != "..";
    // A song no slot of this playlist names is not this playlist's: its folder stays.
    if (!inPlaylist)
        NLOG("internal", kLogWarning, "[Playlist] no song row for ", inPresetPath, " in playlist ", inPlaylistIndex,
             ": no file removed");
    else if (!insidePlaylist)
        NLOG("internal", kLogWarning, "[Playlist] song ", inPresetPath, " is not in a playlist folder: no file removed");
    if (inPlaylist)
    {
        // The rows and the file go first, the copy folder once the file no longer names it: a kill
        // in between leaves the song in its playlist or gone, never listed without its file.
        const SongChangeEnd settle{*this};
        if (insidePlaylist && !BeginSongChange({"songs", std::string(), std::string(), {relative.generic_u8string()}}))
        {
            ShowViewMessage("Action canceled", "The song could not be removed");
            return;
        }
        bool fileAhead = false;
        const bool committed = CommitRowsWithFile("changed", fileAhead, [&] {
            Execute("UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = ? AND playlist_key = ?",
                    {KeyNumber(presetKey), KeyNumber(playlistKey)});
            // Its characteristics go with the row: SQLite gives the next row the same key.
            Execute("DELETE FROM Preset_Characteristics WHERE preset_key = ?", {KeyNumber(presetKey)});
            Execute("DELETE FROM Preset_Id WHERE key_id = ?", {KeyNumber(presetKey)});
        });
        if (!committed)
        {
            ShowViewMessage("Action canceled", "The song could not be removed");
            Reload();
            return;
        }
    }
    if (inRefresh)
        RefreshViews();
    SaveToFile(false);
}

void PlaylistController::RefreshViews()
{
    // The renumbering and the slots are written with the file: never while another instance changes
    // the store. The list is then only read again.
    const auto lock = LockStoreForChange();
    if (!lock)
    {
        Reload();
        return;
    }
    const std::vector<PlaylistRow> rows = QueryPlaylists();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mIndex > static_cast<int32_t>(i))
            Execute("UPDATE Playlists SET idx = ? WHERE idx = ? AND name = ? AND instrument_id = ?",
                    {static_cast<int32_t>(i), rows[i].mIndex, rows[i].mName, InstrumentId()});
    Reload();
    for (const PlaylistRow& row : mPlaylists)
        WritePlaylistSlots(row.mIndex);
    // Read once more: the entries then carry the slots just written, which the current song's
    // label and a rename of it count by.
    Reload();
}

int32_t PlaylistController::GetNextSongPosition(int32_t inPlaylistIndex)
{
    if (GetHeaderEntryIndex(GetPlaceOfNumber(inPlaylistIndex)) < 0)
        return -1;
    const std::vector<SPresetInfo> songs = QuerySongs(inPlaylistIndex);
    for (size_t i = songs.size(); i-- > 0;)
        if (!songs[i].mPath.empty() && songs[i].mIndex < kSlotsPerPlaylist)
            return i + 1 < static_cast<size_t>(kSlotsPerPlaylist) ? static_cast<int32_t>(i + 1) : -1;
    return 0;
}

SPresetInfo PlaylistController::GetCurrentPresetInfo() const
{
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int32_t>(mEntries.size()) ||
        mEntries[static_cast<size_t>(mCurrentIndex)].mIsHeader)
        return {};
    return mEntries[static_cast<size_t>(mCurrentIndex)].mSong;
}

} // namespace Norvane::JuceNorvaneLib
