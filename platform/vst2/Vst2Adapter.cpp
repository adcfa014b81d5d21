/*
 * Presents a VST3 component and its controller to a VST2 host as one AEffect. CreateEffect builds
 * an Adapter; its static callbacks find it through the effect's object pointer, and Dispatch
 * answers the opcodes. MIDI events and edits wait in lists and PendingValues slots until the next
 * audio block hands them to the component. Values changed by MIDI or by the component travel back
 * to the controller on a timer. Create has to succeed before the effect is used, effMainsChanged
 * switches processing on and off, and effClose deletes the adapter.
 */
#include "vst2/Vst2Adapter.h"

#include "juce/MessageThreadTimer.h"
#include "juce/ModuleMessageThread.h"
#include "vst2/Vst2Answers.h"
#include "vst2/Vst2Chunk.h"
#include "vst2/XErrorTrap.h"
#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <utf8.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Norvane::Vst2 {

using namespace Steinberg;

namespace {

// Host and effect opcodes that fst leaves unnamed.
constexpr int32_t kHostBeginEdit = 43;
constexpr int32_t kHostEndEdit = 44;
constexpr int32_t kHostIOChanged = 13;
constexpr int32_t kHostUpdateDisplay = 42;
constexpr int32_t kEffectGetTailSize = 52;
constexpr int32_t kEffectEditIdle = 19;
// The largest block the component is given at once: a host's larger block is processed in
// pieces of this size (the product's components process no more than 4096 samples at once).
constexpr int32 kLargestPiece = 4096;
// The longest texts a host's buffers take, in bytes before the terminating zero (a buffer holds
// one byte more). fst's kVstMaxParamStrLen (8) is what the format once promised for a parameter's
// texts, but hosts read more there: a parameter's name takes 32 bytes and its value text 24, as
// hosts have long taken them from effects (names such as "Key Range Low" and "Key Range High" stay
// apart, item names stay whole). The unit label keeps to the 8 bytes: hosts copy it into fixed
// buffers of that size beside the value. fst's kVstMaxProgNameLen (25) counts the zero; its
// experimental vendor and product lengths (128) are more than hosts give, so those two keep the
// zero inside the conventional 64 bytes; it names no effect name length.
constexpr size_t kParamNameLength = 32;
constexpr size_t kParamDisplayLength = 24;
constexpr size_t kParamLabelLength = kVstMaxParamStrLen;
constexpr size_t kProgramNameLength = 24;
constexpr size_t kEffectNameLength = 32;
constexpr size_t kVendorLength = 63;
constexpr size_t kProductLength = 63;
// MakeParamLabel's limit and the length the label is copied with have to agree, or one would cut
// what the other lets through. A different fst constant stops the build here.
static_assert(kVstMaxParamStrLen == 8 && kMaxLabelCharacters == kParamLabelLength);
// What one block can carry from processEvents to processReplacing.
constexpr int32_t kMaxPendingEvents = 2048;
// Numbers 0 to 127 are the control changes, 128 is Vst::kAfterTouch and 129 Vst::kPitchBend.
// Together they form one row per channel in mControllerParams.
constexpr int32_t kMidiControllers = 130; // control changes, channel pressure, pitch bend
constexpr int32_t kMidiChannels = 16;

// Reads up to the terminating zero, so the text has to have one. Text that is no valid UTF-16,
// such as a lone surrogate, gives an empty string.
std::string ToUtf8(const Vst::TChar* inText)
{
    std::u16string text;
    for (const Vst::TChar* c = inText; *c; ++c)
        text.push_back(static_cast<char16_t>(*c));
    std::string result;
    try
    {
        utf8::utf16to8(text.begin(), text.end(), std::back_inserter(result));
    }
    catch (const std::exception&)
    {
        // The conversion may have appended characters before it threw; half a name is not handed
        // out.
        result.clear();
    }
    return result;
}

// queryInterface of an object with one interface.
template <typename Interface>
tresult AnswerInterface(Interface* inSelf, const TUID inIid, void** outObject)
{
    if (!outObject)
        return kInvalidArgument;
    // Asking for FUnknown gives the same object, since each class using this has a single
    // interface.
    if (FUnknownPrivate::iidEqual(inIid, FUnknown::iid) || FUnknownPrivate::iidEqual(inIid, Interface::iid))
    {
        // The reference belongs to the caller, who has to release it.
        inSelf->addRef();
        *outObject = inSelf;
        return kResultOk;
    }
    *outObject = nullptr;
    return kNoInterface;
}

// The host context of both halves: its name, and the messages and attribute lists they send each
// other. It lives as long as the adapter (the halves are released first).
class HostContext : public Vst::IHostApplication
{
public:
    tresult PLUGIN_API getName(Vst::String128 outName) override
    {
        if (!outName)
            return kInvalidArgument;
        // The name's 128 units include the zero, so at most 127 characters are copied. They are
        // widened one by one, which suits an ASCII name.
        size_t i = 0;
        for (; kVst2HostName[i] && i < 127; ++i)
            outName[i] = static_cast<Vst::TChar>(kVst2HostName[i]);
        outName[i] = 0;
        return kResultOk;
    }
    // Class and interface have to name the same type, either a message or an attribute list. The
    // new object goes to the caller with its first reference; any other request leaves a null
    // pointer and kResultFalse.
    tresult PLUGIN_API createInstance(TUID inCid, TUID inIid, void** outObject) override
    {
        if (!outObject)
            return kInvalidArgument;
        *outObject = nullptr;
        if (FUnknownPrivate::iidEqual(inCid, Vst::IMessage::iid) && FUnknownPrivate::iidEqual(inIid, Vst::IMessage::iid))
        {
            *outObject = static_cast<Vst::IMessage*>(new Vst::HostMessage);
            return kResultTrue;
        }
        if (FUnknownPrivate::iidEqual(inCid, Vst::IAttributeList::iid) &&
            FUnknownPrivate::iidEqual(inIid, Vst::IAttributeList::iid))
        {
            *outObject = static_cast<Vst::IAttributeList*>(new Vst::HostAttributeList);
            return kResultTrue;
        }
        return kResultFalse;
    }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        return AnswerInterface<Vst::IHostApplication>(this, inIid, outObject);
    }
    // Owned by the adapter: counting never deletes it.
    uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    std::atomic<uint32> mRefCount{1};
};

// Values waiting for their receiver, one slot per host parameter index: written on any thread,
// taken by the receiver's thread. Never allocates after construction.
class PendingValues
{
public:
    explicit PendingValues(size_t inCount) : mValues(new std::atomic<float>[inCount]), mFlags(new std::atomic<bool>[inCount]), mCount(inCount)
    {
        // Array new leaves the atomics without a dependable value before C++20, so each slot is
        // stored to explicitly.
        for (size_t i = 0; i < inCount; ++i)
        {
            mValues[i].store(0.0f);
            mFlags[i].store(false);
        }
    }
    // The order matters: the value first, then its flag, then mAny. A taker that sees the flag
    // also sees this value or a newer one. Were mAny set first, a Take in between could clear it,
    // miss the flag and leave the value lying until another Put. Two Puts of one index before a
    // Take leave just the later value.
    void Put(size_t inIndex, float inValue)
    {
        if (inIndex >= mCount)
            return;
        mValues[inIndex].store(inValue, std::memory_order_relaxed);
        mFlags[inIndex].store(true, std::memory_order_release);
        mAny.store(true, std::memory_order_release);
    }
    template <typename Function>
    void Take(Function&& inReceive)
    {
        // With nothing waiting this single exchange is the whole cost. It is cleared before the
        // scan, so a Put during the scan sets it again and its value is found now or by the next
        // Take.
        if (!mAny.exchange(false, std::memory_order_acq_rel))
            return;
        // Values arrive in index order, not in the order they were put. The flag is cleared before
        // the value is read, so a Put in between leads to a second delivery and not to a lost one.
        for (size_t i = 0; i < mCount; ++i)
            if (mFlags[i].exchange(false, std::memory_order_acq_rel))
                inReceive(i, mValues[i].load(std::memory_order_relaxed));
    }

private:
    std::unique_ptr<std::atomic<float>[]> mValues;
    std::unique_ptr<std::atomic<bool>[]> mFlags;
    size_t mCount;
    std::atomic<bool> mAny{false};
};

} // namespace

