// The edit controller's hardware-controller input: the adjustments of values that come from a
// hardware MIDI controller, and the reserved control parameters through which a hardware
// controller, the host and the keyboard steer the plug-in.
#include "VST3/BaseController.h"

#include "CLog.h"
#include "Common/HardwareDisplayLines.h"
#include "Common/HostApplication.h"
#include "GUI/JucedUIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "StringTools.h"
#include "vst2/NKSHostNotifier.h"
#include "VST3/BaseControllerMessageListener.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace Norvane::WrapperLib {

namespace {

// The rest position of a hardware encoder: the single-precision float nearest to 64 / 127.
constexpr float kEncoderRest = 0.503937f;
// Compared with GetHostApplicationType() in ToggleMomentaryControl, the one place here that treats
// a host differently.
constexpr int32_t kHostKindBitwig = 9;

// The colour codes of an NKS keyboard's keys: lower and upper zone, a layer, a plain key, a key
// outside the playable range.
constexpr uint8_t kKeyColourLower = 1;
constexpr uint8_t kKeyColourUpper = 6;
constexpr uint8_t kKeyColourLayer = 10;
constexpr uint8_t kKeyColourPlain = 16;
constexpr uint8_t kKeyColourOutside = 17;

// Process-wide, shared by every controller instance and only touched on the message thread: the
// last value of each relative control of a generic controller, and the toggle state of each
// momentary control.
std::map<uint32_t, float>& RelativeControlValues()
{
    // Function-local, so the map is built on the first call and then lives for the rest of the
    // process. ResetHardwareInputTables empties it but does not destroy it.
    static std::map<uint32_t, float> sValues;
    return sValues;
}
std::map<uint32_t, float>& MomentaryControlStates()
{
    static std::map<uint32_t, float> sStates;
    return sStates;
}

// The item of n that a normalised value selects.
int32_t NormalizedToIndex(float inValue, size_t inNbItems)
{
    // Narrows the count to int for the shared helper, so that callers can pass size() directly.
    return Norvane::NormalizedToIndex(inValue, static_cast<int>(inNbItems));
}

// Reads a value as a float whichever way it is stored: a float is returned as it is, and raw data
// of exactly four bytes is reinterpreted as one. A null pointer or data of another size gives 0,
// so callers cannot tell these cases from a real 0.
float FloatOfValue(const ParamValue* inValue)
{
    if (!inValue)
        return 0.0f;
    if (inValue->IsFloat())
        return inValue->GetFloat();
    const void* data = nullptr;
    uint32_t size = 0;
    inValue->GetData(data, size);
    float number = 0.0f;
    // The size test keeps the copy within the data, and memcpy avoids reading a float through a
    // pointer that may not be aligned for it.
    if (data && size == sizeof number)
        std::memcpy(&number, data, sizeof number);
    return number;
}

// Slot 0's identifier of a reserved internal, control or state parameter; kNoParamId when the
// parameter list does not declare it.
uint32_t ReservedId(const BaseController& inController, const char* inName)
{
    // Two undeclared parameters both come out as kNoParamId and would compare equal. Code that
    // matches an incoming identifier against this result therefore has to rule out kNoParamId
    // where that matters.
    uint32_t id = kNoParamId;
    return inController.GetReservedParamId(ReservedParamIndex(inName), id, 0) ? id : kNoParamId;
}
uint32_t ControlId(const BaseController& inController, const char* inName)
{
    uint32_t id = kNoParamId;
    return inController.GetReservedControlParamId(ReservedControlParamIndex(inName), id, 0) ? id : kNoParamId;
}
uint32_t StateId(const BaseController& inController, const char* inName)
{
    uint32_t id = kNoParamId;
    return inController.GetReservedStateParamId(ReservedStateParamIndex(inName), id, 0) ? id : kNoParamId;
}

} // namespace

// Clears the tables for all controller instances at once, since they are shared. Afterwards the
// first message of each relative control on a generic controller is again only a reference and
// gives no step, and the first toggle of a momentary control gives 1.
void BaseController::ResetHardwareInputTables()
{
    RelativeControlValues().clear();
    MomentaryControlStates().clear();
}

// ---- Input adjustments ----

bool BaseController::IsPadrailProController()
{
    // Matches whole names exactly, so a controller with any other name, even a similar one, takes
    // the ordinary path.
    const std::string& name = mOutputMidiManager.GetSelectedControllerName();
    return name == "Padrail Pro" || name == "Padrail Pro 88" || name == "Padrail Lite";
}

