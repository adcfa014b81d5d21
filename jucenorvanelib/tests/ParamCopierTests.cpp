// Parameter block copier: units laid out by block and jump, copy and paste positions, the undo
// step of a paste, and what a paste does before any copy.
#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/WiringActions.h"
#include "Preset/UndoSystem.h"
#include "UITestSupport.h"
#include "WiringTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Checks the parameter copier against a bank whose writes land in an undo history. A Copier
// fixture builds the widget from XML, records its signals as words and calls its slots by name. A
// paste's write goes through a CopierController, which changes the bank's value, moves the
// history's clock and adds an undoable change. Two clocks are kept apart: nanoseconds in the bank
// for the history, milliseconds in the fixture for the copier's timeout. Tests set values straight
// in the bank, so these leave the journal alone. The bank is declared ahead because controller and
// bank refer to each other.
class CopierBank;

// A bank controller that answers defaults and data kinds from the bank and records each value it
// writes in the bank's undo history, as the edit controller does; each write takes 200 ms, longer
// than the history's merge window.
class CopierController : public wiringtest::BankController
{
public:
    CopierController(int32_t inParamId, CopierBank& inBank, DUI::IViewControlled* inOwner);
    float GetDefaultValue() override;
    bool IsData() override;
    void SetValue(float inValue, bool inNotify) override;

    CopierBank& mCopierBank;
};

class CopierBank : public wiringtest::Bank, public ui::IPresetManager
{
public:
    // The history reads its time through this lambda, so writes age it without any waiting. The
    // lambda holds this bank's address, so the bank must stay where it was built.
    CopierBank() : mHistory([this] { return mNowNs; }) {}

    std::unique_ptr<ui::IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                        DUI::IViewControlled* inOwner) override
    {
        auto controller = std::make_unique<CopierController>(inParamId, *this, inOwner);
        // The caller owns the controller; the bank keeps a plain pointer, good for as long as the
        // caller keeps the object.
        mControllers.push_back(controller.get());
        return controller;
    }
    // Hands out the bank itself, so whoever asks for a preset manager reaches the same history
    // that SetValue fills.
    ui::IPresetManager* GetPresetManager() override { return this; }
    IUndoSystem* GetUndoSystem() override { return &mHistory; }

    std::map<int32_t, float> mDefaults;
    std::set<int32_t> mDataParams;
    int64_t mNowNs = 1'000'000'000'000;
    // Declared after mNowNs, which the clock reads, so the time has its value before the history
    // is built. On destruction the history goes first, while the time is still in place.
    ui::UndoSystem mHistory;
};

// Defined after CopierBank because the bodies below use its members and need the complete type.
CopierController::CopierController(int32_t inParamId, CopierBank& inBank, DUI::IViewControlled* inOwner)
    : BankController(inParamId, inBank, inOwner), mCopierBank(inBank)
{
}
// A parameter without a default reads as 0, since operator[] inserts that entry.
float CopierController::GetDefaultValue() { return mCopierBank.mDefaults[GetParamId()]; }
bool CopierController::IsData() { return mCopierBank.mDataParams.count(GetParamId()) != 0; }
void CopierController::SetValue(float inValue, bool inNotify)
{
    const int32_t id = GetParamId();
    // Read before the base class writes: the undo lambda needs the value being replaced.
    const float before = mCopierBank.mParams[id].mValue;
    BankController::SetValue(inValue, inNotify);
    mCopierBank.mNowNs += 200'000'000;
    CopierBank& bank = mCopierBank;
    // The lambdas capture the bank and the id, not the controller, since a step can outlive the
    // controller that recorded it. They set the bank's value directly; going through SetValue
    // would record a new change in the middle of an undo.
    mCopierBank.mHistory.AddLambdaChange(
        [&bank, id, inValue] {
            bank.mParams[id].mValue = inValue;
            return true;
        },
        [&bank, id, before] {
            bank.mParams[id].mValue = before;
            return true;
        },
        "p" + std::to_string(id));
}

