// The controller's editor: the persistent view component and the slot builders, the editor views
// the host asks for, the editor's open state, and the slots' GUIs inside the editor.
#include "VST3/BaseController.h"
#include "VST3/JuceGuiInit.h"

#include "CException.h"
#include "CLog.h"
#include "DecodedImageCache.h"
#include "FileTools.h"
#include "GUI/JucedBaseView.h"
#include "GUI/JucedUIBuilder.h"
#include "GUI/JucedViewComp.h"
#include "NFont.h"
#include "NorvaneImageManager.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "Resources.h"
#include "Params/ReservedParamNames.h"
#include "dialogs/SampleMissingPopup.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "juce/MessageThreadCall.h"
#include "juce/MessageThreadTimer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Norvane::WrapperLib {

using Norvane::JuceNorvaneLib::NorvaneImageManager;
using Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent;

namespace {

// The window frame a host puts around the editor: twice the padded border and the caption.
constexpr int kPaddedBorder = 92;
constexpr int kCaptionHeight = 31;
// What ShowSlotEditor leaves the editor to show the slot's change before its GUI is built.
constexpr int kSlotEditorDelayMs = 100;

// Emits a named signal of a component with one integer; nothing when it has none of that kind.
void EmitSignal(SmartComponent& ioComponent, const std::string& inName, int inValue)
{
    // The entry is an out parameter: GetSignal fills it and returns false when the component has
    // no signal of that name, which ends the call without an error.
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    if (!ioComponent.GetSignal(inName, entry))
        return;
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a signal
    // of that name with other arguments is skipped. The entry holds a pointer to the signal, hence
    // the two dereferences.
    if (auto* const* signal = boost::any_cast<Norvane::JuceNorvaneLib::DeclarativeUI::SignalInt*>(&entry.mValue))
        (**signal)(inValue);
}

// The counterpart for signals without an argument. A signal declared with an integer does not
// match here, so the call has to use the overload of the signal's own kind.
void EmitSignal(SmartComponent& ioComponent, const std::string& inName)
{
    Norvane::JuceNorvaneLib::DeclarativeUI::SignalSlotEntry entry;
    if (!ioComponent.GetSignal(inName, entry))
        return;
    if (auto* const* signal = boost::any_cast<Norvane::JuceNorvaneLib::DeclarativeUI::SignalVoid*>(&entry.mValue))
        (**signal)();
}

// Deletes every child a component owns (its registered children).
void DeleteRegisteredChildren(SmartComponent& ioComponent)
{
    // The names are gathered first because deleting a JUCE component takes it out of its parent.
    // Deleting inside the index loop would shift the remaining children and skip some of them.
    std::vector<std::string> names;
    for (int i = 0; i < ioComponent.getNumChildComponents(); ++i)
        names.push_back(ioComponent.getChildComponent(i)->getName().toStdString());
    for (const std::string& name : names)
        delete ioComponent.UnregisterChild(name);
}

} // namespace

// The delete sits where JucedUIBuilder.h is included, so the builder's destructor runs on a
// complete type.
void BaseController::UIBuilderDeleter::operator()(JucedUIBuilder* inBuilder) const
{
    delete inBuilder;
}

// The cast relies on CreateViewComp, which stores a JucedViewComp in this pointer. With no view
// component the result is null, and callers test for that.
JucedViewComp* BaseController::GetViewComp() const
{
    return static_cast<JucedViewComp*>(mViewComp.get());
}

// Gives null both for a slot number out of range and for a slot without a builder, so callers can
// use it as a test. GetUIBuilder is the form for callers that cannot go on without one.
JucedUIBuilder* BaseController::FindUIBuilder(uint32_t inSlotId) const
{
    return inSlotId < kNbSlots ? mUIBuilders[inSlotId].get() : nullptr;
}

JucedUIBuilder& BaseController::GetUIBuilder(uint32_t inSlotId)
{
    if (JucedUIBuilder* builder = FindUIBuilder(inSlotId))
        return *builder;
    // Reached for an unknown slot as well as for a slot whose builder was not created. Callers
    // outside a try block pass the exception on.
    throw std::runtime_error("No UI builder available for this slot idx: " + std::to_string(inSlotId));
}

