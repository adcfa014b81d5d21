/*
 * Adds named roles to the parameter binding: the position of a name in the supported list is its
 * role. The base constructor creates one entry per given id, then BindRoles matches the given
 * names to roles and notes the id and entry index of each, relying on ids and entries having the
 * same order. Later id changes arrive through UpdateMappingFromParam, and the checks and getters
 * read the stored roles.
 */
#include "DeclarativeUI/IViewControlledWithParamList.h"

#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"

#include <algorithm>
#include <utility>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

const char* const kLocation = "DeclarativeUI/IViewControlledWithParamList";

// The most roles that CheckRequiredParams looks at.
constexpr std::size_t kCheckedRoles = 4;

} // namespace

ParamListInfo::ParamListInfo(ParametersAttributes&& inAttributes)
    : mGivenNames(std::move(inAttributes.mNames))
    , mGivenIds(std::move(inAttributes.mIds))
{
}

ParamListInfo ParamListInfo::CopyWithLeadingNames(const ParamListInfo& inSource,
                                                  const std::vector<std::string>& inRoleNames)
{
    // The new names take the roles from 0 and push those of the source up: after two leading
    // names, role 0 of the source is role 2.
    ParamListInfo copy(inSource);
    copy.mSupportedNames = inRoleNames;
    copy.mSupportedNames.insert(copy.mSupportedNames.end(), inSource.mSupportedNames.begin(),
                                inSource.mSupportedNames.end());
    return copy;
}

IViewControlledWithParamList::IViewControlledWithParamList(IParameterControllerGenerator* inGenerator,
                                                           SmartComponent* inComponent, ParamListInfo&& inInfo)
    : IViewControlled(inGenerator, inInfo.mGivenIds, inComponent)
{
    // The base has read the ids by now; moving the info any earlier would have given it an empty
    // list.
    const ParamListInfo info(std::move(inInfo));
    BindRoles(info.mSupportedNames, info.mGivenIds, info.mGivenNames);
}

IViewControlledWithParamList::IViewControlledWithParamList(IParameterControllerGenerator* inGenerator,
                                                           SmartComponent* inComponent, std::size_t inRoleCount,
                                                           const std::vector<std::string>& inSupportedNames,
                                                           const std::vector<int32_t>& inGivenIds,
                                                           const std::vector<std::string>& inGivenNames)
    : IViewControlled(inGenerator, inGivenIds, inComponent)
{
    // The base is complete at this point, so a throw runs its destructor, which unlinks the widget
    // again.
    if (inRoleCount != inSupportedNames.size())
        throw CException(ContextText() + " : param count and param name incompatible", kLocation, __LINE__);
    BindRoles(inSupportedNames, inGivenIds, inGivenNames);
}

IViewControlledWithParamList::~IViewControlledWithParamList() = default;

std::string IViewControlledWithParamList::ContextText() const
{
    return GetComponent() ? GetComponent()->getName().toStdString() : std::string("IViewControlledWithParamList");
}

void IViewControlledWithParamList::BindRoles(const std::vector<std::string>& inSupportedNames,
                                             const std::vector<int32_t>& inGivenIds,
                                             const std::vector<std::string>& inGivenNames)
{
    // Every role starts unbound, so a supported name that is not given keeps -1 and kNoController.
    mRoleParamIds.assign(inSupportedNames.size(), -1);
    mRoleControllerIndices.assign(inSupportedNames.size(), kNoController);
    for (std::size_t given = 0; given < inGivenNames.size(); ++given)
    {
        const auto found = std::find(inSupportedNames.begin(), inSupportedNames.end(), inGivenNames[given]);
        if (found == inSupportedNames.end())
            throw CException(ContextText() + " : unsupported parameter " + inGivenNames[given], kLocation, __LINE__);
        const auto role = static_cast<std::size_t>(found - inSupportedNames.begin());
        // A name without an id (a shorter id list) binds nothing.
        if (given >= inGivenIds.size())
            continue;
        // With supported names A, B, C, given names C, A and ids 7, 9, role 2 gets id 7 and entry
        // 0, role 0 gets id 9 and entry 1, and role 1 stays unbound. If a name is given twice, the
        // later one wins.
        mRoleParamIds[role] = inGivenIds[given];
        mRoleControllerIndices[role] = given;
    }
}

void IViewControlledWithParamList::UpdateMappingFromParam(int32_t inIndex, int32_t inParamId)
{
    // Rejected before the cast below, which would turn -1 into a huge index.
    if (inIndex < 0)
        return;
    // Searches by entry index, as the id is the very thing that changed. An entry without a role
    // changes nothing.
    for (std::size_t role = 0; role < mRoleControllerIndices.size(); ++role)
        if (mRoleControllerIndices[role] == static_cast<uint64_t>(inIndex))
        {
            mRoleParamIds[role] = inParamId;
            return;
        }
}

void IViewControlledWithParamList::CheckRequiredParam(const std::string& inContext, std::size_t inRole) const
{
    // A role past the end of the list also reads as -1, so it counts as missing.
    if (GetRoleParamId(inRole) == -1)
        throw CException(inContext + ": Missing required parameter .", kLocation, __LINE__);
}

void IViewControlledWithParamList::CheckRequiredParams() const
{
    const std::string context = GetComponent() ? GetComponent()->getName().toStdString() : std::string();
    // With six roles, roles 4 and 5 may stay unbound; with two, both are checked.
    const std::size_t count = std::min(kCheckedRoles, mRoleParamIds.size());
    for (std::size_t role = 0; role < count; ++role)
        CheckRequiredParam(context, role);
}

int32_t IViewControlledWithParamList::GetRoleParamId(std::size_t inRole) const
{
    return inRole < mRoleParamIds.size() ? mRoleParamIds[inRole] : -1;
}

uint64_t IViewControlledWithParamList::GetRoleControllerIndex(std::size_t inRole) const
{
    // Callers have to compare the result with kNoController before using it as an index.
    return inRole < mRoleControllerIndices.size() ? mRoleControllerIndices[inRole] : kNoController;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
