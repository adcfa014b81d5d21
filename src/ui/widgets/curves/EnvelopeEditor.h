#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// What an "envelopeeditor" element gives besides its parameters.
struct EnvelopeEditorAttribute
{
    int32_t mMousePrecision = -1;          // "mouse-precision"
    int32_t mMousePrecisionFinetune = -5;  // "mouse-precision-finetune" (ctrl or right button)
    bool mY5Locked = false;                // "y5-locked": the last point keeps its level
    juce::Colour mLineColour{0x00000000u}; // "line-color"
};

// A five-point envelope: a start level, three timed segments with their end levels, then a release
// drawn as a curve after a fixed sustain stretch. Bound by list position: 0 level 1; 1, 2 length
// and level of point 2; 3, 4 of point 3; 5, 6 of point 4; 7, 8 release length and level 5; 9 the
// alternative release length, shown when int(position 10) is not 0. The points are dragged
// directly, each drag inside the edit gestures of the point's parameters. Message thread only.
class EnvelopeEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // The model space: x from -0.05 over 4.29, y from -0.03 over 1.06, y upwards.
    static constexpr float kModelX = -0.05f;
    static constexpr float kModelWidth = 4.29f;
    static constexpr float kModelY = -0.03f;
    static constexpr float kModelHeight = 1.06f;
    // The fixed sustain stretch before the release.
    static constexpr float kSustainLength = 0.2f;
    // A press selects a point within this squared model distance.
    static constexpr float kPickSquared = 0.01f;

    EnvelopeEditor(const std::string& inName, const EnvelopeEditorAttribute& inAttributes,
                   DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~EnvelopeEditor() override;

    static EnvelopeEditorAttribute GetEnvelopeEditorAttribute(rapidxml::xml_node<char>* inNode,
                                                              DeclarativeUI::UIBuilderContext& ioContext);
    static EnvelopeEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    // Point 1..5 in model space, and in pixels of the current size.
    juce::Point<float> GetPoint(int inPoint) const;
    juce::Point<int> GetPointPixel(int inPoint) const;
    // The release curve's control point, in pixels.
    juce::Point<float> GetReleaseControlPoint() const;
    int GetSelectedPoint() const { return mSelected; }
    int GetPointDiameter() const { return mPointDiameter; }

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // SmartComponent and JUCE.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void resized() override;
    void PaintBackground(juce::Graphics& g) override;

private:
    void ReadPoints();
    juce::Point<float> MouseToModel(juce::Point<float> inMouse) const;
    // The list positions the point writes: its level, and its length before it for points 2..5.
    std::vector<size_t> PositionsOf(int inPoint) const;

    EnvelopeEditorAttribute mAttributes;
    int32_t mPrecision = -1;
    // Lengths t1, t2, t3, release; levels l1..l5; the release switch.
    std::array<float, 4> mLengths{};
    std::array<float, 5> mLevels{};
    bool mAlternativeRelease = false;
    int mSelected = -1;
    juce::Point<float> mPress;
    float mStartLength = 0.0f;
    float mStartLevel = 0.0f;
    int mPointDiameter = 0;
};

} // namespace Norvane::JuceNorvaneLib
