#pragma once

#include <functional>

namespace Norvane::JuceNorvaneLib {

// The preset database's work that need not end with the instance that started it: the rest of a
// stopped update (its Status rows put back, its connection closed) goes on after the instance is
// gone. Each piece runs on a thread of its own that belongs to the module, not to an instance;
// every one is joined when the module is unloaded (JoinDatabaseWork from the module's exit, and
// again when the library's statics end, for a host that unloads without calling the exit), so
// that none runs into the unloading of the module's code.
//
// Starts inWork on a new thread (threads that ended are joined first); what inWork throws is
// logged. Throws std::system_error when no thread can be started.
void StartDatabaseWork(std::function<void()> inWork);

// Waits until every piece started before or during the call has ended. Any thread but a piece's.
void JoinDatabaseWork();

} // namespace Norvane::JuceNorvaneLib
