/*
 * Connects clicks, signals and parameters for copying between slots, assigning elements to groups
 * and linking the members of a group. CopySelector turns a first icon click into a copy and the
 * next into a paste, and waits for PasteDone before it starts over. GroupDispatcher keeps an
 * element's group in its parameter and derives border colours from it. ViewLinkedGroup is told
 * group numbers through a slot and carries one member's change to the others. State travels
 * through parameters: Write changes them, and UpdateViewFromModel reacts to the change. Click and
 * slot handlers run inside Guarded, which logs exceptions.
 */
#include "GUIActions/wiring/CopySelector.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Preset/IPresetManager.h"
#include "widgets/BoundController.h"
#include "widgets/CopyIcon.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

const char* const kCopyLocation = "Norvane::JuceNorvaneLib::CopySelector";
const char* const kGroupLocation = "Norvane::JuceNorvaneLib::GroupDispatcher";

// A missing attribute reads as an empty string. The length is passed explicitly because rapidxml
// does not guarantee a terminating zero in every parse mode.
std::string AttributeText(const XmlAttribute* inAttribute)
{
    return inAttribute ? std::string(inAttribute->value(), inAttribute->value_size()) : std::string();
}

// Prefers the list of ids and falls back to the single id, where -1 means that none is bound. The
// result can therefore be empty, which the CopySelector constructor refuses.
std::vector<int32_t> BoundIds(const DUI::ParametersAttributes& inParameters)
{
    std::vector<int32_t> ids = inParameters.mIds;
    if (ids.empty() && inParameters.mId != -1)
        ids.push_back(inParameters.mId);
    return ids;
}

// The value that selects item inIndex of a parameter of inItems items (0 with fewer than two),
// never past the last item.
float ItemValue(int inIndex, int32_t inItems)
{
    // The early return also prevents a division by zero with one item. For example, item 3 of 9
    // gives 3 / 8 = 0.375.
    if (inItems <= 1)
        return 0.0f;
    return std::clamp(static_cast<float>(inIndex) / static_cast<float>(inItems - 1), 0.0f, 1.0f);
}

// One write in its own edit gesture, notified.
void Write(DUI::IViewControlled& ioOwner, int32_t inParamId, float inValue)
{
    IParameterController* controller = ioOwner.GetParameterController(inParamId);
    if (!controller)
        return;
    // The gesture object lives until the function returns, so the write below falls inside it.
    EditGesture gesture(*controller);
    ioOwner.SetParamValue(inParamId, inValue, true);
}

// Runs the work and logs whatever it throws, so that no exception reaches the caller of a click,
// slot or destructor. Nothing is rolled back: steps finished before the exception stay done.
template <typename Work>
void Guarded(const std::string& inTitle, const char* inWhat, Work&& inWork)
{
    try
    {
        inWork();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, inTitle, " : ", inWhat, " : ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, inTitle, " : ", inWhat, " : unknown error");
    }
}

} // namespace

// ---- CopySelector ------------------------------------------------------------------------------

