// The older slider of the "knob" and "fader" elements: its step, drag, click and reset rules,
// driven with synthetic mouse events on a headless component.
#include "CException.h"
#include "LogCapture.h"
#include "KnobTestSupport.h"
#include "widgets/Slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;
using uitest::EventAt;

namespace {

const juce::ModifierKeys kCtrl(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);
const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);

// One slider on one stub parameter, 100 x 200 when the editor loaded.
struct SliderRig
{
    explicit SliderRig(const ui::SSliderAttribute& inAttributes, const std::function<void(KnobController&)>& inSetUp = {},
                       int inWidth = 100, int inHeight = 200)
    {
        uitest::EnsureJuceGui();
        mGenerator.mSetUp = inSetUp;
        mSlider = std::make_unique<ui::Slider>("s", inAttributes, &mGenerator, 1);
        mController = mGenerator.mLast;
        mSlider->setSize(inWidth, inHeight);
        mSlider->UpdateAfterChildrenLoading();
    }

    // Press at the centre, move by (dx, dy) in one drag, release.
    void Drag(float inDx, float inDy, juce::ModifierKeys inModifiers = kLeft)
    {
        const float x = mSlider->getWidth() * 0.5f;
        const float y = mSlider->getHeight() * 0.5f;
        mSlider->mouseDown(EventAt(*mSlider, x, y, inModifiers));
        mSlider->mouseDrag(EventAt(*mSlider, x + inDx, y + inDy, inModifiers));
        mSlider->mouseUp(EventAt(*mSlider, x + inDx, y + inDy, inModifiers));
    }
    void Click(float inX, float inY)
    {
        mSlider->mouseDown(EventAt(*mSlider, inX, inY, kLeft));
        mSlider->mouseUp(EventAt(*mSlider, inX, inY, kLeft));
    }
    float Value() const { return mController->mValue; }

    KnobGenerator mGenerator;
    std::unique_ptr<ui::Slider> mSlider;
    KnobController* mController = nullptr;
};

ui::SSliderAttribute Fader(const std::function<void(ui::SSliderAttribute&)>& inChange = {})
{
    ui::SSliderAttribute attributes;
    attributes.mStyle = ui::kVerticalFader;
    if (inChange)
        inChange(attributes);
    return attributes;
}

// A continuous parameter from 0 to 100 shown without decimals, with one decimal while fine-tuning.
void Percent(KnobController& ioController)
{
    ioController.mMapping = Norvane::MappingTools::Mapping(0.0f, 100.0f, nullptr, false, 0, 1);
}

} // namespace

