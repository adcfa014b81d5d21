/*
 * Runs a row of voices, each a part of a multi preset with its own loader and optional buttons,
 * and ties voices into groups that load and are renamed together. The children are looked up by
 * numbered names once they exist, and the first refresh follows when the whole interface is
 * loaded. From then on preset manager notifications rebuild the voices and groups, while clicks,
 * menu answers and loader signals change a voice or its group. Such changes are written to the
 * preset manager's part ids, and signals report the current group. Undo entries call the same
 * methods again, which record nothing while the history is busy.
 */
#include "Preset/PresetMultiLoaderComponent.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/UIBuilder.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "Preset/MultiLoaderGroupSearch.h"
#include "Preset/PresetLoaderComponent.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"

#include <array>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;

namespace {

constexpr const char* kCategory = "gui";

// The part a voice's "next" must stand on when a multi preset is listed by its parts: the last
// part of the instrument's multi layout.
int32_t LastPartOfInstrument(int32_t inInstrumentIndex)
{
    // A multi listed by its parts fills several entries in a row, so "next" has to leave from the
    // last of them or it would land on another part of the same preset. Index 13, for example,
    // asks for the entry with slot 11. An instrument not named here gives -1, which just an entry
    // with slot -1 can match.
    switch (inInstrumentIndex)
    {
    case 13: return 11;
    case 7: return 1;
    case 26: return 9;
    case 1: return 1;
    default: return -1;
    }
}

// The children of a voice whose clicks the widget handles (null where absent), in the order they
// are listened to.
std::array<DUI::SmartComponent*, 6> ClickableChildren(const PresetMultiLoaderComponent::VoiceEntry& inVoice)
{
    // Building and destruction both walk this one list, so the listeners added and removed are the
    // same. Absent children stay in as null, and both loops test for that.
    return {inVoice.singleButton, inVoice.previousButton, inVoice.nextButton,
            inVoice.saveButton,   inVoice.resetButton,    inVoice.groupSelector};
}

// The group search's view of a voice.
struct GroupSearchEntry
{
    // Gives the group search a getToggleState to call, without handing it the real button type.
    struct Toggle
    {
        // Has no initial value; EditGroup fills it before an entry points to the toggle.
        const Button* mButton;
        bool getToggleState() const { return mButton->GetToggleState(); }
    };
    // Stays -1 for a group number that no voice uses.
    int32_t mGroup = -1;
    // Null when the voice has no single button. The toggle it points to belongs to EditGroup and
    // lives just for one search.
    const Toggle* mSingleButton = nullptr;
};

} // namespace

PresetMultiLoaderAttributes PresetMultiLoaderAttributes::Read(rapidxml::xml_node<char>* inNode,
                                                              DUI::UIBuilderContext& ioContext)
{
    PresetMultiLoaderAttributes attributes;
    // The upper bound keeps a wrong attribute from asking for an unreasonable number of voices.
    attributes.nbChild = DUI::GetBoundedIntAttribute("nb-child", inNode, nullptr, ioContext, "presetmultiloader",
                                                     static_cast<int32_t>(DUI::UIBuilderUtils::kMaxCount));
    // The word shown in the question before a reset.
    attributes.singleType =
        DUI::UIBuilderUtils::GetStringAttribute("single-type", inNode, nullptr, std::string("single"), ioContext.mStringConstants);
    // When a name is given, ResetVoice loads that factory preset; otherwise it uses the preset
    // manager's own reset.
    attributes.resetPresetName =
        DUI::UIBuilderUtils::GetStringAttribute("reset-preset-name", inNode, nullptr, std::string(), ioContext.mStringConstants);
    return attributes;
}

PresetMultiLoaderComponent* PresetMultiLoaderComponent::Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                               DUI::UIBuilderContext& ioContext,
                                                               IPresetManager* inPresetManager)
{
    return new PresetMultiLoaderComponent(inName, PresetMultiLoaderAttributes::Read(inNode, ioContext), inPresetManager,
                                          ioContext.mSlotIndex);
}

// Registers slots and signals, but finds no children yet: mVoices stays empty until
// UpdateAfterChildrenLoading. A notification from the preset manager before then is harmless,
// since the loops over the voices have nothing to visit. The slot is fixed here: 0 stands for the
// current preset itself, n for its n-th child.
PresetMultiLoaderComponent::PresetMultiLoaderComponent(const std::string& inName,
                                                       const PresetMultiLoaderAttributes& inAttributes,
                                                       IPresetManager* inPresetManager, uint32_t inSlot)
    : SmartComponent(inName), ISmartComponentListener(inName + "_Listener"), mAttributes(inAttributes),
      mPresetManager(inPresetManager), mSlot(inSlot), mLauncher(&LaunchPopupMenuAsync)
{
    // The text received is the loader's name, which is how LoadSelectionIntoGroup finds the voice
    // it came from.
    RegisterSlot<void(const std::string&)>("presetchanged",
                                           [this](const std::string& inLoader) { LoadSelectionIntoGroup(inLoader); });
    RegisterSlot<void(int)>("presetmodified", [this](int inSlotIndex) {
        if (mPresetManager)
            mPresetManager->SetPresetModified(inSlotIndex);
        MarkVoiceModified(inSlotIndex);
    });
    RegisterSlot<void(const std::string&)>("EditPreviousGroup", [this](const std::string&) { EditGroup(-1); });
    RegisterSlot<void(const std::string&)>("EditNextGroup", [this](const std::string&) { EditGroup(1); });
    RegisterSlot<void(const std::string&, int)>(
        "SetSingleName", [this](const std::string& inNewName, int inVoice) { RenameVoiceGroup(inNewName, inVoice); });
    CreateBuiltInSignal(mChildrenStateChanged, "Children_State_Changed");
    CreateBuiltInSignal(mCurrentGroupPresetName, "CurrentGroupChanged_PresetName");
    CreateBuiltInSignal(mCurrentGroupId, "CurrentGroupChanged_Id");
    CreateBuiltInSignal(mSingleWasReset, "SingleWasReset");
    if (mPresetManager)
        mPresetManager->AddListener(this);
}

