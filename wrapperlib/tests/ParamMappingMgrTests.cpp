// The mapping pages on a live edit controller with the product's parameters (eight macros of two
// destinations each): the value model on the message thread and in the audio thread's snapshot,
// default pages with conditions, layouts and the controller swap, assignment with its undo step,
// refused loops, and what a failing hook or a missing reserved parameter does.
#include "AllocationHooks.h"
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "MidiConfig/MidiAssignmentConfig.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "Params/ParamMappingMgr.h"
#include "GUI/ParamSelector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

constexpr uint32_t kNone = ParamMappingMgr::kNone;

std::string ProductMappingFile()
{
    std::ifstream file(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/mapping.pref.xml");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The controller with the product's parameter file (plus extra internal parameters) and a mapping file.
class Pages
{
public:
    explicit Pages(const std::string& inMappingFile = ProductMappingFile(), const std::string& inExtraInternal = "")
    {
        if (inExtraInternal.empty())
            mFolder.WriteParamFile();
        else
            mFolder.WriteParamFileWithExtraParams(inExtraInternal);
        mFolder.WriteFile("mapping.pref.xml", inMappingFile);
        EXPECT_EQ(mHost.Initialize(), kResultOk);
    }

    BaseController& Controller() { return *mHost.Controller(); }
    ParamMappingMgr& Manager() { return Controller().GetParamMappingMgr(); }
    uint32_t Id(const std::string& inName)
    {
        uint32_t id = kNone;
        EXPECT_TRUE(Controller().GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    float Value(const std::string& inName) { return FloatOf(Controller().GetParamInterface(Id(inName))->GetValue()); }
    void Set(const std::string& inName, float inValue, uint32_t inOrigin = ParamChangeOrigin::kHostAutomation)
    {
        Controller().SetParamFromX(inOrigin, Id(inName), ParamValue(inValue));
    }
    float Base(const std::string& inName)
    {
        for (const auto& pair : Manager().GetBaseValues())
            if (pair.first == Id(inName))
                return pair.second;
        ADD_FAILURE() << "no base value of " << inName;
        return -1.0f;
    }
    uint32_t Mapped(const std::string& inMappingParam) { return Manager().GetMappedDestination(Id(inMappingParam), 0); }
    // A hardware controller's CC on channel 1 as the host hands it over, and what it posted delivered.
    void Move(int32_t inMidiCC, double inValue)
    {
        const uint32_t helper = Controller().GetDescProxy().GetFirstMIDICCHelperVstIndex() + static_cast<uint32_t>(inMidiCC);
        EXPECT_EQ(Controller().setParamNormalized(helper, inValue), kResultOk);
        mHost.Pump();
    }
    // What the audio thread computes for a mappable's value.
    ParamMappingMgr::ParamValueList Compute(const std::string& inMappable, float inValue)
    {
        ParamMappingMgr::ParamValueList out;
        ParamMappingMgr::ParamValueList base = Manager().GetBaseValues();
        ParamMappingMgr::ParamValueList scratch;
        Manager().ComputeMappedValues(Id(inMappable), ParamValue(inValue), out, base, scratch);
        return out;
    }

private:
    ControllerFolder mFolder;
    ControllerHost mHost;
};

float ValueIn(const ParamMappingMgr::ParamValueList& inList, uint32_t inId)
{
    for (const auto& pair : inList)
        if (pair.first == inId)
            return pair.second;
    return -1.0f;
}

} // namespace

// A hardware controller learnt on a macro moves what the macro drives, in the jump mode and once the
// pick-up mode has caught the macro: the position it shows before (a ghost) is no change of the
// macro, neither for the destinations nor for what the audio thread computes from the macro.
TEST(MappingPages, AControllerOnAMacroMovesItsDestinations)
{
    struct Case
    {
        const char* mMode;
        int32_t mTakeover;
        std::vector<double> mMoves;
    };
    const Case cases[] = {{"jump", Norvane::JuceNorvaneLib::kTakeoverNone, {0.9}},
                          {"pick-up", Norvane::JuceNorvaneLib::kTakeoverHook, {0.45, 0.55, 0.9}}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mMode);
        Pages pages;
        ParamMappingMgr& manager = pages.Manager();
        manager.AssignMapping(pages.Id("Macro1"), pages.Id("Brightness"), 0);
        manager.AssignMapping(pages.Id("Macro2"), pages.Id("Brightness"), 0);
        pages.Set("Macro1", 0.5f);
        pages.Set("Macro2", 0.0f);
        pages.Set("Macro1_Amount1", 1.0f, ParamChangeOrigin::kProgram);
        pages.Set("Macro2_Amount1", 0.75f, ParamChangeOrigin::kProgram);
        pages.Set("Brightness", 0.3f);
        Norvane::JuceNorvaneLib::IMidiAssignmentManager& midi = pages.Controller();
        ASSERT_TRUE(midi.SetMIDICCAssigned(static_cast<int32_t>(pages.Id("Macro1")), 74, 0, false));
        Norvane::JuceNorvaneLib::MidiAssignmentConfig config = pages.Controller().GetCurrentConfig(false);
        config.SetName("Live");
        config.mEntries[74].mTakeover = test.mTakeover;
        pages.Controller().SaveConfig("Live", config, false);
        pages.Controller().SetCurrentConfig("Live");

        // A knob far from the macro in pick-up only shows where it is.
        const float macro2Before = ValueIn(pages.Compute("Macro2", 1.0f), pages.Id("Brightness"));
        pages.Move(74, 0.1);
        if (test.mTakeover == Norvane::JuceNorvaneLib::kTakeoverHook)
        {
            EXPECT_FLOAT_EQ(pages.Value("Macro1"), 0.5f);
            EXPECT_NEAR(pages.Value("Brightness"), 0.3f, 1e-6);
            EXPECT_NEAR(ValueIn(pages.Compute("Macro2", 1.0f), pages.Id("Brightness")), macro2Before, 1e-6);
        }
        else
            pages.Move(74, 0.5); // jump: back where the macro was

        const float expected = ValueIn(pages.Compute("Macro1", 0.9f), pages.Id("Brightness"));
        ASSERT_GT(expected, 0.31f);
        for (double value : test.mMoves)
            pages.Move(74, value);
        EXPECT_NEAR(pages.Value("Macro1"), 0.9f, 1e-6);
        EXPECT_NEAR(pages.Value("Brightness"), expected, 1e-6);
    }
}

// The product declares none of the mapping editor's reserved parameters: the pages still start,
// and two macros on one destination follow clamp(base + sum 2 (amount - 0.5) source, 0, 1) on the
// message thread and, with the same numbers, in what the audio thread computes.
TEST(MappingPages, TwoMacrosOnOneDestinationFollowTheValueModelInBothThreads)
{
    Pages pages;
    ParamMappingMgr& manager = pages.Manager();
    ASSERT_EQ(manager.GetMacros().size(), 8u);
    // The product's page: the first macro drives "Tone" and "Treble" from the start.
    EXPECT_EQ(pages.Mapped("__Mapped__0"), pages.Id("Brightness"));
    EXPECT_EQ(pages.Mapped("__Mapped__1"), pages.Id("EQ_High_Gain"));
    manager.AssignMapping(pages.Id("Macro1"), pages.Id("Brightness"), 0);
    manager.AssignMapping(pages.Id("Macro2"), pages.Id("Brightness"), 0);
    pages.Set("Macro1", 0.0f);
    pages.Set("Macro2", 0.0f);
    pages.Set("Macro1_Amount1", 1.0f, ParamChangeOrigin::kProgram);
    pages.Set("Macro2_Amount1", 0.25f, ParamChangeOrigin::kProgram);
    pages.Set("Brightness", 0.3f);
    EXPECT_FLOAT_EQ(pages.Base("Brightness"), 0.3f);

    pages.Set("Macro1", 0.5f);
    pages.Set("Macro2", 1.0f);
    EXPECT_NEAR(pages.Value("Brightness"), 0.3f, 1e-6);
    EXPECT_NEAR(ValueIn(pages.Compute("Macro2", 1.0f), pages.Id("Brightness")), 0.3f, 1e-6);
    // Raising the first macro to the top: 0.3 + 1 - 0.5.
    EXPECT_NEAR(ValueIn(pages.Compute("Macro1", 1.0f), pages.Id("Brightness")), 0.8f, 1e-6);
    pages.Set("Macro1", 1.0f);
    EXPECT_NEAR(pages.Value("Brightness"), 0.8f, 1e-6);
    EXPECT_FLOAT_EQ(pages.Base("Brightness"), 0.3f); // macro moves never change the base

    // The destination moved by hand while the contributions sum to 0.4 (0.9 - 0.5) keeps base 0.5;
    // to 0.2 the base is held at 0.
    pages.Set("Macro1", 0.9f);
    pages.Set("Brightness", 0.9f);
    EXPECT_NEAR(pages.Base("Brightness"), 0.5f, 1e-6);
    pages.Set("Brightness", 0.2f);
    EXPECT_FLOAT_EQ(pages.Base("Brightness"), 0.0f);
}

// The audio thread reads the published snapshot: it follows every assignment, and computing a
// macro's values allocates nothing once the lists have room.
TEST(MappingPages, TheAudioThreadsSnapshotFollowsAssignmentsAndAllocatesNothing)
{
    Pages pages;
    ParamMappingMgr& manager = pages.Manager();
    manager.AssignMapping(pages.Id("Macro1"), pages.Id("Volume"), 0);
    manager.AssignMapping(pages.Id("Macro1"), pages.Id("Tuning"), 1);
    pages.Set("Macro1_Amount1", 0.0f, ParamChangeOrigin::kProgram);
    pages.Set("Macro1_Amount2", 1.0f, ParamChangeOrigin::kProgram);
    pages.Set("Macro1", 0.0f);
    const float volumeBase = pages.Value("Volume");
    const float tuningBase = pages.Value("Tuning");

    ParamMappingMgr::ParamValueList out;
    ParamMappingMgr::ParamValueList base = manager.GetBaseValues();
    ParamMappingMgr::ParamValueList scratch;
    out.reserve(64);
    base.reserve(64);
    scratch.reserve(64);
    uint64_t allocations = 0;
    {
        TestAllocations::ThreadProbe probe;
        manager.ComputeMappedValues(pages.Id("Macro1"), ParamValue(0.25f), out, base, scratch);
        allocations = probe.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_NEAR(ValueIn(out, pages.Id("Volume")), std::max(volumeBase - 0.25f, 0.0f), 1e-6);
    EXPECT_NEAR(ValueIn(out, pages.Id("Tuning")), std::min(tuningBase + 0.25f, 1.0f), 1e-6);
    EXPECT_EQ(ValueIn(out, pages.Id("Brightness")), -1.0f);

    // Unmapped again: the macro drives nothing on either thread.
    manager.AssignMapping(pages.Id("Macro1"), kNone, 0);
    manager.AssignMapping(pages.Id("Macro1"), kNone, 1);
    EXPECT_TRUE(pages.Compute("Macro1", 1.0f).empty());
}

// One undo step per assignment, named after what changed; replaying it adds none. A mapping that
// would make a macro drive itself, directly or through others, is refused.
TEST(MappingPages, AssignmentRecordsOneUndoStepAndRefusesLoops)
{
    Pages pages;
    ParamMappingMgr& manager = pages.Manager();
    auto& undo = pages.Controller().GetUndoSystem();
    // Each user action a second after the one before it, long after the history was started.
    int64_t now = 3'600'000'000'000;
    undo.SetClock([&now] { return now; });
    const auto assign = [&](const std::string& inMacro, uint32_t inDestination, int32_t inIndex) {
        now += 1'000'000'000;
        manager.AssignMapping(pages.Id(inMacro), inDestination, inIndex);
    };
    assign("Macro1", pages.Id("Brightness"), 0);
    const int32_t before = undo.GetNbTransactions();

    assign("Macro1", pages.Id("Volume"), 0);
    ASSERT_EQ(undo.GetNbTransactions(), before + 1);
    EXPECT_EQ(undo.GetTransactionName(undo.GetNbTransactions()), "Macro 1 : Tone --> Volume");
    EXPECT_EQ(pages.Mapped("__Mapped__0"), pages.Id("Volume"));
    now += 1'000'000'000;
    undo.Undo();
    EXPECT_EQ(pages.Mapped("__Mapped__0"), pages.Id("Brightness"));
    now += 1'000'000'000;
    undo.Redo();
    EXPECT_EQ(pages.Mapped("__Mapped__0"), pages.Id("Volume"));
    EXPECT_EQ(undo.GetNbTransactions(), before + 1);
    // The same destination again: rewritten, but no step.
    assign("Macro1", pages.Id("Volume"), 0);
    EXPECT_EQ(undo.GetNbTransactions(), before + 1);

    // Macro1 -> Macro2 -> Macro3 is a chain; Macro3 -> Macro1 or Macro2 -> Macro1 would close a loop.
    assign("Macro1", pages.Id("Macro2"), 1);
    assign("Macro2", pages.Id("Macro3"), 0);
    const int32_t chained = undo.GetNbTransactions();
    const uint32_t macro2First = pages.Mapped("__Mapped__2");
    const uint32_t macro2Second = pages.Mapped("__Mapped__3");
    const uint32_t macro3First = pages.Mapped("__Mapped__4");
    assign("Macro3", pages.Id("Macro1"), 0);
    assign("Macro2", pages.Id("Macro1"), 0);
    assign("Macro2", pages.Id("Macro2"), 1);
    EXPECT_EQ(pages.Mapped("__Mapped__4"), macro3First);
    EXPECT_EQ(pages.Mapped("__Mapped__2"), macro2First);
    EXPECT_EQ(pages.Mapped("__Mapped__3"), macro2Second);
    EXPECT_NE(pages.Mapped("__Mapped__3"), pages.Id("Macro2"));
    EXPECT_EQ(undo.GetNbTransactions(), chained);
    // The chain itself still carries a move through: Macro1 moves Macro2, which moves Macro3.
    pages.Set("Macro1_Amount2", 1.0f, ParamChangeOrigin::kProgram);
    pages.Set("Macro2_Amount1", 1.0f, ParamChangeOrigin::kProgram);
    pages.Set("Macro2", 0.0f);
    pages.Set("Macro3", 0.0f);
    pages.Set("Macro1", 0.5f);
    EXPECT_NEAR(pages.Value("Macro2"), 0.5f, 1e-6);
    EXPECT_NEAR(pages.Value("Macro3"), 0.5f, 1e-6);
}

namespace {

// The pages with the controller's name chosen by the test (no controllers file needed).
class NamedControllerPages : public ParamMappingMgr
{
public:
    explicit NamedControllerPages(BaseController& inController)
        : ParamMappingMgr(&inController, &inController, &inController.GetDescProxy(), nullptr)
    {
    }
    std::string GetCurrentMidiControllerName() const override { return mController; }
    std::string mController;
};

const char* kConditionsAndLayouts = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode>
	<param name="__Mapped__" dest_slot="current" default_mapping="1" allow_empty="1">
		<dest name="Volume"><condition if="Velocity Curve" discrete_value="2" param="Decay" else_param="Release" /></dest>
		<dest name="Volume"><condition if="Velocity Curve" discrete_value="2" param="Decay" /></dest>
		<dest name="Volume">
			<condition if="No Such Parameter" discrete_value="2" param="Decay" />
			<condition if="Velocity Curve" greater_than="0" param="Release" />
		</dest>
		<dest name="Tuning" />
		<dest name="Reverb Amount" />
		<dest name="Brightness" />
		<dest name="EQ_Low_Gain" />
		<dest name="Decay" />
	</param>
	<param name="__HW_Mapped__" dest_slot="current" default_mapping="1" allow_empty="0">
		<dest name="Volume">
			<layout name="Keys 49" param="Brightness" />
			<layout name="Keys 61" param="Tuning" />
			<layout name="Keys 49" param="Decay" />
		</dest>
	</param>
</rootnode>
)";

} // namespace

// Loading a page with its defaults: conditions on a discrete parameter (with and without an else,
// and one whose tested parameter is missing), the controller's layouts (the later one wins), and
// the swap of entries 5 and 7 for one controller.
TEST(MappingPages, LoadingDefaultsFollowsConditionsLayoutsAndTheControllersSwap)
{
    Pages pages(kConditionsAndLayouts);
    NamedControllerPages manager(pages.Controller());
    manager.Init(nullptr);
    ASSERT_TRUE(manager.SetCurrentSlot(0, 1));

    struct Case
    {
        std::string mController;
        float mVelocityCurve; // 4 items: 0.6 is item 2, 0.4 item 1
        std::vector<std::string> mExpected; // destinations of __Mapped__0, 1, 2, 5, 7 and __HW_Mapped__0
    };
    const std::vector<Case> cases = {
        {"", 0.6f, {"Decay", "Decay", "Volume", "Brightness", "Decay", "Volume"}},
        {"", 0.4f, {"Release", "Volume", "Volume", "Brightness", "Decay", "Volume"}},
        {"Keys 49", 0.4f, {"Release", "Volume", "Volume", "Brightness", "Decay", "Decay"}},
        {"Keys 61", 0.4f, {"Release", "Volume", "Volume", "Brightness", "Decay", "Tuning"}},
        {"Padrail Pro", 0.6f, {"Decay", "Decay", "Volume", "Decay", "Brightness", "Volume"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mController + " " + std::to_string(c.mVelocityCurve));
        LogCapture log("parameters debug\n");
        manager.mController = c.mController;
        pages.Set("Velocity Curve", c.mVelocityCurve, ParamChangeOrigin::kProgram);
        manager.LoadCurrentSlot(true);
        std::vector<std::string> found;
        for (const char* name : {"__Mapped__0", "__Mapped__1", "__Mapped__2", "__Mapped__5", "__Mapped__7"})
            found.push_back(pages.Controller().GetDescProxy().GetDescriptorFromParamId(
                manager.GetMappedDestination(pages.Id(name), 0)).mName);
        found.push_back(pages.Controller().GetDescProxy().GetDescriptorFromParamId(
            manager.GetMappedDestination(pages.Id("__HW_Mapped__0"), 0)).mName);
        EXPECT_EQ(found, c.mExpected);
        // The missing parameter stops that destination's conditions: logged, the later one untried.
        EXPECT_TRUE(HasMessage(log, "ParamMappingMgr: Can't find parameter 'No Such Parameter' in slot 0"));
    }
    manager.Detach();
}

namespace {

// Every mapping parameter of slot 0 emptied, so that a load starts from the page's defaults.
void EmptyMappings(BaseController& ioController, ParamMappingMgr& ioManager)
{
    const InstrumentParamDescProxy& descriptors = ioController.GetDescProxy();
    for (uint32_t i = 0; i < descriptors.GetNbInternalParams(0); ++i)
        if (descriptors.GetDescriptorFromSlot(0, i | kInternalParamBit).mIsMappingParam)
            ioManager.SetMappingParam(MakeParamId(0, i) | kInternalParamBit, 0, kNone);
}

} // namespace

// While loads are held back (the controller's initialize), the slot's set-up and preset changes
// leave the mapping parameters as they are, and the end loads the page once with the controller
// then in use; a change to a controller whose layout differs runs what is held back first, so
// the page keeps the layout of the controller it was asked for with.
TEST(MappingPages, HeldBackLoadsRunAtTheEndOrBeforeAControllerThatLaysThePageOutOtherwise)
{
    Pages pages(kConditionsAndLayouts);
    NamedControllerPages manager(pages.Controller());
    manager.Init(nullptr);
    const auto hardwareDestination = [&] {
        const uint32_t destination = manager.GetMappedDestination(pages.Id("__HW_Mapped__0"), 0);
        return destination == kNone ? std::string("none")
                                    : pages.Controller().GetDescProxy().GetDescriptorFromParamId(destination).mName;
    };
    struct Case
    {
        std::string mBefore; // the controller in use while the load is held back
        std::string mAfter;  // the controller chosen before the end
        std::string mAfterFlush;
        std::string mAtEnd;
    };
    const std::vector<Case> cases = {
        {"", "", "none", "Volume"},
        {"Keys 49", "Keys 49", "none", "Decay"},
        // Neither has a layout: nothing to run early, the end lays out for the new one alike.
        {"", "Plain", "none", "Volume"},
        {"Keys 49", "Keys 61", "Decay", "Decay"},
        {"", "Keys 61", "Volume", "Volume"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mBefore + " -> " + c.mAfter);
        EmptyMappings(pages.Controller(), manager);
        manager.mController = c.mBefore;
        manager.BeginDeferredLoads();
        ASSERT_TRUE(manager.SetCurrentSlot(0, 1));
        EXPECT_EQ(hardwareDestination(), "none");
        manager.FlushDeferredLoadsForController(c.mAfter);
        EXPECT_EQ(hardwareDestination(), c.mAfterFlush);
        manager.mController = c.mAfter;
        manager.EndDeferredLoads();
        EXPECT_EQ(hardwareDestination(), c.mAtEnd);
    }
    manager.Detach();

    // The controller's own pages with its preset manager: two preset changes and the slot's set-up
    // held back give what one preset change gives.
    ParamMappingMgr& own = pages.Manager();
    EmptyMappings(pages.Controller(), own);
    own.BeginDeferredLoads();
    ASSERT_TRUE(own.SetCurrentSlot(0, 1));
    own.OnPresetChanged();
    own.OnPresetChanged();
    EXPECT_EQ(own.GetMappedDestination(pages.Id("__HW_Mapped__0"), 0), kNone);
    own.EndDeferredLoads();
    const uint32_t heldBack = own.GetMappedDestination(pages.Id("__HW_Mapped__0"), 0);
    EmptyMappings(pages.Controller(), own);
    own.OnPresetChanged();
    EXPECT_NE(heldBack, kNone);
    EXPECT_EQ(heldBack, own.GetMappedDestination(pages.Id("__HW_Mapped__0"), 0));
}

// A hardware control's chain whose links are missing reads "none", never the parameter 0
// ("Volume"), and a hook that throws inside a parameter notification is logged, not thrown into
// the caller.
TEST(MappingPages, MissingChainLinksReadNoneAndFailingHooksStayInside)
{
    const std::string knob = R"(<param name="Knob1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" )"
                             R"(mapping_param="__HW_Mapped__0" defaultvalnorm="0" />)";
    const std::string buttons =
        R"(<param name="MapControllerTab" transmittedtoprocessor="0" defaultvalnorm="0" />)"
        R"(<param name="ControllerTabSelect1" transmittedtoprocessor="0" defaultvalnorm="0" />)"
        R"(<param name="ControllerTabSelect2" transmittedtoprocessor="0" defaultvalnorm="0" />)"
        R"(<param name="ControllerTabSelect3" transmittedtoprocessor="0" defaultvalnorm="0" />)";
    ControllerFolder folder;
    folder.WriteParamFile({{"<param name=\"Output Level\"", knob + "<param name=\"Output Level\""},
                           {"</internal>", buttons + "</internal>"}});
    folder.WriteFile("mapping.pref.xml", kConditionsAndLayouts);
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    BaseController& controller = *host.Controller();
    ParamMappingMgr& manager = controller.GetParamMappingMgr();
    uint32_t knobId = kNone;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "Knob1", knobId));

    const auto chains = [&] {
        std::vector<std::vector<uint32_t>> result;
        for (const auto& chain : manager.GetHardwareChains())
            if (chain.mSource == knobId)
                result.push_back({chain.mFinal, chain.mIntermediate});
        return result;
    };
    manager.AssignMapping(knobId, kNone, 0);
    EXPECT_EQ(chains(), (std::vector<std::vector<uint32_t>>{{kNone, kNone}}));
    // Mapped to "Volume" (identifier 0), which drives nothing further.
    manager.AssignMapping(knobId, 0, 0);
    EXPECT_EQ(chains(), (std::vector<std::vector<uint32_t>>{{kNone, 0}}));
    EXPECT_EQ(manager.GetParamDisplayName(knobId, true), "Volume");

    uint32_t first = kNone;
    ASSERT_TRUE(controller.GetDescProxy().FindParamIdByName(0, "ControllerTabSelect1", first));
    int calls = 0;
    manager.SetHardwareSlotSelectHandler([&](int32_t, int32_t, std::string&) -> bool {
        ++calls;
        throw std::runtime_error("no browser");
    });
    LogCapture log("gui debug\n");
    EXPECT_NO_THROW(controller.SetParamFromX(ParamChangeOrigin::kProgram, first + 1, ParamValue(1.0f)));
    EXPECT_NO_THROW(controller.SetParamFromX(ParamChangeOrigin::kProgram, first + 1, ParamValue(0.0f)));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(HasMessage(log, "hw event to select slot failed: no browser"));
}

// A mapping parameter's name splits into its family prefix and its number: a name of digits only
// is all prefix, and a number too large for 32 bits reads as the largest.
TEST(MappingPages, NamesSplitIntoFamilyPrefixAndNumber)
{
    struct Case
    {
        std::string mName;
        std::string mPrefix;
        int64_t mNumber;
    };
    const std::vector<Case> cases = {
        {"__Macro_Mapped__12", "__Macro_Mapped__", 12},
        {"__HW_Mapped__0", "__HW_Mapped__", 0},
        {"Macro", "Macro", 0},
        {"2024", "2024", 0},
        {"", "", 0},
        {"Amount99999999999", "Amount", INT32_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        EXPECT_EQ(ParamMappingMgr::NamePrefix(c.mName), c.mPrefix);
        EXPECT_EQ(ParamMappingMgr::NameNumber(c.mName), c.mNumber);
    }
}
