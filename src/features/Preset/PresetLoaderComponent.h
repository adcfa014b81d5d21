#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "Preset/PresetPopupMenu.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

namespace DeclarativeUI {
struct UIBuilderContext;
}

// Shows the name of a chosen preset; a click opens the preset menu by banks to choose another. Used
// alone and as the per-voice loader of the multi preset loader, which drives it through
// SelectPreset and UpdateModifiedMark. Message thread only.
class PresetLoaderComponent : public DeclarativeUI::SmartComponent
{
public:
    // Menu modes by name: "single" 0, "multi" 1, "all" 2 (also for any other text).
    static int32_t ModeFromName(const std::string& inName);

    PresetLoaderComponent(const std::string& inName, IPresetManager* inPresetManager, int32_t inMode,
                          bool inShowChildren);
    ~PresetLoaderComponent() override;

    // "presetloader": "mode", "display-multi-child" and "display-preset-name", read on the element.
    static PresetLoaderComponent* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                         DeclarativeUI::UIBuilderContext& ioContext, IPresetManager* inPresetManager);

    // Makes the preset the chosen one (the slot is the menu's business, not stored here); shows its
    // name when asked to; with inNotify, emits "ComponentChanged" with the widget's name.
    void SelectPreset(const PresetDataId& inId, int32_t inSlot, bool inNotify);
    // Appends the current preset's modified mark to the shown name (or shows the chosen name with it
    // when nothing is shown).
    void UpdateModifiedMark();

    void SetDisplayPresetName(bool inDisplay) { mDisplayPresetName = inDisplay; }
    bool IsDisplayingPresetName() const { return mDisplayPresetName; }
    PresetPopupMenu& GetPresetMenu() { return mMenu; }

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void enablementChanged() override;

private:
    void OnMenuResult(int32_t inResult);

    IPresetManager* mPresetManager; // not owned
    bool mDisplayPresetName = true;
    PresetPopupMenu mMenu;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalOpenPopup;
    std::unique_ptr<DeclarativeUI::SignalString> mSignalNameHovered;
};

} // namespace Norvane::JuceNorvaneLib
