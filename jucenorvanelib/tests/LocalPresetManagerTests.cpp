// Local presets: the file format and its round trip, the order of the lists, crafted files that
// must set nothing out of range, refused names, protected and failed deletions, the slots, the
// working parameter list of a target and the creation errors.
#include "LocalPresetTestSupport.h"

#include "GUIActions/presets/LocalPresetFiles.h"
#include "GUIActions/presets/LocalPresetManager.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace files = Norvane::JuceNorvaneLib::LocalPresetFiles;
namespace fs = std::filesystem;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using presettest::PresetText;
using presettest::ReadText;
using presettest::WriteText;
using Manager = ui::LocalPresetManager;

namespace {

// One target: p1 a value, p2 five bytes; p3 its eight-byte name parameter. Factory presets under
// <temp>/res/eq/Factory, user presets under <temp>/user.
const char* kOneTarget = "<localpresetmanager extension='eqp' path='eq'>"
                         "<controlled-block preset-name-param='p3'><controlled param='p1'/><controlled param='p2'/>"
                         "</controlled-block></localpresetmanager>";

// Tests declare their manager after the Rig, so the manager is destroyed first and the bank,
// context and XML it was built from are still alive at that moment.
struct Rig
{
    Rig()
    {
        // The context is made over this rig's own bank, so values set in mBank.mParams are the
        // ones a manager reads on saving and changes on loading.
        mContext = wiringtest::MakeContext(mBank);
        mContext.mResourcesFolder = mTemp.Path() + "/res/";
        // Controller::IsData looks a parameter up in this set at each call. Parameters 2 and 3
        // therefore travel as bytes, and parameter 1 as a float.
        mBank.mData = {2, 3};
        Reset();
        // The name bytes are cleared here and not in Reset, so a Reset between two cases leaves
        // the name set by the last load.
        mBank.mParams[3].mBytes.assign(8, 0);
    }
    // Restores the two controlled parameters to known values. Tests of refused files compare
    // against exactly these, 0.75 and the bytes 1 to 5, to prove that nothing was written.
    void Reset()
    {
        mBank.mParams[1].mValue = 0.75f;
        mBank.mParams[2].mBytes = {1, 2, 3, 4, 5};
    }
    std::unique_ptr<Manager> Build(const std::string& inXml = kOneTarget)
    {
        // Held in a member so that the parsed document outlives this call. Each Build replaces the
        // fragment of the Build before it.
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        std::unique_ptr<Manager> manager(Manager::Create(mXml->Node(), "lpm", mContext));
        // The user folder is given after creation and lies outside the resources folder, which
        // lets the tests tell a write to one from a write to the other.
        manager->SetUserFolder(UserFolder());
        return manager;
    }
    std::string FactoryFolder() const { return mTemp.Path() + "/res/eq/Factory/"; }
    std::string UserFolder() const { return mTemp.Path() + "/user/"; }
    // Reads up to the first zero byte, or all the bytes when there is none: "Mine" followed by
    // four zeros gives "Mine".
    std::string NameParam() const
    {
        const std::vector<uint8_t>& bytes = mBank.mParams.at(3).mBytes;
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
    }

    presettest::TemporaryFolder mTemp;
    presettest::Bank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
};

} // namespace

