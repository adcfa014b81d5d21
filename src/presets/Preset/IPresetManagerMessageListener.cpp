/*
 * Carries notifications from the posting thread to the manager through JUCE's message queue, and
 * drops those that arrive after the manager has detached.
 */
#include "Preset/IPresetManagerMessageListener.h"

#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

IPresetManagerMessageListener::IPresetManagerMessageListener(IPresetManager* inManager) : mManager(inManager)
{
    // JUCE makes the listener's weak-reference record on first use, without a lock: here, before
    // any thread can post.
    const juce::WeakReference<juce::MessageListener> self(this);
}

void IPresetManagerMessageListener::Post(Message* inMessage)
{
    // Set before posting, because the message may be delivered and deleted at once. The listener
    // must be owned by a shared_ptr, or shared_from_this throws.
    inMessage->mListener = shared_from_this();
    postMessage(inMessage);
}

void IPresetManagerMessageListener::Detach()
{
    // Closing comes first, so a delivery under way ends before the pointer is cleared.
    mGate.Close();
    mManager = nullptr;
}

void IPresetManagerMessageListener::handleMessage(const juce::Message& inMessage)
{
    const auto* message = dynamic_cast<const Message*>(&inMessage);
    // Held until the return, which keeps Detach waiting while the manager is in use.
    const Norvane::Platform::CallGate::Pass pass(mGate);
    IPresetManager* const manager = mManager.load();
    if (!message || !pass || !manager)
        return;
    switch (message->mKind)
    {
    case IPresetManager::kPresetEdited:
        manager->DeliverPresetEdited(message->mEditedId, message->mEditedSlot, message->mEditedPart);
        break;
    case IPresetManager::kPresetChanged:
        manager->NotifyPresetChanged();
        break;
    case IPresetManager::kPresetListChanged:
        manager->NotifyPresetListChanged();
        break;
    default:
        break;
    }
}

} // namespace Norvane::JuceNorvaneLib