CopySelector* CopySelector::Create(XmlNode* inElement, const std::string& inTitle, DUI::UIBuilderContext& ioContext)
{
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    int slots = kDefaultSlotCount;
    // Text that is not a number becomes 0 here, and the constructor then rejects it as a slot
    // count.
    if (const XmlAttribute* count = inElement->first_attribute("nb-components"))
        slots = std::atoi(AttributeText(count).c_str());
    const XmlAttribute* showOnCopy = inElement->first_attribute("show-on-copy");
    Texts texts;
    const XmlAttribute* copyText = inElement->first_attribute("copy-text");
    const XmlAttribute* copiedText = inElement->first_attribute("copied-text");
    const XmlAttribute* pasteText = inElement->first_attribute("paste-text");
    // The three texts are taken together or not at all. If one attribute is missing, the defaults
    // of Texts stay in place for all of them.
    if (copyText && copiedText && pasteText)
        texts = {AttributeText(copyText), AttributeText(copiedText), AttributeText(pasteText)};

    // Held by a unique_ptr while the icons are added: if one is missing or of the wrong type, the
    // destructor unregisters the selector from the icons added before it.
    auto selector = std::make_unique<CopySelector>(
        inTitle, ioContext.mGenerator, BoundIds(parameters), slots,
        showOnCopy && std::atoi(AttributeText(showOnCopy).c_str()) == 1,
        AttributeText(inElement->first_attribute("transaction_name")), texts);

    for (XmlNode* child = inElement->first_node("component"); child; child = child->next_sibling("component"))
    {
        const XmlAttribute* nameAttribute = child->first_attribute("name");
        xml_tools::CheckRequiredAttribute(nameAttribute, __FILE__, __LINE__, "name", "[Copy Selector] " + inTitle);
        const std::string name = AttributeText(nameAttribute);
        DUI::SmartComponent* component = ioContext.FindComponent(name);
        if (!component)
            throw CException("[Copy Selector] Component " + name + " does not exist.", kCopyLocation, __LINE__);
        auto* icon = dynamic_cast<CopyIcon*>(component);
        if (!icon)
            throw CException("[Copy Selector] Component " + name + " is not an CopyIcon.", kCopyLocation, __LINE__);
        selector->AddIcon(icon);
    }
    return selector.release();
}

// The parameter ids are positional: first the slot index, then one marker per slot, then one
// selection per slot. With 4 slots, that is id 0 for the index, ids 1 to 4 for the markers and ids
// 5 to 8 for the selections. Ids beyond these are accepted and not used.
CopySelector::CopySelector(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds, int inSlotCount, bool inShowOnCopy,
                           const std::string& inTransactionName, const Texts& inTexts)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, inParamIds, nullptr),
      mParamIds(inParamIds),
      mSlotCount(inSlotCount),
      mTexts(inTexts),
      mTransactionName(inTransactionName),
      mShowOnCopy(inShowOnCopy)
{
    // The index, a marker and a selection parameter per slot: a shorter list would have the markers
    // written into the selections.
    if (mSlotCount < 1 || static_cast<int64_t>(mParamIds.size()) < 2 * static_cast<int64_t>(mSlotCount) + 1)
        throw CException("[Copy Selector] " + inTitle + " : " + std::to_string(mParamIds.size()) +
                             " parameters do not fit " + std::to_string(mSlotCount) + " components",
                         kCopyLocation, __LINE__);
    // Must follow the check above, since a negative slot count would turn into a huge size here.
    // The flags start as false and are filled in by UpdateViewFromModel.
    mSelection.assign(static_cast<size_t>(mSlotCount), false);
    DUI::Signals::RegisterSignal("TrigCopy", &mSignalTrigCopy);
    DUI::Signals::RegisterSignal("TrigPaste", &mSignalTrigPaste);
    DUI::Slots::RegisterSlot<void()>("PasteDone", std::function<void()>([this] {
                                         Guarded(GetListenerName(), "PasteDone", [this] { PasteDone(); });
                                     }));
}

// Slot connections go first, so that no PasteDone arrives during the teardown. Only a step that
// this selector opened is closed.
CopySelector::~CopySelector()
{
    ExpireSlotConnections();
    for (CopyIcon* icon : mIcons)
        icon->RemoveListener(this);
    // An undo step left open would swallow every later edit.
    if (mTransactionOpen)
        Guarded(GetListenerName(), "closing the paste step", [this] {
            if (IPresetManager::IUndoSystem* undo = GetUndoSystem(); undo && undo->IsInTransaction())
                undo->EndTransaction(false);
        });
}

// Registers an icon for the slot given by its partial number, which counts from 1. The number of
// icons is held to the slot count because SelectSlot uses it as the upper bound for the marker
// ids; one icon more would reach into the selection ids.
void CopySelector::AddIcon(CopyIcon* inIcon)
{
    if (!inIcon)
        return;
    const int64_t index = inIcon->GetPartialNumber();
    if (static_cast<int64_t>(mIcons.size()) >= mSlotCount || index < 1 || index > mSlotCount)
        throw CException("[Copy Selector] " + GetListenerName() + " : the icon " + inIcon->getName().toStdString() +
                             " (index " + std::to_string(index) + ") is beyond the " + std::to_string(mSlotCount) +
                             " components",
                         kCopyLocation, __LINE__);
    mIcons.push_back(inIcon);
    inIcon->AddListener(this);
    inIcon->SetText(mTexts.mCopy);
}

