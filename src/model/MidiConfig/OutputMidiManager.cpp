// The output to hardware controllers: choosing and opening the device, the rules that decide
// whether a change is sent, and the system-exclusive frames.
#include "MidiConfig/OutputMidiManager.h"

#include "CLog.h"
#include "StringTools.h"
#include "Params/IParamManager.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamValue.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace Norvane::JuceNorvaneLib {

using Norvane::WrapperLib::ParamValue;

namespace {

constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
constexpr size_t kDisplayLineLength = 16;
// The value given to init actions. As 1.0 it lies above the LED threshold of 0.5, gives 127 in
// SetValue when no on value is set, and selects the last entry of an item list.
constexpr float kInitValue = 1.0f;

// Indexed by the action type like the rows of kSenders, so both tables must keep the same order.
// Used for log text only.
const char* const kActionTypeNames[] = {"set_value", "set_led", "set_led_color", "lcd", "send_current_values"};

// A steady clock, so a change of the system time can neither stretch nor cut the echo hold time
// measured with it.
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepOneMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The four bytes that open each frame built here; the sender appends its body and kSysExEnd.
std::vector<uint8_t> FrameStart()
{
    return {kSysExStart, kHardwareManufacturerId[0], kHardwareManufacturerId[1], kHardwareManufacturerId[2]};
}

// trunc(n × x) limited to 0 … n−1; 0 for an empty list.
size_t SelectedIndex(size_t inCount, float inValue)
{
    return static_cast<size_t>(Norvane::NormalizedToIndex(inValue, static_cast<int>(inCount)));
}

std::string JoinIds(const std::vector<int32_t>& inIds)
{
    std::string text;
    for (size_t i = 0; i < inIds.size(); ++i)
        text += (i ? "," : "") + std::to_string(inIds[i]);
    return text;
}

// A negative mOnValue means none is configured; 0 is a valid on value and is kept.
int32_t OnValueOr127(const OutputMidiManager::Action& inAction)
{
    return inAction.mOnValue >= 0 ? inAction.mOnValue : 127;
}

// A display line: at most 16 characters, each as its low 7 bits, ending at the first whose low 7
// bits are zero.
void AppendLine(std::vector<uint8_t>& ioFrame, const std::string& inLine)
{
    for (size_t i = 0; i < inLine.size() && i < kDisplayLineLength; ++i)
    {
        // Data bytes inside a system-exclusive frame must have the top bit clear, so 0xC3 goes out
        // as 0x43. Stopping at zero matters because DisplayString ends each line with 0x00: a zero
        // inside the text would end it early.
        const auto character = static_cast<uint8_t>(static_cast<uint8_t>(inLine[i]) & 0x7F);
        if (character == 0)
            break;
        ioFrame.push_back(character);
    }
}

} // namespace

// Rows follow the action type, columns are the protocol version minus 1. A null entry is an action
// that version does not have, which SendAction logs. The last row stays null because SendAction
// handles kSendCurrentValues before it reads the table.
const OutputMidiManager::Sender OutputMidiManager::kSenders[5][2] = {
    {&OutputMidiManager::SetValue, &OutputMidiManager::SetValue},
    {&OutputMidiManager::SetLed, &OutputMidiManager::SetLed},
    {nullptr, &OutputMidiManager::SetLedColor},
    {nullptr, &OutputMidiManager::DisplayString},
    {nullptr, nullptr},
};

// mAlive holds a pointer to this manager, and tasks posted to the message thread keep only a weak
// reference to it. Once the manager is destroyed that reference no longer locks, and a task still
// queued does nothing.
OutputMidiManager::OutputMidiManager()
    : mDevices(MakeJuceMidiOutputDevices()),
      mNowNs(SteadyNowNs),
      mPause(SleepOneMillisecond),
      mAlive(std::make_shared<OutputMidiManager*>(this))
{
}

OutputMidiManager::~OutputMidiManager() = default;

// The open port came from the previous devices, so it is closed before they are let go. A null
// inDevices is accepted: nothing can then be opened.
void OutputMidiManager::SetDevices(std::shared_ptr<IMidiOutputDevices> inDevices)
{
    mOutput.reset();
    mDevices = std::move(inDevices);
}

// ---- Devices ----

