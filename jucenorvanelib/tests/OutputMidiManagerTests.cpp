// The hardware controllers file, the choice of the output device and the frames sent to it.
#include "MidiConfig/OutputMidiManager.h"

#include "CException.h"
#include "FileOpenCounter.h"
#include "LogCapture.h"
#include "Params/IParamManager.h"
#include "Params/ParamChangeOrigin.h"
#include "RecordingMidiOutputs.h"
#include "TestFiles.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include <unistd.h>

using Norvane::JuceNorvaneLib::kHardwareManufacturerId;
using Norvane::JuceNorvaneLib::OutputMidiManager;
using Norvane::WrapperLib::ParamValue;
namespace Origin = Norvane::WrapperLib::ParamChangeOrigin;
using testsupport::HardwareFrame;
using Action = OutputMidiManager::Action;
using Bytes = std::vector<uint8_t>;

namespace {

// The ids reach the manager through NameToId. kCutoff and kMode also have an entry in
// FakeParamManager. kDisplay has none, so GetParamInterface(kDisplay) throws, and a test may name
// "Display" in an action only where the manager doesn't look the parameter up.
constexpr uint32_t kCutoff = 10;
constexpr uint32_t kMode = 11;    // discrete, three items
constexpr uint32_t kDisplay = 12; // a text

// The parameters the actions name: a value each, items for the discrete one.
class FakeParam : public Norvane::WrapperLib::ParamInterface
{
public:
    // An item count of 0 makes the parameter continuous, since IsDiscrete is derived from it:
    // Cutoff is built with 0, Mode with 3.
    FakeParam(uint32_t inId, uint32_t inNbItems, ParamValue inValue)
        : mId(inId), mNbItems(inNbItems), mValue(inValue)
    {
    }
    void AddListener(Norvane::WrapperLib::IParamListener*) override {}
    bool RemoveListener(Norvane::WrapperLib::IParamListener*) override { return true; }
    // Hands out the address of the member itself, so a test that writes mValue in place changes
    // what the next read through the interface sees.
    const ParamValue* GetValue() override { return &mValue; }
    std::string GetName() const override { return mName; }
    uint32_t GetId() const override { return mId; }
    float GetDefaultValue() const override { return 0.0f; }
    bool IsDiscrete() const override { return mNbItems > 0; }
    uint32_t GetNbItems() const override { return mNbItems; }

    uint32_t mId;
    uint32_t mNbItems;
    ParamValue mValue;
    std::string mName = "param";
};

// Only GetParamInterface does real work here. The other overrides return fixed answers and keep
// nothing, so an edit or a registration made through them leaves no trace that a test could check.
class FakeParamManager : public Norvane::WrapperLib::IParamManager
{
public:
    FakeParamManager()
    {
        // 0.25 is what a resend of the current values reads for Cutoff, and it goes out as 32 in a
        // set_value frame.
        mParams.emplace(kCutoff, FakeParam(kCutoff, 0, ParamValue(0.25f)));
        // Three items, with the value on the last one. An item list for Mode must therefore have
        // three entries, and resending its current value selects the third.
        mParams.emplace(kMode, FakeParam(kMode, 3, ParamValue(1.0f)));
    }
    Norvane::JuceNorvaneLib::IMidiAssignmentManager* GetMidiAssignmentManager() override { return nullptr; }
    void SetLastSelectedParameterId(uint32_t, bool, bool, juce::Component*) override {}
    int32_t MIDICCAssignmentParamChanged() override { return 0; }
    void BeginEdit(uint32_t, uint32_t) override {}
    void EndEdit(uint32_t, uint32_t) override {}
    // Reports success without storing the value, so GetValue still gives the old one afterwards.
    bool SetParamFromX(uint32_t, uint32_t, const ParamValue&) override { return true; }
    uint32_t RegisterParamListener(uint32_t, Norvane::WrapperLib::IParamListener*) override { return 9; }
    void UnregisterParamListener(uint32_t, Norvane::WrapperLib::IParamListener*) override {}
    void ChangeRegisteredController(Norvane::WrapperLib::IParamListener*, uint32_t, uint32_t) override {}
    // An unknown id throws instead of giving a null pointer. The pointer returned leads into a map
    // node, which stays in place when other entries are added.
    Norvane::WrapperLib::ParamInterface* GetParamInterface(uint32_t inParamId) override
    {
        const auto found = mParams.find(inParamId);
        if (found == mParams.end())
            throw std::out_of_range("ParamInterface " + std::to_string(inParamId) + " not found");
        return &found->second;
    }
    Norvane::WrapperLib::ParamInterface* GetReservedParam(uint32_t) override { return nullptr; }
    Norvane::WrapperLib::ParamInterface* GetReservedControlParam(uint32_t, uint32_t) override { return nullptr; }
    Norvane::WrapperLib::ParamInterface* GetReservedStateParam(uint32_t, uint32_t) override { return nullptr; }

