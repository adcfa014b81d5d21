#include "Common/HostApplication.h"

#include <gtest/gtest.h>

#include <string>

using namespace Norvane::WrapperLib;

namespace {

struct HostCase
{
    const char* mPath;
    int32_t mKind;
};

// One executable per known text (file name or folder as the text is looked for), then the cases
// where order, case and the place of the text decide.
constexpr HostCase kHostCases[] = {
    {"/opt/Ableton/Live 6.0.1", 1},
    {"/opt/Ableton/Live 7.0.3", 2},
    {"/opt/Ableton/Ableton Live 8.exe", 3},
    {"/opt/Ableton/Live 9.exe", 4},
    {"/opt/Adobe/Audition", 5},
    {"/opt/Adobe/Adobe Premiere Pro", 6},
    {"/opt/Avid/ProTools", 12},
    {"/opt/SONAR 8 Studio/sonar.exe", 10},
    {"/opt/Cakewalk/SONAR", 11},
    {"/opt/Apple/Logic Pro", 7},
    {"/opt/Tracktion 3/tracktion", 38},
    {"/opt/Tracktion/Tracktion", 39},
    {"/usr/bin/reaper", 20},
    {"/opt/Cubase4", 21},
    {"/opt/Cubase5", 22},
    {"/opt/Cubase6", 24},
    {"/opt/Cubase7", 25},
    {"/opt/Steinberg/Cubase 9.exe", 26},
    {"/opt/bridge/VSTBridgeApp", 23},
    {"/opt/Wavelab 5/app", 31},
    {"/opt/Wavelab 6/app", 32},
    {"/opt/Wavelab 7/app", 33},
    {"/opt/Wavelab 8/app", 34},
    {"/opt/Nuendo 8/Nuendo8.exe", 30},
    {"/opt/Steinberg/Wavelab", 35},
    {"/usr/bin/TestHost", 36},
    {"/usr/bin/rm-host", 19},
    {"/opt/Image-Line/FL64.exe", 14},
    {"/opt/PreSonus/Studio One 5/app", 37},
    {"/opt/MOTU/Digital Performer/dp", 13},
    {"/usr/bin/VST_Scanner", 41},
    {"/opt/Merging Technologies/Pyramix", 18},
    {"/opt/Magix/SAMPLITUDE", 16},
    {"/opt/Bitwig Studio/Bitwig Studio", 9},
    // Any case; the first text found wins ("sam" in "Samplitude" before "Bitwig Studio").
    {"/usr/bin/REAPER", 20},
    {"/opt/x/bitwig studio", 9},
    {"/opt/x/Bitwig Studio Sampler", 16},
    // Texts of the file name are not looked for in the folders, those of the path are.
    {"/opt/Cubase/host", 0},
    {"/opt/Nuendo/host", 30},
    {"/opt/Studio One", 37},
    // None of them; no folder at all.
    {"/usr/bin/ardour", 0},
    {"", 0},
    {"Live 8.1", 3},
};

// Starts from the executable's kind, whatever a test before left set, and puts the process's own
// executable back after each test.
class HostApplicationType : public ::testing::Test
{
protected:
    void SetUp() override { ClearHostApplicationType(); }
    void TearDown() override
    {
        SetHostExecutablePath("");
        ClearHostApplicationType();
    }
};

} // namespace

TEST_F(HostApplicationType, TheFirstKnownTextOfTheExecutableGivesTheKind)
{
    for (const HostCase& c : kHostCases)
    {
        EXPECT_EQ(GetHostApplicationTypeOfPath(c.mPath), c.mKind) << c.mPath;
        SetHostExecutablePath(c.mPath[0] ? c.mPath : "/usr/bin/ardour");
        EXPECT_EQ(GetHostApplicationType(), c.mPath[0] ? c.mKind : 0) << c.mPath;
    }
}

TEST_F(HostApplicationType, ASetKindStandsForTheExecutableUntilCleared)
{
    SetHostExecutablePath("/usr/bin/reaper");
    SetHostApplicationType(37);
    EXPECT_EQ(GetHostApplicationType(), 37);
    ClearHostApplicationType();
    EXPECT_EQ(GetHostApplicationType(), 20);
    // The process's own executable: this test program is no known host.
    SetHostExecutablePath("");
    EXPECT_EQ(GetHostApplicationType(), 0);
}
