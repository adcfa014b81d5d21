// The discrete converters: an item index turned into the text, colour or numbers of a table row,
// from a signal or from discrete parameters.
#include "DeclarativeUI/SignalConnector.h"
#include "GUIActions/wiring/DiscreteParamConverter.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using wiringtest::Bank;
using wiringtest::ErrorOf;

namespace {

// Records what reaches its slots, one line per call ("7", "Red 2", "1 4").
struct Recorder : DUI::Slots
{
    // Each lambda is wrapped in a std::function with a spelled-out signature, so the signature a
    // signal has to match is fixed here and not left to the lambda's own type.
    Recorder()
    {
        RegisterSlot("Text", std::function<void(const std::string&)>([this](const std::string& t) { mCalls.push_back(t); }));
        RegisterSlot("Int", std::function<void(int)>([this](int i) { mCalls.push_back(std::to_string(i)); }));
        RegisterSlot("TextInt", std::function<void(const std::string&, int)>(
                                    [this](const std::string& t, int i) { mCalls.push_back(t + " " + std::to_string(i)); }));
        RegisterSlot("IntInt", std::function<void(int, int)>([this](int a, int b) {
                         mCalls.push_back(std::to_string(a) + " " + std::to_string(b));
                     }));
    }
    // The slot lambdas capture this and write to mCalls, so the connections are expired here,
    // while mCalls still exists; in the base destructor it would already be gone.
    ~Recorder() override { ExpireSlotConnections(); }
    std::vector<std::string> mCalls;
};

// Picks the recorder slot whose arguments fit the signal of a converter type. The type is used
// directly as an index, so it must lie in 0 to 4; types 0 and 1 both arrive as text, 2 as one int,
// 3 as text and int, 4 as two ints.
const char* SlotFor(int32_t inType)
{
    static const char* const kSlots[] = {"Text", "Text", "Int", "TextInt", "IntInt"};
    return kSlots[inType];
}

// One converter wired to one recorder. Member order matters: mBank exists before the context made
// from it, and mConverter comes last, so it is destroyed while the recorder, context and bank are
// still there.
struct Converters
{
    Converters() : mContext(wiringtest::MakeContext(mBank)) {}

    // Reads the type and the rows first, then moves the rows into a new converter. A malformed
    // node surfaces as an exception to the caller, which the refusal test relies on. The returned
    // reference belongs to mConverter, so a further call of Signal or Param leaves it dangling.
    ui::DiscreteSignalConverter& Signal(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        int32_t type = 0;
        std::vector<ui::DiscreteChildInfo> table;
        ui::DiscreteSignalConverter::GetTypeAndChildrenInfo(xml.Node(), "c", mContext, type, table);
        mConverter = std::make_unique<ui::DiscreteSignalConverter>("c", type, std::move(table));
        Listen();
        return *mConverter;
    }
    // Create hands back a raw pointer that mConverter takes over as its base type, while the
    // caller gets the derived type. The item counts of the bank's parameters must be set before
    // this call, because Create checks them against the rows.
    ui::DiscreteParamConverter& Param(const std::string& inXml)
    {
        uitest::XmlFragment xml(inXml);
        auto* converter = ui::DiscreteParamConverter::Create(xml.Node(), "c", mContext);
        mConverter.reset(converter);
        Listen();
        return *converter;
    }
    // A function of its own because ASSERT_TRUE needs a void return type. A failed assertion
    // leaves only Listen; Signal and Param still return their converter.
    void Listen()
    {
        const int32_t type = mConverter->GetType();
        ASSERT_TRUE(DUI::SignalConnector(mConverter.get(), &mRecorder)
                        .Connect(ui::DiscreteSignalConverter::GetSignalName(type), SlotFor(type)));
    }
    // The any_cast needs the exact std::function type, otherwise it throws. Arguments taken by
    // reference must therefore be named by the caller: deduction would turn const std::string&
    // into std::string, which is another signature.
    template <typename... Args>
    void Call(const std::string& inSlot, Args... inArgs)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mConverter->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(Args...)>>(entry.mValue)(inArgs...);
    }

    Bank mBank;
    DUI::UIBuilderContext mContext;
    Recorder mRecorder;
    std::unique_ptr<ui::DiscreteSignalConverter> mConverter;
};

} // namespace

