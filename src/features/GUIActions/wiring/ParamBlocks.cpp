/*
 * Reads how a set of parameters repeats in equally sized blocks, then works on those blocks in two
 * ways: one class shifts bound widgets and actions from block to block, the other edits the values
 * of whole blocks. The layout reader comes first in both creation paths and reduces each attribute
 * to a first id and a size. The selector adds its targets while their ids still lie in the first
 * block, and later moves them by relative offsets when its parameter changes. The modifier holds
 * one controller for each parameter of its blocks, in a fixed order, and its slots reset, copy,
 * move or swap them inside an undo transaction.
 */
#include "GUIActions/wiring/ParamBlocks.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Preset/IPresetManager.h"
#include "widgets/BoundController.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace DUI = DeclarativeUI;
using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

namespace {

const char* const kMacro = "BLOCK_IDX";
// The largest signed 32-bit value: it bounds the start-value as read and the product of selector
// items and block size, so both still fit an int32_t.
constexpr uint64_t kMaxBlockValue = 2147483647;
// The most blocks a selector or modifier handles: each block makes controllers of its parameters.
constexpr uint64_t kMaxBlocks = static_cast<uint64_t>(DUI::UIBuilderUtils::kMaxCount);
// The index bits of a parameter id; the top bit marks an internal parameter.
constexpr uint64_t kIdIndexMask = 0x7FFFFFFF;

// Builds the string from pointer and size, so the text need not end with a null character.
std::string Value(const XmlAttribute* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Every attribute of that name, in document order.
std::vector<const XmlAttribute*> AttributesNamed(const XmlNode* inElement, const char* inName)
{
    std::vector<const XmlAttribute*> found;
    for (const XmlAttribute* attribute = inElement->first_attribute(inName); attribute;
         attribute = attribute->next_attribute(inName))
        found.push_back(attribute);
    return found;
}

// Defines the macro for as long as it lives; the macro must not exist before.
class MacroDefinition
{
public:
    MacroDefinition(DUI::UIBuilderContext& ioContext, uint32_t inValue) : mContext(ioContext)
    {
        Set(inValue);
    }
    // Runs on an exception too, so a failed name expansion cannot leave the macro in the shared
    // context, where the next layout would refuse it as already defined.
    ~MacroDefinition() { mContext.mStringConstants.erase(kMacro); }
    MacroDefinition(const MacroDefinition&) = delete;
    MacroDefinition& operator=(const MacroDefinition&) = delete;

    void Set(uint32_t inValue)
    {
        // The digit is a single character computed from '0', so the value must lie in 0 to 9. Read
        // keeps to this by limiting the start-value to 8 and setting at most one more.
        mContext.mStringConstants[kMacro] = std::string(1, static_cast<char>('0' + inValue));
    }

private:
    DUI::UIBuilderContext& mContext;
};

// The id of a parameter name; an unknown name is refused rather than read as a block at id -1.
uint32_t ParamIdOfName(const std::string& inName, const std::string& inTitle, DUI::UIBuilderContext& ioContext)
{
    bool internal = false;
    const int32_t id = ioContext.mParamNameToId(inTitle, inName, internal);
    // Without this test the cast below would turn -1 into 0xFFFFFFFF, which looks like a valid id
    // with its top bit set.
    if (id == -1)
        NTHROW(inTitle + ": parameter '" + inName + "' not found.");
    return static_cast<uint32_t>(id);
}

// Whether the last id of block inLastIndex stays among the ids of the block's first parameter
// (same internal bit, no wrap past the 32 bits).
bool BlockFitsIdRange(const ParamBlock& inBlock, uint64_t inLastIndex)
{
    // The sum is made in 64 bits, so it cannot wrap before the comparison. With a first id of 100,
    // a size of 10 and last index 3 the last id is 100 + 30 + 10 - 1 = 139. The internal bit is
    // masked off first because only the index part grows from block to block.
    return (inBlock.mFirst & kIdIndexMask) + inLastIndex * inBlock.mSize + inBlock.mSize - 1 <= kIdIndexMask;
}

void LogError(const std::exception& inError, const std::string& inTitle, const char* inWhat)
{
    NLOG("gui", kLogError, inTitle, " : ", inWhat, " failed: ", inError.what());
}

} // namespace

// ---- Block layout ------------------------------------------------------------------------------

ParamBlockLayout ParamBlockLayout::Read(XmlNode* inElement, const std::string& inTitle,
                                        DUI::UIBuilderContext& ioContext)
{
    // The block size is not written in the description: it is the distance between the ids of the
    // same parameter in two consecutive blocks. This assumes that all further blocks follow at
    // that same distance.
    ParamBlockLayout layout;
    layout.mStartValue = static_cast<uint32_t>(
        DUI::UIBuilderUtils::GetIntAttributeBounded("start-value", inElement, nullptr, uint64_t{1}, ioContext,
                                                    kMaxBlockValue));
    // The macro stands for one digit, and the value after it must be one too.
    if (layout.mStartValue > 8)
        NTHROW(inTitle + ": start-value " + std::to_string(layout.mStartValue) +
               " is out of range: BLOCK_IDX stands for one digit, so start-value lies in 0 ... 8.");
    const std::string macro = kMacro;
    // The attribute may be repeated, and each occurrence describes an independent run of blocks
    // with its own first id and size.
    for (const XmlAttribute* attribute : AttributesNamed(inElement, "block-start-param"))
    {
        const std::string raw = Value(attribute);
        // The search is made on the raw text, since after expansion the macro could no longer be
        // found or counted.
        const size_t at = raw.find(macro);
        if (at == std::string::npos)
            NTHROW(inTitle +
                   ": block-start-param attribute MUST contain the BLOCK_IDX macro. It's required to compute the "
                   "block size.");
        if (raw.find(macro, at + 1) != std::string::npos)
            NTHROW(inTitle + ": block-start-param attribute must contain the BLOCK_IDX macro ONLY ONCE.");
        // Must come before the definition below, which would overwrite an existing value and then
        // erase it when it goes out of scope.
        if (ioContext.mStringConstants.count(macro) != 0)
            NTHROW(inTitle + ": macro BLOCK_IDX is already defined. Can't use param_block_selector :(");
        std::string firstName;
        std::string secondName;
        {
            // With start-value 1, a name such as "Gain BLOCK_IDX" becomes "Gain 1" and then "Gain
            // 2". If their ids are 40 and 52, the entry gets first id 40 and size 12. The inner
            // scope removes the macro again before the ids are looked up.
            MacroDefinition definition(ioContext, layout.mStartValue);
            firstName = ApplyStringConstants(raw, ioContext.mStringConstants);
            definition.Set(layout.mStartValue + 1);
            secondName = ApplyStringConstants(raw, ioContext.mStringConstants);
        }
        const uint32_t first = ParamIdOfName(firstName, inTitle, ioContext);
        const uint32_t second = ParamIdOfName(secondName, inTitle, ioContext);
        // Equal ids would give a block of size 0, and a smaller second id would make the unsigned
        // subtraction below wrap to a huge size.
        if (first >= second)
            NTHROW(inTitle + ": bad parameter. '" + firstName + "' is greater than '" + secondName + "'");
        // The raw text is kept next to the block because the modifier uses it to find the layout
        // an ignore list belongs to.
        layout.mEntries.push_back({ParamBlock{first, second - first}, raw});
    }
    if (layout.mEntries.empty())
        NTHROW(inTitle + ": param_block_selector needs at least one block-start-param attribute.");
    return layout;
}

// ---- Selector ----------------------------------------------------------------------------------

ParamBlockSelector* ParamBlockSelector::Create(XmlNode* inElement, const std::string& inTitle,
                                               DUI::UIBuilderContext& ioContext)
{
    const ParamBlockLayout layout = ParamBlockLayout::Read(inElement, inTitle, ioContext);
    if (!inElement->first_attribute("param"))
        NTHROW(inTitle + ": Attribute (param) required not defined");
    const DUI::ParametersAttributes selector(inElement, inTitle, ioContext, "param");
    const auto maxBlock = static_cast<int32_t>(DUI::UIBuilderUtils::GetIntAttributeBounded(
        "max-block", inElement, nullptr, uint64_t{0}, ioContext, kMaxBlocks));
    std::vector<ParamBlock> blocks;
    for (const ParamBlockLayout::Entry& entry : layout.mEntries)
        blocks.push_back(entry.mBlock);
    // Owned by a unique_ptr until the end, since each step below may throw on a bad target; only a
    // complete selector is released to the caller.
    auto action = std::make_unique<ParamBlockSelector>(inTitle, ioContext.mGenerator, selector.mId, std::move(blocks),
                                                       maxBlock);

    // Adds every bound widget under inParent, skipping the excluded names with their subtrees.
    std::function<void(juce::Component&, const std::vector<std::string>&)> addChildren =
        [&](juce::Component& inParent, const std::vector<std::string>& inExcluded) {
            for (juce::Component* child : inParent.getChildren())
            {
                const std::string name = child->getName().toStdString();
                // Skipping here passes over both the child and the recursive call, so nothing
                // below an excluded name is visited, even if a descendant has a different name.
                if (std::find(inExcluded.begin(), inExcluded.end(), name) != inExcluded.end())
                    continue;
                // A child without parameters is no target itself, but the walk still goes into it,
                // because bound widgets may sit inside plain containers.
                if (auto* view = dynamic_cast<DUI::IViewControlled*>(child))
                    action->AddTarget(name, view);
                addChildren(*child, inExcluded);
            }
        };

    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "smartcomponent",
        [&](XmlNode* inChild) {
            const std::string name = DUI::UIBuilderUtils::GetRequiredStringAttribute(
                "title", inChild, nullptr, ioContext.mStringConstants, inTitle);
            // The component is looked up by name, so it has to be known to the context before the
            // selector is created.
            DUI::SmartComponent* component = ioContext.FindComponent(name);
            if (!component)
                NTHROW(inTitle + ": smartcomponent " + name + " not found.");
            auto* view = dynamic_cast<DUI::IViewControlled*>(component);
            const std::vector<const XmlAttribute*> excludes = AttributesNamed(inChild, "exclude");
            if (DUI::UIBuilderUtils::GetBoolAttribute("include-children", inChild, nullptr, false, ioContext))
            {
                // With include-children the named component may be a mere container, so a missing
                // view is accepted here, unlike in the other branch. The exclude names apply to
                // its descendants, not to the component itself.
                if (view)
                    action->AddTarget(name, view);
                std::vector<std::string> excluded;
                for (const XmlAttribute* exclude : excludes)
                    excluded.push_back(ApplyStringConstants(Value(exclude), ioContext.mStringConstants));
                addChildren(*component, excluded);
            }
            else
            {
                if (!view)
                    NTHROW(inTitle + ": if include-children is false, smartcomponent \"" + name +
                           "\" must be a IViewControlled.");
                action->AddTarget(name, view);
                if (!excludes.empty())
                    NTHROW(inTitle + ": exclude is accepted only if include-children is true");
            }
        },
        0);

