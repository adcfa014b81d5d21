// The OpenGL oscilloscope against the threads around it: the audio thread writes the feedback stream,
// the OpenGL pass draws the published frames while the message thread ticks and resizes the widget,
// and the stream's owner unregisters and destroys it while the widget's timer still runs.
#include "../tests/OscilloscopeTestSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using namespace scopetest;

TEST(OscilloscopeRace, TheOpenGLPassDrawsCopiesWhileTheStreamComesAndGoes)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DataGenerator generator;
    auto stream = std::make_unique<RegisteredStream>(44100.0f);
    Scope scope(generator, true, 160);
    auto& widget = static_cast<OpenGLOscilloscope&>(*scope.mWidget);
    scope.Attach(stream->mHandle);
    scope.SetFrequencies({100.0f, 150.0f});

    std::atomic<bool> audioRunning{true};
    std::atomic<bool> drawing{true};
    std::atomic<uint64_t> frames{0};
    std::thread audio([&] {
        std::vector<float> block(64);
        int64_t sample = 0;
        while (audioRunning.load())
        {
            for (float& v : block)
                v = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265 * 100.0 * static_cast<double>(sample++) / 44100.0));
            stream->mStream.Write(block.data(), block.size());
            std::this_thread::yield();
        }
    });
    std::thread openGL([&] {
        while (drawing.load())
        {
            if (const auto frame = widget.GetPublishedFrame())
            {
                const OpenGLOscilloscope::Geometry geometry = OpenGLOscilloscope::BuildGeometry(*frame);
                if (!geometry.mWave.empty())
                    frames.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });

    for (int tick = 0; tick < 200; ++tick)
    {
        scope.Tick(2'000'000);
        if (tick % 50 == 49)
            widget.setBounds(0, 0, 100 + tick / 5, 80);
    }
    // On a loaded machine the drawing thread may not have drawn yet: the timer keeps ticking until it
    // has drawn a frame (the bound is generous and only stops a broken pass from hanging the test).
    for (int waited = 0; frames.load() == 0 && waited < 3000; ++waited)
    {
        scope.Tick(2'000'000);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The owner stops the audio, unregisters and destroys the stream; the timer keeps ticking.
    audioRunning = false;
    audio.join();
    const uint64_t reads = widget.mReads;
    stream->Unregister();
    stream.reset();
    for (int tick = 0; tick < 20; ++tick)
        scope.Tick(2'000'000);
    drawing = false;
    openGL.join();
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(widget.mReads, reads) << "a stream that was unregistered was read";
    EXPECT_GT(frames.load(), 0u);
}