// Slots count from 1 and the flags from 0. Slot 0, meaning no slot, falls outside the range and
// returns false.
bool CopySelector::IsSelected(int inSlot) const
{
    return inSlot >= 1 && inSlot <= mSlotCount && mSelection[static_cast<size_t>(inSlot - 1)];
}

// Publishes the current slot through the index parameter and the markers; 0 clears them all. The
// index has an item for "no slot", so with 4 slots and 5 items, slot 2 is written as 2 / 4 = 0.5.
void CopySelector::SelectSlot(int inSlot)
{
    if (inSlot < 0 || inSlot > mSlotCount)
        return;
    const int32_t indexParam = mParamIds[0];
    Write(*this, indexParam, ItemValue(inSlot, GetParameterController(indexParam)->GetNbDiscreteValues()));
    mCurrentSlot = inSlot;
    // Only a paste onto a selected slot spreads to the whole selection. With slots 2 and 3
    // selected out of 4, pasting on 2 sets the markers to 0, 1, 1, 0, while pasting on 4 sets 0,
    // 0, 0, 1. During the copy click mState is still 0, so a single slot is marked as the source.
    const bool pasteToSelection = mState == 1 && IsSelected(inSlot);
    for (int i = 1; i <= static_cast<int>(mIcons.size()); ++i)
    {
        const bool marked = pasteToSelection ? IsSelected(i) : i == inSlot;
        Write(*this, mParamIds[static_cast<size_t>(i)], marked ? 1.0f : 0.0f);
    }
}

// Handles both halves of the cycle: in state 0 the click copies, in state 1 it pastes. The slot is
// published before either signal is sent, so a receiver that reads the parameters finds the
// clicked slot there.
void CopySelector::ClickSlot(int inSlot)
{
    if (inSlot < 1 || inSlot > mSlotCount)
        return;
    SelectSlot(inSlot);
    if (mState == 0)
    {
        mSignalTrigCopy();
        mState = 1;
        for (CopyIcon* icon : mIcons)
        {
            // With this option, the icons that PasteDone hid come back as soon as there is
            // something to paste.
            if (mShowOnCopy)
                icon->setVisible(true);
            if (icon->GetPartialNumber() == inSlot)
                icon->StartAnimation();
        }
        // Runs after mState and mCurrentSlot are set, since the icon texts depend on both.
        RefreshIcons();
        return;
    }
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    // If another undo step is already running, the paste joins it. mTransactionOpen then stays
    // false, so PasteDone does not close a step that belongs to someone else.
    if (undo && !mTransactionOpen && !undo->IsInTransaction())
    {
        std::string name = mTransactionName.empty() ? GetListenerName() : mTransactionName;
        // The first '@' of a configured name stands for the slot: "Paste to @" on slot 3 becomes
        // "Paste to 3". The listener name used as a fallback is left as it is.
        if (!mTransactionName.empty())
            if (const size_t at = name.find('@'); at != std::string::npos)
                name.replace(at, 1, std::to_string(inSlot));
        // Several pastes may write one parameter: undone last write first.
        undo->BeginTransaction(name, true);
        // Set before the signal below, because a receiver may answer with PasteDone while the
        // signal is still being sent.
        mTransactionOpen = true;
    }
    // The state remains 1 and the undo step remains open until PasteDone is called; this method
    // does not end the cycle itself.
    mSignalTrigPaste();
}

