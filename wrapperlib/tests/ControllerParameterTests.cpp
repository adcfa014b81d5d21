// The edit controller's parameter objects, its parameter-manager services, the parameter actions
// of the actions file and the instrument checks.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "NorvaneProcessor/ContentLoader.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

namespace {

// Copies up to the terminating zero, so the text must be terminated. Each character is cut down to
// one char, which keeps ASCII intact and is enough for the titles, units and numbers compared
// here.
std::string Narrow(const Vst::TChar* inText)
{
    std::string text;
    for (size_t i = 0; inText[i]; ++i)
        text += static_cast<char>(inText[i]);
    return text;
}

// Keeps every notification in order of arrival. The value is stored as a float and not as the
// pointer received, so a test can look at it after the call has returned.
class RecordingListener : public IParamListener
{
public:
    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override
    {
        mCalls.push_back({inParamId, FloatOf(inValue), inOrigin});
    }
    struct Call
    {
        uint32_t mParamId;
        float mValue;
        uint32_t mOrigin;
    };
    std::vector<Call> mCalls;
};

// The folder is declared before the host, so it is destroyed after it and the files outlast the
// controller. Initialize() is called by each test and not from SetUp(), because some tests must
// write other files before the host starts.
class ControllerParameters : public ::testing::Test
{
protected:
    void Initialize()
    {
        // The parameter file has to be in place before the host starts, since the controller
        // builds its parameters from it. mController is set only after a successful start and
        // stays null otherwise.
        mFolder.WriteParamFile();
        ASSERT_EQ(mHost.Initialize(), kResultOk);
        mController = mHost.Controller();
    }
    const InstrumentParamDesc& Descriptors() const { return InstrumentParamDescArray::GetInstance()->GetEntry(0); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

} // namespace

TEST_F(ControllerParameters, HostParametersAreThoseTheParameterFileDeclares)
{
    Initialize();
    const InstrumentParamDesc& descriptors = Descriptors();
    ASSERT_EQ(mController->getParameterCount(), static_cast<int32>(descriptors.mVstParamDescriptors.size()));
    EXPECT_EQ(mController->getParameterCount(), 2134);
    // For the host, a parameter's index in the file is also its identifier, so one loop counter
    // serves for the descriptor, the index lookup and the expected id.
    for (int32 index = 0; index < mController->getParameterCount(); ++index)
    {
        const ParamDescriptor& descriptor = descriptors.mVstParamDescriptors[static_cast<size_t>(index)];
        SCOPED_TRACE(descriptor.mName);
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfo(index, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<Vst::ParamID>(index));
        // The title is a String128: 127 characters and the terminator, so a longer display name
        // arrives cut.
        EXPECT_EQ(Narrow(info.title), descriptor.mDisplayName.substr(0, 127));
        // A list of n items has n - 1 steps: 3 items give 2. Without items the subtraction gives
        // -1, which is raised to 0, the value for a continuous parameter. The cast comes before
        // the subtraction because size() is unsigned and 0 - 1 would wrap.
        EXPECT_EQ(info.stepCount, std::max<int32>(static_cast<int32>(descriptor.mItemTexts.size()) - 1, 0));
        // The host is given normalized defaults only; the MIDI CC helpers' "unassigned" -1 stays
        // the parameter object's own default.
        EXPECT_FLOAT_EQ(static_cast<float>(info.defaultNormalizedValue),
                        std::clamp(descriptor.mDefaultValue.GetFloat(), 0.0f, 1.0f));
        EXPECT_FLOAT_EQ(mController->GetParameter(info.id)->GetDefaultValue(), descriptor.mDefaultValue.GetFloat());
        EXPECT_EQ(info.flags, descriptor.mVstFlags);
        EXPECT_EQ(info.unitId, descriptor.mVstUnitId);
    }

    // A few as the product's file writes them.
    struct Expected
    {
        const char* mName;
        const char* mTitle;
        const char* mUnits;
        int32 mStepCount;
        double mDefault;
    };
    // Defaults are normalized. Volume runs from -60 to 6 dB, so 60/66 is 0 dB. For a list the
    // default is the item's index divided by the step count: 1/3 with 3 steps is the second item,
    // 0.5 with 2 steps is also the second, and 0.5 with 24 steps is step 12, the middle of
    // Transpose.
    const Expected expected[] = {
        {"Volume", "Volume", "dB", 0, 60.0 / 66.0},
        {"Brightness", "Tone", "%", 0, 0.5},
        {"Velocity Curve", "Velocity Curve", "", 3, 1.0 / 3.0},
        {"Reverb Type", "Reverb Type", "", 2, 0.5},
        {"Transpose", "Transpose", "st", 24, 0.5},
        {"Polyphony", "Polyphony", "", 3, 1.0 / 3.0},
    };
    for (const Expected& parameter : expected)
    {
        SCOPED_TRACE(parameter.mName);
        uint32_t id = 0;
        ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, parameter.mName, id));
        Vst::ParameterInfo info{};
        ASSERT_EQ(mController->getParameterInfoByTag(id, info), kResultOk);
        EXPECT_EQ(Narrow(info.title), parameter.mTitle);
        EXPECT_EQ(Narrow(info.units), parameter.mUnits);
        EXPECT_EQ(info.stepCount, parameter.mStepCount);
        EXPECT_NEAR(info.defaultNormalizedValue, parameter.mDefault, 1e-6);
        // The current value is read as well as the declared default: right after the start, both
        // must agree.
        EXPECT_NEAR(mController->getParamNormalized(id), parameter.mDefault, 1e-6);
    }
}

