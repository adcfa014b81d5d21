#pragma once

#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"

namespace popuptest {

// The GUI's message popup under the root: a title, a message and two buttons, as the widgets that
// report through it find it.
inline Norvane::JuceNorvaneLib::MessagePopup* AddMessagePopup(
    Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent& ioRoot)
{
    using Norvane::JuceNorvaneLib::Button;
    auto* popup = new Norvane::JuceNorvaneLib::MessagePopup("MessagePopup", true);
    popup->setBounds(100, 100, 300, 160);
    ioRoot.RegisterChild(popup);
    popup->RegisterChild(new Button("MessagePopup Title", false));
    auto* message = new Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent("MessagePopup Message");
    message->setBounds(10, 40, 280, 40);
    popup->RegisterChild(message);
    for (const char* name : {"MessagePopup Buttons 1", "MessagePopup Buttons 2"})
        popup->RegisterChild(new Button(name, false));
    popup->UpdateAfterChildrenLoading();
    return popup;
}

} // namespace popuptest
