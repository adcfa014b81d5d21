/*
 * Packs presets, their additional files and the playlists into one zip archive, and unpacks such
 * an archive again. Export writes a preset record into an entry and lets AddFilesToStream append
 * the file records to the same stream; Import reads the record first, then uses the stream
 * position to learn whether file records follow, so both orders must stay in step. A bad file or
 * preset entry is logged and skipped, while trouble with the archive as a whole ends the call. In
 * both directions a caller's callback sees the preset and its files before they are written.
 */
#include "Preset/PresetImportExport.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Preset/ArchivePaths.h"
#include "Preset/PresetFile.h"
#include "ReplacingFileWriter.h"
#include "ZipFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace Norvane::JuceNorvaneLib {

namespace {

// Whether the file holds exactly these bytes.
bool SameFileContent(const fs::path& inPath, const std::string& inContent)
{
    // Comparing sizes first spares reading a file that cannot match; a missing file sets the error
    // and counts as different.
    std::error_code error;
    const auto size = fs::file_size(inPath, error);
    if (error || size != inContent.size())
        return false;
    std::ifstream stream(inPath, std::ios::binary);
    std::string bytes(inContent.size(), '\0');
    return stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size())) && bytes == inContent;
}


const char* const kCategory = "preset";
constexpr std::streamsize kReadChunk = 8192;

// The UTF-8 form of a wide path for logs and the file system; an invalid text gives "".
std::string PathText(const std::wstring& inPath)
{
    try
    {
        return ArchivePaths::WideToUtf8(inPath);
    }
    catch (const std::exception&)
    {
        // Callers test for the empty text, so a path that cannot be converted is handled like a
        // missing one instead of throwing through them.
        return std::string();
    }
}

void RemoveTrailingSpaces(std::string& ioText)
{
    // "Lead  " has its last other character at 3, so erasing starts at 4; a text of spaces alone
    // finds nothing and is emptied.
    const size_t end = ioText.find_last_not_of(' ');
    ioText.erase(end == std::string::npos ? 0 : end + 1);
}

// A name and a pack that can become path components; one of them may be empty.
bool HasValidNames(const PresetDataId& inId)
{
    // An empty name passes here because slots and parts may be unnamed; Import itself skips a
    // preset whose own name and pack are both empty.
    auto valid = [](const std::string& inText) { return inText.empty() || IsValidPresetPathComponent(inText); };
    return valid(inId.mName) && valid(inId.mPackName);
}

bool HasValidNames(const PresetData& inPreset)
{
    // One bad name in a slot or a part is enough to refuse the whole preset, not just that child.
    if (!HasValidNames(inPreset.mId))
        return false;
    for (const PresetDataId& child : inPreset.mChildIds)
        if (!HasValidNames(child))
            return false;
    for (const std::vector<PresetDataId>& parts : inPreset.mChildParts)
        for (const PresetDataId& part : parts)
            if (!HasValidNames(part))
                return false;
    return true;
}

} // namespace

std::string ReadWholeStream(std::istream& inStream)
{
    // The length comes from seeking to the end, so the stream must be seekable; a failed seek
    // shows as a negative length or a bad stream and throws below.
    inStream.seekg(0, std::ios::end);
    const std::streamoff length = inStream.tellg();
    inStream.seekg(0, std::ios::beg);
    if (length < 0 || !inStream)
        throw std::runtime_error("Failed to read file.");
    std::string content(static_cast<size_t>(length), '\0');
    std::streamoff done = 0;
    while (done < length && inStream)
    {
        // The last chunk is cut to what remains, so the read does not run past the end: 20000
        // bytes are read as 8192, 8192 and 3616.
        const std::streamsize chunk = static_cast<std::streamsize>(std::min<std::streamoff>(kReadChunk, length - done));
        inStream.read(content.data() + done, chunk);
        if (inStream.gcount() != chunk)
            throw std::runtime_error("Failed to read file.");
        done += chunk;
    }
    return content;
}

void AddFilesToStream(std::ostream& outStream, const std::vector<FileToExport>& inFiles)
{
    if (inFiles.empty())
        return;
    // The contents are gathered in memory before writing, so a file that fails halfway leaves no
    // partial record in the stream.
    std::vector<FileToImport> files;
    for (const FileToExport& file : inFiles)
    {
        const std::string source = PathText(file.mSourcePath);
        std::error_code error;
        const fs::file_status status = fs::status(source, error);
        // The status call reports through the error code and does not throw; a status that could
        // not be determined counts as not existing, so such a file is logged and left out.
        if (source.empty() || !fs::exists(status))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't find file to export: ", source);
            continue;
        }
        // Only regular files are read: a folder or a device has no length to read.
        std::ifstream stream;
        if (fs::is_regular_file(status))
            stream.open(source, std::ios::binary);
        if (!stream.is_open())
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to read file for export: ", source);
            continue;
        }
        try
        {
            files.push_back(FileToImport{file.mArchivePath, ReadWholeStream(stream)});
        }
        catch (const std::exception&)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Failed to read file for export: ", source);
        }
    }
    if (!files.empty())
        WriteFilesToImportToStream(outStream, files);
}

