// The sound design tool's batch edits, parameter jobs and exports over a temporary copy of the
// test pack: files and database rows after each job, the refusals, the CSV files read back, and
// the window's controller going away in the middle of every job.
//
// Every job is waited for with the test thread (the message thread) asleep: a job that waited for
// the message thread would never end, and WaitForJob would fail after its minute.
#include "SoundDesignManager/ContentWindow.h"
#include "SoundDesignManager/CsvText.h"
#include "SoundDesignTestSupport.h"

#include "Preset/PresetImportExport.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

using namespace SoundDesignTests;
using namespace Norvane::JuceNorvaneLib::SoundDesignManager;

namespace {

std::string ReadText(const std::string& inPath)
{
    std::ifstream stream(inPath, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// The pack's preset names as the database lists them, and as the folders hold them.
std::set<std::string> DatabaseNames(PackFixture& ioFixture)
{
    std::set<std::string> names;
    for (const PresetDataId& id : ioFixture.mBrowser->QueryPresets(2, kPack, 2, std::string(), 50))
        names.insert(id.mName);
    return names;
}

std::set<std::string> FileNames(PackFixture& ioFixture)
{
    std::set<std::string> names;
    for (const char* bank : {"Factory", "User"})
    {
        const std::string folder = ioFixture.PresetPath(bank, kPack, "");
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                if (entry.is_regular_file())
                    names.insert(entry.path().filename().string());
    }
    return names;
}

void AddPreset(PackFixture& ioFixture, const std::string& inName, const std::string& inDesigner = "Norvane",
               const std::string& inComment = "A plain grand piano for the checks.")
{
    PresetData preset;
    ASSERT_TRUE(
        PresetData::ReadPresetFile(ioFixture.PresetPath("Factory", kPack, "Clean Grand"), preset, false, false));
    preset.mId.mName = inName;
    preset.mId.mSoundDesigner = inDesigner;
    preset.mId.mComment = inComment;
    const std::string path = ioFixture.PresetPath("Factory", kPack, inName);
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    ioFixture.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
}

std::set<std::string> Renamed(const std::set<std::string>& inNames, bool inPrefix, bool inAdd, const std::string& inAffix)
{
    std::set<std::string> names;
    for (const std::string& name : inNames)
        names.insert(ApplyAffix(name, inPrefix, inAdd, inAffix));
    return names;
}

} // namespace

// ---- Batch edits ----

TEST(SoundDesignBatchEdits, NameRules)
{
    const std::vector<std::pair<std::string, std::string>> capitals = {
        {"BIG PAD", "Big Pad"}, {"MY_SYNTH", "My_Synth"}, {"aBC dEF", "aBc dEf"}, {"X2Y Z", "X2y Z"}, {"", ""}};
    for (const auto& [name, expected] : capitals)
        EXPECT_EQ(CapitalizeName(name), expected) << name;

    struct AffixCase
    {
        std::string mName;
        bool mPrefix;
        bool mAdd;
        std::string mAffix;
        std::string mExpected;
    };
    const std::vector<AffixCase> affixes = {
        {"Grand", true, true, "X ", "X Grand"},     {"Grand", false, true, " X", "Grand X"},
        {"X Grand", true, false, "X ", "Grand"},    {"Grand X", false, false, " X", "Grand"},
        // Only at its own end: never cut out of the middle, nor out of range.
        {"A X B", true, false, "X", "A X B"},       {"A X B", false, false, "X", "A X B"},
        {"X", false, false, "XX", "X"},             {"Grand", true, true, "", "Grand"},
    };
    for (const AffixCase& c : affixes)
        EXPECT_EQ(ApplyAffix(c.mName, c.mPrefix, c.mAdd, c.mAffix), c.mExpected) << c.mName << " / " << c.mAffix;

    for (const char* number : {"0.4", "1", "1.5", "0"})
        EXPECT_TRUE(IsNumber(number)) << number;
    for (const char* text : {"", " 1", "1.2.3", "1x", "abc"})
        EXPECT_FALSE(IsNumber(text)) << text;
}

// Affixes added and removed at both ends, then capitals: after each job the files and the database
// rows carry the new names, and no old file or row is left.
TEST(SoundDesignBatchEdits, AffixesAndCapitalsRenameFilesAndRows)
{
    PackFixture f;
    AddPreset(f, "BIG PAD");
    const std::set<std::string> start = FileNames(f);
    ASSERT_EQ(DatabaseNames(f), start);

    const std::vector<std::tuple<bool, bool, std::string>> steps = {
        {true, true, "New "}, {false, true, " (v2)"}, {true, false, "New "}, {false, false, " (v2)"}};
    std::set<std::string> expected = start;
    for (const auto& [prefix, add, affix] : steps)
    {
        ASSERT_TRUE(f.mController->StartAffix(prefix, add, affix));
        ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
        expected = Renamed(expected, prefix, add, affix);
        EXPECT_EQ(f.mController->GetStatus().first, "Affix Changed");
        EXPECT_EQ(FileNames(f), expected);
        EXPECT_EQ(DatabaseNames(f), expected);
    }
    EXPECT_EQ(expected, start);

    ASSERT_TRUE(f.mController->StartCapitalize());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().first, "Conversion Done");
    EXPECT_TRUE(FileNames(f).count("Big Pad"));
    EXPECT_FALSE(FileNames(f).count("BIG PAD"));
    EXPECT_EQ(DatabaseNames(f), FileNames(f));
    // The file's own name follows the file.
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Big Pad"), preset, false, false));
    EXPECT_EQ(preset.mId.mName, "Big Pad");
}

// A rename onto another preset's name is refused and both presets stay; an unknown instrument key
// is refused before anything starts.
TEST(SoundDesignBatchEdits, CollisionAndUnknownInstrumentAreRefused)
{
    PackFixture f;
    AddPreset(f, "Clean GrandX");
    const std::string kept = ReadText(f.PresetPath("Factory", kPack, "Clean Grand"));
    ASSERT_TRUE(f.mController->StartAffix(false, true, "X"));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const auto [message, kind] = f.mController->GetStatus();
    EXPECT_EQ(kind, SoundDesignController::kError);
    EXPECT_NE(message.find("already exists"), std::string::npos) << message;
    // "Clean Grand" was refused and kept as it was; "Clean GrandX" moved on to "Clean GrandXX".
    EXPECT_EQ(ReadText(f.PresetPath("Factory", kPack, "Clean Grand")), kept);
    EXPECT_TRUE(fs::exists(f.PresetPath("Factory", kPack, "Clean GrandXX")));
    EXPECT_FALSE(fs::exists(f.PresetPath("Factory", kPack, "Clean GrandX")));
    EXPECT_EQ(DatabaseNames(f), FileNames(f));
    EXPECT_TRUE(DatabaseNames(f).count("Clean Grand"));

    const std::set<std::string> before = FileNames(f);
    EXPECT_FALSE(f.mController->StartSetInstrument("no such instrument"));
    EXPECT_EQ(f.mController->GetTaskState(), SoundDesignController::kIdle);
    EXPECT_EQ(f.mController->GetStatus().second, SoundDesignController::kError);
    EXPECT_EQ(FileNames(f), before);
    for (const std::string& path : f.mController->CopyPackInput().mPaths)
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
        EXPECT_NE(preset.mId.mInstrumentIndex, 0) << path;
    }
}

