// The MIDI config files: preference file, controller configs, export and import.
#include "MidiConfig/MidiConfigManager.h"

#include "CException.h"
#include "ChildTestRun.h"
#include "LogCapture.h"
#include "MidiConfigTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

using Norvane::JuceNorvaneLib::MidiAssignmentConfig;
using Norvane::JuceNorvaneLib::MidiConfigManager;
using namespace MidiConfigTests;

namespace {

// Each test works in a folder of its own under the system temp directory. The process id and the
// test name are both part of the folder name, so test processes running side by side, or a child
// that runs the same test again, do not touch each other's files.
class MidiConfigFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = std::filesystem::temp_directory_path() /
                  ("brisquel-midiconfig-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder of the same name may be left from a run that ended
        // before TearDown. It is removed first because tests such as the export one expect to
        // start without files. Removing a folder that is not there is no error.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Wraps the body in the XML header and a "rootnode" element, so callers pass only the children
    // of the root. The returned path goes straight to the load and import calls. A test that needs
    // the raw bytes of a damaged file uses testsupport::WriteFile itself.
    std::string Write(const std::string& inName, const std::string& inBody)
    {
        const std::filesystem::path path = mFolder / inName;
        testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n" + inBody + "</rootnode>\n");
        return path.string();
    }
    // Only builds the path and creates nothing, which is why it also serves for files that must be
    // missing, such as "nowhere.xml".
    std::string PathOf(const std::string& inName) const { return (mFolder / inName).string(); }

    std::filesystem::path mFolder;
};

} // namespace

TEST_F(MidiConfigFiles, SaveThenLoadKeepsNamesIdsRelativeAndRangesButNotTakeover)
{
    MidiConfigManager source;
    MidiAssignmentConfig live;
    live.SetName("Live");
    // The entries are one flat array indexed by controller + channel * 130, so this is controller
    // 7 on channel 2. The values are assigned, parameter 42, relative, bounds 38 and 102 in the 0
    // to 127 range, and takeover mode 2, which must not survive the file.
    live.mEntries[7 + 2 * 130] = {true, 42, 1, 38, 102, 2};
    // Controller 129 on channel 15 is the highest address the reader accepts, index 129 + 1950 =
    // 2079. The negative parameter id shows that ids are signed in the file: only -1 stands for
    // "no parameter".
    live.mEntries[129 + 15 * 130] = {true, -7, 0, 0, 127, 1};
    live.mEntries[3] = {true, -1, 1, 0, 127, 0}; // no parameter: not written
    MidiAssignmentConfig other;
    other.SetName("Other");
    other.mEntries[1] = {true, 5, -1, 64, 127, 0};
    source.SaveConfig("Live", live, false);
    source.SaveConfig("Other", other, false);
    source.SetCurrentConfig("Other");
    const std::string path = PathOf("plugin.prefmidi.xml");
    ASSERT_TRUE(source.SaveMIDIConfigs(path));

    const std::string text = testsupport::ReadFile(path);
    // The takeover mode is not written, so the reloaded entries further down have mode 0 although
    // they were stored with 2 and 1.
    EXPECT_EQ(text.find("takeover"), std::string::npos);
    EXPECT_NE(text.find("<defaultmidiconfig name=\"Other\"/>"), std::string::npos) << text;
    // Attributes in their order, bounds printed with "%f"; channel outer, controller inner.
    const std::size_t first =
        text.find("<assignment controller=\"7\" channel=\"2\" paramid=\"42\" min=\"0.299213\" max=\"0.803150\" "
                  "isrelative=\"1\"/>");
    // The bounds are written as fractions of 127: 38 / 127 = 0.299213 and 102 / 127 = 0.803150 in
    // the entry above, 0 and 127 as 0.000000 and 1.000000 here. Six decimals are enough for the
    // reader to come back to the same whole numbers.
    const std::size_t second = text.find("<assignment controller=\"129\" channel=\"15\" paramid=\"-7\" "
                                         "min=\"0.000000\" max=\"1.000000\" isrelative=\"0\"/>");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_EQ(text.find("controller=\"3\""), std::string::npos);
    EXPECT_LT(text.find("defaultmidiconfig"), text.find("name=\"Live\""));
    // The closing bracket in the searched text matters. The selection element also holds
    // name="Other" but ends in "/>", so only the opening tag of the config itself matches, and the
    // check is really about the order of the two configs.
    EXPECT_LT(text.find("name=\"Live\""), text.find("name=\"Other\">"));

    MidiConfigManager loaded;
    ASSERT_TRUE(loaded.LoadMIDIConfigs(path));
    // "Empty" is not in the file: a successful load appends it when neither the file nor the
    // manager has one.
    EXPECT_EQ(loaded.GetConfigNames(), (std::vector<std::string>{"Live", "Other", "Empty"}));
    EXPECT_EQ(loaded.GetCurrentConfigName(), "Other");
    const MidiAssignmentConfig back = loaded.GetConfig("Live");
    const auto& entry = EntryOf(back, 7, 2);
    EXPECT_TRUE(entry.mAssigned);
    EXPECT_EQ(entry.mParamId, 42);
    EXPECT_EQ(entry.mRelative, 1);
    EXPECT_EQ(entry.mMinimum, 38);
    EXPECT_EQ(entry.mMaximum, 102);
    EXPECT_EQ(entry.mTakeover, 0);
    EXPECT_EQ(ParamAt(back, 129, 15), -7);
    EXPECT_EQ(EntryOf(back, 129, 15).mRelative, 0);
    EXPECT_EQ(EntryOf(back, 129, 15).mTakeover, 0);
    EXPECT_FALSE(EntryOf(back, 3, 0).mAssigned);
    EXPECT_EQ(EntryOf(loaded.GetConfig("Other"), 1, 0).mMinimum, 64);
}