    // Actions follow the selector in the same way as widgets. They have no child components to
    // walk, so each one must have parameters of its own.
    DUI::UIBuilderUtils::BuildExpandedChildren(
        inElement, ioContext, "action",
        [&](XmlNode* inChild) {
            const std::string name = DUI::UIBuilderUtils::GetRequiredStringAttribute(
                "title", inChild, nullptr, ioContext.mStringConstants, inTitle);
            DUI::ISmartComponentListener* target = ioContext.FindAction(name);
            if (!target)
                NTHROW(inTitle + ": action " + name + " not found.");
            auto* view = dynamic_cast<DUI::IViewControlled*>(target);
            if (!view)
                NTHROW(inTitle + ": action \"" + name + "\" is not a IViewControlled.");
            if (inChild->first_attribute("include-children"))
                NTHROW(inTitle + ": include-children is not accepted on actions.");
            action->AddTarget(name, view);
        },
        0);
    return action.release();
}

// The base class is given the selector parameter as its one bound id, so its controller can be
// fetched at the start of the body. The blocks are checked here against the highest index the
// selector can reach, and the later moves rely on that.
ParamBlockSelector::ParamBlockSelector(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                       int32_t inSelectorParamId, std::vector<ParamBlock> inBlocks,
                                       int32_t inMaxBlock)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, inSelectorParamId, nullptr),
      mSelectorParamId(inSelectorParamId),
      mBlocks(std::move(inBlocks))
{
    IParameterController* selector = GetParameterController(mSelectorParamId);
    const int32_t items = selector->GetNbDiscreteValues();
    // Without items the selector would name no block at all.
    if (items < 1)
        NTHROW(inTitle + ": the selector parameter " + selector->GetName() + " has no items.");
    const std::string tooBig =
        inTitle + ": Block size is way too big, there must be a problem in the parameters you gave.";
    // Counts every item of the selector, even those max-block will cut off: 8 items with blocks of
    // 12 parameters make 96. It keeps the offsets computed in MoveTargets within an int32_t.
    for (const ParamBlock& block : mBlocks)
        if (static_cast<uint64_t>(items) * block.mSize > kMaxBlockValue)
            NTHROW(tooBig);
    // max-block is a count while mMaxIndex is an inclusive index, so 4 becomes 3. With 0 the
    // member keeps its initial value, and a negative one is treated as no limit.
    if (inMaxBlock > 0)
        mMaxIndex = inMaxBlock - 1;
    // The smaller of the two limits wins: 8 items and mMaxIndex 3 give min(7, 3) = 3.
    const int32_t lastBlock = mMaxIndex < 0 ? items - 1 : std::min(items - 1, mMaxIndex);
    // The last block the selector can reach must still name parameter ids.
    for (const ParamBlock& block : mBlocks)
        if (!BlockFitsIdRange(block, static_cast<uint64_t>(lastBlock)))
            NTHROW(tooBig);
    DUI::Signals::RegisterSignal("BlockUpdating", &mBlockUpdating);
    DUI::Signals::RegisterSignal("BlockUpdated", &mBlockUpdated);
}