// Undoes the registrations of the constructor and of UpdateAfterChildrenLoading. The slot
// connections go first, so that a late signal does not reach a widget already half taken down.
PresetMultiLoaderComponent::~PresetMultiLoaderComponent()
{
    ExpireSlotConnections();
    if (mPresetManager)
        mPresetManager->RemoveListener(this);
    for (VoiceEntry& voice : mVoices)
        for (DUI::SmartComponent* child : ClickableChildren(voice))
            if (child)
                child->RemoveListener(this);
}

// ---- Building ----

void PresetMultiLoaderComponent::UpdateAfterChildrenLoading()
{
    // A second pass would add each voice, listener and connection again, so it stops when the
    // voices exist.
    if (!mVoices.empty())
        return;
    // Child names count from 1 and voice indexes from 0: "PresetMultiLoader_Preset_Single3" is the
    // loader of voice 2. Voices are added in this order, so a voice's position in mVoices equals
    // its index, and FindVoice depends on that.
    for (int32_t n = 1; n <= mAttributes.nbChild; ++n)
    {
        const std::string suffix = std::to_string(n);
        const auto button = [this, &suffix](const std::string& inName) {
            return dynamic_cast<Button*>(GetChildComponent(inName + suffix, true));
        };
        VoiceEntry voice;
        voice.index = n - 1;
        voice.singleButton = button("PresetMultiLoader_Button_Single");
        voice.previousButton = button("PresetMultiLoader_Button_previous");
        voice.nextButton = button("PresetMultiLoader_Button_next");
        voice.saveButton = button("PresetMultiLoader_Button_save");
        voice.resetButton = button("PresetMultiLoader_Button_reset");
        voice.groupSelector = GetChildComponent("PresetMultiLoader_SC_Group" + suffix, true);
        for (DUI::SmartComponent* child : ClickableChildren(voice))
            if (child)
                child->AddListener(this);

        // The loader is the one mandatory child. The build fails without it, which is why the rest
        // of the code uses voice.loader without a null test, unlike the buttons.
        voice.loader = dynamic_cast<PresetLoaderComponent*>(GetChildComponent("PresetMultiLoader_Preset_Single" + suffix, true));
        if (!voice.loader)
            NTHROW("attribute nb-child=\"" + std::to_string(mAttributes.nbChild) +
                   "\": The PresetLoaderComponent has not been defined - PresetMultiLoader_Preset_Single" + suffix);
        voice.loader->GetPresetMenu().SetShowFilterSubmenu(false);
        // Connects the loader's announcement to LoadSelectionIntoGroup. A choice made in the
        // loader's menu takes this path; the calls to SelectPreset made here pass false and stay
        // off it.
        DUI::SignalConnector connector(voice.loader, this);
        if (!connector.Connect("ComponentChanged", "presetchanged"))
            NTHROW(std::string("Cannot connect signal ComponentChanged from PresetLoaderComponent to slot presetchanged "
                               "from PresetMultiLoaderComponent"));
        mVoices.push_back(voice);
    }
}

void PresetMultiLoaderComponent::InitAfterAllGUILoaded(DUI::UIBuilder* inBuilder)
{
    DUI::SmartComponent* root = inBuilder ? inBuilder->GetRootComponent() : nullptr;
    mSavePopup = root ? dynamic_cast<PresetSavePopup*>(root->GetChildComponent(PresetSavePopup::kPresetSavePopupName, true))
                      : nullptr;
    // A null root also ends here, so the code below can use root without testing it.
    if (!mSavePopup)
        throw std::runtime_error("Mandatory component preset save popup not found in PresetMultiLoaderComponent");
    bool hasReset = false;
    for (const VoiceEntry& voice : mVoices)
        hasReset = hasReset || voice.resetButton != nullptr;
    // The message popup is needed just for confirming a reset, so a layout without reset buttons
    // may leave it out.
    if (hasReset)
    {
        mMessagePopup = dynamic_cast<MessagePopup*>(root->GetChildComponent(MessagePopup::kMessagePopupName, true));
        if (!mMessagePopup)
            throw std::runtime_error(std::string("PresetMultiLoaderComponent: Mandatory component ") +
                                     MessagePopup::kMessagePopupName + " not found. (Required if you have Reset buttons)");
    }
    // Comes last because the refresh needs the voices and their loaders in place.
    OnPresetChanged();
}

