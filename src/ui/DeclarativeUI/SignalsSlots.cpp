/*
 * Looks up named signals and slots for SignalConnector. A name missing from the table is offered
 * to the on-demand hook, and the table is then searched again, so a hook that returns true must
 * have registered the entry under that very name. Slots also owns the token by which connections
 * notice that their target is gone.
 */
#include "DeclarativeUI/SignalsSlots.h"

#include "CLog.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The table is indexed by the kind's number, so its order must follow the constants: 0 gives
// "e_void_void", 10 gives "e_void_double_int", and 11 or -1 gives "e_unknown".
const char* GetSignalSlotTypeName(int32_t inType)
{
    static const char* const kNames[] = {
        "e_void_void",   "e_void_int",           "e_void_int_int",        "e_void_int_float",
        "e_void_string", "e_void_string_string", "e_void_string_int",     "e_void_string_int_int",
        "e_void_double", "e_void_double_double", "e_void_double_int",
    };
    if (inType < 0 || inType > e_void_double_int)
        return "e_unknown";
    return kNames[inType];
}

// The token's number means nothing; its lifetime is what counts. SignalConnector tracks it, and
// its end disconnects the slots of this object.
Slots::Slots()
    : mLifeToken(std::make_shared<int>(0))
{
}

Slots::~Slots() = default;

// This version creates nothing, so an unregistered name fails the lookup.
bool Slots::CreateSlotOnDemand(const std::string&)
{
    return false;
}

bool Slots::GetSlot(const std::string& inName, SignalSlotEntry& outEntry)
{
    auto found = mSlotEntries.find(inName);
    if (found == mSlotEntries.end())
    {
        if (!CreateSlotOnDemand(inName))
        {
            NLOG("internal", kLogWarning, NLOG_LOCATION, "this slot has not been created: ", inName);
            return false;
        }
        // The earlier iterator still marks the end of the table, so the new entry has to be
        // searched for.
        found = mSlotEntries.find(inName);
        if (found == mSlotEntries.end())
        {
            NLOG("internal", kLogError, NLOG_LOCATION, "SHOULD NEVER HAPPEN - this slot is not registered: ", inName);
            return false;
        }
    }
    // The caller gets a copy; on failure outEntry is left as it was.
    outEntry = found->second;
    return true;
}

void Slots::LogSecondRegistration(const std::string& inName) const
{
    NLOG("internal", kLogWarning, "[RegisterSlot] slot is registered for the second time : ", inName);
}

Signals::~Signals() = default;

bool Signals::CreateSignalOnDemand(const std::string&)
{
    return false;
}

// Follows the same steps as Slots::GetSlot, including the second search after the hook and the
// untouched outEntry on failure.
bool Signals::GetSignal(const std::string& inName, SignalSlotEntry& outEntry)
{
    auto found = mSignalEntries.find(inName);
    if (found == mSignalEntries.end())
    {
        if (!CreateSignalOnDemand(inName))
        {
            NLOG("internal", kLogWarning, NLOG_LOCATION, "this signal has not been created: ", inName);
            return false;
        }
        found = mSignalEntries.find(inName);
        if (found == mSignalEntries.end())
        {
            NLOG("internal", kLogError, NLOG_LOCATION, "SHOULD NEVER HAPPEN - this signal is not registered: ",
                 inName);
            return false;
        }
    }
    outEntry = found->second;
    return true;
}

void Signals::LogSecondRegistration(const std::string& inName) const
{
    NLOG("internal", kLogWarning, "[RegisterSignal] signal is registered for the second time : ", inName);
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
