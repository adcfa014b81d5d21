// Editing presets from the info panel, removing rows nothing uses, and deleting presets and banks.
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/FileStamp.h"
#include "PresetBrowser/PresetFolderLock.h"

#include "CLog.h"
#include "Resources.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"
#include "ReplacingFileWriter.h"
#include "PresetBrowser/BrowserUtilities.h"
#include "PresetBrowser/BrowserViews.h"
#include "xml_tools.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kPresetCategory = "preset";

// Whether a column name is a plain SQL identifier (letters, digits, underscores).
bool IsPlainIdentifier(const std::string& inName)
{
    if (inName.empty())
        return false;
    for (char c : inName)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return true;
}

// Whether the path lies inside the folder (not the folder itself), after resolving what exists of
// both: links and ".." cannot lead out.
bool IsInsideFolder(const fs::path& inPath, const fs::path& inFolder)
{
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(inFolder, error);
    if (error)
        return false;
    // The path itself is not resolved (a link to remove is the link, not its target).
    const fs::path parent = fs::weakly_canonical(inPath.parent_path(), error);
    if (error || inPath.filename().empty())
        return false;
    const fs::path full = parent / inPath.filename();
    auto folderPart = folder.begin();
    auto pathPart = full.begin();
    for (; folderPart != folder.end(); ++folderPart, ++pathPart)
    {
        if (folderPart->empty())
            continue;
        if (pathPart == full.end() || *pathPart != *folderPart)
            return false;
    }
    return pathPart != full.end() && full.filename() != "..";
}

bool PathExists(const std::string& inPath)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(inPath, error));
}

