// The samples manager of a slot, inside an initialised controller: root folders of its indexers,
// records made from chosen files and resolved back (also from another machine), processor paths
// kept in step, and where its file-system work runs.
#include "ControllerTestTools.h"
#include "LogCapture.h"

#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "actions/SamplePaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ControllerTests;
using namespace Steinberg;
namespace fs = std::filesystem;
using AudioSample = Norvane::JuceNorvaneLib::ISamplesManager::AudioSample;
using Status = Norvane::JuceNorvaneLib::ISamplesManager::SampleStatus;

namespace {

const char* const kSampleParams = R"(
		<param name="Folders" is_file_indexer="1" transmittedtoprocessor="0" savedinpreset="1" indexer_max_paths_count="32" />
		<param name="Sample" is_audio_sample_object="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" savedinpreset="1" />
		<param name="SamplePath" is_audio_sample_path="1" processor_paramname="DONT_TRANSMIT_TO_ENGINE" />)";

std::string ActionsWith(const std::string& inIndexerAttributes)
{
    return R"(<rootnode><samplesmanager><indexer param="Folders")" + inIndexerAttributes +
           R"(/><sample param="Sample" processor_param="SamplePath"/></samplesmanager></rootnode>)";
}

void WriteFileAt(const fs::path& inPath, const std::string& inBytes = "RIFF")
{
    fs::create_directories(inPath.parent_path());
    std::ofstream(inPath, std::ios::binary) << inBytes;
}

class RecordingSampleListener : public Norvane::JuceNorvaneLib::ISamplesManager::IListener
{
public:
    void SampleStatusChanged(uint32_t inSampleParamId, int inStatus, const std::string& inFullPath) override
    {
        mCalls.push_back({inSampleParamId, inStatus, inFullPath});
    }
    struct Call
    {
        uint32_t mParamId;
        int mStatus;
        std::string mPath;
    };
    std::vector<Call> mCalls;
};

class SamplesManagerTest : public ::testing::Test
{
protected:
    tresult Initialize(const std::string& inIndexerAttributes = "")
    {
        mFolder.WriteParamFileWithExtraParams(kSampleParams);
        mFolder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", ActionsWith(inIndexerAttributes));
        const tresult result = mHost.Initialize();
        mController = mHost.Controller();
        return result;
    }
    void SetUp() override
    {
        ASSERT_EQ(Initialize(), kResultOk);
        ASSERT_NE(Manager(), nullptr);
    }

    SamplesManager* Manager() { return mController->GetSlot(0).mSamplesManager.get(); }
    uint32_t IdOf(const std::string& inName)
    {
        uint32_t id = 0;
        EXPECT_TRUE(mController->GetDescProxy().FindParamIdByName(0, inName, id)) << inName;
        return id;
    }
    // The bytes of a parameter's value as text (up to the end of the value, zero bytes kept).
    std::string Bytes(const std::string& inName)
    {
        uint32_t size = 0;
        const void* data = nullptr;
        mController->GetInternalValue(IdOf(inName), size, data);
        return data ? std::string(static_cast<const char*>(data), size) : std::string();
    }
    AudioSample Record() { return Manager()->GetAudioSample(IdOf("Sample")); }
    void SetRecord(const std::string& inPath, int32_t inIndexerId, int32_t inPathIndex)
    {
        AudioSample sample;
        sample.SetPath(inPath);
        sample.mIndexerId = inIndexerId;
        sample.mPathIndex = inPathIndex;
        const std::string bytes = Norvane::JuceNorvaneLib::SerializeAudioSample(sample);
        mController->SetInternalValue(IdOf("Sample"), static_cast<uint32_t>(bytes.size()), bytes.data(), 2);
    }
    void SetProcessorPath(const std::string& inText)
    {
        mController->SetInternalValue(IdOf("SamplePath"), static_cast<uint32_t>(inText.size() + 1), inText.c_str(), 1);
    }
    fs::path SamplesFolder() { return fs::u8path(Manager()->GetSamplesFolder()); }
    std::string Canonical(const fs::path& inPath) { return NormalizePathSeparators(MakePathWeaklyCanonical(inPath)); }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

} // namespace

// ---- Set-up ----

