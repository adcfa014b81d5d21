/*
 * Turns the browser controller's presets into two-column rows and handles what the user does with
 * them: selecting, marking favorites, dragging out and dropping playlist songs in. Rows go from
 * the controller through MakeBrowserRows into mRowList, which painting, hit tests and dragging all
 * index by row number, so row numbers are checked against the current list before use. The header
 * shows the sort options and the preset count, and passes its favorites button on to its
 * listeners. Both classes find their partner components by name after construction, in
 * UpdateAfterChildrenLoading and InitAfterAllGUILoaded, and throw when one is missing. During a
 * drag, mDragList and mDragIdentities hold the dragged rows apart from the selection, so the drag
 * can follow its presets when the rows are replaced.
 */
#include "PresetBrowser/PresetBrowserResultList.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NFont.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/playlists/PlaylistDetailButtons.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"

#include <algorithm>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;
namespace Utils = DeclarativeUI::UIBuilderUtils;

namespace {

// These are UTF-8 bytes of private-use code points, so they show as icons only when decoded with
// juce::String::fromUTF8 and drawn in kIconFont.
const char* const kFeaturedGlyph = "\xEE\xA4\x80";       // U+E900
const char* const kFavoriteGlyph = "\xEE\xA5\xA1";       // U+E961
const char* const kFavoriteHoverGlyph = "\xEE\xA5\xB0";  // U+E970
const char* const kIconFont = "Norvane.ttf";

} // namespace

// ---- Header ----

std::vector<std::string> PresetBrowserResultListHeader::GetSecondColumnOptions(int32_t inInstrumentIndex)
{
    // The position of a text in this list is its option index, and
    // PresetBrowser::GetColumnOptionOfCode relies on it: Type 0, Designer 1, Bank 2, Instrument 3.
    // Reordering the texts means changing that mapping too.
    if (inInstrumentIndex == static_cast<int32_t>(WrapperLib::InstrumentIds::kTonebayIndex))
        return {"Type", "Designer", "Bank", "Instrument"};
    switch (inInstrumentIndex)
    {
    // The shorter lists only leave options off the end, so the remaining ones keep the same index
    // for every instrument.
    case 29: case 30: case 33: case 40: case 41: case 42: case 44: case 45: case 46: case 47: case 49:
        return {"Type", "Designer"};
    default: return {"Type", "Designer", "Bank"};
    }
}

// The plural follows the total, and the selection is mentioned only from two rows up: (1, 12)
// gives "12 presets", (3, 12) gives "12 presets ( 3 selected )" and (0, 0) gives "0 preset".
std::string PresetBrowserResultListHeader::FormatPresetCount(int32_t inSelected, int32_t inTotal)
{
    std::string text = std::to_string(inTotal) + " preset";
    if (inTotal > 1)
        text += "s";
    if (inSelected > 1)
        text += " ( " + std::to_string(inSelected) + " selected )";
    return text;
}

// The second column's options are chosen from the instrument that is current at construction; this
// code does not rebuild them later.
PresetBrowserResultListHeader::PresetBrowserResultListHeader(const std::string& inName,
                                                             const ResultListAttributes& inAttributes)
    : ResultListHeader(inName, inAttributes)
{
    mHeaderColour = mGreyTextColour;
    mColumns.resize(2);
    SetColumns(mColumns[0], {"Featured", "Name"});
    SetColumns(mColumns[1], GetSecondColumnOptions(
                                static_cast<int32_t>(WrapperLib::InstrumentIds::GetCurrentInstrumentIndex())));
    for (Column& column : mColumns)
    {
        column.mWidthFraction = 0.5f;
        column.mIndentFraction = 0.06f;
        column.mJustification = juce::Justification::centredLeft;
    }
}

// Undoes the AddListener of UpdateAfterChildrenLoading, so the button does not keep a pointer to a
// destroyed header.
PresetBrowserResultListHeader::~PresetBrowserResultListHeader()
{
    if (mFavoritesButton)
        mFavoritesButton->RemoveListener(this);
}

PresetBrowserResultListHeader* PresetBrowserResultListHeader::Create(rapidxml::xml_node<char>* inNode,
                                                                     const std::string& inName,
                                                                     UIBuilderContext& ioContext)
{
    return new PresetBrowserResultListHeader(inName, ResultListAttributes::Read(inNode, inName, ioContext));
}