void BaseController::CreateViewComp()
{
    // The builders refer to the view component: they go first.
    for (auto& builder : mUIBuilders)
        builder.reset();
    // The old component is destroyed before its successor is constructed. With the assignment
    // alone, the new one would be built while the old one still existed.
    mViewComp.reset();
    mViewComp = std::make_unique<JucedViewComp>("JUCED_VIEW_COMP");
}

void BaseController::CreateUIBuilder(uint32_t inSlotId, SmartComponent* inParent)
{
    if (inSlotId >= kNbSlots)
        throw std::out_of_range("No slot " + std::to_string(inSlotId));
    // As with the view component, the slot's old builder goes before the new one is constructed,
    // so two builders of one slot do not exist side by side.
    mUIBuilders[inSlotId].reset();
    // The builder stays in a local owner until its fields are set. FindUIBuilder therefore gives
    // null for this slot until the builder is fully wired.
    std::unique_ptr<JucedUIBuilder, UIBuilderDeleter> builder(
        new JucedUIBuilder(mPresetManager.get(), this, inParent, static_cast<int32_t>(inSlotId)));
    builder->mParamManager = this;
    builder->mDescProxy = &mDescProxy;
    builder->mMappingManager = &mParamMappingMgr;
    builder->mSlotIndex = static_cast<int32_t>(inSlotId);
    mUIBuilders[inSlotId] = std::move(builder);
}

void BaseController::ReleaseEditor()
{
    // An instance whose editor was never made has nothing of it to release, and does not wait for
    // the message thread (terminate calls this once the call gate is shut, so nothing of this
    // controller runs there any more).
    if (!mSlotEditorTimer && !mViewComp &&
        std::none_of(mUIBuilders.begin(), mUIBuilders.end(), [](const auto& inBuilder) { return inBuilder != nullptr; }))
        return;
    // The GUI's components and timers belong to JUCE's message thread.
    using Norvane::Platform::CallOutcome;
    // The host's thread waits here up to the marshal timeout. Withdraw takes back a call that did
    // not start in time, so the release below does not run a second time later on the message
    // thread.
    const CallOutcome outcome = Norvane::Platform::CallOnMessageThread(
        [this] { ReleaseEditorOnMessageThread(); }, JucedBaseView::GetMarshalTimeout(),
        Norvane::Platform::OnTimeout::Withdraw);
    if (outcome == CallOutcome::Ran)
        return;
    if (outcome == CallOutcome::Withdrawn)
        NLOG("gui", kLogError, "JUCE's message thread did not answer: the editor is released on the host's thread");
    // Reached for every outcome other than Ran. The release then happens on the calling thread,
    // because the builders and the view component must not outlive this call.
    ReleaseEditorOnMessageThread();
}

void BaseController::ReleaseEditorOnMessageThread()
{
    // The timer goes first: its callback would otherwise build a slot's GUI into the view
    // component that is being taken down.
    Norvane::Platform::StopAndReset(mSlotEditorTimer);
    // An open view is detached before its component is deleted, so the component does not point
    // back at the view while it is destroyed.
    if (JucedViewComp* viewComp = GetViewComp())
        viewComp->SetBaseView(nullptr);
    // The builders refer to the view component: they go first.
    for (auto& builder : mUIBuilders)
        builder.reset();
    mViewComp.reset();
}

