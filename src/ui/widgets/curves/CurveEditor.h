#pragma once

#include "widgets/curves/CurveSmallView.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The look of a curve editor read from its element.
struct CurveEditorAttribute
{
    juce::Colour mColour{0xFFFFFFFFu};
    float mGlowSize = 1.0f;
    float mAlphaValue = 1.0f;
};

// A curve view on which the user draws the "Curve" data with the selected tool (slot "SetActive"):
// pencil, line, exponential ramp, sine, noise, square or zero line. Every distinct curve is kept
// for the slots "Undo" and "Redo". A gesture runs from the press (edit gesture opened on the curve
// parameter) to the release (curve written, state recorded, gesture closed). "Tracking" and
// "Active" have no effect here. Message thread only.
class CurveEditor : public CurveSmallView
{
public:
    enum Tool
    {
        kPencil = 0,
        kLine = 1,
        kExponential = 2,
        kSine = 3,
        kNoise = 4,
        kSquare = 5,
        kZeroLine = 6,
        kExponentialRest = 7
    };
    // The most curves each of the undo and redo lists keeps; the oldest go first.
    static constexpr size_t kMaxHistory = 200;

    CurveEditor(const std::string& inName, const std::vector<int32_t>& inParamIds,
                const std::vector<std::string>& inParamNames, const CurveEditorAttribute& inAttributes,
                DeclarativeUI::IParameterControllerGenerator* inGenerator);
    ~CurveEditor() override;

    static CurveEditorAttribute GetCurveEditorAttribute(rapidxml::xml_node<char>* inNode,
                                                        DeclarativeUI::UIBuilderContext& ioContext);
    static CurveEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                               DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    void SetTool(int inTool) { mTool = inTool; }
    int GetTool() const { return mTool; }
    void Undo();
    void Redo();

    size_t GetUndoCount() const { return mUndoStates.size(); }
    size_t GetRedoCount() const { return mRedoStates.size(); }
    const std::vector<float>& GetWorkingCurve() const { return mWorkingCurve; }
    const juce::Path& GetEditPath() const { return mEditPath; }
    const juce::Path& GetAreaPath() const { return mAreaPath; }
    bool IsEditing() const { return mEditing; }

    // Writes a straight segment between two points in curve units into the values: nothing when both
    // x are equal.
    void DrawLineSegment(std::vector<float>& ioValues, float inX0, float inY0, float inX1, float inY1) const;
    void DrawExponential(int inFirst, int inLast, float inY);
    void DrawSquare(int inFirst, int inLast, float inY);

private:
    void ApplyTool(float inX, float inY);
    void RebuildEditorPaths();
    void PushUndo();
    // Writes a whole curve to the parameter; only a curve that differs from the parameter's.
    void WriteCurve(const std::vector<float>& inCurve, bool inNotify);
    // A history write of a recorded curve, in an edit gesture of its own.
    void Restore(const std::vector<float>& inCurve);
    // The mouse in curve units; false while the widget has no size.
    bool ToCurveUnits(const juce::MouseEvent& inEvent, float& outX, float& outY) const;
    IParameterController* CurveController();
    void EndGesture();

    juce::Path mEditPath;
    juce::Path mAreaPath;
    int mTool = kPencil;
    juce::Colour mPreviewColour{0xFFFF00FFu};
    bool mEditing = false;
    bool mWrittenLive = false;
    bool mRestoring = false;
    float mLastX = 0.0f, mLastY = 0.0f;
    float mPressX = 0.0f, mPressY = 0.0f;
    std::vector<float> mWorkingCurve;
    std::deque<std::vector<float>> mUndoStates;
    std::deque<std::vector<float>> mRedoStates;
    float mRangeStartX = 0.0f, mRangeEndX = 0.0f, mRangeStartY = 0.0f, mRangeEndY = 0.0f;
    int32_t mNoiseState = 0;
    float mGlowSize = 1.0f;
    float mFillAlpha = 1.0f;
    // An edit gesture is open on the curve parameter (closed at the release whatever the data).
    bool mGestureOpen = false;
};

} // namespace Norvane::JuceNorvaneLib
