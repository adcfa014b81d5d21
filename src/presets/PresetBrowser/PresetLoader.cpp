/*
 * Prepares a preset file into a pending preset, then hands it to the preset manager once the
 * manager accepts the preload. InitPresetToLoad opens a preset change on the manager and either
 * leaves a prepared preset behind or closes that change again. timerCallback then asks
 * PreparePresetLoad, starting the ticker again while the answer is false, and OnTimerTick wraps
 * that step so that its exceptions stop short of the timer. Both phases share the pending slot,
 * path and flags, which Reset clears.
 */
#include "PresetBrowser/PresetLoader.h"

#include "CLog.h"
#include "Params/InstrumentIds.h"
#include "Preset/IPresetManager.h"
#include "juce/MessageThreadTimer.h"

#include <exception>
#include <fstream>
#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace InstrumentIds = Norvane::WrapperLib::InstrumentIds;

namespace {

const char* const kCategory = "preset";

// The highest preset major version this product reads for an instrument: the generation of its
// row in the instrument table; 0 outside the table.
int32_t GetReadableMajorVersion(int32_t inInstrumentIndex)
{
    if (inInstrumentIndex < 0 || inInstrumentIndex >= static_cast<int32_t>(InstrumentIds::kNbInstruments))
        return 0;
    // With 0 for an index outside the table, a preset of an unknown instrument saved with "1.2" is
    // refused, since 1 > 0.
    return InstrumentIds::kInstrumentRows[inInstrumentIndex].mGeneration;
}

bool CanOpenFile(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::in | std::ios::binary);
    const bool opened = file.is_open() && file.good();
    file.close();
    return opened;
}

class MessageThreadTicker : public PresetLoader::Ticker
{
public:
    // The lambda holds a bare pointer, so the loader must stop this ticker before it goes away. It
    // calls OnTimerTick rather than timerCallback to keep exceptions out of the timer.
    explicit MessageThreadTicker(PresetLoader* inLoader) : mTimer([inLoader] { inLoader->OnTimerTick(); }) {}
    void Start(int inIntervalMs) override { mTimer.Start(inIntervalMs); }
    void Stop() override { mTimer.Stop(); }
    bool IsRunning() const override { return mTimer.IsRunning(); }

private:
    Norvane::Platform::MessageThreadTimer mTimer;
};

} // namespace

PresetLoader::PresetLoader(IPresetManager* inPresetManager) : mPresetManager(inPresetManager) {}

PresetLoader::~PresetLoader()
{
    // Stopped first: once it has returned, the timer is not calling into this loader any more.
    StopTicker();
}

void PresetLoader::SetTicker(std::unique_ptr<Ticker> inTicker)
{
    StopTicker();
    mTicker = std::move(inTicker);
}

void PresetLoader::StopTicker()
{
    if (mTicker)
        mTicker->Stop();
}

void PresetLoader::Reset()
{
    mPresetToLoad = PresetData();
    mPresetPath.clear();
    mSlotIndex = 0;
    mMarkModified = false;
    mPreloadDone = false;
}

