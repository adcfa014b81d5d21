/*
 * Ties a list of voices, each with a combo box and an edit button, to one edited group. A voice's
 * group is not stored here but read back from its combo box whenever it is needed. The edited
 * group can change through an edit button, a menu answer, the parameter or the slot that takes the
 * first voice's group, and each of these changes ends in the same notification, which refreshes
 * the buttons and emits the signal. The menu answers asynchronously, so its callback tests a
 * shared flag before it touches the manager.
 */
#include "GUIActions/wiring/GroupVoiceManager.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Preset/IPresetManager.h"
#include "math/ArithmeticExpression.h"
#include "widgets/Button.h"
#include "widgets/Combobox.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string RequiredResolved(const XmlNode* inNode, const char* inName, const DUI::UIBuilderContext& inContext)
{
    const XmlAttribute* attribute = inNode->first_attribute(inName);
    // The check has to precede the next line, which dereferences the attribute.
    xml_tools::CheckRequiredAttribute(attribute, __FILE__, __LINE__, inName);
    return ApplyStringConstants(std::string(attribute->value(), attribute->value_size()), inContext.mStringConstants);
}

} // namespace

GroupVoiceManager* GroupVoiceManager::Create(XmlNode* inElement, const std::string& inTitle,
                                             DUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager)
{
    const XmlAttribute* voices = inElement->first_attribute("nb-voices");
    xml_tools::CheckRequiredAttribute(voices, __FILE__, __LINE__, "nb-voices");
    // The count may be an expression over the context's constants and variables, not just a
    // literal.
    const double count = ArithmeticExpression::evaluate(std::string(voices->value(), voices->value_size()),
                                                        ioContext.GetConstantsAndVariables());
    // The negated comparison rejects NaN as well as magnitudes of 2^31 and above, which keeps the
    // later cast to int32_t defined. A fraction is dropped: 7.9 gives 7 voices.
    if (!(std::fabs(count) < 2147483648.0))
        NTHROW("GroupVoiceManager " + inTitle + " : invalid nb-voices");
    const DUI::ParametersAttributes parameters(inElement, inTitle, ioContext, "param");
    // Held by a unique_ptr because the child callback below can throw; the destructor then removes
    // the listeners of the voices added so far.
    auto manager = std::make_unique<GroupVoiceManager>(inTitle, static_cast<int32_t>(std::trunc(count)),
                                                       inPresetManager, ioContext.mGenerator, parameters.mId);
    if (const XmlAttribute* prefix = inElement->first_attribute("group-prefix"))
        manager->SetGroupPrefix(std::string(prefix->value(), prefix->value_size()));

    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "children",
        [&](XmlNode* inChild) {
            const std::string comboName = RequiredResolved(inChild, "group_component", ioContext);
            const std::string buttonName = RequiredResolved(inChild, "edit_component", ioContext);
            const auto find = [&](const std::string& inName) {
                // Components are looked up by name, so they must already be known to the context
                // when this element is built.
                DUI::SmartComponent* found = ioContext.FindComponent(inName);
                if (!found)
                    NTHROW("Child component " + inName + " not found for GroupVoiceManager " + inTitle);
                return found;
            };
            auto* combobox = dynamic_cast<Combobox*>(find(comboName));
            if (!combobox)
                NTHROW("Child component " + comboName + " should be a combobox for GroupVoiceManager " + inTitle);
            auto* button = dynamic_cast<Button*>(find(buttonName));
            if (!button)
                NTHROW("Child component " + buttonName + " should be a button for GroupVoiceManager " + inTitle);
            manager->AddVoice(combobox, button);
        },
        DUI::UIBuilderUtils::kExpandNumericConstants);
    return manager.release();
}

GroupVoiceManager::GroupVoiceManager(const std::string& inTitle, int32_t inVoiceCount, IPresetManager* inPresetManager,
                                     DUI::IParameterControllerGenerator* inGenerator, int32_t inEditedGroupParamId)
    : DUI::ISmartComponentListener(inTitle + "_Listener"),
      DUI::IViewControlled(inGenerator, inEditedGroupParamId, nullptr),
      mPresetManager(inPresetManager),
      mVoiceCount(inVoiceCount),
      mEditedGroupParamId(inEditedGroupParamId),
      mLauncher(&LaunchPopupMenuAsync)
{
    DeclarativeUI::Signals::RegisterSignal("CurrentEditedGroupChanged", &mEditedGroupChanged);
    // The slot captures this, which is why the destructor expires the slot connections.
    DeclarativeUI::Slots::RegisterSlot<void()>("EditGroup1", std::function<void()>([this] { EditFirstVoiceGroup(); }));
}

