#pragma once

#include "DeclarativeUI/SmartComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;
class PresetBrowserResultList;

namespace DeclarativeUI {
class DropComponentMouseGroup;
}

// A target for preset rows dragged from the browser's result list: a drop emits "SlotToLoad" with
// the preset's file path and the target's slot (the GUI XML connects it to what loads). While a
// row drag runs the target fades its drag colour in and out to show where rows may go, and it
// keeps enclosing drop groups told. In drag-only mode it only reports the drag and takes no drop.
// Message thread only.
class DropPresetComponent : public DeclarativeUI::SmartComponent, public juce::DragAndDropTarget, public juce::Timer
{
public:
    using SignalPathSlot = DeclarativeUI::Signal<void(const std::string&, int)>;

    static constexpr int kFadeSteps = 10;
    static constexpr int kFirstFadeMs = 10;
    static constexpr int kFadeStepMs = 100;

    DropPresetComponent(const std::string& inName, int32_t inSlot, IPresetManager* inPresetManager, bool inDragOnly);
    ~DropPresetComponent() override;

    // "droppresetcomponent": "slot" (string constants substituted), "drag_only" (its presence), and
    // "fg_drag_color".
    static DropPresetComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                       DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    // Slot "StartDraggingPreset": a row drag started somewhere; the fade begins.
    void StartDraggingPreset();

    void UpdateAfterChildrenLoading() override;
    void PaintForeground(juce::Graphics& g) override;

    bool isInterestedInDragSource(const SourceDetails& inDetails) override;
    void itemDragEnter(const SourceDetails& inDetails) override;
    void itemDragExit(const SourceDetails& inDetails) override;
    void itemDragMove(const SourceDetails&) override {}
    void itemDropped(const SourceDetails& inDetails) override;
    bool shouldDrawDragImageWhenOver() override { return true; }
    void timerCallback() override;

    void SetDragColour(juce::Colour inColour) { mDragColour = inColour; }
    juce::Colour GetOverlayColour() const { return mOverlayColour; }
    int32_t GetSlot() const { return mSlot; }
    bool IsDragOnly() const { return mDragOnly; }
    int GetFadeStepsLeft() const { return mFadeStepsLeft; }

    // The rows a drag from the list carries: the rows of its last drag, else the selection.
    static const std::vector<int32_t>& DraggedRows(const PresetBrowserResultList& inList);

private:
    void SetOverlay(juce::Colour inColour);
    void ForEachEnclosingGroup(const std::function<void(DeclarativeUI::DropComponentMouseGroup&)>& inWork);

    IPresetManager* mPresetManager; // not owned
    int32_t mSlot;
    int mFadeStepsLeft = kFadeSteps;
    bool mDragOnly;
    juce::Colour mDragColour;
    juce::Colour mNormalColour;
    juce::Colour mOverlayColour;
    std::unique_ptr<SignalPathSlot> mSignalSlotToLoad;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalDragEnteredOnDragOnly;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalDragEnter;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalDragExit;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalDragIsOver;
};

} // namespace Norvane::JuceNorvaneLib