// The handler below holds a reference to the adapter, so its methods are defined further down,
// where the class is complete.
class Adapter;

// The controller's edits become VST2 host calls; the new value also reaches the audio component
// in its next block.
class ComponentHandler : public Vst::IComponentHandler
{
public:
    explicit ComponentHandler(Adapter& inAdapter) : mAdapter(inAdapter) {}
    tresult PLUGIN_API beginEdit(Vst::ParamID inId) override;
    tresult PLUGIN_API performEdit(Vst::ParamID inId, Vst::ParamValue inValue) override;
    tresult PLUGIN_API endEdit(Vst::ParamID inId) override;
    tresult PLUGIN_API restartComponent(int32 inFlags) override;
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        return AnswerInterface<Vst::IComponentHandler>(this, inIid, outObject);
    }
    uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    Adapter& mAdapter;
    std::atomic<uint32> mRefCount{1};
};

// The editor view's frame: the sizes the view asks for wait for the host's next idle call, where
// they are handed to the host on its own GUI thread.
class EditorFrame : public IPlugFrame
{
public:
    // Keeps the size alone and moves it to the origin; a later request replaces one still waiting.
    // The answer kResultTrue means that the request was noted. The view hears of the new size
    // through onSize, after the host has agreed in HandOnViewSize.
    tresult PLUGIN_API resizeView(IPlugView* inView, ViewRect* inNewSize) override
    {
        if (!inView || !inNewSize || inNewSize->getWidth() <= 0 || inNewSize->getHeight() <= 0)
            return kInvalidArgument;
        std::lock_guard<std::mutex> lock(mMutex);
        mPendingSize = ViewRect(0, 0, inNewSize->getWidth(), inNewSize->getHeight());
        return kResultTrue;
    }
    // The size the view asked for since the last call, if any.
    std::optional<ViewRect> TakePendingSize()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::optional<ViewRect> size;
        // Fetching and emptying happen under one lock, so each size is handed on once.
        size.swap(mPendingSize);
        return size;
    }
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        return AnswerInterface<IPlugFrame>(this, inIid, outObject);
    }
    uint32 PLUGIN_API addRef() override { return ++mRefCount; }
    uint32 PLUGIN_API release() override { return --mRefCount; }

private:
    std::mutex mMutex;
    std::optional<ViewRect> mPendingSize;
    std::atomic<uint32> mRefCount{1};
};

// Holds both VST3 halves, the state between blocks and the AEffect itself. As the effect is a
// member, the pointer the host keeps is valid exactly until effClose deletes the adapter.
class Adapter
{
public:
    // Fills in what is known without the plugin. Channel and parameter counts, flags and latency
    // follow in Create, so the effect is not ready for a host after this.
    Adapter(audioMasterCallback inHostCallback, const AdapterSettings& inSettings)
        : mHostCallback(inHostCallback), mSettings(inSettings), mHandler(*this)
    {
        // Fields not set here or in Create stay zero.
        std::memset(&mEffect, 0, sizeof mEffect);
        mEffect.magic = kEffectMagic;
        // The way back from the host's calls: Of reads the adapter from here.
        mEffect.object = this;
        mEffect.dispatcher = &Adapter::Dispatcher;
        mEffect.process = &Adapter::ProcessAccumulating;
        mEffect.processReplacing = &Adapter::ProcessReplacing;
        mEffect.setParameter = &Adapter::SetParameter;
        mEffect.getParameter = &Adapter::GetParameter;
        mEffect.uniqueID = inSettings.mUniqueId;
        mEffect.version = inSettings.mVendorVersion;
        // One program, which the program opcodes call "Default" at index 0.
        mEffect.numPrograms = 1;
        mNotifier.Set(&mEffect, inHostCallback);
    }

    // Also runs when Create gave up halfway, which is why Release checks how far each step had
    // come.
    ~Adapter()
    {
        Release();
        // JUCE's display is closed by now: what it still had to report was dropped.
        mXErrorTrap.reset();
    }

    bool Create(IPluginFactory* inFactory, const TUID inClassId);
    AEffect* GetEffect() { return &mEffect; }

    // ---- what the component handler asks ----
    void HostEdit(int32_t inOpcode, Vst::ParamID inId, float inValue)
    {
        // An edit of a parameter that is not in the host's list has no index and is dropped.
        const int32_t index = IndexOf(inId);
        if (index < 0)
            return;
        // A performed edit carries a value. The begin and end of a gesture pass 0.0 as a filler,
        // which would reset the parameter if it were put here.
        if (inOpcode == audioMasterAutomate)
            mToProcessor->Put(static_cast<size_t>(index), inValue);
        mHostCallback(&mEffect, inOpcode, index, 0, nullptr, inValue);
    }

    // The host reads every value again (audioMasterUpdateDisplay); asked before the host opened
    // the effect, it is told at effOpen, once it knows the effect.
    void UpdateDisplay()
    {
        if (!mOpened)
        {
            mDisplayUpdatePending = true;
            return;
        }
        mHostCallback(&mEffect, kHostUpdateDisplay, 0, 0, nullptr, 0.0f);
    }

    // The component's latency as the effect's initial delay; the host hears of a change.
    void UpdateLatency(bool inTellHost)
    {
        if (!mProcessor)
            return;
        // VST3 counts in unsigned 32 bits, the effect's delay is signed: without the limit a huge
        // latency would turn negative.
        const auto latency = static_cast<int32_t>(std::min<uint32>(mProcessor->getLatencySamples(), INT32_MAX));
        // The initial -1 equals no latency, so the first call stores its value even when that is
        // 0. Later calls with an unchanged value end here and spare the host a notice.
        if (mLatency.exchange(latency) == latency)
            return;
        // Set before the callback, because the host may read the delay while it handles the
        // notice.
        mEffect.initialDelay = latency;
        if (inTellHost)
            mHostCallback(&mEffect, kHostIOChanged, 0, 0, nullptr, 0.0f);
    }

private:
    static Adapter* Of(AEffect* inEffect) { return inEffect ? static_cast<Adapter*>(inEffect->object) : nullptr; }

    // The host's entry for everything but audio and parameter values. Exceptions end here and
    // become the answer 0, as they must not travel through the host's frames.
    static VstIntPtr Dispatcher(AEffect* inEffect, int inOpcode, int inIndex, VstIntPtr inValue, void* inPtr, float inOpt)
    {
        Adapter* adapter = Of(inEffect);
        if (!adapter)
            return 0;
        // Handled outside Dispatch because the adapter deletes itself: no member may be touched
        // afterwards, and the host's effect pointer is dead too.
        if (inOpcode == effClose)
        {
            try
            {
                delete adapter;
            }
            catch (...)
            {
            }
            return 1;
        }
        try
        {
            return adapter->Dispatch(inOpcode, inIndex, inValue, inPtr, inOpt);
        }
        catch (...)
        {
            return 0;
        }
    }

    static void ProcessReplacing(AEffect* inEffect, float** inInputs, float** inOutputs, int inFrames)
    {
        Adapter* adapter = Of(inEffect);
        if (!adapter)
            return;
        try
        {
            adapter->Process(inInputs, inOutputs, inFrames, false);
        }
        catch (...)
        {
            // The block may be half written when something throws, so it is cleared as a whole.
            adapter->Silence(inOutputs, inFrames);
        }
    }

