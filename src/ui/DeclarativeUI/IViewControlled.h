#pragma once

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/SignalsSlots.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;
struct ParamTooltipEntry;

namespace DeclarativeUI {
class SmartComponent;
}

// The MIDI-learn state of one bound parameter, with the "MidiCCLabel" that shows its controller
// number along the bottom of the widget while MIDI learn is on.
class MidiAssignable
{
public:
    MidiAssignable() = default;
    MidiAssignable(MidiAssignable&&) = default;
    MidiAssignable& operator=(MidiAssignable&&) = default;
    virtual ~MidiAssignable() = default;

    // Takes the manager and the parent (the widget), then refreshes the label from the controller
    // when there is one. A null parent throws.
    void Init(IMidiAssignmentManager* inManager, juce::Component* inParent, IParameterController* inController);

    bool mShowOnWidget = false;
    bool mAssignable = false;
    bool mMappable = false;
    bool mAutomatable = false;
    bool mLearnShown = false;
    bool mSelectedForAssignment = false;
    IMidiAssignmentManager* mManager = nullptr;
    juce::Component* mParent = nullptr;
    bool mLearnHighlight = false;
    bool mMapAssignShown = false;
    bool mMacroAssignShown = false;
    bool mMappedHighlight = false;
    // The widget's parameter is the mapping pages' current target.
    bool mMappingTarget = false;
    std::unique_ptr<DeclarativeUI::SmartComponent> mLabel;
    int32_t mController = -1;
    int32_t mChannel = -1;
};

// Refreshes the flags from the controller, creates the label when the parameter is assignable
// (hides it otherwise) and sets its text from the assignment.
void UpdateMidiCCLabel(MidiAssignable& ioRecord, IParameterController* inController);
// Stores the learn highlight of an assignable or mappable record and repaints the widget.
void SetMidiCCLearnState(MidiAssignable& ioRecord, bool inHighlighted);
// Stores the controller and channel of an assignable record and shows them: "74[1]", empty when
// unassigned; the widget's own text "CC74" or "---" when the record shows on the widget.
void SetMidiCCLabelText(MidiAssignable& ioRecord, int32_t inController, int32_t inChannel);

namespace DeclarativeUI {

// One bound parameter of a widget.
struct ParamControllerEntry
{
    ParamControllerEntry() = default;
    ParamControllerEntry(ParamControllerEntry&&) = default;
    ParamControllerEntry& operator=(ParamControllerEntry&&) = default;
    // The label goes before the controller.
    ~ParamControllerEntry() { mMidi.mLabel.reset(); }

    bool mNotify = false;
    std::unique_ptr<IParameterController> mController;
    MidiAssignable mMidi;
    int32_t mParamId = -1;
};

// The parameter binding of a widget (or of an action without a component): one controller per
// bound parameter, the notify flags that select which parameters an edit writes, an optional
// current entry, the MIDI-learn state, the parameter signals and slots, and the tooltip hooks.
// Message thread only.
class IViewControlled : public IRegisterSignalSlotListener
{
public:
    IViewControlled(IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
                    SmartComponent* inComponent);
    IViewControlled(IParameterControllerGenerator* inGenerator, int32_t inParamId, SmartComponent* inComponent);
    // A binding that may be empty (a family of no parameters): with no id nothing is bound, and a
    // look-up of a parameter fails as for an unknown id.
    struct MayBeEmpty
    {
    };
    IViewControlled(IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
                    SmartComponent* inComponent, MayBeEmpty);

    // Appends one entry per id (only the first of this call notified). Throws without a generator
    // or with an empty list.
    void Init(const std::vector<int32_t>& inParamIds);
    // Destroys every entry (before a new Init of the whole list).
    void ClearEntries() { mEntries.clear(); }

    int32_t GetParamIdFromIdx(int32_t inIndex) const;
    int32_t GetParamIdFromIdx(uint32_t inIndex) const;
    int32_t GetParamIdxFromId(int32_t inParamId) const;
    bool IsParamNotified(int32_t inIndex) const;