// Selectors p0 to p3, unit 0's block p10 to p13, the position p40 (five items): with a jump of 2,
// unit u holds p(10 + 6u) to p(13 + 6u).
struct Copier
{
    Copier()
    {
        uitest::EnsureJuceGui();
        mContext.mStrict = true;
        mContext.mGenerator = &mBank;
        // Turns "p23" into 23; a name that does not start with p, or has a single character, gives
        // -1.
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        // Five items sit at 0, 0.25, 0.5, 0.75 and 1, which Position relies on when it divides by
        // 4.
        mBank.mParams[40].mItems = 5;
        for (int unit = 0; unit < 4; ++unit)
            for (int j = 0; j < 4; ++j)
            {
                // The value tells its place: unit 2, index 3 starts at 0.23, so a test can see
                // where a value came from. The defaults, 0.50 to 0.53, are the same in the four
                // units and equal none of the starting values.
                mBank.mParams[Param(unit, j)].mValue = static_cast<float>(unit * 10 + j) / 100.0f;
                mBank.mDefaults[Param(unit, j)] = 0.5f + static_cast<float>(j) / 100.0f;
            }
    }
    // The stride of 6 is the block of four plus the jump of two: unit 3, index 1 is 10 + 18 + 1 =
    // 29.
    static int32_t Param(int inUnit, int inIndex) { return 10 + 6 * inUnit + inIndex; }

    // Names seven parameters in a fixed order: four selectors, the first and last of unit 0's
    // block, and the position. A second call destroys the copier held so far, so a test that needs
    // two moves the first one out beforehand.
    ui::ParamCopier& Build(const std::string& inAttributes = "", const char* inLast = "p13")
    {
        mXml = std::make_unique<uitest::XmlFragment>(
            "<param_copier title='copier' selectors_count='4' jump='2' " + inAttributes +
            "><multiple_params param='p0'/><multiple_params param='p1'/><multiple_params param='p2'/>"
            "<multiple_params param='p3'/><multiple_params param='p10'/><multiple_params param='" +
            inLast + "'/><multiple_params param='p40'/></param_copier>");
        mCopier.reset(ui::ParamCopier::Create(mXml->Node(), "copier", mContext));
        mCopier->SetClock([this] { return mNowMs; });
        for (const char* name : {"CopySignal", "PasteSignal"})
        {
            DUI::SignalSlotEntry entry;
            EXPECT_TRUE(mCopier->GetSignal(name, entry));
            const std::string word = name[0] == 'C' ? "copy " : "paste ";
            // The connected function outlives the loop, so it takes the word by value. Unit 2 is
            // recorded as "copy 2" or "paste 2", and the void signals below go into the same list,
            // which shows their order.
            boost::any_cast<DUI::SignalInt*>(entry.mValue)->connect([this, word](int inUnit) {
                mSignals.push_back(word + std::to_string(inUnit));
            });
        }
        for (const char* name : {"CopySignalVoid", "PasteSignalVoid"})
        {
            DUI::SignalSlotEntry entry;
            EXPECT_TRUE(mCopier->GetSignal(name, entry));
            const std::string word = name[0] == 'C' ? "copied" : "pasted";
            boost::any_cast<DUI::SignalVoid*>(entry.mValue)->connect([this, word] { mSignals.push_back(word); });
        }
        return *mCopier;
    }
    // ASSERT_TRUE returns from this helper alone, so after an unknown slot name is reported the
    // calling test goes on.
    void Call(const std::string& inSlot)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mCopier->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void()>>(entry.mValue)();
    }
    // For slots that take a unit number: their entry stores another function type, and any_cast
    // throws when the type does not match exactly.
    void Call(const std::string& inSlot, int inArgument)
    {
        DUI::SignalSlotEntry entry;
        ASSERT_TRUE(mCopier->GetSlot(inSlot, entry)) << inSlot;
        boost::any_cast<std::function<void(int)>>(entry.mValue)(inArgument);
    }
    // Fills the selectors from unit 0 on and leaves those beyond the given list as they are.
    void Select(std::vector<float> inSelectors)
    {
        for (size_t i = 0; i < inSelectors.size(); ++i)
            mBank.mParams[static_cast<int32_t>(i)].mValue = inSelectors[i];
    }
    // Item 2 becomes 2 / 4 = 0.5. Whether that means unit 1 or unit 2 depends on the copier's
    // not-empty attribute.
    void Position(int inItem) { mBank.mParams[40].mValue = static_cast<float>(inItem) / 4.0f; }
    float Value(int inUnit, int inIndex) { return mBank.mParams[Param(inUnit, inIndex)].mValue; }
    // The units whose first parameter was written, in order.
    std::vector<int> WrittenUnits() const
    {
        std::vector<int> units;
        for (const std::string& line : mBank.mJournal)
        {
            // A journal line starts with the parameter id, ended by = or a colon. Ids 10, 16, 22
            // and 28 open units 0 to 3; a write to the position p40 would pass the check below too
            // and show as unit 5.
            const int id = std::stoi(line.substr(0, line.find_first_of("=:")));
            if ((id - 10) % 6 == 0)
                units.push_back((id - 10) / 6);
        }
        return units;
    }

    // Declared first and so destroyed last: the context points at it, and the copier built from
    // that context goes before it.
    CopierBank mBank;
    DUI::UIBuilderContext mContext;
    std::unique_ptr<uitest::XmlFragment> mXml;
    std::unique_ptr<ui::ParamCopier> mCopier;
    std::vector<std::string> mSignals;
    int64_t mNowMs = 5000;
};

} // namespace

