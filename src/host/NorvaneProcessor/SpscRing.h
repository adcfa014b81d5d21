#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Norvane::WrapperLib {

// Single-producer, single-consumer ring of N + 1 cells that holds at most N entries. Nothing
// blocks and nothing allocates: the cells live inside the object, which is built once.
// The write index belongs to the producer and the read index, 64 bytes further, to the consumer,
// so that the two never share a cache line; the cells follow the read index directly.
// Empty: write == read. Full: (write + 1) mod (N + 1) == read.
// A cell is always written before it is read: the cells are left as the memory holds them, so
// that making a ring touches only its indices (a ring in fresh pages costs memory as it fills),
// and a ring made in memory that reads as zeros already touches nothing (kInZeroedMemory).
template <typename T, size_t N>
class alignas(64) SpscRing
{
    static_assert(N > 0, "a ring holds at least one entry");
    static_assert(std::is_trivially_copyable<T>::value, "ring entries are copied by value");

public:
    static constexpr size_t kCapacity = N;
    static constexpr uint64_t kCells = uint64_t(N) + 1;

    // A tag for a ring made in memory that reads as zeros already (fresh pages from the system).
    struct InZeroedMemory
    {
    };
    static constexpr InZeroedMemory kInZeroedMemory{};

    SpscRing()
        : mWrite(0)
        , mWritePadding{}
        , mRead(0)
    {
    }
    // The indices are not written: their zeros are the memory's own, and their page is not taken
    // from the system before the ring is used (or PrefaultIndices).
    explicit SpscRing(InZeroedMemory) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Producer. False when the ring is full; the entry is then not stored.
    bool Push(const T& inEntry)
    {
        const uint64_t write = mWrite.load(std::memory_order_relaxed);
        const uint64_t next = write + 1 == kCells ? 0 : write + 1;
        if (next == mRead.load(std::memory_order_acquire))
            return false;
        std::memcpy(mCells + write * sizeof(T), &inEntry, sizeof(T));
        mWrite.store(next, std::memory_order_release);
        return true;
    }

    // Producer: whether a push would be refused now.
    bool IsFull() const
    {
        const uint64_t write = mWrite.load(std::memory_order_relaxed);
        const uint64_t next = write + 1 == kCells ? 0 : write + 1;
        return next == mRead.load(std::memory_order_acquire);
    }

    // Consumer. False when the ring is empty.
    bool Pop(T& outEntry)
    {
        // The producer's index is read first: polling an empty ring is then much cheaper for both
        // sides (measured in bench/ring_bench.cpp).
        const uint64_t write = mWrite.load(std::memory_order_acquire);
        const uint64_t read = mRead.load(std::memory_order_relaxed);
        if (read == write)
            return false;
        std::memcpy(&outEntry, mCells + read * sizeof(T), sizeof(T));
        mRead.store(read + 1 == kCells ? 0 : read + 1, std::memory_order_release);
        return true;
    }

    // Consumer: whether a pop would find nothing now.
    bool IsEmpty() const
    {
        return mRead.load(std::memory_order_relaxed) == mWrite.load(std::memory_order_acquire);
    }

    // Consumer: discards every entry pushed so far.
    void Clear() { mRead.store(mWrite.load(std::memory_order_acquire), std::memory_order_release); }

    // Number of entries at the moment of the call (exact only when neither side moves).
    size_t Size() const
    {
        const uint64_t write = mWrite.load(std::memory_order_acquire);
        const uint64_t read = mRead.load(std::memory_order_acquire);
        return size_t(write >= read ? write - read : write + kCells - read);
    }

    static constexpr size_t Capacity() { return N; }

    // Writes the indices' page so that it is in memory before a thread that must not wait for the
    // system uses the ring. Adding nothing leaves the values as they are, even while a side moves.
    void PrefaultIndices()
    {
        mWrite.fetch_add(0, std::memory_order_relaxed);
        mRead.fetch_add(0, std::memory_order_relaxed);
    }

private:
    // Both 0 when made (see the constructors).
    std::atomic<uint64_t> mWrite;
    uint8_t mWritePadding[64 - sizeof(std::atomic<uint64_t>)];
    std::atomic<uint64_t> mRead;
    alignas(T) unsigned char mCells[sizeof(T) * (N + 1)];

    template <typename, size_t>
    friend struct SpscRingLayout;
};

// Byte offsets of a ring's fields, for the layout checks.
template <typename T, size_t N>
struct SpscRingLayout
{
    using Ring = SpscRing<T, N>;
    static constexpr size_t kWriteIndex = offsetof(Ring, mWrite);
    static constexpr size_t kReadIndex = offsetof(Ring, mRead);
    static constexpr size_t kCells = offsetof(Ring, mCells);
};

} // namespace Norvane::WrapperLib