TEST_F(MidiConfigFiles, TheUserCopyOverridesTheShippedOneExceptDefaultAndEmpty)
{
    // The shipped file is loaded first and the user file second into the same manager. Parameter 1
    // marks what came from the shipped file and parameter 2 what came from the user file, so the
    // ids checked at the end tell which copy was kept.
    const std::string shipped = Write("shipped.xml", R"(<defaultmidiconfig name="Default"/>
<midiconfig name="Default"><assignment controller="1" channel="0" paramid="1" takeover="hook"/></midiconfig>
<midiconfig name="Empty"/>
<midiconfig name="Live"><assignment controller="2" channel="0" paramid="1"/></midiconfig>
<midiconfig name="Shipped"><assignment controller="3" channel="0" paramid="1"/></midiconfig>
)");
    const std::string user = Write("user.xml", R"(<defaultmidiconfig name="Live"/>
<midiconfig name="Default"><assignment controller="1" channel="0" paramid="2"/></midiconfig>
<midiconfig name="Empty"><assignment controller="1" channel="0" paramid="2"/></midiconfig>
<midiconfig name="Live"><assignment controller="2" channel="0" paramid="2"/></midiconfig>
<midiconfig name="Mine"/>
)");
    MidiConfigManager manager;
    ASSERT_TRUE(manager.LoadMIDIConfigs(shipped));
    EXPECT_EQ(manager.GetCurrentConfigName(), "Default");
    ASSERT_TRUE(manager.LoadMIDIConfigs(user));
    // A config that is replaced keeps its place in the list, as "Live" does, and a new name such
    // as "Mine" goes to the end. The user file therefore does not reorder the shipped names.
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"Default", "Empty", "Live", "Shipped", "Mine"}));
    EXPECT_EQ(ParamAt(manager.GetConfig("Default"), 1, 0), 1);
    // Takeover "hook" reads as mode 1. It is still there because the shipped "Default" stays
    // whole; the user copy, which has no takeover attribute, is not merged into it.
    EXPECT_EQ(EntryOf(manager.GetConfig("Default"), 1, 0).mTakeover, 1);
    EXPECT_EQ(ParamAt(manager.GetConfig("Empty"), 1, 0), -1);
    EXPECT_EQ(ParamAt(manager.GetConfig("Live"), 2, 0), 2);
    EXPECT_EQ(ParamAt(manager.GetConfig("Shipped"), 3, 0), 1);
    EXPECT_EQ(manager.GetCurrentConfigName(), "Live");
}

TEST_F(MidiConfigFiles, TheSelectedNameTheEmptyConfigAndAMissingSelection)
{
    const std::string blank = Write("blank.xml", R"(<defaultmidiconfig name=""/><midiconfig name="A"/>)");
    {
        // An empty selection picks "Empty" when the load had to add it...
        MidiConfigManager manager;
        ASSERT_TRUE(manager.LoadMIDIConfigs(blank));
        EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"A", "Empty"}));
        EXPECT_EQ(manager.GetCurrentConfigName(), "Empty");
        // ...and nothing when it existed.
        manager.SetCurrentConfig("A");
        // The same manager loads the same file again. The first load left "Empty" in its list, so
        // this time nothing has to be added.
        ASSERT_TRUE(manager.LoadMIDIConfigs(blank));
        EXPECT_EQ(manager.GetCurrentConfigName(), "");
    }
    {
        LogCapture log("description error\nmidi error\n");
        MidiConfigManager manager;
        const std::string missing =
            Write("missing.xml", R"(<midiconfig name="B"><assignment controller="1" channel="0" paramid="4"/></midiconfig>)");
        // A load can return false and still have changed the manager: "B" is stored although the
        // selection element is missing. "Empty" is not added and no config is selected in that
        // case, so callers must not take false to mean that nothing was read.
        EXPECT_FALSE(manager.LoadMIDIConfigs(missing));
        EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"B"}));
        EXPECT_EQ(manager.GetCurrentConfigName(), "");
        EXPECT_TRUE(HasMessage(log, "[XML] Error on parse midi config file " + missing + " : Node (defaultmidiconfig) "
                                                                                           "required not defined"));
        const std::string noName = Write("noname.xml", R"(<defaultmidiconfig/><midiconfig name="C"/>)");
        // A selection element without its name attribute fails in the same way as a missing one,
        // and here too the config of the file, "C", has been stored.
        EXPECT_FALSE(manager.LoadMIDIConfigs(noName));
        EXPECT_TRUE(HasMessage(log, "Attribute (name) required not defined"));
        EXPECT_TRUE(manager.ConfigExists("C"));

        // Cleared so that the messages checked next can only come from the two loads that follow.
        log.mMessages.clear();
        EXPECT_FALSE(manager.LoadMIDIConfigs(PathOf("nowhere.xml")));
        EXPECT_TRUE(HasMessage(log, " Error on opening XML file : filename_plug_prefmidi = " + PathOf("nowhere.xml")));
        // The config element is never closed, so the closing "rootnode" tag that Write adds does
        // not match it and the document is not well formed. The failure is then one of parsing,
        // not of a missing element.
        const std::string broken = Write("broken.xml", "<midiconfig name=\"A\">");
        EXPECT_FALSE(manager.LoadMIDIConfigs(broken));
        EXPECT_TRUE(HasMessage(log, "[XML] Error on parse midi config file " + broken));
    }
}

