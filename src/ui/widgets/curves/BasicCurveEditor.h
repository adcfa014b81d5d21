#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "widgets/curves/DraggablePoint.h"

#include <rapidxml/rapidxml.hpp>

#include <deque>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// A breakpoint curve from the left edge to the right edge: a row of draggable points sorted by x,
// joined by a glowing line above a gradient-filled area. A left click on an empty spot adds a point
// and drags it; a right click on an inner point removes it; a dragged point stays between its
// neighbours. Binds no parameter itself. Message thread only.
class BasicCurveEditor : public DeclarativeUI::SmartComponent, public DraggablePoint::Owner
{
public:
    static constexpr unsigned kDefaultMaxPoints = 32;

    BasicCurveEditor(const std::string& inName, bool inSeqXAxisConstraint, bool inFirstXFixed, bool inLastXFixed,
                     int inGapSize);
    ~BasicCurveEditor() override;

    // Reads "seqxaxisconstraint", "firstxaxisfixed", "lastxaxisfixed" and "gap-size" of the element.
    static BasicCurveEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle);
    // "gap-size": the gap between points in pixels, a number within the pixel limit; 0 when absent.
    static int ReadGapSize(const rapidxml::xml_attribute<char>* inGap);

    virtual int AddPoint(float inX, float inY);
    virtual void RemovePoint(int inIndex);
    virtual void RebuildPaths();
    virtual void ResetPoints();
    void ConstrainPoint(int inIndex, int inX, int inY);
    void UpdateCurve();

    int GetNumPoints() const { return static_cast<int>(mPoints.size()); }
    DraggablePoint* GetPoint(int inIndex) const { return mPoints.at(static_cast<size_t>(inIndex)).get(); }
    juce::Point<int> GetPointCentre(int inIndex) const;
    unsigned GetMaxPoints() const { return mMaxPoints; }
    int GetPointSize() const { return mPointSize; }
    int GetReferenceHeight() const { return mReferenceHeight; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetAreaPath() const { return mAreaPath; }
    bool HasSeqXAxisConstraint() const { return mSeqXAxisConstraint; }

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;

protected:
    // The scale of the sizes given at the reference height; 1 before layout.
    float Scale() const;
    void DeleteAllPoints();
    void PaintCurve(juce::Graphics& g);
    // The left-button part of mouseDown: adds a point at the click and starts its drag.
    void AddAndDragPointAt(const juce::MouseEvent& inEvent);

    unsigned mMaxPoints = kDefaultMaxPoints;
    std::deque<std::unique_ptr<DraggablePoint>> mPoints;

private:
    bool mSeqXAxisConstraint = false;
    bool mFirstXFixed = false;
    bool mLastXFixed = false;
    juce::Path mCurvePath;
    juce::Path mAreaPath;
    int mReferenceHeight = 0;
    int mPointSize = 0;
    juce::Rectangle<int> mPreviousBounds;
    int mGapSize = 0;
    int mDraggedIndex = -1;
};

} // namespace Norvane::JuceNorvaneLib
