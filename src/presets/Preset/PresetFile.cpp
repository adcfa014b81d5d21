/*
 * Reads, writes and checks preset files and finds the folder that holds them. A preset's place on
 * disk counts as its identity: readers can replace the archived name and pack by the file and
 * folder names, and SaveToFile builds the path from the id. Writing passes through memory and a
 * temporary file, which is read back and compared before it replaces the target. The favourite
 * mark of a factory preset is kept apart, in a sidecar file under a parallel folder tree. Many
 * failures are answered with false, but GetPresetsFolder, CheckPresetDataAgainstFileSystem and the
 * creation of a bank folder can throw.
 */
#include "Preset/PresetFile.h"

#include "BoundedFile.h"
#include "CException.h"
#include "CLog.h"
#include "FileTools.h"
#include "Preset/PresetDataArchive.h"
#include "ReplacingFileWriter.h"
#include "Resources.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kCategory = "preset";
const char* const kFactoryEditFolder = "FactoryEdit";
const char* const kFactoryInfoExtension = ".info";

// A path in double quotes, with '"' and '&' escaped by '&'.
std::string QuotedPath(const std::string& inPath)
{
    // Escaping the escape character as well keeps the result unambiguous: a"b&c becomes "a&"b&&c".
    std::string quoted = "\"";
    for (char c : inPath)
    {
        if (c == '"' || c == '&')
            quoted += '&';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// std::filesystem::exists without building a path: whatever stat, through links, finds.
bool Exists(const std::string& inPath)
{
    // A link whose target is missing counts as absent, and so does a path that stat cannot reach
    // for lack of rights.
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0;
}

// Keeps any extension: /p/User/Bank/Lead.x gives Lead.x. A path that ends in a separator gives an
// empty text.
std::string FileNameOf(const std::string& inPath)
{
    return fs::path(inPath).filename().string();
}

// For /p/User/Bank/Lead.x this is Bank; a bare file name has no parent and gives an empty text.
std::string ParentFolderNameOf(const std::string& inPath)
{
    return fs::path(inPath).parent_path().filename().string();
}

// The name and pack that the file's place gives; true when the id held others.
bool CorrectIdFromPath(const std::string& inPath, PresetDataId& ioId)
{
    const std::string name = FileNameOf(inPath);
    const std::string pack = ParentFolderNameOf(inPath);
    if (ioId.mName == name && ioId.mPackName == pack)
        return false;
    ioId.mName = name;
    ioId.mPackName = pack;
    return true;
}

// The sidecar's path for a preset path: the last four components moved under "FactoryEdit" beside
// the instrument folders. False when the path has fewer components or one of them is no name.
bool FactoryInfoFolderAndName(const std::string& inPresetPath, fs::path& outFolder, std::string& outFileName)
{
    // Walks up from the file: /p/Synth/Factory/Bank/Lead yields Lead, Bank, Factory and Synth and
    // leaves /p. The results are the folder /p/FactoryEdit/Synth/Factory/Bank and the file name
    // Lead.info.
    fs::path path(inPresetPath);
    fs::path components[4]; // preset, bank, Factory/User, instrument
    for (fs::path& component : components)
    {
        component = path.filename();
        // A path that is too short runs into an empty name, which is refused here. The outputs are
        // not touched before all four names have passed.
        if (!IsValidPresetPathComponent(component.string()))
            return false;
        path = path.parent_path();
    }
    outFolder = path / kFactoryEditFolder / components[3] / components[2] / components[1];
    outFileName = components[0].string() + kFactoryInfoExtension;
    return true;
}

} // namespace

// Judges one component, not a path: a..b passes, while the whole names . and .. are refused, since
// they would lead to another folder.
bool IsValidPresetPathComponent(const std::string& inName)
{
    if (inName.empty() || inName == "." || inName == "..")
        return false;
    // The explicit length is needed because the last character searched for is a NUL, where a
    // plain C string would end.
    return inName.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// Empty components are skipped and a separator is added only where none stands, so /p and /p/ give
// the same result. With an empty root the path is relative. The names are not checked here;
// SaveToFile does that before it calls this.
std::string PresetDataId::GetFilePath(const std::string& inRoot, char inSeparator) const
{
    std::string path = inRoot;
    auto append = [&path, inSeparator](const std::string& inComponent) {
        if (inComponent.empty())
            return;
        if (!path.empty() && path.back() != inSeparator)
            path += inSeparator;
        path += inComponent;
    };
    append(mIsFactory ? kFactoryText : kUserText);
    append(mPackName);
    append(mName);
    return path;
}

std::string GetPresetsFolder()
{
    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    // With no program-data folder known, that candidate would be a folder at the file-system root:
    // it is not used. The folder "preset" beside the resources folder would lie in the read-only
    // bundle: it takes the same place in the user folder.
    const std::string shared = resources->GetSharedPresetsFolder();
    const std::string userFolder = resources->GetUserFolder();
    const std::string besideResources = userFolder.empty() ? std::string() : userFolder + "/preset";

    std::string folder;
    // An existing folder wins, the shared one first. If neither exists, the user folder's
    // candidate is created, and the shared one only when no user folder is known. With both texts
    // empty there is nothing to create, and the function throws.
    if (!shared.empty() && Exists(shared))
        folder = shared;
    else if (!besideResources.empty() && Exists(besideResources))
        folder = besideResources;
    else
    {
        folder = besideResources.empty() ? shared : besideResources;
        if (folder.empty())
            NTHROW("No folder is known to hold the presets");
        fs::create_directories(fs::path(folder));
    }
    NLOG("description", kLogInfo, "[CONF] Presets located on ", folder);
    return folder;
}

// Answers true only when the archive was read and the id calls itself readable. Exceptions end
// here as a log entry and false, and outPreset may then be partly filled.
bool PresetData::ReadPresetFile(const std::string& inPath, PresetData& outPreset, bool inCheckAgainstFileSystem,
                                bool inUpdateDeprecatedContent)
{
    try
    {
        std::string bytes;
        std::string reason;
        if (!Norvane::ReadBoundedFile(inPath, Norvane::kMaxPresetFileBytes, bytes, reason))
        {
            // Only the wording of the log depends on the reason. The second test compares the
            // first 12 characters, the length of "larger than " with its final blank, so whatever
            // follows does not matter.
            if (reason == Norvane::kNotRegularFile || reason.compare(0, 12, "larger than ") == 0)
                NLOG(kCategory, kLogError, NLOG_LOCATION, "Preset file refused: ", inPath, " is ", reason);
            else
                NLOG(kCategory, kLogError, NLOG_LOCATION, "Could not read preset. File not found: ", inPath);
            return false;
        }
        std::istringstream file(bytes, std::ios::in | std::ios::binary);
        ReadPresetDataFromStream(outPreset, file);

        PresetDataId& id = outPreset.mId;
        // The file itself is left as it is: only the preset in memory takes the file's name.
        if (inCheckAgainstFileSystem)
            CorrectIdFromPath(inPath, id);
        // The sidecar is found through inPath, not through the id. Its result is ignored: without
        // a sidecar the favourite mark from the archive stays.
        if (id.mIsFactory)
            ReadFactoryPresetInfoFile(inPath, id);
        // Archives hold this index only from id version 4 on, so an older one can arrive here
        // without it. The updates below work on the preset in memory and do not touch the file.
        if (id.mVariationIndex == -1)
            outPreset.UpdateVariationIndex();
        if (id.mInstrumentIndex == 1 && id.mInstrumentPart1 == 0 && id.mInstrumentPart2 == 0)
            outPreset.UpdatePartInstruments();
        if (inUpdateDeprecatedContent)
            outPreset.UpdateDeprecatedContent();
        NLOG(kCategory, kLogInfo, "+ preset ", id.mName, " in bank ", id.mPackName, " from file ", inPath);
        return id.IsReadable();
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Invalid preset : could not read data ", inPath);
        return false;
    }
}

// Once the parent folder exists, failures of writing, checking and replacing are logged and
// answered with false. The target is replaced by the last step alone, so a failure before it
// leaves an existing preset as it was.
bool PresetData::WritePresetFile(const std::string& inPath, const PresetData& inPreset)
{
    if (Exists(inPath))
        NLOG(kCategory, kLogInfo, "Writing preset to a file that already exists.", QuotedPath(inPath));

    // Not caught: a bank folder that cannot be created is the caller's to handle.
    const fs::path parent = fs::path(inPath).parent_path();
    if (!parent.empty() && !Exists(parent.string()))
        fs::create_directories(parent);

    // Writing the archive refreshes the metadata of the written copy.
    PresetData written = inPreset;
    ReplacingFileWriter writer(inPath);
    try
    {
        // The archive is completed in memory before the writer is opened, so a preset that cannot
        // be archived puts nothing on disk. Binary mode keeps line ends from being translated.
        std::ostringstream archive(std::ios::out | std::ios::binary);
        WritePresetDataToStream(archive, written);
        if (!writer.Open())
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION,
                 "could not reopen preset for save for error checking permissions: ", inPath);
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to write data to ", QuotedPath(inPath),
                 " with error : ", writer.GetError());
            return false;
        }
        NLOG(kCategory, kLogNotice, "save preset to file : ", inPath);
        // Finish has to succeed before the temporary file is read back below.
        if (!writer.Write(archive.str()) || !writer.Finish())
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to write data to ", QuotedPath(inPath),
                 " with error : ", writer.GetError());
            return false;
        }
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to write data to ", QuotedPath(inPath),
             " with error : ", e.what());
        return false;
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to write data to ", QuotedPath(inPath));
        return false;
    }

    // The new content replaces the file only when it reads back as the preset that was written.
    try
    {
        PresetData reread;
        std::ifstream file(writer.GetTemporaryPath(), std::ios::in | std::ios::binary);
        if (!file.is_open())
            NLOG(kCategory, kLogError, NLOG_LOCATION, "could not reopen preset after save for error checking: ",
                 inPath);
        ReadPresetDataFromStream(reread, file);
        file.close();
        // Compared with the written copy, not with inPreset, whose metadata may not have been
        // refreshed.
        if (!(reread == written))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "error while writing preset ", written.mId.ToDebugString());
            return false;
        }
    }
    catch (const std::exception& e)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to check for errors in file ", QuotedPath(inPath),
             " with error : ", e.what());
        return false;
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to check for errors in file ", QuotedPath(inPath));
        return false;
    }

    // The checked content takes the place of the target here.
    if (!writer.Commit())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to write data to ", QuotedPath(inPath), " with error : ",
             writer.GetError());
        return false;
    }
    return true;
}

