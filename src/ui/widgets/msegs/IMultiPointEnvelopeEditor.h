#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/curves/DraggablePoint.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct ParametersAttributes;
}

// The base of the breakpoint envelope editors: a row of draggable points joined by segments bent
// by exponential curves, with optional random markers. It owns the components, the value arrays
// (sized once from "max-points"), every gesture and the drawing; a derived editor supplies the
// model through the read, push and pixel conversion operations. Message thread only.
class IMultiPointEnvelopeEditor : public DeclarativeUI::SmartComponent,
                                  public DraggablePoint::Owner,
                                  public IMouseBoundsScrollComp
{
public:
    class EnvelopeListener
    {
    public:
        virtual ~EnvelopeListener() = default;
        virtual void PointAdded(int /*inIndex*/) {}
        virtual bool CanRemovePoint(int /*inIndex*/) { return true; }
        virtual void PointUpdated(DraggablePoint* /*inPoint*/, int /*inIndex*/) {}
    };

    // The handle in the middle of a segment; a vertical drag bends it.
    class BendableSegment : public DeclarativeUI::SmartComponent
    {
    public:
        BendableSegment(const std::string& inName, IMultiPointEnvelopeEditor* inOwner, int inIndex);
        void SetTension(float inBend);
        float GetTension() const { return mBend; }
        int GetIndex() const { return mIndex; }

        void mouseDown(const juce::MouseEvent& inEvent) override;
        void mouseDrag(const juce::MouseEvent& inEvent) override;
        void mouseUp(const juce::MouseEvent& inEvent) override;
        void mouseDoubleClick(const juce::MouseEvent& inEvent) override;
        void PaintBackground(juce::Graphics& g) override;

    protected:
        IMultiPointEnvelopeEditor* mOwner;
        int mIndex;
        float mBend = 0.0f;
        float mLastDragOffset = 0.0f;
    };

    explicit IMultiPointEnvelopeEditor(const std::string& inName);
    ~IMultiPointEnvelopeEditor() override;

    // The value at x of the segment from (x1, y1) to (x2, y2) bent by k.
    static float ComputeExpCurveValue(float inX1, float inY1, float inX2, float inY2, float inX, float inBend);

    // Model.
    virtual int GetNbPointsFromModel() = 0;
    virtual float GetPointXFromModel(int inIndex) = 0;
    virtual float GetPointYFromModel(int inIndex) = 0;
    virtual float GetSegmentTensionFromModel(int inIndex) = 0;
    virtual float GetRandomXFromModel(int) { return 0.0f; }
    virtual float GetRandomYFromModel(int) { return 0.0f; }
    virtual float XFromPixel(int inPx, int inPreviousIndex) = 0;
    virtual float YFromPixel(int inPy) = 0;
    virtual int PixelFromX(int inIndex) = 0;
    virtual int PixelFromY(int inIndex) = 0;
    virtual void PushPointToModel(int inIndex) = 0;
    virtual void PushNbPointsToModel() = 0;
    virtual void PushTensionToModel(int inIndex) = 0;
    virtual void PushRandomToModel(int) {}
    virtual void NotifyPointAdded(int) {}
    virtual void NotifyPointRemoved(int) {}
    virtual void OnPointAdded(int inIndex);
    virtual void OnPointRemoved(int inIndex);
    virtual bool CanRemoveLastPoint() { return false; }

    // Editing.
    virtual int AddPoint(int inPx, int inPy, float inTensionBefore, float inTensionAfter, bool inNotify);
    virtual void RemovePoint(int inIndex, bool inNotify);
    virtual void MovePoint(int inPx, int inPy, int inIndex, bool inPush, bool inShift);
    virtual void RebuildPoints(bool inPushConstrainedLast);
    virtual void SetBipolar(bool inOn);
    // Reads the attributes of the element (then of its predefined style). Refuses a "max-points"
    // below 2 and a "min-points" above it.
    virtual void InitFromXML(const DeclarativeUI::ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                             DeclarativeUI::UIBuilderContext& ioContext);
    virtual void SetNbPoints(int inCount);
    virtual void SelectPoint(int inIndex, bool inNotify);
    virtual std::unique_ptr<BendableSegment> CreateSegment(const std::string& inName, int inIndex);
    virtual int ClampPointX(int inIndex, int inPx, bool inKeepFollowers);
    virtual int ClampPointY(int, int inPy) { return inPy; }
    virtual void OnSegmentBent(int inIndex);
    virtual void UpdatePointDisplay(int inIndex);
    virtual void UpdateEnvelopePath();
    virtual void NotifyPointMoved(int inIndex);
    virtual void PushPointsFrom(int inIndex);

    void UpdateSegmentPosition(int inIndex);
    void UpdateSegmentsFrom(int inIndex);
    void UpdatePointsFrom(int inIndex);
    int GetSegmentIndexAt(int inPx) const;
    int GetPointSize() const;
    void PaintEnvelope(juce::Graphics& g);
    void SetEditable(bool inEditable);
    void AddEnvelopeListener(EnvelopeListener* inListener);
    void RemoveEnvelopeListener(EnvelopeListener* inListener);

    // Read access for the neighbours (drawer, tests).
    int GetNbPoints() const { return mNbPoints; }
    int GetMaxPoints() const { return mMaxPoints; }
    int GetMinPoints() const { return mMinPoints; }
    float GetMaxTension() const { return mMaxTension; }
    DraggablePoint* GetPoint(int inIndex) const;
    BendableSegment* GetSegment(int inIndex) const;
    juce::Point<int> GetPointCentre(int inIndex) const;
    float GetPointX(int inIndex) const { return mPointX.at(static_cast<size_t>(inIndex)); }
    float GetPointY(int inIndex) const { return mPointY.at(static_cast<size_t>(inIndex)); }
    float GetPointRandomX(int inIndex) const { return mPointRandomX.at(static_cast<size_t>(inIndex)); }
    float GetPointRandomY(int inIndex) const { return mPointRandomY.at(static_cast<size_t>(inIndex)); }
    float GetSegmentTension(int inIndex) const { return mSegmentTension.at(static_cast<size_t>(inIndex)); }
    int GetActivePointIndex() const { return mActivePointIndex; }
    bool IsEditable() const { return mEditable; }
    bool IsBipolar() const { return mBipolar; }
    const juce::Path& GetEnvelopePath() const { return mEnvelopePath; }
    juce::Colour GetSegmentColour() const { return mSegmentColour; }

    // DraggablePoint::Owner.
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointReleased(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                         const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;
    void OnPointMouseEnter(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;
    void OnPointMouseExit(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;

    // IMouseBoundsScrollComp.
    DraggablePoint* GetScrollItem(int inIndex) override;

    // SmartComponent and JUCE.
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;
    void EmitPointMoved(int inIndex);
    static float Clamp01(float inValue);
    juce::Point<int> SegmentHandleSize() const;
    juce::Point<int> MarkerSize() const;
    bool MarkersShown() const { return mShowRandomMarkers; }
    void ApplyPointLook(DraggablePoint& ioPoint);

    std::vector<EnvelopeListener*> mListeners;
    float mMaxTension = 10.0f;
    int mLoadedHeight = 0;
    int mMinPoints = 2;
    int mMaxPoints = 2;
    float mWidgetsScale = 1.0f;
    bool mFillBottom = true;
    bool mShowRandomMarkers = false;
    bool mRemoveOnRelease = false;
    std::vector<float> mPointX;
    std::vector<float> mPointY;
    std::vector<float> mPointRandomX;
    std::vector<float> mPointRandomY;
    std::vector<float> mSegmentTension;
    std::vector<std::unique_ptr<DraggablePoint>> mPoints;
    std::vector<std::unique_ptr<RandomnessMarker>> mRandomMarkers;
    std::vector<std::unique_ptr<BendableSegment>> mSegments;
    int mNbPoints = 0;
    int mAddedPointIndex = -1;
    int mActivePointIndex = 0;
    int mSavedActivePointIndex = 0;
    bool mConstrainedLastPoint = true;
    juce::Colour mSegmentColour{0x00000000u};
    float mFillAlpha = 0.3f;
    bool mDrawGlow = true;
    bool mDrawAlpha = true;
    bool mPrettyAlpha = false;
    bool mEditable = true;
    bool mBipolar = false;
    bool mSetValueOnMouseUp = false;
    juce::Path mEnvelopePath;
    std::unique_ptr<DeclarativeUI::Signal<void(int)>> mSignalPointMoved;
};

} // namespace Norvane::JuceNorvaneLib
