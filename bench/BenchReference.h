#pragma once

// What a benchmark program's figures are compared with: a reference measured beside them, a goal,
// or both. A program states it once at file scope:
//   BENCH_REFERENCE("the demo engine called directly with the same work");
// The shared main (BenchMain.cpp) prints it in the context before the first benchmark, with the
// load average at the start (Google Benchmark's own line) and again at the end: the machine may be
// shared, and figures taken under load say so.

#include <string>

namespace BenchContext {

// Registers the reference text (static initialisation: before main).
struct Reference
{
    explicit Reference(const char* inText);
};

// The system's load averages over 1, 5 and 15 minutes (/proc/loadavg); zeros when unreadable.
struct LoadAverage
{
    double mOne = 0.0;
    double mFive = 0.0;
    double mFifteen = 0.0;
};
LoadAverage ReadLoadAverage();
std::string ToText(const LoadAverage& inLoad);

} // namespace BenchContext

#define BENCH_REFERENCE(text) static const BenchContext::Reference gBenchReference(text)
