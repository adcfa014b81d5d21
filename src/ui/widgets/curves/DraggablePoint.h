#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The look shared by all the points of one owner.
struct PointStyle
{
    int32_t mShape = 0; // 0 circle, 1 square
    bool mFill = false;
    juce::Colour mColour{0xFFFFFFFFu};
    bool mCircled = false;
    std::string mImagePath;
    bool mDisplayImage = false;
    bool mDisplayOnHover = false;
    bool mDisplayShadow = true;
};

// A handle of a point-based editor. It never moves itself: every wished position goes to its owner
// (already in the owner's coordinates and clamped to its bounds), which applies its constraints and
// re-centres the point. Message thread only.
class DraggablePoint : public DeclarativeUI::SmartComponent, private juce::Timer
{
public:
    static constexpr int kReferenceSize = 26;

    // The editor that holds the points. Every owner is a component: the point reads its size.
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                                    const juce::MouseEvent& inEvent) = 0;
        virtual void OnPointReleased(DraggablePoint*, int, juce::Point<int>, const juce::MouseEvent&) {}
        virtual void OnPointPressed(DraggablePoint*, int, juce::Point<int>, const juce::MouseEvent&) {}
        virtual void OnPointDoubleClicked(DraggablePoint*, int, const juce::MouseEvent&) {}
        virtual void OnPointMouseEnter(DraggablePoint*, int, const juce::MouseEvent&) {}
        virtual void OnPointMouseExit(DraggablePoint*, int, const juce::MouseEvent&) {}
        // How far the owner's content reaches.
        virtual float GetEndPosition() { return 0.0f; }

        PointStyle mPointStyle;
    };

    DraggablePoint(const std::string& inName, Owner* inOwner, int inIndex, juce::Point<int> inCentre);
    ~DraggablePoint() override;

    void SetCenterPosition(int inX, int inY);
    void SetCenterX(int inX);
    void SetCenterY(int inY);
    void ApplyPointStyle(const PointStyle& inStyle);
    void SetDisplayImage(bool inDisplay);
    void SetCircled(bool inCircled);
    void SetPointColour(juce::Colour inColour);

    int GetIndex() const { return mIndex; }
    void SetIndex(int inIndex) { mIndex = inIndex; }
    juce::Point<int> GetDragAnchor() const { return mDragAnchor; }
    void SetDragAnchor(juce::Point<int> inAnchor) { mDragAnchor = inAnchor; }
    juce::Point<float> GetRelativePosition() const { return mRelativePosition; }
    float GetDiameter() const { return mDiameter; }
    juce::Colour GetPointColour() const { return mColour; }
    int GetShape() const { return mShape; }
    bool IsFilled() const { return mFill; }
    bool IsCircled() const { return mCircled; }
    bool IsDisplayingShadow() const { return mDisplayShadow; }
    bool IsDisplayedOnHover() const { return mDisplayOnHover; }
    bool IsDisplayingImage() const { return mDisplayImage; }
    // The drawable's "text-display" flag: off from construction, an owner switches it on.
    void SetTextDisplayed(bool inDisplayed);
    bool IsTextDisplayed() const;
    bool IsGrowing() const { return mGrowing; }
    bool IsShrinking() const { return mShrinking; }

    // Fills a style from a GUI XML node (then its predefined style).
    static void GetPointStyleAttribute(PointStyle& ioStyle, const rapidxml::xml_node<char>* inNode,
                                       const DeclarativeUI::UIBuilderContext& inContext);

    void resized() override;
    bool hitTest(int inX, int inY) override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
    // The hover animation, every 20 ms.
    void timerCallback() override;

private:
    juce::Component* OwnerComponent() const;
    juce::Point<int> ClampToOwner(int inX, int inY) const;

    Owner* mOwner = nullptr;
    int mIndex = 0;
    juce::Point<int> mDragAnchor;
    juce::Point<float> mRelativePosition{1.0f, 1.0f};
    float mDiameter = 10.4f;
    float mLineThickness = 2.0f;
    juce::Colour mColour{0x00000000u};
    int mShape = 0;
    bool mFill = false;
    bool mCircled = false;
    bool mDisplayOnHover = false;
    bool mDisplayImage = false;
    bool mDisplayShadow = true;
    bool mGrowing = false;
    bool mShrinking = false;
};

// The owners whose point drags the mouse-bounds scrolling follows.
class IMouseBoundsScrollComp
{
public:
    struct PointDragInfo
    {
        int mPosition = 0;
        int mIndex = -1;
        std::unique_ptr<juce::MouseEvent> mEvent;

        // Keeps a copy of the event, replacing the previous one.
        void Set(int inPosition, int inIndex, const juce::MouseEvent& inEvent);
    };

    virtual ~IMouseBoundsScrollComp() = default;
    virtual DraggablePoint* GetScrollItem(int inIndex) = 0;

    PointDragInfo mPointDragInfo;
};

// Shows a point's horizontal and vertical randomness ranges around it; takes no mouse input.
class RandomnessMarker : public DeclarativeUI::SmartComponent
{
public:
    RandomnessMarker(const std::string& inName, int inIndex, juce::Point<int> inCentre);

    void PaintBackground(juce::Graphics& g) override;

    int mIndex = 0;
    bool mHighlighted = false;
    juce::Colour mColour{0xFFFFFFFFu};
    int mPointSize = 0;
    float mHorizontalAmount = 0.0f;
    float mVerticalAmount = 0.0f;
};

} // namespace Norvane::JuceNorvaneLib
