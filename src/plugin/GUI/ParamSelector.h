#pragma once

#include "Params/IParamSelectionView.h"

#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::WrapperLib {

class ParamMappingMgr;

// The widget of the macro and mapping pages that shows what a mappable drives and lets the user
// choose it from a popup menu (or, without a mapping index, selects its macro for editing). The
// mapping manager sets its text, its defined state, its four int signals and whether it takes
// clicks. Message thread only.
class ParamSelector : public Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent, public IParamSelectionView
{
public:
    // One destination the menu offers: its name for the mapping manager and its display text.
    using Choice = std::pair<std::string, std::string>;
    // Shows a menu and answers the chosen item's id (0 when dismissed).
    using MenuRunner = std::function<int(const juce::PopupMenu&, juce::Component&)>;

    static constexpr int kFlatMenuMax = 20;

    // Registers with the manager's list of the mappable named inParamName when slot 0 has it.
    ParamSelector(const std::string& inTitle, ParamMappingMgr& inManager, const std::string& inParamName,
                  int32_t inMappingIndex, int32_t inIndirection, bool inShowPopup, bool inShowPrefix,
                  juce::Colour inArrowColour);
    ~ParamSelector() override;

    // The "param-selector" element; the root component must be the editor's view component.
    static ParamSelector* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                 ParamMappingMgr& inManager,
                                 Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilderContext& ioContext);

    // The menu of a click: choices 1..N, then "-" and the assign item (tab 0 only) for at most 20
    // choices; sub-menus of 20 ("Part 1", "Part 2", ..., the last one "Live") above that.
    static juce::PopupMenu BuildMenu(const std::vector<Choice>& inChoices, const std::string& inCurrent,
                                     uint32_t inMappingTab, bool inAssignMode);

    // Maps the mappable to nothing and shows "-" ("Reset" slot).
    void Reset();
    void SetChoiceText(const std::string& inText);
    // The click's work, the base class's mouse-down handling left out.
    void HandleClick();
    void SetMenuRunner(MenuRunner inRunner) { mMenuRunner = std::move(inRunner); }

    // ---- What the mapping manager drives ----
    uint32_t GetMappable() const { return mMappable; }
    // -1: the selector stands for the whole mappable.
    int32_t GetMappingIndex() const override { return mMappingIndex; }
    int32_t GetIndirection() const { return mIndirection; }
    const std::string& GetParamName() const { return mParamName; }
    bool ShowsPrefix() const override { return mShowPrefix; }
    bool ShowsPopup() const { return mShowPopup; }
    bool IsMapped() const { return mDefined; }
    void SetMapped(bool inMapped) override { mDefined = inMapped; }
    void SetDisplayedText(const std::string& inText) override { SmartComponent::SetDisplayedText(inText); }
    const std::string& GetDisplayedText() const { return GetText(); }
    void Repaint() override { repaint(); }
    // Mouse clicks reach the selector and its children.
    void InterceptClicks() override;
    bool InterceptsClicks() const { return mInterceptsClicks; }
    // Emits one of its int signals ("SetParamDefined", "SetNbDiscretizationSteps", "SetBipolar",
    // "EnableClick"); the last value of each is kept.
    void Emit(const std::string& inSignal, int32_t inValue) override;
    // The last value emitted on a signal, -1 when never.
    int32_t LastEmitted(const std::string& inSignal) const;

    const juce::Path& GetArrowPath() const { return mArrowPath; }
    juce::Colour GetArrowColour() const { return mArrowColour; }

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void PaintForeground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;

private:
    void HandleMenuResult(int inResult, const std::vector<Choice>& inChoices, const std::string& inCurrent);
    bool SelectMacroForEditing();

    ParamMappingMgr& mManager;
    std::string mParamName;
    uint32_t mMappable;
    bool mShowPopup;
    int32_t mMappingIndex;
    int32_t mIndirection;
    bool mShowPrefix;
    juce::Colour mArrowColour;
    bool mDefined = true;
    bool mInterceptsClicks = false;
    juce::Path mArrowPath;
    MenuRunner mMenuRunner;

    struct SignalRecord
    {
        std::string mName;
        std::unique_ptr<Norvane::JuceNorvaneLib::DeclarativeUI::SignalInt> mSignal;
        int32_t mLast = -1;
    };
    std::vector<SignalRecord> mSignals;
};

} // namespace Norvane::WrapperLib
