/*
 * Shows a list of names as a grid of toggle items and reports which are selected. Names enter
 * through SetNames, which reuses a growing pool of items whose first mVisibleCount are in use;
 * UpdateItem then derives each item's look and visibility, and Relayout places the visible ones
 * and sets the grid's own height. The selection lives in the controller when there is one and
 * otherwise in the items' toggle states. A click passes through HandleItemClick to SelectItem,
 * which updates the controller and emits the signals. CompleteGui has to run before the grid
 * scales with its width or can ask about deleting a bank. The derived grids show images, take
 * typed names or offer a bank menu.
 */
#include "PresetBrowser/SmartFilledComponentWidget.h"

#include "CException.h"
#include "CLog.h"
#include "StringTools.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Preset/IPresetManager.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "PresetBrowser/SmartFilledController.h"
#include "dialogs/MessagePopup.h"
#include "widgets/ControlAttributes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {

namespace Utils = DeclarativeUI::UIBuilderUtils;
using ControlAttributes::IsUnset;

constexpr const char* kIndexError = "SmartFilledComponent: index out of range";
// The bank with this name gets no context menu, and an icon when icons are enabled.
constexpr const char* kFilledFactoryBank = "Factory";
constexpr int32_t kTypedNameLength = 16;

// An empty text gives no names at all, but empty parts in between are kept: "a,,b" gives "a", ""
// and "b". A name that contains a comma is split, so such a name does not survive a trip through
// the signals and slots.
std::vector<std::string> SplitNames(const std::string& inText)
{
    std::vector<std::string> names;
    if (inText.empty())
        return names;
    size_t start = 0;
    while (true)
    {
        const size_t comma = inText.find(',', start);
        names.push_back(inText.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

std::string JoinNames(const std::vector<std::string>& inNames)
{
    return stlutils::join(",", inNames.begin(), inNames.end());
}

juce::Colour Or(juce::Colour inColour, juce::Colour inFallback)
{
    return IsUnset(inColour) ? inFallback : inColour;
}

} // namespace

// ---- Attributes ----

SmartFilledAttributes SmartFilledAttributes::Read(rapidxml::xml_node<char>* inNode,
                                                  DeclarativeUI::UIBuilderContext& ioContext)
{
    const char* const location = "Norvane::JuceNorvaneLib::SmartFilledAttributes::Read";
    const auto* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                      ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The lookups below consult both the node and its predefined style.
    auto find = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };
    auto text = [&](const char* inName) {
        return Utils::GetStringAttribute(inName, inNode, style, std::string(), ioContext.mStringConstants);
    };
    auto flag = [&](const char* inName, bool inDefault) {
        return Utils::GetBoolAttribute(inName, inNode, style, inDefault, ioContext);
    };
    auto colour = [&](const char* inName, juce::Colour& outColour) {
        ControlAttributes::ReadSetColour(find(inName), ioContext, outColour,
                                         "Cannot use transparentwhite colour for attribute " + std::string(inName),
                                         location);
    };

    SmartFilledAttributes a;
    // The default of 0 selects the flowing layout in Relayout; a positive number sets fixed
    // columns.
    a.mElemByRow = Utils::GetIntAttributeBounded("elem-by-row", inNode, style, int32_t{0}, ioContext);
    a.mPadding = Utils::GetIntAttributeBounded("padding", inNode, style, int32_t{1}, ioContext);
    colour("item-active-color", a.mItemActiveColour);
    colour("text-color-hover", a.mTextHoverColour);
    colour("text-color-active", a.mTextActiveColour);
    colour("item-hover-color", a.mItemHoverColour);
    colour("item-bg-color", a.mItemBgColour);
    colour("item-disable-color", a.mItemDisableColour);
    colour("title-text-color", a.mTitleColour);
    colour("title-text-selected-color", a.mTitleSelectedColour);
    a.mImageOn = text("item-bg-img-on");
    a.mImageOff = text("item-bg-img-off");
    a.mImageOnHover = text("item-bg-img-on-hover");
    a.mImageOffHover = text("item-bg-img-off-hover");
    a.mImageDisable = text("item-bg-img-disable");
    a.mDefaultSelected = text("default-selected");
    // Read as a number: any value above 0 turns the extra last element on. Without the attribute
    // the member keeps its default.
    if (find("last-element"))
        a.mLastElement = Utils::GetOptionalDoubleAttribute("last-element", inNode, style, ioContext).second > 0.0;
    a.mLastElementName = text("last-element-name");
    // UpdateItem switches on this mode to treat names that the controller does not list as
    // available. Any other text leaves the default in place.
    const std::string notMatching = text("not-matching");
    if (notMatching == "show")
        a.mNotMatchingMode = 0;
    else if (notMatching == "obscure")
        a.mNotMatchingMode = 1;
    else if (notMatching == "hide")
        a.mNotMatchingMode = 2;
    // One of these attributes is enough to give the items an icon.
    if (find("icon-text") || find("icon-font") || find("icon-fontsize") || flag("is-icon", false))
    {
        a.mHasIcon = true;
        a.mIcon = Button::GetIconAttribute(inNode, ioContext);
    }
    // There is no usable default for the row height, on which the item sizes, the font scale and
    // the grid's height are built.
    if (!find("item-h"))
        throw CException("Attribute (item-h) required not defined", location, __LINE__);
    // A row's height in pixels: the list is as tall as its rows.
    a.mItemHeight = Utils::GetIntAttributeBounded("item-h", inNode, style, int32_t{0}, ioContext,
                                                  static_cast<int32_t>(Utils::kMaxPixels));
    a.mMultipleSelection = flag("multiple-selection", true);
    a.mCommandMultipleSelection = flag("multiple-selection-using-command", true);
    a.mEnableIcon = flag("enable-icon", false);
    // Text that does not start with a number is read as 0.
    if (const auto* limit = find("nb-char-before-ellipsize"))
        a.mMaxDisplayChars = static_cast<int32_t>(std::strtol(ControlAttributes::Text(limit).c_str(), nullptr, 10));
    return a;
}

// ---- Construction ----

SmartFilledComponentWidget::SmartFilledComponentWidget(const std::string& inName,
                                                       const SmartFilledAttributes& inAttributes)
    : DeclarativeUI::SmartComponent(inName),
      DeclarativeUI::ISmartComponentListener(inName + "_Listener"),
      mAttributes(inAttributes)
{
    // One row high until the first layout sets the real height; a negative item height counts as
    // 0.
    setSize(getWidth(), std::max(0, mAttributes.mItemHeight));
}

SmartFilledComponentWidget::~SmartFilledComponentWidget()
{
    // The items belong to mItems, not to the component tree, so they are detached while the grid
    // is still whole and before the vector frees them.
    for (auto& item : mItems)
        removeChildComponent(item.get());
}

SmartFilledComponentWidget* SmartFilledComponentWidget::Create(rapidxml::xml_node<char>* inNode,
                                                               const std::string& inName,
                                                               DeclarativeUI::UIBuilderContext& ioContext)
{
    const SmartFilledAttributes attributes = SmartFilledAttributes::Read(inNode, ioContext);
    // Built with the explicit size because a rapidxml name need not end in a zero. The element
    // name picks the class, any other name gives the plain grid, and the caller owns the result.
    const std::string element(inNode->name(), inNode->name_size());
    if (element == "smartfilledicon")
        return new SmartFilledIcon(inName, attributes);
    if (element == "smartfilledbank")
        return new SmartFilledBank(inName, attributes);
    if (element == "editablesmartfilledcomponent")
    {
        const auto* width = inNode->first_attribute("edit-width");
        const int32_t editWidth =
            width ? static_cast<int32_t>(std::strtol(ControlAttributes::Text(width).c_str(), nullptr, 10)) : 100;
        return new EditableSmartFilledComponent(inName, attributes, editWidth);
    }
    return new SmartFilledComponentWidget(inName, attributes);
}

// ---- The controller's view ----

void SmartFilledComponentWidget::SetController(SmartFilledController* inController)
{
    mController = inController;
    // Selection, availability and highlight are read from the controller from now on, so the items
    // in use are brought up to date. With a null controller they fall back on their own toggle
    // states.
    for (size_t i = 0; i < mVisibleCount; ++i)
        UpdateItem(i);
}

void SmartFilledComponentWidget::SetItems(const std::vector<std::string>& inNames, int32_t /*inHighlighted*/,
                                          bool /*inNotify*/)
{
    // The highlight argument is not needed, because UpdateItem asks the controller for the
    // highlighted index. Filling the grid this way ends the tracking of changes and forgets the
    // pending ones.
    SetNames(inNames, false, true);
}

void SmartFilledComponentWidget::Refresh()
{
    // The items come before the layout, since UpdateItem decides which are visible and Relayout
    // gives a place only to those.
    for (size_t i = 0; i < mVisibleCount; ++i)
        UpdateItem(i);
    UpdateListenersColor();
    Relayout();
}

// Expanded, the grid shows its names; collapsed, it shrinks to the selected ones, or disappears
// when the controller has none selected.
void SmartFilledComponentWidget::SetExpanded(bool inExpanded)
{
    // A grid that is disabled, or sits inside a disabled parent, keeps its present state.
    for (const juce::Component* c = this; c; c = c->getParentComponent())
        if (!c->isEnabled())
            return;
    SmartFilledController* controller = GetController();
    const bool hasSelection = controller && !controller->GetSelectedNames().empty();
    if (inExpanded)
        Open(GetName());
    else
        Close(GetName());
    // Has to follow Open and Close, because a collapsed grid with a selection stays visible.
    setVisible(inExpanded || hasSelection);
    SetShowSelectedOnly(!inExpanded && hasSelection);
}

float SmartFilledComponentWidget::ScaledItemHeight() const
{
    // Never 0: a grid hidden (0 wide) or far zoomed out keeps one-pixel rows and a finite font.
    return std::max(1.0f, std::floor(static_cast<float>(mAttributes.mItemHeight) * mScale));
}

int32_t SmartFilledComponentWidget::GetItemHeight() const
{
    return static_cast<int32_t>(ScaledItemHeight());
}

// The result is in the parent's coordinates; an index outside the items gives the grid's own top.
int32_t SmartFilledComponentWidget::GetItemPosition(int32_t inIndex) const
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mItems.size())
        return getY();
    return getY() + mItems[static_cast<size_t>(inIndex)]->getY();
}

