#pragma once

#include "DeclarativeUI/UIBuilderContext.h"
#include "GUIActions/PendingAction.h"
#include "GUIActions/wiring/DataDispatcher.h"
#include "GUIActions/wiring/DiscreteParamConverter.h"
#include "GUIActions/wiring/LinkedComponentParamDispatcher.h"
#include "GUIActions/wiring/ViewLinked.h"
#include "GUIActions/wiring/ComponentEventActions.h"
#include "GUIActions/wiring/ExclusiveComboboxValue.h"
#include "GUIActions/wiring/SignalDispatcher.h"
#include "GUIActions/wiring/ParamCopier.h"
#include "GUIActions/wiring/ParamBlocks.h"
#include "GUIActions/wiring/ScrollZoom.h"
#include "GUIActions/wiring/CopySelector.h"
#include "GUIActions/wiring/Positionners.h"
#include "GUIActions/wiring/GroupVoiceManager.h"
#include "GUIActions/wiring/ModulationManager.h"
#include "GUIActions/presets/ABComparison.h"
#include "GUIActions/presets/LocalPresetManager.h"
#include "GUIActions/wiring/EnvelopePanels.h"
#include "GUIActions/wiring/ClickAndDragSelector.h"
#include "GUIActions/wiring/ComponentFlasher.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The GUI actions that dispatch, convert and link signals and parameters.