// ---- Parameter jobs ----

namespace {

// Gives each preset of the pack its own "Volume": 0.0, 0.1, 0.2 ...
void SpreadVolumes(PackFixture& ioFixture)
{
    int i = 0;
    for (const std::string& path : ioFixture.mController->CopyPackInput().mPaths)
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
        preset.mFloatMap["Volume"] = 0.1f * static_cast<float>(i++);
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    }
}

} // namespace

// A search ">= 0.3": the browser's result rows and the report hold exactly the presets whose file
// says so, worked out here independently.
TEST(SoundDesignParameterJobs, SearchFillsTheResultListAndTheReport)
{
    PackFixture f;
    SpreadVolumes(f);
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());

    std::map<std::string, float> expected;
    for (const std::string& path : f.mController->CopyPackInput().mPaths)
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
        if (preset.mFloatMap.at("Volume") >= 0.3f)
            expected[preset.mId.mName] = preset.mFloatMap.at("Volume");
    }
    ASSERT_GT(expected.size(), 1u);

    ASSERT_TRUE(f.mController->StartFindByParameter(1, "Volume", SoundDesignController::kGreaterOrEqual, 0.3f));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().first,
              std::to_string(expected.size()) + " presets match. See the result list");
    std::set<std::string> rows;
    for (const PresetRow& row : f.mBrowser->GetResultRows())
        rows.insert(row.mId.mName);
    std::set<std::string> names;
    for (const auto& [name, value] : expected)
        names.insert(name);
    EXPECT_EQ(rows, names);

    const auto report = ParseCsv(ReadText(exports.Path() + "/Volume.csv"));
    ASSERT_EQ(report.size(), expected.size() + 1);
    EXPECT_EQ(report[0], (std::vector<std::string>{"Preset", "Value"}));
    for (size_t i = 1; i < report.size(); ++i)
    {
        ASSERT_EQ(report[i].size(), 2u);
        ASSERT_TRUE(expected.count(report[i][0])) << report[i][0];
        EXPECT_FLOAT_EQ(std::stof(report[i][1]), expected[report[i][0]]);
    }

    ASSERT_TRUE(f.mController->StartFindByParameter(1, "Volume", SoundDesignController::kGreater, 5.0f));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().first, "No preset match");
}

