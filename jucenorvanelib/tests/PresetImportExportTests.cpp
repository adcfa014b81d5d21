/*
 * Runs presets through export to a zip archive and import back into a folder, on temporary
 * folders. The archive holds an entry for each preset, made of the preset followed by the files it
 * depends on, and a further entry when there are playlists. A callback on either side may add or
 * change the files of a preset, so several tests use it to steer what is written. Others build
 * archives by hand to feed the import contents that the export would not produce. Results are
 * judged by the presets returned, the files found on disk and the captured log lines.
 */
#include "Preset/ArchivePaths.h"
#include "Preset/PresetDataArchive.h"
#include "Preset/PresetImportExport.h"

#include "CException.h"
#include "PresetTestSupport.h"
#include "ZipFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;
using PresetTests::FilesBelow;
using PresetTests::LogLines;
using PresetTests::ReadBytes;
using PresetTests::TemporaryFolder;
using PresetTests::WriteBytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string kSource = "PresetImportExport.cpp";
const std::string kImport = "Norvane::JuceNorvaneLib::Import";
const std::string kExport = "Norvane::JuceNorvaneLib::Export";

// Instrument and kind can be chosen because the import tests compare whole presets, and the kind
// also decides the folder part of the entry name.
PresetData MakePreset(const std::string& inPack, const std::string& inName, int32_t inInstrument = 28,
                      bool inFactory = false)
{
    PresetData preset;
    preset.mId = PresetDataId(inPack, inName, "Keys", "Designer");
    preset.mId.mInstrumentIndex = inInstrument;
    preset.mId.mSavedWithVersion = "2.5.0.3410";
    preset.mId.mIsFactory = inFactory;
    preset.mFloatMap = {{"Gain", 0.5f}};
    // The length of 3 keeps the zero byte in the middle; a string made from the plain literal
    // would be just "a".
    preset.mDataMap = {{"Label", std::string("a\0b", 3)}};
    return preset;
}

std::wstring Wide(const std::string& inPath)
{
    // Export and import take wide paths, while the file helpers and the expected log lines use
    // UTF-8.
    return ArchivePaths::Utf8ToWide(inPath);
}

// The entries of a zip file, in archive order, and their contents.
std::vector<std::string> EntryNames(const std::string& inPath, Norvane::zip::ZipFile& outZip)
{
    std::ifstream stream(inPath, std::ios::binary);
    // The archive is read into the caller's object, so a test can go on to look at the raw entry
    // contents and not just the names.
    outZip.Read(stream);
    std::vector<std::string> names;
    for (const auto& entry : outZip.GetEntries())
        names.push_back(entry.mFileName);
    return names;
}

// A preset entry as the export writes it: the preset's archive, then its files' archive.
std::string PresetEntry(PresetData inPreset, const std::vector<FileToImport>& inFiles)
{
    std::ostringstream stream;
    WritePresetDataToStream(stream, inPreset);
    // Without files the second archive is left out altogether, not written as an empty list. An
    // entry then ends where the preset ends.
    if (!inFiles.empty())
        WriteFilesToImportToStream(stream, inFiles);
    return stream.str();
}

void WriteZip(const std::string& inPath, const std::vector<std::pair<std::string, std::string>>& inEntries)
{
    // Goes round the export, so that entry names and contents can be chosen freely, including ones
    // that cannot be read. The output stream closes when the function returns, which makes the
    // file complete for the import that follows.
    Norvane::zip::ZipFile zip;
    for (const auto& [name, content] : inEntries)
    {
        std::istringstream stream(content);
        EXPECT_TRUE(zip.AddFile(name, stream));
    }
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    zip.Write(file);
}

class PresetImportExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Archive and target have folders of their own, so leftover temporary files and misplaced
        // imports can be told apart by listing each folder. The archive itself is not created
        // here.
        mArchive = mFolder.Path() + "/out/presets.zip";
        mTarget = mFolder.Path() + "/target";
        fs::create_directories(mFolder.Path() + "/out");
        fs::create_directories(mTarget);
    }

    TemporaryFolder mFolder;
    std::string mArchive;
    std::string mTarget;
};

} // namespace