    // The old adding call. After an exception the outputs are left as they are: they hold the
    // host's mix so far, and clearing them would remove other signals as well.
    static void ProcessAccumulating(AEffect* inEffect, float** inInputs, float** inOutputs, int inFrames)
    {
        Adapter* adapter = Of(inEffect);
        if (!adapter)
            return;
        try
        {
            adapter->Process(inInputs, inOutputs, inFrames, true);
        }
        catch (...)
        {
        }
    }

    // The controller takes the value at once, for the display and later reads; the component gets
    // it at the start of its next block. The host is not called back, as the change came from it.
    static void SetParameter(AEffect* inEffect, int inIndex, float inValue)
    {
        Adapter* adapter = Of(inEffect);
        if (!adapter || inIndex < 0 || static_cast<size_t>(inIndex) >= adapter->mParamIds.size())
            return;
        try
        {
            adapter->mController->setParamNormalized(adapter->mParamIds[static_cast<size_t>(inIndex)], inValue);
            adapter->mToProcessor->Put(static_cast<size_t>(inIndex), inValue);
        }
        catch (...)
        {
        }
    }

    // Reads the controller, not the component. A value moved by MIDI or reported by the component
    // shows here after the timer has delivered it.
    static float GetParameter(AEffect* inEffect, int inIndex)
    {
        Adapter* adapter = Of(inEffect);
        if (!adapter || inIndex < 0 || static_cast<size_t>(inIndex) >= adapter->mParamIds.size())
            return 0.0f;
        try
        {
            return static_cast<float>(adapter->mController->getParamNormalized(adapter->mParamIds[static_cast<size_t>(inIndex)]));
        }
        catch (...)
        {
            return 0.0f;
        }
    }

    // Turns a VST3 id into the host's index, or -1 when the id is not listed. With the ids 100, 7
    // and 250 in the list, 7 gives 1.
    int32_t IndexOf(Vst::ParamID inId) const
    {
        const auto found = mParamIndexes.find(inId);
        return found == mParamIndexes.end() ? -1 : found->second;
    }

    bool IsNKSHost() const { return mNotifier.IsNKSHost(); }

    VstIntPtr Dispatch(int inOpcode, int inIndex, VstIntPtr inValue, void* inPtr, float inOpt);
    VstIntPtr VendorSpecific(int inIndex, VstIntPtr inValue, void* inPtr, float inOpt);
    VstIntPtr GetChunk(void* inPtr);
    VstIntPtr SetChunk(VstIntPtr inSize, const void* inPtr);
    void Resume();
    void Suspend();
    void BuildControllerTable();
    void AddMidiEvent(const VstMidiEvent& inEvent);
    void Process(float** inInputs, float** inOutputs, int inFrames, bool inAccumulate);
    // The samples [inStart, inStart + inFrames) of the host's block; the outputs are written from
    // their first sample when inOutputsFromStart, else at inStart.
    void ProcessBlock(float** inInputs, float** inOutputs, int32 inStart, int32 inFrames, bool inOutputsFromStart);
    void Silence(float** inOutputs, int inFrames);
    // Edits from the host's MIDI and the component's reports reach the controller here (message thread).
    void DeliverToController();
    bool ProbeEditor();
    // The editor's view, made once with its frame.
    bool MakeView();
    void ReleaseView();
    VstIntPtr OpenEditor(void* inParent);
    // What the view asked of the host's window since the last idle call.
    void HandOnViewSize();
    void Release();

    AEffect mEffect;
    TUID mClassId{};
    audioMasterCallback mHostCallback;
    AdapterSettings mSettings;
    NKSHostNotifier mNotifier;
    HostContext mHostContext;
    ComponentHandler mHandler;
    EditorFrame mFrame;
    // From the first editor until the adapter ends.
    std::optional<XErrorTrap> mXErrorTrap;
    Norvane::Platform::ModuleMessageThread mMessageThread;
    std::unique_ptr<Norvane::Platform::MessageThreadTimer> mDeliveryTimer;

    IPtr<Vst::IComponent> mComponent;
    IPtr<Vst::IAudioProcessor> mProcessor;
    IPtr<Vst::IEditController> mController;
    IPtr<Vst::IMidiMapping> mMidiMapping;
    IPtr<Vst::IConnectionPoint> mComponentPoint;
    IPtr<Vst::IConnectionPoint> mControllerPoint;
    // These flags record how far Create came, so that Release undoes those steps and no others.
    bool mComponentInitialised = false;
    bool mControllerInitialised = false;
    // False when the component is its own controller; it is then initialised and terminated once,
    // as the component.
    bool mSeparateController = false;
    bool mConnected = false;

    // The host's index is the position in this list, and mParamIndexes is its inverse. Both are
    // filled in Create and only read afterwards, so the audio thread looks things up without a
    // lock.
    std::vector<Vst::ParamID> mParamIds;
    std::unordered_map<Vst::ParamID, int32_t> mParamIndexes;
    // Emptied by the audio thread at the start of a block, while mToController is emptied by the
    // delivery timer.
    std::unique_ptr<PendingValues> mToProcessor;
    std::unique_ptr<PendingValues> mToController;

    // Channels of each audio bus, inputs and outputs.
    std::vector<int32> mInputBusChannels;
    std::vector<int32> mOutputBusChannels;
    std::vector<Vst::AudioBusBuffers> mInputBuses;
    std::vector<Vst::AudioBusBuffers> mOutputBuses;
    // One flat list over all buses; each bus points at its own first channel in it.
    std::vector<float*> mInputPointers;
    std::vector<float*> mOutputPointers;
    std::vector<std::vector<float>> mScratch; // accumulating process
    std::vector<float*> mScratchPointers;

    double mSampleRate = 44100.0;
    // The block size processing is set up for; the host's latest request, applied at the next
    // resume when it comes while processing runs (the scratch and the component keep the size
    // they were set up for until then).
    int32 mMaxBlockSize = 1024;
    int32 mRequestedBlockSize = 1024;
    bool mActive = false;
    // Written by the host's thread (effOpen) and read by whichever thread asks for an update.
    std::atomic<bool> mOpened{false};
    std::atomic<bool> mDisplayUpdatePending{false};
    // -1 stands for not yet asked.
    std::atomic<int32_t> mLatency{-1};
    // Counted here from each resume on, and moved on by every processed piece.
    int64 mProjectSamples = 0;
    Vst::ProcessContext mContext{};

    // The parameter each MIDI controller moves, filled when processing resumes.
    std::vector<Vst::ParamID> mControllerParams;
    // A MIDI controller already resolved to its parameter. mIndex is -1 when the host's list lacks
    // the parameter; the component then gets the change but the controller does not.
    struct PendingChange
    {
        int32 mOffset;
        Vst::ParamID mId;
        int32_t mIndex;
        float mValue;
    };
    // Both lists get their full capacity in Create and AddMidiEvent keeps to it, so filling them
    // does not allocate.
    std::vector<Vst::Event> mPendingEvents;
    std::vector<PendingChange> mPendingChanges;
    Norvane::Vst3::EventList mInputEvents{kMaxPendingEvents};
    Norvane::Vst3::ParameterChanges mInputChanges{512, 64};
    Norvane::Vst3::ParameterChanges mOutputChanges{512, 64};

    bool mHasEditor = false;
    IPtr<IPlugView> mView;
    // The host receives a pointer to this rectangle, so it has to outlive the call.
    ERect mRect{};
    std::vector<char> mChunk; // handed to the host until its next effGetChunk
};

tresult PLUGIN_API ComponentHandler::beginEdit(Vst::ParamID inId)
{
    mAdapter.HostEdit(kHostBeginEdit, inId, 0.0f);
    return kResultOk;
}