TEST(Slider, DragRulesMoveTheValueByTheDistanceOverTheRange)
{
    struct Case
    {
        const char* mName;
        std::function<void(ui::SSliderAttribute&)> mAttributes;
        int mItems;
        float mStart;
        float mDx;
        float mDy;
        juce::ModifierKeys mModifiers;
        float mExpected;
    };
    const auto style = [](ui::SliderStyle s) { return [s](ui::SSliderAttribute& a) { a.mStyle = s; }; };
    const Case cases[] = {
        {"up 25 px of 250", {}, 0, 0.5f, 0, -25, kLeft, 0.6f},
        {"down 50 px of 250", {}, 0, 0.5f, 0, 50, kLeft, 0.3f},
        {"ctrl drags over 4000 px", {}, 0, 0.5f, 0, -400, kCtrl, 0.6f},
        {"the right button drags over 4000 px", {}, 0, 0.5f, 0, -400, kRight, 0.6f},
        {"without fine-tune ctrl drags over 250 px", [](ui::SSliderAttribute& a) { a.mFineTune = false; }, 0, 0.5f, 0,
         -25, kCtrl, 0.6f},
        {"follow-mouse covers the range over the height", [](ui::SSliderAttribute& a) { a.mFollowMouse = true; }, 0,
         0.5f, 0, -20, kLeft, 0.6f},
        {"follow-mouse on a horizontal fader uses the width", [](ui::SSliderAttribute& a) {
             a.mFollowMouse = true;
             a.mStyle = ui::kHorizontalFader;
         },
         0, 0.5f, 10, 0, kLeft, 0.6f},
        {"horizontal styles drag rightwards", style(ui::kHorizontalBar), 0, 0.5f, 25, 0, kLeft, 0.6f},
        {"horizontal styles ignore vertical moves", style(ui::kHorizontalBar), 0, 0.5f, 0, -25, kLeft, 0.5f},
        {"a rotary knob drags upwards", style(ui::kRotaryKnob), 0, 0.5f, 0, -25, kLeft, 0.6f},
        {"clamped at the top", {}, 0, 0.95f, 0, -25, kLeft, 1.0f},
        {"clamped at the bottom", {}, 0, 0.05f, 0, 25, kLeft, 0.0f},
        {"circular continues from 0 past the top", [](ui::SSliderAttribute& a) { a.mCircular = true; }, 0, 0.95f, 0,
         -25, kLeft, 0.05f},
        {"circular continues from 1 past the bottom", [](ui::SSliderAttribute& a) { a.mCircular = true; }, 0, 0.05f, 0,
         25, kLeft, 0.95f},
        {"reverse: up lowers the parameter", [](ui::SSliderAttribute& a) { a.mReverse = true; }, 0, 0.2f, 0, -25, kLeft,
         0.1f},
        {"5 items on a vertical fader drag over twice the height", {}, 5, 0.5f, 0, -100, kLeft, 0.75f},
        {"5 items on a bar drag over 250 px and snap to an item", style(ui::kVerticalBar), 5, 0.5f, 0, -30, kLeft, 0.75f},
        {"5 items: a small drag stays on its item", style(ui::kVerticalBar), 5, 0.5f, 0, -10, kLeft, 0.5f},
    };
    for (const Case& c : cases)
    {
        SliderRig rig(Fader(c.mAttributes), [&](KnobController& k) {
            k.mItems = c.mItems;
            k.mValue = c.mStart;
        });
        rig.Drag(c.mDx, c.mDy, c.mModifiers);
        EXPECT_NEAR(rig.Value(), c.mExpected, 1e-5f) << c.mName;
        EXPECT_EQ(rig.mController->mBegins, 1) << c.mName;
        EXPECT_EQ(rig.mController->mEnds, 1) << c.mName;
    }
}

// With discretization steps a drag moves one step once it passes a tenth of the range; smaller
// moves add up because the anchor stays.
TEST(Slider, DiscretizationStepsMoveItemByItem)
{
    SliderRig rig(Fader(), [](KnobController& k) { k.mValue = 0.5f; });
    knobtest::CallIntSlot(*rig.mSlider, "SetNbDiscretizationSteps", 5);
    ui::Slider& s = *rig.mSlider;
    s.mouseDown(EventAt(s, 50, 100, kLeft));
    s.mouseDrag(EventAt(s, 50, 85, kLeft)); // 0.06 of the range
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    EXPECT_TRUE(rig.mController->mWrites.empty());
    s.mouseDrag(EventAt(s, 50, 70, kLeft)); // 0.12 from the anchor
    EXPECT_FLOAT_EQ(rig.Value(), 0.75f);
    s.mouseDrag(EventAt(s, 50, 110, kLeft)); // 0.16 down
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    s.mouseUp(EventAt(s, 50, 110, kLeft));

    // Two steps: a click without movement toggles.
    knobtest::CallIntSlot(*rig.mSlider, "SetNbDiscretizationSteps", 2);
    rig.mController->mValue = 0.0f;
    rig.Click(50, 100);
    EXPECT_FLOAT_EQ(rig.Value(), 1.0f);
    rig.Click(50, 100);
    EXPECT_FLOAT_EQ(rig.Value(), 0.0f);
}

