/*
 * Keeps one source parameter and its destination parameters in step. Create reads the element into
 * a list of spans, binds the source and the destinations to one object and runs a first pass, so
 * the destinations match the source from the start. After that, changes enter through
 * UpdateViewFromModel: a change of the source is cut into spans or copied as a single value, and a
 * change of a destination may rebuild the source's block. Both directions walk the same entry list
 * with the same running offset, so the order and sizes of the entries define the layout of the
 * block. One flag, mDispatching, keeps the two directions from triggering each other.
 */
#include "GUIActions/wiring/DataDispatcher.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "xml_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Norvane::JuceNorvaneLib {

namespace {

constexpr float kByteScale = 0.003921569f; // 1 / 255
const char* const kShortBlockError = "Data Dispatcher : there is more target blocks than available data !";

// rapidxml names and values carry their own length and need not end in a null character, so the
// length is passed along here and wherever a value is read.
std::string NameOf(const rapidxml::xml_node<char>* inNode)
{
    return std::string(inNode->name(), inNode->name_size());
}

// A span length from its attribute; a length of 0 or less cannot cut a block and is refused.
int32_t SpanLength(const rapidxml::xml_attribute<char>* inAttribute, const std::string& inNodeName)
{
    const std::string text(inAttribute->value(), inAttribute->value_size());
    // std::atoi gives 0 for text that does not start with a number, so such text ends in the
    // refusal below just like "0" or "-3".
    const int32_t length = std::atoi(text.c_str());
    if (length <= 0)
        NTHROW("[DATA DISPATCHER] Invalid " + std::string(inAttribute->name(), inAttribute->name_size()) + " " +
               text + " for node " + inNodeName + ": required a length above 0");
    return length;
}

// The id of the parameter named by "forward_to", with the node's own "internal" attribute.
int32_t ForwardedId(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext)
{
    rapidxml::xml_attribute<char>* forward = inNode->first_attribute("forward_to");
    if (!forward)
        NTHROW("No parameter attribute for node " + NameOf(inNode));
    return DeclarativeUI::ParametersAttributes(inNode, NameOf(inNode), forward, ioContext).mId;
}

float FloatAttribute(rapidxml::xml_node<char>* inElement, const char* inName, float inDefault)
{
    const rapidxml::xml_attribute<char>* attribute = inElement->first_attribute(inName);
    if (!attribute)
        return inDefault;
    return std::stof(std::string(attribute->value(), attribute->value_size()));
}

// The source comes first, then each destination in entry order. Skipped spans have no parameter,
// so their -1 must not reach the binding.
std::vector<int32_t> BoundIds(int32_t inSourceId, const std::vector<DispatchDataBlock>& inEntries)
{
    std::vector<int32_t> ids{inSourceId};
    for (const DispatchDataBlock& entry : inEntries)
        if (entry.mParamId != -1)
            ids.push_back(entry.mParamId);
    return ids;
}

// Clears the flag on every way out of a dispatch.
struct FlagGuard
{
    explicit FlagGuard(bool& ioFlag) : mFlag(ioFlag) { mFlag = true; }
    ~FlagGuard() { mFlag = false; }
    bool& mFlag;
};

} // namespace

// Children become entries in document order, and that order is the byte layout: skip="2", then
// block_size="1", then a child without a size give spans at offsets 0, 2 and 3, the last one 4
// bytes long. A "skip" attribute wins over "forward_to", which is then not read. With no child at
// all, the element itself must carry "forward_to" and becomes the only entry, the one
// DispatchSingle uses.
std::vector<DispatchDataBlock> DataDispatcher::GetDispatchDataBlocks(rapidxml::xml_node<char>* inElement,
                                                                     DeclarativeUI::UIBuilderContext& ioContext)
{
    std::vector<DispatchDataBlock> entries;
    DeclarativeUI::UIBuilderUtils::ForEachChildNode(
        inElement, ioContext,
        [&](rapidxml::xml_node<char>* inChild) {
            const std::string name = NameOf(inChild);
            if (name != "data_block")
                NTHROW("[DATA DISPATCHER] Unknown node " + name);
            DispatchDataBlock entry;
            if (const rapidxml::xml_attribute<char>* skip = inChild->first_attribute("skip"))
                entry.mSize = SpanLength(skip, name);
            else
            {
                entry.mParamId = ForwardedId(inChild, ioContext);
                const rapidxml::xml_attribute<char>* size = inChild->first_attribute("block_size");
                entry.mSize = size ? SpanLength(size, name) : 4;
            }
            entries.push_back(entry);
        },
        0);
    if (entries.empty())
        entries.push_back({ForwardedId(inElement, ioContext), 4});
    return entries;
}

