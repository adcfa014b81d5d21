// Saving presets through the preset manager: "save as", imports into a user bank with unique
// names, exports with the live values of the current preset, temporary copies.
#include "Preset/IPresetManager.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetFile.h"
#include "Preset/PresetImportExport.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <exception>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

const char* const kCategory = "preset";
const char* const kTemporaryFolder = "tmp";

// The presets folder of the user (not the manager's root of saved presets).
std::string UserPresetsFolder()
{
    return GetPresetsFolder();
}

std::string InstrumentFolderName(int32_t inInstrumentIndex)
{
    return inInstrumentIndex < 0 ? std::string() : InstrumentIds::GetInstrumentName(static_cast<uint32_t>(inInstrumentIndex));
}

// The path with "..", "." and the links of its existing parts resolved, when it lies strictly
// inside the folder (resolved the same way); empty otherwise. A relative path is never inside.
std::string ResolvedPathInside(const std::string& inPath, const std::string& inFolder)
{
    if (inPath.empty() || inFolder.empty() || !fs::path(inPath).is_absolute())
        return std::string();
    std::error_code error;
    const fs::path path = fs::weakly_canonical(fs::path(inPath), error);
    if (error)
        return std::string();
    const fs::path folder = fs::weakly_canonical(fs::path(inFolder), error);
    if (error)
        return std::string();
    auto pathPart = path.begin();
    for (auto folderPart = folder.begin(); folderPart != folder.end(); ++folderPart, ++pathPart)
    {
        if (folderPart->empty()) // a final separator
            break;
        if (pathPart == path.end() || *pathPart != *folderPart)
            return std::string();
    }
    const bool below = std::any_of(pathPart, path.end(), [](const fs::path& inPart) { return !inPart.empty(); });
    return below ? path.string() : std::string();
}

// Where a playlist copy is saved: the playlist's entry path, resolved, when it lies inside the
// presets folder; empty, logged, otherwise.
std::string CheckedPlaylistCopyPath(const std::string& inPath)
{
    std::string presetsFolder;
    try
    {
        presetsFolder = UserPresetsFolder();
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "no presets folder for a playlist copy: ", e.what());
        return std::string();
    }
    const std::string resolved = ResolvedPathInside(inPath, presetsFolder);
    if (resolved.empty())
        NLOG(kCategory, kLogError, NLOG_LOCATION, "refused to save a playlist copy outside the presets folder: \"",
             inPath, "\"");
    return resolved;
}

// The name without its number suffix, else the name followed by "_1", "_2"... until one is free.
std::string MakeUniqueName(const std::string& inName, const std::function<bool(const std::string&)>& inExists)
{
    std::string candidate = StripNumberSuffix(inName);
    // "a_1" must not become a name that is no file name ("..", "").
    if (!IsValidPresetPathComponent(candidate))
        candidate = inName;
    for (int64_t i = 1; inExists(candidate); ++i)
        candidate = inName + "_" + std::to_string(i);
    return candidate;
}

} // namespace

void (*IPresetManager::sSaveStepHook)(const char* inStep) = nullptr;

bool IPresetManager::SavePresetFileAndUpdatePresetList(const PresetData& inPreset, int32_t inSlot, bool inKeepVersions)
{
    PresetData preset = inPreset;
    preset.mId.mIsFactory = IsSoundDesignMode();
    preset.ConvertTonebaySlotToPluginSingle(static_cast<uint32_t>(std::max(inSlot, 0)));
    preset.UpdateVariationIndex();
    preset.UpdatePartInstruments();
    if (!inKeepVersions)
        StampPresetVersions(preset);

    bool saved = false;
    std::string path;
    std::shared_ptr<void> fileWrite; // held until the entry is updated
    try
    {
        if (preset.mId.mPlaylistPreset != 0)
        {
            preset.mId.mPlaylistPresetMappingInitialized = true;
            if (FindPresetLibrary())
                path = CheckedPlaylistCopyPath(FindPresetLibrary()->GetCurrentPlaylistPresetPath());
            saved = !path.empty() && preset.SaveToFileFromFullPath(path);
        }
        else
        {
            const std::string root = mPresetsFolder + "/" + InstrumentFolderName(preset.mId.mInstrumentIndex);
            path = preset.mId.GetFilePath(root);
            // A save over an existing preset is a file write, then its entry's update.
            if (FindPresetLibrary())
                fileWrite = FindPresetLibrary()->BeginPresetFileWrite(path);
            if (IPresetManager::sSaveStepHook)
                IPresetManager::sSaveStepHook("entry marked");
            saved = preset.SaveToFile(root);
            if (saved && IPresetManager::sSaveStepHook)
                IPresetManager::sSaveStepHook("file written");
        }
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not write \"", path, "\": ", e.what());
        saved = false;
    }

    if (!saved)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not save to file ", preset.mId.ToDebugString());
        return false;
    }
    if (FindPresetLibrary())
        FindPresetLibrary()->UpdatePresetEntry(preset.mId, path, 0, true);
    return true;
}

