// The playlist tree: its lines, their look and layout, selection, folding and the current song.
// The editing (menu, clipboard, drag and drop, import, export) is in PlaylistComponentEdit.cpp.
#include "widgets/PlaylistComponent.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Params/InstrumentIds.h"
#include "NColour.h"
#include "NFont.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ZoomableComponent.h"
#include "widgets/playlists/PlaylistLivePanel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

// A header line of 88 pixels has its fold button centred at x 75 and its text from x 105; both
// follow the header's height.
constexpr float kReferenceHeaderHeight = 88.0f;
// Comes to a 71 pixel icon on a header of 88 pixels.
constexpr float kHeaderIconFraction = 0.8068182f;
constexpr float kExpandCentre = 75.0f;
constexpr float kHeaderTextX = 105.0f;
// Multiplies the tree's text x, in pixels, to give a song's text x: 20 pixels at scale 1 become
// 32, which indents the songs.
constexpr float kSongTextXFactor = 1.6f;
constexpr float kSongTextAlpha = 0.6f;
const char* const kHeaderHint = "Drag & Drop presets from the presets list";

bool IsMultiInstrumentHost()
{
    return InstrumentIds::GetCurrentInstrumentIndex() == InstrumentIds::kTonebayIndex;
}

// Scales the colour's own alpha instead of replacing it, so a translucent text colour stays
// proportionally fainter. An opaque colour of alpha 255 with factor 0.6 gets 153; the upper limit
// of 255 keeps a factor above 1 from wrapping round in the 8-bit cast.
juce::Colour WithAlphaFactor(juce::Colour inColour, float inFactor)
{
    const float alpha = std::min(255.0f, std::round(static_cast<float>(inColour.getAlpha()) * inFactor));
    return inColour.withAlpha(static_cast<juce::uint8>(alpha));
}

// A fraction of a width for an x in pixels; the pixels themselves while the width is below 1.
float TextXFraction(float inPixels, int inWidth)
{
    return inWidth >= 1 ? inPixels / static_cast<float>(inWidth) : inPixels;
}

// The icon font of the fold glyphs; the default font where the icon font is missing.
juce::Font GlyphFont()
{
    // A missing font must not stop the lines from being built, so a standard exception is logged
    // and turned into a usable font.
    try
    {
        return NFont::GetInstance()->GetFont("fontawesome-webfont.ttf");
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogWarning, "Playlist fold glyphs: ", exception.what());
        return juce::Font(20.0f);
    }
}

} // namespace

// ---- The lines ----

bool PlaylistComponent::IsHeaderRow(const EditableButton* inRow)
{
    return dynamic_cast<const PlaylistDetailComponent*>(inRow) != nullptr;
}

// Reads the number that RebuildItems stored in the line, so it needs no lookup in the controller.
// A null line or one of another type gives -1.
int32_t PlaylistComponent::PlaylistOfRow(const EditableButton* inRow)
{
    if (const auto* header = dynamic_cast<const PlaylistDetailComponent*>(inRow))
        return header->mPlaylistNumber;
    if (const auto* song = dynamic_cast<const PresetsDetailComponent*>(inRow))
        return song->mPlaylistNumber;
    return -1;
}

// A header or a null line gives an empty path, so callers need not check the type of the line
// first.
std::string PlaylistComponent::SongPathOfRow(const EditableButton* inRow)
{
    const auto* song = dynamic_cast<const PresetsDetailComponent*>(inRow);
    return song ? song->mFilePath : std::string();
}

// The position must be relative to the line, because the button's bounds are in its parent's
// coordinates. Callers convert mouse events with getEventRelativeTo before asking.
bool PlaylistComponent::IsInExpandButton(const EditableButton& inRow, juce::Point<int> inPosition)
{
    return inRow.mExpandButton && inRow.mExpandButton->getBounds().contains(inPosition);
}

// ---- The tree ----

PlaylistComponent::PlaylistComponent(const std::string& inName, PresetBrowserController* inController,
                                     int32_t inSkipInit)
    : SCList(inName, true), mBrowserController(inController), mSkipInit(static_cast<uint32_t>(inSkipInit)),
      mDraggingLine(inName + "_DraggingLine")
{
    mDraggingLine.mBgColour = juce::Colour(0xffc8a45au);
    // The marker is drawn where the mouse is dragging, so it must let mouse events through to the
    // lines below it. It is added hidden.
    mDraggingLine.setInterceptsMouseClicks(false, false);
    addChildComponent(mDraggingLine);
    RegisterSignal("ShowOrHideRenumberPlaylists", &mSigShowOrHideRenumber);
    RegisterSignal("SelectionChanged", &mSigSelectionChanged);
    RegisterSignal("ItemDropped", &mSigItemDropped);
    RegisterSignal("PlaylistAdded", &mSigPlaylistAdded);
    RegisterSlot<void()>("RenumberPlaylists", [this] { Guard("RenumberPlaylists", [&] { ConfirmResetIndexes(); }); });
    RegisterSlot<void()>("CreateNewPlaylist", [this] { Guard("CreateNewPlaylist", [&] { CreateNewPlaylist(); }); });
    RegisterSlot<void()>("DeleteCurrent", [this] { Guard("DeleteCurrent", [&] { DeleteCurrentSelection(); }); });
    // Registers the tree as the controller's view, which is how FindPlaylistComponent reaches it.
    // The destructor takes the registration back.
    if (mBrowserController)
        mBrowserController->GetPlaylistController().SetPlaylistView(this);
    setWantsKeyboardFocus(true);
}

