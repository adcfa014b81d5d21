/*
 * Fills and drives a popup of clickable names, grouped into four zones, that match the text being
 * typed. ShowResults runs FetchResults for each kind against the database, builds an item per name
 * inside the row of its zone, then stacks the zones that got items and sizes the popup to them.
 * The items also stand in one flat list, mItems, and mHighlighted is an index into it; the
 * keyboard moves work on that index and ZoneOf maps it back to a zone. A click goes from the item
 * to the search bar, which applies it. UpdateAfterChildrenLoading has to find the rows and zones
 * before ShowResults does anything.
 */
#include "PresetBrowser/SearchResultDialog.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/Database.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartFilledController.h"

#include <algorithm>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

const char* const kCategory = "gui";
// Indexed by the zone number that ZoneOfKind gives, as is the table of zone names below, so both
// tables must keep the same order.
const std::array<const char*, SearchResultDialog::kZones> kResultNames = {
    "Instrument Filter Result", "Type Filter Result", "Style Filter Result", "Banks Filter Result"};
const std::array<const char*, SearchResultDialog::kZones> kZoneNames = {
    "Instrument Filter Zone", "Type Filter Zone", "Style Filter Zone", "Banks Filter Zone"};
const juce::Colour kTransparentWhite{0x00ffffffu};

// The kBank kind is sent to zone 3, the banks row; every other kind uses its enum value as the
// zone number. The enum order is therefore tied to the two name tables, and another kind with a
// value above 3 would index past the arrays.
int ZoneOfKind(SearchResultType inKind)
{
    return inKind == SearchResultType::kBank ? 3 : static_cast<int>(inKind);
}

// The column count sets how wide an item is, not how many are created: the banks zone divides its
// row by 2, the others by 3.
int ColumnsOfKind(SearchResultType inKind)
{
    return ZoneOfKind(inKind) == 3 ? 2 : 3;
}

// The names of a table that contain the text, letter case and blanks ignored on both sides. The
// text is bound, its LIKE wildcards escaped: it is searched as typed.
SqlPiece NameSearchQuery(const std::string& inTable, const std::string& inText)
{
    // The condition stands in parentheses so that a caller can append a further AND. For the typed
    // text "Ba ss" the pattern becomes %bass%, which finds "Bass" and "Sub Bass". The table name
    // is joined into the SQL text, so it must come from a constant, as it does in FetchResults.
    SqlPiece query("SELECT DISTINCT name FROM " + inTable + " WHERE (REPLACE(LOWER(" + inTable +
                   ".name), ' ', '') LIKE REPLACE(LOWER('%' || ? || '%'), ' ', '') ESCAPE '\\')");
    // The escaping has to use the backslash that the ESCAPE clause names; a typed percent sign
    // then matches a percent sign instead of any text.
    query.mValues = {SqlValue(EscapeLikeText(inText))};
    return query;
}

} // namespace

// ---- One proposal ----

SearchResultComponent::SearchResultComponent(SearchResultType inKind, const std::string& inName,
                                             PresetBrowserController* inController, int inIndex,
                                             SmartSearchBarPresetBrowser* inSearchBar)
    : SmartComponent(GetSearchResultTypeText(inKind) + " " + inName + " Filter Result")
    , mEntry(MakeSearchFilterEntry(inKind, inName, inController))
    , mIndex(inIndex)
    , mSearchBar(inSearchBar)
{
    SetText(inName);
    mJustification = juce::Justification::centred;
    // A click on a proposal must not make the item itself the holder of the keyboard focus.
    setWantsKeyboardFocus(false);
}

void SearchResultComponent::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [this] {
        SearchResultDialog* dialog = mSearchBar ? mSearchBar->GetResultDialog() : nullptr;
        // The item is applied only if the dialog still lists this very object at mIndex. An item
        // without a search bar or dialog, or whose place is now held by another, ignores the
        // click.
        if (!dialog || mIndex < 0 || mIndex >= static_cast<int>(dialog->GetItems().size()) ||
            dialog->GetItems()[static_cast<size_t>(mIndex)] != this)
            return;
        // Applying deletes this item with the next results: nothing of it is used afterwards.
        mSearchBar->ApplyResult(*this);
    });
}

