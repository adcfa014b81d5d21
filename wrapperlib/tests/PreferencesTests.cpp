/*
 * Checks how Preferences keeps named values in memory, writes them to an XML file and reads them
 * back. Most tests fill an object, save it, and load the file into a second object or compare its
 * text. The later ones turn to failures, which must leave the earlier file and the folder as they
 * were, and to several objects or processes saving into one file, where a save merges its own
 * changes with what the others wrote. The fixture creates the "tmp" folder itself, because saving
 * does not.
 */
#include "Params/Preferences.h"

#include "ChildTestRun.h"
#include "ParamsTestLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Norvane::WrapperLib;
namespace fs = std::filesystem;

namespace {

// An instrument folder with its "resources" and "tmp" folders in a fresh temporary place.
class PreferencesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Process id and test name keep parallel runs apart. A child started by the two-process
        // test thus gets another root than its parent.
        mRoot = fs::temp_directory_path() /
                ("prefs_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(mRoot);
        fs::create_directories(mRoot / "Instrument" / "resources");
        fs::create_directories(mRoot / "Instrument" / "tmp");
        // The object is given the "resources" folder, but its file lies in "tmp" beside it, so
        // both folders are created first.
        mPrefs.SetFolder((mRoot / "Instrument" / "resources").string());
    }
    void TearDown() override { fs::remove_all(mRoot); }

    std::string FilePath() const { return (mRoot / "Instrument" / "tmp" / "plugin.pref.xml").string(); }

    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next call reads it. Binary mode keeps the bytes unchanged.
    void WriteFile(const std::string& inText) const { std::ofstream(FilePath(), std::ios::binary) << inText; }

    std::string ReadFile() const
    {
        std::ifstream file(FilePath(), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Files other than the preferences file in its folder (left-over temporary files).
    std::vector<std::string> OtherFiles() const
    {
        std::vector<std::string> names;
        // The lock file may remain after a save and is not counted as a left-over.
        for (const auto& entry : fs::directory_iterator(mRoot / "Instrument" / "tmp"))
            if (entry.path().filename() != "plugin.pref.xml" && entry.path().filename() != "store.lock")
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path mRoot;
    Preferences mPrefs;
};

ino_t InodeOf(const std::string& inPath)
{
    // Answers 0 when the file cannot be examined.
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0 ? status.st_ino : 0;
}

std::vector<uint8_t> Bytes(const std::string& inText)
{
    return std::vector<uint8_t>(inText.begin(), inText.end());
}

} // namespace

TEST_F(PreferencesTest, TheFileLiesInTmpBesideTheResourcesFolder)
{
    EXPECT_EQ(mPrefs.mFilePath, FilePath());
    Preferences other;
    // A trailing slash must not shift the result: "tmp" still replaces "resources", not something
    // below it.
    other.SetFolder("/a/b/resources/");
    EXPECT_EQ(other.mFilePath, "/a/b/tmp/plugin.pref.xml");
}

TEST_F(PreferencesTest, SetKeepsOneEntryPerName)
{
    mPrefs.SetParamValue("a", 0.1f);
    mPrefs.SetParamValue("b", 0.2f);
    mPrefs.SetParamValue("a", 0.3f);
    // Setting "a" again changes its value where it lies, so it stays ahead of "b".
    EXPECT_EQ(mPrefs.mParamValues, (std::vector<std::pair<std::string, float>>{{"a", 0.3f}, {"b", 0.2f}}));

    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {0, 9};
    mPrefs.SetDataValue("d", first, sizeof first);
    // A null pointer with size 0 is a valid value: it creates an entry without bytes.
    mPrefs.SetDataValue("e", nullptr, 0);
    mPrefs.SetDataValue("d", second, sizeof second);
    ASSERT_EQ(mPrefs.mDataValues.size(), 2u);
    EXPECT_EQ(mPrefs.mDataValues[0].first, "d");
    // The shorter second value replaces the first completely; no third byte of the old one is
    // left.
    EXPECT_EQ(mPrefs.mDataValues[0].second, (std::vector<uint8_t>{0, 9}));
    EXPECT_TRUE(mPrefs.mDataValues[1].second.empty());
}

TEST_F(PreferencesTest, WriteThenReadGivesIdenticalListsAndMaps)
{
    // The lists are filled directly because SetParamValue would merge the two "Volume" entries,
    // and saving has to preserve duplicates and their order. The numbers survive a text form with
    // six decimals exactly.
    mPrefs.mParamValues = {{"Volume", 0.5f}, {"Tone", 0.125f}, {"Volume", 1.0f}, {"Neg", -2.25f}};
    mPrefs.mGuiValues = {{"Zoom", 1.5f}, {"Alpha", 0.0f}};
    // Quotes, angle brackets and an ampersand need escaping in an attribute, and the two bytes
    // after "caf" are one UTF-8 character.
    mPrefs.mGuiStrings = {{"Skin", "dark \"blue\" <&> caf\xC3\xA9"}, {"Empty", ""}};
    // The lengths of 3, 1 and 2 bytes cover the three endings of base64: no padding, two signs and
    // one sign. The empty value and the zero byte show that length is not taken from a terminator.
    mPrefs.mDataValues = {
        {"Blob3", Bytes(std::string("\x00\x01\xFF", 3))},
        {"Blob1", Bytes("A")},
        {"Blob2", Bytes("AB")},
        {"Empty", {}},
        {"Blob3", Bytes("again")},
    };
    ASSERT_TRUE(mPrefs.Save());

    Preferences loaded;
    loaded.SetFolder((mRoot / "Instrument" / "resources").string());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.mParamValues, mPrefs.mParamValues);
    EXPECT_EQ(loaded.mGuiValues, mPrefs.mGuiValues);
    EXPECT_EQ(loaded.mGuiStrings, mPrefs.mGuiStrings);
    EXPECT_EQ(loaded.mDataValues, mPrefs.mDataValues);
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(PreferencesTest, TheFileIsWrittenOnlyWhenItsContentChanges)
{
    // Each write replaces the file by a new one: an unchanged inode means no write.
    const auto inode = [this] { return fs::exists(FilePath()) ? InodeOf(FilePath()) : 0; };
    mPrefs.SetParamValue("Volume", 0.5f);
    ASSERT_TRUE(mPrefs.Save());
    const auto first = inode();
    ASSERT_TRUE(mPrefs.Save());
    EXPECT_EQ(inode(), first) << "the same content was written again";

    mPrefs.SetParamValue("Volume", 0.25f);
    ASSERT_TRUE(mPrefs.Save());
    const auto changed = inode();
    EXPECT_NE(changed, first);
    Preferences loaded;
    loaded.SetFolder((mRoot / "Instrument" / "resources").string());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.mParamValues, mPrefs.mParamValues);

    // A file changed by someone else is written again, even when this object's content did not change.
    WriteFile("<rootnode/>");
    ASSERT_TRUE(mPrefs.Save());
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.mParamValues, mPrefs.mParamValues);
    EXPECT_TRUE(OtherFiles().empty());
}

