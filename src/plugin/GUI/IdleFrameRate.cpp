// The window's frame clock is set through JUCE's X11 window system, whose headers JUCE keeps to
// itself unless asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include "GUI/FramePoll.h"
#include "GUI/IdleFrameRate.h"
#include "vst2/XErrorTrap.h"

#include <optional>
#include <utility>
#include <vector>

namespace juce {
// JUCE's X11 windows tell these components (handleCommandMessage(0)) of every exposure before they
// repaint the exposed area; its OpenGL contexts listen the same way.
void juce_LinuxAddRepaintListener(ComponentPeer* peer, Component* dummy);
void juce_LinuxRemoveRepaintListener(ComponentPeer* peer, Component* dummy);
} // namespace juce

namespace Norvane::WrapperLib {

// Hears the exposures of one window: the X server asks for a repaint that passes no component's
// slot (the window shown again or uncovered), which only the running clock paints.
class IdleFrameRate::Exposures final : public juce::Component
{
public:
    explicit Exposures(IdleFrameRate& inOwner) : mOwner(inOwner) {}
    ~Exposures() override { Listen(nullptr); }

    // A window keeps one entry per listener: a new window at a gone one's address is told too.
    void Listen(juce::ComponentPeer* inPeer)
    {
        if (mPeer && mPeer != inPeer && juce::ComponentPeer::isValidPeer(mPeer))
            juce::juce_LinuxRemoveRepaintListener(mPeer, this);
        mPeer = inPeer;
        if (mPeer)
            juce::juce_LinuxAddRepaintListener(mPeer, this);
    }

    void handleCommandMessage(int) override { mOwner.OnRepaint(); }

private:
    IdleFrameRate& mOwner;
    juce::ComponentPeer* mPeer = nullptr;
};

// Sits in the watched component's cached-image slot: it paints the component as JUCE does without
// one and hears every repaint that passes on to the window.
class IdleFrameRate::Watch final : public juce::CachedComponentImage
{
public:
    Watch(juce::Component& inOwner, std::shared_ptr<Link> inLink) : mOwner(inOwner), mLink(std::move(inLink))
    {
        mLink->mWatchAlive = true;
    }
    ~Watch() override { mLink->mWatchAlive = false; }

    void paint(juce::Graphics& g) override { mOwner.paintEntireComponent(g, false); }
    bool invalidateAll() override { return Heard(); }
    bool invalidate(const juce::Rectangle<int>&) override { return Heard(); }
    void releaseResources() override {}

private:
    bool Heard()
    {
        if (IdleFrameRate* rate = mLink->mRate)
            rate->OnRepaint();
        return true; // the repaint goes on to the window
    }

