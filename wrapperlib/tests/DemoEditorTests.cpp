// The product's own editor, built strictly by the controller from the files it ships: every
// parameter of the demo engine has the control of its kind, and the keyboard, the meter, the
// preset name's place and the MIDI learn entry points are there as real widgets.
#include "ControllerTestTools.h"

#include "DeclarativeUI/IViewControlled.h"
#include "GUI/JucedUIBuilder.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Combobox.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/PendingWidget.h"
#include "widgets/SoftKeyboard.h"
#include "widgets/VuMeterViews.h"
#include "widgets/sliders/SliderViews.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ControllerTests;
using namespace Norvane::JuceNorvaneLib;
using Norvane::JuceNorvaneLib::DeclarativeUI::IViewControlled;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;

namespace {

class DemoEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder.WriteParamFile();
        mFolder.WriteProductEditorFiles();
        ASSERT_EQ(mHost.Initialize(), Steinberg::kResultOk);
        mController = mHost.Controller();
    }

    // The built components bound to the parameter.
    std::vector<SmartComponent*> BoundTo(const std::string& inParam, bool inInternal = false)
    {
        // The lookup the editor's elements go through.
        const int32_t id = mController->GetUIBuilder(0).GetContext().mParamNameToId("", inParam, inInternal);
        EXPECT_NE(id, -1) << inParam;
        std::vector<SmartComponent*> bound;
        for (const auto& [name, component] : mController->GetUIBuilder(0).GetContext().mComponents)
            if (auto* controlled = dynamic_cast<IViewControlled*>(component))
                for (const auto& entry : controlled->GetEntries())
                    if (id != -1 && entry.mParamId == id)
                        bound.push_back(component);
        return bound;
    }

    ControllerFolder mFolder;
    ControllerHost mHost;
    BaseController* mController = nullptr;
};

template <typename Widget>
bool Is(SmartComponent* inComponent)
{
    return dynamic_cast<Widget*>(inComponent) != nullptr;
}

} // namespace

TEST_F(DemoEditor, EveryParameterOfTheEngineHasTheControlOfItsKind)
{
    ASSERT_TRUE(mController->LoadGUI(true)) << mController->GetUIBuilder(0).GetLastError();

    using Check = std::function<bool(SmartComponent*)>;
    const Check knob = Is<SoftKnob>, text = Is<ParamTextDisplay>, combo = Is<Combobox>, button = Is<ButtonControlled>,
                meter = Is<SoftVuMeter>;
    struct Case
    {
        const char* mParam;
        std::vector<Check> mControls; // each is matched by one component bound to the parameter
    };
    const Case cases[] = {
        {"Volume", {knob, text}},          {"Brightness", {knob, text}},      {"Decay", {knob, text}},
        {"Release", {knob, text}},         {"Reverb Amount", {knob, text}},   {"Tuning", {knob, text}},
        {"EQ_Low_Gain", {knob, text}},     {"EQ_Mid_Gain", {knob, text}},     {"EQ_High_Gain", {knob, text}},
        {"VST3_CtrlExpression", {knob, text}}, {"Velocity Curve", {combo}},   {"Reverb Type", {combo}},
        {"Transpose", {combo}},            {"Polyphony", {combo}},            {"Piano Model", {combo}},
        {"VST3_CtrlSustainOnOff", {button}}, {"VST3_CtrlSustenutoOnOff", {button}},
        {"VST3_CtrlSoftPedalOnOff", {button}}, {"Output Level", {meter, text}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mParam);
        const std::vector<SmartComponent*> bound = BoundTo(c.mParam);
        EXPECT_EQ(bound.size(), c.mControls.size());
        for (const Check& control : c.mControls)
            EXPECT_EQ(std::count_if(bound.begin(), bound.end(), control), 1);
    }

    // The keyboard from A0 plays the key parameters; learn is a switch of "MIDI Assign"; the
    // configs' menu is the toolbar's.
    JucedUIBuilder& builder = mController->GetUIBuilder(0);
    auto* keyboard = dynamic_cast<SoftKeyboard*>(builder.FindComponent("Keyboard"));
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(BoundTo("KeyboardNote22", true).size(), 1u);
    const std::vector<SmartComponent*> learn = BoundTo("MIDI Assign", true);
    ASSERT_EQ(learn.size(), 1u);
    EXPECT_TRUE(Is<ButtonControlled>(learn.front()));
    EXPECT_TRUE(Is<NorvaneToolbarMidiConfig>(builder.FindComponent("MIDI Config")));
    EXPECT_NE(builder.FindComponent("Preset Name"), nullptr);

    // Nothing on the panel is a widget still waiting for its body but the shared message popup.
    for (const auto& [name, component] : builder.GetContext().mComponents)
        if (name != "MessagePopup")
            EXPECT_FALSE(Is<PendingWidget>(component)) << name;
}