// The host's identifiers are slot 0's indices: everything else, internal and other slots' identifiers
// included, is answered as unknown, and the conversions hand an unknown identifier's value back.
TEST_F(ControllerParameters, TheHostIsAnsweredForItsOwnIdentifiersOnly)
{
    Initialize();
    const int32 count = mController->getParameterCount();
    uint32_t volume = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Volume", volume));
    Vst::String128 text{};
    ASSERT_EQ(mController->getParamStringByValue(volume, 1.0, text), kResultOk);
    EXPECT_EQ(Narrow(text), "6.00");
    // Starts outside 0..1, so a conversion that returned success without writing a result would be
    // noticed. The text converted back is the one produced just above, which makes this a round
    // trip.
    Vst::ParamValue normalized = -1.0;
    EXPECT_EQ(mController->getParamValueByString(volume, text, normalized), kResultOk);
    EXPECT_DOUBLE_EQ(normalized, 1.0);
    // The scale is linear in dB over 66 units: -60 + 0.5 * 66 = -27. The next line takes the same
    // point back.
    EXPECT_NEAR(mController->normalizedParamToPlain(volume, 0.5), -27.0, 1e-4);
    EXPECT_NEAR(mController->plainParamToNormalized(volume, -27.0), 0.5, 1e-6);

    // The first value is one past the last host index. 60000 and 60001 lie in the range of slot 1,
    // and 0x80000000 and 0x80000001 do exist in slot 0 but are internal, so they too must be
    // refused here. The last is the largest 32-bit value.
    const std::vector<Vst::ParamID> unknown = {static_cast<Vst::ParamID>(count), 60000u, 60001u, 0x80000000u,
                                               0x80000001u, 0xFFFFFFFFu};
    for (const Vst::ParamID id : unknown)
    {
        SCOPED_TRACE(id);
        Vst::ParameterInfo info{};
        EXPECT_EQ(mController->getParameterInfoByTag(id, info), kResultFalse);
        EXPECT_EQ(mController->getParamStringByValue(id, 0.5, text), kResultFalse);
        EXPECT_EQ(mController->getParamValueByString(id, text, normalized), kResultFalse);
        EXPECT_DOUBLE_EQ(mController->normalizedParamToPlain(id, 0.3), 0.3);
        EXPECT_DOUBLE_EQ(mController->plainParamToNormalized(id, 42.0), 42.0);
        EXPECT_EQ(mController->setParamNormalized(id, 0.5), kResultFalse);
    }
    // Valid indices run from 0 to count - 1, so -1 and count are the nearest wrong ones on either
    // side.
    for (const int32 index : {-1, count, count + 1})
    {
        Vst::ParameterInfo info{};
        EXPECT_EQ(mController->getParameterInfo(index, info), kResultFalse) << index;
    }
}

