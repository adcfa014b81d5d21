#include "VST3/BaseController.h"

#include "CLog.h"
#include "FileTools.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/InProcessHandles.h"
#include "Params/InstrumentIds.h"
#include "Params/ParamChangeOrigin.h"
#include "Params/ReservedParamNames.h"
#include "Preset/PresetFile.h"
#include "VST3/PluginPresetManager/PresetManager.h"
#include "PresetBrowser/PlaylistController.h"
#include "PresetBrowser/PresetBrowserController.h"
#include "Resources.h"
#include "VST3/BaseControllerMessageListener.h"
#include "VST3/JuceGuiInit.h"
#include "VST3/PeerConnection.h"
#include "juce/MessageThreadCall.h"
#include "juce/MessageThreadTimer.h"

#include "pluginterfaces/base/ustring.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <utility>

namespace Norvane::WrapperLib {

namespace {

using namespace Steinberg;
using Norvane::JuceNorvaneLib::PresetData;

constexpr Vst::UnitID kRootUnitId = Vst::kRootUnitId;
constexpr Vst::ProgramListID kProgramListId = 0;
constexpr int32 kNbPrograms = 128;

// The first four names of the first reserved table stand for families of consecutive parameters.
constexpr uint32_t kReservedFamilySizes[] = {128, 128, 2, 3};

// An 8-bit text widened character by character (at most 127 characters and the terminator).
void Widen(const std::string& inText, Vst::String128 outText)
{
    const size_t length = std::min<size_t>(inText.size(), 127);
    for (size_t i = 0; i < length; ++i)
        outText[i] = static_cast<Vst::TChar>(static_cast<unsigned char>(inText[i]));
    outText[length] = 0;
}

// A program list that takes the room for its programs at once instead of growing with each.
class SizedProgramList final : public Vst::ProgramList
{
public:
    SizedProgramList(const Vst::String128 inName, Vst::ProgramListID inId, Vst::UnitID inUnitId, int32 inCount)
        : ProgramList(inName, inId, inUnitId)
    {
        programNames.reserve(static_cast<size_t>(inCount));
        programInfos.reserve(static_cast<size_t>(inCount));
    }
};

bool CanOpenForReading(const std::string& inPath)
{
    std::ifstream file(inPath);
    return file.is_open();
}

// One initialize step, for the "init" log.
void LogInitStep(int inStep, const char* inWhat)
{
    NLOG("init", kLogDebug, "[Controller] initialize step ", inStep, ": ", inWhat);
}

// A failed assertion whose own report may throw (level "except"): nothing leaves a host call.
void ReportAssertFailed(const char* inText, int inLine, const char* inFile)
{
    try
    {
        CLog::GetInstance()->AssertFailed(inText, inLine, inFile, "internal");
    }
    catch (...)
    {
    }
}

} // namespace

// ---- Creation and destruction ----

FUnknown* BaseController::createInstance(void* /*inContext*/)
{
    try
    {
        return static_cast<Vst::IEditController*>(new BaseController);
    }
    catch (...)
    {
        try
        {
            NLOG("internal", kLogError, "could not create instance of controller\n");
        }
        catch (...)
        {
        }
        return nullptr;
    }
}

BaseController::BaseController()
    : mParamMappingMgr(this, this, &mDescProxy, &mOutputMidiManager),
      mHardwareDisplay(this),
      mUndoSystem(std::make_unique<Norvane::JuceNorvaneLib::UndoSystem>())
{
    // JUCE's GUI support lives while a controller exists.
    mMessageThread.Attach(nullptr);
    mOutputMidiManager.SetParamManager(this);
    // The mapping pages' texts for the hardware (a slot chosen from the hardware) go to its display.
    mParamMappingMgr.SetHardwareTextSink([this](const std::string& inText) { mHardwareDisplay.SendDisplayText(inText); });
    // A released slot-select button of the hardware asks the preset browser to change the slot.
    mParamMappingMgr.SetHardwareSlotSelectHandler([this](int32_t inSelectedSlot, int32_t inButton, std::string& outText) {
        return mPresetManager && mPresetManager->HasPresetBrowserController() &&
               mPresetManager->GetPresetBrowserController().HandleHardwareSlotSelect(inSelectedSlot, inButton, outText);
    });
    NLOG_TRACE_IN("init", static_cast<const void*>(this));
    LoadLogConfiguration();
    SetDescriptionFileNames(RemoveLibPrefix(GetFileNameOfPath(GetDyLibFullPath())));
}

BaseController::~BaseController()
{
    try
    {
        NLOG_TRACE_IN("exit", static_cast<const void*>(this), " FirstCtorLastDtor::Id ",
                      CLog::ConfigurationUserCount());
        if (mPlugView)
            CLog::GetInstance()->LogAssert("internal", "mPlugView == 0", NLOG_FILE, __LINE__,
                                           "PlugView should have been reset in terminate");
        if (mParamMappingMgrHandle)
            InProcessHandles::Unregister(mParamMappingMgrHandle);
        // Nothing that arrives on another thread reaches the controller from now on; a call under
        // way ends first.
        mCallGate->Close();
        Norvane::Platform::StopAndReset(mPresetBrowserTimer);
        mHardwareDisplay.Stop();
        if (const auto mailbox = std::atomic_exchange(&mMailbox, std::shared_ptr<BaseControllerMessageListener>()))
            mailbox->Detach();
        // Still listed when terminate did not run: JUCE's GUI users must not keep this controller.
        if (IsJuceGuiUser(this))
            JuceGuiShutdown(this);
        mPresetManager.reset();
        for (SlotRecord& slot : mSlots)
        {
            slot.mParamActions.clear();
            slot.mSamplesManager.reset();
        }
        ReleaseLogConfiguration();
    }
    catch (...)
    {
    }
}

// ---- Description files, units and program list ----

void BaseController::SetDescriptionFileNames(const std::string& inModuleName)
{
    std::string name = RemoveFileExtension(inModuleName);
    if (name == "Tonebay 3")
        name = "Tonebay 4";
    Norvane::Resources* resources = Norvane::Resources::GetInstance();

    std::string folder;
    const std::string paramFile = name + ".xml";
    if (resources->FindFile(paramFile, folder, true))
        mParamXML = folder + paramFile;
    else
        CLog::GetInstance()->LogAssert("description", "fileStatus", NLOG_FILE, __LINE__,
                                       "[XML] File not found, unlock and exit.",
                                       CLogWatchItem<std::string>{"filename", paramFile},
                                       CLogWatchItem<std::string>{"mParamXML", mParamXML});

    const std::string actionsFile = name + "_actions.xml";
    if (resources->FindFile(actionsFile, folder, false))
        mActionsXML = folder + actionsFile;
    else
        NLOG("description", kLogNotice, "There's no parameter actions XML.");

    const std::string descriptionFolder = GetDirectoryOfPath(mParamXML);
    const std::string controllers = descriptionFolder + "/controllers/controllers.prefmidi.xml";
    const std::string commonControllers = descriptionFolder + "/controllers/controllers-common.prefmidi.xml";
    if (CanOpenForReading(controllers))
        mControllersXML = controllers;
    else if (CanOpenForReading(commonControllers))
        mControllersXML = commonControllers;
    else
        mControllersXML.clear();

    const std::string guiFile = name + "_gui.xml";
    if (resources->FindFile(guiFile, folder, true))
        mGUIXML = folder + guiFile;
    else
        CLog::GetInstance()->LogAssert("description", "fileStatus", NLOG_FILE, __LINE__,
                                       "[XML] File not found, unlock and exit.",
                                       CLogWatchItem<std::string>{"filename_gui", guiFile},
                                       CLogWatchItem<std::string>{"mGUIXML", mGUIXML});
}

void BaseController::CreateUnitsAndProgramList()
{
    Vst::String128 name;
    Widen("Root", name);
    addUnit(new Vst::Unit(name, kRootUnitId, Vst::kNoParentUnitId, kProgramListId));

    Widen("ProgramList", name);
    auto* programList = new SizedProgramList(name, kProgramListId, kRootUnitId, kNbPrograms);
    addProgramList(programList);
    // "ProgramChange1" to "ProgramChange128": the prefix is written once, then each number after it.
    constexpr char kProgramPrefix[] = "ProgramChange";
    constexpr size_t kProgramPrefixLength = sizeof(kProgramPrefix) - 1;
    Widen(kProgramPrefix, name);
    for (int32 program = 0; program < kNbPrograms; ++program)
    {
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof(digits), program + 1).ptr;
        Vst::TChar* out = name + kProgramPrefixLength;
        for (const char* digit = digits; digit != end; ++digit)
            *out++ = static_cast<Vst::TChar>(*digit);
        *out = 0;
        programList->addProgram(name);
    }
}

