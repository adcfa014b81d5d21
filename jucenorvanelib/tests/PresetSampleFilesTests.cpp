/*
 * Checks how sample files travel with a preset: collected and renamed on export, placed in the
 * samples folder on import, and kept inside that folder both ways. The helpers build a preset
 * whose data map holds serialized sample records, run CollectSampleFilesForExport or
 * PrepareSampleFilesForImport on it, then read the records back to see which path each one now
 * carries. Two tests go further and run whole archives through Export and Import on temporary
 * folders. EscapeFolders supplies a real directory link, so containment is also tested against the
 * file system and not just on path text.
 */
#include "Preset/ArchivePaths.h"
#include "Preset/PresetImportExport.h"
#include "Preset/PresetSampleFiles.h"

#include "Preset/PresetDataArchive.h"
#include "PresetTestSupport.h"
#include "ZipFile.h"
#include "actions/ISamplesManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <tuple>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::WrapperLib;
using PresetTests::FilesBelow;
using PresetTests::LogLines;
using PresetTests::ReadBytes;
using PresetTests::TemporaryFolder;
using PresetTests::WriteBytes;

namespace {

// One name serves as data map key, configured parameter name and default key of ReadSample, so the
// helpers agree without passing it around.
const std::string kSample = "Body Sample";
// HasError is given these names along with the message, so renaming the source file or the
// function means changing them here too.
const std::string kSource = "PresetSampleFiles.cpp";
const std::string kPrepare = "Norvane::WrapperLib::PrepareSampleFilesForImport";

// The default entry index is -1, while a rewritten record is expected to hold 0, so the index
// alone tells a touched record from an untouched one.
std::string Record(const std::string& inPath, int32_t inIndexer = 0, int32_t inEntry = -1)
{
    ISamplesManager::AudioSample sample;
    sample.SetPath(inPath);
    sample.mIndexerId = inIndexer;
    sample.mPathIndex = inEntry;
    return SerializeAudioSample(sample);
}

// Reverses Record. Looking up with at() throws on a missing key instead of quietly adding an empty
// record, and passing the size keeps zero bytes inside the serialized data.
ISamplesManager::AudioSample ReadSample(const PresetData& inPreset, const std::string& inKey = kSample)
{
    const std::string& bytes = inPreset.mDataMap.at(inKey);
    return ISamplesManager::AudioSample(bytes.data(), bytes.size());
}

// The pack name matters on import, where it becomes a folder: with "Drums", Factory/snare.wav is
// expected at Factory/Drums/snare.wav.
PresetData MakePreset(const std::string& inRecordPath, bool inFactory = false, const std::string& inPack = "Drums")
{
    PresetData preset;
    preset.mId = PresetDataId(inPack, "Groove", "Keys", "Designer");
    preset.mId.mIsFactory = inFactory;
    preset.mDataMap[kSample] = Record(inRecordPath);
    return preset;
}

// "Absent Sample" is a name MakePreset gives no value, so tests using this list also cover a
// configured parameter that the preset lacks. "Kits" and ".aif" are the exclusions that the export
// cases rely on.
SamplesManagerConfiguration MakeConfiguration(const std::string& inSamplesFolder)
{
    SamplesManagerConfiguration configuration;
    configuration.mSampleParamNames = {kSample, "Absent Sample"};
    configuration.mIgnoreExportFolders = {"Kits"};
    configuration.mIgnoreExportExtensions = {".aif"};
    configuration.mSamplesFolder = inSamplesFolder;
    return configuration;
}

std::string Utf8(const std::wstring& inText)
{
    return ArchivePaths::WideToUtf8(inText);
}

// Pairs an archive path with its bytes, as an import hands them over; the path is widened because
// FileToImport holds wide text.
std::vector<FileToImport> Files(const std::vector<std::pair<std::string, std::string>>& inFiles)
{
    std::vector<FileToImport> files;
    for (const auto& [path, content] : inFiles)
        files.push_back(FileToImport{ArchivePaths::Utf8ToWide(path), content});
    return files;
}

// A samples folder with a link inside it that leads to a folder outside.
struct EscapeFolders
{
    // The samples folder has to exist before the link is made in it. inSamples may have several
    // levels, as in "work/samples"; inLink is a name directly below it.
    EscapeFolders(const std::string& inSamples, const std::string& inLink)
        : mSamples(mRoot.Path() + "/" + inSamples), mOutside(mRoot.Path() + "/outside")
    {
        fs::create_directories(mSamples);
        fs::create_directories(mOutside);
        fs::create_directory_symlink(mOutside, mSamples + "/" + inLink);
    }
    // Has to stay the first member: members are initialised in declaration order, and both paths
    // below are built from mRoot.Path().
    TemporaryFolder mRoot;
    std::string mSamples;
    std::string mOutside;
};

} // namespace

