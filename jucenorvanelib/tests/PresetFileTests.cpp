/*
 * Exercises preset files on a real disk: building their paths, saving, reading back, correcting
 * stored names and overlaying favourite marks on factory presets. The file tests share a fixture
 * that points the program-data folder at a temporary folder, so what is written can be compared
 * byte by byte with what was there before. A typical test builds a preset in memory, writes it,
 * then checks three things: the returned value, the captured log lines and the folder's contents.
 * The fixture changes an environment variable and a process-wide singleton, so its set-up and
 * tear-down must stay paired.
 */
#include "Preset/PresetData.h"
#include "Preset/PresetFile.h"

#include "PresetTestSupport.h"
#include "Resources.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace Norvane::JuceNorvaneLib;
using PresetTests::FolderEntries;
using PresetTests::LogLines;
using PresetTests::ReadBytes;
using PresetTests::TemporaryFolder;
using PresetTests::WriteBytes;

namespace {

// Joined with a method name, these two give the source and function an error line must carry.
// Renaming or moving a logging method therefore breaks the log checks.
const std::string kSource = "PresetFile.cpp";
const std::string kClass = "Norvane::JuceNorvaneLib::PresetData::";

PresetData MakePreset(const std::string& inPack, const std::string& inName, bool inFactory = false)
{
    PresetData preset;
    preset.mId = PresetDataId(inPack, inName, "Keys", "Designer");
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mSavedWithVersion = "2.5.0.3410";
    preset.mId.mIsFactory = inFactory;
    // One third has no exact short decimal form, so a text archive that writes too few digits
    // would bring back a different float.
    preset.mFloatMap = {{"Gain", 0.5f}, {"Tone", 0.33333334f}};
    // The length is passed because the text has a zero byte inside: 4 letters, a line feed, 4
    // letters, the zero and 4 letters make 14. Built from the literal alone, the string would stop
    // after 9 characters.
    preset.mDataMap = {{"Label", std::string("line\nwith\0zero", 14)}};
    return preset;
}

// The bytes of a preset archive as the writer makes them.
std::string ArchiveBytes(const PresetData& inPreset, TemporaryFolder& ioFolder)
{
    // The scratch file lies at the top of the temporary folder, outside the presets tree, so it
    // does not show up in the bank listings of a test. A second call writes over it.
    const std::string path = ioFolder.Path() + "/archive-bytes";
    EXPECT_TRUE(PresetData::WritePresetFile(path, inPreset));
    return ReadBytes(path);
}

// A presets tree under a temporary program-data folder: <program data>/Norvane/Presets/Brisquel 2.
class PresetFiles : public ::testing::Test
{
protected:
    // The folder of the instrument is created, but neither the user nor the factory folder below
    // it. Tests that save rely on the saving code to create those, and tests of refused saves can
    // demand that the root is still empty.
    void SetUp() override
    {
        ::setenv("NORVANE_PROGRAM_DATA", mFolder.Path().c_str(), 1);
        Norvane::Resources::GetInstance()->ResetForModulePath("");
        mPresets = mFolder.Path() + "/Norvane/Presets";
        mRoot = mPresets + "/Brisquel 2";
        fs::create_directories(mRoot);
    }
    // Both the variable and the singleton outlive the fixture. Without this step a later test in
    // the same process would work with a folder that is about to disappear.
    void TearDown() override
    {
        ::unsetenv("NORVANE_PROGRAM_DATA");
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    // Declared first, so it is destroyed last among the members; the two strings below are paths
    // inside it.
    TemporaryFolder mFolder;
    std::string mPresets;
    std::string mRoot;
};

} // namespace

TEST(PresetFilePath, BuildsRootKindPackName)
{
    struct Case
    {
        std::string mRoot;
        bool mFactory;
        std::string mPack;
        char mSeparator;
        std::string mExpected;
    };
    // Covers the joints between the parts: a root ending in a separator does not get a second one,
    // an empty root gives a relative path without a leading separator, and an empty pack drops out
    // with its separator. The last case shows that a backslash is used at every joint.
    for (const Case& c : {Case{"/p/Brisquel 2", false, "Bank", '/', "/p/Brisquel 2/User/Bank/Grand"},
                          Case{"/p/Brisquel 2/", true, "Bank", '/', "/p/Brisquel 2/Factory/Bank/Grand"},
                          Case{"", false, "Bank", '/', "User/Bank/Grand"},
                          Case{"/p", false, "", '/', "/p/User/Grand"},
                          Case{"brisquel2", true, "Bank", '\\', "brisquel2\\Factory\\Bank\\Grand"}})
    {
        PresetDataId id(c.mPack, "Grand", "Keys", "");
        id.mIsFactory = c.mFactory;
        EXPECT_EQ(id.GetFilePath(c.mRoot, c.mSeparator), c.mExpected);
    }
}

TEST(PresetFilePath, NamesThatCannotBeOnePathComponent)
{
    // The first and last entries need std::string: one is empty, the other has a zero byte as its
    // second character and would shrink to the valid name "a" if built from a plain literal.
    for (const std::string& bad : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                   std::string("/abs"), std::string("a\\b"), std::string("a\0b", 3)})
        EXPECT_FALSE(IsValidPresetPathComponent(bad)) << bad;
    // Three dots are an ordinary file name, unlike one or two. Quotes, ampersands, spaces and a
    // leading dot are accepted too.
    for (const char* good : {"Grand", "...", ".hidden", "Q\"&A", "Grand Piano 2"})
        EXPECT_TRUE(IsValidPresetPathComponent(good)) << good;
}

