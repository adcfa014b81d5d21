// Slots 1 and 2 of the multi-instrument layout on a live edit controller: an instrument put into a
// slot reads its parameter file and actions file, gets its preferences folder, shows on the mapping
// pages as that instrument and in "SlotChoice"; the hooks after a preset load; the mapping pages'
// reload after a preset change as the preset manager's flags ask; the hardware's slot buttons.
#include "ControllerTestTools.h"

#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamMappingMgr.h"
#include "VST3/PluginPresetManager/PresetManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kNone = ParamMappingMgr::kNone;
const uint32_t kOther = InstrumentIds::kBrisquelIndex;

std::string ProductMappingFile()
{
    std::ifstream file(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/mapping.pref.xml");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The two slot choices list this product and its first generation, as the instrument table names them.
const char* const kSlotChoices = R"(
		<param name="SlotChoice1" transmittedtoprocessor="0" default_item="0"><item text="Brisquel 2" processorvalue="28" /><item text="Brisquel" processorvalue="16" /></param>
		<param name="SlotChoice2" transmittedtoprocessor="0" default_item="0"><item text="Brisquel 2" processorvalue="28" /><item text="Brisquel" processorvalue="16" /></param>)";

// Choosing the upright in a slot voices that slot's tone control.
const char* const kSlotActions = R"(<rootnode>
	<param_reseter src="Piano Model">
		<child name="Concert Grand"><param name="Brightness" /></child>
		<child name="Upright"><param name="Brightness" defaultvalmapped="30" /></child>
		<child name="Felt"><param name="Brightness" /></child>
	</param_reseter>
</rootnode>)";

// A controller whose folder also holds the product's first generation ("Brisquel.xml", the same
// parameters) with an actions file of its own.
class Slots
{
public:
    // More host parameters before "Output Level", more internal ones after the slot choices.
    explicit Slots(const std::string& inExtraInternal = "", const std::string& inExtraHost = "",
                   const std::string& inMappingFile = ProductMappingFile(),
                   std::vector<std::pair<std::string, std::string>> inEdits = {})
    {
        inEdits.push_back({"<param name=\"Output Level\"", inExtraHost + "<param name=\"Output Level\""});
        inEdits.push_back({"</internal>", std::string(kSlotChoices) + inExtraInternal + "</internal>"});
        mFolder.WriteParamFile(inEdits);
        mFolder.WriteFile("mapping.pref.xml", inMappingFile);
        // An editor description, so that the preset browser exists.
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_gui.xml", "<rootnode/>");
        std::ifstream own(mFolder.GetParamFilePath());
        mFolder.WriteFile(Name() + ".xml", std::string(std::istreambuf_iterator<char>(own), std::istreambuf_iterator<char>()));
        mFolder.WriteFile(Name() + "_actions.xml", kSlotActions);
        EXPECT_EQ(mHost.Initialize(), kResultOk);
    }

    static std::string Name() { return InstrumentIds::GetInstrumentName(kOther); }
    BaseController& Controller() { return *mHost.Controller(); }
    ParamMappingMgr& Manager() { return Controller().GetParamMappingMgr(); }
    PresetManager& Presets() { return *Controller().GetPresetManager(); }
    uint32_t Id(uint32_t inSlot, const std::string& inName)
    {
        uint32_t local = 0;
        if (!Controller().GetDescProxy().FindParamIdByName(inSlot, inName, local))
            return kNone;
        return MakeParamId(inSlot, local);
    }
    float Value(uint32_t inId) { return FloatOf(Controller().GetParamInterface(inId)->GetValue()); }
    ControllerFolder& Folder() { return mFolder; }
    ControllerHost& Host() { return mHost; }

private:
    ControllerFolder mFolder;
    ControllerHost mHost;
};

} // namespace

