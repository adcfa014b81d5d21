#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "widgets/msegs/IMultiPointEnvelopeEditor.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A multi-point curve over the MIDI keyboard (note 0 at the left, 127 at the right). The curve
// lives in one 384-byte data parameter; every edit also samples it at the 128 notes into a 512-byte
// data parameter for the engine. Behind it: an octave grid and fading highlights of played notes.
// Parameters by position: 0-127 the notes, 128 the curve, 129 the sampled curve.
class NoteCurveEditor : public IMultiPointEnvelopeEditor, public DeclarativeUI::IViewControlled, private juce::Timer
{
public:
    static constexpr int kMaxBlockPoints = 32;
    static constexpr uint32_t kCurveBlockSize = 384;
    static constexpr uint32_t kProcessorCurveSize = 512;

    // The stored curve: count, 32 X, 32 Y, 31 bends (little-endian, no gaps).
    struct CurveBlock
    {
        uint32_t mNbPoints = 0;
        float mX[kMaxBlockPoints] = {};
        float mY[kMaxBlockPoints] = {};
        float mBend[kMaxBlockPoints - 1] = {};
    };
    static_assert(sizeof(CurveBlock) == kCurveBlockSize, "the curve block is 384 bytes");

    NoteCurveEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds);
    ~NoteCurveEditor() override;

    static NoteCurveEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    void InitFromXML(const DeclarativeUI::ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                     DeclarativeUI::UIBuilderContext& ioContext) override;

    // Loads a stored curve; false when it had to be repaired or refused.
    bool ConsumeGuiData(ParamDataView inData);
    // The curve sampled at the 128 notes, as sent to the engine.
    std::array<float, 128> ComputeProcessorCurve() const;
    const CurveBlock& GetCurveBlock() const { return mCurveBlock; }
    int GetNoteFade(int inNote) const { return mNoteFade.at(static_cast<size_t>(inNote)); }
    int GetNoteLevel(int inNote) const { return mNoteLevel.at(static_cast<size_t>(inNote)); }
    bool IsSendingToProcessor() const { return mSendToProcessor; }
    void timerCallback() override;

    // Model.
    int GetNbPointsFromModel() override;
    float GetPointXFromModel(int inIndex) override;
    float GetPointYFromModel(int inIndex) override;
    float GetSegmentTensionFromModel(int inIndex) override;
    float XFromPixel(int inPx, int inPreviousIndex) override;
    float YFromPixel(int inPy) override;
    int PixelFromX(int inIndex) override;
    int PixelFromY(int inIndex) override;
    void PushPointToModel(int inIndex) override;
    void PushNbPointsToModel() override {}
    void PushTensionToModel(int inIndex) override;
    void PushPointsFrom(int inIndex) override;
    void NotifyPointMoved(int inIndex) override;
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    void PaintBackground(juce::Graphics& g) override;

private:
    void SendProcessorCurve();
    int StoredCount() const;

    CurveBlock mCurveBlock;
    std::vector<int32_t> mNoteParamIds;
    int32_t mCurveParamId = 0;
    int32_t mProcessorParamId = 0;
    std::vector<int> mNoteFade = std::vector<int>(128, 0);
    std::vector<int> mNoteLevel = std::vector<int>(128, 0);
    bool mSendToProcessor = true;
};

} // namespace Norvane::JuceNorvaneLib
