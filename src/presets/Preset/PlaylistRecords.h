#pragma once

#include "Preset/PresetTextArchive.h"

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Playlists carried by a preset export archive in its "PLAYLIST" entry.

// One preset of a playlist.
struct SPresetInfo
{
    int32_t mIndex = 0; // position in the playlist
    std::string mPath;  // preset path with the instrument's name as root, "\" between the parts
    std::string mName;
};

// One playlist.
struct SPlaylistInfo
{
    int32_t mIndex = 0; // playlist number, 0 to 127
    std::string mName;
    std::vector<SPresetInfo> mPresets;
};

struct SPlaylists
{
    std::vector<SPlaylistInfo> mPlaylists;
};

constexpr uint32_t kPlaylistRecordsClassVersion = 1;

// Archive forms: the text before the number in both records. Reading a list clears it first;
// every class version is read with the same fields.
void SavePresetInfo(PresetTextOArchive& ioArchive, const SPresetInfo& inRecord);
void LoadPresetInfo(PresetTextIArchive& ioArchive, SPresetInfo& ioRecord);
void SavePlaylistInfo(PresetTextOArchive& ioArchive, const SPlaylistInfo& inRecord);
void LoadPlaylistInfo(PresetTextIArchive& ioArchive, SPlaylistInfo& ioRecord);
void SavePlaylists(PresetTextOArchive& ioArchive, const SPlaylists& inRecord);
void LoadPlaylists(PresetTextIArchive& ioArchive, SPlaylists& ioRecord);

// A whole archive: header, record, line end. Reading throws the archive's errors.
void WritePlaylistsToStream(std::ostream& outStream, const SPlaylists& inRecord);
void ReadPlaylistsFromStream(SPlaylists& outRecord, std::istream& inStream);

} // namespace Norvane::JuceNorvaneLib