// Ends the cycle that ClickSlot began: closes the undo step, flashes the slots pasted to and goes
// back to the copy state. The step is closed first, so the resets written by SelectSlot(0) below
// are not part of it.
void CopySelector::PasteDone()
{
    if (mTransactionOpen)
    {
        mTransactionOpen = false;
        if (IPresetManager::IUndoSystem* undo = GetUndoSystem(); undo && undo->IsInTransaction())
            undo->EndTransaction(false);
    }
    const int current = mCurrentSlot;
    if (current != 0)
    {
        // Uses the same rule as SelectSlot, so the icons that flash are those whose markers were
        // set for the paste.
        const bool selected = IsSelected(current);
        for (CopyIcon* icon : mIcons)
        {
            const int index = static_cast<int>(icon->GetPartialNumber());
            const bool flashed = selected ? IsSelected(index) : index == current;
            if (flashed)
                icon->StartAnimation();
            else if (mShowOnCopy && icon->GetStatus() != 3)
                icon->setVisible(false);
        }
    }
    // State and slot are both reset before the icons are refreshed, otherwise they would still
    // show the paste texts.
    mState = 0;
    SelectSlot(0);
    RefreshIcons();
}

// Brings the icons in line with mState and mCurrentSlot. While a paste is awaited, the current
// slot shows the copied text and the others show the paste text.
void CopySelector::RefreshIcons()
{
    for (CopyIcon* icon : mIcons)
    {
        icon->SetCopyState(mState);
        if (mState == 0)
            icon->SetText(mTexts.mCopy);
        else
            icon->SetText(icon->GetPartialNumber() == mCurrentSlot ? mTexts.mCopied : mTexts.mPaste);
        icon->repaint();
    }
}

void CopySelector::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guarded(GetListenerName(), "click", [&] {
        // The icon is found by its address, and its partial number gives the slot; its position in
        // the list plays no part.
        for (CopyIcon* icon : mIcons)
            if (icon == inComponent)
            {
                ClickSlot(static_cast<int>(icon->GetPartialNumber()));
                return;
            }
    });
}

// Losing one icon retires them all. The remaining icons are unregistered, the deleted one is only
// compared by address, and with an empty list SelectSlot writes no more markers.
void CopySelector::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    if (std::find(mIcons.begin(), mIcons.end(), inComponent) == mIcons.end())
        return;
    for (CopyIcon* icon : mIcons)
        if (icon != inComponent)
            icon->RemoveListener(this);
    mIcons.clear();
}

// Mirrors only the selection parameters into mSelection; a value above 0 means selected. With 4
// slots these are positions 5 to 8, so position 6 updates flag 6 - 4 - 1 = 1, which belongs to
// slot 2.
void CopySelector::UpdateViewFromModel(int32_t inParamId)
{
    for (size_t p = static_cast<size_t>(mSlotCount) + 1; p <= 2 * static_cast<size_t>(mSlotCount); ++p)
        if (mParamIds[p] == inParamId)
            mSelection[p - static_cast<size_t>(mSlotCount) - 1] = GetParameterController(inParamId)->GetValue() > 0.0f;
}

// ---- GroupDispatcher ---------------------------------------------------------------------------

const std::array<uint32_t, GroupDispatcher::kGroupCount> GroupDispatcher::kGroupColours = {
    0xFF5E5E62u, 0xFF28C897u, 0xFFEC9CF9u, 0xFF46C6F5u, 0xFFFF9187u};

