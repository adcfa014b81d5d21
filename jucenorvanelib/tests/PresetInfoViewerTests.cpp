// The browser's info panel built from the product's GUI file over a real preset database: the
// loaded preset's fields, the merged fields of a multiple selection, saving an edit (renamed and
// moved as the model does, refused when it would replace another preset) and deleting only after
// the question was answered.
#include "BrowserTestSupport.h"
#include "BrowserViewRecorders.h"
#include "FactoryTestSupport.h"
#include "GoldenSupport.h"
#include "MessagePopupTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "PeerEvents.h"
#include "ScopedEnv.h"
#include "UITestSupport.h"

#include "Preset/PresetData.h"
#include "Preset/PresetFile.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetInfoViewer.h"
#include "PresetBrowser/ResultList.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "Resources.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;
using PresetManagerTests::TestManager;
using PresetTests::TemporaryFolder;

namespace {

const std::string kProduct = "Brisquel 2";

// The browser panel as the info panel sees it: the controller's view with the result list below it.
struct TestPanel : DUI::SmartComponent, PresetTests::RecordingBrowserView
{
    TestPanel() : DUI::SmartComponent("Test Browser Panel")
    {
        mList = std::make_unique<ResultList>(PresetInfoViewer::kResultListName, PresetTests::PlainListAttributes(),
                                             nullptr);
        addAndMakeVisible(mList.get());
        RegisterChild(mList.get());
    }
    ~TestPanel() override { UnregisterChild(PresetInfoViewer::kResultListName); }
    std::unique_ptr<ResultList> mList;
};

// The root of the test GUI: the product's styles, the message popup and the info panel's own file.
const char* const kRootGui = R"(<rootnode><constants>
    <color name="EDITOR_GOLD" value="ffc8a45a" /><color name="EDITOR_TEXT" value="ffe8dcc0" />
    <color name="EDITOR_DIM_TEXT" value="ffa49c8c" /><color name="EDITOR_WELL" value="ff141417" />
  </constants>
  <predefined-styles><predef-xml-file filename="gui_xml/gui-styles.xml" /></predefined-styles>
  <components x="0" y="0" w="1600" h="1040">
  <message-popup title="MessagePopup" x="500" y="400" w="600" h="200" hide="1">
    <button title="MessagePopup Title" x="10" y="10" w="580" h="30" />
    <label title="MessagePopup Message" x="10" y="50" w="580" h="80" />
    <button title="MessagePopup Buttons 2" x="380" y="150" w="90" h="30" />
    <button title="MessagePopup Buttons 1" x="490" y="150" w="90" h="30" />
  </message-popup>
  <smartcomponent title="Info Host" x="1056" y="16" w="520" h="880">
    <xmlfile_component title="Info" filename="gui_xml/gui-browser-info.xml" />
  </smartcomponent>
</components></rootnode>)";

