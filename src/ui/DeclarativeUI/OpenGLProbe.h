#pragma once

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Whether the X server can give an OpenGL context for the editor (GLX with a fitting frame-buffer
// configuration). Asked once per process; false without a display.
bool IsGLXUsable();

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