TEST_F(MidiConfigFiles, AssignmentAttributesAsTheReaderTakesThem)
{
    LogCapture log("midi error\n");
    // Each controller number in "A" stands for one case, so the entry at that number tells how the
    // case was handled. A refused assignment is skipped alone: the load still returns true and the
    // other assignments are stored.
    const std::string path = Write("read.xml", R"(<defaultmidiconfig name="A"/>
<midiconfig><assignment controller="1" channel="0" paramid="1"/></midiconfig>
<midiconfig name="A">
  <assignment controller="1" channel="0" paramid="5" takeover="legacy_relative" isrelative="1"/>
  <assignment controller="2" channel="0" paramid="6" takeover="Legacy_relative"/>
  <assignment controller="3" channel="0" paramid="7" min="-0.5" max="1.5"/>
  <assignment controller="4" channel="0" paramid="8" param="Volume"/>
  <assignment controller="5" channel="0" param="Volume"/>
  <assignment controller="6" channel="0"/>
  <assignment controller="7" channel="1" paramid="9" min="0.25" max="0.75" isrelative="2" takeover="global"/>
  <assignment controller="7" channel="1" paramid="10" takeover="knob"/>
</midiconfig>
)");
    MidiConfigManager manager;
    ASSERT_TRUE(manager.LoadMIDIConfigs(path));
    // The "midiconfig" without a name is ignored.
    EXPECT_EQ(manager.GetConfigNames(), (std::vector<std::string>{"A", "Empty"}));
    const MidiAssignmentConfig config = manager.GetConfig("A");
    EXPECT_EQ(ParamAt(config, 1, 0), 5);
    // "legacy_relative" is takeover mode 3. The names are matched with their case, so
    // "Legacy_relative" on controller 2 is unknown, and the whole assignment is dropped instead of
    // being stored with a default mode.
    EXPECT_EQ(EntryOf(config, 1, 0).mTakeover, 3);
    EXPECT_EQ(EntryOf(config, 1, 0).mRelative, 1);
    EXPECT_FALSE(EntryOf(config, 2, 0).mAssigned);
    EXPECT_TRUE(HasMessage(log, " Unknown takeover mode : Legacy_relative"));
    // Bounds outside 0 to 1 are limited before they are stored: -0.5 becomes 0 and 1.5 becomes
    // 127.
    EXPECT_EQ(EntryOf(config, 3, 0).mMinimum, 0);
    EXPECT_EQ(EntryOf(config, 3, 0).mMaximum, 127);
    EXPECT_FALSE(EntryOf(config, 4, 0).mAssigned);
    EXPECT_TRUE(HasMessage(log, " Can't have both 'param' and 'paramid' attributes."));
    EXPECT_FALSE(EntryOf(config, 5, 0).mAssigned);
    EXPECT_TRUE(HasMessage(log, "Can't use a param name in that context. Please use paramid instead."));
    // Neither identifier: stored without a parameter.
    EXPECT_TRUE(EntryOf(config, 6, 0).mAssigned);
    EXPECT_EQ(EntryOf(config, 6, 0).mParamId, -1);
    // A later assignment of the same controller replaces the earlier one.
    EXPECT_EQ(ParamAt(config, 7, 1), 10);
    // The second assignment of controller 7 replaces the entry as a whole. Its own "knob" gives
    // mode 4, and since it has no isrelative attribute the flag is 0, with nothing carried over
    // from the first assignment.
    EXPECT_EQ(EntryOf(config, 7, 1).mTakeover, 4);
    EXPECT_EQ(EntryOf(config, 7, 1).mRelative, 0);
    for (const std::string& line : log.mMessages)
        if (line.find("Unknown takeover") != std::string::npos)
            EXPECT_NE(line.find("[ Norvane::JuceNorvaneLib::GetMidiConfigsFromXmlDocument ]"), std::string::npos)
                << line;

    // With a name-to-id function (controller files).
    MidiConfigManager controllers;
    // Controller files may name a parameter instead of giving its id, which the user file above
    // was refused for. The function passed to the load turns the name into an id: "Volume" gives
    // 33, and 0xFFFFFFFF is the answer for an unknown name, whose assignment is then skipped and
    // logged.
    const std::string named = Write("named.xml", R"(<defaultmidiconfig name="Keys"/>
<midiconfig name="Keys"><assignment controller="5" channel="0" param="Volume"/>
<assignment controller="6" channel="0" param="Nothing"/></midiconfig>)");
    ASSERT_TRUE(controllers.LoadControllerMIDIConfig(named, [](const std::string& inName) -> uint32_t {
        return inName == "Volume" ? 33u : 0xFFFFFFFFu;
    }));
    // The config and the selection of a controller file are kept apart from the user ones: "Keys"
    // is the current controller config but does not appear in the list of user configs checked
    // below.
    EXPECT_EQ(controllers.GetCurrentControllerConfigName(), "Keys");
    EXPECT_EQ(ParamAt(controllers.GetCurrentConfig(true), 5, 0), 33);
    EXPECT_FALSE(EntryOf(controllers.GetCurrentConfig(true), 6, 0).mAssigned);
    EXPECT_TRUE(HasMessage(log, "Can't load param name Nothing"));
    // Controller files add "Empty" to the user list too.
    EXPECT_EQ(controllers.GetConfigNames(), (std::vector<std::string>{"Empty"}));

    try
    {
        // A controller file that cannot be opened ends in an exception, while LoadMIDIConfigs
        // returns false for a missing file. Callers of the two loads have to handle failure
        // differently.
        controllers.LoadControllerMIDIConfig(PathOf("none.xml"), nullptr);
        ADD_FAILURE() << "no exception";
    }
    catch (const Norvane::CException& exception)
    {
        EXPECT_NE(std::string(exception.what()).find("Failed to load controller MIDI Config on file " + PathOf("none.xml")),
                  std::string::npos);
    }
}

