// The playlist tree built from a GUI file over a real preset database and user folder: clicks,
// folding and the current song; presets dragged from the result list; the song limit of drops and
// pastes; sizes when the scale or the width is not usable yet; a playlist renamed in place.
#include "BrowserTestSupport.h"
#include "FactoryTestSupport.h"
#include "PlaylistEntries.h"
#include "PresetManagerTestSupport.h"
#include "PlaylistTestSupport.h"
#include "PresetTestSupport.h"
#include "SavePopupTestSupport.h"
#include "UITestSupport.h"

#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "Resources.h"
#include "ScopedEnv.h"
#include "dialogs/MessagePopup.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/TextBox.h"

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
    std::map<std::string, float> mGuiValues;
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
        PlaylistTreeRow* row = mView->GetRow(c.mLine);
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
    PlaylistTreeRow* header = mView->GetRow(3);
    const juce::Rectangle<int> fold = header->GetExpandButton()->getBounds();
    for (const bool expanded : {false, true})
    {
        mView->onSmartComponentClicked(
            header, uitest::EventAt(*header, static_cast<float>(fold.getCentreX()), static_cast<float>(fold.getCentreY())));
        EXPECT_EQ(mView->IsExpanded(1), expanded);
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

// Rename in place: a double-click opens the header's editor on the playlist's name once the click
// has returned; Return renames the playlist through the controller after the editor's own handling,
// and the lines (the editor's among them) are rebuilt afterwards.
TEST_F(PlaylistTree, APlaylistIsRenamedInPlace)
{
    MakePlaylists({{"a1"}, {"b1"}});
    Build();
    PlaylistTreeRow* header = mView->GetRow(2);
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
    header = mView->GetRow(2);
    const juce::Rectangle<int> fold = header->GetExpandButton()->getBounds();
    mView->onSmartComponentDoubleClicked(header, uitest::EventAt(*header, static_cast<float>(fold.getCentreX()),
                                                                 static_cast<float>(fold.getCentreY()), {}, 2));
    Settle();
    EXPECT_FALSE(header->IsTextEditorShown());
}
