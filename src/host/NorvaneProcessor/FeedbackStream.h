#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Norvane::WrapperLib {

// 80 ms of one engine feedback signal (a per-sample float signal for meters and scopes in the
// editor), written by the audio thread and read by the editor. When full, new samples are dropped;
// old ones are never overwritten. One cell always stays empty.
class FeedbackRing
{
public:
    explicit FeedbackRing(uint64_t inCapacity);
    FeedbackRing(const FeedbackRing&) = delete;
    FeedbackRing& operator=(const FeedbackRing&) = delete;

    // trunc(rate x 0.08) + 1 cells, in single precision: 3,529 at 44,100 Hz, 3,841 at 48,000 Hz.
    // A rate that is not a positive number gives 1 cell (nothing fits); rates are capped at
    // kMaxSampleRate.
    static uint64_t CapacityForSampleRate(float inSampleRate);
    static constexpr float kMaxSampleRate = 1536000.0f;

    // Producer: copies as many of the n samples as fit; answers the number written.
    uint64_t Write(const float* inSamples, uint64_t inCount);
    // Consumer: copies at most inMaximum samples; answers the number copied.
    uint64_t Read(float* outSamples, uint64_t inMaximum);
    // Consumer: drops everything written so far.
    void Drain();

    uint64_t GetCapacity() const { return mCapacity; }

private:
    alignas(64) std::atomic<uint64_t> mWrite{0};
    alignas(64) std::atomic<uint64_t> mRead{0};
    uint64_t mCapacity;
    std::unique_ptr<float[]> mBuffer;
};

// One feedback stream of an engine: its current ring and the sample rate the ring was sized for.
// The lock flag (bit 0) guards the swap of the ring against the editor's reader; the audio thread
// writes without it. Set-up (SetSampleRate) never runs while the audio thread processes.
class FeedbackStream
{
public:
    FeedbackStream() = default;
    ~FeedbackStream();
    FeedbackStream(const FeedbackStream&) = delete;
    FeedbackStream& operator=(const FeedbackStream&) = delete;
    // Moves the ring; only while nobody reads or writes either stream.
    FeedbackStream(FeedbackStream&& ioOther) noexcept;
    FeedbackStream& operator=(FeedbackStream&& ioOther) noexcept;

    // Replaces the ring by an empty one sized for the rate, unless the rate is the stored one.
    void SetSampleRate(float inSampleRate);
    float GetSampleRate() const { return mSampleRate; }

    // Audio thread: writes into the current ring (none before the first SetSampleRate).
    uint64_t Write(const float* inSamples, uint64_t inCount);
    // Editor: reads from the current ring under the lock flag.
    uint64_t Read(float* outSamples, uint64_t inMaximum);

    // The lock flag: test-and-set of bit 0, sleeping 1 ms between tries.
    void Lock();
    void Unlock();

    FeedbackRing* GetRing() const { return mRing.load(std::memory_order_acquire); }

private:
    std::atomic<uint32_t> mLockFlag{0};
    std::atomic<FeedbackRing*> mRing{nullptr};
    float mSampleRate = 0.0f;
};

} // namespace Norvane::WrapperLib