// Swaps a browse or validate control for its counterpart, so that one knob and one button serve
// whichever list the browser is showing: with filters shown, "Browse Preset" becomes "Browse
// Filter", and the other way round with presets. Other identifiers stay unchanged. The result is
// written to ioParamId; the return value is the identifier as it came in.
uint32_t BaseController::RedirectBrowseControl(uint32_t& ioParamId)
{
    const uint32_t incoming = ioParamId;
    // Without a browser there is no way to tell which list is shown. ParamChangedNotification
    // catches the exception and logs it, and the rest of that notification, key colours included,
    // is skipped.
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        throw std::runtime_error("The preset Browser Controller hasn't been created yet");
    const bool browsingFilters = mPresetManager->GetPresetBrowserController().IsBrowsingFilters();
    const uint32_t browsePreset = ControlId(*this, "Browse Preset");
    const uint32_t validatePreset = ControlId(*this, "Validate Preset");
    const uint32_t browseFilter = ControlId(*this, "Browse Filter");
    const uint32_t validateFilter = ControlId(*this, "Validate Filter");
    if (browsingFilters)
    {
        if (ioParamId == browsePreset)
            ioParamId = browseFilter;
        else if (ioParamId == validatePreset)
            ioParamId = validateFilter;
    }
    else
    {
        if (ioParamId == browseFilter)
            ioParamId = browsePreset;
        else if (ioParamId == validateFilter)
            ioParamId = validatePreset;
    }
    return incoming;
}

// Turns an encoder's value into a step of -1, 0 or 1. A generic controller sends positions, so its
// step comes from comparing with the previous one; other controllers send an offset around the
// rest value 64 / 127, and the parameter is put back to rest after each step.
int32_t BaseController::DecodeRelativeControl(uint32_t inParamId, float inValue)
{
    if (mOutputMidiManager.GetSelectedControllerName() == "Generic MIDI Controller")
    {
        std::map<uint32_t, float>& values = RelativeControlValues();
        const auto found = values.find(inParamId);
        if (found == values.end())
        {
            // The first value has nothing to be compared with, so it is only remembered. One
            // movement is lost, but no step is taken in a guessed direction.
            values.emplace(inParamId, inValue);
            return 0;
        }
        const float previous = found->second;
        found->second = inValue;
        if (inValue > previous)
            return 1;
        if (inValue < previous)
            return -1;
        // An unchanged value means the knob is turned further at an end of its range, where the
        // position can no longer move. A repeated 1.0 therefore keeps stepping forward and a
        // repeated 0.0 keeps stepping back.
        return inValue > 0.5f ? 1 : -1;
    }
    // The rest value posted below must give no step and must not post another reset. A value of 0
    // is also ignored; without this test it would come out as -64 and step back.
    if (inValue == kEncoderRest || inValue == 0.0f)
        return 0;
    // Scales to 0..127 and takes off the centre. 65 / 127 gives 1, 63 / 127 gives -1, and 70 / 127
    // gives 6, which the next line limits to 1: a fast turn still moves by one item.
    const int32_t h = static_cast<int32_t>(std::lround(inValue * 127.0f)) - 64;
    const int32_t step = h < -1 ? -1 : (h > 1 ? 1 : h);
    // Returns the parameter to its centre through the message thread, so that the next offset is
    // again measured from rest.
    PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId,
                             ParamValue(kEncoderRest));
    return step;
}

// Makes a latching switch of a momentary button for one controller in one host. There the incoming
// value is ignored and each call flips the stored state; everywhere else the value passes through.
float BaseController::ToggleMomentaryControl(uint32_t inParamId, float inValue)
{
    if (mOutputMidiManager.GetSelectedControllerName() != "Mothkey" || GetHostApplicationType() != kHostKindBitwig)
        return inValue;
    // operator[] adds a missing entry as 0, so the first call for a control returns 1, the second
    // 0, and so on.
    float& state = MomentaryControlStates()[inParamId];
    state = state != 0.0f ? 0.0f : 1.0f;
    return state;
}

// ---- Reserved control parameters ----

void BaseController::ShowHardwareText(const std::string& inLabel, const std::string& inValue)
{
    // The display gets two lines in one text, for example "Split Point:" above "Off".
    mHardwareDisplay.SendDisplayText(inLabel + ":\n" + inValue);
}

// Sends the value only if the selected controller's description carries the display flag. Errors
// are logged here and go no further, so a failing display cannot disturb the parameter change that
// led to it.
void BaseController::ShowMovedParameterOnHardware(uint32_t inParamId, float inValue)
{
    try
    {
        const auto& current = mOutputMidiManager.FindController(mOutputMidiManager.GetSelectedControllerName());
        if ((current.mFlags & Norvane::JuceNorvaneLib::OutputMidiManager::kFlagDisplayValues) != 0)
            mHardwareDisplay.DisplayParameterValue(inParamId, inValue);
    }
    catch (const std::exception& e)
    {
        NLOG("midi", kLogError, "BaseController::ShowMovedParameterOnHardware : ", e.what());
    }
}