// Builds one element per "node" from its group parameter and the components it covers. A node
// without a parameter, an unknown component or an empty list is refused, but a node may have no
// components.
GroupDispatcher* GroupDispatcher::Create(XmlNode* inElement, const std::string& inTitle,
                                         DUI::UIBuilderContext& ioContext)
{
    std::vector<Element> elements;
    for (XmlNode* node = inElement->first_node("node"); node; node = node->next_sibling("node"))
    {
        const std::string nodeName =
            ApplyStringConstants(AttributeText(node->first_attribute("name")), ioContext.mStringConstants);
        Element element;
        if (node->first_attribute("param"))
            element.mParamId = DUI::ParametersAttributes(node, inTitle, ioContext, "param").mId;
        if (element.mParamId == -1)
            throw CException("[Group Dispatcher] " + inTitle + " : The node " + nodeName +
                                 " does not have a parameter ",
                             kGroupLocation, __LINE__);
        for (XmlNode* child = node->first_node("component"); child; child = child->next_sibling("component"))
        {
            const std::string name =
                ApplyStringConstants(AttributeText(child->first_attribute("name")), ioContext.mStringConstants);
            DUI::SmartComponent* widget = ioContext.FindComponent(name);
            if (!widget)
                throw CException("[Group Dispatcher] " + inTitle + " : Child component " + name + " of node " +
                                     nodeName + " does not exist.",
                                 kGroupLocation, __LINE__);
            element.mWidgets.push_back(widget);
        }
        elements.push_back(std::move(element));
    }
    if (elements.empty())
        throw CException("[Group Dispatcher] " + inTitle + " : no node", kGroupLocation, __LINE__);
    // The item counts can only be checked once the dispatcher exists, as the controllers are
    // reached through it. If the check throws, the destructor removes the listeners that the
    // constructor added.
    auto dispatcher = std::make_unique<GroupDispatcher>(inTitle, ioContext.mGenerator, elements);
    // A group number has a colour only up to the fifth item.
    for (const Element& element : dispatcher->GetElements())
    {
        const int32_t items = dispatcher->GetParameterController(element.mParamId)->GetNbDiscreteValues();
        if (items > kGroupCount)
            throw CException("[Group Dispatcher] " + inTitle + " : the group parameter " +
                                 std::to_string(element.mParamId) + " has " + std::to_string(items) +
                                 " items, more than the " + std::to_string(kGroupCount) + " groups",
                             kGroupLocation, __LINE__);
    }
    return dispatcher.release();
}

namespace {
// Keeps the order of the elements, so an id's position equals its element's index.
std::vector<int32_t> ElementIds(const std::vector<GroupDispatcher::Element>& inElements)
{
    std::vector<int32_t> ids;
    for (const GroupDispatcher::Element& element : inElements)
        ids.push_back(element.mParamId);
    return ids;
}
} // namespace

// Base classes are initialised before members, so ElementIds reads inElements before it is moved
// into mElements. From then on, only mElements may be used.
GroupDispatcher::GroupDispatcher(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                 std::vector<Element> inElements)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, ElementIds(inElements), nullptr),
      mElements(std::move(inElements))
{
    for (Element& element : mElements)
        for (DUI::SmartComponent* widget : element.mWidgets)
            widget->AddListener(this);
    DUI::Signals::RegisterSignal("GroupChanged", &mSignalGroupChanged);
    DUI::Signals::RegisterSignal("SelectGroup", &mSignalSelectGroup);
    // Registers a slot that takes an int, with logging around it. The name is captured as a bare
    // pointer, so it must outlive the dispatcher; the string literals used below do.
    const auto slot = [this](const char* inName, std::function<void(int)> inWork) {
        DUI::Slots::RegisterSlot<void(int)>(inName, std::function<void(int)>([this, inName, inWork](int inValue) {
                                                Guarded(GetListenerName(), inName, [&] { inWork(inValue); });
                                            }));
    };
    slot("CurrentGroupNumberChanged", [this](int inGroup) { SetCurrentGroupNumber(inGroup); });
    // mCurrentGroup is read when the slot is called, so this clears the group that is current at
    // that moment.
    DUI::Slots::RegisterSlot<void()>("ClearGroup", std::function<void()>([this] {
                                         Guarded(GetListenerName(), "ClearGroup", [this] { ClearGroup(mCurrentGroup); });
                                     }));
    slot("ClearGroupInt", [this](int inGroup) { ClearGroup(inGroup); });
    slot("EditModeChanged", [this](int inOn) { SetEditMode(inOn); });
    slot("RefreshGroup", [this](int inElement) { RefreshGroup(inElement); });
}

// Widgets deleted earlier were already taken out by onSmartComponentDeleted, so the ones left here
// can still be called.
GroupDispatcher::~GroupDispatcher()
{
    ExpireSlotConnections();
    for (Element& element : mElements)
        for (DUI::SmartComponent* widget : element.mWidgets)
            widget->RemoveListener(this);
}