void PresetBrowserResultListHeader::SetPresetCount(int32_t inSelected, int32_t inTotal)
{
    mSecondText = FormatPresetCount(inSelected, inTotal);
    repaint();
}

// The button's name is built from the header's own name: a header called "PRL Header" needs a
// component called "PRL Header Fav Button" below it. A component of that name that is not a Button
// counts as missing, because the cast then gives null.
void PresetBrowserResultListHeader::UpdateAfterChildrenLoading()
{
    ResultListHeader::UpdateAfterChildrenLoading();
    const std::string name = getName().toStdString() + " Fav Button";
    mFavoritesButton = dynamic_cast<Button*>(GetChildComponent(name, true));
    if (!mFavoritesButton)
        throw CException("PRL component is missing : " + name,
                         "Norvane::JuceNorvaneLib::PresetBrowserResultListHeader::UpdateAfterChildrenLoading",
                         __LINE__);
    mFavoritesButton->AddListener(this);
}

// The popup is searched for from the root component, not below the header. A null builder, a
// missing root and a missing popup all end in the same exception.
void PresetBrowserResultListHeader::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    mMessagePopup = root ? dynamic_cast<MessagePopup*>(root->GetChildComponent("MessagePopup", true)) : nullptr;
    if (!mMessagePopup)
        throw std::runtime_error("Mandatory component MessagePopup not found");
}

// Clicks on anything but the favorites button are left to the base class. For the button, its
// toggle state is read once, so all listeners are told the same value.
void PresetBrowserResultListHeader::onSmartComponentClicked(SmartComponent* inComponent,
                                                            const juce::MouseEvent& inEvent)
{
    if (!mFavoritesButton || inComponent != mFavoritesButton)
        return ResultListHeader::onSmartComponentClicked(inComponent, inEvent);
    const bool on = mFavoritesButton->GetToggleState();
    // The loop runs over a copy of the set, so a listener that adds or removes listeners while
    // being called does not invalidate the iteration. Listeners that implement only the base
    // interface are passed over by the cast.
    const std::set<ResultListHeader::IListener*> listeners = GetHeaderListeners();
    for (ResultListHeader::IListener* listener : listeners)
        if (auto* browserListener = dynamic_cast<IListener*>(listener))
            browserListener->OnFavoritesOnlyChanged(on);
    repaint();
}

// ---- List ----

PresetBrowserResultList::PresetBrowserResultList(const std::string& inName, const ResultListAttributes& inAttributes,
                                                 PresetBrowserController* inController)
    : ResultList(inName, inAttributes, nullptr)
    , SRows<SBrowserRow>(nullptr)
    , mController(inController)
{
    // Both bases were constructed with null and are joined here: the object is at once the list
    // that shows the rows and the store that holds them.
    mRows = this;
    mList = this;
    // The list starts with one default row rather than none, until SetRows replaces it.
    mRowList.emplace_back();
    mColumns.resize(2);
    // The fractions add up to 0.88, not 1. At a width of 400 that makes 200 and 152, and the
    // remaining 48 on the right are where the favorite icon sits by default.
    mColumns[0].mWidthFraction = 0.5f;
    mColumns[1].mWidthFraction = 0.38f;
    for (ResultListHeader::Column& column : mColumns)
    {
        column.mIndentFraction = 0.02f;
        column.mJustification = juce::Justification::centredLeft;
    }
    // The signals are created before they are registered because registration takes their raw
    // pointers; the list keeps ownership.
    mSignalStartDraggingPreset = std::make_unique<SignalVoid>();
    mSignalStartDraggingPresetList = std::make_unique<SignalInt>();
    mSignalPresetDropped = std::make_unique<SignalVoid>();
    mSignalOpenRecommendation = std::make_unique<SignalVoid>();
    RegisterSignal("StartDraggingPreset", mSignalStartDraggingPreset.get());
    RegisterSignal("StartDraggingPresetList", mSignalStartDraggingPresetList.get());
    RegisterSignal("PresetDropped", mSignalPresetDropped.get());
    RegisterSignal("OpenRecommendation", mSignalOpenRecommendation.get());
    // The slot and the signal share one name: triggering the slot runs the method below, which
    // then emits the signal of that name.
    RegisterSlot("OpenRecommendation", std::function<void()>([this] { OpenRecommendation(); }));
}

