/*
 * Loads the engine libraries named by the processor descriptors, keeps one factory per library and
 * places engines made by those factories in slots. Init must come first, since it stores the
 * component and the slot count that the rest relies on; LoadPlugIns then opens each library and
 * puts main engines in slot 0, and CreateSlotHandler fills or empties a slot later. A new engine
 * is initialised, set up and bound to the parameter descriptors before its slot shows it. An
 * engine needs its factory and a factory its library, so teardown runs in that order wherever one
 * is replaced.
 */
#include "NorvaneProcessor/PlugInsManager.h"

#include "CLog.h"
#include "FileTools.h"
#include "NorvaneProcessor/ContentLoader.h"
#include "NorvaneProcessor/PlugInHandler.h"
#include "NorvaneProcessor/ProcessorDescriptors.h"
#include "Params/IParametersModifier.h"
#include "Params/InstrumentIds.h"
#include "Params/InstrumentParamDesc.h"
#include "Params/ParamIds.h"
#include "Resources.h"

#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>

namespace Norvane::WrapperLib {

namespace {

// Position of "PresetLoading" in kReservedParamNames.
constexpr uint32_t kPresetLoadingNameIndex = 4;

// The length is bounded by the array, so a text that fills all 256 bytes without a terminating
// zero is copied whole and nothing beyond it is read.
std::string FactoryText(const char (&inText)[256])
{
    return std::string(inText, strnlen(inText, sizeof(inText)));
}

} // namespace

PlugInsManager::PlugInsManager()
{
    // -1 marks a slot without an engine. It cannot clash with a real id, because Init accepts only
    // ids that equal a position in the descriptor list, from 0 up.
    for (std::atomic<int32_t>& processorId : mSlotIdToProcessorIdCache)
        processorId.store(-1);
}

PlugInsManager::~PlugInsManager()
{
    // Engines die before their factories, factories before their libraries.
    for (PlugInHandlerSlot& slot : mPluginSlots)
        slot.Replace(nullptr);
    for (auto& factory : mPlugInFactories)
        factory.second.reset();
    for (auto& library : mPlugInLibraries)
        library.reset();
    // The loops above have already emptied the entries one kind at a time; clearing the containers
    // now releases nothing that another entry still needs.
    mPlugInFactories.clear();
    mPlugInLibraries.clear();
}

// Prepares the manager without opening a library: it empties the slots and checks the descriptors.
// On false the slots are already empty and the new component is already stored.
bool PlugInsManager::Init(IParametersModifier* inComponent)
{
    mComponent = inComponent;
    mPlugInsLoaded = false;

    const ProcessorDescriptors* processors = ProcessorDescriptors::GetInstance();
    const std::vector<ProcessorDescriptor>& descriptors = processors->GetDescriptors();
    // A single descriptor needs one slot; any other number of descriptors, zero included, opens
    // all kMaxSlots.
    const uint32_t nbSlots = descriptors.size() == 1 ? 1 : kMaxSlots;
    // Runs over kMaxSlots and not nbSlots, so that a handler in a slot beyond the new count does
    // not stay behind.
    for (uint32_t slot = 0; slot < kMaxSlots; ++slot)
    {
        mPluginSlots[slot].Replace(nullptr);
        mSlotIdToProcessorIdCache[slot].store(-1);
    }
    // Published after the slots are emptied: a thread that reads this count with acquire order
    // also sees the emptied slots.
    mNbSlots.store(nbSlots, std::memory_order_release);

    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        const ProcessorDescriptor& descriptor = descriptors[i];
        // The id doubles as the index into the descriptor list and the library list, so the third
        // descriptor must carry id 2. A gap or a swapped pair would make LoadPlugIn open another
        // engine's library.
        if (descriptor.mProcessorInstanceName.empty() || descriptor.mProcessorId != static_cast<int32_t>(i))
        {
            NLOG("description", kLogError, "one of the processor is bad");
            return false;
        }
        // Ids equal positions by now, so two descriptors of this list cannot collide here; a hit
        // means that the factory map already holds an entry for the id.
        if (mPlugInFactories.count(descriptor.mProcessorId) != 0)
        {
            NLOG("description", kLogError, "twice the same ", NLOG_WATCH(descriptor.mProcessorId),
                 CLogWatchItem<std::string>{"desc.mProcessorInstanceName", descriptor.mProcessorInstanceName},
                 " ProcessorDescriptor state:\n ", processors->ToString());
            return false;
        }
    }
    return true;
}