void OutputMidiManager::OpenControllerOutput(const ControllerDescription& inDescription, int32_t inDeviceIndex)
{
    // Set before any early return: the controller counts as the current one even when its output
    // is not wanted, not found or fails to open. The old port is closed in each of these cases
    // too, so changes never go on reaching the previous device.
    mCurrentControllerName = inDescription.mName;
    mOutput.reset();
    if (!inDescription.mOpenOutput || inDescription.mMidiNames.empty() || !mDevices)
        return;

    // The device index is kept on the model's own description.
    ControllerDescription* stored = nullptr;
    // Matched by address, not by name: with a description that is the caller's own copy, nothing
    // in the model is modified and its init actions are sent from a copy.
    for (ControllerDescription& description : mControllers)
        if (&description == &inDescription)
            stored = &description;

    const std::vector<std::string> devices = mDevices->GetDeviceNames();
    // The rank of the first device whose name matches exactly, or -1. It is only valid for the
    // listing made just above, which is the one OpenDevice refers to.
    const auto rankOf = [&devices](const std::string& inName) -> int {
        for (size_t rank = 0; rank < devices.size(); ++rank)
            if (devices[rank] == inName)
                return static_cast<int>(rank);
        return -1;
    };

    int32_t nameIndex = -1;
    int device = -1;
    // A negative index searches by itself, and the description's order of names decides, not the
    // system's. With names {A, B} and devices {C, B}, A is not found, then B gives nameIndex 1 and
    // device 1. An index of 0 or more picks one name of the description, not a device rank, and
    // tries no other; past the end it leaves device at -1.
    if (inDeviceIndex < 0)
    {
        for (size_t i = 0; i < inDescription.mMidiNames.size() && device < 0; ++i)
            if ((device = rankOf(inDescription.mMidiNames[i])) >= 0)
                nameIndex = static_cast<int32_t>(i);
    }
    else if (static_cast<size_t>(inDeviceIndex) < inDescription.mMidiNames.size())
    {
        device = rankOf(inDescription.mMidiNames[static_cast<size_t>(inDeviceIndex)]);
        nameIndex = inDeviceIndex;
    }
    if (device < 0)
        return;
    // Recorded as soon as the device is found, so it stays even if opening fails just after. When
    // no device is found, the index of an earlier call is kept.
    if (stored)
        stored->mDeviceIndex = nameIndex;
    mOutput = mDevices->OpenDevice(device);
    if (!mOutput)
        return;

    // Init actions go back to back; a stored description's actions are sent from the model.
    std::vector<Action> copies;
    std::vector<Action>* actions = nullptr;
    if (stored)
        actions = &stored->mInitActions;
    else
        actions = &(copies = inDescription.mInitActions);
    for (Action& action : *actions)
        SendAction(action, ParamValue(kInitValue));
}

// Gives the name of the first description, in the model's order, that has at least one of its
// output names among the devices present. Opens nothing, and returns an empty name when no
// controller is selected or none matches.
std::string OutputMidiManager::FindConnectedController()
{
    if (!IsHardwareControllerSelected())
        return std::string();
    const std::vector<std::string> devices = mDevices ? mDevices->GetDeviceNames() : std::vector<std::string>();
    for (const std::string& device : devices)
        NLOG("midi", kLogNotice, "Device found : ", device);
    for (const ControllerDescription& description : mControllers)
        for (const std::string& name : description.mMidiNames)
            for (const std::string& device : devices)
                if (name == device)
                    return description.mName;
    return std::string();
}

std::string OutputMidiManager::GetConnectedDeviceName() const
{
    // mDeviceIndex is a position in mMidiNames, set by OpenControllerOutput, and is used here in
    // mInputNames: the two lists must name the same devices in the same order. When it is unset or
    // beyond the input names, the first input name is used.
    const ControllerDescription& current = FindController(mCurrentControllerName);
    if (current.mDeviceIndex >= 0 && static_cast<size_t>(current.mDeviceIndex) < current.mInputNames.size())
        return current.mInputNames[static_cast<size_t>(current.mDeviceIndex)];
    if (!current.mInputNames.empty())
        return current.mInputNames.front();
    return std::string();
}

// ---- Threads ----

bool OutputMidiManager::RunsOnSendingThread(std::function<void(OutputMidiManager&)> inTask)
{
    // Asks for the message manager without creating one, since creating it here would make the
    // calling thread the message thread.
    juce::MessageManager* messages = juce::MessageManager::getInstanceWithoutCreating();
    if (!messages || messages->isThisTheMessageThread())
        return true;
    std::weak_ptr<OutputMidiManager*> alive = mAlive;
    juce::MessageManager::callAsync([alive, task = std::move(inTask)] {
        // The posted task runs outside any caller of this class, so exceptions are logged here
        // instead of escaping into the message loop.
        try
        {
            if (const std::shared_ptr<OutputMidiManager*> manager = alive.lock())
                task(**manager);
        }
        catch (const std::exception& exception)
        {
            NLOG("midi", kLogError, "OutputMidiManager: ", exception.what());
        }
        catch (...)
        {
            NLOG("midi", kLogError, "OutputMidiManager: unknown exception");
        }
    });
    return false;
}

