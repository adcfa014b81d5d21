// The choice of the initial preset: the shared featured list and its refresh from the product's
// copy, the items that may answer, the fallback to a factory pack, reading the chosen file, and
// the installation of the shipped factory content into the presets folder.
#include "Preset/PresetDataArchive.h"
#include "Preset/PresetStateHolder.h"
#include "FileTools.h"
#include "Resources.h"

#include "FileOpenCounter.h"
#include "LogCapture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>
#include <public.sdk/source/common/memorystream.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using Norvane::JuceNorvaneLib::PresetData;
using Norvane::JuceNorvaneLib::PresetStateHolder;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace fs = std::filesystem;

namespace {

const std::string kProduct = "Brisquel 2";
const std::string kList = "presets.featured.xml";

std::string List(int inVersion, const std::vector<std::string>& inItems)
{
    std::string text = "<?xml version=\"1.0\"?>\n<rootnode version=\"" + std::to_string(inVersion) + "\">\n";
    for (const std::string& item : inItems)
        text += "  <item " + item + " />\n";
    return text + "</rootnode>\n";
}

std::string Item(const std::string& inPath)
{
    return "path=\"" + inPath + "\"";
}

std::string PresetFile(const std::string& inPack, const std::string& inName, float inVolume)
{
    PresetData preset;
    preset.mId.mName = inName;
    preset.mId.mPackName = inPack;
    preset.mId.mInstrumentIndex = 28;
    preset.mId.mIsFactory = true;
    preset.mFloatMap["Volume"] = inVolume;
    std::ostringstream stream;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(stream, preset);
    return stream.str();
}

class FeaturedPresetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = fs::temp_directory_path() / ("brisquel-featured-" + std::to_string(::getpid()));
        fs::remove_all(mRoot);
        fs::create_directories(Presets() / kProduct);
    }
    void TearDown() override { fs::remove_all(mRoot); }

    fs::path Presets() const { return mRoot / "presets"; }
    fs::path ProductList() const { return Presets() / kProduct / kList; }
    fs::path SharedList() const { return Presets() / kList; }
    void AddPreset(const std::string& inPack, const std::string& inName, float inVolume = 0.5f)
    {
        fs::create_directories(Presets() / kProduct / "Factory" / inPack);
        WriteFile(Presets() / kProduct / "Factory" / inPack / inName, PresetFile(inPack, inName, inVolume));
    }
    std::string Find(const std::string& inPack = "")
    {
        return PresetStateHolder::FindInitialPresetPath(kProduct, Presets().string(), kList, inPack);
    }

    fs::path mRoot;
};

} // namespace

