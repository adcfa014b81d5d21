#include "juce/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace Norvane::Platform {

namespace {

// Shared by the caller and the posted message: either may be the last to hold it.
struct CallState
{
    enum class Stage
    {
        Waiting,
        Running,
        Finished,
        Withdrawn,
    };

    std::mutex mMutex;
    std::condition_variable mChanged;
    Stage mStage = Stage::Waiting;
    std::exception_ptr mError;
};

} // namespace

std::recursive_mutex& MessageThreadTurn()
{
    static std::recursive_mutex turn;
    return turn;
}

std::unique_lock<std::recursive_mutex> TakeTurnIfMessageThread()
{
    // A thread that is not the message thread becomes it only by its own doing: that answer needs
    // no turn. Another thread may take JUCE over from the message thread until it holds the turn.
    const auto isMessageThread = [] {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager && manager->isThisTheMessageThread();
    };
    if (!isMessageThread())
        return {};
    // Only the message thread holds the turn for long, and it holds it recursively: held by another
    // thread, the turn is that thread's to take JUCE over with, and the caller is as good as off the
    // message thread already. Never waiting for it, the caller may hold locks of its own meanwhile.
    std::unique_lock<std::recursive_mutex> turn(MessageThreadTurn(), std::try_to_lock);
    if (!turn.owns_lock() || !isMessageThread())
        return {};
    return turn;
}

CallOutcome CallOnMessageThread(std::function<void()> inWork, std::chrono::milliseconds inWait,
                                OnTimeout inOnTimeout)
{
    if (!juce::MessageManager::getInstanceWithoutCreating())
        return CallOutcome::NotPosted;
    if (const auto turn = TakeTurnIfMessageThread())
    {
        inWork();
        return CallOutcome::Ran;
    }

    using Stage = CallState::Stage;
    const auto state = std::make_shared<CallState>();
    const bool posted = juce::MessageManager::callAsync([state, work = std::move(inWork)] {
        {
            const std::lock_guard<std::mutex> lock(state->mMutex);
            if (state->mStage == Stage::Withdrawn)
                return;
            state->mStage = Stage::Running;
        }
        std::exception_ptr error;
        try
        {
            work();
        }
        catch (...)
        {
            error = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(state->mMutex);
        state->mError = error;
        state->mStage = Stage::Finished;
        state->mChanged.notify_all();
    });
    if (!posted)
        return CallOutcome::NotPosted;

    std::unique_lock<std::mutex> lock(state->mMutex);
    const auto finished = [&state] { return state->mStage == Stage::Finished; };
    if (!state->mChanged.wait_for(lock, inWait, finished))
    {
        if (inOnTimeout == OnTimeout::LeaveQueued)
            return CallOutcome::Queued;
        if (state->mStage == Stage::Waiting)
        {
            state->mStage = Stage::Withdrawn;
            return CallOutcome::Withdrawn;
        }
        // Under way: it uses the caller's objects, it ends before the caller goes on.
        state->mChanged.wait(lock, finished);
    }
    if (state->mError)
        std::rethrow_exception(state->mError);
    return CallOutcome::Ran;
}

} // namespace Norvane::Platform
