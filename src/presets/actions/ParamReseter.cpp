/*
 * Turns a "param_reseter" element into ready lists of parameter ids and values, and writes them
 * when the source changes. All expressions, defaults and runs are worked out in Create, so a
 * notification only picks a group and Apply writes it. Child groups are tied to the source by item
 * text, not by position. The two loading parameters only set flags, which the source branch
 * consults together with the preset manager before it resets anything.
 */
#include "actions/ParamReseter.h"

#include "actions/ParamActionTools.h"

#include "CException.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "Preset/IPresetManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Norvane::WrapperLib {

using namespace ParamActionTools;

namespace {

// The reset value of one parameter from the attributes of its "param" element.
float ResetValue(const XmlNode* inParam, const ParamDescriptor& inDescriptor, const Context& inContext)
{
    const XmlAttribute* norm = FindAttribute(inParam, "defaultvalnorm");
    const XmlAttribute* mapped = FindAttribute(inParam, "defaultvalmapped");
    const XmlAttribute* item = FindAttribute(inParam, "default_item");
    const std::string exclusive = "[ParamReseter] param " + inDescriptor.mName +
                                  ": \"defaultvalnorm\", \"defaultvalmapped\", and \"default_item\" are exclusive.";
    if (norm)
    {
        if (mapped || item)
            NTHROW(exclusive);
        // Taken as already normalized: the result is neither converted nor clamped.
        return static_cast<float>(Evaluate(AttributeText(norm), inContext));
    }
    if (mapped)
    {
        if (item)
            NTHROW(exclusive);
        // Given in the parameter's plain units, so it goes through the parameter's own mapping to
        // become normalized.
        return inDescriptor.mMapping.PlainToNormalized(static_cast<float>(Evaluate(AttributeText(mapped), inContext)));
    }
    if (item)
    {
        // Fractions are cut off, so 2.9 selects item 2.
        const double evaluated = std::trunc(Evaluate(AttributeText(item), inContext));
        const int64_t count = static_cast<int64_t>(inDescriptor.mItemTexts.size());
        // Written as a negated range test so that a NaN result, which fails both comparisons, is
        // rejected as well.
        if (!(evaluated >= 0.0 && evaluated < static_cast<double>(count)))
            NTHROW("[ParamReseter] " + inDescriptor.mName + ": default_item " +
                   std::to_string(static_cast<int64_t>(evaluated)) + " invalid. Parameter has " + std::to_string(count) +
                   " discrete values.");
        // Items are spread evenly over 0 to 1: item 2 of 5 gives 2 / 4 = 0.5. A single item would
        // divide by zero, so it gives 0.
        return count > 1 ? static_cast<float>(evaluated) / static_cast<float>(count - 1) : 0.0f;
    }
    // With none of the three attributes, the parameter goes back to its own default.
    return inDescriptor.mDefaultValue.IsFloat() ? inDescriptor.mDefaultValue.GetFloat() : 0.0f;
}

// One "param" element (a name, or a run of "nb" identifiers from "first") into the group.
void ReadParamEntries(const XmlNode* inParam, const IParamAction::NameResolver& inResolver,
                      IParamActionHost* inController, const Context& inContext, ParamReseter::Group& ioGroup)
{
    static const std::string kNameOrRun =
        "[ParamReseter] param must either have a \"name\" attribute, or have the \"first\" and \"nb\" attributes.";
    const XmlAttribute* name = FindAttribute(inParam, "name");
    const XmlAttribute* first = FindAttribute(inParam, "first");
    const XmlAttribute* nb = FindAttribute(inParam, "nb");
    std::vector<uint32_t> paramIds;
    if (name)
    {
        if (first || nb)
            NTHROW(kNameOrRun);
        paramIds.push_back(ResolveRequired(inParam, "name", inResolver, inContext, "[ParamReseter]"));
    }
    else
    {
        if (!first || !nb)
            NTHROW(kNameOrRun);
        const uint32_t firstId = ResolveRequired(inParam, "first", inResolver, inContext, "[ParamReseter]");
        // Zero, a negative number or text that atoi can't read gives an empty run: nothing is
        // added and nothing is thrown.
        const int count = std::atoi(AttributeText(nb).c_str());
        if (count > 0)
        {
            // The run stays among the parameters of the first one's kind and slot.
            const uint32_t slotId = GetSlotOfParamId(firstId);
            const bool isInternal = InternalParamIds::IsInternalParam(firstId);
            const InstrumentParamDescProxy& proxy = inController->GetParametersModifier().GetDescProxy();
            // Internal and VST parameters are counted separately, so the limit must come from the
            // list that the first id belongs to.
            const size_t available = isInternal ? proxy.GetNbInternalParams(slotId) : proxy.GetNbVstParams(slotId);
            const size_t firstIndex = GetIndexInSlot(firstId);
            // With 10 parameters in the list and a first index of 8, a run of 2 fits, while a run
            // of 3 reaches 11 and throws with 2 left.
            if (firstIndex + static_cast<size_t>(count) > available)
                NTHROW("[ParamReseter] param run of " + std::to_string(count) + " parameters from " +
                       ParamName(inController, firstId) + " goes past the last parameter of its list (" +
                       std::to_string(available - firstIndex) + " left).");
            for (int index = 0; index < count; ++index)
                paramIds.push_back(firstId + static_cast<uint32_t>(index));
        }
    }
    // The attributes are evaluated again for each parameter of a run, against its own descriptor:
    // default_item 1 gives 0.5 for a parameter with 3 items and 0.25 for one with 5.
    for (uint32_t paramId : paramIds)
    {
        const ParamDescriptor& descriptor = Descriptor(inController, paramId);
        // Data parameters are reset to zero bytes, as many as their default holds; the value
        // attributes are not read for them.
        if (descriptor.mDefaultValue.IsData())
            ioGroup.mData.push_back({paramId, std::vector<uint8_t>(descriptor.mDefaultValue.GetDataSize(), 0)});
        else
            ioGroup.mFloats.push_back({paramId, ResetValue(inParam, descriptor, inContext)});
    }
}

// Entries are appended to the group, never replacing what it holds, so several "all" elements add
// up into one group.
void ReadGroup(XmlNode* inElement, const IParamAction::NameResolver& inResolver, IParamActionHost* inController,
               Context& ioContext, ParamReseter::Group& ioGroup)
{
    ioContext.ForEachExpandedChild(inElement, "param", [&](XmlNode* inParam) {
        ReadParamEntries(inParam, inResolver, inController, ioContext, ioGroup);
    });
}

} // namespace