TEST_F(FeaturedPresetsTest, TheSharedListFollowsTheProductsCopyWhenItIsMissingOrOlder)
{
    struct Case
    {
        const char* mWhat;
        int mShared; // 0: no shared list
        int mProduct;
        bool mReplaced;
    };
    const Case cases[] = {
        {"no shared list", 0, 4, true},
        {"older shared list", 3, 4, true},
        {"same version", 4, 4, false},
        {"newer shared list", 5, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        fs::remove(SharedList());
        const std::string product = List(c.mProduct, {Item(kProduct + "/Factory/Factory/Product")});
        const std::string shared = List(c.mShared, {Item(kProduct + "/Factory/Factory/Shared")});
        WriteFile(ProductList(), product);
        if (c.mShared != 0)
            WriteFile(SharedList(), shared);
        const std::string answer = Find();
        EXPECT_EQ(ReadFile(SharedList()), c.mReplaced ? product : shared);
        EXPECT_EQ(answer, kProduct + (c.mReplaced ? "/Factory/Factory/Product" : "/Factory/Factory/Shared"));
    }
    // Without any list, and without a pack folder, nothing answers.
    fs::remove(SharedList());
    fs::remove(ProductList());
    EXPECT_EQ(Find(), "");
}

// The audio component and the controller of every instance choose the initial preset as they start:
// the lists are read once while they stay unchanged, and read again once one changed.
TEST_F(FeaturedPresetsTest, EachListIsReadOnceWhileItStaysUnchanged)
{
    const auto aged = fs::file_time_type::clock::now() - std::chrono::hours(1);
    WriteFile(ProductList(), List(4, {Item(kProduct + "/Factory/Factory/Product")}));
    fs::last_write_time(ProductList(), aged);
    WriteFile(SharedList(), List(4, {Item(kProduct + "/Factory/Factory/Shared")}));
    fs::last_write_time(SharedList(), aged);
    {
        testsupport::FileOpenCounter productOpens(ProductList().string());
        testsupport::FileOpenCounter sharedOpens(SharedList().string());
        for (int start = 0; start < 2; ++start)
            EXPECT_EQ(Find(), kProduct + "/Factory/Factory/Shared");
        EXPECT_EQ(productOpens.Count(), 1);
        EXPECT_EQ(sharedOpens.Count(), 1);
    }
    WriteFile(SharedList(), List(4, {Item(kProduct + "/Factory/Factory/Changed")}));
    fs::last_write_time(SharedList(), aged - std::chrono::hours(1));
    EXPECT_EQ(Find(), kProduct + "/Factory/Factory/Changed");
}

TEST_F(FeaturedPresetsTest, TheFirstItemOfTheProductAndPackAnswers)
{
    WriteFile(ProductList(), List(4, {Item("Other Piano/Factory/Factory/X"), Item(kProduct),
                                      Item(kProduct + "/Factory/Factory/B"), Item(kProduct + "/Factory/Mono/A"),
                                      Item(kProduct + "/Factory/Mono/C")}));
    struct Case
    {
        const char* mPack;
        std::string mAnswer;
    };
    // An item of one component is not the product's; "Other Piano" is another product.
    for (const Case& c : {Case{"", kProduct + "/Factory/Factory/B"}, Case{"Mono", kProduct + "/Factory/Mono/A"},
                          Case{"Strings", ""}})
        EXPECT_EQ(Find(c.mPack), c.mAnswer) << c.mPack;
    EXPECT_EQ(PresetStateHolder::FindInitialPresetPath("", Presets().string(), kList, ""), "");
}

TEST_F(FeaturedPresetsTest, WithoutAnItemTheFirstVisibleFileOfThePackAnswers)
{
    WriteFile(ProductList(), List(4, {Item("Other Piano/Factory/Factory/X")}));
    AddPreset("Factory", ".hidden");
    AddPreset("Factory", "Grand");
    AddPreset("Mono", ".hidden");
    fs::create_directories(Presets() / kProduct / "Factory" / "Mono" / "Folder");
    EXPECT_EQ(Find(), kProduct + "/Factory/Factory/Grand");
    EXPECT_EQ(Find("Mono"), "");
    EXPECT_EQ(Find("Missing"), "");
}

TEST_F(FeaturedPresetsTest, ItemsWithoutAPathOrLeavingThePresetsFolderAreSkippedAndLogged)
{
    const fs::path outside = mRoot / "outside";
    fs::create_directories(outside / "Factory");
    WriteFile(outside / "Factory" / "Evil", PresetFile("Factory", "Evil", 0.9f));
    fs::create_directories(Presets() / kProduct / "Factory");
    fs::create_directory_symlink(outside / "Factory", Presets() / kProduct / "Factory" / "Linked");
    AddPreset("Factory", "Good");

    LogCapture log("init info\n");
    WriteFile(ProductList(), List(4, {"name=\"no path\"", Item(kProduct + "/Factory/../../../outside/Factory/Evil"),
                                      Item((outside / "Factory" / "Evil").string()),
                                      Item(kProduct + "/Factory/Linked/Evil"), Item(kProduct + "/Factory/Factory/Good")}));
    EXPECT_EQ(Find(), kProduct + "/Factory/Factory/Good");
    size_t noPath = 0;
    size_t outsideFolder = 0;
    for (const std::string& message : log.mMessages)
    {
        noPath += message.find("Featured preset skipped [no path]") != std::string::npos;
        outsideFolder += message.find("Featured preset skipped [outside the presets folder]") != std::string::npos;
    }
    EXPECT_EQ(noPath, 1u);
    EXPECT_EQ(outsideFolder, 3u);
}

// An item answers by where its path leads once every link is followed, whether its file exists
// yet or not, and also when the presets folder itself is reached through a link.
TEST_F(FeaturedPresetsTest, AnItemAnswersByWhereItsPathLeads)
{
    const fs::path outside = mRoot / "outside";
    fs::create_directories(outside);
    WriteFile(outside / "Evil", PresetFile("Factory", "Evil", 0.9f));
    AddPreset("Mono", "Real");
    const fs::path packs = Presets() / kProduct / "Factory";
    fs::create_directory_symlink(packs / "Mono", packs / "Inside");
    fs::create_directory_symlink(outside, packs / "Outside");
    // A folder beside the presets folder whose name begins with its name.
    fs::create_directories(mRoot / "presets 2");
    WriteFile(mRoot / "presets 2" / "Evil", PresetFile("Factory", "Evil", 0.9f));
    fs::create_directory_symlink(mRoot / "presets 2", packs / "Beside");
    fs::create_directory_symlink(Presets(), mRoot / "linked presets");

    struct Case
    {
        const char* mItem;
        bool mAnswers;
    };
    const Case cases[] = {
        {"/Factory/Mono/Real", true},     {"/Factory/Mono/Not Yet", true}, {"/Factory/Inside/Real", true},
        {"/Factory/Outside/Evil", false}, {"/Factory/Outside/None", false}, {"/Factory/Beside/Evil", false},
        {"//Factory/./Mono//Real", true},
    };
    for (const std::string& folder : {Presets().string(), (mRoot / "linked presets").string()})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(folder + " " + c.mItem);
            WriteFile(ProductList(), List(4, {Item(kProduct + c.mItem)}));
            fs::remove(SharedList());
            EXPECT_EQ(PresetStateHolder::FindInitialPresetPath(kProduct, folder, kList, ""),
                      c.mAnswers ? kProduct + c.mItem : std::string());
        }
}