DataDispatcher* DataDispatcher::Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext)
{
    const DeclarativeUI::ParametersAttributes source(inElement, inTitle, ioContext, "param");
    bool blockMode = false;
    // One child element is enough to select block mode; text and comment nodes do not count.
    for (rapidxml::xml_node<char>* child = inElement->first_node(); child && !blockMode; child = child->next_sibling())
        blockMode = child->type() == rapidxml::node_element;
    std::vector<DispatchDataBlock> entries = GetDispatchDataBlocks(inElement, ioContext);
    // -1 stands for "no condition" and is the value DispatchSingle tests for, so the two must stay
    // the same.
    const float condition = FloatAttribute(inElement, "if_dest_equals", -1.0f);
    const float offset = FloatAttribute(inElement, "dest_offset", 0.0f);
    // The unique_ptr frees the dispatcher if reading the next attribute or the first dispatch
    // throws; release() then hands ownership to the caller.
    auto dispatcher = std::make_unique<DataDispatcher>(inTitle, ioContext.mGenerator, source.mId, blockMode,
                                                       std::move(entries), condition, offset);
    if (const rapidxml::xml_attribute<char>* rebuild = inElement->first_attribute("build_data_when_children_changed"))
        dispatcher->SetRebuildOnDestinationChange(xml_tools::GetBoolAttribute(rebuild, inTitle));
    // The destinations start from the source as it stands: a source that changed while no editor
    // was open is not missed.
    dispatcher->UpdateViewFromModel(source.mId);
    return dispatcher.release();
}

// BoundIds must read inEntries before it is moved into mEntries. That holds because base classes
// are initialised before members.
DataDispatcher::DataDispatcher(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                               int32_t inSourceId, bool inBlockMode, std::vector<DispatchDataBlock> inEntries,
                               float inDestinationCondition, float inDestinationOffset)
    : IViewControlled(inGenerator, BoundIds(inSourceId, inEntries), nullptr),
      ISmartComponentListener(inTitle),
      mSourceId(inSourceId),
      mBlockMode(inBlockMode),
      mEntries(std::move(inEntries)),
      mDestinationCondition(inDestinationCondition),
      mDestinationOffset(inDestinationOffset)
{
}

DataDispatcher::~DataDispatcher() = default;

void DataDispatcher::UpdateViewFromModel(int32_t inParamId)
{
    // The destinations are bound here as well, so a write made during a dispatch can call back
    // into this method. Such nested calls are dropped; otherwise a forwarded span could start a
    // rebuild of the block it came from.
    if (mDispatching)
        return;
    FlagGuard guard(mDispatching);
    if (inParamId != mSourceId)
        UpdateViewWhenChildrenChange(inParamId);
    else if (mBlockMode)
        DispatchBlock();
    else
        DispatchSingle();
}

// Writes the spans in order and stops at the first one that does not fit, while the destinations
// already written keep their new values. With spans of 2, 1 and 4 bytes and a block of 6, the
// second span is handled at offset 2, then 3 + 4 = 7 exceeds 6 and the error is logged. A null
// data pointer gives an empty block, so the first entry already ends there.
void DataDispatcher::DispatchBlock()
{
    const ParamDataView data = GetParameterController(mSourceId)->GetData();
    const auto* bytes = static_cast<const uint8_t*>(data.mData);
    // The block may change under a forwarded write; work on a copy.
    const std::vector<uint8_t> block(bytes, bytes ? bytes + data.mSize : bytes);
    size_t offset = 0;
    for (const DispatchDataBlock& entry : mEntries)
    {
        const size_t size = static_cast<size_t>(entry.mSize);
        if (offset + size > block.size())
        {
            NLOG("parameters", kLogError, kShortBlockError);
            return;
        }
        if (entry.mParamId != -1)
        {
            if (size == 1)
                SetParamValue(entry.mParamId, static_cast<float>(block[offset]) * kByteScale, true);
            else if (size == 4)
            {
                float value = 0.0f;
                std::memcpy(&value, block.data() + offset, sizeof(value)); // little-endian machines only
                // The block comes from a preset or the host's state: a value that is not a number is
                // refused, any other is held to the normalised range.
                if (!std::isfinite(value))
                {
                    NLOG("parameters", kLogError, "Data Dispatcher : a value that is not a finite number is refused for "
                         "parameter ", entry.mParamId);
                    // The continue skips the advance at the end of the loop, so it is done here;
                    // without it the next entry would read these same bytes again.
                    offset += size;
                    continue;
                }
                value = std::clamp(value, 0.0f, 1.0f);
                IParameterController* destination = GetParameterController(entry.mParamId);
                // An equal value is not written again, so a repeated block leaves this destination
                // alone.
                if (value != destination->GetValue())
                    destination->SetValue(value, false);
            }
            else
                GetParameterController(entry.mParamId)
                    ->SetData({block.data() + offset, static_cast<uint32_t>(size)}, false);
        }
        // Skipped spans advance the offset too; that is their whole effect.
        offset += size;
    }
}