// Replaces the main GUI as a whole. A false result still leaves the new view component and the
// builder of slot 0 in place, and CreateViewOnMessageThread relies on that to show an editor even
// after a failed build. inStrict adds the path case check, the recording of used components and
// the tutorial check.
bool BaseController::LoadGUI(bool inStrict)
{
    // An open view lets go of the view component that is about to be replaced.
    if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
        view->SetViewComp(nullptr);
    CreateViewComp();
    JucedViewComp* viewComp = GetViewComp();
    CreateUIBuilder(0, viewComp);
    JucedUIBuilder& builder = GetUIBuilder(0);
    if (IsNKSHost())
        builder.GetContext().mNksHost = true;

    // Without a configured file the name comes from the plugin's own binary: a library called
    // Synth.so asks for Synth_gui.xml.
    std::string name = mGUIXML;
    if (name.empty())
        name = RemoveFileExtension(GetFileNameOfPath(GetDyLibFullPath())) + "_gui.xml";
    // FindFile fills in the folder, which is joined to the name without a separator. When the file
    // is not found the path stays empty and BuildUI is still called, so the failure is reported
    // through its result.
    std::string path;
    std::string folder;
    if (Norvane::Resources::GetInstance()->FindFile(name, folder, false))
        path = folder + name;
    else
        NLOG("description", kLogError, "[XML] File not found ", name);

    // kFlagStrict is set whatever inStrict says; inStrict decides about the recording flag alone.
    builder.SetBuildFlags(Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::kFlagStrict | (inStrict ? Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::kFlagRecordUsedComponents : 0u));
    builder.GetContext().mStandalone = IsStandaloneHost(hostContext);
    builder.GetContext().mSamplesManager = mSlots[0].mSamplesManager.get();

    // The image manager's build settings hold for the build only, however it ends.
    struct BuildImageSettings
    {
        explicit BuildImageSettings(bool inCheckPathCase)
        {
            NorvaneImageManager::GetInstance()->SetCheckPathCase(inCheckPathCase);
            NorvaneImageManager::GetInstance()->SetRememberFileLookups(true);
        }
        // Runs on a normal end and when BuildUI throws. Both settings go to false, not back to the
        // values they had before, so nesting two of these would end the outer one's settings
        // early.
        ~BuildImageSettings()
        {
            NorvaneImageManager::GetInstance()->SetCheckPathCase(false);
            NorvaneImageManager::GetInstance()->SetRememberFileLookups(false);
        }
    };
    bool result = false;
    {
        // The block ends the settings right after the build, before the tutorial check and the
        // work on an open view.
        const BuildImageSettings settings(inStrict);
        result = builder.BuildUI(path, std::string(), true);
    }
    if (!result)
        NLOG("gui", kLogError, "Building the GUI failed: ", builder.GetLastError());
    // The tutorials are checked after a successful build alone, since the && stops at a false
    // result.
    if (inStrict)
        result = result && builder.CheckTutorialsAreValid();

    // A rebuild while an editor is open: the view takes the new tree.
    if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
    {
        // The view receives the builder and the component before the component learns of the view,
        // so both sides refer to the new tree by the time the parameters are refreshed and the
        // size is set.
        view->SetUIBuilder(&builder);
        view->SetViewComp(viewComp);
        viewComp->SetBaseView(view);
        viewComp->AttachRenderState();
        RefreshSlotParams(0);
        // The host's window keeps its size: the view takes back the size it last agreed on.
        const Steinberg::ViewRect& stored = view->getRect();
        view->setSize(stored.getWidth(), stored.getHeight());
    }
    // Sent whether or not a view is open, and also after a build that failed.
    if (viewComp)
        EmitSignal(*viewComp, "GuiLoaded");
    // The rebuilt tree has a new label and a new popup. The preset's name has to be written again
    // and the samples managers registered again, or both would show nothing of the current state.
    ShowPresetName();
    ConnectSampleMissingPopup();
    return result;
}

// Registers the samples managers of the slots that have one and then reports the present status of
// their samples. Without the report, a sample found missing before the popup existed would not be
// listed.
void BaseController::ConnectSampleMissingPopup()
{
    JucedUIBuilder* builder = FindUIBuilder(0);
    Norvane::JuceNorvaneLib::SampleMissingPopup* popup = builder ? builder->mSampleMissingPopup : nullptr;
    if (!popup)
        return;
    for (SlotRecord& slot : mSlots)
    {
        if (!slot.mSamplesManager)
            continue;
        SamplesManager& manager = *slot.mSamplesManager;
        popup->AddSamplesManager(&manager);
        for (uint32_t paramId : manager.GetSampleParamIds())
        {
            std::string path;
            // Resolving again gives the popup a fresh status. The path is an output and starts
            // empty for each parameter, so one sample's path does not carry over to the next.
            const int status = manager.ResolveSampleOrMissing(manager.GetAudioSample(paramId), path);
            popup->SampleStatusChanged(paramId, status, path);
        }
    }
}

// Has to be called while the slot still holds its manager: once that pointer is empty nothing is
// removed, and the popup would not be told. Does nothing when the GUI has no popup.
void BaseController::DisconnectSampleMissingPopup(SlotRecord& ioSlot)
{
    JucedUIBuilder* builder = FindUIBuilder(0);
    if (builder && builder->mSampleMissingPopup && ioSlot.mSamplesManager)
        builder->mSampleMissingPopup->RemoveSamplesManager(ioSlot.mSamplesManager.get());
}