TEST_F(PresetImportExport, TwoPresetsAndADependentFileRoundTrip)
{
    const std::string sample = mFolder.Path() + "/source/my sample.wav";
    // The length 14 takes in the 13 characters written, among them a zero byte, and the literal's
    // closing zero. Content cut at a zero byte would fail the comparison at the end.
    const std::string sampleBytes("RIFF\0\1\2 bytes", 14);
    WriteBytes(sample, sampleBytes);

    std::vector<PresetData> presets = {MakePreset("Pack", "One"), MakePreset("Bank", "Two", 16, true)};
    std::vector<std::string> exportedNames;
    // The callback is called once for each preset, in the caller's order, and fills the list of
    // files that go into that preset's entry. The second preset adds none.
    ASSERT_TRUE(Export(Wide(mArchive), presets, SPlaylists(),
                       [&](PresetData& ioPreset, std::vector<FileToExport>& ioFiles) {
                           exportedNames.push_back(ioPreset.mId.mName);
                           if (ioPreset.mId.mName == "One")
                               ioFiles.push_back({Wide(sample), L"Samples\\User\\my sample.wav", L"root"});
                       }));
    EXPECT_THAT(exportedNames, ElementsAre("One", "Two"));
    // The factory preset now records where it came from.
    EXPECT_EQ(presets[1].mId.mOriginalPackName, "Bank");
    EXPECT_EQ(presets[1].mId.mOriginalPresetName, "Two");

    // Entry names keep the archive's separator; no playlists entry for an empty record.
    Norvane::zip::ZipFile zip;
    EXPECT_THAT(EntryNames(mArchive, zip), ElementsAre("Brisquel\\User\\Pack\\One", "Brisquel\\Factory\\Bank\\Two"));

    // Lets an independent program check the archive where it is installed; elsewhere the test
    // passes without this step.
    if (std::system("command -v unzip >/dev/null 2>&1") == 0)
        EXPECT_EQ(std::system(("unzip -tq '" + mArchive + "' >/dev/null").c_str()), 0);

    // Begins with a preset already in the list, to show that import appends and does not clear
    // what the caller has.
    std::vector<PresetData> imported = {MakePreset("Already", "There")};
    SPlaylists playlists;
    std::vector<std::wstring> seenPaths;
    // The callback gets the files with their stored paths before they are written, so it could
    // still change them.
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists,
                       [&](PresetData&, std::vector<FileToImport>& ioFiles) {
                           for (const FileToImport& file : ioFiles)
                               seenPaths.push_back(file.mPath);
                       },
                       Wide(mTarget)));

    // The caller's presets first, then the archive's in entry-name order.
    ASSERT_EQ(imported.size(), 3u);
    EXPECT_EQ(imported[0].mId.mName, "There");
    EXPECT_TRUE(imported[1] == presets[1]); // "Brisquel\Factory..." sorts before "Brisquel\User..."
    EXPECT_TRUE(imported[2] == presets[0]);
    EXPECT_EQ(imported[1].mId.mOriginalPackName, "Bank");
    EXPECT_EQ(imported[2].mDataMap.at("Label"), std::string("a\0b", 3));
    EXPECT_TRUE(playlists.mPlaylists.empty());

    // The file's stored path uses "/", and it lands below the target folder.
    EXPECT_THAT(seenPaths, ElementsAre(L"Samples/User/my sample.wav"));
    EXPECT_THAT(FilesBelow(mTarget), ElementsAre("Samples/User/my sample.wav"));
    EXPECT_EQ(ReadBytes(mTarget + "/Samples/User/my sample.wav"), sampleBytes);
}

