/*
 * Keeps a set of listeners and a back pointer in each of them, so that whichever side is destroyed
 * first detaches the other.
 */
#include "DeclarativeUI/IUndoSystem.h"

#include <vector>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

IUndoSystem::Listener::~Listener()
{
    if (mUndoSystem)
        mUndoSystem->RemoveListener(this);
}

IUndoSystem::~IUndoSystem()
{
    for (Listener* listener : mListeners)
        listener->mUndoSystem = nullptr;
}

void IUndoSystem::AddListener(Listener* inListener)
{
    if (!inListener)
        return;
    mListeners.insert(inListener);
    inListener->mUndoSystem = this;
}

void IUndoSystem::RemoveListener(Listener* inListener)
{
    if (mListeners.erase(inListener))
        inListener->mUndoSystem = nullptr;
}

void IUndoSystem::NotifyListeners()
{
    // Iterates over a copy because a callback may add or remove listeners; the look-up before each
    // call skips one removed meanwhile.
    const std::vector<Listener*> listeners(mListeners.begin(), mListeners.end());
    for (Listener* listener : listeners)
        if (mListeners.count(listener))
            listener->OnUndoSystemChanged();
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
