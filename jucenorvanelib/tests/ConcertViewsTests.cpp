// The concert views built from a GUI file over a real preset database and user folder: the list's
// rows and current concert, a click loading a concert after the click, the panel's label, the name
// checks of a new concert, rename, and the name popup's answers.
#include "BrowserTestSupport.h"
#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "MessagePopupTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "PresetTestSupport.h"
#include "PeerEvents.h"
#include "UITestSupport.h"

#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Project/ProjectViews.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;

namespace {

const char* const kGui = R"(<rootnode><components>
  <project-panel title="Project Main Panel" x="0" y="0" w="300" h="40">
    <button title="Open Project List" x="0" y="0" w="200" h="40" />
    <smartcomponent title="Save Current Project Shadower" x="200" y="0" w="10" h="10" hide="1" />
    <button title="Current Concert Menu Button" x="220" y="0" w="40" h="40" />
  </project-panel>
  <project-list title="Project List" x="0" y="50" w="300" h="200" text-color="ffe8dcc0"
    text-active-color="ffc8a45a" text-hover-color="ffffffff" separator-color="ff5c5850" />
  <project-draganddrop title="Concert Drop" x="0" y="260" w="100" h="40" />
  <smartcomponent title="DragnDrop message container" x="0" y="300" w="100" h="20" hide="1" />
  <project-save-popup title="ProjectSavePopup" x="100" y="100" w="300" h="200" hide="1">
    <button title="Project Save Title" x="0" y="0" w="300" h="20" text="CONCERT" />
    <textbox title="Project Save Name Editor" x="0" y="30" w="300" h="30" editable="1" />
    <button title="Project Save Button Cancel" x="0" y="100" w="80" h="20" bg-color="ff333333" />
    <button title="Project Save Button Ok" x="100" y="100" w="80" h="20" bg-color="ff333333" />
  </project-save-popup>
  <message-popup title="MessagePopup" x="100" y="100" w="300" h="200" hide="1">
    <button title="MessagePopup Title" x="0" y="0" w="300" h="20" />
    <smartcomponent title="MessagePopup Message" x="0" y="30" w="300" h="40" />
    <button title="MessagePopup Buttons 1" x="200" y="160" w="80" h="20" />
    <button title="MessagePopup Buttons 2" x="100" y="160" w="80" h="20" />
  </message-popup>
</components></rootnode>)";

class ConcertViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mProgramData.emplace("NORVANE_PROGRAM_DATA", mFolder.Path());
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/module/Brisquel 2.so");
        PlaylistController::InitPlaylistFilePath();
        fs::create_directories(mFolder.Path() + "/presets");
        mBrowser = new PresetBrowserController(mFolder.Path() + "/presets/db.db3", &mManager,
                                               std::vector<std::string>{"Brisquel 2"}, false, false, false);
        mManager.SetPresetBrowserController(mBrowser);
        mBrowser->GetPlaylistController().Init();
        ASSERT_NE(Concerts(), nullptr);

        const std::string path = mFolder.Path() + "/concert_gui.xml";
        std::ofstream(path) << kGui;
        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setSize(800, 600);
        mBuilder = std::make_unique<factorytest::TestBuilder>(mRoot.get(), 0, &mManager);
        ASSERT_TRUE(mBuilder->BuildUI(path, "", false)) << mBuilder->GetLastError();
        mPanel = dynamic_cast<ProjectComponent*>(mBuilder->FindComponent("Project Main Panel"));
        mList = dynamic_cast<ProjectList*>(mBuilder->FindComponent("Project List"));
        mNamePopup = dynamic_cast<ProjectSavePopup*>(mBuilder->FindComponent("ProjectSavePopup"));
        mPopup = dynamic_cast<MessagePopup*>(mBuilder->FindComponent("MessagePopup"));
        ASSERT_TRUE(mPanel && mList && mNamePopup && mPopup);
        EXPECT_EQ(Concerts()->GetProjectComponent(), mPanel);
        EXPECT_EQ(Concerts()->GetProjectList(), mList);
    }
    void TearDown() override
    {
        mBuilder.reset();
        mRoot.reset();
        mManager.SetPresetBrowserController(nullptr);
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    ProjectManager* Concerts() { return mBrowser->GetProjectManager(); }
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < static_cast<int>(mList->GetItemCount()); ++i)
            rows.push_back(mList->GetRow(i)->GetText() + (mList->GetRow(i)->IsActive() ? " *" : ""));
        return rows;
    }
    std::string Shown() { return mPopup->isVisible() ? mPopup->GetMessage()->GetText() : std::string(); }

    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    PresetManagerTests::TestManager mManager;
    PresetBrowserController* mBrowser = nullptr;
    std::unique_ptr<DUI::SmartComponent> mRoot;
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    ProjectComponent* mPanel = nullptr;
    ProjectList* mList = nullptr;
    ProjectSavePopup* mNamePopup = nullptr;
    MessagePopup* mPopup = nullptr;
};

} // namespace

