#pragma once

#include <cstdint>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class Slots;
}
class BrowserToolbarPresetView;
class IPresetManager;
class PresetBrowserView;

// The named slots that the GUI XML's signal connections reach on the preset toolbar and on the
// browser panel. Each ends in the preset manager's browser controller or in a view operation; a
// slot that needs the controller while there is none throws std::runtime_error. The views and the
// manager must outlive the registry's slots (the registry is the view's own).

// inToolbarSlot: the slot the toolbar works on (0 for the whole preset).
void RegisterPresetToolbarSlots(DeclarativeUI::Slots& ioSlots, BrowserToolbarPresetView& inToolbar,
                                IPresetManager& inManager, int32_t inToolbarSlot);
void RegisterPresetBrowserSlots(DeclarativeUI::Slots& ioSlots, PresetBrowserView& inBrowser, IPresetManager& inManager);

} // namespace Norvane::JuceNorvaneLib
