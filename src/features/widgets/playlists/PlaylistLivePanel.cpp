/*
 * Shows the playlists as a stack of blocks, each with a line per song, and translates between the
 * controller's flat entry list and block and line numbers. Rebuild throws the whole tree away and
 * creates it again from the controller, then restores the selection from the stored numbers. A
 * click goes the other way: the line's file is searched in its playlist's entries and the index
 * found is passed to the controller. A double click lays an editable row over the line. Scrolling
 * depends on the viewport that InitAfterAllGUILoaded looks up.
 */
#include "widgets/playlists/PlaylistLivePanel.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/ZoomableComponent.h"
#include "widgets/playlists/PlaylistDetailButtons.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace Utils = DeclarativeUI::UIBuilderUtils;

// A text position as a fraction of a size; the position itself while the size is below a pixel.
float FractionOf(int inPosition, int inSize)
{
    // Position 24 in a width of 480 gives 0.05; a size of 0 takes the first branch and so avoids a
    // division by zero.
    return inSize < 1 ? static_cast<float>(inPosition) : static_cast<float>(inPosition) / static_cast<float>(inSize);
}

} // namespace

// ---- Song line ----

PresetLiveComponent::PresetLiveComponent(const std::string& inName, const SPresetInfo& inSong)
    : Button(inName, false), mIndex(inSong.mIndex), mFilePath(inSong.mPath), mName(inSong.mName)
{
}

PresetLiveComponent::~PresetLiveComponent() = default;

// Sets both colour pairs at once and applies the one that matches the current toggle state. The
// hover colour is also kept in mHoverColourSaved, from which ShowHighlight takes it.
void PresetLiveComponent::SetLineColours(juce::Colour inBackgroundOn, juce::Colour inBackgroundOff,
                                         juce::Colour inHover, juce::Colour inTextOn, juce::Colour inTextOff)
{
    mHasBackgroundColours = true;
    mBackgroundOn = inBackgroundOn;
    mBackgroundOff = inBackgroundOff;
    mBgColour = mOn ? mBackgroundOn : mBackgroundOff;
    mHoverColour = inHover;
    mHoverColourSaved = inHover;
    mHoverColourSavedValid = true;
    // The current line has the same colour hovered or not, so pointing at it does not make it look
    // deselected.
    mHoverColourOn = inBackgroundOn;
    // A fully transparent hover colour has nothing to show, so mouse movement then causes no
    // repaint.
    setRepaintsOnMouseActivity(inHover.getAlpha() != 0);
    mHasTextColours = true;
    mTextColourOn = inTextOn;
    mTextColourOff = inTextOff;
    mTextColourHover = inTextOff;
    SetTextColour(mOn ? mTextColourOn : mTextColourOff);
    mBorder = false;
    mAlphaHitTestDisabled = true;
}

// Highlighting borrows the hover colours and leaves the toggle state alone. As the hover colour of
// a line that is on equals its normal background, highlighting the current song does not change
// its look.
void PresetLiveComponent::ShowHighlight(bool inHighlighted)
{
    if (inHighlighted)
        mBgColour = mOn ? mHoverColourOn : mHoverColourSaved;
    else
        mBgColour = mOn ? mBackgroundOn : mBackgroundOff;
    repaint();
}

// ---- Playlist block ----

PlaylistLiveComponent::PlaylistLiveComponent(const std::string& inPlaylistName, int32_t inPlaylistIndex,
                                             std::vector<SPresetInfo> inSongs)
    : Button(inPlaylistName, false)
    , mPlaylistName(inPlaylistName)
    , mSongs(std::move(inSongs))
    , mPlaylistIndex(inPlaylistIndex)
{
}

PlaylistLiveComponent::~PlaylistLiveComponent()
{
    // Children go before the vectors that own them.
    removeAllChildren();
}