TEST_F(ConcertViews, RowsFollowTheListFileAndMarkTheCurrentConcert)
{
    ASSERT_TRUE(Concerts()->SaveProject("Alpha"));
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Alpha", "Concert 2 - Beta *"}));
    mList->SetCurrentProject("");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Alpha", "Concert 2 - Beta"}));

    // A click on another row loads it once the click is over; the current row loads nothing.
    mList->SetCurrentProject("Beta");
    mList->OnRowClicked("Alpha", 0);
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta");
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Alpha");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Alpha *", "Concert 2 - Beta"}));
}

TEST_F(ConcertViews, TheListButtonNamesTheConcertShortenedAndMarkedWhenChanged)
{
    Button* button = mPanel->GetListButton();
    ASSERT_NE(button, nullptr);
    // Nothing is saved yet: the changes count as unsaved.
    EXPECT_EQ(button->GetText(), std::string(ProjectManager::kNoProjectLabel) + "*");
    // Told again while no concert is current: the label still names the unsaved one.
    Concerts()->SetModified(false);
    EXPECT_EQ(button->GetText(), ProjectManager::kNoProjectLabel);
    Concerts()->SetModified(true);
    EXPECT_EQ(button->GetText(), std::string(ProjectManager::kNoProjectLabel) + "*");
    ASSERT_TRUE(Concerts()->SaveProject("Twenty Three Characters"));
    EXPECT_EQ(button->GetText(), "Twenty Three Charac...");
    Concerts()->SetModified(true);
    EXPECT_EQ(button->GetText(), "Twenty Three Charac...*");
    ASSERT_TRUE(Concerts()->SaveProject("Short"));
    EXPECT_EQ(button->GetText(), "Short");
}

// The current concert's menu offers "Import Concert"; a concert exported and imported back through
// the panel comes in under a free name, is selected in the list and loads its playlists.
TEST_F(ConcertViews, AnExportedConcertImportedThroughThePanelBringsBackItsPlaylists)
{
    std::vector<std::string> texts;
    const juce::PopupMenu menu = mPanel->BuildCurrentConcertMenu();
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        texts.push_back(it.getItem().text.toStdString());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Import Concert"), texts.end());

    PlaylistController& playlists = mBrowser->GetPlaylistController();
    const auto names = [&] {
        std::vector<std::string> out;
        for (const PlaylistRow& row : playlists.GetPlaylists())
            out.push_back(row.mName);
        return out;
    };
    playlists.CreateOrRenamePlaylist("Gig", PlaylistController::kNewPlaylist, true, false);
    playlists.CreateOrRenamePlaylist("Encore", PlaylistController::kNewPlaylist, true, false);
    const std::vector<std::string> saved = names();
    ASSERT_TRUE(Concerts()->SaveProject("Spring"));
    const std::string archive = mFolder.Path() + "/out/Spring.tbconcert";
    fs::create_directories(mFolder.Path() + "/out");
    ASSERT_TRUE(Concerts()->ExportProject("Spring", archive));
    ASSERT_TRUE(Concerts()->DeleteProject("Spring"));
    ASSERT_TRUE(Concerts()->SaveProject("Other"));
    for (const PlaylistRow& row : playlists.GetPlaylists())
        playlists.DeletePlaylist(row.mIndex, true);
    ASSERT_NE(names(), saved);

    mPanel->ImportChosenFile(archive);
    EXPECT_EQ(Shown(), "");
    ASSERT_EQ(Concerts()->GetProjectNames(), (std::vector<std::string>{"Other", "Spring"}));
    ASSERT_TRUE(Concerts()->LoadProject("Spring", true, true));
    EXPECT_EQ(names(), saved);
}

