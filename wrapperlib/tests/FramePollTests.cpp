#include "GUI/FramePoll.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Norvane::WrapperLib::FramePoll;

namespace {

// Frame times in, which of them called: the first frame calls, then the first one at least the
// interval after the last call, across the wrap of the millisecond counter.
TEST(FramePoll, CallsOnTheFirstFrameThenOncePerIntervalAcrossTheCountersWrap)
{
    struct Case
    {
        const char* mName;
        std::vector<uint32_t> mFrames;
        std::vector<bool> mCalls;
    };
    const Case cases[] = {
        {"steady 10 ms frames", {0, 10, 20, 90, 99, 100, 110, 199, 200}, {true, false, false, false, false, true, false, false, true}},
        {"slow frames call every time", {5, 200, 450, 451}, {true, true, true, false}},
        {"a late frame starts the next interval", {0, 130, 229, 230}, {true, true, false, true}},
        {"the counter wraps", {0xFFFFFFF0u, 0xFFFFFFFFu, 0x40u, 0x54u}, {true, false, false, true}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.mName);
        juce::Component component;
        int calls = 0;
        FramePoll poll(component, 100, [&calls] { ++calls; });
        for (size_t i = 0; i < test.mFrames.size(); ++i)
        {
            const int before = calls;
            poll.OnFrame(test.mFrames[i]);
            EXPECT_EQ(calls - before, test.mCalls[i] ? 1 : 0) << "frame " << i << " at " << test.mFrames[i];
        }
    }
}

} // namespace
