// The callbacks of the wiring actions as the XML wiring reaches them, through their named slots:
// the AND/OR inputs and their inverted slots, the converters' edit and item slots, the statuses of
// a linked parameter family, the copier's buffer, and the condition slot of a link.
#include "DeclarativeUI/SignalConnector.h"
#include "GUIActions/wiring/DiscreteParamConverter.h"
#include "GUIActions/wiring/LinkedComponentParamDispatcher.h"
#include "GUIActions/wiring/ParamCopier.h"
#include "GUIActions/wiring/SignalDispatcher.h"
#include "GUIActions/wiring/ViewLinked.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using wiringtest::Bank;

namespace {

using Calls = std::vector<std::string>;

// Calls the slot of that name with exactly that signature; fails the test when there is none.
template <typename Signature, typename... Args>
void CallSlot(DUI::Slots& inOwner, const std::string& inName, Args... inArgs)
{
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(inOwner.GetSlot(inName, entry)) << inName;
    const auto* function = boost::any_cast<std::function<Signature>>(&entry.mValue);
    ASSERT_NE(function, nullptr) << inName << " has another signature";
    (*function)(inArgs...);
}

// Slots of every kind the actions send to, each call recorded as "<name> <arguments>".
struct Recorder : DUI::Slots
{
    explicit Recorder(std::string inName, Calls& ioCalls) : mName(std::move(inName)), mCalls(ioCalls)
    {
        RegisterSlot("Int", std::function<void(int)>([this](int i) { Add(std::to_string(i)); }));
        RegisterSlot("Text", std::function<void(const std::string&)>([this](const std::string& t) { Add(t); }));
        RegisterSlot("Void", std::function<void()>([this] { Add(""); }));
    }
    ~Recorder() override { ExpireSlotConnections(); }
    void Add(const std::string& inArguments) { mCalls.push_back(mName + " " + inArguments); }

    std::string mName;
    Calls& mCalls;
};

} // namespace

// ---- SignalDispatcher: AND/OR inputs ----

// Each step gives what the two children receive. A negative input is false; an inverted slot
// makes any non-zero value, negative ones included, a false input.
TEST(WiringCallbacksSignalDispatcher, AndOrInputsSendOnlyAChangedResult)
{
    struct Step
    {
        const char* mSlot;
        int mValue;
        Calls mSent;
    };
    struct Case
    {
        const char* mMode;
        std::vector<Step> mSteps;
    };
    const Case cases[] = {
        {"And",
         {{"And_0", 1, {"A 0", "B 0"}}, // the first result is always sent
          {"And_1", 1, {"A 1", "B 1"}},
          {"And_1", 5, {}},
          {"AndNot_0", 7, {"A 0", "B 0"}},
          {"AndNot_0", 0, {"A 1", "B 1"}}}},
        {"And",
         {{"And_0", -2, {"A 0", "B 0"}}, {"And_1", 1, {}}, {"AndNot_0", -2, {}}, {"AndNot_0", 0, {"A 1", "B 1"}}}},
        {"Or",
         {{"Or_0", -3, {"A 0", "B 0"}},
          {"Or_1", 1, {"A 1", "B 1"}},
          {"OrNot_0", -3, {}},
          {"Or_1", 0, {"A 0", "B 0"}}, // the inverted -3 left input 0 false
          {"OrNot_1", 0, {"A 1", "B 1"}}}},
    };
    for (const Case& c : cases)
    {
        Calls calls;
        Recorder a("A", calls);
        Recorder b("B", calls);
        ui::SignalDispatcher dispatcher("d", c.mMode, 2, {});
        dispatcher.AddTarget(&a, "A", "Int");
        dispatcher.AddTarget(&b, "B", "Int");
        dispatcher.GenerateSlots();
        for (const Step& step : c.mSteps)
        {
            calls.clear();
            CallSlot<void(int)>(dispatcher, step.mSlot, step.mValue);
            EXPECT_EQ(calls, step.mSent) << c.mMode << " " << step.mSlot << "(" << step.mValue << ")";
        }
    }
}

// ---- DiscreteSignalConverter and DiscreteParamConverter ----

namespace {

ui::DiscreteChildInfo Row(const std::string& inText, const std::string& inColour, int32_t inValue)
{
    ui::DiscreteChildInfo row;
    row.mText = inText;
    row.mColourText = inColour;
    row.mInt1 = inValue;
    return row;
}

} // namespace