    std::map<uint32_t, FakeParam> mParams;
};

// Stands for the plug-in's name lookup that LoadFromFile takes as an argument. The match is exact,
// and an unknown name gives 0xFFFFFFFF, which the load turns into its "bad parameter name" error.
uint32_t NameToId(const std::string& inName)
{
    static const std::map<std::string, uint32_t> ids = {{"Cutoff", kCutoff}, {"Mode", kMode}, {"Display", kDisplay}};
    const auto found = ids.find(inName);
    return found == ids.end() ? 0xFFFFFFFFu : found->second;
}

// The message of a CException, without the "(location::Line n)" it ends with.
std::string MessageOf(const std::exception& inException)
{
    const std::string text = inException.what();
    // Cuts at the last parenthesis, because messages can hold earlier ones, as "Attribute (type)
    // required not defined" does. With no parenthesis at all, rfind gives npos and the whole text
    // is kept.
    return text.substr(0, text.rfind('('));
}

ParamValue Text(const std::string& inText)
{
    ParamValue value;
    // The length is passed explicitly, so a text with a zero byte inside, such as "ab\0cd",
    // reaches the value with all its 5 bytes.
    value.SetData(inText.data(), static_cast<int32_t>(inText.size()));
    return value;
}

// Builds an action by hand for SendAction, without going through a file. An item id of 0 means no
// single item, an empty list means no item list, and an on value of -1 means that the frame takes
// its value from the parameter.
Action MakeAction(uint64_t inType, int32_t inVersion, int32_t inItemId, std::vector<int32_t> inItems = {},
                  int32_t inOnValue = -1)
{
    Action action;
    action.mType = inType;
    action.mVersion = inVersion;
    // The parameter is the same for every action built here: the tests pass the value to
    // SendAction themselves, so the id doesn't select it.
    action.mParamId = static_cast<int32_t>(kCutoff);
    action.mItemId = inItemId;
    action.mItems = std::move(inItems);
    action.mOnValue = inOnValue;
    return action;
}

// Drives one manager against recorded devices, a clock moved by hand and a pause that doesn't
// wait. A test writes a controllers file, loads it, which opens the selected controller's output
// and sends its init actions, then triggers changes or actions and compares the recorded frames.
// Tests that look at only part of the traffic call mDevices->Clear() first.
class OutputMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test name make the folder unique, so tests run in parallel
        // processes don't overwrite each other's controllers file.
        mFolder = std::filesystem::temp_directory_path() /
                  ("brisquel-outputmidi-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come back, so a folder left by an interrupted run is emptied before
        // use.
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
        // All four are set before any load, because a load can already open the output and run
        // init actions, and send_current_values then needs the parameters, the devices and the
        // pause.
        mManager.SetParamManager(&mParams);
        mManager.SetDevices(mDevices);
        // The clock counts in nanoseconds and stands still until a test moves mNow, so the hold
        // after a control change can be checked to the millisecond.
        mManager.SetClock([this] { return mNow; });
        // Records the calling thread instead of sleeping. The size of the list gives the number of
        // pauses, and its entries show which thread would have been blocked.
        mManager.SetPause([this] { mPauses.push_back(std::this_thread::get_id()); });
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    // Puts the body inside the XML declaration and the root node, then returns the path. Each call
    // replaces the same file, so a test has one controllers file at a time. The body isn't
    // checked, which lets a test write broken XML.
    std::string Write(const std::string& inBody)
    {
        // The error tests rebuild this same path to compare messages that contain it, so the name
        // must change in both places.
        const std::filesystem::path path = mFolder / "controllers.prefmidi.xml";
        testsupport::WriteFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode>\n" + inBody + "</rootnode>\n");
        return path.string();
    }

    // Loads a file with one controller "Pad" holding the given elements, reached through "Pad Port".
    bool LoadPad(const std::string& inActions, const std::string& inControllerAttributes = "")
    {
        // The extra attributes are added straight after the closing quote of midiname, so a
        // non-empty text must start with a space. "Pad" is both described and the default, which
        // makes the load select it and open "Pad Port". An exception from the load passes through
        // to the caller.
        return mManager.LoadFromFile(Write("<defaultcontroller name=\"Pad\"/>\n<controller name=\"Pad\" "
                                           "midiname=\"Pad Port\"" +
                                           inControllerAttributes + ">\n" + inActions + "</controller>\n"),
                                     NameToId);
    }

    std::filesystem::path mFolder;
    FakeParamManager mParams;
    // "Pad Port" comes second on purpose: opening the first device of the list, whatever its name,
    // would give index 0 instead of 1. The fixture shares ownership, so the recorded frames can
    // still be read after a manager is destroyed.
    std::shared_ptr<testsupport::RecordingMidiOutputs> mDevices =
        std::make_shared<testsupport::RecordingMidiOutputs>(std::vector<std::string>{"Other", "Pad Port"});
    // Declared after mParams, and so destroyed before the parameter manager whose address it
    // holds.
    OutputMidiManager mManager;
    // One second, in the nanoseconds of the clock.
    int64_t mNow = 1'000'000'000;
    std::vector<std::thread::id> mPauses;
};

} // namespace

// ---- The file ----