// Dispatches a parameter change in a fixed order: keyboard notes first, then one branch of the
// chain, then the key colours. The first branch that matches ends the chain, so a new one must not
// claim an identifier that a later branch needs. No exception leaves this method.
void BaseController::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    try
    {
        // Ghost changes and anything moved while MIDI learn is active must not trigger actions,
        // otherwise assigning a knob would also browse presets or shift octaves.
        if (inOrigin == ParamChangeOrigin::kMidiGhost || IsMidiLearnActive())
            return;
        const float value = FloatOfValue(inValue);
        const auto control = [this](const char* inName) { return ControlId(*this, inName); };
        const auto reserved = [this](const char* inName) { return ReservedId(*this, inName); };
        const auto countUse = [this](const std::string& inProperty) {
            if (mPresetManager)
                mPresetManager->IncrementUsageCounter("HW", inProperty);
        };

        const uint32_t firstKey = reserved("KeyboardNote1");
        // The 128 keys have consecutive identifiers from "KeyboardNote1" on, which is note 0: with
        // a first identifier of 500, 560 is note 60. The >= test comes first because the unsigned
        // subtraction would wrap for smaller identifiers.
        if (firstKey != kNoParamId && inParamId >= firstKey && inParamId - firstKey < 128)
        {
            const auto note = static_cast<uint8_t>(inParamId - firstKey);
            if (mNKSHostNotifier)
                mNKSHostNotifier->SendKeyState(note, value > 0.0f ? 1 : 0);
            // Called for releases too; LearnSplitPoint drops them itself. Returning afterwards
            // keeps key movements out of the chain and of the key colours below.
            LearnSplitPoint(note, value);
            return;
        }

        // A copy, since the redirection may replace it. UpdateKeyColours at the end still gets the
        // identifier that really changed.
        uint32_t id = inParamId;
        if (IsPadrailProController() &&
            (id == control("Browse Filter") || id == control("Browse Preset") || id == control("Validate Filter") ||
             id == control("Validate Preset")))
            RedirectBrowseControl(id);

        const uint32_t firstTab = reserved("ControllerTabSelect1");
        // The first test matters when the state parameter is not declared: StateId then gives
        // kNoParamId, which would match an incoming kNoParamId.
        if (id != kNoParamId && id == StateId(*this, "MIDI Controller"))
        {
            const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(id).mItemTexts;
            if (!items.empty())
            {
                const std::string& name = items[static_cast<size_t>(NormalizedToIndex(value, items.size()))];
                LoadControllerConfigs(name);
                // The choice a standalone host's device leads to (the only change of this read-only
                // parameter from the host's side) keeps the port that host opened: reopened by
                // name, the controller's first port present would replace it.
                const bool openedByTheHost = inOrigin == ParamChangeOrigin::kHostAutomation &&
                                             name == mOutputMidiManager.GetSelectedControllerName() &&
                                             mOutputMidiManager.IsOutputOpen();
                if (!openedByTheHost)
                    mOutputMidiManager.OpenControllerOutput(mOutputMidiManager.FindController(name), -1);
                uint32_t nameId = kNoParamId;
                if (GetReservedStateParamId(ReservedStateParamIndex("MidiControllerName"), nameId, 0))
                {
                    std::string text = name;
                    // The parameter holds a block of fixed size, taken from its default value. A
                    // shorter name is filled up with zero bytes and a longer one is cut.
                    text.resize(mDescProxy.GetDescriptorFromParamId(nameId).mDefaultValue.GetDataSize());
                    SetInternalValue(nameId, static_cast<uint32_t>(text.size()), text.data(), inOrigin);
                }
                const std::string device = mOutputMidiManager.GetConnectedDeviceName();
                // The host is told which device is open, unless the change came from the host
                // itself, which already knows.
                if (!device.empty() && inOrigin != ParamChangeOrigin::kHostAutomation)
                    NotifyStandaloneHost(1, device);
            }
        }
        else if (HandleEditorOption(id, value) || HandleBrowserControl(id, value, inOrigin))
        {
            // An editor option or a control of the preset browser: done.
        }
        else if (inOrigin == ParamChangeOrigin::kMidiController &&
                 (id == control("Oct Minus") || id == control("Oct Plus")) && value > 0.0f)
        {
            // Acts on the press only, as the branch requires a value above 0. Parts 1 and 2 are
            // tested separately, so with both flags set one press shifts both parts.
            const bool plus = id == control("Oct Plus");
            countUse(plus ? "Oct Plus" : "Oct Minus");
            if (mParamMappingMgr.IsSlotFlagSet(1))
                ShiftPartOctave(1, plus ? 1 : -1);
            if (mParamMappingMgr.IsSlotFlagSet(2))
                ShiftPartOctave(2, plus ? 1 : -1);
        }
        else if (inOrigin == ParamChangeOrigin::kMidiController && firstTab != kNoParamId && id >= firstTab &&
                 id - firstTab < 3)
        {
            // 0, 1 or 2 by the branch condition, which makes the cast to HardwareButton below stay
            // within three values. The browser hears of press and release, while the usage counter
            // counts presses only.
            const uint32_t k = id - firstTab;
            if (value > 0.0f)
                countUse(k == 0 ? "Live" : (k == 1 ? "Part 1" : "Part 2"));
            if (mPresetManager && mPresetManager->HasPresetBrowserController())
                mPresetManager->GetPresetBrowserController().SetHardwareButton(
                    static_cast<Norvane::JuceNorvaneLib::PresetBrowserController::HardwareButton>(k), value > 0.0f);
        }
        else if (id == control("SendValuesToMIDIController"))
        {
            if (value >= 0.5f)
                mOutputMidiManager.SendInitMessages();
        }
        else if (id == reserved("MIDITakeOverMode") || id == reserved("MIDIAccelerationMode"))
        {
            const int32_t index =
                NormalizedToIndex(value, mDescProxy.GetDescriptorFromParamId(id).mItemTexts.size());
            // Both modes take an index from 0 to 2; a longer item list would have its further
            // items ignored.
            if (index < 3)
            {
                if (id == reserved("MIDITakeOverMode"))
                    SetTakeOverMode(index);
                else
                    SetAccelerationMode(index);
            }
        }

        // Reached after every branch, handled or not, because a parameter that steers something
        // above may also affect the colours.
        UpdateKeyColours(inParamId, value);
    }
    catch (const std::exception& e)
    {
        NLOG("internal", kLogError, "BaseController::ParamChangedNotification : ", e.what());
    }
    catch (...)
    {
        NLOG("internal", kLogError, "BaseController::ParamChangedNotification : unknown exception");
    }
}

