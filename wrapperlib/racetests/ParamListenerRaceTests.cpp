// A parameter object's listeners join and leave on a host thread (initialise, a state, terminate)
// while the message thread sets the value and tells them. Under ThreadSanitizer (scripts/tsan.sh)
// this shows any data race on the listener list; in the normal build a torn list crashes or tells
// a listener that was never registered.
#include "Params/BaseParameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Norvane::WrapperLib::IParamListener;
using Norvane::WrapperLib::InternalParam;
using Norvane::WrapperLib::ParamValue;

namespace {

struct CountingListener : IParamListener
{
    std::atomic<int> mCalls{0};
    void ParamChangedNotification(uint32_t, const ParamValue*, uint32_t) override { ++mCalls; }
};

} // namespace

TEST(ParamListenerRace, ListenersJoinOnAHostThreadWhileTheMessageThreadNotifies)
{
    InternalParam param(7, false, "Level", "", ParamValue(0.0f), {});
    CountingListener stays;
    param.AddListener(&stays);
    CountingListener visitors[8];

    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int round = 0; round < 20000; ++round)
        {
            for (CountingListener& visitor : visitors)
                param.AddListener(&visitor);
            for (CountingListener& visitor : visitors)
                EXPECT_TRUE(param.RemoveListener(&visitor));
        }
        done = true;
    });
    int sets = 0;
    while (!done)
    {
        param.SetValue(ParamValue(static_cast<float>(sets % 100) / 100.0f), 2);
        ++sets;
    }
    host.join();
    EXPECT_EQ(stays.mCalls.load(), sets);
}