IParamAction* ParamReseter::Create(XmlNode* inElement, const std::string& /*inElementName*/,
                                   const NameResolver& inResolver, IParamActionHost* inController,
                                   Context& ioContext)
{
    const uint32_t sourceId = Resolve(RequiredText(inElement, "src"), inResolver, ioContext);
    const ParamDescriptor& source = Descriptor(inController, sourceId);
    if (!source.mIsDiscrete)
        NTHROW("[ParamReseter] SrcParam must be discrete: " +
               ApplyStringConstants(RequiredText(inElement, "src"), ioContext.GetStringConstants()));

    Group all;
    std::vector<ChildGroup> children;
    ioContext.ForEachExpandedChild(
        inElement, std::string(),
        [&](XmlNode* inChild) {
            const std::string name = NodeName(inChild);
            if (name == "child")
            {
                const std::string itemName = RequiredText(inChild, "name");
                // The notification finds a group by comparing this text with the selected item's,
                // so a name that matches no item could never be selected and is refused here.
                if (std::find(source.mItemTexts.begin(), source.mItemTexts.end(), itemName) == source.mItemTexts.end())
                    NTHROW("[ParamReseter] Child name:  " + itemName + " not in params names.");
                ChildGroup child{itemName, {}};
                ReadGroup(inChild, inResolver, inController, ioContext, child.mGroup);
                children.push_back(std::move(child));
            }
            else if (name == "all")
            {
                ReadGroup(inChild, inResolver, inController, ioContext, all);
            }
            else
            {
                NTHROW("[ParamReseter] Unknown node " + name);
            }
        });

    // An item that needs no reset of its own still needs a "child" element, which may be empty.
    if (children.size() != source.mItemTexts.size())
        NTHROW("[ParamReseter] Number of child:  " + std::to_string(children.size()) +
               " != Numbers of param values: " + std::to_string(source.mItemTexts.size()));

    auto action = std::make_unique<ParamReseter>(inController, sourceId, std::move(all), std::move(children));
    action->Listen(sourceId);
    // Either loading parameter may be absent, in which case its id is kNoParamId and there is
    // nothing to listen to.
    if (action->mPresetLoadingId != kNoParamId)
        action->Listen(action->mPresetLoadingId);
    if (action->mVstPresetLoadingId != kNoParamId)
        action->Listen(action->mVstPresetLoadingId);
    return action.release();
}

