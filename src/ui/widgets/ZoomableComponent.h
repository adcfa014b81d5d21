#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace Norvane::JuceNorvaneLib {

class Button;

// A JUCE viewport that tells its listeners (not owned) of every new visible area.
class NorvaneViewport : public juce::Viewport
{
public:
    class IListener
    {
    public:
        virtual ~IListener() = default;
        virtual void OnVisibleAreaChanged(const juce::Rectangle<int>& inNewVisibleArea) = 0;
    };

    NorvaneViewport() : juce::Viewport("Viewport") {}

    void AddListener(IListener* inListener) { mListeners.insert(inListener); }
    void RemoveListener(IListener* inListener) { mListeners.erase(inListener); }
    void visibleAreaChanged(const juce::Rectangle<int>& inNewVisibleArea) override;

private:
    std::set<IListener*> mListeners;
};

// A scroll area around one of its children, the attached component: a drag zooms it horizontally
// (vertically with Shift) or scrolls it, Ctrl-double-click resets the zoom, the optional children
// "h_zoom_in" and "h_zoom_out" zoom by a tenth, and a drag near the top or bottom edge scrolls on
// its own ("ChildDraggedY", AutoScrollNearEdges). "IsScrolling" is 1 while the view moves and 0 half
// a second after it stopped. Message thread only.
class ZoomableComponent : public DeclarativeUI::SmartComponent,
                          public DeclarativeUI::ISmartComponentListener,
                          public juce::MultiTimer,
                          public NorvaneViewport::IListener
{
public:
    static constexpr int kEndOfScrollTimer = 0;
    static constexpr int kAutoScrollTimer = 1;
    static constexpr int kEndOfScrollMs = 500;
    static constexpr int kAutoScrollDelayMs = 500;
    static constexpr int kAutoScrollTickMs = 20;
    // Height of the top and bottom zones that start auto-scrolling, and the pixels per tick there.
    static constexpr int kEdgeZone = 10;
    static constexpr int kEdgeStep = 10;

    explicit ZoomableComponent(const std::string& inName);
    ~ZoomableComponent() override;

    static ZoomableComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void OpenGLContextCreated() override;
    void OpenGLContextClosing() override;
    void RefreshSnapshots() override;
    void RenderOpenGL(juce::Point<int> inOffset) override;

    // Events of the controller (and its nested children) and of the component itself.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;

    // The zoom buttons.
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    void timerCallback(int inTimerId) override;
    void OnVisibleAreaChanged(const juce::Rectangle<int>& inNewVisibleArea) override;

    // Mode 1: starts scrolling by kEdgeStep pixels per tick when y (in this component) enters the
    // top or bottom zone, and stops on the next call; mode 0: follows the content y given.
    void AutoScrollNearEdges(int inY);

    NorvaneViewport& GetViewport() { return *mViewport; }
    juce::Component* GetAttachedComponent() const { return mAttached.get(); }
    // The attached component: found by name through the zoomable, though its viewport shows it.
    DeclarativeUI::SmartComponent* GetHeldChild() const override { return mAttached.get(); }
    bool IsScrolling() const { return mScrolling; }
    bool IsZoomDragging() const { return mZoomDragging; }
    int32_t GetAutoScrollStep() const { return mAutoScrollStep; }

    // 1 = edge zones, 0 = follow a position; callers set it before AutoScrollNearEdges.
    int32_t mAutoScrollMode = 1;

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;

private:
    // Widens (or narrows) the attached component by the factor around x (in this component),
    // never below this component's width.
    void ZoomHorizontally(float inFactor, float inFactorMinusOne, int inAnchorX);
    void ScrollToProportion(double inX, double inY);
    void AutoScrollTick();
    void DetachController();

    std::unique_ptr<NorvaneViewport> mViewport;
    std::unique_ptr<DeclarativeUI::SmartComponent> mAttached;
    juce::Component::SafePointer<juce::Component> mController;
    std::string mAttachedName;
    std::string mControllerName;
    bool mZooming = true;
    bool mZoomDragging = false;
    bool mStretchWidth = false;
    float mPressScreenPosition[2] = {0.0f, 0.0f};
    int32_t mLastScreenPoint[2] = {-1, -1};
    int32_t mAutoScrollStep = 0;
    Button* mZoomInButton = nullptr;
    Button* mZoomOutButton = nullptr;
    bool mButtonCombos = true;
    bool mScrollXOnDrag = true;
    bool mUseKeyboard = true;
    double mReferenceAspect = -1.0;
    double mPreviousAspect = -1.0;
    double mUnscaledScrollBarWidth = 5.0;
    bool mScrolling = false;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalIsScrolling;
};

} // namespace Norvane::JuceNorvaneLib
