// The version a controller's state says it was saved with.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Preset/PresetData.h"
#include "Preset/PresetDataArchive.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;

// A fresh instance's state names the product's version, so that restoring it never reads its
// values as those of an older version (which logs an error for every versioned parameter).
TEST(ControllerState, AFreshInstancesStateCarriesTheProductsVersion)
{
    std::vector<char> blob;
    {
        ControllerFolder folder;
        folder.WriteParamFile();
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        blob = ComponentTests::GetStateBytes(*host.Controller());
    }
    Norvane::JuceNorvaneLib::PresetData exported;
    std::istringstream text(std::string(blob.begin(), blob.end()));
    Norvane::JuceNorvaneLib::ReadPresetDataFromStream(exported, text);
    EXPECT_EQ(exported.mId.mSavedWithVersion, Norvane::JuceNorvaneLib::kPresetFormatVersion);

    ControllerFolder folder;
    folder.WriteParamFile();
    ControllerHost host;
    ASSERT_EQ(host.Initialize(), kResultOk);
    LogCapture log("preset error\n");
    ASSERT_EQ(ComponentTests::SetStateBytes(*host.Controller(), blob), kResultOk);
    host.Pump();
    for (const std::string& message : log.mMessages)
        EXPECT_EQ(message.find("was saved with version"), std::string::npos) << message;
}