// ---- What the widget follows ----

PresetDataId PresetMultiLoaderComponent::GetSlotPresetId() const
{
    if (!mPresetManager)
        return PresetDataId();
    const PresetData& current = mPresetManager->GetCurrentPreset();
    // Slots count from 1 and the child list from 0, so slot 2 reads mChildIds[1]. Slot 0, or a
    // slot past the list, gives the id of the current preset itself.
    if (mSlot != 0 && mSlot <= current.mChildIds.size())
        return current.mChildIds[mSlot - 1];
    return current.mId;
}

// For a slot, its own list of parts; for slot 0 or a slot past the lists, the children of the
// current preset. OnPresetChanged takes an empty result to mean that there are no parts to work
// on.
std::vector<PresetDataId> PresetMultiLoaderComponent::GetSlotParts() const
{
    if (!mPresetManager)
        return {};
    const PresetData& current = mPresetManager->GetCurrentPreset();
    if (mSlot != 0 && mSlot <= current.mChildParts.size())
        return current.mChildParts[mSlot - 1];
    return current.mChildIds;
}

// Reads the selection of the loader's menu, not voice.presetId, so it gives what the loader holds
// at this moment. An index outside the voices gives a default id.
PresetDataId PresetMultiLoaderComponent::GetVoicePresetId(int32_t inVoice) const
{
    if (inVoice < 0 || inVoice >= static_cast<int32_t>(mVoices.size()))
        return PresetDataId();
    return mVoices[static_cast<size_t>(inVoice)].loader->GetPresetMenu().GetSelectedPreset();
}

// The result is indexed by group number and holds a copy of the first voice of each group. Voices
// in groups 0, 0, 2 give voice 0, an unused entry, then voice 2. An unused entry keeps index -1,
// which is how callers recognise a free group. Being copies, the entries do not follow later
// changes to mVoices.
std::vector<PresetMultiLoaderComponent::VoiceEntry> PresetMultiLoaderComponent::GetGroups() const
{
    std::vector<VoiceEntry> groups(mVoices.size());
    for (const VoiceEntry& voice : mVoices)
        if (voice.group >= 0 && voice.group < static_cast<int32_t>(groups.size()) &&
            groups[static_cast<size_t>(voice.group)].index == -1)
            groups[static_cast<size_t>(voice.group)] = voice;
    return groups;
}

// The pointer leads into mVoices and stays valid because voices are added just while the widget is
// being built.
PresetMultiLoaderComponent::VoiceEntry* PresetMultiLoaderComponent::FindVoice(int32_t inVoice)
{
    if (inVoice < 0 || inVoice >= static_cast<int32_t>(mVoices.size()))
        return nullptr;
    return &mVoices[static_cast<size_t>(inVoice)];
}

void PresetMultiLoaderComponent::AddUndoChange(IPresetManager::IUndoSystem& ioUndo,
                                               std::function<void(PresetMultiLoaderComponent&)> inRedo,
                                               std::function<void(PresetMultiLoaderComponent&)> inUndo,
                                               const std::string& inDescription)
{
    // The history may outlive the widget: a change of a widget that is gone does nothing.
    juce::Component::SafePointer<PresetMultiLoaderComponent> self(this);
    // Wraps a change so that it runs on the widget if it still exists. It reports true in either
    // case, so a vanished widget does not look like a failed step to the history.
    const auto onSelf = [self](std::function<void(PresetMultiLoaderComponent&)> inWork) {
        return [self, work = std::move(inWork)] {
            if (self)
                work(*self);
            return true;
        };
    };
    ioUndo.AddLambdaChange(onSelf(std::move(inRedo)), onSelf(std::move(inUndo)), inDescription);
}

IPresetManager::IUndoSystem* PresetMultiLoaderComponent::GetUndoSystem() const
{
    return mPresetManager ? mPresetManager->GetUndoSystem() : nullptr;
}

// Updates the menu and the text without a signal, so no load follows. It leaves voice.presetId as
// it is; callers that need it changed do that themselves.
void PresetMultiLoaderComponent::ShowLoaderSelection(VoiceEntry& ioVoice, const PresetDataId& inId)
{
    ioVoice.loader->GetPresetMenu().SetSelectedPreset(inId);
    if (ioVoice.loader->IsDisplayingPresetName())
        ioVoice.loader->SetDisplayedText(inId.mName);
    ioVoice.loader->repaint();
}

// ---- Refresh ----

void PresetMultiLoaderComponent::OnPresetListChanged()
{
    NLOG(kCategory, kLogNotice, "PresetMultiLoaderComponent : the preset manager has changed ");
    OnPresetChanged();
}

