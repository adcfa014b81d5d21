/*
 * Binds one entry of a GUI widget to one plug-in parameter, in both directions. Edits go to the
 * manager under this controller's origin number; changes come back through
 * ParamChangedNotification, which drops value echoes carrying that same origin before it refreshes
 * the view. The controller also listens to shared MIDI-learn and mapping parameters, which drive
 * the entry's label and highlight instead of its value. Both kinds of registration are recorded,
 * so that Retarget and the destructor remove exactly what was added. The generator at the end
 * creates controllers and moves them to other parameters.
 */
#include "JucedGuiParamController.h"

#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "Midi/IMidiAssignmentManager.h"
#include "Midi/MidiAssignmentRecord.h"
#include "Params/ParamIds.h"
#include "Params/ParamMappingMgr.h"
#include "Params/ValueText.h"
#include "VST3/ReservedParamNames.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace Norvane::WrapperLib;

namespace {

constexpr uint32_t kMidiAssignId = kInternalParamBit | InternalParamIds::kMidiAssign;
constexpr uint32_t kSelectedForLearnId = kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment;
constexpr uint32_t kAssignmentChangedId = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
constexpr const char* kMapAssignModeName = "MapAssignModeOn";
constexpr const char* kMacroAssignIndexName = "MacroAssignIndex";
constexpr const char* kMappingTargetName = "CurrentMapAssignTargetParamId";

float FloatOf(const ParamValue* inValue)
{
    return inValue && inValue->IsFloat() ? inValue->GetFloat() : 0.0f;
}

// The parameter selected for MIDI learn: a float, or four bytes holding one; -1 otherwise.
int32_t SelectedParamOf(const ParamValue* inValue)
{
    if (!inValue)
        return -1;
    // Truncation drops the fraction, so 42.0 selects parameter 42 and -1.0 gives -1, the same as
    // no selection.
    if (inValue->IsFloat())
        return static_cast<int32_t>(inValue->GetFloat());
    const void* data = nullptr;
    uint32_t size = 0;
    inValue->GetData(data, size);
    float number = 0.0f;
    if (!data || size != sizeof number)
        return -1;
    std::memcpy(&number, data, sizeof number);
    return static_cast<int32_t>(number);
}

// The widget's entry of a parameter: the first bound to it, else the first of all.
DeclarativeUI::ParamControllerEntry* EntryOf(DeclarativeUI::IViewControlled* inWidget, int32_t inParamId)
{
    if (!inWidget || inWidget->GetEntries().empty())
        return nullptr;
    for (DeclarativeUI::ParamControllerEntry& entry : inWidget->GetEntries())
        if (entry.mParamId == inParamId)
            return &entry;
    return &inWidget->GetEntries().front();
}

} // namespace

JucedGuiParamController::JucedGuiParamController(IParamManager& inManager, int32_t inParamId,
                                                 DeclarativeUI::SmartComponent* inComponent,
                                                 DeclarativeUI::IViewControlled* inWidget,
                                                 const ParamDescriptor& inDescriptor,
                                                 ParamMappingMgr* inMapping)
    : IParameterController(inParamId)
    , mManager(inManager)
    , mComponent(inComponent)
    , mWidget(inWidget)
    , mDescriptor(inDescriptor)
    , mMapping(inMapping)
{
    // The origin is handed out also for a parameter that does not exist (yet): the controller keeps
    // it for its whole life.
    mOwnRegistered = FindParam(static_cast<uint32_t>(mParamId)) != nullptr;
    mOrigin = mManager.RegisterParamListener(static_cast<uint32_t>(mParamId), this);
    ListenToLearnParams(true);
}

JucedGuiParamController::~JucedGuiParamController()
{
    try
    {
        ListenToLearnParams(false);
        ListenToOwnParam(false);
    }
    catch (const std::exception& inException)
    {
        NLOG("gui", kLogError, "A parameter controller could not leave its parameters: ", inException.what());
    }
}