ParamBlockSelector::~ParamBlockSelector() = default;

// Only words the error that AddTarget throws. Each name look-up may itself fail, so it falls back
// to "?" rather than replace the real problem with a second exception.
std::string ParamBlockSelector::DescribeMissingBlock(const std::string& inTargetName, DUI::IViewControlled& inTarget,
                                                     int32_t inParamId)
{
    const auto nameOf = [this](uint64_t inId) -> std::string {
        try
        {
            DUI::IParameterControllerGenerator* generator = GetGenerator();
            // A temporary controller is made just to ask for the name. The id goes through
            // uint32_t because one with the top bit set is a negative number as an int32_t.
            std::unique_ptr<IParameterController> controller =
                generator ? generator->CreateParameterController(static_cast<int32_t>(static_cast<uint32_t>(inId)),
                                                                 nullptr, nullptr)
                          : nullptr;
            if (controller)
                return controller->GetName();
        }
        catch (const std::exception&)
        {
        }
        return "?";
    };
    std::string paramName = "?";
    try
    {
        paramName = inTarget.GetParamName(inParamId);
    }
    catch (const std::exception&)
    {
    }
    std::string message = "ParamBlockSelector '" + GetListenerName() + "': Bad parameter in target \"" + inTargetName +
                          "\":\n  Got param " + paramName + " (id " +
                          std::to_string(static_cast<uint32_t>(inParamId)) + ").\n  But expected a param ";
    for (size_t i = 0; i < mBlocks.size(); ++i)
    {
        // Held in 64 bits so that adding the size cannot wrap; the end is the first id after the
        // block.
        const uint64_t first = mBlocks[i].mFirst;
        const uint64_t end = first + mBlocks[i].mSize;
        if (i > 0)
            message += "  or ";
        message += "between " + nameOf(first) + " (id " + std::to_string(first) + ") and " + nameOf(end) + " (id " +
                   std::to_string(end) + ").\n";
    }
    message += "  You might want to add \"" + inTargetName +
               "\" to the exclude list, or check the block-start-param attributes.\n";
    return message;
}

