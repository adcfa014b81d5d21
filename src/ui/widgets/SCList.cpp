/*
 * Keeps a vertical stack of item components together with a selection and a current index. Clicks,
 * navigation keys and the "SCList_UpdateLastActive" slot end in ClearSelection, SetCurrentItem or
 * ToggleItem, which change the highlight, mSelection and mCurrentIndex together. The list listens
 * to its items, so a resize leads to a new stacking pass and a deletion renumbers the stored
 * indexes. Items come either from loaded children, which the list only refers to, or from AddItem,
 * which makes the list their owner. Indexes are positions in mItems, so whatever removes an entry
 * must also correct the selection and the current index.
 */
#include "widgets/SCList.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "NColour.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

using namespace DeclarativeUI;

namespace {

// A null node and a missing attribute both give the default, so Create needs no checks of its own.
bool ReadBool(rapidxml::xml_node<char>* inNode, const char* inName, bool inDefault)
{
    const rapidxml::xml_attribute<char>* attribute = inNode ? inNode->first_attribute(inName) : nullptr;
    if (!attribute)
        return inDefault;
    return xml_tools::GetBoolAttribute(attribute, inNode->name());
}

// The clean child is found by name alone: an item called "A_Item_3" has it as "A_Item_3_Clean".
// Gives null for a null item.
SmartComponent* CleanChildOf(SmartComponent* inItem)
{
    if (!inItem)
        return nullptr;
    return inItem->GetChildComponent(inItem->getName().toStdString() + "_Clean", false);
}

// Checks the parent as well as the name, so a component of the same name under another item is not
// mistaken for this one's.
bool IsCleanChildOf(const SmartComponent* inComponent, const SmartComponent* inItem)
{
    return inComponent && inComponent->getParentComponent() == inItem &&
           inComponent->getName() == inItem->getName() + "_Clean";
}

} // namespace

// The list stays in a unique_ptr while the attributes are read, so an exception from one of them
// deletes it. The caller takes over the raw pointer at the end.
SCList* SCList::Create(rapidxml::xml_node<char>* inNode, const std::string& inName, UIBuilderContext& ioContext)
{
    auto list = std::make_unique<SCList>(inName, true);
    list->mFitOnChildResize = ReadBool(inNode, "fit-on-child-resize", false);
    list->mAllowEmptySelection = ReadBool(inNode, "allow-empty-selection", true);
    list->mAllowMultipleSelection = ReadBool(inNode, "allow-multiple-selection", true);
    // The attribute is inverted here: "multi-select-order" true gives 0, and false or absent gives
    // 1, the value ToggleItem compares with.
    list->mLatestSelectedBecomesCurrent = ReadBool(inNode, "multi-select-order", false) ? 0 : 1;
    if (const rapidxml::xml_attribute<char>* colour = inNode ? inNode->first_attribute("active-color") : nullptr)
    {
        list->mActiveColour = NColour::GetColourFromAttribute(colour, ioContext);
        // A colour whose ARGB is zero counts as no colour, which turns highlighting off in
        // SelectItem and Unhighlight.
        list->mHasActiveColour = list->mActiveColour.getARGB() != 0;
    }
    return list.release();
}

SCList::SCList(const std::string& inName, bool inWantsKeyboardFocus)
    : SmartComponent(inName)
    , ISmartComponentListener(inName + "_Listener")
{
    setWantsKeyboardFocus(inWantsKeyboardFocus);
    // The signals must exist before they are registered, since registration takes their raw
    // pointers while the list keeps ownership.
    mSignalLastActive = std::make_unique<Signal<void(const std::string&, int)>>();
    mSignalCleanItem = std::make_unique<Signal<void(const std::string&, int)>>();
    RegisterSignal("SCList_LastActive", mSignalLastActive.get());
    RegisterSignal("SCList_CleanItem", mSignalCleanItem.get());
    // Lets another component drive the list: the old selection goes, then the given index becomes
    // current and is reported like a click.
    RegisterSlot("SCList_UpdateLastActive", std::function<void(int)>([this](int inIndex) {
                     ClearSelection();
                     SetCurrentItem(inIndex, true);
                 }));
}

SCList::~SCList()
{
    // Comes before the items are removed because the registered slot captures this and would work
    // on a list being torn down.
    ExpireSlotConnections();
    RemoveAllItems();
}

