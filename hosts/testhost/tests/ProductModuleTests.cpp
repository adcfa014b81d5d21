// The product's module as a host sees it: its exports, its bundle and its factory.
#include "HostApplication.h"
#include "Module.h"
#include "OwnProcess.h"
#include "PluginInstance.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
using Norvane::TestHost::Module;

namespace {

const std::string kBundle = BRISQUEL_PRODUCT_BUNDLE;

// A text field as the factory must fill it: the text, then zeros up to the field's size.
template <size_t N>
void ExpectField(const char8 (&inField)[N], const std::string& inText)
{
    ASSERT_LE(inText.size(), N);
    std::string expected = inText;
    expected.resize(N, '\0');
    EXPECT_EQ(std::string(inField, N), expected) << "field holding \"" << inText << "\"";
}

template <size_t N>
void ExpectField16(const char16 (&inField)[N], const std::string& inText)
{
    std::u16string expected(inText.begin(), inText.end());
    expected.resize(N, u'\0');
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(inField), N), expected);
}

std::string ReadFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool IsFile(const std::string& inPath)
{
    struct stat status{};
    return ::stat(inPath.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::vector<std::string> FilesUnder(const std::string& inFolder, const std::string& inRelative = "")
{
    std::vector<std::string> files;
    DIR* dir = ::opendir((inFolder + "/" + inRelative).c_str());
    if (!dir)
        return files;
    while (dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string relative = inRelative.empty() ? name : inRelative + "/" + name;
        if (IsFile(inFolder + "/" + relative))
            files.push_back(relative);
        else
        {
            const auto inner = FilesUnder(inFolder, relative);
            files.insert(files.end(), inner.begin(), inner.end());
        }
    }
    ::closedir(dir);
    return files;
}

// The names nm lists as defined dynamic symbols of a library.
std::set<std::string> DefinedDynamicSymbols(const std::string& inLibrary)
{
    std::string quoted = "'";
    for (char c : inLibrary)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command = std::string(BRISQUEL_NM) + " -D --defined-only " + quoted;
    std::set<std::string> names;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::istringstream fields(line);
        std::vector<std::string> parts{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
        if (!parts.empty())
            names.insert(parts.back());
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return names;
}

class ProductModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        mModule = Module::Load(kBundle, error);
        ASSERT_TRUE(mModule) << error;
    }

    std::shared_ptr<Module> mModule;
};

} // namespace

TEST(ProductBundle, ExportsExactlyTheModuleEntryPoints)
{
    const std::string library = Module::GetLibraryPathOfBundle(kBundle);
    EXPECT_EQ(library.substr(library.rfind('/') + 1), "Brisquel 2.so");
    ASSERT_TRUE(IsFile(library));
    const std::set<std::string> expected{"ExitDll",    "GetPluginFactory", "InitDll",      "MAIN",
                                         "ModuleEntry", "ModuleExit",       "VSTPluginMain"};
    EXPECT_EQ(DefinedDynamicSymbols(library), expected);
}

TEST(ProductBundle, CarriesTheResourcesAndTheEngine)
{
    const std::string resources = kBundle + "/Contents/Resources";
    EXPECT_TRUE(IsFile(resources + "/Engines/BrisquelDemoEngine.so"));
    for (const std::string& file : FilesUnder(BRISQUEL_PRODUCT_RESOURCES))
    {
        SCOPED_TRACE(file);
        ASSERT_TRUE(IsFile(resources + "/" + file));
        EXPECT_EQ(ReadFile(resources + "/" + file), ReadFile(std::string(BRISQUEL_PRODUCT_RESOURCES) + "/" + file));
    }
}

TEST_F(ProductModule, DescribesTheVendor)
{
    PFactoryInfo info;
    ASSERT_TRUE(mModule->GetFactoryInfo(info));
    ExpectField(info.vendor, "Norvane");
    EXPECT_EQ(info.flags, 16);
    // The addresses are ours to choose: a web address and a "mailto:" address, zero padded.
    const std::string url(info.url, strnlen(info.url, sizeof info.url));
    const std::string email(info.email, strnlen(info.email, sizeof info.email));
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
    EXPECT_EQ(email.rfind("mailto:", 0), 0u) << email;
    EXPECT_NE(email.find('@'), std::string::npos);
    ExpectField(info.url, url);
    ExpectField(info.email, email);
}

