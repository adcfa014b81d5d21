// The A/B switch: which parameters it compares, swaps and copies of the two states, the undo steps
// of a switch and of a copy, and changes heard while a switch writes.
#include "LocalPresetTestSupport.h"

#include "CException.h"
#include "GUIActions/presets/ABComparison.h"
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace ui = Norvane::JuceNorvaneLib;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using Norvane::JuceNorvaneLib::UndoSystem;

namespace {

constexpr int32_t kInternal0 = static_cast<int32_t>(0x80000000u);

// Host parameters 0..3 (2 a data block), internal parameter 0; undo history on.
struct Rig
{
    Rig()
    {
        mBank.mWithUndo = true;
        mBank.mData = {2};
        mBank.mParams[0].mValue = 0.1f;
        mBank.mParams[1].mValue = 0.2f;
        mBank.mParams[2].mBytes = {1, 2, 3};
        mBank.mParams[3].mValue = 0.3f;
        mBank.mParams[kInternal0].mValue = 0.4f;
        mAction = std::make_unique<ui::ABComparison>(
            "ab", &mBank, ui::ABComparison::AdmittedParams(&mBank, 3, kInternal0));
        mAction->InitAfterAllGUILoaded(nullptr);
        mBank.mJournal.clear();
    }
    UndoSystem& History() { return mBank.mUndo.mHistory; }
    // A change made by the user elsewhere, recorded as the edit controller records it.
    void Edit(int32_t inId, float inValue)
    {
        const float before = mBank.mParams[inId].mValue;
        presettest::Bank* bank = &mBank;
        History().AddLambdaChange([bank, inId, inValue] { return bank->Change(inId, inValue), true; },
                                  [bank, inId, before] { return bank->Change(inId, before), true; }, "edit");
        mBank.Change(inId, inValue);
    }
    float Value(int32_t inId) { return mBank.mParams[inId].mValue; }

    presettest::Bank mBank;
    std::unique_ptr<ui::ABComparison> mAction;
};

} // namespace

TEST(ABComparison, OnlyPresetParametersThatExistAreCompared)
{
    presettest::Bank bank;
    bank.mNotStored = {1};
    bank.mIgnoredOnLoad = {2};
    bank.mMissing = {3, kInternal0 + 1};
    EXPECT_EQ(ui::ABComparison::AdmittedParams(&bank, 4, kInternal0 + 2),
              (std::vector<int32_t>{0, 4, kInternal0, kInternal0 + 2}));
    // A last internal id without the internal bit compares no internal parameter.
    EXPECT_EQ(ui::ABComparison::AdmittedParams(&bank, 0, 5), std::vector<int32_t>{0});
}

TEST(ABComparison, SwitchingSwapsTheStatesInTurn)
{
    Rig rig;
    // Right after the load both states are the live one: no value is written.
    rig.mAction->SwitchStates();
    for (const std::string& write : rig.mBank.mJournal)
        EXPECT_EQ(write.find('='), std::string::npos) << write;
    EXPECT_FLOAT_EQ(rig.Value(1), 0.2f);

    rig.Edit(1, 0.8f);
    rig.mBank.ChangeData(2, {7, 7, 7});
    rig.mAction->SwitchStates();
    EXPECT_FLOAT_EQ(rig.Value(1), 0.2f);
    EXPECT_EQ(rig.mBank.mParams[2].mBytes, (std::vector<uint8_t>{1, 2, 3}));
    rig.mAction->SwitchStates();
    EXPECT_FLOAT_EQ(rig.Value(1), 0.8f);
    EXPECT_EQ(rig.mBank.mParams[2].mBytes, (std::vector<uint8_t>{7, 7, 7}));
    EXPECT_FLOAT_EQ(rig.Value(0), 0.1f);
    EXPECT_FLOAT_EQ(rig.Value(kInternal0), 0.4f);

    // A copy of A into B, then a switch: nothing changes.
    layouttest::CallSlot<void()>(*rig.mAction, "DuplicateState");
    rig.mBank.mJournal.clear();
    layouttest::CallSlot<void()>(*rig.mAction, "SwitchStates");
    for (const std::string& write : rig.mBank.mJournal)
        EXPECT_EQ(write.find('='), std::string::npos) << write;
    EXPECT_FLOAT_EQ(rig.Value(1), 0.8f);
}

TEST(ABComparison, ASwitchIsOneUndoStepAndRecordsNothingElse)
{
    Rig rig;
    rig.Edit(1, 0.8f);
    const int32_t before = rig.History().GetNbTransactions();
    rig.mAction->SwitchStates();
    EXPECT_EQ(rig.History().GetNbTransactions(), before + 1);
    EXPECT_EQ(rig.History().GetTransactionName(before + 1), "Switch A / B");
    EXPECT_TRUE(rig.History().IsEnabled());
    EXPECT_FLOAT_EQ(rig.Value(1), 0.2f);

    rig.History().Undo();
    EXPECT_FLOAT_EQ(rig.Value(1), 0.8f); // undoing the switch switches back
    rig.History().Redo();
    EXPECT_FLOAT_EQ(rig.Value(1), 0.2f);
}

TEST(ABComparison, UndoOfACopyRestoresStateB)
{
    Rig rig;
    rig.Edit(3, 0.9f); // A: 0.9, B: 0.3
    rig.mAction->DuplicateState();
    EXPECT_EQ(rig.History().GetTransactionName(rig.History().GetNbTransactions()), "Duplicate A / B");
    rig.mBank.mJournal.clear();
    rig.History().Undo(); // B is 0.3 again; no parameter is touched
    EXPECT_TRUE(rig.mBank.mJournal.empty());
    rig.mAction->SwitchStates();
    EXPECT_FLOAT_EQ(rig.Value(3), 0.3f);
}

TEST(ABComparison, ChangesHeardDuringASwitchAreNotTakenAsStateA)
{
    Rig rig;
    layouttest::SignalLog log;
    log.Listen(*rig.mAction, "StartSwitchingStates", true);
    rig.Edit(1, 0.8f);
    // The engine answers the switch's write of parameter 1 by moving parameter 3.
    rig.mBank.mOnWrite = [&rig](int32_t inId) {
        if (inId == 1)
            rig.mBank.Change(3, 0.99f);
    };
    rig.mAction->SwitchStates();
    rig.mBank.mOnWrite = nullptr;
    EXPECT_EQ(log.mEvents, (std::vector<std::string>{"StartSwitchingStates 1", "StartSwitchingStates 0"}));
    // Had 0.99 been taken into A, this switch would write it back into B's place.
    rig.mBank.mJournal.clear();
    rig.mAction->SwitchStates();
    for (const std::string& write : rig.mBank.mJournal)
        EXPECT_NE(write.rfind("3=", 0), 0u) << write;
}
