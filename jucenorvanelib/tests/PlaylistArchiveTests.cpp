// Playlist archives over a real preset database and user folder: all or chosen playlists exported
// and imported again under free names, archives from elsewhere kept inside their folder, the
// playlists carried by preset archives given free numbers and clashing presets new names, and
// playlists moved to another number.
#include "BrowserTestSupport.h"
#include "PresetTestSupport.h"

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "BoundedFile.h"
#include "PresetBrowser/FolderArchive.h"
#include "ZipFile.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

class PlaylistArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/module/Brisquel 2.so");
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        PlaylistController::InitPlaylistFilePath();
        // Start-up reads (here: makes) the playlist file; until then the model never rewrites it.
        Playlists().Init();
        fs::create_directories(mOut);
    }
    void TearDown() override
    {
        mBrowser.reset();
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }
    fs::path Folder() { return fs::path(Playlists().GetPlaylistsFolder()); }

    PresetData MakePreset(const std::string& inBank, const std::string& inName, int32_t inInstrument = 28)
    {
        PresetData preset;
        preset.mId.mName = inName;
        preset.mId.mPackName = inBank;
        preset.mId.mInstrumentIndex = inInstrument;
        preset.mId.mType = "Piano";
        preset.mFloatMap["Gain"] = 0.25f;
        return preset;
    }

    // A user preset file in the library with its row; answers its stored path.
    std::string AddLibraryPreset(const std::string& inBank, const std::string& inName)
    {
        const fs::path path = fs::path(mFolder.Path()) / "presets" / "User" / inBank / inName;
        const PresetData preset = MakePreset(inBank, inName);
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(PresetData::WritePresetFile(path.string(), preset));
        const std::string stored = NormalizePresetPath(path.string());
        mBrowser->AddOrUpdatePreset(preset.mId, stored, 0, true);
        return stored;
    }

    // Playlists with the named songs: each song a copy of a library preset in a folder of its own
    // below the playlist's folder, placed in the playlist's slots from 0.
    void MakePlaylists(const std::vector<std::pair<std::string, std::vector<std::string>>>& inPlaylists)
    {
        for (const auto& [name, songs] : inPlaylists)
        {
            const int32_t ordinal = static_cast<int32_t>(Playlists().GetPlaylists().size());
            Playlists().CreateOrRenamePlaylist(name, ordinal, true, false);
            std::vector<std::string> copies;
            for (const std::string& song : songs)
            {
                AddLibraryPreset("Bank", song);
                PresetData copy = MakePreset("Bank", song);
                copy.mId.mPlaylistPreset = 1;
                const fs::path path = Folder() / name / ("00000000" + std::to_string(10 + copies.size())) / song;
                fs::create_directories(path.parent_path());
                EXPECT_TRUE(PresetData::WritePresetFile(path.string(), copy));
                copies.push_back(path.string());
            }
            Playlists().PlacePresets(copies, ordinal, 0, true);
        }
    }

    // "#name" for a header, the song's name otherwise.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (const PlaylistEntry& entry : Playlists().GetEntries())
            names.push_back(entry.mIsHeader ? "#" + entry.mPlaylist.mName : entry.mSong.mName);
        return names;
    }

    std::vector<std::string> Query(const std::string& inSql, const SqlValues& inValues = {})
    {
        std::vector<std::string> texts;
        EXPECT_EQ(Playlists().GetDatabase().execute(inSql, inValues, &AppendRowTexts, &texts), 0) << inSql;
        return texts;
    }

    // What is left in the user folder's "tmp" by imports and exports (their staging folders).
    std::vector<std::string> StagingLeft()
    {
        std::vector<std::string> left;
        const fs::path temporaries = fs::path(mFolder.Path()) / "Norvane" / "Brisquel 2" / "tmp";
        std::error_code error;
        for (fs::directory_iterator it(temporaries, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().rfind(".playlist-", 0) == 0)
                left.push_back(it->path().string());
        return left;
    }

    // Entry name -> content of an archive.
    static std::map<std::string, std::string> ReadZip(const fs::path& inArchive)
    {
        std::ifstream stream(inArchive, std::ios::binary);
        Norvane::zip::ZipFile zip;
        zip.Read(stream);
        return zip.GetData();
    }
    static void WriteZip(const fs::path& inArchive, const std::vector<std::pair<std::string, std::string>>& inEntries)
    {
        Norvane::zip::ZipFile zip;
        for (const auto& [name, content] : inEntries)
        {
            std::istringstream stream(content);
            ASSERT_TRUE(zip.AddFile(name, stream)) << name;
        }
        std::ofstream out(inArchive, std::ios::binary);
        zip.Write(out);
    }

    // The names of the "playlist" elements of a playlist file's text, and whether it has "info".
    static std::vector<std::string> PlaylistNamesInFile(std::string inText, bool& outHasInfo)
    {
        xml_tools::Document document;
        document.parse<0>(inText.data());
        std::vector<std::string> names;
        const xml_tools::Node* root = document.first_node("rootnode");
        for (const xml_tools::Node* node = root->first_node("playlist"); node; node = node->next_sibling("playlist"))
            names.push_back(node->first_attribute("name")->value());
        outHasInfo = root->first_node("info") != nullptr;
        return names;
    }

    PresetTests::TemporaryFolder mFolder;
    fs::path mOut = fs::path(mFolder.Path()) / "out";
    std::optional<ScopedEnv> mProgramData;
    std::unique_ptr<PresetBrowserController> mBrowser;
};

} // namespace

