#pragma once

#include "juce/CallGate.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Delivers a preset manager's notifications to its listeners on JUCE's message thread. The manager
// may be deleted on another thread while a notification is delivered: a delivery runs inside the
// listener's gate, which Detach shuts (waiting for one under way), and a posted notification keeps
// the listener alive until JUCE has delivered or dropped it.
class IPresetManagerMessageListener : public juce::MessageListener,
                                      public std::enable_shared_from_this<IPresetManagerMessageListener>
{
public:
    // One notification; its kind is one of IPresetManager::NotificationKind.
    class Message : public juce::Message
    {
    public:
        explicit Message(int32_t inKind) : mKind(inKind) {}
        int32_t mKind;
        std::shared_ptr<IPresetManagerMessageListener> mListener; // set by Post
    };

    explicit IPresetManagerMessageListener(IPresetManager* inManager);

    // Hands a notification (allocated with new, owned by JUCE from now on) to JUCE's queue.
    void Post(Message* inMessage);
    // Called by the manager as it goes: no notification reaches it afterwards.
    void Detach();

    // Edited: every listener's OnPresetEdited with what the manager holds now; changed and list
    // changed: the matching notification; anything else is ignored.
    void handleMessage(const juce::Message& inMessage) override;

private:
    std::atomic<IPresetManager*> mManager; // the owner, not owned
    Norvane::Platform::CallGate mGate;
};

} // namespace Norvane::JuceNorvaneLib
