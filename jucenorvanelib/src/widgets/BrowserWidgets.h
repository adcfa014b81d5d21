#pragma once

#include "Preset/PresetLoaderComponent.h"
#include "Preset/PresetMultiLoaderComponent.h"
#include "PresetBrowser/BrowserCombobox.h"
#include "PresetBrowser/BrowserToolbarPreset.h"
#include "PresetBrowser/BrowserViews.h"
#include "PresetBrowser/DropPresetComponent.h"
#include "PresetBrowser/SearchResultDialog.h"
#include "PresetBrowser/SmartSearchBar.h"
#include "PresetBrowser/EditableButton.h"
#include "PresetBrowser/SmartFilledComponentWidget.h"
#include "PresetBrowser/PresetBrowserPanel.h"
#include "PresetBrowser/PresetBrowserResultList.h"
#include "PresetBrowser/PresetInfoViewer.h"
#include "PresetBrowser/PresetSavePopup.h"
#include "dialogs/MessagePopup.h"
#include "dialogs/SampleMissingPopup.h"
#include "widgets/ControlWidgets.h"
#include "widgets/PendingWidget.h"

#include <array>
#include <functional>

// The preset browser's views as widgets of the GUI XML.

namespace Norvane::JuceNorvaneLib {


} // namespace Norvane::JuceNorvaneLib
