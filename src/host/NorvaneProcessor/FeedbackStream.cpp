/*
 * Carries float samples from one writer to one reader through a circular buffer that is replaced
 * when the sample rate changes. Each side stores only its own index and loads the other's, so the
 * ring itself needs no lock. The stream adds a flag, held by the reader while it uses the ring and
 * by a rate change while it swaps and deletes the old one. The writer takes no flag, so it must be
 * stopped during a swap or move.
 */
#include "FeedbackStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace Norvane::WrapperLib {

FeedbackRing::FeedbackRing(uint64_t inCapacity)
    : mCapacity(std::max<uint64_t>(inCapacity, 1)), mBuffer(new float[std::max<uint64_t>(inCapacity, 1)]())
{
}

uint64_t FeedbackRing::CapacityForSampleRate(float inSampleRate)
{
    // Written negated so that NaN also takes this exit.
    if (!(inSampleRate > 0.0f))
        return 1;
    const float rate = std::min(inSampleRate, kMaxSampleRate);
    const volatile float cells = rate * 0.08f; // single precision, as the capacity is defined
    return static_cast<uint64_t>(cells) + 1;
}

uint64_t FeedbackRing::Write(const float* inSamples, uint64_t inCount)
{
    if (inSamples == nullptr || inCount == 0)
        return 0;
    const uint64_t write = mWrite.load(std::memory_order_relaxed);
    const uint64_t read = mRead.load(std::memory_order_acquire);
    // One cell stays free because equal indices mean empty. With 8 cells, write 6 and read 2 leave
    // 2 + 8 - 1 - 6 = 3; write 1 and read 4 leave 2.
    const uint64_t room = write < read ? read - write - 1 : read + mCapacity - 1 - write;
    const uint64_t count = std::min(room, inCount);
    if (count == 0)
        return 0;
    // For 3 samples at index 6 of 8, two go to the end and one to the start, and the next index is
    // 9 - 8 = 1.
    const uint64_t first = std::min(count, mCapacity - write);
    std::memcpy(mBuffer.get() + write, inSamples, first * sizeof(float));
    if (count > first)
        std::memcpy(mBuffer.get(), inSamples + first, (count - first) * sizeof(float));
    uint64_t next = write + count;
    if (next >= mCapacity)
        next -= mCapacity;
    // Release after the copy: a reader that sees the new index also sees the samples.
    mWrite.store(next, std::memory_order_release);
    return count;
}

uint64_t FeedbackRing::Read(float* outSamples, uint64_t inMaximum)
{
    if (outSamples == nullptr || inMaximum == 0)
        return 0;
    const uint64_t write = mWrite.load(std::memory_order_acquire);
    const uint64_t read = mRead.load(std::memory_order_relaxed);
    const uint64_t available = write >= read ? write - read : write + mCapacity - read;
    const uint64_t count = std::min(available, inMaximum);
    if (count == 0)
        return 0;
    const uint64_t first = std::min(count, mCapacity - read);
    std::memcpy(outSamples, mBuffer.get() + read, first * sizeof(float));
    if (count > first)
        std::memcpy(outSamples + first, mBuffer.get(), (count - first) * sizeof(float));
    uint64_t next = read + count;
    if (next >= mCapacity)
        next -= mCapacity;
    mRead.store(next, std::memory_order_release);
    return count;
}

void FeedbackRing::Drain()
{
    mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release);
}

FeedbackStream::~FeedbackStream()
{
    delete mRing.exchange(nullptr);
}

FeedbackStream::FeedbackStream(FeedbackStream&& ioOther) noexcept
    : mRing(ioOther.mRing.exchange(nullptr)), mSampleRate(ioOther.mSampleRate)
{
    ioOther.mSampleRate = 0.0f;
}

FeedbackStream& FeedbackStream::operator=(FeedbackStream&& ioOther) noexcept
{
    if (this != &ioOther)
    {
        // The source gives up its ring first, so two streams never own the same one. Without the
        // self check the ring would survive but the rate would end at 0.
        delete mRing.exchange(ioOther.mRing.exchange(nullptr));
        mSampleRate = ioOther.mSampleRate;
        ioOther.mSampleRate = 0.0f;
    }
    return *this;
}

void FeedbackStream::Lock()
{
    // fetch_or answers the previous value, so a clear bit 0 means this call took the flag. It does
    // not nest: calling Read while holding it would never return.
    while (mLockFlag.fetch_or(1u, std::memory_order_acquire) & 1u)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FeedbackStream::Unlock()
{
    mLockFlag.fetch_and(~1u, std::memory_order_release);
}

void FeedbackStream::SetSampleRate(float inSampleRate)
{
    if (inSampleRate == mSampleRate)
        return;
    // Built before the flag is taken so that the reader waits as briefly as possible.
    auto* fresh = new FeedbackRing(FeedbackRing::CapacityForSampleRate(inSampleRate));
    mSampleRate = inSampleRate;
    Lock();
    // Read keeps the flag until its copy ends, so no Read call can still be using the old ring
    // when it is deleted.
    FeedbackRing* old = mRing.exchange(fresh, std::memory_order_acq_rel);
    if (old != nullptr)
        old->Drain();
    delete old;
    Unlock();
}

uint64_t FeedbackStream::Write(const float* inSamples, uint64_t inCount)
{
    FeedbackRing* ring = mRing.load(std::memory_order_acquire);
    return ring != nullptr ? ring->Write(inSamples, inCount) : 0;
}

uint64_t FeedbackStream::Read(float* outSamples, uint64_t inMaximum)
{
    Lock();
    FeedbackRing* ring = mRing.load(std::memory_order_acquire);
    const uint64_t count = ring != nullptr ? ring->Read(outSamples, inMaximum) : 0;
    Unlock();
    return count;
}

} // namespace Norvane::WrapperLib