// The value narrows to float, the width of both the host's call and the waiting slot.
tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID inId, Vst::ParamValue inValue)
{
    mAdapter.HostEdit(audioMasterAutomate, inId, static_cast<float>(inValue));
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(Vst::ParamID inId)
{
    mAdapter.HostEdit(kHostEndEdit, inId, 0.0f);
    return kResultOk;
}

// Flags can arrive together, so each is tested by itself. A flag not tested here is answered with
// kResultOk and has no effect.
tresult PLUGIN_API ComponentHandler::restartComponent(int32 inFlags)
{
    if (inFlags & (Vst::kLatencyChanged | Vst::kIoChanged))
        mAdapter.UpdateLatency(true);
    if (inFlags & Vst::kParamValuesChanged)
        mAdapter.UpdateDisplay();
    return kResultOk;
}

// Builds the plugin in the order VST3 expects: create, initialise, connect, hand over the state,
// then read parameters and buses. False can come from any of several steps; the caller then
// destroys the adapter, whose Release cleans up.
bool Adapter::Create(IPluginFactory* inFactory, const TUID inClassId)
{
    if (!inFactory)
        return false;
    std::memcpy(mClassId, inClassId, sizeof mClassId);
    Vst::IComponent* component = nullptr;
    if (inFactory->createInstance(inClassId, Vst::IComponent::iid, reinterpret_cast<void**>(&component)) != kResultOk ||
        !component)
        return false;
    // The factory hands over one reference, and owned takes it without adding another.
    mComponent = owned(component);
    mProcessor = FUnknownPtr<Vst::IAudioProcessor>(mComponent);
    if (!mProcessor)
        return false;

    TUID controllerClass{};
    Vst::IEditController* controller = nullptr;
    // Two layouts are accepted: a controller class of its own, or a component that also is the
    // controller. When no separate controller can be made, the component is asked for the
    // interface instead.
    if (mComponent->getControllerClassId(controllerClass) == kResultOk &&
        inFactory->createInstance(controllerClass, Vst::IEditController::iid, reinterpret_cast<void**>(&controller)) ==
            kResultOk &&
        controller)
    {
        mController = owned(controller);
        mSeparateController = true;
    }
    else
    {
        mController = FUnknownPtr<Vst::IEditController>(mComponent);
    }
    if (!mController)
        return false;
    // Runs before either half is initialised, so the controller can have the notifier from the
    // start. The pointer stays the adapter's and is valid as long as the adapter.
    if (mSettings.mControllerCreated)
        mSettings.mControllerCreated(mController, &mNotifier);

    if (mComponent->initialize(&mHostContext) != kResultOk)
        return false;
    // Set after success, since Release terminates what this flag marks as initialised.
    mComponentInitialised = true;
    // A combined object was initialised as the component just now; going through this again would
    // do it twice.
    if (mSeparateController)
    {
        if (mController->initialize(&mHostContext) != kResultOk)
            return false;
        mControllerInitialised = true;
        mComponentPoint = FUnknownPtr<Vst::IConnectionPoint>(mComponent);
        mControllerPoint = FUnknownPtr<Vst::IConnectionPoint>(mController);
        // The halves talk to each other only if both offer a connection point. Each is given the
        // other's, and Release has to undo both.
        if (mComponentPoint && mControllerPoint)
        {
            mComponentPoint->connect(mControllerPoint);
            mControllerPoint->connect(mComponentPoint);
            mConnected = true;
        }
    }
    // Edits reported before the first parameter is listed below find no index and are dropped.
    // That also keeps HostEdit away from mToProcessor, which does not exist yet.
    mController->setComponentHandler(&mHandler);
    mMidiMapping = FUnknownPtr<Vst::IMidiMapping>(mController);

    // The controller starts from the component's state, as in any host.
    {
        IPtr<MemoryStream> state = owned(new MemoryStream);
        if (mComponent->getState(state) == kResultOk)
        {
            // Writing left the stream at its end, where the controller would read nothing.
            state->seek(0, IBStream::kIBSeekSet, nullptr);
            mController->setComponentState(state);
        }
    }

    const int32 count = mController->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        Vst::ParameterInfo info{};
        if (mController->getParameterInfo(i, info) != kResultOk)
            continue;
        // The size before the push is the index of the new entry, so list and map agree. Should an
        // id occur twice, emplace keeps its first index.
        mParamIndexes.emplace(info.id, static_cast<int32_t>(mParamIds.size()));
        mParamIds.push_back(info.id);
    }
    // The number of slots is fixed when they are made, so the parameter list has to be complete by
    // now.
    mToProcessor = std::make_unique<PendingValues>(mParamIds.size());
    mToController = std::make_unique<PendingValues>(mParamIds.size());

    // Every audio bus takes part, as do the event inputs.
    int32 inputs = 0;
    int32 outputs = 0;
    bool hasEventInput = false;
    // Collects the channels of all buses into the flat numbering of VST2. With two stereo outputs
    // numOutputs is 4: the host's outputs 0 and 1 belong to bus 0, outputs 2 and 3 to bus 1.
    for (Vst::BusDirection direction : {Vst::kInput, Vst::kOutput})
    {
        const int32 buses = mComponent->getBusCount(Vst::kAudio, direction);
        for (int32 bus = 0; bus < buses; ++bus)
        {
            // A bus without info counts as having no channels but keeps its entry, so the later
            // buses keep their numbers.
            Vst::BusInfo info{};
            if (mComponent->getBusInfo(Vst::kAudio, direction, bus, info) != kResultOk)
                info.channelCount = 0;
            mComponent->activateBus(Vst::kAudio, direction, bus, true);
            (direction == Vst::kInput ? mInputBusChannels : mOutputBusChannels).push_back(info.channelCount);
            (direction == Vst::kInput ? inputs : outputs) += info.channelCount;
        }
        const int32 eventBuses = mComponent->getBusCount(Vst::kEvent, direction);
        for (int32 bus = 0; bus < eventBuses; ++bus)
            mComponent->activateBus(Vst::kEvent, direction, bus, true);
        if (direction == Vst::kInput && eventBuses > 0)
            hasEventInput = true;
    }
    // Everything a block needs is sized here, ahead of the audio thread.
    mInputBuses.resize(mInputBusChannels.size());
    mOutputBuses.resize(mOutputBusChannels.size());
    mInputPointers.resize(static_cast<size_t>(inputs));
    mOutputPointers.resize(static_cast<size_t>(outputs));
    mPendingEvents.reserve(kMaxPendingEvents);
    mPendingChanges.reserve(kMaxPendingEvents);
    mControllerParams.assign(kMidiChannels * kMidiControllers, Vst::kNoParamId);

    mEffect.numInputs = inputs;
    mEffect.numOutputs = outputs;
    mEffect.numParams = static_cast<int32_t>(mParamIds.size());
    // Needs the initialised controller, and has to come before the flags that tell the host about
    // the editor.
    mHasEditor = ProbeEditor();
    mEffect.flags = effFlagsCanReplacing | effFlagsProgramChunks | (hasEventInput ? effFlagsIsSynth : 0) |
                    (mHasEditor ? effFlagsHasEditor : 0);

    // Known before the host first asks: no call for it.
    UpdateLatency(false);

    mMessageThread.Attach(&mHostContext);
    // The callback uses this adapter, so Release stops and drops the timer before anything else.
    mDeliveryTimer = std::make_unique<Norvane::Platform::MessageThreadTimer>([this] { DeliverToController(); });
    mDeliveryTimer->Start(20);
    return true;
}

// Whether the controller has an editor view to give (the view is released at once). Asked for
// every host, NKS hosts and others alike: a host that is told of an editor expects one to open.
bool Adapter::ProbeEditor()
{
    IPlugView* view = mController->createView(Vst::ViewType::kEditor);
    if (!view)
        return false;
    view->release();
    return true;
}