TEST_F(FeaturedPresetsTest, TheChosenFileIsReadOrTheFailureLogged)
{
    AddPreset("Factory", "Grand", 0.25f);
    WriteFile(Presets() / kProduct / "Factory" / "Factory" / "Broken", "22 serialization::archive 10 garbage");
    LogCapture log("init info\n");

    PresetData preset;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory/Grand", Presets().string(), preset));
    EXPECT_EQ(preset.mId.mName, "Grand");
    EXPECT_FLOAT_EQ(preset.mFloatMap.at("Volume"), 0.25f);

    // A file too large to be kept whole is read as a stream; a folder cannot be read.
    PresetData large;
    large.mId.mName = "Large";
    large.mId.mInstrumentIndex = 28;
    large.mDataMap["Block"] = std::string(3u << 19, 'x');
    std::ostringstream largeText;
    Norvane::JuceNorvaneLib::WritePresetDataToStream(largeText, large);
    WriteFile(Presets() / kProduct / "Factory" / "Factory" / "Large", largeText.str());
    PresetData readLarge;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory/Large", Presets().string(), readLarge));
    EXPECT_EQ(readLarge.mDataMap.at("Block"), large.mDataMap.at("Block"));
    EXPECT_FALSE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory", Presets().string(), readLarge));

    PresetData untouched = preset;
    EXPECT_FALSE(PresetStateHolder::LoadInitialPreset("", Presets().string(), preset));
    EXPECT_FALSE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory/Missing", Presets().string(), preset));
    EXPECT_FALSE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory/Broken", Presets().string(), preset));
    EXPECT_TRUE(preset == untouched);

    ASSERT_GE(log.mMessages.size(), 3u);
    const std::vector<std::string>& messages = log.mMessages;
    EXPECT_EQ(messages[messages.size() - 3].rfind("Load preset failed [File not found] \n[LOG] ## initPresetPath = \n"
                                                  "[LOG] ## path = " + Presets().string() + "/",
                                                  0),
              0u)
        << messages[messages.size() - 3];
    EXPECT_NE(messages[messages.size() - 2].find("[LOG] ## initPresetPath = " + kProduct + "/Factory/Factory/Missing"),
              std::string::npos);
    EXPECT_EQ(messages.back().rfind("Read preset failed : ", 0), 0u) << messages.back();
}

