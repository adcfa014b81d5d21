/*
 * Turns parameter moves and the current preset's name into short text for a hardware display.
 * DisplayParameterValue follows a mappable to the parameter it drives, builds the text and leaves
 * it in mDisplayText; a timer then sends it, so a burst of moves shares one delayed send with the
 * latest text. For the preset host a second timer, started anew at each shown move, later brings
 * the preset text back. All text leaves through SendDisplayText, which posts it as a parameter
 * value to the message thread.
 */
#include "VST3/HardwareDisplay/OutputHWDisplay.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ValueText.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "StringTools.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "VST3/BaseController.h"
#include "VST3/BaseControllerMessageListener.h"
#include "Params/ReservedParamNames.h"

#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

// The row of the preset host product in the instrument table: the only one whose display goes back
// to the preset text after a parameter was shown.
constexpr uint32_t kPresetHostInstrumentIndex = 1;
// A mappable is followed through at most this many mappables to what it finally drives.
constexpr int kMaxMappableChain = 8;

} // namespace

// A null controller is accepted: showing a parameter and sending text then do nothing.
OutputHWDisplay::OutputHWDisplay(BaseController* inController)
    : mController(inController)
{
}

OutputHWDisplay::~OutputHWDisplay()
{
    // No timer may fire once the members its callback uses are being destroyed.
    Stop();
}

void OutputHWDisplay::Stop()
{
    for (Norvane::Platform::MessageThreadTimer& timer : mTimers)
        timer.Stop();
}

void OutputHWDisplay::StartTimer(int inTimerId, int inIntervalMs)
{
    // The id indexes both arrays without a range check, so it must be one of the class's timer
    // ids.
    const size_t index = static_cast<size_t>(inTimerId);
    mIntervals[index] = inIntervalMs;
    mTimers[index].Start(inIntervalMs);
}

void OutputHWDisplay::StopTimer(int inTimerId)
{
    mTimers[static_cast<size_t>(inTimerId)].Stop();
}

bool OutputHWDisplay::IsTimerRunning(int inTimerId) const
{
    return mTimers[static_cast<size_t>(inTimerId)].IsRunning();
}

// Gives the interval of the last start, even if the timer has since stopped.
int OutputHWDisplay::GetTimerInterval(int inTimerId) const
{
    return mIntervals[static_cast<size_t>(inTimerId)];
}

void OutputHWDisplay::SendDisplayText(const std::string& inText)
{
    uint32_t id = 0;
    if (!mController ||
        !mController->GetReservedStateParamId(ReservedStateParamIndex("Hardware Display"), id, 0) ||
        id == 0xFFFFFFFFu)
        return;
    const size_t capacity = mController->GetDescProxy().GetDescriptorFromParamId(id).mDefaultValue.GetDataSize();
    // Cut to the size of the parameter's default data: with 32 bytes, a text of 50 characters
    // keeps its first 32.
    const std::string text = inText.substr(0, std::min(inText.size(), capacity));
    ParamValue value;
    value.SetData(text.data(), static_cast<int32_t>(text.size()));
    mController->PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, id,
                                          value);
}

// Takes one step along a mapping chain. The id changes only on success, but outName is set even
// when the step fails.
bool OutputHWDisplay::ResolveMappable(uint32_t& ioParamId, std::string& outName) const
{
    const ParamMappingMgr& mapping = mController->GetParamMappingMgr();
    outName = mapping.GetParamDisplayName(ioParamId, true);
    const std::map<uint32_t, ParamMappingMgr::MappableInfo>& mappables = mapping.GetMappables();
    if (mappables.empty() || mapping.GetCurrentSlot() >= 3)
        return false;
    const auto found = mappables.find(ioParamId);
    // With more than one mapping there is no single parameter to show.
    if (found == mappables.end() || found->second.mNbMapping > 1)
        return false;
    uint32_t destination = 0;
    if (!mapping.GetMappedParamId(ioParamId, found->second, destination, 0))
        return false;
    ioParamId = destination;
    return true;
}

std::string OutputHWDisplay::ValueText(const ParamDescriptor& inDescriptor, float inNormalizedValue) const
{
    // A discrete parameter without item texts gives an empty string, which makes
    // DisplayParameterValue stop before it starts the timers.
    if (inDescriptor.mIsDiscrete || !inDescriptor.mItemTexts.empty())
    {
        const size_t count = inDescriptor.mItemTexts.size();
        if (count == 0)
            return std::string();
        return inDescriptor.mItemTexts[static_cast<size_t>(
            Norvane::NormalizedToIndex(inNormalizedValue, static_cast<int>(count)))];
    }
    const float plain = inDescriptor.mMapping.NormalizedToPlain(inNormalizedValue);
    return ValueToStringWithPrecision(plain, inDescriptor.mMapping.mPrecision) + " " + ShownUnitText(inDescriptor.mUnit);
}

