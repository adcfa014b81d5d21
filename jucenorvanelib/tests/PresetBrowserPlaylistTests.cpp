// The browser controller and its playlist view: the keyboard shortcuts of the playlist view, the
// playlist entries the hardware knob can focus with what they show, Previous/Next over songs and
// playlists, and the scrolling of the filter panel to a focused filter item.
#include "BrowserViewRecorders.h"
#include "PresetTestSupport.h"
#include "UITestSupport.h"

#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/PlaylistComponent.h"

#include "PlaylistEntries.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Norvane::JuceNorvaneLib;
using PresetTests::TemporaryFolder;

namespace {

// A playlist view whose on-screen state and hidden rows the test chooses.
class TestPlaylistView : public PlaylistComponent
{
public:
    explicit TestPlaylistView(PresetBrowserController& ioController) : PlaylistComponent("Playlist", &ioController) {}
    bool IsViewShowing() const override { return mShowing; }
    bool IsRowShowing(int32_t inIndex) const override
    {
        return PlaylistComponent::IsRowShowing(inIndex) && mHiddenRows.count(inIndex) == 0;
    }
    // The editing the shortcuts ask for, recorded.
    void DeleteCurrentSelection() override { ++mDeleteRequests; }
    void DuplicateSelection() override { ++mDuplicateRequests; }
    bool PasteSelection(int32_t inTarget, const std::set<int32_t>& inEntries, bool inCopy, bool inRefill) override
    {
        mPasteRequests.push_back({inTarget, inEntries, inCopy && inRefill});
        return true;
    }
    struct PasteRequest
    {
        int32_t mAfter;
        std::set<int32_t> mEntries;
        bool mCopyAndRefill;
    };
    bool mShowing = true;
    std::set<int32_t> mHiddenRows;
    int32_t mDeleteRequests = 0;
    int32_t mDuplicateRequests = 0;
    std::vector<PasteRequest> mPasteRequests;
};

class BrowserPlaylist : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        std::filesystem::create_directories(mFolder.Path() + "/presets");
        mBrowser = std::make_unique<PresetBrowserController>(mFolder.Path() + "/presets/db.db3", nullptr,
                                                             std::vector<std::string>{"Brisquel 2"}, false, false,
                                                             false);
        // Set A: One, Two; Set B: empty; Set C: Three.
        Norvane::TestSupport::FillPlaylistEntries(
            Playlists(), {{"Set A", {"Set A/One", "Set A/Two"}}, {"Set B", {}}, {"Set C", {"Set C/Three"}}});
    }
    PlaylistController& Playlists() { return mBrowser->GetPlaylistController(); }

    TemporaryFolder mFolder;
    std::unique_ptr<PresetBrowserController> mBrowser;
};

juce::KeyPress Key(int inCode, int inModifiers = 0)
{
    return juce::KeyPress(inCode, juce::ModifierKeys(inModifiers), 0);
}

} // namespace

// The shortcuts act on the playlist view only while it shows; Ctrl+V needs a selected entry and
// pastes what Ctrl+C copied after the last selected one.
TEST_F(BrowserPlaylist, ShortcutsActOnTheShowingPlaylistView)
{
    EXPECT_FALSE(mBrowser->HandleKeyPress(Key(juce::KeyPress::deleteKey)));
    TestPlaylistView view(*mBrowser);
    EXPECT_EQ(Playlists().GetPlaylistView(), &view);
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr int shift = juce::ModifierKeys::shiftModifier;
    constexpr int alt = juce::ModifierKeys::altModifier;

    struct Case
    {
        juce::KeyPress mKey;
        std::set<int32_t> mSelection;
        bool mHandled;
    };
    const std::vector<Case> cases = {
        {Key(juce::KeyPress::deleteKey), {1}, true},     {Key(juce::KeyPress::deleteKey, shift), {1}, false},
        {Key(juce::KeyPress::deleteKey, ctrl), {1}, false}, {Key(juce::KeyPress::deleteKey, alt), {1}, false},
        {Key('V', ctrl), {}, false},                     {Key('c', ctrl), {1, 2}, true},
        {Key('V', ctrl), {4, 5}, true},                  {Key('d', ctrl), {2}, true},
        {Key('C'), {1}, false},                          {Key('x', ctrl), {1}, false},
    };
    for (const Case& c : cases)
    {
        view.SetSelection(c.mSelection);
        EXPECT_EQ(mBrowser->HandleKeyPress(c.mKey), c.mHandled) << c.mKey.getTextDescription();
    }
    EXPECT_EQ(view.mDeleteRequests, 1);
    EXPECT_EQ(view.mDuplicateRequests, 1);
    EXPECT_EQ(view.GetClipboard(), (std::set<int32_t>{1, 2}));
    ASSERT_EQ(view.mPasteRequests.size(), 1u);
    EXPECT_EQ(view.mPasteRequests[0].mAfter, 5);
    EXPECT_EQ(view.mPasteRequests[0].mEntries, (std::set<int32_t>{1, 2}));
    EXPECT_TRUE(view.mPasteRequests[0].mCopyAndRefill);

    // A key pressed in the view reaches the controller; a hidden view takes none.
    view.SetSelection({2});
    EXPECT_TRUE(view.keyPressed(Key('d', ctrl)));
    view.mShowing = false;
    EXPECT_FALSE(mBrowser->HandleKeyPress(Key(juce::KeyPress::deleteKey)));
    EXPECT_EQ(view.mDeleteRequests, 1);
    EXPECT_EQ(view.mDuplicateRequests, 2);
}

