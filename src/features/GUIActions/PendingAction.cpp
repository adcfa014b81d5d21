/*
 * Hands its class name to the log when constructed and expires its slot connections when
 * destroyed.
 */
#include "GUIActions/PendingAction.h"

#include "widgets/PendingWidget.h"

namespace Norvane::JuceNorvaneLib {

// Only the pointer is kept, so inClassName must outlive the object.
PendingAction::PendingAction(const std::string& inTitle, const char* inClassName)
    : ISmartComponentListener(inTitle), mClassName(inClassName)
{
    PendingWidget::LogNotBuiltOnce(inClassName);
}

PendingAction::~PendingAction()
{
    ExpireSlotConnections();
}

} // namespace Norvane::JuceNorvaneLib
