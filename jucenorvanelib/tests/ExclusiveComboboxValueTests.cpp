// Exclusive combo box values: items held by a member of the group are disabled in the targets.
#include "BindingTestSupport.h"
#include "CException.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"
#include "widgets/Combobox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Parameters 1 to 3 of eight items, parameter 4 of five; combo boxes "C1" and "C2" and a plain
// component "S".
struct Exclusive
{
    Exclusive()
    {
        mGenerator.mSetUp = [](bindingtest::StubController& ioController) {
            ioController.mItems = ioController.GetParamId() == 4 ? 5 : 8;
        };
        mContext.mStrict = false;
        mContext.mParamNameToId = [](const std::string&, const std::string&, bool&) { return -1; };
        for (const char* name : {"C1", "C2"})
        {
            mBoxes.push_back(std::make_unique<ui::Combobox>(name, &mGenerator, 1));
            mContext.mComponents[name] = mBoxes.back().get();
        }
        mContext.mComponents["S"] = &mPlain;
    }

    std::unique_ptr<ui::ExclusiveComboboxValue> Build(const std::string& inXml)
    {
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        return std::unique_ptr<ui::ExclusiveComboboxValue>(
            ui::ExclusiveComboboxValue::Create(mXml->Node(), "x", mContext, &mGenerator));
    }
    std::string Error(const std::string& inXml)
    {
        return wiringtest::BuildError([&] { Build(inXml); });
    }
    // Moves a member to an item, as its controller reports the change.
    static void Move(ui::ExclusiveComboboxValue& ioAction, int32_t inParamId, int inItem)
    {
        dynamic_cast<bindingtest::StubController&>(*ioAction.GetParameterController(inParamId)).mValue =
            static_cast<float>(inItem) / 7.0f;
        ioAction.UpdateViewFromModel(inParamId);
    }
    // The disabled items of a combo box.
    std::vector<int> Disabled(size_t inBox) const
    {
        std::vector<int> items;
        for (int i = 0; i < 8; ++i)
            if (mBoxes[inBox]->IsItemDisabled(i))
                items.push_back(i);
        return items;
    }

    bindingtest::StubGenerator mGenerator;
    DUI::UIBuilderContext mContext;
    std::vector<std::unique_ptr<ui::Combobox>> mBoxes;
    DUI::SmartComponent mPlain{"S"};
    std::unique_ptr<uitest::XmlFragment> mXml;
};

const char* kGroup = "<exclusive_combobox title='x' non-excl-values='0,'>"
                     "<multiple_params param='1'/><multiple_params param='2'/><multiple_params param='3'/>"
                     "<combobox title='C1'/><combobox title='S'/><combobox title='C2'/></exclusive_combobox>";

} // namespace

TEST(ExclusiveComboboxValue, ItemsHeldByMembersAreDisabledInEveryTarget)
{
    struct Step
    {
        int32_t mParam;
        int mItem;
        std::vector<int> mDisabled;
    };
    // All three members start on item 0, which is non-exclusive: nothing is disabled at build.
    const Step steps[] = {
        {1, 2, {2}},
        {1, 5, {5}},    // the item left is enabled again
        {2, 5, {5}},    // two holders
        {1, 3, {3, 5}}, // one holder left: item 5 stays disabled
        {2, 0, {3}},    // a non-exclusive item is never disabled
        {3, 0, {3}},
    };
    Exclusive fixture;
    auto action = fixture.Build(kGroup);
    EXPECT_EQ(fixture.Disabled(0), std::vector<int>{});
    for (const Step& step : steps)
    {
        Exclusive::Move(*action, step.mParam, step.mItem);
        EXPECT_EQ(fixture.Disabled(0), step.mDisabled) << "param " << step.mParam << " to " << step.mItem;
        EXPECT_EQ(fixture.Disabled(1), step.mDisabled) << "param " << step.mParam << " to " << step.mItem;
    }

    // A destroyed target is skipped.
    fixture.mContext.mComponents.erase("C2");
    fixture.mBoxes[1].reset();
    Exclusive::Move(*action, 1, 6);
    EXPECT_EQ(fixture.Disabled(0), std::vector<int>{6});
}

TEST(ExclusiveComboboxValue, TheItemsHeldAtBuildAreMarkedAtOnce)
{
    Exclusive fixture;
    fixture.mGenerator.mSetUp = [](bindingtest::StubController& ioController) {
        ioController.mItems = 8;
        ioController.mValue = static_cast<float>(ioController.GetParamId()) / 7.0f;
    };
    auto action = fixture.Build(kGroup);
    EXPECT_EQ(fixture.Disabled(0), (std::vector<int>{1, 2, 3}));
}

TEST(ExclusiveComboboxValue, ABadDescriptionIsRefused)
{
    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    const Case cases[] = {
        {"<e title='x'><multiple_params param='1'/><multiple_params param='4'/></e>",
         "[ExclusiveComboboxValue] Not all the parameters have the same number of items"},
        {"<e title='x' param='1'><combobox/></e>", "Attribute (title) required not defined"},
        {"<e title='x' param='1'><combobox title='Z'/></e>",
         "The ExclusiveComboboxValue target component Z has not been found."},
        {"<e title='x' param='1'><slider title='C1'/></e>", "[ExclusiveComboboxValue] Unknown node slider"},
    };
    for (const Case& c : cases)
    {
        Exclusive fixture;
        EXPECT_EQ(fixture.Error(c.mXml), c.mError) << c.mXml;
    }
}
