/*
 * Turns a tree of playlists into a text archive and back. Each Save function has a Load function
 * that takes the same steps in the same order, so the two must be changed together. The stream
 * functions wrap one archive around a whole SPlaylists, whose functions pass each playlist to the
 * playlist functions, which in turn pass each preset to the preset functions.
 */
#include "Preset/PlaylistRecords.h"

namespace Norvane::JuceNorvaneLib {

namespace {

// These names are handed to the archive when saving and when loading, so a changed spelling
// changes what is written.
const std::string kPresetInfoClass = "SPresetInfo";
const std::string kPlaylistInfoClass = "SPlaylistInfo";
const std::string kPlaylistsClass = "SPlaylists";
const std::string kPresetInfoListClass = "std::vector<SPresetInfo>";
const std::string kPlaylistInfoListClass = "std::vector<SPlaylistInfo>";

constexpr uint32_t kListClassVersion = 0;

} // namespace

void SavePresetInfo(PresetTextOArchive& ioArchive, const SPresetInfo& inRecord)
{
    ioArchive.SaveClassInfo(kPresetInfoClass, kPlaylistRecordsClassVersion);
    // Path, index, name: this is not the member order of the struct. LoadPresetInfo reads by
    // position and must follow it.
    ioArchive.SaveText(inRecord.mPath);
    ioArchive.SaveInt32(inRecord.mIndex);
    ioArchive.SaveText(inRecord.mName);
}

void LoadPresetInfo(PresetTextIArchive& ioArchive, SPresetInfo& ioRecord)
{
    ioArchive.LoadClassInfo(kPresetInfoClass);
    ioArchive.LoadText(ioRecord.mPath);
    ioRecord.mIndex = ioArchive.LoadInt32();
    ioArchive.LoadText(ioRecord.mName);
}

void SavePlaylistInfo(PresetTextOArchive& ioArchive, const SPlaylistInfo& inRecord)
{
    ioArchive.SaveClassInfo(kPlaylistInfoClass, kPlaylistRecordsClassVersion);
    ioArchive.SaveText(inRecord.mName);
    ioArchive.SaveInt32(inRecord.mIndex);
    ioArchive.SaveClassInfo(kPresetInfoListClass, kListClassVersion);
    ioArchive.SaveCount(inRecord.mPresets.size());
    // The item version is written once, between the count and the first item, and also for an
    // empty list, so the loader reads it without looking at the count.
    ioArchive.SaveItemVersion(kPlaylistRecordsClassVersion);
    for (const SPresetInfo& preset : inRecord.mPresets)
        SavePresetInfo(ioArchive, preset);
}

void LoadPlaylistInfo(PresetTextIArchive& ioArchive, SPlaylistInfo& ioRecord)
{
    ioArchive.LoadClassInfo(kPlaylistInfoClass);
    ioArchive.LoadText(ioRecord.mName);
    ioRecord.mIndex = ioArchive.LoadInt32();
    ioArchive.LoadClassInfo(kPresetInfoListClass);
    ioRecord.mPresets.clear();
    const uint64_t count = ioArchive.LoadCount();
    // The result is not used, but the call takes the version out of the stream; without it the
    // first item would be read from the wrong place.
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        SPresetInfo preset;
        LoadPresetInfo(ioArchive, preset);
        ioRecord.mPresets.push_back(std::move(preset));
    }
}

void SavePlaylists(PresetTextOArchive& ioArchive, const SPlaylists& inRecord)
{
    ioArchive.SaveClassInfo(kPlaylistsClass, kPlaylistRecordsClassVersion);
    ioArchive.SaveClassInfo(kPlaylistInfoListClass, kListClassVersion);
    ioArchive.SaveCount(inRecord.mPlaylists.size());
    ioArchive.SaveItemVersion(kPlaylistRecordsClassVersion);
    for (const SPlaylistInfo& playlist : inRecord.mPlaylists)
        SavePlaylistInfo(ioArchive, playlist);
}

void LoadPlaylists(PresetTextIArchive& ioArchive, SPlaylists& ioRecord)
{
    ioArchive.LoadClassInfo(kPlaylistsClass);
    ioArchive.LoadClassInfo(kPlaylistInfoListClass);
    // The old playlists go before the new ones are read. If an item throws, the record keeps just
    // the playlists completed so far.
    ioRecord.mPlaylists.clear();
    const uint64_t count = ioArchive.LoadCount();
    ioArchive.LoadItemVersion();
    for (uint64_t i = 0; i < count; ++i)
    {
        SPlaylistInfo playlist;
        LoadPlaylistInfo(ioArchive, playlist);
        ioRecord.mPlaylists.push_back(std::move(playlist));
    }
}

void WritePlaylistsToStream(std::ostream& outStream, const SPlaylists& inRecord)
{
    PresetTextOArchive archive(outStream);
    SavePlaylists(archive, inRecord);
    archive.Close();
}

void ReadPlaylistsFromStream(SPlaylists& outRecord, std::istream& inStream)
{
    PresetTextIArchive archive(inStream);
    LoadPlaylists(archive, outRecord);
}

} // namespace Norvane::JuceNorvaneLib