// Setting 1.5 changes no file and says so; setting 0.4 puts 0.4 into every file.
TEST(SoundDesignParameterJobs, BatchSetChecksTheRangeAndWritesEveryFile)
{
    PackFixture f;
    const std::vector<std::string> paths = f.mController->CopyPackInput().mPaths;
    std::vector<std::string> before;
    for (const std::string& path : paths)
        before.push_back(ReadText(path));

    ASSERT_TRUE(f.mController->StartSetParameter(1, "Volume", "1.5"));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const auto [message, kind] = f.mController->GetStatus();
    EXPECT_EQ(kind, SoundDesignController::kError);
    EXPECT_NE(message.find("The value must be between 0 and 1"), std::string::npos) << message;
    EXPECT_NE(message.find("no preset changed"), std::string::npos) << message;
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(ReadText(paths[i]), before[i]) << paths[i];

    ASSERT_TRUE(f.mController->StartSetParameter(1, "Volume", "0.4"));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().first,
              "Volume  changed to 0.4for " + std::to_string(paths.size()) + " presets");
    for (const std::string& path : paths)
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(path, preset, false, false));
        EXPECT_FLOAT_EQ(preset.mFloatMap.at("Volume"), 0.4f) << path;
    }

    // A parameter no preset has: nothing written, and the status says so.
    ASSERT_TRUE(f.mController->StartSetParameter(1, "No Such", "0.4"));
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().second, SoundDesignController::kError);
}

// ---- Exports ----

// Names, designers and comments with commas keep their 7 columns; the comment sheet lists each.
TEST(SoundDesignExports, CsvAndCommentsKeepCommas)
{
    PackFixture f;
    AddPreset(f, "Warm, Soft", "Smith, \"JJ\"", "One, two, three.");
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());

    ASSERT_TRUE(f.mController->StartExportCsv());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().first, "Successfully exported to CSV");
    const auto rows = ParseCsv(ReadText(exports.Path() + "/" + kPack + ".csv"));
    ASSERT_EQ(rows.size(), 10u); // header and 9 presets
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Preset", "Designer", "Bank", "Instrument", "Type", "Styles",
                                                  "Comment"}));
    bool found = false;
    for (const auto& row : rows)
    {
        ASSERT_EQ(row.size(), 7u);
        if (row[0] == "Warm, Soft")
        {
            found = true;
            EXPECT_EQ(row[1], "Smith, \"JJ\"");
            EXPECT_EQ(row[2], kPack);
            EXPECT_EQ(row[3], Norvane::WrapperLib::InstrumentIds::kProductFullName);
            EXPECT_EQ(row[5], "Bright");
            EXPECT_EQ(row[6], "One, two, three.");
        }
    }
    EXPECT_TRUE(found);

    ASSERT_TRUE(f.mController->StartExportComments());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const std::string sheet = ReadText(exports.Path() + "/" + kPack + "_COMMENTS.txt");
    EXPECT_NE(sheet.find("[Warm, Soft] One, two, three.\n\n"), std::string::npos);
    EXPECT_NE(sheet.find("[Felt Upright] too short\n\n"), std::string::npos);
}

