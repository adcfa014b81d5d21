// Feeds arbitrary bytes to the preset text-archive readers: a preset, the list of files that
// follows it in an export entry, and the playlist record. The readers' own errors are exceptions
// of the standard hierarchy; a crash, a leak or an oversized allocation is a finding.
#include "Preset/PlaylistRecords.h"
#include "Preset/PresetDataArchive.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    using namespace Norvane::JuceNorvaneLib;
    const char* data = reinterpret_cast<const char*>(inData);

    PresetData preset;
    if (TryReadPresetDataFromBuffer(data, inSize, preset))
    {
        // What was read can be written again.
        std::ostringstream out;
        WritePresetDataToStream(out, preset);
    }

    const std::string bytes(data, inSize);
    try
    {
        std::istringstream stream(bytes);
        std::vector<FileToImport> files;
        ReadFilesToImportFromStream(files, stream);
    }
    catch (const std::exception&)
    {
    }
    try
    {
        std::istringstream stream(bytes);
        SPlaylists playlists;
        ReadPlaylistsFromStream(playlists, stream);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