// Finds for each parameter of the target the layout it belongs to and remembers it by entry index.
// The ids are tested against the first block of each layout, which never changes, so a target must
// be added before it has been moved. One parameter outside the blocks refuses the whole target,
// because it would have no size to be shifted by.
void ParamBlockSelector::AddTarget(const std::string& inName, DUI::IViewControlled* inTarget)
{
    if (!inTarget)
        NTHROW(GetListenerName() + ": target " + inName + " has no parameters to follow.");
    Target target;
    target.mName = inName;
    target.mView = inTarget;
    if (auto* component = dynamic_cast<juce::Component*>(inTarget))
    {
        // mHasComponent records that the target was a widget. A null mComponent can then be told
        // apart from a target that never had one, such as an action.
        target.mComponent = component;
        target.mHasComponent = true;
    }
    const size_t entries = inTarget->GetEntries().size();
    for (size_t index = 0; index < entries; ++index)
    {
        const int32_t id = inTarget->GetParamIdFromIdx(static_cast<uint32_t>(index));
        size_t found = mBlocks.size();
        size_t matches = 0;
        // Goes through all blocks instead of stopping at the first match, since a second match is
        // how an overlap is noticed. An id covered by two blocks would have two possible offsets.
        for (size_t b = 0; b < mBlocks.size(); ++b)
            if (mBlocks[b].Contains(static_cast<uint32_t>(id)))
            {
                found = b;
                ++matches;
            }
        if (matches > 1)
            NTHROW(GetListenerName() + ": blocks managed by the same param_block_selector can't overlap !");
        if (matches == 0)
            NTHROW(DescribeMissingBlock(inName, *inTarget, id));
        // Exactly one push per entry keeps this list parallel to the target's entries; MoveTargets
        // reads it by the same index.
        target.mBlockOfEntry.push_back(found);
    }
    mTargets.push_back(std::move(target));
}

// Moves the targets only: the selector parameter itself is read for its item count but never
// written. An index out of range is logged and changes nothing.
void ParamBlockSelector::SelectBlock(int32_t inIndex)
{
    const int32_t items = GetParameterController(mSelectorParamId)->GetNbDiscreteValues();
    const int32_t lastBlock = mMaxIndex < 0 ? items - 1 : std::min(items - 1, mMaxIndex);
    // Beyond the blocks checked at creation the targets would leave their parameters.
    if (inIndex < 0 || inIndex > lastBlock)
    {
        NLOG("gui", kLogError, GetListenerName(), " : no block ", inIndex, " (last block ", lastBlock, ")");
        return;
    }
    // The signals sent by MoveTargets can lead back here. A nested move would compute its offsets
    // from a half-updated state, so the request is only noted; if several arrive during one move,
    // the last one wins.
    if (mMoving)
    {
        // A signal handler asked for another block: that move follows the one under way.
        mPendingBlock = inIndex;
        return;
    }
    mMoving = true;
    // Clears the state on an exception as well. Otherwise mMoving would stay true and every later
    // call would merely store a request that nobody carries out.
    struct Reset
    {
        ParamBlockSelector& mSelector;
        ~Reset()
        {
            mSelector.mMoving = false;
            mSelector.mPendingBlock = -1;
        }
    } reset{*this};
    MoveTargets(inIndex);
    while (mPendingBlock >= 0)
    {
        // Taken and cleared before the move, so that a request made by a handler during this next
        // move is seen by the loop condition.
        const int32_t next = mPendingBlock;
        mPendingBlock = -1;
        if (next != mCurrentBlock)
            MoveTargets(next);
    }
}