// The parameter is the only place where an element's group is stored; reading it on each call
// keeps presets and undo steps in line with the view.
int GroupDispatcher::GroupOf(size_t inElement)
{
    return GetParameterController(mElements[inElement].mParamId)->GetDiscreteIndex();
}

// Changes the parameter only. The border colour and the GroupChanged signal follow in
// UpdateViewFromModel, so a group changed from elsewhere is handled in the same way. With 5 items,
// group 2 is written as 2 / 4 = 0.5.
void GroupDispatcher::SetGroup(size_t inElement, int inGroup)
{
    const int32_t id = mElements[inElement].mParamId;
    Write(*this, id, ItemValue(inGroup, GetParameterController(id)->GetNbDiscreteValues()));
}

// Sets the group that later clicks assign; the elements themselves do not change. A refused number
// leaves the previous group in place.
void GroupDispatcher::SetCurrentGroupNumber(int inGroup)
{
    // A group without a colour cannot be shown: it is not taken.
    if (inGroup < 0 || inGroup >= kGroupCount)
    {
        NLOG("gui", kLogWarning, "[Group Dispatcher] ", GetListenerName(), " : no group ", inGroup);
        return;
    }
    mCurrentGroup = inGroup;
}

// Moves the members of the group to 0, which means ungrouped, then announces group 0 through
// SelectGroup. mCurrentGroup is not changed here.
void GroupDispatcher::ClearGroup(int inGroup)
{
    for (size_t i = 0; i < mElements.size(); ++i)
        if (GroupOf(i) == inGroup)
            SetGroup(i, 0);
    mSignalSelectGroup(0);
}

// Colours the borders of an element's widgets. Groups 1 to 4 have a fixed colour, while any other
// number is drawn as ungrouped, in a colour that depends on the edit mode.
void GroupDispatcher::ShowGroup(size_t inElement, int inGroup)
{
    juce::Colour colour;
    if (inGroup >= 1 && inGroup < kGroupCount)
        colour = juce::Colour(kGroupColours[static_cast<size_t>(inGroup)]);
    else
        colour = juce::Colour(mEditMode ? kEditModeUngroupedColour : kGroupColours[0]);
    for (DUI::SmartComponent* widget : mElements[inElement].mWidgets)
    {
        widget->mBorderColour = colour;
        widget->repaint();
    }
}

// Switches the widgets between being grouped and being shown. No group is changed, and grouped
// widgets keep their colour, because only the ungrouped colour depends on the mode.
void GroupDispatcher::SetEditMode(int inOn)
{
    mEditMode = inOn != 0;
    const double dash = inOn > 0 ? 2.0 : -1.0;
    for (size_t i = 0; i < mElements.size(); ++i)
    {
        const bool ungrouped = GroupOf(i) == 0;
        for (DUI::SmartComponent* widget : mElements[i].mWidgets)
        {
            widget->setEnabled(mEditMode);
            // The second argument stays false, so child components do not receive clicks in either
            // mode. In edit mode a click lands on the widget itself, which is what the assignment
            // needs.
            widget->setInterceptsMouseClicks(mEditMode, false);
            GetAttributeEntry(NDrawable::DeclareAttributes(), "border-dash-length").mSetter(*widget, AttributeValue(dash));
            if (ungrouped)
                widget->mBorderColour = juce::Colour(mEditMode ? kEditModeUngroupedColour : kGroupColours[0]);
            widget->repaint();
        }
    }
}

// Sends an element's current group again without writing the parameter, for a receiver that needs
// the value and not a change. An index out of range is ignored.
void GroupDispatcher::RefreshGroup(int inElement)
{
    if (inElement >= 0 && static_cast<size_t>(inElement) < mElements.size())
        mSignalGroupChanged(inElement, GroupOf(static_cast<size_t>(inElement)));
}

