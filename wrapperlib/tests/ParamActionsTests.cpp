// The parameter actions of an actions file, each through a controller that a test host drives:
// reset groups, data loads from XML files, linked parameters, dispatch to state or preferences
// storage and parameter information per source value.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "actions/ParamDispatcher.h"
#include "actions/ParamInfoModifier.h"
#include "actions/ParamLinked.h"
#include "actions/ParamReseter.h"
#include "actions/XMLDataLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// Internal parameters the fixtures act on, appended to the product's own.
const char* const kExtraParams = R"(
		<param name="Src3" transmittedtoprocessor="0" default_item="0"><item text="A" /><item text="B" /><item text="C" /></param>
		<param name="Src4" transmittedtoprocessor="0" default_item="0"><item text="W" /><item text="X" /><item text="Y" /><item text="Z" /></param>
		<param name="Src2" transmittedtoprocessor="0" default_item="0"><item text="One" /><item text="Two" /></param>
		<param name="P1" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="P2" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="P3" transmittedtoprocessor="0" defaultvalnorm="0.25" mapping-min="0" mapping-max="200" />
		<param name="Link" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Switch" transmittedtoprocessor="0" savedinpreffile="1" default_item="0"><item text="Off" /><item text="On" /></param>
		<param name="Front" transmittedtoprocessor="0" savedinstate="0" savedinpreset="0" defaultvalnorm="0" />
		<param name="Store0" transmittedtoprocessor="0" defaultvalnorm="0.2" />
		<param name="Store1" transmittedtoprocessor="0" savedinpreffile="1" defaultvalnorm="0.6" />
		<param name="Dest" transmittedtoprocessor="0" defaultvalnorm="0" />
		<param name="Blob" datasize="6" transmittedtoprocessor="0" />)";

