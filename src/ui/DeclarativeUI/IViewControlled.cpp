/*
 * Binds a widget to one or more parameters. Init asks the generator for a controller per id and
 * stores it in an entry; the single-parameter getters and setters then forward to the controller
 * that GetParameterController picks. Edits meant for several parameters go to the entries whose
 * notify flag is set. Once SwitchParam has set a current index, that entry overrides the id passed
 * to a look-up. The free functions bring the MIDI state of an entry in step with its controller
 * and repaint the widget. InitMidiAssignables has to run after Init, since it reaches only entries
 * that exist.
 */
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/MidiHighlightFollower.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/TooltipManager.h"
#include "MidiConfig/IMidiAssignmentManager.h"
#include "Params/ValueText.h"

#include <algorithm>
#include <cstdio>

namespace Norvane::JuceNorvaneLib {

namespace {

const char* const kLocation = "DeclarativeUI/IViewControlled";

} // namespace

void RepaintHighlightedWidget(const MidiAssignable& inRecord)
{
    if (!inRecord.mParent)
        return;
    // The cast gives null for a parent that does not follow highlights; such a parent gets the
    // plain repaint alone.
    if (auto* widget = dynamic_cast<IMidiHighlightFollower*>(inRecord.mParent))
        widget->MidiHighlightChanged();
    inRecord.mParent->repaint();
}

void MidiAssignable::Init(IMidiAssignmentManager* inManager, juce::Component* inParent,
                          IParameterController* inController)
{
    if (!inParent)
        NTHROW("Cannot have a parent null");
    // Both pointers have to be stored before the refresh, which sizes the label from the parent
    // and asks the manager for the assignment. With a null controller nothing else changes and the
    // flags keep their values.
    mManager = inManager;
    mParent = inParent;
    if (inController)
        UpdateMidiCCLabel(*this, inController);
}

void UpdateMidiCCLabel(MidiAssignable& ioRecord, IParameterController* inController)
{
    // Has to be set before the label text below, because SetMidiCCLabelText returns early for a
    // record that is not assignable.
    ioRecord.mAssignable = ioRecord.mParent && inController && inController->IsMidiAssignable();
    if (ioRecord.mAssignable && !ioRecord.mLabel)
    {
        auto label = std::make_unique<DeclarativeUI::SmartComponent>("MidiCCLabel");
        label->SetFont(label->GetFont().withHeight(10.0f));
        label->setColour(0x1000281, juce::Colour(0xff000000u));
        label->SetTextColour(juce::Colour(0xff000000u));
        // A strip of 15 pixels along the bottom: in a parent 60 high the label starts at y 45.
        label->setBounds(0, ioRecord.mParent->getHeight() - 15, ioRecord.mParent->getWidth(), 15);
        // Lets clicks on the strip reach the widget, which the label would otherwise block.
        label->setInterceptsMouseClicks(false, false);
        // Labels show while MIDI learn is on (the parameter controller switches them).
        label->setVisible(ioRecord.mManager && ioRecord.mManager->IsMidiLearnActive());
        // The parent gets a raw pointer and the record keeps ownership through mLabel. Unlike
        // addAndMakeVisible, this call leaves the visibility chosen above as it is.
        ioRecord.mParent->addChildComponent(label.get());
        ioRecord.mLabel = std::move(label);
    }
    else if (ioRecord.mLabel)
        ioRecord.mLabel->setVisible(false);
    // Starts at -1, which SetMidiCCLabelText takes as unassigned, so without a manager or a
    // controller the label is empty.
    int32_t controller = -1;
    int32_t channel = -1;
    if (ioRecord.mManager && inController)
        ioRecord.mManager->FindAssignedController(inController->GetParamId(), controller, channel, false);
    SetMidiCCLabelText(ioRecord, controller, channel);
    ioRecord.mMappable = inController && inController->IsMappable();
    ioRecord.mAutomatable = inController && inController->IsAutomatable();
    ioRecord.mLearnHighlight = false;
}

void SetMidiCCLearnState(MidiAssignable& ioRecord, bool inHighlighted)
{
    // Either flag is enough, so a parameter that can be mapped but not assigned to MIDI is still
    // highlighted.
    if (!ioRecord.mAssignable && !ioRecord.mMappable)
        return;
    ioRecord.mLearnHighlight = inHighlighted;
    RepaintHighlightedWidget(ioRecord);
}

void SetMidiCCLabelText(MidiAssignable& ioRecord, int32_t inController, int32_t inChannel)
{
    if (!ioRecord.mAssignable)
        return;
    ioRecord.mController = inController;
    ioRecord.mChannel = inChannel;
    if (ioRecord.mLabel)
    {
        // The stored channel counts from 0 and is shown from 1: controller 74 with channel 0 reads
        // "74[1]", and channel 15 would read "74[16]".
        ioRecord.mLabel->SetDisplayedText(
            inController == -1 ? std::string()
                               : std::to_string(inController) + "[" + std::to_string(inChannel + 1) + "]");
        ioRecord.mLabel->repaint();
    }
    // Here the text replaces that of the widget itself and leaves the channel out. A parent that
    // is not a SmartComponent has no such text and only gets the repaint.
    if (ioRecord.mShowOnWidget)
        if (auto* widget = dynamic_cast<DeclarativeUI::SmartComponent*>(ioRecord.mParent))
            widget->SetDisplayedText(inController == -1 ? std::string("---") : "CC" + std::to_string(inController));
    RepaintHighlightedWidget(ioRecord);
}

namespace DeclarativeUI {

IViewControlled::IViewControlled(IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
                                 SmartComponent* inComponent)
    : mGenerator(inGenerator)
    , mComponent(inComponent)
{
    // Runs before the widget learns of this object. If it throws, the destructor does not run, and
    // a link made earlier would leave the widget with a dangling pointer.
    Init(inParamIds);
    if (mComponent)
        mComponent->SetViewController(this);
}

IViewControlled::IViewControlled(IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
                                 SmartComponent* inComponent, MayBeEmpty)
    : mGenerator(inGenerator)
    , mComponent(inComponent)
{
    // An empty list skips Init and with it the check for a null generator, so such a binding can
    // be built without one.
    if (!inParamIds.empty())
        Init(inParamIds);
    if (mComponent)
        mComponent->SetViewController(this);
}

IViewControlled::IViewControlled(IParameterControllerGenerator* inGenerator, int32_t inParamId,
                                 SmartComponent* inComponent)
    : IViewControlled(inGenerator, std::vector<int32_t>{inParamId}, inComponent)
{
}

IViewControlled::~IViewControlled()
{
    // The widget may have been given another view controller since, and that link must stay. The
    // widget is dereferenced here, so it has to outlive this object.
    if (mComponent && mComponent->GetViewController() == this)
        mComponent->SetViewController(nullptr);
}

void IViewControlled::Init(const std::vector<int32_t>& inParamIds)
{
    const std::string componentName = mComponent ? mComponent->getName().toStdString() : std::string();
    if (!mGenerator)
        throw CException("Init failed, ParameterController Generator is null for component " + componentName,
                         kLocation, __LINE__);
    if (inParamIds.empty())
        throw CException("Init failed, no param id defined for component" + componentName, kLocation, __LINE__);
    // The flag starts afresh on each call, so two calls in a row leave two notified entries, and
    // an edit then writes both.
    bool first = true;
    for (int32_t id : inParamIds)
    {
        ParamControllerEntry entry;
        entry.mNotify = first;
        // If this throws, the entries of the earlier ids stay in the list, as each one is pushed
        // before the next is made.
        entry.mController = mGenerator->CreateParameterController(id, mComponent, this);
        entry.mParamId = id;
        mEntries.push_back(std::move(entry));
        first = false;
    }
}

int32_t IViewControlled::GetParamIdFromIdx(int32_t inIndex) const
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mEntries.size())
    {
        // A bad index is logged, not thrown. The -1 returned is also what callers pass to
        // GetParameterController to ask for the default controller.
        NLOG("gui", kLogError, NLOG_LOCATION, "Cannot find index ", inIndex,
             " on the parameter controller list (size:", mEntries.size(), ")");
        return -1;
    }
    return mEntries[static_cast<std::size_t>(inIndex)].mParamId;
}

