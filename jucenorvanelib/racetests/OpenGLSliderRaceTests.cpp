// The OpenGL knob against the OpenGL thread: the pass draws while the message thread turns the
// knob, resizes it, disables it and switches its MIDI-learn highlight. The pass only reads the
// copy the message thread publishes, so a thread sanitizer sees no race.
#include "../tests/KnobTestSupport.h"
#include "widgets/sliders/OpenGLSlider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace ui = Norvane::JuceNorvaneLib;

TEST(OpenGLSliderRace, ThePassDrawsCopiesWhileTheMessageThreadChangesTheKnob)
{
    uitest::EnsureJuceGui();
    knobtest::KnobGenerator generator;
    ui::SOpenGLSliderAttribute look;
    look.mDiscColour = juce::Colour(0xFF46A0E0u);
    look.mBipolar = true;
    ui::OpenGLSlider knob("k", ui::SSliderAttribute(), look, &generator, 1);
    knobtest::KnobController& controller = *generator.mLast;
    knob.InitMidiAssignables(nullptr, &knob);
    knob.setSize(80, 80);
    ui::MidiAssignable& midi = knob.GetEntries().front().mMidi;
    midi.mAssignable = true;
    const auto learn = [&](bool inOn) {
        midi.mLearnShown = inOn;
        ui::RepaintHighlightedWidget(midi);
    };

    std::atomic<bool> drawing{true};
    std::thread openGL([&] {
        while (drawing.load())
        {
            knob.RenderSelfOpenGL(); // no context on this thread: the pass takes its copy and its shapes
            std::this_thread::yield();
        }
    });

    for (int tick = 0; tick < 400; ++tick)
    {
        controller.mValue = static_cast<float>(tick % 101) / 100.0f;
        knob.UpdateViewFromModel(-1);
        if (tick % 50 == 49)
            knob.setSize(80 + tick / 10, 80 + tick / 20);
        if (tick % 25 == 24)
            learn(tick % 50 == 24);
        if (tick % 40 == 39)
            knob.setEnabled(tick % 80 != 39);
    }
    knob.setEnabled(true);
    learn(true);
    // On a loaded machine the drawing thread may lag: wait until it has drawn the last copy (the
    // bound is generous and only stops a broken pass from hanging the test).
    for (int waited = 0; !(knob.WasLastFrameShown() && knob.GetLastHighlightColour().getAlpha() != 0) && waited < 3000;
         ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    drawing = false;
    openGL.join();
    EXPECT_GT(knob.GetRenderCount(), 0u);
    EXPECT_TRUE(knob.WasLastFrameShown());
    EXPECT_NE(knob.GetLastHighlightColour().getAlpha(), 0);
}
