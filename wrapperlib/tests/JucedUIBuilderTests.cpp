// The plug-in's GUI builder: parameter names resolved per slot, strictly when asked, and the
// parameter list written only on request.
#include "GUI/JucedUIBuilder.h"

#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"
#include "ScopedEnv.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Norvane::WrapperLib;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;
using Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder;
namespace fs = std::filesystem;

namespace {

// Checks a JucedUIBuilder against a parameter table filled in by hand. The helpers append
// descriptors to an instrument and enter each name in its name-to-id map; the fixture maps slots 0
// and 1 to instruments 1 and 2 through a proxy that MakeBuilder hands to each builder. The tests
// then look names up, directly and through the builder's context callback, or dump the table and
// read the text back. Since the descriptor array is a process-wide singleton, the fixture destroys
// it both before and after each test.
ParamDescriptor Named(const std::string& inName, std::vector<std::string> inItems = {})
{
    ParamDescriptor descriptor;
    descriptor.mName = inName;
    descriptor.mItemTexts = std::move(inItems);
    return descriptor;
}

// The id is the list's size before the push, which is the index the descriptor is about to get.
// Pushing first would make each id one too high.
void AddVst(InstrumentParamDesc& ioDesc, const ParamDescriptor& inDescriptor)
{
    ioDesc.mParamNameToId[inDescriptor.mName] = static_cast<uint32_t>(ioDesc.mVstParamDescriptors.size());
    ioDesc.mVstParamDescriptors.push_back(inDescriptor);
}

// Internal parameters are counted in a list of their own, and the marker bit keeps their ids apart
// from the others: the fourth one has index 3 and gets 2147483648 + 3 = 2147483651.
void AddInternal(InstrumentParamDesc& ioDesc, const ParamDescriptor& inDescriptor)
{
    ioDesc.mParamNameToId[inDescriptor.mName] =
        static_cast<uint32_t>(ioDesc.mInternalParamDescriptors.size()) | kInternalParamBit;
    ioDesc.mInternalParamDescriptors.push_back(inDescriptor);
}

class JucedBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An instance left by an earlier test would still hold its descriptors, and the ids below
        // count on empty lists.
        InstrumentParamDescArray::DestroyInstance();
        auto& array = *InstrumentParamDescArray::GetInstance();
        // Three entries make indices 1 and 2 valid; entry 0 gets no parameters here.
        array.Resize(3);
        InstrumentParamDesc& first = *array.GetInstrumentParamDesc(1);
        AddVst(first, Named("Volume"));
        // Sits between Volume and Mode on purpose: a dump that leaves it out must still print Mode
        // with id 2.
        AddVst(first, Named("MIDI CC helper 7"));
        AddVst(first, Named("Mode", {"Soft", "Hard"}));
        for (int i = 0; i < 4; ++i)
            AddInternal(first, Named("Hidden" + std::to_string(i)));
        InstrumentParamDesc& second = *array.GetInstrumentParamDesc(2);
        for (int i = 0; i < 13; ++i)
            AddVst(second, Named("P" + std::to_string(i)));
        // Slot and instrument index differ, so a lookup that mixes them up finds the wrong table.
        // Slot 2 stays unassigned for the case that expects -1.
        mProxy.SetInstrumentIndexForSlot(0, 1);
        mProxy.SetInstrumentIndexForSlot(1, 2);
        // The process id keeps test processes running side by side out of each other's folder.
        mFolder = fs::temp_directory_path() / ("brisquel-juced-builder-" + std::to_string(::getpid()));
        fs::remove_all(mFolder);
        fs::create_directories(mFolder / "Desktop");
    }
    void TearDown() override
    {
        InstrumentParamDescArray::DestroyInstance();
        fs::remove_all(mFolder);
    }

    // The builder keeps a plain pointer to the fixture's proxy, so it must not outlive the test.
    // The caller owns the builder, and a root passed in has to stay alive as long as it is in use.
    std::unique_ptr<JucedUIBuilder> MakeBuilder(int32_t inSlot, uint32_t inFlags, SmartComponent* inRoot = nullptr)
    {
        auto builder = std::make_unique<JucedUIBuilder>(nullptr, nullptr, inRoot, inSlot);
        builder->mDescProxy = &mProxy;
        builder->mSlotIndex = inSlot;
        builder->SetBuildFlags(inFlags);
        return builder;
    }

    InstrumentParamDescProxy mProxy;
    fs::path mFolder;
};