void BaseController::ClearUnitsAndProgramLists()
{
    units.clear();
    for (const auto& programList : programLists)
        if (programList)
            programList->removeDependent(this);
    programLists.clear();
    // The positions recorded for the lists point into the emptied list: they go with it, so a
    // host asking for a program afterwards is answered kResultFalse instead of reading past it.
    programIndexMap.clear();
}

tresult PLUGIN_API BaseController::getUnitByBus(Vst::MediaType /*inType*/, Vst::BusDirection /*inDir*/,
                                                int32 /*inBusIndex*/, int32 /*inChannel*/, Vst::UnitID& outUnitId)
{
    outUnitId = kRootUnitId;
    return kResultOk;
}

tresult PLUGIN_API BaseController::getUnitInfo(int32 inUnitIndex, Vst::UnitInfo& outInfo)
{
    if (inUnitIndex < 0 || inUnitIndex >= static_cast<int32>(units.size()) || !units[static_cast<size_t>(inUnitIndex)])
        return kResultFalse;
    outInfo = units[static_cast<size_t>(inUnitIndex)]->getInfo();
    return kResultOk;
}

// ---- initialize ----

tresult PLUGIN_API BaseController::initialize(FUnknown* inContext)
{
    try
    {
        NLOG_TRACE_IN("init");
        NLOG("description", kLogNotice, "VST3 64 bits");
        LogInitStep(1, "trace");

        LogInitStep(2, "join JUCE's GUI users");
        // JUCE's queue runs on the host's run loop when the host offers one.
        mMessageThread.Attach(inContext);
        JuceGuiInit(this);

        LogInitStep(3, "new message-thread mailbox");
        mCallGate->Open();
        if (const auto previous =
                std::atomic_exchange(&mMailbox, std::make_shared<BaseControllerMessageListener>(this, mCallGate)))
            previous->Detach();

        LogInitStep(4, "store the host context");
        if (hostContext || mIsInitialized.load())
            return kResultFalse;
        if (EditControllerEx1::initialize(inContext) != kResultOk)
            return kResultFalse;

        const tresult result = RunInitializeSteps();
        if (result == kResultOk)
            NLOG_TRACE_OUT("init");
        return result;
    }
    catch (const std::exception& error)
    {
        ReportAssertFailed(error.what(), __LINE__, NLOG_FILE);
    }
    catch (...)
    {
        ReportAssertFailed("false", __LINE__, NLOG_FILE);
    }
    return kResultFalse;
}

