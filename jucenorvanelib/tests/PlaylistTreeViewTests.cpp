// The playlist tree built from a GUI file over a real preset database and user folder: clicks,
// folding and the current song; presets dragged from the result list; the song limit of drops and
// pastes; sizes when the scale or the width is not usable yet; a playlist renamed in place.
#include "BrowserTestSupport.h"
#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "MessagePopupTestSupport.h"
#include "PlaylistEntries.h"
#include "PresetManagerTestSupport.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"
#include "SavePopupTestSupport.h"
#include "UITestSupport.h"

#include "Preset/PresetData.h"
#include "Preset/UndoSystem.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "dialogs/MessagePopup.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/TextBox.h"
#include "JuceText.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
namespace fs = std::filesystem;

namespace {

// GUI values kept in a table, as the preferences do.
class PrefManager : public PresetManagerTests::TestManager
{
public:
    bool GetGuiValue(const std::string& inName, float& outValue) override
    {
        const auto found = mGuiValues.find(inName);
        if (found == mGuiValues.end())
            return false;
        outValue = found->second;
        return true;
    }
    void SetGuiValue(const std::string& inName, float inValue) override { mGuiValues[inName] = inValue; }
    // An undo history once a test gives one; its clock moves a second per reading.
    IUndoSystem* GetUndoSystem() override { return mHistory ? mHistory.get() : nullptr; }
    std::map<std::string, float> mGuiValues;
    int64_t mNowNs = 1'000'000'000'000;
    std::unique_ptr<UndoSystem> mHistory;
};

// The tree in its scroll area, the panel's fold button, the message popup with its checkbox and the
// save popup.
const std::string kGui = R"(<rootnode><components>
  <button title="Fold Playlists Filter" x="0" y="0" w="100" h="30" />
  <zoomablecomponent title="Playlists Zoomable" x="0" y="40" w="400" h="300" attached_comp="Playlists">
    <playlistcomponent title="Playlists" x="0" y="0" w="400" h="300" fontsize="20" text-color="ffe8dcc0"
      bg-color="ff141417" hover-color="ff3a3a40" text-color-active="ffc8a45a" separator-color="ff5c5850" />
  </zoomablecomponent>
  <message-popup title="MessagePopup" x="100" y="100" w="300" h="200" hide="1">
    <button title="MessagePopup Title" x="0" y="0" w="300" h="20" />
    <smartcomponent title="MessagePopup Message" x="0" y="30" w="300" h="40" />
    <button title="MessagePopup Checkbox" x="0" y="80" w="20" h="20" />
    <smartcomponent title="MessagePopup Checkbox Text" x="30" y="80" w="200" h="20" />
    <button title="MessagePopup Buttons 1" x="200" y="160" w="80" h="20" />
    <button title="MessagePopup Buttons 2" x="100" y="160" w="80" h="20" />
  </message-popup>)" + std::string(popuptest::kPresetSavePopupComponent) + "</components></rootnode>";

bool RunUntil(const std::function<bool()>& inCondition)
{
    for (int wait = 0; wait < 200 && !inCondition(); ++wait)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return inCondition();
}

void Settle()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
}

