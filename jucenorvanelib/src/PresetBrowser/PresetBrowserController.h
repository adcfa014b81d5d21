#pragma once

#include "PresetBrowser/PlaylistController.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The preset browser's controller over the preset database of a set of instruments. Owned by the
// preset manager that it browses for. For now it keeps what it was made with; the database and
// its queries come later.
class PresetBrowserController
{
public:
    PresetBrowserController(const std::string& inDatabasePath, IPresetManager* inPresetManager,
                            const std::vector<std::string>& inInstrumentNames, bool inFlag0, bool inFlag1,
                            bool inFlag2);
    virtual ~PresetBrowserController();

    PresetBrowserController(const PresetBrowserController&) = delete;
    PresetBrowserController& operator=(const PresetBrowserController&) = delete;

    const std::string& GetDatabasePath() const { return mDatabasePath; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    const std::vector<std::string>& GetInstrumentNames() const { return mInstrumentNames; }

    // One of the three boolean options (index 0 to 2); other indexes are ignored.
    void SetBrowserFlag(int inIndex, bool inOn);
    bool GetBrowserFlag(int inIndex) const;

    PlaylistController& GetPlaylistController() { return mPlaylistController; }

    // Shows the slot's current preset as the selected one; no list is built yet, so there is
    // nothing to select.
    void SelectCurrentPreset(int32_t /*inSlot*/) {}

private:
    std::string mDatabasePath;
    IPresetManager* mPresetManager; // not owned
    std::vector<std::string> mInstrumentNames;
    std::array<bool, 3> mFlags;
    PlaylistController mPlaylistController;
};

} // namespace Norvane::JuceNorvaneLib