// The steps create and change parameter objects, their listeners and the mapping pages, while the
// message thread delivers what they post and tells those listeners: they run on the message thread,
// the caller waiting, as a state does. When the message thread stays busy for the apply time-out (a
// host holding it while it initialises the controller from another thread), the caller runs them.
// Run in place on the message thread, they hold its turn: a host's loop pumped on a thread of its
// own takes JUCE over only after them, never while they build what its messages change.
tresult BaseController::RunInitializeSteps()
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return InitializeSteps();
    if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
        return InitializeSteps();

    struct Run
    {
        std::mutex mMutex;
        std::condition_variable mCondition;
        bool mDone = false;
        // 0 unclaimed, 1 the message thread runs the steps, 2 the caller does.
        std::atomic<int> mClaim{0};
        tresult mResult = kResultFalse;
        std::exception_ptr mError;
    };
    const auto run = std::make_shared<Run>();
    RunOnMessageThread([this, run] {
        int unclaimed = 0;
        if (!run->mClaim.compare_exchange_strong(unclaimed, 1))
            return;
        try
        {
            run->mResult = InitializeSteps();
        }
        catch (...)
        {
            run->mError = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(run->mMutex);
        run->mDone = true;
        run->mCondition.notify_all();
    });
    std::unique_lock<std::mutex> lock(run->mMutex);
    if (!run->mCondition.wait_for(lock, mStateApplyTimeout, [&run] { return run->mDone; }))
    {
        int unclaimed = 0;
        if (run->mClaim.compare_exchange_strong(unclaimed, 2))
        {
            lock.unlock();
            NLOG("init", kLogWarning, "the message thread did not run the initialisation within ",
                 mStateApplyTimeout.count(), " ms: it runs on the host's thread");
            return InitializeSteps();
        }
        // The message thread has begun: it ends them.
        run->mCondition.wait(lock, [&run] { return run->mDone; });
    }
    if (run->mError)
        std::rethrow_exception(run->mError);
    return run->mResult;
}

