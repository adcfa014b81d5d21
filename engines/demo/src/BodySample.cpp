/*
 * Turns a sample file's path into a unit-energy mono impulse on a worker thread and passes it to
 * the audio thread through two atomic pointers. Request stores the newest path and wakes Run,
 * which calls Load and publishes the result in mPending. Acquire moves it to mActive and puts the
 * displaced impulse in mRetired for Run to delete, so an impulse has one owner at a time. The path
 * and the flags are guarded by mMutex, which Acquire never takes. A failed load travels the same
 * way as an impulse without taps, so it also removes the previous resonance.
 */
#include "BodySample.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include <dlfcn.h>

namespace Norvane::DemoEngine {

namespace {

// How often an idle worker looks for an impulse the audio thread gave back.
constexpr auto kIdlePoll = std::chrono::milliseconds(50);
// Files longer than this are not body responses: refused before anything is read.
constexpr sf_count_t kMaxFrames = 10 * 192000;
constexpr int kMaxChannels = 8;

// libsndfile, loaded from the system's library path the first time a body sample is read, so that
// loading the engine does not load it and the codec libraries it pulls in.
struct SndFile
{
    SndFile()
    {
        // Tried once per process, through the static in Get: if the library is absent, every later
        // load gives an impulse without taps.
        mLibrary = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (mLibrary == nullptr)
            return;
        mOpen = reinterpret_cast<decltype(mOpen)>(::dlsym(mLibrary, "sf_open"));
        mReadFloatFrames = reinterpret_cast<decltype(mReadFloatFrames)>(::dlsym(mLibrary, "sf_readf_float"));
        mClose = reinterpret_cast<decltype(mClose)>(::dlsym(mLibrary, "sf_close"));
    }
    ~SndFile()
    {
        if (mLibrary != nullptr)
            ::dlclose(mLibrary);
    }
    SndFile(const SndFile&) = delete;
    SndFile& operator=(const SndFile&) = delete;

    // All three functions are needed, so a library lacking one of them counts as not loaded.
    bool IsLoaded() const { return mOpen != nullptr && mReadFloatFrames != nullptr && mClose != nullptr; }

    static const SndFile& Get()
    {
        static const SndFile library;
        return library;
    }

    void* mLibrary = nullptr;
    SNDFILE* (*mOpen)(const char*, int, SF_INFO*) = nullptr;
    sf_count_t (*mReadFloatFrames)(SNDFILE*, float*, sf_count_t) = nullptr;
    int (*mClose)(SNDFILE*) = nullptr;
};

} // namespace

BodySampleLoader::~BodySampleLoader()
{
    // The worker must be joined first, or it could publish another impulse after mPending has been
    // emptied.
    Stop();
    delete mPending.exchange(nullptr);
    delete mRetired.exchange(nullptr);
    delete mActive;
    mActive = nullptr;
}

bool BodySampleLoader::Request(const void* inData, uint32_t inSize)
{
    if (inData == nullptr && inSize > 0)
        return false;
    const char* text = static_cast<const char*>(inData);
    size_t length = 0;
    // The zero byte is optional: the scan also ends at inSize. A text of exactly 1024 bytes is
    // accepted, one of 1025 refused.
    while (length < inSize && text[length] != '\0')
        ++length;
    if (length > kMaxPathBytes)
        return false;

    std::lock_guard<std::mutex> lock(mMutex);
    const std::string path(text != nullptr ? text : "", length);
    // Nothing asked for and nothing loaded: no worker is needed for it.
    if (path.empty() && !mEverRequested)
        return true;
    mEverRequested = true;
    // Overwrites a path the worker has not picked up yet, so of several quick requests only the
    // last is read.
    mRequested = path;
    mHasRequest = true;
    mProgress.store(0.1f, std::memory_order_relaxed);
    // The worker starts with the first real request, and again with the first one after a Stop. It
    // blocks on mMutex until this call returns.
    if (!mWorker.joinable() && !mStopping)
        mWorker = std::thread([this] { Run(); });
    mWake.notify_one();
    return true;
}

std::string BodySampleLoader::GetLoadedPath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLoadedPath;
}

bool BodySampleLoader::IsBusy() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Run swaps one flag for the other under a single lock, so there is no moment between them
    // when a pending request looks finished.
    return mHasRequest || mWorking;
}