// The knob focuses the entries whose rows show; a focused entry is selected and scrolled to, and
// shows its playlist and label, or "Playlist" and the name for a playlist's header. The view goes,
// the entries go.
TEST_F(BrowserPlaylist, PlaylistEntriesAreFocusableAndShowTheirPlaylist)
{
    EXPECT_TRUE(mBrowser->GetPlaylistItems().empty());
    {
        TestPlaylistView view(*mBrowser);
        view.mHiddenRows = {4, 5};
        std::vector<int32_t> indices;
        for (const auto& item : mBrowser->GetPlaylistItems())
        {
            EXPECT_EQ(item.mKind, PresetBrowserController::SelectionItem::kPlaylistEntry);
            EXPECT_EQ(item.mPlaylist, &Playlists());
            indices.push_back(item.mIndex);
        }
        EXPECT_EQ(indices, (std::vector<int32_t>{0, 1, 2, 3}));

        Playlists().SetCurrentIndex(2, false, true);
        struct Case
        {
            int32_t mIndex;
            PresetBrowserController::DisplayPair mDisplay;
        };
        for (const Case& c : {Case{2, {"Set A", "Two", true}}, Case{1, {"Set A", "One", false}},
                              Case{0, {"Playlist", "Set A", false}}, Case{3, {"Playlist", "Set B", false}}})
        {
            PresetBrowserController::SelectionItem item;
            item.mPlaylist = &Playlists();
            item.mIndex = c.mIndex;
            item.mKind = PresetBrowserController::SelectionItem::kPlaylistEntry;
            item.Highlight();
            EXPECT_EQ(Playlists().GetSelectedIndex(), c.mIndex);
            EXPECT_EQ(view.GetSelection(), std::set<int32_t>{c.mIndex});
            EXPECT_EQ(view.GetScrolledIndex(), c.mIndex);
            EXPECT_TRUE(item.GetDisplay() == c.mDisplay) << c.mIndex << " " << item.GetDisplay().mTitle << " "
                                                         << item.GetDisplay().mValue;
            item.ClearHighlight();
            EXPECT_EQ(Playlists().GetSelectedIndex(), -1);
        }
    }
    EXPECT_EQ(Playlists().GetPlaylistView(), nullptr);
    EXPECT_TRUE(mBrowser->GetPlaylistItems().empty());
}

// With a current entry and the playlist view showing, Previous/Next move over songs (with the flag
// or in preset mode) or playlists (filter mode), skipping headers and empty playlists and stopping
// at either end; with the view hidden they browse presets as before.
TEST_F(BrowserPlaylist, PreviousAndNextMoveOverSongsOrPlaylists)
{
    TestPlaylistView view(*mBrowser);
    struct Case
    {
        int32_t mFrom;
        bool mNext;
        bool mFlag;
        bool mFilterMode;
        int32_t mTo;
    };
    // Songs stop at the last song and rest on the first header; playlists wrap around at both ends.
    for (const Case& c : {Case{1, true, true, false, 2}, Case{2, true, false, false, 5}, Case{5, true, false, false, 5},
                          Case{5, false, true, false, 2}, Case{1, false, false, false, 0},
                          Case{2, true, false, true, 5}, Case{5, true, false, true, 1}, Case{5, false, false, true, 1},
                          Case{2, false, false, true, 5}, Case{1, true, true, true, 2}})
    {
        Playlists().SetCurrentIndex(c.mFrom, false, true);
        mBrowser->SetBrowsingFilters(c.mFilterMode);
        if (c.mNext)
            mBrowser->SelectNext(c.mFlag);
        else
            mBrowser->SelectPrevious(c.mFlag);
        EXPECT_EQ(Playlists().GetCurrentIndex(), c.mTo)
            << c.mFrom << (c.mNext ? " next" : " previous") << " flag " << c.mFlag << " filters " << c.mFilterMode;
    }
    view.mShowing = false;
    Playlists().SetCurrentIndex(1, false, true);
    mBrowser->SetBrowsingFilters(false);
    mBrowser->SelectNext(true);
    EXPECT_EQ(Playlists().GetCurrentIndex(), 1);
}

// A focused filter item (two grid lines high) is scrolled into the filter panel: up to its top when
// above, down to its bottom when below, not at all when in view or without a bound view.
TEST_F(BrowserPlaylist, TheFilterPanelScrollsToTheFocusedItem)
{
    struct Browser : PresetTests::RecordingBrowserView
    {
        SmartFilledComponent* FindFilterComponent(const std::string& inName) override
        {
            return inName == "Types Filter" ? &mTypes : nullptr;
        }
        PresetTests::RecordingFilterGrid mTypes{"Types Filter"};
    } view;
    view.mTypes.SetGeometry(100, 20);
    view.SetFilterPanelHeight(100);

    PresetBrowserController::SelectionItem item;
    item.mFilter = &mBrowser->GetTypesController();
    item.mKind = PresetBrowserController::SelectionItem::kTypes;
    item.mIndex = 5;
    mBrowser->ScrollToItem(item);
    EXPECT_EQ(view.GetFilterPanelScroll(), 0);

    mBrowser->SetPresetBrowser(&view);
    EXPECT_EQ(item.GetPosition(), 200);
    struct Case
    {
        int32_t mIndex;
        int32_t mScroll;
    };
    // Item 5: 200..240, below the panel 0..100; item 0: 100..140 above 140..240; item 1 in view;
    // item 4: 180..220 below 100..200.
    for (const Case& c : {Case{5, 140}, Case{0, 100}, Case{1, 100}, Case{4, 120}, Case{5, 140}})
    {
        item.mIndex = c.mIndex;
        mBrowser->ScrollToItem(item);
        EXPECT_EQ(view.GetFilterPanelScroll(), c.mScroll) << c.mIndex;
    }
    mBrowser.reset(); // before its view
}
