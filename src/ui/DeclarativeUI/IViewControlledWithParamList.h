#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The parameters an element gives a widget that binds by role: the widget's role names (in role
// order), and the names and ids of the element's parameter attributes (in controller order).
struct ParamListInfo
{
    ParamListInfo() = default;
    // Takes over the record's names and ids; the supported names start empty.
    explicit ParamListInfo(ParametersAttributes&& inAttributes);

    // A copy whose supported names are the role names followed by the source's.
    static ParamListInfo CopyWithLeadingNames(const ParamListInfo& inSource,
                                              const std::vector<std::string>& inRoleNames);

    std::vector<std::string> mSupportedNames;
    std::vector<std::string> mGivenNames;
    std::vector<int32_t> mGivenIds;
};

// A binding to several parameters, each in a named role of the widget. One controller is made per
// given parameter, in the given order; each role records the id bound to it (-1 while unbound) and
// the controller that serves it. Roles follow their controller when it is re-targeted.
class IViewControlledWithParamList : public IViewControlled
{
public:
    // The controller index of a role that no given name binds.
    static constexpr uint64_t kNoController = std::numeric_limits<uint64_t>::max();

    // Consumes the info. Throws when a given name is not one of the supported names.
    IViewControlledWithParamList(IParameterControllerGenerator* inGenerator, SmartComponent* inComponent,
                                 ParamListInfo&& inInfo);
    // Throws when the role count is not the number of supported names, or when a given name is not
    // one of them.
    IViewControlledWithParamList(IParameterControllerGenerator* inGenerator, SmartComponent* inComponent,
                                 std::size_t inRoleCount, const std::vector<std::string>& inSupportedNames,
                                 const std::vector<int32_t>& inGivenIds, const std::vector<std::string>& inGivenNames);
    ~IViewControlledWithParamList() override;

    // The first role served by that controller takes the new id; an unbound role is never served.
    void UpdateMappingFromParam(int32_t inIndex, int32_t inParamId) override;

    // Throws "<context>: Missing required parameter ." when the role is unbound (or not a role).
    void CheckRequiredParam(const std::string& inContext, std::size_t inRole) const;
    // The check of the first four roles, those the widget has, with the component's name as context.
    void CheckRequiredParams() const;

    std::size_t GetRoleCount() const { return mRoleParamIds.size(); }
    // -1 for an unbound role or an index past the roles.
    int32_t GetRoleParamId(std::size_t inRole) const;
    // kNoController for an unbound role or an index past the roles.
    uint64_t GetRoleControllerIndex(std::size_t inRole) const;

private:
    void BindRoles(const std::vector<std::string>& inSupportedNames, const std::vector<int32_t>& inGivenIds,
                   const std::vector<std::string>& inGivenNames);
    std::string ContextText() const;

    std::vector<int32_t> mRoleParamIds;
    std::vector<uint64_t> mRoleControllerIndices;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