// Creates the lines and then the separators. The block's bounds, background and font must be set
// before the call, because the width, mBgColour and the effective font are read here. Lines are
// appended to mRows without clearing it, so a block is built once.
void PlaylistLiveComponent::Build(int inFirstLineY, int inLineHeight, int inIndent, float inScale,
                                  const Colours& inColours)
{
    mFirstLineY = inFirstLineY;
    mLineHeight = inLineHeight;
    SetDisplayedText(mPlaylistName);
    mHasTextColours = true;
    mTextColourOn = inColours.mPlaylistText;
    mTextColourOff = inColours.mPlaylistText;
    SetTextColour(inColours.mPlaylistText);

    const int width = getWidth();
    for (const SPresetInfo& song : mSongs)
    {
        // A song without a path or a name gets no line. Line numbers can therefore differ from
        // positions in mSongs, which is why lines are looked up by file.
        if (song.mPath.empty() || song.mName.empty())
            continue;
        // Each line starts where the previous one ends: with a first line at 40 and a height of
        // 30, the lines start at 40, 70 and 100.
        const int y = mRows.empty() ? inFirstLineY : mRows.back()->getBottom();
        auto line = std::make_unique<PresetLiveComponent>(getName().toStdString() + "_" + song.mName, song);
        line->setVisible(true);
        line->setBounds(0, y, width, inLineHeight);
        line->SetLineColours(inColours.mBackgroundActive, mBgColour, inColours.mHover, inColours.mTextActive,
                             inColours.mTextInactive);
        // Users see numbers from 1, so index 2 is shown as "3 - " and the name. The index is
        // widened to 64 bits first, so adding 1 cannot overflow.
        line->SetDisplayedText(std::to_string(static_cast<int64_t>(song.mIndex) + 1) + " - " + song.mName);
        line->SetToggleState(false);
        // The font takes two thirds of the line in whole pixels: a height of 30 gives 20. A height
        // of 1 would give 0 and is raised to 1.
        line->SetFont(GetEffectiveFont().withHeight(static_cast<float>(std::max(1, 2 * inLineHeight / 3))));
        line->mResizeFont = false;
        line->mJustification = juce::Justification::centredLeft;
        // Songs are indented twice as far as the playlist name, which Rebuild places at a single
        // indent.
        line->mTextX = FractionOf(2 * inIndent, width);
        addAndMakeVisible(line.get());
        mRows.push_back(std::move(line));
    }

    // The scale is truncated to whole pixels but never below one: 0.75 gives 1 and 2.5 gives 2.
    mSeparatorThickness = std::max(1, static_cast<int>(inScale));
    const int t = mSeparatorThickness;
    auto addSeparator = [&](const std::string& inName, int inY) {
        auto separator = std::make_unique<DeclarativeUI::SmartComponent>(inName);
        separator->setVisible(true);
        separator->setBounds(0, inY, width, t);
        separator->mBgColour = inColours.mSeparator;
        // A separator covers the last pixels of a line, so it must let clicks through to the line
        // beneath.
        separator->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(separator.get());
        mSeparators.push_back(std::move(separator));
    };
    // Separators are added after all the lines, which puts them in front. A line from 40 to 70
    // with a thickness of 2 gets its separator at 68.
    for (const auto& line : mRows)
        addSeparator(line->getName().toStdString() + "_Sep", line->getBottom() - t);
    // The topmost separator lies just above the first line, inside the header's area; a block
    // without lines has none.
    if (!mRows.empty())
        addSeparator(mRows.front()->getName().toStdString() + "_SepUp", inFirstLineY - t);
    repaint();
}

// Moves the selection within the block. The old line is switched off before the new number is
// checked, so a number out of range returns false with that line off and mSelectedRow unchanged.
bool PlaylistLiveComponent::SelectRow(int32_t inRow)
{
    if (mRows.empty())
        return false;
    if (mSelectedRow >= 0 && mSelectedRow < static_cast<int32_t>(mRows.size()))
        mRows[static_cast<size_t>(mSelectedRow)]->SetToggleState(false);
    if (inRow < 0 || inRow >= static_cast<int32_t>(mRows.size()))
        return false;
    mSelectedRow = inRow;
    mRows[static_cast<size_t>(inRow)]->SetToggleState(true);
    return true;
}

int32_t PlaylistLiveComponent::FindRow(const std::string& inPath) const
{
    // Paths are compared exactly, and a file listed twice in the playlist resolves to its first
    // line.
    for (size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i]->mFilePath == inPath)
            return static_cast<int32_t>(i);
    return -1;
}

