/*
 * Takes the audio component through its life as a VST3 host drives it. The constructor finds the
 * description XML and the controllers file, initialize turns them into buses, parameters and
 * engines, and terminate takes these down again, after which initialize may run once more.
 * Engines, mixer and component hold plain pointers to one another, so the order in which they are
 * created, connected and reset matters. Calls from other threads pass a gate that initialize opens
 * and terminate or the destructor shuts, while the peer connection and the MIDI configs have a
 * mutex each.
 */
#include "VST3/BaseProcessor.h"

#include "CLog.h"
#include "FileTools.h"
#include "MidiConfig/OutputMidiManager.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/PlugInsManager.h"
#include "NorvaneProcessor/PlugInsMixer.h"
#include "NorvaneProcessor/ProcessDataManager.h"
#include "Params/InstrumentIds.h"
#include "PresetBrowser/PlaylistController.h"
#include "Resources.h"
#include "VST3/PeerConnection.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include <unistd.h>

namespace Norvane::WrapperLib {

using namespace Steinberg;

namespace {

// The location prefix of the component's error lines, with the host operation's own name.
#define BP_LOCATION(function) NLOG_FILE, ":", __LINE__, " [ ", (function), " ] "

// Full method names for the log. They are plain strings passed to BP_LOCATION, so renaming a
// method means changing its constant by hand.
constexpr const char* kConstructorName = "Norvane::WrapperLib::BaseProcessor::BaseProcessor";
constexpr const char* kDestructorName = "Norvane::WrapperLib::BaseProcessor::~BaseProcessor";
constexpr const char* kInitializeName = "Norvane::WrapperLib::BaseProcessor::initialize";
constexpr const char* kTerminateName = "Norvane::WrapperLib::BaseProcessor::terminate";
constexpr const char* kSetupProcessingName = "Norvane::WrapperLib::BaseProcessor::setupProcessing";

// Compared with the host's reported name for exact equality when initialize picks the layout and
// type of the sidechain bus.
constexpr const char* kHostNameAax = "Norvane AAX Wrapper";
constexpr const char* kHostNameVst2 = "VST2 Wrapper";

// Whether the file may be opened for reading, asked of the system without opening it.
bool CanOpenForReading(const std::string& inPath)
{
    // The answer holds for the moment of the call, so whoever opens the file afterwards must still
    // cope with a failure.
    return !inPath.empty() && ::access(inPath.c_str(), R_OK) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and destruction

BaseProcessor::BaseProcessor()
{
    NLOG_TRACE_IN("init", static_cast<const void*>(this));
    // Paired with ReleaseLogConfiguration, the last step of the destructor.
    LoadLogConfiguration();
    // The host reads this id from the component to learn which edit controller to create for it.
    setControllerClass(FUID::fromTUID(reinterpret_cast<const char*>(kControllerClassId)));

    const std::string fileName = GetParamFileNameOfModule(GetDyLibFullPath());
    std::string folder;
    // The folder is joined to the name without a separator, so it must end in one. When nothing is
    // found mParamXML stays empty, construction goes on and the controllers lookup below is
    // skipped.
    if (Norvane::Resources::GetInstance()->FindFile(fileName, folder, true))
    {
        mParamXML = folder + fileName;
    }
    else
    {
        CLog::GetInstance()->LogAssert("description", "fileStatus", NLOG_FILE, __LINE__,
                                       "[XML] File not found, unlock and exit.",
                                       CLogWatchItem<std::string>{"filename", fileName},
                                       CLogWatchItem<std::string>{"mParamXML", mParamXML});
    }

    if (!mParamXML.empty())
    {
        // Of the two candidates the first readable one wins. With neither readable the path is
        // left empty, which initialize takes to mean that there are no controllers to load.
        const std::string descriptionFolder = Norvane::GetDirectoryOfPath(mParamXML);
        mControllersPath = descriptionFolder + "/controllers/controllers.prefmidi.xml";
        if (!CanOpenForReading(mControllersPath))
        {
            mControllersPath = descriptionFolder + "/controllers/controllers-common.prefmidi.xml";
            if (!CanOpenForReading(mControllersPath))
                mControllersPath.clear();
        }
    }
    // One slot at least, so that entry 0 exists even before initialize has run.
    ResizeValueLists(1);
}

BaseProcessor::~BaseProcessor()
{
    {
        // The user count is read under the mutex. The inner scope frees the lock before the
        // teardown below, so it is not held while engines are destroyed.
        std::lock_guard<std::mutex> lock(CLog::ConfigurationMutex());
        NLOG("exit", kLogDebug, "In : ", NLOG_FILE, ":", __LINE__, " [ ", kDestructorName, " ] ",
             static_cast<const void*>(this), " FirstCtorLastDtor::Id ", CLog::ConfigurationUserCount());
    }
    // Nothing that arrives on another thread reaches the component from now on.
    mCallGate.Close();
    StopStaleTemporariesSweep();
    // The queue manager's timer stops before the engines go, the engines before the logger.
    mMessageThread.Detach();
    // After a terminate these pointers are already null and the resets do nothing; they matter for
    // an instance destroyed without one.
    mProcessDataManager.reset();
    mPlugInsManager.reset();
    mPlugInsMixer.reset();
    ReleaseLogConfiguration();
}

// Factory entry point for the host. Exceptions must not cross into it, so a failed construction is
// logged and reported as null.
FUnknown* BaseProcessor::createInstance(void* /*inContext*/)
{
    try
    {
        // The cast picks one path to FUnknown, which the class inherits through several
        // interfaces. The new object starts with one reference, which passes to the caller.
        return static_cast<Vst::IAudioProcessor*>(new BaseProcessor());
    }
    catch (...)
    {
        // Building the log line can throw as well, and that must not escape either.
        try
        {
            NLOG("parameters", kLogError, "could not create instance of processor\n");
        }
        catch (...)
        {
        }
        return nullptr;
    }
}

std::string BaseProcessor::GetParamFileNameOfModule(const std::string& inModulePath)
{
    std::string name =
        Norvane::RemoveFileExtension(Norvane::RemoveLibPrefix(Norvane::GetFileNameOfPath(inModulePath)));
    // A module named "Tonebay 3" reads the description of its successor and yields "Tonebay
    // 4.xml"; a module named "Tonebay 5" would simply yield "Tonebay 5.xml".
    if (name == "Tonebay 3")
        name = "Tonebay 4";
    return name + ".xml";
}

// Keeps the three per-slot lists at the same length, since one slot index serves them together.
// Existing entries survive growth: going from 1 to 3 slots keeps entry 0 and adds two, with counts
// of 0.
void BaseProcessor::ResizeValueLists(size_t inNbSlots)
{
    mVstValues.resize(inNbSlots);
    mNbVstValues.resize(inNbSlots, 0);
    mInternalValues.resize(inNbSlots);
}

// Takes ownership and destroys the previous manager. The mixer's plain pointer is set in
// initialize and not renewed here.
void BaseProcessor::SetPlugInsManager(std::unique_ptr<PlugInsManager> inManager)
{
    mPlugInsManager = std::move(inManager);
}

void BaseProcessor::SetProcessDataManager(std::unique_ptr<ProcessDataManager> inManager)
{
    mProcessDataManager = std::move(inManager);
}

// ---------------------------------------------------------------------------------------------
// initialize and terminate

tresult PLUGIN_API BaseProcessor::initialize(FUnknown* inContext)
{
    try
    {
        return DoInitialize(inContext);
    }
    catch (const std::exception& exception)
    {
        NLOG("init", kLogError, "exception caught in ", BP_LOCATION(kInitializeName), " what : ", exception.what());
    }
    catch (...)
    {
        NLOG("init", kLogError, "unknown exception caught in ", BP_LOCATION(kInitializeName));
    }
    return kResultFalse;
}

// Failures come in two kinds. A refused base class, description or parameter allocation returns at
// once, while a failing plug-in manager is noted in result and the remaining setup still runs.
tresult BaseProcessor::DoInitialize(FUnknown* inContext)
{
    NLOG("init", kLogDebug, "In : ", BP_LOCATION(kInitializeName));
    tresult result = kResultOk;
    // Opened on each run because terminate shuts it; otherwise a second initialize would leave the
    // instance unreachable.
    mCallGate.Open();

    if (IBaseProcessor::initialize(inContext) != kResultOk)
    {
        NLOG("init", kLogError, "AudioEffect::initialize(context) failed: ", BP_LOCATION(kInitializeName));
        // Initialised already (terminate must come first): its buses and engines stay as they are.
        return kResultFalse;
    }

    // These two buses exist for any instrument. The optional ones follow once the loaded plug-in
    // has told what it needs.
    addAudioOutput(STR16("Stereo Out"), Vst::SpeakerArr::kStereo, Vst::kMain, Vst::BusInfo::kDefaultActive);
    addEventInput(STR16("Midi In"), 0, Vst::kMain, Vst::BusInfo::kDefaultActive);

    // The controllers file is read and parsed once for its readers here: the names, then the
    // controller configs and the outputs (which copy what they keep).
    using Norvane::JuceNorvaneLib::OutputMidiManager;
    // rapidxml nodes point into the document's pool and into the parsed text, so both must live
    // until controllersRoot has been used for the last time, at the end of this method. The
    // document carries a large built-in pool, hence the heap.
    const auto controllersDocument = std::make_unique<rapidxml::xml_document<char>>();
    std::string controllersText;
    const rapidxml::xml_node<char>* controllersRoot = nullptr;
    std::vector<std::string> controllerNames;
    if (!mControllersPath.empty())
    {
        controllersRoot = OutputMidiManager::ReadControllersFile(mControllersPath, *controllersDocument, controllersText);
        controllerNames = OutputMidiManager::ParseControllerNames(controllersRoot, mControllersPath);
    }

    {
        // Only a result of 3 ends the initialization here; other values let it continue. The scope
        // ends the loader before the engines are built.
        ContentLoader loader(0, controllerNames);
        const std::string hostName = GetHostName(inContext);
        if (loader.Load(mParamXML, hostName) == 3)
            return kResultFalse;
    }

    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    // Resources is shared within the process, so a folder that is already set is kept and not
    // replaced by this instance's.
    if (resources->GetResourcesFolder().empty())
    {
        const std::string folder = Norvane::GetDirectoryOfPath(mParamXML);
        NLOG("description", kLogNotice, "Processor : Set Resources Folder to : ", folder);
        resources->SetResourcesFolder(folder);
    }
    // "tmp" goes to the user folder, not beside the resources folder in the read-only bundle; a
    // user folder that cannot be written leaves the instance to a session folder.
    resources->EnsureUserFolder();
    resources->MakeUserFolder("tmp");
    // Reserved now, so that the controller starting next leaves it to this instance's delayed sweep.
    const std::vector<std::string> staleTemporaryFolders = resources->ReserveStaleTemporariesSweep();

    SetUpHostProductFolders();
    // Terminate empties the lists, so slot 0 is restored before its parameters are allocated. The
    // final size is known only after the plug-ins have been loaded.
    ResizeValueLists(1);
    if (!AllocateAndInitParameters(0))
    {
        NLOG("init", kLogError, "AllocateAndInitParameters() failed: ", BP_LOCATION(kInitializeName));
        return kResultFalse;
    }

    // Objects of an earlier initialize go, the queue manager first: its timer reaches the others.
    mProcessDataManager.reset();
    {
        // The old manager is moved out and destroyed at the closing brace, so the new one is
        // constructed while the old one still exists.
        auto previous = std::move(mPlugInsManager);
        mPlugInsManager = std::make_unique<PlugInsManager>();
    }
    mPlugInsMixer = std::make_unique<PlugInsMixer>();
    mProcessDataManager = std::make_unique<ProcessDataManager>();

    if (!mPlugInsManager->Init(this))
    {
        NLOG("init", kLogError, "mPlugInsManager->Init(this) failed: ", BP_LOCATION(kInitializeName));
        result = kResultFalse;
    }
    if (!mPlugInsManager->LoadPlugIns())
    {
        NLOG("init", kLogError, "mPlugInsManager->LoadPlugIns() failed: ", BP_LOCATION(kInitializeName));
        result = kResultFalse;
    }

    // The mixer gets plain pointers and owns none of these objects. Whoever replaces a manager
    // later has to keep them valid.
    mProcessDataManager->SetUp(this);
    mPlugInsMixer->SetProcessDataManager(mProcessDataManager.get());
    mPlugInsMixer->SetPlugInsManager(mPlugInsManager.get());
    mPlugInsMixer->SetProcessor(this);

    // Stays null when no slot was loaded; the feedback streams and the optional buses are then
    // skipped.
    PlugInHandler* handler = nullptr;
    if (mPlugInsManager->GetNbSlots() == 0)
        NLOG("process", kLogError, "invalid processor slot id");
    else
        handler = mPlugInsManager->GetHandler(0);
    if (handler)
        mProcessDataManager->ResizeFeedbackStreams(0, handler->GetInfo().mFeedbackStreams, 0.0f);

    if (handler && InstrumentIds::GetCurrentInstrumentIndex() != InstrumentIds::kTonebayIndex)
    {
        const ProcessorInfo& info = handler->GetInfo();
        const std::string hostName = GetHostName(inContext);
        // The order of these calls fixes the bus indices. With both inputs present the main input
        // is 0 and the sidechain 1; without a main input the sidechain becomes 0.
        if (info.mInputChannels != 0)
            addAudioInput(STR16("Stereo In"), Vst::SpeakerArr::kStereo, Vst::kMain, Vst::BusInfo::kDefaultActive);
        // The AAX wrapper gets a mono auxiliary bus, the VST2 wrapper a stereo main bus, and other
        // hosts a stereo auxiliary bus.
        if (info.mSidechainChannels != 0)
            addAudioInput(STR16("Sidechain"), hostName == kHostNameAax ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo,
                          hostName == kHostNameVst2 ? Vst::kMain : Vst::kAux, Vst::BusInfo::kDefaultActive);
        if (info.mHasMidiOutput)
            addEventOutput(STR16("Midi Out"), 0, Vst::kMain, Vst::BusInfo::kDefaultActive);
    }

    // Zero slots still give one entry, four slots give four. Growing keeps what the allocation
    // above put into entry 0.
    ResizeValueLists(mPlugInsManager->GetNbSlots() > 0 ? mPlugInsManager->GetNbSlots() : 1);

    // The configs shipped with the instrument, then the user's own; assignments of parameters this
    // instrument does not have, or that take no controller, are left out.
    SetParamValidator([this](int32_t inParamId) { return IsMidiAssignableParam(inParamId); });
    // The validator has to be set before the first load to filter it. A file that cannot be read
    // is passed over, so a user without preferences keeps the shipped ones.
    for (const std::string& path :
         {resources->GetResourcesFolder() + "/" + kPreferencesFileName, GetUserPreferencesPath()})
        if (CanOpenForReading(path))
            LoadMIDIConfigs(path);

    Norvane::JuceNorvaneLib::PlaylistController::InitPlaylistFilePath();

    // The release store makes the setup above visible to a thread that reads the flag with
    // acquire.
    mIsInitialized.store(true, std::memory_order_release);
    StartStaleTemporariesSweep(mMessageThread.Attach(inContext), staleTemporaryFolders);

    if (LoadFeaturedPresets(std::string()))
    {
        NLOG("description", kLogNotice, "[Processor] Preset Initialization");
        setStateFromPresetData(mInitialPreset, true);
    }

    if (!mControllersPath.empty())
        LoadHardwareControllers(controllersRoot);

    NLOG("init", kLogDebug, "Out : ", BP_LOCATION(kInitializeName));
    return result;
}

// Deletes the reserved folders later from a timer if a message thread runs, or at once on the
// calling thread if none does, since the timer would then never fire.
void BaseProcessor::StartStaleTemporariesSweep(bool inMessageThreadRuns, const std::vector<std::string>& inFolders)
{
    StopStaleTemporariesSweep();
    if (inFolders.empty())
        return;
    if (!inMessageThreadRuns)
    {
        Norvane::Resources::GetInstance()->SweepReservedStaleTemporaries(inFolders);
        return;
    }
    // The folder list is copied because the callback runs after this method has returned. The
    // captured this is why the timer must be stopped before the component goes.
    mStaleTemporariesTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this, inFolders] {
        try
        {
            // Once: the timer is only reset by terminate, after Stop has waited for this call.
            mStaleTemporariesTimer->Stop();
            Norvane::Resources::GetInstance()->SweepReservedStaleTemporaries(inFolders);
        }
        catch (const std::exception& exception)
        {
            NLOG("init", kLogError, NLOG_LOCATION, exception.what());
        }
        catch (...)
        {
            NLOG("init", kLogError, NLOG_LOCATION, "unknown exception");
        }
    });
    // Started only after the assignment, because the callback reads the member. The delay is at
    // least 1 ms: 0 or a negative value becomes 1, 3000 stays 3000.
    mStaleTemporariesTimer->Start(std::max(1, mStaleTemporariesDelayMs));
}

void BaseProcessor::StopStaleTemporariesSweep()
{
    // The call under way on the message thread reads the member.
    Norvane::Platform::StopAndReset(mStaleTemporariesTimer);
}

// Loads the controller assignments first, then looks for a connected device. If one is found, its
// configs are loaded and its name is published as an internal parameter.
void BaseProcessor::LoadHardwareControllers(const rapidxml::xml_node<char>* inControllersRoot)
{
    // The resolver turns a parameter name into its id in slot 0, or 0xFFFFFFFF for an unknown
    // name. It refers to the local proxy, so it must not be kept beyond this call.
    const InstrumentParamDescProxy& proxy = GetDescProxy();
    const MidiConfigManager::NameResolver resolver = [&proxy](const std::string& inName) -> uint32_t {
        uint32_t id = 0;
        return proxy.FindParamIdByName(0, inName, id) ? id : 0xFFFFFFFFu;
    };
    // A standard exception from the assignments is contained here, so the search for a connected
    // device still takes place.
    try
    {
        const std::lock_guard<std::mutex> lock(mMidiConfigsMutex);
        LoadControllerMIDIConfigFromRoot(inControllersRoot, mControllersPath, resolver);
    }
    catch (const std::exception& exception)
    {
        NLOG("midi", kLogError, NLOG_LOCATION, exception.what());
    }

    Norvane::JuceNorvaneLib::OutputMidiManager outputs;
    outputs.LoadFromRoot(inControllersRoot, mControllersPath, resolver);
    const std::vector<std::string>& names = outputs.GetControllerNames();
    // A device counts only if the controllers file lists its name; otherwise the method leaves
    // before changing anything more.
    const std::string connected = outputs.FindConnectedController();
    if (connected.empty() || std::find(names.begin(), names.end(), connected) == names.end())
        return;
    {
        // The lock covers just the loading and is released before SetInternalValue runs.
        const std::lock_guard<std::mutex> lock(mMidiConfigsMutex);
        LoadControllerConfigs(connected);
    }
    // Without a reserved parameter for the name nothing is published. The length excludes the
    // terminating zero, so a name of five characters is passed as 5 bytes.
    const uint32_t nameId = mReserved.mMidiControllerName;
    if (nameId != kNoParamId)
        SetInternalValue(nameId, static_cast<uint32_t>(connected.size()), connected.data(), kOriginFromController);
}

tresult PLUGIN_API BaseProcessor::terminate()
{
    try
    {
        NLOG("exit", kLogDebug, "In : ", BP_LOCATION(kTerminateName));
        mIsInitialized.store(false, std::memory_order_release);
        StopStaleTemporariesSweep();
        // The controller's messages find the gate shut; one being applied on another thread ends
        // before anything goes.
        mCallGate.Close();
        mMessageThread.Detach();
        // The queue manager's timer reads the values: it stops before they go.
        mProcessDataManager.reset();

        for (InternalParamValues& values : mInternalValues)
            values.Reset();
        // The lists have no entries from here until initialize sizes them again, so slot 0 must
        // not be accessed in between.
        mInternalValues.clear();
        mVstValues.clear();
        mNbVstValues.clear();

        // The mixer goes before the plug-in manager it points to.
        mPlugInsMixer.reset();
        mPlugInsManager.reset();

        // A later initialize adds its buses from scratch; leftovers would appear twice and shift
        // the indices.
        removeAllBusses();
        // The peer is let go here rather than by the SDK base, under the peer's lock.
        if (const auto peer = TakePeer(mPeerMutex, peerConnection))
            peer->disconnect(this);
        // Comes last because the base class lets go of the host context. Its result is what the
        // host receives.
        const tresult result = IBaseProcessor::terminate();
        NLOG("exit", kLogDebug, "Out : ", BP_LOCATION(kTerminateName));
        return result;
    }
    catch (const std::exception& exception)
    {
        NLOG("exit", kLogError, "exception caught in ", BP_LOCATION(kTerminateName), " what : ", exception.what());
    }
    catch (...)
    {
        NLOG("exit", kLogError, "unknown exception caught in ", BP_LOCATION(kTerminateName));
    }
    return kResultFalse;
}

// ---------------------------------------------------------------------------------------------
// Connection

tresult PLUGIN_API BaseProcessor::connect(Vst::IConnectionPoint* inOther)
{
    try
    {
        // The base class checks for an existing peer and then stores the new one; the lock makes
        // that one step for getPeer, disconnect and terminate.
        std::lock_guard<std::mutex> lock(mPeerMutex);
        return IBaseProcessor::connect(inOther);
    }
    catch (...)
    {
        return kResultFalse;
    }
}

tresult PLUGIN_API BaseProcessor::disconnect(Vst::IConnectionPoint* inOther)
{
    // The message thread may be sending through the peer: it keeps its own reference.
    return TakePeerIf(mPeerMutex, peerConnection, inOther) ? kResultOk : kResultFalse;
}

IPtr<Vst::IConnectionPoint> BaseProcessor::getPeer() const
{
    // The returned pointer takes its own reference while the lock is held, so the peer stays alive
    // for the caller even if it is disconnected right afterwards.
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return peerConnection;
}

// ---------------------------------------------------------------------------------------------
// MIDI assignment: the controller maps MIDI, the component answers trivially.

bool BaseProcessor::IsAftertouchController(int32_t)
{
    return true;
}

bool BaseProcessor::IsPitchBendController(int32_t)
{
    return true;
}

// Accepts any pair of values, as no layout is compared on the component's side.
bool BaseProcessor::MatchesConfigLayout(int32_t, int32_t)
{
    return true;
}

bool BaseProcessor::IsMidiLearnActive()
{
    return true;
}

uint32_t BaseProcessor::GetMidiLearnParamId()
{
    return 0;
}

// Unlike the fixed answers above, this is a composed id: the flag bit is combined with the
// enumerator, so compare against the combined value and not the bare enumerator.
uint32_t BaseProcessor::GetMidiAssignmentChangedParamId()
{
    return kInternalParamBit | InternalParamIds::kParamIdMidiAssignmentChanged;
}

// Empty for any id, so a caller cannot tell a known parameter from an unknown one by this.
std::string BaseProcessor::GetParamName(uint32_t)
{
    return std::string();
}

} // namespace Norvane::WrapperLib
