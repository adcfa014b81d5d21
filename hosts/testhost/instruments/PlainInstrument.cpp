// A plain C++ VST3 instrument written against the SDK's interface headers alone (no SDK sources,
// no platform layer): the same voice and parameter as the minimal instrument, to show that our
// platform layer adds nothing to a module's load.
#include "OneVoice.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <atomic>
#include <cstdio>
#include <cstring>

using namespace Steinberg;

namespace {

// Ids of exactly 16 characters, the size of a TUID, compared and copied as raw bytes without their
// terminating zero. They differ from the minimal instrument's, so a host can have both loaded.
constexpr char kProcessorClassId[] = "PlainInstrProc__";
constexpr char kControllerClassId[] = "PlainInstrCtrl__";
constexpr char kName[] = "Plain Instrument";
constexpr Vst::ParamID kVolumeId = 0;
constexpr double kDefaultVolume = 0.8;

bool SameId(const TUID inA, const TUID inB)
{
    // A TUID parameter is really a pointer, so the size has to come from the type; sizeof inA
    // would compare only the bytes of a pointer's width.
    return std::memcmp(inA, inB, sizeof(TUID)) == 0;
}

// Widens plain ASCII to the SDK's 16-bit characters. The capacity counts characters including the
// terminator and must be at least 1: "Volume" into 4 gives "Vol" and a zero.
void CopyText(Vst::TChar* outText, const char* inText, size_t inCapacity)
{
    size_t i = 0;
    for (; inText[i] && i + 1 < inCapacity; ++i)
        outText[i] = static_cast<Vst::TChar>(inText[i]);
    outText[i] = 0;
}

// Taking the array by reference keeps its size, so sizeof gives the whole field. Longer text is
// cut and still terminated. Passing a pointer would compile and use the pointer's size instead.
template <typename T>
void CopyNarrow(T& outText, const char* inText)
{
    std::snprintf(outText, sizeof outText, "%s", inText);
}

// Reference counting of the objects below, each made with one reference.
#define PLAIN_REFCOUNT                                                  \
    uint32 PLUGIN_API addRef() override { return ++mReferences; }       \
    uint32 PLUGIN_API release() override                                \
    {                                                                   \
        const uint32 left = --mReferences;                              \
        if (left == 0)                                                  \
            delete this;                                                \
        return left;                                                    \
    }                                                                   \
                                                                        \
private:                                                                \
    std::atomic<uint32> mReferences{1};                                 \
                                                                        \
public:

// Returns the object as the interface I when the id asks for it.
template <typename I, typename T>
bool Answer(T* inSelf, const TUID inIid, const TUID inInterfaceIid, void** outObject)
{
    // The output is left alone on a mismatch, so callers can try one interface after another and
    // clear it themselves at the end.
    if (!SameId(inIid, inInterfaceIid))
        return false;
    inSelf->addRef();
    *outObject = static_cast<I*>(inSelf);
    return true;
}

// The connection half shared by Processor and Controller. It leaves reference counting and
// queryInterface to the class that derives from it, so it cannot be created by itself.
class Connection : public Vst::IConnectionPoint
{
public:
    tresult PLUGIN_API connect(Vst::IConnectionPoint* inOther) override
    {
        // The peer is stored without a reference, so the two halves do not keep each other alive;
        // the pointer is good only until the host disconnects them. A null peer clears the
        // connection and is reported as an invalid argument.
        mPeer = inOther;
        return inOther ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API disconnect(Vst::IConnectionPoint* inOther) override
    {
        // Only the peer now connected can be disconnected; for another one the connection stays as
        // it is.
        if (inOther != mPeer)
            return kInvalidArgument;
        mPeer = nullptr;
        return kResultOk;
    }
    tresult PLUGIN_API notify(Vst::IMessage*) override { return kResultFalse; }

private:
    Vst::IConnectionPoint* mPeer = nullptr;
};

class Processor final : public Vst::IComponent, public Vst::IAudioProcessor, public Connection
{
public:
    // One addRef and one release override those of all three interface bases, so there is a single
    // count whichever interface the host holds. The macro ends in a public section, so what
    // follows it is public.
    PLAIN_REFCOUNT

    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        // Requests for FUnknown are answered through IComponent each time, because the object's
        // identity in this model is its FUnknown pointer, which must be the same for every
        // request. The chain stops at the first match, so one successful call adds one reference.
        if (Answer<Vst::IComponent>(this, inIid, FUnknown_iid, outObject)
            || Answer<Vst::IComponent>(this, inIid, IPluginBase_iid, outObject)
            || Answer<Vst::IComponent>(this, inIid, Vst::IComponent_iid, outObject)
            || Answer<Vst::IAudioProcessor>(this, inIid, Vst::IAudioProcessor_iid, outObject)
            || Answer<Vst::IConnectionPoint>(this, inIid, Vst::IConnectionPoint_iid, outObject))
            return kResultOk;
        *outObject = nullptr;
        return kNoInterface;
    }

