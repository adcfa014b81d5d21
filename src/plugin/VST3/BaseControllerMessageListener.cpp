/*
 * Moves parameter changes and tasks onto JUCE's message thread and applies them to the controller
 * there. Post gives a message a share in the mailbox and queues it; PostAndWait adds a completion
 * that the caller sleeps on. handleMessage enters the call gate, reads the controller pointer,
 * dispatches on the message's kind and keeps exceptions out of JUCE's queue. Detach clears the
 * pointer that handleMessage reads.
 */
#include "VST3/BaseControllerMessageListener.h"

#include "CLog.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "VST3/BaseController.h"

#include <exception>
#include <utility>

namespace Norvane::WrapperLib {

BaseControllerMessageListener::BaseControllerMessageListener(BaseController* inController,
                                                             std::shared_ptr<Norvane::Platform::CallGate> inGate)
    : mController(inController), mGate(std::move(inGate))
{
    // JUCE makes the listener's weak-reference record on first use, without a lock: here, before
    // any thread can post.
    const juce::WeakReference<juce::MessageListener> self(this);
}

BaseControllerMessageListener::~BaseControllerMessageListener() = default;

void BaseControllerMessageListener::Completion::Signal()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mDone = true;
    mCondition.notify_all();
}

bool BaseControllerMessageListener::Completion::WaitFor(std::chrono::milliseconds inTimeout)
{
    std::unique_lock<std::mutex> lock(mMutex);
    // The condition is tested under the lock, so a Signal that came before the wait is not missed
    // and a spurious wake-up does not count as done.
    return mCondition.wait_for(lock, inTimeout, [this] { return mDone; });
}

bool BaseControllerMessageListener::PostAndWait(PostParamMessage* inMessage, std::chrono::milliseconds inTimeout)
{
    // The message may outlive this call (a time-out): it shares the completion with the waiter.
    auto completion = std::make_shared<Completion>();
    // Must be set before Post: from then on the message belongs to JUCE and may already be handled
    // and deleted.
    inMessage->mCompletion = completion;
    Post(inMessage);
    return completion->WaitFor(inTimeout);
}

void BaseControllerMessageListener::Post(PostParamMessage* inMessage)
{
    // shared_from_this needs the mailbox to be owned by a shared_ptr.
    inMessage->mMailbox = shared_from_this();
    postMessage(inMessage);
}

void BaseControllerMessageListener::Detach()
{
    mController = nullptr;
}

void BaseControllerMessageListener::handleMessage(const juce::Message& inMessage)
{
    const auto* message = dynamic_cast<const PostParamMessage*>(&inMessage);
    if (!message)
        return;
    // Whoever waits for the message is released however its handling ends.
    struct SignalOnExit
    {
        Completion* mCompletion;
        ~SignalOnExit()
        {
            if (mCompletion)
                mCompletion->Signal();
        }
    } signal{message->mCompletion.get()};
    if (!mGate)
        return;
    // Held until the function returns. It is declared after signal and so destroyed before it: a
    // waiter is released only once the gate has been left.
    const Norvane::Platform::CallGate::Pass pass(*mGate);
    BaseController* const controller = mController.load();
    if (!pass || !controller)
        return;
    // Called from JUCE's queue: nothing may leave it.
    try
    {
        switch (message->mKind)
        {
        case kSetParamFromX:
            controller->SetParamFromX(message->mOrigin, message->mId, message->mValue);
            break;
        case kSetValue:
            controller->ApplyPostedValue(message->mId, message->mValue, message->mOrigin);
            break;
        case kEndOfPreload:
            controller->ApplyPreloadedPreset(message->mValue, message->mPreset.get(), message->mOrigin, message->mAnnouncer.get());
            break;
        case kRunTask:
            // Calling an empty std::function would throw.
            if (message->mTask)
                message->mTask();
            break;
        default:
            break;
        }
    }
    catch (const std::exception& error)
    {
        NLOG("message", kLogError, "exception when applying a posted change : ", error.what());
    }
    catch (...)
    {
        NLOG("message", kLogError, "exception when applying a posted change");
    }
}

} // namespace Norvane::WrapperLib
