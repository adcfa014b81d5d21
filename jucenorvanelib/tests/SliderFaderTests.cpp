// The fader cap (attributes, drawing, jump to the mouse, drag step), the ghost span, the secondary
// parameter, and the balance of the edit gestures these features take part in.
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace slidertest;

namespace {

template <class Feature>
Feature& FeatureOf(Rig& inRig)
{
    return *dynamic_cast<UI::SliderComposition&>(*inRig.mSlider).FindFeature<Feature>();
}

// The slider painted into a transparent picture of its size.
juce::Image Paint(UI::ISlider& inSlider)
{
    juce::Image image(juce::Image::ARGB, inSlider.getWidth(), inSlider.getHeight(), true);
    juce::Graphics g(image);
    inSlider.paintEntireComponent(g, false);
    return image;
}

// Every write lies inside a gesture on the same parameter, and every gesture is closed.
void ExpectBalancedGestures(const std::vector<std::string>& inLog)
{
    std::map<std::string, int> open;
    for (const std::string& line : inLog)
    {
        const std::string id = line.substr(line.find(' ') + 1);
        if (line.rfind("begin", 0) == 0)
            ++open[id];
        else if (line.rfind("end", 0) == 0)
            EXPECT_GE(--open[id], 0) << "end without begin on " << id;
        else
            EXPECT_GT(open[id], 0) << "write of " << id << " outside its gesture";
    }
    for (const auto& [id, count] : open)
        EXPECT_EQ(count, 0) << "gesture left open on " << id;
}

} // namespace

TEST(SliderFader, Attributes)
{
    struct Case
    {
        const char* mAttributes;
        const char* mResult;
    };
    const Case cases[] = {
        {"", "Fader s needs a fader-image or a fader-size"},
        {R"(fader-size="12")", "accepted"},
        {R"(fader-size="12" fader-shape="Circle")", "s: Fader shape Circle doesn't exists."},
        {R"(fader-size="12" fader-glow-size="4" fader-inner-shadow-radius="2")",
         "s: fader-glow and fader-inner-shadow-radius are exclusive."},
        {R"(fader-size="12" fader-glow="1" fader-inner-shadow-radius="0")", "accepted"},
        {R"(fader-size="12" jump-to-mouse="true")", "Invalid argument"},
        {R"(fader-image="nothing-here.png")", "Fader image nothing-here.png doesn't exists."},
    };
    for (const Case& c : cases)
    {
        const std::string error = BuildError(std::string(R"(<slider param="p1" type="fader" )") + c.mAttributes + "/>");
        EXPECT_EQ(error.rfind(c.mResult, 0), 0u) << c.mAttributes << " gave " << error;
    }

    Rig glow(R"(<slider param="p1" type="fader" fader-size="12" fader-glow-size="8" fader-glow="0"/>)");
    EXPECT_FALSE(FeatureOf<UI::WithFader>(glow).mFaderGlow);
    EXPECT_EQ(FeatureOf<UI::WithFader>(glow).mFaderGlowSize, 8.0f);
    Rig glowOn(R"(<slider param="p1" type="fader" fader-size="12" fader-glow-size="8"/>)");
    EXPECT_TRUE(FeatureOf<UI::WithFader>(glowOn).mFaderGlow);
}

// A styled fader puts the pointer back on the value, or in the middle with an automatic reset.
TEST(SliderFader, ReleasePositionFromTheStyle)
{
    DUI::UIBuilderContext context = MakeContext();
    uitest::XmlFragment style(R"(<style fader-size="10"/>)");
    context.mPredefinedStyles["cap"] = style.Node();
    Params params;
    Generator generator(params);
    struct Case
    {
        const char* mXml;
        int mRelease;
    };
    for (const Case c : {Case{R"(<slider param="p1" type="fader" predefined-style="cap"/>)", 2},
                         Case{R"(<slider param="p1" type="fader" predefined-style="cap" automatic-reset-ms="500"/>)", 1},
                         Case{R"(<slider param="p1" type="fader" fader-size="10"/>)", 0}})
    {
        uitest::XmlFragment xml(c.mXml);
        std::unique_ptr<DUI::SmartComponent> slider(UI::CreateSlider(nullptr, xml.Node(), "s", context, &generator));
        EXPECT_EQ(dynamic_cast<UI::ISlider&>(*slider).mDragReleasePos, c.mRelease) << c.mXml;
    }
}

