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
