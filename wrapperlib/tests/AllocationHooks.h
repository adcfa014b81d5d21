#pragma once

#include <cstddef>
#include <cstdint>

// The test binary replaces the global operator new (AllocationHooks.cpp) so that tests can see
// what a piece of code allocates: the number of allocations and the largest one while a probe is
// armed, on every thread, or the allocations of one thread. It also stands in front of the C
// library's blocking lock calls, so that a test can count the locks one thread takes.
namespace TestAllocations {

class Probe
{
public:
    Probe();
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    uint64_t Count() const;
    std::size_t Largest() const;
};

// Counts the allocations of the thread that made it, while it lives: for code that must not
// allocate on its thread whatever other threads do meanwhile.
class ThreadProbe
{
public:
    ThreadProbe();
    ~ThreadProbe();
    ThreadProbe(const ThreadProbe&) = delete;
    ThreadProbe& operator=(const ThreadProbe&) = delete;

    uint64_t Count() const;
};

// Counts the blocking lock calls of the thread that made it, while it lives: pthread_mutex_lock
// (std::mutex, std::recursive_mutex, JUCE's critical sections) and the read and write locks of
// pthread_rwlock (std::shared_mutex). Try-locks are not counted.
class ThreadLockProbe
{
public:
    ThreadLockProbe();
    ~ThreadLockProbe();
    ThreadLockProbe(const ThreadLockProbe&) = delete;
    ThreadLockProbe& operator=(const ThreadLockProbe&) = delete;

    uint64_t Count() const;
};

} // namespace TestAllocations
