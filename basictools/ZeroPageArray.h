#pragma once

#include <sys/mman.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <vector>

namespace Norvane {

namespace Detail {

// One madvise request over the whole pages that hold [inBegin, inBegin + inBytes).
inline bool AdvisePages(const void* inBegin, size_t inBytes, int inAdvice)
{
    if (inBytes == 0)
        return true;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(inBegin) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(inBegin) + inBytes + page - 1) / page * page;
    return ::madvise(reinterpret_cast<void*>(begin), end - begin, inAdvice) == 0;
}

} // namespace Detail

// Makes the pages that hold [inBegin, inBegin + inBytes) present and writable, values unchanged,
// as writing a byte on each of them would, but in one request instead of one fault per page.
// False when the system does not do it (kernels before 5.14): the pages then come as they are first
// written. A system call: never on the audio thread.
inline bool PopulateWritablePages(void* inBegin, size_t inBytes)
{
#ifdef MADV_POPULATE_WRITE
    return Detail::AdvisePages(inBegin, inBytes, MADV_POPULATE_WRITE);
#else
    (void)inBegin;
    (void)inBytes;
    return false;
#endif
}

// Maps the pages that hold [inBegin, inBegin + inBytes) for reading, as reading a byte on each of
// them would, in one request: anonymous pages never written stay the shared zero page and take no
// memory. False when the system does not do it: the pages then come as they are first read. A
// system call: never on the audio thread.
inline bool PopulateReadablePages(const void* inBegin, size_t inBytes)
{
#ifdef MADV_POPULATE_READ
    return Detail::AdvisePages(inBegin, inBytes, MADV_POPULATE_READ);
#else
    (void)inBegin;
    (void)inBytes;
    return false;
#endif
}

// ::operator new(inBytes) with the block's pages made present in one request, for an object or a
// block written through as soon as it is made (pair it with ::operator delete). A system call:
// never on the audio thread.
inline void* NewPopulated(size_t inBytes)
{
    void* block = ::operator new(inBytes);
    PopulateWritablePages(block, inBytes);
    return block;
}

// ioList.reserve(inSize), with the room's pages made present in one request, for a list about to
// be filled to that size. A system call: never on the audio thread.
template <typename T>
void ReservePopulated(std::vector<T>& ioList, size_t inSize)
{
    ioList.reserve(inSize);
    PopulateWritablePages(ioList.data() + ioList.size(), (ioList.capacity() - ioList.size()) * sizeof(T));
}

// A fixed array of entries that start as zero bytes, mapped straight from the system: a page costs
// memory only once an entry on it is written, so a list sized for the worst case costs what is
// used. For plain records whose zero bytes are a valid value.
template <typename T>
class ZeroPageArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroPageArray() = default;
    ~ZeroPageArray() { Free(); }
    ZeroPageArray(const ZeroPageArray&) = delete;
    ZeroPageArray& operator=(const ZeroPageArray&) = delete;

    // Replaces the content by inSize zeroed entries; std::bad_alloc when the system refuses.
    void Allocate(size_t inSize)
    {
        Free();
        if (inSize == 0)
            return;
        void* pages = ::mmap(nullptr, inSize * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            throw std::bad_alloc();
        mData = static_cast<T*>(pages);
        mSize = inSize;
    }

    void Free()
    {
        if (mData)
            ::munmap(mData, mSize * sizeof(T));
        mData = nullptr;
        mSize = 0;
    }

    // Writes the pages of the first inCount entries, values unchanged, so that they are in memory
    // before a thread that must not wait for the system touches them. Not while others use them.
    // Plain writes, never a request to the system: a reset on the audio thread prefaults again, and
    // pages already present cost it nothing, where a system call could wait for the process's
    // memory map.
    void Prefault(size_t inCount)
    {
        if (!mData)
            return;
        const size_t bytes = std::min(inCount, mSize) * sizeof(T);
        const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        volatile unsigned char* const begin = reinterpret_cast<unsigned char*>(mData);
        for (size_t offset = 0; offset < bytes; offset += page)
            begin[offset] = begin[offset];
        if (bytes > 0)
            begin[bytes - 1] = begin[bytes - 1];
    }

    // Set-up only (a system call): what Prefault(inCount) leaves in memory, brought in by one
    // request instead of a fault per page; Prefault's writes where the system does not do it.
    void PopulateWritable(size_t inCount)
    {
        if (!mData)
            return;
        if (!PopulateWritablePages(mData, std::min(inCount, mSize) * sizeof(T)))
            Prefault(inCount);
    }

    // Set-up only (a system call): maps every page for reading in one request, so that loops
    // that read the whole array take no fault; pages never written take no memory. Where the
    // system does not do it the pages come as they are first read.
    void PopulateReadable() const { PopulateReadablePages(mData, mSize * sizeof(T)); }

    T* data() { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + mSize; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mSize; }
    const T* data() const { return mData; }
    size_t size() const { return mSize; }
    T& operator[](size_t inIndex) { return mData[inIndex]; }
    const T& operator[](size_t inIndex) const { return mData[inIndex]; }

private:
    T* mData = nullptr;
    size_t mSize = 0;
};

} // namespace Norvane