// The halves of an instance read the same initial preset: each caller gets a copy of its own,
// and a file rewritten in place (the same size, at once) is read as it is now.
TEST_F(FeaturedPresetsTest, TheInitialPresetIsReadAsTheFileIsNowIntoEachCallersOwnCopy)
{
    const std::string grand = kProduct + "/Factory/Factory/Grand";
    AddPreset("Factory", "Grand", 0.25f);
    PresetData first;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(grand, Presets().string(), first));
    EXPECT_FLOAT_EQ(first.mFloatMap.at("Volume"), 0.25f);
    first.mFloatMap["Volume"] = 0.9f;
    first.mId.mName = "Changed by its caller";

    PresetData second;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(grand, Presets().string(), second));
    EXPECT_FLOAT_EQ(second.mFloatMap.at("Volume"), 0.25f);
    EXPECT_EQ(second.mId.mName, "Grand");

    const std::string before = PresetFile("Factory", "Grand", 0.25f);
    const std::string after = PresetFile("Factory", "Grand", 0.75f);
    ASSERT_EQ(before.size(), after.size());
    WriteFile(Presets() / kProduct / "Factory" / "Factory" / "Grand", after);
    PresetData third;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(grand, Presets().string(), third));
    EXPECT_FLOAT_EQ(third.mFloatMap.at("Volume"), 0.75f);

    // Bytes that cannot be read fail wherever they are, and the file read before reads again.
    WriteFile(Presets() / kProduct / "Factory" / "Factory" / "Broken", "22 serialization::archive 10 garbage");
    PresetData broken;
    EXPECT_FALSE(PresetStateHolder::LoadInitialPreset(kProduct + "/Factory/Factory/Broken", Presets().string(), broken));
    PresetData again;
    ASSERT_TRUE(PresetStateHolder::LoadInitialPreset(grand, Presets().string(), again));
    EXPECT_TRUE(again == third);
}

TEST_F(FeaturedPresetsTest, ShippedContentIsInstalledWhenMissingOrOlder)
{
    const fs::path bundle = mRoot / "bundle" / "presets";
    fs::create_directories(bundle / kProduct / "Factory" / "Mono");
    WriteFile(bundle / kProduct / "Factory" / "Mono" / "Test", "shipped");
    WriteFile(bundle / kProduct / kList, List(4, {Item(kProduct + "/Factory/Mono/Test")}));
    const fs::path installed = Presets() / kProduct / "Factory" / "Mono" / "Test";
    auto install = [&] {
        return PresetStateHolder::InstallFactoryContent(kProduct, bundle.string(), Presets().string());
    };

    ASSERT_TRUE(install());
    EXPECT_EQ(ReadFile(installed), "shipped");
    EXPECT_EQ(ReadFile(ProductList()), ReadFile(bundle / kProduct / kList));

    // The same version is kept as the user's copy has it; an older one is replaced.
    WriteFile(installed, "edited");
    EXPECT_FALSE(install());
    EXPECT_EQ(ReadFile(installed), "edited");
    WriteFile(ProductList(), List(3, {}));
    EXPECT_TRUE(install());
    EXPECT_EQ(ReadFile(installed), "shipped");
    EXPECT_EQ(testsupport::ListTree(Presets() / kProduct),
              (std::vector<std::string>{"Factory", "Factory/Mono", "Factory/Mono/Test", kList}));
    // Nothing is shipped without a readable list.
    EXPECT_FALSE(PresetStateHolder::InstallFactoryContent(kProduct, (mRoot / "none").string(), Presets().string()));
}