// Without bit 31, an identifier is slot * 60000 + index: 60003 is index 3 of slot 1. Bit 31
// selects the slot's internal list instead of its host list and leaves the rest of the arithmetic
// alone.
TEST_F(ControllerParameters, InternalParametersCarryBit31AndTheSlotIsInTheLowBits)
{
    Initialize();
    const InstrumentParamDesc& descriptors = Descriptors();
    ASSERT_EQ(mController->GetSlot(0).mInternalParameters.size(), descriptors.mInternalParamDescriptors.size());
    EXPECT_EQ(descriptors.mInternalParamDescriptors.size(), 303u);
    // These identifiers are fixed positions at the head of the internal list, so the order matters
    // as much as the names: a parameter inserted among them would shift those behind it.
    const std::vector<std::pair<uint32_t, std::string>> mandatory = {
        {0x80000000u, "PluginEnabled"},
        {0x80000001u, "MIDI Assign"},
        {0x80000002u, "CurrentParamIdSelectedForMidiCCAssignment"},
        {0x80000003u, "MIDI Channel"},
        {0x80000004u, "ParamIdMidiAssignmentChanged"},
        {0x80000005u, "CPU"},
    };
    for (const auto& [id, name] : mandatory)
    {
        BaseParameter* parameter = mController->GetParameter(id);
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->GetName(), name);
        EXPECT_EQ(parameter->GetId(), id);
    }
    EXPECT_EQ(mController->GetParameter(0x80000003u)->GetNbItems(), 17u);
    // Host identifiers have no bit 31; the host never sees internal parameters.
    EXPECT_EQ(mController->GetParameter(0)->GetId(), 0u);
    Vst::ParameterInfo info{};
    EXPECT_EQ(mController->getParameterInfoByTag(0x80000000u, info), kResultFalse);

    // The capture begins before both rounds of lookups, because the two functions differ only in
    // what they log. With 303 internal parameters the last valid one is 0x80000000 + 302, so + 303
    // is the first past the end.
    LogCapture log("internal error\n");
    // The editor's lookup answers the same without a word: it asks for what a slot may lack.
    for (uint32_t missing : {60000u, 0x80000000u + 60000u, 0x80000000u + 303u, 3u * 60000u, 0x7FFFFFFFu})
        EXPECT_EQ(mController->FindParamInterface(missing), nullptr) << missing;
    EXPECT_EQ(mController->FindParamInterface(0), mController->GetParameter(0));
    EXPECT_EQ(mController->FindParamInterface(0x80000003u), mController->GetParameter(0x80000003u));
    // Must stand before the GetParameter() loop, which looks up the same identifiers and does
    // write to the log.
    EXPECT_TRUE(log.mMessages.empty());
    for (uint32_t missing : {60000u, 0x80000000u + 60000u, 0x80000000u + 303u, 3u * 60000u, 0x7FFFFFFFu})
        EXPECT_EQ(mController->GetParameter(missing), nullptr) << missing;
    EXPECT_GE(FindInOrder(log.mMessages, {"Error on read parameters "})[0], 0);
    // The last message carries the number of host parameters, which helps to tell a wrong
    // identifier from a list that was never filled.
    EXPECT_NE(log.mMessages.back().find("[LOG] ## parameters.getParameterCount() = 2134"), std::string::npos);
    // This lookup covers host parameters only: 0x80000001 exists, as shown above, and still gives
    // null.
    EXPECT_EQ(mController->GetVstParam(0x80000001u), nullptr);
    EXPECT_NE(mController->GetVstParam(0), nullptr);
}