GroupVoiceManager::~GroupVoiceManager()
{
    *mAlive = false;
    // Done before the members go away, so that no connected signal can reach the slot's captured
    // pointer during destruction.
    ExpireSlotConnections();
    for (const Voice& voice : mVoices)
    {
        if (voice.mEditButton)
            voice.mEditButton->RemoveListener(this);
        if (voice.mGroupCombobox)
            voice.mGroupCombobox->RemoveListener(this);
    }
}

void GroupVoiceManager::AddVoice(Combobox* inGroupCombobox, Button* inEditButton)
{
    // Counted from 1 for the limit and the message. With a voice count of 4, the fifth call throws
    // before any listener is added, so the refused components are left untouched.
    const int32_t number = static_cast<int32_t>(mVoices.size()) + 1;
    if (number > mVoiceCount)
        NTHROW("Too many children [" + std::to_string(number) + "] for component " + GetListenerName() +
               "[Max=" + std::to_string(mVoiceCount) + "]");
    if (inEditButton)
        inEditButton->AddListener(this);
    if (inGroupCombobox)
        inGroupCombobox->AddListener(this);
    // The stored index counts from 0 and equals the position in the list. Either pointer may be
    // null, and the other methods test for that.
    mVoices.push_back({number - 1, inEditButton, inGroupCombobox});
}

int32_t GroupVoiceManager::GetVoiceGroupIdx(int32_t inVoice)
{
    if (inVoice < 0 || inVoice >= mVoiceCount || static_cast<size_t>(inVoice) >= mVoices.size())
    {
        NLOG("parameters", kLogError, "GroupVoiceManager : Invalid Voice Idx : ", inVoice);
        return 0;
    }
    Combobox* combobox = mVoices[static_cast<size_t>(inVoice)].mGroupCombobox;
    // -1 stands for a voice without a combo box and fails the range test below. With 4 voices the
    // accepted groups are 0 to 3.
    const int32_t group = combobox ? combobox->GetParamIdxDisplayed() : -1;
    if (group >= 0 && group < mVoiceCount)
        return group;
    NLOG("parameters", kLogError, "GroupVoiceManager : Invalid Value for GroupID recorded for combobox ",
         combobox ? combobox->getName().toStdString() : std::string(), " : ", group);
    return 0;
}

void GroupVoiceManager::NotifyGroupChanged()
{
    NLOG("gui", kLogNotice, "GroupVoiceManager : GroupChanged ");
    // Several buttons can be on together: with voices in groups 0, 0 and 1 and group 0 edited, the
    // first two are. The displayed index is compared directly, so the fallback group 0 of
    // GetVoiceGroupIdx does not switch on the button of a voice whose box shows no valid group.
    for (const Voice& voice : mVoices)
        if (voice.mEditButton)
            voice.mEditButton->SetToggleState(voice.mGroupCombobox &&
                                              voice.mGroupCombobox->GetParamIdxDisplayed() == mEditedGroup);
    mEditedGroupChanged(mEditedGroup);
}

void GroupVoiceManager::EditFirstVoiceGroup()
{
    // Without voices the edited group keeps its value, but it is still announced.
    if (!mVoices.empty())
        mEditedGroup = GetVoiceGroupIdx(0);
    NotifyGroupChanged();
}

void GroupVoiceManager::UpdateViewFromModel(int32_t /*inParamId*/)
{
    const int32_t group = GetParameterController(mEditedGroupParamId)->GetDiscreteIndex();
    // Compared with the last edited group whatever set it, a click or menu included, so a
    // parameter update that brings no change sends no second signal.
    if (group == mEditedGroup)
        return;
    mEditedGroup = group;
    NotifyGroupChanged();
}

void GroupVoiceManager::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    for (size_t i = 0; i < mVoices.size(); ++i)
    {
        const Voice& voice = mVoices[i];
        if (voice.mEditButton && static_cast<DUI::SmartComponent*>(voice.mEditButton) == inComponent)
        {
            // The edited group follows the voice's combo box at the time of the click.
            mEditedGroup = GetVoiceGroupIdx(static_cast<int32_t>(i));
            NotifyGroupChanged();
        }
        if (voice.mGroupCombobox && static_cast<DUI::SmartComponent*>(voice.mGroupCombobox) == inComponent)
        {
            ShowGroupMenu(static_cast<int32_t>(i));
            return;
        }
    }
}

