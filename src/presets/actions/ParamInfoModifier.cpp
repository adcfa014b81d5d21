/*
 * Builds the action from its XML element, then swaps the destination's name, default value and
 * unit as the source moves. Create reads the entries in document order, and that order is their
 * only link to the source's values: the first child serves item 0, the second item 1. The
 * notification turns the source's float into an item index and applies the entry at that position.
 */
#include "actions/ParamInfoModifier.h"

#include "actions/ParamActionTools.h"

#include "CException.h"
#include "Params/IParamManager.h"

#include <cstdlib>
#include <memory>

namespace Norvane::WrapperLib {

using namespace ParamActionTools;

IParamAction* ParamInfoModifier::Create(XmlNode* inElement, const NameResolver& inResolver,
                                        IParamActionHost* inController, Context& ioContext)
{
    const uint32_t sourceId = ResolveRequired(inElement, "src", inResolver, ioContext, "[DISCRETE PARAM CONVERTER]");
    const uint32_t destinationId =
        ResolveRequired(inElement, "dest", inResolver, ioContext, "[DISCRETE PARAM CONVERTER]");

    std::vector<Entry> entries;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name = NodeName(child);
        if (name != "child")
            NTHROW("[DISCRETE PARAM CONVERTER] Unknown node " + name);
        Entry entry;
        entry.mName = ApplyStringConstants(RequiredText(child, "name"), ioContext.GetStringConstants());
        const XmlAttribute* defaultValue = FindAttribute(child, "defaultvalnorm");
        // A missing attribute gives 0.5, the middle of the normalized range, while text that atof
        // can't read gives 0.
        entry.mDefaultValue = defaultValue ? static_cast<float>(std::atof(AttributeText(defaultValue).c_str())) : 0.5f;
        const XmlAttribute* unit = FindAttribute(child, "unit");
        entry.mUnit = unit ? AttributeText(unit) : std::string();
        // Presence alone counts here; the attribute's text is not read.
        entry.mResetOnChange = FindAttribute(child, "reset_on_change") != nullptr;
        entries.push_back(std::move(entry));
    }

    // Every value of the source needs its entry.
    const ParamDescriptor& source = Descriptor(inController, sourceId);
    if (!source.mIsDiscrete)
        NTHROW("[DISCRETE PARAM CONVERTER] Source param must be discrete: " + source.mName);
    // Extra entries are accepted, too few are not: a source with 3 items takes 3 or 4 children but
    // throws on 2.
    if (entries.size() < source.mItemTexts.size())
        NTHROW("[DISCRETE PARAM CONVERTER] " + std::to_string(entries.size()) + " child for " + source.mName +
               ", which has " + std::to_string(source.mItemTexts.size()) + " discrete values.");

    // The unique_ptr keeps ownership until release, so the action is freed if Listen throws.
    auto action = std::make_unique<ParamInfoModifier>(inController, sourceId, destinationId, std::move(entries));
    action->Listen(sourceId);
    return action.release();
}

ParamInfoModifier::ParamInfoModifier(IParamActionHost* inController, uint32_t inSourceId, uint32_t inDestinationId,
                                     std::vector<Entry> inEntries)
    : IParamAction(inController)
    , mEntries(std::move(inEntries))
    , mParamIds{inSourceId, inDestinationId}
{
}

ParamInfoModifier::~ParamInfoModifier() = default;

void ParamInfoModifier::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t /*inOrigin*/)
{
    if (mParamIds.size() != 2 || inParamId != mParamIds[0] || !inValue || !inValue->IsFloat() || mEntries.empty())
        return;
    const size_t count = Descriptor(mController, mParamIds[0]).mItemTexts.size();
    // The constructor takes a list of any length, so the index is clamped to the last entry. The
    // empty check above must stay first, since size() - 1 would wrap on an empty list.
    const size_t index = std::min(ItemIndex(inValue->GetFloat(), count), mEntries.size() - 1);
    const Entry& entry = mEntries[index];
    const uint32_t destination = mParamIds[1];
    mController->GetParamManager().SetParamName(destination, entry.mName);
    mController->GetParamManager().SetParamFloat(destination, entry.mDefaultValue);
    mController->GetParamManager().SetParamUnit(destination, entry.mUnit);
    // The value is written last, once the destination already carries its new name, default and
    // unit.
    if (entry.mResetOnChange)
        WriteFloat(mController, destination, entry.mDefaultValue);
}

} // namespace Norvane::WrapperLib