void PresetMultiLoaderComponent::OnPresetChanged()
{
    const PresetDataId id = GetSlotPresetId();
    const std::vector<PresetDataId> parts = GetSlotParts();
    NLOG(kCategory, kLogNotice, "PresetMultiLoaderComponent : the current preset has changed ", id.ToDebugString());
    for (VoiceEntry& voice : mVoices)
    {
        // A voice beyond the part list takes the id of the preset as a whole. When there are no
        // parts, each voice shows that same id.
        voice.presetId = voice.index < static_cast<int32_t>(parts.size()) ? parts[static_cast<size_t>(voice.index)] : id;
        ShowLoaderSelection(voice, voice.presetId);
        // Without parts there is nothing to load, step, save, reset or regroup per voice, so the
        // loader is disabled and these children are closed. The single button is left out of the
        // list and keeps its state.
        voice.loader->setEnabled(!parts.empty());
        for (DUI::SmartComponent* child : {static_cast<DUI::SmartComponent*>(voice.nextButton),
                                           static_cast<DUI::SmartComponent*>(voice.previousButton),
                                           static_cast<DUI::SmartComponent*>(voice.saveButton),
                                           static_cast<DUI::SmartComponent*>(voice.resetButton), voice.groupSelector})
            if (child)
                child->OpenOrClose(parts.empty() ? 0 : 1);
    }
    // Groups come first, because SendSingleStateChanged reads the current group that this sets.
    RebuildGroups();
    SendSingleStateChanged();
}

void PresetMultiLoaderComponent::OnPresetEdited(const PresetDataId& /*inEditedId*/, int32_t inSlot, int32_t inPart)
{
    // Part -1 names no single part, and an edit in another slot belongs to another widget; both
    // are ignored.
    if (inPart != -1 && inSlot == static_cast<int32_t>(mSlot))
        MarkVoiceModified(inPart);
}

// Works out the groups from the preset names. In a multi, names A, B, A give groups 0, 1, 0. A
// voice without a group selector opens a group of its own even if its name is known, though a
// later voice with a selector may join it. For a single preset each voice is in group 0. The
// number shown is one higher than the stored one.
void PresetMultiLoaderComponent::RebuildGroups()
{
    mCurrentGroup = -1;
    const bool single = GetSlotPresetId().mMode == 0;
    // Holds one voice for each group so far, so its size is the next free number. The pointers
    // stay good because mVoices does not grow here.
    std::vector<const VoiceEntry*> distinct;
    for (VoiceEntry& voice : mVoices)
    {
        if (single)
            voice.group = 0;
        else
        {
            const VoiceEntry* same = nullptr;
            if (voice.groupSelector)
                for (const VoiceEntry* other : distinct)
                    if (other->presetId.mName == voice.presetId.mName)
                    {
                        same = other;
                        break;
                    }
            if (same)
                voice.group = same->group;
            else
            {
                voice.group = static_cast<int32_t>(distinct.size());
                distinct.push_back(&voice);
            }
        }
        if (voice.groupSelector)
        {
            voice.groupSelector->SetDisplayedText(std::to_string(voice.group + 1));
            voice.groupSelector->repaint();
        }
    }
    // A rebuild drops the group that was current before and starts again from the first voice's.
    if (!mVoices.empty())
        mCurrentGroup = mVoices.front().group;
}

void PresetMultiLoaderComponent::SendSingleStateChanged()
{
    NLOG(kCategory, kLogNotice, "PresetMultiLoaderComponent : send single state changed ");
    const bool multi = GetSlotPresetId().mMode != 0;
    for (const VoiceEntry& voice : mVoices)
    {
        // In a multi each voice of the current group is active; for a single preset just the first
        // voice is, although all of them share group 0.
        const int active = multi ? (voice.group == mCurrentGroup ? 1 : 0) : (voice.index == 0 ? 1 : 0);
        Emit(mChildrenStateChanged, static_cast<int>(voice.index), active);
    }
    // One voice is enough for the name and number, since the group shares its preset; the break
    // keeps the signals from being sent once for each member.
    for (const VoiceEntry& voice : mVoices)
        if (voice.group == mCurrentGroup)
        {
            const std::string mark = mPresetManager ? mPresetManager->GetModifiedMark() : std::string();
            Emit(mCurrentGroupPresetName, voice.presetId.mName + mark);
            Emit(mCurrentGroupId, std::to_string(voice.group + 1));
            break;
        }
}

// Marks the voice and the rest of its group, because they show the same preset.
void PresetMultiLoaderComponent::MarkVoiceModified(int32_t inVoice)
{
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice)
        return;
    const std::string mark = mPresetManager ? mPresetManager->GetModifiedMark() : std::string();
    const std::string& shown = voice->loader->GetText();
    // Has to be worked out before the loop, which adds the mark to the very text that shown refers
    // to. Tested afterwards it would find the mark each time, and the signal would not be sent.
    const bool alreadyMarked = !shown.empty() && !mark.empty() && shown.back() == mark.back();
    for (VoiceEntry& other : mVoices)
        if (&other == voice || other.group == voice->group)
            other.loader->UpdateModifiedMark();
    if (!alreadyMarked && voice->group == mCurrentGroup)
        Emit(mCurrentGroupPresetName, voice->presetId.mName + mark);
}

// ---- Loading into a group ----

