#pragma once

#include "Editor/BaseView.h"
#include "VST3/StandaloneHostNotifier.h"
#include "juce/ModuleMessageThread.h"
#include "vst2/XErrorTrap.h"

#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Norvane::JuceNorvaneLib {
class NTopLevelComponent;
class TabFocus;
}
namespace Norvane::JuceNorvaneLib::DeclarativeUI {
class UIBuilder;
}

namespace Norvane::WrapperLib {

class BaseController;
class ComputerKeyboard;
class FramePoll;
class IdleFrameRate;
class IParamManager;
class JucedViewComp;

// Keeps the X errors of the module's own X connections from the host's X error handler (often
// Xlib's default one, which ends the process) from the first attachment until the view and its
// loop are gone: a host may destroy the editor's windows before it removes the view. A base of the
// view declared before the others, so that it goes last.
struct JucedBaseViewXErrors
{
    std::optional<Norvane::Vst2::XErrorTrap> mXErrorTrap;
};

// The editor view's attachment to JUCE's loop. A base of the view declared before the others, so
// that the view leaves the loop only once everything else of it (its timers, its components) is
// gone: leaving may hand JUCE's message thread to another thread.
struct JucedBaseViewLoop
{
    // Serves JUCE from the host's run loop (offered by the frame) once the view is attached.
    Norvane::Platform::ModuleMessageThread mMessageThread;
};

// The editor view the host attaches to its window (VST3 IPlugView, X11 embedding): its root
// component is put on the desktop as a child of the host's X window and hosts the controller's
// persistent view component while the view exists. It serves JUCE from the host's run loop when
// the host's frame offers one (otherwise from the module's own message thread: calls the host
// makes on another thread are carried to that thread and waited for), answers the host's sizing
// calls from the GUI's size, asks the host's frame to resize when the GUI changes its size, polls
// the host window's visibility on the window's frames (the OpenGL thread idles while it is hidden)
// and gives the keys the host forwards to the editor.
class JucedBaseView : private JucedBaseViewXErrors,
                      private JucedBaseViewLoop,
                      public Steinberg::Vst::EditorView,
                      public Norvane::JuceNorvaneLib::DeclarativeUI::BaseView,
                      public StandaloneHostNotifier
{
public:
    using UIBuilder = Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder;

    static constexpr int kVisibilityPollMs = 100;
    static constexpr const char* kName = "JUCE_BASE_VIEW";
    // How long a call the host makes off JUCE's thread waits for that thread.
    static constexpr int kMarshalTimeoutMs = 10000;
    static std::chrono::milliseconds GetMarshalTimeout();
    // Tests shorten the wait; a non-positive value restores kMarshalTimeoutMs.
    static void SetMarshalTimeout(std::chrono::milliseconds inTimeout);

    JucedBaseView(BaseController* inController, Steinberg::ViewRect* inRect, UIBuilder* inBuilder,
                  JucedViewComp* inViewComp, bool inGuiLoaded);
    ~JucedBaseView() override;

    // The last reference destroys the view on JUCE's message thread, waited for at most the marshal
    // time-out; a destruction still queued then happens when that thread gets to it.
    Steinberg::uint32 PLUGIN_API release() override;

    // IPlugView.
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString inType) override;
    Steinberg::tresult PLUGIN_API attached(void* inParent, Steinberg::FIDString inType) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onWheel(float inDistance) override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 inKey, Steinberg::int16 inKeyCode,
                                            Steinberg::int16 inModifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 inKey, Steinberg::int16 inKeyCode,
                                          Steinberg::int16 inModifiers) override;
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* outSize) override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* inNewSize) override;
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* inFrame) override;
    Steinberg::tresult PLUGIN_API canResize() override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* ioRect) override;

    // The MIDI-assignment dialog hooks (nothing until the builder has the dialog), three
    // placeholders, the about box.
    virtual void ShowMidiAssignDialog(uint32_t inParamId, juce::Component* inComponent);
    virtual void HideMidiAssignDialog();
    virtual void RefreshMidiAssignDialog(uint32_t inParamId);
    virtual void Placeholder1() {}
    virtual void Placeholder2() {}
    virtual void Placeholder3() {}
    virtual void OpenAboutBox();
    // The host asks for the about box: opened on JUCE's message thread, waited for.
    void OpenAboutBoxForHost();

    // The standalone host's callback: the view component learns that audio settings exist.
    void SetHostCallback(IStandaloneHostCallback* inCallback) override;

    // What the view asks of its builder (nothing without one): the search bar's focus, a zoom
    // step, the NKS-host flag, the message panel's two-second notice.
    void FocusSearchBar();
    void Zoom(bool inIn);
    bool IsNKSHost() const;
    void ShowUndoMessage(const std::string& inText);

    // juce::Component and the base view.
    bool keyPressed(const juce::KeyPress& inKey) override;
    bool keyStateChanged(bool inIsKeyDown) override;
    void focusLost(FocusChangeType inCause) override;
    void focusOfChildComponentChanged(FocusChangeType inCause) override;
    void UpdateRelativeChildBounds() override;
    bool IsShowing() const override;
    void Rebuild() override;

    // The visibility poll, on the window's frames every kVisibilityPollMs. The frames of a shown
    // editor stop while nothing on it changes (IdleFrameRate): its hiding is noticed at the next
    // change on it. A hidden editor's frames only slow down, and notice when it is shown again.
    void PollHostWindowVisibility();

    BaseController* GetController() const { return mController; }
    Steinberg::IPlugFrame* GetPlugFrame() const { return plugFrame; }
    bool IsResizing() const { return mResizing; }
    void SetResizing(bool inResizing) { mResizing = inResizing; }
    int GetLastHeight() const { return mLastHeight; }
    void SetLastHeight(int inHeight) { mLastHeight = inHeight; }
    void* GetParentWindow() const { return mParentWindow; }
    const std::string& GetPlatformType() const { return mPlatformType; }
    bool IsKeyConsumed() const { return mKeyConsumed; }
    void SetKeyConsumed(bool inConsumed) { mKeyConsumed = inConsumed; }
    // The computer keyboard of the view (made on JUCE's thread with the view; null before).
    ComputerKeyboard* GetComputerKeyboard() const { return mComputerKeyboard.get(); }
    // Slows the window's frames while nothing in it changes (made on JUCE's thread).
    const IdleFrameRate* GetIdleFrameRate() const { return mIdleFrames.get(); }
    // Whether JUCE is served from the host's run loop (false: the module's own thread).
    bool UsesHostRunLoop() const { return mMessageThread.UsesHostRunLoop(); }

    // What the visibility poll keeps between calls: the host window, or its nearest ancestor, that
    // holds the window manager's state. The walk up the tree that finds it is done again every
    // kStateHolderWalkMs (a host may reparent its window) and at once when the holder stops
    // answering; in between, a poll asks the X server two questions.
    struct HostWindowWatch
    {
        uintptr_t mWindow = 0;
        uintptr_t mHolder = 0; // 0: no ancestor holds a state
        bool mWalked = false;
        uint32_t mWalkedAtMs = 0;
    };
    static constexpr uint32_t kStateHolderWalkMs = 1000;

    // Whether a host window is showing (viewable and not iconic); the visibility poll's test.
    // inNowMs is JUCE's millisecond counter.
    static bool IsHostWindowShowing(void* inWindow, HostWindowWatch& ioWatch, uint32_t inNowMs);
    // Whether the view's own X window still exists (a checked query on JUCE's connection; false
    // without one). JUCE's thread.
    bool IsOwnWindowAlive() const;
    // Waits until the X server has answered every request of JUCE's connection, so that the errors
    // they caused are handled while the view's error trap holds. JUCE's thread.
    static void SyncJuceDisplay();

