/*
 * Carries the sample files named by a preset's data-map records into an export archive and back
 * out below the samples folder. Export and import both loop over the configured sample parameter
 * names, look up the record under slot prefix plus name, and pass over names without a record or a
 * path. As they go they keep the path in the record in agreement with the entry in the file list.
 * Name collisions on import are settled by comparing size first and MD5 second. Import reads the
 * disk but writes no sample itself: it puts full destination paths into the list for the caller.
 */
#include "Preset/PresetSampleFiles.h"

#include "CLog.h"
#include "Preset/ArchivePaths.h"
#include "actions/ISamplesManager.h"
#include "actions/SamplePaths.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace Norvane::WrapperLib {

using Norvane::JuceNorvaneLib::FileToImport;
using Norvane::JuceNorvaneLib::ISamplesManager;
using Norvane::JuceNorvaneLib::PresetData;
namespace ArchivePaths = Norvane::JuceNorvaneLib::ArchivePaths;

namespace {

const char* const kCategory = "internal";

// A standard stream read through JUCE's stream interface, from where it stands to its end.
class StdInputStream : public juce::InputStream
{
public:
    explicit StdInputStream(std::istream& inStream) : mStream(inStream) {}

    // A negative length is JUCE's way to say that the total is unknown, so a reader goes on until
    // read returns 0.
    juce::int64 getTotalLength() override { return -1; }
    // Turns true only after a read has asked for more than was left; taking exactly the remaining
    // bytes does not set the fail state yet.
    bool isExhausted() override { return !mStream; }
    int read(void* outBuffer, int inBytes) override
    {
        if (inBytes <= 0 || !mStream)
            return 0;
        mStream.read(static_cast<char*>(outBuffer), inBytes);
        // gcount covers the short last read: with 5 bytes left and 512 asked for it is 5, the
        // stream enters its fail state, and the next call returns 0.
        const std::streamsize count = mStream.gcount();
        mPosition += count;
        return static_cast<int>(count);
    }
    juce::int64 getPosition() override { return mPosition; }
    bool setPosition(juce::int64) override { return false; }

private:
    // Not owned: the stream must outlive this adapter, and reading here moves its position.
    std::istream& mStream;
    juce::int64 mPosition = 0;
};

std::string WithSlashes(std::string inText)
{
    // Done on every platform, because outside Windows std::filesystem takes a backslash for an
    // ordinary character and would not split the path there.
    std::replace(inText.begin(), inText.end(), '\\', '/');
    return inText;
}

// A path that names its file on its own: absolute here, or a drive path written on another
// machine ("D:/Own/snare.wav").
bool IsCompletePath(const std::string& inPath)
{
    if (fs::u8path(inPath).is_absolute())
        return true;
    // The cast matters because isalpha is undefined for negative char values, which UTF-8 bytes
    // can give. "D:snare.wav" does not count, as no separator follows the colon.
    return inPath.size() >= 3 && std::isalpha(static_cast<unsigned char>(inPath[0])) && inPath[1] == ':' &&
           (inPath[2] == '/' || inPath[2] == '\\');
}

// The record's path, normalised without the file system, "/" separators.
std::string NormalizedRecordPath(const std::string& inPath)
{
    return NormalizePathSeparators(NormalizePathLexically(fs::u8path(WithSlashes(inPath))));
}

// Builds the sample from the stored block; when the key is absent it returns false and leaves
// outSample as it was.
bool ReadRecord(const PresetData& inPreset, const std::string& inKey, ISamplesManager::AudioSample& outSample)
{
    const auto found = inPreset.mDataMap.find(inKey);
    if (found == inPreset.mDataMap.end())
        return false;
    outSample = ISamplesManager::AudioSample(found->second.data(), found->second.size());
    return true;
}

void RewriteRecord(PresetData& ioPreset, const std::string& inKey, ISamplesManager::AudioSample& ioSample,
                   const std::string& inPath, bool inResetEntry)
{
    ioSample.SetPath(WithSlashes(inPath));
    ioSample.mIndexerId = 0;
    // Export resets the entry, while import passes false and keeps the one in the record.
    if (inResetEntry)
        ioSample.mPathIndex = 0;
    ioPreset.mDataMap[inKey] = Norvane::JuceNorvaneLib::SerializeAudioSample(ioSample);
}

std::string Utf8(const std::wstring& inPath)
{
    try
    {
        return ArchivePaths::WideToUtf8(inPath);
    }
    catch (const std::exception&)
    {
        // A name that cannot be converted becomes an empty string, so that one bad entry does not
        // end the search through the whole list.
        return std::string();
    }
}

// The destination of an archive path below the samples folder; false, logged, when it is not a
// plain relative path or leads outside the folder (through links too).
bool SafeDestination(const fs::path& inSamplesFolder, const std::string& inArchivePath, fs::path& outDestination)
{
    // The text check comes first, so a path it refuses is never resolved against the disk.
    if (ArchivePaths::IsSafeRelativePath(inArchivePath) &&
        ArchivePaths::ResolveInsideFolder(inSamplesFolder, inArchivePath, outDestination))
        return true;
    NLOG(kCategory, kLogError, NLOG_LOCATION, "Refused sample file outside the samples folder ",
         inSamplesFolder.u8string(), " : ", inArchivePath);
    return false;
}

bool HasSameContent(const fs::path& inFile, const FileToImport& inImported)
{
    std::istringstream data(inImported.mContent);
    return IsSameFileContent(inFile, data, inImported.mContent.size());
}

} // namespace

