// The live panel of the playlists: its blocks and lines built from the controller, a click making
// exactly the song of that line current (also with slot holes and records that get no line), the
// arrow keys, sizes that read as 0, and a song renamed in place over a real playlist.
#include "BrowserTestSupport.h"
#include "ControlTestSupport.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"

#include "DeclarativeUI/ViewRenderState.h"
#include "Preset/PresetData.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/playlists/PlaylistDetailButtons.h"
#include "widgets/playlists/PlaylistLivePanel.h"

#include "PlaylistEntries.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Norvane::JuceNorvaneLib;
namespace fs = std::filesystem;

namespace {

class PlaylistLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        // A: One, Two; B: Three, Four, Five.
        Norvane::TestSupport::FillPlaylistEntries(
            Playlists(), {{"A", {"A/One", "A/Two"}}, {"B", {"B/Three", "B/Four", "B/Five"}}});
        mPanel = std::make_unique<PlaylistLivePanel>("Live", &Playlists());
        mParent.setBounds(0, 0, 400, 300);
        mParent.addChildComponent(*mPanel);
        mPanel->setBounds(0, 0, 400, 1);
    }
    void TearDown() override { mPanel.reset(); }
    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }

    // Slot holes in B (its songs stored at 0, 3 and 7) and records the panel draws no line for (no
    // path at slot 1, no name at slot 2), as the stored slots can give them.
    void MakeHoles()
    {
        auto& entries = Playlists().mEntries;
        const int32_t header = Playlists().GetHeaderEntryIndex(1);
        const int32_t slots[] = {0, 3, 7};
        for (int32_t i = 0; i < 3; ++i)
            entries[static_cast<size_t>(header + 1 + i)].mSong.mIndex = slots[i];
        std::vector<SPresetInfo>& records = entries[static_cast<size_t>(header)].mPlaylist.mPresets;
        for (int32_t i = 0; i < 3; ++i)
            records[static_cast<size_t>(i)].mIndex = slots[i];
        SPresetInfo noPath;
        noPath.mIndex = 1;
        noPath.mName = "Ghost";
        SPresetInfo noName;
        noName.mIndex = 2;
        noName.mPath = "B/Nameless";
        records.insert(records.begin() + 1, {noPath, noName});
    }

    PresetLiveComponent& Line(int32_t inBlock, int32_t inLine)
    {
        return *mPanel->mPlaylists.at(static_cast<size_t>(inBlock))->mRows.at(static_cast<size_t>(inLine));
    }
    void Click(PresetLiveComponent& inLine)
    {
        mPanel->onSmartComponentClicked(&inLine, uitest::EventAt(inLine, 5.0f, 5.0f));
    }

    PresetTests::TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mBrowser;
    DeclarativeUI::SmartComponent mParent{"Parent"};
    std::unique_ptr<PlaylistLivePanel> mPanel;
};

juce::KeyPress Key(int inCode, int inModifiers = 0)
{
    return juce::KeyPress(inCode, juce::ModifierKeys(inModifiers), 0);
}

} // namespace

// The blocks: one per playlist, inset by 1.5 % of the width, a 60-pixel header and 50 pixels per
// counted song; each line reads "<stored slot + 1> - <name>"; with no playlists the panel is one
// pixel high, as wide as its parent, and hidden. The controller finds the panel it made.
TEST_F(PlaylistLive, BlocksAndLinesFollowThePlaylists)
{
    EXPECT_EQ(Playlists().GetLivePanel(), mPanel.get());
    MakeHoles();
    mPanel->Rebuild();
    ASSERT_EQ(mPanel->mPlaylists.size(), 2u);
    const PlaylistLiveComponent& b = *mPanel->mPlaylists[1];
    EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(6, 160, 388, 60 + 3 * 50));
    EXPECT_EQ(b.mSongs.size(), 5u);
    ASSERT_EQ(b.mRows.size(), 3u);
    EXPECT_EQ(b.mRows[0]->GetText(), "1 - Three");
    EXPECT_EQ(b.mRows[1]->GetText(), "4 - Four");
    EXPECT_EQ(b.mRows[2]->GetText(), "8 - Five");
    EXPECT_EQ(b.mRows[1]->getBounds(), juce::Rectangle<int>(0, 110, 388, 50));
    EXPECT_EQ(mPanel->getBounds(), juce::Rectangle<int>(0, 0, 400, 160 + 210));
    EXPECT_TRUE(mPanel->isVisible());

    // Separators: one under each line and one over the first, a pixel thick below scale 2.
    for (const auto& [scale, thickness] : {std::pair{1.0f, 1}, std::pair{2.0f, 2}})
    {
        DeclarativeUI::ViewRenderState state;
        state.mScale = scale;
        mPanel->SetRenderState(&state);
        mPanel->Rebuild();
        const PlaylistLiveComponent& block = *mPanel->mPlaylists[1];
        ASSERT_EQ(block.mSeparators.size(), 4u);
        EXPECT_EQ(block.mSeparators[0]->getHeight(), thickness) << scale;
        EXPECT_EQ(block.mSeparators[0]->getBottom(), block.mRows[0]->getBottom()) << scale;
        EXPECT_EQ(block.mSeparators[3]->getBottom(), block.mRows[0]->getY()) << scale;
        mPanel->SetRenderState(nullptr);
    }

    Norvane::TestSupport::FillPlaylistEntries(Playlists(), {});
    mPanel->Rebuild();
    EXPECT_TRUE(mPanel->mPlaylists.empty());
    EXPECT_EQ(mPanel->getBounds(), juce::Rectangle<int>(0, 0, 400, 1));
    EXPECT_FALSE(mPanel->isVisible());
}

