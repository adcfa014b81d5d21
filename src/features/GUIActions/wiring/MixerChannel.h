#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_events/juce_events.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Keeps a small mixer's channel parameters consistent: showing a channel resets it (unmuted side
// off, level at its default, centred) and mutes the hidden ones; switching the stereo view on hides
// every single channel and pans the first two apart. The parameters' titles give their roles:
// "IsInit", "ShowStereo" and, one per channel in channel order, "Show", "Level", "Pan", "Mute",
// "Solo". Nothing happens until "IsInit" is reported non-zero.
//
// The writes of one update go out one at a time, 50 ms apart, so that the engine takes them in
// order in separate blocks: the first at once, the others on a message-thread timer, which never
// blocks the editor. A parameter changed from outside while its own write waits keeps the outside
// value (its waiting write is dropped); "IsInit" reported 0 drops every waiting write.
class MixerChannel : public DeclarativeUI::ISmartComponentListener,
                     public DeclarativeUI::IViewControlled,
                     private juce::Timer
{
public:
    static constexpr int kWriteIntervalMs = 50;

    // inTitles holds one title per parameter. Throws std::runtime_error "Missing parameters for mixer
    // channel" when one of the five channel lists is empty, and CException when a parameter has no
    // title.
    MixerChannel(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, const std::vector<std::string>& inTitles);
    ~MixerChannel() override;

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    // Makes the next waiting write; the timer calls it every 50 ms while writes wait.
    void WriteNext();
    std::size_t GetWaitingWrites() const { return mWaiting.size(); }
    bool IsInitialised() const { return mInitialised; }
    std::size_t GetChannelCount() const { return mShow.size(); }

private:
    struct Write
    {
        int32_t mParamId;
        float mValue;
    };

    void timerCallback() override;
    // The value a parameter will have once the waiting writes are made.
    float Planned(int32_t inParamId);
    void Plan(int32_t inParamId, float inValue);
    // Plans a write to entry inChannel of a list; a channel the list does not have is logged and skipped.
    void PlanChannel(const std::vector<int32_t>& inList, const char* inRole, std::size_t inChannel, float inValue);
    void PlanDefault(const std::vector<int32_t>& inList, const char* inRole, std::size_t inChannel);
    void PlanStereo(float inValue);
    void PlanShow(std::size_t inChannel);
    void MuteHiddenChannels();
    void Drop(int32_t inParamId);

    int32_t mIsInitId = -1;
    int32_t mShowStereoId = -1;
    std::vector<int32_t> mShow;
    std::vector<int32_t> mLevel;
    std::vector<int32_t> mPan;
    std::vector<int32_t> mMute;
    std::vector<int32_t> mSolo;
    std::deque<Write> mWaiting;
    bool mBusy = false;
    bool mInitialised = false;
};

} // namespace Norvane::JuceNorvaneLib
