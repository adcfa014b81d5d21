#pragma once

#include "DeclarativeUI/IViewControlledWithParamList.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
struct UIBuilderContext;
}

// The grid editor of the engine's note sequencer ("pianoroll"): R rows (one pitch each, row 0 at the
// top) by S steps. A note starts in one cell and covers that many steps; two values per note are
// kept per step in matrices of their own. The pattern is kept as three row-major float matrices
// and written back whole, as data blobs, once a gesture ends. The engine drives the running state,
// the playback position of each row and the on/off state, which the grid shows.
class PianoRoll : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlledWithParamList
{
public:
    enum Role : std::size_t
    {
        kIsRunning = 0,
        kCurrentStep = 1,
        kInStep = 2,
        kNotes = 3,
        kParam1 = 4,
        kParam2 = 5,
        kTrackLength = 6,
        kPolyrhythm = 7,
        kOnOff = 8,
        kRoleCount = 9,
    };

    enum class EditMode : int32_t
    {
        None = 0,
        ResizeStart = 1,
        ResizeEnd = 2,
        Move = 3,
        TrackLength = 4,
        Param1 = 5,
        Param2 = 6,
    };

    enum class ValueKind
    {
        Length,
        Param1,
        Param2,
    };

    struct Cell
    {
        int32_t mRow = -1;
        int32_t mStep = -1;
        bool operator==(const Cell& inOther) const { return mRow == inOther.mRow && mStep == inOther.mStep; }
        bool operator!=(const Cell& inOther) const { return !(*this == inOther); }
    };

    // The look and behaviour attributes read after construction.
    struct Options
    {
        juce::Colour mBgDark{0xff4c4c4cu};
        juce::Colour mBgLight{0xff545454u};
        juce::Colour mInactive{0xff404040u};
        juce::Colour mLines{0xff404040u};
        juce::Colour mSteps{0xff202020u};
        juce::Colour mEditedNote{0xffffffffu};
        juce::Colour mTrackLength{0xffffffffu};
        juce::Colour mPlaybackLine{0xffff4040u};
        bool mEnableStepEdit = true;
        bool mShowParamInStep = false;
        bool mShowSelectedStep = true;
        bool mShowParam1AsNote = false;
        bool mShowParam2AsVelocity = false;
        bool mColorKeyRows = false;
        float mParam1Default = 0.0f;
        float mParam2Default = 0.0f;
        float mParam1Sensitivity = 0.004f;
        float mParam2Sensitivity = 0.004f;
    };