// The whole playlists folder goes into an archive under a top folder named like the archive file;
// importing it adds the playlists after the existing ones, under "_0" (then "_1") names because
// their folders exist, with their song copies, rows and the playlist file; the unpack and staging
// folders are gone. An archive renamed since its export finds no top folder and imports nothing.
TEST_F(PlaylistArchive, ExportedPlaylistsComeBackUnderFreeNames)
{
    MakePlaylists({{"Live", {"Grand", "Soft"}}, {"Rehearsal", {"Bright"}}});
    const fs::path archive = mOut / "Gig.tbplaylist";
    Playlists().ExportPlaylistArchive(archive.string());

    const std::map<std::string, std::string> entries = ReadZip(archive);
    ASSERT_EQ(entries.count("Gig.tbplaylist/plugin.concert.xml"), 1u);
    EXPECT_EQ(entries.count("Gig.tbplaylist/Live/"), 1u);
    EXPECT_EQ(entries.count("Gig.tbplaylist/Rehearsal/"), 1u);
    EXPECT_FALSE(fs::exists(Folder().parent_path() / "PlaylistExport"));
    EXPECT_TRUE(StagingLeft().empty());

    ASSERT_TRUE(Playlists().ImportPlaylistArchive(archive.string()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "Grand", "Soft", "#Rehearsal", "Bright", "#Live_0", "Grand",
                                                 "Soft", "#Rehearsal_0", "Bright"}));
    ASSERT_TRUE(Playlists().ImportPlaylistArchive(archive.string()));
    EXPECT_EQ(Playlists().GetPlaylistName(4), "Live_1");
    EXPECT_FALSE(fs::exists(Folder() / "tmp"));
    EXPECT_TRUE(StagingLeft().empty());

    // The imported songs are the copies in the new folders, hidden from the browser, and the
    // playlist file lists them.
    const int32_t header = Playlists().GetHeaderEntryIndex(2);
    const std::string copy = Playlists().GetEntry(header + 1).mPath;
    EXPECT_EQ(fs::path(copy).lexically_relative(Folder()).begin()->string(), "Live_0");
    EXPECT_TRUE(fs::is_regular_file(copy));
    EXPECT_EQ(Query("SELECT hide_in_browser FROM Preset_Id WHERE file_path = ?", {copy}),
              (std::vector<std::string>{"1"}));
    std::vector<SPlaylistInfo> saved;
    ASSERT_TRUE(Playlists().ParseFromFile(saved, ""));
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved[2].mName, "Live_0");
    EXPECT_EQ(saved[2].mPresets.size(), 2u);

    const fs::path renamed = mOut / "Renamed.tbplaylist";
    fs::copy_file(archive, renamed);
    EXPECT_FALSE(Playlists().ImportPlaylistArchive(renamed.string()));
    EXPECT_FALSE(Playlists().ImportPlaylistArchive((mOut / "missing.tbplaylist").string()));
    EXPECT_EQ(Playlists().GetPlaylists().size(), 6u);
}