// Gives the browser that hardware input may act on, or nullptr when there is none. With inIdle, an
// open popup of the toolbar also counts as unavailable, so that a knob does not change the list
// beneath it.
Norvane::JuceNorvaneLib::PresetBrowserController* BaseController::GetHardwareBrowser(bool inIdle)
{
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController())
        return nullptr;
    Norvane::JuceNorvaneLib::PresetBrowserController& browser = mPresetManager->GetPresetBrowserController();
    if (inIdle && browser.GetToolbar() && browser.GetToolbar()->HasOpenPopup())
        return nullptr;
    return &browser;
}

// Returns true for the three editor options even if no editor is open or nothing could be applied.
// The result tells the caller whose parameter it is, not whether something changed.
bool BaseController::HandleEditorOption(uint32_t inParamId, float inValue)
{
    const uint32_t size = ReservedId(*this, "GUI Size");
    const uint32_t antiAliasing = ReservedId(*this, "Anti-aliasing");
    const uint32_t frameLimiter = ReservedId(*this, "FrameLimiter");
    if (inParamId == kNoParamId || (inParamId != size && inParamId != antiAliasing && inParamId != frameLimiter))
        return false;
    JucedViewComp* viewComp = GetViewComp();
    if (inParamId == size)
    {
        const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(inParamId).mItemTexts;
        JucedUIBuilder* builder = FindUIBuilder(0);
        if (items.empty() || !builder)
            return true;
        // The builder takes the item's text as the resolution. It is set even without an open
        // view; only the resizing needs one.
        builder->SetResolution(items[static_cast<size_t>(NormalizedToIndex(inValue, items.size()))]);
        if (viewComp)
            viewComp->UpdateSize();
    }
    else if (inParamId == antiAliasing)
    {
        if (!viewComp)
            return true;
        viewComp->SetMultisampling(inValue >= 0.5f);
        viewComp->ConfigureOpenGLContext();
    }
    else if (viewComp)
    {
        const size_t count = mDescProxy.GetDescriptorFromParamId(inParamId).mItemTexts.size();
        // The item's index itself is passed as the rate, and index 0 is raised to 1 so that the
        // rate is never zero.
        viewComp->SetFrameRate(std::max(NormalizedToIndex(inValue, count), 1));
    }
    return true;
}

