#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A numbered family of parameters (prefix, 1 to N, suffix): one member is the master, others are
// linked to it and follow its moves (its value, their own offset from it, or the same step),
// clamped to 0..1. The statuses come on "LinkedComponentParamDispatcherStatus" (0 unlinked,
// 1 linked, 3 master), the master's moves on "lcpdParamChanged". In signal mode the followers are
// asked for on "lcpd_updateparam" instead of being set.
class LinkedComponentParamDispatcher : public DeclarativeUI::ISmartComponentListener,
                                       public DeclarativeUI::IViewControlled,
                                       public DeclarativeUI::Signals,
                                       public DeclarativeUI::Slots
{
public:
    static LinkedComponentParamDispatcher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                                  DeclarativeUI::UIBuilderContext& ioContext);

    LinkedComponentParamDispatcher(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                   const std::vector<int32_t>& inParamIds, bool inSignalMode, bool inAbsoluteLink,
                                   bool inKeepDifference);
    ~LinkedComponentParamDispatcher() override;

    void SetStatus(int inPosition, int inStatus);
    void MasterChanged(int inParamId, float inValue);
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

private:
    // -1 until a member is made the master: nothing follows before.
    int32_t mMasterParamId = -1;
    std::unordered_map<int32_t, float> mLinkedDifferences;
    // Members linked while no master was named: their difference is taken from the first master.
    std::unordered_set<int32_t> mLinkedBeforeMaster;
    bool mKeepDifference;
    float mMasterValue = -1.0f;
    bool mSignalMode;
    bool mAbsoluteLink;
    DeclarativeUI::Signal<void(int, float)> mUpdateParam;
};

} // namespace Norvane::JuceNorvaneLib
