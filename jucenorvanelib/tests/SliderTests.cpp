// The slider core over recording parameter controllers: the drag, fine drag, wheel and
// double-click rules driven by synthetic mouse events, writes with items and precisions, the
// automatic return to the default, value texts and tooltips, and handlers that never let an
// exception out.
#include "LogCapture.h"
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace slidertest;
using juce::ModifierKeys;

namespace {

const ModifierKeys kLeft(ModifierKeys::leftButtonModifier);
const ModifierKeys kLeftCtrl(ModifierKeys::leftButtonModifier | ModifierKeys::ctrlModifier);
const ModifierKeys kRight(ModifierKeys::rightButtonModifier);

ParamModel Continuous(float inValue, float inDefault = 0.0f)
{
    ParamModel model;
    model.mValue = inValue;
    model.mDefault = inDefault;
    return model;
}

ParamModel Items(int32_t inItems, float inValue = 0.0f)
{
    ParamModel model;
    model.mItems = inItems;
    model.mValue = inValue;
    return model;
}

} // namespace

// One press, one drag to a point, in a slider of the given size: the parameter's value after it.
TEST(SliderDrag, OneDragFollowsTheStepRules)
{
    struct Case
    {
        const char* mName;
        const char* mXml;
        int mWidth;
        int mHeight;
        ParamModel mModel;
        ModifierKeys mMods;
        juce::Point<float> mFrom;
        juce::Point<float> mTo;
        float mExpected;
    };
    const Case cases[] = {
        {"250 px cover the range", R"(<softknob param="p1"/>)", 50, 200, Continuous(0.2f), kLeft, {10, 100}, {10, 50}, 0.4f},
        {"ctrl drags fine", R"(<softknob param="p1"/>)", 50, 200, Continuous(0.2f), kLeftCtrl, {10, 100}, {10, 50}, 0.2125f},
        {"the right button drags fine", R"(<softknob param="p1"/>)", 50, 200, Continuous(0.2f), kRight, {10, 100}, {10, 50}, 0.2125f},
        {"without fine-tune ctrl changes nothing", R"(<softknob param="p1" fine-tune="0"/>)", 50, 200, Continuous(0.2f), kLeftCtrl, {10, 100}, {10, 50}, 0.4f},
        {"down stops at 0", R"(<softknob param="p1"/>)", 50, 200, Continuous(0.2f), kLeft, {10, 100}, {10, 200}, 0.0f},
        {"horizontal: right increases", R"(<softbar param="p1" horizontal="1"/>)", 200, 50, Continuous(0.2f), kLeft, {100, 10}, {150, 10}, 0.4f},
        {"horizontal: vertical moves do nothing", R"(<softbar param="p1" horizontal="1"/>)", 200, 50, Continuous(0.2f), kLeft, {100, 10}, {100, 0}, 0.2f},
        {"follow-mouse: one pixel is 1/width", R"(<softbar param="p1" horizontal="1" follow-mouse="1"/>)", 100, 20, Continuous(0.2f), kLeftCtrl, {50, 10}, {80, 10}, 0.5f},
        {"value-wrap past 1", R"(<softknob param="p1" value-wrap="1"/>)", 50, 200, Continuous(0.9f), kLeft, {10, 100}, {10, 25}, 0.2f},
        {"value-wrap below 0", R"(<softknob param="p1" value-wrap="1"/>)", 50, 200, Continuous(0.1f), kLeft, {10, 100}, {10, 200}, 0.7f},
        {"value-wrap: exactly 1 is 0", R"(<softknob param="p1" value-wrap="1"/>)", 50, 200, Continuous(0.5f), kLeft, {10, 100}, {10, -25}, 0.0f},
        {"reverse: up lowers the parameter", R"(<softknob param="p1" reverse="1"/>)", 50, 200, Continuous(0.2f), kLeft, {10, 100}, {10, 75}, 0.1f},
        {"two items: 0.02 per pixel", R"(<softknob param="p1"/>)", 50, 200, Items(2), kLeft, {10, 100}, {10, 70}, 1.0f},
        {"three items: 0.01 per pixel", R"(<softknob param="p1"/>)", 50, 200, Items(3), kLeft, {10, 100}, {10, 60}, 0.5f},
        {"a slider without view or type still drives its parameter", R"(<slider param="p1"/>)", 50, 200, Continuous(0.2f), kLeft, {10, 100}, {10, 50}, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        Rig rig(c.mXml, c.mWidth, c.mHeight, c.mModel);
        ASSERT_NE(rig.mSlider, nullptr);
        rig.Down(c.mFrom.x, c.mFrom.y, c.mMods);
        rig.Drag(c.mTo.x, c.mTo.y, c.mMods);
        rig.Up(c.mTo.x, c.mTo.y);
        EXPECT_NEAR(rig.Value(), c.mExpected, 1e-4f);
        EXPECT_EQ(rig.mParams.mBegins, 1);
        EXPECT_EQ(rig.mParams.mEnds, 1);
    }
}

// The step of the built-in rule per pixel, by items, modifiers and attributes.
TEST(SliderDrag, StepPerPixel)
{
    struct Case
    {
        const char* mXml;
        ParamModel mModel;
        ModifierKeys mMods;
        float mStep;
    };
    const Case cases[] = {
        {R"(<softknob param="p1"/>)", Continuous(0.0f), kLeft, 0.004f},
        {R"(<softknob param="p1"/>)", Continuous(0.0f), kLeftCtrl, 0.00025f},
        {R"(<softknob param="p1"/>)", Items(2), kLeft, 0.02f},
        {R"(<softknob param="p1"/>)", Items(3), kLeft, 0.01f},
        {R"(<softknob param="p1"/>)", Items(3), kLeftCtrl, 0.0025f},
        {R"(<softknob param="p1"/>)", Items(6), kLeft, 0.004f},
        {R"(<softknob param="p1"/>)", Items(40), kLeft, 0.004f},
        {R"(<softknob param="p1"/>)", Items(1), kLeft, 0.004f},
        {R"(<softknob param="p1" follow-mouse="1"/>)", Items(3), kLeftCtrl, 1.0f / 200.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mXml) + " items " + std::to_string(c.mModel.mItems));
        Rig rig(c.mXml, 50, 200, c.mModel);
        EXPECT_FLOAT_EQ(rig.mSlider->ComputeDragStep(rig.Event(0, 0, c.mMods), 1), c.mStep);
    }
}

