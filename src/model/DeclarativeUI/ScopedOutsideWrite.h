#pragma once

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Marks a write of parameters that is no user's move on one of them: a local preset load, an A/B
// switch, a paste, an undo or redo step, a randomisation. While one runs, the links between
// parameters (linked views, linked groups) leave every parameter where the write puts it instead of
// moving the others after it. Message thread only; scopes nest.
class ScopedOutsideWrite
{
public:
    ScopedOutsideWrite() { ++sDepth; }
    ~ScopedOutsideWrite() { --sDepth; }
    ScopedOutsideWrite(const ScopedOutsideWrite&) = delete;
    ScopedOutsideWrite& operator=(const ScopedOutsideWrite&) = delete;

    static bool IsRunning() { return sDepth > 0; }

private:
    static inline int sDepth = 0;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