void PresetMultiLoaderComponent::LoadSelectionIntoGroup(const std::string& inLoaderName)
{
    // Entered through the "presetchanged" slot, and called directly by StepPreset and PopupSaveOk
    // after a silent SelectPreset. The loader's menu must hold the new selection by then.
    VoiceEntry* picked = nullptr;
    for (VoiceEntry& voice : mVoices)
        if (voice.loader->getName().toStdString() == inLoaderName)
        {
            picked = &voice;
            break;
        }
    if (!picked || !mPresetManager)
        return;
    const PresetPopupMenu& menu = picked->loader->GetPresetMenu();
    // A copy, because the loop below writes the selection of each menu in the group, this one
    // included.
    const PresetDataId selected = menu.GetSelectedPreset();
    // A multi's part is picked from the menu that lists multi presets by their parts.
    const int32_t part = selected.mMode != 0 && menu.GetMode() == 0 ? menu.GetSelectedSlot() : -1;
    // Part -1 is normal for a single preset but means the whole preset for a multi, and a voice
    // has room for one part.
    if (selected.mMode != 0 && part == -1)
    {
        NLOG(kCategory, kLogError, "Cannot copy a complete multi into a part of a multi");
        return;
    }

    // Opened before the first load and kept to the end of the method, so the loads of all the
    // voices in the group and the updated ids fall within one transaction.
    ScopedUndoTransaction transaction;
    transaction.Begin(GetUndoSystem(), "Group " + std::to_string(picked->group + 1) + " Load : " + selected.mName, false,
                      false);
    const int32_t group = picked->group;
    // Each voice of the group receives the same preset on its own part. The loader's display and
    // presetId are set together, so that a later push sends what is shown.
    for (VoiceEntry& voice : mVoices)
    {
        if (voice.group != group)
            continue;
        mPresetManager->LoadPresetOnPart(selected, part, voice.index);
        ShowLoaderSelection(voice, selected);
        voice.presetId = selected;
    }
    PushVoicesToPresetManager();
    SendSingleStateChanged();
}

void PresetMultiLoaderComponent::PushVoicesToPresetManager()
{
    if (!mPresetManager)
        return;
    // A reference into the preset manager's data, so the assignments below change the current
    // preset itself. The shorter of the two lists ends the loop.
    std::vector<PresetDataId>& parts = mPresetManager->GetCurrentPartIds();
    for (size_t i = 0; i < mVoices.size() && i < parts.size(); ++i)
        parts[i] = mVoices[i].presetId;
    mPresetManager->SetPresetModified(mPresetManager->GetCurrentSlot());
}

// ---- Clicks ----

void PresetMultiLoaderComponent::onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&)
{
    Guard("click", [this, inComponent] {
        // Children are told apart by pointer. Each match returns straight away, so the loop does
        // not go on over voices that the action has just changed.
        for (const VoiceEntry& voice : mVoices)
        {
            const int32_t v = voice.index;
            if (inComponent == voice.singleButton)
                return; // its toggle state is read when the groups are stepped
            if (inComponent == voice.groupSelector)
                return ShowGroupMenu(v);
            if (inComponent == voice.previousButton)
                return LoadPreviousPreset(v);
            if (inComponent == voice.nextButton)
                return LoadNextPreset(v);
            if (inComponent == voice.saveButton)
                return SaveVoice(v);
            if (inComponent == voice.resetButton)
                return ConfirmReset(v);
        }
    });
}

// Moves one entry back or forward in the loader's menu list and loads the result into the voice's
// group.
void PresetMultiLoaderComponent::StepPreset(int32_t inVoice, int32_t inDirection)
{
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice)
        return;
    PresetPopupMenu& menu = voice->loader->GetPresetMenu();
    // The list is empty until the menu has been built once. This call is made for the entries read
    // right after it, with the flag false where an actual opening of the menu passes true.
    if (menu.GetEntries().empty())
        menu.ShowPopupMenu(PresetPopupMenu::kByBanks, false);
    const std::vector<PresetPopupMenu::Entry>& entries = menu.GetEntries();
    const PresetDataId selected = menu.GetSelectedPreset();
    const bool byParts = menu.GetMode() == 0 && selected.mMode != 0;
    // A multi listed by parts matches several entries, so the direction picks the one to leave
    // from: part 0 going back, the last part going forward. With parts 0 to 11, "next" leaves from
    // 11 and reaches the entry after the whole preset.
    const int32_t wantedPart = inDirection < 0 ? 0 : LastPartOfInstrument(menu.GetInstrumentFilter());
    size_t found = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].mId == selected && (!byParts || entries[i].mSlot == wantedPart))
        {
            found = i;
            break;
        }
    // The size of the list stands for "not found", as when the selected preset is missing from the
    // filtered entries.
    if (found == entries.size())
        return;
    // The ends do not wrap around: "previous" on the first entry and "next" on the last do
    // nothing.
    if ((inDirection < 0 && found == 0) || (inDirection > 0 && found + 1 == entries.size()))
        return;
    const PresetPopupMenu::Entry& target = entries[inDirection < 0 ? found - 1 : found + 1];
    // Selected silently because the slot is still the old one. A notification would start the load
    // before the next line sets the slot to 0; the direct call below runs once both are right.
    voice->loader->SelectPreset(target.mId, 0, false);
    menu.SetSelectedSlot(0);
    LoadSelectionIntoGroup(voice->loader->getName().toStdString());
}