// Covers the three outcomes for a record: listed and rewritten, rewritten but not listed, or left
// byte for byte as it was.
TEST(PresetSampleFiles, ExportListsFilesAndRewritesRecordsByTheirKind)
{
    struct Case
    {
        std::string mRecord;
        bool mFactory;
        bool mListed;
        std::string mSource;      // relative to the samples folder when it does not start with '/'
        std::string mArchivePath; // also the rewritten record; empty: the record is left as it was
        // True for relative records: the expected source is then joined to the samples folder, and
        // the listed file names that folder as its root; otherwise the root is empty.
        bool mFromSamplesFolder;
    };
    // An absolute path inside the samples folder is reduced to its file name under Factory or
    // User, while a relative one keeps its place and gets forward slashes. An ignored folder
    // leaves the record alone; an ignored extension drops the file but still rewrites the record.
    // /samples/Instrument2 shares its leading text with /samples/Inst, so a plain prefix
    // comparison would wrongly accept it. Body/../../../etc/passwd resolves to /etc/passwd. The
    // last case ends in .aif, yet its record must stay, so leaving the folder outweighs the
    // extension rule.
    const std::vector<Case> cases = {
        {"/samples/Inst/Own/snare.wav", true, true, "/samples/Inst/Own/snare.wav", "Factory/snare.wav", false},
        {"/samples/Inst/Own/snare.wav", false, true, "/samples/Inst/Own/snare.wav", "User/snare.wav", false},
        {"Body/ir.wav", false, true, "Body/ir.wav", "Body/ir.wav", true},
        {"Body\\ir.wav", true, true, "Body/ir.wav", "Body/ir.wav", true},
        {"Kits/tom.wav", false, false, "", "", false},
        {"Body/room.aif", false, false, "", "Body/room.aif", false},
        // Files outside the samples folder are not exported, and their records stay as they were.
        {"/data/Own/snare.wav", false, false, "", "", false},
        {"/samples/Instrument2/snare.wav", true, false, "", "", false},
        {"/samples/Inst/../Other/snare.wav", false, false, "", "", false},
        {"D:\\Own\\snare.wav", false, false, "", "", false},
        {"../Other/snare.wav", false, false, "", "", false},
        {"Body/../../../etc/passwd", false, false, "", "", false},
        {"Body\\..\\..\\Other\\snare.aif", false, false, "", "", false},
    };
    const SamplesManagerConfiguration configuration = MakeConfiguration("/samples/Inst");
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mRecord);
        PresetData preset = MakePreset(test.mRecord, test.mFactory);
        // The serialized bytes are kept, so an untouched record is compared in full and not just
        // by its path.
        const std::string before = preset.mDataMap[kSample];
        std::vector<SampleFileToExport> files;
        CollectSampleFilesForExport(preset, files, configuration, "");

        if (test.mArchivePath.empty())
            EXPECT_EQ(preset.mDataMap[kSample], before);
        else
        {
            const ISamplesManager::AudioSample sample = ReadSample(preset);
            EXPECT_EQ(std::string(sample.mPath), test.mArchivePath);
            EXPECT_EQ(sample.mIndexerId, 0);
            EXPECT_EQ(sample.mPathIndex, 0);
        }
        ASSERT_EQ(files.size(), test.mListed ? 1u : 0u);
        if (!test.mListed)
            continue;
        // Body\ir.wav, for example, is expected as /samples/Inst/Body/ir.wav, already with forward
        // slashes.
        const fs::path source = test.mFromSamplesFolder ? fs::path("/samples/Inst") / test.mSource : fs::path(test.mSource);
        EXPECT_EQ(Utf8(files[0].mSourcePath), source.string());
        EXPECT_EQ(Utf8(files[0].mArchivePath), test.mArchivePath);
        EXPECT_EQ(Utf8(files[0].mRootFolder), test.mFromSamplesFolder ? "/samples/Inst" : "");
    }

    // No value, or an empty record, is nothing to export.
    PresetData empty = MakePreset("");
    empty.mDataMap.erase("Absent Sample");
    std::vector<SampleFileToExport> files;
    CollectSampleFilesForExport(empty, files, configuration, "");
    EXPECT_TRUE(files.empty());
    // Still the default from Record, which shows that the empty record was not rewritten.
    EXPECT_EQ(ReadSample(empty).mPathIndex, -1);

    // The slot prefix is part of the key.
    PresetData slot;
    // The record sits under "_Slot1_Body Sample", so a lookup without the prefix would find
    // nothing. The preset's id is left at its default, and the file is expected under User.
    slot.mDataMap["_Slot1_" + kSample] = Record("/samples/Inst/a.wav");
    CollectSampleFilesForExport(slot, files, configuration, "_Slot1_");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(ReadSample(slot, "_Slot1_" + kSample).mPath), "User/a.wav");
}