// An archive whose playlist lists a song that cannot be read (its file damaged, or not in the
// archive) is refused whole, with the reason naming the playlist and the song: no playlist of it
// comes in, not even the one whose songs all read, and the staging folder goes.
TEST_F(PlaylistArchive, ASongThatCannotBeReadRefusesTheImportAndIsNamed)
{
    MakePlaylists({{"Live", {"Grand", "Soft"}}, {"Rehearsal", {"Bright"}}});
    const fs::path exported = mOut / "Gig.tbplaylist";
    ASSERT_TRUE(Playlists().ExportPlaylistArchive(exported.string()));
    const std::map<std::string, std::string> entries = ReadZip(exported);
    const std::vector<std::string> before = Names();

    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{{"damaged", "not a preset"},
                                                                               {"missing", std::nullopt}};
    for (const auto& [label, replacement] : cases)
    {
        SCOPED_TRACE(label);
        std::vector<std::pair<std::string, std::string>> written;
        bool changed = false;
        for (const auto& [name, content] : entries)
        {
            const bool soft = name.size() > 5 && name.compare(name.size() - 5, 5, "/Soft") == 0 &&
                              name.find("/Live/") != std::string::npos;
            changed = changed || soft;
            if (!soft)
                written.emplace_back(name, content);
            else if (replacement)
                written.emplace_back(name, *replacement);
        }
        ASSERT_TRUE(changed);
        const fs::path archive = mOut / label / "Gig.tbplaylist";
        fs::create_directories(archive.parent_path());
        WriteZip(archive, written);

        std::string problem;
        EXPECT_FALSE(Playlists().ImportPlaylistArchive(archive.string(), &problem));
        EXPECT_NE(problem.find("The song Soft ("), std::string::npos) << problem;
        EXPECT_NE(problem.find("of the playlist Live could not be read: nothing was imported"), std::string::npos)
            << problem;
        EXPECT_EQ(Names(), before);
        EXPECT_FALSE(fs::exists(Folder() / "Live_0"));
        EXPECT_FALSE(fs::exists(Folder() / "Rehearsal_0"));
        EXPECT_TRUE(StagingLeft().empty());
    }
}

// Exporting chosen playlists keeps only their elements in the archive's playlist file (the "info"
// element stays) and only their folders.
TEST_F(PlaylistArchive, ExportOfChosenPlaylistsCarriesOnlyThem)
{
    MakePlaylists({{"A", {"One"}}, {"B", {"Two"}}, {"C", {"Three"}}});
    const fs::path archive = mOut / "Two.tbplaylist";
    Playlists().ExportPlaylists(archive.string(), {"A", "C"});

    const std::map<std::string, std::string> entries = ReadZip(archive);
    ASSERT_EQ(entries.count("Two.tbplaylist/plugin.concert.xml"), 1u);
    bool hasInfo = false;
    EXPECT_EQ(PlaylistNamesInFile(entries.at("Two.tbplaylist/plugin.concert.xml"), hasInfo),
              (std::vector<std::string>{"A", "C"}));
    EXPECT_TRUE(hasInfo);
    EXPECT_EQ(entries.count("Two.tbplaylist/A/"), 1u);
    EXPECT_EQ(entries.count("Two.tbplaylist/C/"), 1u);
    for (const auto& [name, content] : entries)
        EXPECT_NE(name.rfind("Two.tbplaylist/B/", 0), 0u) << name;
}