// At an end of the range an unbounded drag moves its anchor with the pointer, so that turning
// back acts at once; a bounded drag keeps its anchor.
TEST(SliderDrag, TurningBackAtTheEndActsAtOnceWhenUnbounded)
{
    for (const bool unbounded : {true, false})
    {
        SCOPED_TRACE(unbounded);
        Rig rig(std::string(R"(<softknob param="p1" unbounded-drag=")") + (unbounded ? "1" : "0") + "\"/>", 50, 200,
                Continuous(0.9f));
        rig.Down(10, 100);
        rig.Drag(10, 75);
        EXPECT_FLOAT_EQ(rig.Value(), 1.0f);
        rig.Drag(10, 0);
        rig.Drag(10, 10);
        EXPECT_NEAR(rig.Value(), unbounded ? 0.96f : 1.0f, 1e-4f);
    }
}

// Ctrl pressed in the middle of a drag continues from the current value with the fine step.
TEST(SliderDrag, CtrlInTheMiddleOfADragNeverJumps)
{
    Rig rig(R"(<softknob param="p1"/>)", 50, 200, Continuous(0.5f));
    rig.Down(10, 100);
    rig.Drag(10, 50);
    EXPECT_NEAR(rig.Value(), 0.7f, 1e-4f);
    rig.Drag(10, 10, kLeftCtrl);
    EXPECT_NEAR(rig.Value(), 0.71f, 1e-4f);
    rig.Drag(10, 0, kLeftCtrl);
    EXPECT_NEAR(rig.Value(), 0.7125f, 1e-4f);
}

// While MIDI learn (or a mapping mode) is shown on the first parameter, drags and double-clicks
// leave the value alone; the press still tells the controller (it becomes the learn target).
TEST(SliderDrag, LearnModeStopsDragsAndDoubleClicks)
{
    Rig rig(R"(<softknob param="p1"/>)", 50, 200, Continuous(0.5f, 0.1f));
    rig.mSlider->GetEntries().front().mMidi.mLearnShown = true;
    rig.Down(10, 100);
    rig.Drag(10, 20);
    rig.Up(10, 20);
    rig.DoubleClick();
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    EXPECT_TRUE(rig.mParams.mWrites.empty());
    EXPECT_EQ(rig.mParams.mPresses, 3) << "the drag's press and the double-click's two";
}