TEST_F(PresetFiles, SaveIntoAMissingBankCreatesItAndReadsBack)
{
    LogLines log;
    const PresetData preset = MakePreset("New Bank", "Grand");
    ASSERT_TRUE(preset.SaveToFile(mRoot));
    const std::string path = mRoot + "/User/New Bank/Grand";
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(FolderEntries(mRoot + "/User/New Bank"), std::vector<std::string>{"Grand"}); // no temporary left
    EXPECT_EQ(log.Messages("notice"), std::vector<std::string>{"save preset to file : " + path});
    const std::string bytes = ReadBytes(path);
    // The archive begins with a text header of exactly 36 characters. The signature has 22
    // characters, which is the number written before it. Files that are already on disk depend on
    // this prefix.
    EXPECT_EQ(bytes.compare(0, 36, "22 serialization::archive 10 0 7 0 7"), 0);

    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, true, true));
    EXPECT_TRUE(read == preset);
    EXPECT_EQ(read.mDataMap, preset.mDataMap);
    // Stored names and path agree here, so reading with the name check on has nothing to correct
    // and must leave the bytes alone.
    EXPECT_EQ(ReadBytes(path), bytes);

    // Saving again over the file says so, with the path quoted, and still writes; the file keeps
    // its permissions.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Drops the lines of the first save, so that the comparison below sees what the second one
    // logs.
    log.Clear();
    PresetData louder = preset;
    louder.mFloatMap["Gain"] = 0.75f;
    ASSERT_TRUE(louder.SaveToFileFromFullPath(path));
    EXPECT_EQ(log.Messages("info"),
              std::vector<std::string>{"Writing preset to a file that already exists.\"" + path + "\""});
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, true, true));
    EXPECT_FLOAT_EQ(read.mFloatMap.at("Gain"), 0.75f);
    // The mode differs from what a newly created file would usually get. If new content replaces
    // the file through a temporary one, the old mode has to be carried over or group read access
    // could be lost.
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(PresetFiles, QuotedPathsEscapeQuotesAndAmpersands)
{
    const PresetData preset = MakePreset("Q\"&A", "Grand");
    ASSERT_TRUE(preset.SaveToFile(mRoot));
    // Capturing begins after the first save, which has to create the file before the second can
    // report it as existing.
    LogLines log;
    ASSERT_TRUE(preset.SaveToFile(mRoot));
    // An ampersand is the escape character in quoted paths, so it must be doubled itself. The bank
    // Q"&A becomes Q&"&&A: the quote gets an ampersand before it and the ampersand becomes two.
    EXPECT_EQ(log.Messages("info"), std::vector<std::string>{"Writing preset to a file that already exists.\"" +
                                                             mRoot + "/User/Q&\"&&A/Grand\""});
}

