/*
 * Checks how ContentLoader turns the XML attributes of a param tag into a ParamDescriptor: names,
 * engine names, default data, host flags and saving flags. The fixture registers two processors
 * and a small constant table, and its read helpers parse an inline tag, pass it to the loader with
 * a chosen block context and hand back the descriptor to compare. Processor registration, host
 * type and resources folder are process-wide state, so they have to be put back between tests. The
 * last test instead runs the loader's recursive walk on an included file.
 */
#include "LoaderTestTools.h"

#include "Common/HostApplication.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamDescriptor.h"
#include "Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Norvane::WrapperLib;
using ::testing::ElementsAre;
using Flag = ParamDescriptor::Flag;

namespace {

class ParamAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from an empty registry, because ids follow registration order: the tests expect
        // Main to be 0 and Reverb to be 1, and entries left by an earlier test would shift them.
        ProcessorDescriptors::DestroyInstance();
        ProcessorDescriptors::GetInstance()->Add("Engines/A.so", "Main", true);
        ProcessorDescriptors::GetInstance()->Add("Engines/B.so", "Reverb", false);
        // Attribute values can refer to these by name: NB_FLOATS is used inside a datasize
        // expression and HALF as a flag value.
        mConstants.mDoubleConstants = {{"HALF", 0.5}, {"NB_FLOATS", 2}};
    }
    void TearDown() override
    {
        ProcessorDescriptors::DestroyInstance();
        // One test switches the host type, which would otherwise change the VST flags read by
        // tests that run after it.
        ClearHostApplicationType();
    }

    // Settings inherited from the block around a parameter. The case table in the prefix test
    // fills these positionally, so reordering the fields silently changes what its rows mean.
    struct Context
    {
        bool mIsVst = true;
        std::string mNamePrefix;
        std::string mDisplayPrefix;
        std::string mProcessorPrefix;
        // Puts "_" between name prefix and name: Osc2 and Level give Osc2_Level when true,
        // Osc2Level when false. The display name is joined with a space instead.
        bool mUnderscore = true;
        bool mNoProcessorPrefix = false;
    };

    ParamDescriptor Read(const std::string& inParam, const Context& inContext)
    {
        // The parsed document must stay alive while the loader reads from its root, hence the
        // named local.
        XmlText xml(inParam);
        return ContentLoader::ReadParamDescriptor(xml.Root(), mConstants, inContext.mIsVst, "Test Host",
                                                  inContext.mNamePrefix, inContext.mDisplayPrefix,
                                                  inContext.mProcessorPrefix, inContext.mUnderscore,
                                                  inContext.mNoProcessorPrefix, "Main");
    }
    ParamDescriptor ReadVst(const std::string& inParam) { return Read(inParam, Context{}); }
    ParamDescriptor ReadInternal(const std::string& inParam)
    {
        Context internal;
        internal.mIsVst = false;
        return Read(inParam, internal);
    }

    // Copies the bytes out, so the result stays valid when the ParamValue belongs to a temporary
    // descriptor, as in several checks below.
    static std::vector<uint8_t> Bytes(const ParamValue& inValue)
    {
        const void* data = nullptr;
        uint32_t size = 0;
        inValue.GetData(data, size);
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }

    ContentConstants mConstants;
};

} // namespace

TEST_F(ParamAttributesTest, PlainVstParameterTakesTheDefaults)
{
    const ParamDescriptor volume = ReadVst(R"(<param name="Volume"/>)");
    EXPECT_EQ(volume.mName, "Volume");
    EXPECT_EQ(volume.mDisplayName, "Volume");
    EXPECT_TRUE(volume.mDefaultValue.IsFloat());
    EXPECT_FLOAT_EQ(volume.mDefaultValue.GetFloat(), 0.5f);
    EXPECT_FLOAT_EQ(volume.mResetValueNormalized, 0.5f);
    EXPECT_EQ(volume.mVstFlags, ParamDescriptor::kVstCanAutomate);
    EXPECT_EQ(volume.mFlags, ParamDescriptor::DefaultFlags());
    EXPECT_EQ(volume.mProcessorParamName, "Volume");
    EXPECT_TRUE(volume.mSentToEngine);
    EXPECT_TRUE(volume.mMidiAssignable);
    EXPECT_EQ(volume.mProcessorId, 0);

    // The same defaults outside the VST list: no host flags and no MIDI assignment. Naming an
    // instance also overrides the "Main" passed by Read, so the id becomes 1.
    const ParamDescriptor internal = ReadInternal(R"(<param name="Level" processor_instance="Reverb"/>)");
    EXPECT_EQ(internal.mVstFlags, ParamDescriptor::kVstNoFlags);
    EXPECT_FALSE(internal.mMidiAssignable);
    EXPECT_EQ(internal.mProcessorId, 1);
}