// An archive made elsewhere cannot write outside its staging folder: entries climbing out with "..",
// absolute entries and entries through a link are refused; a playlist name or a song path that
// would leave the playlists folder is refused too, and the import fails whole. A link left where an
// earlier version unpacked (a playlist folder "tmp") is neither used nor removed. The staging folder
// is a new one of ours; when the folder it would be made in is a link, nothing is unpacked.
TEST_F(PlaylistArchive, ArchiveFromElsewhereWritesNothingOutside)
{
    MakePlaylists({{"Kept", {"Grand"}}});
    const fs::path outside = fs::path(mFolder.Path()) / "outside";
    fs::create_directories(outside);
    const fs::path planted = Folder() / "tmp" / "Evil.tbplaylist";
    fs::create_directories(planted);
    fs::create_directory_symlink(outside, planted / "link");

    const std::string playlistFile = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode><playlist index="0" name="../../../outside/Escaped"><preset name="x" path="x" index="0"/></playlist>
<playlist index="1" name="Good"><preset name="y" path="../../../../outside/y" index="0"/></playlist><info current_index="-1"/></rootnode>)";
    const fs::path archive = mOut / "Evil.tbplaylist";
    WriteZip(archive, {{"Evil.tbplaylist/", ""},
                       {"Evil.tbplaylist/plugin.concert.xml", playlistFile},
                       {"Evil.tbplaylist/../../../../outside/climbed.txt", "x"},
                       {(outside / "absolute.txt").string(), "x"},
                       {"Evil.tbplaylist/link/through-link.txt", "x"},
                       {"Evil.tbplaylist/Good/", ""}});

    EXPECT_FALSE(Playlists().ImportPlaylistArchive(archive.string()));
    EXPECT_TRUE(PresetTests::FilesBelow(outside.string()).empty());
    EXPECT_FALSE(fs::exists(fs::path(mFolder.Path()) / "climbed.txt"));
    EXPECT_FALSE(fs::exists(Folder().parent_path() / "Escaped"));
    EXPECT_FALSE(fs::exists(Folder() / "Good"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Kept", "Grand"}));
    EXPECT_TRUE(fs::is_symlink(planted / "link"));
    EXPECT_TRUE(StagingLeft().empty());

    // The module's temporaries folder replaced by a link to a folder outside: a good archive is not
    // unpacked there, and no export is staged there.
    const fs::path good = mOut / "Good.tbplaylist";
    ASSERT_TRUE(Playlists().ExportPlaylistArchive(good.string()));
    const fs::path temporaries = fs::path(mFolder.Path()) / "Norvane" / "Brisquel 2" / "tmp";
    fs::remove_all(temporaries);
    fs::create_directory_symlink(outside, temporaries);
    EXPECT_FALSE(Playlists().ImportPlaylistArchive(good.string()));
    EXPECT_FALSE(Playlists().ExportPlaylistArchive((mOut / "Again.tbplaylist").string()));
    EXPECT_TRUE(PresetTests::FilesBelow(outside.string()).empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Kept", "Grand"}));
}

// Entries written deflated (as other zip tools write them) are read as well as stored ones.
TEST_F(PlaylistArchive, DeflatedArchiveImports)
{
    MakePlaylists({{"Set", {"Grand"}}});
    const fs::path stored = mOut / "Set.tbplaylist";
    Playlists().ExportPlaylistArchive(stored.string());
    const std::map<std::string, std::string> entries = ReadZip(stored);

    const fs::path deflatedFolder = mOut / "deflated";
    fs::create_directories(deflatedFolder);
    const fs::path deflated = deflatedFolder / "Set.tbplaylist";
    {
        juce::ZipFile::Builder builder;
        for (const auto& [name, content] : entries)
            if (name.back() != '/')
                builder.addEntry(new juce::MemoryInputStream(content.data(), content.size(), true), 9,
                                 juce::String(name), juce::Time::getCurrentTime());
        juce::FileOutputStream out(juce::File(deflated.string()));
        ASSERT_TRUE(builder.writeToStream(out, nullptr));
    }
    bool deflatedEntry = false;
    {
        std::ifstream stream(deflated, std::ios::binary);
        Norvane::zip::ZipFile zip;
        zip.Read(stream);
        for (const auto& entry : zip.GetEntries())
            deflatedEntry = deflatedEntry || entry.mCompressionMethod == 8;
    }
    ASSERT_TRUE(deflatedEntry);
    ASSERT_TRUE(Playlists().ImportPlaylistArchive(deflated.string()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Set", "Grand", "#Set_0", "Grand"}));
}

// Playlists carried by a preset archive take the lowest free numbers; an imported preset whose
// name, bank and state are taken gets the first free "_n" name and its songs follow it. Without
// free numbers both lists are emptied.
TEST_F(PlaylistArchive, CarriedPlaylistsTakeFreeNumbersAndClashingPresetsNewNames)
{
    MakePlaylists({{"A", {}}, {"B", {}}});
    AddLibraryPreset("Bank", "Pad");
    AddLibraryPreset("Bank", "Organ");
    AddLibraryPreset("Bank", "Organ_1");

    std::vector<PresetData> presets{MakePreset("Bank", "Pad"), MakePreset("Bank", "Organ"), MakePreset("Bank", "New")};
    const std::string product = "Brisquel 2";
    std::vector<SPlaylistInfo> carried = {{5, "Five", {{0, product + "\\User\\Bank\\Pad", "Pad"}, {1, product + "/User/Bank/Organ", "Organ"}}},
                          {9, "Nine", {{0, product + "\\User\\Bank\\New", "New"}}}};
    ASSERT_TRUE(Playlists().ImportPlaylists(presets, carried));
    EXPECT_EQ(carried[0].mIndex, 2);
    EXPECT_EQ(carried[1].mIndex, 3);
    EXPECT_EQ(presets[0].mId.mName, "Pad_1");
    EXPECT_EQ(presets[1].mId.mName, "Organ_2");
    EXPECT_EQ(presets[2].mId.mName, "New");
    EXPECT_EQ(carried[0].mPresets[0].mPath, product + "/User/Bank/Pad_1");
    EXPECT_EQ(carried[0].mPresets[1].mPath, product + "/User/Bank/Organ_2");
    EXPECT_EQ(carried[1].mPresets[0].mPath, product + "\\User\\Bank\\New");

    // 128 playlists leave no number.
    {
        Transaction transaction(Playlists().GetDatabase());
        for (int32_t i = 2; i < 128; ++i)
        {
            Query("INSERT INTO Playlists (name, idx, instrument_id) VALUES (?, ?, 28)", {"P" + std::to_string(i), i});
            Query("INSERT INTO Preset_Playlists (preset_key, playlist_key, idx) SELECT -1, key_id, 0 FROM Playlists "
                  "WHERE idx = ?",
                  {i});
        }
        transaction.Commit();
    }
    ASSERT_EQ(Playlists().QueryPlaylists().size(), 128u);
    PresetTests::LogLines log("gui debug\n");
    carried = {{0, "One", {}}};
    EXPECT_FALSE(Playlists().ImportPlaylists(presets, carried));
    EXPECT_TRUE(presets.empty());
    EXPECT_TRUE(carried.empty());
    EXPECT_EQ(log.Messages("error"), (std::vector<std::string>{"[Import Playlist] Not enough space to import playlist"}));
}

// An import is all or nothing: a playlist with a song of another instrument, a playlist whose name
// is refused, or a playlist without its folder fails the whole import, and nothing of the archive
// stays: no playlist, folder, song row or staging folder. The user hears of the failure (false).
TEST_F(PlaylistArchive, AFailedImportLeavesNothing)
{
    MakePlaylists({{"First", {"Grand"}}, {"Second", {"Soft", "Bright"}}});
    const std::vector<std::string> names{"#First", "Grand", "#Second", "Soft", "Bright"};
    ASSERT_EQ(Names(), names);
    const std::string song = PresetTests::ReadBytes(Playlists().GetEntry(1).mPath);
    const std::string file = R"(<?xml version="1.0" encoding="utf-8"?>
<rootnode><playlist index="0" name="Fine"><preset name="Grand" path="0000000010/Grand" index="0"/></playlist>
<playlist index="1" name="NAME"><preset name="Grand" path="0000000010/Grand" index="0"/></playlist><info current_index="-1"/></rootnode>)";
    auto crafted = [&](const std::string& inName, bool inFolder) {
        const fs::path archive = mOut / (inName + ".tbplaylist");
        const std::string top = inName + ".tbplaylist/";
        std::vector<std::pair<std::string, std::string>> entries{
            {top, ""},
            {top + "plugin.concert.xml", std::regex_replace(file, std::regex("NAME"), inName)},
            {top + "Fine/0000000010/Grand", song}};
        if (inFolder)
            entries.push_back({top + inName + "/0000000010/Grand", song});
        WriteZip(archive, entries);
        return archive;
    };

    PresetData foreign = MakePreset("Bank", "Bright", 27);
    foreign.mId.mPlaylistPreset = 1;
    ASSERT_TRUE(PresetData::WritePresetFile(Playlists().GetEntry(4).mPath, foreign));
    const fs::path mixed = mOut / "Part.tbplaylist";
    ASSERT_TRUE(Playlists().ExportPlaylistArchive(mixed.string()));

    const std::vector<std::string> folders = PresetTests::FilesBelow(Folder().string());
    const std::vector<std::string> rows = Query("SELECT file_path FROM Preset_Id ORDER BY file_path");
    const std::string playlistFile = PresetTests::ReadBytes((Folder() / "plugin.concert.xml").string());
    for (const fs::path& archive : {mixed, crafted("CON", true), crafted("Missing", false)})
    {
        SCOPED_TRACE(archive.filename().string());
        EXPECT_FALSE(Playlists().ImportPlaylistArchive(archive.string()));
        EXPECT_EQ(Names(), names);
        EXPECT_EQ(PresetTests::FilesBelow(Folder().string()), folders);
        EXPECT_EQ(Query("SELECT file_path FROM Preset_Id ORDER BY file_path"), rows);
        EXPECT_EQ(PresetTests::ReadBytes((Folder() / "plugin.concert.xml").string()), playlistFile);
        EXPECT_TRUE(StagingLeft().empty());
    }
    // The same archive with a name that is allowed comes in whole.
    EXPECT_TRUE(Playlists().ImportPlaylistArchive(crafted("Allowed", true).string()));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#First", "Grand", "#Second", "Soft", "Bright", "#Fine", "Grand",
                                                 "#Allowed", "Grand"}));
}