// A malformed text makes DecodeBase64 return false, yet the groups of four characters decoded
// before the error stay in the output. The preset loader's "data cut short" case further down
// relies on this.
TEST(LocalPresetFiles, Base64KeepsTheWholeGroupsBeforeAnError)
{
    struct Case
    {
        const char* mText;
        bool mOk;
        // The expected output, compared for failed decodes as well as for good ones.
        std::vector<uint8_t> mBytes;
    };
    const Case cases[] = {
        {"", true, {}},
        {"QUJD", true, {'A', 'B', 'C'}},
        {"QUI=", true, {'A', 'B'}},
        {"QQ==QUJD", true, {'A', 'A', 'B', 'C'}}, // decoding goes on after a padded group
        {"QQ=x", true, {'A'}},                   // third place "=": one byte whatever the fourth
        {"QUJDRA", false, {'A', 'B', 'C'}},      // cut short by the end of the text
        {"QUJD QUJD", false, {'A', 'B', 'C'}},   // a blank is outside the alphabet
        {"=QUJ", false, {}},
        {"Q=JD", false, {}},
    };
    for (const Case& c : cases)
    {
        // Starts with stale content. The cases that expect no bytes, such as "" and "=QUJ", pass
        // only if the decoder empties its output first.
        std::vector<uint8_t> bytes{9, 9};
        EXPECT_EQ(files::DecodeBase64(c.mText, bytes), c.mOk) << c.mText;
        EXPECT_EQ(bytes, c.mBytes) << c.mText;
    }
    // Sizes 0 to 6 meet each remainder modulo three at least twice, hence endings with no padding,
    // one "=" and two.
    for (size_t size = 0; size < 7; ++size)
    {
        std::vector<uint8_t> bytes(size);
        // The bytes start at 240 and wrap past 255: 240, 247, 254, then 261 becomes 5. Both high
        // and low byte values go through the round trip.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(0xF0 + i * 7);
        std::vector<uint8_t> back;
        EXPECT_TRUE(files::DecodeBase64(files::EncodeBase64(bytes.data(), bytes.size()), back));
        EXPECT_EQ(back, bytes) << size;
    }
    // Three bytes fill the group "QUJD"; the lone 'D' gives "RA" and two padding signs.
    const uint8_t abc[] = {'A', 'B', 'C', 'D'};
    EXPECT_EQ(files::EncodeBase64(abc, 4), "QUJDRA==");
}

TEST(LocalPresetFiles, NamesAndOrderOfTheLists)
{
    Rig rig;
    // Written in an order that differs from the expected one, so the lists must be sorted by the
    // manager. "Default" comes first, then the rest in byte order, which puts capitals before
    // small letters.
    for (const char* name : {"b", "Default", "A", "a"})
        WriteText(rig.FactoryFolder() + name + ".eqp", PresetText("", 0, "Factory"));
    WriteText(rig.FactoryFolder() + "Upper.EQP", "");       // another extension by its case
    WriteText(rig.FactoryFolder() + "Soft.Pad.eqp", "");    // the stem keeps its inner dot
    WriteText(rig.FactoryFolder() + "Bass/Deep.eqp", "");
    WriteText(rig.FactoryFolder() + "Bass/Deeper/Lost.eqp", ""); // two levels down: never listed
    // A directory whose name carries the extension must not be taken for a preset.
    fs::create_directories(rig.FactoryFolder() + "Folder.eqp");
    WriteText(rig.UserFolder() + "Default.eqp", "");

    auto manager = rig.Build();
    EXPECT_EQ(manager->GetFactoryPresets(), (std::vector<std::string>{"Default", "A", "Soft.Pad", "a", "b"}));
    EXPECT_EQ(manager->GetUserPresets(), std::vector<std::string>{"Default"});

    // The first option adds the presets of direct subfolders. They show up only after the list is
    // made again, and they come after the flat ones.
    manager->SetOptions(true, false, false);
    manager->UpdatePresetList();
    // An ASSERT, because the indexes below depend on this list. Factory and user presets share one
    // numbering: six factory presets take 0 to 5, the user's "Default" is 6, and 7 is past the
    // end.
    ASSERT_EQ(manager->GetFactoryPresets(),
              (std::vector<std::string>{"Default", "A", "Soft.Pad", "a", "b", "Bass/Deep"}));
    EXPECT_EQ(manager->GetPresetNameFromIdx(5), "Deep");
    EXPECT_EQ(manager->GetPresetPathFromIdx(5), rig.FactoryFolder() + "Bass/Deep.eqp");
    EXPECT_EQ(manager->GetPresetPathFromIdx(6), rig.UserFolder() + "Default.eqp");
    // An index past the end yields an empty name and records an error that the next check reads.
    EXPECT_EQ(manager->GetPresetNameFromIdx(7), "");
    EXPECT_EQ(manager->GetLastErrorMessage(), "File not found.");

    // Files never go into the bundle: its folders are not made.
    EXPECT_FALSE(fs::exists(rig.mTemp.Path() + "/res/eq/User"));
}