// The clean child needs the listener too, or a click on it would never reach
// onSmartComponentClicked. Both directions go through here so that adding and removing cover the
// same components.
void SCList::Listen(SmartComponent* inItem, bool inListen)
{
    if (!inItem)
        return;
    for (SmartComponent* target : {inItem, CleanChildOf(inItem)})
        if (target)
        {
            if (inListen)
                target->AddListener(this);
            else
                target->RemoveListener(this);
        }
}

// Sends the list's name with the index, so one receiver can serve several lists.
void SCList::EmitLastActive()
{
    Emit(mSignalLastActive, getName().toStdString(), static_cast<int>(mCurrentIndex));
}

void SCList::UpdateAfterChildrenLoading()
{
    // Children are numbered from 1 and the search stops at the first gap: with _Item_1, _Item_2
    // and _Item_4 only two are taken. _Item_1 gets index 0.
    const std::string prefix = getName().toStdString() + "_Item_";
    for (int number = 1;; ++number)
    {
        SmartComponent* child = GetChildComponent(prefix + std::to_string(number), false);
        if (!child)
            break;
        // Not owned: RemoveAllItems detaches these items without deleting them.
        mItems.push_back({true, child, false});
        ++mVisibleCount;
        Listen(child, true);
    }
}

void SCList::AddItem(SmartComponent* inItem)
{
    if (!inItem)
    {
        NLOG("gui", kLogWarning, "Attemp to insert a nullptr in SCList ", GetListenerName());
        return;
    }
    int y = 0;
    // The new item starts where the last one ends. If that is at 60 and the new item is 20 high,
    // it reaches 80, and in fit mode a list 70 high grows to 80.
    if (!mItems.empty() && mItems.back().mComponent)
        y = mItems.back().mComponent->getBottom();
    inItem->setBounds(0, y, getWidth(), inItem->getHeight());
    inItem->setVisible(true);
    addChildComponent(inItem);
    mItems.push_back({true, inItem, true});
    inItem->AddListener(this);
    if (mFitOnChildResize && inItem->getBottom() > getHeight())
        setSize(getWidth(), inItem->getBottom());
}

void SCList::RemoveAllItems()
{
    // Taken out first: deleting an owned item reports back through onSmartComponentDeleted.
    std::vector<SCListItem> items;
    items.swap(mItems);
    for (SCListItem& item : items)
    {
        if (!item.mComponent)
            continue;
        // The listener goes before the delete, so the destruction of the item has no reason to
        // call back into this list.
        Listen(item.mComponent, false);
        removeChildComponent(item.mComponent);
        if (item.mOwned)
            delete item.mComponent;
    }
    mSelection.clear();
}

SmartComponent* SCList::GetItem(int inIndex) const
{
    // The cast turns a negative index into a very large one, so -1 fails the size test below and
    // gives null.
    const auto index = static_cast<size_t>(static_cast<unsigned>(inIndex));
    return index < mItems.size() ? mItems[index].mComponent : nullptr;
}

int SCList::IndexOfItem(const SmartComponent* inComponent) const
{
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].mComponent == inComponent)
            return static_cast<int>(i);
    return -1;
}

void SCList::SelectItem(int inIndex)
{
    SmartComponent* item = GetItem(inIndex);
    if (!mHasActiveColour || !item)
        return;
    // Captured only while no colour is stored, so highlighting an item that is already highlighted
    // does not save the active colour as the one to restore.
    if (mSavedColour.getARGB() == 0)
        mSavedColour = item->mBgColour;
    item->mBgColour = mActiveColour;
    item->repaint(item->getLocalBounds());
}

void SCList::Unhighlight(int inIndex)
{
    SmartComponent* item = GetItem(inIndex);
    if (!mHasActiveColour || !item)
        return;
    item->mBgColour = mSavedColour;
    item->repaint(item->getLocalBounds());
}

// Adds to the selection and does not replace it; callers wanting a single selected item call
// ClearSelection first.
void SCList::SetCurrentItem(int inIndex, bool inNotify)
{
    SelectItem(inIndex);
    const int last = static_cast<int>(mItems.size()) - 1;
    // With three items an index of 7 becomes 2, and an empty list gives -1.
    mCurrentIndex = std::clamp(inIndex, -1, std::max(last, -1));
    mSelection.push_back(mCurrentIndex);
    if (inNotify)
        EmitLastActive();
}

// Emits nothing itself, so callers can follow it with SetCurrentItem and report the change once.
void SCList::ClearSelection()
{
    // The selection can hold -1, which SetCurrentItem stores for an empty list, and that has no
    // item to restore.
    for (int32_t index : mSelection)
        if (index >= 0)
            Unhighlight(index);
    mSelection.clear();
    mCurrentIndex = -1;
}