// Renames a file unless the target exists: atomically where the file system knows the flag,
// otherwise after a look. Never replaces another file.
bool RenameWithoutReplacing(const std::string& inFrom, const std::string& inTo, std::error_code& outError)
{
    outError.clear();
    if (::renameat2(AT_FDCWD, inFrom.c_str(), AT_FDCWD, inTo.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
    {
        outError = std::error_code(errno, std::generic_category());
        return false;
    }
    if (PathExists(inTo))
    {
        outError = std::make_error_code(std::errc::file_exists);
        return false;
    }
    fs::rename(inFrom, inTo, outError);
    return !outError;
}

// The record of a preset's edit, beside the database (a dot file: the scan of the preset files
// passes it by).
const char* const kPresetMoveRecordName = ".preset.move.xml";
const char* const kPresetDeletionRecordName = ".preset.delete.xml";

void StoreStep(const char* inStep)
{
    if (PresetBrowserController::sStoreStepHook)
        PresetBrowserController::sStoreStepHook(inStep);
}

struct PresetMove
{
    std::string mKey;
    std::string mFrom;
    std::string mTo;
};

// Written atomically (beside, then renamed over).
bool WritePresetMove(const std::string& inPath, const PresetMove& inMove)
{
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    if (!root)
        return false;
    xml_tools::Node* move = xml_tools::CreateNode(&document, "move", root);
    xml_tools::AppendAttribute(move, "key", inMove.mKey);
    xml_tools::AppendAttribute(move, "from", inMove.mFrom);
    xml_tools::AppendAttribute(move, "to", inMove.mTo);
    return xml_tools::SaveFile(inPath, &document);
}

// Reads a record written by SaveFile: inRead gets its root and answers whether the record made
// sense; a file that cannot be parsed is logged.
template <typename Read>
bool ReadRecord(const std::string& inPath, const char* inWhat, Read&& inRead)
{
    try
    {
        xml_tools::Document document;
        std::string buffer;
        const xml_tools::Node* root =
            xml_tools::LoadFile(inPath, &document, buffer) ? document.first_node("rootnode") : nullptr;
        return root && inRead(*root);
    }
    catch (const std::exception& exception)
    {
        NLOG(kPresetCategory, kLogError, "The record of a preset ", inWhat, " cannot be read: ", exception.what());
    }
    return false;
}

bool ReadPresetMove(const std::string& inPath, PresetMove& outMove)
{
    return ReadRecord(inPath, "move", [&](const xml_tools::Node& inRoot) {
        const xml_tools::Node* move = inRoot.first_node("move");
        const xml_tools::Attribute* key = move ? move->first_attribute("key") : nullptr;
        const xml_tools::Attribute* from = move ? move->first_attribute("from") : nullptr;
        const xml_tools::Attribute* to = move ? move->first_attribute("to") : nullptr;
        if (!key || !from || !to)
            return false;
        outMove = {key->value(), from->value(), to->value()};
        return true;
    });
}

void RemoveRecord(const std::string& inPath, const char* inWhat)
{
    std::error_code error;
    fs::remove(inPath, error);
    if (error)
        NLOG(kPresetCategory, kLogError, "The record of a preset ", inWhat, " could not be removed: ", error.message());
}

void RemovePresetMove(const std::string& inPath)
{
    RemoveRecord(inPath, "move");
}

// The record of a deletion of several presets (a selection, or a bank and its folders).
struct PresetDeletion
{
    struct Preset
    {
        std::string mKey;
        std::string mFile;
        FileStamp mStamp; // of the file when the deletion began
    };
    std::vector<Preset> mPresets;
    std::string mBank;
    std::vector<std::string> mInstruments;
};

// Written atomically (beside, then renamed over).
bool WritePresetDeletion(const std::string& inPath, const PresetDeletion& inDeletion)
{
    xml_tools::Document document;
    xml_tools::Node* root = xml_tools::CreateDocument(&document);
    if (!root)
        return false;
    for (const PresetDeletion::Preset& preset : inDeletion.mPresets)
    {
        xml_tools::Node* node = xml_tools::CreateNode(&document, "delete", root);
        xml_tools::AppendAttribute(node, "key", preset.mKey);
        xml_tools::AppendAttribute(node, "file", preset.mFile);
        const FileStamp& stamp = preset.mStamp;
        xml_tools::AppendAttribute(node, "stamp",
                                   std::to_string(stamp.mDevice) + " " + std::to_string(stamp.mInode) + " " +
                                       std::to_string(stamp.mSize) + " " + std::to_string(stamp.mWritten.tv_sec) +
                                       " " + std::to_string(stamp.mWritten.tv_nsec));
    }
    if (!inDeletion.mBank.empty())
    {
        xml_tools::Node* bank = xml_tools::CreateNode(&document, "bank", root);
        xml_tools::AppendAttribute(bank, "name", inDeletion.mBank);
        for (const std::string& instrument : inDeletion.mInstruments)
            xml_tools::AppendAttribute(xml_tools::CreateNode(&document, "instrument", bank), "name", instrument);
    }
    return xml_tools::SaveFile(inPath, &document);
}

bool ReadPresetDeletion(const std::string& inPath, PresetDeletion& outDeletion)
{
    return ReadRecord(inPath, "deletion", [&](const xml_tools::Node& inRoot) {
        for (const xml_tools::Node* preset = inRoot.first_node("delete"); preset;
             preset = preset->next_sibling("delete"))
        {
            const xml_tools::Attribute* key = preset->first_attribute("key");
            const xml_tools::Attribute* file = preset->first_attribute("file");
            const xml_tools::Attribute* stampText = preset->first_attribute("stamp");
            if (!key || !file || !stampText)
                return false;
            PresetDeletion::Preset entry{key->value(), file->value(), {}};
            unsigned long long device = 0, inode = 0, seconds = 0;
            long long size = 0;
            long nanoseconds = 0;
            if (std::sscanf(stampText->value(), "%llu %llu %lld %llu %ld", &device, &inode, &size, &seconds,
                            &nanoseconds) != 5)
                return false;
            entry.mStamp.mDevice = static_cast<dev_t>(device);
            entry.mStamp.mInode = static_cast<ino_t>(inode);
            entry.mStamp.mSize = static_cast<off_t>(size);
            entry.mStamp.mWritten.tv_sec = static_cast<time_t>(seconds);
            entry.mStamp.mWritten.tv_nsec = nanoseconds;
            outDeletion.mPresets.push_back(std::move(entry));
        }
        if (const xml_tools::Node* bank = inRoot.first_node("bank"))
        {
            const xml_tools::Attribute* name = bank->first_attribute("name");
            if (!name)
                return false;
            outDeletion.mBank = name->value();
            for (const xml_tools::Node* instrument = bank->first_node("instrument"); instrument;
                 instrument = instrument->next_sibling("instrument"))
                if (const xml_tools::Attribute* instrumentName = instrument->first_attribute("name"))
                    outDeletion.mInstruments.emplace_back(instrumentName->value());
        }
        return true;
    });
}

bool SameFile(const std::string& inA, const std::string& inB)
{
    std::error_code error;
    return fs::equivalent(inA, inB, error) && !error;
}

} // namespace

std::function<void(const char*)> PresetBrowserController::sStoreStepHook;

// ---- Editing ----

std::string PresetBrowserController::GetPresetMoveRecordPath() const
{
    return mModel.GetPresetsFolder() + "/" + kPresetMoveRecordName;
}

namespace {
// The folder whose lock this thread holds (plain values: a thread-local with a destructor would keep
// the module loaded for as long as the thread lives), and how many holders it has here.
thread_local dev_t tHeldDevice = 0;
thread_local ino_t tHeldInode = 0;
thread_local int tHolders = 0;
} // namespace

PresetFolderLock::PresetFolderLock(const std::string& inFolder, const std::atomic<bool>* inStop)
{
    struct stat folder
    {
    };
    if (tHolders > 0 && ::stat(inFolder.c_str(), &folder) == 0 && folder.st_dev == tHeldDevice &&
        folder.st_ino == tHeldInode)
    {
        mNested = true;
        ++tHolders;
        return;
    }
    mFd = ::open(inFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = -1;
    if (inStop)
    {
        // Asked again every few milliseconds, so that a stop is not held up by another holder.
        bool told = false;
        while (mFd >= 0 && !inStop->load() && (result = ::flock(mFd, LOCK_EX | LOCK_NB)) != 0 &&
               (errno == EWOULDBLOCK || errno == EINTR))
        {
            if (!told && sWaitHook)
                sWaitHook();
            told = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    else
    {
        while (mFd >= 0 && (result = ::flock(mFd, LOCK_EX)) != 0 && errno == EINTR)
        {
        }
    }
    if (mFd >= 0 && result != 0)
    {
        ::close(mFd);
        mFd = -1;
    }
    if (mFd >= 0 && tHolders == 0 && ::fstat(mFd, &folder) == 0)
    {
        tHeldDevice = folder.st_dev;
        tHeldInode = folder.st_ino;
        tHolders = 1;
        mOutermost = true;
    }
}

std::function<void()> PresetFolderLock::sWaitHook;

PresetFolderLock::~PresetFolderLock()
{
    if (mNested)
    {
        --tHolders;
        return;
    }
    if (mFd >= 0)
        ::close(mFd);
    if (mOutermost)
        tHolders = 0;
}

std::string PresetBrowserController::GetPresetFolderLockPath() const
{
    return mModel.GetPresetsFolder();
}

void PresetBrowserController::RepairCutShortPresetChanges()
{
    if (!PathExists(GetPresetMoveRecordPath()) && !PathExists(GetPresetDeletionRecordPath()))
        return;
    // A change that another instance is making holds the lock: it is waited for (unless the update
    // is stopped meanwhile), and then there is nothing left to repair.
    const PresetFolderLock lock(GetPresetFolderLockPath(), &mAbortUpdate);
    if (mAbortUpdate)
        return;
    RepairCutShortPresetMoveLocked();
    RepairCutShortPresetDeletionLocked();
}

void PresetBrowserController::RepairCutShortPresetMoveLocked()
{
    const std::string recordPath = GetPresetMoveRecordPath();
    if (!PathExists(recordPath))
        return;
    PresetMove move;
    const std::string folder = mModel.GetPresetsFolder();
    if (!ReadPresetMove(recordPath, move) || !IsInsideFolder(move.mFrom, folder) || !IsInsideFolder(move.mTo, folder))
    {
        // Written atomically and only with paths of the presets folder: this is no record of ours.
        NLOG(kPresetCategory, kLogError, "The record of a preset move is damaged and is removed: ", recordPath);
        RemovePresetMove(recordPath);
        return;
    }
    if (move.mFrom == move.mTo)
    {
        // An edit that kept its file: the file was replaced whole, and its row may not have
        // followed. The update reads the file into its row again.
        if (GetConnection().execute("UPDATE Preset_Id SET time_last_save = '0' WHERE key_id = ?",
                                    {SqlValue(move.mKey)}) != 0)
            return; // the record stays for the next start
        NLOG(kPresetCategory, kLogNotice, "The edit of preset ", move.mKey, " in ", move.mFrom,
             " cut short is read again from its file");
        RemovePresetMove(recordPath);
        return;
    }
    std::string rowPath;
    if (GetConnection().execute("SELECT file_path FROM Preset_Id WHERE key_id = ?", {SqlValue(move.mKey)},
                                &StoreFirstColumnText, &rowPath) != 0)
        return; // the record stays for the next start
    // The row's commit decides: naming the new file, the move happened and the old file goes;
    // otherwise it never did and the new file goes.
    const bool done = PathExists(move.mTo) && !rowPath.empty() && SameFile(rowPath, move.mTo);
    const std::string& stale = done ? move.mFrom : move.mTo;
    const std::string& kept = done ? move.mTo : move.mFrom;
    if (PathExists(stale) && PathExists(kept) && !SameFile(stale, kept))
    {
        std::error_code error;
        fs::remove(stale, error);
        if (error)
        {
            NLOG(kPresetCategory, kLogError, "The preset file ", stale, " of a move cut short could not be removed: ",
                 error.message());
            return;
        }
    }
    NLOG(kPresetCategory, kLogNotice, "The move of preset ", move.mKey, " from ", move.mFrom, " to ", move.mTo,
         " cut short was ", done ? "finished" : "undone");
    RemovePresetMove(recordPath);
}

bool PresetBrowserController::EditPresets(const SelectedPresetInfo& inEdits, const std::vector<std::string>& inKeys,
                                          bool inApplyComment,
                                          const std::function<std::pair<bool, bool>()>& inSaveNames)
{
    // Held throughout: another instance's update, which writes rows under it, reads no marked row's
    // file into its row between the names' save and the preset's edit (the names would go).
    const PresetFolderLock lock(GetPresetFolderLockPath());
    // Any number that is not a file's time will do: the update compares the two for equality. A
    // preset's edit gives its row the new file's time.
    if (SetColumnForPresets(inKeys, "time_last_save", "0") != 0)
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "The presets are not edited: the preset database is busy");
        return false;
    }
    StoreStep("rows marked");
    const auto [characteristicsChanged, tagsChanged] = inSaveNames ? inSaveNames() : std::pair{false, false};
    StoreStep("names saved");
    // A preset whose edit does not go through has its file read into its row again at once.
    const auto readAgain = [this](const std::string& inKey) {
        const std::string path = GetPresetPathByKey(inKey);
        PresetData preset;
        if (!path.empty() && PresetData::ReadPresetFile(path, preset, true, false))
            AddOrUpdatePreset(preset.mId, path, 0, true); // else the next update reads it
    };
    bool allEdited = true;
    for (const std::string& key : inKeys)
    {
        bool edited = false;
        try
        {
            edited = updatePreset(inEdits, key, inApplyComment, characteristicsChanged, tagsChanged);
        }
        catch (...)
        {
            readAgain(key);
            throw;
        }
        if (!edited)
        {
            readAgain(key);
            allEdited = false;
        }
    }
    return allEdited;
}

bool PresetBrowserController::updatePreset(const SelectedPresetInfo& inEdits, const std::string& inKey,
                                           bool inApplyComment, bool inCharacteristicsChanged, bool inTagsChanged)
{
    using Field = SelectedPresetInfo::Field;
    const std::string& newName = inEdits.mFields[Field::kName];
    const std::string& newBank = inEdits.mFields[Field::kPackName];
    Database& database = GetDatabase();

    std::vector<std::string> row;
    database.execute("SELECT file_path, sound_designer, favorite FROM Preset_Id WHERE key_id = ?", {SqlValue(inKey)},
                     &AppendRowTexts, &row);
    if (row.size() != 3)
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Preset not found in DB. key_id=", inKey);
        return false;
    }
    // The new name and bank become a file and a folder name: nothing else is accepted.
    if ((!newName.empty() && !IsValidPresetPathComponent(newName)) ||
        (!newBank.empty() && !IsValidPresetPathComponent(newBank)))
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Preset name or bank can not be a file name. key_id=", inKey);
        return false;
    }

    std::string workingPath;
    std::error_code error;
    if (fs::exists(row[0], error))
    {
        workingPath = row[0];
    }
    else
    {
        std::string folder;
        if (Norvane::Resources::GetInstance()->FindFile(row[0], folder, true))
            workingPath = folder + row[0];
    }
    if (workingPath.empty())
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Preset path not exiting. key_id=", inKey);
        return false;
    }
    workingPath = fs::canonical(workingPath).generic_string();

    const std::string designerKey = inEdits.mFields[Field::kSoundDesigner].empty()
                                        ? row[1]
                                        : std::to_string(GetOrInsertSoundDesigner(inEdits.mFields[Field::kSoundDesigner]));

    std::vector<std::string> characteristics;
    database.execute("SELECT DISTINCT c.name FROM Characteristics c INNER JOIN Preset_Characteristics pc ON "
                     "pc.characteristic_key = c.key_id INNER JOIN Preset_Id pi ON pi.key_id = pc.preset_key INNER JOIN "
                     "Instruments i ON i.key_id = pi.instrument_key  WHERE pc.preset_key = ?",
                     {SqlValue(inKey)}, &AppendRowTexts, &characteristics);
    std::vector<std::string> tags;
    database.execute("SELECT DISTINCT ta.name FROM Tags ta INNER JOIN Preset_Tags pt ON pt.tag_key = ta.key_id INNER "
                     "JOIN Preset_Id pi ON pi.key_id = pt.preset_key INNER JOIN Instruments i ON i.key_id = "
                     "pi.instrument_key  WHERE pt.preset_key = ?",
                     {SqlValue(inKey)}, &AppendRowTexts, &tags);

    PresetData preset;
    if (!PresetData::ReadPresetFile(workingPath, preset, true, false))
    {
        NLOG("Preset", kLogError, "Error Can't read preset File ", workingPath);
        return false;
    }
    PresetDataId& id = preset.mId;
    if (mPresetManager && mPresetManager->IsSoundDesignMode())
        id.mIsFactory = true;

    // Whether this is the browser's current preset.
    bool isCurrent = false;
    const bool hidden = id.mPlaylistPreset != 0;
    if (hidden)
    {
        if (mPresetManager)
        {
            const PresetDataId& current = mPresetManager->GetCurrentPreset().mId;
            isCurrent = current.mPlaylistPreset != 0 && current.GetFilePath("") == id.GetFilePath("");
        }
    }
    else if (!mModel.mCurrentPresetPath.empty() && fs::exists(mModel.mCurrentPresetPath, error))
    {
        const fs::path current = fs::canonical(mModel.mCurrentPresetPath, error);
        isCurrent = !error && current.generic_string() == workingPath;
    }

    // Where the file goes: renamed in its folder, then written into the new bank's folder. Another
    // preset's file is never replaced: a name that is taken refuses the whole edit before anything
    // moves.
    // A song's copy lives in its playlist's folder whatever bank it names: it never moves into the library.
    const bool bankChanges = !hidden && !newBank.empty() && newBank != id.mPackName;
    // A bank change writes the file under its new name in the new bank: nothing is renamed in place.
    const std::string renameTarget =
        !bankChanges && !newName.empty() && newName != fs::path(workingPath).filename().string()
            ? (fs::path(workingPath).parent_path() / newName).generic_string()
            : std::string();
    const std::string bankFolder =
        bankChanges ? mModel.GetPresetsFolder() + "/" +
                          WrapperLib::InstrumentIds::GetInstrumentName(
                              static_cast<uint32_t>(std::max(id.mInstrumentIndex, 0))) +
                          "/" + (id.mIsFactory ? kFactoryText : kUserText) + "/" + newBank
                    : std::string();
    const std::string bankTarget =
        bankChanges ? bankFolder + "/" + (newName.empty() ? id.mName : newName) : std::string();
    // A library preset's edit is recorded, and a rename in its bank is made as a move: the file is
    // written under its new name beside the old one, so that a kill at any step leaves the old or the
    // new preset whole, and the next start finishes or undoes the edit from the record. A song's copy
    // (outside the presets folder) is renamed in place.
    const bool recorded = bankChanges || (!hidden && IsInsideFolder(workingPath, mModel.GetPresetsFolder()));
    const std::string moveTarget = bankChanges ? bankTarget : recorded ? renameTarget : std::string();
    const bool moves = !moveTarget.empty();
    for (const std::string& target : {renameTarget, bankTarget})
    {
        std::error_code sameError;
        if (!target.empty() && PathExists(target) && !fs::equivalent(target, workingPath, sameError))
        {
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Refused to rename or move the preset ", workingPath,
                 ": ", target, " already exists");
            return false;
        }
    }

    // The edit is recorded before its first step: a kill leaves the record, from which the next
    // start finishes it (the row names the new file) or undoes it. The new file is written, the row
    // commits, the old file goes, the record goes. An edit that keeps the file's name records the
    // file as both ends: the next start reads that file into its row again.
    std::optional<PresetFolderLock> moveLock;
    const std::string moveRecord = GetPresetMoveRecordPath();
    if (recorded)
    {
        moveLock.emplace(GetPresetFolderLockPath());
        // A record that a kill left (in another instance, since this one started) is settled
        // first, and the preset must still be where its row named it: another instance's edit may
        // have come between the row's read and the lock.
        if (moveLock->IsHeld())
        {
            RepairCutShortPresetMoveLocked();
            std::string rowPath;
            database.execute("SELECT file_path FROM Preset_Id WHERE key_id = ?", {SqlValue(inKey)},
                             &StoreFirstColumnText, &rowPath);
            if (PathExists(moveRecord) || rowPath != row[0] || !PathExists(workingPath))
            {
                NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "The preset ", workingPath,
                     " is not edited: another instance changed it or an earlier edit could not be settled");
                return false;
            }
        }
        if (!moveLock->IsHeld() ||
            !WritePresetMove(moveRecord, {inKey, workingPath, moves ? moveTarget : workingPath}))
        {
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "The preset ", workingPath,
                 " is not moved: the record of the move could not be written");
            return false;
        }
        StoreStep("recorded");
    }

    // The rename; everything after it that fails moves the file back, so file and row stay in step.
    const std::string originalPath = workingPath;
    std::string originalBytes;
    {
        std::ifstream original(originalPath, std::ios::binary);
        originalBytes.assign(std::istreambuf_iterator<char>(original), std::istreambuf_iterator<char>());
    }
    bool renamed = false;
    if (!renameTarget.empty() && !moves)
    {
        std::error_code renameError;
        if (!RenameWithoutReplacing(workingPath, renameTarget, renameError))
        {
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Could not rename the preset ", workingPath, " to ",
                 renameTarget, " : ", renameError.message());
            return false;
        }
        workingPath = renameTarget;
        renamed = true;
    }
    auto moveBack = [&] {
        if (!renamed)
            return;
        std::error_code backError;
        fs::rename(workingPath, originalPath, backError);
        if (backError)
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Could not move the preset back to ", originalPath, " : ",
                 backError.message());
    };

    std::string newPath;
    uint64_t saveTime = 0;
    try
    {
        if (!newName.empty())
            id.mName = newName;
        if (!inEdits.mFields[Field::kSoundDesigner].empty())
            id.mSoundDesigner = inEdits.mFields[Field::kSoundDesigner];
        if (!inEdits.mFields[Field::kTypeName].empty())
            id.mType = inEdits.mFields[Field::kTypeName];
        if (inCharacteristicsChanged)
            id.mStyles = characteristics;
        if (inTagsChanged)
            id.mTags = tags;
        saveTime = static_cast<uint64_t>(GetTimestampInSeconds());
        id.mTimeLastSave = saveTime;
        if (inApplyComment)
            id.mComment = inEdits.mFields[Field::kComment];
        if (!newBank.empty())
            id.mPackName = newBank;

        std::string writePath = workingPath;
        if (moves)
        {
            if (bankChanges)
            {
                try
                {
                    fs::create_directories(bankFolder);
                }
                catch (const std::exception& exception)
                {
                    NLOG(kPresetCategory, kLogError, exception.what());
                }
            }
            writePath = moveTarget;
            // Looked at again just before the write: a file that appeared meanwhile is not replaced.
            if (PathExists(writePath))
                throw std::runtime_error("the preset file " + writePath + " already exists");
        }
        if (!PresetData::WritePresetFile(writePath, preset))
            throw std::runtime_error("could not write the preset file " + writePath);
        newPath = fs::canonical(writePath).generic_string();
    }
    catch (...)
    {
        moveBack();
        if (recorded)
            RemovePresetMove(moveRecord);
        throw;
    }
    StoreStep("file written");

    // The row follows the file in one transaction; when it cannot be written (another instance
    // holds the write lock), the file returns to its old place and content.
    const int64_t fileTime = FileStamp::Of(newPath).Seconds();
    const uint64_t time = fileTime >= 0 ? static_cast<uint64_t>(fileTime) : saveTime;
    const std::string name = fs::path(newPath).filename().string();
    bool rowWritten = false;
    {
        // Commit rolls back (and answers false) when the row's statement failed.
        Transaction transaction(database);
        if (transaction.IsOpen())
        {
            // A favourite left mixed stays as the row has it.
            const bool favourite =
                inEdits.IsMixed(Field::kFavorite) ? row[2] == "1" : inEdits.mFields[Field::kFavorite] == "1";
            UpdatePresetRow(inKey, designerKey, favourite,
                            inEdits.mFields[Field::kComment], time, std::to_string(id.mMode),
                            inEdits.mFields[Field::kTypeKey], inEdits.mFields[Field::kPackKey], std::string(), name,
                            newPath, inApplyComment, hidden, 0, 0, -1, -1, {}, false);
            rowWritten = transaction.Commit();
        }
    }
    if (!rowWritten)
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "The row of preset ", inKey,
             " could not be written: the file is put back to ", originalPath);
        std::error_code undoError;
        if (moves && !fs::equivalent(newPath, workingPath, undoError))
            fs::remove(newPath, undoError);
        moveBack();
        if (moves)
        {
            RemovePresetMove(moveRecord);
            return false;
        }
        // Replaced whole: a put-back cut short by a kill or a full disk leaves the edited file, never a torn one.
        std::string putBackError;
        if (!ReplaceFileContent(originalPath, originalBytes, putBackError))
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Could not put back the content of the preset ",
                 originalPath, " : ", putBackError);
        else if (recorded)
            RemovePresetMove(moveRecord);
        return false;
    }
    StoreStep("committed");
    if (!moves && recorded)
        RemovePresetMove(moveRecord);
    if (moves)
    {
        bool oldRemoved = false;
        try
        {
            if (fs::exists(newPath) && !fs::equivalent(newPath, workingPath))
                fs::remove(workingPath);
            oldRemoved = true;
        }
        catch (const std::exception& exception)
        {
            // The record stays: the next start removes the old file.
            NLOG(kPresetCategory, kLogError, exception.what());
        }
        if (oldRemoved)
        {
            StoreStep("old file removed");
            RemovePresetMove(moveRecord);
        }
    }

    if (isCurrent && id.mInstrumentIndex != 0 && !newPath.empty())
    {
        mModel.mCurrentId = id;
        mModel.mCurrentPresetPath = newPath;
        mModel.mCurrentRow = -1;
        mModel.mPendingRow = -1;
        // The preset manager saves and reports the current preset under its identity: it takes the
        // new name, bank and info too.
        if (mPresetBrowser && mPresetManager)
            mPresetManager->SetCurrentPresetId(
                id, static_cast<int32_t>(WrapperLib::InstrumentIds::GetCurrentInstrumentIndex()));
    }

    return true;
}