bool IPresetManager::SaveCurrentPresetAs(const PresetData& inIdentity, int32_t inSlot, const void* inExtra)
{
    CheckPresetParamWrapper();
    mPresetParamWrapper->PrepareForPresetSave(inIdentity, inSlot, inExtra);
    PresetData preset = mPresetParamWrapper->GetCurrentPresetData(inSlot);
    preset.mId = inIdentity.mId;
    preset.mChildIds = inIdentity.mChildIds;
    preset.mChildParts = inIdentity.mChildParts;
    if (!SavePresetFileAndUpdatePresetList(preset, inSlot, false))
        return false;

    const PresetDataId& current = mState.mCurrentPreset.mId;
    const bool changed = preset.mId.mName != current.mName || preset.mId.mPackName != current.mPackName ||
                         preset.mId.mInstrumentIndex != current.mInstrumentIndex;
    // A save under a new identity is one preset change of the undo history.
    if (changed)
        BeginPresetChange(0);
    try
    {
        OnPresetLoaded(preset, inSlot);
    }
    catch (...)
    {
        if (changed)
            CancelPresetChange();
        throw;
    }
    if (changed)
        EndPresetChange();
    return true;
}

void IPresetManager::AddPresetsToDataBase(std::vector<PresetData>& ioPresets, bool inKeepVersions)
{
    if (ioPresets.empty())
        return;
    // A preset is taken under the flag it came with and under the one its save gives it (an
    // archive's factory presets are saved as the user's, over any of the user's with their name).
    const bool savedAsFactory = IsSoundDesignMode();
    const auto taken = [this, savedAsFactory](PresetDataId inId) {
        // Saved as the user's own preset, never as a song copy (see below): that is the identity
        // it takes, whatever its file was.
        inId.mPlaylistPreset = 0;
        if (PresetExistsInDataBase(inId))
            return true;
        inId.mIsFactory = savedAsFactory;
        return PresetExistsInDataBase(inId);
    };
    std::string bank = ioPresets.front().mId.mPackName;
    for (const PresetData& preset : ioPresets)
    {
        if (taken(preset.mId))
        {
            bank = MakeUniqueBankName(bank);
            break;
        }
    }

    for (PresetData& preset : ioPresets)
    {
        PresetDataId& id = preset.mId;
        id.mPackName = bank;
        if (taken(id))
            id.mName = MakeUniquePresetName(id.mName);
        id.mIsFactory = false;
        // An imported preset is the user's, even when its file was a playlist's song copy: saved as
        // one, it would replace the current song's file instead of landing in its bank.
        id.mPlaylistPreset = 0;
        // The bank and the name become folder and file names under the presets folder.
        if (!IsValidPresetPathComponent(id.mPackName) || !IsValidPresetPathComponent(id.mName))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION,
                 "Import : refused a preset whose bank or name can not be a file name : ", id.ToDebugString());
            continue;
        }
        if (!SavePresetFileAndUpdatePresetList(preset, 0, inKeepVersions))
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Import : could not save to file ", id.ToDebugString());
    }

    if (FindPresetLibrary())
        FindPresetLibrary()->UpdateSmartFilledControllers(true);
}

