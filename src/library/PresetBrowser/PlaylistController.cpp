/*
 * Reads the playlists of the current instrument from the database into one flat list and answers
 * lookups on it. Reload queries the playlist rows, then the songs of each, and lays them out as a
 * header followed by its songs; mHeaderIndexes remembers where each header stands, and the views
 * are rebuilt from the result. Two numberings meet here: rows carry the stored number, headers the
 * place in the list, and each lookup takes one or the other. Lookups check their range and answer
 * -1 or an empty value outside it, while a failed query throws.
 */
#include "PresetBrowser/PlaylistController.h"
#include "Project/ProjectManager.h"

#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PlaylistViews.h"

#include "CLog.h"
#include "FileTools.h"
#include "Params/InstrumentIds.h"
#include "Preset/PresetData.h"
#include "Resources.h"

#include <cstdlib>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// A null pointer stands for a column without a value; building a std::string from it would be
// undefined, so it becomes empty text.
std::string Column(char** inTexts, int inIndex)
{
    return inTexts[inIndex] ? std::string(inTexts[inIndex]) : std::string();
}

// Reads the digits at the start and ignores the rest: "12abc" gives 12, empty text gives 0.
int32_t LeadingInteger(const std::string& inText)
{
    return static_cast<int32_t>(std::strtol(inText.c_str(), nullptr, 10));
}

int AppendPlaylistRow(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns < 3)
        return 0;
    auto* rows = static_cast<std::vector<PlaylistRow>*>(inContext);
    // The query answers number, name, count, but the record holds name, number, count, hence the
    // crossed column indexes.
    rows->push_back({Column(inTexts, 1), LeadingInteger(Column(inTexts, 0)), LeadingInteger(Column(inTexts, 2))});
    return 0;
}

int AppendSong(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns < 3)
        return 0;
    auto* songs = static_cast<std::vector<SPresetInfo>*>(inContext);
    SPresetInfo song;
    song.mIndex = LeadingInteger(Column(inTexts, 0));
    song.mName = Column(inTexts, 1);
    song.mPath = Column(inTexts, 2);
    songs->push_back(std::move(song));
    return 0;
}

int StoreSingleColumn(void* inContext, int inColumns, char** inTexts, char** /*inNames*/)
{
    if (inColumns == 1)
        *static_cast<std::string*>(inContext) = Column(inTexts, 0);
    return 0;
}

// The outer join keeps slots that have no preset row, so a playlist with only empty slots is still
// listed. The text ends inside its WHERE clause: callers go on with AND or GROUP BY and bind the
// instrument as the first value.
const std::string kSongsJoin = " FROM Preset_Playlists pp INNER JOIN Playlists pl ON pl.key_id =  pp.playlist_key "
                               "LEFT OUTER JOIN Preset_id pi ON pi.key_id = pp.preset_key WHERE instrument_id = ?";

// The playlists' writes wait for another instance's write lock (two instances starting together,
// another process writing): up to about three seconds before a write fails and is reported.
constexpr BusyWait kPlaylistBusyWait{1000, 2};

} // namespace

static std::string PlaylistsFolderOfUser()
{
    // The playlists live beside the resources folder in the user's tree: the bundle is read-only.
    const std::string user = Norvane::Resources::GetInstance()->GetUserFolder();
    return user.empty() ? std::string() : user + "/User/Playlist";
}

PlaylistController::PlaylistController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                                       PresetBrowserController* inBrowserController)
    : mPresetManager(inPresetManager)
    , mBrowserController(inBrowserController)
    , mDatabase(inDatabasePath, kPlaylistBusyWait, false)
    , mPlaylistsFolder(PlaylistsFolderOfUser())
{
}

PlaylistController::~PlaylistController()
{
    // Nothing may leave a destructor as an exception, so a failed save is logged and the shutdown
    // goes on.
    try
    {
        // Only a file that this session read (or made) is rewritten: before that, the database may
        // not hold the user's playlists.
        if (mStartupDone)
            SaveToFile(true);
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "[Playlist] saving at shutdown failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "[Playlist] saving at shutdown failed");
    }
    // Waiting on a future that holds no task is undefined, hence the check.
    if (mPendingTask.valid())
        mPendingTask.wait();
}

void PlaylistController::Execute(const std::string& inSql, const SqlValues& inValues, RowCallback inCallback,
                                 void* inContext)
{
    const int32_t code = mDatabase.execute(inSql, inValues, inCallback, inContext);
    if (code != 0)
    {
        NLOG("database", kLogError, "[execute] query failed with error code ", code);
        throw DatabaseError("[execute] query failed with error code " + std::to_string(code), code);
    }
}

std::string PlaylistController::QueryKey(const std::string& inSql, const SqlValues& inValues)
{
    std::string key;
    Execute(inSql, inValues, StoreSingleColumn, &key);
    return key;
}

int32_t PlaylistController::InstrumentId()
{
    return static_cast<int32_t>(InstrumentIds::GetCurrentInstrumentIndex());
}

