#include "NorvaneProcessor/ProcessDataStorage.h"

#include "ZeroPageArray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

namespace Norvane::WrapperLib {

namespace {

// The whole pages of [inBegin + inKept, inBegin + inSize), given back.
void ReleasePages(void* inBegin, size_t inSize, size_t inKept)
{
    if (inKept >= inSize)
        return;
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(inBegin) + inKept;
    const uintptr_t end = reinterpret_cast<uintptr_t>(inBegin) + inSize;
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = end / page * page;
    if (first < last)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

template <typename T, size_t N>
void ReleaseArray(T (&ioArray)[N], size_t inKept)
{
    ReleasePages(ioArray, sizeof(ioArray), inKept);
}

template <typename T>
void ReleaseObject(T& ioObject, size_t inKept)
{
    ReleasePages(&ioObject, sizeof(ioObject), inKept);
}

template <typename T, size_t N>
void PrepareArray(T (&ioArray)[N])
{
    const size_t count = std::min(N, kPreparedListBytes / sizeof(T));
    // The pages are asked for in one go; the writes below then meet no fault.
    Norvane::PopulateWritablePages(ioArray, count * sizeof(T));
    std::fill(ioArray, ioArray + count, T());
}

template <typename T, size_t S, size_t N>
void FillLists(T (&ioLists)[S][N])
{
    std::uninitialized_fill(&ioLists[0][0], &ioLists[0][0] + S * N, T());
}

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

size_t MappedSize(size_t inSize)
{
    return (inSize + PageSize() - 1) / PageSize() * PageSize();
}

} // namespace

ProcessDataStorage::ProcessDataStorage()
{
    FillLists(mParamBlockLists);
    FillLists(mMessageBlockLists);
    FillLists(mMidiInputBlockLists);
    FillLists(mMidiOutputBlockLists);
}

ProcessDataStorage::ProcessDataStorage(SlotZeroPrepared)
{
    PrepareSlotLists(*this, 0);
    // The rings' cells were not written; past the indices, their pages (and the message arenas,
    // zeroed when made) go back.
    for (size_t slot = 0; slot < kNbQueueSlots; ++slot)
        ReleaseStoragePages(*this, slot, slot == 0 ? kPreparedListBytes : 0);
}

void* ProcessDataStorage::operator new(size_t inSize)
{
    void* memory = ::mmap(nullptr, MappedSize(inSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return memory;
}

void ProcessDataStorage::operator delete(void* inMemory, size_t inSize) noexcept
{
    if (inMemory)
        ::munmap(inMemory, MappedSize(inSize));
}

void ReleaseStoragePages(ProcessDataStorage& ioStorage, size_t inSlot, size_t inKeptBytes)
{
    if (inSlot >= kNbQueueSlots)
        return;
    ReleaseArray(ioStorage.mParamBlockLists[inSlot], inKeptBytes);
    ReleaseArray(ioStorage.mMessageBlockLists[inSlot], inKeptBytes);
    ReleaseArray(ioStorage.mMidiInputBlockLists[inSlot], inKeptBytes);
    ReleaseArray(ioStorage.mMidiOutputBlockLists[inSlot], inKeptBytes);
    ReleaseObject(ioStorage.mParamInputQueues[inSlot], inKeptBytes);
    ReleaseObject(ioStorage.mMidiInputQueues[inSlot], inKeptBytes);
    ReleaseObject(ioStorage.mMessageOutputQueues[inSlot], inKeptBytes);
    ReleaseObject(ioStorage.mParamOutputQueues[inSlot], inKeptBytes);
}

void PrepareSlotLists(ProcessDataStorage& ioStorage, size_t inSlot)
{
    if (inSlot >= kNbQueueSlots)
        return;
    PrepareArray(ioStorage.mParamBlockLists[inSlot]);
    PrepareArray(ioStorage.mMessageBlockLists[inSlot]);
    PrepareArray(ioStorage.mMidiInputBlockLists[inSlot]);
    PrepareArray(ioStorage.mMidiOutputBlockLists[inSlot]);
}

} // namespace Norvane::WrapperLib