bool Export(const std::wstring& inArchivePath, std::vector<PresetData>& ioPresets, const SPlaylists& inPlaylists,
            ExportCallback inCallback, const std::function<bool()>& inCancelled)
{
    const std::string path = PathText(inArchivePath);
    // Without a cancel function this answers false, so the checks below need no test of their own.
    // It logs when it answers true, hence callers just return.
    const auto cancelled = [&inCancelled, &path] {
        if (!inCancelled || !inCancelled())
            return false;
        NLOG(kCategory, kLogNotice, NLOG_LOCATION, "The export archive ", path, " was cancelled");
        return true;
    };
    zip::ZipFile zip;
    for (PresetData& preset : ioPresets)
    {
        if (cancelled())
            return false;
        // The conversion comes before the entry name is built, so the name is taken from the
        // single preset and not from the multi.
        if (preset.mId.mInstrumentIndex == static_cast<int32_t>(WrapperLib::InstrumentIds::kTonebayIndex) &&
            preset.mId.mMode == 0)
            preset.ConvertTonebaySlotToPluginSingle(1);

        const std::string key =
            WrapperLib::InstrumentIds::GetInstrumentKey(static_cast<uint32_t>(preset.mId.mInstrumentIndex));
        // The name is fixed before the callback runs: a callback that renames the preset changes
        // the record inside the entry but not the entry name.
        const std::string entryName = preset.mId.GetFilePath(key, '\\');

        std::vector<FileToExport> files;
        if (inCallback)
            inCallback(preset, files);

        // Done after the callback and before the record is written, so the original names include
        // what the callback changed and reach the archive.
        if (preset.mId.mIsFactory)
        {
            preset.mId.mOriginalPackName = preset.mId.mPackName;
            preset.mId.mOriginalPresetName = preset.mId.mName;
        }

        // The file records go directly behind the preset record; Import finds them by where its
        // reading of the preset stops.
        std::stringstream entry;
        WritePresetDataToStream(entry, preset);
        AddFilesToStream(entry, files);
        zip.AddFile(entryName, entry); // a refused entry (a name seen before) is left out
    }

    // An empty list adds no entry, and Import then leaves the caller's playlists as they were.
    if (!inPlaylists.mPlaylists.empty())
    {
        std::stringstream entry;
        WritePlaylistsToStream(entry, inPlaylists);
        if (!zip.AddFile(kPlaylistEntryName, entry))
            return false;
    }

    // The whole archive is built before anything at the path is touched.
    if (cancelled())
        return false;
    std::ostringstream archive;
    zip.Write(archive);
    const std::string bytes = archive.str();
    if (cancelled())
        return false;

    // Written in pieces so that a cancel is heard; the writer removes its temporary file unless committed.
    constexpr size_t kPiece = 8u << 20;
    ReplacingFileWriter writer(path);
    bool written = !path.empty() && writer.Open();
    // An archive of 20 MiB goes out as pieces of 8, 8 and 4 MiB, with one cancel check before
    // each.
    for (size_t offset = 0; written && offset < bytes.size(); offset += kPiece)
    {
        if (cancelled())
            return false;
        written = writer.Write(bytes.data() + offset, std::min(kPiece, bytes.size() - offset));
    }
    if (written && cancelled())
        return false;
    // Finish ends the writing to the temporary file; the target is replaced only by Commit further
    // down, which leaves room for the checks in between.
    if (!written || !writer.Finish())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't write the export archive ", path, " : ",
             path.empty() ? std::string("invalid path") : writer.GetError());
        return false;
    }
    std::error_code error;
    // The link itself is examined, not what it points to, so a link to a folder is not taken for a
    // folder and removed as one.
    const fs::file_status existing = fs::symlink_status(path, error);
    if (fs::exists(existing))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "This file is already existing, delete it before exporting: ", path);
        // A file is replaced by the rename; a folder is removed first, and only when empty.
        if (fs::is_directory(existing) && !fs::remove(path, error))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't write the export archive ", path, " : ",
                 error.message());
            return false;
        }
    }
    if (cancelled())
        return false;
    // Last step on purpose: an earlier return leaves the writer uncommitted, so its temporary file
    // goes away with it.
    if (!writer.Commit())
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't write the export archive ", path, " : ",
             writer.GetError());
        return false;
    }
    return true;
}