TEST(LocalPresetFiles, UserNamesMustNameAFileOfTheUserFolder)
{
    // The accented name holds characters outside ASCII, so a filter on plain letters and digits
    // would be too strict.
    for (const char* name : {"Warm", "Bright EQ 2", "Été"})
        EXPECT_TRUE(files::IsPresetNameValid(name)) << name;
    // Both kinds of slash are refused on every platform, as are a leading dot and control
    // characters. Without this a name could lead out of the user folder or make a hidden file.
    for (const char* name : {"", "../x", "a/b", "a\\b", ".", "..", ".hidden", "tab\there"})
        EXPECT_FALSE(files::IsPresetNameValid(name)) << name;
    EXPECT_FALSE(files::IsPresetNameValid(std::string(201, 'x')));
}

TEST(LocalPresetManager, SavedValuesAndBytesComeBackInAFreshManager)
{
    Rig rig;
    rig.mBank.mParams[1].mValue = 0.25f;
    {
        auto manager = rig.Build();
        // The third argument set to true asks for a refusal when the name is already taken. The
        // folder is empty here, so the save goes through.
        ASSERT_TRUE(manager->SavePreset("Mine", 0, true)) << manager->GetLastErrorMessage();
        EXPECT_EQ(rig.NameParam(), "Mine");
        EXPECT_EQ(manager->GetUserPresets(), std::vector<std::string>{"Mine"});
    }
    // The ids in the file are positions in the target's list and not parameter ids: p1 is written
    // as 0 and p2 as 1. "AQIDBAU=" is the bytes 1 to 5. The saved file ends with one more newline
    // than PresetText gives.
    EXPECT_EQ(ReadText(rig.UserFolder() + "Mine.eqp"),
              PresetText("\t<param id=\"0\" value=\"0.250000\"/>\n\t<param id=\"1\" value=\"AQIDBAU=\"/>\n", 2) + "\n");

    // Everything the preset covers is changed first, so the values seen afterwards can only come
    // from the file. Six bytes instead of five make the padding visible.
    rig.mBank.mParams[1].mValue = 0.9f;
    rig.mBank.mParams[2].mBytes = {9, 9, 9, 9, 9, 9};
    rig.mBank.mParams[3].mBytes.assign(8, 0);
    auto manager = rig.Build();
    ASSERT_TRUE(manager->LoadPreset(0, 0)) << manager->GetLastErrorMessage();
    EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.25f);
    // Padded with zero bytes to the parameter's current size.
    EXPECT_EQ(rig.mBank.mParams[2].mBytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(rig.NameParam(), "Mine");
    // There are no factory presets in this rig, so the first user preset has index 0.
    EXPECT_EQ(manager->GetCurrentPreset(), 0u);
}

