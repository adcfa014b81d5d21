/*
 * Turns one parameter change into a step that can be replayed both ways and described in words.
 * Undo and Redo differ only in the value they hand to Apply. The description is built in the
 * constructor and again after a merge, so its text follows the stored values. Building and
 * replaying both go through the controller, which must outlive the step.
 */
#include "VST3/ParameterUndoableChange.h"

#include "Params/ParamIds.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/BaseController.h"
#include "VST3/BaseControllerMessageListener.h"

#include <algorithm>
#include <cstdio>

namespace Norvane::WrapperLib {

ParameterUndoableChange::ParameterUndoableChange(uint32_t inParamId, const ParamValue& inOldValue,
                                                 const ParamValue& inNewValue, BaseController* inController)
    : mParamId(inParamId), mOldValue(inOldValue), mNewValue(inNewValue), mController(inController)
{
    BuildDescription();
}

bool ParameterUndoableChange::Redo()
{
    return Apply(mNewValue);
}

bool ParameterUndoableChange::Undo()
{
    return Apply(mOldValue);
}

bool ParameterUndoableChange::Apply(const ParamValue& inValue)
{
    // The begin and end calls must stay paired around the post, so that the change counts as one
    // complete gesture.
    mController->BeginEdit(ParamChangeOrigin::kProgram, mParamId);
    mController->PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                                          mParamId, inValue);
    mController->EndEdit(ParamChangeOrigin::kProgram, mParamId);
    if (PresetManager* manager = mController->GetPresetManager())
        manager->SetPresetModified(0);
    return true;
}

bool ParameterUndoableChange::MergeWith(const Norvane::JuceNorvaneLib::UndoableChange& inLater)
{
    // A step of another class or another parameter is refused and this one stays untouched.
    // Merging 0.3 to 0.5 into 0.2 to 0.3 leaves one step, 0.2 to 0.5.
    const auto* later = dynamic_cast<const ParameterUndoableChange*>(&inLater);
    if (!later || later->mParamId != mParamId)
        return false;
    mNewValue = later->mNewValue;
    BuildDescription();
    return true;
}

std::string ParameterUndoableChange::ValueText(const ParamValue& inValue) const
{
    const float value = inValue.GetFloat();
    const ParamDescriptor& descriptor = mController->GetDescProxy().GetDescriptorFromParamId(mParamId);
    if (!descriptor.mItemTexts.empty())
    {
        // Splits 0 to 1 into equal shares, one per item: with 4 items, 0.5 gives index 2. The
        // clamp is needed at the top, where 1.0 gives 4, one past the last item.
        const int count = static_cast<int>(descriptor.mItemTexts.size());
        const int index = std::clamp(static_cast<int>(static_cast<float>(count) * value), 0, count - 1);
        return descriptor.mItemTexts[static_cast<size_t>(index)];
    }
    if (InternalParamIds::IsInternalParam(mParamId))
    {
        // "%f" prints six decimals and the last three are cut off, not rounded: 0.123789 shows as
        // "0.123".
        char text[64];
        std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
        std::string printed(text);
        printed.resize(printed.size() >= 3 ? printed.size() - 3 : 0);
        return printed;
    }
    auto* parameter = dynamic_cast<VstParam*>(mController->GetParameter(mParamId));
    if (!parameter)
        return {};
    // Zero-filled, so the loop below ends at once if toString writes nothing.
    Steinberg::Vst::String128 host{};
    parameter->toString(static_cast<Steinberg::Vst::ParamValue>(value), host);
    std::string text;
    for (size_t i = 0; i < 127 && host[i] != 0; ++i)
        text += static_cast<char>(host[i]);
    if (!parameter->GetUnit().empty())
        text += " " + parameter->GetUnit();
    return text;
}

void ParameterUndoableChange::BuildDescription()
{
    BaseParameter* parameter = mController->GetParameter(mParamId);
    const std::string name = parameter ? parameter->GetName() : std::string();
    // A value that is not a float has no readable text, so ValueText is not called for it.
    if (!mOldValue.IsFloat())
    {
        mDescription = name + " modified";
        return;
    }
    mDescription = name + " : " + ValueText(mOldValue) + " --> " + ValueText(mNewValue);
}

} // namespace Norvane::WrapperLib