TEST_F(ConcertViews, NewConcertNamesAreCheckedBeforeAnythingIsWritten)
{
    ASSERT_TRUE(Concerts()->SaveProject("Taken"));
    struct Case
    {
        std::string name;
        std::string refusal;
    };
    const Case cases[] = {
        {"CON", "This concert name is not allowed."},     {"com3", "This concert name is not allowed."},
        {"", "This concert name is not allowed."},        {"Ends.", "This concert name is not allowed."},
        {"a/b", "This concert name is not allowed."},     {"..", "This concert name is not allowed."},
        {"taken", "This concert name already exists."},   {"Fresh", ""},
    };
    for (const Case& c : cases)
    {
        mPopup->setVisible(false);
        const std::vector<std::string> before = Concerts()->GetProjectNames();
        mPanel->NewProjectAction(c.name);
        EXPECT_EQ(Shown(), c.refusal) << c.name;
        if (!c.refusal.empty())
            EXPECT_EQ(Concerts()->GetProjectNames(), before) << c.name;
    }
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Fresh");
}

TEST_F(ConcertViews, RenameSavesUnderTheNewNameKeepsItCurrentAndDropsTheOld)
{
    ASSERT_TRUE(Concerts()->SaveProject("Other"));
    ASSERT_TRUE(Concerts()->SaveProject("Old"));
    mPanel->RenameAction("Other", "Old");
    EXPECT_EQ(Shown(), "This concert name already exists.");
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Old");

    mPopup->setVisible(false);
    mPanel->RenameAction("New", "Old");
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "New");
    EXPECT_EQ(Concerts()->ReadCurrentProjectName(), "New");
    EXPECT_EQ(Concerts()->GetProjectNames(), (std::vector<std::string>{"Other", "New"}));
    EXPECT_EQ(mPanel->GetListButton()->GetText(), "New");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Other", "Concert 2 - New *"}));
}

TEST_F(ConcertViews, TheNamePopupAnswersOnceAndOnlyWhenConfirmed)
{
    int answers = 0;
    std::string answered;
    const auto show = [&] {
        mNamePopup->SetTexts("Proposed", "");
        mNamePopup->Show([&](const std::string& inName) { ++answers, answered = inName; }, std::string());
    };
    EXPECT_EQ(mNamePopup->GetTitle()->GetText(), "CONCERT");
    mNamePopup->SetTexts("x", "Rename Concert");
    EXPECT_EQ(mNamePopup->GetTitle()->GetText(), "Rename Concert");

    show();
    EXPECT_EQ(mNamePopup->GetTitle()->GetText(), "CONCERT") << "an empty title brings back the GUI's";
    mNamePopup->onSmartComponentTextEdited(mNamePopup->GetNameEditor(), false);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(mNamePopup->isVisible());

    show();
    mNamePopup->onSmartComponentClicked(mNamePopup->GetCancelButton(), juce::MouseEvent(
        juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0, 0, 0, 0, 0, mRoot.get(), mRoot.get(), {}, {}, {}, 1, false));
    EXPECT_EQ(answers, 0);

    show();
    mNamePopup->onSmartComponentTextEdited(mNamePopup->GetNameEditor(), true);
    // The editor losing the focus as the popup closes does not answer again.
    mNamePopup->onSmartComponentTextEdited(mNamePopup->GetNameEditor(), true);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(answered, "Proposed");
}