TEST(SamplesManagerSetUp, TheElementNeedsAnIndexerAndGivesTheAcceptedExtensions)
{
    struct Case
    {
        const char* mActions;
        bool mInitializes;
        std::vector<std::string> mExtensions;
    };
    const Case cases[] = {
        {R"(<rootnode><samplesmanager><sample param="Sample" processor_param="SamplePath"/></samplesmanager></rootnode>)",
         false,
         {}},
        {R"(<rootnode><samplesmanager><indexer param="Folders"/><sample param="Sample" processor_param="SamplePath"/></samplesmanager></rootnode>)",
         true,
         {".wav"}},
        {R"(<rootnode><samplesmanager><indexer param="Folders" extension=".aif;wav"/><sample param="Sample" processor_param="SamplePath"/></samplesmanager></rootnode>)",
         true,
         {".aif", "wav"}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mActions);
        ControllerFolder folder;
        folder.WriteParamFileWithExtraParams(kSampleParams);
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", test.mActions);
        LogCapture log("description error\n");
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), test.mInitializes ? kResultOk : kResultFalse);
        if (!test.mInitializes)
        {
            bool logged = false;
            for (const std::string& message : log.mMessages)
                logged = logged || message.find("[SAMPLE MGR] Indexer count insufficient") != std::string::npos;
            EXPECT_TRUE(logged);
            continue;
        }
        const SamplesManager* manager = host.Controller()->GetSlot(0).mSamplesManager.get();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(manager->GetExtensions(), test.mExtensions);
        // Entry 0 of indexer 0 is this machine's factory samples folder.
        const FilePathIndexer* indexer = manager->GetIndexer(0);
        ASSERT_NE(indexer, nullptr);
        EXPECT_EQ(indexer->mCapacity, 32);
        EXPECT_EQ(indexer->mCount, 1);
        EXPECT_EQ(std::string(indexer->mPaths[0].mPath), NormalizePathForIndex(manager->GetSamplesFolder()));
    }
}

// An extension is accepted only as written in lower case with its dot; the file's own extension is
// lower-cased before the comparison.
TEST(SamplesManagerSetUp, ExtensionsMatchOnlyInLowerCaseWithTheirDot)
{
    struct Case
    {
        const char* mExtensions;
        const char* mFile;
        int mStatus;
    };
    const Case cases[] = {
        {"", "kick.wav", Status::kSampleOk},
        {"", "kick.aif", Status::kSampleNotAccepted},
        {" extension=\"wav;aif\"", "kick.wav", Status::kSampleNotAccepted},
        {" extension=\".wav;.aif\"", "KICK.AIF", Status::kSampleOk},
        {" extension=\".WAV\"", "kick.wav", Status::kSampleNotAccepted},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(std::string(test.mExtensions) + " " + test.mFile);
        ControllerFolder folder;
        folder.WriteParamFileWithExtraParams(kSampleParams);
        folder.WriteFile(ControllerFolder::ModuleBaseName() + "_actions.xml", ActionsWith(test.mExtensions));
        ControllerHost host;
        ASSERT_EQ(host.Initialize(), kResultOk);
        SamplesManager* manager = host.Controller()->GetSlot(0).mSamplesManager.get();
        WriteFileAt(fs::u8path(manager->GetSamplesFolder()) / test.mFile);
        AudioSample sample;
        sample.SetPath(test.mFile);
        sample.mIndexerId = 0;
        sample.mPathIndex = 0;
        std::string path;
        EXPECT_EQ(manager->ResolveSample(sample, path), test.mStatus);
    }
}

// ---- Indexers ----