// A click on line k makes exactly that song current and lights it: the line is found among the
// controller's entries, whatever slot holes and line-less records the playlist has. The entry
// positions the controller hands the panel map back to the same lines.
TEST_F(PlaylistLive, ClickingALineMakesExactlyThatSongCurrent)
{
    MakeHoles();
    mPanel->Rebuild();
    struct Case
    {
        int32_t mBlock;
        int32_t mLine;
        int32_t mEntry;
        const char* mPath;
    };
    for (const Case& c : {Case{0, 0, 1, "A/One"}, Case{0, 1, 2, "A/Two"}, Case{1, 0, 4, "B/Three"},
                          Case{1, 1, 5, "B/Four"}, Case{1, 2, 6, "B/Five"}})
    {
        Click(Line(c.mBlock, c.mLine));
        EXPECT_EQ(Playlists().GetCurrentIndex(), c.mEntry) << c.mPath;
        EXPECT_EQ(Playlists().GetEntry(Playlists().GetCurrentIndex()).mPath, c.mPath);
        EXPECT_EQ(mPanel->mPlaylists[static_cast<size_t>(c.mBlock)]->mSelectedRow, c.mLine) << c.mPath;
        EXPECT_TRUE(Line(c.mBlock, c.mLine).GetToggleState()) << c.mPath;
        EXPECT_EQ(mPanel->GetEntryPosition(c.mEntry), std::make_pair(c.mBlock, c.mLine)) << c.mPath;
    }
    // Only the current line is lit.
    EXPECT_FALSE(Line(0, 1).GetToggleState());

    // Headers, and entries past the end.
    EXPECT_EQ(mPanel->GetEntryPosition(0), std::make_pair(0, -1));
    EXPECT_EQ(mPanel->GetEntryPosition(3), std::make_pair(1, -1));
    EXPECT_EQ(mPanel->GetEntryPosition(99), std::make_pair(1, 0));

    // A header made current keeps the last song's line.
    Playlists().SetCurrentIndex(3, false, true);
    EXPECT_EQ(mPanel->mCurrentPlaylist, 1);
    EXPECT_EQ(mPanel->mCurrentSong, 2);

    // No current song (a preset loaded from the browser): no line is lit.
    EXPECT_EQ(mPanel->GetEntryPosition(-1), std::make_pair(-1, 0));
    Playlists().SetCurrentIndex(6, false, true);
    Playlists().SetCurrentIndex(-1, false, true);
    for (const auto& block : mPanel->mPlaylists)
        for (const auto& line : block->mRows)
            EXPECT_FALSE(line->GetToggleState()) << line->GetText();
}

// Up and Down without modifiers step to the previous and next song (across playlists); with Shift,
// Ctrl or Alt, and for other keys, the panel does nothing.
TEST_F(PlaylistLive, ArrowKeysStepThroughTheSongs)
{
    mPanel->Rebuild();
    Playlists().SetCurrentIndex(2, false, true);
    struct Case
    {
        juce::KeyPress mKey;
        bool mHandled;
        int32_t mCurrent;
    };
    for (const Case& c : {Case{Key(juce::KeyPress::downKey), true, 4}, Case{Key(juce::KeyPress::downKey), true, 5},
                          Case{Key(juce::KeyPress::upKey), true, 4}, Case{Key(juce::KeyPress::upKey), true, 2},
                          Case{Key(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier), false, 2},
                          Case{Key(juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier), false, 2},
                          Case{Key(juce::KeyPress::downKey, juce::ModifierKeys::altModifier), false, 2},
                          Case{Key('x'), false, 2}})
    {
        EXPECT_EQ(mPanel->keyPressed(c.mKey), c.mHandled) << c.mKey.getTextDescription();
        EXPECT_EQ(Playlists().GetCurrentIndex(), c.mCurrent) << c.mKey.getTextDescription();
    }
    EXPECT_TRUE(Line(0, 1).GetToggleState());
}

