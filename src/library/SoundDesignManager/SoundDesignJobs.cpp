// The sound design controller's batch edits, parameter jobs and exports. Each Start* runs on the
// message thread: it takes the widget values handed to it, copies the pack (and whatever the job
// needs of the preset manager or the browser) and starts the job. The jobs run on the worker and
// touch only files; what the database and the browser's result list must learn is posted back and
// run on the message thread when the end of the job is acknowledged (or when the window closes).
#include "SoundDesignManager/SoundDesignController.h"

#include "Preset/IPresetManager.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserSharedPieces.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "SoundDesignManager/CsvText.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>

#include <stdlib.h>
#include <unistd.h>

namespace Norvane::JuceNorvaneLib::SoundDesignManager {

namespace fs = std::filesystem;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kLogCategory = "sounddesign";

// The conversion goes byte by byte. The lambda takes unsigned char because std::tolower is
// undefined for a negative value, which a plain char holding a byte of a UTF-8 sequence can be.
std::string LowerText(std::string inText)
{
    std::transform(inText.begin(), inText.end(), inText.begin(),
                   [](unsigned char inCharacter) { return static_cast<char>(std::tolower(inCharacter)); });
    return inText;
}

// An index below 0 or from 50 up gives an empty name instead of reaching the lookup.
// StartSetInstrument relies on that emptiness to refuse a row, and the archive export to reject a
// sample's owner.
std::string InstrumentNameOf(int32_t inIndex)
{
    return inIndex >= 0 && inIndex < 50 ? InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inIndex))
                                        : std::string();
}

// A file read for the zip, opened when its entry is written (so that a pack of many files does not
// hold them all open), that ends early once a cancel is requested, so that a large file does not
// hold the job. A file that cannot be read fails its entry, and so the zip.
class CancellableFileStream : public juce::InputStream
{
public:
    // The cancel function is kept by reference, so it must outlive the stream. ZipFolder meets
    // this: its builder, which owns the streams, is destroyed before the function it was handed.
    CancellableFileStream(const fs::path& inPath, const std::function<bool()>& inCancelled)
        : mPath(inPath), mCancelled(inCancelled)
    {
    }

    // The length is given as unknown, since the file is not open yet and a cancel may cut it
    // short; the end shows through isExhausted alone.
    juce::int64 getTotalLength() override { return -1; }
    bool isExhausted() override { return mEnded; }
    int read(void* outBuffer, int inBytes) override
    {
        // A cancel looks like an ordinary end of file here, so the entry is cut short without an
        // error. ZipFolder therefore tests the cancel once more after writing, or a truncated
        // archive would pass as complete.
        if (mEnded || mCancelled())
        {
            mEnded = true;
            return 0;
        }
        if (!mStream.is_open())
        {
            mStream.open(mPath, std::ios::binary);
            if (!mStream.is_open())
            {
                NLOG(kLogCategory, kLogError, "The zip can't read ", mPath.u8string());
                mEnded = true;
                return -1;
            }
        }
        mStream.read(static_cast<char*>(outBuffer), inBytes);
        const auto count = static_cast<int>(mStream.gcount());
        mPosition += count;
        // A short read marks the end. With reads of 1000 bytes, a file of 2500 gives 1000, 1000
        // and 500 and ends there; a file of 2000 needs a third read, which gives 0. Reaching the
        // end sets only the fail and eof bits, so the bad bit tested below stands for a real read
        // error.
        mEnded = count < inBytes;
        return mStream.bad() ? -1 : count;
    }
    juce::int64 getPosition() override { return mPosition; }
    // The stream goes forward only; the builder reads each entry once from start to end.
    bool setPosition(juce::int64) override { return false; }

private:
    const fs::path mPath;
    std::ifstream mStream;
    const std::function<bool()>& mCancelled;
    juce::int64 mPosition = 0;
    bool mEnded = false;
};

// JUCE's writes into a standard stream.
class StandardOutputStream : public juce::OutputStream
{
public:
    // The position at construction becomes zero for JUCE, so the offsets recorded in the archive
    // count from where the archive begins, even if the stream already held something.
    explicit StandardOutputStream(std::ostream& outStream) : mStream(outStream), mStart(outStream.tellp()) {}

    void flush() override { mStream.flush(); }
    bool setPosition(juce::int64 inPosition) override
    {
        return static_cast<bool>(mStream.seekp(mStart + static_cast<std::streamoff>(inPosition)));
    }
    juce::int64 getPosition() override { return static_cast<juce::int64>(mStream.tellp() - mStart); }
    bool write(const void* inData, size_t inSize) override
    {
        return static_cast<bool>(mStream.write(static_cast<const char*>(inData), static_cast<std::streamsize>(inSize)));
    }

private:
    std::ostream& mStream;
    const std::streampos mStart;
};

// Compresses everything under the folder into the stream (deflated files, and an entry ending in
// "/" for each folder), entry names relative to the folder. False as soon as a cancel is requested
// (the stream then holds a partial archive or nothing).
bool ZipFolder(const fs::path& inFolder, std::ostream& outStream, const std::function<bool()>& inCancelled)
{
    constexpr int kDeflateLevel = 6; // zlib's default
    // The paths are gathered before anything is written and then sorted, which gives the entries a
    // fixed order and puts each folder ahead of what it contains. The directory iterator throws
    // when the folder can't be walked; ExportPackArchive catches that.
    std::vector<fs::path> entries;
    for (const auto& entry : fs::recursive_directory_iterator(inFolder))
        entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    juce::ZipFile::Builder builder;
    for (const fs::path& path : entries)
    {
        if (inCancelled())
            return false;
        const std::string relative = path.lexically_relative(inFolder).generic_string();
        const juce::Time modified = juce::File(path.string()).getLastModificationTime();
        std::error_code error;
        // The status is that of the entry itself and not of a link's target, so a symbolic link is
        // neither a directory nor a regular file here and is left out of the zip.
        const fs::file_status status = fs::symlink_status(path, error);
        // The builder takes ownership of the streams given to addEntry, hence the bare new. A
        // folder has no content: an empty stream stored at level 0, with the trailing "/" marking
        // it as a folder.
        if (fs::is_directory(status))
            builder.addEntry(new juce::MemoryInputStream(nullptr, 0, false), 0, juce::String::fromUTF8(relative.c_str()) + "/",
                             modified);
        else if (fs::is_regular_file(status))
            builder.addEntry(new CancellableFileStream(path, inCancelled), kDeflateLevel,
                             juce::String::fromUTF8(relative.c_str()), modified);
    }
    StandardOutputStream stream(outStream);
    // Files are opened and read only now, one entry after the other; the loop above has merely
    // registered them.
    const bool written = builder.writeToStream(stream, nullptr);
    return written && !inCancelled();
}

