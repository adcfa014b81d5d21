#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/legacy/DeprecatedBasicCurveEditor.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The first-generation velocity response (element "velocitycurveeditor" in slot views of the
// first-generation instrument): each point is an (input, output) pair of parameters, written
// unquantised after every edit; parameter changes from elsewhere move or rebuild the points; the
// 128 activity parameters draw fading light-grey lines under the curve.
// Parameters, by position: 128 activity parameters, the point count (discrete), then x0, y0, x1, y1...
class DeprecatedVelocityCurveEditor : public DeprecatedBasicCurveEditor,
                                      public DeclarativeUI::IViewControlled,
                                      private juce::Timer
{
public:
    static constexpr int kNbActivityParams = 128;
    static constexpr int kMaxStrength = 20;

    // Throws when the list lacks the activity and count parameters or holds an odd number of curve ids.
    DeprecatedVelocityCurveEditor(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                  const std::vector<int32_t>& inParamIds, bool inSeqXAxisConstraint,
                                  bool inFirstXFixed, bool inLastXFixed, int inGapSize);
    ~DeprecatedVelocityCurveEditor() override;

    static DeprecatedVelocityCurveEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                                 DeclarativeUI::UIBuilderContext& ioContext);

    void WriteCurveToParameters();
    // The points in curve order, normalised: x right, y up.
    std::vector<std::pair<float, float>> GetPoints() const { return GetNormalisedPoints(); }
    int GetActivityStrength(int inEntry) const { return mActivityStrength.at(static_cast<size_t>(inEntry)); }
    bool IsActivityRunning() const { return isTimerRunning(); }

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void OnPointDragged(int inIndex, int inX, int inY) override;
    void OnPointPressed(int inIndex, const juce::MouseEvent& inEvent) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void timerCallback() override;

private:
    float ValueOf(int32_t inParamId);
    void Write(int32_t inParamId, float inValue);

    int32_t mPointCountParamId = -1;
    std::vector<int32_t> mCurveParamIds;
    std::vector<int32_t> mActivityParamIds;
    std::array<int, kNbActivityParams> mActivityStrength{};
    std::array<float, kNbActivityParams> mActivityPosition{};
};

} // namespace Norvane::JuceNorvaneLib
