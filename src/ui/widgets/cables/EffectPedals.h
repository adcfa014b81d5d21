#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

struct EffectPedalsAttributes
{
    std::string mInCableImage;
    std::vector<std::string> mOutCableImages;       // one per slot
    std::vector<std::string> mDirectOutCableImages; // one per slot
    std::vector<std::string> mLinkCableImages;      // one per span 1 .. slots - 1
    std::string mNoStompImage;
    std::string mNoStompDirectImage;
    int mSlotWidth = 0;
    int mNbSlots = 0;
};

// A row of effect slots (element "effect-pedals"): a pedal slot then effect slots, each showing
// the child its selector picks, every effect in at most one slot, and the cable pictures that
// join the occupied slots in order. Bound parameters: the output switch (0: direct out), the
// pedal selector, then one selector per effect slot. Message thread only.
class EffectPedals : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws when the attributes and the binding do not fit (nb-slots is the number of bound
    // parameters less one, every picture list has its size).
    EffectPedals(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, const EffectPedalsAttributes& inAttributes);
    ~EffectPedals() override;

    static EffectPedalsAttributes GetEffectPedalsAttribute(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                           DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateCables();

    int GetSlotCount() const { return mSlotCount; }
    const std::vector<int>& GetChain() const { return mChain; }

private:
    // The cable pictures of every slot (a missing picture is logged and left out).
    void MakeCables();
    int IndexOf(int inSlotParam);
    // The slot's x for the board's current width.
    int SlotX(int inSlot) const;
    // Where a picture goes from its place: its bottom-left there, its top-left there, or its
    // top-left there with a margin of 20 x 10 px.
    enum class CablePlacement
    {
        kAbove,
        kBelow,
        kPadded
    };
    // A registered, visible picture component (null when its picture does not load).
    SmartComponent* MakeCable(const std::string& inName, const std::string& inImage, juce::Point<int> inPlace,
                              CablePlacement inPlacement, bool inOnTop);
    float Fraction() const;

    EffectPedalsAttributes mAttributes;
    int mSlotCount = 0;
    float mSlotWidth = 0.0f;
    float mSlotFraction = 0.0f;
    bool mFractionKnown = false;
    std::vector<SmartComponent*> mPedals;
    std::vector<SmartComponent*> mEffects;
    std::vector<SmartComponent*> mInCables;
    std::vector<SmartComponent*> mOutCables;
    std::vector<SmartComponent*> mDirectOutCables;
    std::vector<std::vector<SmartComponent*>> mLinkCables; // [from][to], null where none
    SmartComponent* mNoStompCable = nullptr;
    SmartComponent* mNoStompDirectCable = nullptr;
    std::vector<int> mChain;
};

// A cable picture between two slots (element "stomp-cable"); it draws only its drawing attributes.
class StompCable : public DeclarativeUI::SmartComponent
{
public:
    StompCable(const std::string& inName, int inFromSlot, int inToSlot);
    static StompCable* Create(rapidxml::xml_node<char>* inNode, const std::string& inName);

    int mFromSlot = 0;
    int mToSlot = 0;
};

// Reads an optional sign and leading decimal digits of an element's own attribute (0 without a
// number); throws the required-attribute error when the attribute is absent.
int ReadLeadingInt(rapidxml::xml_node<char>* inNode, const char* inAttribute, bool inRequired, int inDefault);

} // namespace Norvane::JuceNorvaneLib
