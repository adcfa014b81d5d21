#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// One span of a dispatched data block: the parameter it goes to (-1: skipped) and its length.
struct DispatchDataBlock
{
    int32_t mParamId = -1;
    int32_t mSize = 0;
};

// Ties a source parameter to destination parameters. Block mode (the element has "data_block"
// children): the source's data block is cut into spans, each skipped or handed to one destination
// (1 byte: byte / 255; 4 bytes: a little-endian float; else the bytes themselves), and optionally
// the block is rebuilt from the destinations when one of them changes. Single mode: the source's
// value (or item index plus an offset, for a discrete destination) is copied to one destination,
// optionally only while the destination holds a given value. Message thread only.
class DataDispatcher : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws CException for a malformed element.
    static DataDispatcher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                  DeclarativeUI::UIBuilderContext& ioContext);
    static std::vector<DispatchDataBlock> GetDispatchDataBlocks(rapidxml::xml_node<char>* inElement,
                                                                DeclarativeUI::UIBuilderContext& ioContext);

    DataDispatcher(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                   int32_t inSourceId, bool inBlockMode, std::vector<DispatchDataBlock> inEntries,
                   float inDestinationCondition, float inDestinationOffset);
    ~DataDispatcher() override;

    void SetRebuildOnDestinationChange(bool inOn) { mRebuildOnDestinationChange = inOn; }

    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateViewWhenChildrenChange(int32_t inParamId);
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

private:
    void DispatchBlock();
    void DispatchSingle();

    int32_t mSourceId;
    bool mBlockMode;
    std::vector<DispatchDataBlock> mEntries;
    float mDestinationCondition;
    float mDestinationOffset;
    bool mRebuildOnDestinationChange = false;
    bool mDispatching = false;
};

} // namespace Norvane::JuceNorvaneLib
