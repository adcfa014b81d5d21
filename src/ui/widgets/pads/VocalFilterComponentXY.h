#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/BoundController.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A round XY pad (element "vocalfilter"): a handle dragged inside a disc writes two parameters,
// x (first bound) and y (second bound, 1 at the top); a translucent circle around the centre
// passes through the handle. Message thread only.
class VocalFilterComponentXY : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    VocalFilterComponentXY(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                           const std::vector<int32_t>& inParamIds);
    ~VocalFilterComponentXY() override;

    // The factory's creator: the binding (two parameters, or none for a pad that shows nothing).
    static VocalFilterComponentXY* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                          DeclarativeUI::UIBuilderContext& ioContext);

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void Paint(juce::Graphics& g);

    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void ResetAllParams(bool inNotify) override;

    // The slot "initcurrentxy": moves a pad still at its centre to (0.6, 0.6) and writes it.
    void InitCurrentXY();
    // Moves the handle towards the mouse at (inX, inY), kept inside the disc, and writes both values.
    void DragTo(float inX, float inY);
    // The handle's centre in pixels.
    juce::Point<float> HandleCentre() const;
    // Whether the pad is on screen (it follows its parameters only then).
    virtual bool IsShownOnScreen() const { return isVisible() && isShowing(); }

    float mX = 0.5f;
    float mY = 0.5f; // from the top
    bool mDragging = false;
    int32_t mReferenceHeight = 0;

private:
    // One drag of the handle is one gesture on each of its parameters.
    DragGestures mDragGestures;

    bool IsBound() const;
    void RefreshFromParams();
    float Ratio() const;
};

} // namespace Norvane::JuceNorvaneLib
