/*
 * Turns a pair of names into a live boost::signals2 connection and takes it down again. Connect
 * and Disconnect both go through CheckPair, which fetches copies of the two entries and compares
 * their kinds. Connect then passes through ConnectEntries, which picks the template instance for
 * the runtime kind, to ConnectKind, which unpacks the entries and makes the connection. The
 * connection is recorded in the source's map under both objects and both names, and Disconnect has
 * to build the same key to find it.
 */
#include "DeclarativeUI/SignalConnector.h"

#include "CLog.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Both pointers are kept without ownership and used unchecked, so neither may be null and both
// objects must be alive during a call.
SignalConnector::SignalConnector(Signals* inSource, Slots* inTarget)
    : mSourceSignals(inSource)
    , mTargetSlots(inTarget)
{
}

// Destroying the connector ends no connection, since the records are held by the source.
SignalConnector::~SignalConnector() = default;

// The signal is looked up first, so when both names are unknown just the signal is reported. A
// lookup can create the entry on demand, so a check may change the source or the target. On false,
// outSignal may already be filled.
bool SignalConnector::CheckConnection(const std::string& inSignalName, const std::string& inSlotName,
                                      SignalSlotEntry& outSignal, SignalSlotEntry& outSlot)
{
    if (!mSourceSignals->GetSignal(inSignalName, outSignal))
    {
        NLOG("description", kLogError, NLOG_LOCATION, "The signal ", inSignalName, " does not exist in this component");
        return false;
    }
    if (!mTargetSlots->GetSlot(inSlotName, outSlot))
    {
        NLOG("description", kLogError, NLOG_LOCATION, "The slot ", inSlotName, " does not exist in this component");
        return false;
    }
    // The kinds must match exactly: an e_void_int signal is refused for an e_void_void slot,
    // though the slot could ignore the number.
    if (outSignal.mType != outSlot.mType)
    {
        NLOG("description", kLogError, NLOG_LOCATION, "The signal type ", GetSignalSlotTypeName(outSignal.mType),
             " is not compatible with the slot type ", GetSignalSlotTypeName(outSlot.mType));
        return false;
    }
    return true;
}

// Kind fixes the signature that both casts use, so it must be the kind of both entries; CheckPair
// has established this before the call.
template <int32_t Kind>
bool SignalConnector::ConnectKind(const SignalSlotEntry& inSignal, const SignalSlotEntry& inSlot)
{
    using Signature = typename SignalSlotSignature<Kind>::Type;
    using SignalType = Signal<Signature>;

    // The entry holds a pointer to the signal, so the copied entry still reaches the source's own
    // signal. This form of any_cast returns null on another type instead of throwing; the second
    // test covers a stored null pointer.
    SignalType* const* signalPointer = boost::any_cast<SignalType*>(&inSignal.mValue);
    if (!signalPointer || !*signalPointer)
    {
        NLOG("internal", kLogError, "[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed ");
        return false;
    }
    const std::function<Signature>* function = boost::any_cast<std::function<Signature>>(&inSlot.mValue);
    if (!function || !*function)
    {
        NLOG("internal", kLogError, "[SignalConnector::Connect] any_cast<boost::signals2::slot<??? *> failed ");
        return false;
    }
    // The key lets one signal serve several slots and one slot listen to several signals, while
    // the same pair is refused as long as its connection is live.
    auto& connections = mSourceSignals->GetConnections();
    const ConnectionKey key{mSourceSignals, inSignal.mName, mTargetSlots, inSlot.mName};
    auto recorded = connections.find(key);
    // A record whose connection ended with its target (or its signal) no longer connects anything.
    if (recorded != connections.end() && recorded->second.connected())
    {
        NLOG("internal", kLogError, "[SignalConnector::Connect] connection already exists ", inSignal.mName);
        return false;
    }
    typename SignalType::slot_type slot(*function);
    // The slot function refers to the target: the connection ends when the target is destroyed.
    slot.track_foreign(mTargetSlots->GetLifeToken());
    // Assigning through the key replaces a record whose connection has ended. With at_back, slots
    // run in the order they were connected.
    connections[key] = (*signalPointer)->connect(slot, boost::signals2::at_back);
    return true;
}