// ---- Items ----

void SmartFilledComponentWidget::EnsureItemCount(size_t inCount)
{
    // The pool grows but does not shrink: surplus items are hidden and kept for later. mItems can
    // therefore be longer than mVisibleCount, and loops over the shown names must stop at
    // mVisibleCount.
    const float height = ScaledItemHeight();
    while (mItems.size() < inCount)
    {
        auto item = std::make_unique<FilterItem>(GetName() + " filters button " + std::to_string(mItems.size()), false);
        item->setSize(static_cast<int>(height), static_cast<int>(height));
        item->mRelFontSize = mRelFontSize;
        item->mResizeFont = mResizeFont;
        // New items take the current scale at once; a font height below 1 is raised to 1.
        item->SetFont(GetFont().withHeight(std::max(1.0f, GetFont().getHeight() * mScale)));
        if (mAttributes.mHasIcon)
            item->SetButtonAttributes(mAttributes.mIcon);
        ButtonToggleAttributes toggle;
        toggle.mImageOn = mAttributes.mImageOn;
        toggle.mImageOff = mAttributes.mImageOff;
        // Without a hover image of its own, a state keeps its normal image under the mouse.
        toggle.mImageHoverOn = mAttributes.mImageOnHover.empty() ? mAttributes.mImageOn : mAttributes.mImageOnHover;
        toggle.mImageHoverOff =
            mAttributes.mImageOffHover.empty() ? mAttributes.mImageOff : mAttributes.mImageOffHover;
        toggle.mImageDisable = mAttributes.mImageDisable;
        item->SetToggleAttributes(toggle);
        item->SetStateBackgrounds(mAttributes.mItemActiveColour, mAttributes.mItemBgColour);
        item->mDisableColour = mAttributes.mItemDisableColour;
        item->mHoverColour = mAttributes.mItemHoverColour;
        item->setRepaintsOnMouseActivity(mAttributes.mItemHoverColour.getAlpha() != 0);
        item->SetStateColours(Or(mAttributes.mTextActiveColour, mTextColour), mTextColour,
                              mAttributes.mTextHoverColour);
        item->mJustification = mJustification;
        item->mCornerFlags = mCornerFlags;
        item->mCornerSize = mCornerSize;
        if (mBorder && mBorderThickness > 0.0f)
        {
            item->mBorder = true;
            item->mBorderThickness = mBorderThickness;
            item->mBorderColour = mBorderColour;
        }
        // Restrictions set earlier through SetNameInputRestrictions also have to reach items
        // created later.
        if (!mAllowedCharacters.empty() || mMaxNameLength > 0)
            item->SetInputRestrictions(mMaxNameLength, mAllowedCharacters);
        // Makes the grid receive the item's clicks and toggles, the start of the whole selection
        // path.
        item->AddListener(this);
        item->mMaxDisplayChars = mAttributes.mMaxDisplayChars;
        item->setVisible(true);
        addAndMakeVisible(item.get());
        mItems.push_back(std::move(item));
    }
    for (size_t i = 0; i < mItems.size(); ++i)
        mItems[i]->setVisible(i < inCount);
    mVisibleCount = inCount;
    // Sends 1 for an empty grid and 0 otherwise. The extra last element counts as an item, so a
    // grid that has one does not report itself empty.
    Emit(mSignalIsEmpty, inCount == 0 ? 1 : 0);
}