TEST_F(PresetImportExport, ExportConvertsAModeZeroMultiToItsFirstSlotAndCarriesPlaylists)
{
    PresetData multi;
    multi.mId = PresetDataId("Multis", "Layered", "Keys", "");
    multi.mId.mInstrumentIndex = 1;
    // A multi in mode 0 is exported as the preset in its first slot: it takes over that slot's id,
    // and the parameter _Slot1_Gain becomes Gain.
    multi.mId.mMode = 0;
    PresetDataId slot("Pack", "Inner", "Keys", "");
    slot.mInstrumentIndex = 28;
    multi.mChildIds = {slot};
    multi.mChildParts = {{}};
    multi.mFloatMap = {{"_Slot1_Gain", 0.25f}};

    SPlaylists playlists;
    // A playlist refers to a preset by a path in the same form as an entry name, and that path has
    // to survive the round trip unchanged.
    playlists.mPlaylists.push_back({3, "Live set", {{0, "Brisquel\\User\\Pack\\Inner", "Inner"}}});

    // The second preset carries the pack and name that the multi will have after its conversion,
    // which provokes the clash.
    std::vector<PresetData> presets = {multi, MakePreset("Pack", "Inner")};
    LogLines log("preset debug\ncommon debug\n");
    ASSERT_TRUE(Export(Wide(mArchive), presets, playlists, nullptr));
    EXPECT_EQ(presets[0].mId.mInstrumentIndex, 28);
    EXPECT_EQ(presets[0].mFloatMap.at("Gain"), 0.25f);
    // The second preset has the same entry name: the zip refuses it, the export goes on.
    EXPECT_THAT(log.Messages("warning"), ElementsAre("This file Brisquel\\User\\Pack\\Inner is already in the ZipFile"));

    Norvane::zip::ZipFile zip;
    EXPECT_THAT(EntryNames(mArchive, zip), ElementsAre("Brisquel\\User\\Pack\\Inner", "PLAYLIST"));

    std::vector<PresetData> imported;
    SPlaylists read;
    ASSERT_TRUE(Import(Wide(mArchive), imported, read, nullptr, Wide(mTarget)));
    ASSERT_EQ(imported.size(), 1u);
    // The value tells which of the two was kept: 0.25 belongs to the converted multi, whereas the
    // refused preset has 0.5.
    EXPECT_EQ(imported[0].mFloatMap.at("Gain"), 0.25f);
    ASSERT_EQ(read.mPlaylists.size(), 1u);
    EXPECT_EQ(read.mPlaylists[0].mName, "Live set");
    EXPECT_EQ(read.mPlaylists[0].mPresets[0].mPath, "Brisquel\\User\\Pack\\Inner");
}

TEST_F(PresetImportExport, ExportReplacesOnlyWithACompleteArchiveAndReportsWriteFailures)
{
    std::vector<PresetData> presets = {MakePreset("Pack", "One")};
    LogLines log;

    // An existing file is replaced, with the error line.
    WriteBytes(mArchive, "old content");
    ASSERT_TRUE(Export(Wide(mArchive), presets, SPlaylists(), nullptr));
    // The line is logged as an error even though the export succeeds, so a caller must go by the
    // returned value.
    EXPECT_TRUE(log.HasError(kSource, kExport, "This file is already existing, delete it before exporting: " + mArchive));
    Norvane::zip::ZipFile zip;
    EXPECT_THAT(EntryNames(mArchive, zip), ElementsAre("Brisquel\\User\\Pack\\One"));

    // An empty folder at the path is replaced; a folder with content is not, and the export fails.
    const std::string folderPath = mFolder.Path() + "/out/folder.zip";
    fs::create_directories(folderPath);
    EXPECT_TRUE(Export(Wide(folderPath), presets, SPlaylists(), nullptr));
    EXPECT_TRUE(fs::is_regular_file(folderPath));
    const std::string fullFolder = mFolder.Path() + "/out/full.zip";
    WriteBytes(fullFolder + "/keep", "keep");
    EXPECT_FALSE(Export(Wide(fullFolder), presets, SPlaylists(), nullptr));
    // A file cannot take the place of a folder that has entries, and the export must not empty the
    // folder to make room.
    EXPECT_EQ(ReadBytes(fullFolder + "/keep"), "keep");

    // A folder that does not exist: nothing is written, and the export says so.
    log.Clear();
    const std::string missing = mFolder.Path() + "/nowhere/presets.zip";
    EXPECT_FALSE(Export(Wide(missing), presets, SPlaylists(), nullptr));
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/nowhere"));
    ASSERT_EQ(log.Messages("error").size(), 1u);
    // Searches for a part of the message, as more text may stand around it.
    EXPECT_NE(log.Messages("error")[0].find("Couldn't write the export archive " + missing), std::string::npos);

    // No temporary file is left anywhere.
    EXPECT_THAT(FilesBelow(mFolder.Path() + "/out"), ElementsAre("folder.zip", "full.zip/keep", "presets.zip"));
}

