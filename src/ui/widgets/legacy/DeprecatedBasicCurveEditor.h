#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The first-generation breakpoint curve: a row of image points placed by their top-left corner in
// the area reduced by one point size, joined centre to centre by a glowing line above a
// gradient-filled area. A left click on the empty area adds a point (not dragged by that click), a
// right click on an inner point removes it, a dragged point stays between its neighbours. Only
// exists as the base of the first-generation velocity editor. Message thread only.
class DeprecatedBasicCurveEditor : public DeclarativeUI::SmartComponent
{
public:
    static constexpr int kDefaultMaxPoints = 32;
    static constexpr int kPointSizeWithoutImage = 40;

    // One point of the curve: its owner hears its presses and drags.
    class DeprecatedBasicPoint : public DeclarativeUI::SmartComponent
    {
    public:
        DeprecatedBasicPoint(const std::string& inName, DeprecatedBasicCurveEditor* inOwner, int inIndex);

        void mouseEnter(const juce::MouseEvent& inEvent) override;
        void mouseExit(const juce::MouseEvent& inEvent) override;
        void mouseDown(const juce::MouseEvent& inEvent) override;
        void mouseDrag(const juce::MouseEvent& inEvent) override;
        void mouseUp(const juce::MouseEvent& inEvent) override;
        void PaintBackground(juce::Graphics& g) override;

        int GetIndex() const { return mIndex; }
        void SetIndex(int inIndex) { mIndex = inIndex; }
        bool IsPressed() const { return mPressed; }

    private:
        juce::Point<int> mPressPosition;
        bool mPressed = false;
        DeprecatedBasicCurveEditor* mOwner;
        int mIndex;
    };

    DeprecatedBasicCurveEditor(const std::string& inName, bool inSeqXAxisConstraint, bool inFirstXFixed,
                               bool inLastXFixed, int inGapSize);
    ~DeprecatedBasicCurveEditor() override;

    virtual void OnPointDragged(int inIndex, int inX, int inY);
    virtual void OnPointPressed(int inIndex, const juce::MouseEvent& inEvent);
    // x and y normalised 0..1 (y pointing down): the point's top-left corner in the reduced area.
    virtual void AddPoint(float inX, float inY);
    virtual void RemovePoint(int inIndex);
    virtual void RebuildPaths();
    virtual void ResetPoints();
    void ConstrainPoint(int inIndex, int inX, int inY);
    // A point's press: OnPointPressed, whatever it throws logged.
    void PointPressed(int inIndex, const juce::MouseEvent& inEvent);
    void UpdateCurve();
    // Deletes every point.
    void ClearPoints();

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void mouseDown(const juce::MouseEvent& inEvent) override;

    int GetNumPoints() const { return static_cast<int>(mPoints.size()); }
    DeprecatedBasicPoint* GetPoint(int inIndex) const { return mPoints.at(static_cast<size_t>(inIndex)).get(); }
    int GetMaxPoints() const { return mMaxPoints; }
    int GetPointSize() const { return mPointSize; }
    int GetReferenceHeight() const { return mReferenceHeight; }
    // The point size at the current height (the size at the reference height, scaled).
    int CurrentPointSize() const;
    // Every point's top-left corner, normalised in the reduced area (x right, y up), within 0..1.
    std::vector<std::pair<float, float>> GetNormalisedPoints() const;
    bool IsModified() const { return mModified; }
    void SetModified(bool inModified) { mModified = inModified; }
    bool HasSeqXAxisConstraint() const { return mSeqXAxisConstraint; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const juce::Path& GetAreaPath() const { return mAreaPath; }

protected:
    juce::Point<int> Centre(int inIndex) const;
    int LeftOf(int inIndex) const { return GetPoint(inIndex)->getX(); }
    void PaintCurve(juce::Graphics& g);

    int mMaxPoints = kDefaultMaxPoints;

private:
    bool mSeqXAxisConstraint;
    bool mFirstXFixed;
    bool mLastXFixed;
    juce::Path mCurvePath;
    juce::Path mAreaPath;
    int mReferenceHeight = 0;
    int mPointSize = kPointSizeWithoutImage;
    juce::Rectangle<int> mPreviousBounds;
    int mGapSize;
    bool mModified = true;
    std::deque<std::unique_ptr<DeprecatedBasicPoint>> mPoints;
};

} // namespace Norvane::JuceNorvaneLib