bool Adapter::MakeView()
{
    // effEditGetRect and OpenEditor both come here. Whichever is first makes the view, and the
    // other finds it.
    if (mView)
        return true;
    if (!mHasEditor)
        return false;
    mView = owned(mController->createView(Vst::ViewType::kEditor));
    if (!mView)
        return false;
    // Set before the view is attached, so a size asked for while it opens is already heard.
    mView->setFrame(&mFrame);
    return true;
}

// The view is removed first, loses its frame and is then released. A size still waiting is thrown
// away, or the next editor's first idle call would apply it.
void Adapter::ReleaseView()
{
    if (!mView)
        return;
    mView->removed();
    mView->setFrame(nullptr);
    mView = nullptr;
    mFrame.TakePendingSize();
}

// The host's window is checked, and what X reports about the module's own calls never reaches the
// host's X error handler: a window that does not exist answers 0.
VstIntPtr Adapter::OpenEditor(void* inParent)
{
    if (!mHasEditor || !inParent)
        return 0;
    if (!mXErrorTrap)
        mXErrorTrap.emplace();
    // The trap has to stand before this question: for a missing window X reports an error, which
    // would otherwise go to the host's handler.
    if (!XErrorTrap::IsWindow(inParent))
        return 0;
    // Tested from left to right: a view, one that embeds into X11 windows, and a successful
    // attach. The first failure skips the rest.
    if (!MakeView() || mView->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue ||
        mView->attached(inParent, kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        // The view was not attached, so it loses its frame and is let go without a call of
        // removed.
        if (mView)
            mView->setFrame(nullptr);
        mView = nullptr;
        return 0;
    }
    return 1;
}

void Adapter::HandOnViewSize()
{
    // Taken even without a view, so an old request does not lie around until one exists.
    const std::optional<ViewRect> size = mFrame.TakePendingSize();
    if (!size || !mView)
        return;
    ViewRect rect = *size;
    mRect.top = 0;
    mRect.left = 0;
    // The VST2 rectangle stores its edges as short.
    mRect.bottom = static_cast<short>(rect.getHeight());
    mRect.right = static_cast<short>(rect.getWidth());
    // An answer of 1 means that the host resized its window. Only then is the view told; otherwise
    // it stays at its present size.
    if (mHostCallback(&mEffect, audioMasterSizeWindow, rect.getWidth(), rect.getHeight(), nullptr, 0.0f) == 1)
        mView->onSize(&rect);
}

// Takes the plugin down in the reverse order of its use. The timer goes first, so no delivery
// meets a controller that is being ended; the message thread is detached after both halves are
// gone. Flags and pointers are reset on the way, so a second call finds nothing to do.
void Adapter::Release()
{
    if (mDeliveryTimer)
        mDeliveryTimer->Stop();
    mDeliveryTimer.reset();
    ReleaseView();
    // Processing has to end before the component is terminated.
    if (mActive)
        Suspend();
    // The halves are parted while both are still initialised.
    if (mConnected)
    {
        mComponentPoint->disconnect(mControllerPoint);
        mControllerPoint->disconnect(mComponentPoint);
        mConnected = false;
    }
    // The handler is a member of this adapter, so the controller must not keep its address beyond
    // this point.
    if (mController)
        mController->setComponentHandler(nullptr);
    if (mControllerInitialised)
        mController->terminate();
    if (mComponentInitialised)
        mComponent->terminate();
    mControllerInitialised = mComponentInitialised = false;
    // The extra interfaces of the two objects are let go before the objects themselves.
    mMidiMapping = nullptr;
    mComponentPoint = mControllerPoint = nullptr;
    mController = nullptr;
    mProcessor = nullptr;
    mComponent = nullptr;
    mMessageThread.Detach();
}

// Answers every opcode except effClose, which Dispatcher handles. Those not listed give 0, which
// VST2 hosts read as not supported.
VstIntPtr Adapter::Dispatch(int inOpcode, int inIndex, VstIntPtr inValue, void* inPtr, float inOpt)
{
    switch (inOpcode)
    {
    case effOpen:
        // Set before the waiting request is repeated, or UpdateDisplay would merely put it off
        // again.
        mOpened = true;
        if (mDisplayUpdatePending.exchange(false))
            UpdateDisplay();
        return 0;
    case kEffectGetTailSize:
    {
        // VST2 reads 0 as "not known" and 1 as no tail.
        const uint32 tail = mProcessor->getTailSamples();
        // An endless tail is the largest unsigned value in VST3 and is limited to INT32_MAX here,
        // so it stays a long positive tail.
        return tail == Vst::kNoTail ? 1 : static_cast<VstIntPtr>(std::min<uint32>(tail, INT32_MAX));
    }
    case effSetSampleRate:
        // The component learns a new rate at the next resume, through setupProcessing.
        if (inOpt > 0.0f)
            mSampleRate = inOpt;
        return 0;
    case effSetBlockSize:
        if (inValue > 0)
        {
            // A host block of 8192 samples is stored as 4096, and Process then cuts each such
            // block into two pieces.
            mRequestedBlockSize = static_cast<int32>(std::min<VstIntPtr>(inValue, kLargestPiece));
            if (!mActive)
                mMaxBlockSize = mRequestedBlockSize;
        }
        return 0;
    case effMainsChanged:
        if (inValue)
            Resume();
        else
            Suspend();
        return 0;
    case effProcessEvents:
    {
        const auto* events = static_cast<const VstEvents*>(inPtr);
        if (!events)
            return 0;
        // The events wait for the next process call. Empty entries and other types, such as system
        // exclusive data, are passed over.
        for (int i = 0; i < events->numEvents; ++i)
        {
            const VstEvent* event = events->events[i];
            if (event && event->type == kVstMidiType)
                AddMidiEvent(*reinterpret_cast<const VstMidiEvent*>(event));
        }
        return 1;
    }
    case effGetParamName:
    case effGetParamLabel:
    case effGetParamDisplay:
    {
        if (!inPtr || inIndex < 0 || static_cast<size_t>(inIndex) >= mParamIds.size())
            return 0;
        const Vst::ParamID id = mParamIds[static_cast<size_t>(inIndex)];
        std::string text;
        if (inOpcode == effGetParamDisplay)
        {
            // The text is made from the controller's current value. When the controller has no
            // text for it, the host gets an empty one and still the answer 1.
            Vst::String128 display{};
            if (mController->getParamStringByValue(id, mController->getParamNormalized(id), display) == kResultOk)
                text = ToUtf8(display);
            CopyText(text, static_cast<char*>(inPtr), kParamDisplayLength + 1);
            return 1;
        }
        Vst::ParameterInfo info{};
        if (mController->getParameterInfo(inIndex, info) != kResultOk)
            return 0;
        // The label depends on the host: for "semitones" an NKS host gets "semi" and another one
        // "semitone".
        if (inOpcode == effGetParamName)
            CopyText(ToUtf8(info.title), static_cast<char*>(inPtr), kParamNameLength + 1);
        else
            CopyText(MakeParamLabel(ToUtf8(info.units), IsNKSHost()), static_cast<char*>(inPtr), kParamLabelLength + 1);
        return 1;
    }
    case effCanBeAutomated:
    {
        Vst::ParameterInfo info{};
        return inIndex >= 0 && mController->getParameterInfo(inIndex, info) == kResultOk &&
               (info.flags & Vst::ParameterInfo::kCanAutomate) != 0;
    }
    case effString2Parameter:
    {
        if (!inPtr || inIndex < 0 || static_cast<size_t>(inIndex) >= mParamIds.size())
            return 0;
        // The host's text is UTF-8 and the controller reads UTF-16. Broken UTF-8 answers 0 and
        // leaves the parameter alone.
        std::u16string text;
        const std::string utf8 = static_cast<const char*>(inPtr);
        try
        {
            utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(text));
        }
        catch (const std::exception&)
        {
            return 0;
        }
        std::vector<Vst::TChar> chars(text.begin(), text.end());
        // The controller reads up to a zero, which the vector does not bring along.
        chars.push_back(0);
        Vst::ParamValue value = 0.0;
        const Vst::ParamID id = mParamIds[static_cast<size_t>(inIndex)];
        if (mController->getParamValueByString(id, chars.data(), value) != kResultOk)
            return 0;
        // Goes the same way as a change by the host, so both halves get the value.
        SetParameter(&mEffect, inIndex, static_cast<float>(value));
        return 1;
    }
    case effGetProgram:
        return 0;
    case effSetProgram:
        return 0;
    case effGetProgramName:
        CopyText("Default", static_cast<char*>(inPtr), kProgramNameLength + 1);
        return 0;
    case effGetProgramNameIndexed:
        // Just the one program exists, so other indexes answer 0 and leave the buffer as it was.
        if (inIndex != 0)
            return 0;
        CopyText("Default", static_cast<char*>(inPtr), kProgramNameLength + 1);
        return 1;
    case effGetChunk:
        return GetChunk(inPtr);
    case effSetChunk:
        return SetChunk(inValue, inPtr);
    case effEditGetRect:
    {
        // The host's pointer is cleared before anything can fail, so an answer of 0 leaves no
        // stale rectangle behind.
        if (!inPtr)
            return 0;
        *static_cast<ERect**>(inPtr) = nullptr;
        if (!mHasEditor)
            return 0;
        // The view made for the size is the one the editor opens with.
        ViewRect rect{};
        // When the view gives no size, mRect keeps its former values, which are zeros at first.
        if (MakeView() && mView->getSize(&rect) == kResultOk)
        {
            mRect.top = 0;
            mRect.left = 0;
            mRect.bottom = static_cast<short>(rect.getHeight());
            mRect.right = static_cast<short>(rect.getWidth());
        }
        *static_cast<ERect**>(inPtr) = &mRect;
        return 1;
    }
    case effEditOpen:
        return OpenEditor(inPtr);
    case effEditClose:
        ReleaseView();
        return 0;
    case kEffectEditIdle:
        // The host's GUI thread: the view's size requests go to the host from here. What reaches
        // the controller is delivered by the module's timer alone, on JUCE's message thread.
        HandOnViewSize();
        return 0;
    case effVendorSpecific:
        return VendorSpecific(inIndex, inValue, inPtr, inOpt);
    case effCanDo:
        return AnswerCanDo(static_cast<const char*>(inPtr));
    case effGetPlugCategory:
        return kPlugCategSynth;
    case effGetEffectName:
        CopyText(mSettings.mEffectName, static_cast<char*>(inPtr), kEffectNameLength + 1);
        // The answer tells whether there was a buffer to fill.
        return inPtr ? 1 : 0;
    case effGetVendorString:
        CopyText(mSettings.mVendor, static_cast<char*>(inPtr), kVendorLength + 1);
        return inPtr ? 1 : 0;
    case effGetProductString:
        CopyText(mSettings.mProduct, static_cast<char*>(inPtr), kProductLength + 1);
        return inPtr ? 1 : 0;
    case effGetVendorVersion:
        return mSettings.mVendorVersion;
    case effGetVstVersion:
        return kAdapterVstVersion;
    case effSetProcessPrecision:
        // Setup and processing use 32-bit samples throughout, so double precision is declined.
        return inValue == kVstProcessPrecision32 ? 1 : 0;
    default:
        return 0;
    }
}