void PresetBrowserController::DeleteUnreferencedRows(const std::string& inTable, const std::string& inColumn,
                                                     const std::string& inReferencingTable,
                                                     const std::string& inCondition)
{
    std::string sql = "DELETE FROM " + inTable + " WHERE key_id NOT IN (SELECT DISTINCT " + inColumn + " FROM " +
                      inReferencingTable + ")";
    if (!inCondition.empty())
        sql += " AND " + inCondition;
    GetDatabase().execute(sql);
}

void PresetBrowserController::RemoveUnusedEntries(bool inUseTransaction)
{
    Database& database = GetDatabase();
    std::optional<Transaction> transaction;
    if (inUseTransaction)
        transaction.emplace(database);
    if (transaction && !transaction->IsOpen())
        return; // the next update removes them
    // Links and metadata of presets that are gone first, so that their names count as unused.
    for (const char* table : {"Preset_Characteristics", "Preset_Tags", "Preset_Metadata"})
        database.execute(std::string("DELETE FROM ") + table +
                         " WHERE preset_key NOT IN (SELECT key_id FROM Preset_Id)");
    DeleteUnreferencedRows("Packs", "pack", "Preset_Id", "name != 'User'");
    DeleteUnreferencedRows("Types", "type", "Preset_Id", "");
    DeleteUnreferencedRows("Sound_designers", "sound_designer", "Preset_Id", "");
    DeleteUnreferencedRows("Characteristics", "characteristic_key", "Preset_Characteristics", "");
    DeleteUnreferencedRows("Tags", "tag_key", "Preset_Tags", "");
    if (transaction)
        transaction->Commit();
}

