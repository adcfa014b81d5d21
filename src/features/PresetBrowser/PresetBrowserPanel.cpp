/*
 * Links the preset browser's child components to the controller and shows the controller's results
 * in them. Once the children are loaded, LinkChildren looks them up by name, registers the
 * listeners and has the controller filter its presets. Rows arrive through SetResultRows and are
 * turned into the shorter rows the list draws, while counts and the current preset's position are
 * read from the controller's own rows. The component pointers stay null until linking has
 * succeeded in finding them, so most methods test them first. The controller belongs to the preset
 * manager, and the destructor detaches the panel from it.
 */
#include "PresetBrowser/PresetBrowserPanel.h"

#include "CLog.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/BrowserCallbacks.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/ZoomableComponent.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

const char* const kNoControllerText = "The preset Browser Controller hasn't been created yet";
// Lookups compare these names exactly, so they must match the names of the loaded components. The
// list and its header are mandatory and LinkChildren throws without them; the other components may
// be absent.
const char* const kResultListName = "PRL Body";
const char* const kResultHeaderName = "PRL Header";
const char* const kMessageButtonName = "PRL Message";
const char* const kClearSearchButtonName = "clear_searchbar_button";
const char* const kSearchBarName = "searchbar";
const char* const kFilterViewportName = "Filter Viewport";
const char* const kFilterButtonName = "filter_button";
const char* const kSortButtonName = "sort_button";
const char* const kPlaylistViewName = "Playlists Filter";

// The sort codes: 1 Name and 6 Featured belong to header column 0, 2 Type, 3 Designer,
// 4 Instrument and 5 Bank to column 1.
constexpr int32_t kDefaultPrimaryCode = 6;
// With code 6 as the primary default, this gives Featured and Type, which are option 0 of their
// columns.
constexpr int32_t kDefaultSecondaryCode = 2;
bool IsSortCode(int32_t inCode)
{
    return inCode >= 1 && inCode <= 6;
}

// Never returns null: a missing manager or controller throws. The constructor relies on this, as
// it dereferences the manager right afterwards.
PresetBrowserController* RequireController(IPresetManager* inPresets)
{
    if (!inPresets || !inPresets->HasPresetBrowserController())
        throw std::runtime_error(kNoControllerText);
    return &inPresets->GetPresetBrowserController();
}

// The first component of that name in a breadth-first walk of the JUCE tree below inRoot: the
// children of scroll areas (a zoomable area's viewport holds its content) are found too.
juce::Component* FindNamedDescendant(const juce::Component& inRoot, const juce::String& inName)
{
    // Starts from the children, so inRoot itself is never the result. When a name occurs twice the
    // shallower component wins, and on the same level the one met first.
    std::vector<const juce::Component*> level{&inRoot};
    while (!level.empty())
    {
        std::vector<const juce::Component*> next;
        for (const juce::Component* parent : level)
            for (juce::Component* child : parent->getChildren())
            {
                if (child->getName() == inName)
                    return child;
                next.push_back(child);
            }
        level = std::move(next);
    }
    return nullptr;
}

} // namespace

PresetBrowser::PresetBrowser(const std::string& inName, IPresetManager* inPresets)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
    , mPresets(inPresets)
    , mController(RequireController(inPresets))
{
    // Reached only with a valid manager, because RequireController in the initialiser list has
    // thrown otherwise.
    RegisterSignal("NewPresetToDisplay", &mSignalNewPresetToDisplay);
    RegisterPresetBrowserSlots(*this, *this, *mPresets);
}

PresetBrowser::~PresetBrowser()
{
    // Slots go first, so no signal can reach the panel while it is being taken apart.
    ExpireSlotConnections();
    for (SmartComponent* button : mListenedButtons)
        button->RemoveListener(this);
    if (mClearSearchButton)
        mClearSearchButton->RemoveListener(this);
    if (mMessageButton)
        mMessageButton->RemoveListener(this);
    // The list and the header report to the controller, not to this panel, so the controller is
    // the listener to remove.
    if (mResultList)
        mResultList->RemoveListener(mController);
    if (mResultHeader)
        mResultHeader->RemoveListener(mController);
    // The controller outlives the editor: it must not keep this panel or its grids. (A controller
    // that the manager replaced meanwhile is gone already.)
    if (mPresets->HasPresetBrowserController() && &mPresets->GetPresetBrowserController() == mController)
        mController->ForgetPresetBrowser(this);
}