PresetBrowserResultList::~PresetBrowserResultList() = default;

// Refuses to build a list before the browser controller exists, since the list keeps a pointer to
// it without owning it. The new list stays in a unique_ptr while the remaining attributes are
// read, so an exception there does not leak it; the caller receives ownership.
PresetBrowserResultList* PresetBrowserResultList::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                         UIBuilderContext& ioContext, IPresetManager* inPresets)
{
    const ResultListAttributes attributes = ResultListAttributes::Read(inNode, inName, ioContext);
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    auto list = std::make_unique<PresetBrowserResultList>(inName, attributes, &inPresets->GetPresetBrowserController());
    const rapidxml::xml_node<char>* style = Utils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The default -1 stands for "not given" and makes GetFavoriteX place the icon at the right
    // edge.
    list->mFavoriteX = Utils::GetIntAttributeBounded("favorite-x", inNode, style, -1, ioContext);
    list->repaint();
    return list.release();
}

std::vector<SBrowserRow> PresetBrowserResultList::MakeBrowserRows(
    const std::vector<PresetRow>& inRows, int32_t inPrimary, int32_t inSecondary,
    const std::function<std::string(const PresetRow&)>& inInstrumentName)
{
    // The codes count the same in either position, and the first hit in the order 3, 2, 4, 5 wins.
    // Codes 2 and 3 show the sound designer, 1 and 5 the pack name, and 6 and 1 fall through to
    // the type.
    const auto either = [&](int32_t inCode) { return inPrimary == inCode || inSecondary == inCode; };
    // Both codes may belong to column 0 (name and featured): the type is shown then.
    const int32_t shown = either(3) ? 3 : either(2) ? 2 : either(4) ? 4 : either(5) ? 5 : 2;
    std::vector<SBrowserRow> rows;
    rows.reserve(inRows.size());
    for (const PresetRow& row : inRows)
    {
        SBrowserRow browserRow;
        browserRow.mName = row.mId.mName;
        // The path serves as the row's identity. RowsChanged uses it to find dragged rows again
        // after the list was refilled, which a name could not do when two presets share it.
        browserRow.mIdentity = row.mPath;
        switch (shown)
        {
        case 3: browserRow.mSecond = row.mId.mSoundDesigner; break;
        // An empty function is allowed and leaves the text blank; calling it unchecked would throw
        // std::bad_function_call.
        case 4: browserRow.mSecond = inInstrumentName ? inInstrumentName(row) : std::string(); break;
        case 5: browserRow.mSecond = row.mId.mPackName; break;
        default: browserRow.mSecond = row.mId.mType; break;
        }
        browserRow.mMulti = row.mId.mMode == 1 &&
                            row.mId.mInstrumentIndex == static_cast<int32_t>(WrapperLib::InstrumentIds::kTonebayIndex) &&
                            row.mId.mInstrumentPart1 != 0 && row.mId.mInstrumentPart2 != 0;
        browserRow.mFavorite = row.mId.mIsFavorite;
        browserRow.mFeatured = row.mFeatured;
        rows.push_back(std::move(browserRow));
    }
    return rows;
}

// Pulls the controller's current rows and sort codes and replaces the whole list with them.
// Without a controller the rows stay as they are.
void PresetBrowserResultList::ShowControllerRows()
{
    if (!mController)
        return;
    PresetBrowserController& controller = *mController;
    SetRows(MakeBrowserRows(controller.GetResultRows(), controller.GetSortColumn(), controller.GetSecondSortColumn(),
                            [&controller](const PresetRow& inRow) { return controller.GetInstrumentName(inRow.mId); }));
}

// Left edge of the square favorite cell, in component pixels. With no configured position, a width
// of 400 and a row height of 30 give 370, flush right. A configured 200 at scale 1.5 gives 300, so
// only the configured value is scaled here.
int PresetBrowserResultList::GetFavoriteX() const
{
    if (mFavoriteX < 0)
        return getWidth() - GetRowHeight();
    return static_cast<int>(GetScale() * static_cast<float>(mFavoriteX));
}

// The recommendation cell starts 0.8 row heights left of the favorite cell: with a favorite cell
// at 370 and rows of 30 it starts at 346. It therefore moves along when the favorite position
// changes.
int PresetBrowserResultList::GetRecommendationX() const
{
    return static_cast<int>(static_cast<float>(GetFavoriteX()) - static_cast<float>(GetRowHeight()) * 0.8f);
}