// A user folder with three user presets saved through the preset manager ("Alpha" and "Beta" in
// "My Bank", "Gamma" in "Other Bank"), the browser's results over them, "Alpha" loaded, and the
// GUI above built over it.
class InfoViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(mPresets);
        mManager.SetPresetsFolder(GetPresetsFolder());
        mBrowser = new PresetBrowserController(mPresets + "/db.db3", &mManager, {kProduct}, true, false, false);
        mManager.SetPresetBrowserController(mBrowser);
        mManager.mWrapper->Add(1, "Gain");
        Save("Beta", "My Bank", "Pad", "dark");
        Save("Gamma", "Other Bank", "Keys", "");
        Save("Alpha", "My Bank", "Keys", "soft");
        mBrowser->SetPresetBrowser(&mPanel);
        mBrowser->RefreshResults();

        const fs::path gui = fs::path(mFolder.Path()) / "gui";
        fs::create_directories(gui / "gui_xml");
        const fs::path resources = uitest::RepositoryFolder() / "product" / "resources";
        for (const char* file : {"gui-styles.xml", "gui-browser-info.xml"})
            fs::copy_file(resources / "gui_xml" / file, gui / "gui_xml" / file);
        fs::copy(resources / "fonts", gui / "fonts", fs::copy_options::recursive);
        std::ofstream(gui / "root.xml") << kRootGui;
        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setBounds(0, 0, 1600, 1040);
        mBuilder = std::make_unique<factorytest::TestBuilder>(mRoot.get(), 0, &mManager);
        ASSERT_TRUE(mBuilder->BuildUI((gui / "root.xml").string(), "", true)) << mBuilder->GetLastError();
        mViewer = dynamic_cast<PresetInfoViewer*>(mBuilder->FindComponent("Preset Info Viewer"));
        mMessage = dynamic_cast<MessagePopup*>(mBuilder->FindComponent("MessagePopup"));
        ASSERT_NE(mViewer, nullptr);
        ASSERT_NE(mMessage, nullptr);
    }
    void TearDown() override
    {
        if (mSavedPlaylistFile)
            PlaylistController::sPlaylistConfFile = *mSavedPlaylistFile;
        mRoot.reset();
        mBuilder.reset();
        mBrowser->ClearViews();
        mManager.SetPresetBrowserController(nullptr);
    }

    void Save(const std::string& inName, const std::string& inBank, const std::string& inType,
              const std::string& inComment)
    {
        PresetData preset;
        preset.mId = PresetManagerTests::Id(inName, 28, 0, inBank);
        preset.mId.mType = inType;
        preset.mId.mSoundDesigner = "Ann";
        preset.mId.mComment = inComment;
        mManager.SetCurrent(preset);
        ASSERT_TRUE(mManager.SaveCurrentPresetAs(preset, 0, nullptr));
        mCurrent[inName] = preset;
    }
    std::string PathOf(const std::string& inName, const std::string& inBank) const
    {
        return NormalizePresetPath(mPresets + "/" + kProduct + "/User/" + inBank + "/" + inName);
    }
    int32_t RowOf(const std::string& inName) const
    {
        const auto& rows = mBrowser->GetModel().mRows;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].mId.mName == inName)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Loads one preset (one row selected) or selects several rows, then refreshes the panel.
    void Show(const std::vector<std::string>& inNames)
    {
        std::vector<int32_t> rows;
        for (const std::string& name : inNames)
            rows.push_back(RowOf(name));
        if (inNames.size() == 1)
        {
            mManager.SetCurrent(mCurrent.at(inNames.front()));
            mBrowser->GetModel().SetCurrentPreset(mCurrent.at(inNames.front()).mId,
                                                  PathOf(inNames.front(), mCurrent.at(inNames.front()).mId.mPackName), -1);
        }
        mPanel.mList->SetSelection(rows, false);
        mViewer->UpdateFromSelection();
        mViewer->UpdateButtons();
    }
    // A copy of Alpha placed as the only song of the playlist "Set" and made current (without
    // loading it again), shown in the panel; answers the copy's path.
    std::string MakeAlphaTheCurrentSong()
    {
        PlaylistController& playlists = mBrowser->GetPlaylistController();
        // The product's user folder, where a song change keeps its record until it is done.
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/Brisquel 2.so");
        playlists.mPlaylistsFolder = mFolder.Path() + "/User/Playlist";
        // The playlist file beside the playlists, read (here: made) at start-up as in the product.
        fs::create_directories(playlists.mPlaylistsFolder);
        mSavedPlaylistFile = PlaylistController::sPlaylistConfFile;
        PlaylistController::sPlaylistConfFile = playlists.mPlaylistsFolder + "/plugin.concert.xml";
        playlists.Init();
        playlists.CreateOrRenamePlaylist("Set", 0, true, false);
        PresetData song = mCurrent.at("Alpha");
        song.mId.mPlaylistPreset = 1;
        const std::string copy = (fs::path(playlists.GetPlaylistsFolder()) / "Set" / "0123456789" / "Alpha").string();
        fs::create_directories(fs::path(copy).parent_path());
        EXPECT_TRUE(PresetData::WritePresetFile(copy, song));
        playlists.PlacePresets({copy}, 0, 0, true);
        EXPECT_EQ(playlists.GetEntry(1).mPath, NormalizePresetPath(copy));
        playlists.mCurrentIndex = 1;
        mManager.SetCurrent(song);
        mViewer->UpdateFromSelection();
        return copy;
    }
    std::string Shown() const { return popuptest::Shown(*mMessage); }
    void Answer(int inButton) { popuptest::Answer(*mMessage, inButton); }
    std::vector<std::string> PresetNames()
    {
        std::vector<std::string> names;
        mBrowser->GetDatabase().execute("SELECT name FROM Preset_Id ORDER BY name", {}, &AppendRowTexts, &names);
        return names;
    }

    PresetTests::GuiUserFolder mFolder;
    const std::string mPresets = mFolder.Path() + "/Norvane/Presets";
    TestManager mManager;
    PresetBrowserController* mBrowser = nullptr; // owned by the manager
    TestPanel mPanel;
    std::map<std::string, PresetData> mCurrent;
    std::unique_ptr<DUI::SmartComponent> mRoot;
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    PresetInfoViewer* mViewer = nullptr;
    MessagePopup* mMessage = nullptr;
    std::optional<std::string> mSavedPlaylistFile;
};

} // namespace

