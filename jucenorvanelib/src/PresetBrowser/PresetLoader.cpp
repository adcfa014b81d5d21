#include "PresetBrowser/PresetLoader.h"

#include "CLog.h"
#include "Preset/IPresetManager.h"
#include "juce/MessageThreadTimer.h"

#include <exception>
#include <utility>

namespace Norvane::JuceNorvaneLib {

namespace {
const char* const kCategory = "preset";
}

PresetLoader::PresetLoader(IPresetManager* inOwner) : mOwner(inOwner) {}

PresetLoader::~PresetLoader()
{
    // Stopped first: once it has returned, the timer is not calling into this loader any more.
    if (mTimer)
        mTimer->Stop();
}

void PresetLoader::LoadDelayed(const PresetData& inPreset, int32_t inSlot)
{
    mPreset = inPreset;
    mSlot = inSlot;
    mRefusals = 0;
    if (!mTimer)
        mTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this] {
            try
            {
                TryLoad();
            }
            catch (const std::exception& e)
            {
                NLOG(kCategory, kLogError, NLOG_LOCATION, "delayed preset load failed: ", e.what());
                GiveUp();
            }
            catch (...)
            {
                NLOG(kCategory, kLogError, NLOG_LOCATION, "delayed preset load failed");
                GiveUp();
            }
        });
    mTimer->Start(kIntervalMs);
}

bool PresetLoader::TryLoad()
{
    if (!HasPendingPreset() || !mOwner)
    {
        Reset();
        return true;
    }
    if (mOwner->PreparePresetLoad(mPreset, mSlot))
    {
        // The pending load is cleared first: the load may start another one.
        const PresetData preset = std::move(mPreset);
        const int32_t slot = mSlot;
        Reset();
        mOwner->Load(preset, slot);
        return true;
    }
    if (++mRefusals < kMaxRefusals)
        return false;
    NLOG(kCategory, kLogError, NLOG_LOCATION, "gave up loading preset ", mPreset.mId.ToDebugString(), " into slot ",
         mSlot, " after ", mRefusals, " refusals");
    GiveUp();
    return true;
}

void PresetLoader::GiveUp()
{
    const int32_t slot = mSlot;
    Reset();
    // Whatever the manager marked for this load is cleared, so that later loads are not blocked.
    if (mOwner)
        mOwner->AbandonPresetLoad(slot);
}

void PresetLoader::Reset()
{
    mPreset = PresetData();
    mRefusals = 0;
    if (mTimer)
        mTimer->Stop();
}

} // namespace Norvane::JuceNorvaneLib
