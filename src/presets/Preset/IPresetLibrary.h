#pragma once

#include "Preset/PresetData.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The preset library as the preset manager and its loader see it: the database of preset files
// and the current playlist, answered by the browser's controller. The manager owns the one it is
// given (IPresetManager::SetPresetBrowserController). Message thread, like the manager's calls.
class IPresetLibrary
{
public:
    virtual ~IPresetLibrary() = default;

    // The preset file of an identity; empty when the library has none.
    virtual std::string GetPresetFilePath(const PresetDataId& inId) = 0;
    virtual bool PackNameExists(const std::string& inName) = 0;
    virtual bool PresetNameExists(const std::string& inName) = 0;
    // Called before a preset file of the library is written: marks its entry as one to read again
    // from its file (a kill between the file's write and the entry's update then leaves the next
    // update to bring the entry in step, even within the second of the file's previous write), and
    // keeps other instances' edits and updates of entries away from the file until the answer is let
    // go, after the entry's update (an update that read the old file does not write its entry).
    virtual std::shared_ptr<void> BeginPresetFileWrite(const std::string& inFilePath) = 0;
    // Adds or updates a preset's entry; time 0 takes the file's last-write time.
    virtual void UpdatePresetEntry(const PresetDataId& inId, const std::string& inFilePath, int64_t inTime,
                                   bool inRefresh) = 0;
    // Refills the library's filter lists; refilters the results when asked.
    virtual void UpdateSmartFilledControllers(bool inRefilter) = 0;
    // The file path of the current playlist's current song (empty when there is none).
    virtual std::string GetCurrentPlaylistPresetPath() = 0;
    // Makes the playlist entry of that path current, without loading it (its preset is the one just
    // loaded); no entry with that path leaves the playlist without a current entry.
    virtual void MakePlaylistEntryCurrent(const std::string& inPath) = 0;
    // Told by the preset loader once it has applied a preset (into a slot or as the whole preset).
    virtual void OnPresetLoaded(bool inOnSlot) = 0;
};

} // namespace Norvane::JuceNorvaneLib
