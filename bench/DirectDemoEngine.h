#pragma once

// The demo engine called the way a minimal host would: loaded from its library, engine blocks of
// its preferred size, parameters through SetParameter and MIDI through ProcessMidiEvent, no queues
// and no re-blocking. The benchmarks measure the program's hosting paths against it.

#include "FileTools.h"

#include "Engine/IProcessor.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace BenchTools {

class DirectDemoEngine
{
public:
    DirectDemoEngine(const std::string& inLibraryPath, float inSampleRate) : mSampleRate(inSampleRate)
    {
        if (!mLibrary.LoadLib(inLibraryPath, false))
            throw std::runtime_error(mLibrary.mLastError);
        auto create = reinterpret_cast<Norvane::Processor::GetProcessorFactoryFunction>(
            mLibrary.GetSymbol(Norvane::Processor::kGetProcessorFactoryName));
        mFactory.reset(create ? create() : nullptr);
        mProcessor.reset(mFactory ? mFactory->CreateProcessor() : nullptr);
        mEngine = dynamic_cast<Norvane::Processor::IProcessor_V2*>(mProcessor.get());
        if (!mEngine || !mEngine->Initialize(&mHandler))
            throw std::runtime_error("the demo engine did not start");
        float rate = inSampleRate;
        mBlockSize = mEngine->GetPreferredBlockSize(rate);
        mEngine->mInfo.mBlockSize = mBlockSize;
        mEngine->SetUpProcessing(&rate);
        mLeft.resize(mBlockSize);
        mRight.resize(mBlockSize);
        mFeedback[0].resize(mBlockSize);
        mFeedback[1].resize(mBlockSize);
    }
    ~DirectDemoEngine()
    {
        if (mEngine)
            mEngine->Terminate();
        mProcessor.reset();
        mFactory.reset();
    }
    DirectDemoEngine(const DirectDemoEngine&) = delete;
    DirectDemoEngine& operator=(const DirectDemoEngine&) = delete;

    uint32_t GetBlockSize() const { return mBlockSize; }
    Norvane::Processor::IProcessor_V2& Engine() { return *mEngine; }

    // One engine block: the parameter values, then the MIDI packets (timestamps inside the block),
    // then the audio. Answers the block's last left sample.
    float ProcessEngineBlock(const ParameterPacket* inParams, uint32_t inNbParams, const NorvaneMIDIPacket* inMidi,
                             uint32_t inNbMidi)
    {
        mEngine->BeginParameters();
        for (uint32_t i = 0; i < inNbParams; ++i)
            mEngine->SetParameter(inParams[i].mParamId, inParams[i].mValue);
        mEngine->EndParameters();
        for (uint32_t i = 0; i < inNbMidi; ++i)
            mEngine->ProcessMidiEvent(&inMidi[i]);

        float* outputs[2] = {mLeft.data(), mRight.data()};
        float* feedback[2] = {mFeedback[0].data(), mFeedback[1].data()};
        NorvaneProcessData data;
        data.mTransport.mSampleRate = mSampleRate;
        data.mTransportV3 = data.mTransport;
        data.mOutputs = outputs;
        data.mOutputChannelCount = 2;
        data.mSampleCount = static_cast<int32_t>(mBlockSize);
        data.mFeedbackStreams = feedback;
        data.mFeedbackStreamCount = 2;
        mEngine->ProcessV4(&data);
        return mLeft[mBlockSize - 1];
    }

    // The packet lists of one engine block.
    struct EngineBlockLists
    {
        std::vector<ParameterPacket> mParams;
        std::vector<NorvaneMIDIPacket> mMidi;
    };

    // A host block cut into engine blocks as the engine handler runs it: every engine block, then
    // the host block's outputs. Answers the sum of the engine blocks' last left samples.
    float ProcessHostBlock(const std::vector<EngineBlockLists>& inLists)
    {
        float sink = 0.0f;
        for (const EngineBlockLists& lists : inLists)
            sink += ProcessEngineBlock(lists.mParams.data(), static_cast<uint32_t>(lists.mParams.size()),
                                       lists.mMidi.data(), static_cast<uint32_t>(lists.mMidi.size()));
        CollectOutputs();
        return sink;
    }

    // What a host block's end asks of the engine: its output parameters, messages and MIDI.
    void CollectOutputs()
    {
        ParameterPacket* parameters = nullptr;
        MessagePacket* messages = nullptr;
        NorvaneMIDIPacket* midi = nullptr;
        uint32_t count = 0;
        mEngine->GetOutputParameters(&parameters, &count);
        mEngine->GetOutputMessages(&messages, &count);
        mEngine->GetOutputMidiEvents(&midi, &count);
    }

private:
    class SilentHandler : public Norvane::Processor::IProcessorHandler
    {
    public:
        void Log(const char*, int32_t) override {}
        void DumpData(const void*, size_t) override {}
    };

    float mSampleRate;
    Norvane::DynamicLibrary mLibrary;
    SilentHandler mHandler;
    std::unique_ptr<Norvane::Processor::IProcessorFactory> mFactory;
    std::unique_ptr<Norvane::Processor::IProcessor> mProcessor;
    Norvane::Processor::IProcessor_V2* mEngine = nullptr;
    uint32_t mBlockSize = 0;
    std::vector<float> mLeft, mRight, mFeedback[2];
};

} // namespace BenchTools