// Goes through all descriptors even after a failure, so one missing library does not keep the
// others from loading. Engines that are not main get only their factory here; their handler comes
// from a later CreateSlotHandler.
bool PlugInsManager::LoadPlugIns()
{
    if (mPlugInsLoaded)
    {
        NLOG("internal", kLogError, "Plugins already loaded, no need to reload");
        // What the first load found still holds: a failed load stays a failure.
        return mLoadResult;
    }

    const std::vector<ProcessorDescriptor>& descriptors = ProcessorDescriptors::GetInstance()->GetDescriptors();
    mPlugInLibraries.resize(descriptors.size());
    bool result = true;
    for (size_t i = 0; i < descriptors.size(); ++i)
    {
        const ProcessorDescriptor& descriptor = descriptors[i];
        if (!LoadPlugIn(static_cast<int32_t>(i)))
        {
            const std::string& processor_name = descriptor.mProcessorInstanceName;
            NLOG("internal", kLogError, "could not load the engine ", NLOG_WATCH(processor_name.c_str()));
            result = false;
        }
        else if (descriptor.mIsMain)
        {
            // The call stands left of the && so that the main engine is created even when an
            // earlier library has already made the result false.
            result = CreateSlotHandler(static_cast<int32_t>(i), 0, InstrumentIds::GetCurrentInstrumentIndex()) &&
                     result;
        }
    }
    // Set after a failed load too, so a second call does not open the libraries again but answers
    // with the stored result.
    mPlugInsLoaded = true;
    mLoadResult = result;
    return result;
}

// Finds and opens the library of one descriptor and stores its factory under the id. It may
// replace a library already loaded for that id, which waits for the blocks using its engines, so
// it must stay off the audio thread.
bool PlugInsManager::LoadPlugIn(int32_t inProcessorId)
{
    const std::vector<ProcessorDescriptor>& descriptors = ProcessorDescriptors::GetInstance()->GetDescriptors();
    if (inProcessorId < 0 || static_cast<size_t>(inProcessorId) >= descriptors.size())
    {
        NLOG("process", kLogError, "invalid processor id");
        return false;
    }
    std::string name = descriptors[static_cast<size_t>(inProcessorId)].mLibraryPath;
    if (name.empty())
        return false;

    Norvane::Resources* resources = Norvane::Resources::GetInstance();
    std::string folder;
    std::string path;
    if (resources->FindFile(name, folder, true))
    {
        // No separator is added, so the folder that FindFile gives has to end with one.
        path = folder + name;
    }
    else
    {
        bool found = false;
        // Second try without a leading "./": "./engines/a.so" is looked up as "engines/a.so". The
        // length check makes sure that at least one character remains.
        if (name.size() >= 3 && name.compare(0, 2, "./") == 0)
        {
            name = name.substr(2);
            found = resources->FindFile(name, folder, true);
            if (found)
                path = folder + name;
        }
        if (!found)
        {
            NLOG("process", kLogError, "unable to find lib: ", name);
            return false;
        }
    }

    try
    {
        NLOG("process", kLogNotice, "Loading PlugIn ", path, "...");
        if (mPlugInLibraries.size() <= static_cast<size_t>(inProcessorId))
            mPlugInLibraries.resize(static_cast<size_t>(inProcessorId) + 1);
        // Engines and the factory of the previous library must not outlive it.
        for (uint32_t slot = 0; slot < kMaxSlots; ++slot)
            if (mSlotIdToProcessorIdCache[slot].load() == inProcessorId && mPluginSlots[slot].GetUnprotected())
                mPluginSlots[slot].Replace(nullptr);
        auto previousFactory = mPlugInFactories.find(inProcessorId);
        if (previousFactory != mPlugInFactories.end())
            previousFactory->second.reset();
        // Comes after the handlers and the factory are gone, because assigning here destroys the
        // previous library object, and their code lives in that library.
        mPlugInLibraries[static_cast<size_t>(inProcessorId)] = std::make_unique<Norvane::DynamicLibrary>();

        Norvane::Processor::IProcessorFactory* factory =
            LoadEngineLibrary(*mPlugInLibraries[static_cast<size_t>(inProcessorId)], path);
        // A failed load stores a null factory under the id. The entry then exists but is empty,
        // which CreateSlotHandler tests separately from a missing entry.
        mPlugInFactories[inProcessorId].reset(factory);
        return factory != nullptr;
    }
    catch (...)
    {
        NLOG("process", kLogError, "ERROR : exception caught");
        return false;
    }
}

