#pragma once

#include "Preset/PlaylistRecords.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/Database.h"
#include "StoreLock.h"

#include <cstdint>
#include <chrono>
#include <functional>
#include <thread>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserController;
class PlaylistView;
class PlaylistLiveView;
class PresetData;
class PresetDataId;

// One playlist as queried: its name, its number (Playlists.idx) and how many of its slots hold a
// preset with a file path.
struct PlaylistRow
{
    std::string mName;
    int32_t mIndex = 0;
    int32_t mSongCount = 0;
};

// One element of the controller's flat list: a playlist header (mPlaylist filled: its ordinal, name
// and the songs listed with it) or a song (mSong filled: slot index, copy path, preset name).
struct PlaylistEntry
{
    bool mIsHeader = false;
    SPlaylistInfo mPlaylist;
    SPresetInfo mSong;
};

// Instrument index -> (old major version, new major version): song paths that name the old version of
// that instrument are read with the new one.
extern const std::map<uint32_t, std::pair<int32_t, int32_t>> kInstrumentVersionUpgrades;

// Preset-copy statements of the song operations: every text is bound, the answer is the statement
// with its values in order.
struct PlaylistStatement
{
    std::string mSql;
    SqlValues mValues;
};
PlaylistStatement MakeRenamePresetQuery(const std::string& inOldName, const std::string& inNewName,
                                        const std::string& inOldPath, const std::string& inNewPath);
PlaylistStatement MakeCopyPresetRowQuery(const std::string& inName, const std::string& inSourcePath,
                                         const std::string& inNewPath);
PlaylistStatement MakeCopyCharacteristicsQuery(int32_t inSourceKey, int32_t inNewKey);

// The playlists of the product: named, ordered lists of songs, each song a private copy of a preset
// file in its playlist's folder. The database rows (Playlists, Preset_Playlists) are the working copy,
// the playlist file the lasting one; in memory one flat list of entries (each playlist's header, then
// its songs) that the views show and the navigation walks. Message thread only.
class PlaylistController
{
public:
    // ---- Model: construction, start-up, the flat list and its lookups ----

