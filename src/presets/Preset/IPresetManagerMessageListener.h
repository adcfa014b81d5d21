#pragma once

#include "Preset/PresetData.h"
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
    // One notification; its kind is one of IPresetManager::NotificationKind. An edit carries what
    // was edited, so that each posted edit reports its own values whatever the poster does next.
    class Message : public juce::Message
    {
    public:
        explicit Message(int32_t inKind) : mKind(inKind) {}
        Message(int32_t inKind, const PresetDataId& inEditedId, int32_t inEditedSlot, int32_t inEditedPart)
            : mKind(inKind), mEditedId(inEditedId), mEditedSlot(inEditedSlot), mEditedPart(inEditedPart)
        {
        }
        int32_t mKind;
        PresetDataId mEditedId;
        int32_t mEditedSlot = 0;
        int32_t mEditedPart = -1;
        std::shared_ptr<IPresetManagerMessageListener> mListener; // set by Post
    };

    explicit IPresetManagerMessageListener(IPresetManager* inManager);

    // Hands a notification (allocated with new, owned by JUCE from now on) to JUCE's queue.
    void Post(Message* inMessage);
    // Called by the manager as it goes: no notification reaches it afterwards.
    void Detach();

    // Edited: every listener's OnPresetEdited with the message's id, slot and part; changed and
    // list changed: the matching notification; anything else is ignored.
    void handleMessage(const juce::Message& inMessage) override;

private:
    std::atomic<IPresetManager*> mManager; // the owner, not owned
    Norvane::Platform::CallGate mGate;
};

} // namespace Norvane::JuceNorvaneLib