// Each slot gets the instrument's parameters and its own actions, which act on that slot only; the
// mapping pages of the slot are the instrument's, its host parameters are not MIDI-learnable, its
// preferences live in the instrument's user folder, and "SlotChoice" shows it. Another instrument
// replaces the actions with the parameters; slot 0 and slots above 2 are refused.
TEST(ControllerSlots, AnInstrumentPutIntoASlotBringsItsParametersActionsPagesAndChoice)
{
    Slots slots;
    BaseController& controller = slots.Controller();
    EXPECT_EQ(controller.LoadSlotParameters(0, kOther), -1);
    EXPECT_EQ(controller.LoadSlotParameters(4, kOther), 3);
    EXPECT_TRUE(controller.GetSlot(1).mVstParameters.empty());

    for (uint32_t slot : {1u, 2u})
    {
        SCOPED_TRACE("slot " + std::to_string(slot));
        ASSERT_EQ(controller.LoadSlotParameters(slot, kOther), 0);
        EXPECT_EQ(controller.GetSlot(slot).mInstrumentName, Slots::Name());
        ASSERT_FALSE(controller.GetSlot(slot).mVstParameters.empty());
        EXPECT_EQ(controller.GetSlot(slot).mParamActions.size(), 1u);

        const uint32_t model = slots.Id(slot, "Piano Model");
        const uint32_t tone = slots.Id(slot, "Brightness");
        ASSERT_NE(model, kNone);
        controller.SetParamFromX(ParamChangeOrigin::kHostAutomation, model, ParamValue(0.5f)); // Upright
        EXPECT_NEAR(slots.Value(tone), 0.65f, 1e-6f);
        EXPECT_NEAR(slots.Value(slots.Id(0, "Brightness")), 0.5f, 1e-6f);

        EXPECT_EQ(slots.Manager().GetSlot(slot).mInstrument, static_cast<int32_t>(kOther));
        EXPECT_FALSE(controller.GetDescProxy().GetDescriptorFromParamId(tone).mMidiAssignable);
        EXPECT_EQ(controller.GetSlot(slot).mPreferences.mFilePath,
                  (slots.Folder().GetRoot() / "pd" / "Norvane" / Slots::Name() / "tmp" / "plugin.pref.xml").string());
        EXPECT_TRUE(fs::is_directory(fs::path(controller.GetSlot(slot).mPreferences.mFilePath).parent_path()));
        EXPECT_NEAR(slots.Value(slots.Id(0, "SlotChoice" + std::to_string(slot))), 1.0f, 1e-6f);
    }
    EXPECT_TRUE(controller.GetDescProxy().GetDescriptorFromParamId(slots.Id(0, "Brightness")).mMidiAssignable);

    // No instrument: the slot's actions and parameters go, and the choice goes back to its default.
    ASSERT_EQ(controller.LoadSlotParameters(1, 0), 0);
    EXPECT_TRUE(controller.GetSlot(1).mParamActions.empty());
    EXPECT_TRUE(controller.GetSlot(1).mVstParameters.empty());
    EXPECT_TRUE(controller.GetSlot(1).mInstrumentName.empty());
    EXPECT_NEAR(slots.Value(slots.Id(0, "SlotChoice1")), 0.0f, 1e-6f);
    EXPECT_EQ(controller.GetSlot(2).mParamActions.size(), 1u);
}

// After a preset load: slot 0 lets every controller take its parameter up again, and the slot
// shown follows the part of the multi that alone holds an instrument.
TEST(ControllerSlots, APresetLoadedIntoASlotResetsTakeoverAndChoosesTheSlotShown)
{
    Slots slots;
    BaseController& controller = slots.Controller();
    float value = 0.2f;
    controller.ComputeTakeoverValue(7, 0, 1, 0.9f, value);
    ASSERT_NE(controller.GetTakeoverState(7, 0).mLastControllerValue, -1.0f);
    controller.OnSlotPresetLoaded(0);
    const auto state = controller.GetTakeoverState(7, 0);
    EXPECT_EQ(state.mLastControllerValue, -1.0f);
    EXPECT_EQ(state.mLastParamValue, -1.0f);
    EXPECT_EQ(state.mHooked, 0);

    struct Case
    {
        int32_t mCurrent;
        uint32_t mFirst;
        uint32_t mSecond;
        int32_t mExpected;
    };
    const Case cases[] = {
        {2, kOther, 0, 1}, {1, 0, kOther, 2}, {2, kOther, kOther, 2}, {1, 0, 0, 1}, {0, 0, kOther, 0},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::to_string(test.mCurrent) + " " + std::to_string(test.mFirst) + " " + std::to_string(test.mSecond));
        auto& children = slots.Presets().GetCurrentPreset().mChildIds;
        children.assign(2, Norvane::JuceNorvaneLib::PresetDataId());
        children[0].mInstrumentIndex = static_cast<int32_t>(test.mFirst);
        children[1].mInstrumentIndex = static_cast<int32_t>(test.mSecond);
        slots.Presets().SetCurrentSlot(test.mCurrent);
        controller.OnSlotPresetLoaded(1);
        EXPECT_EQ(slots.Presets().GetCurrentSlot(), test.mExpected);
    }
}

