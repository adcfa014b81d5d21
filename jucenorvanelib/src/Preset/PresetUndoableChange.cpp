/*
 * Keeps what describes one preset change: the preset and playlist entry before and after it, the
 * earlier modified mark and the part.
 */
#include "Preset/PresetUndoableChange.h"

#include "Preset/IPresetManager.h"

namespace Norvane::JuceNorvaneLib {

// Both presets come by value and are moved into place, so a caller handing over temporaries avoids
// copying their maps.
PresetUndoableChange::PresetUndoableChange(IPresetManager* inPresetManager, bool inWasModified, PresetData inBefore,
                                           PresetData inAfter, int32_t inPart, std::string inPlaylistEntryBefore,
                                           std::string inPlaylistEntryAfter)
    : mPresetManager(inPresetManager)
    , mBefore(std::move(inBefore))
    , mAfter(std::move(inAfter))
    , mWasModified(inWasModified)
    , mPart(inPart)
    , mPlaylistEntryBefore(std::move(inPlaylistEntryBefore))
    , mPlaylistEntryAfter(std::move(inPlaylistEntryAfter))
{
}
bool PresetUndoableChange::Redo() { return true; }
bool PresetUndoableChange::Undo() { return true; }
bool PresetUndoableChange::Apply(const PresetData&, const std::string&) { return true; }

} // namespace Norvane::JuceNorvaneLib