// Values a file may hold that address no entry, name no number or no assignable parameter, or
// give the bounds the wrong way round.
TEST_F(MidiConfigFiles, UnsafeAssignmentsAreRefusedWithALogLine)
{
    LogCapture log("midi error\n");
    // The range has to be checked on controller and channel separately, not on the flat index.
    // Controller 130 on channel 0 gives index 130, which is controller 0 of channel 1, and
    // controller -1 on channel 1 gives 129, the last controller of channel 0. Only channel 16
    // would leave the array, at index 2080.
    const std::string path = Write("unsafe.xml", R"(<defaultmidiconfig name="A"/>
<midiconfig name="A">
  <assignment controller="130" channel="0" paramid="1"/>
  <assignment controller="0" channel="16" paramid="1"/>
  <assignment controller="-1" channel="1" paramid="1"/>
  <assignment channel="1" paramid="1"/>
  <assignment controller="9" paramid="1"/>
  <assignment controller="x" channel="2" paramid="1"/>
  <assignment controller="0" channel="3" paramid="abc"/>
  <assignment controller="0" channel="4" paramid="1" min="low"/>
  <assignment controller="0" channel="5" paramid="1" max="0.5x"/>
  <assignment controller="0" channel="6" paramid="1" isrelative="yes"/>
  <assignment controller="0" channel="7" paramid="99"/>
  <assignment controller="0" channel="8" paramid="1" min="0.8" max="0.2"/>
  <assignment controller="0" channel="9" paramid="2" min="1.5" max="-0.5"/>
  <assignment controller="129" channel="15" paramid="1"/>
</midiconfig>
)");
    MidiConfigManager manager;
    // The validator has to be set before the load, since the reader asks it for each parameter id.
    // It accepts 1 and 2 only, which is what makes the assignment of parameter 99 fail.
    manager.SetParamValidator([](int32_t inId) { return inId == 1 || inId == 2; });
    ASSERT_TRUE(manager.LoadMIDIConfigs(path));
    const MidiAssignmentConfig config = manager.GetConfig("A");
    std::set<int32_t> assigned;
    for (int32_t i = 0; i < MidiAssignmentConfig::kNbAssignableControllers; ++i)
        if (config.mEntries[i].mAssigned)
            assigned.insert(i);
    // Three of the fourteen assignments remain: indexes 1040, 1170 and 2079. The two that lack a
    // controller or a channel are refused as well; read as 0 they would have shown up at 130 and
    // 9.
    EXPECT_EQ(assigned, (std::set<int32_t>{8 * 130, 9 * 130, 129 + 15 * 130}));
    EXPECT_TRUE(HasMessage(log, "Controller or channel out of range : controller 130, channel 0"));
    EXPECT_TRUE(HasMessage(log, "Controller or channel out of range : controller 0, channel 16"));
    EXPECT_TRUE(HasMessage(log, "Controller or channel out of range : controller -1, channel 1"));
    EXPECT_TRUE(HasMessage(log, "Not a number in attribute 'controller' : x"));
    EXPECT_TRUE(HasMessage(log, "Not a number in attribute 'paramid' : abc"));
    EXPECT_TRUE(HasMessage(log, "Not a number in attribute 'min' : low"));
    EXPECT_TRUE(HasMessage(log, "Not a number in attribute 'max' : 0.5x"));
    EXPECT_TRUE(HasMessage(log, "Not a number in attribute 'isrelative' : yes"));
    EXPECT_TRUE(HasMessage(log, "Not a MIDI assignable parameter : paramid 99"));
    // Bounds the wrong way round are ordered.
    EXPECT_EQ(EntryOf(config, 0, 8).mMinimum, 25);
    EXPECT_EQ(EntryOf(config, 0, 8).mMaximum, 102);
    // The bounds 1.5 and -0.5 are both out of range and reversed. Limited and ordered, they cover
    // the full range.
    EXPECT_EQ(EntryOf(config, 0, 9).mMinimum, 0);
    EXPECT_EQ(EntryOf(config, 0, 9).mMaximum, 127);

    // Saving and exporting leave out what the validator refuses.
    manager.SetCurrentConfig("A");
    // Parameter 77 goes to controller 5 on channel 5 of the current user config. The call does not
    // stop at the validator, so the id is in memory when the files are written and has to be left
    // out there.
    manager.SetMIDICCAssigned(77, 5, 5, false);
    // Cleared after the assignment, so the message about parameter 77 must come from writing the
    // files.
    log.mMessages.clear();
    ASSERT_TRUE(manager.SaveMIDIConfigs(PathOf("saved.xml")));
    ASSERT_TRUE(manager.ExportCurrentMIDIConfigOnFile(PathOf("exported.xml"), "Out"));
    EXPECT_TRUE(HasMessage(log, "Not a MIDI assignable parameter : paramid 77"));
    for (const std::string& file : {"saved.xml", "exported.xml"})
    {
        const std::string text = testsupport::ReadFile(PathOf(file));
        EXPECT_EQ(text.find("paramid=\"77\""), std::string::npos) << file;
        // The accepted parameter 2 is still written, which shows that one refused entry does not
        // cost the rest of the config.
        EXPECT_NE(text.find("paramid=\"2\""), std::string::npos) << file;
    }
    // Imports are checked the same way.
    const std::string imported =
        Write("import.xml", R"(<midiconfig name="I"><assignment controller="1" channel="0" paramid="99"/>
<assignment controller="2" channel="0" paramid="1"/></midiconfig>)");
    // An import needs no selection element, unlike LoadMIDIConfigs. One refused assignment does
    // not make it fail either: the config is added with the assignments that remain.
    ASSERT_TRUE(manager.ImportMIDIConfigFromFile(imported));
    EXPECT_FALSE(EntryOf(manager.GetConfig("I"), 1, 0).mAssigned);
    EXPECT_EQ(ParamAt(manager.GetConfig("I"), 2, 0), 1);
}