// The double-click arrives after the second release: its reset is an edit gesture of its own, on
// every view.
TEST(SliderDoubleClick, ReturnsToTheDefaultOnlyWhenResetable)
{
    for (const char* view : {"slider", "softbar", "softknob", "slidingknob", "textslider"})
        for (const bool resetable : {true, false})
        {
            SCOPED_TRACE(std::string(view) + (resetable ? " resetable" : " fixed"));
            ParamModel model = Continuous(0.8f, 0.3f);
            model.mResetable = resetable;
            Rig rig(std::string("<") + view + R"( param="p1"/>)", 50, 200, model);
            ASSERT_NE(rig.mSlider, nullptr);
            rig.DoubleClick();
            EXPECT_FLOAT_EQ(rig.Value(), resetable ? 0.3f : 0.8f);
            EXPECT_EQ(GestureFaults(rig.mParams.mGestureLog), "balanced");
            EXPECT_EQ(rig.mParams.mGestureLog.back(), "end 1");
        }
}

// A slider with its own mapping and two precisions: drags write two decimals, a drag keeps the
// digits below the main precision for the coarse writes of the automatic return, Ctrl +
// double-click rounds to one decimal, and the value text shows what is there.
TEST(SliderPrecision, MainAndFinePrecisions)
{
    const char* xml = R"(<softknob param="p1" mapping-min="0" mapping-max="100" mapping-precision="1"
                                   mapping-precision-finetune="2" automatic-reset-ms="20"/>)";
    {
        Rig rig(xml, 50, 200, Continuous(0.1234f, 0.5f));
        EXPECT_EQ(rig.mSlider->GetValueText(1), "12.34");
        rig.DoubleClick(kLeftCtrl);
        EXPECT_NEAR(rig.Value(), 0.123f, 1e-6f);
        EXPECT_EQ(rig.mSlider->GetValueText(1), "12.3");
    }
    {
        Rig rig(xml, 50, 200, Continuous(0.1234f, 0.5f));
        rig.Down(10, 100);
        rig.Drag(10, 99);
        EXPECT_NEAR(rig.Value() * 100.0f, 12.74f, 1e-3f);
        rig.Up(10, 99);
        for (int tick = 0; tick < 10 && rig.mSlider->mResetTimer.isTimerRunning(); ++tick)
            rig.mSlider->mResetTimer.timerCallback();
        EXPECT_NEAR(rig.Value() * 100.0f, 50.04f, 1e-3f);
    }
}

TEST(SliderWrite, DiscreteValuesLandOnItems)
{
    struct Case
    {
        float mSliderValue;
        float mWritten;
    };
    for (const Case c : {Case{0.99f, 1.0f}, Case{0.2f, 0.25f}, Case{-0.3f, 0.0f}, Case{1.4f, 1.0f}})
    {
        Rig rig(R"(<softknob param="p1"/>)", 50, 200, Items(5));
        rig.mSlider->SetValueNormalized(c.mSliderValue);
        EXPECT_FLOAT_EQ(rig.Value(), c.mWritten) << c.mSliderValue;
    }
}

// A release arms the return to the default: with 100 ms ten writes, the first after 10 ms, the
// last the default; without the attribute (or with 0) nothing returns.
TEST(SliderAutomaticReset, ReturnsInTenWrites)
{
    Rig rig(R"(<softknob param="p1" automatic-reset-ms="100"/>)", 50, 200, Continuous(1.0f, 0.0f));
    rig.Down(10, 100);
    rig.Up(10, 100);
    ASSERT_TRUE(rig.mSlider->mResetTimer.isTimerRunning());
    std::vector<int> intervals{rig.mSlider->mResetTimer.getTimerInterval()};
    for (int tick = 0; tick < 20 && rig.mSlider->mResetTimer.isTimerRunning(); ++tick)
    {
        rig.mSlider->mResetTimer.timerCallback();
        if (rig.mSlider->mResetTimer.isTimerRunning())
            intervals.push_back(rig.mSlider->mResetTimer.getTimerInterval());
    }
    ASSERT_EQ(rig.mParams.mWrites.size(), 10u);
    for (std::size_t index = 0; index < 10; ++index)
        EXPECT_NEAR(rig.mParams.mWrites[index], 0.9f - 0.1f * static_cast<float>(index), 1e-5f) << index;
    EXPECT_EQ(intervals, (std::vector<int>{10, 1, 10, 10, 10, 10, 10, 10, 10, 10}));

    for (const char* xml : {R"(<softknob param="p1"/>)", R"(<softknob param="p1" automatic-reset-ms="0"/>)"})
    {
        Rig still(xml, 50, 200, Continuous(1.0f, 0.0f));
        still.Down(10, 100);
        still.Up(10, 100);
        EXPECT_FALSE(still.mSlider->mResetTimer.isTimerRunning()) << xml;
    }
}