// Compares the paths after resolving links, "." and "..", so two spellings of one place count as
// the same; weakly_canonical also accepts a path whose last parts don't exist yet, as a rename
// target's don't. If either path can't be resolved, the error is still set at the end and the
// plain texts are compared.
bool SamePath(const std::string& inA, const std::string& inB)
{
    std::error_code error;
    const fs::path a = fs::weakly_canonical(fs::u8path(inA), error);
    const fs::path b = error ? fs::path() : fs::weakly_canonical(fs::u8path(inB), error);
    return error ? inA == inB : a == b;
}

std::string WideToUtf8(const std::wstring& inText)
{
    return fs::path(inText).u8string();
}

// "YYYYMMDD_HHhMM" of the local time.
std::string DeliveryName(std::time_t inTime)
{
    std::tm local{};
    localtime_r(&inTime, &local);
    std::ostringstream name;
    // The fill character lasts for the whole stream, but a width applies only to the next item, so
    // it is repeated for each number. Five past nine thus ends the name with "09h05". tm_year
    // counts from 1900 and tm_mon from 0, hence the two additions.
    name << std::setfill('0') << std::setw(4) << local.tm_year + 1900 << std::setw(2) << local.tm_mon + 1
         << std::setw(2) << local.tm_mday << '_' << std::setw(2) << local.tm_hour << 'h' << std::setw(2)
         << local.tm_min;
    return name.str();
}

// Copies a file of the export into the delivery folder. Another export in the same minute shares
// the folder: a copy that differs from its source is replaced (written beside it and renamed over
// it), an identical one is kept. Within one export the first file copied to a place keeps it.
bool CopyIntoDelivery(const fs::path& inSource, const fs::path& inTarget, std::set<fs::path>& ioCopied)
{
    // The target is noted before the copy is tried, so a later file for the same place returns
    // true at once without looking at its content or at how the first copy went.
    if (!ioCopied.insert(inTarget).second)
        return true;
    std::error_code error;
    if (fs::exists(inTarget, error) &&
        juce::File(juce::String(inTarget.u8string())).hasIdenticalContentTo(juce::File(juce::String(inSource.u8string()))))
        return true;
    // mkstemp replaces the six X in place and creates the file, so the name can't collide with
    // another instance's. Being in the target's folder, it is on the same file system, which the
    // rename below needs.
    std::string temporary = inTarget.u8string() + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0)
    {
        NLOG(kLogCategory, kLogError, "Could not copy ", inSource.u8string(), " to ", inTarget.u8string(), ": ",
             std::strerror(errno));
        return false;
    }
    ::close(descriptor);
    const fs::path partial = fs::u8path(temporary);
    // Overwriting must be allowed because mkstemp has already created the empty file. The target
    // is touched only by the rename, so a copy that fails halfway leaves the earlier target whole
    // and only the partial file has to go.
    fs::copy_file(inSource, partial, fs::copy_options::overwrite_existing, error);
    if (!error)
        fs::rename(partial, inTarget, error);
    if (error)
    {
        std::error_code ignored;
        fs::remove(partial, ignored);
        NLOG(kLogCategory, kLogError, "Could not copy ", inSource.u8string(), " to ", inTarget.u8string(), ": ",
             error.message());
    }
    return !error;
}

} // namespace

// ---- Shared pieces ----

std::string SoundDesignController::PackFileName(const std::string& inPackName)
{
    return inPackName.empty() ? std::string(kResultListName) : inPackName;
}

std::string SoundDesignController::ParameterKey(bool inTwoPartPack, int inSlot, const std::string& inName)
{
    // The slot counts from 1 for the caller and from 0 in the key: slot 2 and "Cutoff" give
    // "_Slot1_Cutoff". For a pack that is not two-part the slot is ignored and the key is
    // "Cutoff".
    return inTwoPartPack ? "_Slot" + std::to_string(inSlot - 1) + "_" + inName : inName;
}

void SoundDesignController::Post(std::function<void()> inWork)
{
    // mMutex is not recursive, so a job must not post while it holds the lock for the findings.
    std::lock_guard<std::mutex> lock(mMutex);
    mPosted.push_back(std::move(inWork));
}

void SoundDesignController::RunPostedWork()
{
    // The list is swapped out under the lock and run after it is released. An item may then post
    // again or read the findings without a deadlock, and what it posts waits for the next call.
    // Items run in the order they were posted, which RewritePresets counts on for its closing
    // refresh.
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        work.swap(mPosted);
    }
    for (const std::function<void()>& item : work)
        item();
}