int32_t IViewControlled::GetParamIdFromIdx(uint32_t inIndex) const
{
    // The index is unsigned, so the upper bound is the only one to check.
    if (inIndex >= mEntries.size())
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "Cannot find index ", inIndex,
             " on the parameter controller list (size:", mEntries.size(), ")");
        return -1;
    }
    return mEntries[inIndex].mParamId;
}

int32_t IViewControlled::GetParamIdxFromId(int32_t inParamId) const
{
    // When an id is bound twice, the index of its first entry is returned.
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        if (mEntries[index].mParamId == inParamId)
            return static_cast<int32_t>(index);
    NLOG("gui", kLogError, NLOG_LOCATION, "Cannot find param id ", static_cast<uint32_t>(inParamId),
         " on the parameter controller list (size:", mEntries.size(), ")");
    return -1;
}

bool IViewControlled::IsParamNotified(int32_t inIndex) const
{
    return inIndex >= 0 && static_cast<std::size_t>(inIndex) < mEntries.size() &&
           mEntries[static_cast<std::size_t>(inIndex)].mNotify;
}

void IViewControlled::SetParamNotified(int32_t inIndex, int inOn)
{
    // A value of zero or below clears the flag. An index out of range changes no flag, but the
    // current entry is still worked out again below.
    if (inIndex >= 0 && static_cast<std::size_t>(inIndex) < mEntries.size())
        mEntries[static_cast<std::size_t>(inIndex)].mNotify = inOn > 0;
    // Before the first SwitchParam there is no current entry to move, so only the flag changes.
    if (mCurrentIndex == -1)
        return;
    // The first notified entry becomes the current one. With entry 2 notified, turning on entry 1
    // as well moves the current index to 1. When no entry is notified, the current index stays
    // where it was.
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        if (mEntries[index].mNotify)
        {
            mCurrentIndex = static_cast<int32_t>(index);
            UpdateViewFromModel(mEntries[index].mParamId);
            return;
        }
}