void SCList::ToggleItem(int inIndex)
{
    auto found = std::find(mSelection.begin(), mSelection.end(), inIndex);
    if (found == mSelection.end())
    {
        // With 1 the added item also becomes current. Otherwise the current index stays and the
        // signal repeats it.
        if (mLatestSelectedBecomesCurrent == 1)
        {
            SetCurrentItem(inIndex, true);
            return;
        }
        mSelection.push_back(inIndex);
        EmitLastActive();
        return;
    }
    // When an empty selection is not allowed, the last selected item cannot be toggled off.
    if (mSelection.size() == 1 && !mAllowEmptySelection)
        return;
    if (inIndex >= 0)
        Unhighlight(inIndex);
    mSelection.erase(found);
    if (mSelection.empty())
    {
        ClearSelection();
        return;
    }
    // The most recently added survivor becomes current: from {1, 4, 2} with 2 current, toggling 2
    // off makes 4 current.
    if (inIndex == mCurrentIndex || mLatestSelectedBecomesCurrent == 1)
        mCurrentIndex = mSelection.back();
    EmitLastActive();
}

void SCList::ReorganizeToFit(int inFrom)
{
    if (inFrom < 0 || mReorganizing)
        return;
    // Moving items and resizing the list can report back through onSmartComponentResized, which
    // does nothing while this flag is set. Each way out below has to clear it.
    mReorganizing = true;
    mVisibleCount = 0;
    int y = 0;
    if (inFrom > 0)
    {
        // Stacking from the middle starts at the bottom of the item before: inFrom 2 needs a valid
        // item 1.
        const auto before = static_cast<size_t>(inFrom - 1);
        if (before >= mItems.size() || !mItems[before].mComponent)
        {
            NLOG("gui", kLogError, NLOG_FILE, ":", __LINE__, " [ SCList::ReorganizeToFit ] ",
                 "SCList: ReorganizeToFit called with invalid index ", inFrom, " (size = ", mItems.size(), ")");
            mReorganizing = false;
            return;
        }
        y = mItems[before].mComponent->getBottom();
    }
    for (size_t i = static_cast<size_t>(inFrom); i < mItems.size(); ++i)
    {
        SmartComponent* item = mItems[i].mComponent;
        // Hidden items and those out of the layout take no space, so the next visible one moves up
        // into their place.
        if (!item || !mItems[i].mInLayout || !item->isVisible())
            continue;
        ++mVisibleCount;
        if (item->getY() != y)
            item->setTopLeftPosition(item->getX(), y);
        y = item->getBottom();
    }
    setBounds(getX(), getY(), getWidth(), y);
    mReorganizing = false;
}

void SCList::UpdateRelativeChildBounds()
{
    if (!mFitOnChildResize)
    {
        SmartComponent::UpdateRelativeChildBounds();
        return;
    }
    // In fit mode the items follow the list's width but keep their own position and height. The
    // base class is bypassed here, so the drawables and both size signals are handled below.
    for (SCListItem& item : mItems)
        if (item.mComponent)
            item.mComponent->setBounds(item.mComponent->getX(), item.mComponent->getY(), getWidth(),
                                       item.mComponent->getHeight());
    UpdateDrawablesSize();
    Emit(mSignalHeightChanged, getHeight());
    Emit(mSignalWidthChanged, getWidth());
}

void SCList::onSmartComponentClicked(SmartComponent* inComponent, const juce::MouseEvent& inEvent)
{
    for (size_t i = 0; i < mItems.size(); ++i)
    {
        const int index = static_cast<int>(i);
        SmartComponent* item = mItems[i].mComponent;
        if (item && IsCleanChildOf(inComponent, item))
        {
            // A click on the clean child reports the item's index and leaves the selection alone.
            Emit(mSignalCleanItem, getName().toStdString(), index);
            continue;
        }
        if (inComponent != item)
            continue;
        if (inEvent.mods.isCommandDown() && mAllowMultipleSelection)
            ToggleItem(index);
        else if (inEvent.mods.isShiftDown() && mAllowMultipleSelection && mCurrentIndex >= 0)
        {
            // Saved first because ClearSelection resets the current index to -1.
            const int anchor = mCurrentIndex;
            ClearSelection();
            for (int j = std::min(anchor, index); j <= std::max(anchor, index); ++j)
                if (j != anchor)
                    SetCurrentItem(j, false);
            // The anchor is added last and is the only one that notifies, so a whole range sends
            // one signal and the next Shift-click extends from the same item. Anchor 2 and a click
            // on 5 select 3, 4, 5, 2.
            SetCurrentItem(anchor, true);
        }
        else
        {
            ClearSelection();
            SetCurrentItem(index, true);
        }
    }
}