TEST_F(OutputMidi, EveryErrorOfTheFileGivesItsMessageAndLeavesTheManagerEmpty)
{
    struct Case
    {
        const char* mBody; // inside the controller "Pad"
        // Compared whole, so the leading spaces, line feeds and stray quotes in the expected texts
        // are part of the check.
        std::string mMessage;
    };
    const std::string path = (mFolder / "controllers.prefmidi.xml").string();
    // Related cases pin down which check answers first. An onvalue of 128 is a number outside 0 to
    // 127 and gets the range message, while 99999999999 doesn't fit an int and is reported as a
    // bad number. In the Mode case, the four entries, with all_items_off counted as one, are
    // compared with the three items of the fake parameter.
    const Case cases[] = {
        {"<action type=\"lcd\" version=\"2\" init=\"\"/>", "Pad: lcd action can't be done at init."},
        {"<action type=\"set_led\" version=\"1\" itemid=\"3\"/>",
         "  Pad: single action node requires \"init\" or \"param\" attribute.\n  Did you mean \"actions\" instead of "
         "\"action\" ?\n"},
        {"<actions type=\"set_led\" version=\"1\" param=\"Cutoff\"/>",
         "  Pad: actions node can't have \"init\" or \"param\" attribute (must be child nodes).\n  Did you mean "
         "\"action\" instead of \"actions\" ?\n"},
        {"<actions type=\"lcd\" version=\"2\"><init/></actions>",
         "Pad: lcd or display_value action can't be done at init."},
        {"<action type=\"blink\" version=\"1\" param=\"Cutoff\"/>", "Pad: Unknown midi message type 'blink'"},
        {"<action param=\"Cutoff\" version=\"1\"/>", "Attribute (type) required not defined"},
        {"<action type=\"set_led\" param=\"Cutoff\" itemid=\"1\"/>", "Attribute (version) required not defined"},
        {"<action type=\"set_led\" version=\"x1\" param=\"Cutoff\"/>", "Pad: Bad version for action node: 'x1'"},
        {"<action type=\"set_led\" version=\"3\" param=\"Cutoff\"/>",
         "Pad: Bad version for action node: '3'. Max version is 2"},
        {"<action type=\"lcd\" version=\"1\" param=\"Display\"/>", "Pad: Action 'lcd' not supported by protocol version 1"},
        {"<action type=\"set_led_color\" version=\"1\" param=\"Cutoff\" itemid=\"1\"/>",
         "Pad: Action 'set_led_color' not supported by protocol version 1"},
        {"<actions type=\"send_current_values\" version=\"2\"><init/></actions>",
         "Pad: Action 'send_current_values' not supported by protocol version 2"},
        {"<action type=\"set_led\" version=\"1\" param=\"Nope\" itemid=\"1\"/>", "Pad: bad parameter name: Nope"},
        {"<action type=\"lcd\" version=\"2\" param=\"Display\" onvalue=\"3\"/>", "Pad: lcd: can't have 'onvalue' attribute."},
        {"<actions type=\"lcd\" version=\"2\"><param param=\"Display\" onvalue=\"3\"/></actions>",
         "Pad: : can't have 'onvalue' attribute."},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" onvalue=\"abc\"/>", "Pad: Bad onvalue: abc"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" onvalue=\"99999999999\"/>",
         "Pad: Bad onvalue: 99999999999"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" onvalue=\"128\"/>",
         "Pad: onvalue must be between 0 and 127."},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" onvalue=\"-1\"/>",
         "Pad: onvalue must be between 0 and 127."},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" transmitfromcc=\"1\" onlyfromcc=\"0\"/>",
         "Pad: can't have both transmitfromcc and onlyfromcc."},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\"><item itemid=\"2\"/></action>",
         "Pad: action on init : can't have an itemid attribute and a list of items'"},
        {"<actions type=\"set_led\" version=\"1\"><param param=\"Cutoff\"/></actions>",
         "Pad: action on param Cutoff: must have either an itemid attribute or a list of items'"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"z\"/>", "Pad: Bad itemid: z"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\"><item itemid=\"q\"/></action>", "Pad: Bad itemid: q"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\"><item itemid=\"2\" all_items_off=\"1\"/></action>",
         "Pad: must have EITHER an itemid=Item HW or all_items_off='1' (all others items are off)"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\"><item/></action>",
         "Pad: must have EITHER an itemid=Item HW or all_items_off='1' (all others items are off)"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\"><item itemid=\"0\"/></action>",
         "Pad: cannot have itemid=0. You must use all_items_off='1' (all others items are off)"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\"><item all_items_off=\"yes\"/></action>",
         "Pad: noitem=1 is the only syntax enabled with attribute all_items_off"},
        {"<actions type=\"set_value\" version=\"2\"><param param=\"Mode\"><item itemid=\"1\"/><item itemid=\"2\"/>"
         "<item itemid=\"3\"/><item all_items_off=\"1\"/></param></actions>",
         "Pad: nb items (4) MUST BE EQUAL to param nb items (3)"},
        {"<action type=\"lcd\" version=\"2\" param=\"Display\" itemid=\"4\"/>",
         "Pad: lcd action can't have an itemid attribute or a list of items.'"},
        {"<action type=\"send_current_values\" init=\"\"><item itemid=\"4\"/></action>",
         "Pad: send_current_values action can't have an itemid attribute or a list of items.'"},
        {"<action type=\"set_led\" version=\"1\" param=\"Cutoff\" itemid=\"1\" onlyfromcc=\"yes\"/>",
         "Invalid argument for attribute onlyfromcc in node action: required 0 or 1 instead of : yes"},
        {"<flags display_values=\"2\"/>",
         "Invalid argument for attribute display_values in node flags: required 0 or 1 instead of : 2"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        // A new capture for each case, so that front() is the first error of this case and not of
        // an earlier one.
        LogCapture log("midi error\n");
        try
        {
            LoadPad(std::string(test.mBody) + "\n");
            // Reached only when the load didn't throw. It marks the failure without leaving the
            // test, so the checks after the catch still run for this case.
            ADD_FAILURE() << "accepted";
        }
        catch (const Norvane::CException& exception)
        {
            EXPECT_EQ(MessageOf(exception), test.mMessage);
            // front() on an empty list is undefined, so the test stops here if nothing was logged.
            ASSERT_FALSE(log.mMessages.empty());
            // The log holds the complete exception text, location included, which is why this
            // compares with what() and not with MessageOf.
            EXPECT_EQ(log.mMessages.front(), std::string("Error when parsing xml file: ") + exception.what());
        }
        // The read ends reset, with the opening error of the second pass logged.
        EXPECT_TRUE(mManager.GetControllers().empty());
        EXPECT_FALSE(mManager.IsOutputOpen());
        EXPECT_TRUE(mManager.GetSelectedControllerName().empty());
        EXPECT_TRUE(HasMessage(log, " Error on opening XML file : " + path));
    }
}