tresult BaseController::InitializeSteps()
{
    std::vector<std::string> controllerNames;
    if (!mControllersXML.empty())
    {
        LogInitStep(5, "read the hardware controller names");
        controllerNames = Norvane::JuceNorvaneLib::OutputMidiManager::ParseControllerNames(mControllersXML);
    }

    LogInitStep(6, "content loader");
    ContentLoader loader(0, controllerNames);

    LogInitStep(7, "host name");
    mHostName = GetHostName(hostContext);

    LogInitStep(8, "load the parameter description");
    if (loader.Load(mParamXML, mHostName) == 3)
        return kResultFalse;

    LogInitStep(9, "slot 0 instrument");
    mSlots[0].mInstrumentIndex = InstrumentIds::GetCurrentInstrumentIndex();

    LogInitStep(10, "featured presets");
    // Without a user folder that can be written, the instance keeps what it writes for the session.
    Norvane::Resources::GetInstance()->EnsureUserFolder();
    LoadFeaturedPresets("");

    LogInitStep(11, "parameters of slot 0");
    CreateAndAddAllParameters(0, 0);

    LogInitStep(12, "units and program list");
    CreateUnitsAndProgramList();

    LogInitStep(13, "instrument list check");
    CheckSlotChoiceInstruments();

    LogInitStep(14, "resources folder");
    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    const std::string resourcesFolder = GetDirectoryOfPath(mParamXML);
    resources->SetResourcesFolder(resourcesFolder);
    NLOG("description", kLogNotice, "Set Resources Folder to : ", resourcesFolder);
    // The resources folder lies in the bundle, which is read-only: what is written goes to the
    // user folder, in the place "tmp" would take beside the resources folder.
    const std::string userFolder = resources->GetUserFolder();

    LogInitStep(15, "preferences folder");
    mSlots[0].mPreferences.SetUserFolder(userFolder);

    LogInitStep(16, "tmp folder");
    resources->MakeUserFolder("tmp");
    resources->RemoveStaleTemporaries();

    LogInitStep(17, "host product folders");
    SetUpHostProductFolders();

    LogInitStep(18, "load the preferences");
    mSlots[0].mPreferences.Load();

    LogInitStep(19, "preset manager");
    if (mPresetManager)
        mPresetManager->RemoveListener(this);
    mPresetManager = std::make_unique<PresetManager>(this, this);
    mPresetManager->AddListener(this);
    mPresetManager->SetPresetsFolder(Norvane::JuceNorvaneLib::GetPresetsFolder());

    LogInitStep(20, "preset database");
    InitPresetDatabase();

    LogInitStep(21, "parameter actions of slot 0");
    CreateAndAddAllParamActions(0, std::string());

    LogInitStep(22, "MIDI preferences");
    // Assignments of parameters this instrument does not have, or that take no controller, are
    // left out of what is read and written.
    SetParamValidator([this](int32_t inParamId) { return IsMidiAssignableParam(inParamId); });
    // The configs shipped with the instrument, then the user's own (saved by terminate).
    for (const std::string& path : {resourcesFolder + "/" + kPreferencesFileName, GetUserPreferencesPath()})
        if (CanOpenForReading(path))
            LoadMIDIConfigs(path);

    LogInitStep(23, "mapping pages");
    mParamMappingMgr.AttachPresetManager(mPresetManager.get());
    // The slot's set-up, the initial preset and the hardware controller's name would each load the
    // pages: they are loaded once, when the steps that ask for it are done.
    // (An early return ends the hold as well.)
    struct DeferredPageLoads
    {
        explicit DeferredPageLoads(ParamMappingMgr& ioPages) : mPages(&ioPages) { mPages->BeginDeferredLoads(); }
        ~DeferredPageLoads() { End(); }
        void End()
        {
            if (mPages)
                std::exchange(mPages, nullptr)->EndDeferredLoads();
        }
        ParamMappingMgr* mPages;
    } deferredPageLoads(mParamMappingMgr);
    mParamMappingMgr.SetCurrentSlot(0, static_cast<uint32_t>(mPresetManager->GetCurrentPreset().mId.mInstrumentIndex));

    LogInitStep(24, "playlist file");
    Norvane::JuceNorvaneLib::PlaylistController::InitPlaylistFilePath();

    if (!mInitialPreset.mId.mName.empty() && !mInitialPreset.mId.mPackName.empty())
    {
        LogInitStep(25, "initial preset");
        NLOG("description", kLogNotice, "[Controller] Preset Initialization");
        setStateFromPresetData(mInitialPreset, true, false);
        mInitialValuesToAnnounce = true;
    }

    LogInitStep(26, "MIDI assignment parameter");
    const uint32_t assignmentChangedId = kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
    if (!GetParameter(assignmentChangedId))
    {
        NLOG("internal", kLogError,
             "The parameter kParamIdMidiAssignmentChanged could not be retrieved. param file = ", mParamXML);
        return kResultFalse;
    }

    LogInitStep(27, "no MIDI assignment");
    {
        uint8_t record[24] = {};
        std::memset(record, 0xFF, 12);
        const float maximum = 1.0f;
        std::memcpy(record + 16, &maximum, sizeof maximum);
        ParamValue value;
        value.SetData(record, sizeof record);
        PostParamToMessageThread(BaseControllerMessageListener::kSetParamFromX, ParamChangeOrigin::kProgram,
                                 assignmentChangedId, value);
    }

    LogInitStep(28, "preference-backed parameters");
    LoadPreferenceParams(0);

    LogInitStep(29, "listen to the reserved parameters");
    ListenToReservedParams(true);
    // The MIDI modes start from their parameters' values, as the component's do.
    for (const char* mode : {"MIDITakeOverMode", "MIDIAccelerationMode"})
    {
        uint32_t id = kNoParamId;
        if (GetReservedParamId(ReservedParamIndex(mode), id, 0))
            if (BaseParameter* parameter = FindParameter(id))
                ParamChangedNotification(id, parameter->GetValue(), ParamChangeOrigin::kProgram);
    }

    if (!mControllersXML.empty())
    {
        LogInitStep(30, "hardware controllers");
        const auto resolver = MakeNameResolver(0);
        try
        {
            LoadControllerMIDIConfig(mControllersXML, resolver);
        }
        catch (const std::exception& exception)
        {
            NLOG("midi", kLogError, NLOG_LOCATION, exception.what());
        }
        mOutputMidiManager.LoadFromFile(mControllersXML, resolver);
        if (mOutputMidiManager.GetParamManager())
        {
            mHardwareParamIds.insert(mOutputMidiManager.GetControllerParamIds().begin(),
                                     mOutputMidiManager.GetControllerParamIds().end());
            for (uint32_t id : mHardwareParamIds)
                if (BaseParameter* parameter = GetParameter(id))
                    parameter->AddListener(&mOutputMidiManager);
        }
        std::string connected = mOutputMidiManager.FindConnectedController();
        uint32_t controllerParamId = 0;
        if (GetReservedStateParamId(ReservedStateParamIndex("MIDI Controller"), controllerParamId, 0))
        {
            if (connected.empty())
                connected = mOutputMidiManager.GetSelectedControllerName();
            float value = 0.0f;
            if (FindItemValue(controllerParamId, connected, value))
            {
                // What is held back is laid out for the controller in use until now.
                mParamMappingMgr.FlushDeferredLoadsForController(connected);
                PostParamToMessageThread(BaseControllerMessageListener::kSetValue, ParamChangeOrigin::kProgram,
                                         controllerParamId, ParamValue(value));
            }
        }
    }

    // Before the controller counts as initialised, as when each step loaded them.
    deferredPageLoads.End();

    LogInitStep(31, "engine loading and hardware filter display");
    mPresetManager->ResetEngineLoading();
    mPresetManager->SetHardwareFilterDisplay(0);

    LogInitStep(32, "initialised");
    mIsInitialized = true;
    mIsTerminating = false;

    LogInitStep(33, "trace");
    AnnounceInitialValues();
    return kResultOk;
}