// Opens the library, looks up its factory function by name and calls it. Each failure gives null
// after a log line, and exceptions stop here, including those thrown by the engine's own factory
// function. The caller takes ownership of the factory.
Norvane::Processor::IProcessorFactory* PlugInsManager::LoadEngineLibrary(Norvane::DynamicLibrary& ioLibrary,
                                                                        const std::string& inPath)
{
    try
    {
        if (ioLibrary.mHandle)
        {
            ::dlclose(ioLibrary.mHandle);
            // Cleared at once so that the closed handle cannot be closed a second time if loading
            // fails below.
            ioLibrary.mHandle = nullptr;
        }
        NLOG("process", kLogNotice, "Loading PlugIn ", inPath, "...");

        // Only looked at, not opened: a named pipe in its place would wait for a writer for ever.
        // LoadLib refuses what is not a regular file.
        struct stat status{};
        if (::stat(inPath.c_str(), &status) != 0)
        {
            NLOG("process", kLogError, "Library not found - Path = ", inPath);
            return nullptr;
        }
        if (!ioLibrary.LoadLib(inPath, false))
        {
            NLOG("process", kLogError, "Library not loaded - Path = ", inPath, " Error : ", ioLibrary.mLastError);
            return nullptr;
        }
        NLOG("process", kLogInfo, "Loaded.");

        ::dlerror(); // forget an older error so that the lookup's own is read
        auto create = reinterpret_cast<Norvane::Processor::GetProcessorFactoryFunction>(
            ioLibrary.GetSymbol(Norvane::Processor::kGetProcessorFactoryName));
        if (!create)
        {
            // dlerror may itself give null, for instance when the symbol exists but its value is
            // null; the text is then built from the symbol name, as a std::string cannot be made
            // from a null pointer.
            const char* error = ::dlerror();
            ioLibrary.mLastError = error ? error : std::string(Norvane::Processor::kGetProcessorFactoryName) + " not found";
            NLOG("process", kLogError, "Factory Create Error : ", ioLibrary.mLastError);
            return nullptr;
        }
        NLOG("process", kLogInfo, "Factory Create Ptr found.");
        Norvane::Processor::IProcessorFactory* factory = create();
        if (!factory)
        {
            NLOG("process", kLogError, "ERROR : Factory could not be created");
            return nullptr;
        }
        NLOG("process", kLogInfo, "Factory loaded");
        NLOG("process", kLogInfo, " -- Version : ", FactoryText(factory->mVersion));
        NLOG("process", kLogInfo, " -- Vendor  : ", FactoryText(factory->mVendor));
        NLOG("process", kLogInfo, " -- Name    : ", FactoryText(factory->mName));
        return factory;
    }
    catch (...)
    {
        NLOG("process", kLogError, "ERROR : exception caught");
        return nullptr;
    }
}