TEST_F(InfoViewerTest, OnePresetShowsItsFieldsAndSeveralShowWhatTheyShare)
{
    Show({"Alpha"});
    EXPECT_EQ(mViewer->GetNameEditor()->GetText(), "Alpha");
    EXPECT_EQ(mViewer->GetSoundDesignerEditor()->GetText(), "Ann");
    EXPECT_EQ(mViewer->GetCommentsEditor()->GetText(), "soft");
    EXPECT_EQ(mViewer->GetPackSelector()->GetTextBox()->GetText(), "My Bank");
    EXPECT_EQ(mViewer->GetTypeSelector()->GetTextBox()->GetText(), "Keys");
    EXPECT_EQ(mViewer->GetModel().mInfo.mKeys.size(), 1u);
    EXPECT_TRUE(mViewer->IsEditMode());
    EXPECT_TRUE(mViewer->GetNameEditor()->isEnabled());
    EXPECT_TRUE(mViewer->GetSaveButton()->isVisible());

    // Alpha and Beta share the bank and the designer; type and comment differ.
    Show({"Alpha", "Beta"});
    const SelectedPresetInfo& info = mViewer->GetModel().mInfo;
    EXPECT_EQ(info.mKeys.size(), 2u);
    EXPECT_EQ(mViewer->GetNameEditor()->GetText(), "");
    EXPECT_FALSE(mViewer->GetNameEditor()->isEnabled());
    EXPECT_EQ(mViewer->GetSoundDesignerEditor()->GetText(), "Ann");
    EXPECT_EQ(mViewer->GetPackSelector()->GetTextBox()->GetText(), "My Bank");
    EXPECT_EQ(mViewer->GetTypeSelector()->GetTextBox()->GetText(), "");
    EXPECT_TRUE(info.IsMixed(SelectedPresetInfo::kTypeKey));
    EXPECT_EQ(mViewer->GetCommentsEditor()->GetText(), "");
    EXPECT_EQ(mViewer->GetCommentsEditor()->GetEditor().getTextToShowWhenEmpty().toStdString(),
              PresetInfoViewer::kMultipleSelection);

    // Saving with the mixed fields left empty keeps each preset's own comment and type.
    ASSERT_TRUE(mViewer->SaveInfo());
    PresetData beta;
    ASSERT_TRUE(PresetData::ReadPresetFile(PathOf("Beta", "My Bank"), beta, true, false));
    EXPECT_EQ(beta.mId.mComment, "dark");
    EXPECT_EQ(beta.mId.mType, "Pad");
    PresetData alpha;
    ASSERT_TRUE(PresetData::ReadPresetFile(PathOf("Alpha", "My Bank"), alpha, true, false));
    EXPECT_EQ(alpha.mId.mComment, "soft");
}

// A selection across two banks, its bank left as shown (mixed, empty), saves what the user changed
// and keeps each preset in its bank.
TEST_F(InfoViewerTest, ASelectionAcrossBanksSavesItsSharedFieldsAndKeepsTheBanks)
{
    Show({"Alpha", "Gamma"});
    ASSERT_EQ(mViewer->GetPackSelector()->GetTextBox()->GetText(), "");
    mViewer->GetSoundDesignerEditor()->SetText("Bob");
    ASSERT_TRUE(mViewer->SaveInfo()) << Shown();
    for (const auto& [name, bank] : {std::pair<std::string, std::string>{"Alpha", "My Bank"}, {"Gamma", "Other Bank"}})
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(PathOf(name, bank), preset, true, false)) << name;
        EXPECT_EQ(preset.mId.mSoundDesigner, "Bob") << name;
        EXPECT_EQ(preset.mId.mPackName, bank) << name;
    }
}