// Adds one slot's manager to a popup that already exists. Unlike ConnectSampleMissingPopup it
// reports no sample status itself.
void BaseController::JoinSampleMissingPopup(SlotRecord& ioSlot)
{
    JucedUIBuilder* builder = FindUIBuilder(0);
    if (builder && builder->mSampleMissingPopup && ioSlot.mSamplesManager)
        builder->mSampleMissingPopup->AddSamplesManager(ioSlot.mSamplesManager.get());
}

void BaseController::ShowPresetName()
{
    JucedUIBuilder* builder = FindUIBuilder(0);
    if (!builder || !mPresetManager)
        return;
    // A GUI without a component of this name simply shows no preset name. The modified mark is
    // appended directly to the name, so any space between them must be part of the mark.
    if (SmartComponent* label = builder->FindComponent("Preset Name"))
        label->SetDisplayedText(mPresetManager->GetCurrentPreset().mId.mName + mPresetManager->GetModifiedMark());
}

Steinberg::IPlugView* PLUGIN_API BaseController::createView(Steinberg::FIDString /*inName*/)
{
    try
    {
        // The GUI is built and the controller's values are shown on JUCE's message thread, the
        // host waiting; a view the host gave up waiting for is never made.
        const auto view = std::make_shared<Steinberg::IPlugView*>(nullptr);
        // The result cell is captured by value as a shared pointer, so the task and this function
        // both keep it alive. It is read after Ran alone, when the task has finished writing it.
        const Norvane::Platform::CallOutcome outcome = Norvane::Platform::CallOnMessageThread(
            [this, view] { *view = CreateViewOnMessageThread(); }, JucedBaseView::GetMarshalTimeout(),
            Norvane::Platform::OnTimeout::Withdraw);
        if (outcome == Norvane::Platform::CallOutcome::Ran)
            return *view;
        NLOG("gui", kLogError, "JUCE's message thread did not make the editor view");
    }
    catch (const std::exception& inException)
    {
        NLOG("internal", kLogError, "exception caught when creating view :", inException.what());
    }
    catch (...)
    {
        NLOG("internal", kLogError, "non std exception caught when creating view");
    }
    // Failures of every kind end as a null view. The catch blocks above keep exceptions from
    // crossing the plugin interface into the host.
    return nullptr;
}

Steinberg::IPlugView* BaseController::CreateViewOnMessageThread()
{
    try
    {
        NLOG_TRACE_IN("init");
        CTiming timing("Create View");
        {
            // The first editor of the process reads the system's font list beside the desktop's
            // start, which mostly waits for the X server and a child process.
            Norvane::JuceNorvaneLib::SystemFontListing fonts;
            InstallDefaultLookAndFeel();
        }
        // Stays true when the GUI exists from an earlier opening. It is handed to the view, which
        // thus learns whether this opening's build failed.
        bool loaded = true;
        // The GUI outlives the view: editorDestroyed keeps the view component and the builders, so
        // opening the editor again skips the build.
        if (!mViewComp || !FindUIBuilder(0))
        {
            try
            {
                loaded = LoadGUI(false);
            }
            catch (const std::exception& inException)
            {
                NLOG("internal", kLogError, "exception caught when creating view :", inException.what());
                loaded = false;
            }
        }
        // Tests what exists rather than the load's result. A build that failed but left a
        // component and a builder still gets a view; a null return is for the case where one of
        // them is absent.
        if (!mViewComp || !FindUIBuilder(0))
        {
            NLOG("gui", kLogError, "gui not loaded");
            return nullptr;
        }
        try
        {
            JucedViewComp* viewComp = GetViewComp();
            Steinberg::ViewRect rect(0, 0, viewComp->getWidth(), viewComp->getHeight());
            auto* view = new JucedBaseView(this, &rect, &GetUIBuilder(0), viewComp, loaded);
            // Stored before the remaining steps. If one of those throws, the exception is logged
            // and the view made so far is still returned to the host.
            mPlugView = view;
            viewComp->SetBaseView(view);
            // An editor opened again at the resolution it was closed at keeps the size it had (the
            // resolution laid out again would lose a size the user dragged with the corner).
            JucedUIBuilder* builder = FindUIBuilder(0);
            // All conditions must hold: a remembered resolution, a positive width and height, and
            // the builder still at that resolution. An editor closed at 900 by 600 reopens at 900
            // by 600, unless the resolution changed in between, in which case ApplyEditorSize
            // decides.
            const bool keepSize = builder && !mClosedEditorResolution.empty() && mClosedEditorWidth > 0 &&
                                  mClosedEditorHeight > 0 &&
                                  builder->GetContext().mCurrentResolution == mClosedEditorResolution;
            if (!keepSize)
                ApplyEditorSize();
            RefreshSlotParams(0);
            // Set after the parameter refresh, so the remembered size is the last one applied
            // before ResizeBaseView passes the size on.
            if (keepSize)
                viewComp->SetSize(mClosedEditorWidth, mClosedEditorHeight);
            viewComp->ResizeBaseView();
            StartNKSColorUpdater();
        }
        catch (const std::exception& inException)
        {
            NLOG("internal", kLogError, "exception caught when creating view :", inException.what());
        }
        catch (...)
        {
            NLOG("internal", kLogError, "non std exception caught when creating view");
        }
        if (!mPlugView)
        {
            NLOG("gui", kLogError, "gui not loaded");
            return nullptr;
        }
        NLOG_TRACE_OUT("init");
        if (ParamInterface* rates = GetReservedStateParam(ReservedStateParamIndex("Supports Samplerate"), 0))
        {
            const void* data = nullptr;
            uint32_t size = 0;
            rates->GetValue()->GetData(data, size);
            // The value may be stored as a float or as a block of exactly four bytes, and both are
            // read. The start value of 1 means that data of another size raises no warning; a
            // stored 0 does.
            float supported = 1.0f;
            if (rates->GetValue()->IsFloat())
                supported = rates->GetValue()->GetFloat();
            else if (data && size == sizeof supported)
                std::memcpy(&supported, data, sizeof supported);
            if (supported == 0.0f)
                ShowSampleRateWarning();
        }
        return mPlugView;
    }
    catch (const std::exception& inException)
    {
        NLOG("internal", kLogError, "exception caught when creating view :", inException.what());
    }
    catch (...)
    {
        NLOG("internal", kLogError, "non std exception caught when creating view");
    }
    return nullptr;
}

