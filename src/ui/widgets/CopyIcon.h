#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The colours of a copy icon, as its element gives them.
struct CopyIconColours
{
    juce::Colour mDefaultText;  // "default-color": looks 0 and 2
    juce::Colour mOnText;       // "selected-color": look 1
    juce::Colour mActiveText;   // "active-color": look 3
    juce::Colour mDefaultDisc;  // "default-circle-color": looks 0 and 2
    juce::Colour mActiveDiscA;  // "active-circle-color" darkened: look 1, start of the animation of look 3
    juce::Colour mActiveDiscB;  // "active-circle-color" darkened: look 3, end of the animation
};

// A small disc badge that follows the look of one partial of a partial selector (looks: 3 active,
// 1 on, 2 hovered, 0 normal or dimmed): a coloured disc under the component's text. Its slot
// "UpdateStatus" (item index, look) takes the look of its own partial only. The copy selector
// shows which icons can take a copy through the copy state and the colour animation.
// Message thread only.
class CopyIcon : public DeclarativeUI::SmartComponent, public juce::Timer
{
public:
    static constexpr int kAnimationTickMs = 20;
    static constexpr int kAnimationCycles = 3;

    CopyIcon(const std::string& inName, int64_t inPartial, const CopyIconColours& inColours, bool inHover,
             bool inShowOnCopy);
    ~CopyIcon() override;

    static CopyIcon* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                            DeclarativeUI::UIBuilderContext& ioContext);
    // "active-circle-color" as the disc of the on and active looks: red, green and blue scaled
    // down and truncated, alpha kept.
    static juce::Colour DarkenActiveDisc(juce::Colour inColour);

    // A look of the selector's item inItemIndex; only the icon's own partial (index + 1) applies it.
    void UpdateStatus(int inItemIndex, int inLook);
    // 1 while the copy selector waits for the target of a copy, 0 otherwise.
    void SetCopyState(int inState) { mCopyState = inState; }
    int GetCopyState() const { return mCopyState; }
    // Plays the colour animation (three cycles of 20 ms ticks), then puts the look's colours back.
    void StartAnimation();
    bool IsAnimating() const { return mAnimating; }

    int GetStatus() const { return mStatus; }
    int64_t GetPartialNumber() const { return mPartial; }
    juce::Colour GetDiscColour() const { return mBgColour; }
    juce::Colour GetTextColour() const { return mTextColour; }
    const CopyIconColours& GetColours() const { return mColours; }

    void timerCallback() override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;

private:
    // Sets the text and disc colours of the stored look and keeps them as the target colours.
    void ApplyLook();

    int64_t mPartial = 1;
    CopyIconColours mColours;
    bool mHover = false;
    bool mShowOnCopy = false;
    bool mAnimating = false;
    int mAnimationCycles = 0;
    int mAnimationStep = 0;
    int mStatus = 0;
    int mCopyState = 0;
    juce::Colour mTargetDisc;
    juce::Colour mTargetText;
};

} // namespace Norvane::JuceNorvaneLib