ParamInterface* JucedGuiParamController::FindParam(uint32_t inParamId) const
{
    // The manager reports an unknown id with std::out_of_range; null lets callers treat a missing
    // parameter as an ordinary case.
    try
    {
        return mManager.GetParamInterface(inParamId);
    }
    catch (const std::out_of_range&)
    {
        return nullptr;
    }
}

// Compares the wanted state with mOwnRegistered, so repeated calls neither add the listener twice
// nor remove one that was not added. It works on the current mParamId, so a removal has to come
// before the id changes.
void JucedGuiParamController::ListenToOwnParam(bool inOn)
{
    const auto id = static_cast<uint32_t>(mParamId);
    if (inOn && !mOwnRegistered)
    {
        if (ParamInterface* parameter = FindParam(id))
        {
            parameter->AddListener(this);
            mOwnRegistered = true;
        }
    }
    else if (!inOn && mOwnRegistered)
    {
        mOwnRegistered = false;
        if (ParamInterface* parameter = FindParam(id))
            parameter->RemoveListener(this);
    }
}

std::vector<uint32_t> JucedGuiParamController::GetRegisteredParamIds() const
{
    std::vector<uint32_t> ids;
    if (mOwnRegistered)
        ids.push_back(static_cast<uint32_t>(mParamId));
    ids.insert(ids.end(), mLearnRegistrations.begin(), mLearnRegistrations.end());
    return ids;
}

// Chooses the shared parameters by what the descriptor allows. A parameter that is only
// automatable follows the learn selection and the three reserved ones; one that is only MIDI
// assignable follows the selection, the assignment record and the MIDI Assign switch; one with
// none of these properties follows nothing.
std::vector<ParamInterface*> JucedGuiParamController::LearnParams() const
{
    std::vector<uint32_t> ids;
    const bool automatable = (mDescriptor.mVstFlags & ParamDescriptor::kVstCanAutomate) != 0;
    if (mDescriptor.mMidiAssignable || mDescriptor.mMappable || automatable)
        ids.push_back(kSelectedForLearnId);
    if (mDescriptor.mMidiAssignable)
    {
        ids.push_back(kAssignmentChangedId);
        ids.push_back(kMidiAssignId);
    }
    std::vector<ParamInterface*> params;
    for (uint32_t id : ids)
    {
        try
        {
            params.push_back(mManager.GetParamInterface(id));
        }
        catch (const std::out_of_range&)
        {
            // An instrument without the parameter: nothing to follow.
        }
    }
    if (mDescriptor.mMappable || automatable)
        for (const char* name : {kMapAssignModeName, kMacroAssignIndexName, kMappingTargetName})
            if (ParamInterface* param = mManager.GetReservedParam(ReservedParamIndex(name)))
                params.push_back(param);
    return params;
}

void JucedGuiParamController::ListenToLearnParams(bool inOn)
{
    if (inOn)
    {
        if (!mLearnRegistrations.empty())
            return;
        for (ParamInterface* parameter : LearnParams())
        {
            if (!parameter)
                continue;
            parameter->AddListener(this);
            mLearnRegistrations.push_back(parameter->GetId());
        }
        return;
    }
    // Exactly what was registered, whatever the descriptor or the instrument's reserved
    // parameters say now.
    std::vector<uint32_t> registered;
    // Swapping empties the member list first, so GetRegisteredParamIds already reports none of
    // these while the listeners are being removed, and a second call finds nothing to do.
    registered.swap(mLearnRegistrations);
    for (uint32_t id : registered)
        if (ParamInterface* parameter = FindParam(id))
            parameter->RemoveListener(this);
}

uint32_t JucedGuiParamController::ReservedId(const char* inName) const
{
    ParamInterface* param = mManager.GetReservedParam(ReservedParamIndex(inName));
    return param ? param->GetId() : ParamMappingMgr::kNone;
}