TEST_F(OutputMidi, ErrorsOfTheControllersThemselves)
{
    const std::string path = (mFolder / "controllers.prefmidi.xml").string();
    struct Case
    {
        std::string mBody;
        std::string mMessage;
    };
    // These errors come from the nodes around the actions. In the fifth case two midiname
    // attributes face one inputname: the names are paired by rank, so the counts must agree unless
    // no inputname is given at all. The last case shows that a flag takes 0 or 1 and not "true".
    const Case cases[] = {
        {"<controller name=\"Pad\" midiname=\"A\"/>", "Node (defaultcontroller) required not defined "},
        {"<defaultcontroller/><controller name=\"Pad\" midiname=\"A\"/>", "Attribute (name) required not defined"},
        {"<defaultcontroller name=\"Pad\"/><controller midiname=\"A\"/>", "Attribute (name) required not defined"},
        {"<defaultcontroller name=\"Pad\"/><controller name=\"Pad\" inputname=\"A\"/>",
         "Attribute (midiname) required not defined"},
        {"<defaultcontroller name=\"Pad\"/><controller name=\"Pad\" midiname=\"A\" midiname=\"B\" inputname=\"C\"/>",
         path + ": Pad : there must be as much midi input names as output names.(or don't give any input name to use "
                "the same as output)."},
        {"<defaultcontroller name=\"Pad\"/><controller name=\"Pad\" midiname=\"A\" openoutput=\"true\"/>",
         "Invalid argument for attribute openoutput in node controller: required 0 or 1 instead of : true"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        try
        {
            // Uses Write directly, since LoadPad would supply the default controller and the
            // midiname that these cases leave out.
            mManager.LoadFromFile(Write(test.mBody), NameToId);
            ADD_FAILURE() << "accepted";
        }
        catch (const Norvane::CException& exception)
        {
            EXPECT_EQ(MessageOf(exception), test.mMessage);
        }
        EXPECT_TRUE(mManager.GetControllers().empty());
    }
    // Not well-formed: the parser's error, after the same reset.
    EXPECT_THROW(mManager.LoadFromFile(Write("<controller name=\"Pad\""), NameToId), Norvane::CException);
    EXPECT_TRUE(mManager.GetControllers().empty());
}

// Both halves of every instance read the bundle's controllers file as they start: it is read once
// while it stays unchanged, and again once it changed.
TEST_F(OutputMidi, TheControllersFileIsReadOnceWhileItStaysUnchanged)
{
    const std::string path = Write("<defaultcontroller name=\"Absent\"/><controller name=\"Pad\" midiname=\"Pad A\"/>");
    // The time is set by hand, so the later change can have a clearly different one without
    // depending on the resolution of the file system's clock.
    const auto aged = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(path, aged);
    {
        // Created after the file is written, so only the opens made by the reads count.
        testsupport::FileOpenCounter opens(path);
        // Each round reads the names through the static function and the descriptions through the
        // manager. That makes four reads for a single open, so what was read must be kept outside
        // the instance and shared by both functions.
        for (int half = 0; half < 2; ++half)
        {
            EXPECT_EQ(OutputMidiManager::ParseControllerNames(path), (std::vector<std::string>{"Absent", "Pad"}));
            EXPECT_TRUE(mManager.LoadFromFile(path, NameToId));
            // Two, although the file describes one controller: the default "Absent" isn't
            // described, so the load adds an empty description for it.
            EXPECT_EQ(mManager.GetControllers().size(), 2u);
        }
        EXPECT_EQ(opens.Count(), 1);
    }
    testsupport::WriteFile(path, "<rootnode><defaultcontroller name=\"Other\"/><controller name=\"Pad\" midiname=\"Pad A\"/></rootnode>");
    // The new time is earlier than the one first read. A check that looked only for a newer time
    // would miss this change and go on returning "Absent".
    std::filesystem::last_write_time(path, aged - std::chrono::hours(1));
    EXPECT_EQ(OutputMidiManager::ParseControllerNames(path), (std::vector<std::string>{"Other", "Pad"}));
}

TEST_F(OutputMidi, AFileReadsIntoDescriptionsAndActionsInFileOrder)
{
    // The file mixes what the reader must keep apart: a default that isn't described, two
    // controllers of the same name, a group placed before the single actions, and on values
    // written in hexadecimal and octal.
    const std::string path = Write(R"(
<defaultmidiconfig name="Default"/>
<defaultcontroller name="Absent"/>
<controller name="Pad" midiname="Pad A" midiname="Pad B" openoutput="0">
  <actions type="set_value" version="2">
    <param param="Mode"><item itemid="3"/><item itemid="4"/><item all_items_off="1"/></param>
    <init itemid="9" onvalue="0x7F"/>
  </actions>
  <action type="set_led" version="1" param="Cutoff" itemid="5" transmitfromcc="1"/>
  <action type="send_current_values" init="whatever"/>
  <action type="set_led" version="1" param="Cutoff" itemid="0" onlyfromcc="1" onvalue="017"/>
  <flags display_values="1"/>
</controller>
<controller name="Pad" midiname="Second" inputname="In"/>
)");
    // The undescribed default comes first, and the duplicate "Pad" is kept.
    EXPECT_EQ(OutputMidiManager::ParseControllerNames(path), (std::vector<std::string>{"Absent", "Pad", "Pad"}));
    ASSERT_TRUE(mManager.LoadFromFile(path, NameToId));

    const auto& controllers = mManager.GetControllers();
    ASSERT_EQ(controllers.size(), 3u);
    // A reference into the manager's own list, valid as long as nothing is loaded again. Its
    // address is compared with FindController's result further down.
    const auto& pad = controllers[0];
    EXPECT_EQ(pad.mMidiNames, (std::vector<std::string>{"Pad A", "Pad B"}));
    // Without an inputname, the output names serve as input names too.
    EXPECT_EQ(pad.mInputNames, pad.mMidiNames);
    EXPECT_FALSE(pad.mOpenOutput);
    EXPECT_EQ(pad.mFlags, OutputMidiManager::kFlagDisplayValues);
    EXPECT_EQ(controllers[1].mInputNames, (std::vector<std::string>{"In"}));
    // The attribute is absent here, so an output opens unless the file says openoutput="0".
    EXPECT_TRUE(controllers[1].mOpenOutput);

    // Single actions first, then the groups.
    ASSERT_EQ(pad.mParamActions.size(), 3u);
    EXPECT_EQ(pad.mParamActions[0].mType, OutputMidiManager::kSetLed);
    EXPECT_EQ(pad.mParamActions[0].mItemId, 5);
    // 1 stands for transmitfromcc and 2, two actions below, for onlyfromcc. One field holds both,
    // which fits the error given when an action has the two attributes.
    EXPECT_EQ(pad.mParamActions[0].mCCMode, 1);
    // Zero is accepted as the itemid of the action itself, unlike on an item node, where it is an
    // error. The action then has neither an item nor a list, and sending such an action produces
    // no frame.
    EXPECT_EQ(pad.mParamActions[1].mItemId, 0);
    EXPECT_TRUE(pad.mParamActions[1].mItems.empty());
    EXPECT_EQ(pad.mParamActions[1].mCCMode, 2);
    EXPECT_EQ(pad.mParamActions[1].mOnValue, 15); // octal
    EXPECT_EQ(pad.mParamActions[2].mParamId, static_cast<int32_t>(kMode));
    EXPECT_EQ(pad.mParamActions[2].mVersion, 2);
    // The all_items_off entry is stored as 0 at its own place in the list. That is why an item
    // node may not use itemid 0: the two would look the same. The place matters, since the
    // parameter's value selects an entry by rank.
    EXPECT_EQ(pad.mParamActions[2].mItems, (std::vector<int32_t>{3, 4, 0}));
    ASSERT_EQ(pad.mInitActions.size(), 2u);
    EXPECT_EQ(pad.mInitActions[0].mType, OutputMidiManager::kSendCurrentValues);
    // The file gives no version here. send_current_values falls back to 1, while set_led without a
    // version is refused.
    EXPECT_EQ(pad.mInitActions[0].mVersion, 1);
    // An init action belongs to no parameter, which -1 marks.
    EXPECT_EQ(pad.mInitActions[0].mParamId, -1);
    EXPECT_EQ(pad.mInitActions[1].mItemId, 9);
    // "0x7F" is read as hexadecimal, giving 127, the highest on value allowed. The prefix selects
    // the base, as the leading zero of "017" does above: 1 * 8 + 7 = 15.
    EXPECT_EQ(pad.mInitActions[1].mOnValue, 127);

    // The default controller is not described: an empty one is added and selected, with no output.
    EXPECT_EQ(controllers[2].mName, "Absent");
    EXPECT_FALSE(controllers[2].mOpenOutput);
    EXPECT_EQ(mManager.GetSelectedControllerName(), "Absent");
    EXPECT_FALSE(mManager.IsOutputOpen());
    // Cutoff is listed once although two actions name it. The ids come from "Pad" while "Absent"
    // is selected, so the list isn't limited to the selected controller.
    EXPECT_EQ(mManager.GetControllerParamIds(), (std::vector<uint32_t>{kCutoff, kMode}));
    // The first description of a name wins; an unknown name finds the empty description.
    EXPECT_EQ(&mManager.FindController("Pad"), &pad);
    // The lookup respects case. An unknown name gives a description with an empty name and no
    // exception, so a caller must test the name to know whether something was found.
    EXPECT_TRUE(mManager.FindController("pad").mName.empty());
}

TEST_F(OutputMidi, FilesWithoutControllersAreNoError)
{
    LogCapture log("midi info\n");
    const std::string configsOnly = Write("<defaultmidiconfig name=\"Default\"/>\n");
    EXPECT_TRUE(OutputMidiManager::ParseControllerNames(configsOnly).empty());
    // False means that there was nothing to load. A file that does hold a controller but lacks the
    // default node throws instead.
    EXPECT_FALSE(mManager.LoadFromFile(configsOnly, NameToId));
    EXPECT_TRUE(HasMessage(log, configsOnly + ": no MIDI controller."));
    EXPECT_TRUE(HasMessage(log, configsOnly + ": no output midi config."));

    const std::string missing = (mFolder / "missing.xml").string();
    EXPECT_TRUE(OutputMidiManager::ParseControllerNames(missing).empty());
    EXPECT_FALSE(mManager.LoadFromFile(missing, NameToId));
    // The two reads log the same error under their own names, so the log tells which of them met
    // the missing file.
    EXPECT_TRUE(HasMessage(log, "OutputMidiManager::ParseControllerNames ]  Error on opening XML file : " + missing));
    EXPECT_TRUE(HasMessage(log, "OutputMidiManager::LoadMIDIControllers ]  Error on opening XML file : " + missing));
}

// ---- Devices ----

TEST_F(OutputMidi, TheOutputOpensByExactDeviceNameAndSendsTheInitActions)
{
    // "pad b" comes before "Pad B" to show that case counts: a loose comparison would open device
    // 0.
    mDevices->SetDevices({"pad b", "Pad B", "Other"});
    ASSERT_TRUE(mManager.LoadFromFile(Write(R"(
<defaultcontroller name="Pad"/>
<controller name="Off" midiname="Other" openoutput="0"><action type="set_led" version="1" init="" itemid="1"/></controller>
<controller name="Pad" midiname="Pad A" midiname="Pad B" inputname="In A" inputname="In B">
  <action type="set_led" version="1" init="" itemid="7"/>
  <action type="set_value" version="2" init="" itemid="8"/>
</controller>)"),
                                      NameToId));
    // Only the second name is present, at rank 1 of the devices; the init actions go at 1.0, back to back.
    EXPECT_TRUE(mManager.IsOutputOpen());
    EXPECT_EQ(mDevices->OpenedDevices(), (std::vector<int>{1}));
    EXPECT_EQ(mManager.FindController("Pad").mDeviceIndex, 1);
    // The input name is taken at the rank of the output name that matched: "Pad B" is second, so
    // "In B" is returned.
    EXPECT_EQ(mManager.GetConnectedDeviceName(), "In B");
    EXPECT_EQ(mDevices->SentBytes(), (std::vector<Bytes>{HardwareFrame({0x02, 0x08, 0x03, 7, 127}),
                                                         HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x00, 8, 127})}));
    EXPECT_TRUE(mPauses.empty());
    // "Off" is listed first among the present ones; its "openoutput" plays no part in that.
    EXPECT_EQ(mManager.FindConnectedController(), "Off");

    // A description that never opens: current, nothing opened, no init action, changes send nothing.
    mDevices->Clear();
    // With -1, the manager may try each name of the description. "Other" is present among the
    // devices, so it is openoutput="0" that keeps this output closed.
    mManager.OpenControllerOutput(mManager.FindController("Off"), -1);
    EXPECT_EQ(mManager.GetSelectedControllerName(), "Off");
    EXPECT_FALSE(mManager.IsOutputOpen());
    EXPECT_TRUE(mDevices->OpenedDevices().empty());
    const ParamValue on(1.0f);
    mManager.ParamChangedNotification(kCutoff, &on, Origin::kProgram);
    EXPECT_TRUE(mDevices->SentFrames().empty());

    // With a device index only that name is tried; the index stays when nothing opens.
    mManager.OpenControllerOutput(mManager.FindController("Pad"), 0);
    EXPECT_FALSE(mManager.IsOutputOpen());
    EXPECT_EQ(mManager.FindController("Pad").mDeviceIndex, 1);
    mManager.OpenControllerOutput(mManager.FindController("Pad"), 1);
    EXPECT_TRUE(mManager.IsOutputOpen());

    // No device of any name, or one that fails to open: no output.
    mDevices->SetDevices({"Pad A "});
    mManager.OpenControllerOutput(mManager.FindController("Pad"), -1);
    EXPECT_FALSE(mManager.IsOutputOpen());
    EXPECT_EQ(mManager.FindConnectedController(), "");
    mDevices->SetDevices({"Pad A"});
    mDevices->FailOpening();
    mManager.OpenControllerOutput(mManager.FindController("Pad"), -1);
    EXPECT_FALSE(mManager.IsOutputOpen());
    // The index is set once the name is found, even though the device then fails to open. An index
    // or a connected device name is therefore no proof of an open output; IsOutputOpen is what
    // tells.
    EXPECT_EQ(mManager.FindController("Pad").mDeviceIndex, 0);
    EXPECT_EQ(mManager.GetConnectedDeviceName(), "In A");
}

