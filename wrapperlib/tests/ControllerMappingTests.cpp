// The mapping configuration as the edit controller reads it on initialize: the product's file.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Params/InstrumentIds.h"
#include "Params/ParamMappingMgr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Reads the bytes through istreambuf_iterator, which keeps whitespace and line breaks. The stream
// is not checked: a file that cannot be opened gives an empty string.
std::string ProductMappingFile()
{
    std::ifstream file(std::string(BRISQUEL_PRODUCT_RESOURCES_DIR) + "/mapping.pref.xml");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every parameter name the families and the per-index data name.
std::set<std::string> NamedParameters(const ParamMappingMgr& inManager)
{
    // A set, so a parameter named in several places is looked up only once by the caller.
    std::set<std::string> names;
    const auto add = [&](const std::string& inName) {
        // Fields left blank are skipped; otherwise the caller would look up an empty name as if it
        // were a parameter.
        if (!inName.empty())
            names.insert(inName);
    };
    for (const MappingFamily& family : inManager.GetFamilies())
        for (const std::vector<MappingDest>& page : family.mDestinations)
            for (const MappingDest& dest : page)
            {
                add(dest.mName);
                // A condition can name parameters in five fields. The list holds pointers, so the
                // strings are not copied.
                for (const MappingCondition& condition : dest.mConditions)
                    for (const std::string* name : {&condition.mIf, &condition.mParam, &condition.mAndIf,
                                                    &condition.mAnd2If, &condition.mElseParam})
                        add(*name);
                for (const MappingLayout& layout : dest.mLayouts)
                    add(layout.mParam);
            }
    for (const InstrumentMappingInfo& info : inManager.GetInstrumentInfo())
    {
        for (const MappingLink& link : info.mLinks)
            for (const std::string* name : {&link.mName, &link.mLinkedParam, &link.mLinkedParam2})
                add(*name);
        for (const MappingParamName& name : info.mNames)
            add(name.mName);
        for (const MappingDisplay& display : info.mDisplays)
        {
            add(display.mParam);
            add(display.mCondParam);
        }
        for (const std::string& name : info.mBipolar)
            add(name);
    }
    return names;
}

} // namespace

TEST(ControllerMapping, InitializeReadsTheProductsMappingFileWhoseNamesAreTheProductsParameters)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    // Must be in place before Initialize, which reads it.
    folder.WriteFile("mapping.pref.xml", ProductMappingFile());
    // Created before Initialize so that the messages from reading the mapping are captured.
    LogCapture log("parameters debug\n");
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);

    // Collects two kinds of "parameters" lines: errors, and the notice that no mapping file was
    // found, which counts here whatever its level.
    std::vector<std::string> parameterErrors;
    for (const std::string& line : log.mLines)
        if (line.find("| parameters") != std::string::npos &&
            (line.find("| error") != std::string::npos || line.find("No param mapping file") != std::string::npos))
            parameterErrors.push_back(line);
    EXPECT_THAT(parameterErrors, IsEmpty());

    const ParamMappingMgr& manager = host.Controller()->GetParamMappingMgr();
    std::vector<std::string> families;
    for (const MappingFamily& family : manager.GetFamilies())
        families.push_back(family.mName);
    // ElementsAre checks the number and the order as well as the names.
    EXPECT_THAT(families, ElementsAre("__Mapped__", "__HW_Mapped__"));

    const std::set<std::string> names = NamedParameters(manager);
    // Guards the loop below, which would pass without checking anything if the set were empty. At
    // least 11 different names are needed.
    EXPECT_GT(names.size(), 10u);
    for (const std::string& name : names)
    {
        uint32_t id = 0;
        // EXPECT rather than ASSERT, so one run lists each name that has no parameter.
        EXPECT_TRUE(host.Controller()->GetDescProxy().FindParamIdByName(0, name, id)) << name;
    }

    // Initialised again after terminate, the controller reads the file again, not on top of the first read.
    ASSERT_EQ(host.Controller()->terminate(), kResultOk);
    // The file is still in the folder. If terminate or the new read kept the old families, the
    // count below would be 4 instead of 2.
    ASSERT_EQ(host.Controller()->initialize(host.Context()), kResultOk);
    EXPECT_EQ(host.Controller()->GetParamMappingMgr().GetFamilies().size(), 2u);
}

TEST(ControllerMapping, WithoutAMappingFileTheControllerHasNoFamilies)
{
    ControllerFolder folder;
    folder.WriteParamFile();
    LogCapture log("parameters debug\n");
    ControllerHost host;
    // A missing mapping file does not fail initialize; it leaves the family list empty and logs
    // the path that was tried.
    ASSERT_EQ(host.Initialize(), kResultOk);
    EXPECT_TRUE(host.Controller()->GetParamMappingMgr().GetFamilies().empty());
    EXPECT_TRUE(HasMessage(log, " No param mapping file : " + (folder.GetPath() / "mapping.pref.xml").string()));
}
