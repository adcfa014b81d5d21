#pragma once

#include "Preset/PlaylistRecords.h"
#include "PresetBrowser/PlaylistViews.h"
#include "widgets/Button.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class PlaylistController;
class PresetBrowserController;
class ZoomableComponent;
class PresetsDetailComponent;

// One song line of the live panel: "<slot + 1> - <name>".
class PresetLiveComponent : public Button
{
public:
    PresetLiveComponent(const std::string& inName, const SPresetInfo& inSong);
    ~PresetLiveComponent() override;

    // The line's colours: background on and off, hover and hover while on, text on and off.
    void SetLineColours(juce::Colour inBackgroundOn, juce::Colour inBackgroundOff, juce::Colour inHover,
                        juce::Colour inTextOn, juce::Colour inTextOff);
    // Shows the line highlighted (the hover colour of its state) or plain.
    void ShowHighlight(bool inHighlighted);

    int32_t mIndex = 0;
    std::string mFilePath;
    std::string mName;
};

// One playlist of the live panel: its header strip and a line per song.
class PlaylistLiveComponent : public Button
{
public:
    PlaylistLiveComponent(const std::string& inPlaylistName, int32_t inPlaylistIndex, std::vector<SPresetInfo> inSongs);
    ~PlaylistLiveComponent() override;

    struct Colours
    {
        juce::Colour mPlaylistText;
        juce::Colour mTextActive;
        juce::Colour mTextInactive;
        juce::Colour mBackgroundActive;
        juce::Colour mHover;
        juce::Colour mSeparator;
    };
    // Makes the song lines (a record without a path or a name gets none) and their separators.
    void Build(int inFirstLineY, int inLineHeight, int inIndent, float inScale, const Colours& inColours);
    // Lights line inRow (an index in mRows); false when there is no such line.
    bool SelectRow(int32_t inRow);
    // The line of a song file; -1 when the block has none.
    int32_t FindRow(const std::string& inPath) const;

    void UpdateRelativeChildBounds() override;

    std::string mPlaylistName;
    std::vector<SPresetInfo> mSongs;
    std::vector<std::unique_ptr<PresetLiveComponent>> mRows;
    std::vector<std::unique_ptr<DeclarativeUI::SmartComponent>> mSeparators;
    int32_t mSelectedRow = -1;
    int32_t mHighlightedRow = -1;
    int32_t mPlaylistIndex = 0;

private:
    int mFirstLineY = 0;
    int mLineHeight = 0;
    int mSeparatorThickness = 1;
};

// The stage view of the playlists: a tall column of blocks, one per playlist, with a large line per
// song. A click on a line makes its song current, the Up and Down keys step through the songs, a
// double-click renames the song in place. Everything is read from the playlist controller, which
// tells the panel the current and the selected entry. Message thread only.
class PlaylistLivePanel : public DeclarativeUI::SmartComponent,
                          public DeclarativeUI::ISmartComponentListener,
                          public PlaylistLiveView
{
public:
    static constexpr const char* kViewportName = "Playlist Live Viewport";

    PlaylistLivePanel(const std::string& inName, PlaylistController* inPlaylistController);
    ~PlaylistLivePanel() override;

    // The creator of "liveplaylistpanel": the colours and sizes of the lines.
    static PlaylistLivePanel* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext, PresetBrowserController* inBrowser);

    bool keyPressed(const juce::KeyPress& inKey) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateRelativeChildBounds() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                       const juce::MouseEvent& inEvent) override;

    // What the playlist controller calls.
    void Rebuild() override;
    void Clear() override;
    // Entry index of the controller's list -> (block, line); the line is -1 for a header.
    std::pair<int32_t, int32_t> GetEntryPosition(int32_t inEntryIndex) const;
    void ScrollToIndex(int32_t inEntryIndex) override;
    void HighlightEntry(int32_t inEntryIndex) override;
    // The entry became current: its line is lit (a header keeps the last song's position).
    void SetCurrentIndex(int32_t inEntryIndex) override;
    // The entry index of a line, looked up in the controller's entries by the song's file; -1 when
    // the controller lists no such song.
    int32_t GetEntryIndexOfLine(const PresetLiveComponent& inLine) const;
    // Opens the rename box over a song line.
    void StartRename(PresetLiveComponent& inLine);
    PresetsDetailComponent* GetRenameRow() const { return mRenameRow.get(); }

    juce::Colour mPlaylistTextColour{0u};
    juce::Colour mPresetTextColourActive{0u};
    juce::Colour mPresetTextColourInactive{0u};
    juce::Colour mPresetBgColourActive{0u};
    juce::Colour mPresetHoverColour{0u};
    juce::Colour mSeparatorColour{0u};
    int32_t mPlaylistHeight = 60;
    int32_t mPresetHeight = 50;
    int32_t mPlaylistMargin = 0;

    std::vector<std::unique_ptr<PlaylistLiveComponent>> mPlaylists;
    int32_t mCurrentPlaylist = -1;
    int32_t mCurrentSong = -1;
    int32_t mHighlightedPlaylist = -1;
    int32_t mHighlightedSong = -1;

    PlaylistController* GetPlaylistController() const { return mPlaylistController; }
    ZoomableComponent* GetZoomable() const { return mZoomable; }

    // A size attribute: the leading decimal integer of the text, 0 when it does not begin with one.
    static int32_t LeadingInteger(const std::string& inText);
    // The border that scrolling keeps around the target line: the panel's height over a fifth of a
    // scaled line, 0 when the line height is 0.
    static int32_t ScrollBorder(int inPanelHeight, int32_t inPresetHeight, float inScale);

private:
    PlaylistController* mPlaylistController; // not owned
    ZoomableComponent* mZoomable = nullptr;  // not owned
    std::unique_ptr<PresetsDetailComponent> mRenameRow;
};

} // namespace Norvane::JuceNorvaneLib