    // Opens its own connection on the preset database file; nothing is queried yet.
    PlaylistController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                       PresetBrowserController* inBrowserController);
    // Writes the playlist file with the current index, waits for the pending background task.
    virtual ~PlaylistController();
    PlaylistController(const PlaylistController&) = delete;
    PlaylistController& operator=(const PlaylistController&) = delete;

    // Start-up: loads the playlist file into the database and the views.
    void Init();
    // Converts a legacy playlist file once; false when a parsed file converted nothing.
    bool LoadLegacyPlaylists();

    virtual void Clear();
    virtual std::vector<PlaylistRow> QueryPlaylists();
    virtual std::vector<SPresetInfo> QuerySongs(int32_t inPlaylistIndex);
    // Rebuilds the flat list from the database and restores the current entry by its path.
    void Reload();

    virtual std::vector<PlaylistRow> GetPlaylists() const { return mPlaylists; }
    // The song records listed with the playlist of that stored number; none when there is no such playlist.
    std::vector<SPresetInfo> GetPlaylistSongs(int32_t inPlaylistIndex) const;
    // The one mapping between the places of the list (0 for the first playlist shown) and the stored
    // numbers (Playlists.idx) by which every operation below names a playlist: a deletion leaves a
    // gap in the numbers until the next renumbering. -1 when there is none.
    int32_t GetPlaylistNumber(int32_t inPlace) const;
    int32_t GetPlaceOfNumber(int32_t inNumber) const;
    // The number that asks CreateOrRenamePlaylist for a new playlist.
    static constexpr int32_t kNewPlaylist = -1;
    PlaylistRow GetPlaylistRow(int32_t inOrdinal) const;
    std::string GetPlaylistName(int32_t inOrdinal) const;
    SPresetInfo GetEntry(int32_t inEntryIndex) const;
    int32_t FindEntryByPath(const std::string& inPath) const;
    int32_t GetPlaylistIndexOfEntry(int32_t inEntryIndex) const;
    int32_t GetHeaderEntryIndex(int32_t inOrdinal) const;
    int32_t GetPlaylistIndexAtHeader(int32_t inEntryIndex) const;
    int32_t GetCurrentSongIndex() const;
    std::string GetSelectedPlaylistName() const;
    std::string FindPresetPath(const PresetDataId& inId);

    int32_t GetCurrentIndex() const { return mCurrentIndex; }
    int32_t GetSelectedIndex() const { return mSelectedIndex; }
    const std::vector<PlaylistEntry>& GetEntries() const { return mEntries; }
    bool IsStartupDone() const { return mStartupDone; }
    // How many times Init has run.
    int32_t GetInitCount() const { return mInitCount; }
    const std::string& GetPlaylistsFolder() const { return mPlaylistsFolder; }
    Database& GetDatabase() { return mDatabase; }

    // The views attached to the controller (not owned; each attaches and leaves itself).
    void SetPlaylistView(PlaylistView* inView) { mPlaylistComponent = inView; }
    PlaylistView* GetPlaylistView() const { return mPlaylistComponent; }
    void SetLivePanel(PlaylistLiveView* inPanel) { mLivePanel = inPanel; }
    PlaylistLiveView* GetLivePanel() const { return mLivePanel; }
    // Whether the playlist view exists and is on screen.
    bool IsViewShowing() const;
    // Tasks posted by the views hold this weakly: once the controller is gone it expires, and a task
    // that runs later does nothing.
    std::weak_ptr<PlaylistController*> GetAliveToken() const { return mAliveToken; }

    // ---- Playlist file: location, reading, writing, backup, legacy conversion ----

    // The process-wide path of the playlist file; empty until InitPlaylistFilePath.
    static std::string sPlaylistConfFile;
    static void InitPlaylistFilePath();
    static std::string GetLegacyPlaylistFilePath();
    static std::string GetOldLegacyPlaylistFilePath();
    // An empty path reads sPlaylistConfFile.
    bool ParseFromFile(std::vector<SPlaylistInfo>& outPlaylists, const std::string& inPath);
    bool ParseFromFileLegacy(std::vector<SPlaylistInfo>& outPlaylists, const std::string& inPath);
    bool LoadFromFileIntoDB(const std::vector<SPlaylistInfo>& inPlaylists);
    // Writes the file from the database; with the flag, the current entry index is stored too.
    void SaveToFile(bool inStoreCurrentIndex);
    int32_t ConvertLegacyPlaylists(const std::vector<SPlaylistInfo>& inPlaylists);
    void BackupPlaylistFile();
    void ClearPlaylistsInDB();
    // ClearPlaylistsInDB and LoadFromFileIntoDB in one write transaction; false when it failed
    // (nothing changed then).
    bool ReplacePlaylistsInDB(const std::vector<SPlaylistInfo>& inPlaylists);
    // Removes the folders inside the playlists' folders (song copies) that no slot of any playlist
    // names, with their hidden rows, when they are older than an hour (younger ones may be another
    // instance's work in progress); then the playlist folders left empty that no playlist is named
    // after. What an import cut short left behind goes this way.
    void RemoveOrphanSongCopies();
    // Reads the playlist file (put back by a concert load) into the database and the views; false
    // (logged) when it cannot be read, the database then as it was.
    bool ReloadFromFile();
    // A new concert: no playlists in the database and the file; the file before is kept as backup.
    void StartWithNoPlaylists();
    // Where the record of a playlist change in progress lies (the user folder's "tmp").
    static std::string GetPendingChangePath();
    // Called between the steps of a change of the playlist store that takes several (a playlist's
    // rename or deletion, a song's add, removal, move or rename), with the step's name: a place
    // where tests stop the process. Empty in the product.
    static std::function<void(const char*)> sStoreStepHook;
    // Calls the hook, when set (the playlist and concert changes between their steps).
    static void StoreStep(const char* inStep);
    // How long a change of the playlists waits for the store's lock that another instance holds.
    static int sStoreLockMilliseconds;

    // ---- Song slots: rewriting slots, removing songs, renumbering, positions ----

    void WritePlaylistSlots(int32_t inPlaylistIndex);
    // The slot rows of WritePlaylistSlots without the file's save: for a change that writes the
    // file once, from all its rows. False when the playlist has no slots to write.
    bool WritePlaylistSlotRows(int32_t inPlaylistIndex);
    virtual void RemoveSong(const std::string& inPresetPath, int32_t inPlaylistIndex, bool inRefresh);
    // Takes the song stored at that path out of its playlist (RemoveSong with a refresh) as one step
    // of the preset manager's undo history: undo writes the song's preset copy back into its
    // playlist (found again by name) at its old place, redo takes it out again; each rewrites the
    // playlist file. Without an undo history, or while it replays, the song only goes. False when
    // no entry has that path.
    bool RemoveSongUndoable(const std::string& inPresetPath);
    void RefreshViews();
    int32_t GetNextSongPosition(int32_t inPlaylistIndex);
    SPresetInfo GetCurrentPresetInfo() const;

    // ---- Current song and navigation, MIDI bank select and program change ----

    bool SetCurrentIndex(int32_t inEntryIndex, bool inKeepPrevious, bool inNoLoad);
    bool SelectEntryByPath(const std::string& inPath);
    void SetSelectedIndex(int32_t inEntryIndex);
    void ScrollViewsToIndex(int32_t inEntryIndex);
    bool SelectNextSong();
    void SelectPreviousSong();
    void SelectNextPlaylist();
    void SelectPreviousPlaylist();
    std::pair<std::string, std::string> GetCurrentSongLabel() const;
    void SaveCurrentSongPreset();
    // MIDI bank select: the playlist ordinal of the next program changes; false for a bank that is
    // not below the number of playlists.
    bool SelectMidiBank(int32_t inBank);
    // MIDI program change: the song at that position of the chosen playlist (playlist 0 before any
    // bank select) becomes current; false when there is no such song.
    bool SelectMidiProgram(int32_t inProgram);
    int32_t GetMidiBank() const { return mMidiBank; }

    // ---- Editing: moving, copying, adding, renaming songs; creating, renaming, deleting playlists ----

    // The operations below name a playlist by its stored number (GetPlaylistNumber). One that this
    // list shows under another name than its row has (another instance changed it) reads the list
    // again and does nothing.
    // A song move answers false when it was not made because the list was read again: places taken
    // from the list before the call no longer name the same entries.
    bool MoveEntry(int32_t inSourceIndex, int32_t inDropPosition);
    virtual void DeletePlaylist(int32_t inNumber, bool inReloadAndSave);
    // Renames the playlist of that number; kNewPlaylist, or a number this list does not show, makes a
    // new one.
    virtual void CreateOrRenamePlaylist(const std::string& inName, int32_t inNumber, bool inReloadAndSave,
                                        bool inMakeUnique);
    // The name of the playlist the last CreateOrRenamePlaylist made (its name made unique); empty
    // when it made none.
    const std::string& GetLastMadePlaylistName() const { return mLastMadePlaylistName; }
    virtual std::string GetPlaylistFolder(const std::string& inPlaylistName);
    void AddUntitledPlaylist();
    void SetPlaylistIndex(const std::string& inName, int32_t inOldIndex, int32_t inNewIndex);
    std::string DropInConcert(const std::string& inPresetPath, int32_t inOrdinal);
    void InsertPresets(const std::vector<std::string>& inPaths, int32_t inEntryIndex, bool inReload);
    virtual void InsertPreset(const std::string& inPath, int32_t inEntryIndex, bool inReload);
    void AppendPresets(const std::vector<std::string>& inPaths, int32_t inNumber, bool inReload);
    virtual void AppendPreset(const std::string& inPath, int32_t inNumber, bool inReload);
    void SavePresetAsNewSong(PresetData& ioPreset, int32_t inNumber);
    void PlacePresets(const std::vector<std::string>& inPaths, int32_t inNumber, int32_t inFirstSlot,
                      bool inReloadAndSave);
    virtual void PlacePreset(const std::string& inPath, int32_t inNumber, int32_t inFirstSlot, bool inReloadAndSave);
    std::string AddPresetFileToDatabase(const std::string& inPath);
    bool RenameSong(int32_t inOrdinal, int32_t inPosition, const std::string& inNewName);
    void SavePlaylistPresetAsPreset(PresetData& ioPreset);

    // ---- Archives: exporting and importing playlists, moving playlists ----

    void ExportPlaylists(const std::string& inArchivePath, const std::vector<std::string>& inNames);
    // False when the archive could not be written.
    bool ExportPlaylistArchive(const std::string& inArchivePath);
    // True when every playlist was imported with every song; otherwise nothing is imported and
    // outProblem (when given) says what stopped it, naming the playlist and the song.
    bool ImportPlaylistArchive(const std::string& inArchivePath, std::string* outProblem = nullptr);
    bool ImportPlaylists(std::vector<PresetData>& ioPresets, std::vector<SPlaylistInfo>& ioPlaylists);
    // Adds the playlists of a preset archive, once its presets are saved: each under a free name at
    // the number it was given (ImportPlaylists), with copies of the preset files its songs name
    // (full paths; an empty one names no file). Answers what was left out, as texts for the user
    // ("the playlist X", "the song Y of the playlist X"); empty when everything went in.
    std::vector<std::string> AddArchivePlaylists(const std::vector<SPlaylistInfo>& inPlaylists);
    // Gives the playlist of number inFrom the number inTo; the ones between move one step.
    void MovePlaylist(const std::string& inName, int32_t inFrom, int32_t inTo);

    // ---- Data (message thread only) ----

    std::vector<PlaylistRow> mPlaylists;
    IPresetManager* mPresetManager = nullptr;             // not owned
    PresetBrowserController* mBrowserController = nullptr; // not owned
    PlaylistView* mPlaylistComponent = nullptr;           // not owned
    PlaylistLiveView* mLivePanel = nullptr;               // not owned
    std::future<void> mPendingTask;
    std::vector<int64_t> mHeaderIndexes;
    std::vector<PlaylistEntry> mEntries;
    int32_t mCurrentIndex = -1;
    int32_t mSelectedIndex = -1;
    int32_t mMidiBank = -1;
    bool mChangingCurrent = false;
    bool mStartupDone = false;
    Database mDatabase;
    std::string mPlaylistsFolder;
    int32_t mInitCount = 0;
    std::string mLastMadePlaylistName;