    juce::Component& mOwner;
    const std::shared_ptr<Link> mLink;
};

IdleFrameRate::IdleFrameRate(juce::Component& inComponent, RateSetter inSetter)
    : mComponent(inComponent),
      mSetter(std::move(inSetter)),
      mLink(std::make_shared<Link>(Link{this, false})),
      mContentLink(std::make_shared<Link>(Link{this, false})),
      mExposures(std::make_unique<Exposures>(*this)),
      mAttachment(&inComponent, [this] { OnFrame(juce::Time::getMillisecondCounter()); })
{
    if (GetSlot() == Slot::Empty)
        Arm();
    mComponent.addComponentListener(this);
    ListenToExposures();
}

IdleFrameRate::~IdleFrameRate()
{
    mLink->mRate = nullptr;
    mContentLink->mRate = nullptr;
    mComponent.removeComponentListener(this);
    mExposures.reset();
    cancelPendingUpdate();
    if (IsWatching())
        mComponent.setCachedComponentImage(nullptr); // deletes the watch
    if (IsWatchingContent())
        mContent->setCachedComponentImage(nullptr);
    // The window's clock is left as it is: the window goes with its owner, and its host may have
    // destroyed it already.
}

bool IdleFrameRate::IsWatching() const
{
    return GetSlot() == Slot::Watch;
}

void IdleFrameRate::WatchContent(juce::Component& inContent)
{
    if (IsWatchingContent() || inContent.getCachedComponentImage() != nullptr)
        return;
    mContent = &inContent;
    auto watch = std::make_unique<Watch>(inContent, mContentLink);
    mContentWatch = watch.get();
    inContent.setCachedComponentImage(watch.release());
}

bool IdleFrameRate::IsWatchingContent() const
{
    return mContent && mContentLink->mWatchAlive && mContent->getCachedComponentImage() == mContentWatch;
}

IdleFrameRate::Slot IdleFrameRate::GetSlot() const
{
    const juce::CachedComponentImage* image = mComponent.getCachedComponentImage();
    if (image == nullptr)
        return Slot::Empty;
    if (mLink->mWatchAlive && image == mWatch)
        return Slot::Watch;
    if (juce::OpenGLContext::getContextAttachedTo(mComponent) != nullptr)
        return Slot::OpenGL;
    return Slot::Other;
}

void IdleFrameRate::Arm()
{
    auto watch = std::make_unique<Watch>(mComponent, mLink);
    mWatch = watch.get();
    mComponent.setCachedComponentImage(watch.release());
}

void IdleFrameRate::OnFrame(uint32_t inNowMs)
{
    // Unsigned difference: right across the counter's wrap.
    const bool fast = mHadFrame && inNowMs - mLastFrameMs < kIdleIntervalMs / 2;
    mHadFrame = true;
    mLastFrameMs = inNowMs;
    switch (GetSlot())
    {
    case Slot::Watch:
    case Slot::OpenGL:
        break;
    case Slot::Empty:
        // The window paints in software again (an OpenGL context went): watched from now on, and
        // its first picture comes at the display's rate.
        Arm();
        OnRepaint();
        return;
    case Slot::Other:
        Want(Rate::Display);
        return;
    }
    if (mWanted == Rate::Display)
    {
        if (++mQuietFrames >= kIdleFrames)
        {
            // The last look before the frames stop: it may find the window hidden.
            if (mWindowShown && mBeforeStopping)
                mBeforeStopping();
            Want(GetQuietRate());
        }
        return;
    }
    // Quiet. The window may have been hidden or shown.
    if (const Rate quiet = GetQuietRate(); quiet != mWanted)
    {
        Want(quiet);
        return;
    }
    // A clock that JUCE set back to the display's rate (the pointer entered, a button was
    // released, the window moved) is slowed or stopped again once it has stayed quiet as long.
    const bool restarted = mApplied == Rate::Stopped || (mApplied == Rate::Idle && fast);
    if (!restarted)
    {
        mFastFrames = 0;
        return;
    }
    if (++mFastFrames >= kIdleFrames)
    {
        mFastFrames = 0;
        mApplied = Rate::Display;
        triggerAsyncUpdate();
    }
}

IdleFrameRate::Rate IdleFrameRate::GetQuietRate() const
{
    return mWindowShown ? Rate::Stopped : Rate::Idle;
}

void IdleFrameRate::SetWindowShown(bool inShown)
{
    mWindowShown = inShown;
}

void IdleFrameRate::SetBeforeStopping(std::function<void()> inCheck)
{
    mBeforeStopping = std::move(inCheck);
}

void IdleFrameRate::ListenToExposures()
{
    mExposures->Listen(mComponent.getPeer());
}

void IdleFrameRate::componentParentHierarchyChanged(juce::Component&)
{
    ListenToExposures();
}

void IdleFrameRate::OnRepaint()
{
    mQuietFrames = 0;
    Want(Rate::Display);
}

void IdleFrameRate::Want(Rate inRate)
{
    if (mWanted == inRate)
        return;
    mWanted = inRate;
    mQuietFrames = 0;
    mFastFrames = 0;
    // A repaint may come from deep inside a layout or a mouse handler: the clock is set from the
    // message loop.
    triggerAsyncUpdate();
}

void IdleFrameRate::ApplyPending()
{
    cancelPendingUpdate();
    handleAsyncUpdate();
}

void IdleFrameRate::handleAsyncUpdate()
{
    if (mWanted == mApplied)
        return;
    mApplied = mWanted;
    try
    {
        if (mSetter)
            mSetter(mComponent, mApplied);
        else
            SetWindowFrameRate(mComponent, mApplied);
    }
    catch (...)
    {
        // The clock keeps the rate it had; the next change tries again.
        mApplied = Rate::Display;
    }
}

void IdleFrameRate::SetWindowFrameRate(juce::Component& inComponent, Rate inRate)
{
    juce::ComponentPeer* peer = inComponent.getPeer();
    juce::XWindowSystem* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    // JUCE reads a window's rate from its display whenever it reads the window's geometry again,
    // which a gravity notice makes it do. The idle or stopped rate stands in the display list only
    // while this window reads it: every other window keeps the display's rate.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    if (inRate == Rate::Display)
        SetUnnamedDisplayFrameRates(); // the list may have been read again since
    std::vector<std::optional<double>> rates;
    if (inRate != Rate::Display)
    {
        for (juce::Displays::Display& display : displays.displays)
        {
            rates.push_back(display.verticalFrequencyHz);
            // JUCE starts the clock at the rate rounded to a whole number of hertz, and stops it
            // for a negative one (zero would give its fallback rate).
            display.verticalFrequencyHz = inRate == Rate::Idle ? kIdleRateHz : kStoppedRateHz;
        }
    }
    struct Restore
    {
        juce::Displays& mDisplays;
        std::vector<std::optional<double>>& mRates;
        ~Restore()
        {
            for (size_t i = 0; i < mRates.size() && i < static_cast<size_t>(mDisplays.displays.size()); ++i)
                mDisplays.displays.getReference(static_cast<int>(i)).verticalFrequencyHz = mRates[i];
        }
    } restore{displays, rates};

    XEvent event{};
    event.xgravity.type = GravityNotify;
    event.xgravity.display = system->getDisplay();
    event.xgravity.event = event.xgravity.window = static_cast<::Window>(reinterpret_cast<uintptr_t>(peer->getNativeHandle()));
    // Every window JUCE makes on X11 is its X11 peer, whose first base is ComponentPeer: both start
    // at the same address. A host that destroyed its window before removing the view leaves JUCE's
    // window gone too: the X error of reading its geometry is dropped, not handed to the host.
    const Norvane::Vst2::XErrorTrap trap;
    system->handleWindowMessage(static_cast<juce::LinuxComponentPeer*>(static_cast<void*>(peer)), event);
}

} // namespace Norvane::WrapperLib