// ---- Changes ----

void OutputMidiManager::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    try
    {
        if (!inValue || inOrigin == Norvane::WrapperLib::ParamChangeOrigin::kMidiGhost ||
            inOrigin == Norvane::WrapperLib::ParamChangeOrigin::kHostAutomation || !mOutput)
            return;
        // Copied because a posted task runs after this call has returned, when inValue may no
        // longer point to anything.
        const ParamValue value = *inValue;
        if (RunsOnSendingThread([inParamId, value, inOrigin](OutputMidiManager& ioManager) {
                ioManager.NotifyOnSendingThread(inParamId, value, inOrigin);
            }))
            NotifyOnSendingThread(inParamId, value, inOrigin);
    }
    catch (const std::exception& exception)
    {
        NLOG("midi", kLogError, "OutputMidiManager::ParamChangedNotification : ", exception.what());
    }
    catch (...)
    {
        NLOG("midi", kLogError, "OutputMidiManager::ParamChangedNotification : unknown exception");
    }
}

void OutputMidiManager::NotifyOnSendingThread(uint32_t inParamId, const ParamValue& inValue, uint32_t inOrigin)
{
    // Looked up again here: for a posted change, the port or the current controller may have
    // changed since the notification.
    ControllerDescription* current = CurrentDescription();
    if (!mOutput || !current)
        return;
    for (Action& action : current->mParamActions)
    {
        if (static_cast<uint32_t>(action.mParamId) != inParamId)
            continue;
        // mCCMode decides by origin. With 0, a change made by a MIDI controller is not sent back
        // and only stamps the time; with 2, only changes made by a MIDI controller are sent; with
        // other values, both kinds are.
        if (inOrigin == Norvane::WrapperLib::ParamChangeOrigin::kMidiController)
        {
            if (action.mCCMode == 0)
            {
                action.mLastCCTime = mNowNs();
                continue;
            }
        }
        else if (action.mCCMode == 2)
        {
            continue;
        }
        // After a controller move on a mode 0 action, changes from other origins are held back
        // until more than kEchoHoldTimeNs has passed, so the hardware is not sent values while it
        // is being turned. A change that falls in this window is dropped, not sent later.
        if (mNowNs() - action.mLastCCTime > kEchoHoldTimeNs)
        {
            SendAction(action, inValue);
            // Spaces out the messages. The wait blocks the sending thread, so its cost grows with
            // the number of actions tied to the parameter.
            mPause();
        }
    }
}

void OutputMidiManager::SendCurrentValues()
{
    if (RunsOnSendingThread([](OutputMidiManager& ioManager) { ioManager.SendCurrentValuesOnSendingThread(); }))
        SendCurrentValuesOnSendingThread();
}

void OutputMidiManager::SendCurrentValuesOnSendingThread()
{
    ControllerDescription* current = CurrentDescription();
    if (!current)
        return;
    for (Action& action : current->mParamActions)
    {
        // Only values and LEDs are sent again, not colours or display text. Skipping
        // kSendCurrentValues also matters: such an action would call back into this method without
        // end.
        if (action.mType != kSetValue && action.mType != kSetLed)
            continue;
        if (!mParamManager)
            continue;
        Norvane::WrapperLib::ParamInterface* parameter = nullptr;
        try
        {
            parameter = mParamManager->GetParamInterface(static_cast<uint32_t>(action.mParamId));
        }
        catch (const std::out_of_range&)
        {
        }
        const ParamValue* value = parameter ? parameter->GetValue() : nullptr;
        if (!value)
            continue;
        SendAction(action, *value);
        mPause();
    }
}

void OutputMidiManager::SendInitMessages()
{
    if (RunsOnSendingThread([](OutputMidiManager& ioManager) { ioManager.SendInitMessagesOnSendingThread(); }))
        SendInitMessagesOnSendingThread();
}

// Sends the same actions as OpenControllerOutput, with a pause after each one.
void OutputMidiManager::SendInitMessagesOnSendingThread()
{
    if (ControllerDescription* current = CurrentDescription())
        for (Action& action : current->mInitActions)
        {
            SendAction(action, ParamValue(kInitValue));
            mPause();
        }
}

