#pragma once

// Runs the instance probe (InstanceProbe.cpp), or another probe program, in a fresh process and
// reads its "name value" lines.
// Every probe of one benchmark program shares one temporary home, program-data and user folder,
// made at the first run (a warm-up run installs what a first start installs). BENCH_PRODUCT_BUNDLE
// and BENCH_FIXTURE_BUNDLE name other bundles than the ones built beside the program.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace BenchProbe {

inline const std::string& TemporaryHome()
{
    static const std::string home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brisquel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("no temporary folder");
        std::filesystem::create_directories(std::filesystem::path(pattern) / "pd");
        std::filesystem::create_directories(std::filesystem::path(pattern) / "data");
        static std::string removed;
        removed = pattern;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(removed, ignored);
        });
        return pattern;
    }();
    return home;
}

// Runs the probe program inProbe: inLauncher starts it (as "xvfb-run -a"); without one the probe
// has no display.
inline std::map<std::string, double> RunProbe(const char* inProbe, const std::string& inArguments,
                                              const std::string& inLauncher = {})
{
    const std::string& home = TemporaryHome();
    const std::string command = "env HOME='" + home + "' NORVANE_PROGRAM_DATA='" + home + "/pd' XDG_DATA_HOME='" + home
        + "/data' " + (inLauncher.empty() ? std::string("DISPLAY=") : inLauncher) + " '" + inProbe + "' "
        + inArguments;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("the probe did not start");
    std::map<std::string, double> values;
    char name[64];
    double value = 0.0;
    while (std::fscanf(pipe, "%63s %lf", name, &value) == 2)
        values[name] = value;
    if (::pclose(pipe) != 0)
        throw std::runtime_error("the probe failed: " + inArguments);
    return values;
}

// The instance probe (InstanceProbe.cpp).
inline std::map<std::string, double> Run(const std::string& inArguments, const std::string& inLauncher = {})
{
    return RunProbe(BRISQUEL_INSTANCE_PROBE, inArguments, inLauncher);
}

// The bundle to measure, quoted for the shell: inBuilt, or the path in the environment variable
// inOverride (to measure another build of the same bundle with the same probe).
inline std::string Bundle(const char* inBuilt, const char* inOverride)
{
    const char* other = std::getenv(inOverride);
    return std::string("'") + (other && *other ? other : inBuilt) + "'";
}

// The product's bundle and the instrument-sized fixture's (the reference of the ratio benchmarks),
// each loaded once first (first start, page cache).
inline std::pair<std::string, std::string> ProductAndInstrumentFixture()
{
    std::pair<std::string, std::string> bundles(
        Bundle(BRISQUEL_PRODUCT_BUNDLE, "BENCH_PRODUCT_BUNDLE"),
        Bundle(BRISQUEL_INSTRUMENT_FIXTURE_BUNDLE, "BENCH_INSTRUMENT_FIXTURE_BUNDLE"));
    Run("load " + bundles.first);
    Run("load " + bundles.second);
    return bundles;
}

inline double Median(std::vector<double> inValues)
{
    std::sort(inValues.begin(), inValues.end());
    return inValues.empty() ? 0.0 : inValues[inValues.size() / 2];
}

} // namespace BenchProbe
