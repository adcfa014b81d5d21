/*
 * Checks the registries that keep signals and slots by name, and the connector that joins a signal
 * of one object to a slot of another. Registries exercises the hooks that may create a missing
 * name during a lookup. Source and Target carry one signal and one slot of each kind, paired by
 * number, so "s4" belongs with "t4". Refusals are checked through the log, which must be captured
 * before the call that writes to it, and deliveries through what the target recorded.
 */
#include "DeclarativeUI/SignalConnector.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Registries whose hooks can register a name, claim one falsely or refuse.
class Registries : public Signals, public Slots
{
public:
    // Both hooks register this name when asked for it and then answer true.
    std::string mRegisterOnDemand;
    // For this name the hooks answer true but register nothing, so a lookup has to check again
    // instead of believing them.
    std::string mClaimWithoutRegistering;
    int mSlotHookCalls = 0;
    int mSignalHookCalls = 0;
    // Registered by address, so it lives in the same object as the registry that points to it.
    SignalInt mOnDemandSignal;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override
    {
        // Counted before the name is examined, so refused requests count as well.
        ++mSlotHookCalls;
        if (inName == mRegisterOnDemand)
        {
            RegisterSlot(inName, std::function<void(int)>([](int) {}));
            return true;
        }
        return inName == mClaimWithoutRegistering;
    }
    bool CreateSignalOnDemand(const std::string& inName) override
    {
        ++mSignalHookCalls;
        if (inName == mRegisterOnDemand)
        {
            RegisterSignal(inName, &mOnDemandSignal);
            return true;
        }
        return inName == mClaimWithoutRegistering;
    }
};

} // namespace

TEST(SignalsSlots, SecondRegistrationKeepsTheFirstAndWarns)
{
    LogCapture log("internal warning\n");
    Registries registries;
    registries.RegisterSlot("value", std::function<void(int)>([](int) {}));
    // A different signature from the first, so entry.mType tells which of the two was kept.
    registries.RegisterSlot("value", std::function<void()>([] {}));
    SignalSlotEntry entry;
    ASSERT_TRUE(registries.GetSlot("value", entry));
    EXPECT_EQ(e_void_int, entry.mType);
    EXPECT_EQ("value", entry.mName);
    ASSERT_EQ(1u, log.mMessages.size());
    EXPECT_EQ("[RegisterSlot] slot is registered for the second time : value", log.mMessages[0]);

    SignalInt first;
    SignalInt second;
    registries.RegisterSignal("changed", &first);
    registries.RegisterSignal("changed", &second);
    ASSERT_TRUE(registries.GetSignal("changed", entry));
    // The entry holds a pointer to the signal, so comparing addresses shows that first is still
    // the one registered.
    EXPECT_EQ(&first, boost::any_cast<SignalInt*>(entry.mValue));
    EXPECT_EQ("[RegisterSignal] signal is registered for the second time : changed", log.mMessages.back());
}