TEST_F(SamplesManagerTest, AddPathTakesSixteenFoldersWhateverTheCapacity)
{
    SamplesManager& manager = *Manager();
    int32_t index = 7;
    // Entry 0 holds the samples folder: fifteen more fit. The same folder with the same parent
    // is found again, with another parent it is a new entry.
    for (int i = 1; i < 15; ++i)
    {
        ASSERT_TRUE(manager.AddPath(0, "/data/folder" + std::to_string(i), index, -1)) << i;
        EXPECT_EQ(index, i);
    }
    EXPECT_TRUE(manager.AddPath(0, "/data/./folder3/", index, -1));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(manager.AddPath(0, "/data/folder3", index, 0));
    EXPECT_EQ(index, 15);
    // The seventeenth fails, even for a folder it holds.
    EXPECT_FALSE(manager.AddPath(0, "/data/folder16", index, -1));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(manager.AddPath(0, "/data/folder3", index, -1));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(manager.GetIndexer(0)->mCount, 16);
    EXPECT_EQ(manager.GetIndexer(0)->mCapacity, 32);

    // Length limits: AddPath takes at most 258 characters, ReplacePath 259.
    index = 7;
    EXPECT_TRUE(manager.ReplacePath(0, 2, "/" + std::string(258, 'x'), -1));
    EXPECT_FALSE(manager.ReplacePath(0, 2, "/" + std::string(259, 'x'), -1));
    EXPECT_FALSE(manager.ReplacePath(0, 16, "/data", -1));
    EXPECT_FALSE(manager.ReplacePath(0, -1, "/data", -1));
    EXPECT_TRUE(manager.ReplacePath(0, 15, "", -1));
    EXPECT_EQ(manager.GetIndexer(0)->mCount, 15);
    EXPECT_TRUE(manager.AddPath(0, "/" + std::string(257, 'y'), index, -1));
    EXPECT_EQ(index, 15);
    EXPECT_FALSE(manager.AddPath(0, "/" + std::string(258, 'y'), index, -1));
    EXPECT_EQ(index, -1);

    LogCapture log("internal error\n");
    EXPECT_FALSE(manager.AddPath(4, "/data", index, -1));
    EXPECT_FALSE(manager.ReplacePath(4, 0, "/data", -1));
    EXPECT_GE(FindInOrder(log.mMessages, {"Unable to find indexer with id 4", "Unable to find indexer with id 4"})[1], 0);
}

// ---- Choosing a file and resolving records ----

TEST_F(SamplesManagerTest, AChosenFileIsStoredRelativeToItsRootFolder)
{
    const fs::path inside = SamplesFolder() / "Kits" / "kick.wav";
    const fs::path outside = mFolder.GetRoot() / "own" / "snare.wav";
    // A folder beside the samples folder whose name starts with the samples folder's.
    const fs::path beside = fs::u8path(SamplesFolder().u8string() + " Extra") / "body.wav";
    WriteFileAt(inside);
    WriteFileAt(outside);
    WriteFileAt(beside);
    const std::string outsideText = Canonical(outside);
    const std::string besideText = Canonical(beside);

    struct Case
    {
        std::string mChosen;
        std::string mRecordPath;
        int32_t mPathIndex;
    };
    const Case cases[] = {
        {Canonical(inside), "Kits/kick.wav", 0},
        {outsideText, outsideText, -1},
        {besideText, besideText, -1},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mChosen);
        EXPECT_EQ(Manager()->SetSampleFromPath(test.mChosen, IdOf("Sample"), true), Status::kSampleOk);
        const AudioSample record = Record();
        EXPECT_EQ(std::string(record.mPath), test.mRecordPath);
        EXPECT_EQ(record.mIndexerId, 0);
        EXPECT_EQ(record.mPathIndex, test.mPathIndex);
        // The processor parameter holds the full path, of a record that resolves.
        EXPECT_EQ(Bytes("SamplePath").substr(0, Canonical(test.mChosen).size()), Canonical(test.mChosen));
        std::string full;
        EXPECT_EQ(Manager()->ResolveSample(record, full), Status::kSampleOk);
        EXPECT_EQ(Canonical(full), Canonical(test.mChosen));
    }

    // With the send flag the processor receives the chosen text and its terminating zero.
    EXPECT_EQ(Manager()->SetSampleFromPath(Canonical(inside), IdOf("Sample"), true), Status::kSampleOk);
    EXPECT_EQ(Bytes("SamplePath"), Canonical(inside) + std::string(1, '\0'));

    // The file outside every root folder: resolved while it exists, entry -1 afterwards.
    EXPECT_EQ(Manager()->SetSampleFromPath(outsideText, IdOf("Sample"), true), Status::kSampleOk);
    fs::remove(outside);
    std::string full;
    EXPECT_EQ(Manager()->ResolveSample(Record(), full), Status::kSampleBadEntry);

    // Texts that cannot be sent: empty, and 260 characters.
    EXPECT_EQ(Manager()->SetSampleFromPath("", IdOf("Sample"), true), Status::kSampleEmptyPath);
    EXPECT_EQ(Bytes("SamplePath"), "");
    std::string long260;
    while (long260.size() < 250)
        long260 += "/" + std::string(49, 'z');
    long260 += "/" + std::string(260 - long260.size() - 5, 'w') + ".wav";
    ASSERT_EQ(long260.size(), 260u);
    EXPECT_EQ(Manager()->SetSampleFromPath(long260, IdOf("Sample"), true), Status::kSamplePathTooLong);
    EXPECT_EQ(Bytes("SamplePath"), "");
    EXPECT_EQ(Manager()->SetSampleFromPath(Canonical(inside), IdOf("SamplePath"), true), Status::kSampleNotASampleParam);
}