// Derives the path from the id, so name and pack must be present and each be a single component; a
// name such as a/b would otherwise end up in a different folder. The factory flag selects the
// branch of the tree.
bool PresetData::SaveToFile(const std::string& inRoot) const
{
    if (mId.mName.empty() || mId.mPackName.empty())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "can not save a preset that has no pack nor preset name : ",
             mId.ToDebugString());
        return false;
    }
    if (!IsValidPresetPathComponent(mId.mName) || !IsValidPresetPathComponent(mId.mPackName))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION,
             "can not save a preset whose pack or preset name is not a valid file name : ", mId.ToDebugString());
        return false;
    }
    return WritePresetFile(mId.GetFilePath(inRoot), *this);
}

// The caller chooses the path, so the names only have to be present and are not tested as path
// components. They may differ from the place the file goes to.
bool PresetData::SaveToFileFromFullPath(const std::string& inPath) const
{
    if (mId.mName.empty() || mId.mPackName.empty())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "can not save a preset that has no pack nor preset name : ",
             mId.ToDebugString());
        return false;
    }
    return WritePresetFile(inPath, *this);
}

// Brings ioId, and for a user preset the file too, in line with the file's place. ioId is changed
// last, so it keeps its old names when reading or rewriting throws.
void PresetData::CheckPresetDataAgainstFileSystem(const std::string& inPath, PresetDataId& ioId)
{
    PresetDataId corrected = ioId;
    if (!CorrectIdFromPath(inPath, corrected))
        return;
    // Factory presets are product files: they keep their content, only the id in memory changes.
    if (!ioId.mIsFactory)
    {
        // The archive is read directly instead of through ReadPresetFile, so none of that
        // function's updates get into the rewritten file.
        PresetData preset;
        std::ifstream file(inPath, std::ios::in | std::ios::binary);
        ReadPresetDataFromStream(preset, file);
        file.close();
        // The file's own flag is tested as well: if the archive says factory, the file stays as it
        // is even though ioId says otherwise.
        if (!preset.mId.mIsFactory)
        {
            preset.mId.mName = corrected.mName;
            preset.mId.mPackName = corrected.mPackName;
            if (!WritePresetFile(inPath, preset))
                NTHROW("could not rewrite preset " + inPath);
        }
    }
    ioId.mName = corrected.mName;
    ioId.mPackName = corrected.mPackName;
}