TEST(DiscreteConverter, EachTypeEmitsItsRowOnItsSignal)
{
    struct Case
    {
        const char* mXml;
        // Converted one after the other. There may be more indexes than expected lines, as a
        // silent row or an index outside the table adds no line.
        std::vector<int> mIndexes;
        std::vector<std::string> mExpected;
    };
    // With no rows, a string converter writes the index itself, even -3. With rows, index 1 is
    // ignored and 3 and -1 lie outside the table, so five calls leave two lines. A six-digit
    // colour becomes opaque, 112233 giving FF112233, while eight digits keep their own alpha.
    const Case cases[] = {
        {"<c type=\"string\"/>", {7, -3}, {"7", "-3"}},
        {"<c type=\"string\"><child string=\"Grand\"/><child ignore=\"1\"/><child string=\"Upright\"/></c>",
         {0, 1, 2, 3, -1},
         {"Grand", "Upright"}},
        {"<c type=\"color\"><child color=\"112233\"/><child color=\"80aabbcc\"/></c>", {0, 1}, {"FF112233", "80AABBCC"}},
        {"<c type=\"int\"><child int=\"5\"/><child int=\"-2\"/></c>", {1, 0, 2}, {"-2", "5"}},
        {"<c type=\"string_int\"><child string=\"A\" int=\"3\"/></c>", {0}, {"A 3"}},
        {"<c type=\"int_int\"><child int1=\"1\" int2=\"4\"/></c>", {0}, {"1 4"}},
    };
    for (const Case& c : cases)
    {
        // A new fixture for each case, so that the recorded lines start empty.
        Converters converters;
        ui::DiscreteSignalConverter& converter = converters.Signal(c.mXml);
        for (const int index : c.mIndexes)
            converter.Convert(index);
        EXPECT_EQ(converters.mRecorder.mCalls, c.mExpected) << c.mXml;
    }

    // A colour row may take its colour from its predefined style; its own colour comes first.
    Converters styled;
    uitest::XmlFragment style("<style color=\"80aabbcc\"/>");
    // The style has to be in the context before Signal runs, since the rows are read there and not
    // at Convert.
    styled.mContext.mPredefinedStyles["gold"] = style.Node();
    ui::DiscreteSignalConverter& fromStyle = styled.Signal(
        "<c type=\"color\"><child predefined-style=\"gold\"/><child predefined-style=\"gold\" color=\"112233\"/></c>");
    fromStyle.Convert(0);
    fromStyle.Convert(1);
    EXPECT_EQ(styled.mRecorder.mCalls, (std::vector<std::string>{"80AABBCC", "FF112233"}));

    // "ConvertVoid" walks the rows and skips the silent ones.
    Converters all;
    all.Signal("<c type=\"int\"><child int=\"5\"/><child ignore=\"1\"/><child int=\"6\"/></c>");
    // No arguments are passed, so the slot is fetched as a void() function.
    all.Call("ConvertVoid");
    EXPECT_EQ(all.mRecorder.mCalls, (std::vector<std::string>{"5", "6"}));
}

TEST(DiscreteConverter, ChangeChildValueEditsAnExistingRowOnly)
{
    Converters converters;
    ui::DiscreteSignalConverter& converter =
        converters.Signal("<c type=\"string\"><child string=\"A\"/><child string=\"B\"/></c>");
    // The slot takes the new value first and the row index second. Index 1 is the last row; index
    // 2 equals the table size and must not append, and -1 must not touch a row either.
    converters.Call<const std::string&, int>("ChangeChildValue", std::string("Z"), 1);
    converters.Call<const std::string&, int>("ChangeChildValue", std::string("X"), 2);
    converters.Call<const std::string&, int>("ChangeChildValue", std::string("Y"), -1);
    ASSERT_EQ(converter.GetTable().size(), 2u);
    EXPECT_EQ(converter.GetTable()[0].mText, "A");
    EXPECT_EQ(converter.GetTable()[1].mText, "Z");
    EXPECT_TRUE(converters.mRecorder.mCalls.empty()) << "changing a row emits nothing";

    Converters ints;
    ui::DiscreteSignalConverter& numbers = ints.Signal("<c type=\"int\"><child int=\"1\"/></c>");
    // The same slot name carries another signature here: an int table takes (int, int), again
    // value then index. So 9 lands in row 0, and 8 aims at a row 1 that does not exist.
    ints.Call<int, int>("ChangeChildValue", 9, 0);
    ints.Call<int, int>("ChangeChildValue", 8, 1);
    EXPECT_EQ(numbers.GetTable()[0].mInt1, 9);
}