// Carries out the preset browser's controls. True means that the identifier belongs to one of
// them, even when the browser is missing, busy or the value asks for nothing; false lets the
// caller try its remaining branches.
bool BaseController::HandleBrowserControl(uint32_t inParamId, float inValue, uint32_t inOrigin)
{
    using Norvane::JuceNorvaneLib::PresetBrowserController;
    // Guards against undeclared controls, which would otherwise all match an incoming kNoParamId.
    const auto is = [this, inParamId](const char* inName) {
        const uint32_t id = ControlId(*this, inName);
        return id != kNoParamId && id == inParamId;
    };
    const auto countUse = [this](const std::string& inProperty) {
        if (mPresetManager)
            mPresetManager->IncrementUsageCounter("HW", inProperty);
    };
    const auto showPair = [this](const PresetBrowserController::DisplayPair& inPair) {
        // An empty title means there is nothing to show, so the display keeps its present text.
        if (inPair.mTitle.empty())
            return;
        HardwareDisplayLines lines;
        lines.mLabel = inPair.mTitle;
        lines.mValue = inPair.mValue;
        lines.mModified = inPair.mSelected;
        mHardwareDisplay.SendDisplayText(HardwareDisplayLines::ToText(lines));
    };
    // Several button controls below act only on changes from the hardware. The zeros posted back
    // to them carry the origin kProgram and therefore cannot set off a second action.
    const bool fromController = inOrigin == ParamChangeOrigin::kMidiController;

    if (is("Select Preset Timeout"))
    {
        PresetBrowserController* browser = GetHardwareBrowser(true);
        if (!browser || inValue == kEncoderRest || inValue == 0.0f)
            return true;
        // The same offset around 64 as in DecodeRelativeControl, but without its special case for
        // generic controllers: 66 / 127 gives 2, limited to 1.
        const int32_t step = std::clamp(static_cast<int32_t>(std::lround(inValue * 127.0f)) - 64, -1, 1);
        browser->SelectNeighbourPresetDelayed(step, false);
        PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId,
                                 ParamValue(kEncoderRest));
    }
    else if (is("Browse Preset") || is("Browse Filter"))
    {
        PresetBrowserController* browser = GetHardwareBrowser(true);
        if (!browser)
            return true;
        const bool presets = is("Browse Preset");
        const int32_t step = DecodeRelativeControl(inParamId, inValue);
        // A rest value, or the first message from a generic controller, is not a movement: it is
        // neither counted nor shown.
        if (step == 0)
            return true;
        countUse(presets ? "Browse Preset" : "Browse Filter");
        if (presets)
        {
            const std::pair<std::string, std::string> names = browser->GetNeighbourPreset(step);
            // Either name being empty means there is no neighbour to announce, so the display
            // stays as it is.
            if (!names.first.empty() && !names.second.empty())
                mHardwareDisplay.SendDisplayText(browser->GetPresetDisplay(names.second));
        }
        else
        {
            showPair(browser->BrowseFilterItem(step));
        }
    }
    else if (is("Validate Preset") || is("Validate Filter"))
    {
        PresetBrowserController* browser = GetHardwareBrowser(true);
        if (!browser)
            return true;
        const bool presets = is("Validate Preset");
        const bool pressed = ToggleMomentaryControl(inParamId, inValue) >= 0.5f;
        if (pressed)
            countUse(presets ? "Validate Preset" : "Validate Filter");
        // A filter needs both press and release, so the state is passed on. For a preset the press
        // starts the loading and the release brings the current preset back to the display.
        if (!presets)
            showPair(browser->ValidateFilterItem(pressed));
        else if (pressed)
            browser->LoadPendingPresetSoon();
        else
            mHardwareDisplay.SendDisplayText(browser->GetCurrentPresetDisplay());
    }
    else if (is("Select Multi Filter"))
    {
        PresetBrowserController* browser = fromController ? GetHardwareBrowser(true) : nullptr;
        const bool on = inValue >= 0.5f;
        // SelectMultiFilter is called for both states. If it returns false for switching on, the
        // parameter is set back to 0, so that the control does not stay on without effect.
        if (browser && !browser->SelectMultiFilter(on) && on)
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId,
                                     ParamValue(0.0f));
    }
    else if (is("Select PadrailPro Filter"))
    {
        PresetBrowserController* browser = fromController ? GetHardwareBrowser(true) : nullptr;
        const int32_t v = NormalizedToIndex(inValue, 128);
        // Only odd indices select a snapshot, and even ones do nothing. Index 1 gives snapshot 1,
        // index 5 gives 5 / 2 + 1 = 3, and index 127 gives 64.
        if (!browser || v % 2 == 0)
            return true;
        // The filter is the one chosen by the display state parameter; filter 0 is used when that
        // parameter is not declared.
        int32_t filter = 0;
        if (const uint32_t displayId = StateId(*this, "Hardware PadrailPro Filter Display"); displayId != kNoParamId)
            filter = NormalizedToIndex(ReadFloatValue(displayId),
                                       mDescProxy.GetDescriptorFromParamId(displayId).mItemTexts.size());
        countUse("Snapshot_" + std::to_string(v / 2 + 1));
        browser->SelectSnapshot(filter, v / 2 + 1);
    }
    else if (is("Previous Preset") || is("Next Preset"))
    {
        PresetBrowserController* browser = fromController ? GetHardwareBrowser(true) : nullptr;
        if (!browser)
            return true;
        const bool next = is("Next Preset");
        // Comes before the test for 0, so that the browser also learns of the release. Selection,
        // counting and display belong to the press alone.
        browser->SetHardwareButton(
            next ? PresetBrowserController::kNextButton : PresetBrowserController::kPreviousButton, inValue > 0.0f);
        if (inValue == 0.0f)
            return true;
        countUse(next ? "Next" : "Previous");
        const bool padrail = IsPadrailProController();
        if (padrail && browser->IsBrowsingFilters())
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram, inParamId,
                                     ParamValue(0.0f));
        if (next)
            browser->SelectNext(!padrail);
        else
            browser->SelectPrevious(!padrail);
        mHardwareDisplay.SendDisplayText(browser->GetPresetNameDisplay());
    }
    else if (is("Clear Filters"))
    {
        // Passing false lets the filters be cleared even while a toolbar popup is open, unlike the
        // browsing controls.
        PresetBrowserController* browser = fromController ? GetHardwareBrowser(false) : nullptr;
        if (!browser || inValue < 0.5f)
            return true;
        countUse("Clear Filter");
        browser->ClearAllFilters(true);
    }
    else if (is("Active Filter Preset") || is("Active Filter Category"))
    {
        PresetBrowserController* browser = fromController ? GetHardwareBrowser(true) : nullptr;
        if (!browser || inValue < 0.5f)
            return true;
        const bool presets = is("Active Filter Preset");
        countUse(presets ? "Active Filter Preset" : "Active Filter Category");
        showPair(presets ? browser->GetActivePresetFilter() : browser->GetActiveCategoryFilter());
    }
    else if (is("VST_PresetLoading"))
    {
        PresetBrowserController* browser = GetHardwareBrowser(false);
        // A value of 0 refreshes the display with the current preset, whatever the origin of the
        // change.
        if (browser && inValue == 0.0f)
            mHardwareDisplay.SendDisplayText(browser->GetCurrentPresetDisplay());
    }
    else
    {
        return false;
    }
    return true;
}