TEST_F(ParamAttributesTest, BlockPrefixesComposeNamesAndEngineNames)
{
    struct Case
    {
        std::string mParam;
        Context mContext;
        std::string mName;
        std::string mDisplay;
        std::string mEngine;
    };
    // The rows cover, in order: both prefixes, no underscore, an empty name that leaves the prefix
    // without a trailing separator, a processor prefix that wins over the name prefix, the
    // fallback to the name prefix when it is empty, the switch that drops the engine prefix, a
    // parameter kept from the engine, and IDX_Filter replaced by the 3 taken from "Filter3".
    const Case cases[] = {
        {R"(<param name="Level"/>)", {true, "Osc2", "Osc 2", "", true, false}, "Osc2_Level", "Osc 2 Level", "Osc2_Level"},
        {R"(<param name="Level"/>)", {true, "Osc2", "", "", false, false}, "Osc2Level", "Level", "Osc2Level"},
        {R"(<param name=""/>)", {true, "Osc2", "Osc 2", "", true, false}, "Osc2", "Osc 2", "Osc2"},
        {R"(<param name="Gain" processor_paramname="gain"/>)", {true, "Osc2", "", "OSC2", true, false}, "Osc2_Gain",
         "Gain", "OSC2_gain"},
        {R"(<param name="Gain" processor_paramname="gain"/>)", {true, "Osc2", "", "", true, false}, "Osc2_Gain", "Gain",
         "Osc2_gain"},
        {R"(<param name="Gain" processor_paramname="gain"/>)", {true, "Osc2", "", "", true, true}, "Osc2_Gain", "Gain",
         "gain"},
        {R"(<param name="Gain" processor_paramname="gain" transmittedtoprocessor="0"/>)", {}, "Gain", "Gain",
         "DONT_TRANSMIT_TO_ENGINE"},
        {R"(<param name="Cutoff" display_name="Filter IDX_Filter cutoff"/>)", {true, "Filter3", "", "", true, false},
         "Filter3_Cutoff", "Filter 3 cutoff", "Filter3_Cutoff"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParam + " in " + c.mContext.mNamePrefix);
        const ParamDescriptor descriptor = Read(c.mParam, c.mContext);
        EXPECT_EQ(descriptor.mName, c.mName);
        EXPECT_EQ(descriptor.mDisplayName, c.mDisplay);
        EXPECT_EQ(descriptor.mProcessorParamName, c.mEngine);
        // The marker name and the flag must agree: a parameter counts as sent exactly when its
        // engine name is not the marker.
        EXPECT_EQ(descriptor.mSentToEngine, c.mEngine != "DONT_TRANSMIT_TO_ENGINE");
    }
}

TEST_F(ParamAttributesTest, DataValuesAndSpecialRecords)
{
    // NB_FLOATS*4 evaluates to 2*4 = 8 bytes. Without datainittype the initial value is written as
    // floats, so 0.25 is repeated twice.
    const ParamDescriptor floats = ReadInternal(R"(<param name="Blob" datasize="NB_FLOATS*4" datainitval="0.25"/>)");
    ASSERT_EQ(floats.mDefaultValue.GetDataSize(), 8u);
    float values[2] = {};
    std::memcpy(values, Bytes(floats.mDefaultValue).data(), sizeof(values));
    EXPECT_THAT(values, ElementsAre(0.25f, 0.25f));

    // With the byte type the value fills single bytes, so datasize 3 gives three sevens; with no
    // initial value, as in the next check, the block is zeroed.
    EXPECT_THAT(Bytes(ReadInternal(R"(<param name="B" datasize="3" datainitval="7" datainittype="byte"/>)").mDefaultValue),
                ElementsAre(7, 7, 7));
    EXPECT_THAT(Bytes(ReadInternal(R"(<param name="B" datasize="2"/>)").mDefaultValue), ElementsAre(0, 0));

    // The special record kinds below give no datasize; the loader derives the size and initial
    // content from the kind itself.
    const ParamDescriptor mapping = ReadInternal(R"(<param name="Map" is_mapping_param="1"/>)");
    EXPECT_THAT(Bytes(mapping.mDefaultValue), ElementsAre(0xFF, 0xFF, 0xFF, 0xFF));
    EXPECT_TRUE(mapping.HasFlag(Flag::kSavedInPreset));

    const ParamDescriptor path = ReadInternal(R"(<param name="Path" is_audio_sample_path="1"/>)");
    EXPECT_EQ(path.mDefaultValue.GetDataSize(), 260u);
    EXPECT_TRUE(path.HasFlag(Flag::kIsAudioSamplePath));

    const ParamDescriptor indexer =
        ReadInternal(R"(<param name="Folders" is_file_indexer="1" transmittedtoprocessor="0"/>)");
    EXPECT_TRUE(indexer.HasFlag(Flag::kIsFileIndexer));
    EXPECT_TRUE(indexer.HasFlag(Flag::kVariableSize));
    // Only a lower bound of 16*260 = 4160 bytes is checked, so the record may carry further fields
    // without breaking this test.
    EXPECT_GT(indexer.mDefaultValue.GetDataSize(), 16u * 260u); // sixteen empty folders

    const ParamDescriptor sample = ReadInternal(
        R"(<param name="Sample" is_audio_sample_object="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE"/>)");
    EXPECT_TRUE(sample.HasFlag(Flag::kIsAudioSampleObject));
    EXPECT_GT(sample.mDefaultValue.GetDataSize(), 256u);

    // The message carries the parameter name and the evaluated size, so a bad tag can be found in
    // a large file.
    EXPECT_EQ(ErrorOf([&] { ReadInternal(R"(<param name="B" datasize="-4"/>)"); }),
              "B: datasize must not be negative (-4)");
}

