// Binding a widget to parameters in named roles: roles bind by name whatever the order of the
// element's parameters, unknown names and missing required roles stop the build, and roles follow
// their controller when it is re-targeted.
#include "BindingTestSupport.h"
#include "ControlTestSupport.h"
#include "UITestSupport.h"
#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SmartComponent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using DeclarativeUI::IViewControlledWithParamList;
using DeclarativeUI::ParamListInfo;

namespace {

constexpr uint64_t kNone = IViewControlledWithParamList::kNoController;

// A loader-like widget with two roles: the sample and its short name.
class TwoRoleWidget : public DeclarativeUI::SmartComponent, public IViewControlledWithParamList
{
public:
    TwoRoleWidget(DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<std::string>& inNames,
                  const std::vector<int32_t>& inIds)
        : SmartComponent("Loader")
        , IViewControlledWithParamList(inGenerator, this, 2, {"sample", "shortname"}, inIds, inNames)
    {
    }
    ~TwoRoleWidget() override { ExpireSlotConnections(); }
    void UpdateViewFromModel(int32_t) override {}
};

// The binding alone, on a component of its own or none.
struct Bare : IViewControlledWithParamList
{
    using IViewControlledWithParamList::IViewControlledWithParamList;
    void UpdateViewFromModel(int32_t) override {}
};

using controltest::ErrorOf;
constexpr const char* kNoError = "no error";

} // namespace

TEST(ParamRoles, RolesBindByNameInAnyOrder)
{
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    struct Case
    {
        const char* mWhat;
        std::vector<std::string> mNames;
        std::vector<int32_t> mIds;
        std::vector<int32_t> mRoleIds;
        std::vector<uint64_t> mControllers;
        std::string mError; // empty: built
    };
    const std::vector<Case> cases = {
        {"in role order", {"sample", "shortname"}, {10, 20}, {10, 20}, {0, 1}, ""},
        {"out of order", {"shortname", "sample"}, {20, 10}, {10, 20}, {1, 0}, ""},
        {"one role only", {"shortname"}, {20}, {-1, 20}, {kNone, 0}, ""},
        {"a later name wins", {"sample", "sample"}, {10, 11}, {11, -1}, {1, kNone}, ""},
        {"unsupported", {"sample", "volume"}, {10, 30}, {}, {}, "Loader : unsupported parameter volume"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mWhat);
        std::optional<TwoRoleWidget> widget;
        const std::string error = ErrorOf([&] { widget.emplace(&generator, c.mNames, c.mIds); });
        if (!c.mError.empty())
        {
            EXPECT_NE(error.find(c.mError), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, kNoError);
        ASSERT_EQ(widget->GetRoleCount(), 2u);
        for (std::size_t role = 0; role < 2; ++role)
        {
            EXPECT_EQ(widget->GetRoleParamId(role), c.mRoleIds[role]) << "role " << role;
            EXPECT_EQ(widget->GetRoleControllerIndex(role), c.mControllers[role]) << "role " << role;
        }
        // One controller per given parameter, in the given order.
        ASSERT_EQ(widget->GetEntries().size(), c.mIds.size());
        for (std::size_t i = 0; i < c.mIds.size(); ++i)
            EXPECT_EQ(widget->GetEntries()[i].mController->GetParamId(), c.mIds[i]);
    }
}

TEST(ParamRoles, RoleCountMustMatchTheNames)
{
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    DeclarativeUI::SmartComponent component("Eq");
    EXPECT_NE(ErrorOf([&] { Bare(&generator, &component, 3, {"gain", "freq"}, {1}, {"gain"}); })
                  .find("Eq : param count and param name incompatible"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { Bare(&generator, nullptr, 1, {"gain", "freq"}, {1}, {"gain"}); })
                  .find("IViewControlledWithParamList : param count and param name incompatible"),
              std::string::npos);
}

// The check reads only the roles the widget has: a two-role widget with both bound passes (it used
// to read roles 2 and 3 past its table), one without role 0 stops with the component's name.
TEST(ParamRoles, RequiredRolesAreCheckedWithinTheTable)
{
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    TwoRoleWidget both(&generator, {"shortname", "sample"}, {20, 10});
    EXPECT_EQ(ErrorOf([&] { both.CheckRequiredParams(); }), kNoError);

    TwoRoleWidget noSample(&generator, {"shortname"}, {20});
    const std::string error = ErrorOf([&] { noSample.CheckRequiredParams(); });
    EXPECT_EQ(error.rfind("Loader: Missing required parameter .", 0), 0u) << error;
    EXPECT_EQ(ErrorOf([&] { noSample.CheckRequiredParam("ctx", 1); }), kNoError);
    EXPECT_NE(ErrorOf([&] { noSample.CheckRequiredParam("ctx", 5); }).find("ctx: Missing required parameter ."),
              std::string::npos);
}

// "SetParamIdForIndex" re-targets a controller; the role it serves follows, and a role that no
// parameter binds stays unbound even when controller 0 moves.
TEST(ParamRoles, RolesFollowRetargetedControllers)
{
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    TwoRoleWidget both(&generator, {"shortname", "sample"}, {20, 10});
    both.SetParamIdForIndexAndUpdate(1, 11);
    EXPECT_EQ(both.GetRoleParamId(0), 11);
    EXPECT_EQ(both.GetRoleParamId(1), 20);
    both.SetParamIdForIndexAndUpdate(0, 21);
    EXPECT_EQ(both.GetRoleParamId(0), 11);
    EXPECT_EQ(both.GetRoleParamId(1), 21);

    TwoRoleWidget nameOnly(&generator, {"shortname"}, {20});
    nameOnly.SetParamIdForIndexAndUpdate(0, 70);
    EXPECT_EQ(nameOnly.GetRoleParamId(0), -1) << "the unbound sample role took controller 0's parameter";
    EXPECT_EQ(nameOnly.GetRoleParamId(1), 70);
    EXPECT_NE(ErrorOf([&] { nameOnly.CheckRequiredParam("Loader", 0); }), kNoError);
}

TEST(ParamRoles, InfoTakesTheElementsNamesAndIds)
{
    DeclarativeUI::ParametersAttributes attributes;
    attributes.mNames = {"shortname", "sample"};
    attributes.mIds = {20, 10};
    const ParamListInfo info(std::move(attributes));
    EXPECT_TRUE(info.mSupportedNames.empty());
    EXPECT_EQ(info.mGivenNames, (std::vector<std::string>{"shortname", "sample"}));
    EXPECT_EQ(info.mGivenIds, (std::vector<int32_t>{20, 10}));

    ParamListInfo base = info;
    base.mSupportedNames = {"gain"};
    const ParamListInfo derived = ParamListInfo::CopyWithLeadingNames(base, {"sample", "shortname"});
    EXPECT_EQ(derived.mSupportedNames, (std::vector<std::string>{"sample", "shortname", "gain"}));
    EXPECT_EQ(derived.mGivenIds, info.mGivenIds);

    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    DeclarativeUI::SmartComponent component("Loader");
    ParamListInfo roles = ParamListInfo::CopyWithLeadingNames(info, {"sample", "shortname"});
    const Bare widget(&generator, &component, std::move(roles));
    EXPECT_EQ(widget.GetRoleParamId(0), 10);
    EXPECT_EQ(widget.GetRoleControllerIndex(0), 1u);
}