int32_t PresetLoader::InitPresetToLoad(int32_t inSlotIndex, const std::string& inPresetPath,
                                       int32_t inCurrentInstrumentIndex, bool inCheckAgainstFileSystem,
                                       bool inMarkModified)
{
    Reset();
    mSlotIndex = inSlotIndex;
    mPresetPath = inPresetPath;
    mMarkModified = inMarkModified;
    // Stays open when kPrepared is returned; each refusal below goes through refuse, which closes
    // it.
    mPresetManager->BeginPresetChange(0);

    // A refused load leaves nothing pending, and the preset change it opened (which pauses the
    // undo recording) is closed again.
    const auto refuse = [this](int32_t inResult) {
        Reset();
        mPresetManager->CancelPresetChange();
        return inResult;
    };

    if (!CanOpenFile(inPresetPath))
    {
        if (inSlotIndex == 0)
            return refuse(kFileNotFound);
        // A multi preset whose slot file has vanished loads without that slot.
        mPresetToLoad = mPresetManager->GetCurrentPreset();
        // The sign is tested before the cast, because -1 would otherwise become slot 4294967295.
        if (inSlotIndex < 0 || !mPresetToLoad.RemoveSlot(static_cast<uint32_t>(inSlotIndex)))
            return refuse(kFileNotFound);
        mPresetManager->SetPresetModified(inSlotIndex);
        return kPrepared;
    }

    if (!PresetData::ReadPresetFile(inPresetPath, mPresetToLoad, inCheckAgainstFileSystem, false))
        return refuse(kUnreadable);

    const std::string& version = mPresetToLoad.mId.mSavedWithVersion;
    // Only the text before the first dot is compared: for a generation of 3, "3.9.1" passes and
    // "4.0" is refused. A version without a dot skips the comparison.
    const std::size_t dot = version.find('.');
    if (dot != std::string::npos)
    {
        try
        {
            // stoi throws when there are no leading digits or the number overflows an int; the
            // handler below turns both into a refusal.
            const int presetMajor = std::stoi(version.substr(0, dot));
            if (presetMajor > GetReadableMajorVersion(mPresetToLoad.mId.mInstrumentIndex))
                return refuse(kUnreadable);
        }
        catch (const std::exception& e)
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION,
                 "Error while checking if the current plugin's version is compatible with the preset's version",
                 e.what());
            return refuse(kUnreadable);
        }
    }

    mPresetToLoad.UpdateDeprecatedContent();

    if (inSlotIndex != 0)
    {
        // A preset that cannot become that slot is refused rather than applied half converted.
        if (inSlotIndex < 0 || !mPresetToLoad.ConvertPresetToTonebaySlot(static_cast<uint32_t>(inSlotIndex), 1))
            return refuse(kUnreadable);
        mPresetManager->SetPresetModified(inSlotIndex);
        return kPrepared;
    }

    // A whole-preset load of another instrument's file while Tonebay is current: the preset is
    // converted into slot 1, but mSlotIndex stays 0, so phase two still applies it as a whole
    // preset.
    if (inCurrentInstrumentIndex == static_cast<int32_t>(InstrumentIds::kTonebayIndex) &&
        mPresetToLoad.mId.mInstrumentIndex != static_cast<int32_t>(InstrumentIds::kTonebayIndex) &&
        !mPresetToLoad.ConvertPresetToTonebaySlot(1, 0))
        return refuse(kUnreadable);
    return kPrepared;
}

void PresetLoader::timerCallback()
{
    // Each tick is one-shot: the timer runs on only if the preload is still not ready, so no old
    // tick can arrive during Load.
    StopTicker();
    if (!HasPendingPreset())
        return;

    if (!mPreloadDone)
    {
        ++mTickCount;
        // Counting from zero, calls 1 to 599 ask the manager and call 600 gives up, after about 12
        // seconds at 20 ms per tick.
        if (mTickCount < kMaxTicks)
        {
            if (!mPresetManager->PreparePresetLoad(mPresetToLoad, mSlotIndex))
            {
                if (!mTicker)
                    mTicker = std::make_unique<MessageThreadTicker>(this);
                mTicker->Start(kIntervalMs);
                NLOG(kCategory, kLogInfo, "Waiting for preload to succeed");
                return;
            }
        }
        else
        {
            NLOG(kCategory, kLogError, NLOG_LOCATION, "Preload takes too much time to succeed");
            // The abandoned preload must not keep the engines marked as loading, nor block later loads.
            mPresetManager->AbandonPresetLoad(mSlotIndex);
        }
    }

    mTickCount = 0;
    mPreloadDone = true;

    // The pending load is cleared before it is applied: the load may start another one.
    const PresetData preset = std::move(mPresetToLoad);
    // Taken as locals because Reset clears the members, which may already describe another load by
    // the time Load returns.
    const int32_t slot = mSlotIndex;
    const bool markModified = mMarkModified;
    Reset();

    mPresetManager->Load(preset, slot);
    if (markModified)
    {
        mPresetManager->SetModified(true);
        mPresetManager->NotifyPresetChanged();
    }
    mPresetManager->GetPresetLibrary().OnPresetLoaded(slot != 0);
}

void PresetLoader::OnTimerTick()
{
    const auto fail = [this](const char* inWhat) {
        NLOG(kCategory, kLogError, NLOG_LOCATION, "delayed preset load failed: ", inWhat);
        // timerCallback resets the pending state before calling Load, so an exception from Load is
        // just logged unless another load has become pending. One from PreparePresetLoad finds its
        // load still pending and takes the steps below.
        if (!HasPendingPreset())
            return;
        // Read before Reset sets it to 0, since AbandonPresetLoad needs the slot that was loading.
        const int32_t slot = mSlotIndex;
        Reset();
        StopTicker();
        mPresetManager->AbandonPresetLoad(slot);
        mPresetManager->CancelPresetChange();
    };
    try
    {
        timerCallback();
    }
    catch (const std::exception& e)
    {
        fail(e.what());
    }
    catch (...)
    {
        fail("unknown exception");
    }
}

} // namespace Norvane::JuceNorvaneLib
