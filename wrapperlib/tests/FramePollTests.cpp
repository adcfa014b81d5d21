#include "GUI/FramePoll.h"
#include "X11HostWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>


namespace {

// Under a display, JUCE looks the window manager's atoms up when it first opens it, which these
// tests may be the first to do in the process: the atoms a bare X server lacks are made first.
class FramePoll : public ::testing::Test
{
protected:
    void SetUp() override { Norvane::TestHost::X11HostWindow::CreateWindowManagerAtoms(); }
};

// Frame times in, which of them called: the first frame calls, then the first one at least the
// interval (less the slack for a clock at that pace) after the last call, across the wrap of the
// millisecond counter.
TEST_F(FramePoll, CallsOnTheFirstFrameThenOncePerIntervalAcrossTheCountersWrap)
{
    struct Case
    {
        const char* mName;
        std::vector<uint32_t> mFrames;
        std::vector<bool> mCalls;
    };
    const Case cases[] = {
        {"steady 10 ms frames", {0, 10, 20, 89, 90, 100, 179, 180}, {true, false, false, false, true, false, false, true}},
        {"a clock at the interval's own pace, a little early", {0, 99, 197, 296}, {true, true, true, true}},
        {"slow frames call every time", {5, 200, 450, 451}, {true, true, true, false}},
        {"a late frame starts the next interval", {0, 130, 219, 220}, {true, true, false, true}},
        {"the counter wraps", {0xFFFFFFF0u, 0xFFFFFFFFu, 0x40u, 0x49u, 0x4Au}, {true, false, false, false, true}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        juce::Component component;
        int calls = 0;
        Norvane::WrapperLib::FramePoll poll(component, 100, [&calls] { ++calls; });
        for (size_t i = 0; i < test.mFrames.size(); ++i)
        {
            const int before = calls;
            poll.OnFrame(test.mFrames[i]);
            EXPECT_EQ(calls - before, test.mCalls[i] ? 1 : 0) << "frame " << i << " at " << test.mFrames[i];
        }
    }
}

// Displays that name no usable rate get the assumed one; a named rate stays, whatever it is.
TEST_F(FramePoll, DisplaysWithoutARefreshRateGetTheAssumedOneAndNamedRatesStay)
{
    struct Case
    {
        const char* mName;
        std::optional<double> mRate;
        double mExpected;
    };
    const Case cases[] = {
        {"no rate", std::nullopt, Norvane::WrapperLib::kUnnamedDisplayFrameRateHz},
        {"zero (a mode without a clock)", 0.0, Norvane::WrapperLib::kUnnamedDisplayFrameRateHz},
        {"not a number", std::nan(""), Norvane::WrapperLib::kUnnamedDisplayFrameRateHz},
        {"below one frame a second", 0.4, Norvane::WrapperLib::kUnnamedDisplayFrameRateHz},
        {"a television rate", 59.94, 59.94},
        {"a fast monitor", 144.0, 144.0},
        {"a slow panel", 30.0, 30.0},
    };
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    const juce::Array<juce::Displays::Display> saved = displays.displays;
    displays.displays.clear();
    for (const Case& test : cases)
    {
        juce::Displays::Display display;
        display.totalArea = display.userArea = {0, 0, 800, 600};
        display.verticalFrequencyHz = test.mRate;
        displays.displays.add(display);
    }
    Norvane::WrapperLib::SetUnnamedDisplayFrameRates();
    for (int i = 0; i < displays.displays.size(); ++i)
    {
        SCOPED_TRACE(cases[i].mName);
        ASSERT_TRUE(displays.displays[i].verticalFrequencyHz.has_value());
        EXPECT_DOUBLE_EQ(*displays.displays[i].verticalFrequencyHz, cases[i].mExpected);
    }
    displays.displays = saved;
}

} // namespace
