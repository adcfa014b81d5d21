#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A run of consecutive parameter ids that repeats one layout (one run per voice, layer or slot):
// block k covers mFirst + k * mSize ... mFirst + k * mSize + mSize - 1.
struct ParamBlock
{
    uint32_t mFirst = 0;
    uint32_t mSize = 0;

    bool Contains(uint32_t inParamId) const
    {
        return inParamId >= mFirst && static_cast<uint64_t>(inParamId) < static_cast<uint64_t>(mFirst) + mSize;
    }
};

// The blocks that the "block-start-param" attributes of an element describe: each value holds the
// macro "BLOCK_IDX" once; its names with the macro set to start-value and start-value + 1 give the
// first ids of blocks 0 and 1. Throws CException on the first bad value.
struct ParamBlockLayout
{
    struct Entry
    {
        ParamBlock mBlock;
        std::string mRawName; // the attribute's value as written
    };
    std::vector<Entry> mEntries;
    uint32_t mStartValue = 1;

    static ParamBlockLayout Read(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                 DeclarativeUI::UIBuilderContext& ioContext);
};

// Points a set of widgets and actions at block k of their parameters, k following a discrete
// selector parameter: moving the selector from i to j re-targets every bound parameter of every
// target by (j - i) times the size of its block. Targets are bound in the GUI XML to block 0;
// once the editor is built they follow the selector's current value. Message thread only.
class ParamBlockSelector : public DeclarativeUI::ISmartComponentListener,
                           public DeclarativeUI::IViewControlled,
                           public DeclarativeUI::Signals
{
public:
    static ParamBlockSelector* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    // Throws when the selector parameter has no items or when a block past the last item would
    // leave the parameter ids.
    ParamBlockSelector(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       int32_t inSelectorParamId, std::vector<ParamBlock> inBlocks, int32_t inMaxBlock);
    ~ParamBlockSelector() override;

    // Registers one target; every parameter it is bound to must lie in exactly one block. The name
    // serves only in messages.
    void AddTarget(const std::string& inName, DeclarativeUI::IViewControlled* inTarget);
    // Moves every target to that block index.
    void SelectBlock(int32_t inIndex);

    void UpdateViewFromModel(int32_t inParamId) override;
    // An editor opened while the selector stands on another block shows that block at once.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    int32_t GetCurrentBlock() const { return mCurrentBlock; }
    int32_t GetMaxIndex() const { return mMaxIndex; }
    const std::vector<ParamBlock>& GetBlocks() const { return mBlocks; }
    size_t GetTargetCount() const { return mTargets.size(); }

private:
    struct Target
    {
        std::string mName;
        DeclarativeUI::IViewControlled* mView = nullptr;
        // Set for a widget: a target whose widget was destroyed is left alone.
        juce::Component::SafePointer<juce::Component> mComponent;
        bool mHasComponent = false;
        // The block of each bound parameter, in entry order.
        std::vector<size_t> mBlockOfEntry;
    };

    std::string DescribeMissingBlock(const std::string& inTargetName, DeclarativeUI::IViewControlled& inTarget,
                                     int32_t inParamId);
    void FollowSelector();
    void MoveTargets(int32_t inIndex);

    int32_t mSelectorParamId;
    DeclarativeUI::SignalInt mBlockUpdating;
    DeclarativeUI::SignalVoid mBlockUpdated;
    std::vector<ParamBlock> mBlocks;
    int32_t mCurrentBlock = 0;
    int32_t mMaxIndex = -1;
    std::vector<Target> mTargets;
    // A move asked for while targets are being moved runs once that move is over.
    bool mMoving = false;
    int32_t mPendingBlock = -1;
};

// Resets, copies, moves and swaps whole blocks by index through its slots "ResetBlock",
// "CopyPasteBlock", "CutPasteBlock" and "SwapBlock". Each block layout may name parameters that
// copies (and moves) or swaps leave alone. Each operation is one step of the undo history, each
// write its own edit gesture. A bad index is logged and changes nothing. Message thread only.
class ParamBlockModifier : public DeclarativeUI::ISmartComponentListener,
                           public DeclarativeUI::IViewControlled,
                           public DeclarativeUI::Slots
{
public:
    struct Block
    {
        uint32_t mFirst = 0;
        uint32_t mSize = 0;
        // Ids of block index 0, sorted ascending.
        std::vector<uint32_t> mCopyIgnore;
        std::vector<uint32_t> mSwapIgnore;
    };

    static ParamBlockModifier* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                      DeclarativeUI::UIBuilderContext& ioContext);

    // Binds every id of blocks 0 to inMaxBlock - 1 of every layout; throws when they would leave
    // the parameter ids.
    ParamBlockModifier(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                       std::vector<Block> inBlocks, int32_t inMaxBlock);
    ~ParamBlockModifier() override;

    void ResetBlock(int32_t inIndex);
    void CopyPasteBlock(int32_t inSource, int32_t inDestination);
    void CutPasteBlock(int32_t inSource, int32_t inDestination);
    void SwapBlock(int32_t inLeft, int32_t inRight);

    void UpdateViewFromModel(int32_t) override {}
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    int32_t GetMaxIndex() const { return mMaxIndex; }
    const std::vector<Block>& GetBlocks() const { return mBlocks; }

private:
    bool IsValidIndex(int32_t inIndex) const;
    bool AreValidPair(int32_t inFirst, int32_t inSecond, const char* inFirstName, const char* inSecondName) const;
    // The controller of block inBlock's parameter inOffset at index inIndex.
    IParameterController* ControllerAt(size_t inBlock, int32_t inIndex, uint32_t inOffset);
    void Reset(IParameterController& ioController);
    void Copy(IParameterController& inSource, IParameterController& ioDestination);
    void CopyBlocks(int32_t inSource, int32_t inDestination, bool inResetSource);
    // Runs the work as one step of the undo history (when there is one and no step is open).
    void AsOneStep(const std::string& inName, const std::function<void()>& inWork);

    std::vector<Block> mBlocks;
    // Entry index of each layout's first id.
    std::vector<size_t> mFirstEntry;
    int32_t mMaxIndex = -1;
};

} // namespace Norvane::JuceNorvaneLib