// Presets selected together of which only some are favourites show the star off: a save of their
// shared fields keeps each one's favourite as it was.
TEST_F(InfoViewerTest, ASelectionOfMixedFavouritesSavesItsFieldsAndKeepsEachFavourite)
{
    std::string alpha;
    ASSERT_EQ(mBrowser->GetDatabase().QueryText("SELECT key_id FROM Preset_Id WHERE name = 'Alpha'", {}, alpha), 0);
    ASSERT_TRUE(mBrowser->SetFavorites({alpha}, true));
    mBrowser->RefreshResults();
    Show({"Alpha", "Beta"});
    mViewer->GetSoundDesignerEditor()->SetText("Bob");
    ASSERT_TRUE(mViewer->SaveInfo()) << Shown();
    for (const auto& [name, favourite] : {std::pair<std::string, std::string>{"Alpha", "1"}, {"Beta", "0"}})
    {
        std::string stored;
        ASSERT_EQ(mBrowser->GetDatabase().QueryText("SELECT favorite FROM Preset_Id WHERE name = ?", {name}, stored), 0);
        EXPECT_EQ(stored, favourite) << name;
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(PathOf(name, "My Bank"), preset, true, false)) << name;
        EXPECT_EQ(preset.mId.mSoundDesigner, "Bob") << name;
    }
}

TEST_F(InfoViewerTest, AnEditIsSavedRenamedAndMovedAndARefusalChangesNothing)
{
    Show({"Alpha"});
    // One trailing mark of a modified preset is dropped from the name.
    mViewer->GetNameEditor()->SetText("Alpha Two*");
    mViewer->GetPackSelector()->SetText("New Bank");
    mViewer->GetCommentsEditor()->SetText("brighter");
    ASSERT_TRUE(mViewer->SaveInfo());
    EXPECT_FALSE(fs::exists(PathOf("Alpha", "My Bank")));
    PresetData moved;
    ASSERT_TRUE(PresetData::ReadPresetFile(PathOf("Alpha Two", "New Bank"), moved, true, false));
    EXPECT_EQ(moved.mId.mComment, "brighter");
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha Two", "Beta", "Gamma"}));
    EXPECT_FALSE(mMessage->isVisible());

    struct Case
    {
        std::string mName, mBank;
        const char* mShown;
    };
    const Case refused[] = {
        {"Beta", "My Bank", "Overwriting | You are trying to update to an existing preset.\nOperation not permitted."},
        {"Beta", "", "Action canceled | This bank name is not allowed."},
        {"CON", "Other Bank", "Action canceled | This preset name is not allowed."},
        // A file the database does not list (another letter case elsewhere) is never replaced.
        {"Stray", "Third Bank",
         "Overwriting (Case-Sensitive) | You are trying to update to an existing preset.\nOperation not permitted."},
    };
    fs::create_directories(fs::path(PathOf("Stray", "Third Bank")).parent_path());
    PresetTests::WriteBytes(PathOf("Stray", "Third Bank"), "not listed");
    Show({"Gamma"});
    for (const Case& c : refused)
    {
        mViewer->GetNameEditor()->SetText(c.mName);
        mViewer->GetPackSelector()->SetText(c.mBank);
        EXPECT_FALSE(mViewer->SaveInfo()) << c.mShown;
        EXPECT_EQ(Shown(), c.mShown);
        EXPECT_TRUE(mMessage->isVisible());
        // The editors show the preset again.
        EXPECT_EQ(mViewer->GetNameEditor()->GetText(), "Gamma");
        Answer(0);
        EXPECT_FALSE(mMessage->isVisible());
    }
    EXPECT_TRUE(fs::exists(PathOf("Gamma", "Other Bank")));
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha Two", "Beta", "Gamma"}));

    // Its own name and bank again is no clash.
    Show({"Gamma"});
    EXPECT_TRUE(mViewer->SaveInfo());
    EXPECT_FALSE(mMessage->isVisible());
}