// Stores the part of the state that the notification brings, then recomputes the highlight from
// the whole state, so the result does not depend on the order in which notifications arrive.
// Returns false for an id it does not handle, which lets the caller try its other cases.
bool JucedGuiParamController::FollowMappingPages(MidiAssignable& ioMidi, uint32_t inParamId, const ParamValue* inValue)
{
    if (inParamId == kSelectedForLearnId)
        mLearnTarget = SelectedParamOf(inValue);
    else if (inParamId == ReservedId(kMapAssignModeName))
        ioMidi.mMapAssignShown = FloatOf(inValue) > 0.0f;
    else if (inParamId == ReservedId(kMacroAssignIndexName))
        ioMidi.mMacroAssignShown = FloatOf(inValue) > 0.0f;
    else if (inParamId == ReservedId(kMappingTargetName))
        mMappingTarget = inValue && inValue->IsFloat() ? static_cast<int32_t>(inValue->GetFloat()) : -1;
    else
        return false;

    bool highlight = false;
    if (ioMidi.mMapAssignShown || ioMidi.mMacroAssignShown)
    {
        highlight = mMappingTarget != -1 && mMappingTarget == mParamId;
        // A single-destination mappable stands for its destination, unless it is a selectable
        // mappable other than the one being assigned.
        uint32_t destination = ParamMappingMgr::kNone;
        // With parameter 12 mapped to 40 and 40 selected for learn, 12 is highlighted even if the
        // mapping target is another id. If 12 can select its mapped parameter, that holds only
        // while GetSelectedParam returns 12.
        const auto self = static_cast<uint32_t>(mParamId);
        if (!highlight && mMapping && mLearnTarget != -1 && mMapping->GetMappedParamId(self, destination) &&
            destination == static_cast<uint32_t>(mLearnTarget))
            highlight = !(mMapping->CanSelectMappedParam(self) && mMapping->GetSelectedParam() != self);
    }
    if (highlight != ioMidi.mMappedHighlight)
    {
        ioMidi.mMappedHighlight = highlight;
        if (ioMidi.mParent)
            ioMidi.mParent->repaint();
    }
    return true;
}

// Moves the controller to another parameter while keeping its origin number. The learn listeners
// go first and come back last because their choice depends on the descriptor. With an unchanged
// id, only the descriptor and those listeners are renewed.
void JucedGuiParamController::Retarget(int32_t inParamId, const ParamDescriptor& inDescriptor)
{
    ListenToLearnParams(false);
    if (inParamId != mParamId)
    {
        // When the controller is registered and the new parameter exists, the manager moves the
        // registration. Otherwise the listener is taken off under the old id, and the later
        // ListenToOwnParam(true) attaches it to the new parameter if there is one. A move to a
        // missing parameter therefore ends unregistered, and a later move to an existing one
        // registers again.
        const bool exists = FindParam(static_cast<uint32_t>(inParamId)) != nullptr;
        if (mOwnRegistered && exists)
            mManager.ChangeRegisteredController(this, static_cast<uint32_t>(mParamId), static_cast<uint32_t>(inParamId));
        else
            ListenToOwnParam(false);
        mParamId = inParamId;
        mOwnRegistered = mOwnRegistered && exists;
        ListenToOwnParam(true);
    }
    mParamId = inParamId;
    mDescriptor = inDescriptor;
    ListenToLearnParams(true);
}

float JucedGuiParamController::GetValue()
{
    return FloatOf(Parameter()->GetValue());
}

ParamDataView JucedGuiParamController::GetData()
{
    ParamDataView view;
    Parameter()->GetValue()->GetData(view.mData, view.mSize);
    return view;
}

bool JucedGuiParamController::IsData()
{
    WrapperLib::ParamInterface* parameter = Parameter();
    return parameter && parameter->GetValue()->IsData();
}

int32_t JucedGuiParamController::GetDiscreteIndex()
{
    const int32_t count = GetNbDiscreteValues();
    if (count < 1)
        return 0;
    // With 4 values, 0.24 gives index 0 and 0.5 gives 2; 1.0 gives 4, which the clamp brings back
    // to 3. The early return for an empty list matters too, as std::clamp needs an upper bound
    // that is not below the lower one.
    const int32_t index = static_cast<int32_t>(static_cast<float>(count) * GetValue());
    return std::clamp(index, 0, count - 1);
}

float JucedGuiParamController::GetDefaultValue()
{
    return Parameter()->GetDefaultValue();
}

