#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <map>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// A rack of effect slots (element "stomps"): each slot's selector picks which of its "Effect..k"
// panels shows; an effect sits in one slot at most (choosing another slot's effect swaps the two).
// Between the "Start Loading Stomps" and "Stop Loading Stomps" markers choices are taken as they
// come; at the stop every empty slot takes the lowest effect no slot shows, with its controls at
// their defaults. Message thread only.
class Stomps : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    // Throws unless 1 <= nb-effects <= the number of bound parameters. Names missing from
    // inParamNames are the bound parameters' own.
    Stomps(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
           const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inParamNames, int inNbEffects);
    ~Stomps() override;

    static Stomps* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                          DeclarativeUI::UIBuilderContext& ioContext);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    void ShowSelected();

    int mEmptyIndex = -1;
    bool IsLoading() const { return mLoading; }
    const std::vector<std::vector<SmartComponent*>>& GetSlotLists() const { return mSlotLists; }

private:
    int IndexOf(int32_t inParamId);
    int ItemCount(int32_t inParamId);
    bool ShownBySomeSlot(int inIndex);
    // Every parameter of the controls inside slot 1's panel back at its default.
    void ResetPanel(int inIndex);
    void FillEmptySlots();

    int mNbEffects = 0;
    std::vector<int32_t> mSlotIds;
    std::vector<std::vector<SmartComponent*>> mSlotLists;
    std::map<uint32_t, float> mStoredValues;
    int32_t mStartLoadingId = -1;
    int32_t mStopLoadingId = -1;
    bool mLoaded = false;
    bool mLoading = false;
};

// A soft-clipping transfer curve whose steepness follows the drive parameter, over four
// quadrants in "bg-color" split by a cross of the line's thickness (element "distortion-screen").
class DistortionScreen : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled
{
public:
    DistortionScreen(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     int32_t inParamId);
    ~DistortionScreen() override;

    void PaintBackground(juce::Graphics& g) override;
    void DrawCurve(juce::Graphics& g);
    void UpdateViewFromModel(int32_t inParamId) override;
    void UpdateRelativeChildBounds() override;

    // The drive factor of a normalised drive value.
    static float DriveOf(float inValue);

    float mLineThickness = 3.0f;
    float mDriveValue = 0.0f;
};

} // namespace Norvane::JuceNorvaneLib