void SmartFilledComponentWidget::SetItemText(size_t inIndex, const std::string& inText)
{
    if (inIndex >= mItems.size())
        throw std::out_of_range(kIndexError);
    FilterItem& item = *mItems[inIndex];
    item.SetText(inText);
    // Only the item that carries the "add" text can be typed into. As items are reused, one that
    // now holds an ordinary name has to lose that ability and close an editor left open.
    const bool adds = inText == GetAddItemText();
    item.mEditable = adds;
    if (item.GetTextEditor())
    {
        item.GetTextEditor()->SetEditMode(adds);
        if (!adds && item.IsTextEditorShown())
            item.HideTextEditor();
    }
    // Icon and justification may stem from the name the item carried before; UpdateItem sets them
    // anew where needed.
    item.SetIconText(std::string());
    item.mJustification = mJustification;
    UpdateItem(inIndex);
}

void SmartFilledComponentWidget::SetNames(const std::vector<std::string>& inNames, bool inTrackChanges,
                                          bool inClearPending)
{
    // Works on a copy, because the extra last element is not part of the caller's list. The pool
    // must have the right size before the texts are written, since SetItemText throws for an index
    // outside it.
    std::vector<std::string> names = inNames;
    if (mAttributes.mLastElement)
        names.push_back(mAttributes.mLastElementName);
    EnsureItemCount(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        SetItemText(i, names[i]);
    UpdateListenersColor();
    UpdateRelativeChildBounds();
    // Before CompleteGui, UpdateRelativeChildBounds returns without a layout, so it is done here.
    if (!mGuiComplete)
        Relayout();
    mTrackChanges = inTrackChanges;
    if (inClearPending)
        mPendingChanges.clear();
    // The sorted list is built only if the signal exists. It holds the selected names that are
    // visible, which can be fewer than GetSelectedNames returns.
    if (mSignalComponentChanged)
    {
        std::vector<std::string> shown;
        for (size_t i = 0; i < mVisibleCount; ++i)
            if (mItems[i]->isVisible() && IsNameSelected(mItems[i]->GetText()))
                shown.push_back(mItems[i]->GetText());
        std::sort(shown.begin(), shown.end());
        Emit(mSignalComponentChanged, JoinNames(shown));
    }
}

void SmartFilledComponentWidget::UpdateItem(size_t inIndex)
{
    // Brings one item in line with the selection, the availability, the highlight and the mode for
    // names that do not match.
    if (inIndex >= mItems.size())
        throw std::out_of_range(kIndexError);
    FilterItem& item = *mItems[inIndex];
    const bool wasUpdating = mUpdatingItem;
    // While this is set, the editable grid ignores toggles, so the state changes made below are
    // not taken for the user's typing. The former value is restored at the end, which keeps nested
    // calls working.
    mUpdatingItem = true;
    const std::string text = item.GetText();
    // Read before the toggle state is touched: without a controller the selection is itself taken
    // from the toggle states.
    bool selected = IsNameSelected(text);
    SmartFilledController* controller = GetController();
    // Without a controller every name counts as available.
    const bool available = !controller || controller->GetAvailableNames().count(text) > 0;
    const bool highlighted = controller && controller->GetHighlightedIndex() == static_cast<int32_t>(inIndex);
    const juce::Colour hover = Or(mAttributes.mItemHoverColour, juce::Colours::white.withAlpha(kUnavailableTextAlpha));

    const bool inUse = inIndex < mVisibleCount;
    switch (mAttributes.mNotMatchingMode)
    {
    // In this mode each item in use stays visible, whatever its availability or the wish to show
    // selected names only.
    case kShow:
        item.setVisible(inUse);
        item.SetToggleState(selected);
        item.mBgColour = highlighted ? hover : mAttributes.mItemBgColour;
        break;
    // An unavailable name loses its toggle and is hidden. The local value is read back afterwards,
    // so that the hook below gets the state the item really has.
    case kHide:
        if (!available && item.GetToggleState())
            item.SetToggleState(false);
        else if (available)
            item.SetToggleState(selected);
        selected = item.GetToggleState();
        item.setVisible(inUse && available && (!mShowSelectedOnly || item.GetToggleState()));
        break;
    default:
    {
        // Unavailable names stay in place but are dimmed and disabled. A selected one remains
        // enabled even when unavailable, because the user could not deselect it otherwise.
        item.setVisible(inUse && (!mShowSelectedOnly || selected));
        item.SetToggleState(selected);
        item.mBgColour = highlighted ? hover : (selected ? mAttributes.mItemActiveColour : mAttributes.mItemBgColour);
        const bool enabled = available || selected;
        const juce::Colour off =
            enabled ? mTextColour : mTextColour.withAlpha(kUnavailableTextAlpha);
        item.SetStateColours(Or(mAttributes.mTextActiveColour, mTextColour), off, mAttributes.mTextHoverColour);
        item.mTextDisableColour = off;
        item.setEnabled(enabled);
        item.SetTextColour(selected ? Or(mAttributes.mTextActiveColour, mTextColour) : off);
        break;
    }
    }
    if (mAttributes.mEnableIcon)
    {
        // Two names carry an icon in front of their text. The empty icon text in the other branch
        // matters because the item may have shown one of those names before.
        if (text == kFilledFactoryBank || text == "More")
        {
            item.SetIconText(text == kFilledFactoryBank ? "\xee\xa4\x80" : "\xee\xa7\x87");
            item.mJustification = 33;
        }
        else
            item.SetIconText(std::string());
    }
    // Lets a derived grid adjust the item last, as SmartFilledIcon does to swap the text for an
    // image.
    ItemUpdated(item, text, selected, available);
    mUpdatingItem = wasUpdating;
    item.repaint();
}

bool SmartFilledComponentWidget::IsLastElementItem(const DeclarativeUI::SmartComponent* inComponent) const
{
    // Compares the object, not its text, so a real name equal to the last element's text is not
    // mistaken for it.
    return mAttributes.mLastElement && mVisibleCount > 0 && inComponent == mItems[mVisibleCount - 1].get();
}

std::vector<std::string> SmartFilledComponentWidget::GetSelectedNames() const
{
    // The controller's set is the truth when there is one. Otherwise the names are gathered from
    // the toggled items in use, leaving out the extra last element and the "add" item, which are
    // not names. Either way the result is sorted and free of duplicates.
    if (const SmartFilledController* controller = GetController())
    {
        const std::set<std::string>& names = controller->GetSelectedNames();
        return std::vector<std::string>(names.begin(), names.end());
    }
    std::set<std::string> names;
    for (size_t i = 0; i < mVisibleCount; ++i)
    {
        const FilterItem& item = *mItems[i];
        if (!item.GetToggleState() || IsLastElementItem(&item) || item.GetText() == GetAddItemText())
            continue;
        names.insert(item.GetText());
    }
    return std::vector<std::string>(names.begin(), names.end());
}

bool SmartFilledComponentWidget::IsNameSelected(const std::string& inName) const
{
    if (const SmartFilledController* controller = GetController())
        return controller->GetSelectedNames().count(inName) > 0;
    const std::vector<std::string> names = GetSelectedNames();
    return std::find(names.begin(), names.end(), inName) != names.end();
}

void SmartFilledComponentWidget::SelectNames(const std::vector<std::string>& inNames, bool inEmit)
{
    // Sets the toggle states alone and tells the controller nothing. Pool items not in use are
    // included, so they keep no old state.
    for (auto& item : mItems)
        item->SetToggleState(std::find(inNames.begin(), inNames.end(), item->GetText()) != inNames.end());
    if (inEmit)
        Emit(mSignalSelectedNames, JoinNames(GetSelectedNames()));
}

void SmartFilledComponentWidget::SelectItem(bool inSelect, const std::string& inName, bool inKeepOthers, bool inEmit)
{
    // An empty text and the "add" text stand for no name.
    if (inName.empty() || inName == GetAddItemText())
        return;
    // Keeps one entry per name with its latest state: selecting "Warm" and then deselecting it
    // leaves the single entry "Warm", false.
    if (mTrackChanges)
    {
        auto entry = std::find_if(mPendingChanges.begin(), mPendingChanges.end(),
                                  [&](const auto& inChange) { return inChange.first == inName; });
        if (entry != mPendingChanges.end())
            entry->second = inSelect;
        else
            mPendingChanges.emplace_back(inName, inSelect);
    }
    // The controller gets the name and whether to keep the others, but not inSelect. It comes
    // before the signals, so that the list sent at the end is read from its updated selection.
    if (SmartFilledController* controller = GetController())
        controller->ToggleName(inName, inKeepOthers, true, true);
    if (inEmit)
        Emit(mSignalAddOrRemoveNames, inName, inSelect ? 1 : 0);
    Emit(mSignalSelectedNames, JoinNames(GetSelectedNames()));
}

void SmartFilledComponentWidget::AddName(const std::string& inName)
{
    if (SmartFilledController* controller = GetController())
    {
        controller->AddName(inName);
        return;
    }
    // Without a controller the new name already stands in the last item, where the user typed it,
    // and that place has to become the "add" item again. From "A", "B" and a typed "C" the list
    // grows to "A", "B", "C" plus the "add" item; a typed "A" is a duplicate, so the "add" text
    // simply replaces it.
    std::vector<std::string> texts;
    for (size_t i = 0; i < mVisibleCount; ++i)
        texts.push_back(mItems[i]->GetText());
    if (texts.empty() || texts.back() != GetAddItemText())
    {
        if (std::find(texts.begin(), texts.empty() ? texts.end() : texts.end() - 1, inName) !=
            (texts.empty() ? texts.end() : texts.end() - 1))
        {
            if (!texts.empty())
                texts.back() = GetAddItemText();
        }
        else
            texts.push_back(GetAddItemText());
    }
    // A grid that appends its last element itself gets the list without it.
    if (mAttributes.mLastElement && !texts.empty() && texts.back() == mAttributes.mLastElementName)
        texts.pop_back();
    SetNames(texts, false, true);
}

// Hides the names that are not selected, except in the mode that shows everything, which does not
// look at this flag. The new layout closes the gaps they leave.
void SmartFilledComponentWidget::SetShowSelectedOnly(bool inOn)
{
    mShowSelectedOnly = inOn;
    for (size_t i = 0; i < mVisibleCount; ++i)
        UpdateItem(i);
    Relayout();
    repaint();
}

// Lets a title elsewhere show whether this grid has a selection. The colour travels as text;
// without a title colour of its own the selected state uses the active text colour.
void SmartFilledComponentWidget::UpdateListenersColor()
{
    juce::Colour colour;
    if (GetSelectedNames().empty())
        colour = Or(mAttributes.mTitleColour, mTextColour);
    else
        colour = Or(mAttributes.mTitleSelectedColour, mAttributes.mTextActiveColour);
    Emit(mSignalUpdateListenersColor, colour.toString().toStdString());
}

void SmartFilledComponentWidget::SetNameInputRestrictions()
{
    // Stored as well as applied, because EnsureItemCount reads both values for items it creates
    // later.
    mMaxNameLength = kTypedNameLength;
    mAllowedCharacters = kAllowedNameCharacters;
    for (auto& item : mItems)
        item->SetInputRestrictions(mMaxNameLength, mAllowedCharacters);
}

// ---- Layout ----

void SmartFilledComponentWidget::Relayout()
{
    // Resizing the items and the grid below can lead back here through UpdateRelativeChildBounds;
    // the flag ends such a nested call at once.
    if (mRelayouting)
        return;
    mRelayouting = true;
    const int width = std::max(0, getWidth());
    const float gap = std::max(static_cast<float>(mAttributes.mPadding) * mScale, 1.0f);
    const float itemHeight = ScaledItemHeight();
    int64_t rows = 0;
    if (mAttributes.mElemByRow > 0)
    {
        const int columns = mAttributes.mElemByRow;
        // Cells get whole pixels and the rest goes into the spacing, so the last column ends at
        // the right edge. For a width of 325, 3 columns and a gap of 10, a cell is 305 / 3 = 101
        // wide and the spacing (325 - 303) / 2 = 11.
        const int cell = std::max(0, static_cast<int>((static_cast<float>(width) - (columns - 1) * gap) / columns));
        // A single column has no space between columns and would divide by zero.
        const float spacing =
            columns == 1 ? gap : (static_cast<float>(width) - static_cast<float>(columns * cell)) / (columns - 1);
        int64_t placed = 0;
        for (size_t i = 0; i < mVisibleCount; ++i)
        {
            FilterItem& item = *mItems[i];
            if (!item.isVisible())
                continue;
            // Counts placed items instead of list positions, so a hidden item leaves no hole.
            const int64_t column = placed % columns;
            const int64_t row = placed / columns;
            if (column == 0)
                ++rows;
            item.setBounds(static_cast<int>((static_cast<float>(cell) + spacing) * static_cast<float>(column)),
                           static_cast<int>(static_cast<float>(row) * itemHeight + static_cast<float>(row) * spacing),
                           cell, static_cast<int>(itemHeight));
            ++placed;
        }
    }
    else
    {
        float x = 0.0f;
        // Starts before the first row, so the first item placed opens row 0 and a grid without
        // visible items ends with 0 rows.
        int64_t row = -1;
        for (size_t i = 0; i < mVisibleCount; ++i)
        {
            FilterItem& item = *mItems[i];
            item.setSize(item.getWidth(), static_cast<int>(itemHeight));
            const std::string text = item.GetDisplayedText();
            if (text.empty() || !item.isVisible())
                continue;
            // Text width rounded up, plus a fixed margin and, with rounded corners, the corner
            // size. A text 42.3 wide gives 43 + 10 = 53 without corners.
            float itemWidth = (mCornerFlags != 0 ? mCornerSize : 0.0f) +
                              std::ceil(item.GetFont().getStringWidthFloat(juce::String::fromUTF8(text.c_str()))) +
                              10.0f;
            if (item.ShowsIcon() && !item.GetIconText().empty())
                itemWidth += std::ceil(item.GetIconAttributes().mFont.getStringWidthFloat(
                                 juce::String::fromUTF8(item.GetIconText().c_str()))) +
                             18.0f;
            // Keeps the width that onSmartComponentToggled gives the "add" item while a name is
            // being typed.
            if (text == GetAddItemText())
                itemWidth = std::max(itemWidth, static_cast<float>(item.getWidth()));
            // No item is narrower than twice its height, so very short names stay easy to hit.
            itemWidth = std::max(itemWidth, 2.0f * itemHeight);
            // The gap after the item has to fit as well. An item wider than the grid still gets a
            // row to itself.
            if (row < 0 || x + itemWidth + gap > static_cast<float>(width))
            {
                ++row;
                x = 0.0f;
            }
            item.setBounds(static_cast<int>(x), static_cast<int>(static_cast<float>(row) * (itemHeight + gap)),
                           static_cast<int>(itemWidth), static_cast<int>(itemHeight));
            x += itemWidth + static_cast<float>(static_cast<int>(gap));
        }
        rows = row + 1;
    }
    mRowCount = rows;
    // Counts one padding more than there are rows, for the space above and below. Three rows of 20
    // with a padding of 10 give 10 * 4 + 60 = 100 at scale 1.
    const float height =
        (static_cast<float>(mAttributes.mPadding) * static_cast<float>(rows + 1) +
         static_cast<float>(rows) * static_cast<float>(mAttributes.mItemHeight)) *
        mScale;
    // Never 0 high: a row-less grid keeps one pixel so that its parent's layout keeps a place for it.
    setSize(width, std::max(1, static_cast<int>(height)));
    // Sent while the flag is still set, so a listener that resizes the grid in response does not
    // start a second layout inside this one.
    Emit(mSignalReorganized);
    mRelayouting = false;
}

void SmartFilledComponentWidget::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    if (!mGuiComplete || mRelayouting)
        return;
    // The scale follows the width only while there is one; a grid hidden at load takes its
    // reference from its first real width.
    if (getWidth() > 0)
    {
        if (mReferenceWidth <= 0.0f)
            mReferenceWidth = static_cast<float>(getWidth());
        // With a reference width of 400, a grid now 300 wide has the scale 0.75 and its rows of 20
        // become 15 high.
        mScale = static_cast<float>(getWidth()) / mReferenceWidth;
    }
    const float height = ScaledItemHeight();
    // Taken from the grid's own font and not from the item's present height, so repeated resizing
    // does not shrink or enlarge the text step by step.
    const float fontHeight = std::max(1.0f, GetFont().getHeight() * mScale);
    for (auto& item : mItems)
    {
        // A provisional square; Relayout sets the real bounds.
        item->setSize(static_cast<int>(height), static_cast<int>(height));
        item->SetFont(item->GetFont().withHeight(fontHeight));
        item->UpdateTextLayout();
    }
    Relayout();
}