TEST_F(SamplesManagerTest, ResolutionStatesWhatIsMissing)
{
    SamplesManager& manager = *Manager();
    WriteFileAt(SamplesFolder() / "kick.wav");
    WriteFileAt(SamplesFolder() / "notes.txt");
    WriteFileAt(mFolder.GetRoot() / "plain-file");
    fs::create_directories(SamplesFolder() / "folder.wav");
    int32_t missingRoot = -1;
    int32_t fileRoot = -1;
    ASSERT_TRUE(manager.AddPath(0, (mFolder.GetRoot() / "no-such-folder").string(), missingRoot, -1));
    ASSERT_TRUE(manager.AddPath(0, (mFolder.GetRoot() / "plain-file").string(), fileRoot, -1));
    int32_t child = -1;
    // An entry that continues a parent entry in an indexer without a parent.
    ASSERT_TRUE(manager.AddPath(0, "sub", child, 0));

    struct Case
    {
        std::string mPath;
        int32_t mIndexerId;
        int32_t mPathIndex;
        int mStatus;
    };
    const Case cases[] = {
        {"kick.wav", 0, 0, Status::kSampleOk},
        {"", 0, 0, Status::kSampleEmptyPath},
        {"kick.wav", 5, 0, Status::kSampleNoIndexer},
        {"kick.wav", 0, 9, Status::kSampleBadEntry},
        {"kick.wav", 0, missingRoot, Status::kSampleNoRootFolder},
        {"kick.wav", 0, fileRoot, Status::kSampleRootIsAFile},
        {"snare.wav", 0, 0, Status::kSampleNoFile},
        {"notes.txt", 0, 0, Status::kSampleNotAccepted},
        {"folder.wav", 0, 0, Status::kSampleNotAccepted},
        {"kick.wav", 0, child, Status::kSampleNoParentIndexer},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mPath + " " + std::to_string(test.mIndexerId) + "/" + std::to_string(test.mPathIndex));
        AudioSample sample;
        sample.SetPath(test.mPath);
        sample.mIndexerId = test.mIndexerId;
        sample.mPathIndex = test.mPathIndex;
        std::string full;
        EXPECT_EQ(manager.ResolveSample(sample, full), test.mStatus);
        // UpdateSample says the same and empties the processor path of a sample that is not there.
        EXPECT_EQ(manager.UpdateSample(sample, IdOf("Sample"), false, full), test.mStatus);
        if (test.mStatus != Status::kSampleOk)
            EXPECT_EQ(Bytes("SamplePath"), "");
    }
    std::string full;
    EXPECT_EQ(manager.UpdateSample(AudioSample(), IdOf("SamplePath"), false, full), Status::kSampleNotASampleParam);
}

// A record whose resolved path is 256 characters long cannot reach the processor.
TEST_F(SamplesManagerTest, AResolvedPathOfMoreThan255CharactersIsNotSent)
{
    const std::string folder = Manager()->GetSamplesFolder();
    for (const size_t length : {255u, 256u})
    {
        SCOPED_TRACE(length);
        // folder + "/" + name = length.
        const std::string name = std::string(length - folder.size() - 1 - 4, 'n') + ".wav";
        ASSERT_LT(name.size(), 250u);
        WriteFileAt(fs::u8path(folder) / name);
        AudioSample sample;
        sample.SetPath(name);
        sample.mIndexerId = 0;
        sample.mPathIndex = 0;
        std::string full;
        const int status = Manager()->UpdateSample(sample, IdOf("Sample"), true, full);
        EXPECT_EQ(full.size(), length);
        if (length == 255)
        {
            EXPECT_EQ(status, Status::kSampleOk);
            EXPECT_EQ(Bytes("SamplePath"), full);
            EXPECT_EQ(std::string(Record().mPath), name);
        }
        else
        {
            EXPECT_EQ(status, Status::kSamplePathTooLong);
            EXPECT_EQ(Bytes("SamplePath"), "");
        }
    }
}

