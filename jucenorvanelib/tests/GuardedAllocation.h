#pragma once

#include <cstddef>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace uitest {

// An object whose storage becomes unreadable once it is deleted (kept mapped, never reused), so
// that a read of any of its members after its deletion faults at once.
template <typename Base>
class Guarded : public Base
{
public:
    using Base::Base;

    static void* operator new(std::size_t inSize)
    {
        void* storage = ::mmap(nullptr, Pages(inSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (storage == MAP_FAILED)
            throw std::bad_alloc();
        return storage;
    }
    static void operator delete(void* inStorage, std::size_t inSize) { ::mprotect(inStorage, Pages(inSize), PROT_NONE); }

private:
    static std::size_t Pages(std::size_t inSize)
    {
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        return (inSize + page - 1) / page * page;
    }
};

} // namespace uitest