// Must run on the message thread, since it queries the browser and the preset manager. The result
// is self-contained, so the export job needs neither.
SoundDesignController::PackInput SoundDesignController::CopyCatalogueInput()
{
    PresetBrowserController& browser = Browser();
    PackInput input;
    input.mPackName = GetSelectedPackName();
    input.mIds = browser.QueryPresets(kAnyMode, input.mPackName, kAnyFactory, std::string(), kAnyInstrumentKey);
    // The sort ignores case, so "alpha" comes before "Beta"; names that differ only in case keep
    // the order of the query.
    std::stable_sort(input.mIds.begin(), input.mIds.end(), [](const PresetDataId& inA, const PresetDataId& inB) {
        return LowerText(inA.mName) < LowerText(inB.mName);
    });
    // The paths are collected after the sort, because the jobs pair mIds[i] with mPaths[i].
    // Sorting the identities later would attach files to the wrong presets.
    for (const PresetDataId& id : input.mIds)
        input.mPaths.push_back(browser.GetPresetFilePath(id));
    input.mExportPath = mExportPath;
    input.mPresetsFolder = mPresetManager->GetPresetsFolder();
    return input;
}

void SoundDesignController::SetExportPath(const std::string& inPath)
{
    // An empty path changes nothing: the stored preference, the folder in use and the status stay
    // as they are.
    if (inPath.empty())
        return;
    mPresetManager->SetGuiString(kSoundDesignExportFolderKey, inPath);
    mExportPath = inPath;
    SetStatus("New path : " + mExportPath, kSuccess);
    NotifyObservers();
}

// ---- Batch edits ----

std::string CapitalizeName(const std::string& inName)
{
    // The first capital of a word is kept wherever it stands, and a blank or underscore starts a
    // new word. "AAA_BBB cD" becomes "Aaa_Bbb cD": the D stays because it is the first capital of
    // its word. Digits don't start a word, so "A1B" becomes "A1b". Only the letters A to Z are
    // touched.
    std::string name = inName;
    bool capitalSeen = false;
    for (char& character : name)
    {
        if (character == ' ' || character == '_')
            capitalSeen = false;
        else if (character >= 'A' && character <= 'Z')
        {
            if (capitalSeen)
                character = static_cast<char>(character - 'A' + 'a');
            capitalSeen = true;
        }
    }
    return name;
}

std::string ApplyAffix(const std::string& inName, bool inPrefix, bool inAdd, const std::string& inAffix)
{
    // With an empty affix there is nothing to add or remove, so the name comes back as it is.
    if (inAffix.empty())
        return inName;
    if (inAdd)
        return inPrefix ? inAffix + inName : inName + inAffix;
    // Only an affix at its own end of the name goes: never a piece out of the middle.
    if (inName.size() < inAffix.size())
        return inName;
    // Removing the prefix "My " from "My Bass" gives "Bass". For the suffix, "Bass_X" without "_X"
    // keeps its first 6 - 2 = 4 characters; the length test above keeps that subtraction from
    // wrapping below zero.
    if (inPrefix)
        return inName.compare(0, inAffix.size(), inAffix) == 0 ? inName.substr(inAffix.size()) : inName;
    return inName.compare(inName.size() - inAffix.size(), inAffix.size(), inAffix) == 0
               ? inName.substr(0, inName.size() - inAffix.size())
               : inName;
}

// The common loop of the batch edits. The edit callback changes the preset and its path in memory
// and returns false to leave the file alone; the loop then checks the name, refuses an occupied
// target, writes the file and posts the database change. A failing preset sets the status and the
// loop goes on with the next, so one bad file doesn't stop the pack.
void SoundDesignController::RewritePresets(const PackInput& inInput, bool inCancellable,
                                           const std::function<bool(PresetData&, std::string&)>& inEdit,
                                           const std::function<void(const PresetData&)>& inOnRewritten)
{
    const size_t count = inInput.mPaths.size();
    // Paths written by this run, so that two presets edited to the same path can't overwrite each
    // other: the second is refused as already existing.
    std::set<std::string> written;
    bool changed = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (inCancellable && IsCancelRequested())
            break;
        const std::string& oldPath = inInput.mPaths[i];
        PresetData preset;
        if (oldPath.empty() || !PresetData::ReadPresetFile(oldPath, preset, false, false))
            SetStatus("Error when loading preset", kError);
        else
        {
            // Kept before the edit, because the messages below need the name the user knows while
            // the preset already carries the new one.
            const std::string oldName = preset.mId.mName;
            std::string newPath = oldPath;
            if (inEdit(preset, newPath))
            {
                // A preset whose path doesn't change must skip the existence test, or it would
                // collide with its own file; it is simply rewritten in place.
                const bool moved = !SamePath(oldPath, newPath);
                std::error_code error;
                if (!IsValidPresetPathComponent(preset.mId.mName))
                    SetStatus("Can't rename " + oldName + ": \"" + preset.mId.mName + "\" is not a valid name", kError);
                else if (moved && (fs::exists(fs::u8path(newPath), error) || written.count(newPath)))
                    SetStatus("Can't rename " + oldName + ": " + preset.mId.mName + " already exists", kError);
                else if (!PresetData::WritePresetFile(newPath, preset))
                    SetStatus("Error when saving " + preset.mId.mName, kError);
                else
                {
                    // The new file is there: now the old one and its row can go.
                    written.insert(newPath);
                    changed = true;
                    // The worker removes nothing itself: an old path stays occupied until the
                    // posted work runs. If "Bass" is to become "Bass A" while a "Bass A" of the
                    // same pack moves to "Bass A A", "Bass" is refused in either order. The
                    // strings and the identity are captured by value, since the loop's variables
                    // are gone by the time the item runs.
                    Post([this, oldPath, newPath, moved, id = preset.mId] {
                        PresetBrowserController& browser = Browser();
                        // For a preset that has not moved, the old path is the file just written,
                        // so nothing may be deleted there.
                        if (moved)
                            browser.DeletePresetByPath(oldPath);
                        browser.AddOrUpdatePreset(id, newPath, 0, true);
                    });
                    // The callback is optional; calling an empty std::function would throw.
                    if (inOnRewritten)
                        inOnRewritten(preset);
                }
            }
        }
        // With 4 presets each adds 0.25, whether its rewrite succeeded or not. The division is
        // reached only inside the loop, so an empty pack never divides by zero.
        mProgress.store(mProgress.load() + 1.0 / static_cast<double>(count));
    }
    // Posted last, so the refresh runs once, after all the row changes above. It also follows a
    // cancelled run, since the presets rewritten before the cancel are already on disk.
    if (changed)
        Post([this] {
            PresetBrowserController& browser = Browser();
            browser.RemoveUnusedEntries(true);
            browser.UpdateSmartFilledControllers(false);
            browser.filterResultList(true, true);
        });
}