TEST_F(PreferencesTest, TheFileTextFollowsTheWriterOrder)
{
    // The groups come out in a fixed order: number parameters, gui numbers, gui strings, data
    // parameters. Lists keep their own order, while the maps are sorted by key, so "g" is written
    // before "z".
    mPrefs.mParamValues = {{"p", 0.1f}, {"tiny", 0.0000001f}};
    mPrefs.mDataValues = {{"d", Bytes("hello")}};
    mPrefs.mGuiStrings = {{"s", "x"}};
    mPrefs.mGuiValues = {{"z", 2.0f}, {"g", -1.5f}};
    ASSERT_TRUE(mPrefs.Save());
    EXPECT_EQ(ReadFile(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<rootnode>\n"
                          "\t<param name=\"p\" value=\"0.100000\"/>\n"
                          "\t<param name=\"tiny\" value=\"0.000000\"/>\n"
                          "\t<gui name=\"g\" value=\"-1.500000\"/>\n"
                          "\t<gui name=\"z\" value=\"2.000000\"/>\n"
                          "\t<guiStr name=\"s\" value=\"x\"/>\n"
                          "\t<param name=\"d\" data=\"aGVsbG8=\"/>\n"
                          "</rootnode>\n\n");
    ASSERT_TRUE(mPrefs.Load());
    // Six decimals cannot hold 0.0000001: it is written as 0.000000 and comes back as zero.
    EXPECT_EQ(mPrefs.mParamValues[1].second, 0.0f);
}

TEST_F(PreferencesTest, ReadingAcceptsAnyOrderAndKeepsDuplicatesInTheLists)
{
    // Number texts are read leniently: "  12.5abc" gives 12.5 and "abc" gives 0. Of the repeated
    // gui names the last one wins, because they go into maps, and an element with a data attribute
    // joins the data list whatever its tag.
    WriteFile("<?xml version=\"1.0\"?><rootnode>"
              "<gui name=\"g\" value=\"1\"/>"
              "<param name=\"a\" value=\"  12.5abc\"/>"
              "<guiStr name=\"s\" value=\"first\"/>"
              "<param name=\"a\" value=\"abc\"/>"
              "<gui name=\"g\" value=\"2\"/>"
              "<gui name=\"asData\" data=\"AAE=\"/>"
              "<guiStr name=\"s\" value=\"second\"/>"
              "<foo name=\"ignored\" value=\"1\"/>"
              "</rootnode>");
    ASSERT_TRUE(mPrefs.Load());
    EXPECT_EQ(mPrefs.mParamValues, (std::vector<std::pair<std::string, float>>{{"a", 12.5f}, {"a", 0.0f}}));
    EXPECT_EQ(mPrefs.mGuiValues, (std::map<std::string, float>{{"g", 2.0f}}));
    EXPECT_EQ(mPrefs.mGuiStrings, (std::map<std::string, std::string>{{"s", "second"}}));
    ASSERT_EQ(mPrefs.mDataValues.size(), 1u);
    EXPECT_EQ(mPrefs.mDataValues[0].second, (std::vector<uint8_t>{0, 1}));

    // Written back, the data entry becomes a "param" element.
    ASSERT_TRUE(mPrefs.Save());
    EXPECT_THAT(ReadFile(), testing::HasSubstr("<param name=\"asData\" data=\"AAE=\"/>"));
}

TEST_F(PreferencesTest, LoadStartsFromNothing)
{
    // Both a list and a map hold an old entry, so a load that only added to them would be noticed.
    mPrefs.SetParamValue("stale", 1.0f);
    mPrefs.mGuiStrings["stale"] = "x";
    WriteFile("<rootnode></rootnode>");
    EXPECT_TRUE(mPrefs.Load());
    EXPECT_TRUE(mPrefs.mParamValues.empty());
    EXPECT_TRUE(mPrefs.mGuiStrings.empty());
}

TEST_F(PreferencesTest, UnreadableFilesAreReported)
{
    struct Case
    {
        const char* mContent; // null: no file
        const char* mMessage;
    };
    // A missing, empty or blank file and a wrong root element are all reported as an opening
    // error; only a document that breaks off inside an element gives the parser's message.
    const std::vector<Case> cases = {
        {nullptr, "opening"},
        {"", "opening"},
        {"\n\n", "opening"},
        {"<other/>", "opening"},
        {"<rootnode><param", "parse"},
    };
    for (const Case& c : cases)
    {
        // Removes the file of the case before, so that a case without content really meets no
        // file.
        fs::remove(FilePath());
        if (c.mContent)
            WriteFile(c.mContent);
        ScopedLogCapture log;
        EXPECT_FALSE(mPrefs.Load()) << (c.mContent ? c.mContent : "(none)");
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mCategory, "gui");
        EXPECT_EQ(entries[0].mLevel, "error");
        // The opening message is matched by a pattern because it contains a source line number.
        // The parse message ends in the parser's own words, so only its start is compared.
        if (std::string(c.mMessage) == "opening")
            EXPECT_THAT(entries[0].mMessage,
                        testing::MatchesRegex("Preferences\\.cpp:[0-9]+ \\[ Norvane::WrapperLib::Preferences::Load \\]  "
                                              "Error on opening preferences XML file : " +
                                              FilePath()));
        else
            EXPECT_THAT(entries[0].mMessage,
                        testing::StartsWith("[XML] Error on parse preferences file " + FilePath() + " : Failed to parse file: "));
    }
}