// Both loading ids are looked up here, before Create calls Listen, because Create reads them from
// the finished action.
ParamReseter::ParamReseter(IParamActionHost* inController, uint32_t inSourceId, Group inAllGroup,
                           std::vector<ChildGroup> inChildGroups)
    : IParamAction(inController)
    , mAll(std::move(inAllGroup))
    , mSourceId(inSourceId)
    , mChildGroups(std::move(inChildGroups))
    , mVstPresetLoadingId(VstPresetLoadingId(inController))
    , mPresetLoadingId(PresetLoadingId(inController))
{
}

ParamReseter::~ParamReseter() = default;

// Floats are written first, then data blocks, each in the order of the XML. Both lists may be
// empty.
void ParamReseter::Apply(const Group& inGroup)
{
    for (const FloatEntry& entry : inGroup.mFloats)
        WriteFloat(mController, entry.mParamId, entry.mValue);
    for (const DataEntry& entry : inGroup.mData)
    {
        const uint32_t size = static_cast<uint32_t>(entry.mBytes.size());
        mController->GetParametersModifier().SetInternalValue(entry.mParamId, size, entry.mBytes.data(),
                                                              ParamChangeOrigin::kProgram);
    }
}

void ParamReseter::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t /*inOrigin*/)
{
    if (!inValue || !inValue->IsFloat())
        return;
    const float value = inValue->GetFloat();
    if (inParamId == mSourceId)
    {
        // A repeated value resets nothing, so edits made since the last change survive. The
        // initial -1 lies below the normalized range, which lets the first notification count as a
        // change.
        if (inValue->IsFloatEqual(mLastSourceValue))
            return;
        // Stored before the loading checks: if the source is sent again with the same value after
        // a load, it is no change and the preset's values stay.
        mLastSourceValue = value;
        // A host state restore loads its preset without raising the two parameters.
        Norvane::JuceNorvaneLib::IPresetManager* presets = mController->GetActionsPresetManager();
        // Any one of the three signs of a load is enough to hold back the reset.
        if (mVstPresetLoading || mPresetLoading || (presets && presets->IsPresetLoading()))
            return;
        const std::vector<std::string>& items = Descriptor(mController, mSourceId).mItemTexts;
        if (!items.empty())
        {
            const std::string& selected = items[ItemIndex(value, items.size())];
            for (const ChildGroup& child : mChildGroups)
                if (child.mItemName == selected)
                {
                    // The first group with the selected name wins and the search ends.
                    Apply(child.mGroup);
                    break;
                }
        }
        // Applied after the child group, so a parameter listed in both ends with the value from
        // mAll. It is also applied when no child group matched.
        Apply(mAll);
    }
    else if (inParamId == mVstPresetLoadingId)
    {
        // Only the flag changes; the end of a load does not trigger a reset that was held back
        // during it.
        mVstPresetLoading = value > 0.5f;
    }
    else if (inParamId == mPresetLoadingId)
    {
        mPresetLoading = value > 0.5f;
    }
}

} // namespace Norvane::WrapperLib
