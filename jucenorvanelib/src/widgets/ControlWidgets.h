#pragma once

#include "widgets/Button.h"
#include "widgets/ButtonControlled.h"
#include "widgets/Combobox.h"
#include "widgets/NTopLevelComponent.h"
#include "widgets/NorvaneToolbarMidiConfig.h"
#include "widgets/OpenGLRenderedSmartComponent.h"
#include "widgets/ParamLabel.h"
#include "widgets/ParamTextDisplay.h"
#include "widgets/PendingWidget.h"
#include "widgets/TextBox.h"
#include "widgets/TextBoxControlled.h"

// Buttons, text boxes, combo boxes, dialogs and the other plain controls of the GUI XML.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

// The editor's about panel: a popup that closes on a click or Escape.
class AboutPanel : public NTopLevelComponent
{
public:
    explicit AboutPanel(const std::string& inTitle)
        : NTopLevelComponent(inTitle, true, true, false, false, true)
    {
        PendingWidget::LogNotBuiltOnce("AboutPanel");
    }
};

NORVANE_PENDING_WIDGET(CircularButton)
NORVANE_PENDING_WIDGET(ComboboxCustom)
NORVANE_PENDING_WIDGET(ConfirmationButton)
NORVANE_PENDING_WIDGET(CopyIcon)
NORVANE_PENDING_WIDGET(FileNavigator)
NORVANE_PENDING_WIDGET(FileDropTarget)
NORVANE_PENDING_WIDGET(LocalPresetComboboxBrowser)
NORVANE_PENDING_WIDGET(LocalPresetComboboxBrowserControlled)
NORVANE_PENDING_WIDGET(LoggerOutputView)
NORVANE_PENDING_WIDGET(ModulableButton)
NORVANE_PENDING_WIDGET(NorvaneDialog)
NORVANE_PENDING_WIDGET(OkCancelDialog)
NORVANE_PENDING_WIDGET(PartialSelector)
NORVANE_PENDING_WIDGET(ResizableCornerComponent)
NORVANE_PENDING_WIDGET(Ribbon)
NORVANE_PENDING_WIDGET(SampleLoader)
NORVANE_PENDING_WIDGET(SCList)
NORVANE_PENDING_WIDGET(UndoSystemDisplay)
NORVANE_PENDING_WIDGET(UndoSystemDisplayList)
NORVANE_PENDING_WIDGET(WebBrowser)
NORVANE_PENDING_WIDGET(NWindow)
NORVANE_PENDING_WIDGET(ZoomableComponent)

} // namespace Norvane::JuceNorvaneLib