    // IPluginBase
    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID outClassId) override
    {
        // Links the two halves: the host takes this id to the factory to create the controller.
        std::memcpy(outClassId, kControllerClassId, sizeof(TUID));
        return kResultOk;
    }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultOk; }
    int32 PLUGIN_API getBusCount(Vst::MediaType inType, Vst::BusDirection inDirection) override
    {
        // True when both comparisons agree: audio with output gives 1, events with input gives 1
        // (both false), and audio input or event output gives 0. The test assumes the two media
        // types and two directions of the SDK.
        return (inType == Vst::kAudio) == (inDirection == Vst::kOutput) ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType inType, Vst::BusDirection inDirection, int32 inIndex,
                                  Vst::BusInfo& outInfo) override
    {
        // Relies on getBusCount for which buses exist, so the two cannot disagree; each existing
        // kind has index 0 only.
        if (inIndex != 0 || getBusCount(inType, inDirection) == 0)
            return kInvalidArgument;
        outInfo.mediaType = inType;
        outInfo.direction = inDirection;
        // Two audio channels for stereo; for the event bus the number stands for MIDI channels,
        // here one.
        outInfo.channelCount = inType == Vst::kAudio ? 2 : 1;
        CopyText(outInfo.name, inType == Vst::kAudio ? "Stereo Out" : "Midi In", 128);
        outInfo.busType = Vst::kMain;
        outInfo.flags = Vst::BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(Vst::MediaType inType, Vst::BusDirection inDirection, int32 inIndex, TBool) override
    {
        // Nothing is switched, only the bus is checked to exist.
        return inIndex == 0 && getBusCount(inType, inDirection) == 1 ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream* inStream) override
    {
        // A failed read leaves the volume as it was, since ReadVolume assigns only after all 8
        // bytes have arrived.
        return Norvane::TestHost::ReadVolume(inStream, mVolume) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API getState(IBStream* inStream) override
    {
        int32 written = 0;
        // Writes the same 8 raw bytes that ReadVolume takes, which is also what the controller
        // receives in setComponentState.
        return inStream && inStream->write(&mVolume, sizeof mVolume, &written) == kResultOk ? kResultOk : kResultFalse;
    }

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement*, int32 inInputs, Vst::SpeakerArrangement* inOutputs,
                                          int32 inOutputCount) override
    {
        // One arrangement is accepted: no audio input and one stereo output. The count is tested
        // before inOutputs[0] is read, so an empty list is not touched.
        return inInputs == 0 && inOutputCount == 1 && inOutputs[0] == Vst::SpeakerArr::kStereo ? kResultOk
                                                                                              : kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection inDirection, int32 inIndex,
                                         Vst::SpeakerArrangement& outArrangement) override
    {
        // Only the audio output has a speaker arrangement; the event input has none to report.
        if (inDirection != Vst::kOutput || inIndex != 0)
            return kInvalidArgument;
        outArrangement = Vst::SpeakerArr::kStereo;
        return kResultOk;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 inSize) override
    {
        // The voice writes through channelBuffers32 alone, so 64-bit processing has to be turned
        // down here and in setupProcessing.
        return inSize == Vst::kSample32 ? kResultOk : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& inSetup) override
    {
        if (inSetup.symbolicSampleSize != Vst::kSample32)
            return kResultFalse;
        // A rate of zero or less is replaced, because the voice divides by it to get its phase
        // step and decay.
        mSampleRate = inSetup.sampleRate > 0.0 ? inSetup.sampleRate : 44100.0;
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultOk; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& inData) override
    {
        // The voice reads the block's volume changes straight into mVolume, so the saved state
        // follows automation.
        mVoice.Process(inData, mSampleRate, kVolumeId, mVolume);
        return kResultOk;
    }

private:
    // Holds until the host calls setupProcessing.
    double mSampleRate = 44100.0;
    double mVolume = kDefaultVolume;
    Norvane::TestHost::OneVoice mVoice;
};