// A preset made on another machine stores that machine's samples folder in entry 0 of indexer 0:
// after the preset change, the record resolves below this machine's folder.
TEST_F(SamplesManagerTest, ARecordFromAnotherMachineResolvesBelowThisMachinesFolder)
{
    WriteFileAt(SamplesFolder() / "Piano" / "hammer.wav");
    FilePathIndexer stored(0, 16);
    std::strcpy(stored.mPaths[0].mPath, "C:/Data/Samples/Somewhere Else");
    std::strcpy(stored.mPaths[1].mPath, "/home/other/more");
    stored.mCount = 2;
    SetRecord("Piano/hammer.wav", 0, 0);
    const std::string indexerBytes = SerializeFilePathIndexer(stored);
    mController->SetInternalValue(IdOf("Folders"), static_cast<uint32_t>(indexerBytes.size()), indexerBytes.data(), 2);

    RecordingSampleListener listener;
    Manager()->mListeners.insert(&listener);
    Manager()->OnPresetChanged();
    Manager()->mListeners.erase(&listener);

    const std::string expected = NormalizePathSeparators(SamplesFolder() / "Piano" / "hammer.wav");
    ASSERT_EQ(listener.mCalls.size(), 1u);
    EXPECT_EQ(listener.mCalls[0].mParamId, IdOf("Sample"));
    EXPECT_EQ(listener.mCalls[0].mStatus, Status::kSampleOk);
    EXPECT_EQ(listener.mCalls[0].mPath, expected);
    EXPECT_EQ(Bytes("SamplePath"), expected);
    // The other entries stay as the preset stored them.
    EXPECT_EQ(std::string(Manager()->GetIndexer(0)->mPaths[1].mPath), "/home/other/more");
    EXPECT_EQ(Manager()->GetIndexer(0)->mCount, 2);
}

// A sample path the file system refuses to look at (a folder in a loop of links here; another
// user's home folder alike) is a missing sample: the preset's load goes on, the engine gets no path.
TEST_F(SamplesManagerTest, ASamplePathThatCannotBeLookedAtIsMissing)
{
    const fs::path loop = mFolder.GetRoot() / "loop";
    fs::create_directories(loop);
    fs::create_directory_symlink(loop / "b", loop / "a");
    fs::create_directory_symlink(loop / "a", loop / "b");
    SetRecord((loop / "a" / "kick.wav").string(), 0, -1);
    RecordingSampleListener listener;
    Manager()->mListeners.insert(&listener);
    EXPECT_NO_THROW(Manager()->OnPresetChanged());
    Manager()->mListeners.erase(&listener);
    ASSERT_EQ(listener.mCalls.size(), 1u);
    EXPECT_EQ(listener.mCalls[0].mStatus, Status::kSampleNoFile);
    EXPECT_EQ(Bytes("SamplePath"), "");
    // The same path given to the engine's path parameter (by the host or a preset).
    const std::string other = (loop / "b" / "snare.wav").string();
    EXPECT_NO_THROW(SetProcessorPath(other));
    EXPECT_EQ(std::string(Record().mPath), other) << "the path is taken as the sample's, missing";
}

