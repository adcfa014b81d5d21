#pragma once

#include "MidiConfig/MidiConfigManager.h"
#include "MidiConfig/MidiOutputDevices.h"
#include "Params/IParamListener.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::WrapperLib {
class IParamManager;
class ParamValue;
} // namespace Norvane::WrapperLib

namespace Norvane::JuceNorvaneLib {

// The system-exclusive manufacturer identifier our hardware frames carry after F0.
constexpr std::array<uint8_t, 3> kHardwareManufacturerId = {0x00, 0x3F, 0x5B};

// The output towards hardware controllers (value rings, LEDs, a two-line display) described by the
// controllers file "controllers.prefmidi.xml". It reads the descriptions and their actions, opens
// the MIDI output device of the selected controller by its exact name and, for every change of a
// parameter an action names, sends that action's system-exclusive frame.
//
// Threads: the owner calls in from one thread at a time. Frames and the pauses between them are
// sent on JUCE's message thread only: a change or a re-send asked for on another thread (the audio
// thread included) is handed to the message thread and sent there.
class OutputMidiManager : public Norvane::WrapperLib::IParamListener
{
public:
    enum ActionType : uint64_t
    {
        kSetValue = 0,
        kSetLed = 1,
        kSetLedColor = 2,
        kLcd = 3,
        kSendCurrentValues = 4,
    };

    struct Action
    {
        uint64_t mType = 0;
        int32_t mVersion = 0;
        int32_t mParamId = -1;        // -1 for init actions
        int32_t mItemId = 0;          // 0: none, the item list applies
        std::vector<int32_t> mItems;  // 0 stands for "all items off"
        int32_t mOnValue = -1;        // -1: none
        int32_t mCCMode = 0;          // 0 default, 1 "transmitfromcc", 2 "onlyfromcc"
        int64_t mLastCCTime = 0;      // steady-clock nanoseconds of the last change from a control change
    };

    struct ControllerDescription
    {
        std::string mName;
        std::vector<std::string> mMidiNames;
        std::vector<std::string> mInputNames;
        std::vector<Action> mParamActions;
        std::vector<Action> mInitActions;
        bool mOpenOutput = false;
        int32_t mDeviceIndex = -1;
        int32_t mFlags = 0; // bit 0: the display shows values changed by a control change
    };

    static constexpr int32_t kFlagDisplayValues = 1;
    // After a change from a control change, other changes of that parameter wait this long.
    static constexpr int64_t kEchoHoldTimeNs = 50'000'000;

    OutputMidiManager();
    ~OutputMidiManager() override;
    OutputMidiManager(const OutputMidiManager&) = delete;
    OutputMidiManager& operator=(const OutputMidiManager&) = delete;

    // The default controller's name followed by every described controller's name.
    static std::vector<std::string> ParseControllerNames(const std::string& inPath);
    // The same from the file's parsed "rootnode" (ReadControllersFile; null logs the file as not
    // opened); the path names the file in messages.
    static std::vector<std::string> ParseControllerNames(const rapidxml::xml_node<char>* inRoot,
                                                         const std::string& inPath);
    // Reads and parses the controllers file once for several readers (ParseControllerNames,
    // LoadFromRoot, MidiConfigManager::LoadControllerMIDIConfigFromRoot): its "rootnode", null when
    // the file cannot be read, is too big or has none. A text that is not well-formed XML throws.
    static const rapidxml::xml_node<char>* ReadControllersFile(const std::string& inPath,
                                                               rapidxml::xml_document<char>& ioDocument,
                                                               std::string& ioBuffer);
    // Reads the file into the model and selects the default controller. A malformed file is
    // logged, leaves the manager empty and rethrows.
    bool LoadFromFile(const std::string& inPath, const MidiConfigManager::NameResolver& inNameToId);
    // LoadFromFile from the file's parsed "rootnode" (ReadControllersFile; may be null).
    bool LoadFromRoot(const rapidxml::xml_node<char>* inRoot, const std::string& inPath,
                      const MidiConfigManager::NameResolver& inNameToId);
    // The same from a parsed "rootnode" (may be null); the path names the file in messages.
    bool LoadMIDIControllers(const rapidxml::xml_node<char>* inRoot, const std::string& inPath,
                             MidiConfigManager::NameResolver inNameToId);

    // The first description of that exact name, else the empty no-controller description.
    const ControllerDescription& FindController(const std::string& inName) const;
    // The name the edit controller knows it by.
    const ControllerDescription& GetCurrentController(const std::string& inName) const { return FindController(inName); }
    const std::vector<ControllerDescription>& GetControllers() const { return mControllers; }
    // The names of the descriptions, in model order.
    const std::vector<std::string>& GetControllerNames() const { return mControllerNames; }
    // Every parameter some parameter action names, once each.
    const std::vector<uint32_t>& GetControllerParamIds() const { return mControllerParamIds; }