// ---- The popup ----

SearchResultDialog* SearchResultDialog::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                               DUI::UIBuilderContext& ioContext, IPresetManager* inPresets)
{
    // Checked first because the constructor takes the controller by reference and so needs an
    // existing one.
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    auto dialog = std::make_unique<SearchResultDialog>(inName, inPresets->GetPresetBrowserController());
    const rapidxml::xml_node<char>* style =
        inNode ? DUI::UIBuilderUtils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                             ioContext.mPredefinedStyles, ioContext.mStringConstants)
               : nullptr;
    auto colour = [&](const char* inAttribute) {
        // A colour that is not given becomes fully transparent black.
        return NColour::GetColourAttribute(inAttribute, inNode, style, juce::Colour(0x00000000u), ioContext);
    };
    dialog->SetItemColours(colour("item-bg-color"), colour("item-text-color"), colour("item-text-color-active"));
    // The caller takes over the raw pointer. Until here the unique_ptr frees the dialog if reading
    // an attribute throws.
    return dialog.release();
}

SearchResultDialog::SearchResultDialog(const std::string& inName, PresetBrowserController& ioController)
    : SmartComponent(inName), mController(&ioController)
{
    setWantsKeyboardFocus(false);
    setAlwaysOnTop(true);
}

SearchResultDialog::~SearchResultDialog()
{
    // The items are plain pointers held by the rows, so they are deleted here; ClearItems walks
    // the rows, which must still exist at this point.
    ClearItems();
}

// Each item copies the bar pointer when ShowResults creates it, so the bar has to be set before
// the first search. Without a selection list no item is drawn as active.
void SearchResultDialog::SetSearchBar(SmartSearchBarPresetBrowser* inBar, SearchSelectionList* inList)
{
    mSearchBar = inBar;
    mSelectionList = inList;
}

void SearchResultDialog::SetItemColours(juce::Colour inBackground, juce::Colour inText, juce::Colour inActiveText)
{
    mItemBackground = inBackground;
    mItemText = inText;
    mItemActiveText = inActiveText;
}

// Moves each channel towards white by keeping about 71% of its distance to 255: 0 becomes 72, 100
// becomes 144 and 255 stays. Alpha is kept, so a transparent item background gives a transparent
// hover colour.
juce::Colour SearchResultDialog::GetItemHoverColour() const
{
    auto lighten = [](juce::uint8 inChannel) {
        return static_cast<juce::uint8>(255 - (255 - inChannel) * 0.71428573f);
    };
    return juce::Colour(lighten(mItemBackground.getRed()), lighten(mItemBackground.getGreen()),
                        lighten(mItemBackground.getBlue()), mItemBackground.getAlpha());
}

void SearchResultDialog::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
    for (int zone = 0; zone < kZones; ++zone)
    {
        mResults[static_cast<size_t>(zone)] = GetChildComponent(kResultNames[static_cast<size_t>(zone)], true);
        mZones[static_cast<size_t>(zone)] = GetChildComponent(kZoneNames[static_cast<size_t>(zone)], true);
    }
    // The methods that fill the popup index these arrays by zone, so one missing row stops the
    // loading here.
    if (std::find(mResults.begin(), mResults.end(), nullptr) != mResults.end())
        throw std::runtime_error("SearchResultDialog not all mandatory Results component have been found.");
    if (std::find(mZones.begin(), mZones.end(), nullptr) != mZones.end())
        throw std::runtime_error("SearchResultDialog not all mandatory Zones component have been found.");
    for (DUI::SmartComponent* result : mResults)
    {
        result->setWantsKeyboardFocus(false);
        result->mBgColour = kTransparentWhite;
    }
    for (DUI::SmartComponent* zone : mZones)
        zone->setWantsKeyboardFocus(false);
    mTextFitted = true;
    mTextMultiline = false;
    SetTextColour(mTextColour);
    setAlwaysOnTop(true);
}

// Items are placed in pixels by ShowResults and are not moved here, so a popup whose bounds are
// recalculated is hidden until the next search lays it out again.
void SearchResultDialog::UpdateRelativeChildBounds()
{
    Hide();
    SmartComponent::UpdateRelativeChildBounds();
}

