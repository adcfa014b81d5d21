#pragma once

#include "DeclarativeUI/SignalsSlots.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The parameter binding of a widget; it answers for the signal and slot names the widget lacks.
class IViewControlled : public IRegisterSignalSlotListener
{
public:
    ~IViewControlled() override = default;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