OutputMidiManager::ControllerDescription* OutputMidiManager::CurrentDescription()
{
    // The first description of that name is the current one.
    for (ControllerDescription& description : mControllers)
        if (description.mName == mCurrentControllerName)
            return &description;
    return nullptr;
}

// ---- Frames ----

void OutputMidiManager::SendAction(Action& ioAction, const ParamValue& inValue)
{
    if (!mOutput)
        return;
    if (ioAction.mVersion != 1 && ioAction.mVersion != 2)
    {
        NLOG("midi", kLogError, "OutputMidiManager: Unknown protocol version '", ioAction.mVersion, "'");
        return;
    }
    // Together with the version check above, this keeps both indexes of kSenders within its
    // bounds.
    if (ioAction.mType > kSendCurrentValues)
    {
        NLOG("midi", kLogError, "OutputMidiManager: Unknown action");
        return;
    }
    if (ioAction.mType == kSendCurrentValues)
    {
        // May run at once or be posted, depending on the thread. The value given to the action is
        // not used: each parameter's own value is read.
        SendCurrentValues();
        return;
    }
    const Sender sender = kSenders[ioAction.mType][ioAction.mVersion - 1];
    if (!sender)
    {
        NLOG("midi", kLogError, "OutputMidiManager: No action ", kActionTypeNames[ioAction.mType],
             " for protocol version ", ioAction.mVersion);
        return;
    }
    (this->*sender)(ioAction, inValue);
}

// Builds the frame for one item. After the four opening bytes, a kSetValue for item 5 with value
// 64 gives 02 02 03 05 40 F7 in version 1, and 7F 42 02 00 00 05 40 F7 in version 2.
void OutputMidiManager::SendItem(const Action& inAction, int32_t inItemId, int32_t inValue)
{
    std::vector<uint8_t> frame = FrameStart();
    const auto value = static_cast<uint8_t>(inValue);
    if (inAction.mVersion == 1)
    {
        // Two commands are enough here, since kSenders has no version 1 entry for LED colours.
        const uint8_t command = inAction.mType == kSetValue ? 0x02 : 0x08;
        frame.insert(frame.end(), {0x02, command, 0x03, static_cast<uint8_t>(inItemId & 0x7F),
                                   static_cast<uint8_t>(value & 0x7F)});
    }
    else
    {
        const uint8_t command = inAction.mType == kSetValue ? 0x00 : (inAction.mType == kSetLed ? 0x10 : 0x11);
        frame.insert(frame.end(), {0x7F, 0x42, 0x02, 0x00, command, static_cast<uint8_t>(inItemId & 0xFF), value});
    }
    frame.push_back(kSysExEnd);
    SendMessage(frame);
}

void OutputMidiManager::SetValue(const Action& inAction, const ParamValue& inValue)
{
    const float x = inValue.GetFloat();
    // An item identifier of 0 means the action drives the list mItems instead of a single item;
    // SetLed and SetLedColor follow the same rule.
    if (inAction.mItemId == 0)
    {
        SendItemList(inAction, x, "SetValue", "values", "value");
        return;
    }
    int32_t value = inAction.mOnValue;
    // A configured on value is sent whatever the parameter's value. Without one, x is scaled by
    // 128 and limited to 127: 0.5 gives 64, 0.99 gives 126 and 1.0 gives 127. Negative values give
    // 0.
    if (value < 0)
    {
        const float scaled = x * 128.0f;
        value = scaled >= 127.0f ? 127 : (scaled > 0.0f ? static_cast<int32_t>(scaled) : 0);
    }
    NLOG("midi", kLogDebug, "SetValue: itemid ", inAction.mItemId, ", value ", value, " (float val: ", x, ")");
    SendItem(inAction, inAction.mItemId, value);
}

void OutputMidiManager::SetLed(const Action& inAction, const ParamValue& inValue)
{
    const float x = inValue.GetFloat();
    if (inAction.mItemId == 0)
    {
        SendItemList(inAction, x, "SetLed", "LEDs", "LED");
        return;
    }
    // Strictly above the middle: exactly 0.5 turns the LED off.
    const int32_t value = x > 0.5f ? OnValueOr127(inAction) : 0;
    NLOG("midi", kLogDebug, "SetLed: itemid ", inAction.mItemId, ", LED value ", value, " (float val: ", x, ")");
    SendItem(inAction, inAction.mItemId, value);
}