void SearchResultDialog::focusLost(FocusChangeType inCause)
{
    Guard("focusLost", [this, inCause] {
        // Only a mouse click elsewhere closes the popup; losing the focus in another way just
        // drops the highlight. Hide comes before the reset because it still needs the highlighted
        // index.
        if (inCause == focusChangedByMouseClick)
            Hide();
        mHighlighted = -1;
        UpdateHighlight();
    });
}

std::vector<std::string> SearchResultDialog::FetchResults(SearchResultType inKind, const std::string& inText)
{
    // This product is an instrument, not the preset host: its browser has no instrument filter to
    // propose names of.
    if (inKind == SearchResultType::kInstrument || !mController)
        return {};
    SqlPiece query;
    switch (inKind)
    {
        // Styles are read from the Characteristics table. Both bank kinds share the Packs table
        // and are told apart by its factory column, a condition that adds no bound value.
        case SearchResultType::kType: query = NameSearchQuery("Types", inText); break;
        case SearchResultType::kStyle: query = NameSearchQuery("Characteristics", inText); break;
        case SearchResultType::kUserBank:
            query = NameSearchQuery("Packs", inText);
            query.mText += " AND factory = 0";
            break;
        case SearchResultType::kBank:
            query = NameSearchQuery("Packs", inText);
            query.mText += " AND factory = 1";
            break;
        default: throw std::runtime_error("Invalid type passed to GetQueryFromType method.");
    }
    std::vector<std::string> names;
    // AppendRowTexts collects the rows into names through the pointer passed last. The query sets
    // no order, so the names keep the one the database returns.
    mController->GetDatabase().execute(query.mText, query.mValues, AppendRowTexts, &names);
    // Only what the filter offers now.
    const std::vector<std::string>& offered = GetSearchResultFilter(inKind, *mController).GetItems();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& inName) {
                                   return std::find(offered.begin(), offered.end(), inName) == offered.end();
                               }),
                names.end());
    // Cut after the filtering, so that banks the filter does not offer take none of the places: of
    // five matches with three on offer, two remain.
    if (inKind == SearchResultType::kBank && names.size() > kMaximumFactoryBanks)
        names.resize(kMaximumFactoryBanks);
    return names;
}

void SearchResultDialog::ClearItems()
{
    // Runs backwards because each removal shifts the later children down. The cast leaves other
    // children of a row alone. The list and the highlight are reset with the items, since both
    // would point at deleted objects.
    for (DUI::SmartComponent* result : mResults)
        if (result)
            for (int i = result->getNumChildComponents() - 1; i >= 0; --i)
                if (auto* item = dynamic_cast<SearchResultComponent*>(result->getChildComponent(i)))
                {
                    result->removeChildComponent(item);
                    delete item;
                }
    mItems.clear();
    mHighlighted = -1;
}

// Works out the item size for a number of columns, measured on row 0 and used for every zone. With
// a row 400 wide, 3 columns and scale 1, an item is 133 - 12 = 121 wide and the left margin is
// (400 - 12 - 363) / 2 = 12.
void SearchResultDialog::LayoutZone(int inColumns)
{
    const DUI::SmartComponent* result = mResults[0];
    const float scale = GetScale();
    const int width = result ? result->getWidth() : 0;
    const int height = result ? result->getHeight() : 0;
    mItemWidth = std::max(0, static_cast<int>(static_cast<float>(width / inColumns) -
                                              scale * static_cast<float>(kGap * (inColumns - 1))));
    mItemHeight = static_cast<int>(static_cast<float>(height) - static_cast<float>(kVerticalMargin) * (scale * 2.0f));
    // A row too low for the margins keeps its items at the row's height: a sliver of an item
    // would take the row's font and draw it out of all proportion.
    if (result && static_cast<float>(mItemHeight) < result->GetEffectiveFont().getHeight())
        mItemHeight = height;
    mItemHeight = std::max(1, mItemHeight);
    mZoneHeight = mZones[0] ? mZones[0]->getHeight() : 0;
    mLeftMargin = (width - kGap * (inColumns - 1) - mItemWidth * inColumns) / 2;
}

