#pragma once

#include "Project/ProjectManager.h"

namespace Norvane::JuceNorvaneLib {

class PlaylistController;

// The playlists as a concert keeps them: the playlists folder, which holds the playlist file and
// the song copies. A load puts the folder back and reads the playlist file into the database; a
// new concert starts with no playlists (the old playlist file kept as its backup).
class PlaylistProjectResource : public IProjectResource
{
public:
    explicit PlaylistProjectResource(PlaylistController& inPlaylists);

    void OnProjectLoaded() override;
    void OnNewProject() override;
    // The playlist controller rewrites its file after every change: nothing to bring up to date.
    void PrepareForCopy(const std::string&) override {}
    std::string GetPath() const override;
    std::string GetFileName() const override;

private:
    PlaylistController& mPlaylists;
};

} // namespace Norvane::JuceNorvaneLib
