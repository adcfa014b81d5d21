#pragma once

// The rule sets of single instruments that the pack validation runs after the metadata check.
// Each serves one instrument index and leaves presets of every other index alone. The rule sets
// that correct a preset set the modified flag they are given.
#include "SoundDesignManager/ValidationResults.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// An effect of the index-14 instrument: its On/Off parameter and the value of an "FX n" slot
// parameter that selects it.
struct CalveroEffect
{
    const char* mOnOff;
    float mSlotValue;
};
extern const std::vector<CalveroEffect> CalveroEffectTable;

std::vector<std::string> GetActiveCalveroEffects(PresetData& ioPreset);
bool IsCalveroSlotActive(ValidationResults& ioWarnings, PresetData& ioPreset, int inSlot, int32_t inPresetIndex);

void CheckCalveroPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                        int32_t inPresetIndex, bool& ioModified);
void CheckSectionVolumes(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified);
void CheckModWheel(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex);
void CheckOstrelPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                       int32_t inPresetIndex, bool& ioModified);
void CheckVantorPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                       int32_t inPresetIndex, bool& ioModified);
void CheckQuillonPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified);
void CheckMarrowPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified);
void CheckModulationAmounts(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex);
void CheckTessaryPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                        int32_t inPresetIndex, bool& ioModified);
void CheckDovelinPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex);
void CheckDefaultMacroNames(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex);
void CheckBrisquelPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex, bool& ioModified);
void CheckMultiPreset(ValidationResults& ioWarnings, PresetData& ioPreset, int32_t inPresetIndex);
void CheckColorwellPreset(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                          int32_t inPresetIndex);

// Every rule set above, in the order of the validation run.
void RunInstrumentRuleSets(ValidationResults& ioErrors, ValidationResults& ioWarnings, PresetData& ioPreset,
                           int32_t inPresetIndex, bool& ioModified);

} // namespace Norvane::JuceNorvaneLib