TEST(SignalsSlots, LookUpsAskTheHookOnEveryMiss)
{
    LogCapture log("internal warning\n");
    Registries registries;
    registries.mRegisterOnDemand = "made";
    registries.mClaimWithoutRegistering = "claimed";
    SignalSlotEntry entry;
    // A marker: a failed lookup must leave the caller's entry as it was.
    entry.mName = "untouched";

    EXPECT_FALSE(registries.GetSlot("missing", entry));
    // The same miss again calls the hook and logs a second time, since a refusal is not
    // remembered.
    EXPECT_FALSE(registries.GetSlot("missing", entry));
    EXPECT_EQ("untouched", entry.mName);
    EXPECT_EQ(2, registries.mSlotHookCalls);
    ASSERT_EQ(2u, log.mMessages.size());
    EXPECT_NE(std::string::npos,
              log.mMessages[0].find("[ Norvane::JuceNorvaneLib::DeclarativeUI::Slots::GetSlot ] "
                                    "this slot has not been created: missing"));

    // The hook says yes, yet nothing is registered: the lookup still fails, with a message of its
    // own.
    EXPECT_FALSE(registries.GetSlot("claimed", entry));
    EXPECT_TRUE(HasMessage(log, "SHOULD NEVER HAPPEN - this slot is not registered: claimed"));
    EXPECT_FALSE(registries.GetSignal("claimed", entry));
    EXPECT_TRUE(HasMessage(log, "SHOULD NEVER HAPPEN - this signal is not registered: claimed"));
    EXPECT_FALSE(registries.GetSignal("Made", entry)); // names are compared exactly
    EXPECT_TRUE(HasMessage(log, "Signals::GetSignal ] this signal has not been created: Made"));

    EXPECT_TRUE(registries.GetSlot("made", entry));
    EXPECT_EQ(e_void_int, entry.mType);
    // The lookup of "made" above ran the hook, which registered it; the next one finds it and
    // leaves the count unchanged.
    const int hookCalls = registries.mSlotHookCalls;
    EXPECT_TRUE(registries.GetSlot("made", entry));
    EXPECT_EQ(hookCalls, registries.mSlotHookCalls);

    // A signal and a slot may share a name; the empty name is an ordinary key.
    EXPECT_TRUE(registries.GetSignal("made", entry));
    registries.RegisterSlot("", std::function<void()>([] {}));
    EXPECT_TRUE(registries.HasSlot(""));
    // Signals and slots are kept apart: a name registered as a slot does not thereby exist as a
    // signal.
    EXPECT_FALSE(registries.HasSignal(""));
}

namespace {

// A source with one signal of every kind and a target with one slot of every kind, recording
// what its slots receive.
struct Source : Signals
{
    // The number in each name doubles as the kind that the connector test passes to
    // GetSignalSlotTypeName, so the order here, the slots of Target and that numbering have to
    // change together.
    Signal<void()> s0;
    Signal<void(int)> s1;
    Signal<void(int, int)> s2;
    Signal<void(int, float)> s3;
    Signal<void(const std::string&)> s4;
    Signal<void(const std::string&, const std::string&)> s5;
    Signal<void(const std::string&, int)> s6;
    Signal<void(const std::string&, int, int)> s7;
    Signal<void(double)> s8;
    Signal<void(double, double)> s9;
    Signal<void(double, int)> s10;

    Source()
    {
        RegisterSignal("s0", &s0);
        RegisterSignal("s1", &s1);
        RegisterSignal("s2", &s2);
        RegisterSignal("s3", &s3);
        RegisterSignal("s4", &s4);
        RegisterSignal("s5", &s5);
        RegisterSignal("s6", &s6);
        RegisterSignal("s7", &s7);
        RegisterSignal("s8", &s8);
        RegisterSignal("s9", &s9);
        RegisterSignal("s10", &s10);
    }
    // Fires the signals in number order, which is the order of the expected list in the connector
    // test.
    void EmitAll()
    {
        s0();
        s1(1);
        s2(1, 2);
        s3(1, 0.5f);
        s4("a");
        s5("a", "b");
        s6("a", 1);
        s7("a", 1, 2);
        s8(0.5);
        s9(0.5, 1.5);
        s10(0.5, 1);
    }
};

struct Target : Slots
{
    std::vector<std::string> mReceived;