// ---- Groups ----

void PresetMultiLoaderComponent::ShowGroupMenu(int32_t inVoice)
{
    // Offers the groups in use and a new one. Item ids are the group number plus 1, since a result
    // of 0 means that the menu was dismissed. With voices in groups 0, 0, 1 the items are 1 for
    // G1, 2 for G2 and 3 for the new group, whose number is the first unused one.
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice)
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader("Assign To");
    const std::vector<VoiceEntry> groups = GetGroups();
    int32_t firstFree = -1;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        if (groups[g].index == -1)
        {
            if (firstFree == -1)
                firstFree = static_cast<int32_t>(g);
            continue;
        }
        menu.addItem(static_cast<int>(g) + 1,
                     ToJuceString("G" + std::to_string(g + 1) + ": " + groups[g].presetId.mName));
    }
    menu.addSeparator();
    menu.addItem(firstFree + 1, "Create New group");

    juce::PopupMenu::Options options;
    if (voice->groupSelector)
        options = options.withTargetComponent(voice->groupSelector);
    // The choice comes back later, so the callback keeps a SafePointer and the voice's index
    // instead of a pointer to the voice, which is looked up again.
    juce::Component::SafePointer<PresetMultiLoaderComponent> self(this);
    mLauncher(menu, options, [self, inVoice](int inResult) {
        if (self)
            self->Guard("group menu", [&] { self->HandleGroupMenuResult(inVoice, inResult); });
    });
}

void PresetMultiLoaderComponent::HandleGroupMenuResult(int32_t inVoice, int32_t inResult)
{
    // 0: the menu was dismissed.
    if (inResult > 0)
        AssignVoiceToGroup(inVoice, inResult - 1);
}

// Moves one voice to another group. A group in use passes its preset on to the voice; an unused
// one lets the voice keep its preset, renamed if need be. Undo and redo call this method too, with
// the old and the new group.
void PresetMultiLoaderComponent::AssignVoiceToGroup(int32_t inVoice, int32_t inGroup)
{
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice)
        return;
    const int32_t oldGroup = voice->group;
    // Taken before the voice changes group. Afterwards an unused target would already contain this
    // voice and could not be told from a group in use.
    const std::vector<VoiceEntry> groups = GetGroups();
    if (inGroup < 0 || inGroup >= static_cast<int32_t>(groups.size()) || inGroup == oldGroup)
        return;
    // Only a real change is recorded, and none while the history replays one.
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    if (undo && !undo->IsBusy())
    {
        AddUndoChange(
            *undo, [inVoice, inGroup](PresetMultiLoaderComponent& inSelf) { inSelf.AssignVoiceToGroup(inVoice, inGroup); },
            [inVoice, oldGroup](PresetMultiLoaderComponent& inSelf) { inSelf.AssignVoiceToGroup(inVoice, oldGroup); },
            "Assign Voice " + std::to_string(inVoice + 1) + " to Group : " + std::to_string(oldGroup + 1) + " --> " +
                std::to_string(inGroup + 1));
    }
    const VoiceEntry& entry = groups[static_cast<size_t>(inGroup)];
    NLOG(kCategory, kLogNotice, "Assign Voice to group ", entry.group, " not yet assigned");
    voice->group = inGroup;
    if (voice->groupSelector)
    {
        voice->groupSelector->SetDisplayedText(std::to_string(inGroup + 1));
        voice->groupSelector->repaint();
    }

    if (entry.index == -1)
    {
        // A new group: a preset name that another group shows gets the group's number.
        bool sharesName = false;
        // RebuildGroups joins voices by preset name alone, so two groups with equal names would
        // become one at the next refresh. A name that no other group uses can stay as it is.
        for (const VoiceEntry& other : mVoices)
            if (&other != voice && other.group != voice->group && other.presetId.mName == voice->presetId.mName)
            {
                sharesName = true;
                break;
            }
        if (!sharesName)
            return;
        std::string name = voice->presetId.mName;
        // Just a suffix added here is taken off, so a name that came with its own " (x)" keeps it.
        // For inGroup 2, "Bass" becomes "Bass (2)"; moved on to 3 it becomes "Bass (3)", not "Bass
        // (2) (3)".
        if (voice->nameSuffixed)
        {
            // Takes the " (n)" given before off, whatever the number's length.
            const std::size_t open = name.rfind(" (");
            // Finding " (" also proves that the name is not empty, so back() may be called.
            if (open != std::string::npos && name.back() == ')')
                name.erase(open);
        }
        name += " (" + std::to_string(inGroup) + ")";
        voice->nameSuffixed = true;
        voice->presetId.mName = name;
        NLOG(kCategory, kLogNotice, "Update Preset Name on voice ", inVoice, " to ", name);
        voice->loader->SelectPreset(voice->presetId, 0, false);
        // Hands the new name to the preset manager, from whose part ids the next refresh rebuilds
        // the groups.
        PushVoicesToPresetManager();
        return;
    }

    // The first voice of the target group serves as the source for all that is copied.
    const int32_t source = entry.index;
    NLOG(kCategory, kLogNotice, "Copy voice ", source, " to ", inVoice, " onto group ", entry.group);
    const PresetDataId sourceId = mVoices[static_cast<size_t>(source)].presetId;
    // Silent, so that no preset load is started: the part's content comes from the source voice
    // through CopyPart below, not from the preset that the id names.
    voice->loader->SelectPreset(sourceId, 0, false);
    voice->presetId = sourceId;
    PushVoicesToPresetManager();
    SendSingleStateChanged();
    if (mPresetManager)
        mPresetManager->CopyPart(source, inVoice);
}