bool SoundDesignController::StartAffix(bool inPrefix, bool inAdd, const std::string& inAffix)
{
    // Refused before the pack is copied. The observers are told here because no job starts whose
    // end would notify them.
    if (inAffix.empty())
    {
        SetStatus("Enter the affix first", kError);
        NotifyObservers();
        return false;
    }
    // The copy is moved into the job, so the worker owns its input and a pack chosen in the
    // meantime doesn't affect it. If RunTask refuses, the copy is simply dropped.
    PackInput input = CopyPackInput();
    return RunTask([this, input = std::move(input), inPrefix, inAdd, inAffix] {
        SetAffix(input, inPrefix, inAdd, inAffix);
    });
}

void SoundDesignController::SetAffix(const PackInput& inInput, bool inPrefix, bool inAdd, const std::string& inAffix)
{
    SetStatus("Setting Affix", kNotice);
    RewritePresets(
        inInput, true,
        [&](PresetData& ioPreset, std::string& ioPath) {
            ioPreset.mId.mName = ApplyAffix(ioPreset.mId.mName, inPrefix, inAdd, inAffix);
            // A preset's file bears its name with no extension, so a rename changes the last part
            // of the path and keeps the folder. RewritePresets checks the new name before it
            // writes there.
            ioPath = (fs::u8path(ioPath).parent_path() / fs::u8path(ioPreset.mId.mName)).u8string();
            return true;
        },
        nullptr);
    // The notice set at the start replaced any older error, and RewritePresets reports only
    // failures here. An error still showing therefore belongs to this run and must not be covered
    // by the success message.
    if (!IsCancelRequested() && GetStatus().second != kError)
        SetStatus("Affix Changed", kSuccess);
}

bool SoundDesignController::StartCapitalize()
{
    PackInput input = CopyPackInput();
    return RunTask([this, input = std::move(input)] { CapitalizeNames(input); });
}

void SoundDesignController::CapitalizeNames(const PackInput& inInput)
{
    SetStatus("Setting AAA -> Aaa", kNotice);
    // The same scheme as SetAffix, with CapitalizeName as the edit. Presets whose name is already
    // right are rewritten in place, because the edit returns true for each of them.
    RewritePresets(
        inInput, true,
        [](PresetData& ioPreset, std::string& ioPath) {
            ioPreset.mId.mName = CapitalizeName(ioPreset.mId.mName);
            ioPath = (fs::u8path(ioPath).parent_path() / fs::u8path(ioPreset.mId.mName)).u8string();
            return true;
        },
        nullptr);
    if (!IsCancelRequested() && GetStatus().second != kError)
        SetStatus("Conversion Done", kSuccess);
}

bool SoundDesignController::StartSetInstrument(const std::string& inInstrumentKey)
{
    // Index 0 stands for "not found" here, so an empty key is mapped to it without a lookup.
    const uint32_t index = inInstrumentKey.empty() ? 0 : InstrumentIds::GetInstrumentIndexFromKey(inInstrumentKey);
    if (index == 0)
    {
        SetStatus("Unknown instrument \"" + inInstrumentKey + "\": nothing changed", kError);
        NotifyObservers();
        return false;
    }
    // The cast selects the overload by row, which checks the range again and starts the job.
    return StartSetInstrument(static_cast<int32_t>(index));
}

bool SoundDesignController::StartSetInstrument(int32_t inInstrumentIndex)
{
    const int32_t index = inInstrumentIndex;
    // An unknown row would make every preset of the pack instrument 0: refused.
    if (index <= 0 || index >= 50 || InstrumentNameOf(index).empty())
    {
        SetStatus("Unknown instrument " + std::to_string(index) + ": nothing changed", kError);
        NotifyObservers();
        return false;
    }
    PackInput input = CopyPackInput();
    // SetInstrumentId works out each preset's place relative to this folder, so it must be filled
    // before the job starts.
    input.mPresetsFolder = mPresetManager->GetPresetsFolder();
    return RunTask([this, input = std::move(input), index] { SetInstrumentId(input, index); });
}

void SoundDesignController::SetInstrumentId(const PackInput& inInput, int32_t inInstrumentIndex)
{
    const std::string name = InstrumentNameOf(inInstrumentIndex);
    const fs::path root = fs::u8path(inInput.mPresetsFolder);
    RewritePresets(
        inInput, true,
        [&](PresetData& ioPreset, std::string& ioPath) {
            ioPreset.mId.mInstrumentIndex = inInstrumentIndex;
            // Same place below the instrument's folder: the first folder below the presets folder
            // becomes the new instrument's.
            const fs::path relative = fs::u8path(ioPath).lexically_relative(root);
            // A file outside the presets folder has no instrument folder to replace. It is left
            // untouched and no message is set.
            if (relative.empty() || *relative.begin() == "..")
                return false;
            fs::path target = root / fs::u8path(name);
            for (auto part = std::next(relative.begin()); part != relative.end(); ++part)
                target /= *part;
            ioPath = target.u8string();
            return true;
        },
        [&](const PresetData&) {
            // Set once per rewritten preset and not after the loop, so a run that rewrote nothing
            // doesn't claim success.
            SetStatus("Instrument ID changed to " + name + " - Please reload the bank", kSuccess);
        });
}

