// Throughput of the engine rings against boost::lockfree::spsc_queue of the same capacity
// (512 entries of 12-byte parameter packets, like the parameter output ring).

#include "BenchReference.h"
#include "src/model/Engine/NorvanePackets.h"
#include "src/host/NorvaneProcessor/SpscRing.h"

#include <benchmark/benchmark.h>
#include <boost/lockfree/spsc_queue.hpp>

#include <memory>
#include <thread>

BENCH_REFERENCE("boost::lockfree::spsc_queue of the same capacity (BoostRing)");

namespace {

// BM_FillDrain relies on both rings accepting exactly this many entries: a ring that held fewer
// would refuse its last pushes, and that loop discards the results.
constexpr size_t kCapacity = 512;

// Gives the ring the same Push and Pop names as BoostRing, so one benchmark template drives both.
// Each answers false instead of waiting, which the retry loops of BM_TwoThreads need.
struct OurRing
{
    Norvane::WrapperLib::SpscRing<ParameterPacket, kCapacity> mRing;
    bool Push(const ParameterPacket& inPacket) { return mRing.Push(inPacket); }
    bool Pop(ParameterPacket& outPacket) { return mRing.Pop(outPacket); }
};

struct BoostRing
{
    // capacity<N> holds N entries, like our ring of N + 1 cells.
    boost::lockfree::spsc_queue<ParameterPacket, boost::lockfree::capacity<kCapacity>> mQueue;
    bool Push(const ParameterPacket& inPacket) { return mQueue.push(inPacket); }
    bool Pop(ParameterPacket& outPacket) { return mQueue.pop(outPacket); }
};

// One push and one pop on the same thread.
template <typename Ring>
void BM_PushPop(benchmark::State& ioState)
{
    // Built once, outside the timed loop, so its construction is not measured.
    auto ring = std::make_unique<Ring>();
    ParameterPacket packet{1, 0, 0.5f};
    ParameterPacket out;
    for (auto _ : ioState)
    {
        // The ring is empty before each push and holds one packet before each pop, so neither the
        // full nor the empty case is reached here.
        benchmark::DoNotOptimize(ring->Push(packet));
        benchmark::DoNotOptimize(ring->Pop(out));
        ++packet.mTimestamp;
    }
    // One item is a push together with its pop, not two operations.
    ioState.SetItemsProcessed(ioState.iterations());
}

// Fill to capacity, then drain, on the same thread.
template <typename Ring>
void BM_FillDrain(benchmark::State& ioState)
{
    auto ring = std::make_unique<Ring>();
    ParameterPacket packet{1, 0, 0.5f};
    ParameterPacket out;
    for (auto _ : ioState)
    {
        for (size_t i = 0; i < kCapacity; ++i)
        {
            packet.mTimestamp = static_cast<int32_t>(i);
            benchmark::DoNotOptimize(ring->Push(packet));
        }
        // As many pops as pushes: the ring is empty again before the next iteration fills it.
        for (size_t i = 0; i < kCapacity; ++i)
            benchmark::DoNotOptimize(ring->Pop(out));
    }
    ioState.SetItemsProcessed(ioState.iterations() * kCapacity);
}

// A producer thread and a consumer thread pass a million packets.
template <typename Ring>
void BM_TwoThreads(benchmark::State& ioState)
{
    constexpr int kPackets = 1000000;
    for (auto _ : ioState)
    {
        auto ring = std::make_unique<Ring>();
        // Starting and joining the thread falls inside the timed iteration; a million packets
        // spread that cost thin.
        std::thread producer([&ring] {
            ParameterPacket packet{1, 0, 0.5f};
            for (int i = 0; i < kPackets; ++i)
            {
                packet.mTimestamp = i;
                // Spins while the ring is full, so no packet is dropped.
                while (!ring->Push(packet))
                {
                }
            }
        });
        ParameterPacket out;
        int64_t sum = 0;
        // Only successful pops count, so the loop ends once the producer has pushed its last
        // packet and the join below cannot block on a full ring.
        for (int received = 0; received < kPackets;)
        {
            if (ring->Pop(out))
            {
                // The timestamps 0 to 999,999 add up to 499,999,500,000, too much for 32 bits.
                sum += out.mTimestamp;
                ++received;
            }
        }
        producer.join();
        benchmark::DoNotOptimize(sum);
    }
    ioState.SetItemsProcessed(ioState.iterations() * kPackets);
}

} // namespace

BENCHMARK_TEMPLATE(BM_PushPop, OurRing);
BENCHMARK_TEMPLATE(BM_PushPop, BoostRing);
BENCHMARK_TEMPLATE(BM_FillDrain, OurRing);
BENCHMARK_TEMPLATE(BM_FillDrain, BoostRing);
// Wall-clock time, because the CPU time of the benchmark's own thread would leave out the
// producer.
BENCHMARK_TEMPLATE(BM_TwoThreads, OurRing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_TwoThreads, BoostRing)->Unit(benchmark::kMillisecond)->UseRealTime();
