#pragma once

namespace Norvane::JuceNorvaneLib {

class MidiAssignable;

// A widget that draws from a copy of its state (the OpenGL pass) and must take a new copy when the
// MIDI-learn highlight of one of its parameters changes, before the widget's repaint.
class IMidiHighlightFollower
{
public:
    virtual ~IMidiHighlightFollower() = default;
    virtual void MidiHighlightChanged() = 0;
};

// Tells the widget of a record that its highlight state changed (when it follows it), then
// repaints it. Message thread.
void RepaintHighlightedWidget(const MidiAssignable& inRecord);

} // namespace Norvane::JuceNorvaneLib