// ---- Parameter jobs ----

bool SoundDesignController::StartFindByParameter(int inSlot, const std::string& inName, int inComparison,
                                                 float inValue)
{
    // mExportPath and mTwoPartPack belong to the message thread, so the worker gets copies of them
    // and doesn't read the members.
    PackInput input = CopyPackInput();
    input.mExportPath = mExportPath;
    input.mTwoPartPack = mTwoPartPack;
    return RunTask([this, input = std::move(input), inSlot, inName, inComparison, inValue] {
        FindPresetsByParameter(input, inSlot, inName, inComparison, inValue);
    });
}

// Reads each preset's file, keeps those whose float parameter passes the comparison, writes them
// to a CSV report and posts a new result list for the browser. No preset is changed.
void SoundDesignController::FindPresetsByParameter(const PackInput& inInput, int inSlot, const std::string& inName,
                                                   int inComparison, float inValue)
{
    SetStatus("Filtering all the presets for the parameter " + inName, kNotice);
    const std::string key = ParameterKey(inInput.mTwoPartPack, inSlot, inName);
    struct Match
    {
        PresetDataId mId;
        std::string mPath;
        float mValue;
    };
    std::vector<Match> matches;
    const size_t count = inInput.mPaths.size();
    for (size_t i = 0; i < count; ++i)
    {
        // A cancelled search leaves no trace: no report is written and nothing is posted, so the
        // browser keeps its list.
        if (IsCancelRequested())
            return;
        PresetData preset;
        if (!PresetData::ReadPresetFile(inInput.mPaths[i], preset, false, false))
            continue;
        // A preset that can't be read or lacks the parameter is no match for any comparison,
        // kNotEqual included.
        const auto found = preset.mFloatMap.find(key);
        if (found == preset.mFloatMap.end())
            continue;
        const float value = found->second;
        bool match = false;
        switch (inComparison)
        {
        // Equality is exact, without a tolerance: searching 0.3 finds only presets holding the
        // very float that 0.3 converts to. An unknown comparison code matches nothing.
        case kEqual: match = !(value < inValue) && !(inValue < value); break;
        case kLessOrEqual: match = value <= inValue; break;
        case kGreaterOrEqual: match = value >= inValue; break;
        case kLess: match = value < inValue; break;
        case kGreater: match = value > inValue; break;
        case kNotEqual: match = value < inValue || inValue < value; break;
        default: break;
        }
        if (match)
            matches.push_back({inInput.mIds[i], inInput.mPaths[i], value});
        mProgress.store(mProgress.load() + 1.0 / static_cast<double>(count));
    }
    if (matches.empty())
    {
        SetStatus("No preset match", kNotice);
        return;
    }
    std::vector<std::vector<std::string>> report{{"Preset", "Value"}};
    for (const Match& match : matches)
    {
        std::ostringstream value;
        // The stream prints six significant digits, so 0.12345678 appears as 0.123457 in the
        // report although the comparison used the full value.
        value << match.mValue;
        report.push_back({match.mId.mName, value.str()});
    }
    const std::string reportPath = inInput.mExportPath + "/" + key + ".csv";
    // The key contains the parameter name as typed and becomes a file name, so it is checked
    // first. A report that can't be written is only logged; the matches still go to the result
    // list.
    if (!IsValidPresetPathComponent(key) || !WriteCsvFile(reportPath, report))
        NLOG(kLogCategory, kLogError, "Could not write the parameter report ", reportPath);
    SetStatus(std::to_string(matches.size()) + " presets match. See the result list", kSuccess);
    // The browser's result list shows the matches once the job is over, on the message thread.
    Post([this, matches] {
        PresetBrowserController& browser = Browser();
        std::vector<PresetRow> rows;
        for (const Match& match : matches)
        {
            PresetRow row;
            const PresetDataId& id = match.mId;
            int64_t rowKey = 0;
            // A path the database can't resolve gets row key 0, so one such preset doesn't keep
            // the other matches off the list.
            try
            {
                rowKey = browser.GetPresetKeyByPath(match.mPath);
            }
            catch (const std::exception&)
            {
                rowKey = 0;
            }
            row.Set(id.mPackName, id.mName, id.mType, id.mSoundDesigner, id.mMode, id.mInstrumentIndex,
                    id.mInstrumentPart1, id.mInstrumentPart2, id.mInstrumentPart1VariationIdx,
                    id.mInstrumentPart2VariationIdx, id.mIsFavorite, id.mIsFactory, id.mVariationIndex, rowKey,
                    match.mPath, false);
            row.mId = id;
            rows.push_back(std::move(row));
        }
        browser.GetModel().mRows = std::move(rows);
        // The old current row was an index into the rows just replaced, so it is cleared before
        // the list is filtered and shown again.
        browser.GetModel().mCurrentRow = -1;
        browser.filterResultList(false, false);
        // The browser may have no view at this moment; the model is updated either way.
        if (PresetBrowserView* view = browser.GetPresetBrowser())
            view->SelectRows(-1, false);
    });
}

bool SoundDesignController::StartSetParameter(int inSlot, const std::string& inName, const std::string& inValue)
{
    PackInput input = CopyPackInput();
    input.mTwoPartPack = mTwoPartPack;
    return RunTask([this, input = std::move(input), inSlot, inName, inValue] {
        SetParameterInAllPresets(input, inSlot, inName, inValue);
    });
}

