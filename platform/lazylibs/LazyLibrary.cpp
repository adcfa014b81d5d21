// The resolver behind the trampolines that MakeTrampolines.cmake writes: the first call into a
// lazily bound library opens it by its soname and fills all of its slots, once per process, under
// one lock. Later calls jump through the slots without coming here. The library stays open: the
// slots keep pointing into it for as long as this module is loaded.

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Laid out by MakeTrampolines.cmake, one per library.
struct LazyLibrary
{
    const char* mSoname;
    const char* mNames; // mCount names, each ended by a zero byte
    void** mSlots;
    std::uint64_t mCount;
    std::uint64_t mLoaded;
};

std::mutex gLoadMutex;

// Nothing can go on without the function called: one line that names the missing piece, then
// abort (the module refused to load at all when it linked the library itself).
[[noreturn]] void Fail(const char* inWhat, const char* inSoname)
{
    const char* reason = dlerror();
    std::fprintf(stderr, "lazy binding: cannot %s %s (%s)\n", inWhat, inSoname,
        reason ? reason : "no reason given");
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" __attribute__((visibility("hidden"))) void NorvaneLazyLibraryLoad(LazyLibrary* inLibrary) noexcept
{
    std::lock_guard<std::mutex> lock(gLoadMutex);
    if (__atomic_load_n(&inLibrary->mLoaded, __ATOMIC_ACQUIRE) != 0)
        return; // another thread got here first
    void* handle = dlopen(inLibrary->mSoname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        Fail("load", inLibrary->mSoname);
    const char* name = inLibrary->mNames;
    for (std::uint64_t index = 0; index < inLibrary->mCount; ++index)
    {
        dlerror();
        void* function = dlsym(handle, name);
        if (!function)
        {
            char what[256];
            std::snprintf(what, sizeof what, "find %s in", name);
            Fail(what, inLibrary->mSoname);
        }
        __atomic_store_n(&inLibrary->mSlots[index], function, __ATOMIC_RELEASE);
        name += std::strlen(name) + 1;
    }
    __atomic_store_n(&inLibrary->mLoaded, 1, __ATOMIC_RELEASE);
}
