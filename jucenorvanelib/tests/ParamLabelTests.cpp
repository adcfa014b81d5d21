// The parameter label: its parameter as a whole number on the element's scale, then a blank and
// the unit; built by the factory from "param-label", with the scale required.
#include "BindingTestSupport.h"
#include "ControlTestSupport.h"
#include "FactoryTestSupport.h"
#include "UITestSupport.h"
#include "widgets/ParamLabel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

// The label made from the element, its controller's value set to inValue and shown.
std::string TextFor(factorytest::Factory& ioFactory, const std::string& inXml, float inValue)
{
    auto widget = ioFactory.Make(inXml);
    auto* label = dynamic_cast<ParamLabel*>(widget.get());
    if (!label)
        return "not a ParamLabel";
    dynamic_cast<bindingtest::StubController&>(*label->GetEntries().front().mController).mValue = inValue;
    label->UpdateViewFromModel(-1);
    return label->GetText();
}

using controltest::ErrorOf;

} // namespace

TEST(ParamLabel, ShowsTheScaledWholeNumberAndTheUnit)
{
    factorytest::Factory factory;
    factory.mBuilder.GetContext().mStringConstants["SEMITONES"] = "st";
    struct Case
    {
        std::string mAttributes;
        float mValue;
        std::string mText;
    };
    const std::vector<Case> cases = {
        {R"(min-val="0" max-val="100" unit="%")", 0.505f, "50 %"},
        {R"(min-val="-12" max-val="12" unit="st")", 0.2f, "-7 st"},
        {R"(min-val="-12" max-val="12" unit="SEMITONES")", 1.0f, "12 st"},
        {R"(min-val="0" max-val="100")", 0.505f, "50 "},
        {R"(min-val="10" max-val="-10" unit="dB")", 0.25f, "5 dB"},
        {R"(min-val="ten" max-val="8" unit="x")", 0.5f, "4 x"},
        {R"(min-val="0" max-val="100" unit="%")", 0.0f, "0 %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextFor(factory, "<param-label param=\"p3\" " + c.mAttributes + "/>", c.mValue), c.mText)
            << c.mAttributes << " at " << c.mValue;
}

// Every item of a discrete -12..12 parameter (item k written as k / 24) shows its own number: a
// float product a hair above or below a whole number must not truncate to its neighbour.
TEST(ParamLabel, EveryItemOfATransposeParameterShowsItsNumber)
{
    factorytest::Factory factory;
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(TextFor(factory, R"(<param-label param="p3" min-val="-12" max-val="12" unit="st"/>)",
                          static_cast<float>(k) / 24.0f),
                  std::to_string(k - 12) + " st");
}

TEST(ParamLabel, TheScaleIsRequiredAndTheLabelShowsItsOwnParameter)
{
    factorytest::Factory factory;
    EXPECT_NE(ErrorOf([&] { factory.Make(R"(<param-label param="p3" max-val="1"/>)"); })
                  .find("Attribute (min-val) required not defined"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { factory.Make(R"(<param-label param="p3" min-val="1"/>)"); })
                  .find("Attribute (max-val) required not defined"),
              std::string::npos);

    // Shown from the start, whatever parameter the update names.
    uitest::EnsureJuceGui();
    bindingtest::StubGenerator generator;
    generator.mSetUp = [](bindingtest::StubController& c) { c.mValue = c.GetParamId() == 4 ? 0.5f : 0.9f; };
    ParamLabel label("Gain Value", &generator, 4, ParamLabelAttributes{"dB", -20, 20});
    EXPECT_EQ(label.GetText(), "0 dB");
    label.Init({7});
    label.UpdateViewFromModel(7);
    EXPECT_EQ(label.GetText(), "0 dB");
    // Not MIDI-learnable: no learn record is set up.
    EXPECT_EQ(label.GetEntries().front().mMidi.mParent, nullptr);
}

// The builder makes the label before its bounds are known, and an editor may lay its tiles out at
// an empty size; the font and the bounds must stay finite through empty sizes and follow the layout.
TEST(ParamLabel, AZeroSizeAtBuildTimeGivesFiniteFontsAndBounds)
{
    factorytest::Factory factory;
    DeclarativeUI::SmartComponent tile("tile");
    tile.setBounds(0, 0, 240, 192);
    const std::string xml = R"(<param-label param="p3" min-val="0" max-val="100" unit="%" x="12" y="156" w="216")"
                            R"( h="28" fontsize="20" is-resizing="1" resize-font="1"/>)";
    // Made at 0 x 0 and showing its text before the builder reads its bounds.
    auto widget = factory.Make(xml);
    auto& label = dynamic_cast<ParamLabel&>(*widget);
    EXPECT_EQ(label.GetText(), "0 %");
    tile.addChildComponent(&label);
    uitest::XmlFragment fragment(xml);
    DeclarativeUI::SmartComponent::GetSmartComponentAttribute(fragment.Node(), &label, factory.mBuilder.GetContext());
    tile.RegisterChild(static_cast<DeclarativeUI::SmartComponent*>(widget.release())); // the tile owns it
    label.setVisible(true);
    auto finite = [&](const char* inWhen) {
        const juce::Font font = label.GetComponentEffectiveFont();
        EXPECT_TRUE(std::isfinite(font.getHeight()) && font.getHeight() > 0.0f) << inWhen << ": font " << font.getHeight();
        for (const juce::Rectangle<int>& area : {label.getBounds(), label.GetTextBox()})
            EXPECT_TRUE(area.getWidth() >= 0 && area.getHeight() >= 0 && std::abs(area.getX()) < 100000 &&
                        std::abs(area.getY()) < 100000)
                << inWhen << ": " << area.toString();
        juce::Image image(juce::Image::ARGB, 240, 192, true);
        juce::Graphics g(image);
        EXPECT_NO_THROW(tile.paintEntireComponent(g, false)) << inWhen;
    };
    finite("built");
    tile.setBounds(0, 0, 0, 0);
    finite("tile shrunk to nothing");
    tile.setBounds(0, 0, 480, 384);
    finite("grown");
    EXPECT_EQ(label.getBounds(), juce::Rectangle<int>(24, 312, 432, 56));
}
