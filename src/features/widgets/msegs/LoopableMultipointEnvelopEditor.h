#pragma once

#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"

#include <array>
#include <memory>

namespace Norvane::JuceNorvaneLib {

// The multi-segment envelope editor with a sustain section: a loop start and a loop end (the
// sustain point) bound to "Loop Start" and "Sustain Point". In loop mode ("Display Sust Point" on)
// two pins above the points drag the ends and the region between them is filled; otherwise the
// loop end point is marked and a double-click chooses it. Both indices follow added and removed
// points. Message thread only.
class LoopableMultipointEnvelopEditor : public BasicMultiPointEnvelopEditor
{
public:
    // A pin above a loop end; the editor draws it.
    class LooperPin : public DeclarativeUI::SmartComponent
    {
    public:
        LooperPin(const std::string& inName, int inPinIndex, LoopableMultipointEnvelopEditor* inEditor);
        void mouseDown(const juce::MouseEvent& inEvent) override;
        void mouseDrag(const juce::MouseEvent& inEvent) override;
        void mouseUp(const juce::MouseEvent& inEvent) override;

    private:
        int mPinIndex;
        LoopableMultipointEnvelopEditor* mEditor;
        juce::Point<int> mMouseDownPosition;
    };

    LoopableMultipointEnvelopEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                    const std::vector<int32_t>& inParamIds);
    ~LoopableMultipointEnvelopEditor() override;

    static LoopableMultipointEnvelopEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                                   DeclarativeUI::UIBuilderContext& ioContext);

    virtual void LoopEndChanged();
    virtual void SetSustainPoint(int inIndex, bool inNotify);
    void SetLoopMode(bool inOn);
    void OnPinDragged(int inPin, int inX, int inY);
    void RepositionPin(int inPin);

    int GetLoopStart() const { return mLoopPoints[0]; }
    int GetLoopEnd() const { return mLoopPoints[1]; }
    bool IsLoopMode() const { return mLoopMode; }
    LooperPin* GetPin(int inPin) const { return mPins.at(static_cast<size_t>(inPin)).get(); }

    void UpdateAfterChildrenLoading() override;
    void PaintForeground(juce::Graphics& g) override;
    void resized() override;
    int AddPoint(int inPx, int inPy, float inTensionBefore, float inTensionAfter, bool inNotify) override;
    void RemovePoint(int inIndex, bool inNotify) override;
    void SetNbPoints(int inCount) override;
    void NotifyPointMoved(int inIndex) override;
    void SetStatus(int inStatus) override;
    void InitFromXML(const DeclarativeUI::ParametersAttributes& inAttributes, rapidxml::xml_node<char>* inNode,
                     DeclarativeUI::UIBuilderContext& ioContext) override;
    void OnPointDoubleClicked(DraggablePoint* inPoint, int inIndex, const juce::MouseEvent& inEvent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void ReloadFromModel() override;

private:
    friend class LooperPin;
    void WriteIndex(int32_t inParamId, int inIndex);
    void MarkPoint(int inIndex, bool inMarked);
    int PointCentreX(int inIndex) const;

    std::array<std::unique_ptr<LooperPin>, 2> mPins;
    int mDraggedPin = -1;
    float mPinHeightRatio = 0.1f;
    float mPinAspect = 0.1f;
    bool mLoopRolesBound = false;
    int32_t mLoopStartParamId = -1;
    int32_t mSustainParamId = -1;
    int32_t mDisplaySustainParamId = -1;
    std::array<int, 2> mLoopPoints{0, 1};
    bool mLoopMode = false;
    juce::Colour mPinColour{0x00000000u};
    juce::Colour mLoopColour{0x00000000u};
};

} // namespace Norvane::JuceNorvaneLib
