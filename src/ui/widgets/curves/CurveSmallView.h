#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A curve held by a data parameter as N little-endian floats (-1 at the bottom, 1 at the top), drawn
// from left to right, optionally in steps, with the engine's playback feedback: the tracking
// highlight (brightest where the read position has just passed, fading behind it over 100 updates)
// and the remanence trails of up to 32 voices. Parameters bind by name: "Curve" (required),
// "Remanence", "Quantization", "Tracking" and "Active". Message thread only.
class CurveSmallView : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    enum Role
    {
        kCurveRole,
        kRemanenceRole,
        kQuantizationRole,
        kTrackingRole,
        kActiveRole,
        kRoleCount
    };
    static constexpr int kRemanenceRows = 32;
    static constexpr int kMaxAge = 100;

    CurveSmallView(const std::string& inName, const std::vector<int32_t>& inParamIds,
                   const std::vector<std::string>& inParamNames, juce::Colour inColour,
                   DeclarativeUI::IParameterControllerGenerator* inGenerator);
    ~CurveSmallView() override;

    // The attribute "color" of the node or its predefined style; opaque white when absent.
    static juce::Colour GetCurveSmallViewAttribute(rapidxml::xml_node<char>* inNode,
                                                   DeclarativeUI::UIBuilderContext& ioContext);
    static CurveSmallView* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                  DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void resized() override;

    // The curve data exists and holds exactly the N floats it held at load (logs otherwise).
    bool IsCurveParamDataValid();
    void UpdateQuantization();
    void UpdateRemanence();
    void UpdateTrackingAges();
    void UpdateTrackingGradient();

    int32_t GetRoleParamId(Role inRole) const { return mRoleParamIds[static_cast<size_t>(inRole)]; }
    int GetNbSamples() const { return mNbSamples; }
    int GetRemanenceLength() const { return mRemanenceLength; }
    int GetQuantizationSteps() const { return mQuantizationSteps; }
    const std::vector<int>& GetAges() const { return mAges; }
    int GetTrackingDirection() const { return mTrackingDirection; }
    int GetLastTrackingIndex() const { return mLastTrackingIndex; }
    bool IsActive() const { return mActive; }
    const juce::Path& GetCurvePath() const { return mCurvePath; }
    const std::vector<juce::Path>& GetRemanenceTrails() const { return mRemanenceTrails; }
    const juce::Path& GetRemanenceHeads() const { return mRemanenceHeads; }
    const juce::ColourGradient& GetTrackingGradient() const { return mTrackingGradient; }
    juce::Colour GetColour() const { return mColour; }
    juce::Colour GetLightColour() const { return mLightColour; }

    // The sample shown at index i: the first of its block of 48 / steps samples.
    int ShownIndex(int inIndex) const;
    // The pixel row of a sample value, within 0 ... h (the middle for a value that is no number).
    float ValueToY(float inValue) const;

protected:
    // The element's parameters: the listed ones with their names, or the single "param" one.
    static DeclarativeUI::ParametersAttributes ReadCurveParameters(rapidxml::xml_node<char>* inNode,
                                                                   const std::string& inTitle,
                                                                   DeclarativeUI::UIBuilderContext& ioContext);
    bool HasRole(Role inRole) const { return GetRoleParamId(inRole) != -1; }
    // The curve samples when the data is valid; empty otherwise.
    std::vector<float> ReadCurve();
    // h / reference height; 1 while either is 0.
    float Scale() const;
    // The index of a position on the curve (-1 ... 1), within 0 ... N - 1.
    int IndexOfPosition(float inPosition) const;
    // The data of a role's parameter, empty without a controller or data.
    ParamDataView RoleData(Role inRole);

    juce::Path mCurvePath;
    std::vector<juce::Path> mRemanenceTrails;
    juce::Path mRemanenceHeads;
    int mNbSamples = 0;
    float mHalfSpan = 0.0f;
    int mRemanenceLength = 0;
    int mQuantizationSteps = 0;
    std::vector<int> mAges;
    int mTrackingDirection = 0;
    int mLastTrackingIndex = 0;
    int mReferenceHeight = 0;
    juce::Colour mColour;
    juce::Colour mLightColour;
    juce::ColourGradient mTrackingGradient;
    bool mActive = true;
    // Set once the sample count is fixed; nothing is read before.
    bool mLoaded = false;
    std::array<int32_t, kRoleCount> mRoleParamIds{-1, -1, -1, -1, -1};

private:
    void RebuildCurvePath(const std::vector<float>& inSamples);
};

} // namespace Norvane::JuceNorvaneLib
