// The parameter binding a widget element describes, and how it is applied to a widget.
#include "BindingTestSupport.h"
#include "CException.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "LogCapture.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>



using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Parameters by name: "Gain<n>" is 100 + n, "Main" 1, "Mod" 2, "Macro" 0x80000010.
int32_t IdOfName(const std::string&, const std::string& inName, bool&)
{
    // "Gain7" gives 107. The length check lets a bare "Gain" fall through to -1, because std::stoi
    // throws on empty text.
    if (inName.rfind("Gain", 0) == 0 && inName.size() > 4)
        return 100 + std::stoi(inName.substr(4));
    if (inName == "Main")
        return 1;
    if (inName == "Mod")
        return 2;
    // The value does not fit a signed 32-bit number, so the id is negative (-2147483632). It
    // stands for a valid id below zero, which must not be confused with the -1 of an unknown name.
    if (inName == "Macro")
        return static_cast<int32_t>(0x80000010u);
    return -1;
}

class ParamsAttributes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read needs these set beforehand: the name look-up, and PARAM_IDX as a string constant,
        // without which a multi-param element is refused. With strict off, an unknown name gives
        // -1 instead of an exception.
        mContext.mParamNameToId = IdOfName;
        mContext.mStringConstants["PARAM_IDX"] = "0";
        mContext.mStrict = false;
    }
    // The parsed fragment ends with this call but mContext lives on, so a test can check
    // afterwards which constants the reading left behind.
    ParametersAttributes Read(const std::string& inXml)
    {
        uitest::XmlFragment fragment(inXml);
        return ParametersAttributes(fragment.Node(), "widget", mContext, "param");
    }
    // Returns a text that matches none of the expected messages when nothing is thrown. Exceptions
    // that are not a CException pass through and fail the test.
    std::string Error(const std::string& inXml)
    {
        try
        {
            Read(inXml);
        }
        catch (const Norvane::CException& e)
        {
            return e.what();
        }
        return "no exception";
    }
    UIBuilderContext mContext;
};

