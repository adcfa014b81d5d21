#pragma once

#include "MidiConfig/IMidiAssignmentManager.h"
#include "VST3/HardwareDisplay/OutputHWDisplay.h"
#include "MidiConfig/OutputMidiManager.h"
#include "Params/BaseParameter.h"
#include "Params/IParamListener.h"
#include "Params/IParamManager.h"
#include "Params/IParametersModifier.h"
#include "Params/MidiCCHelperTable.h"
#include "Params/ParamMappingMgr.h"
#include "Params/Preferences.h"
#include "Params/VstParam.h"
#include "Preset/IPresetManager.h"
#include "Preset/PresetData.h"
#include "Preset/PresetStateHolder.h"
#include "Preset/UndoSystem.h"
#include "VST3/IBaseController.h"
#include "VST3/StandaloneHostNotifier.h"
#include "actions/IParamAction.h"
#include "actions/IParamActionHost.h"
#include "actions/SamplesManager.h"
#include "juce/CallGate.h"
#include "juce/ModuleMessageThread.h"

#include "pluginterfaces/base/smartpointer.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace juce {
class Component;
}

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
struct UIBuilderContext;
}

namespace Norvane {
class NKSHostNotifier;
}

namespace Norvane::Platform {
class MessageThreadTimer;
}

namespace Steinberg::Vst {
class EditorView;
}

namespace Norvane::JuceNorvaneLib::DeclarativeUI {
class SmartComponent;
}