void SmartFilledComponentWidget::UpdateAfterChildrenLoading()
{
    SmartComponent::UpdateAfterChildrenLoading();
}

void SmartFilledComponentWidget::InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder)
{
    SmartComponent::InitAfterAllGUILoaded(inBuilder);
    // A missing builder, root or popup all end in the exception below: the popup is mandatory for
    // every grid loaded this way, including those without a bank menu.
    DeclarativeUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    auto* popup =
        root ? dynamic_cast<MessagePopup*>(root->GetChildComponent(MessagePopup::kMessagePopupName, true)) : nullptr;
    if (!popup)
        throw std::runtime_error(std::string("Mandatory component ") + MessagePopup::kMessagePopupName + " not found");
    CompleteGui(popup);
}

void SmartFilledComponentWidget::CompleteGui(MessagePopup* inPopup)
{
    // The width at this moment becomes scale 1. A grid that is 0 wide leaves the reference open,
    // and UpdateRelativeChildBounds takes it from the first real width.
    mMessagePopup = inPopup;
    if (getWidth() > 0)
        mReferenceWidth = static_cast<float>(getWidth());
    // Must be set before the call to UpdateRelativeChildBounds below, which would otherwise return
    // without scaling or placing anything.
    mGuiComplete = true;
    if (!mAttributes.mDefaultSelected.empty())
    {
        if (SmartFilledController* controller = GetController())
            controller->SetSelectedNames({mAttributes.mDefaultSelected}, true);
        Emit(mSignalSelectedNames, JoinNames(GetSelectedNames()));
    }
    UpdateRelativeChildBounds();
    Emit(mSignalIsEmpty, mVisibleCount == 0 ? 1 : 0);
}