// Sizes are a leading integer ("abc" reads 0); a song height of 0 gives no line height to divide
// by: scrolling keeps no border instead of an infinite one, and building and scrolling stay sound.
TEST_F(PlaylistLive, SizesThatReadAsZeroDivideByNothing)
{
    for (const auto& [text, value] :
         {std::pair{"42", 42}, std::pair{"42px", 42}, std::pair{"abc", 0}, std::pair{"", 0}, std::pair{"-3", -3}})
        EXPECT_EQ(PlaylistLivePanel::LeadingInteger(text), value) << text;
    EXPECT_EQ(PlaylistLivePanel::ScrollBorder(600, 50, 1.0f), 60);
    EXPECT_EQ(PlaylistLivePanel::ScrollBorder(600, 50, 2.0f), 30);
    EXPECT_EQ(PlaylistLivePanel::ScrollBorder(600, 0, 1.0f), 0);
    EXPECT_EQ(PlaylistLivePanel::ScrollBorder(600, 50, 0.0f), 0);
    EXPECT_EQ(PlaylistLivePanel::ScrollBorder(600, -5, 1.0f), 0);

    DeclarativeUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    uitest::XmlFragment xml("<liveplaylistpanel preset-height=\"abc\" playlist-height=\"0\" playlist-margin=\"12x\" "
                            "preset-bg-color=\"ff112233\" separator-color=\"ff445566\" />");
    std::unique_ptr<PlaylistLivePanel> panel(PlaylistLivePanel::Create(xml.Node(), "Live2", context, mBrowser.get()));
    EXPECT_EQ(panel->mPresetHeight, 0);
    EXPECT_EQ(panel->mPlaylistHeight, 0);
    EXPECT_EQ(panel->mPlaylistMargin, 12);
    EXPECT_EQ(panel->mSeparatorColour, juce::Colour(0xff445566u));
    EXPECT_EQ(Playlists().GetLivePanel(), panel.get());
    panel->setBounds(0, 0, 300, 1);
    panel->Rebuild();
    ASSERT_EQ(panel->mPlaylists.size(), 2u);
    EXPECT_EQ(panel->mPlaylists[1]->mRows[0]->getHeight(), 0);
    for (float x : {panel->mPlaylists[0]->mTextX, panel->mPlaylists[0]->mTextH})
        EXPECT_TRUE(std::isfinite(x));
    panel.reset();
    EXPECT_EQ(Playlists().GetLivePanel(), nullptr);
}

namespace {

// A real playlist database and user folder: songs are preset copies that a rename rewrites.
class PlaylistLiveRename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Norvane::Resources::GetInstance()->ResetForModulePath(mFolder.Path() + "/module/Brisquel 2.so");
        PlaylistController::InitPlaylistFilePath();
        mBrowser = PresetTests::MakeFolderBrowser(mFolder.Path());
        PresetTests::RunSongRemovalsInline(Playlists());
        Playlists().Init();
        Playlists().CreateOrRenamePlaylist("Set", 0, true, false);
        std::vector<std::string> paths;
        for (const char* name : {"Intro", "Ballad", "Encore"})
            paths.push_back(AddLibraryPreset(name));
        Playlists().AppendPresets(paths, 0, true);
        mParent.setBounds(0, 0, 400, 300);
    }
    void TearDown() override
    {
        mPanel.reset();
        mBrowser.reset();
    }
    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }

    std::string AddLibraryPreset(const std::string& inName)
    {
        const fs::path path = fs::path(mFolder.Path()) / "presets" / "User" / "Bank" / inName;
        PresetData preset;
        preset.mId.mName = inName;
        preset.mId.mPackName = "Bank";
        preset.mId.mInstrumentIndex = 28;
        preset.mId.mType = "Piano";
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(PresetData::WritePresetFile(path.string(), preset));
        const std::string stored = NormalizePresetPath(path.string());
        mBrowser->AddOrUpdatePreset(preset.mId, stored, 0, true);
        return stored;
    }
    std::vector<std::string> SongNames()
    {
        std::vector<std::string> names;
        for (const PlaylistEntry& entry : Playlists().GetEntries())
            if (!entry.mIsHeader)
                names.push_back(entry.mSong.mName);
        return names;
    }
    void Pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); }

    PresetTests::GuiUserFolder mFolder;
    std::unique_ptr<PresetBrowserController> mBrowser;
    DeclarativeUI::SmartComponent mParent{"Parent"};
    std::unique_ptr<PlaylistLivePanel> mPanel;
};

} // namespace