// A fix that renames the pack being worked on: the window goes on with the renamed pack, its
// chooser names it, and the exports are of that pack under its new name, not of the whole list.
TEST(SoundDesignExports, AfterAPackRenameTheRenamedPackIsExported)
{
    PackFixture f;
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Clean Grand"), preset, false, false));
    preset.mId.mName = "Lone Piano";
    preset.mId.mPackName = "Extra_Checks";
    const std::string path = f.PresetPath("Factory", "Extra_Checks", "Lone Piano");
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    f.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    f.SelectPack("Extra_Checks");
    ToolbarSoundDesigner toolbar(f.mController.get());
    toolbar.GetPackComboBox().setText("Extra_Checks", juce::dontSendNotification);
    ASSERT_TRUE(f.Validate());
    const ValidationResults errors = f.mController->GetErrors();
    ASSERT_EQ(errors.mResults.count(ResultKind::kPackUnderscore), 1u);
    PresetToValidate record = errors.mResults.at(ResultKind::kPackUnderscore).front();
    ASSERT_TRUE(f.mController->FixPreset(record, true));

    EXPECT_EQ(f.mController->GetSelectedPackName(), "Extra Checks");
    EXPECT_EQ(toolbar.GetPackComboBox().getText(), "Extra Checks");
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());
    ASSERT_TRUE(f.mController->StartExportCsv());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_FALSE(fs::exists(exports.Path() + "/Result List.csv"));
    const auto rows = ParseCsv(ReadText(exports.Path() + "/Extra Checks.csv"));
    ASSERT_EQ(rows.size(), 2u); // header and the one preset
    EXPECT_EQ(rows[1][0], "Lone Piano");
    EXPECT_EQ(rows[1][2], "Extra Checks");
}

// The archive after a validation that left findings: the export succeeds (old findings do not
// count), the delivery folder holds every preset, the zip is there and complete, and the archive
// reads back with every preset of the pack.
TEST(SoundDesignExports, PackArchiveReadsBack)
{
    PackFixture f;
    ASSERT_TRUE(f.Validate());
    ASSERT_FALSE(f.mController->GetErrors().IsEmpty());
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());

    ASSERT_TRUE(f.mController->StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const auto [message, kind] = f.mController->GetStatus();
    EXPECT_EQ(kind, SoundDesignController::kSuccess) << message;

    const fs::path packFolder = fs::path(exports.Path()) / (kPack + " Delivery");
    ASSERT_TRUE(fs::is_directory(packFolder));
    std::vector<fs::path> deliveries;
    for (const auto& entry : fs::directory_iterator(packFolder))
        deliveries.push_back(entry.path());
    ASSERT_EQ(deliveries.size(), 1u);
    const fs::path archive = deliveries[0] / (kPack + ".tbx");
    ASSERT_TRUE(fs::exists(archive));
    std::set<std::string> copies;
    for (const auto& entry : fs::recursive_directory_iterator(deliveries[0] / "presets"))
        if (entry.is_regular_file())
            copies.insert(entry.path().filename().string());
    EXPECT_EQ(copies, FileNames(f));
    EXPECT_TRUE(fs::exists(exports.Path() + "/" + kPack + " Delivery.zip"));
    EXPECT_FALSE(fs::exists(exports.Path() + "/" + kPack + " Delivery.zip.tmp"));

    // The zip holds every folder and file of the delivery folder, each file with its content.
    juce::ZipFile zip(juce::File(exports.Path() + "/" + kPack + " Delivery.zip"));
    std::map<std::string, std::string> zipped;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        std::unique_ptr<juce::InputStream> entry(zip.createStreamForEntry(i));
        ASSERT_NE(entry, nullptr) << zip.getEntry(i)->filename;
        juce::MemoryBlock content;
        entry->readIntoMemoryBlock(content);
        zipped[zip.getEntry(i)->filename.toStdString()] =
            std::string(static_cast<const char*>(content.getData()), content.getSize());
    }
    std::map<std::string, std::string> delivered;
    for (const auto& entry : fs::recursive_directory_iterator(packFolder))
    {
        const std::string name = entry.path().lexically_relative(packFolder).generic_string();
        delivered[entry.is_directory() ? name + "/" : name] = entry.is_directory() ? "" : ReadText(entry.path().string());
    }
    EXPECT_EQ(zipped, delivered);

    std::vector<PresetData> imported;
    SPlaylists playlists;
    PresetTests::TemporaryFolder target;
    ASSERT_TRUE(Import(archive.wstring(), imported, playlists, nullptr, fs::path(target.Path()).wstring()));
    std::set<std::string> names;
    for (const PresetData& preset : imported)
        names.insert(preset.mId.mName);
    EXPECT_EQ(names, FileNames(f));
}