void IViewControlled::SwitchParam(int32_t inIndex)
{
    // Clears every flag first, so that an edit after the switch writes the chosen entry alone.
    for (ParamControllerEntry& entry : mEntries)
        entry.mNotify = false;
    // On the first switch the current index is still -1, so this call only sets the flag, and the
    // lines below select the entry and refresh the view. From then on the index never goes back to
    // -1, and look-ups keep answering with the current entry.
    SetParamNotified(inIndex, 1);
    mCurrentIndex = inIndex < 0 ? 0 : std::min(inIndex, static_cast<int32_t>(mEntries.size()));
    UpdateViewFromModel(GetParamIdFromIdx(mCurrentIndex));
}

void IViewControlled::SetParamIdForIndex(int32_t inIndex, int32_t inParamId)
{
    if (inIndex < 0 || static_cast<std::size_t>(inIndex) >= mEntries.size())
        return;
    ParamControllerEntry& entry = mEntries[static_cast<std::size_t>(inIndex)];
    entry.mParamId = inParamId;
    // The same controller object is pointed at the new parameter, so raw pointers to it stay
    // valid.
    if (mGenerator)
        mGenerator->SetControllerParamId(entry.mController.get(), inParamId);
    // The new parameter can differ in its flags and its assignment. This comes after the change of
    // the controller's id, because the label code reads the id back from the controller.
    UpdateMidiCCLabel(entry.mMidi, entry.mController.get());
}

void IViewControlled::SetParamIdForIndexAndUpdate(int32_t inIndex, int32_t inParamId)
{
    SetParamIdForIndex(inIndex, inParamId);
    // Runs before the view refresh, so that an override which compares ids with its own mapping
    // already finds the new one.
    UpdateMappingFromParam(inIndex, inParamId);
    UpdateViewFromModel(inParamId);
}