TEST_F(ParamAttributesTest, NonAutomatableFlagsDependOnTheHost)
{
    // Must run before the host type is set below: with no host chosen, a non-automatable parameter
    // is marked read-only.
    EXPECT_EQ(ReadVst(R"(<param name="Meter" automatable="0"/>)").mVstFlags, ParamDescriptor::kVstIsReadOnly);
    // Stays in force for the rest of the test, so the bypass parameter is read under this host
    // too.
    SetHostApplicationType(kHostApplicationStudioOne);
    EXPECT_EQ(ReadVst(R"(<param name="Meter" automatable="0"/>)").mVstFlags, ParamDescriptor::kVstNoFlags);
    EXPECT_EQ(ReadVst(R"(<param name="Power" bypass="1"/>)").mVstFlags, 0x10001);
}

TEST_F(ParamAttributesTest, SavingFlagsAreReadInOrder)
{
    struct Case
    {
        const char* mAttributes;
        std::vector<Flag> mSet;
    };
    // Starting from saved in state, saved in preset and transmitted, savedinpreffile drops both
    // saved flags and adds kNotSetModified, while an explicit savedinstate brings the state flag
    // back. Asking for savedinpreset alone drops the state flag. HALF resolves to 0.5, which still
    // counts as set, so a flag value must not be truncated to an integer first.
    const Case cases[] = {
        {R"(savedinpreffile="1")", {Flag::kTransmittedToProcessor, Flag::kSavedInPrefFile, Flag::kNotSetModified}},
        {R"(savedinpreffile="1" savedinstate="1")",
         {Flag::kSavedInState, Flag::kTransmittedToProcessor, Flag::kSavedInPrefFile, Flag::kNotSetModified}},
        {R"(notsetmodified="HALF" savedinpreset="1")",
         {Flag::kSavedInPreset, Flag::kTransmittedToProcessor, Flag::kNotSetModified}},
        {R"(optimizesaveload="1")", {Flag::kSavedInState, Flag::kSavedInPreset, Flag::kTransmittedToProcessor,
                                     Flag::kOptimizeSave, Flag::kOptimizeLoad}},
        {R"(ignoreonload="1" resetonload="1" hide-on-mono="1" historyignorefromUI="1")",
         {Flag::kSavedInState, Flag::kSavedInPreset, Flag::kTransmittedToProcessor, Flag::kIgnoreOnLoad,
          Flag::kResetOnLoad, Flag::kHideOnMono, Flag::kHistoryIgnoreFromUI}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mAttributes);
        ParamDescriptor::Flags expected;
        for (Flag flag : c.mSet)
            expected.set(flag);
        // Compares the whole set, so an unexpected extra flag fails just as a missing one does.
        EXPECT_EQ(ReadVst(std::string("<param name=\"P\" ") + c.mAttributes + "/>").mFlags, expected);
    }
}

TEST_F(ParamAttributesTest, IncludeCycleIsRefusedByTheWalkItself)
{
    // The walk refuses a cycle even without the counting pass that normally meets it first.
    Norvane::Resources::GetInstance()->SetResourcesFolder(std::string(BRISQUEL_TEST_DATA_DIR) + "/loader/");
    InstrumentParamDesc instrument;
    ContentLoader loader;
    // The walk writes its descriptors into the instrument through this pointer, so the instrument
    // is declared first and outlives the helper.
    ContentLoader::ParametersParsingHelper helper(&instrument, true, true);
    helper.mMainProcessorInstanceName = "Main";
    XmlText xml(R"(<vst><xmlfile_parameters filename="include_self.xml"/></vst>)");
    EXPECT_EQ(ErrorOf([&] {
                  loader.ReadAndInsertParamsTags(xml.Root(), mConstants, helper, -1, "", "", "", true, false);
              }),
              "Parameter file includes itself: " + std::string(BRISQUEL_TEST_DATA_DIR) + "/loader/include_self.xml");
    // The inline XML holds only the include, so Level comes from the included file. It was
    // inserted once before the nested include was refused, and the error does not roll it back.
    ASSERT_EQ(instrument.mVstParamDescriptors.size(), 1u);
    EXPECT_EQ(instrument.mVstParamDescriptors[0].mName, "Level");
    // The folder lives in a singleton that TearDown does not touch, so it is reset here.
    Norvane::Resources::GetInstance()->SetResourcesFolder("");
}