TEST_F(ConcertViews, TheDropAreaShowsItsMessageOnlyWhileADragIsOverIt)
{
    auto* drop = dynamic_cast<ProjectDragAndDropHelper*>(mBuilder->FindComponent("Concert Drop"));
    ASSERT_NE(drop, nullptr);
    ASSERT_NE(drop->GetMessageContainer(), nullptr);
    const juce::DragAndDropTarget::SourceDetails details{juce::var("x"), nullptr, {1, 1}};
    EXPECT_TRUE(drop->isInterestedInDragSource(details));
    drop->itemDragEnter(details);
    EXPECT_TRUE(drop->GetMessageContainer()->isVisible());
    drop->itemDropped(details);
    EXPECT_FALSE(drop->GetMessageContainer()->isVisible());
}

namespace {

// A resource whose copy fails: every save of a concert fails with it.
struct FailingResource : IProjectResource
{
    void OnProjectLoaded() override {}
    void OnNewProject() override {}
    void PrepareForCopy(const std::string&) override { throw std::runtime_error("disk full"); }
    std::string GetPath() const override { return "/nonexistent"; }
    std::string GetFileName() const override { return "failing.xml"; }
};

// The same views in a window: clicks go through the window, so JUCE decides what they reach.
class ConcertViewsDisplay : public ConcertViews
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
        uitest::CreateWindowManagerAtoms();
        ConcertViews::SetUp();
        mRoot->setTopLeftPosition(0, 0);
        testsupport::ShowWithThePointerOutside(*mRoot);
        ASSERT_NE(mRoot->getPeer(), nullptr);
        mMouse.emplace(*mRoot);
    }
    void TearDown() override
    {
        if (mFailing)
            Concerts()->RemoveResource(mFailing.get());
        if (mRoot && mRoot->isOnDesktop())
            mRoot->removeFromDesktop();
        ConcertViews::TearDown();
    }
    void FailSaves()
    {
        mFailing = std::make_unique<FailingResource>();
        Concerts()->AddResource(mFailing.get());
    }
    // Pumps the message loop until inDone holds (or a few seconds passed).
    template <typename Done> bool PumpUntil(Done inDone)
    {
        for (int i = 0; i < 200 && !inDone(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        return inDone();
    }
    // Answers the message popup by its button that reads inText.
    void ClickPopupButton(const std::string& inText)
    {
        for (int i = 0; i < MessagePopup::kNbButtons; ++i)
            if (Button* button = mPopup->GetButton(i).button; button && button->isShowing() && button->GetText() == inText)
            {
                popuptest::Answer(*mPopup, i);
                return;
            }
        ADD_FAILURE() << "no button " << inText << " on show";
    }

    std::optional<testsupport::PeerEvents> mMouse;
    std::unique_ptr<FailingResource> mFailing;
};

} // namespace

// A press outside the name popup closes it as a cancel, though it takes the focus from the editor;
// Ok answers with the typed name.
TEST_F(ConcertViewsDisplay, APressOutsideTheNamePopupCancelsIt)
{
    // As in the editor, the window takes the focus that a press outside the editor takes away.
    mRoot->setWantsKeyboardFocus(true);
    const std::vector<std::string> before = Concerts()->GetProjectNames();
    for (const bool pressOk : {false, true})
    {
        mPanel->NewProject();
        mNamePopup->SetTexts("Outside Night", "");
        ASSERT_TRUE(mNamePopup->isShowing());
        TextBox* editor = mNamePopup->GetNameEditor();
        // The user clicks into the name and edits it there.
        mMouse->Click(editor->GetEditor());
        ASSERT_TRUE(PumpUntil([&] { return editor->GetEditor().hasKeyboardFocus(true); })) << pressOk;
        if (pressOk)
            mMouse->Click(*mNamePopup->GetOkButton());
        else
            mMouse->Click(*mRoot, {5.0f, 590.0f});
        EXPECT_FALSE(mNamePopup->isVisible()) << pressOk;
        if (pressOk)
            EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Outside Night");
        else
        {
            EXPECT_EQ(Concerts()->GetProjectNames(), before);
            EXPECT_EQ(Concerts()->GetCurrentProjectName(), "");
        }
    }
}

