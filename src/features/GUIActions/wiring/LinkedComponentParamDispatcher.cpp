/*
 * Makes a set of follower parameters track a master. Create turns the XML attributes into
 * parameter ids, and the constructor opens the signal and the two slots through which the rest is
 * driven. SetStatus decides who leads and who follows, MasterChanged turns a master value into
 * follower targets, and UpdateViewFromModel refreshes a follower's offset when it moves. They
 * share mMasterValue, where -1 means no master value yet, and mLinkedDifferences, whose keys are
 * the followers and whose values are master minus follower.
 */
#include "GUIActions/wiring/LinkedComponentParamDispatcher.h"

#include "CException.h"
#include "DeclarativeUI/IParameterController.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace Norvane::JuceNorvaneLib {

namespace {

// Throws with the attribute's name when it is absent, so the result can be used without a null
// test.
const rapidxml::xml_attribute<char>* Required(const rapidxml::xml_node<char>* inElement, const char* inName)
{
    const rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
    if (!attribute)
        NTHROW(std::string("[LINKED COMPONENT PARAM DISPATCHER] Missing attribute ") + inName);
    return attribute;
}

// An absent attribute reads as empty text. The length is passed because rapidxml can be set to
// leave values unterminated.
std::string TextOf(const rapidxml::xml_attribute<char>* inAttribute)
{
    return inAttribute ? std::string(inAttribute->value(), inAttribute->value_size()) : std::string();
}

} // namespace

LinkedComponentParamDispatcher* LinkedComponentParamDispatcher::Create(rapidxml::xml_node<char>* inElement,
                                                                       const std::string& inTitle,
                                                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    const bool signalMode = TextOf(inElement->first_attribute("update-mode")) == "signal";
    const std::string prefix = TextOf(Required(inElement, "param_prefix"));
    const std::string suffix = TextOf(inElement->first_attribute("param_suffix"));
    // Text that does not start with a number gives 0 from atoi, and so an empty family.
    const int count = std::atoi(TextOf(Required(inElement, "params_count")).c_str());
    const bool absolute = std::atoi(TextOf(inElement->first_attribute("absolute_link")).c_str()) == 1;
    const bool keep = std::atoi(TextOf(inElement->first_attribute("keep_diff")).c_str()) == 1;
    // A count of 0 or less is an empty family: a dispatcher that links nothing.
    std::vector<int32_t> ids;
    // Numbers start at 1 but positions at 0: prefix "amp", suffix "_on" and a count of 2 give
    // "amp1_on" at position 0 and "amp2_on" at position 1.
    for (int i = 1; i <= count; ++i)
    {
        bool internal = false;
        ids.push_back(ioContext.mParamNameToId(std::string(), prefix + std::to_string(i) + suffix, internal));
    }
    return new LinkedComponentParamDispatcher(inTitle, ioContext.mGenerator, ids, signalMode, absolute, keep);
}

LinkedComponentParamDispatcher::LinkedComponentParamDispatcher(const std::string& inTitle,
                                                               DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                                               const std::vector<int32_t>& inParamIds, bool inSignalMode,
                                                               bool inAbsoluteLink, bool inKeepDifference)
    : ISmartComponentListener(inTitle),
      IViewControlled(inGenerator, inParamIds, nullptr, IViewControlled::MayBeEmpty()),
      mKeepDifference(inKeepDifference),
      mSignalMode(inSignalMode),
      mAbsoluteLink(inAbsoluteLink)
{
    DeclarativeUI::Signals::RegisterSignal("lcpd_updateparam", &mUpdateParam);
    // Both slot functions capture this, so their connections must end before the object does.
    DeclarativeUI::Slots::RegisterSlot<void(int, int)>(
        "LinkedComponentParamDispatcherStatus",
        std::function<void(int, int)>([this](int inPosition, int inStatus) { SetStatus(inPosition, inStatus); }));
    DeclarativeUI::Slots::RegisterSlot<void(int, float)>(
        "lcpdParamChanged",
        std::function<void(int, float)>([this](int inParamId, float inValue) { MasterChanged(inParamId, inValue); }));
}

LinkedComponentParamDispatcher::~LinkedComponentParamDispatcher()
{
    // Done in the body, while the maps the slots use still exist.
    ExpireSlotConnections();
}

void LinkedComponentParamDispatcher::SetStatus(int inPosition, int inStatus)
{
    if (inPosition < 0 || static_cast<size_t>(inPosition) >= GetEntries().size())
        return;
    const int32_t id = GetParamIdFromIdx(inPosition);
    switch (inStatus)
    {
    case 0:
        mLinkedDifferences.erase(id);
        mLinkedBeforeMaster.erase(id);
        break;
    case 1:
        // Linking a member that is already linked keeps the difference it has.
        if (mLinkedDifferences.count(id) == 0)
        {
            // Linked before any master: there is no difference yet; the first master records it.
            if (mMasterValue == -1.0f)
            {
                // The 0 is a placeholder; the entry itself is what makes the member a follower.
                mLinkedDifferences[id] = 0.0f;
                mLinkedBeforeMaster.insert(id);
            }
            else
                mLinkedDifferences[id] = mMasterValue - GetParameterController(id)->GetValue();
        }
        break;
    case 3:
        mMasterParamId = id;
        mMasterValue = GetParameterController(id)->GetValue();
        // The master must not stay among its own followers, and it must leave mLinkedBeforeMaster
        // before the loop below, which would otherwise enter it again.
        mLinkedDifferences.erase(id);
        mLinkedBeforeMaster.erase(id);
        // With the master at 0.7 and a waiting member at 0.5, the difference recorded is 0.2.
        for (const int32_t member : mLinkedBeforeMaster)
            mLinkedDifferences[member] = mMasterValue - GetParameterController(member)->GetValue();
        mLinkedBeforeMaster.clear();
        break;
    default: break;
    }
}

void LinkedComponentParamDispatcher::MasterChanged(int inParamId, float inValue)
{
    if (mMasterParamId == -1 || inParamId != mMasterParamId)
        return;
    // Has to be computed before mMasterValue is overwritten, since the step is new value minus
    // previous one.
    const float delta = mMasterValue == -1.0f ? 0.0f : inValue - mMasterValue;
    mMasterValue = inValue;
    for (const auto& [member, difference] : mLinkedDifferences)
    {
        const float current = GetParameterController(member)->GetValue();
        // Absolute link wins over keep difference, and the plain step is the fallback. With the
        // master going from 0.5 to 0.7 and a follower at 0.6 (difference -0.1), absolute gives 0.7
        // while the other two give 0.8.
        float target = current + delta;
        if (mAbsoluteLink)
            target = inValue;
        else if (mKeepDifference)
            target = inValue - difference;
        target = std::clamp(target, 0.0f, 1.0f);
        // A follower already at its target, such as one held at 1.0 by the clamp, is neither
        // written nor signalled.
        if (target == current)
            continue;
        if (mSignalMode)
            mUpdateParam(member, target);
        else
            SetParamValue(member, target, false);
    }
}

void LinkedComponentParamDispatcher::UpdateViewFromModel(int32_t inParamId)
{
    // A follower moved to 0.2 under a master at 0.6 gets the new difference 0.4, which the next
    // master move in keep-difference mode starts from. Parameters that are not followers are
    // ignored.
    auto found = mLinkedDifferences.find(inParamId);
    if (found != mLinkedDifferences.end() && mMasterValue != -1.0f)
        found->second = mMasterValue - GetParameterController(inParamId)->GetValue();
}

} // namespace Norvane::JuceNorvaneLib
