#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/msegs/IMultiPointEnvelopeEditor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The multi-segment envelope editor: points, segment tensions and random amounts live in
// parameters (X0, Y0, X1, Y1, ... then the tensions, then role parameters found by name). Adds
// grid snapping, pinned or linked end points, the engine's phase marker, undoable add and remove,
// and a display status shared by stacked editors (only status 3 edits). Message thread only.
class BasicMultiPointEnvelopEditor : public IMultiPointEnvelopeEditor, public DeclarativeUI::IViewControlled
{
public:
    // A segment of an editor without tension: straight, and transparent to the mouse.
    class NotBendableSegment : public BendableSegment
    {
    public:
        using BendableSegment::BendableSegment;
        void mouseEnter(const juce::MouseEvent&) override {}
        void mouseExit(const juce::MouseEvent&) override {}
        void mouseDown(const juce::MouseEvent&) override {}
        void mouseDrag(const juce::MouseEvent&) override {}
        void mouseUp(const juce::MouseEvent&) override {}
        void mouseDoubleClick(const juce::MouseEvent&) override {}
        void PaintBackground(juce::Graphics&) override {}
    };

    BasicMultiPointEnvelopEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                 const std::vector<int32_t>& inParamIds);
    ~BasicMultiPointEnvelopEditor() override;

    // Reads the binding, constructs and reads the attributes.
    static BasicMultiPointEnvelopEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                DeclarativeUI::UIBuilderContext& ioContext);

    // Model.
    int GetNbPointsFromModel() override;
    float GetPointXFromModel(int inIndex) override;
    float GetPointYFromModel(int inIndex) override;
    float GetSegmentTensionFromModel(int inIndex) override;
    float GetRandomXFromModel(int inIndex) override;
    float GetRandomYFromModel(int inIndex) override;
    float XFromPixel(int inPx, int inPreviousIndex) override;
    float YFromPixel(int inPy) override;
    int PixelFromX(int inIndex) override;
    int PixelFromY(int inIndex) override;
    void PushPointToModel(int inIndex) override;
    void PushNbPointsToModel() override;
    void PushTensionToModel(int inIndex) override;
    void PushRandomToModel(int inIndex) override;
    void NotifyPointAdded(int inIndex) override;
    void NotifyPointRemoved(int inIndex) override;
    void OnPointAdded(int inIndex) override;
    void OnPointRemoved(int inIndex) override;
    bool CanRemoveLastPoint() override;
    void MovePoint(int inPx, int inPy, int inIndex, bool inPush, bool inShift) override;
    void SetBipolar(bool inOn) override;
    void InitFromXML(const DeclarativeUI::ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                     DeclarativeUI::UIBuilderContext& ioContext) override;
    void SelectPoint(int inIndex, bool inNotify) override;
    std::unique_ptr<BendableSegment> CreateSegment(const std::string& inName, int inIndex) override;
    int ClampPointX(int inIndex, int inPx, bool inKeepFollowers) override;
    int ClampPointY(int inIndex, int inPy) override;
    void OnSegmentBent(int inIndex) override;
    void UpdatePointDisplay(int inIndex) override;
    void NotifyPointMoved(int inIndex) override;
    void OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;

    virtual float GetXFromParam(int32_t inParamId);
    virtual float GetYFromParam(int32_t inParamId);
    virtual void BuildParamIndexLists();
    virtual void SetStatus(int inStatus);
    virtual void SendLastPtPosition();
    // Shows the model's envelope as it stands, every point and segment read again (slot
    // "ReloadFromModel": after a whole envelope was written at once, as an undone shape load).
    virtual void ReloadFromModel();
    // The last point's right edge over the editor's width, as "SendLastPtPosition" reports it; 0
    // while the editor reports nothing.
    float GetEndPosition() override;

    void PushEditedPointIndex();
    void PushEditedX();
    void PushEditedY();
    // The grid sizes from the "SetGridSize" value: 128 below 1/3, 64 below 2/3, else 32.
    void SetGridSizeFromValue(double inValue);

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // SmartComponent.
    void PaintBackground(juce::Graphics& g) override;

    // Where the phase marker is drawn; empty when none is.
    juce::Rectangle<float> GetPhaseMarkerBounds() const;
    int GetStatus() const { return mStatus; }
    int GetGridSizeX() const { return mGridSizeX; }
    int GetGridSizeY() const { return mGridSizeY; }
    bool IsSnapping() const { return mSnapToGrid; }
    bool IsLinked() const { return mLinkFirstAndLast; }
    float GetMagnetism() const { return mMagnetism; }

protected:
    bool CreateSlotOnDemand(const std::string& inName) override;
    bool CreateSignalOnDemand(const std::string& inName) override;
    // Whether a list index holds a bound parameter; its id (meaningful only when bound).
    bool IsBoundIdx(int32_t inIndex) const;
    int32_t IdOf(int32_t inIndex) const;
    float ValueOf(int32_t inIndex);
    int32_t DiscreteOf(int32_t inIndex);
    // Writes a value as its own edit gesture.
    void Write(int32_t inIndex, float inValue);
    void WriteId(int32_t inParamId, float inValue);
    float SnapX(float inX) const;
    bool IsShowing() const;
    void RunInUndoTransaction(const std::string& inSuffix, const std::function<void()>& inWork);

    float mMagnetism = 0.2f;
    std::vector<int32_t> mPointParamIdx;
    std::vector<int32_t> mTensionParamIdx;
    std::vector<int32_t> mRandomParamIdx;
    int32_t mNbPointsParamIdx = -1;
    int32_t mEditedPointParamIdx = -1;
    int32_t mEditedXParamIdx = -1;
    int32_t mEditedYParamIdx = -1;
    int32_t mBipolarParamIdx = -1;
    int32_t mAddedPointParamIdx = -1;
    int32_t mRemovedPointParamIdx = -1;
    int32_t mLinkParamIdx = -1;
    bool mInvertLinkParam = false;
    int32_t mSnapParamIdx = -1;
    int32_t mPhaseSegmentParamIdx = -1;
    int32_t mPhasePositionParamIdx = -1;
    int64_t mPhaseSegment = 0;
    float mPhasePosition = 0.0f;
    bool mHasTension = true;
    bool mLinkFirstAndLast = false;
    bool mZeroFirstAndLast = false;
    bool mSnapToGrid = false;
    int32_t mGridSizeX = -1;
    int32_t mGridSizeY = -1;
    bool mDisplayGrid = true;
    bool mZeroLastY = false;
    int32_t mIndex = 1;
    int32_t mStatus = 3;
    juce::Colour mActiveColour{0x00FFFFFFu};
    juce::Colour mDisplayColour{0x00FFFFFFu};
    juce::Colour mHighlightColour{0x00FFFFFFu};
    std::unique_ptr<DeclarativeUI::Signal<void(double)>> mSignalSendLastPtPosition;
};

} // namespace Norvane::JuceNorvaneLib