PlaylistComponent::~PlaylistComponent()
{
    if (mFileChooser)
        mFileChooser.reset();
    // Withdraws the registration only while it still names this tree. Another tree may have
    // registered since, and clearing the pointer then would cut that one off.
    if (mBrowserController && mBrowserController->GetPlaylistController().GetPlaylistView() == this)
        mBrowserController->GetPlaylistController().SetPlaylistView(nullptr);
    SCList::RemoveAllItems();
}

// Builds a tree from its XML node. The unique_ptr owns the tree while the attributes are read, so
// an exception on the way frees it; the final release hands the raw pointer, and the duty to
// delete it, to the caller. A null node is allowed and leaves the defaults, as no style is then
// looked up by attribute.
PlaylistComponent* PlaylistComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                             DUI::UIBuilderContext& ioContext, PresetBrowserController* inController,
                                             int32_t inSkipInit)
{
    auto view = std::make_unique<PlaylistComponent>(inName, inController, inSkipInit);
    rapidxml::xml_node<char>* style = DUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode ? inNode->first_attribute("predefined-style") : nullptr, ioContext.mPredefinedStyles,
        ioContext.mStringConstants);
    // The node's own attribute wins over the predefined style, and an attribute found in neither
    // leaves the colour as it was.
    const auto colour = [&](const char* inAttribute, juce::Colour& outColour) {
        rapidxml::xml_attribute<char>* attribute = inNode ? inNode->first_attribute(inAttribute) : nullptr;
        if (!attribute && style)
            attribute = style->first_attribute(inAttribute);
        if (attribute)
        {
            outColour = NColour::GetColourFromAttribute(attribute, ioContext);
            return true;
        }
        return false;
    };
    colour("hover-color", view->mHighlightColour);
    colour("text-color-active", view->mTextColourActive);
    colour("separator-color", view->mSeparatorColour);
    colour("dragging-line-color", view->mDraggingLine.mBgColour);
    if (inNode)
    {
        view->mItemAttributes = Button::GetIconAttribute(inNode, ioContext);
        view->mHasItemAttributes = true;
    }
    // A height that does not read as a positive number keeps its default.
    const auto height = [&](const char* inAttribute, int32_t& ioHeight) {
        if (const auto* attribute = inNode ? DUI::UIBuilderUtils::GetAttribute(inAttribute, inNode, style) : nullptr)
            if (const int32_t value = PlaylistLivePanel::LeadingInteger(attribute->value()); value > 0)
                ioHeight = value;
    };
    // These heights are kept unscaled. HeaderLineHeight and SongLineHeight apply the zoom when
    // they are asked, so a scale change needs no new values here.
    height("playlist-height", view->mPlaylistHeight);
    height("preset-height", view->mPresetHeight);
    return view.release();
}

// Null when the tree was made without a browser controller. The methods that go through here test
// for that and then do nothing or return a neutral value.
PlaylistController* PlaylistComponent::Playlists() const
{
    return mBrowserController ? &mBrowserController->GetPlaylistController() : nullptr;
}

// A scale that is zero, negative, infinite or not a number counts as 1. The result is multiplied
// into heights that are cast to int, where a non-finite value would be undefined behaviour.
float PlaylistComponent::ViewScale() const
{
    const float scale = GetScale();
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

// Truncates to whole pixels: a height of 45 at scale 1.5 is 67.5 and gives 67. RebuildItems and
// the layout both use this method, so they agree on the size.
int PlaylistComponent::HeaderLineHeight() const
{
    return static_cast<int>(static_cast<float>(mPlaylistHeight) * ViewScale());
}

int PlaylistComponent::SongLineHeight() const
{
    return static_cast<int>(static_cast<float>(mPresetHeight) * ViewScale());
}

// Counts the header positions in the controller, not the lines built so far, so it can be ahead of
// mItems until the next rebuild.
int32_t PlaylistComponent::PlaylistCount() const
{
    const PlaylistController* playlists = Playlists();
    return playlists ? static_cast<int32_t>(playlists->mHeaderIndexes.size()) : 0;
}

// Finds the last header at or before the entry. With headers at 0, 4 and 9, entry 6 belongs to
// playlist 1, and entry 4, itself a header, also gives 1. The scan runs to the end without a
// break, so it relies on mHeaderIndexes being in ascending order. An index past the last entry
// still gives the last playlist.
int32_t PlaylistComponent::PlaylistOfEntry(int32_t inEntry) const
{
    const PlaylistController* playlists = Playlists();
    if (!playlists || inEntry < 0)
        return -1;
    int32_t found = -1;
    for (size_t p = 0; p < playlists->mHeaderIndexes.size(); ++p)
        if (playlists->mHeaderIndexes[p] <= inEntry)
            found = static_cast<int32_t>(p);
    return found;
}

// The controller's entry index serves as the line index because RebuildItems adds one line for
// each entry, in the same order. Adding or skipping a line there would break this and the other
// lookups by index.
int32_t PlaylistComponent::HeaderRowOf(int32_t inPlaylist) const
{
    const PlaylistController* playlists = Playlists();
    return playlists ? playlists->GetHeaderEntryIndex(inPlaylist) : -1;
}

// An unknown playlist counts as having no songs, so callers can pass -1 from PlaylistOfEntry
// directly.
int32_t PlaylistComponent::SongCountOf(int32_t inPlaylist) const
{
    const PlaylistController* playlists = Playlists();
    if (!playlists || inPlaylist < 0 || inPlaylist >= static_cast<int32_t>(playlists->mPlaylists.size()))
        return 0;
    return playlists->mPlaylists[static_cast<size_t>(inPlaylist)].mSongCount;
}

std::string PlaylistComponent::PlaylistNameOf(int32_t inPlaylist) const
{
    const PlaylistController* playlists = Playlists();
    if (!playlists || inPlaylist < 0 || inPlaylist >= static_cast<int32_t>(playlists->mPlaylists.size()))
        return std::string();
    return playlists->mPlaylists[static_cast<size_t>(inPlaylist)].mName;
}

bool PlaylistComponent::IsHeaderEntry(int32_t inEntry) const
{
    return IsHeaderRow(GetRow(inEntry));
}

// The bounds check for line lookups is here. The typed getters and IsHeaderEntry rely on it, so an
// index of -1 or one left over from a longer list yields null, not an invalid access.
EditableButton* PlaylistComponent::GetRow(int32_t inIndex) const
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mItems.size())
        return nullptr;
    return dynamic_cast<EditableButton*>(mItems[static_cast<size_t>(inIndex)].mComponent);
}