std::string ComputeMD5Hex(std::istream& inStream)
{
    StdInputStream stream(inStream);
    return juce::MD5(stream).toHexString().toStdString();
}

bool IsSameFileContent(const fs::path& inFile, std::istream& inData, std::uintmax_t inExpectedSize)
{
    // Differing sizes settle the answer without hashing either side.
    if (fs::file_size(inFile) != inExpectedSize)
        return false;
    // Binary mode keeps Windows from translating line ends, which would change the digest.
    std::ifstream file(inFile, std::ios::binary);
    return ComputeMD5Hex(inData) == ComputeMD5Hex(file);
}

fs::path MakeNumberedFileName(const fs::path& inPath, int64_t inNumber)
{
    fs::path result = inPath;
    // Only the last extension is split off: loop.v2.wav with 1 gives loop.v2_1.wav, and a name
    // without extension just gets the suffix.
    result.replace_filename(inPath.stem().u8string() + "_" + std::to_string(inNumber) +
                            inPath.extension().u8string());
    return result;
}

void CollectSampleFilesForExport(PresetData& ioPreset, std::vector<SampleFileToExport>& outFiles,
                                 const SamplesManagerConfiguration& inConfiguration, const std::string& inSlotPrefix)
{
    for (const std::string& name : inConfiguration.mSampleParamNames)
    {
        const std::string key = inSlotPrefix + name;
        ISamplesManager::AudioSample sample;
        if (!ReadRecord(ioPreset, key, sample))
            continue;
        // The length comes from the record, not from a terminating null.
        const std::string path(sample.mPath, static_cast<size_t>(sample.mPathLength));
        if (path.empty())
            continue;

        fs::path source;
        std::string archivePath;
        std::string rootFolder;
        if (IsCompletePath(path))
        {
            source = fs::u8path(path);
            // Only the file name survives: "D:\Own\snare.wav" in a user preset becomes
            // "User/snare.wav". The slashes are unified first so that filename() finds the last
            // part on any platform.
            archivePath = std::string(ioPreset.mId.mIsFactory ? "Factory" : "User") + "/" +
                          fs::u8path(WithSlashes(path)).filename().u8string();
        }
        else
        {
            const std::string slashed = WithSlashes(path);
            // A plain substring search anywhere in the path, after the slashes are unified, so an
            // entry also matches inside a longer folder name.
            const bool ignored =
                std::any_of(inConfiguration.mIgnoreExportFolders.begin(), inConfiguration.mIgnoreExportFolders.end(),
                            [&slashed](const std::string& inFolder) { return slashed.find(inFolder) != std::string::npos; });
            if (ignored)
                continue;
            rootFolder = inConfiguration.mSamplesFolder;
            source = fs::u8path(rootFolder) / fs::u8path(slashed);
            archivePath = slashed;
        }

        // Only a file inside the samples folder goes into the archive, as import writes only there:
        // a record may name any file (another folder, "..", a link leading out, another machine's
        // drive). Such a record is left as it was.
        fs::path inside;
        // A drive path is complete but not absolute outside Windows, and would otherwise be
        // resolved as if it were relative. The resolved path serves only as the test; the list
        // gets the source as built above.
        if (inConfiguration.mSamplesFolder.empty() || (IsCompletePath(path) && !source.is_absolute()) ||
            !ArchivePaths::ResolveInsideFolder(fs::u8path(inConfiguration.mSamplesFolder), source.u8string(), inside))
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Refused to export a sample file outside the samples folder ",
                 inConfiguration.mSamplesFolder, " : ", path);
            continue;
        }

        RewriteRecord(ioPreset, key, sample, archivePath, true);

        const std::string extension = fs::u8path(archivePath).extension().u8string();
        // The comparison is exact and includes the dot: ".wav" matches neither "wav" nor ".WAV".
        const bool ignoredExtension =
            std::find(inConfiguration.mIgnoreExportExtensions.begin(), inConfiguration.mIgnoreExportExtensions.end(),
                      extension) != inConfiguration.mIgnoreExportExtensions.end();
        if (ignoredExtension)
            continue;
        outFiles.push_back(SampleFileToExport{ArchivePaths::Utf8ToWide(source.u8string()),
                                              ArchivePaths::Utf8ToWide(WithSlashes(archivePath)),
                                              ArchivePaths::Utf8ToWide(rootFolder)});
    }
}

