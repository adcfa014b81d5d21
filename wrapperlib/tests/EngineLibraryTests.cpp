// Engine library files that are not loadable shared objects for this machine: refused before the
// system loader maps them, with a message naming the file, and the instrument fails to initialise
// as it does for a missing engine.
#include "ComponentTestTools.h"
#include "DamagedLibraries.h"
#include "EngineHostingTestTools.h"
#include "NamedPipe.h"
#include "ParamsTestLog.h"

#include "NorvaneProcessor/PlugInsManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Norvane::WrapperLib;
using ::testing::Contains;
using ::testing::StartsWith;

namespace {

// Loads the engines of the test instrument over whatever the caller put at its engine's path; inRun
// is handed the load (to call, within a bound if it likes). The load fails and leaves no handler;
// the error lines of the load are returned.
template <typename Run>
std::vector<std::string> FailedEngineLoad(EngineHostingTest::ResourcesFolder& ioFolder, Run inRun)
{
    ioFolder.WriteFile("Test.xml", EngineHostingTest::TestInstrumentXml("TestEngine"));
    EXPECT_EQ(ioFolder.LoadInstrument("Test.xml"), 0);
    EngineHostingTest::TestComponent component;

    ScopedLogCapture log("process error\n");
    PlugInsManager manager;
    EXPECT_TRUE(manager.Init(&component));
    bool loaded = true;
    inRun([&] { loaded = manager.LoadPlugIns(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(manager.GetHandler(0), nullptr);
    return log.Messages();
}

} // namespace

TEST(EngineLibrary, DamagedEngineFilesAreRefusedWithTheirPath)
{
    for (const testsupport::DamagedLibrary& damaged : testsupport::DamagedCopiesOf(EngineHostingTest::TestEnginePath("TestEngine")))
    {
        SCOPED_TRACE(damaged.mName);
        EngineHostingTest::ResourcesFolder folder;
        const std::string path = folder.Path("Engines/TestEngine.so");
        std::ofstream(path, std::ios::binary) << damaged.mBytes;
        EXPECT_THAT(FailedEngineLoad(folder, [](auto inLoad) { inLoad(); }),
                    Contains(StartsWith("Library not loaded - Path = " + path + " Error : " + path +
                                        ": not a shared library for this machine: ")));
    }
}

// A named pipe in the engine's place fails the load at once, as a damaged file does; opening it
// would wait for a writer for ever.
TEST(EngineLibrary, ANamedPipeInPlaceOfTheEngineFailsWithoutBlocking)
{
    EngineHostingTest::ResourcesFolder folder;
    const std::string path = folder.Path("Engines/TestEngine.so");
    testsupport::NamedPipe pipe(path);
    ASSERT_TRUE(pipe.IsMade());
    EXPECT_THAT(FailedEngineLoad(folder, [&pipe](auto inLoad) { EXPECT_TRUE(pipe.ReturnsWithoutWriter(inLoad)); }),
                Contains("Library not loaded - Path = " + path + " Error : " + path +
                         ": not a shared library for this machine: not a regular file"));
}

TEST(EngineLibrary, AComponentWithATruncatedEngineFailsToInitialiseCleanly)
{
    const auto damaged = testsupport::DamagedCopiesOf(BRISQUEL_DEMO_ENGINE_DIR "/BrisquelDemoEngine.so");
    ComponentTests::ComponentFolder folder;
    folder.Write();
    const std::filesystem::path engine = folder.GetPath() / "Engines" / "BrisquelDemoEngine.so";
    std::filesystem::remove(engine);
    std::ofstream(engine, std::ios::binary) << damaged.front().mBytes; // cut inside a loadable segment

    ComponentTests::Component component;
    EXPECT_EQ(component.Initialize(), Steinberg::kResultFalse);
    EXPECT_EQ(component.mProcessor->setActive(true), Steinberg::kResultOk);
    ComponentTests::HostBlock block;
    block.AddNoteOn(0, 60);
    component.Process(block);
    EXPECT_TRUE(block.IsSilent());
}