tresult PLUGIN_API BaseController::setComponentHandler(Vst::IComponentHandler* inHandler)
{
    const tresult result = EditControllerEx1::setComponentHandler(inHandler);
    try
    {
        AnnounceInitialValues();
    }
    catch (...)
    {
        NLOG("internal", kLogError, "the host could not be told of the initial values");
    }
    return result;
}

void BaseController::AnnounceInitialValues()
{
    if (!componentHandler || !mIsInitialized.load() || !mInitialValuesToAnnounce.exchange(false))
        return;
    componentHandler->restartComponent(Vst::kParamValuesChanged);
}

void BaseController::ListenToReservedParams(bool inListen)
{
    auto apply = [this, inListen](uint32_t inParamId) {
        if (inListen)
        {
            GetParamInterface(inParamId)->AddListener(this);
        }
        else if (BaseParameter* parameter = FindParameter(inParamId))
        {
            parameter->RemoveListener(this);
        }
    };
    uint32_t id = 0;
    for (uint32_t index = 0; index < kNbReservedParamNames; ++index)
    {
        if (!GetReservedParamId(index, id, 0))
            continue;
        const uint32_t count = index < std::size(kReservedFamilySizes) ? kReservedFamilySizes[index] : 1;
        for (uint32_t k = 0; k < count; ++k)
            apply(id + k);
    }
    for (uint32_t index = 0; index < kNbReservedControlParamNames; ++index)
        if (GetReservedControlParamId(index, id, 0))
            apply(id);
    for (uint32_t index = 0; index < kNbReservedStateParamNames; ++index)
        if (GetReservedStateParamId(index, id, 0))
            apply(id);
    if (inListen)
        apply(kInternalParamBit | InternalParamIds::kMidiAssign);
}