// Shows a choice among several items: all are set to 0 first, then the selected one is set on, so
// at most one stays on. An entry of 0 takes a place in the choice but has no item to light. With
// items {0, 20, 21}, a value of 0.5 selects index 1 and lights 20, while 0.2 selects index 0 and
// leaves all of them off.
void OutputMidiManager::SendItemList(const Action& inAction, float inValue, const char* inSender, const char* inWhat,
                                     const char* inOneWhat)
{
    // Needed before the selection below, which would read index 0 of an empty list.
    if (inAction.mItems.empty())
        return;
    NLOG("midi", kLogDebug, inSender, ": set itemids [", JoinIds(inAction.mItems), "] ", inWhat, " to 0.");
    for (int32_t item : inAction.mItems)
        if (item != 0)
            SendItem(inAction, item, 0);
    const int32_t selected = inAction.mItems[SelectedIndex(inAction.mItems.size(), inValue)];
    if (selected != 0)
    {
        NLOG("midi", kLogDebug, inSender, ": set itemid ", selected, " ", inOneWhat, " to ", OnValueOr127(inAction));
        SendItem(inAction, selected, OnValueOr127(inAction));
    }
}

void OutputMidiManager::SetLedColor(const Action& inAction, const ParamValue& inValue)
{
    const float x = inValue.GetFloat();
    if (inAction.mItemId != 0)
    {
        const int32_t value = x > 0.5f ? OnValueOr127(inAction) : 0;
        NLOG("midi", kLogDebug, "SetLedColor: itemid ", inAction.mItemId, ", LED color", value, " (float val: ", x,
             ")");
        SendItem(inAction, inAction.mItemId, value);
        return;
    }
    if (inAction.mItems.empty())
        return;
    NLOG("midi", kLogDebug, "SetLed: set itemids [", JoinIds(inAction.mItems), "] LEDs color to ",
         OnValueOr127(inAction));
    // Unlike SendItemList, the whole list gets the same colour and the parameter's value plays no
    // part.
    for (int32_t item : inAction.mItems)
        if (item != 0)
            SendItem(inAction, item, OnValueOr127(inAction));
}

void OutputMidiManager::DisplayString(const Action& /*inAction*/, const ParamValue& inValue)
{
    const void* data = nullptr;
    uint32_t size = 0;
    inValue.GetData(data, size);
    const std::string text = data ? std::string(static_cast<const char*>(data), size) : std::string();
    NLOG("midi", kLogDebug, "DisplayString: value ", text);
    // Only text is displayed. A float value, such as the one init actions are sent with, produces
    // no frame.
    if (inValue.IsFloat() || text.empty())
        return;

    const size_t firstPart = std::min(text.size(), kDisplayLineLength);
    const size_t feed = text.find('\n');
    std::string line1;
    size_t start = 0;
    if (feed != std::string::npos && feed < firstPart)
    {
        line1 = text.substr(0, feed);
        start = feed + 1;
    }
    else
    {
        line1 = text.substr(0, firstPart);
        start = firstPart;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    std::string line2 = text.substr(start, kDisplayLineLength);
    // Text from a second line feed on is not shown. When there is none, find gives npos and the
    // line stays whole.
    line2 = line2.substr(0, line2.find('\n'));
    line2.resize(kDisplayLineLength, ' ');

    std::vector<uint8_t> frame = FrameStart();
    frame.insert(frame.end(), {0x7F, 0x42, 0x04, 0x00, 0x60, 0x01});
    AppendLine(frame, line1);
    frame.insert(frame.end(), {0x00, 0x02});
    AppendLine(frame, line2);
    frame.insert(frame.end(), {0x00, kSysExEnd});
    SendMessage(frame);
}

void OutputMidiManager::SendMessage(const std::vector<uint8_t>& inMessage)
{
    // The hexadecimal text is built only when the debug log is on, so that normal sending does not
    // pay for it.
    if (CLog::GetInstance()->IsEnabled("midi", kLogDebug))
    {
        std::string bytes;
        // Two digits, a space and the terminating zero.
        char hex[4];
        for (uint8_t byte : inMessage)
        {
            std::snprintf(hex, sizeof hex, "%02x ", byte);
            bytes += hex;
        }
        CLog::GetInstance()->LogEnabled("midi", kLogDebug, bytes);
    }
    if (mOutput)
        mOutput->SendMessageNow(inMessage.data(), inMessage.size());
}

} // namespace Norvane::JuceNorvaneLib