TEST_F(PreferencesTest, AMissingAttributeStopsTheLoadKeepingWhatWasRead)
{
    // An unknown element needs its attributes too: "foo" without a value stops the load, although
    // a complete "foo" is skipped silently.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<param value=\"1\"/>", "name"},
        {"<foo name=\"x\"/>", "value"},
        {"<param name=\"x\"/>", "value"},
    };
    for (const auto& [bad, attribute] : cases)
    {
        WriteFile("<rootnode><param name=\"before\" value=\"0.5\"/>" + bad + "<param name=\"after\" value=\"1\"/></rootnode>");
        ScopedLogCapture log;
        EXPECT_FALSE(mPrefs.Load()) << bad;
        // Reading goes in file order and is not undone on failure: "before" stays in the list and
        // "after" is never reached.
        EXPECT_EQ(mPrefs.mParamValues, (std::vector<std::pair<std::string, float>>{{"before", 0.5f}})) << bad;
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].mCategory, "gui");
        EXPECT_THAT(entries[0].mMessage,
                    testing::StartsWith("[XML] Error on parse preferences file " + FilePath() + " : Attribute (" +
                                        attribute + ") required not defined"));
    }
}

TEST_F(PreferencesTest, ABadDataValueIsDroppedAndLoadingGoesOn)
{
    // Each text breaks a rule of base64: a length that is no multiple of four ("QUJ", "QUJD="),
    // padding before the end ("QU=D", "QQ==QUJD", "QUJ=Q==="), a character outside the alphabet
    // ("Q!=="), or padding alone ("====").
    const std::vector<std::string> badValues = {"QUJ", "QU=D", "QUJD=", "QQ==QUJD", "Q!==", "QUJ=Q===", "===="};
    for (const std::string& bad : badValues)
    {
        WriteFile("<rootnode><param name=\"good\" data=\"QUJD\"/><param name=\"bad\" data=\"" + bad +
                  "\"/><param name=\"after\" value=\"1\"/></rootnode>");
        ScopedLogCapture log;
        // Unlike a missing attribute, a bad data value does not fail the load. The entry is left
        // out entirely, not kept empty, and the element after it is still read.
        EXPECT_TRUE(mPrefs.Load()) << bad;
        ASSERT_EQ(mPrefs.mDataValues.size(), 1u) << bad;
        EXPECT_EQ(mPrefs.mDataValues[0].first, "good");
        EXPECT_EQ(mPrefs.mDataValues[0].second, Bytes("ABC"));
        EXPECT_EQ(mPrefs.mParamValues.size(), 1u);
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u) << bad;
        EXPECT_EQ(entries[0].mCategory, "Preferences");
        EXPECT_EQ(entries[0].mLevel, "error");
        EXPECT_THAT(entries[0].mMessage,
                    testing::MatchesRegex("Preferences\\.cpp:[0-9]+ \\[ Norvane::WrapperLib::Preferences::Load \\]  "
                                          "Error while reading preference \\(bad data for data pref bad\\)"));
    }
}