// A processor path set by a preset or the host: a relative text is taken below the samples folder;
// naming the sample's own file it becomes absolute, naming another file it becomes the sample.
TEST_F(SamplesManagerTest, ARelativeProcessorPathIsMadeAbsolute)
{
    WriteFileAt(SamplesFolder() / "kick.wav");
    WriteFileAt(SamplesFolder() / "Kits" / "tom.wav");
    SetRecord("kick.wav", 0, 0);
    const std::string kick = NormalizePathSeparators(SamplesFolder() / "kick.wav");
    EXPECT_EQ(Bytes("SamplePath"), kick);

    SetProcessorPath("kick.wav");
    EXPECT_EQ(Bytes("SamplePath"), Manager()->GetSamplesFolder() + "/kick.wav" + std::string(1, '\0'));
    EXPECT_EQ(std::string(Record().mPath), "kick.wav");

    SetProcessorPath("Kits/tom.wav");
    EXPECT_EQ(Bytes("SamplePath"), Manager()->GetSamplesFolder() + "/Kits/tom.wav" + std::string(1, '\0'));
    EXPECT_EQ(std::string(Record().mPath), "Kits/tom.wav");
    EXPECT_EQ(Record().mPathIndex, 0);

    // An absolute path of another file outside the folders: the record holds it whole.
    const fs::path own = mFolder.GetRoot() / "own.wav";
    WriteFileAt(own);
    SetProcessorPath(Canonical(own));
    EXPECT_EQ(std::string(Record().mPath), Canonical(own));
    EXPECT_EQ(Record().mPathIndex, -1);
}

// A path that a load, the host's state or the audio component set is followed without marking the
// preset modified; a path a user's edit set marks it.
TEST_F(SamplesManagerTest, FollowingALoadedPathIsNoEditButFollowingAnEditIs)
{
    WriteFileAt(SamplesFolder() / "kick.wav");
    WriteFileAt(SamplesFolder() / "snare.wav");
    const struct
    {
        uint32_t mOrigin;
        bool mModified;
    } cases[] = {{ParamChangeOrigin::kHostState, false},
                 {ParamChangeOrigin::kProgram, false},
                 {ParamChangeOrigin::kFirstListener + 40, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mOrigin);
        SetRecord("kick.wav", 0, 0);
        mController->GetPresetManager()->SetModified(false);
        const std::string text = "snare.wav";
        mController->SetInternalValue(IdOf("SamplePath"), static_cast<uint32_t>(text.size() + 1), text.c_str(),
                                      c.mOrigin);
        EXPECT_EQ(std::string(Record().mPath), "snare.wav");
        EXPECT_EQ(mController->GetPresetManager()->IsModified(), c.mModified);
    }
}

// ---- Threads ----

namespace {

std::mutex sProbeMutex;
std::vector<std::thread::id> sProbeThreads;

void RecordProbeThread()
{
    std::lock_guard<std::mutex> lock(sProbeMutex);
    sProbeThreads.push_back(std::this_thread::get_id());
}

std::vector<std::thread::id> TakeProbeThreads()
{
    std::lock_guard<std::mutex> lock(sProbeMutex);
    return std::exchange(sProbeThreads, {});
}

} // namespace

// The audio component reports its state done on a thread of its own (the audio thread may be the
// one): the samples are resolved again, but on the message thread, never on the reporting one.
TEST_F(SamplesManagerTest, TheComponentsReportNeverRunsFileSystemWorkOnItsThread)
{
    WriteFileAt(SamplesFolder() / "kick.wav");
    SetRecord("kick.wav", 0, 0);
    const std::vector<char> state = ComponentTests::GetStateBytes(*mController);
    ASSERT_EQ(ComponentTests::SetStateBytes(*mController, state), kResultOk);
    ASSERT_EQ(mController->GetStateLoadingStatus(), 2);
    uint32_t syncId = 0;
    ASSERT_TRUE(mController->GetReservedParamId(ReservedParamIndex("StateSynchronisation"), syncId, 0));

    TakeProbeThreads();
    SamplesManager::SetFileSystemProbe(&RecordProbeThread);
    std::thread::id reporter;
    std::thread audio([&] {
        reporter = std::this_thread::get_id();
        const float done = 0.4f;
        const ValueMessage report(syncId, &done, sizeof done);
        mController->notify(report.Get());
    });
    audio.join();
    const std::vector<std::thread::id> duringReport = TakeProbeThreads();
    mHost.Pump();
    const std::vector<std::thread::id> afterPump = TakeProbeThreads();
    SamplesManager::SetFileSystemProbe(nullptr);

    EXPECT_EQ(std::count(duringReport.begin(), duringReport.end(), reporter), 0);
    EXPECT_EQ(mController->GetStateLoadingStatus(), 5);
    ASSERT_FALSE(afterPump.empty());
    for (const std::thread::id& thread : afterPump)
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_EQ(Bytes("SamplePath"), NormalizePathSeparators(SamplesFolder() / "kick.wav"));
}