// Presets of one name in the factory's and the user's bank of the pack each carry their own files
// into the archive.
TEST(SoundDesignExports, PresetsOfOneNameCarryTheirOwnFiles)
{
    PackFixture f;
    PresetData user;
    ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Clean Grand"), user, false, false));
    user.mId.mIsFactory = false;
    const std::string userPath = f.PresetPath("User", kPack, "Clean Grand");
    ASSERT_TRUE(PresetData::WritePresetFile(userPath, user));
    f.mBrowser->AddOrUpdatePreset(user.mId, userPath, 1000, true);
    f.mBrowser->UpdateSmartFilledControllers(true);
    f.SelectPack(kPack);
    PresetTests::TemporaryFolder samples;
    f.mManager.mFilesToExport = [&samples](PresetData& ioPreset, std::vector<FileToExport>& ioFiles) {
        const std::string owner = (ioPreset.mId.mIsFactory ? "factory-" : "user-") + ioPreset.mId.mName;
        const fs::path sample = fs::path(samples.Path()) / (owner + ".wav");
        std::ofstream(sample, std::ios::binary) << owner;
        ioFiles.push_back({sample.wstring(), (fs::path("Samples") / sample.filename()).wstring(), L""});
    };
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());
    ASSERT_TRUE(f.mController->StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));

    std::vector<fs::path> deliveries;
    for (const auto& entry : fs::directory_iterator(fs::path(exports.Path()) / (kPack + " Delivery")))
        deliveries.push_back(entry.path());
    ASSERT_EQ(deliveries.size(), 1u);
    std::vector<PresetData> imported;
    SPlaylists playlists;
    std::vector<std::string> carried;
    PresetTests::TemporaryFolder target;
    ASSERT_TRUE(Import((deliveries[0] / (kPack + ".tbx")).wstring(), imported, playlists,
                       [&carried](PresetData& ioPreset, std::vector<FileToImport>& ioFiles) {
                           if (ioPreset.mId.mName != "Clean Grand")
                               return;
                           for (const FileToImport& file : ioFiles)
                               carried.push_back(file.mContent);
                       },
                       fs::path(target.Path()).wstring()));
    std::sort(carried.begin(), carried.end());
    EXPECT_EQ(carried, (std::vector<std::string>{"factory-Clean Grand", "user-Clean Grand"}));
}

