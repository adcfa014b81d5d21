/*
 * Allocates the storage behind the slots' block lists and queues and gets its memory ready for
 * use. Memory comes straight from an anonymous mapping, zeroed and normally without physical pages
 * until touched. The default constructor fills the lists of all slots, while the tagged one runs
 * PrepareSlotLists on slot 0 only.
 */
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

template <typename T, size_t N>
void PrepareArray(T (&ioArray)[N])
{
    // The division rounds down: a 4096-byte limit with 24-byte elements would give 170. Entries
    // past count are not written here.
    const size_t count = std::min(N, kPreparedListBytes / sizeof(T));
    // The pages are asked for in one go; the writes below then meet no fault.
    Norvane::PopulateWritablePages(ioArray, count * sizeof(T));
    std::fill(ioArray, ioArray + count, T());
}

template <typename T, size_t S, size_t N>
void FillLists(T (&ioLists)[S][N])
{
    // Treats the nested array as one contiguous run of S * N elements.
    std::uninitialized_fill(&ioLists[0][0], &ioLists[0][0] + S * N, T());
}

size_t PageSize()
{
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

size_t MappedSize(size_t inSize)
{
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and 4096 stays 4096.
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
}

void* ProcessDataStorage::operator new(size_t inSize)
{
    void* memory = ::mmap(nullptr, MappedSize(inSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap signals failure with MAP_FAILED, not null.
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    return memory;
}

void ProcessDataStorage::operator delete(void* inMemory, size_t inSize) noexcept
{
    // inSize must match the allocation's, so that rounding gives the mapped length again.
    if (inMemory)
        ::munmap(inMemory, MappedSize(inSize));
}

void PrepareSlotLists(ProcessDataStorage& ioStorage, size_t inSlot)
{
    // An out-of-range slot is silently ignored.
    if (inSlot >= kNbQueueSlots)
        return;
    PrepareArray(ioStorage.mParamBlockLists[inSlot]);
    PrepareArray(ioStorage.mMessageBlockLists[inSlot]);
    PrepareArray(ioStorage.mMidiInputBlockLists[inSlot]);
    PrepareArray(ioStorage.mMidiOutputBlockLists[inSlot]);
    ioStorage.mParamInputQueues[inSlot].PrefaultIndices();
    ioStorage.mMidiInputQueues[inSlot].PrefaultIndices();
    ioStorage.mMessageOutputQueues[inSlot].PrefaultIndices();
    // The audio thread pushes on the parameter output ring at every block: the ring is small and
    // comes in whole.
    ioStorage.mParamOutputQueues[inSlot].PrefaultIndices();
    Norvane::PopulateWritablePages(&ioStorage.mParamOutputQueues[inSlot], sizeof(ParamOutputQueue));
}

} // namespace Norvane::WrapperLib