VstIntPtr Adapter::VendorSpecific(int inIndex, VstIntPtr inValue, void* inPtr, float inOpt)
{
    // The class of the audio component, as 16 bytes.
    constexpr int32_t kClassQueryUpper = static_cast<int32_t>(CCONST('s', 't', 'C', 'A'));
    constexpr int32_t kClassQueryLower = static_cast<int32_t>(CCONST('s', 't', 'C', 'a'));
    constexpr VstIntPtr kClassIdQuery = CCONST('F', 'U', 'I', 'D');
    constexpr VstIntPtr kMouseWheel = CCONST('W', 'h', 'e', 'e');
    // The index may have a capital or a small last letter. No size comes with this request: the
    // host's buffer has to take the 16 bytes of the class id.
    if ((inIndex == kClassQueryUpper || inIndex == kClassQueryLower) && inValue == kClassIdQuery)
    {
        if (!inPtr)
            return 0;
        std::memcpy(inPtr, mClassId, sizeof mClassId);
        return 1;
    }
    // The wheel's distance comes in inOpt and goes to the open view; without a view the host gets
    // 0.
    if (inIndex == kClassQueryUpper && inValue == kMouseWheel)
    {
        if (!mView)
            return 0;
        return mView->onWheel(inOpt) == kResultTrue ? 1 : 0;
    }
    intptr_t answer = 0;
    // What is left is tried as an NKS request. The result says whether its family is known, answer
    // is what the host receives, and reports such as a changed view mode are printed to the
    // console.
    if (AnswerNKSVendorSpecific(inIndex, inValue, inPtr, answer, std::cout))
        return answer;
    return 0;
}

// Packs the states of both halves into one block and lends it to the host: inPtr receives the
// address, the return value is the size. On failure the address is null and the size 0, while the
// former chunk stays as it is.
VstIntPtr Adapter::GetChunk(void* inPtr)
{
    if (!inPtr)
        return 0;
    *static_cast<void**>(inPtr) = nullptr;
    IPtr<MemoryStream> componentStream = owned(new MemoryStream);
    IPtr<MemoryStream> controllerStream = owned(new MemoryStream);
    if (mComponent->getState(componentStream) != kResultOk || mController->getState(controllerStream) != kResultOk)
        return 0;
    // After getState the stream stands behind the last byte written, so its position is the size.
    const auto bytes = [](MemoryStream& inStream) {
        int64 size = 0;
        inStream.tell(&size);
        return std::vector<char>(inStream.getData(), inStream.getData() + size);
    };
    std::vector<char> chunk;
    if (!WriteChunk(bytes(*componentStream), bytes(*controllerStream), chunk))
        return 0;
    // The chunk handed out last time lives until now.
    mChunk.swap(chunk);
    *static_cast<void**>(inPtr) = mChunk.data();
    return static_cast<VstIntPtr>(mChunk.size());
}

VstIntPtr Adapter::SetChunk(VstIntPtr inSize, const void* inPtr)
{
    std::vector<char> componentState;
    std::vector<char> controllerState;
    // Read into copies of their own: the host may hand back the chunk it was given, which stays
    // as it is.
    if (inSize <= 0 || !ReadChunk(inPtr, static_cast<size_t>(inSize), componentState, controllerState))
        return 0;
    // Rewinds after writing, so that the receiver starts at the first byte. An empty state becomes
    // an empty stream without a write.
    const auto stream = [](std::vector<char>& inBytes) {
        IPtr<MemoryStream> result = owned(new MemoryStream);
        if (!inBytes.empty())
            result->write(inBytes.data(), static_cast<int32>(inBytes.size()), nullptr);
        result->seek(0, IBStream::kIBSeekSet, nullptr);
        return result;
    };
    IPtr<MemoryStream> component = stream(componentState);
    // A state the component refuses ends here, before the controller has been touched.
    if (mComponent->setState(component) != kResultOk)
        return 0;
    // The component has read the stream to some point, and the controller needs it from the start.
    component->seek(0, IBStream::kIBSeekSet, nullptr);
    mController->setComponentState(component);
    // The controller's own state comes last, so it has the final say over what the component's
    // state set.
    if (mController->setState(stream(controllerState)) != kResultOk)
        return 0;
    return 1;
}