// Writes round to the main precision; Ctrl drags write the fine precision; a later coarse drag
// keeps the fine digits of the value it started from.
TEST(Slider, PrecisionsAndTheFineRemainder)
{
    {
        SliderRig rig(Fader(), [](KnobController& k) {
            Percent(k);
            k.mValue = 0.5f;
        });
        rig.Drag(0, -1); // 50.4 written as 50
        EXPECT_NEAR(rig.Value(), 0.5f, 1e-6f);
        rig.Drag(0, -12, kCtrl); // 50.3 with one decimal
        EXPECT_TRUE(rig.mSlider->IsFineMode());
        EXPECT_NEAR(rig.Value(), 0.503f, 1e-5f);
        rig.Drag(0, -25); // 60.3: the main text 60 plus the kept remainder 0.3
        EXPECT_FALSE(rig.mSlider->IsFineMode());
        EXPECT_NEAR(rig.Value(), 0.603f, 1e-5f);
    }
    {
        // The slider's own mapping and precisions replace the parameter's.
        SliderRig rig(Fader([](ui::SSliderAttribute& a) {
                          a.mHasMapping = true;
                          a.mMapping = Norvane::MappingTools::Mapping(0.0f, 10.0f, nullptr);
                          a.mMappingPrecision = 0;
                      }),
                      [](KnobController& k) { k.mValue = 0.5f; });
        rig.Drag(0, -10); // 0.54 -> 5.4 -> 5
        EXPECT_NEAR(rig.Value(), 0.5f, 1e-6f);
        rig.Drag(0, -20); // 0.58 -> 5.8 -> 6
        EXPECT_NEAR(rig.Value(), 0.6f, 1e-6f);
        EXPECT_EQ(rig.mSlider->GetMapping().mPrecisionFinetune, 0);
    }
}

TEST(Slider, DoubleClickResetsOrRoundsWhenTheParameterIsResetable)
{
    struct Case
    {
        const char* mName;
        bool mResetable;
        juce::ModifierKeys mModifiers;
        float mExpected;
    };
    const Case cases[] = {
        {"a double-click sets the default", true, kLeft, 0.7f},
        {"ctrl + double-click rounds to the main precision", true, kCtrl, 0.25f},
        {"a parameter that is not resetable keeps its value", false, kLeft, 0.2525f},
    };
    for (const Case& c : cases)
    {
        SliderRig rig(Fader(), [&](KnobController& k) {
            Percent(k);
            k.mValue = 0.2525f;
            k.mDefault = 0.7f;
            k.mResetable = c.mResetable;
        });
        // JUCE's order: the double-click comes after the second release.
        rig.Click(50, 100);
        rig.Click(50, 100);
        rig.mSlider->mouseDoubleClick(EventAt(*rig.mSlider, 50, 100, c.mModifiers, 2));
        EXPECT_NEAR(rig.Value(), c.mExpected, 1e-5f) << c.mName;
        EXPECT_EQ(rig.mController->GestureFaults(), "") << c.mName;
    }
    // The reset does not depend on the slider being enabled.
    SliderRig disabled(Fader(), [](KnobController& k) {
        k.mValue = 0.2f;
        k.mDefault = 0.7f;
    });
    disabled.mSlider->setEnabled(false);
    disabled.mSlider->mouseDoubleClick(EventAt(*disabled.mSlider, 50, 100, kLeft, 2));
    EXPECT_FLOAT_EQ(disabled.Value(), 0.7f);
}

// After release the value glides to the default in ceil(duration / 10) writes, the last one
// exactly the default; the timer is driven by hand instead of waiting.
TEST(Slider, AutomaticResetGlidesToTheDefaultAfterRelease)
{
    SliderRig rig(Fader([](ui::SSliderAttribute& a) { a.mAutomaticResetMs = 100; }), [](KnobController& k) {
        k.mValue = 0.5f;
        k.mDefault = 0.2f;
    });
    rig.Drag(0, -50); // 0.7
    ASSERT_NEAR(rig.Value(), 0.7f, 1e-6f);
    EXPECT_TRUE(rig.mSlider->GetResetTimer().isTimerRunning());
    rig.mController->mWrites.clear();
    for (int tick = 0; tick < 10; ++tick)
        rig.mSlider->ResetTick();
    const std::vector<float>& writes = rig.mController->mWrites;
    ASSERT_EQ(writes.size(), 10u);
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_NEAR(writes[i], 0.2f + 0.05f * static_cast<float>(9 - i), 1e-5f) << i;
    EXPECT_EQ(writes.back(), 0.2f);
    EXPECT_FALSE(rig.mSlider->GetResetTimer().isTimerRunning());
    EXPECT_EQ(rig.mController->GestureFaults(), "") << "each step of the glide is a gesture of its own";

    // No duration: no glide.
    SliderRig still(Fader(), [](KnobController& k) { k.mValue = 0.5f; });
    still.Drag(0, -50);
    EXPECT_FALSE(still.mSlider->GetResetTimer().isTimerRunning());
}

