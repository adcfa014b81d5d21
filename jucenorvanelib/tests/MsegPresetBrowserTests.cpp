// The MSEG preset strip: scrolling the window of presets over the slots, one undo step per load
// (whose undo and redo tell "PresetLoaded" again), none inside an open transaction, and the
// build checks.
#include "MsegTestSupport.h"

#include "CException.h"
#include "widgets/msegs/MsegPresetBrowser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;
using namespace msegtest;

namespace {

// Stands in for the preset store. It keeps every request, including those it refuses, and fails
// for a negative target, which is what the strip passes when no envelope is chosen.
struct FakeSource : IMsegPresetSource
{
    size_t GetNbPresets() const override { return mCount; }
    bool LoadPreset(int inIndex, int64_t inTarget) override
    {
        mLoads.push_back({inIndex, inTarget});
        return inTarget >= 0;
    }
    std::string GetLastErrorMessage() const override { return "Could not load/save parameters."; }
    size_t mCount = 5;
    std::vector<std::pair<int, int64_t>> mLoads;
};

// Builds a complete strip in the order it needs: children first, then UpdateAfterChildrenLoading,
// the manager, the model's value and finally InitWithPopup, which checks the manager and the
// preset count.
struct StripRig
{
    StripRig(int inSlots, int inPresets)
    {
        uitest::EnsureJuceGui();
        mGenerator.mUndo = true;
        mGenerator.mParameters[1].mItems = {"none", "env 1", "env 2"};
        // The target is the item index minus one, since item 0 is "none": 0.5 over three items is
        // index 1, so envelope 0.
        mGenerator.mParameters[1].mValue = 0.5f; // index 1: envelope 0
        mStrip = std::make_unique<MsegPresetBrowser>("strip", &mGenerator, 1);
        mStrip->setSize(300, 40);
        const auto add = [&](const std::string& inSuffix, juce::Rectangle<int> inBounds) {
            auto* child = new DUI::SmartComponent("strip" + inSuffix);
            child->setBounds(inBounds);
            mStrip->RegisterChild(child);
            return child;
        };
        add("_ScrollLeft", {0, 0, 20, 40});
        add("_ScrollRight", {280, 0, 20, 40});
        for (int n = 1; n <= inSlots; ++n)
            add("_Slot" + std::to_string(n), {20 + (n - 1) * 60, 0, 60, 40});
        // All presets start with the same small bounds; the strip itself lays the shown ones over
        // the slots.
        for (int n = 1; n <= inPresets; ++n)
            add("_Preset" + std::to_string(n), {0, 0, 10, 10});
        mStrip->UpdateAfterChildrenLoading();
        mSource.mCount = static_cast<size_t>(inPresets);
        mStrip->SetManager(&mSource);
        mStrip->UpdateViewFromModel(1);
        mStrip->InitWithPopup(nullptr);
        mRecorder.Listen(*mStrip, {"PresetLoaded"});
    }
    void Click(DUI::SmartComponent* inComponent)
    {
        // The handler is called directly, so a click arrives even when the button is disabled. The
        // strip must therefore keep its offset in range by itself.
        mStrip->onSmartComponentClicked(inComponent, uitest::EventAt(*inComponent, 1.0f, 1.0f, juce::ModifierKeys::leftButtonModifier));
    }
    // Collects the indices of the visible preset buttons, which is the window that the strip
    // currently shows.
    std::vector<int> Shown()
    {
        std::vector<int> shown;
        for (size_t i = 0; i < mStrip->GetPresetButtons().size(); ++i)
            if (mStrip->GetPresetButtons()[i]->isVisible())
                shown.push_back(static_cast<int>(i));
        return shown;
    }

    // The generator and the source are declared before the strip, which holds pointers to both, so
    // they are destroyed after it.
    UndoGenerator mGenerator;
    FakeSource mSource;
    std::unique_ptr<MsegPresetBrowser> mStrip;
    uitest::SignalRecorder mRecorder{{"PresetLoaded"}, {}};
};

} // namespace