// Makes the next or previous group current, as chosen by the search, and reports it through the
// signals. No preset is loaded and no voice changes group.
void PresetMultiLoaderComponent::EditGroup(int32_t inDirection)
{
    const std::vector<VoiceEntry> groups = GetGroups();
    // Sized at once and not grown later, because the entries keep pointers to its elements.
    std::vector<GroupSearchEntry::Toggle> toggles(groups.size());
    std::vector<GroupSearchEntry> entries(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        entries[g].mGroup = groups[g].group;
        if (groups[g].singleButton)
        {
            toggles[g].mButton = groups[g].singleButton;
            entries[g].mSingleButton = &toggles[g];
        }
    }
    // The current group can serve as a start just when it lies in range and a voice still uses it;
    // groups may have emptied since it was set.
    const bool hasStart = mCurrentGroup >= 0 && mCurrentGroup < static_cast<int32_t>(entries.size()) &&
                          entries[static_cast<size_t>(mCurrentGroup)].mGroup != -1;
    int32_t found = -1;
    if (inDirection >= 1)
    {
        auto start = hasStart ? entries.begin() + mCurrentGroup : entries.end();
        auto it = FindNextFreeGroup(start, entries.begin(), entries.end());
        // A search that comes back to its start found no other group, which counts as no result.
        if (it != entries.end() && it != start)
            found = it->mGroup;
    }
    else
    {
        // Turns a forward position into a reverse one. With 4 entries and current group 1 the
        // offset is 4 - 1 - 1 = 2, and rbegin() + 2 is again entry 1.
        auto start = hasStart ? entries.rbegin() + (static_cast<int32_t>(entries.size()) - 1 - mCurrentGroup)
                              : entries.rend();
        auto it = FindPreviousFreeGroup(start, entries.rbegin(), entries.rend());
        if (it != entries.rend() && it != start)
            found = it->mGroup;
    }
    if (found == -1)
    {
        // The search itself tells when there was no current group to start from.
        if (hasStart)
            NLOG(kCategory, kLogNotice, "PresetMultiLoaderComponent : No free group - dont change the active one's");
        return;
    }
    mCurrentGroup = found;
    SendSingleStateChanged();
}

// Renames each voice of the group, not just the one given: groups are rebuilt from names, so a
// partial rename would split the group at the next refresh.
void PresetMultiLoaderComponent::RenameVoiceGroup(const std::string& inName, int32_t inVoice)
{
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice || !mPresetManager)
        return;
    const int32_t group = voice->group;
    for (size_t i = 0; i < mVoices.size(); ++i)
    {
        if (mVoices[i].group != group)
            continue;
        const int32_t part = static_cast<int32_t>(i);
        const PresetDataId old = GetVoicePresetId(part);
        IPresetManager::IUndoSystem* undo = GetUndoSystem();
        // Nothing is recorded while the history replays a change or when the name stays the same.
        // The recorded steps call this method again with the new or the old name.
        if (undo && !undo->IsBusy() && old.mName != inName)
        {
            const std::string oldName = old.mName;
            AddUndoChange(
                *undo, [inName, inVoice](PresetMultiLoaderComponent& inSelf) { inSelf.RenameVoiceGroup(inName, inVoice); },
                [oldName, inVoice](PresetMultiLoaderComponent& inSelf) { inSelf.RenameVoiceGroup(oldName, inVoice); },
                "Single " + std::to_string(inVoice + 1) + " rename : " + old.mName + " --> " + inName);
        }

        PresetData& current = mPresetManager->GetCurrentPreset();
        // The name lives in a different list depending on the slot: among the parts of that slot's
        // child, or directly among the children for slot 0. Both paths check their sizes first,
        // and set the modified state before they report the edit.
        if (mSlot != 0)
        {
            if (mSlot <= current.mChildParts.size() && i < current.mChildParts[mSlot - 1].size())
            {
                current.mChildParts[mSlot - 1][i].mName = inName;
                mPresetManager->SetModified(true);
                const PresetDataId edited =
                    mSlot <= current.mChildIds.size() ? current.mChildIds[mSlot - 1] : PresetDataId();
                mPresetManager->NotifyPresetEdited(edited, static_cast<int32_t>(mSlot), part);
            }
        }
        else if (i < current.mChildIds.size())
        {
            current.mChildIds[i].mName = inName;
            mPresetManager->SetModified(true);
            mPresetManager->NotifyPresetEdited(current.mChildIds[i], 0, part);
        }

        // Read again so that the loader shows what the preset now holds. SelectPreset writes the
        // bare name, so the modified mark has to be added after it.
        const std::vector<PresetDataId> parts = GetSlotParts();
        if (i < parts.size())
        {
            mVoices[i].loader->SelectPreset(parts[i], 0, false);
            mVoices[i].loader->UpdateModifiedMark();
        }
    }
}