// ---- terminate ----

tresult PLUGIN_API BaseController::terminate()
{
    try
    {
        NLOG_TRACE_IN("exit");
        mIsTerminating = true;
        // A preset browser being made on the message thread meanwhile leaves out what only an
        // instance that stays needs: the gate and the browser's timer below wait for it.
        if (mPresetManager)
            mPresetManager->MarkClosing();
        // What the message thread delivers from now on, and the audio component's messages, find
        // the gate shut; a delivery under way on another thread ends before anything goes.
        mCallGate->Close();
        // A browser not made by now is not made for this instance (one being made ends first).
        Norvane::Platform::StopAndReset(mPresetBrowserTimer);
        if (mPresetManager)
            mPresetManager->StopNotifications();

        mHardwareDisplay.SendDisplayText(std::string());
        // Its timers read the preset manager and post to the controller: none runs from now on.
        mHardwareDisplay.Stop();
        ListenToReservedParams(false);

        for (uint32_t id : mHardwareParamIds)
            if (BaseParameter* parameter = FindParameter(id))
                parameter->RemoveListener(&mOutputMidiManager);
        mHardwareParamIds.clear();
        mGestureDestinations.clear();

        for (uint32_t slot = 0; slot < kNbSlots; ++slot)
            mParamMappingMgr.ResetSlot(slot);
        mParamMappingMgr.AttachPresetManager(nullptr);

        for (SlotRecord& slot : mSlots)
            slot.mParamActions.clear();

        ReleaseEditor();
        mNKSColorUpdaterTimer.reset();

        // Where initialize reads the user's configs from; nowhere while there is no user folder.
        if (!Norvane::Resources::GetInstance()->MakeUserFolder("tmp").empty())
            SaveMIDIConfigs(GetUserPreferencesPath());

        for (uint32_t slot = 0; slot < kNbSlots; ++slot)
            SavePreferenceParams(slot, -1);

        for (SlotRecord& slot : mSlots)
            slot.mSamplesManager.reset();

        if (mPresetManager)
            mPresetManager->RemoveListener(this);
        mPresetManager.reset();

        for (SlotRecord& slot : mSlots)
        {
            slot.mParamActions.clear();
            slot.mVstParameters.clear();
            slot.mInternalParameters.clear();
        }

        NLOG_TRACE_OUT("exit");
        // The peer is let go here rather than by the SDK base, under the peer's lock.
        if (const auto peer = TakePeer(mPeerMutex, peerConnection))
            peer->disconnect(this);
        const tresult result = EditControllerEx1::terminate();
        mIsInitialized = false;
        JuceGuiShutdown(this);
        return result;
    }
    catch (const std::exception& error)
    {
        try
        {
            NLOG("internal", kLogError, "could not terminate with exception : ", error.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            NLOG("internal", kLogError, "could not terminate");
        }
        catch (...)
        {
        }
    }
    return kResultFalse;
}

bool BaseController::FindItemValue(uint32_t inParamId, const std::string& inText, float& outValue)
{
    BaseParameter* parameter = GetParameter(inParamId);
    if (!parameter)
        return false;
    const std::vector<std::string>& items = parameter->GetItemTexts();
    for (size_t i = 0; i < items.size(); ++i)
    {
        if (items[i] != inText)
            continue;
        outValue = items.size() > 1 ? static_cast<float>(i) / static_cast<float>(items.size() - 1) : 0.0f;
        return true;
    }
    return false;
}

bool BaseController::IsProductTonebay() const
{
    return InstrumentIds::GetInstrumentName(InstrumentIds::kTonebayIndex) == InstrumentIds::kProductFullName;
}

} // namespace Norvane::WrapperLib