void GroupDispatcher::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guarded(GetListenerName(), "click", [&] {
        // With no group picked and out of edit mode the widgets are being used, not grouped: a click
        // (on a step being drawn, say) keeps the element in its group.
        if (mCurrentGroup == 0 && !mEditMode)
            return;
        // Widgets are matched by name and the search stops at the first match, so a name shared by
        // two elements leads to the earlier one.
        const juce::String name = inComponent->getName();
        for (size_t i = 0; i < mElements.size(); ++i)
            for (DUI::SmartComponent* widget : mElements[i].mWidgets)
                if (widget->getName() == name)
                {
                    // A click toggles membership. With group 3 current, an element in group 1
                    // moves to 3, and a second click puts it back to 0. In edit mode with group 0
                    // current, the result is 0 in both cases, so a click ungroups.
                    SetGroup(i, GroupOf(i) == mCurrentGroup ? 0 : mCurrentGroup);
                    return;
                }
    });
}

// Only the widget is removed. The element stays, even without widgets, because its index
// identifies it in GroupChanged and RefreshGroup.
void GroupDispatcher::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    for (Element& element : mElements)
        element.mWidgets.erase(std::remove(element.mWidgets.begin(), element.mWidgets.end(), inComponent),
                               element.mWidgets.end());
}

// Gives the borders their first colours from the parameter values. No GroupChanged is sent here.
void GroupDispatcher::InitAfterAllGUILoaded(DUI::UIBuilder*)
{
    Guarded(GetListenerName(), "init", [this] {
        for (size_t i = 0; i < mElements.size(); ++i)
        {
            const int group = GroupOf(i);
            ShowGroup(i, group >= 0 && group < kGroupCount ? group : 0);
        }
    });
}

// Follows a change of a group parameter, whatever its source: recolours the element, then sends
// its index and group. The signal carries the group as shown, so a number without a colour is
// reported as 0.
void GroupDispatcher::UpdateViewFromModel(int32_t inParamId)
{
    for (size_t i = 0; i < mElements.size(); ++i)
        if (mElements[i].mParamId == inParamId)
        {
            int group = GroupOf(i);
            if (group < 0 || group >= kGroupCount)
            {
                NLOG("gui", kLogWarning, "[Group Dispatcher] ", GetListenerName(), " : group ", group,
                     " has no colour, shown as no group");
                group = 0;
            }
            ShowGroup(i, group);
            mSignalGroupChanged(static_cast<int>(i), group);
            return;
        }
}

// ---- Parameter groups ----

namespace {
// A preset of the instrument (or a host's state) is being applied.
bool IsPresetLoading(DUI::IParameterControllerGenerator* inGenerator)
{
    // Without a generator or a preset manager, the answer is false and changes count as ordinary
    // edits.
    IPresetManager* presets = inGenerator ? inGenerator->GetPresetManager() : nullptr;
    return presets && presets->IsPresetLoading();
}
} // namespace

// Members keep the order of the ids and start in group 0, which links them to nothing. Until
// ChangeGroupValue assigns groups, a change to one member is not passed on.
ViewLinkedGroup::ViewLinkedGroup(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds)
    : DUI::ISmartComponentListener(inTitle), DUI::IViewControlled(inGenerator, inParamIds, nullptr)
{
    mMembers.reserve(inParamIds.size());
    for (size_t i = 0; i < inParamIds.size(); ++i)
    {
        mMembers.push_back({inParamIds[i], 0});
        // Takes the member's position in the list, not its parameter id.
        SetParamNotified(static_cast<int32_t>(i), 1);
    }
    DUI::Slots::RegisterSlot<void(int, int)>("ChangeGroupValue",
                                             std::function<void(int, int)>([this](int inIndex, int inGroup) {
                                                 Guarded(GetListenerName(), "ChangeGroupValue",
                                                         [&] { ChangeGroupValue(inIndex, inGroup); });
                                             }));
}

ViewLinkedGroup::~ViewLinkedGroup()
{
    ExpireSlotConnections();
}

