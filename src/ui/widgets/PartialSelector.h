#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "widgets/SCList.h"

#include <juce_events/juce_events.h>
#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class ComponentFlasher;

// What a partial selector's element gives besides its list settings and parameters.
struct PartialSelectorAttributes
{
    int32_t mNbPartials = 12;                 // "nb-partial"
    bool mUsesAlphas = false;                 // "uses-alphas": the items' own colours
    bool mFlashPartial = false;               // "flash-partial"
    bool mImageMode = false;                  // "partial-img-path" is given
    std::string mImageFolder;                 // "partial-img-path"
    std::string mDefaultSuffix;               // "partial-default-img"
    std::string mOnSuffix;                    // "partial-selected-img"
    std::string mDimmedSuffix;                // "partial-disabled-img"
    std::string mActiveSuffix;                // "partial-active-img"
    juce::Colour mDefaultColour;              // "partial-default-color"
    juce::Colour mHoverColour;                // "partial-hover-color"
    juce::Colour mOnColour;                   // "partial-selected-color"
    juce::Colour mActiveColour;               // "partial-active-color"
};

// A list of the numbered partials of a sound (item i is partial i + 1), bound to a list of
// parameters: position 0 the active partial (a discrete parameter, item 0 = none, item k =
// partial k), positions 1 .. nb each partial's on/off, then optionally nb dim parameters and nb
// focus parameters. Each item shows one look (3 active, 1 on, 2 hovered, 0 normal or dimmed) as a
// background colour or image and reports it through "PartialSelect_ItemStatus" (item, look); items
// can blink on request. The GUI file wires the list's "SCList_LastActive" to
// "PartialSelect_LastActive", so that a click makes a partial active. Message thread only.
class PartialSelector : public SCList, public DeclarativeUI::IViewControlled, public juce::Timer
{
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookOn = 1;
    static constexpr int kLookHovered = 2;
    static constexpr int kLookActive = 3;
    static constexpr int kBlinkCounters = 12;
    static constexpr int kBlinkTickMs = 200;
    static constexpr int kBlinkActiveTickMs = 300;
    static constexpr int kBlinkTimeMs = 800;
    static constexpr int kBlinkActiveTimeMs = 900;
    // The most partials a selector takes (its list holds up to three parameters per partial).
    static constexpr int64_t kMaxPartials = 4096;

    // inParamIds must hold at least nb + 1 parameters (Create checks it).
    PartialSelector(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                    const std::vector<int32_t>& inParamIds, const PartialSelectorAttributes& inAttributes);
    ~PartialSelector() override;

    static PartialSelector* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                   DeclarativeUI::UIBuilderContext& ioContext);

    // Makes partial inIndex + 1 active (-1: none) and writes every on/off parameter from the
    // list's selection, each inside an edit gesture and only when its value changes.
    void SetSelection(int inIndex);
    // Works out the look of item inIndex from the parameters, reports it and shows it.
    void UpdateItems(int inIndex);
    // Blinks one partial's item (0 .. 11), or the active partial's.
    void Blink(int inIndex);
    void BlinkActive();

    int32_t GetNbPartials() const { return mAttributes.mNbPartials; }
    int GetBlinkCounter(int inIndex) const;
    bool HasFocusedPartial() const { return mAnyFocus; }
    ComponentFlasher* GetFlasher() const { return mFlasher.get(); }

    // IViewControlled.
    void UpdateViewFromModel(int32_t inParamId) override;

    // SCList, SmartComponent and juce::Timer.
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseEnter(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void onSmartComponentMouseExit(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;
    void timerCallback() override;

private:
    // The bound parameter at a list position; null when the list has no such position.
    IParameterController* ControllerAt(size_t inPosition) const;
    float ValueAt(size_t inPosition) const;
    // The index of the active partial's item, -1 when none.
    int ActiveIndex() const;
    // Writes a parameter of the list inside its own edit gesture when the value differs.
    void WriteParam(size_t inPosition, float inValue);
    void HoverChanged(DeclarativeUI::SmartComponent* inComponent);
    // Sets the blink time of an item (nothing for an index without counter or item) and starts
    // the timer at inTickMs unless it runs already.
    void StartBlink(int inIndex, int32_t inTimeMs, int inTickMs);
    std::string ImagePath(int inIndex, const std::string& inSuffix) const;

    PartialSelectorAttributes mAttributes;
    std::array<int32_t, kBlinkCounters> mBlinkCounters{};
    size_t mDimOffset = 0;
    size_t mFocusOffset = 0;
    bool mAnyFocus = false;
    int mShownActive = -1;
    std::vector<juce::Colour> mSavedForegrounds;
    std::vector<juce::Colour> mSavedBackgrounds;
    // With "flash-partial": the flasher of the items, made once the children are loaded.
    std::unique_ptr<ComponentFlasher> mFlasher;
    std::unique_ptr<DeclarativeUI::Signal<void(int, int)>> mSignalItemStatus;
    std::unique_ptr<DeclarativeUI::Signal<void(int)>> mSignalLastActive;
};

} // namespace Norvane::JuceNorvaneLib
