// Sliders in a window, their events sent through its peer under Xvfb: the wheel's edit gestures
// in modulation edit mode.
#include "PeerEvents.h"
#include "SliderTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace slidertest;

namespace {

ParamModel Continuous(float inValue)
{
    ParamModel model;
    model.mValue = inValue;
    return model;
}

// The highlighted region's parameter: 8 bytes of data, no region.
ParamModel NoRegion()
{
    ParamModel model;
    model.mIsData = true;
    model.mData.assign(8, 0);
    return model;
}

std::string Joined(const std::vector<std::string>& inLines)
{
    std::string text;
    for (const std::string& line : inLines)
        text += line + "; ";
    return text;
}

} // namespace

// A wheel notch that writes is an edit of its own on the parameter it moves: the modulation amount
// in modulation edit mode, the slider's own value outside it. (The first notch on a parameter only
// anchors the wheel's travel: it writes nothing and opens no gesture.)
TEST(SliderDisplay, AWheelNotchIsAGestureOnTheParameterItMoves)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    const char* xmls[] = {
        R"(<softknob param="p1" type="modulation" use-wheel="1"><multiple_params param="p2" title="mod-amount"/></softknob>)",
        R"(<softbar param="p1" type="modulationhighlight" use-wheel="1"><multiple_params param="p2" title="mod-amount"/>)"
        R"(<multiple_params param="p3" title="highlighted-region"/></softbar>)",
    };
    for (const char* xml : xmls)
    {
        SCOPED_TRACE(xml);
        Rig rig(xml, 50, 200, Continuous(0.5f), {{2, Continuous(0.5f)}, {3, NoRegion()}});
        ASSERT_NE(rig.mSlider, nullptr);
        ASSERT_TRUE(rig.mSlider->mUseWheel);
        auto* dest = UI::FindSliderFeature<UI::ModulationManagerDest>(rig.mSlider);
        ASSERT_NE(dest, nullptr);
        juce::Component window;
        window.addAndMakeVisible(*rig.mSlider);
        rig.mSlider->setTopLeftPosition(10, 10);
        uitest::ShowOnDesktop(window, 100, 240);
        testsupport::PeerEvents events(*rig.mSlider);
        const juce::Point<float> centre = testsupport::PeerEvents::Centre(*rig.mSlider);
        events.Move(*rig.mSlider, centre);

        struct Step
        {
            bool mEditMode;
            std::vector<std::string> mLog;
        };
        const Step steps[] = {
            {true, {"begin 2", "set 2", "end 2"}},
            {false, {"begin 1", "set 1", "end 1"}},
        };
        for (const Step& step : steps)
        {
            dest->SetModulationEditMode(step.mEditMode);
            rig.mParams.mGestureLog.clear();
            events.Wheel(*rig.mSlider, centre);
            EXPECT_EQ(Joined(rig.mParams.mGestureLog), "") << "anchoring, edit mode " << step.mEditMode;
            rig.mParams.mGestureLog.clear();
            events.Wheel(*rig.mSlider, centre);
            EXPECT_EQ(Joined(rig.mParams.mGestureLog), Joined(step.mLog)) << "edit mode " << step.mEditMode;
        }
        window.removeFromDesktop();
    }
}