// Two kinds of bad content are told apart. A single entry with an unusable id or value is skipped
// and the load still succeeds; a file whose structure does not hold together is refused as a
// whole.
TEST(LocalPresetManager, CraftedFilesSetNothingOutOfRange)
{
    struct Case
    {
        const char* mLabel;
        std::string mParams;
        int mCount;
        bool mLoaded;
        int32_t mError;
        float mValue;
        std::vector<uint8_t> mBytes;
    };
    const std::vector<uint8_t> kept{1, 2, 3, 4, 5};
    // Builds an entry without escaping or checking its parts, so that a case can hold text that a
    // save would not write.
    const auto param = [](const char* inId, const char* inValue) {
        return std::string("\t<param id=\"") + inId + "\" value=\"" + inValue + "\"/>\n";
    };
    // "BwgJCg" gives 7, 8, 9 before the text runs out, and zeros fill the five bytes; the longer
    // text holds 7 to 13 and is cut to five. "warm" reads as 0, which is in range and so is set.
    // In the last two cases the first entry is valid, yet 0.75 stays: the file is checked in full
    // before any value is written.
    const Case cases[] = {
        {"valid", param("0", "0.5"), 1, true, 0, 0.5f, kept},
        {"negative id", param("-1", "0.5"), 1, true, 0, 0.75f, kept},
        {"id past the list", param("999", "0.5"), 1, true, 0, 0.75f, kept},
        {"nan", param("0", "nan"), 1, true, 0, 0.75f, kept},
        {"huge", param("0", "1e9"), 1, true, 0, 0.75f, kept},
        {"infinite", param("0", "-inf"), 1, true, 0, 0.75f, kept},
        {"below zero", param("0", "-0.5"), 1, true, 0, 0.75f, kept},
        {"not a number", param("0", "warm"), 1, true, 0, 0.0f, kept},
        {"data cut short", param("1", "BwgJCg"), 1, true, 0, 0.75f, {7, 8, 9, 0, 0}},
        {"data too long", param("1", "BwgJCgsMDQ=="), 1, true, 0, 0.75f, {7, 8, 9, 10, 11}},
        {"position as id", "\t<param value=\"0.5\"/>\n", 1, true, 0, 0.5f, kept},
        {"counts differ", param("0", "0.5") + param("1", "AA=="), 3, false, 4, 0.75f, kept},
        {"value missing", param("0", "0.5") + "\t<param id=\"1\"/>\n", 2, false, 4, 0.75f, kept},
    };
    Rig rig;
    auto manager = rig.Build();
    for (const Case& c : cases)
    {
        // Without this a value set by one case would hide that the next one wrote nothing.
        rig.Reset();
        WriteText(rig.UserFolder() + "c.eqp", PresetText(c.mParams, c.mCount));
        // The manager was built before the file existed, so index 0 names it only once the list is
        // made again.
        manager->UpdatePresetList();
        EXPECT_EQ(manager->LoadPreset(0, 0), c.mLoaded) << c.mLabel;
        EXPECT_EQ(manager->GetLastError(), c.mError) << c.mLabel;
        EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, c.mValue) << c.mLabel;
        EXPECT_EQ(rig.mBank.mParams[2].mBytes, c.mBytes) << c.mLabel;
    }

    struct Broken
    {
        std::string mText;
        // 3 stands for a file without the expected root element, 4 for one whose root or content
        // cannot be used.
        int32_t mError;
    };
    std::string deep = "<rootnode>";
    // The elements are never closed, so this text is both very deep and truncated.
    for (int level = 0; level < 5000; ++level)
        deep += "<a>";
    // The last text contains zero bytes, so its length of 12 is passed; built from the pointer
    // alone, the string would end after four bytes.
    const Broken broken[] = {
        {"", 3},
        {"<other/>", 3},
        {"<rootnode><param id='0' value='0.5'/></rootnode>", 4},
        {"<rootnode><size/><param id='0' value='0.5'/></rootnode>", 4},
        // Truncated, nested too deeply, not XML: the result, never an exception.
        {"<rootnode><size nb-params='1'/><param id='0' val", 4},
        {deep, 4},
        {std::string("PK\x03\x04\0\0binary", 12), 4},
    };
    // The list is not made again here: "c.eqp" is still listed from the loop above and only its
    // content changes.
    for (const Broken& b : broken)
    {
        rig.Reset();
        WriteText(rig.UserFolder() + "c.eqp", b.mText);
        EXPECT_FALSE(manager->LoadPreset(0, 0)) << b.mText;
        EXPECT_EQ(manager->GetLastError(), b.mError) << b.mText;
        EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, 0.75f) << b.mText;
    }
    // A file removed since the list was made.
    fs::remove(rig.UserFolder() + "c.eqp");
    // The list still holds the removed file, so the index is accepted and the failure comes from
    // reading it.
    EXPECT_FALSE(manager->LoadPreset(0, 0));
    EXPECT_EQ(manager->GetLastErrorMessage(), "Corrupted file.");
    // A target that does not exist.
    EXPECT_FALSE(manager->LoadPreset(0, 1));
    // The rig's XML has a single block, so 0 is the only valid target.
    EXPECT_EQ(manager->GetLastError(), 1);
}