const BodyImpulse* BodySampleLoader::Acquire()
{
    // The previous impulse goes back only when the worker has taken the last one given back.
    if (mRetired.load(std::memory_order_acquire) == nullptr)
    {
        if (BodyImpulse* next = mPending.exchange(nullptr, std::memory_order_acq_rel))
        {
            if (mActive != nullptr)
                mRetired.store(mActive, std::memory_order_release);
            mActive = next;
        }
    }
    // An impulse without taps stays in mActive, to be retired like any other, but the caller sees
    // null.
    return mActive != nullptr && !mActive->mTaps.empty() ? mActive : nullptr;
}

void BodySampleLoader::Stop()
{
    {
        // The lock is released before the join, because Run needs the mutex to leave its loop. A
        // load in progress is finished first.
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mWake.notify_one();
    }
    if (mWorker.joinable())
        mWorker.join();
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = false;
}

void BodySampleLoader::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStopping)
    {
        // Acquire does not notify, so the timeout is what gets a retired impulse deleted while no
        // request arrives.
        mWake.wait_for(lock, kIdlePoll, [this] { return mStopping || mHasRequest; });
        delete mRetired.exchange(nullptr, std::memory_order_acq_rel);
        if (mStopping || !mHasRequest)
            continue;
        const std::string path = mRequested;
        mHasRequest = false;
        mWorking = true;
        mProgress.store(0.5f, std::memory_order_relaxed);
        // The file is read without the lock, so Request, GetLoadedPath and IsBusy do not wait for
        // the disk.
        lock.unlock();

        BodyImpulse* impulse = Load(path);
        // An impulse the audio thread never took is replaced.
        delete mPending.exchange(impulse, std::memory_order_acq_rel);

        lock.lock();
        // Reading the impulse after publishing it works because only this thread deletes impulses
        // while it runs. Load never answers null.
        mLoadedPath = impulse->mTaps.empty() ? std::string() : path;
        mWorking = false;
        // A request made meanwhile is still to be read.
        if (!mHasRequest)
            mProgress.store(1.0f, std::memory_order_relaxed);
    }
}

BodyImpulse* BodySampleLoader::Load(const std::string& inPath)
{
    auto* impulse = new BodyImpulse();
    if (inPath.empty())
        return impulse;
    const SndFile& sndFile = SndFile::Get();
    if (!sndFile.IsLoaded())
        return impulse;
    SF_INFO info;
    // libsndfile expects the format field to be zero when a file is opened for reading.
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sndFile.mOpen(inPath.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return impulse;
    if (info.channels >= 1 && info.channels <= kMaxChannels && info.frames > 0 && info.frames <= kMaxFrames)
    {
        // Only the start of a longer file is used: at most 2048 frames of 8 channels, 16,384
        // floats.
        const sf_count_t frames = std::min<sf_count_t>(info.frames, BodyImpulse::kMaxTaps);
        std::vector<float> interleaved(static_cast<size_t>(frames * info.channels));
        const sf_count_t read = sndFile.mReadFloatFrames(file, interleaved.data(), frames);
        // Sized by the frames actually delivered, so a truncated file gives fewer taps and a
        // failed read none.
        impulse->mTaps.assign(static_cast<size_t>(std::max<sf_count_t>(read, 0)), 0.0f);
        // Channels are added, not averaged; the scaling below removes the difference in level.
        for (sf_count_t i = 0; i < read; ++i)
            for (int c = 0; c < info.channels; ++c)
                impulse->mTaps[static_cast<size_t>(i)] += interleaved[static_cast<size_t>(i * info.channels + c)];
        double energy = 0.0;
        for (float tap : impulse->mTaps)
            energy += static_cast<double>(tap) * tap;
        // The negated comparison also catches NaN. Near silence is dropped, since scaling it to
        // unit energy would only amplify noise.
        if (!(energy > 1.0e-12) || !std::isfinite(energy))
            impulse->mTaps.clear();
        else
            for (float& tap : impulse->mTaps)
                tap = static_cast<float>(tap / std::sqrt(energy));
    }
    sndFile.mClose(file);
    return impulse;
}

} // namespace Norvane::DemoEngine