int32_t PresetBrowserController::SetColumnForPresets(const std::vector<std::string>& inKeys,
                                                     const std::string& inColumn, const std::string& inValue)
{
    if (inKeys.empty())
        return 0;
    if (!IsPlainIdentifier(inColumn))
    {
        NLOG("database", kLogError, NLOG_LOCATION, "Refused column name ", inColumn);
        return SQLITE_MISUSE;
    }
    SqlValues values{SqlValue(inValue)};
    for (const std::string& key : inKeys)
        values.emplace_back(key);
    return GetDatabase().execute("UPDATE Preset_Id SET " + inColumn + " = ? WHERE key_id IN (" +
                              JoinPlaceholders("?", ", ", inKeys.size()) + ")",
                          values);
}

// ---- Deleting ----

std::string PresetBrowserController::GetPresetPathByKey(const std::string& inKey)
{
    std::string path;
    GetDatabase().execute("SELECT file_path FROM Preset_Id WHERE key_id = ?", {SqlValue(inKey)}, &StoreFirstColumnText,
                          &path);
    return path;
}

namespace {

std::string DeleteFailureMessage(const std::string& inFilePath)
{
    return "The preset " + fs::path(inFilePath).filename().string() +
           " could not be deleted: the preset database is busy or the file could not be removed.\nPlease try "
           "again.";
}

} // namespace