void IViewControlled::OffsetParamIds(const std::function<int32_t(int32_t)>& inOffsetForIndex)
{
    // Works in three passes: the controllers, then the mappings, then the views. No refresh
    // therefore sees a mix of old and new ids. With ids 10 and 11 and an offset of 20 for both,
    // entries and mappings hold 30 and 31 before the first refresh.
    for (std::size_t index = 0; index < mEntries.size(); ++index)
    {
        ParamControllerEntry& entry = mEntries[index];
        entry.mParamId += inOffsetForIndex(static_cast<int32_t>(index));
        if (mGenerator)
            mGenerator->SetControllerParamId(entry.mController.get(), entry.mParamId);
        UpdateMidiCCLabel(entry.mMidi, entry.mController.get());
    }
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        UpdateMappingFromParam(static_cast<int32_t>(index), mEntries[index].mParamId);
    std::vector<uint32_t> ids;
    for (const ParamControllerEntry& entry : mEntries)
        ids.push_back(static_cast<uint32_t>(entry.mParamId));
    // Sorted as unsigned numbers, so -1 comes last: ids 12, -1 and 5 are refreshed in the order 5,
    // 12, -1. The refreshes walk this copy and not mEntries.
    std::sort(ids.begin(), ids.end());
    for (uint32_t id : ids)
        UpdateViewFromModel(static_cast<int32_t>(id));
}

int32_t IViewControlled::CheckDiscrete(int32_t inParamId)
{
    IParameterController* controller = GetParameterController(inParamId);
    // A count of 0 stands for a parameter that is not discrete. Any other count is handed back, so
    // that CheckNbValues can compare it without asking again.
    const int32_t count = controller->GetNbDiscreteValues();
    if (count == 0)
        throw CException("IViewControlled - The parameter " + controller->GetName() + "(attached to " +
                             (mComponent ? mComponent->getName().toStdString() : std::string("None")) +
                             ") should be discrete but isn't, maybe you forgot to assign an item list for this "
                             "parameter.",
                         kLocation, __LINE__);
    return count;
}

void IViewControlled::CheckNbValues(int32_t inParamId, int32_t inExpectedCount)
{
    // A parameter that is not discrete throws in this call, with its own message, before the
    // counts are compared.
    const int32_t count = CheckDiscrete(inParamId);
    if (count != inExpectedCount)
        throw CException("IViewControlled - The parameter " + GetParameterController(inParamId)->GetName() +
                             "(attached to " +
                             (mComponent ? mComponent->getName().toStdString() : std::string("None")) + ") have " +
                             std::to_string(count) + " discrete values but this not match to the component nb values (" +
                             std::to_string(inExpectedCount) + ")",
                         kLocation, __LINE__);
}

void IViewControlled::InitMidiAssignables(IMidiAssignmentManager* inManager, juce::Component* inParent)
{
    // A binding without entries accepts a null parent, as there is no record to hold it.
    if (!inParent && !mEntries.empty())
        mEntries.front().mMidi.Init(inManager, inParent, nullptr); // throws before anything changes
    for (ParamControllerEntry& entry : mEntries)
        entry.mMidi.Init(inManager, inParent, entry.mController.get());
}

bool IViewControlled::RegisterSignal(SmartComponent* /*inComponent*/, const std::string& inName)
{
    if (!mComponent)
        return false;
    if (inName == "ParameterValueChanged")
    {
        // The component gets a raw pointer while the member keeps ownership. The member is null
        // until this name is asked for, so code that emits the signal has to check it first.
        mSignalParameterValueChanged = std::make_unique<Signal<void(double)>>();
        mComponent->RegisterSignal(inName, mSignalParameterValueChanged.get());
        return true;
    }
    if (inName == "ParameterValueChangedWithParamId")
    {
        mSignalParameterValueChangedWithParamId = std::make_unique<Signal<void(int, float)>>();
        mComponent->RegisterSignal(inName, mSignalParameterValueChangedWithParamId.get());
        return true;
    }
    if (inName == "DiscreteParameterValueChanged")
    {
        mSignalDiscreteParameterValueChanged = std::make_unique<Signal<void(int)>>();
        mComponent->RegisterSignal(inName, mSignalDiscreteParameterValueChanged.get());
        return true;
    }
    return false;
}

