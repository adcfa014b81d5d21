#pragma once

#include "dialogs/MessagePopup.h"
#include "widgets/Button.h"

#include "UITestSupport.h"

#include <string>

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

// "Title | Message" of the popup as shown.
inline std::string Shown(const Norvane::JuceNorvaneLib::MessagePopup& inPopup)
{
    return inPopup.GetTitle()->GetText() + " | " + inPopup.GetMessage()->GetText();
}

// A click on one of the popup's buttons: its action runs and the popup closes, as a user's click does.
inline void Answer(Norvane::JuceNorvaneLib::MessagePopup& ioPopup, int inButton)
{
    Norvane::JuceNorvaneLib::Button* button = ioPopup.GetButton(inButton).button;
    ioPopup.onSmartComponentClicked(button, uitest::EventAt(*button, 1.0f, 1.0f));
}

} // namespace popuptest