bool PresetBrowserController::RemovePresetRowsAndFile(const std::string& inKey, const std::string& inFilePath)
{
    Database& database = GetDatabase();
    try
    {
        Transaction transaction(database);
        if (!transaction.IsOpen())
            throw std::runtime_error("the database is busy");
        // The file goes only with its row: a failed statement keeps both.
        for (const char* statement : {"UPDATE Preset_Playlists SET preset_key = -1 WHERE preset_key = ?",
                                      "DELETE FROM Preset_Characteristics WHERE preset_key =?",
                                      "DELETE FROM Preset_Id WHERE key_id =?"})
        {
            if (database.execute(statement, {SqlValue(inKey)}) != 0)
                throw std::runtime_error(std::string("the statement failed: ") + statement);
        }
        if (!inFilePath.empty())
        {
            // Only files of the presets folder are removed.
            if (!IsInsideFolder(inFilePath, mModel.GetPresetsFolder()))
                throw std::runtime_error("the file is not in the presets folder: " + inFilePath);
            fs::remove(inFilePath);
            StoreStep("file removed");
        }
        if (!transaction.Commit())
            throw std::runtime_error("the rows could not be written");
        return true;
    }
    catch (const std::runtime_error& exception)
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Failed to remove preset ", inKey,
             " with error : ", exception.what());
    }
    return false;
}