namespace {

// Expects the failure line to be the only entry, so the capture must be opened after earlier saves
// or loads that might log something.
void ExpectSaveFailureLine(const ScopedLogCapture& inLog, const std::string& inPath)
{
    const auto entries = inLog.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mCategory, "gui");
    EXPECT_EQ(entries[0].mLevel, "error");
    EXPECT_THAT(entries[0].mMessage,
                testing::MatchesRegex("Preferences\\.cpp:[0-9]+ \\[ Norvane::WrapperLib::Preferences::Save \\]  "
                                      "Failed to save preferences on file " +
                                      inPath));
}

} // namespace

TEST_F(PreferencesTest, SavingWithoutTheTmpFolderFailsAndWritesNothing)
{
    fs::remove_all(mRoot / "Instrument" / "tmp");
    mPrefs.SetParamValue("a", 1.0f);
    ScopedLogCapture log;
    EXPECT_FALSE(mPrefs.Save());
    ExpectSaveFailureLine(log, FilePath());
    // The missing folder is not created on the way to the failure.
    EXPECT_FALSE(fs::exists(mRoot / "Instrument" / "tmp"));
}

TEST_F(PreferencesTest, AFailedWriteLeavesThePreviousFileIntact)
{
    mPrefs.SetParamValue("kept", 0.25f);
    ASSERT_TRUE(mPrefs.Save());
    const std::string previous = ReadFile();

    // Larger content than the process may write into a file: the write itself fails.
    for (int i = 0; i < 200; ++i)
        mPrefs.SetParamValue("value" + std::to_string(i), 0.5f);
    struct rlimit saved{};
    // Only the soft limit is lowered below; the hard limit stays, which is what allows the process
    // to raise the soft one again.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write exceeds the limit. Ignored, it lets the
    // write return an error that Save can report.
    auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The limit equals the size of the existing file, so the 201 values now in memory cannot fit.
    small.rlim_cur = static_cast<rlim_t>(previous.size());
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    bool saved_ok = true;
    {
        ScopedLogCapture log;
        saved_ok = mPrefs.Save();
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The limit is lifted before this check, so that the test's own output is not subject to
        // it.
        ExpectSaveFailureLine(log, FilePath());
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(), previous);
    // The half-written temporary file must be gone as well, not just kept away from the real one.
    EXPECT_TRUE(OtherFiles().empty());
    Preferences reread;
    reread.mFilePath = FilePath();
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.mParamValues, (std::vector<std::pair<std::string, float>>{{"kept", 0.25f}}));
}