PlaylistDetailComponent* PlaylistComponent::GetHeaderRow(int32_t inIndex) const
{
    return dynamic_cast<PlaylistDetailComponent*>(GetRow(inIndex));
}

PresetsDetailComponent* PlaylistComponent::GetSongRow(int32_t inIndex) const
{
    return dynamic_cast<PresetsDetailComponent*>(GetRow(inIndex));
}

// The index is checked against the controller's entries and not against the lines, so it can
// answer before RebuildItems has run.
bool PlaylistComponent::IsRowShowing(int32_t inIndex) const
{
    if (!Playlists() || !IsViewShowing() || inIndex < 0 ||
        inIndex >= static_cast<int32_t>(Playlists()->GetEntries().size()))
        return false;
    // Before the lines are built every entry counts as shown.
    const EditableButton* row = GetRow(inIndex);
    return !row || row->isVisible();
}

// Runs work later on the message thread, once the current event handler has returned, which lets
// that work destroy the line that triggered it. The SafePointer turns the call into nothing if the
// tree is gone by then. inWhat is captured as a bare pointer, so pass a string literal or other
// text that outlives the call.
void PlaylistComponent::Post(const char* inWhat, std::function<void(PlaylistComponent&)> inWork)
{
    juce::Component::SafePointer<PlaylistComponent> self(this);
    juce::MessageManager::callAsync([self, inWhat, work = std::move(inWork)] {
        if (self)
            self->Guard(inWhat, [&] { work(*self); });
    });
}

// Replaces the selection and redraws it, but neither sends SelectionChanged nor moves the anchor
// for shift clicks. Callers that need those do them themselves.
void PlaylistComponent::SetSelection(std::set<int32_t> inIndices)
{
    mSelection = std::move(inIndices);
    UpdateItemStates();
}

// ---- Building the lines ----

void PlaylistComponent::RemoveAllItems()
{
    // The selection, the anchor and the current index are line numbers, which mean nothing once
    // the lines are gone. mExpanded is left alone on purpose of the rebuild: it is indexed by
    // playlist, so folded playlists stay folded when the lines return.
    SCList::RemoveAllItems();
    mSelection.clear();
    mSelectionAnchor = -1;
    mClipboard.clear();
    mCurrentIndex = -1;
}

// Needs the line to have its size already, since the icon size is taken from its height;
// RebuildItems therefore calls setSize first. A header 88 pixels high gets 29 here, until
// UpdateRelativeChildBounds sets the final value.
void PlaylistComponent::ApplyRowStyle(EditableButton& ioRow, bool inHeader)
{
    const float scale = ViewScale();
    ioRow.mJustification = juce::Justification::centredLeft;
    ioRow.mBgColour = mBgColour;
    if (mHasItemAttributes && mItemAttributes.mIsIcon)
    {
        // Scales a copy. Writing the scaled font back to mItemAttributes would apply the zoom
        // again for each further line.
        ButtonIconAttributes attributes = mItemAttributes;
        attributes.mFont = attributes.mFont.withPointHeight(std::max(1.0f, static_cast<float>(mItemFontHeight) * scale));
        ioRow.mResizeFont = true;
        ioRow.SetButtonAttributes(attributes);
    }
    ioRow.mIconSize = ioRow.getHeight() / 3;
    ioRow.SetFont(GetComponentEffectiveFont().withPointHeight(std::max(1.0f, static_cast<float>(mItemFontHeight) * scale)));
    const juce::Colour text = WithAlphaFactor(mTextColour, inHeader ? 1.0f : kSongTextAlpha);
    ioRow.SetStateColours(text, text, text);
    ioRow.SetTextColour(text);
    ioRow.SetStateBackgrounds(mHighlightColour, mBgColour);
    ioRow.mHoverColour = mHighlightColour;
    // With a fully transparent highlight, hovering changes nothing visible, so the repaint is
    // saved.
    ioRow.setRepaintsOnMouseActivity(mHighlightColour.getAlpha() != 0);
    ioRow.SetToggleState(false);
    // A header fresh from RebuildItems may not have its button yet; that method sets the same
    // colours again after creating it.
    if (ioRow.mExpandButton)
        ioRow.mExpandButton->SetStateTextColours(mTextColour, mTextColour);
}

