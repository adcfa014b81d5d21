/*
 * Spreads a move of one parameter to the other parameters of a list, and switches that spreading
 * on and off. A link is built from an XML element; after that the work starts in
 * UpdateViewFromModel, which compares the moved parameter with the rest of the list and writes
 * those that break the rule of the chosen mode. ToggleLinkedViewActive changes the on/off state,
 * then either sends the parameters through UpdateViewFromModel again or writes their defaults. The
 * controlled kind hands that switch to a parameter of its own. mUpdating is set while one move is
 * being spread, so the writes it causes do not start another round.
 */
#include "GUIActions/wiring/ViewLinked.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ScopedOutsideWrite.h"
#include "Preset/IPresetManager.h"
#include "xml_tools.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace {

// Copies by pointer and length, because rapidxml can be told to leave its values without a
// terminating zero. The attribute must not be null; the callers here test that first.
std::string TextOf(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

} // namespace

// A missing attribute means notified, but an unknown text raises an error instead of falling back
// to it, so a misspelt mode stops the build.
ViewLinked::SynchronousMode ViewLinked::GetSynchronousModeFromXml(rapidxml::xml_node<char>* inElement)
{
    const rapidxml::xml_attribute<char>* mode = inElement->first_attribute("mode");
    if (!mode)
        return kNotified;
    const std::string text = TextOf(mode);
    if (text == "notified")
        return kNotified;
    if (text == "increasing")
        return kIncreasing;
    if (text == "discrete-increasing")
        return kDiscreteIncreasing;
    NTHROW("Unknown mode " + text + " for ViewLinked");
}

ViewLinked* ViewLinked::CreateVL(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                 IPresetManager* inPresetManager, DeclarativeUI::UIBuilderContext& ioContext,
                                 const DeclarativeUI::ParametersAttributes& inBinding)
{
    return CreateVL(inElement, inTitle, inPresetManager, ioContext,
                    inBinding.mIds.empty() ? std::vector<int32_t>{inBinding.mId} : inBinding.mIds);
}