class PlaylistTree : public ::testing::Test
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
        mBrowser->PopulateAllVariations();
        mManager.SetPresetBrowserController(mBrowser);
        Playlists().Init();
    }
    void TearDown() override
    {
        mList.reset();
        mRoot.reset();
        mBuilder.reset();
        mManager.SetPresetBrowserController(nullptr);
        mProgramData.reset();
        Norvane::Resources::GetInstance()->ResetForModulePath("");
    }

    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }

    void Build()
    {
        const std::string path = mFolder.Path() + "/playlist_gui.xml";
        std::ofstream(path) << kGui;
        mRoot = std::make_unique<DUI::SmartComponent>("root");
        mRoot->setSize(800, 600);
        mBuilder = std::make_unique<factorytest::TestBuilder>(mRoot.get(), 0, &mManager);
        ASSERT_TRUE(mBuilder->BuildUI(path, "", false)) << mBuilder->GetLastError();
        mView = dynamic_cast<PlaylistComponent*>(mBuilder->FindComponent("Playlists"));
        mPopup = dynamic_cast<MessagePopup*>(mBuilder->FindComponent("MessagePopup"));
        ASSERT_NE(mView, nullptr);
        ASSERT_NE(mPopup, nullptr);
        EXPECT_EQ(Playlists().GetPlaylistView(), mView);
        mView->RebuildItems();
    }

    // A user preset file in the library, with its database row; answers its stored path.
    std::string AddLibraryPreset(const std::string& inBank, const std::string& inName)
    {
        return playlisttest::AddLibraryPreset(*mBrowser, mFolder.Path(), inBank, inName);
    }
    // Playlists named A, B, ... holding library presets of those names.
    void MakePlaylists(const std::vector<std::vector<std::string>>& inSongs)
    {
        playlisttest::MakePlaylists(*mBrowser, mFolder.Path(), inSongs);
    }
    std::vector<std::string> Names()
    {
        return playlisttest::EntryNames(Playlists());
    }
    // The browser's result list showing the controller's rows, those named selected.
    void MakeResultList(const std::vector<std::string>& inSelected)
    {
        mBrowser->UpdateSmartFilledControllers(false);
        mBrowser->SetSort(1, false, 2, false);
        mBrowser->filterResultList(true, false);
        mList = std::make_unique<PresetBrowserResultList>("PRL", PresetTests::PlainListAttributes(), mBrowser);
        mList->setBounds(0, 0, 300, 100);
        mList->ShowControllerRows();
        std::vector<int32_t> rows;
        const std::vector<PresetRow>& results = mBrowser->GetResultRows();
        for (size_t r = 0; r < results.size(); ++r)
            for (const std::string& name : inSelected)
                if (results[r].mId.mName == name)
                    rows.push_back(static_cast<int32_t>(r));
        ASSERT_EQ(rows.size(), inSelected.size());
        mList->SetSelection(rows, false);
    }
    // A drag of the result list's selection at a point of the tree: the lower half of a line.
    juce::DragAndDropTarget::SourceDetails RowsOver(int32_t inLine)
    {
        const DUI::SmartComponent* row = mView->GetRow(inLine);
        EXPECT_NE(row, nullptr);
        return {juce::var(PresetBrowserResultList::kRowDragDescription), mList.get(),
                row ? juce::Point<int>(10, row->getY() + row->getHeight() * 3 / 4) : juce::Point<int>()};
    }
    int LoadsStarted() const { return static_cast<int>(mManager.mLoaded.size()); }

    // The lines' texts, and the texts they should have for entry names as Names() gives them: a
    // header shows its playlist's name, a song its number in its playlist (from 1), " - " and its name.
    std::vector<std::string> LineTexts() const
    {
        std::vector<std::string> texts;
        for (int32_t line = 0; line < static_cast<int32_t>(mView->GetItems().size()); ++line)
            texts.push_back(mView->GetRow(line)->GetText());
        return texts;
    }
    static std::vector<std::string> Numbered(const std::vector<std::string>& inNames)
    {
        std::vector<std::string> texts;
        int number = 0;
        for (const std::string& name : inNames)
        {
            const bool header = name.rfind('#', 0) == 0;
            number = header ? 0 : number + 1;
            texts.push_back(header ? name.substr(1) : std::to_string(number) + " - " + name);
        }
        return texts;
    }

    // The menu a right click on a line shows (the click selects as a right click does), its items
    // as (id, text, enabled) and what picking one of them does.
    struct ShownMenu
    {
        std::vector<PlaylistComponent::MenuItem> mItems;
        std::function<void(int)> mChoose;

        bool IsEnabled(const std::string& inText) const
        {
            for (const PlaylistComponent::MenuItem& item : mItems)
                if (item.mText == inText)
                    return item.mEnabled;
            ADD_FAILURE() << "no item " << inText;
            return false;
        }
        void Pick(const std::string& inText) const
        {
            for (const PlaylistComponent::MenuItem& item : mItems)
                if (item.mText == inText && item.mEnabled)
                    return mChoose(item.mId);
            ADD_FAILURE() << "no enabled item " << inText;
        }
    };
    ShownMenu RightClick(int32_t inLine, bool inCommand = false)
    {
        ShownMenu shown;
        mView->SetMenuLauncher([&shown](const juce::PopupMenu& inMenu, std::function<void(int)> inChosen) {
            for (juce::PopupMenu::MenuItemIterator it(inMenu); it.next();)
            {
                const juce::PopupMenu::Item& item = it.getItem();
                shown.mItems.push_back({item.itemID, item.text.toStdString(), item.isEnabled});
            }
            shown.mChoose = std::move(inChosen);
        });
        EditableButton* row = mView->GetRow(inLine);
        EXPECT_NE(row, nullptr) << inLine;
        if (row)
        {
            juce::ModifierKeys mods(juce::ModifierKeys::rightButtonModifier);
            if (inCommand)
                mods = mods.withFlags(juce::ModifierKeys::commandModifier);
            mView->onSmartComponentClicked(row, uitest::EventAt(*row, row->getWidth() - 5.0f, 5.0f, mods));
        }
        mView->SetMenuLauncher(nullptr);
        EXPECT_TRUE(static_cast<bool>(shown.mChoose)) << "no menu on line " << inLine;
        return shown;
    }
    std::vector<std::string> MenuTexts(const ShownMenu& inMenu) const
    {
        std::vector<std::string> texts;
        for (const PlaylistComponent::MenuItem& item : inMenu.mItems)
            texts.push_back(item.mText);
        return texts;
    }

    PresetTests::TemporaryFolder mFolder;
    std::optional<ScopedEnv> mProgramData;
    PrefManager mManager;
    PresetBrowserController* mBrowser = nullptr; // the manager's
    std::unique_ptr<factorytest::TestBuilder> mBuilder;
    std::unique_ptr<DUI::SmartComponent> mRoot;
    std::unique_ptr<PresetBrowserResultList> mList;
    PlaylistComponent* mView = nullptr;
    MessagePopup* mPopup = nullptr;
};

} // namespace

// Three result rows dragged onto the second playlist are appended to it after one warning that
// songs are copies; its checkbox stores the preference, after which a drop warns no more.
TEST_F(PlaylistTree, ResultRowsDroppedOnAPlaylistAreAppendedAfterOneWarning)
{
    MakePlaylists({{"a1"}, {"b1", "b2"}, {"c1"}});
    AddLibraryPreset("Lib", "X");
    AddLibraryPreset("Lib", "Y");
    AddLibraryPreset("Lib", "Z");
    Build();
    MakeResultList({"X", "Y", "Z"});
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "#B", "b1", "b2", "#C", "c1"}));

    // The hover lights the playlist's header; the drop adds once the drop's event has returned.
    mView->itemDragMove(RowsOver(3));
    EXPECT_EQ(mView->GetDropTargetHeader(), 2);
    EXPECT_TRUE(mView->IsDraggingLineShown());
    mView->itemDropped(RowsOver(4));
    EXPECT_EQ(mView->GetDropTargetHeader(), -1);
    EXPECT_FALSE(mView->IsDraggingLineShown());
    EXPECT_TRUE(mPopup->isVisible());
    EXPECT_EQ(mPopup->GetTitle()->GetText(), "Add to playlist");
    EXPECT_EQ(mPopup->GetMessage()->GetText(), "Adding a preset to a playlist will make a copy.\nAny change you make "
                                               "in the playlist won't affect the original preset.");
    EXPECT_EQ(Names().size(), 7u) << "nothing is added inside the drop's event";
    // Before the posted work runs, a new playlist comes first: the songs still go to B.
    Playlists().AddUntitledPlaylist();
    Playlists().MovePlaylist(Playlists().GetPlaylistName(3), 3, 0);
    Playlists().RefreshViews();
    const std::string front = "#" + Playlists().GetPlaylistName(0);
    ASSERT_EQ(Names(), (std::vector<std::string>{front, "#A", "a1", "#B", "b1", "b2", "#C", "c1"}));
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 11u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{front, "#A", "a1", "#B", "b1", "b2", "X", "Y", "Z", "#C", "c1"}));
    EXPECT_EQ(mView->GetItems().size(), 11u) << "the lines follow";

    // "Do not warn me again", then Ok.
    ASSERT_TRUE(mPopup->GetCheckbox().inUse);
    EXPECT_EQ(mPopup->GetCheckbox().checkboxText->GetText(), "Do not warn me again");
    EXPECT_EQ(mManager.mGuiValues.count(PlaylistComponent::kWarnDuplicationPreference), 0u);
    mPopup->GetCheckbox().checkbox->SetToggleState(true);
    Button* ok = mPopup->GetButton(0).button;
    mPopup->onSmartComponentClicked(ok, uitest::EventAt(*ok, 1.0f, 1.0f));
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_EQ(mManager.mGuiValues[PlaylistComponent::kWarnDuplicationPreference], 0.0f);

    // The next drop, onto the first playlist's header: no warning, the song goes first in it.
    MakeResultList({"Z"});
    mView->itemDropped(RowsOver(0));
    EXPECT_FALSE(mPopup->isVisible());
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 12u; }));
    EXPECT_EQ(Names()[1], "Z");
}