TEST_F(PresetFiles, SaveRefusesMissingAndUnsafeNames)
{
    struct Case
    {
        std::string mPack;
        std::string mName;
        std::string mText;
    };
    const std::string missing = "can not save a preset that has no pack nor preset name : ";
    const std::string unsafe = "can not save a preset whose pack or preset name is not a valid file name : ";
    // An empty pack or name gets the first message, even though an empty string is no valid path
    // component either. Names that are present but contain separators, dots alone or a zero byte
    // get the second.
    for (const Case& c : {Case{"", "Grand", missing}, Case{"Bank", "", missing}, Case{"..", "Grand", unsafe},
                          Case{"Bank", "..", unsafe}, Case{"Bank", ".", unsafe}, Case{"../../..", "Grand", unsafe},
                          Case{"Bank", "sub/Grand", unsafe}, Case{"Bank", "..\\Grand", unsafe},
                          Case{"Bank", std::string("Gr\0and", 6), unsafe}})
    {
        SCOPED_TRACE(c.mPack + " / " + c.mName);
        LogLines log;
        const PresetData preset = MakePreset(c.mPack, c.mName);
        EXPECT_FALSE(preset.SaveToFile(mRoot));
        EXPECT_TRUE(log.HasError(kSource, kClass + "SaveToFile", c.mText + preset.mId.ToDebugString()));
        // The refusal has to come before any folder is created, so not even the user folder may
        // appear.
        EXPECT_TRUE(fs::is_empty(mRoot));
        EXPECT_EQ(FolderEntries(mFolder.Path()), std::vector<std::string>{"Norvane"});
    }
    LogLines log;
    // The path given here is complete and names a valid file, yet the save is refused: the names
    // inside the preset count, not those in the path.
    EXPECT_FALSE(MakePreset("Bank", "").SaveToFileFromFullPath(mRoot + "/User/Bank/Grand"));
    EXPECT_TRUE(log.HasError(kSource, kClass + "SaveToFileFromFullPath",
                             missing + MakePreset("Bank", "").mId.ToDebugString()));
    EXPECT_TRUE(fs::is_empty(mRoot));
}

TEST_F(PresetFiles, FailedSaveKeepsThePreviousFile)
{
    const std::string path = mRoot + "/User/Bank/Grand";
    ASSERT_TRUE(MakePreset("Bank", "Grand").SaveToFile(mRoot));
    const std::string before = ReadBytes(path);

    // A new content larger than the process may write: the write of the temporary file fails.
    PresetData larger = MakePreset("Bank", "Grand");
    for (int i = 0; i < 400; ++i)
        larger.mFloatMap["Param" + std::to_string(i)] = 0.001f * i;
    // Makes sure the new content really exceeds the limit used below. It has to run before the
    // limit is lowered, because it writes the whole archive to disk.
    ASSERT_GT(ArchiveBytes(larger, mFolder).size(), 4096u);
    {
        LogLines log;
        // By default this signal ends the process when a write passes the file size limit.
        // Ignored, it lets the write fail with an error code, which is the path under test.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        rlimit small = previous;
        // Lowering the soft limit alone leaves the hard limit as it was, so the process may raise
        // the soft one again afterwards.
        small.rlim_cur = 4096;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = larger.SaveToFile(mRoot);
        // The limit holds for every file the process writes, so it is lifted before the results
        // are checked. That is why the outcome is kept in a variable first.
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(saved);
        EXPECT_TRUE(log.HasError(kSource, kClass + "WritePresetFile",
                                 "Failed to write data to \"" + path + "\" with error : File too large"));
    }
    // New content goes to a temporary file and takes the target's place after a complete write. A
    // failure halfway therefore leaves the old bytes, and the listing proves that the partial file
    // was removed.
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(mRoot + "/User/Bank"), std::vector<std::string>{"Grand"});

    // The target's folder is a file: nothing can be created beside the target.
    WriteBytes(mRoot + "/User/NotAFolder", "plain file");
    {
        LogLines log;
        const std::string blocked = mRoot + "/User/NotAFolder/Grand";
        EXPECT_FALSE(PresetData::WritePresetFile(blocked, MakePreset("NotAFolder", "Grand")));
        // The same obstacle is reported twice: once by the permission check on the target and once
        // by the write itself.
        EXPECT_TRUE(log.HasError(kSource, kClass + "WritePresetFile",
                                 "could not reopen preset for save for error checking permissions: " + blocked));
        EXPECT_TRUE(log.HasError(kSource, kClass + "WritePresetFile",
                                 "Failed to write data to \"" + blocked + "\" with error : Not a directory"));
    }
    EXPECT_EQ(ReadBytes(mRoot + "/User/NotAFolder"), "plain file");

    // The target is a folder: the new content cannot take its place.
    fs::create_directories(mRoot + "/User/Bank/Folder");
    EXPECT_FALSE(PresetData::WritePresetFile(mRoot + "/User/Bank/Folder", MakePreset("Bank", "Folder")));
    EXPECT_TRUE(fs::is_directory(mRoot + "/User/Bank/Folder"));
    // The two entries are the saved preset and the folder, so the temporary file is gone although
    // it could not be moved into place.
    EXPECT_EQ(FolderEntries(mRoot + "/User/Bank").size(), 2u);

    // A bank folder that cannot be created is reported by the file system's exception.
    WriteBytes(mFolder.Path() + "/file", "x");
    // Callers have to expect both kinds of failure: a failed write returns false, while a bank
    // folder that cannot be created throws.
    EXPECT_THROW(MakePreset("Bank", "Grand").SaveToFile(mFolder.Path() + "/file/Brisquel 2"),
                 std::filesystem::filesystem_error);
}