// Shifts every living target by the difference between the new and the current block. As the
// shifts are relative, all targets must stay in step: one left out would be wrong after every
// following move.
void ParamBlockSelector::MoveTargets(int32_t inIndex)
{
    mBlockUpdating(1);
    // Going from block 1 to block 3 gives 2 steps, which is +24 for an entry in blocks of 12
    // parameters and +8 for one in blocks of 4. Going back gives a negative step count.
    const int64_t steps = static_cast<int64_t>(inIndex) - mCurrentBlock;
    for (Target& target : mTargets)
    {
        // The widget has been destroyed since it was added, so mView must not be used any more.
        if (target.mHasComponent && target.mComponent == nullptr)
            continue;
        try
        {
            target.mView->OffsetParamIds([&](int32_t inEntry) {
                const auto entry = static_cast<size_t>(inEntry);
                // An entry the target gained after it was added has no known block and stays on
                // its parameter.
                if (entry >= target.mBlockOfEntry.size())
                    return int32_t{0};
                return static_cast<int32_t>(steps * mBlocks[target.mBlockOfEntry[entry]].mSize);
            });
        }
        catch (const std::exception& e)
        {
            // The ids moved before the view failed to redraw: the target stays with the others.
            NLOG("gui", kLogError, GetListenerName(), " : target ", target.mName, " failed to show block ", inIndex,
                 ": ", e.what());
        }
    }
    // Set after all targets have moved but before the closing signals, so their handlers see the
    // new block, while a handler of BlockUpdating(1) still sees the old one.
    mCurrentBlock = inIndex;
    mBlockUpdating(0);
    mBlockUpdated();
}

// Turns the selector's normalised value into a block index and moves only if that differs from the
// current one.
void ParamBlockSelector::FollowSelector()
{
    IParameterController* selector = GetParameterController(mSelectorParamId);
    const int32_t items = selector->GetNbDiscreteValues();
    if (items < 1)
        return;
    // With 8 items a value of 0.5 gives 4. A value of 1.0 gives 8, one past the end, and is
    // brought back to 7 below. Negative values and NaN fail both comparisons and leave index 0.
    const double scaled = static_cast<double>(items) * static_cast<double>(selector->GetValue());
    int32_t index = 0;
    if (scaled >= static_cast<double>(items))
        index = items - 1;
    else if (scaled > 0.0)
        index = static_cast<int32_t>(scaled);
    // An item beyond mMaxIndex is legal for the parameter but has no block here, so the targets
    // stay where they are and no error is logged.
    if (index != mCurrentBlock && (mMaxIndex < 0 || index <= mMaxIndex))
        SelectBlock(index);
}

// Errors are logged here so that they do not travel into whoever announced the parameter change.
void ParamBlockSelector::UpdateViewFromModel(int32_t inParamId)
{
    if (inParamId != mSelectorParamId)
        return;
    try
    {
        FollowSelector();
    }
    catch (const std::exception& e)
    {
        LogError(e, GetListenerName(), "following the selector");
    }
}

// The targets were added with ids of the first block, so this brings them to the block the
// selector already holds. Unlike the update above, a failure is passed on to the caller.
void ParamBlockSelector::InitAfterAllGUILoaded(DUI::UIBuilder*)
{
    FollowSelector();
}

// ---- Modifier ----------------------------------------------------------------------------------

namespace {

// Every id of blocks 0 to inMaxBlock - 1 of every layout, layout after layout.
std::vector<int32_t> BoundIds(const std::vector<ParamBlockModifier::Block>& inBlocks, int32_t inMaxBlock,
                              const std::string& inTitle)
{
    // The order made here, by layout, then block, then parameter, is the order of the controllers
    // that ControllerAt computes its index from. Changing one means changing the other.
    std::vector<int32_t> ids;
    if (inMaxBlock <= 0)
        return ids;
    for (const ParamBlockModifier::Block& block : inBlocks)
    {
        // Checked before the loop, so the ids made below cannot run into the internal bit or wrap.
        if (!BlockFitsIdRange(ParamBlock{block.mFirst, block.mSize}, static_cast<uint64_t>(inMaxBlock) - 1))
            NTHROW(inTitle + ": max-block " + std::to_string(inMaxBlock) +
                   " takes the blocks past the last parameter id.");
        // The blocks of a layout lie end to end, so one run covers them all: 4 blocks of 12
        // parameters from id 40 are the ids 40 to 87.
        const uint64_t count = static_cast<uint64_t>(inMaxBlock) * block.mSize;
        for (uint64_t i = 0; i < count; ++i)
            ids.push_back(static_cast<int32_t>(static_cast<uint32_t>(block.mFirst + i)));
    }
    return ids;
}

// The binding needs one id to be made; a modifier without blocks to bind drops it at once.
std::vector<int32_t> IdsToMake(const std::vector<ParamBlockModifier::Block>& inBlocks, int32_t inMaxBlock,
                               const std::string& inTitle)
{
    std::vector<int32_t> ids = BoundIds(inBlocks, inMaxBlock, inTitle);
    if (ids.empty())
        ids.push_back(inBlocks.empty() ? 0 : static_cast<int32_t>(inBlocks.front().mFirst));
    return ids;
}

// Walks an ascending ignore list alongside ascending ids: each look-up resumes where the last
// one stopped.
class IgnoreCursor
{
public:
    explicit IgnoreCursor(const std::vector<uint32_t>& inIgnored) : mIgnored(inIgnored) {}
    bool Contains(uint32_t inId)
    {
        // The position only moves forward, so the ids asked for must not decrease. With the list
        // 43, 47, asking for 42 stops at 43 and returns false, 43 returns true, and 44 moves on to
        // 47. Duplicates in the list do no harm, as they are stepped over together.
        while (mNext < mIgnored.size() && mIgnored[mNext] < inId)
            ++mNext;
        return mNext < mIgnored.size() && mIgnored[mNext] == inId;
    }

private:
    // Only a reference, so the list must outlive the cursor.
    const std::vector<uint32_t>& mIgnored;
    size_t mNext = 0;
};

} // namespace