// A file that cannot be opened gives an empty text instead of an error, so a missing list shows up
// as a failed comparison in the caller.
std::string ReadText(const fs::path& inPath)
{
    std::ifstream file(inPath);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

TEST_F(JucedBuilderTest, ParameterNamesBecomeIdentifiersOfTheSlot)
{
    struct Case
    {
        int32_t mSlot;
        uint32_t mFlags;
        const char* mName;
        bool mInternalIn;
        // 64 bits wide, to hold both -1 and ids above 2147483647 as they are written in the table.
        int64_t mId;
        bool mInternalOut;
    };
    // In slot 1 the expected id is the index plus 60000, so P12 gives 60012. The strict cases
    // start with the wrong internal flag and expect it corrected in both directions.
    const Case cases[] = {
        {1, UIBuilder::kFlagStrict, "P12", false, 60012, false},
        {0, UIBuilder::kFlagStrict, "Hidden3", false, 2147483651LL, true},
        {0, UIBuilder::kFlagStrict, "Volume", true, 0, false},
        // Not strict: the internal flag is left as it came, an unknown name gives -1.
        {0, 0, "Hidden3", false, 2147483651LL, false},
        {0, 0, "Nope", true, -1, true},
        {2, 0, "Volume", false, -1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        auto builder = MakeBuilder(c.mSlot, c.mFlags);
        bool internal = c.mInternalIn;
        // Both sides are cast to 32 unsigned bits, so -1 compares as 4294967295 and an internal id
        // matches whatever its sign.
        EXPECT_EQ(static_cast<uint32_t>(builder->GetParamIdFromName("Knob1", c.mName, internal)),
                  static_cast<uint32_t>(c.mId));
        EXPECT_EQ(internal, c.mInternalOut);
        // The context's callback reaches the override.
        bool viaContext = c.mInternalIn;
        EXPECT_EQ(builder->GetContext().mParamNameToId("Knob1", c.mName, viaContext),
                  builder->GetParamIdFromName("Knob1", c.mName, internal));
    }
}

TEST_F(JucedBuilderTest, AStrictBuilderRefusesAnUnknownName)
{
    auto builder = MakeBuilder(0, UIBuilder::kFlagStrict);
    // The flag passed in picks the first word of the message, and the index printed there is -1
    // read as unsigned.
    for (const bool internal : {false, true})
    {
        bool flag = internal;
        try
        {
            builder->GetParamIdFromName("Knob1", "Nope", flag);
            // Without this a lookup that simply returned would pass the test.
            ADD_FAILURE() << "no exception";
        }
        catch (const Norvane::CException& error)
        {
            EXPECT_EQ(std::string(error.what()),
                      std::string(internal ? "Internal" : "Vst") +
                          " Parameter (name:Nope,idx:4294967295) not defined for component Knob1");
        }
    }
}

TEST_F(JucedBuilderTest, TheParameterListIsWrittenOnlyWhenAskedFor)
{
    ScopedEnv desktop("XDG_DESKTOP_DIR", (mFolder / "Desktop").string());
    juce::ScopedJuceInitialiser_GUI gui;
    {
        const fs::path guiFile = mFolder / "inst_gui.xml";
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before BuildUI reads it.
        std::ofstream(guiFile) << R"(<rootnode><components><label title="A" w="10" h="10"/></components></rootnode>)";
        SmartComponent root("root");
        auto builder = MakeBuilder(0, UIBuilder::kFlagStrict | UIBuilder::kFlagRecordUsedComponents, &root);
        builder->SetDiagnosticsFolder(mFolder.string());
        EXPECT_TRUE(builder->BuildUI(guiFile.string(), "", false)) << builder->GetLastError();
        // Destroyed before the folder is checked, so that a list written on destruction would be
        // noticed too, and while root still exists.
        builder.reset();
    }
    EXPECT_TRUE(fs::is_empty(mFolder / "Desktop"));

    auto builder = MakeBuilder(0, UIBuilder::kFlagStrict);
    builder->DumpParametersInfo(false);
    const std::string withoutHelpers = ReadText(mFolder / "Desktop" / "param.txt");
    // Names are padded to 20 columns, ids and values to 6, and longer ids are not cut. Ids print
    // as signed numbers, so the first internal one, 2147483648, appears as -2147483648.
    EXPECT_EQ(withoutHelpers, "Param: Volume               - Id:0      - Val: 0     \n"
                              "Param: Mode                 - Id:2      - Val: 0     \n"
                              " ---- Soft\n"
                              " ---- Hard\n"
                              "Param: Hidden0              - Id:-2147483648 - Val: 0     \n"
                              "Param: Hidden1              - Id:-2147483647 - Val: 0     \n"
                              "Param: Hidden2              - Id:-2147483646 - Val: 0     \n"
                              "Param: Hidden3              - Id:-2147483645 - Val: 0     \n");
    builder->DumpParametersInfo(true);
    EXPECT_NE(ReadText(mFolder / "Desktop" / "param.txt").find("Param: MIDI CC helper 7     - Id:1 "), std::string::npos);

    // The new folder replaces the desktop as the target, and the same call must give the same text
    // there.
    builder->SetParamListFolder(mFolder.string());
    builder->DumpParametersInfo(false);
    EXPECT_EQ(ReadText(mFolder / "param.txt"), withoutHelpers);
}