// One row height is taken off the column's text width. An unknown column gives 0, so callers need
// not check the index.
int PresetBrowserResultList::GetCellWidth(int32_t inColumn) const
{
    if (inColumn < 0 || inColumn >= static_cast<int32_t>(mColumns.size()))
        return 0;
    return mColumns[static_cast<size_t>(inColumn)].mTextWidth - GetRowHeight();
}

void PresetBrowserResultList::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    ResultList::InitAfterAllGUILoaded(inBuilder);
    SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    // The search bar is kept for keyPressed, which hands it the focus on Tab. It lies outside this
    // list, hence the search from the root.
    mSearchBar = root ? root->GetChildComponent("searchbar", true) : nullptr;
    if (!mSearchBar)
        throw CException("[PresetBrowserResultList] cannot find searchbar",
                         "Norvane::JuceNorvaneLib::PresetBrowserResultList::InitAfterAllGUILoaded", __LINE__);
}

// The signal goes out before scrolling, so a selection changed by its receivers is the one
// scrolled to. The first entry of the selection is brought to the top of the viewport; with
// nothing selected the view stays put.
void PresetBrowserResultList::OpenRecommendation()
{
    mTooltip.clear();
    Emit(mSignalOpenRecommendation);
    if (!mSelection.empty() && mViewport)
        mViewport->setViewPosition(0, GetRowY(mSelection.front()));
}

// A click inside the favorite cell toggles the flag and stops there, so it does not reach the base
// class's click handling. Both borders are excluded: a cell at 370 with rows of 30 reacts from 371
// to 399.
void PresetBrowserResultList::OnRowClicked(int inMode)
{
    const int32_t row = mClickedRow;
    const int favoriteX = GetFavoriteX();
    // The dispatch hands over a row of the current rows only.
    if (row >= 0 && favoriteX < mClickX && mClickX < favoriteX + GetRowHeight())
    {
        SBrowserRow& record = mRowList[static_cast<size_t>(row)];
        record.mFavorite = !record.mFavorite;
        // Listeners get a copy because one of them may replace the rows while being called, which
        // would leave the reference into mRowList dangling.
        const SBrowserRow copy = record;
        const std::set<ResultList::IListener*> listeners = GetListListeners();
        for (ResultList::IListener* listener : listeners)
            if (auto* browserListener = dynamic_cast<IListener*>(listener))
                browserListener->OnFavoriteToggled(row, copy);
        repaint();
        return;
    }
    ResultList::OnRowClicked(inMode);
}

// Keys are offered in a fixed order: Tab first, then the controller's shortcuts, then the base
// list's own keys. A key taken by an earlier stage never reaches a later one.
bool PresetBrowserResultList::keyPressed(const juce::KeyPress& inKey)
{
    bool used = false;
    Guard("keyPressed", [&] {
        const juce::ModifierKeys mods = inKey.getModifiers();
        // The mask removes Shift and keeps the other keyboard modifiers, so Tab and Shift+Tab both
        // match while Ctrl+Tab goes on to the controller. The key counts as used even without a
        // search bar.
        if (inKey.getKeyCode() == juce::KeyPress::tabKey &&
            (mods.getRawFlags() & ~juce::ModifierKeys::shiftModifier & juce::ModifierKeys::allKeyboardModifiers) == 0)
        {
            if (mSearchBar)
                mSearchBar->grabKeyboardFocus();
            used = true;
            return;
        }
        if (mController && mController->HandleKeyPress(inKey))
        {
            used = true;
            return;
        }
        used = ResultList::keyPressed(inKey);
    });
    return used;
}

// The hover zone exists only in the row of the first selected entry, as wide as the row is high.
// GetRowY(first + 1) is that row's lower edge.
void PresetBrowserResultList::mouseMove(const juce::MouseEvent& inEvent)
{
    ResultList::mouseMove(inEvent);
    Guard("mouseMove", [&] {
        const int x = GetRecommendationX();
        const int32_t first = mSelection.empty() ? -1 : mSelection.front();
        const bool over = first >= 0 && x < inEvent.x && inEvent.x < x + GetRowHeight() && GetRowY(first) < inEvent.y &&
                          inEvent.y < GetRowY(first + 1);
        if (over)
        {
            mRecommendationHover = true;
            mTooltip = "Discover similar preset";
        }
        else if (mRecommendationHover)
        {
            // The tooltip is cleared only when the pointer leaves the zone, so moves elsewhere do
            // not wipe a tooltip set by other code.
            mRecommendationHover = false;
            mTooltip.clear();
        }
    });
}

