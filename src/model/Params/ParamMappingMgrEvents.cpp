// The mapping pages: parameter notifications and preset changes.
#include "Params/ParamMappingMgr.h"

#include "Params/IParamManager.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"

#include "CLog.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace Norvane::WrapperLib {

namespace {

// Reacts to parameter changes and preset changes by updating the selected slot, the assign, macro
// and learn modes, and the mappings. ParamChangedNotification hands each change to
// HandleParamChange, which compares the id with the reserved parameters in a fixed order and
// treats what remains as a possible mapping destination. Preset changes lead to OnPresetChanged,
// at once or after the apply and deferral counters have returned to zero. The Begin and End sides
// of those counters must balance, as pending requests are run by the call that brings a counter to
// zero. Many handlers write further parameters themselves, so the order of flags and writes
// matters.
constexpr const char* kCategory = "parameters";

// A missing value counts as off, as do zero and negative values.
bool IsOn(const ParamValue* inValue)
{
    return inValue && inValue->GetFloat() > 0.0f;
}

} // namespace

void ParamMappingMgr::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    // Called from parameter objects inside the host's and the message loop's calls: nothing may
    // escape from here.
    try
    {
        HandleParamChange(inParamId, inValue, inOrigin);
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a change of parameter ", inParamId, ": ",
             exception.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a change of parameter ", inParamId);
    }
}