// Songs dragged or pasted into a playlist never make it hold more than 128: three result rows onto
// a playlist of 127 are refused (no warning, no line, nothing added); of two copied songs, a paste
// by the shortcut is refused and the menu's Paste is disabled, while one song could go.
TEST_F(PlaylistTree, APlaylistNeverTakesMoreThan128Songs)
{
    AddLibraryPreset("Lib", "X");
    AddLibraryPreset("Lib", "Y");
    AddLibraryPreset("Lib", "Z");
    Build();
    std::vector<std::string> full;
    for (int i = 0; i < 127; ++i)
        full.push_back("Full/" + std::to_string(i));
    Norvane::TestSupport::FillPlaylistEntries(Playlists(), {{"Two", {"Two/a", "Two/b"}}, {"Full", full}});
    mView->RebuildItems();
    MakeResultList({"X", "Y", "Z"});
    const size_t before = Playlists().GetEntries().size();

    mView->itemDragMove(RowsOver(5));
    EXPECT_EQ(mView->GetDropTargetHeader(), -1);
    EXPECT_FALSE(mView->IsDraggingLineShown());
    mView->itemDropped(RowsOver(5));
    Settle();
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_EQ(Playlists().GetEntries().size(), before);

    // Copy both songs of "Two", then paste after a song of "Full".
    mView->SetSelection({1, 2});
    mView->CopySelection();
    mView->SetSelection({10});
    const auto pasteEnabled = [&] {
        for (const PlaylistComponent::MenuItem& item : mView->BuildContextMenu(10))
            if (item.mText == "Paste")
                return item.mEnabled;
        return false;
    };
    EXPECT_FALSE(pasteEnabled());
    EXPECT_FALSE(mView->PasteSelection(10, mView->GetClipboard(), true, true));
    mView->SetSelection({1});
    mView->CopySelection();
    EXPECT_TRUE(pasteEnabled());
    // A move inside the full playlist adds nothing to it.
    const int32_t lastLine = static_cast<int32_t>(before) - 1;
    EXPECT_NE(mView->ComputeDropIndex({10, mView->GetRow(lastLine)->getBottom() - 2}, {5, 6}, false), -2);
    EXPECT_EQ(mView->ComputeDropIndex({10, mView->GetRow(lastLine)->getBottom() - 2}, {1, 2}, false), -2);
}

// Clicks on the lines: a song click loads exactly the song of that line (slots with holes before
// it), the current song loads nothing again, shift and command clicks select without loading, a
// command click on a selected line removes it and forgets the anchor, the fold button only folds.
TEST_F(PlaylistTree, ClicksSelectLoadAndFold)
{
    Build();
    std::map<std::string, std::string> paths;
    for (const char* name : {"a1", "a2", "b1", "b2", "b3"})
        paths[name] = AddLibraryPreset("Songs", name);
    Norvane::TestSupport::FillPlaylistEntries(
        Playlists(), {{"A", {paths["a1"], paths["a2"]}}, {"B", {paths["b1"], paths["b2"], paths["b3"]}}});
    // Empty slots between the songs of B: their slot numbers are 0, 4 and 9.
    const int32_t slots[] = {0, 4, 9};
    for (int32_t i = 0; i < 3; ++i)
        Playlists().mEntries[static_cast<size_t>(4 + i)].mSong.mIndex = slots[i];
    mView->RebuildItems();
    EXPECT_EQ(mView->GetRow(6)->GetText(), "10 - b3");

    const juce::ModifierKeys none;
    const juce::ModifierKeys shift(juce::ModifierKeys::shiftModifier);
    const juce::ModifierKeys command(juce::ModifierKeys::commandModifier);
    struct Case
    {
        const char* mWhat;
        int32_t mLine;
        juce::ModifierKeys mMods;
        std::set<int32_t> mSelection;
        int32_t mAnchor;
        int32_t mCurrent;
        int mLoads;
    };
    const std::vector<Case> cases = {
        {"a song", 6, none, {6}, 6, 6, 1},
        {"the current song", 6, none, {6}, 6, 6, 1},
        {"shift to a song above", 4, shift, {4, 5, 6}, 4, 6, 1},
        {"command adds", 1, command, {1, 4, 5, 6}, 1, 6, 1},
        {"command removes", 5, command, {1, 4, 6}, -1, 6, 1},
        {"shift without anchor selects as a plain click", 2, shift, {2}, 2, 6, 1},
        {"a header", 3, none, {3}, 3, 6, 1},
        {"shift and command add a range", 5, shift.withFlags(juce::ModifierKeys::commandModifier), {3, 4, 5}, 5, 6, 1},
        {"a song of another playlist", 2, none, {2}, 2, 2, 2},
    };
    for (const Case& c : cases)
    {
        EditableButton* row = mView->GetRow(c.mLine);
        ASSERT_NE(row, nullptr) << c.mWhat;
        mView->onSmartComponentClicked(row, uitest::EventAt(*row, row->getWidth() - 5.0f, 5.0f, c.mMods));
        EXPECT_EQ(mView->GetSelection(), c.mSelection) << c.mWhat;
        EXPECT_EQ(mView->GetSelectionAnchor(), c.mAnchor) << c.mWhat;
        EXPECT_EQ(Playlists().GetCurrentIndex(), c.mCurrent) << c.mWhat;
        EXPECT_EQ(LoadsStarted(), c.mLoads) << c.mWhat;
    }
    EXPECT_EQ(Playlists().GetCurrentPresetInfo().mPath, paths["a2"]);
    ASSERT_EQ(mManager.mLoaded.size(), 2u);
    EXPECT_EQ(mManager.mLoaded[0].first, "b3") << "the song on the clicked line";
    EXPECT_EQ(mManager.mLoaded[1].first, "a2");
    EXPECT_TRUE(mView->GetRow(2)->GetToggleState());
    EXPECT_FALSE(mView->GetRow(6)->GetToggleState());

    // The fold button of B: its songs hide, nothing else changes; again: they show.
    PlaylistDetailComponent* header = mView->GetHeaderRow(3);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->mExpandButton->GetText(), PlaylistComponent::kExpandUnfolded) << "a new playlist starts unfolded";
    const juce::Rectangle<int> fold = header->mExpandButton->getBounds();
    for (const bool expanded : {false, true})
    {
        mView->onSmartComponentClicked(
            header, uitest::EventAt(*header, static_cast<float>(fold.getCentreX()), static_cast<float>(fold.getCentreY())));
        EXPECT_EQ(mView->IsExpanded(1), expanded);
        EXPECT_EQ(header->mExpandButton->GetText(),
                  expanded ? PlaylistComponent::kExpandUnfolded : PlaylistComponent::kExpandCollapsed);
        for (int32_t line = 4; line <= 6; ++line)
            EXPECT_EQ(mView->GetRow(line)->isVisible(), expanded) << line;
        EXPECT_EQ(mView->GetSelection(), (std::set<int32_t>{2})) << "the fold button selects nothing";
        EXPECT_EQ(LoadsStarted(), 2);
    }
    // A folded playlist stays folded when the lines are rebuilt; the one of the current song unfolds.
    mView->ToggleFold(0);
    mView->ToggleFold(1);
    mView->RebuildItems();
    EXPECT_FALSE(mView->IsExpanded(1));
    EXPECT_FALSE(mView->GetRow(4)->isVisible());
    EXPECT_TRUE(mView->IsExpanded(0));
    EXPECT_TRUE(mView->GetRow(2)->isVisible());
}