bool IsNumber(const std::string& inText)
{
    if (inText.empty() || std::isspace(static_cast<unsigned char>(inText[0])))
        return false;
    std::istringstream stream(inText);
    // The classic locale makes the point the decimal sign whatever the user's settings. "0,5"
    // reads as 0 with ",5" left over, so it isn't a number.
    stream.imbue(std::locale::classic());
    float value = 0.0f;
    stream >> std::noskipws >> value;
    // fail() has to be tested before peek(): once a number has been read up to the end, peek()
    // itself sets the fail bit. "0.5" passes, while "0.5 " and "0.5x" leave a character behind and
    // don't.
    return !stream.fail() && stream.peek() == std::char_traits<char>::eof();
}

void SoundDesignController::SetParameterInAllPresets(const PackInput& inInput, int inSlot, const std::string& inName,
                                                     const std::string& inValue)
{
    SetStatus("Setting all the presets for the parameter " + inName, kNotice);
    const std::string key = ParameterKey(inInput.mTwoPartPack, inSlot, inName);
    // The text decides which map is edited: a number goes to the float parameters, anything else
    // to the data parameters. A value such as "0.5" is therefore never written to a data
    // parameter.
    const bool number = IsNumber(inValue);
    float value = 0.0f;
    if (number)
    {
        // Parsed with the same locale as in IsNumber, so the value is the one that was accepted
        // there.
        std::istringstream stream(inValue);
        stream.imbue(std::locale::classic());
        stream >> value;
    }
    size_t changed = 0;
    std::string problem;
    for (const std::string& path : inInput.mPaths)
    {
        if (IsCancelRequested())
            break;
        PresetData preset;
        if (!PresetData::ReadPresetFile(path, preset, false, false))
            problem = "Error when loading preset";
        else if (number && (value < 0.0f || value > 1.0f))
            problem = "The value must be between 0 and 1";
        else if (number ? !preset.mFloatMap.count(key) : !preset.mDataMap.count(key))
            problem = "Can't set the value : " + inValue + " to parameter: " + inName;
        else
        {
            if (number)
                preset.mFloatMap[key] = value;
            else
                preset.mDataMap[key] = inValue;
            // Name and path stay the same, so the file is rewritten in place and nothing is posted
            // for the database.
            if (PresetData::WritePresetFile(path, preset))
                ++changed;
            else
                problem = "Error when saving " + preset.mId.mName;
        }
        // The last problem is kept and shown again after each later preset, so it stays visible
        // while the job runs.
        if (!problem.empty())
            SetStatus(problem, kError);
        mProgress.store(mProgress.load() + 1.0 / static_cast<double>(inInput.mPaths.size()));
    }
    // One changed preset is enough for the success message, which gives the count: if 3 of 5 could
    // be set, it says 3. With none changed, the last problem explains why.
    if (changed == 0)
        SetStatus((problem.empty() ? std::string("No preset") : problem + " -") + " no preset changed", kError);
    else
        SetStatus(inName + "  changed to " + inValue + "for " + std::to_string(changed) + " presets", kSuccess);
}

// ---- Exports ----

bool SoundDesignController::StartExportArchive()
{
    PackInput input = CopyPackInput();
    input.mExportPath = mExportPath;
    input.mPresetsFolder = mPresetManager->GetPresetsFolder();
    // The sample files each preset carries are listed here, where the preset manager lives.
    for (const std::string& path : input.mPaths)
    {
        std::vector<FileToExport> files;
        PresetData preset;
        if (PresetData::ReadPresetFile(path, preset, false, false))
            mPresetManager->AddPresetFilesToExport(preset, files);
        // An entry is added even for a preset that can't be read, because the job finds the files
        // by the preset's index.
        input.mFiles.push_back(std::move(files));
    }
    return RunTask([this, input = std::move(input)] { ExportPackArchive(input); });
}