TEST_F(PresetImportExport, MissingDependentFileIsReportedAndLeftOut)
{
    const std::string missing = mFolder.Path() + "/source/gone.wav";
    std::vector<PresetData> presets = {MakePreset("Pack", "One")};
    LogLines log;
    ASSERT_TRUE(Export(Wide(mArchive), presets, SPlaylists(), [&](PresetData&, std::vector<FileToExport>& ioFiles) {
        ioFiles.push_back({Wide(missing), L"Samples/gone.wav", L""});
        // A folder exists, so it passes the search for the file and fails at reading, which gives
        // the second of the two messages.
        ioFiles.push_back({Wide(mFolder.Path()), L"Samples/folder", L""});
    }));
    EXPECT_TRUE(log.HasError(kSource, "Norvane::JuceNorvaneLib::AddFilesToStream",
                             "Couldn't find file to export: " + missing));
    EXPECT_TRUE(log.HasError(kSource, "Norvane::JuceNorvaneLib::AddFilesToStream",
                             "Failed to read file for export: " + mFolder.Path()));

    // The entry holds the preset alone, and the import hands over an empty list of files.
    Norvane::zip::ZipFile zip;
    // Called to fill the zip object; the returned names are not needed.
    EntryNames(mArchive, zip);
    PresetData copy = presets[0];
    std::ostringstream alone;
    WritePresetDataToStream(alone, copy);
    // Equal bytes prove that no trace of the two failed files is left in the entry, not even an
    // empty list.
    EXPECT_EQ(zip.GetData().begin()->second, alone.str());

    std::vector<PresetData> imported;
    SPlaylists playlists;
    int calls = 0;
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists,
                       [&](PresetData&, std::vector<FileToImport>& ioFiles) {
                           // Counted because the expectation inside the callback would pass
                           // unnoticed if it were never called.
                           ++calls;
                           EXPECT_TRUE(ioFiles.empty());
                       },
                       Wide(mTarget)));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(imported.size(), 1u);
}

TEST_F(PresetImportExport, ImportTrimsNamesDropsBlankOnesAndSkipsBrokenEntries)
{
    // Both names consist of spaces and are empty once trimmed. Such a preset is dropped, while the
    // rest of the import goes on.
    PresetData blank = MakePreset("   ", "  ");
    // Of the four entries two arrive: "a" with its trailing spaces removed and "d" unchanged.
    // Entry "c" opens with a valid header and breaks off after it, so it fails while the preset is
    // being read, and "d" shows that the loop continues.
    WriteZip(mArchive, {{"a", PresetEntry(MakePreset("Pack  ", "Name "), {})},
                        {"b", PresetEntry(blank, {})},
                        {"c", "22 serialization::archive 10 0 7 0 7 broken"},
                        {"d", PresetEntry(MakePreset("P", "Last"), {})}});
    LogLines log;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists, nullptr, Wide(mTarget)));
    ASSERT_EQ(imported.size(), 2u);
    EXPECT_EQ(imported[0].mId.mPackName, "Pack");
    EXPECT_EQ(imported[0].mId.mName, "Name");
    EXPECT_EQ(imported[1].mId.mName, "Last");
    EXPECT_TRUE(log.HasError(kSource, kImport, "Couldn't import file: c"));
}

TEST_F(PresetImportExport, ImportRefusesWhatIsNotAnArchiveFile)
{
    LogLines log;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    const std::string missing = mFolder.Path() + "/missing.zip";
    EXPECT_FALSE(Import(Wide(mTarget), imported, playlists, nullptr));
    EXPECT_FALSE(Import(Wide(missing), imported, playlists, nullptr));
    // A folder and a missing path give the same message: the test is whether the path is a regular
    // file.
    EXPECT_TRUE(log.HasError(kSource, kImport, "can only import regular files : " + mTarget));
    EXPECT_TRUE(log.HasError(kSource, kImport, "can only import regular files : " + missing));

    // A file that is not a zip imports nothing and succeeds; a broken zip throws.
    WriteBytes(mArchive, "just text");
    EXPECT_TRUE(Import(Wide(mArchive), imported, playlists, nullptr));
    EXPECT_TRUE(imported.empty());
    WriteZip(mArchive, {{"a", "x"}});
    std::string bytes = ReadBytes(mArchive);
    // A zip without a comment ends with a record of 22 bytes whose first 4 are its signature.
    // Counting 18 back from the end reaches offset 4 of that record, the low byte of the disk
    // number.
    bytes[bytes.size() - 18] = 1; // the end record names disk 1
    WriteBytes(mArchive, bytes);
    // Callers need to handle three outcomes: false for a path that is no regular file, true with
    // nothing added for a file that is no zip, and an exception for a damaged one.
    EXPECT_THROW(Import(Wide(mArchive), imported, playlists, nullptr), Norvane::CException);
}