PresetBrowser* PresetBrowser::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     UIBuilderContext& ioContext, IPresetManager* inPresets)
{
    // Held in a unique_ptr until the attributes are read, so an exception there leaks nothing. The
    // caller takes ownership of the returned panel.
    auto browser = std::make_unique<PresetBrowser>(inName, inPresets);
    if (const rapidxml::xml_attribute<char>* colour = inNode ? inNode->first_attribute("highlight-color") : nullptr)
        browser->mHighlightColour = NColour::GetColourFromAttribute(colour, ioContext);
    if (inNode)
    {
        const auto [found, coefficient] =
            UIBuilderUtils::GetOptionalDoubleAttribute("darker-color-coef", inNode, nullptr, ioContext);
        // Without the attribute the coefficient keeps its default.
        if (found)
            browser->mDarkerColourCoefficient = static_cast<float>(coefficient);
    }
    return browser.release();
}

template <typename T>
T* PresetBrowser::FindChild(const std::string& inName) const
{
    // The name is matched first and the type checked afterwards: if the first component of that
    // name has another type the result is null, even when a later one would fit.
    return dynamic_cast<T*>(FindNamedDescendant(*this, juce::String(inName)));
}

// ---- Rows ----

int32_t PresetBrowser::GetColumnOptionOfCode(int32_t inCode)
{
    // The result is the option's place within its own column, so codes of different columns can
    // share a number: Name (1) in column 0 and Designer (3) in column 1 both give 1.
    switch (inCode)
    {
    case 1: return 1; // Name
    case 3: return 1; // Designer
    case 5: return 2; // Bank
    case 4: return 3; // Instrument
    default: return 0; // Featured, Type and unknown codes
    }
}

std::pair<int32_t, int32_t> PresetBrowser::GetValidSortCodes() const
{
    // Each code is checked on its own and the controller's values are not changed: stored codes 0
    // and 5 give 6 and 5.
    const int32_t primary = mController->GetSortColumn();
    const int32_t secondary = mController->GetSecondSortColumn();
    return {IsSortCode(primary) ? primary : kDefaultPrimaryCode,
            IsSortCode(secondary) ? secondary : kDefaultSecondaryCode};
}

void PresetBrowser::FillResultList(const std::vector<PresetRow>& inRows, std::vector<SBrowserRow>& outRows) const
{
    // Codes that name no second-column value (name and featured together) still give every row:
    // the list's row maker shows the type then.
    const auto [primary, secondary] = GetValidSortCodes();
    PresetBrowserController& controller = *mController;
    outRows = PresetBrowserResultList::MakeBrowserRows(
        inRows, primary, secondary, [&controller](const PresetRow& inRow) { return controller.GetInstrumentName(inRow.mId); });
}

void PresetBrowser::FillResultList(const std::vector<PresetRow>& inModelRows, std::vector<PresetRow>& outRows)
{
    // Picked by the type of outRows: this overload copies the model rows as they are, without sort
    // codes or instrument names.
    outRows = inModelRows;
}

void PresetBrowser::SetResultRows(std::vector<PresetRow>&& inRows)
{
    // The list keeps only the rows it draws.
    std::vector<SBrowserRow> rows;
    FillResultList(inRows, rows);
    if (mResultList)
        mResultList->SetRows(std::move(rows));
}

int32_t PresetBrowser::GetResultRowCount() const
{
    // Counts the controller's rows rather than the list's, so it also works without a list.
    return static_cast<int32_t>(mController->GetResultRows().size());
}

