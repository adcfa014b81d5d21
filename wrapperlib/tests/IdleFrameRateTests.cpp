#include "GUI/IdleFrameRate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Norvane::WrapperLib::IdleFrameRate;
using Rate = IdleFrameRate::Rate;

constexpr uint32_t kDisplayFrameMs = 16;
constexpr uint32_t kIdleFrameMs = IdleFrameRate::kIdleIntervalMs;

// A shown component with one child, and the rates an IdleFrameRate on it sets, in order.
struct Watched
{
    Watched()
    {
        mComponent.setBounds(0, 0, 40, 20);
        mChild.setBounds(0, 0, 20, 20);
        mComponent.addAndMakeVisible(mChild);
        mComponent.setVisible(true);
    }

    std::unique_ptr<IdleFrameRate> Make()
    {
        return std::make_unique<IdleFrameRate>(mComponent, [this](juce::Component&, Rate inRate) { mSet.push_back(inRate); });
    }

    // inCount frames inStepMs apart, then what the message loop would set.
    void Frames(IdleFrameRate& ioRate, int inCount, uint32_t inStepMs)
    {
        for (int i = 0; i < inCount; ++i)
            ioRate.OnFrame(mNowMs += inStepMs);
        ioRate.ApplyPending();
    }

    juce::Component mComponent;
    juce::Component mChild;
    std::vector<Rate> mSet;
    uint32_t mNowMs = 0xFFFFFF00u; // the counter wraps on the way
};

TEST(IdleFrameRate, StopsAfterQuietFramesAndTheFirstRepaintOnTheWayToTheWindowBringsTheDisplaysRateBack)
{
    Watched watched;
    auto rate = watched.Make();
    EXPECT_TRUE(rate->IsWatching());

    // Quiet frames interrupted by a repaint start counting again.
    watched.Frames(*rate, IdleFrameRate::kIdleFrames - 1, kDisplayFrameMs);
    watched.mChild.repaint();
    watched.Frames(*rate, IdleFrameRate::kIdleFrames - 1, kDisplayFrameMs);
    EXPECT_EQ(rate->GetWantedRate(), Rate::Display);
    EXPECT_TRUE(watched.mSet.empty());

    watched.Frames(*rate, 1, kDisplayFrameMs);
    EXPECT_EQ(watched.mSet, std::vector<Rate>{Rate::Stopped});

    // A child's repaint passes through the watched component: the display's rate is wanted at once
    // and set by the message loop; further repaints set nothing more.
    watched.mChild.repaint();
    EXPECT_EQ(rate->GetWantedRate(), Rate::Display);
    rate->ApplyPending();
    watched.mComponent.repaint();
    rate->ApplyPending();
    EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Stopped, Rate::Display}));
    EXPECT_EQ(rate->GetAppliedRate(), Rate::Display);

    // Unchanged again, it stops again.
    watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
    EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Stopped, Rate::Display, Rate::Stopped}));
}

// JUCE starts a window's clock again at the display's rate when the pointer enters it, a button is
// released or the window moves: a clock that then stays quiet as long is stopped again.
TEST(IdleFrameRate, StopsAgainAClockThatJuceStartedAgain)
{
    Watched watched;
    auto rate = watched.Make();
    watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
    ASSERT_EQ(watched.mSet, std::vector<Rate>{Rate::Stopped});

    watched.Frames(*rate, IdleFrameRate::kIdleFrames - 1, kIdleFrameMs);
    EXPECT_EQ(watched.mSet.size(), 1u);
    watched.Frames(*rate, 1, kDisplayFrameMs);
    EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Stopped, Rate::Stopped}));
}