void OutputHWDisplay::DisplayParameterValue(uint32_t inParamId, float inNormalizedValue)
{
    if (!mController)
        return;
    const InstrumentParamDescProxy& descriptions = mController->GetDescProxy();
    uint32_t id = inParamId;
    std::string name;
    for (int step = 0;; ++step)
    {
        const ParamDescriptor& descriptor = descriptions.GetDescriptorFromParamId(id);
        // A mappable with no mapping or several ends the walk and is shown as itself.
        if (!descriptor.mMappable || descriptor.mNbMapping != 1)
            break;
        // Eight steps are followed; a ninth mappable is reported as unassigned, which also ends a
        // mapping that loops back on itself.
        if (step == kMaxMappableChain || !ResolveMappable(id, name))
        {
            mDisplayText = "Unassigned";
            RestartTimers();
            return;
        }
    }

    const ParamDescriptor& descriptor = descriptions.GetDescriptorFromParamId(id);
    uint32_t slot = 0;
    descriptions.GetSlotIdFromParamId(id, slot);
    if (slot == 0 && (descriptor.mVstFlags & ParamDescriptor::kVstCanAutomate) == 0)
        return;
    // A name found on the way is kept, so the display shows the mappable's name with the value
    // formatted for its destination.
    if (name.empty())
    {
        BaseParameter* parameter = mController->GetParameter(id);
        if (!parameter)
            return;
        name = parameter->GetName();
    }
    mLineText = name + " ";
    // The limit counts the colon and the line break along with the name.
    mDisplayText = (name + ":\n").substr(0, kLineLength);
    const std::string value = ValueText(descriptor, inNormalizedValue);
    if (value.empty())
        return;
    mDisplayText += value.substr(0, kLineLength);
    mLineText += value;
    RestartTimers();
}

void OutputHWDisplay::RestartTimers()
{
    // A running timer is not started again, so the display keeps updating during a long move. The
    // preset timer below is restarted instead, and fires only once the moves have paused.
    if (!IsTimerRunning(kParameterTextTimer))
        StartTimer(kParameterTextTimer, kParameterTextDelayMs);
    StopTimer(kPresetTextTimer);
    if (InstrumentIds::GetCurrentInstrumentIndex() == kPresetHostInstrumentIndex)
        StartTimer(kPresetTextTimer, kPresetTextDelayMs);
}

void OutputHWDisplay::TimerCallback(int inTimerId)
{
    try
    {
        // Stopping first makes each start fire once.
        StopTimer(inTimerId);
        if (inTimerId == kParameterTextTimer)
        {
            SendDisplayText(mDisplayText);
            return;
        }
        if (inTimerId != kPresetTextTimer || !mController)
            return;
        PresetManager* presets = mController->GetPresetManager();
        // Thrown only to reach the handler below, which logs it; no exception leaves the callback.
        if (!presets || !presets->HasPresetBrowserController())
            throw std::runtime_error("The preset Browser Controller hasn't been created yet");
        // While the hardware browses filters the browser shows its filter entry; otherwise the preset.
        if (presets->GetPresetBrowserController().IsBrowsingFilters())
            return;
        SendDisplayText("Preset:\n*" + presets->GetCurrentPreset().mId.mName);
    }
    catch (const std::exception& exception)
    {
        NLOG("midi", kLogError, "OutputHWDisplay::timerCallback : ", exception.what());
    }
    catch (...)
    {
        NLOG("midi", kLogError, "OutputHWDisplay::timerCallback : unknown exception");
    }
}

// Keeps both lines within kLineLength. If that were 16, a title of 14 characters would get its
// colon and one of 15 would not, while a value of 20 would be cut to 15 to leave room for the
// leading space.
std::string OutputHWDisplay::FormatTwoLines(const std::string& inTitle, const std::string& inValue)
{
    const std::string line1 = inTitle.size() < kLineLength - 1 ? inTitle + ":" : inTitle.substr(0, kLineLength);
    const std::string line2 = inValue.size() > kLineLength - 2 ? inValue.substr(0, kLineLength - 1) : inValue;
    return line1 + "\n " + line2;
}

} // namespace Norvane::WrapperLib
