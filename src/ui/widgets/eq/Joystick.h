#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "math/mapping/Mapping.h"

#include <rapidxml/rapidxml.hpp>

#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IMidiAssignmentManager;

namespace DeclarativeUI {
struct UIBuilderContext;
}

// What the "joystick" element says: the frame strip, an optional display mapping for both axes,
// and whether the strip's grid is drawn turned by 45 degrees.
struct JoystickAttributes
{
    std::string mImage;
    int32_t mFrameCount = 0;
    MappingTools::Mapping mMappingX;
    MappingTools::Mapping mMappingY;
    int32_t mPrecision = -1;
    bool mHasMapping = false;
    bool mRotate = false;
};

// A two-axis stick (element "joystick"): a drag moves the X parameter (entry 0) horizontally and
// the Y parameter (entry 1) vertically, relative to their values at the press, and the picture
// is the frame of an n x n strip grid nearest to (X, Y). Message thread only.
class Joystick : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws CException unless at least two parameters are bound.
    Joystick(const std::string& inName, const JoystickAttributes& inAttributes,
             DeclarativeUI::IParameterControllerGenerator* inGenerator, const std::vector<int32_t>& inParamIds);
    ~Joystick() override;

    static Joystick* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                            IMidiAssignmentManager* inMidi, DeclarativeUI::UIBuilderContext& ioContext);
    // Reads the element's own attributes (and its style's).
    static JoystickAttributes ReadAttributes(rapidxml::xml_node<char>* inNode,
                                             DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateViewFromModel(int32_t inParamId) override;
    std::string GetValueText(int32_t inIndex) override;
    void FillTooltip(std::vector<ParamTooltipEntry>& outEntries) override;
    void SetSizeFromImage(const std::string& inKey) override;
    void PaintBackground(juce::Graphics& g) override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void mouseDoubleClick(const juce::MouseEvent& inEvent) override;

    // The 1-based strip frame for normalised X and Y.
    int32_t ComputeFrame(float inX, float inY) const;
    // A mouse offset turned into the parameters' directions (in place).
    virtual void TransformPoint(float& ioX, float& ioY) const;

    int32_t GetCurrentFrame() const { return mCurrentFrame; }
    int32_t GetFrameCount() const { return mFrameCount; }

private:
    float ValueX();
    float ValueY();
    const DeclarativeUI::ParamControllerEntry& DefaultEntry() const;
    bool InMidiLearn() const;
    void RefreshFrame();

    int32_t mFrameCount = 0;
    int32_t mSide = 0;
    float mPressX = 0.5f;
    float mPressY = 0.5f;
    int32_t mCurrentFrame = 1;
    std::vector<int32_t> mParamIds;
    MappingTools::Mapping mMappingX;
    MappingTools::Mapping mMappingY;
    bool mRotate = false;
    bool mGestureOpen = false;
};

} // namespace Norvane::JuceNorvaneLib
