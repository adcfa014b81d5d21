#pragma once

#include "widgets/PendingWidget.h"
#include "widgets/PlaylistComponent.h"
#include "widgets/playlists/PlaylistDetailButtons.h"
#include "widgets/playlists/PlaylistLivePanel.h"
#include "widgets/playlists/PlaylistWorkflowEnhancer.h"

// Playlists and concerts.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(ProjectSavePopup)
NORVANE_PENDING_WIDGET(ProjectList)
NORVANE_PENDING_WIDGET(ProjectComponent)
NORVANE_PENDING_WIDGET(ProjectDragAndDropHelper)

} // namespace Norvane::JuceNorvaneLib