// Without a hardware controller selected the devices are never listed (on a machine without a
// sequencer each listing prints errors on the host's output); once one is, they are.
TEST_F(OutputMidi, DevicesAreListedOnlyWhileAHardwareControllerIsSelected)
{
    mDevices->SetDevices({"Pad A"});
    const char* const controllers = R"(
<defaultcontroller name="None"/>
<controller name="Pad" midiname="Pad A"><action type="set_led" version="1" init="" itemid="7"/></controller>)";
    // "None" is the default but isn't described, so the manager selects an empty description that
    // has no device name to look for.
    ASSERT_TRUE(mManager.LoadFromFile(Write(controllers), NameToId));
    EXPECT_EQ(mManager.GetSelectedControllerName(), "None");
    EXPECT_EQ(mManager.FindConnectedController(), "");
    mManager.OpenControllerOutput(mManager.FindController("None"), -1);
    // Covers the load, the search for a connected controller and the explicit opening of "None":
    // none of them may ask for the list of devices.
    EXPECT_EQ(mDevices->Listings(), 0);

    mManager.OpenControllerOutput(mManager.FindController("Pad"), -1);
    EXPECT_TRUE(mManager.IsOutputOpen());
    EXPECT_EQ(mManager.FindConnectedController(), "Pad");
    // Opening "Pad" and the search after it add up to two listings.
    EXPECT_EQ(mDevices->Listings(), 2);
}

