#pragma once

#include "DeclarativeUI/SignalsSlots.h"

#include <string>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Connects a named signal of one object to a named slot of another when both exist and are of the
// same kind, and disconnects such a pair again. The record of the connections lives in the source.
class SignalConnector
{
public:
    SignalConnector(Signals* inSource, Slots* inTarget);
    virtual ~SignalConnector();

    bool CheckConnection(const std::string& inSignalName, const std::string& inSlotName, SignalSlotEntry& outSignal,
                         SignalSlotEntry& outSlot);
    bool Connect(const std::string& inSignalName, const std::string& inSlotName);
    bool Disconnect(const std::string& inSignalName, const std::string& inSlotName);

private:
    // CheckConnection, then the kind must be one of the eleven.
    bool CheckPair(const std::string& inSignalName, const std::string& inSlotName, SignalSlotEntry& outSignal,
                   SignalSlotEntry& outSlot, const char* inCaller);
    template <int32_t Kind>
    bool ConnectKind(const SignalSlotEntry& inSignal, const SignalSlotEntry& inSlot);
    bool ConnectEntries(const SignalSlotEntry& inSignal, const SignalSlotEntry& inSlot);

    Signals* mSourceSignals;
    Slots* mTargetSlots;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