// Replaces the lines with one for each controller entry. The order matters: the lines must all
// exist before the current song is looked up by index, and the folds come last because new lines
// start out visible. The selection and clipboard are lost, and listeners are told of an empty
// selection first.
void PlaylistComponent::RebuildItems()
{
    PlaylistController* playlists = Playlists();
    if (!playlists)
        return;
    RemoveAllItems();
    mSigSelectionChanged(0);
    // Takes its own copy of the entries, so the loop keeps a stable list whatever the calls inside
    // it do to the controller.
    const std::vector<PlaylistEntry> entries = playlists->GetEntries();
    const std::string prefix = getName().toStdString() + "_Item_";
    int32_t playlist = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const PlaylistEntry& entry = entries[i];
        const std::string name = prefix + std::to_string(i);
        std::unique_ptr<EditableButton> row;
        if (entry.mIsHeader)
        {
            // Starting from -1, the counter reaches 0 at the first header, and the songs that
            // follow a header carry its number. PlaylistOfRow later reads this number back.
            ++playlist;
            auto header = std::make_unique<PlaylistDetailComponent>(name);
            header->mPlaylistNumber = playlist;
            header->mPlaylistName = entry.mPlaylist.mName;
            header->mSongs = entry.mPlaylist.mPresets;
            header->mOwner = this;
            header->setSize(getWidth(), HeaderLineHeight());
            // A playlist seen for the first time starts unfolded, while known positions keep their
            // state from before the rebuild.
            if (static_cast<size_t>(playlist) >= mExpanded.size())
                mExpanded.push_back(true);
            ApplyRowStyle(*header, true);
            // The stored index counts from 0 and the caption from 1: index 2 with the name "Live"
            // shows "Song 3 - Live" in the multi-instrument host and plain "Live" elsewhere.
            const PlaylistRow record = playlists->GetPlaylistRow(playlist);
            if (IsMultiInstrumentHost())
                header->SetText("Song " + std::to_string(record.mIndex + 1) + " - " + record.mName);
            else
                header->SetText(record.mName);
            if (!header->mExpandButton)
            {
                // The fold glyph: the tree decides what a click on it does, the line gets the click.
                header->mExpandButton = std::make_unique<Button>(name + " expand", false);
                header->mExpandButton->setInterceptsMouseClicks(false, false);
                header->SetExpandButton(header->mExpandButton.get(), kExpandCollapsed, kExpandUnfolded);
                // Its glyphs are its text, in the glyph font, not an icon of the line's icon font.
                header->mExpandButton->SetIconText(std::string());
                header->mExpandButton->SetFont(GlyphFont().withHeight(20.0f));
                header->mExpandButton->mJustification = juce::Justification::centred;
            }
            header->mExpandButton->SetStateTextColours(mTextColour, mTextColour);
            header->mExpandButton->setVisible(true);
            row = std::move(header);
        }
        else
        {
            auto song = std::make_unique<PresetsDetailComponent>(name);
            song->mPlaylistNumber = playlist;
            song->mSongIndex = entry.mSong.mIndex;
            song->mFilePath = entry.mSong.mPath;
            song->mSongName = entry.mSong.mName;
            song->mSongNameCopy = entry.mSong.mName;
            song->mPlaylistController = playlists;
            song->setSize(getWidth(), SongLineHeight());
            ApplyRowStyle(*song, false);
            // The number shown is the song's place counted from 1, so index 0 named "Intro" reads
            // "1 - Intro".
            song->SetText(std::to_string(entry.mSong.mIndex + 1) + " - " + entry.mSong.mName);
            row = std::move(song);
        }
        AddItem(row.release());
    }
    // The marker has been a child since the constructor, so lines added after it would otherwise
    // cover it.
    mDraggingLine.toFront(false);
    // May unfold the current song's playlist through ToggleFold, so it has to precede the loop
    // that applies the folds.
    SetCurrentItem(playlists->GetCurrentIndex(), true);
    UpdateItemStates();
    UpdateRenumberIndicator();
    UpdateRelativeChildBounds();
    for (int32_t p = 0; p < PlaylistCount(); ++p)
        ApplyFold(p);
    repaint();
}

void PlaylistComponent::UpdateItemStates()
{
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        auto* row = dynamic_cast<EditableButton*>(mItems[i].mComponent);
        if (!row)
            continue;
        const int32_t index = static_cast<int32_t>(i);
        // The header under a drag is marked in the same colour as a selected line, so clearing
        // mDropTargetHeader and calling this again restores its look.
        const bool highlighted = index == mDropTargetHeader || mSelection.count(index) != 0;
        const juce::Colour background = highlighted ? mHighlightColour : mBgColour;
        row->SetStateBackgrounds(background, background);
        row->repaint();
    }
}

// ---- Current song ----

void PlaylistComponent::ClearCurrentItem()
{
    // With no current song the index is -1, for which GetSongRow returns null and this step is
    // skipped.
    if (PresetsDetailComponent* current = GetSongRow(mCurrentIndex))
    {
        current->SetToggleState(false);
        current->mToggleAfterReturn = false;
        current->repaint();
    }
    // Resets all the lines and not just the current one, because SetCurrentItem also gives the
    // active colour to the header of the current song's playlist.
    for (size_t i = 0; i < mItems.size(); ++i)
        if (auto* row = dynamic_cast<EditableButton*>(mItems[i].mComponent))
        {
            const juce::Colour text = WithAlphaFactor(mTextColour, IsHeaderRow(row) ? 1.0f : kSongTextAlpha);
            row->SetStateColours(text, text, text);
            row->SetTextColour(text);
            if (row->mExpandButton)
                row->mExpandButton->SetStateTextColours(mTextColour, mTextColour);
        }
    mCurrentIndex = -1;
    mSelectionAnchor = mSelectionAnchor; // the tree's own selection stays
    repaint();
}