TEST_F(OutputMidi, AnInitActionCanResendTheCurrentValuesOneMillisecondApart)
{
    // Changed before the load, because the load opens the output and the init action reads the
    // current value at that moment.
    mParams.mParams.at(kCutoff).mValue = ParamValue(0.5f);
    ASSERT_TRUE(LoadPad(R"(
<action type="set_value" version="1" param="Cutoff" itemid="5"/>
<action type="lcd" version="2" param="Display"/>
<action type="set_led" version="1" param="Mode"><item itemid="1"/><item itemid="2"/><item itemid="3"/></action>
<action type="send_current_values" init=""/>
)"));
    // Mode at 1.0 selects its third item: all three off, then item 3 on. The lcd action is skipped.
    EXPECT_EQ(mDevices->SentBytes(),
              (std::vector<Bytes>{HardwareFrame({0x02, 0x02, 0x03, 5, 64}), HardwareFrame({0x02, 0x08, 0x03, 1, 0}),
                                  HardwareFrame({0x02, 0x08, 0x03, 2, 0}), HardwareFrame({0x02, 0x08, 0x03, 3, 0}),
                                  HardwareFrame({0x02, 0x08, 0x03, 3, 127})}));
    // The pauses follow actions, not frames: one for Cutoff and one for Mode, whose list alone
    // takes four frames. The skipped lcd action adds none.
    EXPECT_EQ(mPauses.size(), 2u);
}

// ---- Frames ----

TEST_F(OutputMidi, ItemFramesOfBothVersions)
{
    // An empty "Pad" is enough to open the output, and it sends nothing by itself.
    ASSERT_TRUE(LoadPad(""));
    struct Case
    {
        const char* mWhat;
        Action mAction;
        float mValue;
        std::vector<Bytes> mFrames;
    };
    using OM = OutputMidiManager;
    // For a list, each real item is first sent as off, then the entry selected by the value is
    // sent as on. With {3, 4, 0}, 0.5 selects the second entry: 3 off, 4 off, 4 on. At 1.0 the
    // third entry, 0, is selected, and only the two off frames go out. Version 1 keeps the low 7
    // bits of an item, so 0x85 becomes 0x05, and version 2 keeps 8, so 0x185 becomes 0x85. The
    // last four cases expect no frame and no exception.
    const Case cases[] = {
        {"set_value v1 item 5 at 0.5", MakeAction(OM::kSetValue, 1, 5), 0.5f, {HardwareFrame({0x02, 0x02, 0x03, 0x05, 0x40})}},
        {"set_value v1 at 1.0 is limited", MakeAction(OM::kSetValue, 1, 5), 1.0f, {HardwareFrame({0x02, 0x02, 0x03, 5, 127})}},
        {"set_value v1 at 0", MakeAction(OM::kSetValue, 1, 5), 0.0f, {HardwareFrame({0x02, 0x02, 0x03, 5, 0})}},
        {"set_value v1 keeps 7 bits of the item", MakeAction(OM::kSetValue, 1, 0x85), 0.5f,
         {HardwareFrame({0x02, 0x02, 0x03, 0x05, 0x40})}},
        {"set_value v2", MakeAction(OM::kSetValue, 2, 5), 0.5f, {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x00, 0x05, 0x40})}},
        {"set_value v2 keeps 8 bits of the item", MakeAction(OM::kSetValue, 2, 0x185), 0.5f,
         {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x00, 0x85, 0x40})}},
        {"set_value on value", MakeAction(OM::kSetValue, 1, 5, {}, 33), 0.9f, {HardwareFrame({0x02, 0x02, 0x03, 5, 33})}},
        {"set_led at exactly 0.5 is off", MakeAction(OM::kSetLed, 1, 6), 0.5f, {HardwareFrame({0x02, 0x08, 0x03, 6, 0})}},
        {"set_led above 0.5 is on", MakeAction(OM::kSetLed, 1, 6), 0.51f, {HardwareFrame({0x02, 0x08, 0x03, 6, 127})}},
        {"set_led v2 with its on value", MakeAction(OM::kSetLed, 2, 6, {}, 20), 0.51f,
         {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 6, 20})}},
        {"set_led_color", MakeAction(OM::kSetLedColor, 2, 6, {}, 9), 1.0f, {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x11, 6, 9})}},
        {"set_value list, selected entry is all-off", MakeAction(OM::kSetValue, 1, 0, {3, 4, 0}), 1.0f,
         {HardwareFrame({0x02, 0x02, 0x03, 3, 0}), HardwareFrame({0x02, 0x02, 0x03, 4, 0})}},
        {"set_value list, second entry", MakeAction(OM::kSetValue, 1, 0, {3, 4, 0}), 0.5f,
         {HardwareFrame({0x02, 0x02, 0x03, 3, 0}), HardwareFrame({0x02, 0x02, 0x03, 4, 0}), HardwareFrame({0x02, 0x02, 0x03, 4, 127})}},
        {"set_led list with on value", MakeAction(OM::kSetLed, 2, 0, {3, 4}, 50), 0.0f,
         {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 3, 0}), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 4, 0}),
          HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x10, 3, 50})}},
        {"set_led_color list: every item, whatever the value", MakeAction(OM::kSetLedColor, 2, 0, {3, 4}, 9), 0.0f,
         {HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x11, 3, 9}), HardwareFrame({0x7F, 0x42, 0x02, 0x00, 0x11, 4, 9})}},
        {"an item action with neither item nor list", MakeAction(OM::kSetValue, 1, 0), 0.5f, {}},
        {"no sender for set_led_color v1", MakeAction(OM::kSetLedColor, 1, 6), 1.0f, {}},
        {"unknown version", MakeAction(OM::kSetValue, 3, 6), 1.0f, {}},
        {"unknown type", MakeAction(7, 1, 6), 1.0f, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mWhat);
        mDevices->Clear();
        Action action = test.mAction;
        // Calls the sender directly, so the origin of a change and the hold after a control change
        // play no part in the result.
        mManager.SendAction(action, ParamValue(test.mValue));
        EXPECT_EQ(mDevices->SentBytes(), test.mFrames);
    }
}