// The current song stays current through edits without being loaded again (its unsaved changes
// stay); once it is deleted there is no current song.
TEST_F(PlaylistTree, EditsKeepTheCurrentSongWithoutLoadingItAgain)
{
    MakePlaylists({{"a1", "a2"}, {"b1"}});
    Build();
    EditableButton* song = mView->GetRow(2);
    mView->onSmartComponentClicked(song, uitest::EventAt(*song, song->getWidth() - 5.0f, 5.0f));
    ASSERT_EQ(Playlists().GetCurrentIndex(), 2);
    ASSERT_EQ(LoadsStarted(), 1);

    Playlists().InsertPresets({AddLibraryPreset("Lib", "Opening")}, 0, true);
    RightClick(5).Pick("Duplicate");
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 7u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "Opening", "a1", "a2", "#B", "b1", "b1"}));
    EXPECT_EQ(Playlists().GetCurrentIndex(), 3);
    EXPECT_TRUE(mView->GetRow(3)->GetToggleState());
    EXPECT_EQ(LoadsStarted(), 1) << "no edit loads the current song again";

    RightClick(3).Pick("Delete");
    popuptest::Answer(*mPopup, 0);
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 6u; }));
    EXPECT_EQ(Playlists().GetCurrentIndex(), -1);
    for (int32_t line = 0; line < 6; ++line)
        EXPECT_FALSE(mView->GetRow(line)->GetToggleState()) << line;
    EXPECT_EQ(LoadsStarted(), 1);
}

// Line sizes follow the scale (88 and 71 pixels at 1, 132 and 106 at 1.5); a scale that is 0 or
// not a number counts as 1, and a list without width yet gives finite text positions.
TEST_F(PlaylistTree, LineSizesStayFiniteBeforeLayout)
{
    class ScaledView : public PlaylistComponent
    {
    public:
        using PlaylistComponent::PlaylistComponent;
        float GetScale() const override { return mScale; }
        float mScale = 1.0f;
    };
    Norvane::TestSupport::FillPlaylistEntries(Playlists(), {{"A", {"A/a1"}}});
    ScaledView view("Scaled", mBrowser);
    struct Case
    {
        float mScale;
        int mWidth;
        int mHeaderHeight;
        int mSongHeight;
    };
    for (const Case& c : {Case{1.0f, 400, 88, 71}, Case{1.5f, 400, 132, 106}, Case{0.0f, 400, 88, 71},
                          Case{std::nanf(""), 400, 88, 71}, Case{1.0f, 0, 88, 71}})
    {
        view.mScale = c.mScale;
        view.setSize(c.mWidth, 300);
        view.RebuildItems();
        ASSERT_EQ(view.GetItems().size(), 2u);
        EXPECT_EQ(view.GetRow(0)->getHeight(), c.mHeaderHeight) << c.mScale << " " << c.mWidth;
        EXPECT_EQ(view.GetRow(1)->getHeight(), c.mSongHeight) << c.mScale << " " << c.mWidth;
        for (int32_t line : {0, 1})
            EXPECT_TRUE(std::isfinite(view.GetRow(line)->mTextX)) << c.mScale << " " << c.mWidth;
        if (c.mWidth > 0)
        {
            EXPECT_EQ(view.ItemIndexAtPosition({5, c.mHeaderHeight + 60}), 1);
            EXPECT_EQ(view.ItemIndexAtPosition({5, 10}), -1);
        }
    }
}