bool Import(const std::wstring& inArchivePath, std::vector<PresetData>& ioPresets, SPlaylists& ioPlaylists,
            ImportCallback inCallback, const std::wstring& inTargetFolder)
{
    const std::string path = PathText(inArchivePath);
    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error))
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "can only import regular files : ", path);
        return false;
    }

    zip::ZipFile zip;
    {
        // The inner block closes the archive before files are written. Errors thrown by Read are
        // not caught here and reach the caller.
        std::ifstream stream(path, std::ios::binary);
        zip.Read(stream);
    }

    fs::path targetFolder = PathText(inTargetFolder);
    // The path is made absolute first because a bare "set.zip" has no parent folder of its own.
    if (targetFolder.empty())
        targetFolder = fs::absolute(path, error).parent_path();

    // Work is done on a copy that replaces ioPresets at the end, so the caller does not see a
    // half-filled list.
    std::vector<PresetData> presets = ioPresets;
    for (const auto& [name, content] : zip.GetData())
    {
        try
        {
            if (name == kPlaylistEntryName)
            {
                std::istringstream stream(content);
                // Read into a local first: a playlists entry that throws halfway leaves
                // ioPlaylists unchanged.
                SPlaylists playlists;
                ReadPlaylistsFromStream(playlists, stream);
                ioPlaylists = std::move(playlists);
                continue;
            }

            PresetData preset;
            std::istringstream stream(content);
            ReadPresetDataFromStream(preset, stream);
            preset.mId.mPlaylistPreset = 0;
            // Trimming precedes both tests below, so a name made of spaces counts as empty and the
            // validity test sees the final text.
            RemoveTrailingSpaces(preset.mId.mPackName);
            RemoveTrailingSpaces(preset.mId.mName);
            if (preset.mId.mPackName.empty() && preset.mId.mName.empty())
                continue;
            if (!HasValidNames(preset))
            {
                NLOG(kCategory, kLogError, NLOG_LOCATION,
                     "Refused preset whose name or bank cannot be a file name: ", name);
                continue;
            }

            std::vector<FileToImport> files;
            const std::streamoff position = stream.tellg();
            // At least two bytes must remain: in an entry of 100 bytes, position 98 reads files,
            // while 99 or a failed position of -1 does not.
            if (position >= 0 && static_cast<uint64_t>(position) + 1 < content.size())
            {
                try
                {
                    ReadFilesToImportFromStream(files, stream);
                }
                catch (const std::exception& e)
                {
                    NLOG(kCategory, kLogError, NLOG_LOCATION,
                         "Failed to read additional files in imported archive. With error : ", e.what());
                    // Records read before the error are dropped too, but the preset itself is
                    // still imported.
                    files.clear();
                }
            }

            // Paths as the archive gives them must stay below the folder they are joined to.
            std::vector<FileToImport> safeFiles;
            for (FileToImport& file : files)
            {
                const std::string filePath = PathText(file.mPath);
                if (ArchivePaths::IsSafeRelativePath(filePath))
                    safeFiles.push_back(std::move(file));
                else
                    NLOG(kCategory, kLogError, NLOG_LOCATION, "Refused additional file with an unsafe path: ", filePath);
            }
            files = std::move(safeFiles);

            // The callback may rewrite the paths, even to absolute ones, which is why they are
            // resolved against the target folder again below.
            if (inCallback)
                inCallback(preset, files);

            for (const FileToImport& file : files)
            {
                const std::string filePath = ArchivePaths::ToFileSystemSeparators(PathText(file.mPath));
                // "kick.wav" has no parent and is skipped, while "Samples/kick.wav" goes on.
                if (fs::path(filePath).parent_path().empty())
                {
                    NLOG(kCategory, kLogError, NLOG_LOCATION, "Additional file: ", filePath,
                         " has an empty parent directory");
                    continue;
                }
                fs::path destination;
                if (!ArchivePaths::ResolveInsideFolder(targetFolder, filePath, destination))
                {
                    NLOG(kCategory, kLogError, NLOG_LOCATION, "Refused additional file outside the import folder ",
                         targetFolder.string(), " : ", filePath);
                    continue;
                }
                // A file already there with other contents is the user's: the preset's own sample
                // files are placed beside it under free names, so only a file no record claims
                // could land on it, and it never replaces what the user has.
                if (fs::is_regular_file(destination, error) && !SameFileContent(destination, file.mContent))
                {
                    NLOG(kCategory, kLogError, NLOG_LOCATION, "Kept the existing file of other contents: ",
                         destination.generic_string());
                    continue;
                }
                std::string reason;
                // The error code is tested rather than the result, which is also false when the
                // folder already exists.
                fs::create_directories(destination.parent_path(), error);
                if (error || !ReplaceFileContent(destination.string(), file.mContent, reason))
                {
                    NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't import additional file: ", filePath);
                    continue;
                }
            }

            // The preset is kept even when some of its files were refused or could not be written.
            presets.push_back(std::move(preset));
        }
        catch (...)
        {
            // Catching per entry lets the remaining entries be imported; files this entry wrote
            // before the failure stay on disk.
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't import file: ", name);
        }
    }

    ioPresets = std::move(presets);
    return true;
}

} // namespace Norvane::JuceNorvaneLib