TEST_F(MidiConfigFiles, ImportFindsAFreeNameAndNeverReplaces)
{
    const std::string live = Write("live.xml", R"(<midiconfig name="Live"><assignment controller="1" channel="0" paramid="7"/></midiconfig>)");
    const std::string reserved = Write("default.xml", R"(<midiconfig name="Default"/>)");
    MidiConfigManager manager;
    MidiAssignmentConfig base;
    base.SetName("Live");
    manager.SaveConfig("Live", base, false);
    base.SetName("Default");
    manager.SaveConfig("Default", base, false);
    manager.SetCurrentConfig("Default");

    // The same file is imported twice on purpose. "Live" is taken, so the first import becomes
    // "Live_1". The second finds both names taken and adds the suffix to the last name tried,
    // giving "Live_1_1" and not "Live_2".
    ASSERT_TRUE(manager.ImportMIDIConfigFromFile(live));
    ASSERT_TRUE(manager.ImportMIDIConfigFromFile(live));
    ASSERT_TRUE(manager.ImportMIDIConfigFromFile(reserved));
    EXPECT_EQ(manager.GetConfigNames(),
              (std::vector<std::string>{"Live", "Default", "Live_1", "Live_1_1", "Default_1"}));
    // The config carries the new name too. The list key and the name inside the config must agree,
    // or a later save would write it under the old name.
    EXPECT_EQ(manager.GetConfig("Live_1_1").GetName(), "Live_1_1");
    EXPECT_EQ(ParamAt(manager.GetConfig("Live_1_1"), 1, 0), 7);
    // The selection stays.
    EXPECT_EQ(manager.GetCurrentConfigName(), "Default");

    // Long names: whatever the length, an existing config is never replaced.
    for (const std::size_t length : {98u, 100u, 120u, 126u, 127u, 140u})
    {
        // Names are limited to 127 characters, and the lengths lie below, at and above that limit.
        // With 127 characters there is no room for "_1": cutting the longer name at the limit
        // would give back the name that is already taken, and the import would replace that
        // config.
        MidiConfigManager other;
        const std::string name(length, 'n');
        MidiAssignmentConfig existing;
        existing.SetName(name);
        existing.mEntries[1] = {true, 1, 0, 0, 127, 0};
        // Stored under GetName() and not under the full string, because SetName shortens the name
        // of 140 characters. The file below still holds the full name, so the import has to
        // shorten it before it looks for a free one.
        other.SaveConfig(existing.GetName(), existing, false);
        const std::string file = Write("long.xml", "<midiconfig name=\"" + name +
                                                       "\"><assignment controller=\"1\" channel=\"0\" paramid=\"2\"/></midiconfig>");
        ASSERT_TRUE(other.ImportMIDIConfigFromFile(file));
        ASSERT_TRUE(other.ImportMIDIConfigFromFile(file));
        const std::vector<std::string> names = other.GetConfigNames();
        ASSERT_EQ(names.size(), 3u) << length;
        // The existing config assigns parameter 1 and the file parameter 2, so a 1 here proves
        // that neither import wrote over it.
        EXPECT_EQ(ParamAt(other.GetConfig(existing.GetName()), 1, 0), 1) << length;
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u) << length;
        for (const std::string& stored : names)
            EXPECT_LE(stored.size(), 127u) << length;
    }

    LogCapture log("midi error\n");
    EXPECT_FALSE(manager.ImportMIDIConfigFromFile(PathOf("none.xml")));
    EXPECT_TRUE(HasMessage(log, " Error on opening XML file : filename_plug_prefmidi = " + PathOf("none.xml")));
}

TEST_F(MidiConfigFiles, ExportWritesTheCurrentConfigUnderTheGivenName)
{
    MidiConfigManager manager;
    // With no config selected the export still succeeds and writes an empty config under the given
    // name.
    ASSERT_TRUE(manager.ExportCurrentMIDIConfigOnFile(PathOf("none.xml"), "Nothing"));
    const std::string empty = testsupport::ReadFile(PathOf("none.xml"));
    EXPECT_NE(empty.find("<midiconfig name=\"Nothing\"/>"), std::string::npos) << empty;
    // An exported file holds a config but no selection. That is enough for an import, while
    // LoadMIDIConfigs would report such a file as failed.
    EXPECT_EQ(empty.find("defaultmidiconfig"), std::string::npos);

    MidiAssignmentConfig live;
    live.SetName("Live");
    live.mEntries[5] = {true, 3, 0, 0, 127, 0};
    manager.SaveConfig("Live", live, false);
    manager.SetCurrentConfig("Live");
    // A name of 150 characters comes back with 127 after the export and import. The importing
    // manager is new, so the name is free and gets no suffix.
    ASSERT_TRUE(manager.ExportCurrentMIDIConfigOnFile(PathOf("live.xml"), std::string(150, 'e')));
    MidiConfigManager other;
    ASSERT_TRUE(other.ImportMIDIConfigFromFile(PathOf("live.xml")));
    EXPECT_EQ(other.GetConfigNames(), (std::vector<std::string>{std::string(127, 'e')}));
    EXPECT_EQ(ParamAt(other.GetConfig(std::string(127, 'e')), 5, 0), 3);

    // Nowhere to write: false with a log line.
    LogCapture log("midi error\n");
    EXPECT_FALSE(manager.ExportCurrentMIDIConfigOnFile("relative/path.xml", "X"));
    EXPECT_FALSE(manager.SaveMIDIConfigs(PathOf("missing-folder/plugin.prefmidi.xml")));
    EXPECT_TRUE(HasMessage(log, " Failed to save midi config pref on file " + PathOf("missing-folder/plugin.prefmidi.xml")));
}