TEST(MsegPresetBrowser, ScrollButtonsMoveTheWindowOfPresetsOneSlotAtATime)
{
    StripRig rig(3, 5);
    EXPECT_EQ(rig.Shown(), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(rig.mStrip->GetScrollLeft()->isEnabled());
    EXPECT_TRUE(rig.mStrip->GetScrollRight()->isEnabled());
    // Preset 1 takes over the bounds of the second slot: 20 + 60 = 80.
    EXPECT_EQ(rig.mStrip->GetPresetButtons()[1]->getBounds(), juce::Rectangle<int>(80, 0, 60, 40));
    rig.Click(rig.mStrip->GetScrollLeft());
    EXPECT_EQ(rig.mStrip->GetScrollOffset(), 0);
    rig.Click(rig.mStrip->GetScrollRight());
    rig.Click(rig.mStrip->GetScrollRight());
    // Five presets over three slots allow offsets 0 to 2, so two clicks reach the end and a third
    // changes nothing.
    EXPECT_EQ(rig.Shown(), (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(rig.mStrip->GetScrollRight()->isEnabled());
    rig.Click(rig.mStrip->GetScrollRight());
    EXPECT_EQ(rig.mStrip->GetScrollOffset(), 2);

    // With as many presets as slots the only offset is 0, and both buttons are disabled.
    StripRig full(3, 3);
    EXPECT_FALSE(full.mStrip->GetScrollLeft()->isEnabled());
    EXPECT_FALSE(full.mStrip->GetScrollRight()->isEnabled());
}

TEST(MsegPresetBrowser, ALoadIsOneUndoStepWhoseUndoAndRedoTellThePresetLoadedAgain)
{
    StripRig rig(3, 5);
    UndoSystem& history = rig.mGenerator.mManager.mHistory;
    const int32_t before = history.GetNbTransactions();
    rig.Click(rig.mStrip->GetPresetButtons()[2]);
    ASSERT_EQ(rig.mSource.mLoads.size(), 1u);
    // Preset index 2 for target 0.
    EXPECT_EQ(rig.mSource.mLoads[0], (std::pair<int, int64_t>(2, 0)));
    EXPECT_EQ(history.GetNbTransactions(), before + 1);
    EXPECT_EQ(history.GetTransactionName(before + 1), "MSEG Envelope : Preset Load");
    EXPECT_EQ(rig.mRecorder.mEvents, (std::vector<std::string>{"PresetLoaded"}));
    history.Undo();
    history.Redo();
    // One event from the load, one from the undo and one from the redo.
    EXPECT_EQ(rig.mRecorder.mEvents.size(), 3u);

    // Inside a transaction already open the load adds none of its own.
    history.BeginTransaction("outer", false);
    history.AddLambdaChange([] { return true; }, [] { return true; }, "outer change");
    rig.Click(rig.mStrip->GetPresetButtons()[0]);
    history.EndTransaction(true);
    // One step from the first load and one for the outer transaction; the second load is part of
    // the latter.
    EXPECT_EQ(history.GetNbTransactions(), before + 2);
    EXPECT_EQ(history.GetTransactionName(before + 2), "outer");
}

TEST(MsegPresetBrowser, AFailedLoadTellsNothingAndStillClosesItsTransaction)
{
    StripRig rig(3, 5);
    rig.mGenerator.mParameters[1].mValue = 0.0f; // "none": target -1
    // The value was set directly, so the strip has to be told to read it again before its target
    // becomes -1.
    rig.mStrip->UpdateViewFromModel(1);
    EXPECT_EQ(rig.mStrip->GetTarget(), -1);
    rig.Click(rig.mStrip->GetPresetButtons()[0]);
    EXPECT_TRUE(rig.mRecorder.mEvents.empty());
    EXPECT_FALSE(rig.mGenerator.mManager.mHistory.IsInTransaction());
}

TEST(MsegPresetBrowser, BuildingChecksScrollButtonsManagerAndPresetCount)
{
    uitest::EnsureJuceGui();
    UndoGenerator generator;
    generator.mParameters[1].mItems = {"none", "env 1"};
    // No children are registered, so the scroll buttons cannot be found.
    MsegPresetBrowser bare("strip", &generator, 1);
    EXPECT_THROW(bare.UpdateAfterChildrenLoading(), CException);

    StripRig rig(3, 5);
    FakeSource four;
    // The strip has five preset components, so a source with four presets does not match and is
    // refused.
    four.mCount = 4;
    rig.mStrip->SetManager(&four);
    EXPECT_THROW(rig.mStrip->InitWithPopup(nullptr), CException);
    // Besides testing the missing manager, this ends the strip's hold on the local source, which
    // is destroyed before the rig.
    rig.mStrip->SetManager(nullptr);
    EXPECT_THROW(rig.mStrip->InitWithPopup(nullptr), CException);
}