TEST_F(InfoViewerTest, MovingASelectionWhereOneOfThemExistsMovesNothing)
{
    Save("Beta", "Other Bank", "Keys", "");
    mBrowser->RefreshResults();
    Show({"Alpha"});
    const int32_t alpha = RowOf("Alpha");
    int32_t betaInMyBank = -1;
    const auto& rows = mBrowser->GetModel().mRows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].mId.mName == "Beta" && rows[i].mId.mPackName == "My Bank")
            betaInMyBank = static_cast<int32_t>(i);
    ASSERT_GE(betaInMyBank, 0);
    mPanel.mList->SetSelection({alpha, betaInMyBank}, false);
    mViewer->UpdateFromSelection();
    mViewer->GetPackSelector()->SetText("Other Bank");
    EXPECT_FALSE(mViewer->SaveInfo());
    EXPECT_EQ(Shown(), "Overwriting | You are trying to move a multiple selection, but one of the preset is already "
                       "existing.\nOperation not permitted.");
    EXPECT_TRUE(fs::exists(PathOf("Alpha", "My Bank")));
    EXPECT_TRUE(fs::exists(PathOf("Beta", "My Bank")));
}

// A rename whose row cannot be written (another instance holds the write lock; here a trigger
// refuses it) keeps the file under its name, and the user is told.
TEST_F(InfoViewerTest, ARenameWhoseRowFailsKeepsTheFileAndSaysSo)
{
    Show({"Alpha"});
    ASSERT_EQ(mBrowser->GetDatabase().execute(
                  "CREATE TRIGGER refuse_update BEFORE UPDATE ON Preset_Id BEGIN SELECT RAISE(ABORT, 'no'); END"),
              0);
    mViewer->GetNameEditor()->SetText("Alpha Two");
    EXPECT_FALSE(mViewer->SaveInfo());
    EXPECT_EQ(Shown(), "Save failed | The preset could not be saved: the preset database is busy or the file could "
                       "not be written.\nPlease try again.");
    EXPECT_TRUE(fs::exists(PathOf("Alpha", "My Bank")));
    EXPECT_FALSE(fs::exists(PathOf("Alpha Two", "My Bank")));
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(mViewer->GetNameEditor()->GetText(), "Alpha");
}