TEST_F(ParamsAttributes, AMultiParamRangeGivesOneIdPerIndexInOrder)
{
    // The index replaces PARAM_IDX inside the name, so 1..3 gives Gain1, Gain2, Gain3 and the ids
    // 101, 102, 103. The context is changed by the reading: PARAM_IDX stays at the last index,
    // "3", and the limits are kept as PARAM_MIN and PARAM_MAX.
    const ParametersAttributes record =
        Read(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="1" param-idx-max="3"/>)");
    EXPECT_EQ((std::vector<int32_t>{101, 102, 103}), record.mIds);
    EXPECT_EQ((std::vector<std::string>{"Gain1", "Gain2", "Gain3"}), record.mNames);
    EXPECT_EQ(101, record.mId) << "no param attribute: the first of the list";
    EXPECT_EQ("3", mContext.mStringConstants["PARAM_IDX"]);
    EXPECT_EQ(1.0, mContext.mNumericConstants["PARAM_MIN"]);
    EXPECT_EQ(3.0, mContext.mNumericConstants["PARAM_MAX"]);

    // A reversed range is not an error: it gives no ids, yet PARAM_MIN is still set to 3.
    EXPECT_TRUE(Read(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="3" param-idx-max="1"/>)").mIds.empty());
    EXPECT_EQ(3.0, mContext.mNumericConstants["PARAM_MIN"]);
    // Negative indices count up through zero: -2, -1, 0, which leaves "0" behind.
    Read(R"(<knob multi-param="PARAM_IDX" param-idx-min="-2" param-idx-max="0"/>)");
    EXPECT_EQ("0", mContext.mStringConstants["PARAM_IDX"]);
}

TEST_F(ParamsAttributes, AHugeMultiParamRangeIsRefusedBeforeItsFirstParameter)
{
    const std::string error =
        Error(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="0" param-idx-max="100000"/>)");
    EXPECT_NE(std::string::npos, error.find("multi-param range of widget too large")) << error;
    EXPECT_EQ("0", mContext.mStringConstants["PARAM_IDX"]);
    // The limit is inclusive: 1..4096 is exactly 4096 parameters and is still accepted.
    EXPECT_EQ(4096u, Read(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="1" param-idx-max="4096"/>)").mIds.size());
}

TEST_F(ParamsAttributes, RangesAtThe64BitLimitsAreCountedWithoutOverflow)
{
    // Every look-up is counted; far more than the cap means the range ran unchecked.
    int lookups = 0;
    // The std::runtime_error is deliberately of a type that Error does not catch, so a runaway
    // range ends the test as a failure instead of looping on.
    mContext.mParamNameToId = [&lookups](const std::string& inComponent, const std::string& inName, bool& ioInternal) {
        if (++lookups > 2 * ParametersAttributes::kMaxMultiParamCount)
            throw std::runtime_error("the range was read past its cap");
        return IdOfName(inComponent, inName, ioInternal);
    };
    struct Case
    {
        const char* mMin;
        const char* mMax;
    };
    // The first range holds 2^64 indices, a count that wraps to 0 in 64 bits and would look empty.
    // The third has limits that do not fit 64 bits at all, and in the fourth max minus min exceeds
    // the signed range.
    for (const Case& c : {Case{"-9223372036854775808", "9223372036854775807"},
                          Case{"-9223372036854775807", "9223372036854775807"},
                          Case{"-99999999999999999999", "99999999999999999999"},
                          Case{"-9223372036854775808", "100000"}})
    {
        lookups = 0;
        const std::string xml = std::string(R"(<knob multi-param="PARAM_IDX" param-idx-min=")") + c.mMin +
                                R"(" param-idx-max=")" + c.mMax + R"("/>)";
        EXPECT_NE(std::string::npos, Error(xml).find("too large")) << xml;
        EXPECT_EQ(0, lookups) << xml;
    }
    // A small range that ends at the largest index stops there.
    lookups = 0;
    // The last index is the largest signed 64-bit value, so stepping beyond it before comparing
    // would overflow. Three look-ups show that the loop ends on the limit itself.
    const ParametersAttributes record =
        Read(R"(<knob multi-param="PARAM_IDX" param-idx-min="9223372036854775805" param-idx-max="9223372036854775807"/>)");
    EXPECT_EQ((std::vector<std::string>{"9223372036854775805", "9223372036854775806", "9223372036854775807"}),
              record.mNames);
    EXPECT_EQ(3, lookups);
}

TEST_F(ParamsAttributes, ChildListsParameterNamesAndErrors)
{
    // Entries count as direct children or inside a params element, while the element called
    // "other" is skipped. Gain9 has no title, so it adds an id but no name: mIds has three values
    // and mNames two, and the two lists stop being parallel from there on.
    const ParametersAttributes record = Read(R"(<knob param="Main">
        <multiple_params param="Main" title="main"/>
        <params><multiple_params param="Mod" title="mod"/></params>
        <multiple_params param="Gain9"/>
        <other param="Gain8"/>
      </knob>)");
    EXPECT_EQ((std::vector<int32_t>{1, 2, 109}), record.mIds);
    EXPECT_EQ((std::vector<std::string>{"main", "mod"}), record.mNames);
    EXPECT_EQ(1, record.FindParamName("mod"));
    EXPECT_EQ(-1, record.FindParamName("none"));
    EXPECT_EQ(1, record.mId);
    EXPECT_EQ("Main", record.mName);

    EXPECT_EQ(-1, Read("<knob/>").mId);
    EXPECT_TRUE(Read("<knob/>").mIds.empty());
    struct Case
    {
        const char* mXml;
        int32_t mId;
    };
    // When the name look-up fails, the text is read as a number: leading blanks are skipped and
    // trailing letters ignored, so "  7xy" gives 7, and text without a number gives -1.
    for (const Case& c : {Case{R"(<knob param="12"/>)", 12}, Case{R"(<knob param="abc"/>)", -1},
                          Case{R"(<knob param="  7xy"/>)", 7}})
        EXPECT_EQ(c.mId, Read(c.mXml).mId) << c.mXml;

    EXPECT_EQ(0u, Error(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="1"/>)")
                      .find("Attribute (param-idx-max) required not defined"));
    EXPECT_EQ(0u, Error(R"(<knob><multiple_params title="x"/></knob>)").find("Attribute (param) required not defined"));
    // The same "abc" that gave -1 above now stops the reading. The flag stays set for the checks
    // that follow.
    mContext.mStrict = true;
    EXPECT_EQ(0u, Error(R"(<knob param="abc"/>)").find("Param id not found abc"));
    mContext.mStringConstants.erase("PARAM_IDX");
    EXPECT_EQ(0u, Error(R"(<knob multi-param="GainPARAM_IDX" param-idx-min="1" param-idx-max="2"/>)")
                      .find("PARAM_IDX need to be defined as string when using multi-param"));
}

TEST_F(ParamsAttributes, TooltipSwitchesComeFromTheElementOrItsStyle)
{
    // The context refers to this style in every read below, so the fragment has to stay in scope
    // until the loop is done.
    uitest::XmlFragment style(R"(<style param-tooltip-popup="1" param-tooltip="0"/>)");
    mContext.mPredefinedStyles["quiet"] = style.Node();
    struct Case
    {
        const char* mXml;
        bool mTooltip;
        int32_t mPopup;
    };
    // Without attributes the tooltip is on and the popup is 2. The tooltip switch is read as a
    // number: "2" is on and "abc" is off. An attribute on the element beats the style one by one,
    // so the last case turns the tooltip back on but keeps the style's popup of 1.
    for (const Case& c : {Case{"<knob/>", true, 2}, Case{R"(<knob param-tooltip="0"/>)", false, 2},
                          Case{R"(<knob param-tooltip="abc"/>)", false, 2}, Case{R"(<knob param-tooltip="2"/>)", true, 2},
                          Case{R"(<knob param-tooltip-popup="0"/>)", true, 0},
                          Case{R"(<knob predefined-style="quiet"/>)", false, 1},
                          Case{R"(<knob predefined-style="quiet" param-tooltip="1"/>)", true, 1}})
    {
        const ParametersAttributes record = Read(c.mXml);
        EXPECT_EQ(c.mTooltip, record.mTooltip) << c.mXml;
        EXPECT_EQ(c.mPopup, record.mTooltipPopup) << c.mXml;
    }
}

// The smallest bound widget. SmartComponent comes first among the bases so that it is already
// constructed when IViewControlled receives the pointer to it.
struct Widget : SmartComponent, IViewControlled
{
    Widget(IParameterControllerGenerator* inGenerator, int32_t inId)
        : SmartComponent("widget")
        , IViewControlled(inGenerator, inId, this)
    {
    }
    void UpdateViewFromModel(int32_t inId) override { mUpdates.push_back(inId); }
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (const ParamControllerEntry& entry : GetEntries())
            ids.push_back(entry.mController->GetParamId());
        return ids;
    }
    std::vector<int32_t> mUpdates;
};

