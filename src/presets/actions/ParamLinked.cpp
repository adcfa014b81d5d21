/*
 * Spreads a change of one group member to the others, through writes that can notify this same
 * action again. Create checks the element and listens to the optional switch and to each member.
 * Each notification then claims mCurrentId, updates the link state or writes the other members
 * through SetMember, and frees mCurrentId at the end. While it is claimed, notifications of other
 * parameters are dropped, which stops the group from echoing.
 */
#include "actions/ParamLinked.h"

#include "actions/ParamActionTools.h"

#include "CException.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ParamIds.h"
#include "Params/IParamManager.h"
#include "Preset/IPresetManager.h"
#include "xml_tools.h"

#include <memory>

namespace Norvane::WrapperLib {

using namespace ParamActionTools;

namespace {

// An absent attribute reads as false; the parsing is reached only when it exists.
bool BoolAttribute(const XmlNode* inNode, const char* inName)
{
    const XmlAttribute* attribute = FindAttribute(inNode, inName);
    return attribute && xml_tools::GetBoolAttribute(attribute, NodeName(inNode));
}

} // namespace

IParamAction* ParamLinked::Create(XmlNode* inElement, const std::string& /*inElementName*/,
                                  const NameResolver& inResolver, IParamActionHost* inController,
                                  Context& ioContext)
{
    // This test comes first, so an element skipped here has none of its other attributes or
    // children checked.
    if (BoolAttribute(inElement, "tonebay") && InstrumentIds::GetCurrentInstrumentIndex() != 1)
        return nullptr;

    // -1 stands for no switch, hence the signed type beside unsigned parameter ids.
    int32_t linkId = -1;
    if (FindAttribute(inElement, "link"))
    {
        const uint32_t id = ResolveRequired(inElement, "link", inResolver, ioContext, "[ParamLinked]");
        if (!Descriptor(inController, id).mDefaultValue.IsFloat())
            NTHROW("[ParamLinked] Link param must be a float param");
        linkId = static_cast<int32_t>(id);
    }

    std::vector<Member> members;
    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name = NodeName(child);
        if (name != "param")
            NTHROW("[ParamLinked] Unknown node " + name);
        const uint32_t paramId = ResolveRequired(child, "name", inResolver, ioContext, "[ParamLinked]");
        // The 0 set here also marks an id that belongs to no slot; such an id passes only if it is
        // an internal parameter.
        uint32_t slotId = 0;
        inController->GetParametersModifier().GetDescProxy().GetSlotIdFromParamId(paramId, slotId);
        if (!InternalParamIds::IsInternalParam(paramId) && slotId == 0)
            NTHROW("ParamLinked must be used with internal parameters only");
        if (!Descriptor(inController, paramId).mDefaultValue.IsFloat())
            NTHROW("[ParamLinked] " + ParamName(inController, paramId) + " is not a float param");
        const bool reverse = BoolAttribute(child, "reverse");
        const bool master = BoolAttribute(child, "master");
        // Switching the link on gives every member the first one's value as it is, with no 1 -
        // value step, so reversed members can't be combined with a switch.
        if (reverse && linkId != -1)
            NTHROW("[ParamLinked] reverse and link_param does not work well together");
        members.push_back({paramId, reverse, master});
    }
    if (members.empty())
        NTHROW("[ParamLinked] Found no parameters to link ");

    auto action = std::make_unique<ParamLinked>(inController, linkId, std::move(members));
    if (linkId != -1)
        action->Listen(static_cast<uint32_t>(linkId));
    for (const Member& member : action->mMembers)
        action->Listen(member.mParamId);
    return action.release();
}

// Without a switch the link is on from the start. With one it stays off until a notification
// brings a value above 0.
ParamLinked::ParamLinked(IParamActionHost* inController, int32_t inLinkId, std::vector<Member> inMembers)
    : IParamAction(inController)
    , mLinkId(inLinkId)
    , mMembers(std::move(inMembers))
    , mLinkOn(inLinkId == -1)
{
}

ParamLinked::~ParamLinked() = default;

void ParamLinked::SetMember(const Member& inMember, float inValue)
{
    mController->GetParamManager().BeginEdit(ParamChangeOrigin::kProgram, inMember.mParamId);
    WriteFloat(mController, inMember.mParamId, inValue);
    mController->GetParamManager().EndEdit(ParamChangeOrigin::kProgram, inMember.mParamId);
}

void ParamLinked::ParamChangedNotification(uint32_t inParamId, const ParamValue* inValue, uint32_t /*inOrigin*/)
{
    const int32_t id = static_cast<int32_t>(inParamId);
    // Writes made by SetMember can come back as notifications of the other members. Their id
    // differs from the claimed one, so they end here instead of starting another round.
    if (mCurrentId != 0 && mCurrentId != id)
        return;
    // Tested before mCurrentId is claimed, so this return leaves the action idle.
    if (!inValue || !inValue->IsFloat())
        return;
    mCurrentId = id;
    const float value = inValue->GetFloat();
    const bool isLink = mLinkId != -1 && id == mLinkId;

    Norvane::JuceNorvaneLib::IPresetManager* presets = mController->GetActionsPresetManager();
    if (presets && presets->IsPresetLoading())
    {
        // The loaded switch state is recorded without aligning the members, which would overwrite
        // values the preset brings.
        if (isLink)
            mLinkOn = value > 0.0f;
        bool master = false;
        for (const Member& member : mMembers)
            master = master || (member.mParamId == inParamId && member.mMaster);
        if (!master)
        {
            // An early return must free the id too, or every other parameter would be ignored from
            // then on.
            mCurrentId = 0;
            return;
        }
    }

    if (isLink)
    {
        const bool on = value > 0.0f;
        // Only a real change of state aligns the members; a switch moving from 0.6 to 1 is on both
        // times and writes nothing.
        if (on != mLinkOn)
        {
            mLinkOn = on;
            if (on)
            {
                // Read once before the loop, so all members get the same value whatever the writes
                // set off.
                const float first = ReadFloat(mController, mMembers.front().mParamId);
                for (const Member& member : mMembers)
                    SetMember(member, first);
            }
        }
    }
    else if (mLinkOn)
    {
        bool reverse = false;
        for (const Member& member : mMembers)
            if (member.mParamId == inParamId)
                reverse = member.mReverse;
        // Only the relation to the changed member matters. If a plain member moves to 0.3, plain
        // members get 0.3 and reversed ones 0.7; if a reversed member moves to 0.3, reversed ones
        // get 0.3 and plain ones 0.7.
        for (const Member& member : mMembers)
            if (member.mParamId != inParamId)
                SetMember(member, member.mReverse == reverse ? value : 1.0f - value);
    }
    mCurrentId = 0;
}

} // namespace Norvane::WrapperLib