// Every instance reads the same shipped files: the configs read are held once in the process,
// and a MIDI learn in one instance changes that instance's assignments only.
TEST_F(MidiConfigFiles, InstancesReadingOneFileShareItsConfigsAndALearnStaysWithTheInstanceThatMadeIt)
{
    const std::string path =
        Write("shared.prefmidi.xml", "  <defaultmidiconfig name=\"Keys\"/>\n"
                                     "  <midiconfig name=\"Keys\"><assignment controller=\"21\" channel=\"0\" "
                                     "paramid=\"5\"/></midiconfig>\n"
                                     "  <midiconfig name=\"Pads\"><assignment controller=\"36\" channel=\"9\" "
                                     "paramid=\"6\"/></midiconfig>\n");
    MidiConfigManager first;
    MidiConfigManager second;
    // Both managers read the file once as user configs and once as controller configs, so the two
    // kinds can be compared between the instances and changed apart from each other.
    for (MidiConfigManager* manager : {&first, &second})
    {
        ASSERT_TRUE(manager->LoadMIDIConfigs(path));
        ASSERT_TRUE(manager->LoadControllerMIDIConfig(path, nullptr));
    }
    // Compares addresses, not content: equal means that both managers point at one object. Both
    // readers stay alive during the comparison, so the two references are valid when their
    // addresses are taken.
    const auto sameUserConfig = [&] {
        const MidiConfigManager::ConfigsReader a(first);
        const MidiConfigManager::ConfigsReader b(second);
        return &a.Get().mUser == &b.Get().mUser;
    };
    {
        const MidiConfigManager::ConfigsReader a(first);
        const MidiConfigManager::ConfigsReader b(second);
        EXPECT_EQ(&a.Get().mUser, &b.Get().mUser);
        EXPECT_EQ(&a.Get().mController, &b.Get().mController);
    }
    EXPECT_TRUE(sameUserConfig());

    // The first learns a controller, in its current user config and then in its controller config.
    ASSERT_TRUE(first.SetMIDICCAssigned(42, 22, 0, false));
    ASSERT_TRUE(first.SetMIDICCAssigned(43, 23, 0, true));
    // A change is made on a copy. The first manager now points at a config set of its own, and the
    // shared one, which the second still uses, is left as it was read.
    EXPECT_FALSE(sameUserConfig());
    EXPECT_EQ(ParamAt(first.GetCurrentConfig(false), 22, 0), 42);
    EXPECT_EQ(ParamAt(first.GetCurrentConfig(false), 21, 0), 5);
    EXPECT_EQ(ParamAt(first.GetCurrentConfig(true), 23, 0), 43);
    // The learn was made once in the user config, controller 22, and once in the controller
    // config, controller 23. Both configs of the second manager are checked for both numbers, so a
    // change that reached the wrong one would show too.
    for (bool controller : {false, true})
    {
        const MidiAssignmentConfig config = second.GetCurrentConfig(controller);
        EXPECT_EQ(config.GetName(), "Keys");
        EXPECT_EQ(ParamAt(config, 21, 0), 5);
        EXPECT_EQ(ParamAt(config, 22, 0), -1) << controller;
        EXPECT_EQ(ParamAt(config, 23, 0), -1) << controller;
    }
    // The read path of the second, as its audio thread reads it.
    EXPECT_EQ(AssignedParam(second, 22, 0), -1);
    EXPECT_EQ(AssignedParam(second, 23, 0), -1);
    EXPECT_EQ(AssignedParam(first, 22, 0, false), 42);

    // An instance made afterwards reads the file as it is.
    MidiConfigManager third;
    // This load would find the learnt controller 22 if the first manager had changed the object
    // held for the file instead of a copy.
    ASSERT_TRUE(third.LoadMIDIConfigs(path));
    EXPECT_EQ(ParamAt(third.GetCurrentConfig(false), 22, 0), -1);
    EXPECT_EQ(ParamAt(third.GetConfig("Pads"), 36, 9), 6);

    // The learn undone in the first, the second still has its own config.
    ASSERT_TRUE(first.SetMIDICCAssigned(42, -1, 0, false));
    // Controller -1 in the call above took the assignment away from parameter 42, so controller 22
    // has no parameter again.
    EXPECT_EQ(ParamAt(first.GetCurrentConfig(false), 22, 0), -1);
    EXPECT_EQ(ParamAt(second.GetCurrentConfig(false), 21, 0), 5);
}