// An export archive carries the files of the samples folder only: a preset naming files elsewhere
// (directly or through a link inside the samples folder) is still exported, with its legitimate
// files and without the others, each refusal logged.
TEST(PresetSampleFiles, ExportCarriesOnlyFilesInsideTheSamplesFolder)
{
    EscapeFolders folders("samples", "Escape");
    WriteBytes(folders.mSamples + "/Body/ir.wav", "RIFF-ir");
    WriteBytes(folders.mOutside + "/secret.wav", "RIFF-secret");
    // One legitimate record and three that lead outside: by absolute path, through the link, and
    // by climbing with "..".
    PresetData preset = MakePreset("Body/ir.wav");
    preset.mDataMap["Second"] = Record(folders.mOutside + "/secret.wav");
    preset.mDataMap["Third"] = Record("Escape/secret.wav");
    preset.mDataMap["Fourth"] = Record("../outside/secret.wav");
    SamplesManagerConfiguration configuration = MakeConfiguration(folders.mSamples);
    // Records are looked up by configured name, so the keys added above must be listed here, or
    // the three refusals expected below would not occur.
    configuration.mSampleParamNames = {kSample, "Second", "Third", "Fourth"};

    LogLines log("internal debug\n");
    const std::string archivePath = folders.mRoot.Path() + "/export.nvp";
    // Export works on this copy, so the rewritten records are read from presets[0] and not from
    // preset.
    std::vector<PresetData> presets = {preset};
    ASSERT_TRUE(Export(ArchivePaths::Utf8ToWide(archivePath), presets, SPlaylists(),
                       [&configuration](PresetData& ioPreset, std::vector<FileToExport>& outFiles) {
                           CollectSampleFilesForExport(ioPreset, outFiles, configuration, "");
                       }));

    const std::string archive = ReadBytes(archivePath);
    // Finding the legitimate bytes in the raw archive shows that contents are readable there as
    // they are, which gives the failed search for the outside bytes its meaning.
    EXPECT_NE(archive.find("RIFF-ir"), std::string::npos);
    EXPECT_EQ(archive.find("RIFF-secret"), std::string::npos);
    EXPECT_EQ(std::string(ReadSample(presets[0]).mPath), "Body/ir.wav");
    EXPECT_EQ(std::string(ReadSample(presets[0], "Third").mPath), "Escape/secret.wav");
    // One error for each of Second, Third and Fourth.
    EXPECT_EQ(log.Messages("error").size(), 3u);
    EXPECT_TRUE(log.HasError(kSource, "Norvane::WrapperLib::CollectSampleFilesForExport",
                             "Refused to export a sample file outside the samples folder " + folders.mSamples +
                                 " : " + folders.mOutside + "/secret.wav"));
}