// A preset change reloads the pages with their default mappings unless the preset manager keeps
// the state, keeps parts that keep theirs, or the preset holds mappings of its own and the hardware
// defaults are not asked for.
TEST(ControllerSlots, APresetChangeLoadsDefaultMappingsAsThePresetManagersFlagsAsk)
{
    Slots slots;
    ParamMappingMgr& manager = slots.Manager();
    PresetManager& presets = slots.Presets();
    const std::vector<uint32_t> mappingParams = manager.GetSlot(0).mGroups.at("__Mapped__").mMappingParams;
    ASSERT_FALSE(mappingParams.empty());
    const uint32_t first = mappingParams[0];
    const uint32_t brightness = slots.Id(0, "Brightness");
    const uint32_t tuning = slots.Id(0, "Tuning");
    ASSERT_EQ(manager.GetMappedDestination(first, 0), brightness);

    struct Case
    {
        const char* mName;
        bool mKeepState;
        int32_t mKeptParts;
        bool mKeptPart;
        bool mHardwareDefaults;
        bool mPresetHoldsMappings; // the first macro mapped elsewhere, else no mapping at all
        uint32_t mExpected;        // the first mapping parameter's destination afterwards
    };
    const Case cases[] = {
        {"defaults", false, 0, false, false, false, brightness},
        {"kept state", true, 0, false, false, false, kNone},
        {"kept parts keeping theirs", false, 1, true, false, false, kNone},
        {"kept parts", false, 1, false, false, false, brightness},
        {"the preset's own", false, 0, false, false, true, tuning},
        {"hardware defaults", false, 0, false, true, true, brightness},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        for (const auto& [name, group] : manager.GetSlot(0).mGroups)
            for (uint32_t mappingParam : group.mMappingParams)
                manager.SetMappingParam(mappingParam, 0, kNone);
        if (test.mPresetHoldsMappings)
            manager.SetMappingParam(first, 0, tuning);
        presets.SetKeepState(test.mKeepState);
        presets.SetKeptPartCount(test.mKeptParts);
        presets.SetKeptPart(test.mKeptPart);
        presets.SetHardwareDefaults(test.mHardwareDefaults);
        manager.OnPresetChanged();
        EXPECT_EQ(manager.GetMappedDestination(first, 0), test.mExpected);
    }
}

// A released slot button of the hardware reaches the preset browser through the handler the
// controller installs: the slot becomes current and the tab follows; a slot without an instrument
// is not chosen and the tab is re-sent as it was.
TEST(ControllerSlots, TheHardwareSlotButtonsChooseASlotThatHoldsAnInstrument)
{
    const std::string buttons = R"(<param name="MapControllerTab" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                                R"(<param name="ControllerTabSelect1" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                                R"(<param name="ControllerTabSelect2" transmittedtoprocessor="0" defaultvalnorm="0" />)"
                                R"(<param name="ControllerTabSelect3" transmittedtoprocessor="0" defaultvalnorm="0" />)";
    Slots slots(buttons);
    BaseController& controller = slots.Controller();
    PresetManager& presets = slots.Presets();
    ASSERT_TRUE(presets.HasPresetBrowserController());
    auto& preset = presets.GetCurrentPreset();
    preset.mId.mMode = 1;
    preset.mChildIds.assign(2, Norvane::JuceNorvaneLib::PresetDataId());
    preset.mChildIds[1].mInstrumentIndex = static_cast<int32_t>(kOther);
    preset.mChildIds[1].mName = "Second Part";
    const uint32_t button = slots.Id(0, "ControllerTabSelect1");
    const uint32_t tab = slots.Id(0, "MapControllerTab");

    const auto press = [&](uint32_t inButton) {
        controller.SetParamFromX(ParamChangeOrigin::kProgram, button + inButton, ParamValue(1.0f));
        controller.SetParamFromX(ParamChangeOrigin::kProgram, button + inButton, ParamValue(0.0f));
    };
    press(1); // no instrument in the first part
    EXPECT_EQ(presets.GetCurrentSlot(), 0);
    EXPECT_NEAR(slots.Value(tab), 0.0f, 1e-6f);
    press(2);
    EXPECT_EQ(presets.GetCurrentSlot(), 2);
    EXPECT_NEAR(slots.Value(tab), 1.0f, 1e-6f);
}

namespace {

// Eight hardware knobs drive the part knobs of slot 0, which drive parameters of slot 1; the macros
// may drive any slot and have no defaults.
const char* const kPartMapping = R"(<rootnode>
	<param name="__Mapped__" dest_slot="any" default_mapping="0" allow_empty="1"><dest name="Brightness" /></param>
	<param name="__HW_Mapped__" dest_slot="0" default_mapping="1" allow_empty="0">
		<dest name="PartKnob1" /><dest name="PartKnob2" /><dest name="PartKnob3" /><dest name="PartKnob4" />
		<dest name="PartKnob5" /><dest name="PartKnob6" /><dest name="PartKnob7" /><dest name="PartKnob8" />
	</param>
	<param name="__Part__" dest_slot="current" default_mapping="1" allow_empty="0">
		<dest name="Brightness" /><dest name="Decay" /><dest name="Release" /><dest name="Reverb Amount" />
		<dest name="Tuning" /><dest name="Volume" /><dest name="Reverb Type" /><dest name="Transpose" />
	</param>
</rootnode>)";

// The mapping parameters of the part knobs.
std::string PartMappingParams()
{
    std::string params;
    for (int k = 0; k < 8; ++k)
        params += R"(<param name="__Part__)" + std::to_string(k) +
                  R"(" is_mapping_param="1" datasize="4" transmittedtoprocessor="0" processor_paramname="DONT_TRANSMIT_TO_ENGINE" />)";
    return params;
}