namespace {

// The installation of the factory content stopped in a child process at one of its steps.
int sStopAtStep = 0;
int sStepsSeen = 0;
int sPausedWrite = -1;
int sResumeRead = -1;

void KillAtStep(const char*)
{
    if (++sStepsSeen == sStopAtStep)
        ::raise(SIGKILL);
}

// Tells the parent it stands at the step, then waits until told to go on.
void PauseAtStep(const char*)
{
    if (++sStepsSeen != sStopAtStep)
        return;
    char signal = 'p';
    (void)!::write(sPausedWrite, &signal, 1);
    (void)!::read(sResumeRead, &signal, 1);
}

// An older version of the factory content installed, a user's file beside it, and the shipped
// content of a newer version: three presets (one of them new) and the list, two steps each.
class FactoryInstallTest : public FeaturedPresetsTest
{
protected:
    static constexpr int kSteps = 8;

    void SetUp() override
    {
        FeaturedPresetsTest::SetUp();
        const fs::path shipped = mRoot / "bundle" / "presets" / kProduct;
        fs::create_directories(shipped / "Factory" / "Mono");
        fs::create_directories(shipped / "Factory" / "Stage");
        WriteFile(shipped / "Factory" / "Mono" / "A", "shipped A");
        WriteFile(shipped / "Factory" / "Mono" / "B", "shipped B");
        WriteFile(shipped / "Factory" / "Stage" / "C", "shipped C");
        WriteFile(shipped / kList, List(5, {Item(kProduct + "/Factory/Mono/A")}));
        WriteBefore();
        mBefore = Contents();
        mAfter = mBefore;
        mAfter["Factory/Mono/A"] = "shipped A";
        mAfter["Factory/Mono/B"] = "shipped B";
        mAfter["Factory/Stage/C"] = "shipped C";
        mAfter[kList] = ReadFile(shipped / kList);
    }

    void WriteBefore()
    {
        const fs::path installed = Presets() / kProduct;
        fs::remove_all(installed);
        fs::create_directories(installed / "Factory" / "Mono");
        fs::create_directories(installed / "User");
        WriteFile(installed / "Factory" / "Mono" / "A", "old A");
        WriteFile(installed / "Factory" / "Mono" / "B", "old B");
        WriteFile(installed / "User" / "Mine", "mine");
        WriteFile(installed / kList, List(4, {Item(kProduct + "/Factory/Mono/A")}));
    }

    bool Install() const
    {
        return PresetStateHolder::InstallFactoryContent(kProduct, (mRoot / "bundle" / "presets").string(),
                                                        Presets().string());
    }

    // Every file of the installed product folder by its relative path, temporaries included.
    std::map<std::string, std::string> Contents() const
    {
        std::map<std::string, std::string> files;
        const fs::path installed = Presets() / kProduct;
        for (const auto& entry : fs::recursive_directory_iterator(installed))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), installed).string()] = ReadFile(entry.path());
        return files;
    }

    std::map<std::string, std::string> mBefore;
    std::map<std::string, std::string> mAfter;
};

} // namespace

