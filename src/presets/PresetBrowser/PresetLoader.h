#pragma once

#include "Preset/PresetData.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

class IPresetManager;

// The preset manager's two-phase loader of a preset file, as the whole current preset or into one
// slot of the current multi preset. InitPresetToLoad reads, checks and prepares the file at once;
// timerCallback applies it through the manager once the manager's preload gate lets it, retrying
// every kIntervalMs for at most kMaxTicks ticks. Owned by the preset manager; message thread only.
class PresetLoader
{
public:
    static constexpr int kIntervalMs = 20;
    static constexpr uint64_t kMaxTicks = 600;

    // Results of InitPresetToLoad.
    enum Result : int32_t
    {
        kPrepared = 0,    // ready for timerCallback (or, for a slot whose file is missing, the slot removed)
        kFileNotFound = 1, // the file of a whole-preset load cannot be opened
        kUnreadable = 2,   // not a preset, or saved by a newer major version than this product reads
    };

    // What calls timerCallback again: a repeating timer on the message thread by default (a
    // Norvane::Platform::MessageThreadTimer); tests give one they tick themselves.
    class Ticker
    {
    public:
        virtual ~Ticker() = default;
        virtual void Start(int inIntervalMs) = 0;
        virtual void Stop() = 0;
        virtual bool IsRunning() const = 0;
    };

    explicit PresetLoader(IPresetManager* inPresetManager);
    ~PresetLoader();
    PresetLoader(const PresetLoader&) = delete;
    PresetLoader& operator=(const PresetLoader&) = delete;

    // Phase one. Replaces any pending load, opens the undoable preset change, checks and reads the
    // file and prepares it for the slot (0: the whole preset). A refused load (1 or 2) cancels the
    // preset change and leaves nothing pending. Does not start the timer.
    int32_t InitPresetToLoad(int32_t inSlotIndex, const std::string& inPresetPath, int32_t inCurrentInstrumentIndex,
                             bool inCheckAgainstFileSystem, bool inMarkModified);
    // Phase two: applies the pending load once the preload is done, else waits on the timer. After
    // kMaxTicks ticks without the preload, the loading state is cleared, one error is logged and
    // the preset is applied. Throws std::runtime_error, after applying, when the manager has no
    // browser controller; exceptions of the manager's calls leave it too.
    void timerCallback();
    // The timer's call: timerCallback with every exception caught and logged; a load that failed
    // before it was applied is dropped and its loading state cleared.
    void OnTimerTick();
    // Forgets the pending load (the tick count stays).
    void Reset();

    // A load is pending while it targets a slot or has a path.
    bool HasPendingPreset() const { return mSlotIndex != 0 || !mPresetPath.empty(); }
    const PresetData& GetPresetToLoad() const { return mPresetToLoad; }
    // Whether the prepared preset has a name and a bank: its caller then runs phase two at once.
    bool HasNamedPresetToLoad() const
    {
        return !mPresetToLoad.mId.mName.empty() && !mPresetToLoad.mId.mPackName.empty();
    }
    int32_t GetSlotIndex() const { return mSlotIndex; }
    const std::string& GetPresetPath() const { return mPresetPath; }
    uint64_t GetTickCount() const { return mTickCount; }
    bool IsWaiting() const { return mTicker && mTicker->IsRunning(); }

    // Replaces the timer (tests); the one held before is stopped first.
    void SetTicker(std::unique_ptr<Ticker> inTicker);

private:
    // Stops the timer, waiting for a call in progress on another thread.
    void StopTicker();

    IPresetManager* mPresetManager; // never null; not owned
    PresetData mPresetToLoad;
    int32_t mSlotIndex = 0;
    std::string mPresetPath;
    bool mMarkModified = false;
    bool mPreloadDone = false;
    uint64_t mTickCount = 0;
    std::unique_ptr<Ticker> mTicker; // made on first use
};

} // namespace Norvane::JuceNorvaneLib