// The release that ends a drag is reported as a drop and kept from the base class, so it is not
// handled as a click as well.
void PresetBrowserResultList::mouseUp(const juce::MouseEvent& inEvent)
{
    if (mDragging)
    {
        mDragging = false;
        Emit(mSignalPresetDropped);
        return;
    }
    ResultList::mouseUp(inEvent);
}

void PresetBrowserResultList::mouseDrag(const juce::MouseEvent& inEvent)
{
    ResultList::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // A drag starts once per gesture and only after the pointer has moved at least 7 pixels,
        // so a slightly shaky click stays a click. Too large a selection or disabled dragging also
        // prevents it.
        if (mDragging || inEvent.getDistanceFromDragStart() < 7 || mSelection.size() > kMaxDraggedRows ||
            !mDragEnabled)
            return;
        juce::DragAndDropContainer* container = juce::DragAndDropContainer::findParentDragContainerFor(this);
        // RowAtY may give a position outside the rows, so the result is checked before it is used
        // as an index.
        const int32_t row = RowAtY(inEvent.y);
        if (!container || row < 0 || row >= GetRowCount())
            return;
        mDragging = true;
        // The rows a click there would select are dragged; the selection itself stays as it was.
        const std::vector<int32_t> saved = mSelection;
        // The highlighted row is saved with the selection, so whatever the selection helpers below
        // do to it is undone as well.
        const int32_t highlighted = mHighlightedRow;
        // This borrows the click rules to work out the dragged rows. With rows 2 and 4 selected, a
        // plain drag from row 4 takes both, while one from row 7 takes row 7 alone.
        if (inEvent.mods.isCtrlDown())
            ToggleSelection(row);
        else if (inEvent.mods.isShiftDown() && !mSelection.empty())
            SelectRangeTo(row);
        else if (!IsSelected(row))
        {
            ClearSelection();
            AddToSelection(row);
        }
        // Sorting puts the rows in screen order whatever order they were selected in; the drag
        // image and the grab position below rely on it. The identities are recorded in the same
        // pass, while the row numbers still fit the list.
        mDragList = mSelection;
        std::sort(mDragList.begin(), mDragList.end());
        mDragIdentities.clear();
        for (const int32_t dragged : mDragList)
            mDragIdentities.push_back(GetRowIdentity(dragged));
        // MakeDragImage reads mDragList, so the list has to be final by now.
        const juce::Image image = MakeDragImage();
        mSelection = saved;
        mHighlightedRow = highlighted;
        repaint();
        if (mDragList.empty() || mRowList[static_cast<size_t>(mDragList.front())].mName.empty())
            return;
        const int rowHeight = GetRowHeight();
        // The grabbed row can be absent from the list, as when a Ctrl drag starts on a selected
        // row and toggles it off. The last dragged row then stands in for it.
        const auto found = std::find(mDragList.begin(), mDragList.end(), row);
        const auto position = static_cast<int>(found == mDragList.end() ? mDragList.size() - 1
                                                                         : static_cast<size_t>(found - mDragList.begin()));
        // Places the image so that the grabbed row's middle lies under the pointer. With rows of
        // 20 and position 2, y is 10 - 60 = -50, and 50 is the middle of the image's third row.
        const juce::Point<int> offset(-inEvent.x, rowHeight / 2 - rowHeight * (position + 1));
        container->startDragging(kRowDragDescription, this, juce::ScaledImage(image), false, &offset);
        (*mSignalStartDraggingPresetList)(static_cast<int>(mDragList.size()));
        // The list signal above reports every drag with its row count; this one is added only for
        // a single row.
        if (mDragList.size() == 1)
            (*mSignalStartDraggingPreset)();
    });
}