// What an import cut short leaves (folders moved in, rows of their songs, but the playlist file
// never written) goes at the next start: song copies that no playlist's slot names, with their rows,
// and the folders they leave empty. Copies younger than an hour may be another instance's work and
// stay; so does every song a playlist holds.
TEST_F(PlaylistArchive, TheNextStartRemovesWhatAnImportCutShortLeft)
{
    MakePlaylists({{"Live", {"Grand"}}});
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    const fs::path orphan = Folder() / "Live_0" / "0000000010";
    const fs::path young = Folder() / "Live_1" / "0000000010";
    for (const fs::path& copy : {orphan, young})
    {
        PresetData preset = MakePreset("Bank", "Grand");
        ASSERT_TRUE(PresetData::WritePresetFile((copy / "Grand").string(), preset));
        mBrowser->AddOrUpdatePreset(preset.mId, NormalizePresetPath((copy / "Grand").string()), 0, true);
    }
    const fs::path stray = Folder() / "Live" / "00000000ff";
    fs::create_directories(stray);
    for (const fs::path& folder : {orphan, stray, Folder() / "Live" / "0000000010"})
        fs::last_write_time(folder, old);
    const std::string song = Playlists().GetEntry(1).mPath;

    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    Playlists().Init();
    EXPECT_EQ(Names(), (std::vector<std::string>{"#Live", "Grand"}));
    EXPECT_TRUE(fs::is_regular_file(song));
    EXPECT_FALSE(fs::exists(orphan.parent_path()));
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::is_regular_file(young / "Grand"));
    EXPECT_TRUE(Query("SELECT key_id FROM Preset_Id WHERE file_path = ?",
                      {NormalizePresetPath((orphan / "Grand").string())})
                    .empty());
}