TEST_F(ControllerParameters, ListenersGetOriginIdentifiersAndReservedLookupsFollowTheFile)
{
    Initialize();
    RecordingListener first;
    RecordingListener second;
    // The returned number is the origin the listener is to use for its own changes. The numbers go
    // up by two with each registration: 9, 11, 13.
    EXPECT_EQ(mController->RegisterParamListener(0, &first), 9u);
    EXPECT_EQ(mController->RegisterParamListener(0x80000001u, &second), 11u);
    // An identifier is handed out even when the parameter does not exist.
    EXPECT_EQ(mController->RegisterParamListener(999999u, &second), 13u);

    // The listener hears changes, with the origin of the change.
    EXPECT_TRUE(mController->SetParamFromX(11, 0x80000001u, ParamValue(1.0f)));
    // The change was made with 11, the listener's own origin, and still reaches it. Nothing is
    // filtered on the way, so a listener that wants to ignore its own changes has to compare the
    // origin itself.
    ASSERT_EQ(second.mCalls.size(), 1u);
    EXPECT_EQ(second.mCalls[0].mOrigin, 11u);
    mController->UnregisterParamListener(0x80000001u, &second);
    // Moves the listener from parameter 0 to 0x80000001 in one call. The next change must
    // therefore reach first, while second, unregistered just before, stays at one call.
    mController->ChangeRegisteredController(&first, 0, 0x80000001u);
    EXPECT_TRUE(mController->SetParamFromX(2, 0x80000001u, ParamValue(0.0f)));
    EXPECT_EQ(second.mCalls.size(), 1u);
    ASSERT_EQ(first.mCalls.size(), 1u);
    EXPECT_EQ(first.mCalls[0].mParamId, 0x80000001u);
    // The listeners are locals and the controller outlives them, so each must be off its parameter
    // before the test returns.
    mController->UnregisterParamListener(0x80000001u, &first);

    // Unlike FindParamInterface(), which answers null, this lookup throws for a missing parameter;
    // callers must be sure that it exists or catch the exception.
    EXPECT_THROW(mController->GetParamInterface(0x80000000u + 303u), std::out_of_range);
    EXPECT_NE(mController->GetReservedParam(4), nullptr); // "PresetLoading"
    EXPECT_EQ(mController->GetReservedParam(1), nullptr); // "NoteColor1" is not declared
    EXPECT_EQ(mController->GetReservedParam(1000), nullptr);
    try
    {
        // The first two lookups must succeed and only the third may throw. The name in the message
        // checked below ties the exception to that third call, so a throw from an earlier one
        // would not pass for it.
        mController->GetReservedControlParam(16, 0); // "Select PadrailPro Filter"
        mController->GetReservedStateParam(1, 0);    // "__HW_Mapped__0"
        mController->GetReservedControlParam(0, 1);  // slot 1 holds nothing
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "ParamInterface for reserved vst VST_ProgramChange not found");
    }
}