TEST_F(ProductModule, ListsTheProcessorThenTheController)
{
    const std::vector<Module::ClassRecord> classes = mModule->GetClasses();
    ASSERT_EQ(classes.size(), 2u);

    struct Expected
    {
        const char* mCid;
        const char* mCategory;
        uint32 mFlags;
        const char* mSubCategories;
    };
    const Expected expected[] = {
        {"qzeXVASIBrq2Proc", "Audio Module Class", 1, "Instrument|Synth"},
        {"qzeXVASIBrq2Ctrl", "Component Controller Class", 0, ""},
    };
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(expected[i].mCategory);
        const Module::ClassRecord& record = classes[i];
        ASSERT_TRUE(record.mHasInfo2);
        ASSERT_TRUE(record.mHasInfoW);
        const PClassInfo2& info = record.mInfo2;
        EXPECT_EQ(std::string(info.cid, sizeof(TUID)), expected[i].mCid);
        EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
        ExpectField(info.category, expected[i].mCategory);
        ExpectField(info.name, "Brisquel 2");
        EXPECT_EQ(info.classFlags, expected[i].mFlags);
        ExpectField(info.subCategories, expected[i].mSubCategories);
        ExpectField(info.vendor, "");
        ExpectField(info.version, "2.5.0.3410");
        ExpectField(info.sdkVersion, "VST 3.6.13");

        // The first version and the unicode version carry the same.
        EXPECT_EQ(std::memcmp(record.mInfo.cid, info.cid, sizeof(TUID)), 0);
        EXPECT_EQ(record.mInfo.cardinality, info.cardinality);
        ExpectField(record.mInfo.category, expected[i].mCategory);
        ExpectField(record.mInfo.name, "Brisquel 2");
        const PClassInfoW& wide = record.mInfoW;
        EXPECT_EQ(std::memcmp(wide.cid, info.cid, sizeof(TUID)), 0);
        EXPECT_EQ(wide.cardinality, info.cardinality);
        ExpectField(wide.category, expected[i].mCategory);
        ExpectField16(wide.name, "Brisquel 2");
        EXPECT_EQ(wide.classFlags, expected[i].mFlags);
        ExpectField(wide.subCategories, expected[i].mSubCategories);
        ExpectField16(wide.vendor, "");
        ExpectField16(wide.version, "2.5.0.3410");
        ExpectField16(wide.sdkVersion, "VST 3.6.13");
    }
}