void PresetBrowser::EmitNewPresetToDisplay()
{
    // Raised by UpdateSelectionCount and ClearSearch after they have refreshed the header.
    mSignalNewPresetToDisplay(std::string(), 0);
}

// ---- Selection, header and search ----

void PresetBrowser::SelectRows(int32_t inRow, bool inScroll)
{
    // Row -1 means no selection, so the list is handed an empty vector and clears its own.
    std::vector<int32_t> selection;
    if (inRow != -1)
        selection.push_back(inRow);
    if (mResultList)
    {
        // A row the list does not hold (an index kept from older results) selects nothing.
        if (inRow < -1 || inRow >= mResultList->GetRowCount())
            selection.clear();
        mResultList->SetSelection(selection, inScroll);
    }
    // Counts what was really selected: row 12 in a list of 10 rows was dropped above, so the
    // header gets 0.
    if (mResultHeader)
        mResultHeader->SetPresetCount(static_cast<int32_t>(selection.size()), GetResultRowCount());
    // A browser selection and a playlist selection are never both active.
    if (inRow != -1)
        mController->GetPlaylistController().SetCurrentIndex(-1, false, false);
}

void PresetBrowser::UpdateHeader()
{
    // Fetched again because the manager may have replaced its controller since the last call. This
    // throws if there is none.
    mController = RequireController(mPresets);
    const PresetDataId current = mController->GetCurrentPresetInfo();
    const std::string path = mController->GetPresetFilePath(current);
    const bool playlistPreset = current.mPlaylistPreset != 0;
    int32_t row = -1;
    // The row stays -1, and nothing is selected, for a preset without a path, for one from a
    // playlist, and for one restored from saved state and modified since.
    if (!path.empty() && !playlistPreset && !(current.mRestoredFromState && mPresets->IsModified()))
    {
        const std::vector<PresetRow>& rows = mController->GetResultRows();
        // Matched by file path. The position found is used as a list row too, so the list must
        // hold its rows in the controller's order.
        const auto found = std::find_if(rows.begin(), rows.end(), [&path](const PresetRow& inRow) { return inRow.mPath == path; });
        if (found != rows.end())
            row = static_cast<int32_t>(found - rows.begin());
    }
    if (mResultHeader)
        mResultHeader->SetPresetCount(0, GetResultRowCount());
    // For a playlist preset the list is not asked to scroll, and the playlist's own selection
    // stays, since SelectRows clears that only for a row other than -1.
    SelectRows(row, !playlistPreset);
    if (mResultList)
        mResultList->SetHighlightedRow(-1);
    // The model is told of the preset only when it was found in the results and has an instrument
    // index. The pending row is dropped at the same time, as the current row is now known.
    if (row != -1 && current.mInstrumentIndex != 0)
    {
        PresetBrowserModel& model = mController->GetModel();
        model.SetCurrentPreset(current, path, row);
        model.mPendingRow = -1;
    }
}

void PresetBrowser::UpdateSelectionCount()
{
    if (mResultHeader && mResultList)
        mResultHeader->SetPresetCount(static_cast<int32_t>(mResultList->GetSelection().size()), GetResultRowCount());
    EmitNewPresetToDisplay();
}

void PresetBrowser::ClearSearch()
{
    // Refreshes the header, the selection and the listeners of the signal; the typed text is
    // emptied by ClearSearchBar instead.
    UpdateHeader();
    EmitNewPresetToDisplay();
}

void PresetBrowser::ClearSearchBar()
{
    if (!mSearchBar)
        return;
    // Empties both the typed text and the chosen search entries. It does not filter, so the caller
    // has to start that afterwards.
    mSearchBar->Clear();
    if (SearchSelectionList* selections = mSearchBar->GetSelectionList())
        selections->Clear();
}