// ---- Clicks ----

void SmartFilledComponentWidget::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                         const juce::MouseEvent& inEvent)
{
    HandleItemClick(inComponent, inEvent);
}

void SmartFilledComponentWidget::HandleItemClick(DeclarativeUI::SmartComponent* inComponent,
                                                 const juce::MouseEvent& inEvent)
{
    Guard("onSmartComponentClicked", [&] {
        // A click replaces the highlight, so it is cleared before the kind of item is looked at.
        if (SmartFilledController* controller = GetController())
            controller->ClearBrowserHighlights();
        // The extra last element acts as a command: it sends its own signal and does not touch the
        // selection.
        if (IsLastElementItem(inComponent))
        {
            Emit(mSignalLastAdditionalElementClicked);
            return;
        }
        auto* item = dynamic_cast<EditableButton*>(inComponent);
        if (!item)
            return;
        // Other selected names are kept only if the grid allows it, the attribute allows it and
        // Ctrl or Command is held. The editable grid turns the first condition off.
        const bool keepOthers = mCommandClickEnabled && mAttributes.mCommandMultipleSelection &&
                                (inEvent.mods.isCtrlDown() || inEvent.mods.isCommandDown());
        SelectItem(item->GetToggleState(), item->GetText(), keepOthers, true);
    });
}