TEST_F(PresetImportExport, FilesThatWouldLandOutsideTheTargetAreRefusedAndLogged)
{
    const std::string outside = mFolder.Path() + "/outside";
    fs::create_directories(outside);
    // The link lies inside the target but leads out of it. A path through it looks harmless as
    // text, so the place it resolves to has to be checked as well.
    fs::create_directory_symlink(outside, mTarget + "/link");

    // A stored path keeps "/" in the archive; one written by another tool may carry "\".
    std::string entry = PresetEntry(MakePreset("Pack", "One"), {{L"../x", "1"},
                                                                {Wide(outside + "/abs"), "2"},
                                                                {L"a/../../y", "3"},
                                                                {L"Samples/aa/../in.wav", "4"},
                                                                {L"Samples/ok.wav", "4"},
                                                                {L"QQ/back.wav", "5"},
                                                                {L"link/through", "6"},
                                                                {L"Samples/redirected", "7"},
                                                                {L"bare", "8"}});
    const size_t at = entry.find("QQ/back.wav");
    // The replacement has the same 11 characters as the original. The archive stores the length in
    // front of a string, so a shorter or longer text would make the entry unreadable. The second
    // replacement keeps its 9 characters for the same reason.
    entry.replace(at, 11, "QQ\\back.wav");
    const size_t dots = entry.find("a/../../y");
    entry.replace(dots, 9, "a\\..\\..\\y");

    WriteZip(mArchive, {{"Brisquel\\User\\Pack\\One", entry}});
    LogLines log;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists,
                       [&](PresetData&, std::vector<FileToImport>& ioFiles) {
                           // Moves one file out of the target after its stored path was read,
                           // which shows that the location is checked on the path the callback
                           // leaves behind.
                           for (FileToImport& file : ioFiles)
                               if (file.mPath == L"Samples/redirected")
                                   file.mPath = Wide(outside + "/redirected");
                       },
                       Wide(mTarget)));
    EXPECT_EQ(imported.size(), 1u); // the preset itself is imported

    EXPECT_THAT(FilesBelow(outside), IsEmpty());
    EXPECT_THAT(FilesBelow(mFolder.Path() + "/out"), ElementsAre("presets.zip"));
    // Seen from the target folder, "../x" and "a/../../y" both point one level up, which is where
    // these two files would have appeared.
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/x"));
    EXPECT_FALSE(fs::exists(mFolder.Path() + "/y"));
    // Two of the nine files arrive. Four are refused for their stored path, two for the place they
    // resolve to and one for having no folder. The file stored with a backslash lands in a real
    // subfolder, so separators are converted before writing.
    EXPECT_THAT(FilesBelow(mTarget), ElementsAre("QQ/back.wav", "Samples/ok.wav"));
    EXPECT_EQ(ReadBytes(mTarget + "/QQ/back.wav"), "5");

    // Any ".." is refused, even one that would stay inside.
    for (const std::string& path : {std::string("../x"), outside + "/abs", std::string("a\\..\\..\\y"),
                                    std::string("Samples/aa/../in.wav")})
        EXPECT_TRUE(log.HasError(kSource, kImport, "Refused additional file with an unsafe path: " + path)) << path;
    // Neither path is refused by its stored text: one goes through the link, the other was set by
    // the callback. Both are caught by comparing the final location with the import folder.
    for (const std::string& path : {std::string("link/through"), outside + "/redirected"})
        EXPECT_TRUE(log.HasError(kSource, kImport,
                                 "Refused additional file outside the import folder " + mTarget + " : " + path))
            << path;
    // A name without any folder part is refused as well, although it would land directly in the
    // target.
    EXPECT_TRUE(log.HasError(kSource, kImport, "Additional file: bare has an empty parent directory"));
}

// A file of the archive that lands where the user already has a file of other contents (one that
// no sample record of the preset placed elsewhere) leaves the user's file as it is; a file of the
// same contents, or a new one, is written.
TEST_F(PresetImportExport, AnArchiveFileNeverReplacesADifferentFileOfTheUser)
{
    fs::create_directories(mTarget + "/User");
    {
        // The unnamed streams close at the end of their statements, so the contents are on disk
        // before the import looks at them.
        std::ofstream(mTarget + "/User/body.wav", std::ios::binary) << "mine";
        std::ofstream(mTarget + "/User/same.wav", std::ios::binary) << "same";
    }
    // One file for each outcome: the name exists with other contents, it exists with the same
    // contents, or it is new.
    WriteZip(mArchive, {{"Brisquel\\User\\Pack\\One",
                         PresetEntry(MakePreset("Pack", "One"),
                                     {{L"User/body.wav", "theirs"}, {L"User/same.wav", "same"}, {L"User/new.wav", "new"}})}});
    LogLines log;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists, [](PresetData&, std::vector<FileToImport>&) {}, Wide(mTarget)));
    EXPECT_EQ(imported.size(), 1u);
    EXPECT_EQ(ReadBytes(mTarget + "/User/body.wav"), "mine");
    EXPECT_EQ(ReadBytes(mTarget + "/User/same.wav"), "same");
    EXPECT_EQ(ReadBytes(mTarget + "/User/new.wav"), "new");
    // The conflict is logged but does not fail the import: the call returned true and the preset
    // was added.
    EXPECT_TRUE(log.HasError(kSource, kImport, "Kept the existing file of other contents: " + mTarget + "/User/body.wav"));
}