// The link stays in a unique_ptr until the options are read, so an option that throws also frees
// it. On success the caller gets a plain pointer and owns the link. Options that name a parameter
// do so by its position in inParamIds, counted from 0, not by its id.
ViewLinked* ViewLinked::CreateVL(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                 IPresetManager* inPresetManager, DeclarativeUI::UIBuilderContext& ioContext,
                                 const std::vector<int32_t>& inParamIds, bool inControlled)
{
    if (!inElement)
        throw std::runtime_error(std::string("Rapid xml node must not be null : ") + __FILE__ + ":" +
                                 std::to_string(__LINE__));
    const SynchronousMode mode = GetSynchronousModeFromXml(inElement);
    bool startUnlinked = false;
    if (const rapidxml::xml_attribute<char>* start = inElement->first_attribute("start-as-unlinked"))
        startUnlinked = xml_tools::GetBoolAttribute(start, inTitle);

    std::unique_ptr<ViewLinked> link;
    if (inControlled)
        link = std::make_unique<ViewLinkedControlled>(inTitle, inPresetManager, ioContext.mGenerator, inParamIds, mode);
    else
        link = std::make_unique<ViewLinked>(inTitle, inPresetManager, ioContext.mGenerator, inParamIds, mode);
    // Runs before the affinity and the reset flags are read. Starting unlinked therefore finds no
    // affinity and no flags, and with the link already off the resynchronisation returns at once:
    // building a link moves no parameter. Placed after those options, this call could write
    // defaults.
    link->ToggleLinkedViewActive(startUnlinked ? 0 : 1);

    if (const rapidxml::xml_attribute<char>* affinity = inElement->first_attribute("link-affinity"))
    {
        const std::string text = TextOf(affinity);
        if (text == "min")
            link->mLinkAffinity = kMin;
        else if (text == "max")
            link->mLinkAffinity = kMax;
        else if (text == "reset")
            link->mLinkAffinity = kReset;
        else
            NTHROW("Unknown affinity " + text + " for ViewLinked");
    }
    // The mode compares item indexes, so the whole list must be discrete. In the controlled form
    // that includes the control parameter, which is still the last entry here.
    if (mode == kDiscreteIncreasing)
        for (const int32_t id : inParamIds)
            if (!link->GetParameterController(id)->IsDiscrete())
                NTHROW("Trying to use the discrete inscreasing mode with non discrete parameters");

    // A list of positions separated by ";". With three parameters, "0;2" gives the flags 1, 0, 1.
    // A closing ";" adds nothing, since the rest is then empty and the loop ends. A position
    // outside the list is refused, which keeps the write into flags in range.
    if (const rapidxml::xml_attribute<char>* reset = inElement->first_attribute("rst-on-unlink"))
    {
        std::vector<uint8_t> flags(inParamIds.size(), 0);
        std::string rest = TextOf(reset);
        while (!rest.empty())
        {
            const size_t cut = rest.find(';');
            const std::string piece = rest.substr(0, cut);
            rest = cut == std::string::npos ? std::string() : rest.substr(cut + 1);
            const int position = std::atoi(piece.c_str());
            if (position < 0 || static_cast<size_t>(position) >= flags.size())
                NTHROW("[ViewLinked] Resettable idx bigger than param list size.");
            flags[static_cast<size_t>(position)] = 1;
        }
        link->mResetOnUnlink = std::move(flags);
    }

    // Present, the condition needs its index, whatever its value.
    if (const rapidxml::xml_attribute<char>* condition = inElement->first_attribute("ignore-updates-condition"))
    {
        const rapidxml::xml_attribute<char>* index = inElement->first_attribute("idx");
        if (!index)
            NTHROW("[ViewLinked] " + inTitle + " have ignore-updates-condition attribute set to 1 but no idx is set. ");
        // The condition holds for the value 1 alone. The index is stored in either case, but
        // CheckLink and the IsLinkedAlready signal look at it just while the condition holds.
        link->mIgnoreUpdatesCondition = std::atoi(TextOf(condition).c_str()) == 1;
        link->mConditionIndex = std::atoi(TextOf(index).c_str());
    }
    return link.release();
}

// The given preset manager wins, then the generator's. If both are missing the pointer stays null,
// and UpdateViewFromModel leaves out its test for a loading preset.
ViewLinked::ViewLinked(const std::string& inTitle, IPresetManager* inPresetManager,
                       DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds,
                       SynchronousMode inMode)
    : ISmartComponentListener(inTitle),
      IViewControlled(inGenerator, inParamIds, nullptr),
      mLinkedParams(inParamIds),
      mPresetManager(inPresetManager ? inPresetManager : (inGenerator ? inGenerator->GetPresetManager() : nullptr)),
      mSynchronousMode(inMode)
{
    // Each parameter starts as notified, so in notified mode the full list moves together until
    // Parameter_NotifyIdx takes positions out.
    for (size_t i = 0; i < inParamIds.size(); ++i)
        SetParamNotified(static_cast<int32_t>(i), 1);
    DeclarativeUI::Signals::RegisterSignal("IsLinkedAlready", &mIsLinkedAlready);
    DeclarativeUI::Slots::RegisterSlot<void(int, int)>("CheckLink", std::function<void(int, int)>([this](int inIndex, int inState) {
                                     if (mIgnoreUpdatesCondition && inIndex == mConditionIndex)
                                         mLinkedElsewhere = inState != 0;
                                 }));
    DeclarativeUI::Slots::RegisterSlot<void(int, int)>("Parameter_NotifyIdx", std::function<void(int, int)>([this](int inIndex, int inOn) {
                                     SetParamNotified(inIndex, inOn);
                                 }));
    DeclarativeUI::Slots::RegisterSlot<void(int)>("ToggleLinkedViewActive",
                            std::function<void(int)>([this](int inOn) { ToggleLinkedViewActive(inOn); }));
}