std::string PlaylistController::QueryPlaylistKey(int32_t inIndex)
{
    return QueryKey("SELECT key_id FROM Playlists WHERE idx = ? AND instrument_id = ?", {inIndex, InstrumentId()});
}

// ---- The flat list ----

void PlaylistController::Clear()
{
    // mCurrentIndex and mSelectedIndex stay as they were and may point past the emptied list; the
    // lookups check for that.
    mHeaderIndexes.clear();
    mEntries.clear();
    mPlaylists.clear();
    if (mPlaylistComponent)
        mPlaylistComponent->RemoveAllItems();
    if (mLivePanel)
        mLivePanel->Clear();
}

std::vector<PlaylistRow> PlaylistController::QueryPlaylists()
{
    std::vector<PlaylistRow> rows;
    // A missing path compares as NULL and falls to ELSE: 128 slots of which three have a path
    // count as 3.
    Execute("SELECT pl.idx, pl.name, SUM(CASE WHEN pi.file_path != '' THEN 1 ELSE 0 END)" + kSongsJoin +
                " GROUP BY pl.idx ORDER BY pl.idx ASC",
            {InstrumentId()}, AppendPlaylistRow, &rows);
    return rows;
}

std::vector<SPresetInfo> PlaylistController::QuerySongs(int32_t inPlaylistIndex)
{
    std::vector<SPresetInfo> songs;
    songs.reserve(128);
    // Slots with preset_key -1 are left out but the others keep their slot index, so songs in
    // slots 0 and 2 come back as 0 and 2.
    Execute("SELECT pp.idx, pi.name, pi.file_path" + kSongsJoin +
                " AND pl.idx = ? AND pp.preset_key != -1 ORDER BY pp.idx ASC",
            {InstrumentId(), inPlaylistIndex}, AppendSong, &songs);
    return songs;
}

void PlaylistController::Reload()
{
    // While mChangingCurrent is set the list stays as it is, and the skipped reload is not made up
    // for here.
    if (mChangingCurrent)
        return;
    // Taken before Clear drops the entries. A header has no path, so when one is current the index
    // is not looked up again below.
    const std::string currentPath = mCurrentIndex != -1 ? GetEntry(mCurrentIndex).mPath : std::string();
    Clear();
    mPlaylists = QueryPlaylists();
    for (size_t ordinal = 0; ordinal < mPlaylists.size(); ++ordinal)
    {
        std::vector<SPresetInfo> songs = QuerySongs(mPlaylists[ordinal].mIndex);
        // A slot with a path but no name is dropped here, though mSongCount still counts it.
        songs.erase(std::remove_if(songs.begin(), songs.end(),
                                   [](const SPresetInfo& s) { return s.mPath.empty() || s.mName.empty(); }),
                    songs.end());
        PlaylistEntry header;
        header.mIsHeader = true;
        // The header holds the place, not the stored number: with playlists numbered 0, 2 and 3,
        // the second header gets 1 while its songs were queried with 2.
        header.mPlaylist.mIndex = static_cast<int32_t>(ordinal);
        header.mPlaylist.mName = mPlaylists[ordinal].mName;
        // Copied, because the loop below moves the songs out into their own entries.
        header.mPlaylist.mPresets = songs;
        // Taken before the header is added, so it is the header's own position: playlists of three
        // and two songs have headers at 0 and 4.
        mHeaderIndexes.push_back(static_cast<int64_t>(mEntries.size()));
        mEntries.push_back(std::move(header));
        for (SPresetInfo& song : songs)
        {
            PlaylistEntry entry;
            entry.mSong = std::move(song);
            mEntries.push_back(std::move(entry));
        }
    }
    if (mPlaylistComponent)
        mPlaylistComponent->RebuildItems();
    if (mLivePanel)
        mLivePanel->Rebuild();
    // The current song is found again by its path, not loaded again: its unsaved edits stay. A song
    // that is gone leaves no current entry.
    if (!currentPath.empty())
        SetCurrentIndex(FindEntryByPath(currentPath), false, true);
    if (ProjectManager* concerts = mBrowserController ? mBrowserController->GetProjectManager() : nullptr)
        concerts->SetModified(true);
}

// ---- Lookups ----

int32_t PlaylistController::GetPlaylistNumber(int32_t inPlace) const
{
    // With stored numbers 0, 2 and 3, place 1 gives 2; GetPlaceOfNumber turns 2 back into 1 and
    // answers -1 for 1.
    return inPlace < 0 || inPlace >= static_cast<int32_t>(mPlaylists.size())
               ? -1
               : mPlaylists[static_cast<size_t>(inPlace)].mIndex;
}

int32_t PlaylistController::GetPlaceOfNumber(int32_t inNumber) const
{
    for (size_t place = 0; place < mPlaylists.size(); ++place)
        if (mPlaylists[place].mIndex == inNumber)
            return static_cast<int32_t>(place);
    return -1;
}