// ---- Saving and resetting a voice ----

void PresetMultiLoaderComponent::SaveVoice(int32_t inVoice)
{
    if (!FindVoice(inVoice) || !mSavePopup)
        return;
    // PopupSaveOk receives just the new identity, so the voice being saved is remembered here.
    mSaveVoiceIndex = inVoice;
    mSavePopup->Open(GetVoicePresetId(inVoice), this, inVoice + 1);
    mSavePopup->Open(std::string());
}

void PresetMultiLoaderComponent::PopupSaveOk(const PresetDataId& inIdentity)
{
    const int32_t v = mSaveVoiceIndex;
    VoiceEntry* voice = FindVoice(v);
    if (voice && mPresetManager)
    {
        // Comes before GetPresetParamWrapper, whose result is used without a null test.
        mPresetManager->CheckPresetParamWrapper();
        const int32_t slot = mPresetManager->GetCurrentSlot();
        PresetData data = mPresetManager->GetPresetParamWrapper()->GetPartPresetData(v, slot);
        // A part taken from a slot goes through a conversion into a plain single first. The child
        // lists are sized beforehand, and slot 0 needs none of this.
        if (slot != 0)
        {
            data.mId.mInstrumentIndex = 1;
            data.mChildIds.resize(2);
            data.mChildParts.resize(2);
            data.ConvertTonebaySlotToPluginSingle(static_cast<uint32_t>(slot));
        }
        // The voice's data is moved to child 0 while it carries the voice's own id. After that the
        // child lists are cleared, and the identity chosen in the popup replaces the id last; set
        // earlier, it would be overwritten.
        data.mId = GetVoicePresetId(v);
        data.ConvertPresetChildXToChildY(static_cast<uint32_t>(v), 0);
        data.mId.mMode = 0;
        data.mChildIds.clear();
        data.mChildParts.clear();
        data.mId = inIdentity;
        // A preset needs both a name and a pack to be filed. Without them nothing is saved or
        // loaded, and just the refresh below runs.
        if (!inIdentity.mName.empty() && !inIdentity.mPackName.empty())
        {
            // Stamps the format version and files the preset as a single.
            mPresetManager->SavePresetFileAndUpdatePresetList(data, 0, false);
            // After saving, the group is switched to the new preset, so that it stands on the
            // saved file and not on the preset it was edited from.
            voice->loader->SelectPreset(inIdentity, 0, false);
            LoadSelectionIntoGroup(voice->loader->getName().toStdString());
        }
    }
    OnPresetChanged();
}

// The popup is looked up just when some voice has a reset button, hence the null test.
void PresetMultiLoaderComponent::ConfirmReset(int32_t inVoice)
{
    if (!FindVoice(inVoice) || !mMessagePopup)
        return;
    juce::Component::SafePointer<PresetMultiLoaderComponent> self(this);
    // The popup is shared through the root component, so what another user left in it is cleared
    // before the new texts and buttons are set.
    mMessagePopup->Reset();
    mMessagePopup->SetTitle("Reset");
    mMessagePopup->SetMessage("Are you sure you want to reset this " + mAttributes.singleType + " ?");
    // Runs when the user answers, perhaps after the widget is gone. It then does nothing but still
    // returns true, as the cancel button does.
    mMessagePopup->SetButton(0, "Reset", [self, inVoice] {
        if (self)
            self->Guard("reset", [&] { self->ResetVoice(inVoice); });
        return true;
    }, true);
    mMessagePopup->SetButton(1, "Cancel", [] { return true; }, true);
    mMessagePopup->Open(std::string());
}

// Resets this voice alone; other members of its group keep their content.
void PresetMultiLoaderComponent::ResetVoice(int32_t inVoice)
{
    VoiceEntry* voice = FindVoice(inVoice);
    if (!voice || !mPresetManager)
        return;
    ShowLoaderSelection(*voice, PresetDataId());
    if (mAttributes.resetPresetName.empty())
        mPresetManager->ResetPart(inVoice);
    else
    {
        PresetDataId factory(kFactoryText, mAttributes.resetPresetName, std::string(), std::string());
        // The instrument comes from voice->presetId, which ShowLoaderSelection left untouched when
        // it cleared the loader above.
        factory.mInstrumentIndex = voice->presetId.mInstrumentIndex;
        mPresetManager->LoadPresetOnPart(factory, 0, inVoice);
        // Read back after the load, so the voice takes the id that the preset manager now holds
        // for the part, not the one put together here.
        const std::vector<PresetDataId> parts = GetSlotParts();
        if (static_cast<size_t>(inVoice) < parts.size())
        {
            voice->loader->SelectPreset(parts[static_cast<size_t>(inVoice)], 0, false);
            voice->presetId = parts[static_cast<size_t>(inVoice)];
        }
    }
    // Sent once the part has been reset, before the ids are pushed and the group state is sent out
    // again.
    Emit(mSingleWasReset, static_cast<int>(inVoice));
    PushVoicesToPresetManager();
    SendSingleStateChanged();
}

} // namespace Norvane::JuceNorvaneLib