// Replaced rows make the numbers in mDragList stale, so they are looked up again by identity. If B
// is dragged from A, B, C and the new order is C, A, B, its entry changes from 1 to 2. Presets no
// longer listed drop out, which can leave the list empty, and of duplicate identities the first
// row wins.
void PresetBrowserResultList::RowsChanged()
{
    // Rows without identities (none made from presets) keep their places.
    const bool identified = !mDragIdentities.empty() &&
                            std::none_of(mDragIdentities.begin(), mDragIdentities.end(),
                                         [](const std::string& inIdentity) { return inIdentity.empty(); });
    if (identified)
    {
        std::vector<int32_t> rows;
        for (const std::string& identity : mDragIdentities)
        {
            for (size_t r = 0; r < mRowList.size(); ++r)
                if (mRowList[r].mIdentity == identity)
                {
                    rows.push_back(static_cast<int32_t>(r));
                    break;
                }
        }
        std::sort(rows.begin(), rows.end());
        mDragList = std::move(rows);
    }
    // The base class is told last, when mDragList already matches the new rows.
    SRows<SBrowserRow>::RowsChanged();
}

// Draws one line per dragged row, in the order of mDragList, on a half-transparent background. The
// margins are 5 percent of the width on each side: a list 400 wide gives an edge of 20 and an
// image of 360.
juce::Image PresetBrowserResultList::MakeDragImage() const
{
    const int w = getWidth();
    const int rowHeight = GetRowHeight();
    const int edge = static_cast<int>(static_cast<float>(w) * 0.05f);
    // The lower bound of 1 here and for the height keeps the image valid when the list is very
    // narrow or nothing is dragged.
    const int width = std::max(1, w - 2 * edge);
    const int height = std::max(1, rowHeight * static_cast<int>(mDragList.size()));
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    g.setColour(mActiveBackground.withMultipliedAlpha(0.5f));
    g.fillAll();
    g.setColour(mBarColour);
    g.fillRect(width / 2, 0, 1, height);
    juce::Font font;
    // Without a font the image still serves as a drag shape, with background and divider but no
    // text.
    if (!GetRowFont(font))
        return image;
    g.setFont(font);
    g.setColour(mActiveTextColour.withMultipliedAlpha(0.6f));
    for (size_t k = 0; k < mDragList.size(); ++k)
    {
        const int32_t row = mDragList[k];
        // A row number outside the list is skipped but keeps its slot, because y follows k and not
        // the rows drawn.
        if (row < 0 || row >= GetRowCount())
            continue;
        const SBrowserRow& record = mRowList[static_cast<size_t>(row)];
        const int y = static_cast<int>(k) * rowHeight;
        g.drawText(juce::String::fromUTF8(record.mName.c_str()), edge + 10, y, w / 2 - edge, rowHeight,
                   juce::Justification::centredLeft, false);
        g.drawText(juce::String::fromUTF8(record.mSecond.c_str()), w / 2 + edge, y, w / 2 - edge, rowHeight,
                   juce::Justification::centredLeft, false);
    }
    return image;
}

// Only drags of the presets kind are accepted; the drags this list starts itself carry
// kRowDragDescription instead.
bool PresetBrowserResultList::isInterestedInDragSource(const SourceDetails& inDetails)
{
    return inDetails.description.toString() == kPresetsDragDescription;
}

void PresetBrowserResultList::itemDragEnter(const SourceDetails& /*inDetails*/)
{
    // itemDropped removes a song only if this flag is set, so a drop counts only after the drag
    // has entered the list.
    mDragOver = true;
}

void PresetBrowserResultList::itemDropped(const SourceDetails& inDetails)
{
    Guard("itemDropped", [&] {
        if (inDetails.description.toString() == kPresetsDragDescription && !mDragging && mDragOver &&
            mPlaylistController)
        {
            // A song dragged out of a playlist and dropped here leaves its playlist. The removal
            // rebuilds the playlist's rows, the dragged one among them: it runs once the drop has
            // returned, carried by the song's path.
            std::string path;
            int32_t playlist = -1;
            // The drag's source is held weakly and may be of another type. In either case the cast
            // gives null, the path stays empty and nothing is removed.
            if (const auto* song = dynamic_cast<const PresetsDetailComponent*>(inDetails.sourceComponent.get()))
            {
                path = song->mFilePath;
                playlist = song->mPlaylistNumber;
            }
            if (!path.empty())
                PostSongRemoval(*mPlaylistController, path, playlist);
        }
        // Reset whether or not a song was removed, so the next drop again needs its own enter.
        mDragOver = false;
    });
}

