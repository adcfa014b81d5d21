// The product's initial preset as a host meets it: a fresh user folder receives the factory
// presets and the featured list from the bundle, and the controller starts with the first
// featured preset; an older shared list is replaced, a current one kept.
//
// Every scenario runs in a process of its own with its own copy of the bundle.
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "RunLoop.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/common/memorystream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using namespace Steinberg;
using Norvane::TestHost::HostApplication;
using Norvane::TestHost::Module;
using Norvane::TestHost::RunLoop;

namespace fs = std::filesystem;

namespace {

const fs::path kBundle = BRISQUEL_PRODUCT_BUNDLE;
const char* const kProduct = "Brisquel 2";
// The version of the featured list the bundle ships.
constexpr int kShippedListVersion = 7;

// Host indices of the parameter file's first parameters.
constexpr Vst::ParamID kTone = 1;
constexpr Vst::ParamID kReverbAmount = 5;
constexpr Vst::ParamID kPolyphony = 9;

std::string ReadFile(const fs::path& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A copy of the bundle with a program-data folder of its own that holds nothing yet: the presets
// folder is then "preset" in the user folder.
struct FreshUser
{
    FreshUser()
    {
        mRoot = fs::temp_directory_path() / ("brisquel-initial-preset-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        fs::copy(kBundle, mBundle = mRoot / kBundle.filename(), fs::copy_options::recursive);
        ::setenv("NORVANE_PROGRAM_DATA", (mRoot / "pd").c_str(), 1);
    }
    ~FreshUser()
    {
        std::error_code ignored;
        fs::remove_all(mRoot, ignored);
    }
    fs::path Presets() const { return mRoot / "pd" / "Norvane" / kProduct / "preset"; }

    fs::path mRoot;
    fs::path mBundle;
};

// Initialises the controller alone, as a host does first, and checks its starting point.
struct StartedController
{
    explicit StartedController(const FreshUser& inUser)
    {
        std::string error;
        mModule = Module::Load(inUser.mBundle.string(), error);
        EXPECT_TRUE(mModule) << error;
        if (!mModule)
            return;
        mContext->SetRunLoop(mRunLoop);
        TUID cid;
        if (mModule->FindClass(kVstComponentControllerClass, cid))
            mController = mModule->CreateInstance<Vst::IEditController>(cid);
        EXPECT_TRUE(mController);
        mInitialised = mController && mController->initialize(mContext) == kResultOk;
        EXPECT_TRUE(mInitialised);
    }
    ~StartedController()
    {
        if (mInitialised)
            mController->terminate();
    }
    // The controller's state: the current preset as a text archive, its name included.
    std::string State()
    {
        IPtr<MemoryStream> stream = owned(new MemoryStream);
        EXPECT_EQ(mController->getState(stream), kResultOk);
        return std::string(stream->getData(), static_cast<size_t>(stream->getSize()));
    }

    std::shared_ptr<Module> mModule;
    IPtr<RunLoop> mRunLoop = owned(new RunLoop);
    IPtr<HostApplication> mContext = owned(new HostApplication("Norvane Test Host"));
    IPtr<Vst::IEditController> mController;
    bool mInitialised = false;
};

std::string FeaturedList(int inVersion, const std::string& inFirstPreset)
{
    return "<?xml version=\"1.0\"?>\n<rootnode version=\"" + std::to_string(inVersion) + "\">\n<item path=\"" +
           kProduct + "/Factory/Factory/" + inFirstPreset + "\" />\n</rootnode>\n";
}

} // namespace

TEST(ProductInitialPreset, AFreshUserFolderGetsTheFactoryPresetsAndStartsWithTheFirstFeaturedOne)
{
    const auto scenario = [] {
        FreshUser user;
        StartedController started(user);
        ASSERT_TRUE(started.mInitialised);

        // Installed from the bundle, which stays as it was; the shared list copied from the product's.
        const fs::path shipped = user.mBundle / "Contents" / "Resources" / "presets" / kProduct;
        const std::string productList = ReadFile(user.Presets() / kProduct / "presets.featured.xml");
        EXPECT_EQ(productList, ReadFile(shipped / "presets.featured.xml"));
        EXPECT_EQ(ReadFile(user.Presets() / "presets.featured.xml"), productList);
        EXPECT_NE(productList.find("version=\"" + std::to_string(kShippedListVersion) + "\""), std::string::npos);
        for (const char* preset : {"Factory/Concert Grand", "Factory/Soft Felt", "Mono/Mono Test", "Stage/Tine Stage"})
            EXPECT_EQ(ReadFile(user.Presets() / kProduct / "Factory" / preset),
                      ReadFile(shipped / "Factory" / preset))
                << preset;

        // Concert Grand: tone +10 %, reverb 25 %, 128 voices (the file's defaults: 0 %, 20 %, 64).
        EXPECT_NEAR(started.mController->getParamNormalized(kTone), 0.55, 1e-6);
        EXPECT_NEAR(started.mController->getParamNormalized(kReverbAmount), 0.25, 1e-6);
        EXPECT_NEAR(started.mController->getParamNormalized(kPolyphony), 1.0, 1e-6);
        EXPECT_NE(started.State().find(" Concert Grand "), std::string::npos);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}

TEST(ProductInitialPreset, AnOlderSharedListIsReplacedAndACurrentOneKept)
{
    struct Case
    {
        int mSharedVersion;
        const char* mStartsWith;
        double mTone;
    };
    // Soft Felt's tone is -75 %; Concert Grand's +10 %.
    for (const Case& c :
         {Case{kShippedListVersion - 1, "Concert Grand", 0.55}, Case{kShippedListVersion, "Soft Felt", 0.125}})
    {
        SCOPED_TRACE(c.mSharedVersion);
        const auto scenario = [c] {
            FreshUser user;
            fs::create_directories(user.Presets());
            const std::string shared = FeaturedList(c.mSharedVersion, "Soft Felt");
            std::ofstream(user.Presets() / "presets.featured.xml", std::ios::binary) << shared;
            StartedController started(user);
            ASSERT_TRUE(started.mInitialised);
            const std::string after = ReadFile(user.Presets() / "presets.featured.xml");
            if (c.mSharedVersion >= kShippedListVersion)
                EXPECT_EQ(after, shared);
            else
                EXPECT_EQ(after, ReadFile(user.Presets() / kProduct / "presets.featured.xml"));
            EXPECT_NEAR(started.mController->getParamNormalized(kTone), c.mTone, 1e-6);
            EXPECT_NE(started.State().find(std::string(" ") + c.mStartsWith + " "), std::string::npos);
        };
        EXPECT_IN_OWN_PROCESS(scenario);
    }
}
