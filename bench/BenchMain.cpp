// The main of every benchmark program: Google Benchmark's own, with the program's reference (see
// BenchReference.h) in the context and the load average printed again once every benchmark ran.

#include "BenchReference.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>

namespace BenchContext {

namespace {

const char*& ReferenceText()
{
    static const char* text = nullptr;
    return text;
}

} // namespace

Reference::Reference(const char* inText)
{
    ReferenceText() = inText;
}

LoadAverage ReadLoadAverage()
{
    LoadAverage load;
    std::ifstream file("/proc/loadavg");
    if (!(file >> load.mOne >> load.mFive >> load.mFifteen))
        load = LoadAverage{};
    return load;
}

std::string ToText(const LoadAverage& inLoad)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f, %.2f, %.2f", inLoad.mOne, inLoad.mFive, inLoad.mFifteen);
    return text;
}

} // namespace BenchContext

int main(int argc, char** argv)
{
    const char* reference = BenchContext::ReferenceText();
    benchmark::AddCustomContext("Reference", reference ? reference : "not stated");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Load Average at the end: %s\n", BenchContext::ToText(BenchContext::ReadLoadAverage()).c_str());
    return 0;
}
