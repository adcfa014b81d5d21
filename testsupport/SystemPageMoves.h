#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace testsupport {

// The pages the system has moved or taken back since it started, machine-wide: pages migrated (the
// compaction of memory moves pages of running processes), reclaimed, or split from a huge page. A
// process's next touch of such a page faults, though its code touched nothing new.
inline uint64_t SystemPageMoves()
{
    std::ifstream stat("/proc/vmstat");
    std::string name;
    uint64_t value = 0;
    uint64_t total = 0;
    while (stat >> name >> value)
        if (name == "pgmigrate_success" || name == "pgsteal_kswapd" || name == "pgsteal_direct" ||
            name == "pgsteal_khugepaged" || name == "numa_hint_faults" || name == "thp_split_pmd")
            total += value;
    return total;
}

// Runs inAttempt (void(long& outFaults), on objects of its own each time) until its count of page
// faults decides: none, or some while the system moved no page. Only faults counted while the
// system moved pages are counted again, on fresh objects, up to inAttempts times. Returns the
// deciding count, or the last one.
template <typename Attempt>
long PageFaultsWhileTheSystemMovesNothing(Attempt&& inAttempt, int inAttempts = 5)
{
    long faults = 0;
    for (int attempt = 0; attempt < inAttempts; ++attempt)
    {
        const uint64_t before = SystemPageMoves();
        faults = 0;
        inAttempt(faults);
        if (faults == 0 || SystemPageMoves() == before)
            return faults;
    }
    return faults;
}

} // namespace testsupport