// Prepares all buffers for the current block size and then starts the component. A call while
// processing runs changes nothing.
void Adapter::Resume()
{
    if (mActive)
        return;
    mMaxBlockSize = mRequestedBlockSize;
    BuildControllerTable();
    // One buffer per output channel for the adding process call, allocated here so that the audio
    // thread does not have to.
    mScratch.assign(mOutputPointers.size(), std::vector<float>(static_cast<size_t>(mMaxBlockSize), 0.0f));
    mScratchPointers.resize(mOutputPointers.size());
    // The buffers may have moved with the new size, so the pointers are taken anew.
    for (size_t c = 0; c < mScratch.size(); ++c)
        mScratchPointers[c] = mScratch[c].data();
    // VST3 wants the setup before the component becomes active. When either step fails mActive
    // stays false, and process calls give silence.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, mMaxBlockSize, mSampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk)
        return;
    if (mComponent->setActive(true) != kResultOk)
        return;
    mProcessor->setProcessing(true);
    mProjectSamples = 0;
    mActive = true;
    // The latency may follow the rate and block size.
    UpdateLatency(true);
}

// The reverse of the start: processing ends before the component becomes inactive. Events and
// changes still waiting are dropped, or they would sound at the next resume.
void Adapter::Suspend()
{
    if (!mActive)
        return;
    mActive = false;
    mProcessor->setProcessing(false);
    mComponent->setActive(false);
    mPendingEvents.clear();
    mPendingChanges.clear();
}

// Asks the controller for the parameter of each MIDI controller on bus 0. The row is the channel:
// channel 2 with controller 7 lies at 2 * 130 + 7 = 267. Without a mapping all entries stay
// kNoParamId and AddMidiEvent drops the controllers. A changed mapping takes effect at the next
// resume.
void Adapter::BuildControllerTable()
{
    mControllerParams.assign(kMidiChannels * kMidiControllers, Vst::kNoParamId);
    if (!mMidiMapping)
        return;
    for (int16 channel = 0; channel < kMidiChannels; ++channel)
        for (int32 controller = 0; controller < kMidiControllers; ++controller)
        {
            Vst::ParamID id = Vst::kNoParamId;
            if (mMidiMapping->getMidiControllerAssignment(0, channel, static_cast<Vst::CtrlNumber>(controller), id) ==
                kResultOk)
                mControllerParams[static_cast<size_t>(channel * kMidiControllers + controller)] = id;
        }
}

void Adapter::AddMidiEvent(const VstMidiEvent& inEvent)
{
    // The upper half of the status byte is the kind and the lower half the channel: 0x93 is a
    // note-on for channel 3, counted from 0. Data bytes carry seven bits, so the masks keep notes
    // and controllers within 0 to 127.
    const uint8_t status = static_cast<uint8_t>(inEvent.midiData[0] & 0xF0);
    const int16 channel = static_cast<int16>(inEvent.midiData[0] & 0x0F);
    const uint8_t data1 = static_cast<uint8_t>(inEvent.midiData[1] & 0x7F);
    const uint8_t data2 = static_cast<uint8_t>(inEvent.midiData[2] & 0x7F);
    // A negative offset counts as the block's start. The upper end is limited in Process, where
    // the block's length is known.
    const int32 offset = std::max(0, inEvent.deltaFrames);

    int32 controller = -1;
    float value = 0.0f;
    switch (status)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
    {
        // A full list drops further notes, as growing it would allocate on the host's audio
        // thread.
        if (mPendingEvents.size() >= static_cast<size_t>(kMaxPendingEvents))
            return;
        Vst::Event event{};
        event.busIndex = 0;
        event.sampleOffset = offset;
        // MIDI uses a note-on with velocity 0 as a note-off, so it goes on to the last branch and
        // ends the note with velocity 0. A velocity of 127 becomes 1.0. The id -1 means that the
        // note has none and is found by channel and pitch.
        if (status == 0x90 && data2 > 0)
        {
            event.type = Vst::Event::kNoteOnEvent;
            event.noteOn = {channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
        }
        else if (status == 0xA0)
        {
            event.type = Vst::Event::kPolyPressureEvent;
            event.polyPressure = {channel, static_cast<int16>(data1), data2 / 127.0f, -1};
        }
        else
        {
            event.type = Vst::Event::kNoteOffEvent;
            event.noteOff = {channel, static_cast<int16>(data1), status == 0x80 ? data2 / 127.0f : 0.0f, -1, 0.0f};
        }
        mPendingEvents.push_back(event);
        return;
    }
    case 0xB0:
        controller = data1;
        value = data2 / 127.0f;
        break;
    case 0xD0:
        controller = Vst::kAfterTouch;
        // Channel pressure has a single data byte, so the value is in the first one.
        value = data1 / 127.0f;
        break;
    case 0xE0:
        controller = Vst::kPitchBend;
        // The low seven bits come first. The centre, bytes 0x00 and 0x40, gives 8192 / 16383,
        // about 0.50003, and the full range ends at exactly 1.0.
        value = static_cast<float>((data2 << 7) | data1) / 16383.0f;
        break;
    default:
        return;
    }
    if (controller < 0 || controller >= kMidiControllers || mPendingChanges.size() >= static_cast<size_t>(kMaxPendingEvents))
        return;
    const Vst::ParamID id = mControllerParams[static_cast<size_t>(channel * kMidiControllers + controller)];
    // The controller moves no parameter, so there is nothing to hand on.
    if (id == Vst::kNoParamId)
        return;
    // The host's index is looked up here once, so the pieces of the block need not search for it.
    mPendingChanges.push_back({offset, id, IndexOf(id), value});
}

// Clears every channel the host gave a buffer for; used when the effect is not active or
// processing threw.
void Adapter::Silence(float** inOutputs, int inFrames)
{
    if (!inOutputs || inFrames <= 0)
        return;
    for (size_t c = 0; c < mOutputPointers.size(); ++c)
        if (inOutputs[c])
            std::memset(inOutputs[c], 0, sizeof(float) * static_cast<size_t>(inFrames));
}

// Runs one host block, in pieces when it is longer than the component was set up for. Waiting
// events and changes belong to this block alone and are emptied at its end.
void Adapter::Process(float** inInputs, float** inOutputs, int inFrames, bool inAccumulate)
{
    if (inFrames <= 0 || !inOutputs)
        return;
    // Not active: replaced outputs are cleared, while added ones stay, since adding silence
    // changes nothing. What was waiting is dropped, so that it does not sound later.
    if (!mActive)
    {
        if (!inAccumulate)
            Silence(inOutputs, inFrames);
        mPendingEvents.clear();
        mPendingChanges.clear();
        return;
    }
    // What the host placed beyond its block belongs to the block's last sample.
    for (PendingChange& change : mPendingChanges)
        change.mOffset = std::min(change.mOffset, inFrames - 1);
    // Without this limit an event at or beyond the block's end would fit no piece and be lost,
    // which for a note-off means a hanging note.
    for (Vst::Event& event : mPendingEvents)
        event.sampleOffset = std::min(event.sampleOffset, inFrames - 1);
    // With 1000 frames and a largest block of 512 the pieces start at 0 and 512 and have 512 and
    // 488 frames. An event at 600 falls into the second one, at offset 88.
    for (int32 start = 0; start < inFrames; start += mMaxBlockSize)
    {
        const int32 frames = std::min<int32>(mMaxBlockSize, inFrames - start);
        if (!inAccumulate)
        {
            ProcessBlock(inInputs, inOutputs, start, frames, false);
            continue;
        }
        // The scratch holds one piece, so each is written from its first sample and then added at
        // its place in the host's block.
        ProcessBlock(inInputs, mScratchPointers.data(), start, frames, true);
        for (size_t c = 0; c < mOutputPointers.size(); ++c)
            for (int32 i = 0; i < frames; ++i)
                inOutputs[c][start + i] += mScratch[c][static_cast<size_t>(i)];
    }
    mPendingEvents.clear();
    mPendingChanges.clear();
}