// Unlike FloatOfValue, gives -1 when the parameter or its value is missing. Tests against 0 in
// UpdateKeyColours therefore treat a missing value as switched on.
float BaseController::ReadFloatValue(uint32_t inParamId)
{
    BaseParameter* parameter = FindParameter(inParamId);
    const ParamValue* value = parameter ? parameter->GetValue() : nullptr;
    return value ? FloatOfValue(value) : -1.0f;
}

// Repaints the keys that a changed parameter affects. The sections run in order and a later one
// paints over an earlier one. Apart from the note colours, the values are read from the
// parameters, not from inValue.
void BaseController::UpdateKeyColours(uint32_t inParamId, float inValue)
{
    if (!mNKSHostNotifier)
        return;
    Norvane::NKSHostNotifier& keys = *mNKSHostNotifier;
    const auto reserved = [this](const char* inName) { return ReservedId(*this, inName); };
    const auto paint = [&keys](int inFirst, int inEnd, uint8_t inColour) {
        // inEnd is exclusive and both ends are limited to notes 0..127, so callers may pass
        // computed bounds; an end at or below the start paints nothing.
        for (int note = std::max(inFirst, 0); note < std::min(inEnd, 128); ++note)
            keys.SendKeyColor(static_cast<uint8_t>(note), inColour);
    };
    const auto itemCount = [this](uint32_t inId) {
        return mDescProxy.GetDescriptorFromParamId(inId).mItemTexts.size();
    };

    // Runs on every call, whichever parameter changed. The index serves as the exclusive end: 36
    // marks notes 0 to 35 as outside the range.
    if (const uint32_t first = reserved("FirstPlayableNote"); first != kNoParamId)
        paint(0, NormalizedToIndex(ReadFloatValue(first), itemCount(first)), kKeyColourOutside);

    const uint32_t firstColour = reserved("NoteColor1");
    if (firstColour != kNoParamId && inParamId >= firstColour && inParamId - firstColour < 128)
    {
        const auto note = static_cast<uint8_t>(inParamId - firstColour);
        const uint32_t instrument = mSlots[0].mInstrumentIndex;
        // For these three instruments the sent value is ignored and the colour follows from the
        // note, with 21..108 (88 keys) as the playable range. For others the value is the colour
        // code itself, not normalised: 10.0 gives code 10.
        if (instrument != 9 && instrument != 17 && instrument != 23)
            keys.SendKeyColor(note, static_cast<uint8_t>(static_cast<int>(inValue)));
        else
            keys.SendKeyColor(note, note < 21 || note > 108 ? kKeyColourOutside : kKeyColourPlain);
    }

    const uint32_t splitPoint = reserved("Split Point");
    const uint32_t splitMode = reserved("Split Mode");
    if (splitPoint != kNoParamId && (inParamId == splitPoint || (splitMode != kNoParamId && inParamId == splitMode)))
    {
        if (splitMode == kNoParamId || ReadFloatValue(splitMode) != 0.0f)
        {
            // A value of 0.5 gives 64: notes 0..63 are lower and 64..127 upper. At 1.0 the split
            // is 128 and no upper zone is left.
            const int split = static_cast<int>(128.0f * ReadFloatValue(splitPoint));
            paint(0, split, kKeyColourLower);
            paint(split, 128, kKeyColourUpper);
        }
        else
        {
            paint(0, 128, kKeyColourPlain);
        }
    }

    const uint32_t bass = reserved("Bass On/Off");
    const uint32_t grey = reserved("Grey Keys");
    if (bass != kNoParamId && grey != kNoParamId && (inParamId == bass || inParamId == grey))
    {
        paint(0, 21, kKeyColourOutside);
        if (ReadFloatValue(bass) != 0.0f)
        {
            // "Grey Keys" only moves the end of the lower zone: it covers 21..59 when on and
            // 21..47 when off. The upper zone then runs up to note 108.
            const int end = ReadFloatValue(grey) != 0.0f ? 60 : 48;
            paint(21, end, kKeyColourLower);
            paint(end, 109, kKeyColourUpper);
        }
        else
        {
            paint(21, 109, kKeyColourPlain);
        }
        paint(109, 128, kKeyColourOutside);
    }

    const uint32_t midiMode = reserved("MIDI Mode");
    if (midiMode == kNoParamId)
        return;
    const uint32_t lower = reserved("Lower Split");
    const uint32_t upper = reserved("Upper Split");
    const int mode = NormalizedToInt(ReadFloatValue(midiMode), 0, 4);
    if (mode != 1)
    {
        // The split notes matter in mode 1 only, so in other modes nothing but a change of the
        // mode itself repaints.
        if (inParamId != midiMode)
            return;
        // Everything is first marked as outside, then the mode's own range is painted over it;
        // reversed, the range would be lost.
        paint(0, 128, kKeyColourOutside);
        if (mode == 0 || mode == 4)
            paint(36, 85, kKeyColourUpper);
        else if (mode == 2)
            paint(36, 49, kKeyColourLayer);
        else if (mode == 3)
            paint(36, 85, kKeyColourLower);
        else
            paint(0, 128, kKeyColourPlain);
        return;
    }
    if (lower == kNoParamId || upper == kNoParamId ||
        (inParamId != midiMode && inParamId != lower && inParamId != upper))
        return;
    paint(0, 128, kKeyColourOutside);
    // The key one below the parameter's number starts the lower zone, but never below 36. A number
    // of 43 gives 42, so the layer covers 36..41.
    int a = static_cast<uint8_t>(NormalizedToInt(ReadFloatValue(lower), 0, 129) - 1);
    a = std::max(a, 36);
    paint(36, std::min(a, 49), kKeyColourLayer);
    // Both split notes are one below their values, as unsigned bytes: a value of 0 gives 255.
    const int b =
        std::clamp(static_cast<int>(static_cast<uint8_t>(NormalizedToInt(ReadFloatValue(upper), 0, 129) - 1)), 36, 85);
    // With a at 42 and an upper number of 61, b is 60: 42..59 is lower and 60..84 upper. If a is
    // not below b, the lower zone is empty.
    paint(a, b, kKeyColourLower);
    paint(b, 85, kKeyColourUpper);
}