TEST_F(PreferencesTest, AReadOnlyFileIsNotReplaced)
{
    // The super-user may write to a read-only file, so the refusal could not be seen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    mPrefs.SetParamValue("kept", 0.25f);
    ASSERT_TRUE(mPrefs.Save());
    const std::string previous = ReadFile();
    // A save puts a new file in place of the old one, which the rights of the folder alone would
    // permit. The refusal must therefore come from looking at the file's own permissions.
    fs::permissions(FilePath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    mPrefs.SetParamValue("kept", 0.75f);
    ScopedLogCapture log;
    EXPECT_FALSE(mPrefs.Save());
    ExpectSaveFailureLine(log, FilePath());
    EXPECT_EQ(ReadFile(), previous);
}

TEST_F(PreferencesTest, SavingWithoutAPathFails)
{
    Preferences noPath;
    noPath.SetParamValue("a", 1.0f);
    EXPECT_FALSE(noPath.Save());
}

// A preferences object whose path is not absolute (never set, or left over from a bad folder)
// writes nothing into the process's working folder.
TEST_F(PreferencesTest, ARelativePathIsRefusedAndNothingLandsInTheWorkingFolder)
{
    // The working folder belongs to the whole process, so it is remembered here and restored
    // before the checks and before TearDown deletes the folder beneath it.
    const fs::path previous = fs::current_path();
    const fs::path working = mRoot / "working";
    fs::create_directories(working / "tmp");
    fs::current_path(working);
    mPrefs.SetParamValue("a", 1.0f);
    // The second path would be writable, since a "tmp" folder exists in the working folder; it has
    // to be refused for being relative.
    for (const std::string path : {"plugin.pref.xml", "tmp/plugin.pref.xml", ""})
    {
        mPrefs.mFilePath = path;
        ScopedLogCapture log;
        EXPECT_FALSE(mPrefs.Save()) << path;
        ExpectSaveFailureLine(log, path);
    }
    fs::current_path(previous);
    EXPECT_TRUE(fs::is_empty(working / "tmp"));
    // The one entry is the "tmp" folder made above; a file or folder added by a save would raise
    // the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(working), fs::directory_iterator()), 1);
}

// Environment variable that tells a process it is the child; its value holds the key prefix and
// the folder.
constexpr const char* kSaverVariable = "NORVANE_PREFERENCES_SAVER";

// Two instances on one user folder, each saving its own keys round after round (as every edit
// saves): every key of both is in the file at the end.
TEST_F(PreferencesTest, TwoProcessesSavingTheirOwnKeysLoseNone)
{
    constexpr int kRounds = 150;
    // The child saves in the parent's folder, given with its part ("b|folder").
    const char* role = std::getenv(kSaverVariable);
    const std::string part = role ? role : "";
    // The child's own SetUp made a different folder, so it takes the parent's from the text after
    // the bar: "b|/x/resources" gives prefix "b" and folder "/x/resources".
    const std::string resources =
        role ? part.substr(part.find('|') + 1) : (mRoot / "Instrument" / "resources").string();
    const auto saveRounds = [&resources](const std::string& inPrefix) {
        Preferences preferences;
        preferences.SetFolder(resources);
        // The result is not checked, because in the first round there may be no file yet.
        preferences.Load();
        bool saved = true;
        for (int round = 0; round < kRounds; ++round)
        {
            const std::string key = inPrefix + std::to_string(round);
            preferences.mGuiValues[key] = static_cast<float>(round);
            preferences.mGuiStrings[key] = key;
            preferences.SetParamValue(key, 0.5f);
            preferences.SetDataValue(key, key.data(), key.size());
            // Save stands first in the condition, so that after one failure the later rounds still
            // save; the other way round they would be skipped.
            saved = preferences.Save() && saved;
        }
        return saved;
    };
    // Both processes derive this path from the shared folder, so the child's signal appears where
    // the parent looks.
    const std::string ready = resources + "/../child.ready";
    if (role)
    {
        // After the signal the child leaves through _exit, so it runs no teardown and reports its
        // result only as its exit status.
        testsupport::SignalReady(ready);
        ::_exit(saveRounds(part.substr(0, part.find('|'))) ? 0 : 1);
    }
    const pid_t child = testsupport::RunCurrentTestInChild(kSaverVariable, "b|" + resources);
    ASSERT_GT(child, 0);
    // Waiting for the child lets both loops run at the same time; otherwise the parent might
    // finish before the child began and nothing would collide.
    EXPECT_TRUE(testsupport::WaitUntilReady(ready));
    const bool parentSaved = saveRounds("a");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentSaved);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    Preferences reader;
    reader.SetFolder(resources);
    ASSERT_TRUE(reader.Load());
    // The lists can hold a name several times, so entries are counted: a merge that doubled a key
    // is as wrong as one that lost it.
    const auto listed = [](const auto& inList, const std::string& inKey) {
        return std::count_if(inList.begin(), inList.end(), [&inKey](const auto& inEntry) { return inEntry.first == inKey; });
    };
    std::vector<std::string> lost;
    for (const char* prefix : {"a", "b"})
        for (int round = 0; round < kRounds; ++round)
        {
            // All 300 keys, 150 for each prefix, must be found in each of the four containers.
            const std::string key = prefix + std::to_string(round);
            if (reader.mGuiValues.count(key) != 1 || reader.mGuiStrings.count(key) != 1 ||
                listed(reader.mParamValues, key) != 1 || listed(reader.mDataValues, key) != 1)
                lost.push_back(key);
        }
    EXPECT_THAT(lost, testing::IsEmpty());
}