// Only widths follow the block here; vertical positions and heights stay as Build set them until
// the panel rebuilds. A finished rename row is hidden and not deleted, because this call can come
// from that row's own focus callback.
void PlaylistLiveComponent::UpdateRelativeChildBounds()
{
    const int width = getWidth();
    for (const auto& line : mRows)
        line->setBounds(0, line->getY(), width, line->getHeight());
    for (const auto& separator : mSeparators)
        separator->setBounds(0, separator->getY(), width, separator->getHeight());
    // A rename row whose box has closed leaves its line visible again.
    for (juce::Component* child : getChildren())
        if (auto* rename = dynamic_cast<PresetsDetailComponent*>(child))
            if (!rename->IsTextEditorShown())
                rename->setVisible(false);
    SmartComponent::UpdateRelativeChildBounds();
    UpdateTextLayout();
}

// ---- Panel ----

PlaylistLivePanel::PlaylistLivePanel(const std::string& inName, PlaylistController* inPlaylistController)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mPlaylistController(inPlaylistController)
{
    // Without keyboard focus the panel would not receive the arrow keys that keyPressed handles.
    setWantsKeyboardFocus(true);
    RegisterSlot("UpdateLivePanel", std::function<void()>([this] { Guard("UpdateLivePanel", [this] { Rebuild(); }); }));
    // The controller keeps a plain pointer to the panel, which the destructor has to withdraw.
    if (mPlaylistController)
        mPlaylistController->SetLivePanel(this);
}

PlaylistLivePanel::~PlaylistLivePanel()
{
    // Another panel may have registered itself since, so the pointer is cleared only while it
    // still refers to this one.
    if (mPlaylistController && mPlaylistController->GetLivePanel() == this)
        mPlaylistController->SetLivePanel(nullptr);
    Clear();
}

// Builds a panel from its layout node and hands ownership to the caller as a raw pointer. Until
// then a unique_ptr holds it, so an exception while reading attributes does not leak it. Without a
// browser the panel has no controller and shows no playlists.
PlaylistLivePanel* PlaylistLivePanel::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             DeclarativeUI::UIBuilderContext& ioContext,
                                             PresetBrowserController* inBrowser)
{
    auto panel = std::make_unique<PlaylistLivePanel>(inName, inBrowser ? &inBrowser->GetPlaylistController() : nullptr);
    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The member's present value serves as the default, so an absent attribute keeps the colour
    // the class starts with.
    const auto colour = [&](const char* inAttribute, juce::Colour inDefault) {
        return NColour::GetColourAttribute(inAttribute, inNode, style, inDefault, ioContext);
    };
    panel->mPlaylistTextColour = colour("playlist-text-color", panel->mPlaylistTextColour);
    panel->mPresetTextColourActive = colour("preset-text-color-active", panel->mPresetTextColourActive);
    panel->mPresetTextColourInactive = colour("preset-text-color-inactive", panel->mPresetTextColourInactive);
    panel->mPresetBgColourActive = colour("preset-bg-color-active", panel->mPresetBgColourActive);
    panel->mPresetHoverColour = colour("preset-hover-color", panel->mPresetHoverColour);
    panel->mSeparatorColour = colour("separator-color", panel->mSeparatorColour);
    const auto size = [&](const char* inAttribute, int32_t inDefault) {
        const auto* attribute = Utils::GetAttribute(inAttribute, inNode, style);
        // An absent size keeps the default, whereas an attribute that is present but has no
        // leading number gives 0.
        return attribute ? LeadingInteger(attribute->value()) : inDefault;
    };
    panel->mPlaylistHeight = size("playlist-height", panel->mPlaylistHeight);
    panel->mPresetHeight = size("preset-height", panel->mPresetHeight);
    panel->mPlaylistMargin = size("playlist-margin", panel->mPlaylistMargin);
    return panel.release();
}