bool IViewControlled::RegisterSlot(SmartComponent* /*inComponent*/, const std::string& inName)
{
    if (!mComponent)
        return false;
    // The slots below capture this object, so they must not be called after it is destroyed.
    SmartComponent& c = *mComponent;
    if (inName == "SwitchParam")
        c.RegisterSlot(inName, std::function<void(int)>([this](int v) { SwitchParam(v); }));
    else if (inName == "ResetParam")
        c.RegisterSlot(inName, std::function<void(const std::string&)>([this](const std::string&) {
                           // One default, from the controller that a look-up of -1 picks, is
                           // written to every notified entry. ResetAllParams instead gives each
                           // parameter its own default.
                           SetValueOnNotifiedParams(GetParamDefaultValue(-1), true);
                       }));
    else if (inName == "SetParamValue")
        c.RegisterSlot(inName, std::function<void(double)>(
                                   [this](double v) { SetValueOnNotifiedParams(static_cast<float>(v), true); }));
    else if (inName == "Parameter_NotifyAll")
        c.RegisterSlot(inName, std::function<void()>([this] {
                           // Changes the flags alone: unlike SetParamNotified, it moves no current
                           // entry and refreshes no view.
                           for (ParamControllerEntry& entry : mEntries)
                               entry.mNotify = true;
                       }));
    else if (inName == "Parameter_NotifyFirst")
        c.RegisterSlot(inName, std::function<void()>([this] {
                           for (ParamControllerEntry& entry : mEntries)
                               entry.mNotify = false;
                           if (!mEntries.empty())
                               mEntries.front().mNotify = true;
                       }));
    else if (inName == "Parameter_NotifyIdx")
        c.RegisterSlot(inName, std::function<void(int, int)>([this](int i, int on) { SetParamNotified(i, on); }));
    else if (inName == "SetParamIdForIndex")
        c.RegisterSlot(inName, std::function<void(int, int)>(
                                   [this](int i, int id) { SetParamIdForIndexAndUpdate(i, id); }));
    else if (inName == "SelectControllerForAssignment" || inName == "UnselectControllerForAssignment")
    {
        // Worked out now and captured by value, because the slot runs later, when the string
        // behind inName may be gone.
        const bool unselect = inName == "UnselectControllerForAssignment";
        c.RegisterSlot(inName, std::function<void()>([this, unselect] {
                           for (ParamControllerEntry& entry : mEntries)
                               if (entry.mController)
                                   entry.mController->SelectForAssignment(unselect, true);
                       }));
    }
    else
        return false;
    return true;
}

IParameterController* IViewControlled::GetParameterController(int32_t inParamId)
{
    int32_t id = inParamId;
    // After a switch the requested id is ignored: with ids 10 and 11 and current index 1, asking
    // for 10 returns the controller of 11.
    if (mCurrentIndex != -1)
        id = GetParamIdFromIdx(mCurrentIndex);
    // The first entry is the fallback and the first match wins. With ids 10 and 11 and no current
    // entry, 11 gives the second controller, while -1 and 99 both give the first. An unknown id is
    // therefore not reported, and this method cannot tell whether an id is bound.
    ParamControllerEntry* chosen = mEntries.empty() ? nullptr : &mEntries.front();
    for (ParamControllerEntry& entry : mEntries)
        if (entry.mParamId == id)
        {
            chosen = &entry;
            break;
        }
    if (!chosen || !chosen->mController)
        throw CException("An IViewControlled does not have its IParameterController param_id " + std::to_string(id),
                         kLocation, __LINE__);
    return chosen->mController.get();
}

// Like the other single-parameter getters that forward to GetParameterController, this answers for
// the fallback entry when the id is unknown and throws when nothing is bound.
int32_t IViewControlled::GetParamEngineId(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetEngineParamId();
}

std::string IViewControlled::GetParamName(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetName();
}

std::string IViewControlled::GetParamDisplayName(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetDisplayName();
}

std::string IViewControlled::GetParamValueString(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetValueString();
}

std::string IViewControlled::GetParamTextDesc(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetTextDesc();
}

std::string IViewControlled::GetValueText(int32_t inParamId)
{
    // The plain value at the parameter's display precision; widgets that show the value their own
    // way (sliders) give theirs.
    IParameterController* controller = GetParameterController(inParamId);
    // The controller holds a normalized value, so it has to pass through the parameter's mapping
    // before it is formatted.
    const Norvane::MappingTools::Mapping mapping = controller->GetMapping();
    return WrapperLib::ValueToStringWithPrecision(mapping.NormalizedToPlain(controller->GetValue()), mapping.mPrecision);
}

float IViewControlled::GetParamDefaultValue(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetDefaultValue();
}

bool IViewControlled::IsParamDiscrete(int32_t inParamId)
{
    return GetParameterController(inParamId)->IsDiscrete();
}

int32_t IViewControlled::GetParamNbDiscreteValues(int32_t inParamId)
{
    return GetParameterController(inParamId)->GetNbDiscreteValues();
}

