#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Delivers a preset manager's notifications to its listeners on JUCE's message thread.
class IPresetManagerMessageListener : public juce::MessageListener
{
public:
    // One notification; its kind is one of IPresetManager::NotificationKind.
    class Message : public juce::Message
    {
    public:
        explicit Message(int32_t inKind) : mKind(inKind) {}
        int32_t mKind;
    };

    explicit IPresetManagerMessageListener(IPresetManager* inManager) : mManager(inManager) {}

    // Edited: every listener's OnPresetEdited with what the manager holds now; changed and list
    // changed: the matching notification; anything else is ignored.
    void handleMessage(const juce::Message& inMessage) override;

private:
    IPresetManager* mManager; // the owner, not owned
};

} // namespace Norvane::JuceNorvaneLib