// A window the host hides keeps slow frames while nothing changes, so that they notice when it is
// shown again; shown, its clock stops at its next quiet frame.
TEST(IdleFrameRate, AHiddenWindowsClockSlowsDownInsteadOfStopping)
{
    Watched watched;
    auto rate = watched.Make();
    rate->SetWindowShown(false);
    watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
    EXPECT_EQ(watched.mSet, std::vector<Rate>{Rate::Idle});
    watched.Frames(*rate, 3 * IdleFrameRate::kIdleFrames, kIdleFrameMs);
    EXPECT_EQ(watched.mSet.size(), 1u) << "a slowed clock is left alone";
    rate->SetWindowShown(true);
    watched.Frames(*rate, 1, kIdleFrameMs);
    EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Idle, Rate::Stopped}));
}

// The owner takes a last look at the host's window on the frame that would stop the clock: a
// window found hidden then slows down instead, so that its frames notice when it shows again.
TEST(IdleFrameRate, TakesALastLookBeforeStoppingAndAWindowFoundHiddenSlowsDownInstead)
{
    Watched watched;
    auto rate = watched.Make();
    int looks = 0;
    rate->SetBeforeStopping([&] {
        ++looks;
        rate->SetWindowShown(false);
    });
    watched.Frames(*rate, IdleFrameRate::kIdleFrames - 1, kDisplayFrameMs);
    EXPECT_EQ(looks, 0);
    watched.Frames(*rate, 1, kDisplayFrameMs);
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(watched.mSet, std::vector<Rate>{Rate::Idle});
}

// The window's clock run from the rate last set (a frame every display period, every idle period,
// or none), the message loop applying what is wanted after every event: a meter that changes every
// 50 ms for three seconds gets each of its values on screen by the next display frame; then, with
// nothing changing, the clock stops within kIdleFrames frames and the window gets no frame at all.
TEST(IdleFrameRate, AChangingMeterKeepsTheDisplaysPaceAndAnEditorThatShowsNothingNewGetsNoFrames)
{
    Watched watched;
    auto rate = watched.Make();
    constexpr uint32_t kChangingMs = 3000;
    constexpr uint32_t kMeterMs = 50;
    int changes = 0;
    int changesOnScreen = 0;
    uint32_t changedAtMs = 0;
    int framesWhileChanging = 0;
    int framesSettling = 0;
    int framesAtRest = 0;
    uint32_t lastFrameMs = 0;
    for (uint32_t nowMs = 1; nowMs <= 10000; ++nowMs)
    {
        if (nowMs <= kChangingMs && nowMs % kMeterMs == 0)
        {
            watched.mChild.repaint(); // the meter's new value
            rate->ApplyPending();
            changedAtMs = nowMs;
            ++changes;
        }
        const Rate applied = rate->GetAppliedRate();
        const uint32_t period = applied == Rate::Display ? kDisplayFrameMs : applied == Rate::Idle ? kIdleFrameMs : 0;
        if (period == 0 || nowMs - lastFrameMs < period)
            continue;
        lastFrameMs = nowMs;
        rate->OnFrame(watched.mNowMs + nowMs);
        rate->ApplyPending();
        if (changedAtMs != 0)
        {
            changesOnScreen += nowMs - changedAtMs <= kDisplayFrameMs ? 1 : 0;
            changedAtMs = 0;
        }
        (nowMs <= kChangingMs ? framesWhileChanging : nowMs <= 5000 ? framesSettling : framesAtRest)++;
    }
    EXPECT_EQ(changesOnScreen, changes);
    EXPECT_GE(framesWhileChanging, static_cast<int>(kChangingMs / kDisplayFrameMs) - 1);
    EXPECT_LE(framesSettling, IdleFrameRate::kIdleFrames + 1);
    EXPECT_EQ(framesAtRest, 0);
    EXPECT_EQ(rate->GetAppliedRate(), Rate::Stopped);
}