// An index of -1 clears the current song. A header index keeps the current song and merely
// refreshes the header colours, and an index without a line is ignored.
void PlaylistComponent::SetCurrentItem(int inIndex, bool /*inNotify*/)
{
    PlaylistController* playlists = Playlists();
    if (inIndex == -1 || !playlists)
    {
        ClearCurrentItem();
        return;
    }
    EditableButton* row = GetRow(inIndex);
    if (!row)
        return;
    if (!IsHeaderRow(row))
    {
        // Must come before the new index is stored, since it sets mCurrentIndex to -1 and repaints
        // the texts in their normal colours.
        ClearCurrentItem();
        mCurrentIndex = inIndex;
        row->SetToggleState(true);
        row->mToggleAfterReturn = true;
        row->SetStateColours(mTextColourActive, mTextColourActive, mTextColourActive);
        row->SetTextColour(mTextColourActive);
        row->repaint();
        // ToggleFold flips the state, so without this test a playlist that is already open would
        // be closed.
        if (!IsExpanded(PlaylistOfRow(row)))
            ToggleFold(PlaylistOfRow(row));
    }
    const int32_t currentPlaylist = PlaylistOfEntry(mCurrentIndex);
    for (int32_t p = 0; p < PlaylistCount(); ++p)
        if (PlaylistDetailComponent* header = GetHeaderRow(HeaderRowOf(p)))
        {
            const juce::Colour text = p == currentPlaylist && mCurrentIndex >= 0 ? mTextColourActive : mTextColour;
            header->SetStateColours(text, text, text);
            header->SetTextColour(text);
            if (header->mExpandButton)
                header->mExpandButton->SetStateTextColours(text, text);
        }
    repaint();
}

// Makes one line the whole selection and the anchor for the next shift click, without loading it
// as the current song. Listeners first receive 0 and then 1; for -1 they receive just the 0 and
// nothing stays selected.
void PlaylistComponent::SelectEntry(int32_t inIndex)
{
    mSelectedEntry = inIndex;
    mSelection.clear();
    mSelectionAnchor = inIndex;
    mSigSelectionChanged(0);
    if (inIndex != -1)
    {
        mSelection.insert(inIndex);
        mSigSelectionChanged(1);
        ScrollToItem(inIndex);
        const int32_t playlist = PlaylistOfEntry(inIndex);
        if (playlist >= 0 && !IsExpanded(playlist))
            ToggleFold(playlist);
    }
    UpdateItemStates();
}

void PlaylistComponent::ScrollToItem(int32_t inIndex)
{
    // The index is remembered even when there is no line or no viewport to scroll, as is the case
    // before InitAfterAllGUILoaded has found the zoomable.
    mScrolledIndex = inIndex;
    const EditableButton* row = GetRow(inIndex);
    if (!row || !mZoomable)
        return;
    juce::Viewport& viewport = mZoomable->GetViewport();
    const int top = row->getY();
    const int bottom = row->getBottom();
    const int viewY = viewport.getViewPositionY();
    // A line that is already fully in view does not move the list, which keeps it still under the
    // mouse.
    if (top >= viewY && bottom <= viewY + viewport.getViewHeight())
        return;
    // Puts the middle of the line at the middle of the zoomable. A line at 1000 with height 40 in
    // a zoomable of height 400 gives 1000 + 20 - 200 = 820; near the top the result is held at 0.
    viewport.setViewPosition(0, std::max(0, top + row->getHeight() / 2 - mZoomable->getHeight() / 2));
}

// Scrolls as a side effect. The value is the line's position inside its parent, not on the screen,
// and 0 stands both for the very top and for a missing line.
int32_t PlaylistComponent::GetItemY(int32_t inIndex)
{
    ScrollToItem(inIndex);
    const EditableButton* row = GetRow(inIndex);
    return row ? row->getY() : 0;
}

void PlaylistComponent::ShowMessage(const std::string& inTitle, const std::string& inText)
{
    // Logged before the popup is tested, so a message sent before the popup has been found still
    // leaves a trace.
    NLOG("playlist", kLogNotice, inTitle, ": ", inText);
    if (!mMessagePopup)
        return;
    mMessagePopup->Reset();
    mMessagePopup->SetTitle(inTitle);
    mMessagePopup->SetMessage(inText);
    mMessagePopup->Open(std::string());
}

// The counterpart of InitAfterAllGUILoaded, which disables this button while the controller's
// startup is not done.
void PlaylistComponent::EnableFoldPlaylistsFilter()
{
    if (mFoldButton)
        mFoldButton->setEnabled(true);
}

// ---- Folding ----

bool PlaylistComponent::IsExpanded(int32_t inPlaylist) const
{
    // An unknown playlist counts as folded.
    return inPlaylist >= 0 && static_cast<size_t>(inPlaylist) < mExpanded.size() &&
           mExpanded[static_cast<size_t>(inPlaylist)];
}

// Flips the stored state and then applies it to the lines. False means the playlist is unknown or
// there is no controller, and nothing has changed.
bool PlaylistComponent::ToggleFold(int32_t inPlaylist)
{
    if (inPlaylist < 0 || static_cast<size_t>(inPlaylist) >= mExpanded.size() || !Playlists())
        return false;
    mExpanded[static_cast<size_t>(inPlaylist)] = !mExpanded[static_cast<size_t>(inPlaylist)];
    ApplyFold(inPlaylist);
    return true;
}