    Target()
    {
        // Captures this and is copied into each slot, so a Target must stay at its address while
        // its slots can be called.
        auto add = [this](const std::string& inText) { mReceived.push_back(inText); };
        RegisterSlot("t0", std::function<void()>([add] { add("t0"); }));
        RegisterSlot("t1", std::function<void(int)>([add](int a) { add("t1 " + std::to_string(a)); }));
        // Slots with two numbers record their sum, which depends on both arguments arriving: 1 and
        // 2 give "t2 3".
        RegisterSlot("t2", std::function<void(int, int)>([add](int a, int b) { add("t2 " + std::to_string(a + b)); }));
        RegisterSlot("t3", std::function<void(int, float)>([add](int a, float b) { add("t3 " + std::to_string(a + b)); }));
        RegisterSlot("t4", std::function<void(const std::string&)>([add](const std::string& a) { add("t4 " + a); }));
        RegisterSlot("t5", std::function<void(const std::string&, const std::string&)>(
                               [add](const std::string& a, const std::string& b) { add("t5 " + a + b); }));
        RegisterSlot("t6", std::function<void(const std::string&, int)>(
                               [add](const std::string& a, int b) { add("t6 " + a + std::to_string(b)); }));
        RegisterSlot("t7", std::function<void(const std::string&, int, int)>(
                               [add](const std::string& a, int b, int c) { add("t7 " + a + std::to_string(b + c)); }));
        RegisterSlot("t8", std::function<void(double)>([add](double a) { add("t8 " + std::to_string(a)); }));
        RegisterSlot("t9", std::function<void(double, double)>([add](double a, double b) { add("t9 " + std::to_string(a + b)); }));
        RegisterSlot("t10", std::function<void(double, int)>([add](double a, int b) { add("t10 " + std::to_string(a + b)); }));
    }
};

} // namespace

TEST(SignalConnector, EveryKindConnectsDeliversAndDisconnects)
{
    // std::to_string writes six decimals, so 1 plus 0.5f reads "1.500000".
    const std::vector<std::string> expected = {
        "t0", "t1 1", "t2 3", "t3 1.500000", "t4 a", "t5 ab", "t6 a1", "t7 a3", "t8 0.500000", "t9 2.000000",
        "t10 1.500000"};
    LogCapture log("internal error\ndescription error\n");
    Source source;
    Target target;
    SignalConnector connector(&source, &target);
    for (int kind = 0; kind <= 10; ++kind)
    {
        const std::string signal = "s" + std::to_string(kind);
        const std::string slot = "t" + std::to_string(kind);
        SCOPED_TRACE(signal);
        EXPECT_TRUE(connector.Connect(signal, slot));
        EXPECT_FALSE(connector.Connect(signal, slot));
        EXPECT_EQ("[SignalConnector::Connect] connection already exists " + signal, log.mMessages.back());
        // Every other slot is of another kind.
        const std::string other = "t" + std::to_string((kind + 1) % 11);
        EXPECT_FALSE(connector.Connect(signal, other));
        EXPECT_NE(std::string::npos, log.mMessages.back().find(
                                         std::string("The signal type ") + GetSignalSlotTypeName(kind) +
                                         " is not compatible with the slot type " + GetSignalSlotTypeName((kind + 1) % 11)));
    }
    // Had a refused Connect still linked something, a slot would show up twice or out of place
    // here.
    source.EmitAll();
    EXPECT_EQ(expected, target.mReceived);

    for (int kind = 0; kind <= 10; ++kind)
        EXPECT_TRUE(connector.Disconnect("s" + std::to_string(kind), "t" + std::to_string(kind)));
    target.mReceived.clear();
    source.EmitAll();
    EXPECT_TRUE(target.mReceived.empty());
    EXPECT_FALSE(connector.Disconnect("s1", "t1"));
    EXPECT_EQ("[SignalConnector::Disconnect] connection does not exist s1", log.mMessages.back());

    // Connecting the same pairs again works because Disconnect also removed their records;
    // otherwise this would be refused as a duplicate.
    for (int kind = 0; kind <= 10; ++kind)
        EXPECT_TRUE(connector.Connect("s" + std::to_string(kind), "t" + std::to_string(kind)));
    source.EmitAll();
    EXPECT_EQ(expected, target.mReceived);
}

