#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <type_traits>

namespace Norvane::WrapperLib {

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

    T* data() { return mData; }
    const T* data() const { return mData; }
    size_t size() const { return mSize; }
    T& operator[](size_t inIndex) { return mData[inIndex]; }
    const T& operator[](size_t inIndex) const { return mData[inIndex]; }

private:
    T* mData = nullptr;
    size_t mSize = 0;
};

} // namespace Norvane::WrapperLib