TEST_F(PresetFiles, BrokenFilesAreRefusedWithoutException)
{
    const std::string good = mRoot + "/User/Bank/Grand";
    ASSERT_TRUE(MakePreset("Bank", "Grand").SaveToFile(mRoot));
    const std::string bytes = ReadBytes(good);
    struct Case
    {
        const char* mWhat;
        std::string mContent;
    };
    // The 29 characters of the second case end just after the library number 10 and its space. The
    // altered signature keeps its length of 22, so the text itself must be compared, and the last
    // case is refused for its library number 11, one above what the writer puts out.
    for (const Case& c : {Case{"truncated", bytes.substr(0, bytes.size() / 2)},
                          Case{"cut after the header", bytes.substr(0, 29)}, Case{"empty", ""},
                          Case{"text", "Hello, this is not a preset\n"},
                          Case{"other signature", "22 serialization::archivX 10 0 7 0 7"},
                          Case{"newer library", "22 serialization::archive 11 0 7 0 7"}})
    {
        SCOPED_TRACE(c.mWhat);
        const std::string path = mRoot + "/User/Bank/Broken";
        WriteBytes(path, c.mContent);
        LogLines log;
        PresetData read;
        // Starts as true so that a call that throws before assigning cannot look like a proper
        // refusal.
        bool result = true;
        EXPECT_NO_THROW(result = PresetData::ReadPresetFile(path, read, true, true));
        EXPECT_FALSE(result);
        EXPECT_TRUE(log.HasError(kSource, kClass + "ReadPresetFile", "Invalid preset : could not read data " + path));
        EXPECT_EQ(ReadBytes(path), c.mContent);
        PresetDataId id;
        // The reader that fetches just the id must refuse the same contents.
        EXPECT_FALSE(ReadPresetDataIdFromFile(path, id));
    }

    LogLines log;
    PresetData read;
    const std::string missing = mRoot + "/User/Bank/Missing";
    EXPECT_FALSE(PresetData::ReadPresetFile(missing, read, true, true));
    // A missing file has a message of its own, distinct from the one for unreadable contents.
    EXPECT_TRUE(log.HasError(kSource, kClass + "ReadPresetFile", "Could not read preset. File not found: " + missing));
    PresetDataId id;
    EXPECT_FALSE(ReadPresetDataIdFromFile(missing, id));
}

