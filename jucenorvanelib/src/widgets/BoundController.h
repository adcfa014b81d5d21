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

// Writes a bound parameter inside an edit gesture of its own, only when the value changes; true
// when it wrote.
inline bool WriteInGesture(DeclarativeUI::IViewControlled& ioWidget, int32_t inParamId, float inValue, bool inNotify)
{
    IParameterController* controller = ioWidget.GetParameterController(inParamId);
    if (controller->GetValue() == inValue)
        return false;
    controller->BeginEdit();
    ioWidget.SetParamValue(inParamId, inValue, inNotify);
    controller->EndEdit();
    return true;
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
