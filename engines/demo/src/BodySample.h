#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Norvane::DemoEngine {

// The impulse response of the piano's body, read from a sample file: mono, at most kMaxTaps taps,
// scaled to unit energy. No taps: no body resonance.
struct BodyImpulse
{
    static constexpr int kMaxTaps = 2048;
    std::vector<float> mTaps;
};

// Reads the body sample named by the engine's sample parameter on a worker thread of its own and
// hands each result to the audio thread without a lock: the worker publishes a new impulse, the
// audio thread takes it at the start of a block and gives back the one it replaced, which the
// worker deletes. The audio thread never allocates, frees, locks or waits here.
class BodySampleLoader
{
public:
    static constexpr size_t kMaxPathBytes = 1024;

    BodySampleLoader() = default;
    ~BodySampleLoader();
    BodySampleLoader(const BodySampleLoader&) = delete;
    BodySampleLoader& operator=(const BodySampleLoader&) = delete;

    // Any thread but the audio thread: asks for the file (text up to the first zero byte, at most
    // kMaxPathBytes bytes); an empty text removes the resonance. False for a longer text.
    bool Request(const void* inData, uint32_t inSize);
    // The path of the last impulse made ready (empty when none, or when the file could not be
    // read), and whether a request is still being worked on.
    std::string GetLoadedPath() const;
    bool IsBusy() const;
    // Any thread (never waits): 0 before any request, 0.1 asked for, 0.5 being read, 1 done.
    float GetProgress() const { return mProgress.load(std::memory_order_relaxed); }

    // Audio thread: the impulse in effect for the next block (null: none).
    const BodyImpulse* Acquire();

    // Stops the worker; the impulses are kept. Not while a block is processed.
    void Stop();

private:
    void Run();
    static BodyImpulse* Load(const std::string& inPath);

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::string mRequested;
    bool mHasRequest = false;
    bool mWorking = false;
    bool mStopping = false;
    bool mEverRequested = false; // a file was asked for once: an empty text has something to remove
    std::string mLoadedPath;
    std::thread mWorker;

    std::atomic<BodyImpulse*> mPending{nullptr}; // worker -> audio thread
    std::atomic<BodyImpulse*> mRetired{nullptr}; // audio thread -> worker
    BodyImpulse* mActive = nullptr;              // audio thread
    std::atomic<float> mProgress{0.0f};
};

} // namespace Norvane::DemoEngine