// A file one folder deep gets the pack name inserted, while one two folders deep keeps its path.
// If the destination is taken, equal contents are reused and different contents move on to _1, _2
// and so on, with the record following the name finally chosen.
TEST(PresetSampleFiles, ImportPlacesFilesInThePackAndFollowsCollisions)
{
    struct Case
    {
        std::string mName;
        std::string mArchivePath;
        std::vector<std::pair<std::string, std::string>> mExisting; // below the samples folder
        std::string mRecord;                                        // expected afterwards
        std::string mWritten;                                       // expected destination; empty: none
    };
    const std::string content = "RIFF-new";
    // In "first numbered name taken", kick.wav and kick_1.wav both hold other bytes, so the result
    // is kick_2.wav. In the case after it, kick_1.wav already holds the new bytes, so the record
    // points there and nothing is left to write.
    const std::vector<Case> cases = {
        {"free", "Factory/snare.wav", {}, "Factory/Drums/snare.wav", "Factory/Drums/snare.wav"},
        {"two folder levels keep their place", "Kits/Acoustic/kick.wav", {}, "Kits/Acoustic/kick.wav",
         "Kits/Acoustic/kick.wav"},
        {"same contents reused", "User/kick.wav", {{"User/Drums/kick.wav", content}}, "User/Drums/kick.wav", ""},
        {"other contents numbered", "User/kick.wav", {{"User/Drums/kick.wav", "RIFF-old"}}, "User/Drums/kick_1.wav",
         "User/Drums/kick_1.wav"},
        {"first numbered name taken", "User/kick.wav",
         {{"User/Drums/kick.wav", "RIFF-old"}, {"User/Drums/kick_1.wav", "RIFF-other"}}, "User/Drums/kick_2.wav",
         "User/Drums/kick_2.wav"},
        {"identical numbered name reused", "User/kick.wav",
         {{"User/Drums/kick.wav", "RIFF-old"}, {"User/Drums/kick_1.wav", content}}, "User/Drums/kick_1.wav", ""},
        {"kept place taken", "Kits/Acoustic/kick.wav", {{"Kits/Acoustic/kick.wav", "RIFF-old"}},
         "Kits/Acoustic/kick_1.wav", "Kits/Acoustic/kick_1.wav"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        // A fresh folder for each case, so that files from one case cannot cause collisions in the
        // next.
        TemporaryFolder samples;
        for (const auto& [path, bytes] : test.mExisting)
            WriteBytes(samples.Path() + "/" + path, bytes);

        PresetData preset = MakePreset(test.mArchivePath);
        std::vector<FileToImport> files = Files({{test.mArchivePath, content}});
        PrepareSampleFilesForImport(preset, files, MakeConfiguration(samples.Path()), "");

        EXPECT_EQ(std::string(ReadSample(preset).mPath), test.mRecord);
        EXPECT_EQ(ReadSample(preset).mIndexerId, 0);
        if (test.mWritten.empty())
        {
            // A reused file is taken off the list, so the existing copy is not written again.
            EXPECT_TRUE(files.empty());
            continue;
        }
        ASSERT_EQ(files.size(), 1u);
        // Preparing turns the entry's archive path into the full destination path; the contents
        // stay with the entry.
        EXPECT_EQ(Utf8(files[0].mPath), (fs::path(samples.Path()) / test.mWritten).string());
        EXPECT_EQ(files[0].mContent, content);
    }
}

// The record says Factory/./snare.wav but the message names Factory/snare.wav, so the path is
// normalised before the lookup. A failed lookup leaves both the record and the unrelated file's
// entry as they were.
TEST(PresetSampleFiles, ImportLogsAFileMissingFromTheArchive)
{
    TemporaryFolder samples;
    LogLines log("internal debug\n");
    PresetData preset = MakePreset("Factory/./snare.wav");
    const std::string before = preset.mDataMap[kSample];
    std::vector<FileToImport> files = Files({{"Factory/kick.wav", "RIFF"}});
    PrepareSampleFilesForImport(preset, files, MakeConfiguration(samples.Path()), "");

    EXPECT_EQ(preset.mDataMap[kSample], before);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(Utf8(files[0].mPath), "Factory/kick.wav");
    EXPECT_TRUE(log.HasError(kSource, kPrepare, "Couldn't find sample file Factory/snare.wav in imported archive."));
}

TEST(PresetSampleFiles, ImportRefusesFilesThatWouldLandOutsideTheSamplesFolder)
{
    const EscapeFolders folders("samples", "Linked");
    const std::string& samples = folders.mSamples;
    const std::string& outside = folders.mOutside;

    // Factory/../../x.wav climbs one level above the samples folder. The two Linked paths contain
    // no ".." and look harmless as text; they are caught because Linked leads outside. One is deep
    // enough to keep its place and names folders that do not exist yet, the other would get the
    // pack folder inserted.
    const std::vector<std::string> unsafe = {"../x.wav", "Factory/../../x.wav", outside + "/x.wav",
                                             "Linked/Deep/Er/x.wav", "Linked/x.wav"};
    for (const std::string& path : unsafe)
    {
        SCOPED_TRACE(path);
        // Created anew for each path, so the error found below belongs to this path and not to an
        // earlier one.
        LogLines log("internal debug\n");
        PresetData preset = MakePreset(path, false, "Drums");
        std::vector<FileToImport> files = Files({{path, "RIFF"}});
        PrepareSampleFilesForImport(preset, files, MakeConfiguration(samples), "");
        // The refused entry is removed, which leaves a later writing step nothing to write.
        EXPECT_TRUE(files.empty());
        EXPECT_FALSE(log.Messages("error").empty());
    }
    // A write through the link would show up in the outside folder, and ../x.wav would land in the
    // root, next to the samples folder.
    EXPECT_TRUE(FilesBelow(outside).empty());
    EXPECT_FALSE(fs::exists(folders.mRoot.Path() + "/x.wav"));
}

TEST(PresetSampleFiles, CraftedArchiveWritesNothingOutsideTheSamplesFolder)
{
    // Here the link takes the place of the User folder itself, so an ordinary looking User/z.wav
    // leads outside. The extra "work" level keeps the target of ../x.wav below the temporary root,
    // where the final listing would reveal it.
    const EscapeFolders folders("work/samples", "User");
    const std::string& samples = folders.mSamples;
    const std::string& outside = folders.mOutside;

    // One preset whose records and files name escaping paths, and a sound one beside them.
    PresetData preset = MakePreset("../x.wav");
    preset.mDataMap["Second"] = Record(outside + "/y.wav");
    preset.mDataMap["Third"] = Record("User/z.wav");
    preset.mDataMap["Fourth"] = Record("Factory/ok.wav");
    // The entry holds the preset data first and its files after it, in one stream.
    std::ostringstream entry;
    WritePresetDataToStream(entry, preset);
    WriteFilesToImportToStream(entry, Files({{"../x.wav", "RIFF1"},
                                             {outside + "/y.wav", "RIFF2"},
                                             {"User/z.wav", "RIFF3"},
                                             {"Factory/ok.wav", "RIFF4"}}));
    Norvane::zip::ZipFile zip;
    std::istringstream entryStream(entry.str());
    ASSERT_TRUE(zip.AddFile("Brisquel\\User\\Drums\\Groove", entryStream));
    std::ostringstream archive;
    zip.Write(archive);
    const std::string archivePath = folders.mRoot.Path() + "/work/crafted.nvp";
    WriteBytes(archivePath, archive.str());

    SamplesManagerConfiguration configuration = MakeConfiguration(samples);
    configuration.mSampleParamNames = {kSample, "Second", "Third", "Fourth"};
    LogLines log("internal debug\npreset debug\n");
    std::vector<PresetData> imported;
    SPlaylists playlists;
    ASSERT_TRUE(Import(ArchivePaths::Utf8ToWide(archivePath), imported, playlists,
                       [&configuration](PresetData& ioPreset, std::vector<FileToImport>& ioFiles) {
                           PrepareSampleFilesForImport(ioPreset, ioFiles, configuration, "");
                       },
                       ArchivePaths::Utf8ToWide(samples)));

    ASSERT_EQ(imported.size(), 1u);
    // The listing covers the whole temporary root, so a stray file in work or outside would break
    // the match. Besides the archive itself, just the sound file may appear, with the pack folder
    // inserted.
    EXPECT_EQ(FilesBelow(folders.mRoot.Path()), (std::vector<std::string>{"work/crafted.nvp", "work/samples/Factory/Drums/ok.wav"}));
    EXPECT_EQ(std::string(ReadSample(imported[0], "Fourth").mPath), "Factory/Drums/ok.wav");
    // At least one error for each of the three refused files; the import may log others.
    EXPECT_GE(log.Messages("error").size(), 3u);
}

TEST(PresetSampleFiles, DigestsNumberedNamesAndContentComparison)
{
    std::istringstream empty("");
    EXPECT_EQ(ComputeMD5Hex(empty), "d41d8cd98f00b204e9800998ecf8427e");
    std::istringstream large(std::string(20000, 'a')); // more than two read blocks
    EXPECT_EQ(ComputeMD5Hex(large), "9bb57f821953f3c232116e38badc8e96");

    // The number goes before the last extension, so kick.x.wav becomes kick.x_1.wav; without an
    // extension it goes at the end. Folders are kept, and a negative number is written with its
    // sign.
    const std::vector<std::tuple<std::string, int64_t, std::string>> names = {
        {"kick.wav", 2, "kick_2.wav"}, {"a/b/kick", 3, "a/b/kick_3"}, {"kick.x.wav", 1, "kick.x_1.wav"},
        {"kick.wav", -4, "kick_-4.wav"}};
    for (const auto& [path, number, expected] : names)
        EXPECT_EQ(MakeNumberedFileName(path, number).string(), expected);

    TemporaryFolder folder;
    const std::string file = folder.Path() + "/s.wav";
    WriteBytes(file, "RIFF-data");
    // "RIFF-date" has the same nine bytes of length and differs in the last one, so comparing
    // sizes is not enough; "RIFF" covers a difference in size.
    std::istringstream equal("RIFF-data"), other("RIFF-date"), shorter("RIFF");
    EXPECT_TRUE(IsSameFileContent(file, equal, 9));
    EXPECT_FALSE(IsSameFileContent(file, other, 9));
    EXPECT_FALSE(IsSameFileContent(file, shorter, 4));
    std::istringstream any("x");
    // A missing file is reported by an exception, not as different contents, so callers have to
    // check that it exists or handle the throw.
    EXPECT_THROW(IsSameFileContent(folder.Path() + "/missing.wav", any, 1), fs::filesystem_error);
}
