#pragma once

#include <juce_gui_basics/juce_gui_basics.h>


#include <cstdint>
#include <functional>
#include <memory>

namespace Norvane::WrapperLib {

// JUCE drives each window with a frame clock at its display's rate whether or not anything is
// drawn, so an open editor that only shows what it showed would still wake the process 60 times a
// second. IdleFrameRate watches the component that owns the window: every repaint of the window
// passes through that component's cached-image slot, where the watch sits. After kIdleFrames
// frames without one it stops the window's clock, and the first repaint, or an exposure of the
// window by the X server (shown again, uncovered), brings back the display's rate before the next
// frame is due. Work paced on the frames (frame polls) runs only while something on the window
// changes. While an OpenGL context holds the slot, the context paints on a thread of its own: a
// second watch in the slot of the window's content (WatchContent) hears the repaints of everything
// below it, and the clock stops the same way. A window the host hides slows down to kIdleRateHz
// instead; frame polls of kIdleIntervalMs or longer keep their pace on it. Another cached image
// in the window's slot keeps the display's rate; an emptied slot gets the watch back.
// Message thread only (a repaint may also come from a thread holding JUCE's message-manager lock).
class IdleFrameRate : private juce::AsyncUpdater, private juce::ComponentListener
{
public:
    static constexpr int kIdleFrames = 30;
    static constexpr double kIdleRateHz = 10.0;
    // What the display list says while a window's clock is stopped (see SetWindowFrameRate).
    static constexpr double kStoppedRateHz = -1.0;
    static constexpr uint32_t kIdleIntervalMs = 100;

    enum class Rate
    {
        Display,
        Idle,    // kIdleRateHz (a hidden window)
        Stopped, // no frames until something changes
    };
    // Sets the frame clock of the window that shows a component; the default is SetWindowFrameRate.
    using RateSetter = std::function<void(juce::Component&, Rate)>;

    // Watches the repaints of inComponent, the component that owns a window (through its
    // cached-image slot when that is free), and counts the window's frames.
    explicit IdleFrameRate(juce::Component& inComponent, RateSetter inSetter = {});
    ~IdleFrameRate() override;

    IdleFrameRate(const IdleFrameRate&) = delete;
    IdleFrameRate& operator=(const IdleFrameRate&) = delete;

    // One frame of the window at inNowMs (JUCE's millisecond counter, which wraps).
    void OnFrame(uint32_t inNowMs);
    // A repaint of the watched component.
    void OnRepaint();
    // Also watches the repaints of inContent, a child of the window's owner that holds everything
    // shown (through its own cached-image slot when that is free): they pass no slot of the owner
    // while an OpenGL context holds it. The content outlives this object.
    void WatchContent(juce::Component& inContent);
    bool IsWatchingContent() const;
    // Whether the host shows the window (the view's visibility poll): a hidden window's clock only
    // slows down while nothing changes, so that its frames notice when it is shown again (a window
    // the host shows again without an exposure, as a window manager that keeps iconic windows
    // mapped does).
    void SetWindowShown(bool inShown);
    // Called on the frame that would stop a shown window's clock, before the quiet rate is chosen:
    // the owner's last look at whether the host still shows the window (its polls on the frames
    // end with them).
    void SetBeforeStopping(std::function<void()> inCheck);

    // The rate the window should run at, and whether the watch sits in the slot.
    Rate GetWantedRate() const { return mWanted; }
    // The rate last set on the window's clock (the message loop sets a wanted one shortly).
    Rate GetAppliedRate() const { return mApplied; }
    bool IsWatching() const;
    // Sets a wanted rate that the message loop has not set yet, at once.
    void ApplyPending();

    // Applies a rate to the frame clock of the window that shows inComponent, at once. Nothing
    // without a window.
    static void SetWindowFrameRate(juce::Component& inComponent, Rate inRate);

private:
    class Watch;
    enum class Slot
    {
        Watch,
        Empty,
        OpenGL,
        Other,
    };

    Slot GetSlot() const;
    void Arm();
    // The rate of a window that shows nothing new.
    Rate GetQuietRate() const;
    // Hears the X server's exposures of the window that shows the component (JUCE's repaint
    // listeners of a window, which it tells before it repaints an exposed area).
    void ListenToExposures();
    void componentParentHierarchyChanged(juce::Component&) override;

    void Want(Rate inRate);
    void handleAsyncUpdate() override;

    juce::Component& mComponent;
    const RateSetter mSetter;
    // The watch lives in the component's slot, which JUCE or others may empty: the watch and this
    // object reach each other only through this link, which each end cuts when it goes.
    struct Link
    {
        IdleFrameRate* mRate = nullptr;
        bool mWatchAlive = false;
    };
    const std::shared_ptr<Link> mLink;
    const Watch* mWatch = nullptr;
    std::function<void()> mBeforeStopping;
    juce::Component* mContent = nullptr;
    const std::shared_ptr<Link> mContentLink;
    const Watch* mContentWatch = nullptr;
    class Exposures;
    std::unique_ptr<Exposures> mExposures;
    Rate mWanted = Rate::Display;
    Rate mApplied = Rate::Display;
    bool mWindowShown = true;
    int mQuietFrames = 0;
    // Frames that came much faster than the idle rate while it was applied: JUCE sets a window's
    // clock back to the display's rate when the pointer enters or a button is released.
    int mFastFrames = 0;
    bool mHadFrame = false;
    uint32_t mLastFrameMs = 0;
    // Last: detached first, before the state its callback uses.
    juce::VBlankAttachment mAttachment;
};

} // namespace Norvane::WrapperLib