// Puts an engine of the given processor in the slot, or empties the slot for id -1. Replacing
// waits until no Use of the slot is left, so neither the audio thread nor a thread holding such a
// Use may call it. False does not mean an empty slot: after a failed initialisation, set-up or
// binding the new handler is still installed.
bool PlugInsManager::CreateSlotHandler(int32_t inProcessorId, uint32_t inSlotId, uint32_t inInstrumentIndex)
{
    if (inSlotId >= kMaxSlots)
    {
        NLOG("process", kLogError, "invalid processor slot id:", inSlotId);
        return false;
    }
    if (!mComponent)
        return false;
    const uint32_t nbSlots = GetNbSlots();
    if (inSlotId >= nbSlots)
    {
        NLOG("process", kLogError, "invalid processor slot id:", inSlotId, " (mSlotIdToProcessorIdCache Size:", nbSlots,
             ")");
        return false;
    }

    // Written before the binding below, because IsPassedBy and BindParam compare each descriptor's
    // processor id with this entry; with the old id they would pass over the new engine's
    // parameters.
    mSlotIdToProcessorIdCache[inSlotId].store(inProcessorId);

    PlugInHandlerSlot& slot = mPluginSlots[inSlotId];
    if (inProcessorId == -1)
    {
        // The slot gives its handler up first; it is deleted (terminating its engine) once no
        // block uses it any more.
        slot.Replace(nullptr);
        return true;
    }

    auto found = mPlugInFactories.find(inProcessorId);
    if (found == mPlugInFactories.end())
    {
        NLOG("process", kLogError, "invalid processorid ", inProcessorId, " for mPlugInFactories");
        return false;
    }
    Norvane::Processor::IProcessorFactory* factory = found->second.get();
    if (!factory)
    {
        NLOG("process", kLogError, "invalid handler ", inProcessorId, " for mPlugInFactories");
        return false;
    }

    // The new handler is initialised, set up and bound before the slot shows it, so the audio
    // thread never meets a half-prepared engine; the previous handler keeps the slot until then
    // and is deleted once no block holds it.
    auto handler = std::make_unique<PlugInHandler>(FactoryText(factory->mName), factory);
    PlugInHandler* engine = handler.get();
    const bool legacyInfo = inInstrumentIndex == InstrumentIds::kBrisquelIndex;
    if (!engine->Initialize(nullptr, legacyInfo))
    {
        NLOG("internal", kLogError, "could not init the engine ", engine->GetName());
        // The handler takes the slot although its engine did not initialise, so the previous
        // engine does not go on running under the new processor id.
        slot.Replace(std::move(handler));
        return false;
    }

    // A failed set-up is remembered in the result but does not stop the work: the parameters are
    // still bound and the handler is still installed.
    bool result = engine->SetUpProcessing(&mSampleRate);

    InstrumentParamDesc* descriptors = nullptr;
    try
    {
        descriptors = &mComponent->GetDescProxy().GetInstrumentParamDesc(inSlotId);
    }
    catch (const std::exception&)
    {
        // Logged by the descriptor view: the slot holds no instrument.
        slot.Replace(std::move(handler));
        return false;
    }

    // Outside slot 0 the engine's preset loading parameter, if it has one, is held at 1 while the
    // binding writes the values and goes back to 0 afterwards. -1 means there is nothing to reset.
    // Both values go straight to the engine without scaling.
    int32_t presetLoadingEngineId = -1;
    if (inSlotId != 0)
    {
        uint32_t presetLoadingId = kNoParamId;
        if (mComponent->GetReservedParamId(kPresetLoadingNameIndex, presetLoadingId, inSlotId) &&
            InternalParamIds::IsInternalParam(presetLoadingId))
        {
            const ParamDescriptor& presetLoading = mComponent->GetDescProxy().GetDescriptorFromParamId(presetLoadingId);
            if (engine->FindProcessorParamId(presetLoading.mProcessorParamName, &presetLoadingEngineId))
                engine->SetParameter(presetLoadingEngineId, 1.0f);
            else
                presetLoadingEngineId = -1;
        }
    }

    // Instances made on two host threads at once bind the process's shared tables one at a time.
    static std::mutex sBindingMutex;
    std::unique_lock<std::mutex> binding(sBindingMutex);
    // BindParam gets two ids for each parameter: the full one, with the slot's offset, for asking
    // the component, and the plain one for the slot's own descriptors. Index 5 in slot 2 has the
    // full id 2 * kSlotIdOffset + 5 and the slot id 5. Internal parameters carry kInternalParamBit
    // in both.
    const uint32_t slotBase = inSlotId * kSlotIdOffset;
    const ParamDescriptorList& vstList = descriptors->mVstParamDescriptors;
    const uint32_t nbVst = static_cast<uint32_t>(vstList.size());
    // The MIDI-CC helpers without a descriptor of their own all answer with the list's one
    // prototype: when BindParam passes that by (another engine's, or neither a stream nor sent to
    // the engine), it passes every such helper by, so only those with their own are bound.
    bool helpersPassedBy = false;
    // The first helper on the shared prototype decides for the rest. If it is passed by, later
    // rounds jump ahead with SkipHelpersByRule; if not, it is bound like any other parameter and
    // the next one is tested again.
    for (uint32_t i = 0; i < nbVst; ++i)
    {
        if (helpersPassedBy)
        {
            i = static_cast<uint32_t>(vstList.SkipHelpersByRule(i));
            if (i >= nbVst)
                break;
        }
        else if (vstList.IsHelperByRule(i) && IsPassedBy(vstList.Peek(i), inSlotId))
        {
            helpersPassedBy = true;
            continue;
        }
        result = BindParam(engine, slotBase + i, inSlotId, i, *descriptors) && result;
    }
    const uint32_t nbInternal = static_cast<uint32_t>(descriptors->mInternalParamDescriptors.size());
    for (uint32_t i = 0; i < nbInternal; ++i)
        result = BindParam(engine, (slotBase + i) | kInternalParamBit, inSlotId, i | kInternalParamBit, *descriptors) &&
                 result;
    // Released before the slot is replaced: Replace may wait for a running block, and other
    // instances should not wait for their binding meanwhile. The early returns above happen before
    // the lock is taken.
    binding.unlock();

    if (presetLoadingEngineId != -1)
        engine->SetParameter(presetLoadingEngineId, 0.0f);

    slot.Replace(std::move(handler));

    if (result)
        NLOG("parameters", kLogNotice, "[XML] Binding between vst3 and engine parameters OK");
    else
        NLOG("parameters", kLogNotice, "[XML] Binding between vst3 and engine parameters FAILED");
    return result;
}

