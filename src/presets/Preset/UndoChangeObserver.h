#pragma once

namespace Norvane::JuceNorvaneLib {

// A listener of the undo history (IPresetManager::IUndoSystem::Listener) that also derives,
// publicly, from this is told before a change is recorded (after the checks that may drop it), while the history
// can still be told to start a new step for it.
class UndoChangeObserver
{
public:
    virtual ~UndoChangeObserver() = default;
    virtual void OnUndoChangeComing() = 0;
};

} // namespace Norvane::JuceNorvaneLib