void SCList::onSmartComponentResized(SmartComponent* inComponent)
{
    if (!mFitOnChildResize || mReorganizing)
        return;
    // Clean children report here as well, but they are not entries, so they give -1 and cause no
    // restacking.
    const int index = IndexOfItem(inComponent);
    if (index >= 0)
        ReorganizeToFit(index);
}

bool SCList::canSmartComponentChangeVisibility(SmartComponent* inComponent, bool inVisible)
{
    // Asked before the change takes effect, so isVisible still gives the old state; a request that
    // changes nothing is not counted. The answer is always true, as the list forbids no change.
    if (inComponent && inVisible != inComponent->isVisible())
    {
        if (inVisible)
            ++mVisibleCount;
        else if (mVisibleCount > 0)
            --mVisibleCount;
    }
    return true;
}

void SCList::onSmartComponentDeleted(SmartComponent* inComponent)
{
    // Only the destroyed item leaves the list: the others keep their place and their listener,
    // owned ones are still deleted with the list, and the current index and the selection follow
    // the items that moved up.
    const int index = IndexOfItem(inComponent);
    if (index < 0)
        return;
    if (mItems[static_cast<size_t>(index)].mInLayout && inComponent->isVisible() && mVisibleCount > 0)
        --mVisibleCount;
    mItems.erase(mItems.begin() + index);
    // The deleted index must go before the others shift: with {1, 3, 4} and item 3 deleted, 3 is
    // dropped and 4 then becomes 3, leaving {1, 3}.
    mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), index), mSelection.end());
    for (int32_t& selected : mSelection)
        if (selected > index)
            --selected;
    if (mCurrentIndex == index)
        mCurrentIndex = -1;
    else if (mCurrentIndex > index)
        --mCurrentIndex;
}

bool SCList::HandleNavigationKey(int inKeyCode)
{
    const int current = mCurrentIndex;
    const int count = static_cast<int>(std::min<uint64_t>(mItems.size(), mVisibleCount));
    // A page is a tenth of the count, rounded up so that it moves at least one item in a list that
    // has any: 25 items give 3, so Page Down from 4 lands on 7.
    const int step = static_cast<int>(std::ceil(static_cast<float>(count) * 0.1f));
    const char* text = nullptr;
    int target = 0;
    if (inKeyCode == juce::KeyPress::upKey)
    {
        text = "Upkey pressed on SCList ";
        target = std::max(current - 1, 0);
    }
    else if (inKeyCode == juce::KeyPress::downKey)
    {
        text = "Downkey pressed on SCList ";
        // With nothing current, -1 + 1 selects the first item. On an empty list the target is -1,
        // which SetCurrentItem accepts.
        target = std::min(current + 1, count - 1);
    }
    else if (inKeyCode == juce::KeyPress::pageUpKey)
    {
        text = "pageUpKey pressed on SCList ";
        target = std::max(current - step, 0);
    }
    else if (inKeyCode == juce::KeyPress::pageDownKey)
    {
        text = "pageDownKey pressed on SCList ";
        target = std::min(current + step, count - 1);
    }
    else
        return false;
    ClearSelection();
    SetCurrentItem(target, true);
    NLOG("gui", kLogNotice, text, getName().toStdString(), ", current idx = ", mCurrentIndex);
    return true;
}

bool SCList::keyStateChanged(bool /*inIsKeyDown*/)
{
    // Slots connected to the signal run inside this call, so exceptions are logged here and do not
    // pass into JUCE's event handling.
    try
    {
        // Polls the keys in this order and acts on the first one held, so Up wins when Up and Down
        // are both pressed.
        for (int key : {juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::pageUpKey,
                        juce::KeyPress::pageDownKey})
            if (juce::KeyPress::isKeyCurrentlyDown(key))
            {
                HandleNavigationKey(key);
                break;
            }
    }
    catch (const std::exception& exception)
    {
        NLOG("gui", kLogError, "SCList key change failed: ", exception.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "SCList key change failed");
    }
    return true;
}

} // namespace Norvane::JuceNorvaneLib