bool PresetBrowserController::DeletePreset(const std::string& inKey, const std::string& inFilePath)
{
    if (RemovePresetRowsAndFile(inKey, inFilePath))
        return true;
    if (mPresetBrowser)
        mPresetBrowser->ShowFailure(DeleteFailureMessage(inFilePath));
    return false;
}

bool PresetBrowserController::DeletePresetByPath(const std::string& inFilePath)
{
    const std::string path = NormalizePresetPath(inFilePath);
    std::string key;
    GetDatabase().execute("SELECT key_id FROM Preset_Id WHERE file_path=?", {SqlValue(path)}, &StoreFirstColumnText,
                          &key);
    if (key.empty())
    {
        // No row: the file goes, no row changes.
        try
        {
            if (!IsInsideFolder(path, mModel.GetPresetsFolder()))
                throw std::runtime_error("the file is not in the presets folder: " + path);
            fs::remove(path);
            return true;
        }
        catch (const std::runtime_error& exception)
        {
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Failed to remove preset file ", path,
                 " with error : ", exception.what());
        }
        if (mPresetBrowser)
            mPresetBrowser->ShowFailure(DeleteFailureMessage(path));
        return false;
    }
    return DeletePreset(key, path);
}

void PresetBrowserController::DeleteBank(const std::string& inBankName, int32_t inInstrumentIndex)
{
    if (!IsValidPresetPathComponent(inBankName))
    {
        NLOG(kPresetCategory, kLogError, NLOG_LOCATION, "Refused to delete the bank \"", inBankName, "\"");
        return;
    }
    std::vector<std::string> rows;
    GetDatabase().execute("SELECT pi.instrument_key, pi.key_id, pi.file_path FROM Preset_Id pi INNER JOIN Packs p ON "
                          "p.key_id = pi.pack WHERE p.name = ? ORDER BY pi.key_id",
                          {SqlValue(inBankName)}, &AppendRowTexts, &rows);
    std::vector<std::string> instruments;
    std::vector<PresetToDelete> presets;
    for (size_t i = 0; i + 2 < rows.size(); i += 3)
    {
        const int64_t index = ParseLeadingInteger(rows[i].c_str());
        if (index != inInstrumentIndex && inInstrumentIndex != static_cast<int32_t>(WrapperLib::InstrumentIds::kTonebayIndex))
            continue;
        const std::string name = WrapperLib::InstrumentIds::GetInstrumentName(static_cast<uint32_t>(std::max<int64_t>(index, 0)));
        if (std::find(instruments.begin(), instruments.end(), name) == instruments.end())
            instruments.push_back(name);
        presets.push_back({rows[i + 1], rows[i + 2]});
    }
    DeletePresetsRecorded(presets, inBankName, instruments);
}

