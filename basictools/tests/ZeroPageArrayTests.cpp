/*
 * Checks which pages of a zero-filled array are in memory after its requests to bring them in. The
 * tests ask the kernel through mincore, which reports on pages without touching them, and they do
 * so before reading the entries, since a read would itself bring pages in.
 */
#include "ZeroPageArray.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace {

struct Record
{
    uint32_t mState;
    float mValues[300]; // 1,204 bytes: records straddle pages
};

// Which pages of the array are in memory.
std::vector<bool> ResidentPages(Norvane::ZeroPageArray<Record>& inArray)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    // mincore reports on whole pages, so the size is rounded up: 160 records take 192,640 bytes,
    // which is 48 pages of 4,096.
    const size_t pages = (inArray.size() * sizeof(Record) + page - 1) / page;
    std::vector<unsigned char> flags(pages);
    EXPECT_EQ(::mincore(inArray.data(), pages * page, flags.data()), 0);
    std::vector<bool> resident;
    for (const unsigned char flag : flags)
        resident.push_back((flag & 1) != 0);
    return resident;
}

// Prefault and PopulateWritable leave the same pages in memory: those of the first entries.
TEST(ZeroPageArray, PrefaultAndPopulateWritableBringInExactlyThePagesOfTheFirstEntriesAndKeepTheirValues)
{
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    for (const bool populate : {false, true})
    {
        for (const size_t count : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{37}, size_t{160}, size_t{500}})
        {
            SCOPED_TRACE(testing::Message() << (populate ? "PopulateWritable " : "Prefault ") << count);
            Norvane::ZeroPageArray<Record> array;
            array.Allocate(160);
            for (const bool resident : ResidentPages(array))
                EXPECT_FALSE(resident);

            if (populate)
                array.PopulateWritable(count);
            else
                array.Prefault(count);

            // A count beyond the 160 entries is held to the array's size. A page must be present
            // when its first byte lies before this end: with 4,096-byte pages, 4 records end at
            // byte 4,816 and take pages 0 and 1.
            const size_t bytes = std::min<size_t>(count, 160) * sizeof(Record);
            const std::vector<bool> resident = ResidentPages(array);
            for (size_t index = 0; index < resident.size(); ++index)
                EXPECT_EQ(resident[index], index * page < bytes) << "page " << index;
            for (const Record& record : array)
            {
                EXPECT_EQ(record.mState, 0u);
                EXPECT_EQ(record.mValues[299], 0.0f);
            }
        }
    }
}

// Written entries keep their values through both requests, and after PopulateReadable no page
// of the array faults when read.
TEST(ZeroPageArray, PopulateKeepsWrittenValuesAndPopulateReadableMapsEveryPage)
{
    Norvane::ZeroPageArray<Record> array;
    array.Allocate(160);
    array[2].mState = 7;
    array[2].mValues[299] = 1.5f;
    // Entry 150 lies beyond the 40 entries requested below, so its value must survive outside that
    // range too.
    array[150].mState = 9;

    array.PopulateWritable(40);
    array.PopulateReadable();

    for (const bool resident : ResidentPages(array))
        EXPECT_TRUE(resident);
    // Minor faults are counted for this thread alone, so other threads cannot disturb the
    // comparison.
    struct rusage before = {};
    ::getrusage(RUSAGE_THREAD, &before);
    uint32_t states = 0;
    for (const Record& record : array)
        states += record.mState;
    struct rusage after = {};
    ::getrusage(RUSAGE_THREAD, &after);
    EXPECT_EQ(after.ru_minflt, before.ru_minflt);
    EXPECT_EQ(states, 16u);
    EXPECT_EQ(array[2].mValues[299], 1.5f);
}

} // namespace