// Builds the delivery in a fixed order: single presets and samples copied into a dated folder,
// then the .tbx archive, the list of problems, and last the zip of the whole pack folder. The zip
// must come last because it contains the others; it also takes in earlier deliveries of the pack
// still in that folder.
void SoundDesignController::ExportPackArchive(const PackInput& inInput)
{
    SetStatus("Exporting " + PackFileName(inInput.mPackName), kNotice);
    const std::string pack = PackFileName(inInput.mPackName);
    if (!IsValidPresetPathComponent(pack))
    {
        SetStatus("Can't export a pack named \"" + pack + "\"", kError);
        return;
    }
    const fs::path packFolder = fs::u8path(inInput.mExportPath) / fs::u8path(pack + " Delivery");
    const fs::path delivery = packFolder / DeliveryName(std::time(nullptr));
    std::error_code error;
    fs::create_directories(delivery, error);
    if (error)
    {
        SetStatus("Can't create " + delivery.u8string() + ": " + error.message(), kError);
        return;
    }
    const size_t count = inInput.mPaths.size();
    std::vector<PresetData> archived;
    // The files of each archived preset, in the same order: presets of one name in several banks
    // each carry their own.
    std::vector<std::vector<FileToExport>> archivedFiles;
    std::vector<std::string> problems;
    std::set<fs::path> copied;
    // Records a problem twice: in the list that becomes the text file and decides the final
    // status, and in the findings the window shows. It takes mMutex itself, so it must not be
    // called with that lock held.
    const auto addProblem = [&](const std::string& inText, const PresetData& inPreset, size_t inIndex) {
        problems.push_back(inText);
        std::lock_guard<std::mutex> lock(mMutex);
        mErrors.AddResult(ResultKind::kUnreadable, inText, inPreset, static_cast<int32_t>(inIndex));
    };
    for (size_t i = 0; i < count; ++i)
    {
        if (IsCancelRequested())
            return;
        const std::string& path = inInput.mPaths[i];
        const std::string relative = i < inInput.mIds.size() ? inInput.mIds[i].GetFilePath(std::string()) : path;
        PresetData preset;
        if (!PresetData::ReadPresetFile(path, preset, false, false))
        {
            // The file gave no identity, so the database's is used to let the finding name the
            // right preset.
            if (i < inInput.mIds.size())
                preset.mId = inInput.mIds[i];
            addProblem(relative, preset, i);
            continue;
        }
        // The conversion is made in memory and reaches the archive. The single file in the
        // delivery is a copy of the one on disk, so it shows the conversion only if the preset is
        // rewritten below.
        if (preset.mId.mInstrumentIndex == 1 && preset.mId.mMode == 0)
            preset.ConvertTonebaySlotToPluginSingle(1);
        int version = -1;
        size_t before = 0;
        {
            // Reading the version may add a finding to mErrors, which earlier runs may have filled
            // too, so the findings are counted before and after. Going from 3 to 4 means this
            // header was unreadable. The preset is still exported. The block ends the lock before
            // addProblem can be called.
            std::lock_guard<std::mutex> lock(mMutex);
            for (const auto& kind : mErrors.mResults)
                before += kind.second.size();
            version = mErrors.ReadPresetVersion(path, static_cast<int32_t>(i));
            size_t after = 0;
            for (const auto& kind : mErrors.mResults)
                after += kind.second.size();
            if (after != before)
                problems.push_back(relative + " - unreadable header");
        }
        // Files of version 8 or 9 are saved over themselves. This has to come before the copy into
        // the delivery, which would otherwise take the old file.
        if ((version == 8 || version == 9) && !PresetData::WritePresetFile(path, preset))
        {
            addProblem(relative + " - write failed", preset, i);
            continue;
        }
        // Both lists grow together, and only for presets that got this far, so the archive
        // callback can pair them by position.
        archived.push_back(preset);
        archivedFiles.push_back(i < inInput.mFiles.size() ? inInput.mFiles[i] : std::vector<FileToExport>());

        const int32_t instrument = preset.mId.mInstrumentIndex;
        const fs::path presetFolder =
            delivery / "presets" / fs::u8path(InstrumentIds::GetInstrumentWebName(static_cast<uint32_t>(instrument)));
        fs::create_directories(presetFolder, error);
        // A name that can't serve as a file name keeps the preset out of the "presets" folder
        // only; it is already in the list for the archive.
        if (IsValidPresetPathComponent(preset.mId.mName))
            CopyIntoDelivery(fs::u8path(path), presetFolder / fs::u8path(preset.mId.mName), copied);
        for (const FileToExport& file : archivedFiles.back())
        {
            const fs::path source(file.mSourcePath);
            const std::string fileName = source.filename().u8string();
            // These files are left out of the "samples" folder but stay in the list the archive
            // receives.
            if (fileName == "Sine.wav" || fileName == "Square.wav" || fileName.empty())
                continue;
            const std::string owner = fs::path(file.mArchivePath).stem().u8string();
            uint32_t sampleInstrument = InstrumentIds::GetInstrumentIndexFromName(owner);
            // The archive path's file name without its extension is taken as an instrument name.
            // The index counts only if its own name matches exactly; otherwise the sample goes to
            // the preset's instrument.
            if (sampleInstrument == 0 || InstrumentNameOf(static_cast<int32_t>(sampleInstrument)) != owner)
                sampleInstrument = static_cast<uint32_t>(instrument);
            const fs::path sampleFolder =
                delivery / "samples" / fs::u8path(InstrumentIds::GetInstrumentWebName(sampleInstrument));
            fs::create_directories(sampleFolder, error);
            // The set of copied targets spans all presets, so a sample shared by several is copied
            // once.
            CopyIntoDelivery(source, sampleFolder / source.filename(), copied);
        }
        // The copying fills the first half of the progress: with 10 presets each adds 0.05. The
        // archive adds 0.25 and the zip step sets it to full.
        mProgress.store(mProgress.load() + 0.5 / static_cast<double>(count));
    }

    SetStatus("Exporting to tbx... (may take some time)", kNotice);
    const fs::path archivePath = delivery / fs::u8path(pack + ".tbx");
    // Closing the window waits for the job: the archive and the zip hear a cancel between their pieces.
    const std::function<bool()> cancelled = [this] { return IsCancelRequested(); };
    bool exported = false;
    // A failed archive is logged and leaves exported false. The job goes on to the zip, and the
    // final status reports the error.
    try
    {
        exported = Export(
            archivePath.wstring(), archived, SPlaylists(),
            // Called once for each preset, in their order.
            [&archivedFiles, next = size_t{0}](PresetData&, std::vector<FileToExport>& ioFiles) mutable {
                if (next < archivedFiles.size())
                {
                    // The callback receives no index, so it counts its calls; the pairing holds
                    // only while presets are visited in the order of the archived list.
                    const std::vector<FileToExport>& files = archivedFiles[next++];
                    ioFiles.insert(ioFiles.end(), files.begin(), files.end());
                }
            },
            cancelled);
    }
    catch (const std::exception& e)
    {
        NLOG(kLogCategory, kLogError, "The preset archive ", archivePath.u8string(), " failed: ", e.what());
    }
    mProgress.store(mProgress.load() + 0.25);
    // Written before the zip is made, so the list of problems is part of it.
    if (!problems.empty())
    {
        std::string text;
        for (const std::string& problem : problems)
            text += problem + "\n";
        WriteTextFile((delivery / "_CONVERSION_INVALID.txt").u8string(), text);
    }
    // The delivery folder with what was copied so far stays; only the zip is not begun.
    if (IsCancelRequested())
    {
        mProgress.store(1.0);
        SetStatus("...", kNotice);
        return;
    }

    SetStatus("Compressing to zip... (may take some time)", kNotice);
    // The zip is written beside its place, under a name of its own (another instance may export the
    // same pack into the same folder), and renamed over it once complete.
    const fs::path zipPath = fs::u8path(packFolder.u8string() + ".zip");
    std::string temporaryName = zipPath.u8string() + ".XXXXXX";
    const int temporaryDescriptor = ::mkstemp(temporaryName.data());
    // Only the unique name is needed: the output stream below opens the file again by path.
    if (temporaryDescriptor >= 0)
        ::close(temporaryDescriptor);
    const fs::path zipTemporary = fs::u8path(temporaryName);
    bool zipped = false;
    try
    {
        if (temporaryDescriptor < 0)
            NLOG(kLogCategory, kLogError, "The zip ", zipPath.u8string(), " failed: ", std::strerror(errno));
        else
        {
            std::ofstream stream(zipTemporary, std::ios::binary | std::ios::trunc);
            zipped = ZipFolder(packFolder, stream, cancelled);
            // Flushed before the state is tested, so that a write failing on the last buffered
            // bytes, as on a full disk, counts as a failure. The stream is closed at the end of
            // this block, before the file is renamed or removed.
            stream.flush();
            zipped = zipped && stream.good();
        }
    }
    catch (const std::exception& e)
    {
        NLOG(kLogCategory, kLogError, "The zip ", zipPath.u8string(), " failed: ", e.what());
    }
    mProgress.store(1.0);
    if (IsCancelRequested() || !zipped)
    {
        // Without a descriptor no temporary file was created, so there is nothing to remove.
        if (temporaryDescriptor >= 0)
            fs::remove(zipTemporary, error);
        if (IsCancelRequested())
        {
            SetStatus("Cancelling...", kNotice);
            return;
        }
    }
    else
    {
        // The rename replaces an earlier zip in one step. Until then that zip is untouched, so a
        // cancel or a failure leaves it in place.
        fs::rename(zipTemporary, zipPath, error);
        if (error)
        {
            fs::remove(zipTemporary, error);
            zipped = false;
        }
    }
    // Only what this export found counts: findings an earlier validation left do not fail it.
    if (problems.empty() && exported && zipped)
        SetStatus("Successfully exported " + pack + " to " + delivery.u8string(), kSuccess);
    else
        SetStatus("Error " + pack + ". Check _CONVERSION_INVALID.txt", kError);
}