// "Yes" to the question before a load saves first; when that save fails the load does not run, the
// changes stay, and the user is told.
TEST_F(ConcertViewsDisplay, AFailedSaveBeforeALoadStopsTheLoadAndSaysSo)
{
    ASSERT_TRUE(Concerts()->SaveProject("Alpha"));
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    Concerts()->SetModified(true);
    FailSaves();
    mList->OnRowClicked("Alpha", 0);
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "Do you want to save changes on Concert Beta before closing it ?");
    ClickPopupButton("Yes");
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "The concert could not be saved. Your changes are kept and nothing else was done.");
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta");
    EXPECT_TRUE(Concerts()->IsModified());
}

// A Save As or a rename whose save fails keeps the old concert current and named on the list button,
// and tells the user; the old archive stays.
TEST_F(ConcertViewsDisplay, AFailedSaveAsOrRenameKeepsTheOldNameCurrentAndSaysSo)
{
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    FailSaves();
    struct Case
    {
        const char* mWhat;
        std::function<void()> mRun;
        std::string mNewName;
    };
    const Case cases[] = {
        {"save as", [&] { mPanel->SaveAsAction("Gamma"); }, "Gamma"},
        {"rename", [&] { mPanel->RenameAction("Delta", "Beta"); }, "Delta"},
    };
    for (const Case& c : cases)
    {
        mPopup->setVisible(false);
        c.mRun();
        EXPECT_EQ(Shown(), "The concert \"" + c.mNewName + "\" could not be saved.") << c.mWhat;
        EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta") << c.mWhat;
        EXPECT_EQ(mPanel->GetListButton()->GetText().rfind("Beta", 0), 0u) << c.mWhat;
        EXPECT_EQ(Concerts()->GetProjectNames(), (std::vector<std::string>{"Beta"})) << c.mWhat;
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Beta *"})) << c.mWhat;
    }
}

// The panel's Save, and the current concert's Revert, that fail tell the user, as every other
// command does; nothing changes.
TEST_F(ConcertViewsDisplay, AFailedSaveOrRevertSaysSo)
{
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    Concerts()->SetModified(true);
    FailSaves();
    DUI::SignalSlotEntry save;
    ASSERT_TRUE(mPanel->GetSlot("SaveProject", save));
    mPopup->setVisible(false);
    boost::any_cast<std::function<void()>>(save.mValue)();
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "The concert \"Beta\" could not be saved.");
    EXPECT_TRUE(Concerts()->IsModified());

    std::ofstream(Concerts()->GetProjectFilePath("Beta"), std::ios::trunc) << "not a zip";
    mPopup->setVisible(false);
    mPanel->OnMenuResult(2);
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "The concert \"Beta\" could not be loaded.");
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta");
}