protected:
    // ---- Model helpers shared by the units ----

    // Runs statements on mDatabase with the values bound in order; a failure (also an unusable
    // database) throws DatabaseError with SQLite's code, so that nothing goes on from a half read.
    void Execute(const std::string& inSql, const SqlValues& inValues = {}, RowCallback inCallback = nullptr,
                 void* inContext = nullptr);
    // The text of the single column of the last row; "" when there is no row.
    std::string QueryKey(const std::string& inSql, const SqlValues& inValues = {});
    // The product's instrument index, the instrument_id of its playlists.
    static int32_t InstrumentId();

    // The key (Playlists.key_id) of the playlist numbered inIndex of this product; "" when none.
    std::string QueryPlaylistKey(int32_t inIndex);
    // Creates the Playlists row numbered inIndex with its 128 empty slots and its folder; answers
    // the playlist's key ("" when the row could not be made). No reload, no save.
    std::string InsertPlaylistRows(const std::string& inName, int32_t inIndex);
    // Whether a text may name a playlist: it names its folder and is shown, so it is an allowed file
    // name (IsFileNameAllowed) of at most 255 bytes and valid UTF-8.
    static bool IsPlaylistNameAllowed(const std::string& inName);
    // The Playlists row and its 128 empty slots, in the caller's transaction; answers the key.
    std::string AddPlaylistRows(const std::string& inName, int32_t inIndex);
    // The number after the highest one the product's playlists have, read from the database (0
    // when there is none): taken inside a write transaction, no other instance can take it too.
    int32_t NextFreePlaylistIndex();
    // Writes existing song files into consecutive slots of a playlist from inFirstSlot on; a file
    // without a Preset_Id row is skipped. Answers how many slots were written.
    int32_t WriteSongsIntoSlots(const std::vector<std::string>& inPaths, int32_t inIndex, int32_t inFirstSlot);
    // The Preset_Id key of a song file, its row added (hidden from the browser) when it has none;
    // "" when the file cannot be read or added.
    std::string SongPresetKey(const std::string& inPath);
    // The name itself when no playlist of the product has it, else the first free "name (n)".
    std::string MakeUniquePlaylistName(const std::string& inName);
    // Adds a playlist (its name made unique) at the number given, with copies of the preset files in
    // its first slots; false when its rows could not be made. The places in inSources of the files
    // that could not be copied go to outMissing.
    bool AddPlaylistWithCopies(const std::string& inName, int32_t inIndex, const std::vector<std::string>& inSources,
                               std::vector<size_t>* outMissing);
    // Copies a preset file into a new song folder of a playlist (ten hexadecimal digits, then
    // "User", pack, name), not factory and marked as a playlist copy; answers the copy's path, ""
    // when the source cannot be read or the copy written.
    std::string CopyPresetIntoPlaylist(const std::string& inSourcePath, const std::string& inPlaylistName);

    // A change of the store in several steps is all-or-nothing across a kill: its record is written,
    // atomically, before the first step and removed after the last. The playlist file is the
    // lasting state: the change has happened once the file says so. Kinds: "rename" and "delete"
    // of a playlist (its name, the new one); "import" of an archive's playlists (their names joined
    // by "/"); "songs", song copies added or removed (mCopies, each "playlist/copy folder": one the
    // file does not name goes with its rows); "move song", a copy folder moved to another playlist
    // (from and to as "playlist/copy folder", mCopies the song's file below it: the folder goes
    // where the file names it, the song's row with it); "rename song", a song's file renamed (old
    // and new path below the playlists folder: the one the file does not name goes, the row follows
    // the other).
    struct PendingChange
    {
        std::string mKind;
        std::string mName;
        std::string mNewName;
        std::vector<std::string> mCopies;
    };
    bool WritePendingChange(const PendingChange& inChange);
    static bool ReadPendingChange(PendingChange& outChange);
    static void RemovePendingChange();
    // At start, before the playlist file is loaded: finishes the change that a kill cut short when
    // the file holds it, else undoes its steps; the record goes then. A file that cannot be read
    // decides nothing (the record stays).
    void RepairPendingChange();
    // Finishes or undoes a recorded change from what the playlist file names; false (logged) when a
    // step failed, the record then to stay.
    bool SettlePendingChange(const PendingChange& inChange, const std::vector<SPlaylistInfo>& inPlaylists);
    // A song change of this instance: its record written (false, logged, when it cannot be); a copy
    // made while it is open is recorded before it is written (false when that fails); the end
    // settles it from the playlist file as the next start would, then removes the record. Ending
    // without an open change does nothing.
    bool BeginSongChange(const PendingChange& inChange);
    bool RecordSongCopy(const std::string& inPlaylistName, const std::string& inCopyName);
    void EndSongChange();
    struct SongChangeEnd
    {
        PlaylistController& mController;
        ~SongChangeEnd() { mController.EndSongChange(); }
    };
    // Moves a folder below the playlists folder (names relative to it) with the stored paths of
    // the songs in it, unless it is not there or its place is taken; false (logged) when the move
    // failed.
    bool MoveFolderWithRows(const std::string& inFrom, const std::string& inTo);
    bool MoveFolder(const std::string& inFrom, const std::string& inTo);
    // Removes a song copy folder ("playlist/copy folder") with the rows of its files.
    void RemoveSongCopyAndRows(const std::string& inCopy);
    // The steps of a rename and of a deletion of the playlist with that key; false (each step
    // before undone, logged) when one failed.
    bool RenamePlaylistInStore(int64_t inKey, const std::string& inOldName, const std::string& inNewName);
    bool DeletePlaylistFromStore(int64_t inKey, const std::string& inName);
    // Changes the rows in a transaction, writes the playlist file from them and commits only once
    // the file is written; true when committed. Otherwise the file is written again from the rows as
    // they were, and outFileAhead tells that this failed too (the file holds the change).
    bool CommitRowsWithFile(const char* inDone, bool& outFileAhead, const std::function<void()>& inChangeRows);
    // Removes the song copies' rows below a playlist's folder (with their characteristics), then the
    // folder itself when its name is one; nothing when it is not.
    void RemovePlaylistFolderAndRows(const std::string& inName);

    std::optional<PendingChange> mSongChange;

    // Whether this session read the playlist file (or made it): until then, an existing file is
    // never rewritten, since the database may not hold the user's playlists.
    bool mFileRead = false;
    // Whether the last SaveToFile wrote the file.
    bool mLastSaveSucceeded = false;
    // Why the start could not take the playlist file (it does not parse, or the database refused
    // its rows, as on a full disk), empty when it could: the file is the user's lasting state, so
    // no edit is made on what the database holds instead.
    std::string mFileRefusal;
    // True (the edit is refused, the view told why, naming the file) while the playlist file the
    // start could not take stands unread.
    bool RefuseEditOfUnreadFile();