void PresetBrowserController::RemoveBankFolders(const std::string& inBank, const std::vector<std::string>& inInstruments)
{
    if (!IsValidPresetPathComponent(inBank))
        return;
    const fs::path presetsFolder = mModel.GetPresetsFolder();
    auto removeInside = [](const fs::path& inPath, const fs::path& inFolder, bool inRecursive) {
        std::error_code error;
        if (!fs::exists(fs::symlink_status(inPath, error)))
            return;
        if (!IsInsideFolder(inPath, inFolder))
        {
            NLOG(kPresetCategory, kLogError, "Refused to remove ", inPath.generic_string(), " outside ",
                 inFolder.generic_string());
            return;
        }
        if (inRecursive)
            fs::remove_all(inPath, error);
        else
            fs::remove(inPath, error);
        if (error)
            NLOG(kPresetCategory, kLogError, "Could not remove ", inPath.generic_string(), ": ", error.message());
    };
    for (const std::string& instrument : inInstruments)
        if (IsValidPresetPathComponent(instrument))
            removeInside(presetsFolder / instrument / kFactoryText / inBank, presetsFolder, false);
    removeInside(presetsFolder / (inBank + ".json"), presetsFolder, false);
    removeInside(presetsFolder.parent_path() / "Shared" / inBank, presetsFolder.parent_path() / "Shared", true);
}