    // Makes the description current, closes the output and opens the device of one of its midi
    // names (inDeviceIndex -1: the first name present), then sends its init actions.
    void OpenControllerOutput(const ControllerDescription& inDescription, int32_t inDeviceIndex);
    // The name of the first description one of whose midi names is a present device; empty when none.
    // The devices are listed only while a hardware controller is selected (a description with midi
    // names): listing them costs a sequencer connection and, on a machine without one, error lines
    // on the host's output, which an instance with no controller never causes.
    std::string FindConnectedController();
    bool IsHardwareControllerSelected() const { return !FindController(mCurrentControllerName).mMidiNames.empty(); }
    // The input device paired with the opened output of the current controller.
    std::string GetConnectedDeviceName() const;
    const std::string& GetSelectedControllerName() const { return mCurrentControllerName; }
    bool IsOutputOpen() const { return mOutput != nullptr; }

    void ParamChangedNotification(uint32_t inParamId, const Norvane::WrapperLib::ParamValue* inValue,
                                  uint32_t inOrigin) override;
    void SendAction(Action& ioAction, const Norvane::WrapperLib::ParamValue& inValue);
    // Sends every "set_value" and "set_led" parameter action with its parameter's current value.
    void SendCurrentValues();
    // Sends the init actions of the current controller again, 1 ms apart.
    void SendInitMessages();

    // The parameter services of the edit controller (not owned; may be null).
    void SetParamManager(Norvane::WrapperLib::IParamManager* inParamManager) { mParamManager = inParamManager; }
    Norvane::WrapperLib::IParamManager* GetParamManager() const { return mParamManager; }

    // What the output runs on: the MIDI devices, the steady clock (nanoseconds) and the pause
    // after a message sent for a change. Defaults: JUCE's devices, std::chrono::steady_clock, 1 ms.
    void SetDevices(std::shared_ptr<IMidiOutputDevices> inDevices);
    void SetClock(std::function<int64_t()> inNowNs) { mNowNs = std::move(inNowNs); }
    void SetPause(std::function<void()> inPause) { mPause = std::move(inPause); }

private:
    using Node = rapidxml::xml_node<char>;
    using Sender = void (OutputMidiManager::*)(const Action&, const Norvane::WrapperLib::ParamValue&);

    // What a malformed file leaves: logged, the manager emptied.
    void RefuseFile(const std::exception& inError, const std::string& inPath,
                    const MidiConfigManager::NameResolver& inNameToId);
    void LoadControllerActions(const Node* inController, ControllerDescription& ioDescription);
    uint64_t ParseActionType(const Node* inNode, const std::string& inContext) const;
    int32_t ParseActionVersion(const Node* inNode, uint64_t inType, const std::string& inContext) const;
    void ParseParamAttribute(const Node* inNode, Action& ioAction, const std::string& inContext) const;
    void ParseAction(const Node* inNode, Action& ioAction, uint64_t inType, int32_t inVersion,
                     const std::string& inContext) const;

    void SetValue(const Action& inAction, const Norvane::WrapperLib::ParamValue& inValue);
    void SetLed(const Action& inAction, const Norvane::WrapperLib::ParamValue& inValue);
    void SetLedColor(const Action& inAction, const Norvane::WrapperLib::ParamValue& inValue);
    void DisplayString(const Action& inAction, const Norvane::WrapperLib::ParamValue& inValue);
    void SendItem(const Action& inAction, int32_t inItemId, int32_t inValue);
    // Every item of the list off, then the selected one on ("SetValue" and "SetLed" alike).
    void SendItemList(const Action& inAction, float inValue, const char* inSender, const char* inWhat,
                      const char* inOneWhat);
    void SendMessage(const std::vector<uint8_t>& inMessage);

    void NotifyOnSendingThread(uint32_t inParamId, const Norvane::WrapperLib::ParamValue& inValue, uint32_t inOrigin);
    void SendCurrentValuesOnSendingThread();
    void SendInitMessagesOnSendingThread();
    // The model's description of the current controller; null when there is none.
    ControllerDescription* CurrentDescription();
    // True on the thread that may send and pause; otherwise the task is posted there.
    bool RunsOnSendingThread(std::function<void(OutputMidiManager&)> inTask);

    static const Sender kSenders[5][2];

    std::string mCurrentControllerName;
    std::vector<ControllerDescription> mControllers;
    ControllerDescription mNoController;
    std::unique_ptr<IMidiOutputPort> mOutput;
    Norvane::WrapperLib::IParamManager* mParamManager = nullptr;

    std::vector<std::string> mControllerNames;
    std::vector<uint32_t> mControllerParamIds;
    MidiConfigManager::NameResolver mNameToId;
    std::shared_ptr<IMidiOutputDevices> mDevices;
    std::function<int64_t()> mNowNs;
    std::function<void()> mPause;
    // Posted tasks hold it weakly: a task that arrives after the manager is gone does nothing.
    std::shared_ptr<OutputMidiManager*> mAlive;
};

} // namespace Norvane::JuceNorvaneLib