std::string StripNumberSuffix(const std::string& inText)
{
    const size_t underscore = inText.rfind('_');
    if (underscore == std::string::npos)
        return inText;
    // A decimal integer as strtol reads it: leading white space, a sign, at least one digit, the
    // rest ignored; it must fit in 32 bits.
    size_t at = underscore + 1;
    while (at < inText.size() && std::isspace(static_cast<unsigned char>(inText[at])))
        ++at;
    bool negative = false;
    if (at < inText.size() && (inText[at] == '+' || inText[at] == '-'))
        negative = inText[at++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    for (; at < inText.size() && inText[at] >= '0' && inText[at] <= '9'; ++at, ++digits)
    {
        value = value * 10 + (inText[at] - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return inText;
    }
    if (digits == 0 || (!negative && value > INT32_MAX))
        return inText;
    return inText.substr(0, underscore);
}

std::string IPresetManager::MakeUniquePresetName(const std::string& inName)
{
    return MakeUniqueName(inName, [this](const std::string& inCandidate) {
        return FindPresetLibrary() && FindPresetLibrary()->PresetNameExists(inCandidate);
    });
}

std::string IPresetManager::MakeUniqueBankName(const std::string& inBankName)
{
    return MakeUniqueName(inBankName, [this](const std::string& inCandidate) {
        return FindPresetLibrary() && FindPresetLibrary()->PackNameExists(inCandidate);
    });
}

bool IPresetManager::PresetExistsInDataBase(const PresetDataId& inId)
{
    return FindPresetLibrary() && !FindPresetLibrary()->GetPresetFilePath(inId).empty();
}

bool IPresetManager::ExportPresets(const std::string& inArchivePath, std::vector<PresetData>& ioPresets,
                                   const SPlaylists& inPlaylists)
{
    if (mPresetParamWrapper)
    {
        mPresetParamWrapper->PrepareForPresetSave(mState.mCurrentPreset, 0, &inPlaylists);
        const PresetDataId& current = mState.mCurrentPreset.mId;
        auto found = std::find_if(ioPresets.begin(), ioPresets.end(), [&current](const PresetData& inPreset) {
            return inPreset.mId.mPackName == current.mPackName && inPreset.mId.mName == current.mName;
        });
        if (found != ioPresets.end())
            *found = mPresetParamWrapper->GetCurrentPresetData(0);
    }
    try
    {
        return Export(ArchivePaths::Utf8ToWide(inArchivePath), ioPresets, inPlaylists,
                      [this](PresetData& ioPreset, std::vector<FileToExport>& ioFiles) {
                          AddPresetFilesToExport(ioPreset, ioFiles);
                      });
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not export to \"", inArchivePath, "\": ", e.what());
        return false;
    }
}

void IPresetManager::StampPresetVersions(PresetData& ioPreset)
{
    CheckPresetParamWrapper();
    ioPreset.mId.mSavedWithVersion = mPresetParamWrapper->GetVersion(ioPreset.mId.mInstrumentIndex);
    for (PresetDataId& child : ioPreset.mChildIds)
        child.mSavedWithVersion = mPresetParamWrapper->GetVersion(child.mInstrumentIndex);
    for (std::vector<PresetDataId>& parts : ioPreset.mChildParts)
        for (PresetDataId& part : parts)
            part.mSavedWithVersion = mPresetParamWrapper->GetVersion(part.mInstrumentIndex);
}

bool IPresetManager::GetTemporaryPresetPath(const std::string& inName, std::string& outPath)
{
    if (!IsValidPresetPathComponent(inName))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "can not make a temporary copy of a preset whose name is not a ",
             "valid file name : \"", inName, "\"");
        return false;
    }
    try
    {
        outPath = UserPresetsFolder() + "/" + kTemporaryFolder + "/" + inName;
        return true;
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "no presets folder for a temporary copy: ", e.what());
        return false;
    }
}

bool IPresetManager::WriteTemporaryPreset(const PresetData& inPreset, std::string& outPath)
{
    std::string path;
    if (!GetTemporaryPresetPath(inPreset.mId.mName, path))
        return false;
    outPath = path;
    try
    {
        return PresetData::WritePresetFile(path, inPreset);
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "could not write \"", path, "\": ", e.what());
        return false;
    }
}

bool IPresetManager::SaveCurrentPresetToTempFile(std::string& outPath)
{
    CheckPresetParamWrapper();
    return WriteTemporaryPreset(mPresetParamWrapper->GetCurrentPresetData(0), outPath);
}

bool IPresetManager::SaveSlotToTempFile(std::string& outPath, int32_t inSlot)
{
    CheckPresetParamWrapper();
    PresetData preset = mPresetParamWrapper->GetCurrentPresetData(inSlot);
    preset.ConvertTonebaySlotToPluginSingle(static_cast<uint32_t>(std::max(inSlot, 0)));
    return WriteTemporaryPreset(preset, outPath);
}

bool IPresetManager::SaveFileSlotToTempFile(std::string& outPath, int32_t inSlot, const std::string& inSourcePath)
{
    PresetData preset;
    if (!PresetData::ReadPresetFile(inSourcePath, preset, true, true))
        return false;
    preset.ConvertTonebaySlotToPluginSingle(static_cast<uint32_t>(std::max(inSlot, 0)));
    return WriteTemporaryPreset(preset, outPath);
}

bool IPresetManager::PresetFileExists(const PresetDataId& inId)
{
    try
    {
        const std::string path =
            inId.GetFilePath(UserPresetsFolder() + "/" + InstrumentFolderName(inId.mInstrumentIndex));
        std::error_code error;
        return fs::exists(fs::path(path), error);
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "no presets folder: ", e.what());
        return false;
    }
}

const std::string& GetPlaylistEntryName()
{
    static const std::string name = "PLAYLIST";
    return name;
}

int64_t GetTimestampInSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace Norvane::JuceNorvaneLib