TEST_F(PresetFiles, ReadCorrectsTheNameInMemoryOnly)
{
    // A file renamed by hand: its stored name and bank are not its file's.
    const std::string path = mRoot + "/User/Renamed Bank/Renamed";
    PresetData stored = MakePreset("Old Bank", "Old Name");
    ASSERT_TRUE(PresetData::WritePresetFile(path, stored));
    const std::string bytes = ReadBytes(path);

    PresetData checked;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, checked, true, true));
    EXPECT_EQ(checked.mId.mName, "Renamed");
    EXPECT_EQ(checked.mId.mPackName, "Renamed Bank");
    PresetDataId id;
    // This function has no switch for the check: it corrects name and bank from the path each time
    // it is used here.
    ASSERT_TRUE(ReadPresetDataIdFromFile(path, id));
    EXPECT_EQ(id.mName, "Renamed");
    EXPECT_EQ(id.mPackName, "Renamed Bank");
    EXPECT_EQ(ReadBytes(path), bytes);

    // With the third argument false the stored names come through, which also proves that the
    // corrected read above did not write them back.
    PresetData unchecked;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, unchecked, false, true));
    EXPECT_EQ(unchecked.mId.mName, "Old Name");
    EXPECT_EQ(unchecked.mId.mPackName, "Old Bank");
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(PresetFiles, CheckRewritesUserPresetsButNeverFactoryOnes)
{
    const std::string userPath = mRoot + "/User/Bank/Renamed";
    ASSERT_TRUE(PresetData::WritePresetFile(userPath, MakePreset("Bank", "Old Name")));
    // The id is passed apart from the file and still holds the old name. The call has to correct
    // both: this object and the copy on disk.
    PresetDataId userId = MakePreset("Bank", "Old Name").mId;
    PresetData::CheckPresetDataAgainstFileSystem(userPath, userId);
    EXPECT_EQ(userId.mName, "Renamed");
    PresetData reread;
    // Read with the name check off, since a checking read would take the name from the path and
    // hide a file that was not rewritten.
    ASSERT_TRUE(PresetData::ReadPresetFile(userPath, reread, false, false));
    EXPECT_EQ(reread.mId.mName, "Renamed");
    EXPECT_EQ(reread.mId.mPackName, "Bank");
    EXPECT_EQ(FolderEntries(mRoot + "/User/Bank"), std::vector<std::string>{"Renamed"});

    const std::string factoryPath = mRoot + "/Factory/Bank/Renamed";
    ASSERT_TRUE(PresetData::WritePresetFile(factoryPath, MakePreset("Bank", "Old Name", true)));
    const std::string factoryBytes = ReadBytes(factoryPath);
    PresetDataId factoryId = MakePreset("Bank", "Old Name", true).mId;
    PresetData::CheckPresetDataAgainstFileSystem(factoryPath, factoryId);
    EXPECT_EQ(factoryId.mName, "Renamed");
    // For a factory preset the id in memory is corrected just the same, but the file must stay
    // identical to the byte.
    EXPECT_EQ(ReadBytes(factoryPath), factoryBytes);

    EXPECT_ANY_THROW(PresetData::CheckPresetDataAgainstFileSystem(mRoot + "/User/Bank/Missing", userId));
}

