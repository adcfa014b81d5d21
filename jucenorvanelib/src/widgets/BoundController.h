#pragma once

#include "DeclarativeUI/IViewControlled.h"

namespace Norvane::JuceNorvaneLib {

// The default controller of a widget's binding, or null when the binding has none (a GUI built
// without parameters): display widgets then show nothing instead of failing.
inline IParameterController* FindDefaultController(DeclarativeUI::IViewControlled& inWidget)
{
    const auto& entries = inWidget.GetEntries();
    if (entries.empty() || !entries.front().mController)
        return nullptr;
    return inWidget.GetParameterController(-1);
}

// Whether the widget's parameter shows a MIDI-learn, mapping or macro highlight: a press is then
// for that mode, not for the widget.
inline bool ShowsMidiLearnHighlight(const DeclarativeUI::IViewControlled& inWidget)
{
    const auto& entries = inWidget.GetEntries();
    if (entries.empty())
        return false;
    const MidiAssignable& midi = entries.front().mMidi;
    return midi.mLearnShown || midi.mMapAssignShown || midi.mMacroAssignShown;
}

// Ends the edit gesture it was given, however the write in between ends.
struct EditGesture
{
    explicit EditGesture(IParameterController& inController) : mController(inController) { mController.BeginEdit(); }
    ~EditGesture() { mController.EndEdit(); }
    EditGesture(const EditGesture&) = delete;
    EditGesture& operator=(const EditGesture&) = delete;
    IParameterController& mController;
};

} // namespace Norvane::JuceNorvaneLib