// The GUI file sets the lines' heights in its unscaled pixels ("playlist-height" for a header,
// "preset-height" for a song), so that lines can be as high as their text; the header's fold button
// stays inside the header and left of its text. A value that is no positive number keeps the default.
TEST_F(PlaylistTree, LineHeightsComeFromTheGuiFile)
{
    Norvane::TestSupport::FillPlaylistEntries(Playlists(), {{"A", {"A/a1"}}});
    struct Case
    {
        const char* mAttributes;
        int mHeaderHeight;
        int mSongHeight;
    };
    for (const Case& c : {Case{"", 88, 71}, Case{"playlist-height='22' preset-height='18'", 22, 18},
                          Case{"playlist-height='0' preset-height='tall'", 88, 71}})
    {
        SCOPED_TRACE(c.mAttributes);
        uitest::XmlFragment xml(std::string("<playlistcomponent ") + c.mAttributes + " />");
        DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
        std::unique_ptr<PlaylistComponent> view(PlaylistComponent::Create(xml.Node(), "Made", context, mBrowser, 1));
        view->setSize(200, 100);
        view->RebuildItems();
        ASSERT_EQ(view->GetItems().size(), 2u);
        PlaylistDetailComponent* header = view->GetHeaderRow(0);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->getHeight(), c.mHeaderHeight);
        EXPECT_EQ(view->GetRow(1)->getHeight(), c.mSongHeight);
        const juce::Rectangle<int> fold = header->mExpandButton->getBounds();
        EXPECT_GE(fold.getY(), 0);
        EXPECT_LE(fold.getBottom(), header->getHeight());
        EXPECT_LT(static_cast<float>(fold.getCentreX()), header->mTextX * static_cast<float>(header->getWidth()));
    }
}

// Rename in place: a double-click opens the header's editor on the playlist's name once the click
// has returned; Return renames the playlist through the controller after the editor's own handling,
// and the lines (the editor's among them) are rebuilt afterwards. The same for a song's line.
TEST_F(PlaylistTree, APlaylistIsRenamedInPlace)
{
    MakePlaylists({{"a1"}, {"b1"}});
    Build();
    PlaylistDetailComponent* header = mView->GetHeaderRow(2);
    ASSERT_NE(header, nullptr);
    mView->onSmartComponentDoubleClicked(header, uitest::EventAt(*header, header->getWidth() - 5.0f, 5.0f, {}, 2));
    EXPECT_FALSE(header->IsTextEditorShown());
    ASSERT_TRUE(RunUntil([&] { return header->IsTextEditorShown(); }));
    TextBox* editor = header->GetTextEditor();
    EXPECT_EQ(editor->GetEditor().getText().toStdString(), "B");
    editor->GetEditor().setText("Encore", false);
    header->textEditorReturnKeyPressed(editor->GetEditor());
    EXPECT_EQ(Playlists().GetPlaylistName(1), "B") << "renamed once the editor's event has returned";
    ASSERT_TRUE(RunUntil([&] { return Playlists().GetPlaylistName(1) == "Encore"; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "#Encore", "b1"}));
    EXPECT_EQ(mView->GetRow(2)->GetText(), "Encore");

    // The same name again posts nothing; a double-click on the fold button opens no editor.
    mView->PlaylistButtonTextValidated(1, "Encore");
    header = mView->GetHeaderRow(2);
    ASSERT_NE(header, nullptr);
    const juce::Rectangle<int> fold = header->mExpandButton->getBounds();
    mView->onSmartComponentDoubleClicked(header, uitest::EventAt(*header, static_cast<float>(fold.getCentreX()),
                                                                 static_cast<float>(fold.getCentreY()), {}, 2));
    Settle();
    EXPECT_FALSE(header->IsTextEditorShown());

    // A song line likewise: its editor opens on the song's name, and the song is renamed (its line
    // rebuilt) only after the editor's Return has returned.
    PresetsDetailComponent* song = mView->GetSongRow(3);
    ASSERT_NE(song, nullptr);
    // The song is current; Return on its unchanged name renames nothing and loads nothing again.
    mView->onSmartComponentClicked(song, uitest::EventAt(*song, song->getWidth() - 5.0f, 5.0f));
    ASSERT_EQ(LoadsStarted(), 1);
    mView->onSmartComponentDoubleClicked(song, uitest::EventAt(*song, song->getWidth() - 5.0f, 5.0f, {}, 2));
    ASSERT_TRUE(RunUntil([&] { return song->IsTextEditorShown(); }));
    TextBox* songEditor = song->GetTextEditor();
    EXPECT_EQ(songEditor->GetEditor().getText().toStdString(), "b1");
    song->textEditorReturnKeyPressed(songEditor->GetEditor());
    Settle();
    EXPECT_EQ(LoadsStarted(), 1);
    ASSERT_EQ(mView->GetSongRow(3), song) << "no rebuild";
    songEditor->GetEditor().setText("Finale", false);
    song->textEditorReturnKeyPressed(songEditor->GetEditor());
    EXPECT_EQ(Names()[3], "b1");
    ASSERT_TRUE(RunUntil([&] { return Names()[3] == "Finale"; }));
    EXPECT_EQ(mView->GetRow(3)->GetText(), "1 - Finale");
}

