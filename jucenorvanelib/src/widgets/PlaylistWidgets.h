#pragma once

#include "widgets/PlaylistComponent.h"
#include "widgets/playlists/PlaylistDetailButtons.h"
#include "widgets/playlists/PlaylistLivePanel.h"
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"
#include "Project/ProjectViews.h"

// Playlists and concerts.