// One wheel notch after entering only anchors; the next ones move 20 px worth of step per unit of
// delta. A horizontal slider keeps its value; Shift over a vertical one scrolls the parent.
TEST(SliderWheel, NotchesMoveTheValue)
{
    Rig rig(R"(<softknob param="p1" use-wheel="1"/>)", 50, 200, Continuous(0.5f));
    rig.mSlider->mouseEnter(rig.Event(10, 10, {}));
    rig.Wheel(0.5f);
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    rig.Wheel(0.5f);
    EXPECT_NEAR(rig.Value(), 0.54f, 1e-4f);
    rig.Wheel(-1.0f);
    EXPECT_NEAR(rig.Value(), 0.46f, 1e-4f);

    Rig off(R"(<softknob param="p1"/>)", 50, 200, Continuous(0.5f));
    off.Wheel(1.0f);
    off.Wheel(1.0f);
    EXPECT_FLOAT_EQ(off.Value(), 0.5f);

    Rig horizontal(R"(<softbar param="p1" use-wheel="1" horizontal="1"/>)", 200, 50, Continuous(0.5f));
    for (int notch = 0; notch < 3; ++notch)
        horizontal.Wheel(1.0f);
    EXPECT_FLOAT_EQ(horizontal.Value(), 0.5f);
}

TEST(SliderWheel, ShiftOverAVerticalSliderScrollsTheParent)
{
    struct Parent : juce::Component
    {
        void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++mWheels; }
        int mWheels = 0;
    };
    Parent parent;
    Rig rig(R"(<softknob param="p1" use-wheel="1"/>)", 50, 200, Continuous(0.5f));
    parent.addAndMakeVisible(rig.mSlider);
    rig.Wheel(1.0f, ModifierKeys::shiftModifier);
    rig.Wheel(1.0f, ModifierKeys::shiftModifier);
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    EXPECT_EQ(parent.mWheels, 2);
    parent.removeChildComponent(rig.mSlider);
}

TEST(SliderWheel, DiscreteWheelMovesOneItemPerNotch)
{
    Rig rig(R"(<softknob param="p1" use-wheel="1" discrete-wheel="1"/>)", 50, 200, Items(3));
    std::vector<float> values;
    for (const float delta : {1.0f, 1.0f, 1.0f, -0.2f, -1.0f, -1.0f})
    {
        rig.Wheel(delta);
        values.push_back(rig.Value());
    }
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f}));
}

TEST(SliderText, ValueTextsAndTooltips)
{
    ParamModel fourItems = Items(4, 0.0f);
    Rig discrete(R"(<softknob param="p1" reverse="1" discrete-value-offset="1"/>)", 50, 200, fourItems);
    EXPECT_EQ(discrete.mSlider->GetValueText(1), "4");

    struct Case
    {
        const char* mTemplate;
        const char* mShown;
    };
    for (const Case c : {Case{"Gain: @ dB", "Gain: 0.50 dB"}, Case{"Gain", "0.50"}, Case{"", "0.50"}})
    {
        Rig rig(std::string(R"(<softknob param="p1" slider-tooltip=")") + c.mTemplate + "\"/>", 50, 200,
                Continuous(0.5f));
        std::vector<UI::ParamTooltipEntry> entries;
        rig.mSlider->FillTooltip(entries);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.back().mValue, c.mShown) << c.mTemplate;
    }
}