void BaseController::ApplyEditorSize()
{
    const auto& stored = mSlots[0].mPreferences.mParamValues;
    for (const auto& entry : stored)
    {
        if (entry.first != "GUI Size")
            continue;
        // A copy: setting the size may save the preferences, which may change their list.
        const float value = entry.second;
        uint32_t id = 0;
        // Without a reserved parameter for the size, the stored preference cannot be applied. The
        // function then ends without falling back to the display's best fit.
        if (!GetReservedParamId(ReservedParamIndex("GUI Size"), id, 0))
            return;
        // Internal parameters take raw bytes with their size, while the others take the float
        // itself, so the id decides which setter is used.
        if (InternalParamIds::IsInternalParam(id))
            SetInternalValue(id, sizeof value, &value, ParamChangeOrigin::kProgram);
        else
            SetVstValue(id, value, ParamChangeOrigin::kProgram);
        // Leaving at once is required: setting the size may have changed the list this loop walks,
        // and going on could use an invalid iterator.
        return;
    }
    // No size chosen yet: the largest that fits the display the editor is on.
    JucedUIBuilder& builder = GetUIBuilder(0);
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    // The display under the root component is tried first, then the primary one. With neither, the
    // size stays as it was built.
    if (SmartComponent* root = builder.GetRootComponent())
        display = displays.getDisplayForRect(root->getScreenBounds());
    if (!display)
        display = displays.getPrimaryDisplay();
    if (!display)
        return;
    // The height loses twice the border and the caption, 2 * 92 + 31 = 215: a usable height of
    // 1040 leaves 825 for the editor. The width is passed unreduced.
    builder.SetBestResolution(display->userArea.getWidth(),
                              display->userArea.getHeight() - 2 * kPaddedBorder - kCaptionHeight,
                              static_cast<float>(display->scale));
}

void BaseController::SetEditorOpen(bool inOpen)
{
    // The open state is a parameter like others, so nothing is posted before the controller is
    // initialised.
    if (!mIsInitialized.load())
        return;
    const uint32_t visibleIndex = ReservedStateParamIndex("GUI Visible");
    uint32_t id = 0;
    if (!GetReservedStateParamId(visibleIndex, id, 0))
        return;
    const ParamValue value(inOpen ? 1.0f : 0.0f);
    // The value goes through the mailbox: applied in place when this is the message thread,
    // otherwise queued for it.
    PostParamToMessageThread(1, ParamChangeOrigin::kProgram, id, value);
    if (!mPresetManager)
        return;
    // The slot being edited gets the same value as slot 0, provided it is slot 1 or 2 and its GUI
    // has a builder. A slot without one keeps its own visible state.
    const int32_t slot = mPresetManager->GetEditedSlot();
    uint32_t slotId = 0;
    if ((slot == 1 || slot == 2) && FindUIBuilder(static_cast<uint32_t>(slot)) &&
        GetReservedStateParamId(visibleIndex, slotId, static_cast<uint32_t>(slot)))
        PostParamToMessageThread(1, ParamChangeOrigin::kProgram, slotId, value);
}