TEST_F(ProductModule, GivesTheSameFactoryWithOneMoreReferenceEachTime)
{
    using FactoryFunction = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFunction>(mModule->GetSymbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    // The module object holds the first reference.
    IPluginFactory* second = getFactory();
    IPluginFactory* third = getFactory();
    EXPECT_EQ(second, mModule->GetFactory());
    EXPECT_EQ(third, second);
    EXPECT_EQ(third->release(), 2u);
    EXPECT_EQ(second->release(), 1u);
}

TEST_F(ProductModule, CreatesTheClassesItCan)
{
    // Each class either is created with the interface of its category or is listed without being
    // creatable yet (kNotImplemented); it never answers anything else.
    for (const Module::ClassRecord& record : mModule->GetClasses())
    {
        SCOPED_TRACE(record.mInfo.category);
        const bool isProcessor = std::strcmp(record.mInfo.category, "Audio Module Class") == 0;
        tresult result = kResultFalse;
        IPtr<FUnknown> object;
        if (isProcessor)
            object = mModule->CreateInstance<Vst::IAudioProcessor>(record.mInfo.cid, &result);
        else
            object = mModule->CreateInstance<Vst::IEditController>(record.mInfo.cid, &result);
        if (result == kResultOk)
            EXPECT_TRUE(object);
        else
            EXPECT_EQ(result, kNotImplemented);
    }

    // A whole instance is made once both classes are creatable; until then the host is told why.
    IPtr<Norvane::TestHost::HostApplication> host = owned(new Norvane::TestHost::HostApplication);
    std::string error;
    auto instance = Norvane::TestHost::PluginInstance::Create(mModule, host, nullptr, error);
    if (!instance)
        EXPECT_NE(error.find("result"), std::string::npos) << error;
    else
        EXPECT_TRUE(instance->IsConnected());
}

namespace {

int CountThreads()
{
    int threads = 0;
    std::error_code error;
    for (auto task = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && task != std::filesystem::directory_iterator(); task.increment(error))
        ++threads;
    return threads;
}

// The value of a Status row of the preset database, read on a connection of the test's own:
// empty when there is no such file or row yet (no update began), "unreadable" when the file
// cannot be read.
std::string ReadStatus(const std::string& inDatabase, const char* inName)
{
    if (!std::filesystem::exists(inDatabase))
        return {};
    sqlite3* connection = nullptr;
    std::string value = "unreadable";
    if (sqlite3_open_v2(inDatabase.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        const bool hasTable = sqlite3_prepare_v2(connection, "SELECT value FROM Status WHERE name = ?", -1,
                                                 &statement, nullptr) == SQLITE_OK;
        if (hasTable)
        {
            sqlite3_bind_text(statement, 1, inName, -1, SQLITE_STATIC);
            const int step = sqlite3_step(statement);
            if (step == SQLITE_ROW && sqlite3_column_text(statement, 0))
                value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            else if (step == SQLITE_DONE)
                value.clear();
        }
        else
        {
            value.clear();
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(connection);
    return value;
}

} // namespace

// An instance released while its preset database update is under way (its claim, its
// scan of a bank of preset files, putting its Status rows back), and the module unloaded right
// after: what the update had left to do after its instance ends before the module's code goes.
// No thread of the module is left, the Status rows tell other instances that no update runs, and
// the last connection closed the log into the file. Several rounds, each stopped at another step
// (before its claim, in it, in the scan).
TEST(ProductModuleUnload, AnUpdateUnderWayWhenTheInstanceGoesEndsBeforeTheModuleIsUnloaded)
{
    const auto scenario = [] {
        namespace fs = std::filesystem;
        const fs::path programData = fs::temp_directory_path() / ("brisquel-unload-" + std::to_string(::getpid()));
        fs::create_directories(programData);
        ::setenv("NORVANE_PROGRAM_DATA", programData.c_str(), 1);
        const fs::path presets = programData / "Norvane" / "Brisquel 2" / "preset";
        // A bank of files for the scan to write (each new file becomes a row).
        const fs::path bank = presets / "Brisquel 2" / "User" / "Many";
        fs::create_directories(bank);
        for (int file = 0; file < 400; ++file)
            std::ofstream(bank / ("Preset " + std::to_string(file) + ".bpreset")) << "not a preset " << file;
        const std::string database = (presets / "db.db3").string();

        const int threadsBefore = CountThreads();
        IPtr<Norvane::TestHost::HostApplication> host = owned(new Norvane::TestHost::HostApplication);
        for (const int delayMs : {0, 3, 6, 12, 25, 50, 100})
        {
            SCOPED_TRACE("released " + std::to_string(delayMs) + " ms after it opened its database");
            {
                std::string error;
                std::shared_ptr<Module> module = Module::Load(kBundle, error);
                ASSERT_TRUE(module) << error;
                auto instance = Norvane::TestHost::PluginInstance::Create(module, host, nullptr, error);
                ASSERT_TRUE(instance) << error;
                // The instance opens its database once it has stayed a moment, and the update
                // begins: this process's marker beside the file says a connection is open.
                const std::string marker = database + "-open-" + std::to_string(::getpid());
                for (int wait = 0; wait < 20000 && !fs::exists(marker); ++wait)
                    ::usleep(1000);
                EXPECT_TRUE(fs::exists(marker)) << "the instance never opened its database";
                ::usleep(static_cast<useconds_t>(delayMs * 1000));
                instance.reset();
            }
            EXPECT_EQ(CountThreads(), threadsBefore) << "a thread outlived the module";
            // (Before the file is read here: a reading connection makes a log of its own.)
            EXPECT_FALSE(fs::exists(database + "-wal")) << "the last connection did not close";
            // "1" would be a claim left behind; "2" is an update stopped before its end (which the
            // next instance does again), empty an instance gone before its browser was made.
            const std::string claim = ReadStatus(database, "DBUpdate");
            EXPECT_TRUE(claim == "0" || claim == "2" || claim.empty()) << "DBUpdate holds \"" << claim << "\"";
            const std::string counter = ReadStatus(database, "UpdateCounter");
            EXPECT_TRUE(counter == "0" || counter.empty()) << "UpdateCounter holds \"" << counter << "\"";
        }
        host = nullptr;
        std::error_code ignored;
        fs::remove_all(programData, ignored);
    };
    EXPECT_IN_OWN_PROCESS(scenario);
}