void ParamMappingMgr::HandleParamChange(uint32_t inParamId, const ParamValue* inValue, uint32_t inOrigin)
{
    // Dropping null here lets everything below dereference inValue without a further test.
    if (inOrigin == ParamChangeOrigin::kMidiGhost || !inValue)
        return;
    // Done ahead of the branches, because most of them return early and the snapshot would
    // otherwise miss their changes.
    if (inValue->IsFloat())
        RefreshSnapshotValue(inParamId, inValue->GetFloat());

    // A change of this parameter is taken as the sign of a new preset. While a preset is still
    // being applied it is only noted, and EndPresetApply does the reload once.
    ParamInterface* controllerName = ReservedStateParamAt(Reserved().mMidiControllerName);
    if (controllerName && controllerName->GetId() == inParamId)
    {
        if (mPresetApplyDepth > 0)
            mReloadPending = true;
        else
            OnPresetChanged();
        return;
    }
    const uint32_t assignMode = ReservedIdAt(Reserved().mMapAssignModeOn);
    const uint32_t assignIndex = ReservedIdAt(Reserved().mMacroAssignIndex);
    const uint32_t macroEdited = ReservedIdAt(Reserved().mMacroEdited);
    const uint32_t tab = ReservedIdAt(Reserved().mMapControllerTab);
    // A reserved parameter that does not exist has the id kNone, so the second test keeps an
    // absent one from matching. The same guard recurs below.
    if (inParamId == assignMode && assignMode != kNone)
    {
        // Switching assign mode on ends MIDI learn and macro assignment and clears the learn
        // target and the selection, so that the modes do not overlap. Switching it off only
        // updates the flag and the progress state.
        if (IsOn(inValue))
        {
            Write(kMidiLearnParamId, 0.0f, ParamChangeOrigin::kProgram);
            WriteReservedAt(Reserved().mMacroAssignIndex, 0.0f, ParamChangeOrigin::kProgram);
            WriteReservedAt(Reserved().mMacroEdited, 0.0f, ParamChangeOrigin::kProgram);
            if (Param(kMidiLearnTargetParamId))
                SetLearnTarget(-1.0f, ParamChangeOrigin::kProgram);
            SetSelectedParam(kNone, true);
        }
        mMapAssignModeOn = IsOn(inValue);
        SetMappingInProgress(kMappingModeAssign, mMapAssignModeOn);
        return;
    }
    if (inParamId == assignIndex && assignIndex != kNone)
    {
        if (IsOn(inValue))
        {
            if (mPresetManager)
                mPresetManager->IncrementUsageCounter("Macro", "Assign");
            if (Param(kMidiLearnParamId))
                Write(kMidiLearnParamId, 0.0f, ParamChangeOrigin::kProgram);
            // Assign mode is switched off before the macro is selected, since the two modes
            // exclude each other.
            WriteReservedAt(Reserved().mMapAssignModeOn, 0.0f, ParamChangeOrigin::kProgram);
            SelectEditedMacro();
        }
        mMacroAssignOn = IsOn(inValue);
        SetMappingInProgress(kMappingModeMacroEdit, mMacroAssignOn);
        return;
    }
    // There is no return in this branch: the change goes on through the later tests and can still
    // reach OnDestinationChanged at the end.
    if (inParamId == macroEdited && macroEdited != kNone)
    {
        if (IsOn(inValue) && mPresetManager)
            mPresetManager->IncrementUsageCounter("Macro", "Edit");
        // The selection follows the edited macro only while macro assignment is on.
        if (assignIndex != kNone && CurrentValue(assignIndex) > 0.0f)
            SelectEditedMacro();
    }
    // Switching learn on ends the other two modes; switching it off falls through to the tests
    // below.
    if (inParamId == kMidiLearnParamId && IsOn(inValue))
    {
        WriteReservedAt(Reserved().mMapAssignModeOn, 0.0f, ParamChangeOrigin::kProgram);
        WriteReservedAt(Reserved().mMacroAssignIndex, 0.0f, ParamChangeOrigin::kProgram);
        return;
    }
    if (inParamId == tab && tab != kNone)
    {
        // Splits the range 0 to 1 into three slots: 0.2 gives 0, 0.5 gives 1 (1.5 truncated), and
        // 1.0 gives 3, which is clamped to 2.
        const int32_t t = std::min(std::max(static_cast<int32_t>(inValue->GetFloat() * 3.0f), 0), 2);
        const int32_t old = mSelectedSlot;
        // During a preset load the slot and its page stay as they are; OnPresetChanged chooses the
        // slot and loads the pages.
        if (!(mPresetManager && mPresetManager->IsPresetLoading()))
        {
            mSelectedSlot = t;
            mCurrentSlot = t;
            LoadCurrentSlot(false);
        }
        if (t != old)
        {
            WriteReservedAt(Reserved().mMacroAssignIndex, 0.0f, ParamChangeOrigin::kProgram);
            // Macro editing is kept only on slot 0. OnPresetChanged applies the same rule at its
            // end.
            if (macroEdited != kNone && mSelectedSlot != 0)
                Write(macroEdited, 0.0f, ParamChangeOrigin::kProgram);
        }
        return;
    }
    const uint32_t firstButton = ReservedIdAt(Reserved().mControllerTabSelect1);
    // The three buttons have consecutive ids. Testing >= first keeps the unsigned subtraction from
    // wrapping: with the first id at 40, id 42 is button 2 and id 43 is none.
    if (firstButton != kNone && tab != kNone && inValue->IsFloat() && inParamId >= firstButton &&
        inParamId - firstButton < 3)
    {
        HandleHardwareSlotSelect(inParamId - firstButton, inValue->GetFloat());
        return;
    }

    const ParamDescriptor* descriptor = Descriptor(inParamId);
    uint32_t slot = 0;
    if (descriptor && descriptor->mIsMappingAmountParam && SlotOf(inParamId, slot))
    {
        uint32_t mappable = kNone;
        // Amounts that arrive with a preset load are not applied one by one here.
        if (FindMappableOfAmountParam(descriptor->mName, mappable, slot) && inOrigin != ParamChangeOrigin::kPresetLoading)
        {
            // The number in the parameter name counts from 1 and the destinations from 0, so
            // number 3 refers to the destination at index 2. A name without a usable number is
            // ignored.
            const int64_t n = NameNumber(descriptor->mName);
            uint32_t destination = kNone;
            if (n >= 1 && GetMappedParamIdAt(mappable, destination, static_cast<int32_t>(n - 1)))
            {
                // A restored state brings the destination's own value: only its base follows.
                if (inOrigin == ParamChangeOrigin::kHostState)
                    OnDestinationChanged(destination, CurrentValue(destination));
                else
                    ApplyMapping(mappable, CurrentValue(mappable), destination, inOrigin, false, true);
            }
        }
        return;
    }
    if (descriptor && descriptor->mIsMacroNameParam)
    {
        auto position = std::find(mMacroNameParams.begin(), mMacroNameParams.end(), inParamId);
        if (position == mMacroNameParams.end())
            return;
        // The position serves as a common index into the name parameters, mMacroNames and mMacros,
        // so the three lists must keep the same order. The sizes are tested below because the
        // lists may differ in length.
        const size_t k = static_cast<size_t>(position - mMacroNameParams.begin());
        const void* data = nullptr;
        uint32_t size = 0;
        inValue->GetData(data, size);
        std::string name;
        // The data may or may not contain a terminating zero: strnlen stops at the first zero or
        // at the given size, so eight bytes starting with "Cut" and a zero give "Cut".
        if (data && size > 0)
            name.assign(static_cast<const char*>(data), strnlen(static_cast<const char*>(data), size));
        if (k < mMacroNames.size() && k < mMacros.size())
        {
            mMacroNames[k] = name;
            const uint32_t macro = mMacros[k];
            UpdateSelectors(macro, kNone, -1);
            // With no selector to show them, only the renames do anything, and they leave every
            // mapping as it is: the pairs are read in one walk rather than one for each name, when
            // that walk reports nothing in the log.
            std::vector<MappedPair> all;
            if (!HasSelectors() && ReadMappedPairsQuietly(all))
            {
                UpdateParamNamesAt(macro, 0, &all);
                return;
            }
            // The general path, taken when selectors exist or the quiet walk failed: besides the
            // names, the selectors of each parameter that maps to this macro are refreshed.
            UpdateParamNames(macro);
            MappableAmountList pairs;
            GetAllMappablesAndAmountsForMapped(macro, pairs);
            for (const auto& [source, amount] : pairs)
                UpdateSelectors(source, macro, -1);
        }
        return;
    }
    // Values written by the mapping itself carry the origin kMappingDestination and stop here, so
    // they are not mistaken for a change made from elsewhere.
    if (inOrigin != ParamChangeOrigin::kMappingDestination && inValue->IsFloat())
        OnDestinationChanged(inParamId, inValue->GetFloat());
}