    static PianoRoll* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                             DeclarativeUI::UIBuilderContext& ioContext);

    // Throws CException when a mandatory role is unbound or a bound blob has the wrong size.
    PianoRoll(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
              const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames,
              int32_t inRows, int32_t inSteps, bool inEdit);
    ~PianoRoll() override;

    static const std::vector<std::string>& RoleNames();
    // "C-2" ... "G8", index 60 being "C3"; empty outside 0 ... 127.
    static std::string NoteName(int32_t inIndex);

    void SetOptions(const Options& inOptions) { mOptions = inOptions; }
    const Options& GetOptions() const { return mOptions; }

    void mouseMove(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;
    void Open(const std::string& inName) override;
    // Takes every bound parameter's current value, so that an editor opened on a pattern shows it.
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    // The cell under a point of the component; (-1, -1) when either index is negative or the
    // component has no size yet.
    Cell CellAt(float inX, float inY) const;
    // The start step of the note covering the cell, -1 when none (or outside the grid).
    int32_t FindNoteStart(int32_t inRow, int32_t inStep) const;

    // Edit operations: false when a cell lies outside the grid.
    bool AddNote(int32_t inRow, int32_t inStep);
    bool EraseNote(int32_t inRow, int32_t inStep);
    bool ResizeNoteStart(int32_t inRow, int32_t inStart, int32_t inNewStart);
    bool ResizeNoteEnd(int32_t inRow, int32_t inStart, int32_t inEnd);
    bool MoveNote(int32_t inRow, int32_t inStep, int32_t inRow2, int32_t inStep2, bool inKeep);
    bool SetTrackLength(int32_t inRow, int32_t inLength);
    void AdjustParam1(int32_t inRow, int32_t inStep, float inDelta);
    void AdjustParam2(int32_t inRow, int32_t inStep, float inDelta);
    // The edited-step slots: the target cell (selected, else hovered) takes the value, its matrix is sent.
    void SetCurrentEditedStepValue(ValueKind inKind, float inValue);
    void SetParam1OfTrack(double inValue, int32_t inRow);

    // Writes the changed matrices and track lengths to their parameters, each in its own gesture.
    void SendData();
    void EmitEditedStepInfo();
    // Chooses the edit mode (and cursor) for a pointer position.
    void UpdateEditMode(float inX, float inY);

    int32_t GetRowsCount() const { return mRows; }
    int32_t GetStepsCount() const { return mSteps; }
    float GetNote(int32_t inRow, int32_t inStep) const { return At(mNotes, inRow, inStep); }
    float GetParam1(int32_t inRow, int32_t inStep) const { return At(mParam1, inRow, inStep); }
    float GetParam2(int32_t inRow, int32_t inStep) const { return At(mParam2, inRow, inStep); }
    void SetNote(int32_t inRow, int32_t inStep, float inLength) { Put(mNotes, inRow, inStep, inLength); }
    const std::vector<float>& GetTrackLengths() const { return mTrackLengths; }
    const std::vector<float>& GetCurrentSteps() const { return mCurrentSteps; }
    const std::vector<float>& GetInStepPositions() const { return mInStep; }
    EditMode GetEditMode() const { return mEditMode; }
    Cell GetPressedCell() const { return mPressed; }
    Cell GetHoveredCell() const { return mHovered; }
    Cell GetSelectedCell() const { return mSelected; }
    float GetCurrentLength() const { return mCurrentLength; }
    bool IsRunning() const { return mRunning; }
    bool IsOn() const { return mOn; }
    bool IsPolyrhythm() const { return mPolyrhythm; }

private:
    bool InGrid(int32_t inRow, int32_t inStep) const
    {
        return inRow >= 0 && inRow < mRows && inStep >= 0 && inStep < mSteps;
    }
    // The whole steps a length covers, 0 ... S.
    int32_t StepsOf(float inLength) const;
    // The value limited to the range; a value that is not a number gives the low end.
    static float Bounded(float inValue, float inLow, float inHigh);
    float At(const std::vector<float>& inMatrix, int32_t inRow, int32_t inStep) const;
    void Put(std::vector<float>& ioMatrix, int32_t inRow, int32_t inStep, float inValue);
    bool IsBound(std::size_t inRole) const { return GetRoleParamId(inRole) != -1; }
    IParameterController* RoleController(std::size_t inRole);
    // Note 0 and both values back to their defaults.
    void ResetCell(int32_t inRow, int32_t inStep);
    void CopyParams(int32_t inRow, int32_t inFrom, int32_t inRow2, int32_t inTo);
    void FollowSelection(int32_t inRow, int32_t inStep);
    void ClearPress();
    void AdjustParam(std::vector<float>& ioMatrix, float& ioCache, int32_t inRow, int32_t inStep, float inDelta);
    // Sends a blob to a role's parameter unless it already holds those bytes.
    void SendBlob(std::size_t inRole, const std::vector<float>& inValues);
    void SendMatrix(ValueKind inKind);
    // Whether a bound parameter shows its MIDI-learn (or mapping) highlight.
    bool ShowsLearnHighlight() const;
    // inSend: a change of polyrhythm sends the equalised loop lengths.
    void ModelFromRole(std::size_t inRole, int32_t inParamId, bool inSend);
    static bool CopyBlob(IParameterController* inController, std::vector<float>& ioTarget);
    void DrawNote(juce::Graphics& g, float inX, float inY, float inLength, float inW, float inH,
                  const std::string& inLabel, float inOpacity, juce::Justification inJustification);

    const int32_t mRows;
    const int32_t mSteps;
    const bool mEdit;
    Options mOptions;

    std::vector<float> mNotes;
    std::vector<float> mParam1;
    std::vector<float> mParam2;
    std::vector<float> mTrackLengths;
    std::vector<float> mCurrentSteps;
    std::vector<float> mInStep;

    bool mRunning = false;
    bool mOn = true;
    bool mPolyrhythm = false;

    Cell mPressed;
    Cell mHovered;
    Cell mSelected;
    int32_t mStepOffset = 0;
    int32_t mEndOffset = 0;
    int32_t mRowOffset = 0;
    float mStartingLength = 0.0f;
    float mCurrentLength = 0.0f;
    float mCachedParam1 = -1.0f;
    float mCachedParam2 = -1.0f;
    EditMode mEditMode = EditMode::None;
    // The press fell on a parameter showing its learn highlight: the gesture edits nothing.
    bool mGestureIgnored = false;

    std::unique_ptr<DeclarativeUI::Signal<void(int)>> mSignalNoteOn;
    std::unique_ptr<DeclarativeUI::Signal<void(double)>> mSignalLength;
    std::unique_ptr<DeclarativeUI::Signal<void(double)>> mSignalParam1;
    std::unique_ptr<DeclarativeUI::Signal<void(double)>> mSignalParam2;
    std::unique_ptr<DeclarativeUI::Signal<void(const std::string&)>> mSignalStepInfo;
    std::unique_ptr<DeclarativeUI::Signal<void(int)>> mSignalCurrentStep;
};

} // namespace Norvane::JuceNorvaneLib
