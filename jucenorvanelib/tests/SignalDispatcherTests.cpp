// The signal dispatcher: its eighteen transfer modes, the errors of its build, and targets that
// are destroyed while it lives.
#include "CException.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "LogCapture.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

using Records = std::vector<std::string>;

// A component with one slot of each kind a dispatcher forwards to; every call is recorded as
// "<name>.<slot>:<arguments>".
class Probe : public DUI::SmartComponent
{
public:
    Probe(const std::string& inName, Records& ioRecords) : SmartComponent(inName), mRecords(ioRecords)
    {
        // Each lambda is wrapped in a std::function of an exact signature, because the dispatcher
        // checks the type of a target's slot: the refusal table below has "String" rejected where
        // void(int) is needed.
        RegisterSlot("Void", std::function<void()>([this] { Add("v", ""); }));
        RegisterSlot("Int", std::function<void(int)>([this](int a) { Add("i", std::to_string(a)); }));
        RegisterSlot("IntInt", std::function<void(int, int)>(
                                   [this](int a, int b) { Add("ii", std::to_string(a) + "," + std::to_string(b)); }));
        RegisterSlot("String", std::function<void(const std::string&)>([this](const std::string& s) { Add("s", s); }));
        RegisterSlot("StringInt", std::function<void(const std::string&, int)>(
                                      [this](const std::string& s, int b) { Add("si", s + "," + std::to_string(b)); }));
        RegisterSlot("DoubleInt", std::function<void(double, int)>([this](double d, int b) {
                         // Streamed so that 1.5 is recorded as "1.5"; std::to_string would write
                         // "1.500000".
                         std::ostringstream text;
                         text << d << "," << b;
                         Add("di", text.str());
                     }));
    }

private:
    void Add(const char* inKind, const std::string& inArgs)
    {
        mRecords.push_back(getName().toStdString() + "." + inKind + ":" + inArgs);
    }
    // Shared by the probes of one fixture, so the records show the order of calls across targets
    // as well as within one.
    Records& mRecords;
};

// What a dispatcher is built from: two probes named A and B, a context that finds them by name,
// and the XML last built. Members are destroyed in reverse order, so the records outlive the
// probes that write to them.
struct Dispatch
{
    Dispatch()
    {
        for (const char* name : {"A", "B"})
        {
            mProbes.push_back(std::make_unique<Probe>(name, mRecords));
            mContext.mComponents[name] = mProbes.back().get();
        }
    }

    std::unique_ptr<ui::SignalDispatcher> Build(const std::string& inXml)
    {
        // A second Build replaces the previous fragment. Tests go on calling dispatchers built
        // earlier, which works only while a dispatcher no longer needs its node after Create
        // returns.
        mXml = std::make_unique<uitest::XmlFragment>(inXml);
        return std::unique_ptr<ui::SignalDispatcher>(ui::SignalDispatcher::Create(mXml->Node(), "d", mContext));
    }
    // The message of the error the build throws, without its location.
    std::string Error(const std::string& inXml)
    {
        return wiringtest::BuildError([&] { Build(inXml); });
    }

    Records mRecords;
    std::vector<std::unique_ptr<Probe>> mProbes;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
};

// Calls a slot of the dispatcher; a slot that is missing is recorded as "no slot <name>".
template <typename Signature, typename... Args>
void Call(ui::SignalDispatcher& inDispatcher, Records& ioRecords, const std::string& inName, Args... inArgs)
{
    // Signature has to be spelled out and match the stored std::function exactly, since any_cast
    // throws boost::bad_any_cast on another type. Args are deduced separately and converted at the
    // call.
    DUI::SignalSlotEntry entry;
    if (!inDispatcher.HasSlot(inName) || !inDispatcher.GetSlot(inName, entry))
    {
        ioRecords.push_back("no slot " + inName);
        return;
    }
    boost::any_cast<std::function<Signature>>(entry.mValue)(inArgs...);
}

using S = const std::string&;

} // namespace