ParamBlockModifier* ParamBlockModifier::Create(XmlNode* inElement, const std::string& inTitle,
                                               DUI::UIBuilderContext& ioContext)
{
    const ParamBlockLayout layout = ParamBlockLayout::Read(inElement, inTitle, ioContext);
    std::vector<Block> blocks;
    for (const ParamBlockLayout::Entry& entry : layout.mEntries)
        blocks.push_back(Block{entry.mBlock.mFirst, entry.mBlock.mSize, {}, {}});

    for (XmlNode* child = inElement->first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string kind(child->name(), child->name_size());
        const bool copy = kind == "copy_ignore";
        if (!copy && kind != "swap_ignore")
            continue;
        // The macro is not defined at this point, since Read removed it again, so BLOCK_IDX stays
        // in the text and can be compared with the raw name of a layout.
        const std::string name = DUI::UIBuilderUtils::GetRequiredStringAttribute(
            "block-start-param", child, nullptr, ioContext.mStringConstants, inTitle);
        size_t block = layout.mEntries.size();
        for (size_t i = 0; i < layout.mEntries.size(); ++i)
            if (layout.mEntries[i].mRawName == name)
            {
                block = i;
                break;
            }
        if (block == layout.mEntries.size())
            NTHROW(name + " is not a valid param name");
        // Several elements may name the same layout; their parameters then collect in one list.
        std::vector<uint32_t>& list = copy ? blocks[block].mCopyIgnore : blocks[block].mSwapIgnore;
        {
            // The names are resolved in the first block, so the lists hold ids of that block only.
            // They stand for positions: with first id 40, an ignored id 43 means the fourth
            // parameter of whichever blocks are copied or swapped.
            const MacroDefinition definition(ioContext, layout.mStartValue);
            for (XmlNode* param = child->first_node("multiple_params"); param;
                 param = param->next_sibling("multiple_params"))
            {
                const std::string paramName = DUI::UIBuilderUtils::GetRequiredStringAttribute(
                    "param", param, nullptr, ioContext.mStringConstants, inTitle);
                list.push_back(ParamIdOfName(paramName, inTitle, ioContext));
            }
        }
        if (list.empty())
            NTHROW("No parameters found to add to the list of parameters to ignore");
        // IgnoreCursor depends on ascending order, which the document order does not guarantee.
        std::sort(list.begin(), list.end());
    }

    if (!inElement->first_attribute("max-block"))
        NTHROW("Attribute (max-block) required not defined");
    const auto maxBlock = static_cast<int32_t>(DUI::UIBuilderUtils::GetIntAttributeBounded(
        "max-block", inElement, nullptr, uint64_t{0}, ioContext, kMaxBlocks));
    return std::make_unique<ParamBlockModifier>(inTitle, ioContext.mGenerator, std::move(blocks), maxBlock).release();
}

// The base class is initialised before mBlocks, so IdsToMake still reads inBlocks in full before
// the vector is moved from.
ParamBlockModifier::ParamBlockModifier(const std::string& inTitle, DUI::IParameterControllerGenerator* inGenerator,
                                       std::vector<Block> inBlocks, int32_t inMaxBlock)
    : DUI::ISmartComponentListener(inTitle),
      DUI::IViewControlled(inGenerator, IdsToMake(inBlocks, inMaxBlock, inTitle), nullptr),
      mBlocks(std::move(inBlocks))
{
    if (inMaxBlock > 0)
        mMaxIndex = inMaxBlock - 1;
    else
        ClearEntries();
    // Notes where the controllers of each layout begin. For 4 blocks and sizes 12 and 3, the first
    // layout starts at entry 0 and the second at 4 x 12 = 48.
    size_t entry = 0;
    for (const Block& block : mBlocks)
    {
        mFirstEntry.push_back(entry);
        if (inMaxBlock > 0)
            entry += static_cast<size_t>(inMaxBlock) * block.mSize;
    }

    // Each slot is reached from a signal: it logs what fails rather than throw into the sender.
    const auto guarded = [this](const char* inWhat, const std::function<void()>& inWork) {
        try
        {
            inWork();
        }
        catch (const std::exception& e)
        {
            LogError(e, GetListenerName(), inWhat);
        }
    };
    // guarded is copied into each slot because the local variable ends with the constructor. The
    // inner lambda can capture by reference, as it has finished before the slot returns.
    DUI::Slots::RegisterSlot<void(int)>("ResetBlock", std::function<void(int)>([this, guarded](int inIndex) {
                                            guarded("ResetBlock", [&] { ResetBlock(inIndex); });
                                        }));
    DUI::Slots::RegisterSlot<void(int, int)>(
        "CopyPasteBlock", std::function<void(int, int)>([this, guarded](int inSource, int inDestination) {
            guarded("CopyPasteBlock", [&] { CopyPasteBlock(inSource, inDestination); });
        }));
    DUI::Slots::RegisterSlot<void(int, int)>(
        "CutPasteBlock", std::function<void(int, int)>([this, guarded](int inSource, int inDestination) {
            guarded("CutPasteBlock", [&] { CutPasteBlock(inSource, inDestination); });
        }));
    DUI::Slots::RegisterSlot<void(int, int)>(
        "SwapBlock", std::function<void(int, int)>([this, guarded](int inLeft, int inRight) {
            guarded("SwapBlock", [&] { SwapBlock(inLeft, inRight); });
        }));
}