// Two exports in the same minute share a delivery folder: a preset edited in between has its new
// file in the presets folder, as in the archive, and no partial copy is left. (A minute's
// boundary between the exports is met by a copy of the first delivery under the next minute's name.)
// Another instance exporting the same pack into the same folder has its zip half written: this
// export writes its own beside it under a name of its own, and neither truncates nor takes the
// other's file.
TEST(SoundDesignExports, TheZipIsWrittenUnderANameNoOtherExportShares)
{
    PackFixture f;
    PresetTests::TemporaryFolder exports;
    const std::string othersPartial = exports.Path() + "/" + kPack + " Delivery.zip.tmp";
    {
        std::ofstream(othersPartial, std::ios::binary) << "another export, half written";
    }
    f.mController->SetExportPath(exports.Path());
    ASSERT_TRUE(f.mController->StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_EQ(f.mController->GetStatus().second, SoundDesignController::kSuccess) << f.mController->GetStatus().first;
    EXPECT_EQ(PresetTests::ReadBytes(othersPartial), "another export, half written");
    juce::ZipFile zip(juce::File(exports.Path() + "/" + kPack + " Delivery.zip"));
    EXPECT_GT(zip.getNumEntries(), 0);
}

TEST(SoundDesignExports, ASecondExportInTheSameFolderReplacesWhatChanged)
{
    PackFixture f;
    PresetTests::TemporaryFolder exports;
    f.mController->SetExportPath(exports.Path());
    ASSERT_TRUE(f.mController->StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const fs::path packFolder = fs::path(exports.Path()) / (kPack + " Delivery");
    std::vector<fs::path> deliveries;
    for (const auto& entry : fs::directory_iterator(packFolder))
        deliveries.push_back(entry.path());
    ASSERT_EQ(deliveries.size(), 1u);
    const fs::path first = deliveries[0];
    const std::string name = first.filename().string();
    // The next minute's name: "YYYYMMDD_HHhMM".
    std::tm when{};
    ASSERT_NE(strptime(name.c_str(), "%Y%m%d_%Hh%M", &when), nullptr) << name;
    when.tm_isdst = -1;
    const std::time_t later = std::mktime(&when) + 60;
    std::tm next{};
    localtime_r(&later, &next);
    char nextName[32];
    std::strftime(nextName, sizeof(nextName), "%Y%m%d_%Hh%M", &next);
    fs::copy(first, packFolder / nextName, fs::copy_options::recursive);

    const std::string edited = f.PresetPath("Factory", kPack, "Clean Grand");
    std::vector<fs::path> copies;
    for (const auto& entry : fs::recursive_directory_iterator(first / "presets"))
        if (entry.is_regular_file())
            copies.push_back(entry.path());
    fs::path editedCopy;
    for (const fs::path& copy : copies)
        if (copy.filename() == "Clean Grand")
            editedCopy = copy.lexically_relative(first);
    ASSERT_FALSE(editedCopy.empty());
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(edited, preset, false, false));
    preset.mId.mComment = "Edited between the two exports.";
    ASSERT_TRUE(PresetData::WritePresetFile(edited, preset));
    const std::string now = ReadText(edited);
    ASSERT_NE(now, ReadText((first / editedCopy).string()));

    ASSERT_TRUE(f.mController->StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    const auto [message, kind] = f.mController->GetStatus();
    EXPECT_EQ(kind, SoundDesignController::kSuccess) << message;
    deliveries.clear();
    for (const auto& entry : fs::directory_iterator(packFolder))
        deliveries.push_back(entry.path());
    // The folder of the second export: the one whose archive was written last.
    std::sort(deliveries.begin(), deliveries.end(), [&](const fs::path& a, const fs::path& b) {
        return fs::last_write_time(a / (kPack + ".tbx")) < fs::last_write_time(b / (kPack + ".tbx"));
    });
    const fs::path second = deliveries.back();
    EXPECT_EQ(ReadText((second / editedCopy).string()), ReadText(edited)) << second;
    std::vector<PresetData> imported;
    SPlaylists playlists;
    PresetTests::TemporaryFolder target;
    ASSERT_TRUE(Import((second / (kPack + ".tbx")).wstring(), imported, playlists, nullptr,
                       fs::path(target.Path()).wstring()));
    bool found = false;
    for (const PresetData& archived : imported)
        if (archived.mId.mName == "Clean Grand")
            found = archived.mId.mComment == "Edited between the two exports.";
    EXPECT_TRUE(found);
    for (const auto& entry : fs::recursive_directory_iterator(second))
        EXPECT_EQ(entry.path().filename().string().find("Clean Grand."), std::string::npos) << entry.path();
}

// ---- Closing the window during a job ----

namespace {

void AddMany(PackFixture& ioFixture, int inCount)
{
    PresetData preset;
    ASSERT_TRUE(
        PresetData::ReadPresetFile(ioFixture.PresetPath("Factory", kPack, "Clean Grand"), preset, false, false));
    for (int i = 0; i < inCount; ++i)
    {
        preset.mId.mName = "LONG " + std::to_string(1000 + i);
        const std::string path = ioFixture.PresetPath("Factory", kPack, preset.mId.mName);
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        ioFixture.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    }
}

} // namespace

// Each job started on a long pack and the controller destroyed at once (the window closing): the
// destructor returns (the test's timeout catches a hang), and what a renaming job wrote is in the
// database too: every row has its file and every file its row.
TEST(SoundDesignJobsClosing, EveryJobStopsWhenTheWindowCloses)
{
    const std::vector<std::pair<std::string, std::function<bool(SoundDesignController&)>>> jobs = {
        {"affix", [](SoundDesignController& c) { return c.StartAffix(false, true, " Z"); }},
        {"capitals", [](SoundDesignController& c) { return c.StartCapitalize(); }},
        {"search", [](SoundDesignController& c) { return c.StartFindByParameter(1, "Volume", 2, 0.3f); }},
        {"set", [](SoundDesignController& c) { return c.StartSetParameter(1, "Volume", "0.2"); }},
        {"archive", [](SoundDesignController& c) { return c.StartExportArchive(); }},
        {"csv", [](SoundDesignController& c) { return c.StartExportCsv(); }},
        {"comments", [](SoundDesignController& c) { return c.StartExportComments(); }},
    };
    for (const auto& [name, start] : jobs)
    {
        SCOPED_TRACE(name);
        PackFixture f;
        AddMany(f, 150);
        PresetTests::TemporaryFolder exports;
        f.mController->SetExportPath(exports.Path());
        ASSERT_TRUE(start(*f.mController));
        f.mController.reset();
        EXPECT_EQ(DatabaseNames(f), FileNames(f));
    }
}

// Closing the window while the pack archive or the zip is being written (each preset carrying a 2 MB
// sample): the job hears the cancel inside the step, the close returns quickly, and neither a half
// archive nor a half zip is left.
TEST(SoundDesignJobsClosing, ClosingDuringTheArchiveOrTheZipReturnsQuickly)
{
    // The close waits for the job; 200 ms is the aim, the bound leaves room for a loaded machine while
    // a step that does not hear the cancel takes seconds here.
    constexpr long long kBoundMs = 1500;
    for (const std::string step : {"Exporting to tbx", "Compressing to zip"})
    {
        SCOPED_TRACE(step);
        PackFixture f;
        AddMany(f, 40);
        PresetTests::TemporaryFolder samples;
        f.CarrySamples(samples.Path(), 2u << 20);
        PresetTests::TemporaryFolder exports;
        f.mController->SetExportPath(exports.Path());
        ASSERT_TRUE(f.mController->StartExportArchive());
        ASSERT_TRUE(PackFixture::WaitForStatus(*f.mController, step)) << "the export ended first";
        const auto start = std::chrono::steady_clock::now();
        f.mController.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), kBoundMs) << "ms to close";
        // No zip at all; the archive only when its own step was over (then complete, it reads back).
        for (const auto& entry : fs::recursive_directory_iterator(exports.Path()))
        {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find(".zip"), std::string::npos) << name;
            if (name.find(".tbx") == std::string::npos)
                continue;
            EXPECT_TRUE(step == "Compressing to zip" && name == kPack + ".tbx") << name;
            std::vector<PresetData> imported;
            SPlaylists playlists;
            PresetTests::TemporaryFolder target;
            EXPECT_TRUE(Import(entry.path().wstring(), imported, playlists, nullptr,
                               fs::path(target.Path()).wstring()));
            EXPECT_EQ(imported.size(), FileNames(f).size());
        }
    }
}