TEST_F(OutputMidi, DisplayFramesHoldTwoLinesOfSixteenCharacters)
{
    ASSERT_TRUE(LoadPad(""));
    const auto frameOf = testsupport::HardwareDisplayFrame;
    struct Case
    {
        std::string mText;
        std::vector<Bytes> mFrames;
    };
    // The text is split at a line feed, or after 16 characters when none comes earlier: "20
    // characters he" fills the first line and "re.." goes on the second. The second line is filled
    // with spaces up to 16, the first isn't, and a third line is dropped. Characters keep 7 bits,
    // so 0xC1 becomes 0x41, "A". The zero byte ends the text after "ab", and an empty text sends
    // no frame.
    const Case cases[] = {
        {"Cutoff:\n1234.5 Hz", {frameOf("Cutoff:", "1234.5 Hz       ")}},
        {"20 characters here..", {frameOf("20 characters he", "re..            ")}},
        {"Sixteen chars ok\nsecond", {frameOf("Sixteen chars ok", "second          ")}},
        {"Name\nfirst\nsecond", {frameOf("Name", "first           ")}},
        {"Short", {frameOf("Short", "                ")}},
        {std::string("\xC1\x62", 2) + "\n" + std::string("ab\0cd", 5), {frameOf("Ab", "ab")}},
        {"", {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mText);
        mDevices->Clear();
        Action action = MakeAction(OutputMidiManager::kLcd, 2, 0);
        mManager.SendAction(action, Text(test.mText));
        EXPECT_EQ(mDevices->SentBytes(), test.mFrames);
    }
    // 7 characters, a line feed and 8 more: 10 + 7 + 2 + 16 + 2 bytes.
    mDevices->Clear();
    Action action = MakeAction(OutputMidiManager::kLcd, 2, 0);
    mManager.SendAction(action, Text("1234567\n12345678"));
    // Stops the test if no frame was recorded, since the next line reads the first one.
    ASSERT_EQ(mDevices->SentBytes().size(), 1u);
    // The 8 characters of the second line count as 16 because of the spaces that fill it.
    EXPECT_EQ(mDevices->SentBytes()[0].size(), 37u);
    // A float value shows nothing.
    mDevices->Clear();
    mManager.SendAction(action, ParamValue(0.5f));
    EXPECT_TRUE(mDevices->SentFrames().empty());
}

TEST_F(OutputMidi, SentBytesAreLoggedInHexadecimal)
{
    ASSERT_TRUE(LoadPad(""));
    // Starts after the load, so the messages of the load aren't among those searched.
    LogCapture log("midi debug\n");
    Action action = MakeAction(OutputMidiManager::kSetValue, 1, 5);
    mManager.SendAction(action, ParamValue(0.5f));
    char expected[64];
    // Ten bytes at three characters each, with the space after the last one, make 30 characters
    // and a terminator, which fits the buffer. The value 0.5 appears as 64 in the first message
    // and as 40 in the bytes.
    std::snprintf(expected, sizeof expected, "f0 %02x %02x %02x 02 02 03 05 40 f7 ", kHardwareManufacturerId[0],
                  kHardwareManufacturerId[1], kHardwareManufacturerId[2]);
    EXPECT_TRUE(HasMessage(log, "SetValue: itemid 5, value 64 (float val: 0.5)"));
    EXPECT_TRUE(HasMessage(log, expected));
}

// ---- Changes ----

TEST_F(OutputMidi, ChangesFromAControlChangeAreNotEchoedAndHoldOthersFiftyMilliseconds)
{
    // One action for each mode, told apart by item: 1 is the default, 2 also transmits changes
    // coming from a control change, and 3 answers only to those.
    ASSERT_TRUE(LoadPad(R"(
<action type="set_value" version="1" param="Cutoff" itemid="1"/>
<action type="set_value" version="1" param="Cutoff" itemid="2" transmitfromcc="1"/>
<action type="set_value" version="1" param="Cutoff" itemid="3" onlyfromcc="1"/>
)"));
    const ParamValue value(0.5f);
    // Returns the items sent since the last call and then clears the record, so each step sees
    // only its own frames. Index 7 is right for version 1 frames only: the start byte, three
    // manufacturer bytes and three command bytes come before the item.
    const auto itemsSent = [this] {
        std::vector<int> items;
        for (const Bytes& bytes : mDevices->SentBytes())
            items.push_back(bytes[7]);
        mDevices->Clear();
        return items;
    };
    struct Step
    {
        // Counted from the step before, not from the control change: 10, 40 and 1 add up to 51 ms.
        int64_t mAfterMs;
        uint32_t mOrigin;
        std::vector<int> mItems;
    };
    // The hold affects only item 1, the default action; item 2 goes out during it. The last step
    // sends item 1 with no time passed since the host automation and ghost changes, so those two
    // don't start a new hold.
    const Step steps[] = {
        {0, Origin::kProgram, {1, 2}},        // the first change is never held back
        {0, Origin::kMidiController, {2, 3}}, // not echoed by the default action
        {10, Origin::kProgram, {2}},          // held back 10 ms after the control change
        {40, Origin::kProgram, {2}},          // 50 ms exactly is still within the hold
        {1, Origin::kProgram, {1, 2}},        // 51 ms
        {0, Origin::kHostAutomation, {}},
        {0, Origin::kMidiGhost, {}},
        {0, 13, {1, 2}},                      // an editor's own origin
    };
    size_t pauses = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.mOrigin);
        // Milliseconds to the nanoseconds of the clock.
        mNow += step.mAfterMs * 1'000'000;
        mManager.ParamChangedNotification(kCutoff, &value, step.mOrigin);
        // Read straight after the notification, so the frames must have been sent before that call
        // returned.
        EXPECT_EQ(itemsSent(), step.mItems);
        pauses += step.mItems.size();
        EXPECT_EQ(mPauses.size(), pauses); // one pause after each action sent
    }
    // Another parameter sends nothing.
    mManager.ParamChangedNotification(kMode, &value, Origin::kProgram);
    EXPECT_TRUE(itemsSent().empty());
}