// A load from a row click and a confirmed delete that fail tell the user; the failed load leaves the
// concert in use as the chosen row.
TEST_F(ConcertViewsDisplay, AFailedLoadOrDeleteFromTheListSaysSo)
{
    ASSERT_TRUE(Concerts()->SaveProject("Alpha"));
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    Concerts()->SetModified(false);
    std::ofstream(Concerts()->GetProjectFilePath("Alpha"), std::ios::trunc) << "not a zip";
    mMouse->Click(*mList->GetRow(0));
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "The concert \"Alpha\" could not be loaded.");
    EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta");
    // The clicked row does not stay chosen: the concert in use is.
    EXPECT_EQ(mList->GetCurrentIndex(), 1);
    EXPECT_EQ(mList->GetSelection(), std::vector<int32_t>{1});
    EXPECT_FALSE(mList->GetRow(0)->IsActive());
    EXPECT_TRUE(mList->GetRow(1)->IsActive());

    mPopup->setVisible(false);
    fs::remove(Concerts()->GetProjectFilePath("Alpha"));
    mList->ConfirmDelete("Alpha", false);
    ClickPopupButton("Delete");
    ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); }));
    EXPECT_EQ(Shown(), "The concert \"Alpha\" could not be deleted.");
}

// Each row ends with the caret glyph in a square at its right end, drawn with the icon font (its
// middle is filled, where a missing glyph's box is empty); a click on the caret is a click on the row.
TEST_F(ConcertViewsDisplay, RowsEndWithTheirCaretWhichLeavesClicksToTheRow)
{
    // The resources' icon font (the fixture's reset at its end takes the folder back).
    const fs::path fonts = fs::path(mFolder.Path()) / "resources" / "fonts";
    fs::create_directories(fonts);
    Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder.Path() + "/resources/");
    fs::copy_file(fs::path(BRISQUEL_PRODUCT_RESOURCES_DIR) / "fonts" / "fontawesome-webfont.ttf",
                  fonts / "fontawesome-webfont.ttf", fs::copy_options::overwrite_existing);
    ASSERT_TRUE(Concerts()->SaveProject("Alpha"));
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    ProjectItemComponent* row = mList->GetRow(0);
    ASSERT_NE(row, nullptr);
    DUI::SmartComponent* icon = nullptr;
    for (juce::Component* child : row->getChildren())
        if (child->getName() == "Alpha_Icon")
            icon = dynamic_cast<DUI::SmartComponent*>(child);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetText(), "\xEF\x83\x9A");
    EXPECT_EQ(icon->getBounds(), juce::Rectangle<int>(row->getWidth() - row->getHeight(), 0, row->getHeight(),
                                                      row->getHeight()));
    EXPECT_FLOAT_EQ(icon->GetFont().getHeight(), 0.4f * static_cast<float>(row->getHeight()));
    const juce::Image caret = icon->createComponentSnapshot(icon->getLocalBounds(), true, 1.0f);
    EXPECT_GT(caret.getPixelAt(caret.getWidth() / 2, caret.getHeight() / 2).getAlpha(), 128)
        << "the caret's middle is drawn";
    mMouse->Click(*icon);
    ASSERT_TRUE(PumpUntil([&] { return Concerts()->GetCurrentProjectName() == "Alpha"; }));
}