// The slots hold this pointer, so their connections are expired while the members they use still
// exist.
ViewLinked::~ViewLinked()
{
    ExpireSlotConnections();
}

void ViewLinked::UpdateViewFromModel(int32_t inParamId)
{
    // Only a move of one parameter drives the others: a load, a switch, a paste or an undo step
    // leaves every parameter where it puts it.
    if (!mActive || (mIgnoreUpdatesCondition && mLinkedElsewhere) || mUpdating ||
        (mPresetManager && mPresetManager->IsPresetLoading()) || DeclarativeUI::ScopedOutsideWrite::IsRunning())
        return;
    // Restores the flag on leaving, also through the early return below or an exception. A flag
    // left set would silence the link for good.
    const juce::ScopedValueSetter<bool> updating(mUpdating, true);

    const int32_t k = GetParamIdxFromId(inParamId);
    NLOG("gui", kLogInfo, "Update view for param ", inParamId, ", (idx:", k, ") on component ", mName);
    if (k < 0 || !IsParamNotified(k))
        return;
    IParameterController* changed = GetParameterController(inParamId);
    // The moved value and index are read once, before the loop, so each comparison uses the same
    // reference while other parameters are being written.
    const float value = changed->GetValue();
    const int32_t changedIndex = changed->GetDiscreteIndex();
    for (size_t position = 0; position < mLinkedParams.size(); ++position)
    {
        const auto i = static_cast<int32_t>(position);
        const int32_t id = mLinkedParams[position];
        IParameterController* other = GetParameterController(id);
        switch (mSynchronousMode)
        {
        case kNotified:
            // Equal values are skipped, which avoids writes that change nothing. Parameters taken
            // out of notification neither lead nor follow.
            if (i != k && IsParamNotified(i) && other->GetValue() != value)
                SetParamValue(id, value, true);
            break;
        case kIncreasing:
            // Later entries are pushed up and earlier ones pulled down; the rest stay. With 0.2,
            // 0.5, 0.8, moving the middle one to 0.9 gives 0.2, 0.9, 0.9, and moving it to 0.1
            // gives 0.1, 0.1, 0.8.
            if ((i > k && other->GetValue() < value) || (i < k && other->GetValue() > value))
                SetParamValue(id, value, true);
            break;
        case kDiscreteIncreasing:
        {
            // The order is judged on item indexes, but the write needs a value from 0 to 1: the
            // moved index over the other parameter's item count. Index 3 against 8 items gives
            // 0.375. A count of 0 gives 0 instead of a division by zero.
            const int32_t count = other->GetNbDiscreteValues();
            const float target =
                count > 0 ? std::clamp(static_cast<float>(changedIndex) / static_cast<float>(count), 0.0f, 1.0f) : 0.0f;
            const int32_t index = other->GetDiscreteIndex();
            if ((i > k && index < changedIndex) || (i < k && index > changedIndex))
                SetParamValue(id, target, true);
            break;
        }
        }
    }
}

void ViewLinked::ToggleLinkedViewActive(int inOn)
{
    const bool was = mActive;
    mActive = inOn > 0;
    if (was == mActive)
        return;
    // Runs when the link goes off. The flags can be absent, or one longer than the list once
    // SetControlParam has taken the control out, so both sizes bound the loop.
    if (was)
        for (size_t i = 0; i < mResetOnUnlink.size() && i < mLinkedParams.size(); ++i)
            if (mResetOnUnlink[i])
                SetParamValue(mLinkedParams[i], GetParameterController(mLinkedParams[i])->GetDefaultValue(), false);

    // Sorting decides who leads. With min in notified mode, 0.7, 0.2, 0.5 starts from 0.2, the
    // others take it, and the later calls find nothing left to change. When the link has just gone
    // off, these calls return without effect.
    if (mLinkAffinity == kMin || mLinkAffinity == kMax)
    {
        std::vector<std::pair<int32_t, float>> values;
        for (const int32_t id : mLinkedParams)
            values.emplace_back(id, GetParameterController(id)->GetValue());
        std::stable_sort(values.begin(), values.end(), [this](const auto& inA, const auto& inB) {
            return mLinkAffinity == kMin ? inA.second < inB.second : inA.second > inB.second;
        });
        for (const auto& [id, value] : values)
            UpdateViewFromModel(id);
    }
    else if (mLinkAffinity == kReset)
    {
        for (const int32_t id : mLinkedParams)
            SetParamValue(id, GetParameterController(id)->GetDefaultValue(), true);
    }
    else
        for (const int32_t id : mLinkedParams)
            UpdateViewFromModel(id);

    // Sent after the resynchronisation, and just for a real change of state, because an unchanged
    // one returned earlier.
    if (mIgnoreUpdatesCondition)
        mIsLinkedAlready(mConditionIndex);
}