// The cap follows the value and the editor's zoom.
TEST(SliderFader, CapPixels)
{
    Rig rig(R"(<slider param="p1" type="fader" fader-size="10" fader-color="ffff0000"/>)", 40, 100);
    rig.Model().mValue = 0.25f;
    struct Probe
    {
        int mY;
        bool mCap;
    };
    auto check = [&](std::initializer_list<Probe> inProbes) {
        const juce::Image image = Paint(*rig.mSlider);
        for (const Probe& p : inProbes)
            EXPECT_EQ(image.getPixelAt(20, p.mY).getARGB() == 0xffff0000u, p.mCap)
                << "y " << p.mY << " height " << rig.mSlider->getHeight();
    };
    check({{66, false}, {68, true}, {76, true}, {78, false}}); // y 67.5, height 10
    rig.mSlider->setBounds(0, 0, 40, 200);
    check({{133, false}, {136, true}, {154, true}, {156, false}}); // y 135, height 20
    rig.mSlider->mReverse = true;
    check({{43, false}, {46, true}, {63, true}, {66, false}}); // drawn at 0.75: y 45
}

// A click beside the cap jumps to the mouse; a click on the cap does not.
TEST(SliderFader, JumpToMouse)
{
    Rig rig(R"(<slider param="p1" type="fader" horizontal="1" fader-size="10"/>)", 200, 30);
    rig.Model().mValue = 0.5f;
    rig.Down(100.0f, 15.0f);
    rig.Up(100.0f, 15.0f);
    EXPECT_EQ(rig.Value(), 0.5f);
    rig.Down(150.0f, 15.0f);
    EXPECT_FLOAT_EQ(rig.Value(), 0.75f);
    rig.Up(150.0f, 15.0f);
    EXPECT_FLOAT_EQ(FeatureOf<UI::WithFader>(rig).GetCapBounds(0.75f).getX(), 142.5f);

    Rig still(R"(<slider param="p1" type="fader" horizontal="1" fader-size="10" jump-to-mouse="0"/>)", 200, 30);
    still.Model().mValue = 0.5f;
    still.Down(150.0f, 15.0f);
    still.Up(150.0f, 15.0f);
    EXPECT_EQ(still.Value(), 0.5f);

    // The jumped value passes the magnetism first.
    Rig magnetic(R"(<slider param="p1" type="magneticfader" horizontal="1" fader-size="10"><zone from="0.6" to="0.9" val="0.8"/></slider>)",
                 200, 30);
    magnetic.Down(150.0f, 15.0f);
    EXPECT_FLOAT_EQ(magnetic.Value(), 0.8f);
    magnetic.Up(150.0f, 15.0f);
    ExpectBalancedGestures(rig.mParams.mGestureLog);
    ExpectBalancedGestures(magnetic.mParams.mGestureLog);
}

TEST(SliderFader, DragStep)
{
    using M = juce::ModifierKeys;
    ParamModel items;
    items.mItems = 5;
    Rig rig(R"(<slider param="p1" type="fader" fader-size="10"/>)", 40, 200, items);
    EXPECT_FLOAT_EQ(rig.mSlider->GetDragSensitivity(rig.Event(1, 1), 1), 0.0025f);
    EXPECT_EQ(rig.mSlider->GetDragSensitivity(rig.Event(1, 1, M(M::leftButtonModifier | M::ctrlModifier)), 1), 1000.0f);
    Rig horizontal(R"(<slider param="p1" type="fader" fader-size="10" horizontal="1"/>)", 200, 40, items);
    EXPECT_EQ(horizontal.mSlider->GetDragSensitivity(horizontal.Event(1, 1), 1), 1000.0f);
}

// ---- Ghost ----

TEST(SliderGhost, TranslucentSpanOnASoftBar)
{
    Rig rig(R"(<softbar param="p1" type="ghost" horizontal="1"/>)", 140, 26);
    rig.Model().mValue = 0.2f;
    auto& ghost = FeatureOf<UI::WithGhost>(rig);
    auto maxAlpha = [&](int inX) {
        juce::Image image(juce::Image::ARGB, 140, 26, true);
        {
            juce::Graphics g(image);
            ghost.Paint(g);
        }
        int alpha = 0;
        for (int y = 0; y < 26; ++y)
            alpha = std::max(alpha, static_cast<int>(image.getPixelAt(inX, y).getAlpha()));
        return alpha;
    };
    EXPECT_EQ(maxAlpha(70), 0); // no ghost yet
    rig.mSlider->SetGhostValue(2, 0.8f); // whatever parameter: the default one's ghost
    EXPECT_EQ(rig.mSlider->mGhostValue, 0.8f);
    EXPECT_NEAR(maxAlpha(70), 0x3f, 1); // the colour's alpha, give or take the renderer's rounding
    EXPECT_EQ(maxAlpha(130), 0); // beyond the ghost
    rig.mSlider->SetGhostValue(1, -1.0f);
    EXPECT_EQ(maxAlpha(70), 0);

    // A slider without the feature keeps the value and draws nothing of it.
    Rig plain(R"(<softbar param="p1" horizontal="1"/>)", 140, 26);
    plain.mSlider->SetGhostValue(1, 0.8f);
    EXPECT_EQ(plain.mSlider->mGhostValue, 0.8f);
}

// ---- Secondary parameter ----