namespace Norvane::WrapperLib {

class BaseControllerMessageListener;
class JucedUIBuilder;
class JucedViewComp;
class PresetManager;

// The plug-in's VST3 edit controller. It builds the live parameter objects of up to three
// instrument slots from the process-wide descriptor tables, the parameter actions of the
// instrument's actions file, the preset manager and its browser, and routes every parameter change
// made inside the plug-in: to the parameter objects and their listeners on JUCE's message thread,
// to the host as edits and to the audio component as wrapper messages through the connection
// point the host gave with connect.
//
// Threads: the host calls initialize, terminate and the connection point on threads of its
// choice; parameter objects change only on JUCE's message thread (PostParamToMessageThread).
// What reaches the controller on a thread the host does not control (the mailbox's deliveries,
// the audio component's messages) runs inside the controller's call gate: terminate and the
// destructor shut it, waiting for such a call under way, and initialize opens it again.
class BaseController : public IBaseController,
                       public IParamManager,
                       public Norvane::JuceNorvaneLib::IMidiAssignmentManager,
                       public IParamListener,
                       public IParametersModifier,
                       public Norvane::JuceNorvaneLib::PresetStateHolder,
                       public StandaloneHostNotifier,
                       public IStandaloneHostListener,
                       public Norvane::JuceNorvaneLib::IPresetManager::IListener,
                       public IParamActionHost
{
public:
    using XmlNode = IParamAction::XmlNode;
    using UIBuilderContext = Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext;

    // Ends an internal parameter made in its slot's block, which keeps the storage.
    struct InPlaceDelete
    {
        void operator()(InternalParam* inParameter) const { inParameter->~InternalParam(); }
    };

    // One instrument slot: 0 the instrument itself, 1 and 2 those of the multi-instrument layout.
    struct SlotRecord
    {
        uint32_t mInstrumentIndex = 0;
        std::string mInstrumentName;
        std::string mGuiInstrumentName;
        // The storage of the slot's internal parameters, taken at once for all of them. Declared
        // before them: it goes after they do.
        std::unique_ptr<std::byte[]> mInternalParamBlock;
        // Position = index of the parameter within the slot.
        std::vector<std::unique_ptr<InternalParam, InPlaceDelete>> mInternalParameters;
        // Slot 0's are the host parameters, an identifier being its index. A MIDI-CC helper has no
        // entry (null) while the helper table answers for it.
        std::vector<Steinberg::IPtr<VstParam>> mVstParameters;
        MidiCCHelperTable mMidiCCHelpers;
        std::vector<std::unique_ptr<IParamAction>> mParamActions;
        std::unique_ptr<SamplesManager> mSamplesManager;
        Preferences mPreferences;
        // Each preference-backed value (its bytes) as this controller last read it from its
        // preferences or wrote it there. A value still the same at terminate was not changed
        // here: the preferences keep what they hold, which may be another instance's value that a
        // save merged in meanwhile.
        std::map<std::string, std::string> mPreferenceValuesSeen;
    };

    // The factory's creation function: a new controller as IEditController with one reference;
    // null (logged) when construction fails.
    static Steinberg::FUnknown* createInstance(void* inContext);

    BaseController();
    ~BaseController() override;

    BaseController(const BaseController&) = delete;
    BaseController& operator=(const BaseController&) = delete;

    // ---- IPluginBase, IConnectionPoint, IUnitInfo, IMidiMapping ----

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* inContext) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* inOther) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* inOther) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* inMessage) override;
    // Unit 0 for every bus.
    Steinberg::tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDir,
                                               Steinberg::int32 inBusIndex, Steinberg::int32 inChannel,
                                               Steinberg::Vst::UnitID& outUnitId) override;
    // kResultFalse for an index outside the unit list.
    Steinberg::tresult PLUGIN_API getUnitInfo(Steinberg::int32 inUnitIndex, Steinberg::Vst::UnitInfo& outInfo) override;
    // ---- IEditController state ----

    // Writes the preset of the parameters saved in the state, with the current preset's identity
    // and its modified mark. kInvalidArgument for a null stream.
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* outState) override;
    // Reads a state written by getState (or a preset file's bytes) and applies it: when the call
    // returns, every parameter holds its restored value (see setStateFromPresetData). With the
    // state-synchronisation parameter, the audio component is told first and the state-loading
    // mark stays set until the component reports its own state done. A state that cannot be read
    // leaves the controller as it was and answers kResultFalse; the component is still told and
    // answered, so that it never waits for a state that failed.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* inState) override;
    // The controller never reads the component's state: kResultOk. It does take note that the
    // component received a state: when no state of the controller's own follows, the component's
    // report that its state is done is answered (from its second report on), so that a restore
    // without a controller state never leaves the component waiting.
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* inState) override;
    // The SDK's, and then, once per instance, the host learns that the values are the initial
    // preset's rather than the parameters' defaults (restartComponent with kParamValuesChanged).
    Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* inHandler) override;

    // The parameter a MIDI controller (0-129: control changes, aftertouch, pitch bend) on a channel
    // (0-15) moves: a parameter the parameter file links to the controller number, else its MIDI-CC
    // helper parameter. kResultFalse for a channel that "MIDI Channel" does not let in and for a
    // controller or channel outside those ranges.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 inBusIndex, Steinberg::int16 inChannel,
                                                              Steinberg::Vst::CtrlNumber inMidiControllerNumber,
                                                              Steinberg::Vst::ParamID& outId) override;

    // ---- IBaseController ----

    void SetDescriptionFileNames(const std::string& inModuleName) override;
    // Hands the preset to the message thread, where it reaches the parameters and becomes the
    // current preset, and waits until it is applied there (at most the state-apply time-out: after
    // that it is applied later, logged); restores the hardware-controller choice after a host
    // state. Throws when a host state needs the controller-name parameters and the instrument has
    // none.
    Steinberg::tresult setStateFromPresetData(Norvane::JuceNorvaneLib::PresetData& ioPreset, bool inEndOfLoad,
                                              bool inFromHostState) override;
    bool DumpParamNames(uint32_t inSlotId) override;
    bool GetVstParamInfo(uint32_t inParamId, bool& outIsDiscrete, uint32_t& outNbItems, std::string& outName) override;

    // ---- The controller's own virtual operations ----

    // Builds the preset browser controller of a database and hands it to the preset manager.
    virtual void CreatePresetBrowserController(const std::string& inDatabasePath,
                                               const std::vector<std::string>& inInstrumentNames);
    // Called by getState with the preset it writes, where it was read (the message thread, unless
    // that did not answer in time); does nothing here.
    virtual void StateWritten(const Norvane::JuceNorvaneLib::PresetData& /*inPreset*/) {}
    // Releases every unit and program list.
    virtual void ClearUnitsAndProgramLists();
    // Called when the preset manager changed its current preset; does nothing here.
    virtual void PresetChanged() {}
    // The editor's MIDI assignment dialog, shown beside a widget or hidden by the open editor
    // view; nothing happens without one.
    virtual void ShowMidiAssignDialog(uint32_t inParamId, juce::Component* inComponent);
    virtual void HideMidiAssignDialog();
    // Refreshes the open dialog when it shows the parameter (message thread).
    virtual void RefreshMidiAssignDialog(uint32_t inParamId);
    // An element of an actions file that no action kind knows; ignored here.
    virtual void CreateCustomParamAction(uint32_t /*inSlotId*/, XmlNode* /*inNode*/, UIBuilderContext& /*ioContext*/,
                                         const IParamAction::NameResolver& /*inResolver*/)
    {
    }
    // Creates the actions of every child element of a node, in document order.
    virtual void CreateParamActionsFromNode(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext);

    // ---- IParamManager ----

    Norvane::JuceNorvaneLib::IMidiAssignmentManager* GetMidiAssignmentManager() override;
    void SetLastSelectedParameterId(uint32_t inParamId, bool inUnassign, bool inToggleLearn,
                                    juce::Component* inComponent) override;
    int32_t MIDICCAssignmentParamChanged() override;
    void BeginEdit(uint32_t inOrigin, uint32_t inParamId) override;
    void EndEdit(uint32_t inOrigin, uint32_t inParamId) override;
    bool SetParamFromX(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue) override;
    void SetParamName(uint32_t inParamId, const std::string& inName) override;
    void SetParamFloat(uint32_t inParamId, float inValue) override;
    void SetParamMapping(uint32_t inParamId, const Norvane::MappingTools::Mapping& inMapping) override;
    void SetParamUnit(uint32_t inParamId, const std::string& inUnit) override;
    uint32_t RegisterParamListener(uint32_t inParamId, IParamListener* inListener) override;
    void UnregisterParamListener(uint32_t inParamId, IParamListener* inListener) override;
    void ChangeRegisteredController(IParamListener* inListener, uint32_t inOldParamId, uint32_t inNewParamId) override;
    ParamInterface* GetParamInterface(uint32_t inParamId) override;
    // Neither throws nor logs: the editor asks for parameters a slot may not have.
    ParamInterface* FindParamInterface(uint32_t inParamId) override;
    ParamInterface* GetReservedParam(uint32_t inNameIndex) override;
    ParamInterface* GetReservedControlParam(uint32_t inNameIndex, uint32_t inSlotId) override;
    ParamInterface* GetReservedStateParam(uint32_t inNameIndex, uint32_t inSlotId) override;

    // ---- IMidiAssignmentManager ----

    bool IsAftertouchController(int32_t inMidiCC) override { return inMidiCC == 128; }
    bool IsPitchBendController(int32_t inMidiCC) override { return inMidiCC == 129; }
    bool MatchesConfigLayout(int32_t inNbChannels, int32_t inNbControllersPerChannel) override
    {
        return inNbChannels == 16 && inNbControllersPerChannel == 130;
    }
    // Whether "MIDI Assign" is above 0.
    bool IsMidiLearnActive() override;
    uint32_t GetMidiLearnParamId() override { return kInternalParamBit | InternalParamIds::kMidiAssign; }
    uint32_t GetMidiAssignmentChangedParamId() override
    {
        return kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
    }
    // The name of a parameter object; empty when there is none.
    std::string GetParamName(uint32_t inParamId) override;

    // ---- MIDI controller assignment (BaseControllerMidi.cpp) ----

    // A host value. A MIDI-CC helper parameter's change becomes a change of the parameter assigned
    // to its controller (bank select on controller 0, nothing on controller 32, MIDI learn first);
    // any other parameter is the host's automation. A value outside [0, 1] is not applied:
    // kResultOk for -1 and not-a-number, kResultFalse otherwise; kResultFalse while the engine
    // preloads.
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID inId,
                                                     Steinberg::Vst::ParamValue inValue) override;
    // The host parameter's value read as a float; 0 for an internal identifier or a missing one.
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID inId) override;

    // ---- Host parameters (BaseControllerParameters.cpp) ----

    // Slot 0's host parameters, in the order of their identifiers (an identifier is its index);
    // an unknown index or identifier is answered with kResultFalse, or for the conversions with
    // the value given.
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 inIndex,
                                                   Steinberg::Vst::ParameterInfo& outInfo) override;
    Steinberg::tresult getParameterInfoByTag(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParameterInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue,
                                                        Steinberg::Vst::String128 outString) override;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID inId, Steinberg::Vst::TChar* inString,
                                                        Steinberg::Vst::ParamValue& outValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID inId,
                                                                 Steinberg::Vst::ParamValue inValue) override;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID inId,
                                                                 Steinberg::Vst::ParamValue inPlain) override;

    // Assignment edits of the user family (or, with inIsController, of the hardware controller's):
    // the first edit of the user family selects "Currently Used", and every edit is announced
    // through "ParamIdMidiAssignmentChanged" (which also tells the audio component) and to the host.
    bool SetMIDICCAssigned(int32_t inParamId, int32_t inMidiCC, int32_t inChannel, bool inIsController) override;
    void SetIsRelative(bool inRelative, int32_t inMidiCC, int32_t inChannel, bool inIsController) override;
    void SetRange(float inMinimum, float inMaximum, int32_t inMidiCC, int32_t inChannel, bool inIsController) override;
    // The parameter assigned to a controller in the family's current config; -1 when none.
    virtual int32_t GetParamIdAssignedToCC(int32_t inMidiCC, int32_t inChannel, bool inIsController);
    // Whether MIDI learn may take a controller; every controller here.
    virtual bool AcceptsMidiCCForLearn(int32_t /*inMidiCC*/, int32_t /*inChannel*/) { return true; }
    // With MIDI learn on and a parameter selected for it, assigns the controller to that parameter
    // in the user family (the controller's previous parameter and the parameter's previous
    // controller are released first).
    virtual void LearnMidiCC(int32_t inMidiCC, int32_t inChannel);
    // Posts the assignment record of an entry of the family's current config (no parameter when
    // the entry is not assigned or the controller is -1).
    void NotifyMidiAssignmentChanged(int32_t inMidiCC, int32_t inChannel, bool inIsController);

    // ---- Hardware controller input (BaseControllerHardware.cpp) ----

    // Whether the configured hardware controller is one of the maker's keyboards with built-in configs.
    bool IsPadrailProController();
    // Swaps the browse and validate controls between the preset list and the filter list to follow
    // what the browser browses; answers the identifier as it came in. Throws std::runtime_error
    // without a preset browser controller.
    uint32_t RedirectBrowseControl(uint32_t& ioParamId);
    // The step (-1, 0, +1) of a relative control's value.
    int32_t DecodeRelativeControl(uint32_t inParamId, float inValue);
    // A momentary button turned into a toggle where the controller and host need it.
    float ToggleMomentaryControl(uint32_t inParamId, float inValue);
    // Empties the two process-wide tables of the relative and momentary controls (for tests).
    static void ResetHardwareInputTables();
    // Steps the transpose octave of part 1 or 2 by inDelta items and shows it on the display.
    void ShiftPartOctave(int32_t inPart, int32_t inDelta);
    // A note (0-127) played on the computer keyboard or the editor's keyboard.
    void SetKeyboardNote(uint8_t inNote, bool inOn);

    // ---- Computer keyboard ----
    // Whether the host is the maker's standalone application (the computer keyboard plays only there).
    bool IsHostStandalone() const { return IsStandaloneHost(hostContext); }

    struct SplitLearnState
    {
        bool mActive = false;
        uint8_t mNote = 0;
        float mVelocity = 0.0f;
    };
    const SplitLearnState& GetSplitLearnState() const { return mSplitLearnState; }

    // ---- IParametersModifier ----

    // The value of any parameter object as a float; -1 when there is none.
    float GetVstParameterValue(uint32_t inParamId) override;
    // Posts a full change (see SetParamFromX); false when the parameter has no descriptor or object.
    bool SetVstValue(uint32_t inParamId, float inValue, uint32_t inOrigin) override;
    // The bytes of the parameter object's value (valid until the value changes); 0 and null when
    // there is none.
    void GetInternalValue(uint32_t inParamId, uint32_t& outSize, const void*& outData) override;
    // Posts a full change. A value larger than the declared size of a parameter that is not of
    // variable size is refused; a float parameter takes the first 4 bytes (0 for null data, and
    // fewer than 4 bytes are refused).
    bool SetInternalValue(uint32_t inParamId, uint32_t inSize, const void* inData, uint32_t inOrigin) override;

    // ---- IParamActionHost: what the parameter actions use ----

    IParamManager& GetParamManager() override { return *this; }
    IParametersModifier& GetParametersModifier() override { return *this; }
    Norvane::JuceNorvaneLib::IPresetManager* GetActionsPresetManager() override;

    // ---- Listeners ----

    // The controller's handling of its reserved parameters.
    void ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin) override;
    void OnStandaloneHostMessage(int32_t inKind, const std::string& inText) override;
    // Stores the standalone host's listener and tells it the MIDI device of the current hardware
    // controller (notification kind 1).
    void SetStandaloneHostListener(IStandaloneHostListener* inListener) override;
    void OnPresetListChanged() override {}
    void OnPresetChanged() override
    {
        ShowPresetName();
        PresetChanged();
    }

    // ---- Parameter objects and actions ----

    // Rebuilds the parameter objects of a slot (0-2) from its descriptors; the instrument index
    // maps slots 1 and 2 (0: no instrument).
    void CreateAndAddAllParameters(uint32_t inSlotId, int64_t inInstrumentIndex);
    // The live parameter object of any slot; null (logged) when there is none.
    BaseParameter* GetParameter(uint32_t inParamId) override;
    // The host parameter object; null for an internal identifier (logged) or a missing parameter.
    VstParam* GetVstParam(uint32_t inParamId);
    // Every parameter object of the slot tells its listeners once (origin 2); answers the number
    // of internal descriptors of the slot.
    uint32_t RefreshSlotParams(uint32_t inSlotId);
    // Reads the slot's actions file and appends its actions; exceptions are logged and thrown on.
    void CreateAndAddAllParamActions(uint32_t inSlotId, const std::string& inInstrumentName);
    // The unit "Root" and the program list "ProgramList" of 128 programs.
    void CreateUnitsAndProgramList();

    // ---- Instruments ----

    // Throws CException when an item of the two slot-choice parameters does not name the instrument
    // of its processor value as the instrument table does.
    void CheckSlotChoiceInstruments();
    // The samples set-up of an instrument: from a slot that holds it, else from its actions file.
    // Never throws; false (outConfiguration untouched) when there is none.
    bool GetSamplesConfigForInstrument(uint32_t inInstrumentIndex, SamplesManagerConfiguration& outConfiguration);

    // ---- The message-thread mailbox and the audio component ----

    // Applies the change on JUCE's message thread: at once when called there, else later through
    // JUCE's queue, in posting order. The value is copied. Dropped before initialize.
    void PostParamToMessageThread(int32_t inKind, uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue);
    // Kind 2 with its own preset (origin 1 for the host's state, otherwise 4; value 1.0: it also
    // becomes the current preset), applied before the call returns: at once on the message thread,
    // otherwise posted and waited for at most the state-apply time-out. False when the time ran out
    // (the apply comes later, logged, and then tells the host of a host state's values itself) or
    // there is no mailbox.
    bool ApplyPresetOnMessageThread(std::shared_ptr<const Norvane::JuceNorvaneLib::PresetData> inPreset,
                                    bool inFromHostState);
    // Sends a value to the audio component through the connected peer; false (logged) when the
    // parameter is not sent to the processor, the size does not fit, or the peer refuses it.
    bool SendInternalParamToProcessor(const void* inData, uint32_t inSize, uint32_t inParamId);
    // Hands the audio component the name of the hardware controller this controller has chosen
    // ("MidiControllerName"), when it has one.
    void SendControllerNameToProcessor();
    // A value reported by the audio component (any thread): checked, then posted to the message
    // thread. False for null data and for an identifier whose slot cannot be worked out.
    bool ApplyParameterFromProcessor(const void* inData, uint32_t inSize, uint32_t inParamId);

    // ---- Preferences and the preset database ----

    void InitPresetDatabase();
    // How long an instance stays before its preset browser is made (its database opened) unasked:
    // past a host's scan of the plug-in, which makes an instance only to look at it. Whatever needs
    // the browser sooner makes it at once. Taken by the next initialize.
    static constexpr int kPresetBrowserDelayMs = 1000;
    void SetPresetBrowserDelay(int inDelayMs) { mPresetBrowserDelayMs = inDelayMs; }
    // Shows the current preset as the browser's current row; while the browser is not made yet,
    // it does so once it is.
    void SelectCurrentPresetInBrowser();
    // Posts the values stored in the slot's preferences (origin 2); true.
    bool LoadPreferenceParams(uint32_t inSlotId);
    // Stores the slot's preference-backed values (identifier -1: all of them) and saves the file.
    bool SavePreferenceParams(uint32_t inSlotId, int64_t inParamId);

    // ---- Values reported by the audio component ----

    // Tells the user that the engine does not support the host's sample rate; needs the editor's
    // message popup (nothing without an editor).
    void ShowSampleRateWarning();
    // The slot plays in mono: the parameters hidden in mono become read-only for the host and
    // "Variations" goes to 1. Message thread.
    void ApplyMonoMode(uint32_t inSlotId);

    // ---- Slots of the multi-instrument layout ----

    // Puts an instrument into slot 1 or 2: a new instrument first unloads the previous one (its
    // preferences saved, its GUI, actions and samples manager gone) and reads its parameter file;
    // then the slot's parameter objects, actions, MIDI preferences and preferences folder are made
    // again and "SlotChoice" shows the instrument. 0 when done (also when the file does not parse),
    // -1 for slot 0, slot - 1 for a slot above 2.
    virtual int LoadSlotParameters(uint32_t inSlotId, uint32_t inInstrumentIndex);
    // Called by the preset manager after a preset was loaded into the slot: slot 0 resets the MIDI
    // take-over, slots 1 and 2 read their preferences; the current slot follows the part that holds
    // an instrument.
    virtual void OnSlotPresetLoaded(uint32_t inSlotId);
    // Shows the editor of slot 1 or 2; nothing without an editor.
    virtual void ShowSlotEditor(uint32_t inSlotId);
    // The slot's preferences file goes to "tmp" in the instrument's user folder, made when missing.
    void SetSlotPreferencesFolder(uint32_t inSlotId, const std::string& inInstrumentName);

    // ---- Undo ----

    // Records a change before it reaches the parameter object (message thread).
    void RecordParamChange(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue);
    // The same; outDescriptor becomes the parameter's descriptor when the change got far enough to
    // look it up (a parameter object with a value), and stays as it is otherwise.
    void RecordParamChange(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue,
                           const ParamDescriptor*& outDescriptor);
    bool IsParamChangeUndoable(uint32_t inOrigin, uint32_t inParamId, bool inInGesture);
    bool IsParamChangeUndoable(uint32_t inOrigin, uint32_t inParamId, const ParamDescriptor& inDescriptor,
                               bool inInGesture);
    // Puts inValue into the after-snapshot under the parameter's name; ioOldValue becomes what the
    // snapshot held for that name before (its float, else its data), and stays as it is when it
    // held nothing.
    void ExchangeSnapshotValue(const std::string& inName, const ParamValue& inValue, ParamValue& ioOldValue);
    // Leaves the after-snapshot as ExchangeSnapshotValue does, for a change that needs no old value.
    void StoreSnapshotValue(const std::string& inName, const ParamValue& inValue);
    // Bracket a preset-wide change (a load): the parameter changes in between are not recorded,
    // and the whole change becomes one preset step of the history.
    void BeginPresetUndoableChange(int32_t inPart);
    void EndPresetUndoableChange();
    // Drops a begun preset change without recording it.
    void CancelPresetUndoableChange();
    // Opens and closes named transactions for parameters of some instruments of the family.
    void ApplyUndoTransactionRules(uint32_t inOrigin, uint32_t inParamId, const ParamValue& inValue);
    // Called after a parameter change was recorded; does nothing here.
    virtual void OnParamChangeRecorded(uint32_t /*inOrigin*/, uint32_t /*inParamId*/, const ParamValue& /*inValue*/) {}
    Norvane::JuceNorvaneLib::UndoSystem& GetUndoSystem() { return *mUndoSystem; }
    bool IsPresetChangeBegun() const { return mPresetChangeBegun; }

    // ---- Accessors ----

    const std::string& GetParamXMLPath() const { return mParamXML; }
    const std::string& GetActionsXMLPath() const { return mActionsXML; }
    const std::string& GetControllersXMLPath() const { return mControllersXML; }
    const std::string& GetGUIXMLPath() const { return mGUIXML; }
    const std::string& GetHostApplicationName() const { return mHostName; }
    bool IsInitialized() const { return mIsInitialized.load(); }
    bool IsStateLoading() const { return mStateLoading.load(); }
    // 0 idle, 1 while setState tells the audio component, 2 once the state is applied, 5 once the
    // audio component reported its own state done.
    int32_t GetStateLoadingStatus() const { return mStateLoadingStatus.load(); }
    // How long a state or preset given on another thread than the message thread waits for the
    // message thread to apply it; a host that keeps the message thread waiting for the caller gets
    // the apply later.
    static constexpr std::chrono::milliseconds kDefaultStateApplyTimeout{2000};
    void SetStateApplyTimeout(std::chrono::milliseconds inTimeout) { mStateApplyTimeout = inTimeout; }
    bool IsHostStateRestored() const { return mStateReceived; }
    PresetManager* GetPresetManager() const { return mPresetManager.get(); }
    ParamMappingMgr& GetParamMappingMgr() { return mParamMappingMgr; }
    Norvane::JuceNorvaneLib::OutputMidiManager& GetOutputMidiManager() { return mOutputMidiManager; }
    OutputHWDisplay& GetHardwareDisplay() { return mHardwareDisplay; }
    const SlotRecord& GetSlot(uint32_t inSlotId) const { return mSlots.at(inSlotId); }
    SlotRecord& GetSlot(uint32_t inSlotId) { return mSlots.at(inSlotId); }
    // The connected audio component, with a reference of the caller's; null when not connected.
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> GetPeer() const;
    // Whether the calls from other threads are let in (between initialize and terminate).
    bool IsCallGateOpen() const { return mCallGate->IsOpen(); }

    // ---- VST2 adapter and NKS hosts (BaseControllerNKS.cpp) ----

    // A one-shot timer of the message thread: at its first tick it stops and every slot-0
    // parameter tells its listeners once more (origin 2), so that the key colours and values
    // reach an NKS host after the editor opened. Destroying it stops it.
    class NKSColorUpdaterTimer
    {
    public:
        explicit NKSColorUpdaterTimer(BaseController& inController);
        ~NKSColorUpdaterTimer();
        void Start(int inIntervalMs);
        bool IsRunning() const;

    private:
        BaseController& mController;
        std::unique_ptr<Norvane::Platform::MessageThreadTimer> mTimer;
    };
    static constexpr int kNKSColorUpdateIntervalMs = 500;

    // Set once by the VST2 adapter (not owned; it outlives the controller); null in VST3 hosts.
    void SetNKSHostNotifier(Norvane::NKSHostNotifier* inNotifier) { mNKSHostNotifier = inNotifier; }
    // What the VST2 adapter does with its notifier once the edit controller exists: a
    // BaseController takes it (true); any other controller is left alone.
    static bool AttachNKSHostNotifier(Steinberg::Vst::IEditController* inController, Norvane::NKSHostNotifier* inNotifier);
    Norvane::NKSHostNotifier* GetNKSHostNotifier() const { return mNKSHostNotifier; }
    // Whether the VST2 host takes the NKS vendor callbacks.
    bool IsNKSHost() const;
    // What createView does for NKS hosts: in one, a new colour timer replaces any previous one and
    // starts; in any other host nothing.
    void StartNKSColorUpdater();
    bool IsNKSColorUpdaterRunning() const;
    // The about box of the editor's builder when the editor is open and inOnlyCheck is false;
    // always kResultOk.
    Steinberg::tresult PLUGIN_API openAboutBox(Steinberg::TBool inOnlyCheck) override;

    // ---- Editor view: what the view calls ----
    // The editor's window shows (true) or is hidden, iconic or closed (false).
    virtual void SetEditorOpen(bool inOpen);

    // ---- The editor (BaseControllerEditor.cpp) ----

    // A new editor view over the persistent view component (the GUI is built at the first call);
    // null when no view could be made. Never throws: whatever fails is logged.
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString inName) override;
    void editorAttached(Steinberg::Vst::EditorView* inView) override;
    void editorRemoved(Steinberg::Vst::EditorView* inView) override;
    // Forgets the open view and detaches the view component from it.
    void editorDestroyed(Steinberg::Vst::EditorView* inView) override;
    // Builds the editor from the GUI file into a new view component with a new slot-0 builder;
    // whether the build succeeded. inStrict also checks file-name case and records the used
    // components.
    virtual bool LoadGUI(bool inStrict);
    // Replaces the view component (and the builders built into it) by a new, empty one.
    virtual void CreateViewComp();
    // Replaces a slot's builder by a new one over inParent.
    virtual void CreateUIBuilder(uint32_t inSlotId, Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent* inParent);
    // The slot's builder; std::runtime_error when it has none.
    virtual JucedUIBuilder& GetUIBuilder(uint32_t inSlotId);
    // Builds the GUI of an instrument into the editor's "Slot n View" (slot 1 or 2).
    virtual bool LoadSlotGUI(uint32_t inSlotId, const std::string& inInstrumentName, bool inStrict);
    virtual void UnloadSlotGUI(uint32_t inSlotId);
    JucedUIBuilder* FindUIBuilder(uint32_t inSlotId) const;
    JucedViewComp* GetViewComp() const;
    Steinberg::Vst::EditorView* GetPlugView() const { return mPlugView; }
    // Whether a slot editor's GUI is still to be built (ShowSlotEditor's continuation waits).
    bool IsSlotEditorPending() const;
    // The current preset's name (with its modified mark) in the editor's "Preset Name" component.
    void ShowPresetName();
    // The editor's missing-samples popup listens to every slot's samples manager and is told the
    // status of each sample at once; nothing without the popup.
    void ConnectSampleMissingPopup();
    // The popup forgets a slot's samples manager (and its rows) before the manager goes.
    void DisconnectSampleMissingPopup(SlotRecord& ioSlot);
    // The popup listens to a slot's new samples manager, which reports its samples as it resolves them.
    void JoinSampleMissingPopup(SlotRecord& ioSlot);

