#include "GUI/JucedBaseView.h"

#include "CLog.h"
#include "DeclarativeUI/ITooltipDisplay.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "GUI/ComputerKeyboard.h"
#include "GUI/FramePoll.h"
#include "GUI/IdleFrameRate.h"
#include "GUI/JucedViewComp.h"
#include "Params/IParametersModifier.h"
#include "Params/Preferences.h"
#include "Preset/UndoSystem.h"
#include "Resources.h"
#include "VST3/BaseController.h"
#include "VST3/JuceGuiInit.h"
#include "juce/MessageThreadCall.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/ParamMidiAssignDialog.h"
#include "widgets/TabFocus.h"
#include "widgets/ResizableCornerComponent.h"

#include "pluginterfaces/gui/iplugview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <functional>

namespace Norvane::WrapperLib {

using namespace Steinberg;
using Norvane::JuceNorvaneLib::ParamMidiAssignDialog;
using Norvane::JuceNorvaneLib::ResizableCornerComponent;

namespace {

// The host's key modifiers and virtual keys of the VST3 key interface (the SDK subset here has
// no header for them).
enum HostKeyModifier : int16
{
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2,
    kControlKey = 1 << 3,
};

enum HostVirtualKey : int16
{
    KEY_BACK = 1,
    KEY_TAB = 2,
    KEY_RETURN = 4,
    KEY_ESCAPE = 6,
    KEY_LEFT = 11,
    KEY_UP = 12,
    KEY_RIGHT = 13,
    KEY_DOWN = 14,
    KEY_ENTER = 19,
    KEY_DELETE = 22,
    KEY_ADD = 35,
    KEY_SUBTRACT = 37,
};

// The key code JUCE's X11 layer gives the keypad's minus key.
constexpr int kKeypadMinusFromX11 = 0xAD;

std::atomic<int> sMarshalTimeoutMs{JucedBaseView::kMarshalTimeoutMs};

// VST3 key modifiers to JUCE's.
int ToJuceModifiers(int16 inModifiers)
{
    int flags = 0;
    if (inModifiers & kShiftKey)
        flags |= juce::ModifierKeys::shiftModifier;
    if (inModifiers & kAlternateKey)
        flags |= juce::ModifierKeys::altModifier;
    if (inModifiers & (kCommandKey | kControlKey))
        flags |= juce::ModifierKeys::ctrlModifier;
    return flags;
}

// The JUCE key code of a VST3 virtual key; 0 for keys the editor has no use for.
int ToJuceKeyCode(int16 inVirtualKey)
{
    switch (inVirtualKey)
    {
    case KEY_ESCAPE: return juce::KeyPress::escapeKey;
    case KEY_RETURN:
    case KEY_ENTER: return juce::KeyPress::returnKey;
    case KEY_TAB: return juce::KeyPress::tabKey;
    case KEY_BACK: return juce::KeyPress::backspaceKey;
    case KEY_DELETE: return juce::KeyPress::deleteKey;
    case KEY_LEFT: return juce::KeyPress::leftKey;
    case KEY_RIGHT: return juce::KeyPress::rightKey;
    case KEY_UP: return juce::KeyPress::upKey;
    case KEY_DOWN: return juce::KeyPress::downKey;
    case KEY_ADD: return juce::KeyPress::numberPadAdd;
    case KEY_SUBTRACT: return juce::KeyPress::numberPadSubtract;
    default: return 0;
    }
}

// Cuts a transaction name for the undo and redo messages.
std::string QuotedTransactionName(const std::string& inName)
{
    std::string text = "\"" + inName;
    if (text.size() > 150)
        text = text.substr(0, 147) + "...";
    return text + "\"";
}

// A button held over the editor when its window goes gets its release now, through JUCE's own
// route: the control that took the press ends what the press began (an edit gesture) instead of
// waiting for a release that will never come.
void ReleaseButtonsHeldOver(juce::Component& inEditor)
{
    for (const juce::MouseInputSource& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (!source.isDragging())
            continue;
        juce::Component* pressed = source.getComponentUnderMouse();
        if (!pressed || (pressed != &inEditor && !inEditor.isParentOf(pressed)))
            continue;
        juce::ComponentPeer* peer = pressed->getPeer();
        if (!peer)
            continue;
        const juce::ModifierKeys released = source.getCurrentModifiers().withoutMouseButtons();
        juce::ModifierKeys::currentModifiers = released;
        peer->handleMouseEvent(source.getType(), peer->globalToLocal(source.getScreenPosition()), released,
                               source.getCurrentPressure(), source.getCurrentOrientation(),
                               juce::Time::currentTimeMillis(), {}, source.getIndex());
    }
}

} // namespace

JucedBaseView::JucedBaseView(BaseController* inController, ViewRect* inRect, UIBuilder* inBuilder,
                             JucedViewComp* inViewComp, bool inGuiLoaded)
    : EditorView(inController, inRect), BaseView(kName, inViewComp, inBuilder, inGuiLoaded), mController(inController),
      mParamManager(inController)
{
    // The host may make its view off JUCE's thread: the visibility poll, the idle frame rate and the
    // computer keyboard (frame listeners of the window, a listener of the desktop) start on that
    // thread.
    std::weak_ptr<std::atomic<JucedBaseView*>> alive = mAlive;
    auto start = [alive] {
        if (auto token = alive.lock())
            if (JucedBaseView* view = token->load())
            {
                view->mComputerKeyboard = std::make_unique<ComputerKeyboard>(view->mController);
                view->mVisibilityPoll = std::make_unique<FramePoll>(*view, kVisibilityPollMs,
                                                                    [view] { view->PollHostWindowVisibility(); });
                view->mIdleFrames = std::make_unique<IdleFrameRate>(*view);
                if (view->mViewComp)
                    view->mIdleFrames->WatchContent(*view->mViewComp);
                // A fresh look, whatever the poll's walk up the host's windows last found.
                view->mIdleFrames->SetBeforeStopping([view] {
                    view->mHostWindowWatch.mWalked = false;
                    view->PollHostWindowVisibility();
                });
            }
    };
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
        start();
    else
        juce::MessageManager::callAsync(start);
}

JucedBaseView::~JucedBaseView()
{
    mAlive->store(nullptr);
    mIdleFrames.reset();
    mVisibilityPoll.reset();
    mComputerKeyboard.reset();
    mTabFocus.reset();
    if (mViewComp)
        mViewComp->DestroyOpenGLContext();
    if (isOnDesktop())
        removeFromDesktop();
    // The errors of what the view asked of the X server are handled while its trap still holds.
    if (mXErrorTrap)
        SyncJuceDisplay();
    // The loop is left by the JucedBaseViewLoop base, after the rest of the view is gone; the
    // error trap goes after that.
}

// ---- Threads ----

std::chrono::milliseconds JucedBaseView::GetMarshalTimeout()
{
    return std::chrono::milliseconds(sMarshalTimeoutMs.load());
}

void JucedBaseView::SetMarshalTimeout(std::chrono::milliseconds inTimeout)
{
    sMarshalTimeoutMs = inTimeout.count() > 0 ? static_cast<int>(inTimeout.count()) : kMarshalTimeoutMs;
}

uint32 PLUGIN_API JucedBaseView::release()
{
    if (FUnknownPrivate::atomicAdd(refCount, -1) != 0)
        return static_cast<uint32>(refCount);
    refCount = -1000;
    try
    {
        // Posted once: when the wait ends first, the queued destruction is the only one.
        switch (Norvane::Platform::CallOnMessageThread([this] { delete this; }, GetMarshalTimeout(),
                                                       Norvane::Platform::OnTimeout::LeaveQueued))
        {
        case Norvane::Platform::CallOutcome::Ran:
        case Norvane::Platform::CallOutcome::Withdrawn:
            return 0;
        case Norvane::Platform::CallOutcome::Queued:
            NLOG("gui", kLogWarning, "JUCE's message thread is busy: the editor view is destroyed when it is free");
            return 0;
        case Norvane::Platform::CallOutcome::NotPosted:
            break;
        }
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Destroying the editor view failed");
        return 0;
    }
    // JUCE is not running any more: nothing else can reach the view.
    delete this;
    return 0;
}

bool JucedBaseView::RunOnJuceThread(std::function<void()> inWork)
{
    using Norvane::Platform::CallOutcome;
    try
    {
        const CallOutcome outcome = Norvane::Platform::CallOnMessageThread(std::move(inWork), GetMarshalTimeout(),
                                                                           Norvane::Platform::OnTimeout::Withdraw);
        if (outcome == CallOutcome::Withdrawn)
            NLOG("gui", kLogError, "JUCE's message thread did not answer the editor view's call");
        return outcome == CallOutcome::Ran;
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "The editor view's call failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "The editor view's call failed");
    }
    return false;
}

// ---- IPlugView ----

tresult PLUGIN_API JucedBaseView::isPlatformTypeSupported(FIDString inType)
{
    if (!inType)
        return kResultFalse;
    return std::strcmp(inType, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API JucedBaseView::attached(void* inParent, FIDString inType)
{
    if (!inParent || isPlatformTypeSupported(inType) != kResultTrue)
        return kResultFalse;
    try
    {
        // From here on the X server may answer the editor's requests with errors (the host may
        // destroy its window under the editor at any time, a bare server lacks the window
        // manager's atoms): they never reach the host's handler.
        if (!mXErrorTrap)
            mXErrorTrap.emplace();
        // JUCE's events and timers come from the frame's run loop when it offers one.
        mMessageThread.Attach(plugFrame);
        const auto result = std::make_shared<tresult>(kResultFalse);
        const std::string type = inType;
        if (!RunOnJuceThread([this, result, inParent, type] { *result = AttachOnJuceThread(inParent, type); }))
            return kResultFalse;
        return *result;
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Attaching the editor failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Attaching the editor failed");
    }
    return kResultFalse;
}

tresult JucedBaseView::AttachOnJuceThread(void* inParent, const std::string& inType)
{
    NLOG("gui", kLogNotice, "In : JucedBaseView::attached");
    InstallDefaultLookAndFeel();
    if (isOnDesktop())
        removeFromDesktop();
    mPlatformType = inType;
    setOpaque(true);
    setVisible(false);
    mParentWindow = inParent;
    SetUnnamedDisplayFrameRates();
    addToDesktop(0, inParent);
    systemWindow = inParent;
    attachedToParent();
    setVisible(true);
    if (mViewComp)
    {
        mViewComp->AttachRenderState();
        UpdateScale();
        mViewComp->setVisible(true);
        rect = ViewRect(0, 0, getWidth(), getHeight());
        if (auto* juced = dynamic_cast<JucedViewComp*>(mViewComp))
            juced->SetSizePending(true);
    }
    // Without a user folder to write, the message line says so as the editor opens.
    if (Norvane::Resources::GetInstance()->IsSessionOnly() && mBuilder)
        if (auto* line = dynamic_cast<Norvane::JuceNorvaneLib::ITooltipDisplay*>(mBuilder->GetContext().mMessageManager))
            line->ShowNotification(Norvane::Resources::GetSessionOnlyText());
    // The first frame is painted as soon as the host's loop runs again, not at the window's first
    // frame tick (a full frame later).
    juce::MessageManager::callAsync([view = juce::Component::SafePointer<juce::Component>(this)] {
        if (view != nullptr)
            if (juce::ComponentPeer* peer = view->getPeer())
                peer->performAnyPendingRepaintsNow();
    });
    NLOG("gui", kLogNotice, "Out : JucedBaseView::attached");
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::removed()
{
    try
    {
        RunOnJuceThread([this] { RemoveOnJuceThread(); });
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Removing the editor failed");
    }
    return kResultOk;
}

namespace {

constexpr const char* kStoredResolution = "Editor Resolution";
constexpr const char* kStoredWidth = "Editor Width";
constexpr const char* kStoredHeight = "Editor Height";

} // namespace

void JucedBaseView::StoreEditorSize()
{
    if (!mController || !mBuilder || !mViewComp || mViewComp->getWidth() <= 0 || mViewComp->getHeight() <= 0)
        return;
    Preferences& preferences = mController->GetSlot(0).mPreferences;
    preferences.mGuiStrings[kStoredResolution] = mBuilder->GetContext().mCurrentResolution;
    preferences.mGuiValues[kStoredWidth] = static_cast<float>(mViewComp->getWidth());
    preferences.mGuiValues[kStoredHeight] = static_cast<float>(mViewComp->getHeight());
    if (!preferences.Save())
        NLOG("gui", kLogWarning, "The editor's size could not be kept in the preferences");
}

void JucedBaseView::RestoreStoredSize()
{
    auto* juced = dynamic_cast<JucedViewComp*>(mViewComp);
    if (!juced || !mController || !mBuilder || !juced->TakeStoredSizeTurn())
        return;
    const Preferences& preferences = mController->GetSlot(0).mPreferences;
    const auto resolution = preferences.mGuiStrings.find(kStoredResolution);
    const auto width = preferences.mGuiValues.find(kStoredWidth);
    const auto height = preferences.mGuiValues.find(kStoredHeight);
    if (resolution == preferences.mGuiStrings.end() || width == preferences.mGuiValues.end() ||
        height == preferences.mGuiValues.end() || resolution->second != mBuilder->GetContext().mCurrentResolution)
        return;
    // Sizes from the file are held to the editor's limits (a corner's, none without one).
    constexpr float kLargest = 16384.0f;
    if (!(width->second >= 1.0f && width->second <= kLargest && height->second >= 1.0f && height->second <= kLargest))
        return;
    const int top = GetDebugToolbarHeight();
    const juce::Point<int> size =
        ConstrainEditorSize(static_cast<int>(width->second), static_cast<int>(height->second) + top);
    if (size.x == mViewComp->getWidth() && size.y - top == mViewComp->getHeight())
        return;
    mViewComp->SetSize(size.x, size.y - top);
    rect = ViewRect(0, 0, size.x, size.y);
}

tresult JucedBaseView::RemoveOnJuceThread()
{
    StoreEditorSize();
    // A host may have destroyed its window, and with it the view's, before removing the view: then
    // nothing is asked of the gone windows but what destroying JUCE's window objects asks (its
    // errors are trapped).
    const bool windowGone = isOnDesktop() && !IsOwnWindowAlive();
    if (windowGone)
        NLOG("gui", kLogWarning, "The editor's window was destroyed before the editor was removed");
    ReleaseButtonsHeldOver(*this);
    if (mViewComp)
        ReleaseButtonsHeldOver(*mViewComp);
    if (auto* juced = dynamic_cast<JucedViewComp*>(mViewComp))
    {
        juced->DestroyOpenGLContext();
        if (juced->isOnDesktop())
            juced->removeFromDesktop();
        juced->setVisible(false);
    }
    if (windowGone)
        removeFromDesktop();
    setVisible(false);
    mParentWindow = nullptr;
    // The base view keeps its native window until it is destroyed; the host's is gone.
    if (isOnDesktop())
        removeFromDesktop();
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::onWheel(float)
{
    return kResultFalse;
}

tresult PLUGIN_API JucedBaseView::onKeyDown(char16 inKey, int16 inKeyCode, int16 inModifiers)
{
    if (mKeyConsumed)
    {
        mKeyConsumed = false;
        return kResultTrue;
    }
    // The host forwards a key its own window received: the editor may use it.
    const auto used = std::make_shared<bool>(false);
    const int keyCode = inKey != 0 ? static_cast<int>(inKey) : ToJuceKeyCode(inKeyCode);
    if (keyCode == 0)
        return kResultFalse;
    const juce::KeyPress press(keyCode, juce::ModifierKeys(ToJuceModifiers(inModifiers)),
                               static_cast<juce::juce_wchar>(inKey));
    RunOnJuceThread([this, used, press] {
        juce::Component* target = juce::Component::getCurrentlyFocusedComponent();
        if (!target || (target != this && !isParentOf(target)))
            target = this;
        for (juce::Component* c = target; c && !*used; c = c == this ? nullptr : c->getParentComponent())
            *used = c->keyPressed(press);
    });
    return *used ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API JucedBaseView::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

bool JucedBaseView::GetEditorSize(juce::Point<int>& outSize)
{
    const auto size = std::make_shared<juce::Point<int>>();
    if (!RunOnJuceThread([this, size] { *size = {mViewComp->getWidth(), mViewComp->getHeight() + GetDebugToolbarHeight()}; }))
        return false;
    outSize = *size;
    return true;
}

tresult PLUGIN_API JucedBaseView::getSize(ViewRect* outSize)
{
    juce::Point<int> size;
    if (!outSize || !mViewComp)
        return kResultFalse;
    // The first view of an instance opens at the size the last editor was closed at.
    RunOnJuceThread([this] { RestoreStoredSize(); });
    if (!GetEditorSize(size))
        return kResultFalse;
    *outSize = ViewRect(0, 0, size.x, size.y);
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::onSize(ViewRect* inNewSize)
{
    if (!inNewSize)
        return kResultOk;
    const ViewRect size = *inNewSize;
    RunOnJuceThread([this, size] {
        rect = size;
        // The host's answer to the view's own request: followed once the request returns.
        if (mAskingHost)
            mHostAnswer = size;
        setBounds(getX(), getY(), size.getWidth(), size.getHeight());
        juce::Component* onDesktop = this;
        while (onDesktop && !onDesktop->isOnDesktop())
            onDesktop = onDesktop->getParentComponent();
        if (onDesktop)
            if (juce::ComponentPeer* peer = onDesktop->getPeer())
                peer->updateBounds();
    });
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::onFocus(TBool)
{
    return kResultFalse;
}

tresult PLUGIN_API JucedBaseView::setFrame(IPlugFrame* inFrame)
{
    // JUCE's thread reads the frame when the GUI resizes.
    if (!RunOnJuceThread([this, inFrame] { plugFrame = inFrame; }))
        plugFrame = inFrame;
    if (!mViewComp)
        return kResultOk;
    RunOnJuceThread([this] {
        setBounds(getX(), getY(), mViewComp->getWidth(), mViewComp->getHeight() + GetDebugToolbarHeight());
        mViewComp->UpdateRelativeChildBounds();
    });
    return kResultOk;
}

tresult PLUGIN_API JucedBaseView::canResize()
{
    // The editor resizes: its resolutions, its zoom commands and its corner change its size, and a
    // host's size is followed (held to the editor's limits through checkSizeConstraint).
    return kResultTrue;
}

tresult PLUGIN_API JucedBaseView::checkSizeConstraint(ViewRect* ioRect)
{
    if (!ioRect || !mViewComp)
        return kResultFalse;
    const auto size = std::make_shared<juce::Point<int>>(ioRect->getWidth(), ioRect->getHeight());
    if (!RunOnJuceThread([this, size] { *size = ConstrainEditorSize(size->x, size->y); }))
        return kResultFalse;
    ioRect->right = ioRect->left + size->x;
    ioRect->bottom = ioRect->top + size->y;
    return kResultOk;
}

juce::Point<int> JucedBaseView::ConstrainEditorSize(int inWidth, int inHeight) const
{
    const int top = GetDebugToolbarHeight();
    const int width = mViewComp->getWidth();
    const int height = mViewComp->getHeight();
    // The editor's corner says how far the editor may be sized, and in which directions; an editor
    // without one keeps its size.
    const ResizableCornerComponent* corner = nullptr;
    for (juce::Component* child : mViewComp->getChildren())
        if ((corner = dynamic_cast<const ResizableCornerComponent*>(child)) != nullptr)
            break;
    if (!corner)
        return {width, height + top};
    int w = corner->ResizesWidth() ? inWidth : width;
    int h = corner->ResizesHeight() ? inHeight - top : height;
    ResizableCornerComponent::ApplySizeLimits(corner->GetLimitsFromPresentSize(), width, height, w, h);
    return {w, h + top};
}

// ---- Dialog hooks and the about box ----

void JucedBaseView::ShowMidiAssignDialog(uint32_t inParamId, juce::Component* inComponent)
{
    ParamMidiAssignDialog* dialog = mBuilder ? Norvane::JuceNorvaneLib::Editor::GetMidiAssignDialog(*mBuilder) : nullptr;
    if (!dialog)
        return;
    try
    {
        dialog->SetParamId(static_cast<int32_t>(inParamId));
        dialog->UpdateAssignmentText();
        // A disabled widget (or one inside a disabled panel) gets no dialog.
        if (!inComponent || !inComponent->isEnabled())
            return;
        dialog->PlaceNextToComponent(inComponent);
        dialog->Open("");
        dialog->toFront(true);
    }
    catch (const std::exception& inException)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "The MIDI assignment dialog could not be shown: ", inException.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, NLOG_LOCATION, "The MIDI assignment dialog could not be shown: unknown exception");
    }
}

void JucedBaseView::HideMidiAssignDialog()
{
    ParamMidiAssignDialog* dialog = mBuilder ? Norvane::JuceNorvaneLib::Editor::GetMidiAssignDialog(*mBuilder) : nullptr;
    if (dialog && dialog->isVisible())
        dialog->Close("");
}

void JucedBaseView::RefreshMidiAssignDialog(uint32_t inParamId)
{
    ParamMidiAssignDialog* dialog = mBuilder ? Norvane::JuceNorvaneLib::Editor::GetMidiAssignDialog(*mBuilder) : nullptr;
    if (dialog && dialog->isVisible() && dialog->GetParamId() == static_cast<int32_t>(inParamId))
        dialog->UpdateAssignmentText();
}

void JucedBaseView::SetHostCallback(IStandaloneHostCallback* inCallback)
{
    StandaloneHostNotifier::SetHostCallback(inCallback);
    // The view component's slots are GUI state.
    RunOnJuceThread([this] {
        if (auto* juced = dynamic_cast<JucedViewComp*>(mViewComp))
            juced->mSetAudioSettingsEnabled(1);
    });
}

// ---- Keys ----

bool JucedBaseView::keyPressed(const juce::KeyPress& inKey)
{
    try
    {
        return HandleKey(inKey);
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Key command failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Key command failed");
    }
    return false;
}

Norvane::JuceNorvaneLib::NTopLevelComponent* JucedBaseView::FindShownPopup()
{
    using Norvane::JuceNorvaneLib::NTopLevelComponent;
    // The front-most first: the last shown in the order JUCE paints.
    std::function<NTopLevelComponent*(juce::Component&)> find = [&](juce::Component& inParent) -> NTopLevelComponent* {
        for (int i = inParent.getNumChildComponents(); --i >= 0;)
        {
            juce::Component* child = inParent.getChildComponent(i);
            if (!child->isVisible())
                continue;
            if (auto* popup = dynamic_cast<NTopLevelComponent*>(child);
                popup && popup->GetTransparentPanel().isVisible() && popup->isShowing())
                return popup;
            if (NTopLevelComponent* inner = find(*child))
                return inner;
        }
        return nullptr;
    };
    return find(*this);
}

bool JucedBaseView::HandleKey(const juce::KeyPress& inKey)
{
    const int code = inKey.getKeyCode();
    const juce::ModifierKeys mods = inKey.getModifiers();
    const int modifierFlags = mods.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers;
    const bool onlyCtrl = modifierFlags == juce::ModifierKeys::ctrlModifier;

    // A pop-up shows while the keyboard is elsewhere (it opened by itself, or a click went
    // around it): the key is its, never the editor's behind it.
    if (Norvane::JuceNorvaneLib::NTopLevelComponent* popup = FindShownPopup())
    {
        popup->keyPressed(inKey);
        return true;
    }
    if (mTabFocus && mTabFocus->HandleKey(inKey))
        return true;
    if (!mTabFocus && inKey.getKeyCode() == juce::KeyPress::tabKey)
    {
        mTabFocus = std::make_unique<Norvane::JuceNorvaneLib::TabFocus>(*this);
        if (mTabFocus->HandleKey(inKey))
            return true;
    }

    if ((code == 'F' || code == 'f') && onlyCtrl)
    {
        FocusSearchBar();
        return true;
    }
    if (code == juce::KeyPress::escapeKey && modifierFlags == 0 &&
        (inKey.getTextCharacter() == 27 || inKey.getTextCharacter() == 0))
    {
        if (auto* juced = dynamic_cast<JucedViewComp*>(mViewComp))
        {
            juced->mCloseView();
            return true;
        }
    }
    if (mController && IParametersModifier::IsStandaloneHost(mController->getHostContext()) && mods.isCtrlDown())
    {
        Norvane::JuceNorvaneLib::UndoSystem& undo = mController->GetUndoSystem();
        const bool upper = code == 'Z' || code == 'z';
        if (undo.CanUndo() && !mods.isShiftDown() && upper)
        {
            ShowUndoMessage(QuotedTransactionName(undo.GetTransactionName(undo.GetCurrentTransactionIdx())) +
                            " Undone !");
            undo.Undo();
            return true;
        }
        if (undo.CanRedo() && ((upper && mods.isShiftDown()) || code == 'Y' || code == 'y'))
        {
            ShowUndoMessage(QuotedTransactionName(undo.GetTransactionName(undo.GetCurrentTransactionIdx() + 1)) +
                            " Redone !");
            undo.Redo();
            return true;
        }
    }
    // The note keys and the octave keys of the computer keyboard (it checks the modifiers held).
    if (mComputerKeyboard && mComputerKeyboard->KeyPressed(inKey))
        return true;
    if (((code == '+' || code == juce::KeyPress::numberPadAdd) && onlyCtrl) ||
        (code == '=' && modifierFlags == (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)))
    {
        Zoom(true);
        return true;
    }
    // JUCE on Linux reports the keypad's minus as the soft hyphen's key code (0xAD).
    if ((code == '-' || code == kKeypadMinusFromX11 || code == juce::KeyPress::numberPadSubtract) && onlyCtrl)
    {
        Zoom(false);
        return true;
    }
    return false;
}

bool JucedBaseView::keyStateChanged(bool inIsKeyDown)
{
    // A key went up: the notes of the keys no longer held end.
    if (!inIsKeyDown)
        ReleaseComputerKeys(false);
    return false;
}

void JucedBaseView::focusLost(FocusChangeType)
{
    ReleaseComputerKeys(true);
}

void JucedBaseView::focusOfChildComponentChanged(FocusChangeType)
{
    ReleaseComputerKeys(true);
}

void JucedBaseView::ReleaseComputerKeys(bool inAll)
{
    if (!mComputerKeyboard)
        return;
    try
    {
        if (inAll)
            mComputerKeyboard->ReleaseAll();
        else
            mComputerKeyboard->ReleaseUpKeys();
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Releasing the computer keyboard's notes failed: ", e.what());
    }
    catch (...)
    {
        NLOG("gui", kLogError, "Releasing the computer keyboard's notes failed");
    }
}

// ---- Layout ----

void JucedBaseView::UpdateRelativeChildBounds()
{
    BaseView::UpdateRelativeChildBounds();
    if (!mViewComp)
        return;
    const int top = GetDebugToolbarHeight();
    if (!mResizing)
    {
        mViewComp->setBounds(0, top, getWidth(), getHeight() - top);
        return;
    }
    const juce::Rectangle<int> area = getLocalArea(mViewComp, mViewComp->getLocalBounds());
    setBounds(getX(), getY(), area.getWidth(), top + area.getHeight());
    if (plugFrame && !mAskingHost)
        AskHostToResize(area.getWidth(), top + area.getHeight());
}

void JucedBaseView::AskHostToResize(int inWidth, int inHeight)
{
    const ViewRect before = rect;
    ViewRect wanted(0, 0, inWidth, inHeight);
    const juce::ScopedValueSetter<bool> asking(mAskingHost, true);
    mHostAnswer.reset();
    const tresult answer = plugFrame->resizeView(this, &wanted);
    ViewRect given(0, 0, inWidth, inHeight);
    if (answer != kResultOk)
        given = before;
    else if (mHostAnswer)
        given = *mHostAnswer;
    rect = given;
    if (given.getWidth() == inWidth && given.getHeight() == inHeight)
        return;
    NLOG("gui", kLogWarning, "The host gave the editor ", given.getWidth(), " x ", given.getHeight(), " instead of ",
         inWidth, " x ", inHeight);
    if (given.getWidth() <= 0 || given.getHeight() <= 0)
        return;
    // The view and its component take the host's size; asking again is left to the next change.
    const int top = GetDebugToolbarHeight();
    mViewComp->SetSize(given.getWidth(), std::max(0, given.getHeight() - top));
    setBounds(getX(), getY(), given.getWidth(), given.getHeight());
}

bool JucedBaseView::IsShowing() const
{
    return mHostWindowVisible.load();
}

// ---- Visibility poll ----

void JucedBaseView::PollHostWindowVisibility()
{
    try
    {
        // Without a host window there is nothing to watch: the host's attach and remove say whether
        // the editor is open.
        if (mParentWindow == nullptr)
            return;
        const bool visible = IsHostWindowShowing(mParentWindow, mHostWindowWatch, juce::Time::getMillisecondCounter());
        if (visible == mHostWindowVisible.load())
            return;
        mHostWindowVisible.exchange(visible);
        if (mIdleFrames)
            mIdleFrames->SetWindowShown(visible);
        if (mController)
            mController->SetEditorOpen(visible);
        // The OpenGL thread idled while the window was hidden.
        if (visible && mViewComp)
        {
            mViewComp->RequestRender();
            repaint();
        }
    }
    catch (...)
    {
        NLOG("gui", kLogError, "The editor's visibility poll failed");
    }
}

void JucedBaseView::SetHostWindowVisible(bool inVisible)
{
    mHostWindowVisible.exchange(inVisible);
}

} // namespace Norvane::WrapperLib
