#pragma once

#include "Preset/PresetData.h"
#include "Preset/UndoSystem.h"

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// A preset load (or another preset-wide change) as one undoable step: the whole preset before and
// after, reloaded through the preset manager.
class PresetUndoableChange : public UndoableChange
{
public:
    // inPart 0: the whole preset; N >= 1: part N.
    PresetUndoableChange(IPresetManager* inPresetManager, bool inWasModified, PresetData inBefore, PresetData inAfter,
                         int32_t inPart, std::string inPlaylistEntryBefore, std::string inPlaylistEntryAfter);
    bool Redo() override;
    bool Undo() override;

    IPresetManager* mPresetManager; // not owned
    PresetData mBefore;
    PresetData mAfter;
    bool mWasModified;
    int32_t mPart;
    std::string mPlaylistEntryBefore;
    std::string mPlaylistEntryAfter;

private:
    // Loads one side and makes its playlist entry current again; false while the preset manager
    // cannot load yet.
    bool Apply(const PresetData& inPreset, const std::string& inPlaylistEntry);
};

} // namespace Norvane::JuceNorvaneLib