// Queues the removal on the message thread and returns at once. The song is identified by its path
// alone; the playlist number only appears in the log.
void PresetBrowserResultList::PostSongRemoval(PlaylistController& ioPlaylists, const std::string& inPath,
                                              int32_t inPlaylist)
{
    // The queued call holds just a weak token, since the playlist controller may be destroyed
    // before the message runs. Locking then fails and the call does nothing.
    std::weak_ptr<PlaylistController*> alive = ioPlaylists.GetAliveToken();
    juce::MessageManager::callAsync([alive, inPath, inPlaylist] {
        // The call runs straight from the message loop, where no caller could handle an exception,
        // so each one is logged and ends here.
        try
        {
            const std::shared_ptr<PlaylistController*> controller = alive.lock();
            if (!controller)
                return;
            PlaylistController& playlists = **controller;
            // Only a song the playlists still list: a removal meanwhile leaves nothing to do.
            if (playlists.FindEntryByPath(inPath) < 0)
                return;
            NLOG("playlist", kLogNotice, "Song dropped out of playlist ", inPlaylist, ": ", inPath);
            playlists.RemoveSongUndoable(inPath);
        }
        catch (const std::exception& exception)
        {
            NLOG("playlist", kLogError, "removing the dropped song failed: ", exception.what());
        }
        catch (...)
        {
            NLOG("playlist", kLogError, "removing the dropped song failed");
        }
    });
}

// Icons are drawn over what the base class painted, so its call has to come first.
void PresetBrowserResultList::paint(juce::Graphics& g)
{
    ResultList::paint(g);
    if (!mLoaded)
        return;
    Guard("paint", [&] {
        juce::Font rowFont;
        if (!GetRowFont(rowFont))
            return;
        const int w = getWidth();
        const int rowHeight = GetRowHeight();
        const juce::Font icons = NFont::GetInstance()->GetFont(kIconFont);
        // The end is exclusive and capped at the row count, because the visible area can reach
        // below the last row and mRowList is indexed without a further check.
        const int32_t last = std::min(GetLastVisibleRow(), GetRowCount());
        for (int32_t i = GetFirstVisibleRow(); i < last; ++i)
        {
            const SBrowserRow& row = mRowList[static_cast<size_t>(i)];
            // Selection outranks hovering and highlighting, so a selected row keeps its active
            // colour under the pointer.
            juce::Colour colour = mTextColour;
            if (IsSelected(i))
                colour = mActiveTextColour;
            else if (i == mHoveredRow || i == mHighlightedRow)
                colour = mHoverTextColour;
            const int y = i * rowHeight;
            if (row.mFeatured)
            {
                g.setColour(colour);
                g.setFont(icons.withHeight(rowFont.getHeight() * 1.3f));
                // The box ends at the middle of the list: at a width of 400 with rows of 30 it
                // spans 170 to 200, at the end of the first column.
                g.drawText(juce::String::fromUTF8(kFeaturedGlyph), w / 2 - rowHeight, y, rowHeight, rowHeight,
                           juce::Justification::centredLeft, false);
            }
            // Centred on the cell, in a box wide enough that the glyph is never cut off.
            const juce::Rectangle<int> favoriteCell =
                juce::Rectangle<int>(GetFavoriteX(), y, rowHeight, rowHeight).expanded(rowHeight, 0);
            // With a favorite cell at 370 and rows of 30, the widened box runs from 340 to 430 and
            // stays centred on 385, so widening does not shift the icon away from its click area.
            g.setFont(icons.withHeight(rowFont.getHeight() * 2.3f));
            if (row.mFavorite)
            {
                g.setColour(colour);
                g.drawText(juce::String::fromUTF8(kFavoriteGlyph), favoriteCell, juce::Justification::centred, false);
            }
            else if (i == mHoveredRow)
            {
                // A row that is not a favorite shows a faint icon while hovered, at alpha 0x33 of
                // 0xFF, or 20 percent, to mark where a click would set it.
                g.setColour(mHoverTextColour.withAlpha(static_cast<uint8_t>(0x33)));
                g.drawText(juce::String::fromUTF8(kFavoriteHoverGlyph), favoriteCell, juce::Justification::centred,
                           false);
            }
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