TEST_F(ControllerParameters, SlotOneParametersAreRebuiltNotAppended)
{
    Initialize();
    // The first generation's descriptors, as a slot instrument (the product's file under its name).
    const uint32_t instrument = InstrumentIds::kBrisquelIndex;
    // Writing a file through the folder brings the "slot" directory into being, which copy_file()
    // would not do. The copy then replaces that file, hence overwrite_existing.
    mFolder.WriteFile("slot/Brisquel.xml", "");
    std::filesystem::copy_file(mFolder.GetParamFilePath(), mFolder.GetPath() / "slot" / "Brisquel.xml",
                               std::filesystem::copy_options::overwrite_existing);
    ContentLoader loader(instrument);
    // Loading fills the table entry read on the next line. It has to come before the parameters
    // are created, because they are made from the descriptors of that instrument.
    ASSERT_EQ(loader.Load((mFolder.GetPath() / "slot" / "Brisquel.xml").string(), ""), 0);
    const InstrumentParamDesc& slotDescriptors = InstrumentParamDescArray::GetInstance()->GetEntry(instrument);

    // Two rounds with the same instrument: if the second appended to the first, both sizes checked
    // below would be twice those of the descriptors.
    for (int round = 0; round < 2; ++round)
        mController->CreateAndAddAllParameters(1, instrument);
    const auto& slot = mController->GetSlot(1);
    EXPECT_EQ(slot.mInternalParameters.size(), slotDescriptors.mInternalParamDescriptors.size());
    EXPECT_EQ(slot.mVstParameters.size(), slotDescriptors.mVstParamDescriptors.size());
    // 60003 / 60000 is slot 1 with remainder 3, so this is the fourth host parameter of that slot,
    // and it reports the full identifier, not the index within the slot.
    BaseParameter* parameter = mController->GetParameter(60000u + 3u);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->GetId(), 60003u);
    EXPECT_NE(mController->GetParameter(0x80000000u + 60000u), nullptr);
    // Past the slot's host list there is nothing.
    EXPECT_EQ(mController->GetParameter(60000u + static_cast<uint32_t>(slotDescriptors.mVstParamDescriptors.size())),
              nullptr);

    // Index 0 empties the slot.
    mController->CreateAndAddAllParameters(1, 0);
    EXPECT_TRUE(mController->GetSlot(1).mVstParameters.empty());
    // The identifier that found a parameter a moment ago now finds none. Pointers to a slot's
    // parameters should therefore be looked up again after the slot is rebuilt or emptied.
    EXPECT_EQ(mController->GetParameter(60003u), nullptr);

    LogCapture log("internal error\n");
    // A slot number out of range is reported in the log and not by an exception.
    mController->CreateAndAddAllParameters(3, 0);
    EXPECT_GE(FindInOrder(log.mMessages, {"Bad slot id 3"})[0], 0);
}

// ---- Actions ----

namespace {

class ControllerActions : public ControllerParameters
{
protected:
    tresult InitializeWithActions(const std::string& inActions)
    {
        mFolder.WriteParamFile();
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", inActions);
        const tresult result = mHost.Initialize();
        mController = mHost.Controller();
        return result;
    }
    size_t ActionCount() const { return mController->GetSlot(0).mParamActions.size(); }
};

} // namespace

// The cases are a wrong root element, a missing attribute and an unknown tag inside an action.
// Each uses a folder and a host of its own instead of the fixture's, so that one failed start
// cannot affect the next.
TEST_F(ControllerActions, MalformedActionsFilesFailInitialize)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<other/>", "Node (rootnode) required not defined "},
        {"<rootnode><xmlfile_actions/></rootnode>", "Attribute (filename) required not defined"},
        {"<rootnode><samplesmanager><bad/></samplesmanager></rootnode>", "[SAMPLES MANAGER] unknown tag name bad"},
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        ControllerFolder folder;
        folder.WriteParamFile();
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", text);
        LogCapture log("description error\n");
        ControllerHost host;
        EXPECT_EQ(host.Initialize(), kResultFalse);
        const std::string path = (folder.GetPath() / (ControllerFolder::ModuleBaseName() + "_actions.xml")).string();
        // A refusal inside an action's element is located at that element first.
        const std::string located = std::string(message).rfind("[SAMPLES", 0) == 0 ? path + ":1: <samplesmanager>: " : "";
        // Only the third case has the location, path + ":1: <samplesmanager>: ", between the
        // general prefix and the message. The other two go straight from the prefix to the
        // message.
        EXPECT_GE(FindInOrder(log.mMessages, {"[XML] Error on parse file " + path + " : " + located + message})[0], 0);
    }
}

