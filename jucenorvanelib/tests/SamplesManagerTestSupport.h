/*
 * Stands in for the samples manager in tests, so a load or a resolve can succeed, fail or throw
 * without touching an audio file. A test sets the public result fields, runs the code that loads,
 * then reads mLoads. Only SetSampleFromPath keeps a record and calls listeners; the other
 * overrides give fixed answers or hand back the fields.
 */
#pragma once

#include "actions/ISamplesManager.h"
#include "actions/SamplesManagerLife.h"

#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace samplestest {

using Norvane::JuceNorvaneLib::ISamplesManager;

// A samples manager that records the loads it is asked for and answers with a chosen code.
class FakeSamplesManager : public ISamplesManager
{
public:
    FakeSamplesManager() { Norvane::JuceNorvaneLib::ListSamplesManager(this, true); }
    ~FakeSamplesManager() override { Norvane::JuceNorvaneLib::ListSamplesManager(this, false); }

    bool AddPath(int32_t, const std::string&, int32_t& outIndex, int32_t) override
    {
        outIndex = -1;
        return false;
    }
    bool SplitPath(const std::string&, std::string&, std::string&, int32_t&) override { return false; }
    int ResolveSample(const AudioSample& inSample, std::string& outFullPath) override
    {
        // Filled before the throw, because the exception carries this path too.
        outFullPath = inSample.mPath;
        if (mResolveThrows)
            throw std::filesystem::filesystem_error("status", outFullPath,
                                                    std::make_error_code(std::errc::permission_denied));
        return mResolveCode;
    }
    bool ReplacePath(int32_t, int32_t, const std::string&, int32_t) override { return false; }
    int UpdateSample(const AudioSample&, uint32_t, bool, std::string&) override { return kSampleOk; }
    int SetSampleFromPath(const std::string& inPath, uint32_t inParamId, bool inSendToProcessor) override
    {
        // Recorded before the code is chosen, so refused loads are listed too: "a.wav" for
        // parameter 1, sent to the processor, gives "a.wav -> 1 checked".
        mLoads.push_back(inPath + " -> " + std::to_string(inParamId) + (inSendToProcessor ? " checked" : ""));
        // An empty path wins over mLoadCode, even when that is kSampleOk.
        const int code = inPath.empty() ? kSampleEmptyPath : mLoadCode;
        // A real manager tells its listeners of the sample it resolved.
        if (mTellListeners)
        {
            // Walks a copy: a listener that adds or removes itself during the call would otherwise
            // change the set under the loop.
            const std::set<IListener*> listeners = mListeners;
            for (IListener* listener : listeners)
                listener->SampleStatusChanged(inParamId, code, inPath);
        }
        return code;
    }
    int SetProcessorPath(const std::string&, uint32_t) override { return kSampleOk; }
    std::string GetSamplesFolder() const override { return {}; }
    // The same sample answers for every parameter id.
    AudioSample GetAudioSample(uint32_t) override { return mCurrent; }
    const std::vector<uint32_t>& GetSampleParamIds() const override { return mIds; }
    const std::vector<std::string>& GetExtensions() const override { return mExtensions; }

    int mLoadCode = kSampleOk;
    int mResolveCode = kSampleOk;
    bool mResolveThrows = false; // ResolveSample throws as for a folder that cannot be read
    AudioSample mCurrent;
    std::vector<std::string> mLoads;
    std::vector<uint32_t> mIds{1};
    std::vector<std::string> mExtensions{".wav"};
    bool mTellListeners = false;
};

} // namespace samplestest