// Gets the id without loading the values, by reading only the head of the archive, then applies
// the same corrections of name, pack and favourite mark as ReadPresetFile. A file that cannot be
// opened or parsed leaves outId unchanged.
bool ReadPresetDataIdFromFile(const std::string& inPath, PresetDataId& outId)
{
    try
    {
        std::ifstream file(inPath, std::ios::in | std::ios::binary);
        if (!file.is_open())
            return false;
        PresetDataParseHelper helper;
        ReadPresetDataParseHelperFromStream(helper, file);
        file.close();
        outId = helper.mId;
        CorrectIdFromPath(inPath, outId);
        if (outId.mIsFactory)
            ReadFactoryPresetInfoFile(inPath, outId);
        outId.UpdateDeprecatedType();
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Overrides the favourite mark and nothing else. False means that no mark was read, which includes
// the plain case of a preset without a sidecar; ioId is then unchanged.
bool ReadFactoryPresetInfoFile(const std::string& inPresetPath, PresetDataId& ioId)
{
    try
    {
        fs::path folder;
        std::string fileName;
        if (!FactoryInfoFolderAndName(inPresetPath, folder, fileName))
            return false;
        std::ifstream file(folder / fileName, std::ios::in | std::ios::binary);
        if (!file.is_open())
            return false;
        PresetDataFactoryModified record;
        ReadPresetDataFactoryModifiedFromStream(record, file);
        ioId.mIsFavorite = record.mIsFavorite;
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Stores the mark under the path ReadFactoryPresetInfoFile looks at, as both take it from
// FactoryInfoFolderAndName. Folders are created as needed, and here a failure to create them gives
// false instead of an exception.
bool WriteFactoryPresetInfoFile(const std::string& inPresetPath, const PresetDataId& inId)
{
    try
    {
        fs::path folder;
        std::string fileName;
        if (!FactoryInfoFolderAndName(inPresetPath, folder, fileName))
            return false;
        fs::create_directories(folder);
        PresetDataFactoryModified record;
        record.mIsFavorite = inId.mIsFavorite;
        std::ostringstream archive(std::ios::out | std::ios::binary);
        WritePresetDataFactoryModifiedToStream(archive, record);
        std::string error;
        // The error text is dropped, so the caller learns only whether the replacement succeeded.
        return ReplaceFileContent((folder / fileName).string(), archive.str(), error);
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Norvane::JuceNorvaneLib
