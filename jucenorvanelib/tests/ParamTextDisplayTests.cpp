// The parameter text display: it shows the default parameter's value text after every change of
// any bound parameter, and an empty text when it has no parameter.
#include "BoundControlTestSupport.h"
#include "UITestSupport.h"
#include "widgets/ParamTextDisplay.h"

#include <gtest/gtest.h>

using namespace Norvane::JuceNorvaneLib;

TEST(ParamTextDisplay, ShowsTheDefaultParametersTextAfterAnyBoundChange)
{
    uitest::EnsureJuceGui();
    boundtest::Generator generator;
    generator.mParameters[1].mValueText = "120 ms";
    generator.mParameters[2].mValueText = "On";
    ParamTextDisplay display("Attack Text", &generator, 1);
    EXPECT_EQ(display.GetText(), "120 ms");

    // A change from anywhere (host, mouse, preset) reaches the widget as a model update.
    generator.mParameters[1].mValueText = "250 ms";
    display.UpdateViewFromModel(1);
    EXPECT_EQ(display.GetText(), "250 ms");

    // A second bound parameter refreshes the text, which still shows the default parameter.
    display.Init({2});
    generator.mParameters[1].mValueText = "300 ms";
    display.UpdateViewFromModel(2);
    EXPECT_EQ(display.GetText(), "300 ms");

    ParamTextDisplay unbound("Nothing", &generator, 9);
    EXPECT_EQ(unbound.GetText(), "");
}