// One row per mode or edge case: build a dispatcher from the XML, make the calls, then compare
// what was recorded and what was logged. A row with an empty log list asserts that nothing was
// captured.
TEST(SignalDispatcher, EachTransferModeForwardsAsItsTableSays)
{
    struct Case
    {
        const char* mXml;
        // Takes the fixture's records besides the dispatcher, because Call writes its "no slot"
        // entries into the same list as the probes.
        std::function<void(ui::SignalDispatcher&, Records&)> mCalls;
        // Compared as a whole sequence, so both the order and the number of calls count.
        Records mExpected;
        std::vector<std::string> mLogged;
    };
    const std::string placeholder = "<target/>";
    const Case cases[] = {
        // Placeholders keep the positions of the targets after them.
        {"<d slot_transfered='TransfertVoidToChildren'><target title='A' slot='Void'/><target/>"
         "<target title='B' slot='Void'/></d>",
         [](auto& d, auto& r) {
             // The three targets have positions 0 to 2. Position 1 is the empty placeholder and
             // does nothing, without a message; 3 and -1 are outside the list, so each of them
             // logs.
             for (int index : {0, 1, 2, 3, -1})
                 Call<void(int)>(d, r, "TransfertVoidToChildren", index);
         },
         {"A.v:", "B.v:"},
         {"The SignalDispatcher d doesnt have children index 3", "The SignalDispatcher d doesnt have children index -1"}},
        {"<d slot_transfered='TransfertIntToChildren'><target title='A' slot='Int'/><target/>"
         "<target title='B' slot='Int'/></d>",
         [](auto& d, auto& r) {
             // The value comes first and the position second: 5 to position 1 meets the
             // placeholder, 5 to position 2 reaches B.
             Call<void(int, int)>(d, r, "TransfertIntToChildren", 5, 1);
             Call<void(int, int)>(d, r, "TransfertIntToChildren", 5, 2);
         },
         {"B.i:5"},
         {}},
        {"<d slot_transfered='TransfertStringToChildren'><target title='A' slot='String'/></d>",
         [](auto& d, auto& r) { Call<void(S, int)>(d, r, "TransfertStringToChildren", std::string("x"), 0); },
         {"A.s:x"},
         {}},
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='3'><target title='A' slot='Int'/></d>",
         [](auto& d, auto& r) {
             // A count of 3 makes the slots _0 to _2, and the number in the name becomes the
             // argument: calling _2 sends 2. The slot _3 is not made, so Call records it as
             // missing.
             Call<void()>(d, r, "Void_AddIdx_2");
             Call<void()>(d, r, "Void_AddIdx_0");
             Call<void()>(d, r, "Void_AddIdx_3");
         },
         {"A.i:2", "A.i:0", "no slot Void_AddIdx_3"},
         {}},
        // Without the count no slot is made; without a target a call reaches nothing.
        {"<d slot_transfered='Void_AddIdx'><target title='A' slot='Int'/></d>",
         [](auto& d, auto& r) { Call<void()>(d, r, "Void_AddIdx_0"); },
         {"no slot Void_AddIdx_0"},
         {}},
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='2'/>",
         [](auto& d, auto& r) { Call<void()>(d, r, "Void_AddIdx_1"); },
         {},
         {}},
        {"<d slot_transfered='String_AddIdx' nb-generated-slots='2'><target title='A' slot='StringInt'/></d>",
         [](auto& d, auto& r) { Call<void(S)>(d, r, "String_AddIdx_1", std::string("t")); },
         {"A.si:t,1"},
         {}},
        {"<d slot_transfered='Double_AddIdx' nb-generated-slots='1'><target title='A' slot='DoubleInt'/></d>",
         [](auto& d, auto& r) { Call<void(double)>(d, r, "Double_AddIdx_0", 1.5); },
         {"A.di:1.5,0"},
         {}},
        {"<d slot_transfered='SignalAllVoid'><target title='A' slot='Void'/><target title='B' slot='Void'/></d>",
         [](auto& d, auto& r) { Call<void()>(d, r, "SignalAllVoid"); },
         {"A.v:", "B.v:"},
         {}},
        {"<d slot_transfered='SignalAllInt'><target title='A' slot='Int'/><target title='B' slot='Int'/></d>",
         [](auto& d, auto& r) { Call<void(int)>(d, r, "SignalAllInt", 4); },
         {"A.i:4", "B.i:4"},
         {}},
        {"<d slot_transfered='SignalAllString'><target title='A' slot='String'/><target title='B' slot='String'/></d>",
         [](auto& d, auto& r) { Call<void(S)>(d, r, "SignalAllString", std::string("z")); },
         {"A.s:z", "B.s:z"},
         {}},
        {"<d slot_transfered='And' nb-generated-slots='2'><target title='A' slot='Int'/></d>",
         [](auto& d, auto& r) {
             // Input 1 counts as false until it is set, so this first call sends 0. Then 5 on
             // input 1 counts as true, and the result becomes 1.
             Call<void(int)>(d, r, "And_0", 1);
             Call<void(int)>(d, r, "And_1", 5);
             // 2 is also true, so the result stays 1 and nothing is sent: four calls leave three
             // records.
             Call<void(int)>(d, r, "And_1", 2);
             // AndNot_1 sets the same input inverted: 5 becomes false and the result falls to 0.
             Call<void(int)>(d, r, "AndNot_1", 5);
         },
         {"A.i:0", "A.i:1", "A.i:0"},
         {}},
        {"<d slot_transfered='Or' nb-generated-slots='2'><target title='A' slot='Int'/><target title='B' slot='Int'/></d>",
         [](auto& d, auto& r) {
             // The first result is sent even though it is 0; later calls send when the result
             // changes.
             Call<void(int)>(d, r, "Or_0", 0);
             Call<void(int)>(d, r, "Or_1", 1);
             // The result is already 1, so setting input 0 as well sends nothing, and neither does
             // clearing input 1 next, since input 0 still holds the result at 1.
             Call<void(int)>(d, r, "Or_0", 1);
             Call<void(int)>(d, r, "Or_1", 0);
             Call<void(int)>(d, r, "Or_0", 0);
             // The inverted form of input 1: a 0 makes it true, so the result returns to 1.
             Call<void(int)>(d, r, "OrNot_1", 0);
         },
         {"A.i:0", "B.i:0", "A.i:1", "B.i:1", "A.i:0", "B.i:0", "A.i:1", "B.i:1"},
         {}},
        // A leading comma is skipped.
        {"<d slot_transfered='ReindexVoid' arguments=',3,_,12'><target title='A' slot='Int'/></d>",
         [](auto& d, auto& r) {
             // The list reads 3, _, 12: index 0 sends 3, index 1 finds "_" and sends nothing,
             // without a message, and index 2 sends 12. The index is reported as an unsigned
             // 64-bit number, so -1 appears as 18446744073709551615.
             for (int index : {0, 1, 2, -1})
                 Call<void(int)>(d, r, "ReindexVoid", index);
         },
         {"A.i:3", "A.i:12"},
         {"Index 18446744073709551615 out of range for SignalDispatcher d in Reindex mode."}},
        {"<d slot_transfered='ReindexInt1' arguments='4,_,0'><target title='A' slot='IntInt'/></d>",
         [](auto& d, auto& r) { Call<void(int, int)>(d, r, "ReindexInt1", 0, 9); },
         {"A.ii:4,9"},
         {}},
        {"<d slot_transfered='ReindexInt2' arguments='4,_,0'><target title='A' slot='IntInt'/></d>",
         [](auto& d, auto& r) {
             // The second argument is the one looked up: (7, 0) becomes (7, 4), 1 finds "_" and is
             // dropped without a message, and 3 is past the three entries and logs.
             for (int index : {0, 1, 3})
                 Call<void(int, int)>(d, r, "ReindexInt2", 7, index);
         },
         {"A.ii:7,4"},
         {"Index 3 out of range for SignalDispatcher d in Reindex mode."}},
        // With no target every index is out of range.
        {"<d slot_transfered='ReindexInt2' arguments='4,_,0'/>",
         [](auto& d, auto& r) { Call<void(int, int)>(d, r, "ReindexInt2", 7, 0); },
         {},
         {"Index 0 out of range for SignalDispatcher d in Reindex mode."}},
        {"<d slot_transfered='ReindexString' arguments='4,_,0'><target title='A' slot='StringInt'/></d>",
         [](auto& d, auto& r) { Call<void(S, int)>(d, r, "ReindexString", std::string("s"), 2); },
         {"A.si:s,0"},
         {}},
        {"<d slot_transfered='DropInt'><target title='A' slot='Void'/></d>",
         [](auto& d, auto& r) { Call<void(int)>(d, r, "DropInt", 3); },
         {"A.v:"},
         {}},
        {"<d slot_transfered='DropString'><target title='A' slot='Void'/></d>",
         [](auto& d, auto& r) { Call<void(S)>(d, r, "DropString", std::string("q")); },
         {"A.v:"},
         {}},
        // Any number of targets; none makes no slot.
        {"<d slot_transfered='DropStringInt'><target title='A' slot='Void'/><target title='B' slot='Void'/></d>",
         [](auto& d, auto& r) { Call<void(S, int)>(d, r, "DropStringInt", std::string("q"), 1); },
         {"A.v:", "B.v:"},
         {}},
        {"<d slot_transfered='DropStringInt'/>",
         [](auto& d, auto& r) { Call<void(S, int)>(d, r, "DropStringInt", std::string("q"), 1); },
         {"no slot DropStringInt"},
         {}},
    };
    for (const Case& c : cases)
    {
        // Opened before the build, so a captured message from Create would also count in the size
        // check below.
        LogCapture log("gui error\n");
        // A new fixture for each row keeps records from leaking into the next; declared before the
        // dispatcher, it is also destroyed after it.
        Dispatch fixture;
        auto dispatcher = fixture.Build(c.mXml);
        c.mCalls(*dispatcher, fixture.mRecords);
        EXPECT_EQ(fixture.mRecords, c.mExpected) << c.mXml;
        for (const std::string& message : c.mLogged)
            EXPECT_TRUE(HasMessage(log, message)) << c.mXml << " should log " << message;
        // The loop above finds the expected messages; the equal count rules out extra ones.
        EXPECT_EQ(log.mMessages.size(), c.mLogged.size()) << c.mXml;
    }
}