void PresetBrowser::ShowFailure(const std::string& inMessage)
{
    NLOG("browser", kLogWarning, inMessage);
    // Opened once the current event is over: a box whose button asked for the change closes first.
    juce::Component::SafePointer<PresetBrowser> self(this);
    // The message is captured by value because the caller's string may be gone when this runs. The
    // safe pointer turns null if the panel is deleted first, and without a popup only the log
    // entry remains.
    juce::MessageManager::callAsync([self, inMessage] {
        if (!self || !self->mMessagePopup)
            return;
        MessagePopup& popup = *self->mMessagePopup;
        popup.Reset();
        popup.SetTitle("Error");
        popup.SetMessage(inMessage);
        popup.ResizeToMessage(inMessage);
        popup.SetButton(0, "Ok", [] { return true; }, true);
        popup.Open("");
    });
}

SearchSelectionList* PresetBrowser::GetSearchSelectionList() const
{
    return mSearchBar ? mSearchBar->GetSelectionList() : nullptr;
}

std::string PresetBrowser::GetSearchBarText() const
{
    return mSearchBar ? mSearchBar->GetEditor().getText().toStdString() : std::string();
}

void PresetBrowser::MarkFavorite(const std::string& inName, bool inFavorite)
{
    if (!mResultList)
        return;
    // Works on a copy of the rows and hands the whole set back. Only the first row of that name
    // changes, and if it already has the wanted state the list is left untouched.
    std::vector<SBrowserRow> rows = mResultList->GetRows();
    const auto found = std::find_if(rows.begin(), rows.end(), [&inName](const SBrowserRow& inRow) { return inRow.mName == inName; });
    if (found == rows.end() || found->mFavorite == inFavorite)
        return;
    found->mFavorite = inFavorite;
    mResultList->SetRows(std::move(rows));
}

void PresetBrowser::ScrollToRow(int32_t inRow)
{
    // Skips negative rows, such as the -1 used for no row.
    if (mResultList && inRow >= 0)
        mResultList->ScrollToRow(inRow, 3 * mResultList->GetRowHeight(), INT_MAX);
}

void PresetBrowser::MarkRow(int32_t inRow)
{
    if (mResultList)
        mResultList->SetHighlightedRow(inRow);
}

void PresetBrowser::SetFavoritesButton(bool inOn)
{
    if (Button* button = mResultHeader ? mResultHeader->GetFavoritesButton() : nullptr)
        button->SetToggleState(inOn);
}

// ---- Filters and playlists ----

SmartFilledComponent* PresetBrowser::FindFilterComponent(const std::string& inName)
{
    return FindChild<SmartFilledComponent>(inName);
}

bool PresetBrowser::FindComponentColour(const std::string& inName, uint32_t& outArgb)
{
    // When no such component exists the method returns false and leaves outArgb as the caller set
    // it.
    const auto* component = FindChild<SmartComponent>(inName);
    if (!component)
        return false;
    outArgb = component->mTextColour.getARGB();
    return true;
}

void PresetBrowser::ShowPlaylistFilter(bool inShown)
{
    if (PlaylistComponent* view = FindPlaylistComponent(mController->GetPlaylistController()))
        view->setVisible(inShown);
}

int32_t PresetBrowser::GetFilterPanelScroll() const
{
    return mFilterViewport ? mFilterViewport->GetViewport().getViewPositionY() : 0;
}

int32_t PresetBrowser::GetFilterPanelHeight() const
{
    return mFilterViewport ? mFilterViewport->GetViewport().getViewHeight() : 0;
}

void PresetBrowser::ScrollFilterPanelTo(int32_t inY)
{
    if (mFilterViewport)
    {
        NorvaneViewport& viewport = mFilterViewport->GetViewport();
        // Only the vertical position changes; the horizontal one is read back and passed on.
        viewport.setViewPosition(viewport.getViewPositionX(), inY);
    }
}

// ---- Building ----