// Brings the lines in step with mExpanded without changing it, so it can be repeated at will;
// RebuildItems uses it to restore the folds on new lines.
bool PlaylistComponent::ApplyFold(int32_t inPlaylist)
{
    if (!Playlists() || inPlaylist < 0 || inPlaylist >= PlaylistCount())
        return false;
    const int32_t header = HeaderRowOf(inPlaylist);
    // The songs run from the line after the header up to the next header, or to the last line for
    // the final playlist. With headers at 0, 4 and 9 and 12 lines, playlist 1 covers 5 to 8 and
    // playlist 2 covers 10 and 11.
    const int32_t end = inPlaylist + 1 < PlaylistCount() ? HeaderRowOf(inPlaylist + 1)
                                                         : static_cast<int32_t>(mItems.size());
    const bool expanded = IsExpanded(inPlaylist);
    for (int32_t i = header + 1; i < end; ++i)
        if (EditableButton* row = GetRow(i))
            row->setVisible(expanded);
    if (PlaylistDetailComponent* row = GetHeaderRow(header); row && row->mExpandButton)
    {
        row->mExpandButton->SetToggleState(expanded);
        row->mExpandButton->repaint();
    }
    // Hiding or showing songs changes what the list has to fit, so the layout runs again after the
    // visibility is set.
    UpdateRelativeChildBounds();
    repaint();
    return true;
}

// Signals 1 when a playlist's stored index differs from its position: indexes 0, 1, 3 give 1,
// while 0, 1, 2 give 0. A hidden tree reports 0 whatever the indexes are.
void PlaylistComponent::UpdateRenumberIndicator()
{
    int32_t indicator = 0;
    if (const PlaylistController* playlists = Playlists(); playlists && isVisible())
        for (size_t p = 0; p < playlists->mPlaylists.size(); ++p)
            if (playlists->mPlaylists[p].mIndex != static_cast<int32_t>(p))
            {
                indicator = 1;
                break;
            }
    mRenumberIndicator = indicator;
    mSigShowOrHideRenumber(indicator);
}

void PlaylistComponent::visibilityChanged()
{
    SCList::visibilityChanged();
    // The indicator depends on isVisible, so it is worked out again each time that changes.
    Guard("visibilityChanged", [&] { UpdateRenumberIndicator(); });
}

// ---- Layout and drawing ----

void PlaylistComponent::UpdateAfterChildrenLoading()
{
    SCList::UpdateAfterChildrenLoading();
    // Kept in points and without the zoom. ApplyRowStyle and the layout multiply it by ViewScale,
    // so storing a scaled value here would apply the zoom twice.
    mItemFontHeight = static_cast<int32_t>(GetComponentEffectiveFont().getHeightInPoints());
}

void PlaylistComponent::UpdateRelativeChildBounds()
{
    const float scale = ViewScale();
    const int width = getWidth();
    for (const SCListItem& item : mItems)
    {
        auto* row = dynamic_cast<EditableButton*>(item.mComponent);
        if (!row)
            continue;
        const float fontHeight = std::max(1.0f, static_cast<float>(mItemFontHeight) * scale);
        if (IsHeaderRow(row))
        {
            const int height = HeaderLineHeight();
            // The ratio to the 88 pixel reference. A header height of 44 at scale 1 gives 0.5, so
            // the button is centred at 37.5 and the text starts at 52, truncated from 52.5.
            const float header = scale * static_cast<float>(mPlaylistHeight) / kReferenceHeaderHeight;
            row->mIconSize = static_cast<int32_t>(kHeaderIconFraction * static_cast<float>(height));
            // Turns the centre into a left edge by taking off half the icon. For the 44 pixel
            // header the icon is 35 wide, so the edge is 37.5 - 17.5 = 20.
            row->mExpandButtonX =
                static_cast<int32_t>(kExpandCentre * header - 0.5f * static_cast<float>(row->mIconSize));
            row->setBounds(row->getX(), row->getY(), width, height);
            row->mTextX = TextXFraction(std::trunc(kHeaderTextX * header), width);
        }
        else
        {
            const int height = SongLineHeight();
            row->mIconSize = height;
            row->setBounds(row->getX(), row->getY(), width, height);
            row->mTextX = TextXFraction(std::trunc(kSongTextXFactor * scale * static_cast<float>(mTextX)), width);
        }
        // The text runs from its x to the right edge.
        row->mTextY = 0.0f;
        row->mTextH = 1.0f;
        // A text starting at 0.25 gets the remaining 0.75. In a tree so narrow that the text would
        // start beyond the right edge, the width stops at 0 and does not turn negative.
        row->mTextW = width >= 1 ? std::max(0.0f, 1.0f - row->mTextX) : 0.0f;
        row->SetFont(row->GetFont().withPointHeight(fontHeight));
        // Runs after the size, icon and text fields are set, so the line arranges its own children
        // from the new values.
        row->UpdateRelativeChildBounds();
        if (Button* expand = row->mExpandButton.get())
            expand->SetFont(expand->GetFont().withHeight(std::max(1.0f, static_cast<float>(row->mIconSize) * 0.6f)));
        row->repaint();
    }
    // The loop leaves the lines at their old x and y and changes only their sizes, so the fitting
    // has to come after it to work with the final heights.
    if (!mItems.empty())
        ReorganizeToFit(0);
    repaint();
}