// Reads the number at the start of a text and ignores what follows: "32px" gives 32, " -5" gives
// -5 and "px" gives 0.
int32_t PlaylistLivePanel::LeadingInteger(const std::string& inText)
{
    const char* begin = inText.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    // A sign counts only with a digit right behind it, so a lone "-" gives 0.
    if (!(std::isdigit(static_cast<unsigned char>(*begin)) ||
          ((*begin == '-' || *begin == '+') && std::isdigit(static_cast<unsigned char>(begin[1])))))
        return 0;
    const long value = std::strtol(begin, nullptr, 10);
    // A long can be wider than 32 bits, so the value is clamped before it is narrowed.
    return static_cast<int32_t>(std::clamp<long>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

// Divides the panel's height by a fifth of the scaled line height. A panel of 600 with a preset
// height of 40 at scale 1.5 gives 600 / (40 * 1.5 * 0.2) = 50.
int32_t PlaylistLivePanel::ScrollBorder(int inPanelHeight, int32_t inPresetHeight, float inScale)
{
    const double line = static_cast<double>(inPresetHeight) * static_cast<double>(inScale) * 0.2;
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // heights.
    if (!(line > 0.0) || !std::isfinite(line))
        return 0;
    const double border = static_cast<double>(inPanelHeight) / line;
    // The clamp comes before the cast because converting a double outside the integer's range is
    // undefined.
    return static_cast<int32_t>(std::clamp(border, 0.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

// Detaches and destroys the whole tree. The current playlist and song numbers are kept on purpose:
// Rebuild uses them to select the same line again.
void PlaylistLivePanel::Clear()
{
    // The rename row is a child of one of the blocks but owned by the panel, so it goes before its
    // parent does.
    mRenameRow.reset();
    for (const auto& block : mPlaylists)
        for (const auto& line : block->mRows)
            line->RemoveListener(this);
    // Counting down keeps the remaining indices valid while children are removed.
    for (int i = getNumChildComponents() - 1; i >= 0; --i)
        removeChildComponent(i);
    mPlaylists.clear();
}

// Every block, line and rename row that existed before this call is destroyed by it, so no pointer
// to one may be used afterwards. Code that runs inside a row's callback has to post its work if
// that work leads here.
void PlaylistLivePanel::Rebuild()
{
    Clear();
    const float scale = GetScale();
    // Sizes are truncated to whole pixels: a height of 25 at scale 1.5 gives 37.
    const int headerH = static_cast<int>(scale * static_cast<float>(mPlaylistHeight));
    const int rowH = static_cast<int>(scale * static_cast<float>(mPresetHeight));
    const int indent = static_cast<int>(scale * static_cast<float>(mPlaylistMargin));
    const int width = getWidth();

    int total = 0;
    // A missing controller gives an empty list, so the loop body can use the pointer without
    // testing it.
    const std::vector<PlaylistRow> playlists =
        mPlaylistController ? mPlaylistController->GetPlaylists() : std::vector<PlaylistRow>();
    for (const PlaylistRow& playlist : playlists)
    {
        const int y = mPlaylists.empty() ? 0 : mPlaylists.back()->getBottom();
        auto block = std::make_unique<PlaylistLiveComponent>(playlist.mName, playlist.mIndex,
                                                             mPlaylistController->GetPlaylistSongs(playlist.mIndex));
        block->mSelectedRow = -1;
        block->setVisible(true);
        // Each side keeps a margin of 1.5 percent of the width: a width of 900 gives x = 13 and a
        // block 874 wide.
        const int x = static_cast<int>(static_cast<float>(width) * 0.015f);
        // The height is the header plus one row per song, so 40 + 5 * 30 = 190. It is computed in
        // 64 bits and capped before it is narrowed, so a huge song count cannot overflow; a
        // negative count is taken as 0.
        const int64_t height = static_cast<int64_t>(headerH) + static_cast<int64_t>(rowH) * std::max(0, playlist.mSongCount);
        block->setBounds(x, y, std::max(0, width - 2 * x),
                         static_cast<int>(std::min<int64_t>(height, std::numeric_limits<int>::max() / 4)));

        // The look is set before Build, which passes this background on to the lines and derives
        // their font from the block's.
        block->mBgColour = mBgColour;
        block->mJustification = juce::Justification::centredLeft;
        block->mTextX = FractionOf(indent, block->getWidth());
        block->mTextY = 0.0f;
        block->mTextW = 1.0f;
        // Limits the playlist name to the header strip; with a header of 40 in a block of 190 that
        // is about 0.21 of the height.
        block->mTextH = FractionOf(headerH, block->getHeight());
        block->mBorder = false;
        block->mAlphaHitTestDisabled = true;
        block->mResizeFont = false;
        block->SetFont(GetEffectiveFont().withHeight(std::max(1.0f, 2.0f * static_cast<float>(headerH) / 3.0f)));

        PlaylistLiveComponent::Colours colours{mPlaylistTextColour, mPresetTextColourActive, mPresetTextColourInactive,
                                               mPresetBgColourActive, mPresetHoverColour,    mSeparatorColour};
        block->Build(headerH, rowH, indent, scale, colours);
        // The lines exist only after Build, so the panel starts listening here; Clear undoes it.
        for (const auto& line : block->mRows)
            line->AddListener(this);
        addAndMakeVisible(block.get());
        total += block->getHeight();
        mPlaylists.push_back(std::move(block));
    }

    // The selection is restored by number and not by file. A playlist that no longer exists fails
    // this test, and SelectRow refuses a line number that is out of range.
    if (mCurrentPlaylist >= 0 && mCurrentPlaylist < static_cast<int32_t>(mPlaylists.size()))
        mPlaylists[static_cast<size_t>(mCurrentPlaylist)]->SelectRow(mCurrentSong);

    if (total > 0)
    {
        setBounds(getX(), getY(), width, total);
        setVisible(true);
    }
    else
    {
        // An empty panel is hidden but still takes its parent's width, or the display's without a
        // parent, because the next Rebuild derives the block widths from the panel's own width.
        int parentWidth = 0;
        if (getParentComponent())
            parentWidth = getParentComponent()->getWidth();
        else if (const juce::Displays::Display* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            parentWidth = display->userArea.getWidth();
        setBounds(getX(), getY(), parentWidth, 1);
        setVisible(false);
    }
    repaint();
}

std::pair<int32_t, int32_t> PlaylistLivePanel::GetEntryPosition(int32_t inEntryIndex) const
{
    if (mPlaylists.empty())
        return {-1, 0};
    // No entry (the current song given up for a preset of the browser): no block.
    if (!mPlaylistController || inEntryIndex < 0)
        return {-1, 0};
    const int32_t last = static_cast<int32_t>(mPlaylists.size()) - 1;
    const std::vector<PlaylistEntry>& entries = mPlaylistController->GetEntries();
    if (inEntryIndex >= static_cast<int32_t>(entries.size()))
        return {last, 0};
    // The blocks are the controller's playlists in order; the lines its songs (found by file).
    const int32_t block = mPlaylistController->GetPlaylistIndexOfEntry(inEntryIndex);
    if (block < 0 || block > last)
        return {last, 0};
    const PlaylistEntry& entry = entries[static_cast<size_t>(inEntryIndex)];
    if (entry.mIsHeader)
        return {block, -1};
    // The file is tried first because songs without a line shift the numbering.
    const int32_t row = mPlaylists[static_cast<size_t>(block)]->FindRow(entry.mSong.mPath);
    if (row >= 0)
        return {block, row};
    // Without a matching line the number is computed from the entry's distance to its header. It
    // may lie past the last line, so callers check it against mRows.
    return {block, inEntryIndex - mPlaylistController->GetHeaderEntryIndex(block) - 1};
}

// The reverse of GetEntryPosition: the parent block gives the playlist and the file gives the
// song. Returns -1 when either cannot be found.
int32_t PlaylistLivePanel::GetEntryIndexOfLine(const PresetLiveComponent& inLine) const
{
    if (!mPlaylistController)
        return -1;
    const auto* block = dynamic_cast<const PlaylistLiveComponent*>(inLine.getParentComponent());
    int32_t ordinal = -1;
    for (size_t i = 0; i < mPlaylists.size(); ++i)
        if (mPlaylists[i].get() == block)
            ordinal = static_cast<int32_t>(i);
    const int32_t header = mPlaylistController->GetHeaderEntryIndex(ordinal);
    if (header < 0)
        return -1;
    const std::vector<PlaylistEntry>& entries = mPlaylistController->GetEntries();
    // The search stops at the next header, so the same file in another playlist is not mistaken
    // for this line.
    for (size_t i = static_cast<size_t>(header) + 1; i < entries.size() && !entries[i].mIsHeader; ++i)
        if (entries[i].mSong.mPath == inLine.mFilePath)
            return static_cast<int32_t>(i);
    return -1;
}

// Moves the highlight, which is kept apart from the selection: toggle states and mSelectedRow are
// not touched.
void PlaylistLivePanel::HighlightEntry(int32_t inEntryIndex)
{
    if (mPlaylists.empty())
        return;
    if (mHighlightedPlaylist >= 0 && mHighlightedPlaylist < static_cast<int32_t>(mPlaylists.size()))
    {
        PlaylistLiveComponent& previous = *mPlaylists[static_cast<size_t>(mHighlightedPlaylist)];
        // All lines of the old block are reset and not just the highlighted one, so a stale line
        // number leaves no line lit.
        for (const auto& line : previous.mRows)
            line->ShowHighlight(false);
        previous.mHighlightedRow = -1;
        previous.repaint();
    }
    const auto [playlist, song] = GetEntryPosition(inEntryIndex);
    // The result is stored even if it is -1; the next call then finds no block to reset.
    mHighlightedPlaylist = playlist;
    mHighlightedSong = song;
    if (playlist < 0 || playlist >= static_cast<int32_t>(mPlaylists.size()))
        return;
    PlaylistLiveComponent& block = *mPlaylists[static_cast<size_t>(playlist)];
    block.repaint();
    if (song >= 0 && song < static_cast<int32_t>(block.mRows.size()))
    {
        block.mHighlightedRow = song;
        block.mRows[static_cast<size_t>(song)]->ShowHighlight(true);
    }
}

// Updates only what the panel shows and does not ask the controller to load anything. The old
// block is cleared first, since the new song may be in another one.
void PlaylistLivePanel::SetCurrentIndex(int32_t inEntryIndex)
{
    if (mCurrentPlaylist >= 0 && mCurrentPlaylist < static_cast<int32_t>(mPlaylists.size()))
    {
        PlaylistLiveComponent& previous = *mPlaylists[static_cast<size_t>(mCurrentPlaylist)];
        for (const auto& line : previous.mRows)
            line->SetToggleState(false);
        previous.mSelectedRow = -1;
    }
    const auto [playlist, song] = GetEntryPosition(inEntryIndex);
    mCurrentPlaylist = playlist;
    // A line of -1 stands for a header and does not replace the remembered song number.
    if (song != -1)
        mCurrentSong = song;
    if (playlist >= 0 && playlist < static_cast<int32_t>(mPlaylists.size()))
        mPlaylists[static_cast<size_t>(playlist)]->SelectRow(mCurrentSong);
}

// Brings an entry's line into view, or the top of its block when the entry has no line. Does
// nothing until the viewport has been found.
void PlaylistLivePanel::ScrollToIndex(int32_t inEntryIndex)
{
    if (!mZoomable)
        return;
    const auto [playlist, song] = GetEntryPosition(inEntryIndex);
    if (playlist < 0 || playlist >= static_cast<int32_t>(mPlaylists.size()))
        return;
    const PlaylistLiveComponent& block = *mPlaylists[static_cast<size_t>(playlist)];
    int ty = block.getY();
    // A line's position is relative to its block, so the two are added: a block at 190 and a line
    // at 70 give 260 in the panel.
    if (song >= 0 && song < static_cast<int32_t>(block.mRows.size()))
        ty += block.mRows[static_cast<size_t>(song)]->getY();
    const int border = ScrollBorder(getHeight(), mPresetHeight, GetScale());
    NorvaneViewport& viewport = mZoomable->GetViewport();
    // The scroll target is given relative to the visible area, hence the subtraction: a line at
    // 760 with the view at 500 becomes 260.
    viewport.autoScroll(-viewport.getViewPositionX(), ty - viewport.getViewPositionY(), border, 10000);
}

// Blocks and lines hold pixel sizes worked out for one width and scale, so a new layout rebuilds
// them instead of stretching them.
void PlaylistLivePanel::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    Rebuild();
}

void PlaylistLivePanel::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    setVisible(true);
    DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    // The viewport is searched from the root by its name. A missing root, a missing component and
    // one of another type all end as null and are treated as a fatal setup error below.
    mZoomable = root ? dynamic_cast<ZoomableComponent*>(root->GetChildComponent(kViewportName, true)) : nullptr;
    if (!mZoomable)
    {
        NLOG("gui", kLogError, "Cannot find zoomable parent of PlaylistLivePanel.");
        throw std::exception();
    }
}

bool PlaylistLivePanel::keyPressed(const juce::KeyPress& inKey)
{
    try
    {
        const juce::ModifierKeys mods = inKey.getModifiers();
        // Key combinations are declined, so the arrows act only when pressed alone; returning
        // false lets the key travel on.
        if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || !mPlaylistController)
            return false;
        if (inKey.getKeyCode() == juce::KeyPress::upKey)
        {
            mPlaylistController->SelectPreviousSong();
            return true;
        }
        if (inKey.getKeyCode() == juce::KeyPress::downKey)
        {
            mPlaylistController->SelectNextSong();
            return true;
        }
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "PlaylistLivePanel key press failed: ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "PlaylistLivePanel key press failed");
    }
    // Other keys end here, as does an arrow key whose handling threw, so neither is reported as
    // used.
    return false;
}

void PlaylistLivePanel::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("onSmartComponentClicked", [&] {
        const auto* line = dynamic_cast<PresetLiveComponent*>(inComponent);
        if (!line || !dynamic_cast<PlaylistLiveComponent*>(line->getParentComponent()) || !mPlaylistController)
            return;
        // The index is looked up at the moment of the click and not stored in the line, because
        // entries can move while the line exists.
        const int32_t entry = GetEntryIndexOfLine(*line);
        if (entry < 0)
        {
            NLOG("playlist", kLogWarning, "the live panel's song is not listed: ", line->mFilePath);
            return;
        }
        // The current song is not loaded again (the first click of a double-click made it current).
        if (entry != mPlaylistController->GetCurrentIndex())
            mPlaylistController->SetCurrentIndex(entry, false, false);
    });
}

void PlaylistLivePanel::onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent* inComponent,
                                                      const juce::MouseEvent&)
{
    Guard("onSmartComponentDoubleClicked", [&] {
        auto* line = dynamic_cast<PresetLiveComponent*>(inComponent);
        if (line && dynamic_cast<PlaylistLiveComponent*>(line->getParentComponent()))
            StartRename(*line);
    });
}

// Places an editable row exactly over the line, in the same block and with the same font and text
// offset, so the name seems to be edited in place. The line itself stays untouched underneath.
void PlaylistLivePanel::StartRename(PresetLiveComponent& inLine)
{
    auto* block = dynamic_cast<PlaylistLiveComponent*>(inLine.getParentComponent());
    if (!block || !mPlaylistController)
        return;
    const int32_t entry = GetEntryIndexOfLine(inLine);
    if (entry < 0)
        return;
    // Deleting the former row first means that at most one rename row exists at a time.
    mRenameRow.reset();
    auto row = std::make_unique<PresetsDetailComponent>(inLine.getName().toStdString() + "_Rename");
    row->mPlaylistController = mPlaylistController;
    row->mPlaylistNumber = mPlaylistController->GetPlaylistIndexOfEntry(entry);
    row->mSongIndex = entry - mPlaylistController->GetHeaderEntryIndex(row->mPlaylistNumber) - 1;
    // The path is what the posted rename uses to find the song again.
    row->mFilePath = inLine.mFilePath;
    row->mSongName = inLine.mName;
    row->mSongNameCopy = inLine.mName;
    row->SetStateBackgrounds(mPresetBgColourActive, block->mBgColour);
    row->SetStateColours(mPresetTextColourActive, mPresetTextColourInactive, mPresetTextColourInactive);
    row->SetFont(inLine.GetFont());
    row->mResizeFont = false;
    row->mJustification = juce::Justification::centredLeft;
    row->mTextX = inLine.mTextX;
    // The box starts with the bare name, without the number that the line displays in front of it.
    row->SetText(inLine.mName);
    row->setBounds(inLine.getBounds());
    block->addAndMakeVisible(row.get());
    // The panel takes ownership before the box opens. The row then lives on after this method
    // returns, until the next rename or Clear deletes it.
    mRenameRow = std::move(row);
    mRenameRow->StartRename();
}

} // namespace Norvane::JuceNorvaneLib