// Songs dragged within the list move in one drop: down or up inside their playlist, into the next
// playlist or the one above, several at once in their order (also when one of them already lies
// where the drop puts the first); the lines are numbered again from 1 in every playlist, and a moved
// song's copy moves to its new playlist's folder.
TEST_F(PlaylistTree, DraggedSongsMoveInOneDropAndAreNumberedAgain)
{
    struct Case
    {
        const char* mWhat;
        std::set<int32_t> mDragged;
        int32_t mLine; // dropped on the lower half of that line
        std::vector<std::string> mNames;
    };
    const std::vector<Case> cases = {
        {"one step down", {1}, 2, {"#A", "S2", "S1", "S3", "S4", "#B", "T1"}},
        {"one step up", {3}, 1, {"#A", "S1", "S3", "S2", "S4", "#B", "T1"}},
        {"into the next playlist", {4}, 6, {"#A", "S1", "S2", "S3", "#B", "T1", "S4"}},
        {"to the top of the playlist above", {6}, 0, {"#A", "T1", "S1", "S2", "S3", "S4", "#B"}},
        {"two songs apart, across", {1, 3}, 6, {"#A", "S2", "S4", "#B", "T1", "S1", "S3"}},
        {"two songs apart, the first already in place", {2, 4}, 1, {"#A", "S1", "S2", "S4", "S3", "#B", "T1"}},
    };
    Build();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        for (int32_t p = static_cast<int32_t>(Playlists().GetPlaylists().size()); p-- > 0;)
            Playlists().DeletePlaylist(p, true);
        MakePlaylists({{"S1", "S2", "S3", "S4"}, {"T1"}});
        ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "S1", "S2", "S3", "S4", "#B", "T1"}));
        ASSERT_EQ(LineTexts(), Numbered(Names()));

        mView->SetSelection(c.mDragged);
        EditableButton* source = mView->GetRow(*c.mDragged.begin());
        const EditableButton* target = mView->GetRow(c.mLine);
        const juce::DragAndDropTarget::SourceDetails drag(juce::var(PlaylistComponent::kDragSongs), source,
                                                          {10, target->getY() + target->getHeight() * 3 / 4});
        mView->itemDragMove(drag);
        EXPECT_TRUE(mView->IsDraggingLineShown());
        mView->itemDropped(drag);
        EXPECT_FALSE(mView->IsDraggingLineShown());
        EXPECT_TRUE(RunUntil([&] { return Names() == c.mNames; })) << ::testing::PrintToString(Names());
        EXPECT_EQ(LineTexts(), Numbered(c.mNames));
        const std::string folderB = Playlists().GetPlaylistsFolder() + "/B/";
        for (int32_t entry = Playlists().GetHeaderEntryIndex(1) + 1;
             entry < static_cast<int32_t>(Playlists().GetEntries().size()); ++entry)
        {
            const std::string path = Playlists().GetEntry(entry).mPath;
            EXPECT_EQ(path.rfind(folderB, 0), 0u) << path;
            EXPECT_TRUE(fs::is_regular_file(path)) << path;
        }
    }
}

// The context menu of the lines: Copy, then Paste on a song of another playlist pastes a copy after
// it; Duplicate copies a song in place and a playlist under a free name; Delete asks first, counting
// playlists and presets, and removes a playlist once with its songs when one of its songs is
// selected too.
TEST_F(PlaylistTree, TheMenuCopiesPastesDuplicatesAndDeletes)
{
    MakePlaylists({{"a1", "a2"}, {"b1"}});
    Build();
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "a2", "#B", "b1"}));

    ShownMenu menu = RightClick(1);
    EXPECT_EQ(MenuTexts(menu), (std::vector<std::string>{"Copy", "Paste", "Delete", "Duplicate", "", "Save As Preset"}));
    EXPECT_FALSE(menu.IsEnabled("Paste")) << "nothing copied yet";
    menu.Pick("Copy");
    EXPECT_EQ(mView->GetClipboard(), (std::set<int32_t>{1}));

    menu = RightClick(4);
    menu.Pick("Paste");
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 6u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "a2", "#B", "b1", "a1"}));
    EXPECT_EQ(LineTexts(), Numbered(Names()));
    EXPECT_NE(Playlists().GetEntry(5).mPath, Playlists().GetEntry(1).mPath);
    EXPECT_EQ(Playlists().GetEntry(5).mPath.rfind(Playlists().GetPlaylistsFolder() + "/B/", 0), 0u);
    EXPECT_EQ(mView->GetClipboard(), (std::set<int32_t>{1})) << "the clipboard holds what was pasted";

    RightClick(2).Pick("Duplicate");
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 7u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "a2", "a2", "#B", "b1", "a1"}));
    EXPECT_NE(Playlists().GetEntry(2).mPath, Playlists().GetEntry(3).mPath);

    menu = RightClick(4);
    EXPECT_EQ(MenuTexts(menu).back(), "Export Playlist");
    menu.Pick("Duplicate");
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 10u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "a2", "a2", "#B", "b1", "a1", "#B (1)", "b1", "a1"}));
    EXPECT_EQ(LineTexts(), Numbered(Names()));
    const std::string duplicated = Playlists().GetPlaylistsFolder() + "/B (1)";
    EXPECT_TRUE(fs::is_directory(duplicated));

    // The duplicated playlist and one of its songs, and a song of A.
    RightClick(7);
    RightClick(8, true);
    menu = RightClick(1, true);
    EXPECT_EQ(mView->GetSelection(), (std::set<int32_t>{1, 7, 8}));
    const std::string removedSong = Playlists().GetEntry(1).mPath;
    menu.Pick("Delete");
    EXPECT_EQ(popuptest::Shown(*mPopup), "Delete | Are you sure you want to delete 1 Playlist and 1 Song ?");
    EXPECT_EQ(Names().size(), 10u) << "nothing goes before Ok";
    popuptest::Answer(*mPopup, 0);
    ASSERT_TRUE(RunUntil([&] { return Names().size() == 6u; }));
    EXPECT_EQ(Names(), (std::vector<std::string>{"#A", "a2", "a2", "#B", "b1", "a1"}));
    EXPECT_EQ(LineTexts(), Numbered(Names()));
    EXPECT_FALSE(fs::exists(duplicated));
    EXPECT_FALSE(fs::exists(removedSong));
}