void PlaylistComponent::PaintForeground(juce::Graphics& g)
{
    SCList::PaintForeground(g);
    Guard("PaintForeground", [&] {
        // The thickness follows the whole part of the zoom: scale 1.5 draws 1 pixel and 2.5 draws
        // 2. Anything below 2 gives 1, so the separator never vanishes.
        const int scale = static_cast<int>(ViewScale());
        const int thickness = scale < 2 ? 1 : scale;
        g.setColour(mSeparatorColour);
        // Songs of a folded playlist are invisible and get no separator. The strip lies inside the
        // line's bottom edge, so it does not shift the layout.
        for (const SCListItem& item : mItems)
            if (item.mComponent && item.mComponent->isVisible())
                g.fillRect(0, item.mComponent->getBottom() - thickness, getWidth(), thickness);
    });
}

// ---- After the whole GUI is built ----

void PlaylistComponent::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent::InitAfterAllGUILoaded(inBuilder);
    // A tree told to skip this step gets neither the lookups below nor the first set of lines, so
    // its popup, zoomable and fold button are not found here.
    if (mSkipInit != 0)
        return;
    mFitOnChildResize = false;
    mAllowMultipleSelection = false;
    setVisible(true);
    mActiveColour = mHoverColour;
    mHasActiveColour = mHoverColour.getARGB() != 0;
    // From here on selected lines and drop targets use the tree's hover colour. It is set before
    // RebuildItems, which styles the lines with it.
    mHighlightColour = mHoverColour;
    // The drawable's text x is a fraction, while the tree's own mTextX is in pixels: a sum of
    // 0.0625 in a tree 320 wide gives 20. The layout reads it for the song lines, so it must be
    // set before RebuildItems.
    mTextX = static_cast<int32_t>((mRelX + NDrawable::mTextX) * static_cast<float>(getWidth()));

    DUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    // Without a builder or root this returns null, and the first mandatory lookup then throws.
    const auto find = [&](const char* inName) { return root ? root->GetChildComponent(inName, true) : nullptr; };
    mMessagePopup = dynamic_cast<MessagePopup*>(find(MessagePopup::kMessagePopupName));
    if (!mMessagePopup)
        throw std::runtime_error(std::string("Mandatory component ") + MessagePopup::kMessagePopupName + " not found");
    mSavePopup = dynamic_cast<PresetSavePopup*>(find(PresetSavePopup::kPresetSavePopupName));
    if (!mSavePopup)
        throw std::runtime_error("Mandatory component preset save popup not found");
    mZoomable = dynamic_cast<ZoomableComponent*>(find("Playlists Zoomable"));
    if (!mZoomable)
        throw std::runtime_error("Mandatory component Playlist Zoomable not found");
    mFoldButton = dynamic_cast<Button*>(find("Fold Playlists Filter"));
    if (!mFoldButton)
        throw std::runtime_error("Mandatory component Fold Playlists Filter not found");
    // Stays disabled until EnableFoldPlaylistsFilter is called, unless the controller has already
    // finished its startup.
    if (!Playlists() || !Playlists()->IsStartupDone())
        mFoldButton->setEnabled(false);
    mFoldButton->SetToggleState(false);
    mZoomable->setVisible(false);
    // The lines of the playlists the controller already holds.
    RebuildItems();
}

// ---- Clicks ----

void PlaylistComponent::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* row = dynamic_cast<EditableButton*>(inComponent);
    const int32_t index = row ? IndexOfItem(row) : -1;
    if (index < 0)
        return;
    const bool header = IsHeaderRow(row);
    // A song line's on state marks the current song, whatever its own toggle made of the click.
    if (!header)
        row->SetToggleState(index == mCurrentIndex);
    const juce::ModifierKeys mods = inEvent.mods;
    const bool shift = mods.isShiftDown();
    const bool command = mods.isCommandDown();
    // isPopupMenu also covers the platform's other ways of asking for a menu, such as a control
    // click on macOS.
    const bool right = mods.isRightButtonDown() || mods.isPopupMenu();
    // A click on the fold glyph leaves the selection and the anchor untouched; it folds, or opens
    // the menu if it is a right click.
    const bool onExpand = header && IsInExpandButton(*row, inEvent.getEventRelativeTo(row).getPosition());

    bool removed = false;
    if (!onExpand)
    {
        // Selects the whole range between the anchor and the click, in either direction: anchor 6
        // and click 3 select 3 to 6. Command adds the range to what was selected before. The range
        // goes by line index, so songs hidden in a folded playlist are included.
        if (shift && mSelectionAnchor >= 0)
        {
            if (!command)
                mSelection.clear();
            for (int32_t i = std::min(mSelectionAnchor, index); i <= std::max(mSelectionAnchor, index); ++i)
                mSelection.insert(i);
        }
        else if (command)
        {
            // Command toggles the line, but a right click never deselects it, so the menu opens
            // with the clicked line in the selection.
            if (mSelection.count(index) == 0 || right)
                mSelection.insert(index);
            else
            {
                mSelection.erase(index);
                removed = !right;
            }
        }
        else
        {
            // A right click on a line that is already selected keeps a multiple selection for the
            // menu to work on. Any other plain click reduces the selection to the one line.
            if (!(right && mSelection.count(index) != 0))
                mSelection.clear();
            mSelection.insert(index);
        }
        mSigSelectionChanged(static_cast<int>(mSelection.size()));
        // The clicked line becomes the start of the next range, also after a shift click. A line
        // just deselected cannot serve as one, so the anchor goes to -1 and the next shift click
        // is handled like a click without shift.
        mSelectionAnchor = removed ? -1 : index;
        UpdateItemStates();
    }

    // The menu comes after the selection update, so it sees the clicked line selected. A plain
    // left click loads a song unless it is already current, and a click on a header loads nothing.
    if (right)
        ShowContextMenu(index);
    else if (!shift && !command && !header && index != mCurrentIndex)
    {
        // The line's entry, looked up in the controller's list: the song on that line loads.
        if (PlaylistController* playlists = Playlists())
            playlists->SetCurrentIndex(index, false, false);
    }
    else if (onExpand)
        ToggleFold(PlaylistOfRow(row));
}