void SearchResultDialog::ShowResults(const std::string& inText, int inX, int inY, int inWidth)
{
    // Nothing can be shown before UpdateAfterChildrenLoading has found the rows.
    if (std::find(mResults.begin(), mResults.end(), nullptr) != mResults.end())
        return;
    ClearItems();
    setBounds(inX, inY, inWidth, getHeight());
    const float scale = GetScale();
    // The order of the kinds must follow the zone order, because ZoneOf counts the flat list zone
    // by zone. User banks precede factory banks inside the shared zone.
    for (const SearchResultType kind : {SearchResultType::kInstrument, SearchResultType::kType,
                                        SearchResultType::kStyle, SearchResultType::kUserBank, SearchResultType::kBank})
    {
        for (const std::string& name : FetchResults(kind, inText))
        {
            // The index handed over is the place the item gets in mItems below; mouseDown compares
            // the two.
            auto item = std::make_unique<SearchResultComponent>(kind, name, mController,
                                                                static_cast<int>(mItems.size()), mSearchBar);
            DUI::SmartComponent* result = mResults[static_cast<size_t>(ZoneOfKind(kind))];
            LayoutZone(ColumnsOfKind(kind));
            item->setVisible(true);
            result->addAndMakeVisible(item.get());
            // The item is already a child, so n counts it too and the first one lands at the left
            // margin. With the 121 wide items above, they start at 12, 139 and 266.
            const int n = result->getNumChildComponents();
            // Centres the item in the zone and lifts it by the margin: a zone 80 high with items
            // 20 high gives 40 - 10 - 20 = 10 at scale 1.
            const int y = static_cast<int>(static_cast<float>(mZoneHeight / 2 - mItemHeight / 2) -
                                           scale * static_cast<float>(kVerticalMargin));
            // The item stays within its row.
            item->setBounds((kGap + mItemWidth) * (n - 1) + mLeftMargin,
                            std::clamp(y, 0, std::max(0, result->getHeight() - mItemHeight)), mItemWidth,
                            mItemHeight);
            // The row's font as drawn, taken relative to the item's own height.
            item->SetFont(result->GetEffectiveFont());
            item->mHoverColour = GetItemHoverColour();
            item->setRepaintsOnMouseActivity(item->mHoverColour.getAlpha() != 0);
            item->mBorderColour = kTransparentWhite;
            // From here the item is owned through its row and freed by ClearItems.
            mItems.push_back(item.release());
        }
    }
    mZonesShown = 0;
    for (int zone = 0; zone < kZones; ++zone)
    {
        DUI::SmartComponent* frame = mZones[static_cast<size_t>(zone)];
        // A zone counts as filled as soon as its row has a child, which is why ClearItems must
        // have emptied the rows first.
        const bool shown = mResults[static_cast<size_t>(zone)]->getNumChildComponents() > 0;
        frame->setVisible(shown);
        // The shown zones follow one another from the top: a hidden zone leaves no empty row.
        if (shown)
            frame->setTopLeftPosition(frame->getX(),
                                      mZonesShown * (mZoneHeight + kVerticalMargin) + kVerticalMargin / 2);
        mZonesShown += shown ? 1 : 0;
    }
    const bool open = !mItems.empty();
    if (open)
        UpdateHighlight();
    // With zones 80 high and a margin of 20, two shown zones sit at 10 and 110 and the popup is
    // 200 high. The size is set before the visibility and mOpen, because a resize that reaches
    // UpdateRelativeChildBounds hides the popup.
    setSize(getWidth(), (mZoneHeight + kVerticalMargin) * mZonesShown);
    setVisible(open);
    mOpen = open;
    repaint();
}

void SearchResultDialog::Hide()
{
    // SetHighlighted stores any index unchecked, hence the range test. The items and the highlight
    // index survive hiding.
    if (mHighlighted >= 0 && mHighlighted < static_cast<int>(mItems.size()))
        mItems[static_cast<size_t>(mHighlighted)]->SetTextColour(mTextColour);
    setVisible(false);
    mOpen = false;
}