std::string JucedGuiParamController::GetDisplayName()
{
    return Parameter()->GetName();
}

std::string JucedGuiParamController::GetValueString()
{
    // An item's name, else the plain value at the descriptor's display precision; the unit follows.
    const std::string unit = ShownUnitText(mDescriptor.mUnit);
    std::string text;
    if (GetNbDiscreteValues() > 0)
        text = mDescriptor.mItemTexts[static_cast<std::size_t>(GetDiscreteIndex())];
    else
        text = ValueToStringWithPrecision(mDescriptor.mMapping.NormalizedToPlain(GetValue()),
                                          mDescriptor.mMapping.mPrecision);
    return unit.empty() ? text : text + " " + unit;
}

// Begin, end and the writes between them carry the same origin and id. An EndEdit after a Retarget
// would name the new parameter, so a gesture has to end before the controller is moved.
bool JucedGuiParamController::BeginEdit()
{
    mManager.BeginEdit(mOrigin, static_cast<uint32_t>(mParamId));
    return true;
}

bool JucedGuiParamController::EndEdit()
{
    mManager.EndEdit(mOrigin, static_cast<uint32_t>(mParamId));
    return true;
}

// A widget with a macro controller is selected through the macro's parameter instead of its own.
// The return value tells whether MIDI learn is active, not whether the selection succeeded.
bool JucedGuiParamController::SelectForAssignment(bool inUnselect, bool inNotify)
{
    const IParameterController* macro = mWidget ? mWidget->GetMacroController() : nullptr;
    const int32_t target = macro ? macro->GetParamId() : mParamId;
    mManager.SetLastSelectedParameterId(static_cast<uint32_t>(target), inUnselect, inNotify, mComponent);
    IMidiAssignmentManager* midi = mManager.GetMidiAssignmentManager();
    return midi && midi->IsMidiLearnActive();
}

void JucedGuiParamController::NotifyMouseDown(bool inRightButton)
{
    IMidiAssignmentManager* midi = mManager.GetMidiAssignmentManager();
    // While learning, and while the mapping pages assign, a press reports the parameter.
    const bool mappingAssign = mMapping && (mMapping->IsMapAssignModeOn() || mMapping->IsMacroAssignOn());
    // Both modes accept either mouse button and select without notifying. Outside them a right
    // click selects with notification, and a left click does nothing here.
    if ((midi && midi->IsMidiLearnActive()) || mappingAssign)
        SelectForAssignment(false, false);
    else if (inRightButton)
        SelectForAssignment(false, true);
}

void JucedGuiParamController::SetValue(float inValue, bool inNotify)
{
    NLOG("gui", kLogInfo, "Gui change to ", inValue, " - update value for parameter ", GetName(), " id:", mParamId);
    mManager.SetParamFromX(mOrigin, static_cast<uint32_t>(mParamId), ParamValue(inValue));
    // ParamChangedNotification skips the view update for changes with this controller's own
    // origin, so the widget would not follow this write by itself; inNotify asks for that refresh.
    if (inNotify && mWidget)
        mWidget->UpdateViewFromModel(mParamId);
}

void JucedGuiParamController::SetData(ParamDataView inData, bool inNotify)
{
    ParamValue value;
    value.SetData(inData.mData, static_cast<int32_t>(inData.mSize));
    mManager.SetParamFromX(mOrigin, static_cast<uint32_t>(mParamId), value);
    if (inNotify && mWidget)
        mWidget->UpdateViewFromModel(mParamId);
}