public:
    // ---- Editing helpers: the background removal of renamed songs' files, list upkeep ----

    // Waits between two attempts of the removal task.
    using Pause = std::function<void(std::chrono::milliseconds)>;
    // Starts a task and answers its future.
    using BackgroundRunner = std::function<std::future<void>(std::function<void()>)>;
    // How the removal of a renamed song's old file runs: the runner starts it (std::async on a new
    // thread while none is set), the pause waits between its attempts.
    void SetBackgroundRunner(BackgroundRunner inRunner, Pause inPause);
    // The removal task: up to ten attempts, each followed by the pause, until no file is at the path.
    static void RemoveRenamedSongFile(const std::string& inPath, const Pause& inPause);

protected:
    // The playlist view's message popup, when a view is attached.
    void ShowViewMessage(const std::string& inTitle, const std::string& inText);
    // The store's lock (StoreLock on the user folder's "tmp"), held by a change of the playlists
    // from its first read to its last write, so that another instance's change never falls between
    // its steps; nullptr, said in the view's message, when another instance held it for too long.
    std::unique_ptr<StoreLock> LockStoreForChange();
    // Before songs are added to a playlist: refused (nullptr) when the playlist file was not taken or
    // the store's lock is not had; else the lock, with the playlist read again if another instance
    // renamed it.
    std::unique_ptr<StoreLock> BeginAddTo(int32_t inNumber);
    // Moves the header indexes at or after an entry index by a number of entries.
    void ShiftHeaderIndexes(int64_t inFrom, int64_t inDelta);
    // The name on the header of a playlist; "" when there is none.
    std::string GetHeaderName(int32_t inOrdinal) const;
    // The folder of a playlist as the stored paths begin: forward slashes, a final "/".
    std::string PlaylistFolderText(const std::string& inPlaylistName) const;
    // Writes a playlist's slots after songs were added to the list, in one write transaction that
    // first takes into the list the songs another instance added to the playlist meanwhile (each
    // after the song it follows in the database).
    void WriteAddedSongsIntoSlots(int32_t inNumber);
    // Its rows, in the caller's transaction.
    void MergeAndWriteAddedSongs(int32_t inNumber);
    // InsertSongCopies then WriteAddedSongsIntoSlots; when the database fails them (a full disk)
    // the view is told, the list is put back as it was and false answered.
    bool AddSongs(const std::vector<std::string>& inPaths, int32_t inNumber, int32_t inPosition, int32_t& outInserted);
    // Copies presets into a playlist and inserts their songs from an entry index on; answers how many.
    int32_t InsertSongCopies(const std::vector<std::string>& inPaths, int32_t inNumber, int32_t inPosition);
    // Whether the row of that number is the playlist this list shows with that number (same key
    // and name); when it is not, the list is read again (and false answered).
    bool IsShownAsStored(int32_t inNumber, const KeyAndText& inRow);
    // Whether the songs this list shows at that place are the playlist's stored ones, in order; when
    // they are not (another instance changed them), the list is read again (and false answered).
    bool AreSongsShownAsStored(int32_t inPlace);
    // Reads the list again when the playlist of that number has another name in the database than
    // here (another instance renamed it): what is added then goes into the folder of its name now.
    void ReadAgainWhenRenamed(int32_t inNumber);

    // A song taken out of its playlist, as undo puts it back: its current path, its playlist, its
    // place there, its file below the copy folder and the file's bytes.
    struct RemovedSong
    {
        std::string mPath;
        std::string mPlaylistName;
        int32_t mPosition = 0;
        std::string mFileInCopyFolder;
        std::string mBytes;
    };
    // Reads the song at ioSong.mPath into ioSong and removes it; false when no entry has that path
    // (nothing removed) or its file cannot be kept (removed all the same).
    bool TakeOutSong(RemovedSong& ioSong);
    // Writes the kept file into a new copy folder of its playlist and puts the song at its place;
    // ioSong.mPath becomes the new copy's path. False when the playlist is gone or full, or the file
    // cannot be written (nothing changed then).
    bool PutBackSong(RemovedSong& ioSong);

    BackgroundRunner mBackgroundRunner;
    std::shared_ptr<PlaylistController*> mAliveToken = std::make_shared<PlaylistController*>(this);
    Pause mRemovalPause = [](std::chrono::milliseconds inPause) { std::this_thread::sleep_for(inPause); };
};

} // namespace Norvane::JuceNorvaneLib