TEST(LocalPresetManager, SavesGoOnlyToTheUserFolderAndKeepTheOldFileOnFailure)
{
    Rig rig;
    auto manager = rig.Build();
    for (const char* name : {"../x", "a/b", ".."})
    {
        EXPECT_FALSE(manager->SavePreset(name, 0, false)) << name;
        // The same code as for a write that fails, checked further down.
        EXPECT_EQ(manager->GetLastError(), 7) << name;
    }
    // From the user folder, "../x" would have landed here.
    EXPECT_FALSE(fs::exists(rig.mTemp.Path() + "/x.eqp"));
    // An empty name also fails, but the error reads 0: nothing is reported, and the 7 left by the
    // names above is gone.
    EXPECT_FALSE(manager->SavePreset("", 0, false));
    EXPECT_EQ(manager->GetLastError(), 0);

    ASSERT_TRUE(manager->SavePreset("Keep", 0, true));
    const std::string before = ReadText(rig.UserFolder() + "Keep.eqp");
    // The value now differs from the saved one, so an overwrite would show in the comparison with
    // the old text.
    rig.mBank.mParams[1].mValue = 0.5f;
    EXPECT_FALSE(manager->SavePreset("Keep", 0, true));
    EXPECT_EQ(manager->GetLastErrorMessage(), "Preset already existing. Please choose another name.");
    EXPECT_EQ(ReadText(rig.UserFolder() + "Keep.eqp"), before);

    // Without write permission on the folder, no file can be created, renamed or removed in it.
    fs::permissions(rig.UserFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (::geteuid() != 0) // the superuser writes anyway
    {
        EXPECT_FALSE(manager->SavePreset("Keep", 0, false));
        EXPECT_EQ(manager->GetLastError(), 7);
        EXPECT_EQ(ReadText(rig.UserFolder() + "Keep.eqp"), before);
    }
    // Given back before the next part, which would otherwise fail because of the folder and not
    // because of the size limit.
    fs::permissions(rig.UserFolder(), fs::perms::owner_all);

    // A write that fails part way (a file-size limit binds every user, the superuser too) keeps the old
    // file and leaves no temporary one.
    {
        rlimit saved{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the limit raises SIGXFSZ, whose default action ends the process. Once it is
        // ignored, the write itself returns an error that the manager can handle.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // The XML declaration alone is 38 characters, so 32 bytes stop the write inside the first
        // line. Only the soft limit is lowered, since an ordinary user could not raise the hard
        // one again.
        small.rlim_cur = 32;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is kept and checked after the limit is lifted: the limit covers the whole
        // process, so a failure message going to a log file could be cut as well.
        const bool written = manager->SavePreset("Keep", 0, false);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        EXPECT_FALSE(written);
        EXPECT_EQ(ReadText(rig.UserFolder() + "Keep.eqp"), before);
        for (const auto& entry : fs::directory_iterator(rig.UserFolder()))
            EXPECT_EQ(entry.path().filename(), "Keep.eqp") << "a temporary file was left";
    }
    // The same call works once the limit is gone, which shows that the limit caused the failure
    // above.
    EXPECT_TRUE(manager->SavePreset("Keep", 0, false));
    EXPECT_NE(ReadText(rig.UserFolder() + "Keep.eqp"), before);
}

TEST(LocalPresetManager, DeletionRemovesOnlyUserPresets)
{
    Rig rig;
    // The flags contradict the folders on purpose: a factory file marked "User" and a user file
    // marked "Factory". Both must survive, so either the folder or the flag is enough to protect a
    // preset.
    WriteText(rig.FactoryFolder() + "Flat.eqp", PresetText("", 0, "User"));
    WriteText(rig.UserFolder() + "Locked.eqp", PresetText("", 0, "Factory"));
    WriteText(rig.UserFolder() + "Mine.eqp", PresetText("", 0, "User"));
    WriteText(rig.UserFolder() + "Odd.eqp", PresetText("", 0, "Strange"));
    WriteText(rig.UserFolder() + "Broken.eqp", "<rootnode><unclosed></rootnode>");
    auto manager = rig.Build();
    // With "Flat" at index 0, the user presets are Broken 1, Locked 2, Mine 3 and Odd 4. The
    // deletions below count on these numbers.
    ASSERT_EQ(manager->GetUserPresets(), (std::vector<std::string>{"Broken", "Locked", "Mine", "Odd"}));

    // Presets of the bundle are never removed, whatever their flag.
    EXPECT_FALSE(manager->DeletePreset(0));
    EXPECT_EQ(manager->GetLastErrorMessage(), "Removing factory presets is not allowed.");
    EXPECT_TRUE(fs::exists(rig.FactoryFolder() + "Flat.eqp"));
    EXPECT_FALSE(manager->DeletePreset(2));
    EXPECT_EQ(manager->GetLastError(), 9);
    EXPECT_TRUE(fs::exists(rig.UserFolder() + "Locked.eqp"));

    EXPECT_TRUE(manager->DeletePreset(3));
    EXPECT_FALSE(fs::exists(rig.UserFolder() + "Mine.eqp"));
    // A deletion also refreshes the list. "Odd" moves from 4 to 3, which is why index 3 is deleted
    // twice in a row.
    EXPECT_EQ(manager->GetUserPresets(), (std::vector<std::string>{"Broken", "Locked", "Odd"}));
    EXPECT_TRUE(manager->DeletePreset(3)); // an unknown flag counts as a user preset
    EXPECT_TRUE(manager->DeletePreset(1)); // and so does a file that no longer parses
    EXPECT_EQ(manager->GetUserPresets(), std::vector<std::string>{"Locked"});

    // Only "Flat" and "Locked" are left, at 0 and 1.
    EXPECT_FALSE(manager->DeletePreset(7));
    EXPECT_EQ(manager->GetLastError(), 2);
    // "Gone" sorts before "Locked" and takes index 1. It is removed behind the manager's back
    // after the listing, so the index is valid but the file is missing.
    WriteText(rig.UserFolder() + "Gone.eqp", PresetText("", 0));
    manager->UpdatePresetList();
    fs::remove(rig.UserFolder() + "Gone.eqp");
    EXPECT_FALSE(manager->DeletePreset(1));
    EXPECT_EQ(manager->GetLastError(), 4);
}

// Blocks made by a "for" and "controlled" entries made by an "array" inside a block are read as
// if they were written out.
TEST(LocalPresetManager, ForAndArrayChildrenAreExpanded)
{
    Rig rig;
    rig.mContext.mStringConstants["I"] = "-"; // an array's alias is a declared string constant
    // The "for" repeats its whole block for 4 and 5, giving two targets. The "array" repeats an
    // entry inside one block, giving a single target with p6 and p7.
    auto manager = rig.Build("<localpresetmanager extension='eqp' path='eq'>"
                             "<for src='N' from='4' to='5'><controlled-block><controlled param='pN'/></controlled-block></for>"
                             "<controlled-block><array><replace src='I' from='6' to='7'/><controlled param='pI'/></array>"
                             "</controlled-block></localpresetmanager>");
    EXPECT_EQ(manager->GetNbTargets(), 3u);
    std::vector<int32_t> bound;
    // The entries of all the targets sit in one list, in document order.
    for (const DUI::ParamControllerEntry& entry : manager->GetEntries())
        bound.push_back(entry.mParamId);
    EXPECT_EQ(bound, (std::vector<int32_t>{4, 5, 6, 7}));
}

TEST(LocalPresetManager, SlotsStepThroughThePresets)
{
    Rig rig;
    auto manager = rig.Build();
    // Nothing to step through: nothing happens, nothing is written.
    layouttest::CallSlot<void()>(*manager, "LoadNext");
    layouttest::CallSlot<void()>(*manager, "LoadPrevious");
    EXPECT_EQ(manager->GetLastError(), 2) << "the index before 0 is outside the list";
    EXPECT_EQ(manager->GetCurrentPreset(), 0u);
    // The journal records writes to the bank; it stays empty because no preset was loaded.
    EXPECT_TRUE(rig.mBank.mJournal.empty());

    // A, B and C store 0.1, 0.2 and 0.3, so the value of p1 tells which preset was loaded last.
    for (const char* name : {"A", "B", "C"})
        WriteText(rig.FactoryFolder() + name + ".eqp",
                  PresetText(std::string("\t<param id=\"0\" value=\"0.") + (name[0] == 'A' ? "1" : name[0] == 'B' ? "2" : "3") +
                                 "\"/>\n",
                             1, "Factory"));
    manager->UpdatePresetList();
    struct Step
    {
        const char* mSlot;
        int mArgument;
        uint64_t mCurrent;
        float mValue;
    };
    // The current index starts at 0 although nothing was loaded, so the first LoadNext goes to B.
    // Stepping wraps at both ends: from 2 to 0, then from 0 back to 2. LoadIdx does not wrap; -1
    // and 3 leave index and value as they were.
    const Step steps[] = {
        {"LoadNext", 0, 1, 0.2f},  {"LoadNext", 0, 2, 0.3f},  {"LoadNext", 0, 0, 0.1f},
        {"LoadPrevious", 0, 2, 0.3f}, {"LoadIdx", 1, 1, 0.2f}, {"LoadIdx", -1, 1, 0.2f},
        {"LoadIdx", 3, 1, 0.2f},
    };
    for (const Step& step : steps)
    {
        // LoadIdx takes an int and the others take nothing, so each is called with its own
        // signature.
        if (std::string(step.mSlot) == "LoadIdx")
            layouttest::CallSlot<void(int)>(*manager, step.mSlot, step.mArgument);
        else
            layouttest::CallSlot<void()>(*manager, step.mSlot);
        EXPECT_EQ(manager->GetCurrentPreset(), step.mCurrent) << step.mSlot << " " << step.mArgument;
        EXPECT_FLOAT_EQ(rig.mBank.mParams[1].mValue, step.mValue) << step.mSlot << " " << step.mArgument;
    }
    // The refused indexes after B did not touch the name parameter either.
    EXPECT_EQ(rig.NameParam(), "B");
}

namespace {

// A widget bound to four parameters.
struct FourView : DUI::SmartComponent, DUI::IViewControlled
{
    FourView(DUI::IParameterControllerGenerator* inGenerator)
        : SmartComponent("four"), IViewControlled(inGenerator, std::vector<int32_t>{4, 5, 6, 7}, this)
    {
    }
    // Left empty because the test needs only the parameter ids the view is bound to.
    void UpdateViewFromModel(int32_t) override {}
};

// Records each notification as "target:name", which lets a test compare the number, order and
// content of the calls at once.
struct Handler : DUI::SmartComponent, ui::LocalPresetManager::GuiHandler
{
    Handler() : SmartComponent("handler") {}
    void OnPresetNameChanged(uint64_t inTarget, const std::string& inName) override
    {
        mNames.push_back(std::to_string(inTarget) + ":" + inName);
    }
    std::vector<std::string> mNames;
};

// Reduces the entries to their ids in list order. With inStoredOnly, entries whose mStored is
// false are left out, although they still hold a position in the list.
std::vector<int32_t> IdsOf(const std::vector<Manager::ParamIdEntry>& inEntries, bool inStoredOnly = false)
{
    std::vector<int32_t> ids;
    for (const Manager::ParamIdEntry& entry : inEntries)
        if (!inStoredOnly || entry.mStored)
            ids.push_back(entry.mParamId);
    return ids;
}

} // namespace

TEST(LocalPresetManager, TheParameterListOfATarget)
{
    Rig rig;
    // Declared before the manager, so the view outlives the manager that refers to it.
    FourView view(&rig.mBank);
    rig.mContext.mComponents["four"] = &view;
    // "nothing" is not a registered component, and its entry is passed over without an error. The
    // second block exists for the check of all targets at the end.
    const std::string xml = "<localpresetmanager extension='eqp' path='eq' prioritary-param='2' "
                            "save-only-shown-targets='SHOWN'><controlled-block>"
                            "<controlled name='four'/><controlled name='nothing'/><controlled param='p1'/>"
                            "</controlled-block><controlled-block><controlled param='p8'/></controlled-block>"
                            "</localpresetmanager>";
    rig.mContext.mNumericConstants["SHOWN"] = 0;
    auto manager = rig.Build(xml);
    // prioritary-param is a position within the view's ids 4, 5, 6, 7: position 2 is parameter 6,
    // which moves to the front while the others keep their order.
    EXPECT_EQ(IdsOf(manager->GetParamIdsOfTarget(0)), (std::vector<int32_t>{6, 4, 5, 7, 1}));

    // A parameter that presets do not keep, and a view entry moved to a parameter the manager does
    // not bind, drop out; the others keep their order.
    rig.mBank.mNotStored = {5};
    // The view's last entry goes from 7 to 9, a parameter that no block of the XML names.
    view.SetParamIdForIndex(3, 9);
    EXPECT_EQ(IdsOf(manager->GetParamIdsOfTarget(0)), (std::vector<int32_t>{6, 4, 1}));
    rig.mBank.mNotStored.clear();
    view.SetParamIdForIndex(3, 7);

    // Hidden views are not saved: their positions are skipped, and the count says so.
    rig.mContext.mNumericConstants["SHOWN"] = 1;
    manager = rig.Build(xml);
    EXPECT_EQ(IdsOf(manager->GetParamIdsOfTarget(0), true), std::vector<int32_t>{1});
    ASSERT_TRUE(manager->SavePreset("Hidden", 0, false));
    // p1 keeps position 4, behind the four skipped entries of the view, and nb-params counts only
    // the one entry written. The ids thus stay the same whether or not the views are shown.
    EXPECT_EQ(ReadText(rig.UserFolder() + "Hidden.eqp"), PresetText("\t<param id=\"4\" value=\"0.750000\"/>\n", 1) + "\n");

    // Every target with save-all-targets.
    manager->SetOptions(false, false, true);
    // Although target 1 binds only p8, its list now covers both blocks, with the priority
    // parameter still in front.
    EXPECT_EQ(IdsOf(manager->GetParamIdsOfTarget(1)), (std::vector<int32_t>{6, 4, 5, 7, 1, 8}));
}

TEST(LocalPresetManager, HandlersHearOfNamesChangedElsewhere)
{
    Rig rig;
    // Held by pointer so that the test can destroy it while the manager is still alive.
    auto handler = std::make_unique<Handler>();
    rig.mContext.mComponents["handler"] = handler.get();
    auto manager = rig.Build("<localpresetmanager extension='eqp' path='eq' handler='handler'>"
                             "<controlled-block preset-name-param='p3'><controlled param='p1'/></controlled-block>"
                             "</localpresetmanager>");
    // Creating the manager also links the handler back to it.
    ASSERT_EQ(handler->GetManager(), manager.get());

    manager->SetStringParam(0, "Own"); // its own writes do not come back
    EXPECT_TRUE(handler->mNames.empty());
    // A change made in the bank and not through the manager, as when a host sets the name.
    rig.mBank.ChangeData(3, {'H', 'o', 's', 't', 0, 0, 0, 0});
    EXPECT_EQ(handler->mNames, std::vector<std::string>{"0:Host"});

    // A destroyed handler leaves the manager.
    rig.mContext.mComponents.erase("handler");
    handler.reset();
    // The manager is still told of this change and must no longer call the handler. Getting past
    // this line without a crash is the check.
    rig.mBank.ChangeData(3, {'A', 0});
    SUCCEED();
}

TEST(LocalPresetManager, CreationErrors)
{
    struct Case
    {
        const char* mXml;
        // Only the beginning of the message has to match; more text may follow.
        const char* mError;
    };
    const Case cases[] = {
        {"<l extension='e' path='p'><controlled-block/></l>", "Init failed, no param id defined for component"},
        {"<l extension='e' path='p' handler='none'><controlled-block><controlled param='p1'/></controlled-block></l>",
         "Local Preset Manager : handler none not found."},
        {"<l extension='e' path='p' handler='plain'><controlled-block><controlled param='p1'/></controlled-block></l>",
         "Local Preset Manager : handler plain not a GuiHandler."},
        {"<l extension='e' path='p'><controlled-block><controlled name='plain' param='p1'/></controlled-block></l>",
         "lpm: controlled can't have both 'name' and 'param' attribute."},
        {"<l extension='e' path='p'><controlled-block><controlled/></controlled-block></l>",
         "lpm: controlled requires either 'name' or 'param' attribute."},
        {"<l path='p'><controlled-block><controlled param='p1'/></controlled-block></l>",
         "lpm: Attribute (extension) required not defined"},
        {"<l extension='e' path=''><controlled-block><controlled param='p1'/></controlled-block></l>",
         "Local Preset Manager : The preset path is empty."},
        {"<l extension='e' path='../up'><controlled-block><controlled param='p1'/></controlled-block></l>",
         "Local Preset Manager : invalid preset path ../up"},
    };
    for (const Case& c : cases)
    {
        // A new rig for each case, so that nothing from one failed creation reaches the next.
        Rig rig;
        DUI::SmartComponent plain("plain");
        // A component that exists but is no GuiHandler, which separates "not a GuiHandler" from
        // "not found".
        rig.mContext.mComponents["plain"] = &plain;
        // rfind with position 0 is a prefix test: it gives 0 only if the message starts with the
        // expected text. The second ErrorOf runs only when the check fails, to print the real
        // message.
        EXPECT_EQ(wiringtest::ErrorOf([&] { rig.Build(c.mXml); }).rfind(c.mError, 0), 0u)
            << wiringtest::ErrorOf([&] { rig.Build(c.mXml); });
    }
}