// The build must throw for each row, and the error text has to match in full, double spaces
// included.
TEST(SignalDispatcher, ABadDescriptionIsRefusedWithItsMessage)
{
    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    // A target without a title is a placeholder, so giving it a slot is refused. In a list of
    // arguments a trailing comma leaves a last entry that is refused, unlike the leading comma
    // accepted in the table above. Numbers that are too large, such as 99999999999, are refused
    // rather than wrapped, and the 4097 row shows that the limit on generated slots lies below
    // that.
    const Case cases[] = {
        {"<d/>", "Attribute (slot_transfered) required not defined"},
        {"<d slot_transfered='SignalAllInt'><target title='A'/></d>", "Attribute (slot) required not defined"},
        {"<d slot_transfered='SignalAllInt'><other/></d>", "[SIGNAL DISPATCHER] Unknown node other"},
        {"<d slot_transfered='SignalAllInt'><target slot='Int'/></d>",
         "SignalDispatcher : a child with no title can't have any attributes"},
        {"<d slot_transfered='SignalAllInt'><target title='Z' slot='Int'/></d>",
         "The SignalDispatcher target component Z has not been found."},
        {"<d slot_transfered='SignalAllInt'><target title='A' slot='Nope'/></d>",
         "The SignalDispatcher d cannot connect to unknown slot Nope for component A"},
        {"<d slot_transfered='SignalAllInt'><target title='A' slot='String'/></d>",
         "The SignalDispatcher d should connect to a slot void(int) for component A"},
        {"<d slot_transfered='DropInt'><target title='A' slot='Int'/></d>",
         "The SignalDispatcher d should connect to a slot void() for component A"},
        {"<d slot_transfered='SignalAllInt' arguments=''/>",
         "SignalDispatcher d: \"arguments\" are useless for slot SignalAllInt"},
        {"<d slot_transfered='Void_AddIdx'><target title='A' slot='Int'/><target title='B' slot='Int'/></d>",
         "The SignalDispatcher d cannot have more than one child for slot Void_AddIdx"},
        {"<d slot_transfered='DropString'/>", "The SignalDispatcher d must have exactly one child for slot DropString"},
        {"<d slot_transfered='Or' nb-generated-slots='2'/>",
         "The SignalDispatcher d must have at least one child for slot Or"},
        {"<d slot_transfered='And'><target title='A' slot='Int'/></d>",
         "SignalDispatcher d: slot And requires a 'nb-generated-slots' attribute"},
        {"<d slot_transfered='DropInt' nb-generated-slots='1'><target title='A' slot='Void'/></d>",
         "SignalDispatcher d: slot DropInt doesn't use 'nb-generated-slots' attribute."},
        {"<d slot_transfered='ReindexVoid'/>",
         "SignalDispatcher d: must have an \"arguments\" attribute for slot ReindexVoid"},
        {"<d slot_transfered='ReindexVoid' arguments='1,,2'/>",
         "SignalDispatcher d: bad argument \"\"  for ReindexVoid. Expected integer or \"_\"."},
        {"<d slot_transfered='ReindexVoid' arguments='-1'/>",
         "SignalDispatcher d: bad argument \"-1\"  for ReindexVoid. Expected integer or \"_\"."},
        {"<d slot_transfered='ReindexVoid' arguments='1,2,'/>",
         "SignalDispatcher d: bad argument \"\"  for ReindexVoid. Expected integer or \"_\"."},
        {"<d slot_transfered='ReindexVoid' arguments=''/>",
         "SignalDispatcher d: bad argument \"\"  for ReindexVoid. Expected integer or \"_\"."},
        {"<d slot_transfered='ReindexVoid' arguments='1,99999999999'/>",
         "SignalDispatcher d: bad argument \"99999999999\"  for ReindexVoid. Expected integer or \"_\"."},
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='-1'/>",
         "SignalDispatcher d: bad 'nb-generated-slots' value \"-1\". Expected a count."},
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='99999999999'/>",
         "SignalDispatcher d: bad 'nb-generated-slots' value \"99999999999\". Expected a count."},
        // Each slot is made: the count is bounded like any count of a GUI file.
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='4000000000'/>",
         "SignalDispatcher d: bad 'nb-generated-slots' value \"4000000000\". Expected a count."},
        {"<d slot_transfered='Void_AddIdx' nb-generated-slots='4097'/>",
         "SignalDispatcher d: bad 'nb-generated-slots' value \"4097\". Expected a count."},
        {"<d slot_transfered='Broadcast'/>", "The SignalDispatcher d cannot handle slot Broadcast"},
    };
    for (const Case& c : cases)
    {
        Dispatch fixture;
        EXPECT_EQ(fixture.Error(c.mXml), c.mError) << c.mXml;
    }
}