// Converts the value of the edited-macro parameter into a macro and selects it. Item 0 of the
// parameter means no macro, which is why there is one item more than there are macros and why item
// k selects mMacros[k - 1].
void ParamMappingMgr::SelectEditedMacro()
{
    ParamInterface* edited = ReservedParamAt(Reserved().mMacroEdited);
    if (!edited)
        return;
    const float value = CurrentValue(edited->GetId());
    // Written as a negation so that a NaN is turned away as well.
    if (!(value > 0.0f))
        return;
    const int32_t n = static_cast<int32_t>(edited->GetNbItems()) - 1;
    // A mismatch is only logged; the bounds test before the selection keeps the index inside
    // mMacros.
    if (n != static_cast<int32_t>(mMacros.size()))
        NLOG(kCategory, kLogError, "The parameter ", edited->GetName(), " has ", n,
             " macros, but there are actually ", mMacros.size(),
             " macro parameters defined in the XML.\n[LOG] ## (A macro is a param with mappable=\"1\" and "
             "nb_mapping=\"X\", X > 1)");
    // With 9 items n is 8: a value of 0.5 gives 4.5, hence item 4 and mMacros[3], and 1.0 gives 9,
    // clamped to 8. The inner max keeps the upper limit from going negative when there are no
    // items.
    const int32_t k = std::min(std::max(static_cast<int32_t>(static_cast<float>(n + 1) * value), 0), std::max(n, 0));
    if (k >= 1 && k <= static_cast<int32_t>(mMacros.size()))
        SetSelectedParam(mMacros[static_cast<size_t>(k - 1)], true);
}

