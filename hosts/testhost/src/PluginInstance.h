#pragma once

#include "ComponentHandler.h"
#include "HostApplication.h"
#include "Module.h"

#include "vst3/EventList.h"
#include "vst3/ParameterChanges.h"

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <memory>
#include <string>
#include <vector>

namespace Norvane::TestHost {

// One plug-in instance as a host makes it: the audio component and its edit controller, both
// initialised with the host context, connected to each other, the controller given the component
// handler and the component's state. Processing runs block by block on the calling thread with
// the host's own buffers, parameter changes and events.
class PluginInstance
{
public:
    // Creates the class inClassId (null: the module's first "Audio Module Class") and the edit
    // controller the component names (or the component itself when it is its own controller).
    // Null, with the reason in outError, when either cannot be created or initialised; whatever
    // was made is then terminated and released. inHandler may be null.
    static std::unique_ptr<PluginInstance> Create(const std::shared_ptr<Module>& inModule, HostApplication* inHost,
                                                  ComponentHandler* inHandler, std::string& outError,
                                                  const Steinberg::TUID inClassId = nullptr);

    // Stops processing, disconnects the two halves, terminates and releases them.
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    Steinberg::Vst::IComponent* GetComponent() const { return mComponent; }
    Steinberg::Vst::IAudioProcessor* GetProcessor() const { return mProcessor; }
    Steinberg::Vst::IEditController* GetController() const { return mController; }
    bool IsSingleComponent() const { return mSingleComponent; }
    bool IsConnected() const { return mConnected; }

    // Processing. StartProcessing sets the processing up (32-bit samples, realtime), makes
    // buffers for every audio bus, activates the default-active buses, then setActive(true) and
    // setProcessing(true). False when the component refuses the set-up or activation.
    bool StartProcessing(double inSampleRate, Steinberg::int32 inMaxBlockSize);
    void StopProcessing();
    bool IsProcessing() const { return mProcessing; }

    // What the next Process call hands over; cleared after each call.
    Norvane::Vst3::ParameterChanges& GetInputParameterChanges() { return mInputChanges; }
    Norvane::Vst3::EventList& GetInputEvents() { return mInputEvents; }
    bool AddParameterChange(Steinberg::Vst::ParamID inId, Steinberg::int32 inSampleOffset, Steinberg::Vst::ParamValue inValue);
    bool AddNoteOn(Steinberg::int32 inSampleOffset, Steinberg::int16 inPitch, float inVelocity, Steinberg::int16 inChannel = 0);
    bool AddNoteOff(Steinberg::int32 inSampleOffset, Steinberg::int16 inPitch, float inVelocity = 0.0f,
                    Steinberg::int16 inChannel = 0);

    // What the last Process call received from the component.
    Norvane::Vst3::ParameterChanges& GetOutputParameterChanges() { return mOutputChanges; }
    Norvane::Vst3::EventList& GetOutputEvents() { return mOutputEvents; }

    // Processes one block of inNumSamples (at most the maximum block size) with the pending
    // changes and events; the output buffers are cleared before. kResultFalse when not processing
    // or the size is out of range.
    Steinberg::tresult Process(Steinberg::int32 inNumSamples);
    // Samples of a bus channel (null for a bus or channel that does not exist). Inputs are the
    // host's to fill; they keep their content across blocks.
    float* GetInputChannel(Steinberg::int32 inBus, Steinberg::int32 inChannel);
    const float* GetOutputChannel(Steinberg::int32 inBus, Steinberg::int32 inChannel) const;
    Steinberg::Vst::ProcessContext& GetProcessContext() { return mContext; }

    // State as the host keeps it in a project. The Get calls answer false when the object fails.
    bool GetComponentState(std::vector<char>& outState) const;
    bool SetComponentState(const std::vector<char>& inState);
    bool GetControllerState(std::vector<char>& outState) const;
    bool SetControllerState(const std::vector<char>& inState);
    // The component's current state handed to the controller (setComponentState).
    bool SyncControllerWithComponent();
    // A component state handed to the controller (setComponentState), as a host does after giving
    // it to the component.
    bool SetControllerComponentState(const std::vector<char>& inState);

private:
    struct BusBuffers
    {
        std::vector<std::vector<float>> mChannels;
        std::vector<float*> mPointers;
    };

    PluginInstance() = default;
    bool Initialise(HostApplication* inHost, ComponentHandler* inHandler, const Steinberg::TUID inClassId,
                    std::string& outError);
    void Release();
    void MakeBuffers(Steinberg::Vst::BusDirection inDirection, std::vector<BusBuffers>& outBuffers,
                     std::vector<Steinberg::Vst::AudioBusBuffers>& outBusBuffers, Steinberg::int32 inMaxBlockSize);

    std::shared_ptr<Module> mModule; // outlives the objects it made
    Steinberg::IPtr<Steinberg::Vst::IComponent> mComponent;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> mProcessor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> mController;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mComponentPoint;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> mControllerPoint;
    bool mComponentInitialised = false;
    bool mControllerInitialised = false;
    bool mSingleComponent = false;
    bool mConnected = false;

    bool mProcessing = false;
    Steinberg::int32 mMaxBlockSize = 0;
    std::vector<BusBuffers> mInputs;
    std::vector<BusBuffers> mOutputs;
    std::vector<Steinberg::Vst::AudioBusBuffers> mInputBuses;
    std::vector<Steinberg::Vst::AudioBusBuffers> mOutputBuses;
    Norvane::Vst3::ParameterChanges mInputChanges;
    Norvane::Vst3::ParameterChanges mOutputChanges;
    Norvane::Vst3::EventList mInputEvents;
    Norvane::Vst3::EventList mOutputEvents;
    Steinberg::Vst::ProcessContext mContext{};
};

} // namespace Norvane::TestHost
