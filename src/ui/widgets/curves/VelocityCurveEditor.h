#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/curves/BasicCurveEditor.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The velocity response: a curve editor whose points are (input, output) pairs of parameters,
// input along x, output from bottom to top, written back quantised to 1/127 on every edit. The
// 128 activity parameters show each reported input as a light-grey line that fades in 1.2 s.
// Parameters, by position: 128 activity parameters, the point count (discrete), then x0, y0, x1, y1...
class VelocityCurveEditor : public BasicCurveEditor, public DeclarativeUI::IViewControlled, private juce::Timer
{
public:
    static constexpr int kNbActivityParams = 128;
    static constexpr int kMaxStrength = 20;

    VelocityCurveEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                        const std::vector<int32_t>& inParamIds, bool inSeqXAxisConstraint, bool inFirstXFixed,
                        bool inLastXFixed, int inGapSize);
    ~VelocityCurveEditor() override;

    static VelocityCurveEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext);

    // Writes the point count and every point's pair; each changed value in a gesture of its own.
    void WriteCurveToParameters();

    int GetActivityStrength(int inEntry) const { return mActivityStrength.at(static_cast<size_t>(inEntry)); }

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void OnPointDragged(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void OnPointPressed(DraggablePoint* inPoint, int inIndex, juce::Point<int> inPosition,
                        const juce::MouseEvent& inEvent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    // The activity fade, every 60 ms.
    void timerCallback() override;

private:
    float ValueOf(int32_t inParamId);
    void WriteIfChanged(int32_t inParamId, float inValue);
    // A bound parameter shows a MIDI-learn highlight: presses are for that mode.
    bool LearnHighlightShown() const;
    void RebuildPointsFromParameters(int inCount);

    int32_t mPointCountParamId = -1;
    std::vector<int32_t> mCurveParamIds;
    std::vector<int32_t> mActivityParamIds;
    std::array<int, kNbActivityParams> mActivityStrength{};
    std::array<float, kNbActivityParams> mActivityPosition{};
};

} // namespace Norvane::JuceNorvaneLib