void BaseController::editorAttached(Steinberg::Vst::EditorView* /*inView*/)
{
    NLOG_TRACE_IN("init");
    SetEditorOpen(true);
    // The preset database is polled only while an editor shows the browser.
    if (mPresetManager && mPresetManager->HasPresetBrowserController())
        mPresetManager->GetPresetBrowserController().SetShown(true);
}

void BaseController::editorRemoved(Steinberg::Vst::EditorView* /*inView*/)
{
    NLOG_TRACE_IN("exit");
    // Once the component is disconnected the closing is not recorded, so an editor removed after
    // the disconnect leaves the visible parameters as they were.
    if (GetPeer())
        SetEditorOpen(false);
    if (mPresetManager && mPresetManager->HasPresetBrowserController())
        mPresetManager->GetPresetBrowserController().SetShown(false);
}

void BaseController::editorDestroyed(Steinberg::Vst::EditorView* inView)
{
    NLOG_TRACE_IN("exit");
    if (!inView)
        NLOG("gui", kLogError, "inView is null");
    // A second call for a view already forgotten ends here, so the remembered size is not
    // overwritten.
    if (!mPlugView)
    {
        NLOG("gui", kLogError, "mPlugView already destroyed and null");
        return;
    }
    if (!inView)
        NLOG("gui", kLogWarning, "mPlugView != null but inView == null -> we delete mPlugView anyway");
    // Forgets the pointer without deleting the view. LoadGUI and the MIDI dialog calls then see
    // that no editor is open.
    mPlugView = nullptr;
    if (JucedViewComp* viewComp = GetViewComp())
    {
        if (JucedUIBuilder* builder = FindUIBuilder(0))
        {
            // Read before the view is detached. CreateViewOnMessageThread compares these values at
            // the next opening to decide whether the size is kept.
            mClosedEditorWidth = viewComp->getWidth();
            mClosedEditorHeight = viewComp->getHeight();
            mClosedEditorResolution = builder->GetContext().mCurrentResolution;
        }
        viewComp->SetBaseView(nullptr);
    }
    NLOG_TRACE_OUT("exit");
}

// ---- Slots of the multi-instrument layout inside the editor ----

void BaseController::ShowSlotEditor(uint32_t inSlotId)
{
    if (!mPresetManager)
        return;
    const Norvane::JuceNorvaneLib::PresetData& preset = mPresetManager->GetCurrentPreset();
    // Slots count from 1 and the preset's children from 0: slot 2 needs at least two children and
    // reads mChildIds[1]. Slot 0 is the main GUI and has no child.
    if (inSlotId == 0 || preset.mChildIds.size() < inSlotId)
        return;
    JucedViewComp* viewComp = GetViewComp();
    if (!viewComp)
        return;
    EmitSignal(*viewComp, "CurrentSlotEdited", static_cast<int>(inSlotId));
    EmitSignal(*viewComp, "CurrentGuiVariation", GuiVariationOfSlot(preset, inSlotId));
    // The GUI is built once the editor has shown the change: a timer continues, JUCE's loop is
    // never run from here. A later request replaces one still waiting.
    const uint32_t instrument = preset.mChildIds[inSlotId - 1].mInstrumentIndex;
    // The slot and the instrument are captured by value, so a preset change during the 100 ms does
    // not alter what this request builds. The captured this stays usable because the controller
    // owns the timer.
    mSlotEditorTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this, inSlotId, instrument] {
        // Stopping first makes the timer fire once. It also means that IsSlotEditorPending already
        // answers false while the GUI is being built.
        mSlotEditorTimer->Stop();
        try
        {
            ContinueShowSlotEditor(inSlotId, instrument);
        }
        catch (const std::exception& inException)
        {
            NLOG("gui", kLogError, "Showing the editor of slot ", inSlotId, " failed: ", inException.what());
        }
    });
    mSlotEditorTimer->Start(kSlotEditorDelayMs);
}

