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

// What a "modulation-curve" element gives besides its parameters.
struct ModulationCurveAttribute
{
    juce::Colour mLineColour{0x00000000u};       // "line-color": the curve and its points
    juce::Colour mArrowColour{0x00000000u};      // "arrow-color": the two axes
    juce::Colour mBackgroundColour{0x00000000u}; // "background-color"
};

// A quadratic curve from a left point at x = 0 to a right point at x = 1, bent by a control
// point, over two axis arrows. Bound by list position: 0 the left height, 1 and 2 the control
// point's x and height, 3 the right height. A press near a point makes it jump to the mouse and
// the drag moves it, inside the edit gestures of its parameters. Message thread only.
class ModulationCurve : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // The model space: x from -0.055 over 1.1, y from -0.1 over 1.2, y upwards.
    static constexpr float kModelX = -0.055f;
    static constexpr float kModelWidth = 1.1f;
    static constexpr float kModelY = -0.1f;
    static constexpr float kModelHeight = 1.2f;
    // A press selects a point within this squared model distance.
    static constexpr float kPickSquared = 0.02f;
    static constexpr int kLeft = 1;
    static constexpr int kControl = 2;
    static constexpr int kRight = 3;

    ModulationCurve(const std::string& inName, const ModulationCurveAttribute& inAttributes,
                    DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~ModulationCurve() override;

    static ModulationCurveAttribute GetModulationCurveAttribute(rapidxml::xml_node<char>* inNode,
                                                                DeclarativeUI::UIBuilderContext& ioContext);
    static ModulationCurve* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    // The pixel of a model position at the current size.
    juce::Point<int> ModelToPixel(juce::Point<float> inModel) const;
    // Point 1 (left), 2 (control) or 3 (right) in model space.
    juce::Point<float> GetPoint(int inPoint) const;
    int GetSelectedPoint() const { return mSelected; }

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // SmartComponent and JUCE.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void PaintBackground(juce::Graphics& g) override;

private:
    void ReadValues();
    juce::Point<float> MouseToModel(juce::Point<float> inMouse) const;
    std::vector<size_t> PositionsOf(int inPoint) const;
    // Writes the selected point at a model position (the end points only their heights).
    void WriteSelected(juce::Point<float> inPosition);

    ModulationCurveAttribute mAttributes;
    // y0, control x, control y, y2.
    std::array<float, 4> mValues{};
    int mSelected = -1;
    juce::Point<float> mPress;
    juce::Point<float> mStart;
};

} // namespace Norvane::JuceNorvaneLib