ViewLinkedControlled* ViewLinkedControlled::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                   DeclarativeUI::UIBuilderContext& ioContext,
                                                   IPresetManager* inPresetManager)
{
    const DeclarativeUI::ParametersAttributes binding(inElement, inTitle, ioContext, "param");
    if (!binding.mIds.empty() && binding.mId == binding.mIds.front())
        throw std::runtime_error("ViewLinkedControlled requires a paramId");
    // The control goes last so that removing it later does not shift the positions used by the
    // notification states and reset flags.
    std::vector<int32_t> ids = binding.mIds;
    ids.push_back(binding.mId);
    std::unique_ptr<ViewLinked> link(CreateVL(inElement, inTitle, inPresetManager, ioContext, ids, true));
    // The cast holds because CreateVL was asked for the controlled kind.
    auto* controlled = static_cast<ViewLinkedControlled*>(link.release());
    // Has to follow CreateVL, whose options count positions on the full list. The assignment of
    // mActive after it also replaces whatever start-as-unlinked had set.
    controlled->SetControlParam(binding.mId);
    // The control parameter outlives the editor: a link built again (the editor reopened) is on
    // exactly when its control shows it on, without moving any parameter.
    controlled->mActive = controlled->GetParameterController(binding.mId)->GetValue() > 0.0f;
    return controlled;
}

ViewLinkedControlled::ViewLinkedControlled(const std::string& inTitle, IPresetManager* inPresetManager,
                                           DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                           const std::vector<int32_t>& inParamIds, SynchronousMode inMode)
    : ViewLinked(inTitle, inPresetManager, inGenerator, inParamIds, inMode)
{
}

// Removes each occurrence of the control from the linked list, so spreading a move or resetting to
// defaults does not write the parameter that drives the switch.
void ViewLinkedControlled::SetControlParam(int32_t inParamId)
{
    mControlParamId = inParamId;
    mLinkedParams.erase(std::remove(mLinkedParams.begin(), mLinkedParams.end(), inParamId), mLinkedParams.end());
}

// A linked parameter takes the base path; the control parameter flips the switch instead. Just
// crossing 0 matters: a control going from 0 to 0.5 turns the link on, and from 0.5 to 0.9 changes
// nothing, since ToggleLinkedViewActive returns on an unchanged state.
void ViewLinkedControlled::UpdateViewFromModel(int32_t inParamId)
{
    if (mUpdating)
        return;
    if (inParamId != mControlParamId)
    {
        ViewLinked::UpdateViewFromModel(inParamId);
        return;
    }
    IPresetManager* presets = GetGenerator() ? GetGenerator()->GetPresetManager() : nullptr;
    if (!presets)
        presets = mPresetManager;
    if (IPresetManager::IUndoSystem* undo = presets ? presets->GetUndoSystem() : nullptr)
        undo->SetReverseUndo(false);
    ToggleLinkedViewActive(GetParameterController(mControlParamId)->GetValue() > 0.0f ? 1 : 0);
}

} // namespace Norvane::JuceNorvaneLib