// A click further than half the cap from the value jumps there; the cap scales with the height.
TEST(Slider, ClickJumpsOnlyOutsideTheCap)
{
    struct Case
    {
        const char* mName;
        int mCursorSize;
        float mY; // on a 400 px fader loaded at 200 px
        float mExpected;
    };
    const Case cases[] = {
        {"inside the cap (0.04 away, half cap 0.05)", 20, 184.0f, 0.5f},
        {"outside the cap (0.06 away)", 20, 176.0f, 0.56f},
        {"cursor size 0 never jumps", 0, 40.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SliderRig rig(Fader([&](ui::SSliderAttribute& a) { a.mFaderCursorSize = c.mCursorSize; }),
                      [](KnobController& k) { k.mValue = 0.5f; });
        rig.mSlider->setSize(100, 400);
        rig.Click(50, c.mY);
        EXPECT_NEAR(rig.Value(), c.mExpected, 1e-5f) << c.mName;
    }
}

// While the parameter shows a MIDI-learn highlight, presses, drags and double-clicks change nothing.
TEST(Slider, LearnHighlightFreezesTheValue)
{
    SliderRig rig(Fader([](ui::SSliderAttribute& a) { a.mFaderCursorSize = 20; }), [](KnobController& k) {
        k.mValue = 0.5f;
        k.mDefault = 0.1f;
    });
    rig.mSlider->GetEntries().front().mMidi.mLearnShown = true;
    rig.Click(50, 20);
    rig.Drag(0, -50);
    rig.mSlider->mouseDoubleClick(EventAt(*rig.mSlider, 50, 100, kLeft, 2));
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    EXPECT_TRUE(rig.mController->mWrites.empty());
}

TEST(Slider, DisabledSlidersIgnorePressesAndDrags)
{
    SliderRig rig(Fader(), [](KnobController& k) { k.mValue = 0.5f; });
    rig.mSlider->setEnabled(false);
    rig.Drag(0, -50);
    EXPECT_FLOAT_EQ(rig.Value(), 0.5f);
    EXPECT_EQ(rig.mController->mBegins, 0);
    EXPECT_EQ(rig.mController->mEnds, 0);
}

// Exceptions inside the mouse, timer and paint callbacks are logged, never passed to JUCE.
TEST(Slider, ExceptionsInCallbacksAreCaughtAndLogged)
{
    LogCapture log("gui error\n");
    SliderRig rig(Fader([](ui::SSliderAttribute& a) { a.mAutomaticResetMs = 50; }),
                  [](KnobController& k) { k.mValue = 0.5f; });
    rig.mController->mThrow = true;
    ui::Slider& s = *rig.mSlider;
    EXPECT_NO_THROW(s.mouseDown(EventAt(s, 50, 100, kLeft)));
    EXPECT_NO_THROW(s.mouseDrag(EventAt(s, 50, 50, kLeft)));
    EXPECT_NO_THROW(s.mouseUp(EventAt(s, 50, 50, kLeft)));
    EXPECT_NO_THROW(s.mouseDoubleClick(EventAt(s, 50, 50, kCtrl, 2)));
    EXPECT_NO_THROW(s.ResetTick());
    EXPECT_NO_THROW(uitest::Probe(s, 1, 1));
    for (const char* callback : {"mouseDown", "mouseDrag", "mouseUp", "mouseDoubleClick", "timerCallback", "paint"})
        EXPECT_TRUE(HasMessage(log, std::string("Exception in ") + callback + " of component s: broken parameter"))
            << callback;
}

TEST(Slider, ValueTextAndTypedValues)
{
    // Discrete: the item index plus the offset; typed text selects the item the same way.
    SliderRig rig(Fader([](ui::SSliderAttribute& a) {
                      a.mStyle = ui::kDraggableText;
                      a.mDiscreteValueOffset = 1;
                  }),
                  [](KnobController& k) {
                      k.mItems = 20;
                      k.mValue = 0.0f;
                  });
    ui::Slider& s = *rig.mSlider;
    s.SetTypeValue(true);
    EXPECT_EQ(s.GetValueText(-1), "1");
    s.mouseDoubleClick(EventAt(s, 50, 100, kLeft, 2));
    ASSERT_TRUE(s.IsEditingText());
    s.GetTextEditor()->setText("12", false);
    s.textEditorReturnKeyPressed(*s.GetTextEditor());
    EXPECT_FALSE(s.IsEditingText());
    EXPECT_NEAR(rig.Value(), 11.0f / 19.0f, 1e-6f);
    EXPECT_EQ(s.GetValueText(-1), "12");

    // Text that is no number changes nothing; Escape closes the editor unchanged.
    s.mouseDoubleClick(EventAt(s, 50, 100, kLeft, 2));
    s.GetTextEditor()->setText("abc", false);
    s.textEditorReturnKeyPressed(*s.GetTextEditor());
    EXPECT_NEAR(rig.Value(), 11.0f / 19.0f, 1e-6f);
    EXPECT_FALSE(s.IsEditingText());
    s.mouseDoubleClick(EventAt(s, 50, 100, kLeft, 2));
    s.GetTextEditor()->setText("3", false);
    s.textEditorEscapeKeyPressed(*s.GetTextEditor());
    EXPECT_FALSE(s.IsEditingText());
    EXPECT_NEAR(rig.Value(), 11.0f / 19.0f, 1e-6f);

    // Continuous: the plain value at the main precision, at the fine one when it has finer digits.
    SliderRig percent(Fader(), [](KnobController& k) {
        Percent(k);
        k.mValue = 0.42f;
    });
    EXPECT_EQ(percent.mSlider->GetValueText(-1), "42");
    percent.mController->mValue = 0.425f;
    EXPECT_EQ(percent.mSlider->GetValueText(-1), "42.5");
}

TEST(Slider, ImageStripFramesFollowTheValue)
{
    SliderRig rig(Fader([](ui::SSliderAttribute& a) {
                      a.mStyle = ui::kRotaryKnob;
                      a.mImageNb = 31;
                      a.mShowGhost = true;
                  }),
                  [](KnobController& k) { k.mValue = 0.0f; });
    struct Case
    {
        float mValue;
        int mFrame;
    };
    for (const Case& c : {Case{0.0f, 1}, Case{0.5f, 16}, Case{0.999f, 31}, Case{1.0f, 31}})
    {
        rig.mController->mValue = c.mValue;
        rig.mSlider->UpdateViewFromModel(-1);
        EXPECT_EQ(rig.mSlider->GetCurrentFrame(), c.mFrame) << c.mValue;
        rig.mSlider->SetGhostValue(-1, c.mValue);
        EXPECT_EQ(rig.mSlider->GetGhostFrame(), c.mFrame) << c.mValue;
    }
}

TEST(Slider, AttributesFromTheElement)
{
    uitest::EnsureJuceGui();
    ui::DeclarativeUI::UIBuilderContext context;
    auto read = [&](const std::string& inXml) {
        uitest::XmlFragment xml(inXml);
        return ui::Slider::InitFromXml(xml.Node(), context);
    };
    {
        LogCapture log("description warning\n");
        EXPECT_EQ(read("<knob style=\"kVerticalfader\" image=\"k_31.png\"/>").mStyle, ui::kRotaryKnob);
        EXPECT_EQ(read("<knob style=\"kRotaryKnob\" image=\"k_31.png\"/>").mStyle, ui::kRotaryKnob);
        EXPECT_TRUE(HasMessage(log, "unknown style :kRotaryKnob, set it to default value kRotaryKnob"));
        EXPECT_TRUE(HasMessage(log, "unknown style :kVerticalfader, set it to default value kRotaryKnob"));
    }
    EXPECT_EQ(read("<knob style=\"kHorizontalFaderAndBar\"/>").mStyle, ui::kHorizontalFaderAndBar);
    // Frame counts from the file name's tail.
    EXPECT_EQ(read("<knob image=\"knobs/big_31.png\"/>").mImageNb, 31);
    EXPECT_EQ(read("<knob image=\"big_31.png\" image-nb=\"5\"/>").mImageNb, 5);
    EXPECT_EQ(read("<fader style=\"kVerticalFader\" image=\"cap.png\"/>").mImageNb, 0);
    EXPECT_THROW(read("<knob image=\"knob.png\"/>"), Norvane::CException);
    // A count that is no number is refused by name, not by a bare conversion error.
    EXPECT_THROW(read("<knob image=\"a_1.png\" image-nb=\"many\"/>"), Norvane::CException);
    // The mapping needs both ends.
    EXPECT_THROW(read("<knob image=\"a_3.png\" mapping-min=\"0\"/>"), Norvane::CException);
    const ui::SSliderAttribute mapped = read("<knob image=\"a_3.png\" mapping-min=\"-10\" mapping-max=\"10\"/>");
    EXPECT_TRUE(mapped.mHasMapping);
    EXPECT_FLOAT_EQ(mapped.mMapping.mMin, -10.0f);
    EXPECT_FLOAT_EQ(mapped.mMapping.mMax, 10.0f);
    const ui::SSliderAttribute many = read(
        "<fader style=\"kVerticalBar\" inner-width=\"0.5\" shift-px=\"3.7\" style-reverse=\"1\" circular=\"1\" "
        "fine-tune=\"0\" follow-mouse=\"1\" show-ghost=\"1\" automatic-reset-ms=\"50*2\" fader-cursor-size=\"12\" "
        "origin=\"0.5\" cropping-min=\"4\" cropping-max=\"6\" mapping-precision=\"2\" "
        "mapping-precision-finetune=\"3\"/>");
    EXPECT_FLOAT_EQ(many.mInnerWidth, 0.5f);
    EXPECT_EQ(many.mShiftPx, 3);
    EXPECT_TRUE(many.mReverse && many.mCircular && !many.mFineTune && many.mFollowMouse && many.mShowGhost);
    EXPECT_EQ(many.mAutomaticResetMs, 100);
    EXPECT_EQ(many.mFaderCursorSize, 12);
    EXPECT_FLOAT_EQ(many.mOrigin, 0.5f);
    EXPECT_EQ(many.mCroppingMin, 4);
    EXPECT_EQ(many.mCroppingMax, 6);
    EXPECT_EQ(many.mMappingPrecision, 2);
    EXPECT_EQ(many.mMappingPrecisionFineTune, 3);

    // Construction: an inner width outside 0..1 becomes 1; an item offset needs a discrete parameter.
    SliderRig wide(Fader([](ui::SSliderAttribute& a) { a.mInnerWidth = 1.5f; }));
    EXPECT_FLOAT_EQ(wide.mSlider->GetSliderAttributes().mInnerWidth, 1.0f);
    EXPECT_THROW(SliderRig(Fader([](ui::SSliderAttribute& a) { a.mDiscreteValueOffset = 1; })), Norvane::CException);
}

// The "knob" and "fader" elements make the slider through the component factory, bound to the
// element's parameter.
TEST(Slider, KnobAndFaderElementsMakeTheSlider)
{
    uitest::EnsureJuceGui();
    factorytest::DUI::SmartComponent root("root");
    knobtest::KnobBuilder builder(&root, 0.25f);
    for (const char* xml : {"<fader style=\"kVerticalBar\" param=\"p3\" alpha-hit-test=\"0\" x=\"0\" y=\"0\" w=\"20\" h=\"80\"/>",
                            "<knob style=\"kHorizontalBar\" param=\"p3\" x=\"0\" y=\"0\" w=\"80\" h=\"20\"/>"})
    {
        const auto widget = builder.Make(xml);
        auto* slider = dynamic_cast<ui::Slider*>(widget.get());
        ASSERT_NE(slider, nullptr) << xml;
        EXPECT_EQ(slider->GetParamIdFromIdx(0), 3) << xml;
        EXPECT_TRUE(slider->mClickOnMouseDown) << xml;
        EXPECT_TRUE(slider->mTooltipPopup) << xml;
    }
}

// A slider destroyed in the middle of a drag (its editor closed) ends the gesture its press began.
TEST(Slider, DestroyedMidDragEndsItsGesture)
{
    std::string faults = "not destroyed";
    int begins = 0;
    {
        SliderRig rig(Fader(), [&](KnobController& k) {
            k.mValue = 0.5f;
            k.mOnDestroy = [&](const KnobController& inGone) {
                faults = inGone.GestureFaults();
                begins = inGone.mBegins;
            };
        });
        rig.mSlider->mouseDown(EventAt(*rig.mSlider, 50, 100, kLeft));
        rig.mSlider->mouseDrag(EventAt(*rig.mSlider, 50, 80, kLeft));
        rig.mSlider.reset();
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(faults, "");
}