// Copies the source to the first entry's destination, by item index when the destination is
// discrete and by normalised value otherwise. The condition is compared in the same unit: an item
// index in the first case, an exact float in the second.
void DataDispatcher::DispatchSingle()
{
    const int32_t destinationId = mEntries.front().mParamId;
    IParameterController* destination = GetParameterController(destinationId);
    IParameterController* source = GetParameterController(mSourceId);
    float value = 0.0f;
    if (destination->IsDiscrete())
    {
        const int32_t current = destination->GetDiscreteIndex();
        if (mDestinationCondition != -1.0f && static_cast<float>(current) != mDestinationCondition)
            return;
        // The offset loses its fraction towards zero: source index 2 with offset 1.7 gives 3,
        // which in a destination of 5 items is written as 3 / 4 = 0.75.
        const int32_t index = source->GetDiscreteIndex() + static_cast<int32_t>(std::trunc(mDestinationOffset));
        if (current == index)
            return;
        const int32_t last = destination->GetNbDiscreteValues() - 1;
        // An offset can move the index past either end: the value stays a normalised one.
        value = last > 0 ? std::clamp(static_cast<float>(index) / static_cast<float>(last), 0.0f, 1.0f) : 0.0f;
    }
    else
    {
        const float current = destination->GetValue();
        if (mDestinationCondition != -1.0f && current != mDestinationCondition)
            return;
        value = source->GetValue();
        if (value == current)
            return;
    }
    SetParamValue(destinationId, value, false);
}

// Rebuilds the whole block from all destinations, whichever one changed, so the parameter is not
// used. Reached through UpdateViewFromModel, it runs with mDispatching set, and the new block is
// not dispatched back.
void DataDispatcher::UpdateViewWhenChildrenChange(int32_t)
{
    if (!mBlockMode || !mRebuildOnDestinationChange)
        return;
    IParameterController* source = GetParameterController(mSourceId);
    const ParamDataView data = source->GetData();
    const auto* bytes = static_cast<const uint8_t*>(data.mData);
    // Skipped spans and the bytes after the last entry keep what the source holds.
    std::vector<uint8_t> block(bytes, bytes ? bytes + data.mSize : bytes);
    size_t offset = 0;
    for (const DispatchDataBlock& entry : mEntries)
    {
        const size_t size = static_cast<size_t>(entry.mSize);
        if (offset + size > block.size())
        {
            NLOG("parameters", kLogError, kShortBlockError);
            // Unlike DispatchBlock, this leaves only the loop: the spans filled so far are still
            // written to the source.
            break;
        }
        if (entry.mParamId != -1)
        {
            IParameterController* destination = GetParameterController(entry.mParamId);
            if (size == 1)
            {
                // The inverse of the dispatch's byte scaling.
                const float value = std::clamp(destination->GetValue(), 0.0f, 1.0f);
                // Rounding to the nearest integer makes the round trip exact: byte 128 is
                // dispatched as about 0.50196, and 0.50196 * 255 gives 128 again, where truncation
                // could lose one.
                block[offset] = static_cast<uint8_t>(std::lround(value * 255.0f));
            }
            else if (size == 4)
            {
                const float value = destination->GetValue();
                std::memcpy(block.data() + offset, &value, sizeof(value));
            }
            else
            {
                const ParamDataView child = destination->GetData();
                // Data shorter than the span leaves the rest of the span as the source had it, and
                // longer data is cut so that it cannot run into the next span.
                if (child.mData)
                    std::memcpy(block.data() + offset, child.mData, std::min<size_t>(size, child.mSize));
            }
        }
        offset += size;
    }
    source->SetData({block.data(), static_cast<uint32_t>(block.size())}, false);
}

} // namespace Norvane::JuceNorvaneLib