// Bridges the runtime kind to the compile-time one. A new kind needs a case here, a place inside
// the bounds tested by CheckPair and a name in GetSignalSlotTypeName.
bool SignalConnector::ConnectEntries(const SignalSlotEntry& inSignal, const SignalSlotEntry& inSlot)
{
    switch (inSignal.mType)
    {
    case e_void_void: return ConnectKind<e_void_void>(inSignal, inSlot);
    case e_void_int: return ConnectKind<e_void_int>(inSignal, inSlot);
    case e_void_int_int: return ConnectKind<e_void_int_int>(inSignal, inSlot);
    case e_void_int_float: return ConnectKind<e_void_int_float>(inSignal, inSlot);
    case e_void_string: return ConnectKind<e_void_string>(inSignal, inSlot);
    case e_void_string_string: return ConnectKind<e_void_string_string>(inSignal, inSlot);
    case e_void_string_int: return ConnectKind<e_void_string_int>(inSignal, inSlot);
    case e_void_string_int_int: return ConnectKind<e_void_string_int_int>(inSignal, inSlot);
    case e_void_double: return ConnectKind<e_void_double>(inSignal, inSlot);
    case e_void_double_double: return ConnectKind<e_void_double_double>(inSignal, inSlot);
    case e_void_double_int: return ConnectKind<e_void_double_int>(inSignal, inSlot);
    }
    return false; // CheckPair refused every other kind

}

bool SignalConnector::CheckPair(const std::string& inSignalName, const std::string& inSlotName,
                                SignalSlotEntry& outSignal, SignalSlotEntry& outSlot, const char* inCaller)
{
    if (!CheckConnection(inSignalName, inSlotName, outSignal, outSlot))
        return false;
    // Testing the signal's kind is enough, since CheckConnection has found the slot's equal. The
    // test relies on e_void_void and e_void_double_int being the lowest and highest kinds.
    if (outSignal.mType < e_void_void || outSignal.mType > e_void_double_int)
    {
        NLOG("description", kLogError, NLOG_FILE, ":", __LINE__, " [ ", inCaller, " ] ", "This signal type does not exist");
        return false;
    }
    return true;
}

bool SignalConnector::Connect(const std::string& inSignalName, const std::string& inSlotName)
{
    SignalSlotEntry signal;
    SignalSlotEntry slot;
    if (!CheckPair(inSignalName, inSlotName, signal, slot,
                   "Norvane::JuceNorvaneLib::DeclarativeUI::SignalConnector::Connect"))
        return false;
    return ConnectEntries(signal, slot);
}

// Both names must still resolve to entries of the same kind, or this returns false before looking
// at the records.
bool SignalConnector::Disconnect(const std::string& inSignalName, const std::string& inSlotName)
{
    SignalSlotEntry signal;
    SignalSlotEntry slot;
    if (!CheckPair(inSignalName, inSlotName, signal, slot,
                   "Norvane::JuceNorvaneLib::DeclarativeUI::SignalConnector::Disconnect"))
        return false;
    auto& connections = mSourceSignals->GetConnections();
    const auto recorded = connections.find(ConnectionKey{mSourceSignals, signal.mName, mTargetSlots, slot.mName});
    if (recorded == connections.end())
    {
        NLOG("internal", kLogError, "[SignalConnector::Disconnect] connection does not exist ", inSignalName);
        return false;
    }
    // The record is erased last because the iterator is invalid afterwards. A record whose
    // connection had already ended is removed as well and also gives true.
    recorded->second.disconnect();
    connections.erase(recorded);
    return true;
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
