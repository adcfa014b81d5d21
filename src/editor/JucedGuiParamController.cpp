/*
 * Ties one widget to one parameter of the manager. User edits go out through SetParamFromX under
 * the controller's own origin, and changes come back through ParamChangedNotification, which drops
 * that origin's echo before it redraws the widget. The same notification also carries the
 * MIDI-learn and mapping-page parameters, from which ShowOverlays sets the flags and labels on the
 * widget's entry. Registrations are recorded as they are made, so that Retarget and the destructor
 * can undo them. The generator at the end builds the controllers and points them at other
 * parameters.
 */
#include "JucedGuiParamController.h"

#include "CLog.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/MidiHighlightFollower.h"
#include "DeclarativeUI/SmartComponent.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "MidiConfig/MidiAssignmentRecord.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "Params/ParamMappingMgr.h"
#include "Params/ReservedParamNames.h"
#include "Params/ValueText.h"
#include "Preset/IPresetManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

using namespace Norvane::WrapperLib;

namespace {

constexpr uint32_t kMidiAssignId = kInternalParamBit | InternalParamIds::kMidiAssign;
constexpr uint32_t kSelectedForLearnId = kInternalParamBit | InternalParamIds::kCurrentParamIdSelectedForMidiCCAssignment;
constexpr uint32_t kAssignmentChangedId = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
// These three have no fixed identifier here: each use looks them up by name through
// ReservedParamIndex, and the lookup may give null.
constexpr const char* kMapAssignModeName = "MapAssignModeOn";
constexpr const char* kMacroAssignIndexName = "MacroAssignIndex";
constexpr const char* kMappingTargetName = "CurrentMapAssignTargetParamId";

// A null or non-float value reads as 0, so every "above zero" test below treats it as off.
float FloatOf(const ParamValue* inValue)
{
    return inValue && inValue->IsFloat() ? inValue->GetFloat() : 0.0f;
}

// The parameter selected for MIDI learn: a float, or four bytes holding one; -1 otherwise.
int32_t SelectedParamOf(const ParamValue* inValue)
{
    // -1 stands for no selection, and callers test for it before they compare the result as an
    // unsigned identifier.
    if (!inValue)
        return -1;
    // The cast drops any fraction: 12.0 gives 12.
    if (inValue->IsFloat())
        return static_cast<int32_t>(inValue->GetFloat());
    const void* data = nullptr;
    uint32_t size = 0;
    inValue->GetData(data, size);
    float number = 0.0f;
    // Exactly four bytes are accepted. They are copied out with memcpy because the data pointer
    // need not be aligned for a float.
    if (!data || size != sizeof number)
        return -1;
    std::memcpy(&number, data, sizeof number);
    return static_cast<int32_t>(number);
}

// The widget's entry of a parameter: the first bound to it, else the first of all.
DeclarativeUI::ParamControllerEntry* EntryOf(DeclarativeUI::IViewControlled* inWidget, int32_t inParamId)
{
    // Without this test, front() below would be called on an empty list, which is undefined.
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
    // The existence test comes first, so mOwnRegistered tells whether there was a parameter to
    // listen to at the time of this call. The learn parameters follow last because their choice
    // depends on mDescriptor.
    mOrigin = mManager.RegisterParamListener(static_cast<uint32_t>(mParamId), this);
    ListenToLearnParams(true);
}

JucedGuiParamController::~JucedGuiParamController()
{
    // An exception that left a destructor would end the program, so it is logged instead.
    try
    {
        // A widget going away mid-gesture still closes it.
        EndEdit();
        // The gesture has been closed by now, while the controller was still registered. Both
        // calls below do nothing for what was never registered.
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
    return mManager.FindParamInterface(inParamId);
}

// The flag makes repeated calls harmless: joining twice adds one listener, and leaving twice
// removes one.
void JucedGuiParamController::ListenToOwnParam(bool inOn)
{
    const auto id = static_cast<uint32_t>(mParamId);
    if (inOn && !mOwnRegistered)
    {
        // With no such parameter the flag stays false, so a later call can still register.
        if (ParamInterface* parameter = FindParam(id))
        {
            parameter->AddListener(this);
            mOwnRegistered = true;
        }
    }
    else if (!inOn && mOwnRegistered)
    {
        // Cleared even when the parameter has gone meanwhile, since there is then nothing left to
        // leave.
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

// The descriptor decides the list. A parameter that is MIDI-assignable but neither mappable nor
// automatable follows the three internal identifiers and none of the reserved names; one that is
// just mappable follows the learn selection and the reserved names the instrument has.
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
        // The try block is inside the loop so that one absent parameter does not lose the others.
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
        // A filled list means the controller is already listening; going on would add it to the
        // same parameters twice.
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
    // The swap empties the member before any listener is removed, so a second call finds nothing
    // to do, even if a removal throws halfway.
    registered.swap(mLearnRegistrations);
    for (uint32_t id : registered)
        if (ParamInterface* parameter = FindParam(id))
            parameter->RemoveListener(this);
}

// A missing parameter gives kNone, so that the comparisons in ShowOverlays need no null test of
// their own.
uint32_t JucedGuiParamController::ReservedId(const char* inName) const
{
    ParamInterface* param = mManager.GetReservedParam(ReservedParamIndex(inName));
    return param ? param->GetId() : ParamMappingMgr::kNone;
}

// The tests run from left to right, so mMapping is checked before it is used. When an early test
// fails, outTarget keeps the caller's value. A true result therefore also proves that mMapping is
// not null, which ShowOverlays relies on.
bool JucedGuiParamController::GetMappedTarget(uint32_t& outTarget) const
{
    // A mappable of at most one destination on the current page stands for that destination.
    return mDescriptor.mMappable && mMapping && mMapping->HasMappedEntries() &&
           mMapping->GetSingleMappedParam(static_cast<uint32_t>(mParamId), outTarget);
}

bool JucedGuiParamController::IsReservedAboveZero(const char* inName) const
{
    ParamInterface* param = mManager.GetReservedParam(ReservedParamIndex(inName));
    return param && FloatOf(param->GetValue()) > 0.0f;
}

// Uses mMapping without a test: call it after GetMappedTarget has returned true, as ShowOverlays
// does by checking inMapped first.
bool JucedGuiParamController::HasSeveralMappings(uint32_t inDestination) const
{
    ParamMappingMgr::MappableAmountList sources;
    mMapping->GetAllMappablesAndAmountsForMapped(inDestination, sources);
    return sources.size() > 1;
}

void JucedGuiParamController::Retarget(int32_t inParamId, const ParamDescriptor& inDescriptor)
{
    // The learn registrations follow from the descriptor, so they are dropped under the old one
    // and made again at the end under the new one. With an unchanged identifier, this and the new
    // descriptor are all that happens.
    ListenToLearnParams(false);
    if (inParamId != mParamId)
    {
        // A gesture open on the old parameter is closed there and goes on on the new one.
        const bool editing = mEditOpen;
        // Must run before mParamId changes, or the end would be sent for a parameter whose gesture
        // never began.
        EndEdit();
        // When the controller is registered and the new parameter exists, the manager moves the
        // registration across. Otherwise the old one, if any, is left here.
        const bool exists = FindParam(static_cast<uint32_t>(inParamId)) != nullptr;
        if (mOwnRegistered && exists)
            mManager.ChangeRegisteredController(this, static_cast<uint32_t>(mParamId), static_cast<uint32_t>(inParamId));
        else
            ListenToOwnParam(false);
        mParamId = inParamId;
        // Stays true just when the registration was moved. In that case the next call does
        // nothing; in the others it registers on the new parameter if there is one.
        mOwnRegistered = mOwnRegistered && exists;
        ListenToOwnParam(true);
        if (editing)
            BeginEdit();
    }
    // Still needed when the identifier is the same as before only in form; the descriptor and
    // learn parameters are refreshed either way.
    mParamId = inParamId;
    mDescriptor = inDescriptor;
    ListenToLearnParams(true);
}

float JucedGuiParamController::GetValue()
{
    // A parameter that holds data instead of a float reads as 0.
    return FloatOf(Parameter()->GetValue());
}

ParamDataView JucedGuiParamController::GetData()
{
    // The view takes the pointer and size that the value reports; no bytes are copied here.
    ParamDataView view;
    Parameter()->GetValue()->GetData(view.mData, view.mSize);
    return view;
}

std::string JucedGuiParamController::GetDataAsText()
{
    const ParamDataView view = GetData();
    if (!view.mData || view.mSize == 0)
        return {};
    const auto* bytes = static_cast<const char*>(view.mData);
    // Stops at the first zero byte or at the end of the data, so text without a terminator is
    // never read past its size: the five bytes "abc", 0, 0 give "abc".
    return std::string(bytes, std::find(bytes, bytes + view.mSize, '\0'));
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
    // Splits 0 to 1 into equal steps. With 4 items, 0.6 gives 2.4 and so index 2; a value of 1.0
    // gives 4, which the clamp brings back to the last index, 3.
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
    const std::string& unit = mDescriptor.mUnit;
    // The test for at least one item makes the lookup below valid, since GetDiscreteIndex then
    // stays between 0 and the count less one.
    if (GetNbDiscreteValues() > 0)
    {
        const std::string& item = mDescriptor.mItemTexts[static_cast<std::size_t>(GetDiscreteIndex())];
        return unit.empty() ? item : item + " " + unit;
    }
    // The text of a continuous value is made by the widget, so without one there is nothing to
    // show.
    if (!mWidget)
        return {};
    const std::string text = mWidget->GetValueText(mParamId);
    return TimeValueText(text, unit);
}

std::string TimeValueText(const std::string& inValueText, const std::string& inUnit)
{
    // Just the first four characters are compared, which leaves room for a precision suffix. A
    // shorter unit simply does not match.
    const bool seconds = inUnit.compare(0, 4, "s-ms") == 0;
    const bool milliseconds = inUnit.compare(0, 4, "ms-s") == 0;
    if (!seconds && !milliseconds)
        return inUnit.empty() ? inValueText : inValueText + " " + inUnit;

    // Precisions of the long and the short unit, from a suffix such as "s-ms prec-2-0".
    int longPrecision = 3;
    int shortPrecision = 0;
    // Reads one character as a digit, and anything else as 0, so a precision is always from 0 to
    // 9.
    const auto digit = [&](std::size_t inAt) { return std::isdigit(static_cast<unsigned char>(inUnit[inAt])) ? inUnit[inAt] - '0' : 0; };
    // In "s-ms prec-2-0" the word starts at 5, the first digit is at 10, the dash at 11 and the
    // second digit at 12. The size tests keep each index inside the string; "s-ms prec-2" has 11
    // characters and gives 2 and 0.
    if (inUnit.size() >= 11 && inUnit.compare(5, 5, "prec-") == 0)
    {
        longPrecision = digit(10);
        shortPrecision = inUnit.size() >= 13 && inUnit[11] == '-' ? digit(12) : 0;
    }
    // Takes the number at the start of the text, and 0 if there is none.
    const double x = std::strtof(inValueText.c_str(), nullptr);
    // The choice is made on the unrounded value in its own unit. With "s-ms", 0.25 becomes "250
    // ms"; with "ms-s", 1500 becomes "1.500 s", both at the default precisions.
    const bool useLong = seconds ? x >= 1.0 : x >= 1000.0;
    double value = x;
    if (seconds && !useLong)
        value = x * 1000.0;
    else if (milliseconds && useLong)
        value = x * 0.001;
    // Large enough for any float: at most 42 digits before the point after the change to
    // milliseconds, and at most 9 after it.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", useLong ? longPrecision : shortPrecision, value);
    return std::string(buffer) + (useLong ? " s" : " ms");
}

bool JucedGuiParamController::BeginEdit()
{
    // One gesture at a time: a widget that begins again before its end (a lost mouse-up) does not
    // open a second one, and an end without a gesture is ignored, so that the host sees them paired.
    if (mEditOpen)
        return true;
    // Set before the manager is called, so that a nested call during the notifications returns at
    // once.
    mEditOpen = true;
    mManager.BeginEdit(mOrigin, static_cast<uint32_t>(mParamId));
    mManager.NotifyBeginEdit(static_cast<uint32_t>(mParamId), mComponent);
    return true;
}

bool JucedGuiParamController::EndEdit()
{
    if (!mEditOpen)
        return true;
    // Cleared first for the same reason, so that a nested or repeated end is not sent twice.
    // mParamId must still be the one BeginEdit used.
    mEditOpen = false;
    mManager.EndEdit(mOrigin, static_cast<uint32_t>(mParamId));
    mManager.NotifyEndEdit(static_cast<uint32_t>(mParamId), mComponent);
    return true;
}

// Reports the selection in every case; the result tells whether the press is taken for an
// assignment and not just for an ordinary edit.
bool JucedGuiParamController::SelectForAssignment(bool inUnselect, bool inNotify)
{
    // A widget with a macro controller is selected through the macro's parameter instead of its
    // own.
    const IParameterController* macro = mWidget ? mWidget->GetMacroController() : nullptr;
    const int32_t target = macro ? macro->GetParamId() : mParamId;
    mManager.SetLastSelectedParameterId(static_cast<uint32_t>(target), inUnselect, inNotify, mComponent);
    IMidiAssignmentManager* midi = mManager.GetMidiAssignmentManager();
    if (midi && midi->IsMidiLearnActive())
        return true;
    // Not learning: a mappable parameter is still taken while the mapping pages assign.
    return mDescriptor.mMappable &&
           (IsReservedAboveZero(kMapAssignModeName) || IsReservedAboveZero(kMacroAssignIndexName));
}

bool JucedGuiParamController::IsSelectedForAssignment()
{
    IMidiAssignmentManager* midi = mManager.GetMidiAssignmentManager();
    // The selection parameter can keep its last value after learning ends, so learning is tested
    // first.
    if (!midi || !midi->IsMidiLearnActive())
        return false;
    ParamInterface* selected = FindParam(kSelectedForLearnId);
    return selected && SelectedParamOf(selected->GetValue()) == mParamId;
}

void JucedGuiParamController::NotifyMouseDown(bool inRightButton)
{
    IMidiAssignmentManager* midi = mManager.GetMidiAssignmentManager();
    // While learning, and while the mapping pages assign, a press reports the parameter.
    const bool mappingAssign = mMapping && (mMapping->IsMapAssignModeOn() || mMapping->IsMacroAssignOn());
    // While an assignment is under way, either button selects, with inNotify false. Outside one,
    // the right button selects with inNotify true, and the flag is passed on to
    // SetLastSelectedParameterId.
    if ((midi && midi->IsMidiLearnActive()) || mappingAssign)
        SelectForAssignment(false, false);
    else if (inRightButton)
        SelectForAssignment(false, true);
}

void JucedGuiParamController::SetValue(float inValue, bool inNotify)
{
    NLOG("gui", kLogInfo, "Gui change to ", inValue, " - update value for parameter ", GetName(), " id:", mParamId);
    // The value is written before NotifyEdited runs, because the widget then redraws from the
    // model.
    mManager.SetParamFromX(mOrigin, static_cast<uint32_t>(mParamId), ParamValue(inValue));
    if (inNotify)
        NotifyEdited();
}

void JucedGuiParamController::SetValueNotUserEdit(float inValue)
{
    // The program's origin: the other widgets of the parameter hear of it, the host and the engine
    // get the value, and neither the undo history nor the preset's modified mark records it.
    mManager.SetParamFromX(ParamChangeOrigin::kProgram, static_cast<uint32_t>(mParamId), ParamValue(inValue));
}

// The redraw has to be asked for here: the notification of the controller's own write carries
// mOrigin, and ParamChangedNotification returns on it before it reaches the redraw.
void JucedGuiParamController::NotifyEdited()
{
    mManager.NotifyValueEdited(static_cast<uint32_t>(mParamId), mComponent);
    if (mWidget)
        mWidget->UpdateViewFromModel(mParamId);
}

void JucedGuiParamController::SetData(ParamDataView inData, bool inNotify)
{
    // Same path as SetValue, with the bytes wrapped in a value instead of a float.
    ParamValue value;
    value.SetData(inData.mData, static_cast<int32_t>(inData.mSize));
    mManager.SetParamFromX(mOrigin, static_cast<uint32_t>(mParamId), value);
    if (inNotify)
        NotifyEdited();
}

// The changed identifier selects a single branch, and any other parameter changes nothing.
// inTarget has a meaning just when inMapped is true. The caller gets ioEntry from mWidget, so
// mWidget is not null here.
void JucedGuiParamController::ShowOverlays(DeclarativeUI::ParamControllerEntry& ioEntry, uint32_t inParamId,
                                           const ParamValue* inValue, bool inMapped, uint32_t inTarget)
{
    MidiAssignable& midi = ioEntry.mMidi;
    const auto repaint = [&midi] { RepaintHighlightedWidget(midi); };
    const auto self = static_cast<uint32_t>(mParamId);
    if (inParamId == kMidiAssignId)
    {
        // An entry without a label has nowhere to show the learn state, so it is left as it is.
        if (midi.mLabel)
        {
            midi.mLearnShown = FloatOf(inValue) > 0.0f;
            midi.mLabel->setVisible(midi.mLearnShown);
            repaint();
        }
    }
    else if (inParamId == kSelectedForLearnId)
    {
        const int32_t selected = SelectedParamOf(inValue);
        bool forAssignment = selected == mParamId;
        // This replaces the plain comparison above. With inTarget 12, a selection of 12 marks this
        // mappable, while a selection of its own identifier does not. The -1 test comes before the
        // cast, which would turn -1 into 4294967295, and inMapped comes before the uses of
        // mMapping.
        if (IsReservedAboveZero(kMapAssignModeName) || IsReservedAboveZero(kMacroAssignIndexName))
        {
            // While the mapping pages assign, the mappable that drives the selected parameter is the one
            // selected (unless another selectable mappable is being assigned).
            forAssignment = inMapped && selected != -1 && static_cast<uint32_t>(selected) == inTarget &&
                            (!mMapping->CanSelectMappedParam(self) || mMapping->GetSelectedParam() == self);
            // Set for any selection at all, whether or not it concerns this parameter.
            if (midi.mMappable)
            {
                midi.mMappedHighlight = selected != -1;
                repaint();
            }
        }
        if (midi.mLabel || midi.mAssignable)
        {
            midi.mSelectedForAssignment = forAssignment;
            SetMidiCCLearnState(midi, forAssignment);
        }
    }
    else if (inParamId == kAssignmentChangedId && inValue)
    {
        const void* data = nullptr;
        uint32_t size = 0;
        inValue->GetData(data, size);
        // A wrong size is logged but does not stop the update; the branch below needs just the
        // first 12 bytes.
        if (size != kMidiAssignmentRecordSize)
            NLOG("gui", kLogError, "ParamIdMidiAssignmentChanged data value size is wrong for param :",
                 kAssignmentChangedId, ", is ", size, " should be :", kMidiAssignmentRecordSize);
        // Twelve bytes are the three 32-bit integers copied below.
        if (data && size >= 12)
        {
            int32_t record[3];
            std::memcpy(record, data, sizeof(record));
            // A first field of -1 concerns every controller that hears of it, as each one puts its
            // own identifier in its place. Otherwise the record counts for this parameter, for the
            // widget's macro, or for the single destination this mappable drives.
            const int32_t assigned = record[0] == -1 ? mParamId : record[0];
            const IParameterController* macro = mWidget->GetMacroController();
            if (assigned == mParamId || (macro && assigned == macro->GetParamId()) ||
                (inMapped && static_cast<uint32_t>(assigned) == inTarget))
            {
                // The other two fields go to the label unchanged, and the ghost left by earlier
                // origin 6 changes is overwritten with -1.
                SetMidiCCLabelText(midi, record[1], record[2]);
                mWidget->SetGhostValue(mParamId, -1.0f);
            }
        }
    }
    else if (inParamId == ReservedId(kMappingTargetName))
    {
        if (midi.mMappable)
        {
            // A null or non-float value clears the mark.
            midi.mMappingTarget = inValue && inValue->IsFloat() && static_cast<int32_t>(inValue->GetFloat()) == mParamId;
            repaint();
        }
    }
    else if (inParamId == ReservedId(kMapAssignModeName))
    {
        // A mappable whose destination other mappables drive too is not assigned by touch.
        const bool shown = FloatOf(inValue) > 0.0f && !(inMapped && HasSeveralMappings(inTarget));
        // For several mappings on one destination, shown is false even while the mode is on.
        // inMapped is tested first there, which keeps HasSeveralMappings away from a null
        // mMapping.
        if (midi.mAssignable || midi.mMappable)
        {
            midi.mMapAssignShown = shown;
            repaint();
        }
    }
    else if (inParamId == ReservedId(kMacroAssignIndexName))
    {
        if (midi.mMappable)
        {
            // Both flags follow the index, so leaving macro assignment also clears a highlight
            // that the learn selection had set.
            midi.mMacroAssignShown = midi.mMappedHighlight = FloatOf(inValue) > 0.0f;
            repaint();
        }
    }
}

// Each notification passes three stages in this order: the overlays, the macro's effect on the
// other entries, and the widget's own value. The first two come before the echo test, so they also
// run for changes this controller made itself.
void JucedGuiParamController::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue,
                                                       uint32_t inOrigin)
{
    // Stays kNone unless GetMappedTarget finds a destination.
    uint32_t target = ParamMappingMgr::kNone;
    const bool mapped = GetMappedTarget(target);
    DeclarativeUI::ParamControllerEntry* entry = EntryOf(mWidget, mParamId);
    if (inOrigin != 6 && entry)
        ShowOverlays(*entry, inParamId, inValue, mapped, target);
    // A MIDI controller moving the macro parameter moves every notified parameter of the widget.
    const IParameterController* macro = mWidget ? mWidget->GetMacroController() : nullptr;
    // The writes go out under origin 2, so the notifications they cause do not meet this test
    // again and cannot start another round.
    if (inOrigin == 5 && macro && static_cast<uint32_t>(macro->GetParamId()) == inParamId && inValue)
        for (const DeclarativeUI::ParamControllerEntry& notified : mWidget->GetEntries())
            if (notified.mNotify)
                mManager.SetParamFromX(2, static_cast<uint32_t>(notified.mParamId), *inValue);

    if (inOrigin == mOrigin || inParamId != static_cast<uint32_t>(mParamId) || !mWidget)
        return;
    // A ghost value is passed straight to the widget and never leads to a redraw from the model;
    // one that is not a float is ignored.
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
    // The caller owns the new controller, which keeps its own copy of the descriptor but refers to
    // the manager, component, widget and mapping. Those have to outlive it.
    return std::make_unique<JucedGuiParamController>(
        mManager, inParamId, inComponent, inOwner,
        mDescriptors.GetDescriptorFromParamId(static_cast<uint32_t>(inParamId)), mMapping);
}

void JucedParamControllerGenerator::SetControllerParamId(IParameterController* inController, int32_t inParamId)
{
    // A null controller, or one of another class, is left alone.
    if (auto* controller = dynamic_cast<JucedGuiParamController*>(inController))
        controller->Retarget(inParamId, mDescriptors.GetDescriptorFromParamId(static_cast<uint32_t>(inParamId)));
}

DeclarativeUI::IUndoSystem* JucedParamControllerGenerator::GetUndoSystem()
{
    // The undo system comes from the preset manager, so without one there is none.
    return mPresetManager ? mPresetManager->GetUndoSystem() : nullptr;
}

} // namespace Norvane::JuceNorvaneLib