TEST(SliderSecondary, ShiftDragMovesTheSecondaryParameter)
{
    using M = juce::ModifierKeys;
    const M shift(M::leftButtonModifier | M::shiftModifier);
    Rig rig(R"(<softbar param="p1" type="double"><multiple_params param="p2" title="secondary"/></softbar>)");
    rig.Model(1).mValue = 0.5f;
    rig.Model(2).mValue = 0.5f;
    rig.Down(25.0f, 100.0f, shift);
    EXPECT_EQ(rig.mSlider->GetParamIdxToPaint(), 1);
    rig.Drag(25.0f, 90.0f, shift);
    EXPECT_NEAR(rig.Value(2), 0.54f, 1e-5);
    EXPECT_EQ(rig.Value(1), 0.5f);
    rig.Up(25.0f, 90.0f);
    EXPECT_EQ(rig.mSlider->GetParamIdxToPaint(), 0);
    // A plain drag moves the main one.
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 90.0f);
    rig.Up(25.0f, 90.0f);
    EXPECT_GT(rig.Value(1), 0.5f);
    EXPECT_NEAR(rig.Value(2), 0.54f, 1e-5);
    ExpectBalancedGestures(rig.mParams.mGestureLog);

    std::vector<UI::ParamTooltipEntry> entries;
    rig.mSlider->FillTooltip(entries);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].mParamId, 2);
    Rig hidden(R"(<softbar param="p1" type="double" hide-secondary-tooltip="1"><multiple_params param="p2" title="secondary"/></softbar>)");
    hidden.mSlider->FillTooltip(entries);
    EXPECT_EQ(entries.size(), 1u);
}

// A Shift drag released while the slider is disabled (its enable slot wired to another parameter)
// leaves the secondary mode: once enabled again, the slider shows and a plain drag moves the main
// parameter.
TEST(SliderSecondary, AReleaseWhileDisabledEndsTheSecondaryMode)
{
    using M = juce::ModifierKeys;
    const M shift(M::leftButtonModifier | M::shiftModifier);
    Rig rig(R"(<softbar param="p1" type="double"><multiple_params param="p2" title="secondary"/></softbar>)");
    rig.Model(1).mValue = 0.5f;
    rig.Model(2).mValue = 0.5f;
    rig.Down(25.0f, 100.0f, shift);
    rig.Drag(25.0f, 90.0f, shift);
    rig.mSlider->setEnabled(false);
    rig.Up(25.0f, 90.0f, shift);
    rig.mSlider->setEnabled(true);
    EXPECT_EQ(rig.mSlider->GetParamIdxToPaint(), 0);
    const float secondary = rig.Value(2);
    rig.Down(25.0f, 100.0f);
    rig.Drag(25.0f, 90.0f);
    rig.Up(25.0f, 90.0f);
    EXPECT_GT(rig.Value(1), 0.5f);
    EXPECT_EQ(rig.Value(2), secondary);
    ExpectBalancedGestures(rig.mParams.mGestureLog);
}

// ---- Gestures across the features ----

// Every begin-edit has its end-edit on the same parameter: fader jumps, magnetic drags, amount
// drags in edit mode, secondary drags, double-click resets and wheel steps.
TEST(SliderGestures, EveryBeginHasItsEnd)
{
    using M = juce::ModifierKeys;
    const char* xmls[] = {
        R"(<slider param="p1" type="fader" fader-size="10" use-wheel="1"/>)",
        R"(<slider param="p1" type="magneticfader" fader-size="10" use-wheel="1"><zone from="0.4" to="0.6" val="0.5"/></slider>)",
        R"(<softknob param="p1" type="doubleandmod" use-wheel="1"><multiple_params param="p2" title="mod-amount"/><multiple_params param="p3" title="secondary"/></softknob>)",
        R"(<softbar param="p1" type="ghostfader" fader-size="6" use-wheel="1"/>)",
    };
    for (const char* xml : xmls)
    {
        Rig rig(xml);
        if (auto* dest = UI::FindSliderFeature<UI::ModulationManagerDest>(rig.mSlider))
            dest->SetModulationEditMode(true);
        for (M mods : {M(M::leftButtonModifier), M(M::leftButtonModifier | M::shiftModifier),
                       M(M::rightButtonModifier)})
        {
            rig.Down(25.0f, 20.0f, mods);
            rig.Drag(25.0f, 60.0f, mods);
            rig.Drag(25.0f, 10.0f, mods);
            rig.Up(25.0f, 10.0f, mods);
            rig.DoubleClick(mods);
        }
        // The first notch anchors the wheel's travel, the second writes.
        const std::size_t beforeWheel = rig.mParams.mWrites.size();
        rig.Wheel(0.5f);
        rig.Wheel(0.5f);
        SCOPED_TRACE(xml);
        EXPECT_GT(rig.mParams.mWrites.size(), beforeWheel) << "the wheel wrote";
        EXPECT_FALSE(rig.mParams.mGestureLog.empty());
        ExpectBalancedGestures(rig.mParams.mGestureLog);
    }
}