TEST_F(ControllerActions, ASamplesManagerElementReplacesTheSlotsManager)
{
    // The actions file refers to parameters by name, so every name used in its samplesmanager
    // elements is declared here first.
    mFolder.WriteParamFileWithExtraParams(R"(
		<param name="Folders" is_file_indexer="1" transmittedtoprocessor="0" />
		<param name="Sample A" is_audio_sample_object="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" />
		<param name="Sample B" is_audio_sample_object="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" />
		<param name="Path A" is_audio_sample_path="1" transmittedtoprocessor="0" />)");
    mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", R"(<rootnode>
        <samplesmanager><indexer param="Folders"/><sample param="Sample A" processor_param="Path A"/></samplesmanager>
        <samplesmanager ignore-export-ext=".txt;.bak"><indexer param="Folders"/><sample param="Sample B" processor_param="Path A"/></samplesmanager>
    </rootnode>)");
    ASSERT_EQ(mHost.Initialize(), kResultOk);
    mController = mHost.Controller();
    const SamplesManager* manager = mController->GetSlot(0).mSamplesManager.get();
    ASSERT_NE(manager, nullptr);
    uint32_t sampleB = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Sample B", sampleB));
    // Sample A is gone: the second element takes the place of the first and is not merged with it.
    EXPECT_EQ(manager->GetSampleParamIds(), std::vector<uint32_t>{sampleB});

    SamplesManagerConfiguration configuration;
    // For the current instrument the set-up comes from the manager in slot 0, so it shows the
    // second element as well. The extension list is split at the semicolons: ".txt;.bak" becomes
    // two entries.
    EXPECT_TRUE(mController->GetSamplesConfigForInstrument(InstrumentIds::GetCurrentInstrumentIndex(), configuration));
    EXPECT_EQ(configuration.mSampleParamNames, std::vector<std::string>{"Sample B"});
    EXPECT_EQ(configuration.mIgnoreExportExtensions, (std::vector<std::string>{".txt", ".bak"}));
}

// The same file is rewritten between the calls and each answer follows its latest content, so the
// file is read again at every request. A cached result would break this sequence.
TEST_F(ControllerActions, SampleSetUpOfAnotherInstrumentComesFromItsActionsFile)
{
    Initialize();
    const uint32_t other = InstrumentIds::kBrisquelIndex;
    const std::string otherName = InstrumentIds::GetInstrumentName(other);
    SamplesManagerConfiguration configuration;
    // A marker: a refused request must leave the caller's configuration as it was, which is
    // checked at the end.
    configuration.mSamplesFolder = "untouched";
    EXPECT_FALSE(mController->GetSamplesConfigForInstrument(other, configuration)); // no file
    mFolder.WriteFile(otherName + "_actions.xml", "<rootnode><param_linked/></rootnode>");
    EXPECT_FALSE(mController->GetSamplesConfigForInstrument(other, configuration)); // no samplesmanager
    mFolder.WriteFile(otherName + "_actions.xml",
                      R"(<rootnode><samplesmanager><indexer param="Idx" extension=".wav;.aif"/><sample param="S" processor_param="P"/></samplesmanager></rootnode>)");
    ASSERT_TRUE(mController->GetSamplesConfigForInstrument(other, configuration));
    // The result holds names, not identifiers, since the other instrument's parameters are not
    // loaded in this controller and have none to give.
    EXPECT_EQ(configuration.mIndexerParamNames, std::vector<std::string>{"Idx"});
    EXPECT_EQ(configuration.mSampleParamNames, std::vector<std::string>{"S"});
    EXPECT_EQ(configuration.mProcessorParamNames, std::vector<std::string>{"P"});
    // The product's own instrument: slot 0's manager, which it has not.
    configuration.mSamplesFolder = "untouched";
    EXPECT_FALSE(mController->GetSamplesConfigForInstrument(InstrumentIds::GetCurrentInstrumentIndex(), configuration));
    EXPECT_EQ(configuration.mSamplesFolder, "untouched");
}

// ---- Instrument list check ----