TEST(ParamCopier, UnitsFollowTheBlockAndTheJumpAndBadListsAreRefused)
{
    Copier fixture;
    ui::ParamCopier& copier = fixture.Build();
    EXPECT_EQ(copier.GetBlockLength(), 4);
    std::vector<int32_t> ids;
    for (const auto& entry : copier.GetEntries())
        ids.push_back(entry.mParamId);
    // Seven names grow to 21 entries: four selectors, four units of four at a stride of 6, then
    // the position.
    const std::vector<int32_t> expected = {0,  1,  2,  3,  10, 11, 12, 13, 16, 17, 18, 19,
                                           22, 23, 24, 25, 28, 29, 30, 31, 40};
    EXPECT_EQ(ids, expected);

    struct Case
    {
        const char* mXml;
        const char* mError;
    };
    // Four selectors, two block ends and a position take seven names, so six are refused. The
    // block length is last minus first plus one: p13 to p12 gives 0, p13 to p10 gives -2.
    const Case cases[] = {
        {"<param_copier title='copier' selectors_count='4'><multiple_params param='p0'/><multiple_params param='p1'/>"
         "<multiple_params param='p2'/><multiple_params param='p3'/><multiple_params param='p10'/>"
         "<multiple_params param='p13'/></param_copier>",
         "[ParamCopier] invalid number of parameters :6"},
        // The block's last parameter before its first: nothing to copy, nothing to divide by.
        {"<param_copier title='copier' selectors_count='1'><multiple_params param='p0'/>"
         "<multiple_params param='p13'/><multiple_params param='p12'/><multiple_params param='p40'/></param_copier>",
         "[ParamCopier] copier : invalid block length 0"},
        {"<param_copier title='copier' selectors_count='1'><multiple_params param='p0'/>"
         "<multiple_params param='p13'/><multiple_params param='p10'/><multiple_params param='p40'/></param_copier>",
         "[ParamCopier] copier : invalid block length -2"},
    };
    for (const Case& c : cases)
    {
        Copier other;
        uitest::XmlFragment xml(c.mXml);
        // Create hands over a raw pointer, so the delete frees the copier should a bad list be
        // accepted.
        EXPECT_EQ(wiringtest::BuildError([&] { delete ui::ParamCopier::Create(xml.Node(), "copier", other.mContext); }),
                  c.mError)
            << c.mXml;
    }
}

