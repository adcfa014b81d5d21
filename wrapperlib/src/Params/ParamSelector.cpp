/*
 * Ties a selector to the ParamMappingMgr for its whole lifetime, from AddSelector in the
 * constructor to RemoveSelector in the destructor, and keeps one entry for each signal name so
 * that LastEmitted can answer the latest value.
 */
#include "Params/ParamSelector.h"

#include "Params/ParamMappingMgr.h"

namespace Norvane::WrapperLib {

ParamSelector::ParamSelector(ParamMappingMgr& inManager, uint32_t inMappable, int32_t inMappingIndex,
                             bool inShowPrefix)
    : mManager(inManager), mMappable(inMappable), mMappingIndex(inMappingIndex), mShowPrefix(inShowPrefix)
{
    mManager.AddSelector(inMappable, this);
}

ParamSelector::~ParamSelector()
{
    // Needs the manager still alive, so the manager must outlive its selectors.
    mManager.RemoveSelector(this);
}

void ParamSelector::Emit(const std::string& inSignal, int32_t inValue)
{
    for (auto& entry : mEmitted)
        if (entry.first == inSignal)
        {
            entry.second = inValue;
            return;
        }
    mEmitted.emplace_back(inSignal, inValue);
}

int32_t ParamSelector::LastEmitted(const std::string& inSignal) const
{
    for (const auto& entry : mEmitted)
        if (entry.first == inSignal)
            return entry.second;
    return -1;
}

} // namespace Norvane::WrapperLib
