// A small engine for the engine-hosting tests, built in variants (see CMakeLists.txt):
//   TEST_ENGINE_VERSION  interface version: 2 (whole host blocks) or 4 (engine blocks)
//   TEST_ENGINE_BLOCK    the engine block size it asks for
//   TEST_ENGINE_FACTORY  1: GetProcessorFactory answers null; 2: the library exports no factory
//
// Parameters: "level" (id 10, continuous), "mode" (id 11, 3 values), "blob" (id 12, data) and
// "cpu_load" (id 13). Each output channel c receives "level" plus the sum of the input channels
// c, c + 2, c + 4 ..., so a test can tell which inputs reached it. In Terminate it reports through
// its handler the engine block size the host left in its info. The transport of the last block
// can be read back as parameters 20 (sample rate), 21 (tempo), 22 (playing), 23 (offline) and 24
// (musical position), which it does not announce.

#include "IProcessor.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#ifndef TEST_ENGINE_VERSION
#define TEST_ENGINE_VERSION 2
#endif
#ifndef TEST_ENGINE_BLOCK
#define TEST_ENGINE_BLOCK 64
#endif
#ifndef TEST_ENGINE_FACTORY
#define TEST_ENGINE_FACTORY 0
#endif
#ifndef TEST_ENGINE_NAME
#define TEST_ENGINE_NAME "TestEngine"
#endif

namespace {

using Norvane::Processor::IProcessorHandler;
using Norvane::Processor::ParamInfo;

struct ParamSpec
{
    int32_t mId;
    const char* mName;
    uint32_t mValuesNb;
};

constexpr ParamSpec kParams[] = {{10, "level", 0}, {11, "mode", 3}, {12, "blob", 0}, {13, "cpu_load", 0}};
constexpr int32_t kLevelId = 10;
constexpr int32_t kBlobId = 12;

class TestEngine final : public Norvane::Processor::IProcessor_V2
{
public:
    TestEngine()
    {
        mInfo.mParameterNumber = static_cast<int32_t>(sizeof(kParams) / sizeof(kParams[0]));
        mInfo.mOutputChannels = 2;
        mInfo.mInputChannels = 4;
        mInfo.mFeedbackStreams = 0;
        mInfo.mBlockSize = 64;
        mInfo.mInterfaceVersion = TEST_ENGINE_VERSION;
    }

    const ProcessorInfo* GetInfo() override { return &mInfo; }

    bool Process(NorvaneProcessData* ioData) override { return Render(ioData); }
    bool ProcessV3(NorvaneProcessData* ioData) override { return Render(ioData); }
    bool ProcessV4(NorvaneProcessData* ioData) override { return Render(ioData); }

    bool SetUpProcessing(float*) override { return true; }
    bool Initialize(IProcessorHandler* inHandler) override
    {
        mHandler = inHandler;
        return true;
    }
    bool Terminate() override
    {
        if (mHandler)
            mHandler->Log(("info block size " + std::to_string(mInfo.mBlockSize)).c_str(), 0);
        return true;
    }
    bool SetState(const void*, uint32_t*) override { return true; }
    bool GetState(void*, uint32_t* ioSize) override
    {
        *ioSize = 0;
        return true;
    }
    bool GetParameter(int32_t inId, float* outValue) override
    {
        auto found = mValues.find(inId);
        if (found == mValues.end())
            return false;
        *outValue = found->second;
        return true;
    }
    bool SetParameter(int32_t inId, float inValue) override
    {
        if (inId < 10 || inId > 13 || inId == kBlobId)
            return false;
        mValues[inId] = inValue;
        return true;
    }
    bool GetParameterData(int32_t inId, void* outData, uint32_t* ioSize) override
    {
        if (inId != kBlobId || *ioSize < mBlob.size())
            return false;
        std::memcpy(outData, mBlob.data(), mBlob.size());
        *ioSize = static_cast<uint32_t>(mBlob.size());
        return true;
    }
    bool SetParameterData(int32_t inId, const void* inData, uint32_t* ioSize) override
    {
        if (inId != kBlobId)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(inData);
        mBlob.assign(bytes, bytes + (bytes ? *ioSize : 0));
        return true;
    }
    bool GetParameterInfo(uint32_t inIndex, int32_t* outId, ParamInfo* outInfo) override
    {
        if (inIndex >= sizeof(kParams) / sizeof(kParams[0]))
            return false;
        *outId = kParams[inIndex].mId;
        std::strncpy(outInfo->mName, kParams[inIndex].mName, sizeof(outInfo->mName) - 1);
        outInfo->mValuesNb = kParams[inIndex].mValuesNb;
        return true;
    }
    bool BeginParameters() override { return true; }
    bool EndParameters() override { return true; }
    uint32_t GetPreferredBlockSize(float) override { return TEST_ENGINE_BLOCK; }

private:
    bool Render(NorvaneProcessData* ioData)
    {
        if (!ioData || !ioData->mOutputs)
            return false;
        const NorvaneTransport& transport = TEST_ENGINE_VERSION >= 3 ? ioData->mTransportV3 : ioData->mTransport;
        mValues[20] = transport.mSampleRate;
        mValues[21] = transport.mTempo;
        mValues[22] = transport.mIsPlaying;
        mValues[23] = static_cast<float>(transport.mIsOffline);
        mValues[24] = ioData->mMusicalPosition;
        auto found = mValues.find(kLevelId);
        const float level = found == mValues.end() ? 0.0f : found->second;
        for (int32_t channel = 0; channel < ioData->mOutputChannelCount && channel < 2; ++channel)
        {
            float* out = ioData->mOutputs[channel];
            if (!out)
                continue;
            for (int32_t i = 0; i < ioData->mSampleCount; ++i)
            {
                float sum = level;
                for (int32_t input = channel; ioData->mInputs && input < ioData->mInputChannelCount; input += 2)
                    if (ioData->mInputs[input])
                        sum += ioData->mInputs[input][i];
                out[i] = sum;
            }
        }
        return true;
    }

    std::map<int32_t, float> mValues;
    std::vector<unsigned char> mBlob;
};

class TestFactory final : public Norvane::Processor::IProcessorFactory
{
public:
    TestFactory()
    {
        std::strncpy(mVersion, "1.2.3", sizeof(mVersion) - 1);
        std::strncpy(mVendor, "Test Vendor", sizeof(mVendor) - 1);
        std::strncpy(mName, TEST_ENGINE_NAME, sizeof(mName) - 1);
    }
    Norvane::Processor::IProcessor* CreateProcessor() override { return new (std::nothrow) TestEngine(); }
};

} // namespace

#if TEST_ENGINE_FACTORY != 2
extern "C" __attribute__((visibility("default"))) Norvane::Processor::IProcessorFactory* GetProcessorFactory()
{
#if TEST_ENGINE_FACTORY == 1
    return nullptr;
#else
    return new (std::nothrow) TestFactory();
#endif
}
#else
// Something to export, so that the library loads but has no factory.
extern "C" __attribute__((visibility("default"))) int TestEngineWithoutFactory()
{
    return 1;
}
#endif