    void SetParamNotified(int32_t inIndex, int inOn);
    void SwitchParam(int32_t inIndex);
    void SetParamIdForIndex(int32_t inIndex, int32_t inParamId);
    void SetParamIdForIndexAndUpdate(int32_t inIndex, int32_t inParamId);
    void OffsetParamIds(const std::function<int32_t(int32_t)>& inOffsetForIndex);
    // The generator's undo system (null without a generator or an undo system).
    IUndoSystem* GetUndoSystem() const { return mGenerator ? mGenerator->GetUndoSystem() : nullptr; }

    int32_t CheckDiscrete(int32_t inParamId);
    void CheckNbValues(int32_t inParamId, int32_t inExpectedCount);

    // MidiAssignable::Init of every entry with this manager and parent.
    void InitMidiAssignables(IMidiAssignmentManager* inManager, juce::Component* inParent);

    // Signals and slots created on demand for the component.
    bool RegisterSignal(SmartComponent* inComponent, const std::string& inName) override;
    bool RegisterSlot(SmartComponent* inComponent, const std::string& inName) override;
    ~IViewControlled() override;

    virtual void UpdateViewFromModel(int32_t inParamId) = 0;
    virtual void SetGhostValue(int32_t /*inParamId*/, float /*inValue*/) {}
    virtual int32_t GetParamEngineId(int32_t inParamId);
    virtual std::string GetParamName(int32_t inParamId);
    virtual std::string GetParamDisplayName(int32_t inParamId);
    virtual std::string GetParamValueString(int32_t inParamId);
    virtual std::string GetParamTextDesc(int32_t inParamId);
    virtual std::string GetValueText(int32_t inParamId);
    virtual float GetParamDefaultValue(int32_t inParamId);
    virtual bool IsParamDiscrete(int32_t inParamId);
    virtual int32_t GetParamNbDiscreteValues(int32_t inParamId);
    virtual std::vector<std::string> GetNotifiedParamNames();
    virtual std::vector<std::string> GetNotifiedParamValueStrings();
    virtual std::vector<float> GetNotifiedParamValues();
    virtual std::string GetTooltipName(int32_t inParamId);
    virtual int32_t GetTooltipParamId() { return -1; }
    virtual void FillTooltip(std::vector<ParamTooltipEntry>& outEntries);
    virtual void FillDescriptionTooltip(std::vector<ParamTooltipEntry>& outEntries);
    virtual void UpdateMappingFromParam(int32_t /*inIndex*/, int32_t /*inParamId*/) {}
    // The controller of a parameter (-1: the default one); a switched widget always answers with
    // its current entry's. Throws when the entry has no controller.
    virtual IParameterController* GetParameterController(int32_t inParamId);
    virtual void SetDataOnNotifiedParams(ParamDataView inData, bool inNotify);
    virtual void SetValueOnNotifiedParams(float inValue, bool inNotify);
    virtual void SetParamData(int32_t inParamId, ParamDataView inData, bool inNotify);
    virtual void SetParamValue(int32_t inParamId, float inValue, bool inNotify);
    virtual void SetParamDiscreteIndex(int32_t inParamId, int32_t inIndex, bool inNotify);
    virtual void ResetAllParams(bool inNotify);

    const std::vector<ParamControllerEntry>& GetEntries() const { return mEntries; }
    std::vector<ParamControllerEntry>& GetEntries() { return mEntries; }
    int32_t GetCurrentIndex() const { return mCurrentIndex; }
    SmartComponent* GetComponent() const { return mComponent; }
    IParameterControllerGenerator* GetGenerator() const { return mGenerator; }
    IParameterController* GetMacroController() const { return mMacroController.get(); }
    void SetMacroController(std::unique_ptr<IParameterController> inController)
    {
        mMacroController = std::move(inController);
    }

    std::string mTooltipName;
    bool mTooltipEnabled = true;
    bool mTooltipPopup = false;

protected:
    std::unique_ptr<Signal<void(double)>> mSignalParameterValueChanged;
    std::unique_ptr<Signal<void(int, float)>> mSignalParameterValueChangedWithParamId;
    std::unique_ptr<Signal<void(int)>> mSignalDiscreteParameterValueChanged;

private:
    int32_t mCurrentIndex = -1;
    std::vector<ParamControllerEntry> mEntries;
    std::unique_ptr<IParameterController> mMacroController;
    IParameterControllerGenerator* mGenerator = nullptr;
    SmartComponent* mComponent = nullptr;
};

} // namespace DeclarativeUI
} // namespace Norvane::JuceNorvaneLib