bool PresetBrowserController::DeletePresetsByKey(const std::vector<std::string>& inKeys)
{
    std::vector<PresetToDelete> presets;
    for (const std::string& key : inKeys)
        presets.push_back({key, GetPresetPathByKey(key)});
    return DeletePresetsRecorded(presets, std::string(), {});
}

bool PresetBrowserController::DeletePresetsRecorded(const std::vector<PresetToDelete>& inPresets,
                                                    const std::string& inBank,
                                                    const std::vector<std::string>& inInstruments)
{
    std::vector<std::string> failed;
    bool anyDeleted = false;
    {
        const PresetFolderLock lock(GetPresetFolderLockPath());
        // What a kill left in another instance is settled first; a record that cannot be settled
        // is not written over.
        const std::string recordPath = GetPresetDeletionRecordPath();
        if (lock.IsHeld())
        {
            RepairCutShortPresetMoveLocked();
            RepairCutShortPresetDeletionLocked();
        }
        PresetDeletion deletion;
        for (const PresetToDelete& preset : inPresets)
            deletion.mPresets.push_back({preset.mKey, preset.mFile, FileStamp::Of(preset.mFile)});
        deletion.mBank = inBank;
        deletion.mInstruments = inInstruments;
        if (PathExists(recordPath) || !WritePresetDeletion(recordPath, deletion))
        {
            NLOG(kPresetCategory, kLogError, NLOG_LOCATION,
                 "The presets are not deleted: the record of the deletion could not be written");
            if (!inPresets.empty())
                failed.push_back(inPresets.front().mFile);
        }
        else
        {
            StoreStep("deletion recorded");
            for (const PresetToDelete& preset : inPresets)
            {
                if (RemovePresetRowsAndFile(preset.mKey, preset.mFile))
                    anyDeleted = true;
                else
                    failed.push_back(preset.mFile);
            }
            if (!inBank.empty())
            {
                RemoveBankFolders(inBank, inInstruments);
                StoreStep("bank folders removed");
            }
            RemoveRecord(recordPath, "deletion");
        }
    }
    // Told once the other instances may go on.
    if (mPresetBrowser)
        for (const std::string& file : failed)
            mPresetBrowser->ShowFailure(DeleteFailureMessage(file));
    return anyDeleted;
}

std::string PresetBrowserController::GetPresetDeletionRecordPath() const
{
    return mModel.GetPresetsFolder() + "/" + kPresetDeletionRecordName;
}

void PresetBrowserController::RepairCutShortPresetDeletionLocked()
{
    const std::string recordPath = GetPresetDeletionRecordPath();
    if (!PathExists(recordPath))
        return;
    PresetDeletion deletion;
    if (!ReadPresetDeletion(recordPath, deletion))
    {
        NLOG(kPresetCategory, kLogError, "The record of a preset deletion is damaged and is removed: ", recordPath);
        RemoveRecord(recordPath, "deletion");
        return;
    }
    // The user asked for the whole deletion: it is finished. A preset whose row went is deleted
    // already (its file went before its row). A row that names another file, or a file written
    // since the deletion began (a save in another instance may have taken the name, and the row's
    // key, again), is another preset's and stays.
    const std::string folder = mModel.GetPresetsFolder();
    for (const PresetDeletion::Preset& preset : deletion.mPresets)
    {
        if (!preset.mFile.empty() && !IsInsideFolder(preset.mFile, folder))
            continue;
        std::string rowPath;
        GetConnection().execute("SELECT file_path FROM Preset_Id WHERE key_id = ?", {SqlValue(preset.mKey)},
                                &StoreFirstColumnText, &rowPath);
        if (rowPath.empty() || rowPath != preset.mFile)
            continue;
        const FileStamp now = FileStamp::Of(preset.mFile);
        if (now.mSize >= 0 && now != preset.mStamp)
            continue;
        if (!RemovePresetRowsAndFile(preset.mKey, preset.mFile))
            return; // the record stays for the next start
    }
    if (!deletion.mBank.empty())
        RemoveBankFolders(deletion.mBank, deletion.mInstruments);
    RemoveUnusedEntries(true);
    NLOG(kPresetCategory, kLogNotice, "The deletion of ", deletion.mPresets.size(), " presets cut short was finished");
    RemoveRecord(recordPath, "deletion");
}

} // namespace Norvane::JuceNorvaneLib