// Double-click a line, type, Return: the song is renamed once the key's callback has returned (the
// rename rebuilds the panel, and with it the row whose callback runs), the panel shows the new
// name, and the rename row is gone. An empty name, or Escape, renames nothing.
TEST_F(PlaylistLiveRename, DoubleClickTypeReturnRenamesTheSong)
{
    mPanel = std::make_unique<PlaylistLivePanel>("Live", &Playlists());
    mParent.addChildComponent(*mPanel);
    mPanel->setBounds(0, 0, 400, 1);
    mPanel->Rebuild();
    ASSERT_EQ(mPanel->mPlaylists.size(), 1u);
    ASSERT_EQ(mPanel->mPlaylists[0]->mRows.size(), 3u);

    PresetLiveComponent& line = *mPanel->mPlaylists[0]->mRows[1];
    line.mouseDoubleClick(uitest::EventAt(line, 5.0f, 5.0f, {}, 2));
    juce::Component::SafePointer<PresetsDetailComponent> row(mPanel->GetRenameRow());
    ASSERT_NE(row.getComponent(), nullptr);
    ASSERT_TRUE(row->IsTextEditorShown());
    juce::TextEditor& editor = row->GetTextEditor()->GetEditor();
    EXPECT_EQ(editor.getText(), "Ballad");
    EXPECT_EQ(editor.getHighlightedText(), "Ballad");

    // The text box's Return callback, as the editor delivers it: the row outlives it, and the
    // rename follows once it has returned.
    editor.setText("Finale", false);
    row->textEditorReturnKeyPressed(editor);
    EXPECT_NE(row.getComponent(), nullptr);
    EXPECT_EQ(SongNames(), (std::vector<std::string>{"Intro", "Ballad", "Encore"}));
    Pump();
    EXPECT_EQ(SongNames(), (std::vector<std::string>{"Intro", "Finale", "Encore"}));
    EXPECT_EQ(row.getComponent(), nullptr);
    ASSERT_EQ(mPanel->mPlaylists.size(), 1u);
    EXPECT_EQ(mPanel->mPlaylists[0]->mRows[1]->GetText(), "2 - Finale");
    EXPECT_TRUE(fs::is_regular_file(Playlists().GetEntry(2).mPath));

    // The whole road: double-click, type, Return key.
    PresetLiveComponent& last = *mPanel->mPlaylists[0]->mRows[2];
    last.mouseDoubleClick(uitest::EventAt(last, 5.0f, 5.0f, {}, 2));
    ASSERT_NE(mPanel->GetRenameRow(), nullptr);
    juce::TextEditor& typed = mPanel->GetRenameRow()->GetTextEditor()->GetEditor();
    typed.setText("Coda", false);
    EXPECT_TRUE(typed.keyPressed(Key(juce::KeyPress::returnKey)));
    Pump();
    EXPECT_EQ(SongNames(), (std::vector<std::string>{"Intro", "Finale", "Coda"}));
    EXPECT_EQ(mPanel->mPlaylists[0]->mRows[2]->GetText(), "3 - Coda");

    // An empty name, and Escape: nothing changes, the row's box closes.
    for (const bool escape : {false, true})
    {
        PresetLiveComponent& again = *mPanel->mPlaylists[0]->mRows[2];
        again.mouseDoubleClick(uitest::EventAt(again, 5.0f, 5.0f, {}, 2));
        PresetsDetailComponent* rename = mPanel->GetRenameRow();
        ASSERT_NE(rename, nullptr);
        juce::TextEditor& box = rename->GetTextEditor()->GetEditor();
        box.setText(escape ? "Other" : "", false);
        box.keyPressed(Key(escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        Pump();
        EXPECT_EQ(SongNames(), (std::vector<std::string>{"Intro", "Finale", "Coda"})) << escape;
        if (escape)
        {
            EXPECT_FALSE(rename->IsTextEditorShown());
            EXPECT_FALSE(rename->isVisible());
        }
    }
}

// A rename posted for a song that is no longer listed, or after the controller is gone, does nothing.
TEST_F(PlaylistLiveRename, APostedRenameLooksTheSongUpWhenItRuns)
{
    const std::string path = Playlists().GetEntry(1).mPath;
    PresetsDetailComponent::PostRename(&Playlists(), path, "Opening");
    PresetsDetailComponent::PostRename(&Playlists(), "/nowhere/Gone", "Lost");
    Playlists().RemoveSong(path, 0, true);
    Pump();
    EXPECT_EQ(SongNames(), (std::vector<std::string>{"Ballad", "Encore"}));

    PresetsDetailComponent::PostRename(&Playlists(), Playlists().GetEntry(1).mPath, "Opening");
    mBrowser.reset();
    Pump();
}