void PrepareSampleFilesForImport(PresetData& ioPreset, std::vector<FileToImport>& ioFiles,
                                 const SamplesManagerConfiguration& inConfiguration, const std::string& inSlotPrefix)
{
    const fs::path samplesFolder = fs::u8path(inConfiguration.mSamplesFolder);
    for (const std::string& name : inConfiguration.mSampleParamNames)
    {
        const std::string key = inSlotPrefix + name;
        ISamplesManager::AudioSample sample;
        if (!ReadRecord(ioPreset, key, sample))
            continue;
        const std::string wanted = NormalizedRecordPath(std::string(sample.mPath, static_cast<size_t>(sample.mPathLength)));
        if (wanted.empty())
            continue;

        auto file = std::find_if(ioFiles.begin(), ioFiles.end(), [&wanted](const FileToImport& inFile) {
            return NormalizedRecordPath(Utf8(inFile.mPath)) == wanted;
        });
        if (file == ioFiles.end())
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Couldn't find sample file ", wanted, " in imported archive.");
            continue;
        }

        // Nothing an archive names may be written, or even looked at, outside the samples folder.
        std::string archivePath = WithSlashes(Utf8(file->mPath));
        fs::path destination;
        if (samplesFolder.empty() || !SafeDestination(samplesFolder, archivePath, destination))
        {
            // Erasing invalidates the iterator, so the loop must move on at once; the record keeps
            // its path.
            ioFiles.erase(file);
            continue;
        }

        if (!fs::exists(destination))
        {
            const fs::path archive = fs::u8path(archivePath);
            const fs::path folder = archive.parent_path();
            // Counts the folders above the file: "User/snare.wav" has one,
            // "Factory/Drums/kick.wav" has two. From two on the place is kept; with fewer, the
            // pack name is put in as a further folder.
            const auto levels = std::distance(folder.begin(), folder.end());
            if (levels >= 2)
            {
                file->mPath = ArchivePaths::Utf8ToWide(destination.u8string());
                continue;
            }
            // With pack "Dust", "User/snare.wav" becomes "User/Dust/snare.wav". This is tried only
            // when the plain place is free; an occupied one goes straight to the comparison below.
            const fs::path inPack = folder / fs::u8path(ioPreset.mId.mPackName) / archive.filename();
            archivePath = NormalizePathSeparators(NormalizePathLexically(inPack));
            RewriteRecord(ioPreset, key, sample, archivePath, false);
            // The pack name comes from the preset and may itself hold separators or "..", so the
            // new path is checked again.
            if (!SafeDestination(samplesFolder, archivePath, destination))
            {
                ioFiles.erase(file);
                continue;
            }
            if (!fs::exists(destination))
            {
                file->mPath = ArchivePaths::Utf8ToWide(destination.u8string());
                continue;
            }
            // The pack place is taken too, so it becomes the target of the collision handling
            // below, where each branch either erases the file or sets its path again.
            file->mPath = ArchivePaths::Utf8ToWide(archivePath);
        }

        // The type is tested first because a folder of that name has no content to compare; it
        // counts as a collision.
        if (fs::is_regular_file(destination) && HasSameContent(destination, *file))
        {
            ioFiles.erase(file);
            continue;
        }

        int64_t number = 1;
        bool free = false;
        // Stops at the first number that is free or already holds the same content. If kick_1.wav
        // differs and kick_2.wav is identical, number ends at 2 with free still false, and the
        // existing file is reused.
        for (;; ++number)
        {
            const fs::path candidate = MakeNumberedFileName(destination, number);
            // symlink_status does not follow links, so even a dangling link counts as taken, and a
            // link is never compared by content.
            const fs::file_status status = fs::symlink_status(candidate);
            if (!fs::exists(status))
            {
                free = true;
                break;
            }
            if (fs::is_regular_file(status) && HasSameContent(candidate, *file))
                break;
        }
        // The same number goes onto the relative path, so that the record names the file the loop
        // settled on.
        archivePath = NormalizePathSeparators(MakeNumberedFileName(fs::u8path(archivePath), number));
        RewriteRecord(ioPreset, key, sample, archivePath, false);
        if (!free)
        {
            ioFiles.erase(file);
            continue;
        }
        if (!SafeDestination(samplesFolder, archivePath, destination))
        {
            ioFiles.erase(file);
            continue;
        }
        file->mPath = ArchivePaths::Utf8ToWide(destination.u8string());
    }
}

} // namespace Norvane::WrapperLib