// "Export Playlists" in the menu of two selected playlists writes their archive where the save
// dialog says; both deleted through the menu, the archive's import brings them back with their songs.
// A cancelled import changes nothing and leaves no popup open.
TEST_F(PlaylistTree, PlaylistsExportedByTheMenuComeBackFromTheirArchive)
{
    MakePlaylists({{"a1", "a2"}, {"b1"}, {"c1"}});
    Build();
    const std::vector<std::string> before = Names();
    ASSERT_EQ(before, (std::vector<std::string>{"#A", "a1", "a2", "#B", "b1", "#C", "c1"}));
    const fs::path archive = fs::path(mFolder.Path()) / "out" / "Set.tbplaylist";
    fs::create_directories(archive.parent_path());
    struct Asked
    {
        std::string mTitle;
        std::string mPatterns;
        bool mSave;
    };
    std::vector<Asked> asked;
    juce::File answer(Norvane::ToJuceString(archive.string()));
    mView->SetFileLauncher([&](const std::string& inTitle, const std::string& inPatterns, bool inSave,
                               std::function<void(const juce::File&)> inDone) {
        asked.push_back({inTitle, inPatterns, inSave});
        inDone(answer);
    });

    EXPECT_EQ(MenuTexts(RightClick(0)).back(), "Export Playlist");
    ShownMenu menu = RightClick(3, true);
    EXPECT_EQ(mView->GetSelection(), (std::set<int32_t>{0, 3}));
    EXPECT_EQ(MenuTexts(menu).back(), "Export Playlists");
    menu.Pick("Export Playlists");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].mTitle, "Export Playlists: ");
    EXPECT_EQ(asked[0].mPatterns, "*.tbplaylist");
    EXPECT_TRUE(asked[0].mSave);
    ASSERT_TRUE(fs::is_regular_file(archive));

    RightClick(0);
    RightClick(3, true).Pick("Delete");
    EXPECT_EQ(popuptest::Shown(*mPopup), "Delete | Are you sure you want to delete 2 Playlists ?");
    popuptest::Answer(*mPopup, 0);
    ASSERT_TRUE(RunUntil([&] { return Names() == std::vector<std::string>{"#C", "c1"}; }));
    EXPECT_FALSE(fs::exists(Playlists().GetPlaylistsFolder() + "/A"));

    mView->ImportInPlaylists();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].mTitle, "Import");
    EXPECT_FALSE(asked[1].mSave);
    EXPECT_EQ(Names(), (std::vector<std::string>{"#C", "c1", "#A", "a1", "a2", "#B", "b1"}));
    EXPECT_EQ(LineTexts(), Numbered(Names()));
    for (int32_t entry : {3, 4, 6})
        EXPECT_TRUE(fs::is_regular_file(Playlists().GetEntry(entry).mPath)) << entry;
    EXPECT_FALSE(mPopup->isVisible());

    mPopup->Open(std::string());
    answer = juce::File();
    mView->ImportInPlaylists();
    EXPECT_FALSE(mPopup->isVisible());
    EXPECT_EQ(Names().size(), 7u);
}

// A song dragged out of its playlist and dropped on the result list leaves the playlist, its copy
// and the playlist file; a playlist's header, a drag the list started itself and a drop without the
// playlist controller remove nothing.
TEST_F(PlaylistTree, ASongDroppedOnTheResultListLeavesItsPlaylist)
{
    MakePlaylists({{"S1", "S2"}, {"T1"}});
    Build();
    MakeResultList({});
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "S1", "S2", "#B", "T1"}));
    const std::string copy = Playlists().GetEntry(2).mPath;
    ASSERT_TRUE(fs::is_regular_file(copy));
    const auto dropOnList = [&](int32_t inLine) {
        const juce::DragAndDropTarget::SourceDetails drag(juce::var(PlaylistComponent::kDragSongs),
                                                          mView->GetRow(inLine), {20, 20});
        mList->itemDragEnter(drag);
        mList->itemDropped(drag);
        EXPECT_FALSE(mList->IsDragOver());
        Settle();
    };

    dropOnList(2); // no playlist controller known yet
    EXPECT_EQ(Names().size(), 5u);
    mList->SetPlaylistController(&Playlists());
    dropOnList(0); // a header
    EXPECT_EQ(Names().size(), 5u);

    dropOnList(2);
    EXPECT_TRUE(RunUntil([&] { return Names() == std::vector<std::string>{"#A", "S1", "#B", "T1"}; }))
        << ::testing::PrintToString(Names());
    EXPECT_FALSE(fs::exists(copy)) << "the song's copy goes with it";
    std::ifstream file(PlaylistController::sPlaylistConfFile);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(written.find("S1"), std::string::npos);
    EXPECT_EQ(written.find("S2"), std::string::npos) << written;
    EXPECT_EQ(LineTexts(), Numbered(Names()));
}

// Taking a song out of its playlist by a drop on the result list is one step of the undo history:
// undo puts the song back at its place, in the tree and in the playlist file; redo takes it out again.
TEST_F(PlaylistTree, ASongDroppedOnTheResultListComesBackOnUndo)
{
    mManager.mHistory = std::make_unique<UndoSystem>([this] { return mManager.mNowNs += 1'000'000'000; });
    MakePlaylists({{"S1", "S2", "S3"}, {"T1"}});
    Build();
    MakeResultList({});
    mList->SetPlaylistController(&Playlists());
    const auto fileText = [] {
        std::ifstream file(PlaylistController::sPlaylistConfFile);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    const std::vector<std::string> before{"#A", "S1", "S2", "S3", "#B", "T1"};
    const std::vector<std::string> without{"#A", "S1", "S3", "#B", "T1"};
    ASSERT_EQ(Names(), before);
    const juce::DragAndDropTarget::SourceDetails drag(juce::var(PlaylistComponent::kDragSongs), mView->GetRow(2),
                                                      {20, 20});
    mList->itemDragEnter(drag);
    mList->itemDropped(drag);
    ASSERT_TRUE(RunUntil([&] { return Names() == without; })) << ::testing::PrintToString(Names());
    ASSERT_EQ(mManager.mHistory->GetNbTransactions(), 1);
    EXPECT_EQ(mManager.mHistory->GetTransactionName(1), "Remove Song : S2");

    mManager.mHistory->Undo();
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(LineTexts(), Numbered(before));
    const std::string back = Playlists().GetEntry(2).mPath;
    EXPECT_TRUE(fs::is_regular_file(back)) << back;
    EXPECT_NE(fileText().find("S2"), std::string::npos) << fileText();

    mManager.mHistory->Redo();
    EXPECT_EQ(Names(), without);
    EXPECT_FALSE(fs::exists(back));
    EXPECT_EQ(fileText().find("S2"), std::string::npos) << fileText();

    mManager.mHistory->Undo();
    EXPECT_EQ(Names(), before) << "the song comes back again";
}

// Songs moved together go one after another; when another instance changed their playlist before
// the moves run, the first move reads the list again and the others, whose places were taken from
// the old list, are not made: the list is the other instance's, and the view says so once.
TEST_F(PlaylistTree, SongsMovedTogetherStopOnceTheListWasReadAgain)
{
    MakePlaylists({{"S1", "S2", "S3", "S4"}, {"T1"}});
    Build();
    ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "S1", "S2", "S3", "S4", "#B", "T1"}));
    ASSERT_TRUE(mView->PasteSelection(0, {3, 4}, false, false));
    {
        auto other = PresetTests::MakeFolderBrowser(mFolder.Path());
        other->GetPlaylistController().Init();
        const std::string added = playlisttest::AddLibraryPreset(*other, mFolder.Path(), "Bank", "X");
        other->GetPlaylistController().InsertPresets({added}, 1, true);
    }
    Settle();
    const std::vector<std::string> theirs{"#A", "X", "S1", "S2", "S3", "S4", "#B", "T1"};
    EXPECT_EQ(Names(), theirs);
    EXPECT_TRUE(mPopup->isVisible());
    EXPECT_EQ(popuptest::Shown(*mPopup), "Action canceled | The song could not be moved");
    EXPECT_EQ(LineTexts(), Numbered(theirs));
}