// Keeps its own copy of the volume, separate from the processor's. The host keeps the two in step,
// through setComponentState after loading and setParamNormalized on changes.
class Controller final : public Vst::IEditController, public Connection
{
public:
    PLAIN_REFCOUNT

    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        // As in Processor, the FUnknown request goes through one fixed base, so the identity
        // pointer stays the same.
        if (Answer<Vst::IEditController>(this, inIid, FUnknown_iid, outObject)
            || Answer<Vst::IEditController>(this, inIid, IPluginBase_iid, outObject)
            || Answer<Vst::IEditController>(this, inIid, Vst::IEditController_iid, outObject)
            || Answer<Vst::IConnectionPoint>(this, inIid, Vst::IConnectionPoint_iid, outObject))
            return kResultOk;
        *outObject = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override
    {
        // Gives up the reference to the host's handler. Without this the handler would stay
        // referenced after the controller has been shut down, as there is no destructor to release
        // it.
        setComponentHandler(nullptr);
        return kResultOk;
    }

    tresult PLUGIN_API setComponentState(IBStream* inStream) override
    {
        // Read into a local first, so an unusable stream leaves the controller's volume alone.
        double volume = 0.0;
        return Norvane::TestHost::ReadVolume(inStream, volume) ? setParamNormalized(kVolumeId, volume) : kResultFalse;
    }
    // The controller has nothing of its own to save: the volume travels in the processor's state,
    // so both calls succeed without using the stream.
    tresult PLUGIN_API setState(IBStream*) override { return kResultOk; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultOk; }
    int32 PLUGIN_API getParameterCount() override { return 1; }
    tresult PLUGIN_API getParameterInfo(int32 inIndex, Vst::ParameterInfo& outInfo) override
    {
        if (inIndex != 0)
            return kInvalidArgument;
        // Clearing everything first leaves the step count at 0, which means a continuous
        // parameter, and the unit text empty.
        outInfo = {};
        outInfo.id = kVolumeId;
        CopyText(outInfo.title, "Volume", 128);
        CopyText(outInfo.shortTitle, "Volume", 128);
        outInfo.defaultNormalizedValue = kDefaultVolume;
        outInfo.flags = Vst::ParameterInfo::kCanAutomate;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID inId, Vst::ParamValue inValue, Vst::String128 outText) override
    {
        if (inId != kVolumeId)
            return kInvalidArgument;
        char text[32];
        // Two decimals, so the default shows as "0.80". snprintf limits the text to the buffer
        // before it is widened.
        std::snprintf(text, sizeof text, "%.2f", inValue);
        CopyText(outText, text, 128);
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(Vst::ParamID inId, Vst::TChar* inText, Vst::ParamValue& outValue) override
    {
        if (inId != kVolumeId || !inText)
            return kInvalidArgument;
        char text[32] = {};
        // The buffer starts zeroed and the loop stops one short of its end, so the text is
        // terminated even when the input is longer than 31 characters. Each character is narrowed
        // to its low byte, which is enough for digits, sign and point.
        for (size_t i = 0; i + 1 < sizeof text && inText[i]; ++i)
            text[i] = static_cast<char>(inText[i]);
        // Reads the number at the start and ignores what follows, so "0.5 x" gives 0.5; text
        // without a leading number is refused. The value is not limited to the range 0 to 1 here.
        return std::sscanf(text, "%lf", &outValue) == 1 ? kResultOk : kResultFalse;
    }
    // Normalized and plain values are the same for the volume, so both conversions return their
    // input, whichever id is asked for.
    Vst::ParamValue PLUGIN_API normalizedParamToPlain(Vst::ParamID, Vst::ParamValue inValue) override { return inValue; }
    Vst::ParamValue PLUGIN_API plainParamToNormalized(Vst::ParamID, Vst::ParamValue inValue) override { return inValue; }
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID inId) override
    {
        // An unknown id reads as 0, as this call has no way to report an error.
        return inId == kVolumeId ? mVolume : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(Vst::ParamID inId, Vst::ParamValue inValue) override
    {
        if (inId != kVolumeId)
            return kInvalidArgument;
        mVolume = inValue;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* inHandler) override
    {
        // The new handler is referenced before the old one is released. If the host sets the same
        // handler again, the other order could drop its last reference while it is still needed.
        if (inHandler)
            inHandler->addRef();
        if (mHandler)
            mHandler->release();
        mHandler = inHandler;
        return kResultOk;
    }
    // A null view tells the host there is no editor of our own.
    IPlugView* PLUGIN_API createView(FIDString) override { return nullptr; }

private:
    double mVolume = kDefaultVolume;
    Vst::IComponentHandler* mHandler = nullptr;
};

// Declared ahead of the class because the destructor resets gFactory, which therefore has to be
// known before the class body.
class Factory;
Factory* gFactory = nullptr;

// The module's one factory, alive while the host holds it.
class Factory final : public IPluginFactory
{
public:
    // The count starts at 1, and that reference goes to the first caller of GetPluginFactory.
    // Releasing the last one deletes the factory, whose destructor clears gFactory so that a later
    // call builds a new one instead of returning a dangling pointer.
    PLAIN_REFCOUNT

