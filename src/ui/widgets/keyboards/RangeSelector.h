#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A MIDI zone edited over a keyboard: the element "rangeselector" has one child of its own, named
// "<name>_Child", and two normalised parameters, the zone's start and stop, shown as two markers
// over the child; everything outside the zone is dimmed. A marker is dragged from the top 10
// pixels; dragged past the other one it carries on as that one. Optional split parameters are
// copied into the stop or the start whenever they change, so a zone can follow its neighbour.
class RangeSelector : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    static RangeSelector* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                 DeclarativeUI::UIBuilderContext& ioContext);

    // Binds start, stop, then the split-stop and split-start ids when not -1. Throws CException
    // unless 0 <= start <= stop <= 1.
    RangeSelector(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                  int32_t inStartId, int32_t inStopId, int32_t inSplitStopId, int32_t inSplitStartId,
                  const std::vector<juce::Image>& inMarkerImages, juce::Colour inSelectorColour);
    ~RangeSelector() override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void UpdateRelativeChildBounds() override;
    void PaintForeground(juce::Graphics& g) override;
    void UpdateViewFromModel(int32_t inParamId) override;

    // value x (child width - 1) + child x, in the selector's coordinates.
    float GetMarkerPosition(int32_t inParamId);
    // Writes the dragged parameter inside an edit gesture, only when the value changes.
    void SetDraggedValue(float inValue);

    bool IsDragging() const { return mDragging; }
    int32_t GetDraggedParamId() const { return mDraggedParamId; }
    float GetGrabTolerance() const { return mGrabTolerance; }

private:
    float ValueOf(int32_t inParamId);
    void HandleMouseDown(const juce::MouseEvent& inEvent);
    void HandleMouseDrag(const juce::MouseEvent& inEvent);

    juce::Component* mChild = nullptr;
    bool mDragging = false;
    int32_t mDraggedParamId = -1;
    int32_t mSplitStopId = -1;
    int32_t mSplitStartId = -1;
    int32_t mReferenceWidth = 1;
    float mGrabTolerance = 10.0f;
    std::vector<juce::Image> mMarkerImages;
    juce::Colour mSelectorColour{0x00ffffffu};
};

} // namespace Norvane::JuceNorvaneLib
