#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The A/B switch: two complete sets of values of the instrument's preset parameters, state A (the
// live one, followed as the parameters change) and state B (in reserve). Slot "SwitchStates" swaps
// them (one undo step, the parameter writes of the swap unrecorded), "DuplicateState" copies A into
// B; signal "StartSwitchingStates" tells 1 before a swap writes and 0 after, signal "PlayingState"
// which of the two the instrument plays after a swap (0: the first, 1: the other one), so that the
// switch can show it. Message thread only.
class ABComparison : public DeclarativeUI::IViewControlled,
                     public DeclarativeUI::ISmartComponentListener,
                     public DeclarativeUI::Signals,
                     public DeclarativeUI::Slots
{
public:
    // The most bytes of a data parameter the states keep.
    static constexpr uint32_t kDataBytes = 5120;

    // Needs the named parameters "LastVSTParam" and "LastInternalParam" in its list.
    static ABComparison* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                DeclarativeUI::UIBuilderContext& ioContext);
    // The compared parameters: host ids 0..inLastHostId, then internal ids from bit 31 up to
    // inLastInternalId, each only when a controller of it exists that presets keep and that loading
    // does not pass over.
    static std::vector<int32_t> AdmittedParams(DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                               int32_t inLastHostId, int32_t inLastInternalId);

    ABComparison(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds);
    ~ABComparison() override;

    void SwitchStates();
    // inRecord false: no undo step (the first capture, when the editor opens).
    void DuplicateState(bool inRecord = true);

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;

private:
    struct Data
    {
        std::vector<uint8_t> mBytes = std::vector<uint8_t>(kDataBytes, 0);
        uint32_t mSize = 0;
    };
    struct DataStates
    {
        Data mCurrent;
        Data mOther;
    };
    void Capture(int32_t inParamId);

    std::map<int32_t, float> mCurrentValues;
    std::map<int32_t, float> mOtherValues;
    std::map<int32_t, DataStates> mData;
    bool mSwitching = false;
    // Every swap, undone ones too, turns to the other state.
    bool mPlayingOther = false;
    DeclarativeUI::SignalInt mStartSwitchingStates;
    DeclarativeUI::SignalInt mPlayingState;
    // Shared with the undo steps, which may outlive the action (cleared by the destructor).
    std::shared_ptr<ABComparison*> mSelf = std::make_shared<ABComparison*>(this);
};

} // namespace Norvane::JuceNorvaneLib