TEST_F(PresetImportExport, PresetNamesThatCannotBeFileNamesAreRefused)
{
    PresetData slash = MakePreset("Pack", "a/b");
    PresetData dots = MakePreset("..", "Name");
    PresetData child = MakePreset("Pack", "Multi", 1);
    // The names of the multi itself are fine; the bank of its child contains a backslash. Child
    // ids have to be checked too, not just the preset's own.
    child.mChildIds = {PresetDataId("x\\y", "Slot", "Keys", "")};
    // The first entry carries a file with a valid path. That it must not appear below shows that
    // the names are checked before files are written.
    WriteZip(mArchive, {{"1", PresetEntry(slash, {{L"Samples/one", "1"}})},
                        {"2", PresetEntry(dots, {})},
                        {"3", PresetEntry(child, {})},
                        {"4", PresetEntry(MakePreset("Pack", "Fine"), {})}});
    LogLines log;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists, nullptr, Wide(mTarget)));
    // Refusing three entries does not end the import, and the fourth still arrives.
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0].mId.mName, "Fine");
    EXPECT_THAT(FilesBelow(mTarget), IsEmpty()); // a refused preset writes none of its files
    for (const char* entry : {"1", "2", "3"})
        EXPECT_TRUE(log.HasError(kSource, kImport,
                                 std::string("Refused preset whose name or bank cannot be a file name: ") + entry))
            << entry;
}

TEST_F(PresetImportExport, ImportWithoutTargetWritesBesideTheArchive)
{
    WriteZip(mArchive, {{"a", PresetEntry(MakePreset("Pack", "One"), {{L"Samples/s.wav", "s"}})}});
    std::vector<PresetData> imported;
    SPlaylists playlists;
    // Leaving out the last argument makes the archive's own folder the import folder, so the file
    // lands under "out" and not in the target.
    ASSERT_TRUE(Import(Wide(mArchive), imported, playlists, nullptr));
    EXPECT_EQ(ReadBytes(mFolder.Path() + "/out/Samples/s.wav"), "s");
}

TEST(PresetReadWholeStream, ReadsInChunksAndReportsShortStreams)
{
    // Makes 24593 characters, 17 more than three blocks of 8192, so that reading in blocks of that
    // size ends with a partly filled one.
    const std::string big(3 * 8192 + 17, 'z');
    std::istringstream stream(big);
    EXPECT_EQ(ReadWholeStream(stream), big);
    std::istringstream empty("");
    EXPECT_EQ(ReadWholeStream(empty), "");

    // A stream that claims 100 bytes and holds 10.
    class ShortBuffer : public std::stringbuf
    {
    public:
        ShortBuffer() : std::stringbuf("0123456789") {}

    protected:
        // Seeking to the end reports position 100 without moving the real read position. The flag
        // lets a following query of the current position, which arrives as a seek from "cur", give
        // the same answer. Other seeks clear the flag and reach the real buffer.
        pos_type seekoff(off_type inOffset, std::ios::seekdir inDir, std::ios::openmode inWhich) override
        {
            if (inDir == std::ios::end || (inDir == std::ios::cur && mAtEnd))
            {
                mAtEnd = true;
                return pos_type(100);
            }
            mAtEnd = false;
            return std::stringbuf::seekoff(inOffset, inDir, inWhich);
        }

    private:
        bool mAtEnd = false;
    };
    ShortBuffer buffer;
    std::istream shortStream(&buffer);
    // A plain try block, since the message of the exception is checked along with its type. The
    // failure added after the call catches the case where nothing is thrown and the 10 characters
    // are accepted as complete.
    try
    {
        ReadWholeStream(shortStream);
        ADD_FAILURE() << "no error for a short stream";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Failed to read file.");
    }
}
