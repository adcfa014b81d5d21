#pragma once

#include "Preset/PresetData.h"

#include <cstdint>
#include <memory>

namespace Norvane::Platform {
class MessageThreadTimer;
}

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// Loads a preset into a slot once the preset manager lets it: every kIntervalMs it asks
// IPresetManager::PreparePresetLoad, loads through IPresetManager::Load when allowed, and gives up
// after kMaxRefusals refusals. Held by the preset manager; its timer dies with it.
class PresetLoader
{
public:
    static constexpr int kIntervalMs = 20;
    static constexpr int kMaxRefusals = 600;

    explicit PresetLoader(IPresetManager* inOwner);
    ~PresetLoader();
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // Starts (or replaces) the pending load. Message thread.
    void LoadDelayed(const PresetData& inPreset, int32_t inSlot);
    // One try, as the timer makes it: true when the pending load ended (loaded or given up).
    bool TryLoad();
    // Forgets the pending load.
    void Reset();
    // A load is pending while the preset has a bank and a name.
    bool HasPendingPreset() const { return !mPreset.mId.mName.empty() && !mPreset.mId.mPackName.empty(); }
    const PresetData& GetPendingPreset() const { return mPreset; }

private:
    // Forgets the pending load and tells the manager that it was abandoned.
    void GiveUp();

    IPresetManager* mOwner; // not owned
    PresetData mPreset;
    int32_t mSlot = 0;
    int mRefusals = 0;
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mTimer;
};

} // namespace Norvane::JuceNorvaneLib