void PlaylistComponent::onSmartComponentDoubleClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    auto* row = dynamic_cast<EditableButton*>(inComponent);
    const int32_t index = row ? IndexOfItem(row) : -1;
    if (index < 0)
        return;
    const juce::Point<int> position = inEvent.getEventRelativeTo(row).getPosition();
    // Passes the index and not the line, since a rebuild may delete the line before the work runs;
    // StartRename looks the index up afresh. The position is worked out beforehand because the
    // event is valid only during this call.
    Post("rename", [index, position](PlaylistComponent& ioView) { ioView.StartRename(index, position); });
}

void PlaylistComponent::StartRename(int32_t inRow, juce::Point<int> inPosition)
{
    if (PlaylistDetailComponent* header = GetHeaderRow(inRow))
    {
        // A double click on the fold glyph is two folds, not a request to rename.
        if (IsInExpandButton(*header, inPosition))
            return;
        header->mEditable = true;
        header->ShowTextEditor();
        if (TextBox* editor = header->GetTextEditor())
        {
            editor->SetEditMode(true);
            // The editor gets the bare name, because the caption may carry a "Song 3 - " prefix
            // that must not end up in the name. Selecting it all lets typing replace it.
            editor->SetText(header->mPlaylistName);
            editor->GetEditor().selectAll();
        }
    }
    else if (PresetsDetailComponent* song = GetSongRow(inRow))
        song->StartRename();
}

void PlaylistComponent::PlaylistButtonTextValidated(int32_t inPlaylist, const std::string& inText)
{
    if (inPlaylist < 0 || !Playlists())
        return;
    const PlaylistRow record = Playlists()->GetPlaylistRow(inPlaylist);
    // Confirming the editor without a change leaves the playlists alone and causes no rebuild.
    if (inText == record.mName)
        return;
    NLOG("gui", kLogNotice, "Update Playlist ", inText, " in index ", record.mIndex);
    // The line whose editor reported this goes with the rebuild: the rename runs afterwards, by name.
    const std::string oldName = record.mName;
    // The strings are captured by value, as the line and its editor may be gone when this runs.
    Post("rename playlist", [inText, oldName, inPlaylist](PlaylistComponent& ioView) {
        PlaylistController* playlists = ioView.Playlists();
        if (!playlists)
            return;
        int32_t position = -1;
        for (size_t p = 0; p < playlists->mPlaylists.size(); ++p)
            if (playlists->mPlaylists[p].mName == oldName)
                position = static_cast<int32_t>(p);
        // If no playlist bears the old name any more, the position given by the editor's line is
        // used instead.
        if (position < 0)
            position = inPlaylist;
        // A place that shows no playlist asks for a new one (kNewPlaylist).
        playlists->CreateOrRenamePlaylist(inText, playlists->GetPlaylistNumber(position), true, false);
        ioView.mSigPlaylistAdded();
    });
}

void PlaylistComponent::CreateNewPlaylist()
{
    PlaylistController* playlists = Playlists();
    if (!playlists)
        return;
    playlists->AddUntitledPlaylist();
    // Read after the controller call, and taken to be the new playlist's header. This relies on
    // the new playlist going to the end and on the lines being rebuilt within that call.
    const int32_t last = static_cast<int32_t>(mItems.size()) - 1;
    ScrollToItem(last);
    mSelection = {last};
    mSelectionAnchor = last;
    UpdateItemStates();
    mSigSelectionChanged(static_cast<int>(mSelection.size()));
    Post("new playlist rename", [](PlaylistComponent& ioView) {
        // Looked up again because the lines can change before this runs. If the last line is then
        // a song, no rename starts. The position -1, -1 lies outside the fold button, so
        // StartRename does not mistake it for a click there.
        const int32_t row = static_cast<int32_t>(ioView.mItems.size()) - 1;
        if (ioView.IsHeaderEntry(row))
            ioView.StartRename(row, {-1, -1});
    });
}

void PlaylistComponent::onSmartComponentMouseEnter(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    // The cast gives null for a component that is not a line, and IsHeaderRow answers false for
    // null, so only headers show the hint.
    if (IsHeaderRow(dynamic_cast<EditableButton*>(inComponent)) && mSignalNewTooltipMessage)
        (*mSignalNewTooltipMessage)(kHeaderHint);
}

void PlaylistComponent::onSmartComponentMouseExit(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    // Leaving a header sends an empty message to take back the hint shown on entering it.
    if (IsHeaderRow(dynamic_cast<EditableButton*>(inComponent)) && mSignalNewTooltipMessage)
        (*mSignalNewTooltipMessage)(std::string());
}

// Works through the registration made in the constructor. It returns null when no view is
// registered or the registered one is of another type.
PlaylistComponent* FindPlaylistComponent(const PlaylistController& inController)
{
    return dynamic_cast<PlaylistComponent*>(inController.GetPlaylistView());
}

} // namespace Norvane::JuceNorvaneLib