TEST(DiscreteConverter, AParameterConverterNamesTheItemAndSetsItems)
{
    Converters converters;
    converters.mBank.mParams[1].mItems = 4;
    // With no child rows, an int converter emits the item index itself, so 0.6 on a four-item
    // parameter is reported as item 2.
    ui::DiscreteParamConverter& converter = converters.Param("<c param=\"p1\" type=\"int\"/>");
    converters.mBank.Change(1, 0.6f);
    EXPECT_EQ(converters.mRecorder.mCalls, std::vector<std::string>{"2"});

    // Item 3 of four is the top of the range and writes 1. Indexes 4 and -1 are out of range and
    // write nothing, so the last journal line is still the "1=0" left by index 0; the order of the
    // entries matters.
    const std::pair<int, const char*> sets[] = {{3, "1"}, {0, "0"}, {4, "0"}, {-1, "0"}};
    for (const auto& [index, expected] : sets)
    {
        converter.SetParamFromIndex(index);
        EXPECT_EQ(converters.mBank.mJournal.empty() ? std::string("none") : converters.mBank.mJournal.back(),
                  std::string("1=") + expected)
            << index;
    }
    // The loop cannot tell a skipped write from a second write of 0, so index 4 is tried again on
    // an empty journal.
    converters.mBank.mJournal.clear();
    converter.SetParamFromIndex(4);
    EXPECT_TRUE(converters.mBank.mJournal.empty());

    // Off: a change emits nothing, the slot still converts.
    converters.mRecorder.mCalls.clear();
    converter.SetSignalOnParamChanged(false);
    converters.mBank.Change(1, 1.0f);
    EXPECT_TRUE(converters.mRecorder.mCalls.empty());
    // The value did move to 1.0 while the signal was off, so the explicit call reports the last of
    // the four items.
    converters.Call("ConvertAndSignalParam");
    EXPECT_EQ(converters.mRecorder.mCalls, std::vector<std::string>{"3"});
}

TEST(DiscreteConverter, TwoParametersCombineIntoAPairOnly)
{
    Converters pair;
    pair.mBank.mParams[1].mItems = 2;
    pair.mBank.mParams[2].mItems = 2;
    pair.Param("<c param=\"p1\" param2=\"p2\" type=\"int_int\"><child int1=\"10\" int2=\"20\"/>"
               "<child int1=\"11\" int2=\"21\"/></c>");
    // Set directly and not through Change, so that only the change of parameter 1 emits. Parameter
    // 1 at item 0 gives int1 of row 0, which is 10; parameter 2 at item 1 gives int2 of row 1,
    // which is 21.
    pair.mBank.mParams[2].mValue = 1.0f;
    pair.mBank.Change(1, 0.0f);
    EXPECT_EQ(pair.mRecorder.mCalls, std::vector<std::string>{"10 21"});

    Converters texts;
    texts.mBank.mParams[1].mItems = 2;
    texts.mBank.mParams[2].mItems = 2;
    texts.Param("<c param=\"p1\" param2=\"p2\" type=\"string\"><child string=\"a\"/><child string=\"b\"/></c>");
    // Row 1 exists and would give "b" for a single parameter, but text has no pair form, so
    // nothing is emitted.
    texts.mBank.Change(1, 1.0f);
    EXPECT_TRUE(texts.mRecorder.mCalls.empty());
}

TEST(DiscreteConverter, MalformedTablesAreRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<c/>", "Attribute (type) required not defined"},
        {"<c type=\"float\"/>", "[discrete_signal_converter] Unknown type float"},
        {"<c type=\"int\"><row int=\"1\"/></c>", "[discrete_signal_converter] Unknown node row"},
        {"<c type=\"int\"><child ignore=\"1\" int=\"1\"/></c>", "[discrete_signal_converter] ignored child can't have a value.c"},
        {"<c type=\"int_int\"><child int1=\"1\"/></c>", "Attribute (int2) required not defined"},
        {"<c type=\"int\"><child int=\"x\"/></c>", "stoi"},
    };
    for (const auto& [xml, error] : cases)
    {
        Converters converters;
        const std::string message = ErrorOf([&] { converters.Signal(xml); });
        // Position 0 means the message must begin with the expected text; whatever follows is
        // free, such as words a standard library adds after "stoi".
        EXPECT_EQ(message.find(error), 0u) << xml << " -> " << message;
    }

    // The bank's parameter keeps its default item count here, and that does not count as discrete.
    Converters continuous;
    EXPECT_NE(ErrorOf([&] { continuous.Param("<c param=\"p1\" type=\"int\"/>"); }).find("should be discrete"),
              std::string::npos);
    Converters mismatch;
    // Three items against a single row: the table must have one row for each item.
    mismatch.mBank.mParams[1].mItems = 3;
    EXPECT_NE(ErrorOf([&] { mismatch.Param("<c param=\"p1\" type=\"int\"><child int=\"1\"/></c>"); })
                  .find("have 3 discrete values but this not match to the component nb values (1)"),
              std::string::npos);
}
