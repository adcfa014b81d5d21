#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/curves/DraggablePoint.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class TimeRuler;

// Scrolls a time ruler (and the editor laid on it) while a point of the editor is dragged beyond
// the visible window, and keeps the dragged point under the pointer as the content moves. A drag
// starts a 33 ms timer that keeps scrolling while the pointer stays outside, even without new mouse
// events; mouse-up stops it. Message thread only.
class MouseBoundsScroll : public DeclarativeUI::ISmartComponentListener, private juce::Timer
{
public:
    static constexpr int kStepIntervalMs = 33;

    // Throws CException for a missing or wrong dragged component or ruler.
    static MouseBoundsScroll* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    MouseBoundsScroll(const std::string& inTitle, DeclarativeUI::SmartComponent* inDraggedComponent,
                      TimeRuler* inRuler);
    ~MouseBoundsScroll() override;

    // One scroll step: the point follows the last step, then the next step is computed and applied.
    void Step();
    int GetStep() const { return mStep; }
    bool IsScrolling() const { return isTimerRunning(); }

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseDrag(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseUp(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    // The timer's work; public so that tests pump it.
    void timerCallback() override;

private:
    // Half the dragged point's size; 0 when no point is dragged.
    int Margin() const;
    // The scroll that brings the dragged point back inside the window; 0 when none is dragged.
    int NextStep() const;

    TimeRuler* mRuler;
    IMouseBoundsScrollComp* mScrollComp = nullptr;
    DeclarativeUI::SmartComponent* mDragged;
    int mStep = 0;
    bool mInStep = false;
};

// Answers "LastPtPositionAsked" with "SendLastPtPosition": the right-most end position over
// several envelope editors, so that one zoom control can fit them all. Message thread only.
class MultiEnvAutoZoom : public DeclarativeUI::Signals,
                         public DeclarativeUI::Slots,
                         public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws CException for a child other than "comp" with a name, or a component that is missing
    // or holds no points.
    static MultiEnvAutoZoom* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                    DeclarativeUI::UIBuilderContext& ioContext);

    explicit MultiEnvAutoZoom(const std::string& inTitle);
    ~MultiEnvAutoZoom() override;

    void AddOwner(DraggablePoint::Owner* inOwner);
    // The largest end position of the editors (0 when none reports one).
    double LastPointPosition() const;
    void LastPtPositionAsked();

    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    struct Editor
    {
        DraggablePoint::Owner* mOwner;
        DeclarativeUI::SmartComponent* mComponent; // null for an owner that is no smart component
    };
    std::vector<Editor> mOwners;
    DeclarativeUI::Signal<void(double)> mSignalLastPtPosition;
};

} // namespace Norvane::JuceNorvaneLib
