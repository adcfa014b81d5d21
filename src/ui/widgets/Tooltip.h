#pragma once

#include "DeclarativeUI/ParamTooltipEntry.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The message manager's speech bubble: a rounded box with an arrow pointing at the hovered
// control, on its right, or on its left when the screen leaves no room there. Its timer is a
// one-shot marker that the tooltip managers start when the mouse enters a control: while it runs
// the message manager does not set the bubble's window up again. Message thread only.
class TooltipComponent : public DeclarativeUI::SmartComponent, public juce::Timer
{
public:
    static constexpr int kEnterMarkerMs = 350;
    static constexpr int kUnset = 0x7fffffff;

    explicit TooltipComponent(const std::string& inName);
    ~TooltipComponent() override;

    // Shows the flagged entry (else the first) in its colour, or the default one; the same text
    // again changes nothing else.
    void ShowEntries(const std::vector<ParamTooltipEntry>& inEntries);
    // Places the bubble beside the target, or at the target's corner plus the popup position.
    void PlaceNextToTarget();
    // The hovered control on the screen and its "popup-position" offset; the flip is recomputed.
    void SetTarget(juce::Rectangle<int> inScreenBounds, juce::Point<int> inPopupPosition);

    void PaintBackground(juce::Graphics& g) override;
    void timerCallback() override { stopTimer(); }

    const std::string& GetShownText() const { return mText; }
    bool IsFlipped() const { return mFlipped; }

    // The user area of the display holding a screen point (JUCE's displays unless a test sets it;
    // without any display, no edge).
    std::function<juce::Rectangle<int>(juce::Point<int>)> mUserAreaAt;

    juce::Colour mDefaultEntryColour{0xffffffffu};
    float mLineHeight = 0.0f;
    float mArrowHeightInset = 0.0f;
    float mArrowLength = 0.0f;
    std::string mText;
    juce::Rectangle<int> mTargetBounds;
    juce::Point<int> mPopupPosition{kUnset, kUnset};
    bool mFlipped = false;
    bool mResetFlip = true;

private:
    juce::Rectangle<int> UserAreaAt(juce::Point<int> inPoint) const;
};

} // namespace Norvane::JuceNorvaneLib