TEST_F(ParamsAttributes, TheRecordReplacesTheWidgetsListAndSelectsItsParameter)
{
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    struct Case
    {
        const char* mXml;
        bool mUseList;
        std::vector<int32_t> mIds;
        int32_t mCurrent;
    };
    // In the first case Mod (2) is found at index 1 of the list {1, 2}. In the second, 105 is not
    // in the list, so the selection falls back to index 0 and a message is logged. In the third
    // the list is not applied: the widget keeps its own parameter 105 and has no current index.
    const Case cases[] = {
        {R"(<knob param="Mod" macro-param-id="Macro" param-tooltip-name="Drive"><multiple_params param="Main"/>
              <multiple_params param="Mod"/></knob>)",
         true, {1, 2}, 1},
        {R"(<knob param="Gain5"><multiple_params param="Main"/><multiple_params param="Mod"/></knob>)", true, {1, 2}, 0},
        {R"(<knob param="Gain5"><multiple_params param="Main"/></knob>)", false, {105}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mXml);
        uitest::XmlFragment fragment(c.mXml);
        const ParametersAttributes record(fragment.Node(), "widget", mContext, "param");
        Widget widget(&generator, record.mId);
        LogCapture log("gui 4\n");
        InitFromParametersAttributes(fragment.Node(), "widget", mContext, record, &widget, c.mUseList);
        EXPECT_EQ(c.mIds, widget.Ids());
        EXPECT_EQ(c.mCurrent, widget.GetCurrentIndex());
        // Index 0 occurs here just for the fallback, so it doubles as the condition for expecting
        // the message.
        EXPECT_EQ(c.mCurrent == 0, HasMessage(log, "Cannot find param id 105 on the parameter controller list"));
    }
    uitest::XmlFragment first(cases[0].mXml);
    const ParametersAttributes record(first.Node(), "widget", mContext, "param");
    Widget widget(&generator, record.mId);
    InitFromParametersAttributes(first.Node(), "widget", mContext, record, &widget, true);
    ASSERT_NE(nullptr, widget.GetMacroController());
    EXPECT_EQ(static_cast<int32_t>(0x80000010u), widget.GetMacroController()->GetParamId());
    EXPECT_EQ("Drive", widget.mTooltipName);
    // The last update names parameter 2, the selected one, rather than the last one bound by
    // chance of order.
    EXPECT_EQ(2, widget.mUpdates.back());
}

} // namespace