// Mirrors the two part flags into the parameter's "SlotTransfer1_" and "SlotTransfer2_" companions
// in slot 0, then shows the combined state. A parameter with neither companion leaves both the
// parameters and the display untouched.
void BaseController::UpdateSlotTransferParams(uint32_t inParamId)
{
    const ParamDescriptor& descriptor = mDescProxy.GetDescriptorFromParamId(inParamId);
    bool found = false;
    for (uint32_t part = 1; part <= 2; ++part)
    {
        uint32_t transferId = kNoParamId;
        if (!mDescProxy.FindParamIdByName(0, "SlotTransfer" + std::to_string(part) + "_" + descriptor.mName,
                                          transferId))
            continue;
        found = true;
        SetParamFromX(ParamChangeOrigin::kProgram, transferId,
                      ParamValue(mParamMappingMgr.IsSlotFlagSet(part) ? 1.0f : 0.0f));
    }
    if (!found)
        return;
    const bool one = mParamMappingMgr.IsSlotFlagSet(1);
    const bool two = mParamMappingMgr.IsSlotFlagSet(2);
    const char* state = "Disabled";
    if (one && two)
        state = "Part 1 + 2 : On";
    else if (one)
        state = "Part1 On (2 Off)";
    else if (two)
        state = "Part2 On (1 Off)";
    // Falls back to the internal name, so that the display has a label even for a parameter
    // without a display name.
    ShowHardwareText(descriptor.mDisplayName.empty() ? descriptor.mName : descriptor.mDisplayName, state);
}

void BaseController::SetStandaloneHostListener(IStandaloneHostListener* inListener)
{
    // Registers first, so that the notification at the end can reach the new listener.
    StandaloneHostNotifier::SetStandaloneHostListener(inListener);
    const auto& current = mOutputMidiManager.FindController(mOutputMidiManager.GetSelectedControllerName());
    std::string device;
    // Prefers the port the description points to. An index that is negative or too large falls
    // back to the first known name, and with no names the host is told nothing.
    if (current.mDeviceIndex >= 0 && static_cast<size_t>(current.mDeviceIndex) < current.mMidiNames.size())
        device = current.mMidiNames[static_cast<size_t>(current.mDeviceIndex)];
    else if (!current.mMidiNames.empty())
        device = current.mMidiNames.front();
    if (!device.empty())
        NotifyStandaloneHost(1, device);
}

// Follows the host's choice of a device: finds the controller that has a port of this name, opens
// that port, then moves the "MIDI Controller" parameter to match. Only kind 0 with a non-empty
// name is handled. The first controller with the name wins, and an unknown name changes nothing.
void BaseController::OnStandaloneHostMessage(int32_t inKind, const std::string& inText)
{
    try
    {
        if (inKind != 0 || inText.empty())
            return;
        for (const auto& description : mOutputMidiManager.GetControllers())
        {
            const auto found = std::find(description.mMidiNames.begin(), description.mMidiNames.end(), inText);
            if (found == description.mMidiNames.end())
                continue;
            const auto position = static_cast<int32_t>(found - description.mMidiNames.begin());
            // The port is already the selected one, so there is nothing to reopen. This also stops
            // a device name reported to the host and sent back from going round again.
            if (description.mName == mOutputMidiManager.GetSelectedControllerName() &&
                position == description.mDeviceIndex)
                return;
            // Must come before the parameter is posted: ParamChangedNotification keeps the port
            // only if the output is open and the chosen name is already the selected controller.
            mOutputMidiManager.OpenControllerOutput(description, position);
            const uint32_t choice = StateId(*this, "MIDI Controller");
            if (choice == kNoParamId)
                return;
            const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(choice).mItemTexts;
            const std::string& name = mOutputMidiManager.GetSelectedControllerName();
            // Stays at the first item when no controller name is selected. A name that is not in
            // the list ends the method without touching the parameter.
            size_t index = 0;
            if (!name.empty())
            {
                index = static_cast<size_t>(std::find(items.begin(), items.end(), name) - items.begin());
                if (index == items.size())
                    return;
            }
            // Item 2 of 5 gives 2 / 4 = 0.5. A single item gives 0, which avoids dividing by zero.
            const float normalized =
                items.size() > 1 ? static_cast<float>(index) / static_cast<float>(items.size() - 1) : 0.0f;
            // The origin kHostAutomation is what ParamChangedNotification recognises as the host's
            // own choice, both to keep the port and not to notify the host again.
            PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kHostAutomation,
                                     choice, ParamValue(normalized));
            return;
        }
    }
    catch (const std::exception& e)
    {
        NLOG("midi", kLogError, "BaseController::OnStandaloneHostMessage : ", e.what());
    }
}