TEST_F(PresetFiles, FactorySidecarOverridesTheStoredFavourite)
{
    const std::string path = mRoot + "/Factory/Bank/Grand";
    PresetData factory = MakePreset("Bank", "Grand", true);
    // Stored as a favourite on purpose: a sidecar that says otherwise then shows up as a change
    // from true to false.
    factory.mId.mIsFavorite = true;
    ASSERT_TRUE(PresetData::WritePresetFile(path, factory));
    const std::string bytes = ReadBytes(path);

    // No sidecar: the file's own mark stays.
    PresetData read;
    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, true, true));
    EXPECT_TRUE(read.mId.mIsFavorite);
    PresetDataId id;
    EXPECT_FALSE(ReadFactoryPresetInfoFile(path, id));

    // The browser un-marks it: the sidecar is created with its folders, the preset file is untouched.
    PresetDataId unmarked = factory.mId;
    unmarked.mIsFavorite = false;
    ASSERT_TRUE(WriteFactoryPresetInfoFile(path, unmarked));
    // The sidecar path mirrors the preset's own path below a separate edit folder: instrument,
    // kind, bank and name are kept, and ".info" is added.
    const std::string sidecar = mPresets + "/FactoryEdit/Brisquel 2/Factory/Bank/Grand.info";
    ASSERT_TRUE(fs::is_regular_file(sidecar));
    // The last number is the favourite mark, 0 here for a preset that was just un-marked.
    EXPECT_EQ(ReadBytes(sidecar), "22 serialization::archive 10 0 7 0\n");
    EXPECT_EQ(FolderEntries(mPresets + "/FactoryEdit/Brisquel 2/Factory/Bank"), std::vector<std::string>{"Grand.info"});
    EXPECT_EQ(ReadBytes(path), bytes);

    ASSERT_TRUE(PresetData::ReadPresetFile(path, read, true, true));
    EXPECT_FALSE(read.mId.mIsFavorite);
    ASSERT_TRUE(ReadPresetDataIdFromFile(path, id));
    EXPECT_FALSE(id.mIsFavorite);

    // Marked again through the sidecar, over a file that stores no favourite.
    PresetData plain = MakePreset("Bank", "Plain", true);
    ASSERT_TRUE(PresetData::WritePresetFile(mRoot + "/Factory/Bank/Plain", plain));
    plain.mId.mIsFavorite = true;
    ASSERT_TRUE(WriteFactoryPresetInfoFile(mRoot + "/Factory/Bank/Plain", plain.mId));
    ASSERT_TRUE(ReadPresetDataIdFromFile(mRoot + "/Factory/Bank/Plain", id));
    EXPECT_TRUE(id.mIsFavorite);

    // User presets take no sidecar into account.
    const std::string userPath = mRoot + "/User/Bank/Grand";
    ASSERT_TRUE(PresetData::WritePresetFile(userPath, MakePreset("Bank", "Grand")));
    // Placed where a sidecar would lie if user presets had them, with the mark set to 1, so that
    // reading it would turn the preset into a favourite.
    WriteBytes(mPresets + "/FactoryEdit/Brisquel 2/User/Bank/Grand.info", "22 serialization::archive 10 0 7 1\n");
    ASSERT_TRUE(PresetData::ReadPresetFile(userPath, read, true, true));
    EXPECT_FALSE(read.mId.mIsFavorite);

    // A path too short to name instrument, kind and bank has no sidecar.
    EXPECT_FALSE(WriteFactoryPresetInfoFile("Bank/Grand", unmarked));
    // Here ".." stands where the bank belongs. It is refused rather than resolved, as that would
    // lead out of the factory folder.
    EXPECT_FALSE(WriteFactoryPresetInfoFile(mRoot + "/Factory/../Grand", unmarked));
}

// Without the shared folder the presets go to "preset" of the instrument's user folder: the place
// beside the resources folder would lie in the read-only bundle.
TEST_F(PresetFiles, PresetsFolderFallsBackToTheUserFolderNeverTheBundle)
{
    LogLines log;
    EXPECT_EQ(GetPresetsFolder(), mPresets);
    EXPECT_EQ(log.Messages("info"), std::vector<std::string>{"[CONF] Presets located on " + mPresets});

    // Removes the first choice, because the fallback is used when the shared folder does not
    // exist.
    fs::remove_all(mPresets);
    const std::string contents = mFolder.Path() + "/Brisquel 2.vst3/Contents";
    fs::create_directories(contents + "/Resources");
    // The module path supplies the product name for the user folder, and the resources folder set
    // next makes the bundle a possible but unwanted location.
    Norvane::Resources::GetInstance()->ResetForModulePath(contents + "/x86_64-linux/Brisquel 2.so");
    Norvane::Resources::GetInstance()->SetResourcesFolder(contents + "/Resources");
    const std::string userPresets = mFolder.Path() + "/Norvane/Brisquel 2/preset";
    EXPECT_EQ(GetPresetsFolder(), userPresets);
    EXPECT_TRUE(fs::is_directory(userPresets));
    EXPECT_FALSE(fs::exists(contents + "/preset"));
    // Asking for the folder must not bring the shared one back while the user folder is available.
    EXPECT_FALSE(fs::exists(mPresets));

    // Without a user folder (no product known) the shared folder is created rather than one at the root.
    Norvane::Resources::GetInstance()->ResetForModulePath("");
    EXPECT_EQ(GetPresetsFolder(), mPresets);
    EXPECT_TRUE(fs::is_directory(mPresets));
}