ParamBlockModifier::~ParamBlockModifier()
{
    // The slots hold this pointer, so their connections are ended before the members they work on
    // are destroyed.
    ExpireSlotConnections();
}

bool ParamBlockModifier::IsValidIndex(int32_t inIndex) const
{
    if (inIndex >= 0 && inIndex <= mMaxIndex)
        return true;
    NLOG("gui", kLogError, "Trying to reset slot: ", inIndex, " whereas mMaxIndex=", mMaxIndex);
    return false;
}

// Two equal indices are refused as well as invalid ones: a move of a block onto itself would copy
// its values in place and then reset them, losing the contents.
bool ParamBlockModifier::AreValidPair(int32_t inFirst, int32_t inSecond, const char* inFirstName,
                                      const char* inSecondName) const
{
    if (!IsValidIndex(inFirst) || !IsValidIndex(inSecond))
        return false;
    if (inFirst != inSecond)
        return true;
    NLOG("gui", kLogError, inFirstName, ": ", inFirst, "must be different than ", inSecondName, ":", inSecond);
    return false;
}

// Translates layout, block and position into an entry. With the second layout starting at 48 and a
// size of 3, block 2 and offset 1 give 48 + 6 + 1 = 55. The test below catches only entries past
// the end, so callers must check the index first and keep the offset below the block size, or they
// reach a neighbouring block.
IParameterController* ParamBlockModifier::ControllerAt(size_t inBlock, int32_t inIndex, uint32_t inOffset)
{
    const size_t entry = mFirstEntry[inBlock] + static_cast<size_t>(inIndex) * mBlocks[inBlock].mSize + inOffset;
    std::vector<DUI::ParamControllerEntry>& entries = GetEntries();
    if (entry >= entries.size() || !entries[entry].mController)
        NTHROW(GetListenerName() + ": no controller for block " + std::to_string(inIndex));
    return entries[entry].mController.get();
}

void ParamBlockModifier::Reset(IParameterController& ioController)
{
    // The gesture lasts until the end of the function and so encloses whichever write is chosen.
    const EditGesture gesture(ioController);
    // A data parameter has no default value to return to here; it is set to empty data instead.
    if (ioController.IsData())
        ioController.SetData({nullptr, 0}, true);
    else
        ioController.SetValue(ioController.GetDefaultValue(), true);
}

// The source alone decides between data and plain value. The callers pass parameters at the same
// position of two blocks, so both are expected to be of the same kind.
void ParamBlockModifier::Copy(IParameterController& inSource, IParameterController& ioDestination)
{
    if (inSource.IsData())
    {
        const ParamDataView data = inSource.GetData();
        const auto* bytes = static_cast<const uint8_t*>(data.mData);
        // The view does not own its bytes, so they are copied before the destination is written.
        // For null data both iterators are null, which gives an empty vector and avoids adding a
        // size to a null pointer.
        const std::vector<uint8_t> copy(bytes, bytes ? bytes + data.mSize : bytes);
        const EditGesture gesture(ioDestination);
        ioDestination.SetData({copy.data(), static_cast<uint32_t>(copy.size())}, true);
        return;
    }
    const float value = inSource.GetValue();
    const EditGesture gesture(ioDestination);
    ioDestination.SetValue(value, true);
}

// Groups the edits of the work into one undo transaction. Without an undo system the work simply
// runs, and if a transaction is already open the edits join it, which leaves its end to whoever
// opened it.
void ParamBlockModifier::AsOneStep(const std::string& inName, const std::function<void()>& inWork)
{
    IPresetManager::IUndoSystem* undo = GetUndoSystem();
    const bool open = undo && !undo->IsInTransaction();
    if (open)
        undo->BeginTransaction(inName, true);
    try
    {
        inWork();
    }
    catch (...)
    {
        // A transaction left open by an exception would take in later, unrelated edits. The error
        // is then passed on, for example to the slot that logs it.
        if (open)
            undo->EndTransaction(false);
        throw;
    }
    if (open)
        undo->EndTransaction(false);
}