// Covers the delay before the build, not the build itself or its success.
bool BaseController::IsSlotEditorPending() const
{
    return mSlotEditorTimer && mSlotEditorTimer->IsRunning();
}

void BaseController::ContinueShowSlotEditor(uint32_t inSlotId, uint32_t inInstrumentIndex)
{
    JucedViewComp* viewComp = GetViewComp();
    if (!viewComp || inSlotId >= kNbSlots)
        return;
    const std::string name = InstrumentIds::GetInstrumentName(inInstrumentIndex);
    // The slot already shows this instrument's GUI, so it is kept. Two presets that use the same
    // instrument in a slot share the built GUI.
    if (name == mSlots[inSlotId].mGuiInstrumentName)
        return;
    // Unloading also clears the recorded name, so a build that throws leaves the slot without one
    // and the next request tries again.
    UnloadSlotGUI(inSlotId);
    if (LoadSlotGUI(inSlotId, name, false))
    {
        mSlots[inSlotId].mGuiInstrumentName = name;
        return;
    }
    NLOG("gui", kLogError, "Building gui failed for ", name);
    // LoadSlotGUI attaches its component even when the build fails, so the partial GUI has to be
    // taken out before the failure is signalled.
    UnloadSlotGUI(inSlotId);
    EmitSignal(*viewComp, "CurrentGuiBuildInvalid");
}

bool BaseController::LoadSlotGUI(uint32_t inSlotId, const std::string& inInstrumentName, bool inStrict)
{
    JucedViewComp* viewComp = GetViewComp();
    JucedUIBuilder* mainBuilder = FindUIBuilder(0);
    if (inSlotId == 0 || inSlotId >= kNbSlots || !viewComp || !mainBuilder)
        return false;
    std::string folder;
    if (!Norvane::Resources::GetInstance()->FindFile(inInstrumentName + "_gui.xml", folder, false))
        return false;
    const std::string path = folder + inInstrumentName + "_gui.xml";
    const std::string viewName = "Slot " + std::to_string(inSlotId) + " View";
    // The place for the slot comes from the main GUI, under a name such as "Slot 1 View". A main
    // GUI without it cannot host the slot.
    SmartComponent* slotView = mainBuilder->FindComponent(viewName);
    if (!slotView)
    {
        NLOG("gui", kLogError, "The GUI file does not contain any instrument View");
        return false;
    }
    DeleteRegisteredChildren(*slotView);
    // The slot's view lives inside a view that renders with OpenGL: the adapter shares the main
    // view's render state and gives the slot's components their context-created step on its first
    // render, since the context exists before they do.
    auto component =
        std::make_unique<Norvane::JuceNorvaneLib::BaseViewOpenGLAdapter>("Slot " + std::to_string(inSlotId) + " View Comp");
    component->SetRenderState(viewComp->GetRenderState());
    // Kept as a plain pointer because ownership moves to the slot's view further down, while the
    // component is still used.
    SmartComponent* slotRoot = component.get();
    // The slot's GUI is built with its own builder, so the main GUI's resolution is carried over
    // by hand and set once the build has succeeded.
    const std::string resolution = mainBuilder->GetContext().mCurrentResolution;
    CreateUIBuilder(inSlotId, slotRoot);
    JucedUIBuilder& builder = GetUIBuilder(inSlotId);
    builder.GetContext().mComponents["View Component"] = viewComp;
    builder.GetContext().mHosted = true;
    builder.GetContext().mStandalone = IsStandaloneHost(hostContext);
    // Resources are looked up beside the instrument's own GUI file, not beside the main one.
    builder.GetContext().mResourcesFolder = GetDirectoryOfPath(path);
    builder.GetContext().mSamplesManager = mSlots[inSlotId].mSamplesManager.get();
    builder.SetBuildFlags(Norvane::JuceNorvaneLib::DeclarativeUI::UIBuilder::kFlagStrict);
    NorvaneImageManager::GetInstance()->SetCheckPathCase(inStrict);
    bool result = false;
    // A standard exception becomes a false result, so the path check is still turned off and the
    // component is still handed to its owner below.
    try
    {
        result = builder.BuildUI(path, inInstrumentName, true);
    }
    catch (const std::exception& inException)
    {
        NLOG("gui", kLogError, "Building the GUI of slot ", inSlotId, " failed: ", inException.what());
    }
    NorvaneImageManager::GetInstance()->SetCheckPathCase(false);
    if (result)
    {
        builder.SetResolution(resolution);
        // The slot's view takes the size of the built GUI, and the root then fills it from its
        // origin. After a failed build both sizes are left alone.
        slotView->setSize(slotRoot->getWidth(), slotRoot->getHeight());
        slotRoot->setBounds(0, 0, slotView->getWidth(), slotView->getHeight());
    }
    slotRoot->setVisible(true);
    slotView->addAndMakeVisible(slotRoot);
    // From here the slot's view owns the component, and DeleteRegisteredChildren is what deletes
    // it. Releasing it without registering it would leak it.
    slotView->RegisterChild(component.release());
    RefreshSlotParams(inSlotId);
    uint32_t visibleId = 0;
    if (GetReservedStateParamId(ReservedStateParamIndex("GUI Visible"), visibleId, inSlotId))
        PostParamToMessageThread(1, ParamChangeOrigin::kProgram, visibleId, ParamValue(1.0f));
    return result;
}