// Killed after any step, every file is whole (as it was or as shipped), the list only comes with
// every preset in place, and the next start (its sweep of stale temporaries, then the
// installation) leaves the shipped content with the user's own file kept.
TEST_F(FactoryInstallTest, AnInstallationKilledAtAnyStepIsCompletedByTheNextStart)
{
    int kills = 0;
    for (int step = 1; step <= kSteps + 1; ++step)
    {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        WriteBefore();
        const pid_t child = ::fork();
        if (child == 0)
        {
            sStopAtStep = step;
            PresetStateHolder::sPlaceStepHook = &KillAtStep;
            ::_exit(Install() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (step > kSteps)
        {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(Contents(), mAfter);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        ++kills;

        const std::map<std::string, std::string> killed = Contents();
        bool presetsShipped = true;
        for (const auto& [path, bytes] : mAfter)
        {
            const auto found = killed.find(path);
            const auto before = mBefore.find(path);
            if (found == killed.end())
            {
                EXPECT_TRUE(before == mBefore.end()) << path << " was taken away";
                presetsShipped = false;
                continue;
            }
            EXPECT_TRUE(found->second == bytes || (before != mBefore.end() && found->second == before->second))
                << path << " holds " << found->second;
            if (path != kList && found->second != bytes)
                presetsShipped = false;
        }
        if (killed.at(kList) == mAfter.at(kList))
            EXPECT_TRUE(presetsShipped) << "the new list came before every preset";
        for (const auto& [path, bytes] : killed)
            if (mAfter.count(path) == 0)
                EXPECT_NE(path.find(".tmp"), std::string::npos) << path;

        Norvane::RemoveStaleTemporaryFiles(Presets().string());
        EXPECT_EQ(Install(), killed.at(kList) != mAfter.at(kList));
        EXPECT_EQ(Contents(), mAfter);
    }
    EXPECT_EQ(kills, kSteps);
}

// Another instance installs the same content while the first stands at any of its steps: both
// end well, and the shipped content is there whole with the user's file and no temporary.
TEST_F(FactoryInstallTest, TwoInstancesInstallingAtOnceLeaveTheShippedContent)
{
    for (int step = 1; step <= kSteps; ++step)
    {
        SCOPED_TRACE("the first stands at step " + std::to_string(step));
        WriteBefore();
        int paused[2];
        int resume[2];
        ASSERT_EQ(::pipe(paused), 0);
        ASSERT_EQ(::pipe(resume), 0);
        const pid_t first = ::fork();
        if (first == 0)
        {
            ::close(paused[0]);
            ::close(resume[1]);
            sStopAtStep = step;
            sPausedWrite = paused[1];
            sResumeRead = resume[0];
            PresetStateHolder::sPlaceStepHook = &PauseAtStep;
            ::_exit(Install() ? 0 : 1);
        }
        ::close(paused[1]);
        ::close(resume[0]);
        char signal = 0;
        ASSERT_EQ(::read(paused[0], &signal, 1), 1);

        const pid_t second = ::fork();
        if (second == 0)
            ::_exit(Install() ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(second, &status, 0), second);
        // Once the first put the new list in place, the second finds the content current.
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), step < kSteps ? 0 : 1);

        ASSERT_EQ(::write(resume[1], "r", 1), 1);
        ASSERT_EQ(::waitpid(first, &status, 0), first);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::close(paused[0]);
        ::close(resume[1]);
        EXPECT_EQ(Contents(), mAfter);
    }
}

// The state copy starts where the caller stands and leaves the stream there.
TEST(StateDebugFile, CopiesFromThePositionOnOnlyAtDebugLevelAndPutsThePositionBack)
{
    const std::string name = "debug_stream_copy_" + std::to_string(::getpid()) + ".bin";
    const fs::path copy = fs::path(Norvane::Resources::GetInstance()->MakeUserFolder("")) / name;
    fs::remove(copy);
    Steinberg::MemoryStream stream;
    stream.write(const_cast<char*>("headerpayload"), 13, nullptr);
    Steinberg::int64 position = 0;
    stream.seek(6, Steinberg::IBStream::kIBSeekSet, &position);

    PresetStateHolder::WriteStateDebugFile(&stream, name);
    EXPECT_FALSE(fs::exists(copy));
    stream.tell(&position);
    EXPECT_EQ(position, 6);

    LogCapture log("state debug\n");
    PresetStateHolder::WriteStateDebugFile(&stream, name);
    EXPECT_EQ(ReadFile(copy), "payload");
    stream.tell(&position);
    EXPECT_EQ(position, 6);

    Steinberg::MemoryStream empty;
    PresetStateHolder::WriteStateDebugFile(&empty, name);
    EXPECT_TRUE(HasMessage(log, "Error when writing file to stream"));
    fs::remove(copy);
}
