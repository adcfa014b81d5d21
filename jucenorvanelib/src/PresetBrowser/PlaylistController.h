#pragma once

namespace Norvane::JuceNorvaneLib {

// The playlists and concerts of the preset browser.
class PlaylistController
{
public:
    // Sets the process-wide playlist file path; no playlist file is kept yet.
    static void InitPlaylistFilePath();
};

} // namespace Norvane::JuceNorvaneLib
