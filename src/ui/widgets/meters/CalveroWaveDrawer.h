#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A row of organ slider images, one per bound parameter (element "calvero-wavedrawer"): each
// image stands higher as its parameter rises. Dragging across the row sets the parameter of the
// slider under the mouse to the mouse height, so a sweep draws a waveform; with Ctrl held at the
// press the drag stays on one slider. A double click resets the slider (all of them with Shift).
// With a slider count that differs from the bound parameters the row is drawn at the middle and
// ignores the mouse. Message thread only.
class CalveroWaveDrawer : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    CalveroWaveDrawer(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                      const std::vector<int32_t>& inParamIds, const std::string& inImage, int32_t inSliderCount);
    ~CalveroWaveDrawer() override;

    static CalveroWaveDrawer* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                     DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;

    // The index of the slider nearest to the point (local pixels); 0 without sliders.
    int32_t HitTest(float inX, float inY) const;
    void PositionSlider(int32_t inEntry);

    bool IsUnbound() const { return mUnbound; }
    int32_t GetLockedSlider() const { return mLockedSlider; }
    SmartComponent* GetSlider(int32_t inIndex) const;

private:
    // The slider an event of the gesture works on (taking or releasing the lock), or -1.
    int32_t ChooseSlider(const juce::MouseEvent& inEvent);
    void SetFromMouse(const juce::MouseEvent& inEvent, bool inPress);
    bool ShowsLearnHighlight() const;
    void EndGesture();

    std::vector<int32_t> mParamList;
    int32_t mSliderCount = 0;
    bool mUnbound = false;
    bool mLoaded = false;
    bool mGestureOpen = false;
    int32_t mReferenceWidth = 0;
    std::string mImageFolder;
    std::map<int32_t, SmartComponent*> mSliders;
    std::map<int32_t, int32_t> mReferenceX;
    int32_t mLockedSlider = -1;
};

} // namespace Norvane::JuceNorvaneLib