void SmartFilledComponentWidget::onSmartComponentDoubleClicked(DeclarativeUI::SmartComponent*,
                                                               const juce::MouseEvent& inEvent)
{
    Guard("onSmartComponentDoubleClicked", [&] {
        // Listeners are given the grid as the source, not the item that was hit.
        ForEachListener([&](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentDoubleClicked(this, inEvent); });
    });
}

// ---- Signals and slots ----

bool SmartFilledComponentWidget::CreateSignalOnDemand(const std::string& inName)
{
    // The built-in signals are created when first asked for by name; names not listed here are
    // left to the base class.
    if (inName == "UpdateListenersColor")
        return CreateBuiltInSignal(mSignalUpdateListenersColor, inName);
    if (inName == "IsEmpty")
        return CreateBuiltInSignal(mSignalIsEmpty, inName);
    if (inName == "Reorganized")
        return CreateBuiltInSignal(mSignalReorganized, inName);
    if (inName == "LastAdditionalElementClicked")
        return CreateBuiltInSignal(mSignalLastAdditionalElementClicked, inName);
    if (inName == "AddOrRemoveNames")
        return CreateBuiltInSignal(mSignalAddOrRemoveNames, inName);
    if (inName == "SelectedNames")
        return CreateBuiltInSignal(mSignalSelectedNames, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

bool SmartFilledComponentWidget::CreateSlotOnDemand(const std::string& inName)
{
    using VoidSlot = std::function<void()>;
    using StringSlot = std::function<void(const std::string&)>;
    if (inName == "FillWithNames")
        RegisterSlot(inName, StringSlot([this](const std::string& inText) {
                         const std::vector<std::string> names = SplitNames(inText);
                         // The items must exist with their texts before SelectNames can toggle
                         // them by name. All the names given end up selected.
                         SetNames(names, false, true);
                         SelectNames(names, false);
                     }));
    else if (inName == "SelectedNames")
        RegisterSlot(inName, StringSlot([this](const std::string& inText) { SelectNames(SplitNames(inText), false); }));
    else if (inName == "ClearSelection")
        RegisterSlot(inName, VoidSlot([this] {
                         if (SmartFilledController* controller = GetController())
                             controller->ClearSelection(false);
                         else
                         {
                             // Clearing the toggles alone leaves colours and visibility as they
                             // were, so each item in use is updated too.
                             SelectNames({}, false);
                             for (size_t i = 0; i < mVisibleCount; ++i)
                                 UpdateItem(i);
                         }
                     }));
    else if (inName == "SetTextColorActive")
        RegisterSlot(inName, StringSlot([this](const std::string& inText) {
                         const juce::Colour colour = HexStringToColour(inText);
                         mAttributes.mTextActiveColour = colour;
                         mAttributes.mTitleSelectedColour = colour;
                         // Runs over the whole pool, because attributes are copied into an item
                         // only at its creation and a hidden item may be used again. The border
                         // follows only on toggled items.
                         for (auto& item : mItems)
                         {
                             item->SetStateColours(colour, item->GetOffTextColour(), mAttributes.mTextHoverColour);
                             if (item->GetToggleState() && item->mBorder)
                                 item->mBorderColour = colour;
                         }
                         UpdateListenersColor();
                         repaint();
                     }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

// ---- Icon grid ----

void SmartFilledIcon::ItemUpdated(FilterItem& inItem, const std::string& inText, bool, bool)
{
    // The item's text is the path of an image. If that image is already loaded there is nothing to
    // do, which matters because this runs at every update of the item.
    if (inItem.GetImagePath("bg-image") == inText)
        return;
    // With an error code a failed check yields false instead of an exception, and the item falls
    // back to text.
    std::error_code error;
    // An item that shows its image shows no text.
    if (!inText.empty() && std::filesystem::exists(inText, error) && inItem.AddImage("bg-image", inText, false))
        inItem.mTextDisplay = false;
    else
    {
        // Undoes what an earlier name may have left on the reused item.
        inItem.RemoveImage("bg-image");
        inItem.mTextDisplay = true;
    }
}

// ---- Editable grid ----

EditableSmartFilledComponent::EditableSmartFilledComponent(const std::string& inName,
                                                           const SmartFilledAttributes& inAttributes,
                                                           int32_t inEditWidth)
    : SmartFilledComponentWidget(inName, inAttributes)
{
    // Switches off adding to the selection with Ctrl or Command in this grid. The edit width is
    // the width of the "add" item while it is typed into.
    mCommandClickEnabled = false;
    mEditWidth = inEditWidth;
}

void EditableSmartFilledComponent::AddName(const std::string& inName)
{
    SmartFilledComponentWidget::AddName(inName);
}

void EditableSmartFilledComponent::onSmartComponentToggled(DeclarativeUI::SmartComponent* inComponent)
{
    Guard("onSmartComponentToggled", [&] {
        // Toggles that UpdateItem makes itself are not the user's, and an empty grid has no last
        // item to compare with.
        if (mUpdatingItem || mVisibleCount == 0)
            return;
        auto* item = dynamic_cast<EditableButton*>(inComponent);
        // Only the last item in use can take a new name; toggles of the others are ignored here.
        if (!item || item != mItems[mVisibleCount - 1].get())
            return;
        // Switched on, the item is being typed into and gets room for it. The layout respects that
        // width as long as the "add" text is displayed.
        if (item->GetToggleState())
        {
            item->setSize(mEditWidth, item->getHeight());
            Relayout();
            return;
        }
        const std::string text = item->GetText();
        // Switched off, typing has ended. An unchanged "add" text means that nothing was entered,
        // an empty one is turned back into the "add" text, and anything else is taken as a new
        // name.
        if (text != GetAddItemText())
        {
            if (!text.empty())
            {
                AddName(text);
                if (mTrackChanges)
                    mPendingChanges.emplace_back(text, true);
            }
            else
                item->SetText(GetAddItemText());
        }
        Relayout();
    });
}

// ---- Bank grid ----

SmartFilledBank::SmartFilledBank(const std::string& inName, const SmartFilledAttributes& inAttributes)
    : SmartFilledComponentWidget(inName, inAttributes)
{
    // Created right away, so the signal exists before anything asks for it. Inside a constructor
    // the call reaches this class's own version, even for a class derived from it.
    CreateSignalOnDemand("ExportPack");
}

bool SmartFilledBank::CreateSignalOnDemand(const std::string& inName)
{
    // A second request reports success without creating the signal again, which the constructor
    // has already done.
    if (inName == "ExportPack")
        return mSignalExportPack ? true : CreateBuiltInSignal(mSignalExportPack, inName);
    return SmartFilledComponentWidget::CreateSignalOnDemand(inName);
}

juce::PopupMenu SmartFilledBank::BuildBankMenu(const std::string& inBank) const
{
    // An empty menu means that there is nothing to offer. A user bank can be deleted and exported,
    // another bank only deleted and only in sound design mode; without a packs controller neither
    // is possible.
    juce::PopupMenu menu;
    if (inBank.empty() || inBank == kFilledFactoryBank)
        return menu;
    auto* packs = dynamic_cast<PacksController*>(GetController());
    const bool userBank = packs && packs->IsUserBank(inBank);
    // A factory bank is the product's content: only sound design may remove it.
    if (userBank || (packs && packs->IsSoundDesignMode()))
        menu.addItem(kDeleteBank, juce::String::fromUTF8(("Delete bank " + inBank).c_str()));
    if (userBank)
        menu.addItem(kExportBank, juce::String::fromUTF8(("Export bank " + inBank).c_str()));
    return menu;
}

void SmartFilledBank::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                              const juce::MouseEvent& inEvent)
{
    // The right button opens the menu and leaves the selection alone; other clicks behave as in
    // the plain grid.
    if (!inEvent.mods.isRightButtonDown())
    {
        HandleItemClick(inComponent, inEvent);
        return;
    }
    Guard("onSmartComponentClicked", [&] {
        auto* item = dynamic_cast<EditableButton*>(inComponent);
        if (!item)
            return;
        const std::string bank = item->GetText();
        juce::PopupMenu menu = BuildBankMenu(bank);
        if (menu.getNumItems() == 0)
            return;
        // The menu answers later, when the item may carry another name or the grid may be gone.
        // Hence the copies of both names and a pointer that turns null with the grid.
        const std::string itemName = item->GetName();
        juce::Component::SafePointer<SmartFilledBank> self(this);
        menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(item),
                           [self, bank, itemName](int inResult) {
                               if (self)
                                   self->OnBankMenuResult(inResult, bank, itemName);
                           });
    });
}

void SmartFilledBank::OnBankMenuResult(int inResult, const std::string& inBank, const std::string& inItemName)
{
    Guard("OnBankMenuResult", [&] {
        // A menu closed without a choice returns 0 and does nothing.
        if (inResult == kDeleteBank)
            ConfirmDeleteBank(inBank, inItemName);
        else if (inResult == kExportBank)
        {
            NLOG("gui", kLogError, "Right-Click - Export ", inItemName);
            Emit(mSignalExportPack, inBank);
        }
    });
}

void SmartFilledBank::ConfirmDeleteBank(const std::string& inBank, const std::string& inItemName)
{
    NLOG("gui", kLogError, "Right-Click - Delete ", inItemName);
    // Kept in a member because the answer comes later through the popup's button.
    mBankToDelete = inBank;
    // Without a popup the question cannot be asked, so nothing is deleted.
    if (!mMessagePopup)
        return;
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Delete");
    mMessagePopup->SetMessage("Are you sure you want to delete bank " + inBank +
                              " ? This will delete any presets it contains. This process cannot be undone.");
    juce::Component::SafePointer<SmartFilledBank> self(this);
    mMessagePopup->SetButton(
        0, "Ok",
        [self] {
            // The grid may have been destroyed while the question was open. The controller is
            // fetched only now, so the deletion goes to the one in place when Ok is pressed.
            if (self)
                if (auto* packs = dynamic_cast<PacksController*>(self->GetController()))
                    packs->DeleteBank(self->mBankToDelete);
            return true;
        },
        true);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->Open(MessagePopup::kMessagePopupName);
}

} // namespace Norvane::JuceNorvaneLib