// Sets the split between the two slots from a pressed key while slot flag 0 is set. The key
// becomes the lowest note of slot 2 and slot 1 ends just below it; pressing the same key again
// removes the split.
void BaseController::LearnSplitPoint(uint8_t inNote, float inVelocity)
{
    if (!mParamMappingMgr.IsSlotFlagSet(0) || !(inVelocity > 0.0f))
        return;
    uint32_t ids[4] = {};
    const char* const names[4] = {"Slot1_LowNote", "Slot1_HighNote", "Slot2_LowNote", "Slot2_HighNote"};
    // All four limits must be declared before anything is stored or written, so a partial set
    // cannot leave half a split.
    for (int i = 0; i < 4; ++i)
        if (!GetReservedParamId(ReservedParamIndex(names[i]), ids[i], 0))
            return;
    if (mPresetManager)
        mPresetManager->IncrementUsageCounter("HW", "SplitPoint");
    // The same note with exactly the same velocity is taken as a repeat of the last message.
    // Without this test, a press delivered twice would set the split and remove it at once.
    if (mSplitLearnState.mNote == inNote && mSplitLearnState.mVelocity == inVelocity)
        return;
    // Full range for both slots, the state without a split. It is written as it stands when the
    // split is switched off.
    float values[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    std::string shown = "Off";
    if (mSplitLearnState.mActive && mSplitLearnState.mNote == inNote)
    {
        mSplitLearnState = SplitLearnState{false, inNote, inVelocity};
    }
    else
    {
        mSplitLearnState = SplitLearnState{true, inNote, inVelocity};
        // Note 60 gives slot 1 a top of 59 / 127 and slot 2 a bottom of 60 / 127, so the ranges
        // meet without sharing a key.
        values[1] = static_cast<float>(inNote - 1) / 127.0f;
        values[2] = static_cast<float>(inNote) / 127.0f;
        shown = GetMidiNoteName(inNote);
    }
    for (int i = 0; i < 4; ++i)
        SetParamFromX(ParamChangeOrigin::kProgram, ids[i], ParamValue(values[i]));
    ShowHardwareText("Split Point", shown);
}

// Moves the part's octave parameter by inDelta items and shows the new item. Any part other than 1
// is treated as part 2.
void BaseController::ShiftPartOctave(int32_t inPart, int32_t inDelta)
{
    uint32_t id = kNoParamId;
    if (!GetReservedParamId(ReservedParamIndex(inPart == 1 ? "Slot1_TransposeOctave" : "Slot2_TransposeOctave"), id, 0))
        return;
    const std::vector<std::string>& items = mDescProxy.GetDescriptorFromParamId(id).mItemTexts;
    const auto count = static_cast<int32_t>(items.size());
    BaseParameter* parameter = FindParameter(id);
    const ParamValue* current = parameter ? parameter->GetValue() : nullptr;
    const float x = current ? FloatOfValue(current) : -1.0f;
    int32_t index = NormalizedToIndex(x, items.size()) + inDelta;
    // Stops at the ends instead of wrapping. With an empty list the result is index 0, which the
    // checks below turn into a value of 0 and an empty text.
    index = std::max(0, std::min(index, count - 1));
    // With 5 items, moving up from item 2 gives 3 / 4 = 0.75.
    const float normalized = count > 1 ? static_cast<float>(index) / static_cast<float>(count - 1) : 0.0f;
    SetParamFromX(ParamChangeOrigin::kProgram, id, ParamValue(normalized));
    ShowHardwareText("Part " + std::to_string(inPart) + " Oct",
                     index >= 0 && index < count ? items[static_cast<size_t>(index)] : std::string());
}

void BaseController::SetKeyboardNote(uint8_t inNote, bool inOn)
{
    uint32_t first = kNoParamId;
    // Notes above 127 are refused because their identifiers would lie beyond the 128 keys and hit
    // some other parameter.
    if (!GetReservedParamId(ReservedParamIndex("KeyboardNote1"), first, 0) || inNote > 127)
        return;
    const uint32_t id = first + inNote;
    // The change is enclosed in a begin and end of edit, which have to stay paired around it. A
    // pressed key gets the fixed velocity 100 / 127, about 0.79, and a released one 0.
    BeginEdit(ParamChangeOrigin::kProgram, id);
    SetParamFromX(ParamChangeOrigin::kProgram, id, ParamValue(inOn ? 100.0f / 127.0f : 0.0f));
    EndEdit(ParamChangeOrigin::kProgram, id);
}

} // namespace Norvane::WrapperLib