TEST(SignalConnector, NamesTheIntAndDoubleKindsInTheMismatch)
{
    LogCapture log("description error\n");
    Source source;
    Target target;
    // An int would convert to double in C++, but the connector wants the kinds to match exactly.
    EXPECT_FALSE(SignalConnector(&source, &target).Connect("s1", "t8"));
    EXPECT_NE(std::string::npos,
              log.mMessages.back().find("[ Norvane::JuceNorvaneLib::DeclarativeUI::SignalConnector::CheckConnection ] "
                                        "The signal type e_void_int is not compatible with the slot type e_void_double"));
}

TEST(SignalConnector, MissingSignalStopsBeforeTheSlotIsLookedUp)
{
    LogCapture log("description error\n");
    Source source;
    Registries target;
    // The target would create "t" if asked, so a hook count of 0 proves that Connect gave up at
    // the signal.
    target.mRegisterOnDemand = "t";
    EXPECT_FALSE(SignalConnector(&source, &target).Connect("nothing", "t"));
    EXPECT_EQ(0, target.mSlotHookCalls);
    EXPECT_TRUE(HasMessage(log, "The signal nothing does not exist in this component"));
    // Here the signal exists, so the search moves on to the slot and fails there.
    EXPECT_FALSE(SignalConnector(&source, &target).Connect("s1", "absent"));
    EXPECT_TRUE(HasMessage(log, "The slot absent does not exist in this component"));
}

TEST(SignalConnector, NullSignalIsRefusedAndTwoTargetsMakeTwoRecords)
{
    LogCapture log("internal error\n");
    Source source;
    // The cast gives the null pointer a signal type, so it can be registered; the refusal comes at
    // Connect.
    source.RegisterSignal("null", static_cast<SignalInt*>(nullptr));
    Target first;
    Target second;
    EXPECT_FALSE(SignalConnector(&source, &first).Connect("null", "t1"));
    EXPECT_EQ("[SignalConnector::Connect] any_cast<boost::signals2::signal<??? *> failed ", log.mMessages.back());
    // A refused connection must leave no record, or the count of 2 below would be off.
    EXPECT_TRUE(source.GetConnections().empty());

    EXPECT_TRUE(SignalConnector(&source, &first).Connect("s1", "t1"));
    // Same names, other target: the target is part of what identifies a connection, so this is no
    // duplicate. The connectors are temporaries, and the connections outlast them.
    EXPECT_TRUE(SignalConnector(&source, &second).Connect("s1", "t1"));
    EXPECT_EQ(2u, source.GetConnections().size());
    source.s1(7);
    EXPECT_EQ(std::vector<std::string>{"t1 7"}, first.mReceived);
    EXPECT_EQ(std::vector<std::string>{"t1 7"}, second.mReceived);
}

// A slot function that refers to its target: once the target is gone, emitting must not call it.
TEST(SignalConnector, TargetDestroyedBeforeTheSignalIsEmittedIsNeverCalled)
{
    struct Counted : Slots
    {
        // Points to a counter outside the object, so the test can read it after the target is
        // destroyed.
        int* mCalls;
        std::string mName = "alive";
        explicit Counted(int* inCalls) : mCalls(inCalls)
        {
            RegisterSlot("count", std::function<void(int)>([this](int) {
                ++*mCalls;
                mName += "!"; // touches the target
            }));
        }
    };
    int calls = 0;
    Source source;
    auto target = std::make_unique<Counted>(&calls);
    ASSERT_TRUE(SignalConnector(&source, target.get()).Connect("s1", "count"));
    source.s1(1);
    EXPECT_EQ(1, calls);
    // Destroys the target while source still holds the signal it was connected to; the emission
    // that follows must leave the count at 1.
    target.reset();
    source.s1(2);
    EXPECT_EQ(1, calls);

    // A new target at the same place is a new pair: it connects.
    auto again = std::make_unique<Counted>(&calls);
    EXPECT_TRUE(SignalConnector(&source, again.get()).Connect("s1", "count"));
    source.s1(3);
    // One more, not two: the new target was called, and the old connection added nothing.
    EXPECT_EQ(2, calls);
}