void BaseController::UnloadSlotGUI(uint32_t inSlotId)
{
    if (inSlotId >= kNbSlots)
        return;
    // Cleared before the early return, so the name is dropped even when there is no GUI left to
    // unload. A stale name would make ContinueShowSlotEditor skip the next build.
    mSlots[inSlotId].mGuiInstrumentName.clear();
    JucedViewComp* viewComp = GetViewComp();
    JucedUIBuilder* mainBuilder = FindUIBuilder(0);
    if (inSlotId == 0 || !viewComp || !mainBuilder)
        return;
    if (SmartComponent* slotView = mainBuilder->FindComponent("Slot " + std::to_string(inSlotId) + " View"))
    {
        // The builder goes before the components it was built on, in the same order as in
        // ReleaseEditorOnMessageThread.
        mUIBuilders[inSlotId].reset();
        DeleteRegisteredChildren(*slotView);
    }
    // The image manager lets go of its images first, so that the decoded data can then be released
    // where nothing else uses it.
    NorvaneImageManager::GetInstance()->ClearImages();
    Norvane::JuceNorvaneLib::DecodedImageCache::GetInstance().ReleaseUnused();
    uint32_t visibleId = 0;
    // While the controller is terminating, the visible parameter is left alone and nothing more is
    // posted to the mailbox.
    if (!mIsTerminating && GetReservedStateParamId(ReservedStateParamIndex("GUI Visible"), visibleId, inSlotId))
        PostParamToMessageThread(1, ParamChangeOrigin::kProgram, visibleId, ParamValue(0.0f));
}

int32_t BaseController::GuiVariationOfSlot(const Norvane::JuceNorvaneLib::PresetData& inPreset, uint32_t inSlotId)
{
    // Without a browser there is no list of instruments to count over, so the variation is 0. The
    // size test keeps the index inSlotId - 1 within the children.
    if (!mPresetManager || !mPresetManager->HasPresetBrowserController() || inSlotId == 0 ||
        inPreset.mChildIds.size() < inSlotId)
        return 0;
    // The browser lists instruments by name; the variations are counted over their indices.
    std::vector<std::string> indices;
    // The order of the browser's names is kept, because the start of a variation depends on the
    // list that is passed in.
    for (const std::string& name : mPresetManager->GetPresetBrowserController().GetInstrumentNames())
        indices.push_back(std::to_string(InstrumentIds::GetInstrumentIndexFromName(name)));
    return InstrumentIds::GetInstrumentVariationStart(
               indices, static_cast<int32_t>(inPreset.mChildIds[inSlotId - 1].mInstrumentIndex))
        .first;
}

// With no editor open the pointer is null, the cast gives null and the call does nothing. The two
// methods below work the same way, so callers need not check for an editor.
void BaseController::ShowMidiAssignDialog(uint32_t inParamId, juce::Component* inComponent)
{
    if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
        view->ShowMidiAssignDialog(inParamId, inComponent);
}

void BaseController::HideMidiAssignDialog()
{
    if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
        view->HideMidiAssignDialog();
}

void BaseController::RefreshMidiAssignDialog(uint32_t inParamId)
{
    if (auto* view = dynamic_cast<JucedBaseView*>(mPlugView))
        view->RefreshMidiAssignDialog(inParamId);
}

} // namespace Norvane::WrapperLib