TEST(ParamCopier, CopyTakesTheSelectedUnitsAndPasteWritesFromThePosition)
{
    struct Case
    {
        const char* mAttributes;
        std::vector<float> mSelectorsAtPaste;
        std::vector<int> mWritten;
        std::vector<std::string> mPasteSignals;
    };
    const Case cases[] = {
        // Item 2, item 0 standing for no unit: the first copied unit goes to unit 1.
        {"", {1, 0, 1, 0}, {1, 2}, {"paste 1", "paste 2", "pasted"}},
        // Item 0 is unit 0: from unit 2 on, and unit 4 does not exist.
        {"not-empty='1'", {1, 0, 1, 0}, {2, 3}, {"paste 2", "paste 3", "pasted"}},
        // Into every selected unit, from the first copied unit.
        {"paste-in-selected='1'", {0, 1, 1, 0}, {1, 2}, {"paste 1", "paste 2", "pasted"}},
    };
    for (const Case& c : cases)
    {
        Copier fixture;
        fixture.Build(c.mAttributes);
        fixture.Select({1.0f, 0.0f, 1.0f, 0.5f}); // a selector at 0.5 is not selected for a copy
        fixture.Call("Copy");
        EXPECT_EQ(fixture.mSignals, (std::vector<std::string>{"copy 0", "copy 2", "copied"})) << c.mAttributes;
        // Two units of four parameters each.
        EXPECT_EQ(fixture.mCopier->GetClipboardCount(), 8);

        fixture.mSignals.clear();
        // The selectors are set anew between copy and paste: they choose the source units first
        // and, with paste-in-selected, the target units afterwards.
        fixture.Select(c.mSelectorsAtPaste);
        fixture.Position(2);
        fixture.Call("Paste");
        EXPECT_EQ(fixture.WrittenUnits(), c.mWritten) << c.mAttributes;
        EXPECT_EQ(fixture.mSignals, c.mPasteSignals) << c.mAttributes;
        // The first unit written receives unit 0, the first one copied, whose values are 0.00 to
        // 0.03.
        const int first = c.mWritten.front();
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(fixture.Value(first, j), static_cast<float>(j) / 100.0f) << c.mAttributes;
    }

    // Defaults instead of values: unit 0's defaults go to unit 1.
    Copier defaults;
    // Unit 0 holds 0.00 to 0.03, so finding 0.50 to 0.53 in unit 1 shows that the defaults
    // travelled and not the values.
    defaults.Build("reset='1'");
    defaults.Call("CopyAtIndex", 0);
    defaults.Call("PasteAtIndex", 1);
    EXPECT_EQ(defaults.mSignals, (std::vector<std::string>{"copy 0", "copied", "paste 1", "pasted"}));
    for (int j = 0; j < 4; ++j)
        EXPECT_FLOAT_EQ(defaults.Value(1, j), 0.5f + static_cast<float>(j) / 100.0f);
}

TEST(ParamCopier, NothingIsWrittenBeforeACopyAndNoUnitOutsideTheBlocksIsCopied)
{
    for (const char* attributes : {"", "paste-in-selected='1'", "not-empty='1'"})
    {
        Copier fixture;
        fixture.Build(attributes);
        // The selectors are on and the position points at an existing unit, so the empty clipboard
        // is what must hold the pastes back.
        fixture.Select({1, 1, 1, 1});
        fixture.Position(1);
        for (const char* slot : {"Paste", "PasteFirst", "PasteLast"})
            fixture.Call(slot);
        fixture.Call("PasteAtIndex", 0);
        EXPECT_TRUE(fixture.mBank.mJournal.empty()) << attributes;
        EXPECT_TRUE(fixture.mSignals.empty()) << attributes;
    }

    Copier fixture;
    ui::ParamCopier& copier = fixture.Build();
    // Units run from 0 to 3, so -1 and 4 lie just outside either end.
    for (int unit : {-1, 4, 1000})
        EXPECT_FALSE(copier.CopyAtIndex(unit, true)) << unit;
    EXPECT_TRUE(fixture.mSignals.empty());
    EXPECT_EQ(copier.GetClipboardCount(), 0);

    // A value parameter in data mode stops the copy of its unit, and a data block above 1,280
    // bytes too, with nothing signalled.
    Copier data;
    for (int unit = 0; unit < 4; ++unit)
        for (int j = 0; j < 4; ++j)
        {
            // The sizes 3 to 6 tell a unit's parameters apart, and the fill byte, unit + 1, tells
            // the units apart.
            data.mBank.mDataParams.insert(Copier::Param(unit, j));
            data.mBank.mParams[Copier::Param(unit, j)].mBytes.assign(static_cast<size_t>(3 + j), uint8_t(unit + 1));
        }
    // Unit 2 now has a value parameter, id 23, among its data, and unit 3 gets a block of 2000
    // bytes. Units 0 and 1 can still be copied.
    data.mBank.mDataParams.erase(Copier::Param(2, 1));
    data.mBank.mParams[Copier::Param(3, 2)].mBytes.assign(2000, 7);
    ui::ParamCopier& blocks = data.Build("is_data='1'");
    EXPECT_FALSE(blocks.CopyAtIndex(2, true));
    EXPECT_FALSE(blocks.CopyAtIndex(3, true));
    EXPECT_TRUE(data.mSignals.empty());
    data.Call("CopyAtIndex", 1);
    data.Call("PasteAtIndex", 0);
    EXPECT_EQ(data.mBank.mJournal, (std::vector<std::string>{"10:data 3", "11:data 4", "12:data 5", "13:data 6"}));
    // Bytes of 2 come from unit 1; unit 0 started with bytes of 1.
    EXPECT_EQ(data.mBank.mParams[10].mBytes, std::vector<uint8_t>(3, 2));
}