// A press (1.0) only records the button; the slot is chosen on release (0.0), so that a
// combination of buttons can be recognised first. Other values do nothing. Paths that neither
// choose a slot nor return early end by writing the tab's current value back.
void ParamMappingMgr::HandleHardwareSlotSelect(uint32_t inButton, float inValue)
{
    const uint32_t tab = ReservedIdAt(Reserved().mMapControllerTab);
    if (mMapAssignModeOn || mMacroAssignOn)
    {
        NLOG("gui", kLogNotice, "Cannot process hw event to select slot : mapping in progress");
    }
    else if (inValue == 1.0f)
    {
        mSlots[inButton].mButtonHeld = true;
        // Holding buttons 1 and 2 together marks a combination. The mark lasts until no flag is
        // left, so neither of the two releases selects a slot.
        if (mSlots[1].mButtonHeld && mSlots[2].mButtonHeld)
            mPartButtonsHeld = true;
    }
    else if (inValue == 0.0f)
    {
        // A release whose press was not recorded, for instance because it came while a mapping was
        // in progress, is ignored.
        if (!mSlots[inButton].mButtonHeld)
            return;
        mSlots[inButton].mButtonHeld = false;
        // Evaluated after this button's own flag is cleared, otherwise the last release would
        // never count as the last.
        const bool noneHeld = !IsAnySlotFlagSet();
        if (mPartButtonsHeld)
        {
            if (noneHeld)
                mPartButtonsHeld = false;
        }
        else if (mSlotButtonConsumed)
        {
            if (noneHeld)
                mSlotButtonConsumed = false;
        }
        else
        {
            std::string text;
            bool handled = false;
            // While this is set, OnPresetChanged does not write the tab parameter, so a preset
            // change caused by the handler leaves that to this method. Both catch blocks let
            // control reach the reset, and handled stays false after an exception.
            mHwEventBusy = true;
            try
            {
                handled = mSlotSelectHandler && mSlotSelectHandler(mSelectedSlot, static_cast<int32_t>(inButton), text);
            }
            catch (const std::exception& exception)
            {
                NLOG("gui", kLogError, NLOG_LOCATION, "hw event to select slot failed: ", exception.what());
            }
            catch (...)
            {
                NLOG("gui", kLogError, NLOG_LOCATION, "hw event to select slot failed");
            }
            mHwEventBusy = false;
            if (handled)
            {
                NLOG("gui", kLogInfo, "Process hw event to select slot - idx = ", inButton);
                // Buttons 0, 1 and 2 give 0, 0.5 and 1.0, which HandleParamChange converts back to
                // slots 0, 1 and 2.
                Write(tab, static_cast<float>(inButton) * 0.5f, ParamChangeOrigin::kProgram);
                if (!text.empty() && mHardwareTextSink)
                    mHardwareTextSink(text);
                return;
            }
        }
    }
    else
        return;
    Write(tab, CurrentValue(tab), ParamChangeOrigin::kProgram);
}

// Only the call that brings the depth to zero runs the noted reload; a surplus call at depth zero
// does nothing.
void ParamMappingMgr::EndPresetApply()
{
    if (mPresetApplyDepth > 0 && --mPresetApplyDepth == 0 && mReloadPending)
        OnPresetChanged();
}

void ParamMappingMgr::EndDeferredLoads()
{
    if (mDeferredLoadDepth > 0 && --mDeferredLoadDepth == 0)
        RunDeferredLoads();
}

void ParamMappingMgr::FlushDeferredLoads()
{
    if (mDeferredLoadDepth == 0)
        return;
    // OnPresetChanged merely defers again while the depth is above zero, so the depth is set to 0
    // for the run. It is restored afterwards so that the pending EndDeferredLoads calls still
    // match; RunDeferredLoads catches exceptions, so the restore is reached.
    const int depth = mDeferredLoadDepth;
    mDeferredLoadDepth = 0;
    RunDeferredLoads();
    mDeferredLoadDepth = depth;
}

