// The rows of the playlist view: the header row hands a typed name to its view and ends editing on
// Return, Escape or a loss of focus; a right click does not toggle a song row, which opens its text
// box only when told; both rows report drags to the view's listener.
#include "UITestSupport.h"

#include "widgets/PlaylistComponent.h"
#include "widgets/playlists/PlaylistDetailButtons.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;

namespace {

class RecordingView : public PlaylistComponent
{
public:
    RecordingView() : PlaylistComponent("Playlists Filter", nullptr) {}
    void PlaylistButtonTextValidated(int32_t inPlaylistNumber, const std::string& inText) override
    {
        mValidated.push_back(inPlaylistNumber);
        mTypedWhenValidated = inText;
    }
    std::vector<int32_t> mValidated;
    std::string mTypedWhenValidated;
    EditableButton* mRow = nullptr;
};

struct DragListener : DeclarativeUI::ISmartComponentListener
{
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        mDragged.push_back(inComponent);
    }
    std::vector<DeclarativeUI::SmartComponent*> mDragged;
};

juce::KeyPress Key(int inCode) { return juce::KeyPress(inCode); }

} // namespace

// Return hands the playlist number to the view while the typed name is still in the box, then ends
// editing; Escape (like a loss of focus) keeps the name and switches editing off, so that a later
// click only toggles.
TEST(PlaylistDetailRows, HeaderRowEndsEditingOnReturnAndEscape)
{
    uitest::EnsureJuceGui();
    RecordingView view;
    PlaylistDetailComponent row("Header");
    row.setBounds(0, 0, 200, 30);
    row.mOwner = &view;
    row.mPlaylistNumber = 3;
    row.mPlaylistName = "Gig";
    row.SetText("Gig");
    view.mRow = &row;
    EXPECT_EQ(row.GetMaxTextLength(), 30);
    EXPECT_FALSE(row.IsToggle());
    EXPECT_FALSE(row.mEditable);

    for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
    {
        row.mEditable = true;
        row.ShowTextEditor();
        row.GetTextEditor()->SetEditMode(true);
        juce::TextEditor& editor = row.GetTextEditor()->GetEditor();
        editor.setText("Encore", false);
        if (key == juce::KeyPress::returnKey)
            row.textEditorReturnKeyPressed(editor);
        else
            row.textEditorEscapeKeyPressed(editor);
        EXPECT_FALSE(row.mEditable) << key;
        EXPECT_FALSE(row.IsTextEditorShown()) << key;
        EXPECT_FALSE(row.GetTextEditor()->IsEditable()) << key;
    }
    EXPECT_EQ(view.mValidated, std::vector<int32_t>{3});
    EXPECT_EQ(view.mTypedWhenValidated, "Encore");
    EXPECT_EQ(row.GetText(), "Gig");
}

// A song row: a right click leaves its toggle alone and opens no text box; the rename command opens
// it with the name selected, Escape closes it; drags of either row reach the listener.
TEST(PlaylistDetailRows, SongRowClicksAndDrags)
{
    uitest::EnsureJuceGui();
    PresetsDetailComponent song("Song");
    song.setBounds(0, 0, 200, 30);
    EXPECT_EQ(song.GetMaxTextLength(), 32);
    EXPECT_TRUE(song.IsToggle());
    EXPECT_TRUE(song.mEditable);

    // Clicks never open the text box; a right click does not toggle.
    song.mouseUp(uitest::EventAt(song, 5.0f, 5.0f, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE(song.GetToggleState());
    EXPECT_FALSE(song.IsTextEditorShown());

    song.mSongName = "Ballad";
    song.StartRename();
    ASSERT_TRUE(song.IsTextEditorShown());
    juce::TextEditor& editor = song.GetTextEditor()->GetEditor();
    EXPECT_EQ(editor.getHighlightedText(), "Ballad");
    song.textEditorEscapeKeyPressed(editor);
    EXPECT_FALSE(song.IsTextEditorShown());

    DragListener listener;
    PlaylistDetailComponent header("Header");
    for (DeclarativeUI::SmartComponent* row : std::initializer_list<DeclarativeUI::SmartComponent*>{&song, &header})
    {
        row->AddListener(&listener);
        row->mouseDrag(uitest::EventAt(*row, 5.0f, 5.0f));
        row->RemoveListener(&listener);
    }
    EXPECT_EQ(listener.mDragged, (std::vector<DeclarativeUI::SmartComponent*>{&song, &header}));
}