// Binds one parameter of an engine already in its slot. The Use keeps the handler alive during the
// call, so nothing called from here may replace this slot's handler, which would wait for this
// very Use. An empty slot counts as success.
bool PlugInsManager::InitBindingParamId(uint32_t inFullParamId, uint32_t inSlotId, uint32_t inSlotParamId,
                                        InstrumentParamDesc& ioDescriptors)
{
    if (inSlotId >= GetNbSlots())
    {
        NLOG("parameters", kLogError, "InitBindingParamId: slot id out of range: ", inSlotId);
        return false;
    }
    PlugInHandlerSlot::Use handler = mPluginSlots[inSlotId].Acquire();
    return BindParam(handler.Get(), inFullParamId, inSlotId, inSlotParamId, ioDescriptors);
}

// Tells whether the parameter is in the reserved block at the end of its list. If 3 were reserved
// in a list of 10, indices 7 to 9 would match.
bool PlugInsManager::IsReservedParam(uint32_t inSlotParamId, const InstrumentParamDesc& inDescriptors)
{
    const uint32_t index = InternalParamIds::GetParamIndex(inSlotParamId);
    if (InternalParamIds::IsInternalParam(inSlotParamId))
    {
        const size_t size = inDescriptors.mInternalParamDescriptors.size();
        // The size is compared first because the subtraction is unsigned: a list shorter than the
        // reserved block would wrap round to a huge start index.
        return size >= ContentLoader::kNbReservedInternalParams && index >= size - ContentLoader::kNbReservedInternalParams &&
               index < size;
    }
    // The reserved VST parameters sit just before the first MIDI-CC helper, or at the end of the
    // list when the instrument has no helpers.
    const uint32_t unset = static_cast<uint32_t>(~0);
    // With the first helper at index 40 and 3 reserved parameters, the block would be 37 to 39,
    // however many helpers follow.
    const size_t end = inDescriptors.mFirstMIDIHelper != unset ? inDescriptors.mFirstMIDIHelper
                                                               : inDescriptors.mVstParamDescriptors.size();
    return end >= ContentLoader::kNbReservedVstParams && index >= end - ContentLoader::kNbReservedVstParams &&
           index < end;
}