TEST_F(OutputMidi, NoFrameNorPauseRunsOffTheMessageThread)
{
    // This thread is JUCE's message thread; another one stands for the audio thread.
    juce::MessageManager::getInstance();
    ASSERT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
    ASSERT_TRUE(LoadPad(R"(
<action type="set_value" version="1" param="Cutoff" itemid="1"/>
<action type="set_led" version="1" param="Cutoff" itemid="2"/>
)"));
    const ParamValue value(1.0f);
    // The thread makes both kinds of request, a notified change and a resend of the current
    // values. Each concerns the same two actions, which gives the four frames expected later.
    std::thread audio([this, &value] {
        mManager.ParamChangedNotification(kCutoff, &value, Origin::kProgram);
        mManager.SendCurrentValues();
    });
    // After the join both requests have been made, but the dispatch loop hasn't run yet. A frame
    // or a pause found now could only come from the audio thread.
    audio.join();
    EXPECT_TRUE(mDevices->SentFrames().empty());
    EXPECT_TRUE(mPauses.empty());

    // Runs the work waiting for the message thread, for 50 ms. Nothing would be sent without it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    const auto sent = mDevices->SentFrames();
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& frame : sent)
        EXPECT_EQ(frame.mThread, std::this_thread::get_id());
    // The change carries its own value, 1.0, sent as 127. The resend that follows reads the
    // parameter, which the notification didn't alter, so its first frame is at index 2 with 32.
    EXPECT_EQ(sent[0].mBytes, HardwareFrame({0x02, 0x02, 0x03, 1, 127}));
    EXPECT_EQ(sent[2].mBytes, HardwareFrame({0x02, 0x02, 0x03, 1, 32})); // the current value, 0.25
    ASSERT_EQ(mPauses.size(), 4u);
    for (const auto& thread : mPauses)
        EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(OutputMidi, AChangePostedToTheMessageThreadOutlivingTheManagerDoesNothing)
{
    juce::MessageManager::getInstance();
    // A separate manager on the heap, so the test can destroy it at a chosen moment. The fixture's
    // own manager loads nothing here, so a recorded frame could only come from this one.
    auto manager = std::make_unique<OutputMidiManager>();
    manager->SetDevices(mDevices);
    manager->SetPause([] {});
    ASSERT_TRUE(manager->LoadFromFile(
        Write("<defaultcontroller name=\"Pad\"/><controller name=\"Pad\" midiname=\"Pad Port\">"
              "<action type=\"set_value\" version=\"1\" param=\"Cutoff\" itemid=\"1\"/></controller>"),
        NameToId));
    const ParamValue value(1.0f);
    // Joined at once, so the change has been notified before the manager is destroyed.
    std::thread([&manager, &value] { manager->ParamChangedNotification(kCutoff, &value, Origin::kProgram); }).join();
    // The order is the point of the test: the manager must go after the change is posted and
    // before the loop runs. The waiting call then has to notice that its manager is gone, or it
    // would use a destroyed object.
    manager.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    // The file has no init action, so the load sent nothing and any frame here would come from the
    // late change.
    EXPECT_TRUE(mDevices->SentFrames().empty());
}