// An export from the list's row menu or from the current concert's menu whose destination cannot be
// written (its folder is a plain file, or the system refuses it even to root) says so in the message
// box, leaves no archive there and the concert in use as it was; one that works says nothing.
TEST_F(ConcertViewsDisplay, AFailedExportFromEitherMenuSaysSoAndAWorkingOneDoesNot)
{
    ASSERT_TRUE(Concerts()->SaveProject("Alpha"));
    ASSERT_TRUE(Concerts()->SaveProject("Beta"));
    const std::string plain = mFolder.Path() + "/plain";
    std::ofstream(plain) << "not a folder";
    const std::string out = mFolder.Path() + "/out";
    fs::create_directories(out);

    // The menus and the file dialog stand open until the test answers them.
    juce::PopupMenu menu;
    std::function<void(int)> answerMenu;
    const auto launchMenu = [&](const juce::PopupMenu& inMenu, const juce::PopupMenu::Options&,
                                std::function<void(int)> inAnswer) {
        menu = inMenu;
        answerMenu = std::move(inAnswer);
    };
    mList->SetMenuLauncher(launchMenu);
    mPanel->SetMenuLauncher(launchMenu);
    std::optional<FileDialogRequest> request;
    std::function<void(const fs::path&)> answerDialog;
    const auto launchDialog = [&](const FileDialogRequest& inRequest, std::function<void(const fs::path&)> inAnswer) {
        request = inRequest;
        answerDialog = std::move(inAnswer);
    };
    mList->SetDialogLauncher(launchDialog);
    mPanel->SetDialogLauncher(launchDialog);
    const auto pick = [&](const std::string& inText) {
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
            if (it.getItem().text.toStdString() == inText)
                return std::exchange(answerMenu, nullptr)(it.getItem().itemID);
        ADD_FAILURE() << "no menu item " << inText;
    };

    struct Case
    {
        const char* mWhat;
        bool mFromList; // else from the current concert's menu
        std::string mDestination;
        bool mUnsaved; // the question before the export is answered "No"
        bool mFails;
    };
    const Case cases[] = {
        {"list, folder is a file", true, plain + "/Alpha.tbconcert", false, true},
        {"list, refused folder", true, "/proc/Alpha.tbconcert", false, true},
        {"panel, refused folder", false, "/proc/Beta.tbconcert", false, true},
        {"panel, unsaved, folder is a file", false, plain + "/Beta.tbconcert", true, true},
        {"list, works", true, out + "/Alpha.tbconcert", false, false},
        {"panel, unsaved, works", false, out + "/Beta.tbconcert", true, false},
    };
    for (const Case& c : cases)
    {
        request.reset();
        Concerts()->SetModified(c.mUnsaved);
        const std::string name = c.mFromList ? "Alpha" : "Beta";
        if (c.mFromList)
        {
            ProjectItemComponent* row = mList->GetRow(0);
            mMouse->Click(*row, {row->getWidth() / 4.0f, row->getHeight() / 2.0f}, juce::ModifierKeys::rightButtonModifier);
        }
        else
            mPanel->ShowCurrentConcertMenu();
        ASSERT_TRUE(PumpUntil([&] { return answerMenu != nullptr; })) << c.mWhat;
        pick("Export Concert");
        ASSERT_TRUE(PumpUntil([&] { return request.has_value(); })) << c.mWhat;
        EXPECT_EQ(request->mTitle, "Export Concert to") << c.mWhat;
        EXPECT_EQ(request->mStart.filename().u8string(), name + ".tbconcert") << c.mWhat;
        std::exchange(answerDialog, nullptr)(fs::u8path(c.mDestination));
        if (c.mUnsaved)
        {
            ASSERT_TRUE(PumpUntil([&] { return mPopup->isShowing(); })) << c.mWhat;
            EXPECT_EQ(Shown(), "Do you want to save the current Concert before exporting ?") << c.mWhat;
            ClickPopupButton("No");
        }
        if (c.mFails)
        {
            const std::string message = "The concert \"" + name + "\" could not be exported to " + c.mDestination + ".";
            EXPECT_TRUE(PumpUntil([&] { return Shown() == message; })) << c.mWhat << ": " << Shown();
            EXPECT_FALSE(fs::exists(c.mDestination)) << c.mWhat;
            ClickPopupButton("Ok");
        }
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
            EXPECT_EQ(Shown(), "") << c.mWhat;
            std::ifstream archive(Concerts()->GetProjectFilePath(name), std::ios::binary);
            std::ifstream copy(c.mDestination, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}),
                      std::string(std::istreambuf_iterator<char>(archive), {}))
                << c.mWhat;
        }
        EXPECT_EQ(Concerts()->GetCurrentProjectName(), "Beta") << c.mWhat;
        EXPECT_EQ(Concerts()->IsModified(), c.mUnsaved) << c.mWhat;
        EXPECT_EQ(Rows(), (std::vector<std::string>{"Concert 1 - Alpha", "Concert 2 - Beta *"})) << c.mWhat;
    }
}
