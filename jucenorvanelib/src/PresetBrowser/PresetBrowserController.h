#pragma once

#include "Preset/PresetData.h"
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

    // Whether the hardware browse controls walk the filter list rather than the preset list.
    bool IsBrowsingFilters() const { return mBrowsingFilters; }
    void SetBrowsingFilters(bool inOn) { mBrowsingFilters = inOn; }

    // Shows the slot's current preset as the selected one; no list is built yet, so there is
    // nothing to select.
    void SelectCurrentPreset(int32_t /*inSlot*/) {}

    // The database's answers. Without a database yet: no preset file is known, no bank or preset
    // name is taken, entries and filter lists have nothing to update, and every preset may load.
    // The preset file of an identity; empty when the database has no such preset.
    virtual std::string GetPresetFilePath(const PresetDataId& /*inId*/) { return std::string(); }
    virtual bool PackNameExists(const std::string& /*inName*/) { return false; }
    virtual bool PresetNameExists(const std::string& /*inName*/) { return false; }
    // Adds or updates a preset's rows; time 0 takes the file's last-write time.
    virtual void UpdatePresetEntry(const PresetDataId& /*inId*/, const std::string& /*inFilePath*/,
                                   int64_t /*inTime*/, bool /*inRefresh*/)
    {
    }
    virtual void UpdateSmartFilledControllers(bool /*inRerunQuery*/) {}
    virtual bool CanLoadPreset(const PresetDataId& /*inId*/) { return true; }

private:
    std::string mDatabasePath;
    IPresetManager* mPresetManager; // not owned
    std::vector<std::string> mInstrumentNames;
    std::array<bool, 3> mFlags;
    PlaylistController mPlaylistController;
    bool mBrowsingFilters = false;
};

} // namespace Norvane::JuceNorvaneLib
