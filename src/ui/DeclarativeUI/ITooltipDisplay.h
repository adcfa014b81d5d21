#pragma once

#include "DeclarativeUI/ParamTooltipEntry.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class IViewControlled;
class SmartComponent;
} // namespace DeclarativeUI

// A panel the tooltip managers write on: a line of notification text and, when the panel has it
// switched on, a bubble of entries beside the hovered control. Message thread only.
class ITooltipDisplay
{
public:
    virtual ~ITooltipDisplay() = default;

    virtual void ShowNotification(const std::string& inText) = 0;
    virtual void ShowPopup(const std::vector<ParamTooltipEntry>& inEntries) = 0;
    // Hides the line and the bubble.
    virtual void HideMessages() = 0;

    // Whether parameter tooltips, and text tooltips, also show the bubble.
    virtual bool IsPopupActive() const = 0;
    virtual bool IsTextPopupActive() const = 0;
    // 0 values, 1 descriptions, 2 values followed by descriptions.
    virtual int GetDescriptionMode() const = 0;
    virtual juce::Colour GetPopupTextColour() const = 0;
    // Whether the control just entered may show the bubble.
    virtual void SetPopupAllowed(bool inAllowed) = 0;
    // Aims the bubble at the component and restarts its entry marker.
    virtual void TargetPopup(DeclarativeUI::SmartComponent* inComponent) = 0;
    // Stops the bubble's entry marker.
    virtual void StopPopupMarker() = 0;

    // A panel that has the engine describe the hovered control's parameter answers true, and
    // takes the hovered control (null: none any more).
    virtual bool DescribesHoveredParameter() const { return false; }
    virtual void RequestDescription(DeclarativeUI::IViewControlled* /*inControl*/) {}

    // The line and the bubble have one writer at a time, so that two managers that both know the
    // hovered control (a bound control with a tooltip text of its own) do not take turns on them at
    // every refresh. A writer takes them when they are free, already its own, or held by a writer of
    // a lower rank (a control's own tooltip text outranks its parameter line); false: another
    // writer holds them. They are free again when their writer lets go.
    bool TakeLine(const void* inWriter, int inRank)
    {
        if (mLineWriter && mLineWriter != inWriter && inRank <= mLineRank)
            return false;
        mLineWriter = inWriter;
        mLineRank = inRank;
        return true;
    }
    void ReleaseLine(const void* inWriter)
    {
        if (mLineWriter == inWriter)
            mLineWriter = nullptr;
    }

private:
    const void* mLineWriter = nullptr;
    int mLineRank = 0;
};

} // namespace Norvane::JuceNorvaneLib