// Combines the early exits of BindParam for parameters that leave no trace there. The two must
// stay in step: a condition changed in one alone would make the helper loop skip parameters that
// BindParam would handle. Streams are excluded since BindParam records them even when they are not
// sent to the engine.
bool PlugInsManager::IsPassedBy(const ParamDescriptor& inPeeked, uint32_t inSlotId) const
{
    return inPeeked.mProcessorId != mSlotIdToProcessorIdCache[inSlotId].load() ||
           (!inPeeked.mIsStream && !inPeeked.mSentToEngine);
}

// Links one descriptor to the engine parameter of the same name and then sends the current value
// to the engine. True also covers parameters that need no link, so one false among many calls
// points to a real mismatch or a refused value.
bool PlugInsManager::BindParam(PlugInHandler* inHandler, uint32_t inFullParamId, uint32_t inSlotId,
                               uint32_t inSlotParamId, InstrumentParamDesc& ioDescriptors)
{
    if (inSlotId >= GetNbSlots())
    {
        NLOG("parameters", kLogError, "InitBindingParamId: slot id out of range: ", inSlotId);
        return false;
    }
    if (!inHandler)
        return true;
    // The first checks stop most parameters, the MIDI-CC helpers among them: they read no name, so
    // a helper's own descriptor is not made for them.
    const ParamDescriptor& peeked = ioDescriptors.PeekDescriptor(inSlotParamId);
    if (peeked.mProcessorId != mSlotIdToProcessorIdCache[inSlotId].load())
        return true; // it belongs to another engine instance

    // Comes before the test for sending, so a stream that does not go to the engine is still
    // listed.
    if (peeked.mIsStream)
        ioDescriptors.mStreamParamIds.insert(inSlotParamId);
    if (!peeked.mSentToEngine)
        return true;
    const ParamDescriptor& descriptor = ioDescriptors.GetDescriptor(inSlotParamId);
    // Logged as an error but answered with true: a descriptor without an engine name does not make
    // the whole binding fail.
    if (descriptor.mProcessorParamName.empty())
    {
        NLOG("parameters", kLogError, "the parameter ", descriptor.mName,
             " did not provide processor_paramname informations and can't be connected");
        return true;
    }

    int32_t engineParamId = -1;
    if (!inHandler->FindProcessorParamId(descriptor.mProcessorParamName, &engineParamId))
    {
        // An engine need not know the reserved parameters, so a missing one is no failure; any
        // other unknown name is.
        if (IsReservedParam(inSlotParamId, ioDescriptors))
        {
            ioDescriptors.SetShouldBeSentToEngine(inSlotParamId);
            return true;
        }
        NLOG("parameters", kLogError, "param ", descriptor.mProcessorParamName, " not found in the engine ",
             inHandler->GetName(), ". Meaning VST not recognized");
        return false;
    }

    // Must precede the value below, since CreateParameterPacket works on the engine parameter that
    // the descriptor is bound to.
    if (!ioDescriptors.SetDescriptorPlugInsBinding(inSlotParamId, engineParamId))
    {
        NLOG("internal", kLogError, "could not set bindinginfo of the descriptor ");
        return false;
    }
    if (descriptor.mEngineListener)
        ioDescriptors.mEngineListenerParamIds.insert(inSlotParamId);
    // The link and the listener entry are already made; only sending the value at load is left
    // out.
    if (descriptor.HasFlag(ParamDescriptor::kIgnoreOnLoad))
        return true;

    const bool internal = InternalParamIds::IsInternalParam(inFullParamId);
    if (descriptor.mDefaultValue.IsFloat())
    {
        // The descriptor's default is used only without a component; otherwise the component's
        // current value wins, so a newly created engine starts from the present state and not from
        // the defaults.
        float value = descriptor.mDefaultValue.GetFloat();
        if (mComponent)
        {
            if (internal)
            {
                // Preset to 0 because the result of the next call is not checked: if it writes
                // nothing, 0 is sent and not the default.
                value = 0.0f;
                mComponent->GetInternalFloatValue(inFullParamId, value);
            }
            else
            {
                value = mComponent->GetVstParameterValue(inFullParamId);
            }
        }
        ParameterPacket packet;
        // The value is normalised here and the packet carries it on the engine's scale. If it
        // cannot be mapped, SetParameter is not called and the engine keeps its own value.
        if (inHandler->CreateParameterPacket(descriptor, value, &packet) &&
            inHandler->SetParameter(packet.mParamId, packet.mValue))
            return true;
        NLOG("parameters", kLogWarning, "set parameter failed for param ", descriptor.mName, " param id ",
             inFullParamId);
        return false;
    }

    uint32_t size = 0;
    const void* data = nullptr;
    // A copy of the stored bytes: another host thread may be writing them.
    std::string stored;
    // Either the default or the stored bytes are sent. If the component has no string for the id,
    // the engine gets a null pointer with size 0. The pointer refers into the local copy, which
    // therefore has to live until SetParameterData returns.
    if (!mComponent)
        descriptor.mDefaultValue.GetData(data, size);
    else if (mComponent->GetInternalStringValue(inFullParamId, stored))
    {
        data = stored.data();
        size = static_cast<uint32_t>(stored.size());
    }
    if (inHandler->SetParameterData(engineParamId, data, &size))
        return true;
    NLOG("parameters", kLogWarning, "set parameter data failed for param ", descriptor.mName, " param id ",
         inFullParamId);
    return false;
}