// Works in three stages: the learn and mapping state of the entry, the forwarding of a macro move,
// and the value of the controller's own parameter. The first two come before the test for the own
// origin, so they also see changes this controller made. Origin 6 skips the first stage.
void JucedGuiParamController::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue,
                                                       uint32_t inOrigin)
{
    DeclarativeUI::ParamControllerEntry* entry = EntryOf(mWidget, mParamId);
    if (inOrigin != 6 && entry)
    {
        MidiAssignable& midi = entry->mMidi;
        if (inParamId == kMidiAssignId)
        {
            if (midi.mLabel)
            {
                midi.mLearnShown = FloatOf(inValue) > 0.0f;
                midi.mLabel->setVisible(midi.mLearnShown);
                if (midi.mParent)
                    midi.mParent->repaint();
            }
        }
        else if (inParamId == kSelectedForLearnId)
        {
            // The selection is used twice: for this entry's learn state, and in
            // FollowMappingPages, which keeps it as the learn target. Hence this id has its own
            // case ahead of the general call.
            midi.mSelectedForAssignment = SelectedParamOf(inValue) == mParamId;
            SetMidiCCLearnState(midi, midi.mSelectedForAssignment);
            FollowMappingPages(midi, inParamId, inValue);
        }
        else if (FollowMappingPages(midi, inParamId, inValue))
        {
        }
        else if (inParamId == kAssignmentChangedId && inValue)
        {
            const void* data = nullptr;
            uint32_t size = 0;
            inValue->GetData(data, size);
            if (size != kMidiAssignmentRecordSize)
                NLOG("gui", kLogError, "ParamIdMidiAssignmentChanged data value size is wrong for param :",
                     kAssignmentChangedId, ", is ", size, " should be :", kMidiAssignmentRecordSize);
            // A record of unexpected size is logged but still used when it holds the three leading
            // 32-bit integers, 12 bytes in all.
            if (data && size >= 12)
            {
                int32_t record[3];
                std::memcpy(record, data, sizeof(record));
                // A first field of -1 addresses everyone, as each controller reads it as its own
                // id. Otherwise the record counts when it names this parameter or the widget's
                // macro, so an assignment of the macro also changes the label here.
                const int32_t assigned = record[0] == -1 ? mParamId : record[0];
                const IParameterController* macro = mWidget->GetMacroController();
                if (assigned == mParamId || (macro && assigned == macro->GetParamId()))
                {
                    SetMidiCCLabelText(midi, record[1], record[2]);
                    mWidget->SetGhostValue(mParamId, -1.0f);
                }
            }
        }
    }
    // A MIDI controller moving the macro parameter moves every notified parameter of the widget.
    const IParameterController* macro = mWidget ? mWidget->GetMacroController() : nullptr;
    // A macro moved to 0.7 writes 0.7 to each entry marked mNotify. The writes carry origin 2, so
    // they do not meet the test for 5 again.
    if (inOrigin == 5 && macro && static_cast<uint32_t>(macro->GetParamId()) == inParamId && inValue)
        for (const DeclarativeUI::ParamControllerEntry& notified : mWidget->GetEntries())
            if (notified.mNotify)
                mManager.SetParamFromX(2, static_cast<uint32_t>(notified.mParamId), *inValue);

    // Echoes of this controller's own writes stop here, as do notifications about the shared
    // parameters handled above.
    if (inOrigin == mOrigin || inParamId != static_cast<uint32_t>(mParamId) || !mWidget)
        return;
    if (inOrigin == 6)
    {
        if (inValue && inValue->IsFloat())
            mWidget->SetGhostValue(mParamId, inValue->GetFloat());
        return;
    }
    mWidget->UpdateViewFromModel(mParamId);
}

std::unique_ptr<IParameterController> JucedParamControllerGenerator::CreateParameterController(
    int32_t inParamId, DeclarativeUI::SmartComponent* inComponent, DeclarativeUI::IViewControlled* inOwner)
{
    return std::make_unique<JucedGuiParamController>(
        mManager, inParamId, inComponent, inOwner,
        mDescriptors.GetDescriptorFromParamId(static_cast<uint32_t>(inParamId)), mMapping);
}

void JucedParamControllerGenerator::SetControllerParamId(IParameterController* inController, int32_t inParamId)
{
    // A null pointer or a controller of another type fails the cast and is left as it is.
    if (auto* controller = dynamic_cast<JucedGuiParamController*>(inController))
        controller->Retarget(inParamId, mDescriptors.GetDescriptorFromParamId(static_cast<uint32_t>(inParamId)));
}

} // namespace Norvane::JuceNorvaneLib