// Gives the component one piece: collects its changes and events, points the buses at the samples,
// describes the time and calls process. Reported values are put aside for the controller.
void Adapter::ProcessBlock(float** inInputs, float** inOutputs, int32 inStart, int32 inFrames, bool inOutputsFromStart)
{
    // The lists still hold the previous piece; left there, its notes would sound again.
    mInputChanges.Clear();
    mOutputChanges.Clear();
    mInputEvents.Clear();
    int32 queueIndex = 0;
    // Edits have no position of their own, so they go to sample 0 of the host block's first piece.
    // They are added before the MIDI changes, whose later points then follow them in the same
    // parameter's queue.
    if (inStart == 0)
        mToProcessor->Take([&](size_t inIndex, float inValue) {
            if (Vst::IParamValueQueue* queue = mInputChanges.addParameterData(mParamIds[inIndex], queueIndex))
                queue->addPoint(0, inValue, queueIndex);
        });
    const int32 end = inStart + inFrames;
    for (const PendingChange& change : mPendingChanges)
    {
        // The end does not belong to the piece, so a change right on a border goes to the next
        // piece and to that one alone.
        if (change.mOffset < inStart || change.mOffset >= end)
            continue;
        if (Vst::IParamValueQueue* queue = mInputChanges.addParameterData(change.mId, queueIndex))
            queue->addPoint(change.mOffset - inStart, change.mValue, queueIndex);
        // The controller did not see the MIDI, so it is told as well, or its display would stay
        // behind.
        if (change.mIndex >= 0)
            mToController->Put(static_cast<size_t>(change.mIndex), change.mValue);
    }
    for (const Vst::Event& pending : mPendingEvents)
    {
        if (pending.sampleOffset < inStart || pending.sampleOffset >= end)
            continue;
        // A copy is moved to the piece's own count; the waiting list keeps the offsets of the
        // whole block.
        Vst::Event event = pending;
        event.sampleOffset -= inStart;
        mInputEvents.addEvent(event);
    }

    // Runs on across the buses, because the host numbers the channels without regard to them.
    size_t channel = 0;
    for (size_t bus = 0; bus < mInputBuses.size(); ++bus)
    {
        mInputBuses[bus].numChannels = mInputBusChannels[bus];
        mInputBuses[bus].silenceFlags = 0;
        mInputBuses[bus].channelBuffers32 = mInputPointers.data() + channel;
        // The host may leave out inputs altogether or single channels of them; the component then
        // gets a null pointer there.
        for (int32 c = 0; c < mInputBusChannels[bus]; ++c, ++channel)
            mInputPointers[channel] = inInputs && inInputs[channel] ? inInputs[channel] + inStart : nullptr;
    }
    channel = 0;
    for (size_t bus = 0; bus < mOutputBuses.size(); ++bus)
    {
        mOutputBuses[bus].numChannels = mOutputBusChannels[bus];
        mOutputBuses[bus].silenceFlags = 0;
        mOutputBuses[bus].channelBuffers32 = mOutputPointers.data() + channel;
        // In the scratch each piece begins at 0, in the host's own buffers at the piece's start.
        for (int32 c = 0; c < mOutputBusChannels[bus]; ++c, ++channel)
            mOutputPointers[channel] = inOutputs[channel] + (inOutputsFromStart ? 0 : inStart);
    }

    // Built anew for each piece. A host without time information counts as playing; the flag is
    // taken away below if the host says that it stands still.
    mContext.state = Vst::ProcessContext::kPlaying;
    mContext.sampleRate = mSampleRate;
    mContext.projectTimeSamples = mProjectSamples;
    // The host answers with the address of its time info as an integer, or with 0 when it has
    // none.
    if (const auto* time = reinterpret_cast<const VstTimeInfo*>(
            mHostCallback(&mEffect, audioMasterGetTime, 0, kVstTempoValid | kVstTimeSigValid, nullptr, 0.0f)))
    {
        // Tempo and time signature are taken only when the host marks them as valid. Otherwise the
        // context may still hold older numbers, but without the flag that declares them.
        if (time->flags & kVstTempoValid)
        {
            mContext.tempo = time->tempo;
            mContext.state |= Vst::ProcessContext::kTempoValid;
        }
        if (time->flags & kVstTimeSigValid)
        {
            mContext.timeSigNumerator = time->timeSigNumerator;
            mContext.timeSigDenominator = time->timeSigDenominator;
            mContext.state |= Vst::ProcessContext::kTimeSigValid;
        }
        if (!(time->flags & kVstTransportPlaying))
            mContext.state &= ~Vst::ProcessContext::kPlaying;
    }

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = inFrames;
    data.numInputs = static_cast<int32>(mInputBuses.size());
    data.numOutputs = static_cast<int32>(mOutputBuses.size());
    data.inputs = mInputBuses.empty() ? nullptr : mInputBuses.data();
    data.outputs = mOutputBuses.empty() ? nullptr : mOutputBuses.data();
    data.inputParameterChanges = &mInputChanges;
    data.outputParameterChanges = &mOutputChanges;
    data.inputEvents = &mInputEvents;
    data.processContext = &mContext;
    // After a failed call the outputs may hold anything, so this piece is cleared.
    if (mProcessor->process(data) != kResultOk)
        for (size_t c = 0; c < mOutputPointers.size(); ++c)
            std::memset(mOutputPointers[c], 0, sizeof(float) * static_cast<size_t>(inFrames));
    // Moves on after a failed piece too, so the position keeps step with the host's samples.
    mProjectSamples += inFrames;

    // What the component reports goes to the controller, as any host hands it on.
    for (int32 q = 0; q < mOutputChanges.getParameterCount(); ++q)
    {
        Vst::IParamValueQueue* queue = mOutputChanges.getParameterData(q);
        int32 points = queue ? queue->getPointCount() : 0;
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        const int32_t index = queue ? IndexOf(queue->getParameterId()) : -1;
        // The last point is the value at the piece's end, and the controller needs no more than
        // that. Parameters the host's list lacks are left out.
        if (points > 0 && index >= 0 && queue->getPoint(points - 1, offset, value) == kResultOk)
            mToController->Put(static_cast<size_t>(index), static_cast<float>(value));
    }
}

// Hands what the audio thread put aside to the controller. A value that changed several times
// since the last run arrives once, with its newest state.
void Adapter::DeliverToController()
{
    if (!mController || !mToController)
        return;
    // Exceptions are caught for each value, so one failing parameter does not keep the rest from
    // arriving.
    mToController->Take([this](size_t inIndex, float inValue) {
        try
        {
            mController->setParamNormalized(mParamIds[inIndex], inValue);
        }
        catch (...)
        {
        }
    });
}

// The entry for a plugin's main function: returns a finished effect, or null when callback,
// factory or any step of Create fails.
AEffect* CreateEffect(audioMasterCallback inHostCallback, IPluginFactory* inFactory, const TUID inClassId,
                      const AdapterSettings& inSettings)
{
    if (!inHostCallback || !inFactory)
        return nullptr;
    try
    {
        // Owned here until Create has succeeded, so each failing path destroys the adapter with
        // all it had made.
        auto adapter = std::make_unique<Adapter>(inHostCallback, inSettings);
        if (!adapter->Create(inFactory, inClassId))
            return nullptr;
        // From here on the host holds the effect, and effClose is what deletes the adapter.
        return adapter.release()->GetEffect();
    }
    catch (...)
    {
        return nullptr;
    }
}

} // namespace Norvane::Vst2