// A null rate keeps the last one, which CreateSlotHandler also uses for engines made later. It
// reads the slots without a Use, so it belongs on the thread that replaces handlers.
bool PlugInsManager::SetUpProcessing(float* inSampleRate)
{
    if (inSampleRate)
        mSampleRate = *inSampleRate;
    bool result = true;
    for (uint32_t slot = 0; slot < kMaxSlots; ++slot)
    {
        PlugInHandler* handler = mPluginSlots[slot].GetUnprotected();
        if (!handler)
            continue;
        // After the first failure no further engine is set up, but each remaining handler still
        // gets its log line.
        if (result && handler->SetUpProcessing(&mSampleRate))
            continue;
        NLOG("init", kLogError, "error when setting processor::setup on plug in handler ", handler->GetName(),
             NLOG_LOCATION);
        result = false;
    }
    // A separate pass, so the re-blockers are reset for all handlers, those whose set-up failed or
    // was left out included. Each reset waits for a running block.
    for (uint32_t slot = 0; slot < kMaxSlots; ++slot)
        if (PlugInHandler* handler = mPluginSlots[slot].GetUnprotected())
            handler->ResetRebufferizer();
    return result;
}

// -1 stands for an empty slot as well as for an id out of range; only the latter is logged.
int32_t PlugInsManager::GetProcessorIdOfSlot(uint32_t inSlotId) const
{
    if (inSlotId >= GetNbSlots())
    {
        NLOG("process", kLogError, "invalid processor slot id");
        return -1;
    }
    return mSlotIdToProcessorIdCache[inSlotId].load();
}

// The pointer is not protected against replacement, so it suits only the thread that replaces
// handlers; others use AcquireHandler.
PlugInHandler* PlugInsManager::GetHandler(uint32_t inSlotId) const
{
    if (inSlotId >= GetNbSlots())
    {
        NLOG("process", kLogError, "invalid processor slot id");
        return nullptr;
    }
    return mPluginSlots[inSlotId].GetUnprotected();
}

// For any thread, the audio thread included: it neither waits nor logs. A slot out of range and an
// empty slot both give a Use without a handler, so callers must test it before use, and should
// keep it short because replacing the handler waits for its end.
PlugInHandlerSlot::Use PlugInsManager::AcquireHandler(uint32_t inSlotId) const
{
    if (inSlotId >= GetNbSlots())
        return {};
    return mPluginSlots[inSlotId].Acquire();
}

} // namespace Norvane::WrapperLib
