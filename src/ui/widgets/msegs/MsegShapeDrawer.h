#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/msegs/IMultiPointEnvelopeEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A small panel of three shape buttons ("<name>_Shape0..2") that fades in while the mouse is over
// it. The last clicked button is the shape the drawer paints.
class MsegShapeTool : public DeclarativeUI::SmartComponent,
                      public DeclarativeUI::ISmartComponentListener,
                      private juce::Timer
{
public:
    explicit MsegShapeTool(const std::string& inName);
    ~MsegShapeTool() override;

    int GetSelectedShape() const { return mSelectedShape; }
    const std::vector<DeclarativeUI::SmartComponent*>& GetShapeButtons() const { return mShapeButtons; }
    // One step of the running fade (the timer's work, callable without waiting).
    void FadeStep();
    bool IsFading() const { return isTimerRunning(); }

    void UpdateAfterChildrenLoading() override;
    void Open(const std::string& inName) override;
    void Close(const std::string& inName) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;

    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

private:
    void StartFade(float inFrom, float inTo);
    void timerCallback() override;

    std::vector<DeclarativeUI::SmartComponent*> mShapeButtons;
    int mSelectedShape = 0;
    bool mMouseInside = false;
    float mTargetAlpha = 0.2f;
    float mStartAlpha = 0.2f;
    float mFadeStep = 0.0f;
};

// A container over a multi-point envelope editor ("mseg-comp") and a shape tool ("tool-comp").
// With Shift held over the editor the drawer takes the mouse: a left drag fills each grid cell it
// crosses with four points in the tool's shape; a right drag selects a range whose points (never
// the first) are deleted at release.
class MsegShapeDrawer : public DeclarativeUI::SmartComponent,
                        public IMultiPointEnvelopeEditor::EnvelopeListener,
                        public DeclarativeUI::ISmartComponentListener
{
public:
    MsegShapeDrawer(const std::string& inName, int inGrid, std::string inEditorName, std::string inToolName);
    ~MsegShapeDrawer() override;

    static MsegShapeDrawer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    IMultiPointEnvelopeEditor* GetEditor() const { return mEditor; }
    MsegShapeTool* GetTool() const { return mTool; }
    const std::vector<juce::Point<int>>& GetPointCentres() const { return mPointCentres; }
    juce::Rectangle<int> GetSelection() const { return mSelection; }
    int GetGrid() const { return mGrid; }
    // The editor takes the mouse only while Shift is up.
    void SetShiftDown(bool inDown);

    // EnvelopeListener.
    void PointAdded(int inIndex) override;
    bool CanRemovePoint(int inIndex) override;
    void PointUpdated(DraggablePoint* inPoint, int inIndex) override;

    // ISmartComponentListener (the editor and the tool).
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;

    void UpdateAfterChildrenLoading() override;
    void PaintForeground(juce::Graphics& g) override;
    void modifierKeysChanged(const juce::ModifierKeys& inModifiers) override;
    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;

private:
    // The centre list taken again from the editor.
    void SyncCentres();
    void DrawShapeAt(int inX, int inY);
    void CloseTool();

    MsegShapeTool* mTool = nullptr;
    IMultiPointEnvelopeEditor* mEditor = nullptr;
    juce::MouseCursor mPenCursor;
    juce::MouseCursor mEraserCursor;
    int mGrid;
    std::string mEditorName;
    std::string mToolName;
    std::vector<juce::Point<int>> mPointCentres;
    int mCurrentCell = -1;
    std::vector<int> mCellPoints;
    juce::Rectangle<int> mSelection;
};

} // namespace Norvane::JuceNorvaneLib
