#include "Project/PlaylistProjectResource.h"

#include "PresetBrowser/PlaylistController.h"

#include <filesystem>

namespace Norvane::JuceNorvaneLib {

PlaylistProjectResource::PlaylistProjectResource(PlaylistController& inPlaylists)
    : mPlaylists(inPlaylists)
{
}

void PlaylistProjectResource::OnProjectLoaded()
{
    // The loaded concert's song files replace those of the same paths: a song found again by its
    // path would stay current while the sound playing is the one from before the load.
    mPlaylists.SetCurrentIndex(-1, true, true);
    mPlaylists.ReloadFromFile();
}

void PlaylistProjectResource::OnNewProject()
{
    mPlaylists.StartWithNoPlaylists();
}

std::string PlaylistProjectResource::GetPath() const
{
    return mPlaylists.GetPlaylistsFolder();
}

std::string PlaylistProjectResource::GetFileName() const
{
    return std::filesystem::u8path(GetPath()).filename().u8string();
}

} // namespace Norvane::JuceNorvaneLib
