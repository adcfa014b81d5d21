/*
 * Checks what CallOnMessageThread tells its caller against what becomes of the work, with the
 * message thread free, held up or slow in the work itself. Each case counts the runs twice, when
 * the call returns and after the queue has been flushed, so work that runs late is seen too.
 * Separate checks cover a call with no client attached, exceptions and nested calls.
 */
#include "BusyMessageThread.h"
#include "juce/MessageThreadCall.h"
#include "juce/ModuleMessageThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

using Norvane::Platform::CallOnMessageThread;
using Norvane::Platform::CallOutcome;
using Norvane::Platform::ModuleMessageThread;
using Norvane::Platform::OnTimeout;
using namespace std::chrono_literals;

namespace {

constexpr int kFlushMs = 10000;

struct CallCase
{
    const char* mName;
    bool mThreadBusy;  // the message thread is held past the caller's wait
    bool mWorkIsSlow;  // the work itself outlasts the caller's wait (three times over)
    int mWaitMs;
    OnTimeout mOnTimeout;
    CallOutcome mOutcome;
    // Runs counted as the call returns, then again after the flush. The two differ only for work
    // left queued: 0, then 1.
    int mRunsAtReturn;
    int mRunsInTheEnd;
};

class MessageThreadCall : public testing::TestWithParam<CallCase>
{
protected:
    // Without a host loop the module runs its own message thread, so the test's thread has to post
    // its work and wait.
    void SetUp() override { ASSERT_TRUE(mClient.Attach(nullptr)); }
    ModuleMessageThread mClient;
};

} // namespace

// The work shares only what it captured by value: it may outlive the caller's wait, never the
// caller's decision about it.
TEST_P(MessageThreadCall, EndsAsTheCallerWasTold)
{
    const CallCase& call = GetParam();
    const auto runs = std::make_shared<std::atomic<int>>(0);
    const bool slow = call.mWorkIsSlow;
    auto busy = std::make_unique<BusyMessageThread>();
    if (!call.mThreadBusy)
        busy.reset();
    const CallOutcome outcome = CallOnMessageThread(
        [runs, slow] {
            // 1500 ms against a wait of 500 ms: the wait ends while the work is under way, too
            // late to withdraw it, so the call stays until it ends and reports Ran.
            if (slow)
                std::this_thread::sleep_for(1500ms);
            ++*runs;
        },
        std::chrono::milliseconds(call.mWaitMs), call.mOnTimeout);
    EXPECT_EQ(outcome, call.mOutcome);
    EXPECT_EQ(runs->load(), call.mRunsAtReturn);
    // The message thread must be let go before the flush, which would otherwise wait behind it.
    // After the flush, work still queued has run, and withdrawn work would have shown itself.
    busy.reset();
    ASSERT_TRUE(ModuleMessageThread::Flush(kFlushMs));
    EXPECT_EQ(runs->load(), call.mRunsInTheEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageThreadCall,
    testing::Values(CallCase{"Free", false, false, kFlushMs, OnTimeout::Withdraw, CallOutcome::Ran, 1, 1},
                    CallCase{"BusyWithdrawn", true, false, 50, OnTimeout::Withdraw, CallOutcome::Withdrawn, 0, 0},
                    CallCase{"BusyLeftQueued", true, false, 50, OnTimeout::LeaveQueued, CallOutcome::Queued, 0, 1},
                    CallCase{"UnderWayWaitedFor", false, true, 500, OnTimeout::Withdraw, CallOutcome::Ran, 1, 1}),
    [](const testing::TestParamInfo<CallCase>& inInfo) { return inInfo.param.mName; });

TEST(MessageThreadCallEdges, RunsInPlaceOnTheMessageThreadAndHandsBackExceptions)
{
    // No client is attached yet, so there is no message thread to post to; this check has to come
    // before Attach.
    EXPECT_EQ(CallOnMessageThread([] {}, 10ms, OnTimeout::Withdraw), CallOutcome::NotPosted);

    ModuleMessageThread client;
    ASSERT_TRUE(client.Attach(nullptr));
    EXPECT_THROW(CallOnMessageThread([] { throw std::runtime_error("no"); }, 10s, OnTimeout::Withdraw),
                 std::runtime_error);

    // Called on the message thread (a nested call), the work runs at once.
    std::atomic<bool> inPlace{false};
    EXPECT_EQ(CallOnMessageThread(
                  [&inPlace] {
                      bool ran = false;
                      // The outer call occupies the message thread, so a posted inner call could
                      // not run within its 0 ms; ran is true only if the work ran in place.
                      CallOnMessageThread([&ran] { ran = true; }, 0ms, OnTimeout::Withdraw);
                      inPlace = ran;
                  },
                  10s, OnTimeout::Withdraw),
              CallOutcome::Ran);
    EXPECT_TRUE(inPlace);
}