// A key this instance removed stays removed; a key the other instance changed or added keeps its
// value unless this one changed it too. Entries of a list are changed where they lie.
TEST_F(PreferencesTest, ASaveMergesByKeyWithWhatAnotherInstanceWrote)
{
    // The first save makes these values the common starting point from which both objects then
    // differ.
    mPrefs.mGuiValues = {{"mine", 1.0f}, {"theirs", 1.0f}, {"removed", 1.0f}, {"gone", 1.0f}};
    mPrefs.mParamValues = {{"p", 1.0f}, {"q", 1.0f}};
    ASSERT_TRUE(mPrefs.Save());

    Preferences other;
    other.SetFolder((mRoot / "Instrument" / "resources").string());
    ASSERT_TRUE(other.Load());
    // "mine" is changed by both objects and "theirs" only by the other; "added" is new, and "gone"
    // is deleted only there. The merge must treat each of them differently.
    other.mGuiValues["theirs"] = 2.0f;
    other.mGuiValues["mine"] = 2.0f;
    other.mGuiValues["added"] = 2.0f;
    other.mGuiValues.erase("gone");
    other.SetParamValue("q", 2.0f);
    ASSERT_TRUE(other.Save());

    mPrefs.mGuiValues["mine"] = 3.0f;
    mPrefs.mGuiValues.erase("removed");
    // The address is compared after the save: the merge must write the new "q" into the existing
    // list without moving its entries.
    const auto* firstParam = &mPrefs.mParamValues.front();
    ASSERT_TRUE(mPrefs.Save());
    // The later saver wins where both changed a key, so "mine" is 3. "removed" does not return
    // from the file, and "gone" is not written again by the object that still held it.
    const std::map<std::string, float> expected{{"mine", 3.0f}, {"theirs", 2.0f}, {"added", 2.0f}};
    const std::vector<std::pair<std::string, float>> expectedParams{{"p", 1.0f}, {"q", 2.0f}};
    EXPECT_EQ(mPrefs.mGuiValues, expected);
    EXPECT_EQ(mPrefs.mParamValues, expectedParams);
    EXPECT_EQ(&mPrefs.mParamValues.front(), firstParam);
    Preferences reader;
    reader.SetFolder((mRoot / "Instrument" / "resources").string());
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.mGuiValues, expected);
    EXPECT_EQ(reader.mParamValues, expectedParams);
}

