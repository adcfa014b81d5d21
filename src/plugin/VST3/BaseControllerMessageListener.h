#pragma once

#include "Params/ParamValue.h"
#include "Preset/PresetData.h"
#include "juce/CallGate.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Norvane::WrapperLib {

class BaseController;

// The edit controller's mailbox on JUCE's message thread: every change of a parameter object on
// the controller's side is applied here.
//
// A message may be delivered on the message thread while the host terminates or destroys the
// controller on another thread. Each delivery therefore runs inside the controller's call gate,
// which terminate and the destructor shut (waiting for a delivery under way), and a posted message
// keeps the mailbox itself alive until JUCE has delivered or dropped it: a message that arrives
// after the controller went does nothing.
class BaseControllerMessageListener : public juce::MessageListener,
                                      public std::enable_shared_from_this<BaseControllerMessageListener>
{
public:
    // What the message thread does with a message.
    enum Kind : int32_t
    {
        kSetValue = 0,   // the parameter object stores the value and tells its listeners
        kSetParamFromX = 1, // a full change (IParamManager::SetParamFromX)
        kEndOfPreload = 2,  // an engine preload ended: its preset is applied
        kRunTask = 3,       // the message's task runs (work that must happen on the message thread)
    };

    // Set once the message thread has handled a message that someone waits for.
    class Completion
    {
    public:
        void Signal();
        // True when signalled within the time.
        bool WaitFor(std::chrono::milliseconds inTimeout);

    private:
        std::mutex mMutex;
        std::condition_variable mCondition;
        bool mDone = false;
    };

    // One queued change. The value is an owned copy.
    class PostParamMessage : public juce::Message
    {
    public:
        PostParamMessage(int32_t inKind, uint32_t inOrigin, uint32_t inId, const ParamValue& inValue)
            : mKind(inKind), mOrigin(inOrigin), mId(inId), mValue(inValue)
        {
        }

        int32_t mKind;
        uint32_t mOrigin;
        uint32_t mId;
        ParamValue mValue;
        // Kind 2 only: the preset to preload, handed over with the message so that the preset
        // manager's preloaded preset is only ever written on the message thread. Null: the
        // preloaded preset as it is.
        std::shared_ptr<const Norvane::JuceNorvaneLib::PresetData> mPreset;
        // Kind 2 of a host state only: who tells the host to read the values again. 0 while the
        // restoring thread waits, 1 once applied in time (the restoring thread tells the host), 2
        // when the restoring thread stopped waiting (the apply tells the host).
        std::shared_ptr<std::atomic<int>> mAnnouncer;
        // Kind 3 only: what runs on the message thread (it may use the controller: it runs inside
        // the call gate, like every other kind).
        std::function<void()> mTask;
        // Signalled after the message was handled; null when nobody waits.
        std::shared_ptr<Completion> mCompletion;
        // Set by Post: the mailbox lives at least as long as the message.
        std::shared_ptr<BaseControllerMessageListener> mMailbox;
    };

    // A null controller makes every message a no-op. Messages reach the controller only while the
    // gate is open.
    BaseControllerMessageListener(BaseController* inController, std::shared_ptr<Norvane::Platform::CallGate> inGate);
    ~BaseControllerMessageListener() override;

    // Hands a message (allocated with new, owned by JUCE from now on) to JUCE's queue.
    void Post(PostParamMessage* inMessage);
    // From now on every message is a no-op (the gate is the controller's to shut).
    void Detach();

    void handleMessage(const juce::Message& inMessage) override;

    // Posts the message and waits up to inTimeout until the message thread has handled it. False
    // when the time ran out (the message stays queued and is handled later) or the message could
    // not be posted. Not for the message thread itself, which would wait for itself.
    bool PostAndWait(PostParamMessage* inMessage, std::chrono::milliseconds inTimeout);

private:
    std::atomic<BaseController*> mController; // not owned
    const std::shared_ptr<Norvane::Platform::CallGate> mGate;
};

} // namespace Norvane::WrapperLib