// "move-in-parent" places the component by the normalised value, whatever "reverse" says.
TEST(SliderPosition, MoveInParentIgnoresReverse)
{
    for (const char* xml : {R"(<softknob param="p1" move-in-parent="1"/>)",
                            R"(<softknob param="p1" move-in-parent="1" reverse="1"/>)"})
    {
        juce::Component parent;
        parent.setSize(100, 300);
        Rig rig(xml, 50, 100, Continuous(0.0f));
        parent.addAndMakeVisible(rig.mSlider);
        rig.Model().mValue = 0.25f;
        rig.mSlider->UpdateViewFromModel(1);
        EXPECT_EQ(rig.mSlider->getY(), 150) << xml;
        parent.removeChildComponent(rig.mSlider);
    }
}

TEST(SliderAttributes, BadAttributesStopTheBuild)
{
    struct Case
    {
        const char* mXml;
        const char* mMessage;
    };
    const Case cases[] = {
        {R"(<softknob param="p1" drag-release-pos="left"/>)", "softknob: unknown drag-release-pos : 'left'"},
        {R"(<softknob param="p1" mapping-min="0"/>)", "mapping-max"},
        {R"(<softknob param="p1" mapping="linear" mapping-max="3"/>)", "mapping-min"},
        {R"(<softknob param="p1" automatic-reset-ms="3000000000"/>)", "automatic-reset-ms"},
    };
    for (const Case& c : cases)
    {
        const std::string error = BuildError(c.mXml);
        EXPECT_NE(error.find(c.mMessage), std::string::npos) << error;
    }
}

TEST(SliderAttributes, MouseModifiers)
{
    using UI::ISlider;
    EXPECT_EQ(ISlider::ParseMouseModifier("left+shift"), ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier);
    EXPECT_EQ(ISlider::ParseMouseModifier("right+middle+alt"),
              ModifierKeys::rightButtonModifier | ModifierKeys::middleButtonModifier | ModifierKeys::altModifier);
    EXPECT_EQ(ISlider::ParseMouseModifier("ctrl+any+cmd"), ModifierKeys::ctrlModifier);
    try
    {
        ISlider::ParseMouseModifier("left+hyper");
        ADD_FAILURE() << "accepted";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("unknown mouse modifier 'hyper'"), std::string::npos) << e.what();
    }
}

// Whatever throws inside a mouse, wheel or timer handler is logged, never let out to JUCE.
TEST(SliderHandlers, AnExceptionInsideAHandlerIsCaughtAndLogged)
{
    ParamModel model = Continuous(0.5f);
    model.mThrowOnDefault = true;
    Rig rig(R"(<softknob param="p1" use-wheel="1" automatic-reset-ms="30"/>)", 50, 200, model);
    struct Step
    {
        const char* mCallback;
        std::function<void()> mRun;
    };
    // A feature whose mouse hook throws on the kinds asked for.
    struct ThrowingFeature : UI::SliderFeature
    {
        using SliderFeature::SliderFeature;
        UI::SliderFeatureKind GetKind() const override { return UI::SliderFeatureKind::Magnetism; }
        bool HandleMouse(int inKind, const juce::MouseEvent&, int&) override
        {
            if (inKind != UI::ISlider::kMouseUpHook)
                throw std::runtime_error("feature fault");
            return false;
        }
    };
    dynamic_cast<UI::SliderComposition&>(*rig.mSlider)
        .AddFeature(std::make_unique<ThrowingFeature>(*rig.mSlider));
    const Step steps[] = {
        {"mouseDown", [&] { rig.Down(10, 100); }},
        {"mouseDrag", [&] { rig.Drag(10, 90); }},
        {"mouseDoubleClick", [&] { rig.mSlider->mouseDoubleClick(rig.Event(10, 90, kLeft, 2)); }},
        {"mouseWheelMove", [&] {
             rig.Model().mThrowOnItems = true;
             rig.Wheel(1.0f);
             rig.Model().mThrowOnItems = false;
         }},
        {"mouseMove", [&] { rig.mSlider->mouseMove(rig.Event(10, 90, {})); }},
        {"timerCallback", [&] {
             rig.Up(10, 90);
             rig.mSlider->mResetTimer.timerCallback();
         }},
    };
    for (const Step& step : steps)
    {
        LogCapture log("gui error\n");
        EXPECT_NO_THROW(step.mRun()) << step.mCallback;
        EXPECT_TRUE(HasMessage(log, std::string("Exception in ") + step.mCallback)) << step.mCallback;
    }
}