std::vector<std::string> IViewControlled::GetNotifiedParamNames()
{
    // Positions in the result are not entry indices: with entries 0 and 2 notified, the name of
    // entry 2 is at position 1. The value and text lists below use the same filter, so the three
    // line up.
    std::vector<std::string> names;
    for (ParamControllerEntry& entry : mEntries)
        if (entry.mNotify && entry.mController)
            names.push_back(entry.mController->GetName());
    return names;
}

std::vector<std::string> IViewControlled::GetNotifiedParamValueStrings()
{
    std::vector<std::string> texts;
    for (ParamControllerEntry& entry : mEntries)
        if (entry.mNotify && entry.mController)
            texts.push_back(entry.mController->GetValueString());
    return texts;
}

std::vector<float> IViewControlled::GetNotifiedParamValues()
{
    std::vector<float> values;
    for (ParamControllerEntry& entry : mEntries)
        if (entry.mNotify && entry.mController)
            values.push_back(entry.mController->GetValue());
    return values;
}

std::string IViewControlled::GetTooltipName(int32_t inParamId)
{
    // A fixed tooltip name, once set, is used for whatever id is passed.
    return mTooltipName.empty() ? GetParamDisplayName(inParamId) : mTooltipName;
}

void IViewControlled::FillTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    outEntries.clear();
    ParamTooltipEntry entry;
    // The id and the name belong to the default controller, while the value follows
    // GetTooltipParamId, which a derived class can override to show another parameter.
    entry.mParamId = GetParameterController(-1)->GetParamId();
    entry.mName = GetTooltipName(-1);
    entry.mValue = GetParamValueString(GetTooltipParamId());
    outEntries.push_back(entry);
}

void IViewControlled::FillDescriptionTooltip(std::vector<ParamTooltipEntry>& outEntries)
{
    outEntries.clear();
    ParamTooltipEntry entry;
    // Stores the id exactly as the hook returns it, so it is -1 unless the hook is overridden;
    // FillTooltip stores the id of the controller it found.
    entry.mParamId = GetTooltipParamId();
    entry.mName = GetTooltipName(-1);
    entry.mValue = GetParamTextDesc(GetTooltipParamId());
    outEntries.push_back(entry);
}

void IViewControlled::SetDataOnNotifiedParams(ParamDataView inData, bool inNotify)
{
    // Loops by index and reads the size again on each pass, so it holds no iterator that a change
    // to mEntries during SetData would invalidate.
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        if (mEntries[index].mNotify && mEntries[index].mController)
            mEntries[index].mController->SetData(inData, inNotify);
}

void IViewControlled::SetValueOnNotifiedParams(float inValue, bool inNotify)
{
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        if (mEntries[index].mNotify && mEntries[index].mController)
            mEntries[index].mController->SetValue(inValue, inNotify);
}

void IViewControlled::SetParamData(int32_t inParamId, ParamDataView inData, bool inNotify)
{
    GetParameterController(inParamId)->SetData(inData, inNotify);
}

void IViewControlled::SetParamValue(int32_t inParamId, float inValue, bool inNotify)
{
    GetParameterController(inParamId)->SetValue(inValue, inNotify);
}

void IViewControlled::SetParamDiscreteIndex(int32_t inParamId, int32_t inIndex, bool inNotify)
{
    // Spreads the indices evenly from 0 to 1: 5 values make 4 steps, so index 2 gives 0.5 and
    // index 4 gives 1. A single value makes no step, and the 0 below avoids a division by zero.
    // The caller has to pass a discrete parameter and an index in range.
    const int32_t steps = GetParameterController(inParamId)->GetNbDiscreteValues() - 1;
    const float value = steps == 0 ? 0.0f : static_cast<float>(inIndex) / static_cast<float>(steps);
    SetParamValue(inParamId, value, inNotify);
}

void IViewControlled::ResetAllParams(bool inNotify)
{
    // Ignores the notify flags and the current entry, so parameters that an edit would not write
    // are reset too.
    for (std::size_t index = 0; index < mEntries.size(); ++index)
        if (IParameterController* controller = mEntries[index].mController.get())
            controller->SetValue(controller->GetDefaultValue(), inNotify);
}

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
