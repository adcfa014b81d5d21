#pragma once

#include "widgets/AboutPanel.h"
#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/CircularButton.h"
#include "widgets/Combobox.h"
#include "widgets/ComboboxCustom.h"
#include "widgets/ConfirmationButton.h"
#include "widgets/CopyIcon.h"
#include "widgets/FileDropTarget.h"
#include "widgets/FileNavigator.h"
#include "widgets/ModulableButton.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "widgets/ParamLabel.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/PartialSelector.h"
#include "widgets/PendingWidget.h"
#include "widgets/ResizableCornerComponent.h"
#include "widgets/Ribbon.h"
#include "widgets/SampleLoader.h"
#include "widgets/SCList.h"
#include "widgets/TextBox.h"
#include "widgets/TextBoxControlled.h"
#include "widgets/UndoSystemDisplay.h"
#include "widgets/UndoSystemDisplayList.h"
#include "widgets/WebBrowser.h"
#include "widgets/ZoomableComponent.h"

// Buttons, text boxes, combo boxes, dialogs and the other plain controls of the GUI XML.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(LocalPresetComboboxBrowser)
NORVANE_PENDING_WIDGET(LocalPresetComboboxBrowserControlled)

} // namespace Norvane::JuceNorvaneLib
