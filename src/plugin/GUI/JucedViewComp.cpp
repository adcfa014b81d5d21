/*
 * Joins the editor's component to the plug-in view that holds it and keeps its height and scale in
 * step with the screen. Signals and slots are registered at construction, while the view arrives
 * later through SetBaseView, which also starts a poll for a JucedBaseView. Each poll runs
 * UpdateSize, as does the OptimizeSize slot; it compares the requested height with the room
 * GetMaxHeightOnScreen reports and remembers the last height, scale and signal state to notice
 * changes. Slots look the view up when they are called, because it can be replaced or removed.
 */
#include "GUI/JucedViewComp.h"

#include "GUI/FramePoll.h"

#include "CLog.h"
#include "GUI/JucedBaseView.h"
#include "VST3/BaseController.h"

#include <algorithm>
#include <limits>

namespace Norvane::WrapperLib {

namespace {

using VoidSlot = std::function<void()>;

// The NKS-host clamp: the editor never drops below this height through the size follower, and
// keeps this much room below it.
constexpr int kNKSMinimumHeight = 500;
constexpr int kNKSBottomMargin = 68;
// Outside NKS hosts the available height never drops below this many pixels at GUI scale 1.
constexpr float kMinimumAvailableHeight = 1150.0f;

} // namespace

JucedViewComp::JucedViewComp(const std::string& inName) : ViewComp(inName)
{
    RegisterSignalsAndSlots();
}

JucedViewComp::~JucedViewComp()
{
    // The slots and the poll's callback capture this object, so both are let go while its members
    // still exist.
    ExpireSlotConnections();
    mSizeFollower.reset();
}

void JucedViewComp::RegisterSignalsAndSlots()
{
    RegisterSignal("CurrentGuiNotActivated", &mCurrentGuiNotActivated);
    RegisterSignal("CurrentGuiVariation", &mCurrentGuiVariation);
    RegisterSignal("CurrentGuiBuildInvalid", &mCurrentGuiBuildInvalid);
    RegisterSignal("CurrentSlotEdited", &mCurrentSlotEdited);
    RegisterSignal("CloseView", &mCloseView);
    RegisterSignal("SetAudioSettingsEnabled", &mSetAudioSettingsEnabled);
    RegisterSignal("GuiLoaded", &mGuiLoaded);
    RegisterSignal("CanOptimizeSize", &mCanOptimizeSizeSignal);
    RegisterSignal("BaseViewLoaded", &mBaseViewLoaded);

    // The audio settings are requested through the host, so the slot does nothing unless the view
    // has a host callback.
    RegisterSlot("OpenAudioSettings", VoidSlot([this] {
                     if (JucedBaseView* view = GetJucedBaseView(); view && view->GetHostCallback())
                         view->RequestAudioSettings(0, 0);
                 }));
    RegisterSlot("OpenAbout", VoidSlot([this] {
                     if (JucedBaseView* view = GetJucedBaseView())
                         view->OpenAboutBox();
                 }));
    RegisterSlot("OptimizeSize", VoidSlot([this] {
                     // The flag must be set before the call, since UpdateSize applies the optimal
                     // height only when it finds a request pending.
                     mSizePending = true;
                     UpdateSize();
                 }));
    RegisterSlot("Automap", VoidSlot([this] {
                     if (JucedBaseView* view = GetJucedBaseView(); view && view->GetController())
                         view->GetController()->GetParamMappingMgr().LoadCurrentSlot(true);
                 }));
    RegisterSlot("FocusSearchBar", VoidSlot([this] {
                     // Goes through the view's key handler as Ctrl+F instead of calling its
                     // FocusSearchBar directly.
                     if (JucedBaseView* view = GetJucedBaseView())
                         view->keyPressed(juce::KeyPress('f', juce::ModifierKeys::ctrlModifier, 'f'));
                 }));
    RegisterSlot("ZoomIn", VoidSlot([this] {
                     if (JucedBaseView* view = GetJucedBaseView())
                         view->Zoom(true);
                 }));
    RegisterSlot("ZoomOut", VoidSlot([this] {
                     if (JucedBaseView* view = GetJucedBaseView())
                         view->Zoom(false);
                 }));
}

// Null when there is no base view or when it is of another type; callers have to test the result.
JucedBaseView* JucedViewComp::GetJucedBaseView() const
{
    return dynamic_cast<JucedBaseView*>(mBaseView);
}

void JucedViewComp::SetBaseView(juce::Component* inComponent)
{
    // A component that is not a BaseView still becomes the parent below, but mBaseView is null
    // then and the toolbar height counts as 0.
    mBaseView = dynamic_cast<Norvane::JuceNorvaneLib::DeclarativeUI::BaseView*>(inComponent);
    if (inComponent)
    {
        setVisible(true);
        inComponent->addAndMakeVisible(this);
        toFront(false);
        const int top = mBaseView ? mBaseView->GetDebugToolbarHeight() : 0;
        // Only the position changes: with a toolbar 30 pixels high the component starts at y = 30
        // and keeps its size.
        setBounds(0, top, getWidth(), getHeight());
    }
    else if (juce::Component* parent = getParentComponent())
        parent->removeChildComponent(this);

    // The poll exists only while a JucedBaseView is attached; detaching or attaching another kind
    // of view ends it.
    if (GetJucedBaseView())
    {
        mSizeFollower = std::make_unique<FramePoll>(*this, kSizeFollowMs, [this] { FollowSize(); });
    }
    else
        mSizeFollower.reset();

    // Sent last, so that receivers find the component already placed in its parent and the poll
    // set up.
    if (inComponent)
        mBaseViewLoaded();
}

// Stops exceptions here, so that a failed size update is logged and does not escape through the
// poll's callback.
void JucedViewComp::FollowSize()
{
    try
    {
        UpdateSize();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Size follower: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Size follower failed");
    }
}

void JucedViewComp::UpdateSize()
{
    JucedBaseView* view = GetJucedBaseView();
    // A view never sized through SetSize asks for the height it has.
    const int requested = mRequestedHeight > 0 ? mRequestedHeight : getHeight();
    if (view && view->IsNKSHost())
    {
        // The floor of 500 wins over a smaller screen: with 400 pixels free the height is still
        // 500. With 700 free and 900 requested, the target is 700.
        const int height = static_cast<int>(std::max(static_cast<float>(GetMaxHeightOnScreen()),
                                                     static_cast<float>(kNKSMinimumHeight)));
        const int target = std::min(requested, height);
        if (target != mLastHeight)
            ApplyHeight(target);
        if (height != mLastHeight)
        {
            mLastHeight = height;
            repaint();
        }
    }

    if (view)
    {
        const float scale = Norvane::JuceNorvaneLib::DeclarativeUI::GetDisplayScale(getScreenPosition());
        if (scale != mLastScale)
        {
            // Stored before the call, so an UpdateSize reached from within UpdateScale does not
            // start the same scale change again.
            mLastScale = scale;
            view->UpdateScale();
        }
    }

    const int limit = std::min(requested, GetMaxHeightOnScreen());
    // True when growing would help: with 1200 requested, room for 1000 and a current height of
    // 800, the limit is 1000 and the signal sends 1. It is sent on a change only, not on each
    // poll.
    const bool canOptimize = limit > getHeight();
    if (canOptimize != mCanOptimizeSize)
    {
        mCanOptimizeSize = canOptimize;
        mCanOptimizeSizeSignal(canOptimize ? 1 : 0);
    }

    if (mSizePending)
    {
        // The flag is cleared after the height was applied, so if ApplyHeight throws, the request
        // stays pending for the next update.
        ApplyHeight(limit);
        mSizePending = false;
    }
}

int JucedViewComp::ResizeBaseView()
{
    JucedBaseView* view = GetJucedBaseView();
    if (!view)
        return 0;
    view->SetLastHeight(view->getHeight());
    // setBounds calls the view's resize handling before it returns, so the flag has to be up
    // around it. The view is made taller than this component by the toolbar: 800 plus 30 gives
    // 830.
    view->SetResizing(true);
    view->setBounds(0, 0, getWidth(), getHeight() + view->GetDebugToolbarHeight());
    view->SetLastHeight(view->getHeight());
    view->SetResizing(false);
    // The height is read back from the view after the resize; without a view the method returns 0.
    return view->GetLastHeight();
}

int JucedViewComp::GetMaxHeightOnScreen()
{
    using Norvane::JuceNorvaneLib::DeclarativeUI::GetDisplayUserArea;
    // Scales with the GUI: 1150 at scale 1, 575 at scale 0.5.
    const int minimum = static_cast<int>(kMinimumAvailableHeight * GetScale());
    JucedBaseView* view = GetJucedBaseView();
    if (view && view->isVisible() && view->isOnDesktop())
    {
        const juce::Point<int> topLeft = view->getScreenPosition();
        const juce::Rectangle<int> area = GetDisplayUserArea(topLeft);
        if (area.isEmpty())
            return ViewComp::GetMaxHeightOnScreen();
        // Measures from the view's top edge, not over the whole screen. With the area's bottom at
        // 1080 and the top at 100, the space is 980: an NKS host gets 980 - 68 = 912, another host
        // at scale 1 gets the minimum of 1150.
        const int space = area.getBottom() - topLeft.y;
        if (view->IsNKSHost())
            return std::max(space - kNKSBottomMargin, 0);
        return std::max(space, minimum);
    }
    // For a view that is absent, hidden or not on the desktop, the whole area height counts, less
    // this component's offset in its parent.
    const juce::Rectangle<int> area = GetDisplayUserArea(getScreenPosition());
    if (area.isEmpty())
        return ViewComp::GetMaxHeightOnScreen();
    // An X11 embedded window has no frame or caption of its own to subtract.
    return std::max(area.getHeight() - getY(), minimum);
}

void JucedViewComp::AttachRenderState()
{
    // Forgets the scale, so the next UpdateSize with a view sees a difference and calls
    // UpdateScale even if the display's scale is the same as before.
    mLastScale = 0.0f;
    ViewComp::AttachRenderState();
}

} // namespace Norvane::WrapperLib