TEST(ParamCopier, AGroupOfPastesIsOneUndoStepAndAStepLeftOpenIsClosed)
{
    // "PasteFirst" on one copier, "PasteLast" on another: one step, named with the position.
    Copier fixture;
    fixture.Build("transaction_name='Paste @ here'");
    ui::ParamCopier& first = *fixture.mCopier;
    // Moving the pointer leaves the object in place, so the reference first stays valid while the
    // next Build fills mCopier again.
    std::unique_ptr<ui::ParamCopier> kept = std::move(fixture.mCopier);
    fixture.Build("not-empty='1'");
    ui::ParamCopier& last = *fixture.mCopier;
    first.CopyAtIndex(0, false);
    last.CopyAtIndex(3, false);
    // Item 2 means unit 1 to the first copier and, because of not-empty, unit 2 to the second.
    fixture.Position(2);
    first.PasteFirst();
    last.PasteLast();
    ui::UndoSystem& history = fixture.mBank.mHistory;
    EXPECT_EQ(fixture.WrittenUnits(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(history.IsInTransaction());
    // Eight writes, 200 ms apart, are too far from each other to merge by time; the open
    // transaction is what makes them one step.
    ASSERT_EQ(history.GetNbTransactions(), 1);
    // The @ gives way to the position's item, 2, not to the unit written, 1.
    EXPECT_EQ(history.GetTransactionName(1), "Paste 2 here");
    history.Undo();
    EXPECT_FLOAT_EQ(fixture.Value(1, 0), 0.10f);
    EXPECT_FLOAT_EQ(fixture.Value(2, 3), 0.23f);

    // No "PasteLast": the next edit that no copier makes starts a step of its own.
    Copier unrelated;
    ui::ParamCopier& alone = unrelated.Build();
    alone.CopyAtIndex(0, false);
    unrelated.Position(2);
    alone.PasteFirst();
    ASSERT_TRUE(unrelated.mBank.mHistory.IsInTransaction());
    // Created with neither component nor owner, so its write belongs to no copier.
    auto outsider = unrelated.mBank.CreateParameterController(3, nullptr, nullptr);
    outsider->SetValue(1.0f, false);
    ui::UndoSystem& steps = unrelated.mBank.mHistory;
    EXPECT_FALSE(steps.IsInTransaction());
    ASSERT_EQ(steps.GetNbTransactions(), 2);
    // Step 1 is the older one, the paste, which takes the copier's title when no transaction_name
    // is given. The undo then reverts step 2, the write to parameter 3.
    EXPECT_EQ(steps.GetTransactionName(1), "copier");
    steps.Undo();
    EXPECT_FLOAT_EQ(unrelated.mBank.mParams[3].mValue, 0.0f);
    EXPECT_FLOAT_EQ(unrelated.Value(1, 1), 0.01f); // the paste stays

    // Nor any edit: the step closes once it is older than the timeout.
    Copier timed;
    ui::ParamCopier& waiting = timed.Build();
    waiting.CopyAtIndex(0, false);
    timed.Position(1);
    waiting.PasteFirst();
    // One millisecond short of the timeout the step stays open; at exactly the timeout it closes.
    // The paste's own writes moved the bank's clock, not this one.
    timed.mNowMs += ui::ParamCopier::kPasteTransactionTimeoutMs - 1;
    waiting.CloseStaleTransaction();
    EXPECT_TRUE(timed.mBank.mHistory.IsInTransaction());
    timed.mNowMs += 1;
    waiting.CloseStaleTransaction();
    EXPECT_FALSE(timed.mBank.mHistory.IsInTransaction());
    EXPECT_FALSE(waiting.HasOpenTransaction());
}