void ParamMappingMgr::RunDeferredLoads()
{
    // The requests are copied and cleared before any loading, so that a request raised during the
    // load is kept for a later run instead of being wiped. A slot of -1 means none is waiting.
    const bool presetChange = mDeferredPresetChange;
    const int32_t slot = mDeferredSlotLoad;
    mDeferredPresetChange = false;
    mDeferredSlotLoad = -1;
    // Reached from the edit controller's initialize and its unwinding: nothing may escape.
    try
    {
        // A preset change reloads every slot that the slot's own load would have loaded.
        if (presetChange)
            OnPresetChanged();
        else if (slot >= 0 && slot < static_cast<int32_t>(kNbSlots))
            LoadSlotPage(static_cast<uint32_t>(slot));
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed to load: ", exception.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed to load");
    }
}

// Chooses the selected slot, loads the pages the preset affects and brings the tab parameter into
// line. While loads are deferred it only leaves a note, and RunDeferredLoads calls it again later.
void ParamMappingMgr::OnPresetChanged()
{
    mReloadPending = false;
    if (mDeferredLoadDepth > 0)
    {
        mDeferredPresetChange = true;
        return;
    }
    try
    {
        if (!mPresetManager)
            return;
        const IMappingPresets& presets = *mPresetManager;
        const bool partMacro = presets.IsPartMacro();
        std::vector<int32_t> reload;
        // A multi state of 0 loads one slot, the one given by SingleSlot; otherwise all three are
        // loaded.
        if (presets.GetMultiState() == 0)
        {
            mSelectedSlot = SingleSlot();
            reload = {mSelectedSlot};
        }
        else
        {
            // No part of the multi is shown on its own in this editor: a multi made from a single
            // preset shows part 1.
            if (partMacro)
                mSelectedSlot = 1;
            reload = {0, 1, 2};
        }
        // Macros changed by the user are not overwritten by those of the part. The mark is dropped
        // as soon as a preset without part macros arrives.
        if (!partMacro)
            mMacrosEditedByUser = false;
        else if (presets.GetPartNumber() > 0 && !mMacrosEditedByUser)
            ApplyPartMacros(presets.GetPartNumber(), true);
        const bool keepMappings =
            presets.IsKeepState() || (presets.GetKeptPartCount() != 0 && presets.IsKeptPart());
        for (int32_t slot : reload)
        {
            // LoadCurrentSlot works on mCurrentSlot, so the loop moves it from slot to slot and
            // the code after the loop must set it back to the selected one.
            mCurrentSlot = slot;
            // Slot 0 holds the preset's own mappings once it is loaded; the parts tell theirs.
            const bool presetHasMappings = slot == 0 ? SlotHoldsMappings(0) : PresetHasHardwareMappings(slot);
            // True only when mappings are not being kept and either hardware defaults are asked
            // for or the preset brings no mappings for this slot.
            LoadCurrentSlot(!keepMappings && (presets.IsHardwareDefaults() || !presetHasMappings));
        }
        const uint32_t tab = ReservedIdAt(Reserved().mMapControllerTab);
        // With a kept state the tab parameter decides the slot, using the same split into thirds
        // as HandleParamChange.
        if (tab != kNone && presets.IsKeepState())
            mSelectedSlot = std::clamp(static_cast<int32_t>(CurrentValue(tab) * 3.0f), 0, 2);
        mCurrentSlot = mSelectedSlot;
        LoadCurrentSlot(false);
        // Slot 2 is written as about 0.667, which the tab branch turns back into 2. During a
        // hardware button event the write is left to HandleHardwareSlotSelect.
        if (tab != kNone && !mHwEventBusy)
            Write(tab, static_cast<float>(mSelectedSlot) * 0.33333334f, ParamChangeOrigin::kProgram);
        const uint32_t edited = ReservedIdAt(Reserved().mMacroEdited);
        if (edited != kNone && CurrentValue(edited) > 0.0f && mSelectedSlot != 0)
            Write(edited, 0.0f, ParamChangeOrigin::kProgram);
    }
    catch (const std::exception& exception)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a preset change: ", exception.what());
    }
    catch (...)
    {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "mapping pages failed on a preset change");
    }
}

} // namespace Norvane::WrapperLib
