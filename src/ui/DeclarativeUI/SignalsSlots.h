#pragma once

#include <boost/any.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

class SmartComponent;
class Signals;
class Slots;

// The call signature of a named signal or slot. A signal connects only to a slot of its own kind.
enum SignalSlotType : int32_t
{
    e_void_void = 0,
    e_void_int = 1,
    e_void_int_int = 2,
    e_void_int_float = 3,
    e_void_string = 4,
    e_void_string_string = 5,
    e_void_string_int = 6,
    e_void_string_int_int = 7,
    e_void_double = 8,
    e_void_double_double = 9,
    e_void_double_int = 10,
};

// The text of a kind in the connector's messages; "e_unknown" outside the eleven kinds.
const char* GetSignalSlotTypeName(int32_t inType);

// The call signature of each kind, and the kind of each call signature.
template <int32_t Kind>
struct SignalSlotSignature;
template <typename Signature>
struct SignalSlotKind;

#define NORVANE_SIGNAL_SLOT_KIND(kind, ...)                          \
    template <>                                                      \
    struct SignalSlotSignature<kind>                                 \
    {                                                                \
        using Type = __VA_ARGS__;                                    \
    };                                                               \
    template <>                                                      \
    struct SignalSlotKind<__VA_ARGS__>                               \
    {                                                                \
        static constexpr SignalSlotType kValue = kind;               \
    };
NORVANE_SIGNAL_SLOT_KIND(e_void_void, void())
NORVANE_SIGNAL_SLOT_KIND(e_void_int, void(int))
NORVANE_SIGNAL_SLOT_KIND(e_void_int_int, void(int, int))
NORVANE_SIGNAL_SLOT_KIND(e_void_int_float, void(int, float))
NORVANE_SIGNAL_SLOT_KIND(e_void_string, void(const std::string&))
NORVANE_SIGNAL_SLOT_KIND(e_void_string_string, void(const std::string&, const std::string&))
NORVANE_SIGNAL_SLOT_KIND(e_void_string_int, void(const std::string&, int))
NORVANE_SIGNAL_SLOT_KIND(e_void_string_int_int, void(const std::string&, int, int))
NORVANE_SIGNAL_SLOT_KIND(e_void_double, void(double))
NORVANE_SIGNAL_SLOT_KIND(e_void_double_double, void(double, double))
NORVANE_SIGNAL_SLOT_KIND(e_void_double_int, void(double, int))
#undef NORVANE_SIGNAL_SLOT_KIND

template <typename Signature>
using Signal = boost::signals2::signal<Signature>;
using SignalVoid = Signal<void()>;
using SignalInt = Signal<void(int)>;
using SignalString = Signal<void(const std::string&)>;

// One registered name: its kind and, in a signal registry, a non-owning pointer to the signal;
// in a slot registry, a copy of the slot function.
struct SignalSlotEntry
{
    std::string mName;
    SignalSlotType mType = e_void_void;
    boost::any mValue;
};

// What a connection record is filed under: source, signal name, target, slot name.
using ConnectionKey = std::tuple<const Signals*, std::string, const Slots*, std::string>;

// The named slots of an object. The registry owns the slot functions; a function usually refers
// back to the object, so connections made to it end when the object goes (see GetLifeToken).
class Slots
{
public:
    Slots();
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
    virtual ~Slots();

    template <typename Signature>
    void RegisterSlot(const std::string& inName, const std::function<Signature>& inSlot)
    {
        if (mSlotEntries.count(inName) != 0)
        {
            LogSecondRegistration(inName);
            return;
        }
        SignalSlotEntry entry;
        entry.mName = inName;
        entry.mType = SignalSlotKind<Signature>::kValue;
        entry.mValue = inSlot;
        mSlotEntries.emplace(inName, std::move(entry));
    }

    // Copies the entry of the name into outEntry, creating the slot on demand first; false (with
    // outEntry untouched) when the object has no such slot.
    bool GetSlot(const std::string& inName, SignalSlotEntry& outEntry);
    // Whether the name is registered, without creating anything.
    bool HasSlot(const std::string& inName) const { return mSlotEntries.count(inName) != 0; }

    // Expires when the object is destroyed: the connector ties every connection to this object's
    // slots to it, so a signal emitted later never calls into the destroyed object.
    std::weak_ptr<void> GetLifeToken() const { return mLifeToken; }

protected:
    // Ends every connection made to this object's slots; owners call it first thing in their
    // destructor, before their members go.
    void ExpireSlotConnections() { mLifeToken.reset(); }

    // Asked by GetSlot for a name that is not registered: registers it and answers true, or false.
    virtual bool CreateSlotOnDemand(const std::string& inName);

private:
    void LogSecondRegistration(const std::string& inName) const;

    std::unordered_map<std::string, SignalSlotEntry> mSlotEntries;
    std::shared_ptr<void> mLifeToken;
};

// The named signals of an object. The registry does not own the signals: their owner keeps them
// and destroys them before the registry goes.
class Signals
{
public:
    Signals() = default;
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    virtual ~Signals();

    template <typename Signature>
    void RegisterSignal(const std::string& inName, Signal<Signature>* inSignal)
    {
        if (mSignalEntries.count(inName) != 0)
        {
            LogSecondRegistration(inName);
            return;
        }
        SignalSlotEntry entry;
        entry.mName = inName;
        entry.mType = SignalSlotKind<Signature>::kValue;
        entry.mValue = inSignal;
        mSignalEntries.emplace(inName, std::move(entry));
    }

    bool GetSignal(const std::string& inName, SignalSlotEntry& outEntry);
    bool HasSignal(const std::string& inName) const { return mSignalEntries.count(inName) != 0; }

    // The connections made from this object's signals by the connector.
    std::map<ConnectionKey, boost::signals2::connection>& GetConnections() { return mConnections; }

protected:
    virtual bool CreateSignalOnDemand(const std::string& inName);

private:
    void LogSecondRegistration(const std::string& inName) const;

    std::unordered_map<std::string, SignalSlotEntry> mSignalEntries;
    std::map<ConnectionKey, boost::signals2::connection> mConnections;
};

// The object that creates the signals and slots of a component's parameter binding on demand.
class IRegisterSignalSlotListener
{
public:
    virtual bool RegisterSignal(SmartComponent* inComponent, const std::string& inName) = 0;
    virtual bool RegisterSlot(SmartComponent* inComponent, const std::string& inName) = 0;
    virtual ~IRegisterSignalSlotListener() = default;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