TEST(ControllerInstruments, SlotChoiceItemsMustNameTheInstrumentsOfTheTable)
{
    const std::string own = InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex());
    // Builds two choice parameters in which only the last item varies. The fixed items are valid,
    // so the outcome depends on the name and value passed in.
    const auto slotChoices = [](const std::string& inSecondName, int inSecondValue) {
        return std::string(R"(
		<param name="SlotChoice1" transmittedtoprocessor="0" default_item="0"><item text="Brisquel 2" processorvalue="28" /></param>
		<param name="SlotChoice2" transmittedtoprocessor="0" default_item="0"><item text="Brisquel 2" processorvalue="28" /><item text=")") +
               inSecondName + "\" processorvalue=\"" + std::to_string(inSecondValue) + "\" /></param>";
    };
    struct Case
    {
        std::string mName;
        int mValue;
        bool mPasses;
    };
    // 28 is the current instrument's own id: with its own name the list passes, with another name
    // it fails. The third case fails through its id.
    const Case cases[] = {{own, 28, true}, {"Wrong", 28, false}, {"Nothing", 50, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        ControllerFolder folder;
        folder.WriteParamFileWithExtraParams(slotChoices(test.mName, test.mValue));
        LogCapture log("internal error\n");
        ControllerHost host;
        // One bad item is enough to make the whole start fail, not just to drop that item.
        EXPECT_EQ(host.Initialize(), test.mPasses ? kResultOk : kResultFalse);
        if (!test.mPasses)
        {
            const std::string expected = test.mValue < 50 ? own : "";
            const std::string text = "Error in " + ControllerFolder::ModuleBaseName() + ".xml:\ninstrument id " +
                                     std::to_string(test.mValue) + " corresponds to name '" + expected +
                                     "', but the name in the param xml is '" + test.mName +
                                     "'.\nPlease modify the param xml to match the content of InstrumentIds.\n";
            EXPECT_GE(FindInOrder(log.mMessages, {"assert fail  => " + text})[0], 0);
        }
    }
}

TEST_F(ControllerParameters, InspectionAndRefreshOfASlot)
{
    Initialize();
    bool discrete = false;
    uint32_t items = 0;
    std::string name;
    uint32_t reverbType = 0;
    ASSERT_TRUE(mController->GetDescProxy().FindParamIdByName(0, "Reverb Type", reverbType));
    // The count is that of the items, one more than the step count given to the host: 3 items here
    // against 2 steps.
    ASSERT_TRUE(mController->GetVstParamInfo(reverbType, discrete, items, name));
    EXPECT_TRUE(discrete);
    EXPECT_EQ(items, 3u);
    EXPECT_EQ(name, "Reverb Type");
    EXPECT_FALSE(mController->GetVstParamInfo(0x80000001u, discrete, items, name));

    // Every parameter object of the slot tells its listeners once, with origin 2.
    RecordingListener volumeListener;
    RecordingListener learnListener;
    mController->GetParameter(0)->AddListener(&volumeListener);
    mController->GetParameter(0x80000001u)->AddListener(&learnListener);
    // The result counts the internal parameters only. The 2134 host parameters are notified too,
    // as the listener on parameter 0 shows, but are not in the number.
    EXPECT_EQ(mController->RefreshSlotParams(0), 303u);
    ASSERT_EQ(volumeListener.mCalls.size(), 1u);
    EXPECT_EQ(volumeListener.mCalls[0].mOrigin, 2u);
    EXPECT_EQ(learnListener.mCalls.size(), 1u);
    // A slot that holds nothing gives 0 and no error.
    EXPECT_EQ(mController->RefreshSlotParams(2), 0u);
    mController->GetParameter(0)->RemoveListener(&volumeListener);
    mController->GetParameter(0x80000001u)->RemoveListener(&learnListener);

    // The names of a slot's parameters go to a file on the desktop.
    const std::filesystem::path desktop = mFolder.GetRoot() / "desktop";
    // The variable set next points the dump at this directory inside the test's own folder, so the
    // real desktop is not touched. It is unset right after the calls, so that later tests do not
    // inherit it.
    std::filesystem::create_directories(desktop);
    ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
    EXPECT_FALSE(mController->DumpParamNames(3));
    EXPECT_TRUE(mController->DumpParamNames(0));
    ::unsetenv("XDG_DESKTOP_DIR");
    std::ifstream file(desktop / (InstrumentIds::GetInstrumentName(InstrumentIds::GetCurrentInstrumentIndex()) + "_ParamNames.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 2134u + 303u);
    EXPECT_EQ(lines[0], "[VST] Volume");
    EXPECT_EQ(lines[2134], "[Internal] PluginEnabled");
}