bool SoundDesignController::StartExportCsv()
{
    // The catalogue input covers the pack's presets of all instruments and already carries the
    // export folder.
    PackInput input = CopyCatalogueInput();
    return RunTask([this, input = std::move(input)] { ExportCsv(input); });
}

void SoundDesignController::ExportCsv(const PackInput& inInput)
{
    SetStatus("Exporting to CSV", kSuccess);
    const std::string pack = PackFileName(inInput.mPackName);
    const std::string path = inInput.mExportPath + "/" + pack + ".csv";
    std::vector<std::vector<std::string>> rows{{"Preset", "Designer", "Bank", "Instrument", "Type", "Styles", "Comment"}};
    const size_t count = inInput.mIds.size();
    bool cancelled = false;
    for (size_t i = 0; i < count; ++i)
    {
        // The file is read for the styles only; the other columns come from the identity copied
        // from the database. A preset whose file can't be read gets no row.
        PresetData preset;
        if (!PresetData::ReadPresetFile(inInput.mPaths[i], preset, false, false))
            continue;
        // The loop is left without returning, so the rows gathered before the cancel are still
        // written below.
        if (IsCancelRequested())
        {
            cancelled = true;
            break;
        }
        const PresetDataId& id = inInput.mIds[i];
        std::string styles;
        for (const std::string& style : preset.mId.mStyles)
            styles += (styles.empty() ? "" : " ") + style;
        rows.push_back({id.mName, id.mSoundDesigner, id.mPackName, InstrumentNameOf(id.mInstrumentIndex), id.mType,
                        styles, id.mComment});
        mProgress.store(mProgress.load() + 1.0 / static_cast<double>(count));
    }
    // The pack name becomes the file name, so it is checked before writing. A failed write is
    // reported even when the job was cancelled, since this test comes first.
    if (!IsValidPresetPathComponent(pack) || !WriteCsvFile(path, rows))
    {
        SetStatus("Error when trying to open file", kError);
        return;
    }
    if (cancelled)
    {
        mProgress.store(1.0);
        SetStatus("Export cancelled", kNotice);
        return;
    }
    SetStatus("Successfully exported to CSV", kSuccess);
}

bool SoundDesignController::StartExportComments()
{
    PackInput input = CopyCatalogueInput();
    return RunTask([this, input = std::move(input)] { ExportComments(input); });
}

void SoundDesignController::ExportComments(const PackInput& inInput)
{
    SetStatus("Exporting comments to text", kSuccess);
    const std::string pack = PackFileName(inInput.mPackName);
    std::string text;
    // The comments come from the copied identities, so no preset file is opened. A cancel returns
    // before anything is written, unlike in ExportCsv.
    for (const PresetDataId& id : inInput.mIds)
    {
        if (IsCancelRequested())
            return;
        // A preset "Bass" with the comment "Warm" gives "[Bass] Warm" and an empty line; one
        // without a comment is listed too, with nothing after its name.
        text += "[" + id.mName + "] " + id.mComment + "\n\n";
        mProgress.store(mProgress.load() + 1.0 / static_cast<double>(inInput.mIds.size()));
    }
    if (!IsValidPresetPathComponent(pack) || !WriteTextFile(inInput.mExportPath + "/" + pack + "_COMMENTS.txt", text))
    {
        SetStatus("Error when trying to open file", kError);
        return;
    }
    // Set to full explicitly: an empty pack never enters the loop, and the added fractions may not
    // sum to exactly 1.
    mProgress.store(1.0);
    SetStatus("Successfully exported comments to text", kSuccess);
}

} // namespace Norvane::JuceNorvaneLib::SoundDesignManager