void ParamBlockModifier::ResetBlock(int32_t inIndex)
{
    if (!IsValidIndex(inIndex))
        return;
    // Indices start at 0, but the name given to the undo step counts from 1.
    AsOneStep("Reset block " + std::to_string(inIndex + 1), [&] {
        for (size_t b = 0; b < mBlocks.size(); ++b)
            for (uint32_t j = 0; j < mBlocks[b].mSize; ++j)
            {
                IParameterController* controller = ControllerAt(b, inIndex, j);
                if (controller->IsResetable())
                    Reset(*controller);
            }
    });
}

// Shared by copy and move. Each parameter is copied before its source is reset, so a move never
// copies an already reset value. The indices must be valid and different, which both callers
// check.
void ParamBlockModifier::CopyBlocks(int32_t inSource, int32_t inDestination, bool inResetSource)
{
    for (size_t b = 0; b < mBlocks.size(); ++b)
    {
        // A new cursor for each layout, because the ids start again at that layout's first id.
        IgnoreCursor ignored(mBlocks[b].mCopyIgnore);
        for (uint32_t j = 0; j < mBlocks[b].mSize; ++j)
        {
            IParameterController* source = ControllerAt(b, inSource, j);
            // Tests the id of the first block whatever the source is, since that is how the ignore
            // lists are stored.
            if (!ignored.Contains(mBlocks[b].mFirst + j))
                Copy(*source, *ControllerAt(b, inDestination, j));
            // The reset does not depend on the ignore list: during a move, an ignored parameter is
            // left alone in the destination but still reset in the source.
            if (inResetSource && source->IsResetable())
                Reset(*source);
        }
    }
}

void ParamBlockModifier::CopyPasteBlock(int32_t inSource, int32_t inDestination)
{
    if (!AreValidPair(inSource, inDestination, "inSrcIdx", "inDestIdx"))
        return;
    AsOneStep("Copy block " + std::to_string(inSource + 1) + " to " + std::to_string(inDestination + 1),
              [&] { CopyBlocks(inSource, inDestination, false); });
}

void ParamBlockModifier::CutPasteBlock(int32_t inSource, int32_t inDestination)
{
    if (!AreValidPair(inSource, inDestination, "inSrcIdx", "inDestIdx"))
        return;
    AsOneStep("Move block " + std::to_string(inSource + 1) + " to " + std::to_string(inDestination + 1),
              [&] { CopyBlocks(inSource, inDestination, true); });
}

// Exchanges two blocks layout by layout. Ignored parameters keep their values on both sides, and
// each layout is written completely before the next one is read.
void ParamBlockModifier::SwapBlock(int32_t inLeft, int32_t inRight)
{
    if (!AreValidPair(inLeft, inRight, "inLIdx", "inRIdx"))
        return;
    AsOneStep("Swap blocks " + std::to_string(inLeft + 1) + " and " + std::to_string(inRight + 1), [&] {
        for (size_t b = 0; b < mBlocks.size(); ++b)
        {
            // Everything is read before anything is written.
            std::vector<std::pair<IParameterController*, float>> values;
            // Each pair holds the controller to write and the contents taken from the opposite
            // side. The bytes are owned copies, so they stay valid while the parameters they came
            // from are overwritten.
            std::vector<std::pair<IParameterController*, std::vector<uint8_t>>> data;
            IgnoreCursor ignored(mBlocks[b].mSwapIgnore);
            for (uint32_t j = 0; j < mBlocks[b].mSize; ++j)
            {
                if (ignored.Contains(mBlocks[b].mFirst + j))
                    continue;
                IParameterController* left = ControllerAt(b, inLeft, j);
                IParameterController* right = ControllerAt(b, inRight, j);
                if (left->IsData())
                {
                    // Runs once in each direction: first the left contents are stored for the
                    // right side, then the right contents for the left side.
                    for (auto [to, from] : {std::pair{right, left}, std::pair{left, right}})
                    {
                        const ParamDataView view = from->GetData();
                        const auto* bytes = static_cast<const uint8_t*>(view.mData);
                        data.emplace_back(to, std::vector<uint8_t>(bytes, bytes ? bytes + view.mSize : bytes));
                    }
                }
                else
                {
                    values.emplace_back(right, left->GetValue());
                    values.emplace_back(left, right->GetValue());
                }
            }
            for (auto& [controller, value] : values)
            {
                // Declared inside the loop, so each parameter gets a gesture of its own that
                // closes before the next one opens.
                const EditGesture gesture(*controller);
                controller->SetValue(value, false);
            }
            for (auto& [controller, bytes] : data)
            {
                const EditGesture gesture(*controller);
                controller->SetData({bytes.data(), static_cast<uint32_t>(bytes.size())}, false);
            }
        }
    });
}

} // namespace Norvane::JuceNorvaneLib
