#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

// The code that travels with every parameter change and listener notification: where the change
// comes from. Listeners registered through IParamManager::RegisterParamListener receive their own
// codes (9, 11, 13, ...) and pass them with the changes they make.
namespace ParamChangeOrigin {

constexpr uint32_t kHostAutomation = 0;     // the host's automation (setParamNormalized)
constexpr uint32_t kHostState = 1;          // the host's saved state being applied
constexpr uint32_t kProgram = 2;            // the plug-in's own work
constexpr uint32_t kProcessor = 3;          // a value reported by the audio component
constexpr uint32_t kPresetLoading = 4;      // preset and slot loading
constexpr uint32_t kMidiController = 5;     // a learned MIDI controller
constexpr uint32_t kMidiGhost = 6;          // a take-over ghost position: shown, never stored
constexpr uint32_t kMappingDestination = 7; // a mapping page setting a destination
constexpr uint32_t kMappingMirror = 9;      // a mapping page updating a mappable
constexpr uint32_t kFirstListener = 9;      // the first code handed to a registered listener

// Origins whose changes mark the current preset as modified.
constexpr bool IsModifying(uint32_t inOrigin)
{
    return inOrigin == kHostAutomation || inOrigin == kMidiController || inOrigin == kMappingDestination ||
           inOrigin >= kFirstListener;
}

// Origins whose changes are reported to the host or sent to the audio component.
constexpr bool IsReporting(uint32_t inOrigin)
{
    return inOrigin == kHostState || inOrigin == kProgram || inOrigin == kPresetLoading ||
           inOrigin == kMappingDestination || inOrigin >= kFirstListener;
}

} // namespace ParamChangeOrigin

} // namespace Norvane::WrapperLib