protected:
    // Hands a recorded change to the undo history.
    virtual void AddUndoableChange(std::unique_ptr<Norvane::JuceNorvaneLib::UndoableChange> inChange);
    // Whether the parameter is a mapping-page control whose destination can be selected.
    virtual bool CanSelectMappedParam(uint32_t inParamId) { return mParamMappingMgr.CanSelectMappedParam(inParamId); }
    // The single destination of such a control on the current page; false when there is none.
    virtual bool GetMappedParamId(uint32_t inParamId, uint32_t& outDestinationId)
    {
        return mParamMappingMgr.GetMappedParamId(inParamId, outDestinationId);
    }

private:
    friend class BaseControllerMessageListener;

    // Runs the work on JUCE's message thread: at once when called there, else posted in order
    // with the values posted before and after it (inLater: posted even there, so that it runs
    // after the current work). Dropped before initialize and after terminate.
    void RunOnMessageThread(std::function<void()> inTask, bool inLater = false);
    // The editor reported a parameter while the mapping pages assign: a mappable becomes the
    // selection, a host parameter the selection's destination.
    void SelectOnMappingPages(uint32_t inParamId);
    // The file path of the playlist's current entry; empty without a browser controller or entry.
    std::string GetCurrentPlaylistEntryPath() const;
    // The current preset with the live values of slot 0 and the current preset's identities.
    Norvane::JuceNorvaneLib::PresetData TakePresetSnapshot() const;
    // Every sample of every slot is resolved again and handed to the audio component, on the
    // message thread (at once when called there).
    void ResolveSamplesOnMessageThread();
    // What a "Mono" report starts on the message thread.
    void ApplyMonoReport(uint32_t inSlotId);

    // ---- MIDI controller assignment and hardware input ----
    // The item selected by a discrete parameter of slot 0 (0 when there is none).
    int32_t GetSelectedMidiItem(uint32_t inParamId);
    // The assignment that applies to a controller (the hardware controller's first).
    struct MidiAssignment
    {
        int32_t mParamId = -1;
        float mMinimum = 0.0f;
        float mMaximum = 1.0f;
        bool mRelative = false;
        int32_t mTakeover = 0;
    };
    MidiAssignment LookUpAssignment(int32_t inMidiCC, int32_t inChannel) const;
    // The helper path of setParamNormalized.
    Steinberg::tresult SetMidiCCHelperValue(uint32_t inFirstHelper, uint32_t inHelperId, double inValue);
    // What a helper's value does (bank select, learn, the assigned parameter's move), on the message
    // thread.
    Steinberg::tresult ApplyMidiCCHelperValue(uint32_t inFirstHelper, uint32_t inHelperId, double inValue);
    // The first entry of a config (controllers outer, channels inner) naming the parameter, the
    // assigned flag not consulted; false and (-1, -1) when none.
    static bool FindFirstEntryOfParam(const Norvane::JuceNorvaneLib::MidiAssignmentConfig& inConfig, int32_t inParamId,
                                      int32_t& outMidiCC, int32_t& outChannel);
    void LearnSplitPoint(uint8_t inNote, float inVelocity);
    // The reserved control parameters that drive the preset browser; false when inParamId is none
    // of them.
    bool HandleBrowserControl(uint32_t inParamId, float inValue, uint32_t inOrigin);
    // The preset browser controller for hardware browsing: null without one, or when inIdle and a
    // popup of its toolbar is open.
    Norvane::JuceNorvaneLib::PresetBrowserController* GetHardwareBrowser(bool inIdle);
    // The editor options among the reserved parameters; false when inParamId is none of them.
    bool HandleEditorOption(uint32_t inParamId, float inValue);
    // The NKS keyboard's key colours that follow a changed parameter.
    void UpdateKeyColours(uint32_t inParamId, float inValue);
    // A parameter object's value as a float (4-byte data read as a float); -1 without one.
    float ReadFloatValue(uint32_t inParamId);
    void ShowHardwareText(const std::string& inLabel, const std::string& inValue);
    // A parameter moved by an assigned control change: shown on the hardware display when the
    // current controller shows values.
    void ShowMovedParameterOnHardware(uint32_t inParamId, float inValue);
    SplitLearnState mSplitLearnState;

    // The host name of the maker's wrapper for another plug-in format.
    static constexpr const char* kAaxWrapperHostName = "Norvane AAX Wrapper";

    // The parameter object of an identifier, or null, without any log.
    BaseParameter* FindParameter(uint32_t inParamId);
    // The host parameter of an identifier the host uses (slot 0's), or null, without any log; a
    // MIDI-CC helper's only when it was given an object.
    VstParam* FindHostParameter(Steinberg::Vst::ParamID inId) const;
    // The helper table of the slot when it answers for the identifier (a MIDI-CC helper without an
    // object), else null; outIndex is the index in the slot.
    MidiCCHelperTable* FindTableHelper(uint32_t inParamId, uint32_t& outIndex) const;
    // The same for an identifier the host uses.
    MidiCCHelperTable* FindHostTableHelper(Steinberg::Vst::ParamID inId) const;
    // What converts a host parameter's values and texts: its object, or for a helper without one
    // the helper table's prototype; null for an unknown identifier.
    const VstParam* FindHostConverter(Steinberg::Vst::ParamID inId) const;
    // A MIDI-CC helper's value as setNormalized stores it.
    void SetHelperNormalized(Steinberg::Vst::ParamID inId, double inValue);
    // The name-to-identifier function of a slot for the action creators.
    IParamAction::NameResolver MakeNameResolver(uint32_t inSlotId);
    // One element of an actions file.
    void CreateParamActionFromNode(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext);
    void CreateParamActionFromNodeNamed(uint32_t inSlotId, XmlNode* inNode, UIBuilderContext& ioContext);
    // Includes another actions file; inOpenFiles holds the files being read, against include cycles.
    void ReadActionsFile(uint32_t inSlotId, const std::string& inPath, UIBuilderContext& ioContext);
    // The initialize steps after the host context is stored.
    Steinberg::tresult InitializeSteps();
    // Runs them on the message thread while the caller waits.
    Steinberg::tresult RunInitializeSteps();
    // Adds or removes the controller as listener of slot 0's reserved parameters.
    void ListenToReservedParams(bool inListen);
    // Kind 0 of the mailbox: the parameter object stores the value and tells its listeners.
    void ApplyPostedValue(uint32_t inParamId, const ParamValue& inValue, uint32_t inOrigin);
    // Kind 2 of the mailbox: the preloaded preset (replaced first by inPreset when given) is
    // applied. A preset of the host's own state (origin kHostState) reaches the parameters without
    // an edit going back to the host; when its restoring thread stopped waiting (inAnnouncer at 2)
    // the host is told here to read the values again.
    void ApplyPreloadedPreset(const ParamValue& inValue, const Norvane::JuceNorvaneLib::PresetData* inPreset,
                              uint32_t inOrigin, std::atomic<int>* inAnnouncer);
    // The host reads every value again (restartComponent with kParamValuesChanged), once the
    // instance is initialised and has a handler.
    void AnnounceRestoredValues();
    // Marks the preset modified when the host's state says it was.
    void ApplyStateModifiedMark(const Norvane::JuceNorvaneLib::PresetData& inState);
    // Tells the host, once, that the values are those of the initial preset; when the instance is
    // initialised and the host has given its handler.
    void AnnounceInitialValues();
    // The controller's own state is in place (or failed): from now on the component's report
    // that its state is done is answered; one that came already is answered at once.
    void WaitForProcessorState(uint32_t inSynchronisationId);
    // Answers the component's report exactly once per state: status 2 becomes 5, the mark is
    // cleared and 0.2 goes back.
    void CompleteStateHandshake(uint32_t inSynchronisationId);
    // The host parameters of slot 0 that a mappable control drives (its gestures extend to them).
    std::vector<uint32_t> MappedHostDestinations(uint32_t inParamId);
    // The destinations each open gesture of a mappable control was extended to, newest last: its
    // end ends them. Message thread.
    std::map<uint32_t, std::vector<std::vector<uint32_t>>> mGestureDestinations;
    // Changes of slot 0 copied into the slots that follow it.
    void UpdateSlotTransferParams(uint32_t inParamId);
    // The normalised value of the item whose text is inText (item i of n: i / (n - 1), 0 for a
    // single item); false when the parameter or the item is not there.
    bool FindItemValue(uint32_t inParamId, const std::string& inText, float& outValue);
    // The part of the multi-instrument host whose parameters follow slot 0.
    bool IsProductTonebay() const;
    // Whether the value has the descriptor's type and fits its declared size.
    static bool FitsDescriptor(const ParamDescriptor& inDescriptor, const ParamValue& inValue);

    // Declared first so that JUCE outlives every member that uses it.
    Norvane::Platform::ModuleMessageThread mMessageThread;

    std::string mParamXML;
    std::string mActionsXML;
    std::string mControllersXML;
    std::string mGUIXML;

    std::atomic<bool> mStateLoading{false};
    // A preset became current while the browser was not made yet.
    std::atomic<bool> mSelectPresetWhenBrowserMade{false};
    // Makes the preset browser (opens the preset database) once the instance has stayed a while and
    // nothing asked for it sooner.
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mPresetBrowserTimer;
    int mPresetBrowserDelayMs = kPresetBrowserDelayMs;
    bool mSlot0PresetLoaded = false;
    // The message thread applies the host's own state: no value goes back to the host as an edit.
    bool mApplyingHostState = false;
    // The initial preset is in and the host has not been told yet.
    std::atomic<bool> mInitialValuesToAnnounce{false};
    int32_t mParamIdBeingChanged = -1;
    std::atomic<int32_t> mStateLoadingStatus{0};
    // The component reported its state done while the controller was still applying its own.
    std::atomic<bool> mProcessorDonePending{false};
    // Reports of the component counted since setComponentState while no controller state came;
    // -1 when not counting.
    std::atomic<int32_t> mComponentStateReports{-1};
    std::chrono::milliseconds mStateApplyTimeout{kDefaultStateApplyTimeout};
    Steinberg::Vst::EditorView* mPlugView = nullptr; // the open editor view (the host's)
    uint32_t mNextListenerOrigin = 9;
    std::array<SlotRecord, kNbSlots> mSlots;
    std::unique_ptr<PresetManager> mPresetManager;
    // Shared with the mailboxes, which may outlive the controller; read and replaced with the
    // std::atomic_load/atomic_exchange functions.
    const std::shared_ptr<Norvane::Platform::CallGate> mCallGate = std::make_shared<Norvane::Platform::CallGate>();
    std::shared_ptr<BaseControllerMessageListener> mMailbox;
    // Guards the SDK's peer pointer: the host may disconnect while the message thread sends.
    mutable std::mutex mPeerMutex;
    ParamMappingMgr mParamMappingMgr;
    uint64_t mParamMappingMgrHandle = 0;
    Norvane::JuceNorvaneLib::OutputMidiManager mOutputMidiManager;
    OutputHWDisplay mHardwareDisplay;
    std::unique_ptr<juce::Component> mViewComp;
    std::string mHostName;
    // The parameters the hardware controllers refer to, listened to by the MIDI output.
    std::set<uint32_t> mHardwareParamIds;
    // The actions files being read, so that a file including itself is refused.
    std::vector<std::string> mOpenActionsFiles;
    // The deepest chain of actions files including one another.
    static constexpr size_t kMaxActionsFileDepth = 32;

    // ---- Undo ----
    std::unique_ptr<Norvane::JuceNorvaneLib::UndoSystem> mUndoSystem;
    Norvane::JuceNorvaneLib::PresetData mBeforeSnapshot;
    Norvane::JuceNorvaneLib::PresetData mAfterSnapshot;
    bool mPresetWasModified = false;
    bool mPresetChangeBegun = false;
    bool mUndoWasEnabled = true;
    int32_t mPresetChangePart = 0;
    std::string mPlaylistEntryBefore;
    bool mSequencerTransactionOpen = false;
    bool mConversionTransactionOpen = false;
    std::set<uint32_t> mUnrecordedParamIds;

    // ---- VST2 adapter and NKS hosts ----
    Norvane::NKSHostNotifier* mNKSHostNotifier = nullptr;
    std::unique_ptr<NKSColorUpdaterTimer> mNKSColorUpdaterTimer;

    // ---- The editor (BaseControllerEditor.cpp) ----
    struct UIBuilderDeleter
    {
        void operator()(JucedUIBuilder* inBuilder) const;
    };
    // The size stored in the preferences, else the largest resolution that fits the display.
    void ApplyEditorSize();
    // The size and resolution of the editor the host closed last; no resolution before.
    int mClosedEditorWidth = 0;
    int mClosedEditorHeight = 0;
    std::string mClosedEditorResolution;
    // What ShowSlotEditor does once the editor has shown the slot's change.
    void ContinueShowSlotEditor(uint32_t inSlotId, uint32_t inInstrumentIndex);
    int32_t GuiVariationOfSlot(const Norvane::JuceNorvaneLib::PresetData& inPreset, uint32_t inSlotId);
    // Stops the slot editor's continuation, detaches the view component and deletes the builders,
    // then the view component.
    void ReleaseEditor();
    void ReleaseEditorOnMessageThread();
    // createView's work, on JUCE's message thread.
    Steinberg::IPlugView* CreateViewOnMessageThread();
    std::array<std::unique_ptr<JucedUIBuilder, UIBuilderDeleter>, kNbSlots> mUIBuilders;
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mSlotEditorTimer;
};

} // namespace Norvane::WrapperLib
