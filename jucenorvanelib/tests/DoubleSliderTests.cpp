// The slider bound to two parameters: which one a gesture edits, its drag range, the reset of
// both, and its refusal of a switch that cannot work.
#include "CException.h"
#include "KnobTestSupport.h"
#include "SliderTestSupport.h"
#include "widgets/DoubleSlider.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ui = Norvane::JuceNorvaneLib;
using knobtest::KnobController;
using knobtest::KnobGenerator;
using uitest::EventAt;

namespace {

const juce::ModifierKeys kLeft(juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kRight(juce::ModifierKeys::rightButtonModifier);
// The left button is part of the Shift sets because these stand for a left press with the keys
// held, as opposed to the right button alone.
const juce::ModifierKeys kShift(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys kShiftCtrl(juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier |
                                    juce::ModifierKeys::leftButtonModifier);

// A vertical fader 100 x 200 on parameters 1 and 2, both at 0.5 with default 0.
struct DoubleRig
{
    // The set-up hook must be in place before the slider is built, because the constructor already
    // makes a controller for parameter 1. That entry and its recorded pointer are dropped
    // together, then Init makes both controllers in list order, so mMade holds parameter 1 at
    // index 0 and parameter 2 at index 1. The size is set before UpdateAfterChildrenLoading.
    DoubleRig()
    {
        uitest::EnsureJuceGui();
        mGenerator.mSetUp = [this](KnobController& k) {
            k.mValue = 0.5f;
            k.mDefault = 0.0f;
            mMade.push_back(&k);
        };
        ui::SSliderAttribute attributes;
        attributes.mStyle = ui::kVerticalFader;
        mSlider = std::make_unique<ui::DoubleSlider>("d", attributes, &mGenerator, 1);
        mSlider->GetEntries().clear();
        mMade.clear();
        mSlider->Init(std::vector<int32_t>{1, 2});
        mSlider->setSize(100, 200);
        mSlider->UpdateAfterChildrenLoading();
    }
    // A whole gesture from the centre of the fader, with the same modifiers on press, move and
    // release. The y axis points down, so a negative inDy moves up and raises the value.
    void Drag(float inDy, juce::ModifierKeys inModifiers)
    {
        mSlider->mouseDown(EventAt(*mSlider, 50.0f, 100.0f, inModifiers));
        mSlider->mouseDrag(EventAt(*mSlider, 50.0f, 100.0f + inDy, inModifiers));
        mSlider->mouseUp(EventAt(*mSlider, 50.0f, 100.0f + inDy, inModifiers));
    }
    // These point at controllers owned by the slider's entries, so they are valid only as long as
    // mSlider keeps those entries.
    KnobController& First() { return *mMade.at(0); }
    KnobController& Second() { return *mMade.at(1); }

    // Declared before mSlider so that it is destroyed after it: the slider was given its address,
    // and the hook in it writes to mMade.
    KnobGenerator mGenerator;
    std::vector<KnobController*> mMade;
    std::unique_ptr<ui::DoubleSlider> mSlider;
};

} // namespace

TEST(DoubleSlider, RightButtonOrShiftGesturesEditOnlyTheSecondParameter)
{
    struct Case
    {
        const char* mName;
        juce::ModifierKeys mModifiers;
        bool mSecond;
    };
    for (const Case& c : {Case{"plain", kLeft, false}, Case{"right button", kRight, true}, Case{"shift", kShift, true}})
    {
        // A new rig for each case, so both parameters start at 0.5 with no writes or gestures
        // recorded.
        DoubleRig rig;
        rig.Drag(-25.0f, c.mModifiers);
        KnobController& edited = c.mSecond ? rig.Second() : rig.First();
        KnobController& untouched = c.mSecond ? rig.First() : rig.Second();
        EXPECT_GT(edited.mValue, 0.5f) << c.mName;
        // The other parameter must not even see a write of its unchanged value or an opened
        // gesture, which a comparison of values alone would miss.
        EXPECT_TRUE(untouched.mWrites.empty()) << c.mName;
        EXPECT_EQ(untouched.mBegins, 0) << c.mName;
        EXPECT_EQ(edited.mBegins, edited.mEnds) << c.mName;
        // After the release the first parameter is current again.
        EXPECT_EQ(rig.mSlider->GetParameterController(-1), rig.mSlider->GetEntries().front().mController.get())
            << c.mName;
    }
}

TEST(DoubleSlider, DragRangesWithAndWithoutCtrl)
{
    struct Case
    {
        const char* mName;
        juce::ModifierKeys mModifiers;
        // Plain and right-button drags give 25 / 250 = 0.1, Shift+Ctrl gives 25 / 4000 = 0.00625.
        float mMoved; // value change for 25 pixels up
    };
    // Without Ctrl 250 pixels cover the range (also for the right button); Shift+Ctrl is fine.
    for (const Case& c : {Case{"plain", kLeft, 0.1f}, Case{"right button", kRight, 0.1f},
                          Case{"shift+ctrl", kShiftCtrl, 25.0f / 4000.0f}})
    {
        DoubleRig rig;
        rig.Drag(-25.0f, c.mModifiers);
        // The condition groups as (right or Shift) ? second : first, the same choice the slider
        // makes at the press.
        KnobController& edited = c.mModifiers.isRightButtonDown() || c.mModifiers.isShiftDown() ? rig.Second() : rig.First();
        // The tolerance of 0.002 stays below the fine step of 0.00625, so a drag that moves
        // nothing fails too.
        EXPECT_NEAR(edited.mValue - 0.5f, c.mMoved, 0.002f) << c.mName;
    }
}

TEST(DoubleSlider, DoubleClickResetsBothUnlessDisabledOrLearning)
{
    DoubleRig rig;
    rig.mSlider->mouseDoubleClick(EventAt(*rig.mSlider, 50.0f, 100.0f, kLeft, 2));
    // Both started at 0.5, so reaching the default 0 shows that each was really written.
    EXPECT_EQ(rig.First().mValue, 0.0f);
    EXPECT_EQ(rig.Second().mValue, 0.0f);
    // The second parameter is not the current one during a plain click, yet its reset needs a
    // complete gesture of its own.
    EXPECT_EQ(rig.Second().mBegins, 1);
    EXPECT_EQ(rig.Second().mEnds, 1);

    // Disabled, or showing the MIDI-learn highlight: the click changes nothing.
    for (const char* refusal : {"disabled", "learn highlight"})
    {
        // Only the first entry gets the highlight, but it must hold back the reset of both
        // parameters.
        DoubleRig refused;
        if (std::string(refusal) == "disabled")
            refused.mSlider->setEnabled(false);
        else
            refused.mSlider->GetEntries().front().mMidi.mLearnShown = true;
        refused.mSlider->mouseDoubleClick(EventAt(*refused.mSlider, 50.0f, 100.0f, kLeft, 2));
        EXPECT_EQ(refused.First().mValue, 0.5f) << refusal;
        EXPECT_EQ(refused.Second().mValue, 0.5f) << refusal;
        // The sum is 0 only if neither parameter had a gesture opened.
        EXPECT_EQ(refused.First().mBegins + refused.Second().mBegins, 0) << refusal;
    }
}

TEST(DoubleSlider, AFailingSwitchStaysInsideTheMouseCallback)
{
    DoubleRig rig;
    // The throw is armed after the rig is built, so that construction succeeds and only the switch
    // made by the press fails.
    rig.Second().mThrow = true; // the second parameter cannot be read
    EXPECT_NO_THROW(rig.Drag(-25.0f, kRight));
    // A failed switch must not let the right-drag fall back on the first parameter.
    EXPECT_EQ(rig.First().mValue, 0.5f);
    // Reading works again before the last check, which is then only about which parameter is
    // current.
    rig.Second().mThrow = false;
    EXPECT_EQ(rig.mSlider->GetParameterController(-1), rig.mSlider->GetEntries().front().mController.get());
}

// Made from the GUI XML, the knob binds both parameters of its list: a right-drag edits the second.
TEST(DoubleSlider, TheElementBindsBothParametersOfItsList)
{
    slidertest::Params params;
    slidertest::Generator generator(params);
    ui::DeclarativeUI::UIBuilderContext context = slidertest::MakeContext();
    // Create makes the controllers through the context, so the generator has to be set first.
    context.mGenerator = &generator;
    params.mModels[1].mValue = 0.5f;
    params.mModels[2].mValue = 0.5f;
    uitest::XmlFragment xml(R"(<double_knob style="kVerticalFader"><multiple_params param="p1"/><multiple_params param="p2"/></double_knob>)");
    std::unique_ptr<ui::DoubleSlider> slider(ui::DoubleSlider::Create(xml.Node(), "d", nullptr, context));
    // Stops the test here if the list was not bound in full, as the next check and the right-drag
    // need the second entry.
    ASSERT_EQ(slider->GetEntries().size(), 2u);
    EXPECT_EQ(slider->GetEntries().at(1).mParamId, 2);
    slider->setSize(100, 200);
    slider->UpdateAfterChildrenLoading();
    // The same 25 pixels up as in the rig's right-button case, spelled out because this slider is
    // not made by the rig.
    slider->mouseDown(EventAt(*slider, 50.0f, 100.0f, kRight));
    slider->mouseDrag(EventAt(*slider, 50.0f, 75.0f, kRight));
    slider->mouseUp(EventAt(*slider, 50.0f, 75.0f, kRight));
    EXPECT_GT(params.mModels[2].mValue, 0.5f);
    EXPECT_EQ(params.mModels[1].mValue, 0.5f);
}

// Shift pressed or let go between the press and the release: the release ends the gesture the
// press began, and the first parameter is current again.
TEST(DoubleSlider, ShiftToggledMidDragEndsWhatThePressBegan)
{
    for (const bool shiftAtPress : {false, true})
    {
        SCOPED_TRACE(shiftAtPress);
        DoubleRig rig;
        const juce::ModifierKeys press = shiftAtPress ? kShift : kLeft;
        // Only the release carries the toggled modifier. A slider that chose its parameter anew at
        // the release would end a gesture on the parameter that never began one.
        const juce::ModifierKeys release = shiftAtPress ? kLeft : kShift;
        rig.mSlider->mouseDown(EventAt(*rig.mSlider, 50.0f, 100.0f, press));
        // Moving 20 pixels up out of 250 raises the pressed parameter by about 0.08.
        rig.mSlider->mouseDrag(EventAt(*rig.mSlider, 50.0f, 80.0f, press));
        rig.mSlider->mouseUp(EventAt(*rig.mSlider, 50.0f, 80.0f, release));
        KnobController& dragged = shiftAtPress ? rig.Second() : rig.First();
        EXPECT_GT(dragged.mValue, 0.5f);
        EXPECT_EQ(dragged.mBegins, 1);
        // An empty text means no fault was recorded. Both parameters are checked, since a wrong
        // release would leave one gesture open and end another that was never begun.
        EXPECT_EQ(rig.First().GestureFaults(), "");
        EXPECT_EQ(rig.Second().GestureFaults(), "");
        EXPECT_EQ(rig.mSlider->GetParameterController(-1), &rig.First());
    }
}
