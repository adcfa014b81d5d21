/*
 * Translates a message's kind into the matching calls on the preset manager's listeners.
 */
#include "Preset/IPresetManagerMessageListener.h"

#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

void IPresetManagerMessageListener::handleMessage(const juce::Message& inMessage)
{
    // Messages of another type, or arriving when no manager is set, are dropped.
    const auto* message = dynamic_cast<const Message*>(&inMessage);
    if (!message || !mManager)
        return;
    switch (message->mKind)
    {
    case IPresetManager::kPresetEdited:
        mManager->ForEachListener([this](IPresetManager::IListener& inListener) {
            // The edit is read from the manager for each listener, as the message carries only its
            // kind.
            inListener.OnPresetEdited(mManager->GetEditedPresetId(), mManager->GetEditedSlot(),
                                      mManager->GetEditedPart());
        });
        break;
    case IPresetManager::kPresetChanged:
        mManager->NotifyPresetChanged();
        break;
    case IPresetManager::kPresetListChanged:
        mManager->NotifyPresetListChanged();
        break;
    default:
        break;
    }
}

} // namespace Norvane::JuceNorvaneLib