// A config read from a file is the process's one object for its content, also when the file lists
// its assignments out of order and gives one controller twice (the later one holds): the same
// content built whole and shared finds it.
TEST_F(MidiConfigFiles, AConfigReadFromAFileIsTheOneObjectOfItsContent)
{
    const std::string path = Write(
        "order.prefmidi.xml",
        "  <defaultmidiconfig name=\"Keys\"/>\n"
        "  <midiconfig name=\"Keys\">"
        "<assignment controller=\"40\" channel=\"3\" paramid=\"7\" min=\"0.5\"/>"
        "<assignment controller=\"21\" channel=\"0\" paramid=\"5\"/>"
        "<assignment controller=\"40\" channel=\"3\" paramid=\"8\" isrelative=\"1\" max=\"0.25\"/>"
        "<assignment controller=\"129\" channel=\"15\" paramid=\"9\" takeover=\"hook\"/>"
        "<assignment controller=\"0\" channel=\"0\" paramid=\"4\"/></midiconfig>\n");
    MidiConfigManager manager;
    ASSERT_TRUE(manager.LoadMIDIConfigs(path));

    MidiAssignmentConfig expected;
    expected.SetName("Keys");
    // Sets the entry as the reader leaves it when the optional attributes are absent, including
    // the relative flag at 0. Bounds and takeover keep the defaults of the config. The reference
    // returned points into "expected", so what is set through it afterwards changes the config
    // itself.
    const auto assign = [&expected](int32_t inCC, int32_t inChannel, int32_t inParamId) -> auto& {
        auto& entry = expected.mEntries[inCC + inChannel * MidiAssignmentConfig::kNbControllersPerChannel];
        entry.mAssigned = true;
        entry.mParamId = inParamId;
        entry.mRelative = 0;
        return entry;
    };
    assign(0, 0, 4);
    assign(21, 0, 5);
    // Only the second assignment of controller 40 counts. The min="0.5" of the first must not
    // remain, so the minimum is left at its default here and just the flag and the maximum are
    // set.
    auto& repeated = assign(40, 3, 8);
    repeated.mRelative = 1;
    repeated.mMaximum = MidiAssignmentConfig::NormalisedToByte(0.25f);
    assign(129, 15, 9).mTakeover = Norvane::JuceNorvaneLib::kTakeoverHook;

    const MidiConfigManager::ConfigsReader reader(manager);
    EXPECT_TRUE(reader.Get().mUser.HasSameContent(expected));
    EXPECT_EQ(reader.Get().mUser.ContentHash(), expected.ContentHash());
    // Sharing a config that has the same content must return the object the manager already holds.
    // Equal content and an equal hash are checked first, so a failure here alone points at the
    // sharing and not at the reader.
    EXPECT_EQ(&reader.Get().mUser, Norvane::JuceNorvaneLib::ShareMidiConfig(expected).get());
}

// Environment variable that tells the two processes apart: it is unset in the parent and holds the
// child's part in the child.
constexpr const char* kSaverVariable = "NORVANE_MIDI_CONFIG_SAVER";

// Two instances on one user file, each storing and saving its own configs round after round:
// every config of both is in the file at the end.
TEST_F(MidiConfigFiles, TwoProcessesSavingTheirOwnConfigsLoseNone)
{
    constexpr int kRounds = 120;
    // The child saves in the parent's file, given with its part ("b|path").
    const char* role = std::getenv(kSaverVariable);
    const std::string part = role ? role : "";
    // The child runs the same test, but its SetUp made a folder from its own process id, so PathOf
    // would name another file. The parent's path therefore comes with the variable: "b|/x/y.xml"
    // gives the prefix "b" and the path "/x/y.xml".
    const std::string path = role ? part.substr(part.find('|') + 1) : PathOf("plugin.prefmidi.xml");
    const auto saveRounds = [&path](const std::string& inPrefix) {
        MidiConfigManager manager;
        // The result is not checked, because the file does not exist until one of the two
        // processes has saved.
        manager.LoadMIDIConfigs(path);
        bool saved = true;
        for (int round = 0; round < kRounds; ++round)
        {
            MidiAssignmentConfig config;
            config.SetName(inPrefix + std::to_string(round));
            // Round 7 assigns parameter 7 to controller 7, so each config has content that can be
            // recognised. With 120 rounds the index stays below 130, that is on channel 0.
            config.mEntries[static_cast<std::size_t>(round)] = {true, round, -1, 0, 127, 0};
            manager.SaveConfig(config.GetName(), config, false);
            // The save stands on the left of && so that it runs in each round, also after an
            // earlier one has failed. The result is true only if no save failed.
            saved = manager.SaveMIDIConfigs(path) && saved;
        }
        return saved;
    };
    const std::string ready = path + ".ready";
    if (role)
    {
        // Signalled just before the rounds begin, so that the parent starts its own while the
        // child is saving. The child then leaves through _exit, without returning to the test
        // framework, and its exit status is its only result.
        testsupport::SignalReady(ready);
        ::_exit(saveRounds(part.substr(0, part.find('|'))) ? 0 : 1);
    }
    const pid_t child = testsupport::RunCurrentTestInChild(kSaverVariable, "b|" + path);
    ASSERT_GT(child, 0);
    // Not an ASSERT: leaving the test here would skip the waitpid below, and the child would go on
    // saving into a folder that TearDown removes.
    EXPECT_TRUE(testsupport::WaitUntilReady(ready));
    const bool parentSaved = saveRounds("a");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentSaved);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The check uses a new manager, because the managers that saved hold their own configs in
    // memory whether or not the file has them.
    MidiConfigManager reader;
    ASSERT_TRUE(reader.LoadMIDIConfigs(path));
    std::vector<std::string> lost;
    // Collects the missing names instead of stopping at the first, so that a failure shows which
    // process lost its configs and in which rounds.
    for (const char* prefix : {"a", "b"})
        for (int round = 0; round < kRounds; ++round)
            if (ParamAt(reader.GetConfig(prefix + std::to_string(round)), round % 130, round / 130) != round)
                lost.push_back(prefix + std::to_string(round));
    EXPECT_EQ(lost, std::vector<std::string>());
}