void PresetBrowser::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
    // A button that is not found is skipped. Those found are remembered so that the destructor can
    // remove this panel from each of them.
    for (const char* name : {kFilterButtonName, kSortButtonName})
        if (auto* button = FindChild<SmartComponent>(name))
        {
            button->AddListener(this);
            mListenedButtons.push_back(button);
        }
    // Must come before the header is used, as it sets mResultHeader. If it returns early the
    // pointer is still null and the header set-up below is skipped.
    LinkChildren();
    if (mResultHeader)
    {
        const auto [primary, secondary] = GetValidSortCodes();
        mResultHeader->SelectColumnOption(0, GetColumnOptionOfCode(primary));
        mResultHeader->SelectColumnOption(1, GetColumnOptionOfCode(secondary));
        if (Button* favorites = mResultHeader->GetFavoritesButton())
            favorites->SetToggleState(mController->IsFavoritesFirst());
    }
}

void PresetBrowser::LinkChildren()
{
    // Runs once per panel, and only while the controller has no panel. A second panel therefore
    // stays unlinked, with null pointers, until the first is forgotten and this is called again.
    if (mLinked || mController->GetPresetBrowser())
        return;
    mClearSearchButton = FindChild<Button>(kClearSearchButtonName);
    if (mClearSearchButton)
        mClearSearchButton->AddListener(this);

    // Both mandatory lookups come before SetPresetBrowser, so a panel that lacks one throws
    // without ever being registered with the controller.
    mResultList = FindChild<PresetBrowserResultList>(kResultListName);
    if (!mResultList)
        throw std::runtime_error(std::string("Failed to load mandatory component ") + kResultListName);
    mResultList->AddListener(mController);
    mResultList->SetPlaylistController(&mController->GetPlaylistController());

    mResultHeader = FindChild<PresetBrowserResultListHeader>(kResultHeaderName);
    if (!mResultHeader)
        throw std::runtime_error(std::string("Failed to load mandatory component ") + kResultHeaderName);
    mResultHeader->AddListener(mController);

    mMessageButton = FindChild<Button>(kMessageButtonName);
    if (mMessageButton)
        mMessageButton->AddListener(this);
    mSearchBar = FindChild<SmartSearchBarPresetBrowser>(kSearchBarName);
    mFilterViewport = FindChild<ZoomableComponent>(kFilterViewportName);
    if (!mFilterViewport)
        NLOG("browser", kLogWarning, "No ZoomableComponent named '", kFilterViewportName, "' found");

    // The order matters: the panel is registered before the filtering starts, and UpdateHeader
    // comes last because it looks for the current preset among the rows the filtering leaves in
    // the controller.
    mLinked = true;
    mController->SetPresetBrowser(this);
    mController->filterResultList(false, false);
    UpdateHeader();
}

void PresetBrowser::InitAfterAllGUILoaded(UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    // The popup and the playlist view are searched in the whole interface rather than below this
    // panel, so this has to wait until everything is loaded.
    mMessagePopup = MessagePopup::FindMandatory(inBuilder, "PresetBrowser");
    SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    // The cast gives null if there is no root, no component of that name or one of another type,
    // and the playlist controller then keeps the view it had.
    if (auto* playlists = root ? dynamic_cast<PlaylistComponent*>(FindNamedDescendant(*root, kPlaylistViewName)) : nullptr)
        mController->GetPlaylistController().SetPlaylistView(playlists);
    mPresets->SetMapFilterMode(1.0f);
}

void PresetBrowser::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& /*inEvent*/)
{
    // The filter button is looked up again on each click, as only the clear button has a stored
    // pointer.
    if (inComponent && inComponent == FindChild<SmartComponent>(kFilterButtonName))
    {
        mController->filterResultList(true, true);
        return;
    }
    // Testing inComponent for null first matters: with no clear button both pointers could be null
    // and would compare equal.
    if (!inComponent || inComponent != mClearSearchButton)
        return;
    // Cleared before filtering, so that the new results no longer depend on the old search.
    ClearSearchBar();
    mController->filterResultList(true, true);
    if (mResultList)
    {
        // The arrows move the list's selection at once.
        if (mSearchBar)
            mSearchBar->SetFocused(false);
        // JUCE does not give a component keyboard focus unless it wants it, so this has to come
        // before the grab.
        mResultList->setWantsKeyboardFocus(true);
        mResultList->grabKeyboardFocus();
    }
}

} // namespace Norvane::JuceNorvaneLib
