/*
 * Finds which host runs the module by searching its executable path for known texts. A query
 * answers a forced kind first; otherwise it takes the path that was set, or the process's own, and
 * matches it against the table only when that path differs from the last one matched. The setters
 * may be called in any order, and one mutex guards the state they share with the query.
 */
#include "Common/HostApplication.h"

#include "FileTools.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace Norvane::WrapperLib {

namespace {

struct HostText
{
    const char* mText;
    bool mInFullPath; // else in the file name
    int32_t mKind;
};

// Looked for in this order: a longer text comes before the shorter one it starts with.
constexpr HostText kHostTexts[] = {
    {"Live 6.", false, 1},
    {"Live 7.", false, 2},
    {"Live 8.", false, 3},
    {"Live ", false, 4},
    {"Audition", false, 5},
    {"Adobe Premiere", false, 6},
    {"ProTools", false, 12},
    {"SONAR 8", true, 10},
    {"SONAR", false, 11},
    {"Logic", false, 7},
    {"Tracktion 3", true, 38},
    {"Tracktion", false, 39},
    {"reaper", false, 20},
    {"Cubase4", false, 21},
    {"Cubase5", false, 22},
    {"Cubase6", false, 24},
    {"Cubase7", false, 25},
    {"Cubase", false, 26},
    {"VSTBridgeApp", false, 23},
    {"Wavelab 5", true, 31},
    {"Wavelab 6", true, 32},
    {"Wavelab 7", true, 33},
    {"Wavelab 8", true, 34},
    {"Nuendo", true, 30},
    {"Wavelab", false, 35},
    {"TestHost", false, 36},
    {"rm-host", false, 19},
    {"FL", false, 14},
    {"Studio One", true, 37},
    {"Digital Performer", true, 13},
    {"VST_Scanner", false, 41},
    {"Merging Technologies", true, 18},
    {"Sam", false, 16},
    {"Bitwig Studio", false, 9},
};

std::string ToUpper(std::string inText)
{
    // toupper is undefined for negative values other than EOF, and a plain char can be negative
    // for bytes above 127.
    for (char& c : inText)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return inText;
}

std::mutex sMutex;
bool sKindSet = false;
int32_t sKind = 0;
std::string sExecutablePath; // empty: the process's own
// The kind worked out for sCachedPath.
bool sCached = false;
std::string sCachedPath;
int32_t sCachedKind = 0;

} // namespace

int32_t GetHostApplicationTypeOfPath(const std::string& inFullPath)
{
    const std::string path = ToUpper(inFullPath);
    const std::string name = ToUpper(GetFileNameOfPath(inFullPath));
    // For a file named "Ableton Live 9" the three numbered entries fail and "Live " gives 4.
    for (const HostText& entry : kHostTexts)
        if ((entry.mInFullPath ? path : name).find(ToUpper(entry.mText)) != std::string::npos)
            return entry.mKind;
    return 0;
}

int32_t GetHostApplicationType()
{
    std::lock_guard<std::mutex> lock(sMutex);
    if (sKindSet)
        return sKind;
    const std::string path = sExecutablePath.empty() ? GetHostFullPath() : sExecutablePath;
    // Comparing paths lets a changed executable path refresh the kind without its setter clearing
    // the cache.
    if (!sCached || path != sCachedPath)
    {
        sCachedKind = GetHostApplicationTypeOfPath(path);
        sCachedPath = path;
        sCached = true;
    }
    return sCachedKind;
}

void SetHostApplicationType(int32_t inHostType)
{
    std::lock_guard<std::mutex> lock(sMutex);
    // A separate flag marks the override, so kind 0 can be forced too.
    sKindSet = true;
    sKind = inHostType;
}

void ClearHostApplicationType()
{
    std::lock_guard<std::mutex> lock(sMutex);
    // Dropping the flag is enough: the override never touches the cached kind, which stays valid
    // for its path.
    sKindSet = false;
}

void SetHostExecutablePath(const std::string& inFullPath)
{
    std::lock_guard<std::mutex> lock(sMutex);
    sExecutablePath = inFullPath;
}

} // namespace Norvane::WrapperLib