// "ChangeChildValue" exists for the string, colour and int types only, with the signature of its
// type, and edits the row silently; the next "Convert" emits the new content.
TEST(WiringCallbacksConverter, ChangeChildValueFollowsTheTypeAndEditsSilently)
{
    struct Case
    {
        int32_t mType;
        bool mHasSlot;
        DUI::SignalSlotType mSignature;
    };
    const Case cases[] = {
        {ui::kDiscreteString, true, DUI::SignalSlotKind<void(const std::string&, int)>::kValue},
        {ui::kDiscreteColor, true, DUI::SignalSlotKind<void(const std::string&, int)>::kValue},
        {ui::kDiscreteInt, true, DUI::SignalSlotKind<void(int, int)>::kValue},
        {ui::kDiscreteStringInt, false, {}},
        {ui::kDiscreteIntInt, false, {}},
    };
    for (const Case& c : cases)
    {
        ui::DiscreteSignalConverter converter("c", c.mType, {Row("a", "FF000000", 1), Row("b", "FF111111", 2)});
        DUI::SignalSlotEntry entry;
        EXPECT_EQ(converter.GetSlot("ChangeChildValue", entry), c.mHasSlot) << c.mType;
        if (c.mHasSlot)
            EXPECT_EQ(entry.mType, c.mSignature) << c.mType;
    }

    Calls calls;
    Recorder recorder("R", calls);
    ui::DiscreteSignalConverter colours("c", ui::kDiscreteColor, {Row("", "FF000000", 0), Row("", "FF111111", 0)});
    ASSERT_TRUE(DUI::SignalConnector(&colours, &recorder).Connect("ColorChanged", "Text"));
    CallSlot<void(const std::string&, int)>(colours, "ChangeChildValue", std::string("80ABCDEF"), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(colours.GetTable()[1].mText, "") << "a colour edit leaves the text alone";
    CallSlot<void(int)>(colours, "Convert", 1);
    CallSlot<void(int)>(colours, "Convert", 0);
    EXPECT_EQ(calls, (Calls{"R 80ABCDEF", "R FF000000"}));
}

// "SetParamValue" (item) puts item k of n at k / (n - 1), 0 for a single item, on the notified
// entries; an item outside the parameter's range changes nothing. "SetParamValue_<i>" exists
// for each item of the parameter at build time and does the same for its item.
TEST(WiringCallbacksConverter, SetParamValuePutsTheItemsPosition)
{
    struct Case
    {
        int32_t mItems;
        const char* mSlot; // "SetParamValue" with the item, or a numbered slot
        int mItem;
        Calls mJournal;
    };
    const Case cases[] = {
        {5, "SetParamValue", 2, {"1=0.5"}},
        {5, "SetParamValue", 4, {"1=1"}},
        {5, "SetParamValue", 5, {}},
        {5, "SetParamValue", -1, {}},
        {5, "SetParamValue_3", 0, {"1=0.75"}},
        {1, "SetParamValue", 0, {"1=0"}},
        {1, "SetParamValue", 1, {}},
        {1, "SetParamValue_0", 0, {"1=0"}},
    };
    for (const Case& c : cases)
    {
        Bank bank;
        bank.mParams[1].mItems = c.mItems;
        bank.mParams[1].mValue = 0.3f;
        ui::DiscreteParamConverter converter("c", &bank, {1}, ui::kDiscreteInt, {});
        if (std::string(c.mSlot) == "SetParamValue")
            CallSlot<void(int)>(converter, c.mSlot, c.mItem);
        else
            CallSlot<void()>(converter, c.mSlot);
        EXPECT_EQ(bank.mJournal, c.mJournal) << c.mItems << " " << c.mSlot << " " << c.mItem;
    }

    // The numbered slots follow the item count at build time.
    Bank bank;
    bank.mParams[1].mItems = 3;
    ui::DiscreteParamConverter converter("c", &bank, {1}, ui::kDiscreteInt, {});
    DUI::SignalSlotEntry entry;
    EXPECT_TRUE(converter.GetSlot("SetParamValue_2", entry));
    EXPECT_FALSE(converter.GetSlot("SetParamValue_3", entry));

    // Two parameters: each is set, the first then the second.
    Bank pair;
    pair.mParams[1].mItems = 3;
    pair.mParams[2].mItems = 3;
    ui::DiscreteParamConverter both("c", &pair, {1, 2}, ui::kDiscreteIntInt,
                                    {Row("", "", 0), Row("", "", 0), Row("", "", 0)});
    CallSlot<void(int)>(both, "SetParamValue", 1);
    CallSlot<void(int)>(both, "SetParamValue", 3);
    EXPECT_EQ(pair.mJournal, (Calls{"1=0.5", "2=0.5"}));
}

// ---- LinkedComponentParamDispatcher ----

// The family p1 to p3 (bound entries 0 to 2); the dispatcher sets its followers itself.
TEST(WiringCallbacksLinkedDispatcher, StatusesChooseTheMasterAndTheFollowers)
{
    struct Case
    {
        const char* mName;
        std::function<void(DUI::Slots&, Bank&)> mSteps;
        Calls mJournal;
    };
    const auto status = [](DUI::Slots& inDispatcher, int inIndex, int inStatus) {
        CallSlot<void(int, int)>(inDispatcher, "LinkedComponentParamDispatcherStatus", inIndex, inStatus);
    };
    const auto moved = [](DUI::Slots& inDispatcher, Bank& ioBank, int inId, float inValue) {
        ioBank.mParams[inId].mValue = inValue;
        CallSlot<void(int, float)>(inDispatcher, "lcpdParamChanged", inId, inValue);
    };
    const Case cases[] = {
        {"the same step, clamped at 1",
         [&](DUI::Slots& d, Bank& b) {
             b.mParams[1].mValue = 0.2f;
             b.mParams[2].mValue = 0.9f;
             status(d, 0, 3);
             status(d, 1, 1);
             moved(d, b, 1, 0.5f);
         },
         {"2=1"}},
        {"a master made of a linked member leaves the followers",
         [&](DUI::Slots& d, Bank& b) {
             b.mParams[1].mValue = 0.2f;
             b.mParams[2].mValue = 0.9f;
             status(d, 0, 3);
             status(d, 1, 1);
             status(d, 1, 3);
             moved(d, b, 2, 0.4f);
         },
         {}},
        {"statuses 2, 4 and -1 and entries outside the family change nothing",
         [&](DUI::Slots& d, Bank& b) {
             b.mParams[1].mValue = 0.2f;
             status(d, 0, 3);
             for (const int other : {2, 4, -1})
                 status(d, 2, other);
             status(d, 3, 1);
             status(d, -1, 1);
             moved(d, b, 1, 0.6f);
         },
         {}},
        {"no master yet, then another member than the master",
         [&](DUI::Slots& d, Bank& b) {
             status(d, 1, 1);
             moved(d, b, 1, 0.6f);
             status(d, 0, 3);
             moved(d, b, 3, 0.6f);
         },
         {}},
    };
    for (const Case& c : cases)
    {
        Bank bank;
        ui::LinkedComponentParamDispatcher dispatcher("family", &bank, {1, 2, 3}, false, false, false);
        c.mSteps(dispatcher, bank);
        EXPECT_EQ(bank.mJournal, c.mJournal) << c.mName;
    }
}

// ---- ParamCopier ----

// Units 0 to 2 with selectors p0 to p2, unit u's block p(3 + 2u) and p(4 + 2u), the position p9
// (item 0: none, item k: unit k - 1).
TEST(WiringCallbacksParamCopier, CopySlotsStartTheBufferAgain)
{
    uitest::EnsureJuceGui();
    Bank bank;
    bank.mParams[9].mItems = 4;
    for (int32_t id = 3; id <= 8; ++id)
        bank.mParams[id].mValue = static_cast<float>(id) / 10.0f;
    ui::ParamCopier copier("copier", &bank, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 2, false, false, false, false);
    int copiedSignals = 0;
    DUI::SignalSlotEntry entry;
    ASSERT_TRUE(copier.GetSignal("CopySignalVoid", entry));
    boost::any_cast<DUI::SignalVoid*>(entry.mValue)->connect([&copiedSignals] { ++copiedSignals; });

    bank.mParams[0].mValue = 1.0f;
    bank.mParams[1].mValue = 1.0f;
    CallSlot<void()>(copier, "Copy");
    EXPECT_EQ(copier.GetClipboardCount(), 4);
    EXPECT_EQ(copiedSignals, 1);

    // No selected unit: the buffer is emptied, the void signal still comes, a paste writes nothing.
    bank.mParams[0].mValue = 0.0f;
    bank.mParams[1].mValue = 0.0f;
    CallSlot<void()>(copier, "Copy");
    EXPECT_EQ(copier.GetClipboardCount(), 0);
    EXPECT_EQ(copiedSignals, 2);
    bank.mParams[9].mValue = 0.3f; // item 1: unit 0
    CallSlot<void()>(copier, "Paste");
    EXPECT_TRUE(bank.mJournal.empty());

    // "CopyAtIndex" replaces the buffer with that unit's block alone.
    bank.mParams[0].mValue = 1.0f;
    bank.mParams[1].mValue = 1.0f;
    CallSlot<void()>(copier, "Copy");
    CallSlot<void(int)>(copier, "CopyAtIndex", 2);
    EXPECT_EQ(copier.GetClipboardCount(), 2);
    EXPECT_EQ(copiedSignals, 4);
    CallSlot<void()>(copier, "Paste");
    EXPECT_EQ(bank.mJournal, (Calls{"3=0.7", "4=0.8"}));
}

// ---- ViewLinked ----

// Without the ignore-updates condition "CheckLink" changes nothing, whatever the index (the
// condition's index defaults to 0); the link keeps moving the others.
TEST(WiringCallbacksViewLinked, CheckLinkWithoutTheConditionChangesNothing)
{
    Bank bank;
    ui::ViewLinked link("link", nullptr, &bank, {1, 2, 3}, ui::ViewLinked::kNotified);
    for (const int index : {0, 1, 4})
        CallSlot<void(int, int)>(link, "CheckLink", index, 1);
    bank.Change(1, 0.4f);
    EXPECT_FLOAT_EQ(bank.mParams[2].mValue, 0.4f);
    EXPECT_FLOAT_EQ(bank.mParams[3].mValue, 0.4f);

    CallSlot<void(int)>(link, "ToggleLinkedViewActive", 0);
    bank.Change(1, 0.6f);
    EXPECT_FLOAT_EQ(bank.mParams[2].mValue, 0.4f);
    CallSlot<void(int)>(link, "ToggleLinkedViewActive", 2); // any value above 0 links
    bank.Change(1, 0.7f);
    EXPECT_FLOAT_EQ(bank.mParams[3].mValue, 0.7f);
}

// "ConvertAndSignalParam" converts the item of one parameter, combines two only for "int_int", and
// emits nothing for any other number of parameters.
TEST(WiringCallbacksConverter, ConvertAndSignalParamCombinesOneOrTwoParameters)
{
    ui::DiscreteChildInfo first;
    first.mInt1 = 10;
    first.mInt2 = 20;
    ui::DiscreteChildInfo second;
    second.mInt1 = 11;
    second.mInt2 = 21;
    struct Case
    {
        std::vector<int32_t> mIds;
        Calls mEmitted;
    };
    const Case cases[] = {
        {{1, 2}, {"R 10 21"}},
        {{1, 2, 3}, {}},
    };
    for (const Case& c : cases)
    {
        Bank bank;
        for (const int32_t id : c.mIds)
            bank.mParams[id].mItems = 2;
        bank.mParams[2].mValue = 1.0f;
        ui::DiscreteParamConverter converter("c", &bank, c.mIds, ui::kDiscreteIntInt, {first, second});
        Calls calls;
        struct PairRecorder : DUI::Slots
        {
            explicit PairRecorder(Calls& ioCalls)
            {
                RegisterSlot("Pair", std::function<void(int, int)>([&ioCalls](int a, int b) {
                                 ioCalls.push_back("R " + std::to_string(a) + " " + std::to_string(b));
                             }));
            }
            ~PairRecorder() override { ExpireSlotConnections(); }
        } recorder(calls);
        ASSERT_TRUE(DUI::SignalConnector(&converter, &recorder).Connect("IntIntChanged", "Pair"));
        CallSlot<void()>(converter, "ConvertAndSignalParam");
        EXPECT_EQ(calls, c.mEmitted) << c.mIds.size();
    }
}