// A playlist file may name a playlist by a name that is no file name here (a file from elsewhere,
// a concert's): a rename of it is refused and its songs stay, across the next start.
TEST_F(PlaylistArchive, APlaylistLoadedUnderANameThatIsNoFileNameKeepsItsSongsWhenRenamed)
{
    MakePlaylists({{"Live", {"Grand"}}});
    // The same playlist as a file from elsewhere names it, its folder of that name, written while no
    // instance runs.
    const fs::path folder = Folder();
    mBrowser.reset();
    const fs::path file = folder / "plugin.concert.xml";
    std::string text = PresetTests::ReadBytes(file.string());
    for (const std::string& from : {std::string("\"Live\""), std::string("Live/")})
    {
        const std::string to = from == "Live/" ? "Set./" : "\"Set.\"";
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    ASSERT_NE(text.find("\"Set.\""), std::string::npos) << text;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::rename(folder / "Live", folder / "Set.");
    // Old enough for the start's sweep of copies that no slot names.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(3);
    for (const auto& entry : fs::recursive_directory_iterator(folder / "Set."))
        fs::last_write_time(entry.path(), old);
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    Playlists().Init();
    ASSERT_EQ(Names(), (std::vector<std::string>{"#Set.", "Grand"}));

    Playlists().CreateOrRenamePlaylist("Set", Playlists().GetPlaylistNumber(0), false, false);
    // The next start.
    mBrowser.reset();
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        fs::last_write_time(entry.path(), old);
    mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
    Playlists().Init();
    const std::vector<std::string> names = Names();
    // Refused: its songs stay where they are, under its name.
    EXPECT_EQ(names, (std::vector<std::string>{"#Set.", "Grand"}));
    ASSERT_EQ(Playlists().GetEntries().size(), 2u);
    EXPECT_TRUE(fs::is_regular_file(Playlists().GetEntry(1).mPath)) << Playlists().GetEntry(1).mPath;
}

// Moving a playlist renumbers it and those between, down or up; the list and the file follow.
TEST_F(PlaylistArchive, MovedPlaylistShiftsThoseBetween)
{
    struct Case
    {
        std::string mName;
        int32_t mFrom;
        int32_t mTo;
        std::vector<std::string> mOrder;
    };
    const std::vector<Case> cases = {
        {"W", 0, 3, {"X", "Y", "Z", "W"}},
        {"Z", 2, 1, {"X", "Z", "Y", "W"}},
        {"Y", 2, 2, {"X", "Z", "Y", "W"}},
    };
    MakePlaylists({{"W", {}}, {"X", {}}, {"Y", {}}, {"Z", {}}});
    for (const Case& c : cases)
    {
        Playlists().MovePlaylist(c.mName, c.mFrom, c.mTo);
        std::vector<std::string> order;
        for (const PlaylistRow& row : Playlists().GetPlaylists())
            order.push_back(row.mName);
        EXPECT_EQ(order, c.mOrder) << c.mName;
        std::vector<SPlaylistInfo> saved;
        ASSERT_TRUE(Playlists().ParseFromFile(saved, ""));
        ASSERT_EQ(saved.size(), 4u);
        EXPECT_EQ(saved[c.mTo].mName, c.mName);
    }
}

// A playlist file that lists more songs than a playlist's 128 slots is read up to that limit (the
// rest could never be placed, and reading them would hold up the start); the playlists after it
// are read as usual.
TEST_F(PlaylistArchive, APlaylistFileIsReadUpToTheSlotsItCanFill)
{
    std::string text = R"(<?xml version="1.0" encoding="utf-8"?><rootnode><playlist index="0" name="Big">)";
    for (int song = 0; song < 5000; ++song)
        text += "<preset name=\"s\" path=\"x/s" + std::to_string(song) + "\" index=\"" + std::to_string(song) + "\"/>";
    text += R"(</playlist><playlist index="1" name="After"><preset name="t" path="x/t" index="0"/></playlist></rootnode>)";
    PresetTests::WriteBytes((mOut / "big.xml").string(), text);
    std::vector<SPlaylistInfo> read;
    ASSERT_TRUE(Playlists().ParseFromFile(read, (mOut / "big.xml").string()));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].mPresets.size(), 128u);
    EXPECT_EQ(read[0].mPresets.back().mPath, "x/s127");
    EXPECT_EQ(read[1].mPresets.size(), 1u);
}