std::string Knobs()
{
    std::string knobs;
    for (int k = 1; k <= 8; ++k)
    {
        const std::string n = std::to_string(k - 1);
        knobs += R"(<param name="HWKnob)" + std::to_string(k) + R"(" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" mapping_param="__HW_Mapped__)" +
                 n + R"(" mapped_slot="1" defaultvalnorm="0" />)";
        knobs += R"(<param name="PartKnob)" + std::to_string(k) + R"(" processor_paramname="DONT_TRANSMIT_TO_ENGINE" mappable="1" mapping_param="__Part__)" +
                 n + R"(" mapped_slot="1" defaultvalnorm="0" />)";
    }
    return knobs;
}

} // namespace

// In a multi made from a single preset, the first four macros follow part 1 through the hardware
// controls of that part: a load into part 1 maps them to what the second, fourth, sixth and eighth
// control finally drive, and turning the macro moves that parameter of slot 1. The last four stay.
TEST(ControllerSlots, PartMacrosFollowTheHardwareControlsOfThePartLoaded)
{
    // The macros keep their mappings in slot 0 whichever slot the pages show.
    std::vector<std::pair<std::string, std::string>> slot0Macros;
    for (int k = 0; k < 16; k += 2)
    {
        const std::string attribute = "mapping_param=\"__Mapped__" + std::to_string(k) + "\"";
        slot0Macros.push_back({attribute, attribute + " mapped_slot=\"0\""});
    }
    Slots slots(PartMappingParams(), Knobs(), kPartMapping, slot0Macros);
    BaseController& controller = slots.Controller();
    ParamMappingMgr& manager = slots.Manager();
    ASSERT_EQ(controller.LoadSlotParameters(1, kOther), 0);
    // The part knobs drive parameters of slot 1 (their family has no defaults of its own).
    const char* const driven[] = {"Brightness", "Decay", "Release", "Reverb Amount",
                                  "Tuning", "Volume", "Reverb Type", "Transpose"};
    for (int k = 0; k < 8; ++k)
        manager.SetMappingParam(slots.Id(1, "__Part__" + std::to_string(k)), 1, slots.Id(1, driven[k]));
    auto& preset = slots.Presets().GetCurrentPreset();
    preset.mId.mMode = 1;
    preset.mId.mConvertedFromSingle = true;
    slots.Presets().SetPartNumber(1);

    manager.OnPresetChanged();

    const uint32_t macro1 = slots.Id(0, "Macro1");
    const uint32_t macro5 = slots.Id(0, "Macro5");
    const uint32_t decay = slots.Id(1, "Decay");
    uint32_t destination = kNone;
    ASSERT_TRUE(manager.GetMappedParamIdAt(macro1, destination, 0));
    EXPECT_EQ(destination, decay);
    ASSERT_TRUE(manager.GetMappedParamIdAt(slots.Id(0, "Macro2"), destination, 0));
    EXPECT_EQ(destination, slots.Id(1, "Reverb Amount"));
    EXPECT_FALSE(manager.GetMappedParamIdAt(macro5, destination, 0) && destination != kNone);
    EXPECT_NEAR(slots.Value(slots.Id(0, "Macro1_Amount1")), 1.0f, 1e-6f);

    const float before = slots.Value(decay);
    const float ownBefore = slots.Value(slots.Id(0, "Decay"));
    controller.SetParamFromX(ParamChangeOrigin::kHostAutomation, macro1, ParamValue(0.25f));
    EXPECT_NEAR(slots.Value(decay), std::min(before + 0.25f, 1.0f), 1e-5f);
    EXPECT_EQ(slots.Value(slots.Id(0, "Decay")), ownBefore);
}
