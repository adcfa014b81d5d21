#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// What an "envelopemixer" element gives besides its parameters.
struct EnvelopeMixerAttribute
{
    std::vector<std::string> mImagePaths;  // "img-path" + "0Off.png", "0On.png", ... "4On.png"
    int32_t mMousePrecision = -1;          // "mouse-precision"
    int32_t mMousePrecisionFinetune = -5;  // "mouse-precision-finetune" (ctrl or right button)
    bool mComputeCoeff = false;            // "compute-coeff": write the four corner weights
    juce::Colour mLineColour{0x00000000u}; // "line-color"
    juce::Colour mHighlightColour{0x00000000u}; // "hl-line-color"
};

// A path of five points in a unit mixing square shown turned by 45 degrees (a diamond whose
// corners (0, 0), (1, 0), (1, 1), (0, 1) are left, top, right, bottom). Bound by list position:
// 0..9 the X and Y of points 0..4; with "compute-coeff", 10..13 the weights of the four corners,
// written with each drag. The slots "segment-N-hl" and "segment-N-no-hl" (N = 1..4) highlight the
// segments. Message thread only.
class EnvelopeMixer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static constexpr int kNbPoints = 5;
    // The view window runs from -0.08 over 1.16 on both axes.
    static constexpr float kViewOrigin = -0.08f;
    static constexpr float kViewSize = 1.16f;
    static constexpr float kAngle = 0.785379f;
    // A press selects a point within this squared model distance.
    static constexpr float kPickSquared = 0.013f;

    EnvelopeMixer(const std::string& inName, const EnvelopeMixerAttribute& inAttributes,
                  DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~EnvelopeMixer() override;

    static EnvelopeMixerAttribute GetEnvelopeMixerAttribute(rapidxml::xml_node<char>* inNode,
                                                            DeclarativeUI::UIBuilderContext& ioContext);
    static EnvelopeMixer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    // The pixel of a model position at the current size, and the model position of a mouse position.
    juce::Point<int> ModelToPixel(juce::Point<float> inModel) const;
    juce::Point<float> MouseToModel(juce::Point<float> inMouse) const;
    juce::Point<float> GetPoint(int inPoint) const { return mPoints[static_cast<size_t>(inPoint)]; }
    // 1..5 for points 0..4, -1 for none.
    int GetSelectedPoint() const { return mSelected; }
    // The highlighted segment (1..4), 0 when none.
    int GetHighlightedSegment() const;
    juce::Point<float> GetImageFraction() const { return mImageFraction; }

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // SmartComponent and JUCE.
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void resized() override;
    void PaintBackground(juce::Graphics& g) override;

private:
    void ReadPoints();
    void TakeImageFraction();
    std::vector<size_t> PositionsOf(int inSelected) const;
    // The parameters a drag of the point writes: its two positions, and the corner weights with
    // "compute-coeff". A gesture opens and closes on all of them.
    std::vector<size_t> GesturePositionsOf(int inSelected) const;

    EnvelopeMixerAttribute mAttributes;
    int32_t mPrecision = -1;
    std::array<juce::Point<float>, kNbPoints> mPoints{};
    std::array<bool, 4> mHighlights{};
    int mSelected = -1;
    juce::Point<float> mPress;
    juce::Point<float> mStart;
    juce::Point<float> mImageFraction;
    // The children were loaded while the widget had no size: the fraction is taken at the first
    // size instead.
    bool mImageFractionPending = false;
};

} // namespace Norvane::JuceNorvaneLib