namespace {

// Sets a stored entry's recorded method and sizes in both its local header and its directory
// record, as a deflated entry that inflates to inSize would have them.
void RecordAsDeflated(std::string& ioBytes, const std::string& inName, uint32_t inSize)
{
    const auto put16 = [&](size_t inAt, uint16_t inValue) {
        ioBytes[inAt] = static_cast<char>(inValue & 0xff);
        ioBytes[inAt + 1] = static_cast<char>(inValue >> 8);
    };
    const auto put32 = [&](size_t inAt, uint32_t inValue) {
        for (int i = 0; i < 4; ++i)
            ioBytes[inAt + i] = static_cast<char>((inValue >> (8 * i)) & 0xff);
    };
    const std::string local("PK\x03\x04", 4);
    const std::string central("PK\x01\x02", 4);
    for (size_t at = ioBytes.find(local); at != std::string::npos; at = ioBytes.find(local, at + 1))
        if (ioBytes.compare(at + 30, inName.size(), inName) == 0)
        {
            put16(at + 8, 8);
            put32(at + 22, inSize);
        }
    for (size_t at = ioBytes.find(central); at != std::string::npos; at = ioBytes.find(central, at + 1))
        if (ioBytes.compare(at + 46, inName.size(), inName) == 0)
        {
            put16(at + 10, 8);
            put32(at + 24, inSize);
        }
}

} // namespace