// Any value other than kOffsetMode selects copying. Offset mode needs a starting value per
// parameter to measure changes against, so the current values are recorded here; a parameter
// already tracked is not added twice.
void ViewLinkedGroup::SetSynchronousMode(int inMode)
{
    mMode = inMode == kOffsetMode ? kOffsetMode : kCopyMode;
    if (mMode != kOffsetMode)
        return;
    for (const Member& member : mMembers)
        if (!FindTracked(member.mParamId))
            mTracked.push_back({member.mParamId, GetParameterController(member.mParamId)->GetValue()});
}

// Places a member in a group by its position. Negative numbers become 0, which is unlinked. No
// value is written, so a member that joins a group keeps its own value until another member moves.
void ViewLinkedGroup::ChangeGroupValue(int inIndex, int inGroup)
{
    if (inIndex < 0 || static_cast<size_t>(inIndex) >= mMembers.size())
        return;
    mMembers[static_cast<size_t>(inIndex)].mGroup = static_cast<uint32_t>(std::max(0, inGroup));
}

// The pointer refers into mTracked and is valid only until that vector grows, so it must not be
// kept across SetSynchronousMode.
ViewLinkedGroup::Tracked* ViewLinkedGroup::FindTracked(int32_t inParamId)
{
    for (Tracked& tracked : mTracked)
        if (tracked.mParamId == inParamId)
            return &tracked;
    return nullptr;
}

// Passes a member's change on to the others of its group, either as the same value or as the same
// shift, depending on mMode.
void ViewLinkedGroup::UpdateViewFromModel(int32_t inParamId)
{
    // Writing a member notifies the group again: that nested call returns at once.
    if (mUpdating)
        return;
    // Resets the flag on every way out, including an exception; a flag left set would stop the
    // linking for good. The nested return also keeps clamped values from replacing the tracked
    // ones during the writes below.
    const juce::ScopedValueSetter<bool> updating(mUpdating, true);

    const auto changed = std::find_if(mMembers.begin(), mMembers.end(),
                                      [&](const Member& inMember) { return inMember.mParamId == inParamId; });
    if (changed == mMembers.end())
        return;
    const uint32_t group = changed->mGroup;
    const float value = GetParameterController(inParamId)->GetValue();
    // A write of several members at once (a load, a clear, a randomisation) leaves each where it
    // is written; the offsets start again from there.
    if (DeclarativeUI::ScopedOutsideWrite::IsRunning() || IsPresetLoading(GetGenerator()))
    {
        // The baseline follows the value even though nothing is passed on. Otherwise the next edit
        // would count the jump made by the load as part of its own change.
        if (Tracked* tracked = FindTracked(inParamId))
            tracked->mValue = value;
        return;
    }
    float change = 0.0f;
    // Done before the test for group 0, so that an unlinked member's baseline stays current and it
    // can join a group later without a jump.
    if (mMode == kOffsetMode)
        if (Tracked* tracked = FindTracked(inParamId); tracked && tracked->mValue != value)
        {
            // Old minus new, so a rise is negative and is subtracted from the others below. Going
            // from 0.5 to 0.7 gives -0.2.
            change = tracked->mValue - value;
            tracked->mValue = value;
        }
    if (group == 0 || (mMode == kOffsetMode && change == 0.0f))
        return;
    for (const Member& member : mMembers)
    {
        if (member.mParamId == inParamId || member.mGroup != group)
            continue;
        if (mMode == kCopyMode)
        {
            // Members that already hold the value are skipped, which avoids an edit gesture that
            // changes nothing.
            if (GetParameterController(member.mParamId)->GetValue() != value)
                Write(*this, member.mParamId, value);
        }
        else if (Tracked* tracked = FindTracked(member.mParamId))
        {
            // The tracked value keeps the position past a limit; the parameter takes it clamped.
            tracked->mValue -= change;
            // Continuing with a change of -0.2, a member tracked at 0.9 goes to 1.1 and is written
            // as 1.0. When the first member returns to 0.5, the change is 0.2 and the tracked
            // value falls back to 0.9, so the original distance survives the limit.
            Write(*this, member.mParamId, std::clamp(tracked->mValue, 0.0f, 1.0f));
        }
    }
}

} // namespace Norvane::JuceNorvaneLib