// Drives one controller through parameter names. A test writes the files it needs, calls Build,
// and then works with Set, Get and Bytes; until Build, or the test itself, has set mController,
// those helpers have nothing to work on. Tests that go through several actions files make a folder
// and a host of their own per case, since the fixture's host is initialized once. The folder is
// declared before the host, so it is still there when the host is destroyed.
class ParamActions : public ::testing::Test
{
protected:
    // Builds the controller with the actions file; the result of initialize.
    tresult Build(const std::string& inActions)
    {
        // Both files must be in place before Initialize, which reads them. The result is handed
        // back unchecked because some tests expect kResultFalse.
        mFolder.WriteParamFileWithExtraParams(kExtraParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", inActions);
        const tresult result = mHost.Initialize();
        mController = mHost.Controller();
        return result;
    }
    uint32_t Id(const std::string& inName) const
    {
        // EXPECT is used since ASSERT cannot leave a function that returns a value. An unknown
        // name therefore fails the test but goes on with id 0, so look at the first failure.
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // The actions run within this call: the tests read the parameters they change right
    // afterwards, without running any messages.
    void Set(const std::string& inName, float inValue) { mController->SetParamValue(Id(inName), inValue); }
    float Get(const std::string& inName) { return mController->GetParamValue(Id(inName)); }
    std::vector<uint8_t> Bytes(const std::string& inName)
    {
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(Id(inName), size, data);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // An entry can be null where an element counts but builds no action here, so check before use.
    const std::vector<std::unique_ptr<IParamAction>>& Actions() const { return mController->GetSlot(0).mParamActions; }
    std::string ActionsPath() const
    {
        return (mFolder.GetPath() / (ControllerFolder::ModuleBaseName() + "_actions.xml")).string();
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

// Records the changes of the parameters it listens to, in order.
class ChangeRecorder : public IParamListener
{
public:
    // Adds itself to each listed parameter, so the ids must exist and the controller must outlive
    // the recorder. Creating it after the preparing writes keeps those out of mChanges.
    ChangeRecorder(BaseController* inController, const std::vector<uint32_t>& inIds)
        : mController(inController)
        , mIds(inIds)
    {
        for (uint32_t id : mIds)
            mController->GetParameter(id)->AddListener(this);
    }
    ~ChangeRecorder() override
    {
        for (uint32_t id : mIds)
            mController->GetParameter(id)->RemoveListener(this);
    }
    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override
    {
        mChanges.push_back({inParamId, FloatOf(inValue), inOrigin});
    }
    struct Change
    {
        uint32_t mId;
        float mValue;
        uint32_t mOrigin;
    };
    std::vector<Change> mChanges;

private:
    BaseController* mController;
    std::vector<uint32_t> mIds;
};

// An actions file of these elements makes initialize fail with the message logged.
void ExpectRefused(const std::string& inElements, const std::string& inMessage)
{
    SCOPED_TRACE(inElements);
    ControllerFolder folder;
    folder.WriteParamFileWithExtraParams(kExtraParams);
    folder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", "<rootnode>" + inElements + "</rootnode>");
    // The capture has to start before Initialize, where the message is logged. HasMessage is
    // content with a part of it, as some cases pass a text that breaks off.
    LogCapture log("description error\n");
    ControllerHost host;
    EXPECT_EQ(host.Initialize(), kResultFalse);
    EXPECT_TRUE(HasMessage(log, inMessage)) << inMessage;
}

} // namespace

// ---- The actions file ----

TEST_F(ParamActions, ElementsAreBuiltInDocumentOrderAndMissingIncludesAreSkipped)
{
    mFolder.WriteFile("more_actions.xml", R"(<rootnode><param_linked><param name="P1"/><param name="P2"/></param_linked></rootnode>)");
    LogCapture log("description error\n");
    ASSERT_EQ(Build(R"(<rootnode>
        <param_info_modifier src="Src2" dest="Dest"><child name="a"/><child name="b"/></param_info_modifier>
        <Param_Reseter src="Src2"><child name="One"/><child name="Two"/></Param_Reseter>
        <something_else/>
        <xmlfile_actions filename="more_actions.xml"/>
        <xmlfile_actions filename="missing.xml"/>
        <param_reseter src="Src2"><child name="One"/><child name="Two"/></param_reseter>
        <param_linked tonebay="1"><param name="P1"/></param_linked>
        <param_dispatcher param="Switch"/>
        <xmlfile_actions filename="more_actions.xml"/>
    </rootnode>)"),
              kResultOk);
    const auto& actions = Actions();
    // Six entries: the info modifier, the included link, the lower-case reset, the null for
    // tonebay, the dispatcher and the included link again. Param_Reseter is skipped because names
    // are case-sensitive, something_else because it is unknown, and missing.xml only leaves a log
    // message without failing initialize.
    ASSERT_EQ(actions.size(), 6u);
    EXPECT_NE(dynamic_cast<ParamInfoModifier*>(actions[0].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamLinked*>(actions[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamReseter*>(actions[2].get()), nullptr);
    EXPECT_EQ(actions[3], nullptr); // for the multi-instrument host only
    EXPECT_NE(dynamic_cast<ParamDispatcher*>(actions[4].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParamLinked*>(actions[5].get()), nullptr);
    EXPECT_TRUE(HasMessage(log, "[XML] Could not get file: missing.xml"));
}

TEST_F(ParamActions, ActionsFilesThatIncludeThemselvesStopWithAnErrorAndBuildNothingTwice)
{
    const std::string own = ControllerFolder::ModuleBaseName() + "_actions.xml";
    const std::string linked = R"(<param_linked><param name="P1"/><param name="P2"/></param_linked>)";
    struct Case
    {
        const char* mName;
        std::string mOwnInclude;
        std::vector<std::pair<std::string, std::string>> mFiles;
        std::string mCycleFile;
        size_t mBuilt;
    };
    // Directly: one link is built, then the file meets itself. Through two others: own, b and c
    // build one link each, then c includes b again, so 3 are built and b is the file named.
    const Case cases[] = {
        {"directly", own, {}, own, 1},
        {"through two others",
         "b_actions.xml",
         {{"b_actions.xml", "<rootnode>" + linked + R"(<xmlfile_actions filename="c_actions.xml"/></rootnode>)"},
          {"c_actions.xml", "<rootnode>" + linked + R"(<xmlfile_actions filename="b_actions.xml"/></rootnode>)"}},
         "b_actions.xml",
         3},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        ControllerFolder folder;
        folder.WriteParamFileWithExtraParams(kExtraParams);
        // A second link follows the include, so the count would come out higher if reading went on
        // after the error or a file were built twice.
        folder.WriteFile(own, "<rootnode>" + linked + "<xmlfile_actions filename=\"" + test.mOwnInclude +
                                  "\"/>" + linked + "</rootnode>");
        for (const auto& [name, text] : test.mFiles)
            folder.WriteFile(name, text);
        LogCapture log("description error\n");
        ControllerHost host;
        EXPECT_EQ(host.Initialize(), kResultFalse);
        const std::string cycle = (folder.GetPath() / test.mCycleFile).string();
        EXPECT_TRUE(HasMessage(log, "[XML] Error on parse file " + cycle + " : Actions file includes itself: " + cycle));
        EXPECT_EQ(host.Controller()->GetSlot(0).mParamActions.size(), test.mBuilt);
    }
}

// A long chain of distinct actions files stops at the depth limit with an error, having built the
// actions of the files it read, instead of exhausting the stack.
TEST_F(ParamActions, AChainOfIncludesStopsAtTheDepthLimit)
{
    const std::string own = ControllerFolder::ModuleBaseName() + "_actions.xml";
    const std::string linked = R"(<param_linked><param name="P1"/><param name="P2"/></param_linked>)";
    ControllerFolder folder;
    folder.WriteParamFileWithExtraParams(kExtraParams);
    auto fileName = [](int inIndex) { return "chain" + std::to_string(inIndex) + "_actions.xml"; };
    folder.WriteFile(own, "<rootnode>" + linked + "<xmlfile_actions filename=\"" + fileName(1) + "\"/></rootnode>");
    for (int i = 1; i < 400; ++i)
        folder.WriteFile(fileName(i), "<rootnode>" + linked + "<xmlfile_actions filename=\"" + fileName(i + 1) +
                                          "\"/></rootnode>");
    // The last file includes nothing, so without a limit the chain would end normally with 401
    // actions.
    folder.WriteFile(fileName(400), "<rootnode>" + linked + "</rootnode>");
    LogCapture log("description error\n");
    ControllerHost host;
    EXPECT_EQ(host.Initialize(), kResultFalse);
    // The product's file is the first and chain1 the second, so chain31 is the 32nd and chain32
    // would be the 33rd. It is refused before its action is built, and the 32 files read before it
    // have contributed one each.
    const std::string refused = (folder.GetPath() / fileName(32)).string();
    EXPECT_TRUE(HasMessage(log, "Actions file " + refused + " nested more than 32 files deep"));
    EXPECT_EQ(host.Controller()->GetSlot(0).mParamActions.size(), 32u);
}

// A refused action names the file, the line and the element it is written in.
TEST_F(ParamActions, ARefusedActionNamesItsFileLineAndElement)
{
    const std::string own = ControllerFolder::ModuleBaseName() + "_actions.xml";
    ControllerFolder folder;
    folder.WriteParamFileWithExtraParams(kExtraParams);
    folder.WriteFile(own, "<rootnode>\n<param_linked><param name=\"P1\"/><param name=\"P2\"/></param_linked>\n"
                          "\n<param_linked title=\"bad\"><param name=\"NoSuchParam\"/></param_linked>\n</rootnode>\n");
    LogCapture log("description error\n");
    ControllerHost host;
    EXPECT_EQ(host.Initialize(), kResultFalse);
    EXPECT_TRUE(HasMessage(log, (folder.GetPath() / own).string() + ":4: <param_linked title=\"bad\">: "));
}

TEST_F(ParamActions, TemplatesExpandAndArraysReplacesAndGroupsAreRefused)
{
    const std::string refused = "<array> and <replace> nodes are not supported in this context. Use <for> instead.";
    struct Case
    {
        std::string mBody;
        size_t mBuilt; // before the failure, if any
        std::string mMessage;
    };
    const std::string linked = R"(<param_linked><param name="P1"/><param name="P2"/></param_linked>)";
    // The first body builds 3 actions: the loop gives P1 with P3 and P2 with P3, the replaced NAME
    // gives P2 with P3, and the part under a zero condition is dropped. An array node is refused
    // when it is reached, so the link before it counts; replace and group nodes are refused before
    // anything is built, although the same link precedes them. The loop from 1 to 10001 has one
    // value more than allowed and yields nothing.
    const Case cases[] = {
        {R"(<for src="IDX" from="1" to="2"><param_linked><param name="PIDX"/><param name="P3"/></param_linked></for>
            <with src="NAME" string="P2"><if constant="1"><param_linked><param name="NAME"/><param name="P3"/></param_linked></if></with>
            <if constant="0">)" + linked + "</if>",
         3, ""},
        {"<param_linked><param name=\"P1\"/><param name=\"P2\"/></param_linked><array/>", 1, refused},
        {linked + "<replace/>", 0, refused},
        {linked + "<group/>", 0, refused},
        {R"(<for src="IDX" from="1" to="10001"><param_linked><param name="P1"/></param_linked></for>)", 0,
         "<for>: src (IDX) runs over more than 10000 values: from 1 to 10001"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mBody);
        ControllerFolder folder;
        folder.WriteParamFileWithExtraParams(kExtraParams);
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml",
                         "<rootnode>" + test.mBody + "</rootnode>");
        LogCapture log("description error\n");
        ControllerHost host;
        const tresult result = host.Initialize();
        const size_t built = host.Controller()->GetSlot(0).mParamActions.size();
        EXPECT_EQ(built, test.mBuilt);
        if (test.mMessage.empty())
        {
            EXPECT_EQ(result, kResultOk);
            continue;
        }
        EXPECT_EQ(result, kResultFalse);
        EXPECT_TRUE(HasMessage(log, test.mMessage));
    }
}

// ---- Reset groups ----

TEST_F(ParamActions, ReseterAppliesTheSelectedItemsGroupThenAllAndWaitsForPresetLoads)
{
    ASSERT_EQ(Build(R"(<rootnode><param_reseter src="Src3">
        <child name="A"><param name="P1" defaultvalnorm="0.1"/></child>
        <child name="B"><param name="P1" defaultvalnorm="0.2"/></child>
        <child name="C"><param name="P1" defaultvalnorm="0.3"/></child>
        <all><param name="P2" defaultvalnorm="0.9"/></all>
    </param_reseter></rootnode>)"),
              kResultOk);
    Set("PresetLoading", 0.0f);
    const uint32_t p1 = Id("P1");
    const uint32_t p2 = Id("P2");
    // The item is the truncated product of value and highest index: 0.49 x 2 = 0.98 gives A, 0.5 x
    // 2 = 1 gives B and 1.0 x 2 = 2 gives C.
    const std::pair<float, float> steps[] = {{0.0f, 0.1f}, {0.49f, 0.1f}, {0.5f, 0.2f}, {1.0f, 0.3f}};
    for (const auto& [source, expected] : steps)
    {
        SCOPED_TRACE(source);
        Set("P1", 0.0f);
        Set("P2", 0.0f);
        if (source == 0.49f)
            Set("Src3", 0.7f); // a different value first, so that 0.49 is a change
        // Attached after the detour over 0.7, whose resets must not be counted. That detour has
        // already put P2 at 0.9, and yet both notifications are expected in the 0.49 step: a reset
        // notifies even where the value stays the same.
        ChangeRecorder recorder(mController, {p1, p2});
        Set("Src3", source);
        ASSERT_EQ(recorder.mChanges.size(), 2u);
        EXPECT_EQ(recorder.mChanges[0].mId, p1);
        EXPECT_FLOAT_EQ(recorder.mChanges[0].mValue, expected);
        EXPECT_EQ(recorder.mChanges[0].mOrigin, Norvane::WrapperLib::ParamChangeOrigin::kProgram);
        EXPECT_EQ(recorder.mChanges[1].mId, p2);
        EXPECT_FLOAT_EQ(recorder.mChanges[1].mValue, 0.9f);
    }

    // The same value again, or any value during a preset load, resets nothing.
    Set("P1", 0.0f);
    Set("Src3", 1.0f);
    EXPECT_EQ(Get("P1"), 0.0f);
    Set("PresetLoading", 1.0f);
    Set("Src3", 0.5f);
    EXPECT_EQ(Get("P1"), 0.0f);
    Set("PresetLoading", 0.0f);
    EXPECT_EQ(Get("P1"), 0.0f); // nothing is replayed
    Set("Src3", 0.0f);
    EXPECT_FLOAT_EQ(Get("P1"), 0.1f);
}

TEST_F(ParamActions, ReseterValuesRunsAndDataEntries)
{
    // HALF is replaced by the evaluated 0.25 x 2 = 0.5. The run of three from P1 takes the
    // parameters with the following ids, so it covers P1, P2 and P3 as long as these stay next to
    // each other in kExtraParams.
    ASSERT_EQ(Build(R"(<rootnode><with src="HALF" double="0.25*2"><param_reseter src="Src2">
        <child name="One"><param first="P1" nb="3" defaultvalmapped="50"/></child>
        <child name="Two"><param name="Src4" default_item="1"/><param name="Src3" default_item="2"/><param name="Blob" defaultvalnorm="1"/></child>
        <all><param name="P2" defaultvalnorm="HALF"/><param name="Dest"/></all>
    </param_reseter></with></rootnode>)"),
              kResultOk);
    const auto* reseter = dynamic_cast<const ParamReseter*>(Actions().at(0).get());
    ASSERT_NE(reseter, nullptr);
    const auto& one = reseter->GetChildGroups().at(0).mGroup;
    ASSERT_EQ(one.mFloats.size(), 3u);
    EXPECT_EQ(one.mFloats[0].mParamId, Id("P1"));
    EXPECT_EQ(one.mFloats[2].mParamId, Id("P3"));
    EXPECT_FLOAT_EQ(one.mFloats[0].mValue, 1.0f);  // 50 on the default 0 .. 1 mapping
    EXPECT_FLOAT_EQ(one.mFloats[2].mValue, 0.25f); // 50 of 0 .. 200
    const auto& two = reseter->GetChildGroups().at(1).mGroup;
    ASSERT_EQ(two.mFloats.size(), 2u);
    // An item number becomes item / (items - 1): item 1 of the four of Src4 is 1/3, item 2 of the
    // three of Src3 is 2/2.
    EXPECT_FLOAT_EQ(two.mFloats[0].mValue, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(two.mFloats[1].mValue, 1.0f);
    ASSERT_EQ(two.mData.size(), 1u);
    // Blob holds data, so it gets six zero bytes, its datasize; the defaultvalnorm of 1 written in
    // the file has no part in them.
    EXPECT_EQ(two.mData[0].mBytes, std::vector<uint8_t>(6, 0));
    ASSERT_EQ(reseter->GetAllGroup().mFloats.size(), 2u);
    EXPECT_FLOAT_EQ(reseter->GetAllGroup().mFloats[0].mValue, 0.5f);
    EXPECT_FLOAT_EQ(reseter->GetAllGroup().mFloats[1].mValue, 0.0f); // the descriptor's default

    const uint8_t filled[6] = {1, 2, 3, 4, 5, 6};
    mController->SetInternalValue(Id("Blob"), 6, filled, Norvane::WrapperLib::ParamChangeOrigin::kProgram);
    Set("PresetLoading", 0.0f);
    Set("Src2", 1.0f);
    EXPECT_EQ(Bytes("Blob"), std::vector<uint8_t>(6, 0));
    EXPECT_FLOAT_EQ(Get("Src3"), 1.0f);
}

TEST_F(ParamActions, MalformedReseterElementsAreRefused)
{
    // Src2 has the items One and Two. A child with a wrong name is reported by its name even
    // though the count is wrong too, so names are checked while the children are read and the
    // count afterwards. A default_item of 2 is refused because items count from 0. For the run
    // that is too long, just the start of the message is compared.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<param_reseter src="P1"/>)", "[ParamReseter] SrcParam must be discrete: P1"},
        {R"(<param_reseter src="Src2"><child name="One"/></param_reseter>)",
         "[ParamReseter] Number of child:  1 != Numbers of param values: 2"},
        {R"(<param_reseter src="Src2"><child name="Three"/></param_reseter>)",
         "[ParamReseter] Child name:  Three not in params names."},
        {R"(<param_reseter src="Src2"><other/></param_reseter>)", "[ParamReseter] Unknown node other"},
        {R"(<param_reseter src="Src2"><all><param name="Src2" default_item="2"/></all></param_reseter>)",
         "[ParamReseter] Src2: default_item 2 invalid. Parameter has 2 discrete values."},
        {R"(<param_reseter src="Src2"><all><param name="P1" defaultvalnorm="0" default_item="0"/></all></param_reseter>)",
         R"([ParamReseter] param P1: "defaultvalnorm", "defaultvalmapped", and "default_item" are exclusive.)"},
        {R"(<param_reseter src="Src2"><all><param name="P1" nb="2"/></all></param_reseter>)",
         R"([ParamReseter] param must either have a "name" attribute, or have the "first" and "nb" attributes.)"},
        {R"(<param_reseter src="Src2"><all><param first="Dest" nb="100000"/></all></param_reseter>)",
         "[ParamReseter] param run of 100000 parameters from Dest goes past the last parameter of its list ("},
        {R"(<param_reseter src="Src2"><all><param name="Nothing"/></all></param_reseter>)",
         "[ParamReseter] Unknown parameter: Nothing"},
    };
    for (const auto& [element, message] : cases)
        ExpectRefused(element, message);
}

// ---- Data loads ----

TEST_F(ParamActions, DataLoaderStoresTheBitFieldOfTheSourceValuesFile)
{
    // Source ids run from 1 to 6 and destination ids from 0 to 7, which gives 48 bits or the six
    // bytes of Blob. The blank in " 1" is accepted, as stoi skips leading white space. In c.xml a
    // valid entry comes before the bad one, so a load that stored as it read would show.
    mFolder.WriteFile("algo/a.xml", R"(<rootnode><dest id="0"><src id="1"/><src id="2"/></dest><dest id=" 1"><src id="6"/></dest></rootnode>)");
    mFolder.WriteFile("algo/b.xml", R"(<rootnode/>)");
    mFolder.WriteFile("algo/c.xml", R"(<rootnode><dest id="7"><src id="6"/></dest><dest id="x1"><src id="1"/></dest></rootnode>)");
    mFolder.WriteFile("algo/d.xml", R"(<rootnode><dest id="7"><src id="6"/><src id="7"/></dest></rootnode>)");
    mFolder.WriteFile("algo/e.xml", R"(<rootnode><dest id="8"><src id="1"/></dest></rootnode>)");
    ASSERT_EQ(Build(R"(<rootnode><xml_data_loader src="Src4" dest="Blob">
        <child path="algo/a.xml"/><child path="algo/b.xml"/><child path="algo/c.xml"/><child path="algo/d.xml"/>
    </xml_data_loader></rootnode>)"),
              kResultOk);
    const std::string folder = mFolder.GetPath().string() + "/";

    Set("Src4", 0.0f);
    // A pair sets bit destination x 6 + source - 1, lowest bit first: destination 0 with sources 1
    // and 2 sets bits 0 and 1, which is 0x03, and destination 1 with source 6 sets bit 11, which
    // is bit 3 of the second byte, 0x08.
    EXPECT_EQ(Bytes("Blob"), (std::vector<uint8_t>{0x03, 0x08, 0x00, 0x00, 0x00, 0x00}));
    // 0.25 already selects the second file. The rule of the reset groups, 0.25 x 3 = 0.75
    // truncated, would give the first, so do not carry that rule over to this loader.
    Set("Src4", 0.25f);
    EXPECT_EQ(Bytes("Blob"), std::vector<uint8_t>(6, 0));
    // Loads a.xml again, so that the failed loads that follow have non-zero bytes to preserve;
    // after b.xml a cleared field would look the same as an untouched one.
    Set("Src4", 0.0f);
    {
        LogCapture log("description error\n");
        Set("Src4", 0.5f); // c.xml: a letter id
        EXPECT_TRUE(HasMessage(log, "[XML] Error on parse XML data file " + folder + "algo/c.xml : invalid stoi argument"));
    }
    EXPECT_EQ(Bytes("Blob"), (std::vector<uint8_t>{0x03, 0x08, 0x00, 0x00, 0x00, 0x00}));
    {
        LogCapture log("description error\n");
        Set("Src4", 1.0f); // d.xml: source 7 would be bit 48, past the field
        EXPECT_TRUE(HasMessage(log, "[XML] Error on parse XML data file " + folder + "algo/d.xml : src id 7 out of range 1 to 6"));
    }
    EXPECT_EQ(Bytes("Blob"), (std::vector<uint8_t>{0x03, 0x08, 0x00, 0x00, 0x00, 0x00}));

    std::vector<uint8_t> bits;
    LogCapture log("description error\n");
    // Src4 has no fifth item to select e.xml with, so the reader is called directly.
    EXPECT_FALSE(XMLDataLoader::ReadBitField(folder + "algo/e.xml", bits));
    EXPECT_TRUE(HasMessage(log, "dest id 8 out of range 0 to 7"));
}

TEST_F(ParamActions, DataLoaderWithAMissingFileIsRefused)
{
    mFolder.WriteFile("algo/a.xml", "<rootnode/>");
    LogCapture log("description error\n");
    EXPECT_EQ(Build(R"(<rootnode><xml_data_loader src="Src2" dest="Blob"><child path="algo/a.xml"/><child path="algo/none.xml"/></xml_data_loader></rootnode>)"),
              kResultFalse);
    // A file that is not found is not counted as a child, so the error speaks of 1 child for 2
    // values and not of the missing path.
    EXPECT_TRUE(HasMessage(log, "[XMLDataLoader] Number of child:  1 != Numbers of param values: 2"));
}

// ---- Linked parameters ----

TEST_F(ParamActions, LinkedMembersFollowEachOtherReversedAcrossTheSplit)
{
    // The first pair has a master and a reversed member, the second a switch. A reversed follower
    // gets 1 minus the value, so 0.3 on P1 gives 0.7 on P2 and, the other way, 0.2 on P2 gives 0.8
    // on P1.
    ASSERT_EQ(Build(R"(<rootnode>
        <param_linked><param name="P1" master="1"/><param name="P2" reverse="1"/></param_linked>
        <param_linked link="Link"><param name="Store0"/><param name="Store1"/></param_linked>
    </rootnode>)"),
              kResultOk);
    Set("P1", 0.3f);
    EXPECT_FLOAT_EQ(Get("P2"), 0.7f);
    Set("P2", 0.2f);
    EXPECT_FLOAT_EQ(Get("P1"), 0.8f);

    // During a preset load only the master propagates.
    mController->GetPresetManager()->SetPresetLoading(true, 0);
    Set("P2", 0.4f);
    // P2 is no master, so P1 keeps 0.8 and the two are out of step until the write to P1 passes 1
    // - 0.1 = 0.9 on.
    EXPECT_FLOAT_EQ(Get("P1"), 0.8f);
    Set("P1", 0.1f);
    EXPECT_FLOAT_EQ(Get("P2"), 0.9f);
    mController->GetPresetManager()->SetPresetLoading(false, 0);

    // With a link switch: independent while off; switching on aligns on the first member.
    Set("Store0", 0.3f);
    EXPECT_FLOAT_EQ(Get("Store1"), 0.6f);
    // A value as small as 0.01 counts as on. Store1 moves to Store0's 0.3 and not the reverse;
    // from then on either one leads, as the next write shows.
    Set("Link", 0.01f);
    EXPECT_FLOAT_EQ(Get("Store1"), 0.3f);
    Set("Store1", 0.5f);
    EXPECT_FLOAT_EQ(Get("Store0"), 0.5f);
}

TEST_F(ParamActions, MalformedLinkedElementsAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(<param_linked><param name="Volume"/></param_linked>)", "ParamLinked must be used with internal parameters only"},
        {R"(<param_linked link="Link"><param name="P1" reverse="1"/></param_linked>)",
         "[ParamLinked] reverse and link_param does not work well together"},
        {R"(<param_linked/>)", "[ParamLinked] Found no parameters to link "},
        {R"(<param_linked><other/></param_linked>)", "[ParamLinked] Unknown node other"},
        {R"(<param_linked link="Blob"><param name="P1"/></param_linked>)", "[ParamLinked] Link param must be a float param"},
    };
    for (const auto& [element, message] : cases)
        ExpectRefused(element, message);
}

// ---- Dispatch to state or preferences ----

TEST_F(ParamActions, DispatcherFollowsTheSwitchAndRefreshesOnlyWhenALoadEnds)
{
    // Front stands for the store that Switch selects: Store0, kept with the state, while it is
    // off, and Store1, kept in the preferences, while it is on.
    ASSERT_EQ(Build(R"(<rootnode><param_dispatcher param="Switch">
        <child name="Front"><param name="Store0"/><param name="Store1"/></child>
    </param_dispatcher></rootnode>)"),
              kResultOk);
    const auto* dispatcher = dynamic_cast<const ParamDispatcher*>(Actions().at(0).get());
    ASSERT_NE(dispatcher, nullptr);
    // With a load under way the next three writes pass nothing on: Front is set to 0 without
    // reaching Store0, which the refresh at the end relies on to bring back 0.2.
    Set("PresetLoading", 1.0f);
    Set("Store0", 0.2f);
    Set("Store1", 0.6f);
    Set("Front", 0.0f);
    Set("PresetLoading", 0.5f);
    EXPECT_TRUE(dispatcher->IsLoading());
    EXPECT_EQ(Get("Front"), 0.0f); // only exactly 0.0 refreshes
    Set("PresetLoading", 0.0f);
    EXPECT_FLOAT_EQ(Get("Front"), 0.2f);

    Set("Front", 0.7f);
    EXPECT_FLOAT_EQ(Get("Store0"), 0.7f);
    EXPECT_FLOAT_EQ(Get("Store1"), 0.6f);
    // Switching makes Front read the other store. Nothing is written to a store by that, or Store1
    // would have taken over Front's 0.7.
    Set("Switch", 1.0f);
    EXPECT_FLOAT_EQ(Get("Front"), 0.6f);
    Set("Front", 0.4f);
    EXPECT_FLOAT_EQ(Get("Store1"), 0.4f);
    EXPECT_FLOAT_EQ(Get("Store0"), 0.7f);
}

TEST_F(ParamActions, MalformedDispatcherElementsAreRefused)
{
    // The refusals follow from the attributes in kExtraParams: Front is kept out of state and
    // preset, Store0 has the default storage and Store1 is marked for the preferences. So Store0
    // cannot be the front parameter, Store1 cannot come first in a child and Store0 cannot come
    // second.
    const std::pair<const char*, const char*> cases[] = {
        {R"(<param_dispatcher param="Src3"/>)", "[ParamDispatcher] SrcParam must be discrete with 2 values: Src3"},
        {R"(<param_dispatcher param="Switch"><child name="Front"><param name="Store0"/></child></param_dispatcher>)",
         "[ParamDispatcher] Each child should have 2 child parameter defined : 2"},
        {R"(<param_dispatcher param="Switch"><child name="Store0"><param name="Store0"/><param name="Store1"/></child></param_dispatcher>)",
         "[ParamDispatcher] The dispatcher param Store0 cannot be saved in state / preset / pref."},
        {R"(<param_dispatcher param="Switch"><child name="Front"><param name="Store1"/><param name="Store1"/></child></param_dispatcher>)",
         "[ParamDispatcher] The dispatcher param Store1 MUST be saved in state and preset and NOT in pref."},
        {R"(<param_dispatcher param="Switch"><child name="Front"><param name="Store0"/><param name="Store0"/></child></param_dispatcher>)",
         "[ParamDispatcher] The dispatcher param Store0 MUST be saved in PREF and NOT in state and preset."},
    };
    for (const auto& [element, message] : cases)
        ExpectRefused(element, message);
}

// ---- Parameter information ----

TEST_F(ParamActions, InfoModifierAppliesTheEntryOfTheSourceValue)
{
    ASSERT_EQ(Build(R"(<rootnode><with src="SOFT" string="Softness"><param_info_modifier src="Src3" dest="Dest">
        <child name="Hardness" unit="%"/>
        <child name="SOFT" defaultvalnorm="0.25" reset_on_change="0"/>
        <child name="Width" defaultvalnorm="3/4" unit="cm"/>
    </param_info_modifier></with></rootnode>)"),
              kResultOk);
    const uint32_t dest = Id("Dest");
    BaseParameter* parameter = mController->GetParameter(dest);
    Set("Dest", 0.9f);
    Set("Src3", 0.0f);
    EXPECT_EQ(parameter->GetName(), "Hardness");
    // The entry gives no default, so 0.5 is used, not the 0 of Dest's own description. It does not
    // ask for a reset either, so Dest keeps 0.9.
    EXPECT_FLOAT_EQ(parameter->GetDefaultValue(), 0.5f);
    EXPECT_EQ(mController->GetDescProxy().GetDescriptorFromParamId(dest).mUnit, "%");
    EXPECT_FLOAT_EQ(Get("Dest"), 0.9f);
    Set("Src3", 0.6f); // 1.2 truncated
    EXPECT_EQ(parameter->GetName(), "Softness");
    EXPECT_FLOAT_EQ(parameter->GetDefaultValue(), 0.25f);
    EXPECT_FLOAT_EQ(Get("Dest"), 0.25f); // reset, whatever the attribute's text
    Set("Dest", 0.9f);
    // Calls the listeners directly, so the modifier runs although Src3 has not changed, and the
    // reset happens again.
    mController->GetParameter(Id("Src3"))->NotifyListeners(Norvane::WrapperLib::ParamChangeOrigin::kProgram); // the same value again
    EXPECT_FLOAT_EQ(Get("Dest"), 0.25f);
    Set("Src3", 1.0f);
    EXPECT_EQ(parameter->GetName(), "Width");
    // Unlike the 0.25*2 in a with element, 3/4 is not evaluated here, and the resulting 3 is not
    // limited to 1.
    EXPECT_FLOAT_EQ(parameter->GetDefaultValue(), 3.0f); // atof reads the leading number
    EXPECT_EQ(mController->GetDescProxy().GetDescriptorFromParamId(dest).mUnit, "cm");
}

TEST_F(ParamActions, InfoModifiersWithoutAnEntryPerSourceValueAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {R"(<param_info_modifier src="Src3" dest="Dest"><child name="a"/><child name="b"/></param_info_modifier>)",
         "[DISCRETE PARAM CONVERTER] 2 child for Src3, which has 3 discrete values."},
        {R"(<param_info_modifier src="P1" dest="Dest"><child name="a"/></param_info_modifier>)",
         "[DISCRETE PARAM CONVERTER] Source param must be discrete: P1"},
        {R"(<param_info_modifier src="Src2" dest="Dest"><child name="a"/><other/></param_info_modifier>)",
         "[DISCRETE PARAM CONVERTER] Unknown node other"},
        {R"(<param_info_modifier src="Src2" dest="Dest"><child/></param_info_modifier>)",
         "Attribute (name) required not defined"},
    };
    for (const auto& [element, message] : cases)
        ExpectRefused(element, message);
}

// ---- The product's own actions ----

TEST_F(ParamActions, TheProductsPianoModelVoicesTheToneControlsAndTheHostSeesThem)
{
    // Uses the product's own files without the extra parameters, so Build is left aside and
    // mController has to be set here for Id, Set, Get and Bytes.
    mFolder.WriteParamFile();
    mFolder.WriteProductActionsFile();
    ASSERT_EQ(mHost.Initialize(), kResultOk);
    mController = mHost.Controller();
    const uint32_t tone = Id("Brightness");
    const uint32_t eqLow = Id("EQ_Low_Gain");
    // Moves the low gain away from the middle, so that flattening it is a change the host has to
    // be told of.
    mController->SetParamFromX(Norvane::WrapperLib::ParamChangeOrigin::kHostAutomation, eqLow, ParamValue(0.9f));
    mHost.Handler().Clear();

    // The host chooses the upright: 30 % tone, 5 s decay, 0.25 s release, a flat equaliser.
    mController->SetParamFromX(Norvane::WrapperLib::ParamChangeOrigin::kHostAutomation, Id("Piano Model"),
                               ParamValue(0.5f));
    // The last edit of a parameter wins. A parameter without an edit reads as 0 from the map,
    // which is far from expected values such as 0.65 and so does not go unnoticed.
    std::map<uint32_t, double> edits;
    for (const auto& edit : EditsOfKind(mHost.Handler(), Norvane::TestHost::ComponentHandler::Kind::PerformEdit))
        edits[edit.mId] = edit.mValue;
    EXPECT_NEAR(edits[tone], 0.65, 1e-6);
    // The expected value comes from the parameter's own mapping of 5 seconds, so a different range
    // in the product file does not break the test.
    EXPECT_NEAR(edits[Id("Decay")],
                mController->GetDescProxy().GetDescriptorFromParamId(Id("Decay")).mMapping.PlainToNormalized(5.0f), 1e-6);
    EXPECT_NEAR(edits[eqLow], 0.5, 1e-6);
    EXPECT_NEAR(edits[Id("EQ_High_Gain")], 0.5, 1e-6);

    // The tone control has the upright's title and default, and the host is told to read titles again.
    const auto restarts = EditsOfKind(mHost.Handler(), Norvane::TestHost::ComponentHandler::Kind::RestartComponent);
    ASSERT_FALSE(restarts.empty());
    EXPECT_TRUE(restarts.back().mFlags & Vst::kParamTitlesChanged);
    Vst::ParameterInfo info{};
    ASSERT_EQ(mController->getParameterInfo(static_cast<int32>(tone), info), kResultOk);
    std::string title;
    for (int i = 0; info.title[i] != 0; ++i)
        title += static_cast<char>(info.title[i]);
    EXPECT_EQ(title, "Hammer Tone");
    EXPECT_NEAR(info.defaultNormalizedValue, 0.65, 1e-6);

    // The fixed velocity curve sounds layer 4 in every zone.
    Set("Velocity Curve", 1.0f);
    // Layer 4 is bit 3 in each group of six: bits 3, 9, 15, 21, 27, 33, 39 and 45. Bit 3 gives
    // 0x08, bits 9 and 15 give 0x82 and bit 21 gives 0x20, and after 24 bits the pattern repeats.
    EXPECT_EQ(Bytes("Velocity Layers"), (std::vector<uint8_t>{0x08, 0x82, 0x20, 0x08, 0x82, 0x20}));

    // The pedal noises move together once linked.
    Set("Link Pedal Noises", 0.0f);
    Set("Link Pedal Noises", 1.0f);
    Set("Pedal Press Noise", 0.8f);
    EXPECT_FLOAT_EQ(Get("Pedal Release Noise"), 0.8f);

    // The key noise shows the preset's level, or the preferences' one.
    Set("PresetLoading", 0.0f);
    // The preset load has to be over, or the write to the key noise would not be passed on to the
    // store behind it.
    Set("Key Noise", 0.4f);
    EXPECT_FLOAT_EQ(Get("Preset Key Noise"), 0.4f);
    Set("Global Key Noise", 1.0f);
    // Compared with the other parameter and not with a number, since the preferences' level is not
    // set in this test.
    EXPECT_FLOAT_EQ(Get("Key Noise"), Get("Global Key Noise Level"));
}