// What this manager changed or deleted since it read the file wins; what only the other instance
// changed or added is kept, and joins this manager's list.
TEST_F(MidiConfigFiles, ASaveMergesByConfigNameWithWhatAnotherInstanceWrote)
{
    const std::string path = PathOf("plugin.prefmidi.xml");
    const auto named = [](const std::string& inName, int32_t inParam) {
        MidiAssignmentConfig config;
        config.SetName(inName);
        config.mEntries[1] = {true, inParam, -1, 0, 127, 0};
        return config;
    };
    MidiConfigManager mine;
    for (const char* name : {"Mine", "Theirs", "Removed", "Gone"})
        mine.SaveConfig(name, named(name, 1), false);
    // This save is the state that later changes are measured against: the four configs with
    // parameter 1. The second manager then changes, adds and deletes, and the first saves again
    // without having read the file in between.
    ASSERT_TRUE(mine.SaveMIDIConfigs(path));

    MidiConfigManager other;
    ASSERT_TRUE(other.LoadMIDIConfigs(path));
    for (const char* name : {"Mine", "Theirs", "Added"})
        other.SaveConfig(name, named(name, 2), false);
    other.DeleteConfig("Gone");
    ASSERT_TRUE(other.SaveMIDIConfigs(path));

    // "Mine" was changed on both sides, to 2 in the file and to 3 here, and this manager's value
    // holds. "Theirs" was changed only by the other, so its 2 must survive although this manager
    // still has 1 in memory.
    mine.SaveConfig("Mine", named("Mine", 3), false);
    mine.DeleteConfig("Removed");
    ASSERT_TRUE(mine.SaveMIDIConfigs(path));
    MidiConfigManager reader;
    ASSERT_TRUE(reader.LoadMIDIConfigs(path));
    for (MidiConfigManager* manager : {&mine, &reader})
    {
        EXPECT_FALSE(manager->ConfigExists("Removed"));
        // "Gone" was deleted by the other manager and not touched by this one. Being still in this
        // manager's memory must not bring it back into the file.
        EXPECT_FALSE(manager->ConfigExists("Gone"));
        EXPECT_EQ(ParamAt(manager->GetConfig("Mine"), 1, 0), 3);
        EXPECT_EQ(ParamAt(manager->GetConfig("Theirs"), 1, 0), 2);
        EXPECT_EQ(ParamAt(manager->GetConfig("Added"), 1, 0), 2);
    }
}

// The config another instance selected (its MIDI learn switches to "Currently Used") stays
// selected when an instance that never changed its own selection saves after it: whether that one
// had read the file or started before there was one.
TEST_F(MidiConfigFiles, ASaveKeepsTheSelectionAnotherInstanceMadeUnlessThisOneChangedItsOwn)
{
    const std::string path = PathOf("plugin.prefmidi.xml");
    MidiAssignmentConfig live;
    live.SetName("Live");
    live.mEntries[1] = {true, 1, -1, 0, 127, 0};
    for (const bool readFirst : {true, false})
    {
        SCOPED_TRACE(readFirst ? "the file read first" : "no file at the start");
        // Removes the file of the first pass, so that the second pass really starts without one.
        std::filesystem::remove(path);
        MidiConfigManager mine;
        if (readFirst)
        {
            MidiConfigManager writer;
            writer.SaveConfig("Live", live, false);
            writer.SetCurrentConfig("Live");
            ASSERT_TRUE(writer.SaveMIDIConfigs(path));
            ASSERT_TRUE(mine.LoadMIDIConfigs(path));
            ASSERT_EQ(mine.GetCurrentConfigName(), "Live");
        }
        MidiConfigManager other;
        // Returns false in the pass without a file, which is expected, so the result is not
        // checked.
        other.LoadMIDIConfigs(path);
        MidiAssignmentConfig learnt = live;
        learnt.SetName("Currently Used");
        learnt.mEntries[7] = {true, 7, -1, 0, 127, 0};
        other.SaveConfig("Currently Used", learnt, false);
        other.SetCurrentConfig("Currently Used");
        ASSERT_TRUE(other.SaveMIDIConfigs(path));

        // This manager has changed nothing of its own since it was made or since it read the file.
        // Its save must then leave the selection in the file alone, instead of writing back "Live"
        // or no selection.
        ASSERT_TRUE(mine.SaveMIDIConfigs(path));
        MidiConfigManager reader;
        ASSERT_TRUE(reader.LoadMIDIConfigs(path));
        EXPECT_EQ(reader.GetCurrentConfigName(), "Currently Used");

        // A selection this instance made is its own.
        MidiAssignmentConfig studio = live;
        studio.SetName("Studio");
        mine.SaveConfig("Studio", studio, false);
        // Now the selection is changed here, so the next save writes "Studio" over the "Currently
        // Used" of the other manager.
        mine.SetCurrentConfig("Studio");
        ASSERT_TRUE(mine.SaveMIDIConfigs(path));
        ASSERT_TRUE(reader.LoadMIDIConfigs(path));
        EXPECT_EQ(reader.GetCurrentConfigName(), "Studio");
    }
}

TEST_F(MidiConfigFiles, AnUnreadableFileIsKeptAsABackupWhenSaved)
{
    const std::string path = PathOf("plugin.prefmidi.xml");
    testsupport::WriteFile(path, "<rootnode><midiconfig name=");
    MidiConfigManager manager;
    // A save reads the file on disk to merge with it. This one cannot be parsed, so there is
    // nothing to merge; its bytes are kept next to it with ".bck" added to the name, and the save
    // itself succeeds.
    ASSERT_TRUE(manager.SaveMIDIConfigs(path));
    EXPECT_EQ(testsupport::ReadFile(path + ".bck"), "<rootnode><midiconfig name=");
}

// A "tmp" that is a symbolic link leads out of the user folder: nothing is written through it, the
// failure is logged, and the configs stay in memory.
TEST_F(MidiConfigFiles, ATmpFolderThatIsALinkIsNotWrittenTo)
{
    const std::filesystem::path elsewhere = mFolder / "elsewhere";
    // The target of the link exists, so an ordinary write through it could succeed. The refusal is
    // therefore due to the link and not to a missing folder.
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directory_symlink(elsewhere, mFolder / "tmp");
    LogCapture log("midi error\n");
    MidiConfigManager manager;
    MidiAssignmentConfig config;
    config.SetName("Kept");
    manager.SaveConfig("Kept", config, false);
    EXPECT_FALSE(manager.SaveMIDIConfigs((mFolder / "tmp" / "plugin.prefmidi.xml").string()));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(HasMessage(log, "symbolic link"));
    EXPECT_TRUE(manager.ConfigExists("Kept"));
}