// While a playlist song is current the title shows its playlist and song; a new name saved in the
// panel renames the song, and the library preset it came from stays.
TEST_F(InfoViewerTest, ACurrentSongShowsItsLabelAndARenameRenamesTheSong)
{
    PlaylistController& playlists = mBrowser->GetPlaylistController();
    const std::string copy = MakeAlphaTheCurrentSong();
    const auto* title = mBuilder->FindComponent("Preset Playlist Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetText(), "Set: Alpha");

    mViewer->GetNameEditor()->SetText("Alpha Live");
    ASSERT_TRUE(mViewer->SaveInfo());
    EXPECT_EQ(playlists.GetEntry(1).mName, "Alpha Live");
    EXPECT_NE(playlists.GetEntry(1).mPath, NormalizePresetPath(copy));
    EXPECT_TRUE(fs::is_regular_file(PathOf("Alpha", "My Bank")));
    // The song lives on under its new name in its own folder; the library gains no preset.
    EXPECT_TRUE(fs::is_regular_file(playlists.GetEntry(1).mPath));
    EXPECT_EQ(fs::path(playlists.GetEntry(1).mPath).parent_path(), fs::path(NormalizePresetPath(copy)).parent_path());
    EXPECT_FALSE(fs::exists(PathOf("Alpha Live", "My Bank")));
}

TEST_F(InfoViewerTest, DeleteAsksFirstAndDeletesOnlyOnOk)
{
    const struct
    {
        std::vector<std::string> mSelected;
        const char* mQuestion;
    } cases[] = {{{"Alpha"}, "Delete Presets | Are you sure you want to delete 1 preset ?"},
                 {{"Alpha", "Beta"}, "Delete Presets | Are you sure you want to delete 2 presets ?"}};
    for (const auto& c : cases)
    {
        Show(c.mSelected);
        mViewer->ConfirmDelete(0);
        EXPECT_FALSE(mMessage->isVisible());
        mViewer->ConfirmDelete(1);
        EXPECT_EQ(Shown(), c.mQuestion);
        Answer(1); // Cancel
        EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    }
    EXPECT_TRUE(fs::exists(PathOf("Alpha", "My Bank")));

    Show({"Alpha", "Beta"});
    mViewer->ConfirmDelete(1);
    Answer(0);
    EXPECT_EQ(PresetNames(), std::vector<std::string>{"Gamma"});
    EXPECT_FALSE(fs::exists(PathOf("Alpha", "My Bank")));
    EXPECT_FALSE(fs::exists(PathOf("Beta", "My Bank")));
}

// "Ok" deletes the presets the question counted, even when the selection changed before the answer.
TEST_F(InfoViewerTest, OkDeletesThePresetsTheQuestionCounted)
{
    Show({"Alpha", "Beta"});
    mViewer->ConfirmDelete(1);
    EXPECT_EQ(Shown(), "Delete Presets | Are you sure you want to delete 2 presets ?");
    Show({"Gamma"});
    Answer(0);
    EXPECT_EQ(PresetNames(), std::vector<std::string>{"Gamma"});
    EXPECT_FALSE(fs::exists(PathOf("Alpha", "My Bank")));
    EXPECT_FALSE(fs::exists(PathOf("Beta", "My Bank")));
    EXPECT_TRUE(fs::exists(PathOf("Gamma", "Other Bank")));
}

// With a playlist song current, "Ok" takes that song out of its playlist and the
// library presets stay.
TEST_F(InfoViewerTest, OkOnACurrentSongTakesItOutOfItsPlaylist)
{
    PlaylistController& playlists = mBrowser->GetPlaylistController();
    const std::string copy = MakeAlphaTheCurrentSong();
    mViewer->ConfirmDelete(1);
    EXPECT_EQ(Shown(), "Delete Presets | Are you sure you want to delete 1 preset ?");
    Answer(0);
    EXPECT_EQ(playlists.FindEntryByPath(NormalizePresetPath(copy)), -1);
    EXPECT_TRUE(playlists.GetPlaylistSongs(playlists.GetPlaylistNumber(0)).empty());
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_TRUE(fs::exists(PathOf("Alpha", "My Bank")));
}

TEST_F(InfoViewerTest, ALoadedFactoryPresetIsReadOnlyOutsideSoundDesign)
{
    uitest::SignalRecorder recorder({"DisableEdit"}, {});
    recorder.Listen(*mViewer, {"DisableEdit"});
    PresetData factory = mCurrent.at("Gamma");
    factory.mId.mIsFactory = true;
    mCurrent["Gamma"] = factory;
    Show({"Gamma"});
    EXPECT_FALSE(mViewer->IsEditable());
    EXPECT_FALSE(mViewer->GetNameEditor()->isEnabled());
    EXPECT_FALSE(mViewer->GetCommentsEditor()->isEnabled());
    EXPECT_FALSE(mViewer->GetSaveButton()->isEnabled());
    EXPECT_NE(std::find(recorder.mEvents.begin(), recorder.mEvents.end(), "DisableEdit"), recorder.mEvents.end());
    mViewer->ConfirmDelete(1);
    EXPECT_EQ(Shown(), "Delete Presets | You are not allowed to delete the selected presets");
    Answer(0);
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // The shortcuts of sound design are not taken outside it.
    mViewer->setVisible(true);
    for (const char key : {'q', 'z', 'd'})
        EXPECT_FALSE(mViewer->keyPressed(juce::KeyPress(key, {}, key))) << key;
}

TEST_F(InfoViewerTest, AMissingMandatoryChildStopsTheBuild)
{
    std::string gui;
    {
        std::ifstream in(mFolder.Path() + "/gui/gui_xml/gui-browser-info.xml");
        gui.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string child = "title=\"Preset Name Editor\"";
    ASSERT_NE(gui.find(child), std::string::npos);
    gui.replace(gui.find(child), child.size(), "title=\"Renamed Editor\"");
    std::ofstream(mFolder.Path() + "/gui/gui_xml/gui-browser-info.xml") << gui;
    DUI::SmartComponent root("root");
    root.setBounds(0, 0, 1600, 1040);
    factorytest::TestBuilder builder(&root, 0, &mManager);
    EXPECT_FALSE(builder.BuildUI(mFolder.Path() + "/gui/root.xml", "", true));
    EXPECT_NE(builder.GetLastError().find("Mandatory component Preset Name Editor not found"), std::string::npos)
        << builder.GetLastError();
}

namespace {

// The same panel in a window (under Xvfb; run headless it skips).
class InfoViewerDisplay : public InfoViewerTest
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        InfoViewerTest::SetUp();
    }
    void TearDown() override
    {
        if (mBrowser == nullptr) // skipped
            return;
        if (mRoot)
            mRoot->removeFromDesktop();
        InfoViewerTest::TearDown();
    }
    std::string FavoriteOf(const std::string& inName)
    {
        std::string favorite;
        mBrowser->GetDatabase().QueryText("SELECT favorite FROM Preset_Id WHERE name = ?", {inName}, favorite);
        return favorite;
    }
};

// Runs the message loop until the condition holds (at most about ten seconds).
template <typename Condition>
bool PumpUntil(Condition inCondition)
{
    for (int wait = 0; wait < 200 && !inCondition(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    return inCondition();
}

} // namespace

// A rename typed into the name field and ended by a click on the next field is saved: the preset
// file and the database take the new name.
TEST_F(InfoViewerDisplay, ARenameEndedByAClickElsewhereIsSaved)
{
    Show({"Alpha"});
    uitest::ShowOnDesktop(*mRoot, 1600, 1040);
    mRoot->toFront(true);
    ASSERT_TRUE(PumpUntil([&] { return mRoot->getPeer() && mRoot->getPeer()->isFocused(); }));
    TextBox* name = mViewer->GetNameEditor();
    TextBox* designer = mViewer->GetSoundDesignerEditor();
    ASSERT_TRUE(name && designer);
    ASSERT_EQ(name->GetText(), "Alpha");
    testsupport::PeerEvents events(*mRoot);
    events.Click(*name, {5.0f, 5.0f});
    ASSERT_TRUE(PumpUntil([&] { return name->GetEditor().hasKeyboardFocus(false); }));
    juce::ComponentPeer* peer = events.Peer();
    peer->handleKeyPress(juce::KeyPress(juce::KeyPress::endKey));
    for (const char c : std::string(" Two"))
        peer->handleKeyPress(juce::KeyPress(c, juce::ModifierKeys(), static_cast<juce::juce_wchar>(c)));
    events.Click(*designer, {5.0f, 5.0f});
    EXPECT_TRUE(PumpUntil([&] { return fs::exists(PathOf("Alpha Two", "My Bank")); }));
    EXPECT_FALSE(fs::exists(PathOf("Alpha", "My Bank")));
    EXPECT_EQ(PresetNames(), (std::vector<std::string>{"Alpha Two", "Beta", "Gamma"}));
    EXPECT_FALSE(mMessage->isVisible());
}

// The loaded preset is shown before the database update has written its row (a first start under
// load): the star clicked after the row exists marks that row, and the preset's file.
TEST_F(InfoViewerDisplay, TheStarMarksTheLoadedPresetWhoseRowCameAfterItWasShown)
{
    mBrowser->GetDatabase().execute("DELETE FROM Preset_Id WHERE name = 'Alpha'");
    Show({"Alpha"});
    uitest::ShowOnDesktop(*mRoot, 1600, 1040);
    ASSERT_EQ(mViewer->GetModel().mInfo.mKeys, std::vector<std::string>{""});
    mBrowser->UpdateDatabase(true);
    ASSERT_EQ(FavoriteOf("Alpha"), "0");

    Button& star = *mViewer->GetFavoriteButton();
    ASSERT_TRUE(star.isShowing());
    testsupport::PeerEvents events(star);
    events.Click(star);
    EXPECT_TRUE(star.GetToggleState());
    EXPECT_EQ(FavoriteOf("Alpha"), "1");
    PresetData alpha;
    ASSERT_TRUE(PresetData::ReadPresetFile(PathOf("Alpha", "My Bank"), alpha, true, false));
    EXPECT_TRUE(alpha.mId.mIsFavorite);

    events.Click(star);
    EXPECT_FALSE(star.GetToggleState());
    EXPECT_EQ(FavoriteOf("Alpha"), "0");
}