void GroupVoiceManager::ShowGroupMenu(int32_t inVoice)
{
    if (inVoice < 0 || static_cast<size_t>(inVoice) >= mVoices.size())
        return;
    // The set removes duplicates and sorts: voices in groups 2, 0 and 2 give two entries, for
    // groups 0 and 2.
    std::set<int32_t> used;
    for (size_t i = 0; i < mVoices.size(); ++i)
        used.insert(GetVoiceGroupIdx(static_cast<int32_t>(i)));

    juce::PopupMenu menu;
    menu.addSectionHeader("Assign To");
    // Item ids are the group plus one, because a JUCE menu returns 0 when it is dismissed.
    for (int32_t group : used)
        menu.addItem(group + 1, GroupText(group));
    if (FreeGroup() >= 0)
    {
        menu.addSeparator();
        // This id cannot clash with a group's: with 4 voices the groups take ids 1 to 4 and the
        // new group takes 5.
        menu.addItem(mVoiceCount + 1, "Create New group");
    }

    juce::PopupMenu::Options options;
    if (Combobox* combobox = mVoices[static_cast<size_t>(inVoice)].mGroupCombobox)
        options = options.withTargetComponent(combobox);
    // The callback holds only a weak pointer, so the lock fails once the manager is destroyed; the
    // false value covers the time its destructor is running.
    std::weak_ptr<bool> alive = mAlive;
    mLauncher(menu, options, [this, alive, inVoice](int inResult) {
        // The menu answers later: the action may be gone by then.
        const auto living = alive.lock();
        if (!living || !*living)
            return;
        // Exceptions stop here, since the callback runs from the launcher after ShowGroupMenu may
        // have returned.
        try
        {
            HandleGroupMenuResult(inVoice, inResult);
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, "GroupVoiceManager : group menu failed : ", e.what());
        }
        catch (...)
        {
            NLOG("gui", kLogError, "GroupVoiceManager : group menu failed");
        }
    });
}

void GroupVoiceManager::HandleGroupMenuResult(int32_t inVoice, int inResult)
{
    // The voices may have gone while the menu was open.
    if (inVoice < 0 || static_cast<size_t>(inVoice) >= mVoices.size())
        return;
    // Undoes the offset of the item ids: result 3 is group 2, and a dismissed menu's 0 becomes -1,
    // which the check further down turns into no change.
    int32_t group = inResult - 1;
    if (inResult == mVoiceCount + 1)
    {
        // Searched again rather than remembered from when the menu was built, as the combo boxes
        // may have changed meanwhile. It can therefore be -1 even though the entry was offered.
        group = FreeGroup();
        NLOG("gui", kLogNotice, "Assign Voice ", inVoice, " to NEW group ", group);
        // The new group starts from the edited group's part; with either group unset there is
        // nothing to copy from or to.
        if (mEditedGroup >= 0 && group >= 0 && mPresetManager)
            mPresetManager->CopyPart(mEditedGroup, group);
        else
            NLOG("gui", kLogError, "GroupVoiceManager : no part copied to new group ", group, " from edited group ",
                 mEditedGroup);
    }
    else
    {
        NLOG("gui", kLogNotice, "Assign Voice ", inVoice, " to group ", group);
    }
    if (group < 0)
        return;
    // The combo box is the record of the voice's group, so it is written before the notification
    // compares the buttons with it.
    if (Combobox* combobox = mVoices[static_cast<size_t>(inVoice)].mGroupCombobox)
        combobox->SetParamIdx(group);
    mEditedGroup = group;
    NotifyGroupChanged();
}

int32_t GroupVoiceManager::FreeGroup()
{
    // A group beyond a combo box's items would be written outside the parameter's range.
    int32_t showable = mVoiceCount;
    std::set<int32_t> used;
    for (size_t i = 0; i < mVoices.size(); ++i)
    {
        // The smallest box sets the limit: with 4 voices but one box of 3 items, only groups 0 to
        // 2 are candidates, and -1 is returned once those are used.
        if (Combobox* combobox = mVoices[i].mGroupCombobox)
            showable = std::min(showable, combobox->ItemCount());
        // A voice whose group cannot be read counts as group 0, so group 0 is then treated as
        // used.
        used.insert(GetVoiceGroupIdx(static_cast<int32_t>(i)));
    }
    for (int32_t candidate = 0; candidate < showable; ++candidate)
        if (used.count(candidate) == 0)
            return candidate;
    return -1;
}

void GroupVoiceManager::onSmartComponentDeleted(DUI::SmartComponent* inComponent)
{
    // The list no longer says what the voices are: it is dropped, and with it every listening.
    for (const Voice& voice : mVoices)
    {
        // The component being deleted is only compared by address; no call is made on it.
        if (voice.mEditButton && static_cast<DUI::SmartComponent*>(voice.mEditButton) != inComponent)
            voice.mEditButton->RemoveListener(this);
        if (voice.mGroupCombobox && static_cast<DUI::SmartComponent*>(voice.mGroupCombobox) != inComponent)
            voice.mGroupCombobox->RemoveListener(this);
    }
    // From here on clicks match no voice, and a menu answer still pending is dropped by its range
    // check.
    mVoices.clear();
}

} // namespace Norvane::JuceNorvaneLib