    ~Factory() { gFactory = nullptr; }

    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (Answer<IPluginFactory>(this, inIid, FUnknown_iid, outObject)
            || Answer<IPluginFactory>(this, inIid, IPluginFactory_iid, outObject))
            return kResultOk;
        *outObject = nullptr;
        return kNoInterface;
    }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* outInfo) override
    {
        if (!outInfo)
            return kInvalidArgument;
        *outInfo = PFactoryInfo();
        CopyNarrow(outInfo->vendor, "Norvane");
        CopyNarrow(outInfo->url, "https://www.norvane.example");
        CopyNarrow(outInfo->email, "mailto:support@norvane.example");
        outInfo->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    // Index 0 is the processor and 1 the controller; getClassInfo uses the same numbering and
    // range, so a new class changes both, and createInstance too.
    int32 PLUGIN_API countClasses() override { return 2; }
    tresult PLUGIN_API getClassInfo(int32 inIndex, PClassInfo* outInfo) override
    {
        if (!outInfo || inIndex < 0 || inIndex > 1)
            return kInvalidArgument;
        *outInfo = PClassInfo();
        std::memcpy(outInfo->cid, inIndex == 0 ? kProcessorClassId : kControllerClassId, sizeof(TUID));
        outInfo->cardinality = PClassInfo::kManyInstances;
        // The category is how a host tells the two apart: it lists audio effect classes as
        // plug-ins and creates the controller through the processor's class id. Both carry the
        // same name.
        CopyNarrow(outInfo->category, inIndex == 0 ? kVstAudioEffectClass : kVstComponentControllerClass);
        CopyNarrow(outInfo->name, kName);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString inCid, FIDString inIid, void** outObject) override
    {
        *outObject = nullptr;
        FUnknown* object = nullptr;
        // The ids are declared as strings but carry 16 raw bytes, so they are compared by length
        // and not as text.
        if (SameId(reinterpret_cast<const char*>(inCid), kProcessorClassId))
            object = static_cast<Vst::IComponent*>(new Processor);
        else if (SameId(reinterpret_cast<const char*>(inCid), kControllerClassId))
            object = static_cast<Vst::IEditController*>(new Controller);
        else
            return kInvalidArgument;
        // The new object starts with one reference, held here. A successful query makes it two and
        // the release below brings it back to the caller's one. If the interface is unknown, the
        // release takes the count from 1 to 0 and deletes the object, so nothing leaks.
        const tresult result = object->queryInterface(reinterpret_cast<const char*>(inIid), outObject);
        object->release();
        return result;
    }
};

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // The first caller takes over the reference from construction and later callers add one, so
    // each has one to release. There is no lock, so calls must not overlap.
    if (!gFactory)
        gFactory = new Factory;
    else
        gFactory->addRef();
    return gFactory;
}

// Linux hosts call this pair around a module's use and take false as failure to load. There is
// nothing to prepare here, since the factory is built on demand.
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*)
{
    return true;
}

SMTG_EXPORT_SYMBOL bool ModuleExit()
{
    return true;
}

} // extern "C"
