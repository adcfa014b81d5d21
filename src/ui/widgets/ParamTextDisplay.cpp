/*
 * Keeps a displayed text equal to its controller's value string, read once at construction and
 * again on each update.
 */
#include "widgets/ParamTextDisplay.h"

#include "widgets/BoundController.h"

namespace Norvane::JuceNorvaneLib {

ParamTextDisplay::ParamTextDisplay(const std::string& inName,
                                   DeclarativeUI::IParameterControllerGenerator* inGenerator, int32_t inParamId)
    : SmartComponent(inName)
    , IViewControlled(inGenerator, inParamId, this)
{
    // The argument is ignored, so -1 merely triggers the first read.
    UpdateViewFromModel(-1);
}

ParamTextDisplay::~ParamTextDisplay()
{
    ExpireSlotConnections();
}

void ParamTextDisplay::UpdateViewFromModel(int32_t /*inParamId*/)
{
    // The default parameter's text, whichever bound parameter changed.
    IParameterController* controller = FindDefaultController(*this);
    // Without a controller the text becomes empty.
    SetDisplayedText(controller ? controller->GetValueString() : std::string());
    repaint();
}

} // namespace Norvane::JuceNorvaneLib
