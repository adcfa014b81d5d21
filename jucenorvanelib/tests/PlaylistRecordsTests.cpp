/*
 * Checks that playlists written to a text stream come back equal, and that damaged text throws.
 * One literal archive fixes the exact bytes the writer must produce and also serves as input for
 * the reader. The comparison operators defined here let whole playlist vectors be compared in one
 * expectation.
 */
#include "Preset/PlaylistRecords.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Norvane::JuceNorvaneLib;

namespace Norvane::JuceNorvaneLib {

// Declared in the records' own namespace so that argument-dependent lookup finds it from inside
// std::vector's comparison.
bool operator==(const SPresetInfo& inA, const SPresetInfo& inB)
{
    return inA.mIndex == inB.mIndex && inA.mPath == inB.mPath && inA.mName == inB.mName;
}

bool operator==(const SPlaylistInfo& inA, const SPlaylistInfo& inB)
{
    return inA.mIndex == inB.mIndex && inA.mName == inB.mName && inA.mPresets == inB.mPresets;
}

} // namespace Norvane::JuceNorvaneLib

namespace {

// Each string follows its length, and a song is stored as path, index, name: "19
// Keys\User\Pack\Song 0 4 Song" is index 0.
const std::string kExamplePlaylists = "22 serialization::archive 10 0 1 0 0 1 1 0 1 4 Live 0 0 0 2 1 0 1 "
                                      "19 Keys\\User\\Pack\\Song 0 4 Song 19 Keys\\User\\Pack\\Solo 1 4 Solo\n";

// Takes the initial record by value, so the caller's copy stays unchanged; an exception from the
// reader passes through to the test.
SPlaylists Read(const std::string& inText, SPlaylists inInitial = {})
{
    std::istringstream stream(inText);
    ReadPlaylistsFromStream(inInitial, stream);
    return inInitial;
}

} // namespace

TEST(PlaylistRecords, ExamplePlaylistIsWrittenByteForByteAndReadsBack)
{
    SPlaylists playlists;
    playlists.mPlaylists.push_back(
        {0, "Live", {{0, "Keys\\User\\Pack\\Song", "Song"}, {1, "Keys\\User\\Pack\\Solo", "Solo"}}});
    std::ostringstream stream;
    WritePlaylistsToStream(stream, playlists);
    EXPECT_EQ(stream.str(), kExamplePlaylists);

    // Reading replaces what the record held.
    SPlaylists old;
    old.mPlaylists.push_back({3, "Old", {}});
    EXPECT_EQ(Read(kExamplePlaylists, old).mPlaylists, playlists.mPlaylists);
}

TEST(PlaylistRecords, SeveralPlaylistsWithBlanksAndOtherClassVersions)
{
    SPlaylists playlists;
    // Indices 5, 9 and 127 are no vector positions and must return unchanged, as must names with
    // blanks or no characters.
    playlists.mPlaylists.push_back({5, "My live set", {{0, "Keys\\User\\A b\\C d", "C d"}}});
    playlists.mPlaylists.push_back({9, "", {}});
    playlists.mPlaylists.push_back({127, "Last one", {{2, "p", "n"}, {3, "q", "m"}}});
    std::ostringstream stream;
    WritePlaylistsToStream(stream, playlists);
    EXPECT_EQ(Read(stream.str()).mPlaylists, playlists.mPlaylists);

    // Other class versions have the same fields.
    const SPlaylists other = Read("22 serialization::archive 10 0 0 0 0 1 0 0 3 4 Live 6 0 0 1 0 0 2 1 p 4 1 n\n");
    ASSERT_EQ(other.mPlaylists.size(), 1u);
    EXPECT_EQ(other.mPlaylists[0], (SPlaylistInfo{6, "Live", {{4, "p", "n"}}}));
}

TEST(PlaylistRecords, DamagedRecordsFail)
{
    // In turn: a huge playlist count, a huge name length, a letter in place of the index, and 11
    // where the readable texts have 10.
    for (const char* text : {"22 serialization::archive 10 0 1 0 0 4000000000 1 0 1 4 Live 0",
                             "22 serialization::archive 10 0 1 0 0 1 1 0 1 4000000000 Live",
                             "22 serialization::archive 10 0 1 0 0 1 1 0 1 4 Live x",
                             "22 serialization::archive 11 0 1 0 0 0 1"})
        EXPECT_ANY_THROW(Read(text)) << text;
}
