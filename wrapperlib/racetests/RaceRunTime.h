#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace RaceTests {

// How long each scenario of the race tests runs: BRISQUEL_RACE_SECONDS, default 1.
inline std::chrono::milliseconds RunTime()
{
    double seconds = 1.0;
    if (const char* text = std::getenv("BRISQUEL_RACE_SECONDS"))
        seconds = std::atof(text);
    if (!(seconds > 0.0))
        seconds = 1.0;
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
}

} // namespace RaceTests
