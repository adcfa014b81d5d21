#pragma once

#include "DeclarativeUI/IViewControlled.h"

#include <algorithm>
#include <vector>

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

// The edit gestures of one drag: a parameter's gesture opens at the drag's first change of it and
// closes when the drag ends (the release, or the widget going away), so that one drag is one
// gesture per parameter however many moves it makes.
class DragGestures
{
public:
    DragGestures() = default;
    ~DragGestures() { EndAll(); }
    DragGestures(const DragGestures&) = delete;
    DragGestures& operator=(const DragGestures&) = delete;

    // Writes a bound parameter inside the drag's gesture on it, only when the value changes; true
    // when it wrote.
    bool Write(DeclarativeUI::IViewControlled& ioWidget, int32_t inParamId, float inValue, bool inNotify)
    {
        IParameterController* controller = ioWidget.GetParameterController(inParamId);
        if (controller->GetValue() == inValue)
            return false;
        if (std::find(mOpen.begin(), mOpen.end(), controller) == mOpen.end())
        {
            controller->BeginEdit();
            mOpen.push_back(controller);
        }
        ioWidget.SetParamValue(inParamId, inValue, inNotify);
        return true;
    }

    // Closes every gesture the drag opened.
    void EndAll()
    {
        const std::vector<IParameterController*> open = std::move(mOpen);
        mOpen.clear();
        for (IParameterController* controller : open)
            controller->EndEdit();
    }

private:
    std::vector<IParameterController*> mOpen;
};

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