void SearchResultDialog::UpdateHighlight()
{
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        SearchResultComponent* item = mItems[i];
        const SearchFilterEntry& entry = item->GetEntry();
        const bool active = mSelectionList && mSelectionList->IsActive(entry.mKind, item->GetText());
        // The highlighted item changes only its background and keeps the text and border colours
        // of the pass before. New items start without a highlight, so each has had its colours set
        // once.
        if (static_cast<int>(i) == mHighlighted)
            item->mBgColour = item->mHoverColour;
        else
        {
            item->mBgColour = mItemBackground;
            item->SetTextColour(active ? mItemActiveText : mItemText);
            item->mBorderColour = active ? mItemActiveText : kTransparentWhite;
        }
        item->repaint();
    }
}

// Adds up the item counts of the rows until the index falls inside one. With rows of 0, 4, 2 and 3
// items, index 5 is past the first 4 and below 6, so it lies in zone 2.
int SearchResultDialog::ZoneOf(int inIndex) const
{
    if (inIndex < 0)
        return -1;
    int first = 0;
    for (int zone = 0; zone < kZones; ++zone)
    {
        const int count = mResults[static_cast<size_t>(zone)] ? mResults[static_cast<size_t>(zone)]->getNumChildComponents() : 0;
        if (inIndex < first + count)
            return zone;
        first += count;
    }
    return -1;
}

// Steps over items that reach beyond the popup's right edge, since a row can hold more names than
// its columns show. In the 400 wide example the fourth item ends at 514 and is passed over.
void SearchResultDialog::SelectNext()
{
    const int count = static_cast<int>(mItems.size());
    while (mHighlighted < count - 1)
    {
        ++mHighlighted;
        if (mItems[static_cast<size_t>(mHighlighted)]->getRight() <= getWidth())
            break;
    }
    UpdateHighlight();
}

void SearchResultDialog::SelectPrevious()
{
    // Stops at index 0: unlike SelectPreviousZone, this never clears the highlight or returns to
    // the search bar.
    while (mHighlighted >= 1)
    {
        --mHighlighted;
        if (mItems[static_cast<size_t>(mHighlighted)]->getRight() <= getWidth())
            break;
    }
    UpdateHighlight();
}

void SearchResultDialog::SelectNextZone()
{
    const int count = static_cast<int>(mItems.size());
    // Without a highlight the move enters the list at its first item.
    if (mHighlighted < 0)
    {
        if (count > 0)
        {
            mHighlighted = 0;
            UpdateHighlight();
        }
        return;
    }
    const int start = ZoneOf(mHighlighted);
    if (start < 0)
        return;
    while (mHighlighted < count && ZoneOf(mHighlighted) == start)
        ++mHighlighted;
    // Past the last filled zone the highlight is cleared, so the next call starts again from the
    // top.
    if (mHighlighted >= count)
        mHighlighted = -1;
    UpdateHighlight();
}

void SearchResultDialog::FocusSearchBar()
{
    if (!mSearchBar)
        return;
    // Set first, because a component that does not want the keyboard focus cannot be given it.
    mSearchBar->setWantsKeyboardFocus(true);
    mSearchBar->FocusSearchText(false);
}

void SearchResultDialog::SelectPreviousZone()
{
    const int start = ZoneOf(mHighlighted);
    // From zone 0, or without a valid highlight, the way up leads to the search bar.
    if (mHighlighted < 0 || start <= 0)
    {
        mHighlighted = -1;
        FocusSearchBar();
        UpdateHighlight();
        return;
    }
    // First steps back onto the last item of the zone before, then on to that zone's first item.
    // With rows of 0, 4 and 2 items, index 5 goes to 3 and then to 0. From index 1 no earlier item
    // is left, so the search bar gets the focus.
    while (mHighlighted >= 0 && ZoneOf(mHighlighted) == start)
        --mHighlighted;
    if (mHighlighted < 0)
        FocusSearchBar();
    else
    {
        const int zone = ZoneOf(mHighlighted);
        while (mHighlighted > 0 && ZoneOf(mHighlighted - 1) == zone)
            --mHighlighted;
    }
    UpdateHighlight();
}

} // namespace Norvane::JuceNorvaneLib
