#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Slots of its own that forward what reaches them to slots of other components and actions (its
// targets), in one of eighteen transfer modes: route to the n-th target, broadcast, append an
// index, re-map an index through the argument table, drop the arguments, or AND/OR int inputs.
// Everything is checked and connected while it is built; afterwards it only forwards.
class SignalDispatcher : public DeclarativeUI::ISmartComponentListener, public DeclarativeUI::Slots
{
public:
    struct Target
    {
        // Null for a placeholder.
        DeclarativeUI::Slots* mSlotOwner = nullptr;
        // Expires with the slot owner: a destroyed target is never called.
        std::weak_ptr<void> mLifeToken;
        std::string mTitle;
        std::string mSlotName;
        DeclarativeUI::SignalSlotEntry mSlot;
    };

    SignalDispatcher(const std::string& inTitle, std::string inMode, uint32_t inGeneratedSlots,
                     std::vector<std::string> inArguments);
    ~SignalDispatcher() override;

    static SignalDispatcher* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                    DeclarativeUI::UIBuilderContext& ioContext);

    // The "arguments" text as a list: one leading "," skipped, every other field kept.
    static std::vector<std::string> SplitArguments(const std::string& inText);
    // The "nb-generated-slots" text as a count; refuses negative values and values past 32 bits.
    static uint32_t ReadGeneratedSlotCount(const std::string& inText, const std::string& inTitle,
                                           const DeclarativeUI::UIBuilderContext& inContext);

    void ParseTargetNode(rapidxml::xml_node<char>* inNode, DeclarativeUI::UIBuilderContext& ioContext);
    void AddTarget(DeclarativeUI::Slots* inSlotOwner, const std::string& inTitle, const std::string& inSlotName);
    void GenerateSlots();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    const std::string& GetMode() const { return mMode; }
    size_t GetTargetCount() const { return mTargets.size(); }

private:
    void ConnectTargets(DeclarativeUI::SignalSlotType inType, const std::string& inTypeText);
    template <typename Signature, typename... Args>
    void CallChild(size_t inIndex, Args&&... inArgs);
    template <typename Signature, typename... Args>
    void TransferToChild(int inIndex, Args&&... inArgs);
    template <typename Signature, typename... Args>
    void CallAll(const Args&... inArgs);
    // The table entry of an index, or null when the call is dropped (logged when out of range).
    const std::string* ReindexEntry(int inIndex);
    void UpdateAnd(int inInput, int inValue);
    void UpdateOr(int inInput, int inValue);
    void SendResult(bool inResult);

    void CheckNoArguments() const;
    void CheckAtMostOneTarget() const;

    std::string mMode;
    uint32_t mGeneratedSlots;
    std::vector<std::string> mArguments;
    std::vector<Target> mTargets;
    std::vector<int32_t> mInputStates;
};

} // namespace Norvane::JuceNorvaneLib