// A default appended for a name that has no entry is no change of this object's: another instance's
// saved value replaces it, and where the file has none the default is written. A value set after
// it is a change again.
TEST_F(PreferencesTest, ADefaultGivesWayToAValueAnotherInstanceSaved)
{
    Preferences other;
    other.SetFolder((mRoot / "Instrument" / "resources").string());
    // Both objects load before any save, so neither knows of the other's values when it sets its
    // own.
    mPrefs.Load();
    other.Load();
    mPrefs.SetParamDefault("size", 0.0f);
    mPrefs.SetParamDefault("mode", 0.5f);
    const uint8_t block[] = {1, 2};
    mPrefs.SetDataDefault("curve", block, sizeof block);
    other.SetParamValue("size", 0.8f);
    const uint8_t theirs[] = {7};
    other.SetDataValue("curve", theirs, sizeof theirs);
    ASSERT_TRUE(other.Save());

    ASSERT_TRUE(mPrefs.Save());
    Preferences reader;
    reader.SetFolder((mRoot / "Instrument" / "resources").string());
    ASSERT_TRUE(reader.Load());
    // "size" and "curve" take the other object's saved values, while "mode", which the file lacks,
    // is written with its default of 0.5.
    EXPECT_EQ(reader.mParamValues, (std::vector<std::pair<std::string, float>>{{"size", 0.8f}, {"mode", 0.5f}}));
    EXPECT_EQ(reader.mDataValues, (std::vector<std::pair<std::string, std::vector<uint8_t>>>{{"curve", {7}}}));

    // A default never replaces an entry; a value set over a default is this object's own.
    mPrefs.SetParamDefault("size", 0.0f);
    EXPECT_EQ(mPrefs.mParamValues.front(), (std::pair<std::string, float>{"size", 0.8f}));
    // A second folder gives a file without history. Only its "tmp" is needed, since the
    // "resources" path just serves to derive it.
    fs::create_directories(mRoot / "Other" / "tmp");
    Preferences fresh;
    fresh.SetFolder((mRoot / "Other" / "resources").string());
    fresh.SetParamDefault("size", 0.0f);
    // The value equals the default, yet setting it counts as a change. It therefore holds against
    // the 0.8 the other object saves first.
    fresh.SetParamValue("size", 0.0f);
    other.SetFolder((mRoot / "Other" / "resources").string());
    other.mParamValues = {{"size", 0.8f}};
    ASSERT_TRUE(other.Save());
    ASSERT_TRUE(fresh.Save());
    EXPECT_EQ(fresh.mParamValues, (std::vector<std::pair<std::string, float>>{{"size", 0.0f}}));
}

TEST_F(PreferencesTest, AnUnreadableFileIsKeptAsABackupWhenSaved)
{
    // The text breaks off inside an attribute, so the save cannot merge with it. It must survive
    // byte for byte in the ".bck" file while the new file takes its place.
    WriteFile("<rootnode><gui name=\"x\" value=");
    mPrefs.mGuiValues["y"] = 1.0f;
    ASSERT_TRUE(mPrefs.Save());
    std::ifstream backup(FilePath() + ".bck", std::ios::binary);
    std::stringstream text;
    text << backup.rdbuf();
    EXPECT_EQ(text.str(), "<rootnode><gui name=\"x\" value=");
    Preferences reader;
    reader.mFilePath = FilePath();
    ASSERT_TRUE(reader.Load());
    EXPECT_EQ(reader.mGuiValues, mPrefs.mGuiValues);
}

// A "tmp" that is a symbolic link leads out of the user folder: nothing is written through it, the
// failure is logged, and the values stay in memory.
TEST_F(PreferencesTest, ATmpFolderThatIsALinkIsNotWrittenTo)
{
    const fs::path elsewhere = mRoot / "elsewhere";
    fs::create_directories(elsewhere);
    fs::remove_all(mRoot / "Instrument" / "tmp");
    // The link points to an existing folder, so a save that followed it would succeed and leave a
    // file there.
    fs::create_directory_symlink(elsewhere, mRoot / "Instrument" / "tmp");
    ScopedLogCapture log;
    mPrefs.mGuiValues["kept"] = 1.0f;
    EXPECT_FALSE(mPrefs.Save());
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // ElementsAre with one matcher demands exactly one message, so the refusal is logged once and
    // without a further failure line.
    EXPECT_THAT(log.Messages(), testing::ElementsAre(testing::HasSubstr("symbolic link")));
    EXPECT_EQ(mPrefs.mGuiValues.at("kept"), 1.0f);
}