// A cached image of another kind in the slot keeps the display's rate; once the slot is emptied,
// the watch goes back in and the window repaints at the display's rate. Going, it empties only its
// own slot and leaves the clock alone (its window goes with its owner).
TEST(IdleFrameRate, KeepsTheDisplaysRateBehindAnotherCachedImageAndWatchesAgainOnceTheSlotIsFree)
{
    struct OtherImage : juce::CachedComponentImage
    {
        void paint(juce::Graphics&) override {}
        bool invalidateAll() override { return true; }
        bool invalidate(const juce::Rectangle<int>&) override { return true; }
        void releaseResources() override {}
    };
    {
        Watched watched;
        auto rate = watched.Make();
        watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
        watched.mComponent.setCachedComponentImage(new OtherImage);
        EXPECT_FALSE(rate->IsWatching());
        watched.Frames(*rate, 3 * IdleFrameRate::kIdleFrames, kDisplayFrameMs);
        EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Stopped, Rate::Display}));

        watched.mComponent.setCachedComponentImage(nullptr);
        watched.Frames(*rate, 1, kDisplayFrameMs);
        EXPECT_TRUE(rate->IsWatching());
        watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
        EXPECT_EQ(watched.mSet, (std::vector<Rate>{Rate::Stopped, Rate::Display, Rate::Stopped}));
        watched.mChild.repaint();
        rate->ApplyPending();
        EXPECT_EQ(watched.mSet.back(), Rate::Display);
        rate.reset();
        EXPECT_EQ(watched.mSet.size(), 4u);
        EXPECT_EQ(watched.mComponent.getCachedComponentImage(), nullptr);
    }
    {
        Watched watched;
        watched.mComponent.setCachedComponentImage(new OtherImage);
        auto rate = watched.Make();
        EXPECT_FALSE(rate->IsWatching());
        watched.Frames(*rate, 3 * IdleFrameRate::kIdleFrames, kDisplayFrameMs);
        rate.reset();
        EXPECT_TRUE(watched.mSet.empty());
        EXPECT_NE(watched.mComponent.getCachedComponentImage(), nullptr) << "not its own slot";
    }
    {
        Watched watched;
        auto rate = watched.Make();
        watched.Frames(*rate, IdleFrameRate::kIdleFrames, kDisplayFrameMs);
        rate.reset();
        EXPECT_EQ(watched.mSet, std::vector<Rate>{Rate::Stopped});
        EXPECT_EQ(watched.mComponent.getCachedComponentImage(), nullptr);
        watched.mChild.repaint(); // nothing left to hear it
    }
}

// The watch sits where JUCE looks for a cached image when it paints a child: the parent's picture
// stays what it was without one.
TEST(IdleFrameRate, TheWatchedComponentPaintsAsItDidWithoutIt)
{
    struct Filled : juce::Component
    {
        explicit Filled(juce::Colour inColour) : mColour(inColour) {}
        void paint(juce::Graphics& g) override { g.fillAll(mColour); }
        juce::Colour mColour;
    };
    Filled parent(juce::Colours::black);
    Filled watched(juce::Colour(0xff3060a0u));
    Filled child(juce::Colour(0xffe0c040u));
    parent.setBounds(0, 0, 60, 40);
    watched.setBounds(10, 5, 40, 30);
    child.setBounds(5, 5, 10, 10);
    watched.setAlpha(0.5f);
    watched.addAndMakeVisible(child);
    parent.addAndMakeVisible(watched);

    const juce::Image before = parent.createComponentSnapshot(parent.getLocalBounds());
    IdleFrameRate rate(watched, [](juce::Component&, Rate) {});
    ASSERT_TRUE(rate.IsWatching());
    const juce::Image after = parent.createComponentSnapshot(parent.getLocalBounds());
    for (int y = 0; y < parent.getHeight(); ++y)
        for (int x = 0; x < parent.getWidth(); ++x)
            ASSERT_EQ(after.getPixelAt(x, y).getARGB(), before.getPixelAt(x, y).getARGB()) << x << "," << y;
    EXPECT_NE(after.getPixelAt(20, 15).getARGB(), juce::Colours::black.getARGB());
}

} // namespace
