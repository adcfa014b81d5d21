#pragma once

#include "Editor/ViewComp.h"

#include <juce_events/juce_events.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Norvane::WrapperLib {

class FramePoll;
class JucedBaseView;

// The edit controller's persistent view component: built once, hosted by every editor view the
// host opens. It offers the editor's named signals and slots, attaches to and detaches from a view
// ("BaseViewLoaded" at every attachment) and keeps itself fitted to the screen and the display
// scale while attached.
class JucedViewComp : public Norvane::JuceNorvaneLib::DeclarativeUI::ViewComp
{
public:
    using SignalVoid = Norvane::JuceNorvaneLib::DeclarativeUI::SignalVoid;
    using SignalInt = Norvane::JuceNorvaneLib::DeclarativeUI::SignalInt;

    // How often the size follower looks at the screen and the scale.
    static constexpr uint32_t kSizeFollowMs = 100;

    explicit JucedViewComp(const std::string& inName);
    ~JucedViewComp() override;

    // Attaches to a view (shown on top of it, "BaseViewLoaded" emitted) or, with null, detaches.
    void SetBaseView(juce::Component* inComponent);
    // One size-follower tick.
    void UpdateSize();
    JucedBaseView* GetJucedBaseView() const;
    bool HasSizeUpdater() const { return mSizeFollower != nullptr; }

    int ResizeBaseView() override;
    int GetMaxHeightOnScreen() override;
    void AttachRenderState() override;

    // Per-slot GUI state (slot 0..2: built and valid), written by the controller.
    std::map<int32_t, bool>& GetGuiStates() { return mGuiStates; }
    void SetSizePending(bool inPending) { mSizePending = inPending; }
    bool IsSizePending() const { return mSizePending; }
    bool CanOptimizeSize() const { return mCanOptimizeSize; }
    float GetLastScale() const { return mLastScale; }
    int GetLastHeight() const { return mLastHeight; }
    // Whether the editor size stored by an earlier instance was looked at (once, by the first view).
    bool TakeStoredSizeTurn()
    {
        const bool first = !mStoredSizeLooked;
        mStoredSizeLooked = true;
        return first;
    }

    // Named signals (registered in the constructor).
    SignalVoid mCurrentGuiNotActivated;
    SignalInt mCurrentGuiVariation;
    SignalVoid mCurrentGuiBuildInvalid;
    SignalInt mCurrentSlotEdited;
    SignalVoid mCloseView;
    SignalInt mSetAudioSettingsEnabled;
    SignalVoid mGuiLoaded;
    SignalInt mCanOptimizeSizeSignal;
    SignalVoid mBaseViewLoaded;

private:
    void RegisterSignalsAndSlots();
    // UpdateSize for the size follower: a failure is logged, never thrown to JUCE.
    void FollowSize();

    // Runs UpdateSize on the window's frames while the component is attached to an editor view.
    std::unique_ptr<FramePoll> mSizeFollower;
    std::map<int32_t, bool> mGuiStates;
    int mLastHeight = INT_MAX;
    float mLastScale = 0.0f;
    bool mSizePending = false;
    bool mCanOptimizeSize = false;
    bool mStoredSizeLooked = false;
};

} // namespace Norvane::WrapperLib