private:
    // Runs inWork on JUCE's message thread: at once when called there, otherwise posted and waited
    // for (at most the marshal time-out). False when it did not run (then it never runs) or threw.
    // inWork takes what it uses by value.
    static bool RunOnJuceThread(std::function<void()> inWork);
    // The view component's size with the debug toolbar, read on JUCE's thread; false when that
    // thread did not answer.
    bool GetEditorSize(juce::Point<int>& outSize);
    // The nearest size to a wanted one (debug toolbar included) that the editor can take: within
    // its corner's limits and aspect ratio, only in the directions the corner sizes; its present
    // size when it has no corner. JUCE's thread.
    juce::Point<int> ConstrainEditorSize(int inWidth, int inHeight) const;
    // The editor's size and resolution kept in the preferences when the editor closes, so that
    // the next instance opens as large as this one was (a size the corner gave included); the
    // first view of an instance takes them while they name the resolution it shows at. JUCE's thread.
    void StoreEditorSize();
    void RestoreStoredSize();
    Steinberg::tresult AttachOnJuceThread(void* inParent, const std::string& inType);
    bool HandleKey(const juce::KeyPress& inKey);
    // The pop-up that covers part of the editor, shown; null when none shows.
    Norvane::JuceNorvaneLib::NTopLevelComponent* FindShownPopup();
    Steinberg::tresult RemoveOnJuceThread();
    // Ends the computer keyboard's notes: all of them, or those whose key is no longer down.
    void ReleaseComputerKeys(bool inAll);
    void SetHostWindowVisible(bool inVisible);
    // Asks the host's frame to give the view a new size and follows its answer: after a refusal
    // the view goes back to the size the host's window has; a size the host gives instead (through
    // onSize while it answers) is the view's. JUCE's thread.
    void AskHostToResize(int inWidth, int inHeight);

    BaseController* mController;
    IParamManager* mParamManager = nullptr;
    void* mParentWindow = nullptr;
    bool mKeyConsumed = false;
    bool mResizing = false;
    // Set while the host's frame answers a resize (and while the view follows that answer).
    bool mAskingHost = false;
    // The size the host gave through onSize while it answered.
    std::optional<Steinberg::ViewRect> mHostAnswer;
    int mLastHeight = 0;
    std::string mPlatformType;
    std::atomic<bool> mHostWindowVisible{true};
    // Plays notes from the letter keys in the standalone application.
    std::unique_ptr<ComputerKeyboard> mComputerKeyboard;
    // The ring Tab moves through the controls the user can reach; made at the first Tab.
    std::unique_ptr<Norvane::JuceNorvaneLib::TabFocus> mTabFocus;
    std::unique_ptr<FramePoll> mVisibilityPoll;
    std::unique_ptr<IdleFrameRate> mIdleFrames;
    HostWindowWatch mHostWindowWatch;
    // Cleared first by the destructor: work posted for this view finds it gone.
    std::shared_ptr<std::atomic<JucedBaseView*>> mAlive = std::make_shared<std::atomic<JucedBaseView*>>(this);
};

} // namespace Norvane::WrapperLib