PlaylistRow PlaylistController::GetPlaylistRow(int32_t inOrdinal) const
{
    if (inOrdinal < 0 || inOrdinal >= static_cast<int32_t>(mPlaylists.size()))
        return {std::string(), -1, 0};
    return mPlaylists[static_cast<size_t>(inOrdinal)];
}

std::vector<SPresetInfo> PlaylistController::GetPlaylistSongs(int32_t inPlaylistIndex) const
{
    for (size_t ordinal = 0; ordinal < mPlaylists.size(); ++ordinal)
    {
        // mPlaylists and mHeaderIndexes are filled in step by Reload, so one ordinal serves both.
        const int32_t header = GetHeaderEntryIndex(static_cast<int32_t>(ordinal));
        if (mPlaylists[ordinal].mIndex == inPlaylistIndex && header >= 0)
            return mEntries[static_cast<size_t>(header)].mPlaylist.mPresets;
    }
    return {};
}

std::string PlaylistController::GetPlaylistName(int32_t inOrdinal) const
{
    return inOrdinal < 0 || inOrdinal >= static_cast<int32_t>(mPlaylists.size())
               ? std::string()
               : mPlaylists[static_cast<size_t>(inOrdinal)].mName;
}

SPresetInfo PlaylistController::GetEntry(int32_t inEntryIndex) const
{
    if (inEntryIndex < 0 || inEntryIndex >= static_cast<int32_t>(mEntries.size()))
        return {};
    // For a header this is an empty record, since only song entries fill mSong.
    return mEntries[static_cast<size_t>(inEntryIndex)].mSong;
}

int32_t PlaylistController::FindEntryByPath(const std::string& inPath) const
{
    // Headers have an empty path, so an empty search text would match the first of them.
    if (inPath.empty())
        return -1;
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].mSong.mPath == inPath)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t PlaylistController::GetPlaylistIndexOfEntry(int32_t inEntryIndex) const
{
    if (inEntryIndex < 0)
        return -1;
    // A position past the end gives the number of headers, one more than the last place: with two
    // playlists in seven entries, index 7 gives 2.
    if (inEntryIndex >= static_cast<int32_t>(mEntries.size()))
        return static_cast<int32_t>(mHeaderIndexes.size());
    // Walks back to the nearest header, which may be the entry itself: with headers at 0 and 4,
    // entry 5 belongs to place 1.
    for (int32_t i = inEntryIndex; i >= 0; --i)
        if (mEntries[static_cast<size_t>(i)].mIsHeader)
            return mEntries[static_cast<size_t>(i)].mPlaylist.mIndex;
    return -1;
}

int32_t PlaylistController::GetHeaderEntryIndex(int32_t inOrdinal) const
{
    if (inOrdinal < 0 || inOrdinal >= static_cast<int32_t>(mHeaderIndexes.size()))
        return -1;
    return static_cast<int32_t>(mHeaderIndexes[static_cast<size_t>(inOrdinal)]);
}

int32_t PlaylistController::GetPlaylistIndexAtHeader(int32_t inEntryIndex) const
{
    if (inEntryIndex < 0 || inEntryIndex >= static_cast<int32_t>(mEntries.size()) ||
        !mEntries[static_cast<size_t>(inEntryIndex)].mIsHeader)
        return -1;
    return mEntries[static_cast<size_t>(inEntryIndex)].mPlaylist.mIndex;
}

int32_t PlaylistController::GetCurrentSongIndex() const
{
    if (mCurrentIndex < 0 || mCurrentIndex >= static_cast<int32_t>(mEntries.size()) ||
        mEntries[static_cast<size_t>(mCurrentIndex)].mIsHeader)
        return -1;
    // This is the slot index stored in the database, which differs from the song's place in the
    // list when slots before it are empty.
    return mEntries[static_cast<size_t>(mCurrentIndex)].mSong.mIndex;
}

std::string PlaylistController::GetSelectedPlaylistName() const
{
    if (mSelectedIndex < 0 || mSelectedIndex >= static_cast<int32_t>(mEntries.size()))
        return std::string();
    return GetPlaylistName(GetPlaylistIndexOfEntry(mSelectedIndex));
}

std::string PlaylistController::FindPresetPath(const PresetDataId& inId)
{
    // The values are bound in the order of the question marks. When several presets match, the
    // last row's path is answered; when none does, an empty text.
    return QueryKey("SELECT file_path FROM Preset_Id pi INNER JOIN Packs p ON p.key_id = pi.pack WHERE pi.name=? "
                    "AND pi.instrument_key=? AND p.factory=? AND p.name=?",
                    {inId.mName, static_cast<int64_t>(inId.mInstrumentIndex), inId.mIsFactory ? 1 : 0, inId.mPackName});
}

bool PlaylistController::IsViewShowing() const
{
    return mPlaylistComponent && mPlaylistComponent->IsViewShowing();
}

} // namespace Norvane::JuceNorvaneLib