// Hostile files in the user folder: a named pipe or an oversized file where an XML file is read,
// and archives whose entries would inflate beyond the bounds. Each is refused at once with a
// message that names it; an archive refused writes nothing.
TEST(HostileUserFiles, AreRefusedPromptlyWithTheirName)
{
    PresetTests::TemporaryFolder folder;
    const fs::path root(folder.Path());

    const fs::path pipe = root / "plugin.concert.xml";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const fs::path large = root / "preferences.xml";
    {
        std::ofstream(large) << "<rootnode/>";
        fs::resize_file(large, Norvane::kMaxXmlFileBytes + 1); // sparse: nothing is written
    }
    // Should a reader wait for the pipe's writer, one comes after ten seconds and the test fails
    // instead of hanging.
    std::promise<void> read;
    std::thread writer([&pipe, done = read.get_future()] {
        if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return;
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    for (const fs::path& file : {pipe, large})
    {
        const auto started = std::chrono::steady_clock::now();
        xml_tools::Document document;
        std::string buffer;
        try
        {
            xml_tools::LoadFile(file.string(), &document, buffer);
            ADD_FAILURE() << file << " was read";
        }
        catch (const std::exception& error)
        {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << file;
    }
    // A local preset: refused (logged with its name) the same way.
    const fs::path preset = root / "Big Preset";
    {
        std::ofstream(preset) << "22 serialization::archive 10";
        fs::resize_file(preset, Norvane::kMaxPresetFileBytes + 1);
    }
    for (const fs::path& file : {pipe, preset})
    {
        const auto started = std::chrono::steady_clock::now();
        PresetData loaded;
        EXPECT_FALSE(PresetData::ReadPresetFile(file.string(), loaded, false, false)) << file;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << file;
    }
    read.set_value();
    writer.join();

    struct Bomb
    {
        const char* mWhat;
        std::vector<uint32_t> mInflated; // recorded sizes of the entries after a small first one
        const char* mMessage;
    };
    const uint32_t mebibyte = 1024 * 1024;
    const std::vector<Bomb> bombs = {
        {"one entry of a gibibyte", {1024 * mebibyte}, "inflates to 1073741824 bytes"},
        {"one entry of a hundred times its size", {40 * mebibyte}, "times its size"},
        {"five entries of 60 MiB", {60 * mebibyte, 60 * mebibyte, 60 * mebibyte, 60 * mebibyte, 60 * mebibyte},
         "inflates to more than"},
    };
    for (const Bomb& bomb : bombs)
    {
        Norvane::zip::ZipFile zip;
        std::istringstream first("<rootnode/>");
        ASSERT_TRUE(zip.AddFile("Set.tbplaylist/plugin.concert.xml", first));
        // The entries of the last case hold a sixtieth of their recorded size: within the ratio.
        for (size_t i = 0; i < bomb.mInflated.size(); ++i)
        {
            const size_t stored = bomb.mInflated[i] >= 60 * mebibyte ? mebibyte : 1024;
            std::istringstream bytes(std::string(stored, 'x'));
            ASSERT_TRUE(zip.AddFile("Set.tbplaylist/big" + std::to_string(i), bytes));
        }
        std::ostringstream written;
        zip.Write(written);
        std::string archive = written.str();
        for (size_t i = 0; i < bomb.mInflated.size(); ++i)
            RecordAsDeflated(archive, "Set.tbplaylist/big" + std::to_string(i), bomb.mInflated[i]);
        const fs::path file = root / (std::string(bomb.mWhat) + ".tbplaylist");
        std::ofstream(file, std::ios::binary) << archive;

        const fs::path target = root / "unpacked";
        try
        {
            UnpackArchive(file.string(), target);
            ADD_FAILURE() << bomb.mWhat << " was unpacked";
        }
        catch (const std::exception& error)
        {
            const std::string message = error.what();
            EXPECT_NE(message.find(bomb.mMessage), std::string::npos) << bomb.mWhat << ": " << message;
            EXPECT_NE(message.find(file.string()), std::string::npos) << bomb.mWhat << ": " << message;
        }
        EXPECT_FALSE(fs::exists(target / "Set.tbplaylist" / "plugin.concert.xml")) << bomb.mWhat;
        fs::remove_all(target);
    }
}