// A dispatcher can itself be a target, found by name among the context's actions at build time.
// That is why it has to be stored there before the one that refers to it is built.
TEST(SignalDispatcher, AnActionTargetMustStandEarlierAndHaveSlots)
{
    Dispatch fixture;
    auto first = fixture.Build("<d slot_transfered='SignalAllInt'><target title='A' slot='Int'/></d>");
    // Ownership moves into the context here and leaves first empty; second then finds the
    // dispatcher through mActions.
    fixture.mContext.mActions["first"].reset(first.release());
    auto second = fixture.Build("<d slot_transfered='SignalAllInt'><target title='first' slot='SignalAllInt'/></d>");
    // 6 goes from second to the stored dispatcher and on to A, so one record on A proves the whole
    // chain.
    Call<void(int)>(*second, fixture.mRecords, "SignalAllInt", 6);
    EXPECT_EQ(fixture.mRecords, Records{"A.i:6"});
    // Nothing named later is in the context, and the message is the one used for an unknown
    // component.
    EXPECT_EQ(fixture.Error("<d slot_transfered='SignalAllInt'><target title='later' slot='SignalAllInt'/></d>"),
              "The SignalDispatcher target component later has not been found.");
}

// Covers two ways to reach a target, broadcast and by position. A call into the destroyed probe
// would touch freed memory or add a record for A.
TEST(SignalDispatcher, ATargetDestroyedAfterTheBuildIsNeverCalled)
{
    Dispatch fixture;
    auto all = fixture.Build("<d slot_transfered='SignalAllInt'><target title='A' slot='Int'/>"
                             "<target title='B' slot='Int'/></d>");
    // Built while A is still alive, because targets are looked up during the build.
    auto routed = fixture.Build("<d slot_transfered='TransfertIntToChildren'><target title='A' slot='Int'/></d>");
    // Removed from the context before the probe goes, so the context keeps no entry for a dead
    // component.
    fixture.mContext.mComponents.erase("A");
    // The fixture adds A first, so front() is A. Resetting the pointer leaves B alive and in its
    // place.
    fixture.mProbes.front().reset();
    Call<void(int)>(*all, fixture.mRecords, "SignalAllInt", 1);
    // Position 0 was A, so this call reaches nothing, while the broadcast above still delivered 1
    // to B.
    Call<void(int, int)>(*routed, fixture.mRecords, "TransfertIntToChildren", 2, 0);
    EXPECT_EQ(fixture.mRecords, Records{"B.i:1"});
}