// A playlist pasted or duplicated while another instance added one that this list has not read:
// the copy holds the songs, and the other instance's playlist stays as it was made.
TEST_F(PlaylistTree, APlaylistCopiedAfterAnotherInstanceAddedOneFillsTheCopy)
{
    struct Case
    {
        const char* mWhat;
        std::vector<std::string> mNames;
    };
    const Case cases[] = {
        {"paste", {"#A", "a1", "#B", "b1", "#A (1)", "a1", "#Untitled Playlist"}},
        {"duplicate", {"#A", "a1", "#B", "b1", "#Untitled Playlist", "#A (1)", "a1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        MakePlaylists({{"a1"}, {"b1"}});
        Build();
        ASSERT_EQ(Names(), (std::vector<std::string>{"#A", "a1", "#B", "b1"}));
        const bool paste = std::string(c.mWhat) == "paste";
        if (paste)
            RightClick(0).Pick("Copy");
        {
            auto other = PresetTests::MakeFolderBrowser(mFolder.Path());
            other->GetPlaylistController().Init();
            other->GetPlaylistController().AddUntitledPlaylist();
        }
        if (paste)
            RightClick(2).Pick("Paste");
        else
            RightClick(0).Pick("Duplicate");
        ASSERT_TRUE(RunUntil([&] { return Names().size() == c.mNames.size(); })) << ::testing::PrintToString(Names());
        EXPECT_EQ(Names(), c.mNames);
        for (const PlaylistRow& row : Playlists().GetPlaylists())
            EXPECT_GE(row.mIndex, 0) << row.mName;
        // A copy of the copy is numbered on from the name without its number, and filled too.
        const int32_t copy = paste ? 4 : 5;
        RightClick(copy).Pick("Duplicate");
        ASSERT_TRUE(RunUntil([&] { return Names().size() == c.mNames.size() + 2; }))
            << ::testing::PrintToString(Names());
        std::vector<std::string> more = c.mNames;
        more.insert(more.end(), {"#A (2)", "a1"});
        EXPECT_EQ(Names(), more);
        // The next case starts from no playlist.
        while (!Playlists().GetPlaylists().empty())
            Playlists().DeletePlaylist(Playlists().GetPlaylistNumber(0), true);
    }
}

// A slot builder's playlist tree skips the set-up of the editor's own tree (it needs the editor's
// message popup, save popup and scroll area, which a slot's GUI does not have); the editor's own
// tree asks for them, and says so when they are missing.
TEST_F(PlaylistTree, ASlotBuildersTreeSkipsTheEditorsSetUp)
{
    const std::string path = mFolder.Path() + "/slot_gui.xml";
    std::ofstream(path) << R"(<rootnode><components>
  <playlistcomponent title="Slot Playlists" x="0" y="0" w="400" h="300" fontsize="20" />
</components></rootnode>)";
    for (const int32_t slot : {1, 0})
    {
        SCOPED_TRACE(slot);
        LogCapture log("gui error\n");
        DUI::SmartComponent root("root");
        root.setSize(800, 600);
        factorytest::TestBuilder builder(&root, slot, &mManager);
        EXPECT_TRUE(builder.BuildUI(path, "", false)) << builder.GetLastError();
        EXPECT_EQ(HasMessage(log, "Mandatory component"), slot == 0);
        Playlists().SetPlaylistView(nullptr);
    }
}

// "Import Song or Preset" takes an archive made by "Export Preset..." (its presets go to the last
// playlist, each with its copy) as well as a single preset file.
TEST_F(PlaylistTree, AnExportedPresetArchiveAndAPresetFileImportIntoTheLastPlaylist)
{
    MakePlaylists({{"S1"}, {"T1"}});
    Build();
    PresetData exported;
    exported.mId.mName = "Exported";
    exported.mId.mPackName = "Bank";
    exported.mId.mInstrumentIndex = 28;
    exported.mFloatMap["Gain"] = 0.5f;
    const std::string archive = mFolder.Path() + "/out/Exported preset.tbp";
    fs::create_directories(mFolder.Path() + "/out");
    std::vector<PresetData> presets{exported};
    ASSERT_TRUE(mManager.ExportPresets(archive, presets, SPlaylists()));
    PresetData single = exported;
    single.mId.mName = "Single";
    const std::string file = mFolder.Path() + "/out/Single";
    ASSERT_TRUE(PresetData::WritePresetFile(file, single));

    std::string answer;
    mView->SetFileLauncher([&](const std::string&, const std::string&, bool,
                               std::function<void(const juce::File&)> inDone) {
        inDone(juce::File(Norvane::ToJuceString(answer)));
    });
    struct Case
    {
        std::string mPath;
        std::vector<std::string> mNames;
    };
    const Case cases[] = {
        {archive, {"#A", "S1", "#B", "T1", "Exported"}},
        {file, {"#A", "S1", "#B", "T1", "Exported", "Single"}},
    };
    for (const Case& c : cases)
    {
        answer = c.mPath;
        mView->ImportInPlaylists();
        EXPECT_FALSE(mPopup->isVisible()) << c.mPath << ": " << popuptest::Shown(*mPopup);
        EXPECT_EQ(Names(), c.mNames) << c.mPath;
        const int32_t last = static_cast<int32_t>(Names().size()) - 1;
        EXPECT_TRUE(fs::is_regular_file(Playlists().GetEntry(last).mPath)) << c.mPath;
    }
}
